/*
 * Checks the defaults of settings resource 0, and that edits made through its handle last until a
 * reset. Both tests reset first, because the settings are shared and earlier edits would still be
 * there.
 */
#include "toolbox/Intl.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

namespace {

TEST(IntlTest, SettingsResourceZeroHasTheDefaultsAtTheirOffsets)
{
    TbIntlResourceReset();
    Handle h = TbIntlResourceGet(0);
    ASSERT_NE(nullptr, h);
    ASSERT_GE(TbHandleGetSize(h), kTbIntl0Size);
    EXPECT_EQ('.', (*h)[0]);
    EXPECT_EQ(0, (*h)[7]);
    EXPECT_EQ('/', (*h)[9]);
    EXPECT_EQ(':', (*h)[kTbIntlTimeSeparator]);
    EXPECT_EQ(nullptr, TbIntlResourceGet(1));
}

TEST(IntlTest, ChangesToTheSettingsReachEveryReaderUntilReset)
{
    TbIntlResourceReset();
    Handle h = TbIntlResourceGet(0);
    (*h)[kTbIntlDecimalSeparator] = ',';
    (*h)[kTbIntlDateOrder] = 1;
    Handle again = TbIntlResourceGet(0);
    // Both calls return the same handle, so there is one copy to edit.
    EXPECT_EQ(h, again);
    EXPECT_EQ(',', (*again)[0]);
    EXPECT_EQ(1, (*again)[7]);
    TbIntlResourceReset();
    EXPECT_EQ('.', (*TbIntlResourceGet(0))[0]);
}

} // namespace
