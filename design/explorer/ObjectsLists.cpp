/*
 * Builds the lists of the structure's objects (tables with fields or forms, methods, menu bars,
 * plugins, constants and others) once and shares them by a use count. Build gathers Pending trees,
 * sorts their top level except for constants, and AppendAll turns them into list items; groups and
 * macros are filled by the design services. The index arrays point into the lists and are cleared
 * with them. The change methods patch a list in place where they can and otherwise rebuild it.
 * NoteLinkedLists has to run before items are freed and RestoreLinkedLists after the new ones
 * stand, so that the list controls showing the list get their view back.
 */
#include "design/explorer/ObjectsLists.h"

#include "design/explorer/DesignServices.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"
#include "forms/lists/ProcessMenuBars.h"
#include "forms/runtime/FormRef.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "language/code/CodeWords.h"
#include "language/code/FieldReferences.h"
#include "language/code/FormulaEditor.h"
#include "language/runtime/Interpreter.h"
#include "language/services/InterpreterServices.h"
#include "language/services/ListServices.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

namespace {

constexpr int32_t kTableIcon = 600;
// A field's icon is this base plus the type byte of its descriptor, so type 2 gives icon 1152.
constexpr int32_t kFieldIconBase = 1150;
constexpr int32_t kFormIcon = 601, kFormIconUnreadable = 624;
constexpr int32_t kTableIcon2 = 621, kTableIcon2Unreadable = 627;
constexpr int32_t kChoiceListIcon = 924, kMenuBarIcon = 923, kPictureIcon = 925;
constexpr int32_t kPluginIcon = 664, kThemeIcon = 608, kCommandIcon = 604;
// A method record holds the name as a Pascal string in its first 32 bytes, the code number at 32
// and the attribute word at 34; records follow one another without a head.
constexpr int32_t kMethodRecordSize = 44;
constexpr int32_t kMethodNumberAt = 32, kMethodAttributesAt = 34;
constexpr uint16_t kMethodLeftOut = 0x0010;
// Offset of the options byte within an entry of a table's form list; bit 0 set there keeps the
// form out of the lists.
constexpr int32_t kFormOptionsAt = 209;
constexpr int16_t kMenuBarNameList = 71;
constexpr int16_t kThemeNameList = 4;
constexpr int16_t kFormMarkList = 19;
// Below this number a plugin resource is listed once, at its first appearance in the resource
// chain; from it on, resources that share a number are all listed.
constexpr int16_t kSharedPluginNumbersFrom = 15000;
// 32 bytes for the name as a Pascal string, then a 2-byte number.
constexpr int32_t kPictureEntrySize = 34;
constexpr int32_t kSubtableFormsIcon = 157;
constexpr int32_t kExpandableIcon = 620;
constexpr int32_t kConstantGroupIcon = 2131, kConstantIcon = 609;
// A constants resource of this number is left out of the constants list, unless it
// is the first.
constexpr int16_t kSkippedConstantGroup = 14900;

// An item not yet in a list, with its sub-items. Whole trees are put together and sorted in this
// form before list items are made from them. The flag mark ends up as the item's editable field,
// while markChar is a character set beside the item, 0 for none.
struct Pending {
    std::string text;
    HierItemFields fields;
    bool mark = false;
    int16_t markChar = 0;
    std::vector<Pending> subs;
    bool hasSubs = false;
    void** index = nullptr; // receives the first sub-item
};

std::string Str(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Copied byte by byte, since the word may lie at an address not aligned for int16_t; the value is
// taken in host order.
int16_t Word(const uint8_t* p)
{
    int16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

// True only for the result 2, taken as a before b. Equal texts give false both ways, as the
// standard sort requires, and so keep their order in a stable sort.
bool TextBefore(const Pending& a, const Pending& b)
{
    return CompareTextIntl(reinterpret_cast<const uint8_t*>(a.text.data()), int32_t(a.text.size()),
                           reinterpret_cast<const uint8_t*>(b.text.data()), int32_t(b.text.size()),
                           kCompareOrder) == 2;
}

// This and the two tests below answer yes when there is no module manager, so a structure without
// modules shows all its objects with full rights.
bool Available(ResType type, int16_t id)
{
    ModuleMgr* m = TheModuleMgr();
    return m == nullptr || m->IsObjectAvailable(type, id);
}
bool Readable(ResType type, int16_t id)
{
    ModuleMgr* m = TheModuleMgr();
    return m == nullptr || m->IsObjectReadable(type, id);
}
bool Editable(ResType type, int16_t id)
{
    ModuleMgr* m = TheModuleMgr();
    return m == nullptr || m->IsObjectEditable(type, id);
}

// Appends the items (each numbered by the list's counter); false when memory ran out
// (the list stays shorter).
bool AppendAll(void* list, void* parent, std::vector<Pending>& items, int32_t& counter)
{
    for (Pending& p : items) {
        uint8_t text[256];
        text[0] = uint8_t(std::min<size_t>(p.text.size(), 255));
        std::memcpy(text + 1, p.text.data(), text[0]);
        // Numbers run depth first through the whole list: a table with two fields gets 1 and its
        // fields 2 and 3, and the next table gets 4. Items added later go on from the counter kept
        // with the list.
        p.fields.number = int16_t(++counter);
        p.fields.editable = p.mark ? 1 : 0;
        void* item = gHierListServices.AppendItem(list, parent, text, p.fields);
        if (item == nullptr)
            return false;
        if (p.markChar != 0)
            gHierListServices.SetItemMark(item, p.markChar);
        if (!AppendAll(list, item, p.subs, counter))
            return false;
        // Read after the sub-items are in place, when their chain exists. The target is a slot in
        // an array of VObjectsLists, not in the Pending, so it stays good while the Pending values
        // are moved and sorted.
        if (p.index != nullptr)
            *p.index = gHierListServices.SubItems(item);
    }
    return true;
}

// Capped so that the count fits the int16_t table numbers used throughout.
int16_t TableCount() { return int16_t(std::min<size_t>(TableEntries().size(), 32767)); }

std::string TableName(int16_t table)
{
    uint8_t name[256] = {};
    gInterpreterServices.TableName(table, name);
    return Str(name);
}

// A plain field carries its number and the definition that holds it; a subtable field carries
// reference 0 and its own definition, with its fields below it. The depth limit ends the recursion
// should definitions nest without end: levels 0 to 16 are listed, deeper ones come back empty. A
// null definition gives no fields.
std::vector<Pending> FieldTree(Handle definition, bool readable, int depth)
{
    std::vector<Pending> fields;
    if (definition == nullptr || depth > 16)
        return fields;
    for (int16_t f = 1; f <= FieldArrayCount(definition); ++f) {
        const uint8_t* d = FieldDescriptorAt(definition, f);
        if (d == nullptr)
            continue;
        Pending p;
        p.text = std::string(reinterpret_cast<const char*>(d + kFdName + 1), std::min<uint8_t>(d[kFdName], 31));
        p.fields.iconId = kFieldIconBase + d[kFdType];
        p.fields.ref = f;
        p.fields.data = reinterpret_cast<intptr_t>(definition);
        p.mark = readable;
        if (d[kFdType] == kFieldSubtable) {
            Handle subtable = FieldArraySubtable(definition, f);
            p.fields.ref = 0;
            p.fields.data = reinterpret_cast<intptr_t>(subtable);
            p.subs = FieldTree(subtable, readable, depth + 1);
        }
        fields.push_back(std::move(p));
    }
    return fields;
}

// Gives the forms in the order of the stored list; the callers sort them. The definition is not
// read here, it only becomes the data of each item, by which FormChanged later tells a table's own
// forms from its subtables' items.
std::vector<Pending> FormsOf(int16_t table, Handle definition)
{
    std::vector<Pending> forms;
    Handle list = TheFormResourceServices().TableFormList(table);
    if (!list || !*list || TbHandleGetSize(list) < kTableFormListHead)
        return forms;
    const int32_t size = TbHandleGetSize(list);
    // The stored count is held to what the block has room for: a count of 10 with room for 7
    // entries gives 7, and a negative count gives 0.
    const int32_t count = std::min<int32_t>(std::max<int16_t>(0, Word(reinterpret_cast<const uint8_t*>(*list))),
                                            (size - kTableFormListHead) / kTableFormListEntrySize);
    int32_t input = 0, output = 0;
    if (table > 0)
        TableFormIds(table, &input, &output);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = reinterpret_cast<const uint8_t*>(*list) + kTableFormListHead + i * kTableFormListEntrySize;
        const int16_t id = Word(e + 32);
        if (!Available("FO7Q"_os, id) || (e[kFormOptionsAt] & 1))
            continue;
        Pending p;
        p.text = std::string(reinterpret_cast<const char*>(e + 1), std::min<uint8_t>(e[0], 31));
        p.fields.ref = id;
        p.fields.data = reinterpret_cast<intptr_t>(definition);
        p.fields.iconId = Readable("FO7Q"_os, id) ? kFormIcon : kFormIconUnreadable;
        p.mark = Editable("FO7Q"_os, id);
        // The input and the output form are marked by the first character of their text.
        const int16_t markItem = id == input && id == output ? 17 : id == input ? 2 : id == output ? 1 : 0;
        // Item 17 is for a form that is both input and output form, 2 for the input form and 1 for
        // the output form. An empty string leaves the form without a mark.
        if (markItem != 0) {
            Str255 mark = { 0 };
            GetIndexedString(mark, kFormMarkList, markItem);
            p.markChar = mark[0] > 0 ? mark[1] : 0;
        }
        forms.push_back(std::move(p));
    }
    return forms;
}

// After a table's own forms: one item per subtable field, in field order, holding the
// subtable's forms (reference -1, -2, ...; data the subtable's definition).
void AppendSubtableForms(Handle definition, std::vector<Pending>& forms)
{
    // Counts subtable fields, not fields: with subtables at fields 3 and 5 their items get -1 and
    // -2.
    int32_t ref = 0;
    for (int16_t f = 1; f <= FieldArrayCount(definition); ++f) {
        const uint8_t* d = FieldDescriptorAt(definition, f);
        if (d == nullptr || d[kFdType] != kFieldSubtable)
            continue;
        Handle subtable = FieldArraySubtable(definition, f);
        Pending p;
        p.text = std::string(reinterpret_cast<const char*>(d + kFdName + 1), std::min<uint8_t>(d[kFdName], 31));
        p.fields.ref = --ref;
        p.fields.data = reinterpret_cast<intptr_t>(subtable);
        p.fields.iconId = kSubtableFormsIcon;
        p.mark = true;
        // A subtable has forms only when the structure numbers it as a table.
        const int16_t number = subtable ? FieldArrayTableNumber(subtable) : int16_t(0);
        // A subtable without a number still gets its item, with nothing below it.
        if (number > 0) {
            p.subs = FormsOf(number, subtable);
            std::stable_sort(p.subs.begin(), p.subs.end(), TextBefore);
        }
        forms.push_back(std::move(p));
    }
}

bool TableUsable(int16_t table) { return TheDesignServices().IsDesignObjectUsable(1, table); }

// Walks a 2-byte count followed by Pascal strings, numbering items from 1. It stops at the count
// or at the end of the block, whichever comes first, and a string that would run past the end is
// not passed on. With size 9, count 2 and the strings "abc" and "de", the items start at 2 and 6
// and the walk ends at 9. A null or too short block gives no items.
void ForEachIndexedItem(Handle h, const std::function<void(int16_t, const std::string&)>& f)
{
    const int32_t size = h && *h ? TbHandleGetSize(h) : 0;
    if (size < 2)
        return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    uint16_t count = 0;
    std::memcpy(&count, p, 2);
    int32_t at = 2;
    for (int32_t item = 1; item <= int32_t(count) && at < size; ++item) {
        const uint8_t length = p[at];
        if (at + 1 + length > size)
            return;
        f(int16_t(item), std::string(reinterpret_cast<const char*>(p + at + 1), length));
        at += 1 + length;
    }
}

// --- The list controls showing a cached list -------------------------------------------------

ListContext* Context(void* list) { return static_cast<ListContext*>(list); }

std::string ItemTextOf(void* item)
{
    uint8_t text[256] = {};
    gHierListServices.ItemText(item, text);
    return Str(text);
}

// Depth first, an item before its sub-items. The next sibling is asked for after f has run, so f
// must not free or unlink the item.
template <typename F> void EachItem(void* first, F f)
{
    for (void* item = first; item; item = gHierListServices.NextItem(item)) {
        f(item);
        EachItem(gHierListServices.SubItems(item), f);
    }
}

// What a linked list showed before its source was rebuilt.
struct LinkedState {
    ListContext* host = nullptr;
    // Its selected item: one of the cached list's (by reference and data), or one of
    // its own (kept as it is).
    bool selectedCached = false;
    int32_t ref = 0;
    intptr_t data = 0;
    ListItemHandle selectedOwn = nullptr;
    std::set<std::string> expanded;
    // Its view of its own items (the link's renewal starts its table afresh).
    std::vector<ListItemState> own;
};

// A list's own items: its chains, not those of the lists its items show.
void OwnItems(ListItemHandle first, std::unordered_set<void*>& out)
{
    for (ListItemHandle h = first; h; h = (**h).next) {
        out.insert(h);
        if ((**h).linkedList == nullptr)
            OwnItems((**h).sublist, out);
    }
}

// Must run while the cached items still exist. Items of the cached list are remembered by
// reference, data and text, because their handles die in a rebuild; the host's own items outlive
// it and are remembered by handle. A list with no linked lists gives an empty result, which makes
// the later restore do nothing.
std::vector<LinkedState> NoteLinkedLists(void* list)
{
    std::vector<LinkedState> noted;
    ListContext* owner = Context(list);
    if (!IsLiveList(owner) || owner->linkedLists == nullptr)
        return noted;
    std::unordered_set<void*> cached;
    // The handles of all cached items, sub-items included. They are used during this call to tell
    // the cached list's items from the host's own.
    EachItem(gHierListServices.FirstItem(list), [&](void* item) { cached.insert(item); });
    const int32_t hosts = TbHandleGetSize(owner->linkedLists) / int32_t(sizeof(ListContext*));
    for (int32_t i = 0; i < hosts; ++i) {
        ListContext* host = reinterpret_cast<ListContext**>(*owner->linkedLists)[i];
        if (!IsLiveList(host))
            continue;
        LinkedState st;
        st.host = host;
        if (ListItemHandle selected = GetSelectedListItem(host)) {
            if (cached.count(selected)) {
                st.selectedCached = true;
                st.ref = (**selected).ref;
                st.data = (**selected).data;
            } else {
                st.selectedOwn = selected;
            }
        }
        EachItem(gHierListServices.FirstItem(list), [&](void* item) {
            // Expansion is noted for items with icon 600 or 620 and kept by text, the one thing
            // that can be matched after the items are made anew.
            const int32_t icon = gHierListServices.ItemFields(item).iconId;
            if ((icon == kTableIcon || icon == kExpandableIcon) && IsItemExpanded(static_cast<ListItemHandle>(item), host))
                st.expanded.insert(ItemTextOf(item));
        });
        if (host->states) {
            // Only entries of items the host holds itself now (a table may keep
            // entries of items long gone).
            std::unordered_set<void*> own;
            OwnItems(host->firstItem, own);
            const int32_t n = TbHandleGetSize(host->states) / int32_t(sizeof(ListItemState));
            for (int32_t k = 0; k < n; ++k) {
                const ListItemState& e = reinterpret_cast<ListItemState*>(*host->states)[k];
                // An entry is kept when its item is the host's own and not one of the cached
                // list's, so no handle about to be freed gets into the noted state.
                if (own.count(e.item) && !cached.count(e.item))
                    st.own.push_back(e);
            }
        }
        noted.push_back(std::move(st));
    }
    return noted;
}

// Each linked list shows the cached list's items again; with keepState its expanded
// tables and its selection come back.
void RestoreLinkedLists(void* list, const std::vector<LinkedState>& noted, bool keepState, bool selectionOnly)
{
    ListContext* owner = Context(list);
    for (const LinkedState& st : noted) {
        ListContext* host = st.host;
        // The pointers were noted before the items changed, so both lists are tested again before
        // anything is written through them.
        if (!IsLiveList(host) || !IsLiveList(owner))
            continue;
        LinkList(owner, host);
        // These are put back whatever keepState says: they concern the host's own items, which the
        // change of the cached list did not touch.
        for (const ListItemState& e : st.own) {
            SetItemExpanded(e.item, host, e.expanded != 0);
            SetItemColour(e.item, host, e.color);
        }
        if (keepState && !selectionOnly)
            EachItem(gHierListServices.FirstItem(list), [&](void* item) {
                const int32_t icon = gHierListServices.ItemFields(item).iconId;
                if (icon == kTableIcon || icon == kExpandableIcon)
                    SetItemExpanded(static_cast<ListItemHandle>(item), host, st.expanded.count(ItemTextOf(item)) > 0);
            });
        // Expansion decides which items have a line, so the lines are made after it and before the
        // line of the selected item is asked for.
        RebuildListLines(host);
        if (host->scrollBar != nullptr && host->scrollBar != kPopUpListSetUp)
            UpdateListScrollBar(host);
        ListItemHandle select = nullptr;
        if (keepState && st.selectedCached)
            EachItem(gHierListServices.FirstItem(list), [&](void* item) {
                const HierItemFields f = gHierListServices.ItemFields(item);
                // The first item with the same reference and data is taken. For a field these are
                // its number and its definition, so it is found again even under another name.
                if (select == nullptr && f.ref == st.ref && f.data == st.data)
                    select = static_cast<ListItemHandle>(item);
            });
        else if (st.selectedOwn != nullptr)
            select = st.selectedOwn;
        host->selectedLine = select ? LineOfItem(host, select) : int16_t(0);
        host->dirty = 1;
    }
}

// The root chain (or an item's sub-items) sorted by text, items kept.
void SortChain(void* list, void* parent)
{
    // The items are gathered first and their chain relinked afterwards; none is made or freed.
    // Each item keeps its own sub-items, so pointers into them, such as those in fTableFields,
    // stay good after the top level is sorted.
    std::vector<void*> items;
    for (void* item = parent ? gHierListServices.SubItems(parent) : gHierListServices.FirstItem(list); item;
         item = gHierListServices.NextItem(item))
        items.push_back(item);
    std::vector<std::string> texts;
    for (void* item : items)
        texts.push_back(ItemTextOf(item));
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts positions rather than items: the texts "b", "a", "c" give the order 1, 0, 2, and the
    // chain then runs a, b, c. Equal texts stay in their former order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        Pending x, y;
        x.text = texts[a];
        y.text = texts[b];
        return TextBefore(x, y);
    });
    for (size_t i = 0; i < order.size(); ++i)
        gHierListServices.SetNextItem(items[order[i]], i + 1 < order.size() ? items[order[i + 1]] : nullptr);
    void* first = order.empty() ? nullptr : items[order.front()];
    // The list also records its last item, which has to follow the new order; for sub-items just
    // the first is set.
    if (parent) {
        gHierListServices.SetSubItems(parent, first);
    } else {
        gHierListServices.SetFirstItem(list, first);
        gHierListServices.SetLastItem(list, order.empty() ? nullptr : items[order.back()]);
    }
}

// Finds a table by its definition and not by its name, since the name may be what has just
// changed. It looks at the top level alone, so subtables, which sit lower, are not found; null
// when the list does not show the table.
void* TableItemOf(void* list, Handle definition)
{
    for (void* item = gHierListServices.FirstItem(list); item; item = gHierListServices.NextItem(item))
        if (gHierListServices.ItemFields(item).data == reinterpret_cast<intptr_t>(definition))
            return item;
    return nullptr;
}

void SetText(void* list, void* item, const std::string& text)
{
    uint8_t p[256] = { uint8_t(std::min<size_t>(text.size(), 255)) };
    std::memcpy(p + 1, text.data(), p[0]);
    gHierListServices.SetItemText(list, item, p);
}

// An item's sub-items freed (they are out of the tree first).
void FreeSubItems(void* item)
{
    void* sub = gHierListServices.SubItems(item);
    gHierListServices.SetSubItems(item, nullptr);
    while (sub) {
        // The next item is read before this one is cut off and disposed of, as it could not be
        // read afterwards.
        void* next = gHierListServices.NextItem(sub);
        gHierListServices.SetNextItem(sub, nullptr);
        gHierListServices.DisposeItem(sub, false);
        sub = next;
    }
}

} // namespace

int32_t ObjectListKindCode(ObjectList list)
{
    // Indexed by the value of ObjectList, so the order here must follow that type: the entry at
    // position 4 gives 9, and the last four lists have code 0.
    static constexpr int32_t kCodes[kObjectListCount] = { 1, 2, 3, 7, 9, 4, 5, 6, 8, 0, 0, 0, 0 };
    return kCodes[size_t(list)];
}

// Bit 1 is looked at first, then bit 3, and each has a second bit that picks between two icons.
// Attributes 0x0A with a readable method give 611, as bit 1 hides bit 3; 0x09 with an unreadable
// one gives 619. Bit 0 or bit 2 alone changes nothing: the icon is 612 or 615.
int32_t MethodListIcon(uint16_t attributes, bool readable)
{
    const bool b0 = attributes & 1, b1 = attributes & 2, b2 = attributes & 4, b3 = attributes & 8;
    if (b1)
        return b2 ? (readable ? 613 : 616) : (readable ? 611 : 614);
    if (b3)
        return b0 ? (readable ? 618 : 619) : (readable ? 602 : 625);
    return readable ? 612 : 615;
}

// The part before the first colon; a text without a colon is returned whole.
std::string PluginCommandText(const std::string& command) { return command.substr(0, command.find(':')); }

// The character after the second colon chooses the icon, in either case. In "Load:1:T" the colons
// are at 4 and 6, so 'T' decides and gives 152. A missing second colon, nothing after it, or
// another letter gives 159.
int32_t PluginCommandIcon(const std::string& command)
{
    const size_t first = command.find(':');
    const size_t second = first == std::string::npos ? first : command.find(':', first + 1);
    if (second == std::string::npos || second + 1 >= command.size())
        return 159;
    switch (std::tolower(static_cast<unsigned char>(command[second + 1]))) {
    case 'r': return 151;
    case 's': return 150;
    case 't': return 152;
    default: return 159;
    }
}

VObjectsLists::~VObjectsLists() { ReleaseAll(); }

// The first use makes and fills the list, later ones share it. When the list cannot be made the
// result is null and no use is counted, so a null from here needs no Release.
void* VObjectsLists::Acquire(ObjectList list)
{
    Cached& c = Slot(list);
    if (c.uses == 0) {
        c.list = gHierListServices.NewList(255);
        if (c.list == nullptr)
            return nullptr;
        Build(list);
    }
    ++c.uses;
    return c.list;
}

void VObjectsLists::Release(ObjectList list)
{
    Cached& c = Slot(list);
    if (c.uses <= 0)
        return;
    // The index arrays are cleared before the list goes, as they point at its items. The slot then
    // starts from nothing, and the next Acquire builds the list from the data of that moment.
    if (--c.uses == 0) {
        ClearIndex(list);
        gHierListServices.DisposeList(c.list);
        c = Cached {};
    }
}

// Takes a use of the whole fields list, given back with Release(ObjectList::TableFields), and
// returns the first field item of one table. The pointer is renewed when the list is rebuilt or
// the table's fields change, so it should not be kept across such a change.
void* VObjectsLists::AcquireTableFields(int16_t table)
{
    if (Acquire(ObjectList::TableFields) == nullptr)
        return nullptr;
    return table >= 1 && table <= kObjectIndexSize ? fTableFields[size_t(table)] : nullptr;
}

// As for the fields, the use taken is that of the whole groups list. Groups are numbered from 1,
// and a number outside the array gives null.
void* VObjectsLists::AcquireGroupMembers(int16_t group)
{
    if (Acquire(ObjectList::Groups) == nullptr)
        return nullptr;
    return group >= 1 && group <= kObjectIndexSize ? fGroupMembers[size_t(group)] : nullptr;
}

void VObjectsLists::Rebuild(ObjectList list, bool keepLinkedState, bool selectionOnly)
{
    Cached& c = Slot(list);
    // A list nobody uses is left alone: its next Acquire builds it afresh anyway.
    if (c.uses <= 0 || c.list == nullptr)
        return;
    // The list controls showing it lose their link as its items go: noted first.
    const std::vector<LinkedState> noted = NoteLinkedLists(c.list);
    ClearIndex(list);
    gHierListServices.ClearList(c.list);
    Build(list);
    // The list is refreshed before the links are restored, and the selection is matched against
    // the new items.
    gHierListServices.Refresh(c.list);
    RestoreLinkedLists(c.list, noted, keepLinkedState, selectionOnly);
}

// With field 0 the table itself is new or renamed; otherwise that field has changed and the
// table's whole field tree is made again. Lists not in use are skipped, and the groups list is
// rebuilt at the end. A table number out of range or a table without a definition changes nothing.
void VObjectsLists::TableChanged(int16_t table, int16_t field, bool keepState)
{
    if (table < 1 || table > TableCount())
        return;
    Handle definition = TableEntryOf(table)->fieldArray;
    if (definition == nullptr)
        return;
    const std::string name = TableName(table);
    Cached& fields = Slot(ObjectList::TableFields);
    if (fields.uses > 0 && fields.list != nullptr) {
        const std::vector<LinkedState> noted = NoteLinkedLists(fields.list);
        void* item = TableItemOf(fields.list, definition);
        if (field == 0 && item != nullptr) {
            SetText(fields.list, item, name);
        } else if (field == 0) {
            // A new table: its item with an empty field sublist.
            std::vector<Pending> added(1);
            added[0].text = name;
            added[0].fields.iconId = kTableIcon;
            added[0].fields.data = reinterpret_cast<intptr_t>(definition);
            added[0].mark = Readable("FI7Q"_os, table);
            AppendAll(fields.list, nullptr, added, fields.counter);
        } else if (item != nullptr) {
            FreeSubItems(item);
            // The mark the table's item got when it was made is passed on, so the new field items
            // agree with it without asking the module manager again.
            std::vector<Pending> subs = FieldTree(definition, gHierListServices.ItemFields(item).editable != 0, 0);
            AppendAll(fields.list, item, subs, fields.counter);
            // The former first field was freed just above, so the cached pointer has to be set to
            // the new one.
            if (table <= kObjectIndexSize)
                fTableFields[size_t(table)] = gHierListServices.SubItems(item);
        }
        SortChain(fields.list, nullptr);
        gHierListServices.Refresh(fields.list);
        RestoreLinkedLists(fields.list, noted, keepState, false);
    }
    // The form lists hold an item for each subtable field, so a change of a single field concerns
    // them when that field is a subtable.
    const uint8_t* descriptor = field > 0 ? FieldDescriptorAt(definition, field) : nullptr;
    const bool subtable = descriptor != nullptr && descriptor[kFdType] == kFieldSubtable;
    if (field == 0 || subtable)
        for (ObjectList l : { ObjectList::TableForms, ObjectList::TableForms2 }) {
            Cached& c = Slot(l);
            if (c.uses <= 0 || c.list == nullptr)
                continue;
            void* item = TableItemOf(c.list, definition);
            // A rename changes one text and the order, and the forms below the table stay as they
            // are; a new table or a subtable field needs the whole list again.
            if (field == 0 && item != nullptr) {
                const std::vector<LinkedState> noted = NoteLinkedLists(c.list);
                SetText(c.list, item, name);
                SortChain(c.list, nullptr);
                gHierListServices.Refresh(c.list);
                RestoreLinkedLists(c.list, noted, true, false);
            } else {
                Rebuild(l, keepState);
            }
        }
    Rebuild(ObjectList::Groups);
}

// A position from 0 names the entry of the form list whose name has changed; a negative one means
// that the set of forms has changed and the table's sub-items are all made again. Both lists of
// forms are handled, each if it is in use.
void VObjectsLists::FormChanged(int16_t table, int16_t position, bool keepState, bool selectionOnly)
{
    if (table < 1 || table > TableCount())
        return;
    Handle definition = TableEntryOf(table)->fieldArray;
    Handle formList = TheFormResourceServices().TableFormList(table);
    int16_t formId = 0;
    std::string formName;
    if (position >= 0) {
        // The entry at that position, when the list holds it.
        if (!formList || !*formList || TbHandleGetSize(formList) < kTableFormListHead + (position + 1) * kTableFormListEntrySize)
            return;
        const uint8_t* e = reinterpret_cast<const uint8_t*>(*formList) + kTableFormListHead + position * kTableFormListEntrySize;
        formId = Word(e + 32);
        formName = std::string(reinterpret_cast<const char*>(e + 1), std::min<uint8_t>(e[0], 31));
    }
    for (ObjectList l : { ObjectList::TableForms, ObjectList::TableForms2 }) {
        Cached& c = Slot(l);
        if (c.uses <= 0 || c.list == nullptr)
            continue;
        void* tableItem = TableItemOf(c.list, definition);
        // The list does not show this table yet, so there is no item to patch.
        if (tableItem == nullptr) {
            Rebuild(l, keepState, selectionOnly);
            continue;
        }
        const std::vector<LinkedState> noted = NoteLinkedLists(c.list);
        if (position < 0) {
            FreeSubItems(tableItem);
            std::vector<Pending> subs = FormsOf(table, definition);
            // Sorted before the subtable items are added, which keeps those behind the forms and
            // in field order, as Build does.
            std::stable_sort(subs.begin(), subs.end(), TextBefore);
            AppendSubtableForms(definition, subs);
            AppendAll(c.list, tableItem, subs, c.counter);
        } else {
            for (void* item = gHierListServices.SubItems(tableItem); item; item = gHierListServices.NextItem(item)) {
                const HierItemFields f = gHierListServices.ItemFields(item);
                // The data is compared as well as the reference, so an item that belongs to a
                // subtable's definition is not taken for the form.
                if (f.ref == formId && f.data == reinterpret_cast<intptr_t>(definition)) {
                    SetText(c.list, item, formName);
                    break;
                }
            }
            SortChain(c.list, tableItem);
        }
        gHierListServices.Refresh(c.list);
        RestoreLinkedLists(c.list, noted, keepState, selectionOnly);
    }
    Rebuild(ObjectList::Groups);
}

// The index counts from 1. One outside the table rebuilds the list; one inside it gives the
// matching item its new text and sorts the list again. The groups list and the method indexes are
// renewed in either case, even when the methods list is not in use.
void VObjectsLists::MethodChanged(int32_t index)
{
    Cached& c = Slot(ObjectList::Methods);
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords ? gInterpreterServices.MethodRecords(&count) : nullptr;
    // The count reported is held to the whole 44-byte records in the block, so the index test that
    // follows also guards the read below it.
    if (records && *records)
        count = std::min(count, TbHandleGetSize(records) / kMethodRecordSize);
    else
        count = 0;
    if (index < 1 || index > count) {
        Rebuild(ObjectList::Methods, true);
    } else if (c.uses > 0 && c.list != nullptr) {
        // Index 3 starts at byte 88, the records before it taking 44 bytes each.
        const uint8_t* r = reinterpret_cast<const uint8_t*>(*records) + (index - 1) * kMethodRecordSize;
        const int16_t number = Word(r + kMethodNumberAt);
        const std::string name(reinterpret_cast<const char*>(r + 1), std::min<uint8_t>(r[0], 31));
        const std::vector<LinkedState> noted = NoteLinkedLists(c.list);
        bool renamed = false;
        for (void* item = gHierListServices.FirstItem(c.list); item; item = gHierListServices.NextItem(item))
            if (gHierListServices.ItemFields(item).ref == number) {
                SetText(c.list, item, name);
                renamed = true;
                break;
            }
        if (renamed) {
            SortChain(c.list, nullptr);
            gHierListServices.Refresh(c.list);
            RestoreLinkedLists(c.list, noted, true, false);
        } else {
            // A method the list does not hold yet (a new one): the list again.
            Rebuild(ObjectList::Methods, true);
        }
    }
    Rebuild(ObjectList::Groups);
    BuildMethodIndexes();
}

// Drops the lists whatever their use counts, so pointers obtained from Acquire are dead
// afterwards. As the counts return to 0, a late Release by a former user finds nothing to do.
void VObjectsLists::ReleaseAll()
{
    for (int16_t i = 0; i < kObjectListCount; ++i) {
        Cached& c = fLists[size_t(i)];
        if (c.list != nullptr)
            gHierListServices.DisposeList(c.list);
        c = Cached {};
        ClearIndex(ObjectList(i));
    }
}

// Three of the lists have index arrays; for the others this does nothing. Names of constant groups
// are cleared together with their pointers, so an empty name marks an unused slot.
void VObjectsLists::ClearIndex(ObjectList list)
{
    if (list == ObjectList::TableFields)
        fTableFields.fill(nullptr);
    if (list == ObjectList::Groups)
        fGroupMembers.fill(nullptr);
    if (list == ObjectList::Constants) {
        fConstantThemes.fill(nullptr);
        for (std::string& name : fConstantNames)
            name.clear();
    }
}

// Expects an empty list, as Acquire has just made it or Rebuild has just cleared it, and numbers
// its items from 1 again.
void VObjectsLists::Build(ObjectList which)
{
    Cached& c = Slot(which);
    c.counter = 0;
    std::vector<Pending> items;
    bool sorted = true;
    switch (which) {
    case ObjectList::TableFields:
        for (int16_t t = 1; t <= TableCount(); ++t) {
            Handle definition = TableEntryOf(t)->fieldArray;
            if (!TableUsable(t) || definition == nullptr)
                continue;
            Pending p;
            p.text = TableName(t);
            p.fields.iconId = kTableIcon;
            p.fields.data = reinterpret_cast<intptr_t>(definition);
            p.mark = Readable("FI7Q"_os, t);
            // The table's readable state goes down to all its fields, those of subtables included.
            p.subs = FieldTree(definition, p.mark, 0);
            // A table past the index array gets no cached sublist.
            if (t <= kObjectIndexSize)
                p.index = &fTableFields[size_t(t)];
            items.push_back(std::move(p));
        }
        break;
    case ObjectList::TableForms:
    case ObjectList::TableForms2:
        for (int16_t t = 1; t <= TableCount(); ++t) {
            Handle definition = TableEntryOf(t)->fieldArray;
            if (!TableUsable(t) || definition == nullptr)
                continue;
            Pending p;
            p.text = TableName(t);
            const bool readable = Readable("FI7Q"_os, t);
            // The two form lists hold the same items and differ in the table's icon: the second
            // shows whether the table is readable.
            p.fields.iconId = which == ObjectList::TableForms ? kTableIcon
                                                              : (readable ? kTableIcon2 : kTableIcon2Unreadable);
            p.fields.data = reinterpret_cast<intptr_t>(definition);
            p.subs = FormsOf(t, definition);
            std::stable_sort(p.subs.begin(), p.subs.end(), TextBefore);
            AppendSubtableForms(definition, p.subs);
            items.push_back(std::move(p));
        }
        break;
    case ObjectList::Methods: {
        int32_t count = 0;
        Handle records = gInterpreterServices.MethodRecords ? gInterpreterServices.MethodRecords(&count) : nullptr;
        if (records && *records)
            count = std::min(count, TbHandleGetSize(records) / kMethodRecordSize);
        else
            count = 0;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* r = reinterpret_cast<const uint8_t*>(*records) + i * kMethodRecordSize;
            const int16_t number = Word(r + kMethodNumberAt);
            uint16_t attributes = 0;
            std::memcpy(&attributes, r + kMethodAttributesAt, 2);
            // A method is left out by its attribute bit 0x0010 or when the module manager does not
            // make its code available.
            if ((attributes & kMethodLeftOut) || !Available("CC7Q"_os, number))
                continue;
            Pending p;
            p.text = std::string(reinterpret_cast<const char*>(r + 1), std::min<uint8_t>(r[0], 31));
            p.fields.ref = number;
            p.fields.iconId = MethodListIcon(attributes, Readable("CC7Q"_os, number));
            items.push_back(std::move(p));
        }
        break;
    }
    case ObjectList::ChoiceLists:
        for (int16_t i = 1; i <= ChoiceListCount(); ++i) {
            uint8_t name[256] = {};
            ChoiceListName(i, name, true);
            // The reference is the list's resource number, found by its name; a negative number
            // means there is none and the list is passed over.
            const int16_t number = ChoiceListIdByName(name);
            if (number < 0 || !Available("LIST"_os, number))
                continue;
            Pending p;
            p.text = Str(name);
            p.fields.ref = number;
            p.fields.iconId = kChoiceListIcon;
            p.mark = true;
            items.push_back(std::move(p));
        }
        break;
    case ObjectList::MenuBars:
        for (int16_t bar = 1; bar <= StructureMenuBarCount(); ++bar) {
            const int16_t resource = StructureMenuBarResource(bar);
            if (resource < 0 || !Available("BA7Q"_os, resource) || PseudoGetResource("BA7Q"_os, resource, true) == nullptr)
                continue;
            uint8_t name[256] = {};
            PseudoGetResName("BA7Q"_os, resource, name);
            if (name[0] == 0) {
                // An unnamed bar is named after its number, and keeps that name.
                Str255 prefix = { 0 };
                GetIndexedString(prefix, kMenuBarNameList, 1);
                // With the prefix "X" bar 3 becomes "X3", cut to 31 characters if need be.
                const std::string text = Str(prefix) + std::to_string(bar);
                name[0] = uint8_t(std::min<size_t>(text.size(), 31));
                std::memcpy(name + 1, text.data(), name[0]);
                PseudoSetResName("BA7Q"_os, resource, name);
            }
            Pending p;
            p.text = Str(name);
            // The reference is the bar's position in the structure, whereas rights are asked for
            // by its resource number.
            p.fields.ref = bar;
            p.fields.data = bar;
            p.fields.iconId = kMenuBarIcon;
            p.mark = Editable("BA7Q"_os, resource);
            items.push_back(std::move(p));
        }
        break;
    case ObjectList::Pictures: {
        Handle index = PseudoGetResource("PIC#"_os, 128, true);
        const int32_t size = index && *index ? TbHandleGetSize(index) : 0;
        if (size >= 2) {
            const uint8_t* b = reinterpret_cast<const uint8_t*>(*index);
            // A block of 70 bytes has room for (70 - 2) / 34 = 2 entries, so a larger stored count
            // is cut to 2.
            const int32_t count = std::min<int32_t>(std::max<int16_t>(0, Word(b)), (size - 2) / kPictureEntrySize);
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* e = b + 2 + i * kPictureEntrySize;
                Pending p;
                p.text = std::string(reinterpret_cast<const char*>(e + 1), std::min<uint8_t>(e[0], 31));
                // The position in the index from 0, while the data is the number stored in the
                // entry.
                p.fields.ref = i;
                p.fields.data = Word(e + 32);
                p.fields.iconId = kPictureIcon;
                p.mark = true;
                items.push_back(std::move(p));
            }
        }
        break;
    }
    case ObjectList::Plugins: {
        std::set<int16_t> met;
        const int16_t resources = TbResourceCount("7QK#"_os);
        int32_t position = 0;
        for (int16_t index = 1; index <= resources; ++index) {
            Handle h = TbResourceGetIndexed("7QK#"_os, index);
            if (!h)
                continue;
            int16_t id = 0;
            ResType type = 0;
            uint8_t name[256] = {};
            TbResourceGetInfo(h, &id, &type, name);
            // The set is consulted just for numbers below 15000; from there on the first test
            // fails and the resource is listed without being noted.
            if (id < kSharedPluginNumbersFrom && !met.insert(id).second)
                continue;
            Pending p;
            p.text = Str(name);
            p.fields.iconId = kPluginIcon;
            p.fields.data = ++position;
            ForEachIndexedItem(h, [&](int16_t item, const std::string& command) {
                Pending c;
                c.text = PluginCommandText(command);
                c.fields.ref = item;
                // The walk calls this before it returns, so position is still that of the plugin
                // being read and ties the command to its parent item.
                c.fields.data = position;
                c.fields.iconId = PluginCommandIcon(command);
                p.subs.push_back(std::move(c));
            });
            items.push_back(std::move(p));
        }
        break;
    }
    case ObjectList::CommandThemes:
    case ObjectList::Commands: {
        // Both lists come from one walk over the themes: themes with their commands below them,
        // and the same commands in one flat list. The case at hand keeps one of the two.
        std::vector<Pending> commands;
        for (const CommandTheme& theme : CommandThemes()) {
            Pending t;
            Str255 name = { 0 };
            GetIndexedString(name, kThemeNameList, theme.nameItem);
            t.text = Str(name);
            // Negative, so that a theme cannot be mistaken for a command with a positive number.
            t.fields.ref = -theme.nameItem;
            t.fields.iconId = kThemeIcon;
            for (int16_t command : theme.commands) {
                uint8_t text[256] = {};
                CommandName(command, text);
                Pending c;
                c.text = Str(text);
                c.fields.ref = command;
                c.fields.iconId = kCommandIcon;
                t.subs.push_back(c);
                commands.push_back(std::move(c));
            }
            items.push_back(std::move(t));
        }
        if (which == ObjectList::Commands)
            items = std::move(commands);
        break;
    }
    case ObjectList::Groups:
        // The group manager sets its items itself.
        TheDesignServices().FillGroupList(c.list);
        // Leaves at once, since there are no Pending items to sort or append.
        return;
    case ObjectList::Macros:
        TheDesignServices().FillMacroList(c.list);
        return;
    case ObjectList::Constants: {
        // One group per constants resource in the resource chain's order (the group
        // numbered 14900 left out unless it comes first), its constants below it.
        sorted = false;
        const int16_t resources = TbResourceCount("7QK#"_os);
        int16_t position = 0;
        for (int16_t index = 1; index <= resources; ++index) {
            Handle h = TbResourceGetIndexed("7QK#"_os, index);
            if (!h)
                continue;
            int16_t id = 0;
            ResType type = 0;
            uint8_t name[256] = {};
            TbResourceGetInfo(h, &id, &type, name);
            if (id == kSkippedConstantGroup && position > 0)
                continue;
            // Counted after the test, so a group left out takes no position and those listed are
            // numbered without gaps.
            ++position;
            Pending g;
            g.text = Str(name);
            g.fields.ref = position;
            g.fields.iconId = kConstantGroupIcon;
            ForEachIndexedItem(h, [&](int16_t item, const std::string& constant) {
                Pending k;
                k.text = PluginCommandText(constant);
                k.fields.ref = item;
                // A constant carries the number of its resource, whereas its group carries its
                // position in the list.
                k.fields.data = id;
                k.fields.iconId = kConstantIcon;
                g.subs.push_back(std::move(k));
            });
            // A group past the index arrays is listed without a cached sublist or name.
            if (position <= kObjectIndexSize) {
                g.index = &fConstantThemes[size_t(position)];
                fConstantNames[size_t(position)] = g.text;
            }
            items.push_back(std::move(g));
        }
        break;
    }
    }
    // Sorts the top level alone. Fields, plugin commands and the commands of a theme keep the
    // order of their source; forms were sorted when they were gathered.
    if (sorted)
        std::stable_sort(items.begin(), items.end(), TextBefore);
    // A failed allocation leaves the list shorter; nothing is reported.
    AppendAll(c.list, nullptr, items, c.counter);
}

// The use is taken just for the search, so a list nobody else holds is built and dropped again
// within this call. Names are compared exactly, the first match wins, and 0 means none.
int16_t VObjectsLists::ConstantGroupPosition(const std::string& name)
{
    if (Acquire(ObjectList::Constants) == nullptr)
        return 0;
    int16_t found = 0;
    for (int16_t n = 1; n <= kObjectIndexSize && found == 0; ++n)
        if (!fConstantNames[size_t(n)].empty() && fConstantNames[size_t(n)] == name)
            found = n;
    Release(ObjectList::Constants);
    return found;
}

// Takes no use of the list, so the name is empty while the constants list is not held, as well as
// for a number out of range.
std::string VObjectsLists::ConstantGroupName(int16_t group) const
{
    return group >= 1 && group <= kObjectIndexSize ? fConstantNames[size_t(group)] : std::string();
}

void* VObjectsLists::AcquireConstantThemes(int16_t group)
{
    // Read before the list is acquired. While nobody holds the list the names are empty, and the
    // name is then taken from the freshly built list instead.
    const std::string name = ConstantGroupName(group);
    if (Acquire(ObjectList::Constants) == nullptr)
        return nullptr;
    // The group of that name in the list as it is now.
    const std::string wanted = name.empty() ? ConstantGroupName(group) : name;
    // Searched by name, so of two groups with the same name the first one's constants are
    // returned. An empty name matches nothing and gives null.
    for (int16_t n = 1; n <= kObjectIndexSize; ++n)
        if (!wanted.empty() && fConstantNames[size_t(n)] == wanted)
            return fConstantThemes[size_t(n)];
    return nullptr;
}

// The one set of lists, made on first call and kept until the program ends.
VObjectsLists& TheObjectsLists()
{
    static std::unique_ptr<VObjectsLists> lists;
    if (!lists)
        lists = std::make_unique<VObjectsLists>();
    return *lists;
}

// Empties the lists but keeps the object, so a reference obtained from TheObjectsLists stays good
// and the next Acquire builds anew.
void ResetObjectsLists() { TheObjectsLists().ReleaseAll(); }
