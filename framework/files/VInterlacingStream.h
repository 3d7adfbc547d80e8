// VInterlacingStream, a filter stream over another stream (the inner stream, not
// owned) that spreads consecutive 2,048-byte pieces of the data over a frame of
// d = 3a + 1 slots in a permuted order, so that a burst of damage on the medium hits
// pieces that lie far apart in the data (and so in different redundancy groups).
//
// Frame, in the inner stream (32-bit fields through the inner stream's PutLong):
//      0   4          tag 'INTR'
//      4   4          frame number, from 1
//      8   4          data bytes in this frame, at most 2,048 x d
//     12   2,048 x d  slots: piece k of the frame (k from 0) lies in slot (k x a) mod d
// Every frame is written whole (unused slots zero). A closed stream always ends with
// a frame that is not full, possibly with no data. A reader that finds the tag
// byte-reversed switches the inner stream to big-endian for the rest.
//
// Reading refuses (220) a frame without its tag and a data count beyond the frame.
#pragma once

#include "framework/files/VStream.h"
#include "toolbox/Types.h"

#include <cstdint>

constexpr OSType kInterlacingTag = "INTR"_os;

class VInterlacingStream : public VStream {
public:
    static constexpr int32_t kSlotSize = 2048;
    static constexpr int32_t kFrameHeaderSize = 12;
    // No frame is ever larger: a step read from a file cannot ask for more memory.
    static constexpr int64_t kMaxFrameSize = int64_t(64) << 20;

    static int64_t SlotCount(int32_t step) { return 3 * int64_t(step) + 1; }
    static bool IsValidStep(int32_t step) { return step >= 0 && SlotCount(step) * kSlotSize <= kMaxFrameSize; }

    VInterlacingStream(VStream* inner, int32_t step);
    ~VInterlacingStream() override;

    // 220 for a step that IsValidStep refuses.
    int16_t OpenReading() override;
    int16_t OpenWriting() override;
    int16_t CloseReading() override;
    int16_t CloseWriting(bool setSize) override;
    int16_t PutData(const void* source, int32_t count) override;
    int16_t GetData(void* destination, int32_t* count) override;
    int32_t GetSize() override { return 0; }
    int32_t GetPos() override { return 0; }
    int16_t SetSize(int32_t) override { return -2; }
    int16_t SetPos(int32_t) override { return -2; }
    int16_t SetPosBy(int32_t) override { return -2; }
    int32_t FindByte(uint8_t) override { return 0; }
    int32_t FindWord(uint16_t) override { return 0; }
    int32_t FindLong(uint32_t) override { return 0; }

    int32_t GetSlotCount() const { return fSlots; }

private:
    enum Mode : int32_t { kClosed = 0, kReading = 1, kWriting = 2 };

    int16_t Open(Mode mode);
    void FreeBuffers();
    // The slot buffer goes into the current slot; the next slot index follows.
    void StoreSlot();
    int16_t WriteFrame(int32_t dataCount);
    void ReadFrame();
    int16_t Keep(int16_t error)
    {
        SetError(error);
        return error;
    }

    VStream* fInner;
    int32_t fStep;
    int32_t fSlots;
    int32_t fFrameSize = 0;
    uint8_t* fFrame = nullptr;
    uint8_t* fOrdered = nullptr; // reading: the frame's data in order
    uint8_t* fSlot = nullptr;
    int32_t fSlotIndex = 0;
    int32_t fFilled = 0;
    int32_t fInSlot = 0;
    int32_t fFrameNumber = 0;
    int32_t fDelivered = 0;
    int32_t fDataCount = 0;
    Mode fMode = kClosed;
};
