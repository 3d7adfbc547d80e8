// The cells of a picture cut into a grid (picture buttons and picture menus): cells run
// along a row first, integer remainders go to the later cells.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// The rectangle of cell `cell` (1-based) of a frame cut into columns x rows, cells
// `spacingH` and `spacingV` apart; false when the cell is outside 1..columns x rows. When
// the width leaves a remainder of 1 over the columns, each cell reaches one pixel
// further right (the same for rows).
bool GetPictureCellRect(const TbRect& frame, int32_t columns, int32_t rows, int32_t cell, int32_t spacingH,
    int32_t spacingV, TbRect* out);
// The 1-based cell under a point of the frame; `fallback` outside it.
int32_t CellAtPoint(const TbRect& frame, int32_t columns, int32_t rows, int32_t fallback, TbPoint point);
// Where the whole picture (its frame at 0, 0) is drawn so that cell `cell` lands on
// `dest`; false for a cell outside the grid.
bool PictureRectForCell(const TbRect& pictureFrame, int32_t columns, int32_t rows, int32_t cell,
    const TbRect& dest, TbRect* out);
