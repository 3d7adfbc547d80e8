// Cell borders: the value, its merge and colour forms, the 30-byte chunk read back
// from a real file, and the lines drawn at print resolution, read back as pixels.
#include "data/report/QRBorders.h"
#include "data/report/QRCellDrawing.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/files/PosixFileAccess.h"
#include "framework/files/VFileStream.h"
#include "framework/files/VIFFFile.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr OSType kForm = MakeOSType('R', 'E', 'P', 'T');
constexpr OSType kBorder = MakeOSType('B', 'r', 'd', 'r');

// One chunk in a form of a real file; the chunk's data bytes.
std::vector<uint8_t> WriteChunk(const std::filesystem::path& path, const std::function<int32_t(CIFF_File&)>& body)
{
    testsupport::WriteFileBytes(path, {});
    PosixFileAccess access(path.string());
    VFileStream stream(&access);
    EXPECT_EQ(stream.OpenWriting(), 0);
    CIFF_File file(&stream);
    IFFContext top, form;
    EXPECT_EQ(file.OpenWrite(&top, kIFFSizeUnknown), 0);
    EXPECT_EQ(file.StartGroup(kIFFForm, kIFFSizeUnknown, kForm, &form), 0);
    EXPECT_EQ(file.BeginChunk(kBorder, kIFFSizeUnknown), 0);
    EXPECT_EQ(body(file), 0);
    EXPECT_EQ(file.EndChunk(), 0);
    EXPECT_EQ(file.EndGroup(), 0);
    EXPECT_EQ(file.CloseGroupWrite(), 0);
    EXPECT_EQ(stream.CloseWriting(true), 0);
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    // FORM header (8), subtype (4), chunk header (8).
    if (bytes.size() < 20)
        return {};
    int32_t size = 0;
    std::memcpy(&size, bytes.data() + 16, 4);
    return std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 20 + size);
}

// Reads the file's first chunk with the body; its result.
int32_t ReadChunk(const std::filesystem::path& path, const std::function<int32_t(CIFF_File&)>& body)
{
    PosixFileAccess access(path.string());
    VFileStream stream(&access);
    EXPECT_EQ(stream.OpenReading(), 0);
    CIFF_File file(&stream);
    IFFContext top, form;
    EXPECT_EQ(file.OpenRead(&top), 0);
    EXPECT_EQ(file.GetChunkHeader(), int32_t(kIFFForm));
    EXPECT_EQ(file.EnterGroup(&form), 0);
    EXPECT_EQ(file.GetFormChunkHeader(), int32_t(kBorder));
    const int32_t r = body(file);
    file.LeaveGroup();
    stream.CloseReading();
    return r;
}

// File streams take their buffers from the memory manager.
class ReportBorders : public ::testing::Test {
protected:
    void SetUp() override
    {
        made_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
    }
    void TearDown() override
    {
        if (made_)
            DestroyMemoryMgr();
    }
    bool made_ = false;
};

TEST_F(ReportBorders, TheDefaultBorderIsSixBlackHairlinesAndMergeMarksWhatDiffers)
{
    const CQR_CellBorder def;
    for (const CQR_BorderEntry& e : def.entries)
        EXPECT_EQ(e, (CQR_BorderEntry { 1, 0, 0, 0 }));
    CQR_CellBorder other;
    other[CQR_CellBorder::kLeft] = { 3, 255, 0, 0 };
    CQR_CellBorder merged = def;
    merged.Merge(other);
    EXPECT_EQ(merged[CQR_CellBorder::kLeft], (CQR_BorderEntry { 255, 1, 2, 3 }));
    for (int side = 1; side < CQR_CellBorder::kSides; ++side)
        EXPECT_EQ(merged[side], def[side]) << side;
    // Applying the edited border keeps each cell's own line where it stayed 255.
    CQR_CellBorder cell = other;
    cell.Apply(merged);
    EXPECT_EQ(cell, other);
}

TEST_F(ReportBorders, ColoursAndTheDefaultColourSentinel)
{
    struct Case {
        int32_t color;
        CQR_BorderEntry entry;
    } cases[] = {
        { -1, { 1, 1, 2, 3 } },
        { 0x0000FF, { 1, 255, 0, 0 } },
        { 0x030201, { 1, 1, 2, 3 } },  // the sentinel bytes read as the default colour
        { 0x123456, { 1, 0x56, 0x34, 0x12 } },
    };
    for (const Case& c : cases) {
        CQR_BorderEntry e;
        e.SetColor(c.color);
        EXPECT_EQ(e, c.entry) << c.color;
        EXPECT_EQ(e.GetColor(), c.color == 0x030201 ? -1 : c.color);
    }
    EXPECT_EQ(StandardBorderColor(11), 0x0000FF);
    EXPECT_EQ(StandardBorderColor(15), 0xFF0FFF);
    EXPECT_EQ(StandardBorderColor(17), -1);
}

TEST_F(ReportBorders, TheChunkHoldsSixEntriesInFileOrderAndReadsBack)
{
    testsupport::TempDir dir;
    CQR_CellBorder b;
    b[CQR_CellBorder::kTop] = { 4, 255, 0, 0 };
    b[CQR_CellBorder::kInnerVertical] = CQR_BorderEntry::DefaultColored(2);
    b[CQR_CellBorder::kBottom] = CQR_BorderEntry::NoLine();
    const std::vector<uint8_t> data = WriteChunk(dir / "b.iff", [&](CIFF_File& f) { return b.WriteTo(f); });
    ASSERT_EQ(data.size(), 30u);
    // left, top, inner horizontal, inner vertical, right, bottom.
    const uint8_t styles[] = { 1, 4, 1, 2, 1, 0 };
    const int32_t colors[] = { 0, 0x0000FF, 0, -1, 0, 0 };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(data[size_t(i) * 5], styles[i]) << i;
        int32_t color = 0;
        std::memcpy(&color, data.data() + i * 5 + 1, 4);
        EXPECT_EQ(color, colors[i]) << i;
    }
    CQR_CellBorder back = CQR_CellBorder::NoLines();
    EXPECT_EQ(ReadChunk(dir / "b.iff", [&](CIFF_File& f) { return back.ReadFrom(f); }), 0);
    EXPECT_EQ(back, b);
}

TEST_F(ReportBorders, AChunkCutShortKeepsTheEntriesReadBeforeTheCut)
{
    testsupport::TempDir dir;
    CQR_CellBorder written = CQR_CellBorder::NoLines();
    written[CQR_CellBorder::kLeft] = { 3, 0, 255, 0 };
    written[CQR_CellBorder::kTop] = { 4, 0, 0, 255 };
    // Two whole entries and half of the third.
    WriteChunk(dir / "cut.iff", [&](CIFF_File& f) { return written.WriteTo(f); });
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(dir / "cut.iff");
    const int32_t keep = 12;
    const int32_t chunkSize = keep, formSize = 4 + 8 + keep;
    std::memcpy(bytes.data() + 4, &formSize, 4);
    std::memcpy(bytes.data() + 16, &chunkSize, 4);
    bytes.resize(size_t(20 + keep));
    testsupport::WriteFileBytes(dir / "cut.iff", bytes);
    CQR_CellBorder back;  // all hairlines
    EXPECT_NE(ReadChunk(dir / "cut.iff", [&](CIFF_File& f) { return back.ReadFrom(f); }), 0);
    EXPECT_EQ(back[CQR_CellBorder::kLeft], written[CQR_CellBorder::kLeft]);
    EXPECT_EQ(back[CQR_CellBorder::kTop], written[CQR_CellBorder::kTop]);
    EXPECT_EQ(back[CQR_CellBorder::kInnerHorizontal], CQR_BorderEntry {}) << "not reached: left as it was";
}

// A white image surface of print resolution: 288 dots per inch, four per point.
class BorderDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        madeLooks_ = !LookHandlersAreMade();
        InitLookHandlers();
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 400);
        dc = gdi::CreateSurfaceDC(surface);
        gdi::RECT all { 0, 0, 400, 400 };
        gdi::FillRect(dc, &all, gdi::GetStockObject(gdi::WHITE_BRUSH));
    }
    void TearDown() override
    {
        gdi::DeleteDC(dc);
        cairo_surface_destroy(surface);
        if (madeLooks_)
            ReleaseLookHandlers();
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    uint32_t At(int x, int y) const { return testsupport::PixelAt(surface, x, y) & 0xFFFFFF; }
    // The pixels of the run of ink crossing (x, y) along the axis, and its colour.
    int Run(int x, int y, bool horizontal, uint32_t* color) const
    {
        int n = 0;
        for (int i = 0; i < 60; ++i) {
            const uint32_t p = horizontal ? At(x - 30 + i, y) : At(x, y - 30 + i);
            if (p != 0xFFFFFF) {
                ++n;
                *color = p;
            }
        }
        return n;
    }
    cairo_surface_t* surface = nullptr;
    gdi::HDC dc = nullptr;
    bool madeLooks_ = false, madeMemory_ = false;
};

TEST_F(BorderDrawing, EveryStyleDrawsItsWidthInItsColour)
{
    struct Case {
        uint8_t style;
        int32_t color;
        int pixels;
    } cases[] = {
        { 0, 0x0000FF, 0 },
        { 1, 0x0000FF, 1 },
        { 2, 0x00FF00, 2 },
        { 3, 0xFF0000, 4 },
        { 4, 0x000000, 8 },
        { 255, 0x000000, 0 },
    };
    int column = 0;
    for (const Case& c : cases) {
        CQR_BorderEntry e { c.style, 0, 0, 0 };
        e.SetColor(c.color);
        {
            VPainter p(dc, false);
            p.PushScale(4, 4);
            const int32_t x = 10 + column * 14;
            // A vertical line in the cell column [x, x + 10) and a horizontal one below.
            DrawBorderVertical(e, p, x, 2, x + 10, 40, nullptr, nullptr);
            DrawBorderHorizontal(e, p, x, 50, x + 10, 60, nullptr, nullptr);
            EXPECT_EQ(p.GetPenMode(), c.pixels ? 6 : 0) << "the pen mode goes back to 6 after a line";
            p.PopScale();
        }
        const int vx = (10 + column * 14 + 5) * 4, hy = 55 * 4;
        const int hx = (10 + column * 14 + 5) * 4;
        // The device colour is red in the low byte; PixelAt answers 0xRRGGBB.
        const uint32_t expected
            = uint32_t((c.color & 0xFF) << 16 | (c.color & 0xFF00) | ((c.color >> 16) & 0xFF));
        uint32_t color = 0xFFFFFF;
        EXPECT_EQ(Run(vx, 80, true, &color), c.pixels) << "vertical, style " << int(c.style);
        if (c.pixels) {
            EXPECT_EQ(color, expected) << int(c.style);
        }
        color = 0xFFFFFF;
        EXPECT_EQ(Run(hx, hy, false, &color), c.pixels) << "horizontal, style " << int(c.style);
        if (c.pixels) {
            EXPECT_EQ(color, expected) << int(c.style);
        }
        ++column;
    }
}

TEST_F(BorderDrawing, NeighbouringLinesStretchTheEnds)
{
    const CQR_BorderEntry line { 3, 0, 0, 0 };
    const CQR_BorderEntry drawn[2] = { { 1, 0, 0, 0 }, { 1, 0, 0, 0 } };
    const CQR_BorderEntry none[2] = { CQR_BorderEntry::NoLine(), CQR_BorderEntry::NoLine() };
    auto bottomEnd = [&](const CQR_BorderEntry* bottom) {
        gdi::RECT all { 0, 0, 400, 400 };
        gdi::FillRect(dc, &all, gdi::GetStockObject(gdi::WHITE_BRUSH));
        VPainter p(dc, false);
        DrawBorderVertical(line, p, 10, 10, 21, 30, none, bottom);
        int last = -1;
        for (int y = 0; y < 60; ++y)
            if (At(15, y) != 0xFFFFFF)
                last = y;
        return last;
    };
    // Without neighbours the line ends one pixel above the bottom edge; a neighbour at
    // the bottom carries it one further.
    EXPECT_EQ(bottomEnd(none) + 1, bottomEnd(drawn));
}

} // namespace

namespace {

// The ruler's background is the look's fill colour 17, solid, whatever pattern the
// painter was left with; the header element frames it.
TEST_F(BorderDrawing, TheRulerBackgroundIsSolidFillColour17)
{
    const uint8_t hatch[8] = { 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55 };
    {
        VPainter p(dc, false);
        // The colour a solid fill of code 17 gives, beside the ruler.
        p.SetFillColor(17);
        p.SetFillPattern(6);
        p.PaintRect(0, 100, 50, 20);
        p.SetFillPatternBits(hatch);
        CRulerView ruler;
        ruler.Draw(p, 0, 0, 300, 24, 0, 0);
    }
    const uint32_t fill = At(10, 110);
    ASSERT_NE(fill, 0xFFFFFFu) << "fill colour 17 is not white";
    int others = 0;
    // Left of the first tick (at 10), inside the frame's two pixels.
    for (int y = 2; y < 22; ++y)
        for (int x = 2; x < 9; ++x)
            others += At(x, y) != fill;
    EXPECT_EQ(others, 0) << "the background has no pattern";
    EXPECT_NE(At(0, 10), fill) << "the header element frames the ruler";
    EXPECT_NE(At(298, 10), fill);
}

} // namespace
