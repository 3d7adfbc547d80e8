/*
 * Pins down the byte layout of VStreamVIT and checks that it reads back what it writes.
 * MemoryStreamVIT supplies the storage: a test either writes values and hands Bytes() to a second
 * stream, or feeds hand-written bytes to a reader. The stored form has no tags, so reads must
 * follow the order of the writes. A header, where present, comes first, as reading it decides
 * whether later words and longs are reversed.
 */
#include "framework/core/VStreamVIT.h"

#include "CollectionTestSupport.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using collectiontest::MemoryFixture;
using collectiontest::MemoryStreamVIT;
using Bytes = std::vector<uint8_t>;

class StreamVIT : public MemoryFixture { };

// The length byte limits text to 255 characters, which also just fills the 256-byte buffer. The
// vector must outlive the use of its data(); a temporary lasts until the end of the full
// expression that holds the call.
std::vector<unsigned char> PString(const std::string& text)
{
    std::vector<unsigned char> s(256, 0);
    s[0] = uint8_t(text.size());
    std::memcpy(s.data() + 1, text.data(), text.size());
    return s;
}

TEST_F(StreamVIT, WritesItsHeaderAndValuesLittleEndian)
{
    MemoryStreamVIT stream;
    ASSERT_EQ(stream.WriteHeader(), 0);
    EXPECT_EQ(stream.PutByte(0xAB), 0);
    EXPECT_EQ(stream.PutWord(0x1234), 0);
    EXPECT_EQ(stream.PutLong(0x01020304), 0);
    EXPECT_EQ(stream.PutRect(TbRect { 1, 2, -1, 0x0405 }), 0);
    // The header takes four bytes: flag 0, then version 5, which the stream has without
    // SetVersion. The values follow low byte first with no padding, and the rectangle goes out as
    // top, left, bottom, right, so -1 is 0xFF 0xFF and 0x0405 is 5, 4.
    Bytes expected = { 0, 0, 5, 0, 0xAB, 0x34, 0x12, 4, 3, 2, 1, 1, 0, 2, 0, 0xFF, 0xFF, 5, 4 };
    EXPECT_EQ(stream.Bytes(), expected);
}

TEST_F(StreamVIT, ReadsBackWhatItWrote)
{
    MemoryStreamVIT out;
    // The version has to be set before WriteHeader, which stores it.
    out.SetVersion(7);
    out.WriteHeader();
    out.PutByte(200);
    out.PutWord(-2);
    out.PutLong(-70000);
    out.PutRect(TbRect { -5, 6, 300, -400 });
    out.PutPString(PString("hello").data());

    MemoryStreamVIT in(out.Bytes());
    ASSERT_EQ(in.ReadHeader(), 0);
    EXPECT_EQ(in.GetVersion(), 7);
    uint8_t b = 0;
    int16_t w = 0;
    int32_t l = 0;
    TbRect r { };
    Str255 s = { };
    EXPECT_EQ(in.GetByte(&b), 0);
    EXPECT_EQ(in.GetWord(&w), 0);
    EXPECT_EQ(in.GetLong(&l), 0);
    EXPECT_EQ(in.GetRect(&r), 0);
    EXPECT_EQ(in.GetPString(s, 255), 0);
    EXPECT_EQ(b, 200);
    EXPECT_EQ(w, -2);
    EXPECT_EQ(l, -70000);
    EXPECT_EQ(r.top, -5);
    EXPECT_EQ(r.left, 6);
    EXPECT_EQ(r.bottom, 300);
    EXPECT_EQ(r.right, -400);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "hello");
}

// A writer of the other byte order marks its header with flag 1.
TEST_F(StreamVIT, FlagOneReversesWordsLongsAndTheVersion)
{
    // The flag is 1, 0 with its low byte first even here; the version after it is already
    // reversed, so 0, 5 means 5. Likewise 0xFF, 0xFE is -2 in the rectangle.
    MemoryStreamVIT in(Bytes { 1, 0, 0, 5, 0x12, 0x34, 0x01, 0x02, 0x03, 0x04, 0, 9, 0xFF, 0xFE, 0, 0, 0, 1 });
    ASSERT_EQ(in.ReadHeader(), 0);
    EXPECT_TRUE(in.IsSwapped());
    EXPECT_EQ(in.GetVersion(), 5);
    int16_t w = 0;
    int32_t l = 0;
    TbRect r { };
    EXPECT_EQ(in.GetWord(&w), 0);
    EXPECT_EQ(in.GetLong(&l), 0);
    EXPECT_EQ(in.GetRect(&r), 0);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(l, 0x01020304);
    EXPECT_EQ(r.top, 9);
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.bottom, 0);
    EXPECT_EQ(r.right, 1);
}

TEST_F(StreamVIT, WritingAHeaderClearsTheSwap)
{
    MemoryStreamVIT stream(Bytes { 1, 0, 0, 5 });
    stream.ReadHeader();
    ASSERT_TRUE(stream.IsSwapped());
    stream.WriteHeader();
    EXPECT_FALSE(stream.IsSwapped());
}

TEST_F(StreamVIT, HeaderReadFailsOnAShortStream)
{
    MemoryStreamVIT in(Bytes { 0, 0, 5 });
    EXPECT_EQ(in.ReadHeader(), eofErr);
}

TEST_F(StreamVIT, PascalStringForms)
{
    struct Case {
        std::string text;
        // The stored length is two bytes, low byte first, where the source string has one; no
        // terminator follows the characters.
        Bytes bytes;
    };
    const Case cases[] = {
        { "", { 0, 0 } },
        { "ab", { 2, 0, 'a', 'b' } },
    };
    for (const Case& c : cases) {
        MemoryStreamVIT stream;
        EXPECT_EQ(stream.PutPString(PString(c.text).data()), 0);
        EXPECT_EQ(stream.Bytes(), c.bytes) << c.text;
    }
}

// The characters beyond the caller's room are consumed, so what follows the
// string still reads correctly.
TEST_F(StreamVIT, LongStoredStringKeepsMaxAndSkipsTheRest)
{
    MemoryStreamVIT out;
    std::string forty(40, 'x');
    for (int i = 0; i < 40; ++i)
        forty[size_t(i)] = char('A' + i % 26);
    out.PutPString(PString(forty).data());
    // A marker after the string: it reads back as 0x5AA5 only if all 42 bytes of the string, 2 of
    // length and 40 of text, were consumed.
    out.PutLong(0x5AA5);

    MemoryStreamVIT in(out.Bytes());
    Str255 s = { };
    EXPECT_EQ(in.GetPString(s, 31), 0);
    EXPECT_EQ(s[0], 31);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), 31), forty.substr(0, 31));
    int32_t next = 0;
    EXPECT_EQ(in.GetLong(&next), 0);
    EXPECT_EQ(next, 0x5AA5);
}

TEST_F(StreamVIT, PascalStringLongerThan255IsCutToTheRoom)
{
    Bytes bytes = { 0x2C, 0x01 };  // 300 characters
    bytes.resize(2 + 300, 'q');
    MemoryStreamVIT in(bytes);
    Str255 s = { };
    // A room of 1000 is more than the length byte of a Str255 can describe, so 255 is the limit.
    // The other 45 characters are still consumed.
    EXPECT_EQ(in.GetPString(s, 1000), 0);
    EXPECT_EQ(s[0], 255);
    EXPECT_EQ(in.GetBytesLeft(), 0);
}

TEST_F(StreamVIT, TruncatedPascalStringReportsTheStreamError)
{
    MemoryStreamVIT in(Bytes { 5, 0, 'a', 'b' });
    Str255 s = { };
    EXPECT_EQ(in.GetPString(s, 255), eofErr);
}

TEST_F(StreamVIT, HandlesRoundTrip)
{
    Handle h = gMemoryMgr->NewHandleFromBytes("abcde", 5);
    MemoryStreamVIT out;
    ASSERT_EQ(out.PutHandle(h), 0);
    EXPECT_EQ(out.Bytes(), (Bytes { 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e' }));
    // The caller's handle is left as it was: unlocked.
    EXPECT_FALSE(gMemoryMgr->IsHandleLocked(h));
    // PutHandle copied the bytes into the stream, so the handle still belongs to the caller.
    gMemoryMgr->DisposeHandle(h);

    MemoryStreamVIT in(out.Bytes());
    Handle back = nullptr;
    ASSERT_EQ(in.GetHandle(&back), 0);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(gMemoryMgr->GetHandleSize(back), 5u);
    EXPECT_EQ(std::memcmp(*back, "abcde", 5), 0);
    gMemoryMgr->DisposeHandle(back);
}

TEST_F(StreamVIT, NullHandleWritesLengthZeroAndReadsBackEmpty)
{
    MemoryStreamVIT out;
    ASSERT_EQ(out.PutHandle(nullptr), 0);
    EXPECT_EQ(out.Bytes(), (Bytes { 0, 0, 0, 0 }));

    MemoryStreamVIT in(out.Bytes());
    Handle back = nullptr;
    EXPECT_EQ(in.GetHandle(&back), 0);
    // Null does not survive the round trip: it comes back as a real handle of size 0, which must
    // be disposed of too.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(gMemoryMgr->GetHandleSize(back), 0u);
    gMemoryMgr->DisposeHandle(back);
}

// A length from damaged data is checked against what the stream holds before a
// handle is made for it.
TEST_F(StreamVIT, BadHandleLengthsAllocateNothing)
{
    struct Case {
        Bytes bytes;
        int32_t status;
    };
    const Case cases[] = {
        { { 0xFF, 0xFF, 0xFF, 0x7F, 1, 2 }, eofErr },   // 2 GB announced, 2 bytes there
        { { 10, 0, 0, 0, 1, 2, 3 }, eofErr },
        { { 0xFE, 0xFF, 0xFF, 0xFF }, memFullErr },     // negative
        { { 1, 0 }, eofErr },                           // the length itself is cut
    };
    for (const Case& c : cases) {
        uint32_t live = TbHandleCountLive();
        MemoryStreamVIT in(c.bytes);
        // Starting from a non-null value shows that GetHandle itself sets the result to null on
        // failure.
        Handle back = reinterpret_cast<Handle>(&live);
        EXPECT_EQ(in.GetHandle(&back), c.status);
        EXPECT_EQ(back, nullptr);
        EXPECT_EQ(TbHandleCountLive(), live);
    }
}

TEST_F(StreamVIT, HandleTooBigForMemoryReportsTheMemoryError)
{
    Bytes bytes = { 0x00, 0x00, 0x01, 0x00 };  // 65,536 bytes
    bytes.resize(4 + 65536, 7);
    MemoryStreamVIT in(bytes);
    // All 65,536 bytes are present, so the length passes the check against the stream and the
    // failure has to come from making the handle.
    LeaveSpare(1000);
    Handle back = nullptr;
    EXPECT_EQ(in.GetHandle(&back), memFullErr);
    EXPECT_EQ(back, nullptr);
}

TEST_F(StreamVIT, SwapHelpersReverseBytes)
{
    EXPECT_EQ(VStreamVIT::SwapWord(0x1234), 0x3412);
    EXPECT_EQ(VStreamVIT::SwapLong(0x01020304u), 0x04030201u);
}

}  // namespace
