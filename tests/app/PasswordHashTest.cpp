/*
 * Exercises password hashing from end to end: a text is hashed, matched against attempts, packed
 * with another hash into bytes, read back and matched again. The damage cases start from a valid
 * byte form, change one byte or the length, and expect the reader to refuse the result and leave
 * its output alone.
 */
#include "app/PasswordHash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PasswordHash, HashesMatchOnlyTheirPassword)
{
    PasswordHash hash;
    ASSERT_TRUE(HashPassword("Open sesame", hash));
    EXPECT_TRUE(hash.HasPassword());
    EXPECT_GE(hash.iterations, 100000u);
    struct Case {
        const char* attempt;
        bool matches;
    } cases[] = { { "Open sesame", true }, { "open sesame", false }, { "Open sesame ", false }, { "", false } };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordMatches(hash, c.attempt), c.matches) << c.attempt;
    PasswordHash none;
    // An empty password still yields a usable record: HasPassword is false, yet the empty attempt
    // matches and "x" does not.
    ASSERT_TRUE(HashPassword("", none));
    EXPECT_FALSE(none.HasPassword());
    EXPECT_TRUE(PasswordMatches(none, ""));
    EXPECT_FALSE(PasswordMatches(none, "x"));
    PasswordHash again;
    ASSERT_TRUE(HashPassword("Open sesame", again));
    // The salt differs from one hashing to the next, so the same password must give neither the
    // same salt nor the same key.
    EXPECT_NE(again.salt, hash.salt);
    EXPECT_NE(again.key, hash.key);
}

TEST(PasswordHash, TheStoredFormReadsBackAndRefusesDamage)
{
    PasswordHash a, b;
    ASSERT_TRUE(HashPassword("alpha", a));
    ASSERT_TRUE(HashPassword("", b));
    const std::vector<uint8_t> bytes = EncodePasswordHashes({ a, b });
    ASSERT_EQ(bytes.size(), size_t(4 + 2 * kPasswordHashRecordSize));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 1) << "the format number is big-endian";
    std::vector<PasswordHash> back;
    ASSERT_TRUE(DecodePasswordHashes(bytes.data(), bytes.size(), back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(PasswordMatches(back[0], "alpha"));
    EXPECT_TRUE(PasswordMatches(back[1], ""));
    // A count past the ceiling is refused at once, not derived for hours.
    PasswordHash crafted = a;
    crafted.iterations = 0x7FFFFFFF;
    EXPECT_FALSE(PasswordMatches(crafted, "alpha"));

    struct Case {
        const char* what;
        // Offsets count from the first byte: the format fills 0-1, the count ends at 3, the first
        // record starts at 4 with its kind, and its big-endian iterations are at 8-11. Clearing
        // byte 9 turns 100000 (0x000186A0) into 34464.
        size_t at;
        uint8_t value;
        size_t length;
    } cases[] = {
        { "another format", 1, 2, bytes.size() },
        { "a count past the end", 3, 3, bytes.size() },
        { "an unknown kind", 4, 7, bytes.size() },
        { "too few iterations", 4 + 5, 0, bytes.size() },
        // 0x7F0186A0: a crafted count that would hold every log-in for hours.
        { "too many iterations", 4 + 4, 0x7F, bytes.size() },
        { "cut short", 0, 0, bytes.size() - 1 },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> damaged = bytes;
        // Offset 0 with value 0 means that no byte changes and the length alone is cut.
        if (c.at || c.value)
            damaged[c.at] = c.value;
        // One entry is there beforehand, so a refused read that cleared or filled the vector would
        // show.
        std::vector<PasswordHash> kept { a };
        EXPECT_FALSE(DecodePasswordHashes(damaged.data(), c.length, kept)) << c.what;
        EXPECT_EQ(kept.size(), 1u) << c.what;
    }
}

TEST(PasswordHash, WipedSecretsAreEmpty)
{
    std::string secret = "top secret";
    WipeSecret(secret);
    EXPECT_TRUE(secret.empty());
}

} // namespace
