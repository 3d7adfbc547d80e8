// The record cache's rows: their labels and the sizes and ratios they show over a heap
// of a known size filled with blocks of known kinds, a heap of no size, one above 21 MB
// (where products of 32 bits would overflow), and hit counts of the same magnitude.
#include "design/debugger/Watches.h"
#include "design/debugger/WatchView.h"
#include "tests/design/debugger/DebuggerFixture.h"

#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/IndexPages.h"
#include "forms/windows/TreeViews.h"
#include "toolbox/Arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using debugtest::DebuggerFixture;

std::string Str(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::string LabelOf(AWatch& w, int16_t flags = 0)
{
    uint8_t t[256] = {};
    w.GetLabel(t, 256, nullptr, flags);
    return Str(t);
}

std::string ValueOf(AWatch& w, int16_t flags = 0)
{
    uint8_t t[256] = {};
    w.GetValueText(t, 256, nullptr, flags);
    return Str(t);
}

// A pane that draws nothing and keeps each inserted row as "kind:label", in order of insertion.
// The list is flat: deleting the children of any row empties all of it.
struct KeptPane : AWatchPane {
    std::vector<std::string> rows;
    int32_t InsertWatchItem(int32_t, int32_t, AWatch& w) override
    {
        rows.push_back(std::to_string(w.Kind()) + ":" + LabelOf(w));
        return 0;
    }
    void DeleteRowChildren(int32_t) override { rows.clear(); }
    void CollapseRow(int32_t) override {}
    void CollapseChildren(int32_t) override {}
    const RunContext* ShownFrame() const override { return nullptr; }
    uint8_t Options() const override { return 0; }
    bool HasFrameContext() const override { return false; }
    void SuspendDrawing(bool) override {}
};

// The counters, the heap and the advanced setting are global to the engine. They are saved or
// reset around every test so that none sees another's numbers.
class CacheWatchTest : public DebuggerFixture {
protected:
    void SetUp() override
    {
        DebuggerFixture::SetUp();
        savedCounters = RecordCacheState();
        savedIndex = IndexPageCacheState();
    }
    void TearDown() override
    {
        // The heap lives inside `block`, so it has to be dropped before that memory is freed.
        DropCacheHeap();
        if (block)
            TbArenaFree(block);
        RecordCacheState() = savedCounters;
        IndexPageCacheState() = savedIndex;
        WatchAdvancedStatistics() = false;
        ForgetCacheStatistics();
        DebuggerFixture::TearDown();
    }
    // A heap of `bytes` of its own, with nothing in it.
    void UseHeap(uint32_t bytes)
    {
        block = TbArenaAllocate(bytes, 4096);
        ASSERT_NE(block, nullptr);
        ASSERT_TRUE(InitCacheHeapAt(block, bytes));
        // Figures remembered from an earlier heap would otherwise be shown for this one.
        ForgetCacheStatistics();
    }
    // Leaves a cache of size 0, for which the percentages must come out as 0% and not divide by
    // zero.
    void NoHeap()
    {
        DropCacheHeap();
        ForgetCacheStatistics();
    }
    RecordCacheCounters savedCounters;
    IndexPageCacheCounters savedIndex;
    // Stays null in tests that make no heap, and TearDown then has nothing to free.
    void* block = nullptr;
};

constexpr int16_t kDetailed = kWatchShowNumbers;

TEST_F(CacheWatchTest, TheCategoriesAndItemsHaveTheirLabels)
{
    struct Case {
        int32_t type;
        const char* label;
    };
    const Case categories[] = {
        { kCatCache, "Cache" }, { 15, "Tags" }, { 16, "Records" }, { 17, "Index Pages" }, { 18, "Address Tables" },
        { 19, "Index Address Tables" }, { 20, "Bit Tables" }, { 21, "Selections" }, { 22, "Transaction Data" },
        { 23, "Transaction Pages" }, { kCatLastCache, "Transactions" },
    };
    for (const Case& c : categories) {
        AWatchCategory category(c.type);
        EXPECT_EQ(LabelOf(category), c.label) << c.type;
    }
    struct Item {
        int32_t kind, number;
        int16_t flags;
        const char* label;
    };
    // The number means something different by kind: for the hit ratio it picks the class of
    // objects (0 for all, 1 for records, 5 for bit tables), elsewhere a table, an index or a bit
    // table. With the numbers option a table's row ends in the number in brackets.
    const Item items[] = {
        { kWatchCacheHit, 0, 0, "Hit Ratio" },       { kWatchCacheHit, 1, 0, "Record Hit Ratio" },
        { kWatchCacheHit, 5, 0, "Bit Table Hit Ratio" }, { 36, 0, 0, "Blocks" },
        { 41, 0, 0, "Index Transactions" },         { 31, 2, kWatchShowNumbers, "Records [2]" },
        { 38, 7, kWatchShowNumbers, "Selections [7]" }, { 35, 3, 0, "Bit Table 3" },
        // No index 1 here, no table 0: an empty label.
        { 32, 1, 0, "" }, { 31, 0, 0, "" }, { 34, -1, kWatchShowNumbers, "" },
    };
    for (const Item& c : items) {
        AWatchInfoItem item(c.kind, c.kind == kWatchCacheHit ? AWatchInfoItem::kLong : AWatchInfoItem::kWord);
        item.SetNumber(c.number);
        EXPECT_EQ(LabelOf(item, c.flags), c.label) << c.kind << "." << c.number;
    }
}

TEST_F(CacheWatchTest, SizesArePercentagesOfTheCacheEvenAbove21MB)
{
    WatchAdvancedStatistics() = true;
    AWatchCategory records(16), selections(21), cache(kCatCache);
    AWatchInfoItem blocks(36, AWatchInfoItem::kNoData);

    NoHeap();
    EXPECT_EQ(ValueOf(records), "0%");
    EXPECT_EQ(ValueOf(records, kDetailed), "0 bytes (0%), 0 handles");
    EXPECT_EQ(ValueOf(cache), "0 bytes / 0 bytes (0%), 0 handles");

    // 48 MB, 24 MB of it three cached record blocks: b x 100 is beyond 32 bits.
    constexpr uint32_t kHeap = 48u << 20;
    // Three blocks of 8 MB are 25,165,824 bytes. Times 100 that is 2,516,582,400, above the
    // 2,147,483,647 a signed 32-bit product can hold.
    UseHeap(kHeap);
    std::vector<Handle> made;
    for (int i = 0; i < 3; ++i) {
        made.push_back(NewCacheHandle(8 << 20, kCacheKindRecordWork));
        ASSERT_NE(made.back(), nullptr);
    }
    made.push_back(NewCacheHandle(100, kCacheKindSelection));
    ASSERT_NE(made.back(), nullptr);
    // The blocks were made after the last count, so the figures have to be taken anew before the
    // rows are read.
    ForgetCacheStatistics();
    uint64_t recordBytes = 0;
    // The expected sizes come from the blocks as they are in the heap, not from the sizes asked
    // for, which may be smaller.
    for (int i = 0; i < 3; ++i)
        recordBytes += uint64_t(GetCacheHandleBlockSize(made[size_t(i)]));
    const uint64_t selectionBytes = uint64_t(GetCacheHandleBlockSize(made[3]));
    const uint64_t heap = CacheHeapState().total;
    EXPECT_EQ(ValueOf(records), std::to_string(recordBytes * 100 / heap) + "%");
    // The literal guards the line above, where test and code could share the same mistake in the
    // formula.
    EXPECT_EQ(ValueOf(records), "50%");
    EXPECT_EQ(ValueOf(records, kDetailed), std::to_string(recordBytes / 1024) + " K (50%), 3 handles");
    // Percentages are cut, not rounded up: a block of little over 100 bytes in 48 MB reads 0%. A
    // size this small is given in bytes, not in K.
    EXPECT_EQ(ValueOf(selections, kDetailed), std::to_string(selectionBytes) + " bytes (0%), 1 handles");
    // Without advanced statistics the numbers option shows the percentage alone.
    WatchAdvancedStatistics() = false;
    EXPECT_EQ(ValueOf(records, kDetailed), "50%");
    WatchAdvancedStatistics() = true;
    // The cache row covers both kinds: three record blocks and one selection make its 4 handles.
    const uint64_t both = recordBytes + selectionBytes;
    EXPECT_EQ(ValueOf(cache), std::to_string(both / 1024) + " K / " + std::to_string(heap / 1024) + " K (" +
                                  std::to_string(both * 100 / heap) + "%), 4 handles");
    // The blocks in use read with their own word and include the master pointers.
    const std::string used = ValueOf(blocks, kDetailed);
    EXPECT_NE(used.find("(50%), "), std::string::npos) << used;
    EXPECT_EQ(used.substr(used.size() - 7), " blocks") << used;
    // A minus sign would betray a product that overflowed.
    EXPECT_EQ(used.find('-'), std::string::npos) << used;
    // The handles belong to the heap, so they are released before TearDown drops it.
    for (Handle h : made)
        DisposeCacheHandle(h);
}

TEST_F(CacheWatchTest, HitRatiosComeFromTheEnginesCounts)
{
    WatchAdvancedStatistics() = true;
    struct Case {
        uint64_t recordHits, recordLookups;
        uint64_t pageHits, pageLookups;
        int32_t objectClass;
        const char* plain;
        const char* detailed;
    };
    // Ratios are cut to whole percent: 1 of 8 is 12.5 and reads 12%. For all objects the counts
    // are added before dividing, 3 + 1 hits of 4 + 4 lookups, and no lookups at all gives 0%.
    const Case cases[] = {
        { 0, 0, 0, 0, 1, "0%", "0 / 0 (0%)" },
        { 3, 4, 0, 0, 1, "75%", "3 / 4 (75%)" },
        // Counts whose hundredfold passes 32 bits.
        { 30000000, 40000000, 0, 0, 1, "75%", "30000000 / 40000000 (75%)" },
        // A long run's counts beyond 32 bits do not wrap.
        { 5000000000ull, 10000000000ull, 0, 0, 1, "50%", "5000000000 / 10000000000 (50%)" },
        { 0, 0, 1, 8, 2, "12%", "1 / 8 (12%)" },
        // All objects: the records and the index pages together.
        { 3, 4, 1, 4, 0, "50%", "4 / 8 (50%)" },
        // Address tables are never looked for in the cache.
        { 3, 4, 1, 4, 3, "0%", "0 / 0 (0%)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.objectClass) + " " + c.detailed);
        // The engine's own counters are set directly, so no heap or record is needed. TearDown
        // puts the saved values back.
        RecordCacheState().hits = c.recordHits;
        RecordCacheState().lookups = c.recordLookups;
        IndexPageCacheState().hits = c.pageHits;
        IndexPageCacheState().lookups = c.pageLookups;
        AWatchInfoItem hit(kWatchCacheHit, AWatchInfoItem::kLong);
        hit.SetNumber(c.objectClass);
        EXPECT_EQ(ValueOf(hit), c.plain);
        EXPECT_EQ(ValueOf(hit, kDetailed), c.detailed);
    }
}

TEST_F(CacheWatchTest, TheCacheCategoryHoldsMoreRowsWithAdvancedStatistics)
{
    KeptPane pane;
    AWatchCategory cache(kCatCache);
    cache.BuildChildren(pane, 0);
    EXPECT_EQ(pane.rows, (std::vector<std::string> { "37:Hit Ratio", "1:Records", "1:Index Pages", "1:Transactions" }));
    // BuildChildren adds to the rows already there, so the list is emptied by hand before each new
    // build.
    pane.rows.clear();
    WatchAdvancedStatistics() = true;
    cache.BuildChildren(pane, 0);
    // The advanced rows are not simply added at the end: Blocks and Tags come right after the hit
    // ratio, and the address tables, bit tables and selections follow the transactions.
    EXPECT_EQ(pane.rows, (std::vector<std::string> { "37:Hit Ratio", "36:Blocks", "1:Tags", "1:Records", "1:Index Pages",
                                                     "1:Transactions", "1:Address Tables", "1:Index Address Tables",
                                                     "1:Bit Tables", "1:Selections" }));
    pane.rows.clear();
    // Two of the three parts are categories, kind 1, and the index part is an item of kind 41, so
    // the rows carry different prefixes.
    AWatchCategory transactions(kCatLastCache);
    transactions.BuildChildren(pane, 0);
    EXPECT_EQ(pane.rows,
              (std::vector<std::string> { "1:Transaction Data", "1:Transaction Pages", "41:Index Transactions" }));
    // A cache category opens as an item, not as a heading row.
    TreeItemDesc desc;
    cache.DescribeItem(desc, nullptr);
    EXPECT_EQ(desc.flags & kWatchCategoryRow, 0u);
    EXPECT_EQ(desc.icon, kIconCategory);
}

} // namespace
