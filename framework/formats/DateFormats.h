// Dates and times as display texts in numbered kinds, and back; the day numbers of
// dates, their validity and their comparison.
//
// A date is a DateRecord (day, month, year; 0/0/0 the null date); a time is a count
// of seconds, which may exceed a day. The numeric forms follow the international
// settings (TbIntlResourceGet 0: date order and separator); the words of times come
// from string list 149 (bare words, the blanks are added here):
//   1..3 the hour, minute and second units (one), 4..6 the same for several,
//   7 the time separator, 8 the morning marker, 9 the afternoon marker, 10 a further
//   afternoon marker that the parser accepts.
// Two-digit years follow the century settings (see CenturyBaseAndPivot).
//
// Out texts are 256-byte Pascal strings; the display texts hold at most 80 characters.
#pragma once

#include "framework/core/VValue.h"
#include "toolbox/Types.h"

#include <cstdint>

// Date display kinds:
//   0, 4, 7, 15      numeric in the date order; 0 and 4 show a year within the
//                    century window in two digits
//   1, 2, 3          the system's date text: short, abbreviated, long
//   8                the ISO form with "T00:00:00"
//   5, 6, 9..14 and any other kind: the English text on a system of script 1, else
//                    the system's long (5) or abbreviated text with the application's
//                    names ('itl1' 2000)
void DateToString(const DateRecord& date, StringPtr out, int16_t kind);
// Reads a date in the date order (or the ISO form); 0/0/0 when the text has no date.
void StringToDate(ConstStringPtr text, DateRecord* date);

// Time display kinds:
//   0, 1 (and negative kinds)  hh:mm:ss, each at least two digits
//   2                          hh:mm
//   3                          a duration in words with seconds ("1 hour 1 second");
//                              4 hours and minutes only
//   5                          twelve-hour clock with the morning/afternoon marker
//                              ("1:05 PM")
//   6                          the ISO form with the year 0000
//   7 and above                h:m:s without padding
// The hours are not reduced to a day except in kinds 5 and 6. A negative time shows
// "-" and the fields of its magnitude.
void TimeToString(int32_t seconds, StringPtr out, int16_t kind);
// Reads h, m and s (missing ones 0), with the morning and afternoon markers, or the
// time of an ISO text. Sets TimeParseValid.
void StringToTime(ConstStringPtr text, int32_t* seconds);
// 1 after StringToTime accepted minutes and seconds below 60, else 0.
extern int16_t TimeParseValid;

// "yyyy-mm-ddThh:mm:ss": the year modulo 10,000, month and day modulo 100, the time
// of day of the seconds.
void DateTimeToIso(const DateRecord& date, StringPtr out, int32_t seconds);
// Exactly that form (19 characters, ASCII digits): true with the date and the
// seconds; anything else leaves both 0 and answers false.
bool IsoToDateTime(ConstStringPtr text, DateRecord* date, int32_t* seconds);

// Days since the clock's zero point (1 January 1904), through the clock in use
// (classic or long), rounded to the nearest integral value.
void DateToDayNumber(const DateRecord& date, double* days);
void DayNumberToDate(double days, DateRecord* date);

// Years 0 to 22,000; the null date and a year-0 date with a valid day and month are
// valid; Gregorian month lengths. On a double-byte system: what survives the trip
// through the classic clock. (The framework's IsValidDate is the values' stricter
// rule: year above 0.)
bool IsValidCalendarDate(const DateRecord& date);
// Bits 0-6 the year modulo 128, bits 7-10 the month, bits 11-15 the day, of today.
void CurrentDatePacked16(uint16_t* packed);
// "%s %d, %d" with the English month name (its first four letters unless `fullMonth`),
// the day and the year; a month outside 1..12 gives an empty name.
void EnglishDateText(StringPtr out, const DateRecord& date, bool fullMonth);
// The day and the year are not 0 and the month is positive.
bool IsCompleteDateRecord(const DateRecord& date);

// The century that completes two-digit years: the preference when set, else the
// base of the clock's zero point year (1904: base 1900, pivot 30).
void CenturyBaseAndPivot(int32_t* base, int32_t* pivot);

// Comparisons rank a date by day + month * 100 + year * 10,000.
// Component by component (any record of three 16-bit values).
bool EqualObjectRefs(const DateRecord& a, const DateRecord& b);
bool DateIsAfterOrSame(const DateRecord& a, const DateRecord& b);  // rank(b) >= rank(a)
bool DateIsBeforeOrSame(const DateRecord& a, const DateRecord& b); // rank(a) >= rank(b)
bool DateIsBefore(const DateRecord& a, const DateRecord& b);       // rank(a) < rank(b)
bool DateIsAfter(const DateRecord& a, const DateRecord& b);        // rank(b) < rank(a)
