/*
 * Splits one line of Mac Roman bytes into tokens and appends them to a TokenLineBuilder. The main
 * loop reads a character, or a sequence that stands for one, and either writes an operator or mark
 * at once or hands over to the routine for a literal, a comment, a "$" name or a plain name. Plain
 * names are looked up in a fixed order, and what cannot be resolved is kept as text or becomes a
 * variable. The token being read lies between fStart and fPos, and writing it moves fStart up. One
 * setting, lineParser, switches between the editors' stricter rules and the tokeniser's looser
 * ones throughout.
 */
#include "language/code/MethodScanner.h"

#include "framework/formats/DateFormats.h"
#include "framework/formats/NumberTexts.h"
#include "language/code/BitMask.h"
#include "language/code/CodeWords.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageValue.h"
#include "engine/records/RecordImage.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kTokeniserTextMax = 80;  // names, strings, dates, comments
constexpr int32_t kPieceMax = 80;          // one piece of a long string or comment
constexpr int32_t kParserNameMax = 255;
constexpr int32_t kVariableNameMax = 31;
// The parser accepts 11 characters between the marks, enough for "31/12/2024" with its 10; a
// twelfth makes the literal fail.
constexpr int32_t kCheckedLiteralMax = 11;
constexpr int32_t kFailedLiteralMax = 49;
constexpr uint8_t kDecimal = '.';
constexpr int32_t kMethodRecordSize = 44;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(uint8_t c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a hexadecimal digit. Setting bit 0x20 turns a capital into its small letter, so 'B'
// becomes 'b' and gives 1 + 10 = 11.
int HexValue(uint8_t c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// The characters the editors allow inside a date literal, and inside a time literal.
const CBitMask& LiteralCharacters(bool time)
{
    static CBitMask date(256), hour(256);
    // The masks are filled once, on the first call, and are declared before this flag so that they
    // exist when its initialiser runs.
    static const bool filled = [] {
        for (CBitMask* mask : {&date, &hour}) {
            mask->Set(' ');
            mask->SetRange('0', 10);
        }
        for (uint8_t c : {'-', '.', '/'})
            date.Set(c);
        hour.Set(':');
        return true;
    }();
    (void)filled;
    return time ? hour : date;
}

bool IsMacLetter(uint8_t c) { return c == 167 || c == 174 || c == 190 || c == 206 || c == 207 || (c >= 218 && c <= 223); }

// Used for the tokeniser, which skips a character that fails this test. Digits and the decimal
// point pass because numbers are read as names first and told apart in Resolve; "[" passes because
// it opens a table reference.
bool BeginsName(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '[' || c == '_' || c == ':' ||
           c == kDecimal || (c >= 128 && c <= 159) || IsMacLetter(c) || c == 216;
}

// A space belongs to the name, so "$my value" is read as one name and its trailing blanks are
// trimmed afterwards. A further "$" is accepted after "$" but not after the other sigil.
bool SigilCharacter(uint8_t c, bool dollar)
{
    const uint8_t up = (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c;
    return (up >= 'A' && up <= 'Z') || IsDigit(c) || (dollar && c == '$') || c == ' ' || c == '_' || IsMacLetter(c);
}

std::string Cut(const uint8_t* s, int32_t n, int32_t max) { return std::string(reinterpret_cast<const char*>(s), size_t(std::min(n, max))); }

// Writes a length byte and up to 255 characters without a terminator, so out needs 256 bytes.
// Longer text is cut without notice.
void ToPString(const uint8_t* s, int32_t n, StringPtr out)
{
    n = std::clamp<int32_t>(n, 0, 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, s, size_t(n));
}

// Trailing spaces and non-breaking spaces (and, for the parser, returns and tabs) off; for the
// parser also the leading characters below 33 and non-breaking spaces. A character the
// parser could not map stays: it is part of what the user wrote.
void Trim(const uint8_t*& s, int32_t& n, bool parser)
{
    auto blank = [parser](uint8_t c) { return parser && c < 33 && c != kUnmappedCharacter; };
    if (parser)
        while (n > 0 && (blank(s[0]) || s[0] == kMacNbsp)) {
            ++s;
            --n;
        }
    // Only the pointer and the length move; the characters stay as they are. A text of blanks ends
    // with length 0, which callers have to handle.
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == kMacNbsp || blank(s[n - 1])))
        --n;
}

// A number of the parser: digits, "," and "." (at least one digit), then at most an
// exponent written with its sign ("1e+100"; "1e5" is a name).
bool ParserNumber(const uint8_t* s, int32_t n)
{
    int32_t i = 0, digits = 0;
    for (; i < n && (IsDigit(s[i]) || s[i] == ',' || s[i] == '.'); ++i)
        digits += IsDigit(s[i]);
    if (i == n)
        return digits > 0;
    // With "1e+100" the loop above stops at i = 1, and the three characters from i + 2 on must be
    // digits. "1e+" fails because nothing follows the sign.
    if (digits == 0 || (s[i] != 'e' && s[i] != 'E') || i + 2 >= n || (s[i + 1] != '+' && s[i + 1] != '-'))
        return false;
    return std::all_of(s + i + 2, s + n, IsDigit);
}

} // namespace

// ASCII maps to itself and the upper half is searched in the table, so U+00C4 gives 0x80. Zero and
// units without an entry give kUnmappedCharacter.
uint8_t MacCharacterOf(char16_t unit)
{
    if (unit < 0x80)
        return unit == 0 ? kUnmappedCharacter : uint8_t(unit);
    for (int i = 0; i < 128; ++i)
        if (kMacRomanHighToUnicode[i] == unit)
            return uint8_t(0x80 + i);
    return kUnmappedCharacter;
}

char16_t UnicodeOfMac(uint8_t c) { return c < 0x80 ? char16_t(c) : kMacRomanHighToUnicode[c - 0x80]; }

// The lowest codes would read as the start of a marker run in the styled text, so they are shown
// by the replacement unit instead.
char16_t TextUnitOfMac(uint8_t c) { return c <= kLastMarkerUnit ? kUnmappedUnit : UnicodeOfMac(c); }

int32_t MethodScanner::MapSequence(int32_t p, uint8_t* ch) const
{
    *ch = At(p);
    // The parser reads these pairs as operators in Scan, so the "?" must not be turned into
    // another character by the table first.
    if (fSettings.lineParser && *ch == '?' && (At(p + 1) == '?' || At(p + 1) == '-' || At(p + 1) == '+'))
        return 1;
    // The first entry that matches wins, so the order of the table decides between sequences with
    // the same beginning. The return value is the number of bytes used, 1 when none matches and
    // the character stands for itself.
    for (const CharacterSequence& e : CharacterSequences()) {
        if (e.sequence[0] != *ch)
            continue;
        if (AtEnd(p + e.length - 1))
            continue;
        if (e.length >= 2 && At(p + 1) != e.sequence[1])
            continue;
        if (e.length == 3 && At(p + 2) != e.sequence[2])
            continue;
        *ch = e.character;
        return e.length;
    }
    return 1;
}

// A space does not end a name, so "my var" stays in one piece. Neither does an apostrophe or a
// single bracket, which lets "[T]F'G" reach Resolve whole.
bool EndsNameAt(const uint8_t* text, int32_t length, int32_t p, bool lineParser)
{
    if (p >= length)
        return true;
    const uint8_t c = text[p];
    auto next = [&] { return p + 1 < length ? text[p + 1] : uint8_t(0); };
    switch (c) {
    case '"': case '#': case '%': case '&': case '(': case ')': case '*': case '+': case '-': case '/':
    case ';': case '<': case '=': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
    case kMacDagger: case kMacSection: case kMacPlusMinus: case kMacLessEqual: case kMacGreaterEqual:
    case kMacGuillemet: case kMacLeftQuote: case kMacLozenge:
        return true;
    // A colon ends a name when it begins an assignment: "a:=1" stops before the colon, while "a:b"
    // is one name.
    case ':':
        return next() == '=';
    default:
        break;
    }
    // "$", "?" and "~" end a name for both: the detokeniser writes "a~b" for an
    // operator between two variables, and the tokeniser reads it back so. The
    // ellipsis ends one for both too: the detokeniser writes it between two names
    // side by side, where a space would stay inside the name.
    if (c == '$' || c == '?' || c == '~' || c == kMacEllipsis)
        return true;
    if (lineParser)
        return c == 180 || (c == '[' && next() == '[') || (c == ']' && next() == ']');
    return c == kMacYen;
}

bool MethodScanner::EndsName(int32_t p) const
{
    return EndsNameAt(fText->data(), int32_t(fText->size()), p, fSettings.lineParser);
}

void MethodScanner::Emit(const std::function<void(TokenLineBuilder&)>& add)
{
    // A token that did not fit ends the line: nothing after it may stand in its place.
    if (!fLine->ok())
        return;
    // The length before and after shows whether a token was really added. If so, it is read back
    // from the line, so the callback gets the token as stored together with its range in the
    // source.
    const int16_t before = LineTokenLength(fLine->Line());
    add(*fLine);
    const int16_t after = LineTokenLength(fLine->Line());
    if (after > before && onToken) {
        uint8_t record[kTokenBufferSize + 256];
        int16_t position = before;
        ReadLineToken(fLine->Line(), record, &position);
        onToken(fStart, fPos, record);
    }
    // The next token begins where this one ended; a routine that writes several tokens in a row
    // relies on this.
    fStart = fPos;
}

void MethodScanner::Operator(uint8_t number, int32_t end)
{
    // The end has to be set before Emit, which reports the range up to fPos and starts the next
    // token there.
    fPos = end;
    Emit([&](TokenLineBuilder& b) { b.Operator(number); });
}

void MethodScanner::Kind(uint8_t kind, int32_t end)
{
    fPos = end;
    Emit([&](TokenLineBuilder& b) { b.Kind(kind); });
}

void MethodScanner::KeptAsText(const uint8_t* text, int32_t length)
{
    // Cut, then trimmed again: read back, the name would lose a blank at its end.
    const int32_t most = fSettings.lineParser ? kTokeniserTextMax + 1 : kTokeniserTextMax;
    // The loss is noted before the length is reduced, as it could not be seen afterwards. The
    // parser keeps 81 bytes, one more than the tokeniser.
    NoteCut(length > most);
    length = std::min(length, most);
    Trim(text, length, fSettings.lineParser);
    const std::string kept = Cut(text, length, length);
    Emit([&](TokenLineBuilder& b) { b.Text(kTokTextLine, kept); });
}

void MethodScanner::StringLiteral()
{
    std::string value;
    int32_t p = fPos;
    // An unclosed string runs to the end of the line and is still written as a string.
    while (!AtEnd(p) && At(p) != '"') {
        uint8_t c = At(p++);
        // Both read the escapes the detokeniser writes.
        if (c == '\\' && !AtEnd(p)) {
            uint8_t e = At(p);
            // Escape letters are compared as capitals, so "\n" and "\N" mean the same. After an
            // unknown letter the backslash stays in the value and the letter is read as an
            // ordinary character.
            if (e >= 'a' && e <= 'z')
                e = uint8_t(e - 32);
            if (e == '"' || e == '\'' || e == '?' || e == '\\') {
                c = e;
                ++p;
            } else if (e == 'N' || e == 'R' || e == 'T') {
                c = e == 'N' ? '\n' : e == 'R' ? '\r' : '\t';
                ++p;
            } else if (e == 'X' && IsHexDigit(At(p + 1)) && IsHexDigit(At(p + 2)) && !AtEnd(p + 2)) {
                // Two hexadecimal digits are required: "\x41" gives 4 * 16 + 1 = 65, the letter A.
                // The three characters after the backslash are then passed over.
                c = uint8_t(HexValue(At(p + 1)) * 16 + HexValue(At(p + 2)));
                p += 3;
            }
        }
        // The test runs when a further character arrives, so exactly 80 characters make one piece.
        // For the parser 100 characters become a string of 80, the operator "+" and a string of
        // 20. The tokeniser reads on to the closing quote without adding more.
        if (int32_t(value.size()) >= kPieceMax) {
            if (!fSettings.lineParser)
                continue;
            // The piece is full: it is emitted, a "+" joins the next one.
            fPos = p - 1;
            const std::string piece = value;
            Emit([&](TokenLineBuilder& b) { b.Alpha(piece); });
            Emit([&](TokenLineBuilder& b) { b.Operator(0); });
            value.clear();
        }
        value += char(c);
    }
    if (!AtEnd(p))
        ++p;
    fPos = p;
    Emit([&](TokenLineBuilder& b) { b.Alpha(value); });
}

void MethodScanner::Comment()
{
    int32_t p = fPos;
    std::string text;
    while (!AtEnd(p)) {
        // For the parser a comment of 100 characters becomes two comment tokens, of 80 and 20,
        // with nothing between them. The tokeniser keeps the first 80.
        if (int32_t(text.size()) >= kPieceMax) {
            if (!fSettings.lineParser)
                break;
            fPos = p;
            const std::string piece = text;
            Emit([&](TokenLineBuilder& b) { b.Text(kTokComment, piece); });
            text.clear();
        }
        text += char(At(p++));
    }
    // A comment takes the rest of the line, including what the tokeniser did not keep, so the
    // position goes to the very end.
    fPos = int32_t(fText->size());
    Emit([&](TokenLineBuilder& b) { b.Text(kTokComment, text); });
}

void MethodScanner::DateOrTime(bool time)
{
    const uint8_t mark = time ? uint8_t(kMacDagger) : uint8_t('!');
    int32_t p = fPos;
    std::string text;
    bool failed = false;
    while (!AtEnd(p) && At(p) != mark) {
        const uint8_t c = At(p);
        if (fSettings.lineParser) {
            if (time && c == '?')
                break;
            // A character outside the mask or one too many ends the literal as failed, and it
            // stays unread for the scan to take up again.
            const bool allowed = LiteralCharacters(time).Test(c);
            if (!allowed || int32_t(text.size()) >= kCheckedLiteralMax) {
                failed = true;
                break;
            }
        } else if (int32_t(text.size()) >= kTokeniserTextMax) {
            // The tokeniser drops what exceeds its limit but still looks for the closing mark, so
            // the surplus is not read as further tokens.
            ++p;
            continue;
        }
        text += char(c);
        ++p;
    }
    // A failed literal is kept as text with its opening mark: "!12a" gives the text "!12", and
    // scanning goes on at "a".
    if (failed) {
        fPos = p;
        std::string kept(1, char(mark));
        kept += text;
        kept.resize(std::min<size_t>(kept.size(), kFailedLiteralMax));
        Emit([&](TokenLineBuilder& b) { b.Text(kTokTextLine, kept); });
        return;
    }
    if (!AtEnd(p) && At(p) == mark)
        ++p;
    fPos = p;
    uint8_t s[256];
    ToPString(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), s);
    if (time) {
        int32_t seconds = 0;
        StringToTime(s, &seconds);
        Emit([&](TokenLineBuilder& b) { b.Time(seconds); });
    } else {
        DateRecord date{};
        StringToDate(s, &date);
        Emit([&](TokenLineBuilder& b) { b.Date(date.day, date.month, date.year); });
    }
}

void MethodScanner::NumberedReference()
{
    int32_t p = fPos;
    std::string text;
    while (!AtEnd(p) && At(p) != kMacLeftQuote) {
        // Characters beyond the limit are noted as cut and passed over, so the closing mark is
        // still found.
        if (int32_t(text.size()) < kTokeniserTextMax)
            text += char(At(p));
        else
            NoteCut(true);
        ++p;
    }
    if (!AtEnd(p))
        ++p;
    fPos = p;
    uint8_t s[256], name[256];
    ToPString(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), s);
    const bool constant = ParseNumberedReference(name, s);
    const std::string coded(reinterpret_cast<const char*>(name + 1), name[0]);
    // ParseNumberedReference fills the name to store and tells which of the two token kinds it
    // belongs to.
    Emit([&](TokenLineBuilder& b) { b.Named(constant ? kTokNamedConstant : kTokExternalCall, coded); });
}

void MethodScanner::Sigil(uint8_t sigil)
{
    const bool dollar = sigil == '$';
    int32_t p = fPos;
    std::string name;
    // The parser takes characters up to one that ends a name; the tokeniser takes those on its own
    // list. Only the tokeniser limits the length while reading, as the parser's name is cut
    // further down, where the cut is noted.
    if (fSettings.lineParser) {
        while (!EndsName(p))
            name += char(At(p++));
    } else {
        while (!AtEnd(p) && SigilCharacter(At(p), dollar)) {
            if (int32_t(name.size()) < kTokeniserTextMax)
                name += char(At(p));
            ++p;
        }
    }
    fPos = p;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(name.data());
    int32_t n = int32_t(name.size());
    Trim(s, n, fSettings.lineParser);
    const std::string trimmed(reinterpret_cast<const char*>(s), size_t(n));
    if (dollar) {
        const bool digits = n > 0 && std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
                                return IsDigit(uint8_t(c)) || c == ' ';
                            });
        if (n == 0) {
            // A "$" with no name is a parameter whose number is not given: -1 when "{" follows, so
            // that "${" can be told from a lone "$", which gives 0.
            const int16_t number = At(p) == '{' ? int16_t(-1) : int16_t(0);
            Emit([&](TokenLineBuilder& b) { b.Parameter(number); });
            return;
        }
        // With a space between digits the two readings differ: "$1 2" is parameter 12 for the
        // tokeniser and a local variable for the parser.
        if (digits && (!fSettings.lineParser || trimmed.find(' ') == std::string::npos)) {
            int32_t number = 0;
            for (char c : trimmed)
                if (c != ' ')
                    number = std::min(number * 10 + (c - '0'), 32767);
            Emit([&](TokenLineBuilder& b) { b.Parameter(int16_t(number)); });
            return;
        }
    }
    // Cut, then trimmed again: a name never ends with a space.
    const uint8_t* c = s;
    NoteCut(n > kVariableNameMax);
    int32_t cutLength = std::min(n, kVariableNameMax);
    Trim(c, cutLength, fSettings.lineParser);
    const std::string cut(reinterpret_cast<const char*>(c), size_t(cutLength));
    Emit([&](TokenLineBuilder& b) { b.Named(dollar ? kTokLocalVariable : kTokInterprocessVariable, cut); });
}

// A field reference "[T]F", "[T]" or a field of the default table. For the parser a
// "[" that does not begin the name, or one without "]", is malformed.
bool MethodScanner::FieldReference(const uint8_t* name, int32_t length, FieldPath* out, bool* malformed)
{
    *out = FieldPath{};
    *malformed = false;
    const uint8_t* open = static_cast<const uint8_t*>(std::memchr(name, '[', size_t(length)));
    uint8_t s[256];
    if (open) {
        const uint8_t* close = static_cast<const uint8_t*>(std::memchr(open, ']', size_t(name + length - open)));
        if (!close || (fSettings.lineParser && open != name)) {
            *malformed = fSettings.lineParser;
            return false;
        }
        ToPString(open + 1, int32_t(close - open - 1), s);
        const int16_t table = FindTableByName(s, fSettings.useTitles);
        if (table == 0)
            return false;
        const uint8_t* field = close + 1;
        int32_t fieldLength = int32_t(name + length - field);
        Trim(field, fieldLength, true);
        out->table = table;
        // Nothing after the bracket means the table itself, told by field 0.
        if (fieldLength == 0)
            return true;
        ToPString(field, fieldLength, s);
        out->field = FindFieldByName(s, table, nullptr, fSettings.useTitles);
        return out->field != 0;
    }
    ToPString(name, length, s);
    out->field = FindFieldByName(s, 0, fSettings.defaultFields, fSettings.useTitles);
    if (out->field == 0)
        return false;
    // Table 0 leaves the reference relative to whichever default table applies; otherwise the
    // number of the present default table is written into the token.
    out->table = fSettings.unboundTable || fSettings.lineParser ? int16_t(0) : gInterpreterServices.DefaultTable();
    return true;
}

bool MethodScanner::SubfieldPath(const uint8_t* name, int32_t length)
{
    std::vector<std::pair<const uint8_t*, int32_t>> parts;
    const uint8_t* at = name;
    // Running one step past the last character closes the final part, so "[T]F'G'H" gives "[T]F",
    // "G" and "H".
    for (int32_t i = 0; i <= length; ++i)
        if (i == length || name[i] == '\'') {
            parts.emplace_back(at, int32_t(name + i - at));
            at = name + i + 1;
        }
    FieldPath path;
    bool malformed = false;
    const uint8_t* first = parts[0].first;
    int32_t firstLength = parts[0].second;
    Trim(first, firstLength, true);
    // A path needs a field to start from, so a table alone before the apostrophe is refused.
    // Nothing is written until the whole path resolves, which lets Resolve keep the name as text
    // when this returns false.
    if (!FieldReference(first, firstLength, &path, &malformed) || path.field == 0)
        return false;
    Handle structure = path.table ? TableFieldArrayOf(path.table) : fSettings.defaultFields;
    int16_t current = path.field;
    for (size_t i = 1; i < parts.size(); ++i) {
        // The field reached so far must exist and be a subtable before its own fields can be
        // searched. The step limit also guards the fixed array path.steps.
        if (!structure || current < 1 || current > FieldArrayCount(structure) ||
            FieldArrayType(structure, current) != kFieldSubtable || path.stepCount >= kMaxFieldSteps)
            return false;
        structure = FieldArraySubtable(structure, current);
        const uint8_t* part = parts[i].first;
        int32_t partLength = parts[i].second;
        Trim(part, partLength, true);
        uint8_t s[256];
        ToPString(part, partLength, s);
        current = FindSubfieldByName(s, structure);
        if (current == 0)
            return false;
        path.steps[path.stepCount++] = current;
    }
    // The last step names a field, not a subtable.
    if (fSettings.lineParser && structure && FieldArrayType(structure, current) == kFieldSubtable)
        return false;
    std::vector<int16_t> steps(path.steps, path.steps + path.stepCount);
    // For "[T]F'G'H" the token holds the field F and table T, followed by the numbers of G and H
    // as steps.
    Emit([&](TokenLineBuilder& b) { b.Field(path.field, path.table, steps); });
    return true;
}

// The first kind that matches wins: fields come before commands, then methods, external routines,
// keywords, plug-in constants, numbers and at last variables. A field of the default table
// therefore hides a command of the same name. Changing the order would change what existing text
// means.
void MethodScanner::Resolve(const uint8_t* name, int32_t length, bool number)
{
    const bool parser = fSettings.lineParser;
    uint8_t s[256];
    ToPString(name, length, s);
    if (std::memchr(name, '\'', size_t(length))) {
        if (!SubfieldPath(name, length))
            KeptAsText(name, length);
        return;
    }
    FieldPath field;
    bool malformed = false;
    if (std::memchr(name, '[', size_t(length))) {
        if (FieldReference(name, length, &field, &malformed)) {
            Emit([&](TokenLineBuilder& b) { b.Field(field.field, field.table); });
        } else {
            if (malformed)
                fStatus = 2;
            KeptAsText(name, length);
        }
        return;
    }
    if (FieldReference(name, length, &field, &malformed)) {
        Emit([&](TokenLineBuilder& b) { b.Field(field.field, field.table); });
        return;
    }
    // A command the enabler refuses is kept as text without a status, unlike a refused method,
    // which sets status 3.
    if (const int16_t command = FindCommandByName(s)) {
        if (fSettings.enabler && !fSettings.enabler->IsCommandAllowed(command))
            KeptAsText(name, length);
        else
            Emit([&](TokenLineBuilder& b) { b.Command(command); });
        return;
    }
    if (const int32_t method = FindMethodByName(s, fSettings.methodLookup)) {
        int32_t count = 0;
        Handle records = gInterpreterServices.MethodRecords(&count);
        // The record is used only if the list is present and reaches that far: with 44 bytes a
        // record, method 3 needs a list of at least 132 bytes and starts at byte 88.
        const uint8_t* record = records && *records && method <= count &&
                                        method * kMethodRecordSize <= TbHandleGetSize(records)
                                    ? reinterpret_cast<const uint8_t*>(*records) + (method - 1) * kMethodRecordSize
                                    : nullptr;
        if (length > kVariableNameMax || !record) {
            if (parser)
                fStatus = 3;
            KeptAsText(name, length);
        } else if (fSettings.enabler && !fSettings.enabler->IsMethodAllowed(s)) {
            fStatus = 3;
            KeptAsText(name, length);
        } else {
            // The name is taken from the method's record and not from the typed text; its length
            // byte is limited to 31.
            const std::string stored(reinterpret_cast<const char*>(record + 1), std::min<size_t>(record[0], 31));
            Emit([&](TokenLineBuilder& b) { b.Named(kTokMethodCall, stored); });
        }
        return;
    }
    if (const int32_t routine = FindExternalRoutine(s, false)) {
        int32_t count = 0;
        Handle routines = gInterpreterServices.ExternalRoutines(&count);
        // While an enabler is set, external routines are kept as text, as they are when the list
        // is not available.
        if (fSettings.enabler || !routines || !*routines) {
            KeptAsText(name, length);
            return;
        }
        // Records are 76 bytes long and numbered from 1, so routine 2 starts at byte 76.
        const uint8_t* r = reinterpret_cast<const uint8_t*>(*routines) + (routine - 1) * 76;
        const std::string routineName(reinterpret_cast<const char*>(r + 1), std::min<size_t>(r[0], 31));
        Emit([&](TokenLineBuilder& b) { b.Named(kTokExternalCall, routineName); });
        return;
    }
    if (const int16_t keyword = FindKeyword(s)) {
        const uint8_t kind = KeywordKind(keyword);
        Emit([&](TokenLineBuilder& b) { b.Kind(kind); });
        return;
    }
    // The search works on a copy, because the token is built from what the buffer holds afterwards
    // and s is still needed for numbers below.
    uint8_t constant[256];
    std::memcpy(constant, s, size_t(s[0]) + 1);
    if (FindPluginConstant(constant)) {
        const std::string coded(reinterpret_cast<const char*>(constant + 1), constant[0]);
        Emit([&](TokenLineBuilder& b) { b.Named(kTokNamedConstant, coded); });
        return;
    }
    if (number) {
        // "0x" alone is too short to count as hexadecimal.
        const bool hex = length > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X');
        bool valid = true;
        // The parser checks the whole text, and one that fails is treated as a name: "1abc"
        // becomes a variable. The tokeniser takes what begins like a number as a number.
        if (parser)
            valid = hex ? std::all_of(name + 2, name + length, IsHexDigit) : ParserNumber(name, length);
        if (valid && hex) {
            // Unsigned arithmetic keeps the lowest 32 bits, so "0xFFFFFFFF" is stored as -1 and
            // digits beyond eight push out the first ones.
            uint32_t value = 0;
            for (int32_t i = 2; i < length; ++i)
                if (IsHexDigit(name[i]))
                    value = value * 16 + uint32_t(HexValue(name[i]));
            Emit([&](TokenLineBuilder& b) { b.Long(int32_t(value)); });
            return;
        }
        if (valid) {
            double value = 0;
            PStringToReal(s, &value, true);
            Emit([&](TokenLineBuilder& b) { b.Real(value); });
            return;
        }
    }
    // A name longer than 31 characters does not fit a variable token and is kept as text instead
    // of being shortened to another name.
    if (length > kVariableNameMax) {
        if (parser)
            fStatus = 3;
        KeptAsText(name, length);
        return;
    }
    const std::string variable(reinterpret_cast<const char*>(name), size_t(length));
    Emit([&](TokenLineBuilder& b) { b.Named(kTokProcessVariable, variable); });
}

void MethodScanner::Name()
{
    const bool parser = fSettings.lineParser;
    // Reading starts again at the first character, as Scan has already moved fPos past it.
    int32_t p = fStart;
    const bool number = IsDigit(At(p)) || At(p) == kDecimal;
    const bool hex = At(p) == '0' && (At(p + 1) == 'x' || At(p + 1) == 'X');
    std::string name;
    // An exponent's sign stays in the number ("1e+100"), for both; "0x1E+1" is a sum.
    auto exponentSign = [&](int32_t at) {
        return number && !hex && at > fStart && (At(at) == '+' || At(at) == '-') && (At(at - 1) == 'e' || At(at - 1) == 'E');
    };
    while (!EndsName(p) || exponentSign(p)) {
        // The limit stops the collecting, not the reading, so the surplus does not turn into a
        // second name.
        if (int32_t(name.size()) < (parser ? kParserNameMax : kTokeniserTextMax))
            name += char(At(p));
        else
            NoteCut(true);
        ++p;
    }
    // If the first character itself ends a name, p has not moved. Keeping the larger position
    // leaves that character behind and prevents Scan from meeting it forever.
    fPos = std::max(p, fPos);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(name.data());
    int32_t n = int32_t(name.size());
    Trim(s, n, parser);
    // Nothing but blanks was read: no token is written, and the range is reported as skipped so
    // that the caller can still account for the text.
    if (n == 0) {
        if (onSkipped)
            onSkipped(fStart, fPos);
        fStart = fPos;
        return;
    }
    Resolve(s, n, number);
}

void MethodScanner::Scan(const std::vector<uint8_t>& text, TokenLineBuilder& line)
{
    fText = &text;
    fLine = &line;
    fStatus = 0;
    fCut = false;
    fPos = 0;
    const bool parser = fSettings.lineParser;
    // ok() turns false when a token no longer fits, and the rest of the text is then left unread.
    while (!AtEnd(fPos) && line.ok()) {
        fStart = fPos;
        uint8_t c;
        const int32_t used = MapSequence(fPos, &c);
        // A sequence may take several bytes, so the following character is looked up behind all of
        // them. fPos is moved there before the dispatch, which is where the literal routines begin
        // to read.
        const int32_t p = fPos + used;
        const uint8_t next = At(p);
        fPos = p;
        switch (c) {
        case '+': Operator(0, p); continue;
        case '-':
            if (next == '>')
                Kind(kTokPointer, p + 1);
            else
                Operator(1, p);
            continue;
        // "//" and ">>" share operator 20, just as a doubled backslash and "<<" share 21.
        case '/': Operator(next == '/' ? 20 : 2, next == '/' ? p + 1 : p); continue;
        case '*':
            if (next == '+' || next == '/')
                Operator(next == '+' ? 14 : 15, p + 1);
            else
                Operator(3, p);
            continue;
        case '<':
            // In "<<>" the first "<" is taken alone, which leaves "<>" together for the next
            // round.
            if (next == '=')
                Operator(11, p + 1);
            else if (next == '<' && At(p + 1) != '>')
                Operator(21, p + 1);
            else
                Operator(4, p);
            continue;
        case '>':
            if (next == '=' || next == '>')
                Operator(next == '=' ? 12 : 20, p + 1);
            else
                Operator(5, p);
            continue;
        case '=': Operator(6, p); continue;
        case '#': Operator(7, p); continue;
        case '&': Operator(8, p); continue;
        case '|': Operator(9, p); continue;
        case '^': Operator(next == '|' ? 18 : 10, next == '|' ? p + 1 : p); continue;
        case '%': Operator(17, p); continue;
        case '~': Operator(19, p); continue;
        case kMacPlusMinus: Operator(13, p); continue;
        case '\\': Operator(next == '\\' ? 21 : 16, next == '\\' ? p + 1 : p); continue;
        case '?':
            if (next == '+' || next == '-' || next == '?')
                Operator(next == '+' ? 22 : next == '-' ? 23 : 24, p + 1);
            else if (parser) {
                // The parser writes no token for a lone question mark and records the status;
                // moving fStart leaves the character out of the next token.
                fStatus = 1;
                fStart = fPos;
            } else
                Operator(24, p);
            continue;
        case kMacDagger:
            // The doubled mark or a sign after it gives the same operators as for "?"; anything
            // else makes the mark the opening of a time literal.
            if (next == '+' || next == '-' || next == kMacDagger)
                Operator(next == '+' ? 22 : next == '-' ? 23 : 24, p + 1);
            else
                DateOrTime(true);
            continue;
        case '(': Kind(kTokOpenParen, p); continue;
        case ')': Kind(kTokCloseParen, p); continue;
        case ';': Kind(kTokSeparator, p); continue;
        case '{': Kind(kTokOpenBrace, p); continue;
        case '}': Kind(kTokCloseBrace, p); continue;
        case kMacSection: Kind(kTokVariableByText, p); continue;
        case kMacGuillemet: Kind(kTokPointer, p); continue;
        case kMacLessEqual: Kind(kTokOpenBracket, p); continue;
        case kMacGreaterEqual: Kind(kTokCloseBracket, p); continue;
        case ':':
            if (next == '=') {
                Kind(kTokAssign, p + 1);
                continue;
            }
            // A colon without "=" may begin a name, so it goes on to the code after the switch.
            break;
        case '"': StringLiteral(); continue;
        case '!': DateOrTime(false); continue;
        case '`': Comment(); continue;
        case kMacLeftQuote: NumberedReference(); continue;
        case '$':
        case kMacLozenge: Sigil(c); continue;
        default:
            break;
        }
        // The parser passes over blanks alone and hands everything else to Name, so an unexpected
        // character is not lost. The tokeniser drops whatever cannot begin a name.
        if (parser ? (c == ' ' || c == '\t' || c == kMacNbsp) : !BeginsName(c)) {
            if (onSkipped)
                onSkipped(fStart, fPos);
            continue;
        }
        Name();
    }
    // Both point to objects of the caller and are cleared, since they may not be used once the
    // scan is over.
    fText = nullptr;
    fLine = nullptr;
}
