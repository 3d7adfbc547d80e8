// Palette menu geometry: cells, sizes and the item under a point.
#include "support/menus/PaletteMenus.h"

#include "tests/support/TestSupport.h"
#include "tests/toolbox/PortTestSupport.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Rectangles are filled in as top, left, bottom, right and points as v, h, so the literals in
// these tests put the vertical value first.
bool SameRect(const TbRect& a, const TbRect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

TEST(PaletteMenusTest, GridsByScreenColours)
{
    struct Case {
        int32_t colours;
        int16_t columns, rows, width, height;
    };
    // Sixteen colours use cells 30 wide and 15 high, 4 apart, inside a margin of 6: 6 + 2*30 + 4 +
    // 6 = 76 across and 6 + 8*15 + 7*4 + 6 = 160 down. With 256 colours the cells are 8 square, 2
    // apart, with a margin of 4: 4 + 16*8 + 15*2 + 4 = 166 both ways. The other counts in the
    // table have no grid, and their sizes come out as 0.
    for (const Case& c : std::vector<Case>{{16, 2, 8, 76, 160}, {256, 16, 16, 166, 166}, {2, 0, 0, 0, 0},
                                           {65536, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}) {
        const ColourGrid g = ColourGridFor(c.colours);
        EXPECT_EQ(g.columns, c.columns) << c.colours;
        EXPECT_EQ(g.rows, c.rows) << c.colours;
        EXPECT_EQ(g.Width(), c.width) << c.colours;
        EXPECT_EQ(g.Height(), c.height) << c.colours;
    }
    // Two grids, two title lines and 2 spare pixels make 346. Without a grid the height is 0, not
    // the height of the bare titles.
    EXPECT_EQ(TwoSectionHeight(ColourGridFor(16), 12), 2 * 160 + 2 * 12 + 2);
    EXPECT_EQ(TwoSectionHeight(ColourGridFor(8), 12), 0);
}

TEST(PaletteMenusTest, ColourCells)
{
    const TbPoint origin{100, 200};
    struct Case {
        int32_t colours, item;
        TbRect cell;
    };
    // Items count from 1, row by row. Item 16 of the two-column grid is row 7, column 1: 100 + 6 +
    // 7*19 = 239 down and 200 + 6 + 34 = 240 across. Item 18 of the 256 grid is row 1, column 1,
    // so 4 + 10 from the origin both ways. An item outside 1 to 16, or a colour count without a
    // grid, gives an all-zero rectangle.
    const std::vector<Case> cases = {
        {16, 1, {106, 206, 121, 236}},
        {16, 3, {125, 206, 140, 236}}, // row 1, column 0: 6 + 19 from the top
        {16, 16, {239, 240, 254, 270}},
        {256, 18, {114, 214, 122, 222}},
        {16, 17, {0, 0, 0, 0}},
        {16, 0, {0, 0, 0, 0}},
        {4, 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(SameRect(ColourCellRect(ColourGridFor(c.colours), origin, c.item), c.cell))
            << c.colours << " item " << c.item;
}

TEST(PaletteMenusTest, ChoosingAColour)
{
    const ColourGrid g16 = ColourGridFor(16);
    const TbRect menu{100, 200, 260, 276};
    struct Case {
        TbPoint point;
        int32_t colours, item;
    };
    // The point {126, 245} lies 26 down and 45 across, past one row step of 19 and one column step
    // of 34, so it is row 1, column 1, item 4. The right edge is exclusive: h 276 is already
    // outside, while 275 still falls to the last column.
    const std::vector<Case> cases = {
        {{107, 207}, 16, 1},
        {{126, 207}, 16, 3},
        {{126, 245}, 16, 4},
        {{101, 201}, 16, 1},   // in the margin: the nearest cell
        {{259, 275}, 16, 16},  // bottom-right corner
        {{259, 275}, 10, 10},  // at most the colours there are
        {{99, 207}, 16, 0},    // outside
        {{107, 276}, 16, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColourItemAt(g16, menu, c.point, c.colours), c.item) << c.point.v << "," << c.point.h;
    // The point is inside the rectangle, so the 0 comes from the missing grid alone.
    EXPECT_EQ(ColourItemAt(ColourGridFor(32), TbRect{0, 0, 100, 100}, TbPoint{5, 5}, 32), 0) << "no grid";
}

TEST(PaletteMenusTest, TwoSections)
{
    const ColourGrid g = ColourGridFor(16);
    const int16_t line = 12;
    const TbRect menu{0, 0, TwoSectionHeight(g, line), g.Width()};
    struct Case {
        TbPoint point;
        int32_t item;
    };
    // With a line of 12 the menu stacks as title 0 to 12, grid 12 to 172, title 172 to 184, grid
    // 184 to 344, and 2 spare pixels to 346. Second-section colours are numbered from 256 up, so
    // its first cell is 257 and its last 272. The spare pixels choose nothing, although they are
    // inside the menu.
    const std::vector<Case> cases = {
        {{5, 10}, kFirstSectionTitle},
        {{12 + 7, 7}, 1},
        {{12 + 160 + 3, 7}, kSecondSectionTitle},
        {{24 + 160 + 7, 7}, 257},
        {{24 + 320 - 1, 75}, 256 + 16},
        {{24 + 320 + 1, 7}, 0}, // the spare line at the bottom
        {{-1, 7}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TwoSectionItemAt(g, menu, c.point, 16, line), c.item) << c.point.v << "," << c.point.h;
}

TEST(PaletteMenusTest, Patterns)
{
    const TbRect menu{50, 60, 50 + kPatternMenuHeight, 60 + kPatternMenuWidth};
    struct Case {
        TbPoint point;
        int32_t item;
    };
    // The patterns use the 30 by 15 cells in six columns and six rows, so one row step of 19 moves
    // on by 6 items, from 1 to 7. The bottom-right corner lies in the margin and still gives the
    // nearest cell, 36.
    const std::vector<Case> cases = {
        {{57, 67}, 1},
        {{57, 60 + 6 + 34 + 1}, 2},
        {{50 + 6 + 19 + 1, 67}, 7},
        {{50 + kPatternMenuHeight - 1, 60 + kPatternMenuWidth - 1}, 36}, // bottom-right cell
        {{49, 67}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PatternItemAt(menu, c.point), c.item) << c.point.v << "," << c.point.h;
    // Item 36 is row 5, column 5: 6 + 5*19 = 101 down and 6 + 5*34 = 176 across. Item 37 is past
    // the last cell and gets the all-zero rectangle.
    EXPECT_TRUE(SameRect(PatternCellRect(TbPoint{0, 0}, 36), TbRect{101, 176, 116, 206}));
    EXPECT_TRUE(SameRect(PatternCellRect(TbPoint{0, 0}, 37), TbRect{0, 0, 0, 0}));
}

TEST(PaletteMenusTest, LineWidths)
{
    struct Width {
        int32_t label;
        int16_t width;
    };
    // The width is the label plus 10, but at least 75: 65 gives exactly 75 and 64 is raised to it.
    // A label of 32757 gives 32767, the largest int16_t. One more would overflow, so 32758 falls
    // back to 75, as a negative label does.
    for (const Width& w : std::vector<Width>{{65, 75}, {64, 75}, {100, 110}, {32757, 32767}, {32758, 75}, {-5, 75}})
        EXPECT_EQ(LineWidthMenuWidth(w.label), w.width) << w.label;
    EXPECT_EQ(LineWidthMenuHeight(14), 84);

    const TbRect menu{10, 10, 10 + 84, 10 + 75};
    struct Case {
        TbPoint point;
        int32_t item;
    };
    // Rows are 14 high, so an offset of 69 is still the fifth row (69 / 14 = 4, plus 1). Offset 70
    // starts the sixth row, which holds the label and cannot be chosen.
    for (const Case& c : std::vector<Case>{{{10, 20}, 1}, {{10 + 14, 20}, 2}, {{10 + 69, 20}, 5},
                                           {{10 + 70, 20}, 0}, {{9, 20}, 0}})
        EXPECT_EQ(LineWidthItemAt(menu, c.point, 14), c.item) << c.point.v;

    const TbRect screen{0, 0, 600, 800};
    // A pop-up that fits keeps its top left at the point. At {590, 790} it would run past the
    // screen, so it moves back until its far edges touch: 600 - 84 = 516 and 800 - 75 = 725.
    EXPECT_TRUE(SameRect(LineWidthPopUpRect(TbPoint{100, 100}, 75, 84, screen), TbRect{100, 100, 184, 175}));
    EXPECT_TRUE(SameRect(LineWidthPopUpRect(TbPoint{590, 790}, 75, 84, screen), TbRect{516, 725, 600, 800}));
    EXPECT_TRUE(SameRect(ColourPopUpRect(TbPoint{5, 7}), TbRect{5, 7, 105, 107}));
}

// --- The definitions, drawing into real surfaces -------------------------------------

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// Keeps the high byte of each colour component and packs them as 0xRRGGBB, the form in which the
// tests compare the port's pixels.
uint32_t Rgb24(const RGBColor& c)
{
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
}

uint32_t PaletteRgb(int16_t index)
{
    RGBColor c{};
    TbPaletteGetEntry(index, &c);
    return Rgb24(c);
}

TbPoint Centre(const TbRect& r)
{
    return TbPoint{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)};
}

// The shipped resources (patterns in the program's file, labels in the framework's),
// a screen of 16 colours, and the menus made, disposed at the end.
class PaletteDrawing : public ::testing::Test {
protected:
    // The old colour count is saved before it is changed, so TearDown can restore it even when a
    // later step here fails. Each file is recorded as soon as it opens, so after a failed open
    // only the files really opened are closed. The label check stops the test early, because empty
    // labels would make the later pixel checks fail for an unrelated reason.
    void SetUp() override
    {
        savedColours_ = PaletteScreenColours();
        SetPaletteScreenColours(16);
        for (const char* name : {"Framework.RSR", "Res7Q.RSR"}) {
            const std::string path = (testsupport::ShareDir() / name).string();
            const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
            ASSERT_NE(ref, kTbResNoFile) << path;
            files_.push_back(ref);
        }
        Str255 label;
        TbStringListGetItem(label, kPaletteLabelList, kPalettePatternLabel);
        if (label[0] == 0)
            FAIL() << "the palette strings are not compiled into the shipped resources";
    }
    // Menus go first, while the resource files are still open. The colour count and the pop-up
    // script outlive a test, so both are reset here to keep them from reaching the next one.
    void TearDown() override
    {
        for (TbMenu* m : menus_)
            TbMenuDispose(m);
        for (int16_t ref : files_)
            TbResFileClose(ref);
        SetPaletteScreenColours(savedColours_);
        TbMenuPopUpScriptClear();
    }
    // Takes the kind first, whereas NewPaletteMenu takes the id first. The fixture disposes of the
    // menu, so a test must not do it too. The check is an EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value; a failed creation returns null.
    TbMenu* Make(int16_t kind, int16_t id = 200)
    {
        TbMenu* m = NewPaletteMenu(id, kind);
        EXPECT_NE(m, nullptr);
        if (m)
            menus_.push_back(m);
        return m;
    }
    // Uses the menu's current width and height, so call it again after the menu has been measured
    // anew.
    static TbRect At(const TbMenu* m, int16_t top, int16_t left)
    {
        return TbRect{top, left, int16_t(top + m->height), int16_t(left + m->width)};
    }

    int32_t savedColours_ = 256;
    std::vector<int16_t> files_;
    std::vector<TbMenu*> menus_;
};

TEST_F(PaletteDrawing, NewPaletteMenuMeasuresEachKind)
{
    TbMenu* colours = Make(kColourPaletteMenu);
    EXPECT_EQ(colours->width, 76);
    EXPECT_EQ(colours->height, 160);
    TbMenu* two = Make(kTwoSectionColourMenu);
    EXPECT_EQ(two->width, 76);
    EXPECT_EQ(two->height, 2 * 160 + 2 * TwoSectionLineHeight() + 2);
    TbMenu* patterns = Make(kPatternPaletteMenu);
    EXPECT_EQ(patterns->width, 212);
    EXPECT_EQ(patterns->height, 122);
    TbMenu* lines = Make(kLineWidthMenu, 101);
    // The expected height is worked out from the metrics of the font in force here: six rows, five
    // for the line widths and one for the label.
    TbFontInfo info{};
    TbFontGetMetrics(&info);
    EXPECT_EQ(lines->height, 6 * (info.ascent + info.descent + info.leading));
    Str255 label;
    TbStringListGetItem(label, kPaletteLabelList, kPaletteLineWidthLabel);
    EXPECT_EQ(lines->width, LineWidthMenuWidth(TbTextMeasurePascal(label)));
    EXPECT_EQ(lines->id, 101);

    // Changing the colour count does not resize a menu that exists; TbMenuMeasure has to run again
    // before width and height follow it. With 8 colours there is no grid and both become 0.
    SetPaletteScreenColours(256);
    TbMenuMeasure(colours);
    EXPECT_EQ(colours->width, 166);
    EXPECT_EQ(colours->height, 166);
    SetPaletteScreenColours(8);
    TbMenuMeasure(colours);
    EXPECT_EQ(colours->width, 0);
    EXPECT_EQ(colours->height, 0);
    EXPECT_EQ(TbMenuChoose(colours, TbRect{0, 0, 100, 100}, TbPoint{10, 10}, 0), 0) << "no grid chooses nothing";

    // Kinds outside the known range yield null. These calls bypass Make, which would report the
    // null as a failure.
    EXPECT_EQ(NewPaletteMenu(200, 4), nullptr);
    EXPECT_EQ(NewPaletteMenu(200, -1), nullptr);
}

TEST_F(PaletteDrawing, ColourCellsFramesAndTracking)
{
    TbMenu* m = Make(kColourPaletteMenu);
    porttest::ScopedPort sp(120, 200);
    const TbRect r = At(m, 10, 20);
    const TbPoint origin{10, 20};
    SetPaletteMenuChosen(m, 3);
    // Item 0 means no item is given, so the chosen item 3 gets the frame.
    TbMenuDraw(m, r, 0);
    for (int16_t item : {1, 2, 3, 9, 16}) {
        const TbPoint c = Centre(ColourCellRect(ColourGridFor(16), origin, item));
        // Items count from 1 and palette entries from 0, so item 16 shows entry 15. The port's
        // at() takes h before v, the reverse of a point.
        EXPECT_EQ(sp.at(c.h, c.v), PaletteRgb(int16_t(item - 1))) << "item " << item;
    }
    // Item 3 (row 1, column 0) is framed: its cell grown by 3, a 2-pixel outline.
    const TbRect cell3 = ColourCellRect(ColourGridFor(16), origin, 3);
    EXPECT_EQ(cell3.top, 10 + 6 + 19);
    EXPECT_EQ(cell3.left, 20 + 6);
    // The frame covers the columns 3 and 2 pixels left of the cell, and the column next to the
    // cell stays white as a gap.
    EXPECT_EQ(sp.at(cell3.left - 3, cell3.top + 5), kBlack);
    EXPECT_EQ(sp.at(cell3.left - 2, cell3.top + 5), kBlack);
    EXPECT_EQ(sp.at(cell3.left - 1, cell3.top + 5), kWhite);
    EXPECT_EQ(sp.at(cell3.left + 5, cell3.top - 3), kBlack);
    const TbRect cell1 = ColourCellRect(ColourGridFor(16), origin, 1);
    EXPECT_EQ(sp.at(cell1.left - 3, cell1.top + 5), kWhite) << "an unmarked cell has no frame";

    // Choosing outlines the cell under the mouse in xor; moving on takes it away.
    const TbRect cell4 = ColourCellRect(ColourGridFor(16), origin, 4);
    const TbRect cell6 = ColourCellRect(ColourGridFor(16), origin, 6);
    // The last argument is the item chosen before. The caller must pass back each result, since
    // that tells the definition which outline to undo.
    EXPECT_EQ(TbMenuChoose(m, r, Centre(cell4), 0), 4);
    // Item 3's frame reaches into the gap beside cell 4: cell 3 ends at 56, so its frame covers
    // columns 57 and 58. The sample is therefore taken above the middle of cell 4, where that
    // frame does not reach.
    EXPECT_EQ(sp.at(Centre(cell4).h, cell4.top - 2), kBlack);
    EXPECT_EQ(TbMenuChoose(m, r, Centre(cell6), 4), 6);
    EXPECT_EQ(sp.at(Centre(cell4).h, cell4.top - 2), kWhite) << "the old outline is gone";
    EXPECT_EQ(sp.at(cell6.left - 2, cell6.top + 5), kBlack);
    // A point outside returns 0 and still removes the outline of the previous item.
    EXPECT_EQ(TbMenuChoose(m, r, TbPoint{5, 5}, 6), 0) << "outside the menu";
    EXPECT_EQ(sp.at(cell6.left - 2, cell6.top + 5), kWhite);

    // Drawing with an item given marks that one instead of the chosen one.
    TbMenuDraw(m, r, 16);
    const TbRect cell16 = ColourCellRect(ColourGridFor(16), origin, 16);
    // The right edge is exclusive: column right is the white gap and right + 1 is the first column
    // of the frame.
    EXPECT_EQ(sp.at(cell16.right + 1, cell16.top + 5), kBlack);
    // The redraw also clears the frame left by the first drawing around item 3.
    EXPECT_EQ(sp.at(cell3.left - 3, cell3.top + 5), kWhite);
    EXPECT_EQ(sp.port().penSize.h, 1) << "the pen is put back";
    EXPECT_EQ(sp.port().penMode, kTbPatCopy);
}

TEST_F(PaletteDrawing, TwoSectionsTitlesAndFrames)
{
    TbMenu* m = Make(kTwoSectionColourMenu, 108);
    const int16_t line = TwoSectionLineHeight();
    porttest::ScopedPort sp(100, int16_t(m->height + 10));
    // An unusual size set beforehand, so that a font change left behind by the drawing would show
    // in the check after it.
    TbTextSetSize(24);
    const TbRect r = At(m, 0, 0);
    // Each section remembers its own colour. The item number decides which one is set: 2 goes to
    // the first section, the base plus 5 to the second, and neither call disturbs the other.
    SetPaletteMenuChosen(m, 2);
    SetPaletteMenuChosen(m, int16_t(kSecondSectionBase + 5));
    EXPECT_EQ(PaletteMenuChosen(m, 1), 2);
    EXPECT_EQ(PaletteMenuChosen(m, 2), kSecondSectionBase + 5);
    SetPaletteMenuChosen(m, kSecondSectionTitle);
    EXPECT_EQ(PaletteMenuChosen(m, 2), kSecondSectionBase + 5) << "a title is not a colour";
    TbMenuDraw(m, r, 0);
    EXPECT_EQ(sp.port().textSize, 24) << "the port's font comes back";

    const TbRect title1{0, 0, line, m->width};
    // The second title starts below the first title line and the 160 pixels of the first grid.
    const TbRect title2{int16_t(line + 160), 0, int16_t(2 * line + 160), m->width};
    EXPECT_GT(porttest::CountOther(sp.port(), title1, kWhite), 0) << "the first title";
    EXPECT_GT(porttest::CountOther(sp.port(), title2, kWhite), 0) << "the second title";
    // Each grid begins directly under its title, so the origins are one line down, and two lines
    // plus 160 down.
    const TbRect first2 = ColourCellRect(ColourGridFor(16), TbPoint{line, 0}, 2);
    const TbRect second5 = ColourCellRect(ColourGridFor(16), TbPoint{int16_t(2 * line + 160), 0}, 5);
    const TbRect second2 = ColourCellRect(ColourGridFor(16), TbPoint{int16_t(2 * line + 160), 0}, 2);
    EXPECT_EQ(sp.at(Centre(first2).h, Centre(first2).v), PaletteRgb(1));
    EXPECT_EQ(sp.at(Centre(second5).h, Centre(second5).v), PaletteRgb(4));
    EXPECT_EQ(sp.at(first2.right + 1, first2.top + 5), kBlack) << "section 1 frames its colour";
    EXPECT_EQ(sp.at(second5.left - 3, second5.top + 5), kBlack) << "section 2 frames its colour";
    // Colour 2 is chosen in the first section only, so the same colour in the second stays
    // unframed.
    EXPECT_EQ(sp.at(second2.right + 1, second2.top + 5), kWhite);

    // Tracking onto the second title inverts it; onto a cell of the second section
    // puts the title back and outlines the cell.
    const int before = porttest::CountOther(sp.port(), title2, kWhite);
    EXPECT_EQ(TbMenuChoose(m, r, TbPoint{int16_t(line + 160 + 2), 5}, 0), kSecondSectionTitle);
    // Inverting turns the title's white background dark, so the number of non-white pixels must
    // grow by more than half the title's area.
    EXPECT_GT(porttest::CountOther(sp.port(), title2, kWhite), before + (line * m->width) / 2);
    EXPECT_EQ(TbMenuChoose(m, r, Centre(second2), kSecondSectionTitle), kSecondSectionBase + 2);
    // An exact return to the first count shows that the title was inverted a second time, not
    // merely drawn over.
    EXPECT_EQ(porttest::CountOther(sp.port(), title2, kWhite), before);
    EXPECT_EQ(sp.at(second2.left - 2, second2.top + 5), kBlack);
}

TEST_F(PaletteDrawing, PatternCells)
{
    TbMenu* m = Make(kPatternPaletteMenu, 103);
    porttest::ScopedPort sp(240, 140);
    const TbRect r = At(m, 8, 16); // a multiple of 8 keeps the pattern phase simple
    const TbPoint origin{8, 16};
    TbMenuDraw(m, r, 0);
    // Item 1 carries the label, every cell a one-pixel frame.
    const TbRect cell1 = PatternCellRect(origin, 1);
    // Shrunk by one pixel on each side so that the cell's own frame does not count as label text.
    const TbRect inside1{int16_t(cell1.top + 1), int16_t(cell1.left + 1), int16_t(cell1.bottom - 1),
                         int16_t(cell1.right - 1)};
    EXPECT_GT(porttest::CountOther(sp.port(), inside1, kWhite), 0) << "the label";
    for (int16_t item : {1, 2, 6, 36}) {
        const TbRect c = PatternCellRect(origin, item);
        // Row 7 is the middle of a 15-pixel cell, clear of the frame's top and bottom edges. The
        // right edge is exclusive, so the frame's last column is right - 1.
        EXPECT_EQ(sp.at(c.left, c.top + 7), kBlack) << "frame of " << item;
        EXPECT_EQ(sp.at(c.right - 1, c.top + 7), kBlack) << "frame of " << item;
        EXPECT_EQ(sp.at(c.left - 1, c.top + 7), kWhite) << "outside " << item;
    }
    // Items 2.. show patterns 1.. of the list: every pixel inside the frame follows it.
    for (int16_t item : {2, 3, 6, 14, 19}) {
        uint8_t rows[8];
        // The first cell holds the label, so item 2 takes pattern 1 and the list index is one less
        // than the item.
        TbPatternListGetItem(rows, kPalettePatternList, int16_t(item - 1));
        const TbRect c = PatternCellRect(origin, item);
        int wrong = 0;
        for (int v = c.top + 1; v < c.bottom - 1; ++v)
            for (int h = c.left + 1; h < c.right - 1; ++h) {
                // The pattern is fixed to the port's coordinates, not to the cell, and bit 7 is
                // the leftmost pixel. Item 2 begins at column 56 and row 14; its first inner pixel
                // is h 57, v 15, so it is checked against row 15 & 7 = 7 and bit 7 - 1 = 6.
                const bool set = (rows[(v & 7)] >> (7 - (h & 7))) & 1;
                wrong += sp.at(h, v) != (set ? kBlack : kWhite);
            }
        EXPECT_EQ(wrong, 0) << "item " << item;
    }
    // The last pixel inside the menu is in the margin and goes to the nearest cell, 36. One row
    // above the top is outside and gives 0.
    EXPECT_EQ(TbMenuChoose(m, r, TbPoint{int16_t(r.bottom - 1), int16_t(r.right - 1)}, 0), 36);
    EXPECT_EQ(TbMenuChoose(m, r, TbPoint{int16_t(r.top - 1), r.left}, 36), 0);
}

TEST_F(PaletteDrawing, LineWidths)
{
    TbMenu* m = Make(kLineWidthMenu, 101);
    TbFontInfo info{};
    TbFontGetMetrics(&info);
    const int16_t line = int16_t(info.ascent + info.descent + info.leading);
    porttest::ScopedPort sp(int16_t(m->width + 20), int16_t(m->height + 20));
    const TbRect r = At(m, 0, 0);
    SetPaletteMenuChosen(m, 0);
    TbMenuDraw(m, r, 0);
    // Item n shows a line n - 1 pixels thick, centred in its row, from column 15 to 16 before the
    // right edge. With rows of 12, item 3 has t = 2 and top = 24, so v = 24 + 5 = 29: rows 29 and
    // 30 are black and 31 is white again.
    for (int16_t item = 2; item <= 5; ++item) {
        const int t = item - 1;
        const int top = (item - 1) * line;
        const int v = top + (line - t) / 2;
        EXPECT_EQ(sp.at(15, v), kBlack) << item;
        EXPECT_EQ(sp.at(14, v), kWhite) << item;
        EXPECT_EQ(sp.at(m->width - 16, v + t - 1), kBlack) << item;
        EXPECT_EQ(sp.at(m->width - 15, v), kWhite) << item;
        EXPECT_EQ(sp.at(40, v + t), kWhite) << item << " is " << t << " thick";
    }
    // Item 1 is a one-pixel gray line: neighbours alternate.
    const int v1 = (line - 1) / 2;
    EXPECT_NE(sp.at(30, v1), sp.at(31, v1));
    const TbRect labelRow{int16_t(5 * line), 0, int16_t(6 * line), m->width};
    EXPECT_GT(porttest::CountOther(sp.port(), labelRow, kWhite), 0) << "the label";

    // The chosen row is framed with a 2-pixel pen.
    TbMenuDraw(m, r, 3);
    // Row 3 starts at 2 * line. The sample lies 2 pixels lower, just under the frame's top edge,
    // so column 2 shows the white interior there.
    EXPECT_EQ(sp.at(0, 2 * line + 2), kBlack);
    EXPECT_EQ(sp.at(1, 2 * line + 2), kBlack);
    EXPECT_EQ(sp.at(2, 2 * line + 2), kWhite);

    // Choosing inverts the old and the new rows.
    TbMenuDraw(m, r, 0);
    EXPECT_EQ(TbMenuChoose(m, r, TbPoint{int16_t(3 * line + 1), 5}, 0), 4);
    // Column 5 is left of the drawn line, which begins at 15, so this pixel is plain background
    // and turns black only when the row is inverted.
    EXPECT_EQ(sp.at(5, 3 * line + 1), kBlack);
    EXPECT_EQ(TbMenuChoose(m, r, TbPoint{int16_t(line + 1), 5}, 4), 2);
    EXPECT_EQ(sp.at(5, 3 * line + 1), kWhite);
    EXPECT_EQ(sp.at(5, line + 1), kBlack);
    EXPECT_EQ(TbMenuChoose(m, r, TbPoint{int16_t(5 * line + 1), 5}, 2), 0) << "the label's line";
}

TEST_F(PaletteDrawing, PopUpRectsAndAScriptedClick)
{
    TbMenu* colours = Make(kColourPaletteMenu);
    // Each side is the larger of 100 and the grid: the width stays 100 because 76 is less, and the
    // height becomes 160. The result is 40 + 160 = 200 and 50 + 100 = 150.
    const TbRect c = TbMenuPopUpRect(colours, TbPoint{40, 50}, 0);
    EXPECT_TRUE(SameRect(c, TbRect{40, 50, 200, 150})) << "100 x 100, or taller when the grid is";
    SetPaletteScreenColours(256);
    TbMenuMeasure(colours);
    const TbRect big = TbMenuPopUpRect(colours, TbPoint{40, 50}, 0);
    EXPECT_TRUE(SameRect(big, TbRect{40, 50, 206, 216})) << "never smaller than the grid";
    SetPaletteScreenColours(16);

    TbMenu* patterns = Make(kPatternPaletteMenu, 104);
    EXPECT_TRUE(SameRect(TbMenuPopUpRect(patterns, TbPoint{3, 4}, 0), TbRect{3, 4, 125, 216}));
    // The pop-up is drawn and the click chosen through the definition.
    TbMenuPopUpScriptPoint(TbPoint{int16_t(100 + 121), int16_t(200 + 211)});
    // The result holds the menu id in the high 16 bits and the item in the low 16. The scripted
    // point is the last pixel of the 122 by 212 menu opened at top 100, left 200, hence item 36.
    EXPECT_EQ(TbMenuPopUpTrack(patterns, 100, 200, 0), 104 * 65536 + 36);

    // The line widths open where the point is, moved back onto the screen.
    TbMenu* lines = Make(kLineWidthMenu, 101);
    const TbRect savedDesk = TbDesktopRect();
    // The desktop rectangle is shared by the whole program, so it is set to a known size for these
    // checks and put back after them.
    TbDesktopSetRect(TbRect{0, 0, 400, 600});
    const TbRect inside = TbMenuPopUpRect(lines, TbPoint{10, 20}, 0);
    EXPECT_TRUE(SameRect(inside, TbRect{10, 20, int16_t(10 + lines->height), int16_t(20 + lines->width)}));
    const TbRect corner = TbMenuPopUpRect(lines, TbPoint{399, 599}, 0);
    EXPECT_TRUE(SameRect(corner, TbRect{int16_t(400 - lines->height), int16_t(600 - lines->width), 400, 600}));
    TbDesktopSetRect(savedDesk);
}

} // namespace
