// Small drawing chores the form editor's objects share: their colours as RGB, pattern
// fills in two colours, the classic pen (it hangs right and down from its point) and
// the patterns of 'PAT#' 9000.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

class VPainter;
namespace appearance {
class VIObj;
}

namespace objpaint {

// An object colour (0x00RRGGBB; -1 the standard fore colour, -2 the standard back
// colour) as the painter's RGB value.
uint32_t ColorRGB(int32_t color, bool back);
// (x, y, width, height) painted with the pattern: 1 bits in fore, 0 bits in back.
void PaintPattern(VPainter& painter, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t pattern[8],
    uint32_t fore, uint32_t back);
// A solid axis-aligned segment one pixel wide, both ends included.
void Segment(VPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t rgb);
// The rect framed inside its edges by a pen of pw x ph.
void FramePen(VPainter& painter, const TbRect& r, int16_t pw, int16_t ph, const uint8_t pattern[8], uint32_t fore,
    uint32_t back);
// A line from (x1, y1) to (x2, y2) drawn with a pen of pw x ph.
void PenLine(VPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t pw, int16_t ph,
    const uint8_t pattern[8], uint32_t fore, uint32_t back);

// The object's font (toolbox number), size in points and style bits in the painter.
void UseFont(VPainter& painter, int16_t font, int16_t size, int16_t style);

// The 1-based position of the pattern in 'PAT#' 9000, 0 when it is not there.
int16_t PatternIndex(const uint8_t pattern[8]);
// Pattern n (1-based) of the list; false when the list has no such entry.
bool PatternAt(int16_t n, uint8_t pattern[8]);

// A badge picture at (x, y) at its own size (a marker's square when it names none); its
// width in `width`. False when the program lacks it.
bool DrawBadge(VPainter& painter, int16_t id, int32_t x, int32_t y, int32_t* width);
// The entry-order badge at (x, y): picture 443 + the number's digits with the number
// over it in white, font 1, 9 points; its width in `width`. False when the number is
// below 1 or the program lacks the picture.
bool DrawEntryOrderBadge(VPainter& painter, int32_t x, int32_t y, int32_t number, int32_t* width);

// The interface object drawn by its look into the painter (its rectangle in the
// painter's coordinates): the look draws on a port over a copy of what lies there,
// `margin` pixels round the rectangle included for the frames drawn outside it, and
// the result is copied back. False when the rectangle is empty.
bool DrawLookObject(VPainter& painter, appearance::VIObj& object, int32_t margin = 4);

} // namespace objpaint
