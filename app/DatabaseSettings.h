// The settings of an open database and of the user's installation: small typed values
// kept as resources (a negative id: the structure's, else the user's preferences
// resource file), a few fields of the structure preferences record 'PR7Q' 0, and the
// records that group several settings: fonts ('xfon' 0), shortcut keys ('KEYS' -1),
// style entries ('ST7Q' 0), the web address rules ('ALDN' -1), the publication and
// server names ('PUBL', 'PBNM', 'SENM').
//
// Stored layouts (numbers in the structure's order, converted by type on the way):
//   'xfon' 0: six i16: default font, regular size, large size, second font, its size,
//             format level (1 = current).
//   'KEYS':   six i16: add-subrecord key, modifiers, accept key, modifiers, cancel
//             key, modifiers; a key is key code x 256 + character code; modifiers are
//             command 256, shift 512, option 2048, control 4096, only 0xB00 kept.
//   'ST7Q' 0: i16 count, then 114-byte entries: name (Pascal in 32 bytes, at most 29
//             characters), text (Pascal in 81 bytes, at most 79).
//   'ALDN' -1: 34-byte entries: '+' allow or '-' deny, a zero byte, an address
//             pattern (Pascal in 32 bytes, at most 31 characters).
#pragma once

#include "host/DialogProvider.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

// --- The time-out sliders ---
inline constexpr int32_t kSliderNever = 50;
inline constexpr int32_t kNeverMinutes = 1500;
inline constexpr int32_t kNeverTicks = 0x7FFFFFFE;
int32_t SliderToMinutes(int32_t position, bool& never);
int32_t MinutesToSlider(int32_t minutes, bool never);

// --- 'PR7Q' 0 ---
inline constexpr int32_t kAutosaveOffset = 44;
// The flush period is kept in ticks; the dialog shows it in minutes.
int32_t AutosaveTicksToMinutes(int32_t ticks);
int32_t AutosaveMinutesToTicks(int32_t minutes);

// --- Fonts ---
struct FontSettings {
    int16_t defaultFont = 0;
    int16_t regularSize = 9;
    int16_t largeSize = 12;
    int16_t secondFont = 0;
    int16_t secondSize = 9;
    int16_t level = 1;
};
// Reads 'xfon' 0 and normalises it (old fonts, sizes of an older format x 4 / 3).
FontSettings LoadFontSettings();
void NormaliseFontSettings(FontSettings& fonts);
OSErr SaveFontSettings(const FontSettings& fonts);

// --- Shortcut keys ---
inline constexpr uint16_t kShortcutModifierMask = 0xB00;
struct ShortcutKeys {
    uint16_t addSubrecordKey = 0x2C00 | '/';
    uint16_t addSubrecordModifiers = 256 | 512;
    uint16_t acceptKey = 0x4C00 | 3;
    uint16_t acceptModifiers = 0;
    uint16_t cancelKey = 0x3500 | 27;
    uint16_t cancelModifiers = 0;
};
// The program's 'KEYS' 1, then the structure's 'KEYS' -1; modifiers masked.
ShortcutKeys ReadShortcutKeys();
OSErr SaveShortcutKeys(const ShortcutKeys& keys);

// --- Style entries ---
struct StyleEntry {
    std::string name;
    std::string text;
};
// A missing 'ST7Q' 0 is created empty.
std::vector<StyleEntry> ReadStyleEntries();
OSErr SaveStyleEntries(const std::vector<StyleEntry>& entries);

// --- Web address rules ---
struct AddressRule {
    char rule = '+';
    std::string pattern;
};
// A size that is not a multiple of 34 reads as no rules.
std::vector<AddressRule> ReadAddressRules();
OSErr SaveAddressRules(const std::vector<AddressRule>& rules);
// One rule allowing "*", for a database without rules.
OSErr WriteDefaultAddressRules();
// The C-string form for the TCP/IP component: the rule character, then the pattern.
std::vector<std::string> AddressRuleTexts(const std::vector<AddressRule>& rules);

// --- Publication ---
int32_t ReadPublicationOption();
// 'PBNM' -1, default "7Q Server" (written back when missing).
std::string ReadPublicationName();
// 'SENM' -1, default the structure file's name up to ".7QB", at most 29 characters
// (written back when missing).
std::string ReadServerName(const std::string& structurePath);
std::string ServerNameFromStructure(const std::string& structurePath);

// --- The users popup: the first set's users, then the second's, optionally after
// "None" (number 0); deleted users are skipped. The list's texts and the position
// (from 1) of `current` (1 when it is not listed).
struct UserPopup {
    std::vector<std::string> items;
    std::vector<int16_t> numbers;
    int32_t selected = 1;
};
UserPopup FillUserPopup(int16_t current, bool withoutNone);
int16_t UserFromPopup(const UserPopup& popup, int32_t position);

// --- The method editor page ---
// "vME_Indentation" (10 .. 30), and per kind of syntax element (from 1) the style
// boxes "cbME_Face404" (plain) to "cbME_Face409" and "vME_Color" (index + 1).
void LoadMethodEditorPage(DialogVariables& variables, int kind);
void SaveMethodEditorPage(const DialogVariables& variables, int kind);
// A click on a style box: plain clears the five styles, a style clears plain.
void MethodEditorStyleClicked(DialogVariables& variables, const std::string& box);

// --- The settings kept by type and id, between dialog variables and their resources ---
void LoadSettingsVariables(DialogVariables& variables);
void SaveSettingsVariables(const DialogVariables& variables);

// Sharing the preferences folder and files with other users of the machine: nothing
// beyond the user's umask is granted. Answers 0.
int32_t GrantEveryoneAccess(const std::string& path);
