// Building the visible lines of a list from its item tree.
#include "forms/lists/ListLines.h"

#include "framework/memory/HandleWrappers.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <vector>

namespace {

const ListContext* gRebuilding = nullptr;

constexpr size_t kMostLines = 32767;

ListItem& I(ListItemHandle h) { return **h; }

// The live list an item shows; a dead link is cleared with the sublist.
ListContext* LiveLink(ListItemHandle item)
{
    ListItem& it = I(item);
    if (it.linkedList != nullptr && !IsLiveList(it.linkedList)) {
        it.linkedList = nullptr;
        it.sublist = nullptr;
    }
    return it.linkedList;
}

// A collapsed item whose dirty linked list gives no lines: the items of that list's
// chain take the item as parent and are collapsed here, down through the dirty lists
// they show in turn; each such list counts no lines and is clean.
void CollapseLinkedBelow(ListContext* ctx, ListItemHandle item, ListContext* linked)
{
    struct Job {
        ListItemHandle parent;
        ListContext* list;
    };
    std::vector<Job> jobs { { item, linked } };
    while (!jobs.empty()) {
        const Job job = jobs.back();
        jobs.pop_back();
        for (ListItemHandle h = job.list->firstItem; h != nullptr; h = I(h).next) {
            I(h).parent = job.parent;
            SetItemExpanded(h, ctx, false);
            ListContext* below = LiveLink(h);
            if (below != nullptr && below->dirty)
                jobs.push_back({ h, below });
        }
        job.list->lineCount = 0;
        job.list->dirty = 0;
    }
}

// One chain being built: its first item (for the pass over the whole chain at its
// end), the next item to look at, the depth and parent of its items, and the linked
// list whose chain it is (which gets the count of lines it gave).
struct Chain {
    ListItemHandle first;
    ListItemHandle next;
    ListItemHandle stop; // a hidden item whose linked list took the rest of the chain
    int16_t depth;
    ListItemHandle parent;
    ListContext* linked;
    size_t firstLine;
    bool anySublist;
};

void BuildLines(ListContext* ctx, std::vector<ListItemHandle>& lines)
{
    std::vector<Chain> chains;
    chains.push_back({ ctx->firstItem, ctx->firstItem, nullptr, 0, nullptr, nullptr, 0, false });
    while (!chains.empty()) {
        Chain& chain = chains.back();
        ListItemHandle item = chain.next;
        if (item == nullptr) {
            const Chain done = chain;
            chains.pop_back();
            if (done.anySublist)
                for (ListItemHandle h = done.first; h != nullptr; h = h == done.stop ? nullptr : I(h).next)
                    I(h).chainHasSublists = 1;
            if (done.linked) {
                done.linked->lineCount = int16_t(lines.size() - done.firstLine);
                done.linked->dirty = 0;
            }
            continue;
        }
        chain.next = I(item).next;
        I(item).chainHasSublists = 0;
        if (I(item).hidden) {
            // A hidden item's linked list stands in for the rest of its chain.
            if (ListContext* linked = LiveLink(item)) {
                chain.next = nullptr;
                chain.stop = item;
                const Chain rest { linked->firstItem, linked->firstItem, nullptr, chain.depth, chain.parent, nullptr,
                    lines.size(), false };
                chains.push_back(rest);
            }
            continue;
        }
        const int16_t depth = chain.depth;
        const ListItemHandle parent = chain.parent;
        SetItemLevel(item, ctx, depth);
        I(item).parent = parent;
        if (lines.size() < kMostLines)
            lines.push_back(item);
        ListContext* linked = LiveLink(item);
        if (linked)
            I(item).sublist = linked->firstItem;
        const ListItemHandle below = I(item).sublist;
        if (below == nullptr)
            continue;
        ctx->hasHierarchy = 1;
        chain.anySublist = true;
        if (IsItemExpanded(item, ctx) || ctx->kind == kListPopUp) {
            chains.push_back({ below, below, nullptr, int16_t(depth + 1), item, linked, lines.size(), false });
        } else if (linked) {
            if (linked->dirty)
                CollapseLinkedBelow(ctx, item, linked);
            linked->lineCount = 0;
            linked->dirty = 0;
        }
    }
}

} // namespace

void RebuildListLines(ListContext* ctx)
{
    if (!IsLiveList(ctx))
        return;
    if (!ctx->keepEditing)
        EndListItemEdit(ctx);
    ctx->editPending = 0;
    ctx->hasHierarchy = 0;
    std::vector<ListItemHandle> lines;
    const ListContext* outer = gRebuilding;
    gRebuilding = ctx;
    BuildLines(ctx, lines);
    gRebuilding = outer;
    DisposeHandleVariable(&ctx->lines);
    const int32_t bytes = int32_t(lines.size() * sizeof(ListItemHandle));
    ctx->lines = NewHandleChecked(bytes);
    if (ctx->lines != nullptr && bytes > 0)
        std::memcpy(*ctx->lines, lines.data(), size_t(bytes));
    ctx->lineCount = ctx->lines != nullptr ? int16_t(lines.size()) : int16_t(0);
    ctx->dirty = 0;
    ++ctx->rebuildCount;
    MarkLinkedListsDirty(ctx);
}

bool UpdateListIfNeeded(ListContext* ctx)
{
    if (!IsLiveList(ctx))
        return false;
    if (!ctx->dirty && (ctx->lines != nullptr || ctx->firstItem == nullptr))
        return false;
    RebuildListLines(ctx);
    return true;
}

bool IsRebuildingList(const ListContext* ctx) { return ctx != nullptr && ctx == gRebuilding; }
