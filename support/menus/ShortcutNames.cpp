// Key names of shortcuts shown in menus.
#include "support/menus/ShortcutNames.h"

#include "framework/core/VString.h"
#include "toolbox/Debug.h"

#include <cstdio>

namespace {

// Builds the text in one pass: a tab, the prefixes of the held modifiers, then an ending picked by
// the key code. The table is searched before the code ranges, so a code listed there takes its
// name even when a range also covers it, as 9, 13 and 32 do.
struct NamedKey {
    int32_t code;
    const char* name;
};

constexpr NamedKey kNamedKeys[] = {
    {9, "Tab"},          {13, "Return"},        {32, "Space"},      {138, "Home"},
    {139, "End"},        {140, "Page Up"},      {141, "Page Down"}, {142, "Left Arrow"},
    {143, "Right Arrow"}, {144, "Up Arrow"},    {145, "Down Arrow"}, {149, "Back Space"},
    {150, "Del"},        {151, "Ins"},          {152, "Enter"},     {153, "Esc"},
    {154, "?"},          {156, "Break"},
};

void AppendNumbered(VString& text, const char* prefix, int32_t number)
{
    // Room to spare: "NumPad", the longest prefix, plus 11 characters for any 32-bit number and
    // the terminator make 18 bytes.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%s%d", prefix, int(number));
    text.AppendAnsiCString(buffer);
}

} // namespace

void AppendShortcutName(VString& text, int32_t keyCode, const int16_t* modifiers)
{
    text.AppendAnsiChar('\t');
    if (modifiers != nullptr) {
        if (modifiers[kShortcutCtrlWord] != 0)
            text.AppendAnsiCString("Ctrl+");
        if (modifiers[kShortcutAltWord] != 0)
            text.AppendAnsiCString("Alt+");
        if (modifiers[kShortcutShiftWord] != 0)
            text.AppendAnsiCString("Shift+");
    }
    for (const NamedKey& key : kNamedKeys) {
        if (key.code == keyCode) {
            text.AppendAnsiCString(key.name);
            return;
        }
    }
    // Codes up to 90 stand for their own character, so 65 adds "A". The other ranges count from
    // their first key: 128 gives "NumPad0", 158 gives "F1" and 169 gives "F12".
    if (keyCode >= -1 && keyCode <= 90)
        text.AppendAnsiChar(uint8_t(keyCode));
    else if (keyCode >= 128 && keyCode <= 137)
        AppendNumbered(text, "NumPad", keyCode - 128);
    else if (keyCode >= 158 && keyCode <= 169)
        AppendNumbered(text, "F", keyCode - 157);
    else if (keyCode == 155 || keyCode == 157)
        TbDebugMessage(reinterpret_cast<ConstStringPtr>("\030Shortcut not implemented"));
}
