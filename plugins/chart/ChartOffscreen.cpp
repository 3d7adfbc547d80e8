/*
 * Keeps pixel buffers in handles and lets callers draw into, copy, trim and rotate them. Drawing
 * routines run against a temporary 32-bit port that starts out with the buffer's contents, and the
 * result is packed back into the buffer afterwards. Copies between buffers take the same route
 * unless a plain one-bit copy can go pixel by pixel, while rotation samples its source through the
 * two pixel accessors. A record is filled by ChartNewOffscreen and released by
 * ChartDisposeOffscreen, which relies on the record's note of which memory the pixels came from.
 */
#include "plugins/chart/ChartOffscreen.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "toolbox/Fixed.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool KnownDepth(int16_t depth)
{
    return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 32;
}

// Null when the handle is invalid, its block is empty, or the block is smaller than the recorded
// size, so callers may index any row once they hold a pointer. The pointer leads into the handle's
// block and is fetched afresh by each function rather than kept.
uint8_t* DataOf(const ChartOffscreen& record)
{
    Handle h = ChartHandleOf(record.pixels);
    if (!ChartIsValidHandle(h) || *h == nullptr || TbHandleGetSize(h) < record.size)
        return nullptr;
    return reinterpret_cast<uint8_t*>(*h);
}

int16_t ScreenDepth()
{
    // A depth of 0 in the globals counts as unknown, like absent globals, and the main screen is
    // asked instead.
    const ChartGlobals* g = TheChartGlobals();
    return g != nullptr && g->screenDepth != 0 ? g->screenDepth : ChartMainScreenDepth();
}

// A buffer that can be drawn into and copied: one bit, or the screen's depth.
bool Drawable(const ChartOffscreen& record)
{
    // Checked before each TbBitsCopy from a buffer, so that ChartOffscreenBits has an address to
    // give. Buffers of 2, 4, 8 and 16 bits can be made and accessed by pixel but are refused here,
    // as is a 32-bit one while the screen has another depth.
    return DataOf(record) != nullptr && (record.depth == 1 || (record.depth == 32 && record.depth == ScreenDepth()));
}

constexpr RGBColor kBlack { 0, 0, 0 };
constexpr RGBColor kWhite { 0xFFFF, 0xFFFF, 0xFFFF };

// Set for what reads darker than mid-grey.
bool Dark(uint32_t argb)
{
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    // The weights add up to 100, so both sides are scaled by 100 and no division is needed. Grey
    // 127 gives 12700 and is dark, grey 128 gives 12800 and is not; full red (7650) is dark, full
    // green (15045) is not.
    return r * 30 + g * 59 + b * 11 < 128 * 100;
}

} // namespace

// Rows are rounded up to whole 16-bit words: 16 one-bit pixels take 2 bytes, 17 take 4. The answer
// 0 means no usable row, either for an empty width or for one above 8,190 bytes; at 32 bits the
// widest row is 2,047 pixels.
int32_t ChartOffscreenRowBytes(int16_t depth, int32_t width)
{
    if (width <= 0 || depth <= 0)
        return 0;
    const int64_t words = (int64_t(depth) * width - 1) / 16;
    if (words >= 4095)
        return 0;
    return int32_t(2 * words + 2);
}

// Writes the record only on success, so after an error the caller's record is as it was.
OSErr ChartNewOffscreen(ChartDocument&, bool useTempMemory, int16_t depth, const TbRect& bounds, ChartOffscreen* record)
{
    const int32_t width = int32_t(bounds.right) - bounds.left, height = int32_t(bounds.bottom) - bounds.top;
    if (!KnownDepth(depth) || width <= 0 || height <= 0)
        return paramErr;
    const int32_t rowBytes = ChartOffscreenRowBytes(depth, width);
    if (rowBytes == 0)
        return kChartErrRowTooLong;
    // At most 8,190 x 32,767 bytes: the size fits 32 bits, but it is reckoned wide.
    const int64_t size = int64_t(rowBytes) * height;
    if (size > INT32_MAX)
        return memFullErr;
    const ChartGlobals* g = TheChartGlobals();
    // Temporary memory needs both the caller's wish and the global setting. The record stores
    // which of the two was really used, because disposal and locking go by that.
    const bool temp = useTempMemory && g != nullptr && g->offscreenInTempMemory != 0;
    Handle data = temp ? TbHandleNewZeroed(int32_t(size)) : ChartNewHandle(int32_t(size));
    if (data == nullptr) {
        const OSErr e = TbMemErrorGet();
        // A null handle must not be reported as success, so a memory error of 0 is turned into
        // memFullErr.
        return e != 0 ? e : OSErr(memFullErr);
    }
    ChartOffscreen r {};
    r.pixels = ChartHandleValue(data);
    r.size = int32_t(size);
    r.inTempMemory = temp ? 1 : 0;
    r.depth = depth;
    r.rowBytes = int16_t(rowBytes);
    r.bounds = bounds;
    // White: 1-bit and indexed data are 0; 32-bit words are opaque white.
    if (depth == 32)
        std::fill_n(reinterpret_cast<uint32_t*>(*data), size / 4, 0xFFFFFFFFu);
    *record = r;
    return 0;
}

// The block goes back through the allocator family it came from. Only the pixels field is cleared;
// size, depth and bounds keep their old values, so pixels is what tells a released record.
void ChartDisposeOffscreen(ChartOffscreen* record)
{
    Handle h = ChartHandleOf(record->pixels);
    if (ChartIsValidHandle(h)) {
        if (record->inTempMemory)
            TbHandleDispose(h);
        else
            ChartDisposeHandle(h);
    }
    record->pixels = 0;
}

// Does nothing for a buffer in temporary memory. ChartUnlockOffscreen makes the same test, so a
// lock and unlock pair stays balanced either way.
void ChartLockOffscreen(ChartOffscreen* record)
{
    if (!record->inTempMemory)
        ChartHLock(ChartHandleOf(record->pixels));
}

void ChartUnlockOffscreen(ChartOffscreen* record)
{
    if (!record->inTempMemory)
        ChartHUnlock(ChartHandleOf(record->pixels));
}

// The bitmap borrows the buffer's memory and holds a bare address, so it should be used at once
// and not kept across anything that may move or release the handle. The address is null when
// DataOf finds no data.
TbBitMap ChartOffscreenBits(const ChartOffscreen& record)
{
    TbBitMap bits;
    bits.baseAddr = DataOf(record);
    bits.rowBytes = record.rowBytes;
    bits.bounds = record.bounds;
    bits.depth = record.depth;
    return bits;
}

// Coordinates are in the space of the record's bounds, with right and bottom excluded. A point
// outside, or a buffer without data, reads as 0, which can't be told from a stored 0.
uint32_t ChartOffscreenPixel(const ChartOffscreen& record, int16_t h, int16_t v)
{
    const uint8_t* data = DataOf(record);
    if (data == nullptr || h < record.bounds.left || h >= record.bounds.right || v < record.bounds.top ||
        v >= record.bounds.bottom)
        return 0;
    const uint8_t* row = data + int32_t(v - record.bounds.top) * record.rowBytes;
    const int32_t x = h - record.bounds.left;
    switch (record.depth) {
    case 32: {
        uint32_t w;
        std::memcpy(&w, row + 4 * x, 4);
        return w;
    }
    case 16: {
        uint16_t w;
        std::memcpy(&w, row + 2 * x, 2);
        return w;
    }
    case 8: return row[x];
    default: {
        // Fields inside their byte, the most significant first.
        const int32_t bit = x * record.depth;
        // With 2 bits a pixel, x = 5 starts at bit 10: byte 1, shift 8 - 2 - 2 = 4, so the value
        // sits in bits 5 and 4 of that byte.
        const int shift = 8 - record.depth - bit % 8;
        return (row[bit / 8] >> shift) & ((1u << record.depth) - 1);
    }
    }
}

// Points outside the bounds are ignored, so callers can write without clipping first, and padding
// at the end of a row is left alone. Bits of the value above the buffer's depth are dropped.
void ChartSetOffscreenPixel(ChartOffscreen& record, int16_t h, int16_t v, uint32_t value)
{
    uint8_t* data = DataOf(record);
    if (data == nullptr || h < record.bounds.left || h >= record.bounds.right || v < record.bounds.top ||
        v >= record.bounds.bottom)
        return;
    uint8_t* row = data + int32_t(v - record.bounds.top) * record.rowBytes;
    const int32_t x = h - record.bounds.left;
    switch (record.depth) {
    case 32: std::memcpy(row + 4 * x, &value, 4); break;
    case 16: {
        const uint16_t w = uint16_t(value);
        std::memcpy(row + 2 * x, &w, 2);
        break;
    }
    case 8: row[x] = uint8_t(value); break;
    default: {
        const int32_t bit = x * record.depth;
        const int shift = 8 - record.depth - bit % 8;
        // The mask keeps the neighbouring pixels of the byte. With 4 bits and x = 2 it is 0xF0 in
        // byte 1, and a value of 0x1A stores only its low digit, as 0xA0.
        const uint8_t mask = uint8_t(((1u << record.depth) - 1) << shift);
        row[bit / 8] = uint8_t((row[bit / 8] & ~mask) | ((value << shift) & mask));
        break;
    }
    }
}

// False means the routine was not run and the buffer is unchanged. The routine draws in the
// coordinates of the record's bounds, over what the buffer already holds.
bool ChartDrawIntoOffscreen(ChartDocument& doc, ChartOffscreen& record, ChartOffscreenRoutine routine, void* argument)
{
    if (!Drawable(record) || routine == nullptr)
        return false;
    TbPort* world = nullptr;
    if (TbOffscreenNew(&world, 32, record.bounds, 0) != 0 || world == nullptr)
        return false;
    TbPort* current = TbPortCurrent();
    // The caller's port settings are copied by value before the port is switched, to be handed on
    // to the temporary one.
    const TbPort before = current != nullptr ? *current : TbPort {};
    // The routine may shift the document's pen offsets while drawing here; they are put back below
    // so that the caller's drawing carries on where it was.
    const int16_t penOffsetV = doc.penOffsetV, penOffsetH = doc.penOffsetH;
    {
        PortSetter into(world);
        // What the buffer holds comes first.
        const TbBitMap bits = ChartOffscreenBits(record);
        // TbBitsCopy colours its result by the port's fore and back colours, so black on white
        // must be set before the old contents are brought in, and the caller's colours only after.
        TbForeColorSet(kBlack);
        TbBackColorSet(kWhite);
        TbBitsCopy(bits, record.bounds, record.bounds, kTbSrcCopy, nullptr);
        if (current != nullptr) {
            TbTextSetFont(before.textFont);
            TbTextSetSize(before.textSize);
            TbTextSetStyle(before.textFace);
            TbTextSetMode(before.textMode);
            TbPenStateSet(TbPenState { before.penLocation, before.penSize, before.penMode, before.penPattern });
            // A one-bit buffer keeps only dark or light, so drawing starts from black on white
            // whatever the caller's colours are.
            TbForeColorSet(record.depth == 1 ? kBlack : before.foreColor);
            TbBackColorSet(record.depth == 1 ? kWhite : before.backColor);
        }
        TbClipSetRect(record.bounds);
        routine(doc, argument);
        const TbBitMap drawn = TbPortSurfaceBits(*world);
        // Fetched after the routine has run, since the routine may have moved the block; an
        // earlier pointer could be stale by now.
        uint8_t* data = DataOf(record);
        const int16_t width = int16_t(record.bounds.right - record.bounds.left);
        for (int16_t y = 0; data != nullptr && y < record.bounds.bottom - record.bounds.top; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(drawn.baseAddr + y * drawn.rowBytes);
            if (record.depth == 32) {
                std::memcpy(data + int32_t(y) * record.rowBytes, row, size_t(width) * 4);
                continue;
            }
            uint8_t* out = data + int32_t(y) * record.rowBytes;
            // Clears the padding bits along with the pixels. ChartTrimOffscreen tests whole rows
            // including padding, so stray bits there would make a blank row look used.
            std::memset(out, 0, size_t(record.rowBytes));
            for (int16_t x = 0; x < width; ++x)
                if (Dark(row[x]))
                    out[x / 8] = uint8_t(out[x / 8] | (0x80 >> (x % 8)));
        }
    }
    TbOffscreenDispose(world);
    doc.penOffsetV = penOffsetV;
    doc.penOffsetH = penOffsetH;
    return true;
}

// Copies to the current port with that port's own fore and back colours; unlike CopyRoutine it
// sets none, so the caller chooses them.
bool ChartCopyFromOffscreen(ChartDocument&, const ChartOffscreen& record, const TbRect& sourceRect, const TbRect& destRect,
    int16_t mode, TbRgnHandle mask)
{
    if (!Drawable(record) || TbPortCurrent() == nullptr)
        return false;
    TbBitsCopy(ChartOffscreenBits(record), sourceRect, destRect, mode, mask);
    return true;
}

namespace {

// Packs the copy's parameters into the single argument a drawing routine receives. It borrows the
// source and lives on the stack of ChartCopyOffscreen, which is enough because the routine runs
// before that call returns.
struct CopyArgs {
    const ChartOffscreen* source;
    TbRect sourceRect, destRect;
    int16_t mode;
    TbRgnHandle mask;
};

void CopyRoutine(ChartDocument&, void* argument)
{
    const auto* a = static_cast<const CopyArgs*>(argument);
    // For a 32-bit destination the port has just been given the caller's colours, which would tint
    // the copy.
    TbForeColorSet(kBlack);
    TbBackColorSet(kWhite);
    TbBitsCopy(ChartOffscreenBits(*a->source), a->sourceRect, a->destRect, a->mode, a->mask);
}

void EraseRoutine(ChartDocument&, void*)
{
    if (TbPort* p = TbPortCurrent())
        TbRectErase(p->portRect);
}

} // namespace

bool ChartCopyOffscreen(ChartDocument& doc, const ChartOffscreen& source, ChartOffscreen& dest, const TbRect& sourceRect,
    const TbRect& destRect, int16_t mode, TbRgnHandle mask)
{
    if (!Drawable(source) || !Drawable(dest))
        return false;
    const bool sameSize = sourceRect.right - sourceRect.left == destRect.right - destRect.left &&
                          sourceRect.bottom - sourceRect.top == destRect.bottom - destRect.top;
    // Any other mode, a mask, scaling or a change of depth needs TbBitsCopy. In this direct path
    // source pixels outside their buffer read as 0 and so clear the destination, while destination
    // points outside are skipped.
    if (sameSize && source.depth == 1 && dest.depth == 1 && mode == kTbSrcCopy && mask == nullptr) {
        // Bit for bit.
        for (int16_t y = 0; y < sourceRect.bottom - sourceRect.top; ++y)
            for (int16_t x = 0; x < sourceRect.right - sourceRect.left; ++x)
                ChartSetOffscreenPixel(dest, int16_t(destRect.left + x), int16_t(destRect.top + y),
                    ChartOffscreenPixel(source, int16_t(sourceRect.left + x), int16_t(sourceRect.top + y)));
        return true;
    }
    CopyArgs args { &source, sourceRect, destRect, mode, mask };
    return ChartDrawIntoOffscreen(doc, dest, CopyRoutine, &args);
}

// Finds the smallest rectangle holding the set pixels of a one-bit buffer, in the coordinates of
// its bounds. Other depths give the full bounds; a blank buffer or one without data gives the zero
// rectangle.
void ChartTrimOffscreen(ChartDocument&, TbRect* trimmed, const ChartOffscreen& record)
{
    if (record.depth != 1) {
        *trimmed = record.bounds;
        return;
    }
    *trimmed = TbRect { 0, 0, 0, 0 };
    const uint8_t* data = DataOf(record);
    if (data == nullptr)
        return;
    const int32_t height = record.bounds.bottom - record.bounds.top;
    const int32_t width = record.bounds.right - record.bounds.left;
    auto rowSet = [&](int32_t y) {
        const uint8_t* row = data + y * record.rowBytes;
        int32_t i = 0;
        // Four bytes at a time for speed; row lengths are even but need not divide by 4, so a
        // 6-byte row leaves 2 bytes for the loop below.
        for (; i + 4 <= record.rowBytes; i += 4) {
            uint32_t w;
            std::memcpy(&w, row + i, 4);
            if (w != 0)
                return true;
        }
        for (; i < record.rowBytes; ++i)
            if (row[i] != 0)
                return true;
        return false;
    };
    int32_t first = 0, last = height - 1;
    while (first < height && !rowSet(first))
        ++first;
    if (first == height)
        return;
    // Row first is known to hold a set pixel, so the search can stop there without testing it
    // again.
    while (last > first && !rowSet(last))
        --last;
    int32_t left = width, right = -1;
    for (int32_t y = first; y <= last; ++y) {
        const uint8_t* row = data + y * record.rowBytes;
        for (int32_t x = 0; x < width; ++x)
            if (row[x / 8] & (0x80 >> (x % 8))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    }
    *trimmed = TbRect { int16_t(record.bounds.top + first), int16_t(record.bounds.left + left),
                        int16_t(record.bounds.top + last + 1), int16_t(record.bounds.left + right + 1) };
}

// Turns the source rectangle anticlockwise about its centre by the given degrees into a new buffer
// with its origin at 0, 0. On success the caller owns that buffer; on failure the output's pixels
// field is 0.
OSErr ChartRotateOffscreen(ChartDocument& doc, int16_t degrees, const ChartOffscreen& source, const TbRect& sourceRect,
    ChartOffscreen* out)
{
    out->pixels = 0;
    TbRect within {};
    if (DataOf(source) == nullptr || !TbRectIntersect(sourceRect, source.bounds, &within))
        return paramErr;
    // Degrees become 16.16 fixed point and then radians; the sine and cosine come back as
    // fractions of kFractOne, hence the divisions.
    const Fixed radians = TbFixedDivide(Fixed(int32_t(degrees) * 65536), kChartDegreesPerRadian);
    const double c = double(TbFixedCosine(radians)) / double(kFractOne);
    const double s = double(TbFixedSine(radians)) / double(kFractOne);
    const double halfW = (sourceRect.right - sourceRect.left) / 2.0, halfH = (sourceRect.bottom - sourceRect.top) / 2.0;
    // The rotated corners about the centre (y taken upward), and their box.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    const double xs[4] = { -halfW, halfW, halfW, -halfW }, ys[4] = { -halfH, -halfH, halfH, halfH };
    for (int i = 0; i < 4; ++i) {
        const double x = xs[i] * c - (-ys[i]) * s;
        const double y = -(xs[i] * s + (-ys[i]) * c);
        minX = i == 0 ? x : std::min(minX, x);
        maxX = i == 0 ? x : std::max(maxX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    // Rounding absorbs the small errors of the fixed-point sine and cosine: a 100 x 40 rectangle
    // at 90 degrees comes out as 40 wide and 100 high.
    const long width = std::lround(maxX - minX), height = std::lround(maxY - minY);
    if (width < 1 || height < 1 || width > 32767 || height > 32767)
        return paramErr;
    ChartOffscreen rotated {};
    const TbRect bounds { 0, 0, int16_t(height), int16_t(width) };
    if (const OSErr e = ChartNewOffscreen(doc, true, source.depth, bounds, &rotated); e != 0)
        return e;
    // Prepares the corners the turned rectangle won't cover. A 32-bit buffer is erased to the
    // current port's back colour; a depth that can't be drawn into stays as it was created.
    ChartDrawIntoOffscreen(doc, rotated, EraseRoutine, nullptr);
    const double sourceCH = sourceRect.left + halfW, sourceCV = sourceRect.top + halfH;
    const double destCH = width / 2.0, destCV = height / 2.0;
    // Walking the destination and looking back into the source gives each pixel at most one value
    // and leaves no holes, which pushing source pixels forward would.
    for (long j = 0; j < height; ++j)
        for (long i = 0; i < width; ++i) {
            // Back from the destination pixel's centre into the source.
            const double X = i + 0.5 - destCH, Y = j + 0.5 - destCV;
            const double x = X * c - Y * s, y = X * s + Y * c;
            // Floor, not truncation, so that -0.5 lands in column -1 and is rejected instead of
            // doubling column 0. For 100 x 40 at 90 degrees, destination (0, 0) looks back to
            // column 99, row 0, the source's top right.
            const long sh = long(std::floor(sourceCH + x)), sv = long(std::floor(sourceCV + y));
            if (sh < within.left || sh >= within.right || sv < within.top || sv >= within.bottom)
                continue;
            ChartSetOffscreenPixel(rotated, int16_t(i), int16_t(j), ChartOffscreenPixel(source, int16_t(sh), int16_t(sv)));
        }
    *out = rotated;
    return 0;
}
