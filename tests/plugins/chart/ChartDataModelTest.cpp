// Where chart values come from: a table's selection read through the host calls (the
// position put back on every exit, failed reads leaving zeros, formulas evaluated only
// when allowed and never through a refusal) and pasted tab-delimited text.
#include "plugins/chart/ChartDataModel.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "tests/plugins/chart/FakeChartHost.h"
#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using charttest::FakeChartHost;

// A table of integer fields 1 (category) and 2, 3 (values) and a selection over it.
struct FakeSelection {
    std::vector<std::vector<int16_t>> records;
    int32_t position = 7;           // where the selection stands before a fetch
    std::map<int16_t, int16_t> failingRead;  // field -> record position whose read fails
    int16_t failNext = -1;          // the position whose next-record call fails
    int16_t evaluateAnswer = 0;     // the answer of 84
    // Counts each 84 call before the answer is chosen, so refused and failed evaluations count
    // too.
    int32_t evaluations = 0;
    // Positions handed to selector -5, in call order. One entry means the fetch put the position
    // back once; an empty list means it never moved it.
    std::vector<int32_t> restored;
    std::vector<int32_t> tokenInputs;  // the text handles 82 was given

    // The script captures this, so a field changed after Install takes effect at the next host
    // call, and the object must stay where it is while the host can still run the script.
    void Install(FakeChartHost& host)
    {
        host.script = [this](int16_t selector, ChartParamBlock& b) {
            switch (selector) {
            case -6:
                b.Set32(kCbValue1, int32_t(records.size()));
                break;
            case -51:
                b.Set32(kCbValue1, position);
                break;
            case -5:
                // The fake really moves here, so after a restoring fetch it stands at 7 again and
                // the next fetch in the same test starts from the same place.
                position = b.Get32(kCbPosition);
                restored.push_back(position);
                break;
            case -8:
                // Positions count from zero: record 1 is position 0. Both failingRead and failNext
                // use this count.
                position = 0;
                break;
            case -3:
                // The failing call leaves the position alone. With failNext = 1 the move from 0 to
                // 1 works and the next one, made at position 1, answers 4002.
                if (position == failNext)
                    b.Set16(kCbError, 4002);
                else
                    ++position;
                break;
            case -12:
                b.Set16(kCbValue1, kChartValueInteger);
                break;
            case -17: {
                const int16_t field = b.Get16(kCbField);
                auto f = failingRead.find(field);
                // Field and position must both match. With { 3, 1 } field 3 fails in the second
                // record only, and field 2 of that record still reads.
                if (f != failingRead.end() && f->second == position) {
                    b.Set16(kCbError, -50);
                    break;
                }
                b.Set32(kCbValue1, kChartValueInteger);
                // Field numbers start at one and the vectors at zero, hence field - 1. The at()
                // calls throw on a read outside the table, so a stray position fails the test
                // instead of giving junk.
                b.Set16(kCbInteger, records.at(size_t(position)).at(size_t(field - 1)));
                break;
            }
            case -82:
                tokenInputs.push_back(b.Get32(kCbHandle));
                // A fresh handle for every tokenised text. The fake keeps no claim on it, so the
                // fetch has to release it or the live handle counts no longer match.
                b.Set32(kCbValue1, ChartHandleValue(ChartNewHandle(8)));
                break;
            case -84: {
                // Counted ahead of the error branch, so that a test can tell one refused try per
                // series from one try per record.
                ++evaluations;
                if (evaluateAnswer != 0) {
                    b.Set16(kCbError, evaluateAnswer);
                    break;
                }
                // The block carries an id, not a pointer; the gateway's table turns it back into
                // the address of the record that takes the result.
                auto* rec = static_cast<uint8_t*>(
                    GatewayIds().Lookup(GatewayIdKind(kSqAddressData), uint32_t(b.Get32(kCbValue1))));
                rec[0] = 1;
                // Record positions 0 and 1 give 0.5 and 1.5. The fraction can't come from the
                // integer fields or the stored integer columns, so it proves that an evaluation
                // took place.
                const double d = 0.5 + position;
                // The double sits at offset 2, which need not be aligned for it, so its bytes are
                // copied rather than assigned through a pointer.
                std::memcpy(rec + 2, &d, 8);
                break;
            }
            default:
                break;
            }
        };
    }
};

// Entry numbers start at one. The false asks for the plain value, not its logarithm.
double Number(Handle column, int32_t i) { return ChartColumnNumber(nullptr, false, i, column); }

// Builds a list from pairs of source and formula text. Entries start without a column, and the
// caller owns the list until it disposes it or hands it to a chart record.
Handle SeriesOf(std::vector<std::pair<int16_t, std::string>> entries)
{
    Handle list = nullptr;
    ChartNewValueArray(int32_t(entries.size()), &list);
    for (size_t i = 0; i < entries.size(); ++i) {
        int32_t formula = 0;
        // An empty text leaves the formula value 0, which is how a plain field series looks.
        if (!entries[i].second.empty()) {
            // The handle holds the bare characters with no length byte or terminator; its size is
            // the text's length.
            Handle f = ChartNewHandle(int32_t(entries[i].second.size()));
            std::memcpy(*f, entries[i].second.data(), entries[i].second.size());
            formula = ChartHandleValue(f);
        }
        ChartSetSeries(list, int16_t(i + 1), { entries[i].first, formula, 0 });
    }
    return list;
}

// Returns the handle the list itself holds, not a copy, so it must not be disposed here and is
// stale once the list is disposed. A column value of 0 comes back as nullptr.
Handle Column(Handle list, int16_t s)
{
    ChartSeriesEntry e;
    ChartGetSeries(list, s, &e);
    return ChartHandleOf(e.column);
}

TEST(ChartDataModelTest, ASelectionFillsTheColumnsAndThePositionComesBack)
{
    FakeChartHost host;
    FakeSelection sel;
    sel.records = { { 1, 10, 100 }, { 2, 20, 200 }, { 3, 30, 300 } };
    // Field 3 at position 1 is the 200 of the second record.
    sel.failingRead = { { 3, 1 } };
    sel.Install(host);
    Handle series = SeriesOf({ { 2, "" }, { 3, "" } });
    Handle cats = nullptr, fetched = nullptr;
    ASSERT_EQ(0, ChartFetchSelection(nullptr, 4, 1, series, true, &cats, &fetched));
    EXPECT_EQ(kChartValueInteger, ChartColumnKindOf(cats));
    ASSERT_EQ(3, ChartColumnCount(cats));
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(i, Number(cats, i));
        EXPECT_EQ(10 * i, Number(Column(fetched, 1), i));
    }
    // The failed read of the second record leaves its entry zero.
    EXPECT_EQ(100, Number(Column(fetched, 2), 1));
    // The failure is not passed on: the fetch still answers 0, and the entry keeps its zero where
    // 200 would have been.
    EXPECT_EQ(0, Number(Column(fetched, 2), 2));
    EXPECT_EQ(300, Number(Column(fetched, 2), 3));
    // 7 is where the selection stood before the fetch, and it is put back exactly once.
    EXPECT_EQ((std::vector<int32_t> { 7 }), sel.restored);
    // The list given keeps its own (empty) columns.
    EXPECT_EQ(nullptr, Column(series, 1));
    // The fetched columns and list belong to the caller, separately from the list passed in, so
    // all three are disposed.
    ChartDisposeDataColumn(&cats);
    ChartDisposeValueArray(&fetched);
    ChartDisposeValueArray(&series);
}

TEST(ChartDataModelTest, TextValuesAreKeptAndPictureHandlesGivenBack)
{
    // Taken before the host exists and compared after the inner scope has ended, so nothing the
    // host or the test held can blur the count.
    const uint32_t live = TbHandleCountLive();
    {
        FakeChartHost host;
        int32_t position = 0;
        host.script = [&](int16_t selector, ChartParamBlock& b) {
            const int16_t field = b.Get16(kCbField);
            switch (selector) {
            case -6: b.Set32(kCbValue1, 2); break;
            case -8: position = 0; break;
            case -3: ++position; break;
            // Field 1 is text and any other field a picture, so one fetch covers a kind whose
            // handle is kept and one whose handle has to be given back.
            case -12: b.Set16(kCbValue1, field == 1 ? kChartValueText : kChartValuePicture); break;
            case -17: {
                b.Set32(kCbValue1, field == 1 ? kChartValueText : kChartValuePicture);
                const std::string text = position == 0 ? "north" : "south";
                // Every read allocates a new handle and the fake forgets it, so from then on the
                // reader must keep or release it.
                Handle h = TbHandleNew(int32_t(text.size()));
                std::memcpy(*h, text.data(), text.size());
                b.Set16(kCbTextForm, int16_t(text.size()));
                b.Set32(kCbValueHandle, ChartHandleValue(h));
                break;
            }
            default: break;
            }
        };
        Handle series = SeriesOf({ { 2, "" } });
        Handle cats = nullptr, fetched = nullptr;
        ASSERT_EQ(0, ChartFetchSelection(nullptr, 4, 1, series, true, &cats, &fetched));
        ASSERT_EQ(kChartValueText, ChartColumnKindOf(cats));
        ChartTypedValue v;
        ChartGetColumnValue(nullptr, 2, &v, cats);
        Handle h = ChartHandleOf(ChartValueHandle(v));
        // Checked with ASSERT because the next line dereferences the handle.
        ASSERT_TRUE(ChartIsValidHandle(h));
        EXPECT_EQ("south", std::string(reinterpret_cast<char*>(*h), size_t(TbHandleGetSize(h))));
        ChartDisposeDataColumn(&cats);
        ChartDisposeValueArray(&fetched);
        ChartDisposeValueArray(&series);
    }
    EXPECT_EQ(live, TbHandleCountLive()) << "every handle the host gave is released";
}

TEST(ChartDataModelTest, AnUnreadableCategoryLeavesItsWholeRowZero)
{
    FakeChartHost host;
    FakeSelection sel;
    sel.records = { { 1, 10 }, { 2, 20 } };
    // The category field fails in the first record only; field 2 of that record could be read.
    sel.failingRead = { { 1, 0 } };
    sel.Install(host);
    Handle series = SeriesOf({ { 2, "" } });
    Handle cats = nullptr, fetched = nullptr;
    ASSERT_EQ(0, ChartFetchSelection(nullptr, 4, 1, series, true, &cats, &fetched));
    EXPECT_EQ(0, Number(cats, 1));
    // The value 10 is readable but is not stored, because a value without its category would be
    // charted under a wrong one. The second row, with 20, is unaffected.
    EXPECT_EQ(0, Number(Column(fetched, 1), 1));
    EXPECT_EQ(20, Number(Column(fetched, 1), 2));
    ChartDisposeDataColumn(&cats);
    ChartDisposeValueArray(&fetched);
    ChartDisposeValueArray(&series);
}

TEST(ChartDataModelTest, FailuresReleaseEverythingAndStillRestoreThePosition)
{
    const uint32_t live = TbHandleCountLive();
    {
        FakeChartHost host;
        FakeSelection sel;
        sel.Install(host);
        Handle series = SeriesOf({ { 2, "" } });
        Handle cats = nullptr, fetched = nullptr;
        // Empty selection: 65 before anything is moved.
        EXPECT_EQ(kChartErrEmptySelection, ChartFetchSelection(nullptr, 4, 1, series, true, &cats, &fetched));
        EXPECT_EQ(nullptr, cats);
        EXPECT_EQ(nullptr, fetched);
        EXPECT_TRUE(sel.restored.empty());
        // The count is the only call made. Neither the position query -51 nor a move follows when
        // it answers 0.
        EXPECT_EQ((std::vector<int16_t> { -6 }), host.Selectors());

        // A move that fails midway.
        sel.records = { { 1, 10 }, { 2, 20 }, { 3, 30 } };
        // Three records need a move from position 1 to 2, and that is the one that fails, after
        // the first record has already been read.
        sel.failNext = 1;
        EXPECT_EQ(4002, ChartFetchSelection(nullptr, 4, 1, series, true, &cats, &fetched));
        EXPECT_EQ(nullptr, cats);
        EXPECT_EQ(nullptr, fetched);
        // The restore happens on the error path as well, and the host's 4002 is still what the
        // caller gets.
        EXPECT_EQ((std::vector<int32_t> { 7 }), sel.restored);

        // A formula whose evaluation fails with a real error.
        sel.failNext = -1;
        sel.evaluateAnswer = -50;
        // The field series stands before the formula, so there is already a part-built result to
        // release when the evaluation fails.
        Handle formulas = SeriesOf({ { 2, "" }, { 0, "[T]f*2" } });
        // -50 ends the fetch with that code. Only kChartHostRefused is taken as a reason to fall
        // back to the stored values.
        EXPECT_EQ(-50, ChartFetchSelection(nullptr, 4, 1, formulas, true, &cats, &fetched));
        EXPECT_EQ(nullptr, fetched);
        // One restore from the failed move and one from this failed evaluation.
        EXPECT_EQ(2u, sel.restored.size());
        ChartDisposeValueArray(&formulas);
        ChartDisposeValueArray(&series);
    }
    EXPECT_EQ(live, TbHandleCountLive());
}

TEST(ChartDataModelTest, FormulasAreEvaluatedOnlyWhenAllowedAndNeverThroughARefusal)
{
    FakeChartHost host;
    FakeSelection sel;
    sel.records = { { 1, 10 }, { 2, 20 } };
    sel.Install(host);
    // A stored column for the formula series: what a pasted document brought.
    Handle series = SeriesOf({ { 0, "[T]f/20" }, { -1, "tokens" } });
    // Gives series 1 the stored value 41 and series 2 the value 42, both in entry 1 of a two-entry
    // integer column, so a result shows which series it came from.
    for (int16_t s = 1; s <= 2; ++s) {
        Handle stored = nullptr;
        ChartNewValueCell(nullptr, kChartValueInteger, 0, 2, &stored);
        ChartTypedValue v;
        v.kind = kChartValueInteger;
        const int16_t w = int16_t(40 + s);
        std::memcpy(v.value, &w, 2);
        ChartCopyTypedValue(nullptr, 1, v, stored);
        ChartSeriesEntry e;
        // The entry is read, changed and written back so that its source and formula survive. The
        // list owns the stored column afterwards.
        ChartGetSeries(series, s, &e);
        e.column = ChartHandleValue(stored);
        ChartSetSeries(series, s, e);
    }

    Handle cats = nullptr, fetched = nullptr;
    // Not allowed: nothing reaches 82 or 84, the stored values stay.
    ASSERT_EQ(0, ChartFetchSelection(nullptr, 4, 1, series, false, &cats, &fetched));
    for (int16_t selector : host.Selectors())
        EXPECT_TRUE(selector != -82 && selector != -84 && selector != -31) << selector;
    EXPECT_EQ(41, Number(Column(fetched, 1), 1));
    EXPECT_EQ(42, Number(Column(fetched, 2), 1));
    ChartDisposeDataColumn(&cats);
    ChartDisposeValueArray(&fetched);

    // Refused (-1, the answer of a call not served): stored values, one try each.
    sel.evaluateAnswer = kChartHostRefused;
    // The call log and the counters add up over fetches, so they are cleared before each phase
    // that checks them.
    host.calls.clear();
    ASSERT_EQ(0, ChartFetchSelection(nullptr, 4, 1, series, true, &cats, &fetched));
    // One try for each of the two series. Trying again for every record would give 4.
    EXPECT_EQ(2, sel.evaluations);
    EXPECT_EQ(41, Number(Column(fetched, 1), 1));
    EXPECT_EQ(42, Number(Column(fetched, 2), 1));
    ChartDisposeDataColumn(&cats);
    ChartDisposeValueArray(&fetched);

    // Allowed: text formulas go through 82 then 84 (never as text), tokens through 84;
    // the first evaluation gives the kind.
    sel.evaluateAnswer = 0;
    sel.evaluations = 0;
    sel.tokenInputs.clear();
    host.calls.clear();
    ASSERT_EQ(0, ChartFetchSelection(nullptr, 4, 1, series, true, &cats, &fetched));
    const std::vector<int16_t> selectors = host.Selectors();
    EXPECT_EQ(1u, sel.tokenInputs.size()) << "the text formula is tokenised once";
    EXPECT_EQ(0, std::count(selectors.begin(), selectors.end(), int16_t(-31)));
    // Each series takes one evaluation for its kind and one for each of the two records: 2 * (1 +
    // 2) = 6.
    EXPECT_EQ(6, sel.evaluations);
    for (int16_t s = 1; s <= 2; ++s) {
        // The stored columns were integer, so a real column shows it was built anew from the
        // evaluated kind.
        EXPECT_EQ(kChartValueReal, ChartColumnKindOf(Column(fetched, s)));
        EXPECT_DOUBLE_EQ(0.5, Number(Column(fetched, s), 1));
        EXPECT_DOUBLE_EQ(1.5, Number(Column(fetched, s), 2));
    }
    ChartDisposeDataColumn(&cats);
    ChartDisposeValueArray(&fetched);
    ChartDisposeValueArray(&series);
}

TEST(ChartDataModelTest, SeriesNamesComeFromFieldsAndFormulaTexts)
{
    FakeChartHost host;
    // Answers the field query for field 2 with a name and for any other field with error 4003.
    host.script = [](int16_t selector, ChartParamBlock& b) {
        if (selector == -12 && b.Get16(kCbField) == 2) {
            // A length byte comes first, then the characters.
            const uint8_t name[] = { 5, 'S', 'a', 'l', 'e', 's' };
            std::memcpy(b.bytes + kCbText, name, sizeof name);
        } else if (selector == -12) {
            b.Set16(kCbError, 4003);
        }
    };
    const std::string longFormula(300, 'x');
    // One series for each way to get a name: a field the host knows, a formula's own text, and a
    // field whose query fails.
    Handle series = SeriesOf({ { 2, "" }, { 0, longFormula }, { 9, "" } });
    Handle names = nullptr;
    // The 4003 for field 9 does not fail the call; that name is just left empty.
    ASSERT_EQ(0, ChartFetchSeriesNames(nullptr, 4, series, &names));
    // A length byte and up to 255 characters.
    EXPECT_EQ(256, ChartColumnEntrySize(names));
    ChartTypedValue v;
    ChartGetColumnValue(nullptr, 1, &v, names);
    EXPECT_EQ("Sales", std::string(reinterpret_cast<char*>(v.value + 1), v.value[0]));
    ChartGetColumnValue(nullptr, 2, &v, names);
    // The formula has 300 characters, and a length byte can't count beyond 255, so the name is cut
    // there.
    EXPECT_EQ(255, v.value[0]);
    ChartGetColumnValue(nullptr, 3, &v, names);
    EXPECT_EQ(0, v.value[0]);
    ChartDisposeDataColumn(&names);
    ChartDisposeValueArray(&series);
}

TEST(ChartDataModelTest, AHeldDocumentsFormulasStayAsStoredUntilConfirmed)
{
    FakeChartHost host;
    FakeSelection sel;
    sel.records = { { 1, 10 }, { 2, 20 } };
    sel.Install(host);
    ChartDocument doc {};
    ChartResetView(doc);
    // A pasted chart: a field series and a formula series with the values it brought.
    ChartNewChartArgs args;
    args.type = 6;
    // The first source field is the table, the second its category field.
    args.sourceFields[0] = 4;
    args.sourceFields[1] = 1;
    args.series = SeriesOf({ { 2, "" }, { 0, "[T]f*100" } });
    for (int16_t s = 1; s <= 2; ++s) {
        Handle stored = nullptr;
        ChartNewValueCell(nullptr, kChartValueInteger, 0, 2, &stored);
        ChartTypedValue v;
        v.kind = kChartValueInteger;
        const int16_t w = 7;
        std::memcpy(v.value, &w, 2);
        // Only entry 2 gets the 7; entry 1 stays zero. The checks below therefore look at entry 2.
        ChartCopyTypedValue(nullptr, 2, v, stored);
        ChartSeriesEntry e;
        ChartGetSeries(args.series, s, &e);
        e.column = ChartHandleValue(stored);
        ChartSetSeries(args.series, s, e);
    }
    Handle record = nullptr;
    // After this the test no longer disposes the list or the record. Disposing the object at the
    // end has to cover both.
    ASSERT_EQ(0, ChartNewChartRecord(&doc, args, &record));
    Handle object = nullptr;
    ASSERT_EQ(0, ChartNewChartObject(doc, ChartDocRect { 0, 0, 0, 0 }, record, &object));
    ChartHoldFormulas(doc);

    // The same arguments as the refresh after the confirmation, so the hold on the document is all
    // that makes the difference.
    ASSERT_EQ(0, ChartRefreshFromTable(doc, object, true));
    for (int16_t selector : host.Selectors())
        EXPECT_TRUE(selector != -82 && selector != -84 && selector != -31) << selector;
    // Read from the record again after each successful refresh, because a refresh can put a new
    // list in place of the old one.
    Handle series = ChartHandleOf(ChartRecordGet32(record, kCrSeries));
    EXPECT_EQ(20, Number(Column(series, 1), 2)) << "fields are read";
    EXPECT_EQ(7, Number(Column(series, 2), 2)) << "the formula's stored value stays";
    EXPECT_NE(0, ChartObjectOf(object)->flags & 0x0004);

    // Confirmed: the next refresh evaluates.
    ChartConfirmFormulas(doc);
    ASSERT_EQ(0, ChartRefreshFromTable(doc, object, true));
    series = ChartHandleOf(ChartRecordGet32(record, kCrSeries));
    EXPECT_EQ(kChartValueReal, ChartColumnKindOf(Column(series, 2)));
    // The second record stands at position 1, so the evaluation gives 0.5 + 1.
    EXPECT_DOUBLE_EQ(1.5, Number(Column(series, 2), 2));

    // An empty selection reports 65 and leaves the chart's values.
    sel.records.clear();
    EXPECT_EQ(kChartErrEmptySelection, ChartRefreshFromTable(doc, object, true));
    // The same handle, so the list was not even replaced by an equal one.
    EXPECT_EQ(series, ChartHandleOf(ChartRecordGet32(record, kCrSeries)));
    EXPECT_DOUBLE_EQ(1.5, Number(Column(series, 2), 2));
    ChartDisposeObject(doc, &object);
}

// A chart object over table 4 whose source fields are given.
Handle ChartOver(ChartDocument& doc, std::vector<int16_t> fields, Handle series)
{
    ChartNewChartArgs args;
    args.type = 6;
    // Four fields mean table, x, y and z; two mean table and category.
    args.xy = fields.size() == 4;
    for (size_t i = 0; i < fields.size(); ++i)
        args.sourceFields[i] = fields[i];
    args.series = series;
    Handle record = nullptr, object = nullptr;
    // EXPECT, not ASSERT, because ASSERT returns without a value and can't be used in a function
    // that returns a handle.
    EXPECT_EQ(0, ChartNewChartRecord(&doc, args, &record));
    EXPECT_EQ(0, ChartNewChartObject(doc, ChartDocRect { 0, 0, 0, 0 }, record, &object));
    return object;
}

TEST(ChartDataModelTest, RefreshingMergesEqualCategoriesAndBoundsTheirCount)
{
    FakeChartHost host;
    FakeSelection sel;
    sel.records = { { 1, 30000 }, { 2, 5 }, { 1, 30000 }, { 1, 10 } };
    sel.Install(host);
    ChartDocument doc {};
    ChartResetView(doc);
    Handle object = ChartOver(doc, { 4, 1 }, SeriesOf({ { 2, "" } }));
    Handle record = ChartRecordOfObject(object);
    ASSERT_EQ(0, ChartRefreshFromTable(doc, object, true, true));
    Handle cats = ChartHandleOf(ChartRecordGet32(record, kCrCategories));
    // Categories 1, 2, 1, 1 merge into two, in the order they first appear.
    ASSERT_EQ(2, ChartColumnCount(cats));
    Handle sums = Column(ChartHandleOf(ChartRecordGet32(record, kCrSeries)), 1);
    EXPECT_EQ(kChartValueLong, ChartColumnKindOf(sums)) << "the sum overflowed an integer";
    // 30000 + 30000 + 10 for category 1, beyond the 32767 a 16-bit integer can hold.
    EXPECT_EQ(60010, Number(sums, 1));
    EXPECT_EQ(5, Number(sums, 2));

    // 32,768 distinct categories are too many; the same records merged to few are not.
    sel.records.assign(32768, { 0, 1 });
    // Runs from -16384 to 16383, which gives 32,768 different values that all fit a 16-bit field.
    for (size_t i = 0; i < sel.records.size(); ++i)
        sel.records[i][0] = int16_t(int32_t(i) - 16384);
    EXPECT_EQ(kChartErrTooManyCategories, ChartRefreshFromTable(doc, object, true, true));
    EXPECT_EQ(cats, ChartHandleOf(ChartRecordGet32(record, kCrCategories))) << "the old values stay";
    // Keeps the two lowest bits, so negative values too fall into 0 to 3. The record count stays
    // 32,768 and only the number of distinct categories drops, which shows what the bound applies
    // to.
    for (auto& r : sel.records)
        r[0] = int16_t(r[0] & 3);
    ASSERT_EQ(0, ChartRefreshFromTable(doc, object, true, true));
    EXPECT_EQ(4, ChartColumnCount(ChartHandleOf(ChartRecordGet32(record, kCrCategories))));
    ChartDisposeObject(doc, &object);
}

TEST(ChartDataModelTest, XYDataBoundsItsDistinctValues)
{
    FakeChartHost host;
    FakeSelection sel;
    sel.Install(host);
    ChartDocument doc {};
    ChartResetView(doc);
    // No series list is given; the refresh makes the two series itself from the y and z fields.
    Handle object = ChartOver(doc, { 4, 1, 2, 3 }, nullptr);
    Handle record = ChartRecordOfObject(object);
    sel.records = { { 1, 2, 3 }, { 4, 5, 6 } };
    ASSERT_EQ(0, ChartRefreshXYZ(doc, object));
    Handle series = ChartHandleOf(ChartRecordGet32(record, kCrSeries));
    // The x values become the categories, y becomes series 1 and z series 2. The second record is
    // { 4, 5, 6 }.
    EXPECT_EQ(4, Number(ChartHandleOf(ChartRecordGet32(record, kCrCategories)), 2));
    EXPECT_EQ(5, Number(Column(series, 1), 2));
    EXPECT_EQ(6, Number(Column(series, 2), 2));

    sel.records.assign(32768, { 0, 0, 0 });
    // Only y varies. All x values are 0, so the category bound holds and the y bound is the one
    // reported.
    for (size_t i = 0; i < sel.records.size(); ++i)
        sel.records[i][1] = int16_t(int32_t(i) - 16384);
    EXPECT_EQ(kChartErrTooManyYValues, ChartRefreshXYZ(doc, object));
    // Now x and y both have 32,768 distinct values, and the category error wins.
    for (size_t i = 0; i < sel.records.size(); ++i)
        sel.records[i][0] = int16_t(int32_t(i) - 16384);
    EXPECT_EQ(kChartErrTooManyCategories, ChartRefreshXYZ(doc, object));
    // Neither refused refresh touched the series of the good one.
    EXPECT_EQ(series, ChartHandleOf(ChartRecordGet32(record, kCrSeries)));
    ChartDisposeObject(doc, &object);
}

int16_t KindOfCells(const std::vector<std::string>& texts, bool series, int16_t* maxLength = nullptr)
{
    // The cells point into the strings of texts, which must outlive the call.
    std::vector<ChartCell> cells;
    for (const std::string& t : texts)
        cells.push_back({ reinterpret_cast<const uint8_t*>(t.data()), int32_t(t.size()) });
    int16_t length = 0;
    const int16_t kind = ChartColumnKind(cells.data(), int32_t(cells.size()), series, &length, '.', 1);
    if (maxLength != nullptr)
        *maxLength = length;
    return kind;
}

TEST(ChartDataModelTest, CellsAndColumnsTakeTheirKinds)
{
    // The numbers sit at the edges of their kinds: 32768 is one past a 16-bit integer and
    // 2147483648 one past a 32-bit long, while the lowest value of a range still belongs to it. A
    // lone sign or a second decimal separator makes the cell a string.
    struct CellCase {
        const char* text;
        int16_t kind;
    } cells[] = {
        { "", kChartValueNone },        { "12", kChartValueInteger },  { "-32768", kChartValueInteger },
        { "32768", kChartValueLong },   { "-2147483648", kChartValueLong }, { "2147483648", kChartValueReal },
        { "2.5", kChartValueReal },     { "3.", kChartValueReal },     { "12/3/2004", kChartValueDate },
        { "north", kChartValueString }, { "1.2.3", kChartValueString }, { "-", kChartValueString },
        { "1e3", kChartValueReal },
    };
    for (const CellCase& c : cells) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.kind, ChartParseCell(reinterpret_cast<const uint8_t*>(c.text), int32_t(std::strlen(c.text)), '.',
                                         1)
                              .kind);
    }
    // With the comma as separator, "2.5" is no number and "2,5" is real.
    EXPECT_EQ(kChartValueString, ChartParseCell(reinterpret_cast<const uint8_t*>("2.5"), 3, ',', 1).kind);
    EXPECT_EQ(kChartValueReal, ChartParseCell(reinterpret_cast<const uint8_t*>("2,5"), 3, ',', 1).kind);

    // A column takes the widest number kind among its cells, whatever their order. A date mixed
    // with numbers makes it a string, and empty cells don't count. With nothing but empty cells
    // the flag decides: integer for a series, string for categories.
    struct ColumnCase {
        std::vector<std::string> cells;
        bool series;
        int16_t kind;
    } columns[] = {
        { { "1", "2.5", "70000" }, true, kChartValueReal },
        { { "1", "70000" }, true, kChartValueLong },
        { { "1", "2" }, true, kChartValueInteger },
        { { "2.5", "70000" }, true, kChartValueReal },
        { { "1", "12/3/2004" }, true, kChartValueString },
        { { "12/3/2004", "2.5" }, true, kChartValueString },
        { { "12/3/2004", "1/4/2004" }, true, kChartValueDate },
        { { "", "" }, true, kChartValueInteger },
        { { "", "" }, false, kChartValueString },
        { { "1", "", "x" }, true, kChartValueString },
    };
    for (const ColumnCase& c : columns) {
        SCOPED_TRACE(c.cells.front() + "," + c.cells.back());
        EXPECT_EQ(c.kind, KindOfCells(c.cells, c.series));
    }
    // Starts at -1, which no text length can be, so a length that was not written would show.
    int16_t length = -1;
    EXPECT_EQ(kChartValueString, KindOfCells({ "north", "12", "south-east" }, false, &length));
    // The length of "south-east", the longest cell. It covers all cells of the column, and the
    // number's text counts as well.
    EXPECT_EQ(10, length);
}

// Pastes on construction and disposes what came out at the end of its scope. It is the only owner
// of the three handles, so it is used in place and not copied.
struct Pasted {
    int16_t error = 0;
    Handle cats = nullptr, series = nullptr, names = nullptr;
    explicit Pasted(const std::string& text)
    {
        error = ChartDataFromText(nullptr, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), &cats,
                                  &series, &names);
    }
    ~Pasted()
    {
        // After a refused paste all three handles are null, and the dispose calls have to accept
        // that.
        ChartDisposeDataColumn(&cats);
        ChartDisposeDataColumn(&names);
        ChartDisposeValueArray(&series);
    }
    // Reads an entry as a length byte and characters, so it only suits string columns such as
    // names and word categories.
    std::string Str(Handle column, int32_t i) const
    {
        ChartTypedValue v;
        ChartGetColumnValue(nullptr, i, &v, column);
        return std::string(reinterpret_cast<char*>(v.value + 1), v.value[0]);
    }
};

TEST(ChartDataModelTest, PastedTextMustBeARectangleOfNumbers)
{
    const uint32_t live = TbHandleCountLive();
    // A paste needs at least two rows and two columns, with all rows equally long. Trailing
    // returns are dropped before counting, so "a\tb\r\r\n" is still one row. The date below a
    // number turns its column into a string, which a series can't be.
    struct Case {
        const char* name;
        std::string text;
        int16_t error;
    } cases[] = {
        { "one row", "a\tb", kChartErrTextNotRectangle },
        { "one row and returns", "a\tb\r\r\n", kChartErrTextNotRectangle },
        { "one column", "a\r1\r2", kChartErrTextNotRectangle },
        { "ragged", "x\ta\tb\r1\t2", kChartErrTextNotRectangle },
        { "second row longer", "x\ta\r1\t2\t3", kChartErrTextNotRectangle },
        { "empty", "", kChartErrTextNotRectangle },
        { "number then date", "x\ta\rp\t1\rq\t12/3/2004", kChartErrSeriesNotNumeric },
        { "words", "x\ta\rp\tone", kChartErrSeriesNotNumeric },
        { "good", "x\ta\rp\t1", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pasted p(c.text);
        EXPECT_EQ(c.error, p.error);
        if (c.error != 0) {
            // A refusal leaves no partial result, even when the categories were fine and only a
            // series was not numeric.
            EXPECT_EQ(nullptr, p.cats);
            EXPECT_EQ(nullptr, p.series);
            EXPECT_EQ(nullptr, p.names);
        }
    }
    EXPECT_EQ(live, TbHandleCountLive());
}

TEST(ChartDataModelTest, PastedTextGivesCategoriesSeriesAndNames)
{
    // CR LF counts as one break, trailing returns are ignored, the top-left cell too.
    Pasted p("ignored\tEast\tWest\r\nJan\t1\t2.5\r\nFeb\t70000\t\r\nMar\t3\t4\r\n\r\n");
    ASSERT_EQ(0, p.error);
    ASSERT_EQ(3, ChartColumnCount(p.cats));
    EXPECT_EQ(kChartValueString, ChartColumnKindOf(p.cats));
    EXPECT_EQ("Feb", p.Str(p.cats, 2));
    ASSERT_EQ(2, ChartColumnCount(p.names));
    EXPECT_EQ("East", p.Str(p.names, 1));
    EXPECT_EQ("West", p.Str(p.names, 2));
    ASSERT_EQ(2, ChartSeriesCount(p.series));
    ChartSeriesEntry e1, e2;
    ChartGetSeries(p.series, 1, &e1);
    ChartGetSeries(p.series, 2, &e2);
    // The source is the text's column number. The categories are column 1, so East is 2 and West
    // is 3.
    EXPECT_EQ(2, e1.source);
    EXPECT_EQ(3, e2.source);
    // 70000 makes the whole East column long, although 1 and 3 would fit an integer.
    EXPECT_EQ(kChartValueLong, ChartColumnKindOf(ChartHandleOf(e1.column)));
    EXPECT_EQ(70000, Number(ChartHandleOf(e1.column), 2));
    EXPECT_EQ(kChartValueReal, ChartColumnKindOf(ChartHandleOf(e2.column)));
    EXPECT_DOUBLE_EQ(2.5, Number(ChartHandleOf(e2.column), 1));
    // The empty West cell in the Feb row counts as 0 and doesn't stop the paste.
    EXPECT_DOUBLE_EQ(0, Number(ChartHandleOf(e2.column), 2));
    EXPECT_DOUBLE_EQ(4, Number(ChartHandleOf(e2.column), 3));

    // A number among word categories is kept as its text.
    Pasted q("\tA\rnorth\t1\r12\t2");
    ASSERT_EQ(0, q.error);
    EXPECT_EQ("12", q.Str(q.cats, 2));
}

TEST(ChartDataModelTest, TheScrapsTextIsRead)
{
    // The scrap is shared by the whole process, so it is emptied before use and again further
    // down.
    TbScrapClear();
    const std::string text = "\tA\rx\t5\ry\t6";
    ASSERT_EQ(0, TbScrapPut(int32_t(text.size()), kChartScrapText, text.data()));
    Handle cats = nullptr, series = nullptr, names = nullptr;
    ASSERT_EQ(0, ChartDataFromScrap(nullptr, &cats, &series, &names));
    ChartSeriesEntry e;
    ChartGetSeries(series, 1, &e);
    // Row y is the second entry; the header row is not counted.
    EXPECT_EQ(6, Number(ChartHandleOf(e.column), 2));
    ChartDisposeDataColumn(&cats);
    ChartDisposeDataColumn(&names);
    ChartDisposeValueArray(&series);
    TbScrapClear();
    // With no text on the scrap the scrap's own error is passed on, and the handles stay null from
    // the disposals above.
    EXPECT_EQ(noTypeErr, ChartDataFromScrap(nullptr, &cats, &series, &names));
    EXPECT_EQ(nullptr, series);
}

} // namespace
