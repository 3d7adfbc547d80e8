// The bit mask (most significant bit first in each byte), the parser's literal
// characters that rest on it, and the menu command an event stands for.
#include "language/code/BitMask.h"

#include "language/code/MethodParser.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BitMask, BitsGoMostSignificantFirstAndRangesStayInside)
{
    CBitMask mask(256);
    ASSERT_NE(nullptr, mask.Bytes());
    mask.Set(32);
    EXPECT_EQ(128, mask.Bytes()[4]);
    mask.Set(39);
    EXPECT_EQ(129, mask.Bytes()[4]);
    mask.SetRange('0', 10);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(c == 32 || c == 39 || (c >= '0' && c <= '9'), mask.Test(c)) << c;
    // Bits outside the mask are neither set nor found.
    mask.SetRange(250, 20);
    EXPECT_TRUE(mask.Test(255));
    EXPECT_FALSE(mask.Test(256));
    EXPECT_FALSE(mask.Test(-1));
    // A mask of no bits does nothing.
    CBitMask none(0);
    none.Set(0);
    EXPECT_FALSE(none.Test(0));
    EXPECT_EQ(nullptr, none.Bytes());
}

TEST(BitMask, TheLineParserAllowsOnlyTheLiteralCharactersInDatesAndTimes)
{
    struct Case {
        std::u16string text;
        bool kept; // the literal is refused: the line keeps it as text
    };
    const Case cases[] = {
        {u"!12/05/2024!", false},
        {u"!12-05-2024!", false},
        {u"!12x05!", true},
        {u"†10:30:00†", false},
        {u"†10.30†", true},
    };
    for (const Case& c : cases) {
        CParser parser;
        parser.ParseLine(nullptr, c.text);
        ASSERT_GE(parser.TokenCount(), 1);
        EXPECT_EQ(c.kept, parser.TokenAt(0)->Kind() == 27) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(MenuChoice, AToolBarEventCarriesItsCommandAndAPressOffTheBarChoosesNothing)
{
    TbEventRecord tool {};
    tool.what = kEventMouseDown;
    tool.message = kToolBarEventMessage;
    tool.when = (130u << 16) | 4u;
    EXPECT_EQ(int32_t((130 << 16) | 4), MenuChoiceOfEvent(tool));
    // The bar's own tracking (the frame window's strip) is tested with the strip; a press
    // with no strip to track, or below it, chooses nothing.
    TbEventRecord press {};
    press.what = kEventMouseDown;
    press.where = TbPoint {int16_t(kTbMenuBarHeight + 5), 20};
    EXPECT_EQ(0, MenuChoiceOfEvent(press));
}

} // namespace
