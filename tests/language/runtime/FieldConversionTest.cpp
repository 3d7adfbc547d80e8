// Fields and language values over real record images: reads in the declared type of a
// record stored under older types (encoded, then decoded with the new structure),
// stores, the evaluator's assignment pairs and the buffer's subrecord chain.
#include "language/runtime/FieldConversion.h"

#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/NumberTexts.h"
#include "framework/memory/LastError.h"
#include "framework/text/IndexedStrings.h"
#include "host/Extended80.h"
#include "toolbox/Arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Pascal strings carry their length in byte 0 and their characters from byte 1, so the bytes 3,
// 'a', 'b', 'c' give "abc". No terminating zero is looked for.
std::string Str(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Inverse of Str, giving the byte form in which these tests store an alpha: "abc" becomes 3, 'a',
// 'b', 'c'. The length has to fit one byte, so callers pass at most 255 characters.
std::vector<uint8_t> P(const std::string& s)
{
    std::vector<uint8_t> v(1, uint8_t(s.size()));
    v.insert(v.end(), s.begin(), s.end());
    return v;
}

std::string TextOfValue(const LanguageValue& v)
{
    uint8_t s[256];
    GetValueText(v, s);
    return Str(s);
}

// Each test runs on its own cache heap. Field arrays made through Array belong to the fixture and
// are disposed in TearDown; record images and values belong to the test, which must dispose of
// them itself before it ends.
class FieldConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        block = TbArenaAllocate(4 << 20, 4096);
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(InitCacheHeapAt(block, 4 << 20));
        ResetEngineProcesses();
    }
    void TearDown() override
    {
        ReleaseRecordStream();
        // A test that leaves early through an ASSERT can still have its image installed here. Only
        // the reference is dropped; the image itself is not disposed.
        TableState(1).image = nullptr;
        // The table entry holds a field array handle, so it goes before the arrays are disposed
        // and never names a dead one.
        TableEntries().clear();
        for (Handle fa : arrays)
            DisposeFieldArray(fa);
        ResetEngineProcesses();
        std::string problem;
        // The check needs the heap still in place, so it comes before DropCacheHeap. It is an
        // EXPECT so that a damaged heap is reported and the memory is still given back.
        EXPECT_TRUE(VerifyCacheHeap(&problem)) << problem;
        DropCacheHeap();
        // The heap lies inside this block, so the block is freed last.
        TbArenaFree(block);
    }
    // Makes a field array for table 1 and remembers it for TearDown. Tests must not dispose of the
    // result.
    Handle Array(const std::vector<FieldDesc>& fields)
    {
        arrays.push_back(NewFieldArray(1, fields));
        return arrays.back();
    }
    // Replaces the whole table list, so table 1 is the only table and a second call in one test
    // supersedes the first. Calls that pass table 1 take the declared field types from this entry,
    // whatever structure the image was made with.
    void Declare(Handle fa) { TableEntries().assign(1, TableEntry { fa, nullptr, 0 }); }

    // The image as the data file would give it back under the structure `now`.
    Handle Reloaded(Handle before, Handle image, Handle now)
    {
        // The size is computed under the old structure because that is the one the encoder writes
        // with. Checks in this function are EXPECTs since GoogleTest's ASSERT macros cannot be
        // used in a function that returns a value.
        int32_t size = ComputeRecordSize(before, image, 1, -1);
        EXPECT_EQ(noErr, PrepareRecordStream(size));
        EXPECT_EQ(noErr, EncodeRecord(before, image, 1, false, 0));
        RecordStream& s = CurrentEngineProcess().stream;
        // The first 6 bytes of the stream are left out of what is loaded again. The rest, up to
        // the write position, is copied so that it does not depend on the stream while
        // LoadRecordStream runs.
        std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(*s.data) + 6, reinterpret_cast<uint8_t*>(*s.data) + s.write);
        EXPECT_EQ(noErr, LoadRecordStream(bytes.data(), int32_t(bytes.size()), 0));
        // Decoding starts with no error left over from the encode and load steps.
        ClearEngineError();
        // Starts as null so that a decode that delivers nothing hands null to the caller. The
        // caller owns the returned image as well as the one it passed in.
        Handle back = nullptr;
        EXPECT_EQ(noErr, DecodeRecord(now, &back, 7, 1, 0));
        return back;
    }

    void* block = nullptr;
    std::vector<Handle> arrays;
};

TEST_F(FieldConversionTest, StoredValuesReadInTheirNewDeclaredType)
{
    // The expected texts come from the library's own formatters, so the cases do not fix the
    // spelling of a number, a date or the word for true.
    uint8_t realText[256], trueWord[256], dateText[256];
    double real = 3.25;
    FormatNumber(&real, realText, false);
    BooleanToText(true, trueWord);
    DateToString(DateRecord { 4, 7, 2026 }, dateText, 4);
    struct Case {
        const char* what;
        FieldDesc stored;
        FieldDesc declared;
        std::vector<uint8_t> bytes;
        std::string text;   // the expected alpha or text
        double number;      // the expected number otherwise
    };
    // These helpers give a number's raw bytes in host order, as SetRecordFieldBytes receives them.
    auto i32 = [](int32_t v) { std::vector<uint8_t> b(4); std::memcpy(b.data(), &v, 4); return b; };
    auto i16 = [](int16_t v) { std::vector<uint8_t> b(2); std::memcpy(b.data(), &v, 2); return b; };
    auto i64 = [](int64_t v) { std::vector<uint8_t> b(8); std::memcpy(b.data(), &v, 8); return b; };
    // Reals are stored as 10-byte extended values, not as doubles, so 3.25 is converted first.
    std::vector<uint8_t> ext(10);
    HostDoubleToExtended80(3.25, ext.data(), Extended80Order::LittleEndian);
    // The same three numbers in the same order as the DateRecord behind dateText, as three 16-bit
    // words.
    int16_t date[3] = { 4, 7, 2026 };
    std::vector<uint8_t> dateBytes(reinterpret_cast<uint8_t*>(date), reinterpret_cast<uint8_t*>(date) + 6);
    // A long outside the integer range reads as 0 and is not cut to its low bits: 40,000 gives 0.
    // The lower limit is -32,767, so -32,768 gives 0 too although 16 bits could hold it. An alpha
    // gives its number past a leading letter, "a-12" becoming -12. A long has no date form and
    // reads as the empty date. The large eight-byte numbers are exact in a double, so the number
    // column can hold them.
    const Case cases[] = {
        { "long 40,000 as integer", { kFieldLongValue }, { kFieldIntegerValue }, i32(40000), "", 0 },
        { "long 123 as integer", { kFieldLongValue }, { kFieldIntegerValue }, i32(123), "", 123 },
        { "long -32,767 as integer", { kFieldLongValue }, { kFieldIntegerValue }, i32(-32767), "", -32767 },
        { "long -32,768 as integer", { kFieldLongValue }, { kFieldIntegerValue }, i32(-32768), "", 0 },
        { "real as alpha", { kFieldRealValue }, { kFieldAlpha }, ext, Str(realText), 0 },
        { "real as long", { kFieldRealValue }, { kFieldLongValue }, ext, "", 3 },
        { "date as alpha", { kFieldDateValue }, { kFieldAlpha }, dateBytes, Str(dateText), 0 },
        { "boolean as alpha", { kFieldBooleanValue }, { kFieldAlpha }, i16(1), Str(trueWord), 0 },
        { "alpha as long", { kFieldAlpha }, { kFieldLongValue }, P("a-12"), "", -12 },
        { "alpha as real", { kFieldAlpha }, { kFieldRealValue }, P("2.5"), "", 2.5 },
        { "alpha true word as boolean", { kFieldAlpha }, { kFieldBooleanValue }, P(Str(trueWord)), "", 1 },
        { "integer as long", { kFieldIntegerValue }, { kFieldLongValue }, i16(-7), "", -7 },
        { "eight-byte 5 as long", { kFieldInteger64 }, { kFieldLongValue }, i64(5), "", 5 },
        { "eight-byte as real", { kFieldInteger64 }, { kFieldRealValue }, i64(int64_t(1) << 40), "", double(int64_t(1) << 40) },
        { "eight-byte as alpha", { kFieldInteger64 }, { kFieldAlpha }, i64(-9000000000LL), "-9000000000", 0 },
        { "long as eight-byte", { kFieldLongValue }, { kFieldInteger64 }, i32(-70000), "", -70000 },
        { "alpha as eight-byte", { kFieldAlpha }, { kFieldInteger64 }, P("9000000001"), "", 9000000001.0 },
        { "long as date", { kFieldLongValue }, { kFieldDateValue }, i32(3), "", 0 },
    };
    for (const Case& c : cases) {
        Handle before = Array({ c.stored, { kFieldLongValue } });
        Handle now = Array({ c.declared, { kFieldLongValue } });
        Declare(now);
        Handle image = NewRecordImage(before);
        ASSERT_TRUE(SetRecordFieldBytes(image, 1, c.bytes.data(), int32_t(c.bytes.size()))) << c.what;
        Handle back = Reloaded(before, image, now);
        ASSERT_NE(nullptr, back) << c.what;
        // Decoding under the new structure leaves the entry in its old type, so the conversion
        // under test happens in ConvertFieldValue. Without this check a decoder that converted by
        // itself would pass unnoticed.
        ASSERT_EQ(c.stored.type, ImageEntry(back, 1).type) << c.what << ": the stored type stays";
        FieldValue v;
        ConvertFieldValue(1, back, 1, v);
        EXPECT_EQ(c.declared.type, v.type) << c.what;
        switch (c.declared.type) {
        case kFieldAlpha: EXPECT_EQ(c.text, Str(v.alpha)) << c.what; break;
        case kFieldRealValue: EXPECT_DOUBLE_EQ(c.number, v.real) << c.what; break;
        case kFieldIntegerValue:
        // Booleans share the 16-bit word member with integers, true being 1.
        case kFieldBooleanValue: EXPECT_EQ(int16_t(c.number), v.word) << c.what; break;
        case kFieldLongValue: EXPECT_EQ(int32_t(c.number), v.longValue) << c.what; break;
        case kFieldInteger64: EXPECT_EQ(int64_t(c.number), v.long8) << c.what; break;
        // The only date case expects the empty date, so the number column plays no part here.
        case kFieldDateValue: EXPECT_EQ(0, v.day + v.month + v.year) << c.what; break;
        default: break;
        }
        DisposeRecordBuffer(back);
        DisposeRecordBuffer(image);
    }
}

// Unlike the cases above, where the entry is checked to keep its stored type after decoding,
// reading a long declared as text changes the image itself. Long 4711 becomes the four characters
// "4711" and the entry's type becomes text.
TEST_F(FieldConversionTest, AFieldRetypedToTextIsRewrittenAsTextAndSavesAsOne)
{
    Handle before = Array({ { kFieldLongValue } });
    Handle now = Array({ { kFieldTextValue } });
    Declare(now);
    Handle image = NewRecordImage(before);
    int32_t v = 4711;
    SetRecordFieldBytes(image, 1, &v, 4);
    Handle back = Reloaded(before, image, now);
    FieldValue fv;
    // This read has to come before the second Reloaded, which encodes the image under the new
    // structure and so relies on the entry already being text.
    ConvertFieldValue(1, back, 1, fv);
    ASSERT_EQ(kFieldTextValue, fv.type);
    EXPECT_EQ(4, fv.size);
    EXPECT_EQ(kFieldTextValue, ImageEntry(back, 1).type);
    // Saved and loaded again the record holds a text field.
    Handle again = Reloaded(now, back, now);
    LanguageValueRecord value;
    EXPECT_EQ(noErr, GetFieldAsValue(1, again, 1, value, false));
    EXPECT_EQ(kLvText, value.type);
    EXPECT_EQ("4711", TextOfValue(value));
    ClearValue(value);
    DisposeRecordBuffer(again);
    DisposeRecordBuffer(back);
    DisposeRecordBuffer(image);
}

// The image holds three fields while the table declares five, as with a record stored before
// fields were added. A field the image lacks, or a null image, gives an empty value of the
// declared type, not an error.
TEST_F(FieldConversionTest, MissingBuffersAndFieldsReadEmpty)
{
    Handle small = Array({ { kFieldLongValue }, { kFieldLongValue }, { kFieldLongValue } });
    Handle now = Array({ { kFieldLongValue }, { kFieldLongValue }, { kFieldLongValue }, { kFieldAlpha },
                         { kFieldDateValue } });
    Declare(now);
    Handle image = NewRecordImage(small);
    FieldValue v;
    // A leftover day shows that the read clears the value: without the 9, a call that left it
    // untouched could pass.
    v.day = 9;
    ConvertFieldValue(1, image, 5, v);
    EXPECT_EQ(kFieldDateValue, v.type);
    EXPECT_EQ(0, v.day);
    ConvertFieldValue(1, nullptr, 4, v);
    EXPECT_EQ(kFieldAlpha, v.type);
    EXPECT_EQ(0, v.alpha[0]);
    // Starts as a long so that the date type seen afterwards must come from the field's
    // declaration.
    LanguageValueRecord value = MakeLong(3);
    EXPECT_EQ(noErr, GetFieldAsValue(1, nullptr, 5, value, false));
    EXPECT_EQ(kLvDate, value.type);
    // A picture whose data could not be read.
    Handle pictures = Array({ { kFieldPicture } });
    Declare(pictures);
    Handle p = NewRecordImage(pictures);
    FieldEntry e = ImageEntry(p, 1);
    // An offset of -30001 marks the picture as unreadable. The entry is changed in a local copy,
    // so it takes SetImageEntry to put it into the image.
    e.offset = -30001;
    SetImageEntry(p, 1, e);
    LanguageValueRecord picture;
    EXPECT_EQ(kPictureUnreadable, GetFieldAsValue(1, p, 1, picture, false));
    // Even with the error status the value is set up as a picture with no data, so a caller can
    // inspect or clear it.
    EXPECT_EQ(kLvPicture, picture.type);
    EXPECT_EQ(nullptr, picture.DataHandle());
    DisposeRecordBuffer(p);
    DisposeRecordBuffer(image);
}

// The last argument of GetFieldAsValue chooses between converting to the destination's present
// type (true) and letting the field decide the type (false).
TEST_F(FieldConversionTest, ValuesFromFieldsKeepTheDestinationTypeWhenAsked)
{
    Handle fa = Array({ { kFieldAlpha, 30 }, { kFieldRealValue }, { kFieldLongValue }, { kFieldInteger64 } });
    Declare(fa);
    Handle image = NewRecordImage(fa);
    std::vector<uint8_t> name = P("Jones");
    // The byte count includes the length byte, so "Jones" is stored as 6 bytes.
    SetRecordFieldBytes(image, 1, name.data(), int32_t(name.size()));
    uint8_t ext[10];
    HostDoubleToExtended80(2.75, ext, Extended80Order::LittleEndian);
    SetRecordFieldBytes(image, 2, ext, 10);
    int32_t l = 70000;
    SetRecordFieldBytes(image, 3, &l, 4);
    int64_t big = 5;
    SetRecordFieldBytes(image, 4, &big, 8);
    struct Case {
        int16_t field;
        LanguageValueRecord destination;
        bool keep;
        uint8_t type;
        double number;
    } cases[] = {
        { 1, MakeLong(0), false, kLvText, 0 },
        { 1, MakeFixedString(3, PString("")), true, kLvFixedString, 0 },
        { 2, MakeLong(0), true, kLvLong, 3 },
        { 2, MakeLong(0), false, kLvReal, 2.75 },
        { 3, MakeInteger(0), true, kLvInteger, int16_t(70000 & 0xFFFF) },
        { 3, MakeInteger(0), false, kLvReal, 70000 },
        { 4, MakeReal(0), false, kLvReal, 5 },
        { 4, MakeLong8(0), true, kLvLong8, 5 },
    };
    // The loop variable is not const because the destination is both the starting type and the
    // place the result is written.
    for (Case& c : cases) {
        EXPECT_EQ(noErr, GetFieldAsValue(1, image, c.field, c.destination, c.keep));
        EXPECT_EQ(c.type, c.destination.type) << c.field;
        if (c.type == kLvText)
            EXPECT_EQ("Jones", TextOfValue(c.destination));
        else if (c.type == kLvFixedString)
            EXPECT_EQ("Jon", Str(c.destination.FixedText()));
        else if (c.type == kLvReal)
            EXPECT_DOUBLE_EQ(c.number, c.destination.Real()) << c.field;
        else if (c.type == kLvLong)
            EXPECT_EQ(c.number, c.destination.Long());
        else if (c.type == kLvInteger)
            EXPECT_EQ(c.number, c.destination.Integer());
        else
            EXPECT_EQ(int64_t(c.number), c.destination.Long8());
        ClearValue(c.destination);
    }
    DisposeRecordBuffer(image);
}

// Assigns through the evaluator's operand calls, which work on the table's current record image.
// Each case gets a new image so that changed marks from one case cannot satisfy another.
TEST_F(FieldConversionTest, AssignmentsConvertByValueAndFieldType)
{
    Handle fa = Array({ { kFieldAlpha, 20 }, { kFieldIntegerValue }, { kFieldLongValue }, { kFieldTextValue },
                        { kFieldRealValue }, { kFieldDateValue }, { kFieldInteger64 } });
    Declare(fa);
    std::string hundred(100, 'x');
    struct Case {
        const char* what;
        int16_t field;
        LanguageValueRecord value;
        bool accepted;
        double expected; // read back as a real (numeric fields)
    };
    // A boolean goes into an integer as 1 or 0 but is refused by a long. Numbers too large are cut
    // to the low bits: 70,000 becomes 4,464 in an integer, and 2^32 + 9 becomes 9 in a long. Reals
    // round, 2.6 giving 3. Times into integers and dates into reals are refused. The 100
    // characters are cut to 20 by the alpha's width but stay whole in the text field.
    Case cases[] = {
        { "text into alpha", 1, MakeText(hundred.data(), 100), true, 0 },
        { "boolean true into integer", 2, MakeBoolean(true), true, 1 },
        { "boolean false into integer", 2, MakeBoolean(false), true, 0 },
        { "boolean into long", 3, MakeBoolean(true), false, 0 },
        { "real into integer", 2, MakeReal(2.6), true, 3 },
        { "long into integer", 2, MakeLong(70000), true, 70000 - 65536 },
        { "time into integer", 2, MakeTime(5), false, 0 },
        { "text into text", 4, MakeText(hundred.data(), 100), true, 0 },
        { "date into real", 5, MakeDate(1, 1, 2000), false, 0 },
        { "eight-byte into long", 3, MakeLong8((int64_t(1) << 32) + 9), true, 9 },
        { "eight-byte into real", 5, MakeLong8(int64_t(1) << 40), true, double(int64_t(1) << 40) },
        { "long into eight-byte", 7, MakeLong(-5), true, -5 },
        { "real into eight-byte", 7, MakeReal(1e12), true, 1e12 },
        { "date into date", 6, MakeDate(2, 3, 2004), true, 0 },
    };
    for (Case& c : cases) {
        Handle image = NewRecordImage(fa);
        ClearSavedMask(image);
        // The changed marks are zeroed first, so a mark found later can only come from the
        // assignment.
        std::memset(*image + kImChanged, 0, 64);
        TableState(1).image = image;
        TableState(1).modified = 0;
        int16_t status = AssignFieldOperand({ 1, c.field }, c.value);
        // The three checks go together: a refused assignment returns a nonzero status, leaves the
        // table unmodified and leaves the field unmarked.
        EXPECT_EQ(c.accepted, status == 0) << c.what;
        EXPECT_EQ(c.accepted, TableState(1).modified == 1) << c.what << ": marked only when stored";
        EXPECT_EQ(c.accepted, FieldChanged(image, c.field)) << c.what;
        if (c.accepted) {
            // Although it starts as a long, the value takes the type the field gives, so the
            // numeric cases below are read through Real().
            LanguageValueRecord back = MakeLong(0);
            ASSERT_EQ(noErr, ReadFieldOperand({ 1, c.field }, back));
            switch (c.field) {
            case 1: EXPECT_EQ(std::string(20, 'x'), TextOfValue(back)); break;
            case 4: EXPECT_EQ(hundred, TextOfValue(back)); break;
            case 6: EXPECT_EQ(2, back.Get<int16_t>(2)); break;
            default: EXPECT_EQ(c.expected, back.Real()) << c.what; break;
            }
            ClearValue(back);
        }
        // The assigned value stays with the test after the call, whether it was accepted or
        // refused.
        ClearValue(c.value);
        // Detached before disposal so that the table state never points at a freed image.
        TableState(1).image = nullptr;
        DisposeRecordBuffer(image);
    }
    // The loop has left table 1 without an image, so even a valid field number is refused.
    EXPECT_NE(0, AssignFieldOperand({ 1, 1 }, MakeLong(1))) << "no current record";
}

// PutValueInField does no conversion between types, unlike AssignFieldOperand: a real offered to a
// long field gives -1.
TEST_F(FieldConversionTest, PutValueTakesOnlyTheFieldsOwnType)
{
    Handle fa = Array({ { kFieldAlpha, 20 }, { kFieldBlob }, { kFieldLongValue } });
    Declare(fa);
    Handle image = NewRecordImage(fa);
    std::string long100(100, 'y');
    uint8_t s[256] = { 100 };
    std::memcpy(s + 1, long100.data(), 100);
    LanguageValueRecord alpha;
    std::memset(alpha.Bytes(), 0, sizeof alpha);
    alpha.type = kLvAlpha;
    // 81 bytes are the length byte and 80 characters. The copied length still says 100, so it is
    // set to 80 next. The field, declared 20 wide, then cuts the text again to 20.
    std::memcpy(alpha.Alpha(), s, 81);
    alpha.Alpha()[0] = 80;
    EXPECT_EQ(0, PutValueInField(1, image, 1, alpha));
    FieldValue v;
    ConvertFieldValue(1, image, 1, v);
    EXPECT_EQ(std::string(20, 'y'), Str(v.alpha));
    Handle bytes = TbHandleNew(3);
    std::memcpy(*bytes, "abc", 3);
    LanguageValueRecord blob;
    // The record is filled in by hand, so it is zeroed before type, size and handle are set.
    std::memset(blob.Bytes(), 0, sizeof blob);
    blob.type = kLvBlob;
    blob.Set<int32_t>(kLvDataSize, 3);
    blob.SetHandle(kLvDataHandle, bytes);
    EXPECT_EQ(0, PutValueInField(1, image, 2, blob));
    ConvertFieldValue(1, image, 2, v);
    ASSERT_EQ(3, v.size);
    EXPECT_EQ(0, std::memcmp(*v.handle, "abc", 3));
    EXPECT_EQ(-1, PutValueInField(1, image, 3, MakeReal(1)));
    // A missing image and a field number past the last of the three fields give the same -1 as a
    // wrong type.
    EXPECT_EQ(-1, PutValueInField(1, nullptr, 3, MakeLong(1)));
    EXPECT_EQ(-1, PutValueInField(1, image, 9, MakeLong(1)));
    ClearValue(blob);
    DisposeRecordBuffer(image);
}

TEST_F(FieldConversionTest, DisposingABufferFreesItsSubrecordChain)
{
    // Made directly and not through Array, so it is not in the fixture's list; the subtable field
    // below refers to it.
    Handle sub = NewFieldArray(0, { { kFieldAlpha } });
    Handle fa = Array({ { kFieldSubtable, 0, -1, 0, sub }, { kFieldLongValue } });
    Declare(fa);
    // The master-pointer block is made once, beyond the heap record's spare ones.
    std::vector<Handle> warm;
    for (int i = 0; i < 16; ++i)
        warm.push_back(NewCacheHandle(8, kCacheKindSort));
    for (Handle h : warm)
        DisposeCacheHandle(h);
    // Taken after the arrays and the warm-up handles, because the last check compares free bytes
    // exactly and any lasting allocation in between would upset it.
    uint32_t freeBefore = CacheFreeBytes();
    Handle image = NewRecordImage(fa);
    std::vector<Handle> subrecords;
    for (int k = 0; k < 4; ++k) {
        Handle s = NewRecordImage(sub);
        std::vector<uint8_t> line = P("line " + std::to_string(k));
        SetRecordFieldBytes(s, 1, line.data(), int32_t(line.size()));
        // Once appended, a subrecord belongs to the image's chain, so the test does not dispose of
        // it separately.
        ASSERT_TRUE(AppendSubrecord(image, 1, s));
        subrecords.push_back(s);
    }
    // The subtable field gives the first subrecord of the chain; a field of another type gives
    // null. The current subrecord is set separately and may be any link, here the third.
    EXPECT_EQ(subrecords[0], GetSubtableFieldHandle(image, 1));
    EXPECT_EQ(nullptr, GetSubtableFieldHandle(image, 2));
    EXPECT_TRUE(SetCurrentSubrecord(image, 1, subrecords[2]));
    EXPECT_EQ(subrecords[2], GetCurrentSubrecord(image, 1));
    std::memset(*image + kImChanged, 0, 64);
    // The last subrecord is the one cleared and checked, so marking must have followed the chain
    // to its end.
    std::memset(*subrecords[3] + kImChanged, 0, 64);
    EXPECT_FALSE(AnyFieldChanged(subrecords[3]));
    MarkAllFieldsChanged(image);
    EXPECT_TRUE(FieldChanged(subrecords[3], 1)) << "subrecords are marked too";
    // The current subrecord is reset while the one it names still exists.
    SetCurrentSubrecord(image, 1, nullptr);
    DisposeRecordBuffer(image);
    EXPECT_EQ(freeBefore, CacheFreeBytes()) << "every subrecord and its alpha went with the buffer";
}

} // namespace
