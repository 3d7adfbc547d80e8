/*
 * Checks that a zero integer or a null pointer takes the offered value, while a slot already
 * filled keeps and returns its own.
 */
#include "support/data/SetOnceSlot.h"

#include <gtest/gtest.h>

namespace {

TEST(SetIfZeroTest, OnlyAnEmptySlotIsSet)
{
    int16_t word = 0;
    EXPECT_EQ(SetIfZero<int16_t>(5, word), 5);
    EXPECT_EQ(SetIfZero<int16_t>(9, word), 5);
    EXPECT_EQ(word, 5);
    uint8_t byte = 3;
    EXPECT_EQ(SetIfZero<uint8_t>(1, byte), 3);
    int marker = 0;
    int* pointer = nullptr;
    EXPECT_EQ(SetIfZero(&marker, pointer), &marker);
    int other = 0;
    EXPECT_EQ(SetIfZero(&other, pointer), &marker);
}

} // namespace
