// The clock of the toolbox layer and its calendar: seconds since the clock's zero
// point, date records, and the system's date texts.
//
// Model:
// - The zero point is 1 January 1904, 00:00:00 local time. The clock counts local
//   seconds (no time zone and no daylight saving inside the count), on the proleptic
//   Gregorian calendar.
// - The classic clock is an unsigned 32-bit count (1904 to early 2040); a date outside
//   that range wraps modulo 2^32 when it is converted. The long clock is a signed
//   64-bit count on the same zero point and covers every 16-bit year.
// - Converting a record to seconds normalises it: months beyond 1..12 carry into the
//   year, and days, hours, minutes and seconds outside their ranges count on from
//   the first of the month (day 0 is the last day of the month before).
// - The date texts are English whatever the host's locale.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// A date and time of the classic clock. dayOfWeek is 1 (Sunday) to 7; it is ignored
// when converting to seconds.
struct TbDateTimeRecord {
    int16_t year;
    int16_t month;
    int16_t day;
    int16_t hour;
    int16_t minute;
    int16_t second;
    int16_t dayOfWeek;
};

// A date and time of the long clock; dayOfWeek 1 (Sunday) to 7, dayOfYear from 1.
// The last two are ignored when converting to seconds.
struct TbLongDateRecord {
    int16_t year;
    int16_t month;
    int16_t day;
    int16_t hour;
    int16_t minute;
    int16_t second;
    int16_t dayOfWeek;
    int16_t dayOfYear;
};

// The current local time on each clock.
uint32_t TbClockGet();
int64_t TbLongClockGet();

void TbClockToDateRecord(uint32_t seconds, TbDateTimeRecord* date);
void TbDateRecordToClock(const TbDateTimeRecord* date, uint32_t* seconds);
void TbLongSecondsToDate(int64_t seconds, TbLongDateRecord* date);
void TbLongDateToSeconds(const TbLongDateRecord* date, int64_t* seconds);

// Forms of the date texts, for 5 September 2004:
//   0 short        "9/5/2004"  (month/day/year)
//   1 long         "Sunday, September 5, 2004"
//   2 abbreviated  "Sun, Sep 5, 2004"
// An unknown form gives the short one. A year above 9999 shows its last four digits;
// a year below 1 shows as a plain (possibly negative) number.
enum : int16_t {
    kTbDateShort = 0,
    kTbDateLong = 1,
    kTbDateAbbreviated = 2,
};

// Names of days and months for the long forms, as an 'itl1' resource holds them (the
// layer's own layout, big-endian like every resource, though it holds only bytes):
//     0   7 Pascal strings of 16 bytes each (at most 15 characters): Sunday first
//   112  12 Pascal strings of 16 bytes each: January first
//   304  u8  the characters of a name that the abbreviated form keeps (1 to 15)
//   305  u8  0
// 306 bytes. A missing, short or broken resource gives the English names, 3 characters.
constexpr int32_t kTbItl1Size = 306;

// `out` is a 256-byte Pascal string.
void TbDateToText(uint32_t seconds, int16_t form, StringPtr out);
void TbLongDateToText(int64_t seconds, int16_t form, StringPtr out, Handle itl1 = nullptr);
