// The icon editor's picture data on small pictures of coloured cells: cell editing,
// moving from cell to cell, removing and inserting cells, columns and rows, resizing a
// picture array, closing with saving, and the read-only rule for QuickTime pictures.
#include "design/toolkit/IconEditorData.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// White stands for blank cells and padding, and no cell's colour can be mistaken for it. Over
// cells 0 to 5, the ones used here, the blue part runs from 200 down to 50 in steps of 30. That
// also keeps two cells apart where the red part wraps past 255 (cell 4 gets 280 - 256 = 24).
const uint32_t kWhite = gdi::RGB(255, 255, 255);

// Cell n's colour at its row y (so that a cut of rows shows).
uint32_t CellColour(int32_t n, int32_t y) { return gdi::RGB(uint8_t(40 + 60 * n), uint8_t(8 * y), uint8_t(200 - 30 * n)); }

// A picture of columns x rows cells of the size, cell n in its colour.
Handle CellsPicture(int32_t columns, int32_t rows, int32_t cw, int32_t ch)
{
    // Cells are numbered from 0, row by row: in a 2 x 3 picture cell 3 sits at column 3 % 2 = 1
    // and row 3 / 2 = 1. The expected strings of the removal and insertion cases rely on this
    // order.
    VOffscreenPainter p(columns * cw, rows * ch, 32);
    for (int32_t n = 0; n < columns * rows; ++n)
        for (int32_t y = 0; y < ch; ++y)
            for (int32_t x = 0; x < cw; ++x)
                p.SetPixel((n % columns) * cw + x, (n / columns) * ch + y, CellColour(n, y));
    // When MakePict() gives null, the result is a null handle. Otherwise the handle has to be
    // detached before the VPictData is deleted, because the caller goes on using it and must
    // dispose of it.
    VPictData* data = p.MakePict();
    Handle h = data ? data->DetachHandle() : nullptr;
    delete data;
    return h;
}

// What lies in the committed bitmap's cell at (column, row) of the size: "n" for the
// colours of old cell n (row y of the cell at y + rowShift), "w" white, "?" else.
std::string CellShows(VIconEditorPictData& data, int32_t column, int32_t row, int32_t cw, int32_t ch, int32_t cells)
{
    // The copy has the picture's full size and both rectangles are the same, so pixels arrive
    // unscaled and can be compared exactly.
    VOffscreenPainter copy(data.FullWidth(), data.FullHeight(), 32);
    const VRect whole(0, 0, data.FullWidth(), data.FullHeight());
    data.DrawCommitted(whole, copy, whole, 0);
    // The round with n = -1 tests for white, then the old cells follow from 0. A candidate must
    // match in every pixel, so a cell shifted by one row, or mixed from two cells, ends as "?".
    for (int32_t n = -1; n < cells; ++n) {
        bool all = true;
        for (int32_t y = 0; y < ch && all; ++y)
            for (int32_t x = 0; x < cw && all; ++x)
                all = copy.GetPixel(column * cw + x, row * ch + y) == (n < 0 ? kWhite : CellColour(n, y));
        if (all)
            return n < 0 ? "w" : std::to_string(n);
    }
    return "?";
}

// Joins the committed cells row by row, one character per cell while the cell numbers have one
// digit. The count passed as cells is the one before the change, since the colours searched for
// are those of the old cells. A result of 2 columns and 3 rows shown as "000123" reads as the rows
// "00", "01" and "23".
std::string Row(VIconEditorPictData& data, int32_t cells)
{
    std::string out;
    for (int32_t r = 0; r < data.Rows(); ++r)
        for (int32_t c = 0; c < data.Columns(); ++c)
            out += CellShows(data, c, r, data.CellWidth(), data.CellHeight(), cells);
    return out;
}

// The handles are disposed of in TearDown(), which runs after the test body's local objects are
// gone, so a picture's handle outlives the editor data built on it.
class IconEditorDataTest : public ::testing::Test {
protected:
    void SetUp() override { CreateMemoryMgr(); }
    void TearDown() override
    {
        for (Handle h : fHandles)
            TbHandleDispose(h);
    }
    // Gives editor data already in a grid mode. ApplyGrid() takes only the mode, so the counts
    // must be stored with SetGrid() first. The check is an EXPECT because GoogleTest's fatal
    // ASSERT macros cannot be used in a function that returns a value.
    std::unique_ptr<VIconEditorPictData> Open(int32_t columns, int32_t rows, int32_t cw, int32_t ch, int16_t mode)
    {
        Handle h = CellsPicture(columns, rows, cw, ch);
        fHandles.push_back(h);
        auto data = std::make_unique<VIconEditorPictData>(h, true);
        EXPECT_TRUE(data->OpenForEditing());
        data->SetGrid(true, int16_t(columns), int16_t(rows));
        data->ApplyGrid(mode);
        return data;
    }
    std::vector<Handle> fHandles;
};

TEST_F(IconEditorDataTest, CellEditingWorksOnOneCellAndNextCellWrapsAround)
{
    auto data = Open(2, 1, 16, 16, 1);
    EXPECT_EQ(data->GridMode(), 1);
    EXPECT_EQ(data->Width(), 16) << "a 32 x 16 picture of 2 x 1 cells edits 16 x 16";
    EXPECT_EQ(data->Height(), 16);
    // Coordinates in the working bitmap count from the cell's own corner, so the same (3, 3) reads
    // cell 0 here and cell 1 after NextCell().
    EXPECT_EQ(data->GetWorkingPainter()->GetPixel(3, 3), CellColour(0, 3)) << "cell 0 in the working bitmap";
    data->NextCell();
    int16_t c = -1, r = -1;
    data->GetCurrentCell(&c, &r);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(data->GetWorkingPainter()->GetPixel(3, 3), CellColour(1, 3));
    bool left, right, up, down;
    data->GetCellMoves(&left, &right, &up, &down);
    // The empty string in front makes + join characters instead of adding numbers. From cell 1 of
    // 2 x 1 the only move is to the left, hence "1000".
    EXPECT_EQ(std::string() + char('0' + left) + char('0' + right) + char('0' + up) + char('0' + down), "1000");

    // Drawn into cell 1 and committed: the whole picture has it there.
    data->GetWorkingPainter()->SetPixel(5, 6, gdi::RGB(1, 2, 3));
    // Leaving a cell must not lose what was drawn in it: the pixel set at (5, 6) of cell 1 is
    // looked for further down at (16 + 5, 6) of the whole picture.
    data->NextCell();
    data->GetCurrentCell(&c, &r);
    EXPECT_EQ(c, 0) << "after the last cell comes the first";
    EXPECT_EQ(r, 0);
    // A selection made in a cell keeps its place in the whole picture.
    data->NextCell();
    // VRect takes x, y, width and height, so the selection covers columns 2 to 5 and rows 3 to 6
    // of cell 1. The pixel drawn at (5, 6) is its last corner and has to survive the drop below.
    data->SetSelection(std::make_unique<VIconRectSelection>(data->GetWorkingPainter(), VRect(2, 3, 4, 4)));
    // Leaving the cell mode turns the selection's cell coordinates into picture coordinates: x
    // becomes 16 + 2 = 18, while y stays 3 because the cell lies in row 0.
    data->SetGridMode(0, 0, 0, false);
    ASSERT_NE(data->Selection(), nullptr);
    EXPECT_EQ(data->Selection()->Position().x, 18) << "cell 1 starts at 16";
    EXPECT_EQ(data->Selection()->Position().y, 3);
    EXPECT_TRUE(data->DropSelection(true));
    EXPECT_FALSE(data->DropSelection(true)) << "nothing left to drop";
    data->ApplyGrid(1);
    data->SetGridMode(0, 0, 0, false);
    EXPECT_EQ(data->Width(), 32);
    EXPECT_EQ(data->GetWorkingPainter()->GetPixel(16 + 5, 6), gdi::RGB(1, 2, 3));
    EXPECT_EQ(data->GetWorkingPainter()->GetPixel(5, 6), CellColour(0, 6));
    data->GetCellMoves(&left, &right, &up, &down);
    EXPECT_FALSE(left || right || up || down) << "no moves without a grid mode";

    // The whole-grid mode draws only into the current cell.
    data->ApplyGrid(2);
    data->NextColumn();
    // In this mode too, coordinates count from the current cell's corner: (0, 0) lands at (16, 0)
    // of the picture. (-1, 0) would land at (15, 0), inside cell 0, and the clip rectangle has to
    // stop it.
    data->GetWorkingPainter()->SetClipRect(VRect(0, 0, 16, 16), false);
    data->GetWorkingPainter()->SetPixel(0, 0, gdi::RGB(9, 9, 9));
    data->GetWorkingPainter()->SetPixel(-1, 0, gdi::RGB(9, 9, 9));
    // The checks below read the committed painter, so this change of mode must have carried the
    // working pixels over.
    data->SetGridMode(0, 0, 0, false);
    EXPECT_EQ(data->GetCommittedPainter()->GetPixel(16, 0), gdi::RGB(9, 9, 9));
    EXPECT_EQ(data->GetCommittedPainter()->GetPixel(15, 0), CellColour(0, 0)) << "clipped to the cell";
}

TEST_F(IconEditorDataTest, CellsColumnsAndRowsAreRemovedAndInserted)
{
    // One row of the table: the grid to start from, the operation, and the grid and cells expected
    // afterwards. The function run returns true when the call went as expected, so the cases of a
    // refused call negate its result and then expect an unchanged picture.
    struct Case {
        const char* what;
        int32_t columns, rows;
        std::function<bool(VIconEditorPictData&)> run;
        int32_t columnsAfter, rowsAfter;
        const char* shows;
    };
    // Removing a cell moves the later ones forward and keeps the grid, so the last place turns
    // white. Inserting cells adds rows as needed: 4 + 2 cells in 2 columns take 3 rows. A source
    // to copy is numbered in the old grid, so column 2 copied to place 1 gives "0212". The
    // refusals are 3 columns from column 1, where 1 + 3 exceeds 3, and cell 3, where the last is
    // 2.
    const Case cases[] = {
        { "cell 0 of 3 x 1 removed", 3, 1, [](VIconEditorPictData& d) { return d.RemoveCells(0, 1); }, 3, 1, "12w" },
        { "2 copies of cell 0 inserted at 1 of 2 x 2", 2, 2,
          [](VIconEditorPictData& d) { return d.InsertCells(1, 2, false, 0); }, 2, 3, "000123" },
        { "2 blank cells inserted at 1 of 2 x 2", 2, 2,
          [](VIconEditorPictData& d) { return d.InsertCells(1, 2, true, 0); }, 2, 3, "0ww123" },
        { "column 0 of 3 x 1 removed", 3, 1, [](VIconEditorPictData& d) { return d.RemoveColumns(0, 1); }, 2, 1, "12" },
        { "a copy of column 2 inserted at 1", 3, 1,
          [](VIconEditorPictData& d) { return d.InsertColumns(1, 1, false, 2); }, 4, 1, "0212" },
        { "a blank column after the last", 3, 1,
          [](VIconEditorPictData& d) { return d.InsertColumns(3, 1, true, 0); }, 4, 1, "012w" },
        { "row 1 of 2 x 3 removed", 2, 3, [](VIconEditorPictData& d) { return d.RemoveRows(1, 1); }, 2, 2, "0145" },
        { "a copy of row 0 inserted at 0", 1, 2,
          [](VIconEditorPictData& d) { return d.InsertRows(0, 1, false, 0); }, 1, 3, "001" },
        { "more columns than there are", 3, 1, [](VIconEditorPictData& d) { return !d.RemoveColumns(1, 3); }, 3, 1, "012" },
        { "a cell outside the grid", 3, 1, [](VIconEditorPictData& d) { return !d.RemoveCells(3, 1); }, 3, 1, "012" },
    };
    for (const Case& c : cases) {
        auto data = Open(c.columns, c.rows, 8, 8, 1);
        const int32_t cells = c.columns * c.rows;
        ASSERT_TRUE(c.run(*data)) << c.what;
        EXPECT_EQ(data->Columns(), c.columnsAfter) << c.what;
        EXPECT_EQ(data->Rows(), c.rowsAfter) << c.what;
        EXPECT_EQ(data->FullWidth(), c.columnsAfter * 8) << c.what;
        EXPECT_EQ(data->FullHeight(), c.rowsAfter * 8) << c.what;
        EXPECT_EQ(Row(*data, cells), c.shows) << c.what;
        // The cell mode outlasts the change of the grid: the working bitmap is still one cell, not
        // the new full width.
        EXPECT_EQ(data->Width(), 8) << c.what << ": still one cell edited";
    }
}

TEST_F(IconEditorDataTest, ResizingAnArrayCentredCutsAndPadsEachCell)
{
    // Each cell is treated by itself: (20 - 16) / 2 = 2 columns of padding on either side, and (16
    // - 12) / 2 = 2 rows cut at top and bottom. New cell 1 spans x 20 to 39 with its old pixels at
    // 22 to 37. Resizing the picture as a whole would pad only its outer edges.
    auto data = Open(3, 1, 16, 16, 1);
    ASSERT_TRUE(data->Resize(20, 12, kResizeCellsCentred));
    EXPECT_EQ(data->CellWidth(), 20);
    EXPECT_EQ(data->CellHeight(), 12);
    EXPECT_EQ(data->FullWidth(), 60);
    EXPECT_EQ(data->FullHeight(), 12);
    EXPECT_EQ(data->Width(), 20);
    VOffscreenPainter copy(60, 12, 32);
    data->DrawCommitted(VRect(0, 0, 60, 12), copy, VRect(0, 0, 60, 12), 0);
    // Collects mismatches as cell@x,y, so that one assertion reports them instead of up to 720
    // single ones. The text is cut to 200 characters below.
    std::string wrong;
    for (int32_t n = 0; n < 3; ++n)
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                // 2 blank columns left and right; rows 2 to 13 of the old cell.
                const uint32_t expected = x < 2 || x >= 18 ? kWhite : CellColour(n, y + 2);
                if (copy.GetPixel(n * 20 + x, y) != expected)
                    wrong += std::to_string(n) + "@" + std::to_string(x) + "," + std::to_string(y) + " ";
            }
    EXPECT_EQ(wrong.substr(0, 200), "");

    // A size out of range changes nothing.
    EXPECT_FALSE(data->Resize(0, 12, kResizeCellsCentred));
    EXPECT_EQ(data->FullWidth(), 60);
}

TEST_F(IconEditorDataTest, ClosingWithSavingGivesThePictureOfTheCommittedPixels)
{
    Handle h = CellsPicture(2, 1, 4, 4);
    fHandles.push_back(h);
    VPicture source(new VPictData(h, false));
    // Built on a VPicture, the data reports kIconKindPicture and saving yields result.picture.
    // Built on a bare handle, as in the last test, it reports kIconKindPict.
    VIconEditorPictData data(&source, false);
    EXPECT_EQ(data.Kind(), kIconKindPicture);
    EXPECT_FALSE(data.IsPreApproved());
    ASSERT_TRUE(data.OpenForEditing());
    EXPECT_TRUE(data.IsPreApproved()) << "opening approves";
    data.GetWorkingPainter()->SetPixel(1, 1, gdi::RGB(7, 8, 9));
    EXPECT_TRUE(data.TakeResult().Empty()) << "nothing while the picture is open";
    ASSERT_TRUE(data.Close(true, false));
    IconEditorResult result = data.TakeResult();
    ASSERT_NE(result.picture, nullptr) << "a 'VPIC' comes back as a new picture";
    EXPECT_NE(result.picture, &source);
    VOffscreenPainter shown(8, 4, 32);
    // Position and size match the painter, so one picture pixel falls on one painter pixel. (6, 2)
    // is then row 2 of cell 1, which starts at x = 4.
    result.picture->SetPosition(0, 0);
    result.picture->SetSize(8, 4);
    result.picture->displayMode = 5;
    shown.DrawPicture(*result.picture, 1.0);
    EXPECT_EQ(shown.GetPixel(1, 1), gdi::RGB(7, 8, 9));
    EXPECT_EQ(shown.GetPixel(6, 2), CellColour(1, 2));
    // TakeResult() hands the new picture over, so it is deleted here, and a second call has
    // nothing left to give.
    delete result.picture;
    EXPECT_TRUE(data.TakeResult().Empty()) << "taken once";
}

TEST_F(IconEditorDataTest, APictureWithQuickTimeImagesIsReadOnlyAndNeverOpens)
{
    // The opcodes 0x8200 and 0x8201 introduce QuickTime data in a PICT. The round with 0 leaves
    // the picture as built, which shows that the refusal comes from the added opcode.
    for (uint16_t opcode : { uint16_t(0x8200), uint16_t(0x8201), uint16_t(0) }) {
        Handle h = CellsPicture(1, 1, 4, 4);
        fHandles.push_back(h);
        if (opcode != 0) {
            // Before the end opcode: the opcode, a 32-bit length of 4 and 4 bytes.
            const int32_t size = TbHandleGetSize(h);
            // The bytes are copied out before the handle is resized, and *h is read anew
            // afterwards, because resizing may move the block. The end opcode is the last two
            // bytes, so the ten extra bytes go in before them.
            std::vector<uint8_t> bytes(*h, *h + size);
            const uint8_t extra[] = { uint8_t(opcode >> 8), uint8_t(opcode), 0, 0, 0, 4, 0, 0, 0, 0 };
            bytes.insert(bytes.end() - 2, std::begin(extra), std::end(extra));
            TbHandleSetSize(h, int32_t(bytes.size()));
            std::memcpy(*h, bytes.data(), bytes.size());
        }
        VIconEditorPictData data(h, true);
        // The same arguments are passed in each round, so it is the picture's content that makes
        // IsReadOnly() true, and OpenForEditing() then has to fail.
        data.SetReadOnly(kIconKindPict, false);
        EXPECT_EQ(data.IsReadOnly(), opcode != 0) << opcode;
        EXPECT_EQ(data.OpenForEditing(), opcode == 0) << opcode;
        EXPECT_EQ(data.IsOpen(), opcode == 0) << opcode;
    }
}

TEST_F(IconEditorDataTest, BeforeEditingTheSourceIsShownAndAFloatingSelectionIsDrawnOverTheWorkingPixels)
{
    Handle h = CellsPicture(2, 1, 4, 4);
    fHandles.push_back(h);
    VIconEditorPictData data(h, false);
    EXPECT_EQ(data.Kind(), kIconKindPict);
    EXPECT_EQ(data.FullWidth(), 8);
    // Closed: the source picture scaled into the rectangle.
    VOffscreenPainter shown(16, 8, 32);
    // The 8 x 4 picture is doubled, so (9, 3) comes from source pixel (9 / 2, 3 / 2) = (4, 1), the
    // first column of cell 1.
    data.DrawSourcePicture(shown, VRect(0, 0, 16, 8));
    EXPECT_EQ(shown.GetPixel(9, 3), CellColour(1, 1)) << "twice as wide";
    ASSERT_TRUE(data.OpenForEditing());
    EXPECT_EQ(data.SourcePicture(), nullptr) << "the source goes once the pixels are there";

    // A selection lifted from cell 0 and moved over cell 1 shows there in the copy,
    // while the committed pixels stay.
    auto selection = std::make_unique<VIconRectSelection>(data.GetCommittedPainter(), VRect(0, 0, 4, 4));
    selection->ShowOutline(false);
    // The lifted pixels of cell 0 now cover x 4 to 7, so (5, 2) of the picture shows the old pixel
    // (1, 2).
    selection->MoveTo(VRect(4, 0, 4, 4));
    data.SetSelection(std::move(selection));
    VOffscreenPainter copy(8, 4, 32);
    data.DrawWorking(VRect(0, 0, 8, 4), copy, VRect(0, 0, 8, 4), 0);
    EXPECT_EQ(copy.GetPixel(5, 2), CellColour(0, 2));
    EXPECT_EQ(data.GetCommittedPainter()->GetPixel(5, 2), CellColour(1, 2));
    data.Commit();
    EXPECT_EQ(data.GetCommittedPainter()->GetPixel(5, 2), CellColour(1, 2)) << "a selection without clones commits nothing";
    // AddClone() marks the selection's present place for stamping. Commit() writes the clone into
    // the committed pixels and clears it, so the next Commit() does not stamp it again.
    data.Selection()->AddClone();
    data.Commit();
    EXPECT_EQ(data.GetCommittedPainter()->GetPixel(5, 2), CellColour(0, 2)) << "its clones are stamped";
    EXPECT_FALSE(data.Selection()->HasClones());

    // The grid's stored counts: an unset count keeps the stored one, -1 and -1 only
    // mends them.
    data.SetGrid(true, 2, 0);
    int16_t a = 0, b = 0;
    data.GetGridSize(&a, &b, true);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    data.SetGrid(false, -1, -1);
    data.GetGridSize(&a, &b, true);
    EXPECT_EQ(a, 1) << "no grid: 1 and 1";
}

} // namespace
