// Palette menu geometry.
#include "support/PaletteMenus.h"

namespace {

int32_t Clamp(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : v > high ? high : v;
}

// The right and bottom edges lie outside, so a point belongs to one of two adjoining rectangles
// and an empty rectangle holds no point.
bool Inside(const TbRect& r, TbPoint p)
{
    return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right;
}

// Cuts to the 16-bit range instead of wrapping, so that a rectangle near the coordinate limit
// shrinks rather than jumping to the other side.
int16_t Narrow(int32_t v)
{
    return int16_t(Clamp(v, -32768, 32767));
}

// The colour item under a point of a grid whose top-left corner is `origin`.
int32_t GridItemAt(const ColourGrid& grid, TbPoint origin, TbPoint point, int32_t colours)
{
    // An empty grid has cell sizes and gaps of 0, and the divisions below would divide by zero.
    if (grid.columns <= 0 || grid.rows <= 0)
        return 0;
    // One step is a cell plus the gap after it, so a gap counts to the cell before it. With 16
    // colours the step down is 19 and the margin 6: 24 below the origin gives row 1, 25 gives row
    // 2. Points in the margins clamp to the nearest row.
    const int32_t row = Clamp((int32_t(point.v) - origin.v - grid.marginTop) / (grid.cellHeight + grid.gapV) + 1, 1,
                              grid.rows);
    const int32_t column = Clamp(
        (int32_t(point.h) - origin.h - grid.marginLeft) / (grid.cellWidth + grid.gapH) + 1, 1, grid.columns);
    const int32_t item = (row - 1) * grid.columns + column;
    return item <= colours ? item : colours;
}

} // namespace

int16_t ColourGrid::Width() const
{
    // One gap fewer than columns, and the left margin counted on both sides: 2 * 30 + 4 + 2 * 6 =
    // 76 for 16 colours.
    return columns > 0 ? int16_t(columns * cellWidth + (columns - 1) * gapH + 2 * marginLeft) : 0;
}

int16_t ColourGrid::Height() const
{
    return rows > 0 ? int16_t(rows * cellHeight + (rows - 1) * gapV + 2 * marginTop) : 0;
}

ColourGrid ColourGridFor(int32_t colours)
{
    ColourGrid g;
    if (colours == 16)
        g = ColourGrid{2, 8, 30, 15, 4, 4, 6, 6};
    else if (colours == 256)
        g = ColourGrid{16, 16, 8, 8, 2, 2, 4, 4};
    return g;
}

TbRect ColourCellRect(const ColourGrid& grid, TbPoint origin, int32_t item)
{
    if (grid.columns <= 0 || item < 1 || item > int32_t(grid.columns) * grid.rows)
        return TbRect{0, 0, 0, 0};
    // Items run along the rows. In the 16-colour grid item 4 has row 1 and column 1, so its cell
    // starts 40 right of and 25 below the origin.
    const int32_t row = (item - 1) / grid.columns, column = (item - 1) % grid.columns;
    const int32_t left = origin.h + grid.marginLeft + column * (grid.cellWidth + grid.gapH);
    const int32_t top = origin.v + grid.marginTop + row * (grid.cellHeight + grid.gapV);
    return TbRect{Narrow(top), Narrow(left), Narrow(top + grid.cellHeight), Narrow(left + grid.cellWidth)};
}

int32_t ColourItemAt(const ColourGrid& grid, const TbRect& menu, TbPoint point, int32_t colours)
{
    if (!Inside(menu, point))
        return 0;
    return GridItemAt(grid, TbPoint{menu.top, menu.left}, point, colours);
}

int16_t TwoSectionHeight(const ColourGrid& grid, int16_t lineHeight)
{
    if (grid.columns <= 0)
        return 0;
    // The last 2 lie below the second grid and choose nothing. With 16 colours and lines of 12 the
    // height is 2 * 160 + 2 * 12 + 2 = 346.
    return Narrow(2 * int32_t(grid.Height()) + 2 * int32_t(lineHeight) + 2);
}

int32_t TwoSectionItemAt(const ColourGrid& grid, const TbRect& menu, TbPoint point, int32_t colours,
                         int16_t lineHeight)
{
    if (grid.columns <= 0 || !Inside(menu, point))
        return 0;
    // Title, grid, title, grid, from the top.
    const int32_t v = int32_t(point.v) - menu.top;
    // With a grid 160 high and lines of 12, v is in the first title at 0..11, the first grid at
    // 12..171, the second title at 172..183 and the second grid at 184..343.
    const int32_t gridHeight = grid.Height();
    if (v < lineHeight)
        return kFirstSectionTitle;
    if (v < lineHeight + gridHeight)
        return GridItemAt(grid, TbPoint{Narrow(menu.top + lineHeight), menu.left}, point, colours);
    if (v < 2 * lineHeight + gridHeight)
        return kSecondSectionTitle;
    if (v < 2 * (lineHeight + gridHeight)) {
        const int32_t item =
            GridItemAt(grid, TbPoint{Narrow(menu.top + 2 * lineHeight + gridHeight), menu.left}, point, colours);
        // The offset keeps the grids apart even with 256 colours: 1..256 and 257..512, both below
        // the title items.
        return item > 0 ? kSecondSectionBase + item : 0;
    }
    return 0;
}

TbRect PatternCellRect(TbPoint origin, int32_t item)
{
    if (item < 1 || item > 36)
        return TbRect{0, 0, 0, 0};
    const int32_t row = (item - 1) / 6, column = (item - 1) % 6;
    const int32_t left = origin.h + 6 + column * 34, top = origin.v + 6 + row * 19;
    return TbRect{Narrow(top), Narrow(left), Narrow(top + 15), Narrow(left + 30)};
}

int32_t PatternItemAt(const TbRect& menu, TbPoint point)
{
    if (!Inside(menu, point))
        return 0;
    const int32_t column = Clamp((int32_t(point.h) - menu.left - 6) / 34 + 1, 1, 6);
    const int32_t row = Clamp((int32_t(point.v) - menu.top - 6) / 19 + 1, 1, 6);
    const int32_t item = (row - 1) * 6 + column;
    return item <= 36 ? item : 36;
}

int16_t LineWidthMenuWidth(int32_t labelWidth)
{
    // 32757 is the largest label width whose sum with 10 still fits 16 bits.
    return labelWidth >= 65 && labelWidth <= 32757 ? int16_t(labelWidth + 10) : int16_t(75);
}

int16_t LineWidthMenuHeight(int16_t lineHeight)
{
    return Narrow(6 * int32_t(lineHeight));
}

int32_t LineWidthItemAt(const TbRect& menu, TbPoint point, int16_t lineHeight)
{
    if (lineHeight <= 0 || !Inside(menu, point))
        return 0;
    // With lines of 12, an offset of 59 gives item 5, and 60 gives 6, which is the label's line.
    const int32_t item = (int32_t(point.v) - menu.top) / lineHeight + 1;
    return item <= kLineWidthItems ? item : 0; // the label's line chooses nothing
}

TbRect LineWidthPopUpRect(TbPoint point, int16_t width, int16_t height, const TbRect& screen)
{
    // The bottom and right edges are corrected first, the top and left last, so a menu larger than
    // the screen keeps its top-left corner visible. A menu 72 high opened at 450 on a screen
    // ending at 480 moves up to 408.
    int32_t top = point.v, left = point.h;
    if (top + height > screen.bottom)
        top = screen.bottom - height;
    if (left + width > screen.right)
        left = screen.right - width;
    if (top < screen.top)
        top = screen.top;
    if (left < screen.left)
        left = screen.left;
    return TbRect{Narrow(top), Narrow(left), Narrow(top + height), Narrow(left + width)};
}

TbRect ColourPopUpRect(TbPoint point)
{
    return TbRect{point.v, point.h, Narrow(int32_t(point.v) + 100), Narrow(int32_t(point.h) + 100)};
}
