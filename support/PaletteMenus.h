// The geometry of the palette menus: pop-up menus that show colours, patterns and
// line widths as grids instead of text items. These functions place cells, measure
// the menus and find the item under a point; drawing and tracking belong to the menu
// definitions that the toolbox's menus call.
//
// Items count from 1; 0 is "no item".
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// The definition kinds.
enum PaletteMenuKind : int16_t {
    kColourPaletteMenu = 0,
    kTwoSectionColourMenu = 1,
    kPatternPaletteMenu = 2,
    kLineWidthMenu = 3,
};

// The messages the toolbox's menus send a definition.
enum PaletteMenuMessage : int16_t {
    kPaletteDraw = 0,
    kPaletteChoose = 1,
    kPaletteSize = 2,
    kPalettePopUpRect = 3,
    kPaletteDrawMarked = 16967,
};

// Which menus of the application use which kind.
struct PaletteMenuUse {
    int16_t menuId;
    PaletteMenuKind kind;
};
constexpr PaletteMenuUse kPaletteMenuUses[] = {
    {101, kLineWidthMenu},
    {108, kTwoSectionColourMenu},
    {103, kPatternPaletteMenu},
    {104, kPatternPaletteMenu},
};

// The colour grid for a screen of `colours` colours: 16 and 256 have grids, any
// other count an empty one (0 columns: the menu measures 0 x 0 and chooses nothing).
struct ColourGrid {
    int16_t columns = 0, rows = 0;
    int16_t cellWidth = 0, cellHeight = 0;
    int16_t gapH = 0, gapV = 0;
    int16_t marginLeft = 0, marginTop = 0;
    int16_t Width() const;
    int16_t Height() const;
};
ColourGrid ColourGridFor(int32_t colours);

// The cell of item n in a menu whose top-left corner is `origin`; empty outside the grid.
TbRect ColourCellRect(const ColourGrid& grid, TbPoint origin, int32_t item);
// The item under the point (0 outside the menu), at most `colours`.
int32_t ColourItemAt(const ColourGrid& grid, const TbRect& menu, TbPoint point, int32_t colours);

// Two colour grids, each under a title line one text line high. Items of the first
// grid count from 1, of the second from 257; the title lines are 1000 and 1001.
constexpr int32_t kSecondSectionBase = 256;
constexpr int32_t kFirstSectionTitle = 1000;
constexpr int32_t kSecondSectionTitle = 1001;
int16_t TwoSectionHeight(const ColourGrid& grid, int16_t lineHeight);
int32_t TwoSectionItemAt(const ColourGrid& grid, const TbRect& menu, TbPoint point, int32_t colours,
                         int16_t lineHeight);

// The 6 x 6 pattern grid: cells of 30 x 15 every 34 across and 19 down, from a
// margin of 6; item 1 shows a label, items 2..36 patterns 1..35.
constexpr int16_t kPatternMenuWidth = 212;
constexpr int16_t kPatternMenuHeight = 122;
TbRect PatternCellRect(TbPoint origin, int32_t item);
int32_t PatternItemAt(const TbRect& menu, TbPoint point);

// Five line widths, one text line each, then the label's line.
constexpr int32_t kLineWidthItems = 5;
// Width: the label's width + 10 when that lies in 65..32757, else 75.
int16_t LineWidthMenuWidth(int32_t labelWidth);
int16_t LineWidthMenuHeight(int16_t lineHeight);
int32_t LineWidthItemAt(const TbRect& menu, TbPoint point, int16_t lineHeight);
// The pop-up rectangle of a measured menu opened at `point`, moved up or left so that
// it stays on the screen.
TbRect LineWidthPopUpRect(TbPoint point, int16_t width, int16_t height, const TbRect& screen);

// The colour menus open as 100 x 100 from the point.
TbRect ColourPopUpRect(TbPoint point);
