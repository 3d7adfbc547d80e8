/*
 * Checks the templates that describe a record's fields in text and the walk that reverses the
 * bytes of those fields in a buffer. A test parses text or loads the shipped file, then runs a
 * template by its number over bytes and compares the result and the length walked. Templates,
 * keywords and the overrun flag are shared by the whole process, so the fixture clears the
 * templates around each test and the flag before it. Tests that change the keywords put them back
 * themselves.
 */
#include "storage/ByteSwapTemplates.h"

#include "storage/CPseudoResFile.h"
#include "storage/ResourceByteOrder.h"
#include "tests/storage/PseudoResTestSupport.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Gives each test an empty set of templates and a cleared error flag. The keyword list is not
// reset here, so a test that replaces it has to restore it before it ends.
class ByteSwapTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UnloadByteSwapTemplates();
        SetByteSwapErrorFlag(false);
    }
    void TearDown() override { UnloadByteSwapTemplates(); }

    OSErr Parse(const std::string& text) { return ParseByteSwapTemplates(text.data(), text.size()); }
};

// Bytes 1, 2, 3 and so on, so that a moved byte can be told by its value. Values repeat after 256
// bytes.
std::vector<uint8_t> Counting(size_t n)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i + 1);
    return b;
}

TEST_F(ByteSwapTemplatesTest, ShippedFileHasTheFormatsTemplates)
{
    ASSERT_EQ(LoadByteSwapTemplatesFrom(pseudotest::ShippedTemplates()), noErr);
    for (int16_t n : {kTemplateResHeader, kTemplateResMapEntry, kTemplateResTypeBlock})
        EXPECT_TRUE(GetByteSwapTemplate(n)) << n;

    // Nine 32-bit values. The first holds 1, 2, 3, 4 and becomes 4, 3, 2, 1, so the byte at offset
    // i must be i + 4; the same holds at each multiple of four.
    std::vector<uint8_t> header = Counting(36);
    int32_t walked = 0;
    ASSERT_EQ(SwapByTemplate(kTemplateResHeader, header.data(), kSwapOther, &walked, 36), noErr);
    EXPECT_EQ(walked, 36);
    for (size_t i = 0; i < 36; i += 4)
        EXPECT_EQ(header[i], uint8_t(i + 4)) << "value " << i / 4 << " reversed";

    // A type block: count 2 (big-endian), type, two 20-byte entries.
    std::vector<uint8_t> block(6 + 40, 0);
    // The count decides how many entries are walked: 6 + 2 × 20 = 46 bytes. It has to be
    // understood as 2 while still big-endian, and reads as 2 in little-endian order afterwards.
    block[0] = 0;
    block[1] = 2;
    ASSERT_EQ(SwapByTemplate(kTemplateResTypeBlock, block.data(), kSwapOther, &walked, int32_t(block.size())), noErr);
    EXPECT_EQ(walked, 46);
    EXPECT_EQ(TbReadLE16(block.data()), 2u);
}

TEST_F(ByteSwapTemplatesTest, ShippedRecordTemplatesCoverTheirLayouts)
{
    ASSERT_EQ(LoadByteSwapTemplatesFrom(pseudotest::ShippedTemplates()), noErr);
    struct Case {
        int16_t number;
        int32_t bytes;
    };
    // Each pair is a template number and its record's full length. The buffers are zero, so these
    // cases check the length walked and not the reversal of any value.
    for (Case c : {Case{38, 112}, Case{49, 44}, Case{50, 14}}) {
        SCOPED_TRACE(c.number);
        std::vector<uint8_t> b(size_t(c.bytes), 0);
        int32_t walked = 0;
        EXPECT_EQ(SwapByTemplate(c.number, b.data(), kSwapOther, &walked, c.bytes), noErr);
        EXPECT_EQ(walked, c.bytes);
    }
    // A group record of two members: name, count, a value, the members.
    std::vector<uint8_t> group(36 + 4, 0);
    // The big-endian count at offset 32 is 2 and the members 1 and 2 stand at 36 and 38. The walk
    // therefore covers 36 + 2 × 2 = 40 bytes.
    group[33] = 2;
    group[37] = 1;
    group[39] = 2;
    int32_t walked = 0;
    ASSERT_EQ(SwapByTemplate(40, group.data(), kSwapOther, &walked, int32_t(group.size())), noErr);
    EXPECT_EQ(walked, 40);
    EXPECT_EQ(TbReadLE16(&group[36]), 1u);
    EXPECT_EQ(TbReadLE16(&group[38]), 2u);
}

TEST_F(ByteSwapTemplatesTest, EveryTemplateTheConversionByTypeNamesIsShipped)
{
    ASSERT_EQ(LoadByteSwapTemplatesFrom(pseudotest::ShippedTemplates()), noErr);
    // Layouts no stored description settles, so no template can be written for them:
    const std::set<int16_t> unsettled = {
        21,  // 'EN7Q': a nested item list whose parts depend on byte flags; its own reader converts it
        24, 25, 28, 29, 30, 32, // item bodies of the older form format: their fields are not described
        129, // 'FGdl': a resource type with no data layout
    };
    // The numbers come from the conversion's own table, so a type added there without a shipped
    // template fails here. The list of exceptions is checked the other way too: a number on it
    // that gains a template also fails.
    int32_t count = 0;
    const int16_t* numbers = ResourceByteOrderTemplates(&count);
    for (int32_t i = 0; i < count; ++i) {
        const int16_t n = numbers[i];
        if (unsettled.count(n))
            EXPECT_FALSE(GetByteSwapTemplate(n)) << n << " has a template now: take it off the list";
        else
            EXPECT_TRUE(GetByteSwapTemplate(n)) << "no template " << n;
    }
    // The data-file records.
    for (int16_t n : {44, 45, 46, 48, 49, 50})
        EXPECT_TRUE(GetByteSwapTemplate(n)) << "no template " << n;
}

TEST_F(ByteSwapTemplatesTest, NativeDirectionLeavesTheBufferAlone)
{
    // A template is a line with its name and number, its fields one to a line, and `end`. This one
    // covers 16 bytes, the whole buffer, so any swap done in the native direction would show.
    ASSERT_EQ(Parse("All 1\nlong [4]\nend\n"), noErr);
    std::vector<uint8_t> b = Counting(16), before = b;
    EXPECT_EQ(SwapByTemplate(1, b.data(), kSwapNative, nullptr, 16), noErr);
    EXPECT_EQ(SwapBackByTemplate(1, b.data(), kSwapNative, nullptr, 16), noErr);
    EXPECT_EQ(b, before);
    // Neither 0 nor 7 has a template. That counts as success with nothing converted, so a caller
    // cannot tell from the error code that a template was absent.
    EXPECT_EQ(SwapByTemplate(0, b.data(), kSwapOther, nullptr, 16), noErr) << "no template: nothing";
    EXPECT_EQ(SwapByTemplate(7, b.data(), kSwapOther, nullptr, 16), noErr);
    EXPECT_EQ(b, before);
}

TEST_F(ByteSwapTemplatesTest, KindsWalkTheirBytes)
{
    struct Case {
        const char* body;
        std::vector<uint8_t> input;
        std::vector<uint8_t> output;
        int32_t walked;
    };
    // Each row places a 16-bit or 32-bit value after the kind under test, so a wrong step shows as
    // a wrong swap as well as a wrong length. A pstring takes its length byte and characters, here
    // 1 + 2, and an extended takes 10 bytes; neither is changed. The align rows fix the step
    // expected: align2 goes from offset 1 to 2, align4 from 3 to 6 and from 2 to 4.
    const std::vector<Case> cases = {
        {"short [2]", {1, 2, 3, 4}, {2, 1, 4, 3}, 4},
        {"skip\nshort", {9, 1, 2}, {9, 2, 1}, 3},
        {"bytes 3\nlong", {9, 9, 9, 1, 2, 3, 4}, {9, 9, 9, 4, 3, 2, 1}, 7},
        {"pstring\nshort", {2, 'a', 'b', 1, 2}, {2, 'a', 'b', 2, 1}, 5},
        {"extended\nshort", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1}, 12},
        {"skip\nalign2\nshort", {9, 9, 1, 2}, {9, 9, 2, 1}, 4},
        {"skip [3]\nalign4\nshort", {9, 9, 9, 9, 9, 9, 1, 2}, {9, 9, 9, 9, 9, 9, 2, 1}, 8},
        {"skip [2]\nalign4\nshort", {9, 9, 9, 9, 1, 2}, {9, 9, 9, 9, 2, 1}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // All rows define number 3, so the one before is dropped first and cannot stand in for a
        // row that failed to parse.
        UnloadByteSwapTemplates();
        ASSERT_EQ(Parse(std::string("T 3\n") + c.body + "\nend\n"), noErr);
        std::vector<uint8_t> b = c.input;
        int32_t walked = 0;
        EXPECT_EQ(SwapByTemplate(3, b.data(), kSwapOther, &walked, int32_t(b.size())), noErr);
        EXPECT_EQ(b, c.output);
        EXPECT_EQ(walked, c.walked);
    }
}

TEST_F(ByteSwapTemplatesTest, RepeatByCounterWalksTheSameTimesBothWays)
{
    // The first template ends its lines with CR LF and the second with LF alone, with a blank line
    // between them; the parser must take both. `List` names `Pair`, which is already defined at
    // that point.
    ASSERT_EQ(Parse("Pair 5\r\nshort [2]\r\nend\r\n\r\nList 6\nshort n\nrepeatby n Pair\nend\n"), noErr);
    // Big-endian count 2, then two pairs.
    std::vector<uint8_t> b = {0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE};
    int32_t walked = 0;
    // The walk is 2 bytes of count and 2 pairs of 4 bytes, 10 in all. The two 0xEE bytes lie
    // inside the length passed but past the template's end, so they must stay.
    ASSERT_EQ(SwapByTemplate(6, b.data(), kSwapOther, &walked, int32_t(b.size())), noErr);
    EXPECT_EQ(walked, 10);
    EXPECT_EQ(b, (std::vector<uint8_t>{2, 0, 2, 1, 4, 3, 6, 5, 8, 7, 0xEE, 0xEE}));
    // On the way back the count is stored as 2, 0 and must be read before it is reversed. Read in
    // the other order it would be 512 and the walk would leave the buffer.
    ASSERT_EQ(SwapBackByTemplate(6, b.data(), kSwapOther, &walked, int32_t(b.size())), noErr);
    EXPECT_EQ(walked, 10);
    EXPECT_EQ(b, (std::vector<uint8_t>{0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE}));
}

TEST_F(ByteSwapTemplatesTest, SwitchWalksTheMatchingCaseOnly)
{
    ASSERT_EQ(Parse("S 2\nshort kind\nswitch kind\ncase 1\nlong\nendcase\ncase 2\nshort [2]\nendcase\nendswitch\nend\n"),
              noErr);
    // Kind 2 picks two 16-bit values. Had case 1 been taken, the same four bytes would come out as
    // 4, 3, 2, 1.
    std::vector<uint8_t> two = {0, 2, 1, 2, 3, 4};
    ASSERT_EQ(SwapByTemplate(2, two.data(), kSwapOther, nullptr, 6), noErr);
    EXPECT_EQ(two, (std::vector<uint8_t>{2, 0, 2, 1, 4, 3}));
    std::vector<uint8_t> nine = {0, 9, 1, 2, 3, 4};
    int32_t walked = 0;
    // A kind without a case is no error. Only the kind itself is converted and counted, hence 2
    // bytes walked out of 6.
    ASSERT_EQ(SwapByTemplate(2, nine.data(), kSwapOther, &walked, 6), noErr);
    EXPECT_EQ(nine, (std::vector<uint8_t>{9, 0, 1, 2, 3, 4})) << "no case: nothing of that part";
    EXPECT_EQ(walked, 2);
}

TEST_F(ByteSwapTemplatesTest, OverrunConvertsOnlyInsideAndSetsTheFlag)
{
    ASSERT_EQ(Parse("Four 8\nlong [4]\nend\nCount 9\nlong n\nrepeatby n Four\nend\n"), noErr);
    // The template wants 16 bytes and gets 10. Two whole values fit in the first 8; the third
    // would need bytes 9 to 12, so bytes 9 and 10 are left as they were.
    std::vector<uint8_t> b = Counting(10);
    EXPECT_EQ(SwapByTemplate(8, b.data(), kSwapOther, nullptr, 10), kByteSwapOverrunErr);
    EXPECT_TRUE(ByteSwapErrorFlag());
    EXPECT_EQ(b, (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5, 9, 10}));
    // A count read from the data cannot walk past the length.
    SetByteSwapErrorFlag(false);
    // The count is 0x7FFFFFFF, with room for only four more bytes. The walk has to stop at the
    // length given and not trust the count.
    std::vector<uint8_t> c = {0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
    EXPECT_EQ(SwapByTemplate(9, c.data(), kSwapOther, nullptr, 8), kByteSwapOverrunErr);
    EXPECT_TRUE(ByteSwapErrorFlag());
}

TEST_F(ByteSwapTemplatesTest, ARedefinedTemplateKeepsTheOldOneForEarlierRepeats)
{
    // `User` is bound to the template called `Old` when it is parsed, not to the number 5. After
    // `New` takes over that number, 6 still swaps two 16-bit values while 5 swaps one 32-bit
    // value.
    ASSERT_EQ(Parse("Old 5\nshort\nend\nUser 6\nrepeat 2 Old\nend\nNew 5\nlong\nend\n"), noErr);
    std::vector<uint8_t> b = {1, 2, 3, 4};
    ASSERT_EQ(SwapByTemplate(6, b.data(), kSwapOther, nullptr, 4), noErr);
    EXPECT_EQ(b, (std::vector<uint8_t>{2, 1, 4, 3}));
    ASSERT_EQ(SwapByTemplate(5, b.data(), kSwapOther, nullptr, 4), noErr);
    EXPECT_EQ(b, (std::vector<uint8_t>{3, 4, 1, 2}));
    // The count is the highest number in use, not how many are defined: only 5 and 6 exist here.
    EXPECT_EQ(CountByteSwapTemplates(), 6);
    EXPECT_FALSE(GetByteSwapTemplate(4)) << "numbers in between stay empty";
}

TEST_F(ByteSwapTemplatesTest, ParseErrorsKeepWhatWasRead)
{
    struct Case {
        const char* text;
    };
    // In each text `A` is complete and `B` is broken in its own way: an unknown template name, an
    // unknown word, no `end`, a number that is not one, and a switch on an undeclared field. `A`
    // must stay usable and `B` must not be entered half read.
    const Case cases[] = {
        {"A 1\nshort\nend\nB 2\nrepeat 2 Nowhere\nend\n"},
        {"A 1\nshort\nend\nB 2\nfrobnicate\nend\n"},
        {"A 1\nshort\nend\nB 2\nshort\n"},
        {"A 1\nshort\nend\nB x\nend\n"},
        {"A 1\nshort\nend\nB 2\nswitch missing\nendswitch\nend\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UnloadByteSwapTemplates();
        EXPECT_EQ(Parse(c.text), kByteSwapSyntaxErr);
        EXPECT_TRUE(GetByteSwapTemplate(1));
        EXPECT_FALSE(GetByteSwapTemplate(2));
    }
    EXPECT_NE(LoadByteSwapTemplatesFrom("/nonexistent/ByteSwap.txt"), noErr);
}

TEST_F(ByteSwapTemplatesTest, KeywordsAreTheSeventeenOfTheList)
{
    // Keyword numbers start at 1. Numbers 9 and 10 lie inside the range but have no word, so a
    // caller must expect null there as well as past 17.
    EXPECT_STREQ(ByteSwapKeyword(1), "skip");
    EXPECT_STREQ(ByteSwapKeyword(8), "end");
    EXPECT_EQ(ByteSwapKeyword(9), nullptr);
    EXPECT_EQ(ByteSwapKeyword(10), nullptr);
    EXPECT_STREQ(ByteSwapKeyword(17), "align4");
    EXPECT_EQ(ByteSwapKeyword(18), nullptr);
}

TEST_F(ByteSwapTemplatesTest, KeywordsMayComeFromAStringList)
{
    // The vector counts from 0, so item 2 replaces keyword 3, `long`. Empty items leave the
    // built-in word, which is why `end` still closes the template.
    std::vector<std::string> items(17);
    items[2] = "mot32";
    SetByteSwapKeywords(items);
    EXPECT_EQ(Parse("T 1\nmot32 [2]\nend\n"), noErr);
    std::vector<uint8_t> b = Counting(8);
    ASSERT_EQ(SwapByTemplate(1, b.data(), kSwapOther, nullptr, 8), noErr);
    EXPECT_EQ(b, (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5}));
    // The new word replaces the old one and is not added beside it, so `long` is now a syntax
    // error.
    EXPECT_EQ(Parse("U 2\nlong\nend\n"), kByteSwapSyntaxErr);
    // An empty list brings back the built-in words. Without this line the tests run later in the
    // same process would not know `long`.
    SetByteSwapKeywords({});
    EXPECT_STREQ(ByteSwapKeyword(3), "long");
}

TEST_F(ByteSwapTemplatesTest, KeywordsAreReadFromTheOpenResourceFiles)
{
    testsupport::TempDir dir;
    const std::string path = (dir / "Words.RSR").string();
    TbResFileCreateByName(path);
    int16_t ref = TbResFileOpenByName(path);
    ASSERT_NE(ref, kTbResNoFile);
    // Items 1 to 17 as stored: a big-endian count, then Pascal strings; item 3 renamed,
    // item 5 empty (the built-in word stays).
    std::vector<uint8_t> list = {0, 17};
    // The words are asked for while the built-in ones are in force. Numbers 9 and 10 give null and
    // are stored as empty strings, which keeps all 17 items in their places.
    for (int16_t k = 1; k <= 17; ++k) {
        std::string word = k == 3 ? "quad" : k == 5 ? "" : (ByteSwapKeyword(k) ? ByteSwapKeyword(k) : "");
        list.push_back(uint8_t(word.size()));
        list.insert(list.end(), word.begin(), word.end());
    }
    Handle h = TbHandleNew(int32_t(list.size()));
    std::memcpy(*h, list.data(), list.size());
    TbResourceAdd(h, "STR#"_os, kByteSwapKeywordListId, nullptr);
    TbResFileClose(ref);
    ref = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(ref, kTbResNoFile);

    // The list is looked up in the resource files open at this moment, so the file has to stay
    // open until the call is done. The words remain after it.
    LoadByteSwapKeywords();
    EXPECT_STREQ(ByteSwapKeyword(3), "quad");
    EXPECT_STREQ(ByteSwapKeyword(5), "bytes");
    EXPECT_EQ(Parse("T 1\nquad\nbytes 2\nend\n"), noErr);
    TbResFileClose(ref);

    // Without the list every word is the built-in one again.
    LoadByteSwapKeywords();
    EXPECT_STREQ(ByteSwapKeyword(3), "long");
}

} // namespace
