/*
 * Checks how a Net_BufferPool chains text and data segments, turns them into UTF-8 and hands them
 * to a sender. The tests add segments, convert the chain where the case needs it, then walk it
 * with SendSegments() or by hand with First() and Next(). The walk is recorded send by send, so
 * the borders between segments can be checked as well as the bytes. Where a test looks at what the
 * pool frees, the pool lives in an inner block and the count is read after that block ends.
 */
#include "net/transport/NetBufferPool.h"

#include "framework/core/VIntlMgr.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What the sender saw: each send by itself.
struct Sent {
    std::vector<std::string> sends;
    std::string All() const
    {
        std::string all;
        for (const std::string& s : sends)
            all += s;
        return all;
    }
};

// The recording sender answers 0 to every call, so a result other than 0 comes from the pool
// itself.
int32_t Send(Net_BufferPool& pool, Sent& sent)
{
    return pool.SendSegments([&](const void* data, int32_t length) {
        sent.sends.emplace_back(static_cast<const char*>(data), size_t(length));
        return int32_t(0);
    });
}

void Append(TextBuffer* buffer, const std::string& s)
{
    // A failed ASSERT_ leaves only this helper, not the test that called it.
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(TextBufferAppend(buffer, s.data(), int32_t(s.size())), noErr);
}

int gReleased = 0;
void CountRelease(void* data)
{
    ++gReleased;
    // Matches the new char[] in the test that passes this function.
    delete[] static_cast<char*>(data);
}

TEST(NetBufferPool, TheReservedHeadAloneIsEmpty)
{
    Net_BufferPool pool;
    ASSERT_NE(pool.AddTextSegment(false), nullptr);
    EXPECT_EQ(pool.ConvertToUtf8(), noErr);
    EXPECT_EQ(pool.TotalLength(), 0);
    Sent sent;
    EXPECT_EQ(Send(pool, sent), 0);
    EXPECT_TRUE(sent.sends.empty()) << "nothing to send";
}

TEST(NetBufferPool, RawSegmentsGoOutByteForByteBetweenConvertedText)
{
    // "ä" and "é" in Mac Roman, and a bullet (three UTF-8 bytes).
    const std::string macText = "Gr\x8A\x8E\x65 \xA5";
    const std::string utf8Text = "Gr\xC3\xA4\xC3\xA9\x65 \xE2\x80\xA2";
    // Bytes above 127 in a segment sent as is stay as they are.
    const std::string raw = "QUJD\x8A\xFF\n";
    // A writable array, not a literal, so that a conversion in place would show up in the check
    // further down.
    static char borrowed[] = "end \x8A";

    gReleased = 0;
    {
        Net_BufferPool pool;
        TextBuffer* head = pool.AddTextSegment(false);
        Append(head, "POST / HTTP/1.1\r\n\r\n");
        Append(pool.AddTextSegment(true), macText);
        char* block = new char[raw.size()];
        std::memcpy(block, raw.data(), raw.size());
        // The false says that the pool takes the block over, and CountRelease is how it gives it
        // back. The borrowed block below passes true and no release function.
        ASSERT_TRUE(pool.AddDataSegment(block, int32_t(raw.size()), kSegmentAsIs, false, CountRelease));
        Append(pool.AddTextSegment(true), macText);
        ASSERT_TRUE(pool.AddDataSegment(borrowed, 5, kSegmentToUtf8, true, nullptr));

        // Before conversion this is 19 + 2 * 7 + 7 + 5 = 45 bytes.
        EXPECT_EQ(pool.TotalLength(), int32_t(19 + macText.size() * 2 + raw.size() + 5)) << "before conversion";
        ASSERT_EQ(pool.ConvertToUtf8(), noErr);
        // Each 7-byte text has become 11 bytes and the borrowed 5 have become 6, so 19 + 2 * 11 +
        // 7 + 6 = 54.
        EXPECT_EQ(pool.TotalLength(), int32_t(19 + utf8Text.size() * 2 + raw.size() + 6)) << "the converted bytes";
        EXPECT_EQ(std::string(borrowed), "end \x8A") << "a borrowed block is never touched";

        Sent sent;
        ASSERT_EQ(Send(pool, sent), 0);
        ASSERT_EQ(sent.sends.size(), 5u) << "one send per segment";
        EXPECT_EQ(sent.sends[0], "POST / HTTP/1.1\r\n\r\n");
        EXPECT_EQ(sent.sends[1], utf8Text);
        EXPECT_EQ(sent.sends[2], raw);
        EXPECT_EQ(sent.sends[3], utf8Text);
        EXPECT_EQ(sent.sends[4], "end \xC3\xA4");
        EXPECT_EQ(int32_t(sent.All().size()), pool.TotalLength());

        // Walking the chain by hand gives the same segments.
        int32_t length = 0;
        // Also the index into the recorded sends, so both walks must agree in order.
        int count = 0;
        for (const void* data = pool.First(length); data; data = pool.Next(length), ++count)
            EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(length)), sent.sends[size_t(count)]);
        EXPECT_EQ(count, 5);
        EXPECT_EQ(gReleased, 0) << "a raw block is kept until the chain goes";
    }
    EXPECT_EQ(gReleased, 1) << "the chain released the block it owned, once";
}

TEST(NetBufferPool, AConversionThatCannotBeAllocatedFailsTheSend)
{
    // A 4 MB text block the chain owns must become up to 12 MB of UTF-8 bytes.
    const int32_t size = 4 << 20;
    Ptr block = TbPtrNew(size);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x8A, size_t(size));
    IntlMgr(); // its tables are made once, on first use, and stay
    // Counted after IntlMgr() has run, so that whatever its tables hold is in both counts.
    const uint32_t liveBefore = TbHandleCountLive();
    {
        Net_BufferPool pool;
        Append(pool.AddTextSegment(false), "HEAD\r\n\r\n");
        ASSERT_TRUE(pool.AddDataSegment(block, size, kSegmentToUtf8, false, nullptr));
        Append(pool.AddTextSegment(true), "tail");
        const uint64_t budget = TbArenaGetBudget();
        // Leaves 1 MB free, too little even for the 8 MB that this block needs at two bytes for
        // each 0x8A.
        TbArenaSetBudget(TbArenaBytesInUse() + (1 << 20));
        const OSErr converted = pool.ConvertToUtf8();
        // The budget goes back before the checks, so that nothing after the conversion runs short
        // of memory.
        TbArenaSetBudget(budget);
        EXPECT_EQ(converted, memFullErr);
        EXPECT_EQ(pool.Error(), memFullErr);
        Sent sent;
        EXPECT_EQ(Send(pool, sent), memFullErr);
        EXPECT_TRUE(sent.sends.empty()) << "nothing of a failed chain is sent";
    }
    EXPECT_EQ(TbHandleCountLive(), liveBefore) << "every segment freed, the block too";
}

TEST(NetBufferPool, ASenderErrorStopsTheWalk)
{
    Net_BufferPool pool;
    Append(pool.AddTextSegment(false), "one");
    Append(pool.AddTextSegment(false), "two");
    int calls = 0;
    // Only the first call fails; a walk that went on would get 0 from the second segment and raise
    // the count to 2.
    EXPECT_EQ(pool.SendSegments([&](const void*, int32_t) { return ++calls == 1 ? int32_t(-10002) : 0; }), -10002);
    EXPECT_EQ(calls, 1);
}

} // namespace
