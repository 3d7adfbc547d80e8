#include "framework/core/HtmlText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(ConstStringPtr p)
{
    EXPECT_EQ(p[1 + p[0]], 0) << "zero byte after the characters";
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

TEST(HtmlTextTest, EntityOfCharacter)
{
    struct Case {
        char32_t c;
        const char* html;
    };
    const std::vector<Case> cases = {
        {233, "&eacute;"}, {'<', "&lt;"},      {'>', "&gt;"},           {'&', "&amp;"},
        {'"', "&quot;"},   {'A', "A"},         {' ', " "},              {127, "\x7f"},
        {13, "<br>"},      {10, "&#10;"},      {0, "&#0;"},             {31, "&#31;"},
        {128, "&#128;"},   {160, "&nbsp;"},    {255, "&yuml;"},         {913, "&Alpha;"},
        {945, "&alpha;"},  {930, "&#930;"},    {977, "&thetasym;"},     {8364, "&euro;"},
        {9830, "&diams;"}, {9831, "&#9831;"},  {0x3042, "&#12354;"},    {0xD83D, "&#55357;"},
        {0xFFFF, "&#65535;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(HtmlEntityOf(char16_t(c.c))), c.html) << unsigned(c.c);
        EXPECT_EQ(Text(HtmlEntityOfCodePoint(c.c)), c.html) << unsigned(c.c);
    }
    EXPECT_EQ(Text(HtmlEntityOfCodePoint(0x1F600)), "&#128512;");
}

TEST(HtmlTextTest, ResultIsSharedUntilTheNextCall)
{
    ConstStringPtr first = HtmlEntityOf(u'<');
    ConstStringPtr second = HtmlColorOf(0x0000FF, false);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Text(first), "red");
}

TEST(HtmlTextTest, ColorOf)
{
    struct Case {
        uint8_t red, green, blue;
        bool quote;
        const char* html;
    };
    const std::vector<Case> cases = {
        {255, 0, 0, false, "red"},
        {255, 0, 0, true, "red"}, // names are never quoted
        {0, 255, 255, false, "aqua"}, // before "cyan"
        {255, 0, 255, false, "fuchsia"}, // before "magenta"
        {0, 0, 0, false, "black"},
        {255, 255, 255, true, "white"},
        {0xD3, 0xD3, 0xD3, false, "lightgrey"},
        {0x80, 0x80, 0x80, false, "gray"},
        {0x9A, 0xCD, 0x32, false, "yellowgreen"},
        {1, 2, 3, true, "\"#010203\""},
        {1, 2, 3, false, "#010203"},
        {0xAB, 0xCD, 0xEF, false, "#ABCDEF"},
        {254, 0, 0, false, "#FE0000"},
    };
    for (const Case& c : cases) {
        const uint32_t colour = c.red | (uint32_t(c.green) << 8) | (uint32_t(c.blue) << 16);
        EXPECT_EQ(Text(HtmlColorOf(colour, c.quote)), c.html) << c.html;
    }
    // The top byte is not part of the colour.
    EXPECT_EQ(Text(HtmlColorOf(0xFF0000FF, true)), "red");
}

} // namespace
