// The imaging backend: each format written and read back, GIF's palettes, and damaged
// or oversized files refused with a reason and nothing kept.
#include "host/Imaging.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using host::ImageFormat;
using host::PixelImage;

// Four opaque colours in quarters, and a transparent pixel at the corner.
PixelImage Quarters(int w, int h, bool withHole)
{
    // Pixels are 0xAARRGGBB words stored row by row from the top, so the first element is the top
    // left corner.
    PixelImage im { w, h, std::vector<uint32_t>(size_t(w) * size_t(h)) };
    const uint32_t colours[4] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF202020 };
    // Each comparison adds to the colour index: the lower half adds 2 and the right half adds 1.
    // At 16 x 16, pixel (8, 0) takes colour 1, (0, 8) colour 2 and (8, 8) colour 3.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.pixels[size_t(y * w + x)] = colours[(y >= h / 2) * 2 + (x >= w / 2)];
    if (withHole)
        im.pixels[0] = 0x00000000;
    return im;
}

// The largest difference in any one of the three colour channels. The shift stops at 16, so alpha
// never counts and callers check it themselves. For 0xFF202020 and 0xFF10FF20 the differences are
// 0, 223 and 16, which gives 223.
int Distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return d;
}

TEST(Imaging, EachFormatReadsBackWhatItWrote)
{
    // A tolerance of 0 demands exact colours, which the lossless formats can meet because four
    // colours also fit a GIF palette. JPEG may differ by 40 in a channel.
    struct Case {
        ImageFormat format;
        bool keepsAlpha;
        int tolerance;
    } cases[] = {
        { ImageFormat::kPng, true, 0 },
        { ImageFormat::kGif, true, 0 },
        { ImageFormat::kBmp, false, 0 },
        { ImageFormat::kJpeg, false, 40 },
    };
    for (const Case& c : cases) {
        // JPEG has no transparency to keep; its blocks blur a lone white pixel.
        const bool hole = c.format != ImageFormat::kJpeg;
        const PixelImage in = Quarters(16, 16, hole);
        std::vector<uint8_t> bytes;
        std::string reason;
        ASSERT_TRUE(host::EncodeImage(c.format, in, bytes, 95, &reason)) << reason;
        EXPECT_EQ(host::SniffImageFormat(bytes.data(), bytes.size()), c.format);
        PixelImage out;
        ASSERT_TRUE(host::DecodeImage(bytes.data(), bytes.size(), out, &reason)) << reason;
        ASSERT_EQ(out.width, 16);
        ASSERT_EQ(out.height, 16);
        // Pixel 0 may be the hole, so it is judged after the loop. The others must come back fully
        // opaque, even from a format that stores no alpha. The loop ends at the first bad pixel,
        // so a broken format gives one message and not 255.
        for (int i = 1; i < 16 * 16; ++i)
            if (Distance(out.pixels[size_t(i)], in.pixels[size_t(i)]) > c.tolerance || (out.pixels[size_t(i)] >> 24) != 0xFF) {
                ADD_FAILURE() << "format " << int(c.format) << " pixel " << i << std::hex << ": "
                              << out.pixels[size_t(i)] << " for " << in.pixels[size_t(i)];
                break;
            }
        // The transparent corner: kept, or shown over white.
        if (c.keepsAlpha) {
            EXPECT_EQ(out.pixels[0] >> 24, 0u) << int(c.format);
        } else if (hole) {
            // The expected white has no alpha byte, which does no harm because Distance ignores
            // it.
            EXPECT_LE(Distance(out.pixels[0], 0xFFFFFF), c.tolerance) << int(c.format);
        }
    }
}

TEST(Imaging, AGifOfManyColoursTakesANearPalette)
{
    PixelImage in { 64, 64, std::vector<uint32_t>(64 * 64) };
    // Red and green step by 4 from 0 to 252 and blue stays at 0x80, so all 4,096 pixels differ.
    // That is sixteen times what a GIF palette holds, and the encoder has to merge colours.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            in.pixels[size_t(y * 64 + x)] = 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x80;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host::EncodeImage(ImageFormat::kGif, in, bytes));
    PixelImage out;
    ASSERT_TRUE(host::DecodeImage(bytes.data(), bytes.size(), out));
    int worst = 0;
    for (size_t i = 0; i < in.pixels.size(); ++i)
        worst = std::max(worst, Distance(out.pixels[i], in.pixels[i]));
    EXPECT_LE(worst, 40) << "4,096 colours in 256";
}

TEST(Imaging, DamagedFilesAreRefusedWithAReason)
{
    const PixelImage in = Quarters(8, 8, false);
    auto encoded = [&](ImageFormat f) {
        std::vector<uint8_t> b;
        host::EncodeImage(f, in, b);
        return b;
    };
    // Both helpers take the file by value, so each case damages its own copy. The minimum keeps
    // resize from lengthening a file with zeros.
    auto cut = [](std::vector<uint8_t> b, size_t keep) {
        b.resize(std::min(keep, b.size()));
        return b;
    };
    // The range from at must already exist in b, since the copy overwrites bytes and does not grow
    // the vector.
    auto patched = [](std::vector<uint8_t> b, size_t at, std::initializer_list<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    const std::vector<uint8_t> png = encoded(ImageFormat::kPng), jpeg = encoded(ImageFormat::kJpeg),
                               gif = encoded(ImageFormat::kGif), bmp = encoded(ImageFormat::kBmp);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "no known signature", { 'h', 'e', 'l', 'l', 'o' } },
        { "a PNG cut short", cut(png, png.size() / 2) },
        { "a JPEG cut short", cut(jpeg, jpeg.size() / 2) },
        { "a GIF cut short", cut(gif, gif.size() - 6) },
        // The GIF's first image at left 4 of an 8-pixel picture, 8 wide.
        { "a GIF image outside its picture", patched(gif, gif.size() - 0, {}) },
        { "a BMP whose pixels run past its end", cut(bmp, bmp.size() - 4) },
        // A BMP header claiming 30000 x 30000 pixels.
        { "a BMP too large", patched(bmp, 18, { 0x30, 0x75, 0, 0, 0x30, 0x75, 0, 0 }) },
        { "a BMP of 2 bits", patched(bmp, 28, { 2, 0 }) },
    };
    // Place the GIF's image descriptor off the picture: find its ',' separator.
    for (size_t i = 13; i + 9 < gif.size(); ++i)
        if (gif[i] == ',') {
            // The index must follow the position of the GIF case in the table above. The byte
            // after the separator is the low byte of the left edge: 4 plus a width of 8 reaches 12
            // in a picture 8 wide.
            cases[4].bytes[i + 1] = 4;
            break;
        }
    for (const Case& c : cases) {
        // The output starts with one pixel, so finding it empty shows that the failed decode
        // cleared it.
        PixelImage out { 1, 1, { 7 } };
        std::string reason;
        EXPECT_FALSE(host::DecodeImage(c.bytes.data(), c.bytes.size(), out, &reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        EXPECT_TRUE(out.pixels.empty()) << c.what << ": nothing is kept";
    }
}

} // namespace
