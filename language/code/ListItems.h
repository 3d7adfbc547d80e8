// Marking, unlinking, deleting and moving the items of a hierarchical list, over the
// list engine's chain (ListServices.h). Lists and items are the engine's own records.
#pragma once

#include <cstdint>

// Items of the whole tree whose mark is not 0; 0 while the list is being rebuilt.
int32_t CountItemsWithMark(void* list);
void ClearItemMarks(void* list);
// The current line's item: unmarked, it gets the next mark (1 + the marked count);
// marked, it loses its mark and the marks above it move down by one. The marked count.
int32_t ToggleCurrentItemMark(void* list);

// The item whose next link or sub-item link leads to `item`, searched from `chain`
// through the sub-items.
bool FindPreviousItem(void* chain, void* item, void** previous);
// Takes the item (with its sub-items) out of the list's chain.
bool UnlinkItem(void* list, void* item);
// UnlinkItem, and the list's last pointer repaired.
bool RemoveListItem(void* list, void* item);
// Removes and frees the item at the line; with `refresh`, lays the list out again and
// clears the current line when it fell off the end.
bool DeleteListItem(void* list, int32_t line, bool refresh);

enum : int32_t {
    kMoveToEnd = -1,
    kMoveOut = -2,
};
// Moves the item at `line`: to the end of the chain (kMoveToEnd), out of the list
// (kMoveOut, the item given in `removed`), or in front of the item at line `target`
// (after the item whose link led there). An item is never moved into its own
// sub-items. The list is marked changed, its current line cleared and redrawn.
bool MoveListItem(void* list, int32_t line, int32_t target, void** removed);
