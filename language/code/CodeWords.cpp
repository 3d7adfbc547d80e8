/*
 * Reads the language's words from resources and turns names into numbers and back. The lookups
 * return numbers counted from 1, with 0 for no match, and compare names internationally, so a name
 * may hold the wildcard. Table, field and keyword searches run to the end and keep the last match;
 * the command search stops at its first and uses the sorted start-up index when it can. Constants
 * and plug-in routines given by number travel as coded references, short strings with a mark byte
 * and two numbers in place of a name.
 */
#include "language/code/CodeWords.h"

#include "app/CharacterOrder.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/NamedConstants.h"
#include "language/services/MethodCodeServices.h"
#include "engine/records/RecordImage.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr ResType kSequenceType = "w2mT"_os;
// Token kinds in the order of the keyword items, used in both directions: item 4 gives kind 14,
// and kind 14 leads back to item 4. The order must stay that of the keyword list.
constexpr uint8_t kKeywordKinds[12] = {16, 17, 18, 14, 15, 19, 20, 21, 29, 30, 31, 32};
constexpr int16_t kFirstFixedConstantList = 15000;
constexpr uint8_t kCodedReferenceMark = 2;

bool Equal(ConstStringPtr a, ConstStringPtr b) { return ComparePStringsIntl(a, b, kCompareMatch) == 0; }

// The items of the command list as (item, offset of its Pascal string).
struct CommandList {
    Handle handle = nullptr;
    int32_t count = 0;
};

// A list that is absent or too short gives a null handle, which the caller tests before it uses
// `count`.
CommandList LoadCommandList()
{
    CommandList list;
    list.handle = TbResourceGet("STR#"_os, CommandLanguageList());
    if (!list.handle || !*list.handle || TbHandleGetSize(list.handle) < 2)
        return CommandList{};
    const auto* data = reinterpret_cast<const uint8_t*>(*list.handle);
    list.count = int32_t(data[0]) << 8 | data[1];
    return list;
}

} // namespace

void PunctuationText(int16_t item, StringPtr out) { GetIndexedString(out, kListPunctuation, item); }

void OperatorWord(int16_t item, StringPtr out) { GetIndexedString(out, kListOperatorWords, item); }

uint8_t WildcardCharacter()
{
    uint8_t s[256];
    GetIndexedString(s, kListMatching, 3);
    return s[0] ? s[1] : uint8_t('@');
}

uint8_t KeywordKind(int16_t item) { return item >= 1 && item <= 12 ? kKeywordKinds[item - 1] : 0; }

int16_t KeywordItemOfKind(uint8_t kind)
{
    for (int16_t i = 0; i < 12; ++i)
        if (kKeywordKinds[i] == kind)
            return int16_t(i + 1);
    return 0;
}

void KeywordText(uint8_t kind, StringPtr out)
{
    out[0] = 0;
    if (int16_t item = KeywordItemOfKind(kind))
        GetIndexedString(out, kListKeywords, item);
}

void CommandName(int16_t number, StringPtr out)
{
    out[0] = 0;
    if (number >= 1)
        GetIndexedString(out, CommandLanguageList(), number);
}

std::vector<CharacterSequence> CharacterSequences()
{
    std::vector<CharacterSequence> entries;
    Handle h = TbResourceGet(kSequenceType, kSequenceTableId);
    if (!h || !*h)
        return entries;
    const auto* data = reinterpret_cast<const uint8_t*>(*h);
    const int32_t size = std::min<int32_t>(TbHandleGetSize(h), 60);
    // Six bytes an entry: the character, a byte passed over, the length, three sequence bytes. A
    // zero character or a length outside 1 .. 3 ends the walk, and the entries read before it are
    // kept.
    for (int32_t at = 0; at + 6 <= size && data[at] != 0; at += 6) {
        CharacterSequence e;
        e.character = data[at];
        e.length = data[at + 2];
        if (e.length < 1 || e.length > 3)
            break;
        std::memcpy(e.sequence, data + at + 3, 3);
        entries.push_back(e);
    }
    return entries;
}

int16_t FindTableByName(ConstStringPtr name, bool titles)
{
    int16_t found = 0;
    uint8_t tableName[256];
    for (int16_t t = 1; t <= CodeTableCount(); ++t) {
        // With `titles` set, a custom title takes the place of the table's own name, which then no
        // longer finds the table.
        if (!(titles && gMethodCodeServices.CustomTableTitle(t, tableName)))
            CodeTableName(t, tableName);
        if (tableName[0] && Equal(tableName, name))
            found = t;
    }
    return found;
}

int16_t FindSubfieldByName(ConstStringPtr name, Handle fields)
{
    if (!fields || name[0] == 0)
        return 0;
    int16_t found = 0;
    uint8_t fieldName[256];
    const int16_t count = FieldArrayCount(fields);
    for (int16_t f = 1; f <= count; ++f) {
        FieldArrayFieldName(fields, f, fieldName);
        if (fieldName[0] && Equal(fieldName, name))
            found = f;
    }
    return found;
}

int16_t FindFieldByName(ConstStringPtr name, int16_t table, Handle defaultFields, bool titles)
{
    // A table number wins over the default array, which serves only for table 0.
    Handle fields = table != 0 ? TableFieldArrayOf(table) : defaultFields;
    if (!titles || !fields || name[0] == 0)
        return FindSubfieldByName(name, fields);
    // Titles are asked for by table number, so for the default array the number comes from the
    // array itself.
    const int16_t number = table != 0 ? table : FieldArrayTableNumber(fields);
    int16_t found = 0;
    uint8_t fieldName[256];
    const int16_t count = FieldArrayCount(fields);
    for (int16_t f = 1; f <= count; ++f) {
        if (!gMethodCodeServices.CustomFieldTitle(number, f, fieldName))
            FieldArrayFieldName(fields, f, fieldName);
        if (fieldName[0] && Equal(fieldName, name))
            found = f;
    }
    return found;
}

int16_t FindCommandByName(ConstStringPtr name)
{
    if (name[0] == 0)
        return 0;
    CommandList list = LoadCommandList();
    if (!list.handle)
        return 0;
    const uint8_t wildcard = WildcardCharacter();
    const uint8_t* inner = static_cast<const uint8_t*>(std::memchr(name + 1, wildcard, name[0]));
    // True when the first wildcard stands before the last character, as in "A@T". Matches of such
    // a pattern can lie scattered in the sorted order, so the binary search cannot serve it; those
    // of "AL@" lie side by side.
    const bool innerWildcard = inner && inner != name + name[0];
    // The offsets of the items, found in one walk (the list may move between calls).
    const auto* data = reinterpret_cast<const uint8_t*>(*list.handle);
    const int32_t size = TbHandleGetSize(list.handle);
    std::vector<int32_t> offsets;
    offsets.reserve(size_t(list.count));
    // Stops at the first item that would reach past the handle, so a wrong count or length byte
    // leaves only whole items; `item` gives null for the others.
    for (int32_t i = 0, at = 2; i < list.count && at < size && at + data[at] < size; ++i) {
        offsets.push_back(at);
        at += data[at] + 1;
    }
    auto item = [&](int32_t n) -> ConstStringPtr {
        return n >= 1 && n <= int32_t(offsets.size()) ? data + offsets[size_t(n - 1)] : nullptr;
    };
    // The sorted index of the start-up tables (CharacterOrder), when it was built for
    // this list.
    const std::vector<int16_t>& index = CommandNameIndex();
    if (!innerWildcard && !index.empty() && CommandNameList() == CommandLanguageList()) {
        int32_t lo = 0, hi = int32_t(index.size());
        while (lo < hi) {
            const int32_t mid = (lo + hi) / 2;
            const int16_t number = index[size_t(mid)];
            ConstStringPtr entry = item(number);
            if (!entry)
                return 0;
            const int16_t order = ComparePStringsIntl(entry, name, kCompareMatch);
            if (order == 0)
                return number;
            // Result 1 means that the entry sorts after the name, so the search goes on below it;
            // `hi` itself is outside the range.
            if (order == 1)
                hi = mid;
            else
                lo = mid + 1;
        }
        return 0;
    }
    // Without the index (or for a pattern), every typeable item in list order.
    for (int32_t n = 1; n <= int32_t(offsets.size()); ++n) {
        ConstStringPtr entry = item(n);
        if (entry[0] != 0 && entry[1] != '@' && Equal(entry, name))
            return int16_t(n);
    }
    return 0;
}

int16_t FindKeyword(ConstStringPtr name)
{
    int16_t found = 0;
    uint8_t word[256];
    for (int16_t i = 1; i <= 12; ++i) {
        GetIndexedString(word, kListKeywords, i);
        if (word[0] && Equal(word, name))
            found = i;
    }
    return found;
}

// `out` needs 6 bytes: the length 5, the mark, then the numbers at offsets 2 and 4.
void MakeCodedReference(StringPtr out, int16_t first, int16_t second)
{
    out[0] = 5;
    out[1] = kCodedReferenceMark;
    std::memcpy(out + 2, &first, 2);
    std::memcpy(out + 4, &second, 2);
}

// Length 7 is accepted too, with the two numbers in the same places. On false, `first` and
// `second` are left untouched.
bool IsCodedReference(ConstStringPtr name, int16_t* first, int16_t* second)
{
    if ((name[0] != 5 && name[0] != 7) || name[1] != kCodedReferenceMark)
        return false;
    std::memcpy(first, name + 2, 2);
    std::memcpy(second, name + 4, 2);
    return true;
}

bool FindPluginConstant(StringPtr name)
{
    int16_t id = 0, item = 0;
    if (!ConstantSource(name, &id, &item))
        return false;
    // A name from a list numbered 15,000 or above keeps its text, and the result is still true.
    if (id < kFirstFixedConstantList)
        MakeCodedReference(name, id, item);
    return true;
}

// With ";" as the separator, "k12;-3" gives 12 and -3 and returns true; "12;3" returns false.
// Other characters are ignored and a missing number stays 0. `text` is read to its end before
// `name` is written.
bool ParseNumberedReference(StringPtr name, ConstStringPtr text)
{
    uint8_t separator[256];
    PunctuationText(kPunctSeparator, separator);
    const uint8_t sep = separator[0] ? separator[1] : uint8_t(';');
    int i = 1;
    const int end = text[0];
    while (i <= end && text[i] == ' ')
        ++i;
    const bool constant = i <= end && (text[i] == 'k' || text[i] == 'K');
    if (constant)
        ++i;
    int32_t values[2] = {0, 0};
    int sign[2] = {1, 1};
    int part = 0;
    for (; i <= end; ++i) {
        const uint8_t c = text[i];
        if (c == sep && part == 0)
            part = 1;
        else if (c >= '0' && c <= '9')
            values[part] = values[part] * 10 + (c - '0');
        else if (c == '-')
            sign[part] = -sign[part];
        // Keeps the running value below 65536, so a long row of digits cannot overflow 32 bits.
        // The final cast wraps to 16 bits: 40000 comes out as -25536.
        if (values[part] > 32767)
            values[part] %= 65536;
    }
    MakeCodedReference(name, int16_t(sign[0] * values[0]), int16_t(sign[1] * values[1]));
    return constant;
}
