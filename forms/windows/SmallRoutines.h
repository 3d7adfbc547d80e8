// Small routines other layers call: placing a control without drawing it, lending the
// windows of one process to another and giving them back, a centred framed icon, and
// a half-bright copy of a colour table.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

struct TbControl;

// Moved and resized with its visible byte cleared, so nothing is drawn.
void SetControlBounds(TbControl* control, const TbRect& rect);

// give back false: every window of `owner` goes to `newOwner`, remembering `owner`;
// true: every window lent by `owner` comes back to it.
void ReassignWindowOwner(int32_t owner, int32_t newOwner, bool giveBack);

// Colour icon 400 (flag set) or 401 centred in the rectangle on the look's colour 17,
// framed in grey.
void DrawCentredFramedIcon(const TbRect& rect, bool flag);

// A colour table in its stored form (big-endian): 32-bit seed, 16-bit flags, 16-bit
// count - 1, then per entry a 16-bit value and red, green and blue.
inline constexpr int32_t kColourTableHeader = 8;
inline constexpr int32_t kColourTableEntry = 8;

// What a pixel map holds of its colours: its table.
struct APixelMapColours {
    Handle table = nullptr;
};

// The dimmed copy and the table it replaced in the pixel map.
struct ADimmedColourTable {
    Handle table = nullptr;
    Handle replaced = nullptr;
};

// The holder takes the pixel map's table, which the pixel map gives up for a copy;
// the copy is halved unless bit 15 of its flags is set (a table shorter than its
// count says is copied but not halved). Made once per holder; true when the holder
// has a table.
bool MakeDimmedColourTable(ADimmedColourTable* holder, APixelMapColours* pixelMap);
