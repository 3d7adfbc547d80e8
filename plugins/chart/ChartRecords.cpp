/*
 * Creates, copies, grows, refreshes and frees chart records, and keeps the chart objects that own
 * them in step. A record is one block read by byte offset, with slots for the handles of its data,
 * titles, styles and texts; it owns these, so copying and freeing have to visit each slot. The
 * steps of a record's life are passed to its chart type through ChartTypeMessage, at a moment when
 * the record is complete. Values fetched from a table replace the old ones only after the whole
 * fetch has succeeded. Bounds of an object are in document units, while the frame and plot size in
 * its record are in pixels, and the plot size has the last word.
 */
#include "plugins/chart/ChartRecords.h"

#include "plugins/chart/ChartCommands.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDataModel.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartTypes.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Label blocks of the type block: each begins with a line style and a text style;
// the 30-byte (title) ones end with the handle of their text.
constexpr int32_t kLabelShort = 26;
constexpr int32_t kLabelLong = 30;

// The offset counts from the start of the record, not of the type block.
struct LabelBlock {
    int32_t at;
    int32_t size;
};

// A 2D record has two short and two long blocks, at 0, 26, 52 and 82 from the type block. A 3D
// record has three of each after 8 bytes of its own: 8, 34, 60, 86, 116 and 146. The 2D flag has
// to be set before the call, and the record has to be valid, as it is read without a test.
int16_t LabelBlocks(Handle record, LabelBlock out[6])
{
    const bool twoD = ChartRecordBytes(record)[kCr2DFlag] != 0;
    int32_t at = kCrTypeBlock + (twoD ? 0 : 8);
    const int16_t shorts = twoD ? 2 : 3;
    int16_t n = 0;
    for (int16_t i = 0; i < shorts; ++i, at += kLabelShort)
        out[n++] = { at, kLabelShort };
    for (int16_t i = 0; i < shorts; ++i, at += kLabelLong)
        out[n++] = { at, kLabelLong };
    return n;
}

// The block's handle slot, or 0 for a block without one.
int32_t LabelHandle(const LabelBlock& b) { return b.size == kLabelLong ? b.at + kCrTitleBlockHandle : 0; }

void PutLineStyle(uint8_t* p, uint8_t kind, int16_t shade, int16_t width)
{
    // Fields not set here are zero. The shade takes the first two pattern bytes, and the style is
    // copied bytewise because p need not be aligned.
    ChartLineStyle s {};
    s.kind = kind;
    std::memcpy(s.pattern, &shade, 2);
    s.width = width;
    std::memcpy(p, &s, sizeof s);
}

int16_t MemoryError()
{
    // Falls back to kChartErrMemory when no memory error is recorded, so a failure is never
    // returned as 0.
    const OSErr e = TbMemErrorGet();
    return e != 0 ? int16_t(e) : kChartErrMemory;
}

// Every handle slot a record owns other than the data and the titles: the label
// styles, the two style lists, the common block's format list (with the cached text
// handle of each 20-byte entry at +16) and the label blocks' texts.
void ForEachOwnedSlot(Handle record, void (*visit)(Handle record, int32_t at, void* context), void* context)
{
    // Visitors get an offset and not a pointer, so it stays right even if the record's block
    // moves. A new handle slot in the record has to be added here, or it will be neither copied
    // nor freed.
    for (int32_t at : { int32_t(kCrLabelStyles), int32_t(kCrFillStyles), int32_t(kCrLineStyles),
                        int32_t(kCrCommonFormats) })
        visit(record, at, context);
    LabelBlock blocks[6];
    const int16_t n = LabelBlocks(record, blocks);
    for (int16_t i = 0; i < n; ++i)
        if (const int32_t at = LabelHandle(blocks[i]); at != 0)
            visit(record, at, context);
}

void ReleaseFormatTexts(Handle list)
{
    if (!ChartIsValidHandle(list) || *list == nullptr || TbHandleGetSize(list) < 2)
        return;
    int16_t count = 0;
    std::memcpy(&count, *list, 2);
    // The count stored in the list is not relied on alone: each entry must also end inside the
    // block. With 20-byte entries, a list of 42 bytes that claims 5 entries is read for 2, as 2 +
    // 2 * 20 = 42.
    for (int16_t i = 0; i < count && 2 + (i + 1) * kChartFormatEntrySize <= TbHandleGetSize(list); ++i) {
        // Worked out anew in each round, since disposing of a text may move the list's block.
        uint8_t* e = reinterpret_cast<uint8_t*>(*list) + 2 + i * kChartFormatEntrySize;
        int32_t v = 0;
        std::memcpy(&v, e + 16, 4);
        Handle h = ChartHandleOf(v);
        ChartDisposeAndClear(&h);
        std::memset(e + 16, 0, 4);
    }
}

void ReleaseSlot(Handle record, int32_t at, void*)
{
    Handle h = ChartHandleOf(ChartRecordGet32(record, at));
    // The cached texts can be reached only through the list, so they are freed before it.
    if (at == kCrCommonFormats)
        ReleaseFormatTexts(h);
    ChartDisposeAndClear(&h);
    ChartRecordSet32(record, at, 0);
}

struct CopyContext {
    // Set at the first copy that fails; the slots visited after it are emptied instead of copied.
    bool failed = false;
};

void CopySlot(Handle record, int32_t at, void* context)
{
    auto* c = static_cast<CopyContext*>(context);
    // The record was copied byte for byte, so at this point the slot still holds the source's
    // handle. ChartDuplicateHandle puts the new handle in its place.
    Handle h = ChartHandleOf(ChartRecordGet32(record, at));
    if (h == nullptr)
        return;
    if (c->failed || ChartDuplicateHandle(&h) != 0) {
        c->failed = true;
        // An emptied slot keeps ReleaseRecord, called later on the failed copy, from freeing a
        // handle that belongs to the source.
        ChartRecordSet32(record, at, 0);
        return;
    }
    ChartRecordSet32(record, at, ChartHandleValue(h));
    if (at != kCrCommonFormats || TbHandleGetSize(h) < 2)
        return;
    int16_t count = 0;
    std::memcpy(&count, *h, 2);
    // The copied list still names the source's texts, so each entry needs a text of its own. After
    // a failure the loop goes on to the end, to clear the entries that are left.
    for (int16_t i = 0; i < count && 2 + (i + 1) * kChartFormatEntrySize <= TbHandleGetSize(h); ++i) {
        uint8_t* e = reinterpret_cast<uint8_t*>(*h) + 2 + i * kChartFormatEntrySize;
        int32_t v = 0;
        std::memcpy(&v, e + 16, 4);
        Handle text = ChartHandleOf(v);
        if (text == nullptr)
            continue;
        if (c->failed || ChartDuplicateHandle(&text) != 0) {
            c->failed = true;
            std::memset(e + 16, 0, 4);
            continue;
        }
        v = ChartHandleValue(text);
        std::memcpy(e + 16, &v, 4);
    }
}

void ReleaseTitles(Handle record)
{
    for (int32_t t = 0; t < 2; ++t) {
        // The handle sits two bytes into each of the two title entries.
        const int32_t at = kCrTitles + t * kCrTitleSize + 2;
        Handle h = ChartHandleOf(ChartRecordGet32(record, at));
        ChartDisposeAndClear(&h);
        ChartRecordSet32(record, at, 0);
    }
}

void ReleaseData(Handle record)
{
    Handle series = ChartHandleOf(ChartRecordGet32(record, kCrSeries));
    Handle cats = ChartHandleOf(ChartRecordGet32(record, kCrCategories));
    Handle names = ChartHandleOf(ChartRecordGet32(record, kCrNames));
    // The series are an array of columns and go through its own routine, while categories and
    // names are single columns.
    ChartDisposeValueArray(&series);
    ChartDisposeDataColumn(&cats);
    ChartDisposeDataColumn(&names);
    ChartRecordSet32(record, kCrSeries, 0);
    ChartRecordSet32(record, kCrCategories, 0);
    ChartRecordSet32(record, kCrNames, 0);
}

// Everything a record holds, then the record.
void ReleaseRecord(Handle record)
{
    // The slots are read out of the record, so its block goes last.
    ReleaseTitles(record);
    ReleaseData(record);
    ForEachOwnedSlot(record, ReleaseSlot, nullptr);
    ChartDisposeHandle(record);
}

// A list is a two-byte count followed by its entries, so an empty one takes 2 bytes. On failure
// the list is freed and the caller gets null, which it can store in a slot as it is.
int16_t NewList(int32_t entrySize, int32_t count, bool fromPalette, Handle* list)
{
    *list = ChartNewHandle(2);
    if (*list == nullptr)
        return MemoryError();
    // Series fills come from the plug-in's palette when it has one.
    Handle defaults = nullptr;
    const ChartGlobals* g = TheChartGlobals();
    if (fromPalette && g != nullptr && g->palette != 0)
        ChartDefaultFillList(ChartHandleOf(g->palette), nullptr, 0, &defaults);
    const int16_t error = ChartSetStyleListCount(*list, count, entrySize, fromPalette, defaults);
    // The default fills are needed only while the entries are made; the list does not take them
    // over.
    ChartDisposeHandle(defaults);
    if (error != 0)
        ChartDisposeAndClear(list);
    return error;
}

// Gives null if the column cannot be made; otherwise the caller owns it. Cells are numbered from
// 1, and each value takes the first two bytes of the typed value.
Handle IntegerColumn(std::initializer_list<int16_t> values)
{
    Handle c = nullptr;
    if (ChartNewValueCell(nullptr, kChartValueInteger, 0, int32_t(values.size()), &c) != 0)
        return nullptr;
    int32_t i = 1;
    for (int16_t v : values) {
        ChartTypedValue t;
        t.kind = kChartValueInteger;
        std::memcpy(t.value, &v, 2);
        ChartCopyTypedValue(nullptr, i++, t, c);
    }
    return c;
}

} // namespace

// Any other number, 0 included, is treated as a 3D type, both for the flag and for the size of the
// record.
bool ChartTypeIs2D(int16_t type) { return type >= 1 && type <= 8; }
int32_t ChartRecordSizeOfType(int16_t type)
{
    // The XY chart's own block follows the 2D layout.
    if (type == 8)
        return kChartRecord2DSize + 110;
    return ChartTypeIs2D(type) ? kChartRecord2DSize : kChartRecord3DSize;
}

uint8_t* ChartRecordBytes(Handle record)
{
    // The smaller 2D size is the least a record may have. The pointer leads into the block itself,
    // so it has to be fetched again after a call that may move memory.
    if (!ChartIsValidHandle(record) || *record == nullptr || TbHandleGetSize(record) < kChartRecord2DSize)
        return nullptr;
    return reinterpret_cast<uint8_t*>(*record);
}

// An invalid record reads as 0. The offset itself is not checked: beyond the 2D size the caller
// has to know that the record is long enough. The copy by memcpy allows odd offsets.
int16_t ChartRecordGet16(Handle record, int32_t at)
{
    int16_t v = 0;
    if (const uint8_t* r = ChartRecordBytes(record))
        std::memcpy(&v, r + at, 2);
    return v;
}
int32_t ChartRecordGet32(Handle record, int32_t at)
{
    int32_t v = 0;
    if (const uint8_t* r = ChartRecordBytes(record))
        std::memcpy(&v, r + at, 4);
    return v;
}
// Writing to an invalid record does nothing and reports nothing.
void ChartRecordSet16(Handle record, int32_t at, int16_t v)
{
    if (uint8_t* r = ChartRecordBytes(record))
        std::memcpy(r + at, &v, 2);
}
void ChartRecordSet32(Handle record, int32_t at, int32_t v)
{
    if (uint8_t* r = ChartRecordBytes(record))
        std::memcpy(r + at, &v, 4);
}

int32_t ChartRecordUndoNote(Handle record)
{
    const uint8_t* r = ChartRecordBytes(record);
    // The 3D place is used only if the block really has the full 3D length; a short, invalid or 2D
    // record gets the 2D offset.
    return r != nullptr && r[kCr2DFlag] == 0 && TbHandleGetSize(record) >= kChartRecord3DSize ? kCrUndoNote3D
                                                                                               : kCrUndoNote2D;
}

// Takes over the series, categories and names in args, on failure as well, so the caller must not
// free them after the call. Before the record exists releaseGiven frees them; later they hang in
// the record and go with it.
int16_t ChartNewChartRecord(ChartDocument* doc, const ChartNewChartArgs& args, Handle* record)
{
    *record = nullptr;
    Handle series = args.series, cats = args.categories, names = args.names;
    auto releaseGiven = [&] {
        ChartDisposeValueArray(&series);
        ChartDisposeDataColumn(&cats);
        ChartDisposeDataColumn(&names);
    };
    const bool twoD = ChartTypeIs2D(args.type);
    Handle r = ChartNewHandle(ChartRecordSizeOfType(args.type));
    if (r == nullptr) {
        const int16_t error = MemoryError();
        releaseGiven();
        return error;
    }
    // This pointer is used only up to the label blocks, where nothing is allocated in between.
    uint8_t* p = ChartRecordBytes(r);
    p[kCrType] = uint8_t(args.type);
    p[kCrOne] = 1;
    p[kCr2DFlag] = twoD ? 1 : 0;
    p[kCrChanged] = 1;
    std::memcpy(p + kCrFrame, &args.frame, 8);
    const int16_t scale[4] = { 0, 0, 100, 100 };
    std::memcpy(p + kCrScaleRect, scale, 8);
    p[kCrXYFlag] = args.xy ? 1 : 0;
    std::memcpy(p + kCrSourceFields, args.sourceFields, 8);
    std::memset(p + kCrSwitches, 1, 4);
    std::memcpy(p + kCrVersion, &kChartRecordVersion, 4);
    p[kCrOptionsOn] = p[kCrOptionsOn + 1] = 1;
    (void)args.variant;

    // The common block.
    uint8_t* c = p + kCrCommon;
    const uint8_t head[6] = { 0, 1, 0, 0, 3, 2 };
    std::memcpy(c, head, 6);
    PutLineStyle(c + 14, 1, 10000, 256);
    c[30] = 1; // fill of kind 1, shade 0
    const int16_t words[] = { 1, 9, 0 };
    std::memcpy(c + 44, words, 6);
    const int16_t sizes[] = { 8, 8, 16 };
    std::memcpy(c + 54, sizes, 6);

    // The type block's label blocks.
    if (!twoD) {
        // These are the eight bytes in front of the label blocks that LabelBlocks steps over in a
        // 3D record.
        const int32_t fixed[2] = { 25 << 16, 10 << 16 };
        std::memcpy(p + kCrTypeBlock, fixed, 8);
    }
    LabelBlock blocks[6];
    const int16_t n = LabelBlocks(r, blocks);
    for (int16_t i = 0; i < n; ++i)
        PutLineStyle(p + blocks[i].at, 1, 10000, 256);

    // The data is stored before the lists are made, so that a failure there frees it with the
    // record. Access goes through the handle again, because the allocations below may move the
    // block.
    ChartRecordSet32(r, kCrSeries, ChartHandleValue(series));
    ChartRecordSet32(r, kCrCategories, ChartHandleValue(cats));
    ChartRecordSet32(r, kCrNames, ChartHandleValue(names));
    const int16_t seriesCount = ChartSeriesCount(series);
    Handle fills = nullptr, lines = nullptr, formats = nullptr;
    int16_t error = NewList(14, seriesCount, true, &fills);
    if (error == 0)
        error = NewList(16, seriesCount, false, &lines);
    if (error == 0)
        error = NewList(kChartFormatEntrySize, 0, false, &formats);
    // Stored even after an error: the lists that were made are then freed by ReleaseRecord, and
    // the others are null.
    ChartRecordSet32(r, kCrFillStyles, ChartHandleValue(fills));
    ChartRecordSet32(r, kCrLineStyles, ChartHandleValue(lines));
    ChartRecordSet32(r, kCrCommonFormats, ChartHandleValue(formats));
    if (error == 0)
        error = ChartSetLabelStyleCount(r, seriesCount);
    if (error == 0) {
        // Every series starts with a solid line.
        for (int16_t s = 0; s < seriesCount; ++s)
            PutLineStyle(reinterpret_cast<uint8_t*>(*lines) + 2 + s * 16, 1, 10000, 256);
        // Sent last, when data, styles and labels are in place for the chart type to work with.
        error = ChartTypeMessage(doc, kChartMsgNew, nullptr, nullptr, r);
    }
    if (error != 0) {
        ReleaseRecord(r);
        return error;
    }
    *record = r;
    return 0;
}

int16_t ChartSetLabelStyleCount(Handle record, int32_t count, bool blank)
{
    if (ChartRecordBytes(record) == nullptr)
        return kChartErrNotHandle;
    Handle list = ChartHandleOf(ChartRecordGet32(record, kCrLabelStyles));
    // A missing or damaged list is replaced by an empty one, so the function also serves a record
    // that has no list yet.
    if (!ChartIsValidHandle(list) || *list == nullptr || TbHandleGetSize(list) < 2) {
        list = ChartNewHandle(2);
        if (list == nullptr)
            return MemoryError();
        std::memset(*list, 0, 2);
        ChartRecordSet32(record, kCrLabelStyles, ChartHandleValue(list));
    }
    int16_t old = 0;
    std::memcpy(&old, *list, 2);
    // The stored count is held to what the block has room for: a count of 50 in a block with room
    // for 3 becomes 3. Otherwise the loop below could take entries that were only just added for
    // old ones.
    old = int16_t(std::clamp<int32_t>(old, 0, (TbHandleGetSize(list) - 2) / kChartLabelStyleSize));
    if (const int16_t error = ChartSetStyleListCount(list, count, kChartLabelStyleSize, false); error != 0)
        return error;
    if (!blank)
        for (int32_t i = old; i < count; ++i) {
            uint8_t* e = reinterpret_cast<uint8_t*>(*list) + 2 + i * kChartLabelStyleSize;
            const int16_t words[2] = { 1, 9 };
            std::memcpy(e, words, 4);
        }
    return 0;
}

int16_t ChartNewSampleChart(ChartDocument* doc, int16_t type, const TbRect& frame, Handle* record)
{
    *record = nullptr;
    ChartNewChartArgs args;
    args.type = type;
    args.frame = frame;
    int16_t error = ChartNewValueArray(3, &args.series);
    if (error != 0)
        return error;
    const int16_t values[3][3] = { { 50, 15, 10 }, { 60, 25, 20 }, { 70, 35, 30 } };
    bool failed = false;
    for (int16_t s = 0; s < 3; ++s) {
        // The loop goes on after a failed column, which is stored as 0, and the cleanup below then
        // frees the whole array at once.
        Handle column = IntegerColumn({ values[s][0], values[s][1], values[s][2] });
        failed = failed || column == nullptr;
        ChartSetSeries(args.series, int16_t(s + 1), { 0, 0, ChartHandleValue(column) });
    }
    args.categories = IntegerColumn({ 1, 2, 3 });
    args.names = IntegerColumn({ 1, 2, 3 });
    if (failed || args.categories == nullptr || args.names == nullptr) {
        ChartDisposeValueArray(&args.series);
        ChartDisposeDataColumn(&args.categories);
        ChartDisposeDataColumn(&args.names);
        return kChartErrMemory;
    }
    // The three data handles pass to the new record here, whether or not it can be made, so
    // nothing is freed afterwards.
    return ChartNewChartRecord(doc, args, record);
}

// Starts from a byte copy, which shares each handle with the source, and then gives the copy
// handles of its own. Until that is done a slot must hold either a fresh handle or 0, since the
// error path frees whatever the copy holds.
int16_t ChartDuplicateChartRecord(ChartDocument* doc, Handle record, Handle* copy)
{
    *copy = nullptr;
    if (ChartRecordBytes(record) == nullptr)
        return kChartErrNotHandle;
    Handle r = record;
    if (ChartDuplicateHandle(&r) != 0 || r == nullptr)
        return MemoryError();
    // Locked so that the copy's block stays in place during the allocations below.
    ChartHLock(r);
    // Until each handle is copied the copy holds none of the source's.
    int32_t titles[2], data[3];
    for (int32_t t = 0; t < 2; ++t) {
        titles[t] = ChartRecordGet32(r, kCrTitles + t * kCrTitleSize + 2);
        ChartRecordSet32(r, kCrTitles + t * kCrTitleSize + 2, 0);
    }
    const int32_t dataAt[3] = { kCrSeries, kCrCategories, kCrNames };
    for (int32_t i = 0; i < 3; ++i) {
        data[i] = ChartRecordGet32(r, dataAt[i]);
        ChartRecordSet32(r, dataAt[i], 0);
    }
    CopyContext context;
    // These slots were not emptied first: CopySlot reads the source's handle from each and leaves
    // a copy or 0.
    ForEachOwnedSlot(r, CopySlot, &context);
    int16_t error = context.failed ? kChartErrMemory : int16_t(0);
    for (int32_t t = 0; t < 2 && error == 0; ++t) {
        Handle h = ChartHandleOf(titles[t]);
        if (h != nullptr && ChartDuplicateHandle(&h) != 0)
            error = kChartErrMemory;
        else
            ChartRecordSet32(r, kCrTitles + t * kCrTitleSize + 2, ChartHandleValue(h));
    }
    if (error == 0 && data[0] != 0) {
        Handle s = nullptr;
        error = ChartDuplicateValueArray(ChartHandleOf(data[0]), &s);
        // Stored before the error is looked at, so that whatever the call returned is freed
        // together with the copy.
        ChartRecordSet32(r, kCrSeries, ChartHandleValue(s));
    }
    for (int32_t i = 1; i < 3 && error == 0; ++i) {
        if (data[i] == 0)
            continue;
        Handle col = nullptr;
        error = ChartDuplicateColumn(ChartHandleOf(data[i]), &col);
        ChartRecordSet32(r, dataAt[i], ChartHandleValue(col));
    }
    // The chart type gets the source as well as the copy, and only once the common parts have been
    // copied.
    if (error == 0)
        error = ChartTypeMessage(doc, kChartMsgDuplicate, ChartHandleOf(ChartHandleValue(record)), nullptr, r);
    if (error != 0) {
        ReleaseRecord(r);
        return error;
    }
    *copy = r;
    return 0;
}

void ChartDisposeChartRecord(ChartDocument* doc, Handle* record)
{
    if (record == nullptr)
        return;
    if (ChartRecordBytes(*record) != nullptr) {
        // The chart type is told first, while the record and its data can still be read.
        ChartTypeMessage(doc, kChartMsgRelease, nullptr, nullptr, *record);
        ReleaseRecord(*record);
    } else {
        // A handle too short to be a record has no slots to visit, so only the handle is disposed
        // of.
        ChartDisposeHandle(*record);
    }
    *record = nullptr;
}

int16_t ChartGrowChartRecord(Handle record, int32_t size)
{
    const uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return kChartErrNotHandle;
    // The flag is read before the resize, after which r may no longer point into the block.
    const int32_t layout = r[kCr2DFlag] != 0 ? kChartRecord2DSize : kChartRecord3DSize;
    const int32_t old = TbHandleGetSize(record);
    if (size <= old)
        return 0;
    ChartSetHandleSize(record, size);
    if (TbMemErrorGet() != 0)
        return MemoryError();
    // Clears from the end of the fixed layout, not from the old end. If a block is 110 bytes
    // longer than its layout and grows to 200 beyond it, all 200 are zeroed, the earlier 110 among
    // them. A block shorter than its layout is cleared from its old end.
    const int32_t from = std::min(old, layout);
    std::memset(reinterpret_cast<uint8_t*>(*record) + from, 0, size_t(size - from));
    return 0;
}

// --- Chart objects ---
Handle ChartRecordOfObject(Handle object)
{
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr || o->kind != kChartObjChart)
        return nullptr;
    // The object keeps the record, so callers must not dispose of what they get here.
    return ChartHandleOf(ChartObjectAs<ChartChartObject>(object)->record);
}

// Takes over the record: it is stored in the object, or disposed of when the object cannot be
// made.
int16_t ChartNewChartObject(ChartDocument& doc, const ChartDocRect& bounds, Handle record, Handle* object)
{
    *object = nullptr;
    const OSErr error = ChartNewObject(doc, kChartObjChart, object);
    if (error != 0) {
        ChartDisposeChartRecord(&doc, &record);
        return error;
    }
    ChartObjectOf(*object)->bounds = bounds;
    ChartObjectAs<ChartChartObject>(*object)->record = ChartHandleValue(record);
    return 0;
}

int16_t ChartDuplicateChartObject(ChartDocument& doc, Handle object, Handle* copy)
{
    *copy = nullptr;
    Handle record = ChartRecordOfObject(object);
    if (record == nullptr)
        return kChartErrNotHandle;
    Handle recordCopy = nullptr;
    // The record is copied first, as the larger step that can fail; if the object's own copy fails
    // after it, the record copy is given back.
    int16_t error = ChartDuplicateChartRecord(&doc, record, &recordCopy);
    if (error != 0)
        return error;
    Handle h = object;
    if (ChartDuplicateHandle(&h) != 0 || h == nullptr) {
        ChartDisposeChartRecord(&doc, &recordCopy);
        return MemoryError();
    }
    ChartHLock(h);
    // Until this line the copied object names the source's record, and disposing of it would free
    // that one. The other fields remain as they were in the source.
    ChartObjectAs<ChartChartObject>(h)->record = ChartHandleValue(recordCopy);
    *copy = h;
    return 0;
}

void ChartDisposeChartOfObject(ChartDocument& doc, Handle object)
{
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr || o->kind != kChartObjChart)
        return;
    Handle record = ChartHandleOf(ChartObjectAs<ChartChartObject>(object)->record);
    ChartDisposeChartRecord(&doc, &record);
    // Looked up again after the disposal, and set to 0 so that the object, which lives on, does
    // not name a freed record.
    ChartObjectAs<ChartChartObject>(object)->record = 0;
}

void ChartUpdateObjectExtent(ChartDocument& doc, Handle object)
{
    Handle record = ChartRecordOfObject(object);
    if (record == nullptr)
        return;
    // The plot size is laid out as top, left, bottom, right from 0, 0, so the height is at +4 and
    // the width at +6.
    const int16_t height = ChartRecordGet16(record, kCrPlotSize + 4);
    const int16_t width = ChartRecordGet16(record, kCrPlotSize + 6);
    ChartObject* o = ChartObjectOf(object);
    // Bounds read from a damaged file may lie anywhere: the sums stay in range.
    const auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    o->bounds.right = clamp(int64_t(o->bounds.left) + ChartPixelsToDoc(doc, width));
    // Left and top stay fixed; the bottom lies below the top, at a smaller value.
    o->bounds.bottom = clamp(int64_t(o->bounds.top) - ChartPixelsToDoc(doc, height));
}

// The bounds asked for are not always the ones kept. They are turned into whole pixels, the chart
// type may react to the new frame, and ChartUpdateObjectExtent then sets right and bottom from the
// plot size.
void ChartSetChartBounds(ChartDocument& doc, const ChartDocRect& bounds, Handle object)
{
    Handle record = ChartRecordOfObject(object);
    if (record == nullptr)
        return;
    ChartObjectOf(object)->bounds = bounds;
    const int16_t width = ChartDocToPixels(doc, bounds.right - bounds.left);
    const int16_t height = ChartDocToPixels(doc, bounds.top - bounds.bottom);
    const int16_t frame[4] = { 0, 0, height, width };
    std::memcpy(ChartRecordBytes(record) + kCrFrame, frame, 8);
    std::memcpy(ChartRecordBytes(record) + kCrPlotSize, frame, 8);
    ChartRecordBytes(record)[kCrChanged] = 1;
    // Has to come after frame and plot size are written and before the extent is read back from
    // them.
    ChartTypeMessage(&doc, kChartMsgFrameChanged, nullptr, nullptr, record);
    ChartUpdateObjectExtent(doc, object);
}

void ChartResizeChartBy(ChartDocument& doc, int32_t dh, int32_t dv, Handle object)
{
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return;
    ChartDocRect b = o->bounds;
    b.right += dh;
    // A positive dv makes the chart taller: with the bottom at 100 and dv 30, it goes down to 70.
    b.bottom -= dv;
    ChartSetChartBounds(doc, b, object);
}

void ChartRecomputeChart(ChartDocument& doc, Handle object)
{
    Handle record = ChartRecordOfObject(object);
    if (record == nullptr)
        return;
    ChartTypeMessage(&doc, kChartMsgRecompute, nullptr, nullptr, record);
    ChartObjectOf(object)->flags |= 0x0004;
    // Comes after the message, so that a plot size changed by the recomputing reaches the bounds.
    ChartUpdateObjectExtent(doc, object);
}

namespace {

// Puts fetched values in place of the record's (the old ones are released).
void ReplaceValues(ChartDocument& doc, Handle object, Handle record, Handle cats, Handle fetched)
{
    Handle old = ChartHandleOf(ChartRecordGet32(record, kCrSeries));
    Handle oldCats = ChartHandleOf(ChartRecordGet32(record, kCrCategories));
    ChartDisposeValueArray(&old);
    ChartDisposeDataColumn(&oldCats);
    ChartRecordSet32(record, kCrSeries, ChartHandleValue(fetched));
    ChartRecordSet32(record, kCrCategories, ChartHandleValue(cats));
    ChartRecordBytes(record)[kCrChanged] = 1;
    ChartTypeMessage(&doc, kChartMsgNewData, nullptr, nullptr, record);
    ChartObjectOf(object)->flags |= 0x0004;
    ChartUpdateObjectExtent(doc, object);
}

int32_t DistinctCount(Handle column, int16_t* error)
{
    Handle copy = nullptr;
    *error = ChartDuplicateColumn(column, &copy);
    if (*error != 0)
        return 0;
    // Works on a copy because the column is cut down to its different values: 5, 5, 7 leaves 2
    // cells. The count is returned even if this step fails, so callers have to check the error as
    // well.
    Handle map = ChartDistinctValues(nullptr, copy, error);
    const int32_t n = ChartColumnCount(copy);
    ChartDisposeHandle(map);
    ChartDisposeDataColumn(&copy);
    return n;
}

} // namespace

int16_t ChartRefreshFromTable(ChartDocument& doc, Handle object, bool evaluateFormulas, bool merge)
{
    Handle record = ChartRecordOfObject(object);
    if (ChartRecordBytes(record) == nullptr)
        return kChartErrNotHandle;
    const int16_t table = ChartRecordGet16(record, kCrSourceFields);
    const int16_t categoryField = ChartRecordGet16(record, kCrSourceFields + 2);
    // The current series tell the fetch which values to get, so they must stay alive until it is
    // over; ReplaceValues frees them afterwards.
    Handle series = ChartHandleOf(ChartRecordGet32(record, kCrSeries));
    Handle cats = nullptr, fetched = nullptr;
    // Formulas are evaluated only if the caller wants it and the document is not holding them.
    int16_t error = ChartFetchSelection(&doc, table, categoryField, series, evaluateFormulas && doc.formulasHeld == 0,
                                        &cats, &fetched);
    // Merging comes before the limit is checked, so that the limit applies to the merged
    // categories and not to the number of records.
    if (error == 0 && merge)
        error = ChartMergeCategories(&doc, cats, fetched);
    if (error == 0 && ChartColumnCount(cats) > kChartMaxTextCells)
        error = kChartErrTooManyCategories;
    // The record has not been touched yet, so after an error the chart goes on showing its old
    // values.
    if (error != 0) {
        ChartDisposeDataColumn(&cats);
        ChartDisposeValueArray(&fetched);
        return error;
    }
    ReplaceValues(doc, object, record, cats, fetched);
    return 0;
}

int16_t ChartRefreshXYZ(ChartDocument& doc, Handle object)
{
    Handle record = ChartRecordOfObject(object);
    if (ChartRecordBytes(record) == nullptr)
        return kChartErrNotHandle;
    const int16_t table = ChartRecordGet16(record, kCrSourceFields);
    const int16_t x = ChartRecordGet16(record, kCrSourceFields + 2);
    Handle fields = nullptr;
    int16_t error = ChartNewValueArray(2, &fields);
    if (error != 0)
        return error;
    // The two remaining source fields are put into a temporary array, as the fetch expects its
    // value fields in that form; it is freed as soon as the fetch returns.
    ChartSetSeries(fields, 1, { ChartRecordGet16(record, kCrSourceFields + 4), 0, 0 });
    ChartSetSeries(fields, 2, { ChartRecordGet16(record, kCrSourceFields + 6), 0, 0 });
    Handle cats = nullptr, fetched = nullptr;
    error = ChartFetchSelection(&doc, table, x, fields, false, &cats, &fetched);
    ChartDisposeValueArray(&fields);
    // The error is tested again after the count, since DistinctCount may have set it; its own
    // error then stands and is not replaced by the limit's.
    if (error == 0 && DistinctCount(cats, &error) > kChartMaxTextCells && error == 0)
        error = kChartErrTooManyCategories;
    if (error == 0) {
        ChartSeriesEntry y;
        ChartGetSeries(fetched, 1, &y);
        // The column still belongs to the fetched array, so it is only counted here and not
        // disposed of.
        if (DistinctCount(ChartHandleOf(y.column), &error) > kChartMaxTextCells && error == 0)
            error = kChartErrTooManyYValues;
    }
    if (error != 0) {
        ChartDisposeDataColumn(&cats);
        ChartDisposeValueArray(&fetched);
        return error;
    }
    ReplaceValues(doc, object, record, cats, fetched);
    return 0;
}

// Gives the same bounds to each chart whose changed byte equals `changed`, in nested groups too,
// and returns how many there were. Other kinds of object are passed over.
int32_t ChartSetBoundsWhereChanged(ChartDocument& doc, const ChartDocRect& bounds, uint8_t changed, Handle list)
{
    int32_t done = 0;
    const int16_t count = ChartHandleListCount(list);
    for (int16_t i = 1; i <= count; ++i) {
        Handle object = ChartHandleListEntry(list, i);
        ChartObject* o = ChartObjectOf(object);
        if (o == nullptr)
            continue;
        // A group in which no chart was resized keeps its bounds and is not drawn again.
        if (o->kind == kChartObjGroup) {
            const int32_t inside = ChartSetBoundsWhereChanged(
                doc, bounds, changed, ChartHandleOf(ChartObjectAs<ChartGroupObject>(object)->members));
            if (inside > 0) {
                // The group holds its members' new sizes and is drawn again where it
                // was and where it is now.
                const ChartDocRect before = ChartObjectOf(object)->bounds;
                Handle members = ChartHandleOf(ChartObjectAs<ChartGroupObject>(object)->members);
                bool first = true;
                ChartDocRect all = before;
                for (int16_t m = 1; m <= ChartHandleListCount(members); ++m)
                    if (const ChartObject* member = ChartObjectOf(ChartHandleListEntry(members, m))) {
                        // The union starts from the first member and not from the old bounds, so
                        // the group can also become smaller. If no member can be read, the old
                        // bounds stay.
                        if (first)
                            all = member->bounds;
                        else
                            ChartUnionDocRect(all, member->bounds, &all);
                        first = false;
                    }
                ChartObjectOf(object)->bounds = all;
                ChartObjectOf(object)->flags |= 0x0004;
                ChartInvalidateDocRect(doc, before);
                ChartInvalidateDocRect(doc, ChartObjectOf(object)->bounds);
                done += inside;
            }
            continue;
        }
        Handle record = ChartRecordOfObject(object);
        if (ChartRecordBytes(record) == nullptr || ChartRecordBytes(record)[kCrChanged] != changed)
            continue;
        ChartSetChartBounds(doc, bounds, object);
        ChartObjectOf(object)->flags |= 0x0004;
        ++done;
    }
    return done;
}
