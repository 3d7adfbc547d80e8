/*
 * Checks VEngine's array, text and block records against exact byte sizes, type codes and handle
 * counts. A small record type wraps the 12 raw bytes and frees their handles when it goes out of
 * scope, while the fixture provides the memory manager that array values need. The tests grow,
 * shrink and convert records and compare them with numbers worked out by hand. Array records carry
 * a spare element 0 in front of the counted ones, which the sizes and loops here allow for.
 */
#include "framework/core/VArrayValue.h"
#include "framework/core/VEngine.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VScalars.h"
#include "framework/core/VText.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A language value record of 12 bytes (type, reserved, payload).
struct Record {
    uint8_t bytes[12] = {};
    Record(uint8_t type) { bytes[0] = type; }
    // Frees by the type the record has at the end, which a conversion may have changed: a record
    // made as type 5 can end as an array of reals.
    ~Record()
    {
        uint32_t h;
        std::memcpy(&h, bytes + 6, 4);
        if (bytes[0] == 18 && h)  // text elements own handles
            for (int32_t i = 0; i <= VEngine::ArrayCount(bytes); ++i) {
                // A text element takes 6 bytes with its handle at 2, and an empty one holds 0. The
                // elements go before the block, because the block holds their handles.
                uint32_t e;
                std::memcpy(&e, *TbHandleFrom32(h) + i * 6 + 2, 4);
                if (e)
                    TbHandleDispose(TbHandleFrom32(e));
            }
        if (h)
            TbHandleDispose(TbHandleFrom32(h));
    }
    int32_t StorageSize() const
    {
        uint32_t h;
        std::memcpy(&h, bytes + 6, 4);
        return h ? TbHandleGetSize(TbHandleFrom32(h)) : 0;
    }
};

// The framework's arrays allocate through the memory manager.
class VEngineRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Noted before CreateMemoryMgr, so TearDown destroys only a manager this fixture made.
        fMadeGlobal = gMemoryMgr == nullptr;
        CreateMemoryMgr();
    }
    void TearDown() override
    {
        if (fMadeGlobal)
            DestroyMemoryMgr();
    }
    bool fMadeGlobal = false;
};

std::string Text(const VString& s)
{
    Handle h = s.NewHandleOf(kCharSetMac, false);
    std::string out = h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
    if (h)
        TbHandleDispose(h);
    return out;
}

TEST_F(VEngineRecordsTest, TheKindTablesGoBothWays)
{
    // The way back has its own column because some kinds do not survive the round trip: an hour
    // array is stored as type 16 and returns as a long array, and types 5, 23, 25 and 26 return as
    // empty.
    struct Row {
        int32_t kind;
        uint8_t type;
        int32_t back;
    };
    const Row rows[] = {
        {kValueBoolean, 6, kValueBoolean}, {kValueWord, 8, kValueWord},         {kValueLong, 9, kValueLong},
        {kValueBigLong, 25, kValueEmpty},  {kValueReal, 1, kValueReal},         {kValueHour, 11, kValueHour},
        {kValueDate, 4, kValueDate},       {kValueString, 2, kValueString},     {kValueBlob, 30, kValueBlob},
        {kValuePicture, 10, kValuePicture}, {kValuePointer, 23, kValueEmpty},   {kValueArrayBoolean, 22, kValueArrayBoolean},
        {kValueArrayWord, 15, kValueArrayWord}, {kValueArrayLong, 16, kValueArrayLong}, {103, 26, kValueEmpty},
        {kValueArrayReal, 14, kValueArrayReal}, {kValueArrayHour, 16, kValueArrayLong},
        {kValueArrayDate, 17, kValueArrayDate}, {kValueArrayString, 18, kValueArrayString},
        {kValueArrayPicture, 19, kValueArrayPicture}, {kValueMoney, 5, kValueEmpty},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        EXPECT_EQ(VEngine::KindToLanguageType(r.kind), r.type);
        EXPECT_EQ(VEngine::LanguageTypeToKind(r.type), r.back);
    }
    // The table above never produces types 0, 24, 21 and 3, but they still map to a kind when
    // read.
    for (uint8_t t : {0, 24})
        EXPECT_EQ(VEngine::LanguageTypeToKind(t), kValueString);
    EXPECT_EQ(VEngine::LanguageTypeToKind(21), kValueArrayString);
    EXPECT_EQ(VEngine::LanguageTypeToKind(3), kValuePicture);
    EXPECT_TRUE(VEngine::IsNumericArrayType(29));
    EXPECT_FALSE(VEngine::IsNumericArrayType(17));
    EXPECT_TRUE(VEngine::IsArrayType(22));
    EXPECT_FALSE(VEngine::IsArrayType(13));
    EXPECT_TRUE(VEngine::IsTextArrayType(21));
    EXPECT_EQ(VEngine::WildcardChar(), '@');
}

TEST_F(VEngineRecordsTest, BooleanArraysTakeOneBitPerElement)
{
    Record r(22);
    // Elements 0 to 9 need 10 bits, so 2 bytes; with 17 elements it is 18 bits, so 3 bytes.
    ASSERT_TRUE(VEngine::ResizeArray(r.bytes, 9));
    EXPECT_EQ(r.StorageSize(), 2);
    VEngine::SetArrayBoolean(r.bytes, 9, true);
    ASSERT_TRUE(VEngine::ResizeArray(r.bytes, 17));
    EXPECT_EQ(r.StorageSize(), 3);
    EXPECT_TRUE(VEngine::GetArrayBoolean(r.bytes, 9));
    EXPECT_FALSE(VEngine::GetArrayBoolean(r.bytes, 18)) << "past the count";
    // Elements 0 to 5 fit in one byte, so element 9 falls away with the second byte and must not
    // return as true.
    ASSERT_TRUE(VEngine::ResizeArray(r.bytes, 5));
    ASSERT_TRUE(VEngine::ResizeArray(r.bytes, 9));
    EXPECT_FALSE(VEngine::GetArrayBoolean(r.bytes, 9)) << "dropped bits come back clear";
}

TEST_F(VEngineRecordsTest, DeletingPastTheEndStopsAtTheLastElement)
{
    Record r(16);
    for (int32_t v = 1; v <= 5; ++v)
        ASSERT_TRUE(VEngine::AppendArrayLong(r.bytes, v * 10));
    // Only elements 3 to 5 exist from there on, so a request for 8 removes three and leaves 10 and
    // 20. The storage is then the spare and two longs, 12 bytes.
    VEngine::DeleteArrayElements(r.bytes, 3, 8);
    EXPECT_EQ(VEngine::ArrayCount(r.bytes), 2);
    EXPECT_EQ(VEngine::GetArrayLong(r.bytes, 2), 20);
    EXPECT_EQ(VEngine::GetArrayLong(r.bytes, 3), 0);
    EXPECT_EQ(r.StorageSize(), 3 * 4);

    Record t(18);
    for (const char* s : {"one", "two", "three"}) {
        VText v;
        v.FromBytes(s, 0, int32_t(std::strlen(s)), kCharSetMac);
        ASSERT_TRUE(VEngine::AppendArrayText(t.bytes, v));
    }
    // Counted after the appends, so the fall by one is the deleted text alone; the array's block
    // stays allocated.
    const uint32_t live = TbHandleCountLive();
    VEngine::DeleteArrayElements(t.bytes, 1, 1);
    EXPECT_EQ(TbHandleCountLive(), live - 1) << "the dropped text's handle is freed";
    VText out;
    ASSERT_TRUE(VEngine::GetArrayText(t.bytes, 2, out));
    EXPECT_EQ(Text(out), "three");
}

TEST_F(VEngineRecordsTest, ArrayRecordsConvertWithoutTheirSpareElement)
{
    Record r(14);
    ASSERT_TRUE(VEngine::ResizeArray(r.bytes, 3));
    // Element 0 gets 0.5, so a conversion that started one element too early would give 0.5
    // instead of 1.5 at index 1.
    for (int32_t i = 0; i <= 3; ++i)
        VEngine::SetArrayReal(r.bytes, i, i + 0.5);
    std::unique_ptr<VValue> v(VEngine::RecordToValue(r.bytes, false));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetKind(), kValueArrayReal);
    auto* a = dynamic_cast<VArrayValue*>(v.get());
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetCount(), 3);
    EXPECT_EQ(a->GetReal(1), 1.5) << "element 0 of the record is not copied";
    EXPECT_EQ(a->GetReal(3), 3.5);

    Record back(5);
    // The store puts a spare in front again, so element 0 reads 0.0 and the first value stays at
    // index 1.
    ASSERT_TRUE(VEngine::ValueToRecord(*a, back.bytes));
    EXPECT_EQ(back.bytes[0], 14);
    EXPECT_EQ(VEngine::ArrayCount(back.bytes), 3);
    EXPECT_EQ(VEngine::GetArrayReal(back.bytes, 2), 2.5);
    EXPECT_EQ(VEngine::GetArrayReal(back.bytes, 0), 0.0);

    Record odd(12);
    EXPECT_EQ(VEngine::RecordToValue(odd.bytes, false), nullptr) << "no class takes type 12";
}

TEST_F(VEngineRecordsTest, LongTextsAreCutAt32000Bytes)
{
    VText v;
    const std::string long_(16001 * 2 + 10, 'z');
    v.FromBytes(long_.data(), 0, int32_t(long_.size()), kCharSetMac);
    // A text record is 6 bytes: a 16-bit length at 0 and the handle at 2. The 32012 characters
    // given must be cut in both the length and the handle.
    uint8_t record[6] = {};
    ASSERT_TRUE(VEngine::ValueToTextRecord(v, record));
    int16_t length;
    std::memcpy(&length, record, 2);
    uint32_t h;
    std::memcpy(&h, record + 2, 4);
    EXPECT_EQ(length, VEngine::kRecordTextLimit);
    EXPECT_EQ(TbHandleGetSize(TbHandleFrom32(h)), VEngine::kRecordTextLimit);
    VText out;
    VEngine::TextRecordToValue(record, out);
    EXPECT_EQ(Text(out), long_.substr(0, VEngine::kRecordTextLimit));
    // Freeing also clears the handle in the record, so h is read again to see it.
    VEngine::FreeTextRecord(record);
    std::memcpy(&h, record + 2, 4);
    EXPECT_EQ(h, 0u);
}

TEST_F(VEngineRecordsTest, VariableNamesAreClassified)
{
    struct Row {
        const char* name;
        int32_t kind;
        int32_t answer;
        const char* copied;
    };
    // With kind 10 a leading <> or the byte D7 gives 2 and is left out of the copy, a $ gives 0
    // and stays, and a plain name gives 1. With kind 4 the answer is 4 and the <> stays. The long
    // name is cut to 31 characters.
    const Row rows[] = {
        {"vTotal", 10, 1, "vTotal"},
        {"<>gShared", 10, 2, "gShared"},
        {"\xD7gShared", 10, 2, "gShared"},
        {"$local", 10, 0, "$local"},
        {"<>abc", 4, 4, "<>abc"},
        {"a_name_that_is_far_longer_than_31_characters", 10, 1, "a_name_that_is_far_longer_than_"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        VText name;
        name.FromBytes(r.name, 0, int32_t(std::strlen(r.name)), kCharSetMac);
        uint8_t buffer[256];
        EXPECT_EQ(VEngine::ClassifyVariableName(buffer, name, r.kind), r.answer);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 1), buffer[0]), r.copied);
    }
}

TEST_F(VEngineRecordsTest, BlockValuesFollowTheTypeAt272)
{
    PluginParamBlock b;
    b.SetInt32(kPbArg1, 9);
    b.SetInt32(kPbLong, -12);
    std::unique_ptr<VValue> v(VEngine::BlockToValue(b));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetKind(), kValueLong);
    EXPECT_EQ(v->GetLong(), -12);
    // The type in kPbArg1 decides which field is read, so the -12 left in kPbLong does not disturb
    // the real.
    b.SetInt32(kPbArg1, 1);
    b.SetReal(kPbReal, 2.25);
    v.reset(VEngine::BlockToValue(b));
    EXPECT_EQ(v->GetReal(), 2.25);
    b.SetInt32(kPbArg1, 0);
    // The literal is split because the letter a is a hex digit and would otherwise be taken into
    // the escape.
    b.SetPString(kPbText2, reinterpret_cast<const uint8_t*>("\x05" "alpha"), 80);
    v.reset(VEngine::BlockToValue(b));
    EXPECT_EQ(Text(dynamic_cast<VString&>(*v)), "alpha");
    b.SetInt32(kPbArg1, 12);
    EXPECT_EQ(VEngine::BlockToValue(b), nullptr);
}

}  // namespace
