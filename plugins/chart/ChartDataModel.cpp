/*
 * Builds the chart's category column, series list and series names from two sources: the current
 * record selection of a host table, or a tab-separated rectangle of text. A fetch creates every
 * column first, then walks the selection once and stores each value by entry number, converting
 * among the numeric kinds. Text is split into cells, each column's kind is worked out from all its
 * cells, and the cells are then parsed again into that kind. Results are built in local handles
 * and handed to the caller only on success; until then a failure releases what was made.
 */
#include "plugins/chart/ChartDataModel.h"

#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// A decimal of 0 means the globals' character; if there are no globals, or the value doesn't fit a
// byte above 0, '.' is used.
uint8_t DecimalOf(uint8_t decimal)
{
    if (decimal != 0)
        return decimal;
    const ChartGlobals* g = TheChartGlobals();
    return g != nullptr && g->decimalChar > 0 && g->decimalChar < 256 ? uint8_t(g->decimalChar) : uint8_t('.');
}

bool IsNumeric(int16_t kind)
{
    return kind == kChartValueReal || kind == kChartValueInteger || kind == kChartValueLong;
}

// A double holds every 16-bit and 32-bit integer exactly, so passing integers and longs through it
// loses nothing. Kinds that aren't numeric give 0, so callers test IsNumeric first.
double NumberOf(const ChartTypedValue& v)
{
    switch (v.kind) {
    case kChartValueReal:
        return ChartValueReal(v);
    case kChartValueInteger:
    case kChartValueLong:
        return ChartValueLong(v);
    default:
        return 0;
    }
}

// Only text, picture and BLOB values carry a handle. For other kinds this does nothing, so it can
// be called on any value that isn't stored.
void ReleaseValueHandle(const ChartTypedValue& v)
{
    if (v.kind == kChartValueText || v.kind == kChartValuePicture || v.kind == kChartValueBlob) {
        Handle h = ChartHandleOf(ChartValueHandle(v));
        ChartDisposeAndClear(&h);
    }
}

// Stores a value into entry i of a column, converting among the numeric kinds; a
// value that fits no kind of the column leaves the entry zero (and its handle is
// released).
void StoreValue(Handle column, int32_t i, const ChartTypedValue& v)
{
    const int16_t kind = ChartColumnKindOf(column);
    // Only text columns own handles: a picture or BLOB read gives its handle back.
    if (v.kind == kChartValuePicture || v.kind == kChartValueBlob) {
        ReleaseValueHandle(v);
        return;
    }
    if (v.kind == kind) {
        // A successful copy into a text column takes the handle over, so it is released here only
        // when the copy was refused. Releasing it after success would leave the column with a dead
        // handle.
        if (!ChartCopyTypedValue(nullptr, i, v, column))
            ReleaseValueHandle(v);
        return;
    }
    if (IsNumeric(kind) && IsNumeric(v.kind)) {
        ChartTypedValue out;
        out.kind = kind;
        const double d = NumberOf(v);
        if (kind == kChartValueReal) {
            std::memcpy(out.value, &d, 8);
        } else if (kind == kChartValueInteger) {
            // Converting a double outside the target's range to an integer is undefined in C++, so
            // the value is cut to the range first. 40000.7 becomes 40000 and is stored as 32767;
            // -2.9 becomes -2.
            const int16_t w = int16_t(std::clamp(std::trunc(d), -32768.0, 32767.0));
            std::memcpy(out.value, &w, 2);
        } else {
            const int32_t l = int32_t(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0));
            std::memcpy(out.value, &l, 4);
        }
        ChartCopyTypedValue(nullptr, i, out, column);
        return;
    }
    // Reached when the kinds don't match and can't be converted, such as a date for a real column
    // or a text for a string column.
    ReleaseValueHandle(v);
}

// A formula series as the fetch works it: its tokens for evaluation, or the column
// it keeps when nothing may be evaluated.
struct SeriesWork {
    int16_t source = 0;
    Handle tokens = nullptr;  // ours to release (text formulas)
    int32_t evaluate = 0;     // the token handle to evaluate, 0 none
    // Set when the series keeps its stored values; the record loop then leaves its column alone.
    bool kept = false;
};

// Works on a duplicate cut or extended to the new record count, so the caller's stored column
// stays as it was. Without a usable stored column the series gets an integer column of that
// length. On failure the half-made duplicate is disposed of.
int16_t KeepStored(Handle stored, int32_t count, Handle* column)
{
    *column = nullptr;
    if (ChartIsValidHandle(stored) && ChartColumnKindOf(stored) != kChartValueNone) {
        int16_t error = ChartDuplicateColumn(stored, column);
        if (error == 0)
            error = ChartResizeColumn(*column, count);
        if (error != 0)
            ChartDisposeDataColumn(column);
        return error;
    }
    return ChartNewValueCell(nullptr, kChartValueInteger, 0, count, column);
}

// Only the kind of the value is used, so its handle may already be released. A value without a
// kind, or of a kind that has no entry size, gets a real column. One value can't tell how long
// later strings will be, so strings get the full 255.
int16_t ColumnForValue(const ChartTypedValue& v, int32_t count, Handle* column)
{
    int16_t kind = v.kind;
    if (kind == kChartValueNone || ChartEntrySizeOfKind(kind, 255) == 0)
        kind = kChartValueReal;
    return ChartNewValueCell(nullptr, kind, 255, count, column);
}

// Puts the host back on the remembered record when the scope ends, so that each later return of
// the fetch, failed or not, restores the position.
struct RestorePosition {
    int16_t table;
    int32_t position;
    ~RestorePosition() { ChartHostGotoSelectedRecord(table, position); }
};

// Cells of a rectangle of text, row by row; false when it is none.
bool SplitCells(const uint8_t* text, int32_t length, std::vector<std::vector<ChartCell>>* rows)
{
    rows->clear();
    // Line ends after the last row are dropped first; otherwise they would add a row with one
    // empty cell and the rectangle test would fail.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n'))
        --length;
    if (length <= 0)
        return false;
    std::vector<ChartCell> row;
    int32_t start = 0;
    // Runs one step past the last character so that the final cell and row are closed by the same
    // code. "a<tab>b<return>1<tab>2" gives two rows of two cells. The cells point into the text,
    // which must stay in place while they are used.
    for (int32_t i = 0; i <= length; ++i) {
        const bool end = i == length;
        const uint8_t c = end ? 0 : text[i];
        if (end || c == '\t' || c == '\r' || c == '\n') {
            row.push_back({ text + start, i - start });
            if (end || c != '\t') {
                rows->push_back(std::move(row));
                row.clear();
                // A return followed by a line feed is one row end. Without the skip, the line feed
                // would close a further row with one empty cell.
                if (!end && c == '\r' && i + 1 < length && text[i + 1] == '\n')
                    ++i;
            }
            start = i + 1;
        }
    }
    const size_t columns = rows->front().size();
    for (const auto& r : *rows)
        if (r.size() != columns)
            return false;
    return true;
}

// Builds a length byte followed by the characters. The length byte can't hold more than 255, so
// longer text is cut there.
ChartTypedValue StringValue(const uint8_t* text, int32_t length)
{
    ChartTypedValue v;
    v.kind = kChartValueString;
    v.value[0] = uint8_t(std::min(length, 255));
    std::memcpy(v.value + 1, text, v.value[0]);
    return v;
}

// The cell stored in a column of `kind` (maximum length for strings).
ChartTypedValue CellAs(const ChartCell& cell, int16_t kind, uint8_t decimal, int16_t order)
{
    // String columns take the cell's own characters, not the parsed value, so "007" stays "007"
    // when another cell made the column a string column.
    if (kind == kChartValueString)
        return StringValue(cell.text, cell.length);
    ChartTypedValue parsed = ChartParseCell(cell.text, cell.length, decimal, order);
    ChartTypedValue out;
    out.kind = kind;
    // An empty cell parses to no kind and matches neither branch, so its entry gets the value as
    // constructed.
    if (parsed.kind == kind) {
        std::memcpy(out.value, parsed.value, sizeof out.value);
    } else if (IsNumeric(kind) && IsNumeric(parsed.kind)) {
        const double d = NumberOf(parsed);
        if (kind == kChartValueReal) {
            std::memcpy(out.value, &d, 8);
        } else if (kind == kChartValueLong) {
            const int32_t l = int32_t(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0));
            std::memcpy(out.value, &l, 4);
        } else {
            const int16_t w = int16_t(std::clamp(std::trunc(d), -32768.0, 32767.0));
            std::memcpy(out.value, &w, 2);
        }
    }
    return out;
}

// The kind comes from all the cells before the column is allocated, so FillColumn only ever widens
// numbers. The same decimal and date order must go to both passes, or a cell could parse to a kind
// the column wasn't chosen for.
int16_t FillColumn(const std::vector<ChartCell>& cells, bool series, uint8_t decimal, int16_t order, Handle* column)
{
    int16_t maxLength = 0;
    const int16_t kind = ChartColumnKind(cells.data(), int32_t(cells.size()), series, &maxLength, decimal, order);
    if (series && kind != kChartValueReal && kind != kChartValueDate && kind != kChartValueInteger &&
        kind != kChartValueLong)
        return kChartErrSeriesNotNumeric;
    int16_t error = ChartNewValueCell(nullptr, kind, maxLength, int32_t(cells.size()), column);
    if (error != 0)
        return error;
    for (size_t i = 0; i < cells.size(); ++i)
        ChartCopyTypedValue(nullptr, int32_t(i + 1), CellAs(cells[i], kind, decimal, order), *column);
    return 0;
}

} // namespace

int16_t ChartFetchSelection(ChartDocument* doc, int16_t table, int16_t categoryField, Handle seriesList,
                            bool evaluateFormulas, Handle* categories, Handle* fetchedSeries)
{
    *categories = nullptr;
    *fetchedSeries = nullptr;
    int32_t count = 0;
    int16_t error = ChartHostRecordsInSelection(table, &count);
    if (error != 0)
        return error;
    if (count <= 0)
        return kChartErrEmptySelection;
    int32_t position = 0;
    error = ChartHostSelectedRecordNumber(table, &position);
    if (error != 0)
        return error;
    // Declared once the position is known and before anything moves the record, so the checks
    // above can return without a restore.
    RestorePosition restore { table, position };

    Handle cats = nullptr;
    Handle list = nullptr;
    std::vector<SeriesWork> work;
    // Once the list has a series column it owns it, so disposing of the list also frees the
    // columns built so far. The tokens belong to the work entries and are released separately.
    auto fail = [&](int16_t code) {
        for (SeriesWork& w : work)
            ChartDisposeAndClear(&w.tokens);
        ChartDisposeDataColumn(&cats);
        ChartDisposeValueArray(&list);
        return code;
    };

    int16_t type = 0, length = 0;
    error = ChartHostGetFieldType(table, categoryField, &type);
    // Only string fields need a length, because it sets the entry size of their column.
    if (error == 0 && type == kChartValueString)
        error = ChartHostGetFieldLength(table, categoryField, &length);
    if (error == 0)
        error = ChartNewValueCell(doc, type, length, count, &cats);
    if (error != 0)
        return fail(error);

    // The copy comes without columns because each one is built below for the new record count. The
    // stored values are therefore read from the caller's list, not from the copy.
    error = ChartDuplicateValueArray(seriesList, &list, false);
    if (error != 0)
        return fail(error);
    const int16_t seriesCount = ChartSeriesCount(list);
    work.resize(size_t(seriesCount));
    for (int16_t s = 1; s <= seriesCount; ++s) {
        ChartSeriesEntry entry;
        ChartGetSeries(list, s, &entry);
        SeriesWork& w = work[size_t(s - 1)];
        w.source = entry.source;
        Handle column = nullptr;
        if (entry.source > 0) {
            error = ChartHostGetFieldType(table, entry.source, &type);
            length = 0;
            if (error == 0 && type == kChartValueString)
                error = ChartHostGetFieldLength(table, entry.source, &length);
            if (error == 0)
                error = ChartNewValueCell(doc, type, length, count, &column);
        } else {
            ChartSeriesEntry stored;
            ChartGetSeries(seriesList, s, &stored);
            Handle storedColumn = ChartHandleOf(stored.column);
            ChartTypedValue first;
            // Starts as refused, so a series that isn't to be evaluated, or has no formula, falls
            // through to its stored values.
            int16_t answer = kChartHostRefused;
            if (evaluateFormulas && entry.formula != 0) {
                if (entry.source == 0) {
                    int32_t tokens = 0;
                    answer = ChartHostTokenizeFormula(entry.formula, &tokens);
                    w.tokens = ChartHandleOf(tokens);
                    w.evaluate = tokens;
                    if (answer == 0 && tokens == 0)
                        answer = kChartHostRefused;
                } else {
                    answer = 0;
                    // These tokens are the list copy's own formula handle. It is not put in
                    // w.tokens, or it would be released both there and with the list.
                    w.evaluate = entry.formula;
                }
                // A trial run on the record that is current now, before the walk starts, just to
                // learn which kind of column the formula needs.
                if (answer == 0)
                    answer = ChartHostEvaluateTokens(&first, w.evaluate);
            }
            if (answer == 0) {
                ReleaseValueHandle(first);
                error = ColumnForValue(first, count, &column);
            } else if (answer == kChartHostRefused || !evaluateFormulas || entry.formula == 0) {
                // Refused or not to be evaluated: the stored values stay.
                w.kept = true;
                w.evaluate = 0;
                error = KeepStored(storedColumn, count, &column);
            } else {
                // Any other evaluation error ends the whole fetch; only a refusal falls back to
                // the stored values.
                error = answer;
            }
        }
        if (error != 0)
            return fail(error);
        entry.column = ChartHandleValue(column);
        ChartSetSeries(list, s, entry);
    }

    error = ChartHostFirstRecord(table);
    if (error != 0)
        return fail(error);
    for (int32_t i = 1; i <= count; ++i) {
        ChartTypedValue value;
        // If the category can't be read, the series of this record are skipped too, and their
        // entries stay as they were created.
        if (ChartHostGetFieldValue(table, categoryField, &value) == 0) {
            StoreValue(cats, i, value);
            for (int16_t s = 1; s <= seriesCount; ++s) {
                const SeriesWork& w = work[size_t(s - 1)];
                ChartSeriesEntry entry;
                ChartGetSeries(list, s, &entry);
                int16_t read = -1;
                if (w.source > 0)
                    read = ChartHostGetFieldValue(table, w.source, &value);
                else if (!w.kept && w.evaluate != 0)
                    read = ChartHostEvaluateTokens(&value, w.evaluate);
                // A failed read leaves just this entry unset, and the fetch goes on with the next
                // series.
                if (read == 0)
                    StoreValue(ChartHandleOf(entry.column), i, value);
            }
        }
        // No step after the last record: count records need count - 1 moves.
        if (i < count) {
            error = ChartHostNextRecord(table);
            if (error != 0)
                return fail(error);
        }
    }
    for (SeriesWork& w : work)
        ChartDisposeAndClear(&w.tokens);
    *categories = cats;
    *fetchedSeries = list;
    return 0;
}

int16_t ChartFetchSeriesNames(ChartDocument* doc, int16_t table, Handle seriesList, Handle* names)
{
    *names = nullptr;
    const int16_t count = ChartSeriesCount(seriesList);
    // Names get at least 32 characters. A longer formula text raises this, up to the 255 a string
    // can hold: formulas of 10 and 80 bytes give 80.
    int32_t longest = 32;
    for (int16_t s = 1; s <= count; ++s) {
        ChartSeriesEntry e;
        ChartGetSeries(seriesList, s, &e);
        Handle f = ChartHandleOf(e.formula);
        if (e.source == 0 && ChartIsValidHandle(f))
            longest = std::max(longest, std::min<int32_t>(TbHandleGetSize(f), 255));
    }
    int16_t error = ChartNewValueCell(doc, kChartValueString, int16_t(longest), count, names);
    if (error != 0)
        return error;
    const bool invisible = ChartHostListsInvisible();
    for (int16_t s = 1; s <= count; ++s) {
        ChartSeriesEntry e;
        ChartGetSeries(seriesList, s, &e);
        ChartTypedValue name;
        name.kind = kChartValueString;
        if (e.source > 0) {
            int16_t t = table, f = e.source;
            // Both calls take the untranslated table number, so t must not be passed on to the
            // second one.
            if (invisible) {
                t = ChartHostUserTable(table);
                f = ChartHostUserField(table, e.source);
            }
            int16_t type = 0, attributes = 0;
            if (ChartHostGetFieldInfo(t, f, &type, &attributes, name.value, true) != 0)
                name.value[0] = 0;
        } else if (e.source == 0) {
            Handle f = ChartHandleOf(e.formula);
            if (ChartIsValidHandle(f) && *f != nullptr) {
                // A text formula serves as its own series name. Series with a negative source have
                // only tokens, so nothing is filled in for them.
                name.value[0] = uint8_t(std::min<int32_t>(TbHandleGetSize(f), 255));
                std::memcpy(name.value + 1, *f, name.value[0]);
            }
        }
        ChartCopyTypedValue(doc, s, name, *names);
    }
    return 0;
}

// --- Pasted text ---
int16_t ChartTextShape(const uint8_t* text, int32_t length, int32_t* columns, int32_t* rows)
{
    *columns = 0;
    *rows = 0;
    std::vector<std::vector<ChartCell>> cells;
    if (text == nullptr || !SplitCells(text, length, &cells))
        return kChartErrTextNotRectangle;
    const int32_t c = int32_t(cells.front().size());
    const int32_t r = int32_t(cells.size());
    // At least two rows and two columns are needed, because the first row holds the series names
    // and the first column the categories.
    if (c < 2 || r < 2 || c > kChartMaxTextCells || r > kChartMaxTextCells)
        return kChartErrTextNotRectangle;
    *columns = c;
    *rows = r;
    return 0;
}

// Tries a date, then a number, and otherwise keeps the cell as a string. An empty cell returns a
// value without a kind, which ChartColumnKind skips.
ChartTypedValue ChartParseCell(const uint8_t* text, int32_t length, uint8_t decimal, int16_t dateOrder)
{
    ChartTypedValue v;
    if (length <= 0)
        return v;
    // The date parser takes a string with a length byte, so longer cells can't be tried as dates.
    if (length <= 255) {
        uint8_t p[256] = { uint8_t(length) };
        std::memcpy(p + 1, text, size_t(length));
        if (const int32_t days = ChartParseDate(p, dateOrder); days != 0) {
            const ChartDate d = ChartDateFromDays(days);
            v.kind = kChartValueDate;
            std::memcpy(v.value, &d, 6);
            return v;
        }
    }
    // A number: an optional sign, digits with at most one decimal separator, and an
    // optional exponent.
    decimal = DecimalOf(decimal);
    int32_t i = 0;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+')
        negative = text[i++] == '-';
    std::string digits;
    bool hasDecimal = false;
    int32_t mantissa = 0;
    for (; i < length; ++i) {
        const uint8_t c = text[i];
        if (c >= '0' && c <= '9') {
            digits.push_back(char(c));
            ++mantissa;
        } else if (c == decimal && !hasDecimal) {
            // The separator is always written as '.', the form strtod reads in the C locale,
            // whichever character the cell uses.
            digits.push_back('.');
            hasDecimal = true;
        } else {
            break;
        }
    }
    if (mantissa > 0 && i < length && (text[i] == 'e' || text[i] == 'E')) {
        int32_t j = i + 1;
        std::string exponent = "e";
        if (j < length && (text[j] == '-' || text[j] == '+'))
            exponent.push_back(char(text[j++]));
        const int32_t startDigits = j;
        while (j < length && text[j] >= '0' && text[j] <= '9')
            exponent.push_back(char(text[j++]));
        // The exponent counts only when it has digits and ends the cell. For "1e" i stays on the
        // 'e', and the test below turns the cell into a string.
        if (j > startDigits && j == length) {
            digits += exponent;
            i = j;
        }
    }
    // Anything left over makes the whole cell text: "12 kg" stops at the space, and a lone "-" has
    // no digits.
    if (mantissa == 0 || i != length)
        return StringValue(text, length);
    double d = std::strtod(digits.c_str(), nullptr);
    if (negative)
        d = -d;
    // A number too large for a double, such as 1e999, becomes infinity and stays text.
    if (!std::isfinite(d))
        return StringValue(text, length);
    // A separator or exponent makes the value real even when it is whole. "7" becomes an integer,
    // "40000" a long, and "7.0" and "3000000000" reals.
    if (hasDecimal || digits.find('e') != std::string::npos || d < -2147483648.0 || d > 2147483647.0) {
        v.kind = kChartValueReal;
        std::memcpy(v.value, &d, 8);
    } else if (d >= -32768 && d <= 32767) {
        v.kind = kChartValueInteger;
        const int16_t w = int16_t(d);
        std::memcpy(v.value, &w, 2);
    } else {
        v.kind = kChartValueLong;
        const int32_t l = int32_t(d);
        std::memcpy(v.value, &l, 4);
    }
    return v;
}

// Finds the narrowest kind that holds every cell by widening as it goes: 5, 40000 and 1.5 take it
// from integer to long to real. One string makes the whole column strings, and so does a date
// among numbers. Empty cells have no say.
int16_t ChartColumnKind(const ChartCell* cells, int32_t count, bool series, int16_t* maxLength, uint8_t decimal,
                        int16_t dateOrder)
{
    int16_t kind = kChartValueNone;
    int32_t longest = 0;
    for (int32_t i = 0; i < count; ++i) {
        longest = std::max(longest, std::min(cells[i].length, 255));
        const ChartTypedValue c = ChartParseCell(cells[i].text, cells[i].length, decimal, dateOrder);
        if (c.kind == kChartValueNone)
            continue;
        if (kind == kChartValueNone) {
            kind = c.kind;
        } else if (kind == kChartValueString || c.kind == kChartValueString) {
            kind = kChartValueString;
        } else if ((kind == kChartValueDate) != (c.kind == kChartValueDate)) {
            // Dates and numbers do not mix.
            kind = kChartValueString;
        } else if (c.kind == kChartValueReal) {
            kind = kChartValueReal;
        } else if (c.kind == kChartValueLong && kind == kChartValueInteger) {
            kind = kChartValueLong;
        }
    }
    // With only empty cells there is nothing to judge by. Integer lets a series pass the numeric
    // check in FillColumn.
    if (kind == kChartValueNone)
        kind = series ? kChartValueInteger : kChartValueString;
    if (maxLength != nullptr)
        *maxLength = int16_t(kind == kChartValueString ? longest : 0);
    return kind;
}

int16_t ChartDataFromText(ChartDocument* doc, const uint8_t* text, int32_t length, Handle* categories,
                          Handle* seriesList, Handle* names)
{
    (void)doc;
    *categories = nullptr;
    *seriesList = nullptr;
    *names = nullptr;
    int32_t columns = 0, rows = 0;
    int16_t error = ChartTextShape(text, length, &columns, &rows);
    if (error != 0)
        return error;
    std::vector<std::vector<ChartCell>> cells;
    SplitCells(text, length, &cells);
    // Resolved once here, so all columns are read with the same separator; the negative order
    // takes the one in the globals.
    const uint8_t decimal = DecimalOf(0);
    const int16_t order = -1;

    Handle cats = nullptr, list = nullptr, nameColumn = nullptr;
    auto fail = [&](int16_t code) {
        ChartDisposeDataColumn(&cats);
        ChartDisposeValueArray(&list);
        ChartDisposeDataColumn(&nameColumn);
        return code;
    };
    std::vector<ChartCell> column;
    for (int32_t r = 1; r < rows; ++r)
        column.push_back(cells[size_t(r)][0]);
    error = FillColumn(column, false, decimal, order, &cats);
    if (error != 0)
        return fail(error);
    // The corner cell above the categories is left out. Names are not forced to strings: a first
    // row of years becomes an integer column.
    column.assign(cells[0].begin() + 1, cells[0].end());
    error = FillColumn(column, false, decimal, order, &nameColumn);
    if (error != 0)
        return fail(error);
    error = ChartNewValueArray(columns - 1, &list);
    if (error != 0)
        return fail(error);
    for (int32_t c = 1; c < columns; ++c) {
        column.clear();
        for (int32_t r = 1; r < rows; ++r)
            column.push_back(cells[size_t(r)][size_t(c)]);
        Handle values = nullptr;
        error = FillColumn(column, true, decimal, order, &values);
        if (error != 0)
            return fail(error);
        // The list owns the column from here on, so a failure in a later column frees it with the
        // list. The source is the column's number in the text, counted from 1: the first series
        // has source 2.
        ChartSetSeries(list, int16_t(c), { int16_t(c + 1), 0, ChartHandleValue(values) });
    }
    *categories = cats;
    *seriesList = list;
    *names = nameColumn;
    return 0;
}

int16_t ChartDataFromScrap(ChartDocument* doc, Handle* categories, Handle* seriesList, Handle* names)
{
    *categories = nullptr;
    *seriesList = nullptr;
    *names = nullptr;
    Handle text = ChartNewHandle(0);
    if (text == nullptr)
        return kChartErrMemory;
    // The scrap resizes the handle to its item.
    ChartHUnlock(text);
    // A negative result is the error code itself; otherwise it is the length in bytes.
    const int32_t length = TbScrapGet(text, kChartScrapText, nullptr);
    int16_t error = 0;
    if (length < 0) {
        error = int16_t(length);
    } else {
        // The parser keeps pointers into the text while it allocates new handles, so the block
        // must not move until it returns.
        ChartHLock(text);
        error = ChartDataFromText(doc, reinterpret_cast<const uint8_t*>(*text), length, categories, seriesList, names);
    }
    // The columns hold copies of the cell contents, so the text can go whether or not the parse
    // succeeded.
    ChartDisposeHandle(text);
    return error;
}
