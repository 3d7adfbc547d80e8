// The typed operations of streams: byte orders, reals, the kept error, arrays,
// handles, characters, searches and tagged values.
#include "framework/files/VStream.h"

#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VPtrStream.h"
#include "framework/graphics/PictureServices.h"
#include "tests/framework/files/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class StreamTypes : public WithMemoryMgr {
protected:
    // A reading stream over the bytes, in the given orders.
    std::unique_ptr<VPtrStream> Reader(const Bytes& bytes, int16_t data, int16_t host)
    {
        // The stream reads straight from this memory, so the bytes must outlive it. If fBlocks
        // grows, its vectors are moved and keep their buffers, so pointers held by earlier readers
        // stay good.
        fBlocks.push_back(bytes);
        auto stream = std::make_unique<VPtrStream>(fBlocks.back().data(), int32_t(fBlocks.back().size()));
        // The orders are set before the opening, so they apply from the first read on.
        stream->SetByteOrders(data, host);
        EXPECT_EQ(stream->OpenReading(), 0);
        return stream;
    }
    // Writes through `write` into a new handle stream and answers the bytes.
    template <class F>
    Bytes Written(int16_t data, int16_t host, F write)
    {
        // Runs one whole writing session. The bytes are taken after the close and compared as
        // stored, without going through a reader.
        Handle h = Track(gMemoryMgr->NewEmptyHandle());
        VHandleStream stream(h);
        stream.SetByteOrders(data, host);
        EXPECT_EQ(stream.OpenWriting(), 0);
        write(stream);
        EXPECT_EQ(stream.CloseWriting(true), 0);
        return BytesOf(h);
    }

    std::vector<Bytes> fBlocks;
};

int32_t Raw32(const Bytes& b)
{
    // Copies the four bytes as they lie in memory, which gives the value that a read without any
    // swap would produce.
    int32_t v;
    std::memcpy(&v, b.data(), 4);
    return v;
}

struct IntegerCase {
    int16_t data, host;
    int32_t expectedLong;
    int16_t expectedWord;
};

TEST_F(StreamTypes, IntegersFollowTheRuleOfOrderTwo)
{
    const Bytes bytes = {0x01, 0x02, 0x03, 0x04};
    // Data orders 0 and 1 store integers with the high byte first, order 2 with the low byte
    // first. Host order 2 gives ordinary values on this little-endian host. With data 2 and host 1
    // the bytes are turned round on the way in, so memory holds 04 03 02 01, which this host sees
    // as 0x01020304.
    const IntegerCase cases[] = {
        {0, 2, 0x01020304, 0x0102},
        {1, 2, 0x01020304, 0x0102},
        {2, 2, 0x04030201, 0x0201},
        // Host order 1: the value in memory keeps the big-endian bytes.
        {1, 1, Raw32(bytes), 0x0201},
        {2, 1, 0x01020304, 0x0102},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "data " << c.data << " host " << c.host);
        EXPECT_EQ(Reader(bytes, c.data, c.host)->GetLong(), c.expectedLong);
        // A new reader for the word, so that it also starts at the first byte.
        EXPECT_EQ(Reader(bytes, c.data, c.host)->GetWord(), c.expectedWord);
        // Writing is the mirror: the value read writes the same bytes back.
        EXPECT_EQ(Written(c.data, c.host, [&](VStream& s) { s.PutLong(c.expectedLong); }), bytes);
    }
}

TEST_F(StreamTypes, Long8ReversesAllEightBytes)
{
    const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    // All eight bytes are turned round as one unit. Swapping the two halves separately would leave
    // them in the wrong places.
    EXPECT_EQ(Reader(bytes, 1, 2)->GetLong8(), int64_t(0x0102030405060708));
    EXPECT_EQ(Reader(bytes, 2, 2)->GetLong8(), int64_t(0x0807060504030201));
    EXPECT_EQ(Written(0, 2, [](VStream& s) { s.PutLong8(0x0102030405060708); }), bytes);
}

struct RealCase {
    int16_t data;
    Bytes bytes;
};

TEST_F(StreamTypes, RealsTakeTenBytesInOrderZeroAndEightOtherwise)
{
    // 1.5 is binary 1.1 with exponent 0. The ten-byte form stores exponent 0 as 0x3FFF and writes
    // the leading 1 out, hence 0xC0. The eight-byte form stores it as 0x3FF and leaves the leading
    // 1 out, hence 0x3FF8.
    const RealCase cases[] = {
        {0, {0x3F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}},
        {1, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
        {2, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "data order " << c.data);
        Bytes stored = c.bytes;
        stored.push_back(0x77);  // the next byte is left for the next read
        auto reader = Reader(stored, c.data, 2);
        EXPECT_EQ(reader->GetReal(), 1.5);
        // The position proves the width taken: ten bytes in order 0, eight in the others.
        EXPECT_EQ(reader->GetPos(), int32_t(c.bytes.size()));
        EXPECT_EQ(reader->GetByte(), 0x77);
        EXPECT_EQ(Written(c.data, 2, [](VStream& s) { s.PutReal(1.5); }), c.bytes);
    }
}

TEST_F(StreamTypes, ExtendedRealIntoBigEndianHostMemory)
{
    auto reader = Reader({0x3F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}, 0, 1);
    double value = reader->GetReal();
    uint8_t bytes[8];
    // With host order 1 the double lies in memory high byte first and is no usable number on this
    // host, so its bytes are compared and not its value.
    std::memcpy(bytes, &value, 8);
    EXPECT_EQ(Bytes(bytes, bytes + 8), (Bytes{0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
    // And back: the big-endian double in memory is written as the same extended real.
    EXPECT_EQ(Written(0, 1, [&](VStream& s) { s.PutReal(value); }), (Bytes{0x3F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(StreamTypes, ShortReadKeepsEndOfDataAndStopsLaterReads)
{
    auto reader = Reader({0xAA, 0xBB}, 2, 2);
    // Four bytes are wanted and two are there, so the value is 0 and the stream keeps the error.
    EXPECT_EQ(reader->GetLong(), 0);
    EXPECT_EQ(reader->GetError(), 200);
    // Where the short read leaves the position is not fixed here, only that later reads do not
    // move it.
    int32_t position = reader->GetPos();
    EXPECT_EQ(reader->GetByte(), 0);
    EXPECT_EQ(reader->GetPos(), position);
    int32_t out = 1234;
    EXPECT_EQ(reader->ReadLong(out), 200);
    EXPECT_EQ(out, 1234) << "an error already kept leaves the out parameter";
    // A valid position clears the end of data.
    EXPECT_EQ(reader->SetPos(0), 0);
    EXPECT_EQ(reader->GetByte(), 0xAA);
}

TEST_F(StreamTypes, SystemErrorsAreNotClearedBySetPos)
{
    Handle h = Track(gMemoryMgr->NewEmptyHandle());
    VHandleStream stream(h);
    ASSERT_EQ(stream.OpenWriting(), 0);
    // Moving far past the end is allowed and allocates nothing. The four bytes written there would
    // end beyond the largest 32-bit position, so the write fails.
    ASSERT_EQ(stream.SetPos(std::numeric_limits<int32_t>::max() - 1), 0);
    EXPECT_EQ(stream.PutLong(1), -108);
    // Unlike the end of data above, this error stays: SetPos answers it again, and later writes
    // stop at once.
    EXPECT_EQ(stream.SetPos(0), -108);
    EXPECT_EQ(stream.PutByte(1), -108);
    EXPECT_EQ(stream.GetError(), -108);
    // The failed write must not have grown the handle.
    EXPECT_EQ(gMemoryMgr->GetHandleSize(h), 0u);
    stream.CloseWriting(true);
}

struct OrderSetting {
    int16_t data, host;
    int16_t expectedData, expectedHost;
};

TEST_F(StreamTypes, SetByteOrdersResolvesItsCodes)
{
    // Each case starts from the pair 0, 2. The cases show that -3 keeps the current order, -2
    // gives 1 and -1 gives 2.
    const OrderSetting cases[] = {
        {-3, -2, 0, 1},  // the data order 0 set first is kept
        {-1, -1, 2, 2},
        {-2, -3, 1, 2},
        {1, 0, 1, 1},    // the host order is never 0
    };
    for (const auto& c : cases) {
        VPtrStream stream(nullptr, 0);
        stream.SetByteOrders(0, 2);
        stream.SetByteOrders(c.data, c.host);
        // -9 is none of the orders, so a getter that failed to fill in its results would be
        // noticed.
        int16_t data = -9, host = -9;
        stream.GetByteOrders(&data, &host);
        EXPECT_EQ(data, c.expectedData) << c.data << "," << c.host;
        EXPECT_EQ(host, c.expectedHost) << c.data << "," << c.host;
    }
}

TEST_F(StreamTypes, PutWordsLeavesTheCallersArray)
{
    const int16_t original[] = {0x0102, 0x0304, -2};
    int16_t values[3];
    std::memcpy(values, original, sizeof values);
    // The words must be swapped for data order 1 on this host. The swap may not happen in the
    // caller's array, which is compared afterwards.
    Bytes bytes = Written(1, 2, [&](VStream& s) { EXPECT_EQ(s.PutWords(values, 3), 0); });
    EXPECT_EQ(std::memcmp(values, original, sizeof values), 0);
    // -2 is 0xFFFE, stored with the high byte first.
    EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4, 0xFF, 0xFE}));

    int32_t longs[] = {0x01020304};
    EXPECT_EQ(Written(1, 2, [&](VStream& s) { s.PutLongs(longs, 1); }), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(longs[0], 0x01020304);
}

TEST_F(StreamTypes, ArrayReadsConvertTheWholeElementsThatArrived)
{
    // Five bytes hold two whole words and half of a third. The count goes in as 3 and comes back
    // as 2; the third element is not checked, as nothing is promised for it.
    auto reader = Reader({0, 1, 0, 2, 0}, 1, 2);
    int16_t values[3] = {9, 9, 9};
    int32_t count = 3;
    EXPECT_EQ(reader->GetWords(values, &count), 200);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);

    const double reals[] = {1.5, -2.0};
    for (int16_t order : {0, 1, 2}) {
        Bytes stored = Written(order, 2, [&](VStream& s) { s.PutReals(reals, 2); });
        // Two reals take 2 * 10 bytes in order 0 and 2 * 8 in the others.
        EXPECT_EQ(stored.size(), order == 0 ? 20u : 16u);
        double back[2] = {};
        int32_t n = 2;
        EXPECT_EQ(Reader(stored, order, 2)->GetReals(back, &n), 0);
        EXPECT_EQ(n, 2);
        EXPECT_EQ(back[0], 1.5);
        EXPECT_EQ(back[1], -2.0);
    }
}

TEST_F(StreamTypes, HandlesRoundTripAndStoredLengthsAreChecked)
{
    Handle source = HandleOf({'a', 'b', 'c'});
    Bytes stored = Written(1, 2, [&](VStream& s) { s.PutHandle(source); });
    // A handle is stored as a 32-bit length in the data order, followed by its bytes.
    EXPECT_EQ(stored, (Bytes{0, 0, 0, 3, 'a', 'b', 'c'}));
    Handle back = Reader(stored, 1, 2)->GetHandle();
    ASSERT_NE(back, nullptr);
    // The handle read belongs to the caller, so it is tracked to be freed at the end of the test.
    Track(back);
    EXPECT_EQ(BytesOf(back), (Bytes{'a', 'b', 'c'}));

    // Lengths read from data never allocate beyond what the data holds.
    const Bytes bad[] = {
        {0x7F, 0xFF, 0xFF, 0xFF, 'x'},
        {0, 0, 0, 5, 'x', 'y'},
        {0xFF, 0xFF, 0xFF, 0xF0, 'x'},
    };
    for (const auto& b : bad) {
        auto reader = Reader(b, 1, 2);
        EXPECT_EQ(reader->GetHandle(), nullptr);
        EXPECT_EQ(reader->GetError(), 200);
    }

    Bytes two = Written(1, 2, [&](VStream& s) { s.PutHandle(source); s.PutHandle(source); });
    // Each stored handle takes 7 bytes. Cutting 14 to 13 leaves the second with a length of 3 and
    // only two bytes.
    two.resize(two.size() - 1);
    Handle handles[3] = {};
    int32_t count = 3;
    EXPECT_EQ(Reader(two, 1, 2)->GetHandles(handles, &count), 200);
    // The count covers whole handles only, so just the first one needs freeing.
    EXPECT_EQ(count, 1);
    Track(handles[0]);
}

TEST_F(StreamTypes, CharactersNeedEqualWidths)
{
    // Without any setting a character is stored as a single byte.
    EXPECT_EQ(Written(1, 2, [](VStream& s) { s.PutChar(u'A'); }), (Bytes{'A'}));
    EXPECT_EQ(Written(1, 2, [](VStream& s) {
                  s.SetCharWidths(2, 2);
                  s.PutChar(u'\u20AC');
              }),
              (Bytes{0x20, 0xAC}));
    // Widths that differ write nothing, neither a cut nor a widened character, and the close still
    // succeeds.
    EXPECT_EQ(Written(1, 2, [](VStream& s) {
                  s.SetCharWidths(1, 2);
                  s.PutChar(u'A');
              }),
              Bytes{});

    auto reader = Reader({'A', 'B'}, 2, 2);
    reader->SetCharWidths(1, 2);
    EXPECT_EQ(reader->GetChar(), 0);
    // The refused read takes no byte, so after the widths are set to match, the same 'A' can be
    // read.
    EXPECT_EQ(reader->GetPos(), 0);
    reader->SetCharWidths(-2, 1);
    EXPECT_EQ(reader->GetChar(), u'A');
}

TEST_F(StreamTypes, HexAndCStrings)
{
    const uint8_t bytes[] = {0x0A, 0xFF, 0x00};
    // Each byte becomes two capital hex digits, with leading zeros kept.
    EXPECT_EQ(Written(2, 2, [&](VStream& s) { s.PutHex(bytes, 3); }), (Bytes{'0', 'A', 'F', 'F', '0', '0'}));
    // ChainCString does not write the closing zero; the ChainByte(0) after it does.
    EXPECT_EQ(Written(2, 2, [](VStream& s) { s.ChainCString("ab").ChainByte(0).ChainWord(1); }),
              (Bytes{'a', 'b', 0, 1, 0}));
}

TEST_F(StreamTypes, SearchesCompareMemoryBytesAndDoNotMove)
{
    auto reader = Reader({1, 2, 3, 2, 3}, 1, 2);
    // Results count from 1, so that 0 can mean not found: the first 3 is at offset 2 and gives 3.
    EXPECT_EQ(reader->FindByte(3), 3);
    uint16_t word;
    // The word is built from its bytes in memory, since searches compare raw bytes and ignore the
    // stream's orders.
    std::memcpy(&word, "\x02\x03", 2);
    reader->SetPos(2);
    // The search starts at offset 2 and so misses the match at offset 1. The next is at offset 3.
    // The answer 4 counts from the start of the stream, not from where the search began.
    EXPECT_EQ(reader->FindWord(word), 4);
    EXPECT_EQ(reader->GetPos(), 2);
    reader->SetPos(4);
    EXPECT_EQ(reader->FindWord(word), 0) << "one byte left";
    EXPECT_EQ(reader->FindLong(0), 0);
}

TEST_F(StreamTypes, ReadValueOfAKindWithoutStreamFormGivesNone)
{
    auto reader = Reader({9, 0, 0, 0, 0xEE}, 2, 2);
    EXPECT_EQ(reader->ReadValue(), nullptr);
    // Only the 4-byte kind code is used up and no error is kept, so the caller can read on from
    // there.
    EXPECT_EQ(reader->GetPos(), 4);
    EXPECT_EQ(reader->GetError(), 0);

    // An unknown string storage kind also gives none, after both codes.
    auto strings = Reader({8, 0, 0, 0, 99, 0, 0, 0}, 2, 2);
    EXPECT_EQ(strings->ReadValue(), nullptr);
    // For strings a second code, the storage kind, follows the first: 4 + 4 = 8 bytes taken.
    EXPECT_EQ(strings->GetPos(), 8);

    // A code cut short gives none.
    EXPECT_EQ(Reader({3, 0}, 2, 2)->ReadValue(), nullptr);
}

int32_t gAskedPictureKind = 0;

VValue* MakeTestPicture(int32_t kind)
{
    // Keeps the kind asked for, so the test can check what was passed on even when the answer is
    // null.
    gAskedPictureKind = kind;
    // An empty value serves as the picture, since only its being passed back matters.
    return kind == kPictureDataPict ? new VEmpty : nullptr;
}

TEST_F(StreamTypes, PicturesComeFromTheGraphicsMaker)
{
    const Bytes pict = {10, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(Reader(pict, 2, 2)->ReadValue(), nullptr) << "no maker installed";

    // The maker is a global setting. The old one is put back at the end, or later tests would find
    // this one installed.
    PictureDataMaker previous = SetPictureDataMaker(MakeTestPicture);
    std::unique_ptr<VValue> value(Reader(pict, 2, 2)->ReadValue());
    EXPECT_NE(value, nullptr);
    EXPECT_EQ(gAskedPictureKind, kPictureDataPict);
    // The maker was asked for the second kind and gave null, and ReadValue hands that on.
    EXPECT_EQ(Reader({10, 0, 0, 0, 2, 0, 0, 0}, 2, 2)->ReadValue(), nullptr);
    EXPECT_EQ(gAskedPictureKind, kPictureDataEmf);
    SetPictureDataMaker(previous);
}

TEST_F(StreamTypes, AnEmptyTaggedStringIsItsCodesAndALengthOfZero)
{
    VAnsiStr<255> empty;
    Bytes stored = Written(2, 2, [&](VStream& s) { EXPECT_EQ(s.WriteObject(empty, true), 0); });
    // Three 32-bit fields, low byte first: the value kind 8, the storage kind and a length of 0.
    // No characters and no closing zero follow.
    EXPECT_EQ(stored, (Bytes{8, 0, 0, 0, kStorageAnsiInline, 0, 0, 0, 0, 0, 0, 0}));

    std::unique_ptr<VValue> value(Reader(stored, 2, 2)->ReadValue());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetKind(), kValueString);
    EXPECT_EQ(static_cast<VString*>(value.get())->GetStorageKind(), kStorageAnsiInline);

    auto reader = Reader(stored, 2, 2);
    // ReadObject expects the stream to stand after the two codes, which ReadValue would otherwise
    // have read to choose the type.
    reader->SetPos(8);
    VStr<255> back("old");
    // An empty stored string has a result of its own, different from success, and it still clears
    // the old text.
    EXPECT_EQ(reader->ReadObject(back), kStringStoredEmpty);
    EXPECT_EQ(back.GetLength(), 0);
}

TEST_F(StreamTypes, AStoredTextTooLongForTheStringIsSkipped)
{
    // 300 characters are more than the 255 that the receiving string can hold. The second text is
    // there to show where the stream stands after the refusal.
    VAnsiText longText;
    longText.FromAnsiCString(std::string(300, 'x').c_str());
    ASSERT_EQ(longText.GetLength(), 300);
    VAnsiText next;
    next.FromAnsiCString("ok");
    Bytes stored = Written(1, 2, [&](VStream& s) {
        s.WriteObject(longText, true);
        s.WriteObject(next, true);
    });

    auto reader = Reader(stored, 1, 2);
    // The codes are read by hand, so the text can be sent to a string that is too small in place
    // of a fitting one made by ReadValue.
    EXPECT_EQ(reader->GetLong(), kValueString);
    EXPECT_EQ(reader->GetLong(), kStorageAnsiText);
    VStr<255> small;
    EXPECT_EQ(reader->ReadObject(small), kStringTooLong);
    // The two codes, the length and the set, then the 300 characters and their zero.
    EXPECT_EQ(reader->GetPos(), 8 + 8 + 301);
    // This works only if the long text was skipped to its exact end; one byte off and the next
    // code would be misread.
    std::unique_ptr<VValue> value(reader->ReadValue());
    ASSERT_NE(value, nullptr);
    VStr<255> text;
    text.FromString(*static_cast<VString*>(value.get()));
    EXPECT_TRUE(text.EqualsCString("ok"));
    EXPECT_EQ(reader->GetPos(), int32_t(stored.size()));
}

TEST_F(StreamTypes, ObjectsAreReadAndWrittenThroughTheirSlots)
{
    VObject plain;
    auto reader = Reader({1, 2, 3, 4}, 2, 2);
    // A plain object has no stream form. It refuses both directions with its own result, here even
    // when asked to write to a stream opened for reading.
    EXPECT_EQ(reader->ReadObject(plain), kObjectNotStreamable);
    EXPECT_EQ(reader->WriteObject(plain, true), kObjectNotStreamable);
}

}  // namespace
