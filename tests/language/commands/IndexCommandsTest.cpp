// SET INDEX typed as a method writes it: the indexing process builds the field's
// index while the method waits, or later when the method does not; the index goes
// again, and a field that cannot have one is left alone. A new process finds the index.
#include "tests/language/commands/StructureFixture.h"

#include "engine/records/IndexAccess.h"
#include "engine/records/IndexRequests.h"
#include "engine/database/CurrentSelections.h"
#include "app/Scheduler.h"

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

} // namespace
