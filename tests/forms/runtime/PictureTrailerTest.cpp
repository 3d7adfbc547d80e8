// The trailer of movable pictures (its bytes at the end of the stored picture, a
// picture too short to hold one), the 3-pixel start of a move and the transfer-mode
// chooser: its cells, its answer and the pixels it draws.
#include "forms/runtime/PictureTrailer.h"

#include "framework/core/VMemoryMgr.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

Handle Bytes(const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

std::vector<uint8_t> Contents(Handle h)
{
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    return std::vector<uint8_t>(p, p + TbHandleGetSize(h));
}

TEST(PictureTrailer, SixBigEndianBytesAtTheEnd)
{
    Handle h = Bytes({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    ASSERT_TRUE(AppendPictureTrailer(h, PictureTrailer { -2, 0x1234, 8 }));
    EXPECT_EQ(Contents(h), (std::vector<uint8_t> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF, 0xFE, 0x12, 0x34, 0, 8 }))
        << "the picture kept, the trailer after it";
    const TbPoint at = ReadPictureOffset(h);
    EXPECT_EQ(at.v, -2);
    EXPECT_EQ(at.h, 0x1234);
    EXPECT_EQ(ReadPictureMode(h), 8);
    // Rewritten in place: no growth.
    ASSERT_TRUE(WritePictureTrailer(h, PictureTrailer { 300, -300, kPictureMovingMode }));
    EXPECT_EQ(TbHandleGetSize(h), 16);
    EXPECT_EQ(ReadPictureOffset(h).v, 300);
    EXPECT_EQ(ReadPictureOffset(h).h, -300);
    EXPECT_EQ(ReadPictureMode(h), 512);
    EXPECT_EQ(Contents(h)[9], 10) << "the picture's own bytes untouched";
    TbHandleDispose(h);
}

TEST(PictureTrailer, APictureShorterThanSixBytesHasNone)
{
    for (size_t n : { 0, 1, 5 }) {
        Handle h = Bytes(std::vector<uint8_t>(n, 0xAB));
        EXPECT_FALSE(HasPictureTrailer(h)) << n;
        PictureTrailer t { 7, 7, 7 };
        EXPECT_FALSE(ReadPictureTrailer(h, &t)) << n;
        EXPECT_EQ(t.v, 7) << n << ": nothing read";
        EXPECT_EQ(ReadPictureMode(h), 0) << n;
        EXPECT_EQ(ReadPictureOffset(h).h, 0) << n;
        // Writing appends a trailer, never over the picture's bytes.
        ASSERT_TRUE(WritePictureTrailer(h, PictureTrailer { 1, 2, 9 })) << n;
        EXPECT_EQ(TbHandleGetSize(h), int32_t(n) + 6) << n;
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(Contents(h)[i], 0xAB) << n;
        EXPECT_EQ(ReadPictureMode(h), 9) << n;
        TbHandleDispose(h);
    }
    EXPECT_FALSE(HasPictureTrailer(nullptr));
    EXPECT_EQ(ReadPictureMode(nullptr), 0);
    EXPECT_FALSE(WritePictureTrailer(nullptr, PictureTrailer {}));
}

TEST(PictureTrailer, AMoveStartsAtThreePixels)
{
    struct Case {
        int16_t dv, dh;
        bool moves;
    } cases[] = { { 0, 0, false }, { 2, 2, false }, { -2, 2, false }, { 0, 3, true }, { -3, 0, true }, { 2, -5, true } };
    const TbPoint start { 40, 50 };
    for (const Case& c : cases)
        EXPECT_EQ(PictureMoveStarted(start, TbPoint { int16_t(40 + c.dv), int16_t(50 + c.dh) }), c.moves)
            << c.dv << "," << c.dh;
}

TEST(TransferModeChooser, CellsAndTheAnswer)
{
    struct Cell {
        int16_t v, h, cell;
    } cells[] = { { 0, 0, 0 }, { 59, 74, 0 }, { 0, 75, 1 }, { 10, 299, 3 }, { 60, 0, 4 }, { 119, 299, 7 },
        { 120, 10, -1 }, { 10, 300, -1 }, { -1, 10, -1 } };
    for (const Cell& c : cells)
        EXPECT_EQ(TransferModeCellAt(TbPoint { c.v, c.h }), c.cell) << c.v << "," << c.h;
    uint16_t mode = 0;
    const TbPoint second { 10, 80 };
    EXPECT_FALSE(ChooseTransferModeAt(&second, 9, &mode)) << "the current cell";
    EXPECT_FALSE(ChooseTransferModeAt(nullptr, 9, &mode)) << "the close box";
    const TbPoint outside { 130, 10 };
    EXPECT_FALSE(ChooseTransferModeAt(&outside, 9, &mode));
    const TbPoint last { 100, 280 };
    ASSERT_TRUE(ChooseTransferModeAt(&last, 9, &mode));
    EXPECT_EQ(mode, 15);
}

// The chooser's title and the moving cursor are shipped resources.
TEST(TransferModeChooser, TitleAndCursorAreShipped)
{
    const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
    const int16_t file = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_GT(file, 0) << path << " is not built";
    Str255 title {};
    TransferModeWindowTitle(title);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(title + 1), title[0]), "Transfer mode");
    Handle cursor = TbResourceGet("CURS"_os, kMovePictureCursor);
    ASSERT_NE(cursor, nullptr) << "'CURS' 803 is not shipped";
    EXPECT_EQ(TbHandleGetSize(cursor), 68);
    TbResourceRelease(cursor);
    TbResFileClose(file);
}

TEST(TransferModeChooser, TheCurrentCellIsFramedInBlue)
{
    TbPort port;
    {
        PortSetter keep;
        TbPortOpenSized(&port, 300, 120);
        TbPortSetCurrent(&port);
        DrawTransferModeCells(10);
        cairo_surface_flush(port.surface);
        auto at = [&](int x, int y) { return testsupport::PixelAt(port.surface, x, y) & 0xFFFFFF; };
        // Cell 2 (mode 10) at (150, 0): a 2-pixel frame in the classic blue; the others 1
        // pixel black.
        const RGBColor b = TbClassicColor(409, false);
        const uint32_t blue = uint32_t((b.red >> 8) << 16 | (b.green >> 8) << 8 | (b.blue >> 8));
        ASSERT_GT(blue & 0xFF, 0x80u);
        EXPECT_EQ(at(160, 0), blue);
        EXPECT_EQ(at(160, 1), blue);
        EXPECT_EQ(at(10, 0), 0x000000u);
        EXPECT_EQ(at(10, 1), 0xFFFFFFu);
        EXPECT_EQ(at(10, 60), 0x000000u) << "the second row's top";
        // Mode 8 (copy) paints the square black over the grey; the part below the grey
        // rectangle is black too.
        EXPECT_EQ(at(20, 40), 0x000000u);
        EXPECT_EQ(at(20, 52), 0x000000u);
        // Mode 11 (clear where the pattern is set) leaves the white below the grey white.
        EXPECT_EQ(at(225 + 20, 52), 0xFFFFFFu);
    }
    TbPortClose(&port);
}

} // namespace
