// The line parser of the method editor and the formula editor: one line of wide
// (UTF-16) text becomes a tokenised line, one CToken per token with its place in the
// styled text, and the styled text itself (the line's characters with a style marker
// run (1, kind + 1, 1) before every token). Marker runs already in the text are
// skipped: a 16-bit unit from 0 to 4 followed by that many plus one further units.
#pragma once

#include "language/code/MethodScanner.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum : uint8_t {
    kParseAccepted = 0,
    kParseLoneQuestionMark = 1,
    kParseBadFieldReference = 2,
    kParseNameRefused = 3,
    // A character outside Mac Roman: the line holds kUnmappedCharacter in its place
    // (U+FFFD, which shows that byte, reads back as it without a status).
    kParseCharacterUnmapped = 4,
    // The line cannot be held whole by tokens: they do not fit in a line (32,767 bytes,
    // or memory ran out), or a name or text in it is longer than a token keeps. The line
    // holds what fitted.
    kParseLineTooLong = 5,
};

// Whether a line of that status is held whole by its tokens, so that storing them
// stores what was written (a syntax error alone loses nothing).
inline bool ParsedLineIsWhole(uint8_t status) { return status != kParseCharacterUnmapped && status != kParseLineTooLong; }

// The style marker of a kind, and the text without marker runs.
std::u16string StyleMarker(int16_t kind);
std::u16string WithoutMarkers(const std::u16string& text);

class CLex {
public:
    explicit CLex(const std::u16string& text) : fText(text) {}
    // The character n characters ahead, skipping marker runs (0 at the end), and the
    // units it spans from the position.
    char16_t Peek(int32_t n, int32_t* units = nullptr) const;
    char16_t Next();
    void Advance(int32_t n);
    bool AtEnd() const;
    int32_t GetPosition() const { return fPos; }
    void SetPosition(int32_t p) { fPos = p; }
    void Forward() { ++fPos; }
    void Back() { fPos = fPos > 0 ? fPos - 1 : 0; }
    void Rewind(int32_t n) { fPos = fPos > n ? fPos - n : 0; }

private:
    int32_t SkipMarkers(int32_t p) const;
    const std::u16string& fText;
    int32_t fPos = 0;
};

struct CToken {
    int32_t start = 0;  // in the styled text, before the marker
    int32_t end = 0;
    std::u16string text;  // marker and characters
    uint8_t record[kTokenBufferSize + 256] = {};
    uint8_t Kind() const { return record[0]; }
};

using CTokenArray = std::vector<std::unique_ptr<CToken>>;

class CParser {
public:
    explicit CParser(bool methodLookup = true) : fMethodLookup(methodLookup) {}
    ~CParser();
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    uint8_t ParseLine(Handle defaultFields, const std::u16string& text, ACommandEnabler* enabler = nullptr);
    // With `regenerate` the line rendered by the detokeniser (normalised); else the
    // styled text of the parse, `position` mapped from the source to the styled text.
    void TokensToText(std::u16string& out, int32_t* position, bool regenerate) const;
    uint8_t FirstTokenKind() const;
    int32_t TokenIndexAt(int32_t offset, bool inclusive) const;
    const CToken* TokenAt(int32_t index) const;
    int32_t TokenCount() const { return int32_t(fTokens.size()); }
    bool FirstTokenOpensBlock() const;
    int16_t FirstTokenIndent(int16_t side) const;
    void SwapAssignment();
    void SetUseTitles(bool on) { fUseTitles = on; }
    uint8_t Status() const { return fStatus; }
    // Where in the source the first character outside Mac Roman stands, -1 for none.
    int32_t UnmappedOffset() const { return fUnmappedAt; }
    const std::u16string& StyledText() const { return fStyled; }
    // The tokenised line; TakeLine hands it over (the parser then holds none).
    Handle Line() const { return fLine; }
    Handle TakeLine();

    bool IsSingleName(const std::u16string& text) const;
    // The first name of the parsed line that resolves to nothing and is kept as text: a
    // table or field the structure does not have, a method that does not exist or may
    // not be called, a name too long for a variable. Empty when every name resolves.
    std::u16string UnresolvedName() const;

private:
    std::u16string fSource;
    std::u16string fStyled;
    ACommandEnabler* fEnabler = nullptr;
    Handle fDefaultFields = nullptr;
    Handle fLine = nullptr;
    uint8_t fStatus = 0;
    int32_t fUnmappedAt = -1;
    CTokenArray fTokens;
    std::vector<int32_t> fSourceToStyled;
    bool fUseTitles = false;
    bool fMethodLookup = true;
};

bool IsValidName(ConstStringPtr name);
