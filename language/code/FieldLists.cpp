/*
 * Walks a table's field array depth first and appends an item for each field that passes the
 * flags, with the fields of a subtable or followed related table below it. BuildTableFieldList
 * clears and refills a whole list and reaches the walk through BuildFieldList, which starts it
 * with an empty Visited that the recursion then shares. A level's rows are gathered, filtered and
 * if asked sorted before the first is appended, because an append goes straight on into that row's
 * sublist. AFieldListView owns such a list and reads the item data back for double-clicks and
 * drags.
 */
#include "language/code/FieldLists.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordNumbers.h"
#include "framework/text/TextCompare.h"
#include "language/code/CodeWords.h"
#include "language/code/DialogArrays.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/DisplayTitles.h"
#include "language/services/CodeHelpServices.h"
#include "language/services/InterpreterServices.h"
#include "language/services/ListServices.h"
#include "language/services/MethodCodeServices.h"
#include "storage/ModuleMgr.h"
#include "support/services/CodeServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The outermost fields are at depth 0 and the walk stops at depth > 16, so at most 17 levels are
// listed. Followed relations use up levels just as subtables do.
constexpr int kSubtableDepth = 16;

std::string Str(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); }

// out needs room for 256 bytes, the length byte and up to 255 of text. Longer text is cut: 300
// bytes are stored as length 255 and the first 255 bytes.
void ToPascal(const std::string& text, StringPtr out)
{
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

std::string Punctuation(int16_t item)
{
    uint8_t p[256];
    PunctuationText(item, p);
    return Str(p);
}

std::string Bracketed(const std::string& name)
{
    return Punctuation(kPunctOpenBracket) + name + Punctuation(kPunctCloseBracket);
}


// A table number of 0 skips the custom title lookup and gives the structure name. The stored
// length byte is capped at 31 so that a larger value cannot carry the copy past the name. A
// missing descriptor gives an empty title.
std::string FieldTitle(int16_t table, Handle definition, int16_t field)
{
    uint8_t title[256];
    if (table > 0 && gMethodCodeServices.CustomFieldTitle(table, field, title))
        return Str(title);
    const uint8_t* d = FieldDescriptorAt(definition, field);
    return d ? std::string(reinterpret_cast<const char*>(d + kFdName + 1), std::min<uint8_t>(d[kFdName], 31))
             : std::string();
}

// Copied bytewise because the flags lie at a byte offset in the descriptor that need not be
// aligned for a 16-bit read.
uint16_t FieldFlags(const uint8_t* d)
{
    uint16_t flags = 0;
    std::memcpy(&flags, d + kFdFlags, 2);
    return flags;
}

// A result of 2 is taken as a sorting before b. Equal texts must give false both ways, as
// std::stable_sort requires a strict order; ties then keep the order they were collected in.
bool TextBefore(const std::string& a, const std::string& b)
{
    return CompareTextIntl(reinterpret_cast<const uint8_t*>(a.data()), int32_t(a.size()),
                           reinterpret_cast<const uint8_t*>(b.data()), int32_t(b.size()), kCompareOrder) == 2;
}

// An item to append: its text, fields, and for a subtable (or a related table followed)
// its definition and the table number of its own items.
struct PendingItem {
    std::string text;
    HierItemFields fields;
    Handle subtable = nullptr;
    // Stays 0 for a real subtable, whose items keep the number of the table they hang under; a
    // followed relation puts the related table's number here.
    int16_t subtableNumber = 0;
};

// The tables a list holds already: a table met again gets no sublist, which ends the
// cycles of relations and of self-related tables. Main tables by number (a number past
// the array is never followed), subtables by their definition.
struct Visited {
    std::array<bool, 256> tables {};
    std::vector<Handle> subtables;

    // Answers whether the table is new and marks it. The mark lasts for the whole walk, not just
    // the current branch: when relations are followed and fields 3 and 5 both lead to table 2,
    // field 3 gets the sublist and field 5 is listed without one.
    bool Enter(int16_t table, Handle definition)
    {
        if (table > 0) {
            if (size_t(table) >= tables.size() || tables[size_t(table)])
                return false;
            tables[size_t(table)] = true;
            return true;
        }
        // A subtable's array has no table number of its own, so its handle serves as its identity.
        if (std::find(subtables.begin(), subtables.end(), definition) != subtables.end())
            return false;
        subtables.push_back(definition);
        return true;
    }
};

void* AppendFields(int16_t table, Handle definition, int32_t flags, void* list, void* parent, int depth,
                   Visited& visited);

// Adds the rows in the order given and finishes a row's sublist before adding the next row. A
// refused append ends the loop, and the rows added before it stay in the list.
void* AppendPending(const std::vector<PendingItem>& items, int16_t table, int32_t flags, void* list, void* parent,
                    int depth, Visited& visited)
{
    void* first = nullptr;
    for (const PendingItem& p : items) {
        uint8_t text[256];
        ToPascal(p.text, text);
        void* item = gHierListServices.AppendItem(list, parent, text, p.fields);
        if (item == nullptr)
            break;
        if (first == nullptr)
            first = item;
        // The sort flag is dropped on the way down, so a sorted list has its outermost fields by
        // text while the sublists keep the order from ListedFields.
        if (p.subtable != nullptr)
            AppendFields(p.subtableNumber != 0 ? p.subtableNumber : table, p.subtable, flags & ~kFieldListSorted, list,
                         item, depth + 1, visited);
    }
    return first;
}

// The fields a list shows, in order, with their titles: through the titles (the
// table's titled fields in the titles' order; none for a main table without titles
// once any table has some), else the structure's fields and names.
std::vector<std::pair<int16_t, std::string>> ListedFields(int16_t table, Handle definition, int32_t flags, int depth)
{
    std::vector<std::pair<int16_t, std::string>> fields;
    const int16_t count = FieldArrayCount(definition);
    if (flags & kFieldListUseTitles) {
        const TableTitles* titles = FindTableTitles(definition);
        // With a fieldCount of -1 the titles are passed over and the structure's fields are used
        // below.
        if (titles && titles->fieldCount != -1) {
            // Titles may name fields the array does not have. Numbers outside 1 to count are
            // dropped, so with 5 fields a title for field 6 is left out.
            for (const FieldTitleEntry& f : titles->fields)
                if (f.field >= 1 && f.field <= count)
                    fields.emplace_back(f.field, f.title);
            return fields;
        }
        // A subtable's array carries table number 0, so it goes on to its structure names even
        // when other tables have titles.
        if (!titles && CountTableTitles() > 0 && FieldArrayTableNumber(definition) > 0)
            return fields;
    }
    // The custom title lookup is meant for the outermost level; deeper levels pass 0 and so show
    // structure names, also for the fields of a related table.
    for (int16_t f = 1; f <= count; ++f)
        fields.emplace_back(f, FieldTitle(depth == 0 ? table : int16_t(0), definition, f));
    return fields;
}

void* AppendFields(int16_t table, Handle definition, int32_t flags, void* list, void* parent, int depth,
                   Visited& visited)
{
    if (definition == nullptr || depth > kSubtableDepth)
        return nullptr;
    // The definition is marked before its fields are followed; otherwise a table related to itself
    // would be entered again on the next level. A number that is not positive counts as 0, and the
    // array is then tracked by its handle.
    if (!visited.Enter(FieldArrayTableNumber(definition) > 0 ? FieldArrayTableNumber(definition) : int16_t(0),
                       definition))
        return nullptr;
    // Listing through the titles also leaves out invisible fields, so either flag turns the test
    // on.
    const bool visibleOnly = (flags & (kFieldListVisibleOnly | kFieldListUseTitles)) != 0;
    std::vector<PendingItem> items;
    for (const auto& [f, title] : ListedFields(table, definition, flags, depth)) {
        const uint8_t* d = FieldDescriptorAt(definition, f);
        if (d == nullptr)
            continue;
        const uint8_t type = d[kFdType];
        const uint16_t fieldFlags = FieldFlags(d);
        if (visibleOnly && (fieldFlags & kFieldFlagInvisible))
            continue;
        if ((type == kFieldTextValue && (flags & kFieldListNoTexts)) ||
            (type == kFieldPicture && (flags & kFieldListNoPictures)) ||
            (type == kFieldBlob && (flags & kFieldListNoBlobs)) ||
            (type == kFieldSubtable && (flags & kFieldListNoSubtables)))
            continue;
        PendingItem p;
        p.text = title;
        p.fields.number = f;
        p.fields.data = kFieldItemKindBase + type;
        // The number passed down, not the 0 in a subtable's array, so that an item for a subfield
        // still names its main table.
        p.fields.ref = table;
        p.fields.style = (fieldFlags & kFieldFlagIndexed) ? 1 : 0;
        if (type == kFieldSubtable) {
            p.subtable = FieldArraySubtable(definition, f);
            // Replaces the indexed style set above, so a subtable field shows style 2 whatever its
            // index flag says.
            p.fields.style = 2;
            p.text = Bracketed(p.text);
        } else if ((flags & kFieldListFollowRelations) && type != kFieldPicture && type != kFieldBlob) {
            // A field counts as related when both numbers are at least 1. A related table without
            // a field array leaves the field as a plain row.
            int16_t relatedTable = 0, relatedField = 0;
            std::memcpy(&relatedTable, d + kFdRelatedTable, 2);
            std::memcpy(&relatedField, d + kFdRelatedField, 2);
            const TableEntry* related = relatedTable >= 1 && relatedField >= 1 ? TableEntryOf(relatedTable) : nullptr;
            if (related != nullptr && related->fieldArray != nullptr) {
                p.subtable = related->fieldArray;
                p.subtableNumber = relatedTable;
            }
        }
        items.push_back(std::move(p));
    }
    // The comparison uses the finished text, so subtable fields sort by their names with the
    // brackets included.
    if (flags & kFieldListSorted)
        std::stable_sort(items.begin(), items.end(),
                         [](const PendingItem& a, const PendingItem& b) { return TextBefore(a.text, b.text); });
    return AppendPending(items, table, flags, list, parent, depth, visited);
}

Handle TableDefinition(int16_t table)
{
    const TableEntry* entry = TableEntryOf(table);
    return entry ? entry->fieldArray : nullptr;
}

// Without a module manager the table counts as available.
bool TableAvailable(int16_t table)
{
    ModuleMgr* modules = TheModuleMgr();
    return modules == nullptr || modules->IsObjectAvailable("FI7Q"_os, table);
}

// A table's item, its fields below it.
void* AppendTableItem(int16_t table, int32_t flags, void* list)
{
    uint8_t text[256];
    ToPascal(Bracketed(TableDisplayTitle(table)), text);
    HierItemFields f;
    f.number = table;
    f.ref = table;
    f.data = kTableItemKind;
    // The fields keep their listed order below the item even in a sorted list, since the sort flag
    // is taken off here. BuildFieldList begins with a new Visited, so a related table shown under
    // one table item can be shown again under the next.
    void* item = gHierListServices.AppendItem(list, nullptr, text, f);
    if (item != nullptr)
        BuildFieldList(table, flags & ~kFieldListSorted, list, item);
    return item;
}

} // namespace

std::string TableDisplayTitle(int16_t table)
{
    uint8_t title[256];
    if (gMethodCodeServices.CustomTableTitle(table, title))
        return Str(title);
    gInterpreterServices.TableName(table, title);
    return Str(title);
}

// A definition passed in takes precedence over the table's own array, which lets a subtable be
// listed directly. Unlike BuildTableFieldList this does not clear the list, so calls add up.
void* BuildFieldList(int16_t table, int32_t flags, void* list, void* parent, Handle definition)
{
    if (definition == nullptr)
        definition = TableDefinition(table);
    Visited visited;
    return AppendFields(table, definition, flags, list, parent, 0, visited);
}

int32_t BuildTableFieldList(int16_t table, int16_t listKind, int32_t flags, void* list)
{
    if (list == nullptr)
        return 0;
    gHierListServices.ClearList(list);
    HierListFields lf = gHierListServices.ListFields(list);
    lf.lineHeight = 0; // the list font's line height
    gHierListServices.SetListFields(list, lf);
    const int16_t tables = int16_t(std::min<size_t>(TableEntries().size(), 32767));
    // A table outside 1 to the table count, such as 0, or 9 in a structure of 8 tables, turns into
    // the list of all tables. A listKind other than 1 or 2 ends in the same branch below.
    if (table < 1 || table > tables)
        listKind = kListAllTables;
    int32_t count = 0;
    if (listKind == kListOneTable) {
        BuildFieldList(table, flags, list);
        // BuildFieldList answers with just the first item, so the top level is counted by
        // following its chain. Sublist items are not counted.
        for (void* item = gHierListServices.FirstItem(list); item; item = gHierListServices.NextItem(item))
            ++count;
    } else if (listKind == kListRelatedTables) {
        // The table, then the tables related to it (their numbers negated after the
        // subtable fields), each with its fields.
        std::vector<int32_t> related;
        // For numbers such as {4, 7, -3} the loop below skips 4 and 7 as fields and adds table 3
        // after the table itself.
        FillRelatedNamesArray(nullptr, nullptr, table, &related);
        std::vector<int16_t> tablesShown {table};
        for (int32_t n : related)
            if (n < 0)
                tablesShown.push_back(int16_t(-n));
        for (int16_t t : tablesShown) {
            if (AppendTableItem(t, flags, list) == nullptr)
                break;
            ++count;
        }
    } else {
        struct TableItem {
            int16_t table;
            std::string text;
        };
        std::vector<TableItem> items;
        // Collected from the last table down. The stable sort keeps this order for equal titles,
        // so of two tables with the same title the one with the higher number comes first.
        for (int16_t t = tables; t >= 1; --t) {
            if ((flags & kFieldListVisibleOnly) && (TablePropertiesOf(t).invisible || !TableAvailable(t)))
                continue;
            items.push_back({t, Bracketed(TableDisplayTitle(t))});
        }
        if (flags & kFieldListSorted)
            std::stable_sort(items.begin(), items.end(),
                             [](const TableItem& a, const TableItem& b) { return TextBefore(a.text, b.text); });
        for (const TableItem& t : items) {
            if (AppendTableItem(t.table, flags, list) == nullptr)
                break;
            ++count;
        }
    }
    gHierListServices.Refresh(list);
    return count;
}

// --- The views ---------------------------------------------------------------------------------

void* AFieldItemListBase::ItemAtLine(int32_t line) const
{
    return fList && line > 0 ? gHierListServices.ItemAtLine(fList, line) : nullptr;
}

// The view makes its own list, and the destructor disposes of whichever list is set by then. The
// base class just holds the pointer and frees nothing.
AFieldListView::AFieldListView() : AFieldItemListBase("AFieldListView") { SetList(gHierListServices.NewList(255)); }

AFieldListView::~AFieldListView()
{
    if (List())
        gHierListServices.DisposeList(List());
}

void AFieldListView::Fill(int16_t listKind, int32_t flags)
{
    BuildTableFieldList(fDefaultTable, listKind, flags, List());
    gHierListServices.Refresh(List());
}

bool AFieldListView::GetItemField(int32_t line, int16_t* table, int16_t* field) const
{
    void* item = ItemAtLine(line);
    if (item == nullptr)
        return false;
    const HierItemFields f = gHierListServices.ItemFields(item);
    // Table items carry 500, below the field base of 1150, so they are refused here. The outputs
    // are written only for a field item and keep their values otherwise.
    if (f.data < kFieldItemKindBase)
        return false;
    *table = f.ref != 0 ? int16_t(f.ref) : fDefaultTable;
    *field = f.number;
    return true;
}

void AFieldListView::DoubleClick(int32_t line)
{
    int16_t table = 0, field = 0;
    // Field 3 is sent as 0x00030000, that is 196608. Going through uint16_t and uint32_t keeps a
    // negative field number from spreading its sign bits and makes the shift an unsigned one.
    if (fTarget != nullptr && GetItemField(line, &table, &field))
        fTarget->Receive(int32_t(uint32_t(uint16_t(field)) << 16), table);
}

ResType AFieldListView::DragFlavour(int32_t line) const
{
    int16_t table = 0, field = 0;
    // Uses the same test as DragData, so a flavour is offered for just those lines that also give
    // data.
    return GetItemField(line, &table, &field) ? kFieldDragFlavour : 0;
}

std::vector<uint8_t> AFieldListView::DragData(int32_t line) const
{
    int16_t table = 0, field = 0;
    if (!GetItemField(line, &table, &field))
        return {};
    // Bytes 0 to 3 hold the table and bytes 4 and 5 the field. The table is widened into t first
    // because four bytes are copied from it.
    std::vector<uint8_t> data(6);
    const int32_t t = table;
    std::memcpy(data.data(), &t, 4);
    std::memcpy(data.data() + 4, &field, 2);
    return data;
}

// --- Icons ------------------------------------------------------------------------------

namespace {
bool DrawIconIn(TbPort* port, int16_t number, const TbRect& rect, int16_t mode)
{
    // The current port is put back whether or not the icon was drawn, so callers keep their
    // drawing state. A null port draws into the current one.
    TbPort* saved = TbPortCurrent();
    if (port)
        TbPortSetCurrent(port);
    const bool drawn = gCodeHelpServices.DrawIcon(number, rect, mode);
    TbPortSetCurrent(saved);
    return drawn;
}
} // namespace

bool DrawIcon(TbPort* port, int16_t number, const TbRect& rect, int16_t option)
{
    (void)option;
    return DrawIconIn(port, number, rect, 0);
}

bool DrawIconAlt(TbPort* port, int16_t number, const TbRect& rect, int16_t option)
{
    (void)option;
    return DrawIconIn(port, number, rect, 1);
}

