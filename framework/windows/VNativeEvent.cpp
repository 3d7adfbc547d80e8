/*
 * Turns one host window message, with the message that follows it, into a toolbox event record.
 * Key messages take their key code and fallback character from a 128-entry table, typed characters
 * are mapped to the Mac character set, and mouse messages carry their own position and button
 * flags. The internal Translate does the work; the public functions and the VNativeEvent
 * constructor wrap it and differ in what they keep: one record, up to two, or a record with copies
 * of its source messages. Nothing is remembered between calls, so a key down must be passed
 * together with its character message.
 */
#include "framework/windows/VNativeEvent.h"

#include "host/InputState.h"
#include "toolbox/Text.h"
#include "toolbox/Ticks.h"

namespace {

// The virtual key is the index into KeyTable, so it must stay below 128; the table is built at
// compile time, where a larger one is a compile error.
struct KeyEntry {
    uint8_t vk, character, code;
};

constexpr KeyEntry kKeys[] = {
    { 8, 8, 51 }, { 9, 9, 48 }, { 12, 0, 71 }, { 13, 13, 36 }, { 16, 0, 56 }, { 17, 0, 55 }, { 18, 0, 58 },
    { 19, 0, 113 }, { 20, 0, 57 }, { 27, 27, 53 }, { 32, 32, 49 }, { 33, 11, 116 }, { 34, 12, 121 },
    { 35, 4, 119 }, { 36, 1, 115 }, { 37, 28, 123 }, { 38, 30, 126 }, { 39, 29, 124 }, { 40, 31, 125 },
    { 44, 0, 105 }, { 45, 5, 114 }, { 46, 127, 117 }, { 47, 5, 114 }, { 48, 48, 29 }, { 49, 49, 18 },
    { 50, 50, 19 }, { 51, 51, 20 }, { 52, 52, 21 }, { 53, 53, 23 }, { 54, 54, 22 }, { 55, 55, 26 },
    { 56, 56, 28 }, { 57, 57, 25 }, { 65, 65, 0 }, { 66, 66, 11 }, { 67, 67, 8 }, { 68, 68, 2 }, { 69, 69, 14 },
    { 70, 70, 3 }, { 71, 71, 5 }, { 72, 72, 4 }, { 73, 73, 34 }, { 74, 74, 38 }, { 75, 75, 40 }, { 76, 76, 37 },
    { 77, 77, 46 }, { 78, 78, 45 }, { 79, 79, 31 }, { 80, 80, 35 }, { 81, 81, 12 }, { 82, 82, 15 },
    { 83, 83, 1 }, { 84, 84, 17 }, { 85, 85, 32 }, { 86, 86, 9 }, { 87, 87, 13 }, { 88, 88, 7 }, { 89, 89, 16 },
    { 90, 90, 6 }, { 91, 0, 59 }, { 92, 0, 60 }, { 96, 48, 82 }, { 97, 49, 83 }, { 98, 50, 84 }, { 99, 51, 85 },
    { 100, 52, 86 }, { 101, 53, 87 }, { 102, 54, 88 }, { 103, 55, 89 }, { 104, 56, 91 }, { 105, 57, 92 },
    { 106, 42, 67 }, { 107, 43, 69 }, { 108, 3, 76 }, { 109, 45, 78 }, { 110, 46, 65 }, { 111, 47, 75 },
    { 112, 16, 122 }, { 113, 16, 120 }, { 114, 16, 99 }, { 115, 16, 118 }, { 116, 16, 96 }, { 117, 16, 97 },
    { 118, 16, 98 }, { 119, 16, 100 }, { 120, 16, 101 }, { 121, 16, 109 }, { 122, 16, 103 }, { 123, 16, 111 },
    { 124, 16, 105 }, { 125, 16, 107 }, { 126, 16, 113 },
};

struct KeyTable {
    uint16_t entries[128] {};
    constexpr KeyTable()
    {
        // The character goes in the low byte and the key code in the high one: { 13, 13, 36 }
        // becomes 0x240D. Keys without an entry stay 0, and a second entry for the same key would
        // replace the first.
        for (const KeyEntry& e : kKeys)
            entries[e.vk] = uint16_t(e.character | (e.code << 8));
    }
};
constexpr KeyTable kTable;

// A Unicode character in the Mac character set (0 when it has no place there).
uint8_t ToMacCharacter(uint32_t c)
{
    if (c < 0x80)
        return uint8_t(c);
    // The position in the table is the Mac character less 0x80, so a character found here has its
    // top bit set. Translate tests that bit to add the option modifier.
    for (int i = 0; i < 128; ++i)
        if (kMacRomanHighToUnicode[i] == c)
            return uint8_t(0x80 + i);
    return 0;
}

// A typed character for the record: a character the Mac set lacks becomes "?".
uint8_t TypedCharacter(uint32_t c)
{
    const uint8_t mac = ToMacCharacter(c);
    // A 0 from the lookup means either a real NUL or no Mac equivalent; only the second becomes
    // "?".
    return mac == 0 && c != 0 ? uint8_t('?') : mac;
}

// The character the key gives with the keyboard as it is (the table's when it gives
// none of its own).
uint8_t KeyCharacter(uint32_t vk, uint16_t modifiers)
{
    const bool shift = (modifiers & kModifierShift) != 0;
    const bool caps = (modifiers & kModifierCapsLock) != 0;
    // Shift and Caps Lock cancel each other: virtual key 65 gives 97 with neither or both, and 65
    // with just one of them.
    if (vk >= 'A' && vk <= 'Z')
        return uint8_t(shift != caps ? vk : vk + 32);
    if (vk >= '0' && vk <= '9' && !shift)
        return uint8_t(vk);
    return uint8_t(VirtualKeyEntry(vk) & 0xFF);
}

bool IsKeypadEnter(const HostMessage& keyMessage, uint32_t character)
{
    // Both Enter keys type character 13; the extended bit of the key message tells the keypad's
    // from the main one.
    return character == 13 && (keyMessage.lParam & kHostKeyExtended) != 0;
}

} // namespace

uint16_t VirtualKeyEntry(uint32_t virtualKey) { return virtualKey < 128 ? kTable.entries[virtualKey] : 0; }

// A key below 128 without an entry answers 0, which is also the code of virtual key 65, so 0 alone
// does not prove that the key is unlisted.
uint8_t VirtualKeyCode(uint32_t virtualKey) { return virtualKey < 128 ? uint8_t(kTable.entries[virtualKey] >> 8) : 127; }

uint16_t CurrentEventModifiers()
{
    uint16_t m = 0;
    if (HostInputIsKeyDown(kHostKeyShift))
        m |= kModifierShift;
    if (HostInputIsKeyDown(kHostKeyAlt))
        m |= kModifierOption;
    if (HostInputIsKeyDown(kHostKeyControl))
        m |= kModifierCommand;
    if (HostInputIsLockOn(kHostKeyCapsLock))
        m |= kModifierCapsLock;
    return m;
}

namespace {

// The modifiers as they were when the display posted the message: the keys may have
// come up since (a chord typed faster than the events are read).
uint16_t ModifiersOf(const HostMessage& message)
{
    // A negative value means the message has no record of the modifiers, so the live keyboard is
    // read instead.
    if (message.keys < 0)
        return CurrentEventModifiers();
    uint16_t m = 0;
    if (message.keys & kHostMsgKeyShift)
        m |= kModifierShift;
    if (message.keys & kHostMsgKeyAlt)
        m |= kModifierOption;
    if (message.keys & kHostMsgKeyControl)
        m |= kModifierCommand;
    if (message.keys & kHostMsgKeyCapsLock)
        m |= kModifierCapsLock;
    return m;
}

} // namespace

namespace {

bool Translate(const HostMessage& message, const HostMessage* next, TbEventRecord& record, uint32_t* typedOut)
{
    // Cleared first, so a message that makes no event leaves an empty record behind the false
    // answer.
    record = TbEventRecord {};
    // The typed character a "?" stands for, kept in the record's high half.
    uint32_t wide = 0;
    auto typedCharacter = [&wide](uint32_t typed) {
        const uint8_t c = TypedCharacter(typed);
        // The value is kept only when the Mac set lacks the character: U+4E2D returns "?" and
        // leaves 0x4E2D in wide. A value above 0x10FFFF is no Unicode character and leaves just
        // the "?".
        if (typed != 0 && ToMacCharacter(typed) == 0 && typed <= 0x10FFFF)
            wide = typed;
        return c;
    };
    uint16_t modifiers = ModifiersOf(message);
    const uint32_t vk = uint32_t(message.wParam);
    const uint8_t keyCode = VirtualKeyCode(vk);
    uint32_t character = 0;
    uint8_t code = keyCode;
    const bool repeat = (message.lParam & kHostKeyWasDown) != 0;
    switch (message.message) {
    case kHostMsgKeyDown:
    case kHostMsgSysKeyDown: {
        record.what = repeat ? kEventAutoKey : kEventKeyDown;
        const bool paired = next != nullptr && next->message == kHostMsgChar;
        const bool sysPaired = next != nullptr && next->message == kHostMsgSysChar;
        if (paired) {
            // Windows reports AltGr as Ctrl with Alt. With the command bit left on, the branch for
            // Ctrl chords below would put the key's letter in place of the character really typed.
            if ((modifiers & kModifierOption) && (modifiers & kModifierCommand))
                modifiers &= uint16_t(~kModifierCommand); // AltGr
            const uint32_t typed = uint32_t(next->wParam);
            // The keypad's Enter becomes character 3 with code 76, the same pair the table holds
            // for virtual key 108.
            if (IsKeypadEnter(message, typed)) {
                character = 3;
                code = 76;
            } else if (vk > 31 && (modifiers & kModifierCommand)) {
                // A Ctrl chord usually types a control code (Ctrl+C types 3), so the virtual key
                // names the character instead: 67, in upper case whatever Shift is. Keys up to 31,
                // such as Tab, keep their typed character.
                character = vk;
            } else {
                character = typedCharacter(typed);
                if (character & 0x80)
                    modifiers |= kModifierOption;
            }
        } else if (sysPaired) {
            // A system character counts as a fresh key down even when the key repeats, which
            // overrides the auto-key choice made above.
            record.what = kEventKeyDown;
            character = typedCharacter(uint32_t(next->wParam));
            if (character & 0x80)
                modifiers |= kModifierOption;
        } else {
            character = KeyCharacter(vk, modifiers);
        }
        break;
    }
    case kHostMsgChar:
    case kHostMsgSysChar: {
        // A character without its key (typed text that no key down announced): the
        // key code is that of the letter or digit when there is one.
        record.what = kEventKeyDown;
        const uint32_t typed = uint32_t(message.wParam);
        character = typedCharacter(typed);
        if (character & 0x80)
            modifiers |= kModifierOption;
        const uint32_t upper = typed >= 'a' && typed <= 'z' ? typed - 32 : typed;
        // Only letters and digits can be traced back to a key: "a" (97) becomes 65 and takes that
        // key's code, while "%" gets 0.
        code = (upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9') ? VirtualKeyCode(upper) : 0;
        break;
    }
    case kHostMsgKeyUp:
    case kHostMsgSysKeyUp:
        record.what = kEventKeyUp;
        // No character message comes with a key up, so the keypad's Enter is recognised by virtual
        // key and extended bit, and the release carries the same character and code as the press.
        if (vk == 13 && (message.lParam & kHostKeyExtended) != 0) {
            character = 3;
            code = 76;
        } else {
            character = KeyCharacter(vk, modifiers);
        }
        break;
    case kHostMsgLButtonDown:
    case kHostMsgLButtonUp:
    case kHostMsgLButtonDblClk:
    case kHostMsgRButtonDown:
    case kHostMsgRButtonUp:
    case kHostMsgRButtonDblClk: {
        const uint32_t m = message.message;
        const bool up = m == kHostMsgLButtonUp || m == kHostMsgRButtonUp;
        record.what = up ? kEventMouseUp : kEventMouseDown;
        modifiers = 0;
        if (message.wParam & kHostMkShift)
            modifiers |= kModifierShift;
        if (message.wParam & kHostMkControl)
            modifiers |= kModifierCommand;
        // The button flags in wParam tell of Shift and Ctrl only; Alt and Caps Lock come from the
        // message's own key state.
        modifiers |= uint16_t(ModifiersOf(message) & (kModifierOption | kModifierCapsLock));
        // The right button is the context click, which clicks read from the control bit.
        if (m >= kHostMsgRButtonDown && m <= kHostMsgRButtonDblClk)
            modifiers |= kModifierControl;
        record.where = TbPoint { HostLParamHigh(message.lParam), HostLParamLow(message.lParam) };
        record.modifiers = modifiers;
        record.when = TbTicksGet();
        // Mouse events leave here, so their message field stays 0 and typedOut is not written.
        return true;
    }
    default: return false;
    }
    record.message = (character & 0xFF) | (uint32_t(code) << 8);
    if (wide != 0) {
        // The upper half holds one UTF-16 unit. U+1F600 less 0x10000 is 0xF600, whose upper ten
        // bits are 0x3D, giving the high surrogate 0xD83D.
        const uint32_t unit = wide <= 0xFFFF ? wide : 0xD800 + ((wide - 0x10000) >> 10);
        record.message |= unit << 16;
    }
    if (typedOut)
        *typedOut = wide;
    record.modifiers = modifiers;
    record.when = TbTicksGet();
    record.where = TbPoint { int16_t(message.y), int16_t(message.x) };
    return true;
}

} // namespace

bool TranslateHostMessage(const HostMessage& message, const HostMessage* next, TbEventRecord& record)
{
    return Translate(message, next, record, nullptr);
}

int TranslateHostMessageUnits(const HostMessage& message, const HostMessage* next, TbEventRecord records[2])
{
    // Must start at 0, since a mouse message returns from Translate without setting it.
    uint32_t wide = 0;
    if (!Translate(message, next, records[0], &wide))
        return 0;
    if (wide <= 0xFFFF)
        return 1;
    // The second record differs from the first only in its upper half: for U+1F600 the low ten
    // bits are 0x200, giving 0xDE00.
    records[1] = records[0];
    records[1].message = (records[0].message & 0xFFFF) | (uint32_t(0xDC00 + ((wide - 0x10000) & 0x3FF)) << 16);
    return 2;
}

TbEventRecord VNativeEvent::Translate(const HostMessage& message, const HostMessage* next)
{
    TbEventRecord record {};
    TranslateHostMessage(message, next, record);
    return record;
}

// The base is built from the translated record before the body runs; the body only files the
// source messages. A message that makes no event still constructs, with an empty record.
VNativeEvent::VNativeEvent(const HostMessage& message, const HostMessage* next) : V7QEvent(Translate(message, next))
{
    switch (message.message) {
    case kHostMsgKeyDown:
    case kHostMsgSysKeyDown:
        fKeyDown = message;
        if (next != nullptr && (next->message == kHostMsgChar || next->message == kHostMsgSysChar))
            fChar = *next;
        break;
    case kHostMsgKeyUp:
    case kHostMsgSysKeyUp: fKeyUp = message; break;
    case kHostMsgLButtonDown:
    case kHostMsgRButtonDown: fButtonDown = message; break;
    case kHostMsgLButtonUp:
    case kHostMsgRButtonUp: fButtonUp = message; break;
    case kHostMsgLButtonDblClk:
    case kHostMsgRButtonDblClk: fDoubleClick = message; break;
    default: break;
    }
}
