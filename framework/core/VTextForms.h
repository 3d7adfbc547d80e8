// Text forms of values: the number forms by format code, the readings of integers,
// reals, times and dates from texts, and the display texts of numbers, times and
// dates that the scalar kinds hand to strings (the support library's display kinds
// and formats). The separators and words of the readings come from
// TextFormSettings; the displays follow the support library's settings, which the
// system fills from the same source.
//
// The std::string texts are Mac Roman bytes and the
// parsers' inputs ANSI bytes; the std::u16string texts are UTF-16.
#pragma once

#include "framework/core/VValue.h"

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

// Decimal, "-" for negative values.
std::string DecimalText(int64_t value);
// The canonical number text of a real (FormatNumber with the system decimal
// separator): what number display formats shape. A NaN gives an empty text.
std::string RealText(double value);
// The time in display kind `format` (TimeToString; kinds beyond 16 bits are
// clamped, which keeps their meaning).
std::string TimeText(int32_t seconds, int32_t format);
// The date in display kind `format` (DateToString, clamped likewise); the empty
// date shows its zero fields.
std::string DateText(const DateRecord& date, int32_t format);

// The integer a text denotes: digits accumulate (32-bit, wrapping), a "-" met while
// the value is still 0 makes it negative, the decimal character ends the integer
// part (after it only an exponent counts), an "e" or "E" starts a decimal exponent
// (its digits, made negative by a "-" among them; the value times 10 to that power
// is truncated to 32 bits), other characters are skipped. An empty text gives 0.
int32_t ParseLongText(std::string_view text, char decimal = '.');
// The same scan in 64 bits without exponent: the decimal character ends it.
int64_t ParseLong8Text(std::string_view text, char decimal = '.');
// A real: "+" skipped, a "-" in the integer part makes it negative, digits before
// and after the decimal character, a second decimal character ends the scan, an
// "e" or "E" starts the exponent; other characters are skipped.
double ParseRealText(std::string_view text, char decimal = '.');

// Number forms by format code: 0 decimal; 1, 2, 3 the value as a real in the real
// format of that code (precision 14); 16 the four bytes of the low 32 bits, most
// significant first, as ANSI characters; 17 uppercase hexadecimal without leading
// zeros (0 gives an empty text); 18 to 21 exactly 2, 4, 8 or 16 digits (the low
// ones, zero-padded). Hexadecimal covers 32 bits, or 64 for the 64-bit kinds. Codes
// that no number form defines give the decimal form.
struct IntegerForm {
    uint64_t bits;  // the value's two's complement pattern (32-bit kinds sign- or zero-extended)
    bool isSigned;
    bool is64;
};
std::u16string IntegerFormatText(IntegerForm value, int32_t format, char16_t decimal);
inline IntegerForm LongForm(int32_t x) { return { uint64_t(int64_t(x)), true, false }; }
inline IntegerForm ULongForm(uint32_t x) { return { uint64_t(x), false, false }; }
inline IntegerForm Long8Form(int64_t x) { return { uint64_t(x), true, true }; }
inline IntegerForm ULong8Form(uint64_t x) { return { x, false, true }; }
// Real forms: "NaN"; "+" or "-" and U+221E for infinities; format 0 the decimal of
// the value truncated to 32 bits (64 when it does not fit); 1, 2, 3 the C library's
// "%.*f", "%E" and "%.*G" (precision -1 means 14) with the first "." replaced by the
// decimal character; from 4 up the value truncated to 32 bits in that integer form.
std::u16string RealFormatText(double value, int32_t format, int32_t precision, char16_t decimal);
// The text "%.*G" (and "%.*g") writes for a real that is m / 10^k for an integer m of at
// most `precision` digits (prices, quarters, counts) between 10^-4 and 10^precision,
// without printf; false, `out` untouched, for any other real or a precision above 15.
bool ShortRealDigits(double value, int32_t precision, std::string& out);

// The invalid time of ParseHourText.
constexpr int32_t kInvalidTimeText = INT32_MIN;
struct TextFormSettings;
// A time of day in seconds: [-]h[:m[:s]] with the time separator, optionally
// followed by the AM or PM word (case ignored; AM keeps the hours, PM adds 12).
// kInvalidTimeText when no separator and no word, a separator comes first or a
// third time, another character occurs, the hours are missing, or minutes or
// seconds fall outside 0 ... 59.
int32_t ParseHourText(std::u16string_view text, const TextFormSettings& settings);
// A date in the settings' order with the date separator; a two-digit year (0 to 99)
// is completed by the engine's pivot and century, or by the century of currentYear
// when the pivot is 0. An unparsable text, a missing field, a day or month below 1,
// a negative year or a field beyond 16 bits gives 0/0/0. No other check is made.
DateRecord ParseDateText(std::u16string_view text, const TextFormSettings& settings, int32_t currentYear);
// The current local year.
int32_t CurrentLocalYear();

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
// answer is the program's century setting (CenturyBaseAndPivot): pivot 30, century 19
// unless it was set.
struct CenturySettings {
    int32_t pivot;
    int32_t century;
};
CenturySettings CenturySettingsOfEngine();

// A number or boolean's text in the target reshaped by a display format given as a
// string value (ApplyNumberFormat, ApplyTextFormat): the text and the format as Mac
// Roman, at most 255 bytes each, the result replacing the text. An empty format, a
// format that is no string or a target that is no string leaves the target as it
// is. The number form puts the value the text denotes behind it, as the canonical
// number text carries it, for the formats that work from the exact value.
void ApplyNumberFormatTo(VValue& target, const VValue& format);
void ApplyTextFormatTo(VValue& target, const VValue& format);
