// The list engine's records: the chain of live lists, the lifetime of a list, items,
// finders, copies, per-list item states, the owner binding and linked lists.
#include "forms/lists/ListContext.h"
#include "forms/lists/ListReferences.h"

#include "forms/lists/ListLines.h"
#include "forms/runtime/VFormObject_Control.h"
#include "framework/memory/HandleWrappers.h"
#include "framework/text/NameHelpers.h"
#include "toolbox/Memory.h"
#include "toolbox/TextEdit.h"
#include "toolbox/TextEditStyled.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

namespace {

// Newest first.
ListContext* gLiveLists = nullptr;

// The reference points into the item's block as it lies now. Resizing or disposing that block ends
// its use, so take it again afterwards.
ListItem& I(ListItemHandle h) { return **h; }
Handle H(ListItemHandle h) { return reinterpret_cast<Handle>(h); }
// The text lies past the record's fixed part; reached from the block's start so that
// no access goes through the one-byte array of the declaration.
uint8_t* TextOf(ListItemHandle h) { return reinterpret_cast<uint8_t*>(*h) + kListItemHeader; }

// --- Handles of fixed-size entries: lines, states, linked lists -----------------------

template <typename T>
int32_t EntryCount(Handle h)
{
    // A null table counts as empty, so callers can loop over it without a test of their own. With
    // 8-byte entries, a block of 24 bytes gives 3.
    return h ? TbHandleGetSize(h) / int32_t(sizeof(T)) : 0;
}

template <typename T>
T* Entries(Handle h)
{
    // There is no null test here: callers check the handle or the entry count first. The pointer
    // is good only until the table is next resized or disposed.
    return reinterpret_cast<T*>(*h);
}

// One entry more; false (the table as it was) when memory is short.
template <typename T>
bool AppendEntry(Handle* table, const T& value)
{
    // Counted before the block grows, so n is also the index of the new entry: with 3 entries in
    // the table the value goes to slot 3.
    const int32_t n = EntryCount<T>(*table);
    // A null table is made with its first entry in it. A table that exists but is empty is grown
    // instead, and the caller's handle stays the same.
    if (*table == nullptr) {
        *table = NewHandleChecked(int32_t(sizeof(T)));
        if (*table == nullptr)
            return false;
    } else if (SetHandleSizeChecked(*table, (n + 1) * int32_t(sizeof(T))) != noErr) {
        return false;
    }
    // The block is reached through the handle again after the resize, since growing may have moved
    // it.
    std::memcpy(**table + size_t(n) * sizeof(T), &value, sizeof(T));
    return true;
}

// Keeps the entries `keep` answers true for, in order; the table shrinks to them.
template <typename T, typename Keep>
void CompactEntries(Handle table, Keep&& keep)
{
    if (table == nullptr)
        return;
    const int32_t n = EntryCount<T>(table);
    // The slot written never lies beyond the slot just read, so entries can slide down in place.
    // Of entries A, B, C, with B refused, C moves from slot 2 to slot 1 and two remain.
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        T value;
        std::memcpy(&value, *table + size_t(i) * sizeof(T), sizeof(T));
        if (keep(value))
            std::memcpy(*table + size_t(kept++) * sizeof(T), &value, sizeof(T));
    }
    // With no entry left the block shrinks to zero bytes, but the caller's handle stays non-null.
    // For item states this matters: an empty table still means that the list keeps states.
    if (kept != n)
        SetHandleSizeChecked(table, kept * int32_t(sizeof(T)));
}

// --- Walking the tree ------------------------------------------------------------------

// The live list an item shows below it, null when none; a dead link is cleared on
// sight with the item's sublist (which was that list's chain).
ListContext* LiveLinkOf(ListItemHandle item)
{
    ListItem& it = I(item);
    if (it.linkedList == nullptr)
        return nullptr;
    // The link is only compared with the addresses of the live lists, so a link to a list that is
    // gone is not followed to find that out.
    if (IsLiveList(it.linkedList))
        return it.linkedList;
    it.linkedList = nullptr;
    it.sublist = nullptr;
    return nullptr;
}

// Depth-first from `first`: an item, then the chain below it, then its next sibling.
// visit(item, path) sees the items above the item (outermost first) and answers true
// to stop there; the answer is that item, or null.
template <typename Visit>
ListItemHandle Walk(ListItemHandle first, Visit&& visit)
{
    // The items above the current one, kept here in place of recursion. For A with B and C below
    // it and D beside it, the order is A, B, C, D, and the path is {A} at B and at C.
    std::vector<ListItemHandle> path;
    ListItemHandle item = first;
    for (;;) {
        // The end of a chain resumes at the sibling of the item above it. The loop repeats because
        // that item may have been the last of its own chain; an empty path means the whole tree
        // has been seen.
        while (item == nullptr) {
            if (path.empty())
                return nullptr;
            item = I(path.back()).next;
            path.pop_back();
        }
        if (visit(item, path))
            return item;
        // The way down is looked up after the visit, so a visitor that clears an item's link keeps
        // the walk out of that list's chain. ForgetHosts relies on this.
        if (ListItemHandle below = SublistOf(item)) {
            path.push_back(item);
            item = below;
        } else {
            item = I(item).next;
        }
    }
}

// Where an item sits in a tree: the sibling before it (null at the head of its chain),
// the item whose chain below holds it (null in the root chain) and the list whose
// chain that is (the tree's list, or a linked list).
struct Place {
    // Needed because the first item of the root chain also has a null previous and a null parent;
    // only this flag tells it from an item that is not in the tree.
    bool found = false;
    ListItemHandle previous = nullptr;
    ListItemHandle parent = nullptr;
    ListContext* owner = nullptr;
};

Place PlaceOf(ListContext* ctx, ListItemHandle target)
{
    Place place;
    if (target == nullptr)
        return place;
    Walk(ctx->firstItem, [&](ListItemHandle item, const std::vector<ListItemHandle>& path) {
        if (item != target)
            return false;
        place.found = true;
        place.parent = path.empty() ? nullptr : path.back();
        // The deepest link above it names the list whose items it is among.
        place.owner = ctx;
        // The path runs from the outermost item inwards, so the last link seen wins. With P linked
        // to a list and a plain item Q below P, an item under Q belongs to P's list.
        for (ListItemHandle above : path)
            if (I(above).linkedList != nullptr)
                place.owner = I(above).linkedList;
        return true;
    });
    if (!place.found)
        return place;
    // The walk does not report siblings, so the chain is run through once more to find the one
    // before. For the head of the chain the loop ends at once and previous stays null.
    ListItemHandle head = place.parent ? SublistOf(place.parent) : ctx->firstItem;
    for (ListItemHandle h = head; h != nullptr && h != target; h = I(h).next)
        if (I(h).next == target)
            place.previous = h;
    return place;
}

// Takes an item (with its sublist) out of ctx's tree; its next becomes null.
bool Unlink(ListContext* ctx, ListItemHandle item)
{
    const Place place = PlaceOf(ctx, item);
    if (!place.found)
        return false;
    const ListItemHandle next = I(item).next;
    // Set only when the item lies directly in a linked list's root chain. That list has its own
    // firstItem and lastItem, which must follow the change.
    ListContext* linked = place.parent ? LiveLinkOf(place.parent) : nullptr;
    if (place.previous) {
        I(place.previous).next = next;
    } else if (place.parent) {
        // The head of a linked list's chain is held twice, in the parent's sublist and in the
        // list's firstItem, so both are moved on to the next item.
        I(place.parent).sublist = next;
        if (linked)
            linked->firstItem = next;
    } else {
        ctx->firstItem = next;
    }
    if (linked) {
        // Found after the relinking, so a removed tail no longer counts. The last item of ctx
        // itself is not refreshed here; RemoveListItem does that.
        linked->lastItem = LastRootItem(linked);
        linked->dirty = 1;
    }
    // This also reaches a linked list when the item sat deeper than its root chain, where linked
    // is null.
    if (place.owner != ctx && IsLiveList(place.owner))
        place.owner->dirty = 1;
    // FreeChain follows next, so a link left here would have it free the siblings that stay in the
    // tree.
    I(item).next = nullptr;
    return true;
}

// --- Freeing ---------------------------------------------------------------------------

// No list's lines or states keep an item that is gone: its lines entry becomes null
// (and that list dirty), its state entries are dropped.
void ForgetFreedItems(const std::vector<ListItemHandle>& freed)
{
    if (freed.empty())
        return;
    // The handles in here are already disposed. They serve only as values to compare and must not
    // be dereferenced.
    const std::unordered_set<ListItemHandle> gone(freed.begin(), freed.end());
    for (ListContext* list = gLiveLists; list != nullptr; list = list->nextList) {
        if (list->lines) {
            ListItemHandle* line = Entries<ListItemHandle>(list->lines);
            const int32_t n = EntryCount<ListItemHandle>(list->lines);
            for (int32_t i = 0; i < n; ++i) {
                if (line[i] != nullptr && gone.count(line[i])) {
                    // The entry is emptied, not taken out, so the lines after it keep their
                    // numbers until the lines are rebuilt. ItemAtLine can therefore answer null
                    // for a line within range.
                    line[i] = nullptr;
                    list->dirty = 1;
                }
            }
        }
        CompactEntries<ListItemState>(list->states, [&](const ListItemState& s) { return !gone.count(s.item); });
    }
}

// Frees a chain and what hangs below it. With ownsLinked, a live linked list met on
// the way has its chain freed too and is then disposed and its record freed.
void FreeChain(ListContext* ctx, ListItemHandle first, bool ownsLinked)
{
    if (first == nullptr)
        return;
    // When the whole root chain goes, the list lets go of both ends first, so it never points at
    // freed items while the work goes on.
    if (ctx != nullptr && first == ctx->firstItem) {
        ctx->firstItem = nullptr;
        ctx->lastItem = nullptr;
    }
    std::vector<ListItemHandle> chains { first };
    std::vector<ListItemHandle> freed;
    std::vector<ListContext*> linked;
    while (!chains.empty()) {
        ListItemHandle item = chains.back();
        chains.pop_back();
        while (item != nullptr) {
            ListItem& it = I(item);
            // Read before the block is disposed, since the link lies inside it.
            const ListItemHandle next = it.next;
            // The link is tested before the sublist because the sublist of a linked item is the
            // other list's chain. Treated as the item's own, it would be freed even when that list
            // is to live on.
            if (it.linkedList != nullptr) {
                ListContext* list = it.linkedList;
                // (A dead one: the sublist was that list's chain, freed with it.)
                if (ownsLinked && IsLiveList(list) && std::find(linked.begin(), linked.end(), list) == linked.end()) {
                    if (list->firstItem)
                        chains.push_back(list->firstItem);
                    // Its chain is already queued here. Emptying the list keeps the DisposeList
                    // call further down from freeing the same items again, and the search in
                    // linked keeps a list met twice from being queued twice.
                    list->firstItem = nullptr;
                    list->lastItem = nullptr;
                    linked.push_back(list);
                }
            } else if (it.sublist != nullptr) {
                chains.push_back(it.sublist);
            }
            TbHandleDispose(H(item));
            freed.push_back(item);
            item = next;
        }
    }
    // Done once for the whole batch, while the linked lists are still in the live chain, so their
    // tables are cleared of the freed items too.
    ForgetFreedItems(freed);
    // The order matters: DisposeList takes the list out of the live chain, and FreeListRecord
    // refuses a list that is still in it.
    for (ListContext* list : linked) {
        DisposeList(list);
        FreeListRecord(list);
    }
}

// Every live list that shows ctx's items below one of its own forgets them: the items
// linked to ctx lose the link and the sublist that was ctx's chain.
void ForgetHosts(ListContext* ctx)
{
    const int32_t n = EntryCount<ListContext*>(ctx->linkedLists);
    for (int32_t i = 0; i < n; ++i) {
        ListContext* host = Entries<ListContext*>(ctx->linkedLists)[i];
        if (host == ctx || !IsLiveList(host))
            continue;
        // The visitor always answers false, so the whole host is searched. The link goes before
        // the walk looks below the item, so ctx's own items are not searched through it.
        Walk(host->firstItem, [&](ListItemHandle item, const std::vector<ListItemHandle>&) {
            if (I(item).linkedList == ctx) {
                I(item).linkedList = nullptr;
                I(item).sublist = nullptr;
                host->dirty = 1;
            }
            return false;
        });
    }
}

void FreeEditor(ListContext* ctx)
{
    if (ctx->editor) {
        // The field is cleared before the editor is freed, so the list does not hold a pointer to
        // an editor on its way out.
        TbTextEdit* editor = ctx->editor;
        ctx->editor = nullptr;
        TbTextEditFree(editor);
    }
}

// The list's own blocks and its root chain, as disposing and clearing free them.
void FreeBlocksAndItems(ListContext* ctx)
{
    DisposeHandleVariable(&ctx->lines);
    DisposeHandleVariable(&ctx->states);
    DisposeHandleVariable(&ctx->linkedLists);
    // itemsNotOwned does not spare the list's own chain, which is freed either way. It only
    // decides whether linked lists shown below that chain are disposed along with it.
    FreeChain(ctx, ctx->firstItem, !ctx->itemsNotOwned);
}

// The text cut to the list's limit, into out[256].
void CutText(const ListContext* ctx, ConstStringPtr text, StringPtr out)
{
    // A null text gives an empty string. With a limit of 10 the clip below gets 11: a text of 11
    // characters is cut to 10, and one of 10 stays whole.
    const uint8_t length = text ? text[0] : 0;
    out[0] = length;
    if (length)
        std::memcpy(out + 1, text + 1, length);
    // ClipPString cuts a text of `maximum` or more characters to maximum - 1.
    ClipPString(out, int16_t(ctx->textLimit + 1));
}

ListItemState* StateOf(ListContext* ctx, ListItemHandle item)
{
    // Null tells the caller to use the item's own fields. A pointer answered lies inside the
    // states table and is good only until that table changes.
    if (item == nullptr || !IsLiveList(ctx) || ctx->states == nullptr)
        return nullptr;
    ListItemState* s = Entries<ListItemState>(ctx->states);
    const int32_t n = EntryCount<ListItemState>(ctx->states);
    for (int32_t i = 0; i < n; ++i)
        if (s[i].item == item)
            return &s[i];
    return nullptr;
}

ListItemState StateFromItem(ListItemHandle item)
{
    return ListItemState { item, I(item).expanded, I(item).level, I(item).color };
}

// A setter's way: the entry when there is one; otherwise the item's own field, and an
// entry with the item's values when the list keeps a table.
template <typename Write>
void SetState(ListItemHandle item, ListContext* ctx, Write&& write)
{
    if (item == nullptr)
        return;
    // With an entry present the item's own fields stay untouched, so one list can expand or
    // recolour an item without changing it for another list that shows it.
    if (ListItemState* s = StateOf(ctx, item)) {
        write(s->expanded, s->level, s->color);
        return;
    }
    ListItem& it = I(item);
    // The item is written first so the entry copied from it holds the new value. Raising a level
    // from 2 to 3 leaves 3 in both the item and its new entry.
    write(it.expanded, it.level, it.color);
    if (IsLiveList(ctx) && ctx->states)
        AppendEntry(&ctx->states, StateFromItem(item));
}

} // namespace

ListDefaults& TheListDefaults()
{
    static ListDefaults defaults;
    return defaults;
}

// --- Lifetime ----------------------------------------------------------------------------

ListContext* InitListContext(ListContext* ctx, uint8_t centreSelection, int16_t textLimit)
{
    if (ctx == nullptr)
        return nullptr;
    // Linked twice, the chain would close on itself; its items would be lost.
    DisposeList(ctx);
    ctx->magic = kListMagic;
    ctx->kind = kListScrolling;
    ctx->firstItem = nullptr;
    ctx->lastItem = nullptr;
    ctx->triangleIconId = 0;
    // A limit outside 0 to 255 becomes 255, the most a Pascal string can hold: -1 and 300 both
    // give 255, while 0 is kept.
    ctx->textLimit = textLimit >= 0 && textLimit <= 255 ? textLimit : int16_t(255);
    ctx->disclosureStyle = kListTreeLines;
    ctx->itemsNotOwned = 0;
    ctx->isSetUp = 0;
    ctx->okButtonItem = 1;
    ctx->auxButtonItem = 3;
    ctx->expandButtonItem = 2;
    ctx->lastSelectKey = 0;
    ctx->multiAllowed = 0;
    ctx->multiActive = 0;
    ctx->editAllowed = 0;
    ctx->filterOn = 0;
    ctx->dblClickToggles = 1;
    ctx->dblClickEdits = 0;
    ctx->fontNumber = TheListDefaults().fontNumber;
    ctx->fontSize = TheListDefaults().fontSize;
    ctx->foreColor = 0;
    ctx->backColor = -4;
    ctx->lineHeight = 0;
    ctx->centreSelection = centreSelection;
    ctx->keepEditing = 0;
    ctx->useOwnResources = 0;
    ctx->prevList = nullptr;
    // The list goes in at the front of the chain, and from here on IsLiveList answers true for it.
    // Most functions here refuse a list that has not been through this step.
    ctx->nextList = gLiveLists;
    if (gLiveLists)
        gLiveLists->prevList = ctx;
    gLiveLists = ctx;
    return ctx;
}

bool IsLiveList(const void* ptr)
{
    if (ptr == nullptr)
        return false;
    // The pointer is compared and never read, so a null or stale one can be asked about. Each call
    // runs along the chain, so its cost grows with the number of live lists.
    for (const ListContext* list = gLiveLists; list != nullptr; list = list->nextList)
        if (list == ptr)
            return true;
    return false;
}

ListContext* FirstLiveList() { return gLiveLists; }

bool DisposeList(ListContext* ctx)
{
    // A list that is not in the chain is left as it is, so disposing one a second time changes
    // nothing and answers false.
    if (!IsLiveList(ctx))
        return false;
    // Its number names nothing from now on.
    ForgetListReference(ctx);
    // Must come before the blocks are freed: it needs the linkedLists table to find the hosts, and
    // the hosts must drop their pointers to this chain before its items go.
    ForgetHosts(ctx);
    // The list leaves the chain before its items are freed, so FreeChain cannot take it for a live
    // linked list and dispose it again.
    if (ctx->prevList)
        ctx->prevList->nextList = ctx->nextList;
    else
        gLiveLists = ctx->nextList;
    if (ctx->nextList)
        ctx->nextList->prevList = ctx->prevList;
    FreeEditor(ctx);
    ctx->dirty = 0;
    FreeBlocksAndItems(ctx);
    // The record itself stays allocated and can be set up again with InitListContext.
    // FreeListRecord gives back one made by NewListRecord.
    ctx->nextList = nullptr;
    ctx->prevList = nullptr;
    ctx->magic = 0;
    ctx->firstItem = nullptr;
    ctx->lastItem = nullptr;
    ctx->isSetUp = 0;
    return true;
}

void ClearList(ListContext* ctx)
{
    if (!IsLiveList(ctx))
        return;
    // The edit ends first because its text is written back to the selected item, which is found
    // through the lines and must still exist.
    EndListItemEdit(ctx);
    FreeBlocksAndItems(ctx);
    ctx->firstItem = nullptr;
    ctx->lastItem = nullptr;
    ctx->lastSelectKey = 0;
    ctx->lineCount = 0;
    ctx->dirty = 1;
}

// Live lists linked below the chain go with it, records included.
void DisposeListItems(ListContext* ctx, ListItemHandle first) { FreeChain(ctx, first, true); }

// Lists linked below the chain stay alive with their items; only the items that showed them are
// freed.
void FreeUnlinkedItems(ListContext* ctx, ListItemHandle first) { FreeChain(ctx, first, false); }

ListContext* NewListRecord()
{
    // The constructor runs in a block from the toolbox, so the record must go back through
    // FreeListRecord and not through delete. It becomes a live list only with InitListContext.
    void* block = TbPtrNewZeroed(int32_t(sizeof(ListContext)));
    return block ? new (block) ListContext : nullptr;
}

void FreeListRecord(ListContext* ctx)
{
    Ptr block = reinterpret_cast<Ptr>(ctx);
    // A live list is refused, so DisposeList must come first. A block whose size is not that of
    // the record is left alone as well.
    if (ctx != nullptr && !IsLiveList(ctx) && TbPtrGetSize(block) == int32_t(sizeof(ListContext)))
        TbPtrDispose(block);
}

// --- Items -------------------------------------------------------------------------------

ListItemHandle NewListItem(ListContext* ctx, ConstStringPtr text, int16_t number, int16_t annotation, intptr_t data,
    ListDrawProc drawProc, uint8_t enablesOk, uint8_t enablesAux, uint8_t style)
{
    if (!IsLiveList(ctx))
        return nullptr;
    Str255 cut;
    CutText(ctx, text, cut);
    // Sized for the text after the cut, so a longer text set later needs a larger block;
    // SetListItemText sees to that.
    const int32_t size = ListItemBlockSize(cut[0]);
    Handle block = NewHandleChecked(size);
    if (block == nullptr)
        return nullptr;
    // Zeroing leaves the item unlinked, with no sublist and no linked list, collapsed and at level
    // 0. It is in no chain yet; the caller has to put it there.
    std::memset(*block, 0, size_t(size));
    ListItemHandle item = reinterpret_cast<ListItemHandle>(block);
    ListItem& it = I(item);
    it.annotation = annotation;
    it.number = number;
    it.data = data;
    it.drawProc = drawProc;
    it.style = style;
    it.enablesOk = enablesOk;
    it.enablesAux = enablesAux;
    // -1 stands for no colour of its own, and ItemColourAt then answers the list's foreColor.
    it.color = -1;
    std::memcpy(TextOf(item), cut, size_t(cut[0]) + 1);
    ctx->dirty = 1;
    ctx->useOwnResources = 0;
    // Lists that show this one get an entry for the new item at once, so later changes made
    // through them go to their own table and not to the item.
    const int32_t hosts = EntryCount<ListContext*>(ctx->linkedLists);
    for (int32_t i = 0; i < hosts; ++i) {
        ListContext* host = Entries<ListContext*>(ctx->linkedLists)[i];
        if (IsLiveList(host) && host->states)
            AppendEntry(&host->states, StateFromItem(item));
    }
    return item;
}

ListItemHandle AppendListItem(ListContext* ctx, ConstStringPtr text, int16_t number, int16_t annotation,
    intptr_t data, ListDrawProc drawProc, uint8_t enablesOk, uint8_t enablesAux, uint8_t style, ListItemHandle* first,
    ListItemHandle* last)
{
    if (first == nullptr || last == nullptr)
        return nullptr;
    ListItemHandle item = NewListItem(ctx, text, number, annotation, data, drawProc, enablesOk, enablesAux, style);
    if (item == nullptr)
        return nullptr;
    if (*first == nullptr) {
        *first = item;
    } else {
        // A chain may come with a first item but no known last one. For A followed by B with last
        // null, the loop finds B and the new item goes after it.
        ListItemHandle tail = *last;
        if (tail == nullptr)
            for (tail = *first; I(tail).next != nullptr; tail = I(tail).next) {}
        I(tail).next = item;
    }
    *last = item;
    return item;
}

bool SetListItemText(ListContext* ctx, ListItemHandle item, ConstStringPtr text)
{
    if (item == nullptr || !IsLiveList(ctx))
        return false;
    Str255 cut;
    CutText(ctx, text, cut);
    const int32_t size = ListItemBlockSize(cut[0]);
    // The handle stays the same when its block changes size, so chains, lines and states that hold
    // it need no update. If the block can't be resized, the old text is kept.
    if (TbHandleGetSize(H(item)) != size && SetHandleSizeChecked(H(item), size) != noErr)
        return false;
    std::memcpy(TextOf(item), cut, size_t(cut[0]) + 1);
    return true;
}

void GetListItemText(ListItemHandle item, StringPtr out)
{
    // A null item gives an empty string. The caller's buffer needs room for 256 bytes, the longest
    // text and its length byte.
    out[0] = 0;
    if (item != nullptr)
        std::memcpy(out, TextOf(item), size_t(TextOf(item)[0]) + 1);
}

bool InsertListItemBefore(ListContext* ctx, ListItemHandle target, ListItemHandle item)
{
    // An item already in the tree is refused: giving it a new next would cut off the siblings
    // behind it or close the chain on itself.
    if (!IsLiveList(ctx) || target == nullptr || item == nullptr || item == target || ListHoldsItem(ctx, item))
        return false;
    const Place place = PlaceOf(ctx, target);
    if (!place.found)
        return false;
    // No lastItem needs a change in any of the cases below, since the target still follows the new
    // item.
    I(item).next = target;
    if (place.previous) {
        I(place.previous).next = item;
    } else if (place.parent) {
        I(place.parent).sublist = item;
        // For the head of a linked list's chain, that list's own firstItem must move along with
        // the sublist set above.
        if (ListContext* linked = LiveLinkOf(place.parent)) {
            linked->firstItem = item;
            linked->dirty = 1;
        }
    } else {
        ctx->firstItem = item;
    }
    if (place.owner != ctx && IsLiveList(place.owner))
        place.owner->dirty = 1;
    ctx->dirty = 1;
    return true;
}

bool RemoveListItem(ListContext* ctx, ListItemHandle item, uint8_t disposeLinked)
{
    if (!IsLiveList(ctx) || item == nullptr)
        return false;
    // An open edit writes its text into the selected item, possibly the one to be removed, so it
    // ends while that item still exists.
    EndListItemEdit(ctx);
    // The item must be out of its chain before it is freed; otherwise FreeChain would go on to its
    // siblings.
    if (!Unlink(ctx, item))
        return false;
    FreeChain(ctx, item, disposeLinked != 0);
    ctx->lastItem = LastRootItem(ctx);
    ctx->dirty = 1;
    return true;
}

bool DeleteListItem(ListContext* ctx, ListItemHandle item)
{
    // The 0 leaves lists linked below the item alive; only the item and its own sublists are
    // freed.
    if (!RemoveListItem(ctx, item, 0))
        return false;
    RebuildListLines(ctx);
    if (ctx->selectedLine > ctx->lineCount)
        ctx->selectedLine = ctx->lineCount;
    return true;
}

void DeleteSelectedListItem(ListContext* ctx)
{
    if (ListItemHandle item = GetSelectedListItem(ctx))
        DeleteListItem(ctx, item);
}

ListItemHandle CloneItemTree(ListItemHandle first)
{
    struct Job {
        ListItemHandle source;     // a chain to copy
        ListItemHandle parentCopy; // whose sublist the copy becomes; null: the answer
    };
    ListItemHandle result = nullptr;
    std::vector<Job> jobs;
    if (first)
        jobs.push_back({ first, nullptr });
    // Every copy made so far, in no tree order, so a failure can dispose them one by one without
    // following links that are only half set.
    std::vector<ListItemHandle> made;
    while (!jobs.empty()) {
        const Job job = jobs.back();
        jobs.pop_back();
        ListItemHandle previous = nullptr;
        for (ListItemHandle source = job.source; source != nullptr; source = I(source).next) {
            Handle block = nullptr;
            if (!CloneHandleSilentOk(H(source), &block) || block == nullptr) {
                for (ListItemHandle h : made)
                    TbHandleDispose(H(h));
                return nullptr;
            }
            ListItemHandle copy = reinterpret_cast<ListItemHandle>(block);
            made.push_back(copy);
            // The block was copied whole, links included. They are cleared so the copy never
            // points into the source tree.
            ListItem& c = I(copy);
            c.next = nullptr;
            c.sublist = nullptr;
            c.parent = nullptr;
            c.linkedList = nullptr;
            if (previous)
                I(previous).next = copy;
            else if (job.parentCopy)
                I(job.parentCopy).sublist = copy;
            else
                result = copy;
            // The items of a linked list are copied as a plain sublist, so the copy shows the same
            // tree but is tied to no other list. The order of the jobs is free, as each one knows
            // its parent.
            if (ListItemHandle below = SublistOf(source))
                jobs.push_back({ below, copy });
            previous = copy;
        }
    }
    return result;
}

bool CopyListItems(ListContext* src, ListContext* dst)
{
    if (!IsLiveList(src) || !IsLiveList(dst))
        return false;
    // Copied before dst is cleared: a list copied onto itself keeps its items.
    ListItemHandle copy = CloneItemTree(src->firstItem);
    // A null copy means failure only when there was something to copy. An empty source is valid
    // and leaves dst empty.
    if (copy == nullptr && src->firstItem != nullptr)
        return false;
    ClearList(dst);
    dst->firstItem = copy;
    dst->lastItem = LastRootItem(dst);
    return true;
}

// --- Lookup ------------------------------------------------------------------------------

ListItemHandle FindListItemByRef(ListContext* ctx, int32_t ref, uint8_t searchAll)
{
    if (!IsLiveList(ctx))
        return nullptr;
    // Without searchAll, a ref of 0 means the last root item and starts no search. With it, the
    // first item whose ref is 0 is looked for.
    if (ref == 0 && !searchAll)
        return ctx->lastItem;
    return Walk(ctx->firstItem, [&](ListItemHandle h, const auto&) { return I(h).ref == ref; });
}

ListItemHandle FindListItemByNumber(ListContext* ctx, int16_t number)
{
    if (!IsLiveList(ctx))
        return nullptr;
    return Walk(ctx->firstItem, [&](ListItemHandle h, const auto&) { return I(h).number == number; });
}

ListItemHandle FindListItemByData(ListContext* ctx, intptr_t data, int16_t number)
{
    if (!IsLiveList(ctx))
        return nullptr;
    return Walk(ctx->firstItem, [&](ListItemHandle h, const auto&) {
        // kAnyItemNumber matches whatever number the item has. FindAndExpandByData has no such
        // wildcard and needs both values to be equal.
        return I(h).data == data && (number == kAnyItemNumber || I(h).number == number);
    });
}

ListItemHandle FindAndExpandByData(ListContext* ctx, intptr_t data, int16_t number)
{
    if (!IsLiveList(ctx))
        return nullptr;
    return Walk(ctx->firstItem, [&](ListItemHandle h, const std::vector<ListItemHandle>& path) {
        if (I(h).data != data || I(h).number != number)
            return false;
        // Only the items above the match are expanded, in ctx's own states where it keeps them.
        // The match itself stays as it is, and the lines are not rebuilt here.
        for (ListItemHandle above : path)
            SetItemExpanded(above, ctx, true);
        return true;
    });
}

ListItemHandle SublistOf(ListItemHandle item)
{
    if (item == nullptr)
        return nullptr;
    // The linked list's current firstItem is used, since the sublist stored in the item may be out
    // of date once that list has got a new head.
    if (ListContext* linked = LiveLinkOf(item))
        return linked->firstItem;
    return I(item).sublist;
}

ListItemHandle LastRootItem(ListContext* ctx)
{
    if (!IsLiveList(ctx))
        return nullptr;
    ListItemHandle last = nullptr;
    for (ListItemHandle h = ctx->firstItem; h != nullptr; h = I(h).next)
        last = h;
    return last;
}

ListItemHandle ItemAtLine(ListContext* ctx, int16_t line)
{
    if (!IsLiveList(ctx) || line < 1 || line > ctx->lineCount || line > EntryCount<ListItemHandle>(ctx->lines))
        return nullptr;
    return Entries<ListItemHandle>(ctx->lines)[line - 1];
}

int16_t LineOfItem(ListContext* ctx, ListItemHandle item)
{
    if (!IsLiveList(ctx) || item == nullptr)
        return 0;
    // The smaller of the two counts keeps the search inside the table. The answer 0 means that the
    // item has no line, for instance below a collapsed one.
    const int32_t n = std::min<int32_t>(ctx->lineCount, EntryCount<ListItemHandle>(ctx->lines));
    for (int32_t i = 0; i < n; ++i)
        if (Entries<ListItemHandle>(ctx->lines)[i] == item)
            return int16_t(i + 1);
    return 0;
}

ListItemHandle GetSelectedListItem(ListContext* ctx)
{
    return IsLiveList(ctx) ? ItemAtLine(ctx, ctx->selectedLine) : nullptr;
}

ListItemHandle NeighbourOfSelection(ListContext* ctx)
{
    if (!IsLiveList(ctx) || ctx->selectedLine < 1)
        return nullptr;
    if (ListItemHandle after = ItemAtLine(ctx, int16_t(ctx->selectedLine + 1)))
        return after;
    return ItemAtLine(ctx, int16_t(ctx->selectedLine - 1));
}

int16_t CountListItems(ListContext* ctx)
{
    if (!IsLiveList(ctx))
        return 0;
    int32_t n = 0;
    for (ListItemHandle h = ctx->firstItem; h != nullptr; h = I(h).next) {
        ++n;
        // Only root items and those of lists linked to them count; an item's own sublist does not.
        // Three root items, one of them showing a list of 4, give 7.
        if (ListContext* linked = LiveLinkOf(h))
            n += CountListItems(linked);
    }
    // The sum is kept in 32 bits and held at 32767, so a very long list can't wrap to a negative
    // count.
    return int16_t(std::min<int32_t>(n, INT16_MAX));
}

bool ListHoldsItem(ListContext* ctx, ListItemHandle item)
{
    if (!IsLiveList(ctx) || item == nullptr)
        return false;
    return Walk(ctx->firstItem, [&](ListItemHandle h, const auto&) { return h == item; }) != nullptr;
}

// --- Per-list item state -------------------------------------------------------------------

bool IsItemExpanded(ListItemHandle item, ListContext* ctx)
{
    if (item == nullptr)
        return false;
    const ListItemState* s = StateOf(ctx, item);
    return (s ? s->expanded : I(item).expanded) != 0;
}

int16_t GetItemLevel(ListItemHandle item, ListContext* ctx)
{
    if (item == nullptr)
        return 0;
    const ListItemState* s = StateOf(ctx, item);
    return s ? s->level : I(item).level;
}

int32_t GetItemColour(ListItemHandle item, ListContext* ctx)
{
    if (item == nullptr)
        return -1;
    const ListItemState* s = StateOf(ctx, item);
    return s ? s->color : I(item).color;
}

int32_t ItemColourAt(ListContext* ctx, ListItemHandle item, int16_t line)
{
    if (!IsLiveList(ctx))
        return -1;
    if (item == nullptr)
        item = ItemAtLine(ctx, line);
    // A null item, after the lookup by line has failed too, gives -1 here and so the list's
    // foreColor.
    const int32_t colour = GetItemColour(item, ctx);
    return colour == -1 ? ctx->foreColor : colour;
}

void SetItemExpanded(ListItemHandle item, ListContext* ctx, bool on)
{
    SetState(item, ctx, [on](uint8_t& expanded, int16_t&, int32_t&) { expanded = on ? 1 : 0; });
}

void SetItemLevel(ListItemHandle item, ListContext* ctx, int16_t level)
{
    SetState(item, ctx, [level](uint8_t&, int16_t& l, int32_t&) { l = level; });
}

void SetItemColour(ListItemHandle item, ListContext* ctx, int32_t colour)
{
    SetState(item, ctx, [colour](uint8_t&, int16_t&, int32_t& c) { c = colour; });
}

void CollapseSubtree(ListItemHandle item, ListContext* ctx)
{
    if (item == nullptr)
        return;
    SetItemExpanded(item, ctx, false);
    // Every level below is closed as well, so expanding the item again shows its children
    // collapsed.
    Walk(SublistOf(item), [&](ListItemHandle h, const auto&) {
        SetItemExpanded(h, ctx, false);
        return false;
    });
}

// --- Owner binding -------------------------------------------------------------------------

bool SetListFormObject(ListContext* ctx, VFormObject* object)
{
    if (!IsLiveList(ctx))
        return false;
    if (object == nullptr) {
        ctx->formObject = nullptr;
        return true;
    }
    VFormObject_Control* control = dynamic_cast<VFormObject_Control*>(object);
    // A list already bound to another control must be released first; binding it to the same
    // control again is accepted. An object that is no control is refused.
    if (control == nullptr || (ctx->formObject != nullptr && ctx->formObject != control))
        return false;
    ctx->formObject = control;
    return true;
}

VFormObject_Control* TakeListFormObject(ListContext* ctx, const void* key)
{
    if (!IsLiveList(ctx))
        return nullptr;
    VFormObject_Control* object = ctx->formObject;
    // The key decides only whether the binding is cleared. The bound object is answered in both
    // cases, so a non-null answer does not prove that the list was released.
    if (object != nullptr && (key == kAnyListOwner || key == static_cast<const void*>(object->Context())))
        ctx->formObject = nullptr;
    return object;
}

void MarkListDirty(ListContext* ctx)
{
    if (IsLiveList(ctx))
        ctx->dirty = 1;
}

bool IsEditingList(ListContext* ctx) { return IsLiveList(ctx) && ctx->editor != nullptr; }

bool GetMultiSelectAllowed(ListContext* ctx) { return IsLiveList(ctx) && ctx->multiAllowed != 0; }

void SetMultiSelectAllowed(ListContext* ctx, bool on)
{
    if (IsLiveList(ctx))
        ctx->multiAllowed = on ? 1 : 0;
}

bool IsMultiSelectActive(ListContext* ctx) { return IsLiveList(ctx) && ctx->multiActive != 0; }

// --- In-place edit -------------------------------------------------------------------------

void EndListItemEdit(ListContext* ctx)
{
    if (!IsLiveList(ctx) || ctx->editor == nullptr)
        return;
    TbTextEdit* editor = ctx->editor;
    Str255 text;
    // The editor's text has no length byte, so the block's size is its length. 300 bytes are held
    // at 255 here, and SetListItemText then applies the list's own limit.
    const int32_t length = editor->text ? std::min<int32_t>(TbHandleGetSize(editor->text), 255) : 0;
    text[0] = uint8_t(length);
    if (length > 0)
        std::memcpy(text + 1, *editor->text, size_t(length));
    // The text goes to whatever item is selected now, so an edit must be ended before the
    // selection moves.
    SetListItemText(ctx, GetSelectedListItem(ctx), text);
    ctx->lastEditedLine = ctx->selectedLine;
    ctx->handled = 1;
    FreeEditor(ctx);
    if (ctx->formObject)
        ctx->formObject->InvalidateBounds(false);
}

// --- Linked lists --------------------------------------------------------------------------

bool LinkList(ListContext* owner, ListContext* host, ListItemHandle item)
{
    if (!IsLiveList(owner) || !IsLiveList(host) || owner == host)
        return false;
    // A null item means the host's last root item, the same place UnlinkList takes a list from.
    const ListItemHandle at = item != nullptr ? item : host->lastItem;
    if (at == nullptr || (item != nullptr && !ListHoldsItem(host, item)))
        return false;
    // Items of its own below it would be lost under the other list's.
    if (LiveLinkOf(at) == nullptr && I(at).sublist != nullptr)
        return false;
    const int32_t hosts = EntryCount<ListContext*>(owner->linkedLists);
    ListContext* const* shown = hosts ? Entries<ListContext*>(owner->linkedLists) : nullptr;
    // A host is entered once per owner, so showing the same list at a second item is refused.
    // Linking again at the item that already shows it is allowed.
    if (LiveLinkOf(at) != owner && std::find(shown, shown + hosts, host) != shown + hosts)
        return false;
    // Shown under itself, a list's walks would never end.
    const auto showsHost = [&](ListItemHandle h, const auto&) { return I(h).linkedList == host; };
    // The walk goes down through linked lists too, so it also finds a host that is reached only
    // through a third list.
    if (Walk(owner->firstItem, showsHost))
        return false;
    if (LiveLinkOf(at))
        UnlinkListAt(host, at);
    I(at).linkedList = owner;
    I(at).sublist = owner->firstItem;
    SetItemExpanded(host->firstItem, host, true);
    // The table lies with the list being shown and names the lists that show it. ForgetHosts and
    // MarkLinkedListsDirty find the hosts through it.
    AppendEntry(&owner->linkedLists, host);
    // An empty table is enough to make the host keep its own states. The walk below then fills it,
    // and since the link is already set, the owner's items get entries as well.
    if (host->states == nullptr)
        host->states = NewHandleChecked(0);
    Walk(host->firstItem, [&](ListItemHandle h, const auto&) {
        if (host->states && StateOf(host, h) == nullptr)
            AppendEntry(&host->states, StateFromItem(h));
        return false;
    });
    host->dirty = 1;
    return true;
}

void UnlinkList(ListContext* host)
{
    if (IsLiveList(host))
        UnlinkListAt(host, host->lastItem);
}

ListContext* UnlinkListAt(ListContext* host, ListItemHandle at)
{
    if (!IsLiveList(host))
        return nullptr;
    ListContext* former = nullptr;
    if (at != nullptr) {
        former = I(at).linkedList;
        // The sublist is dropped only when it was the linked list's chain; items of the item's own
        // below it stay.
        if (former != nullptr)
            I(at).sublist = nullptr;
        I(at).linkedList = nullptr;
    }
    if (former != nullptr && IsLiveList(former)) {
        bool removed = false;
        // Just one entry for the host goes, so the table stays right if the host is named in it
        // more than once.
        CompactEntries<ListContext*>(former->linkedLists, [&](ListContext* l) {
            if (removed || l != host)
                return true;
            removed = true;
            return false;
        });
    }
    // The states stay while another item still shows a list.
    if (!Walk(host->firstItem, [](ListItemHandle h, const auto&) { return I(h).linkedList != nullptr; }))
        DisposeHandleVariable(&host->states);
    host->dirty = 1;
    // The former list is not disposed. It is handed back for the caller to keep or dispose, and
    // null means that there was none or that it is no longer live.
    return former != nullptr && IsLiveList(former) ? former : nullptr;
}

void MarkLinkedListsDirty(ListContext* ctx)
{
    if (!IsLiveList(ctx))
        return;
    // The table names the lists that show ctx, not those ctx shows: a change in ctx also puts
    // their lines out of date. ctx itself is not marked here.
    const int32_t n = EntryCount<ListContext*>(ctx->linkedLists);
    for (int32_t i = 0; i < n; ++i) {
        ListContext* host = Entries<ListContext*>(ctx->linkedLists)[i];
        if (IsLiveList(host))
            host->dirty = 1;
    }
}
