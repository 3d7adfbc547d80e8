// SET INDEX typed as a method writes it: the indexing process builds the field's
// index while the method waits, or later when the method does not; the index goes
// again, and a field that cannot have one is left alone. A new process finds the index.
#include "tests/language/commands/StructureFixture.h"

#include "engine/records/IndexAccess.h"
#include "engine/records/IndexRequests.h"
#include "engine/database/CurrentSelections.h"
#include "app/Scheduler.h"
#include "engine/records/RecordLocks.h"
#include "storage/PseudoResources.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include <cstring>

#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace structtest;

// T: N long, Note text, M long.
const std::vector<TableDesc> kTables = { { "T", true, { { "N" }, { "Note", kFieldTextValue }, { "M" } } } };

int16_t IndexOf(int16_t field) { return FieldIndexNumber(TableEntryOf(1)->fieldArray, field); }

class IndexCommandsTest : public StructureFixture {};

TEST_F(IndexCommandsTest, SetIndexBuildsWaitsAndDeletes)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            ASSERT_EQ(0, RunTyped({ "For ($i;1;20)", "CREATE RECORD([T])", "[T]N := $i", "[T]M := 100-$i",
                                    "SAVE RECORD([T])", "End for" }));
            ASSERT_LE(IndexOf(1), 0);
            // Two parameters: the method comes back with the index built.
            ASSERT_EQ(0, RunTyped({ "SET INDEX([T]N;True)" }));
            EXPECT_GT(IndexOf(1), 0);
            // A query through it finds the record.
            ASSERT_EQ(0, RunTyped({ "QUERY([T];[T]N=7)" }));
            ASSERT_NE(SelectionOf(1), nullptr);
            EXPECT_EQ(SelectionOf(1)->count, 1);
            // A text field takes no index.
            ASSERT_EQ(0, RunTyped({ "SET INDEX([T]Note;True)" }));
            EXPECT_LE(IndexOf(2), 0);
            EXPECT_TRUE(Indexing().queue.empty());
            // The star: queued, the method goes on; the build comes all the same.
            ASSERT_EQ(0, RunTyped({ "SET INDEX([T]M;True;*)" }));
            EXPECT_TRUE(WaitForIndex(1, 3));
            // Deleted: the field has no index at once.
            ASSERT_EQ(0, RunTyped({ "SET INDEX([T]N;False)" }));
            EXPECT_LE(IndexOf(1), 0);
            // Deleting what is not there, and building what is, change nothing.
            ASSERT_EQ(0, RunTyped({ "SET INDEX([T]N;False)", "SET INDEX([T]M;True)" }));
            EXPECT_GT(IndexOf(3), 0);
            for (int i = 0; i < 50 && !Indexing().queue.empty(); ++i)
                YieldProcess();
            ASSERT_EQ(0, RunTyped({ "FLUSH BUFFERS" }));
        },
        kGatewayLayers);
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("n", int64_t(IndexOf(1)));
            testsupport::ChildReport("m", int64_t(IndexOf(3)));
        },
        kGatewayLayers);
    EXPECT_LE(next.Int("n"), 0) << "the deleted index stays deleted";
    EXPECT_GT(next.Int("m"), 0) << "the built index is there in the next run";
}

// While another process holds a record of the table, the method does not wait for
// the build; the index comes all the same.
TEST_F(IndexCommandsTest, TheMethodGoesOnWhileAnotherProcessHoldsARecordOfTheTable)
{
    MakeTables(kTables, {});
    std::vector<std::vector<uint8_t>> locker;
    Run(
        [&] {
            ASSERT_EQ(0, RunTyped({ "For ($i;1;5)", "CREATE RECORD([T])", "[T]N := $i", "SAVE RECORD([T])",
                                    "End for", "UNLOAD RECORD([T])" }));
            locker = typedmethods::TokenisedLines({ "READ WRITE([T])", "ALL RECORDS([T])", "FIRST RECORD([T])",
                                                    "While (True)", "DELAY PROCESS(Current process;1000000)",
                                                    "End while" });
        },
        kGatewayLayers);
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    MethodCodeBuilder method;
    for (const std::vector<uint8_t>& bytes : locker) {
        Handle line = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*line, bytes.data(), bytes.size());
        method.AddLine(line);
    }
    StoreProjectMethods({ { "Locker", &method } });
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();
    Run(
        [&] {
            ASSERT_EQ(0, RunTyped({ "vP := Launch process(\"Locker\";0;\"locker\")" }));
            ASSERT_TRUE(typedmethods::YieldUntil([] { return CountRecordLocks(1, CurrentProcessNumber(), false) > 0; }));
            ASSERT_EQ(0, RunTyped({ "SET INDEX([T]N;True)" }));
            EXPECT_LE(IndexOf(1), 0) << "the method did not wait for the build";
            EXPECT_TRUE(WaitForIndex(1, 1)) << "the build came all the same";
            ASSERT_EQ(0, RunTyped({ "ABORT PROCESS(vP)" }));
            ASSERT_TRUE(typedmethods::YieldUntil([] { return CountRecordLocks(1, 0, false) == 0; }));
        },
        kGatewayLayers);
}

} // namespace
