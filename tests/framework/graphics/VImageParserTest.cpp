// Picture parsers, the PICT opcode walker and the renderer, over small pictures built
// here, including damaged ones.
#include "framework/graphics/VImageParser.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/files/VPtrStream.h"
#include "framework/graphics/PictRenderer.h"
#include "framework/graphics/VPicture.h"
#include "tests/framework/graphics/PictTestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using picttest::Pict;

TEST(ImageParsers, FileTypesKindsAndParsers)
{
    struct Case {
        OSType type;
        int32_t kind;
    } cases[] = { { "PICT"_os, 1 }, { "EMF "_os, 2 }, { "WMF "_os, 3 }, { "DXF "_os, 4 }, { "EPSF"_os, 5 },
        { "BMP "_os, 100 }, { "GIF "_os, 101 }, { "PCX "_os, 102 }, { "JPEG"_os, 103 }, { "TIFF"_os, 104 },
        { "QTIM"_os, 105 }, { "TEXT"_os, 0 }, { "GIFf"_os, 101 }, { "PNGf"_os, 107 }, { "BMPf"_os, 100 },
        { "PNG "_os, 0 } };
    // Types ending in a small f share the kind of their plain form, as "GIFf" and "GIF " both give
    // 101. PNG is the exception: "PNGf" gives 107 but "PNG " gives 0, the answer for a type that
    // is not known.
    for (const Case& c : cases)
        EXPECT_EQ(ImageKindOfFileType(c.type), c.kind);
    Bytes none;
    VPtrStream stream(none.data(), 0);
    // A parser is made without looking at the data, so an empty stream is enough. The failure
    // shows later: Open() answers -2 and Identify() answers 0, while both data getters give null.
    VImageParser* gif = NewImageParser(101, &stream, false);
    ASSERT_NE(dynamic_cast<VGifParser*>(gif), nullptr);
    EXPECT_EQ(gif->GetPictData(), nullptr);
    EXPECT_EQ(gif->GetMetafileData(), nullptr);
    EXPECT_EQ(gif->Open(), -2);
    EXPECT_EQ(gif->Identify(), 0);
    delete gif;
    // Kind 0 has no parser and gives null, so a caller must test the result before using it.
    EXPECT_EQ(NewImageParser(0, &stream, false), nullptr);
    VImageParser* qt = NewImageParser(105, &stream, false);
    EXPECT_NE(dynamic_cast<VPictParser*>(qt), nullptr);
    delete qt;
}

// The data length of one opcode followed by `data`, and where the stream stands.
struct Length {
    int32_t length, consumed;
};
Length LengthOf(uint16_t opcode, const Bytes& data)
{
    // The stream holds what follows the opcode, which is passed separately. Big-endian order
    // matters: the bytes 0, 10 must read as 10 and not as 2560. The position afterwards tells how
    // many bytes of size fields were read on the way to the length.
    VPtrStream stream(data.data(), int32_t(data.size()));
    stream.OpenReading();
    stream.SetByteOrders(kStreamOrderBig, kStreamKeep);
    int32_t n = PictOpcodeDataLength(&stream, opcode);
    return Length { n, stream.GetPos() };
}

TEST(ImageParsers, OpcodeDataLengths)
{
    // The fixed byte and the count take 2 bytes, and 2 + 3 is odd, so the length expected for
    // text3 is 4 with the pad. A count of 200 is already even, and it must be read as unsigned or
    // it would turn negative.
    Bytes text3 { 7, 3, 'a', 'b', 'c', 0 };
    Bytes text200 { 7, 200 };
    text200.resize(202, 'x');
    // Some lengths follow from the opcode itself: twice its high byte, so 0x0BFF gives 2 * 11 = 22
    // and 0x7F00 gives 2 * 127 = 254. A region size of 10 counts its own two bytes and leaves 8,
    // which is why a size of 1 is an error. For 0x0028 the count ends after 5 bytes, so counts of
    // 2 and 3 both give 3.
    struct Case {
        uint16_t opcode;
        Bytes data;
        int32_t length, consumed;
    } cases[] = {
        { 0x0000, {}, 0, 0 }, { 0x001E, {}, 0, 0 }, { 0x0011, { 2, 0xFF }, 2, 0 }, { 0x0C00, {}, 24, 0 },
        { 0x0007, {}, 4, 0 }, { 0x0022, {}, 6, 0 }, { 0x0030, {}, 8, 0 }, { 0x002D, {}, 10, 0 },
        { 0x0061, {}, 12, 0 }, { 0x0BFF, {}, 22, 0 }, { 0x7F00, {}, 254, 0 },
        // Region: the size word includes itself.
        { 0x0001, { 0, 10 }, 8, 2 }, { 0x0080, { 0, 2 }, 0, 2 },
        { 0x00A2, { 0, 6 }, 6, 2 }, { 0x00A1, { 0, 100, 0, 4 }, 4, 4 },
        { 0x00FE, { 0, 0, 1, 0 }, 256, 4 },
        // Text after a one-byte fixed part: the count rounded to keep the data even.
        { 0x0029, text3, 4, 2 }, { 0x0029, text200, 200, 2 },
        { 0x0028, { 0, 1, 0, 2, 3 }, 3, 5 }, { 0x0028, { 0, 1, 0, 2, 2 }, 3, 5 },
        { 0x002B, { 1, 2, 4 }, 5, 3 },
        // Unknown opcodes, and reads that run out.
        { 0x0065, {}, -1, 0 }, { 0x0090, {}, -1, 0 }, { 0x009B, {}, -1, 0 }, { 0x8200, {}, -1, 0 },
        { 0x0001, { 0 }, -1, 0 }, { 0x00A1, { 0, 1 }, -1, 2 }, { 0x0029, { 1 }, -1, 1 },
        { 0x0001, { 0, 1 }, -1, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "opcode 0x" << c.opcode);
        Length l = LengthOf(c.opcode, c.data);
        EXPECT_EQ(l.length, c.length);
        // After a failure the length of -1 is what counts; where the stream stopped is not
        // compared.
        if (c.length >= 0) {
            EXPECT_EQ(l.consumed, c.consumed);
        }
    }
}

// A picture of two direct-bits rectangles (the second of component size `second`),
// as a toolbox handle holds it.
Handle TwoDirectBits(int16_t second, int32_t* positions)
{
    const uint32_t px[4] = { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF };
    Pict p(4, 2);
    // Notes where the opcode starts, for the tests to compare with what a search answers. The
    // conversion to host form swaps bytes inside the first ten and moves nothing, so these offsets
    // also hold in the handle.
    positions[0] = int32_t(p.b.size());
    p.DirectBits(2, 2, px, 8);
    positions[1] = int32_t(p.b.size());
    p.DirectBits(2, 2, px, second, 2, 0);
    Bytes host = picttest::HostForm(p.End());
    // The caller disposes of the handle, and the memory manager must exist before this is called.
    Handle h = TbHandleNew(int32_t(host.size()));
    std::memcpy(*h, host.data(), host.size());
    return h;
}

TEST(ImageParsers, WalksFindAndRepair)
{
    CreateMemoryMgr();
    int32_t at[2];
    Handle h = TwoDirectBits(16, at);
    {
        // The stream reads the handle's memory directly. The block ends stream and parser before
        // the handle is changed and disposed of below.
        VPtrStream stream(*h, TbHandleGetSize(h));
        VPictParser parser(&stream, false);
        EXPECT_EQ(parser.FindOpcode(0x009A), -1) << "closed";
        ASSERT_EQ(parser.Open(), 0);
        // Opening a parser that is already open is refused with 202, and the searches below show
        // that the walk is not disturbed by it.
        EXPECT_EQ(parser.Open(), 202);
        EXPECT_EQ(parser.FindOpcode(0x009A), at[0]);
        // A search stops at the data of the opcode it found. That data has to be skipped before
        // the next search, or its bytes would be read as opcodes.
        ASSERT_TRUE(parser.SkipOpcodeData(0x009A));
        EXPECT_EQ(parser.FindOpcode(0x009A), at[1]);
        EXPECT_EQ(parser.FindOpcode(0x009A), -1) << "the walk ends at the end opcode";
        // Closing and opening again starts the walk from the beginning of the picture.
        parser.Close();
        ASSERT_EQ(parser.Open(), 0);
        // The picture has no 0x00A0, but the Pict constructor writes 0x001E in front of the
        // drawing opcodes. One match out of the list is enough.
        static const uint16_t wanted[] = { 0x00A0, 0x001E };
        EXPECT_TRUE(parser.FindAnyOpcode(wanted, 2));
    }
    Bytes before(*h, *h + TbHandleGetSize(h));
    EXPECT_TRUE(ClampDirectBitsComponentSize(h));
    // The component size is the word 38 bytes after the start of the opcode: 2 for the opcode, 4
    // for the base address, 2 for row bytes, 8 for bounds, 4 for version and pack type, 4 for pack
    // size, 8 for resolutions and 6 for pixel type, pixel size and component count.
    EXPECT_EQ((*h)[at[1] + 38], 0);
    EXPECT_EQ((*h)[at[1] + 39], 8);
    Bytes after(*h, *h + TbHandleGetSize(h));
    // 16 is 0x0010 and 8 is 0x0008, so the low byte is the one difference between the two copies.
    before[size_t(at[1] + 39)] = 8;
    EXPECT_EQ(after, before) << "only that word changes";
    EXPECT_FALSE(ClampDirectBitsComponentSize(h)) << "all 8 now: unchanged";
    EXPECT_FALSE(HasQuickTimeCompression(h));
    TbHandleDispose(h);

    // A walk stops at an opcode of unknown length unless it is what is searched.
    Pict q(4, 4);
    // 0x009B has no known length, so a search for the 0x00A0 behind it cannot get past it and
    // fails. The same opcode can still be found itself, because finding it does not need its
    // length.
    q.W(0x009B);
    q.W(0x00A0);
    q.W(0);
    Bytes host = picttest::HostForm(q.End());
    {
        VPtrStream stream(host.data(), int32_t(host.size()));
        VPictParser parser(&stream, false);
        ASSERT_EQ(parser.Open(), 0);
        EXPECT_EQ(parser.FindOpcode(0x00A0), -1);
        parser.Close();
        ASSERT_EQ(parser.Open(), 0);
        EXPECT_GT(parser.FindOpcode(0x009B), 0);
    }
    Pict r(4, 4);
    // The opcode is followed by a data length of 0. Its presence alone makes
    // HasQuickTimeCompression() answer true.
    r.W(0x8201);
    r.L(0);
    Bytes quick = picttest::HostForm(r.End());
    Handle qh = TbHandleNew(int32_t(quick.size()));
    std::memcpy(*qh, quick.data(), quick.size());
    EXPECT_TRUE(HasQuickTimeCompression(qh));
    TbHandleDispose(qh);
    DestroyMemoryMgr();
}

TEST(ImageParsers, DamagedPicturesEndTheWalkWithoutReadingPastTheEnd)
{
    CreateMemoryMgr();
    int32_t at[2];
    Handle h = TwoDirectBits(16, at);
    Bytes whole(*h, *h + TbHandleGetSize(h));
    TbHandleDispose(h);
    // Every cut of the picture, in a block of exactly that size (the address
    // sanitizer sees any read past it).
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        // A cut of no bytes is tried too. The copy is skipped for it, and the renderer is given a
        // null pointer with size 0.
        Handle cut = TbHandleNew(int32_t(n));
        if (n > 0)
            std::memcpy(*cut, whole.data(), n);
        // The component size of the second rectangle ends 40 bytes after its opcode. A shorter cut
        // must not be reported as repaired; for a longer one either answer is accepted.
        EXPECT_FALSE(ClampDirectBitsComponentSize(cut) && n < size_t(at[1]) + 40);
        // The answer does not matter here: the call is made for the reads it does on the cut data.
        HasQuickTimeCompression(cut);
        TbRect dest { 0, 0, 2, 4 };
        // The end opcode is the last word of the picture, so even a cut of one byte must not be
        // reported as rendered.
        EXPECT_NE(PictRender(reinterpret_cast<const uint8_t*>(n > 0 ? *cut : nullptr), int32_t(n), dest), kPictRendered);
        TbHandleDispose(cut);
    }
    DestroyMemoryMgr();
}

// A picture of every kind of opcode the renderer draws.
Bytes Everything()
{
    // The test that cuts this picture at each length needs an opcode of each data form: fixed,
    // counted, sized, and packed rows. Each item is kept at an even length, because opcodes start
    // on even offsets.
    const uint32_t px[4] = { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF };
    const uint8_t idx[4] = { 0, 1, 1, 0 };
    Pict p(8, 8);
    p.Clip(0, 0, 8, 8);
    p.W(0x0003);
    p.W(21);
    p.W(0x0004);
    p.W(0x0100);
    p.W(0x000D);
    p.W(9);
    p.W(0x002C);
    // 2 bytes of number, 1 of length and 5 of name make 8, which is even, so no pad follows.
    p.W(8); // the old number, the length byte and five characters
    p.W(0);
    p.b.push_back(5);
    for (char c : std::string("Arial"))
        p.b.push_back(uint8_t(c));
    p.W(0x0028);
    p.W(6);
    p.W(1);
    p.b.push_back(1);
    p.b.push_back('A');
    p.W(0x001A);
    p.L(0xFFFF0000);
    p.W(0);
    p.W(0x0007);
    p.W(1);
    p.W(1);
    p.W(0x0020);
    p.Rect(0, 0, 7, 7);
    p.W(0x0022);
    // The line starts at the point (1, 1); the two single bytes after it are the distances to its
    // end, 3 across and 2 down.
    p.W(1);
    p.W(1);
    p.b.push_back(3);
    p.b.push_back(2);
    p.W(0x000B);
    p.W(2);
    p.W(2);
    p.W(0x0040);
    p.Rect(1, 1, 6, 6);
    p.W(0x0051);
    p.Rect(2, 2, 5, 5);
    p.W(0x0070);
    // The size word counts itself: 2 bytes, 8 of bounds and three points of 4 make 22.
    p.W(10 + 3 * 4);
    p.Rect(0, 0, 7, 7);
    p.Rect(0, 0, 7, 7); // two points
    p.W(3);
    p.W(3);
    // This opcode has no data of its own. It needs the polygon remembered from 0x0070, so it must
    // come after it.
    p.W(0x0078); // the same polygon, framed again
    p.DirectBits(2, 2, px);
    p.IndexedBits(2, 2, idx, { 0xFFFFFF, 0 });
    return picttest::HostForm(p.End());
}

TEST(ImageParsers, EveryCutOfAFullPictureEndsCleanly)
{
    CreateMemoryMgr();
    TbPort port;
    ASSERT_EQ(TbPortOpenSized(&port, 8, 8), noErr);
    Bytes whole = Everything();
    // The whole picture has to render first. If it failed by itself, the checks on the cuts would
    // pass without telling anything.
    EXPECT_EQ(PictRender(whole.data(), int32_t(whole.size()), TbRect { 0, 0, 8, 8 }), kPictRendered);
    for (size_t n = 0; n < whole.size(); ++n) {
        // Each cut in a block of its own size: the address sanitizer sees any read past it.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
        // The block is allocated at exactly n bytes, and a cut of 0 is passed as null.
        uint8_t* block = n ? new uint8_t[n] : nullptr;
        if (n)
            std::memcpy(block, cut.data(), n);
        EXPECT_NE(PictRender(block, int32_t(n), TbRect { 0, 0, 8, 8 }), kPictRendered) << n;
        delete[] block;
    }
    TbPortClose(&port);
    DestroyMemoryMgr();
}

// Gives each test a memory manager, a white 16 x 16 port and PictDraw as the picture drawer. A
// test can go through TbPictureDraw(), which uses that drawer, or call PictRender() to see the
// result code.
class Rendering : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        ASSERT_EQ(TbPortOpenSized(&port_, 16, 16), noErr);
        previous_ = TbPictureDrawerSet(PictDraw);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp(): the earlier drawer comes back, and the port is
        // closed while the memory manager still exists.
        TbPictureDrawerSet(previous_);
        TbPortClose(&port_);
        DestroyMemoryMgr();
    }
    uint32_t At(int x, int y)
    {
        // Cairo requires a flush before the pixels of an image surface are read directly. Rows are
        // found by the stride, which may be larger than the width, and the mask drops the top byte
        // so that a result compares as 0xRRGGBB.
        cairo_surface_flush(port_.surface);
        const uint8_t* row = cairo_image_surface_get_data(port_.surface) + y * cairo_image_surface_get_stride(port_.surface);
        uint32_t p;
        std::memcpy(&p, row + 4 * x, 4);
        return p & 0xFFFFFF;
    }
    // Takes the big-endian form that End() answers and turns it into the handle form. The test
    // that calls it disposes of the handle.
    Handle Picture(const Bytes& big)
    {
        Bytes host = picttest::HostForm(big);
        Handle h = TbHandleNew(int32_t(host.size()));
        std::memcpy(*h, host.data(), host.size());
        return h;
    }
    TbPort port_;
    TbPictureDrawer previous_ = nullptr;
};

TEST_F(Rendering, DirectBitsScaleIntoTheDestination)
{
    const uint32_t px[4] = { 0xFF0000, 0x00FF00, 0x0000FF, 0x123456 };
    Pict p(2, 2);
    p.DirectBits(2, 2, px);
    Handle h = Picture(p.End());
    // The 2 x 2 picture doubles in size, so each source pixel covers four. The green one, at
    // column 1 of row 0, lands on x = 4 to 5 and y = 2 to 3. (1, 1) and (6, 6) lie just outside
    // and keep the port's white.
    TbRect dest { 2, 2, 6, 6 };
    TbPictureDraw(h, dest);
    EXPECT_EQ(At(2, 2), 0xFF0000u);
    EXPECT_EQ(At(3, 3), 0xFF0000u);
    EXPECT_EQ(At(4, 2), 0x00FF00u);
    EXPECT_EQ(At(2, 4), 0x0000FFu);
    EXPECT_EQ(At(5, 5), 0x123456u);
    EXPECT_EQ(At(6, 6), 0xFFFFFFu);
    EXPECT_EQ(At(1, 1), 0xFFFFFFu);
    TbHandleDispose(h);
}

TEST_F(Rendering, ShapesLinesAndColours)
{
    Pict p(4, 4);
    p.W(0x001A); // red fore colour
    p.W(0xFFFF);
    p.W(0);
    p.W(0);
    p.W(0x0031); // paint the rectangle
    p.Rect(0, 0, 2, 2);
    p.W(0x001A); // blue
    p.W(0);
    p.W(0);
    p.W(0xFFFF);
    p.W(0x0020); // a line down the right column
    // The four words are two points, vertical first: from (0, 3) to (4, 3). The picture is drawn
    // at twice its size, so column 3 becomes x = 6 and 7, and the painted square ends at x = 3.
    p.Rect(0, 3, 4, 3);
    p.W(0x0035); // a reserved rectangle opcode: walked over
    // These eight bytes belong to the reserved opcode. The walk has to step over them, or they
    // would be taken for opcodes.
    p.Rect(0, 0, 4, 4);
    Handle h = Picture(p.End());
    RGBColor before;
    TbForeColorGet(&before);
    TbPictureDraw(h, TbRect { 0, 0, 8, 8 });
    EXPECT_EQ(At(0, 0), 0xFF0000u);
    EXPECT_EQ(At(3, 3), 0xFF0000u);
    EXPECT_EQ(At(4, 4), 0xFFFFFFu);
    EXPECT_EQ(At(6, 2), 0x0000FFu);
    RGBColor after;
    TbForeColorGet(&after);
    EXPECT_EQ(after.red, before.red) << "the port's colour is given back";
    EXPECT_EQ(after.blue, before.blue);
    TbHandleDispose(h);
}

TEST_F(Rendering, TextAtItsLocation)
{
    Pict p(16, 16);
    p.W(0x000D); // size 12
    p.W(12);
    p.W(0x0028); // "HI" with its baseline at (13, 2)
    p.W(13);
    p.W(2);
    p.b.push_back(2);
    p.b.push_back('H');
    p.b.push_back('I');
    p.b.push_back(0); // pad
    // The move counts from where the last text began, not from where it ended: 2 + 8 = 10. That is
    // the column that divides left from right in the count below.
    p.W(0x0029); // "H" eight pixels further right
    p.b.push_back(8);
    p.b.push_back(1);
    p.b.push_back('H');
    p.b.push_back(0); // pad
    Handle h = Picture(p.End());
    int16_t size = port_.textSize;
    EXPECT_EQ(PictRender(reinterpret_cast<const uint8_t*>(*h), TbHandleGetSize(h), TbRect { 0, 0, 16, 16 }),
        kPictRendered);
    int left = 0, right = 0, below = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (At(x, y) != 0xFFFFFF)
                (y > 13 + 1 ? below : x < 10 ? left : right)++;
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    EXPECT_EQ(below, 0) << "the text stands on its baseline";
    EXPECT_EQ(port_.textSize, size) << "the port's text state is given back";
    TbHandleDispose(h);
}

TEST_F(Rendering, Polygons)
{
    Pict p(16, 16);
    p.W(0x0071); // paint a triangle
    p.W(10 + 3 * 4);
    p.Rect(0, 0, 12, 12);
    // The points are given vertical first. The long side runs where v + h = 12, so (2, 2) is
    // inside the triangle and (11, 11) is outside.
    for (auto [v, h] : { std::pair { 0, 0 }, std::pair { 0, 12 }, std::pair { 12, 0 } }) {
        p.W(uint16_t(v));
        p.W(uint16_t(h));
    }
    p.W(0x0070); // a polygon whose size word runs past the data
    p.W(200);
    Handle h = Picture(p.End());
    EXPECT_EQ(PictRender(reinterpret_cast<const uint8_t*>(*h), TbHandleGetSize(h), TbRect { 0, 0, 16, 16 }),
        kPictTooShort);
    // The triangle stays although the call failed: opcodes are drawn as the walk reaches them, and
    // a later error does not take back what is already on the port.
    EXPECT_EQ(At(2, 2), 0u);
    EXPECT_EQ(At(11, 11), 0xFFFFFFu);
    TbHandleDispose(h);
}

TEST_F(Rendering, TheClipLimitsTheBits)
{
    const uint32_t px[4] = { 0, 0, 0, 0 };
    Pict p(2, 2);
    // This replaces the full-frame clip written by the constructor and leaves the left one of two
    // columns. At four times the size that is x = 0 to 3.
    p.Clip(0, 0, 2, 1);
    p.DirectBits(2, 2, px);
    Handle h = Picture(p.End());
    TbPictureDraw(h, TbRect { 0, 0, 8, 8 });
    EXPECT_EQ(At(3, 7), 0u);
    EXPECT_EQ(At(4, 0), 0xFFFFFFu) << "right of the clip";
    TbHandleDispose(h);
}

TEST_F(Rendering, IndexedBitsTakeTheirColourTable)
{
    const uint8_t idx[6] = { 0, 1, 2, 2, 1, 0 };
    Pict p(3, 2);
    p.IndexedBits(3, 2, idx, { 0xFFFFFF, 0xFF0000, 0x0000FF });
    // A TbRect is top, left, bottom, right, so this is 3 wide and 2 high and the pixels are drawn
    // one to one.
    TbRect dest { 0, 0, 2, 3 };
    Bytes host = picttest::HostForm(p.End());
    EXPECT_EQ(PictRender(host.data(), int32_t(host.size()), dest), kPictRendered);
    EXPECT_EQ(At(0, 0), 0xFFFFFFu);
    EXPECT_EQ(At(1, 0), 0xFF0000u);
    EXPECT_EQ(At(2, 0), 0x0000FFu);
    // The second row starts with index 2, blue. A reader that ignored the padding of each row to 8
    // bytes would not find it here.
    EXPECT_EQ(At(0, 1), 0x0000FFu);
}

TEST_F(Rendering, WhatCannotBeDrawnIsToldAndDrawsNothing)
{
    Pict unknown(2, 2);
    unknown.W(0x0065);
    Bytes u = picttest::HostForm(unknown.End());
    TbRect dest { 0, 0, 2, 2 };
    EXPECT_EQ(PictRender(u.data(), int32_t(u.size()), dest), kPictUnknownOpcode);
    Bytes v1 = picttest::HostForm(Pict(2, 2).End());
    // Bytes 10 and 11 come right after the size word and the frame, and normally hold 0x00 0x11.
    // They lie beyond the ten swapped bytes, so the change is written in big-endian order.
    v1[10] = 0x11;
    v1[11] = 0x01;
    EXPECT_EQ(PictRender(v1.data(), int32_t(v1.size()), dest), kPictNotVersion2);
    // A bits rectangle whose row bytes cannot hold its width.
    const uint32_t px[4] = {};
    Pict bad(2, 2);
    bad.DirectBits(2, 2, px);
    Bytes b = picttest::HostForm(bad.End());
    // The search starts behind the ten swapped bytes. The row bytes stand 6 after the opcode, past
    // its own two bytes and the base address. They become 2, where two 32-bit pixels need 8.
    for (size_t i = 10; i + 1 < b.size(); ++i)
        if (b[i] == 0x00 && b[i + 1] == 0x9A) {
            b[i + 6] = 0x80;
            b[i + 7] = 0x02;
            break;
        }
    EXPECT_EQ(PictRender(b.data(), int32_t(b.size()), dest), kPictBadBits);
    // The pixels of the refused rectangle are black, so a pixel that is still white shows that
    // none of them was drawn.
    EXPECT_EQ(At(0, 0), 0xFFFFFFu);
}

} // namespace
