// The GIF encoder: the classic hashing LZW compressor of GIF files, over the rows of
// an 8-bit pixel map.
#include "support/drawing/GifWriter.h"

#include "support/text/TextBuffer.h"
#include "support/drawing/PortDrawing.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <cairo.h>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr int kMaxBits = 12;
constexpr int32_t kMaxMaxCode = 1 << kMaxBits; // 4096 codes at most
// A prime larger than the 4096 possible codes, so the table keeps empty slots and a probe for a
// missing key comes to an end.
constexpr int32_t kHashSize = 5003;
// A packet's length is written as one byte, so this may not exceed 255.
constexpr int kPacketMax = 254;

// The smallest b of at least 1 with 2^b >= entries: 2 gives 1, 5 gives 3, 256 gives 8.
int BitsPerPixel(int32_t entries)
{
    int b = 1;
    while ((1 << b) < entries)
        ++b;
    return b;
}

bool IsWhite(const RGBColor& c)
{
    return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF;
}

// Pixels in the order they are written: row after row, or by the interlace passes.
class PixelCursor {
public:
    // The top two bits of rowBytes are flags, not part of the row length, and are masked off.
    PixelCursor(const GifPixelMap& map, int32_t width, int32_t height, bool interlace)
        : fMap(map), fRowBytes(map.rowBytes & 0x3FFF), fWidth(width), fHeight(height), fInterlace(interlace)
    {
    }
    // -1 after the last pixel.
    int32_t Next()
    {
        if (fRow >= fHeight)
            return -1;
        const int32_t pixel = fMap.pixels[size_t(fRow) * size_t(fRowBytes) + size_t(fColumn)];
        if (++fColumn == fWidth) {
            fColumn = 0;
            NextRow();
        }
        return pixel;
    }

private:
    void NextRow()
    {
        if (!fInterlace) {
            ++fRow;
            return;
        }
        // For 10 rows the passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. The loop skips
        // passes that have no row in a low image; after the last pass fRow stays at or beyond the
        // height, which is how Next knows the end.
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        fRow += kStep[fPass];
        while (fRow >= fHeight && fPass < 3) {
            ++fPass;
            fRow = kStart[fPass];
        }
    }

    const GifPixelMap& fMap;
    int32_t fRowBytes, fWidth, fHeight;
    bool fInterlace;
    int32_t fRow = 0, fColumn = 0;
    int fPass = 0;
};

// Compress turns pixels into codes, Output packs the codes into bytes, and Byte and FlushPacket
// group the bytes into length-prefixed packets. The code width, the next free code and the clear
// flag are shared between Compress and Output, so their order of change matters. An encoder serves
// one image: nothing resets the bit and code state for a second.
class LzwEncoder {
public:
    LzwEncoder(TextBuffer* out, int initBits) : fOut(out), fInitBits(initBits)
    {
        // With initBits 9 the clear code is 256, the end code 257, the first free code 258 and the
        // largest 9-bit code 511.
        fClearCode = 1 << (initBits - 1);
        fEndCode = fClearCode + 1;
        fFreeCode = fClearCode + 2;
        fBits = initBits;
        fMaxCode = MaxCode(fBits);
        // The shift that spreads pixels over the hash table.
        int shift = 0;
        // 5003 doubles four times before passing 65536, so the hash shift is 8 - 4 = 4. A pixel of
        // 255 then gives 4080, and XOR with a 12-bit prefix stays below 4096, inside the table.
        for (int32_t f = kHashSize; f < 65536; f *= 2)
            ++shift;
        fHashShift = 8 - shift;
    }

    void Compress(PixelCursor& pixels)
    {
        ClearHash();
        // At least one pixel is required, since the first becomes the prefix without a test for
        // -1; EncodeGif ensures it by refusing empty sizes.
        int32_t prefix = pixels.Next();
        Output(fClearCode);
        for (int32_t c = pixels.Next(); c >= 0; c = pixels.Next()) {
            // The prefix fits in 12 bits, so each pair of pixel and prefix has its own key: pixel
            // 5 after code 300 gives 5 * 4096 + 300 = 20780.
            const int32_t key = (c << kMaxBits) + prefix;
            int32_t i = (c << fHashShift) ^ prefix;
            if (fKeys[i] == key) {
                prefix = fCodes[i];
                continue;
            }
            if (fKeys[i] >= 0) {
                // On a collision the probe walks by a fixed step that depends on the first slot:
                // from 100 the step is 4903, leading to slot 200. As the table size is prime, the
                // walk can reach every slot. When it ends without a match, i is the empty slot
                // where the new key goes.
                const int32_t step = i == 0 ? 1 : kHashSize - i;
                bool found = false;
                do {
                    i -= step;
                    if (i < 0)
                        i += kHashSize;
                    if (fKeys[i] == key) {
                        found = true;
                        break;
                    }
                } while (fKeys[i] >= 0);
                if (found) {
                    prefix = fCodes[i];
                    continue;
                }
            }
            // The sequence is not in the table, so the code of its known part is written and
            // matching restarts at the current pixel. Output runs before fFreeCode grows, because
            // it uses that counter to decide when codes get wider.
            Output(prefix);
            prefix = c;
            if (fFreeCode < kMaxMaxCode) {
                fCodes[i] = int16_t(fFreeCode++);
                fKeys[i] = key;
            } else {
                // The table is full: start again from the single pixels.
                ClearHash();
                fFreeCode = fClearCode + 2;
                // Output still writes the clear code at the current width and only then falls back
                // to the initial one, as a decoder does on reading it.
                fClearPending = true;
                Output(fClearCode);
            }
        }
        // The last match is still unwritten when the pixels run out; the end code after it also
        // flushes the remaining bits and the packet.
        Output(prefix);
        Output(fEndCode);
    }

private:
    static int32_t MaxCode(int bits) { return (1 << bits) - 1; }

    void ClearHash()
    {
        for (int32_t& k : fKeys)
            k = -1;
    }

    void Output(int32_t code)
    {
        // Fewer than 8 bits are left over between calls, so with a 12-bit code at most 19 are in
        // use. Codes are packed from the low bit up: 256 in 9 bits writes byte 0x00 and leaves a
        // single 1 bit; a following 5 gives 5 * 2 + 1 = 11, written as 0x0B.
        fAccumulator &= (uint32_t(1) << fAccumulatedBits) - 1;
        fAccumulator |= uint32_t(code) << fAccumulatedBits;
        fAccumulatedBits += fBits;
        while (fAccumulatedBits >= 8) {
            Byte(uint8_t(fAccumulator));
            fAccumulator >>= 8;
            fAccumulatedBits -= 8;
        }
        // The width changes after the code is written, so it applies from the next code on: when
        // fFreeCode is 512 and the limit 511, this code still took 9 bits and the next takes 10.
        if (fFreeCode > fMaxCode || fClearPending) {
            if (fClearPending) {
                fBits = fInitBits;
                fMaxCode = MaxCode(fBits);
                fClearPending = false;
            } else {
                ++fBits;
                // At 12 bits the limit is 4096 rather than 4095, so that a full table, with
                // fFreeCode at 4096, does not push the width to 13.
                fMaxCode = fBits == kMaxBits ? kMaxMaxCode : MaxCode(fBits);
            }
        }
        if (code == fEndCode) {
            while (fAccumulatedBits > 0) {
                Byte(uint8_t(fAccumulator));
                fAccumulator >>= 8;
                fAccumulatedBits -= 8;
            }
            FlushPacket();
        }
    }

    void Byte(uint8_t b)
    {
        fPacket[fPacketCount++] = b;
        if (fPacketCount >= kPacketMax)
            FlushPacket();
    }

    void FlushPacket()
    {
        // An empty packet must not be written: a zero length byte marks the end of the image data,
        // which EncodeGif writes itself.
        if (fPacketCount == 0)
            return;
        TextBufferAppendByte(fOut, uint8_t(fPacketCount));
        TextBufferAppend(fOut, fPacket, fPacketCount);
        fPacketCount = 0;
    }

    TextBuffer* fOut;
    int fInitBits;
    int32_t fClearCode, fEndCode, fFreeCode, fMaxCode;
    int fBits;
    int fHashShift;
    bool fClearPending = false;
    uint32_t fAccumulator = 0;
    int fAccumulatedBits = 0;
    int32_t fKeys[kHashSize];
    int16_t fCodes[kHashSize];
    uint8_t fPacket[256];
    int fPacketCount = 0;
};

// The colour cube runs from white at 0 down to black, but its 216th entry, black, is left out. The
// four ramps of ten fill 215 to 254 and black takes 255. Pure red, for example, is at 35.
GifColorTable MakeSystemTable()
{
    GifColorTable table;
    table.lastIndex = 255;
    static constexpr uint16_t kCube[6] = {0xFFFF, 0xCCCC, 0x9999, 0x6666, 0x3333, 0x0000};
    static constexpr uint16_t kRamp[10] = {0xEEEE, 0xDDDD, 0xBBBB, 0xAAAA, 0x8888,
                                           0x7777, 0x5555, 0x4444, 0x2222, 0x1111};
    int n = 0;
    for (uint16_t r : kCube)
        for (uint16_t g : kCube)
            for (uint16_t b : kCube)
                if (n < 215)
                    table.entries[n++] = RGBColor{r, g, b};
    for (uint16_t v : kRamp)
        table.entries[n++] = RGBColor{v, 0, 0};
    for (uint16_t v : kRamp)
        table.entries[n++] = RGBColor{0, v, 0};
    for (uint16_t v : kRamp)
        table.entries[n++] = RGBColor{0, 0, v};
    for (uint16_t v : kRamp)
        table.entries[n++] = RGBColor{v, v, v};
    table.entries[n] = RGBColor{0, 0, 0};
    return table;
}

// The single open world, which owns its pixels; opening another one closes it first.
GifOffscreen* gWorld = nullptr;

// The index of the table entry nearest to a 0xRRGGBB pixel.
uint8_t NearestIndex(const GifColorTable& table, uint32_t pixel)
{
    const int32_t r = int32_t(pixel >> 16 & 0xFF), g = int32_t(pixel >> 8 & 0xFF), b = int32_t(pixel & 0xFF);
    int32_t best = 0;
    int32_t bestDistance = INT32_MAX;
    for (int32_t i = 0; i <= table.lastIndex; ++i) {
        const RGBColor& e = table.entries[i];
        const int32_t dr = r - (e.red >> 8), dg = g - (e.green >> 8), db = b - (e.blue >> 8);
        const int32_t distance = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index among equally near entries.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
            if (distance == 0)
                break;
        }
    }
    return uint8_t(best);
}

// The program's drawer: the picture is played back by the toolbox layer into a port
// of the world's size, erased to white and clipped to the frame, and each pixel then
// takes the index of the nearest colour of the world's table.
bool DrawThroughToolbox(Handle picture, const TbRect& frame, GifOffscreen& world)
{
    if (TbPictureDrawerGet() == nullptr)
        return false;
    const int16_t width = int16_t(frame.right - frame.left);
    const int16_t height = int16_t(frame.bottom - frame.top);
    PortSetter keep;
    TbPort port;
    if (TbPortOpenSized(&port, width, height) != noErr) {
        TbPortClose(&port);
        return false;
    }
    TbPortSetCurrent(&port);
    TbRectErase(frame);
    TbClipSetRect(frame);
    TbPictureDraw(picture, frame);
    TbOrd160(1024);
    cairo_surface_t* surface = port.surface;
    // Cairo may hold back drawing, so it must be flushed before the pixel memory is read directly.
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int32_t rowBytes = world.rowBytes & 0x3FFF;
    if (data != nullptr) {
        // The last colour and its index are kept so that runs of one colour need a single table
        // search; the pair starts out matching, with white.
        uint32_t lastPixel = 0xFFFFFF;
        uint8_t lastIndex = NearestIndex(world.table, lastPixel);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, data + int64_t(y) * stride + int64_t(x) * 4, 4);
                pixel &= 0xFFFFFF;
                if (pixel != lastPixel) {
                    lastPixel = pixel;
                    lastIndex = NearestIndex(world.table, pixel);
                }
                world.pixels[y * rowBytes + x] = lastIndex;
            }
        }
    }
    TbPortClose(&port);
    return data != nullptr;
}

GifPictureDrawer gDrawer = &DrawThroughToolbox;

// A word of a picture's header, which a toolbox picture handle holds in host order.
int16_t HeaderWord(const uint8_t* p)
{
    int16_t word;
    std::memcpy(&word, p, 2);
    return word;
}

} // namespace

// Everything is checked before the first byte is appended, so kGifBadImage leaves the buffer as it
// was. The parts then follow in the order the format demands: header, colour table, transparency
// block, image descriptor, compressed data, trailer. Failed appends show up in buffer->error,
// returned at the end.
OSErr EncodeGif(TextBuffer* buffer, const GifPixelMap& map, int16_t width, int16_t height, bool interlace,
                int16_t background, int16_t transparencyStart, const GifColorTable* table)
{
    if (buffer == nullptr)
        return kGifBadImage;
    if (buffer->error != 0)
        return buffer->error;
    if (table == nullptr || table->lastIndex < 0 || table->lastIndex > 255 || width <= 0 || height <= 0 ||
        map.pixels == nullptr || (map.rowBytes & 0x3FFF) < width)
        return kGifBadImage;
    const int32_t rowBytes = map.rowBytes & 0x3FFF;
    // Every pixel must name an entry of the table, or a decoder would read past it.
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* p = map.pixels + size_t(row) * size_t(rowBytes);
        for (int32_t column = 0; column < width; ++column)
            if (p[column] > table->lastIndex)
                return kGifBadImage;
    }

    const int32_t entries = table->lastIndex + 1;
    const int b = BitsPerPixel(entries);
    const int32_t written = 1 << b;
    // Indexes the file names must lie in its table.
    if (background < 0 || background >= written || transparencyStart >= written)
        return kGifBadImage;

    // A negative transparencyStart means no transparency. Otherwise the first pixel's colour is
    // taken if it is white, then the first white entry of the table, and transparencyStart itself
    // only when the table has no white.
    int32_t transparent = -1;
    if (transparencyStart >= 0) {
        const uint8_t first = map.pixels[0];
        if (IsWhite(table->entries[first])) {
            transparent = first;
        } else {
            transparent = transparencyStart;
            for (int32_t i = 0; i < entries; ++i) {
                if (IsWhite(table->entries[i])) {
                    transparent = i;
                    break;
                }
            }
        }
    }

    TextBufferAppendCString(buffer, transparent >= 0 ? "GIF89a" : "GIF87a");
    TextBufferAppendWord(buffer, width);
    TextBufferAppendWord(buffer, height);
    // The top bit announces a colour table, and its size is stored as b - 1 in the low bits: 256
    // colours give 0xF7.
    TextBufferAppendByte(buffer, uint8_t(0x80 | (((b - 1) * 32) & 0xFF) | (b - 1)));
    TextBufferAppendByte(buffer, uint8_t(background));
    TextBufferAppendByte(buffer, 0);
    // The format knows only table sizes that are powers of two, so 5 entries are padded with black
    // to 8.
    for (int32_t i = 0; i < written; ++i) {
        const RGBColor c = i < entries ? table->entries[i] : RGBColor{0, 0, 0};
        const uint8_t rgb[3] = {uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8)};
        TextBufferAppend(buffer, rgb, 3);
    }
    if (transparent >= 0) {
        const uint8_t control[8] = {0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparent), 0};
        TextBufferAppend(buffer, control, 8);
    }
    TextBufferAppendByte(buffer, 0x2C);
    TextBufferAppendWord(buffer, 0);
    TextBufferAppendWord(buffer, 0);
    TextBufferAppendWord(buffer, width);
    TextBufferAppendWord(buffer, height);
    TextBufferAppendByte(buffer, interlace ? 0x40 : 0);

    // GIF asks for a code size of at least 2 even for two colours. The encoder starts one bit
    // wider to fit the clear and end codes: here 3 bits, with clear code 4 and end code 5.
    const int minimumCodeSize = b < 2 ? 2 : b;
    TextBufferAppendByte(buffer, uint8_t(minimumCodeSize));
    if (buffer->error == 0) {
        // The hash tables are large: keep them off the stack.
        LzwEncoder* encoder = new (std::nothrow) LzwEncoder(buffer, minimumCodeSize + 1);
        if (encoder == nullptr)
            return memFullErr;
        PixelCursor cursor(map, width, height, interlace);
        encoder->Compress(cursor);
        delete encoder;
    }
    // The zero length ends the packets of image data, and 0x3B closes the file.
    TextBufferAppendByte(buffer, 0);
    TextBufferAppendByte(buffer, 0x3B);
    return buffer->error;
}

const GifColorTable& GifSystemColorTable()
{
    static const GifColorTable table = MakeSystemTable();
    return table;
}

GifOffscreen* OpenGifOffscreen(const TbRect& frame)
{
    // This happens before the size is checked, so a pointer from an earlier call is dead even when
    // this one fails.
    CloseGifOffscreen();
    const int32_t width = int32_t(frame.right) - frame.left;
    const int32_t height = int32_t(frame.bottom) - frame.top;
    if (width <= 0 || height <= 0 || width > 0x3FFF)
        return nullptr;
    GifOffscreen* world = new (std::nothrow) GifOffscreen;
    if (world == nullptr)
        return nullptr;
    world->pixels = new (std::nothrow) uint8_t[size_t(width) * size_t(height)];
    if (world->pixels == nullptr) {
        delete world;
        return nullptr;
    }
    std::memset(world->pixels, 0, size_t(width) * size_t(height)); // white
    world->frame = TbRect{0, 0, int16_t(height), int16_t(width)};
    // The high bit is a flag; readers mask it off, which is why the width is limited to 0x3FFF. A
    // width of 100 is stored as 0x8064.
    world->rowBytes = int16_t(0x8000 | width);
    world->table = GifSystemColorTable();
    gWorld = world;
    return world;
}

void CloseGifOffscreen()
{
    if (gWorld == nullptr)
        return;
    delete[] gWorld->pixels;
    delete gWorld;
    gWorld = nullptr;
}

GifPictureDrawer SetGifPictureDrawer(GifPictureDrawer drawer)
{
    GifPictureDrawer old = gDrawer;
    // Null brings back the built-in drawer, so gDrawer stays callable.
    gDrawer = drawer != nullptr ? drawer : &DrawThroughToolbox;
    return old;
}

Handle PictureToGif(Handle picture)
{
    if (picture == nullptr || *picture == nullptr || TbHandleGetSize(picture) < 10 || gDrawer == nullptr)
        return nullptr;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*picture);
    // The rectangle follows the first word as top, left, bottom, right, hence the minimum of 10
    // bytes.
    const TbRect stored{HeaderWord(p + 2), HeaderWord(p + 4), HeaderWord(p + 6), HeaderWord(p + 8)};
    const int32_t width = int32_t(stored.right) - stored.left;
    const int32_t height = int32_t(stored.bottom) - stored.top;
    if (width <= 0 || height <= 0 || width > 0x3FFF || height > 0x7FFF)
        return nullptr;
    // The frame is moved to the origin: a stored 50, 20, 150, 220 becomes 0, 0, 100, 200.
    const TbRect frame{0, 0, int16_t(height), int16_t(width)};

    TextBuffer buffer;
    TextBufferInit(&buffer, false, true);
    GifOffscreen* world = OpenGifOffscreen(frame);
    OSErr error = world == nullptr ? OSErr(memFullErr) : buffer.error;
    if (error == 0 && !gDrawer(picture, frame, *world))
        error = kGifBadImage;
    if (error == 0)
        error = EncodeGif(&buffer, world->Map(), int16_t(width), int16_t(height), false, 0, 0, &world->table);
    // The encoder reads the world's pixels, so the world can go only now; if it never opened, this
    // does nothing.
    CloseGifOffscreen();
    if (error != 0) {
        FreeTextBuffer(&buffer);
        return nullptr;
    }
    // Only on success does the buffer's handle go to the caller; every error has freed it above.
    return TrimTextBuffer(&buffer);
}
