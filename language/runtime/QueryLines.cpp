/*
 * Turns a query line's value from one form into another: language value, typed text, display text,
 * index key and stored file bytes. The payload of a line is raw bytes whose meaning depends on the
 * line's type, so the setters and readers here must agree on the same layout for each type. Text
 * is kept as a length byte followed by at most 80 characters. Query files are built and parsed in
 * memory, with byte order handled on a copy, and the save and load routines add the disk access
 * around that. Key building goes through the field type conversion first and then copies the
 * result into the key.
 */
#include "language/runtime/QueryLines.h"

#include "engine/records/RecordImage.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/NumberTexts.h"
#include "host/Files.h"
#include "host/SafeFile.h"
#include "support/data/RealConversions.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The words a boolean value shows as.
constexpr int16_t kValueWordsList = 1060;
// Shared by the reading and the showing of booleans, so a word shown by QueryValueToText is
// accepted again by TextToQueryValue.
constexpr int16_t kTrueWordItem = 15;
constexpr int16_t kFalseWordItem = 16;

// Compares over the length of a alone, so the caller must have checked that both lengths are
// equal. The loop starts at 1 because byte 0 holds the length.
bool EqualWordsIgnoringCase(ConstStringPtr a, ConstStringPtr b)
{
    for (int k = 1; k <= a[0]; ++k)
        if (std::tolower(a[k]) != std::tolower(b[k]))
            return false;
    return true;
}

// Undefined counts as known, so QueryValueToText tests for it separately. Fixed strings are absent
// because SetQueryLineValue stores them as alpha.
bool KnownType(uint8_t type)
{
    switch (type) {
    case kLvAlpha:
    case kLvReal:
    case kLvText:
    case kLvDate:
    case kLvUndefined:
    case kLvBoolean:
    case kLvInteger:
    case kLvLong:
    case kLvTime:
    case kLvLong8: return true;
    default: return false;
    }
}

// Writes the length byte and the characters but leaves the bytes after them alone; both callers
// clear the payload first. At the limit it fills 81 of the 84 payload bytes.
void PutText(QueryLine& line, const uint8_t* chars, int32_t length)
{
    length = std::clamp(length, 0, kQueryTextLimit);
    line.payload[0] = uint8_t(length);
    std::memcpy(line.payload + 1, chars, size_t(length));
}

// The stored lines go through the one handle converter of the reals and words.
void SwapLines(std::vector<QueryLine>& lines, int16_t queryTable, bool loading)
{
    // An empty vector has nothing to convert, and this avoids asking for a handle of zero bytes.
    if (lines.empty())
        return;
    Handle h = TbHandleNew(int32_t(lines.size() * sizeof(QueryLine)));
    if (h == nullptr)
        return;
    std::memcpy(*h, lines.data(), lines.size() * sizeof(QueryLine));
    SwapQueryLines(h, int32_t(lines.size()), queryTable, loading);
    // The block is reached through the handle again after the conversion instead of through a kept
    // pointer, so nothing here depends on it staying in one place.
    std::memcpy(lines.data(), *h, lines.size() * sizeof(QueryLine));
    TbHandleDispose(h);
}

} // namespace

// Changes the type and payload of the line and leaves its field, comparison and connector as they
// were.
void SetQueryLineValue(QueryLine& line, const LanguageValue& value)
{
    // Values differ in size and the whole payload is stored in files, so no bytes of an earlier,
    // longer value may remain.
    std::memset(line.payload, 0, sizeof line.payload);
    line.type = value.type;
    switch (value.type) {
    case kLvAlpha:
    case kLvText:
    case kLvFixedString: {
        uint8_t s[256] = {};
        GetValueText(value, s);
        // Text stays text, while alpha and fixed strings both become alpha, which is what the
        // readers below handle.
        line.type = value.type == kLvText ? kLvText : kLvAlpha;
        PutText(line, s + 1, s[0]);
        break;
    }
    case kLvReal: {
        const double v = value.Real();
        std::memcpy(line.payload, &v, 8);
        break;
    }
    case kLvDate:
        // A date is three 16-bit numbers, day, month and year, read back in that order by
        // QueryLineValue.
        std::memcpy(line.payload, value.Bytes() + kLvPayload, 6);
        break;
    case kLvBoolean: {
        const int16_t v = value.Boolean() ? 1 : 0;
        std::memcpy(line.payload, &v, 2);
        break;
    }
    case kLvInteger: {
        const int16_t v = value.Integer();
        std::memcpy(line.payload, &v, 2);
        break;
    }
    case kLvLong:
    case kLvTime: {
        const int32_t v = value.Long();
        std::memcpy(line.payload, &v, 4);
        break;
    }
    case kLvLong8: {
        const int64_t v = value.Long8();
        std::memcpy(line.payload, &v, 8);
        break;
    }
    // Any other kind ends as undefined over a payload that is already zero.
    default: line.type = kLvUndefined; break;
    }
}

// The reverse of SetQueryLineValue. Undefined and unknown types fall through the switch and give
// an undefined value.
LanguageValueRecord QueryLineValue(const QueryLine& line)
{
    LanguageValueRecord v = MakeUndefined();
    // Copies bytes instead of casting the pointer: a line is only guaranteed two-byte alignment,
    // less than a double or an eight-byte integer may need.
    auto get = [&](auto sample) {
        decltype(sample) x;
        std::memcpy(&x, line.payload, sizeof x);
        return x;
    };
    switch (line.type) {
    case kLvAlpha: {
        uint8_t s[256] = {};
        // The length byte is limited again because a line need not have been filled by PutText; a
        // stored length of 200 is read as 80.
        s[0] = uint8_t(std::min<int>(line.payload[0], kQueryTextLimit));
        std::memcpy(s + 1, line.payload + 1, s[0]);
        v = MakeAlpha(s);
        break;
    }
    case kLvText:
        v = MakeText(line.payload + 1, std::min<int>(line.payload[0], kQueryTextLimit));
        break;
    case kLvReal: v = MakeReal(get(double {})); break;
    case kLvDate: {
        int16_t d[3];
        std::memcpy(d, line.payload, 6);
        v = MakeDate(d[0], d[1], d[2]);
        break;
    }
    case kLvBoolean: v = MakeBoolean(get(int16_t {}) != 0); break;
    case kLvInteger: v = MakeInteger(get(int16_t {})); break;
    case kLvLong: v = MakeLong(get(int32_t {})); break;
    case kLvTime: v = MakeTime(get(int32_t {})); break;
    case kLvLong8: v = MakeLong8(get(int64_t {})); break;
    default: break;
    }
    return v;
}

void TextToQueryValue(ConstStringPtr text, uint8_t type, QueryLine& line)
{
    line.type = type;
    if (type == kLvAlpha || type == kLvText) {
        std::memset(line.payload, 0, sizeof line.payload);
        PutText(line, text + 1, text[0]);
        return;
    }
    if (type == kLvLong8) {
        // Eight-byte integers read their decimal text in 64 bits.
        const std::string s(reinterpret_cast<const char*>(text + 1), text[0]);
        char* end = nullptr;
        const long long v = std::strtoll(s.c_str(), &end, 10);
        // strtoll leaves end at the start when it read no digits, so the payload is written only
        // when a number was found. It stops at the first other character, so "12abc" gives 12, and
        // pins values beyond 64 bits to the nearest limit.
        if (end != s.c_str()) {
            const int64_t x = v;
            std::memcpy(line.payload, &x, 8);
        }
        return;
    }
    std::memset(line.payload, 0, sizeof line.payload);
    switch (type) {
    case kLvReal: {
        double v = 0;
        PStringToReal(text, &v, false);
        std::memcpy(line.payload, &v, 8);
        break;
    }
    case kLvDate: {
        DateRecord d;
        StringToDate(text, &d);
        std::memcpy(line.payload, &d, 6);
        break;
    }
    case kLvBoolean: {
        // The words the editor shows, else a number (non-zero is true).
        int16_t v = PStringToLong(text) != 0 ? 1 : 0;
        // The words are tried after the number, so a matching word overrides it. Without a match,
        // "7" gives true and "0" false. A word missing from the list comes back empty and is
        // skipped, or it would match empty text, and the lengths are compared first because
        // EqualWordsIgnoringCase relies on it.
        for (const int16_t item : { kTrueWordItem, kFalseWordItem }) {
            Str255 word = {};
            TbStringListGetItem(word, kValueWordsList, item);
            if (word[0] != 0 && word[0] == text[0] && EqualWordsIgnoringCase(word, text))
                v = item == kTrueWordItem ? 1 : 0;
        }
        std::memcpy(line.payload, &v, 2);
        break;
    }
    case kLvInteger: {
        const int16_t v = int16_t(PStringToLong(text));
        std::memcpy(line.payload, &v, 2);
        break;
    }
    case kLvLong: {
        const int32_t v = PStringToLong(text);
        std::memcpy(line.payload, &v, 4);
        break;
    }
    case kLvTime: {
        int32_t v = 0;
        StringToTime(text, &v);
        std::memcpy(line.payload, &v, 4);
        break;
    }
    default: break;
    }
}

// Gives an empty string for undefined or unknown types. The other types are formatted into a
// length-prefixed buffer, and the characters after its length byte are returned.
std::string QueryValueToText(const QueryLine& line)
{
    if (line.type == kLvUndefined || !KnownType(line.type))
        return {};
    // Handled apart from the shorter integers so that the digits are produced in 64 bits.
    if (line.type == kLvLong8) {
        int64_t v;
        std::memcpy(&v, line.payload, 8);
        return std::to_string(v);
    }
    if (line.type == kLvDate) {
        int16_t d[3];
        std::memcpy(d, line.payload, 6);
        // Catches the all-zero date of a cleared payload, among others, before it reaches the
        // formatter. Only the ranges are tested, not the length of the particular month.
        if (d[0] < 1 || d[0] > 31 || d[1] < 1 || d[1] > 12 || d[2] < 1)
            return {};
    }
    uint8_t s[256] = {};
    auto read = [&](auto sample) {
        decltype(sample) x;
        std::memcpy(&x, line.payload, sizeof x);
        return x;
    };
    switch (line.type) {
    case kLvAlpha:
    case kLvText:
        s[0] = uint8_t(std::min<int>(line.payload[0], kQueryTextLimit));
        std::memcpy(s + 1, line.payload + 1, s[0]);
        break;
    case kLvReal: {
        const double v = read(double {});
        FormatNumber(&v, s, false);
        break;
    }
    case kLvDate: {
        DateRecord d;
        std::memcpy(&d, line.payload, 6);
        DateToString(d, s, 4);
        break;
    }
    case kLvBoolean: TbStringListGetItem(s, kValueWordsList, read(int16_t {}) != 0 ? kTrueWordItem : kFalseWordItem);
        // When the word list gives nothing, 1 or 0 is shown, which TextToQueryValue reads back as
        // the same boolean.
        if (s[0] == 0)
            NumToPString(read(int16_t {}) != 0 ? 1 : 0, s);
        break;
    case kLvInteger: NumToPString(read(int16_t {}), s); break;
    case kLvLong: NumToPString(read(int32_t {}), s); break;
    case kLvTime: TimeToString(read(int32_t {}), s, 1); break;
    default: break;
    }
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

void QueryLinesToFileOrder(std::vector<QueryLine>& lines, int16_t queryTable, bool toFile)
{
    // The converter's flag says loading, the opposite of toFile.
    SwapLines(lines, queryTable, !toFile);
}

// Lays out a 16-bit count, then all lines, then all path entries. Two lines take 2 + 2 × 96 + 2 ×
// 12 = 218 bytes.
std::vector<uint8_t> EncodeQueryFile(const QueryLineSet& set, int16_t queryTable)
{
    // Works on a copy, since the conversion is done in place and the caller's set must stay in
    // memory order.
    std::vector<QueryLine> lines = set.lines;
    QueryLinesToFileOrder(lines, queryTable, true);
    std::vector<uint8_t> bytes(2);
    TbWriteBE16(bytes.data(), uint16_t(int16_t(lines.size())));
    const auto* raw = reinterpret_cast<const uint8_t*>(lines.data());
    bytes.insert(bytes.end(), raw, raw + lines.size() * sizeof(QueryLine));
    for (size_t i = 0; i < lines.size(); ++i) {
        // A line without a path entry gets a zero one, so the file holds as many entries as lines,
        // as DecodeQueryFile expects.
        const QueryPathEntry path = i < set.paths.size() ? set.paths[i] : QueryPathEntry {};
        uint8_t b[kQueryPathSize];
        TbWriteBE16(b, uint16_t(path.levels));
        for (int k = 0; k < 5; ++k)
            TbWriteBE16(b + 2 + 2 * k, uint16_t(path.fields[k]));
        bytes.insert(bytes.end(), b, b + kQueryPathSize);
    }
    return bytes;
}

int16_t DecodeQueryFile(const std::vector<uint8_t>& bytes, int16_t queryTable, QueryLineSet& set)
{
    // Emptied before any check, so each early return leaves an empty set.
    set = QueryLineSet {};
    if (bytes.size() < 2)
        return kQueryFileReadError;
    const int16_t count = int16_t(TbReadBE16(bytes.data()));
    // A negative count is taken as 0 here, or it would become a huge unsigned size; the next test
    // then refuses it. Bytes beyond the needed size are ignored.
    const size_t need = 2 + size_t(std::max<int16_t>(count, 0)) * (sizeof(QueryLine) + kQueryPathSize);
    if (count < 0 || bytes.size() < need)
        return kQueryFileReadError;
    std::vector<QueryLine> lines(static_cast<size_t>(count));
    if (count > 0)
        std::memcpy(lines.data(), bytes.data() + 2, size_t(count) * sizeof(QueryLine));
    for (QueryLine& line : lines) {
        // Types and text lengths are single bytes without byte order, so they can be corrected
        // before the conversion, which then meets only known types.
        if (!KnownType(line.type))
            line.type = kLvUndefined;
        if (line.type == kLvAlpha || line.type == kLvText)
            line.payload[0] = uint8_t(std::min<int>(line.payload[0], kQueryTextLimit));
    }
    QueryLinesToFileOrder(lines, queryTable, false);
    // The double is narrower than the extended it came from: no stray bytes after it.
    for (QueryLine& line : lines)
        if (line.type == kLvReal)
            std::memset(line.payload + 8, 0, 2);
    std::vector<QueryPathEntry> paths(static_cast<size_t>(count));
    const uint8_t* p = bytes.data() + 2 + size_t(count) * sizeof(QueryLine);
    for (QueryPathEntry& path : paths) {
        // A stored level count of 9 becomes 5, which keeps it within the five fields of an entry.
        path.levels = std::clamp<int16_t>(int16_t(TbReadBE16(p)), 0, kQueryMaxLevels);
        for (int k = 0; k < 5; ++k)
            path.fields[k] = int16_t(TbReadBE16(p + 2 + 2 * k));
        p += kQueryPathSize;
    }
    // The set is filled only after both parts have been decoded.
    set.lines = std::move(lines);
    set.paths = std::move(paths);
    return 0;
}

int16_t SaveQueryFile(const std::string& path, const QueryLineSet& set, int16_t queryTable)
{
    const std::vector<uint8_t> bytes = EncodeQueryFile(set, queryTable);
    if (ReplaceFileSafely(path, bytes.data(), bytes.size()) != 0)
        return kQueryFileWriteError;
    // A plain data file of the query type and the program's creator.
    HostWriteAfpInfo(path, kQueryFileType, kQueryFileCreator);
    return 0;
}

int16_t LoadQueryFile(const std::string& path, int16_t queryTable, QueryLineSet& set)
{
    // Cleared here as well, because a file that cannot be opened never reaches DecodeQueryFile.
    set = QueryLineSet {};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return kQueryFileReadError;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return kQueryFileReadError;
    return DecodeQueryFile(bytes, queryTable, set);
}

bool QueryLineFromFormEntry(int16_t field, uint8_t languageType, const std::string& entry, bool first, QueryLine& line)
{
    line = QueryLine {};
    line.field = field;
    if (languageType == kLvBoolean) {
        // Anything but the two choices, empty text included, gives no line.
        if (entry != "1" && entry != "2")
            return false;
        line.comparison = kQueryEqual;
        line.type = kLvBoolean;
        const int16_t v = entry == "1" ? 1 : 0;
        std::memcpy(line.payload, &v, 2);
        line.connector = first ? kQueryFirst : kQueryAnd;
        return true;
    }
    // Tested before the prefix is removed, so "=" alone still gives a line, one that compares with
    // empty text.
    if (entry.empty())
        return false;
    // The two-character signs must stand before their one-character beginnings; otherwise "<=5"
    // would match "<" and leave "=5" as the value.
    static const std::pair<const char*, uint8_t> prefixes[] = {
        { "#", kQueryNotEqual }, { "<=", kQueryLessOrEqual }, { "<", kQueryLess },
        { "=", kQueryEqual },    { ">=", kQueryGreaterOrEqual }, { ">", kQueryGreater },
    };
    std::string rest = entry;
    line.comparison = kQueryEqual;
    for (const auto& [prefix, code] : prefixes) {
        if (rest.rfind(prefix, 0) == 0) {
            line.comparison = code;
            rest.erase(0, std::strlen(prefix));
            // One prefix at most is removed: "##5" means not equal to "#5", while ">=100" means
            // greater or equal to 100.
            break;
        }
    }
    uint8_t text[256] = {};
    text[0] = uint8_t(std::min<size_t>(rest.size(), size_t(kQueryTextLimit)));
    std::memcpy(text + 1, rest.data(), text[0]);
    TextToQueryValue(text, languageType, line);
    line.connector = kQueryAnd;
    return true;
}

bool ValueForFieldType(const LanguageValue& given, uint8_t fieldType, LanguageValueRecord& out)
{
    const bool text = given.type == kLvText || given.type == kLvAlpha || given.type == kLvFixedString;
    const bool number = given.type == kLvReal || given.type == kLvLong || given.type == kLvInteger ||
                        given.type == kLvLong8 || given.type == kLvTime;
    // Set before any return, so the caller can clear the result even after a refusal.
    out = MakeUndefined();
    switch (fieldType) {
    case kFieldAlpha:
    case kFieldTextValue:
        if (!text)
            return false;
        return DuplicateValue(given, out);
    case kFieldRealValue:
    case kFieldIntegerValue:
    case kFieldLongValue:
    case kFieldInteger64:
    case kFieldTimeValue:
        if (!number && !text)
            return false;
        // The target type is put into the result first; ConvertValue receives it there.
        out.type = fieldType == kFieldRealValue     ? kLvReal
                   : fieldType == kFieldIntegerValue ? kLvInteger
                   : fieldType == kFieldInteger64    ? kLvLong8
                   : fieldType == kFieldTimeValue    ? kLvTime
                                                     : kLvLong;
        return ConvertValue(given, out, true);
    case kFieldDateValue:
        out.type = kLvDate;
        // Numbers are refused for dates, and the conversion is not tried for them.
        return (given.type == kLvDate || text) && ConvertValue(given, out, true);
    case kFieldBooleanValue:
        out.type = kLvBoolean;
        return (given.type == kLvBoolean || number || text) && ConvertValue(given, out, true);
    default: return false;
    }
}

bool KeyForValue(const LanguageValue& given, uint8_t fieldType, KeyValue& key)
{
    LanguageValueRecord v;
    if (!ValueForFieldType(given, fieldType, v)) {
        // The result is cleared on failure too, since a conversion may have begun to fill it.
        ClearValue(v);
        return false;
    }
    key = KeyValue {};
    key.type = fieldType;
    bool ok = true;
    switch (fieldType) {
    case kFieldAlpha:
    case kFieldTextValue: {
        uint8_t text[256] = {};
        GetValueText(v, text);
        // Text fields get an alpha key, cut at the alpha field limit and not at the 80 characters
        // of a query line.
        key.type = kFieldAlpha;
        key.alpha[0] = uint8_t(std::min<int>(text[0], kAlphaFieldLimit));
        std::memcpy(key.alpha + 1, text + 1, key.alpha[0]);
        break;
    }
    case kFieldRealValue: key.real = v.Real(); break;
    case kFieldIntegerValue: key.i16 = v.Integer(); break;
    case kFieldBooleanValue: key.i16 = v.Boolean() ? 1 : 0; break;
    case kFieldLongValue:
    case kFieldTimeValue: key.i32 = v.Long(); break;
    case kFieldDateValue:
        key.date[0] = v.Get<int16_t>(2);
        key.date[1] = v.Get<int16_t>(4);
        key.date[2] = v.Get<int16_t>(6);
        break;
    case kFieldInteger64: key.i64 = v.Get<int64_t>(kLvPayload); break;
    // Not reached at present, as ValueForFieldType has already refused other field types; a type
    // added there needs its own case here.
    default: ok = false; break;
    }
    // The key holds its own copy of the characters, so the converted value can be released.
    ClearValue(v);
    return ok;
}
