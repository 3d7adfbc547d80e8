/*
 * Grid arithmetic for pictures cut into cells: it finds a cell's rectangle, the cell under a
 * point, and the place of a whole picture that puts one cell on a destination. The last of these
 * uses the first on a frame moved to 0, 0. Nothing is drawn and no state is kept.
 */
#include "forms/runtime/PictureCells.h"

#include "toolbox/Ports.h"

#include <algorithm>

namespace {

int16_t Narrow(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// One axis of a cell: from lo to hi cut into n parts, part k (0-based).
void CellEdges(int32_t lo, int32_t hi, int32_t n, int32_t k, int32_t spacing, int32_t* first, int32_t* last)
{
    int32_t end = hi, extra = 0;
    // A remainder of 1 is taken off the end and added to each cell instead, so neighbours overlap
    // by a pixel: 0 to 10 in 3 parts gives 0-4, 3-7 and 6-10. A remainder of 2 is spread: 0 to 11
    // gives 0-3, 3-7 and 7-11.
    if ((hi - lo) % n == 1) {
        end = hi - 1;
        extra = 1;
    }
    int32_t x = lo, c = n;
    for (int32_t i = 0; i < k; ++i) {
        x += (end - x) / c + spacing;
        --c;
    }
    *first = x;
    *last = x + (end - x) / std::max(c, 1) + extra;
}

} // namespace

bool GetPictureCellRect(const TbRect& frame, int32_t columns, int32_t rows, int32_t cell, int32_t spacingH,
    int32_t spacingV, TbRect* out)
{
    if (columns < 1 || rows < 1 || cell < 1 || int64_t(cell) > int64_t(columns) * rows)
        return false;
    const int32_t k = (cell - 1) % columns, j = (cell - 1) / columns;
    int32_t left, right, top, bottom;
    CellEdges(frame.left, frame.right, columns, k, spacingH, &left, &right);
    CellEdges(frame.top, frame.bottom, rows, j, spacingV, &top, &bottom);
    *out = TbRect { Narrow(top), Narrow(left), Narrow(bottom), Narrow(right) };
    return true;
}

int32_t CellAtPoint(const TbRect& frame, int32_t columns, int32_t rows, int32_t fallback, TbPoint point)
{
    if (columns < 1 || rows < 1 || !TbPointInRect(point, frame))
        return fallback;
    // Each row passed adds a full row of cells, each column one: row 2, column 3 of 4 columns is 1
    // + 4 + 2 = 7. A point on a shared edge belongs to the earlier cell.
    int32_t n = 1;
    int32_t y = frame.top;
    for (int32_t r = rows; r >= 1; --r) {
        y += (frame.bottom - y) / r;
        if (y >= point.v)
            break;
        n += columns;
    }
    int32_t x = frame.left;
    for (int32_t c = columns; c >= 1; --c) {
        x += (frame.right - x) / c;
        if (x >= point.h)
            break;
        n += 1;
    }
    return n;
}

bool PictureRectForCell(const TbRect& pictureFrame, int32_t columns, int32_t rows, int32_t cell, const TbRect& dest,
    TbRect* out)
{
    TbRect frame = pictureFrame;
    TbRectOffset(&frame, Narrow(-int32_t(frame.left)), Narrow(-int32_t(frame.top)));
    TbRect c;
    if (!GetPictureCellRect(frame, columns, rows, cell, 0, 0, &c))
        return false;
    const int64_t dh = dest.bottom - dest.top, dw = dest.right - dest.left;
    // At least 1, so that an empty cell does not divide by zero.
    const int64_t ch = std::max<int64_t>(c.bottom - c.top, 1), cw = std::max<int64_t>(c.right - c.left, 1);
    *out = TbRect { Narrow(dest.top - c.top * dh / ch), Narrow(dest.left - c.left * dw / cw),
        Narrow(dest.bottom + (frame.bottom - c.bottom) * dh / ch), Narrow(dest.right + (frame.right - c.right) * dw / cw) };
    return true;
}

