/*
 * Checks that a zero-filled table holds memory just for the pages written to, by asking the kernel
 * which pages are resident. The counts are taken before unwritten entries are read, since a read
 * may itself bring a page in.
 */
#include "toolbox/ZeroPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

// Pages of the table the process holds.
size_t ResidentPages(ZeroPagedTable<uint32_t>& table)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = (table.size() * sizeof(uint32_t) + page - 1) / page;
    std::vector<unsigned char> in(pages);
    // mincore needs a page-aligned start. A failed call gives SIZE_MAX, which matches no expected
    // count, so the test fails.
    if (mincore(table.begin(), pages * page, in.data()) != 0)
        return SIZE_MAX;
    size_t n = 0;
    for (unsigned char c : in)
        n += c & 1;
    return n;
}

TEST(ZeroPagedTable, OnlyThePagesOfEntriesWrittenAreHeldAndEveryOtherEntryIsZero)
{
    ZeroPagedTable<uint32_t> table;
    ASSERT_TRUE(table.Make(1 << 20)); // 4 MB of entries
    EXPECT_EQ(table.size(), size_t(1) << 20);
    EXPECT_EQ(ResidentPages(table), 0u);
    // With 4096-byte pages, entries 0, 1 and 1023 share page 0, 1024 starts page 1, 500000 falls
    // on page 488 and the last on page 1023: four pages.
    const size_t written[] = { 0, 1, 1023, 1024, 500000, (1 << 20) - 1 };
    std::set<size_t> pages;
    for (size_t i : written) {
        table[i] = uint32_t(i + 7);
        pages.insert(i * sizeof(uint32_t) / size_t(sysconf(_SC_PAGESIZE)));
    }
    EXPECT_EQ(ResidentPages(table), pages.size());
    for (size_t i : written)
        EXPECT_EQ(table[i], uint32_t(i + 7)) << i;
    for (size_t i : { size_t(2), size_t(2048), size_t(499999), size_t(700000) })
        EXPECT_EQ(table[i], 0u) << i;

    // Made again: all zero, the old pages given back.
    ASSERT_TRUE(table.Make(1 << 20));
    EXPECT_EQ(ResidentPages(table), 0u);
    EXPECT_EQ(table[1023], 0u);
    ASSERT_TRUE(table.Make(0));
    EXPECT_EQ(table.size(), 0u);
}

} // namespace
