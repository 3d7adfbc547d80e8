// A list box drawn into a real window and read back from its pixels: row colours and
// the row arrays, the selection, grid lines and the last visible column, values that
// draw no text, header pictures cut and centred; and the whole list box with headers and
// five rows on the headless screen, saved as a PNG file and read back.
#include "tests/forms/listbox/GridViewFixture.h"

#include "framework/core/VScalars.h"
#include "framework/graphics/VPainter.h"
#include "host/Display.h"
#include "tests/forms/fixtures/MemoryResources.h"
#include "tests/framework/graphics/PictTestSupport.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <cairo.h>

#include <filesystem>
#include <functional>

namespace {

using namespace gridtest;

// Neither colour passes Dark: the blue of kOdd is 0xCC, and kEven is bright in red and green. A
// coloured row without text therefore counts zero dark pixels.
constexpr int32_t kOdd = 0x3366CC, kEven = 0xEEDD22;

// Swaps the outer bytes, since a colour reference keeps red in the lowest one: 0xCC6633 becomes
// 0x3366CC, which can be compared with a pixel.
int32_t RgbOfRef(uint32_t ref) { return int32_t(((ref & 0xFF) << 16) | (ref & 0xFF00) | ((ref >> 16) & 0xFF)); }

// All three channels must be below 0x70. That takes in black text and the darker part of its
// smoothed edges, but not the grid line grey 0xAAAAAA.
bool Dark(uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 0x70 && ((rgb >> 8) & 0xFF) < 0x70 && (rgb & 0xFF) < 0x70; }

// A picture of one colour, in the handle's form (its header in host order).
std::vector<uint8_t> SolidPicture(int16_t width, int16_t height, uint32_t rgb)
{
    picttest::Pict p(width, height);
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), rgb);
    p.DirectBits(width, height, pixels.data());
    return picttest::HostForm(p.End());
}

// Tests set up a list box, call Redraw and then read pixels through Cell, Head or DarkIn. The
// pixels show the last Redraw, so a change to the view needs another one before it is checked.
class GridDrawing : public GridViewFixture {
protected:
    void Redraw()
    {
        // The window is invalidated first so that everything is drawn again, and the painter is
        // released before any pixel is read.
        window->Invalidate(kInvalImmediate);
        window->DrawAll(*window->GetPainter());
        window->ReleasePainter();
        // With this variable set, each redraw also leaves a numbered picture behind for looking
        // at; the checks do not use it.
        if (const char* keep = std::getenv("SEVENQ_KEEP_GRID_PNG"))
            testsupport::SaveSurfacePng(window->GetToolboxWindow()->port.surface,
                std::string(keep) + "-" + std::to_string(shots_++) + ".png");
    }
    // Numbers the pictures within one test, as each test gets a new fixture object.
    int shots_ = 0;
    // A pixel of a pane view of the list box, in its own coordinates.
    uint32_t At(VGridView* v, VCellScrolledView::Kind kind, int32_t x, int32_t y)
    {
        // The port is read in window coordinates, so the origin of the view in the first pane is
        // added. Callers can then count from the corner of the first cell or header.
        int32_t ox = 0, oy = 0;
        v->GetPaneView(v->PaneAt(1, 1), kind)->GetWindowOrigin(&ox, &oy);
        return PortPixel(ox + x, oy + y);
    }
    uint32_t Cell(VGridView* v, int32_t x, int32_t y) { return At(v, VCellScrolledView::kCells, x, y); }
    uint32_t Head(VGridView* v, int32_t x, int32_t y) { return At(v, VCellScrolledView::kColumnHeaders, x, y); }
    int DarkIn(VGridView* v, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        // The right and bottom edges are not included. Callers pass 99 or 19 to leave out the grid
        // line in the last pixel of a 100 by 20 cell.
        int n = 0;
        for (int32_t j = y; j < y + h; ++j)
            for (int32_t i = x; i < x + w; ++i)
                n += Dark(Cell(v, i, j)) ? 1 : 0;
        return n;
    }
    // Three columns of 100 pixels over five rows, coloured by row.
    VGridView* ThreeByFive(int32_t width = 300)
    {
        VGridView* v = Make(3, width, 200);
        for (int32_t c = 1; c <= 3; ++c) {
            const std::string name = "n" + std::to_string(c);
            Longs(name, { 1, 2, 3, 4, 5 });
            Bind(v, c, name);
            v->SetColumnOwnWidth(c, 100);
            v->GetColumn(c)->RowColors().evenColor = kEven;
            v->GetColumn(c)->RowColors().oddColor = kOdd;
        }
        // The rows come from the bound arrays, so they are counted after binding. The view starts
        // without rows, and five of them must count as a change.
        EXPECT_TRUE(v->SynchronizeRowCount());
        return v;
    }
    // The colour a painter gives a code, as RGB.
    int32_t LookColor(int32_t code)
    {
        // The painter is asked because codes stand for colours of the current look. It is released
        // again after each question.
        const int32_t c = RgbOfRef(window->GetPainter()->MapColorCode(code));
        window->ReleasePainter();
        return c;
    }
};

TEST_F(GridDrawing, RowsTakeTheirColoursTheBackgroundArrayAndTheSelection)
{
    // Rows are 20 pixels high, so row r starts at (r - 1) * 20 and the heights 4, 24, 44, 64 and
    // 84 each fall into one of the five rows.
    VGridView* v = ThreeByFive();
    // In a row array -255 means no value of its own. Row 3 holds 5, which is looked up in the
    // palette.
    Longs("back", { -255, -255, 5, -255, -255 });
    v->SetRowStyleVariable(VGridView::kRowBackground, Text(u"back"));
    // One digit per row: the last one selects row 5, whose selection colour must win over its odd
    // row colour.
    Bits("sel", "00001");
    v->SetSelectionVariable(Text(u"sel"), kGridScopeNotGiven);
    Redraw();
    RGBColor five {};
    TbPaletteGetEntry(5, &five);
    // Palette channels have 16 bits, and the high byte of each makes up the RGB pixel.
    const uint32_t palette = uint32_t(((five.red >> 8) << 16) | ((five.green >> 8) << 8) | (five.blue >> 8));
    for (int32_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(c + 1);
        // Four pixels in from the left is clear of the numbers, which stand at the right, so the
        // sample is pure background.
        const int32_t x = c * 100 + 4;
        EXPECT_EQ(Cell(v, x, 4), uint32_t(kOdd)) << "row 1 is odd";
        EXPECT_EQ(Cell(v, x, 24), uint32_t(kEven));
        EXPECT_EQ(Cell(v, x, 44), palette) << "the row background array";
        EXPECT_EQ(Cell(v, x, 64), uint32_t(kEven)) << "-255 keeps the column's colour";
        EXPECT_EQ(Cell(v, x, 84), uint32_t(LookColor(30))) << "selected";
    }
    // The text of a selected row is in the look's colour 28, the others black.
    int selectedText = 0;
    // Covers column 1 of row 5 from 81 to 98, which leaves out the grid line at 99. One pixel in
    // the exact colour is enough, as smoothed edges have mixed colours.
    for (int32_t x = 0; x < 100; ++x)
        for (int32_t y = 81; y < 99; ++y)
            selectedText += Cell(v, x, y) == uint32_t(LookColor(28)) ? 1 : 0;
    EXPECT_GT(selectedText, 0);
    EXPECT_GT(DarkIn(v, 50, 0, 50, 19), 0) << "row 1's number, right-aligned";
    EXPECT_EQ(DarkIn(v, 0, 0, 50, 19), 0);
}

TEST_F(GridDrawing, TheRowStyleAndTextColourArraysChangeTheTextOfTheirRows)
{
    VGridView* v = Make(1, 200, 200);
    // Every row shows the same number, so the amount of ink can be compared between rows and a
    // difference comes from the style alone.
    Longs("same", { 888, 888, 888, 888 });
    Bind(v, 1, "same");
    Longs("style", { -255, 1, -255, -255 });
    Longs("ink", { -255, -255, 3, -255 });
    v->SetRowStyleVariable(VGridView::kRowStyle, Text(u"style"));
    v->SetRowStyleVariable(VGridView::kRowTextColor, Text(u"ink"));
    ASSERT_TRUE(v->SynchronizeRowCount());
    Redraw();
    RGBColor three {};
    TbPaletteGetEntry(3, &three);
    const uint32_t ink = uint32_t(((three.red >> 8) << 16) | ((three.green >> 8) << 8) | (three.blue >> 8));
    // Counts the pixels of one row that pass the test, without the grid line at its bottom. Row 2
    // covers 20 to 38.
    auto count = [&](int32_t row, const std::function<bool(uint32_t)>& test) {
        int n = 0;
        for (int32_t x = 0; x < 199; ++x)
            for (int32_t y = (row - 1) * 20; y < row * 20 - 1; ++y)
                n += test(Cell(v, x, y)) ? 1 : 0;
        return n;
    };
    const int plain = count(1, Dark);
    // Row 1 is the measure for the others, so it must contain a reasonable amount of ink first;
    // two empty rows would also be equal.
    EXPECT_GT(plain, 10);
    EXPECT_GT(count(2, Dark), plain) << "bold from the style array";
    EXPECT_EQ(count(4, Dark), plain) << "-255 keeps the column's font";
    EXPECT_GT(count(3, [&](uint32_t p) { return p == ink; }), 5) << "the palette colour of the text colour array";
    EXPECT_EQ(count(1, [&](uint32_t p) { return p == ink; }), 0);
}

TEST_F(GridDrawing, BooleansShownAsCheckBoxesDrawTheLooksBox)
{
    VGridView* v = Make(1, 200, 200);
    Longs("flags", { 1, 0 }, kLvBoolean);
    Bind(v, 1, "flags");
    // The binding's data type is set to boolean as well, to match the array, before the check box
    // display is chosen.
    v->GetColumn(1)->GetVarData()->SetDataType(kGridDataBoolean);
    VGridFormat boxes;
    boxes.booleanDisplay = 2;
    v->GetColumn(1)->SetFormat(boxes, kGridFormatBoolean);
    ASSERT_TRUE(v->SynchronizeRowCount());
    Redraw();
    // Takes the left 30 pixels of a row in a fixed order. Two rows can then be compared as wholes,
    // and with the same background only the box can make them differ.
    auto row = [&](int32_t r) {
        std::vector<uint32_t> pixels;
        for (int32_t x = 0; x < 30; ++x)
            for (int32_t y = (r - 1) * 20; y < r * 20 - 1; ++y)
                pixels.push_back(Cell(v, x, y));
        return pixels;
    };
    int32_t framed = 0;
    // Row 2 holds false, so what is not white there is the frame of an empty box.
    for (uint32_t p : row(2))
        framed += p != 0xFFFFFF ? 1 : 0;
    EXPECT_GT(framed, 20) << "an empty box";
    EXPECT_NE(row(1), row(2)) << "the checked one differs";
}

// A column whose controls show and that has choices draws the drop-down's arrow at the
// bottom right of each cell: black while it takes entry, grey when not; without controls
// nothing.
TEST_F(GridDrawing, ADropDownColumnDrawsItsArrowInEveryCell)
{
    // Both columns get the same values and choices, and only the first shows its controls. A
    // difference between them therefore comes from the controls alone.
    VGridView* v = Make(2, 200, 200);
    for (int32_t c = 1; c <= 2; ++c) {
        const std::string name = "t" + std::to_string(c);
        Longs(name, { 1, 2 });
        Bind(v, c, name);
        v->SetColumnOwnWidth(c, 100);
        // The vector lasts for one pass of the loop, while the drawing happens later, so the
        // column must not depend on it staying alive.
        std::vector<std::u16string> items { u"one", u"two" };
        v->GetColumn(c)->SetChoiceArray(&items, false);
    }
    v->GetColumn(1)->SetShowControls(true);
    ASSERT_TRUE(v->SynchronizeRowCount());
    auto arrow = [&](int32_t column, int32_t row) {
        VRect cell;
        v->GetControlCellRect(column, row, cell);
        // The arrow's place is worked out with the column's own DropDownRect, so the samples
        // follow it if the row height changes. Its top line runs from 1 to 5 across and narrows to
        // the point at 3, two pixels lower.
        const VRect r = VGridColumn::DropDownRect(cell);
        // The arrow's top line, its middle and its point; the pixel beside the point.
        return std::vector<uint32_t> { Cell(v, r.x + 1, r.y + 1), Cell(v, r.x + 5, r.y + 1), Cell(v, r.x + 3, r.y + 2),
                                       Cell(v, r.x + 3, r.y + 3), Cell(v, r.x + 1, r.y + 3) };
    };
    Redraw();
    for (int32_t row : { 1, 2 }) {
        SCOPED_TRACE(row);
        const std::vector<uint32_t> a = arrow(1, row);
        EXPECT_EQ(a[0], 0x000000u);
        EXPECT_EQ(a[1], 0x000000u);
        EXPECT_EQ(a[2], 0x000000u);
        EXPECT_EQ(a[3], 0x000000u) << "the point";
        EXPECT_NE(a[4], 0x000000u) << "beside the point";
        EXPECT_NE(arrow(2, row), a) << "no controls: no arrow";
    }
    // The numbers stand at the right: beside the arrow they end before it, without one
    // they run to the cell's right.
    auto inkRightOfArrow = [&](int32_t column) {
        VRect cell;
        v->GetCellRect(column, 1, cell, false);
        // The same rectangle is used for both columns, although column 2 draws no arrow. The strip
        // runs from the arrow's left edge to the cell's right but stops above the arrow, so that
        // only text can be counted.
        const VRect r = VGridColumn::DropDownRect(cell);
        return DarkIn(v, r.x, cell.y, cell.x + cell.width - r.x - 1, r.y - cell.y);
    };
    EXPECT_EQ(inkRightOfArrow(1), 0) << "the text ends before the drop-down";
    EXPECT_GT(inkRightOfArrow(2), 0);
    v->GetColumn(1)->SetEnterable(false);
    Redraw();
    EXPECT_EQ(arrow(1, 1)[3], uint32_t(LookColor(21))) << "the look's disabled colour while the column takes no entry";
    EXPECT_NE(LookColor(21), LookColor(10));
}

TEST_F(GridDrawing, GridLinesAndTheLastVisibleColumn)
{
    // Three columns of 100 pixels leave 100 of the 400 free, and the last visible column is
    // stretched over them.
    VGridView* v = ThreeByFive(400);
    Redraw();
    // A line takes the last pixel of its cell: x = 99 for column 1 and y = 19 for row 1. The next
    // cell starts with its own colour at 100.
    EXPECT_EQ(Cell(v, 99, 2), 0xAAAAAAu) << "the vertical line of a negative colour";
    EXPECT_EQ(Cell(v, 199, 2), 0xAAAAAAu);
    EXPECT_EQ(Cell(v, 50, 19), 0xAAAAAAu) << "the horizontal line";
    EXPECT_EQ(Cell(v, 100, 2), uint32_t(kOdd));
    EXPECT_EQ(Cell(v, 299, 2), uint32_t(kOdd)) << "the last column is stretched and has no vertical line";
    EXPECT_EQ(Cell(v, 399, 2), uint32_t(kOdd));
    EXPECT_EQ(Cell(v, 350, 19), 0xAAAAAAu);

    // The horizontal colour is given first and the vertical one second, as the two checks below
    // show.
    v->SetLineColors(0xCC0000, 0x00AA00);
    v->SetColumnVisible(3, false);
    Redraw();
    EXPECT_EQ(Cell(v, 99, 2), 0x00AA00u);
    EXPECT_EQ(Cell(v, 50, 39), 0xCC0000u);
    // With column 3 hidden, column 2 covers 100 to 399. The pixel at 199 carried a line before and
    // is plain background now.
    EXPECT_EQ(Cell(v, 199, 2), uint32_t(kOdd)) << "column 2 is last now: no line, also with a hidden column after it";
    EXPECT_EQ(Cell(v, 399, 2), uint32_t(kOdd));

    v->SetGridLines(false, false);
    Redraw();
    // Without grid lines the former line pixels belong to the cell and take the row's colour.
    EXPECT_EQ(Cell(v, 99, 2), uint32_t(kOdd));
    EXPECT_EQ(Cell(v, 50, 19), uint32_t(kOdd));
}

TEST_F(GridDrawing, ValuesWithoutTextDrawNothing)
{
    VGridView* v = Make(4, 400, 200);
    for (int32_t c = 1; c <= 4; ++c)
        v->SetColumnOwnWidth(c, 100);
    // Dates: an empty one and a whole one.
    {
        LanguageValueRecord d;
        ASSERT_TRUE(DeclareArray(d, kLvDate, 2, true, 0, false));
        ASSERT_TRUE(SetVariableByName(nullptr, kScopeProcess, Pascal("dates").data(), d));
        // This binding serves only to write the two dates into the array and goes away with the
        // block. The column gets a binding of its own afterwards, and both reach the same variable
        // by name.
        std::unique_ptr<VGridVarData> b(Binding("dates"));
        b->SetDataType(kGridDataDate);
        // The first date has day 0 and counts as empty, though its month and year are set. It goes
        // into row 1 and the whole date into row 2.
        VDate whole(DateRecord { 7, 4, 2004 }), partly(DateRecord { 0, 4, 2004 });
        b->SetValue(1, &partly);
        b->SetValue(2, &whole);
    }
    Bind(v, 1, "dates");
    v->GetColumn(1)->GetVarData()->SetDataType(kGridDataDate);
    // Booleans shown as their texts: empty ones first.
    Longs("flags", { 1, 0 }, kLvBoolean);
    Bind(v, 2, "flags");
    v->GetColumn(2)->GetVarData()->SetDataType(kGridDataBoolean);
    // References into a choice array: 1 is an item, 5 is none.
    Longs("refs", { 5, 1 });
    Bind(v, 3, "refs");
    // The cell now treats its number as a position in the choice array: 5 lies past the two items
    // and gives no text, while 1 gives "Alpha".
    v->GetColumn(3)->SetSaveAsReference(true);
    std::vector<std::u16string> items { u"Alpha", u"Beta" };
    v->GetColumn(3)->SetChoiceArray(&items, false);
    // Texts.
    Longs("more", { 0, 42 });
    Bind(v, 4, "more");
    ASSERT_TRUE(v->SynchronizeRowCount());
    // Each array has two elements. A different count would shift or remove the rows that the pixel
    // checks rely on.
    ASSERT_EQ(v->GetRowCount(), 2);
    Redraw();
    EXPECT_EQ(DarkIn(v, 0, 0, 99, 19), 0) << "a date without a day";
    EXPECT_GT(DarkIn(v, 0, 20, 99, 19), 0) << "a whole date";
    // The area spans both rows with the line between them, which is grey and not counted as dark.
    EXPECT_EQ(DarkIn(v, 100, 0, 99, 39), 0) << "booleans with empty texts";
    EXPECT_EQ(DarkIn(v, 200, 0, 99, 19), 0) << "a position past the choice array";
    EXPECT_GT(DarkIn(v, 200, 20, 99, 19), 0) << "the choice array's first item";
    EXPECT_GT(DarkIn(v, 300, 20, 99, 19), 0);

    // Giving the same booleans texts makes them appear. That shows the cells were empty before
    // because of their texts and not because of the binding.
    VGridFormat texts;
    texts.trueText = u"Yes";
    texts.falseText = u"No";
    v->GetColumn(2)->SetFormat(texts, kGridFormatTrue | kGridFormatFalse);
    Redraw();
    EXPECT_GT(DarkIn(v, 100, 0, 99, 19), 0);
    EXPECT_GT(DarkIn(v, 100, 20, 99, 19), 0);
}

TEST_F(GridDrawing, HeaderPicturesAreCutToTheirBoxCentredAndPlacedLeftOrRight)
{
    // The resources have to exist whenever a header loads its picture, so they stay in place
    // through both redraws.
    formtest::MemoryResources resources;
    // The header is 24 high and leaves 3 pixels free at the top and the bottom, a box of 18 rows.
    // A picture 40 high is too tall for it, and one 6 high has room to be centred.
    resources.Put("PICT"_os, 300, SolidPicture(10, 40, 0xFF0000));
    resources.Put("PICT"_os, 301, SolidPicture(10, 6, 0x0000FF));
    VGridView* v = Make(3, 300, 200);
    v->SetColumnHeaderHeight(24);
    v->ShowHeaders(true, false);
    for (int32_t c = 1; c <= 3; ++c)
        v->SetColumnOwnWidth(c, 100);
    VGridHeader* tall = v->GetHeader(1);
    tall->SetPictureSource(2);
    tall->SetPictureReference(Text(u"300"));
    VGridHeader* low = v->GetHeader(2);
    low->SetPictureSource(2);
    low->SetPictureReference(Text(u"301"));
    // Position 2 puts the picture at the right of the header, and the long title has to make room
    // for it.
    low->SetPicturePosition(2);
    low->SetTitle(u"Wide title of the header");
    VGridHeader* missing = v->GetHeader(3);
    missing->SetPictureSource(2);
    missing->SetPictureReference(Text(u"399"));
    missing->SetTitle(u"T");
    Redraw();
    // Drawing is what loads the picture and brings the change count back to 0.
    ASSERT_NE(tall->GetCachedPicture(), nullptr);
    EXPECT_EQ(tall->GetChangeCount(), 0);
    // The tall one: cut to the box, 3 pixels from the top and the bottom, 2 from the left.
    EXPECT_EQ(Head(v, 6, 3), 0xFF0000u);
    // The box covers the rows 3 to 20, so 20 is the last red one and 21 is background again.
    EXPECT_EQ(Head(v, 6, 20), 0xFF0000u);
    EXPECT_NE(Head(v, 6, 21), 0xFF0000u);
    EXPECT_NE(Head(v, 6, 2), 0xFF0000u);
    EXPECT_EQ(Head(v, 2, 12), 0xFF0000u);
    EXPECT_EQ(Head(v, 11, 12), 0xFF0000u);
    EXPECT_NE(Head(v, 12, 12), 0xFF0000u);
    // The low one at the right: centred in the box's 18 rows, its right edge 2 pixels in.
    EXPECT_EQ(Head(v, 100 + 97, 9), 0x0000FFu);
    // The top is 3 + (18 - 6) / 2 = 9, so the picture fills the rows 9 to 14. Across, its 10
    // pixels run from 88 to 97 of the column.
    EXPECT_EQ(Head(v, 100 + 88, 14), 0x0000FFu);
    EXPECT_NE(Head(v, 100 + 97, 8), 0x0000FFu);
    EXPECT_NE(Head(v, 100 + 97, 15), 0x0000FFu);
    EXPECT_NE(Head(v, 100 + 87, 12), 0x0000FFu);
    // Its title ends before the picture.
    int titleRight = 0;
    // The columns are visited from left to right, so the last assignment leaves the rightmost dark
    // one. The blue picture does not count as dark.
    for (int32_t x = 102; x < 196; ++x)
        for (int32_t y = 2; y < 22; ++y)
            if (Dark(Head(v, x, y)))
                titleRight = x;
    EXPECT_GT(titleRight, 100);
    EXPECT_LT(titleRight, 100 + 88);
    // A picture that is not there: none, and the title drawn.
    EXPECT_EQ(missing->GetCachedPicture(), nullptr);
    // The picture fails to load, but the header still draws its one letter.
    int title = 0;
    for (int32_t x = 202; x < 296; ++x)
        for (int32_t y = 3; y < 21; ++y)
            title += Dark(Head(v, x, y)) ? 1 : 0;
    EXPECT_GT(title, 0);
    // A new reference rebuilds the picture at the next drawing.
    tall->SetPictureReference(Text(u"301"));
    // Setting a reference only marks the header as changed; the new picture shows after the next
    // redraw.
    EXPECT_NE(tall->GetChangeCount(), 0);
    Redraw();
    // Row 3 was red and lies above the low picture, so it must now match the plain header further
    // right.
    EXPECT_EQ(Head(v, 6, 3), Head(v, 50, 3)) << "the tall picture is gone";
    EXPECT_EQ(Head(v, 6, 12), 0x0000FFu);
}

// The form editor's view shows each cell's variable and row, or that it has none.
class DesignGridView : public VGridView {
public:
    using VGridView::VGridView;
    bool IsDesignView() const override { return true; }
};

TEST_F(GridDrawing, TheFormEditorsViewShowsTheArrayNameAndRowOfEachCell)
{
    // The fixture's Make creates a plain view, so the steps for this class are done by hand:
    // place, columns, widths and rows.
    auto* v = new DesignGridView(window, nullptr);
    v->SetPositionAndSize(10, 10, 300, 200, 0);
    v->InsertColumns(1, 2);
    v->SetColumnOwnWidth(1, 150);
    v->SetColumnOwnWidth(2, 150);
    // The array "aReals" is never declared, so there is nothing to count rows from and their
    // number is set directly.
    v->SetRowCount(2, true);
    Bind(v, 2, "aReals");
    v->GetColumn(2)->GetVarData()->SetDataType(kGridDataReal);
    Redraw();
    auto darkIn = [&](int32_t x0, int32_t x1, int32_t y0) {
        int n = 0;
        for (int32_t x = x0; x < x1; ++x)
            for (int32_t y = y0; y < y0 + 18; ++y)
                n += Dark(Cell(v, x, y)) ? 1 : 0;
        return n;
    };
    EXPECT_GT(darkIn(2, 75, 0), 10) << "\"Array undefined\", left-aligned";
    EXPECT_GT(darkIn(75, 148, 20), 10) << "the second row too";
    EXPECT_GT(darkIn(225, 298, 0), 10) << "\"aReals{1}\", right-aligned for reals";
    // The left part of column 2 must stay empty, or the text found at its right could just as well
    // be a long left-aligned one.
    EXPECT_EQ(darkIn(152, 190, 0), 0);
}

TEST_F(GridDrawing, TheSortedColumnsHeaderShowsItsDirection)
{
    VGridView* v = ThreeByFive();
    v->ShowHeaders(true, false);
    v->GetHeader(1)->SetTitle(u"A");
    Redraw();
    // The right end of a header, where the sort mark goes.
    auto headerEnd = [&](int32_t column) {
        std::vector<uint32_t> pixels;
        // The area is 21 pixels wide and 14 high at the right end of the header, away from its
        // edges and from the short title at the left.
        for (int32_t x = column * 100 - 24; x < column * 100 - 3; ++x)
            for (int32_t y = 3; y < 17; ++y)
                pixels.push_back(Head(v, x, y));
        return pixels;
    };
    // Both headers are recorded before sorting. Column 2 has to stay the same pixel for pixel,
    // which rules out a change that affects all headers.
    const std::vector<uint32_t> plain = headerEnd(1);
    const std::vector<uint32_t> other = headerEnd(2);
    // Direction 2 sorts downwards. The sort also rearranges the bound array itself, as the last
    // check shows with 5 to 1.
    v->SortByColumn(1, 2);
    EXPECT_EQ(v->GetSortedColumn(), 1);
    EXPECT_EQ(v->GetHeader(1)->GetSortValue(), 2);
    Redraw();
    EXPECT_NE(headerEnd(1), plain) << "the sort mark at the header's right";
    EXPECT_EQ(headerEnd(2), other) << "no mark on another header";
    EXPECT_EQ(LongsOf("n1"), (std::vector<int32_t> { 5, 4, 3, 2, 1 }));
}

// The list box on the program's headless screen, as the user sees it: saved as a PNG
// file and read back.
TEST_F(GridDrawing, AListBoxWithHeadersAndFiveRowsOnTheScreen)
{
    // The fixture's window belongs to the setup without a screen, so it is removed before the
    // display starts. The pointer is cleared because it must not be deleted twice.
    delete window;
    window = nullptr;
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 800, 600 }, "7Q", false), 0);
    // This rectangle names the bottom before the right edge, so a screen 800 wide and 600 high is
    // written 600, 800.
    TbDesktopSetRect(TbRect { 0, 0, 600, 800 });
    {
        // The resources live in this block together with the window, which is deleted before the
        // block ends.
        formtest::MemoryResources resources;
        resources.Put("PICT"_os, 500, SolidPicture(12, 12, 0xCC0000));
        window = new VWindow(nullptr, 5, true, false, false);
        window->SetPosition(60, 80, 0);
        window->SetSize(420, 260, 0);
        window->SetShown(true);
        auto* v = new VGridView(window, nullptr);
        v->SetPositionAndSize(10, 10, 360, 180, 0);
        v->ShowHeaders(true, false);
        v->InsertColumns(1, 3);
        const char16_t* titles[] = { u"Name", u"City", u"Count" };
        const std::vector<std::string> names { "Ann", "Bob", "Cy", "Di", "Ed" };
        for (int32_t c = 1; c <= 3; ++c) {
            const std::string name = "col" + std::to_string(c);
            Longs(name, { 11, 22, 33, 44, 55 });
            Bind(v, c, name);
            v->SetColumnOwnWidth(c, 100);
            v->GetColumn(c)->RowColors().evenColor = kEven;
            v->GetColumn(c)->RowColors().oddColor = kOdd;
            v->GetHeader(c)->SetTitle(titles[c - 1]);
        }
        v->GetHeader(1)->SetPictureSource(2);
        v->GetHeader(1)->SetPictureReference(Text(u"500"));
        ASSERT_TRUE(v->SynchronizeRowCount());
        ASSERT_EQ(v->GetRowCount(), 5);
        // The window first draws into its own surface. The screen is then marked as changed and
        // put together from the windows, and only after that can it be saved.
        window->Invalidate(kInvalImmediate);
        window->DrawAll(*window->GetPainter());
        window->ReleasePainter();
        TbWindowsMarkScreenChanged();
        TbWindowsComposite(HostDisplayScreenSurface());
        const testsupport::TempDir dir;
        const std::filesystem::path png = dir / "listbox.png";
        ASSERT_TRUE(testsupport::SaveScreenPng(png));
        if (const char* keep = std::getenv("SEVENQ_KEEP_GRID_PNG"))
            testsupport::SaveScreenPng(std::string(keep) + "-screen.png");
        cairo_surface_t* shown = testsupport::LoadPngArgb(png);
        ASSERT_NE(shown, nullptr);
        int32_t hx = 0, hy = 0, cx = 0, cy = 0;
        // The saved picture shows the whole screen, so screen origins are needed here, unlike in
        // the other tests, which read the window's port.
        v->GetPaneView(v->PaneAt(1, 1), VCellScrolledView::kColumnHeaders)->GetScreenOrigin(&hx, &hy);
        v->GetPaneView(v->PaneAt(1, 1), VCellScrolledView::kCells)->GetScreenOrigin(&cx, &cy);
        // The top byte holds the alpha value and is masked out, leaving RGB to compare.
        auto at = [&](int32_t x, int32_t y) { return testsupport::PixelAt(shown, x, y) & 0xFFFFFF; };
        EXPECT_EQ(cy, hy + v->GetColumnHeaderHeight(false)) << "the cells start below the headers";
        // Alternating rows, grid lines in 0xAAAAAA, the last column to the right edge.
        for (int32_t row = 1; row <= 5; ++row) {
            SCOPED_TRACE(row);
            const int32_t y = cy + (row - 1) * 20;
            EXPECT_EQ(at(cx + 4, y + 4), uint32_t(row % 2 == 1 ? kOdd : kEven));
            EXPECT_EQ(at(cx + 99, y + 4), 0xAAAAAAu);
            EXPECT_EQ(at(cx + 4, y + 19), 0xAAAAAAu);
            // The third column starts at 200 and is stretched to the right edge of the list, which
            // is 360 wide, so 355 still lies inside it.
            EXPECT_EQ(at(cx + 355, y + 4), uint32_t(row % 2 == 1 ? kOdd : kEven));
        }
        EXPECT_NE(at(cx + 4, cy + 5 * 20 + 4), uint32_t(kOdd)) << "nothing below the fifth row";
        // The header picture at the box's left, centred; the titles beside it.
        EXPECT_EQ(at(hx + 2, hy + 3 + (v->GetColumnHeaderHeight(false) - 6 - 12) / 2), 0xCC0000u);
        // The picture is 12 wide and starts at 2, so 13 is its last column and 14 is background.
        EXPECT_EQ(at(hx + 13, hy + v->GetColumnHeaderHeight(false) / 2), 0xCC0000u);
        EXPECT_NE(at(hx + 14, hy + v->GetColumnHeaderHeight(false) / 2), 0xCC0000u);
        for (int32_t c = 0; c < 3; ++c) {
            int dark = 0;
            // The search starts at 16, past the picture in the first header, so that only the
            // title can supply dark pixels.
            for (int32_t x = hx + c * 100 + 16; x < hx + c * 100 + 96; ++x)
                for (int32_t y = hy + 2; y < hy + v->GetColumnHeaderHeight(false) - 2; ++y)
                    dark += Dark(at(x, y)) ? 1 : 0;
            EXPECT_GT(dark, 5) << "the title of column " << c + 1;
        }
        cairo_surface_destroy(shown);
        // The window goes while the display and the resources still exist. After the block the
        // frame is destroyed first and the display stopped last.
        delete window;
        window = nullptr;
    }
    HostDisplayDestroyFrame();
    HostDisplayStop();
}

} // namespace
