// VRedundancyStream, a filter stream over another stream (the inner stream, not owned)
// that cuts the data into secured records of 2,048 bytes (VSecuredBlock.h) and adds
// after every N of them a parity record, so that one damaged record of a group is
// rebuilt on reading and two are detected (220).
//
// Group, in the inner stream (the tag through the inner stream's PutLong):
//      0        4      tag 'RDCY'
//      4        2,048 x N   N data records
//      4 + 2,048 x N   2,048   parity record: data area = XOR of the N data areas,
//                              used = XOR of the N used fields, its own digest
// A closed stream always ends with a complete group: the bytes still held go into
// one record and empty records (used 0) fill the group.
//
// Reading refuses (220) a group without its tag, two or more damaged records in a
// group, and a rebuilt record whose used does not fit its data area. The digests
// catch accidental damage only.
#pragma once

#include "framework/files/VSecuredBlock.h"
#include "framework/files/VStream.h"
#include "toolbox/Types.h"

#include <cstdint>

constexpr OSType kRedundancyTag = "RDCY"_os;

class VRedundancyStream : public VStream {
public:
    static constexpr int32_t kRecordSize = 2048;
    static constexpr int32_t kDataSize = kRecordSize - VSecuredBlock::kOverhead;
    // No group is ever larger: a count read from a file cannot ask for more memory.
    static constexpr int64_t kMaxGroupSize = int64_t(64) << 20;

    static int64_t GroupSize(int32_t count) { return 4 + int64_t(kRecordSize) * (int64_t(count) + 1); }
    static bool IsValidCount(int32_t count) { return count >= 1 && GroupSize(count) <= kMaxGroupSize; }

    VRedundancyStream(VStream* inner, int32_t count);
    ~VRedundancyStream() override;

    // 220 for a count that IsValidCount refuses.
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

    // Damaged records met while reading (a data record rebuilt from the parity, or a
    // damaged parity record passed over).
    int32_t GetRebuiltCount() const { return fRebuilt; }

private:
    enum Mode : int32_t { kClosed = 0, kReading = 1, kWriting = 2 };

    int16_t Open(Mode mode);
    void FreeBuffers();
    // Writes one record of the bytes held (a group tag first when a group starts, the
    // parity after the N-th record).
    int16_t WriteUnit();
    // Reads, checks and repairs the next group; keeps an error on failure.
    void ReadGroup();
    int16_t Keep(int16_t error)
    {
        SetError(error);
        return error;
    }

    VStream* fInner;
    VSecuredBlock fBlock;
    VSecuredChecksumBlock fParity;
    int32_t fCount;
    uint8_t* fData = nullptr;  // writing: one unit; reading: the group's data
    uint8_t* fWork = nullptr;  // reading: the group as read
    int32_t fHeld = 0;
    int32_t fDelivered = 0;
    int32_t fGroupSize = 0;
    int32_t fRebuilt = 0;
    Mode fMode = kClosed;
};
