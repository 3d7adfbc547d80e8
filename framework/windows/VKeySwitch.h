// VKeySwitch: one key press or key combination (character, key id, modifiers), built
// from key events and compared with others; VShortcut: a key switch bound to a frame,
// able to describe itself ("Ctrl+Shift+K").
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Events.h"

#include <cstdint>
#include <string>

class VFrame;

class VKeySwitch : public VObject {
public:
    // Modifier flag bits.
    enum : uint8_t {
        kCommand = 0x01,
        kCommandSignificant = 0x02,
        kOption = 0x04,
        kOptionSignificant = 0x08,
        kShift = 0x10,
        kShiftSignificant = 0x20,
        kKeptBits = 0xC0,
    };

    VKeySwitch() = default;
    VKeySwitch(uint16_t character, uint16_t key, bool command, bool option, bool shift);
    VKeySwitch(uint16_t character, uint16_t key, uint16_t modifiers);
    VKeySwitch(const TbEventRecord& record, bool deadKey) { SetFromKeyEvent(record, deadKey); }

    // False while the bytes so far are the first half of a two-byte character.
    virtual bool SetFromKeyEvent(const TbEventRecord& record, bool deadKey);
    virtual uint8_t GetCharacterByte() const { return uint8_t(fRecord.message & 0xFF); }
    virtual bool IsComplete() const { return fComplete; }

    bool Matches(const VKeySwitch& other) const;
    bool Differs(const VKeySwitch& other) const { return !Matches(other); }
    void CopyFrom(const VKeySwitch& other) { *this = other; }
    static bool IsNavigationKey(uint16_t character);
    // The key's name: the key id as a character, the keypad digits (128 to 137) as
    // "0" to "9". UTF-8.
    std::string GetKeyName() const;

    uint16_t GetCharacter() const { return fCharacter; }
    uint16_t GetKey() const { return fKey; }
    uint8_t GetFlags() const { return fFlags; }
    void SetFlags(uint8_t flags) { fFlags = flags; }
    bool HasCommand() const { return fFlags & kCommand; }
    bool HasOption() const { return fFlags & kOption; }
    bool HasShift() const { return fFlags & kShift; }
    int32_t BufferCount() const { return fBufferCount; }

protected:
    VKeySwitch(const VKeySwitch&) = default;
    VKeySwitch& operator=(const VKeySwitch&) = default;

private:
    void SetModifiers(uint16_t modifiers);

    TbEventRecord fRecord {};
    TbEventRecord fPending {};
    uint8_t fBufferCount = 0;
    uint8_t fBuffer[4] {};
    bool fDeadKey = false;
    uint16_t fCharacter = 0;
    uint16_t fKey = 0;
    uint8_t fFlags = 0;
    bool fComplete = false;
};

class VShortcut : public VKeySwitch {
public:
    VShortcut(VFrame* frame, uint16_t key, bool command, bool option, bool shift, uint8_t flag)
        : VKeySwitch(0, key, command, option, shift), fTarget(frame), fFlag(flag)
    {
    }
    // Items 2 (command), 3 (option) and 4 (Shift) of string list 9000 joined by "+",
    // then the key name. UTF-8.
    virtual std::string GetDescription() const;
    bool SameTargetAs(const VShortcut& other) const { return fTarget == other.fTarget; }
    VFrame* GetTarget() const { return fTarget; }
    uint8_t GetFlag() const { return fFlag; }

private:
    VFrame* fTarget;
    uint8_t fFlag;
};
