// What the form editor shows of a tab control, a bevel button and a pop-up list while
// the form is laid out: the control drawn by a look from what the layout object holds,
// with no variable behind it.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

namespace appearance {

class VI_Handler;

// The part of a layout object a preview reads (the design layer fills it from its own
// object: this layer cannot see that type).
struct PreviewObject {
    uint8_t kind = 0;           // the control kind (16 tabs, 18 to 20 bevels, 7 and 26 pop-ups)
    TbRect bounds { 0, 0, 0, 0 };
    int16_t fontNumber = 0, fontSize = 0, fontStyle = 0;
    int32_t foreColor = -1, backColor = -2; // colour codes
    ConstStringPtr text = nullptr;          // a bevel's whole parameter text; null for none
};

// The tabs of `labels`, an 'STR#' block in host order (count, then that many Pascal
// strings; a count running past the block is cut to the strings it holds), else the one
// `label`; the first tab selected, in the object's font, enabled. Nothing with neither.
void DrawTabControlPreview(const PreviewObject& object, const TbRect& rect, Handle labels, ConstStringPtr label,
    VI_Handler* look);
// A bevel button of the object's kind (drawing class 15) in its font, its title and
// pictures read from the object's parameter text, enabled and off.
void DrawBevelPreview(const PreviewObject& object, const TbRect& rect, VI_Handler* look);
// A pop-up list (drawing class 19) of the object's kind, bounds, font and colours showing
// `title`.
void DrawPopUpPreview(const PreviewObject& object, ConstStringPtr title, VI_Handler* look = nullptr);

} // namespace appearance
