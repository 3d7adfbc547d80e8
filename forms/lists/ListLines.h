// The visible lines of a list: the flat array `lines` built from the item tree, one
// entry per shown item, from the root chain down through expanded sublists (a pop-up
// list shows every sublist), with linked lists' chains in place of the sublists of the
// items that show them and hidden items left out.
//
// Building sets, per shown item, its level (in the list's states entry when it has
// one) and its parent, and per chain `chainHasSublists`; per list `hasHierarchy`,
// `lineCount` and `rebuildCount`; each linked list met below an item gets the number of
// lines its chain gave here and is no longer dirty, and every list showing this one's
// items becomes dirty. Lines never exceed 32767.
#pragma once

#include "forms/lists/ListContext.h"

// Rebuilds now: ends an in-place edit first (storing it) unless keepEditing, clears
// editPending and hasHierarchy, and builds the lines. Nothing for a dead list.
void RebuildListLines(ListContext* ctx);
// Rebuilds when the list is dirty, or has items and no lines yet; true when it did.
bool UpdateListIfNeeded(ListContext* ctx);
// True while ctx's lines are being built.
bool IsRebuildingList(const ListContext* ctx);
