// Picture buttons (subtype 27) and picture menus (17): one picture cut into a grid of
// cells. A button's value is its 0-based frame, a menu's the 1-based cell chosen (0
// none). Cells run along a row first; integer remainders go to the later cells.
#pragma once

#include "forms/runtime/PictureCells.h"
#include "toolbox/Types.h"

#include <cstdint>

struct TbMenu;
class VFormObject_PictureMenuButtonBase;
class VPictureButtonInfoBlock;

namespace appearance {

inline constexpr int16_t kPictureMenuFirstId = 2578;

// The frames a picture button steps through: columns x rows, 2 when that is 1, one less
// with flag 0x80, one less again with flag 0x10 while still above 2.
int32_t PictureButtonFrames(const VPictureButtonInfoBlock& block);

// A click on a picture button (`point` null: the keyboard's single step): the frames
// follow the mouse while the button is held (flag 0x01 on every 8 ticks; flag 0x02
// loops; two frames toggle; shift steps back); released, the value is the frame shown,
// or 0 with flag 0x20. With a period the click changes nothing and answers true. False
// without a picture, for a grid without cells, or when disabled.
bool TrackPictureButton(VFormObject_PictureMenuButtonBase& object, const TbPoint* point, bool shift);
// Pops the picture up as menu 2578 (or the first free id above) at a global point; a
// chosen cell other than the value becomes the value. True when a cell was chosen.
bool PopUpPictureMenu(VFormObject_PictureMenuButtonBase& object, TbPoint globalPoint);
// The pop-up's definition: draw (0 and 16967, the current cell framed grey, the chosen
// one white and black), choose (1: the cell under the point, 0 outside), size (2: the
// picture and its margins), place (3).
void PictureMenuDefinition(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint, int16_t* whichItem);

} // namespace appearance
