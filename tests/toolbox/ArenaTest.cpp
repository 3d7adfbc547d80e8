#include "toolbox/Arena.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

class ArenaTest : public ::testing::Test {
protected:
    void TearDown() override { TbArenaSetBudget(0); }
};

TEST_F(ArenaTest, RegionLiesBelowTheSanitizerShadow)
{
    uintptr_t base = TbArenaRegionBase();
    ASSERT_NE(base, 0u);
    EXPECT_GE(TbArenaRegionSize(), uint64_t(64) << 20);
    EXPECT_LE(base + TbArenaRegionSize(), uintptr_t(0x7fff8000));
}

TEST_F(ArenaTest, BlocksHonourAlignmentAndDoNotOverlap)
{
    struct Case {
        size_t size, align;
    } cases[] = {
        {1, 0}, {24, 8}, {100, 16}, {40000, 16}, {10, 64}, {5000, 4096}, {1 << 20, 65536}, {3, 1 << 21},
    };
    std::vector<std::pair<char*, size_t>> blocks;
    for (const Case& c : cases) {
        auto p = static_cast<char*>(TbArenaAllocate(c.size, c.align));
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (c.align ? c.align : 16), 0u) << c.size << " " << c.align;
        EXPECT_TRUE(TbAddressInArena(p));
        EXPECT_EQ(TbArenaBlockRequestedSize(p), int64_t(c.size));
        std::memset(p, int(c.size & 0xff), c.size);
        blocks.emplace_back(p, c.size);
    }
    for (auto& [p, size] : blocks)
        for (size_t i = 0; i < size; i += 511)
            ASSERT_EQ(uint8_t(p[i]), uint8_t(size & 0xff));
    for (auto& [p, size] : blocks)
        TbArenaFree(p);
    for (auto& [p, size] : blocks)
        EXPECT_FALSE(TbArenaIsBlock(p));
}

TEST_F(ArenaTest, OnlyBlockStartsAreBlocks)
{
    auto small = static_cast<char*>(TbArenaAllocate(40, 16));
    auto large = static_cast<char*>(TbArenaAllocate(100000, 16));
    EXPECT_TRUE(TbArenaIsBlock(small));
    EXPECT_TRUE(TbArenaIsBlock(large));
    EXPECT_FALSE(TbArenaIsBlock(small + 16));
    EXPECT_FALSE(TbArenaIsBlock(large + 4096));
    EXPECT_FALSE(TbArenaIsBlock(nullptr));
    EXPECT_FALSE(TbArenaIsBlock(&small));
    TbArenaFree(small);
    TbArenaFree(large);
}

TEST_F(ArenaTest, FreedRunsAreReusedAndCoalesced)
{
    // Three neighbouring large blocks, freed in a mixed order, make room for one
    // block as large as all three together without the region growing.
    void* a = TbArenaAllocate(200000, 4096);
    void* b = TbArenaAllocate(200000, 4096);
    void* c = TbArenaAllocate(200000, 4096);
    ASSERT_TRUE(a && b && c);
    uintptr_t lowest = std::min({uintptr_t(a), uintptr_t(b), uintptr_t(c)});
    TbArenaFree(b);
    TbArenaFree(a);
    TbArenaFree(c);
    void* joined = TbArenaAllocate(3 * 200000, 4096);
    ASSERT_NE(joined, nullptr);
    EXPECT_LE(uintptr_t(joined), lowest + 3 * 204800);
    TbArenaFree(joined);
}

// The pages of `pages` the system still holds for the process.
size_t ResidentPages(const std::set<uintptr_t>& pages)
{
    size_t resident = 0;
    for (uintptr_t page : pages) {
        unsigned char in = 0;
        if (mincore(reinterpret_cast<void*>(page), 4096, &in) == 0 && (in & 1))
            ++resident;
    }
    return resident;
}

TEST_F(ArenaTest, FreedSlabsAndLargeRunsGiveTheirPagesBack)
{
    // Blocks written through, then all freed: the wholly free slabs (all but the one
    // a class keeps against churn) and the large runs leave no resident pages behind.
    struct Case {
        size_t size;
        int count;
        size_t residentAllowed;  // pages: one slab of the class at most
    } cases[] = {{1000, 2000, 16}, {100, 20000, 16}, {600000, 6, 0}, {2 << 20, 3, 0}};
    for (const Case& c : cases) {
        std::vector<char*> blocks;
        std::set<uintptr_t> pages;
        for (int i = 0; i < c.count; ++i) {
            auto p = static_cast<char*>(TbArenaAllocate(c.size, 16));
            ASSERT_NE(p, nullptr);
            std::memset(p, 7, c.size);
            blocks.push_back(p);
            for (uintptr_t q = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(4095); q < uintptr_t(p) + c.size; q += 4096)
                pages.insert(q);
        }
        EXPECT_EQ(ResidentPages(pages), pages.size()) << c.size;
        for (char* p : blocks)
            TbArenaFree(p);
        EXPECT_LE(ResidentPages(pages), c.residentAllowed) << c.size;
        // The address stays usable: a block there again reads zeroes or what it wrote.
        auto again = static_cast<char*>(TbArenaAllocate(c.size, 16));
        ASSERT_NE(again, nullptr);
        std::memset(again, 9, c.size);
        EXPECT_EQ(again[c.size - 1], 9);
        TbArenaFree(again);
    }
}

TEST_F(ArenaTest, AKeptSlabUsedAgainIsNotGivenBack)
{
    // Filled and emptied, a class keeps one wholly free slab against churn; a block
    // taken from it makes it a slab in use, which giving back the spares must leave
    // alone (its block stays live, its pages and contents with it).
    std::vector<void*> blocks;
    for (int i = 0; i < 200; ++i)
        blocks.push_back(TbArenaAllocate(1000, 16));
    for (void* p : blocks)
        TbArenaFree(p);
    auto kept = static_cast<char*>(TbArenaAllocate(1000, 16));
    ASSERT_NE(kept, nullptr);
    std::memset(kept, 5, 1000);
    TbArenaReleaseSpares();
    EXPECT_EQ(TbArenaBlockRequestedSize(kept), 1000);
    auto other = static_cast<char*>(TbArenaAllocate(1000, 16));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other >= kept + 1000 || other + 1000 <= kept);
    std::memset(other, 6, 1000);
    EXPECT_EQ(kept[0], 5);
    EXPECT_EQ(kept[999], 5);
    TbArenaFree(other);
    TbArenaFree(kept);
    EXPECT_FALSE(TbArenaIsBlock(kept));
}

TEST_F(ArenaTest, BudgetBoundsBlocksAndCharges)
{
    TbArenaSetBudget(TbArenaBytesInUse() + 10000);
    EXPECT_EQ(TbArenaAllocate(20000, 16), nullptr);
    EXPECT_FALSE(TbArenaCharge(20000));
    void* p = TbArenaAllocate(5000, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(TbArenaCostOf(5000, 16), 5000u);
    EXPECT_TRUE(TbArenaCharge(1000));
    TbArenaUncharge(1000);
    TbArenaFree(p);
    EXPECT_EQ(TbArenaGetBudget() - TbArenaBytesInUse(), 10000u);
    TbArenaSetBudget(0);
    EXPECT_EQ(TbArenaGetBudget(), TbArenaDefaultBudget());
}

}  // namespace
