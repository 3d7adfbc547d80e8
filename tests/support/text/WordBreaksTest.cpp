/*
 * Checks which bytes of a text end a word, and the lookup of a four-letter keyword through an
 * index of positions sorted by code. The lookup is handed no list, only the code and the index, so
 * its test first adds the list to an open resource file.
 */
#include "support/text/WordBreaks.h"

#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(WordBreaks, BuiltInWordCharacters)
{
    const uint8_t text[] = { 'a', '<', '>', ' ', '$', 0x80, 167, ',', '9', 0xA0, '\'' };
    const bool breaks[] = { false, false, false, true, false, false, false, true, false, true, false };
    for (int i = 0; i < int(sizeof text); ++i)
        EXPECT_EQ(IsWordBreak(text, sizeof text, i), breaks[i]) << i;
    // Position 40 lies past the 11 bytes and counts as a break.
    EXPECT_TRUE(IsWordBreak(text, sizeof text, 40));
    // The same '<' is no break above, between 'a' and '>', but is one here at the start.
    const uint8_t lone[] = { '<', 'a' };
    EXPECT_TRUE(IsWordBreak(lone, 2, 0));
}

TEST(Keywords, FoundThroughTheSortedIndex)
{
    testsupport::TempDir dir;
    std::string path = (dir / "keys.rsrc").string();
    TbResFileCreateByName(path);
    int16_t ref = TbResFileOpenByName(path);
    ASSERT_GT(ref, 0);
    // A two-byte count of 3, then each string behind its length byte 4; the literal's closing zero
    // is left out of the handle.
    const char bytes[] = "\0\3\4zzzz\4abcd\4mmmm";
    Handle h = TbHandleNew(sizeof bytes - 1);
    std::memcpy(*h, bytes, sizeof bytes - 1);
    TbResourceAdd(h, "STR#"_os, kKeywordList, nullptr);
    const int16_t index[3] = { 2, 3, 1 }; // abcd, mmmm, zzzz
    EXPECT_EQ(FindKeywordByCode("abcd"_os, index, 3), 1);
    EXPECT_EQ(FindKeywordByCode("mmmm"_os, index, 3), 2);
    EXPECT_EQ(FindKeywordByCode("zzzz"_os, index, 3), 3);
    EXPECT_EQ(FindKeywordByCode("nope"_os, index, 3), 0);
    EXPECT_EQ(FindKeywordByCode("abcd"_os, nullptr, 3), 0);
    TbResFileClose(ref);
}

} // namespace
