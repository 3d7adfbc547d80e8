/*
 * Tests segmented data file access against real files in a temporary folder. The fixture puts its
 * own read and write functions into the table the tested code calls through; they fail on demand,
 * note write sizes and otherwise pass on to the real calls. Each test adds segments with known
 * bytes, sets how many calls are to fail, then looks at results, recorded errors and file
 * contents. The table, the data file state and the counters are global, so the fixture resets them
 * around each test.
 */
#include "support/data/DataFileIO.h"

#include "support/services/DataFileServices.h"
#include "framework/memory/LastError.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

// Calls still to fail; each failing call takes one off, so 1 means fail once and then work.
int gReadFailures = 0;
int gWriteFailures = 0;
std::vector<int32_t> gWrites;

OSErr FlakyRead(int16_t refNum, int32_t* count, void* buffer)
{
    if (gReadFailures > 0) {
        --gReadFailures;
        // Half the bytes arrive, then the error: the retry must start again.
        int32_t half = *count / 2;
        // The short read moves the file position as well. A read of 50 at 100 leaves it at 125, so
        // a retry that does not go back would return the wrong bytes.
        TbFileRead(refNum, &half, buffer);
        *count = half;
        return kTbIOErr;
    }
    return TbFileRead(refNum, count, buffer);
}

OSErr CountingWrite(int16_t refNum, int32_t* count, const void* buffer)
{
    // Noted before the failure check, so failed attempts appear in gWrites too.
    gWrites.push_back(*count);
    if (gWriteFailures > 0) {
        --gWriteFailures;
        *count = 0;
        return kTbIOErr;
    }
    return TbFileWrite(refNum, count, buffer);
}

class DataFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheDataFileCalls().read = FlakyRead;
        TheDataFileCalls().write = CountingWrite;
        // An empty wait lets retries follow at once and keeps the tests fast.
        TheDataFileCalls().retryWait = [] {};
        gReadFailures = gWriteFailures = 0;
        gWrites.clear();
        ResetDataFileRetryCount();
        gDataFile = DataFileState();
    }
    void TearDown() override
    {
        // Closed while the segments still hold their reference numbers; the state is cleared after
        // that.
        for (const DataSegment& segment : gDataFile.segments)
            TbFileClose(segment.refNum);
        gDataFile = DataFileState();
        // Puts the default calls back, so code run later does not reach the failing ones.
        TheDataFileCalls() = DataFileCalls();
    }

    // A segment file of `size` bytes (byte i holds i mod 251), all in use.
    int16_t AddSegment(int32_t size)
    {
        // Zero-filled and then patterned. 251 is prime, so the pattern does not line up with block
        // sizes such as 512.
        std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
        for (int32_t i = 0; i < size; ++i)
            bytes[size_t(i)] = uint8_t(i % 251);
        // Names follow the segment count, seg1, seg2 and so on, so files in one test do not clash.
        std::string path = (fDir / ("seg" + std::to_string(gDataFile.segments.size() + 1))).string();
        testsupport::WriteFileBytes(path, bytes);
        int16_t ref = 0;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function must
        // answer one.
        EXPECT_EQ(TbFileOpenByName(path.c_str(), kTbPermReadWrite, &ref), noErr);
        DataSegment segment;
        segment.refNum = ref;
        segment.usedSize = size;
        segment.path = path;
        gDataFile.segments.push_back(segment);
        return ref;
    }
    int32_t FileSize(int16_t ref)
    {
        // Starts at -1 so that a failed query is not taken for an empty file.
        int32_t size = -1;
        TbFileGetSize(ref, &size);
        return size;
    }
    std::vector<uint8_t> SegmentBytes(size_t index)
    {
        // Reads by path through a separate stream, which leaves the position of the segment's own
        // reference alone.
        return testsupport::ReadFileBytes(gDataFile.segments[index].path);
    }

    testsupport::TempDir fDir;
};

} // namespace

TEST_F(DataFile, AReadThatFailsOnceIsRetriedFromItsPosition)
{
    int16_t ref = AddSegment(1000);
    ASSERT_EQ(TbFileSetPosition(ref, kTbFromStart, 100), noErr);
    gReadFailures = 1;
    uint8_t buffer[50];
    EXPECT_EQ(ReadFileChecked(buffer, 50, ref), noErr);
    EXPECT_EQ(LastError(), noErr);
    EXPECT_EQ(DataFileRetryCount(), 1u);
    // The read started at 100, so the buffer must hold 100 to 149; bytes from 125 on would show a
    // retry that did not go back.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(buffer[i], uint8_t((100 + i) % 251)) << i;

    // Two failures use up the first try and its single retry. The retry count stays at 1, so a
    // retry that fails is not counted.
    gReadFailures = 2;
    EXPECT_EQ(ReadFileChecked(buffer, 50, ref), kTbIOErr);
    EXPECT_EQ(LastError(), kTbIOErr);
    EXPECT_EQ(DataFileRetryCount(), 1u);

    gReadFailures = 1;
    EXPECT_EQ(ReadFileRaw(buffer, 10, ref), kTbIOErr); // the raw read is not retried
}

TEST_F(DataFile, WritesOfNothingMakeNoCallAndFailedWritesAreRetried)
{
    int16_t ref = AddSegment(100);
    EXPECT_EQ(WriteFileChecked("x", 0, ref), noErr);
    EXPECT_TRUE(gWrites.empty());
    gWriteFailures = 1;
    EXPECT_EQ(WriteFileChecked("abcd", 4, ref), noErr);
    // Two entries of 4: the failed attempt and its repeat, both asking for the whole length.
    EXPECT_EQ(gWrites, (std::vector<int32_t> { 4, 4 }));
    EXPECT_EQ(DataFileRetryCount(), 1u);
    std::vector<uint8_t> bytes = SegmentBytes(0);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "abcd");
}

TEST_F(DataFile, NumbersAreWrittenBigEndianUnlessAlreadyInFileOrder)
{
    int16_t ref = AddSegment(0);
    EXPECT_EQ(WriteLongBigEndian(0x01020304, ref, false), noErr);
    EXPECT_EQ(WriteShortBigEndian(0x0506, ref, false), noErr);
    EXPECT_EQ(WriteShortBigEndian(0x0708, ref, true), noErr);
    // The last number is passed as already in file order and is written as it lies in memory, so
    // the closing 8, 7 holds on a little-endian host.
    EXPECT_EQ(SegmentBytes(0), (std::vector<uint8_t> { 1, 2, 3, 4, 5, 6, 8, 7 }));
}

TEST_F(DataFile, PositioningJustPastTheCurrentSegmentExtendsIt)
{
    struct Case {
        int32_t position;
        OSErr code;
        int32_t sizeAfter;
    };
    // The cases run in order on one file, so sizes carry over. The limit is measured from the used
    // size of 1000, not the grown file: 1511 is 511 past it and extends, while 1512 fails although
    // the file already has 1511 bytes.
    const Case cases[] = {
        { 500, noErr, 1000 },
        { 1000, noErr, 1000 },
        { 1400, noErr, 1400 }, // less than 512 past the used size
        { 1511, noErr, 1511 },
        { 1512, eofErr, 1511 },
        { 5000, eofErr, 1511 },
    };
    int16_t ref = AddSegment(1000);
    // Segment numbers start at 1, while the vector's indices start at 0.
    gDataFile.currentSegment = 1;
    gDataFile.currentRefNum = ref;
    for (const Case& c : cases) {
        EXPECT_EQ(SetFilePosChecked(c.position, ref), c.code) << c.position;
        EXPECT_EQ(LastError(), c.code) << c.position;
        EXPECT_EQ(FileSize(ref), c.sizeAfter) << c.position;
    }
    std::vector<uint8_t> bytes = SegmentBytes(0);
    // The bytes gained by extending must be zeros.
    EXPECT_TRUE(std::all_of(bytes.begin() + 1000, bytes.end(), [](uint8_t b) { return b == 0; }));

    // 200 is only 100 past this segment's end, within the limit, so the refusal comes from its not
    // being current.
    int16_t other = AddSegment(100); // not the current segment: never extended
    EXPECT_EQ(SetFilePosChecked(200, other), eofErr);
    EXPECT_EQ(FileSize(other), 100);
}

TEST_F(DataFile, ExtendFileWritesWholeZeroBlocksThenSetsTheSize)
{
    struct Case {
        int32_t from, to;
        std::vector<int32_t> writes;
    };
    // The missing length is rounded up to 512-byte blocks, then the size is set back: 1000 to 1100
    // writes 512 bytes, reaching 1512, and cuts to 1100. A target below the current size neither
    // writes nor shrinks.
    const Case cases[] = {
        { 1000, 1000, {} },
        { 1000, 900, {} },
        { 1000, 1100, { 512 } },
        { 1000, 1512, { 512 } },
        { 1000, 1513, { 1024 } }, // two blocks in one write
        { 0, 2048, { 2048 } },
    };
    for (const Case& c : cases) {
        int16_t ref = AddSegment(c.from);
        // Drops the writes of the case before; AddSegment fills its file without going through
        // CountingWrite.
        gWrites.clear();
        EXPECT_EQ(ExtendFile(ref, c.to), noErr) << c.to;
        EXPECT_EQ(gWrites, c.writes) << c.from << " -> " << c.to;
        EXPECT_EQ(FileSize(ref), std::max(c.from, c.to));
    }
}

TEST_F(DataFile, DataFileAddressesNameTheSegmentInTheirLowBits)
{
    AddSegment(1000);
    AddSegment(1000);
    uint8_t byte = 0;
    // Low bits of 1 name the second segment, and the remaining 128 is the offset in it, whose byte
    // is 128 by the fill pattern.
    ASSERT_EQ(ReadDataFileAt(&byte, 1, 128 | 1, true), noErr);
    EXPECT_EQ(gDataFile.currentSegment, 2);
    EXPECT_EQ(gDataFile.currentRefNum, gDataFile.segments[1].refNum);
    EXPECT_EQ(byte, 128);
    ASSERT_EQ(SetDataFilePos(192, 5), noErr);
    EXPECT_EQ(gDataFile.currentSegment, 1);
    // With false the address does not move the file: the read goes on from 192 + 5 and finds 197,
    // not 192.
    ASSERT_EQ(ReadDataFileAt(&byte, 1, 192, false), noErr);
    EXPECT_EQ(byte, 197);
}

TEST_F(DataFile, AnAddressBeyondTheSegmentsFailsWithoutTouchingAFile)
{
    int16_t ref = AddSegment(1000);
    // An unusual position serves as a mark: still finding 77 after the failure shows that the file
    // was not moved.
    ASSERT_EQ(TbFileSetPosition(ref, kTbFromStart, 77), noErr);
    gDataFile.currentSegment = 1;
    gDataFile.currentRefNum = ref;
    // Low bits of 2 name a third segment, but only one exists.
    EXPECT_EQ(SetDataFilePos(64 | 2, 0), eofErr);
    EXPECT_EQ(LastError(), eofErr);
    EXPECT_EQ(gDataFile.currentSegment, 1);
    int32_t position = 0;
    TbFileGetPosition(ref, &position);
    EXPECT_EQ(position, 77);
    EXPECT_TRUE(gWrites.empty());
}

TEST_F(DataFile, IsFileNotWritableOpensWithoutWriting)
{
    std::string path = (fDir / "data").string();
    testsupport::WriteFileBytes(path, { 'a', 'b' });
    // The modification time is compared in seconds and nanoseconds, as a write within the same
    // second would change only the latter.
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    TbFileSpec spec {};
    ASSERT_EQ(TbFileSpecFromPath(path.c_str(), &spec), noErr);
    EXPECT_FALSE(IsFileNotWritable(spec, false));
    EXPECT_EQ(LastError(), noErr);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(testsupport::ReadFileBytes(path), (std::vector<uint8_t> { 'a', 'b' }));

    EXPECT_TRUE(IsFileNotWritable(spec, true)); // "data.RSR" is missing
    // An empty companion file is enough for the answer to change.
    testsupport::WriteFileBytes(fDir / "data.RSR", {});
    EXPECT_FALSE(IsFileNotWritable(spec, true));

    TbFileSpec missing {};
    TbFileSpecFromPath((fDir / "missing").c_str(), &missing);
    EXPECT_TRUE(IsFileNotWritable(missing, false));
    // Only the presence of an error is checked, not which one.
    EXPECT_NE(LastError(), noErr);
}
