// Sorting, searching and sets through their bodies on a database the program opened:
// the key limit and the deferred sort, criterion lines and their limit, sets combined,
// saved to a document and loaded back into a table that has grown.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/CommandHarness.h"

#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/records/IndexRequests.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "language/commands/QueryCommands.h"
#include "language/commands/SetCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageProcess.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using cmdtest::CallBuilder;

// Error codes in the order they were raised. The commands report errors through the language's
// hook, so the tests read them here. Call does not empty the list, so a test that makes several
// calls clears it itself when it needs a fresh answer.
std::vector<int16_t> gRaised;

class QuerySetCommandsTest : public DatabaseRunFixture {
protected:
    // Both fields are longs in table 1, F as field 1 and G as field 2, which are the numbers the
    // commands below use.
    void MakeTwoFieldStructure()
    {
        MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "G", kFieldLongValue, 0, 0 } });
    }
    // Runs the program with the language; `body` runs once the database is open.
    void RunWithLanguage(std::function<void()> body)
    {
        Run(
            [&] {
                gRaised.clear();
                // Installed before the body so that an error from its first command is already
                // recorded. Of the three arguments just the code is kept.
                TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) { gRaised.push_back(code); };
                body();
                // The hook is put back to its default as soon as the body ends, so errors raised
                // during the shutdown are not recorded.
                TheLanguageErrorHook() = LanguageErrorHook {};
                // Sorts and queries leave their first record loaded. It is released here, before
                // the cache flush is requested.
                UnloadRecord(1);
                RequestCacheFlush(false);
            },
            { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    }
};

// Runs a command's body directly, picked by the number in the call. The pending error is reset
// first, so a failure in an earlier command does not carry over into this one. Any result stays in
// the builder for the caller to read.
void Call(CallBuilder& b)
{
    Registers().pendingLanguageError = 0;
    CommandCall& call = b.Call();
    SelectCommandBody(call.number)(call);
}

// Adds a record to table 1 and leaves nothing loaded. Records are numbered from 0 in the order
// they are added, and the expected lists in these tests rely on that. A failed assertion leaves
// this function but not the caller's body.
void AddRecord(int32_t f, int32_t g)
{
    ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
    ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &f, 4));
    ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 2, &g, 4));
    TableState(1).modified = 1;
    ASSERT_EQ(0, SaveRecord(1, nullptr, false));
    UnloadRecord(1);
}

// Gives 0 when nothing was raised, so that success and failure can be compared in one list of
// codes.
int16_t FirstRaised() { return gRaised.empty() ? int16_t(0) : gRaised.front(); }

TEST_F(QuerySetCommandsTest, ThirtyKeysRaiseTheErrorAtTheThirtieth)
{
    MakeTwoFieldStructure();
    std::vector<int16_t> raised;
    RunWithLanguage([&] {
        // The two counts sit on either side of the limit: 29 keys pass and the 30th raises the
        // error. The same field is repeated, because the limit counts keys and not different
        // fields.
        for (int keys : { 29, 30 }) {
            gRaised.clear();
            CallBuilder b(49);
            for (int i = 0; i < keys; ++i)
                b.Field(1, 1);
            Call(b);
            raised.push_back(FirstRaised());
        }
    });
    EXPECT_EQ(raised, (std::vector<int16_t> { 0, kErrTooManyKeys }));
}

TEST_F(QuerySetCommandsTest, AStarKeepsTheKeysForTheNextSort)
{
    MakeTwoFieldStructure();
    std::vector<int32_t> afterStar, afterSort, descending;
    int32_t current = -9;
    RunWithLanguage([&] {
        // Record 0 holds (2, 5), record 1 holds (1, 9) and record 2 holds (2, 1). F alone leaves
        // records 0 and 2 tied, so it takes G to put record 2 ahead of record 0.
        AddRecord(2, 5);
        AddRecord(1, 9);
        AddRecord(2, 1);
        SelectAllRecords(1);
        CallBuilder wait(49);
        // The star stores this key without sorting. The next call names G alone but sorts by F
        // first, because the stored key comes before its own.
        wait.Field(1, 1).Star();
        Call(wait);
        afterStar = SelectionRecords(1);
        CallBuilder sort(49);
        sort.Field(1, 2);
        Call(sort);
        afterSort = SelectionRecords(1);
        current = TableState(1).currentRecord;
        CallBuilder reverse(49);
        // The operator after the field gives the direction. With kOperatorLess the G values run 9,
        // 5, 1, which are the records 1, 0, 2.
        reverse.Field(1, 2).Operator(kOperatorLess);
        Call(reverse);
        descending = SelectionRecords(1);
    });
    EXPECT_EQ(afterStar, (std::vector<int32_t> { 0, 1, 2 })) << "nothing sorted yet";
    EXPECT_EQ(afterSort, (std::vector<int32_t> { 1, 2, 0 })) << "by F, then G";
    EXPECT_EQ(current, 1) << "the first record is loaded";
    EXPECT_EQ(descending, (std::vector<int32_t> { 1, 0, 2 })) << "by G alone, descending";
}

TEST_F(QuerySetCommandsTest, CriterionLinesSelectRecords)
{
    MakeTwoFieldStructure();
    struct Row {
        const char* what;
        std::function<void(CallBuilder&)> lines;
        std::vector<int32_t> expected;
    };
    // The expected lists refer to three records: 0 is (2, 5), 1 is (1, 9) and 2 is (2, 1). An
    // operator may come as a token or as text. Between two lines, 9 joins by "or", 8 by "and", and
    // kOperatorNotEqual means "except".
    const std::vector<Row> rows = {
        { "equal", [](CallBuilder& b) { b.Field(1, 1).Operator(kOperatorEqual).Long(2); }, { 0, 2 } },
        { "not equal as text", [](CallBuilder& b) { b.Field(1, 1).Text("#").Long(2); }, { 1 } },
        { "greater or equal as text", [](CallBuilder& b) { b.Field(1, 2).Text(">=").Long(5); }, { 0, 1 } },
        { "a real for a long field", [](CallBuilder& b) { b.Field(1, 2).Operator(kOperatorLess).Real(5.5); }, { 0, 2 } },
        { "or",
          [](CallBuilder& b) {
              // F equal to 1 finds record 1 and G above 4 finds records 0 and 1, so together they
              // give 0 and 1.
              b.Field(1, 1).Operator(kOperatorEqual).Long(1).Operator(9).Field(1, 2).Operator(kOperatorGreater).Long(4);
          },
          { 0, 1 } },
        { "and",
          [](CallBuilder& b) {
              b.Field(1, 1).Operator(kOperatorEqual).Long(2).Operator(8).Field(1, 2).Operator(kOperatorLessOrEqual).Long(1);
          },
          { 2 } },
        { "except",
          [](CallBuilder& b) {
              // F equal to 2 finds records 0 and 2. G equal to 1 finds record 2, which is taken
              // away, and record 0 remains.
              b.Field(1, 1).Operator(kOperatorEqual).Long(2).Operator(kOperatorNotEqual).Field(1, 2).Operator(
                  kOperatorEqual).Long(1);
          },
          { 0 } },
        { "nothing found", [](CallBuilder& b) { b.Field(1, 1).Operator(kOperatorGreater).Long(100); }, {} },
    };
    std::vector<std::vector<int32_t>> found;
    std::vector<int32_t> currents;
    std::vector<int32_t> inSelection;
    RunWithLanguage([&] {
        AddRecord(2, 5);
        AddRecord(1, 9);
        AddRecord(2, 1);
        for (const Row& row : rows) {
            CallBuilder b(277);
            row.lines(b);
            Call(b);
            found.push_back(SelectionRecords(1));
            // A query loads the first record it found. The -1 stands for no record loaded, which
            // is what a query without results must leave behind.
            currents.push_back(TableState(1).loaded ? TableState(1).currentRecord : -1);
        }
        // Within the selection {0, 2}.
        SetSelectionRecords(1, { 0, 2 });
        // This command searches the current selection instead of the whole table. Of the records 0
        // and 2, the second has a G below 3.
        CallBuilder within(341);
        within.Field(1, 2).Operator(kOperatorLess).Long(3);
        Call(within);
        inSelection = SelectionRecords(1);
    });
    // The results are filled in during the run, so a run that stopped early would leave them
    // short. This check keeps the loop below from reading past their end.
    ASSERT_EQ(found.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(found[i], rows[i].expected) << rows[i].what;
        EXPECT_EQ(currents[i], rows[i].expected.empty() ? -1 : rows[i].expected.front()) << rows[i].what;
    }
    EXPECT_EQ(inSelection, (std::vector<int32_t> { 2 }));
}

TEST_F(QuerySetCommandsTest, PendingLinesStopAtTheLimitAndAValueOfTheWrongKindIsRefused)
{
    MakeTwoFieldStructure();
    std::vector<int16_t> raised;
    std::vector<int32_t> found;
    RunWithLanguage([&] {
        AddRecord(2, 5);
        // Each call adds one starred line, so the lines pile up without a search being made. The
        // first has no operator because there is nothing before it to join. All kMaxCriterionLines
        // of them must be accepted.
        for (int32_t i = 0; i < kMaxCriterionLines; ++i) {
            CallBuilder b(277);
            if (i > 0)
                b.Operator(9);
            b.Field(1, 1).Operator(kOperatorEqual).Long(i).Star();
            Call(b);
            if (!gRaised.empty())
                break;
        }
        raised.push_back(FirstRaised());
        CallBuilder more(277);
        // One line above the limit. It has no star, but the error comes instead of a search.
        more.Operator(9).Field(1, 1).Operator(kOperatorEqual).Long(7);
        Call(more);
        raised.push_back(FirstRaised());
        gRaised.clear();
        // The pending lines were dropped with the error: this query stands alone.
        CallBuilder date(277);
        // A date cannot be compared with a long field, and the query is refused with
        // kErrTooFewParameters.
        date.Field(1, 1).Operator(kOperatorEqual).Date(1, 1, 2000);
        Call(date);
        raised.push_back(FirstRaised());
        gRaised.clear();
        CallBuilder alone(277);
        // After two refused queries an ordinary one must work again, and it finds the single
        // record.
        alone.Field(1, 1).Operator(kOperatorEqual).Long(2);
        Call(alone);
        found = SelectionRecords(1);
    });
    EXPECT_EQ(raised, (std::vector<int16_t> { 0, kErrTooManyCriteria, kErrTooFewParameters + 0 }));
    EXPECT_EQ(found, (std::vector<int32_t> { 0 }));
}

} // namespace

namespace {

// Reads the whole file without translating any bytes. A file that cannot be opened gives an empty
// vector, so callers check the size before they index into it.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces any earlier content. The stream is a temporary that closes at the end of the statement,
// so the bytes are written out before a command opens the file.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Asks the language for the number of records in a set. The result slot starts as a long 0, and a
// name whose set was never loaded also counts 0, as the test of damaged documents expects.
int32_t RecordsIn(const char* name)
{
    CallBuilder b(195);
    b.Text(name).Result(MakeLong(0));
    Call(b);
    return b.ResultValue().Long();
}

// The command makes a set from the table's current selection, so the selection is replaced first
// and stays that way afterwards. The table is passed as field number 0.
void SetOf(const char* name, std::vector<int32_t> records)
{
    SetSelectionRecords(1, records);
    CallBuilder b(116);
    b.Field(1, 0).Text(name);
    Call(b);
}

TEST_F(QuerySetCommandsTest, SetsCombineAndBecomeTheSelection)
{
    MakeTwoFieldStructure();
    std::vector<int32_t> counts;
    std::vector<int32_t> used;
    bool exists = false, gone = true;
    RunWithLanguage([&] {
        for (int i = 0; i < 4; ++i)
            AddRecord(i, 0);
        SetOf("A", { 0, 1 });
        SetOf("B", { 1, 2 });
        // With A = {0, 1} and B = {1, 2} the results are {0, 1, 2}, {1} and {0}, hence the counts
        // 3, 1 and 1. Each round overwrites R, so the difference {0} is what the following steps
        // start from.
        for (int16_t number : { 120, 121, 122 }) {
            CallBuilder b(number);
            b.Text("A").Text("B").Text("R");
            Call(b);
            counts.push_back(RecordsIn("R"));
        }
        CallBuilder add(119);
        // The add command takes the table's current record, so record 3 is made current before the
        // call. R then becomes {0, 3}.
        SelectSingleRecord(1, 3);
        GotoRecord(3, 1);
        add.Field(1, 0).Text("R");
        Call(add);
        CallBuilder use(118);
        use.Text("R");
        Call(use);
        used = SelectionRecords(1);
        CallBuilder is(273);
        is.Text("R");
        Call(is);
        exists = is.ResultValue().Boolean();
        CallBuilder clear(117);
        clear.Text("R");
        Call(clear);
        // Looks in the engine's own list of sets, because a count of 0 could also come from a set
        // that is empty but still there.
        gone = FindSet("R") == nullptr;
    });
    EXPECT_EQ(counts, (std::vector<int32_t> { 3, 1, 1 })) << "union, intersection, difference";
    EXPECT_EQ(used, (std::vector<int32_t> { 0, 3 })) << "the difference and the record added";
    EXPECT_TRUE(exists);
    EXPECT_TRUE(gone);
}

// A set saved in a run whose table had 3 records, loaded in the next run after the
// table grew to 7: the records above the saved count stay out.
TEST_F(QuerySetCommandsTest, ASavedSetLoadsIntoALargerTableInTheNextRun)
{
    MakeTwoFieldStructure();
    const std::string path = (home.path() / "three.set").string();
    bool savedOK = false;
    RunWithLanguage([&] {
        for (int i = 0; i < 3; ++i)
            AddRecord(i, 0);
        SetOf("S", { 0, 2 });
        CallBuilder save(184);
        save.Text("S").Text(path);
        Call(save);
        // The OK variable belongs to the language process, so it is read while the run is still
        // going.
        savedOK = CurrentLanguageProcess().okCode == 1;
    });
    EXPECT_TRUE(savedOK);
    // The document as a reader of its layout sees it.
    const std::vector<uint8_t> bytes = FileBytes(path);
    // The layout is two big-endian 32-bit numbers, the second being the record count, then count /
    // 8 + 2 bytes of bitmap. For 3 records that is 8 + 0 + 2 = 10 bytes, and for 17 records the
    // bitmap takes 4.
    ASSERT_EQ(bytes.size(), 8u + 3 / 8 + 2);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8), (std::vector<uint8_t> { 0, 0, 0, 3 }));
    // Bits run from the lowest upwards, one for each record: records 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(bytes[8], 0x05);
    EXPECT_EQ(bytes[9], 0x00);

    // The results come back through ChildReport, by name, and are read from the outcome after the
    // new process has finished.
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            for (int i = 0; i < 4; ++i)
                AddRecord(10 + i, 0);
            // Bits beyond the stored count are ignored even when the document has them.
            std::vector<uint8_t> noisy = bytes;
            // 0xFD sets each bit except bit 1, so records 0 and 2 are still the members among the
            // first three. The table now has 7 records, so the stray bits 3 to 6 name real records
            // and would enter the set if the stored count were ignored.
            noisy[8] = 0xFD;
            noisy[9] = 0xFF;
            WriteBytes(path + ".noisy", noisy);
            CallBuilder load(185);
            load.Field(1, 0).Text("L").Text(path + ".noisy");
            Call(load);
            testsupport::ChildReport("ok", CurrentLanguageProcess().okCode);
            testsupport::ChildReport("count", RecordsIn("L"));
            CallBuilder use(118);
            use.Text("L");
            Call(use);
            testsupport::ChildReport("selection", SelectionRecords(1));
        },
        { { StartEngineCore, nullptr }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    EXPECT_EQ(out.Int("ok"), 1);
    EXPECT_EQ(out.Int("count"), 2);
    EXPECT_EQ(out.Text("selection"), "0,2");
}

TEST_F(QuerySetCommandsTest, ADocumentForMoreRecordsThanTheTableLoadsOnlyTheTablesRecords)
{
    // 20 records' worth of set bits, into a table of 4 records.
    SetDocument document;
    // All 32 bits are set although the count is 20 and the table has 4 records. The smaller of
    // count and table size limits the result, which leaves records 0 to 3.
    ASSERT_TRUE(ReadSetDocument(SetDocumentBytes(0, 20, { 0xFF, 0xFF, 0xFF, 0xFF }), document));
    EXPECT_EQ(document.count, 20);
    EXPECT_EQ(SetDocumentRecords(document, 4), (std::vector<int32_t> { 0, 1, 2, 3 }));
    // A bitmap shorter than its count is padded with zeros when written.
    EXPECT_EQ(SetDocumentBytes(7, 17, { 0x81 }),
              (std::vector<uint8_t> { 0, 0, 0, 7, 0, 0, 0, 17, 0x81, 0, 0, 0 }));
    SetDocument shortDocument;
    // Three bytes cannot hold the 8-byte header, so reading reports failure.
    EXPECT_FALSE(ReadSetDocument({ 0, 0, 0 }, shortDocument));
}

TEST_F(QuerySetCommandsTest, AMissingOrDamagedDocumentIsToldAndLoadsNothing)
{
    MakeTwoFieldStructure();
    const std::string damaged = (home.path() / "damaged.set").string();
    // Too short for the header, so this file can be opened but not understood. The other path in
    // the loop names a file that does not exist.
    WriteBytes(damaged, { 0, 0, 1 });
    std::vector<int32_t> ok, counts;
    // The message goes to standard error, so the capture has to start before the run does.
    testing::internal::CaptureStderr();
    RunWithLanguage([&] {
        AddRecord(1, 1);
        for (const std::string& path : { (home.path() / "none.set").string(), damaged }) {
            gRaised.clear();
            // Set to 1 before each load, so that the 0 expected afterwards must come from the
            // failed load itself.
            CurrentLanguageProcess().okCode = 1;
            CallBuilder load(185);
            load.Field(1, 0).Text("D").Text(path);
            Call(load);
            ok.push_back(CurrentLanguageProcess().okCode);
            counts.push_back(RecordsIn("D"));
        }
    });
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, (std::vector<int32_t> { 0, 0 }));
    EXPECT_EQ(counts, (std::vector<int32_t> { 0, 0 }));
    EXPECT_NE(told.find("The set could not be loaded from its document."), std::string::npos) << told;
    EXPECT_NE(told.find("damaged.set"), std::string::npos) << told;
    EXPECT_NE(told.find("none.set"), std::string::npos) << told;
}

} // namespace

namespace {

// Lookups through a field's index: by value, by range, by array, and the record of a
// key; a field without an index is refused with its error.
TEST_F(QuerySetCommandsTest, IndexLookupsAndAFieldWithoutIndex)
{
    MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "G", kFieldLongValue, 0, 0 } });
    std::vector<int32_t> byValue, byRange, byArray;
    // The value -2 is neither a record number nor the -1 for "not found", so a variable that was
    // never filled in stands out.
    int32_t found = -2, missing = -2;
    std::vector<int16_t> refused;
    RunWithLanguage([&] {
        // Record i holds F = 10 * i and G = i, so an F value divided by 10 gives its record
        // number.
        for (int32_t i = 0; i < 6; ++i)
            AddRecord(i * 10, i);
        // The index on F is built in the background. The loop yields until the queue is empty and
        // no indexing process is left, because the lookups below need a finished index. The bound
        // keeps a build that never ends from hanging the test.
        QueueIndexBuild(TableEntryOf(1)->fieldArray, 1, 50, true);
        for (int i = 0; i < 40000 && !(Indexing().queue.empty() && Indexing().process == 0); ++i)
            YieldProcess();
        CallBuilder value(64);
        value.Field(1, 1).Long(20);
        Call(value);
        byValue = SelectionRecords(1);
        CallBuilder range(64);
        // Operator 13 turns the two values into a range. From 15 to 40 it finds 20, 30 and 40,
        // which are records 2, 3 and 4, so the upper end is included.
        range.Field(1, 1).Operator(13).Long(15).Long(40);
        Call(range);
        byRange = SelectionRecords(1);
        // The values are out of order and 33 matches nothing. The result is still {0, 5}: the
        // unmatched value is skipped and the records come in record order.
        for (int32_t v : { 50, 0, 33 }) {
            CallBuilder append(911);
            append.Variable("aK").Long(v);
            Call(append);
        }
        CallBuilder array(644);
        array.Field(1, 1).Variable("aK");
        Call(array);
        byArray = SelectionRecords(1);
        CallBuilder find(653);
        find.Field(1, 1).Long(30).Variable("vR");
        Call(find);
        found = GetVariableRefLong(MakeVariableRef(PString("vR"), -1, kScopeProcess, 0));
        CallBuilder none(653);
        // No record holds 31, so the variable must change from the 3 of the previous call to -1.
        // Record 0 is a valid answer, which is why 0 cannot mean "not found".
        none.Field(1, 1).Long(31).Variable("vR");
        Call(none);
        missing = GetVariableRefLong(MakeVariableRef(PString("vR"), -1, kScopeProcess, 0));
        gRaised.clear();
        CallBuilder noIndex(64);
        // G was never indexed, so the lookup is refused with 19 instead of searching the records
        // one by one.
        noIndex.Field(1, 2).Long(1);
        Call(noIndex);
        refused.push_back(FirstRaised());
        gRaised.clear();
        CallBuilder badValue(653);
        // The field is indexed, but a date is no key for a long field. This has its own code, 18.
        badValue.Field(1, 1).Date(1, 1, 2001).Variable("vR");
        Call(badValue);
        refused.push_back(FirstRaised());
    });
    EXPECT_EQ(byValue, (std::vector<int32_t> { 2 }));
    EXPECT_EQ(byRange, (std::vector<int32_t> { 2, 3, 4 }));
    EXPECT_EQ(byArray, (std::vector<int32_t> { 0, 5 }));
    EXPECT_EQ(found, 3);
    EXPECT_EQ(missing, -1);
    EXPECT_EQ(refused, (std::vector<int16_t> { 19, 18 }));
}

} // namespace
