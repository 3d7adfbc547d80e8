/*
 * Splits written bytes into fixed-size records, adds the XOR of N records after them, and on
 * reading checks whole groups before handing out their data. Writing collects bytes in fData;
 * WriteUnit sends each unit through fBlock to the inner stream while fParity sums it, and
 * fParity's count tells where in the group the writer stands. Reading takes a group into fWork and
 * gathers its used bytes in fData for GetData. A kept error stops both directions, and
 * CloseWriting must be called to store the last partial unit.
 */
#include "framework/files/VRedundancyStream.h"

#include "framework/files/VPtrStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

VRedundancyStream::VRedundancyStream(VStream* inner, int32_t count)
    : fInner(inner), fBlock(kRecordSize), fParity(kRecordSize), fCount(count)
{
}

VRedundancyStream::~VRedundancyStream()
{
    FreeBuffers();
}

void VRedundancyStream::FreeBuffers()
{
    delete[] fData;
    delete[] fWork;
    fData = nullptr;
    fWork = nullptr;
}

int16_t VRedundancyStream::Open(Mode mode)
{
    if (fMode != kClosed)
        return kFileBusy;
    if (fInner == nullptr)
        return kFileMissing;
    // Checked before any size is computed from the count: the group limit keeps the 32-bit
    // narrowing below in range. A count of 4 gives 4 + 2,048 x 5 = 10,244 bytes.
    if (!IsValidCount(fCount))
        return kFileDamaged;
    fGroupSize = int32_t(GroupSize(fCount));
    if (mode == kWriting) {
        fData = new (std::nothrow) uint8_t[kDataSize]();
    } else {
        fData = new (std::nothrow) uint8_t[size_t(kDataSize) * size_t(fCount)]();
        fWork = new (std::nothrow) uint8_t[size_t(fGroupSize)]();
    }
    if (fData == nullptr || (mode == kReading && fWork == nullptr) || fBlock.GetBuffer() == nullptr
        || fParity.GetBuffer() == nullptr) {
        FreeBuffers();
        return kFileNoMemory;
    }
    // Opened only once the buffers exist, so a lack of memory leaves the inner stream untouched.
    const int16_t opened = mode == kReading ? fInner->OpenReading() : fInner->OpenWriting();
    if (opened != kFileOK) {
        FreeBuffers();
        return opened;
    }
    fParity.Reset();
    fBlock.SetUsed(0);
    fHeld = 0;
    fDelivered = 0;
    fMode = mode;
    SetError(kFileOK);
    return kFileOK;
}

int16_t VRedundancyStream::OpenReading()
{
    return Open(kReading);
}

int16_t VRedundancyStream::OpenWriting()
{
    return Open(kWriting);
}

int16_t VRedundancyStream::CloseReading()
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

int16_t VRedundancyStream::CloseWriting(bool)
{
    if (fMode == kReading)
        return kStreamNotWriting;
    if (fMode == kClosed)
        return kFileNotOpen;
    if (GetError() == kFileOK) {
        // The bytes held, then empty records up to a complete group.
        WriteUnit();
        // With N = 3 and one record already out, the call above makes two and one pass here makes
        // three; WriteUnit then adds the parity and resets the count to 0, which ends the loop.
        while (GetError() == kFileOK && fParity.GetCount() != 0)
            WriteUnit();
    }
    const int16_t result = GetError();
    FreeBuffers();
    fMode = kClosed;
    SetError(kFileNotOpen);
    const int16_t closed = fInner->CloseWriting(true);
    return result != kFileOK ? result : closed;
}

int16_t VRedundancyStream::WriteUnit()
{
    if (fParity.GetCount() == 0 && fInner->PutLong(int32_t(kRedundancyTag)) != kFileOK)
        return Keep(fInner->GetError());
    VPtrStream unit(fData, fHeld);
    unit.OpenReading();
    // A used count of 0 makes Fill zero the area first, so a short or empty unit is padded with
    // zeros; digest and parity cover the padding too.
    fBlock.SetUsed(0);
    fBlock.Fill(&unit);
    unit.CloseReading();
    fHeld = 0;
    // Must come before the write, because VSecuredBlock::Write sets the used count back to 0.
    fParity.Accumulate(fBlock);
    if (fBlock.Write(fInner) != kFileOK)
        return Keep(fInner->GetError());
    if (fParity.GetCount() == fCount) {
        if (fParity.Write(fInner) != kFileOK)
            return Keep(fInner->GetError());
        fParity.Reset();
    }
    return kFileOK;
}

int16_t VRedundancyStream::PutData(const void* source, int32_t count)
{
    if (fMode != kWriting)
        return fMode == kReading ? int16_t(kStreamNotWriting) : int16_t(kFileNotOpen);
    const auto* bytes = static_cast<const uint8_t*>(source);
    while (count > 0 && GetError() == kFileOK) {
        const int32_t n = std::min(count, kDataSize - fHeld);
        std::memcpy(fData + fHeld, bytes, size_t(n));
        fHeld += n;
        bytes += n;
        count -= n;
        if (fHeld == kDataSize)
            WriteUnit();
    }
    return GetError();
}

void VRedundancyStream::ReadGroup()
{
    fHeld = 0;
    fDelivered = 0;
    int32_t n = fGroupSize;
    const int16_t error = fInner->GetBytes(fWork, &n);
    if (n != fGroupSize) {
        Keep(error != kFileOK ? error : int16_t(kFileEndOfData));
        return;
    }
    // The inner stream's PutLong decides the byte order of the tag, so either order is accepted.
    const uint32_t tag = uint32_t(fWork[0]) | uint32_t(fWork[1]) << 8 | uint32_t(fWork[2]) << 16
        | uint32_t(fWork[3]) << 24;
    const uint32_t reversed = tag >> 24 | (tag >> 8 & 0xFF00) | (tag << 8 & 0xFF0000) | tag << 24;
    if (tag != kRedundancyTag && reversed != kRedundancyTag) {
        Keep(kFileDamaged);
        return;
    }
    // Record 0 starts at offset 4, record 1 at 2,052; index fCount is the parity record.
    auto record = [this](int32_t i) { return fWork + 4 + size_t(i) * kRecordSize; };
    std::vector<SecuredRecordInfo> infos(size_t(fCount) + 1);
    int32_t damaged = -1;
    for (int32_t i = 0; i <= fCount; ++i) {
        infos[size_t(i)] = VSecuredBlock::CheckRecord(record(i), kDataSize);
        if (infos[size_t(i)].valid)
            continue;
        if (damaged >= 0) {
            Keep(kFileDamaged);
            return;
        }
        damaged = i;
    }
    if (damaged >= 0) {
        ++fRebuilt;
        if (damaged < fCount) {
            // fParity serves as scratch space here: the XOR of the intact records and the parity
            // leaves the lost one. With used counts 5, 6 and 7 the parity holds 4; if the 6 is
            // lost, 5 ^ 7 ^ 4 gives 6 again.
            fParity.Reset();
            for (int32_t i = 0; i <= fCount; ++i)
                if (i != damaged)
                    fParity.AccumulateArea(record(i) + 8, infos[size_t(i)].used);
            // The rebuilt count becomes a copy length below, so it must fit the data area.
            if (fParity.GetUsed() > uint32_t(kDataSize)) {
                Keep(kFileDamaged);
                return;
            }
            std::memcpy(record(damaged) + 8, fParity.GetBuffer(), size_t(kDataSize));
            infos[size_t(damaged)].used = fParity.GetUsed();
        }
    }
    for (int32_t i = 0; i < fCount; ++i) {
        std::memcpy(fData + fHeld, record(i) + 8, infos[size_t(i)].used);
        fHeld += int32_t(infos[size_t(i)].used);
    }
}

int16_t VRedundancyStream::GetData(void* destination, int32_t* count)
{
    const int32_t wanted = *count > 0 ? *count : 0;
    *count = 0;
    if (fMode != kReading)
        return fMode == kWriting ? int16_t(kStreamNotReading) : int16_t(kFileNotOpen);
    auto* out = static_cast<uint8_t*>(destination);
    int32_t delivered = 0;
    while (delivered < wanted) {
        if (fDelivered < fHeld) {
            const int32_t n = std::min(wanted - delivered, fHeld - fDelivered);
            std::memcpy(out + delivered, fData + fDelivered, size_t(n));
            fDelivered += n;
            delivered += n;
            continue;
        }
        // Looked at only when the gathered bytes run out, so bytes already read are delivered
        // before an error shows; a group of empty records simply leads to the next one.
        if (GetError() != kFileOK)
            break;
        ReadGroup();
    }
    *count = delivered;
    return delivered < wanted ? GetError() : int16_t(kFileOK);
}
