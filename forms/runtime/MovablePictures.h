// Pictures the user moves inside a picture field or variable shown "on background"
// (display format 3): the offset and transfer mode live in the picture's own trailer
// (forms/runtime/PictureTrailer.h), so they travel with the value. A drag moves the
// picture; a double-click chooses its mode in the transfer-mode window.
#pragma once

#include "forms/runtime/PictureTrailer.h"

class VFormObject_Control;

// The display format under which a picture is moved and drawn at its stored offset:
// the "on background" format, its number kept as stored forms hold it.
inline constexpr int16_t kMovablePictureFormat = 3;

// Whether the object is a field or variable that shows a picture in that format.
bool IsMovablePicture(VFormObject_Control& object);

// A mouse-down at `point` (window coordinates) in such an object: a double-click asks
// for a transfer mode; a press moved 3 pixels or more drags the picture until the
// release, each move stored and drawn. Without a picture, or in another format, the
// object is only redrawn.
void TrackPictureInObject(VFormObject_Control& object, TbPoint point, bool doubleClick);

// The transfer-mode window (300 x 120 at (100, 60), its title item 4 of 'STR#' 15):
// true with the chosen mode when a cell other than `currentMode` is clicked; the close
// box or the escape key cancel.
bool ChooseTransferMode(uint16_t currentMode, uint16_t* chosen);

// Writes the mode into the picture's trailer (appending one when the picture has
// none), stores the picture back into the object's value (a field's record counts as
// changed) and redraws the object. False when the value cannot be stored.
bool CommitPictureTrailer(VFormObject_Control& object, Handle picture, uint16_t mode);

// Where a picture drawn "on background" starts in `rect`: its stored offset from the
// rectangle's top left.
TbRect MovablePictureFrame(Handle picture, const TbRect& rect, const TbRect& pictureFrame);
