// The words and settings that the display texts of values read, fixed for a test and
// put back afterwards: the time words of list 149 and the boolean words of list 8 as
// the program's resource files hold them, the toolbox's international settings and
// the text forms' settings set to the same separators and date order (as the
// system's start-up fills them from one source).
#pragma once

#include "framework/core/VTextFormSettings.h"
#include "framework/formats/FormatSettings.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Intl.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <string>

namespace testsupport {

inline void DisplayWordsSource(StringPtr out, int16_t list, int16_t item)
{
    static const char* const kTimeWords[] = { "hour", "minute", "second", "hours", "minutes",
                                              "seconds", ":", "AM", "PM", "P" };
    const char* word = nullptr;
    if (list == kTimeWordsList && item >= 1 && item <= 10)
        word = kTimeWords[item - 1];
    else if (list == kCommandListDefault && item == kTrueWordItem)
        word = "True";
    else if (list == kCommandListDefault && item == kFalseWordItem)
        word = "False";
    if (word == nullptr)
        return;
    out[0] = uint8_t(std::strlen(word));
    std::memcpy(out + 1, word, out[0]);
}

class ScopedDisplaySettings {
public:
    // Day-month-year with "/" by default, "." as the decimal separator.
    explicit ScopedDisplaySettings(int32_t dateOrder = 1, char dateSeparator = '/', char decimal = '.')
    {
        fSource = SetIndexedTextSource(DisplayWordsSource);
        Handle intl = TbIntlResourceGet(0);
        if (intl != nullptr && *intl != nullptr) {
            std::memcpy(fIntl, *intl, sizeof fIntl);
            uint8_t* p = reinterpret_cast<uint8_t*>(*intl);
            p[kTbIntlDecimalSeparator] = uint8_t(decimal);
            p[kTbIntlDateOrder] = uint8_t(dateOrder);
            p[kTbIntlDateSeparator] = uint8_t(dateSeparator);
            p[kTbIntlTimeSeparator] = ':';
            fIntlSaved = true;
        }
        StartupSettings startup = CurrentStartupSettings();
        startup.decimalSeparator = uint8_t(decimal);
        startup.formatChars[4] = uint8_t(decimal);
        fStartup = SetStartupSettings(startup);
        fPreferences = SetFormatPreferences(FormatPreferences{});
        TextFormSettings t;
        t.decimalSeparator = char16_t(uint8_t(decimal));
        t.timeSeparator = u':';
        t.dateSeparator = char16_t(uint8_t(dateSeparator));
        t.dateOrder = dateOrder;
        fText = SetTextFormSettings(t);
    }
    ~ScopedDisplaySettings()
    {
        SetTextFormSettings(fText);
        SetFormatPreferences(fPreferences);
        SetStartupSettings(fStartup);
        Handle intl = TbIntlResourceGet(0);
        if (fIntlSaved && intl != nullptr && *intl != nullptr)
            std::memcpy(*intl, fIntl, sizeof fIntl);
        SetIndexedTextSource(fSource);
    }
    ScopedDisplaySettings(const ScopedDisplaySettings&) = delete;
    ScopedDisplaySettings& operator=(const ScopedDisplaySettings&) = delete;

private:
    IndexedTextSource fSource = nullptr;
    uint8_t fIntl[kTbIntl0Size] = {};
    bool fIntlSaved = false;
    StartupSettings fStartup;
    FormatPreferences fPreferences;
    TextFormSettings fText;
};

} // namespace testsupport
