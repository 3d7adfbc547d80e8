/*
 * Loads the character orders set for the installation and for the open structure, hands the one in
 * force to the text comparison, and builds sorted indexes of command, function and punctuation
 * names. A setting gives an order code, the code finds a '7QTR' record, and that record names the
 * 'TRIC' tables that fill one of two shared sets. The indexes hold item numbers counted from 1,
 * taken from a stored list when it is sound and sorted here otherwise. Sorting goes through the
 * text comparison, so an order is selected before the names are indexed. InstallCharacterOrder
 * ties both steps to other modules' hooks.
 */
#include "app/CharacterOrder.h"

#include "app/GlobalInit.h"
#include "app/services/SettingsServices.h"
#include "framework/formats/FormatSettings.h"
#include "framework/services/StorageServices.h"
#include "framework/text/TextCompare.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr ResType kOrderRecordType = "7QTR"_os;
constexpr ResType kOrderTableType = "TRIC"_os;
constexpr ResType kOrderSettingType = "TRI2"_os;
constexpr ResType kPrecomputedType = "TR2#"_os;
constexpr ResType kListType = "STR#"_os;
constexpr ResType kClassificationType = "FON#"_os;

OrderTableSet gSets[2];    // 0 the installation's, 1 the structure's
int16_t gCurrentCode = 0;
uint8_t gLetters[256];
bool gSecondNames = false;
std::vector<int16_t> gCommands, gFunctions, gPunctuationByName, gPunctuationByNumber;
// The command list's texts as the index was built over them (index 0 is item 1).
std::vector<std::string> gCommandTexts;

OrderTableSet& Set(bool forStructure) { return gSets[forStructure ? 1 : 0]; }

// When false, LoadOrderTables refuses every code and BuildNameTables fills the punctuation
// indexes, which otherwise stay empty.
bool RomanScript()
{
    const StartupSettings& s = CurrentStartupSettings();
    return s.systemScript == 0 && !s.doubleByte;
}

int16_t HostShort(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The set holds its further tables not purgeable, so they must be made purgeable before the reset
// forgets their handles.
void DropSet(OrderTableSet& set)
{
    for (Handle& h : set.further) {
        if (h != nullptr)
            TbHandleSetPurgeable(h);
        h = nullptr;
    }
    set = OrderTableSet {};
}

// A 'TRIC' table of at least 256 bytes, marked not purgeable; null otherwise.
Handle OrderTable(int16_t id)
{
    if (id == 0)
        return nullptr;
    Handle h = TbResourceGet(kOrderTableType, id);
    if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 256)
        return nullptr;
    TbHandleSetNotPurgeable(h);
    return h;
}

bool SameAsSystem(const uint8_t rank[256])
{
    return std::memcmp(rank, RankTable(), 256) == 0;
}

void ApplyCurrentSet()
{
    const bool structureOpen = gStorageServices.StructureResFile() >= 0;
    // The structure's set wins only while a structure is open and the set is loaded; code 0 marks
    // an empty set.
    const OrderTableSet* set = structureOpen && gSets[1].code != 0 ? &gSets[1] : &gSets[0];
    gCurrentCode = set->code;
    if (set->code == 0 || set->systemOrder) {
        SetCustomCompareTables(nullptr, 0);
        return;
    }
    // The first half ranks each character by its upper case, the second by itself: for 'a' (97),
    // entry 97 holds the rank of 'A' and entry 353 the rank of 'a'.
    const uint8_t* upper = UpperCaseTable();
    uint8_t tables[512];
    for (int c = 0; c < 256; ++c) {
        tables[c] = set->rank[upper[c]];
        tables[256 + c] = set->rank[c];
    }
    SetCustomCompareTables(tables, sizeof tables);
}

int16_t SettingCode(bool forStructure)
{
    if (forStructure)
        return ReadResourceShort(kOrderSettingType, kStructureOrderSetting, kDefaultOrderCode);
    int16_t code = 0;
    // The installation's setting is tried in two ways before the default: through
    // ReadResourceData, then as a resource of at least two bytes.
    if (ReadResourceData(kOrderSettingType, kInstallationOrderSetting, &code, 2, false) == noErr)
        return code;
    Handle own = TbResourceGet(kOrderSettingType, kInstallationOrderSetting);
    if (own != nullptr && *own != nullptr && TbHandleGetSize(own) >= 2)
        return HostShort(reinterpret_cast<const uint8_t*>(*own));
    return kDefaultOrderCode;
}

// --- Name lists ---

struct ListTexts {
    std::vector<std::string> items;   // index 0 is item 1
};

// Reads a big-endian count, then texts that each follow a length byte. The bytes 0, 2, 3, 'A',
// 'B', 'C', 0 give "ABC" and an empty text. Empty texts are kept, because an item's number is its
// position. A list cut short gives the items that fit whole.
ListTexts ReadList(int16_t id)
{
    ListTexts list;
    Handle h = TbResourceGet(kListType, id);
    if (h == nullptr || *h == nullptr)
        return list;
    const int32_t size = TbHandleGetSize(h);
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    if (size < 2)
        return list;
    const int32_t count = int32_t(p[0] << 8 | p[1]);
    int32_t at = 2;
    for (int32_t i = 0; i < count && at < size; ++i) {
        const int32_t length = p[at];
        if (at + 1 + length > size)
            break;
        list.items.emplace_back(reinterpret_cast<const char*>(p + at + 1), size_t(length));
        at += 1 + length;
    }
    return list;
}

int16_t OrderOf(const std::string& a, const std::string& b)
{
    return CompareTextIntl(reinterpret_cast<const uint8_t*>(a.data()), int32_t(a.size()),
                           reinterpret_cast<const uint8_t*>(b.data()), int32_t(b.size()), kCompareOrder);
}

void SortByName(std::vector<int16_t>& index, const ListTexts& list)
{
    // An answer of 2 from OrderOf means that the first text sorts before the second. Equal names
    // keep their item order.
    std::stable_sort(index.begin(), index.end(), [&](int16_t a, int16_t b) {
        return OrderOf(list.items[size_t(a - 1)], list.items[size_t(b - 1)]) == 2;
    });
}

// A sound 'TR2#' list over `count` items, or false.
bool Precomputed(int16_t id, int32_t count, std::vector<int16_t>& out)
{
    Handle h = TbResourceGet(kPrecomputedType, id);
    if (h == nullptr || *h == nullptr)
        return false;
    const int32_t size = TbHandleGetSize(h);
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    if (size < 2)
        return false;
    const int16_t n = HostShort(p);
    // The count is in host order here, unlike the one ReadList reads. A count of 0 is accepted and
    // gives an empty index, with no sorting in its place.
    if (n < 0 || 2 + int32_t(n) * 2 > size)
        return false;
    std::vector<int16_t> items(static_cast<size_t>(n));
    for (int16_t i = 0; i < n; ++i) {
        items[size_t(i)] = HostShort(p + 2 + 2 * i);
        // One number outside 1 to count rejects the whole list. The caller's vector is still
        // untouched then, so the caller can fill it itself; accepted numbers can index the texts
        // without a further check.
        if (items[size_t(i)] < 1 || items[size_t(i)] > count)
            return false;
    }
    out = std::move(items);
    return true;
}

// The item numbers that have an entry in the classification table.
std::vector<bool> Classified(int16_t id, size_t count)
{
    // One extra place lets item numbers index directly; place 0 stays unused.
    std::vector<bool> has(count + 1, false);
    Handle h = TbResourceGet(kClassificationType, id);
    if (h == nullptr || *h == nullptr)
        return has;
    const int32_t size = TbHandleGetSize(h);
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    if (size < 2)
        return has;
    const int16_t n = HostShort(p);
    int32_t at = 2;
    for (int16_t i = 0; i < n && at + 3 <= size; ++i) {
        const int16_t item = HostShort(p + at);
        const int32_t length = p[at + 2];
        if (at + 3 + length > size)
            break;
        if (item >= 1 && size_t(item) <= count)
            has[size_t(item)] = true;
        // An entry is a 16-bit item number, a length byte and that many bytes, padded to an even
        // size: lengths 4 and 5 both advance by 8.
        at += (3 + length + 1) & ~1;
    }
    return has;
}

// Packs the first four bytes, the first one highest and missing ones zero, so "+=" gives
// 0x2B3D0000. Texts that differ only after the fourth byte count as equal.
uint32_t TextNumber(const std::string& text)
{
    uint32_t n = 0;
    for (size_t i = 0; i < 4; ++i)
        n = n << 8 | (i < text.size() ? uint8_t(text[i]) : 0);
    return n;
}

} // namespace

int16_t FindOrderTableId(int16_t code)
{
    const int16_t count = TbResourceCount(kOrderRecordType);
    for (int16_t i = 1; i <= count; ++i) {
        Handle h = TbResourceGetIndexed(kOrderRecordType, i);
        if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 2)
            continue;
        if (HostShort(reinterpret_cast<const uint8_t*>(*h)) == code) {
            int16_t id = 0;
            TbResourceGetInfo(h, &id, nullptr, nullptr);
            return id;
        }
    }
    // A code that no record carries falls back to record 1.
    return 1;
}

// Empties the set first and writes its code last, so a load that gives up leaves a set that
// ApplyCurrentSet passes over. With the fallback record the set still carries the code asked for,
// which keeps SelectOrderTables from loading it again.
bool LoadOrderTables(int16_t code, bool forStructure)
{
    OrderTableSet& set = Set(forStructure);
    DropSet(set);
    if (code == 0 || !RomanScript())
        return false;
    const int16_t id = FindOrderTableId(code);
    Handle record = TbResourceGet(kOrderRecordType, id);
    if (record == nullptr || *record == nullptr || TbHandleGetSize(record) < 8)
        return false;
    int16_t fields[4];
    std::memcpy(fields, *record, sizeof fields);
    for (int c = 0; c < 256; ++c)
        set.rank[c] = RankTable()[c];
    // Field 1 is the id of the order table; 0 keeps the ranks copied above. Fields 2 and 3 name
    // the further tables, where 0 or an unusable table gives null without failing the load.
    if (fields[1] != 0) {
        Handle order = OrderTable(fields[1]);
        if (order == nullptr)
            return false;
        const auto* listed = reinterpret_cast<const uint8_t*>(*order);
        // A character the table does not list keeps its own code as its rank.
        for (int c = 0; c < 256; ++c)
            set.rank[c] = uint8_t(c);
        // The table lists characters in order, so a position becomes a rank: 65 at position 10
        // gives 'A' rank 10. A character listed twice takes its later position.
        for (int group = 0; group < 256; group += 8)
            for (int i = group; i < group + 8; ++i)
                set.rank[listed[i]] = uint8_t(i);
        // The ranks are copied by now, so the table may be purged. This comes before the further
        // tables are fetched, so one that shares its id is held again.
        TbHandleSetPurgeable(order);
    }
    set.systemOrder = SameAsSystem(set.rank);
    set.further[0] = OrderTable(fields[2]);
    set.further[1] = OrderTable(fields[3]);
    set.code = code;
    set.recordId = id;
    return true;
}

void SelectOrderTables(bool forStructure)
{
    const int16_t code = SettingCode(forStructure);
    // A set already loaded for this code is kept. Code 0 still goes through the load, which
    // empties the set.
    if (code != Set(forStructure).code || code == 0)
        LoadOrderTables(code, forStructure);
    ApplyCurrentSet();
}

void ClearOrderTables()
{
    DropSet(gSets[0]);
    DropSet(gSets[1]);
    gCurrentCode = 0;
    SetCustomCompareTables(nullptr, 0);
}

const OrderTableSet& OrderTables(bool forStructure) { return Set(forStructure); }

int16_t CurrentOrderCode() { return gCurrentCode; }

void BuildCharacterTables()
{
    BuildDefaultCompareTables();
    const uint8_t* rank = RankTable();
    const uint8_t* upper = UpperCaseTable();
    for (int c = 0; c < 256; ++c) {
        const uint8_t r = rank[upper[c]];
        // Characters whose upper case ranks between 'A' and 'z' keep their own code; the others
        // become their upper case.
        gLetters[c] = r >= rank[uint8_t('A')] && r <= rank[uint8_t('z')] ? uint8_t(c) : upper[c];
    }
}

const uint8_t* LetterTable() { return gLetters; }

// Rebuilds all the indexes from the resources. The second set of names has its ids 1000 higher, so
// commands come from list 8 or 1008 and functions from 4 or 1004; punctuation texts come from list
// 104 in both cases.
void BuildNameTables()
{
    const int16_t base = gSecondNames ? 1000 : 0;
    const ListTexts commands = ReadList(int16_t(base + 8));
    gCommandTexts = commands.items;
    gCommands.clear();
    if (!Precomputed(int16_t(base + 8), int32_t(commands.items.size()), gCommands)) {
        // Empty names and names starting with '@' stay out of the index but still use up a number:
        // with "@x" as item 1, the next name is item 2.
        for (size_t i = 0; i < commands.items.size(); ++i)
            if (!commands.items[i].empty() && commands.items[i][0] != '@')
                gCommands.push_back(int16_t(i + 1));
        SortByName(gCommands, commands);
    }

    const ListTexts functions = ReadList(int16_t(base + 4));
    gFunctions.clear();
    if (!Precomputed(int16_t(base + 4), int32_t(functions.items.size()), gFunctions)) {
        const std::vector<bool> has = Classified(int16_t(base + 4), functions.items.size());
        // Only functions with an entry in the classification table are indexed.
        for (size_t i = 0; i < functions.items.size(); ++i)
            if (has[i + 1])
                gFunctions.push_back(int16_t(i + 1));
        SortByName(gFunctions, functions);
    }

    gPunctuationByName.clear();
    gPunctuationByNumber.clear();
    if (!RomanScript()) {
        const ListTexts punctuation = ReadList(104);
        if (!Precomputed(int16_t(base + 5), int32_t(punctuation.items.size()), gPunctuationByName)) {
            for (size_t i = 0; i < punctuation.items.size(); ++i)
                gPunctuationByName.push_back(int16_t(i + 1));
            SortByName(gPunctuationByName, punctuation);
        }
        for (size_t i = 0; i < punctuation.items.size(); ++i)
            gPunctuationByNumber.push_back(int16_t(i + 1));
        std::stable_sort(gPunctuationByNumber.begin(), gPunctuationByNumber.end(), [&](int16_t a, int16_t b) {
            return TextNumber(punctuation.items[size_t(a - 1)]) < TextNumber(punctuation.items[size_t(b - 1)]);
        });
    }
}

// Does nothing when the choice is unchanged, so it does not stand in for the first build: choosing
// the first names at the start leaves the indexes as they are.
void ChooseNameTables(bool second)
{
    if (second == gSecondNames)
        return;
    gSecondNames = second;
    BuildNameTables();
}

// These references stay valid across a rebuild, but the contents change, so iterators into them
// must not be kept.
const std::vector<int16_t>& CommandNameIndex() { return gCommands; }
const std::vector<int16_t>& FunctionNameIndex() { return gFunctions; }
const std::vector<int16_t>& PunctuationByName() { return gPunctuationByName; }
const std::vector<int16_t>& PunctuationByNumber() { return gPunctuationByNumber; }
int16_t CommandNameList() { return int16_t(gSecondNames ? 1008 : 8); }

// Returns the item number, or 0 when there is no match. The search relies on the index being
// sorted by the comparison in force.
int16_t FindCommandByName(const uint8_t* name, int32_t length)
{
    if (name == nullptr || length <= 0 || gCommands.empty())
        return 0;
    const std::string wanted(reinterpret_cast<const char*>(name), size_t(length));
    auto text = [](int16_t item) -> const std::string& {
        static const std::string none;
        return size_t(item) <= gCommandTexts.size() ? gCommandTexts[size_t(item - 1)] : none;
    };
    // Letter case only breaks ties of the order, so a name in another case sorts next
    // to the one listed: look at the first not before it and its neighbour.
    auto at = std::partition_point(gCommands.begin(), gCommands.end(),
                                   [&](int16_t item) { return OrderOf(text(item), wanted) == 2; });
    // With the search stopping at position 5, positions 4 and 5 are tried; at 0 only the first,
    // and at the end only the last.
    for (auto it = at == gCommands.begin() ? at : at - 1; it != gCommands.end() && it <= at; ++it) {
        const std::string& t = text(*it);
        // With equal lengths, a match found at position 1 covers the whole name.
        if (t.size() == wanted.size() &&
            FindTextCaseless(reinterpret_cast<const uint8_t*>(t.data()), int32_t(t.size()), name, length) == 1)
            return *it;
    }
    return 0;
}

void InstallCharacterOrder()
{
    gSettingsServices.ReloadCharacterOrder = [](int16_t, int16_t) {
        // Both sets are brought up to date before the names are sorted again; the hook's two
        // arguments are not used.
        SelectOrderTables(false);
        SelectOrderTables(true);
        BuildNameTables();
    };
    gSettingsServices.ChooseCommandNameTables = ChooseNameTables;
    GlobalInitHooksInUse().applyInstallationOrderTable = [] {
        SelectOrderTables(false);
        BuildCharacterTables();
        BuildNameTables();
    };
}
