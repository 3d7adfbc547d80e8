// The one scanner of method text, shared by the text tokeniser (8-bit text typed or
// built at run time) and the line parser of the editors (wide text). Both read the
// same lexical grammar and resolve names in the same order; the parser's differences
// (escapes in strings, long literals split in pieces, checked dates and times, the
// stricter field references and numbers, the command enabler, a status) are chosen by
// its mode. Text is scanned as Mac Roman characters; the callbacks give the token's
// place so that the parser can keep the source characters.
#pragma once

#include "language/runtime/TokenisedCode.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <vector>

// The commands and methods a formula may use (the formula editor owns the list).
class ACommandEnabler {
public:
    virtual ~ACommandEnabler() = default;
    virtual bool IsCommandAllowed(int16_t command) const = 0;
    virtual bool IsMethodAllowed(ConstStringPtr name) const = 0;
};

// What a character Mac Roman cannot hold becomes in a line (a NUL too).
inline constexpr uint8_t kUnmappedCharacter = 1;
// Wide text reads the units 0 to 4 as the start of a marker run: a byte of a line in
// that range is shown as the replacement character instead.
inline constexpr char16_t kLastMarkerUnit = 4;
inline constexpr char16_t kUnmappedUnit = 0xFFFD;

// Mac Roman for a UTF-16 unit (kUnmappedCharacter for one Mac Roman cannot hold), and
// back.
uint8_t MacCharacterOf(char16_t unit);
char16_t UnicodeOfMac(uint8_t c);
// The wide unit that shows a line's byte in text: never a marker unit.
char16_t TextUnitOfMac(uint8_t c);

// Whether the character at `p` of the text (or its end) ends a name, for the editors'
// parser or the tokeniser.
bool EndsNameAt(const uint8_t* text, int32_t length, int32_t p, bool lineParser);

struct ScanSettings {
    bool lineParser = false;    // the editors' rules
    Handle defaultFields = nullptr;
    bool unboundTable = true;   // a field without its table gets table 0
    bool methodLookup = true;   // only methods whose code is available
    ACommandEnabler* enabler = nullptr;
    bool useTitles = false;     // tables and fields matched by their custom titles
};

class MethodScanner {
public:
    explicit MethodScanner(const ScanSettings& settings) : fSettings(settings) {}

    // Scans the characters into `line`. `onToken` gets the character range of each
    // token and its record as appended; `onSkipped` the characters outside tokens.
    void Scan(const std::vector<uint8_t>& text, TokenLineBuilder& line);
    uint8_t Status() const { return fStatus; }
    // For the editors' parser: characters of the text were left out of the tokens (a
    // name or a text longer than a token holds), so the line does not read back whole.
    bool CutShort() const { return fCut; }

    std::function<void(int32_t start, int32_t end, const uint8_t* token)> onToken;
    std::function<void(int32_t start, int32_t end)> onSkipped;

private:
    uint8_t At(int32_t p) const { return p < int32_t(fText->size()) ? (*fText)[size_t(p)] : 0; }
    bool AtEnd(int32_t p) const { return p >= int32_t(fText->size()); }
    int32_t MapSequence(int32_t p, uint8_t* ch) const;
    bool EndsName(int32_t p) const;
    void Emit(const std::function<void(TokenLineBuilder&)>& add);
    void NoteCut(bool cut) { fCut = fCut || (cut && fSettings.lineParser); }
    void Operator(uint8_t number, int32_t end);
    void Kind(uint8_t kind, int32_t end);
    void KeptAsText(const uint8_t* text, int32_t length);
    void StringLiteral();
    void Comment();
    void DateOrTime(bool time);
    void NumberedReference();
    void Sigil(uint8_t sigil);
    void Name();
    void Resolve(const uint8_t* name, int32_t length, bool number);
    bool FieldReference(const uint8_t* name, int32_t length, FieldPath* out, bool* malformed);
    bool SubfieldPath(const uint8_t* name, int32_t length);

    ScanSettings fSettings;
    const std::vector<uint8_t>* fText = nullptr;
    TokenLineBuilder* fLine = nullptr;
    int32_t fStart = 0;
    int32_t fPos = 0;
    uint8_t fStatus = 0;
    bool fCut = false;
    int16_t fTokenEnd = 0;
};
