// The buffered file stream over real files.
#include "framework/files/VFileStream.h"

#include "framework/files/PosixFileAccess.h"
#include "tests/framework/files/StreamTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

class FileStream : public WithMemoryMgr {
protected:
    // A file of the bytes in the temporary folder, and an access to it.
    std::unique_ptr<PosixFileAccess> FileOf(const std::string& name, const Bytes& bytes)
    {
        testsupport::WriteFileBytes(fDir / name, bytes);
        return std::make_unique<PosixFileAccess>((fDir / name).string());
    }
    // i * 7 alone would repeat every 256 bytes and hide data displaced by a whole block. Adding i
    // / 256 shifts each block: index 0 gives 0, index 256 gives 1.
    static Bytes Counting(size_t n)
    {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i)
            b[i] = uint8_t(i * 7 + i / 256);
        return b;
    }

    testsupport::TempDir fDir;
};

TEST_F(FileStream, WritingKeepsTheRestOfTheFileAndSetsTheSize)
{
    struct Case {
        bool cutTo8;
        size_t finalSize;
    };
    for (Case c : {Case{false, 100}, Case{true, 8}}) {
        Bytes original = Counting(100);
        auto file = FileOf("hundred", original);
        {
            VFileStream stream(file.get());
            ASSERT_EQ(stream.OpenWriting(), 0);
            // With these orders the long 0x01020304 is stored as 1, 2, 3, 4, so the two longs fill
            // the first eight bytes with 1 to 8 on any machine.
            stream.SetByteOrders(1, 2);
            EXPECT_EQ(stream.PutLong(0x01020304), 0);
            EXPECT_EQ(stream.PutLong(0x05060708), 0);
            // Closing does not cut the file at the write position: without SetSize, bytes 8 to 99
            // stay as they were.
            if (c.cutTo8) {
                EXPECT_EQ(stream.SetSize(8), 0);
            }
            EXPECT_EQ(stream.CloseWriting(true), 0);
        }
        Bytes expected = original;
        for (int i = 0; i < 8; ++i)
            expected[size_t(i)] = uint8_t(i + 1);
        expected.resize(c.finalSize);
        EXPECT_EQ(testsupport::ByteDiff(expected, testsupport::ReadFileBytes(fDir / "hundred")), "");
        EXPECT_EQ(file->GetState(), kFileStateClosed) << "the stream closes the file it opened";
    }
}

TEST_F(FileStream, OneWriterAtATime)
{
    auto file = FileOf("shared", Bytes(10, 1));
    VFileStream first(file.get());
    VFileStream second(file.get());
    ASSERT_EQ(first.OpenWriting(), 0);
    // The first stream occupies the file for writing, so the second gets 202 until the first is
    // closed. The failed open must not keep the second from succeeding later.
    EXPECT_EQ(second.OpenWriting(), 202);
    EXPECT_EQ(first.CloseWriting(false), 0);
    EXPECT_EQ(second.OpenWriting(), 0);
    EXPECT_EQ(second.CloseWriting(false), 0);
}

TEST_F(FileStream, SetPosPastTheEndGrowsTheFileAtOnce)
{
    auto file = FileOf("ten", Bytes(10, 3));
    VFileStream stream(file.get());
    ASSERT_EQ(stream.OpenWriting(), 0);
    // The growth shows in the file itself before any byte is put or flushed. The gap reads as
    // zeros, and the byte put at position 1000 makes the size 1001.
    EXPECT_EQ(stream.SetPos(1000), 0);
    EXPECT_EQ(fs::file_size(fDir / "ten"), 1000u);
    EXPECT_EQ(stream.GetSize(), 1000);
    stream.PutByte(9);
    EXPECT_EQ(stream.CloseWriting(true), 0);
    Bytes bytes = testsupport::ReadFileBytes(fDir / "ten");
    ASSERT_EQ(bytes.size(), 1001u);
    EXPECT_EQ(bytes[5], 3);
    EXPECT_EQ(bytes[500], 0);
    EXPECT_EQ(bytes[1000], 9);
}

TEST_F(FileStream, EmptyFileHasNoBufferAndEndsAtOnce)
{
    auto file = FileOf("empty", {});
    VFileStream stream(file.get());
    EXPECT_EQ(stream.OpenReading(), 0);
    // Opening an empty file succeeds; the first read yields 0 and leaves error 200. A 0 from
    // GetLong is therefore no proof of data, and the error has to be asked for. Closing does not
    // report the end of file again.
    EXPECT_EQ(stream.GetLong(), 0);
    EXPECT_EQ(stream.GetError(), 200);
    EXPECT_EQ(stream.CloseReading(), 0);
}

TEST_F(FileStream, ReadsAcrossTheBufferAndAroundIt)
{
    Bytes data = Counting(70000);
    auto file = FileOf("big", data);
    VFileStream stream(file.get());
    ASSERT_EQ(stream.OpenReading(), 0);
    stream.SetBufferSize(1000);
    Bytes back;
    // Small reads through the buffer, one larger than it, then a cut-short one.
    for (int32_t size : {3, 997, 5, 4000, 1, 500, 64494}) {
        Bytes part(static_cast<size_t>(size));
        int32_t count = size;
        int16_t status = stream.GetData(part.data(), &count);
        EXPECT_EQ(status, 0) << size;
        back.insert(back.end(), part.begin(), part.begin() + count);
    }
    EXPECT_EQ(testsupport::ByteDiff(data, back), "");
    uint8_t tail[10];
    int32_t count = 10;
    // Without a buffer the end of the file is reported the same way: status 200 and a count of 0.
    stream.SetBufferSize(0);
    EXPECT_EQ(stream.GetData(tail, &count), 200);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(stream.CloseReading(), 0);
}

TEST_F(FileStream, WritesAcrossTheBufferLandInOrder)
{
    auto file = FileOf("out", {});
    Bytes data = Counting(10000);
    {
        VFileStream stream(file.get());
        ASSERT_EQ(stream.OpenWriting(), 0);
        stream.SetBufferSize(256);
        size_t at = 0;
        // The sizes add up to 10000. 300, 2000 and 7434 are larger than the 256-byte buffer, and
        // the small ones between them must reach the file in their turn.
        for (int32_t size : {10, 300, 1, 255, 2000, 7434}) {
            ASSERT_EQ(stream.PutBytes(data.data() + at, size), 0);
            at += size_t(size);
        }
        // Overwrite an early stretch that has already left the buffer.
        stream.SetPos(20);
        uint8_t marks[3] = {0xEE, 0xEE, 0xEE};
        stream.PutBytes(marks, 3);
        // The position is 23 at the close, and the bytes behind it must survive.
        EXPECT_EQ(stream.CloseWriting(true), 0);
    }
    for (int i = 20; i < 23; ++i)
        data[size_t(i)] = 0xEE;
    EXPECT_EQ(testsupport::ByteDiff(data, testsupport::ReadFileBytes(fDir / "out")), "");
}

TEST_F(FileStream, DestroyingAWriterFlushesItsBuffer)
{
    auto file = FileOf("kept", {});
    {
        VFileStream stream(file.get());
        ASSERT_EQ(stream.OpenWriting(), 0);
        // No close follows: leaving the block destroys the stream, which must write the buffered
        // bytes and detach itself from the file. The string goes out without its terminating zero.
        stream.PutCString("saved");
    }
    EXPECT_EQ(testsupport::ReadFileBytes(fDir / "kept"), (Bytes{'s', 'a', 'v', 'e', 'd'}));
    EXPECT_EQ(file->GetAttachedStream(), nullptr);
}

TEST_F(FileStream, AReaderSeesTheWritersBytes)
{
    auto file = FileOf("both", Bytes(4, 0));
    // Opened for both directions beforehand, so that a writer and a reader can share the one
    // access.
    ASSERT_EQ(file->Open(kFilePermissionReadWrite, 0), 0);
    VFileStream writer(file.get());
    VFileStream reader(file.get());
    ASSERT_EQ(writer.OpenWriting(), 0);
    ASSERT_EQ(reader.OpenReading(), 0);
    writer.SetByteOrders(1, 2);
    reader.SetByteOrders(1, 2);
    writer.PutLong(11);
    writer.PutLong(22);
    // The writer has been neither closed nor explicitly flushed, yet the reader must get both
    // longs and a size of 8, although the file started with 4 bytes.
    EXPECT_EQ(reader.GetLong(), 11);
    EXPECT_EQ(reader.GetLong(), 22);
    EXPECT_EQ(reader.GetSize(), 8);
    EXPECT_EQ(reader.CloseReading(), 0);
    EXPECT_EQ(writer.CloseWriting(true), 0);
    EXPECT_EQ(file->GetState(), kFileStateReadWrite) << "a file found open stays open";
    EXPECT_EQ(file->Close(true), 0);
}

TEST_F(FileStream, OpenRefusals)
{
    VFileStream none(nullptr);
    // Without a file, reading and writing are refused with different codes. For a missing file
    // both opens return 211, while GetError gives 201 as the stream is not open.
    EXPECT_EQ(none.OpenReading(), 208);
    EXPECT_EQ(none.OpenWriting(), 211);

    PosixFileAccess missing((fDir / "missing").string());
    VFileStream stream(&missing);
    EXPECT_EQ(stream.OpenReading(), 211);
    EXPECT_EQ(stream.OpenWriting(), 211);
    EXPECT_EQ(stream.GetError(), 201);

    auto file = FileOf("readonly", Bytes(3, 0));
    ASSERT_EQ(file->Open(kFilePermissionRead, 0), 0);
    VFileStream writer(file.get());
    // The stream takes the file as it finds it, open for reading only, and does not reopen it to
    // gain write access.
    EXPECT_EQ(writer.OpenWriting(), 213);
    VFileStream reader(file.get());
    ASSERT_EQ(reader.OpenReading(), 0);
    EXPECT_EQ(reader.PutData("x", 1), 207);
    EXPECT_EQ(reader.SetSize(0), 207);
    EXPECT_EQ(reader.CloseWriting(true), 207);
    EXPECT_EQ(reader.CloseReading(), 0);
    // The streams did not open this file, so they leave it open and the test closes it.
    file->Close(false);
}

TEST_F(FileStream, SearchesReachPastTheBufferWithoutMoving)
{
    Bytes data(5000, 0);
    data[3000] = 0xAB;
    data[3001] = 0xCD;
    auto file = FileOf("find", data);
    VFileStream stream(file.get());
    ASSERT_EQ(stream.OpenReading(), 0);
    stream.SetBufferSize(16);
    EXPECT_EQ(stream.GetByte(), 0);
    uint16_t word;
    // Copying the bytes gives a word that lies in memory as AB CD on any machine, matching the
    // order in the file.
    std::memcpy(&word, "\xAB\xCD", 2);
    // Results count from 1 at the start of the file, not from the current position: the word at
    // offset 3000 gives 3001. That keeps 0 free to mean not found.
    EXPECT_EQ(stream.FindWord(word), 3001);
    EXPECT_EQ(stream.FindByte(0xCD), 3002);
    EXPECT_EQ(stream.FindLong(0xFFFFFFFF), 0);
    EXPECT_EQ(stream.GetPos(), 1);
    stream.SetPos(4999);
    EXPECT_EQ(stream.FindWord(0), 0) << "one byte left";
    stream.CloseReading();
}

TEST_F(FileStream, ASystemReadFailureIsKeptWithItsRecord)
{
    // A stream uses a file it finds open as it is: here open for writing only.
    auto file = FileOf("writeonly", {1, 2, 3, 4});
    ASSERT_EQ(file->Open(kFilePermissionWrite, 0), 0);
    VFileStream reader(file.get());
    ASSERT_EQ(reader.OpenReading(), 0);
    EXPECT_EQ(reader.GetLong(), 0);
    EXPECT_EQ(reader.GetError(), -1);
    ASSERT_EQ(reader.GetErrorStack().GetCount(), 1);
    EXPECT_EQ(reader.GetErrorStack().GetAt(1)->GetSystemCode(), EBADF);
    // After a system failure the position is no longer available, reads give 0, and the error
    // stays through SetPos up to the close, which returns it too.
    EXPECT_EQ(reader.GetPos(), -1);
    EXPECT_EQ(reader.SetPos(0), -1) << "a system failure is not cleared";
    EXPECT_EQ(reader.GetByte(), 0);
    EXPECT_EQ(reader.CloseReading(), -1);
    EXPECT_EQ(file->GetState(), kFileStateWrite);
    file->Close(false);
}

TEST_F(FileStream, AStoredHandleLengthBeyondTheFileAllocatesNothing)
{
    // The first four bytes, most significant first, are the length 0x7FFFFFFF, but one byte
    // follows. The length has to be checked against what is left in the file before memory is
    // requested.
    auto file = FileOf("handle", {0x7F, 0xFF, 0xFF, 0xFF, 'a'});
    VFileStream stream(file.get());
    ASSERT_EQ(stream.OpenReading(), 0);
    stream.SetByteOrders(1, 2);
    EXPECT_EQ(stream.GetHandle(), nullptr);
    EXPECT_EQ(stream.GetError(), 200);
    EXPECT_EQ(stream.CloseReading(), 0);
}

// /dev/full accepts the open and refuses every write with ENOSPC.
TEST_F(FileStream, AFailedFinalFlushIsReportedWithTheSystemsRecord)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    PosixFileAccess full("/dev/full");
    {
        VFileStream stream(&full);
        ASSERT_EQ(stream.OpenWriting(), 0);
        // The long fits in the buffer, so this success says nothing about the device. The failure
        // comes out when the close flushes, which is why a writer has to check the status of
        // CloseWriting.
        EXPECT_EQ(stream.PutLong(1), 0) << "buffered";
        EXPECT_EQ(stream.CloseWriting(false), 203);
        ASSERT_EQ(stream.GetErrorStack().GetCount(), 1);
        EXPECT_EQ(stream.GetErrorStack().GetAt(1)->GetSystemCode(), ENOSPC);
        EXPECT_EQ(stream.GetErrorStack().GetAt(1)->GetStatusCode(), 203);
    }
    {
        // Past the buffer, the write fails at once and stops the stream.
        VFileStream stream(&full);
        ASSERT_EQ(stream.OpenWriting(), 0);
        stream.SetBufferSize(4);
        Bytes block(16, 1);
        EXPECT_EQ(stream.PutBytes(block.data(), 16), 203);
        // The error sticks: a later put returns 203 again, even for a single byte that would fit
        // in the buffer.
        EXPECT_EQ(stream.PutByte(1), 203);
        EXPECT_EQ(stream.SetPos(0), 203) << "a disk-full error is not cleared";
        EXPECT_EQ(stream.CloseWriting(false), 203);
    }
    // Both streams had opened the file themselves and must close it even though their writes
    // failed.
    EXPECT_EQ(full.GetState(), kFileStateClosed);
}

}  // namespace
