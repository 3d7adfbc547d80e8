// Commands that make a chart object from data: command 27 from the language's
// arrays. Every argument is checked and all data read before the chart goes into the
// document, so a failure leaves nothing of it behind.
#include "plugins/chart/ChartCommands.h"

#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kEventChartCreated = 5;
constexpr int32_t kPlacementInset = 10;
constexpr int32_t kMaxElements = 32767;

bool ValidType(int16_t type) { return (type >= 1 && type <= 8) || (type >= 100 && type <= 105); }

// The checks every creation command makes first: the stack, the type, the placement.
int16_t Opening(int16_t type, int16_t placement)
{
    int16_t shortage = 0;
    ChartHostCheckStack(kChartLeastStack, &shortage);
    if (shortage != 0)
        return kChartErrStack;
    if (!ValidType(type))
        return kChartErrBadChartType;
    if (placement < 1 || placement > 3)
        return kChartErrBadCreationOption;
    return 0;
}

// An array parameter (a value record holding the language's array).
bool ArrayOf(void** params, int index, LanguageValueRecord* out)
{
    std::memcpy(static_cast<void*>(out), params[index], sizeof *out);
    return IsArrayType(out->type);
}

int32_t CountOf(const LanguageValueRecord& array) { return std::max(0, array.Get<int32_t>(kLvArrayCount)); }

// The column kind of an array type; -1 for one the chart does not take.
int16_t ColumnKind(uint8_t type)
{
    switch (type) {
    case kLvRealArray: return kChartValueReal;
    case kLvIntegerArray: return kChartValueInteger;
    case kLvLongArray: return kChartValueLong;
    case kLvDateArray: return kChartValueDate;
    case kLvTextArray: return kChartValueText;
    case kLvStringArray: return kChartValueString;
    case kLvBooleanArray: return kChartValueBoolean;
    default: return -1;
    }
}

// A column of the array's elements `first` to `first + count - 1`.
int16_t ColumnFromArray(ChartDocument& doc, const LanguageValueRecord& array, int32_t first, int32_t count,
    Handle* column)
{
    *column = nullptr;
    const int16_t kind = ColumnKind(array.type);
    int16_t made = ChartNewValueCell(&doc, kind, 255, count, column);
    if (made != 0)
        return made;
    const int16_t size = ChartColumnEntrySize(*column);
    for (int32_t i = 0; i < count; ++i) {
        LanguageValueRecord v;
        GetArrayElement(array, first + i, 0, true, v);
        uint8_t* e = reinterpret_cast<uint8_t*>(**column) + kChartColumnHeader + i * size;
        switch (kind) {
        case kChartValueReal: {
            const double d = v.type == kLvReal ? v.Real() : 0;
            std::memcpy(e, &d, 8);
            break;
        }
        case kChartValueInteger: {
            const int16_t n = v.type == kLvInteger ? v.Integer() : int16_t(v.Long());
            std::memcpy(e, &n, 2);
            break;
        }
        case kChartValueLong: {
            const int32_t n = v.Long();
            std::memcpy(e, &n, 4);
            break;
        }
        case kChartValueDate: std::memcpy(e, v.Bytes() + 2, 6); break;
        case kChartValueBoolean: e[0] = v.Boolean() ? 1 : 0; break;
        case kChartValueString:
            if (v.type == kLvAlpha || v.type == kLvFixedString) {
                const uint8_t* s = v.type == kLvAlpha ? v.Alpha() : v.Bytes() + kLvFixedText;
                const uint8_t n = std::min<uint8_t>(s[0], uint8_t(size - 1));
                e[0] = n;
                std::memcpy(e + 1, s + 1, n);
            } else if (v.type == kLvText && v.TextHandle() != nullptr) {
                const int32_t n = std::min<int32_t>(v.TextCount(), size - 1);
                e[0] = uint8_t(n);
                std::memcpy(e + 1, *v.TextHandle(), size_t(n));
            }
            break;
        case kChartValueText: {
            const int32_t n = v.type == kLvText && v.TextHandle() != nullptr ? v.TextCount() : 0;
            Handle text = ChartNewHandle(n);
            if (text == nullptr) {
                ClearValue(v);
                ChartDisposeDataColumn(column);
                return -108;
            }
            if (n > 0)
                std::memcpy(*text, *v.TextHandle(), size_t(n));
            const int16_t length = int16_t(n);
            const int32_t hv = ChartHandleValue(text);
            e = reinterpret_cast<uint8_t*>(**column) + kChartColumnHeader + i * size;
            std::memcpy(e, &length, 2);
            std::memcpy(e + 2, &hv, 4);
            break;
        }
        default: break;
        }
        ClearValue(v);
    }
    return 0;
}

// Where a new chart goes: the whole document (3), or what the area shows of it
// inset by 10 units (1, 2).
ChartDocRect Placement(ChartDocument& doc, int16_t placement)
{
    const ChartDocRect page = ChartDocumentRect(doc);
    if (placement == 3)
        return page;
    ChartDocRect shown = ChartWindowToDocRect(doc, doc.visibleBounds);
    ChartDocRect r { std::min(shown.top, page.top), std::max(shown.left, page.left),
        std::max(shown.bottom, page.bottom), std::min(shown.right, page.right) };
    if (r.right <= r.left || r.top <= r.bottom)
        r = page;
    ChartInsetDocRect(&r, kPlacementInset, kPlacementInset);
    if (r.right <= r.left || r.top <= r.bottom)
        r = ChartDocRect { r.top, r.left, r.top, r.left };
    return r;
}

// The chart made from its columns goes into the document, selected; its id is the
// result. The columns are the record's from here on, also when this fails.
int16_t Insert(ChartDocument& doc, int16_t type, int16_t placement, Handle series, Handle categories, Handle names,
    void* result)
{
    const ChartDocRect bounds = Placement(doc, placement);
    ChartNewChartArgs args;
    args.type = type;
    args.frame = TbRect { 0, 0, int16_t(std::clamp(ChartDocToPixelsReal(doc, bounds.top - bounds.bottom), 0, 32767)),
        int16_t(std::clamp(ChartDocToPixelsReal(doc, bounds.right - bounds.left), 0, 32767)) };
    args.series = series;
    args.categories = categories;
    args.names = names;
    Handle record = nullptr;
    if (const int16_t error = ChartNewChartRecord(&doc, args, &record); error != 0)
        return error;
    if (placement == 1) {
        TbRect frame = args.frame;
        ChartTypeMessage(&doc, kChartMsgFrameChanged, &frame, nullptr, record);
    }
    Handle object = nullptr;
    if (const int16_t error = ChartNewChartObject(doc, bounds, record, &object); error != 0)
        return error;
    if (const OSErr error = ChartAddObject(doc, object); error != 0) {
        ChartDisposeObject(doc, &object);
        return error;
    }
    ChartRecomputeChart(doc, object);
    for (int16_t i = 1; i <= ChartHandleListCount(ChartHandleOf(doc.objects)); ++i)
        ChartSelectObject(doc, ChartHandleListEntry(ChartHandleOf(doc.objects), i), false);
    ChartSelectObject(doc, object, true);
    ChartRebuildSelection(doc);
    doc.eventCode = kEventChartCreated;
    ChartMarkModified(doc);
    ChartInvalidateDocRect(doc, ChartObjectOf(object)->bounds);
    ChartResult32(result, ChartObjectOf(object)->id);
    return 0;
}

int16_t ChartFromArrays(ChartDocument& doc, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    const int16_t type = ChartArg16(params, 1);
    const int16_t placement = ChartArg16(params, 2);
    if (const int16_t error = Opening(type, placement); error != 0)
        return error;
    LanguageValueRecord cats, names, values;
    if (!ArrayOf(params, 3, &cats) || ColumnKind(cats.type) < 0 || !ArrayOf(params, 4, &names) ||
        ColumnKind(names.type) < 0)
        return kChartErrBadArrayType;
    const int32_t categoryCount = CountOf(cats), seriesCount = CountOf(names);
    if (categoryCount < 1)
        return kChartErrEmptyCategories;
    if (seriesCount < 1)
        return kChartErrEmptySeries;
    if (categoryCount > kMaxElements || seriesCount > kMaxElements)
        return kChartErrTooManyElements;
    if (!ArrayOf(params, 5, &values) ||
        !(values.type == kLvRealArray || values.type == kLvIntegerArray || values.type == kLvLongArray ||
            values.type == kLvDateArray))
        return kChartErrBadArrayType;
    if (int64_t(CountOf(values)) != int64_t(categoryCount) * seriesCount)
        return kChartErrEmptySeries;

    Handle categories = nullptr, seriesNames = nullptr, series = nullptr;
    auto release = [&] {
        ChartDisposeDataColumn(&categories);
        ChartDisposeDataColumn(&seriesNames);
        ChartDisposeValueArray(&series);
    };
    int16_t error = ColumnFromArray(doc, cats, 1, categoryCount, &categories);
    if (error == 0)
        error = ColumnFromArray(doc, names, 1, seriesCount, &seriesNames);
    if (error == 0)
        error = ChartNewValueArray(seriesCount, &series);
    // Series s takes the values (s - 1) x categories + 1 to s x categories.
    for (int32_t s = 1; s <= seriesCount && error == 0; ++s) {
        Handle column = nullptr;
        error = ColumnFromArray(doc, values, (s - 1) * categoryCount + 1, categoryCount, &column);
        if (error == 0)
            ChartSetSeries(series, int16_t(s), ChartSeriesEntry { 0, 0, ChartHandleValue(column) });
    }
    if (error != 0) {
        release();
        return error;
    }
    return Insert(doc, type, placement, series, categories, seriesNames, result);
}

} // namespace

void ChartInstallCreationCommands() { ChartRegisterDocumentCommand(27, ChartFromArrays); }
