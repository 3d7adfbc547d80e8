/*
 * Builds, writes and checks fixed-size records made of a tag, a used count, a data area and an MD5
 * digest, and sums such areas into a parity record. VSecuredBlock takes bytes from a stream with
 * Fill and stores them with Write, while CheckRecord judges a record already in memory without
 * needing a block. VSecuredChecksumBlock XORs areas and used counts and writes the sum through the
 * same WriteRecord. Buffers are allocated without throwing, so a null buffer is reported later, by
 * Fill or the writing routines.
 */
#include "framework/files/VSecuredBlock.h"

#include "framework/files/VStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

uint32_t Decode32(const uint8_t* p, bool big)
{
    return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3])
               : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Decode16(const uint8_t* p, bool big)
{
    return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8);
}

uint32_t Reversed(uint32_t v)
{
    return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
}

bool IsOldForm(OSType tag)
{
    return tag == kSecuredOldTag || Reversed(tag) == kSecuredOldTag;
}

// Null for a size of 0 as well as for a lack of memory, so callers treat both alike.
uint8_t* NewZeroed(int32_t size)
{
    return size > 0 ? new (std::nothrow) uint8_t[size_t(size)]() : nullptr;
}

} // namespace

VSecuredBlock::VSecuredBlock(int32_t totalSize) : fCapacity(std::max(totalSize - kOverhead, int32_t(0)))
{
    fBuffer = NewZeroed(fCapacity);
}

VSecuredBlock::~VSecuredBlock()
{
    delete[] fBuffer;
}

void VSecuredBlock::Clear()
{
    if (fBuffer != nullptr)
        std::memset(fBuffer, 0, size_t(fCapacity));
}

int16_t VSecuredBlock::Fill(VStream* source)
{
    if (source == nullptr)
        return kFileMissing;
    if (fBuffer == nullptr)
        return kFileNoMemory;
    // A used count of 0 marks a new block; otherwise the call adds to what is already there.
    // Zeroing matters because the digest covers the whole area, not just the used bytes.
    if (fUsed == 0) {
        ++fBlockNumber;
        Clear();
    }
    // The source must know its size and position: one that answers 0 for both gives nothing. With
    // a capacity of 100, 40 used and 500 bytes remaining, 60 are taken.
    const int64_t remaining = int64_t(source->GetSize()) - source->GetPos();
    int32_t n = int32_t(std::clamp<int64_t>(remaining, 0, int64_t(fCapacity) - fUsed));
    if (n == 0)
        return kFileOK;
    const int16_t error = source->GetBytes(fBuffer + fUsed, &n);
    fUsed += uint32_t(std::max(n, int32_t(0)));
    return error;
}

// The digest covers the full area and four bytes after it, low byte first whatever the record's
// own byte order. The old form puts in the low 16 bits of block number and used count; the other
// form has the used count alone, so 0x0123 adds 23 01 00 00.
void VSecuredBlock::DigestOf(const uint8_t* data, int32_t capacity, OSType tag, uint32_t blockNumber, uint32_t used,
                             uint8_t* digest)
{
    VChecksumMD5 md5;
    md5.Update(data, uint32_t(capacity));
    if (IsOldForm(tag)) {
        const uint8_t tail[4] = { uint8_t(blockNumber), uint8_t(blockNumber >> 8), uint8_t(used), uint8_t(used >> 8) };
        md5.Update(tail, sizeof tail);
    } else {
        const uint8_t tail[4] = { uint8_t(used), uint8_t(used >> 8), uint8_t(used >> 16), uint8_t(used >> 24) };
        md5.Update(tail, sizeof tail);
    }
    md5.Final(digest);
}

void VSecuredBlock::ComputeDigest(uint8_t* digest, OSType tag) const
{
    if (fBuffer == nullptr)
        return;
    DigestOf(fBuffer, fCapacity, tag, fBlockNumber, fUsed, digest);
}

int16_t VSecuredBlock::WriteRecord(VStream* destination, const uint8_t* data, int32_t capacity, uint32_t used)
{
    if (destination == nullptr)
        return kFileMissing;
    if (data == nullptr)
        return kFileNoMemory;
    uint8_t digest[VChecksumMD5::kDigestSize];
    DigestOf(data, capacity, kSecuredTag, 0, used, digest);
    destination->PutLong(int32_t(kSecuredTag));
    destination->PutLong(int32_t(used));
    destination->PutBytes(data, capacity);
    return destination->PutBytes(digest, sizeof digest);
}

int16_t VSecuredBlock::Write(VStream* destination)
{
    if (destination == nullptr)
        return kFileMissing;
    if (fBuffer == nullptr)
        return kFileNoMemory;
    ComputeDigest(fDigest, kSecuredTag);
    const int16_t error = WriteRecord(destination, fBuffer, fCapacity, fUsed);
    // Cleared even after an error, so the next Fill starts a new block.
    fUsed = 0;
    return error;
}

SecuredRecordInfo VSecuredBlock::CheckRecord(const uint8_t* record, int32_t capacity)
{
    SecuredRecordInfo info;
    // The tag reveals the byte order of the writer, and the fields after it are read in that same
    // order.
    const uint32_t little = Decode32(record, false);
    bool big;
    if (little == kSecuredTag || little == kSecuredOldTag)
        big = false;
    else if (Reversed(little) == kSecuredTag || Reversed(little) == kSecuredOldTag)
        big = true;
    else
        return info;
    const OSType tag = big ? Reversed(little) : little;
    uint32_t blockNumber = 0;
    uint32_t used;
    // The old form keeps two 16-bit fields, at 4 and 6, where the other has one 32-bit count at 4.
    if (tag == kSecuredOldTag) {
        blockNumber = Decode16(record + 4, big);
        used = Decode16(record + 6, big);
    } else {
        used = Decode32(record + 4, big);
    }
    // Refused before the digest is computed, since callers use the count as a copy length.
    if (used > uint32_t(capacity))
        return info;
    uint8_t digest[VChecksumMD5::kDigestSize];
    DigestOf(record + 8, capacity, tag, blockNumber, used, digest);
    if (!VChecksumMD5::EqualDigests(digest, record + 8 + capacity))
        return info;
    info.valid = true;
    info.used = used;
    return info;
}

VSecuredChecksumBlock::VSecuredChecksumBlock(int32_t totalSize)
    : fCapacity(std::max(totalSize - VSecuredBlock::kOverhead, int32_t(0)))
{
    fBuffer = NewZeroed(fCapacity);
}

VSecuredChecksumBlock::~VSecuredChecksumBlock()
{
    delete[] fBuffer;
}

void VSecuredChecksumBlock::AccumulateArea(const uint8_t* data, uint32_t used)
{
    if (fBuffer == nullptr || data == nullptr)
        return;
    // The whole area is summed, padding included, so data must hold fCapacity bytes. Summing the
    // same area twice cancels it, which is what makes rebuilding possible.
    for (int32_t i = 0; i < fCapacity; ++i)
        fBuffer[i] ^= data[i];
    fUsed ^= used;
    ++fCount;
}

void VSecuredChecksumBlock::Accumulate(const VSecuredBlock& block)
{
    AccumulateArea(block.GetBuffer(), block.GetUsed());
}

int16_t VSecuredChecksumBlock::Write(VStream* destination)
{
    // Unlike VSecuredBlock::Write, this leaves the sum and the count as they are; the owner calls
    // Reset before the next group.
    return VSecuredBlock::WriteRecord(destination, fBuffer, fCapacity, fUsed);
}

void VSecuredChecksumBlock::Reset()
{
    // VRedundancyStream::WriteUnit takes a count of 0 as the start of a group and writes the group
    // tag then.
    fCount = 0;
    fUsed = 0;
    if (fBuffer != nullptr)
        std::memset(fBuffer, 0, size_t(fCapacity));
}
