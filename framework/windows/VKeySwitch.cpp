/*
 * Builds key switches from key events, compares them and names them. SetFromKeyEvent collects
 * character bytes across calls until a character is whole, then sets the character, key id and
 * flags together. Matches works on the key ids and flags, while VShortcut puts its description
 * together from a string list and the key name.
 */
#include "framework/windows/VKeySwitch.h"

#include "framework/core/VToolboxAccessors.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Text.h"

namespace {

constexpr int16_t kKeyNameList = 9000;

std::string MacToUtf8(const uint8_t* bytes, size_t n)
{
    return TbMacRomanToUtf8(bytes, n);
}

std::string ListItem(int16_t item)
{
    uint8_t text[256] = { 0 };
    GetIndexedString(text, kKeyNameList, item);
    // The item is a Pascal string: text[0] holds the length and the characters start at text[1].
    return MacToUtf8(text + 1, text[0]);
}

} // namespace

VKeySwitch::VKeySwitch(uint16_t character, uint16_t key, bool command, bool option, bool shift)
    : fCharacter(character), fKey(key)
{
    fFlags = uint8_t((command ? kCommand : 0) | (option ? kOption : 0) | (shift ? kShift : 0));
}

VKeySwitch::VKeySwitch(uint16_t character, uint16_t key, uint16_t modifiers) : fCharacter(character), fKey(key)
{
    SetModifiers(modifiers);
}

void VKeySwitch::SetModifiers(uint16_t modifiers)
{
    // The mask keeps the top two bits alone, so the significance bits are cleared too and have to
    // be set afterwards with SetFlags.
    fFlags = uint8_t((fFlags & kKeptBits) | ((modifiers & kModifierCommand) ? kCommand : 0)
        | ((modifiers & kModifierOption) ? kOption : 0) | ((modifiers & kModifierShift) ? kShift : 0));
}

bool VKeySwitch::SetFromKeyEvent(const TbEventRecord& record, bool deadKey)
{
    fDeadKey = deadKey;
    uint8_t character = uint8_t(record.message & 0xFF);
    const uint8_t keyCode = uint8_t((record.message >> 8) & 0xFF);
    uint16_t modifiers = record.modifiers;
    // The change is made to local copies. fRecord still gets the record as it came, so
    // GetCharacterByte returns 0x7F here, not 8.
    if (keyCode == 0x33 && character == 0x7F) {
        character = 8;
        modifiers |= kModifierCommand;
    }
    // A full buffer starts again rather than run past its four bytes.
    if (fBufferCount >= sizeof fBuffer)
        fBufferCount = 0;
    fBuffer[fBufferCount++] = character;
    if (TbTextByteKind(reinterpret_cast<const char*>(fBuffer), fBufferCount - 1) == -1) {
        // The first half stays in fBuffer for the next call; the switch reads as empty and
        // incomplete until then.
        fPending = record;
        fCharacter = 0;
        fKey = 0;
        fFlags &= kKeptBits;
        fComplete = false;
        return false;
    }
    // The Mac character set has one byte a character: the last byte is the character.
    const uint8_t last = fBuffer[fBufferCount - 1];
    fBufferCount = 0;
    const uint16_t unicode = last < 0x80 ? last : uint16_t(kMacRomanHighToUnicode[last - 0x80]);
    fCharacter = unicode < 32 ? 0 : unicode;
    fKey = KeyCodeToKeyId(keyCode);
    fFlags &= kKeptBits;
    SetModifiers(modifiers);
    fRecord = record;
    fComplete = true;
    return true;
}

bool VKeySwitch::Matches(const VKeySwitch& other) const
{
    // A modifier counts as soon as either side marks it significant. If neither side marks Shift,
    // K and Shift+K match. The character takes no part in the comparison.
    const auto differs = [&](uint8_t bit, uint8_t significant) {
        return ((fFlags & significant) || (other.fFlags & significant)) && ((fFlags & bit) != (other.fFlags & bit));
    };
    if (differs(kCommand, kCommandSignificant) || differs(kOption, kOptionSignificant)
        || differs(kShift, kShiftSignificant))
        return false;
    return fKey == other.fKey;
}

bool VKeySwitch::IsNavigationKey(uint16_t c) { return c == 1 || c == 4 || c == 11 || c == 12 || (c >= 28 && c <= 31); }

std::string VKeySwitch::GetKeyName() const
{
    if (fKey >= 128 && fKey <= 137)
        return std::string(1, char('0' + (fKey - 128)));
    const uint8_t byte = uint8_t(fKey);
    return MacToUtf8(&byte, 1);
}

std::string VShortcut::GetDescription() const
{
    std::string text;
    const auto add = [&](int16_t item) {
        if (!text.empty())
            text += "+";
        text += ListItem(item);
    };
    if (HasCommand())
        add(2);
    if (HasOption())
        add(3);
    if (HasShift())
        add(4);
    if (!text.empty())
        text += "+";
    return text + GetKeyName();
}
