#include "framework/files/VInterlacingStream.h"

#include <algorithm>
#include <cstring>
#include <new>

VInterlacingStream::VInterlacingStream(VStream* inner, int32_t step)
    : fInner(inner), fStep(step), fSlots(IsValidStep(step) ? int32_t(SlotCount(step)) : 0)
{
}

VInterlacingStream::~VInterlacingStream()
{
    FreeBuffers();
}

void VInterlacingStream::FreeBuffers()
{
    delete[] fFrame;
    delete[] fOrdered;
    delete[] fSlot;
    fFrame = nullptr;
    fOrdered = nullptr;
    fSlot = nullptr;
}

int16_t VInterlacingStream::Open(Mode mode)
{
    if (fMode != kClosed)
        return kFileBusy;
    if (fInner == nullptr)
        return kFileMissing;
    if (!IsValidStep(fStep))
        return kFileDamaged;
    fFrameSize = fSlots * kSlotSize;
    fFrame = new (std::nothrow) uint8_t[size_t(fFrameSize)]();
    if (mode == kReading)
        fOrdered = new (std::nothrow) uint8_t[size_t(fFrameSize)]();
    else
        fSlot = new (std::nothrow) uint8_t[kSlotSize]();
    if (fFrame == nullptr || (mode == kReading ? fOrdered == nullptr : fSlot == nullptr)) {
        FreeBuffers();
        return kFileNoMemory;
    }
    const int16_t opened = mode == kReading ? fInner->OpenReading() : fInner->OpenWriting();
    if (opened != kFileOK) {
        FreeBuffers();
        return opened;
    }
    fSlotIndex = 0;
    fFilled = 0;
    fInSlot = 0;
    fFrameNumber = 0;
    fDelivered = 0;
    fDataCount = 0;
    fMode = mode;
    SetError(kFileOK);
    return kFileOK;
}

int16_t VInterlacingStream::OpenReading()
{
    return Open(kReading);
}

int16_t VInterlacingStream::OpenWriting()
{
    return Open(kWriting);
}

int16_t VInterlacingStream::CloseReading()
{
    if (fMode == kWriting)
        return kStreamNotReading;
    if (fMode == kClosed)
        return kFileNotOpen;
    FreeBuffers();
    fMode = kClosed;
    SetError(kFileNotOpen);
    return fInner->CloseReading();
}

int16_t VInterlacingStream::CloseWriting(bool)
{
    if (fMode == kReading)
        return kStreamNotWriting;
    if (fMode == kClosed)
        return kFileNotOpen;
    if (GetError() == kFileOK) {
        const int32_t count = fFilled * kSlotSize + fInSlot;
        StoreSlot();
        WriteFrame(count);
    }
    const int16_t result = GetError();
    FreeBuffers();
    fMode = kClosed;
    SetError(kFileNotOpen);
    const int16_t closed = fInner->CloseWriting(true);
    return result != kFileOK ? result : closed;
}

void VInterlacingStream::StoreSlot()
{
    uint8_t* slot = fFrame + size_t(fSlotIndex) * kSlotSize;
    std::memcpy(slot, fSlot, size_t(fInSlot));
    std::memset(slot + fInSlot, 0, size_t(kSlotSize - fInSlot));
    fInSlot = 0;
    ++fFilled;
    fSlotIndex = (fSlotIndex + fStep) % fSlots;
}

int16_t VInterlacingStream::WriteFrame(int32_t dataCount)
{
    fInner->PutLong(int32_t(kInterlacingTag));
    fInner->PutLong(++fFrameNumber);
    fInner->PutLong(dataCount);
    const int16_t error = fInner->PutBytes(fFrame, fFrameSize);
    std::memset(fFrame, 0, size_t(fFrameSize));
    fSlotIndex = 0;
    fFilled = 0;
    return error != kFileOK ? Keep(error) : int16_t(kFileOK);
}

int16_t VInterlacingStream::PutData(const void* source, int32_t count)
{
    if (fMode != kWriting)
        return fMode == kReading ? int16_t(kStreamNotWriting) : int16_t(kFileNotOpen);
    const auto* bytes = static_cast<const uint8_t*>(source);
    while (count > 0 && GetError() == kFileOK) {
        const int32_t n = std::min(count, kSlotSize - fInSlot);
        std::memcpy(fSlot + fInSlot, bytes, size_t(n));
        fInSlot += n;
        bytes += n;
        count -= n;
        if (fInSlot == kSlotSize) {
            StoreSlot();
            if (fFilled == fSlots)
                WriteFrame(fFrameSize);
        }
    }
    return GetError();
}

void VInterlacingStream::ReadFrame()
{
    fDelivered = 0;
    fDataCount = 0;
    uint8_t header[kFrameHeaderSize];
    int32_t n = kFrameHeaderSize;
    int16_t error = fInner->GetBytes(header, &n);
    if (n != kFrameHeaderSize) {
        Keep(error != kFileOK ? error : int16_t(kFileEndOfData));
        return;
    }
    auto little = [&header](int at) {
        return uint32_t(header[at]) | uint32_t(header[at + 1]) << 8 | uint32_t(header[at + 2]) << 16
            | uint32_t(header[at + 3]) << 24;
    };
    auto big = [&header](int at) {
        return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8
            | uint32_t(header[at + 3]);
    };
    uint32_t count;
    if (little(0) == kInterlacingTag) {
        count = little(8);
    } else if (big(0) == kInterlacingTag) {
        fInner->SetByteOrders(kStreamBigEndian, kStreamLittleEndian);
        count = big(8);
    } else {
        Keep(kFileDamaged);
        return;
    }
    if (count > uint32_t(fFrameSize)) {
        Keep(kFileDamaged);
        return;
    }
    n = fFrameSize;
    error = fInner->GetBytes(fFrame, &n);
    if (n != fFrameSize) {
        Keep(error != kFileOK ? error : int16_t(kFileEndOfData));
        return;
    }
    int32_t slot = 0;
    for (int32_t k = 0; int64_t(k) * kSlotSize < count; ++k) {
        std::memcpy(fOrdered + size_t(k) * kSlotSize, fFrame + size_t(slot) * kSlotSize, kSlotSize);
        slot = (slot + fStep) % fSlots;
    }
    fDataCount = int32_t(count);
}

int16_t VInterlacingStream::GetData(void* destination, int32_t* count)
{
    const int32_t wanted = *count > 0 ? *count : 0;
    *count = 0;
    if (fMode != kReading)
        return fMode == kWriting ? int16_t(kStreamNotReading) : int16_t(kFileNotOpen);
    auto* out = static_cast<uint8_t*>(destination);
    int32_t delivered = 0;
    while (delivered < wanted) {
        if (fDelivered < fDataCount) {
            const int32_t n = std::min(wanted - delivered, fDataCount - fDelivered);
            std::memcpy(out + delivered, fOrdered + fDelivered, size_t(n));
            fDelivered += n;
            delivered += n;
            continue;
        }
        if (GetError() != kFileOK)
            break;
        ReadFrame();
    }
    *count = delivered;
    return delivered < wanted ? GetError() : int16_t(kFileOK);
}
