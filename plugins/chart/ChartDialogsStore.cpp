// What the dialogs keep beside the record's fixed layout: entries of the common block's
// list of 20-byte entries (written and read with the document), each a kind byte, up
// to 14 bytes of its own and a text handle at +16. A record without an entry of a kind
// reads as all zero, as files made before it do.
#include "plugins/chart/ChartDialogs.h"

#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

// The last 4 bytes of the 20-byte entry, holding the value of the text handle, or 0 for no text.
constexpr int32_t kTextAt = 16;
// An axis number the chart has not (as the axis commands answer it).
constexpr int16_t kBadAxis = 47;

// Gives null when the record can't be read, which the functions below take as an empty list.
Handle ListOf(Handle record)
{
    return ChartRecordBytes(record) == nullptr ? nullptr : ChartHandleOf(ChartRecordGet32(record, kCrCommonFormats));
}

int16_t CountOf(Handle list)
{
    if (!ChartIsValidHandle(list) || *list == nullptr || TbHandleGetSize(list) < 2)
        return 0;
    int16_t n = 0;
    std::memcpy(&n, *list, 2);
    // The stored count is held to what the handle has room for. At 42 bytes, 2 + 2 * 20, a stored
    // 5 reads as 2, so a damaged count can't lead past the end.
    return int16_t(std::clamp<int32_t>(n, 0, (TbHandleGetSize(list) - 2) / kChartFormatEntrySize));
}

// The pointer goes into the list's own block, so it holds only until the list is resized. The
// first entry of the kind wins.
uint8_t* EntryOf(Handle list, uint8_t kind)
{
    const int16_t n = CountOf(list);
    for (int16_t i = 0; i < n; ++i) {
        uint8_t* e = reinterpret_cast<uint8_t*>(*list) + 2 + i * kChartFormatEntrySize;
        if (e[0] == kind)
            return e;
    }
    return nullptr;
}

} // namespace

bool ChartGetSetting(Handle record, uint8_t kind, uint8_t* bytes, uint8_t* text)
{
    // Cleared before the search, so callers may ignore the result and read zeros for a missing
    // entry.
    if (bytes != nullptr)
        std::memset(bytes, 0, kChartSettingBytes);
    if (text != nullptr)
        text[0] = 0;
    const uint8_t* e = EntryOf(ListOf(record), kind);
    if (e == nullptr)
        return false;
    if (bytes != nullptr)
        std::memcpy(bytes, e + 1, kChartSettingBytes);
    int32_t v = 0;
    // Copied by bytes, since entries start 2 bytes into the block and the value is not aligned to
    // 4.
    std::memcpy(&v, e + kTextAt, 4);
    Handle h = ChartHandleOf(v);
    if (text != nullptr && ChartIsValidHandle(h) && *h != nullptr) {
        const int32_t n = std::min<int32_t>(TbHandleGetSize(h), 255);
        text[0] = uint8_t(n);
        std::memcpy(text + 1, *h, size_t(n));
    }
    return true;
}

// Replaces the whole entry of a kind or adds it. The bytes must be kChartSettingBytes long, and a
// null or empty text removes the one stored.
int16_t ChartPutSetting(Handle record, uint8_t kind, const uint8_t* bytes, const uint8_t* text)
{
    if (ChartRecordBytes(record) == nullptr || kind == 0)
        return kChartErrNotHandle;
    Handle list = ListOf(record);
    if (!ChartIsValidHandle(list)) {
        // The first setting of a record creates its list: a count of 0 and no entries.
        list = ChartNewHandle(2);
        if (list == nullptr)
            return kChartErrMemory;
        std::memset(*list, 0, 2);
        ChartRecordSet32(record, kCrCommonFormats, ChartHandleValue(list));
    }
    // The text first, so that a failure leaves the entry as it was.
    Handle newText = nullptr;
    if (text != nullptr && text[0] > 0) {
        newText = ChartNewHandle(text[0]);
        if (newText == nullptr)
            return kChartErrMemory;
        std::memcpy(*newText, text + 1, text[0]);
    }
    // Looked up after the new text is allocated, so that no allocation comes between finding the
    // entry and using it.
    uint8_t* e = EntryOf(list, kind);
    if (e == nullptr) {
        const int16_t n = CountOf(list);
        ChartSetHandleSize(list, 2 + (n + 1) * kChartFormatEntrySize);
        // The size shows whether the list really grew. A third entry needs 2 + 3 * 20 = 62 bytes,
        // and the count is not raised before they are there.
        if (TbHandleGetSize(list) < 2 + (n + 1) * kChartFormatEntrySize) {
            ChartDisposeHandle(newText);
            return kChartErrMemory;
        }
        const int16_t count = int16_t(n + 1);
        std::memcpy(*list, &count, 2);
        e = reinterpret_cast<uint8_t*>(*list) + 2 + n * kChartFormatEntrySize;
        // Zeroed so that the handle value at +16 reads as 0 and no old text is looked for below.
        std::memset(e, 0, kChartFormatEntrySize);
        e[0] = kind;
    }
    std::memcpy(e + 1, bytes, kChartSettingBytes);
    int32_t v = 0;
    std::memcpy(&v, e + kTextAt, 4);
    // The entry owns its text, so the old handle is freed before its value is overwritten.
    if (Handle old = ChartHandleOf(v); ChartIsValidHandle(old))
        ChartDisposeHandle(old);
    v = newText != nullptr ? ChartHandleValue(newText) : 0;
    std::memcpy(e + kTextAt, &v, 4);
    return 0;
}

void ChartGetStoredFormat(Handle record, uint8_t kind, int16_t* dateCode, int16_t* timeCode, uint8_t* text)
{
    uint8_t b[kChartSettingBytes];
    ChartGetSetting(record, kind, b, text);
    *dateCode = b[0];
    *timeCode = b[1];
}

int16_t ChartStoreFormat(Handle record, uint8_t kind, int16_t dateCode, int16_t timeCode, const uint8_t* text)
{
    uint8_t b[kChartSettingBytes] = {};
    // Each code gets one byte: 300 is stored as 255 and -1 as 0.
    b[0] = uint8_t(std::clamp<int16_t>(dateCode, 0, 255));
    b[1] = uint8_t(std::clamp<int16_t>(timeCode, 0, 255));
    return ChartPutSetting(record, kind, b, text);
}

void ChartGetTitleLayout(Handle record, int16_t axis, int16_t* position, int16_t* orientation)
{
    uint8_t b[kChartSettingBytes];
    ChartGetSetting(record, kChartSettingTitles, b, nullptr);
    // Reading forgives a wrong axis, so 5 is read as 2, while ChartSetTitleLayout refuses it with
    // kBadAxis. Each axis has two bytes, axis 1 those at 2 and 3.
    const int16_t a = int16_t(std::clamp<int16_t>(axis, 0, 2));
    *position = b[2 * a];
    *orientation = b[2 * a + 1];
}

int16_t ChartSetTitleLayout(Handle record, int16_t axis, int16_t position, int16_t orientation)
{
    if (axis < 0 || axis > 2)
        return kBadAxis;
    uint8_t b[kChartSettingBytes];
    // All three axes share one entry, so it is read first to keep the other two as they are.
    ChartGetSetting(record, kChartSettingTitles, b, nullptr);
    b[2 * axis] = uint8_t(position);
    b[2 * axis + 1] = uint8_t(orientation);
    return ChartPutSetting(record, kChartSettingTitles, b, nullptr);
}
