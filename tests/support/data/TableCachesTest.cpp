/*
 * Tests how subtable links are followed and how the handles cached for tables are built, found and
 * freed. The Subtables fixture points the global service hooks at a small fixed schema: a chain
 * from 1 to 3 to 4, the lone table 2, and the loop of 5 and 6. Tests then run lookups or cache
 * builds over it and compare the results with expected cases. Hooks set in gCacheServices are put
 * back before the next test runs.
 */
#include "support/data/TableCaches.h"

#include "framework/services/CacheServices.h"
#include "tests/support/services/RemainingHelperServicesFixture.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

class Subtables : public Helpers {
protected:
    void SetUp() override
    {
        Helpers::SetUp();
        saved_ = gCacheServices;
        // Table 1 field 2 holds table 3, table 3 field 1 holds table 4; table 5 and 6
        // hold each other.
        gCacheServices.TableCount = []() -> int16_t { return 6; };
        gCacheServices.FieldCount = [](int16_t) -> int16_t { return 3; };
        TheRemainingHelperServices().SubtableOfField = [](int16_t table, int16_t field) -> int16_t {
            if (table == 1 && field == 2)
                return 3;
            if (table == 3 && field == 1)
                return 4;
            if (table == 5 && field == 3)
                return 6;
            if (table == 6 && field == 3)
                return 5;
            return 0;
        };
    }
    void TearDown() override
    {
        gCacheServices = saved_;
        Helpers::TearDown();
    }
    CacheServices saved_;
};

TEST_F(Subtables, ParentsAndTheTopTable)
{
    // Climbing from 4 goes to 3 and then to 1, which has no parent and is the top. From 6 the
    // parent is 5, whose parent is 6 again, so the climb has to end there and give 5; from 5 it
    // gives 6.
    struct Case {
        int16_t subtable;
        bool found;
        int16_t table, field, top;
    } const cases[] = {
        { 3, true, 1, 2, 1 }, { 4, true, 3, 1, 1 }, { 1, false, -7, -7, 1 }, { 2, false, -7, -7, 2 },
        { 0, false, -7, -7, 0 }, { 6, true, 5, 3, 5 }, { 5, true, 6, 3, 6 },
    };
    for (const Case& c : cases) {
        // -7 is neither a table nor a field here, so it shows that a failed search leaves both
        // outputs alone.
        int16_t table = -7, field = -7;
        EXPECT_EQ(FindParentSubtable(c.subtable, &table, &field), c.found) << c.subtable;
        EXPECT_EQ(table, c.table) << c.subtable;
        EXPECT_EQ(field, c.field) << c.subtable;
        EXPECT_EQ(FindParentInTables(c.subtable), c.top) << c.subtable;
    }
}

TEST_F(Helpers, CacheListsGrowByOneEntry)
{
    Handle list = nullptr;
    Handle cached = TbHandleNew(8);
    ASSERT_TRUE(AddTableCacheEntry(&list, 1, 2, int16_t(300), int16_t(-4)));
    ASSERT_TRUE(AddTableCacheEntry(&list, 3, 4, cached));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(TbHandleGetSize(list), 2 * kTableCacheEntrySize);
    // An entry is two leading bytes and four payload bytes, so the second begins at byte 6. The
    // payload is either two 16-bit numbers, at 2 and 4, or one handle in 32-bit form at 2.
    const uint8_t* e = reinterpret_cast<uint8_t*>(*list);
    int16_t first, second;
    std::memcpy(&first, e + 2, 2);
    std::memcpy(&second, e + 4, 2);
    EXPECT_EQ(e[0], 1);
    EXPECT_EQ(e[1], 2);
    EXPECT_EQ(first, 300);
    EXPECT_EQ(second, -4);
    uint32_t slot;
    std::memcpy(&slot, e + 6 + 2, 4);
    EXPECT_EQ(e[6], 3);
    EXPECT_EQ(e[7], 4);
    EXPECT_EQ(TbHandleFrom32(slot), cached);
    TbHandleDispose(cached);
    TbHandleDispose(list);
}

TEST_F(Subtables, MarkTableSetsFollowsSubtablesAndStopsAtLoops)
{
    // reached holds the tables found in some field, walked those the walk went into. From 1 it
    // finds 3 and 4, so 1 is in walked only; from 5 it finds 6 and then 5 itself. 0 and 300 lie
    // outside the six tables and leave both sets empty.
    struct Case {
        int16_t start;
        std::vector<int16_t> reached, walked;
    } const cases[] = {
        { 1, { 3, 4 }, { 1, 3, 4 } },
        { 3, { 4 }, { 3, 4 } },
        { 2, {}, { 2 } },
        { 5, { 5, 6 }, { 5, 6 } }, // the loop comes back to the start once
        { 0, {}, {} },
        { 300, {}, {} },
    };
    for (const Case& c : cases) {
        uint8_t reached[kTableSetBytes] = {}, walked[kTableSetBytes] = {};
        MarkTableSets(c.start, reached, walked);
        for (int16_t t = 0; t < 256; ++t) {
            bool inReached = std::find(c.reached.begin(), c.reached.end(), t) != c.reached.end();
            bool inWalked = std::find(c.walked.begin(), c.walked.end(), t) != c.walked.end();
            EXPECT_EQ(TableSetHas(reached, t), inReached) << c.start << " table " << t;
            EXPECT_EQ(TableSetHas(walked, t), inWalked) << c.start << " table " << t;
        }
    }
}

TEST_F(Helpers, FreeTableCachesFreesOwnedHandlesOnly)
{
    CacheServices saved = gCacheServices;
    std::vector<Handle> freed;
    // The hook refers to the local freed, so the saved services must be back in place before the
    // test returns.
    gCacheServices.DisposeCacheHandle = [&freed](Handle h) {
        freed.push_back(h);
        TbHandleDispose(h);
    };
    Handle owned = TbHandleNew(4);
    Handle kept = TbHandleNew(4);
    Handle list = nullptr;
    ASSERT_TRUE(AddTableCacheEntry(&list, kTableCacheHandleKind, 0, owned));
    ASSERT_TRUE(AddTableCacheEntry(&list, kTableCacheHandleKind, kTableCacheKept, kept));
    ASSERT_TRUE(AddTableCacheEntry(&list, 1, 0, int16_t(7), int16_t(9))); // numbers only
    ASSERT_TRUE(AddTableCacheEntry(&list, kTableCacheHandleKind, 0, Handle(nullptr)));
    // A partial entry at the end is not read.
    TbHandleSetSize(list, 4 * kTableCacheEntrySize + 3);
    // The 3 extra bytes are less than one entry, so reading a fifth would run past the block.
    ASSERT_EQ(TbHandleGetSize(list), 4 * kTableCacheEntrySize + 3);
    FreeTableCaches(&list);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(freed.size(), 1u);
    EXPECT_EQ(freed[0], owned);
    // The kept flag left this handle alive although its entry is gone, so the test still owns it.
    TbHandleDispose(kept);
    FreeTableCaches(&list);
    FreeTableCaches(nullptr);
    gCacheServices = saved;
}

// A subtable's data is reached from its top table: for 4 that is data[1], then field 2 to data[3],
// then field 1 to data[4]. The reverse lookup names the top table, so data[4] yields 1. Tables 5
// and 6 have no top, so both lookups fail even though the hook has data for them.
TEST_F(Subtables, DataHandlesGoDownFromTheTopTable)
{
    // Table t's data is data[t]; a parent's data holds its subtables' data.
    Handle data[7] = {};
    for (Handle& h : data)
        h = TbHandleNew(1);
    RemainingHelperServices& s = TheRemainingHelperServices();
    std::vector<int16_t> topsAsked;
    s.TableDataHandle = [&](int16_t table) -> Handle {
        topsAsked.push_back(table);
        return table == 2 ? nullptr : data[table];
    };
    s.SubtableDataHandle = [&](Handle parentData, int16_t field) -> Handle {
        for (int16_t t = 1; t < 7; ++t)
            if (data[t] == parentData)
                return data[s.SubtableOfField(t, field)];
        return nullptr;
    };
    struct Case {
        int16_t table;
        int index; // into data, -1 for null
        int16_t numberOfHandle;
    } const cases[] = {
        { 1, 1, 1 }, { 3, 3, 1 }, { 4, 4, 1 }, { 2, -1, 0 }, { 5, -1, 0 }, { 6, -1, 0 }, { 0, -1, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindTableDataHandle(c.table), c.index < 0 ? nullptr : data[c.index]) << c.table;
        EXPECT_EQ(TableNumberOfHandle(data[c.table]), c.numberOfHandle) << c.table;
    }
    // Subtable data is never asked of the top-table call.
    EXPECT_EQ(std::count(topsAsked.begin(), topsAsked.end(), 3), 0);
    EXPECT_EQ(TableNumberOfHandle(nullptr), 0);
    // The hooks refer to the locals data and topsAsked, so they are cleared before those go out of
    // scope.
    s = RemainingHelperServices {};
    for (Handle h : data)
        TbHandleDispose(h);
}

TEST_F(Subtables, TableCachesFollowTheFieldsInEveryProcess)
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    // Keys are table then process, while the hook below receives process then table. Process 2 has
    // no entry, so it gets a null slot and is passed over.
    std::map<std::pair<int16_t, int16_t>, Handle> caches = { { { 1, 1 }, nullptr }, { { 3, 1 }, nullptr },
                                                              { { 5, 1 }, nullptr } };
    s.Processes = [] { return std::vector<int16_t> { 1, 2 }; }; // process 2 has no caches
    s.TableCacheSlot = [&caches](int16_t process, int16_t table) -> Handle* {
        auto found = caches.find({ table, process });
        return found == caches.end() ? nullptr : &found->second;
    };
    s.TableName = [](int16_t table, StringPtr name) {
        std::string text = table == 1 ? "A table name well beyond the thirty-one" : "T" + std::to_string(table);
        // Byte 0 of the name is its length. The long name is handed over whole, so the cut to 31
        // characters is left to the cache code.
        name[0] = uint8_t(text.size());
        std::memcpy(name + 1, text.data(), text.size());
    };
    auto subCache = [](Handle cache, int field) {
        uint32_t slot;
        std::memcpy(&slot, *cache + kTableCacheHeaderSize + (field - 1) * kTableCacheFieldSize, 4);
        return TbHandleFrom32(slot);
    };
    auto number = [](Handle cache) {
        int16_t n;
        std::memcpy(&n, *cache + kTableCacheNumber, 2);
        return n;
    };

    ASSERT_TRUE(SyncTableCaches(1));
    Handle c1 = caches[{ 1, 1 }];
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(TbHandleGetSize(c1), kTableCacheHeaderSize + 3 * kTableCacheFieldSize);
    EXPECT_EQ(uint8_t((*c1)[0]), 31);
    EXPECT_EQ(std::string(*c1 + 1, 31), "A table name well beyond the th");
    EXPECT_EQ(number(c1), 1);
    EXPECT_EQ(subCache(c1, 1), nullptr);
    Handle c3 = subCache(c1, 2);
    ASSERT_NE(c3, nullptr);
    EXPECT_EQ(number(c3), 3);
    ASSERT_NE(subCache(c3, 1), nullptr);
    EXPECT_EQ(number(subCache(c3, 1)), 4);
    EXPECT_EQ((caches[{ 3, 1 }]), nullptr); // only the synchronised table's own slot

    // Table 1 loses its subtable and a field: the sub-caches go (the leak check
    // would see them otherwise) and the cache shrinks.
    gCacheServices.FieldCount = [](int16_t table) -> int16_t { return table == 1 ? 2 : 3; };
    s.SubtableOfField = [](int16_t, int16_t) -> int16_t { return 0; };
    ASSERT_TRUE(SyncTableCaches(1));
    c1 = caches[{ 1, 1 }];
    EXPECT_EQ(TbHandleGetSize(c1), kTableCacheHeaderSize + 2 * kTableCacheFieldSize);
    EXPECT_EQ(subCache(c1, 2), nullptr);

    for (auto& [key, cache] : caches)
        DisposeTableCache(cache);
}

// Table 5 holds 6 and 6 holds 5, so nesting a cache for each subtable without a stop would never
// finish.
TEST_F(Subtables, TableCachesOfSubtablesThatHoldEachOtherEnd)
{
    Handle cache = nullptr;
    TheRemainingHelperServices().TableCacheSlot = [&cache](int16_t, int16_t table) -> Handle* {
        return table == 5 ? &cache : nullptr;
    };
    EXPECT_TRUE(SyncTableCaches(5));
    ASSERT_NE(cache, nullptr);
    uint32_t slot;
    std::memcpy(&slot, *cache + kTableCacheHeaderSize + 2 * kTableCacheFieldSize, 4);
    EXPECT_NE(TbHandleFrom32(slot), nullptr); // table 6's cache
    // No other call releases table 6's cache, so this one has to free nested caches as well.
    DisposeTableCache(cache);
}

} // namespace
