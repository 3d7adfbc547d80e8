// The settings of the system that the text forms of values read: the decimal, time
// and date separators, the order of the date fields, the words for the two halves of
// the day and the words for true and false. The system fills them when it is created
// (VSystem::FillFormatSettings), from the same source as the toolbox's international
// settings that the display texts follow; until then they hold these defaults, which
// are the toolbox's own.
#pragma once

#include <cstdint>
#include <string>

struct TextFormSettings {
    char16_t decimalSeparator = u'.';
    char16_t timeSeparator = u':';
    char16_t dateSeparator = u'/';
    // 0 month/day/year, 1 day/month/year, 2 year/month/day, 3 month/year/day,
    // 4 day/year/month, 5 year/day/month.
    int32_t dateOrder = 0;
    std::u16string amWord = u"AM";
    std::u16string pmWord = u"PM";
    std::u16string trueWord = u"True";
    std::u16string falseWord = u"False";
};

// The process-wide settings; SetTextFormSettings replaces them and answers the
// previous ones (so that a test can put them back).
const TextFormSettings& CurrentTextFormSettings();
TextFormSettings SetTextFormSettings(const TextFormSettings& settings);
