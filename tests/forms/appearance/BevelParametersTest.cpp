// A bevel button's parameter text merged with a new text, and its title's line breaks.
#include "forms/appearance/BevelParameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Reads the length from the first byte, so a text of length 0 gives an empty string and zero bytes
// inside the text are kept.
std::string Text(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Expects at most 255 characters, since the length has to fit in the one byte at out[0], and a
// buffer of s.size() + 1 bytes. The 256-byte buffers in the tests cover the longest case.
void Pascal(const std::string& s, uint8_t* out)
{
    out[0] = uint8_t(s.size());
    std::memcpy(out + 1, s.data(), s.size());
}

TEST(BevelParameters, ANewTextIsMergedFieldByField)
{
    struct Case {
        std::string base, object, merged;
    };
    // An empty field of the new text keeps the old field and a filled one replaces it. In the
    // first case fields 1 and 2 are empty, so T and p1 stay, abc replaces p2, and 0;1 follow from
    // the old text because the new one has ended. Fields beyond the end of the old text are taken
    // over as they are.
    const Case cases[] = {
        { "T;p1;p2;0;1", ";;abc", "T;p1;abc;0;1" },
        { "a;b;c", "x;", "x;b;c" },
        { "a;b;c", "New", "New;b;c" },
        { "a;b;c", "", "" },
        { "", "x;;z", "x;;z" },
        { "a", "x;y;z", "x;y;z" },
        { "a;;c", ";;", "a;;c" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base + " + " + c.object);
        uint8_t base[256], object[256], out[256];
        Pascal(c.base, base);
        Pascal(c.object, object);
        EXPECT_TRUE(appearance::ParamStringMerger(base, object, out));
        EXPECT_EQ(Text(out), c.merged);
    }
}

TEST(BevelParameters, AMergeLongerThan255IsRefusedAndKeepsTheOldText)
{
    uint8_t base[256], object[256], out[256];
    // 202 characters. Putting 100 in place of the one-character first field would make 100 + 1 +
    // 200 = 301, so the merge is refused and the output holds the old text. With 54 it is 54 + 1 +
    // 200 = 255, the largest length a Pascal string can state.
    Pascal("t;" + std::string(200, 'b'), base);
    Pascal(std::string(100, 'x'), object);
    EXPECT_FALSE(appearance::ParamStringMerger(base, object, out));
    EXPECT_EQ(Text(out), Text(base));
    Pascal(std::string(54, 'x'), object);
    EXPECT_TRUE(appearance::ParamStringMerger(base, object, out)) << "exactly 255 fits";
    EXPECT_EQ(out[0], 255);
    // More than 49 fields: the 49th keeps the rest, nothing is lost.
    std::string many;
    for (int i = 0; i < 60; ++i)
        many += std::to_string(i % 10) + ";";
    Pascal(many, base);
    Pascal("T", object);
    ASSERT_TRUE(appearance::ParamStringMerger(base, object, out));
    EXPECT_EQ(Text(out), "T" + many.substr(1));
}

TEST(BevelParameters, BackslashesBreakTheTitle)
{
    struct Case {
        std::string title, shown;
        bool breaks;
    };
    // A single backslash becomes a carriage return and a doubled one becomes one plain backslash.
    // The result tells whether a break was made, not whether the text changed: C:\\dir gets
    // shorter and still returns false.
    const Case cases[] = {
        { "A\\\\B\\C", "A\\B\rC", true },
        { "One\\Two\\Three", "One\rTwo\rThree", true },
        { "C:\\\\dir", "C:\\dir", false },
        { "Plain", "Plain", false },
        { "End\\", "End\r", true },
        { "", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        uint8_t title[256];
        Pascal(c.title, title);
        EXPECT_EQ(appearance::ConvertTitleBreaks(title), c.breaks);
        EXPECT_EQ(Text(title), c.shown);
    }
}

} // namespace

namespace {

using appearance::VI_BevelInfoBlock;

TEST(BevelInfoBlock, FieldsAreReadUpToTheFirstMissingSeparator)
{
    uint8_t text[256];
    VI_BevelInfoBlock full;
    Pascal("T;:5;?7;3;1;1;4;6;7;8;2;1", text);
    full.ParseParameters(text);
    EXPECT_TRUE(full.parsed);
    EXPECT_EQ(Text(full.title), "T");
    EXPECT_EQ(Text(full.iconReference), ":5");
    EXPECT_EQ(Text(full.backgroundReference), "?7");
    EXPECT_EQ(full.titlePosition, 3);
    EXPECT_TRUE(full.titleVisible);
    EXPECT_TRUE(full.iconVisible);
    EXPECT_EQ(full.bevelType, 4);
    EXPECT_EQ(full.horizontalMargin, 6);
    EXPECT_EQ(full.verticalMargin, 7);
    EXPECT_EQ(full.textOffset, 8);
    EXPECT_EQ(full.popUpMode, 2);
    EXPECT_TRUE(full.lastFlag);

    // Eight fields: the last has no separator after it, fields 8 to 12 stay.
    Pascal("A;;;-2;0;0;5;9", text);
    // The block is used again without a reset, so the margins, text offset, mode and flag seen
    // below are left over from the first text. The new block after it shows the default vertical
    // margin of 10 instead.
    full.ParseParameters(text);
    EXPECT_EQ(Text(full.title), "A");
    EXPECT_EQ(full.titlePosition, -2);
    EXPECT_FALSE(full.titleVisible);
    EXPECT_EQ(full.bevelType, 5);
    EXPECT_EQ(full.horizontalMargin, 6);
    EXPECT_EQ(full.verticalMargin, 7);
    EXPECT_EQ(full.textOffset, 8);
    EXPECT_EQ(full.popUpMode, 2);
    EXPECT_TRUE(full.lastFlag);
    VI_BevelInfoBlock fresh;
    fresh.ParseParameters(text);
    EXPECT_FALSE(fresh.parsed) << "eight fields leave a new block unparsed";
    EXPECT_EQ(fresh.verticalMargin, 10);

    struct Case {
        const char* text;
        bool parsed;
        int16_t popUpMode, bevelType;
        bool lastFlag;
    };
    const Case cases[] = {
        { "", false, 0, 1, false },                        // only the bevel type
        { "T;;;0;1;0;7;10;10;0;1", true, 1, 7, false },    // field 11 ends the text
        { "T;;;0;1;0;7;10;10;0;1;1;", true, 1, 7, false }, // field 12 with a separator after it
        { "T;;;0;1;0;7;10;10;0;", true, 0, 7, false },     // an empty field 11 is 0
        { "T;;;0;1;0;7;10;10;0", false, 0, 7, false },     // ten fields
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VI_BevelInfoBlock b;
        // Set to 3 beforehand so that the 1 expected for the empty text can only come from the
        // parser.
        b.bevelType = 3;
        Pascal(c.text, text);
        b.ParseParameters(text);
        EXPECT_EQ(b.parsed, c.parsed);
        EXPECT_EQ(b.popUpMode, c.popUpMode);
        EXPECT_EQ(b.bevelType, c.bevelType);
        EXPECT_EQ(b.lastFlag, c.lastFlag);
    }
}

TEST(BevelInfoBlock, HitPartsAndTransparentBackgrounds)
{
    VI_BevelInfoBlock b;
    b.bounds = TbRect { 0, 0, 40, 100 };
    b.arrowRect = TbRect { 15, 90, 25, 98 }; // 8 wide: grown by 2 each way
    struct Case {
        int16_t mode;
        TbPoint point;
        int16_t part;
    };
    // Points are given as v, h. The arrow (15, 90)-(25, 98) grows to start at (13, 88), so (13,
    // 89) hits and (12, 93) misses. Mode 2 gives 0 on the body, where modes 0 and 3 give 1.
    const Case cases[] = {
        { 1, { 20, 10 }, 2 }, { 1, { 200, 200 }, 2 }, // mode 1: always the pop-up part
        { 2, { 20, 93 }, 2 }, { 2, { 13, 89 }, 2 },   // in the arrow, and in its grown edge
        { 2, { 20, 10 }, 0 }, { 2, { 12, 93 }, 0 },   // elsewhere nothing
        { 0, { 20, 10 }, 1 }, { 0, { 50, 10 }, 0 },   // the body inside the bounds
        { 3, { 39, 99 }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.point.v) + "," + std::to_string(c.point.h));
        b.popUpMode = c.mode;
        EXPECT_EQ(b.HitPart(c.point), c.part);
    }
    for (int16_t type : { 1966, 1967, 2000, 2002, 2011 }) {
        b.bevelType = type;
        EXPECT_FALSE(b.HasTransparentBackground()) << type;
    }
    for (int16_t type : { 0, 1, 4, 1968, 2001 }) {
        b.bevelType = type;
        EXPECT_TRUE(b.HasTransparentBackground()) << type;
    }
}

} // namespace
