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
//
// A popup among the dialog's variables: its items joined as an array (app/DialogArrays.h)
// in "<name>.items", the chosen item (from 1) in "<name>"; "<name>.enabled" is "0" for
// a disabled object.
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
// The line heights (ascent + descent + leading) of the default font at the regular
// size and of the second font at its size, as the record views draw with them.
struct FontLineHeights {
    int16_t regular = 0;
    int16_t second = 0;
};
void ApplyFontSettings(const FontSettings& fonts);
const FontLineHeights& CurrentFontLineHeights();

// The font popups: indexed strings 403 items 1 and 2 (font 0 and font 1), then the
// names of the font menu (Mac Roman, as the font table gives them).
std::vector<std::string> FontPopupItems();
// Font 0 is item 1, font 1 item 2; another font is looked for by its name, then by
// the number of each item's font; not found gives item 1.
int32_t FontToPopupItem(int16_t font, const std::vector<std::string>& items);
// Item 1 gives 0, item 2 gives 1, another item the number of the font of that name, or
// `current` when no font has it; an item of 0 or less, or past the list, keeps `current`.
int16_t PopupItemToFont(const std::vector<std::string>& items, int32_t item, int16_t current);
// The font page: "xdeffont" (popup), "regulsize", "largesize" from 'xfon' 0; saving
// writes the record and applies it.
void LoadFontPage(DialogVariables& variables);
void SaveFontPage(const DialogVariables& variables);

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
// Writes 'KEYS' -1 and copies the six values into words 3 to 8 of the user-environment
// record.
OSErr SaveShortcutKeys(const ShortcutKeys& keys);

// --- The user-environment record (support's preferences block, 92 bytes, host order) ---
inline constexpr int kEnvironmentShowCustomWord = 0;   // 'SHCW' -1
inline constexpr int kEnvironmentKeysWord = 3;         // 'KEYS', words 3 to 8
inline constexpr int kEnvironmentCompareWord = 27;     // 'DICS' -1
inline constexpr int kEnvironmentPrintProgressWord = 35; // 'PRPG' -1
// Fills the record from the program's 'CUST' 0 (a zeroed record without it), then from
// the settings 'SHCW', 'PRPG', 'DICS' and 'KEYS'. False when memory runs out.
bool FillUserEnvironmentRecord();
// Word `index` of the record (0 without a record).
int16_t UserEnvironmentWord(int index);

// The settings a database applies when it opens: the user-environment record and the
// fonts' line heights.
void ApplyDatabaseSettings();

// --- Style entries ---
struct StyleEntry {
    std::string name;
    std::string text;
};
// A missing 'ST7Q' 0 is created empty unless `create` is false (a lookup that only
// reads). An entry cut by the end of the resource is not read.
std::vector<StyleEntry> ReadStyleEntries(bool create = true);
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

// --- The form editor page: "fe_autoMagnet", "vfe_color" (index + 1), "fe_pas_deplacement",
// "fe_autoscroll1", "fe_autoscroll2", "fe_affichage_1" to "fe_affichage_7",
// "defaut_shield", moved to and from the form editor's options.
void LoadFormEditorPage(DialogVariables& variables);
void SaveFormEditorPage(const DialogVariables& variables);

// --- The listening-address popup: indexed string 401 item 29 (any address, 0), then the
// machine's IPv4 addresses in dotted form. `current` is selected, else item 1.
struct AddressPopup {
    std::vector<std::string> items;
    std::vector<uint32_t> addresses;
    int32_t selected = 1;
};
AddressPopup FillAddressPopup(uint32_t current, const std::vector<uint32_t>& addresses);
// Item 1 (or one outside the list) gives 0, any address.
uint32_t SelectedAddress(const AddressPopup& popup, int32_t item);
// The web address page: "rweb_anyip" disables "ipaddr0" to "ipaddr3", "rweb_oneip"
// enables them.
void WebAddressChoiceClicked(DialogVariables& variables, const std::string& object);

// The text at "/Network/SelectName" of the network settings document ("Network.xml" in
// the settings folder): 0 when found, -1 otherwise (missing, damaged or empty).
int32_t ReadSelectedNetworkName(std::string& name);
std::string NetworkSettingsDocumentPath();

// --- The web pages: the web server's values (after its LoadWebSettings) between the
// dialog's variables and the structure's resources; "WebCache" is shown in KB of a byte
// count, "xtimeoutw" is the slider of a time-out kept in ticks (never 0x7FFFFFFE),
// "ipaddrlist" the listening-address popup. Saving ends with the web server's
// SaveWebSettings.
void LoadWebPages(DialogVariables& variables);
void SaveWebPages(const DialogVariables& variables);

// --- The settings kept by type and id, between dialog variables and their resources ---
void LoadSettingsVariables(DialogVariables& variables);
void SaveSettingsVariables(const DialogVariables& variables);

// Sharing the preferences folder and files with other users of the machine: nothing
// beyond the user's umask is granted. Answers 0.
int32_t GrantEveryoneAccess(const std::string& path);
