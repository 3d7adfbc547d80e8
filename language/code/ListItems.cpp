/*
 * Counts, clears and toggles item marks, and unlinks, deletes and moves items, through the links
 * gHierListServices gives. ForEachItem is the walk behind the marks and the searches. Removal goes
 * in layers: UnlinkItem redirects the link that led to the item, RemoveListItem repairs the list's
 * last pointer, and deleting and moving build on that. Marks are a numbering from 1 up, and
 * toggling closes the gap an unmarked item leaves.
 */
#include "language/code/ListItems.h"

#include "language/services/ListServices.h"

namespace {

// Lists nest a few levels; a damaged chain that leads back on itself must not send a
// walk round for ever.
constexpr int kDepthLimit = 64;
constexpr int32_t kChainLimit = 1 << 24;

HierListServices& L() { return gHierListServices; }

template <typename F>
void ForEachItem(void* chain, F&& f, int depth = 0)
{
    if (depth > kDepthLimit)
        return;
    int32_t steps = 0;
    // The next link is read after f has run, so f must not unlink or free the item. The step limit
    // counts one chain, not the whole tree.
    for (void* item = chain; item != nullptr && steps < kChainLimit; item = L().NextItem(item), ++steps) {
        f(item);
        ForEachItem(L().SubItems(item), f, depth + 1);
    }
}

bool Contains(void* chain, void* sought)
{
    bool found = false;
    ForEachItem(chain, [&](void* item) { found = found || item == sought; });
    return found;
}

} // namespace

int32_t CountItemsWithMark(void* list)
{
    if (list == nullptr || L().IsRebuilding(list))
        return 0;
    int32_t n = 0;
    ForEachItem(L().FirstItem(list), [&](void* item) { n += L().ItemMark(item) != 0; });
    return n;
}

void ClearItemMarks(void* list)
{
    if (list != nullptr)
        ForEachItem(L().FirstItem(list), [](void* item) { L().SetItemMark(item, 0); });
}

int32_t ToggleCurrentItemMark(void* list)
{
    const int32_t marked = CountItemsWithMark(list);
    void* item = list ? L().ItemAtLine(list, L().CurrentLine(list)) : nullptr;
    if (item == nullptr || L().IsRebuilding(list))
        return marked;
    const int16_t mark = L().ItemMark(item);
    if (mark == 0) {
        L().SetItemMark(item, int16_t(marked + 1));
        return marked + 1;
    }
    // With marks 1, 2 and 3, toggling the item marked 2 clears it, turns 3 into 2 and answers 2.
    L().SetItemMark(item, 0);
    ForEachItem(L().FirstItem(list), [&](void* other) {
        const int16_t m = L().ItemMark(other);
        if (m > mark)
            L().SetItemMark(other, int16_t(m - 1));
    });
    return marked - 1;
}

bool FindPreviousItem(void* chain, void* item, void** previous)
{
    void* found = nullptr;
    if (item != nullptr)
        ForEachItem(chain, [&](void* candidate) {
            // The match is either the item before or the parent whose first sub-item this is, so
            // callers test which link to change. The first item of the chain has neither, which is
            // why UnlinkItem treats it apart.
            if (found == nullptr && (L().NextItem(candidate) == item || L().SubItems(candidate) == item))
                found = candidate;
        });
    if (previous)
        *previous = found;
    return found != nullptr;
}

bool UnlinkItem(void* list, void* item)
{
    if (list == nullptr || item == nullptr)
        return false;
    void* first = L().FirstItem(list);
    if (first == item) {
        L().SetFirstItem(list, L().NextItem(item));
    } else {
        void* previous = nullptr;
        if (!FindPreviousItem(first, item, &previous))
            return false;
        if (L().NextItem(previous) == item)
            L().SetNextItem(previous, L().NextItem(item));
        else
            L().SetSubItems(previous, L().NextItem(item));
    }
    // Cut so that the item does not bring its old followers along when it is put in elsewhere; its
    // sub-items stay attached.
    L().SetNextItem(item, nullptr);
    return true;
}

bool RemoveListItem(void* list, void* item)
{
    if (!UnlinkItem(list, item))
        return false;
    if (L().LastItem(list) == item) {
        void* last = nullptr;
        int32_t steps = 0;
        // Only the top chain is walked: after removing C from A, B, C the last item is B, and an
        // emptied list gets null.
        for (void* i = L().FirstItem(list); i != nullptr && steps < kChainLimit; i = L().NextItem(i), ++steps)
            last = i;
        L().SetLastItem(list, last);
    }
    return true;
}

bool DeleteListItem(void* list, int32_t line, bool refresh)
{
    void* item = list ? L().ItemAtLine(list, line) : nullptr;
    if (item == nullptr || !RemoveListItem(list, item))
        return false;
    L().DisposeItem(item, false);
    if (refresh) {
        L().Refresh(list);
        if (L().CurrentLine(list) > L().LineCount(list))
            L().SetCurrentLine(list, 0);
    }
    return true;
}

bool MoveListItem(void* list, int32_t line, int32_t target, void** removed)
{
    if (removed)
        *removed = nullptr;
    void* item = list ? L().ItemAtLine(list, line) : nullptr;
    if (item == nullptr)
        return false;
    void* before = nullptr;
    if (target != kMoveToEnd && target != kMoveOut) {
        before = L().ItemAtLine(list, target);
        // Into itself or its own sub-items the chain would close on itself.
        if (before == nullptr || before == item || Contains(L().SubItems(item), before))
            return false;
    }
    if (!RemoveListItem(list, item))
        return false;
    if (target == kMoveOut) {
        if (removed)
            *removed = item;
    } else if (target == kMoveToEnd) {
        // Read after the removal, so moving the last item to the end finds its former neighbour,
        // or null when it was alone.
        void* last = L().LastItem(list);
        if (last == nullptr)
            L().SetFirstItem(list, item);
        else
            L().SetNextItem(last, item);
        L().SetLastItem(list, item);
    } else {
        void* first = L().FirstItem(list);
        void* previous = nullptr;
        // Moving A before C in A, B, C first leaves B, C, then links B to A and A to C. A target
        // that heads a sub-list is reached through its parent, so the sub-item link changes
        // instead.
        if (first == before)
            L().SetFirstItem(list, item);
        else if (FindPreviousItem(first, before, &previous) && L().NextItem(previous) == before)
            L().SetNextItem(previous, item);
        else if (previous != nullptr)
            L().SetSubItems(previous, item);
        L().SetNextItem(item, before);
    }
    L().MarkChanged(list);
    L().SetCurrentLine(list, 0);
    L().Refresh(list);
    return true;
}
