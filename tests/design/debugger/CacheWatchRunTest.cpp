// The record cache's rows over a database the program opened: records saved and an
// index built on their field, then a transaction that changes one and adds two. The
// transactions' figure is the sum of its rows, a held Shift makes the all-tables figures
// the sum of the per-table rows, and a table's rows count what it holds.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "design/debugger/Watches.h"
#include "design/debugger/WatchView.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/IndexBuild.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/Transactions.h"
#include "host/InputState.h"

#include <map>
#include <string>

namespace {

using namespace dbrun;

class CacheWatchRunTest : public DatabaseRunFixture {};

// Writes one record in a single step: load it, or start a new one for kRecordNew, set field 1 to
// the four bytes of `v`, mark it modified, save and unload. The checks are fatal, so a failed step
// ends this function but not the caller's.
void Save(int32_t record, int32_t v)
{
    ASSERT_TRUE(LoadRecordImage(record, 1, false, false, nullptr));
    ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &v, 4));
    TableState(1).modified = 1;
    ASSERT_EQ(0, SaveRecord(1, nullptr, false));
    UnloadRecord(1);
}

// Reads a row's label or value with the numbers option on, so values carry sizes and counts and
// not just a percentage. The row fills a Pascal string.
std::string Text(AWatch& w, bool label)
{
    uint8_t t[256] = {};
    if (label)
        w.GetLabel(t, 256, nullptr, kWatchShowNumbers);
    else
        w.GetValueText(t, 256, nullptr, kWatchShowNumbers);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

// "K (p%), n handles" and the like read back as bytes and a count.
struct Figure {
    uint64_t bytes = 0;
    int64_t count = 0;
};
// "12 K (3%), 4 handles" gives 12 x 1024 = 12,288 bytes and a count of 4; "500 bytes (0%), 1
// handles" gives 500 and 1. Without "), " the count stays 0. The text must start with a number
// followed by a space and a unit, or the conversion throws.
Figure Parse(const std::string& text)
{
    Figure f;
    const size_t unit = text.find(' ');
    f.bytes = std::stoull(text.substr(0, unit));
    if (text.compare(unit, 2, " K") == 0)
        f.bytes *= 1024;
    const size_t comma = text.find("), ");
    if (comma != std::string::npos)
        f.count = std::stoll(text.substr(comma + 3));
    return f;
}

// The value of one numbered row. The number is a table or an index, depending on the kind.
std::string Item(int32_t kind, int32_t number)
{
    AWatchInfoItem item(kind, AWatchInfoItem::kWord);
    item.SetNumber(number);
    return Text(item, false);
}

std::string Category(int32_t type)
{
    AWatchCategory c(type);
    return Text(c, false);
}

TEST_F(CacheWatchRunTest, TheRowsAddUpOverARealTransaction)
{
    MakeStructure();
    // The body runs in another process, so its results come back as named texts through
    // ChildReport and are checked after it has ended.
    testsupport::ChildOutcome run = RunInNewProcess([&] {
        WatchAdvancedStatistics() = true;
        for (int32_t k = 0; k < 40; ++k)
            Save(kRecordNew, k);
        QueueIndexBuild(TableEntryOf(1)->fieldArray, 1, 50, true);
        // The index is built by another process that runs when this one yields. The wait ends when
        // the queue is empty and no build process is left, or after 20,000 yields, so a stuck
        // build cannot hang the test.
        for (int i = 0; i < 20000 && !(Indexing().queue.empty() && Indexing().process == 0); ++i)
            YieldProcess();
        RequestCacheFlush(false);
        // Reading the 40 records back after the flush gives the cache rows a known minimum to
        // show.
        for (int32_t r = 0; r < 40; ++r)
            ASSERT_TRUE(GotoRecord(r, 1));
        UnloadRecord(1);
        AWatchInfoItem index(32, AWatchInfoItem::kWord);
        index.SetNumber(1);
        testsupport::ChildReport("index", Text(index, true));
        testsupport::ChildReport("records", Item(31, 1));
        testsupport::ChildReport("pages", Item(32, 1));
        testsupport::ChildReport("noIndex", Item(32, 9));

        StartTransaction(false);
        // One changed record and two new ones, all on the indexed field, so data, maps and index
        // pages each have something to count.
        Save(3, 1000);
        Save(kRecordNew, -5);
        Save(kRecordNew, 7);
        // Forgets figures gathered earlier, so the rows below are counted with the transaction's
        // blocks in them.
        ForgetCacheStatistics();
        testsupport::ChildReport("inTransaction", InTransaction());
        testsupport::ChildReport("transactions", Category(kCatLastCache));
        testsupport::ChildReport("data", Category(22));
        testsupport::ChildReport("maps", Category(23));
        AWatchInfoItem indexes(41, AWatchInfoItem::kNoData);
        testsupport::ChildReport("indexes", Text(indexes, false));
        testsupport::ChildReport("tableData", Item(39, 1));
        testsupport::ChildReport("tableMaps", Item(40, 1));

        // Gives the selections row at least one block to count.
        SelectAllRecords(1);
        testsupport::ChildReport("selection", Item(38, 1));
        testsupport::ChildReport("pagesDuring", Item(32, 1));
        // Shift held: the all-tables figures are the sums of the per-table rows.
        HostInputSetKey(kHostKeyShift, true);
        testsupport::ChildReport("shiftRecords", Category(16));
        testsupport::ChildReport("shiftPages", Category(17));
        testsupport::ChildReport("shiftData", Category(22));
        testsupport::ChildReport("shiftMaps", Category(23));
        testsupport::ChildReport("shiftSelections", Category(21));
        // Released before the next row is read, so that `recordsAfter` is a plain per-table figure
        // to compare with the Shift total.
        HostInputSetKey(kHostKeyShift, false);
        testsupport::ChildReport("recordsAfter", Item(31, 1));
        CancelTransaction();
        // Without this the rows could still show the figures from before the cancel.
        ForgetCacheStatistics();
        testsupport::ChildReport("dataAfter", Category(22));
        testsupport::ChildReport("tableDataAfter", Item(39, 1));
    });
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_EQ(run.Text("index"), "Index Pages #1");
    EXPECT_EQ(run.Text("noIndex"), "") << "an index number that names no index";
    const Figure records = Parse(run.Text("records"));
    EXPECT_GE(records.count, 40) << run.Text("records") << ": the 40 records and the map's levels";
    EXPECT_GT(Parse(run.Text("pages")).count, 0) << run.Text("pages");

    ASSERT_TRUE(run.Bool("inTransaction"));
    const Figure all = Parse(run.Text("transactions")), data = Parse(run.Text("data")), maps = Parse(run.Text("maps")),
                 indexes = Parse(run.Text("indexes"));
    EXPECT_GT(data.count, 0) << run.Text("data");
    EXPECT_GT(maps.count, 0) << run.Text("maps");
    EXPECT_GT(indexes.count, 0) << run.Text("indexes") << ": the new keys' private pages";
    // The texts give sizes in whole K: each term may lose up to 1,023 bytes.
    const uint64_t parts = data.bytes + maps.bytes + indexes.bytes;
    // Three terms of 10.9 K read 10 K each, 30 K together, while their sum of 32.7 K reads 32 K:
    // 2,048 bytes apart. At worst the terms lose 3 x 1,023 = 3,069 bytes, just below the limit.
    // The larger value comes first in the subtraction because the type is unsigned and would wrap.
    EXPECT_LT((all.bytes > parts ? all.bytes - parts : parts - all.bytes), 3u * 1024u)
        << run.Text("transactions") << " = " << run.Text("data") << " + " << run.Text("maps") << " + " << run.Text("indexes");
    // Counts are not rounded, so they must agree exactly.
    EXPECT_EQ(all.count, data.count + maps.count + indexes.count);
    // One table: its rows are the whole figure, with Shift and without.
    EXPECT_EQ(run.Text("tableData"), run.Text("data"));
    EXPECT_EQ(run.Text("tableMaps"), run.Text("maps"));
    EXPECT_EQ(run.Text("shiftData"), run.Text("tableData"));
    EXPECT_EQ(run.Text("shiftMaps"), run.Text("tableMaps"));
    EXPECT_EQ(run.Text("shiftRecords"), run.Text("recordsAfter"));
    // Compared with the pages read during the transaction, as its private pages may make the
    // earlier figure differ.
    EXPECT_EQ(run.Text("shiftPages"), run.Text("pagesDuring"));
    EXPECT_GE(Parse(run.Text("selection")).count, 1) << run.Text("selection");
    EXPECT_EQ(run.Text("shiftSelections"), run.Text("selection"));
    // Cancelled: nothing held.
    EXPECT_EQ(Parse(run.Text("dataAfter")).count, 0) << run.Text("dataAfter");
    EXPECT_EQ(Parse(run.Text("tableDataAfter")).count, 0) << run.Text("tableDataAfter");
}

} // namespace
