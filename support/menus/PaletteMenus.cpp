// Palette menu geometry.
#include "support/menus/PaletteMenus.h"

#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <iterator>

namespace {

int32_t Clamp(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : v > high ? high : v;
}

// The right and bottom edges lie outside, so neighbouring rectangles share no point and an empty
// one holds none.
bool Inside(const TbRect& r, TbPoint p)
{
    return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right;
}

// Coordinates are summed in 32 bits and pinned here, so 40000 becomes 32767 instead of wrapping to
// a negative number.
int16_t Narrow(int32_t v)
{
    return int16_t(Clamp(v, -32768, 32767));
}

// The colour item under a point of a grid whose top-left corner is `origin`.
int32_t GridItemAt(const ColourGrid& grid, TbPoint origin, TbPoint point, int32_t colours)
{
    // Without this test the clamps below would have an upper bound under their lower one.
    if (grid.columns <= 0 || grid.rows <= 0)
        return 0;
    // A gap belongs to the cell before it, and the margins go to the nearest cell. With cells of
    // 8, gaps of 2 and a margin of 4, offset 13 gives 9 / 10 + 1 = 1 and offset 14 gives 2.
    const int32_t row = Clamp((int32_t(point.v) - origin.v - grid.marginTop) / (grid.cellHeight + grid.gapV) + 1, 1,
                              grid.rows);
    const int32_t column = Clamp(
        (int32_t(point.h) - origin.h - grid.marginLeft) / (grid.cellWidth + grid.gapH) + 1, 1, grid.columns);
    const int32_t item = (row - 1) * grid.columns + column;
    // A cell beyond the last colour answers the last colour.
    return item <= colours ? item : colours;
}

} // namespace

// There is one gap fewer than there are columns, and the left margin is used again on the right.
// 16 columns of 8 with gaps of 2 and margins of 4 make 128 + 30 + 8 = 166.
int16_t ColourGrid::Width() const
{
    return columns > 0 ? int16_t(columns * cellWidth + (columns - 1) * gapH + 2 * marginLeft) : 0;
}

int16_t ColourGrid::Height() const
{
    return rows > 0 ? int16_t(rows * cellHeight + (rows - 1) * gapV + 2 * marginTop) : 0;
}

// Only 16 and 256 colours have a layout; another count returns the grid as it is
// default-constructed.
ColourGrid ColourGridFor(int32_t colours)
{
    ColourGrid g;
    if (colours == 16)
        g = ColourGrid{2, 8, 30, 15, 4, 4, 6, 6};
    else if (colours == 256)
        g = ColourGrid{16, 16, 8, 8, 2, 2, 4, 4};
    return g;
}

// Items count from 1, row by row. A number outside the grid, 0 included, gives an empty rectangle,
// which FrameMarked and XorOutline skip; callers can therefore pass "no item" without a test.
TbRect ColourCellRect(const ColourGrid& grid, TbPoint origin, int32_t item)
{
    if (grid.columns <= 0 || item < 1 || item > int32_t(grid.columns) * grid.rows)
        return TbRect{0, 0, 0, 0};
    // In a grid of 16 columns, item 18 is 17 / 16 = row 1 and 17 % 16 = column 1, both counted
    // from 0.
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

// Two grids, two title lines and 2 spare pixels at the bottom. A grid 166 high with lines of 16
// gives 332 + 32 + 2 = 366.
int16_t TwoSectionHeight(const ColourGrid& grid, int16_t lineHeight)
{
    if (grid.columns <= 0)
        return 0;
    return Narrow(2 * int32_t(grid.Height()) + 2 * int32_t(lineHeight) + 2);
}

// Walks down the bands of the menu. With lines of 16 and a grid of 166 the first title covers 0 to
// 15, its grid 16 to 181, the second title 182 to 197 and its grid 198 to 363. The spare pixels
// below choose nothing. SectionOrigin and TitleRect place the same bands for drawing, so the three
// must change together.
int32_t TwoSectionItemAt(const ColourGrid& grid, const TbRect& menu, TbPoint point, int32_t colours,
                         int16_t lineHeight)
{
    if (grid.columns <= 0 || !Inside(menu, point))
        return 0;
    // Title, grid, title, grid, from the top.
    const int32_t v = int32_t(point.v) - menu.top;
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
        // The base is added so that one number tells both the section and the colour; 0 must stay
        // 0, as it means no item.
        return item > 0 ? kSecondSectionBase + item : 0;
    }
    return 0;
}

// Six columns by six rows of 30 x 15 cells, with a margin of 6 and gaps of 4, hence the steps of
// 34 and 19. Item 8 is row 1, column 1, and starts 40 across and 25 down from the origin.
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
    // The inverse of PatternCellRect, with gaps given to the cell before them: offset 39 is still
    // column 1, offset 40 is column 2. The margins fall to the outer cells.
    const int32_t column = Clamp((int32_t(point.h) - menu.left - 6) / 34 + 1, 1, 6);
    const int32_t row = Clamp((int32_t(point.v) - menu.top - 6) / 19 + 1, 1, 6);
    const int32_t item = (row - 1) * 6 + column;
    return item <= 36 ? item : 36;
}

int16_t LineWidthMenuWidth(int32_t labelWidth)
{
    // Labels of 65 and more get 10 pixels of room. 32757 is the widest that still fits 16 bits
    // after the addition; narrower and wider ones both get 75.
    return labelWidth >= 65 && labelWidth <= 32757 ? int16_t(labelWidth + 10) : int16_t(75);
}

int16_t LineWidthMenuHeight(int16_t lineHeight)
{
    return Narrow(6 * int32_t(lineHeight));
}

int32_t LineWidthItemAt(const TbRect& menu, TbPoint point, int16_t lineHeight)
{
    // The line height is a divisor below, so zero has to be turned away here.
    if (lineHeight <= 0 || !Inside(menu, point))
        return 0;
    const int32_t item = (int32_t(point.v) - menu.top) / lineHeight + 1;
    return item <= kLineWidthItems ? item : 0; // the label's line chooses nothing
}

TbRect LineWidthPopUpRect(TbPoint point, int16_t width, int16_t height, const TbRect& screen)
{
    // The rectangle is first pushed up and left to fit, then held at the screen's top-left corner.
    // That order makes the corner win when the menu is larger than the screen. At v 700, a height
    // of 100 on a screen ending at 768 moves the top to 668.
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

// --- The definitions -----------------------------------------------------------------

namespace {

// Shared by both colour menus, like the grid below. Drawing and hit testing read the count at
// once, but the grid follows only at the next size message.
int32_t gScreenColours = 256;
ColourGrid gGrid = ColourGridFor(256); // set again on every size message
constexpr int32_t kPaletteEntries = 256;
constexpr RGBColor kDefaultCellColour{0x8000, 0x8000, 0x8000};

// The pen and colours of the current port, put back when the scope ends.
class PenKeeper {
public:
    PenKeeper() : port_(TbPortCurrent())
    {
        if (port_) {
            size_ = port_->penSize;
            mode_ = port_->penMode;
            pattern_ = port_->penPattern;
            fore_ = port_->foreColor;
            back_ = port_->backColor;
        }
    }
    // The setters act on the current port, so nothing is put back when another port has become
    // current; its state would be overwritten.
    ~PenKeeper()
    {
        if (port_ && TbPortCurrent() == port_) {
            TbPenSetSize(size_.h, size_.v);
            TbPenSetMode(mode_);
            TbPenSetPattern(pattern_);
            TbForeColorSet(fore_);
            TbBackColorSet(back_);
        }
    }
    PenKeeper(const PenKeeper&) = delete;
    PenKeeper& operator=(const PenKeeper&) = delete;
    bool HasPort() const { return port_ != nullptr; }

private:
    TbPort* port_;
    TbPoint size_{1, 1};
    int16_t mode_ = kTbPatCopy;
    TbPattern pattern_ = kTbPatBlack;
    RGBColor fore_{0, 0, 0}, back_{0xFFFF, 0xFFFF, 0xFFFF};
};

// The system font at its standard size and plain style while it lives.
class SystemFontKeeper {
public:
    SystemFontKeeper() : port_(TbPortCurrent())
    {
        if (!port_)
            return;
        font_ = port_->textFont;
        size_ = port_->textSize;
        face_ = port_->textFace;
        TbTextSetFont(0);
        TbTextSetSize(0);
        TbTextSetStyle(0);
    }
    // As in PenKeeper, the restoring calls reach only the current port, so a changed port is left
    // alone.
    ~SystemFontKeeper()
    {
        if (port_ && TbPortCurrent() == port_) {
            TbTextSetFont(font_);
            TbTextSetSize(size_);
            TbTextSetStyle(face_);
        }
    }
    SystemFontKeeper(const SystemFontKeeper&) = delete;
    SystemFontKeeper& operator=(const SystemFontKeeper&) = delete;

private:
    TbPort* port_;
    int16_t font_ = 0, size_ = 0;
    uint8_t face_ = 0;
};

// Measures whatever font the current port holds, so a caller that wants the system font must have
// a SystemFontKeeper alive first.
int16_t CurrentLineHeight()
{
    TbFontInfo info{};
    TbFontGetMetrics(&info);
    return Narrow(int32_t(info.ascent) + info.descent + info.leading);
}

TbRect Grown(TbRect r, int16_t by)
{
    // A negative inset enlarges: a cell from 4 to 12 grown by 3 runs from 1 to 15.
    TbRectInset(&r, int16_t(-by), int16_t(-by));
    return r;
}

bool IsEmpty(const TbRect& r)
{
    return r.bottom <= r.top || r.right <= r.left;
}

// The frame of the marked cell: its rectangle grown by 3, drawn with a 2 x 2 pen.
void FrameMarked(const TbRect& cell)
{
    // An item that is not there arrives as an all-zero rectangle; grown by 3 it would leave a 6 x
    // 6 frame at the port's origin.
    if (IsEmpty(cell))
        return;
    TbForeColorSet(RGBColor{0, 0, 0});
    TbPenSetMode(kTbPatCopy);
    TbPenSetPattern(kTbPatBlack);
    TbPenSetSize(2, 2);
    // The 2-pixel pen draws inside the grown rectangle, which leaves 1 pixel clear between frame
    // and cell.
    TbRectFrame(Grown(cell, 3));
    TbPenSetSize(1, 1);
}

// The tracking outline: drawn twice it is gone.
void XorOutline(const TbRect& cell)
{
    if (IsEmpty(cell))
        return;
    TbForeColorSet(RGBColor{0, 0, 0});
    TbPenSetSize(1, 1);
    TbPenSetPattern(kTbPatBlack);
    TbPenSetMode(kTbPatXor);
    // Grown by 2, the outline falls on the inner pixel line of a marked cell's frame. Exclusive-or
    // inverts that line, and the second drawing brings the frame back.
    TbRectFrame(Grown(cell, 2));
    // Later drawing in the same scope expects copy mode, not exclusive-or.
    TbPenSetMode(kTbPatCopy);
}

void DrawLabel(ConstStringPtr text, int16_t h, int16_t baseline)
{
    TbForeColorSet(RGBColor{0, 0, 0});
    TbPenSetLocation(h, baseline);
    TbTextDrawPascal(text);
}

void FillColourGrid(const ColourGrid& grid, TbPoint origin, int32_t colours)
{
    // Stops at the smaller of the cell count and the colour count, so no colour is drawn without a
    // cell.
    const int32_t cells = std::min<int32_t>(int32_t(grid.columns) * grid.rows, colours);
    for (int32_t i = 0; i < cells; ++i) {
        // Reset on each pass: cells beyond the 256 palette entries show this grey, not the colour
        // of the cell before.
        RGBColor c = kDefaultCellColour;
        if (i < kPaletteEntries)
            TbPaletteGetEntry(int16_t(i), &c);
        TbForeColorSet(c);
        // Palette entries count from 0 and items from 1, so entry i fills item i + 1.
        TbRectFillPattern(ColourCellRect(grid, origin, i + 1), kTbPatBlack);
    }
}

TbPoint Corner(const TbRect& r)
{
    return TbPoint{r.top, r.left};
}

// The colour menus open at the point, 100 x 100 or as large as they measure.
TbRect ColourMenuPopUp(const TbMenu* menu, TbPoint point)
{
    // The 100 x 100 rectangle is a minimum; each side grows separately when the menu has measured
    // larger.
    TbRect r = ColourPopUpRect(point);
    r.bottom = std::max(r.bottom, Narrow(int32_t(point.v) + menu->height));
    r.right = std::max(r.right, Narrow(int32_t(point.h) + menu->width));
    return r;
}

TbPoint SectionOrigin(const TbRect& menu, int section, int16_t lineHeight)
{
    // With the menu at 0, lines of 16 and a grid of 166, the first grid starts at 16 and the
    // second at 198.
    const int32_t top = section == 1 ? menu.top + lineHeight : menu.top + 2 * lineHeight + gGrid.Height();
    return TbPoint{Narrow(top), menu.left};
}

TbRect TitleRect(const TbRect& menu, int32_t title, int16_t lineHeight)
{
    const int32_t top = title == kFirstSectionTitle ? menu.top : menu.top + lineHeight + gGrid.Height();
    return TbRect{Narrow(top), menu.left, Narrow(top + lineHeight), menu.right};
}

// A two-section item's highlight while tracking: titles inverted, cells outlined.
void HighlightTwoSection(const TbRect& menu, int32_t item, int16_t lineHeight)
{
    // Titles are compared before the ranges, so a title number never reaches the cell arithmetic.
    // Item 0 matches no branch and draws nothing. Both kinds of highlight undo themselves when
    // drawn again.
    if (item == kFirstSectionTitle || item == kSecondSectionTitle) {
        TbRectInvert(TitleRect(menu, item, lineHeight));
    } else if (item > kSecondSectionBase) {
        XorOutline(ColourCellRect(gGrid, SectionOrigin(menu, 2, lineHeight), item - kSecondSectionBase));
    } else if (item > 0) {
        XorOutline(ColourCellRect(gGrid, SectionOrigin(menu, 1, lineHeight), item));
    }
}

TbRect LineRow(const TbRect& menu, int32_t item, int16_t lineHeight)
{
    const int32_t top = menu.top + (item - 1) * lineHeight;
    return TbRect{Narrow(top), menu.left, Narrow(top + lineHeight), menu.right};
}

int16_t LineWidthLabelWidth()
{
    Str255 label;
    TbStringListGetItem(label, kPaletteLabelList, kPaletteLineWidthLabel);
    return TbTextMeasurePascal(label);
}

} // namespace

// The menus need a new size message after this, as only that message rebuilds the grid from the
// count.
void SetPaletteScreenColours(int32_t colours)
{
    gScreenColours = colours;
}

int32_t PaletteScreenColours()
{
    return gScreenColours;
}

// The menu's refCon holds two choices of 16 bits: the low half for the first section or a menu
// with one section, the high half for the second. The second is returned with kSecondSectionBase
// still in it.
int16_t PaletteMenuChosen(const TbMenu* menu, int section)
{
    if (!menu)
        return 0;
    const uint32_t packed = uint32_t(menu->refCon);
    return int16_t(section == 2 ? packed >> 16 : packed & 0xFFFF);
}

void SetPaletteMenuChosen(TbMenu* menu, int16_t item)
{
    if (!menu)
        return;
    uint32_t packed = uint32_t(menu->refCon);
    // The definition procedure tells the kinds apart; the other menus have a single choice, which
    // goes to the low half whatever its number.
    const bool twoSections = menu->definition == TwoSectionColourMenu;
    if (twoSections && item >= kFirstSectionTitle)
        return; // a title is never the chosen colour
    if (twoSections && item > kSecondSectionBase)
        packed = (packed & 0xFFFF) | (uint32_t(uint16_t(item)) << 16);
    else
        packed = (packed & 0xFFFF0000u) | uint16_t(item);
    menu->refCon = intptr_t(packed);
}

// Measures under the same font as TwoSectionColourMenu, so callers work with the line height the
// menu itself uses.
int16_t TwoSectionLineHeight()
{
    SystemFontKeeper font;
    return CurrentLineHeight();
}

// The toolbox drives the menu by messages. The size message must come first, because it sets the
// grid that drawing, tracking and hit testing read. whichItem goes both ways: it brings in the
// item highlighted so far and, after a choose message, carries the new one.
void ColourPaletteMenu(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint, int16_t* whichItem)
{
    if (!menu || !menuRect || !whichItem)
        return;
    switch (message) {
    case kPaletteSize:
        gGrid = ColourGridFor(gScreenColours);
        TbMenuSetSize(menu, gGrid.Width(), gGrid.Height());
        break;
    case kPaletteDraw:
    case kPaletteDrawMarked: {
        PenKeeper pen;
        if (!pen.HasPort())
            return;
        TbRectErase(*menuRect);
        FillColourGrid(gGrid, Corner(*menuRect), gScreenColours);
        // A nonzero item passed in takes precedence over the choice stored in the menu.
        const int16_t marked = *whichItem ? *whichItem : PaletteMenuChosen(menu);
        FrameMarked(ColourCellRect(gGrid, Corner(*menuRect), marked));
        break;
    }
    case kPaletteChoose: {
        const int32_t item = ColourItemAt(gGrid, *menuRect, hitPoint, gScreenColours);
        // Outlines are touched only when the item changes, since drawing the same one again would
        // erase it. Without a port the item is still answered, just not shown.
        if (item != *whichItem && TbPortCurrent()) {
            PenKeeper pen;
            // The first call erases the old outline and the second draws the new one; either item
            // may be 0, which draws nothing.
            XorOutline(ColourCellRect(gGrid, Corner(*menuRect), *whichItem));
            XorOutline(ColourCellRect(gGrid, Corner(*menuRect), item));
        }
        *whichItem = int16_t(item);
        break;
    }
    case kPalettePopUpRect:
        *menuRect = ColourMenuPopUp(menu, hitPoint);
        break;
    default:
        break;
    }
}

void TwoSectionColourMenu(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint, int16_t* whichItem)
{
    if (!menu || !menuRect || !whichItem)
        return;
    // Must precede the line height, which is measured in the current font. Being outside the
    // switch, it gives every message the same bands.
    SystemFontKeeper font;
    const int16_t lineHeight = CurrentLineHeight();
    switch (message) {
    case kPaletteSize:
        gGrid = ColourGridFor(gScreenColours);
        TbMenuSetSize(menu, gGrid.Width(), TwoSectionHeight(gGrid, lineHeight));
        break;
    case kPaletteDraw:
    case kPaletteDrawMarked: {
        PenKeeper pen;
        if (!pen.HasPort())
            return;
        TbRectErase(*menuRect);
        if (gGrid.columns <= 0)
            return;
        // The ascent is needed to turn a title's top edge into the baseline on which its text is
        // drawn.
        TbFontInfo info{};
        TbFontGetMetrics(&info);
        for (int section = 1; section <= 2; ++section) {
            const int32_t title = section == 1 ? kFirstSectionTitle : kSecondSectionTitle;
            const TbRect titleRect = TitleRect(*menuRect, title, lineHeight);
            Str255 text;
            TbStringListGetItem(text, kPaletteSectionTitleList, int16_t(section));
            DrawLabel(text, Narrow(menuRect->left + gGrid.marginLeft), Narrow(titleRect.top + info.ascent));
            const TbPoint origin = SectionOrigin(*menuRect, section, lineHeight);
            FillColourGrid(gGrid, origin, gScreenColours);
            int32_t marked = PaletteMenuChosen(menu, section);
            const int32_t given = *whichItem;
            // The item passed in replaces the stored choice only in the section it belongs to; the
            // other section keeps showing its own.
            if (given > 0 && given < kFirstSectionTitle && (given > kSecondSectionBase) == (section == 2))
                marked = given;
            // ColourCellRect counts from 1 within each grid, so the base comes off first. With no
            // choice stored the value is 0 and no cell is framed.
            if (section == 2 && marked > kSecondSectionBase)
                marked -= kSecondSectionBase;
            FrameMarked(ColourCellRect(gGrid, origin, marked));
            // Drawn the way HighlightTwoSection does it, so the next choose message can undo it by
            // inverting again.
            if (given == title)
                TbRectInvert(titleRect);
        }
        break;
    }
    case kPaletteChoose: {
        const int32_t item = TwoSectionItemAt(gGrid, *menuRect, hitPoint, gScreenColours, lineHeight);
        if (item != *whichItem && TbPortCurrent()) {
            PenKeeper pen;
            HighlightTwoSection(*menuRect, *whichItem, lineHeight);
            HighlightTwoSection(*menuRect, item, lineHeight);
        }
        *whichItem = int16_t(item);
        break;
    }
    case kPalettePopUpRect:
        *menuRect = ColourMenuPopUp(menu, hitPoint);
        break;
    default:
        break;
    }
}

// Has fixed geometry and so needs no earlier size message to draw or track, unlike the colour
// menus.
void PatternPaletteMenu(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint, int16_t* whichItem)
{
    if (!menu || !menuRect || !whichItem)
        return;
    switch (message) {
    case kPaletteSize:
        TbMenuSetSize(menu, kPatternMenuWidth, kPatternMenuHeight);
        break;
    case kPaletteDraw:
    case kPaletteDrawMarked: {
        PenKeeper pen;
        if (!pen.HasPort())
            return;
        TbRectErase(*menuRect);
        TbForeColorSet(RGBColor{0, 0, 0});
        // Patterns draw their clear bits in the back colour, so white is set to keep them
        // independent of the port's colours.
        TbBackColorSet(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
        TbPenSetSize(1, 1);
        TbPenSetMode(kTbPatCopy);
        TbPenSetPattern(kTbPatBlack);
        for (int32_t item = 1; item <= 36; ++item) {
            const TbRect cell = PatternCellRect(Corner(*menuRect), item);
            // The first cell holds a label in place of a pattern, which shifts the list by one:
            // item 2 shows pattern 1 and item 36 pattern 35.
            if (item == 1) {
                Str255 label;
                TbStringListGetItem(label, kPaletteLabelList, kPalettePatternLabel);
                TbFontInfo info{};
                TbFontGetMetrics(&info);
                const int32_t width = TbTextMeasurePascal(label);
                const int32_t h = cell.left + (int32_t(cell.right - cell.left) - width) / 2;
                // Centres the text's ascent and descent in the cell: a height of 15 with ascent 9
                // and descent 2 puts the baseline 11 below the top.
                const int32_t baseline = cell.top + (int32_t(cell.bottom - cell.top) + info.ascent - info.descent) / 2;
                DrawLabel(label, Narrow(h), Narrow(baseline));
            } else {
                TbPattern pattern;
                TbPatternListGetItem(pattern.rows, kPalettePatternList, int16_t(item - 1));
                TbRectFillPattern(cell, pattern);
            }
            TbRectFrame(cell);
        }
        const int16_t marked = *whichItem ? *whichItem : PaletteMenuChosen(menu);
        FrameMarked(PatternCellRect(Corner(*menuRect), marked));
        break;
    }
    case kPaletteChoose: {
        const int32_t item = PatternItemAt(*menuRect, hitPoint);
        if (item != *whichItem && TbPortCurrent()) {
            PenKeeper pen;
            XorOutline(PatternCellRect(Corner(*menuRect), *whichItem));
            XorOutline(PatternCellRect(Corner(*menuRect), item));
        }
        *whichItem = int16_t(item);
        break;
    }
    case kPalettePopUpRect:
        *menuRect = TbRect{hitPoint.v, hitPoint.h, Narrow(int32_t(hitPoint.v) + kPatternMenuHeight),
                           Narrow(int32_t(hitPoint.h) + kPatternMenuWidth)};
        break;
    default:
        break;
    }
}

void LineWidthMenu(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint, int16_t* whichItem)
{
    if (!menu || !menuRect || !whichItem)
        return;
    // No SystemFontKeeper here: rows follow the port's own font, so measuring, drawing and
    // tracking must happen under the same one to agree.
    const int16_t lineHeight = CurrentLineHeight();
    switch (message) {
    case kPaletteSize:
        TbMenuSetSize(menu, LineWidthMenuWidth(LineWidthLabelWidth()), LineWidthMenuHeight(lineHeight));
        break;
    case kPaletteDraw:
    case kPaletteDrawMarked: {
        PenKeeper pen;
        if (!pen.HasPort())
            return;
        TbRectErase(*menuRect);
        TbForeColorSet(RGBColor{0, 0, 0});
        TbBackColorSet(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
        TbPenSetMode(kTbPatCopy);
        for (int32_t item = 1; item <= kLineWidthItems; ++item) {
            const TbRect row = LineRow(*menuRect, item, lineHeight);
            // Items 1 and 2 are both 1 pixel thick, the first in grey; from there item n is n - 1
            // thick, so item 4 is 3.
            const int16_t thickness = int16_t(item == 1 ? 1 : item - 1);
            TbPenSetSize(thickness, thickness);
            TbPenSetPattern(item == 1 ? kTbPatGray : kTbPatBlack);
            // Centres the line in its row: a height of 16 and a thickness of 3 start it 6 pixels
            // down.
            const int16_t v = Narrow(row.top + (lineHeight - thickness) / 2);
            TbPenSetLocation(Narrow(row.left + 15), v);
            TbLineDrawToPoint(Narrow(int32_t(row.right) - 15 - thickness), v);
        }
        TbPenSetPattern(kTbPatBlack);
        TbPenSetSize(1, 1);
        const int16_t marked = *whichItem ? *whichItem : PaletteMenuChosen(menu);
        // LineRow does no range check, unlike the cell functions, so an item of 0 must be kept out
        // here and in the choose message.
        if (marked >= 1 && marked <= kLineWidthItems) {
            TbPenSetSize(2, 2);
            TbRectFrame(LineRow(*menuRect, marked, lineHeight));
            TbPenSetSize(1, 1);
        }
        Str255 label;
        TbStringListGetItem(label, kPaletteLabelList, kPaletteLineWidthLabel);
        TbFontInfo info{};
        TbFontGetMetrics(&info);
        // The label takes the line below the last width, which LineWidthItemAt answers with 0.
        DrawLabel(label, Narrow(menuRect->left + 5), Narrow(menuRect->top + kLineWidthItems * lineHeight + info.ascent));
        break;
    }
    case kPaletteChoose: {
        const int32_t item = LineWidthItemAt(*menuRect, hitPoint, lineHeight);
        if (item != *whichItem && TbPortCurrent()) {
            if (*whichItem >= 1 && *whichItem <= kLineWidthItems)
                TbRectInvert(LineRow(*menuRect, *whichItem, lineHeight));
            if (item >= 1)
                TbRectInvert(LineRow(*menuRect, item, lineHeight));
        }
        *whichItem = int16_t(item);
        break;
    }
    case kPalettePopUpRect: {
        // The rectangle is placed by the menu's size, so a menu that still has none is measured
        // first.
        if (menu->width == 0 && menu->height == 0)
            TbMenuMeasure(menu);
        *menuRect = LineWidthPopUpRect(hitPoint, menu->width, menu->height, TbDesktopRect());
        break;
    }
    default:
        break;
    }
}

TbMenu* NewPaletteMenu(int16_t menuId, int16_t kind)
{
    // The kind is an index into this table, 0 to 3, so the order of the entries is part of the
    // interface.
    static const TbMenuDefinition definitions[] = {ColourPaletteMenu, TwoSectionColourMenu, PatternPaletteMenu,
                                                    LineWidthMenu};
    if (kind < 0 || kind >= int16_t(std::size(definitions)))
        return nullptr;
    TbMenu* menu = TbMenuNew(menuId, nullptr);
    if (!menu)
        return nullptr;
    // The definition has to be in place before measuring, as it is what supplies the palette's
    // size.
    TbMenuSetDefinition(menu, definitions[kind]);
    TbMenuMeasure(menu);
    return menu;
}
