/*
 * Checks the search for bytes inside a handle's block. Results count from the start of the block,
 * not from the search offset, and -1 stands for both no match and refused arguments.
 */
#include "toolbox/MemorySearch.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

Handle HandleOf(const std::string& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

TEST(MemorySearchTest, FindsTheFirstOccurrenceFromAnOffset)
{
    Handle h = HandleOf("abcabcab");
    struct Case {
        int32_t offset;
        const char* pattern;
        int32_t expected;
    };
    // An empty pattern matches wherever the search starts, up to offset 8, the end of the block,
    // but not at 9.
    const Case cases[] = {
        { 0, "abc", 0 }, { 1, "abc", 3 }, { 4, "abc", -1 }, { 0, "cab", 2 }, { 5, "cab", 5 },
        { 0, "abcabcab", 0 }, { 0, "abcabcabc", -1 }, { 0, "x", -1 },
        { 3, "", 3 }, { 8, "", 8 }, { 9, "", -1 }, { -1, "a", -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, TbHandleFindBytes(h, c.offset, c.pattern, int32_t(std::strlen(c.pattern))))
            << c.pattern << " from " << c.offset;
    // Bytes, not C strings: zero bytes are ordinary.
    std::memcpy(*h, "a\0b\0a\0b\0", 8);
    // The length is passed because strlen would stop at the zero byte.
    EXPECT_EQ(2, TbHandleFindBytes(h, 1, "b\0a", 3));
    TbHandleDispose(h);
}

TEST(MemorySearchTest, RefusesWhatIsNoHandleData)
{
    EXPECT_EQ(-1, TbHandleFindBytes(nullptr, 0, "a", 1));
    Handle h = HandleOf("abc");
    EXPECT_EQ(-1, TbHandleFindBytes(h, 0, nullptr, 1));
    EXPECT_EQ(-1, TbHandleFindBytes(h, 0, "a", -1));
    TbHandleSetPurgeable(h);
    // The purge takes the block away but leaves the handle, so the search must not read through
    // it.
    TbHandlePurgeAll();
    EXPECT_EQ(-1, TbHandleFindBytes(h, 0, "a", 1));
    TbHandleDispose(h);
}

} // namespace
