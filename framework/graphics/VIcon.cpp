/*
 * Keeps a checked copy of a 'cicn' resource's bytes and turns it into mask, one-bit and colour
 * bitmaps; it also computes packed row sizes and rotates packed pixels. The constructors lead to
 * Take, which stores the bytes once Parse has placed the parts and ReadRows has unpacked the rows.
 * BuildBitmaps runs the same two steps again on the stored copy. The mask has to exist before the
 * colour bitmap, whose pixels are whitened by it. RotateBits stands apart from the icon and relies
 * on RowBytesFor for its depth check and row size.
 */
#include "framework/graphics/VIcon.h"

#include "framework/core/VString.h"
#include "framework/files/VResourceFile.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Memory.h"
#include "toolbox/PackBits.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr ResType kColorIconType = "cicn"_os;
constexpr int32_t kIconHeader = 82;

// The sign is kept because bounds may be negative: bytes FF FE give -2, and a bottom of 30 then
// makes a height of 32.
int32_t Word(const uint8_t* p) { return int16_t(p[0] << 8 | p[1]); }

struct IconLayout {
    int32_t width = 0, height = 0;
    int32_t pixRowBytes = 0, packType = 0, pixelType = 0, pixelSize = 0, components = 0;
    int32_t maskRowBytes = 0, maskHeight = 0, iconRowBytes = 0, iconHeight = 0;
    int32_t maskAt = 0, iconAt = 0, tableAt = 0, tableEntries = 0, pixelsAt = 0;
};

// Every part's place, checked against the size; false when one does not fit.
bool Parse(const uint8_t* d, int32_t size, IconLayout& l)
{
    if (d == nullptr || size < kIconHeader)
        return false;
    l.height = Word(d + 10) - Word(d + 6);
    l.width = Word(d + 12) - Word(d + 8);
    l.pixRowBytes = Word(d + 4) & 0x3FFF;
    l.packType = Word(d + 16);
    l.pixelType = Word(d + 30);
    l.pixelSize = Word(d + 32);
    l.components = Word(d + 34);
    l.maskRowBytes = Word(d + 54);
    l.maskHeight = Word(d + 60) - Word(d + 56);
    l.iconRowBytes = Word(d + 68);
    l.iconHeight = Word(d + 74) - Word(d + 70);
    if (l.width <= 0 || l.height <= 0 || l.width > 1024 || l.height > 1024 || l.maskRowBytes < 0
        || l.iconRowBytes < 0 || l.maskHeight < 0 || l.iconHeight < 0)
        return false;
    // Summed in 64 bits: one bit map can claim 32767 * 65535 bytes, which still fits 32 bits, but
    // two of them do not. The sum is compared with the size before anything is read at it.
    int64_t at = kIconHeader;
    l.maskAt = int32_t(at);
    at += int64_t(l.maskRowBytes) * l.maskHeight;
    l.iconAt = int32_t(at);
    at += int64_t(l.iconRowBytes) * l.iconHeight;
    if (at + 8 > size)
        return false;
    l.tableAt = int32_t(at);
    // Stored as the count less one, so -1 means an empty table and 255 the largest accepted.
    l.tableEntries = Word(d + at + 6) + 1;
    if (l.tableEntries < 0 || l.tableEntries > 256)
        return false;
    at += 8 + 8 * int64_t(l.tableEntries);
    l.pixelsAt = int32_t(at);
    const bool direct = l.pixelType == 16;
    if (direct ? (l.pixelSize != 16 && l.pixelSize != 32) : (l.pixelSize != 1 && l.pixelSize != 2 && l.pixelSize != 4 && l.pixelSize != 8))
        return false;
    if (l.pixRowBytes < (int64_t(l.width) * l.pixelSize + 7) / 8)
        return false;
    // Unpacked rows must all be there; packed rows are checked as they are read.
    if (at > size)
        return false;
    // A mask without rows is allowed and leaves the icon unmasked. The one-bit icon is not tested
    // here, because BuildBitmaps does without one that is too small.
    if (l.maskRowBytes * 8 < l.width && l.maskHeight > 0)
        return false;
    return true;
}

// Type 0 stands for the default of the depth: 3 for 16 bits, 4 for 32, and 1, which counts as
// plain, for indexed pixels. Rows below 8 bytes are plain whatever the type.
bool Packed(const IconLayout& l)
{
    int32_t type = l.packType;
    if (type == 0)
        type = l.pixelType == 16 ? (l.pixelSize == 16 ? 3 : 4) : 1;
    return l.pixRowBytes >= 8 && (type == 3 || type == 4);
}

// The pixel rows as plain rows of pixRowBytes (planes re-interleaved for pack type 4
// are left as planes: the reader takes them apart); false when the data runs out.
bool ReadRows(const uint8_t* d, int32_t size, const IconLayout& l, std::vector<uint8_t>& rows)
{
    rows.assign(size_t(l.pixRowBytes) * size_t(l.height), 0);
    int64_t at = l.pixelsAt;
    if (!Packed(l)) {
        if (at + int64_t(rows.size()) > size)
            return false;
        std::memcpy(rows.data(), d + at, rows.size());
        return true;
    }
    const bool wordCounts = l.pixRowBytes > 250;
    for (int32_t y = 0; y < l.height; ++y) {
        if (at + (wordCounts ? 2 : 1) > size)
            return false;
        const int32_t count = wordCounts ? (d[at] << 8 | d[at + 1]) : d[at];
        at += wordCounts ? 2 : 1;
        if (at + count > size)
            return false;
        // Unpacked by hand within the count: the layer's unpacker trusts its input.
        const uint8_t* p = d + at;
        const uint8_t* end = p + count;
        uint8_t* out = rows.data() + size_t(y) * size_t(l.pixRowBytes);
        int32_t n = 0;
        // A signed byte starts each run: from 0 up it means c + 1 literal bytes, below 0 the next
        // byte 1 - c times, and -128 is skipped. So 02 AA BB CC FE 11 gives AA BB CC 11 11 11.
        // Bytes the runs do not reach keep the zeros set above.
        while (p < end && n < l.pixRowBytes) {
            const int8_t c = int8_t(*p++);
            if (c >= 0) {
                // The run is cut at the end of the input and the take at the end of the row; a
                // damaged count would otherwise overrun either buffer.
                const int32_t run = std::min<int32_t>(c + 1, int32_t(end - p));
                const int32_t take = std::min(run, l.pixRowBytes - n);
                std::memcpy(out + n, p, size_t(take));
                n += take;
                p += run;
            } else if (c != -128 && p < end) {
                const int32_t run = std::min(1 - c, l.pixRowBytes - n);
                std::memset(out + n, *p++, size_t(run));
                n += run;
            }
        }
        // Moves by the stored count and not by what was consumed, so the next row is found even
        // when this one filled up early.
        at += count;
    }
    return true;
}

bool Bit(const uint8_t* d, int32_t rowBytes, int32_t x, int32_t y) { return d[y * rowBytes + x / 8] >> (7 - x % 8) & 1; }

} // namespace

// Unpacks the rows and throws them away, because only unpacking shows whether packed data runs
// out. BuildBitmaps repeats the same checks on the stored copy.
bool IsValidColorIcon(const uint8_t* data, int32_t size)
{
    IconLayout l;
    std::vector<uint8_t> rows;
    return Parse(data, size, l) && ReadRows(data, size, l, rows);
}

VIcon::VIcon(VResourceFile* file, const char* name)
{
    uint8_t p[256];
    const size_t n = std::min<size_t>(std::strlen(name), 255);
    p[0] = uint8_t(n);
    std::memcpy(p + 1, name, n);
    LoadNamed(file, p);
}

VIcon::VIcon(VResourceFile* file, ConstStringPtr name) { LoadNamed(file, name); }

VIcon::VIcon(VResourceFile* file, const VString& name)
{
    uint8_t p[256];
    name.ToPString(p, 255, kCharSetMac);
    LoadNamed(file, p);
}

VIcon::VIcon(VResourceFile* file, int16_t id)
{
    Load(file, id);
    if (fData == nullptr && gApplicationResFile != nullptr && gApplicationResFile != file)
        Load(gApplicationResFile, id);
}

VIcon::VIcon(const uint8_t* data, int32_t size, int16_t id) { Take(data, size, id); }

// The copy gets its own handle, so both objects can dispose of theirs. The bitmaps are not shared:
// they start null and are built anew. If the allocation fails, the copy has the id but no data.
VIcon::VIcon(const VIcon& other) : VShape(other), fId(other.fId)
{
    if (other.fData != nullptr) {
        const int32_t size = TbHandleGetSize(other.fData);
        fData = TbHandleNew(size);
        if (fData != nullptr)
            std::memcpy(*fData, *other.fData, size_t(size));
    }
}

VIcon::~VIcon()
{
    DeleteBitmaps();
    if (fData != nullptr)
        TbHandleDispose(fData);
}

void VIcon::LoadNamed(VResourceFile* file, ConstStringPtr name)
{
    for (VResourceFile* f : { file, gApplicationResFile }) {
        if (f == nullptr)
            continue;
        const int16_t id = f->GetIDByNameP(kColorIconType, name);
        // An id of 0 counts as a match only if the file has a resource numbered 0.
        if (id == 0 && !f->HasResource(kColorIconType, 0))
            continue;
        Load(f, id);
        if (fData != nullptr)
            return;
    }
}

void VIcon::Load(VResourceFile* file, int16_t id)
{
    if (file == nullptr)
        return;
    Handle h = file->GetResource(kColorIconType, id);
    if (h == nullptr || *h == nullptr)
        return;
    Take(reinterpret_cast<const uint8_t*>(*h), TbHandleGetSize(h), id);
    file->ReleaseHandle(h);
}

// Members change only after the bytes pass and the copy is allocated. An earlier fData would be
// overwritten without being disposed of, so the callers come here only while it is null.
void VIcon::Take(const uint8_t* bytes, int32_t size, int16_t id)
{
    IconLayout l;
    if (bytes != nullptr && IsValidColorIcon(bytes, size) && Parse(bytes, size, l)) {
        fData = TbHandleNew(size);
        if (fData != nullptr) {
            std::memcpy(*fData, bytes, size_t(size));
            fId = id;
            x = y = 0;
            width = l.width;
            height = l.height;
        }
    }
}

void VIcon::DeleteBitmaps()
{
    for (gdi::HDC* dc : { &fColor, &fMask, &fIcon }) {
        if (*dc != nullptr)
            gdi::DeleteDC(*dc);
        *dc = nullptr;
    }
}

// Makes the missing bitmaps and keeps those present. True means at least one exists, so each has
// to be tested for null before use.
bool VIcon::BuildBitmaps(VPainter&)
{
    if (fData == nullptr)
        return false;
    const auto* d = reinterpret_cast<const uint8_t*>(*fData);
    const int32_t size = TbHandleGetSize(fData);
    IconLayout l;
    std::vector<uint8_t> rows;
    if (!Parse(d, size, l) || !ReadRows(d, size, l, rows))
        return false;
    const int32_t w = l.width, h = l.height;
    auto monochrome = [&](int32_t at, int32_t rowBytes, int32_t rowsHeld) -> gdi::HDC {
        if (rowsHeld < h || rowBytes * 8 < w)
            return nullptr;
        gdi::HDC dc = gdi::CreateMonoDC(w, h);
        if (dc == nullptr)
            return nullptr;
        // A set bit becomes 0 (black): the bits are inverted.
        for (int32_t yy = 0; yy < h; ++yy)
            for (int32_t xx = 0; xx < w; ++xx)
                if (Bit(d + at, rowBytes, xx, yy))
                    gdi::SetPixel(dc, xx, yy, gdi::RGB(0, 0, 0));
        return dc;
    };
    // Comes first, as the colour loop below reads fMask pixel by pixel.
    if (fMask == nullptr)
        fMask = monochrome(l.maskAt, l.maskRowBytes, l.maskHeight);
    if (fIcon == nullptr)
        fIcon = monochrome(l.iconAt, l.iconRowBytes, l.iconHeight);
    if (fColor == nullptr) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS)
            fColor = gdi::CreateSurfaceDC(s);
        // Gives up the reference from the create call, which returns an error surface and not null
        // on failure. The DC therefore has to hold its own.
        cairo_surface_destroy(s);
        if (fColor != nullptr) {
            uint32_t table[256];
            for (uint32_t& c : table)
                c = gdi::RGB(255, 255, 255);
            for (int32_t i = 0; i < l.tableEntries; ++i) {
                const uint8_t* e = d + l.tableAt + 8 + 8 * i;
                // An entry names its own index, so the order is free and a later duplicate wins;
                // slots without an entry stay white. Colour parts are 16 bits wide and their high
                // bytes are used.
                const int32_t index = Word(e) & 0xFF;
                table[index] = gdi::RGB(e[2], e[4], e[6]);
            }
            for (int32_t yy = 0; yy < h; ++yy) {
                const uint8_t* row = rows.data() + size_t(yy) * size_t(l.pixRowBytes);
                for (int32_t xx = 0; xx < w; ++xx) {
                    uint32_t c;
                    if (l.pixelType == 16 && l.pixelSize == 32) {
                        // Pack type 4 keeps the planes (red, green, blue) one after another.
                        if (Packed(l) && l.components >= 3) {
                            const int32_t planes = l.components;
                            // With four planes the first is passed over: at w = 32, pixel 0 has
                            // red at 32, green at 64 and blue at 96. With three they are at 0, 32
                            // and 64.
                            const int32_t first = planes == 4 ? 1 : 0;
                            c = gdi::RGB(row[(first)*w + xx], row[(first + 1) * w + xx], row[(first + 2) * w + xx]);
                        } else {
                            c = gdi::RGB(row[4 * xx + 1], row[4 * xx + 2], row[4 * xx + 3]);
                        }
                    } else if (l.pixelType == 16) {
                        const int32_t v = row[2 * xx] << 8 | row[2 * xx + 1];
                        c = gdi::RGB(uint8_t((v >> 10 & 31) * 255 / 31), uint8_t((v >> 5 & 31) * 255 / 31),
                            uint8_t((v & 31) * 255 / 31));
                    } else {
                        const int32_t bitsAt = xx * l.pixelSize;
                        // Pixels fill a byte from the high end. At 4 bits, xx = 3 starts at bit
                        // 12: byte 1, shift 8 - 4 - 4 = 0, the low half.
                        const int32_t index = row[bitsAt / 8] >> (8 - l.pixelSize - bitsAt % 8) & ((1 << l.pixelSize) - 1);
                        c = table[index];
                    }
                    // Outside the mask the colour bitmap is white, so that its "and"
                    // leaves the destination as it was.
                    if (fMask != nullptr && gdi::GetPixel(fMask, xx, yy) != gdi::RGB(0, 0, 0))
                        c = gdi::RGB(255, 255, 255);
                    gdi::SetPixel(fColor, xx, yy, c);
                }
            }
        }
    }
    return fMask != nullptr || fColor != nullptr || fIcon != nullptr;
}

// For a positive width, 0 means failure: an unknown depth or a result beyond 32 bits. 33 pixels of
// 1 bit need 5 bytes, which alignment 4 makes 8.
int32_t RowBytesFor(int32_t w, int32_t depth, int32_t alignment)
{
    int64_t bytes;
    switch (depth) {
    case 1: bytes = (int64_t(w) + 7) / 8; break;
    case 2: bytes = (int64_t(w) + 3) / 4; break;
    case 4: bytes = (int64_t(w) + 1) / 2; break;
    case 8: bytes = w; break;
    case 16: bytes = 2 * int64_t(w); break;
    case 24: bytes = 3 * int64_t(w); break;
    case 32: bytes = 4 * int64_t(w); break;
    default: return 0;
    }
    if (alignment == 2 || alignment == 4 || alignment == 8 || alignment == 16)
        bytes = (bytes + alignment - 1) / alignment * alignment;
    return bytes > INT32_MAX ? 0 : int32_t(bytes);
}

namespace {

struct PixelAccess {
    int32_t depth;
    void Copy(const uint8_t* from, int32_t fromRowBytes, int32_t fx, int32_t fy, uint8_t* to, int32_t toRowBytes,
        int32_t tx, int32_t ty) const
    {
        if (depth >= 8) {
            const int32_t n = depth / 8;
            std::memcpy(to + size_t(ty) * size_t(toRowBytes) + size_t(tx) * size_t(n),
                from + size_t(fy) * size_t(fromRowBytes) + size_t(fx) * size_t(n), size_t(n));
            return;
        }
        const int32_t mask = (1 << depth) - 1;
        const int32_t fb = fx * depth, tb = tx * depth;
        const int32_t v = from[size_t(fy) * size_t(fromRowBytes) + size_t(fb / 8)] >> (8 - depth - fb % 8) & mask;
        // Narrow pixels share a byte, so the neighbours' bits are kept. At depth 2, tx = 5 starts
        // at bit 10: byte 1, shift 4, and the bits under 0x30 are replaced.
        uint8_t& out = to[size_t(ty) * size_t(toRowBytes) + size_t(tb / 8)];
        const int32_t shift = 8 - depth - tb % 8;
        out = uint8_t((out & ~(mask << shift)) | v << shift);
    }
};

int32_t RoundAway(double v) { return int32_t(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

} // namespace

// Sizes the result by the rotated corners, then looks up a source pixel for each target pixel,
// which leaves no holes as a forward mapping could. Bad input or an unsupported depth gives an
// empty result with null bits.
RotatedBits RotateBits(const uint8_t* bits, int32_t rowBytes, int32_t w, int32_t h, double angle, int32_t depth,
    int32_t alignment, uint8_t background)
{
    RotatedBits r;
    if (bits == nullptr || w <= 0 || h <= 0 || RowBytesFor(1, depth, 1) == 0)
        return r;
    while (angle >= 360.0)
        angle -= 360.0;
    while (angle < 0.0)
        angle += 360.0;
    const double radians = angle * M_PI / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    // Forward: x' = x c + y s, y' = -x s + y c (counter-clockwise with y down).
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (const auto& [px, py] : { std::pair<double, double>{ 0, 0 }, { double(w), 0 }, { 0, double(h) }, { double(w), double(h) } }) {
        const int32_t rx = RoundAway(px * c + py * s), ry = RoundAway(-px * s + py * c);
        minX = std::min(minX, rx);
        maxX = std::max(maxX, rx);
        minY = std::min(minY, ry);
        maxY = std::max(maxY, ry);
    }
    int32_t exact = -1;
    for (int32_t q : { 90, 180, 270 })
        if (std::fabs(angle - q) <= 0.01)
            exact = q;
    // Quarter turns take their size from w and h, not from the rounded corners: at 90.005 degrees
    // a 10000-pixel side would already shift a corner by one pixel.
    if (exact == 90 || exact == 270) {
        r.width = h;
        r.height = w;
    } else if (exact == 180) {
        r.width = w;
        r.height = h;
    } else {
        r.width = maxX - minX;
        r.height = maxY - minY;
    }
    // The result's top left corner relative to the source's origin. At 90 degrees the corner (w,
    // 0) lands on (0, -w), so the box begins w rows above the origin.
    r.dx = exact == 90 ? 0 : minX;
    r.dy = exact == 90 ? -w : minY;
    if (exact == 180) {
        r.dx = -w;
        r.dy = -h;
    } else if (exact == 270) {
        r.dx = -h;
        r.dy = 0;
    }
    r.rowBytes = RowBytesFor(r.width, depth, alignment);
    const size_t total = size_t(r.rowBytes) * size_t(r.height);
    r.bits = new uint8_t[total > 0 ? total : 1];
    // Filled before the copying, because the loop skips target pixels that map outside the source.
    std::memset(r.bits, depth == 1 ? 0xFF : background, total);
    const PixelAccess px { depth };
    for (int32_t ty = 0; ty < r.height; ++ty)
        for (int32_t tx = 0; tx < r.width; ++tx) {
            int32_t sx, sy;
            switch (exact) {
            case 90: sx = w - 1 - ty; sy = tx; break;
            case 180: sx = w - 1 - tx; sy = h - 1 - ty; break;
            case 270: sx = ty; sy = h - 1 - tx; break;
            default: {
                // The inverse of the forward formula, taken at the pixel's centre. Floor is needed
                // before the cast: -0.3 would otherwise become 0 and pull in a pixel from outside
                // the source.
                const double X = tx + r.dx + 0.5, Y = ty + r.dy + 0.5;
                sx = int32_t(std::floor(X * c - Y * s));
                sy = int32_t(std::floor(X * s + Y * c));
            }
            }
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                px.Copy(bits, rowBytes, sx, sy, r.bits, r.rowBytes, tx, ty);
        }
    return r;
}

VPicture* VIcon::MakePicture(uint32_t backRgb)
{
    if (fData == nullptr || width <= 0 || height <= 0)
        return nullptr;
    // Recorded as a picture of the icon's pixels (the offscreen painter's PICT form).
    VOffscreenPainter painter(width, height, 32);
    painter.SetBackRGBColor(backRgb & 0xFFFFFF);
    painter.EraseRect(0, 0, width, height);
    // The icon is moved to the origin so that it fills the painter's area, and put back after
    // drawing.
    const int32_t sx = x, sy = y;
    x = y = 0;
    painter.DrawIcon(*this, 0);
    x = sx;
    y = sy;
    VPictData* pict = painter.MakePict();
    return pict != nullptr ? new VPicture(pict) : nullptr;
}
