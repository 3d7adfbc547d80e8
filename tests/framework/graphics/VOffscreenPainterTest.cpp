// The offscreen painter's bitmap and its PICT form, byte for byte and through an
// independent PICT reader; the measuring and printer painters' answers.
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Makes the memory manager if there is none and destroys it only in that case. Each test declares
// it first, so it is destroyed last, after the painters, pictures and handles that were made under
// it. The flag is set in the initialiser list, which runs before the body creates the manager.
class MemoryScope {
public:
    MemoryScope() : made_(gMemoryMgr == nullptr) { CreateMemoryMgr(); }
    ~MemoryScope()
    {
        if (made_)
            DestroyMemoryMgr();
    }

private:
    bool made_;
};

// The picture's bytes as a file holds them: the handle's host-order size word and
// frame turned big-endian.
std::vector<uint8_t> StoredBytes(const VPictData& pict)
{
    Handle h = pict.GetHandle();
    // Works on a copy, so the swapping leaves the picture itself as it was.
    std::vector<uint8_t> b(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
    // Swaps the five words at offsets 0 to 8, the size and the four frame edges. What follows is
    // big-endian already in the handle. The second condition keeps a handle shorter than ten bytes
    // within bounds.
    for (size_t i = 0; i + 1 < 10 && i + 1 < b.size(); i += 2)
        std::swap(b[i], b[i + 1]);
    return b;
}

// Builds the expected picture bytes in big-endian order whatever the host uses. Each call returns
// the object, so a record can be written as one chain.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& W(int32_t v)
    {
        // Only the low 16 bits are kept, high byte first: W(0x02FF) appends 02 FF. The unsigned
        // cast gives negative values a well-defined shift.
        b.push_back(uint8_t(uint32_t(v) >> 8));
        b.push_back(uint8_t(v));
        return *this;
    }
    Bytes& L(uint32_t v) { return W(int32_t(v >> 16)).W(int32_t(v & 0xFFFF)); }
    Bytes& Raw(std::initializer_list<uint8_t> bytes)
    {
        b.insert(b.end(), bytes);
        return *this;
    }
};

// Header, fixed bounds and clip of a w x h picture.
Bytes Prologue(int32_t w, int32_t h)
{
    Bytes e;
    // The size word, then the frame as top, left, bottom, right, so the height comes before the
    // width.
    e.W(0).W(0).W(0).W(h).W(w);
    // The version and header opcodes. Width and height are 16.16 fixed-point numbers here, so a
    // width of 10 becomes 0x000A0000.
    e.W(0x0011).W(0x02FF).W(0x0C00).L(0xFFFFFFFF).L(0).L(0).L(uint32_t(w) << 16).L(uint32_t(h) << 16).L(0);
    // The clip region: its length of 10 bytes counts the length word itself and the four words of
    // the rectangle.
    e.W(0x0001).W(10).W(0).W(0).W(h).W(w);
    return e;
}

} // namespace

TEST(OffscreenPainter, TheBitmapHasAtLeastEightByOnePixelsButReportsTheSizeAsked)
{
    MemoryScope memory;
    // Asks for a height of 0. The bitmap is enlarged so that a DC can exist, while the size
    // reported to callers stays as requested.
    VOffscreenPainter p(3, 0, 24);
    EXPECT_EQ(3, p.GetWidth());
    EXPECT_EQ(0, p.GetHeight());
    EXPECT_EQ(8, p.GetBitmapWidth());
    EXPECT_EQ(1, p.GetBitmapHeight());
    EXPECT_NE(nullptr, p.GetDC());
    EXPECT_FALSE(p.IsRecorder());
    EXPECT_EQ(0, p.IsPrinter());

    // Twelve bits per pixel is not a supported depth. The painter still constructs, but has no DC,
    // and MakePict must answer null.
    VOffscreenPainter odd(4, 4, 12);
    EXPECT_EQ(nullptr, odd.GetDC());
    EXPECT_EQ(nullptr, odd.MakePict());
}

TEST(OffscreenPainter, MakePictOfA24BitPainterWritesPackedComponentPlanes)
{
    MemoryScope memory;
    VOffscreenPainter p(10, 2, 24);
    // The first row is one colour and the second changes halfway, so the expected bytes show one
    // run crossing planes and also runs that end inside a plane.
    for (int32_t x = 0; x < 10; ++x) {
        p.SetPixel(x, 0, gdi::RGB(255, 0, 0));
        p.SetPixel(x, 1, x < 5 ? gdi::RGB(255, 255, 255) : gdi::RGB(0, 0, 255));
    }
    std::unique_ptr<VPictData> pict(p.MakePict());
    ASSERT_NE(nullptr, pict);
    EXPECT_EQ(10, pict->GetWidth());
    EXPECT_EQ(2, pict->GetHeight());

    Bytes e = Prologue(10, 2);
    // The row bytes field 0x8028 is the pixel map flag 0x8000 plus 40, which is 10 pixels of 4
    // bytes, even though only three components are stored.
    e.W(0x009A).L(0x000000FF).W(0x8028).W(0).W(0).W(2).W(10);
    // Pack type 4 stores each row by component; 0x00480000 is 72 dots per inch in fixed point.
    // Then come pixels of 32 bits with 3 components of 8 bits.
    e.W(0).W(4).L(0).L(0x00480000).L(0x00480000).W(16).W(32).W(3).W(8).L(0).L(0).L(0);
    // The source and destination rectangles are equal, so the picture is drawn unscaled, and the
    // transfer mode is 0.
    e.W(0).W(0).W(2).W(10).W(0).W(0).W(2).W(10).W(0);
    // Red plane all 255, green and blue 0; then white | blue halves.
    e.Raw({ 4, 0xF7, 0xFF, 0xED, 0x00 });
    // The leading 10 counts the packed bytes of the row. A negative count n repeats the next byte
    // 1 - n times: 0xFC is -4 and gives five bytes, 0xF7 is -9 and gives ten. In the row above,
    // 0xED is -19, so one run of twenty zeros covers green and blue together.
    e.Raw({ 10, 0xFC, 0xFF, 0xFC, 0x00, 0xFC, 0xFF, 0xFC, 0x00, 0xF7, 0xFF });
    e.W(0x00FF);
    EXPECT_EQ("", testsupport::ByteDiff(e.b, StoredBytes(*pict)));
}

TEST(OffscreenPainter, OneBitGivesNoPixelsAndOverlongRowsNoPicture)
{
    MemoryScope memory;
    VOffscreenPainter mono(16, 4, 1);
    std::unique_ptr<VPictData> pict(mono.MakePict());
    ASSERT_NE(nullptr, pict);
    // A 1-bit painter still yields a valid picture, just a prologue followed directly by the end
    // opcode.
    Bytes e = Prologue(16, 4);
    e.W(0x00FF);
    EXPECT_EQ("", testsupport::ByteDiff(e.b, StoredBytes(*pict)));

    // 4,096 pixels of 32 bits need 16,384 row bytes: more than the field holds.
    VOffscreenPainter wide(4096, 1, 32);
    EXPECT_EQ(nullptr, wide.MakePict());
    // One pixel less needs 16,380 row bytes, which still fits, so the two widths pin the limit
    // from both sides.
    VOffscreenPainter widest(4095, 1, 32);
    EXPECT_NE(nullptr, std::unique_ptr<VPictData>(widest.MakePict()));
}

TEST(OffscreenPainter, IndexedAndSixteenBitPicturesCarryTheirTablesAndWords)
{
    MemoryScope memory;
    VOffscreenPainter eight(4, 1, 8);
    // Colours taken from the layer palette must come back as their own index, without a
    // nearest-match search landing on another entry.
    eight.SetPixel(0, 0, LayerPaletteColor(5));
    eight.SetPixel(1, 0, LayerPaletteColor(200));
    eight.SetPixel(2, 0, gdi::RGB(0, 0, 0));
    eight.SetPixel(3, 0, gdi::RGB(255, 255, 255));
    std::unique_ptr<VPictData> pict(eight.MakePict());
    ASSERT_NE(nullptr, pict);
    const std::vector<uint8_t> b = StoredBytes(*pict);
    Bytes e = Prologue(4, 1);
    ASSERT_GT(b.size(), e.b.size() + 50);
    size_t at = e.b.size();
    // Opcode 0x0098, the indexed form, in contrast to 0x009A for the 24-bit picture above.
    EXPECT_EQ(0x00, b[at]);
    EXPECT_EQ(0x98, b[at + 1]);
    EXPECT_EQ(0x80, b[at + 2]); // row bytes 8 (the 8-pixel bitmap), pixel map flag
    EXPECT_EQ(0x08, b[at + 3]);
    // Colour table: 256 entries of index and three components.
    at += 2 + 46;
    // The table header is eight bytes, and its last word holds the number of entries minus one.
    EXPECT_EQ(255, b[at + 6] << 8 | b[at + 7]);
    const size_t entry200 = at + 8 + 200 * 8;
    const uint32_t c = LayerPaletteColor(200);
    EXPECT_EQ(200, b[entry200] << 8 | b[entry200 + 1]);
    // An 8-bit component is widened to 16 bits by multiplying by 257, which repeats the byte: 0xAB
    // becomes 0xABAB. The low byte of the colour is red, the first component of an entry.
    EXPECT_EQ(int((c & 0xFF) * 257), b[entry200 + 2] << 8 | b[entry200 + 3]);
    // Row of 8 bytes, packed with an 8-bit count: indexes 5, 200, 255 (black), 0.
    const size_t row = at + 8 + 256 * 8 + 18;
    // The 18 skipped bytes are the two rectangles and the mode; the two cut from the end are the
    // end opcode.
    const std::vector<uint8_t> packed(b.begin() + long(row), b.end() - 2);
    std::vector<uint8_t> unpacked;
    // Undoes the run-length packing. The first byte is the packed length; then a count n of 0 or
    // more copies the next n + 1 bytes, and a negative one repeats a single byte 1 - n times.
    for (size_t i = 1; i < size_t(packed[0]) + 1;) {
        const int8_t n = int8_t(packed[i++]);
        if (n >= 0) {
            unpacked.insert(unpacked.end(), packed.begin() + long(i), packed.begin() + long(i) + n + 1);
            i += size_t(n) + 1;
        } else {
            unpacked.insert(unpacked.end(), size_t(1 - n), packed[i++]);
        }
    }
    // The row covers the whole 8-pixel bitmap although the picture is only 4 wide, so four
    // untouched black pixels, index 255, follow the ones that were set.
    EXPECT_EQ(std::vector<uint8_t>({ 5, 200, 255, 0, 255, 255, 255, 255 }), unpacked);

    VOffscreenPainter sixteen(2, 1, 16);
    // Each component keeps its top five bits. Red 255 gives 31 << 10 = 0x7C00; green 255 with blue
    // 8 gives 31 << 5 plus 1 = 0x03E1.
    sixteen.SetPixel(0, 0, gdi::RGB(255, 0, 0));
    sixteen.SetPixel(1, 0, gdi::RGB(0, 255, 8));
    std::unique_ptr<VPictData> words(sixteen.MakePict());
    const std::vector<uint8_t> w = StoredBytes(*words);
    // The two pixels as 5-5-5 words just before the end opcode.
    ASSERT_GT(w.size(), 6u);
    EXPECT_EQ(std::vector<uint8_t>({ 0x7C, 0x00, 0x03, 0xE1, 0x00, 0xFF }), std::vector<uint8_t>(w.end() - 6, w.end()));
}

namespace {

// Reads a binary PPM (P6, maxval 255).
bool ReadPpm(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgb)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. Reading with >> leaves it
    // in the stream, and without this call all components would be off by one byte.
    in.get();
    if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0)
        return false;
    rgb.resize(size_t(w) * size_t(h) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    // A file with fewer bytes than its header promises sets the stream's fail state and gives
    // false.
    return bool(in);
}

} // namespace

TEST(OffscreenPainter, AnIndependentReaderDecodesTheSamePixels)
{
    MemoryScope memory;
    const int32_t w = 23, h = 7;
    VOffscreenPainter p(w, h, 24);
    // Varies by column, row and both together, so swapped planes or shifted rows show up. Columns
    // 10 to 15 are one flat colour, which mixes repeated runs with literal stretches inside a row.
    auto colour = [](int32_t x, int32_t y) {
        return gdi::RGB(uint8_t(x * 11), uint8_t(y * 36), uint8_t((x * y * 7) & 0xFF));
    };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p.SetPixel(x, y, x >= 10 && x < 16 ? gdi::RGB(0, 128, 255) : colour(x, y));
    std::unique_ptr<VPictData> pict(p.MakePict());
    ASSERT_NE(nullptr, pict);

    testsupport::TempDir dir;
    // A PICT file starts with 512 bytes before the picture data; zeros are enough here.
    std::vector<uint8_t> file(512, 0);
    const std::vector<uint8_t> body = StoredBytes(*pict);
    file.insert(file.end(), body.begin(), body.end());
    testsupport::WriteFileBytes(dir / "drawing.pict", file);
    const std::string ppm = (dir / "drawing.ppm").string();
    // The 8-bit depth is needed because ReadPpm accepts only a maximum value of 255.
    const std::string command
        = "/usr/bin/convert 'pict:" + (dir / "drawing.pict").string() + "' -depth 8 'ppm:" + ppm + "' 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    int rw = 0, rh = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadPpm(ppm, rw, rh, rgb));
    ASSERT_EQ(w, rw);
    ASSERT_EQ(h, rh);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The reference is what the painter's bitmap holds, not the formula, so this compares
            // the stored picture with its source alone.
            const uint32_t c = p.GetPixel(x, y);
            const uint8_t* q = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            EXPECT_EQ(gdi::RGB(q[0], q[1], q[2]), c) << x << "," << y;
        }
}

TEST(OtherPainters, MeasuringAndPrinterPaintersAnswerTheirKind)
{
    MemoryScope memory;
    VComputingPainter measure;
    // A measuring painter has a DC to select fonts into but no drawing area, hence the width of 0.
    EXPECT_NE(nullptr, measure.GetDC());
    EXPECT_EQ(0, measure.GetWidth());
    EXPECT_FALSE(measure.IsRecorder());
    measure.SetFontNameAnsi("Arial");
    measure.SetFontSize(12, true);
    VStr<255> text;
    text.FromAnsiCString("Width");
    EXPECT_GT(measure.GetTextWidth(text), 10.0);

    // Declared before the printer painters that use its DC, so it outlives them.
    VComputingPainter device;
    VPrinterPainter plain(device.GetDC(), 1.0, 1.0);
    EXPECT_EQ(1, plain.IsPrinter());
    EXPECT_FALSE(plain.IsZoomed());
    // One scale factor other than 1 is enough to count as zoomed.
    VPrinterPainter zoomed(device.GetDC(), 1.0, 2.0);
    EXPECT_TRUE(zoomed.IsZoomed());
}

TEST(PictureRecorder, RecordsIntoAMetafileThatPlaysBackAsDrawn)
{
    MemoryScope memory;
    VOffscreenPainter screen(800, 600, 32); // a 96 dpi device
    VPictureRecorder recorder(screen.GetDC(), 10, 20, 100, 50);
    EXPECT_TRUE(recorder.IsRecorder());
    EXPECT_TRUE(recorder.IsRecording());
    // The recorder reports no width although its box is 100 wide; the box appears only in the
    // frame.
    EXPECT_EQ(0, recorder.GetWidth());
    // HORZSIZE 211 mm over 800 pixels, VERTSIZE 158 mm over 600.
    EXPECT_EQ(211 * 100 * 10 / 800, recorder.GetFrame().left);
    EXPECT_EQ(158 * 100 * 20 / 600, recorder.GetFrame().top);
    // The frame is in hundredths of a millimetre and holds edges, not sizes: right is 10 + 100 =
    // 110 pixels, or 110 * 21100 / 800 = 2901 after rounding down.
    EXPECT_EQ(110 * 211 * 100 / 800, recorder.GetFrame().right);
    EXPECT_EQ(70 * 158 * 100 / 600, recorder.GetFrame().bottom);
    recorder.SetFillRGB(255, 0, 0);
    recorder.PaintRect(10, 20, 100, 50);
    recorder.SetPixel(12, 25, gdi::RGB(0, 0, 255));

    // Closing ends the recording and hands over the metafile once. A second call has nothing left
    // to give and returns null.
    Handle metafile = recorder.CloseRecording();
    ASSERT_NE(nullptr, metafile);
    EXPECT_EQ(nullptr, recorder.CloseRecording());
    EXPECT_FALSE(recorder.IsRecording());

    VPicture picture(new VEmfData(metafile, true));
    // The size comes back from the frame: 2901 - 263 = 2638 hundredths of a millimetre are 99.7
    // pixels at 96 dpi, rounded to 100.
    EXPECT_EQ(100, picture.width);
    EXPECT_EQ(50, picture.height);
    VOffscreenPainter target(120, 60, 32);
    target.DrawPicture(picture);
    EXPECT_EQ(gdi::RGB(255, 0, 0), target.GetPixel(0, 0));
    EXPECT_EQ(gdi::RGB(255, 0, 0), target.GetPixel(99, 49));
    // Playback moves the frame's corner to the target's origin, so the pixel recorded at (12, 25)
    // lands at (12 - 10, 25 - 20).
    EXPECT_EQ(gdi::RGB(0, 0, 255), target.GetPixel(2, 5));
    EXPECT_EQ(gdi::RGB(0, 0, 0), target.GetPixel(100, 10)); // outside the picture

    // Scaled into another box: stretched.
    picture.displayMode = 5;
    picture.SetSize(200, 100);
    VOffscreenPainter big(210, 110, 32);
    big.DrawPicture(picture);
    // At twice the size the one blue pixel at (2, 5) becomes a 2 x 2 block over x 4 to 5 and y 10
    // to 11. The probe at (6, 10) checks that it ends there.
    EXPECT_EQ(gdi::RGB(0, 0, 255), big.GetPixel(4, 10));
    EXPECT_EQ(gdi::RGB(0, 0, 255), big.GetPixel(5, 11));
    EXPECT_EQ(gdi::RGB(255, 0, 0), big.GetPixel(6, 10));
    EXPECT_EQ(gdi::RGB(255, 0, 0), big.GetPixel(199, 99));
    EXPECT_EQ(gdi::RGB(0, 0, 0), big.GetPixel(200, 50));
}

TEST(PictureRecorder, ForeignMetafileBytesAreKeptAndPlayAsAnEmptyBox)
{
    MemoryScope memory;
    // An 88-byte metafile header with only the fields set that identify and size it, followed by
    // one 12-byte record.
    std::vector<uint8_t> foreign(88 + 12, 0);
    foreign[0] = 1;
    foreign[4] = 88;
    const int32_t frame[4] = { 0, 0, 2540, 1270 }; // 96 x 48 pixels
    std::memcpy(foreign.data() + 24, frame, 16);
    std::memcpy(foreign.data() + 40, " EMF", 4);
    foreign[88] = 0x51; // a record of a kind we do not play
    foreign[92] = 12;
    Handle h = TbHandleNew(int32_t(foreign.size()));
    std::memcpy(*h, foreign.data(), foreign.size());
    VPicture picture(new VEmfData(h, true));
    EXPECT_EQ(96, picture.width);
    VOffscreenPainter target(100, 50, 32);
    target.DrawPicture(picture);
    // The box was painted white even though no record could be played; an untouched target would
    // be black here.
    EXPECT_EQ(gdi::RGB(255, 255, 255), target.GetPixel(10, 10));
    // Read after drawing, so this also shows that playing the metafile leaves its bytes unchanged,
    // including the record that was skipped.
    std::vector<uint8_t> kept(reinterpret_cast<uint8_t*>(*picture.GetImageData()->GetHandle()),
        reinterpret_cast<uint8_t*>(*picture.GetImageData()->GetHandle()) + foreign.size());
    EXPECT_EQ(foreign, kept);
}
