// The readable form of a keyboard shortcut, written behind a menu item's text the
// way native menus show accelerators: a tab, the modifier prefixes ("Ctrl+", "Alt+",
// "Shift+", in that order), then the key's name.
#pragma once

#include <cstdint>

class VString;

// The words of the modifier record that a shortcut reads; a non-zero word means the
// modifier is held. The other words of the record are ignored.
enum : int {
    kShortcutShiftWord = 1,
    kShortcutAltWord = 3,
    kShortcutCtrlWord = 4,
    kShortcutModifierWords = 5,
};

// Appends to `text`, keeping what it holds. `modifiers` points at the record's first
// kShortcutModifierWords 16-bit words (null: none held). Key codes without a name add
// only the tab and the prefixes; 155 and 157 also send "Shortcut not implemented" to
// the layer's debugging report.
void AppendShortcutName(VString& text, int32_t keyCode, const int16_t* modifiers);
