// The growable text buffer.
#include "support/text/TextBuffer.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "support/services/RuntimeServices.h"
#include "framework/services/StorageServices.h"
#include "framework/text/IndexedStrings.h"
#include "framework/memory/LastError.h"
#include "framework/text/NameHelpers.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Counts the live handles around each test, so a buffer that is not freed fails the test that made
// it.
class TextBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fLiveBefore = TbHandleCountLive();
        // With no grow zone function installed, a shortage that a test sets up is not relieved by
        // one.
        TbGrowZoneSet(nullptr);
    }
    void TearDown() override
    {
        // Zero lifts the limit a shortage test has set. The globals go back to their defaults
        // here, so that one test's scripts or services cannot reach the next.
        TbArenaSetBudget(0);
        SetLastError(noErr);
        gStorageServices = StorageServices{};
        gIndexedStringServices.DoubleByteScript = [] { return false; };
        SetDoubleByteScript(kTbScriptSystem);
        EXPECT_EQ(TbHandleCountLive(), fLiveBefore) << "handles leaked";
    }
    static Bytes Contents(const TextBuffer& b)
    {
        // Goes by the length and not by the handle's size, because the handle usually has spare
        // capacity behind the text.
        return b.handle == nullptr ? Bytes{} : Bytes(*b.handle, *b.handle + b.length);
    }
    static std::string Text(const TextBuffer& b)
    {
        Bytes bytes = Contents(b);
        return std::string(bytes.begin(), bytes.end());
    }
    // A reader over a copy of the bytes; the caller frees it.
    static TextBuffer ReaderOf(const Bytes& bytes, bool swap = false)
    {
        Handle h = TbHandleNew(int32_t(bytes.size()));
        if (!bytes.empty())
            std::memcpy(*h, bytes.data(), bytes.size());
        TextBuffer b;
        // The last argument is the position where reading starts.
        TextBufferInitForReading(&b, swap, h, 0);
        return b;
    }

    uint32_t fLiveBefore = 0;
};

TEST_F(TextBufferTest, GrowsInStepsOf4096)
{
    TextBuffer b;
    TextBufferInit(&b, false, true);
    EXPECT_EQ(b.capacity, 4096);
    EXPECT_EQ(b.length, 0);
    std::vector<char> block(10000, 'x');
    ASSERT_EQ(TextBufferAppend(&b, block.data(), 4096), 0);
    // Filling the block exactly does not grow it; the next single byte does, by a whole step to
    // 8192.
    EXPECT_EQ(b.capacity, 4096);
    ASSERT_EQ(TextBufferAppendByte(&b, 'y'), 0);
    EXPECT_EQ(b.capacity, 8192);
    FreeTextBuffer(&b);

    TextBufferInit(&b, false, true);
    TextBufferAppend(&b, block.data(), 4096);
    ASSERT_EQ(TextBufferAppend(&b, block.data(), 10000), 0);
    // 4096 and 10000 bytes make 14096, which rounds up to four steps of 4096.
    EXPECT_EQ(b.capacity, 16384);
    EXPECT_EQ(b.length, 14096);
    FreeTextBuffer(&b);
    EXPECT_EQ(b.handle, nullptr);
    EXPECT_EQ(b.length, 0);
}

TEST_F(TextBufferTest, AdoptedHandlesAppendBehindTheirBytes)
{
    Handle h = TbHandleNew(3);
    std::memcpy(*h, "abc", 3);
    TextBuffer b;
    // Takes the handle's size of 3 as the length, so the next byte lands behind the "c".
    TextBufferInitOnHandle(&b, false, h);
    TextBufferAppendByte(&b, 'd');
    EXPECT_EQ(Text(b), "abcd");
    // Starts again at length 1: the "x" overwrites the "b", and the rest of the old text no longer
    // counts.
    TextBufferInitAt(&b, false, b.handle, 1);
    TextBufferAppendByte(&b, 'x');
    EXPECT_EQ(Text(b), "ax");
    // Trimming cuts the spare capacity off, so the handle's size equals the length.
    EXPECT_EQ(TbHandleGetSize(TrimTextBuffer(&b)), 2);
    TextBufferInitForReading(&b, false, b.handle, 1);
    uint8_t c = 0;
    EXPECT_EQ(TextBufferReadBytes(&b, &c, 1), 0);
    EXPECT_EQ(c, 'x');
    FreeTextBuffer(&b);
}

TEST_F(TextBufferTest, AFailedResizeSticksAndKeepsTheData)
{
    TextBuffer b;
    TextBufferInit(&b, false, false);
    TextBufferAppendCString(&b, "kept");
    // Leaves 1000 bytes of room, while the append below needs more than 100000.
    TbArenaSetBudget(TbArenaBytesInUse() + 1000);
    std::vector<char> big(100000, 'x');
    OSErr error = TextBufferAppend(&b, big.data(), int32_t(big.size()));
    EXPECT_EQ(error, memFullErr);
    TbArenaSetBudget(0);
    // The byte would fit into the 4096 already there and the limit is gone, yet the first error is
    // returned again. A caller can therefore append many times and check once.
    EXPECT_EQ(TextBufferAppendByte(&b, 'z'), memFullErr);
    EXPECT_EQ(Text(b), "kept");
    EXPECT_EQ(b.capacity, 4096);
    FreeTextBuffer(&b);
}

TEST_F(TextBufferTest, AGrowthBeyond32BitsIsRefused)
{
    Handle h = TbHandleNew(16);
    TextBuffer b;
    TextBufferInitOnHandle(&b, false, h);
    // The handle really has 16 bytes, so the refusal has to come before any byte is copied.
    b.capacity = INT32_MAX - 10;  // as if the handle were that large
    b.length = INT32_MAX - 10;
    char c = 'x';
    std::vector<char> some(100, 'x');
    // The new length would be 2147483737, above INT32_MAX at 2147483647; added in 32 bits it would
    // overflow.
    EXPECT_EQ(TextBufferAppend(&b, some.data(), 100), memFullErr);
    EXPECT_EQ(b.length, INT32_MAX - 10);
    EXPECT_EQ(TextBufferAppend(&b, &c, 1), memFullErr);
    // Disposed directly, since the buffer's capacity and length are invented.
    TbHandleDispose(h);
}

TEST_F(TextBufferTest, NumbersFollowTheSwapFlag)
{
    for (bool swap : {true, false}) {
        TextBuffer b;
        TextBufferInit(&b, swap, true);
        TextBufferAppendLong(&b, 0x01020304);
        TextBufferAppendWord(&b, 0x0506);
        // With the flag set the high byte comes first. Without it the bytes stay in the host's
        // order, which the second list takes to be low byte first.
        Bytes expected = swap ? Bytes{1, 2, 3, 4, 5, 6} : Bytes{4, 3, 2, 1, 6, 5};
        EXPECT_EQ(Contents(b), expected);

        TextBuffer r = ReaderOf(expected, swap);
        // Starts as non-zero, so the check below shows that a successful read stores 0.
        OSErr error = 1;
        EXPECT_EQ(TextBufferReadLong(&r, &error), 0x01020304);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(TextBufferReadWord(&r, &error), 0x0506);
        FreeTextBuffer(&r);
        FreeTextBuffer(&b);
    }
}

TEST_F(TextBufferTest, StringsAndCStrings)
{
    TextBuffer b;
    TextBufferInit(&b, false, true);
    const uint8_t p[] = {3, 'a', 'b', 'c'};
    TextBufferAppendPString(&b, p);
    EXPECT_EQ(TextBufferAppendCString(&b, ""), 0);
    // A null pointer counts as an empty string: it succeeds and adds nothing.
    EXPECT_EQ(TextBufferAppendCString(&b, nullptr), 0);
    TextBufferAppendCString(&b, "de");
    // The Pascal string keeps its length byte, while the C string goes in without its closing
    // zero.
    EXPECT_EQ(Contents(b), (Bytes{3, 'a', 'b', 'c', 'd', 'e'}));

    TextBuffer r = ReaderOf(Contents(b));
    Str255 back;
    EXPECT_EQ(TextBufferReadPString(&r, back), 0);
    EXPECT_EQ(std::memcmp(back, p, 4), 0);
    FreeTextBuffer(&r);
    FreeTextBuffer(&b);
}

TEST_F(TextBufferTest, EscapingTable)
{
    // Markup characters become named entities and a tab a numeric one, the control byte 7 is
    // dropped, line feeds and returns stay, and a byte above ASCII passes unchanged. One literal
    // is written in two pieces because the "b" would otherwise be read as part of the hexadecimal
    // escape.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
        {"it's >", "it&apos;s &gt;"},
        {"\t", "&#009;"},
        {std::string("a\x07" "b"), "ab"},
        {"x\n\ry", "x\n\ry"},
        {"\xE9", "\xE9"},
        {"", ""},
    };
    for (const Case& c : cases) {
        TextBuffer b;
        TextBufferInit(&b, false, true);
        EXPECT_EQ(TextBufferAppendEscaped(&b, c.in.data(), int32_t(c.in.size())), 0);
        EXPECT_EQ(Text(b), c.out) << c.in;
        FreeTextBuffer(&b);
    }
}

TEST_F(TextBufferTest, EscapingKeepsTwoByteCharacters)
{
    // This service switches two-byte handling on and the call below picks the script; TearDown
    // resets both.
    gIndexedStringServices.DoubleByteScript = [] { return true; };
    SetDoubleByteScript(kTbScriptJapanese);
    // 0x82 starts a two-byte character in the Japanese script; its second byte is '<'.
    const char text[] = {'<', char(0x82), '<', '&'};
    TextBuffer b;
    TextBufferInit(&b, false, true);
    TextBufferAppendEscaped(&b, text, 4);
    // The first "<" and the "&" are escaped. The "<" after 0x82 is half of a character, and
    // escaping it would destroy that character.
    EXPECT_EQ(Text(b), std::string("&lt;\x82<&amp;"));
    FreeTextBuffer(&b);
}

TEST_F(TextBufferTest, ValueTextRawAndEscaped)
{
    // Remembers whether a manager was there already, so that the test destroys only one it made.
    bool made = gMemoryMgr == nullptr;
    CreateMemoryMgr();
    VStr<300> value("1<2");
    // The first conversion loads the character tables, which stay with the manager.
    char warm[8];
    value.ToCString(warm, sizeof warm, kCharSetMac);
    // Counted again after the tables are loaded, or they would look like a leak.
    fLiveBefore = TbHandleCountLive();
    TextBuffer b;
    TextBufferInit(&b, false, true);
    TextBufferAppendValueText(&b, value, true);
    TextBufferAppendValueText(&b, value, false);
    // The flag true gives the raw "1<2", false the escaped "1&lt;2", one behind the other.
    EXPECT_EQ(Text(b), "1<21&lt;2");
    FreeTextBuffer(&b);

    // Beyond 255 characters the text goes through a block of its own.
    std::string longText(280, 'q');
    // The character to escape comes last, at position 281, so the result also shows that nothing
    // was cut off at 255.
    longText += "&";
    VStr<300> longValue(longText.c_str());
    TextBufferInit(&b, false, true);
    TextBufferAppendValueText(&b, longValue, false);
    EXPECT_EQ(Text(b), std::string(280, 'q') + "&amp;");
    FreeTextBuffer(&b);
    EXPECT_EQ(TbHandleCountLive(), fLiveBefore) << "handles leaked";
    // The manager takes the character tables with it.
    if (made)
        DestroyMemoryMgr();
    // The tables may be gone by now, so TearDown needs a fresh count to compare with.
    fLiveBefore = TbHandleCountLive();
}

TEST_F(TextBufferTest, ReadingPastTheEndSticks)
{
    TextBuffer r = ReaderOf({1, 2, 3});
    uint8_t four[4];
    EXPECT_EQ(TextBufferReadBytes(&r, four, 4), -1);
    // A read that asks for too much takes nothing, not even the three bytes that are there.
    EXPECT_EQ(r.position, 0);
    uint8_t three[3];
    // Three bytes would fit, but the earlier failure is kept and returned for this read and the
    // next.
    EXPECT_EQ(TextBufferReadBytes(&r, three, 3), -1);
    OSErr error = 0;
    EXPECT_EQ(TextBufferReadWord(&r, &error), 0);
    EXPECT_EQ(error, -1);
    FreeTextBuffer(&r);
}

TEST_F(TextBufferTest, LinesEndAtAnyLineEnd)
{
    TextBuffer r = ReaderOf({'a', 'b', '\r', '\n', 'c', 'd'});
    Str255 line;
    // The return and line feed together end one line; taken singly they would give an empty line
    // before "cd".
    ASSERT_EQ(TextBufferReadLine(&r, line), 0);
    EXPECT_EQ(std::string(line + 1, line + 1 + line[0]), "ab");
    ASSERT_EQ(TextBufferReadLine(&r, line), 0);
    EXPECT_EQ(std::string(line + 1, line + 1 + line[0]), "cd");
    // The last line needs no line end. Only a read that starts at the end of the data fails.
    EXPECT_EQ(TextBufferReadLine(&r, line), -1);
    FreeTextBuffer(&r);

    r = ReaderOf({'\n', '\r', 'x'});
    ASSERT_EQ(TextBufferReadLine(&r, line), 0);
    EXPECT_EQ(line[0], 0);
    // The reversed pair is one line end too, so the second line is the "x" and not another empty
    // one.
    ASSERT_EQ(TextBufferReadLine(&r, line), 0);
    EXPECT_EQ(line[0], 1);
    FreeTextBuffer(&r);
}

TEST_F(TextBufferTest, ALongLineKeeps255CharactersAndConsumesTheRest)
{
    Bytes bytes(300, 'm');
    bytes.push_back('\n');
    bytes.push_back('z');
    TextBuffer r = ReaderOf(bytes);
    Str255 line;
    ASSERT_EQ(TextBufferReadLine(&r, line), 0);
    // A Pascal string holds at most 255 characters. The other 45 are skipped along with the line
    // end, so the next read starts at "z".
    EXPECT_EQ(line[0], 255);
    ASSERT_EQ(TextBufferReadLine(&r, line), 0);
    EXPECT_EQ(std::string(line + 1, line + 1 + line[0]), "z");
    FreeTextBuffer(&r);
}

TEST_F(TextBufferTest, LineHandles)
{
    TextBuffer r = ReaderOf({'o', 'n', 'e', '\n', 't', 'w', 'o'});
    OSErr error = 1;
    // Each line comes in a handle of its own, without the line end, and the caller disposes it.
    Handle first = TextBufferReadLineHandle(&r, &error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(*first, *first + TbHandleGetSize(first)), "one");
    Handle second = TextBufferReadLineHandle(&r, &error);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(*second, *second + TbHandleGetSize(second)), "two");
    EXPECT_EQ(TextBufferReadLineHandle(&r, &error), nullptr);
    EXPECT_EQ(error, -1);
    TbHandleDispose(first);
    TbHandleDispose(second);
    FreeTextBuffer(&r);
}

TEST_F(TextBufferTest, TemplatesConvertOnlyWithTheFlag)
{
    int calls = 0;
    // Captures a local variable by reference, so the service must be replaced before anything can
    // call it after this test.
    gStorageServices.SwapBackByTemplate = [&calls](int16_t id, void* data, int32_t, int32_t* length) -> OSErr {
        ++calls;
        EXPECT_EQ(id, 44);
        EXPECT_EQ(*length, 2);
        std::swap(static_cast<uint8_t*>(data)[0], static_cast<uint8_t*>(data)[1]);
        return 0;
    };
    const uint8_t record[] = {1, 2};
    TextBuffer b;
    TextBufferInit(&b, true, true);
    EXPECT_EQ(TextBufferAppendByTemplate(&b, record, 2, 44), 0);
    EXPECT_EQ(Contents(b), (Bytes{2, 1}));
    // The lambda swaps in place, so the append has to hand it the buffer's bytes and leave the
    // caller's record alone.
    EXPECT_EQ(record[0], 1);
    TextBufferSetByteSwap(&b, false);
    TextBufferAppendByTemplate(&b, record, 2, 44);
    // With the swap flag off the bytes are copied as they are and the service is not called.
    EXPECT_EQ(calls, 1);
    FreeTextBuffer(&b);

    // Until the storage starts no template is known: the error sticks.
    gStorageServices = StorageServices{};
    TextBuffer r = ReaderOf({1, 2}, true);
    uint8_t target[2];
    EXPECT_EQ(TextBufferReadByTemplate(&r, target, 2, 44), kSwapUnknownTemplate);
    EXPECT_EQ(r.error, kSwapUnknownTemplate);
    FreeTextBuffer(&r);
}

TEST_F(TextBufferTest, Block16OfAValueCell)
{
    ValueCell cell;
    cell.SetKind(9);
    // Eight 16-bit values, 1 to 8, fill the payload; the last lies at offset 14.
    for (int i = 0; i < 8; ++i)
        cell.Set<int16_t>(kCellPayload + 2 * i, int16_t(i + 1));
    TextBuffer b;
    TextBufferInit(&b, true, true);
    TextBufferAppendBlock16(&b, cell);
    Bytes bytes = Contents(b);
    ASSERT_EQ(bytes.size(), 16u);
    // Each 16-bit value is swapped by itself, so the first, 1, is written as 0 and 1.
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 1);

    TextBuffer r = ReaderOf(bytes, true);
    ValueCell back;
    EXPECT_EQ(TextBufferReadBlock16(&r, &back), 0);
    // The 16 bytes do not carry the cell's kind: 9 went in, and the reader sets 3 itself.
    EXPECT_EQ(back.Kind(), 3);
    EXPECT_EQ(back.Get<int16_t>(kCellPayload + 14), 8);
    ValueCell failed;
    EXPECT_EQ(TextBufferReadBlock16(&r, &failed), -1);
    // All 16 bytes are used up, so the second read fails and marks its cell undefined instead of
    // leaving it half filled.
    EXPECT_EQ(failed.Kind(), kCellUndefined);
    FreeTextBuffer(&r);
    FreeTextBuffer(&b);
}

TEST_F(TextBufferTest, Hexadecimal)
{
    Str255 hex;
    ByteToHexPString(10, hex);
    // The text starts behind the length byte and is padded to two upper-case digits.
    EXPECT_EQ(std::string(hex + 1, hex + 3), "0A");
    ByteToHexPString(0xF7, hex);
    EXPECT_EQ(std::string(hex + 1, hex + 3), "F7");
    // Both cases of the letter are accepted: 3 * 16 + 15 = 63.
    EXPECT_EQ(HexPairToByte("3f"), 63);
    EXPECT_EQ(HexPairToByte("3F"), 63);
}

TEST_F(TextBufferTest, OwningAndReadingClasses)
{
    {
        CBufferTemp temp(false, true);
        temp.AppendCString("abc");
        EXPECT_EQ(temp.GetLength(), 3);
        // Hands over the handle, cut to its 3 bytes, and clears it in the buffer, so the
        // destructor has nothing to dispose.
        Handle h = temp.DetachHandle();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(TbHandleGetSize(h), 3);
        EXPECT_EQ(temp.Buffer().handle, nullptr);

        CReadBufferHandle reader(h, false);
        char out[3];
        EXPECT_EQ(reader.Read(out, 3), 3);
        EXPECT_TRUE(reader.AtEnd());
        // Reading at the end gives a count of 0, not an error code.
        EXPECT_EQ(reader.Read(out, 1), 0);
        // The reader only borrows the handle; the test has to dispose it.
        TbHandleDispose(h);
    }
    {
        // Nothing is detached here, so the destructor must free the handle. The count in TearDown
        // would show it otherwise.
        CBufferTemp kept(false, true);
        kept.AppendLong(1);
    }
}

} // namespace
