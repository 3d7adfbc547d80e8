/*
 * Drives the database parameters through DatabaseParameter on a freshly made structure, checking
 * how values are limited, that state is kept per table, and that unknown selectors are reported.
 * The last test goes through gEngineLater instead, to check group membership for the current user.
 * Inside a test the settings carry over from one call to the next, so the order of the case rows
 * matters.
 */
#include "engine/database/DatabaseParameters.h"

#include "engine/services/EngineServices.h"

#include "tests/app/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dbtest::DatabaseFixture;

class DatabaseParametersTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        MakeStructure();
        InstallDatabaseParameters();
        m_engine = gEngineLater;
    }
    void TearDown() override
    {
        gEngineLater = m_engine;
        DatabaseFixture::TearDown();
    }
    EngineLaterServices m_engine;
};

TEST_F(DatabaseParametersTest, EachSelectorKeepsItsValueWithinItsBounds)
{
    // Rows for one selector build on each other: selector 1 is given 250000 and stores 100000, so
    // the next row expects 100000 before -5 turns it into 0. Not every value out of range is
    // clamped: selector 8 ignores 7 and stays at 2, then accepts 3.
    struct Case {
        int16_t selector;
        int32_t set;        // the value given
        int32_t before;     // read before setting
        int32_t after;      // read after setting
    } cases[] = {
        { 1, 250000, 0, 100000 }, { 1, -5, 100000, 0 },     { 2, 9, 0, 1 },
        { 3, 42, 0, 42 },         { 5, 100001, 0, 100000 }, { 4, 3, 0, 1 },
        { 6, 40000, 0, 32767 },   { 7, -1, 10, 0 },         { 8, 7, 2, 2 },
        { 8, 3, 2, 3 },           { 13, 5, 2, 5 },          { 14, -9, 5, 5 },
        { 15, 0, 80, 80 },        { 15, 12, 80, 12 },       { 16, 0x01020304, 0, 0x01020304 },
        { 17, 5, 0, 5 },          { 18, 5, 0, 10 },         { 18, 40000, 10, 32000 },
        { 19, 77, 0, 0 },         { 20, 77, 10, 10 },       { 21, 50000, 2147483647, 100000 },
        { 21, 200000, 100000, 200000 }, { 22, 8080, 80, 8080 }, { 23, 9, 0, 9 },
        { 24, 3, 0, 3 },          { 25, 1, 0, 10 },         { 26, 5, 0, 1 },
        { 27, 10, 2147483647, 100000 }, { 28, 99, 0, 0 },   { 29, 1, 0, 1 },
        { 29, 7, 1, 0 },          { 30, 1, 0, 1 },          { 31, 1234, 0, 1234 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.selector) + " set to " + std::to_string(c.set));
        // Starting from true proves that a known selector clears the flag instead of leaving it
        // alone.
        bool unknown = true;
        EXPECT_EQ(DatabaseParameter(1, c.selector, false, 0, &unknown), c.before);
        EXPECT_FALSE(unknown);
        EXPECT_EQ(DatabaseParameter(1, c.selector, true, c.set, &unknown), c.before) << "the value before the call";
        EXPECT_EQ(DatabaseParameter(1, c.selector, false, 0, &unknown), c.after);
    }
    // A negative time-out is the process's own, the stored one stays.
    EXPECT_EQ(CurrentProcessParameters().ownTimeOut, 9);
    EXPECT_EQ(TheDatabaseParameterGlobals().recordLimit, 100000);
    EXPECT_FALSE(TheDatabaseParameterGlobals().webLog);
    // Table state is per table.
    EXPECT_EQ(DatabaseParameter(2, 3, false, 0, nullptr), 0);
}

TEST_F(DatabaseParametersTest, TheListSettingsAreUnpackedAndUnknownSelectorsSaySo)
{
    // The three packed numbers are limited together. A first number of 90 becomes 20; a second of
    // 90 drops to 60 because the third is 60; with 120 and 127 the third is cut to 100 and the
    // second follows it.
    struct Case {
        int32_t packed;
        int32_t stored;
    } cases[] = {
        { PackListSettings(5, 30, 60), PackListSettings(5, 30, 60) },
        { PackListSettings(90, 30, 60), PackListSettings(20, 30, 60) },
        { PackListSettings(5, 90, 60), PackListSettings(5, 60, 60) },
        { PackListSettings(5, 120, 127), PackListSettings(5, 100, 100) },
    };
    for (const Case& c : cases) {
        DatabaseParameter(1, 11, true, c.packed, nullptr);
        EXPECT_EQ(DatabaseParameter(1, 11, false, 0, nullptr), c.stored) << std::hex << c.packed;
    }
    // 0 and 32 sit just outside the selectors 1 to 31; -1 and 500 lie further out.
    for (int16_t selector : { 0, 32, -1, 500 }) {
        bool unknown = false;
        EXPECT_EQ(DatabaseParameter(1, selector, true, 5, &unknown), 0);
        EXPECT_TRUE(unknown) << selector;
    }
}

TEST_F(DatabaseParametersTest, TheEngineAsksTheUsersGroups)
{
    // Users count from 1 in the order added, so Ann is user 2, the one member of Readers, which is
    // group 1.
    Users().AddUser(0, "Designer", "d");
    Users().AddUser(0, "Ann", "a");
    Users().AddGroup(0, "Readers", { 2 });
    BecomeUser(2);
    EXPECT_TRUE(gEngineLater.UserInGroup(1));
    EXPECT_FALSE(gEngineLater.UserInGroup(2));
    SetProcessToken(m_self, nullptr);
    EXPECT_FALSE(gEngineLater.UserInGroup(1)) << "no token in a database with passwords";
    // Group 0 needs no membership: it holds even with the token gone.
    EXPECT_TRUE(gEngineLater.UserInGroup(0));
}

} // namespace
