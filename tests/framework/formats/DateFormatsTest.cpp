/*
 * Checks conversions between dates, times and text in both directions, plus day numbers, validity
 * and ordering. The code under test reads shared settings, a word source and a date layout held in
 * a resource, so the fixture saves or resets these around each test. A test first bends the
 * setting it needs and then converts, because the settings count at the moment of the call. Text
 * crosses as length-prefixed strings, which the small helpers at the top turn into std::string and
 * back.
 */
#include "framework/formats/DateFormats.h"

#include "framework/formats/FormatSettings.h"
#include "toolbox/Clock.h"
#include "toolbox/Intl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Byte 0 holds the length and the characters start at byte 1 with no closing zero, so the length
// must be handed to std::string.
std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// The bytes live inside the object, so the converted pointer is good for as long as the object is.
// A temporary lasts to the end of the full expression, which covers its use as a call argument.
struct PStr {
    unsigned char bytes[256];
    PStr(const std::string& s)
    {
        // The length is a single byte, so a text may have at most 255 characters, which is also
        // what fits behind index 0.
        bytes[0] = uint8_t(s.size());
        std::memcpy(bytes + 1, s.data(), s.size());
    }
    operator ConstStringPtr() const { return bytes; }
};

// The words of list 149 as the tests see them.
void TimeWords(StringPtr out, int16_t list, int16_t item)
{
    static const char* const kWords[] = { "hour", "minute", "second", "hours", "minutes", "seconds",
                                          ":", "AM", "PM", "P" };
    // The result starts out empty, so another list or an item outside 1 to 10 yields an empty
    // string. Items count from 1: item 1 is "hour", item 7 the ":" and item 10 the "P".
    out[0] = 0;
    if (list != 149 || item < 1 || item > 10)
        return;
    out[0] = uint8_t(std::strlen(kWords[item - 1]));
    std::memcpy(out + 1, kWords[item - 1], out[0]);
}

DateRecord Date(int16_t day, int16_t month, int16_t year) { return DateRecord { day, month, year }; }

// Day-month-year with "/", no century preference (so base 1900, pivot 30), the long
// clock, a single-byte system and the words above; everything put back afterwards.
class DateFormatsTest : public ::testing::Test {
protected:
    // Each setter returns the value it replaces, and that is what gets saved. The reset has to
    // come before SetDateOrder, which writes into the very resource that the reset renews.
    void SetUp() override
    {
        savedStartup = SetStartupSettings(StartupSettings {});
        savedPreferences = SetFormatPreferences(FormatPreferences {});
        savedSource = SetIndexedTextSource(TimeWords);
        TbIntlResourceReset();
        SetDateOrder(1, '/');
    }
    // The date order has no saved copy: the reset is what drops the bytes that SetDateOrder wrote.
    void TearDown() override
    {
        SetStartupSettings(savedStartup);
        SetFormatPreferences(savedPreferences);
        SetIndexedTextSource(savedSource);
        TbIntlResourceReset();
    }
    // Changes the resource in place, so an order holds until the next TbIntlResourceReset. The
    // tests use orders 0 to 5.
    static void SetDateOrder(uint8_t order, char separator)
    {
        Handle intl = TbIntlResourceGet(0);
        (*intl)[kTbIntlDateOrder] = char(order);
        (*intl)[kTbIntlDateSeparator] = separator;
    }
    // Copies the current preferences and changes one field, so that other preferences set earlier
    // in a test survive.
    static void UseClassicClock(bool on)
    {
        FormatPreferences p = CurrentFormatPreferences();
        p.classicClock = on;
        SetFormatPreferences(p);
    }
    static void UseScript(int16_t script)
    {
        StartupSettings s = CurrentStartupSettings();
        s.systemScript = script;
        SetStartupSettings(s);
    }
    static std::string Shown(const DateRecord& d, int16_t kind)
    {
        Str255 out;
        DateToString(d, out, kind);
        return Text(out);
    }
    // Starts from 9/9/9 and not from zeros, so that a refused text, expected as 0/0/0, proves the
    // record was cleared and not merely left alone.
    static DateRecord Read(const std::string& text)
    {
        DateRecord d { 9, 9, 9 };
        StringToDate(PStr(text), &d);
        return d;
    }
    StartupSettings savedStartup;
    FormatPreferences savedPreferences;
    IndexedTextSource savedSource;
};

// With default preferences the window starts from 1900 and turns at 30. A preference of 20 gives
// the base 20 * 100 = 2000, and the pivot of 50 is passed on as it is.
TEST_F(DateFormatsTest, CenturyComesFromTheClockZeroPointOrThePreference)
{
    int32_t base = 0, pivot = 0;
    CenturyBaseAndPivot(&base, &pivot);
    EXPECT_EQ(1900, base);
    EXPECT_EQ(30, pivot);
    FormatPreferences p;
    p.centuryPreference = 20;
    p.centuryPivot = 50;
    SetFormatPreferences(p);
    CenturyBaseAndPivot(&base, &pivot);
    EXPECT_EQ(2000, base);
    EXPECT_EQ(50, pivot);
}

// Base 1900 and pivot 30 make a window from 1930 to 2029. The years 1930 and 2029 therefore show
// two digits, while 1929 and 2030, one step outside, show four. Kinds 7 and 15 show four digits
// even inside the window. Year 5 lies outside it and appears unpadded, and an all-zero record
// gives zeros in place of a date.
TEST_F(DateFormatsTest, NumericKindsShowTwoDigitYearsInsideTheCenturyWindow)
{
    struct Case {
        DateRecord date;
        int16_t kind;
        const char* expected;
    };
    const Case cases[] = {
        { Date(5, 9, 1929), 0, "05/09/1929" },
        { Date(5, 9, 1930), 0, "05/09/30" },
        { Date(5, 9, 2029), 0, "05/09/29" },
        { Date(5, 9, 2030), 0, "05/09/2030" },
        { Date(5, 9, 2004), 4, "05/09/04" },
        { Date(5, 9, 2004), 7, "05/09/2004" },
        { Date(5, 9, 2004), 15, "05/09/2004" },
        { Date(25, 12, 5), 0, "25/12/5" },
        { Date(0, 0, 0), 0, "00/00/00" },
        { Date(0, 0, 0), 7, "00/00/00" },
        { Date(0, 0, 0), 3, "00/00/00" },
        { Date(0, 0, 0), 8, "0000-00-00T00:00:00" },
        { Date(5, 9, 2004), 8, "2004-09-05T00:00:00" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Shown(c.date, c.kind))
            << c.date.day << "/" << c.date.month << "/" << c.date.year << " kind " << c.kind;
}

// Day 5 and month 9 differ, so a swapped pair would show. In sequence the orders are m-d-y, d-m-y,
// y-m-d, m-y-d, d-y-m and y-d-m. Kind 15 writes the full year, which keeps the way back
// independent of the century window.
TEST_F(DateFormatsTest, EveryDateOrderShowsAndReadsBack)
{
    const char* const shown[6] = { "09-05-2004", "05-09-2004", "2004-09-05", "09-2004-05", "05-2004-09",
                                   "2004-05-09" };
    for (uint8_t order = 0; order < 6; ++order) {
        SetDateOrder(order, '-');
        EXPECT_EQ(shown[order], Shown(Date(5, 9, 2004), 15)) << "order " << int(order);
        EXPECT_EQ(Date(5, 9, 2004), Read(shown[order])) << "order " << int(order);
    }
}

// Short years are completed through the same window: 29 is below the pivot and becomes 2029, 30
// becomes 1930 and 0 becomes 2000. The ISO text is read year first although the fixture's order is
// day first. In the last case the 20 characters kept are all zeros, so the year counts as 0 and
// 2004 is never seen.
TEST_F(DateFormatsTest, StringToDateCompletesYearsAndRefusesMissingParts)
{
    struct Case {
        const char* text;
        DateRecord expected;
    };
    const Case cases[] = {
        { "5/9/29", Date(5, 9, 2029) },
        { "5/9/30", Date(5, 9, 1930) },
        { "05.09.2004", Date(5, 9, 2004) },
        { "on 5 Sep 2004", Date(0, 0, 0) },       // two groups only
        { "5 9 2004 and more 7", Date(5, 9, 2004) },
        { "abc", Date(0, 0, 0) },
        { "0/0/0", Date(0, 0, 0) },
        { "0/9/2004", Date(0, 0, 0) },
        { "31/13/2004", Date(31, 13, 2004) },     // no range test here
        { "5/9/0", Date(5, 9, 2000) },
        { "99999/1/2004", Date(0, 0, 0) },        // beyond the record's 16 bits
        { "2004-09-05T10:20:30", Date(5, 9, 2004) },
        { "5/9/000000000000000000002004", Date(5, 9, 2000) }, // a group keeps 20 characters
    };
    for (const Case& c : cases) {
        const DateRecord d = Read(c.text);
        EXPECT_EQ(c.expected, d) << c.text << " gives " << d.day << "/" << d.month << "/" << d.year;
    }
    // A preference of 20 moves the window, so the same "30" that gave 1930 above now gives 2030.
    FormatPreferences p;
    p.centuryPreference = 20;
    SetFormatPreferences(p);
    EXPECT_EQ(Date(5, 9, 2030), Read("5/9/30"));
}

// Kinds 1 to 3 put the month first even though the fixture set day-month-year, so SetDateOrder has
// no effect on them. The loop ends with the classic clock on, hence the switch back before year
// 12345. Kind 1 keeps the last four digits of that year, 2345.
TEST_F(DateFormatsTest, SystemKindsUseTheClockInUse)
{
    for (bool classic : { false, true }) {
        UseClassicClock(classic);
        SCOPED_TRACE(classic ? "classic clock" : "long clock");
        EXPECT_EQ("9/5/2004", Shown(Date(5, 9, 2004), 1));
        EXPECT_EQ("Sun, Sep 5, 2004", Shown(Date(5, 9, 2004), 2));
        EXPECT_EQ("Sunday, September 5, 2004", Shown(Date(5, 9, 2004), 3));
    }
    // Only the long clock reaches past 9999, and kind 3 then shows the whole year.
    UseClassicClock(false);
    EXPECT_EQ("Tuesday, January 2, 12345", Shown(Date(2, 1, 12345), 3));
    EXPECT_EQ("1/2/2345", Shown(Date(2, 1, 12345), 1));
}

// Kind 5 is the long form and the others tried here share the short one, 42 included. Script 1
// changes both: the weekday goes, and the month is cut to four letters where the other form has
// three.
TEST_F(DateFormatsTest, OtherKindsUseEnglishTextsOnScriptOneElseTheLongForms)
{
    EXPECT_EQ("Sunday, September 5, 2004", Shown(Date(5, 9, 2004), 5));
    for (int16_t kind : { 6, 9, 14, 42 })
        EXPECT_EQ("Sun, Sep 5, 2004", Shown(Date(5, 9, 2004), kind)) << kind;
    EXPECT_EQ("Tue, Jan 2, 12345", Shown(Date(2, 1, 12345), 6));
    UseScript(1);
    EXPECT_EQ("September 5, 2004", Shown(Date(5, 9, 2004), 5));
    EXPECT_EQ("Sept 5, 2004", Shown(Date(5, 9, 2004), 6));
}

// "September" is cut to "Sept", while "May" is shorter than four letters and stays whole. Months 0
// and 13 have no name, but the blank after it is still written, which explains the leading space.
// The last argument asks for the full name.
TEST_F(DateFormatsTest, EnglishDateTextKeepsFourLettersOfTheMonth)
{
    const std::pair<DateRecord, const char*> cases[] = {
        { Date(5, 9, 2004), "Sept 5, 2004" }, { Date(1, 5, 2004), "May 1, 2004" },
        { Date(1, 13, 2004), " 1, 2004" }, { Date(1, 0, 2004), " 1, 2004" },
    };
    for (const auto& [date, expected] : cases) {
        Str255 out;
        EnglishDateText(out, date, false);
        EXPECT_EQ(expected, Text(out));
    }
    Str255 out;
    EnglishDateText(out, Date(5, 9, 2004), true);
    EXPECT_EQ("September 5, 2004", Text(out));
}

// 3661 is 3600 + 60 + 1, one of each unit. Worded kinds skip hours and minutes that are zero but
// keep their last unit, so 3600 reads "1 hour 0 second". Kind 4 drops the seconds and 30 becomes
// "0 minutes". Kind 5 does cut to a day: 90120 - 86400 = 3720, which is 1:02 AM. A minus sign
// stands once, in front. Kind 99 comes out like kind 7.
TEST_F(DateFormatsTest, TimeKinds)
{
    struct Case {
        int32_t seconds;
        int16_t kind;
        const char* expected;
    };
    const Case cases[] = {
        { 3661, 0, "01:01:01" },
        { 90061, 1, "25:01:01" },  // hours are not cut to a day
        { 3661, -3, "01:01:01" },
        { -3661, 0, "-01:01:01" },
        { 3661, 2, "01:01" },
        { 3661, 3, "1 hour 1 minute 1 second" },
        { 0, 3, "0 second" },
        { 1, 3, "1 second" },
        { 7322, 3, "2 hours 2 minutes 2 seconds" },
        { 3600, 3, "1 hour 0 second" },
        { 3661, 4, "1 hour 1 minute" },
        { 30, 4, "0 minutes" },
        { -3661, 3, "-1 hour 1 minute 1 second" },
        { 0, 5, "12:00 AM" },
        { 43200, 5, "12:00 PM" },
        { 46800, 5, "1:00 PM" },
        { 90000 + 120, 5, "1:02 AM" },
        { 3661, 6, "0000-00-00T01:01:01" },
        { 0, 6, "0000-00-00T00:00:00" },
        { 3661, 7, "1:1:1" },
        { 36000, 99, "10:0:0" },
    };
    for (const Case& c : cases) {
        Str255 out;
        TimeToString(c.seconds, out, c.kind);
        EXPECT_EQ(c.expected, Text(out)) << c.seconds << " kind " << c.kind;
    }
}

// A value out of range is still added up and merely flagged: "0:75:00" gives 75 * 60 = 4500 with a
// valid flag of 0. Hours have no such limit, so "100:00" is valid. A lone "5" counts as hours.
// "12:30 AM" drops the twelve hours, and "13:00 PM" gets no further twelve.
TEST_F(DateFormatsTest, StringToTimeReadsGroupsAndMarkers)
{
    struct Case {
        const char* text;
        int32_t seconds;
        int16_t valid;
    };
    const Case cases[] = {
        { "1:15:30", 4530, 1 },
        { "0:75:00", 4500, 0 },
        { "0:00:60", 60, 0 },
        { "100:00", 360000, 1 },
        { "12:30 AM", 1800, 1 },
        { "12:30 PM", 45000, 1 },
        { "1:30 PM", 48600, 1 },
        { "1:30 P", 48600, 1 },
        { "1:30 p", 48600, 1 },
        { "13:00 PM", 46800, 1 },
        { "5", 18000, 1 },
        { "", 0, 1 },
        { "2004-09-05T10:20:30", 37230, 1 },
    };
    for (const Case& c : cases) {
        // Neither -1 nor 7 is expected by a case, so an output that was not written shows up at
        // once.
        int32_t seconds = -1;
        TimeParseValid = 7;
        StringToTime(PStr(c.text), &seconds);
        EXPECT_EQ(c.seconds, seconds) << c.text;
        EXPECT_EQ(c.valid, TimeParseValid) << c.text;
    }
}

// Writing keeps the last four digits of the year and the time within one day: 12004 becomes 2004,
// and 86400 + 61 becomes 00:01:01. Reading is strict about length, separators and digits.
TEST_F(DateFormatsTest, IsoFormsBothWays)
{
    Str255 out;
    DateTimeToIso(Date(5, 9, 2004), out, 37230);
    EXPECT_EQ("2004-09-05T10:20:30", Text(out));
    DateTimeToIso(Date(5, 9, 12004), out, 86400 + 61);
    EXPECT_EQ("2004-09-05T00:01:01", Text(out));

    DateRecord d;
    int32_t seconds = 0;
    EXPECT_TRUE(IsoToDateTime(PStr("2004-09-05T10:20:30"), &d, &seconds));
    EXPECT_EQ(Date(5, 9, 2004), d);
    EXPECT_EQ(37230, seconds);
    // Both outputs still hold the successful result from above, so the first refused text proves
    // that failure sets them to zero.
    for (const char* bad : { "2004-09-05 10:20:30", "2004-09-05T10:20:3", "2004-09-05T10:20:300", "2004/09/05T10:20:30",
                             "2004-09-0xT10:20:30", "" }) {
        EXPECT_FALSE(IsoToDateTime(PStr(bad), &d, &seconds)) << bad;
        EXPECT_EQ(Date(0, 0, 0), d);
        EXPECT_EQ(0, seconds);
    }
}

// Day 0 is 1 January 1904. That year has 366 days, so 1 January 1905 is day 366, and earlier dates
// are negative. For 5 September 2004, 100 years with 25 leap days make 36525, and 248 further days
// give 36773, the same on both clocks.
TEST_F(DateFormatsTest, DayNumbersCountFromTheClockZeroPoint)
{
    double days = -1;
    DateToDayNumber(Date(1, 1, 1904), &days);
    EXPECT_EQ(0.0, days);
    DateToDayNumber(Date(1, 1, 1905), &days);
    EXPECT_EQ(366.0, days);
    DateToDayNumber(Date(31, 12, 1903), &days);
    EXPECT_EQ(-1.0, days);
    DateRecord d;
    DayNumberToDate(366, &d);
    EXPECT_EQ(Date(1, 1, 1905), d);
    DayNumberToDate(-1, &d);
    EXPECT_EQ(Date(31, 12, 1903), d);
    for (bool classic : { false, true }) {
        UseClassicClock(classic);
        DateToDayNumber(Date(5, 9, 2004), &days);
        EXPECT_EQ(36773.0, days);
        DayNumberToDate(days, &d);
        EXPECT_EQ(Date(5, 9, 2004), d);
    }
}

// The year 1900 divides by 100 but not by 400, so it has no 29 February, while 2000 has one. Years
// run from 0 to 22000. Validity accepts a zero year and the all-zero record but refuses a zero day
// beside a set year; completeness needs all three parts.
TEST_F(DateFormatsTest, ValidDates)
{
    const std::pair<DateRecord, bool> cases[] = {
        { Date(29, 2, 1900), false }, { Date(29, 2, 2000), true }, { Date(29, 2, 2004), true },
        { Date(29, 2, 2003), false }, { Date(31, 4, 2004), false }, { Date(30, 4, 2004), true },
        { Date(31, 12, 22000), true }, { Date(1, 1, 22001), false }, { Date(1, 1, -1), false },
        { Date(0, 0, 0), true }, { Date(5, 9, 0), true }, { Date(0, 9, 2004), false }, { Date(1, 13, 2004), false },
    };
    for (const auto& [date, valid] : cases)
        EXPECT_EQ(valid, IsValidCalendarDate(date)) << date.day << "/" << date.month << "/" << date.year;
    EXPECT_TRUE(IsCompleteDateRecord(Date(5, 9, 2004)));
    EXPECT_FALSE(IsCompleteDateRecord(Date(5, 0, 2004)));
    EXPECT_FALSE(IsCompleteDateRecord(Date(5, 9, 0)));
}

// Mind the argument order. DateIsBefore and DateIsAfter ask about the first date, but the two
// "OrSame" functions ask about the second: DateIsAfterOrSame(earlier, later) is true. The earlier
// date has the larger day and month, so a comparison that did not rank the year first would fail.
TEST_F(DateFormatsTest, ComparisonsRankDayMonthAndYear)
{
    const DateRecord earlier = Date(31, 12, 2003), later = Date(1, 1, 2004);
    EXPECT_TRUE(DateIsBefore(earlier, later));
    EXPECT_FALSE(DateIsBefore(later, earlier));
    EXPECT_TRUE(DateIsAfter(later, earlier));
    EXPECT_TRUE(DateIsAfterOrSame(earlier, later));
    EXPECT_TRUE(DateIsAfterOrSame(later, later));
    EXPECT_TRUE(DateIsBeforeOrSame(later, earlier));
    EXPECT_FALSE(DateIsBeforeOrSame(earlier, later));
    EXPECT_TRUE(EqualObjectRefs(later, Date(1, 1, 2004)));
    EXPECT_FALSE(EqualObjectRefs(later, Date(1, 1, 2005)));
}

// The clock is read on both sides of the call because midnight may fall in between, and either day
// is then right. The year modulo 128 takes the low 7 bits, the month the next 4 and the day the
// top 5. For 5 September 2004 that is 84 + 1152 + 10240 = 11476.
TEST_F(DateFormatsTest, CurrentDatePackedFromTheClock)
{
    TbDateTimeRecord before, after;
    TbClockToDateRecord(TbClockGet(), &before);
    uint16_t packed = 0;
    CurrentDatePacked16(&packed);
    TbClockToDateRecord(TbClockGet(), &after);
    auto pack = [](const TbDateTimeRecord& r) { return uint16_t((r.year % 128) | (r.month << 7) | (r.day << 11)); };
    EXPECT_TRUE(packed == pack(before) || packed == pack(after));
}

} // namespace
