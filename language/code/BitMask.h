// Two small services beside the line parser: CBitMask, a fixed set of bits (the
// characters a date or time literal may hold, the method editor's marks), and the menu
// command an event stands for.
#pragma once

#include "framework/core/VObject.h"

#include <cstdint>

struct TbEventRecord;

// A fixed number of bits, all clear when made. Bit i lives in byte i / 8 and, unlike
// the record bitmaps, sets, bit buffers and changed masks of the engine (least
// significant bit first), bit 0 of a byte is its MOST significant bit: masks 128, 64,
// 32, 16, 8, 4, 2, 1 for bits 0 to 7. When the bytes could not be had every operation
// does nothing and every test answers false.
class CBitMask : public VObject {
public:
    explicit CBitMask(int32_t bitCount);
    ~CBitMask() override;
    CBitMask(const CBitMask&) = delete;
    CBitMask& operator=(const CBitMask&) = delete;

    void Set(int32_t bit);
    // `count` bits from `first`; the part outside the mask is left out.
    void SetRange(int32_t first, int32_t count);
    bool Test(int32_t bit) const;

    int32_t BitCount() const { return fBits; }
    // The bytes (ceil(bits / 8) of them), null when they could not be had.
    const uint8_t* Bytes() const { return fBytes; }

private:
    bool InRange(int32_t bit) const { return fBytes != nullptr && bit >= 0 && bit < fBits; }

    int32_t fBits = 0;
    uint8_t* fBytes = nullptr;
};

// The event's message of a tool bar's command: the command then rides in the 32 bits
// after the message (the record's `when`).
inline constexpr uint32_t kToolBarEventMessage = 0x546F6F6C; // 'Tool'

// The menu command (menu * 65,536 + item) an event stands for: a tool bar's carried
// command, else what tracking the menu bar from the event's point chose (0 for
// nothing), the window-list menu rebuilt from the windows open now before the bar
// opens. Every loop that takes a press in the menu bar or a tool bar's choice asks
// here; the loops of the layers below reach it through the menu-bar services.
int32_t MenuChoiceOfEvent(const TbEventRecord& event);
// Fills the menu-bar services' entry with MenuChoiceOfEvent; the release empties it.
void InstallMenuChoice();
void ReleaseMenuChoice();
