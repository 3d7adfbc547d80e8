#include "engine/records/IndexSearch.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

// The set against a plain set of numbers through random sets, clears and resets: a
// reset that clears only the words it touched must leave no bit behind, and the
// count kept as bits change must be the bits there are.
TEST(RecordSet, KeepsItsCountAndResetsToEmptyWhicheverWayItClears)
{
    struct Case {
        int32_t slots;
        int32_t operations; // per round
    } cases[] = {
        { 1000000, 1000 },  // few words touched: cleared one by one
        { 1000000, 40000 }, // past an eighth of the words: cleared whole
        { 64, 50 },
        { 0, 10 },          // grown by its sets
    };
    std::mt19937 random(5);
    for (const Case& c : cases) {
        RecordSet set;
        std::set<int32_t> expected;
        for (int round = 0; round < 3; ++round) {
            set.Reset(c.slots);
            expected.clear();
            ASSERT_EQ(set.Count(), 0) << c.slots << " round " << round;
            for (uint64_t w : set.words)
                ASSERT_EQ(w, 0u) << c.slots << " round " << round;
            const int32_t range = c.slots > 0 ? c.slots : 5000;
            for (int32_t i = 0; i < c.operations; ++i) {
                const int32_t n = int32_t(random() % uint32_t(range));
                const bool on = random() % 4 != 0;
                set.Set(n, on);
                if (on)
                    expected.insert(n);
                else
                    expected.erase(n);
            }
            set.Set(-1, true); // no record: nothing
            EXPECT_EQ(set.Count(), int32_t(expected.size())) << c.slots;
            EXPECT_EQ(set.Records(), std::vector<int32_t>(expected.begin(), expected.end())) << c.slots;
            for (int32_t n : { 0, range / 2, range - 1 })
                EXPECT_EQ(set.Has(n), expected.count(n) == 1) << c.slots << " " << n;
        }
        // A reset to another size starts over.
        set.Reset(c.slots / 2 + 1);
        EXPECT_EQ(set.Count(), 0);
        EXPECT_TRUE(set.Records().empty());
    }
}

} // namespace
