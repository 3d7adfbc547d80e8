// The placement a movable picture carries with it: a 6-byte trailer at the end of the
// stored picture, big-endian vertical offset, horizontal offset and transfer mode, so
// that offset and mode travel with the value. A picture shorter than the trailer has
// none; writing one to it appends it.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

inline constexpr int32_t kPictureTrailerSize = 6;
// The mode word while the picture is being moved.
inline constexpr uint16_t kPictureMovingMode = 512;

struct PictureTrailer {
    int16_t v = 0, h = 0;
    uint16_t mode = 0;
};

// Whether the picture's data is long enough to hold a trailer.
bool HasPictureTrailer(Handle picture);
// Grows the picture by 6 bytes and writes the trailer there; false when the handle
// cannot grow (the picture is left as it was).
bool AppendPictureTrailer(Handle picture, const PictureTrailer& trailer);
// Rewrites the trailer in place, appending one to a picture that has none.
bool WritePictureTrailer(Handle picture, const PictureTrailer& trailer);
// The offset of the trailer, or (0, 0) without one.
TbPoint ReadPictureOffset(Handle picture);
// The trailer's mode, or 0 without one.
uint16_t ReadPictureMode(Handle picture);
bool ReadPictureTrailer(Handle picture, PictureTrailer* trailer);

// A move of the mouse from `start` to `now` that starts dragging the picture: 3 pixels
// or more on either axis.
bool PictureMoveStarted(TbPoint start, TbPoint now);

// The cursor while a picture is moved.
inline constexpr int16_t kMovePictureCursor = 803;
// The chooser window's title: item 4 of 'STR#' 15.
void TransferModeWindowTitle(StringPtr out);

// The transfer-mode chooser: 8 cells of 75 x 60 pixels in 2 rows of 4, cell i for the
// pattern mode 8 + i. The cell under a point of the chooser's content, or -1.
int16_t TransferModeCellAt(TbPoint point);
// Draws the 8 cells into the current port, the cell of `currentMode` framed in blue
// with a 2 x 2 pen, the others in a 1-pixel black frame.
void DrawTransferModeCells(uint16_t currentMode);
// The answer of the chooser for a click at `point` (the content's coordinates, or none
// for the close box): true with the new mode when a cell was chosen that differs from
// the current mode.
bool ChooseTransferModeAt(const TbPoint* point, uint16_t currentMode, uint16_t* newMode);
