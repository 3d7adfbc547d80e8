// The GIF encoder, checked byte by byte for the header and by an independent decoder
// for the pixels.
#include "support/drawing/GifWriter.h"

#include "support/text/TextBuffer.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Handed to posix_spawn, so that the decoder process runs with the environment of the tests.
extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

// An image of palette indexes with its table.
struct Image {
    int16_t width = 0, height = 0;
    Bytes pixels;
    GifColorTable table;
    uint8_t& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // The map borrows the pixels and the table, so the image must outlive it and its pixels must
    // not be resized meanwhile. Pixels take one byte each, so the row length equals the width;
    // with the top bit set as a flag, a width of 9 gives 0x8009.
    GifPixelMap Map() const { return GifPixelMap{pixels.data(), int16_t(0x8000 | width), &table}; }
};

// lastIndex is the highest valid index, not a count: three colours give 2, and an empty list would
// give -1.
GifColorTable TableOf(const std::vector<RGBColor>& colours)
{
    GifColorTable t;
    t.lastIndex = int16_t(colours.size() - 1);
    for (size_t i = 0; i < colours.size(); ++i)
        t.entries[i] = colours[i];
    return t;
}

// Distinct, non-white colours for n entries.
GifColorTable DistinctTable(int n)
{
    std::vector<RGBColor> colours;
    // Green alone differs for each entry up to 256. White would need green 0xFF (i = 255) and blue
    // 0xFF (i = 0) at once, so no entry is white. Entry 3 is 0x6F12, 0x0300, 0xFC00; the low 0x12
    // in red shows whether the writer takes the high byte.
    for (int i = 0; i < n; ++i)
        colours.push_back(RGBColor{uint16_t((i * 37 % 256) << 8 | 0x12), uint16_t(i << 8), uint16_t((255 - i) << 8)});
    return TableOf(colours);
}

// Fills the image from a linear congruential generator, so the same seed gives the same pixels on
// every run. The table needs at least one colour, because its count is the divisor below.
Image Noise(int16_t width, int16_t height, const GifColorTable& table, uint32_t seed)
{
    Image im;
    im.width = width;
    im.height = height;
    im.table = table;
    im.pixels.resize(size_t(width) * size_t(height));
    const uint32_t count = uint32_t(table.lastIndex) + 1;
    for (uint8_t& p : im.pixels) {
        seed = seed * 1103515245u + 12345u;
        // The upper half of the seed is used because the low bits of such a generator repeat after
        // very few steps, which would turn two-colour noise into a plain pattern.
        p = uint8_t((seed >> 16) % count);
    }
    return im;
}

// Encodes with background index 0 and returns a copy of the written bytes. A negative
// transparencyStart asks for no transparency. Without an error pointer a failing encode fails the
// test; with one, the code is handed to the caller instead.
Bytes Encode(const Image& im, int16_t transparencyStart = -1, bool interlace = false, OSErr* error = nullptr)
{
    TextBuffer buffer;
    TextBufferInit(&buffer, false, false);
    const OSErr e = EncodeGif(&buffer, im.Map(), im.width, im.height, interlace, 0, transparencyStart, &im.table);
    if (error != nullptr)
        *error = e;
    else
        EXPECT_EQ(e, 0);
    // The copy stops at the buffer's length, not at the size of its handle. It must be made before
    // the buffer is freed, and the free is needed for the fixture's handle count to come out even.
    Bytes bytes(*buffer.handle, *buffer.handle + buffer.length);
    FreeTextBuffer(&buffer);
    return bytes;
}

// GIF stores its 16-bit numbers low byte first, so the bytes 5, 0 read as 5.
uint16_t Word(const Bytes& b, size_t at)
{
    return uint16_t(b[at] | (b[at + 1] << 8));
}

// Where the image descriptor starts (after the table and any extension).
size_t DescriptorOffset(const Bytes& gif)
{
    // The signature takes 6 bytes and the screen descriptor 7. The low three bits n of byte 10
    // give a table of 2^(n+1) entries of three bytes: for 0xA1, n is 1, so 4 entries take 12 bytes
    // and the table ends at 25.
    size_t at = 13 + 3 * (size_t(1) << ((gif[10] & 7) + 1));
    // 0x21 introduces an extension. The graphic control extension takes 8 bytes in all:
    // introducer, label, length, four data bytes and a closing 0.
    if (gif[at] == 0x21)
        at += 8;
    return at;
}

// What an independent decoder saw.
struct Decoded {
    std::string version;
    int width = 0, height = 0;
    std::string transparency;
    std::vector<std::string> rows; // "rrggbb" per pixel
};

// Writes the version, the size, the transparent index or "none", and then one line of hex digits
// per row. Decode reads the lines back in this same order, so the two must change together. The
// transparency is fetched before the conversion to RGB, which replaces the palette indexes by
// colours.
constexpr const char* kDecoderScript = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
t = im.info.get('transparency')
rgb = im.convert('RGB')
w, h = im.size
data = rgb.tobytes()
with open(sys.argv[2], 'w') as out:
    out.write(im.info.get('version', b'').decode() + '\n')
    out.write('%d %d\n' % (w, h))
    out.write(('none' if t is None else str(t)) + '\n')
    for y in range(h):
        out.write(data[y * w * 3:(y + 1) * w * 3].hex() + '\n')
)";

class GifDecoder {
public:
    // Runs the script in a child process and parses the text file it leaves. When the process
    // cannot start or fails, the test is marked as failed and the result keeps its empty fields,
    // so a later comparison of sizes fails too instead of reading missing rows.
    Decoded Decode(const Bytes& gif)
    {
        const std::string gifPath = (fDir / "image.gif").string();
        const std::string scriptPath = (fDir / "decode.py").string();
        const std::string outPath = (fDir / "decoded.txt").string();
        testsupport::WriteFileBytes(gifPath, gif);
        // The temporary stream closes at the end of the statement, so the whole script is on disk
        // before the child starts.
        std::ofstream(scriptPath) << kDecoderScript;
        // One decoder serves many images with the same paths. Without the removal, a failed run
        // could leave the previous image's result to be read as this one's.
        std::filesystem::remove(outPath);

        std::vector<std::string> args = {"/usr/bin/python3", scriptPath, gifPath, outPath};
        // The pointers refer to the strings in args, which must stay unchanged until the child is
        // started. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        Decoded d;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            ADD_FAILURE() << "cannot start /usr/bin/python3 (scripts/setup installs it)";
            return d;
        }
        int status = 0;
        // The output file is complete only once the child has ended, so the wait must come before
        // reading.
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the decoder failed (is python3-pil installed?)";
        std::ifstream in(outPath);
        std::string line;
        std::getline(in, d.version);
        std::getline(in, line);
        std::istringstream(line) >> d.width >> d.height;
        std::getline(in, d.transparency);
        while (std::getline(in, line))
            d.rows.push_back(line);
        return d;
    }

private:
    testsupport::TempDir fDir;
};

std::string HexOf(const RGBColor& c)
{
    // Room for six hex digits and the closing zero; a 16-bit part shifted right by 8 has at most
    // two digits.
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", c.red >> 8, c.green >> 8, c.blue >> 8);
    return text;
}

// Checks that the decoder saw exactly the image's pixels.
void ExpectSamePixels(const Image& im, const Decoded& d)
{
    // These assertions leave the function at the first mismatch, so the loop below indexes only
    // rows that exist. They do not stop the calling test.
    ASSERT_EQ(d.width, im.width);
    ASSERT_EQ(d.height, im.height);
    ASSERT_EQ(d.rows.size(), size_t(im.height));
    for (int y = 0; y < im.height; ++y) {
        std::string expected;
        // Indexes are turned into colours before comparing, because the decoder reports colours.
        // Two indexes of the same colour therefore count as equal.
        for (int x = 0; x < im.width; ++x)
            expected += HexOf(im.table.entries[im.pixels[size_t(y) * size_t(im.width) + size_t(x)]]);
        ASSERT_EQ(d.rows[size_t(y)], expected) << "row " << y;
    }
}

class GifWriterTest : public ::testing::Test {
protected:
    // The number of live handles is taken before each test and compared after it, so a test must
    // dispose of every handle it makes or receives, even those from failing calls that it set up.
    void SetUp() override { fLiveBefore = TbHandleCountLive(); }
    void TearDown() override
    {
        // The memory budget and the picture drawer are global. They are reset before the count is
        // checked, so that a test that stopped early does not pass its settings on; a budget of 0
        // lifts the limit.
        TbArenaSetBudget(0);
        SetGifPictureDrawer(nullptr);
        EXPECT_EQ(TbHandleCountLive(), fLiveBefore) << "handles leaked";
    }
    uint32_t fLiveBefore = 0;
    GifDecoder fDecoder;
};

TEST_F(GifWriterTest, HeaderFollowsTheTableSize)
{
    struct Case {
        int entries;
        uint8_t packed;
        size_t tableEntries;
        uint8_t minimumCodeSize;
    };
    // The table is rounded up to a power of two with at least two entries: 5 colours give 8 and 17
    // give 32. The minimum code size is the number of bits for an index but not below 2, so tables
    // of 2 and 4 entries both start at 2, and 8 entries at 3.
    const std::vector<Case> cases = {
        {1, 0x80, 2, 2},   {2, 0x80, 2, 2},   {3, 0xA1, 4, 2},   {4, 0xA1, 4, 2},   {5, 0xC2, 8, 3},
        {16, 0x63 | 0x80, 16, 4}, {17, 0x84, 32, 5}, {128, 0xC6 | 0x80, 128, 7}, {255, 0xE7, 256, 8},
        {256, 0xE7, 256, 8},
    };
    for (const Case& c : cases) {
        Image im = Noise(5, 3, DistinctTable(c.entries), 7);
        const Bytes gif = Encode(im);
        ASSERT_GT(gif.size(), 13u);
        EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
        EXPECT_EQ(Word(gif, 6), 5);
        EXPECT_EQ(Word(gif, 8), 3);
        EXPECT_EQ(gif[10], c.packed) << c.entries;
        EXPECT_EQ(gif[11], 0);
        EXPECT_EQ(gif[12], 0);
        const size_t at = DescriptorOffset(gif);
        EXPECT_EQ(at, 13 + 3 * c.tableEntries) << c.entries;
        // The separator 0x2C, left and top 0, width 5 and height 3 with the low byte first, and
        // flags of 0: no interlacing and no table of the image's own.
        const Bytes descriptor = {0x2C, 0, 0, 0, 0, 5, 0, 3, 0, 0};
        EXPECT_EQ(Bytes(gif.begin() + long(at), gif.begin() + long(at) + 10), descriptor);
        EXPECT_EQ(gif[at + 10], c.minimumCodeSize) << c.entries;
        // The file closes with an empty data block and then the trailer 0x3B.
        EXPECT_EQ(gif[gif.size() - 2], 0);
        EXPECT_EQ(gif.back(), 0x3B);
        // The table carries the high bytes, and black past the given entries.
        EXPECT_EQ(gif[13], im.table.entries[0].red >> 8);
        EXPECT_EQ(gif[14], im.table.entries[0].green >> 8);
        EXPECT_EQ(gif[15], im.table.entries[0].blue >> 8);
        // Sizes that are already a power of two have no padding to check. For 5 colours the last
        // of 8 entries starts at 13 + 3 * 7 = 34.
        if (c.tableEntries > size_t(c.entries)) {
            EXPECT_EQ(gif[13 + 3 * (c.tableEntries - 1)], 0);
        }
    }
}

TEST_F(GifWriterTest, TransparentIndexChoice)
{
    // The high bytes of the almost white colour are all 0xFF, so it looks white in the file. It
    // must still not be chosen as white, which shows that the full 16 bits are compared.
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, almost{0xFFFF, 0xFFFF, 0xFFFE}, red{0xFFFF, 0, 0};
    struct Case {
        std::vector<RGBColor> colours;
        uint8_t firstPixel;
        int16_t start;
        int expected; // -1: none
    };
    const std::vector<Case> cases = {
        {{red, white, white}, 2, 0, 2},  // the first pixel's own white
        {{red, white, white}, 0, 0, 1},  // else the first white entry
        {{red, almost}, 0, 1, 1},        // else the start given
        {{red, almost}, 0, 0, 0},
        {{red, white}, 1, -1, -1},       // negative: none
    };
    for (const Case& c : cases) {
        Image im;
        im.width = 2;
        im.height = 1;
        im.table = TableOf(c.colours);
        im.pixels = {c.firstPixel, 0};
        const Bytes gif = Encode(im, c.start);
        // The place right after the colour table, where either the control extension or the image
        // descriptor begins. DescriptorOffset is no use here because it skips the extension under
        // test.
        const size_t afterTable = 13 + 3 * (size_t(1) << ((gif[10] & 7) + 1));
        if (c.expected < 0) {
            EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
            EXPECT_EQ(gif[afterTable], 0x2C);
        } else {
            EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
            // The 1 after the length 4 is the flag for a transparent index; the two zeros are the
            // delay, and the chosen index follows.
            const Bytes control = {0x21, 0xF9, 4, 1, 0, 0, uint8_t(c.expected), 0};
            EXPECT_EQ(Bytes(gif.begin() + long(afterTable), gif.begin() + long(afterTable) + 8), control);
        }
    }
}

TEST_F(GifWriterTest, SubBlocksCarryAtMost254Bytes)
{
    const Image im = Noise(120, 90, DistinctTable(256), 99);
    const Bytes gif = Encode(im);
    // The 10 descriptor bytes and the minimum code size come before the first data block.
    size_t at = DescriptorOffset(gif) + 11;
    size_t blocks = 0, data = 0;
    // Walks from one length byte to the next until the closing 0. The size check keeps a damaged
    // stream from leading past the end.
    while (at < gif.size() && gif[at] != 0) {
        EXPECT_LE(gif[at], 254);
        data += gif[at];
        at += size_t(gif[at]) + 1;
        ++blocks;
    }
    EXPECT_GT(blocks, 2u);
    ASSERT_EQ(at + 2, gif.size()) << "the data ends with a 0 block and the trailer";
    // Incompressible noise spends about a byte per pixel.
    EXPECT_GT(data, size_t(im.width) * im.height / 2);
}

TEST_F(GifWriterTest, DecoderSeesExactlyThePixels)
{
    struct Case {
        const char* what;
        Image image;
        bool interlace;
    };
    Image checker;
    checker.width = 9;
    checker.height = 7;
    checker.table = TableOf({{0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}});
    checker.pixels.resize(63);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            checker.At(x, y) = uint8_t((x + y) % 2);
    Image flat = Noise(300, 40, DistinctTable(3), 1);
    std::fill(flat.pixels.begin(), flat.pixels.end(), 2); // long runs: deep strings
    Image system = Noise(64, 64, GifSystemColorTable(), 5);
    // Interlaced rows come in four passes, starting at rows 0, 4, 2 and 1. An image of 3 rows has
    // nothing in the second pass, so the encoder must step over an empty pass.
    const std::vector<Case> cases = {
        {"two colours", checker, false},
        {"one pixel", Noise(1, 1, DistinctTable(2), 3), false},
        {"three colours", Noise(31, 17, DistinctTable(3), 11), false},
        {"one flat colour", flat, false},
        {"sixteen colours", Noise(50, 50, DistinctTable(16), 13), false},
        // Two colours from the smallest code size up through several table resets.
        {"2-colour noise", Noise(200, 160, DistinctTable(2), 29), false},
        // Enough codes to fill the table several times.
        {"8-bit noise", Noise(256, 200, DistinctTable(256), 17), false},
        {"system table", system, false},
        {"interlaced", Noise(37, 29, DistinctTable(200), 19), true},
        {"interlaced, 3 rows", Noise(4, 3, DistinctTable(5), 23), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes gif = Encode(c.image, -1, c.interlace);
        // Byte 9 of the descriptor holds the flags, where 0x40 marks interlaced rows. Checking it
        // separately matters because the decoder puts the rows back in order by itself.
        EXPECT_EQ(gif[DescriptorOffset(gif) + 9], c.interlace ? 0x40 : 0);
        const Decoded d = fDecoder.Decode(gif);
        EXPECT_EQ(d.version, "GIF87a");
        EXPECT_EQ(d.transparency, "none");
        ExpectSamePixels(c.image, d);
    }
}

// Each refusal must leave the buffer empty, so a bad image has to be found without leaving a
// header behind. The noise starts with index 2: the first seed gives 16838, and 16838 % 3 is 2.
// That makes it invalid for a table whose last index is 1.
TEST_F(GifWriterTest, BadImagesWriteNothing)
{
    Image im = Noise(4, 4, DistinctTable(3), 1);
    struct Case {
        const char* what;
        GifPixelMap map;
        int16_t width, height;
        int16_t lastIndex;
    };
    const GifPixelMap good = im.Map();
    const std::vector<Case> cases = {
        {"no pixels", GifPixelMap{nullptr, good.rowBytes, &im.table}, 4, 4, 2},
        {"zero width", good, 0, 4, 2},
        {"negative height", good, 4, -1, 2},
        {"rows shorter than the width", GifPixelMap{im.pixels.data(), int16_t(0x8000 | 3), &im.table}, 4, 4, 2},
        {"table of no entries", good, 4, 4, -1},
        {"a pixel past the table", good, 4, 4, 1},
    };
    for (const Case& c : cases) {
        // The changed last index lives in a copy. The map still points to im.table, whose last
        // index is 2, so the limit has to come from the table passed as an argument.
        GifColorTable table = im.table;
        table.lastIndex = c.lastIndex;
        TextBuffer buffer;
        TextBufferInit(&buffer, false, false);
        EXPECT_EQ(EncodeGif(&buffer, c.map, c.width, c.height, false, 0, 0, &table), kGifBadImage) << c.what;
        EXPECT_EQ(buffer.length, 0) << c.what;
        FreeTextBuffer(&buffer);
    }
    // Indexes past the 4-entry table written for 3 colours.
    struct Index {
        int16_t background, transparencyStart;
    };
    // Three colours are written as a table of four, which makes 0 to 3 the accepted range for both
    // indexes. A negative background is refused, while a negative transparency start would mean
    // none and is therefore not listed.
    for (const Index& i : std::vector<Index>{{4, 0}, {-1, 0}, {0, 4}}) {
        TextBuffer buffer;
        TextBufferInit(&buffer, false, false);
        EXPECT_EQ(EncodeGif(&buffer, good, 4, 4, false, i.background, i.transparencyStart, &im.table), kGifBadImage)
            << i.background << " " << i.transparencyStart;
        EXPECT_EQ(buffer.length, 0);
        FreeTextBuffer(&buffer);
    }
    TextBuffer buffer;
    TextBufferInit(&buffer, false, false);
    EXPECT_EQ(EncodeGif(&buffer, good, 4, 4, false, 3, 3, &im.table), 0) << "the table's last written entry";
    FreeTextBuffer(&buffer);
    // The buffer was freed above and needs a new start before it is used again.
    TextBufferInit(&buffer, false, false);
    EXPECT_EQ(EncodeGif(&buffer, good, 4, 4, false, 0, 0, nullptr), kGifBadImage);
    buffer.error = memFullErr; // an earlier failure sticks
    EXPECT_EQ(EncodeGif(&buffer, good, 4, 4, false, 0, 0, &im.table), memFullErr);
    FreeTextBuffer(&buffer);
}

// The entries checked fit a cube with six steps per part, counted down from white with blue
// changing fastest: 36 * red + 6 * green + blue. Index 6 is one green step down, 0xCCCC. Index 214
// is 5 * 36 + 5 * 6 + 4, leaving blue 0x3333. From 215 come the ramps, and black is kept for 255.
TEST(GifSystemColorTableTest, CubeRampsAndBlack)
{
    const GifColorTable& t = GifSystemColorTable();
    EXPECT_EQ(t.lastIndex, 255);
    struct Case {
        int index;
        uint16_t r, g, b;
    };
    for (const Case& c : std::vector<Case>{{0, 0xFFFF, 0xFFFF, 0xFFFF}, {1, 0xFFFF, 0xFFFF, 0xCCCC},
                                           {6, 0xFFFF, 0xCCCC, 0xFFFF}, {214, 0, 0, 0x3333},
                                           {215, 0xEEEE, 0, 0}, {225, 0, 0xEEEE, 0}, {244, 0, 0, 0x1111},
                                           {245, 0xEEEE, 0xEEEE, 0xEEEE}, {254, 0x1111, 0x1111, 0x1111},
                                           {255, 0, 0, 0}}) {
        EXPECT_EQ(t.entries[c.index].red, c.r) << c.index;
        EXPECT_EQ(t.entries[c.index].green, c.g) << c.index;
        EXPECT_EQ(t.entries[c.index].blue, c.b) << c.index;
    }
}

// A picture: the size word and the frame in host order, as a toolbox picture handle
// holds them, then what our drawer reads.
Handle PictureOf(int16_t top, int16_t left, int16_t bottom, int16_t right)
{
    // Five 16-bit words make 10 bytes, and the first word holds that size. The caller owns the
    // handle.
    Handle h = TbHandleNew(10);
    const int16_t words[5] = {10, top, left, bottom, right};
    std::memcpy(*h, words, sizeof words);
    return h;
}

// Draws a red square and a blue line, the way a picture's playback would.
bool DrawShapes(Handle, const TbRect& frame, GifOffscreen& world)
{
    // PictureToGif moves the frame to the origin before drawing, so the drawer can use its bottom
    // and right as height and width.
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.left, 0);
    // The top two bits of the row length are flags and are masked off. The rest is the distance
    // between rows, which is what the pixel offsets must use rather than the frame's width.
    const int width = world.rowBytes & 0x3FFF;
    for (int y = 2; y < 6; ++y)
        for (int x = 3; x < 8; ++x)
            world.pixels[y * width + x] = 35; // 0xFF0000 in the system table
    for (int x = 0; x < frame.right; ++x)
        world.pixels[(frame.bottom - 1) * width + x] = 210; // 0x0000FF
    return true;
}

TEST_F(GifWriterTest, PictureToGifDrawsEncodesAndFrees)
{
    // DrawShapes writes bare indexes, so this first makes sure that 35 is red and 210 is blue in
    // the table.
    EXPECT_EQ(GifSystemColorTable().entries[35].red, 0xFFFF);
    EXPECT_EQ(GifSystemColorTable().entries[35].green, 0);
    EXPECT_EQ(GifSystemColorTable().entries[210].blue, 0xFFFF);
    EXPECT_EQ(GifSystemColorTable().entries[210].red, 0);

    Handle picture = PictureOf(100, 200, 110, 212); // moved to the origin: 12 x 10
    EXPECT_EQ(PictureToGif(picture), nullptr) << "no picture layer to play it back";
    SetGifPictureDrawer(&DrawShapes);
    Handle gif = PictureToGif(picture);
    ASSERT_NE(gif, nullptr);
    const Bytes bytes(*gif, *gif + TbHandleGetSize(gif));
    TbHandleDispose(gif);

    Image expected;
    expected.width = 12;
    expected.height = 10;
    expected.table = GifSystemColorTable();
    // Pixels the drawer leaves alone are expected to be index 0, which is white in the system
    // table.
    expected.pixels.assign(120, 0);
    for (int y = 2; y < 6; ++y)
        for (int x = 3; x < 8; ++x)
            expected.At(x, y) = 35;
    for (int x = 0; x < 12; ++x)
        expected.At(x, 9) = 210;
    const Decoded d = fDecoder.Decode(bytes);
    // The white top-left pixel makes white transparent.
    EXPECT_EQ(d.version, "GIF89a");
    EXPECT_EQ(d.transparency, "0");
    ExpectSamePixels(expected, d);
    // PictureToGif leaves the picture with its caller, so the test disposes of it as well as of
    // the GIF.
    TbHandleDispose(picture);
}

// A picture for PlayRects: its frame, then per rectangle a colour (three bytes) and
// the rectangle's top, left, bottom and right relative to where it is drawn.
Handle PictureWithRects(const TbRect& frame, const std::vector<std::vector<uint8_t>>& rects)
{
    Handle h = PictureOf(frame.top, frame.left, frame.bottom, frame.right);
    for (const auto& r : rects) {
        const int32_t size = TbHandleGetSize(h);
        TbHandleSetSize(h, size + 7);
        // The handle is dereferenced again after it has grown, because its block may have moved.
        // Each list must hold at least seven bytes.
        std::memcpy(*h + size, r.data(), 7);
    }
    return h;
}

// The toolbox's picture playback as the picture layer would give it: it paints with
// the toolbox's own routines into the current port.
void PlayRects(Handle picture, const TbRect& dest)
{
    const int32_t size = TbHandleGetSize(picture);
    // Starts behind the 10-byte head and stops when fewer than seven bytes remain, so a cut-off
    // last rectangle is ignored.
    for (int32_t at = 10; at + 7 <= size; at += 7) {
        const uint8_t* r = reinterpret_cast<const uint8_t*>(*picture + at);
        // Multiplying by 0x101 repeats the byte, so 0x77 becomes 0x7777 and 0xFF becomes the full
        // 0xFFFF.
        TbForeColorSet(RGBColor { uint16_t(r[0] * 0x101), uint16_t(r[1] * 0x101), uint16_t(r[2] * 0x101) });
        TbRectPaint(TbRect { int16_t(dest.top + r[3]), int16_t(dest.left + r[4]), int16_t(dest.top + r[5]),
                             int16_t(dest.left + r[6]) });
    }
}

// The program's own path: played back through the toolbox into a real port, each
// pixel mapped to the nearest colour of the system table, the caller's port kept.
TEST_F(GifWriterTest, PictureToGifPlaysThePictureThroughTheToolbox)
{
    // The former drawer is put back right after the conversion and before the first assertion that
    // can end the test, so a failure does not leave PlayRects installed.
    const TbPictureDrawer saved = TbPictureDrawerSet(&PlayRects);
    TbPort mine;
    TbPortOpen(&mine);
    // Red, a red a shade off, grey and blue; the last one reaches past the frame.
    Handle picture = PictureWithRects(TbRect { 100, 200, 110, 212 },
        { { 0xFF, 0, 0, 2, 3, 6, 8 }, { 0xFE, 1, 1, 6, 3, 7, 8 }, { 0x77, 0x77, 0x77, 0, 10, 2, 12 },
          { 0, 0, 0xFF, 9, 0, 20, 30 } });
    // No GIF picture drawer is set in this test, so the picture goes through the toolbox drawer
    // installed above.
    Handle gif = PictureToGif(picture);
    EXPECT_EQ(TbPortCurrent(), &mine);
    TbPictureDrawerSet(saved);
    ASSERT_NE(gif, nullptr);
    const Bytes bytes(*gif, *gif + TbHandleGetSize(gif));
    TbHandleDispose(gif);
    TbHandleDispose(picture);
    TbPortClose(&mine);

    const GifColorTable& table = GifSystemColorTable();
    // Finds the index of an exact colour by search, so the expectation does not depend on where
    // the grey ramp lies in the table.
    auto indexOf = [&](uint16_t red, uint16_t green, uint16_t blue) {
        for (int i = 0; i <= table.lastIndex; ++i)
            if (table.entries[i].red == red && table.entries[i].green == green && table.entries[i].blue == blue)
                return uint8_t(i);
        ADD_FAILURE() << "no such colour";
        return uint8_t(0);
    };
    Image expected;
    expected.width = 12;
    expected.height = 10;
    expected.table = table;
    expected.pixels.assign(120, 0);
    // Rows 2 to 6 cover both red rectangles: 0xFE, 1, 1 is nearest to the pure red at 35. The blue
    // one is cut at the frame to row 9, columns 0 to 11.
    for (int y = 2; y < 7; ++y)
        for (int x = 3; x < 8; ++x)
            expected.At(x, y) = 35;
    for (int y = 0; y < 2; ++y)
        for (int x = 10; x < 12; ++x)
            expected.At(x, y) = indexOf(0x7777, 0x7777, 0x7777);
    for (int x = 0; x < 12; ++x)
        expected.At(x, 9) = 210;
    const Decoded d = fDecoder.Decode(bytes);
    EXPECT_EQ(d.version, "GIF89a");
    ExpectSamePixels(expected, d);
}

TEST_F(GifWriterTest, PictureToGifRefusesBadPicturesAndShortMemory)
{
    SetGifPictureDrawer(&DrawShapes);
    struct Case {
        const char* what;
        Handle picture;
    };
    // One byte short of the size word and the frame, so reading the frame would run past the end.
    Handle shortPicture = TbHandleNew(9);
    const std::vector<Case> cases = {
        {"null", nullptr},
        {"shorter than its frame", shortPicture},
        {"empty frame", PictureOf(10, 10, 10, 20)},
        {"inverted frame", PictureOf(10, 20, 30, 5)},
    };
    for (const Case& c : cases) {
        // A refused picture still belongs to the test, which disposes of it whatever the result
        // was.
        EXPECT_EQ(PictureToGif(c.picture), nullptr) << c.what;
        if (c.picture != nullptr)
            TbHandleDispose(c.picture);
    }
    SetGifPictureDrawer([](Handle, const TbRect&, GifOffscreen&) { return false; });
    Handle picture = PictureOf(0, 0, 10, 12);
    EXPECT_EQ(PictureToGif(picture), nullptr) << "the drawing failed";

    // Noise does not compress: the buffer must grow past its first step.
    SetGifPictureDrawer([](Handle, const TbRect& frame, GifOffscreen& world) {
        uint32_t seed = 1;
        for (int i = 0; i < frame.bottom * frame.right; ++i) {
            seed = seed * 1103515245u + 12345u;
            world.pixels[i] = uint8_t(seed >> 16);
        }
        return true;
    });
    Handle big = PictureOf(0, 0, 100, 100);
    // Leaves 6000 bytes above what is in use now, less than the more than 8000 that the finished
    // GIF takes. The same picture must succeed once the limit is lifted, which shows that memory
    // was the reason.
    TbArenaSetBudget(TbArenaBytesInUse() + 6000);
    EXPECT_EQ(PictureToGif(big), nullptr) << "memory ran out";
    TbArenaSetBudget(0);
    Handle gif = PictureToGif(big);
    ASSERT_NE(gif, nullptr);
    EXPECT_GT(TbHandleGetSize(gif), 8000);
    TbHandleDispose(gif);
    TbHandleDispose(big);
    TbHandleDispose(picture);
}

} // namespace
