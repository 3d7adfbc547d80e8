// The clock of the toolbox layer: calendar arithmetic on local seconds since 1904.
#include "toolbox/Clock.h"

#include "toolbox/Memory.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The count holds no leap seconds, so a day has this one fixed length, and a day number times this
// value is its midnight.
constexpr int64_t kSecondsPerDay = 86400;

// Rounds towards minus infinity where C++ division truncates towards zero: one is taken off when a
// remainder is left and the signs differ. FloorDiv(-1, 86400) is -1 and FloorMod(-1, 86400) is
// 86399, so the second before the zero point falls on the previous day. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// The day count of a valid year/month/day relative to 1 January 1970 (years that
// start in March, so that the leap day comes last).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // January and February count as the last months of the year before.
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    // Days since 1 March: 1 January gives m = 1, hence month 10, (153 * 10 + 2) / 5 = 306, plus 0.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 Gregorian years have 146097 days; 719468 moves the origin from 1 March of year 0 to 1
    // January 1970.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* year, int32_t* month, int32_t* day)
{
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes out the leap days so that the division by 365 cannot run into the next year. The last
    // day of an era, 146096, gives (146096 - 100 + 4 - 1) / 365 = 399, not 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month formula of DaysFromCivil, March being 0: day 306 gives 1532 / 153 = 10,
    // which is January.
    const int64_t mp = (5 * doy + 2) / 153;
    *day = int32_t(doy - (153 * mp + 2) / 5 + 1);
    *month = int32_t(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2);
}

// This is -24107, negative because 1904 lies before 1970; SecondsOf subtracts it and CivilOf adds
// it back.
const int64_t kZeroPointDays = DaysFromCivil(1904, 1, 1);

// Seconds since the zero point of a record, normalised (see the header).
int64_t SecondsOf(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second)
{
    // Month 13 of 2004 becomes January 2005, and month 0 becomes December 2003. The year must be
    // carried first, since the next line overwrites the month.
    year += FloorDiv(month - 1, 12);
    month = FloorMod(month - 1, 12) + 1;
    // The day is added as a plain offset from the first of the month, so it needs no range check:
    // 31 April comes out as 1 May.
    const int64_t days = DaysFromCivil(year, month, 1) + (day - 1) - kZeroPointDays;
    return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

struct Civil {
    int64_t year;
    int32_t month, day, hour, minute, second, dayOfWeek, dayOfYear;
};

// Splits the count into a day number and the seconds within that day. Floor division keeps the
// rest in 0..86399 for negative counts too: -1 is 31 December 1903, 23:59:59.
Civil CivilOf(int64_t seconds)
{
    Civil c;
    const int64_t days = FloorDiv(seconds, kSecondsPerDay) + kZeroPointDays;
    const int64_t rest = FloorMod(seconds, kSecondsPerDay);
    CivilFromDays(days, &c.year, &c.month, &c.day);
    c.hour = int32_t(rest / 3600);
    c.minute = int32_t(rest / 60 % 60);
    c.second = int32_t(rest % 60);
    // 1 January 1970 was a Thursday (5 when Sunday is 1).
    c.dayOfWeek = int32_t(FloorMod(days + 4, 7)) + 1;
    // Needs c.year, which CivilFromDays has filled in above.
    c.dayOfYear = int32_t(days - DaysFromCivil(c.year, 1, 1)) + 1;
    return c;
}

// Keeps the low 16 bits, so a year outside the field wraps: 40000 becomes -25536.
int16_t Cut16(int64_t v) { return int16_t(uint16_t(uint64_t(v))); }

// Reads the host's local calendar fields and counts them again with SecondsOf, so the result jumps
// when the local time does, as at a daylight saving change. A failed conversion gives 0, the zero
// point itself.
int64_t LocalNowSeconds()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local {};
    if (localtime_r(&now, &local) == nullptr)
        return 0;
    return SecondsOf(int64_t(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec);
}

// Sunday comes first because DateText indexes with dayOfWeek - 1.
const char* const kDayNames[7] = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };
const char* const kMonthNames[12] = { "January", "February", "March", "April", "May", "June",
                                      "July", "August", "September", "October", "November", "December" };

struct Names {
    std::string days[7];
    std::string months[12];
    int abbreviation = 3;
};

Names EnglishNames()
{
    Names n;
    for (int i = 0; i < 7; ++i)
        n.days[i] = kDayNames[i];
    for (int i = 0; i < 12; ++i)
        n.months[i] = kMonthNames[i];
    return n;
}

// The names of an 'itl1' resource; the English ones unless every field is sound.
Names NamesOf(Handle itl1)
{
    // The size check comes before any byte is read, so the fixed offsets below, up to 304, lie
    // inside the resource.
    if (itl1 == nullptr || !TbHandleIsValid(itl1) || *itl1 == nullptr || TbHandleGetSize(itl1) < kTbItl1Size)
        return EnglishNames();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*itl1);
    Names n;
    for (int i = 0; i < 19; ++i) {
        const uint8_t* s = p + 16 * i;
        // A length above 15 would reach into the next 16-byte slot. One bad field rejects the
        // whole table, so English and resource names are never mixed.
        if (s[0] > 15)
            return EnglishNames();
        std::string name(reinterpret_cast<const char*>(s + 1), s[0]);
        if (i < 7)
            n.days[i] = name;
        else
            n.months[i - 7] = name;
    }
    n.abbreviation = p[304];
    if (n.abbreviation < 1 || n.abbreviation > 15)
        return EnglishNames();
    return n;
}

// Year 10005 shows as "0005": the padding keeps four digits.
std::string YearText(int64_t year)
{
    if (year > 9999) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%04d", int(year % 10000));
        return buffer;
    }
    return std::to_string(year);
}

void DateText(int64_t seconds, int16_t form, StringPtr out, const Names& names)
{
    const Civil c = CivilOf(seconds);
    std::string text;
    switch (form) {
    case kTbDateLong:
        text = names.days[c.dayOfWeek - 1] + ", " + names.months[c.month - 1] + " " + std::to_string(c.day) + ", " +
               YearText(c.year);
        break;
    // substr stops at the end of a shorter name, so "May" stays whole when 5 characters are kept.
    case kTbDateAbbreviated:
        text = names.days[c.dayOfWeek - 1].substr(0, size_t(names.abbreviation)) + ", " +
               names.months[c.month - 1].substr(0, size_t(names.abbreviation)) + " " + std::to_string(c.day) + ", " +
               YearText(c.year);
        break;
    default:
        text = std::to_string(c.month) + "/" + std::to_string(c.day) + "/" + YearText(c.year);
        break;
    }
    if (text.size() > 255)
        text.resize(255);
    // The length byte goes in front of the characters; no terminating zero is written.
    out[0] = uint8_t(text.size());
    std::memcpy(out + 1, text.data(), text.size());
}

} // namespace

// Both clocks read the same count; this one keeps its low 32 bits.
uint32_t TbClockGet() { return uint32_t(uint64_t(LocalNowSeconds())); }
int64_t TbLongClockGet() { return LocalNowSeconds(); }

void TbClockToDateRecord(uint32_t seconds, TbDateTimeRecord* date)
{
    // An unsigned count cannot lie before 1904, so the year always fits its 16-bit field here.
    const Civil c = CivilOf(int64_t(seconds));
    *date = { Cut16(c.year), int16_t(c.month), int16_t(c.day), int16_t(c.hour), int16_t(c.minute),
              int16_t(c.second), int16_t(c.dayOfWeek) };
}

void TbDateRecordToClock(const TbDateTimeRecord* date, uint32_t* seconds)
{
    *seconds = uint32_t(uint64_t(SecondsOf(date->year, date->month, date->day, date->hour, date->minute, date->second)));
}

void TbLongSecondsToDate(int64_t seconds, TbLongDateRecord* date)
{
    const Civil c = CivilOf(seconds);
    *date = { Cut16(c.year), int16_t(c.month), int16_t(c.day), int16_t(c.hour), int16_t(c.minute),
              int16_t(c.second), int16_t(c.dayOfWeek), int16_t(c.dayOfYear) };
}

void TbLongDateToSeconds(const TbLongDateRecord* date, int64_t* seconds)
{
    *seconds = SecondsOf(date->year, date->month, date->day, date->hour, date->minute, date->second);
}

void TbDateToText(uint32_t seconds, int16_t form, StringPtr out)
{
    DateText(int64_t(seconds), form, out, EnglishNames());
}

void TbLongDateToText(int64_t seconds, int16_t form, StringPtr out, Handle itl1)
{
    DateText(seconds, form, out, NamesOf(itl1));
}
