// The settings of the formats and the text comparison.
#include "framework/formats/FormatSettings.h"

#include "framework/text/IndexedStrings.h"
#include "framework/text/NameHelpers.h"
#include "framework/text/TextCompare.h"
#include "toolbox/Intl.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"

#include <cstring>

namespace {

// Starts with the defaults of StartupSettings, so the formats have usable values before
// StartupSettingsFill runs.
StartupSettings gStartup;
FormatPreferences gPreferences;
// Never null: SetIndexedTextSource turns null into GetIndexedString, so GetIndexedText calls it
// without a check.
IndexedTextSource gIndexedTextSource = GetIndexedString;

constexpr int16_t kFormatCharsId = 8;
constexpr int16_t kWildcardList = 106;
constexpr int16_t kWildcardItem = 3;

} // namespace

const StartupSettings& CurrentStartupSettings() { return gStartup; }

StartupSettings SetStartupSettings(const StartupSettings& settings)
{
    StartupSettings previous = gStartup;
    gStartup = settings;
    return previous;
}

int16_t SystemByteKind(const void* text, int32_t offset)
{
    if (!gStartup.doubleByte)
        return 0;
    return TbTextByteKind(text, offset, gStartup.systemScript);
}

void StartupSettingsFill()
{
    // Filled in a local that starts from the defaults: a missing resource leaves its default, and
    // a second fill keeps nothing of the first.
    StartupSettings s;
    if (Handle intl = TbIntlResourceGet(0); intl != nullptr && *intl != nullptr)
        s.decimalSeparator = uint8_t((*intl)[kTbIntlDecimalSeparator]);
    // The size check keeps the copy of all 10 characters inside the resource; a shorter one is
    // ignored as a whole.
    if (Handle chars = TbResourceGet("COM#"_os, kFormatCharsId);
        chars != nullptr && *chars != nullptr && TbHandleGetSize(chars) >= int32_t(sizeof s.formatChars))
        std::memcpy(s.formatChars, *chars, sizeof s.formatChars);
    // Must follow the copy, which overwrites byte 4 with the resource's own character.
    s.formatChars[4] = s.decimalSeparator;
    Str255 wildcard;
    GetIndexedText(wildcard, kWildcardList, kWildcardItem);
    if (wildcard[0] > 0)
        s.wildcard = wildcard[1];
    s.systemScript = int16_t(TbScriptVariableGet(kTbScriptVarSystemScript));
    s.doubleByte = s.systemScript == kTbScriptJapanese || s.systemScript == kTbScriptTradChinese ||
                   s.systemScript == kTbScriptKorean || s.systemScript == kTbScriptSimpChinese;
    // Published only when complete; the DoubleByteScript service below reads it at each call
    // through CurrentStartupSettings.
    gStartup = s;
    BuildDefaultCompareTables();
    // Narrower than the double-byte flag: the other three double-byte scripts clear the tables
    // too, so a refill after a script change leaves no Japanese order behind.
    if (s.systemScript == kTbScriptJapanese)
        LoadDoubleByteSortTables();
    else
        ClearDoubleByteSortTables();
    // The string lists read the same settings and compare through the same rules.
    gIndexedStringServices.DoubleByteScript = [] { return CurrentStartupSettings().doubleByte; };
    // Fetched anew at each call, so no handle is kept here.
    gIndexedStringServices.IntlSettings = [] { return TbIntlResourceGet(0); };
    gIndexedStringServices.ComparePStringsIntl = ComparePStringsIntl;
    SetDoubleByteScript(s.systemScript);
}

const FormatPreferences& CurrentFormatPreferences() { return gPreferences; }

FormatPreferences SetFormatPreferences(const FormatPreferences& preferences)
{
    FormatPreferences previous = gPreferences;
    gPreferences = preferences;
    return previous;
}

IndexedTextSource SetIndexedTextSource(IndexedTextSource source)
{
    IndexedTextSource previous = gIndexedTextSource;
    gIndexedTextSource = source != nullptr ? source : GetIndexedString;
    return previous;
}

void GetIndexedText(StringPtr out, int16_t list, int16_t item)
{
    // Emptied first, so a source that writes nothing leaves an empty text.
    out[0] = 0;
    gIndexedTextSource(out, list, item);
}
