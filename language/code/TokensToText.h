// Tokens back to text: CTokens2Text renders one tokenised line as styled wide text
// (a style marker before every token), the 8-bit line texts of the error dialogs and
// code views, and drawing a line in its syntax styles. The text of a line is compact:
// no spaces but after the names of methods, routines, constants and keywords and the
// non-breaking spaces around the word operators.
//
// What text can make reads back to the same tokens: strings are escaped in full
// (never cut), reals are written in the shortest digits that read back to the same
// value (with a signed exponent where that is shorter, infinity as "1e+999"), long
// integers (which text writes only in hexadecimal) in hexadecimal, dates with
// four-digit years, and two tokens that would otherwise read as one are kept apart
// (TokenBreak). An eight-byte integer, which no text makes, writes nothing. A byte of
// a line that wide text would read as a marker (0 to 4) shows as U+FFFD.
#pragma once

#include "toolbox/TextEdit.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <string_view>

enum : int16_t {
    kStylePlain = 0,
    kStyleField = 1,
    kStyleTable = 2,
    kStyleProcessVariable = 3,
    kStyleMethod = 4,
    kStyleCommand = 5,
    kStyleKeyword = 6,
    kStyleExternal = 7,
    kStyleKeptText = 8,
    kStyleComment = 9,
    kStyleLocal = 10,
    kStyleParameter = 11,
    kStyleInterprocess = 12,
    kStyleConstant = 13,
};

int16_t TokenStyleKind(const uint8_t* token, Handle defaultFields = nullptr);
// What goes between two tokens' texts that side by side would read as one lexeme:
// a space between two operators ("<" and "<" are not "<<"), an ellipsis between two
// names, numbers or commands (a space would stay inside the name; the ellipsis ends a
// name and makes no token); nothing when they read as two.
std::string_view TokenBreak(const std::string& previous, const std::string& next);
bool TokenTextsFuse(const std::string& previous, const std::string& next);
// Side 1: the closing step of a line's first kind; any other side the opening step.
int16_t IndentDelta(int16_t side, uint8_t kind);
bool OpensBlock(uint8_t kind);

// The 8-bit text and style kind of one token (the reader's memory form). A line's
// first comment token gets the non-breaking spaces and the grave accent before it.
// With `numbered` a coded constant or routine reference is written in its numbered
// form (a name would run into a neighbouring name).
void TokenToText(const uint8_t* token, Handle defaultFields, bool useTitles, bool firstComment, std::string& text,
                 int16_t* style, bool numbered = false);
// Whether the coded reference of `token` must be written numbered between `previous`
// and `next` (either may be null).
bool NeedsNumberedForm(const uint8_t* previous, const uint8_t* token, const uint8_t* next);
// A constant's text.
std::string FormatConstant(const uint8_t* token);
std::string PluginRoutineDisplayName(const uint8_t* name);
std::string ConstantDisplayName(const uint8_t* name);

class CTokens2Text {
public:
    explicit CTokens2Text(Handle defaultFields = nullptr);
    CTokens2Text(Handle line, Handle defaultFields);
    virtual ~CTokens2Text() = default;

    virtual void SetStyle(int16_t kind);
    virtual void AppendText(std::string_view text);
    void SetUseTitles(bool on) { fUseTitles = on; }
    void ResetLine(Handle line);
    const std::u16string& GetText();
    const std::u16string& RenderToken(const uint8_t* token);
    int16_t FirstIndent(int16_t side) const { return IndentDelta(side, fFirstKind); }
    bool OpensBlock() const { return ::OpensBlock(fFirstKind); }

private:
    void Render();
    void RenderOne(const uint8_t* token, bool numbered = false);

    std::u16string fText;
    std::string fLastText;  // the last token's text
    int16_t fStyle = 0;
    Handle fLine = nullptr;
    Handle fDefaultFields = nullptr;
    bool fRendered = false;
    bool fCommentStarted = false;
    bool fUseTitles = false;
    uint8_t fFirstKind = 8;
};

// The line's 8-bit text in a new handle, and the start and length in it of the first
// token whose end in the token area is at or beyond `offset` (-1: none asked).
Handle LineTextWithToken(Handle defaultFields, Handle line, int16_t offset, int32_t* start, int32_t* length);
// With `takeNew` the new handle goes to *target; else its bytes are copied there.
void LineTextHandle(Handle defaultFields, Handle line, Handle* target, int16_t offset, bool takeNew, int32_t* start,
                    int32_t* length);
// The 1-based index of the token whose text reaches `textOffset` (a copy in `token`,
// 88 bytes); past the end, the end token.
int32_t TokenIndexAtTextOffset(Handle defaultFields, Handle line, int32_t textOffset, uint8_t* token);
// A text-edit record holding the line (made when `edit` is null and `create` set),
// the token at `offset` selected; the current port's clip is kept.
TbTextEdit* DrawTokenizedLine(Handle defaultFields, Handle line, TbTextEdit* edit, int16_t offset, bool create);
// Draws the tokens at the pen of the current port, each in its style's face and,
// unless `keepColour`, its colour.
void DrawLineStyled(Handle defaultFields, Handle line, bool keepColour);

// Fills the runtime error dialog's line text.
void StartMethodText();
