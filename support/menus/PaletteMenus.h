// The palette menus: pop-up menus that show colours, patterns and line widths as
// grids instead of text items. The geometry functions place cells, measure the menus
// and find the item under a point; the four definition procedures draw and choose
// through them when the toolbox's menus call.
//
// Items count from 1; 0 is "no item". Resources read: 'PAT#' 256 (the patterns),
// 'STR#' 132 (item 3 the line-width label, item 4 the first pattern cell's label) and
// 'STR#' 142 (the titles of the two colour sections).
#pragma once

#include "toolbox/Menus.h"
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
    kPaletteDrawMarked = kTbMenuDrawMarkedMsg,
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

// --- The definitions -----------------------------------------------------------------

constexpr int16_t kPalettePatternList = 256;
constexpr int16_t kPaletteLabelList = 132;
constexpr int16_t kPaletteLineWidthLabel = 3;
constexpr int16_t kPalettePatternLabel = 4;
constexpr int16_t kPaletteSectionTitleList = 142;

// The screen's number of colours that the colour grids follow (256 until the display
// says otherwise); read on every size message.
void SetPaletteScreenColours(int32_t colours);
int32_t PaletteScreenColours();

// The definition procedures. Draw marks the item(s) chosen last, draw-marked the
// item in *whichItem.
void ColourPaletteMenu(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint, int16_t* whichItem);
void TwoSectionColourMenu(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint, int16_t* whichItem);
void PatternPaletteMenu(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint, int16_t* whichItem);
void LineWidthMenu(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint, int16_t* whichItem);

// An empty menu of that id drawn by the definition of that kind, measured; null for an
// unknown kind or when memory is short.
TbMenu* NewPaletteMenu(int16_t menuId, int16_t kind);

// The item chosen last: a two-section menu keeps one per section (section 1 or 2; its
// second section's items count from 257), the others one (section 1).
int16_t PaletteMenuChosen(const TbMenu* menu, int section = 1);
// Sets the chosen item; a two-section item above 256 goes to the second section, and
// its titles (1000, 1001) are not kept.
void SetPaletteMenuChosen(TbMenu* menu, int16_t item);

// The line height of the two-section menu (the system font at its standard size).
int16_t TwoSectionLineHeight();
