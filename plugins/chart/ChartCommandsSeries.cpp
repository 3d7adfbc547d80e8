// Pictures of a chart's series and elements (picture charts): a copy of one read, one
// replaced. Command 95 from the graph commands of the language sends the series'
// legend text instead (the series, a text handle and its length), which becomes the
// series' name.
#include "plugins/chart/ChartCommands.h"

#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ColumnChart.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

// The graph commands' form: area, chart, series, text handle, length.
constexpr int16_t kLegendTextCount = 5;
// Bytes at the end of a picture argument that are left out of the copy: a 106-byte handle gives a
// 100-byte picture.
constexpr int32_t kPictureTrailer = 6;
// Answered for an element that is not a series, for an element index outside the chart's series,
// and for a picture the type did not keep.
constexpr int16_t kErrNoSuchElement = 52;

// Parameter 1 names the chart. Use the outputs only after a result of 0: the object may already be
// set when the record turns out not to be usable.
int16_t ChartOf(ChartDocument& doc, void** params, Handle* object, Handle* record)
{
    *record = nullptr;
    if (const int16_t error = ChartResolveObjectRef(doc, kChartObjChart, ChartArg32(params, 1), object); error != 0)
        return error;
    *record = ChartRecordOfObject(*object);
    return ChartRecordBytes(*record) == nullptr ? int16_t(kChartErrWrongObjectType) : int16_t(0);
}

// Called once the change is made. The caller takes the bounds before the change, because the
// recompute may give the object new ones; both areas are invalidated, so no trace of the old
// drawing stays behind if the chart shrinks or moves.
void Redraw(ChartDocument& doc, Handle object, const ChartDocRect& before)
{
    ChartMarkModified(doc);
    ChartObjectOf(object)->flags |= kChartFlagChanged;
    ChartRecomputeChart(doc, object);
    if (TheChartDocumentHooks().RedrawSelection != nullptr)
        TheChartDocumentHooks().RedrawSelection(doc);
    ChartDocRect old = before;
    // A negative inset grows the rectangle: left 100 and right 200 become 95 and 205, while top
    // rises by 5 and bottom falls by 5.
    ChartInsetDocRect(&old, -5, -5);
    ChartInvalidateDocRect(doc, old);
    ChartInvalidateDocRect(doc, ChartObjectOf(object)->bounds);
}

// The series' name set to the text; a names column that is missing or too short for
// the series is made or lengthened first.
int16_t SetSeriesName(ChartDocument& doc, Handle record, int16_t series, const uint8_t* text, int32_t length)
{
    Handle names = ChartHandleOf(ChartRecordGet32(record, kCrNames));
    if (!ChartIsValidHandle(names) || *names == nullptr) {
        names = nullptr;
        if (const int16_t error = ChartNewValueCell(&doc, kChartValueText, 0, ChartSeriesCountOf(record), &names);
            error != 0)
            return error;
        // The new column belongs to the record from here on, so the later error returns do not
        // dispose of it.
        ChartRecordSet32(record, kCrNames, ChartHandleValue(names));
    }
    // The column is lengthened but not cut: with 3 rows and series 5 it grows to 5, with 8 rows it
    // stays as it is.
    if (ChartColumnCount(names) < series)
        if (const int16_t error = ChartResizeColumn(names, series); error != 0)
            return error;
    ChartTypedValue v;
    v.kind = ChartColumnKindOf(names);
    if (v.kind == kChartValueText) {
        // The text goes into a handle of its own, so the column does not depend on the caller's.
        // It is disposed of here only when storing it fails.
        Handle copy = ChartNewHandle(length);
        if (copy == nullptr)
            return kChartErrMemory;
        if (length > 0)
            std::memcpy(*copy, text, size_t(length));
        const int16_t n = int16_t(length);
        const int32_t h = ChartHandleValue(copy);
        // A text value holds the 16-bit length in bytes 0 and 1 and the handle in bytes 2 to 5;
        // memcpy is used because offset 2 need not be aligned for a 32-bit value.
        std::memcpy(v.value, &n, 2);
        std::memcpy(v.value + 2, &h, 4);
        if (!ChartCopyTypedValue(&doc, series, v, names)) {
            ChartDisposeHandle(copy);
            return kChartErrMemory;
        }
        return 0;
    }
    if (v.kind != kChartValueString)
        return kChartErrBadArrayType;
    // A string value is a length byte followed by the characters, so a text of 300 bytes is cut to
    // 255.
    const int32_t n = std::min<int32_t>(length, 255);
    v.value[0] = uint8_t(n);
    std::memcpy(v.value + 1, text, size_t(n));
    return ChartCopyTypedValue(&doc, series, v, names) ? int16_t(0) : int16_t(kChartErrMemory);
}

// One command serves two forms, told apart by the parameter count: five parameters set the name,
// while any other count is taken as a picture in parameter 3. The series number is checked first
// for both.
int16_t SetSeriesPicture(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    const int16_t series = ChartArg16(params, 2);
    if (series < 1 || series > ChartSeriesCountOf(record))
        return kChartErrWrongFamily;
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    if (ChartCallParameterCount() == kLegendTextCount) {
        // The text is the caller's handle, read only within the length it gives.
        Handle text = ChartHandleOf(ChartArg32(params, 3));
        const int32_t length = ChartArg32(params, 4);
        // The handle's size is asked for only after the handle has passed as valid. A length of 0
        // needs no handle and sets an empty name; a length of 12 with a 10-byte handle is refused.
        if (length < 0 || (length > 0 && (!ChartIsValidHandle(text) || *text == nullptr ||
                                          TbHandleGetSize(text) < length)))
            return kChartErrEmptyHandle;
        if (const int16_t error = SetSeriesName(doc, record, series,
                                                length > 0 ? reinterpret_cast<const uint8_t*>(*text) : nullptr, length);
            error != 0)
            return error;
        // The name is already stored when the type hears of it, and the type hears of it before
        // Redraw recomputes the chart.
        ChartTypeMessage(&doc, kChartMsgLegendChanged, nullptr, nullptr, record);
        Redraw(doc, object, before);
        return 0;
    }
    // The picture without the value's trailer; an empty one is an empty handle.
    Handle given = ChartArgPicture(params, 3);
    // A 10-byte handle leaves 4 bytes; one of 6 or fewer, or none at all, leaves 0, so the copy
    // below does not read through a null handle.
    const int32_t size = given != nullptr ? std::max<int32_t>(TbHandleGetSize(given) - kPictureTrailer, 0) : 0;
    Handle copy = ChartNewHandle(size);
    if (copy == nullptr)
        return kChartErrMemory;
    if (size > 0)
        std::memcpy(*copy, *given, size_t(size));
    // A whole series is addressed as its number times 100, so series 3 is element 300.
    ChartSeriesPictureMessage m { int32_t(series) * 100, copy };
    int16_t error = ChartTypeMessage(&doc, kChartMsgPictureSet, &m, nullptr, record);
    // A picture the type did not take is not kept anywhere.
    if (error == 0) {
        // A result of 0 does not prove that the type kept the picture. Asking for it back and
        // comparing handles does, which needs a type to hold this very handle and not a duplicate
        // of it.
        ChartSeriesPictureMessage now { int32_t(series) * 100, nullptr };
        ChartTypeMessage(&doc, kChartMsgPictureGet, &now, nullptr, record);
        if (now.picture != copy)
            error = kErrNoSuchElement;
    }
    if (error != 0) {
        // Until the type has taken it, the copy is this command's to free; after a success it must
        // not be disposed of here.
        ChartDisposeHandle(copy);
        return error;
    }
    Redraw(doc, object, before);
    return 0;
}

// The picture an element holds (the type's own; null when it has none).
Handle ElementPicture(ChartDocument& doc, Handle record, int32_t number)
{
    ChartSeriesPictureMessage m { number, nullptr };
    if (ChartTypeMessage(&doc, kChartMsgPictureGet, &m, nullptr, record) != 0)
        return nullptr;
    // The handle stays the type's, so callers may read it but must not dispose of it.
    return ChartIsValidHandle(m.picture) && *m.picture != nullptr ? m.picture : nullptr;
}

void PictureResult(void* result, Handle picture)
{
    if (picture == nullptr) {
        ChartResultPicture(result, nullptr, 0);
        return;
    }
    // Locked so that the block cannot move while its bare pointer is in use.
    TbHandleLock(picture);
    ChartResultPicture(result, *picture, TbHandleGetSize(picture));
    TbHandleUnlock(picture);
}

// A failure answers an empty picture; the result is made once either way.
int16_t GetSeriesPicture(ChartDocument& doc, void* result, void** params)
{
    Handle object = nullptr, record = nullptr;
    int16_t error = ChartOf(doc, params, &object, &record);
    const int16_t series = ChartArg16(params, 2);
    // The record is looked at only when ChartOf succeeded, since it is null or unusable otherwise.
    if (error == 0 && (series < 1 || series > ChartSeriesCountOf(record)))
        error = kChartErrWrongFamily;
    PictureResult(result, error == 0 ? ElementPicture(doc, record, int32_t(series) * 100) : nullptr);
    return error;
}

// Elements are named as the pen and fill commands name them; only a series (kind 8)
// has a picture.
int16_t ElementNumber(Handle record, void** params, int32_t* number)
{
    // An element takes two parameters, a 16-bit one and a 32-bit one, which is why
    // SetElementPicture finds its picture in parameter 4.
    const ChartElement e = ChartDecodeTypeVariant(ChartArg16(params, 2), ChartArg32(params, 3));
    if (e.kind != 8)
        return kErrNoSuchElement;
    if (e.index < 1 || e.index > ChartSeriesCountOf(record))
        return kErrNoSuchElement;
    *number = int32_t(e.index) * 100;
    return 0;
}

int16_t GetElementPicture(ChartDocument& doc, void* result, void** params)
{
    Handle object = nullptr, record = nullptr;
    int32_t number = 0;
    int16_t error = ChartOf(doc, params, &object, &record);
    // ElementNumber needs a usable record, so it waits for ChartOf; on a failure the number stays
    // 0 and is not used.
    if (error == 0)
        error = ElementNumber(record, params, &number);
    PictureResult(result, error == 0 ? ElementPicture(doc, record, number) : nullptr);
    return error;
}

// The chart and the element are checked before the copy is made, so those returns have nothing to
// free. From the copy on, ownership passes as in SetSeriesPicture.
int16_t SetElementPicture(ChartDocument& doc, void*, void** params)
{
    Handle object = nullptr, record = nullptr;
    if (const int16_t error = ChartOf(doc, params, &object, &record); error != 0)
        return error;
    int32_t number = 0;
    if (const int16_t error = ElementNumber(record, params, &number); error != 0)
        return error;
    Handle given = ChartArgPicture(params, 4);
    const int32_t size = given != nullptr ? std::max<int32_t>(TbHandleGetSize(given) - kPictureTrailer, 0) : 0;
    Handle copy = ChartNewHandle(size);
    if (copy == nullptr)
        return kChartErrMemory;
    if (size > 0)
        std::memcpy(*copy, *given, size_t(size));
    const ChartDocRect before = ChartObjectOf(object)->bounds;
    ChartSeriesPictureMessage m { number, copy };
    int16_t error = ChartTypeMessage(&doc, kChartMsgPictureSet, &m, nullptr, record);
    if (error == 0) {
        // The picture is read back by the same element number, and a different handle counts as a
        // refusal.
        ChartSeriesPictureMessage now { number, nullptr };
        ChartTypeMessage(&doc, kChartMsgPictureGet, &now, nullptr, record);
        if (now.picture != copy)
            error = kErrNoSuchElement;
    }
    if (error != 0) {
        ChartDisposeHandle(copy);
        return error;
    }
    Redraw(doc, object, before);
    return 0;
}

} // namespace

// The even numbers read a picture and the odd ones replace it; the setters leave the result
// parameter unused.
void ChartInstallSeriesCommands()
{
    ChartRegisterDocumentCommand(94, GetSeriesPicture);
    ChartRegisterDocumentCommand(95, SetSeriesPicture);
    ChartRegisterDocumentCommand(96, GetElementPicture);
    ChartRegisterDocumentCommand(97, SetElementPicture);
}
