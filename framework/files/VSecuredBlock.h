// VSecuredBlock, a record of data that carries its own MD5 digest, and
// VSecuredChecksumBlock, the parity record that XORs a group of them so that one
// damaged record can be rebuilt (VRedundancyStream.h). The digests detect accidental
// damage only: anyone who can change a record can recompute its digest.
//
// Secured record of total size T (the redundancy stream uses 2,048, a data area of
// 2,024 bytes); the 32-bit fields follow the stream's byte order:
//      0   4       tag 'SCB2'
//      4   4       used: bytes of the data area that hold data
//      8   T - 24  data area (bytes beyond used are not significant)
//  T - 16  16      MD5 of the whole data area, then the 4 bytes of used little-endian
// The older form, read only: tag 'SCBK', a 16-bit block number and a 16-bit used in
// place of the 32-bit used; its digest covers the data area, then the block number
// and used as two little-endian 16-bit values.
#pragma once

#include "framework/core/VChecksumMD5.h"
#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

class VStream;

constexpr OSType kSecuredTag = "SCB2"_os;
constexpr OSType kSecuredOldTag = "SCBK"_os;

// One record as it lies in a buffer, checked.
struct SecuredRecordInfo {
    bool valid = false;
    uint32_t used = 0;
};

class VSecuredBlock : public VObject {
public:
    static constexpr int32_t kOverhead = 24;

    explicit VSecuredBlock(int32_t totalSize);
    ~VSecuredBlock() override;
    VSecuredBlock(const VSecuredBlock&) = delete;
    VSecuredBlock& operator=(const VSecuredBlock&) = delete;

    // A new record (used 0) counts one more block and starts cleared; then takes as
    // many bytes as fit from the source's position on. 208 without a source, 100
    // without a buffer.
    int16_t Fill(VStream* source);
    // The whole record; used becomes 0. 208 without a destination, 100 without a
    // buffer. Answers the destination's kept error.
    int16_t Write(VStream* destination);
    // The digest of the record form named by the tag ('SCB2' or 'SCBK', either byte
    // order) over the current data.
    void ComputeDigest(uint8_t* digest, OSType tag) const;
    void Clear();

    uint8_t* GetBuffer() const { return fBuffer; }
    int32_t GetCapacity() const { return fCapacity; }
    uint32_t GetUsed() const { return fUsed; }
    void SetUsed(uint32_t used) { fUsed = used; }
    uint32_t GetBlockNumber() const { return fBlockNumber; }
    void SetBlockNumber(uint32_t number) { fBlockNumber = number; }

    // Writes a record of `capacity` data bytes to the stream; the writer of both
    // block kinds.
    static int16_t WriteRecord(VStream* destination, const uint8_t* data, int32_t capacity, uint32_t used);
    // Checks the record at `record` (total size capacity + 24): its tag in either
    // byte order (which then gives the order of its fields), used within the data
    // area, and its digest.
    static SecuredRecordInfo CheckRecord(const uint8_t* record, int32_t capacity);

private:
    static void DigestOf(const uint8_t* data, int32_t capacity, OSType tag, uint32_t blockNumber, uint32_t used,
                         uint8_t* digest);

    uint8_t* fBuffer = nullptr;
    uint32_t fUsed = 0;
    int32_t fCapacity;
    uint8_t fDigest[VChecksumMD5::kDigestSize] = {};
    uint32_t fBlockNumber = 0;
};

class VSecuredChecksumBlock : public VObject {
public:
    explicit VSecuredChecksumBlock(int32_t totalSize);
    ~VSecuredChecksumBlock() override;
    VSecuredChecksumBlock(const VSecuredChecksumBlock&) = delete;
    VSecuredChecksumBlock& operator=(const VSecuredChecksumBlock&) = delete;

    void Accumulate(const VSecuredBlock& block);
    // XORs a data area of the capacity and a used field into the parity.
    void AccumulateArea(const uint8_t* data, uint32_t used);
    // A record of the parity, written as VSecuredBlock::Write does.
    int16_t Write(VStream* destination);
    void Reset();

    uint8_t* GetBuffer() const { return fBuffer; }
    int32_t GetCapacity() const { return fCapacity; }
    int32_t GetCount() const { return fCount; }
    uint32_t GetUsed() const { return fUsed; }

private:
    uint8_t* fBuffer = nullptr;
    int32_t fCapacity;
    int32_t fCount = 0;
    uint32_t fUsed = 0;
};
