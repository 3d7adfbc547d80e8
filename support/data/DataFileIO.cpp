// Data-file input and output over the toolbox file calls.
#include "support/data/DataFileIO.h"

#include "support/services/DataFileServices.h"
#include "framework/memory/LastError.h"
#include "framework/text/NameHelpers.h"
#include "toolbox/ByteOrder.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

namespace {

// Goes up only when the second attempt succeeds; a transfer that fails twice leaves it alone.
uint32_t gRetries = 0;

// A wait bounded in real time: a replaced test clock must not stall it.
void SleepTenTicks() { usleep(10 * 1000000 / 60); }

// Success is recorded as well, so a later noErr replaces an earlier failure in LastError. A caller
// that needs a particular code keeps the returned value.
OSErr Done(OSErr code)
{
    SetLastError(code);
    return code;
}

// The low six bits of an address hold the segment number less one; the remaining bits are the
// offset, a multiple of 64. Address 1027 is 1024 + 3: segment 4, offset 1024.
int32_t SegmentOf(int32_t address) { return (address & 63) + 1; }
int32_t OffsetOf(int32_t address) { return int32_t(uint32_t(address) & ~uint32_t(63)); }

// One transfer with the retry: the position is set back and the transfer made again
// once after an I/O error.
template <typename Transfer>
OSErr TransferChecked(int16_t refNum, int32_t count, Transfer transfer)
{
    int32_t position = 0;
    // Remembered because a transfer that fails partway may already have moved the mark, and the
    // retry must start at the same byte.
    TbFileGetPosition(refNum, &position);
    int32_t moved = count;
    OSErr code = transfer(&moved);
    // Any other code, end of file included, is returned without a second attempt.
    if (code == kTbIOErr) {
        DataFileCalls& calls = TheDataFileCalls();
        (calls.retryWait != nullptr ? calls.retryWait : SleepTenTicks)();
        TbFileSetPosition(refNum, kTbFromStart, position);
        // The first attempt may have left a partial count here.
        moved = count;
        code = transfer(&moved);
        if (code == noErr)
            ++gRetries;
    }
    return Done(code);
}

// Segment numbers start at 1 and the table at index 0. A number outside the table gives -1, which
// ReadDataFileAt turns into eofErr.
int16_t SegmentRef(int32_t segment)
{
    if (segment < 1 || segment > int32_t(gDataFile.segments.size()))
        return -1;
    return gDataFile.segments[size_t(segment - 1)].refNum;
}

} // namespace

DataFileCalls& TheDataFileCalls()
{
    // One object serves every call and is handed out by reference, so a replaced function takes
    // effect from the next transfer on.
    static DataFileCalls calls;
    return calls;
}

uint32_t DataFileRetryCount() { return gRetries; }

void ResetDataFileRetryCount() { gRetries = 0; }

OSErr ReadFileRaw(void* buffer, int32_t count, int16_t refNum)
{
    int32_t moved = count;
    return Done(TheDataFileCalls().read(refNum, &moved, buffer));
}

OSErr ReadFileChecked(void* buffer, int32_t count, int16_t refNum)
{
    return TransferChecked(refNum, count, [&](int32_t* moved) { return TheDataFileCalls().read(refNum, moved, buffer); });
}

OSErr WriteFileChecked(const void* buffer, int32_t count, int16_t refNum)
{
    // This path does not go through Done: LastError keeps the code of the previous call.
    if (count == 0)
        return noErr;
    return TransferChecked(refNum, count,
                           [&](int32_t* moved) { return TheDataFileCalls().write(refNum, moved, buffer); });
}

OSErr WriteLongBigEndian(int32_t value, int16_t refNum, bool inFileOrder)
{
    // The parameter is this call's own copy, so swapping it does not reach the caller's variable.
    if (!inFileOrder)
        TbSwap32InPlace(&value);
    return WriteFileChecked(&value, 4, refNum);
}

OSErr WriteShortBigEndian(int16_t value, int16_t refNum, bool inFileOrder)
{
    if (!inFileOrder)
        TbSwap16InPlace(&value);
    return WriteFileChecked(&value, 2, refNum);
}

OSErr CloseFileChecked(int16_t refNum) { return Done(TbFileClose(refNum)); }

OSErr SetFilePosChecked(int32_t position, int16_t refNum)
{
    OSErr code = TbFileSetPosition(refNum, kTbFromStart, position);
    if (code == eofErr && refNum == gDataFile.currentRefNum) {
        int16_t segment = gDataFile.currentSegment;
        if (segment >= 1 && segment <= int16_t(gDataFile.segments.size())) {
            // Computed in 64 bits so that adding the block cannot overflow. With a used size of
            // 1000 the limit is 1512: position 1511 extends the file, 1512 keeps eofErr.
            int64_t limit = int64_t(gDataFile.segments[size_t(segment - 1)].usedSize) + kDataFileBlock;
            if (position < limit) {
                code = ExtendFile(refNum, position);
                if (code == noErr)
                    code = TbFileSetPosition(refNum, kTbFromStart, position);
            }
        }
    }
    return Done(code);
}

OSErr SetDataFilePos(int32_t address, int32_t extra)
{
    int32_t segment = SegmentOf(address);
    if (segment > int32_t(gDataFile.segments.size()))
        return Done(eofErr);
    // Set before positioning, because SetFilePosChecked extends only the current segment's file.
    // The segment stays current even when the positioning then fails.
    gDataFile.currentSegment = int16_t(segment);
    gDataFile.currentRefNum = SegmentRef(segment);
    int64_t position = int64_t(OffsetOf(address)) + extra;
    if (position < 0 || position > INT32_MAX)
        return Done(posErr);
    return SetFilePosChecked(int32_t(position), gDataFile.currentRefNum);
}

OSErr ReadDataFileAt(void* buffer, int32_t count, int32_t address, bool position)
{
    if (position) {
        if (OSErr code = SetDataFilePos(address, 0); code != noErr)
            return code;
    }
    // Without positioning the read starts wherever the mark stands; the address then only selects
    // the segment's file.
    int16_t refNum = SegmentRef(SegmentOf(address));
    if (refNum < 0)
        return Done(eofErr);
    return ReadFileChecked(buffer, count, refNum);
}

OSErr ExtendFile(int16_t refNum, int32_t newSize)
{
    int32_t end = 0;
    if (OSErr code = TbFileGetSize(refNum, &end); code != noErr)
        return Done(code);
    if (end >= newSize)
        return Done(noErr);
    if (OSErr code = TbFileSetPosition(refNum, kTbFromEnd, 0); code != noErr)
        return Done(code);
    // Rounded up to whole blocks. Growing from 1000 to 1600 bytes takes (600 + 511) / 512 = 2
    // blocks, which reach 2024 until the final size is set.
    int32_t blocks = int32_t((int64_t(newSize) - end + kDataFileBlock - 1) / kDataFileBlock);
    OSErr code = noErr;
    std::unique_ptr<uint8_t[]> zeros;
    if (blocks > 1)
        zeros.reset(new (std::nothrow) uint8_t[size_t(blocks) * kDataFileBlock]());
    // A single block, or a failed allocation, takes the slower path of one static block at a time.
    if (zeros != nullptr) {
        code = WriteFileChecked(zeros.get(), blocks * kDataFileBlock, refNum);
    } else {
        static const uint8_t kZeroBlock[kDataFileBlock] = {};
        for (int32_t i = 0; i < blocks && code == noErr; ++i)
            code = WriteFileChecked(kZeroBlock, kDataFileBlock, refNum);
    }
    if (code != noErr)
        return Done(code);
    return Done(TbFileSetSize(refNum, newSize));
}

bool IsFileNotWritable(const TbFileSpec& spec, bool companion)
{
    TbFileSpec target = spec;
    if (companion) {
        Str255 name;
        std::memcpy(name, spec.name, sizeof name);
        AppendFileExtension(name, "RSR");
        std::memcpy(target.name, name, sizeof name);
    }
    int16_t refNum = 0;
    OSErr code = TbFileOpenData(&target, kTbPermReadWrite, &refNum);
    // Whatever the reason the open failed, the answer is true, and LastError tells which it was.
    if (code != noErr) {
        SetLastError(code);
        return true;
    }
    // Opening for reading and writing is the test: the file's bytes stay untouched.
    SetLastError(TbFileClose(refNum));
    return false;
}
