// Value images: round trips, byte layouts and damaged images.
#include "support/data/ValueImages.h"

#include "support/services/RuntimeServices.h"
#include "support/data/RealConversions.h"
#include "support/text/TextBuffer.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The caller, or the cell or reader given the handle, owns the result. An empty vector may have a
// null data pointer, so nothing is copied for size 0.
Handle HandleOf(const void* data, size_t size)
{
    Handle h = TbHandleNew(int32_t(size));
    if (size > 0)
        std::memcpy(*h, data, size);
    return h;
}

Bytes BytesOf(Handle h)
{
    return h == nullptr ? Bytes{} : Bytes(*h, *h + TbHandleGetSize(h));
}

// Holds the cells a test makes and clears them in TearDown, before the live handle count is
// compared with the one taken in SetUp. Handles given to a cell therefore need no disposal in the
// test, and one that a reader or writer forgets fails it.
class ValueImages : public ::testing::Test {
protected:
    void SetUp() override { fLiveBefore = TbHandleCountLive(); }
    void TearDown() override
    {
        for (ValueCell& cell : fCells)
            ClearValueCell(cell);
        TbArenaSetBudget(0);
        EXPECT_EQ(TbHandleCountLive(), fLiveBefore) << "handles leaked";
    }

    // The image of the cell under the flag.
    static Bytes Image(const ValueCell& cell, bool swap)
    {
        TextBuffer b;
        TextBufferInit(&b, swap, true);
        EXPECT_EQ(WriteValueToBuffer(&b, cell), 0);
        Bytes bytes(*b.handle, *b.handle + b.length);
        FreeTextBuffer(&b);
        return bytes;
    }
    // The cell read back from the bytes (kept for clean-up) and the error.
    ValueCell& Read(const Bytes& bytes, bool swap, OSErr* error)
    {
        // h belongs to the reader: FreeTextBuffer(&r) is its only release, and the cell stays
        // usable afterwards because it holds copies.
        Handle h = HandleOf(bytes.data(), bytes.size());
        TextBuffer r;
        TextBufferInitForReading(&r, swap, h, 0);
        fCells.emplace_back();
        *error = ReadValueFromBuffer(&r, &fCells.back());
        FreeTextBuffer(&r);
        return fCells.back();
    }
    // A cell owned by the fixture.
    ValueCell& Cell(uint8_t kind)
    {
        fCells.emplace_back();
        fCells.back().SetKind(kind);
        return fCells.back();
    }
    // last is the index of the last element, not the count, and elements has to hold last + 1 of
    // them: four longs go with last 3, an empty array with -1. The cell takes over the handle and
    // TearDown frees it.
    ValueCell& Array(uint8_t kind, int32_t last, Handle elements, int16_t current = 1)
    {
        ValueCell& cell = Cell(kind);
        cell.Set<int32_t>(kCellSize, last);
        cell.SetHandle(kCellDataHandle, elements);
        cell.Set<int16_t>(kCellCurrent, current);
        return cell;
    }

    std::vector<ValueCell> fCells;
    uint32_t fLiveBefore = 0;

public:
    // Tests keep references to cells while adding more. With 64 places reserved, emplace_back does
    // not move the cells; a test that makes more than 64 would leave earlier references dangling.
    ValueImages() { fCells.reserve(64); }
};

TEST_F(ValueImages, LongIntegersFollowTheFlag)
{
    ValueCell& cell = Cell(kCellLong);
    cell.Set<int32_t>(kCellPayload, 5);
    // Byte 0 is the kind. With the flag the high byte comes first, without it the low byte.
    EXPECT_EQ(Image(cell, true), (Bytes{9, 0, 0, 0, 5}));
    EXPECT_EQ(Image(cell, false), (Bytes{9, 5, 0, 0, 0}));
}

TEST_F(ValueImages, RealsAreTheSameTenBytesUnderBothFlags)
{
    ValueCell& cell = Cell(kCellReal);
    cell.Set<double>(kCellPayload, 1.0);
    // The value is an 80-bit extended real, high byte first: 1.0 has the exponent 0x3FFF and an
    // explicit leading mantissa bit, which gives 0x80.
    Bytes expected = {1, 0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Image(cell, true), expected);
    EXPECT_EQ(Image(cell, false), expected);
}

TEST_F(ValueImages, ScalarKindsRoundTrip)
{
    ValueCell& date = Cell(kCellDate);
    date.Set<int16_t>(2, 31);
    date.Set<int16_t>(4, 12);
    date.Set<int16_t>(6, 2026);
    ValueCell& flag = Cell(kCellBoolean);
    flag.bytes[2] = 1;
    ValueCell& time = Cell(kCellTime);
    time.Set<int32_t>(2, 3661);
    ValueCell& string = Cell(kCellString);
    string.Set<int16_t>(kCellLength, 40);
    // The text has its own length byte, 3, apart from the 40 set in kCellLength; both have to come
    // back.
    const uint8_t abc[] = {3, 'a', 'b', 'c'};
    std::memcpy(string.bytes + kCellStringText, abc, 4);
    ValueCell& undefined = Cell(kCellUndefined);
    EXPECT_EQ(Image(undefined, true), (Bytes{5}));
    for (ValueCell* cell : {&date, &flag, &time, &string, &undefined}) {
        for (bool swap : {false, true}) {
            OSErr error = 1;
            ValueCell& back = Read(Image(*cell, swap), swap, &error);
            EXPECT_EQ(error, 0);
            EXPECT_EQ(std::memcmp(back.bytes, cell->bytes, sizeof back.bytes), 0) << int(cell->Kind());
        }
    }
}

TEST_F(ValueImages, TextsPicturesAndBlobs)
{
    ValueCell& empty = Cell(kCellText);
    EXPECT_EQ(Image(empty, false), (Bytes{2, 0, 0}));
    OSErr error = 1;
    ValueCell& emptyBack = Read({2, 0, 0}, false, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(emptyBack.Kind(), kCellText);
    EXPECT_EQ(emptyBack.GetHandle(kCellTextHandle), nullptr);

    ValueCell& text = Cell(kCellText);
    text.Set<int16_t>(kCellLength, 5);
    text.SetHandle(kCellTextHandle, HandleOf("hello", 5));
    ValueCell& textBack = Read(Image(text, true), true, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(BytesOf(textBack.GetHandle(kCellTextHandle)), (Bytes{'h', 'e', 'l', 'l', 'o'}));

    // A picture header's five numbers go big-endian with the flag; memory is unchanged.
    const uint8_t picture[] = {12, 0, 1, 0, 2, 0, 3, 0, 4, 0, 0xAA, 0xBB};
    ValueCell& pict = Cell(kCellPicture);
    pict.Set<int32_t>(kCellSize, 12);
    pict.SetHandle(kCellDataHandle, HandleOf(picture, 12));
    Bytes image = Image(pict, true);
    // The kind and the 4-byte size take bytes 0 to 4, so the header starts at 5, where 12, 0, 1, 0
    // has become 0, 12, 0, 1.
    EXPECT_EQ(Bytes(image.begin() + 5, image.begin() + 9), (Bytes{0, 12, 0, 1}));
    EXPECT_EQ(BytesOf(pict.GetHandle(kCellDataHandle)), Bytes(picture, picture + 12));
    ValueCell& pictBack = Read(image, true, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(BytesOf(pictBack.GetHandle(kCellDataHandle)), Bytes(picture, picture + 12));

    // A picture shorter than its header is stored as it is.
    ValueCell& small = Cell(kCellPicture);
    small.Set<int32_t>(kCellSize, 3);
    small.SetHandle(kCellDataHandle, HandleOf("\x01\x02\x03", 3));
    // Three bytes cannot hold the five 16-bit header numbers, so swapping them would run past the
    // data; only the size is turned.
    EXPECT_EQ(Image(small, true), (Bytes{10, 0, 0, 0, 3, 1, 2, 3}));
    ValueCell& smallBack = Read(Image(small, true), true, &error);
    EXPECT_EQ(BytesOf(smallBack.GetHandle(kCellDataHandle)), (Bytes{1, 2, 3}));

    ValueCell& blob = Cell(kCellBlob);
    blob.Set<int32_t>(kCellSize, 2);
    blob.SetHandle(kCellDataHandle, HandleOf("\x00\xFF", 2));
    EXPECT_EQ(Image(blob, false), (Bytes{30, 2, 0, 0, 0, 0, 0xFF}));
}

TEST_F(ValueImages, ArraysWriteElementZeroToN)
{
    int32_t longs[] = {10, 20, 30, 40};
    ValueCell& cell = Array(kCellLongArray, 3, HandleOf(longs, sizeof longs), 2);
    Bytes image = Image(cell, true);
    // Kind, last index and current index take 1 + 4 + 4 bytes, the current index being widened
    // from 16 to 32 bits; then come four longs, 25 bytes in all.
    ASSERT_EQ(image.size(), 1 + 4 + 4 + 16u);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 9), (Bytes{16, 0, 0, 0, 3, 0, 0, 0, 2}));
    EXPECT_EQ(Bytes(image.end() - 4, image.end()), (Bytes{0, 0, 0, 40}));
    EXPECT_EQ(BytesOf(cell.GetHandle(kCellDataHandle)), Bytes(reinterpret_cast<uint8_t*>(longs),
                                                              reinterpret_cast<uint8_t*>(longs) + 16));
    OSErr error = 1;
    ValueCell& back = Read(image, true, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(back.Get<int16_t>(kCellCurrent), 2);
    EXPECT_EQ(std::memcmp(*back.GetHandle(kCellDataHandle), longs, 16), 0);

    ValueCell& none = Array(kCellIntegerArray, -1, TbHandleNew(0));
    EXPECT_EQ(Image(none, false).size(), 9u);
}

TEST_F(ValueImages, BooleanArraysStoreWholeBytesOfBits)
{
    uint8_t bits[] = {0xA5, 0x01};
    // Last index 8 means nine bits, which need two bytes; index 7 means eight bits and exactly
    // one.
    ValueCell& nine = Array(kCellBooleanArray, 8, HandleOf(bits, 2));
    EXPECT_EQ(Image(nine, false).size(), 9u + 2);
    ValueCell& eight = Array(kCellBooleanArray, 7, HandleOf(bits, 1));
    EXPECT_EQ(Image(eight, false).size(), 9u + 1);
}

TEST_F(ValueImages, ElementArraysRoundTrip)
{
    double reals[] = {1.5, -2.0};
    int16_t dates[] = {1, 2, 2000, 31, 12, 1999};
    // String arrays begin with a 16-bit element width, 4 here, followed by the elements at that
    // fixed width.
    std::vector<uint8_t> strings = {4, 0, 'a', 'b', 'c', 'd', 'w', 'x', 'y', 'z'};
    // Text elements hold a length and then a handle at offset 2. Only element 0 is filled, while
    // in the picture array it is element 1, so an empty element is met both after and before a
    // full one.
    Handle texts = TbHandleNewZeroed(2 * kTextElementSize);
    int16_t length = 3;
    uint32_t h = TbHandleTo32(HandleOf("abc", 3));
    std::memcpy(*texts, &length, 2);
    std::memcpy(*texts + 2, &h, 4);
    Handle pictures = TbHandleNewZeroed(2 * kPictureElementSize);
    const uint8_t picture[] = {11, 0, 1, 0, 2, 0, 3, 0, 4, 0, 9};
    uint32_t p = TbHandleTo32(HandleOf(picture, sizeof picture));
    std::memcpy(*pictures + kPictureElementSize, &p, 4);

    ValueCell* cells[] = {
        &Array(kCellRealArray, 1, HandleOf(reals, sizeof reals)),
        &Array(kCellDateArray, 1, HandleOf(dates, sizeof dates)),
        &Array(kCellStringArray, 1, HandleOf(strings.data(), strings.size())),
        &Array(kCellTextArray, 1, texts),
        &Array(kCellPictureArray, 1, pictures),
    };
    for (ValueCell* cell : cells) {
        for (bool swap : {false, true}) {
            SCOPED_TRACE(int(cell->Kind()));
            OSErr error = 1;
            ValueCell& back = Read(Image(*cell, swap), swap, &error);
            ASSERT_EQ(error, 0);
            Handle original = cell->GetHandle(kCellDataHandle);
            Handle copy = back.GetHandle(kCellDataHandle);
            // These elements contain handle numbers, which differ between the copy and the
            // original, so the bytes behind the handles are compared instead.
            if (cell->Kind() == kCellTextArray || cell->Kind() == kCellPictureArray) {
                int32_t width = cell->Kind() == kCellTextArray ? kTextElementSize : kPictureElementSize;
                int32_t offset = cell->Kind() == kCellTextArray ? 2 : 0;
                for (int i = 0; i < 2; ++i) {
                    uint32_t a, b;
                    std::memcpy(&a, *original + i * width + offset, 4);
                    std::memcpy(&b, *copy + i * width + offset, 4);
                    EXPECT_EQ(BytesOf(TbHandleFrom32(a)), BytesOf(TbHandleFrom32(b)));
                }
            } else {
                EXPECT_EQ(BytesOf(copy), BytesOf(original));
            }
        }
    }
}

TEST_F(ValueImages, DamagedImagesAreRefusedWithNothingAllocated)
{
    // The flag is off, so numbers are low byte first. FF FF FF 7F is 2147483647, for which last +
    // 1 no longer fits in 32 bits; FE FF FF FF is -2, one below the valid empty index. In the cut
    // text array the first element is complete, so refusing the second must also give up what was
    // made for the first.
    struct Case {
        const char* what;
        Bytes image;
        OSErr error;
    } cases[] = {
        {"text cut short", {2, 5, 0, 'a', 'b'}, -1},
        {"negative text length", {2, 0xFF, 0xFF}, -1},
        {"blob size beyond the buffer", {30, 0xFF, 0xFF, 0xFF, 0x7F, 1}, -1},
        {"negative blob size", {30, 0, 0, 0, 0x80}, -1},
        {"huge array index", {16, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 1, 2, 3, 4}, -1},
        {"index below -1", {15, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, -1},
        {"string width beyond the buffer", {21, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F, 'a'}, -1},
        {"text array cut in an element", {18, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 'a', 'b', 3, 0, 'c'}, -1},
        {"picture array element too big", {19, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 1}, -1},
        {"only a kind byte of a long", {9, 1}, -1},
        {"nothing", {}, -1},
    };
    uint32_t live = TbHandleCountLive();
    for (const Case& c : cases) {
        OSErr error = 0;
        ValueCell& back = Read(c.image, false, &error);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(back.Kind(), kCellUndefined) << c.what;
        // Read has freed its own image handle by now, so a rise in the count comes from the failed
        // read.
        EXPECT_EQ(TbHandleCountLive(), live) << c.what;
    }
}

TEST_F(ValueImages, AShortageLeavesTheCellUndefined)
{
    Bytes image = {30, 0, 0, 1, 0};  // a 65,536-byte blob
    image.resize(image.size() + 65536, 7);
    Handle h = HandleOf(image.data(), image.size());
    TextBuffer r;
    TextBufferInitForReading(&r, false, h, 0);
    // The image is already in memory, so only the cell's own copy is left to allocate, and 1024
    // spare bytes cannot hold its 65,536.
    TbArenaSetBudget(TbArenaBytesInUse() + 1024);
    ValueCell& cell = Cell(0);
    EXPECT_EQ(ReadValueFromBuffer(&r, &cell), memFullErr);
    TbArenaSetBudget(0);
    EXPECT_EQ(cell.Kind(), kCellUndefined);
    FreeTextBuffer(&r);
}

TEST_F(ValueImages, CellsWhoseHandlesAreShortAreNotWritten)
{
    // Last index 9 calls for ten longs, 40 bytes, but the handle has 4, so the writer must refuse
    // before reading past it.
    ValueCell& cell = Array(kCellLongArray, 9, HandleOf("abcd", 4));
    TextBuffer b;
    TextBufferInit(&b, false, true);
    EXPECT_EQ(WriteValueToBuffer(&b, cell), -1);
    FreeTextBuffer(&b);
}

TEST_F(ValueImages, VariableRecordsSwapTheirThreeNumbers)
{
    uint8_t record[kVariableRecordSize] = {};
    int32_t n = 0x01020304;
    std::memcpy(record + 32, &n, 4);
    std::memcpy(record + 42, &n, 4);
    ValueCell& cell = Cell(kCellBoolean);
    cell.bytes[2] = 1;
    TextBuffer b;
    TextBufferInit(&b, true, true);
    ASSERT_EQ(WriteVariableToBuffer(&b, record, &cell), 0);
    ASSERT_EQ(b.length, kVariableRecordSize + 2);
    // Bytes 32 and 45 are the first byte of one number and the last byte of another: 0x01020304 is
    // stored as 1, 2, 3, 4.
    EXPECT_EQ(uint8_t((*b.handle)[32]), 1);
    EXPECT_EQ(uint8_t((*b.handle)[45]), 4);

    TextBuffer r;
    TextBufferInitForReading(&r, true, b.handle, 0);
    uint8_t back[kVariableRecordSize];
    ValueCell& value = Cell(0);
    ASSERT_EQ(ReadVariableFromBuffer(&r, back, &value), 0);
    EXPECT_EQ(std::memcmp(back, record, sizeof back), 0);
    EXPECT_EQ(value.Kind(), kCellBoolean);
    // r reads from b's handle, so only b is freed; freeing both would dispose of it twice.
    FreeTextBuffer(&b);
}

} // namespace
