/*
 * Tests the per-table flag block that the TableFlags hook hands out. The fixture supplies a zeroed
 * block for tables 1 to 3 and counts calls to MarkStructureChanged, and the first test reads and
 * writes entries at offsets worked out from the table number. The last test covers the stamp in
 * the same block, which is refreshed only when requested and not suppressed.
 */
#include "support/data/TableFlags.h"

#include "tests/support/services/RemainingHelperServicesFixture.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

Handle gFlags = nullptr;

class TableFlags : public Helpers {
protected:
    void SetUp() override
    {
        Helpers::SetUp();
        // The block ends right after table 3's changed byte, so table 3 still counts as inside
        // while table 4 lies beyond the end.
        gFlags = TbHandleNewZeroed(3 * kTableFlagsEntrySize + kTableFlagsChangedOffset + 1); // tables 1 to 3
        TheRemainingHelperServices().TableFlags = [] { return gFlags; };
        structureMarks = 0;
        TheRemainingHelperServices().MarkStructureChanged = [] { ++structureMarks; };
    }
    void TearDown() override
    {
        TbHandleDispose(gFlags);
        gFlags = nullptr;
        Helpers::TearDown();
    }
    static inline int structureMarks = 0;
};

TEST_F(TableFlags, ChangedBytesAndFlagWordsByTable)
{
    for (int16_t table : { 1, 2, 3 }) {
        // Each word carries its table number in the low byte, so reading a neighbour's entry would
        // show.
        int32_t word = 0x01020300 + table;
        std::memcpy(*gFlags + table * kTableFlagsEntrySize + kTableFlagsLongOffset, &word, 4);
    }
    struct Case {
        int16_t table;
        bool inBlock;
        int32_t word;
    } const cases[] = { { 1, true, 0x01020301 }, { 3, true, 0x01020303 }, { 0, false, 0 }, { -1, false, 0 },
                        { 4, false, 0 } };
    int marks = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(TableFlagsLong(c.table), c.word) << c.table;
        EXPECT_EQ(MarkTableChanged(c.table), c.inBlock) << c.table;
        marks += c.inBlock;
        if (c.inBlock) {
            EXPECT_EQ((*gFlags)[c.table * kTableFlagsEntrySize + kTableFlagsChangedOffset], 1) << c.table;
        }
    }
    EXPECT_EQ(structureMarks, marks);
    TheRemainingHelperServices().TableFlags = [] { return Handle(nullptr); };
    EXPECT_FALSE(MarkTableChanged(1));
    EXPECT_EQ(TableFlagsLong(1), 0);
}

TEST_F(TableFlags, StampOnlyWhenAskedAndNotSuppressed)
{
    auto stamp = [] {
        uint32_t v;
        std::memcpy(&v, *gFlags + kTableFlagsStamp, 4);
        return v;
    };
    uint32_t old = 0xDEADBEEF;
    std::memcpy(*gFlags + kTableFlagsStamp, &old, 4);
    (*gFlags)[kTableFlagsChanged] = 1;
    RefreshDataFileStamp(); // not asked: only the changed flag goes
    EXPECT_EQ(stamp(), old);
    EXPECT_EQ((*gFlags)[kTableFlagsChanged], 0);

    (*gFlags)[kTableFlagsStampRequest] = 1;
    (*gFlags)[kTableFlagsChanged] = 1;
    // Suppression postpones the whole refresh: the request and the changed flag both stay set for
    // a later call, which then clears them.
    TheRemainingHelperServices().StampSuppressed = [] { return true; };
    RefreshDataFileStamp();
    EXPECT_EQ(stamp(), old);
    EXPECT_EQ((*gFlags)[kTableFlagsStampRequest], 1);
    EXPECT_EQ((*gFlags)[kTableFlagsChanged], 1);

    TheRemainingHelperServices().StampSuppressed = [] { return false; };
    RefreshDataFileStamp();
    EXPECT_EQ((*gFlags)[kTableFlagsStampRequest], 0);
    EXPECT_EQ((*gFlags)[kTableFlagsChanged], 0);
}

} // namespace
