// Text forms of scalar values as the scalar kinds hand them to strings: numbers,
// times and dates in their plain display form, and the integer reading of a text.
// The display formats proper (numbered date and time formats, number formats, the
// system's separators) replace these bodies; callers go through these functions only.
//
// Texts are byte strings in Mac Roman; the forms made here are plain ASCII.
#pragma once

#include "framework/core/VValue.h"

#include <cstdint>
#include <string>
#include <string_view>

// Decimal, "-" for negative values.
std::string DecimalText(int64_t value);
// "%.14G"; "NaN" for a NaN, "-INF"/"INF" for infinities.
std::string RealText(double value);
// The time in display format `format`; every format is [-]hh:mm:ss for now (hours not
// limited to 24).
std::string TimeText(int32_t seconds, int32_t format);
// The date in display format `format`; every format is dd/mm/yyyy for now, and the
// empty date gives an empty text.
std::string DateText(const DateRecord& date, int32_t format);

// The integer a text denotes: digits accumulate (32-bit, wrapping), a "-" met while
// the value is still 0 makes it negative, "." ends the integer part, an "e" or "E"
// starts a decimal exponent, other characters are skipped. An empty text gives 0.
int32_t ParseLongText(std::string_view text);

// Strings as the scalar kinds see them: the target emptied and given the text (not
// null), and the text of a string value. A target that is no string is only
// cleared; a source that is no string reads as an empty text.
void SetValueText(VValue& target, std::string_view macRomanText);
std::string ValueText(const VValue& source);

// The seconds that a time text denotes, as the engine reads it (request 61: the text
// as a Pascal string of at most 81 characters in the text area, the answer in the
// long field). Without an engine the answer reads [-]h[:m[:s]], 0 for no time.
int32_t TimeTextToSecondsOfEngine(std::string_view macRomanText);

// The engine's default century (request 531: the pivot year, 0 to 99 where 0 means
// none, and the century, in the first two integer fields). Without an engine the
// answer is pivot 30, century 19.
struct CenturySettings {
    int32_t pivot;
    int32_t century;
};
CenturySettings CenturySettingsOfEngine();

// A number or boolean's text in the target reshaped by a display format given as a
// string value; an empty format leaves the text as it is.
void ApplyNumberFormatTo(VValue& target, const VValue& format);
void ApplyTextFormatTo(VValue& target, const VValue& format);
