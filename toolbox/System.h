// The small system services of the toolbox layer: the random sequence, the
// double-click interval, the beep, system attributes, the numbered layer options,
// the script variables and the key-translation table.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// The next value of the program's random sequence, -32768..32767.
int16_t TbRandomNext();
// Restarts the sequence: the same seed gives the same values (tests).
void TbRandomSetSeed(uint32_t seed);

// The longest interval between the two clicks of a double click, in ticks.
constexpr uint32_t kTbDoubleClickTicks = 30;
uint32_t TbDoubleClickTime();

// Whether a visual-styles theme draws the controls: the desktop here has no theme
// engine, so never.
inline bool TbThemeIsActive() { return false; }

// The system beep. No sound device is used; the beeps are counted and the last
// duration kept (for tests).
void TbBeep(int16_t duration);
uint32_t TbBeepCount();
// A system colour by index (8: the window text), from the host's fixed table; black
// for an index outside it.
RGBColor TbSystemColorGet(int16_t index);
// The highlight colour the form editor's knobs take: a fixed blue.
RGBColor TbOrd6510();
int16_t TbBeepLastDuration();

// System attributes by selector. 'sysv' answers the system version (at least 0x1000,
// the themed systems). An unknown selector answers kTbAttrUnknown and leaves 0.
constexpr ResType kTbAttrSystemVersion = "sysv"_os;
constexpr uint32_t kTbSystemVersion = 0x1040;
enum : OSErr { kTbAttrUnknown = -5551 };
OSErr TbSystemAttributeGet(ResType selector, int32_t* response);

// Numbered options of the layer, read or set: the answer is the option's value
// before the call. Every option starts at 0 except those listed here. Option 158 is
// the main window record, 0 until the window layer sets it; option 31 asks the next
// dialog loaded to use the window style of the layer's dialogs.
enum : int16_t {
    kTbOptionDialogStyle = 31,
    kTbOptionMainWindow = 158,
    // Set while form objects draw onto a printed page (drawing takes the printer's
    // behaviour).
    kTbOptionObjectPrinting = 159,
};
intptr_t TbLayerOption(int16_t option, bool set, intptr_t value = 0);
// Every option back to its start value (tests, and the end of the layer).
void TbLayerOptionsReset();

// Script variables: 18 the system script (0, Roman), 38 the current key-translation
// table (a table number that TbKeyCodeToChar takes). Others answer 0.
enum : int16_t {
    kTbScriptVarSystemScript = 18,
    kTbScriptVarKeyTable = 38,
};
int32_t TbScriptVariableGet(int16_t selector);

// A key code (bits 0..6) with its modifiers (bit 9 shift, bit 10 caps lock, bit 8
// command; bit 7 marks a key release) through a key-translation table: the character
// the key gives lies in the top byte of the answer (bits 24..31), 0 when the key
// gives none. `state` carries dead-key state between calls; this table has no dead
// keys and leaves it 0. An unknown table gives 0.
enum : uint16_t {
    kTbKeyModCommand = 0x100,
    kTbKeyModShift = 0x200,
    kTbKeyModCapsLock = 0x400,
};
uint32_t TbKeyCodeToChar(int32_t table, uint16_t keyCode, uint32_t* state);
