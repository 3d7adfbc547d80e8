// The backup page's rules: retry units, the redundancy and interlacing items, the
// refused destinations and schedules, and which files and folders may be included.
#include "data/backup/BackupSettingsPage.h"

#include <gtest/gtest.h>

namespace {

// Calls the page's conversion and acceptance functions on literal values, with no database open
// and no form shown. Conversions are checked both ways, so a stored setting survives being shown
// and stored again. In the retry table, whole hours take unit 2 and other delays unit 1: 7200
// seconds show as 2 hours, 5400 as 90 minutes, and 0 counts as whole hours.
TEST(BackupSettingsPageTest, ARetryDelayShowsInMinutesUnlessItIsWholeHours)
{
    struct Case {
        int32_t seconds, value;
        int16_t unit;
    } cases[] = { { 90 * 60, 90, 1 }, { 120 * 60, 2, 2 }, { 60 * 60, 1, 2 }, { 0, 0, 2 }, { 61 * 60, 61, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        int32_t value = -1;
        int16_t unit = -1;
        RetryToPage(c.seconds, value, unit);
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(c.unit, unit);
        EXPECT_EQ(c.seconds, RetryFromPage(value, unit)) << "stored back as it was";
    }
    // That many hours is 3600 times more seconds than an int32_t holds, so the result stops at the
    // largest value.
    EXPECT_EQ(INT32_MAX, RetryFromPage(INT32_MAX, 2)) << "no overflow";
}

TEST(BackupSettingsPageTest, RedundancyAndInterlacingItems)
{
    // Items count from 1, hence the item - 1 below. Item 1 is "none" (0) in both lists.
    const int32_t redundancy[] = { 0, 32, 16, 8 }, interlacing[] = { 0, 16, 32, 64 };
    for (int16_t item = 1; item <= 4; ++item) {
        EXPECT_EQ(redundancy[item - 1], RedundancyOfItem(item));
        EXPECT_EQ(item, RedundancyItem(redundancy[item - 1]));
        EXPECT_EQ(interlacing[item - 1], InterlacingOfItem(item));
        EXPECT_EQ(item, InterlacingItem(interlacing[item - 1]));
    }
    // A stored value outside the list shows as item 1, and an item outside the list stores 0.
    EXPECT_EQ(1, RedundancyItem(12));
    EXPECT_EQ(0, RedundancyOfItem(9));
}

TEST(BackupSettingsPageTest, NetworkDestinationsAndWeeksWithoutADayAreRefused)
{
    EXPECT_TRUE(DestinationRefused("\\\\server\\share\\"));
    EXPECT_FALSE(DestinationRefused("/home/me/saves/"));
    // An empty day list marks no day. With frequency 3 that is refused; with frequency 2 the days
    // do not matter.
    EXPECT_TRUE(WeeklyScheduleIncomplete(3, {}));
    EXPECT_FALSE(WeeklyScheduleIncomplete(3, { false, false, true, false, false, false, false }));
    EXPECT_FALSE(WeeklyScheduleIncomplete(2, {}));
}

TEST(BackupSettingsPageTest, IncludedFilesAndFolders)
{
    const DatabaseFiles db { "/db/", "/db/Base.7QB", "/db/Base.7QD", "/db/Base.7QL" };
    struct Case {
        const char* path;
        bool accepted;
        const char* entry;
    } cases[] = {
        { "/db/notes.txt", true, "./notes.txt" },
        { "/db/Docs/a.txt", true, "./Docs/a.txt" },
        { "/elsewhere/b.txt", true, "/elsewhere/b.txt" },
        { "/db/base.7qb", false, "" },
        { "/db/Base.7qr", false, "" },
        { "/db/Base.rsr", false, "" },
        { "/db/Base.7QD", false, "" },
        { "/db/BASE.7QL", false, "" },
        { "/db/listed.txt", false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string entry;
        // Names are compared without regard to case, so "base.7qb" is the structure itself;
        // "listed.txt" is refused because its entry is in the list already.
        EXPECT_EQ(c.accepted, IncludedFileEntry(c.path, db, { "./listed.txt" }, entry));
        if (c.accepted) {
            EXPECT_EQ(c.entry, entry);
        }
    }
    EXPECT_TRUE(IncludedFolderAccepted("/db/Docs", "/db/"));
    EXPECT_FALSE(IncludedFolderAccepted("/db/", "/db/"));
    EXPECT_FALSE(IncludedFolderAccepted("/db/Preferences/Backup", "/db/"));
    EXPECT_TRUE(IncludedFolderAccepted("/other", "/db/"));
    EXPECT_FALSE(IncludedFolderAccepted("/", "/db/")) << "the database folder lies inside it";
}

} // namespace
