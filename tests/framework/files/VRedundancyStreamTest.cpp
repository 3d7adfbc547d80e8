// Secured records and the redundancy stream: the group layout, round trips, one
// damaged byte anywhere in a record repaired, two damaged records refused, groups
// without their tag, a rebuilt record that cannot be right, the older record form
// and big-endian groups.
#include "framework/files/VRedundancyStream.h"

#include "framework/core/VChecksumMD5.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VSecuredBlock.h"
#include "tests/framework/files/StreamTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A secured record is a 4-byte tag, a 4-byte used count, the data area and a 16-byte digest: 4 + 4
// + 2,024 + 16 = 2,048. The offsets in the tests below follow from this: the used count is at 4,
// the data at 8 and the digest at 2,032.
constexpr size_t kRecord = 2048;
constexpr size_t kArea = 2024;

// The same seed gives the same bytes on each run, so a failing offset can be reproduced.
Bytes Pattern(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& c : b)
        c = uint8_t(rng());
    return b;
}

// Puts the value together byte by byte, so the result does not depend on the byte order of the
// host. The caller must leave four bytes from `at`.
uint32_t LittleLong(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

size_t GroupBytes(int32_t n)
{
    // The 4 is the group tag, and the extra record is the parity. With n = 2 a group takes 4 + 3 *
    // 2,048 = 6,148 bytes.
    return 4 + kRecord * size_t(n + 1);
}

// The offset of record i of group g.
size_t RecordAt(int32_t n, size_t g, size_t i)
{
    // Records 0 to n - 1 hold data and record n is the parity. RecordAt(2, 1, 0) is 6,148 + 4 =
    // 6,152.
    return g * GroupBytes(n) + 4 + i * kRecord;
}

class RedundancyTest : public WithMemoryMgr {
protected:
    // Stores the data through a redundancy stream over a growing handle and answers the raw bytes.
    // A chunk of 0 puts all the data in one call; another value splits it, so that writes cross
    // record and group borders.
    Bytes Write(const Bytes& data, int32_t n, size_t chunk = 0, bool bigEndian = false)
    {
        Handle h = nullptr;
        VHandleStream inner(&h);
        Track(h);
        if (bigEndian)
            inner.SetByteOrders(kStreamOrderBig, kStreamKeep);
        VRedundancyStream stream(&inner, n);
        EXPECT_EQ(stream.OpenWriting(), kFileOK);
        const size_t step = chunk == 0 ? std::max<size_t>(data.size(), 1) : chunk;
        // With no data the loop makes no call at all, so an empty stream is only opened and
        // closed. 20,000 bytes in chunks of 333 make 60 full writes and a last one of 20.
        for (size_t at = 0; at < data.size(); at += step)
            EXPECT_EQ(stream.PutBytes(data.data() + at, int32_t(std::min(step, data.size() - at))), kFileOK);
        // The bytes are collected only after the close, when the last, partly filled group is
        // complete.
        EXPECT_EQ(stream.CloseWriting(true), kFileOK);
        return BytesOf(h);
    }

    // Reads up to `wanted` bytes back from the stored bytes.
    int16_t Read(const Bytes& stored, int32_t n, int32_t wanted, Bytes& out, int32_t* rebuilt = nullptr)
    {
        Handle h = HandleOf(stored);
        VHandleStream inner(h);
        VRedundancyStream stream(&inner, n);
        int16_t status = stream.OpenReading();
        // A refused open leaves `out` and `rebuilt` as the caller had them.
        if (status != kFileOK)
            return status;
        out.assign(size_t(wanted), 0);
        // The count goes in as the bytes wanted and comes back as the bytes delivered. Cutting
        // `out` to it lets the tests see how much arrived even when the status is an error.
        int32_t count = wanted;
        status = stream.GetBytes(out.data(), &count);
        out.resize(size_t(count));
        if (rebuilt != nullptr)
            *rebuilt = stream.GetRebuiltCount();
        stream.CloseReading();
        return status;
    }
};

TEST_F(RedundancyTest, GroupLayout)
{
    // A group of two records carries 4,048 bytes, so 5,000 bytes need two groups and leave 952 for
    // the second.
    const Bytes data = Pattern(5000, 1);
    const Bytes stored = Write(data, 2);
    ASSERT_EQ(stored.size(), 2 * GroupBytes(2));
    for (size_t g = 0; g < 2; ++g) {
        EXPECT_EQ(LittleLong(stored, g * GroupBytes(2)), kRedundancyTag);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(LittleLong(stored, RecordAt(2, g, i)), kSecuredTag);
    }
    // Group 1: two full records and their parity.
    EXPECT_EQ(LittleLong(stored, RecordAt(2, 0, 0) + 4), kArea);
    EXPECT_EQ(LittleLong(stored, RecordAt(2, 0, 1) + 4), kArea);
    EXPECT_EQ(LittleLong(stored, RecordAt(2, 0, 2) + 4), 0u); // 2,024 ^ 2,024
    // The parity area is the XOR of the data areas, byte by byte. A step of 97 samples it at 21
    // places.
    for (size_t k = 0; k < kArea; k += 97)
        EXPECT_EQ(stored[RecordAt(2, 0, 2) + 8 + k], uint8_t(data[k] ^ data[kArea + k]));
    // Group 2: the 952 bytes left, an empty record, the parity.
    EXPECT_EQ(LittleLong(stored, RecordAt(2, 1, 0) + 4), 952u);
    EXPECT_EQ(LittleLong(stored, RecordAt(2, 1, 1) + 4), 0u);
    // The used counts are XORed as well: 952 ^ 0 = 952.
    EXPECT_EQ(LittleLong(stored, RecordAt(2, 1, 2) + 4), 952u);
    EXPECT_EQ(Bytes(stored.begin() + long(RecordAt(2, 1, 0) + 8), stored.begin() + long(RecordAt(2, 1, 0) + 8 + 952)),
              Bytes(data.begin() + 4048, data.end()));

    // Nothing written: one group of two empty records and the parity.
    const Bytes empty = Write({}, 2);
    // A stream without data still has a full group, so a reader finds a valid tag and an end, not
    // a missing file.
    ASSERT_EQ(empty.size(), GroupBytes(2));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(LittleLong(empty, RecordAt(2, 0, i) + 4), 0u);
}

TEST_F(RedundancyTest, RoundTrips)
{
    for (int32_t n : { 1, 2, 5 }) {
        // The sizes sit on the borders: nothing, one byte, exactly one record, exactly one group,
        // and several groups with the last one partly filled.
        for (size_t size : { size_t(0), size_t(1), kArea, kArea * size_t(n), size_t(20000) }) {
            for (size_t chunk : { size_t(0), size_t(333) }) {
                SCOPED_TRACE(testing::Message() << "N " << n << ", " << size << " bytes, writes of " << chunk);
                const Bytes data = Pattern(size, uint32_t(size + size_t(n)));
                const Bytes stored = Write(data, n, chunk);
                EXPECT_EQ(stored.size() % GroupBytes(n), 0u);
                Bytes back;
                // Asking for exactly what is stored must not report the end of the data, even for
                // 0 bytes.
                EXPECT_EQ(Read(stored, n, int32_t(size), back), kFileOK);
                EXPECT_EQ(testsupport::ByteDiff(data, back), "");
                // Asking for more ends at the end of the data.
                EXPECT_EQ(Read(stored, n, int32_t(size) + 1, back), kFileEndOfData);
                EXPECT_EQ(back.size(), size);
            }
        }
    }
}

TEST_F(RedundancyTest, OneDamagedByteAnywhereInARecordIsRepaired)
{
    // Three full areas fill one group of N = 3, so damage at any data offset hits a byte that
    // counts.
    const Bytes data = Pattern(3 * kArea, 2);
    const Bytes stored = Write(data, 3);
    // Every byte of a data record (tag, used, data area, digest), and bytes of the
    // parity record.
    std::vector<size_t> offsets;
    for (size_t k = 0; k < kRecord; ++k)
        offsets.push_back(RecordAt(3, 0, 1) + k);
    // One offset for each part of the parity record: tag, used count, data area and digest.
    for (size_t k : { size_t(0), size_t(5), size_t(100), kRecord - 1 })
        offsets.push_back(RecordAt(3, 0, 3) + k);
    for (size_t at : offsets) {
        Bytes damaged = stored;
        // XOR with a value other than zero changes the byte whatever it held, so each pass really
        // does damage.
        damaged[at] ^= 0x5A;
        Bytes back;
        int32_t rebuilt = 0;
        // An assertion that stops the test, since a broken repair would otherwise report up to
        // 2,052 failures.
        ASSERT_EQ(Read(damaged, 3, int32_t(data.size()), back, &rebuilt), kFileOK) << "byte " << at;
        ASSERT_EQ(testsupport::ByteDiff(data, back), "") << "byte " << at;
        // The count is 1 for a damaged parity record too, although the data records are whole.
        EXPECT_EQ(rebuilt, 1);
    }
}

TEST_F(RedundancyTest, DamagedGroupsAreRefused)
{
    // 3,000 bytes fit in one group: 2,024 in the first record and 976 in the second.
    const Bytes data = Pattern(3000, 3);
    const Bytes stored = Write(data, 2);
    struct Case {
        const char* what;
        std::vector<size_t> offsets;
    };
    // One parity record can replace one lost record, so two damaged ones in a group are beyond
    // repair. Offset 20 lies in the data area, 4 in the used count and 2,040 in the digest.
    const std::vector<Case> cases = {
        { "two data records", { RecordAt(2, 0, 0) + 20, RecordAt(2, 0, 1) + 20 } },
        { "a data record and the parity", { RecordAt(2, 0, 1) + 4, RecordAt(2, 0, 2) + 2040 } },
        { "the group tag", { 0 } },
    };
    for (const Case& c : cases) {
        Bytes damaged = stored;
        for (size_t at : c.offsets)
            damaged[at] ^= 0x01;
        Bytes back;
        EXPECT_EQ(Read(damaged, 2, int32_t(data.size()), back), kFileDamaged) << c.what;
        // No byte of a refused group is handed out, not even from its whole records.
        EXPECT_TRUE(back.empty()) << c.what;
    }
    // Cut inside a group.
    Bytes back;
    // One byte short of the only group. This counts as the end of the data, not as damage.
    const Bytes cut(stored.begin(), stored.begin() + long(GroupBytes(2) - 1));
    EXPECT_EQ(Read(cut, 2, int32_t(data.size()), back), kFileEndOfData);
}

TEST_F(RedundancyTest, ARebuiltRecordMustFitItsDataArea)
{
    // Every record is whole, but the used fields of the parity and record 2 XOR to
    // 2,047, which no record can hold.
    Handle h = nullptr;
    VHandleStream inner(&h);
    Track(h);
    ASSERT_EQ(inner.OpenWriting(), kFileOK);
    const Bytes area(kArea, 0x11);
    inner.PutLong(int32_t(kRedundancyTag));
    VSecuredBlock::WriteRecord(&inner, area.data(), int32_t(kArea), 5);
    VSecuredBlock::WriteRecord(&inner, area.data(), int32_t(kArea), 1024);
    // The true parity of 5 and 1,024 would be 1,029. This record says 1,023, yet its own digest is
    // right, so only a rebuild can reveal the mismatch: 1,024 ^ 1,023 = 2,047, above the 2,024 a
    // record holds.
    VSecuredBlock::WriteRecord(&inner, area.data(), int32_t(kArea), 1023);
    inner.CloseWriting(true);
    Bytes stored = BytesOf(h);

    Bytes back;
    // 5 + 1,024 = 1,029 bytes. While both data records are whole, the wrong parity does not stop
    // the read.
    EXPECT_EQ(Read(stored, 2, 1029, back), kFileOK); // whole, it reads
    stored[RecordAt(2, 0, 0) + 30] ^= 0xFF;           // now record 1 must be rebuilt
    EXPECT_EQ(Read(stored, 2, 1029, back), kFileDamaged);
    EXPECT_TRUE(back.empty());
}

TEST_F(RedundancyTest, ReadsTheOlderRecordForm)
{
    Bytes area = Pattern(kArea, 4);
    const uint16_t blockNumber = 7;
    const uint16_t used = 300;
    // The older form splits the four bytes after the tag into a 16-bit block number and a 16-bit
    // used count, low byte first, where the newer form has one 32-bit count.
    Bytes record = { 'K', 'B', 'C', 'S', uint8_t(blockNumber), uint8_t(blockNumber >> 8), uint8_t(used),
                     uint8_t(used >> 8) };
    record.insert(record.end(), area.begin(), area.end());
    VChecksumMD5 md5;
    // The digest covers the data area first and then the block number and used count, not the tag.
    // Another order would give another digest and the record would not check.
    md5.Update(area.data(), uint32_t(area.size()));
    const uint8_t tail[4] = { uint8_t(blockNumber), uint8_t(blockNumber >> 8), uint8_t(used), uint8_t(used >> 8) };
    md5.Update(tail, 4);
    uint8_t digest[16];
    md5.Final(digest);
    record.insert(record.end(), digest, digest + 16);
    EXPECT_TRUE(VSecuredBlock::CheckRecord(record.data(), int32_t(kArea)).valid);

    Handle h = nullptr;
    VHandleStream inner(&h);
    Track(h);
    ASSERT_EQ(inner.OpenWriting(), kFileOK);
    inner.PutLong(int32_t(kRedundancyTag));
    inner.PutBytes(record.data(), int32_t(record.size()));
    // With N = 1 the XOR runs over a single record, so the parity is simply a record with the same
    // area and count. It is in the newer form, and the two forms must work together in one group.
    VSecuredBlock::WriteRecord(&inner, area.data(), int32_t(kArea), used);
    inner.CloseWriting(true);
    Bytes stored = BytesOf(h);

    Bytes back;
    EXPECT_EQ(Read(stored, 1, used, back), kFileOK);
    EXPECT_EQ(back, Bytes(area.begin(), area.begin() + used));
    // 300 is 0x012C, so its low byte 0x2C becomes 0x2D and the count reads 301. The digest no
    // longer fits, and the record is rebuilt.
    stored[RecordAt(1, 0, 0) + 6] ^= 0x01; // its 16-bit used: rebuilt from the parity
    EXPECT_EQ(Read(stored, 1, used, back), kFileOK);
    EXPECT_EQ(back, Bytes(area.begin(), area.begin() + used));
}

TEST_F(RedundancyTest, ReadsAGroupWrittenBigEndian)
{
    const Bytes data = Pattern(5000, 5);
    const Bytes stored = Write(data, 2, 0, true);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4), (Bytes { 'R', 'D', 'C', 'Y' }));
    Bytes back;
    // Read sets no byte order on its inner stream, so the order has to be found from the stored
    // group.
    EXPECT_EQ(Read(stored, 2, 5000, back), kFileOK);
    EXPECT_EQ(testsupport::ByteDiff(data, back), "");
}

TEST_F(RedundancyTest, CountsOutsideTheBoundsAreRefusedBeforeAnyAllocation)
{
    Handle h = HandleOf({});
    VHandleStream inner(h);
    // The constructor accepts any count, and the opens refuse it. INT32_MAX is the value for which
    // N + 1 no longer fits in 32 bits.
    for (int32_t n : { 0, -1, 40000, INT32_MAX }) {
        VRedundancyStream stream(&inner, n);
        EXPECT_EQ(stream.OpenReading(), kFileDamaged) << n;
        EXPECT_EQ(stream.OpenWriting(), kFileDamaged) << n;
    }
    // The count of 2 is valid here, so the missing inner stream is the only reason left to refuse.
    VRedundancyStream none(nullptr, 2);
    EXPECT_EQ(none.OpenReading(), kFileMissing);
}

} // namespace
