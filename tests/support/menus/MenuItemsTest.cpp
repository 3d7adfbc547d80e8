/*
 * Switches single items, and with item number 0 the whole menu, off and on through
 * EnableMenuItemBy.
 */
#include "support/menus/MenuItems.h"

#include <gtest/gtest.h>

namespace {

TEST(EnableMenuItemByTest, FollowsTheFlag)
{
    TbMenu* menu = TbMenuNew(7, nullptr);
    ASSERT_NE(menu, nullptr);
    // The length byte stands in its own literal because A is a hex digit: written together, \x05A
    // would be read as one escape.
    const unsigned char items[] = "\x05" "A;B;C";
    TbMenuAppend(menu, items);
    EnableMenuItemBy(menu, 2, false);
    EXPECT_FALSE(TbMenuItemIsEnabled(menu, 2));
    EXPECT_TRUE(TbMenuItemIsEnabled(menu, 1));
    EnableMenuItemBy(menu, 2, true);
    EXPECT_TRUE(TbMenuItemIsEnabled(menu, 2));
    EnableMenuItemBy(menu, 0, false); // the whole menu
    EXPECT_FALSE(TbMenuItemIsEnabled(menu, 1));
    EnableMenuItemBy(menu, 0, true);
    EXPECT_TRUE(TbMenuItemIsEnabled(menu, 3));
    EnableMenuItemBy(nullptr, 1, true); // nothing to do, no crash
    TbMenuDispose(menu);
}

} // namespace
