/*
 * Checks the calendar and clock arithmetic of the date and hour values, mostly with tables of
 * inputs and expected results. Dates go through two linear scales, a day number and a count of
 * seconds from 1 January of year 0, and are converted both ways. A DateRecord is stored as given
 * until an operation normalises it, so several tests start from impossible dates such as day 0 on
 * purpose. The null flag is state of its own: the conversions and part setters tested here leave
 * it alone, while setting from the clock clears it.
 */
#include "framework/core/VScalars.h"

#include "tests/framework/core/DisplaySettingsFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

// Found by argument lookup, so that failures print d/m/y.
static std::ostream& operator<<(std::ostream& out, const DateRecord& d)
{
    return out << d.day << "/" << d.month << "/" << d.year;
}

namespace {

DateRecord Normalized(DateRecord d)
{
    // The constructor keeps the record unchanged, so Normalize sees the raw fields.
    VDate date(d);
    date.Normalize();
    DateRecord out;
    return date.GetDate(out);
}

TEST(Calendar, NormalizeCarriesDaysAndMonths)
{
    struct Case {
        DateRecord in, out;
    };
    // Months carry into years before the days are counted. {0, 13, 2000} becomes day 0 of January
    // 2001, which is 31 December 2000. {31, 2, 2001} runs 3 days past the 28 of February and gives
    // 3 March.
    const Case cases[] = {
        { { 0, 3, 2000 }, { 29, 2, 2000 } },   // day 0: last day of the previous month
        { { 0, 3, 1900 }, { 28, 2, 1900 } },   // 1900 is no leap year
        { { 0, 1, 2000 }, { 31, 12, 1999 } },
        { { 0, 13, 2000 }, { 31, 12, 2000 } },
        { { 31, 2, 2001 }, { 3, 3, 2001 } },   // days count on past the month
        { { 1, 13, 2000 }, { 1, 1, 2001 } },
        { { 1, 25, 2000 }, { 1, 1, 2002 } },
        { { 10, 0, 2000 }, { 10, 12, 1999 } }, // month 0: December of the year before
        { { 10, -1, 2000 }, { 10, 11, 1999 } },
        { { 366, 1, 2000 }, { 31, 12, 2000 } },
        { { 29, 2, 2000 }, { 29, 2, 2000 } },
        { { 1, 1, 0 }, { 1, 1, 0 } },
        { { 0, 0, 0 }, { 0, 0, 0 } },           // the empty date stays empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(Normalized(c.in), c.out) << c.in;
}

TEST(Calendar, DayNumbersAndSeconds)
{
    struct Case {
        DateRecord date;
        int32_t dayNumber;
        int64_t seconds;
    };
    // Seconds are (day number - 1721059) * 86400. For 1 January 1970 that is 719528 days, or
    // 62167219200 seconds. 1 March of year 0 lies 31 + 29 = 60 days in.
    const Case cases[] = {
        { { 1, 1, 0 }, 1721059, 0 },
        { { 1, 3, 0 }, 1721119, 60LL * 86400 }, // year 0 is a leap year
        { { 1, 1, 1970 }, 2440587, 62167219200LL },
        { { 1, 1, 2000 }, 2451544, 63113904000LL },
        { { 29, 2, 2000 }, 2451603, 63113904000LL + 59 * 86400LL },
        { { 31, 12, 9999 }, 5373483, (5373483LL - 1721059) * 86400 },
    };
    for (const Case& c : cases) {
        VDate date(c.date);
        EXPECT_EQ(date.DayNumber(), c.dayNumber) << c.date;
        EXPECT_EQ(date.ToSeconds(), c.seconds) << c.date;

        VDate back;
        back.FromDayNumber(c.dayNumber);
        DateRecord d;
        EXPECT_EQ(back.GetDate(d), c.date) << c.date;
        // Clearing drops the result of FromDayNumber, so the next check cannot pass on a date left
        // over from it.
        back.Clear();
        back.DateFromSeconds(c.seconds);
        EXPECT_EQ(back.GetDate(d), c.date) << c.date;
    }
}

TEST(Calendar, DateFromSecondsTruncatesTowardZero)
{
    struct Case {
        int64_t seconds;
        DateRecord date;
    };
    // Whole days are taken by a division that drops the remainder toward zero. -86399 / 86400 is
    // 0, so the last day before year 0 also reads as 1 January of year 0, where rounding down
    // would give the day before.
    const Case cases[] = {
        { -1, { 1, 1, 0 } },
        { -86399, { 1, 1, 0 } },
        { 86399, { 1, 1, 0 } },
        { 86400, { 2, 1, 0 } },
        { 63113904000LL + 86399, { 1, 1, 2000 } },
    };
    for (const Case& c : cases) {
        VDate date;
        date.SetNull(true);
        date.DateFromSeconds(c.seconds);
        DateRecord d;
        EXPECT_EQ(date.GetDate(d), c.date) << c.seconds;
        EXPECT_TRUE(date.IsNull()) << "the null flag is left as it is";
    }
}

TEST(Calendar, IsValid)
{
    struct Case {
        DateRecord date;
        bool valid;
    };
    // Year 0 is refused here although the conversions accept it; 31 December of year 1 passes.
    // 1900 is divisible by 100 but not by 400, so its 29 February is invalid.
    const Case cases[] = {
        { { 29, 2, 1900 }, false }, { { 29, 2, 2000 }, true }, { { 29, 2, 2004 }, true },
        { { 29, 2, 2001 }, false }, { { 1, 1, 0 }, false },    { { 31, 4, 2000 }, false },
        { { 30, 4, 2000 }, true },  { { 0, 1, 2000 }, false }, { { 1, 13, 2000 }, false },
        { { 31, 12, 1 }, true },    { { 0, 0, 0 }, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(VDate(c.date).IsValid(), c.valid) << c.date;
}

TEST(Calendar, DayOfWeekIsContinuousArithmetic)
{
    struct Case {
        DateRecord date;
        int32_t weekday; // 0 Sunday
    };
    // The rows agree with (day number + 2) mod 7: 2451544 leaves 4, so 1 January 2000 is 6, a
    // Saturday. The unnormalised {0, 3, 2000} gives the same weekday as 29 February 2000.
    const Case cases[] = {
        { { 1, 1, 2000 }, 6 },  { { 29, 2, 2000 }, 2 }, { { 1, 1, 1970 }, 4 },
        // outside the C library's clock range too
        { { 1, 1, 1900 }, 1 },  { { 4, 7, 1776 }, 4 },  { { 1, 1, 1 }, 1 },
        { { 31, 12, 9999 }, 5 }, { { 0, 3, 2000 }, 2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(VDate(c.date).GetDayOfWeek(), c.weekday) << c.date;
}

TEST(Calendar, ArithmeticOperations)
{
    VDate date(DateRecord{ 31, 1, 2000 });
    // The arguments are years, months, days, the reverse of a DateRecord. 31 January plus one
    // month is 31 February, which runs on to 2 March in a leap year. One year more and 2 days less
    // then make day 0 of March 2001, or 28 February.
    date.AddToDate(0, 1, 0);
    DateRecord d;
    EXPECT_EQ(date.GetDate(d), (DateRecord{ 2, 3, 2000 }));
    date.AddToDate(1, 0, -2);
    EXPECT_EQ(date.GetDate(d), (DateRecord{ 28, 2, 2001 }));

    // The seconds count from 1 January of the given year: 59 days on, past 31 in January and 28 in
    // February, is the 29th.
    date.FromSecondsInYear(59 * 86400LL, 2000);
    EXPECT_EQ(date.GetDate(d), (DateRecord{ 29, 2, 2000 }));

    VDate later(DateRecord{ 2, 1, 2000 });
    EXPECT_EQ(later.DiffSeconds(VDate(DateRecord{ 1, 1, 2000 })), 86400);
    // The year decides first, then the month, then the day. 2 January 2000 is later than 1
    // February 1999 despite the lower month, and earlier than 1 February 2000 despite the higher
    // day.
    EXPECT_EQ(later.CompareDates(DateRecord{ 1, 2, 1999 }), 1);
    EXPECT_EQ(later.CompareDates(DateRecord{ 1, 2, 2000 }), -1);
    EXPECT_EQ(later.CompareDates(DateRecord{ 2, 1, 2000 }), 0);

    // The field setters store as given and keep the null flag.
    later.SetNull(true);
    later.SetDay(31);
    later.SetMonth(2);
    later.SetYear(2001);
    EXPECT_EQ(later.GetDate(d), (DateRecord{ 31, 2, 2001 }));
    EXPECT_TRUE(later.IsNull());
}

TEST(DateValue, AssignmentsNormalize)
{
    VDate source(DateRecord{ 0, 3, 2000 });
    VDate target;
    target.FromSameKind(source);
    DateRecord d;
    EXPECT_EQ(target.GetDate(d), (DateRecord{ 29, 2, 2000 }));

    target.FromDate(DateRecord{ 1, 13, 2000 });
    EXPECT_EQ(target.GetDate(d), (DateRecord{ 1, 1, 2001 }));

    // The source still holds day 0, as FromSameKind normalised only the target. That lets the null
    // copy show whether the raw fields pass through.
    source.SetNull(true);
    target.CopyValueFrom(source);
    EXPECT_TRUE(target.IsNull());
    EXPECT_EQ(target.GetDate(d), (DateRecord{ 0, 3, 2000 })) << "a null copy is not normalised";
}

TEST(DateValue, ISOForms)
{
    EXPECT_EQ(DateToISOText(DateRecord{ 5, 7, 2003 }), "2003-07-05T00:00:00");
    EXPECT_EQ(DateToISOText(DateRecord{}), "0000-00-00T00:00:00");
    struct Case {
        const char* text;
        DateRecord date;
    };
    // The time after the T is ignored and may be absent. A date that does not exist gives the
    // empty date and is not carried on: 30 February does not become 1 March.
    const Case cases[] = {
        { "2004-02-30T00:00:00", { 0, 0, 0 } },
        { "2004-02-29T10:00:00", { 29, 2, 2004 } },
        { "1999-12-31", { 31, 12, 1999 } },
        { "2004-02", { 0, 0, 0 } },
        { "", { 0, 0, 0 } },
        { "abcd-ef-ghT", { 0, 0, 0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateFromISOText(c.text), c.date) << c.text;
}

TEST(HourValue, PartsTakeTheSignOfTheSeconds)
{
    struct Case {
        int32_t seconds, hours, minutes, secs;
    };
    // The parts come from truncating division, so their signs agree and they add up again: -3661
    // is -1 hour, -1 minute, -1 second. Hours do not wrap at 24, so 90000 seconds are 25 hours.
    const Case cases[] = {
        { 3661, 1, 1, 1 },
        { -3661, -1, -1, -1 },
        { 59, 0, 0, 59 },
        { 90000, 25, 0, 0 },
        { -59, 0, 0, -59 },
    };
    for (const Case& c : cases) {
        VHour hour(c.seconds);
        EXPECT_EQ(hour.GetHours(), c.hours) << c.seconds;
        EXPECT_EQ(hour.GetMinutes(), c.minutes) << c.seconds;
        EXPECT_EQ(hour.GetSeconds(), c.secs) << c.seconds;
    }
}

TEST(HourValue, PartSettersKeepTheOtherPartsAndTheNullFlag)
{
    VHour hour(3661);
    hour.SetNull(true);
    // 3661 is 1:01:01. Minutes 30 give 3600 + 1800 + 1 = 5401, hours 2 give 7200 + 1801 = 9001,
    // and seconds 59 give 9000 + 59 = 9059.
    hour.SetMinutes(30);
    EXPECT_EQ(hour.GetHour(), 5401);
    hour.SetHours(2);
    EXPECT_EQ(hour.GetHour(), 9001);
    hour.SetSeconds(59);
    EXPECT_EQ(hour.GetHour(), 9059);
    EXPECT_TRUE(hour.IsNull());
}

// The setters compute wide and keep the low 32 bits, so extreme times wrap instead of overflowing.
TEST(HourValue, SettersWrapAtTheExtremes)
{
    enum Field { kHours, kMinutes, kSeconds };
    struct Case {
        int32_t start;
        Field field;
        int16_t value;
        int32_t expected;
    };
    // INT32_MAX is 596523 hours, 14 minutes, 7 seconds. With 32767 minutes the sum is 2147482800 +
    // 1966020 + 7 = 2149448827, which wraps to -2145518469. The two hour rows do not wrap, because
    // the huge old hours are replaced and the result fits.
    const Case cases[] = {
        { INT32_MAX, kMinutes, INT16_MAX, -2145518469 },
        { INT32_MAX, kHours, INT16_MAX, 117962047 },
        { INT32_MAX, kSeconds, INT16_MAX, -2147450889 },
        { INT32_MIN, kMinutes, INT16_MIN, 2145518408 },
        { INT32_MIN, kHours, INT16_MIN, -117965648 },
        { INT32_MIN, kSeconds, INT16_MIN, 2147450888 },
    };
    for (const Case& c : cases) {
        VHour hour(c.start);
        if (c.field == kHours)
            hour.SetHours(c.value);
        else if (c.field == kMinutes)
            hour.SetMinutes(c.value);
        else
            hour.SetSeconds(c.value);
        EXPECT_EQ(hour.GetHour(), c.expected) << c.start << " field " << c.field << " value " << c.value;
    }
}

TEST(DateValue, SecondsInYearWrapAtTheExtremes)
{
    struct Case {
        int64_t seconds;
        int16_t year;
        int64_t wrapped;
    };
    // The start of the year is added to the seconds modulo 2 to the power 64. Year 2000 starts at
    // 63113904000, so INT64_MAX plus that lands on INT64_MIN + 63113904000 - 1.
    const Case cases[] = {
        { INT64_MAX, 2000, INT64_MIN + 63113904000LL - 1 },
        { INT64_MIN, -2, INT64_MAX - 366 * 86400LL + 1 },
    };
    for (const Case& c : cases) {
        VDate inYear;
        inYear.FromSecondsInYear(c.seconds, c.year);
        VDate direct;
        // Feeding the wrapped sum straight to DateFromSeconds pins down the addition only. What
        // such a far count means as a date is left open.
        direct.DateFromSeconds(c.wrapped);
        DateRecord a, b;
        EXPECT_EQ(inYear.GetDate(a), direct.GetDate(b)) << c.seconds << " in " << c.year;
    }
}

TEST(HourValue, ISOForms)
{
    testsupport::ScopedDisplaySettings display;
    // 10 * 3600 + 20 * 60 + 30 = 37230. The date part has no influence, and missing minutes and
    // seconds count as zero.
    EXPECT_EQ(TimeFromISOText("2004-02-29T10:20:30"), 37230);
    EXPECT_EQ(TimeFromISOText("00-00-0000T01:02:03"), 3723);
    EXPECT_EQ(TimeFromISOText("2004-02-29T10"), 36000);
    EXPECT_EQ(TimeFromISOText(""), 0);
    EXPECT_EQ(TimeToISOText(3723), "00-00-0000T01:02:03");
}

TEST(ClockValues, NowAndTodayComeFromTheLocalClock)
{
    // The clock is read before SetToday, so the year under test can be equal or later but not
    // earlier.
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);

    VDate today;
    today.SetNull(true);
    today.SetToday();
    EXPECT_FALSE(today.IsNull());
    DateRecord d;
    today.GetDate(d);
    // Around midnight the day may just have turned; the year and validity hold.
    EXPECT_TRUE(today.IsValid());
    EXPECT_GE(d.year, parts.tm_year + 1900);

    // Starting from -5 makes the lower bound below fail if SetNow stores nothing.
    VHour hour(-5);
    hour.SetNull(true);
    hour.SetNow();
    EXPECT_FALSE(hour.IsNull());
    EXPECT_GE(hour.GetHour(), 0);
    EXPECT_LT(hour.GetHour(), 86400);
}

} // namespace
