// Sorting a list's item tree by text at every level, the selection kept in the list
// and in every list showing its items.
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"

#include "framework/text/TextCompare.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

ListItem& I(ListItemHandle h) { return **h; }

// -1, 0 or 1 as a's text is before, equal to or after b's.
int Order(ListItemHandle a, ListItemHandle b)
{
    Str255 ta, tb;
    GetListItemText(a, ta);
    GetListItemText(b, tb);
    const int16_t r = CompareObjectNames(ta, tb);
    // CompareObjectNames answers 0 for equal texts and 1 when a comes after b; every other value
    // is taken as before, so callers can test the sign alone.
    return r == 0 ? 0 : (r == 1 ? 1 : -1);
}

// Sorts v[low..high] in place, both ends included. Equal texts may change places here, so the
// stable order goes through std::stable_sort instead.
void Quicksort(std::vector<ListItemHandle>& v, int32_t low, int32_t high, bool ascending)
{
    while (low < high) {
        // A copy of the handle, so the swaps below cannot change the pivot while items are still
        // compared with it.
        const ListItemHandle pivot = v[size_t((low + high) / 2)];
        int32_t i = low, j = high;
        while (i <= j) {
            // Both scans stop at a text equal to the pivot, so on the first pass the pivot itself
            // keeps them inside the range.
            while (ascending ? Order(pivot, v[size_t(i)]) > 0 : Order(pivot, v[size_t(i)]) < 0)
                ++i;
            while (ascending ? Order(v[size_t(j)], pivot) > 0 : Order(v[size_t(j)], pivot) < 0)
                --j;
            if (i <= j)
                std::swap(v[size_t(i++)], v[size_t(j--)]);
        }
        if (low < j)
            Quicksort(v, low, j, ascending);
        // The left part went to the recursive call; the loop carries on with the right part
        // instead of recursing again.
        low = i;
    }
}

// Sorts the chain from first; answers the new head. Sublists are sorted the same way.
ListItemHandle SortChain(ListItemHandle first, bool ascending, bool stable)
{
    std::vector<ListItemHandle> items;
    for (ListItemHandle h = first; h != nullptr; h = I(h).next)
        items.push_back(h);
    if (items.size() > 1) {
        if (stable)
            std::stable_sort(items.begin(), items.end(),
                [ascending](ListItemHandle a, ListItemHandle b) { return ascending ? Order(a, b) < 0 : Order(a, b) > 0; });
        else
            Quicksort(items, 0, int32_t(items.size()) - 1, ascending);
        for (size_t i = 0; i + 1 < items.size(); ++i)
            I(items[i]).next = items[i + 1];
        // The new last item may have had a follower in the old order; that link, left in place,
        // would turn the chain into a loop.
        I(items.back()).next = nullptr;
    }
    for (ListItemHandle h : items) {
        ListItemHandle below = SublistOf(h);
        if (below == nullptr)
            continue;
        ListItemHandle head = SortChain(below, ascending, stable);
        I(h).sublist = head;
        // An item that shows a linked list shares its chain with that list, so the list must take
        // the new head and end too, or it would start in the middle of the sorted chain.
        if (ListContext* linked = I(h).linkedList; linked != nullptr && IsLiveList(linked)) {
            linked->firstItem = head;
            linked->lastItem = LastRootItem(linked);
            linked->dirty = 1;
        }
    }
    return items.empty() ? nullptr : items.front();
}

std::vector<ListContext*> Hosts(ListContext* ctx)
{
    std::vector<ListContext*> out;
    if (ctx->linkedLists == nullptr)
        return out;
    // The handle's bytes are a packed array of list pointers: with 8-byte pointers, 24 bytes are
    // three lists.
    const auto* p = reinterpret_cast<ListContext* const*>(*ctx->linkedLists);
    const size_t n = size_t(TbHandleGetSize(ctx->linkedLists)) / sizeof(ListContext*);
    for (size_t i = 0; i < n; ++i)
        if (IsLiveList(p[i]))
            out.push_back(p[i]);
    return out;
}

void Sort(ListContext* ctx, bool ascending, bool stable)
{
    if (!IsLiveList(ctx))
        return;
    EndListItemEdit(ctx);
    const bool hadLines = ctx->lines != nullptr;
    // The selection is noted as an item, not as a line number, since the sort gives the item
    // another line. The hosts' selections are noted below for the same reason.
    ListItemHandle noted = GetSelectedListItem(ctx);
    std::vector<std::pair<ListContext*, ListItemHandle>> hosts;
    for (ListContext* host : Hosts(ctx))
        hosts.push_back({ host, host->lines != nullptr ? GetSelectedListItem(host) : nullptr });
    ctx->dirty = 1;
    MarkLinkedListsDirty(ctx);
    ctx->firstItem = SortChain(ctx->firstItem, ascending, stable);
    ctx->lastItem = LastRootItem(ctx);
    // A host's item that shows this list follows the new head.
    for (auto& [host, item] : hosts) {
        for (ListItemHandle h = host->firstItem; h != nullptr; h = I(h).next)
            if (I(h).linkedList == ctx)
                I(h).sublist = ctx->firstItem;
    }
    if (hadLines) {
        RebuildListLines(ctx);
        if (noted != nullptr)
            SelectListItem(ctx, noted, false, -1);
    }
    for (auto& [host, item] : hosts) {
        if (host->lines == nullptr && item == nullptr)
            continue;
        RebuildListLines(host);
        if (item != nullptr)
            SelectListItem(host, item, false, -1);
    }
}

} // namespace

void SortList(ListContext* ctx, bool ascending) { Sort(ctx, ascending, false); }

void SortListStable(ListContext* ctx, bool ascending) { Sort(ctx, ascending, true); }
