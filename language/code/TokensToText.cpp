/*
 * Turns tokenised lines back into text, for editors, text handles and direct drawing. TokenToText
 * gives one token's text and style, while NeedsNumberedForm and TokenBreak look at its neighbours
 * so that the joined text can be split into the same tokens again. Two paths build on them:
 * CTokens2Text makes 16-bit text with style markers in it, and RenderLine makes 8-bit pieces that
 * the functions after it join, measure or draw. Both read the whole line first, because a token's
 * form depends on the one after it. StartMethodText installs the hooks through which other code
 * uses this.
 */
#include "language/code/TokensToText.h"

#include "framework/formats/DateFormats.h"
#include "framework/formats/NumberTexts.h"
#include "language/code/CodeWords.h"
#include "language/code/FieldReferences.h"
#include "language/code/MethodParser.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/NamedConstants.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/MethodCodeServices.h"
#include "language/services/InterpreterServices.h"
#include "app/services/SettingsServices.h"
#include "engine/records/RecordImage.h"
#include "storage/ModuleMgr.h"
#include "support/drawing/ObjectColors.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr char kNbsp = char(202);
constexpr char kNameBreak = char(kMacEllipsis);
constexpr const char* kInfinityText = "1e+999";
// Line text is allocated in blocks of this many bytes, then cut to its length.
constexpr int32_t kLineTextStep = 10000;
// The external routines lie in one block as records of this size, each beginning with its name as
// a length byte and characters; the owner word is at the offset below.
constexpr int32_t kRoutineSize = 76;
constexpr int32_t kRoutineOwner = 38;

std::string P(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

std::string Punct(int16_t item)
{
    uint8_t s[256];
    PunctuationText(item, s);
    return P(s);
}

std::string OpWord(int16_t item)
{
    uint8_t s[256];
    OperatorWord(item, s);
    return P(s);
}

// Copied bytewise because a word in a token need not lie at an aligned address.
int16_t Word(const uint8_t* token, int at)
{
    int16_t v;
    std::memcpy(&v, token + at, 2);
    return v;
}

std::string Decimal(int32_t n) { return std::to_string(n); }

// Quotes, backslashes and control characters are escaped so that the string ends at its own
// closing quote: byte 1 becomes \x01, while bytes from 32 up, those above 127 included, go through
// as they are. Taking each byte as unsigned keeps the latter out of the test for less than 32.
std::string EscapedString(ConstStringPtr s)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out = Punct(kPunctQuote);
    for (int i = 1; i <= s[0]; ++i) {
        const uint8_t c = s[i];
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 32) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    out += Punct(kPunctQuote);
    return out;
}

// The shortest digits that read back to the same double, with an exponent where that is
// shorter ("1e+100": the sign makes it a number for the parser). Beyond the range of
// doubles a number reads as infinity: so infinity is written, and not-a-number as the
// difference of two.
std::string RealText(double value)
{
    if (std::isnan(value))
        return Punct(kPunctOpenParen) + kInfinityText + Punct(kPunctMinus) + kInfinityText + Punct(kPunctCloseParen);
    if (std::isinf(value))
        return value > 0 ? std::string(kInfinityText) : Punct(kPunctMinus) + kInfinityText;
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    // Negative zero loses its sign, which would otherwise read as a minus before the number.
    if (text == "-0")
        text = "0";
    return text;
}

// The value is converted as unsigned, so a negative number shows its 32-bit pattern: -1 gives
// 0xFFFFFFFF and 255 gives 0xFF.
std::string HexText(int32_t value)
{
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, uint32_t(value), 16);
    std::string digits(buffer, result.ptr);
    for (char& c : digits)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return "0x" + digits;
}

// A custom title, when titles are asked for and one exists, takes the place of the field's own
// name.
void AppendName(std::string& out, Handle fields, int16_t field, bool useTitles)
{
    uint8_t s[256];
    if (useTitles && gMethodCodeServices.CustomFieldTitle(FieldArrayTableNumber(fields), field, s)) {
        out += P(s);
        return;
    }
    FieldArrayFieldName(fields, field, s);
    out += P(s);
}

// A field token holds the field at byte 2, the table at 4, the number of subfield steps at 6 and
// one field number per step from 8 on. Field 3 of table 2 with one step to 5 gives the bracketed
// name of table 2, the name of its field 3, the subfield mark and the name of field 5 in that
// subtable. The style turns to that of a table when no usable field follows.
std::string FieldText(const uint8_t* token, Handle defaultFields, bool useTitles, int16_t* style)
{
    const int16_t field = Word(token, 2), table = Word(token, 4);
    // The count is held between 0 and kMaxFieldSteps, so a damaged token cannot send the loop
    // below past its step words.
    const int16_t steps = std::min<int16_t>(std::max<int16_t>(Word(token, 6), 0), kMaxFieldSteps);
    *style = kStyleField;
    std::string out;
    Handle structure = nullptr;
    // Table 0 means the default table: the field is written without a table name, and nothing is
    // written when there are no default fields.
    if (table == 0) {
        if (!defaultFields)
            return out;
        structure = defaultFields;
        uint8_t s[256];
        if (gMethodCodeServices.CustomFieldTitle(FieldArrayTableNumber(defaultFields), field, s))
            out += P(s);
        else
            AppendName(out, defaultFields, field, false);
    } else {
        if (table < 1 || table > CodeTableCount()) {
            *style = kStyleTable;
            return out;
        }
        structure = TableFieldArrayOf(table);
        uint8_t s[256];
        out += Punct(kPunctOpenBracket);
        if (!(useTitles && gMethodCodeServices.CustomTableTitle(table, s)))
            CodeTableName(table, s);
        out += P(s);
        out += Punct(kPunctCloseBracket);
        // A token may name a table alone; the bracketed name is then the whole text.
        if (field < 1 || !structure || field > FieldArrayCount(structure)) {
            *style = kStyleTable;
            return out;
        }
        AppendName(out, structure, field, useTitles);
    }
    int16_t current = field;
    for (int16_t i = 0; i < steps && structure; ++i) {
        // A step is possible only from a field that holds a subtable. The walk stops at the first
        // that does not, and the names written so far stay.
        if (current < 1 || current > FieldArrayCount(structure) || FieldArrayType(structure, current) != kFieldSubtable)
            break;
        structure = FieldArraySubtable(structure, current);
        current = Word(token, 8 + 2 * i);
        out += Punct(kPunctSubfield);
        AppendName(out, structure, current, false);
    }
    return out;
}

} // namespace

namespace {

// Ends a name for the editors' parser and for the tokeniser alike.
bool EndsNameForBoth(const std::string& text, size_t at)
{
    // The last argument selects one of two rule sets; a place counts as the end of a name only
    // where both agree, so text written here splits alike for either reader.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t n = int32_t(text.size());
    return EndsNameAt(bytes, n, int32_t(at), true) && EndsNameAt(bytes, n, int32_t(at), false);
}

// The text is scanned as a name (a variable, a number, a command, a field, a keyword...)
// and the scan is still inside it at its last character.
bool EndsInsideName(const std::string& text)
{
    // Reads the first character without a test, so the text must not be empty; TokenBreak returns
    // early for empty ones.
    const uint8_t lead = uint8_t(text[0]);
    const bool sigil = lead == '$' || lead == kMacLozenge;
    const bool name = sigil || !(EndsNameForBoth(text, 0) || lead == '!' || lead == uint8_t(kNbsp));
    return name && !EndsNameForBoth(text, text.size() - 1);
}

// The text begins with a character that would go on with a name before it.
bool GoesOnWithName(const std::string& text)
{
    // Leading non-breaking spaces are passed over, so what counts is the first character behind
    // them. Text made of nothing else does not go on with a name.
    size_t at = 0;
    while (at < text.size() && text[at] == kNbsp)
        ++at;
    return at < text.size() && !EndsNameForBoth(text, at);
}

} // namespace

// Gives what must stand between two token texts so that they are not read as one: nothing, a
// space, or the ellipsis character between two names. "<" and "=" would become one operator and
// get a space. An empty text on either side needs no break, and the caller decides where the break
// is put.
std::string_view TokenBreak(const std::string& previous, const std::string& next)
{
    if (previous.empty() || next.empty())
        return {};
    const char last = previous.back(), first = next[0];
    // A name that begins with a digit reads an exponent's sign ("1e" and "-").
    const char lead = previous[0];
    // Without the space, "1e" followed by "-" and "5" would read as the single number 1e-5.
    if ((last == 'e' || last == 'E') && (first == '+' || first == '-') && ((lead >= '0' && lead <= '9') || lead == '.'))
        return " ";
    bool pair = false;
    switch (last) {
    case '<': pair = first == '<' || first == '='; break;
    case '>': pair = first == '>' || first == '='; break;
    case '*': pair = first == '+' || first == '/'; break;
    case '-': pair = first == '>'; break;
    case '/': pair = first == '/'; break;
    case '\\': pair = first == '\\'; break;
    case '^': pair = first == '|'; break;
    case '?': pair = first == '+' || first == '-' || first == '?'; break;
    case ':': pair = first == '='; break;
    case char(kMacDagger): pair = first == '+' || first == '-' || first == char(kMacDagger); break;
    default: break;
    }
    if (pair)
        return " ";
    // Static because the returned view points into it after the call; the closing 0 gives the view
    // its length.
    static const char kBreak[] = {kNameBreak, 0};
    if (EndsInsideName(previous) && GoesOnWithName(next))
        return kBreak;
    return {};
}

bool TokenTextsFuse(const std::string& previous, const std::string& next) { return !TokenBreak(previous, next).empty(); }

int16_t TokenStyleKind(const uint8_t* token, Handle defaultFields)
{
    switch (token[0]) {
    case kTokCommand: return kStyleCommand;
    case kTokField: {
        int16_t style;
        // Table 0 is settled without looking up names, so the style does not depend on whether
        // default fields were passed. For other tables FieldText does the checks and its text is
        // dropped.
        if (Word(token, 4) == 0)
            return Word(token, 2) == 0 ? kStyleTable : kStyleField;
        FieldText(token, defaultFields, false, &style);
        return style;
    }
    case kTokProcessVariable: return kStyleProcessVariable;
    case kTokMethodCall: return kStyleMethod;
    case kTokExternalCall: return kStyleExternal;
    case kTokComment: return kStyleComment;
    case kTokLocalVariable: return kStyleLocal;
    case kTokTextLine: return kStyleKeptText;
    case kTokParameter: return kStyleParameter;
    case kTokInterprocessVariable: return kStyleInterprocess;
    case kTokNamedConstant: return kStyleConstant;
    default:
        return KeywordItemOfKind(token[0]) ? kStyleKeyword : kStylePlain;
    }
}

// Gives the change of indentation for a token kind, with side 1 holding the steps back and any
// other side the steps in. Kinds 17 and 20 are in both lists: -1 and +1 cancel out. Kind 19 goes
// in by 2, matched by the -2 of kind 21.
int16_t IndentDelta(int16_t side, uint8_t kind)
{
    if (side == 1) {
        switch (kind) {
        case 15: case 17: case 18: case 20: case 30: case 32: return -1;
        case 21: return -2;
        default: return 0;
        }
    }
    switch (kind) {
    case 14: case 16: case 17: case 20: case 29: case 31: return 1;
    case 19: return 2;
    default: return 0;
    }
}

// These are exactly the kinds for which IndentDelta gives a positive step on its other side, so
// the two lists have to change together.
bool OpensBlock(uint8_t kind)
{
    return kind == 14 || kind == 16 || kind == 17 || kind == 19 || kind == 20 || kind == 29 || kind == 31;
}

// Byte 2 is the value's type and the value starts at byte 4, copied out because it may be
// unaligned. The text shows the type as well: strings, dates and times stand between their marks,
// longs are written in hexadecimal, and reals in decimal. A type not listed gives empty text.
std::string FormatConstant(const uint8_t* token)
{
    switch (token[2]) {
    case kLvAlpha:
        return EscapedString(token + 4);
    case kLvReal: {
        double value;
        std::memcpy(&value, token + 4, 8);
        return RealText(value);
    }
    case kLvDate: {
        DateRecord date;
        std::memcpy(&date, token + 4, 6);
        uint8_t s[256];
        DateToString(date, s, 7);
        return Punct(kPunctDate) + P(s) + Punct(kPunctDate);
    }
    case kLvLong: {
        int32_t value;
        std::memcpy(&value, token + 4, 4);
        return HexText(value);
    }
    case kLvTime: {
        int32_t seconds;
        std::memcpy(&seconds, token + 4, 4);
        uint8_t s[256];
        TimeToString(seconds, s, 1);
        return Punct(kPunctTime) + P(s) + Punct(kPunctTime);
    }
    default:
        return std::string();
    }
}

// A name is either plain text, cut to 31 characters, or a coded pair of plug-in and routine
// numbers. A coded one is looked up in the routine table, and when that fails at any point the
// numbers themselves are written between reference marks, so a routine whose plug-in is absent
// still has a text.
std::string PluginRoutineDisplayName(const uint8_t* name)
{
    int16_t plugin, routine;
    if (!IsCodedReference(name, &plugin, &routine))
        return P(name).substr(0, 31);
    int16_t sub = -1;
    // Only a coded name of length 7 carries this further word; otherwise -1 is passed.
    if (name[0] == 7)
        std::memcpy(&sub, name + 6, 2);
    int32_t entry = 0, first = 0, count = 0;
    Handle routines = gInterpreterServices.ExternalRoutines(&count);
    if (routines && *routines && gInterpreterServices.FindPlugin(plugin, sub, &entry, &first)) {
        // The routine number counts from the plug-in's first record. With first 10 and routine 3
        // the index is 13: the record starts at byte 988, and the block must hold at least 14 * 76
        // = 1,064 bytes.
        const int32_t index = first + routine;
        if (index >= 0 && index < count && (index + 1) * kRoutineSize <= TbHandleGetSize(routines)) {
            const uint8_t* r = reinterpret_cast<const uint8_t*>(*routines) + index * kRoutineSize;
            // A number too large for its plug-in would land on a record of another; the owner word
            // catches that.
            if (Word(r, kRoutineOwner) == entry)
                return P(r).substr(0, 31);
        }
    }
    return Punct(kPunctReference) + Decimal(plugin) + Punct(kPunctSeparator) + Decimal(routine) +
           Punct(kPunctReference);
}

std::string ConstantDisplayName(const uint8_t* name)
{
    int16_t list, item;
    if (!IsCodedReference(name, &list, &item))
        return P(name);
    uint8_t s[256];
    if (ConstantItemName(list, item, s))
        return P(s);
    // With no name to be found, list 5 and item 2 are written as "k5", the separator and "2"
    // between reference marks. The "k" tells this form from that of a plug-in routine.
    return (Punct(kPunctReference) + "k" + Decimal(list) + Punct(kPunctSeparator) + Decimal(item) +
            Punct(kPunctReference))
        .substr(0, 31);
}

namespace {

// A name written after the token's text would not run into it.
bool EndsSafely(const uint8_t* token)
{
    switch (token[0]) {
    case kTokOperator: case kTokOpenParen: case kTokCloseParen: case kTokSeparator: case kTokAssign:
    case kTokVariableByText: case kTokOpenBrace: case kTokCloseBrace: case kTokPointer: case kTokOpenBracket:
    case kTokCloseBracket:
        return true;
    case kTokConstant:
        // These constants close with a quote or mark of their own; numbers end in a digit or
        // letter that a following name could continue.
        return token[2] == kLvAlpha || token[2] == kLvDate || token[2] == kLvTime;
    default:
        return false;
    }
}

// The token's text ends a name written before it.
bool BeginsSafely(const uint8_t* token)
{
    switch (token[0]) {
    case kTokOperator: case kTokOpenParen: case kTokCloseParen: case kTokSeparator: case kTokAssign:
    case kTokVariableByText: case kTokOpenBrace: case kTokCloseBrace: case kTokPointer: case kTokOpenBracket:
    case kTokCloseBracket: case kTokComment: case kTokLocalVariable: case kTokParameter:
    case kTokInterprocessVariable:
        return true;
    case kTokConstant:
        // The list is shorter than the one in EndsSafely: a date constant does not count here.
        return token[2] == kLvAlpha || token[2] == kLvTime;
    default:
        return false;
    }
}

bool CodedName(const uint8_t* token)
{
    int16_t a, b;
    return (token[0] == kTokNamedConstant || token[0] == kTokExternalCall) && IsCodedReference(token + 2, &a, &b);
}

} // namespace

// A coded constant or external routine is written by name only if both neighbours set the name
// off; the edge of the line does so too. Followed by an open parenthesis it keeps its name;
// followed by a process variable it takes the numbered form, whose reference marks show where it
// ends. Other tokens keep their usual text.
bool NeedsNumberedForm(const uint8_t* previous, const uint8_t* token, const uint8_t* next)
{
    if (!CodedName(token))
        return false;
    const bool before = !previous || EndsSafely(previous);
    const bool after = !next || BeginsSafely(next);
    return !(before && after);
}

// Byte 0 of the token is its kind and the operand follows from byte 2, or byte 4 for comments and
// kept text. Operators outside the known range and unknown kinds give empty text in the plain
// style. `numbered` should be passed only as NeedsNumberedForm gives it, since the coded reference
// is then read without a check.
void TokenToText(const uint8_t* token, Handle defaultFields, bool useTitles, bool firstComment, std::string& text,
                 int16_t* style, bool numbered)
{
    text.clear();
    *style = kStylePlain;
    const uint8_t kind = token[0];
    switch (kind) {
    case kTokOperator: {
        // Indexed by operator code and giving the punctuation item: code 10 takes item 20. Codes 8
        // and 9 are written with a non-breaking space on both sides.
        static const int16_t kItems[18] = {16, 17, 19, 18, 21, 22, 23, 25, 26, 27, 20, 28, 29, 24, 30, 31, 35, 36};
        const uint8_t op = token[2];
        if (op == 8 || op == 9)
            text = kNbsp + Punct(kItems[op]) + kNbsp;
        else if (op <= 17)
            text = Punct(kItems[op]);
        else if (op == 19)
            text = OpWord(2);
        else if (op == 18)
            text = kNbsp + OpWord(1) + kNbsp;
        else if (op <= 24)
            text = kNbsp + OpWord(int16_t(op - 17)) + kNbsp;
        return;
    }
    case kTokCommand: {
        uint8_t s[256];
        CommandName(Word(token, 2), s);
        text = P(s);
        *style = kStyleCommand;
        return;
    }
    case kTokConstant: text = FormatConstant(token); return;
    case kTokField: text = FieldText(token, defaultFields, useTitles, style); return;
    case kTokOpenParen: text = Punct(kPunctOpenParen); return;
    case kTokCloseParen: text = Punct(kPunctCloseParen); return;
    case kTokSeparator: text = Punct(kPunctSeparator); return;
    case kTokAssign: text = Punct(kPunctAssign); return;
    case kTokProcessVariable: text = P(token + 2); *style = kStyleProcessVariable; return;
    // The trailing space belongs to the token's text, so it counts in the lengths and offsets
    // worked out from it.
    case kTokMethodCall: text = P(token + 2) + " "; *style = kStyleMethod; return;
    case kTokVariableByText: text = Punct(kPunctVariableByText); return;
    case kTokParameter:
        *style = kStyleParameter;
        text = Punct(kPunctLocal);
        // A number of -1 leaves the local sign standing alone; parameter 1 gives the sign and "1".
        if (Word(token, 2) != -1)
            text += Decimal(Word(token, 2));
        return;
    case kTokExternalCall:
        *style = kStyleExternal;
        if (numbered) {
            int16_t plugin, routine;
            IsCodedReference(token + 2, &plugin, &routine);
            text = Punct(kPunctReference) + Decimal(plugin) + Punct(kPunctSeparator) + Decimal(routine) +
                   Punct(kPunctReference);
            return;
        }
        text = PluginRoutineDisplayName(token + 2) + " ";
        return;
    case kTokComment:
        *style = kStyleComment;
        // A long comment may take several tokens. Only the first gets the comment mark; the others
        // continue its text.
        if (firstComment)
            text = std::string(2, kNbsp) + Punct(kPunctComment);
        text += P(token + 4);
        return;
    case kTokOpenBrace: text = Punct(kPunctOpenBrace); return;
    case kTokCloseBrace: text = Punct(kPunctCloseBrace); return;
    case kTokLocalVariable: text = Punct(kPunctLocal) + P(token + 2); *style = kStyleLocal; return;
    case kTokTextLine: text = P(token + 4); *style = kStyleKeptText; return;
    case kTokPointer: text = OpWord(8); return;
    case kTokOpenBracket: text = Punct(kPunctOpenIndex); return;
    case kTokCloseBracket: text = Punct(kPunctCloseIndex); return;
    case kTokInterprocessVariable: text = Punct(kPunctInterprocess) + P(token + 2); *style = kStyleInterprocess; return;
    case kTokNamedConstant:
        *style = kStyleConstant;
        if (numbered) {
            int16_t list, item;
            IsCodedReference(token + 2, &list, &item);
            text = Punct(kPunctReference) + "k" + Decimal(list) + Punct(kPunctSeparator) + Decimal(item) +
                   Punct(kPunctReference);
            return;
        }
        text = ConstantDisplayName(token + 2) + " ";
        return;
    default:
        if (KeywordItemOfKind(kind)) {
            uint8_t s[256];
            KeywordText(kind, s);
            text = P(s) + " ";
            *style = kStyleKeyword;
        }
        return;
    }
}

CTokens2Text::CTokens2Text(Handle defaultFields) : fDefaultFields(defaultFields) {}

CTokens2Text::CTokens2Text(Handle line, Handle defaultFields) : fLine(line), fDefaultFields(defaultFields)
{
    fFirstKind = line ? FirstTokenKind(line) : uint8_t(kTokEnd);
}

void CTokens2Text::SetStyle(int16_t kind)
{
    // The marker is a part of fText, so positions in that string are not positions in the visible
    // text.
    fText += StyleMarker(kind);
    fStyle = kind;
}

void CTokens2Text::AppendText(std::string_view text)
{
    // One 16-bit unit is added per Mac Roman byte. The byte is taken as unsigned first, so that
    // characters above 127 are mapped correctly.
    for (char c : text)
        fText += TextUnitOfMac(uint8_t(c));
}

// Nothing is rendered here; clearing the flag makes the next GetText do it. The default fields
// stay as they were set.
void CTokens2Text::ResetLine(Handle line)
{
    fText.clear();
    fRendered = false;
    fLine = line;
    fFirstKind = line ? FirstTokenKind(line) : uint8_t(kTokEnd);
}

void CTokens2Text::RenderOne(const uint8_t* token, bool numbered)
{
    std::string text;
    int16_t style;
    const bool first = token[0] == kTokComment && !fCommentStarted;
    TokenToText(token, fDefaultFields, fUseTitles, first, text, &style, numbered);
    // What follows a comment's start is read as the comment: it needs no break.
    const bool inComment = fCommentStarted;
    if (token[0] == kTokComment)
        fCommentStarted = true;
    if (!text.empty()) {
        // The break is added before the new style marker and so wears the style of the token
        // before it. Tokens without text leave fLastText alone, so the comparison is with the last
        // text actually written.
        if (!inComment)
            AppendText(TokenBreak(fLastText, text));
        fLastText = text;
        SetStyle(style);
        AppendText(text);
    }
}

// Works in two passes: the first collects the tokens, the second renders each with its neighbours
// at hand, as NeedsNumberedForm needs the next one.
void CTokens2Text::Render()
{
    fCommentStarted = false;
    fText.clear();
    fLastText.clear();
    if (fLine) {
        std::vector<std::vector<uint8_t>> tokens;
        int16_t position = 0;
        uint8_t token[kTokenBufferSize + 256];
        while (ReadLineToken(fLine, token, &position) != kTokEnd)
            tokens.emplace_back(token, token + sizeof token);
        for (size_t i = 0; i < tokens.size(); ++i)
            RenderOne(tokens[i].data(), NeedsNumberedForm(i ? tokens[i - 1].data() : nullptr, tokens[i].data(),
                                                          i + 1 < tokens.size() ? tokens[i + 1].data() : nullptr));
    }
    fRendered = true;
}

const std::u16string& CTokens2Text::GetText()
{
    if (!fRendered)
        Render();
    return fText;
}

// Renders one token by itself in place of the line's text. With the last text cleared, no break is
// put before it.
const std::u16string& CTokens2Text::RenderToken(const uint8_t* token)
{
    fText.clear();
    fLastText.clear();
    RenderOne(token);
    return fText;
}

namespace {

// Every token's 8-bit text and style, with the end of each token in the token area.
struct RenderedToken {
    // Holds the token's text and any break added behind it for the next one.
    std::string text;
    int16_t style;
    // The reading position just after the token, compared with offsets into the line's tokens.
    int16_t areaEnd;
    uint8_t record[kTokenBufferSize];
};

// Follows the same rules as CTokens2Text::Render but keeps the tokens apart, in 8-bit text and
// with field and table titles turned off.
std::vector<RenderedToken> RenderLine(Handle defaultFields, Handle line)
{
    std::vector<RenderedToken> tokens;
    if (!line)
        return tokens;
    std::vector<std::vector<uint8_t>> records;
    std::vector<int16_t> ends;
    int16_t position = 0;
    uint8_t token[kTokenBufferSize + 256];
    while (ReadLineToken(line, token, &position) != kTokEnd) {
        records.emplace_back(token, token + sizeof token);
        ends.push_back(position);
    }
    bool commentStarted = false;
    for (size_t i = 0; i < records.size(); ++i) {
        const uint8_t* t = records[i].data();
        RenderedToken r;
        const bool numbered = NeedsNumberedForm(i ? records[i - 1].data() : nullptr, t,
                                                i + 1 < records.size() ? records[i + 1].data() : nullptr);
        TokenToText(t, defaultFields, false, t[0] == kTokComment && !commentStarted, r.text, &r.style, numbered);
        const bool inComment = commentStarted;
        if (t[0] == kTokComment)
            commentStarted = true;
        // The break goes behind the last token that wrote something.
        if (!r.text.empty() && !inComment)
            for (auto before = tokens.rbegin(); before != tokens.rend(); ++before)
                if (!before->text.empty()) {
                    // Joined to the earlier token, the break keeps this token's start at its own
                    // first character, so a selection does not begin with a separator.
                    before->text += TokenBreak(before->text, r.text);
                    break;
                }
        r.areaEnd = ends[i];
        std::memcpy(r.record, t, kTokenBufferSize);
        tokens.push_back(std::move(r));
    }
    return tokens;
}

} // namespace

// Joins the rendered tokens and reports where the token at `offset` lies in the text. It is the
// first whose end reaches the offset: with ends at 6, 10 and 20, offset 10 picks the second and 11
// the third. A negative offset, or one past the last token, leaves start and length at 0. Null
// means no memory; otherwise the caller owns the handle.
Handle LineTextWithToken(Handle defaultFields, Handle line, int16_t offset, int32_t* start, int32_t* length)
{
    *start = 0;
    *length = 0;
    std::string text;
    bool found = offset < 0;
    for (const RenderedToken& r : RenderLine(defaultFields, line)) {
        if (!found && r.areaEnd >= offset) {
            found = true;
            *start = int32_t(text.size());
            *length = int32_t(r.text.size());
        }
        text += r.text;
    }
    // Rounded up to the next full step and so never 0: 25 characters allocate 10,000 bytes, and
    // the handle is then cut to 25.
    const int32_t allocation = (int32_t(text.size()) / kLineTextStep + 1) * kLineTextStep;
    Handle h = TbHandleNew(allocation);
    if (!h)
        return nullptr;
    std::memcpy(*h, text.data(), text.size());
    TbHandleSetSize(h, int32_t(text.size()));
    return h;
}

void LineTextHandle(Handle defaultFields, Handle line, Handle* target, int16_t offset, bool takeNew, int32_t* start,
                    int32_t* length)
{
    Handle made = LineTextWithToken(defaultFields, line, offset, start, length);
    if (!made)
        return;
    // With `takeNew` the caller receives the new handle, and the one *target held before is not
    // disposed of here. Otherwise *target remains the same handle and only its contents change.
    if (takeNew) {
        *target = made;
        return;
    }
    const int32_t size = TbHandleGetSize(made);
    if (*target) {
        TbHandleSetSize(*target, size);
        // The resize can fail for lack of memory; copying then would write past the old block.
        if (TbHandleGetSize(*target) == size)
            std::memcpy(**target, *made, size_t(size));
    }
    TbHandleDispose(made);
}

// Finds the token that holds a character position, numbered from 1. With texts of 5 and 3
// characters, offset 5 gives token 1 and offset 6 gives token 2. Past the end, `token` becomes an
// end token and the result is one more than the number of tokens.
int32_t TokenIndexAtTextOffset(Handle defaultFields, Handle line, int32_t textOffset, uint8_t* token)
{
    int32_t reached = 0, index = 0;
    for (const RenderedToken& r : RenderLine(defaultFields, line)) {
        ++index;
        reached += int32_t(r.text.size());
        if (reached >= textOffset) {
            std::memcpy(token, r.record, kTokenBufferSize);
            return index;
        }
    }
    std::memset(token, 0, kTokenBufferSize);
    token[0] = kTokEnd;
    return index + 1;
}

// Puts the line's text into an edit record: a new one if there is none and `create` is set, else
// the given one, whose text handle is replaced. The token at `offset` is selected unless the
// offset is negative. When the line's text cannot be made, `edit` comes back unchanged.
TbTextEdit* DrawTokenizedLine(Handle defaultFields, Handle line, TbTextEdit* edit, int16_t offset, bool create)
{
    int32_t start = 0, length = 0;
    Handle text = LineTextWithToken(defaultFields, line, offset, &start, &length);
    if (!text)
        return edit;
    if (!edit && create)
        edit = TbTextEditNew(*text, TbHandleGetSize(text));
    else if (edit) {
        const int32_t size = TbHandleGetSize(text);
        if (edit->text)
            TbHandleDispose(edit->text);
        edit->text = TbHandleNew(size);
        if (edit->text)
            std::memcpy(*edit->text, *text, size_t(size));
    }
    if (edit && offset >= 0)
        TbTextEditSetSelection(edit, start, start + length);
    TbHandleDispose(text);
    return edit;
}

// Draws at the current port's pen, token by token, and does nothing without a port. Afterwards the
// text style is set to plain, not to what it was before, while the foreground colour is put back
// if it was changed.
void DrawLineStyled(Handle defaultFields, Handle line, bool keepColour)
{
    if (!TbPortCurrent())
        return;
    RGBColor saved;
    TbForeColorGet(&saved);
    for (const RenderedToken& r : RenderLine(defaultFields, line)) {
        const SyntaxStyle style = gSettingsServices.GetSyntaxStyle(r.style);
        TbTextSetStyle(uint8_t(style.style & 0x1F));
        if (!keepColour) {
            // The style's colour is a colour index code (0 to 7 the classic colours).
            int32_t rgb = 0, back = 0;
            ColorPairByIndex(style.colour, kStandardBackCode, &rgb, &back);
            // Multiplying by 257 spreads an 8-bit component over 16 bits: 255 becomes 65,535 and
            // 128 becomes 32,896.
            TbForeColorSet(RGBColor{uint16_t(((rgb >> 16) & 0xFF) * 257), uint16_t(((rgb >> 8) & 0xFF) * 257),
                                    uint16_t((rgb & 0xFF) * 257)});
        }
        // The count is passed as a 16-bit number, so longer text is cut at 32,767 bytes rather
        // than wrapping to a negative count.
        TbTextDrawBytes(r.text.data(), 0, int16_t(std::min<size_t>(r.text.size(), 32767)));
    }
    TbTextSetStyle(0);
    if (!keepColour)
        TbForeColorSet(saved);
}

void StartMethodText()
{
    // Code the structure's modules hide is not named (no module manager: all is).
    gMethodCodeServices.CodeAvailable = [](int16_t number) {
        ModuleMgr* modules = TheModuleMgr();
        return modules == nullptr || modules->IsObjectAvailable("CC7Q"_os, number);
    };
    gErrorDialogServices.LineText = [](Handle line, int16_t position, std::string& text, int32_t* selStart,
                                       int32_t* selEnd) {
        int32_t start = 0, length = 0;
        // Fields written without a table are named from the interpreter's default table at the
        // time of the call.
        Handle fields = TableFieldArrayOf(gInterpreterServices.DefaultTable());
        Handle h = LineTextWithToken(fields, line, position, &start, &length);
        if (!h)
            return false;
        // The text is copied out before its handle goes, so the caller has nothing to dispose of.
        // On false the text and the selection are left untouched.
        text.assign(*h, size_t(TbHandleGetSize(h)));
        TbHandleDispose(h);
        *selStart = start;
        *selEnd = start + length;
        return true;
    };
}
