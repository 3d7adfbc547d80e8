/*
 * Checks how VEngine turns the framework's values into 12-byte variable records and method
 * parameter records and back, and how it reads values from parameter blocks. The tests build
 * records byte by byte, convert them, and look at type codes, lengths and handles at their
 * offsets. Conversions can leave handles in the records, so the fixture compares the count of live
 * handles around each test, and a test must free what it keeps. The fixture also sets an existing
 * engine aside; one test installs a stub server to answer a picture request.
 */
#include "framework/core/VArrayValue.h"
#include "framework/core/VBlob.h"
#include "framework/core/VEngine.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VPictureValue.h"
#include "framework/core/VPointerValue.h"
#include "framework/core/VScalars.h"
#include "framework/core/VText.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

template <typename T>
T At(const uint8_t* p, int32_t offset)
{
    // Record fields sit at offsets such as 2 and 6, which need not be aligned for T, so the value
    // is copied instead of read through a cast pointer.
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}
template <typename T>
void Put(uint8_t* p, int32_t offset, T v)
{
    std::memcpy(p + offset, &v, sizeof v);
}

Handle HandleOfBytes(const std::string& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

std::string BytesOf(const VPictureValue& p)
{
    Handle h = p.GetData();
    return h ? std::string(*h, size_t(p.GetDataLength())) : std::string();
}

std::string Text(const VString& s)
{
    Handle h = s.NewHandleOf(kCharSetMac, false);
    std::string out = h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
    if (h)
        TbHandleDispose(h);
    return out;
}

// An enhanced metafile's header record, padded to its 88 bytes.
std::string MetafileBytes()
{
    std::string emf(88, '\0');
    emf[0] = 1;
    std::memcpy(&emf[40], " EMF", 4);
    return emf;
}

class ValueRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fMadeGlobal = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        fSavedEngine = gEngine;
        // Without an engine, picture conversions have no one to ask for a metafile and must work
        // on the bytes alone.
        gEngine = nullptr;
        // The first text conversion loads the character tables for good.
        {
            VText warm;
            warm.FromBytes("x", 0, 1, kCharSetMac);
            (void)Text(warm);
        }
        // Counted after the warm-up, so the tables that stay loaded are not taken for a leak.
        fLive = TbHandleCountLive();
    }
    void TearDown() override
    {
        // The test's locals are gone by now, so values in smart pointers have released their
        // handles, while a raw handle left in a record still raises the count.
        EXPECT_EQ(TbHandleCountLive(), fLive) << "every handle made is freed";
        // The test's own engine goes first; after the restore this call would destroy the saved
        // one.
        DestroyEngine();
        gEngine = fSavedEngine;
        if (fMadeGlobal)
            DestroyMemoryMgr();
    }
    bool fMadeGlobal = false;
    VEngine* fSavedEngine = nullptr;
    uint32_t fLive = 0;
};

// A two-dimensional array record of `rows` rows of `rowType`, every row empty.
void MakeTwoD(uint8_t* record, int32_t rows, uint8_t rowType)
{
    // Type 13 is in byte 0, the row count at 2 and the block's handle at 6. The block holds a
    // 12-byte record for each row plus a spare row 0, so 2 rows take 36 bytes and row 2 starts at
    // offset 24.
    std::memset(record, 0, 12);
    record[0] = 13;
    Put<int32_t>(record, 2, rows);
    Handle block = TbHandleNewZeroed((rows + 1) * 12);
    for (int32_t r = 0; r <= rows; ++r)
        (*block)[r * 12] = char(rowType);
    Put<uint32_t>(record, 6, TbHandleTo32(block));
}

void FreeTwoD(uint8_t* record)
{
    Handle block = TbHandleFrom32(At<uint32_t>(record, 6));
    for (int32_t r = 0; r <= At<int32_t>(record, 2); ++r) {
        uint8_t* row = reinterpret_cast<uint8_t*>(*block) + r * 12;
        // Shrinking to 0 frees what the elements own, such as text handles, but can leave the
        // row's block, so its handle is read afterwards and disposed here. The spare row 0 is
        // cleaned up as well.
        VEngine::ResizeArray(row, 0);
        if (uint32_t h = At<uint32_t>(row, 6))
            TbHandleDispose(TbHandleFrom32(h));
    }
    TbHandleDispose(block);
}

TEST_F(ValueRecordTest, TwoDimensionalRowsActAsArrays)
{
    uint8_t longs[12];
    MakeTwoD(longs, 2, 16);
    EXPECT_EQ(VEngine::Get2DArrayType(longs), 16);
    ASSERT_TRUE(VEngine::Resize2DRow(longs, 2, 3)) << "a row without elements gets its block";
    EXPECT_EQ(VEngine::Get2DRowCount(longs, 2), 3);
    EXPECT_EQ(VEngine::Get2DRowCount(longs, 1), 0);
    VEngine::Set2DLong(longs, 2, 3, 77);
    // Rows of type 16 hold longs, so -2.75 is kept as -2.
    VEngine::Set2DReal(longs, 2, 1, -2.75);
    EXPECT_EQ(VEngine::Get2DLong(longs, 2, 3), 77);
    EXPECT_EQ(VEngine::Get2DLong(longs, 2, 1), -2) << "reals truncate toward zero";
    EXPECT_EQ(VEngine::Get2DInteger(longs, 2, 3), 77);
    EXPECT_EQ(VEngine::Get2DReal(longs, 2, 3), 77.0);
    // Rows outside 1 ... count and indexes outside 0 ... the row's count do nothing.
    for (int32_t row : {0, 3, -1}) {
        // Row 0 has a record in the block but is refused like row 3, which lies past the count of
        // 2.
        VEngine::Set2DLong(longs, row, 1, 5);
        EXPECT_EQ(VEngine::Get2DLong(longs, row, 1), 0);
        EXPECT_FALSE(VEngine::Resize2DRow(longs, row, 2));
    }
    EXPECT_EQ(VEngine::Get2DLong(longs, 2, 4), 0);
    ASSERT_TRUE(VEngine::Resize2DRow(longs, 2, 1));
    EXPECT_EQ(VEngine::Get2DLong(longs, 2, 3), 0) << "shrunk";
    FreeTwoD(longs);

    uint8_t texts[12];
    MakeTwoD(texts, 1, 18);
    ASSERT_TRUE(VEngine::Resize2DRow(texts, 1, 2));
    VText t;
    t.FromBytes("cell", 0, 4, kCharSetMac);
    VEngine::Set2DText(texts, 1, 2, t);
    VText out;
    ASSERT_TRUE(VEngine::Get2DText(texts, 1, 2, out));
    EXPECT_EQ(Text(out), "cell");
    DateRecord d{};
    EXPECT_FALSE(VEngine::Get2DDate(texts, 1, 1, d)) << "a text row holds no dates";
    FreeTwoD(texts);

    // Type 16 is a flat array, not type 13, so it has no rows to report.
    uint8_t flat[12] = {16};
    EXPECT_EQ(VEngine::Get2DArrayType(flat), -1);
    EXPECT_EQ(VEngine::Get2DRowCount(flat, 1), 0);
}

TEST_F(ValueRecordTest, PicturesKeepTheirBytesWithoutTheStoredTrailer)
{
    const std::string data = "PICTDATA";
    uint8_t record[12] = {10};
    // The stored picture is 8 bytes of data and a 6-byte trailer, 14 in all; the trailer must not
    // reach the value.
    Handle stored = HandleOfBytes(data + std::string(6, '\x01'));
    Put<int32_t>(record, 2, 14);
    Put<uint32_t>(record, 6, TbHandleTo32(stored));

    for (bool asEmf : {false, true}) {
        // The second argument is false, so the record keeps its handle and can be read again on
        // the next pass.
        std::unique_ptr<VValue> v(VEngine::RecordToValue(record, false, asEmf));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->GetKind(), kValuePicture);
        EXPECT_EQ(BytesOf(dynamic_cast<VPictureValue&>(*v)), data) << "no one gives a metafile: the bytes stay";
    }

    // Back: the bytes and a zeroed trailer; the record can be read again.
    VPictureValue picture(data.data(), int32_t(data.size()));
    // The record starts as type 5, the empty value, because ValueToRecord frees what the record
    // held before.
    uint8_t back[12] = {5};
    ASSERT_TRUE(VEngine::ValueToRecord(picture, back));
    EXPECT_EQ(back[0], 10);
    Handle h = TbHandleFrom32(At<uint32_t>(back, 6));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TbHandleGetSize(h), int32_t(data.size()) + 6);
    std::unique_ptr<VValue> again(VEngine::RecordToValue(back, true, false));
    EXPECT_EQ(BytesOf(dynamic_cast<VPictureValue&>(*again)), data);
    EXPECT_EQ(At<uint32_t>(back, 6), 0u) << "freed and cleared";

    // A metafile is whole: nothing of it is a trailer.
    const std::string emf = MetafileBytes();
    // The length at offset 2 still says 14, yet all 88 bytes are expected, so the size has to come
    // from the handle. The conversion below frees the handle, which is why the test does not.
    TbHandleSetSize(stored, int32_t(emf.size()));
    std::memcpy(*stored, emf.data(), emf.size());
    std::unique_ptr<VValue> m(VEngine::RecordToValue(record, true, true));
    EXPECT_EQ(BytesOf(dynamic_cast<VPictureValue&>(*m)), emf);
}

// The last request the stub server saw; clearing the selector shows whether a later conversion
// asks again.
int16_t gSeenSelector = 0;
int32_t gSeenKind = 0;
uint32_t gSeenPicture = 0;

int32_t MetafileServer(int16_t selector, PluginParamBlock* block)
{
    gSeenSelector = selector;
    gSeenKind = block->GetInt32(kPbArg2);
    gSeenPicture = block->Get<uint32_t>(kPbHandle);
    // The answer is a new handle in kPbArg1. The conversion has to free it, since the test never
    // does.
    Handle emf = HandleOfBytes(MetafileBytes());
    block->SetInt32(kPbArg1, int32_t(TbHandleTo32(emf)));
    block->SetInt16(kPbError, 0);
    return 0;
}

TEST_F(ValueRecordTest, TheEngineGivesTheMetafileFormWhenAsked)
{
    CreateEngine(MetafileServer);
    uint8_t record[12] = {10};
    Handle stored = HandleOfBytes("PICTDATA" + std::string(6, '\0'));
    Put<uint32_t>(record, 6, TbHandleTo32(stored));
    std::unique_ptr<VValue> v(VEngine::RecordToValue(record, false, true));
    EXPECT_EQ(gSeenSelector, kEngineSelectorPictureToMetafile);
    EXPECT_EQ(gSeenKind, int32_t(" FME"_os));
    EXPECT_EQ(gSeenPicture, TbHandleTo32(stored));
    EXPECT_EQ(BytesOf(dynamic_cast<VPictureValue&>(*v)), MetafileBytes());
    gSeenSelector = 0;
    v.reset(VEngine::RecordToValue(record, true, false));
    EXPECT_EQ(gSeenSelector, 0) << "without the flag the engine is not asked";
    EXPECT_EQ(BytesOf(dynamic_cast<VPictureValue&>(*v)), "PICTDATA");
}

TEST_F(ValueRecordTest, PictureArraysGoBothWays)
{
    VArrayImage images(2);
    images.SetCount(2, true);
    VPictureValue one("AA", 2), two("BBBB", 4);
    images.CopyValueFrom(one, 1);
    images.CopyValueFrom(two, 2);
    uint8_t record[12] = {5};
    ASSERT_TRUE(VEngine::ValueToRecord(images, record));
    EXPECT_EQ(record[0], 19);
    EXPECT_EQ(VEngine::ArrayCount(record), 2);
    ASSERT_TRUE(VEngine::ValueToRecord(images, record)) << "a second store frees the first's handles";
    // Reading with the free flag releases the picture handles and the array's block and clears the
    // handle in the record, so nothing is left for the test to free.
    std::unique_ptr<VValue> v(VEngine::RecordToValue(record, true, false));
    auto* a = dynamic_cast<VArrayValue*>(v.get());
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetCount(), 2);
    EXPECT_EQ(BytesOf(dynamic_cast<VPictureValue&>(*a->GetValuePtrAt(2))), "BBBB");
    EXPECT_EQ(At<uint32_t>(record, 6), 0u);
}

TEST_F(ValueRecordTest, EightByteIntegerArrays)
{
    uint8_t record[12] = {26};
    ASSERT_TRUE(VEngine::ResizeArray(record, 2));
    // Two elements and the spare element 0 take 3 times 8 bytes.
    EXPECT_EQ(TbHandleGetSize(TbHandleFrom32(At<uint32_t>(record, 6))), 24);
    VEngine::SetArrayLong(record, 1, -5);
    // 4.0e12 does not fit in 32 bits: the real getter returns it whole, while the long getter
    // stops at INT32_MAX.
    VEngine::SetArrayReal(record, 2, 4.0e12);
    EXPECT_EQ(VEngine::GetArrayReal(record, 2), 4.0e12);
    EXPECT_EQ(VEngine::GetArrayLong(record, 2), INT32_MAX) << "held to 32 bits";
    std::unique_ptr<VValue> v(VEngine::RecordToValue(record, false));
    auto* a = dynamic_cast<VArrayValue*>(v.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetKind(), kValueArrayReal);
    EXPECT_EQ(a->GetReal(1), -5.0);
    EXPECT_EQ(a->GetReal(2), 4.0e12);
    VEngine::DeleteArrayElements(record, 1, 1);
    EXPECT_EQ(VEngine::GetArrayReal(record, 1), 4.0e12);
    // Resizing to 0 keeps the block for the spare element, so it is disposed by hand.
    VEngine::ResizeArray(record, 0);
    TbHandleDispose(TbHandleFrom32(At<uint32_t>(record, 6)));
}

TEST_F(ValueRecordTest, MethodParametersTakeOnlySingleValues)
{
    uint8_t record[VEngine::kParameterRecordSize];
    struct Row {
        const char* what;
        std::unique_ptr<VValue> value;
        uint8_t type;
    };
    Row rows[] = {
        {"empty", std::make_unique<VEmpty>(), 5},
        {"boolean", std::make_unique<VBoolean>(true), 6},
        {"word", std::make_unique<VWord>(int16_t(-3)), 8},
        {"long", std::make_unique<VLong>(123456), 9},
        {"real", std::make_unique<VReal>(0.5), 1},
        {"hour", std::make_unique<VHour>(3600), 11},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Filled with 0xEE so that a type left over from the previous row cannot pass for a fresh
        // one.
        std::memset(record, 0xEE, sizeof record);
        ASSERT_TRUE(VEngine::ParameterToRecord(*row.value, record));
        EXPECT_EQ(record[0], row.type);
        std::unique_ptr<VValue> back(VEngine::RecordToValue(record, true));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetKind(), row.value->GetKind());
    }
    EXPECT_EQ(At<int32_t>(record + 0, 0) & 0xFF, 11);

    // A string is held in place: its own length in the word, 255 characters at most.
    VText s;
    // 300 characters are more than a Pascal string can hold: the word at 2 keeps 300, the length
    // byte at 4 says 255, and reading back gives those 255.
    const std::string long_(300, 'q');
    s.FromBytes(long_.data(), 0, 300, kCharSetMac);
    ASSERT_TRUE(VEngine::ParameterToRecord(s, record));
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(At<int16_t>(record, 2), 300);
    EXPECT_EQ(record[4], 255);
    std::unique_ptr<VValue> str(VEngine::RecordToValue(record, false));
    EXPECT_EQ(Text(dynamic_cast<VString&>(*str)), long_.substr(0, 255));

    // A blob travels as a text handle.
    VBlob blob("\x01\x02\x03", 3);
    // Here the length is 16 bits at 2 and the handle is at 4, while a variable record has 32 bits
    // at 2 and the handle at 6. The caller disposes the handle.
    ASSERT_TRUE(VEngine::ParameterToRecord(blob, record));
    EXPECT_EQ(record[0], 2);
    EXPECT_EQ(At<int16_t>(record, 2), 3);
    Handle h = TbHandleFrom32(At<uint32_t>(record, 4));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(*h, 3), "\x01\x02\x03");
    TbHandleDispose(h);

    VPointer table(int16_t(4));
    // A pointer's handle sits at 2, where other types keep a length or a value, and leads to a
    // separate record with the table number.
    ASSERT_TRUE(VEngine::ParameterToRecord(table, record));
    EXPECT_EQ(record[0], 23);
    Handle p = TbHandleFrom32(At<uint32_t>(record, 2));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(TbHandleGetSize(p), kPointerRecordSize);
    EXPECT_EQ(At<int16_t>(reinterpret_cast<uint8_t*>(*p), kPointerTable), 4);
    TbHandleDispose(p);

    VArrayLong longs(2);
    EXPECT_FALSE(VEngine::ParameterToRecord(longs, record)) << "no arrays as method parameters";
}

TEST_F(ValueRecordTest, BlobsAndPointersAsVariableRecords)
{
    // The size is passed because the data starts with a zero byte, where a C string would end.
    VBlob blob("\x00\x01\x02\x03\x04", 5);
    uint8_t record[12] = {5};
    ASSERT_TRUE(VEngine::ValueToRecord(blob, record));
    EXPECT_EQ(record[0], 30);
    EXPECT_EQ(At<int32_t>(record, 2), 5);
    std::unique_ptr<VValue> back(VEngine::RecordToValue(record, true));
    auto* b = dynamic_cast<VBlob*>(back.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetSize(), 5);
    EXPECT_EQ(std::memcmp(b->LockData(), "\x00\x01\x02\x03\x04", 5), 0);
    b->UnlockData();
    EXPECT_EQ(At<uint32_t>(record, 6), 0u);

    VPointer field(int16_t(2), int16_t(7));
    // The read above freed and cleared the blob's handle, so the record can be reused. The
    // pointer's handle goes to offset 2 here too, and the test disposes it.
    ASSERT_TRUE(VEngine::ValueToRecord(field, record));
    EXPECT_EQ(record[0], 23);
    Handle p = TbHandleFrom32(At<uint32_t>(record, 2));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(At<int16_t>(reinterpret_cast<uint8_t*>(*p), kPointerField), 7);
    TbHandleDispose(p);
}

TEST_F(ValueRecordTest, BlockPicturesDropTheStoredTrailer)
{
    PluginParamBlock b;
    b.SetInt32(kPbArg1, 3);
    Handle h = HandleOfBytes("IMG" + std::string(6, '\0'));
    b.SetHandle(kPbValueHandle, h);
    b.SetInt16(kPbValueLength, 0);
    EXPECT_EQ(VEngine::BlockToValue(b), nullptr) << "a length of 0 gives no picture";
    // 3 bytes of data and 6 of trailer make the 9. The block keeps its handle, which the test
    // disposes at the end.
    b.SetInt16(kPbValueLength, 9);
    std::unique_ptr<VValue> v(VEngine::BlockToValue(b));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(BytesOf(dynamic_cast<VPictureValue&>(*v)), "IMG");
    TbHandleDispose(h);
}

}  // namespace
