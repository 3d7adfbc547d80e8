// The imaging backend over libpng, libjpeg and giflib; BMP is read and written here.
#include "host/Imaging.h"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <map>

namespace host {

namespace {

// Bounds each side on its own, because the pixel count alone would let through a strip such as
// 60000 by 1.
constexpr int32_t kMaxSide = 32767;

// Stores the text if the caller passed a string and returns false, so a failing path can be a
// single return statement. A null reason is allowed.
bool Fail(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
    return false;
}

// Tests the sides before the product and works in 64 bits, so the multiplication cannot overflow.
// 8192 by 8192 is 67108864 pixels, exactly the limit, and passes; 10000 by 10000 has permitted
// sides but is refused for its 100000000 pixels.
bool SizeAllowed(int64_t w, int64_t h) { return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxImagePixels; }

uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    // Each byte is widened before its shift: a plain uint8_t is promoted to int, and an alpha of
    // 128 or more shifted by 24 would reach the sign bit.
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// A pixel over white, as formats without alpha show it.
void OverWhite(uint32_t p, uint8_t* rgb)
{
    const uint32_t a = p >> 24;
    for (int c = 0; c < 3; ++c) {
        // Shifts of 16, 8 and 0 pick red, green and blue, so rgb[0] is red.
        const uint32_t v = p >> (16 - 8 * c) & 0xFF;
        // Blends by straight alpha; the 127 rounds to the nearest value. Black at alpha 128 gives
        // (0 + 255 * 127 + 127) / 255 = 127, alpha 0 gives 255 whatever the colour, and alpha 255
        // gives the value back unchanged.
        rgb[c] = uint8_t((v * a + 255 * (255 - a) + 127) / 255);
    }
}

// ---- PNG

bool DecodePng(const uint8_t* data, size_t size, PixelImage& out, std::string* reason)
{
    png_image image;
    // The simplified libpng interface wants the structure zeroed and its version set before the
    // first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return Fail(reason, std::string("damaged PNG file: ") + image.message);
    if (!SizeAllowed(image.width, image.height)) {
        // libpng releases its read state itself when a call fails or the read finishes; leaving
        // between the two calls is the one path that must release it here.
        png_image_free(&image);
        return Fail(reason, "the PNG picture is too large");
    }
    // The begin call has filled in the file's own format; replacing it makes libpng convert
    // palette, grey and 16-bit files alike. Bytes in the order B, G, R, A read as 0xAARRGGBB words
    // on a little-endian machine.
    image.format = PNG_FORMAT_BGRA;
    out.width = int32_t(image.width);
    out.height = int32_t(image.height);
    out.pixels.assign(size_t(image.width) * image.height, 0);
    // The zero stride stands for rows packed one after another, as out.pixels lays them out. No
    // background colour is needed because the format keeps alpha.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        // The failure may come after some rows were stored, so the partial picture is dropped.
        out = PixelImage {};
        return Fail(reason, std::string("damaged PNG file: ") + image.message);
    }
    return true;
}

// Calls the libpng writer twice: without memory to learn the size, then with a buffer of that
// size. libpng gets only a pointer to the pixels, so it relies on EncodeImage having checked their
// number.
bool EncodePng(const PixelImage& in, std::vector<uint8_t>& out, std::string* reason)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(in.width);
    image.height = png_uint_32(in.height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t bytes = 0;
    if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, in.pixels.data(), 0, nullptr))
        return Fail(reason, std::string("the PNG file cannot be made: ") + image.message);
    out.resize(bytes);
    if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, in.pixels.data(), 0, nullptr)) {
        out.clear();
        return Fail(reason, std::string("the PNG file cannot be made: ") + image.message);
    }
    // The second call sets bytes to the number really written, and the vector is cut to it.
    out.resize(bytes);
    return true;
}

// ---- JPEG

struct JpegError {
    // Must stay the first member: JpegExit and JpegQuiet receive a pointer to the manager and cast
    // it to the JpegError around it.
    jpeg_error_mgr manager;
    // Set by setjmp in DecodeJpeg or EncodeJpeg, and valid only while that call is still running.
    jmp_buf back;
    char message[JMSG_LENGTH_MAX];
    bool cutShort = false; // the data ended before the picture
};

// Replaces the libjpeg default, which ends the process. An error_exit handler must not return to
// libjpeg, so the text is saved first and control then jumps to the setjmp branch of the running
// codec function, which cleans up.
void JpegExit(j_common_ptr info)
{
    auto* e = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, e->message);
    std::longjmp(e->back, 1);
}

// Replaces the default that prints to stderr. Negative levels are warnings. libjpeg only warns
// when the data runs out and makes up the rest of the picture, so the flag is what lets DecodeJpeg
// refuse such a file.
void JpegQuiet(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<JpegError*>(info->err)->cutShort = true;
}

// Decodes one RGB row at a time and widens it to opaque words. Fatal libjpeg errors come back
// through the setjmp branch; data that ends early does not, and is checked for after the loop.
bool DecodeJpeg(const uint8_t* data, size_t size, PixelImage& out, std::string* reason)
{
    jpeg_decompress_struct info;
    JpegError error;
    // jpeg_std_error fills in the whole manager, so our two handlers must be put in after it.
    // cutShort lies outside the manager and keeps its false.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegExit;
    error.manager.emit_message = JpegQuiet;
    error.message[0] = 0;
    // Made before the setjmp, so a jump back does not skip its destructor.
    std::vector<uint8_t> row;
    // Nothing that needs destroying is made between here and a jump back.
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&info);
        out = PixelImage {};
        return Fail(reason, std::string("damaged JPEG file: ") + error.message);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Only the header has been read here, so a huge size is refused before memory for its pixels
    // is taken.
    if (!SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return Fail(reason, "the JPEG picture is too large");
    }
    // Has to stand between reading the header, which picks a default output colour space, and
    // starting the decompression, which fixes the conversion. Grey files then also give three
    // bytes a pixel.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = int32_t(info.output_width);
    out.height = int32_t(info.output_height);
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
    row.resize(size_t(out.width) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = { row.data() };
        // Taken before the read, which moves output_scanline on to the next row.
        const uint32_t y = info.output_scanline;
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            break;
        uint32_t* to = out.pixels.data() + size_t(y) * size_t(out.width);
        for (int32_t x = 0; x < out.width; ++x)
            to[x] = Argb(255, row[size_t(x) * 3], row[size_t(x) * 3 + 1], row[size_t(x) * 3 + 2]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Tested once the decompressor is destroyed, so this way out has only the picture to drop.
    if (error.cutShort) {
        out = PixelImage {};
        return Fail(reason, "damaged JPEG file: the data ends before the picture");
    }
    return true;
}

// Flattens each row over white, since JPEG has no alpha, and has libjpeg collect the file in
// memory that libjpeg allocates and this function frees.
bool EncodeJpeg(const PixelImage& in, std::vector<uint8_t>& out, int quality, std::string* reason)
{
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegExit;
    error.manager.emit_message = JpegQuiet;
    unsigned char* buffer = nullptr;
    unsigned long bytes = 0;
    std::vector<uint8_t> row(size_t(in.width) * 3);
    if (setjmp(error.back)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return Fail(reason, std::string("the JPEG file cannot be made: ") + error.message);
    }
    jpeg_create_compress(&info);
    // libjpeg takes the addresses because it swaps the buffer for a larger one as the file grows.
    // The final pointer and size can be relied on only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &bytes);
    info.image_width = JDIMENSION(in.width);
    info.image_height = JDIMENSION(in.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs the input colour space set beforehand, and resets quality and sampling, so both of
    // those are set after it.
    jpeg_set_defaults(&info);
    // The quality is clamped only for this call; the test against 90 below uses the caller's
    // number. 150 thus gives quality 100 with full colour resolution, and -5 gives quality 1.
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    // At high quality the colours keep full resolution too: no chroma subsampling.
    if (quality >= 90)
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const uint32_t* from = in.pixels.data() + size_t(info.next_scanline) * size_t(in.width);
        for (int32_t x = 0; x < in.width; ++x)
            OverWhite(from[x], row.data() + size_t(x) * 3);
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    out.assign(buffer, buffer + bytes);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return true;
}

// ---- GIF

struct GifSource {
    const uint8_t* data;
    // The read position never passes size, so size - at in GifRead cannot wrap around.
    size_t size, at;
};

// Hands over at most what is left. With size 10 and at 8, a request for 5 copies 2 bytes and
// returns 2; giflib takes the short count as a read error, which is how a cut file is noticed.
int GifRead(GifFileType* gif, GifByteType* to, int count)
{
    auto* s = static_cast<GifSource*>(gif->UserData);
    const size_t n = std::min(size_t(std::max(count, 0)), s->size - s->at);
    std::memcpy(to, s->data + s->at, n);
    s->at += n;
    return int(n);
}

// UserData is the output vector that EncodeGif passes to EGifOpen, so the file grows there piece
// by piece.
int GifWrite(GifFileType* gif, const GifByteType* from, int count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), from, from + count);
    return count;
}

bool DecodeGif(const uint8_t* data, size_t size, PixelImage& out, std::string* reason)
{
    GifSource source { data, size, 0 };
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GifRead, &error);
    if (!gif)
        return Fail(reason, std::string("damaged GIF file: ") + GifErrorString(error));
    // Failures after the open leave through here, so the handle is closed and no half-filled
    // picture stays. The message is built before the call, while gif->Error can still be read;
    // closing frees gif.
    auto fail = [&](const std::string& why) {
        DGifCloseFile(gif, &error);
        out = PixelImage {};
        return Fail(reason, why);
    };
    if (!SizeAllowed(gif->SWidth, gif->SHeight))
        return fail("the GIF picture is too large");
    // The records up to the first image, read one by one so that an image is checked
    // against the picture before any of it is kept.
    int transparent = NO_TRANSPARENT_COLOR;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    bool done = false;
    while (!done) {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return fail(std::string("damaged GIF file: ") + GifErrorString(gif->Error));
        if (type == TERMINATE_RECORD_TYPE)
            return fail("damaged GIF file: it holds no image");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return fail(std::string("damaged GIF file: ") + GifErrorString(gif->Error));
            // The first byte of a block is its length and the data follows it. The index found
            // here applies to the image after it; without one, transparent stays at a value that
            // no pixel index equals.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks must be read until giflib sets block to null, or the next
            // record would be looked for in the middle of this extension.
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return fail(std::string("damaged GIF file: ") + GifErrorString(gif->Error));
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return fail(std::string("damaged GIF file: ") + GifErrorString(gif->Error));
        const GifImageDesc& d = gif->Image;
        // An image's own colour table goes before the one shared by the file. With neither, the
        // indices have no colours and the file is refused below.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || d.Left < 0 || d.Top < 0 || d.Width <= 0 || d.Height <= 0
            || int64_t(d.Left) + d.Width > gif->SWidth || int64_t(d.Top) + d.Height > gif->SHeight)
            return fail("damaged GIF file: its first image lies outside the picture");
        out.width = gif->SWidth;
        out.height = gif->SHeight;
        // Starts as fully transparent, so the area outside the image and the pixels skipped below
        // keep the value 0.
        out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
        std::vector<GifByteType> line(size_t(d.Width));
        std::vector<int> order;
        // Interlaced rows are stored in four passes, and order gives the picture row for each
        // stored row. For a height of 10 it is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        if (d.Interlace) {
            for (auto [first, step] : { std::pair { 0, 8 }, std::pair { 4, 8 }, std::pair { 2, 4 }, std::pair { 1, 2 } })
                for (int y = first; y < d.Height; y += step)
                    order.push_back(y);
        } else {
            for (int y = 0; y < d.Height; ++y)
                order.push_back(y);
        }
        for (int y : order) {
            if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR)
                return fail(std::string("damaged GIF file: ") + GifErrorString(gif->Error));
            // The check of the image's rectangle against the picture is what keeps this pointer,
            // and the d.Width words after it, inside out.pixels.
            uint32_t* to = out.pixels.data() + size_t(d.Top + y) * size_t(out.width) + size_t(d.Left);
            for (int x = 0; x < d.Width; ++x) {
                const int index = line[size_t(x)];
                if (index == transparent)
                    continue;
                // An index past the end of a short colour table becomes black instead of reading
                // outside the table.
                const GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType { 0, 0, 0 };
                to[x] = Argb(255, c.Red, c.Green, c.Blue);
            }
        }
        done = true;
    }
    DGifCloseFile(gif, &error);
    return true;
}

// Uses the image's own colours if they fit a palette and giflib's quantiser if not, then adds a
// transparent entry where needed and writes one image. Alpha is reduced to a yes or no at 128.
bool EncodeGif(const PixelImage& in, std::vector<uint8_t>& out, std::string* reason)
{
    const size_t n = in.pixels.size();
    bool transparent = false;
    std::map<uint32_t, int> colors;
    // Collects the distinct colours of pixels with alpha 128 and up. The map stops growing at 257
    // entries, one more than a palette can hold, which is enough to know that an exact palette
    // will not do.
    for (uint32_t p : in.pixels) {
        if ((p >> 24) < 128)
            transparent = true;
        else if (colors.size() <= 256)
            colors.emplace(p & 0xFFFFFF, 0);
    }
    // Transparent pixels need an index of their own, so 256 colours fit exactly only when nothing
    // is transparent.
    const size_t room = transparent ? 255 : 256;
    std::vector<GifByteType> indices(n);
    std::vector<GifColorType> palette;
    if (colors.size() <= room) {
        for (auto& [rgb, index] : colors) {
            // The map is walked in ascending order of colour, so the indices follow it: in a black
            // and white image black is 0 and white is 1.
            index = int(palette.size());
            palette.push_back(GifColorType { GifByteType(rgb >> 16), GifByteType(rgb >> 8), GifByteType(rgb) });
        }
        // Transparent pixels get 0 for now, since their colour may be absent from the map; their
        // real index is filled in once the palette is complete.
        for (size_t i = 0; i < n; ++i)
            indices[i] = (in.pixels[i] >> 24) < 128 ? 0 : GifByteType(colors[in.pixels[i] & 0xFFFFFF]);
    } else {
        std::vector<GifByteType> r(n), g(n), b(n);
        for (size_t i = 0; i < n; ++i) {
            uint8_t rgb[3];
            // Forcing alpha to 255 makes OverWhite return the bare colour, so half-transparent
            // pixels are not blended here, just as in the exact palette.
            OverWhite(in.pixels[i] | 0xFF000000u, rgb);
            r[i] = rgb[0];
            g[i] = rgb[1];
            b[i] = rgb[2];
        }
        // Goes in as the limit and comes back as the number of colours made. The limit of 128
        // leaves room for the transparent entry within the 256 that a byte can index.
        int size = transparent ? 128 : 256;
        palette.resize(256);
        if (GifQuantizeBuffer(unsigned(in.width), unsigned(in.height), &size, r.data(), g.data(), b.data(),
                indices.data(), palette.data())
            != GIF_OK)
            return Fail(reason, "the GIF palette cannot be made");
        palette.resize(size_t(size));
    }
    int transparentIndex = NO_TRANSPARENT_COLOR;
    if (transparent) {
        // Both branches above left a place free, so the new last index is at most 255.
        transparentIndex = int(palette.size());
        palette.push_back(GifColorType { 255, 255, 255 });
        for (size_t i = 0; i < n; ++i)
            if ((in.pixels[i] >> 24) < 128)
                indices[i] = GifByteType(transparentIndex);
    }
    // A GIF colour table has a power of two entries. Five colours need 3 bits, and the table is
    // filled up to 8 entries with black; one or two colours use 1 bit.
    int bits = 1;
    while ((1 << bits) < int(palette.size()))
        ++bits;
    palette.resize(size_t(1) << bits, GifColorType { 0, 0, 0 });
    ColorMapObject* map = GifMakeMapObject(1 << bits, palette.data());
    int error = 0;
    out.clear();
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    // One of the two may exist while the other failed, so what was made is released on this path.
    if (!gif || !map) {
        GifFreeMapObject(map);
        if (gif)
            EGifCloseFile(gif, &error);
        return Fail(reason, "the GIF file cannot be made");
    }
    // The transparency extension belongs to GIF89a. The version has to be chosen before the screen
    // descriptor, since that call writes the signature.
    EGifSetGifVersion(gif, transparent);
    bool ok = EGifPutScreenDesc(gif, in.width, in.height, bits, 0, map) == GIF_OK;
    // The control block describes the image that comes next, so it must be written before the
    // image descriptor.
    if (ok && transparent) {
        GraphicsControlBlock gcb;
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.UserInputFlag = false;
        gcb.DelayTime = 0;
        gcb.TransparentColor = transparentIndex;
        GifByteType extension[4];
        EGifGCBToExtension(&gcb, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, in.width, in.height, false, nullptr) == GIF_OK;
    for (int32_t y = 0; ok && y < in.height; ++y)
        ok = EGifPutLine(gif, indices.data() + size_t(y) * size_t(in.width), in.width) == GIF_OK;
    // The close comes first in the condition so that it also runs after an earlier failure and
    // frees the handle. It writes the end of the file as well, so its own result counts.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    if (!ok) {
        out.clear();
        return Fail(reason, "the GIF file cannot be made");
    }
    return true;
}

// ---- BMP

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
// Puts the bytes together low first, whatever the byte order of the machine. It checks no bounds;
// the caller must know that both bytes exist.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Low byte first: 54 is added as 36 00 00 00 in hex.
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// The value of a pixel's field under a bit mask, as 8 bits.
uint8_t MaskedComponent(uint32_t value, uint32_t mask)
{
    // Without this a mask with no bits set would send the search below past bit 31.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const uint32_t max = mask >> shift;
    // Scales the field to 0..255, rounding down. With mask 0x7C00 the shift is 10 and the maximum
    // 31, so the value 0x4000 holds 16 and gives 16 * 255 / 31 = 131.
    return uint8_t(((value & mask) >> shift) * 255 / max);
}

bool DecodeBmp(const uint8_t* data, size_t size, PixelImage& out, std::string* reason)
{
    const std::string damaged = "damaged BMP file";
    // 14 bytes of file header and 40 of picture header, which covers the fixed offsets read below.
    if (size < 54)
        return Fail(reason, damaged + ": too short");
    const uint32_t offset = Le32(data + 10), header = Le32(data + 14);
    if (header < 40 || 14 + uint64_t(header) > size)
        return Fail(reason, damaged + ": an unknown header");
    const int32_t width = int32_t(Le32(data + 18)), rawHeight = int32_t(Le32(data + 22));
    const uint16_t bits = Le16(data + 28);
    const uint32_t compression = Le32(data + 30);
    uint32_t used = Le32(data + 46);
    const bool topDown = rawHeight < 0;
    // Negated in 64 bits, because -2147483648 has no positive int32_t. It becomes 2147483648,
    // which SizeAllowed refuses.
    const int64_t height = topDown ? -int64_t(rawHeight) : rawHeight;
    if (!SizeAllowed(width, height))
        return Fail(reason, "the BMP picture is too large or empty");
    uint32_t masks[4] = { 0, 0, 0, 0 };
    if (compression == 3 && (bits == 16 || bits == 32)) {
        // The masks follow a 40-byte header and sit inside the larger ones.
        if (14 + 40 + 12 > size)
            return Fail(reason, damaged + ": no bit fields");
        for (int i = 0; i < 3; ++i)
            masks[i] = Le32(data + 54 + 4 * i);
        // A header this long ends at byte 70 or later and was checked against size, so the alpha
        // mask can be read. Without one the mask stays 0 and the pixels come out opaque.
        if (header >= 56)
            masks[3] = Le32(data + 66);
    } else if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
        return Fail(reason, "a BMP file of " + std::to_string(bits) + " bits with compression "
                + std::to_string(compression) + " cannot be read");
    }
    std::vector<uint32_t> table;
    if (bits <= 8) {
        // Zero means a full table, 16 entries at 4 bits, and a larger count than the depth can
        // index is cut to that.
        if (used == 0 || used > (1u << bits))
            used = 1u << bits;
        const uint64_t at = 14 + uint64_t(header);
        if (at + uint64_t(used) * 4 > size)
            return Fail(reason, damaged + ": its colour table runs past its end");
        for (uint32_t i = 0; i < used; ++i)
            table.push_back(Argb(255, data[at + 4 * i + 2], data[at + 4 * i + 1], data[at + 4 * i]));
    }
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
    // 3 words, so 12 bytes.
    const uint64_t rowBytes = (uint64_t(width) * bits + 31) / 32 * 4;
    // This one check covers the row reads below. The sides are limited by now, so the 64-bit
    // product cannot overflow.
    if (offset > size || uint64_t(offset) + rowBytes * uint64_t(height) > size)
        return Fail(reason, damaged + ": its pixels run past its end");
    out.width = width;
    out.height = int32_t(height);
    out.pixels.assign(size_t(width) * size_t(height), 0);
    for (int64_t y = 0; y < height; ++y) {
        // Files are normally stored bottom row first, so output row 0 comes from the last stored
        // row unless the height was negative.
        const uint8_t* row = data + offset + rowBytes * uint64_t(topDown ? y : height - 1 - y);
        uint32_t* to = out.pixels.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = 0;
            if (bits <= 8) {
                const uint32_t perByte = 8 / bits;
                const uint32_t byte = row[uint32_t(x) / perByte];
                // The leftmost pixel sits in the highest bits. At 4 bits a byte holds 2 pixels: x
                // = 0 shifts by 4 and x = 1 by 0, and the mask is 15.
                const uint32_t index = byte >> ((perByte - 1 - uint32_t(x) % perByte) * bits) & ((1u << bits) - 1);
                p = index < table.size() ? table[index] : Argb(255, 0, 0, 0);
            } else if (bits == 24) {
                p = Argb(255, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            } else if (compression == 3) {
                const uint32_t v = bits == 16 ? Le16(row + 2 * x) : Le32(row + 4 * x);
                p = Argb(masks[3] ? MaskedComponent(v, masks[3]) : 255, MaskedComponent(v, masks[0]),
                    MaskedComponent(v, masks[1]), MaskedComponent(v, masks[2]));
            } else {
                p = Argb(255, row[4 * x + 2], row[4 * x + 1], row[4 * x]);
            }
            to[x] = p;
        }
    }
    return true;
}

bool EncodeBmp(const PixelImage& in, std::vector<uint8_t>& out)
{
    // Rounds up to a multiple of 4: a width of 2 gives 6 bytes of colour in a row of 8. Within the
    // limits checked by EncodeImage the sizes here fit in 32 bits.
    const uint32_t rowBytes = (uint32_t(in.width) * 3 + 3) / 4 * 4;
    const uint32_t pixelBytes = rowBytes * uint32_t(in.height);
    out.clear();
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + pixelBytes);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, uint32_t(in.width));
    // A positive height announces rows from the bottom up, which is why the loop below starts at
    // the last row.
    Put32(out, uint32_t(in.height));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, pixelBytes);
    Put32(out, 3780); // 96 dots per inch
    Put32(out, 3780);
    Put32(out, 0);
    Put32(out, 0);
    for (int32_t y = in.height - 1; y >= 0; --y) {
        const uint32_t* from = in.pixels.data() + size_t(y) * size_t(in.width);
        for (int32_t x = 0; x < in.width; ++x) {
            uint8_t rgb[3];
            OverWhite(from[x], rgb);
            out.push_back(rgb[2]);
            out.push_back(rgb[1]);
            out.push_back(rgb[0]);
        }
        out.resize(out.size() + (rowBytes - uint32_t(in.width) * 3), 0);
    }
    return true;
}

} // namespace

ImageFormat SniffImageFormat(const uint8_t* data, size_t size)
{
    if (!data)
        return ImageFormat::kNone;
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1A\n", 8) == 0)
        return ImageFormat::kPng;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return ImageFormat::kJpeg;
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return ImageFormat::kGif;
    // Two letters are the weakest of these signatures, so they are tried last.
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return ImageFormat::kBmp;
    return ImageFormat::kNone;
}

bool DecodeImage(const uint8_t* data, size_t size, PixelImage& out, std::string* reason)
{
    // Several failing paths, such as the BMP checks and a GIF that cannot be opened, return
    // without touching out; clearing it here is what leaves it empty for them.
    out = PixelImage {};
    switch (SniffImageFormat(data, size)) {
    case ImageFormat::kPng: return DecodePng(data, size, out, reason);
    case ImageFormat::kJpeg: return DecodeJpeg(data, size, out, reason);
    case ImageFormat::kGif: return DecodeGif(data, size, out, reason);
    case ImageFormat::kBmp: return DecodeBmp(data, size, out, reason);
    default: return Fail(reason, "not a picture of a known format");
    }
}

bool EncodeImage(ImageFormat format, const PixelImage& image, std::vector<uint8_t>& out, int quality,
    std::string* reason)
{
    out.clear();
    // The writers index pixels by width and height without checks of their own, so the sizes must
    // agree before one is called.
    if (!SizeAllowed(image.width, image.height) || image.pixels.size() != size_t(image.width) * size_t(image.height))
        return Fail(reason, "no picture to write");
    switch (format) {
    case ImageFormat::kPng: return EncodePng(image, out, reason);
    case ImageFormat::kJpeg: return EncodeJpeg(image, out, quality, reason);
    case ImageFormat::kGif: return EncodeGif(image, out, reason);
    case ImageFormat::kBmp: return EncodeBmp(image, out);
    default: return Fail(reason, "no writer for the format");
    }
}

} // namespace host
