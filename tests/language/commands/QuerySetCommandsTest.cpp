// Sorting, searching and sets through their bodies on a database the program opened:
// the key limit and the deferred sort, criterion lines and their limit, sets combined,
// saved to a document and loaded back into a table that has grown.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/CommandHarness.h"

#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSets.h"
#include "language/commands/QueryCommands.h"
#include "language/commands/SetCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageProcess.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using cmdtest::CallBuilder;

std::vector<int16_t> gRaised;

class QuerySetCommandsTest : public DatabaseRunFixture {
protected:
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
                TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) { gRaised.push_back(code); };
                body();
                TheLanguageErrorHook() = LanguageErrorHook {};
                UnloadRecord(1);
                RequestCacheFlush(false);
            },
            { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    }
};

void Call(CallBuilder& b)
{
    Registers().pendingLanguageError = 0;
    CommandCall& call = b.Call();
    SelectCommandBody(call.number)(call);
}

void AddRecord(int32_t f, int32_t g)
{
    ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
    ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &f, 4));
    ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 2, &g, 4));
    TableState(1).modified = 1;
    ASSERT_EQ(0, SaveRecord(1, nullptr, false));
    UnloadRecord(1);
}

int16_t FirstRaised() { return gRaised.empty() ? int16_t(0) : gRaised.front(); }

TEST_F(QuerySetCommandsTest, ThirtyKeysRaiseTheErrorAtTheThirtieth)
{
    MakeTwoFieldStructure();
    std::vector<int16_t> raised;
    RunWithLanguage([&] {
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
        AddRecord(2, 5);
        AddRecord(1, 9);
        AddRecord(2, 1);
        SelectAllRecords(1);
        CallBuilder wait(49);
        wait.Field(1, 1).Star();
        Call(wait);
        afterStar = SelectionRecords(1);
        CallBuilder sort(49);
        sort.Field(1, 2);
        Call(sort);
        afterSort = SelectionRecords(1);
        current = TableState(1).currentRecord;
        CallBuilder reverse(49);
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
    const std::vector<Row> rows = {
        { "equal", [](CallBuilder& b) { b.Field(1, 1).Operator(kOperatorEqual).Long(2); }, { 0, 2 } },
        { "not equal as text", [](CallBuilder& b) { b.Field(1, 1).Text("#").Long(2); }, { 1 } },
        { "greater or equal as text", [](CallBuilder& b) { b.Field(1, 2).Text(">=").Long(5); }, { 0, 1 } },
        { "a real for a long field", [](CallBuilder& b) { b.Field(1, 2).Operator(kOperatorLess).Real(5.5); }, { 0, 2 } },
        { "or",
          [](CallBuilder& b) {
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
            currents.push_back(TableState(1).loaded ? TableState(1).currentRecord : -1);
        }
        // Within the selection {0, 2}.
        SetSelectionRecords(1, { 0, 2 });
        CallBuilder within(341);
        within.Field(1, 2).Operator(kOperatorLess).Long(3);
        Call(within);
        inSelection = SelectionRecords(1);
    });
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
        more.Operator(9).Field(1, 1).Operator(kOperatorEqual).Long(7);
        Call(more);
        raised.push_back(FirstRaised());
        gRaised.clear();
        // The pending lines were dropped with the error: this query stands alone.
        CallBuilder date(277);
        date.Field(1, 1).Operator(kOperatorEqual).Date(1, 1, 2000);
        Call(date);
        raised.push_back(FirstRaised());
        gRaised.clear();
        CallBuilder alone(277);
        alone.Field(1, 1).Operator(kOperatorEqual).Long(2);
        Call(alone);
        found = SelectionRecords(1);
    });
    EXPECT_EQ(raised, (std::vector<int16_t> { 0, kErrTooManyCriteria, kErrTooFewParameters + 0 }));
    EXPECT_EQ(found, (std::vector<int32_t> { 0 }));
}

} // namespace
