/*
 * Turns a chart document into a byte stream and back, for files, for handles and for blocks
 * appended to other data. Writer appends fields to a vector and Reader takes them with bounds
 * checks; both stop at their first error and can work in reversed byte order, which reading
 * detects from the magic number. Settings, the object list and the editions follow in that order,
 * with groups recursing through WriteList and ReadList. What a handle refers to is written in
 * place and rebuilt on reading. Install changes the document's settings and objects after the
 * wanted parts have been read without error.
 */
#include "plugins/chart/ChartDocumentFile.h"

#include "host/Files.h"
#include "host/SafeFile.h"
#include "plugins/chart/Chart3D.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ColumnChart.h"
#include "support/data/RealConversions.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The settings are stored byte for byte at their size in memory, and ReadSettingsPart refuses
// another length. Adding or resizing a field of ChartSettings therefore makes documents already
// stored unreadable.
constexpr int32_t kSettingsSize = int32_t(sizeof(ChartSettings));
constexpr int32_t kPrintRecordSize = 120;
constexpr int32_t kMaxTextLength = 32760;
constexpr int32_t kMaxPoints = 32760;
// A stored object record may be longer than the size of its kind by up to these 264 bytes;
// ReadObject refuses anything beyond that.
constexpr int32_t kMaxLinkBlock = 8 + 256;
// The deepest nesting of groups the reader accepts. It bounds the mutual recursion of ReadList and
// ReadObject, so a stream cannot exhaust the stack.
constexpr int32_t kMaxGroupDepth = 64;
// The writer puts out a head of 226 bytes. The reader takes from 1 to 226, and a head of exactly
// 126 gets two more bytes filled in.
constexpr int32_t kHeadSize = 226;
constexpr int32_t kOldHeadSize = 126;
constexpr int32_t kCommonSize = 64;
// The size of a format entry in memory: 15 plain bytes, then a text handle at +16. In the stream
// the handle gives way to a sized block.
constexpr int32_t kFormatEntry = 20;
// A real takes 10 bytes in the stream but 8 in memory as a double. In a chart's head each real's
// slot is 10 wide, so the head has the same length in both places.
constexpr int32_t kExtendedSize = 10;
constexpr int16_t kErrMemory = -108;

// The casts to unsigned keep the right shift from dragging the sign bit in: 0x80FF becomes 0xFF80.
int16_t Swap16(int16_t v) { return int16_t(uint16_t(uint16_t(v) << 8 | uint16_t(v) >> 8)); }
// Each byte is moved to its mirrored place: 0x01020304 gives 0x04000000, 0x00030000, 0x0200 and
// 0x01, together 0x04030201. Swapping twice restores the value, so one routine serves both
// directions.
int32_t Swap32(int32_t v)
{
    const uint32_t u = uint32_t(v);
    return int32_t(u << 24 | (u & 0xFF00) << 8 | (u >> 8 & 0xFF00) | u >> 24);
}

// The value goes through memcpy because the offsets may be odd, as with the settings' words at 1
// and 53, where a direct int16_t access would be misaligned.
void SwapAt16(uint8_t* p, int32_t at)
{
    int16_t v;
    std::memcpy(&v, p + at, 2);
    v = Swap16(v);
    std::memcpy(p + at, &v, 2);
}
void SwapAt32(uint8_t* p, int32_t at)
{
    int32_t v;
    std::memcpy(&v, p + at, 4);
    v = Swap32(v);
    std::memcpy(p + at, &v, 4);
}
void SwapWords(uint8_t* p, int32_t at, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        SwapAt16(p, at + 2 * i);
}
void SwapLongs(uint8_t* p, int32_t at, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        SwapAt32(p, at + 4 * i);
}

// A line style's integers (the shade of kind 1 and the width); a fill has no width.
void SwapStyle(uint8_t* p, int32_t at, bool withWidth)
{
    // The kind is a single byte, so it can be tested before or after the other fields are swapped.
    // In other kinds the bytes at +6 are left as they are.
    if (p[at] == 1)
        SwapAt16(p, at + 6);
    // The width at +14 lies past the end of a 14-byte fill. Passing true for a fill would swap the
    // first two bytes of whatever follows it.
    if (withWidth)
        SwapAt16(p, at + 14);
}

int32_t Get32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void Put32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// The handle must be known to the chart's own memory and have a block behind it. The order
// matters: the handle is dereferenced after the validity check has passed.
bool Live(Handle h) { return h != nullptr && ChartIsValidHandle(h) && *h != nullptr; }
int32_t SizeOf(Handle h) { return Live(h) ? TbHandleGetSize(h) : 0; }

// --- Writing ---

class Writer {
public:
    // The writer keeps a reference to the caller's vector and appends to what is there, so the
    // vector must outlive it and may already hold a header.
    Writer(std::vector<uint8_t>& out, bool swap) : out_(out), swap_(swap) {}
    // The first error stays, and later calls add nothing. A long run of writes can therefore be
    // made without checks and tested once at the end.
    int16_t error = 0;

    void Bytes(const void* p, int32_t n)
    {
        if (error != 0)
            return;
        // A length of zero is an error too, not an empty write. Callers that may have nothing to
        // write test n > 0 first, as Block does.
        if (n <= 0) {
            error = kChartErrWriteLength;
            return;
        }
        const auto* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void U8(uint8_t v) { Bytes(&v, 1); }
    void I16(int16_t v)
    {
        if (swap_)
            v = Swap16(v);
        Bytes(&v, 2);
    }
    void I32(int32_t v)
    {
        if (swap_)
            v = Swap32(v);
        Bytes(&v, 4);
    }
    void Real(double v)
    {
        // The extended bytes are written as DoubleToExtended gives them, whichever order the
        // stream is in; Reader::Real takes them back the same way.
        uint8_t e[kExtendedSize];
        DoubleToExtended(v, e);
        Bytes(e, kExtendedSize);
    }
    // A record's bytes with its integer fields put in the stream's order.
    template <typename F> void Record(const uint8_t* p, int32_t n, F swapFields)
    {
        // The swap is done on a copy, so the live record stays in host order.
        std::vector<uint8_t> copy(p, p + n);
        if (swap_)
            swapFields(copy.data());
        Bytes(copy.data(), n);
    }
    // A sized block: -1 for none, the count and the bytes otherwise.
    void Block(Handle h)
    {
        // The reader makes a null handle from -1 and an empty handle from 0, so a missing block
        // and an empty one stay distinct through a round trip.
        if (!Live(h)) {
            I32(-1);
            return;
        }
        const int32_t n = TbHandleGetSize(h);
        I32(n);
        if (n > 0)
            Bytes(*h, n);
    }
    bool Swapping() const { return swap_; }
    size_t Size() const { return out_.size(); }
    uint8_t* At(size_t at) { return out_.data() + at; }

private:
    std::vector<uint8_t>& out_;
    bool swap_;
};

// Swaps the integers of the packed settings by their byte offsets and leaves the single bytes
// between them alone. The same call serves writing and reading. The offsets follow the layout of
// ChartSettings, so moving a field there means changing them here.
void SwapSettings(uint8_t* s)
{
    SwapWords(s, 1, 3);
    SwapLongs(s, 7, 5);
    SwapLongs(s, 29, 6);
    SwapWords(s, 53, 4);
    SwapLongs(s, 61, 6);
    SwapAt32(s, 107);
    SwapLongs(s, 111, 2);
    SwapAt16(s, 119);
    SwapWords(s, 123, 3);
    SwapStyle(s, 133, true);
    SwapStyle(s, 149, false);
    SwapAt32(s, 163);
    SwapAt32(s, 169);
    SwapAt16(s, 173);
    SwapLongs(s, 175, 2);
    SwapWords(s, 183, 2);
    SwapWords(s, 187, 12);
    SwapLongs(s, 739, 4);
}

// An object record's integers by its kind.
void SwapObjectRecord(uint8_t* r, int32_t size)
{
    // Six longs from 4 to 27 and the word at 28 are common to every kind. The kind itself is the
    // byte at 0, which reads the same in either order.
    SwapLongs(r, 4, 6);
    SwapAt16(r, 28);
    switch (r[0]) {
    case kChartObjText:
        // The style at 60 ends with its width at 74 and 75, so a record shorter than 76 bytes does
        // not hold it whole.
        if (size >= 76)
            SwapStyle(r, 60, true);
        break;
    case kChartObjPicture:
        // Two words from 58 reach to byte 61, hence the 62.
        if (size >= 62)
            SwapWords(r, 58, 2);
        break;
    case kChartObjRect:
    case kChartObjPolygon:
    case kChartObjArc:
        SwapStyle(r, 30, true);
        SwapStyle(r, 46, false);
        // The three shapes share the line style at 30 and the fill at 46; what follows from 60
        // differs. A polygon has its points handle there, which ClearHandleSlots zeroes, so it is
        // not swapped.
        if (r[0] == kChartObjRect)
            SwapAt32(r, 60);
        if (r[0] == kChartObjArc) {
            SwapLongs(r, 60, 4);
            SwapWords(r, 76, 2);
        }
        break;
    case kChartObjLine:
        SwapStyle(r, 30, true);
        SwapLongs(r, 48, 4);
        break;
    case kChartObjImage:
        SwapAt32(r, 56);
        SwapWords(r, 60, 2);
        SwapWords(r, 72, 9);
        SwapAt32(r, 92);
        SwapAt16(r, 96);
        break;
    default: break;
    }
}

// The handle slots of a record, which carry no meaning in the stream.
void ClearHandleSlots(uint8_t* r)
{
    // WriteObject calls this on its copy so that memory values stay out of the stream. ReadObject
    // calls it on the new record before anything can fail, so that releasing a half-read object
    // does not follow a value that came from the file.
    switch (r[0]) {
    case kChartObjText:
        std::memset(r + 30, 0, 22 + 8);
        break;
    case kChartObjPicture:
        std::memset(r + 30, 0, 22);
        Put32(r + 54, 0);
        break;
    case kChartObjChart:
    case kChartObjGroup:
        Put32(r + 30, 0);
        break;
    case kChartObjImage:
        std::memset(r + 30, 0, 22);
        Put32(r + 52, 0);
        break;
    case kChartObjPolygon:
        Put32(r + 60, 0);
        break;
    default: break;
    }
}

// Declared ahead because WriteObject calls it for a group's members while it calls WriteObject for
// each entry.
void WriteList(ChartDocument& doc, Writer& w, Handle list, int32_t depth);

// Writes a column as kind, entry size, count and entries. ReadColumn must match it kind by kind,
// including the entry sizes it checks.
void WriteColumn(Writer& w, Handle column)
{
    // A missing column, or one too short for its header, goes out as -1, 0, 0. ReadColumn turns
    // that exact triple back into a null handle.
    if (!Live(column) || TbHandleGetSize(column) < kChartColumnHeader) {
        w.I16(-1);
        w.I16(0);
        w.I32(0);
        return;
    }
    const int16_t kind = ChartColumnKindOf(column);
    const int16_t size = ChartColumnEntrySize(column);
    // The stored count is held to what the handle has room for: with 8-byte entries and 30 bytes
    // after the header, at most 3. An entry size of zero or less gives no entries and avoids the
    // division.
    const int32_t count = std::clamp<int32_t>(ChartColumnCount(column), 0,
        size > 0 ? (TbHandleGetSize(column) - kChartColumnHeader) / size : 0);
    const uint8_t* e = reinterpret_cast<const uint8_t*>(*column) + kChartColumnHeader;
    w.I16(kind);
    // Reals are announced with their 10 bytes in the stream, although the entry in memory takes 8.
    // For other kinds the size in memory is written.
    w.I16(kind == kChartValueReal ? int16_t(kExtendedSize) : size);
    w.I32(count);
    for (int32_t i = 0; i < count; ++i, e += size) {
        switch (kind) {
        case kChartValueReal: {
            double v;
            std::memcpy(&v, e, 8);
            w.Real(v);
            break;
        }
        // A text entry is an i16 length and a handle at +2. The length is left out, since
        // ReadColumn takes it again from the size of the block.
        case kChartValueText: w.Block(ChartHandleOf(Get32(e + 2))); break;
        case kChartValueDate:
            for (int k = 0; k < 3; ++k) {
                int16_t v;
                std::memcpy(&v, e + 2 * k, 2);
                w.I16(v);
            }
            break;
        case kChartValueInteger: {
            int16_t v;
            std::memcpy(&v, e, 2);
            w.I16(v);
            break;
        }
        case 3:
        case kChartValueLong:
        case kChartValueTime: w.I32(Get32(e)); break;
        // Remaining kinds, such as strings and booleans, go out as raw bytes with no change of
        // order.
        default: w.Bytes(e, size); break;
        }
    }
}

// A list of fixed entries: i16 count, then the entries.
void WriteStyleList(Writer& w, Handle list, int32_t entrySize, bool widths)
{
    if (!Live(list) || TbHandleGetSize(list) < 2) {
        w.I16(0);
        return;
    }
    int16_t n = 0;
    std::memcpy(&n, *list, 2);
    // The count cannot exceed the whole entries the handle holds: 30 bytes with 14-byte entries
    // allow (30 - 2) / 14 = 2.
    n = int16_t(std::clamp<int32_t>(n, 0, (TbHandleGetSize(list) - 2) / entrySize));
    w.I16(n);
    for (int16_t i = 0; i < n; ++i)
        w.Record(reinterpret_cast<const uint8_t*>(*list) + 2 + i * entrySize, entrySize,
            [&](uint8_t* e) { SwapStyle(e, 0, widths); });
}

// The label style list as its block holds it: the i16 count, then per entry the text
// style's three words (its colour, as every style's, as it stands) and the fill's
// shade. `toHost` when it was read in the other order. A count beyond the bytes stops
// at the last whole entry.
void SwapLabelStyles(uint8_t* p, int32_t size, bool toHost)
{
    if (size < 2)
        return;
    // The count has to be used in host order. Going out, it is read before it is swapped; coming
    // in, further down, it is swapped first and then read.
    if (!toHost) {
        int16_t n = 0;
        std::memcpy(&n, p, 2);
        SwapAt16(p, 0);
        for (int32_t i = 0; i < n && 2 + (i + 1) * kChartLabelStyleSize <= size; ++i) {
            SwapStyle(p + 2 + i * kChartLabelStyleSize, kChartLabelFillAt, false);
            SwapWords(p + 2 + i * kChartLabelStyleSize, 0, 3);
        }
        return;
    }
    SwapAt16(p, 0);
    int16_t n = 0;
    std::memcpy(&n, p, 2);
    for (int32_t i = 0; i < n && 2 + (i + 1) * kChartLabelStyleSize <= size; ++i) {
        SwapWords(p + 2 + i * kChartLabelStyleSize, 0, 3);
        SwapStyle(p + 2 + i * kChartLabelStyleSize, kChartLabelFillAt, false);
    }
}

// The label blocks of a chart record's type block: the 26-byte ones, then the 30-byte
// ones whose text handle is at +26.
struct LabelBlocks {
    int32_t first;
    int32_t shorts;
};
// A 2D record has two blocks of each length, starting at the type block. A 3D record has three of
// each, starting 8 bytes later.
LabelBlocks LabelsOf(bool twoD) { return { kCrTypeBlock + (twoD ? 0 : 8), twoD ? 2 : 3 }; }
// The offset, from the start of the record, of the text handle in long block i. For a 2D record
// and i = 1 it is first + 52 + 30 plus the handle's place in the block.
int32_t TitleHandleAt(const LabelBlocks& b, int32_t i) { return b.first + b.shorts * 26 + i * 30 + kCrTitleBlockHandle; }

// The tail is a buffer whose first byte is the record's byte at base, so base is taken off each
// record offset.
void SwapLabelBlocks(uint8_t* tail, int32_t base, const LabelBlocks& b)
{
    for (int32_t i = 0; i < 2 * b.shorts; ++i) {
        // Short blocks come first, 26 bytes apart, then the long ones, 30 apart. With two shorts,
        // i = 3 gives first + 2 * 26 + 1 * 30 = first + 82.
        const int32_t at = (i < b.shorts ? b.first + i * 26 : b.first + b.shorts * 26 + (i - b.shorts) * 30) - base;
        SwapStyle(tail, at, true);
        SwapWords(tail, at + kCrLabelBlockText, 3);
    }
}

// The 3D record's own fields of the tail: the view angles, the label and title
// rectangles, the grid and wall styles, the view block and the plot.
void Swap3DTail(uint8_t* tail, int32_t base)
{
    SwapAt32(tail, kCr3DHoriz - base);
    SwapAt32(tail, kCr3DVert - base);
    SwapWords(tail, kCr3DLabelBounds - base, 24);
    // For each axis a grid holds two line styles, at +1 and +18, and a wall holds a line style
    // with a 14-byte fill after it at +16. The fill is swapped without a width.
    for (int32_t axis = 0; axis < 3; ++axis) {
        SwapStyle(tail, kCr3DGrids + axis * kCr3DGridSize + 1 - base, true);
        SwapStyle(tail, kCr3DGrids + axis * kCr3DGridSize + 18 - base, true);
        SwapStyle(tail, kCr3DWalls + axis * kCr3DWallSize - base, true);
        SwapStyle(tail, kCr3DWalls + axis * kCr3DWallSize + 16 - base, false);
    }
    for (int32_t i = 0; i < 34; ++i)
        SwapAt32(tail, kCr3DView + 4 * i - base);
    SwapWords(tail, kCr3DPlot - base, 4);
}

// Swaps the head's integers, each group guarded by the offset where it ends. A shorter head from
// the stream then has no field touched that was not read. Reals are not handled here, since they
// have their own conversion.
void SwapHead(uint8_t* h, int32_t size)
{
    if (size >= 8)
        SwapAt32(h, 4);
    if (size >= 32)
        SwapWords(h, 8, 12);
    if (size >= 44)
        SwapWords(h, 36, 4);
    if (size >= 90)
        SwapAt16(h, 88);
    if (size >= 102)
        SwapAt16(h, 100);
    // The long at 122 ends at 126, so it is still swapped in a head of the old size.
    if (size >= 126)
        SwapAt32(h, 122);
    if (size >= kHeadSize) {
        SwapAt16(h, kCrTitles);
        SwapAt16(h, kCrTitles + kCrTitleSize);
    }
}

// Writes a chart in the order ReadChartRecord takes it: flag, head, common block with formats,
// fill and line styles, series, categories and names, type block, label texts, label styles, the
// type's data. A change on one side needs the same change on the other.
void WriteChart(ChartDocument& doc, Writer& w, Handle object)
{
    Handle record = ChartRecordOfObject(object);
    uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr) {
        // A chart object without a record keeps its place as an empty 2D chart.
        std::vector<uint8_t> empty(kChartRecord2DSize, 0);
        empty[kCr2DFlag] = 1;
        w.U8(1);
        w.I16(int16_t(kHeadSize));
        w.Bytes(empty.data(), kHeadSize);
        w.I16(int16_t(kCommonSize));
        w.Bytes(empty.data() + kCrCommon, kCommonSize);
        // The four zero counts stand for formats, fill styles, line styles and series, and the two
        // missing columns for categories and names.
        for (int i = 0; i < 4; ++i)
            w.I16(0);
        for (int i = 0; i < 2; ++i)
            WriteColumn(w, nullptr);
        w.Bytes(empty.data() + kCrTypeBlock, kChartRecord2DSize - kCrTypeBlock);
        // Two missing label texts, as a 2D record has two, then missing label styles and missing
        // type data. Without these four lengths the reader would take the next object's bytes for
        // them.
        for (int i = 0; i < 2; ++i)
            w.I32(-1);
        w.I32(-1);
        w.I32(-1);
        return;
    }
    const bool twoD = r[kCr2DFlag] != 0;
    const int32_t size = twoD ? kChartRecord2DSize : kChartRecord3DSize;
    // The work is done on a copy padded with zeros to the full size of its kind, so a shorter
    // record can still be read at the fixed offsets, and clearing the title handles leaves the
    // chart as it was.
    std::vector<uint8_t> bytes(r, r + std::min<int32_t>(size, TbHandleGetSize(record)));
    bytes.resize(size_t(size), 0);
    uint8_t* b = bytes.data();
    // The titles' strings refreshed from their texts.
    for (int32_t t = 0; t < 2; ++t) {
        uint8_t* title = b + kCrTitles + t * kCrTitleSize;
        Handle text = ChartHandleOf(Get32(title + 2));
        if (Live(text)) {
            // A title has its handle at +2, a length byte at +6 and the characters from +7, so the
            // text is cut to what is left of kCrTitleSize after those 7 bytes.
            const int32_t n = std::min<int32_t>(TbHandleGetSize(text), kCrTitleSize - 7);
            title[6] = uint8_t(n);
            std::memcpy(title + 7, *text, size_t(n));
        }
        Put32(title + 2, 0);
    }
    w.U8(twoD ? 1 : 0);
    w.I16(int16_t(kHeadSize));
    // The head, its reals as extended.
    std::vector<uint8_t> head(b, b + kHeadSize);
    if (w.Swapping())
        SwapHead(head.data(), kHeadSize);
    size_t at = 0;
    // Walks the real slots in rising order: the bytes between them are copied from the swapped
    // head, and each real is converted. The offset then moves on 10 bytes past the start of the
    // slot, not 8.
    for (int32_t real : kChartHeadReals) {
        if (real > int32_t(at))
            w.Bytes(head.data() + at, real - int32_t(at));
        double v;
        // The double is taken from b, which is still in host order.
        std::memcpy(&v, b + real, 8);
        w.Real(v);
        at = size_t(real + kExtendedSize);
    }
    w.Bytes(head.data() + at, kHeadSize - int32_t(at));

    // The common block and its format list (each entry's text as a block).
    Handle formats = ChartHandleOf(Get32(b + kCrCommonFormats));
    w.I16(int16_t(kCommonSize));
    std::vector<uint8_t> common(b + kCrCommon, b + kCrCommon + kCommonSize);
    // The last four bytes of the common block are cleared in the copy. The rest goes out as it
    // stands in either byte order, and the reader takes it back likewise.
    Put32(common.data() + 60, 0);
    w.Bytes(common.data(), kCommonSize);
    int16_t n = 0;
    if (Live(formats) && TbHandleGetSize(formats) >= 2) {
        std::memcpy(&n, *formats, 2);
        n = int16_t(std::clamp<int32_t>(n, 0, (TbHandleGetSize(formats) - 2) / kFormatEntry));
    }
    w.I16(n);
    for (int16_t i = 0; i < n; ++i) {
        const uint8_t* e = reinterpret_cast<const uint8_t*>(*formats) + 2 + i * kFormatEntry;
        // Byte 15 of the entry is not stored. The reader counts on 15 bytes followed by a block.
        w.Bytes(e, 15);
        w.Block(ChartHandleOf(Get32(e + 16)));
    }
    WriteStyleList(w, ChartHandleOf(Get32(b + kCrFillStyles)), 14, false);
    WriteStyleList(w, ChartHandleOf(Get32(b + kCrLineStyles)), 16, true);

    // The values: the series list with each series' column, the categories, the names.
    Handle series = ChartHandleOf(Get32(b + kCrSeries));
    // Series are numbered from 1, here and in the reader.
    const int16_t count = Live(series) ? ChartSeriesCount(series) : 0;
    w.I16(count);
    for (int16_t i = 1; i <= count; ++i) {
        ChartSeriesEntry entry {};
        ChartGetSeries(series, i, &entry);
        w.I16(entry.source);
        w.Block(ChartHandleOf(entry.formula));
        WriteColumn(w, ChartHandleOf(entry.column));
    }
    WriteColumn(w, ChartHandleOf(Get32(b + kCrCategories)));
    WriteColumn(w, ChartHandleOf(Get32(b + kCrNames)));

    // The type's own data as the type gives it: a handle it keeps there (its geometry)
    // is never written, and the reader hands the block back to the type.
    Handle typeData = nullptr;
    ChartTypeMessage(&doc, kChartMsgSaveData, &typeData, nullptr, record);
    // From here b points at the live record, no longer at the padded copy. It is taken after the
    // message, so that it holds even if the type changed or moved the record while saving.
    b = reinterpret_cast<uint8_t*>(*record);
    // A 3D type's block goes out in the order the stream is written in.
    if (const Chart3DType* t = twoD ? nullptr : Chart3DTypeOf(b[kCrType]);
        t != nullptr && t->swapBlock != nullptr && w.Swapping() && typeData != nullptr && *typeData != nullptr &&
        TbHandleGetSize(typeData) >= t->blockSize)
        t->swapBlock(reinterpret_cast<uint8_t*>(*typeData));
    if (twoD && w.Swapping() && typeData != nullptr && *typeData != nullptr)
        ChartSwap2DTypeBlock(record, reinterpret_cast<uint8_t*>(*typeData), TbHandleGetSize(typeData), false);

    // The type block as stored, then the label texts and the label styles.
    const LabelBlocks labels = LabelsOf(twoD);
    std::vector<uint8_t> tail(b + kCrTypeBlock, b + size);
    // The handles are cleared in the tail but not in b, from which the label texts are still read
    // further down.
    for (int32_t i = 0; i < labels.shorts; ++i)
        Put32(tail.data() + TitleHandleAt(labels, i) - kCrTypeBlock, 0);
    if (twoD && size >= kCrTypeData2D + 4) {
        uint8_t first[4] = {};
        // These four bytes come from the type's saved data after its swap, so they are already in
        // the stream's order. With fewer than four bytes saved, zeros are written.
        if (typeData != nullptr && *typeData != nullptr && TbHandleGetSize(typeData) >= 4)
            std::memcpy(first, *typeData, 4);
        std::memcpy(tail.data() + (kCrTypeData2D - kCrTypeBlock), first, 4);
        // A picture chart's list is a handle too; its pictures follow the block.
        if (b[kCrType] == 3 && size >= kCrTypeData2D + kPictureList + 4)
            std::memset(tail.data() + (kCrTypeData2D + kPictureList - kCrTypeBlock), 0, 4);
    }
    if (w.Swapping()) {
        SwapLabelBlocks(tail.data(), kCrTypeBlock, labels);
        if (!twoD)
            Swap3DTail(tail.data(), kCrTypeBlock);
    }
    w.Bytes(tail.data(), int32_t(tail.size()));
    for (int32_t i = 0; i < labels.shorts; ++i)
        w.Block(ChartHandleOf(Get32(b + TitleHandleAt(labels, i))));
    // In the host's order the list can go out as it is. For the other order a copy is swapped and
    // written with its length in front, which gives the same layout as Block.
    if (Handle styles = ChartHandleOf(Get32(b + kCrLabelStyles)); Live(styles) && w.Swapping()) {
        const int32_t n = TbHandleGetSize(styles);
        std::vector<uint8_t> copy(reinterpret_cast<const uint8_t*>(*styles),
                                  reinterpret_cast<const uint8_t*>(*styles) + n);
        SwapLabelStyles(copy.data(), n, false);
        w.I32(n);
        if (n > 0)
            w.Bytes(copy.data(), n);
    } else {
        w.Block(styles);
    }

    // The type's own data.
    w.Block(typeData);
    if (typeData != nullptr)
        ChartDisposeHandle(typeData);
}

// Writes the record's size, the record and then what its kind keeps in handles. The object must be
// a valid one, which WriteList has checked. Kinds without handles end with the record.
void WriteObject(ChartDocument& doc, Writer& w, Handle object, int32_t depth)
{
    const ChartObject* o = ChartObjectOf(object);
    const int32_t size = TbHandleGetSize(object);
    std::vector<uint8_t> record(reinterpret_cast<const uint8_t*>(o), reinterpret_cast<const uint8_t*>(o) + size);
    // The slots are cleared while the record is in host order; the contents behind them are read
    // from the live object below.
    ClearHandleSlots(record.data());
    w.I32(size);
    w.Record(record.data(), size, [&](uint8_t* r) { SwapObjectRecord(r, size); });
    switch (o->kind) {
    case kChartObjText: {
        // The text record and the runs as they are kept until the text is edited
        // (see the reader): in host order, the stream's layout.
        const auto* t = ChartObjectAs<ChartTextObject>(object);
        Handle text = ChartHandleOf(t->textEdit);
        // The kept record is 18 fixed bytes, an i32 text length at 18, the text from 22, an i32
        // style length and the styles. Without text and styles that makes 18 + 4 + 4 = 26, so 26
        // zero bytes stand for an empty text.
        std::vector<uint8_t> rec(26, 0);
        if (Live(text) && TbHandleGetSize(text) >= 26)
            rec.assign(*text, *text + TbHandleGetSize(text));
        // The length is held to what the record contains besides its 26 bytes of fixed parts: in a
        // record of 40 bytes at most 14 characters. This also keeps the style length that follows
        // inside the record.
        const int32_t textLength = std::clamp<int32_t>(Get32(rec.data() + 18), 0, int32_t(rec.size()) - 26);
        std::vector<uint8_t> fixed(rec.begin(), rec.begin() + 18);
        // Eight words from 2 to 17 are swapped; the first two bytes are written as they are.
        if (w.Swapping())
            SwapWords(fixed.data(), 2, 8);
        w.Bytes(fixed.data(), 18);
        w.I32(textLength);
        if (textLength > 0)
            w.Bytes(rec.data() + 22, textLength);
        const size_t styleAt = 22 + size_t(textLength);
        // The style bytes start 4 past their length. With 40 bytes and 10 characters styleAt is
        // 32, which leaves at most 4 bytes of styles.
        const int32_t styleLength = std::clamp<int32_t>(Get32(rec.data() + styleAt), 0,
            int32_t(rec.size() - styleAt) - 4);
        w.I32(styleLength);
        if (styleLength >= 2) {
            std::vector<uint8_t> style(rec.begin() + long(styleAt + 4), rec.begin() + long(styleAt + 4) + styleLength);
            uint8_t* st = style.data();
            int16_t entries;
            std::memcpy(&entries, st, 2);
            // The count is read before the swap, and clamped to the 20-byte entries that fit after
            // the two bytes of the count itself.
            entries = int16_t(std::clamp<int32_t>(entries, 0, (styleLength - 2) / 20));
            if (w.Swapping()) {
                SwapAt16(st, 0);
                for (int16_t i = 0; i < entries; ++i) {
                    uint8_t* e = st + 2 + i * 20;
                    SwapAt32(e, 0);
                    // In an entry the long at 0 and the words at 4, 6, 8, 12, 14, 16 and 18 change
                    // order. Bytes 10 and 11 are skipped.
                    SwapWords(e, 4, 3);
                    SwapAt16(e, 12);
                    SwapWords(e, 14, 3);
                }
            }
            w.Bytes(st, styleLength);
        }
        // The runs: i16 count, then each as i16 size and its bytes.
        Handle runs = ChartHandleOf(t->runs);
        if (!Live(runs) || TbHandleGetSize(runs) < 2) {
            w.I16(0);
            break;
        }
        const auto* p = reinterpret_cast<const uint8_t*>(*runs);
        const int32_t total = TbHandleGetSize(runs);
        int16_t count;
        std::memcpy(&count, p, 2);
        w.I16(count);
        int32_t at = 2;
        for (int16_t i = 0; i < count && at + 2 <= total; ++i) {
            int16_t n;
            std::memcpy(&n, p + at, 2);
            w.I16(n);
            if (n > 0 && at + 2 + n <= total)
                w.Bytes(p + at + 2, n);
            // A run takes its 2-byte size and its bytes. A negative size is counted as none, so
            // the walk cannot go backwards.
            at += 2 + std::max<int16_t>(n, 0);
        }
        break;
    }
    case kChartObjPicture: {
        Handle picture = ChartHandleOf(ChartObjectAs<ChartPictureObject>(object)->picture);
        if (!Live(picture)) {
            w.I32(-1);
            break;
        }
        const int32_t n = TbHandleGetSize(picture);
        w.I32(n);
        if (n > 0)
            w.Record(reinterpret_cast<const uint8_t*>(*picture), n, [&](uint8_t* p) {
                // The first five words of a picture change order with the stream; the data after
                // them goes out untouched. A picture shorter than those 10 bytes is left as it is.
                if (n >= 10)
                    SwapWords(p, 0, 5);
            });
        break;
    }
    case kChartObjChart: WriteChart(doc, w, object); break;
    case kChartObjImage: {
        const uint8_t* r = reinterpret_cast<const uint8_t*>(o);
        // The image handle takes bytes 52 to 55, so a record shorter than 56 has none and a
        // missing block is written.
        w.Block(size >= 56 ? ChartHandleOf(Get32(r + 52)) : nullptr);
        break;
    }
    case kChartObjPolygon: {
        Handle points = ChartHandleOf(ChartObjectAs<ChartPolygonObject>(object)->points);
        int16_t count = 0;
        if (Live(points) && TbHandleGetSize(points) >= 2)
            std::memcpy(&count, *points, 2);
        // Each point is two longs after the i16 count: a handle of 26 bytes holds at most 3. With
        // no points handle (0 - 2) / 8 truncates to 0, so the clamp still has a valid range.
        count = int16_t(std::clamp<int32_t>(count, 0, (SizeOf(points) - 2) / 8));
        w.I16(count);
        for (int16_t i = 0; i < count; ++i) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(*points) + 2 + i * 8;
            w.I32(Get32(p));
            w.I32(Get32(p + 4));
        }
        break;
    }
    case kChartObjGroup:
        WriteList(doc, w, ChartHandleOf(ChartObjectAs<ChartGroupObject>(object)->members), depth + 1);
        break;
    default: break;
    }
}

void WriteList(ChartDocument& doc, Writer& w, Handle list, int32_t depth)
{
    int16_t count = 0;
    std::vector<Handle> objects;
    const int16_t n = Live(list) ? ChartHandleListCount(list) : 0;
    // The valid objects are collected first because the count goes out ahead of them. Leaving one
    // out later would make the reader take other bytes for an object.
    for (int16_t i = 1; i <= n; ++i)
        if (Handle o = ChartHandleListEntry(list, i); ChartObjectOf(o) != nullptr)
            objects.push_back(o);
    count = int16_t(objects.size());
    w.I16(count);
    for (Handle o : objects)
        WriteObject(doc, w, o, depth);
}

void WriteSettings(ChartDocument& doc, Writer& w)
{
    w.I32(kSettingsSize);
    std::vector<uint8_t> s(reinterpret_cast<const uint8_t*>(&doc.settings),
        reinterpret_cast<const uint8_t*>(&doc.settings) + kSettingsSize);
    // The print record's handle at the end of the settings is cleared in the copy. Its contents
    // follow below, as a length of 120 and the bytes, or a length of 0.
    Put32(s.data() + 755, 0);
    w.Record(s.data(), kSettingsSize, SwapSettings);
    Handle print = ChartHandleOf(doc.settings.printRecord);
    if (Live(print) && TbHandleGetSize(print) >= kPrintRecordSize) {
        w.I16(int16_t(kPrintRecordSize));
        w.Record(reinterpret_cast<const uint8_t*>(*print), kPrintRecordSize,
            [](uint8_t* p) { SwapWords(p, 0, kPrintRecordSize / 2); });
    } else {
        w.I16(0);
    }
}

// The editions part: the document keeps none until editions are served.
void WriteEditions(Writer& w) { w.I16(0); }

// --- Reading ---

class Reader {
public:
    // The reader keeps a bare pointer and owns nothing, so the bytes must stay where they are as
    // long as it is used.
    Reader(const uint8_t* p, int32_t size) : p_(p), size_(size) {}
    // Once set, reads take nothing more and the number readers return 0. Values taken after a
    // failure are harmless zeros, but they must not be acted on before this is tested.
    int16_t error = 0;
    bool swap = false;

    void Bytes(void* out, int32_t n)
    {
        if (error != 0)
            return;
        // A zero length is an error, as in Writer::Bytes. Callers with possibly empty data skip
        // the call.
        if (n <= 0) {
            error = kChartErrReadLength;
            return;
        }
        if (n > Left()) {
            error = kChartErrReadPastEnd;
            return;
        }
        std::memcpy(out, p_ + at_, size_t(n));
        at_ += n;
    }
    uint8_t U8()
    {
        uint8_t v = 0;
        Bytes(&v, 1);
        return v;
    }
    int16_t I16()
    {
        int16_t v = 0;
        Bytes(&v, 2);
        return error == 0 && swap ? Swap16(v) : (error == 0 ? v : int16_t(0));
    }
    int32_t I32()
    {
        int32_t v = 0;
        Bytes(&v, 4);
        return error == 0 && swap ? Swap32(v) : (error == 0 ? v : 0);
    }
    double Real()
    {
        uint8_t e[kExtendedSize] = {};
        Bytes(e, kExtendedSize);
        double v = 0;
        if (error == 0)
            ExtendedToDouble(e, &v);
        return v;
    }
    // A stored length that does not fit what it fills.
    bool Refuse()
    {
        if (error == 0)
            error = kChartErrNotChartDocument;
        return false;
    }
    // A sized block: null for -1 (and for an empty block, an empty handle).
    Handle Block(bool* ok, int32_t limit = 0x7FFFFFFF)
    {
        *ok = false;
        const int32_t n = I32();
        if (error != 0)
            return nullptr;
        if (n == -1) {
            *ok = true;
            return nullptr;
        }
        // The length is checked against the bytes left before memory is asked for, so a damaged
        // length cannot cause a huge allocation. One within the limit but beyond the end reports a
        // read past the end; a negative one or one over the limit refuses the document.
        if (n < 0 || n > limit || n > Left()) {
            if (n > Left() && n >= 0 && n <= limit)
                error = kChartErrReadPastEnd;
            else
                Refuse();
            return nullptr;
        }
        // The new handle belongs to the caller. Since null may also mean a missing block, callers
        // test ok, not the handle.
        Handle h = ChartNewHandle(n);
        if (h == nullptr) {
            error = kErrMemory;
            return nullptr;
        }
        if (n > 0)
            Bytes(*h, n);
        if (error != 0) {
            ChartDisposeHandle(h);
            return nullptr;
        }
        *ok = true;
        return h;
    }
    int32_t Left() const { return size_ - at_; }
    int32_t At() const { return at_; }

private:
    const uint8_t* p_;
    int32_t size_;
    int32_t at_ = 0;
};

Handle ReadList(ChartDocument& doc, Reader& r, int32_t depth, int32_t version);

void Release(ChartDocument& doc, Handle* list) { ChartDisposeObjectList(doc, list); }

// Rebuilds one column, which the caller then owns. A null result with ok set is a column that was
// stored as missing; a null with ok false is a failure, with r.error set and the part already read
// released.
Handle ReadColumn(ChartDocument& doc, Reader& r, bool* ok)
{
    *ok = false;
    const int16_t kind = r.I16();
    const int16_t stored = r.I16();
    const int32_t count = r.I32();
    if (r.error != 0)
        return nullptr;
    if (kind == -1 && stored == 0 && count == 0) {
        *ok = true;
        return nullptr;
    }
    // The entry size a kind keeps in memory, and what each entry takes in the stream.
    int16_t size = stored;
    int32_t streamed = stored;
    switch (kind) {
    case kChartValueString:
        // A string entry is a length byte and its characters, so 256 is the longest, with 255
        // characters.
        if (stored < 1 || stored > 256)
            return r.Refuse(), nullptr;
        break;
    case kChartValueReal:
        if (stored != kExtendedSize)
            return r.Refuse(), nullptr;
        // The stream has 10 bytes for each real and the column 8, so from here size and streamed
        // differ.
        size = 8;
        break;
    case kChartValueText:
        if (stored != 6)
            return r.Refuse(), nullptr;
        // Each text takes at least the 4 bytes of its block's length, even when it is missing,
        // which is the least the stream must still hold per entry.
        streamed = 4;
        break;
    case kChartValueDate:
        if (stored != 6)
            return r.Refuse(), nullptr;
        break;
    case 3:
    case kChartValueLong:
    case kChartValueTime:
        if (stored != 4)
            return r.Refuse(), nullptr;
        break;
    case kChartValueBoolean:
        if (stored != 1)
            return r.Refuse(), nullptr;
        break;
    case kChartValueInteger:
        if (stored != 2)
            return r.Refuse(), nullptr;
        break;
    default:
        if (stored < 1 || stored > 1024)
            return r.Refuse(), nullptr;
        break;
    }
    // The division comes first so that the product cannot overflow: with 10 bytes an entry a count
    // above 214748364 is refused before it is multiplied.
    if (count < 0 || count > 0x7FFFFFFF / streamed || count * streamed > r.Left())
        return r.Refuse(), nullptr;
    Handle column = nullptr;
    // For strings the longest length is passed, one less than the entry size because of the length
    // byte.
    const int16_t made = ChartNewValueCell(&doc, kind, int16_t(kind == kChartValueString ? size - 1 : 0), count, &column);
    if (made != 0 || column == nullptr) {
        r.error = made != 0 ? made : kErrMemory;
        return nullptr;
    }
    if (ChartColumnEntrySize(column) != size) {
        // A kind the columns size otherwise: the bytes as they were stored.
        ChartDisposeDataColumn(&column);
        column = ChartNewHandle(kChartColumnHeader + count * size);
        if (column == nullptr) {
            r.error = kErrMemory;
            return nullptr;
        }
        uint8_t* h = reinterpret_cast<uint8_t*>(*column);
        // The header is written by hand: kind at 0, entry size at 2 and count at 4, in host order.
        std::memcpy(h, &kind, 2);
        std::memcpy(h + 2, &size, 2);
        std::memcpy(h + 4, &count, 4);
    }
    uint8_t* e = reinterpret_cast<uint8_t*>(*column) + kChartColumnHeader;
    // A failed read ends the loop through r.error, and the column is then released below with what
    // it holds.
    for (int32_t i = 0; i < count && r.error == 0; ++i, e += size) {
        switch (kind) {
        case kChartValueReal: {
            const double v = r.Real();
            std::memcpy(e, &v, 8);
            break;
        }
        case kChartValueText: {
            bool fine = false;
            Handle text = r.Block(&fine, kMaxTextLength);
            if (!fine)
                break;
            // The length fits in 16 bits because Block was limited to kMaxTextLength. A missing
            // text gives 0.
            const int16_t length = int16_t(SizeOf(text));
            std::memcpy(e, &length, 2);
            Put32(e + 2, ChartHandleValue(text));
            break;
        }
        case kChartValueDate:
            for (int k = 0; k < 3; ++k) {
                const int16_t v = r.I16();
                std::memcpy(e + 2 * k, &v, 2);
            }
            break;
        case kChartValueInteger: {
            const int16_t v = r.I16();
            std::memcpy(e, &v, 2);
            break;
        }
        case 3:
        case kChartValueLong:
        case kChartValueTime: Put32(e, r.I32()); break;
        case kChartValueString:
            r.Bytes(e, size);
            // The length byte must fit the entry: with 32-byte strings at most 31. Otherwise later
            // use of the string would run into the next entry.
            if (r.error == 0 && e[0] > size - 1)
                r.Refuse();
            break;
        default: r.Bytes(e, size); break;
        }
    }
    if (r.error != 0) {
        ChartDisposeDataColumn(&column);
        return nullptr;
    }
    *ok = true;
    return column;
}

Handle ReadStyleList(Reader& r, int32_t entrySize, bool widths)
{
    const int16_t n = r.I16();
    if (r.error != 0)
        return nullptr;
    // Both the negative count and the space are checked before allocating. An empty list still
    // becomes a 2-byte handle holding the count 0.
    if (n < 0 || int32_t(n) * entrySize > r.Left())
        return r.Refuse(), nullptr;
    Handle list = ChartNewHandle(2 + n * entrySize);
    if (list == nullptr) {
        r.error = kErrMemory;
        return nullptr;
    }
    std::memcpy(*list, &n, 2);
    for (int16_t i = 0; i < n && r.error == 0; ++i) {
        uint8_t* e = reinterpret_cast<uint8_t*>(*list) + 2 + i * entrySize;
        r.Bytes(e, entrySize);
        if (r.swap)
            SwapStyle(e, 0, widths);
    }
    if (r.error != 0)
        ChartDisposeHandle(list), list = nullptr;
    return list;
}

// Whether the type block being handed back was written in the other byte order.
bool gReadingOtherOrder = false;

// A chart record as the stream holds it, every handle rebuilt; null on any failure
// (what was rebuilt is released with the record).
Handle ReadChartRecord(ChartDocument& doc, Reader& r, int32_t version)
{
    const uint8_t flag = r.U8();
    const int16_t headSize = r.I16();
    if (r.error != 0)
        return nullptr;
    if (headSize < 1 || headSize > kHeadSize)
        return r.Refuse(), nullptr;
    const bool twoD = flag == 1;
    const int32_t size = twoD ? kChartRecord2DSize : kChartRecord3DSize;
    Handle record = ChartNewHandle(size);
    if (record == nullptr) {
        r.error = kErrMemory;
        return nullptr;
    }
    uint8_t* b = reinterpret_cast<uint8_t*>(*record);
    // The head: its reals arrive as extended.
    int32_t at = 0;
    // The walk mirrors the writer's, but ends where a shorter head ends. A real that begins inside
    // the head and runs past its end refuses the document.
    for (int32_t real : kChartHeadReals) {
        if (real >= headSize)
            break;
        if (real > at)
            r.Bytes(b + at, real - at);
        if (real + kExtendedSize > headSize)
            return r.Refuse(), ChartDisposeChartRecord(&doc, &record), nullptr;
        const double v = r.Real();
        // The double fills 8 bytes of the 10-byte slot; the last two are zeroed so that nothing
        // from the stream or the allocation stays in them.
        std::memset(b + real, 0, kExtendedSize);
        std::memcpy(b + real, &v, 8);
        at = real + kExtendedSize;
    }
    if (at < headSize)
        r.Bytes(b + at, headSize - at);
    // The title slots may still hold values from the file, so the record's own block is released
    // without following them.
    if (r.error != 0) {
        ChartDisposeHandle(record);
        return nullptr;
    }
    // The size passed is that of the stored head, so fields past its end are left alone.
    if (r.swap)
        SwapHead(b, headSize);
    // The flag byte that led the record decides its size, so it overrides whatever the head had in
    // this place.
    b[kCr2DFlag] = twoD ? 1 : 0;
    // The old head ends at byte 125, so the next two bytes were not stored and are set to 1.
    if (headSize == kOldHeadSize)
        b[126] = b[127] = 1;
    // The titles: their texts made again from the strings, or none.
    for (int32_t t = 0; t < 2; ++t) {
        uint8_t* title = b + kCrTitles + t * kCrTitleSize;
        Put32(title + 2, 0);
        // Title strings are taken from a full-size head whose own version is above 1. In other
        // cases the title is blanked.
        if (Get32(b + kCrVersion) > 1 && headSize == kHeadSize) {
            const int32_t n = std::min<int32_t>(title[6], kCrTitleSize - 7);
            title[6] = uint8_t(n);
            if (n > 0) {
                Handle text = ChartNewHandle(n);
                if (text == nullptr) {
                    r.error = kErrMemory;
                    break;
                }
                std::memcpy(*text, title + 7, size_t(n));
                b = reinterpret_cast<uint8_t*>(*record);
                Put32(b + kCrTitles + t * kCrTitleSize + 2, ChartHandleValue(text));
            }
        } else {
            std::memset(title, 0, kCrTitleSize);
        }
    }
    auto fail = [&]() -> Handle {
        ChartDisposeChartRecord(&doc, &record);
        return nullptr;
    };
    if (r.error != 0)
        return fail();

    // The common block and its formats.
    if (r.I16() != kCommonSize)
        return r.Refuse(), fail();
    r.Bytes(b + kCrCommon, kCommonSize);
    Put32(b + kCrCommonFormats, 0);
    const int16_t formats = r.I16();
    if (r.error != 0)
        return fail();
    // The least a format can take: 15 bytes and a 4-byte block length, 19 in all, or 35 in version
    // 7 with its 16 extra bytes. Ten formats of version 7 thus need at least 350 bytes.
    const int32_t formatStream = 15 + 4 + (version == 7 ? 16 : 0);
    if (formats < 0 || int32_t(formats) * formatStream > r.Left())
        return r.Refuse(), fail();
    Handle list = ChartNewHandle(2 + formats * kFormatEntry);
    if (list == nullptr) {
        r.error = kErrMemory;
        return fail();
    }
    b = reinterpret_cast<uint8_t*>(*record);
    Put32(b + kCrCommonFormats, ChartHandleValue(list));
    std::memcpy(*list, &formats, 2);
    for (int16_t i = 0; i < formats && r.error == 0; ++i) {
        uint8_t* e = reinterpret_cast<uint8_t*>(*list) + 2 + i * kFormatEntry;
        r.Bytes(e, 14);
        if (version == 7) {
            // Version 7 has 16 more bytes between the 14th and the 15th of an entry. They are read
            // past and dropped.
            uint8_t skipped[16];
            r.Bytes(skipped, 16);
        }
        e[14] = r.U8();
        bool fine = false;
        Handle text = r.Block(&fine, kMaxTextLength);
        // The address is worked out from the list's handle again rather than from e, since the
        // text has been allocated in between.
        if (fine)
            Put32(reinterpret_cast<uint8_t*>(*list) + 2 + i * kFormatEntry + 16, ChartHandleValue(text));
    }
    if (r.error != 0)
        return fail();
    Handle fills = ReadStyleList(r, 14, false);
    b = reinterpret_cast<uint8_t*>(*record);
    // The list is put into its slot before the error is tested, so a failed read leaves null
    // there. The line styles, categories and names below are handled in the same order.
    Put32(b + kCrFillStyles, ChartHandleValue(fills));
    if (r.error != 0)
        return fail();
    Handle lines = ReadStyleList(r, 16, true);
    b = reinterpret_cast<uint8_t*>(*record);
    Put32(b + kCrLineStyles, ChartHandleValue(lines));
    if (r.error != 0)
        return fail();

    // The values.
    const int16_t seriesCount = r.I16();
    if (r.error != 0)
        return fail();
    // The least a series can take is its 2-byte source, a 4-byte block length and an 8-byte column
    // header, 14 bytes together.
    if (seriesCount < 0 || int32_t(seriesCount) * (2 + 4 + 8) > r.Left())
        return r.Refuse(), fail();
    Handle series = nullptr;
    const int16_t made = ChartNewValueArray(seriesCount, &series);
    if (made != 0) {
        r.error = made;
        return fail();
    }
    b = reinterpret_cast<uint8_t*>(*record);
    Put32(b + kCrSeries, ChartHandleValue(series));
    for (int16_t i = 1; i <= seriesCount && r.error == 0; ++i) {
        ChartSeriesEntry entry {};
        entry.source = r.I16();
        bool fine = false;
        Handle formula = r.Block(&fine);
        if (!fine)
            break;
        entry.formula = ChartHandleValue(formula);
        // A failed column comes back null with r.error set. The entry is stored all the same, so
        // that the formula already read belongs to the record when the loop ends and the record is
        // released.
        Handle column = ReadColumn(doc, r, &fine);
        entry.column = ChartHandleValue(column);
        ChartSetSeries(series, i, entry);
    }
    if (r.error != 0)
        return fail();
    for (int32_t slot : { int32_t(kCrCategories), int32_t(kCrNames) }) {
        bool fine = false;
        Handle column = ReadColumn(doc, r, &fine);
        b = reinterpret_cast<uint8_t*>(*record);
        Put32(b + slot, ChartHandleValue(column));
        if (!fine)
            return fail();
    }

    // The type block, the label texts and the label styles.
    const LabelBlocks labels = LabelsOf(twoD);
    r.Bytes(b + kCrTypeBlock, size - kCrTypeBlock);
    if (r.error != 0) {
        // Nothing of the type block's handles is ours yet.
        std::memset(b + kCrTypeBlock, 0, size_t(size - kCrTypeBlock));
        return fail();
    }
    if (r.swap) {
        SwapLabelBlocks(b + kCrTypeBlock, kCrTypeBlock, labels);
        if (!twoD)
            Swap3DTail(b + kCrTypeBlock, kCrTypeBlock);
    }
    // The slots are cleared before the first text is read. If one fails, the slots after it hold
    // null instead of a value from the file.
    for (int32_t i = 0; i < labels.shorts; ++i)
        Put32(b + TitleHandleAt(labels, i), 0);
    Put32(b + kCrLabelStyles, 0);
    // The handles a 2D type keeps in its block are never taken from the file: the type
    // makes them again from its own data below.
    // (The area's, polar's and XY chart's blocks begin with their settings instead.)
    if (twoD && size >= kCrTypeData2D + 20 && b[kCrType] >= 2 && b[kCrType] <= 6) {
        Put32(b + kCrTypeData2D, 0);
        if (b[kCrType] == 3)
            Put32(b + kCrTypeData2D + kPictureList, 0);
    }
    for (int32_t i = 0; i < labels.shorts && r.error == 0; ++i) {
        bool fine = false;
        Handle text = r.Block(&fine, kMaxTextLength);
        b = reinterpret_cast<uint8_t*>(*record);
        Put32(b + TitleHandleAt(labels, i), ChartHandleValue(text));
    }
    if (r.error != 0)
        return fail();
    bool fine = false;
    Handle styles = r.Block(&fine);
    // The count and the styles are brought into host order before the list is put into the record.
    if (styles != nullptr && r.swap && *styles != nullptr)
        SwapLabelStyles(reinterpret_cast<uint8_t*>(*styles), TbHandleGetSize(styles), true);
    b = reinterpret_cast<uint8_t*>(*record);
    Put32(b + kCrLabelStyles, ChartHandleValue(styles));
    if (!fine)
        return fail();
    // A chart stored before it kept label styles gets blank ones, one per fill style,
    // so that its labels can be styled and still look as they did.
    if (styles == nullptr) {
        // This is done for a missing list alone; one stored with length 0 comes back as a handle
        // and is kept. The number of blank styles is the count at the head of the fill style list,
        // or none without that list.
        Handle fillList = ChartHandleOf(Get32(b + kCrFillStyles));
        int16_t n = 0;
        if (Live(fillList) && TbHandleGetSize(fillList) >= 2)
            std::memcpy(&n, *fillList, 2);
        if (const int16_t e = ChartSetLabelStyleCount(record, std::clamp<int32_t>(n, 0, 32767), true); e != 0) {
            r.error = e;
            return fail();
        }
        b = reinterpret_cast<uint8_t*>(*record);
    }

    // The type's own data, handed back to it: the type builds what it keeps from it.
    Handle data = r.Block(&fine);
    if (!fine)
        return fail();
    // Without saved data the type is not called. Otherwise the block stays this function's and is
    // disposed after the message.
    if (data != nullptr) {
        gReadingOtherOrder = r.swap;
        ChartTypeMessage(&doc, kChartMsgNew, data, nullptr, record);
        gReadingOtherOrder = false;
        ChartDisposeHandle(data);
    }
    return record;
}

// An object entry; null on any failure, with nothing of it left.
Handle ReadObject(ChartDocument& doc, Reader& r, int32_t depth, int32_t version)
{
    const int32_t size = r.I32();
    if (r.error != 0)
        return nullptr;
    // A size below the common object header refuses the document, and a plausible one beyond the
    // end is a read past the end. After this check the read of the record cannot fail.
    if (size < int32_t(sizeof(ChartObject)) || size > r.Left())
        return size > r.Left() && size >= int32_t(sizeof(ChartObject)) ? (r.error = kChartErrReadPastEnd, nullptr)
                                                                         : (r.Refuse(), nullptr);
    Handle object = ChartNewHandle(size);
    if (object == nullptr) {
        r.error = kErrMemory;
        return nullptr;
    }
    uint8_t* o = reinterpret_cast<uint8_t*>(*object);
    r.Bytes(o, size);
    const int32_t kindSize = ChartObjectKindSize(o[0]);
    // The kind must be known, and the record at least as long as its kind needs, before the swap
    // and the slot clearing use fixed offsets in it. Until then only the plain handle is released.
    if (kindSize == 0 || size < kindSize || size > kindSize + kMaxLinkBlock) {
        ChartDisposeHandle(object);
        r.Refuse();
        return nullptr;
    }
    if (r.swap)
        SwapObjectRecord(o, size);
    ClearHandleSlots(o);
    auto* head = reinterpret_cast<ChartObject*>(o);
    head->flags = ChartFlagsAfterRead(head->flags);
    // From here the object is released as a whole. That is possible because its handle slots have
    // been cleared and are filled in just as their contents are read.
    auto fail = [&]() -> Handle {
        ChartDisposeObject(doc, &object);
        return nullptr;
    };

    switch (o[0]) {
    case kChartObjText: {
        // Kept as the stream's text record (host order) until the text is edited.
        uint8_t fixed[22];
        r.Bytes(fixed, 18);
        const int32_t textLength = r.I32();
        if (r.error != 0)
            return fail();
        if (textLength < 0 || textLength > kMaxTextLength || textLength > r.Left())
            return r.Refuse(), fail();
        if (r.swap)
            SwapWords(fixed, 2, 8);
        std::vector<uint8_t> rec(fixed, fixed + 18);
        // The record is built up in one buffer: 18 fixed bytes, the length at 18 and the text from
        // 22, the layout WriteObject expects to find again.
        rec.resize(22 + size_t(textLength));
        Put32(rec.data() + 18, textLength);
        if (textLength > 0)
            r.Bytes(rec.data() + 22, textLength);
        const int32_t styleLength = r.I32();
        if (r.error != 0)
            return fail();
        if (styleLength > 0) {
            if (styleLength > r.Left() || styleLength < 2)
                return r.Refuse(), fail();
            std::vector<uint8_t> style(static_cast<size_t>(styleLength));
            r.Bytes(style.data(), styleLength);
            if (r.swap)
                SwapAt16(style.data(), 0);
            int16_t entries;
            std::memcpy(&entries, style.data(), 2);
            // The entries must fill the block exactly: 3 entries need 2 + 3 * 20 = 62 bytes.
            if (entries < 0 || 2 + int32_t(entries) * 20 != styleLength)
                return r.Refuse(), fail();
            for (int16_t i = 0; r.swap && i < entries; ++i) {
                uint8_t* s = style.data() + 2 + i * 20;
                SwapAt32(s, 0);
                SwapWords(s, 4, 3);
                SwapAt16(s, 12);
                SwapWords(s, 14, 3);
            }
            const size_t at = rec.size();
            rec.resize(at + 4 + style.size());
            Put32(rec.data() + at, styleLength);
            std::memcpy(rec.data() + at + 4, style.data(), style.size());
        } else {
            const size_t at = rec.size();
            rec.resize(at + 4);
            // A text without styles still gets the 4-byte length, 0, so that the record has its
            // least size of 26 bytes.
            Put32(rec.data() + at, 0);
        }
        Handle text = ChartNewHandle(int32_t(rec.size()));
        if (text == nullptr) {
            r.error = kErrMemory;
            return fail();
        }
        std::memcpy(*text, rec.data(), rec.size());
        ChartObjectAs<ChartTextObject>(object)->textEdit = ChartHandleValue(text);
        const int16_t runs = r.I16();
        if (r.error != 0)
            return fail();
        // Each run takes at least the 2 bytes of its size, which bounds the count by what is left.
        if (runs < 0 || runs > kChartMaxObjectList || int32_t(runs) * 2 > r.Left())
            return r.Refuse(), fail();
        if (runs > 0) {
            // The runs are gathered in the layout they have in the stream, with count and sizes in
            // host order, and become one handle once they have been read without error.
            std::vector<uint8_t> kept(2);
            std::memcpy(kept.data(), &runs, 2);
            for (int16_t i = 0; i < runs && r.error == 0; ++i) {
                const int16_t n = r.I16();
                if (r.error != 0)
                    break;
                if (n <= 0 || n > r.Left()) {
                    r.Refuse();
                    break;
                }
                const size_t at = kept.size();
                kept.resize(at + 2 + size_t(n));
                std::memcpy(kept.data() + at, &n, 2);
                r.Bytes(kept.data() + at + 2, n);
            }
            if (r.error != 0)
                return fail();
            Handle list = ChartNewHandle(int32_t(kept.size()));
            if (list == nullptr) {
                r.error = kErrMemory;
                return fail();
            }
            std::memcpy(*list, kept.data(), kept.size());
            ChartObjectAs<ChartTextObject>(object)->runs = ChartHandleValue(list);
        }
        break;
    }
    case kChartObjPicture: {
        bool fine = false;
        Handle picture = r.Block(&fine);
        if (!fine)
            return fail();
        if (picture != nullptr && r.swap && TbHandleGetSize(picture) >= 10)
            SwapWords(reinterpret_cast<uint8_t*>(*picture), 0, 5);
        ChartObjectAs<ChartPictureObject>(object)->picture = ChartHandleValue(picture);
        break;
    }
    case kChartObjChart: {
        Handle record = ReadChartRecord(doc, r, version);
        if (record == nullptr)
            return fail();
        ChartObjectAs<ChartChartObject>(object)->record = ChartHandleValue(record);
        break;
    }
    case kChartObjImage: {
        bool fine = false;
        Handle image = r.Block(&fine);
        if (!fine)
            return fail();
        Put32(reinterpret_cast<uint8_t*>(*object) + 52, ChartHandleValue(image));
        break;
    }
    case kChartObjPolygon: {
        const int16_t count = r.I16();
        if (r.error != 0)
            return fail();
        // With at most 32760 points the product is at most 262080, so it cannot overflow. As the
        // bytes are known to be there, the loop below reads without checks.
        if (count < 0 || count > kMaxPoints || int32_t(count) * 8 > r.Left())
            return r.Refuse(), fail();
        Handle points = ChartNewHandle(2 + count * 8);
        if (points == nullptr) {
            r.error = kErrMemory;
            return fail();
        }
        std::memcpy(*points, &count, 2);
        for (int16_t i = 0; i < count; ++i) {
            uint8_t* p = reinterpret_cast<uint8_t*>(*points) + 2 + i * 8;
            Put32(p, r.I32());
            Put32(p + 4, r.I32());
        }
        ChartObjectAs<ChartPolygonObject>(object)->points = ChartHandleValue(points);
        break;
    }
    case kChartObjGroup: {
        // The top list has depth 0, so the members of a group at depth 63 are still read and a
        // group at depth 64 is refused.
        if (depth >= kMaxGroupDepth)
            return r.Refuse(), fail();
        Handle members = ReadList(doc, r, depth + 1, version);
        if (members == nullptr)
            return fail();
        ChartObjectAs<ChartGroupObject>(object)->members = ChartHandleValue(members);
        break;
    }
    default: break;
    }
    return object;
}

// An object list (null on failure, every object read so far released).
Handle ReadList(ChartDocument& doc, Reader& r, int32_t depth, int32_t version)
{
    const int16_t count = r.I16();
    if (r.error != 0)
        return nullptr;
    // An object takes at least the 4 bytes of its size, so a count beyond a quarter of the bytes
    // left cannot be right.
    if (count < 0 || count > kChartMaxObjectList || int32_t(count) * 4 > r.Left())
        return r.Refuse(), nullptr;
    Handle list = nullptr;
    if (ChartNewHandleList(count, &list) != 0) {
        r.error = kErrMemory;
        return nullptr;
    }
    for (int16_t i = 1; i <= count; ++i) {
        Handle object = ReadObject(doc, r, depth, version);
        if (object == nullptr) {
            if (r.error == 0)
                r.Refuse();
            // The list is cut to the objects read before the failing one, so that the release does
            // not meet entries that were not set. If the third of five fails, two remain.
            ChartResizeHandleList(list, i - 1);
            Release(doc, &list);
            return nullptr;
        }
        ChartSetHandleListEntry(list, i, object);
    }
    return list;
}

// Searches a list and, through its groups, their members. The depth limit is the one the reader
// applies to groups.
bool HoldsId(Handle list, int32_t id, int32_t depth)
{
    const int16_t n = ChartHandleListCount(list);
    for (int16_t i = 1; i <= n; ++i) {
        Handle o = ChartHandleListEntry(list, i);
        const ChartObject* head = ChartObjectOf(o);
        if (head == nullptr)
            continue;
        if (head->id == id)
            return true;
        if (head->kind == kChartObjGroup && depth < kMaxGroupDepth &&
            HoldsId(ChartHandleOf(ChartObjectAs<ChartGroupObject>(o)->members), id, depth + 1))
            return true;
    }
    return false;
}

// The editions part: each member id must name an object read. The editions
// themselves are not served here, so a stored one is checked and then let go.
void ReadEditions(Reader& r, Handle objects)
{
    const int16_t count = r.I16();
    if (r.error != 0)
        return;
    // An edition takes at least 38 bytes: 36 fixed ones and the 2-byte count of its members.
    if (count < 0 || int32_t(count) * 38 > r.Left()) {
        r.Refuse();
        return;
    }
    for (int16_t e = 0; e < count && r.error == 0; ++e) {
        uint8_t head[36];
        r.Bytes(head, 36);
        if (r.error == 0 && head[4] > 31) {
            r.Refuse();
            return;
        }
        const int16_t members = r.I16();
        if (r.error != 0)
            return;
        if (members < 0 || int32_t(members) * 4 > r.Left()) {
            r.Refuse();
            return;
        }
        for (int16_t m = 0; m < members && r.error == 0; ++m) {
            const int32_t id = r.I32();
            if (r.error == 0 && !HoldsId(objects, id, 0))
                r.error = kChartErrEditionObject;
        }
    }
}

// Compares the first four bytes with the magic number as they stand and then reversed, and sets
// the reader's order for what follows. A mismatch is returned without setting r.error, so callers
// must use the result.
int16_t ReadMagic(Reader& r)
{
    uint32_t magic = 0;
    r.Bytes(&magic, 4);
    if (r.error != 0)
        return r.error;
    if (magic == kChartDocMagic)
        r.swap = false;
    else if (uint32_t(Swap32(int32_t(magic))) == kChartDocMagic)
        r.swap = true;
    else
        return kChartErrNotChartDocument;
    return 0;
}

struct ReadSettings {
    ChartSettings settings {};
    Handle print = nullptr;
};

// Reads the settings into out and not into the document, so a later failure leaves the document's
// own in place. On failure out.print may already hold a handle, which the caller disposes.
bool ReadSettingsPart(Reader& r, ReadSettings& out)
{
    const int32_t length = r.I32();
    if (r.error != 0)
        return false;
    if (length != kSettingsSize)
        return r.Refuse();
    std::vector<uint8_t> s(static_cast<size_t>(kSettingsSize));
    r.Bytes(s.data(), kSettingsSize);
    if (r.error != 0)
        return false;
    if (r.swap)
        SwapSettings(s.data());
    std::memcpy(static_cast<void*>(&out.settings), s.data(), size_t(kSettingsSize));
    // The handle value in the stored bytes means nothing here. Install puts in the handle of the
    // print record read below.
    out.settings.printRecord = 0;
    const int16_t printLength = r.I16();
    if (r.error != 0)
        return false;
    if (printLength != 0 && printLength != kPrintRecordSize)
        return r.Refuse();
    if (printLength == 0)
        return true;
    out.print = ChartNewHandle(kPrintRecordSize);
    if (out.print == nullptr) {
        r.error = kErrMemory;
        return false;
    }
    r.Bytes(*out.print, kPrintRecordSize);
    if (r.swap)
        SwapWords(reinterpret_cast<uint8_t*>(*out.print), 0, kPrintRecordSize / 2);
    return r.error == 0;
}

// What a stream read whole puts into the document.
void Install(ChartDocument& doc, ReadSettings* settings, Handle objects, bool replaceObjects)
{
    if (settings != nullptr) {
        // The old print record's handle is fetched before the settings are overwritten, as
        // afterwards nothing would lead to it.
        Handle oldPrint = ChartHandleOf(doc.settings.printRecord);
        // The view of the area stays the document's: its rectangles are not stored.
        doc.settings = settings->settings;
        doc.settings.printRecord = ChartHandleValue(settings->print);
        // The handle now belongs to the document.
        settings->print = nullptr;
        if (Live(oldPrint))
            ChartDisposeHandle(oldPrint);
    }
    if (replaceObjects) {
        Handle old = ChartHandleOf(doc.objects);
        // The document lets go of the old list and of the text being edited before the objects are
        // released, so it does not point at objects that are going away.
        doc.objects = 0;
        doc.editedText = 0;
        ChartDisposeObjectList(doc, &old);
        doc.objects = ChartHandleValue(objects);
    } else {
        const int16_t n = ChartHandleListCount(objects);
        for (int16_t i = 1; i <= n; ++i) {
            Handle o = ChartHandleListEntry(objects, i);
            // An object the document does not take is released here, and the others are still
            // added. After the loop the list's own handle is disposed without its objects, which
            // now have an owner.
            if (o != nullptr && ChartAddObject(doc, o) != 0)
                ChartDisposeObject(doc, &o);
        }
        ChartDisposeHandle(objects);
    }
    // The charts' values and layout made again from what was read.
    const int16_t n = ChartHandleListCount(ChartHandleOf(doc.objects));
    for (int16_t i = 1; i <= n; ++i) {
        Handle o = ChartHandleListEntry(ChartHandleOf(doc.objects), i);
        if (ChartObjectOf(o) != nullptr && ChartObjectOf(o)->kind == kChartObjChart)
            ChartRecomputeChart(doc, o);
    }
    ChartRebuildSelection(doc);
}

int32_t BlockLength(const uint8_t* p, bool swap)
{
    int32_t v = Get32(p);
    return swap ? Swap32(v) : v;
}

} // namespace

// Appends the whole document to out. If anything fails, out is cut back to its former length, so
// the caller does not see half a document.
int16_t ChartWriteDocumentBytes(ChartDocument& doc, std::vector<uint8_t>& out, bool otherOrder)
{
    const size_t before = out.size();
    Writer w(out, otherOrder);
    // The magic number goes through the same swap as the rest, which is how ReadMagic can tell the
    // order.
    w.I32(int32_t(kChartDocMagic));
    w.I32(kChartDocVersion);
    // Three words complete the 14-byte header; ChartReadDocumentBytes reads past them without
    // using their values.
    w.I16(1);
    w.I16(0);
    w.I16(0);
    WriteSettings(doc, w);
    WriteList(doc, w, ChartHandleOf(doc.objects), 0);
    WriteEditions(w);
    if (w.error != 0)
        out.resize(before);
    return w.error;
}

int16_t ChartWriteDocument(ChartDocument& doc, Handle target)
{
    std::vector<uint8_t> bytes;
    const int16_t error = ChartWriteDocumentBytes(doc, bytes);
    if (error != 0)
        return error;
    const int32_t old = TbHandleGetSize(target);
    ChartSetHandleSize(target, old + int32_t(bytes.size()));
    // Both the memory error and the resulting size are checked before copying. If the handle did
    // not grow, it is set back to its old size, so target keeps its contents.
    if (TbMemErrorGet() != 0 || TbHandleGetSize(target) != old + int32_t(bytes.size())) {
        ChartSetHandleSize(target, old);
        return kErrMemory;
    }
    std::memcpy(*target + old, bytes.data(), bytes.size());
    return 0;
}

bool ChartReadingOtherOrder() { return gReadingOtherOrder; }

// Reads a whole document of version 7, 8 or 9. Settings and objects are held apart from the
// document until the editions have been checked too; on an error they are released and the
// document's own are not replaced.
int16_t ChartReadDocumentBytes(ChartDocument& doc, const uint8_t* bytes, int32_t size)
{
    Reader r(bytes, size);
    if (const int16_t magic = ReadMagic(r); magic != 0)
        return magic;
    const int32_t version = r.I32();
    r.I16();
    r.I16();
    r.I16();
    if (r.error != 0)
        return r.error;
    if (version < 7)
        return kChartErrVersionTooOld;
    if (version > 9)
        return kChartErrVersionTooNew;
    ReadSettings settings;
    if (!ReadSettingsPart(r, settings)) {
        ChartDisposeHandle(settings.print);
        return r.error;
    }
    Handle objects = ReadList(doc, r, 0, version);
    if (objects != nullptr)
        ReadEditions(r, objects);
    if (r.error != 0 || objects == nullptr) {
        ChartDisposeObjectList(doc, &objects);
        ChartDisposeHandle(settings.print);
        return r.error != 0 ? r.error : int16_t(kChartErrNotChartDocument);
    }
    Install(doc, &settings, objects, true);
    return 0;
}

int16_t ChartReadDocument(ChartDocument& doc, Handle source)
{
    if (!Live(source))
        return kChartErrReadPastEnd;
    // The bytes are copied out because the reader works on a bare pointer while many handles are
    // allocated, and the source's block need not stay in place meanwhile.
    std::vector<uint8_t> bytes(*source, *source + TbHandleGetSize(source));
    return ChartReadDocumentBytes(doc, bytes.data(), int32_t(bytes.size()));
}

int16_t ChartWriteDocumentFile(ChartDocument& doc, const std::string& path, uint32_t fileType)
{
    // The document is made in memory first, so a failure there returns before the file on disk is
    // touched.
    std::vector<uint8_t> bytes;
    if (const int16_t error = ChartWriteDocumentBytes(doc, bytes); error != 0)
        return error;
    const int written = ReplaceFileSafely(path, bytes.data(), bytes.size());
    // A full disk gives -34, a refused access or operation -54, and any other failure -36.
    if (written != 0)
        return written == ENOSPC ? int16_t(-34) : written == EACCES || written == EPERM ? int16_t(-54) : int16_t(-36);
    HostWriteAfpInfo(path, fileType, kChartDocCreator);
    if (TheChartDocumentHooks().SetTitle != nullptr)
        TheChartDocumentHooks().SetTitle(doc);
    return 0;
}

int16_t ChartReadDocumentFile(ChartDocument& doc, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return -43;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Positions in the reader are 32-bit signed, so a longer file is refused before its size is
    // cast.
    if (bytes.size() > size_t(0x7FFFFFFF))
        return kChartErrNotChartDocument;
    return ChartReadDocumentBytes(doc, bytes.data(), int32_t(bytes.size()));
}

// Appends a block with a header of offsets to target. Given objects are written instead of the
// document's list, and then no editions part is added. Target is not changed until the block is
// complete.
int16_t ChartAppendDocumentBlock(ChartDocument& doc, bool withSettings, Handle objects, Handle target,
    bool otherOrder)
{
    // Room for the header is kept at the front and filled in last, when the lengths are known. As
    // the vector starts empty, offsets count from the start of the block.
    std::vector<uint8_t> out(size_t(kChartBlockHeader), 0);
    Writer w(out, otherOrder);
    // A part that is left out keeps offset 0, which the reader takes as absent; a real part cannot
    // start there because of the header.
    int32_t offsets[3] = {}, lengths[3] = {};
    if (withSettings) {
        offsets[0] = int32_t(out.size());
        WriteSettings(doc, w);
        lengths[0] = int32_t(out.size()) - offsets[0];
    }
    offsets[1] = int32_t(out.size());
    WriteList(doc, w, objects != nullptr ? objects : ChartHandleOf(doc.objects), 0);
    lengths[1] = int32_t(out.size()) - offsets[1];
    if (withSettings && objects == nullptr) {
        offsets[2] = int32_t(out.size());
        WriteEditions(w);
        lengths[2] = int32_t(out.size()) - offsets[2];
    }
    if (w.error != 0)
        return w.error;
    // The block is padded to an even length before its total is stored, so the total includes the
    // padding byte.
    if (out.size() % 2 != 0)
        out.push_back(0);
    auto put = [&](int32_t at, int32_t v) {
        if (otherOrder)
            v = Swap32(v);
        // The address is taken from the vector at each call, and the value is swapped here because
        // these fields do not go through the writer.
        Put32(out.data() + at, v);
    };
    put(0, int32_t(kChartDocMagic));
    put(4, kChartDocVersion);
    put(8, int32_t(out.size()));
    for (int i = 0; i < 3; ++i) {
        // The three pairs of offset and length follow the first 12 bytes: settings at 12 and 16,
        // objects at 20 and 24, editions at 28 and 32.
        put(12 + 8 * i, offsets[i]);
        put(16 + 8 * i, lengths[i]);
    }
    const int32_t old = TbHandleGetSize(target);
    ChartSetHandleSize(target, old + int32_t(out.size()));
    if (TbMemErrorGet() != 0 || TbHandleGetSize(target) != old + int32_t(out.size())) {
        ChartSetHandleSize(target, old);
        return kErrMemory;
    }
    std::memcpy(*target + old, out.data(), out.size());
    return 0;
}

// Returns the offset of the first place where the magic number stands, or -1. It looks at each
// byte position, odd ones included, through the whole handle in host order before trying the
// reversed order.
int32_t ChartFindDocumentBlock(Handle h)
{
    if (!Live(h))
        return -1;
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    const int32_t size = TbHandleGetSize(h);
    for (bool reversed : { false, true }) {
        const uint32_t want = reversed ? uint32_t(Swap32(int32_t(kChartDocMagic))) : kChartDocMagic;
        for (int32_t at = 0; at + 4 <= size; ++at) {
            uint32_t v;
            std::memcpy(&v, p + at, 4);
            if (v == want)
                return at;
        }
    }
    return -1;
}

// The short form ties the two choices together: with settings the objects replace the document's,
// without them they are added to it.
int16_t ChartReadDocumentBlock(Handle h, int32_t offset, ChartDocument& doc, bool withSettings)
{
    return ChartReadDocumentBlock(h, offset, doc, withSettings, withSettings);
}

int16_t ChartReadDocumentBlock(Handle h, int32_t offset, ChartDocument& doc, bool withSettings, bool replaceObjects)
{
    // At least the 4 bytes of the magic number must lie behind the offset. For a shorter handle
    // the difference is negative and even offset 0 is refused.
    if (!Live(h) || offset < 0 || offset > TbHandleGetSize(h) - 4)
        return kChartErrNotChartDocument;
    std::vector<uint8_t> bytes(*h + offset, *h + TbHandleGetSize(h));
    const int32_t size = int32_t(bytes.size());
    Reader header(bytes.data(), size);
    if (const int16_t magic = ReadMagic(header); magic != 0)
        return magic;
    if (size < kChartBlockHeader)
        return kChartErrNotChartDocument;
    const bool swap = header.swap;
    const int32_t version = BlockLength(bytes.data() + 4, swap);
    if (version <= 6)
        return kChartErrVersionTooOld;
    if (version >= 10)
        return kChartErrVersionTooNew;
    const int32_t total = BlockLength(bytes.data() + 8, swap);
    // The total may be smaller than the copy, since other data can follow the block, but not
    // larger.
    if (total < kChartBlockHeader || total > size)
        return kChartErrNotChartDocument;
    int32_t offsets[3], lengths[3];
    for (int i = 0; i < 3; ++i) {
        offsets[i] = BlockLength(bytes.data() + 12 + 8 * i, swap);
        lengths[i] = BlockLength(bytes.data() + 16 + 8 * i, swap);
        // Settings and editions may be absent. The object part may not, so its offset of 0 falls
        // through to the check below and is refused.
        if (offsets[i] == 0 && i != 1)
            continue;
        // The length is compared with what is left after the offset, not added to it, so large
        // values cannot overflow. With a total of 100 and an offset of 80 at most 20 bytes pass.
        if (offsets[i] < kChartBlockHeader || lengths[i] < 0 || offsets[i] > total || lengths[i] > total - offsets[i])
            return kChartErrNotChartDocument;
    }
    // Gives a reader limited to one part, so a damaged part cannot read on into the next one. The
    // order found in the header is handed on, as the parts have no magic number.
    auto part = [&](int i) {
        Reader r(bytes.data() + offsets[i], lengths[i]);
        r.swap = swap;
        return r;
    };
    ReadSettings settings;
    const bool settingsWanted = withSettings && offsets[0] != 0;
    if (settingsWanted) {
        Reader r = part(0);
        if (!ReadSettingsPart(r, settings)) {
            ChartDisposeHandle(settings.print);
            return r.error;
        }
    }
    Reader r = part(1);
    Handle objects = ReadList(doc, r, 0, version);
    // Editions are checked when the settings are wanted as well. Their error is carried over to r,
    // so that the test below releases the objects in that case too.
    if (objects != nullptr && settingsWanted && offsets[2] != 0) {
        Reader e = part(2);
        ReadEditions(e, objects);
        r.error = e.error;
    }
    if (objects == nullptr || r.error != 0) {
        ChartDisposeObjectList(doc, &objects);
        ChartDisposeHandle(settings.print);
        return r.error != 0 ? r.error : int16_t(kChartErrNotChartDocument);
    }
    // Without settings a null is passed, and the document keeps its own, print record included.
    Install(doc, settingsWanted ? &settings : nullptr, objects, replaceObjects);
    return 0;
}

void ChartStripDocumentBlock(Handle h)
{
    const int32_t at = ChartFindDocumentBlock(h);
    if (at < 0)
        return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h) + at;
    const int32_t left = TbHandleGetSize(h) - at;
    if (left < kChartBlockHeader)
        return;
    // The block was found by the magic number in one order or the other, so a value that differs
    // from the host's form must be the reversed one.
    const bool swap = Get32(p) != int32_t(kChartDocMagic);
    // Example: in a handle of 500 bytes with the block at 380, a total of 120 equals what is left
    // and the handle is cut to 380. With a total of 100, 20 bytes would follow the block and the
    // handle stays as it is.
    const int32_t total = BlockLength(p + 8, swap);
    // Only a block that ends the picture is cut off.
    if (total == left)
        ChartSetHandleSize(h, at);
}
