// How the lines of the picture and object lists draw themselves: the item's icon at
// the left when it has one, its number right-aligned in a column as wide as "-99999",
// then its name cut to what is left of the line, all vertically centred; a selected
// line in the list's highlight with the look's text colour 28.
#pragma once

#include "forms/lists/ListEngine.h"

// The items' drawing routine (ListItem::drawProc).
void DrawListItemWithIcon(ListDrawRecord* record);
// How far such a line's name starts after where the list puts an item's text (the
// number column and its gap), in the list's font: in-place editing starts there.
int16_t ListItemWithIconNameIndent(ListContext* list);
