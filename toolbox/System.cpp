// The key-translation table is the US layout of the program's key codes (the ones
// its keyboard resources and shortcut tables are written in).
#include "toolbox/System.h"

#include "host/Random.h"
#include "host/SystemColors.h"

#include <map>

namespace {

// Shared by the beep calls below: a beep makes no sound here, it is only counted and its duration
// remembered for the two readers.
uint32_t gBeeps = 0;
int16_t gLastBeepDuration = 0;
// Holds nonzero options only; a missing entry reads as 0.
std::map<int16_t, intptr_t> gOptions;

// TbScriptVariableGet hands this number out, and TbKeyCodeToChar answers 0 for any other table.
constexpr int32_t kUsKeyTable = 1;

// Unshifted and shifted characters of key codes 0..50; 0 where the key gives none.
struct KeyChars {
    char plain, shifted;
};
// Indexed directly by key code, so the order must not change: code 0 is 'a', 36 gives 13, 49 is
// the space.
constexpr KeyChars kUsKeys[51] = {
    { 'a', 'A' }, { 's', 'S' }, { 'd', 'D' }, { 'f', 'F' }, { 'h', 'H' }, { 'g', 'G' }, { 'z', 'Z' },
    { 'x', 'X' }, { 'c', 'C' }, { 'v', 'V' }, { 0, 0 },     { 'b', 'B' }, { 'q', 'Q' }, { 'w', 'W' },
    { 'e', 'E' }, { 'r', 'R' }, { 'y', 'Y' }, { 't', 'T' }, { '1', '!' }, { '2', '@' }, { '3', '#' },
    { '4', '$' }, { '6', '^' }, { '5', '%' }, { '=', '+' }, { '9', '(' }, { '7', '&' }, { '-', '_' },
    { '8', '*' }, { '0', ')' }, { ']', '}' }, { 'o', 'O' }, { 'u', 'U' }, { '[', '{' }, { 'i', 'I' },
    { 'p', 'P' }, { 13, 13 },   { 'l', 'L' }, { 'j', 'J' }, { '\'', '"' }, { 'k', 'K' }, { ';', ':' },
    { '\\', '|' }, { ',', '<' }, { '/', '?' }, { 'n', 'N' }, { 'm', 'M' }, { '.', '>' }, { 9, 9 },
    { ' ', ' ' }, { '`', '~' },
};

} // namespace

int16_t TbRandomNext() { return HostRandomNext(); }

void TbRandomSetSeed(uint32_t seed) { HostRandomSetSeed(seed); }

uint32_t TbDoubleClickTime() { return kTbDoubleClickTicks; }

void TbBeep(int16_t duration)
{
    ++gBeeps;
    gLastBeepDuration = duration;
}

int16_t TbBeepLastDuration() { return gLastBeepDuration; }

uint32_t TbBeepCount() { return gBeeps; }

RGBColor TbSystemColorGet(int16_t index)
{
    const gdi::COLORREF c = gdi::GetSysColor(index);
    // Multiplying by 0x101 repeats the byte in both halves, so 0x80 becomes 0x8080 and 0xFF
    // reaches the full 0xFFFF.
    const auto part = [](uint32_t byte) { return uint16_t((byte & 0xFF) * 0x101); };
    // A COLORREF keeps red in its lowest byte, then green, then blue.
    return RGBColor { part(c), part(c >> 8), part(c >> 16) };
}

RGBColor TbOrd6510() { return RGBColor { 0x3333, 0x6666, 0xCCCC }; }

OSErr TbSystemAttributeGet(ResType selector, int32_t* response)
{
    int32_t value = 0;
    OSErr err = noErr;
    if (selector == kTbAttrSystemVersion)
        value = int32_t(kTbSystemVersion);
    else
        err = kTbAttrUnknown;
    // Written on failure too: an unknown selector stores 0.
    if (response != nullptr)
        *response = value;
    return err;
}

// With `set` false this is a pure read and `value` is ignored; setting 0 removes the entry.
intptr_t TbLayerOption(int16_t option, bool set, intptr_t value)
{
    auto it = gOptions.find(option);
    const intptr_t previous = it != gOptions.end() ? it->second : 0;
    if (set) {
        if (value == 0)
            gOptions.erase(option);
        else
            gOptions[option] = value;
    }
    return previous;
}

void TbLayerOptionsReset() { gOptions.clear(); }

int32_t TbScriptVariableGet(int16_t selector)
{
    switch (selector) {
    case kTbScriptVarSystemScript: return 0;
    case kTbScriptVarKeyTable: return kUsKeyTable;
    default: return 0;
    }
}

uint32_t TbKeyCodeToChar(int32_t table, uint16_t keyCode, uint32_t* state)
{
    // Cleared before the early returns, so no state carries over between calls.
    if (state != nullptr)
        *state = 0;
    if (table != kUsKeyTable)
        return 0;
    // The low 7 bits are the key; codes 51 to 127 lie past the table and give 0.
    const uint16_t code = keyCode & 0x7F;
    if (code >= sizeof kUsKeys / sizeof kUsKeys[0])
        return 0;
    const KeyChars& k = kUsKeys[code];
    char c = (keyCode & kTbKeyModShift) != 0 ? k.shifted : k.plain;
    // Caps lock raises letters only.
    if ((keyCode & kTbKeyModCapsLock) != 0 && c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    // The character goes in the top byte: key code 0 unshifted gives 0x61000000. The uint8_t cast
    // prevents sign extension.
    return uint32_t(uint8_t(c)) << 24;
}
