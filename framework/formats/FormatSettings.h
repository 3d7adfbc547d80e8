// The settings that the number, date and text formats and the text comparison read:
// what the shell fills at start-up (the separators, format characters, digits, the
// wildcard, the double-byte state) and what the open database's preferences and the
// language runtime decide (the comparison setting, noise digits, the clock, the
// century). Each is process-wide; the Set functions answer the previous settings so
// that a test can put them back.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// Filled at start-up by StartupSettingsFill.
struct StartupSettings {
    // Byte 0 of the international settings resource 0.
    uint8_t decimalSeparator = '.';
    // The display format characters ('COM#' 8), byte by byte:
    //   0..3 the four digit placeholders, 4 the format's decimal point (the decimal
    //   separator after start-up), 5 the section separator, 6 the fill character of
    //   placeholder 1, 7 the command character, 8 and 9 for the language's scanner.
    uint8_t formatChars[10] = { '#', '^', '0', '*', '.', ';', ' ', '&', ',', '%' };
    // The first characters of the language's three runs of ten digits.
    uint8_t digitZeros[3] = { '0', '0', '0' };
    // The wildcard of the general text matcher (list 106, item 3).
    uint8_t wildcard = '@';
    // The system script (TbScriptVariableGet 18) and the double-byte flag.
    int16_t systemScript = 0;
    bool doubleByte = false;
};

const StartupSettings& CurrentStartupSettings();
StartupSettings SetStartupSettings(const StartupSettings& settings);

// The kind of the byte at `offset` of a text in the system script: 0 a single byte,
// -1 the first byte of a two-byte character, 1 its second byte; always 0 without the
// double-byte flag.
int16_t SystemByteKind(const void* text, int32_t offset);

// Reads the settings from the layer: the decimal separator (international settings
// resource 0), 'COM#' 8 (when it holds at least 10 bytes; its byte 4 then becomes the
// decimal separator), the wildcard (list 106 item 3, when not empty), the system
// script and the double-byte flag (scripts 1, 2, 3 and 25 are double-byte). The
// language's digit runs stay ASCII. Then builds the default comparison tables and
// points the indexed string lists' services at these settings and comparisons.
void StartupSettingsFill();

// Decided by the open database and the language runtime.
struct FormatPreferences {
    // The text-comparison setting: 128 the general matcher, 130 the German mode, 10,
    // 11, 12 width and kana folding of double-byte text; others the table matcher.
    int16_t textComparison = 0;
    // Noise digits of real display; below 1 counts as 4.
    int16_t noiseDigits = 4;
    // Dates convert through the classic 32-bit clock instead of the long clock.
    bool classicClock = false;
    // The century preference in hundreds (0 = none) and its pivot year.
    int16_t centuryPreference = 0;
    int16_t centuryPivot = 0;
};

const FormatPreferences& CurrentFormatPreferences();
FormatPreferences SetFormatPreferences(const FormatPreferences& preferences);

// Where the formats read the texts of indexed string lists (list, item; a 256-byte
// Pascal string, empty when missing). It starts as GetIndexedString; tests put
// their own texts here (null puts GetIndexedString back).
using IndexedTextSource = void (*)(StringPtr out, int16_t list, int16_t item);
IndexedTextSource SetIndexedTextSource(IndexedTextSource source);
void GetIndexedText(StringPtr out, int16_t list, int16_t item);
