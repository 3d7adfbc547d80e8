/*
 * Draws a picture by running its opcodes through one loop in PictRender, which reads them with a
 * bounds-checked Reader, maps their coordinates from the picture frame to dest and draws into the
 * current port. Pixel data goes to BitsRect, text to the drawText lambda and shapes to DrawShape.
 * An opcode the loop does not draw is measured on a stream over the same bytes, so Reader and
 * stream hand the position back and forth. PortState holds the port's settings from before the
 * first opcode and puts them back on every return after that.
 */
#include "framework/graphics/PictRenderer.h"

#include "framework/graphics/VImageParser.h"
#include "framework/files/VPtrStream.h"
#include "toolbox/Memory.h"
#include "toolbox/Fonts.h"
#include "toolbox/PackBits.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

PictColorTableMapper gTableMapper = nullptr;

// Bounds-checked big-endian reading of the opcode stream.
struct Reader {
    const uint8_t* p;
    int32_t size, pos;
    // Sticky: once a read fails it stays false and later reads give 0, so callers can read several
    // fields and test once.
    bool ok = true;
    // The sum is made in 64 bits, so a large n cannot wrap round and pass. A negative n is
    // refused, which keeps Skip from moving backwards.
    bool Has(int32_t n) const { return ok && n >= 0 && int64_t(pos) + n <= size; }
    uint16_t Word()
    {
        if (!Has(2)) {
            ok = false;
            return 0;
        }
        uint16_t v = uint16_t(p[pos] << 8 | p[pos + 1]);
        pos += 2;
        return v;
    }
    uint32_t Long()
    {
        // The high word is read in its own statement, because the operands of | have no fixed
        // order of evaluation.
        uint32_t hi = Word();
        return hi << 16 | Word();
    }
    uint8_t Byte()
    {
        if (!Has(1)) {
            ok = false;
            return 0;
        }
        return p[pos++];
    }
    void Skip(int32_t n)
    {
        if (!Has(n))
            ok = false;
        else
            pos += n;
    }
    TbRect Rect()
    {
        TbRect r;
        r.top = int16_t(Word());
        r.left = int16_t(Word());
        r.bottom = int16_t(Word());
        r.right = int16_t(Word());
        return r;
    }
};

// 16,777,216 pixels, for instance 4096 by 4096. The limit is tested before the pixel buffers are
// sized from the picture's own bounds.
constexpr int64_t kMaxPixels = int64_t(1) << 24;

// One row of PackBits data unpacked into `out` (rowBytes long); false when short.
bool UnpackRow(Reader& r, uint16_t rowBytes, uint8_t* out)
{
    if (rowBytes < 8) {
        if (!r.Has(rowBytes))
            return false;
        std::memcpy(out, r.p + r.pos, rowBytes);
        r.pos += rowBytes;
        return true;
    }
    // The packed length is one byte for rows up to 250 bytes and a word above that. If the count
    // itself cannot be read, ok is false and the Has below fails too.
    int32_t count = rowBytes > 250 ? r.Word() : r.Byte();
    if (!r.Has(count))
        return false;
    const uint8_t* src = r.p + r.pos;
    uint8_t* dst = out;
    // Cleared first, so a row whose packed data ends early has zeros in its tail.
    std::memset(out, 0, rowBytes);
    TbUnpackBits(&src, src + count, &dst, int16_t(rowBytes));
    // The position moves by the stated count, not by what the unpacker consumed, so the next row
    // starts at the right byte.
    r.pos += count;
    return true;
}

// Word-based PackBits (16-bit pixels, pack type 3): runs of words.
bool UnpackWordRow(Reader& r, uint16_t rowBytes, uint8_t* out)
{
    int32_t count = rowBytes > 250 ? r.Word() : r.Byte();
    if (!r.Has(count))
        return false;
    const uint8_t* s = r.p + r.pos;
    const uint8_t* end = s + count;
    int32_t o = 0;
    std::memset(out, 0, rowBytes);
    while (s < end && o + 1 < rowBytes) {
        // A count of 0 or more copies n + 1 words, so 2 is followed by three different words. A
        // negative one repeats a single word 1 - n times, so -3 gives four copies. -128 does
        // nothing and takes no data.
        int8_t n = int8_t(*s++);
        if (n >= 0) {
            for (int i = 0; i <= n; ++i) {
                if (s + 2 > end || o + 1 >= rowBytes)
                    break;
                out[o] = s[0];
                out[o + 1] = s[1];
                s += 2;
                o += 2;
            }
        } else if (n != -128) {
            if (s + 2 > end)
                break;
            for (int i = 0; i < 1 - n && o + 1 < rowBytes; ++i, o += 2) {
                out[o] = s[0];
                out[o + 1] = s[1];
            }
            s += 2;
        }
    }
    r.pos += count;
    return true;
}

TbRect MapRect(const TbRect& r, const TbRect& frame, const TbRect& dest)
{
    // An empty or inverted frame counts as 1 unit, which avoids a division by zero.
    int32_t fw = std::max(1, frame.right - frame.left), fh = std::max(1, frame.bottom - frame.top);
    int32_t dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    TbRect out;
    // With a frame from 0 to 100 and a destination from 50 to 250, a left edge of 25 becomes 50 +
    // 25 * 200 / 100 = 100. The product is 64-bit and the division drops the fraction.
    out.left = int16_t(dest.left + int64_t(r.left - frame.left) * dw / fw);
    out.right = int16_t(dest.left + int64_t(r.right - frame.left) * dw / fw);
    out.top = int16_t(dest.top + int64_t(r.top - frame.top) * dh / fh);
    out.bottom = int16_t(dest.top + int64_t(r.bottom - frame.top) * dh / fh);
    return out;
}

// Reads one bits opcode in stream order: pixel map fields, colour table, source and destination
// rectangles, mode, then the rows. It decodes every row into memory before the single copy to the
// port, so nothing is drawn from bits that fail half way.
bool BitsRect(Reader& r, uint16_t opcode, const TbRect& frame, const TbRect& dest, TbRgnHandle clip)
{
    if (opcode == 0x009A)
        r.Long(); // the base address word
    uint16_t rowBytesWord = r.Word();
    // The top bit is a flag and not part of the length. For opcode 0x0098 a clear flag means a
    // plain bitmap: one bit per pixel, no pixel map fields and no colour table, so the rectangles
    // follow the bounds directly.
    uint16_t rowBytes = rowBytesWord & 0x7FFF;
    TbRect bounds = r.Rect();
    bool pixMap = opcode == 0x009A || (rowBytesWord & 0x8000);
    int16_t packType = 0, pixelSize = 1, cmpCount = 1;
    std::vector<RGBColor> table;
    if (pixMap) {
        r.Word(); // version
        packType = int16_t(r.Word());
        r.Skip(4 + 8); // pack size, resolutions
        r.Word();      // pixel type
        pixelSize = int16_t(r.Word());
        cmpCount = int16_t(r.Word());
        r.Skip(2 + 4 + 4 + 4); // component size, plane bytes, table, reserved
        if (opcode == 0x0098) {
            r.Long();
            r.Word();
            // The count is stored less one: 255 means 256 entries and -1 an empty table.
            int16_t n = int16_t(r.Word());
            if (n < -1 || n > 255)
                return false;
            table.assign(size_t(n + 1), RGBColor { 0, 0, 0 });
            for (int i = 0; i <= n && r.ok; ++i) {
                // An index above n falls back to the entry's place in the list, so writes stay
                // within the n + 1 slots. With n = 3, an entry numbered 7 at place 2 goes to slot
                // 2.
                uint16_t index = r.Word();
                // Braces evaluate their items from left to right, so the three words land in red,
                // green, blue order.
                RGBColor c { r.Word(), r.Word(), r.Word() };
                if (gTableMapper)
                    gTableMapper(&c);
                // Device tables number their entries in order; others carry the index.
                table[size_t(index <= n ? index : i)] = c;
            }
        }
    }
    TbRect src = r.Rect(), dst = r.Rect();
    int16_t mode = int16_t(r.Word());
    if (!r.ok)
        return false;
    int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels)
        return false;
    bool direct = opcode == 0x009A;
    if (direct && pixelSize != 16 && pixelSize != 32)
        return false;
    if (!direct && pixelSize != 1 && pixelSize != 2 && pixelSize != 4 && pixelSize != 8)
        return false;
    // A row must hold its pixels (pack type 4 holds the components side by side).
    int64_t needed = direct && pixelSize == 32 && packType == 4 ? int64_t(width) * cmpCount
        : direct && pixelSize == 32 && packType == 2           ? int64_t(width) * 3
                                                               : (int64_t(width) * pixelSize + 7) / 8;
    // A row of 100 pixels takes 13 bytes at 1 bit and 200 at 16 bits. The pixel loop indexes the
    // row by width, so a shorter row is refused before any decoding.
    if (rowBytes < needed && !(rowBytes < 8 && needed <= rowBytes))
        return false;
    std::vector<uint8_t> row(rowBytes);
    std::vector<uint32_t> argb;
    std::vector<uint8_t> indexed;
    if (direct)
        argb.resize(size_t(width) * size_t(height));
    else
        indexed.resize(size_t(rowBytes) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        // Rows under 8 bytes are stored raw with no count in front, whatever the pack type says.
        bool unpacked = rowBytes < 8 || packType == 1 || packType == 2;
        if (unpacked) {
            if (!r.Has(rowBytes))
                return false;
            std::memcpy(row.data(), r.p + r.pos, rowBytes);
            r.pos += rowBytes;
        } else if (direct && pixelSize == 16) {
            if (!UnpackWordRow(r, rowBytes, row.data()))
                return false;
        } else if (!UnpackRow(r, rowBytes, row.data())) {
            return false;
        }
        // Indexed rows keep their packed pixels and their rowBytes; the copy at the end resolves
        // them by depth and colour table. Only direct pixels are converted here.
        if (!direct) {
            std::memcpy(indexed.data() + size_t(y) * rowBytes, row.data(), rowBytes);
            continue;
        }
        uint32_t* out = argb.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t red, green, blue;
            if (pixelSize == 16) {
                // Five bits for each colour under an unused top bit, stretched to 0 to 255: 0x7C00
                // gives red 31 * 255 / 31 = 255 with green and blue 0.
                uint16_t v = uint16_t(row[size_t(2 * x)] << 8 | row[size_t(2 * x + 1)]);
                red = (v >> 10 & 31) * 255 / 31;
                green = (v >> 5 & 31) * 255 / 31;
                blue = (v & 31) * 255 / 31;
            } else if (packType == 4 || (!unpacked && packType == 0)) {
                // The components lie one after another, each width bytes long. With four of them
                // the first is passed over: for a width of 10, red starts at byte 10, green at 20
                // and blue at 30.
                int32_t first = cmpCount >= 4 ? 1 : 0;
                red = row[size_t((first + 0) * width + x)];
                green = row[size_t((first + 1) * width + x)];
                blue = row[size_t((first + 2) * width + x)];
            } else if (packType == 2) {
                red = row[size_t(3 * x)];
                green = row[size_t(3 * x + 1)];
                blue = row[size_t(3 * x + 2)];
            } else {
                // Four bytes to a pixel, of which the first is not used.
                red = row[size_t(4 * x + 1)];
                green = row[size_t(4 * x + 2)];
                blue = row[size_t(4 * x + 3)];
            }
            // The top byte is set to 0xFF for every pixel, whatever the picture held there.
            out[x] = 0xFF000000u | red << 16 | green << 8 | blue;
        }
    }
    // Opcodes start at even offsets, so an odd amount of row data is followed by a pad byte.
    if (r.pos & 1)
        r.Skip(1);
    TbBitMap bm;
    bm.rowBytes = direct ? width * 4 : rowBytes;
    // The bitmap only points at the local vectors, so it is valid no longer than this call.
    bm.baseAddr = direct ? reinterpret_cast<const uint8_t*>(argb.data()) : indexed.data();
    bm.bounds = bounds;
    bm.depth = direct ? 32 : pixelSize;
    if (!table.empty()) {
        bm.colors = table.data();
        bm.colorCount = int16_t(table.size());
    }
    // Only dst goes through the frame mapping; src stays in the coordinates of the bitmap's
    // bounds. The mask keeps the low six bits of the mode, so 0x40 is passed as 0.
    TbBitsCopy(bm, src, MapRect(dst, frame, dest), int16_t(mode & 0x3F), clip);
    return true;
}

// The pen and colour state a picture changes, given back when it ends.
struct PortState {
    TbPort* port;
    TbPoint penSize, penLocation;
    int16_t penMode;
    TbPattern penPattern;
    RGBColor fore, back;
    int16_t textFont, textSize, textMode;
    uint8_t textFace;
    TbScopedRegion clip;
    // Copies the port's fields and its clip. The clip saved here is also the outer limit for each
    // clip the picture sets.
    explicit PortState(TbPort* p) : port(p)
    {
        textFont = p->textFont;
        textSize = p->textSize;
        textMode = p->textMode;
        textFace = p->textFace;
        penSize = p->penSize;
        penLocation = p->penLocation;
        penMode = p->penMode;
        penPattern = p->penPattern;
        fore = p->foreColor;
        back = p->backColor;
        TbClipGetRegion(clip);
    }
    // Runs on every way out of PictRender once the state is taken, so an early error return gives
    // the port back as well.
    ~PortState()
    {
        port->textFont = textFont;
        port->textSize = textSize;
        port->textMode = textMode;
        port->textFace = textFace;
        port->penSize = penSize;
        port->penLocation = penLocation;
        port->penMode = penMode;
        port->penPattern = penPattern;
        TbForeColorSet(fore);
        TbBackColorSet(back);
        TbClipSetRegion(clip);
    }
};

TbPoint MapPoint(int16_t v, int16_t h, const TbRect& frame, const TbRect& dest)
{
    // A point is mapped as a rectangle of no size, so points and rectangle corners round alike.
    TbRect r { v, h, v, h };
    TbRect m = MapRect(r, frame, dest);
    return TbPoint { m.top, m.left };
}

// The shape opcodes: 0 frame, 1 paint, 2 erase, 3 invert, 4 fill (with the fill
// pattern the picture set last).
void DrawShape(uint16_t kind, int verb, const TbRect& r, TbPoint oval, const TbPattern& fill)
{
    if (kind == 0x0030) {
        switch (verb) {
        case 0: TbRectFrame(r); break;
        case 4: TbRectFillPattern(r, fill); break;
        case 2: TbRectErase(r); break;
        case 3: TbRectInvert(r); break;
        default: TbRectPaint(r); break;
        }
    } else if (kind == 0x0040) {
        switch (verb) {
        case 0: TbRoundRectFrame(r, oval.h, oval.v); break;
        case 4: TbRoundRectFillPattern(r, oval.h, oval.v, fill); break;
        case 2: TbRoundRectErase(r, oval.h, oval.v); break;
        default: TbRoundRectPaint(r, oval.h, oval.v); break;
        }
    } else {
        switch (verb) {
        case 0: TbOvalFrame(r); break;
        case 4: TbOvalFillPattern(r, fill); break;
        default: TbOvalPaint(r); break;
        }
    }
}

} // namespace

PictColorTableMapper PictSetColorTableMapper(PictColorTableMapper mapper)
{
    PictColorTableMapper previous = gTableMapper;
    gTableMapper = mapper;
    return previous;
}

// Opcodes draw as they are read, so a failure part way leaves what was already drawn in the port.
PictRenderResult PictRender(const uint8_t* data, int32_t size, const TbRect& dest)
{
    if (!data || size < 12)
        return kPictTooShort;
    TbRect frame;
    // Copied without swapping, because the header is in host order while the Reader takes
    // everything from offset 10 as big-endian. The first two bytes are not read.
    std::memcpy(&frame.top, data + 2, 2);
    std::memcpy(&frame.left, data + 4, 2);
    std::memcpy(&frame.bottom, data + 6, 2);
    std::memcpy(&frame.right, data + 8, 2);
    if (data[10] == 0x11 && data[11] == 0x01)
        return kPictNotVersion2;
    // Reading starts at the version opcode, which has no case of its own and is walked over by its
    // length.
    Reader r { data, size, 10 };
    VPtrStream stream(data, size);
    if (stream.OpenReading() != 0)
        return kPictTooShort;
    stream.SetByteOrders(kStreamOrderBig, kStreamKeep);
    TbPort* port = TbPortCurrent();
    if (!port)
        return kPictTooShort;
    PortState saved(port);
    // The picture's clip, by its bounding box, mapped into the destination, within
    // the port's own clip.
    TbScopedRegion clip;
    TbRegionSetRect(clip, dest);
    // Intersects with the clip saved at the start, not the one now in the port. A picture clip can
    // therefore be wider than the one before it, but not wider than the caller's.
    auto applyClip = [&]() {
        TbScopedRegion both;
        TbRegionIntersect(clip, saved.clip, both);
        TbClipSetRegion(both);
    };
    applyClip();
    // pen is the mapped end of the last line and is kept apart from the port's pen, which text
    // drawing moves. oval stays in picture units until a shape uses it.
    TbPoint pen = MapPoint(frame.top, frame.left, frame, dest), oval { 0, 0 };
    // The last mapped rectangle for each shape kind, for the opcodes that repeat it.
    TbRect last[3] {};
    TbPolygon polygon;
    TbPattern fill = kTbPatBlack;
    // The text location in picture coordinates, and the text size as the picture
    // gives it (drawn scaled with the picture).
    int16_t textV = frame.top, textH = frame.left, textSize = 12;
    auto drawText = [&](uint8_t count) {
        if (!r.Has(count))
            return false;
        TbPoint at = MapPoint(textV, textH, frame, dest);
        int32_t fh = std::max(1, frame.bottom - frame.top);
        // The size is scaled by height alone: 12 in a frame 100 high drawn 200 high becomes 24. It
        // does not fall below 1.
        TbTextSetSize(int16_t(std::max<int64_t>(1, int64_t(textSize) * (dest.bottom - dest.top) / fh)));
        TbPenSetLocation(at.h, at.v);
        TbTextDrawBytes(r.p + r.pos, 0, count);
        r.pos += count;
        // Text data is padded to an even length.
        if (r.pos & 1)
            r.Skip(1);
        return r.ok;
    };
    auto readPoint = [&]() {
        // The vertical coordinate comes first in the data. Declarators are evaluated in order, so
        // v takes the first word.
        int16_t v = int16_t(r.Word()), h = int16_t(r.Word());
        return MapPoint(v, h, frame, dest);
    };
    for (;;) {
        uint16_t opcode = r.Word();
        if (!r.ok)
            return kPictTooShort;
        if (opcode == 0x00FF)
            return kPictRendered;
        if (opcode == 0x0098 || opcode == 0x009A) {
            // A field read past the end clears ok and is told as a short picture; other refusals
            // leave ok true and are told as bad bits.
            if (!BitsRect(r, opcode, frame, dest, clip))
                return r.ok ? kPictBadBits : kPictTooShort;
            continue;
        }
        if (opcode == 0x0001) {
            // The size counts its own two bytes and the eight of the box, so 10 is a plain
            // rectangle. A longer region has its remaining data skipped and clips by the box only.
            uint16_t size = r.Word();
            TbRect box = r.Rect();
            if (!r.ok || size < 10)
                return kPictTooShort;
            r.Skip(size - 10);
            if (!r.ok)
                return kPictTooShort;
            TbRegionSetRect(clip, MapRect(box, frame, dest));
            applyClip();
            continue;
        }
        switch (opcode) {
        case 0x0003:
            TbTextSetFont(int16_t(r.Word()));
            break;
        case 0x0004:
            TbTextSetStyle(r.Byte());
            // The style is a single byte, so one more is passed to reach an even offset.
            r.Skip(1);
            break;
        case 0x0005:
            TbTextSetMode(int16_t(r.Word()));
            break;
        case 0x000D:
            // Kept in picture units and not set in the port; drawText scales it each time.
            textSize = int16_t(r.Word());
            break;
        case 0x002C: { // font name: the length, the old number, the name
            uint16_t length = r.Word();
            int32_t end = r.pos + length;
            if (!r.ok || end > size)
                return kPictTooShort;
            r.Word();
            // The length covers the old number, the count byte and the name, so a name of six
            // characters needs at least 9.
            uint8_t n = r.Byte();
            if (!r.Has(n) || n + 3 > length)
                return kPictTooShort;
            Str255 name;
            name[0] = n;
            std::memcpy(name + 1, r.p + r.pos, n);
            int16_t number = 0;
            TbFontGetNumberByName(name, &number);
            TbTextSetFont(number);
            // Goes to the stated end even when the name is shorter than the length allows.
            r.pos = end;
            if (r.pos & 1)
                r.Skip(1);
            break;
        }
        case 0x0028: {
            textV = int16_t(r.Word());
            textH = int16_t(r.Word());
            uint8_t n = r.Byte();
            if (!drawText(n))
                return kPictTooShort;
            continue;
        }
        case 0x0029:
        case 0x002A:
        case 0x002B: {
            // 0x0029 moves across, 0x002A down and 0x002B both, across first. The steps are
            // unsigned and add to the start of the previous text in picture units, so the rounding
            // of the mapping does not build up.
            if (opcode != 0x002A)
                textH = int16_t(textH + r.Byte());
            if (opcode != 0x0029)
                textV = int16_t(textV + r.Byte());
            uint8_t n = r.Byte();
            if (!drawText(n))
                return kPictTooShort;
            continue;
        }
        case 0x0007: { // pen size
            int16_t v = int16_t(r.Word()), h = int16_t(r.Word());
            int32_t fw = std::max(1, frame.right - frame.left), fh = std::max(1, frame.bottom - frame.top);
            // The data gives the height first and the call takes the width first. A pen of 1 drawn
            // at half size would scale to 0, so each side is held at 1 or more.
            TbPenSetSize(int16_t(std::max<int64_t>(1, int64_t(h) * (dest.right - dest.left) / fw)),
                int16_t(std::max<int64_t>(1, int64_t(v) * (dest.bottom - dest.top) / fh)));
            break;
        }
        case 0x0008:
            TbPenSetMode(int16_t(r.Word()));
            break;
        case 0x0009: {
            TbPattern pattern;
            for (uint8_t& b : pattern.rows)
                b = r.Byte();
            TbPenSetPattern(pattern);
            break;
        }
        case 0x000B: {
            int16_t v = int16_t(r.Word()), h = int16_t(r.Word());
            oval = TbPoint { v, h };
            break;
        }
        case 0x000A:
            for (uint8_t& b : fill.rows)
                b = r.Byte();
            break;
        case 0x00A0:
            // A comment reaches the port's comment routine, in the picture's order.
            TbPictureAddComment(int16_t(r.Word()), nullptr);
            break;
        case 0x00A1: {
            const int16_t kind = int16_t(r.Word());
            const uint16_t length = r.Word();
            if (!r.ok || !r.Has(length))
                return kPictTooShort;
            // A comment without data passes a null handle, as does one whose handle could not be
            // made. The handle belongs to this case and is disposed of once the comment has been
            // passed on.
            Handle data = length > 0 ? TbHandleNew(length) : nullptr;
            if (data != nullptr)
                std::memcpy(*data, r.p + r.pos, length);
            TbPictureAddComment(kind, data);
            if (data != nullptr)
                TbHandleDispose(data);
            r.Skip(length);
            if (r.pos & 1)
                r.Skip(1);
            break;
        }
        case 0x001A:
        case 0x001B: {
            RGBColor c { r.Word(), r.Word(), r.Word() };
            if (opcode == 0x001A)
                TbForeColorSet(c);
            else
                TbBackColorSet(c);
            break;
        }
        case 0x0020: {
            // 0x0020 carries both ends of the line; 0x0021 carries only the end and starts where
            // the last line stopped.
            pen = readPoint();
            TbPoint to = readPoint();
            TbPenSetLocation(pen.h, pen.v);
            TbLineDrawToPoint(to.h, to.v);
            pen = to;
            break;
        }
        case 0x0021: {
            TbPoint to = readPoint();
            TbPenSetLocation(pen.h, pen.v);
            TbLineDrawToPoint(to.h, to.v);
            pen = to;
            break;
        }
        case 0x0022:
        case 0x0023: {
            if (opcode == 0x0022)
                pen = readPoint();
            // Short lines store a signed step of -128 to 127 each way, across before down.
            int8_t dh = int8_t(r.Byte()), dv = int8_t(r.Byte());
            TbPoint to = MapPoint(int16_t(0), int16_t(0), frame, dest);
            TbPoint unit = MapPoint(dv, dh, frame, dest);
            // Subtracting the mapped origin leaves the scaled step without the destination's
            // offset. At double width a dh of 10 moves 20, wherever dest lies.
            to = TbPoint { int16_t(pen.v + unit.v - to.v), int16_t(pen.h + unit.h - to.h) };
            TbPenSetLocation(pen.h, pen.v);
            TbLineDrawToPoint(to.h, to.v);
            pen = to;
            break;
        }
        case 0x0070:
        case 0x0071:
        case 0x0072:
        case 0x0073:
        case 0x0074:
        case 0x0078:
        case 0x0079:
        case 0x007A:
        case 0x007B:
        case 0x007C: {
            // A polygon: its size word, its box, then points; the "same" forms reuse it.
            if (opcode < 0x0078) {
                uint16_t bytes = r.Word();
                // The size counts itself and the box, then 4 bytes for each point: 22 means three
                // points. The size word is already read, so bytes - 2 must remain.
                if (!r.ok || bytes < 10 || (bytes - 10) % 4 != 0 || !r.Has(bytes - 2))
                    return kPictTooShort;
                // The stored box is read only to pass it; the bounds are worked out from the
                // mapped points.
                r.Rect();
                polygon.points.clear();
                for (int32_t i = 0; i < (bytes - 10) / 4; ++i) {
                    int16_t v = int16_t(r.Word()), h = int16_t(r.Word());
                    polygon.points.push_back(MapPoint(v, h, frame, dest));
                }
                polygon.bounds = TbRect { 0, 0, 0, 0 };
                if (!polygon.points.empty()) {
                    polygon.bounds = TbRect { polygon.points[0].v, polygon.points[0].h, polygon.points[0].v,
                        polygon.points[0].h };
                    for (const TbPoint& pt : polygon.points) {
                        polygon.bounds.top = std::min(polygon.bounds.top, pt.v);
                        polygon.bounds.left = std::min(polygon.bounds.left, pt.h);
                        polygon.bounds.bottom = std::max(polygon.bounds.bottom, pt.v);
                        polygon.bounds.right = std::max(polygon.bounds.right, pt.h);
                    }
                }
            }
            // The low three bits give the verb for new and repeated polygons alike: 0x0070 and
            // 0x0078 both frame.
            if ((opcode & 7) == 0)
                TbPolygonFrame(polygon);
            else if ((opcode & 7) == 1 || (opcode & 7) == 4)
                TbPolygonPaint(polygon);
            break;
        }
        default:
            if ((opcode >= 0x0030 && opcode <= 0x003C) || (opcode >= 0x0040 && opcode <= 0x004C)
                || (opcode >= 0x0050 && opcode <= 0x005C)) {
                // The low three bits are the verb, bit 3 means the same rectangle again and the
                // high part is the shape. 0x0039 paints the last rectangle and carries no data.
                int verb = opcode & 0x07;
                uint16_t kind = opcode & 0xFFF0;
                int slot = kind == 0x0030 ? 0 : kind == 0x0040 ? 1 : 2;
                // Verbs 5 to 7 are not drawn, so they are walked over by length.
                if (verb > 4)
                    goto walk;
                if (!(opcode & 0x08))
                    last[slot] = MapRect(r.Rect(), frame, dest);
                if (!r.ok)
                    return kPictTooShort;
                // The corner size is a distance, so the mapped origin is taken off, as for short
                // lines.
                TbPoint mappedOval = MapPoint(oval.v, oval.h, frame, dest);
                TbPoint origin = MapPoint(0, 0, frame, dest);
                DrawShape(kind, verb, last[slot], TbPoint { int16_t(mappedOval.v - origin.v), int16_t(mappedOval.h - origin.h) },
                    fill);
                continue;
            }
            goto walk;
        }
        // Catches a short read in any case above that ended with break.
        if (!r.ok)
            return kPictTooShort;
        continue;
    walk:
        // Everything else is walked over by its length.
        if (stream.SetPos(r.pos) != 0)
            return kPictTooShort;
        int32_t n = PictOpcodeDataLength(&stream, opcode);
        if (n < 0)
            return stream.GetPos() >= size ? kPictTooShort : kPictUnknownOpcode;
        // Measuring can move the stream past a length field, so reading resumes at the stream's
        // position and skips the n bytes that remain.
        r.pos = stream.GetPos();
        r.Skip(n);
        if (!r.ok)
            return kPictTooShort;
    }
}

void PictDraw(Handle picture, const TbRect& dest)
{
    if (!picture || !*picture)
        return;
    // The state is saved and put back, so a handle that was locked before stays locked.
    uint8_t state = TbHandleGetState(picture);
    // PictRender holds a plain pointer into the block while it makes toolbox calls, so the block
    // must not move.
    TbHandleLock(picture);
    PictRender(reinterpret_cast<const uint8_t*>(*picture), TbHandleGetSize(picture), dest);
    TbHandleSetState(picture, state);
}
