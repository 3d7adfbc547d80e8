/*
 * Implements the shared helpers on three kinds of data: strings with a length byte, relocatable
 * handles and raw byte maps or records. String edits work in place in a 256-byte buffer, so
 * results are cut to 255 characters instead of failing, and number formatting ends in the same
 * string form. The handle routines check the handle first, and those that edit its bytes go
 * through ChartResize, reading the data pointer again afterwards because resizing can move the
 * block. Failures come back as an error number, a null handle, zero or false, depending on the
 * return type.
 */
#include "plugins/chart/ChartUtilities.h"

#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/PrintRecord.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/TextCase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr ResType kCharListType = MakeOSType('C', 'H', 'R', '#');

void SetFrom(const std::string& s, uint8_t* out, size_t limit = 255)
{
    const size_t n = std::min(s.size(), limit);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, s.data(), n);
}

} // namespace

void ChartStrCopy(const uint8_t* source, uint8_t* destination, int32_t maximum)
{
    // A negative maximum gives an empty string, and a maximum above the source length copies the
    // whole source. With length 12 and maximum 5, the first 5 characters are kept.
    const int32_t n = std::clamp<int32_t>(std::min<int32_t>(source[0], maximum), 0, 255);
    std::memmove(destination + 1, source + 1, size_t(n));
    destination[0] = uint8_t(n);
}

void ChartStrAppend(uint8_t* destination, const uint8_t* source)
{
    ChartAppendPString(source + 1, source[0], destination);
}

void ChartStrAppendChar(uint8_t* destination, uint8_t c) { ChartAppendPString(&c, 1, destination); }

int16_t ChartStrFind(const uint8_t* text, const uint8_t* pattern)
{
    // An empty pattern counts as not found, so ChartStrReplaceMarker leaves the text alone when
    // given an empty marker.
    if (pattern[0] == 0 || pattern[0] > text[0])
        return 0;
    // The last start tried is the one where the pattern still ends inside the text: for length 5
    // and pattern length 2, i runs from 1 to 4.
    for (int i = 1; i + pattern[0] - 1 <= text[0]; ++i)
        if (std::memcmp(text + i, pattern + 1, pattern[0]) == 0)
            return int16_t(i);
    return 0;
}

void ChartStrDelete(int16_t position, int16_t count, uint8_t* text)
{
    if (position < 1 || position > text[0] || count <= 0)
        return;
    // A count past the end is cut to what remains: length 5, position 4 and count 9 remove 2
    // characters. The tail to move is then 5 - 4 - 2 + 1 = 0 bytes.
    const int n = std::min<int>(count, text[0] - position + 1);
    std::memmove(text + position, text + position + n, size_t(text[0] - position - n + 1));
    text[0] = uint8_t(text[0] - n);
}

void ChartStrInsert(uint8_t* text, int16_t position, const uint8_t* string)
{
    // Positions outside the text are pulled to its ends, so 0 inserts in front and a large value
    // appends. Length + 1 is valid and means after the last character.
    const int at = std::clamp<int>(position, 1, text[0] + 1);
    // The existing text has priority: when the total would pass 255, the end of the inserted
    // string is dropped. With 250 characters present, 5 more fit.
    const int n = std::min<int>(string[0], 255 - text[0]);
    if (n <= 0)
        return;
    std::memmove(text + at + n, text + at, size_t(text[0] - at + 1));
    std::memcpy(text + at, string + 1, size_t(n));
    text[0] = uint8_t(text[0] + n);
}

bool ChartStrReplaceMarker(const uint8_t* marker, const uint8_t* replacement, uint8_t* text)
{
    const int16_t at = ChartStrFind(text, marker);
    if (at == 0)
        return false;
    // Deleting first frees the marker's room for the replacement under the 255 limit. If the
    // marker ended the text, its position is now length + 1, which ChartStrInsert still accepts.
    ChartStrDelete(at, marker[0], text);
    ChartStrInsert(text, at, replacement);
    return true;
}

uint16_t ChartStrFindChar(uint8_t c, int16_t from, int16_t to, const uint8_t* text)
{
    // The range is clipped to the text, so a reversed range or an empty string runs no pass and
    // gives 0xFFFF, not the 0 that ChartStrFind uses.
    for (int i = std::max<int>(from, 1); i <= std::min<int>(to, text[0]); ++i)
        if (text[i] == c)
            return uint16_t(i);
    return 0xFFFF;
}

OSErr ChartStrToHandle(const uint8_t* string, Handle* cell)
{
    if (string[0] == 0) {
        ChartDisposeAndClear(cell);
        return 0;
    }
    if (!ChartIsValidHandle(*cell)) {
        *cell = ChartNewHandle(string[0]);
        if (*cell == nullptr)
            return TbMemErrorGet();
    } else {
        // An existing handle is reused at the new size, so other holders of the same handle see
        // the new text.
        ChartSetHandleSize(*cell, string[0]);
        if (TbMemErrorGet() != 0)
            return TbMemErrorGet();
    }
    // The block holds bare characters without a length byte; ChartStrFromHandle takes the length
    // from the handle's size. The pointer is read after the resize, which may have moved the
    // block.
    std::memcpy(**cell, string + 1, string[0]);
    return 0;
}

void ChartStrFromHandle(Handle h, uint8_t* out)
{
    out[0] = 0;
    if (!ChartIsValidHandle(h) || *h == nullptr)
        return;
    const int32_t n = std::clamp<int32_t>(TbHandleGetSize(h), 0, 255);
    std::memcpy(out + 1, *h, size_t(n));
    out[0] = uint8_t(n);
}

uint8_t ChartFoldCase(uint8_t c)
{
    TbTextCaseFold(&c, 1, 1);
    return c;
}

int16_t ChartListChar(int16_t id, int16_t index)
{
    Handle h = TbResourceGet(kCharListType, id);
    if (h == nullptr || *h == nullptr || index < 1)
        return 0;
    // A count (in host order once loaded), then the characters.
    const int32_t size = TbHandleGetSize(h);
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    if (size < 2)
        return 0;
    int16_t stored = 0;
    std::memcpy(&stored, p, 2);
    // The stored count is held to the bytes really present after the 2-byte count: a 10-byte list
    // claiming 20 characters yields 8. Index 1 is then p[2], the first byte after the count.
    const int32_t count = std::min<int32_t>(stored, size - 2);
    return index <= count ? p[1 + index] : 0;
}

uint8_t ChartDecimalChar()
{
    const ChartGlobals* g = TheChartGlobals();
    return g != nullptr && g->decimalChar > 0 && g->decimalChar < 256 ? uint8_t(g->decimalChar) : uint8_t('.');
}

void ChartIntToText(int32_t value, uint8_t* out) { SetFrom(std::to_string(value), out); }

void ChartRealToText(double value, int16_t decimals, uint8_t* out)
{
    // 400 bytes hold the longest result: a sign, 309 digits, the point and 30 decimals come to 341
    // characters.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp<int>(decimals, 0, 30), value);
    std::string s = buffer;
    std::replace(s.begin(), s.end(), '.', char(ChartDecimalChar()));
    SetFrom(s, out);
}

void ChartFixedToText(Fixed value, int16_t decimals, uint8_t* out)
{
    ChartRealToText(value / 65536.0, decimals, out);
    // Holds the text to 15 characters by cutting its end, so a caller asking for many decimals
    // loses the last ones. A value of 0x18000 with 2 decimals is 1.50.
    out[0] = std::min<uint8_t>(out[0], 15);
}

void ChartTrimZeros(uint8_t* text)
{
    const uint8_t point = ChartDecimalChar();
    // Without a decimal separator the zeros are part of the number, so "100" must stay as it is.
    if (ChartStrFindChar(point, 1, text[0], text) == 0xFFFF)
        return;
    while (text[0] > 0 && text[text[0]] == '0')
        --text[0];
    // The separator goes once no decimals are left: "3.000" becomes "3." and then "3", while
    // "2.500" stops at "2.5".
    if (text[0] > 0 && text[text[0]] == point)
        --text[0];
}

bool ChartTextToReal(const uint8_t* text, double* value)
{
    std::string s(reinterpret_cast<const char*>(text + 1), text[0]);
    const char point = char(ChartDecimalChar());
    // Undoes the replacement made by ChartRealToText, since strtod is given a point as the
    // separator.
    if (point != '.')
        std::replace(s.begin(), s.end(), point, '.');
    const size_t first = s.find_first_not_of(' ');
    const size_t last = s.find_last_not_of(' ');
    *value = 0;
    if (first == std::string::npos)
        return false;
    s = s.substr(first, last - first + 1);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The whole trimmed text must be a number: "12abc" fails because parsing stops at "a". On
    // failure *value stays at the 0 set above.
    if (end == s.c_str() || *end != 0)
        return false;
    *value = v;
    return true;
}

// Adds half of 65536 before the shift, so halves go upwards: 1.5 gives 2 and -1.5 gives -1. The
// 64-bit sum keeps values near the top of the range from overflowing.
int32_t ChartFixedToInt(Fixed value) { return int32_t((int64_t(value) + 0x8000) >> 16); }

int32_t ChartToStep(int32_t value, int32_t step)
{
    if (step == 0)
        return value;
    // Working on 64-bit magnitudes lets INT32_MIN be negated and makes rounding the same on both
    // sides of zero.
    const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
    const int64_t s = step < 0 ? -int64_t(step) : int64_t(step);
    int64_t q = magnitude / s;
    // More than half a step is needed to round away from zero: with step 10, 5 gives 0, 6 gives 10
    // and -6 gives -10.
    if (2 * (magnitude % s) > s)
        ++q;
    const int64_t out = (value < 0 ? -q : q) * s;
    return int32_t(std::clamp<int64_t>(out, INT32_MIN, INT32_MAX));
}

void ChartClearBytes(void* p, int32_t count)
{
    if (p != nullptr && count > 0)
        std::memset(p, 0, size_t(count));
}

bool ChartBytesEqual(const void* a, const void* b, int32_t count)
{
    // Zero bytes compare equal even for null pointers, so this test has to come before the null
    // test.
    if (count <= 0)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    return std::memcmp(a, b, size_t(count)) == 0;
}

OSErr ChartResize(Handle h, int32_t size)
{
    if (!ChartIsValidHandle(h))
        return -109;
    if (size < 0)
        return -50;
    const int32_t before = TbHandleGetSize(h);
    ChartSetHandleSize(h, size);
    const OSErr error = TbMemErrorGet();
    // Clears from the old end on, through a pointer read after the resize. Shrinking clears
    // nothing.
    if (error == 0 && size > before)
        std::memset(reinterpret_cast<uint8_t*>(*h) + before, 0, size_t(size - before));
    return error;
}

OSErr ChartDeleteBytes(Handle h, int32_t offset, int32_t count)
{
    if (!ChartIsValidHandle(h))
        return -109;
    const int32_t size = TbHandleGetSize(h);
    if (offset < 0 || count < 0 || offset > size)
        return -50;
    // A count beyond the end removes just the rest: size 10, offset 8 and count 5 remove 2 bytes.
    count = std::min(count, size - offset);
    auto* p = reinterpret_cast<uint8_t*>(*h);
    // The tail is closed up before the block shrinks; in the other order its last bytes would
    // already be cut off.
    std::memmove(p + offset, p + offset + count, size_t(size - offset - count));
    return ChartResize(h, size - count);
}

OSErr ChartInsertBytes(Handle h, int32_t offset, int32_t count)
{
    if (!ChartIsValidHandle(h))
        return -109;
    const int32_t size = TbHandleGetSize(h);
    if (offset < 0 || count < 0 || offset > size)
        return -50;
    const OSErr error = ChartResize(h, size + count);
    if (error != 0)
        return error;
    auto* p = reinterpret_cast<uint8_t*>(*h);
    // The block must grow before the tail moves up into the new room. The ranges can overlap,
    // hence memmove, and the gap is cleared afterwards because it still holds old bytes.
    std::memmove(p + offset + count, p + offset, size_t(size - offset));
    std::memset(p + offset, 0, size_t(count));
    return 0;
}

OSErr ChartAppendSix(Handle h, const uint8_t* six)
{
    if (!ChartIsValidHandle(h))
        return -109;
    const int32_t size = TbHandleGetSize(h);
    const OSErr error = ChartResize(h, size + 6);
    // The six bytes start at the old end. If growing fails nothing is written.
    if (error == 0)
        std::memcpy(reinterpret_cast<uint8_t*>(*h) + size, six, 6);
    return error;
}

Handle ChartNewWordList(int32_t count)
{
    if (count < 0)
        return nullptr;
    Handle h = ChartNewHandle(2 * count + 6);
    if (h == nullptr)
        return nullptr;
    // The block is made two bytes larger and then cut to its real size: for count 3 it is 12
    // bytes, then 10, four for the count and six for the words. Callers fill in the words.
    ChartSetHandleSize(h, 2 * count + 4);
    std::memcpy(*h, &count, 4);
    return h;
}

// Key n is bit n % 8 of byte n / 8, as in ChartKeyDown. These masks therefore test keys 56, 58, 59
// and 55; the last is bit 7 of byte 6.
bool ChartShiftDown(const uint8_t* keyMap) { return (keyMap[7] & 0x01) != 0; }
bool ChartOptionDown(const uint8_t* keyMap) { return (keyMap[7] & 0x04) != 0; }
bool ChartControlDown(const uint8_t* keyMap) { return (keyMap[7] & 0x08) != 0; }
bool ChartCommandDown(const uint8_t* keyMap) { return (keyMap[6] & 0x80) != 0; }
bool ChartAllModifiersDown(const uint8_t* keyMap)
{
    return ChartShiftDown(keyMap) && ChartOptionDown(keyMap) && ChartControlDown(keyMap) && ChartCommandDown(keyMap);
}
bool ChartKeyDown(const uint8_t* keyMap, int16_t keyCode)
{
    return keyCode >= 0 && keyCode < 128 && ((keyMap[keyCode / 8] >> (keyCode % 8)) & 1) != 0;
}

bool ChartModifierNow(bool (*test)(const uint8_t*))
{
    uint8_t map[16] = {};
    TbKeyboardGetState(map);
    return test(map);
}

Handle ChartScrapGet(ResType type)
{
    Handle h = ChartNewHandle(0);
    if (h == nullptr)
        return nullptr;
    // Reading the scrap can resize the handle, so it is unlocked for the call and locked again
    // before it is returned.
    ChartHUnlock(h);
    int32_t offset = 0;
    // A negative result empties the handle. A null return therefore means that no memory was had,
    // and a handle of size 0 that no data came; the caller owns the handle.
    if (TbScrapGet(h, type, &offset) < 0)
        TbHandleSetSize(h, 0);
    ChartHLock(h);
    return h;
}

OSErr ChartScrapPut(ResType type, Handle data)
{
    if (!ChartIsValidHandle(data) || *data == nullptr)
        return -109;
    return TbScrapPut(TbHandleGetSize(data), type, *data);
}

ChartPageSize ChartGetPageSize(Handle printRecord)
{
    // Rectangles run top, left, bottom, right. The default page is 756 by 576 points, and the
    // 18-point margin around it makes the paper 792 by 612. This answer stands for a missing,
    // short or unusable record.
    ChartPageSize size { { 0, 0, 756, 576 }, { -18, -18, 774, 594 }, 576 << 16, 756 << 16 };
    if (!ChartIsValidHandle(printRecord) || *printRecord == nullptr || TbHandleGetSize(printRecord) < kPrintRecordSize)
        return size;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*printRecord);
    const int32_t vRes = PrintRecordGet16(p, kPrintVerticalResolution);
    const int32_t hRes = PrintRecordGet16(p, kPrintHorizontalResolution);
    if (vRes <= 0 || hRes <= 0)
        return size;
    auto scaled = [&](int32_t at) {
        // Converts device dots to points: 3000 dots at 300 per inch become 720. The product is
        // formed in 32 bits and divided last to keep precision.
        const auto v = [&](int32_t o, int32_t res) { return int16_t(int32_t(PrintRecordGet16(p, at + o)) * 72 / res); };
        return TbRect { v(0, vRes), v(2, hRes), v(4, vRes), v(6, hRes) };
    };
    size.page = scaled(kPrintPageRect);
    size.paper = scaled(kPrintPaperRect);
    // Taken from the page rectangle, not the paper, as whole points in the upper 16 bits.
    size.width = Fixed(int32_t(size.page.right - size.page.left) << 16);
    size.height = Fixed(int32_t(size.page.bottom - size.page.top) << 16);
    return size;
}
