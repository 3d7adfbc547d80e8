/*
 * Takes stored method code apart line by line to check it, to turn it into text and back, or to
 * bring it to the current token format. The check walks a line by token size and reports the first
 * token that refers to something out of range. Loading renders the lines into one text and keeps
 * the method's head; saving parses that text line by line and stores the result with that head, so
 * a load comes before a save. Comparing does the same round trip without storing. Field tokens are
 * resolved through one file-wide table list that a scoped object can replace.
 */
#include "language/code/MethodRetokeniser.h"

#include "engine/database/DatabaseOpen.h"
#include "engine/records/RecordImage.h"
#include "host/Extended80.h"
#include "language/code/FieldReferences.h"
#include "language/code/MethodParser.h"
#include "language/code/TokensToText.h"
#include "language/compiler/CompilerHost.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/TokenisedCode.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int16_t kCommandWordsList = 8;

// Copies two bytes in the machine's own byte order, without asking the pointer to be aligned.
// Resource data still in big-endian order goes through TbReadBE16 instead, as in
// CheckedCommandCount.
int16_t Word(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Null means the tables of the open database. Otherwise this is a borrowed list set by
// LineCheckTables, and the vector has to outlive that object.
const std::vector<Handle>* gCheckTables = nullptr;

// The stored tokens of a line as rendering and parsing them again gives them back when
// nothing else changes: minus infinity is written "-1e+999", which reads back as the
// minus operator and infinity, and not-a-number as the difference of two infinities in
// parentheses. The values are the same; only the tokens differ. (Another real below
// zero comes back the same way, but no line the parser stores holds one: such a line,
// converted or damaged, is told.)
std::vector<uint8_t> TokensAsRenderedAndParsed(Handle line)
{
    const int16_t length = LineTokenLength(line);
    std::vector<uint8_t> out;
    if (length <= 0)
        return out;
    const uint8_t* area = reinterpret_cast<const uint8_t*>(*line) + kLineHeaderSize;
    // The form of a stored real: kind, a zero byte, the value type, another zero byte, then the
    // 80-bit number from byte 4.
    uint8_t infinity[kStoredRealSize] = { kTokConstant, 0, kLvReal, 0 };
    HostDoubleToExtended80(std::numeric_limits<double>::infinity(), infinity + 4);
    constexpr uint8_t kMinusOperator = 1;
    const uint8_t minus[4] = { kTokOperator, 0, kMinusOperator, 0 };
    const uint8_t open[2] = { kTokOpenParen, 0 }, close[2] = { kTokCloseParen, 0 };
    auto put = [&out](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); };
    for (int32_t at = 0; at < length;) {
        const uint8_t* token = area + at;
        const int32_t size = TokenSize(token, length - at);
        // A token without a usable size gives no place to go on from, so the rest of the line is
        // copied as it stands and the walk ends.
        if (size <= 0) {
            put(token, size_t(length - at));
            break;
        }
        if (token[0] == kTokConstant && token[2] == kLvReal && size == kStoredRealSize) {
            const double value = HostExtended80ToDouble(token + 4);
            if (std::isnan(value)) {
                put(open, 2);
                put(infinity, kStoredRealSize);
                put(minus, 4);
                put(infinity, kStoredRealSize);
                put(close, 2);
            } else if (std::isinf(value) && value < 0) {
                put(minus, 4);
                put(infinity, kStoredRealSize);
            } else {
                put(token, size_t(size));
            }
        } else {
            put(token, size_t(size));
        }
        at += size;
    }
    return out;
}

int16_t CheckTableCount() { return gCheckTables ? int16_t(gCheckTables->size()) : CodeTableCount(); }

// Table n stands at index n - 1 of a check list, so table 1 is its first entry. A number outside
// the list gives null, which CheckFieldToken reports as a bad reference.
Handle CheckTableFields(int16_t table)
{
    if (gCheckTables == nullptr)
        return TableFieldArrayOf(table);
    return table >= 1 && size_t(table) <= gCheckTables->size() ? (*gCheckTables)[size_t(table - 1)] : nullptr;
}

// The path of a field token, down its subtable fields.
int16_t CheckFieldToken(Handle defaultFields, const uint8_t* t, int32_t available, bool* stop)
{
    // The fixed part takes 8 bytes, with the field at 2, the table at 4 and the step count at 6.
    // These words may not be read before that much is known to be there.
    if (available < 8)
        return kCheckDamaged;
    const int16_t field = Word(t + 2), table = Word(t + 4), steps = Word(t + 6);
    if (field < 0 || table < 0 || table > CheckTableCount())
        return kCheckFieldReference;
    Handle fields = table == 0 ? defaultFields : CheckTableFields(table);
    if (table == 0 && fields == nullptr)
        return 0;  // nothing to check against
    // Field 0 passes, since a table with field 0 is how the scanner writes a reference to the
    // table itself, "[T]".
    if (fields == nullptr || field > FieldArrayCount(fields))
        return kCheckFieldReference;
    if (steps < 0)
        return kCheckFieldReference;
    if (steps > kMaxFieldSteps) {
        // Deeper paths are not checked: the line counts as valid.
        *stop = true;
        return 0;
    }
    // Each step adds two bytes: a path of 3 steps needs 8 + 6 = 14 bytes of the line.
    if (8 + 2 * int32_t(steps) > available)
        return kCheckDamaged;
    int16_t through = field;
    for (int16_t i = 0; i < steps; ++i) {
        // A step goes down from the field reached so far, which therefore has to be a subtable
        // field. A step of 0 passes the test below when it is the last one, but is refused here
        // when another follows.
        if (through < 1 || through > FieldArrayCount(fields) || FieldArrayType(fields, through) != kFieldSubtable)
            return kCheckFieldReference;
        Handle sub = FieldArraySubtable(fields, through);
        if (sub == nullptr)
            return 0;
        const int16_t step = Word(t + 8 + 2 * i);
        if (step < 0 || step > FieldArrayCount(sub))
            return kCheckFieldReference;
        fields = sub;
        through = step;
    }
    return 0;
}

// While the stored code is read, the program's own resource files are out of the way.
class StructureCodeScope {
public:
    // The present mode is saved before the body replaces it, so the destructor can put back what
    // was there, also when scopes nest.
    StructureCodeScope() : fSaved(TheFormResourceServices().InternalDialogMode)
    {
        TheFormResourceServices().InternalDialogMode = [] { return false; };
    }
    ~StructureCodeScope() { TheFormResourceServices().InternalDialogMode = fSaved; }

private:
    std::function<bool()> fSaved;
};

// A method's stored code, read from the structure alone.
OSErr LoadStoredCode(int16_t id, MethodCode* code)
{
    StructureCodeScope scope;
    return LoadMethodCode(id, code);
}

// A line as the editor shows it, on one line.
std::u16string LineText(Handle line, Handle defaultTable)
{
    CTokens2Text render(line, defaultTable);
    // Marker runs go first: their middle unit is the kind plus 1, so kind 12 would hold 13, the
    // value of a return, and erasing returns first would break that run. Returns have to go
    // because LoadText uses them to separate lines.
    std::u16string text = WithoutMarkers(render.GetText());
    std::erase(text, u'\r');
    return text;
}

} // namespace

// The earlier list is saved and put back, so these objects may nest as long as they end in reverse
// order.
LineCheckTables::LineCheckTables(const std::vector<Handle>* tables) : fSaved(gCheckTables) { gCheckTables = tables; }
LineCheckTables::~LineCheckTables() { gCheckTables = fSaved; }

int16_t CheckedCommandCount()
{
    Handle list = TbResourceGet("STR#"_os, kCommandWordsList);
    if (list == nullptr || *list == nullptr || TbHandleGetSize(list) < 2)
        return 0;
    // A 'STR#' resource begins with its string count as a big-endian word. When the list is
    // missing the count is 0, and a command token with a number above 0 is then reported.
    return int16_t(TbReadBE16(*list));
}

int16_t ValidateTokenisedLine(Handle defaultFields, Handle line)
{
    if (line == nullptr || *line == nullptr)
        return kCheckMissingCode;
    const int32_t size = TbHandleGetSize(line);
    if (size < kLineHeaderSize)
        return kCheckDamaged;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*line);
    const int16_t length = Word(p + kLineLengthOffset);
    if (length == -1)
        return 0;  // a formula translated to native code: no tokens
    // The length from the header has to fit the handle before a token is read, since the walk
    // below takes it as its end.
    if (length < 0 || kLineHeaderSize + int32_t(length) > size)
        return kCheckDamaged;
    const int16_t commands = CheckedCommandCount();
    const uint8_t* tokens = p + kLineHeaderSize;
    int32_t at = 0;
    while (at < length) {
        const uint8_t* t = tokens + at;
        const int32_t available = length - at;
        if (t[0] == kTokEnd)
            return 0;
        // A field token is checked before its size is taken, so a bad path gets its own code. When
        // stop is set, e is 0 and the rest of the line is not looked at.
        if (t[0] == kTokField) {
            bool stop = false;
            if (int16_t e = CheckFieldToken(defaultFields, t, available, &stop); e != 0 || stop)
                return e;
        }
        const int32_t n = TokenSize(t, available);
        if (n == 0)
            return 0;  // an invalid kind reads as the end of the line
        if (n == -2)
            return kCheckConstantType;
        if (n < 0)
            return kCheckDamaged;
        switch (t[0]) {
        case kTokCommand:
            if (Word(t + 2) > commands)
                return kCheckCommandNumber;
            break;
        case kTokOperator:
            // Operator numbers run from 0 to 24, the range that MethodScanner writes.
            if (t[2] >= 25)
                return kCheckOperator;
            break;
        case kTokParameter:
            // -1 is a valid number here: the scanner stores it for a "$" directly before "{".
            if (Word(t + 2) < -1)
                return kCheckParameterNumber;
            break;
        default: break;
        }
        at += n;
    }
    return 0;
}

int16_t CheckMethodResource(Handle defaultFields, int16_t codeNumber)
{
    // The flag is shared, so an old error is cleared before loading and what is set afterwards
    // comes from this load. It is cleared again below so that the next user does not see it.
    SetByteSwapErrorFlag(false);
    MethodCode code;
    OSErr err;
    {
        StructureCodeScope scope;
        err = LoadMethodCode(codeNumber, &code);
    }
    if (ByteSwapErrorFlag()) {
        SetByteSwapErrorFlag(false);
        DisposeMethodCode(&code);
        return kCheckDamaged;
    }
    if (err != noErr || code.lines == nullptr) {
        DisposeMethodCode(&code);
        return kCheckMissingCode;
    }
    int16_t result = 0;
    const int32_t n = MethodLineCount(code);
    // The first fault ends the loop and becomes the result; a missing line counts as a fault.
    for (int32_t i = 0; i < n && result == 0; ++i) {
        Handle line = MethodLine(code, i);
        result = line ? ValidateTokenisedLine(defaultFields, line) : int16_t(kCheckMissingCode);
    }
    DisposeMethodCode(&code);
    return result;
}

// --- The retokeniser --------------------------------------------------------------------

CMethodRetokeniser::CMethodRetokeniser(int16_t resourceFile, int16_t codeNumber, Handle defaultTable)
    : fCodeNumber(codeNumber), fResourceFile(resourceFile), fDefaultTable(defaultTable)
{
}

int16_t CMethodRetokeniser::LoadText()
{
    MethodCode code;
    if (OSErr err = LoadStoredCode(fCodeNumber, &code); err != noErr)
        return err;
    fText.clear();
    // The text cannot carry the head, so it is kept beside it for SaveText to write back.
    fHead = code.head;
    if (code.count < 0) {
        const int32_t n = MethodLineCount(code);
        for (int32_t i = 0; i < n; ++i) {
            Handle line = MethodLine(code, i);
            const std::u16string text = line ? LineText(line, fDefaultTable) : std::u16string();
            // Returns stand between lines: 3 lines give 2 returns, which SaveText splits into 3
            // again. A missing line gives an empty one, which keeps the numbers of the lines after
            // it.
            if (i > 0)
                fText += u'\r';
            fText += text;
        }
    }
    DisposeMethodCode(&code);
    return 0;
}

int16_t CMethodRetokeniser::SaveText()
{
    fRefusedLine = 0;
    if (fText.empty())
        return 0;
    std::vector<std::u16string> texts;
    size_t start = 0;
    // What follows the last return is a line too, even when empty: "a\rb\r" gives "a", "b" and "".
    for (;;) {
        const size_t end = fText.find(u'\r', start);
        texts.push_back(fText.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    // A method holds at most 32,000 lines: rather than drop the rest, nothing is stored.
    if (texts.size() > size_t(kMaxRetokenisedLines))
        return kTooManyMethodLines;
    MethodCodeBuilder lines;
    for (const std::u16string& text : texts) {
        CParser parser(true);
        const uint8_t status = parser.ParseLine(fDefaultTable, text);
        // A line cut short or with characters replaced is not what the user wrote.
        if (status == kParseLineTooLong || status == kParseCharacterUnmapped) {
            // The loop variable refers into texts, so its distance from the start is the index;
            // the third line gives 2 + 1 = 3.
            fRefusedLine = int32_t(&text - texts.data()) + 1;
            return status == kParseLineTooLong ? kMethodLineTooLong : kMethodCharacterUnstorable;
        }
        if (!lines.AddLine(parser.TakeLine()))
            return memFullErr;
    }
    MethodCode code = lines.Take(true);
    if (code.lines == nullptr)
        return -1;
    code.head = fHead;
    int16_t id = fCodeNumber;
    // The first store happens here, after each line has been parsed, which is why a refusal above
    // leaves the stored code alone.
    OSErr err = SaveMethodCode(&id, code);
    if (err == noErr)
        TouchStructureStamp();
    DisposeMethodCode(&code);
    return err;
}

int16_t CMethodRetokeniser::CompareRetokenised(std::vector<int32_t>* changedLines)
{
    changedLines->clear();
    MethodCode code;
    if (OSErr err = LoadStoredCode(fCodeNumber, &code); err != noErr)
        return err;
    // A linked method has no text of its own.
    const int32_t n = code.count < 0 ? MethodLineCount(code) : 0;
    for (int32_t i = 0; i < n; ++i) {
        Handle line = MethodLine(code, i);
        if (line == nullptr)
            continue;
        CParser parser(true);
        parser.ParseLine(fDefaultTable, LineText(line, fDefaultTable));
        Handle parsed = parser.TakeLine();
        const int16_t stored = LineTokenLength(line);
        const int16_t again = parsed != nullptr ? LineTokenLength(parsed) : int16_t(-2);
        bool same = parsed != nullptr && stored == again && stored >= 0 &&
                    std::memcmp(*line + kLineHeaderSize, *parsed + kLineHeaderSize, size_t(stored)) == 0;
        // Reals whose text reads back as other tokens of the same value are no change.
        if (!same && parsed != nullptr && again >= 0) {
            const std::vector<uint8_t> expected = TokensAsRenderedAndParsed(line);
            // Sizes are compared first, so memcmp reads no further than the parsed tokens go.
            same = expected.size() == size_t(again) &&
                   std::memcmp(expected.data(), *parsed + kLineHeaderSize, expected.size()) == 0;
        }
        if (!same)
            changedLines->push_back(i);
        // TakeLine handed the line over, so it has to be disposed of here in each round.
        if (parsed != nullptr)
            TbHandleDispose(parsed);
    }
    DisposeMethodCode(&code);
    return 0;
}

int16_t ConvertOldMethodResource(const std::vector<uint8_t>& old, std::vector<uint8_t>& current)
{
    // An empty result means failure at the end, so bytes from an earlier call must go first.
    current.clear();
    MethodCode code;
    if (old.size() < 10 || ParseMethodCode(old.data(), int32_t(old.size()), &code) != noErr)
        return 1;
    MethodCodeBuilder builder;
    bool converted = true;
    const int32_t n = MethodLineCount(code);
    for (int32_t i = 0; i < n && converted; ++i) {
        Handle line = MethodLine(code, i);
        // The length stays -1 when the line is missing or shorter than its header, so these cases
        // stop the conversion just as a line of native code does.
        int16_t length = -1;
        if (line != nullptr && *line != nullptr && TbHandleGetSize(line) >= kLineHeaderSize)
            std::memcpy(&length, *line + kLineLengthOffset, 2);
        if (length < 0) {
            converted = false;
            break;
        }
        Handle now = ConvertOldLine(line);
        converted = now != nullptr && builder.AddLine(now);
    }
    // Taken even after a failure, so that the lines built so far belong to a MethodCode that is
    // disposed of below.
    MethodCode result = builder.Take(code.count < 0);
    result.head = code.head;
    // A method of no lines keeps the form it had.
    if (n == 0)
        result.count = 0;
    Handle stored = converted ? StoredMethodCode(result, false) : nullptr;
    if (stored != nullptr) {
        current.assign(reinterpret_cast<uint8_t*>(*stored), reinterpret_cast<uint8_t*>(*stored) + TbHandleGetSize(stored));
        TbHandleDispose(stored);
    }
    DisposeMethodCode(&result);
    DisposeMethodCode(&code);
    return current.empty() ? int16_t(1) : int16_t(0);
}

void InstallOldMethodConversion()
{
    TheDatabaseOpenServices().ConvertOldMethodCode = ConvertOldMethodResource;
}
