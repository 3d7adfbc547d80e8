/*
 * Drives two kinds of stream: the RTPBStream functions, which work over a memory handle or an open
 * toolbox file, and VRecordStream, which reads and stores a field's value through the engine. The
 * first tests build a handle or file, move data through the stream and then inspect the bytes and
 * sizes left behind. For the second kind FieldServer plays the engine and answers out of the
 * shared gField, so a test sets the field there beforehand and looks there for what was stored.
 * Written data reaches the field only at CloseWriting.
 */
#include "framework/files/VRecordStream.h"

#include "framework/core/VEngine.h"

#include "tests/framework/files/StreamTestSupport.h"
#include "tests/support/TestSupport.h"

#include "toolbox/Files.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class RecordStream : public WithMemoryMgr { };

// Each byte holds the low 8 bits of its offset, so in short blocks a value read back tells where
// it came from.
Bytes Counting(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i);
    return b;
}

TEST_F(RecordStream, MemoryStreamReadsFromItsBaseToTheEnd)
{
    Handle h = HandleOf(Counting(100));
    // Positions count from the base, so 100 bytes with a base of 10 leave 90 to read, and the
    // first of them has the value 10.
    RTPBStream* s = RTPBStreamOpenOnHandle(h, 10);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tag, kRTPBStreamTag);
    // The filler 0xEE is 238, a value that does not occur among the source bytes 0 to 99.
    Bytes got(200, 0xEE);
    EXPECT_EQ(RTPBStreamRead(s, got.data(), 200), 90);
    EXPECT_EQ(got[0], 10);
    EXPECT_EQ(got[89], 99);
    EXPECT_EQ(got[90], 0xEE) << "nothing past the end is copied";
    EXPECT_EQ(RTPBStreamRead(s, got.data(), 10), 0);
    EXPECT_EQ(RTPBStreamGetError(), 0) << "a memory stream never fails on reading";
    int32_t end = 0;
    EXPECT_EQ(RTPBStreamGetEnd(s, &end), 0);
    EXPECT_EQ(end, 90);
    EXPECT_EQ(RTPBStreamClose(s), 0);
    // Closing ends the stream but leaves the handle alive and at its full size; it still belongs
    // to the caller.
    EXPECT_EQ(TbHandleGetSize(h), 100);

    EXPECT_EQ(RTPBStreamOpenOnHandle(h, 101), nullptr) << "a base past the handle";
    EXPECT_EQ(RTPBStreamOpenOnHandle(h, -1), nullptr);
}

TEST_F(RecordStream, WritingGrowsWithSlackAndCloseTrims)
{
    Handle h = HandleOf({});
    RTPBStream* s = RTPBStreamOpenOnHandle(h, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(RTPBStreamWrite(s, "0123456789", 10), 0);
    // The handle grows to what the write needs plus 4,000 bytes: 10 + 4,000. The next write ends
    // at 12, well inside that, so no resize happens.
    EXPECT_EQ(TbHandleGetSize(h), 4010);
    EXPECT_EQ(s->capacity, 4010);
    EXPECT_EQ(RTPBStreamWrite(s, "ab", 2), 0);
    EXPECT_EQ(TbHandleGetSize(h), 4010) << "the slack takes the next write";
    // Overwriting inside leaves the end where it was.
    ASSERT_EQ(RTPBStreamSetPos(s, 2, kTbFromStart), 0);
    EXPECT_EQ(RTPBStreamWrite(s, "XY", 2), 0);
    EXPECT_EQ(s->end, 12);
    EXPECT_EQ(RTPBStreamClose(s), 0);
    // Closing cuts the handle from 4,010 bytes to the stream's end at 12, so the slack never
    // becomes part of the data.
    EXPECT_EQ(BytesOf(h), (Bytes{'0', '1', 'X', 'Y', '4', '5', '6', '7', '8', '9', 'a', 'b'}));

    // Release trims the same way; a stream at a base keeps the bytes before it.
    Handle prefixed = HandleOf({'h', 'd', 'r'});
    // A base equal to the handle's size is allowed and starts an empty stream there; trimming must
    // then keep base plus end, here 3 + 1 bytes.
    s = RTPBStreamOpenOnHandle(prefixed, 3);
    EXPECT_EQ(RTPBStreamWrite(s, "z", 1), 0);
    RTPBStreamRelease(s);
    EXPECT_EQ(BytesOf(prefixed), (Bytes{'h', 'd', 'r', 'z'}));
}

TEST_F(RecordStream, PositionsStopAtTheEndsAndTheFirstErrorIsKept)
{
    struct Case {
        int32_t offset;
        int16_t mode;
        int16_t result;
        int32_t position;
    };
    // Each case starts at position 10 of 20 bytes. A target past the end stops at 20 with eofErr,
    // one before the start stops at 0 with posErr: 10 - 11 is -1, so posErr. Adding 0x7FFFFFFF to
    // the mark exceeds 32 bits and must still count as past the end instead of wrapping to a
    // negative position.
    const Case cases[] = {
        {5, kTbFromEnd, eofErr, 20},
        {-5, kTbFromEnd, 0, 15},
        {-30, kTbFromEnd, posErr, 0},
        {7, kTbFromStart, 0, 7},
        {21, kTbFromStart, eofErr, 20},
        {3, kTbFromMark, 0, 13},
        {-11, kTbFromMark, posErr, 0},
        {0x7FFFFFFF, kTbFromMark, eofErr, 20},
        {-0x7FFFFFFF, kTbFromEnd, posErr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " mode " << c.mode);
        Handle h = HandleOf(Counting(20));
        RTPBStream* s = RTPBStreamOpenOnHandle(h, 0);
        // The error belongs to the stream functions as a whole, not to one stream, so every pass
        // relies on opening to clear what the previous pass left.
        ASSERT_EQ(RTPBStreamGetError(), 0) << "opening resets the first error";
        ASSERT_EQ(RTPBStreamSetPos(s, 10, kTbFromStart), 0);
        EXPECT_EQ(RTPBStreamSetPos(s, c.offset, c.mode), c.result);
        EXPECT_EQ(s->position, c.position);
        // A later error does not replace the first.
        RTPBStreamSetPos(s, c.result == eofErr ? -100 : 100, kTbFromStart);
        // The extra move fails the opposite way from an eofErr case, so a replaced error would
        // show. After a case that succeeded, that move is itself the first error, hence eofErr.
        EXPECT_EQ(RTPBStreamGetError(), c.result != 0 ? c.result : int16_t(eofErr));
        RTPBStreamRelease(s);
    }
}

TEST_F(RecordStream, AMemoryStreamRefusesToPassThe32BitLimit)
{
    Handle h = HandleOf({});
    RTPBStream* s = RTPBStreamOpenOnHandle(h, 0);
    ASSERT_NE(s, nullptr);
    // A position close to the limit, as a stream that has grown that far would
    // hold it; no memory is touched before the check.
    s->position = 0x7FFFFFFF - 4000 - 5;
    s->end = s->position;
    s->capacity = s->position;
    // The write would need the position plus 10 plus 4,000 of slack, which is 5 more than
    // 0x7FFFFFFF. It has to be refused before the sum is used as a size, and the handle stays at 0
    // bytes.
    EXPECT_EQ(RTPBStreamWrite(s, "0123456789", 10), memFullErr);
    EXPECT_EQ(RTPBStreamGetError(), memFullErr);
    EXPECT_EQ(TbHandleGetSize(h), 0);
    // The fields must match the empty handle again before the release, which trims the handle to
    // the stream's end.
    s->position = s->end = s->capacity = 0;
    RTPBStreamRelease(s);

    // A real shortage answers the memory error and keeps it.
    h = HandleOf({});
    s = RTPBStreamOpenOnHandle(h, 0);
    // One byte plus the slack asks for 4,001 bytes while the budget leaves only 1,000, so growing
    // fails and the end stays at 0.
    TbArenaSetBudget(TbArenaBytesInUse() + 1000);
    EXPECT_EQ(RTPBStreamWrite(s, "x", 1), memFullErr);
    TbArenaSetBudget(0);
    EXPECT_EQ(RTPBStreamGetError(), memFullErr);
    EXPECT_EQ(s->end, 0);
    RTPBStreamRelease(s);
}

TEST_F(RecordStream, FileStreamForwardsToTheToolboxFile)
{
    testsupport::TempDir dir;
    const auto path = dir / "records";
    testsupport::WriteFileBytes(path, Counting(8));
    int16_t ref = 0;
    ASSERT_EQ(TbFileOpenByName(path.c_str(), kTbPermReadWrite, &ref), 0);
    RTPBStream* s = RTPBStreamOpenOnFile(ref);
    ASSERT_NE(s, nullptr);
    // A stream over a file carries no handle.
    EXPECT_EQ(s->handle, nullptr);
    uint8_t got[16] = {};
    EXPECT_EQ(RTPBStreamRead(s, got, 4), 4);
    EXPECT_EQ(got[3], 3);
    // Moves to offset 8, so the two bytes are appended and the file ends at 10.
    EXPECT_EQ(RTPBStreamSetPos(s, 0, kTbFromEnd), 0);
    EXPECT_EQ(RTPBStreamWrite(s, "ab", 2), 0);
    int32_t end = 0;
    EXPECT_EQ(RTPBStreamGetEnd(s, &end), 0);
    EXPECT_EQ(end, 10);
    // The return value carries either a byte count or an error code. A file stream at its end
    // answers the error, where a memory stream answers 0 and records nothing.
    EXPECT_EQ(RTPBStreamRead(s, got, 4), eofErr) << "the layer's code at the end";
    EXPECT_EQ(RTPBStreamGetError(), eofErr);
    EXPECT_EQ(RTPBStreamClose(s), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(path).size(), 10u);
}

} // namespace

// --- VRecordStream over a field of the engine ----------------------------------------------

namespace {

// The engine's side, as a plug-in sees it: a field's type (12), its value read into a
// new handle (17, the length -1 from 32,768 bytes on) and stored from a copy of the
// caller's handle (18, -1 at 392: the handle's size).
struct FakeField {
    int16_t type = 30;
    std::vector<uint8_t> value;
    bool refuseStore = false;
    int16_t lastLength = 0;
    int32_t lastHandleSize = 0;
};
// Shared because FieldServer is a plain function with no place for a test's own state; SetUp puts
// it back to the defaults.
FakeField gField;

int32_t FieldServer(int16_t selector, PluginParamBlock* b)
{
    // Selectors arrive as negative numbers and are negated to match the cases.
    switch (-selector) {
    case 12:
        b->SetInt32(kPbArg1, gField.type);
        break;
    case 17: {
        Handle h = TbHandleNew(int32_t(gField.value.size()));
        if (!gField.value.empty())
            std::memcpy(*h, gField.value.data(), gField.value.size());
        b->SetHandle(kPbValueHandle, h);
        // The length slot has 16 bits, so 32,767 is the largest size it can state; -1 tells the
        // reader to take the handle's size.
        b->SetInt16(kPbValueLength, gField.value.size() < 32768 ? int16_t(gField.value.size()) : int16_t(-1));
        break;
    }
    case 18: {
        // A refusal leaves the stored value and both recorded lengths untouched.
        if (gField.refuseStore) {
            b->SetInt16(kPbError, 4004);
            break;
        }
        Handle h = b->GetHandle(kPbValueHandle);
        gField.lastLength = b->GetInt16(kPbValueLength);
        gField.lastHandleSize = TbHandleGetSize(h);
        int32_t size = gField.lastHandleSize;
        // A length of 0 or more limits what is taken but cannot reach past the handle's end; a
        // negative one means the whole handle.
        if (gField.lastLength >= 0)
            size = std::min<int32_t>(size, gField.lastLength);
        gField.value.assign(*h, *h + size);
        break;
    }
    default:
        b->SetInt16(kPbError, -1);
    }
    return 0;
}

class FieldStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gField = FakeField{};
        // An engine may already exist in this process. One is created only if there is none, and
        // the flag makes TearDown destroy only what this fixture made.
        fMade = gEngine == nullptr;
        if (fMade)
            CreateEngine(FieldServer);
    }
    void TearDown() override
    {
        if (fMade)
            DestroyEngine();
    }
    bool fMade = false;
};

TEST_F(FieldStreamTest, WritingReservesAheadAndSetSizeCutsToWhatWasWritten)
{
    VRecordStream stream(1, 2, false);
    ASSERT_EQ(0, stream.OpenWriting());
    const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(0, stream.PutBytes(ten, 10));
    EXPECT_EQ(1034, stream.GetAllocatedSize()) << "10 bytes and 1,024 ahead";
    EXPECT_EQ(10, stream.GetPos());
    // Passing true cuts the 1,034 allocated bytes to the 10 written before the value is stored, so
    // the reserve does not reach the field.
    ASSERT_EQ(0, stream.CloseWriting(true));
    EXPECT_EQ(10, gField.lastHandleSize) << "cut to the used length";
    EXPECT_EQ(10, gField.lastLength);
    EXPECT_EQ(std::vector<uint8_t>(ten, ten + 10), gField.value);
    // This code is the normal state of a closed stream here, not a sign that the close failed.
    EXPECT_EQ(kFileNotOpen, stream.GetError());
    EXPECT_EQ(0, stream.GetAllocatedSize());
}

TEST_F(FieldStreamTest, AValuePastSixteenBitsIsStoredWhole)
{
    std::vector<uint8_t> big(100000);
    // Multiplying by 7 alone would repeat every 256 bytes. Adding i / 256 shifts each block, so
    // byte 0 is 0 and byte 256 is 1, and a block stored in the wrong place is noticed.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7 + i / 256);
    VRecordStream out(1, 2, false);
    ASSERT_EQ(0, out.OpenWriting());
    ASSERT_EQ(0, out.PutBytes(big.data(), int32_t(big.size())));
    ASSERT_EQ(0, out.CloseWriting(false)) << "even without set-size";
    // Cut to 16 bits, 100,000 would read as -31,072. With -1 the handle's size is the only length,
    // so any reserve has to be trimmed even when the caller did not ask, or it would be stored as
    // data.
    EXPECT_EQ(-1, gField.lastLength) << "the handle's size, not the low 16 bits";
    EXPECT_EQ(100000, gField.lastHandleSize);
    ASSERT_EQ(big, gField.value);

    VRecordStream in(1, 2, false);
    ASSERT_EQ(0, in.OpenReading());
    EXPECT_EQ(100000, in.GetSize());
    std::vector<uint8_t> back(100000);
    int32_t count = 100000;
    ASSERT_EQ(0, in.GetBytes(back.data(), &count));
    EXPECT_EQ(big, back);
    EXPECT_EQ(0, in.CloseReading());
}

TEST_F(FieldStreamTest, ReadsPastTheEndAnswerTheRestThenNothing)
{
    gField.value = {10, 20, 30, 40, 50};
    VRecordStream stream(1, 2, true);
    ASSERT_EQ(0, stream.OpenReading());
    uint8_t buffer[8] = {};
    int32_t count = 3;
    ASSERT_EQ(0, stream.GetData(buffer, &count));
    // The count goes in as the bytes wanted and comes back as the bytes delivered. Two of the five
    // remain, so this read hands over 40 and 50 and reports the end of data at the same time.
    count = 8;
    EXPECT_EQ(kFileEndOfData, stream.GetData(buffer, &count));
    EXPECT_EQ(2, count);
    EXPECT_EQ(40, buffer[0]);
    count = 8;
    EXPECT_EQ(kFileEndOfData, stream.GetData(buffer, &count));
    EXPECT_EQ(0, count) << "nothing remains";
    // A position clears the end of data; a find starts at the position.
    EXPECT_EQ(0, stream.SetPos(2));
    // Results count from 1 at the start of the value, whatever the position, which leaves 0 free
    // for not found: 40 is the fourth byte and answers 4, although the search began at position 2.
    EXPECT_EQ(0, stream.FindByte(20)) << "a byte before the position is not found";
    EXPECT_EQ(4, stream.FindByte(40));
    EXPECT_EQ(kFileEndOfData, stream.SetPos(-1)) << "no position before the start";
    EXPECT_EQ(0, stream.SetPos(0));
    EXPECT_EQ(2, stream.FindByte(20));
    EXPECT_EQ(0, stream.CloseReading());
}

TEST_F(FieldStreamTest, ModesAndMissingValuesAreRefusedWithTheirCodes)
{
    struct Row {
        const char* what;
        int16_t type;
        std::vector<uint8_t> value;
        int16_t open;
    } rows[] = {
        {"an empty text field", 2, {}, kFileMissing},
        {"a long field", 9, {1}, kFileMissing},
        {"a picture", 3, {1, 2}, 0},
    };
    for (const Row& row : rows) {
        gField.type = row.type;
        gField.value = row.value;
        // A new stream for each row keeps one row's error or open state out of the next.
        VRecordStream stream(1, 2, false);
        EXPECT_EQ(row.open, stream.OpenReading()) << row.what;
    }
    gField.type = 30;
    gField.value = {1};
    VRecordStream stream(1, 2, false);
    const uint8_t byte = 1;
    EXPECT_EQ(kFileNotOpen, stream.PutData(&byte, 1)) << "closed";
    ASSERT_EQ(0, stream.OpenReading());
    // The refused second opening leaves the stream in reading mode, as the calls below show. The
    // codes are not symmetrical: while reading, PutData and CloseWriting answer
    // kStreamNotSupported but SetSize answers kStreamNotWriting.
    EXPECT_EQ(kFileBusy, stream.OpenWriting());
    EXPECT_EQ(kStreamNotSupported, stream.PutData(&byte, 1));
    EXPECT_EQ(kStreamNotWriting, stream.SetSize(100));
    EXPECT_EQ(kStreamNotSupported, stream.CloseWriting(true));
    EXPECT_EQ(0, stream.CloseReading());

    // The same object can be opened again, in the other mode, once it has been closed.
    ASSERT_EQ(0, stream.OpenWriting());
    uint8_t buffer[1];
    int32_t count = 1;
    EXPECT_EQ(kStreamNotReading, stream.GetData(buffer, &count));
    EXPECT_EQ(kStreamNotReading, stream.CloseReading());
    EXPECT_EQ(0, stream.SetSize(4096));
    EXPECT_EQ(4096, stream.GetAllocatedSize());
    gField.refuseStore = true;
    // The engine's own error 4004 is not passed on; the caller sees the stream's code for a failed
    // close. The stream no longer counts as open afterwards.
    EXPECT_EQ(kFileCloseFailed, stream.CloseWriting(true));
    EXPECT_EQ(kFileNotOpen, stream.GetError()) << "closed whatever the store answered";
}

} // namespace
