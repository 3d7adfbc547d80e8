// Date and time display texts and their parsers.
#include "framework/formats/DateFormats.h"

#include "framework/formats/FormatSettings.h"
#include "framework/text/NameHelpers.h"
#include "framework/formats/NumberTexts.h"
#include "toolbox/Clock.h"
#include "toolbox/Intl.h"
#include "toolbox/Reals.h"
#include "toolbox/Resources.h"

#include <cstdio>
#include <cstring>
#include <string>

// Turns dates and times into display texts and reads such texts back, and answers calendar
// questions about dates. The kind number picks the path: a numeric text built from the
// international settings, the toolbox's own date text, an English text or the ISO form. The
// parsers try the ISO form first and then fall back on groups of digits, which the field order
// table of the numeric texts assigns to day, month and year. Two-digit years pass through
// CenturyBaseAndPivot in both directions, so both sides agree on the century. TimeParseValid is
// shared state that each StringToTime call overwrites.
int16_t TimeParseValid = 0;

namespace {

constexpr int kMaxDisplayText = 80;
constexpr int16_t kTimeWordsList = 149;
constexpr int kMaxGroup = 20;
constexpr int16_t kAppItl1Id = 2000;

// The values are item numbers in the word list, counted from 1, so an enumerator inserted or moved
// here shifts the words that later ones fetch.
enum TimeWord : int16_t {
    kHourUnit = 1, kMinuteUnit, kSecondUnit, kHoursUnit, kMinutesUnit, kSecondsUnit,
    kTimeSeparator, kMorning, kAfternoon, kAfternoonAlso,
};

// Text beyond the limit is dropped without notice. The length byte holds at most 255, so a larger
// limit would not fit a Pascal string.
void SetPascal(StringPtr out, const std::string& text, size_t limit = kMaxDisplayText)
{
    const size_t n = text.size() > limit ? limit : text.size();
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

std::string Chars(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

std::string Word(int16_t item)
{
    Str255 text;
    GetIndexedText(text, kTimeWordsList, item);
    return Chars(text);
}

// The sign is set in front after padding and does not count towards the width: -5 at width 2 gives
// "-05".
std::string Padded(int64_t value, int width)
{
    std::string s = std::to_string(value < 0 ? -value : value);
    if (int(s.size()) < width)
        s.insert(0, size_t(width) - s.size(), '0');
    return value < 0 ? "-" + s : s;
}

// The C++ remainder takes the sign of the dividend, so -1 % 86400 is -1; adding b and reducing
// again gives 86399. b must be positive.
int64_t PositiveMod(int64_t a, int64_t b) { return ((a % b) + b) % b; }

struct DateSettings {
    int order;
    char separator;
};

DateSettings CurrentDateSettings()
{
    DateSettings s { 0, '/' };
    // Without the resource the defaults above stand: order 0 (month, day, year) and '/'.
    if (Handle intl = TbIntlResourceGet(0); intl != nullptr && *intl != nullptr) {
        s.order = uint8_t((*intl)[kTbIntlDateOrder]);
        s.separator = (*intl)[kTbIntlDateSeparator];
    }
    // The order indexes kOrders, which has six entries, so a larger byte must not get through.
    if (s.order > 5)
        s.order = 0;
    return s;
}

// Positions of day, month and year in the three fields of each date order.
struct FieldOrder {
    int day, month, year;
};
// Each entry gives the index of the field that holds the day, the month and the year, in that
// sequence. In entry 0 the day is field 1, the month field 0 and the year field 2. NumericDate
// writes through this table and StringToDate reads through it, so one change affects both.
constexpr FieldOrder kOrders[6] = {
    { 1, 0, 2 }, // month day year
    { 0, 1, 2 }, // day month year
    { 2, 1, 0 }, // year month day
    { 2, 0, 1 }, // month year day
    { 0, 2, 1 }, // day year month
    { 1, 2, 0 }, // year day month
};

bool IsDigitChar(uint8_t c)
{
    // Each entry is the zero of a run of ten consecutive digit characters, so digits of more than
    // one script can count. The sum zero + 10 is computed as int and cannot wrap at 255.
    for (uint8_t zero : CurrentStartupSettings().digitZeros)
        if (c >= zero && c < zero + 10)
            return true;
    return false;
}

// Up to three groups of consecutive digits (each cut to 20 characters), skipping
// the other characters before and between them; the numbers as PStringToLong reads
// them. Answers how many groups were found.
int ReadGroups(ConstStringPtr text, int32_t numbers[3])
{
    // Entries of numbers past the count found are left untouched, which is why the callers preset
    // them to 0.
    int found = 0;
    int i = 1;
    const int length = text[0];
    while (found < 3) {
        while (i <= length && !IsDigitChar(text[i]))
            ++i;
        if (i > length)
            break;
        Str255 group;
        group[0] = 0;
        // The index moves on even when the group is full, so the tail of a very long run is
        // swallowed and does not start another group.
        while (i <= length && IsDigitChar(text[i])) {
            if (group[0] < kMaxGroup)
                group[++group[0]] = text[i];
            ++i;
        }
        numbers[found++] = PStringToLong(group);
    }
    return found;
}

bool UseClassicClock() { return CurrentFormatPreferences().classicClock; }

int64_t LongSecondsOf(const DateRecord& d)
{
    TbLongDateRecord r { d.year, d.month, d.day, 0, 0, 0, 0, 0 };
    int64_t seconds = 0;
    TbLongDateToSeconds(&r, &seconds);
    return seconds;
}

// The classic clock counts seconds in 32 unsigned bits, a span of about 136 years; dates outside
// it have no count of their own.
uint32_t ClassicSecondsOf(const DateRecord& d)
{
    TbDateTimeRecord r { d.year, d.month, d.day, 0, 0, 0, 0 };
    uint32_t seconds = 0;
    TbDateRecordToClock(&r, &seconds);
    return seconds;
}

// A system text whose year has more than four digits gets the whole year at its end.
void FixLongYear(StringPtr out, int16_t year)
{
    // A 16-bit year has at most five digits, so past the test below the last four characters of
    // the text are replaced by the whole year. For 12345, digits is 5 and cut is 4. This relies on
    // the year standing at the end of the text.
    const std::string full = std::to_string(year);
    const size_t digits = full.size() - (year < 0 ? 1 : 0);
    if (digits <= 4)
        return;
    std::string text = Chars(out);
    const size_t cut = digits - 1;
    text = (text.size() > cut ? text.substr(0, text.size() - cut) : std::string()) + full;
    SetPascal(out, text);
}

// The layer's long-date text, with the whole year when it has more than four digits.
void LongDateText(const DateRecord& date, StringPtr out, int16_t form, bool fixYear, Handle names)
{
    TbLongDateToText(LongSecondsOf(date), form, out, names);
    // The toolbox may fill the whole string, so the length byte is cut to the display limit before
    // the year is repaired.
    if (out[0] > kMaxDisplayText)
        out[0] = kMaxDisplayText;
    if (fixYear)
        FixLongYear(out, date.year);
}

void SystemDateText(const DateRecord& date, StringPtr out, int16_t form, bool fixYear)
{
    // The classic path needs no year repair, because its 32-bit count cannot reach a five-digit
    // year.
    if (UseClassicClock())
        TbDateToText(ClassicSecondsOf(date), form, out);
    else
        LongDateText(date, out, form, fixYear, nullptr);
}

std::string NumericDate(const DateRecord& date, bool twoDigitYears)
{
    const DateSettings settings = CurrentDateSettings();
    int32_t base = 0, pivot = 0;
    CenturyBaseAndPivot(&base, &pivot);
    std::string year;
    // The window is the hundred years from base + pivot. With base 1900 and pivot 30 it runs from
    // 1930 to 2029, so 2024 becomes "24" while 1850 keeps its four digits and stays unambiguous
    // for StringToDate.
    if (twoDigitYears && date.year >= base + pivot && date.year < base + pivot + 100)
        year = Padded(PositiveMod(date.year, 100), 2);
    else
        year = std::to_string(date.year);
    std::string fields[3];
    const FieldOrder& order = kOrders[settings.order];
    // With order 0 and '/', 5 March 2024 fills the fields "03", "05" and "24" and gives
    // "03/05/24".
    fields[order.day] = Padded(date.day, 2);
    fields[order.month] = Padded(date.month, 2);
    fields[order.year] = year;
    return fields[0] + settings.separator + fields[1] + settings.separator + fields[2];
}

const char* const kEnglishMonths[12] = { "January", "February", "March", "April", "May", "June",
                                         "July", "August", "September", "October", "November", "December" };

// 15 March 2024 ranks as 20240315. The order is that of the calendar as long as day and month stay
// below 100; larger values would run into the next component.
int32_t Rank(const DateRecord& d) { return d.day + d.month * 100 + d.year * 10000; }

bool IsLeapYear(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

} // namespace

void CenturyBaseAndPivot(int32_t* base, int32_t* pivot)
{
    const FormatPreferences& preferences = CurrentFormatPreferences();
    // The preference is a century number and its pivot is used as it stands: 20 gives base 2000. A
    // preference of 0 means unset and leaves the choice to the clock.
    if (preferences.centuryPreference != 0) {
        *base = preferences.centuryPreference * 100;
        *pivot = preferences.centuryPivot;
        return;
    }
    TbDateTimeRecord zero;
    TbClockToDateRecord(0, &zero);
    if (zero.year == 1321) {
        *base = 1400;
        *pivot = 0;
    } else if (zero.year == 1282) {
        *base = 1300;
        *pivot = 0;
    } else {
        *base = zero.year / 100 * 100;
        *pivot = *base == 1900 ? 30 : 0;
    }
}

void DateToString(const DateRecord& date, StringPtr out, int16_t kind)
{
    // Tested before the null date, so that a null date in this kind still gets the full ISO
    // layout, "0000-00-00T00:00:00".
    if (kind == 8) {
        DateTimeToIso(date, out, 0);
        return;
    }
    // The day is not looked at: a record without month and year shows as zeros whatever its day.
    // The separator is the current one, but the year has two digits in each kind that gets here.
    if (date.year == 0 && date.month == 0) {
        const char separator = CurrentDateSettings().separator;
        SetPascal(out, std::string("00") + separator + "00" + separator + "00");
        return;
    }
    switch (kind) {
    case 0:
    case 4:
    case 7:
    case 15:
        SetPascal(out, NumericDate(date, kind != 7 && kind != 15));
        return;
    case 1:
        SystemDateText(date, out, kTbDateShort, false);
        return;
    case 2:
        SystemDateText(date, out, kTbDateAbbreviated, false);
        return;
    case 3:
        SystemDateText(date, out, kTbDateLong, true);
        return;
    default:
        if (CurrentStartupSettings().systemScript == 1) {
            EnglishDateText(out, date, kind == 5);
            return;
        }
        // The application's names; without them the layer's own.
        LongDateText(date, out, kind == 5 ? kTbDateLong : kTbDateAbbreviated, true,
                     TbResourceGet("itl1"_os, kAppItl1Id));
        return;
    }
}

void StringToDate(ConstStringPtr text, DateRecord* date)
{
    *date = DateRecord {};
    int32_t isoSeconds = 0;
    // A successful ISO text has already filled the record, and its time is dropped. A failed
    // attempt leaves the record cleared, so the early return below yields the null date.
    if (IsoToDateTime(text, date, &isoSeconds))
        return;
    int32_t numbers[3] = { 0, 0, 0 };
    if (ReadGroups(text, numbers) < 3)
        return;
    const FieldOrder& order = kOrders[CurrentDateSettings().order];
    const int32_t day = numbers[order.day];
    const int32_t month = numbers[order.month];
    int32_t year = numbers[order.year];
    // With base 1900 and pivot 30, a year of 29 lies below the pivot and becomes 2029, while 30
    // becomes 1930. Three zeros are exempt, so a written null date gets no century.
    if (year < 100 && !(day == 0 && month == 0 && year == 0)) {
        int32_t base = 0, pivot = 0;
        CenturyBaseAndPivot(&base, &pivot);
        year += year < pivot ? base + 100 : base;
    }
    // Numbers beyond the record's 16 bits would wrap into other dates.
    if (day > 0 && month > 0 && year >= 0 && day <= INT16_MAX && month <= INT16_MAX && year <= INT16_MAX)
        *date = DateRecord { int16_t(day), int16_t(month), int16_t(year) };
}

void TimeToString(int32_t seconds, StringPtr out, int16_t kind)
{
    // Widened before negation, because the smallest 32-bit value has no positive counterpart in 32
    // bits.
    const int64_t magnitude = seconds < 0 ? -int64_t(seconds) : int64_t(seconds);
    const std::string sign = seconds < 0 ? "-" : "";
    const int64_t hours = magnitude / 3600;
    const int64_t minutes = magnitude % 3600 / 60;
    const int64_t secs = magnitude % 60;
    if (kind < 0)
        kind = 0;
    std::string text;
    switch (kind) {
    case 0:
    case 1:
        text = sign + Padded(hours, 2) + Word(kTimeSeparator) + Padded(minutes, 2) + Word(kTimeSeparator) +
               Padded(secs, 2);
        break;
    case 2:
        text = sign + Padded(hours, 2) + Word(kTimeSeparator) + Padded(minutes, 2);
        break;
    case 3:
    case 4: {
        // "1 hour 1 minute 1 second": the list holds the bare words.
        auto add = [&](int64_t n, int16_t unit) {
            // The text starts with the sign alone, so comparing with its length keeps a blank from
            // appearing before the first unit.
            if (text.size() > sign.size())
                text += ' ';
            text += std::to_string(n) + ' ' + Word(unit);
        };
        text = sign;
        if (hours > 0)
            add(hours, hours == 1 ? kHourUnit : kHoursUnit);
        // Kind 4 shows the minutes even when they are 0, so 7200 seconds reads as 2 hours 0
        // minutes and a zero time is not empty.
        if (minutes > 0 || kind == 4)
            add(minutes, minutes == 1 ? kMinuteUnit : kMinutesUnit);
        // Unlike the minutes, 0 seconds takes the word for one.
        if (kind == 3)
            add(secs, secs <= 1 ? kSecondUnit : kSecondsUnit);
        break;
    }
    case 5: {
        // For 47100 seconds the hour of day is 13, shown as 1 with minutes "05" and the afternoon
        // marker. Hours 0 and 12 both show as 12, and the marker tells them apart.
        const int64_t hourOfDay = PositiveMod(seconds / 3600, 24);
        const int64_t shown = hourOfDay % 12 == 0 ? 12 : hourOfDay % 12;
        text = std::to_string(shown) + Word(kTimeSeparator) + Padded(PositiveMod(seconds, 3600) / 60, 2) + ' ' +
               Word(hourOfDay < 12 ? kMorning : kAfternoon);
        break;
    }
    case 6:
        DateTimeToIso(DateRecord {}, out, seconds);
        return;
    default:
        text = sign + std::to_string(hours) + Word(kTimeSeparator) + std::to_string(minutes) + Word(kTimeSeparator) +
               std::to_string(secs);
        break;
    }
    SetPascal(out, text);
}

void StringToTime(ConstStringPtr text, int32_t* seconds)
{
    DateRecord isoDate;
    if (IsoToDateTime(text, &isoDate, seconds)) {
        TimeParseValid = 1;
        return;
    }
    Str255 marker;
    GetIndexedText(marker, kTimeWordsList, kAfternoonAlso);
    static const unsigned char kP[] = { 1, 'p' };
    static const unsigned char kA[] = { 1, 'a' };
    static const unsigned char kUpperA[] = { 1, 'A' };
    // The markers are looked for anywhere in the text, before or after the digits.
    const bool afternoon = PosPString(marker, text) > 0 || PosPString(kP, text) > 0;
    const bool morning = PosPString(kA, text) > 0 || PosPString(kUpperA, text) > 0;
    int32_t numbers[3] = { 0, 0, 0 };
    ReadGroups(text, numbers);
    int64_t hours = numbers[0];
    // 12 with a morning marker is midnight, hour 0. The next test turns 1 to 11 into 13 to 23 and
    // leaves 12 in the afternoon as noon; hours from 13 on are taken as written.
    if (hours == 12 && morning)
        hours = 0;
    if (hours < 13 && hours != 12 && afternoon)
        hours += 12;
    // Only minutes and seconds decide validity, since a time may exceed a day. The seconds are
    // stored in either case, so callers that care must read the flag before the next parse.
    TimeParseValid = (numbers[1] >= 60 || numbers[2] >= 60) ? 0 : 1;
    const int64_t total = hours * 3600 + int64_t(numbers[1]) * 60 + numbers[2];
    *seconds = int32_t(uint32_t(uint64_t(total)));
}

void DateTimeToIso(const DateRecord& date, StringPtr out, int32_t seconds)
{
    std::string text = Padded(PositiveMod(date.year, 10000), 4) + "-" + Padded(PositiveMod(date.month, 100), 2) + "-" +
                       Padded(PositiveMod(date.day, 100), 2);
    if (seconds == 0) {
        text += "T00:00:00";
    } else {
        // The time wraps into one day, also for negative counts: -1 gives 23:59:59.
        const int64_t ofDay = PositiveMod(seconds, 86400);
        text += 'T';
        text += Padded(ofDay / 3600, 2) + ':' + Padded(ofDay / 60 % 60, 2) + ':' + Padded(ofDay % 60, 2);
    }
    SetPascal(out, text);
}

bool IsoToDateTime(ConstStringPtr text, DateRecord* date, int32_t* seconds)
{
    *date = DateRecord {};
    *seconds = 0;
    // The fixed length is checked first, so the positions read below lie within the text.
    if (text[0] != 19)
        return false;
    const uint8_t* t = text + 1;
    if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':')
        return false;
    // Reads plain ASCII digits without regard to the script's digit zeros. The outputs are set
    // after all six fields have been read, so a failure midway leaves the cleared values.
    auto number = [&](int from, int count, int32_t* value) {
        *value = 0;
        for (int i = from; i < from + count; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            *value = *value * 10 + (t[i] - '0');
        }
        return true;
    };
    int32_t year, month, day, hour, minute, second;
    if (!number(0, 4, &year) || !number(5, 2, &month) || !number(8, 2, &day) || !number(11, 2, &hour) ||
        !number(14, 2, &minute) || !number(17, 2, &second))
        return false;
    *date = DateRecord { int16_t(day), int16_t(month), int16_t(year) };
    *seconds = hour * 3600 + minute * 60 + second;
    return true;
}

void DateToDayNumber(const DateRecord& date, double* days)
{
    const double seconds = UseClassicClock() ? double(ClassicSecondsOf(date)) : double(LongSecondsOf(date));
    // The product with 1/86400 is inexact, so whole days come out slightly off and are rounded to
    // nearest. The previous rounding mode is put back because other arithmetic depends on it.
    const int16_t previous = TbRealSetRounding(kTbRoundToNearest);
    *days = TbRealRoundToIntegral(seconds * (1.0 / 86400.0));
    TbRealSetRounding(previous);
}

void DayNumberToDate(double days, DateRecord* date)
{
    const int64_t seconds = RealTruncToInt64(days * 86400.0);
    if (UseClassicClock()) {
        TbDateTimeRecord r;
        // The cast keeps the low 32 bits, so a count outside the classic clock's range wraps to a
        // date inside it.
        TbClockToDateRecord(uint32_t(uint64_t(seconds)), &r);
        *date = DateRecord { r.day, r.month, r.year };
    } else {
        TbLongDateRecord r;
        TbLongSecondsToDate(seconds, &r);
        *date = DateRecord { r.day, r.month, r.year };
    }
}

bool IsValidCalendarDate(const DateRecord& date)
{
    if (CurrentStartupSettings().doubleByte) {
        TbDateTimeRecord back;
        TbClockToDateRecord(ClassicSecondsOf(date), &back);
        return back.year == date.year && back.month == date.month && back.day == date.day;
    }
    if (date.year < 0 || date.year > 22000)
        return false;
    // Accepted here because the month test below would refuse its month 0.
    if (date.year == 0 && date.month == 0 && date.day == 0)
        return true;
    if (date.month < 1 || date.month > 12)
        return false;
    static const int kDays[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    int length = kDays[date.month - 1];
    // 2000 is a leap year and 1900 is not; year 0 counts as one, being divisible by 400.
    if (date.month == 2 && IsLeapYear(date.year))
        length = 29;
    return date.day >= 1 && date.day <= length;
}

void CurrentDatePacked16(uint16_t* packed)
{
    TbDateTimeRecord today;
    // Example: 5 March 2024 packs as 104 + 3 * 128 + 5 * 2048 = 10728. The century is lost,
    // because years 128 apart share the same bits.
    TbClockToDateRecord(TbClockGet(), &today);
    *packed = uint16_t((today.year % 128) | (today.month << 7) | (today.day << 11));
}

void EnglishDateText(StringPtr out, const DateRecord& date, bool fullMonth)
{
    std::string month;
    if (date.month >= 1 && date.month <= 12) {
        month = kEnglishMonths[date.month - 1];
        // "September" becomes "Sept", while "June" and "May" are short enough to stay whole.
        if (!fullMonth && month.size() > 4)
            month.resize(4);
    }
    SetPascal(out, month + " " + std::to_string(date.day) + ", " + std::to_string(date.year));
}

bool IsCompleteDateRecord(const DateRecord& date) { return date.day != 0 && date.year != 0 && date.month > 0; }

bool EqualObjectRefs(const DateRecord& a, const DateRecord& b) { return a == b; }
bool DateIsAfterOrSame(const DateRecord& a, const DateRecord& b) { return Rank(b) >= Rank(a); }
bool DateIsBeforeOrSame(const DateRecord& a, const DateRecord& b) { return Rank(a) >= Rank(b); }
bool DateIsBefore(const DateRecord& a, const DateRecord& b) { return Rank(a) < Rank(b); }
bool DateIsAfter(const DateRecord& a, const DateRecord& b) { return Rank(b) < Rank(a); }
