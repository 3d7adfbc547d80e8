// Colour icons from 'cicn' resources (found, damaged, drawn through their masks),
// pictures placed and drawn by display format, and rotated bits.
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/files/VMacResFile.h"
#include "framework/files/VMemResFile.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Resources.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The null test runs in the initialiser list, before CreateMemoryMgr() in the body, so made_
// records whether a manager existed beforehand. The destructor then destroys the manager just when
// this scope found none, and nested scopes leave an outer one standing.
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

// Overwrites two bytes in place, high byte first, and never grows the vector: at + 1 must already
// lie inside it. The value is an int32_t so that 0x8000 | 8 can be passed without a narrowing
// cast.
void Put16(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    b[at] = uint8_t(uint32_t(v) >> 8);
    b[at + 1] = uint8_t(v);
}

// An 8 x 8 indexed icon: the mask is a plus of rows 3-4 and columns 3-4, every pixel
// is index 1 (red), index 2 (blue) on the centre.
std::vector<uint8_t> PlusIcon()
{
    // The block is laid out as an 82-byte header, 16 bytes of mask, 16 of icon bits, 32 of colour
    // table and 64 of pixels, 210 in all. The damage test computes its offsets from these sizes,
    // so a change here must be carried over there.
    std::vector<uint8_t> b(82, 0);
    // Row bytes of the pixel map: 8 bytes for a row of eight 8-bit pixels. The high bit is the
    // flag that marks a pixel map and is not part of the length.
    Put16(b, 4, 0x8000 | 8);
    Put16(b, 10, 8);
    Put16(b, 12, 8);
    Put16(b, 32, 8);  // pixel size
    Put16(b, 34, 1);  // one component
    Put16(b, 54, 2);  // mask row bytes
    Put16(b, 60, 8);
    Put16(b, 62, 8);
    Put16(b, 68, 2);  // icon row bytes
    Put16(b, 74, 8);
    Put16(b, 76, 8);
    for (int y = 0; y < 8; ++y) { // mask
        // 0x18 is 00011000, which sets columns 3 and 4; 0xFF sets the whole row. The zero byte
        // after it fills the row up to the two row bytes given in the header.
        const uint8_t row = (y == 3 || y == 4) ? 0xFF : 0x18;
        b.push_back(row);
        b.push_back(0);
    }
    for (int y = 0; y < 8; ++y) { // icon bits: the same plus
        b.push_back((y == 3 || y == 4) ? 0xFF : 0x18);
        b.push_back(0);
    }
    // After the eight bytes of seed, flags and size come three entries of four words: the index,
    // then red, green and blue. Index 0 is white, 1 red and 2 blue.
    const uint8_t table[] = { 0, 0, 0, 0, 0, 0, 0, 2, // seed, flags, size - 1 = 2
        0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0xFF, 0xFF, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0xFF, 0xFF };
    b.insert(b.end(), table, table + sizeof table);
    // Pixels outside the plus hold 1 as well, so drawing that ignored the mask would show red
    // corners instead of the background.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            b.push_back((x == 3 || x == 4) && (y == 3 || y == 4) ? 2 : 1);
    return b;
}

VStr<255> Name(const char* text)
{
    VStr<255> s;
    s.FromAnsiCString(text);
    return s;
}

// Two in-memory resource files: the one asked and the application's own.
class IconFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both files start from empty handles. The handles are kept in the fixture because
        // TearDown() disposes of them itself, after the files built on them are gone.
        askedImage_ = TbHandleNew(0);
        appImage_ = TbHandleNew(0);
        asked = std::make_unique<VMemResFile>(askedImage_, true);
        app = std::make_unique<VMemResFile>(appImage_, true);
        const std::vector<uint8_t> icon = PlusIcon();
        const VStr<255> name = Name("Plus");
        // The icon goes into the application's file alone and the asked file stays empty, so a
        // lookup through asked can succeed only by falling back to gApplicationResFile.
        app->AddResource("cicn"_os, 700, &name, icon.data(), int32_t(icon.size()));
        saved_ = gApplicationResFile;
        gApplicationResFile = app.get();
    }
    void TearDown() override
    {
        // The global is put back before app is destroyed, so it never points at a dead file. The
        // files go next, and the handles they were built on last.
        gApplicationResFile = saved_;
        asked.reset();
        app.reset();
        TbHandleDispose(askedImage_);
        TbHandleDispose(appImage_);
    }

    // Declared first, so the memory manager is there before SetUp() allocates handles and is
    // destroyed after the other members.
    MemoryScope memory_;
    Handle askedImage_ = nullptr, appImage_ = nullptr;
    VResourceFile* saved_ = nullptr;
    std::unique_ptr<VMemResFile> asked, app;
};

} // namespace

TEST_F(IconFiles, ANameMissingInTheFileIsFoundInTheApplicationsFile)
{
    VIcon byName(asked.get(), "Plus");
    EXPECT_EQ(700, byName.GetResourceId());
    EXPECT_EQ(8, byName.width);
    EXPECT_EQ(8, byName.height);
    VIcon byNumber(asked.get(), int16_t(700));
    EXPECT_TRUE(byNumber.HasData());
    VIcon missing(asked.get(), "Absent");
    // An icon found in neither file is still a usable object: its id is -1, it holds no data and
    // its width is 0.
    EXPECT_EQ(-1, missing.GetResourceId());
    EXPECT_FALSE(missing.HasData());
    EXPECT_EQ(0, missing.width);
    VIcon copy(byName);
    EXPECT_EQ(700, copy.GetResourceId());
    EXPECT_TRUE(copy.HasData());
}

TEST_F(IconFiles, ADamagedIconIsTakenAsMissing)
{
    // Zero in value or cutTo means that this kind of damage is not applied. A case therefore
    // cannot ask for a zero word to be written or for a cut to nothing.
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
        int32_t cutTo;
    };
    // The cut at 156 bytes leaves 10 of the 64 pixel bytes. Mask rows of 0x4000 bytes would need 8
    // * 16384 = 131072 bytes. Offset 120 is the table's size word, which holds the count less one,
    // so 299 means 300 entries. Row bytes of 4 cannot hold eight 8-bit pixels, and 40 bytes end
    // inside the 82-byte header.
    const Case cases[] = {
        { "truncated pixels", 0, 0, 82 + 16 + 16 + 32 + 10 },
        { "mask rows beyond the data", 54, 0x4000, 0 },
        { "colour table of 300 entries", 82 + 32 + 6, 299, 0 },
        { "pixel rows shorter than the width", 4, 0x8000 | 4, 0 },
        { "no header", 0, 0, 40 },
    };
    int16_t id = 800;
    for (const Case& c : cases) {
        std::vector<uint8_t> icon = PlusIcon();
        if (c.value != 0)
            Put16(icon, c.at, c.value);
        if (c.cutTo != 0)
            icon.resize(size_t(c.cutTo));
        // The check is tried directly on the bytes first, then through a resource load, so a
        // loader that skipped the check would fail the expectations below.
        EXPECT_FALSE(IsValidColorIcon(icon.data(), int32_t(icon.size()))) << c.what;
        asked->AddResource("cicn"_os, id, nullptr, icon.data(), int32_t(icon.size()));
        VIcon loaded(asked.get(), id);
        EXPECT_FALSE(loaded.HasData()) << c.what;
        EXPECT_EQ(-1, loaded.GetResourceId()) << c.what;
        // A fresh id for each case keeps a load from finding the damaged icon of an earlier one.
        // The application's file has no icon from 800 up, so the fallback cannot hide a failure
        // either.
        ++id;
    }
}

TEST_F(IconFiles, ModeZeroDrawsThroughTheMaskAndLeavesTheRestAlone)
{
    VIcon icon(asked.get(), "Plus");
    VOffscreenPainter p(16, 16, 32);
    // Green is not in the icon's colour table, so a pixel that is still green was not written by
    // the icon.
    const uint32_t green = gdi::RGB(0, 160, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            p.SetPixel(x, y, green);
    icon.SetPosition(4, 2);
    p.DrawIcon(icon, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Goes back from painter to icon coordinates by taking off the position (4, 2).
            // Painter pixel (7, 2) is icon pixel (3, 0), in the mask and red; (7, 5) is (3, 3), on
            // the centre and blue; (4, 2) is (0, 0), outside the mask and green.
            const int ix = x - 4, iy = y - 2;
            const bool inIcon = ix >= 0 && ix < 8 && iy >= 0 && iy < 8;
            const bool inMask = inIcon && (ix == 3 || ix == 4 || iy == 3 || iy == 4);
            const bool centre = inIcon && (ix == 3 || ix == 4) && (iy == 3 || iy == 4);
            const uint32_t expected = !inMask ? green : centre ? gdi::RGB(0, 0, 255) : gdi::RGB(255, 0, 0);
            EXPECT_EQ(expected, p.GetPixel(x, y)) << x << "," << y;
        }
}

namespace {

// A picture of w x h drawn by the offscreen painter: white with one red pixel at
// its top-left.
VPicture* MarkedPicture(int32_t w, int32_t h)
{
    // The caller owns the picture that is returned. The single red pixel shows where a drawn copy
    // starts, which lets the tile test count copies.
    VOffscreenPainter p(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.SetPixel(x, y, gdi::RGB(255, 255, 255));
    p.SetPixel(0, 0, gdi::RGB(255, 0, 0));
    return new VPicture(p.MakePict());
}

} // namespace

TEST(PicturePlacing, EachFormatPlacesThePictureInItsBox)
{
    MemoryScope memory;
    struct Case {
        int16_t format;
        int32_t w, h, boxW, boxH;
        gdi::RECT expected;
    };
    // The box starts at (10, 20). Format 4 halves 100 x 50 to 50 x 25 and keeps it at the top;
    // format 6 centres it, (50 - 25) / 2 = 12 rows down, which gives 32 to 57. Format 2 centres
    // without scaling: left is 10 + (50 - 30) / 2 = 20. Format 5 fills the box, format 1 keeps the
    // picture's size at the top left, and for format 3 the answer is the first tile.
    const Case cases[] = {
        { 4, 100, 50, 50, 50, { 10, 20, 60, 45 } },
        { 6, 100, 50, 50, 50, { 10, 32, 60, 57 } },
        { 6, 50, 100, 50, 50, { 22, 20, 47, 70 } },
        { 2, 30, 20, 50, 50, { 20, 35, 50, 55 } },
        { 5, 30, 20, 50, 40, { 10, 20, 60, 60 } },
        { 1, 30, 20, 50, 50, { 10, 20, 40, 40 } },
        { 3, 30, 30, 100, 70, { 10, 20, 40, 50 } },
    };
    VOffscreenPainter p(8, 8, 32);
    for (const Case& c : cases) {
        std::unique_ptr<VPicture> picture(MarkedPicture(c.w, c.h));
        picture->SetPosition(10, 20);
        picture->SetSize(c.boxW, c.boxH);
        picture->displayMode = c.format;
        gdi::RECT placed, box;
        p.PlacePicture(*picture, &placed, &box);
        EXPECT_EQ(c.expected.left, placed.left) << c.format << " " << c.w << "x" << c.h;
        EXPECT_EQ(c.expected.top, placed.top) << c.format << " " << c.w << "x" << c.h;
        EXPECT_EQ(c.expected.right, placed.right) << c.format << " " << c.w << "x" << c.h;
        EXPECT_EQ(c.expected.bottom, placed.bottom) << c.format << " " << c.w << "x" << c.h;
        // The box is reported whole for each format, even where the placed rectangle is smaller.
        EXPECT_EQ(10, box.left);
        EXPECT_EQ(20 + c.boxH, box.bottom);
    }
    // A picture without data gets a rectangle of no width although a size of 40 x 40 was set. The
    // null last argument shows that the box need not be asked for.
    VPicture empty(nullptr);
    empty.SetSize(40, 40);
    gdi::RECT placed;
    p.PlacePicture(empty, &placed, nullptr);
    EXPECT_EQ(placed.left, placed.right);
}

TEST(PicturePlacing, TilesCoverTheBoxAndTransparentPicturesKeepTheBackground)
{
    MemoryScope memory;
    VOffscreenPainter p(120, 90, 32);
    const uint32_t blue = gdi::RGB(0, 0, 200);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            p.SetPixel(x, y, blue);
    std::unique_ptr<VPicture> picture(MarkedPicture(30, 30));
    picture->SetPosition(5, 5);
    picture->SetSize(100, 70);
    picture->displayMode = 3;
    p.DrawPicture(*picture);
    int marks = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const uint32_t c = p.GetPixel(x, y);
            const bool inBox = x >= 5 && x < 105 && y >= 5 && y < 75;
            // In the box a pixel must be red or white, so a gap between tiles would show as blue;
            // outside it, a tile that was not cut at the edge would show as white or red.
            if (!inBox)
                EXPECT_EQ(blue, c) << x << "," << y;
            else if (c == gdi::RGB(255, 0, 0))
                ++marks;
            else
                EXPECT_EQ(gdi::RGB(255, 255, 255), c) << x << "," << y;
        }
    // Tiles of 30 start at x = 5, 35, 65, 95 and y = 5, 35, 65. The last column and row have just
    // 10 pixels before the box ends at 105 and 75, but their red corners still count. The next
    // line looks at the corner of the last, cut tile.
    EXPECT_EQ(4 * 3, marks);
    EXPECT_EQ(gdi::RGB(255, 0, 0), p.GetPixel(95, 65));

    VOffscreenPainter q(40, 40, 32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            q.SetPixel(x, y, blue);
    std::unique_ptr<VPicture> see(MarkedPicture(20, 20));
    see->SetPosition(10, 10);
    see->displayMode = 1;
    see->displayParameter = 8;
    q.DrawPicture(*see);
    // With this mode and parameter the white pixels let the blue through while the red mark stays.
    // (29, 29) is the last pixel of the 20 x 20 picture placed at (10, 10).
    EXPECT_EQ(gdi::RGB(255, 0, 0), q.GetPixel(10, 10));
    EXPECT_EQ(blue, q.GetPixel(11, 10));
    EXPECT_EQ(blue, q.GetPixel(29, 29));
}

TEST(RotatedBits, FullTurnsAreIdentityAndNearRightAnglesAreExact)
{
    // 3 x 2 pixels of 8 bits, rows of 4 bytes.
    const uint8_t bits[] = { 1, 2, 3, 0, 4, 5, 6, 0 };
    RotatedBits same = RotateBits(bits, 4, 3, 2, 360.0, 8, 4, 0xEE);
    ASSERT_NE(nullptr, same.bits);
    EXPECT_EQ(3, same.width);
    EXPECT_EQ(2, same.height);
    // Three bytes of each row are compared, since the fourth pads the row to the alignment of 4
    // and holds no pixel.
    EXPECT_EQ(0, std::memcmp(bits, same.bits, 3));
    EXPECT_EQ(0, std::memcmp(bits + 4, same.bits + 4, 3));
    // The caller owns the bits of a result and releases them with delete[].
    delete[] same.bits;

    RotatedBits right = RotateBits(bits, 4, 3, 2, 90.0, 8, 2, 0xEE);
    EXPECT_EQ(2, right.width);
    EXPECT_EQ(3, right.height);
    EXPECT_EQ(2, right.rowBytes);
    // Counter-clockwise: the last column comes to the top.
    EXPECT_EQ(std::vector<uint8_t>({ 3, 6, 2, 5, 1, 4 }), std::vector<uint8_t>(right.bits, right.bits + 6));
    // An angle within a small distance of 90 degrees gives the same bytes and the same offsets as
    // 90 itself, with no resampling.
    RotatedBits near = RotateBits(bits, 4, 3, 2, 90.005, 8, 2, 0xEE);
    EXPECT_EQ(0, std::memcmp(right.bits, near.bits, 6));
    EXPECT_EQ(right.dx, near.dx);
    EXPECT_EQ(right.dy, near.dy);
    delete[] right.bits;
    delete[] near.bits;

    // A negative half turn reverses the order of the pixels. With an alignment of 1 the three-byte
    // rows have no padding, so all six bytes can be compared in one run.
    RotatedBits half = RotateBits(bits, 4, 3, 2, -180.0, 8, 1, 0);
    EXPECT_EQ(std::vector<uint8_t>({ 6, 5, 4, 3, 2, 1 }), std::vector<uint8_t>(half.bits, half.bits + 6));
    delete[] half.bits;

    // A 1-bit square turned by 45 degrees: the corners outside the source stay set.
    const uint8_t mono[8] = { 0, 0, 0, 0, 0, 0, 0, 0 };
    // The diagonal of the square is 8 * 1.414 = 11.3, so a corner lies 5.66 from the centre, which
    // rounds to 6. The source is all zero bits, so a set bit in the result can only come from
    // outside it.
    RotatedBits turned = RotateBits(mono, 1, 8, 8, 45.0, 1, 2, 0);
    EXPECT_EQ(11, turned.width);
    EXPECT_EQ(12, turned.height); // corners rounded half away from zero: -6 to 6
    EXPECT_EQ(0x80, turned.bits[0] & 0x80);
    EXPECT_EQ(0, turned.bits[6 * turned.rowBytes] & 0x04); // the centre comes from the source
    delete[] turned.bits;
}

TEST(RotatedBits, RowBytesFollowDepthAndAlignment)
{
    struct Case {
        int32_t w, depth, alignment, expected;
    };
    // The bits of a row are rounded up to whole bytes, then to a multiple of the alignment: 5
    // pixels of 4 bits are 20 bits, so 3 bytes, so 4 at an alignment of 2. The alignment need not
    // be a power of two, as 3 shows. A depth of 12 is not supported and gives 0.
    const Case cases[] = { { 9, 1, 1, 2 }, { 9, 1, 4, 4 }, { 5, 2, 2, 2 }, { 5, 4, 2, 4 }, { 5, 8, 8, 8 },
        { 5, 16, 16, 16 }, { 5, 24, 3, 15 }, { 5, 32, 2, 20 }, { 5, 12, 2, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, RowBytesFor(c.w, c.depth, c.alignment)) << c.w << " " << c.depth << " " << c.alignment;
}

TEST_F(IconFiles, MakePictureDrawsTheIconOnItsBackground)
{
    VIcon icon(asked.get(), "Plus");
    icon.SetPosition(30, 40);
    std::unique_ptr<VPicture> picture(icon.MakePicture(gdi::RGB(0, 255, 255)));
    ASSERT_NE(nullptr, picture);
    // Making the picture must leave the icon's own position as it was. The picture does not take
    // that position over either: the pixels below are found at the painter's origin, not at (30,
    // 40).
    EXPECT_EQ(30, icon.x);
    VOffscreenPainter p(8, 8, 32);
    p.DrawPicture(*picture);
    EXPECT_EQ(gdi::RGB(0, 255, 255), p.GetPixel(0, 0));
    EXPECT_EQ(gdi::RGB(255, 0, 0), p.GetPixel(3, 0));
    EXPECT_EQ(gdi::RGB(0, 0, 255), p.GetPixel(4, 4));
}

TEST(ShippedIcons, TheFrameworksIconsLoadAndTheGrowBoxDrawsItsIcon)
{
    MemoryScope memory;
    const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
    const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, ref) << path;
    {
        // This block ends the lives of the file object, the icons and the painter before
        // TbResFileClose() closes the reference under them.
        VMacResFile file(ref);
        file.SetSearchChain(true);
        for (const char* name : { "GrowWin95", "WinCheck", "WinBullet", "WinMixed" }) {
            VIcon icon(&file, name);
            EXPECT_TRUE(icon.HasData()) << name << " is not shipped";
        }
        for (int16_t id : { 9016, 9017 }) {
            VIcon icon(&file, id);
            EXPECT_TRUE(icon.HasData()) << id << " is not shipped";
        }
        VResourceFile* saved = gApplicationResFile;
        // DrawGrowIcon() is given no file, so the shipped one stands in as the application's while
        // it draws. The old value goes back before file leaves its block.
        gApplicationResFile = &file;
        VOffscreenPainter p(40, 40, 32);
        p.DrawGrowIcon(10, 12);
        gApplicationResFile = saved;
        // The square takes the fill colour of code 18 (white without a look).
        const uint32_t face = p.GetFillRGBColor();
        // The untouched pixel checked at the end is black. If the fill colour were black too, the
        // two comparisons with face would pass even when nothing had been drawn.
        EXPECT_NE(gdi::RGB(0, 0, 0), face);
        EXPECT_EQ(face, p.GetPixel(10, 12));
        // (10, 12) and (25, 27) are opposite corners of a 16 x 16 square; x = 26 is the first
        // column to its right.
        EXPECT_EQ(face, p.GetPixel(25, 27));
        EXPECT_EQ(gdi::RGB(0x80, 0x80, 0x80), p.GetPixel(10 + 13, 12 + 4)); // the grip's shadow
        EXPECT_EQ(gdi::RGB(0xFF, 0xFF, 0xFF), p.GetPixel(10 + 12, 12 + 4)); // its light
        EXPECT_EQ(gdi::RGB(0, 0, 0), p.GetPixel(26, 12));                   // outside: untouched
    }
    TbResFileClose(ref);
}
