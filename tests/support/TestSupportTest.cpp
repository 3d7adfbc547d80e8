/*
 * Pins the exact text of ByteDiff's report, since its value lies in being readable when another
 * test fails. One test compares whole reports for small buffers, the other checks where the window
 * starts when the difference lies further in.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteDiff, ReportsTheFirstDifference)
{
    struct Case {
        std::vector<uint8_t> expected, actual;
        std::string report; // empty when the buffers are equal
    };
    // With the difference at offset 2 the window runs from 0 to 9, ten columns; at offset 0 it has
    // eight. Each column ends in a space, so the trailing spaces in these strings count.
    const Case cases[] = {
        { { 1, 2, 3 }, { 1, 2, 3 }, "" },
        { {}, {}, "" },
        { { 1, 2, 3, 4 }, { 1, 2, 9, 4 }, "first difference at offset 2 (expected 4 bytes, got 4)\n"
                                          "  expected: 01 02 03 04 -- -- -- -- -- -- \n"
                                          "  actual:   01 02 09 04 -- -- -- -- -- -- " },
        { { 1, 2 }, { 1, 2, 3 }, "first difference at offset 2 (expected 2 bytes, got 3)\n"
                                 "  expected: 01 02 -- -- -- -- -- -- -- -- \n"
                                 "  actual:   01 02 03 -- -- -- -- -- -- -- " },
        { { 7 }, {}, "first difference at offset 0 (expected 1 bytes, got 0)\n"
                     "  expected: 07 -- -- -- -- -- -- -- \n"
                     "  actual:   -- -- -- -- -- -- -- -- " },
    };
    for (const Case& c : cases)
        EXPECT_EQ(testsupport::ByteDiff(c.expected, c.actual), c.report);
}

TEST(ByteDiff, WindowStartsEightBytesBeforeTheDifference)
{
    std::vector<uint8_t> expected(20, 0xaa), actual(20, 0xaa);
    // Offset 12 puts the window at 4 to 19: eight equal bytes, then bb in the ninth column.
    actual[12] = 0xbb;
    std::string report = testsupport::ByteDiff(expected, actual);
    EXPECT_NE(report.find("offset 12"), std::string::npos);
    EXPECT_NE(report.find("actual:   aa aa aa aa aa aa aa aa bb aa"), std::string::npos) << report;
}

} // namespace
