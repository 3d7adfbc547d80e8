// Commands that make a chart object from data: command 27 from the language's
// arrays. Every argument is checked and all data read before the chart goes into the
// document, so a failure leaves nothing of it behind.
#include "plugins/chart/ChartCommands.h"

#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDataModel.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The commands here turn language arrays, table fields, a dialog choice or clipboard data into the
// same three things: a categories column, an array of series and a names column. Each route first
// checks its input or lets the dialog or clipboard reader report an error, then hands the columns
// to InsertWithSources, which builds the record and object, adds the object to the document and
// selects it. Until that call the route owns its columns and must dispose of them on failure; from
// that call on it must not touch them. Errors travel back as nonzero return codes.
constexpr int16_t kEventChartCreated = 5;
constexpr int32_t kPlacementInset = 10;
// Series and element numbers are passed on as int16_t, whose largest value is 32767.
constexpr int32_t kMaxElements = 32767;

// The types from 100 up are the ones ChartInsertCreation treats as three-dimensional.
bool ValidType(int16_t type) { return (type >= 1 && type <= 8) || (type >= 100 && type <= 105); }

// The checks every creation command makes first: the stack, the type, the placement.
int16_t Opening(int16_t type, int16_t placement)
{
    // Starting at 0 means that a host that leaves shortage alone passes the test below.
    int16_t shortage = 0;
    // The host answers -9996 (and has told the user) when the stack is short; a
    // host that cannot tell is taken at its word.
    ChartHostCheckStack(kChartLeastStack, &shortage);
    if (shortage == kChartErrStack)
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
    // Only the record's bytes are copied, not the array they refer to, so the array still belongs
    // to the caller, and the commands here never call ClearValue on this copy. The copy is made
    // even when the answer is false.
    std::memcpy(static_cast<void*>(out), params[index], sizeof *out);
    return IsArrayType(out->type);
}

// A negative stored count is read as 0, so the callers' tests for fewer than one element catch it.
int32_t CountOf(const LanguageValueRecord& array) { return std::max(0, array.Get<int32_t>(kLvArrayCount)); }

// The column kind of an array type; -1 for one the chart does not take.
int16_t ColumnKind(uint8_t type)
{
    // Serves both as the check on an array argument and as the choice of storage in
    // ColumnFromArray, which does not test for -1 itself. ChartFromArrays must therefore refuse
    // such arrays before it builds a column.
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
    // Entries lie one after another behind the header, so entry i starts at kChartColumnHeader + i
    // x size, with i counting from 0 while the array's elements count from first.
    const int16_t size = ChartColumnEntrySize(*column);
    for (int32_t i = 0; i < count; ++i) {
        LanguageValueRecord v;
        GetArrayElement(array, first + i, 0, true, v);
        uint8_t* e = reinterpret_cast<uint8_t*>(**column) + kChartColumnHeader + i * size;
        switch (kind) {
        case kChartValueReal: {
            // The entries are written with memcpy because an entry's address need not be aligned
            // for its type. An element that is not a real is stored as 0.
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
                // An entry holds a length byte and then the text, so at most size - 1 characters
                // fit: an entry of 32 bytes cuts a 40-character string to 31.
                const uint8_t n = std::min<uint8_t>(s[0], uint8_t(size - 1));
                e[0] = n;
                std::memcpy(e + 1, s + 1, n);
            } else if (v.type == kLvText && v.TextHandle() != nullptr) {
                // A text element is cut to the same limit, but its characters start at the first
                // byte of its handle, with the length kept apart in TextCount.
                const int32_t n = std::min<int32_t>(v.TextCount(), size - 1);
                e[0] = uint8_t(n);
                std::memcpy(e + 1, *v.TextHandle(), size_t(n));
            }
            break;
        case kChartValueText: {
            // An element that holds no text becomes an empty handle of its own rather than a null
            // one.
            const int32_t n = v.type == kLvText && v.TextHandle() != nullptr ? v.TextCount() : 0;
            Handle text = ChartNewHandle(n);
            if (text == nullptr) {
                // The element's value and the half-filled column are both released here, because
                // this exit skips the ClearValue at the end of the loop.
                ClearValue(v);
                ChartDisposeDataColumn(column);
                return -108;
            }
            if (n > 0)
                std::memcpy(*text, *v.TextHandle(), size_t(n));
            const int16_t length = int16_t(n);
            const int32_t hv = ChartHandleValue(text);
            // The address is worked out again because the block behind a handle may move when
            // memory is allocated, as ChartNewHandle has just done.
            e = reinterpret_cast<uint8_t*>(**column) + kChartColumnHeader + i * size;
            std::memcpy(e, &length, 2);
            std::memcpy(e + 2, &hv, 4);
            break;
        }
        default: break;
        }
        // Each element read is released once its contents are in the column, so the column must
        // hold its own copy of any text.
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
    // Document coordinates grow upwards, so top is the larger number and the overlap takes the
    // smaller top and the larger bottom. With a page from 700 down to 0 and an area showing 500
    // down to -100, the overlap runs from 500 to 0, and the inset makes it 490 to 10.
    ChartDocRect r { std::min(shown.top, page.top), std::max(shown.left, page.left),
        std::max(shown.bottom, page.bottom), std::min(shown.right, page.right) };
    // When the area shows nothing of the page the overlap is empty, and the whole page is used
    // instead.
    if (r.right <= r.left || r.top <= r.bottom)
        r = page;
    ChartInsetDocRect(&r, kPlacementInset, kPlacementInset);
    // A rectangle too small for the inset would come out reversed; it is collapsed to a single
    // point, so that width and height are 0 and not negative.
    if (r.right <= r.left || r.top <= r.bottom)
        r = ChartDocRect { r.top, r.left, r.top, r.left };
    return r;
}

// The chart made from its columns goes into the document, selected; its id is the
// result. The columns are the record's from here on, also when this fails.
int16_t InsertWithSources(ChartDocument& doc, int16_t type, int16_t placement, Handle series, Handle categories,
    Handle names, const int16_t sources[4], bool xy, bool merged, void* result, const ChartDocRect* at = nullptr,
    Handle* made = nullptr)
{
    // A rectangle given by the caller replaces the computed one, but placement still decides below
    // whether the frame message is sent.
    const ChartDocRect bounds = at != nullptr ? *at : Placement(doc, placement);
    ChartNewChartArgs args;
    args.type = type;
    // The record's frame is in pixels with its origin at 0, 0. Height is top minus bottom because
    // document coordinates grow upwards, and both sides are clamped to what a 16-bit TbRect field
    // can hold.
    args.frame = TbRect { 0, 0, int16_t(std::clamp(ChartDocToPixelsReal(doc, bounds.top - bounds.bottom), 0, 32767)),
        int16_t(std::clamp(ChartDocToPixelsReal(doc, bounds.right - bounds.left), 0, 32767)) };
    args.series = series;
    args.categories = categories;
    args.names = names;
    args.xy = xy;
    std::memcpy(args.sourceFields, sources, sizeof args.sourceFields);
    Handle record = nullptr;
    if (const int16_t error = ChartNewChartRecord(&doc, args, &record); error != 0)
        return error;
    (void)merged;
    // Only placement 1 tells the chart type that its frame changed. This happens before the object
    // is made, while the record is still on its own.
    if (placement == 1) {
        TbRect frame = args.frame;
        ChartTypeMessage(&doc, kChartMsgFrameChanged, &frame, nullptr, record);
    }
    Handle object = nullptr;
    if (const int16_t error = ChartNewChartObject(doc, bounds, record, &object); error != 0)
        return error;
    if (const OSErr error = ChartAddObject(doc, object); error != 0) {
        // The document did not take the object, so it is still owned here and must be disposed of.
        ChartDisposeObject(doc, &object);
        return error;
    }
    ChartRecomputeChart(doc, object);
    // The other objects are deselected one by one before the new one is selected, and the
    // selection is rebuilt only after both steps, so that it sees the final state. The list counts
    // from 1.
    for (int16_t i = 1; i <= ChartHandleListCount(ChartHandleOf(doc.objects)); ++i)
        ChartSelectObject(doc, ChartHandleListEntry(ChartHandleOf(doc.objects), i), false);
    ChartSelectObject(doc, object, true);
    ChartRebuildSelection(doc);
    doc.eventCode = kEventChartCreated;
    ChartMarkModified(doc);
    ChartInvalidateDocRect(doc, ChartObjectOf(object)->bounds);
    // The id is written only now, past the last step that can fail, so after an error the
    // commands' kChartNoValue stays in result.
    ChartResult32(result, ChartObjectOf(object)->id);
    if (made != nullptr)
        *made = object;
    return 0;
}

// Takes the type and placement, then the categories, the series names and the values as three
// arrays. The values form one flat list, series after series, so 4 categories and 3 series need
// exactly 12 of them.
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
    // The product is taken in 64 bits, and both counts have already been limited. This equality
    // also guarantees that the loop below never asks for an element past the end of values.
    if (int64_t(CountOf(values)) != int64_t(categoryCount) * seriesCount)
        return kChartErrEmptySeries;

    Handle categories = nullptr, seriesNames = nullptr, series = nullptr;
    // Used only until InsertWithSources is called. The handles start as null, so it can run after
    // a failure at any step, whichever columns exist by then.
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
        // With 4 categories, series 2 starts at element (2 - 1) x 4 + 1 = 5 and ends at 8.
        error = ColumnFromArray(doc, values, (s - 1) * categoryCount + 1, categoryCount, &column);
        // A finished column is held only through series from here on, which is why release does
        // not mention it.
        if (error == 0)
            ChartSetSeries(series, int16_t(s), ChartSeriesEntry { 0, 0, ChartHandleValue(column) });
    }
    if (error != 0) {
        release();
        return error;
    }
    // Data from arrays has no table or fields behind it, so the record's four source numbers are
    // 0.
    const int16_t none[4] = {};
    return InsertWithSources(doc, type, placement, series, categories, seriesNames, none, false, false, result);
}

// Field kinds that can name categories, and those that give values.
bool CategoryKind(int16_t type)
{
    switch (type) {
    case kChartValueString:
    case kChartValueReal:
    case kChartValueText:
    case kChartValueDate:
    case kChartValueBoolean:
    case kChartValueInteger:
    case kChartValueLong:
    case kChartValueTime: return true;
    default: return false;
    }
}
// Stricter than CategoryKind: a date field can name categories but cannot give values.
// ChartFromArrays does not use this test and does accept an array of dates as values.
bool NumericKind(int16_t type) { return type == kChartValueReal || type == kChartValueInteger || type == kChartValueLong; }

// Tables count from 1. The number is checked against the host's count before the fields are asked
// for, and a table without fields is refused as well. On success *fields is the upper limit that
// CheckField needs.
int16_t CheckTable(int16_t table, int16_t* fields)
{
    int16_t tables = 0;
    if (ChartHostCountTables(&tables) != 0 || table < 1 || table > tables)
        return kChartErrBadTable;
    if (ChartHostCountFields(table, fields) != 0 || *fields < 1)
        return kChartErrBadTable;
    return 0;
}

// A field of the table: 7 when it is out of range or invisible; its kind in *type.
int16_t CheckField(int16_t table, int16_t field, int16_t fields, int16_t* type)
{
    if (field < 1 || field > fields)
        return kChartErrBadField;
    int16_t attributes = 0;
    uint8_t name[256] = {};
    // The name is fetched only because the call fills it in; nothing here reads it. Bit 0x100 of
    // the attributes marks an invisible field.
    if (ChartHostGetFieldInfo(table, field, type, &attributes, name, false) != 0 || (attributes & 0x100) != 0)
        return kChartErrBadField;
    return 0;
}

// The array argument holds field numbers, one for each series, and the values come from the
// table's records. The table and category field are checked first, then the series fields one at a
// time while the list is built.
int16_t ChartFromFields(ChartDocument& doc, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    const int16_t type = ChartArg16(params, 1), placement = ChartArg16(params, 2);
    if (const int16_t error = Opening(type, placement); error != 0)
        return error;
    const bool merge = ChartArg16(params, 3) != 0;
    const int16_t table = ChartArg16(params, 4), categoryField = ChartArg16(params, 5);
    int16_t fields = 0, kind = 0;
    if (const int16_t error = CheckTable(table, &fields); error != 0)
        return error;
    if (const int16_t error = CheckField(table, categoryField, fields, &kind); error != 0)
        return error;
    if (!CategoryKind(kind))
        return kChartErrCategoryField;
    LanguageValueRecord array;
    if (!ArrayOf(params, 6, &array) ||
        !(array.type == kLvRealArray || array.type == kLvIntegerArray || array.type == kLvLongArray))
        return kChartErrBadArrayType;
    const int32_t count = CountOf(array);
    if (count > kMaxElements)
        return kChartErrTooManyElements;
    if (count < 1)
        return kChartErrEmptySeries;
    Handle list = nullptr;
    if (const int16_t error = ChartNewValueArray(count, &list); error != 0)
        return error;
    for (int32_t i = 1; i <= count; ++i) {
        LanguageValueRecord v;
        GetArrayElement(array, i, 0, false, v);
        const double n = v.type == kLvReal ? std::round(v.Real()) : v.type == kLvInteger ? v.Integer() : double(v.Long());
        // Clamping comes before the cast so that a number too large for 16 bits cannot wrap round
        // to a valid field: 65537 would become 1, but is clamped to 32767 and left for CheckField
        // to judge. A real of 2.6 has already been rounded to 3.
        const int16_t field = int16_t(std::clamp(n, -32768.0, 32767.0));
        int16_t seriesKind = 0;
        if (const int16_t error = CheckField(table, field, fields, &seriesKind); error != 0) {
            // The list is the only thing allocated so far, so both early exits in this loop need
            // to release nothing else.
            ChartDisposeValueArray(&list);
            return error;
        }
        if (!NumericKind(seriesKind)) {
            ChartDisposeValueArray(&list);
            return kChartErrNumericField;
        }
        ChartSetSeries(list, int16_t(i), ChartSeriesEntry { field, 0, 0 });
    }
    Handle categories = nullptr, series = nullptr, names = nullptr;
    int16_t error = ChartFetchSelection(&doc, table, categoryField, list, true, &categories, &series);
    if (error == 0)
        error = ChartFetchSeriesNames(&doc, table, list, &names);
    // The list is needed by both fetches and by nothing after them, so it goes here whether they
    // succeeded or not.
    ChartDisposeValueArray(&list);
    // Merging works on the contents of the two handles already fetched, so it needs both fetches
    // to have succeeded.
    if (error == 0 && merge)
        error = ChartMergeCategories(&doc, categories, series);
    if (error != 0) {
        ChartDisposeDataColumn(&categories);
        ChartDisposeValueArray(&series);
        ChartDisposeDataColumn(&names);
        return error;
    }
    const int16_t sources[4] = { table, categoryField, 0, 0 };
    return InsertWithSources(doc, type, placement, series, categories, names, sources, false, merge, result);
}

// Builds the chart from three fields of one table: one for the categories, one for the series and
// one for the values. The first two may be of any kind CategoryKind allows, while the third must
// be numeric.
int16_t ChartFromTable(ChartDocument& doc, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    const int16_t type = ChartArg16(params, 1), placement = ChartArg16(params, 2);
    if (const int16_t error = Opening(type, placement); error != 0)
        return error;
    const bool first = ChartArg16(params, 3) != 0, second = ChartArg16(params, 4) != 0;
    const int16_t table = ChartArg16(params, 5);
    const int16_t categoryField = ChartArg16(params, 6), seriesField = ChartArg16(params, 7),
                  valueField = ChartArg16(params, 8);
    int16_t fields = 0, kind = 0;
    if (const int16_t error = CheckTable(table, &fields); error != 0)
        return error;
    for (int16_t field : { categoryField, seriesField }) {
        if (const int16_t error = CheckField(table, field, fields, &kind); error != 0)
            return error;
        if (!CategoryKind(kind))
            return kChartErrCategoryField;
    }
    if (const int16_t error = CheckField(table, valueField, fields, &kind); error != 0)
        return error;
    if (!NumericKind(kind))
        return kChartErrNumericField;
    Handle list = nullptr;
    if (const int16_t error = ChartNewValueArray(2, &list); error != 0)
        return error;
    // The order matters: the series field is fetched as entry 1 and the value field as entry 2,
    // and they are read back by the same numbers below.
    ChartSetSeries(list, 1, ChartSeriesEntry { seriesField, 0, 0 });
    ChartSetSeries(list, 2, ChartSeriesEntry { valueField, 0, 0 });
    Handle rows = nullptr, fetched = nullptr;
    int16_t error = ChartFetchSelection(&doc, table, categoryField, list, false, &rows, &fetched);
    ChartDisposeValueArray(&list);
    Handle categories = nullptr, series = nullptr, names = nullptr;
    if (error == 0) {
        ChartSeriesEntry s {}, v {};
        ChartGetSeries(fetched, 1, &s);
        ChartGetSeries(fetched, 2, &v);
        // The cross table receives each record's category, series and value as three parallel
        // columns and makes the chart's categories, series and names from them.
        error = ChartCrossTable(&doc, rows, ChartHandleOf(s.column), ChartHandleOf(v.column), &categories, &series,
            &names);
    }
    // The columns in s and v belong to fetched, so it can be disposed of only after the cross
    // table has read them. Both raw fetches go on success and on failure alike.
    ChartDisposeDataColumn(&rows);
    ChartDisposeValueArray(&fetched);
    if (error != 0)
        return error;
    // All four source numbers are set here, whereas ChartFromFields leaves the last two at 0.
    const int16_t sources[4] = { table, categoryField, seriesField, valueField };
    return InsertWithSources(doc, type, placement, series, categories, names, sources, true, first || second, result);
}

} // namespace

namespace {

// The creation dialog for the area's table, the chart made from its choice and placed
// as a pasted one; the result is the creation's code (20 when the user cancelled, which
// is no error). The stack is asked first.
int16_t CreationDialog(ChartDocument& doc, void* result, void**)
{
    int16_t shortage = 0;
    ChartHostCheckStack(kChartLeastStack, &shortage);
    if (shortage == kChartErrStack) {
        ChartResult32(result, kChartErrStack);
        return kChartErrStack;
    }
    ChartCreation made;
    int16_t error = ChartCreationDialog(doc, 0, &made);
    // Without a rectangle of its own the chart gets the one computed for placement 1.
    if (error == 0)
        error = ChartInsertCreation(doc, made, nullptr, nullptr);
    ChartResult32(result, error);
    // Cancelling still shows in result as kChartErrCancelled, although the command itself reports
    // success.
    return error == kChartErrCancelled ? int16_t(0) : error;
}

} // namespace

// Inserts a chart from a finished dialog choice. The columns in made are used up whatever the
// outcome, while *object is written only on success.
int16_t ChartInsertCreation(ChartDocument& doc, ChartCreation& made, const ChartDocRect* bounds, Handle* object)
{
    const ChartCreationChoice& c = made.choice;
    const bool threeD = c.type >= 100;
    // Clipboard data gives four zeros. Otherwise a flat chart records only the table and x field,
    // and a three-dimensional one adds y and z: table 3 with fields 1, 4 and 6 gives 3, 1, 4, 6
    // for type 100, but 3, 1, 0, 0 for type 2.
    const int16_t sources[4] = { c.fromClipboard ? int16_t(0) : c.table, c.fromClipboard ? int16_t(0) : c.xField,
        threeD && !c.fromClipboard ? c.yField : int16_t(0), threeD && !c.fromClipboard ? c.zField : int16_t(0) };
    // The record takes the columns over, also when the insertion fails.
    Handle series = made.series, categories = made.categories, names = made.names;
    // Cleared before the call so that made no longer refers to columns that the record now owns
    // and cannot lead to a second disposal.
    made.series = made.categories = made.names = nullptr;
    // InsertWithSources always writes the new id on success, so it needs four bytes to write to
    // even though the id is not used here.
    uint8_t id[4] = {};
    return InsertWithSources(doc, c.type, 1, series, categories, names, sources, threeD && !c.fromClipboard,
        c.groupCategories, id, bounds, object);
}

int16_t ChartChartFromScrapData(ChartDocument& doc)
{
    Handle categories = nullptr, series = nullptr, names = nullptr;
    if (const int16_t error = ChartDataFromScrap(&doc, &categories, &series, &names); error != 0) {
        // The reader may have made some of the columns before it failed, so all three are
        // released.
        ChartDisposeDataColumn(&categories);
        ChartDisposeDataColumn(&names);
        ChartDisposeValueArray(&series);
        return error;
    }
    // Type 2 stands in when the document has no default chart type set, that is, when the number
    // is 0 or less.
    const int16_t type = doc.defaultChartType > 0 ? doc.defaultChartType : int16_t(2);
    const int16_t none[4] = {};
    uint8_t id[4] = {};
    return InsertWithSources(doc, type, 1, series, categories, names, none, type >= 100, false, id);
}

// These are document commands: the handlers work on the ChartDocument they are given, and those
// that take arguments read them from params[1] on.
void ChartInstallCreationCommands()
{
    ChartRegisterDocumentCommand(kChartCmdDialog, CreationDialog);
    ChartRegisterDocumentCommand(26, ChartFromFields);
    ChartRegisterDocumentCommand(27, ChartFromArrays);
    ChartRegisterDocumentCommand(28, ChartFromTable);
}
