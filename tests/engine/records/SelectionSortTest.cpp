// Sorting a table's selection over real saved records: orders and ties of the fast
// path and the generic sort, two criteria, the index walk, a short stack and a
// refused sort with the shipped message.
#include "engine/records/SelectionSort.h"

#include "host/DialogProvider.h"
#include "host/Extended80.h"
#include "tests/engine/records/TablesFixture.h"
#include "framework/text/TextCompare.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <climits>
#include <random>

namespace {

using enginetest::TablesFixture;

// Tests may replace the probe that tells the sort how much stack is left. It is a global, so
// TearDown puts the real one back even after a failed assertion.
class SelectionSortTest : public TablesFixture {
protected:
    void TearDown() override
    {
        SortStackProbe() = [] { return RemainingStackSpace(); };
        TablesFixture::TearDown();
    }
    // Records with (long, text) values; their numbers.
    std::vector<int32_t> Fill(int16_t t, const std::vector<std::pair<int32_t, std::string>>& rows)
    {
        // Record numbers are collected in the order of the rows. Selecting all comes last, as the
        // sort works on the selection and the new records have to be in it.
        std::vector<int32_t> numbers;
        for (const auto& [v, name] : rows)
            numbers.push_back(Add(t, v, name));
        SelectAllRecords(t);
        return numbers;
    }
    // A criterion reads: 1 for ascending or 0 for descending, 1 for a field, the field number, and
    // the table, given as 0 throughout these tests.
    void Criteria(int16_t t, std::vector<SortCriterion> c) { TableSortCriteria(t) = std::move(c); }
};

TEST_F(SelectionSortTest, OrdersAndTiesOfTheFastAndTheGenericSort)
{
    // On the fast path descending is the exact reverse of ascending, ties included. The generic
    // sort puts the higher record number first in both directions: records 1 and 4, both "a", come
    // as 4, 1 either way.
    struct Case {
        const char* what;
        int16_t alphaLength;
        int16_t field;
        uint8_t ascending;
        std::vector<int32_t> order;
    };
    // Records 0..4: long 3, 1, 3, 2, 1; names "c", "a", "c", "b", "a".
    const std::vector<Case> cases = {
        { "long ascending: ties by ascending number", 20, 1, 1, { 1, 4, 3, 0, 2 } },
        { "long descending: ties by descending number", 20, 1, 0, { 2, 0, 3, 4, 1 } },
        { "short alpha ascending (fast)", 20, 2, 1, { 1, 4, 3, 0, 2 } },
        { "alpha of 90 characters: the generic sort, ties descending", 90, 2, 1, { 4, 1, 3, 2, 0 } },
        { "alpha of 90 characters descending", 90, 2, 0, { 2, 0, 3, 4, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new fixture. Calling TearDown before SetUp keeps the pairs
        // balanced: the first closes what the test framework opened, and the framework closes the
        // last one.
        TearDown();
        SetUp();
        int16_t t = AddTable({ { kFieldLongValue }, { kFieldAlpha, c.alphaLength } });
        Fill(t, { { 3, "c" }, { 1, "a" }, { 3, "c" }, { 2, "b" }, { 1, "a" } });
        Criteria(t, { { c.ascending, 1, c.field, 0 } });
        EXPECT_TRUE(SortSelection(t, false));
        EXPECT_EQ(c.order, SelectionRecords(t));
        EXPECT_TRUE(ok);
    }
}

TEST_F(SelectionSortTest, TwoCriteriaAndSmallSelections)
{
    int16_t t = AddTable({ { kFieldLongValue }, { kFieldAlpha, 20 } });
    Fill(t, { { 5, "d" }, { 5, "b" }, { 5, "c" }, { 5, "a" } });
    // The first criterion ties for all four records, so the second alone decides: d, c, b, a are
    // records 0, 2, 1, 3.
    Criteria(t, { { 1, 1, 1, 0 }, { 0, 1, 2, 0 } });
    EXPECT_TRUE(SortSelection(t, false));
    EXPECT_EQ((std::vector<int32_t> { 0, 2, 1, 3 }), SelectionRecords(t)) << "by the second, descending";
    // 8-byte integers compare as signed numbers.
    SortValue negative { kFieldInteger64, "", 0, -5 }, positive { kFieldInteger64, "", 0, int64_t(1) << 40 };
    std::vector<SortCriterion> up { { 1, 1, 1, 0 } };
    // True means that the first operand belongs after the second. Compared as unsigned numbers, -5
    // would be the larger one and both answers would turn round.
    EXPECT_TRUE(CompareSortRecords(up, { positive }, 0, { negative }, 1));
    EXPECT_FALSE(CompareSortRecords(up, { negative }, 0, { positive }, 1));
    // Nothing to sort.
    SetSelectionRecords(t, { 2 });
    // With a single record there is nothing to compare, and the call still reports success.
    EXPECT_TRUE(SortSelection(t, false));
    EXPECT_EQ(std::vector<int32_t> { 2 }, SelectionRecords(t));
}

TEST_F(SelectionSortTest, TextsConvertedOnceSortAsTheTextComparisonOrders)
{
    // Without the system order the comparison below would not test the conversion, so the test
    // stops here.
    ASSERT_TRUE(TextOrderIsSystemOrder());
    using namespace std::string_literals;
    // Case variants, accented letters (Mac Roman), digits, an empty text, prefixes; then
    // ASCII texts only, which compare straight from their bytes; then letters and digits
    // only, whose every byte weighs plainly, so that they sort by keys made once:
    // equal texts, texts that differ only in case, past the keys' first 16 bytes or
    // after a 0.
    for (const std::vector<std::string>& texts :
         { std::vector<std::string> { "b", "B", "a", "\x8e" "cole", "ecole", "Ecole", "", "ab", "a", "10", "9", "zebra",
                                      "\x87", "Zebra", "abc" },
           std::vector<std::string> { "b", "B", "a", "ab", "aB", "Ab", "", "a", "10", "9", "@a", "a@", "a b", "a_b",
                                      "a`b", "a{b", "a\0z"s, "a\0b"s, "note0000000000012345", "NOTE0000000000012345",
                                      "note000000000001234", "Zebra", "zebra", "abc" },
           std::vector<std::string> { "note0000000000012345", "note0000000000012344", "Note0000000000012345",
                                      "note000000000001234", "NOTE0000000000012345", "note0000000000012345",
                                      "abcdefghijklmnopqrs", "abcdefghijklmnopqrS", "abcdefghijklmnopqr", "", "a",
                                      "A", "a\0c"s, "a\0b"s, "a", "zz", "ZZ", "zZ", "zz", "9", "10" } }) {
        // One length byte and up to 21 bytes of text. A longer text added to the lists would run
        // into the next slot.
        constexpr int32_t kSlot = 22;
        // The unused tail of each slot stays 0, so that the whole buffers can be compared at the
        // end.
        std::vector<uint8_t> keys(texts.size() * kSlot, 0);
        std::vector<int32_t> records;
        for (size_t k = 0; k < texts.size(); ++k) {
            keys[k * kSlot] = uint8_t(texts[k].size());
            std::memcpy(&keys[k * kSlot + 1], texts[k].data(), texts[k].size());
            records.push_back(int32_t(k));
        }
        std::vector<uint8_t> a = keys, b = keys;
        // Each sort works in place and gets copies of its own. SortAlphaKeys serves as the
        // reference for the version that converts each text once.
        std::vector<int32_t> ra = records, rb = records;
        SortAlphaKeys(a, kSlot, ra);
        SortAlphaKeysOnce(b, kSlot, rb);
        // The record numbers show more than the keys do: equal texts give identical slots, so a
        // tie settled differently is visible here alone.
        EXPECT_EQ(ra, rb);
        EXPECT_EQ(a, b);
    }
}

TEST_F(SelectionSortTest, TheIndexWalkDropsRecordsWithoutAnEntry)
{
    int16_t t = AddTable({ { kFieldLongValue, 0, -1, kFieldFlagIndexed } });
    std::vector<std::pair<int32_t, std::string>> rows;
    // 37 and 600 have no common factor, so the 600 records hold the values 0 to 599 once each, in
    // scattered order, and no ties occur.
    for (int32_t k = 0; k < 600; ++k)
        rows.push_back({ (k * 37) % 600, "" });
    Fill(t, rows);
    // Record 3's key goes missing from the index.
    int16_t index = FieldIndexNumber(TableEntryOf(t)->fieldArray, 1);
    ASSERT_TRUE(EnterIndexAccess(index));
    // Just the index entry goes, with the key 111; the record stays stored and selected. A sort
    // that read the records would still return all 600, so the 599 below show that the index was
    // walked.
    DeleteIndexKey(NumberKey(kFieldLongValue, (3 * 37) % 600), 3);
    LeaveIndexAccess();
    for (uint8_t ascending : { 1, 0 }) {
        // The selection is made anew in each round because the sort before dropped record 3 from
        // it.
        SelectAllRecords(t);
        Criteria(t, { { ascending, 1, 1, 0 } });
        EXPECT_TRUE(SortSelection(t, false));
        const std::vector<int32_t> s = SelectionRecords(t);
        ASSERT_EQ(599u, s.size());
        EXPECT_EQ(s.end(), std::find(s.begin(), s.end(), 3));
        for (size_t k = 1; k < s.size(); ++k) {
            int32_t a = (s[k - 1] * 37) % 600, b = (s[k] * 37) % 600;
            // Strict comparison is right here as no two records share a value. The value is
            // computed from the record number by the same formula that filled the table.
            EXPECT_TRUE(ascending ? a < b : a > b) << k;
        }
    }
}

TEST_F(SelectionSortTest, InATransactionTheIndexWalkTakesTheTransactionsOwnKeys)
{
    constexpr int32_t T = kTemporaryRecordBase;
    // The direction reverses ties among stored entries: records 0 and 2, both 3, become 2 and 0.
    // Between a stored entry and the transaction's it does not: record 3 stays ahead of T for
    // longs, and T ahead of record 3 for dates.
    struct Case {
        const char* what;
        uint8_t type;
        uint8_t ascending;
        std::vector<int32_t> order;
    };
    // Stored 0..4: 3, 1, 3, 2, 1; in the transaction record 1 becomes 5 and a new
    // record T holds 2. Equal keys: the stored entry first, for dates the new one.
    const std::vector<Case> cases = {
        { "long ascending", kFieldLongValue, 1, { 4, 3, T, 0, 2, 1 } },
        { "long descending", kFieldLongValue, 0, { 1, 2, 0, 3, T, 4 } },
        { "date ascending", kFieldDateValue, 1, { 4, T, 3, 0, 2, 1 } },
        { "date descending", kFieldDateValue, 0, { 1, 2, 0, T, 3, 4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        int16_t t = AddTable({ { c.type, 0, -1, kFieldFlagIndexed } });
        // Writes into whatever record is loaded, so it serves for new records and for changes
        // alike. For dates the value becomes the day in January 2020, which keeps the order of the
        // numbers.
        auto put = [&](int32_t v) {
            if (c.type == kFieldDateValue) {
                int16_t date[3] = { int16_t(v), 1, 2020 };
                EXPECT_TRUE(SetRecordFieldBytes(TableState(t).image, 1, date, 6));
            } else {
                EXPECT_TRUE(SetRecordFieldBytes(TableState(t).image, 1, &v, 4));
            }
            TableState(t).modified = 1;
            EXPECT_EQ(0, SaveRecord(t, nullptr, false));
            int32_t n = TableState(t).currentRecord;
            UnloadRecord(t);
            return n;
        };
        for (int32_t v : { 3, 1, 3, 2, 1 }) {
            ASSERT_TRUE(LoadRecordImage(kRecordNew, t, false, false, nullptr));
            put(v);
        }
        StartTransaction(false);
        // From here on record 1 has two keys: the stored index keeps 1, the transaction holds 5.
        // The walk has to ignore the first and deliver the record once, at the place of the
        // second.
        ASSERT_TRUE(GotoRecord(1, t));
        put(5);
        ASSERT_TRUE(LoadRecordImage(kRecordNew, t, false, false, nullptr));
        ASSERT_EQ(T, put(2));
        ASSERT_TRUE(SetSelectionRecords(t, { 0, 1, 2, 3, 4, T }));
        Criteria(t, { { c.ascending, 1, 1, 0 } });
        EXPECT_TRUE(SortSelection(t, false));
        EXPECT_EQ(c.order, SelectionRecords(t));
        // A record outside the selection stays out, whichever tree holds its key.
        ASSERT_TRUE(SetSelectionRecords(t, { 4, 1, 0 }));
        // With the threshold at 0 even three records are sorted by walking the index, which meets
        // the keys of unselected records in both trees.
        SortSettingsOf(t).indexThreshold = 0;
        EXPECT_TRUE(SortSelection(t, false));
        std::vector<int32_t> three;
        // The expected order is the full one with the unselected records removed; for longs
        // ascending that leaves 4, 0, 1.
        for (int32_t r : c.order)
            if (r == 0 || r == 1 || r == 4)
                three.push_back(r);
        EXPECT_EQ(three, SelectionRecords(t));
        SortSettingsOf(t) = TableSortSettings {};
        CancelTransaction();
    }
}

TEST_F(SelectionSortTest, AShortStackStopsTheSort)
{
    // The length chooses the path: with 20 the sort goes by the long field, with 90 by the text
    // field, which takes the generic sort. Both must notice the lack of stack.
    for (int16_t alpha : { 20, 90 }) {
        SCOPED_TRACE(alpha);
        int16_t t = AddTable({ { kFieldLongValue }, { kFieldAlpha, alpha } });
        std::vector<std::pair<int32_t, std::string>> rows;
        // The long values fall from 120 to 1, so the selection starts in reverse order and the
        // sort has real work to do.
        for (int32_t k = 0; k < 120; ++k)
            rows.push_back({ 120 - k, "x" + std::to_string(k) });
        Fill(t, rows);
        // Any earlier error is cleared, so the one found pending after the sort was raised by it.
        ClearEngineError();
        // Claims that 3000 bytes are left, whatever the real stack holds.
        SortStackProbe() = [] { return intptr_t(3000); };
        Criteria(t, { { 1, 1, alpha == 20 ? int16_t(1) : int16_t(2), 0 } });
        EXPECT_FALSE(SortSelection(t, false));
        EXPECT_EQ(kSortStackShort, Pending());
        EXPECT_FALSE(ok);
        // Just the count is checked: a sort broken off midway may leave the records in any order,
        // but none may be lost.
        EXPECT_EQ(120u, SelectionRecords(t).size()) << "every record kept";
        SortStackProbe() = [] { return RemainingStackSpace(); };
    }
}

TEST_F(SelectionSortTest, ARefusedSortShowsTheShippedMessage)
{
    const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
    // The text of the alert comes from this resource file, so it has to be open before the sort is
    // refused.
    int16_t file = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, file) << path;
    DialogScript().Reset();
    // Queues one answer for the alert; the request it received is read back below to compare the
    // text.
    DialogScript().Push(DialogScriptStep::Alert(1));
    int16_t t = AddTable({ { kFieldLongValue } });
    Fill(t, { { 2, "" }, { 1, "" } });
    Criteria(t, { { 1, 1, 1, 0 } });
    // Set to false beforehand, so that a sort that reported success would be noticed.
    ok = false;
    EXPECT_TRUE(SortSelection(t, true));
    EXPECT_EQ("This selection cannot be sorted now.", DialogScript().LastAlertRequest().text);
    // Sorted, the values 2 and 1 would give the order 1, 0. The unchanged 0, 1 shows that nothing
    // was moved, although the call returned true.
    EXPECT_EQ((std::vector<int32_t> { 0, 1 }), SelectionRecords(t));
    EXPECT_FALSE(ok) << "OK untouched";
    TbResFileClose(file);
    DialogScript().Reset();
}

// Selecting all records inside a transaction: what it deleted goes, what it created
// follows the stored records.
TEST_F(SelectionSortTest, AllRecordsInATransactionFollowItsDeletionsAndCreations)
{
    int16_t t = AddTable({ { kFieldLongValue, 0, -1, kFieldFlagIndexed } });
    for (int32_t v : { 10, 20, 30, 40 })
        Add(t, v);
    SelectAllRecords(t);
    EXPECT_EQ((std::vector<int32_t> { 0, 1, 2, 3 }), SelectionRecords(t));
    StartTransaction(false);
    // Deletes the first and third stored records. Both stay in the data until the transaction
    // ends, so selecting all has to leave them out on its own.
    ASSERT_TRUE(DeleteRecord(t, 0, false, false));
    ASSERT_TRUE(DeleteRecord(t, 2, false, false));
    const int32_t created = Add(t, 50);
    EXPECT_EQ(kFirstTransactionRecord, created);
    // The records 1 and 3 remain, and the created one follows them because its number lies above
    // the stored ones.
    SelectAllRecords(t);
    EXPECT_EQ((std::vector<int32_t> { 1, 3, created }), SelectionRecords(t));
    CancelTransaction();
    SelectAllRecords(t);
    EXPECT_EQ((std::vector<int32_t> { 0, 1, 2, 3 }), SelectionRecords(t)) << "cancelled: as before";
}

} // namespace

namespace {

// Words with accents, case and ligatures (Mac Roman), and the system order of them:
// an accent after its bare letter and before any later letter, lower case before
// upper where nothing else differs, a ligature after the letters it stands for.
const std::vector<std::string> kWords = {
    "f", "\x8E", "e", "E", "z", "\x83", "\xCB", "a", "B", "\xCF" "uvre", "oeuvre", "\xCE" "UVRE", "ovale",
    "\xBE" "ther", "aether", "\x8E" "cole", "ecrire", "Ecole",
};
// This must hold the same 18 words as the list above. The literals are split after an escape
// because a hex escape takes in every hex digit that follows: written in one piece, the c of
// "cole" would become part of the character.
const std::vector<std::string> kWordsInOrder = {
    "a", "\xCB", "aether", "\xBE" "ther", "B", "e", "E", "\x8E", "\x83", "Ecole", "\x8E" "cole", "ecrire", "f",
    "oeuvre", "\xCF" "uvre", "\xCE" "UVRE", "ovale", "z",
};

} // namespace

TEST_F(SelectionSortTest, WordsSortInTheSystemsOrderByEveryPath)
{
    struct Case {
        const char* what;
        int16_t alphaLength;
        uint16_t flags;
    };
    // The length and the index flag of the text field choose the sort path; the words and the
    // expected order are the same for all three.
    const Case cases[] = {
        { "short alpha: each text converted once", 20, 0 },
        { "alpha of 90 characters: the generic sort", 90, 0 },
        { "an indexed alpha: the index walk", 20, kFieldFlagIndexed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        int16_t t = AddTable({ { kFieldLongValue }, { kFieldAlpha, c.alphaLength, -1, c.flags } });
        std::vector<std::pair<int32_t, std::string>> rows;
        // The long field is a constant 0 and plays no part. The fixture is new, so a record's
        // number is its word's position in the list, which the lookup after the sort depends on.
        for (const std::string& w : kWords)
            rows.push_back({ 0, w });
        Fill(t, rows);
        Criteria(t, { { 1, 1, 2, 0 } });
        EXPECT_TRUE(SortSelection(t, false));
        std::vector<std::string> sorted;
        for (int32_t r : SelectionRecords(t))
            sorted.push_back(kWords[size_t(r)]);
        EXPECT_EQ(kWordsInOrder, sorted);
    }
}

// Many records sort digit by digit when their keys are whole numbers, and every kind's
// keys wait in an array of their own: each order must be the one of (key, record) that
// the quicksort gives, from a shuffled selection, ties and the kinds' extremes included.
TEST_F(SelectionSortTest, ManyRecordsOfEveryNumberKindSortByKeyThenRecord)
{
    struct Kind {
        const char* what;
        uint8_t type;
    };
    const Kind kinds[] = {
        { "long", kFieldLongValue }, { "integer", kFieldIntegerValue }, { "time", kFieldTimeValue },
        { "boolean", kFieldBooleanValue }, { "8-byte integer", kFieldInteger64 }, { "real", kFieldRealValue },
        { "date", kFieldDateValue },
    };
    for (const Kind& kind : kinds) {
        // The counts stand just below, at and well above the size at which the digit sort takes
        // over.
        for (int32_t count : { 255, 256, 700 }) {
            SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(count) + " records");
            TearDown();
            SetUp();
            const int16_t t = AddTable({ { kind.type } });
            std::vector<int64_t> values;
            for (int32_t i = 0; i < count; ++i) {
                // Gives numbers from -30 to 30, so even 255 records have many ties. The factors
                // below spread them over the width of each type without overflow: 30 x 1000 still
                // fits into 16 bits.
                int64_t v = int64_t((int64_t(i) * 7919) % 61) - 30;
                // Records 3, 100, 197 and so on get the type's smallest value, and 5, 102, 199 its
                // largest. These are the keys that fail first if the sign is handled wrongly.
                if (kind.type == kFieldLongValue || kind.type == kFieldTimeValue)
                    v = i % 97 == 3 ? INT32_MIN : i % 97 == 5 ? INT32_MAX : v * 1000003;
                else if (kind.type == kFieldIntegerValue)
                    v = i % 97 == 3 ? INT16_MIN : i % 97 == 5 ? INT16_MAX : v * 1000;
                else if (kind.type == kFieldBooleanValue)
                    v = i % 3 == 0 ? 1 : 0;
                else if (kind.type == kFieldInteger64)
                    v = i % 97 == 3 ? INT64_MIN : i % 97 == 5 ? INT64_MAX : v * (int64_t(1) << 36);
                else if (kind.type == kFieldDateValue)
                    v = v + 40; // a day of the month
                values.push_back(v);
                ASSERT_TRUE(LoadRecordImage(kRecordNew, t, false, false, nullptr));
                // Ten bytes hold the largest of the kinds, the extended real. The size set in the
                // switch is what is actually stored.
                uint8_t bytes[10] = {};
                int32_t size = 0;
                switch (kind.type) {
                // Dividing by 4 gives fractions but keeps the order, so the expected order can
                // still be worked out from v itself.
                case kFieldRealValue: HostDoubleToExtended80(double(v) / 4, bytes, Extended80Order::LittleEndian); size = 10; break;
                case kFieldDateValue: {
                    // For dates v runs from 10 to 70, so the remainders are not negative. 50, for
                    // example, gives day 23, month 3 and year 1991.
                    const int16_t date[3] = { int16_t(v % 28 + 1), int16_t(v % 12 + 1), int16_t(1990 + v % 7) };
                    std::memcpy(bytes, date, 6);
                    size = 6;
                    break;
                }
                case kFieldIntegerValue:
                case kFieldBooleanValue: { const int16_t w = int16_t(v); std::memcpy(bytes, &w, 2); size = 2; break; }
                case kFieldInteger64: std::memcpy(bytes, &v, 8); size = 8; break;
                default: { const int32_t w = int32_t(v); std::memcpy(bytes, &w, 4); size = 4; break; }
                }
                ASSERT_TRUE(SetRecordFieldBytes(TableState(t).image, 1, bytes, size));
                TableState(t).modified = 1;
                ASSERT_EQ(0, SaveRecord(t, nullptr, false));
                // The record number must equal i, since the weights below look a record's value up
                // by its number.
                ASSERT_EQ(i, TableState(t).currentRecord);
                UnloadRecord(t);
            }
            // The order the quicksort's comparison gives; dates weigh day + 100 x month
            // + 10,000 x year.
            auto weight = [&](int32_t r) {
                const int64_t v = values[size_t(r)];
                // The date for v = 50 weighs 23 + 300 + 19,910,000 = 19,910,323. Day and month
                // stay below 100, so no part spills into the next.
                if (kind.type == kFieldDateValue)
                    return (v % 28 + 1) + 100 * (v % 12 + 1) + 10000 * (1990 + v % 7);
                return v;
            };
            std::vector<int32_t> shuffled(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i)
                shuffled[size_t(i)] = i;
            // The seed is the record count, so a run can be repeated. The shuffle makes sure that
            // ties in record order are the work of the sort and not left over from the input.
            std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(uint32_t(count)));
            std::vector<int32_t> expected = shuffled;
            std::sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
                return weight(a) < weight(b) || (weight(a) == weight(b) && a < b);
            });
            for (uint8_t ascending : { 1, 0 }) {
                SCOPED_TRACE(ascending ? "ascending" : "descending");
                ASSERT_TRUE(SetSelectionRecords(t, shuffled));
                Criteria(t, { { ascending, 1, 1, 0 } });
                EXPECT_TRUE(SortSelection(t, false));
                std::vector<int32_t> want = expected;
                if (!ascending)
                    std::reverse(want.begin(), want.end());
                EXPECT_EQ(want, SelectionRecords(t));
            }
        }
    }
}

// The sorts of whole-number keys on their own, against the (key, record) order: record
// numbers of any size, keys at their type's ends, one key for all, a count on each side
// of where the digit sort takes over.
TEST_F(SelectionSortTest, WholeNumberKeysSortByKeyThenRecordAtEverySize)
{
    // A fixed seed gives the same keys in every run, so a failing pattern can be reproduced.
    std::mt19937 random(7);
    for (size_t count : { size_t(2), size_t(255), size_t(256), size_t(5000) }) {
        for (int pattern = 0; pattern < 4; ++pattern) {
            SCOPED_TRACE(std::to_string(count) + " keys, pattern " + std::to_string(pattern));
            std::vector<int32_t> longs(count), records(count);
            std::vector<int16_t> shorts(count);
            for (size_t k = 0; k < count; ++k) {
                const uint32_t r = random();
                switch (pattern) {
                case 0: longs[k] = int32_t(r); break;                                       // any value
                case 1: longs[k] = 42; break;                                               // one for all
                case 2: longs[k] = r % 3 == 0 ? INT32_MIN : r % 3 == 1 ? INT32_MAX : 0; break; // the ends
                default: longs[k] = int32_t(count - k); break;                              // descending
                }
                // Cut to 16 bits, the two ends of the long type would become 0 and -1. Pattern 2
                // therefore sets the short type's own ends.
                shorts[k] = int16_t(pattern == 2 ? (r % 2 ? INT16_MIN : INT16_MAX) : longs[k]);
                // Pattern 0 uses record numbers over the whole non-negative range. The others draw
                // from 1000 numbers, so with 5000 keys numbers repeat and identical pairs occur;
                // comparing whole pairs makes their mutual order irrelevant.
                records[k] = pattern == 0 ? int32_t(random() & 0x7FFFFFFF) : int32_t(random() % 1000);
            }
            // The keys come by value and the records are copied inside, as the sorts change both
            // in place and the second call needs the same record numbers again.
            auto check = [&](auto keys) {
                using Key = typename decltype(keys)::value_type;
                std::vector<std::pair<Key, int32_t>> want;
                for (size_t k = 0; k < count; ++k)
                    want.push_back({ keys[k], records[k] });
                // Pairs compare by key first and then by record number, which is exactly the order
                // required.
                std::sort(want.begin(), want.end());
                std::vector<int32_t> sortedRecords = records;
                // The choice has to be made at compile time: with a plain if, both calls would
                // have to accept either key type.
                if constexpr (sizeof(Key) == 4)
                    SortLongKeys(keys, sortedRecords);
                else
                    SortShortKeys(keys, sortedRecords);
                // Keys and records are put together again after the sort, so a sort that moved one
                // array without the other is caught as well.
                std::vector<std::pair<Key, int32_t>> got;
                for (size_t k = 0; k < count; ++k)
                    got.push_back({ keys[k], sortedRecords[k] });
                EXPECT_EQ(want, got);
            };
            check(longs);
            check(shorts);
        }
    }
}
