// The language's text edits (insert, delete, replace, overwrite), time texts, date
// arithmetic, the tolerance of real comparisons and the conversion of amounts between
// the euro and the former national currencies. StartLanguageRuntime installs them.
//
// A currency's rate is the 'euro' resource of the program's own file named by its
// three-letter code: units of the currency per euro, an IEEE double (big-endian in
// the file, in the host's order once the file has read it).
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t kTextResultLimit = 32000;
inline constexpr uint32_t kEuroRateType = 0x6575726F; // 'euro'

std::string InsertText(const std::string& source, const std::string& insert, int32_t position);
std::string DeleteText(const std::string& source, int32_t position, int32_t count);
// count < 0: every occurrence.
std::string ReplaceText(const std::string& source, const std::string& old, const std::string& replacement,
                        int32_t count);
std::string OverwriteText(const std::string& source, const std::string& characters, int32_t position);

struct CalendarDate {
    int16_t day = 0;
    int16_t month = 0;
    int16_t year = 0;
    bool operator==(const CalendarDate& o) const { return day == o.day && month == o.month && year == o.year; }
};
CalendarDate AddToDate(CalendarDate date, int32_t years, int32_t months, int32_t days);

// The rate of a currency (0 when the program has none), and the conversion.
double EuroRate(const std::string& code);
double ConvertCurrency(double amount, const std::string& from, const std::string& to);

// The text's bytes from one character set into another (0 Mac Roman, 1 Windows, 2
// UTF-16 in the machine's order, 3 UTF-8); empty for a set it does not know.
std::string ConvertTextEncoding(const std::string& text, int32_t from, int32_t to);

void InstallTextDateCommands();
