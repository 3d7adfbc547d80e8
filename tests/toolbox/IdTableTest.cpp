/*
 * Checks a table that gives out 32-bit ids for object pointers and finds an object only while its
 * id is live and its kind matches. The masks used here show the id's layout: the kind in the top 5
 * bits, a generation in the next 7 and the slot in the low 20. Retiring an id frees its slot for a
 * later id with another generation, so old ids stay dead.
 */
#include "toolbox/IdTable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(IdTable, LooksUpOnlyLiveIdsOfTheRightKind)
{
    TbIdTable table;
    int a = 1, b = 2;
    uint32_t idA = table.Register(3, &a);
    uint32_t idB = table.Register(4, &b);
    ASSERT_NE(idA, 0u);
    ASSERT_NE(idB, 0u);
    EXPECT_NE(idA, idB);
    EXPECT_EQ(TbIdTable::KindOf(idA), 3u);
    EXPECT_EQ(table.Lookup(3, idA), &a);
    EXPECT_EQ(table.Lookup(4, idB), &b);
    EXPECT_EQ(table.Lookup(4, idA), nullptr) << "wrong kind";
    EXPECT_EQ(table.Lookup(3, 0), nullptr);
    // Adding 1000 changes only the slot bits, so the kind still matches and the lookup must notice
    // that the slot was never given out.
    EXPECT_EQ(table.Lookup(3, idA + 1000), nullptr) << "never given";
    EXPECT_EQ(table.LiveCount(), 2u);

    EXPECT_TRUE(table.Retire(idA));
    EXPECT_EQ(table.Lookup(3, idA), nullptr) << "retired";
    EXPECT_FALSE(table.Retire(idA));
    EXPECT_EQ(table.LiveCount(), 1u);
}

TEST(IdTable, RefusesWhatCannotBeAnId)
{
    TbIdTable table;
    int x = 0;
    EXPECT_EQ(table.Register(0, &x), 0u);
    // 32 does not fit in the five kind bits. A refusal answers 0, which is therefore never a
    // usable id.
    EXPECT_EQ(table.Register(32, &x), 0u);
    EXPECT_EQ(table.Register(1, nullptr), 0u);
    EXPECT_FALSE(table.Retire(0));
    EXPECT_FALSE(table.Retire(0xFFFFFFFF));
}

TEST(IdTable, IdsAreNotReusedWhileLiveAndComeBackOnlyLate)
{
    TbIdTable table;
    std::vector<int> objects(1000);
    // Holds each id ever given, so a repeat shows as a failed insert, while live[i] is the current
    // id of objects[i].
    std::set<uint32_t> seen;
    std::vector<uint32_t> live;
    for (int& o : objects) {
        uint32_t id = table.Register(7, &o);
        ASSERT_TRUE(seen.insert(id).second);
        live.push_back(id);
    }
    // Churn: retire and register many times; no id repeats while the churn is short
    // of a full generation cycle over every free slot.
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 100; ++i) {
            // Retiring comes first so that the slot is free again when the same object is
            // registered. The churn makes 5000 new ids on the first 100 objects.
            ASSERT_TRUE(table.Retire(live[size_t(i)]));
            EXPECT_EQ(table.Lookup(7, live[size_t(i)]), nullptr);
            uint32_t id = table.Register(7, &objects[size_t(i)]);
            ASSERT_TRUE(seen.insert(id).second) << std::hex << id;
            live[size_t(i)] = id;
        }
    }
    // The 900 objects left out of the churn must still be found under their first ids.
    for (size_t i = 0; i < live.size(); ++i)
        EXPECT_EQ(table.Lookup(7, live[i]), &objects[i]);
}

TEST(IdTable, TypedTableKeepsItsKind)
{
    struct Window {
        int number;
    } w{5};
    TbTypedIdTable<Window> windows(9);
    uint32_t id = windows.Register(&w);
    EXPECT_EQ(TbIdTable::KindOf(id), 9u);
    ASSERT_EQ(windows.Lookup(id), &w);
    EXPECT_EQ(windows.Lookup(id)->number, 5);
    EXPECT_TRUE(windows.Retire(id));
    EXPECT_EQ(windows.Lookup(id), nullptr);
}

TEST(IdTable, AForgedKindIsRefusedByLookupAndRetire)
{
    TbIdTable table;
    int x = 0;
    uint32_t id = table.Register(5, &x);
    ASSERT_NE(id, 0u);
    // The same slot and generation under another kind tag.
    uint32_t forged = (id & 0x07FFFFFFu) | (6u << 27);
    EXPECT_EQ(table.Lookup(6, forged), nullptr);
    EXPECT_FALSE(table.Retire(forged));
    EXPECT_EQ(table.Lookup(5, id), &x) << "the refused retire changed nothing";
    EXPECT_EQ(table.LiveCount(), 1u);
    EXPECT_TRUE(table.Retire(id));
}

TEST(IdTable, ASlotWhoseGenerationWouldWrapIsRetired)
{
    // One object registered and retired over and over reuses one slot until its
    // generation runs out; no id may ever come back.
    TbIdTable table;
    int x = 0;
    std::set<uint32_t> seen;
    std::set<uint32_t> slots;
    // 200 rounds exceed the 128 generations that 7 bits allow: the first slot serves 128 ids and a
    // second one the other 72.
    for (int i = 0; i < 200; ++i) {
        uint32_t id = table.Register(2, &x);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(seen.insert(id).second) << "id " << std::hex << id << " came back at " << std::dec << i;
        slots.insert(id & 0xFFFFFu);
        ASSERT_TRUE(table.Retire(id));
        EXPECT_EQ(table.Lookup(2, id), nullptr);
    }
    EXPECT_EQ(slots.size(), 2u) << "128 generations of the first slot, then a new one";
    EXPECT_EQ(table.LiveCount(), 0u);
}

}  // namespace
