/*
 * Checks CopyValueRecord, which copies the kind in byte 0, byte 1 and as much payload as the kind
 * calls for. A patterned source goes into a target filled with 0xEE, so the tests see which bytes
 * were written as well as whether they are right. Reals depend on a replaceable CopyReal service.
 */
#include "support/data/ValueRecords.h"

#include "tests/support/services/RemainingHelperServicesFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ValueRecords, EachKindCopiesItsOwnBytes)
{
    struct Case {
        uint8_t kind;
        int32_t first, count; // the payload bytes copied from byte 2 on: [first, first + count)
    } const cases[] = {
        { 0, 2, 1 }, { 1, 2, 4 }, { 13, 2, 4 }, { 11, 2, 32 }, { 22, 2, 32 }, { 36, 2, 32 },
        { 23, 2, 84 }, { 27, 2, 84 }, { 8, 2, 86 }, { 10, 2, 86 }, { 37, 2, 86 }, { 255, 2, 86 },
        { 4, 2, 0 }, { 30, 2, 0 },
    };
    for (const Case& c : cases) {
        uint8_t from[kValueRecordSize], to[kValueRecordSize];
        // Neighbouring bytes differ, so a copy from a shifted offset shows up.
        for (int i = 0; i < kValueRecordSize; ++i)
            from[i] = uint8_t(i + 1);
        from[0] = c.kind;
        std::memset(to, 0xEE, sizeof to);
        CopyValueRecord(to, from);
        EXPECT_EQ(to[0], c.kind);
        EXPECT_EQ(to[1], from[1]);
        for (int i = 2; i < kValueRecordSize; ++i) {
            // Kind 0 has the range [2, 3), so byte 3 must still hold 0xEE.
            bool copied = i >= c.first && i < c.first + c.count;
            EXPECT_EQ(to[i], copied ? from[i] : 0xEE) << "kind " << int(c.kind) << " byte " << i;
        }
    }
}

TEST(ValueRecords, NamedValuesRealsAndCountedLists)
{
    uint8_t from[kValueRecordSize], to[kValueRecordSize];
    for (int i = 0; i < kValueRecordSize; ++i)
        from[i] = uint8_t(i + 1);
    for (uint8_t kind : { 9, 26, 35 }) {
        from[0] = kind;
        std::memset(to, 0xEE, sizeof to);
        CopyValueRecord(to, from);
        EXPECT_EQ(0, std::memcmp(to + 2, from + 2, 36)); // name and long
        EXPECT_EQ(to[38], from[38]);
        // Bytes 39 and 48 lie just past copied fields and must stay untouched.
        EXPECT_EQ(to[39], 0xEE);
        EXPECT_EQ(0, std::memcmp(to + 40, from + 40, 8));
        EXPECT_EQ(to[48], 0xEE);
    }

    // A real goes through the runtime's copy.
    static int realCopies = 0;
    // The counter is static, so it outlives one run of the test.
    realCopies = 0;
    TheRemainingHelperServices().CopyReal = [](const uint8_t* in, uint8_t* out) {
        ++realCopies;
        std::memcpy(out, in, 8);
    };
    from[0] = 2;
    double value = 2.5;
    std::memcpy(from + 2, &value, 8);
    CopyValueRecord(to, from);
    EXPECT_EQ(realCopies, 1);
    EXPECT_EQ(0, std::memcmp(to + 2, &value, 8));
    // Puts the default services back, so no later test reaches the counting lambda.
    TheRemainingHelperServices() = RemainingHelperServices {};

    // A counted list copies its count and values; a count past the record is cut.
    struct Case {
        int16_t count;
        int32_t values;
    } const lists[] = { { 0, 0 }, { 3, 3 }, { 42, 42 }, { 1000, 42 }, { -4, 0 } };
    for (const Case& c : lists) {
        from[0] = 3;
        std::memcpy(from + 2, &c.count, 2);
        std::memset(to, 0xEE, sizeof to);
        CopyValueRecord(to, from);
        // The count is copied as given, even 1000 or -4; the limit applies to the values.
        EXPECT_EQ(0, std::memcmp(to + 2, from + 2, 2));
        // Three values fill bytes 4 to 9, 42 fill bytes 4 to 87.
        for (int i = 4; i < kValueRecordSize; ++i)
            EXPECT_EQ(to[i], i < 4 + c.values * 2 ? from[i] : 0xEE) << c.count << " byte " << i;
    }
}

} // namespace
