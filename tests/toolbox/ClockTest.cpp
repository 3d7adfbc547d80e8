/*
 * Checks the conversions between dates and seconds counted from the start of 1904, and the texts
 * made from them. The classic clock is an unsigned 32-bit count and the long clock a signed 64-bit
 * one, so they agree inside the classic range and part outside it. Two helpers turn a date into
 * seconds on either clock, and most tests compare their results or convert them back. The text
 * tests cover the built-in English names and names read from an itl1 handle.
 */
#include "toolbox/Clock.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Toolbox strings start with a length byte, so the characters begin at s + 1.
std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// The last field, the day of the week, is passed as 0 whatever the date; the seconds must follow
// from the other six.
uint32_t ClassicSeconds(int16_t y, int16_t m, int16_t d, int16_t h = 0, int16_t mi = 0, int16_t s = 0)
{
    TbDateTimeRecord r { y, m, d, h, mi, s, 0 };
    uint32_t seconds = 0;
    TbDateRecordToClock(&r, &seconds);
    return seconds;
}

// Here both the day of the week and the day of the year are left at 0.
int64_t LongSeconds(int16_t y, int16_t m, int16_t d, int16_t h = 0, int16_t mi = 0, int16_t s = 0)
{
    TbLongDateRecord r { y, m, d, h, mi, s, 0, 0 };
    int64_t seconds = 0;
    TbLongDateToSeconds(&r, &seconds);
    return seconds;
}

TEST(ClockTest, ZeroPointIsFirstOfJanuary1904)
{
    TbDateTimeRecord r;
    TbClockToDateRecord(0, &r);
    EXPECT_EQ(1904, r.year);
    EXPECT_EQ(1, r.month);
    EXPECT_EQ(1, r.day);
    EXPECT_EQ(0, r.hour);
    EXPECT_EQ(0, r.minute);
    EXPECT_EQ(0, r.second);
    // Days of the week count from Sunday as 1, which makes Friday 6.
    EXPECT_EQ(6, r.dayOfWeek); // a Friday
    EXPECT_EQ(0u, ClassicSeconds(1904, 1, 1));
    EXPECT_EQ(0, LongSeconds(1904, 1, 1));
}

TEST(ClockTest, DatesRoundTripThroughBothClocks)
{
    struct Case {
        int16_t y, m, d, h, mi, s;
        int16_t dayOfWeek;
        int16_t dayOfYear;
    };
    // The last two columns are the day of the week and the day of the year. For 5 September 2004,
    // the eight months before it have 244 days in a leap year, and 5 more give 249.
    const Case cases[] = {
        { 1904, 2, 29, 0, 0, 0, 2, 60 },     // the first leap day
        { 1970, 1, 1, 12, 30, 15, 5, 1 },
        { 2000, 2, 29, 23, 59, 59, 3, 60 },
        { 2004, 9, 5, 8, 0, 0, 1, 249 },
        { 2040, 2, 6, 6, 28, 15, 2, 37 },    // the last second of the classic clock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
        const uint32_t classic = ClassicSeconds(c.y, c.m, c.d, c.h, c.mi, c.s);
        TbDateTimeRecord r;
        TbClockToDateRecord(classic, &r);
        EXPECT_EQ(c.y, r.year);
        EXPECT_EQ(c.m, r.month);
        EXPECT_EQ(c.d, r.day);
        EXPECT_EQ(c.h, r.hour);
        EXPECT_EQ(c.mi, r.minute);
        EXPECT_EQ(c.s, r.second);
        EXPECT_EQ(c.dayOfWeek, r.dayOfWeek);

        const int64_t seconds = LongSeconds(c.y, c.m, c.d, c.h, c.mi, c.s);
        // Inside the classic range both clocks must give the same number; the cast keeps the
        // 32-bit count from turning negative.
        EXPECT_EQ(int64_t(classic), seconds);
        TbLongDateRecord l;
        TbLongSecondsToDate(seconds, &l);
        EXPECT_EQ(c.y, l.year);
        EXPECT_EQ(c.m, l.month);
        EXPECT_EQ(c.d, l.day);
        EXPECT_EQ(c.dayOfWeek, l.dayOfWeek);
        EXPECT_EQ(c.dayOfYear, l.dayOfYear);
    }
    // The largest 32-bit count, 4294967295, is 49710 days and 23295 seconds. The days lead from 1
    // January 1904 to 6 February 2040, and the seconds make 6:28:15.
    EXPECT_EQ(0xFFFFFFFFu, ClassicSeconds(2040, 2, 6, 6, 28, 15));
}

TEST(ClockTest, LongClockReachesBeforeTheZeroPoint)
{
    // One day before the zero point is minus 86400, which only the signed long clock can express.
    EXPECT_EQ(-86400, LongSeconds(1903, 12, 31));
    TbLongDateRecord l;
    TbLongSecondsToDate(LongSeconds(1, 1, 1), &l);
    EXPECT_EQ(1, l.year);
    EXPECT_EQ(1, l.month);
    EXPECT_EQ(1, l.day);
    EXPECT_EQ(2, l.dayOfWeek); // a Monday
    // 1900 is no leap year: 28 February is followed by 1 March.
    EXPECT_EQ(LongSeconds(1900, 3, 1) - LongSeconds(1900, 2, 28), 86400);
    TbLongSecondsToDate(LongSeconds(29999, 12, 31, 23, 59, 59), &l);
    EXPECT_EQ(29999, l.year);
    // 29999 is no leap year, so its last day is number 365.
    EXPECT_EQ(365, l.dayOfYear);
}

TEST(ClockTest, RecordsAreNormalised)
{
    // Month 13 is January of the next year, day 0 the last day of the month before,
    // and hours past 23 run into the next days.
    EXPECT_EQ(LongSeconds(2005, 1, 1), LongSeconds(2004, 13, 1));
    EXPECT_EQ(LongSeconds(2004, 2, 29), LongSeconds(2004, 3, 0));
    EXPECT_EQ(LongSeconds(2004, 1, 2, 1), LongSeconds(2004, 1, 1, 25));
    // Month 0 runs the other way, to December of the year before.
    EXPECT_EQ(LongSeconds(2003, 12, 1), LongSeconds(2004, 0, 1));
    // The classic clock wraps outside its range.
    EXPECT_EQ(0xFFFFFFFFu - 86399, ClassicSeconds(1903, 12, 31));
}

TEST(ClockTest, DateTextsAreEnglishInEachForm)
{
    const int64_t sept5 = LongSeconds(2004, 9, 5);
    struct Case {
        int16_t form;
        const char* expected;
    };
    // A form that is none of the three known ones, here 7, gives the short text.
    const Case cases[] = {
        { kTbDateShort, "9/5/2004" },
        { kTbDateLong, "Sunday, September 5, 2004" },
        { kTbDateAbbreviated, "Sun, Sep 5, 2004" },
        { 7, "9/5/2004" },
    };
    for (const Case& c : cases) {
        Str255 out;
        // A date in 2004 lies inside the classic range, so the cast loses nothing and both calls
        // must give the same text.
        TbDateToText(uint32_t(sept5), c.form, out);
        EXPECT_EQ(c.expected, Text(out)) << "classic, form " << c.form;
        TbLongDateToText(sept5, c.form, out);
        EXPECT_EQ(c.expected, Text(out)) << "long, form " << c.form;
    }
    Str255 out;
    TbLongDateToText(LongSeconds(12345, 1, 2), kTbDateLong, out);
    // Beyond four digits the year shows its last four.
    EXPECT_EQ("Tuesday, January 2, 2345", Text(out));
}

TEST(ClockTest, LongTextsTakeTheNamesOfAnItl1Resource)
{
    Handle itl1 = TbHandleNewZeroed(kTbItl1Size);
    ASSERT_NE(nullptr, itl1);
    const char* const days[7] = { "dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi" };
    const char* const months[12] = { "janvier", "fevrier", "mars", "avril", "mai", "juin",
                                     "juillet", "aout", "septembre", "octobre", "novembre", "decembre" };
    // Each name has a slot of 16 bytes, a length byte and up to 15 characters. Days fill slots 0
    // to 6 and months 7 to 18, so the names end at byte 304.
    auto put = [&](int slot, const char* name) {
        uint8_t* p = reinterpret_cast<uint8_t*>(*itl1) + 16 * slot;
        p[0] = uint8_t(std::strlen(name));
        std::memcpy(p + 1, name, p[0]);
    };
    for (int i = 0; i < 7; ++i)
        put(i, days[i]);
    for (int i = 0; i < 12; ++i)
        put(7 + i, months[i]);
    // The byte right after the names sets how many letters the abbreviated form keeps: 4 turns
    // "dimanche" into "dima" and "septembre" into "sept".
    reinterpret_cast<uint8_t*>(*itl1)[304] = 4;
    const int64_t sept5 = LongSeconds(2004, 9, 5);
    Str255 out;
    TbLongDateToText(sept5, kTbDateLong, out, itl1);
    // Only the names come from the resource here; the order of the parts and the commas are those
    // of the English text.
    EXPECT_EQ("dimanche, septembre 5, 2004", Text(out));
    TbLongDateToText(sept5, kTbDateAbbreviated, out, itl1);
    EXPECT_EQ("dima, sept 5, 2004", Text(out));

    // A name longer than its room makes the whole resource unusable.
    reinterpret_cast<uint8_t*>(*itl1)[16 * 3] = 16;
    // Slot 3 holds "mercredi", which a Sunday in September never needs, yet its length of 16
    // against 15 bytes of room brings back the English names for the day and the month.
    TbLongDateToText(sept5, kTbDateLong, out, itl1);
    EXPECT_EQ("Sunday, September 5, 2004", Text(out));
    // So does a short one.
    TbHandleSetSize(itl1, 100);
    TbLongDateToText(sept5, kTbDateLong, out, itl1);
    EXPECT_EQ("Sunday, September 5, 2004", Text(out));
    TbHandleDispose(itl1);
}

TEST(ClockTest, CurrentTimeAgreesOnBothClocks)
{
    // The classic clock is read between two readings of the long one, so a second that ticks over
    // in between cannot fail the test. The comparison holds as long as the present lies inside the
    // classic range.
    const int64_t before = TbLongClockGet();
    const uint32_t classic = TbClockGet();
    const int64_t after = TbLongClockGet();
    EXPECT_GE(int64_t(classic), before);
    EXPECT_LE(int64_t(classic), after);
    TbLongDateRecord now;
    TbLongSecondsToDate(after, &now);
    // A lower bound on the year catches a clock that counts from the wrong zero point, which the
    // comparison of the two clocks alone would miss if both were off alike.
    EXPECT_GE(now.year, 2024);
}

} // namespace
