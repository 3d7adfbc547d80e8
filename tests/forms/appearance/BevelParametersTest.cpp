// A bevel button's parameter text merged with a new text, and its title's line breaks.
#include "forms/appearance/BevelParameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Text(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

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
