// Cached bitmaps: alpha from a mask, premultiplied pixels read back from the bitmap's
// surface, drawing over a coloured device, scaling, grey, and the resource cache with
// the program's own masked picture.
#include "forms/windows/VCachedBitmap.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "app/ToolboxStart.h"
#include "host/Printing.h"
#include "support/resources/ElementLists.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/framework/graphics/PictTestSupport.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/toolbox/PortTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds pictures and masks in memory or takes them from the program's resource files, turns them
// into cached bitmaps, and compares stored words, device pixels and port pixels with values worked
// out by hand. The fixture opens the resource files before each test; afterwards it disposes the
// bitmap cache, closes the files and frees the picture handles, in that order. Bitmaps from the
// cache are reference counted, and each successful request must be matched by a Release. The cache
// itself holds no reference, so the last Release destroys the bitmap and removes its entry.
constexpr int16_t kMaskedBadge = 9100;
// The picture under this number comes without a mask, so it loads as an opaque bitmap.
constexpr int16_t kOpaqueBadge = 9101;

// A toolbox picture handle of w x h pixels (0xRRGGBB).
Handle PictureHandle(int16_t w, int16_t h, const std::vector<uint32_t>& pixels)
{
    picttest::Pict p(w, h);
    // Only the bare pointer is passed, so the vector must hold w * h values, row by row from the
    // top. In a 2 x 2 picture the third value is the pixel at (0, 1).
    p.DirectBits(w, h, pixels.data());
    const std::vector<uint8_t> bytes = picttest::HostForm(p.End());
    // The new handle belongs to the caller; the tests pass it through Keep to have it freed.
    Handle handle = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*handle, bytes.data(), bytes.size());
    return handle;
}

// The stored word of a pixel, 0xAARRGGBB.
uint32_t Stored(const VCachedBitmap& b, int x, int y) { return testsupport::PixelAt(b.Surface(), x, y); }

// A white device of w x h pixels painted in one colour.
struct Device {
    Device(int w, int h, gdi::COLORREF colour)
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        dc = gdi::CreateSurfaceDC(surface);
        const gdi::RECT all { 0, 0, w, h };
        gdi::HBRUSH brush = gdi::CreateSolidBrush(colour);
        gdi::FillRect(dc, &all, brush);
        // The brush is needed for this one fill and is not kept with the device.
        gdi::DeleteObject(brush);
    }
    ~Device()
    {
        // The context goes first because it draws on the surface.
        gdi::DeleteDC(dc);
        cairo_surface_destroy(surface);
    }
    // Gives a colour to compare with gdi::RGB, whereas Stored gives a word with alpha and red at
    // the top. The two must not be compared with each other.
    uint32_t At(int x, int y) { return gdi::GetPixel(dc, x, y); }
    cairo_surface_t* surface;
    gdi::HDC dc;
};

class CachedBitmap : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* file : { "Framework.RSR", "Res7Q.RSR" }) {
            const std::string path = (testsupport::ShareDir() / file).string();
            files_.push_back(TbResFileOpenByName(path, kTbResPermRead));
            ASSERT_NE(files_.back(), kTbResNoFile) << path;
            UseProgramByteOrder(files_.back());
        }
    }
    void TearDown() override
    {
        // Also runs for tests that made no cache and for the one that has already disposed it.
        // Without it the entry counts of one test could reach into the next.
        DisposeBitmapCache();
        for (int16_t f : files_)
            TbResFileClose(f);
        for (Handle h : handles_)
            TbHandleDispose(h);
    }
    // Hands the handle straight back so the call can wrap its creation. It is freed in TearDown,
    // after the test body has ended and its local bitmaps are gone.
    Handle Keep(Handle h)
    {
        handles_.push_back(h);
        return h;
    }
    std::vector<int16_t> files_;
    std::vector<Handle> handles_;
};

// Alpha is 255 less the mask's grey, and each colour part is stored multiplied by it. At (1, 0)
// the mask is white, so alpha is 0 and nothing remains of the colour 0x204080.
TEST_F(CachedBitmap, AMaskGivesPremultipliedAlpha)
{
    // Colours against mask greys: black opaque, white transparent, greys between.
    Handle picture = Keep(PictureHandle(2, 2, { 0xFF8040, 0x204080, 0x10F0C8, 0xFFFFFF }));
    Handle mask = Keep(PictureHandle(2, 2, { 0x000000, 0xFFFFFF, 0x808080, 0x404040 }));
    VCachedBitmap b(picture, mask, 0, 0);
    ASSERT_FALSE(b.IsEmpty());
    EXPECT_TRUE(b.HasAlpha());
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Height(), 2);
    struct Case {
        int x, y;
        uint32_t stored;
    } const cases[] = {
        { 0, 0, 0xFFFF8040 },
        { 1, 0, 0x00000000 },
        // alpha 127: 0x10 * 127 / 255 = 7, 0xF0 -> 119, 0xC8 -> 99 (truncated)
        { 0, 1, 0x7F077763 },
        // alpha 191: 0xFF -> 191
        { 1, 1, 0xBFBFBFBF },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stored(b, c.x, c.y), c.stored) << c.x << "," << c.y;
}

TEST_F(CachedBitmap, WithoutAMaskThePictureDrawsOpaque)
{
    Handle picture = Keep(PictureHandle(2, 1, { 0x336699, 0xFFFFFF }));
    VCachedBitmap b(picture, nullptr, 0, 0);
    ASSERT_FALSE(b.IsEmpty());
    EXPECT_FALSE(b.HasAlpha());
    Device d(4, 4, gdi::RGB(0, 0, 255));
    // The two pixels land at (1, 1) and (2, 1). (0, 0) lies outside the picture and must keep the
    // device's blue.
    ASSERT_TRUE(b.Draw(d.dc, 1, 1));
    EXPECT_EQ(d.At(1, 1), gdi::RGB(0x33, 0x66, 0x99));
    EXPECT_EQ(d.At(2, 1), gdi::RGB(255, 255, 255)) << "white is drawn, not left out";
    EXPECT_EQ(d.At(0, 0), gdi::RGB(0, 0, 255));
    EXPECT_EQ(b.ContextUses(), 0) << "the device is gone after the drawing";
}

TEST_F(CachedBitmap, AlphaDrawsOverTheDevice)
{
    Handle picture = Keep(PictureHandle(3, 1, { 0xCC3300, 0xCC3300, 0xCC3300 }));
    // Opaque, half and transparent from left to right, so one drawing shows the picture's colour,
    // a mixture and the untouched device.
    Handle mask = Keep(PictureHandle(3, 1, { 0x000000, 0x808080, 0xFFFFFF }));
    VCachedBitmap b(picture, mask, 0, 0);
    Device d(3, 1, gdi::RGB(0, 0, 255));
    ASSERT_TRUE(b.Draw(d.dc, 0, 0));
    EXPECT_EQ(d.At(0, 0), gdi::RGB(0xCC, 0x33, 0));
    // 0xCC * 127 / 255 = 101, 0x33 -> 25; the blue keeps 255 * 128 / 255 = 128.
    EXPECT_EQ(d.At(1, 0), gdi::RGB(101, 25, 128));
    EXPECT_EQ(d.At(2, 0), gdi::RGB(0, 0, 255));
}

TEST_F(CachedBitmap, ScalingKeepsTheOwnSizeWhenOneSideMatches)
{
    Handle picture = Keep(PictureHandle(2, 2, { 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000 }));
    struct Case {
        int w, h;
        bool stretched;
    } const cases[] = { { 2, 6, false }, { 6, 2, false }, { 6, 6, true }, { 2, 2, false } };
    for (const Case& c : cases) {
        VCachedBitmap b(picture, nullptr, 0, 0);
        Device d(8, 8, gdi::RGB(255, 255, 255));
        ASSERT_TRUE(b.DrawScaled(d.dc, 0, 0, c.w, c.h));
        EXPECT_EQ(d.At(1, 1), gdi::RGB(255, 0, 0)) << c.w << "x" << c.h;
        // (1, 1) is covered at each of the sizes, (4, 4) only by the 6 x 6 one, so this pixel
        // shows whether the picture was stretched.
        EXPECT_EQ(d.At(4, 4), c.stretched ? gdi::RGB(255, 0, 0) : gdi::RGB(255, 255, 255)) << c.w << "x" << c.h;
    }
}

TEST_F(CachedBitmap, GreyIsTheLuminanceAndBlackStays)
{
    // The weighted sum is cut to a whole number, so 149.7 gives 149. White must still reach 255,
    // which a sum falling just short of it would miss.
    struct Case {
        uint32_t in, grey;
    } const cases[] = {
        { 0x000000, 0x00 },
        { 0xFF0000, 76 },  // 0.299 x 255 = 76.2
        { 0x00FF00, 149 }, // 0.587 x 255 = 149.7
        { 0x0000FF, 29 },  // 0.114 x 255 = 29.07
        { 0x102030, 29 },  // 4.784 + 18.784 + 5.472 = 29.04
        { 0x010000, 0 },   // a luminance under 1 turns black
        { 0xFFFFFF, 255 },
    };
    for (const Case& c : cases) {
        Handle picture = Keep(PictureHandle(2, 1, { c.in, c.in }));
        // A new bitmap for each colour, because ToGray changes the pixels in place.
        VCachedBitmap b(picture, nullptr, 0, 0);
        b.ToGray();
        EXPECT_EQ(Stored(b, 0, 0), 0xFF000000u | c.grey << 16 | c.grey << 8 | c.grey) << std::hex << c.in;
    }
}

TEST_F(CachedBitmap, EmptyBitmapsDrawNothing)
{
    Device d(2, 2, gdi::RGB(0, 255, 0));
    VCachedBitmap none;
    EXPECT_FALSE(none.Draw(d.dc, 0, 0));
    VCachedBitmap missing(int16_t(31999), 0, 0);
    EXPECT_TRUE(missing.IsEmpty());
    // Four bytes are fewer than a picture's size word and frame rectangle take, so nothing can be
    // decoded. The constructor must end with an empty bitmap and not read past the handle.
    Handle broken = Keep(TbHandleNew(4));
    VCachedBitmap damaged(broken, nullptr, 0, 0);
    EXPECT_TRUE(damaged.IsEmpty());
    EXPECT_FALSE(damaged.DrawScaled(d.dc, 0, 0, 2, 2));
    EXPECT_EQ(d.At(0, 0), gdi::RGB(0, 255, 0));
    // Twelve bytes would be enough for four pixels of 24 bits, but that depth is refused. One bit
    // per pixel is accepted in the capture test.
    EXPECT_FALSE(none.CreateFromBits(2, 2, 1, 24, "abcdefghijkl"));
}

TEST_F(CachedBitmap, CaptureAndCopyKeepThePixels)
{
    Device d(4, 4, gdi::RGB(10, 20, 30));
    gdi::SetPixel(d.dc, 2, 1, gdi::RGB(200, 100, 50));
    VCachedBitmap captured;
    // The captured area starts at (1, 1), so the device's pixel (2, 1) becomes (1, 0) of the
    // bitmap. 200, 100 and 50 are C8, 64 and 32 in the stored word, with full alpha in front.
    ASSERT_TRUE(captured.Capture(d.dc, 1, 1, 2, 2));
    EXPECT_EQ(Stored(captured, 1, 0), 0xFFC86432u);
    EXPECT_EQ(Stored(captured, 0, 0), 0xFF0A141Eu);
    VCachedBitmap copy(captured);
    EXPECT_EQ(Stored(copy, 1, 0), 0xFFC86432u);
    EXPECT_FALSE(copy.HasAlpha());
    // The highest bit is the leftmost pixel and a set bit is white: 0x80 gives white then black,
    // 0x40 black then white. The second byte of each row is padding.
    const uint8_t rows[4] = { 0x80, 0x00, 0x40, 0x00 }; // two rows of 2 pixels, 16-bit padded
    VCachedBitmap mono;
    ASSERT_TRUE(mono.CreateFromBits(2, 2, 1, 1, rows));
    EXPECT_EQ(Stored(mono, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Stored(mono, 1, 0), 0xFF000000u);
    EXPECT_EQ(Stored(mono, 1, 1), 0xFFFFFFFFu);
}

TEST_F(CachedBitmap, OnlyImageDevicesAreRasterDisplays)
{
    Device image(2, 2, 0);
    EXPECT_TRUE(VCachedBitmap::IsRasterDisplay(image.dc));
    gdi::HDC printer = gdi::CreateDCA(gdi::kPrinterDriver, gdi::kBuiltInPrinter, nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    EXPECT_FALSE(VCachedBitmap::IsRasterDisplay(printer));
    EXPECT_EQ(gdi::GetDeviceCaps(printer, gdi::TECHNOLOGY), gdi::DT_RASPRINTER);
    // Onto the printer the alpha goes through a copy composed over white paper.
    Handle picture = Keep(PictureHandle(2, 1, { 0xFF0000, 0xFF0000 }));
    Handle mask = Keep(PictureHandle(2, 1, { 0x808080, 0x808080 }));
    VCachedBitmap b(picture, mask, 0, 0);
    EXPECT_TRUE(b.Draw(printer, 0, 0));
    gdi::DeleteDC(printer);
    EXPECT_FALSE(VCachedBitmap::IsRasterDisplay(nullptr));
}

// With 0 for width and height the bitmap takes the picture's own size, 12 x 8. The three points
// read lie in its opaque, half transparent and fully transparent parts. In the middle 0xCC * 127 /
// 255 = 101, which is 0x65, and 0x33 gives 25, which is 0x19.
TEST_F(CachedBitmap, TheProgramsMaskedBadgeHasItsAlpha)
{
    VCachedBitmap badge(kMaskedBadge, 0, 0);
    ASSERT_FALSE(badge.IsEmpty()) << "'PICT' 9100 is shipped in Res7Q.RSR";
    EXPECT_EQ(badge.Width(), 12);
    EXPECT_EQ(badge.Height(), 8);
    ASSERT_TRUE(badge.HasAlpha()) << "with its 'MASK' 9100";
    EXPECT_EQ(Stored(badge, 1, 3), 0xFFCC3300u);
    EXPECT_EQ(Stored(badge, 5, 3), 0x7F651900u);
    EXPECT_EQ(Stored(badge, 10, 3), 0u);
    VCachedBitmap opaque(kOpaqueBadge, 0, 0);
    ASSERT_FALSE(opaque.IsEmpty());
    EXPECT_FALSE(opaque.HasAlpha());
    EXPECT_EQ(Stored(opaque, 3, 3), 0xFF0080FFu);
    // Asked at another size, the picture is scaled into it.
    VCachedBitmap big(kOpaqueBadge, 8, 6);
    EXPECT_EQ(big.Width(), 8);
    EXPECT_EQ(big.Height(), 6);
    // The last pixel of the 8 x 6 area carries the colour, so the scaled picture reaches the far
    // corner.
    EXPECT_EQ(Stored(big, 7, 5), 0xFF0080FFu);
}

TEST_F(CachedBitmap, TheCacheAnswersOneRetainedObjectAndForgetsItWhenDestroyed)
{
    VCachedBitmap* first = GetCachedPictBitmap(kMaskedBadge);
    ASSERT_NE(first, nullptr);
    VCachedBitmap* second = GetCachedPictBitmap(kMaskedBadge);
    EXPECT_EQ(first, second);
    // One reference for each of the two requests and none for the cache. Counting one for the
    // cache would keep the bitmap alive after both owners let go.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_TRUE(first->IsCached());
    EXPECT_EQ(first->ResourceNumber(), kMaskedBadge);
    VResBitmapCache* cache = VResBitmapCache::Instance(false);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->Count(), 1u);
    EXPECT_EQ(second->Release(), 1);
    // Returns 0 and destroys the bitmap. Both pointers name the same object, so neither may be
    // used from here on.
    EXPECT_EQ(first->Release(), 0);
    EXPECT_EQ(cache->Count(), 0u) << "the destroyed bitmap took itself out";
    VCachedBitmap* again = GetCachedPictBitmap(kMaskedBadge);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetRefCount(), 1);
    again->Release();
    EXPECT_EQ(GetCachedPictBitmap(31999), nullptr) << "no such picture";
}

TEST_F(CachedBitmap, AProcessThatRefusesCachingGetsItsOwnBitmaps)
{
    taskuser record;
    record.noBitmapCaching = 1;
    void* saved = Switched().taskUser;
    // The process's record is replaced by a local one that asks for no caching.
    Switched().taskUser = &record;
    VCachedBitmap* a = GetCachedPictBitmap(kOpaqueBadge);
    VCachedBitmap* b = GetCachedPictBitmap(kOpaqueBadge);
    // Put back before the assertions. A failing ASSERT leaves the test at once, and the process
    // would be left pointing at a record that no longer exists.
    Switched().taskUser = saved;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_FALSE(a->IsCached());
    a->Release();
    b->Release();
}

TEST_F(CachedBitmap, DisposingTheCacheLeavesItsBitmapsToTheirOwners)
{
    VCachedBitmap* kept = GetCachedPictBitmap(kOpaqueBadge);
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(kept->IsCached());
    // The bitmap is still in use here. It loses its cached mark but keeps its pixels, and its last
    // Release must work without a cache to report to.
    DisposeBitmapCache();
    EXPECT_EQ(gResBitmapCache, nullptr);
    EXPECT_FALSE(kept->IsCached());
    EXPECT_FALSE(kept->IsEmpty());
    EXPECT_EQ(kept->Release(), 0);
}

TEST_F(CachedBitmap, IntoThePortsRectangle)
{
    // Red and white side by side, drawn into a green port.
    Handle picture = Keep(PictureHandle(2, 1, { 0xFF0000, 0xFFFFFF }));
    TbPort port;
    ASSERT_EQ(TbPortOpenSized(&port, 20, 10), noErr);
    // Local (100, 50) is now the surface's first pixel, so code that mixed up the two coordinate
    // systems would draw in the wrong place or outside the 20 x 10 pixels.
    TbPortSetOrigin(100, 50); // local coordinates are not the surface's
    TbBackColorSet(RGBColor { 0, 0xFFFF, 0 });
    TbRectErase(port.portRect);
    VCachedBitmap b(picture, nullptr, 0, 0);
    struct Case {
        // Top, left, bottom, right. The cases use rows 51, 53 and 55, so none paints over another.
        // The last is four wide for a picture of two, which moves the white half from 102 to 103.
        TbRect rect;
        bool transparent;
        int16_t whiteAt;    // h of the picture's white half
        uint32_t whiteShows;
    } const cases[] = {
        { { 51, 101, 52, 103 }, false, 102, 0xFFFFFF },
        { { 53, 101, 54, 103 }, true, 102, 0x00FF00 },
        { { 55, 101, 56, 105 }, false, 103, 0xFFFFFF }, // stretched to twice the width
    };
    for (const Case& c : cases) {
        // White is the colour that may be left out. It counts only when the flag is set, and then
        // the port's green shows where white would be.
        b.DrawInRect(c.rect, c.transparent, RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        EXPECT_EQ(porttest::PortPixel(port, c.rect.left, c.rect.top), 0xFF0000u) << c.rect.top;
        EXPECT_EQ(porttest::PortPixel(port, c.whiteAt, c.rect.top), c.whiteShows) << c.rect.top;
    }
    EXPECT_EQ(porttest::PortPixel(port, 105, 55), 0x00FF00u) << "nothing beyond the rectangle";
    // Tiles every bitmap width over a rectangle, cut at its edge and at the clip.
    TbClipSetRect(TbRect { 50, 100, 60, 105 });
    // Tiles start at 100, 102, 104 and 106, red on even and white on odd positions. The rectangle
    // would end inside the fourth tile, but the clip already stops at 105, so 104 is the last
    // pixel painted.
    b.DrawTiled(TbRect { 58, 100, 59, 107 });
    EXPECT_EQ(porttest::PortPixel(port, 100, 58), 0xFF0000u);
    EXPECT_EQ(porttest::PortPixel(port, 102, 58), 0xFF0000u);
    EXPECT_EQ(porttest::PortPixel(port, 103, 58), 0xFFFFFFu);
    EXPECT_EQ(porttest::PortPixel(port, 104, 58), 0xFF0000u);
    EXPECT_EQ(porttest::PortPixel(port, 105, 58), 0x00FF00u) << "outside the clip";
    EXPECT_EQ(porttest::PortPixel(port, 100, 59), 0x00FF00u) << "below the rectangle";
    TbPortClose(&port);
}

TEST_F(CachedBitmap, TheSecondMapServesLookupsWithoutResources)
{
    VResBitmapCache* cache = VResBitmapCache::Instance(true);
    ASSERT_NE(cache, nullptr);
    Handle picture = Keep(PictureHandle(2, 1, { 0x123456, 0x654321 }));
    // Allocated with new because the last Release destroys it; there must be no delete as well.
    VCachedBitmap* own = new VCachedBitmap(picture, nullptr, 0, 0);
    // The last argument chooses the map, and a lookup has to pass the same one to find the entry.
    // Entering adds no reference: the count of 2 below is the creator's and that of the one
    // successful lookup.
    cache->Enter(5, own, false);
    EXPECT_EQ(cache->Lookup(5, true), nullptr);
    EXPECT_EQ(cache->Lookup(5, false), own);
    EXPECT_EQ(own->GetRefCount(), 2);
    own->Release();
    EXPECT_EQ(own->Release(), 0);
    // The destroyed bitmap has left this map too, so the lookup finds nothing and does not return
    // a dead pointer.
    EXPECT_EQ(cache->Lookup(5, false), nullptr);
}

} // namespace
