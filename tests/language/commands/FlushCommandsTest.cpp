// FLUSH AND RELEASE typed as a method writes it: the saved record is on the disk when
// it returns, OK is 1, and a new process reads the record back.
#include "tests/language/commands/StructureFixture.h"

#include "engine/records/CacheManager.h"
#include "engine/records/RecordImage.h"

#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace structtest;

// One table with one text field, which is why Out asks for table 1 and field 1.
const std::vector<TableDesc> kTables = { { "T", true, { { "Out", kFieldTextValue } } } };

// Reads the record in memory, not the disk; "(none)" keeps a missing record apart from an empty
// field.
std::string Out()
{
    std::vector<uint8_t> bytes;
    if (TableState(1).image == nullptr || !GetRecordFieldBytes(TableState(1).image, 1, bytes))
        return "(none)";
    return std::string(bytes.begin(), bytes.end());
}

class FlushCommandsTest : public StructureFixture {};

TEST_F(FlushCommandsTest, FlushAndReleaseWritesTheSavedRecordAndSetsOK)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([T])", "[T]Out := \"kept\"", "SAVE RECORD([T])" }));
            // The save must still be waiting in the cache, or the flush would have nothing to
            // prove.
            ASSERT_NE(CacheFlush().cacheDirty, 0);
            const int32_t flushes = CacheFlush().flushCount;
            // OK starts at 0, so the 1 comes from the command. It travels in a new record that is
            // not saved.
            ASSERT_EQ(0, RunTyped({ "OK := 0", "FLUSH AND RELEASE", "$ok := OK", "CREATE RECORD([T])",
                                    "[T]Out := String($ok)" }));
            EXPECT_EQ(Out(), "1");
            EXPECT_EQ(CacheFlush().cacheDirty, 0) << "the saved record is written";
            EXPECT_GT(CacheFlush().flushCount, flushes);
            UnloadRecord(1);
        },
        kGatewayLayers);
    // A new process has none of the first one's cache, so "kept" must come from the disk.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            RunTyped({ "ALL RECORDS([T])", "FIRST RECORD([T])" });
            testsupport::ChildReport("out", Out());
        },
        kGatewayLayers);
    EXPECT_EQ(next.Text("out"), "kept");
}

} // namespace
