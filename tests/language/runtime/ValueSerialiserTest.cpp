/*
 * Checks that language values survive two byte forms: the value record, in machine order with a
 * swap on request, and the variables-document record, which is big-endian. Maker functions build
 * the values, the writers append bytes to a vector, and the readers move a position past the
 * record on success and leave it on failure. Values that own handles are compared by writing them
 * a second time, since bytes can be compared where handle numbers cannot. The fixture compares the
 * number of live handles before and after a test, so a value that is made must also be cleared.
 */
#include "language/runtime/ValueSerialiser.h"

#include "language/commands/PointerValues.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The handle count is a second check on top of the test bodies: a reader that drops a half-built
// value, or a test that forgets ClearValue, shows up in TearDown.
class ValueSerialiserTest : public ::testing::Test {
protected:
    void SetUp() override { fLive = TbHandleCountLive(); }
    void TearDown() override { EXPECT_EQ(TbHandleCountLive(), fLive) << "handles leaked or freed twice"; }
    uint32_t fLive = 0;
};

// The caller owns the result; in this file it goes into a value or an array element and is freed
// with it by ClearValue.
Handle HandleOf(const std::string& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

LanguageValueRecord Sized(uint8_t type, const std::string& bytes)
{
    LanguageValueRecord v = MakeUndefined();
    v.type = type;
    v.Set<int32_t>(kLvDataSize, int32_t(bytes.size()));
    v.SetHandle(kLvDataHandle, HandleOf(bytes));
    return v;
}

// An array of `count` + 1 elements of `size` bytes from the filler.
LanguageValueRecord Array(uint8_t type, int32_t count, int32_t size, const std::function<void(uint8_t*, int32_t)>& fill)
{
    LanguageValueRecord v = MakeUndefined();
    v.type = type;
    v.Set<int32_t>(kLvArrayCount, count);
    v.Set<int16_t>(kLvArrayCurrent, 1);
    // Zeroed storage lets a filler return early: an empty text, or row 0 of a two-dimensional
    // array, stays a run of zero bytes with no handle in it.
    Handle h = TbHandleNewZeroed(size * (count + 1));
    // The bound is inclusive because element 0 is stored as well: a count of 3 with 8-byte reals
    // takes 32 bytes.
    for (int32_t i = 0; i <= count; ++i)
        fill(reinterpret_cast<uint8_t*>(*h) + i * size, i);
    v.SetHandle(kLvDataHandle, h);
    return v;
}

// The first string is element 0, so the list must hold at least that one, and the count is one
// less than its size: four strings make an array of 3.
LanguageValueRecord TextArray(const std::vector<std::string>& texts)
{
    return Array(kLvTextArray, int32_t(texts.size()) - 1, 6, [&](uint8_t* e, int32_t i) {
        const std::string& t = texts[size_t(i)];
        if (t.empty())
            return;
        const int16_t n = int16_t(t.size());
        // An element is 6 bytes, a two-byte length and a four-byte handle number, so the handle is
        // stored in its 32-bit form and not as a pointer.
        const uint32_t h = TbHandleTo32(HandleOf(t));
        std::memcpy(e, &n, 2);
        std::memcpy(e + 2, &h, 4);
    });
}

// Every kind a variable can hold, with data in its handles.
std::vector<std::pair<std::string, std::function<LanguageValueRecord()>>> Values()
{
    // The table holds makers and not values, so two passes over it share no handles; whoever calls
    // a maker clears what it returns.
    return {
        { "real", [] { return MakeReal(-1234.5625); } },
        { "integer", [] { return MakeInteger(-2); } },
        { "long", [] { return MakeLong(0x12345678); } },
        { "time", [] { return MakeTime(45296); } },
        { "eight-byte", [] { return MakeLong8(-0x123456789ALL); } },
        { "boolean", [] { return MakeBoolean(true); } },
        { "date", [] { return MakeDate(31, 12, 2026); } },
        { "alpha", [] { return MakeAlpha(PString("alpha")); } },
        { "fixed", [] { return MakeFixedString(20, PString("abc")); } },
        { "text", [] { return MakeText("a longer text\rwith a return", 27); } },
        { "empty text", [] { return MakeText("", 0); } },
        { "blob", [] { return Sized(kLvBlob, std::string("\0\1\2\3\xff", 5)); } },
        { "picture", [] { return Sized(kLvPicture, std::string(40, '\x11')); } },
        { "undefined", [] { return MakeUndefined(); } },
        { "pointer to a variable",
          [] {
              PointerTarget t;
              t.name = "vTarget";
              t.element = 3;
              t.scope = 1;
              return MakePointerValue(t);
          } },
        { "pointer to a field",
          [] {
              PointerTarget t;
              t.variable = false;
              t.table = 2;
              t.field = 5;
              return MakePointerValue(t);
          } },
        { "real array",
          [] { return Array(kLvRealArray, 3, 8, [](uint8_t* e, int32_t i) { const double d = i * 1.5; std::memcpy(e, &d, 8); }); } },
        { "integer array",
          [] { return Array(kLvIntegerArray, 2, 2, [](uint8_t* e, int32_t i) { const int16_t n = int16_t(-i); std::memcpy(e, &n, 2); }); } },
        { "long array",
          [] { return Array(kLvLongArray, 2, 4, [](uint8_t* e, int32_t i) { const int32_t n = i << 20; std::memcpy(e, &n, 4); }); } },
        { "date array",
          [] { return Array(kLvDateArray, 1, 6, [](uint8_t* e, int32_t i) { const int16_t d[3] = { int16_t(i), 2, 2027 }; std::memcpy(e, d, 6); }); } },
        { "text array", [] { return TextArray({ "", "one", "", "three" }); } },
        { "blob array",
          [] {
              return Array(kLvBlobArray, 2, 4, [](uint8_t* e, int32_t i) {
                  // Element 0 stays without a handle and the others differ in size: element 1 is
                  // bbb, element 2 is cccccc.
                  const uint32_t h = i == 0 ? 0 : TbHandleTo32(HandleOf(std::string(size_t(i) * 3, char('a' + i))));
                  std::memcpy(e, &h, 4);
              });
          } },
        { "string array",
          [] {
              LanguageValueRecord v = MakeUndefined();
              v.type = kLvStringArray;
              v.Set<int32_t>(kLvArrayCount, 2);
              // A string array puts a two-byte element width ahead of its elements: 2 + 3 * 10 =
              // 32 bytes for elements 0 to 2, with element 1 at offset 12.
              Handle h = TbHandleNewZeroed(2 + 3 * 10);
              const int16_t width = 10;
              std::memcpy(*h, &width, 2);
              std::memcpy(*h + 12, "\3abc", 4);
              v.SetHandle(kLvDataHandle, h);
              return v;
          } },
        { "boolean array",
          [] {
              LanguageValueRecord v = MakeUndefined();
              v.type = kLvBooleanArray;
              // Elements 0 to 9 are ten bits, which need two bytes; the pattern goes into the
              // second one, so losing that byte would show.
              v.Set<int32_t>(kLvArrayCount, 9);
              Handle h = TbHandleNewZeroed(2);
              (*h)[1] = 0x3;
              v.SetHandle(kLvDataHandle, h);
              return v;
          } },
        { "pointer array",
          [] {
              return Array(kLvPointerArray, 1, kPointerBlockSize, [](uint8_t* e, int32_t i) {
                  PointerTarget t;
                  t.name = "v" + std::to_string(i);
                  EncodePointerBlock(t, e);
              });
          } },
        { "two-dimensional array",
          [] {
              return Array(kLvTwoDArray, 2, kLanguageValueSize, [](uint8_t* e, int32_t i) {
                  if (i == 0)
                      return;
                  // The row's record is copied byte for byte and its handle goes with it, so the
                  // outer array becomes the owner; clearing row here as well would free the text
                  // twice.
                  LanguageValueRecord row = TextArray({ "", "row " + std::to_string(i) });
                  std::memcpy(e, &row, kLanguageValueSize);
              });
          } },
    };
}

std::vector<uint8_t> Record(const LanguageValue& v)
{
    std::vector<uint8_t> out;
    EXPECT_TRUE(WriteValueRecord(v, out));
    return out;
}

// A record read back holds the same bytes: written again, it is the same record.
TEST_F(ValueSerialiserTest, EveryKindReadsBackAsItWasWritten)
{
    for (const auto& [name, make] : Values()) {
        SCOPED_TRACE(name);
        LanguageValueRecord v = make();
        const std::vector<uint8_t> bytes = Record(v);
        std::vector<uint8_t> padded = bytes;
        padded.push_back(0xEE); // a reader stops at the record's end
        size_t pos = 0;
        LanguageValueRecord back;
        // The fourth argument asks for a byte swap; false means the bytes are in this machine's
        // order.
        ASSERT_TRUE(ReadValueRecord(padded.data(), padded.size(), &pos, false, back));
        EXPECT_EQ(pos, bytes.size());
        EXPECT_EQ(back.type, v.type);
        EXPECT_EQ(Record(back), bytes);
        // ValuesDiffer is asked about the plain kinds alone; for texts, blobs, pictures, pointers
        // and arrays the rewritten bytes above are the comparison.
        if (v.type != kLvUndefined && !IsArrayType(v.type) && v.type != kLvText && v.type != kLvBlob &&
            v.type != kLvPicture && v.type != kLvPointer) {
            EXPECT_FALSE(ValuesDiffer(v, back));
        }
        // The two values own separate handles, so both are cleared.
        ClearValue(v);
        ClearValue(back);
    }
}

// Every cut of a record fails, leaving the position and allocating nothing that stays.
TEST_F(ValueSerialiserTest, ACutRecordFailsCleanly)
{
    for (const auto& [name, make] : Values()) {
        SCOPED_TRACE(name);
        LanguageValueRecord v = make();
        const std::vector<uint8_t> bytes = Record(v);
        ClearValue(v);
        // Cut 0 is empty input and the last cut lacks one byte. In an array of texts a cut can
        // fall after some elements have handles; the reader itself has to free those, as back is
        // not cleared here.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            size_t pos = 0;
            LanguageValueRecord back;
            EXPECT_FALSE(ReadValueRecord(bytes.data(), cut, &pos, false, back)) << "cut at " << cut;
            EXPECT_EQ(pos, 0u);
            EXPECT_EQ(back.type, kLvUndefined);
        }
    }
}

// Counts that claim more than the bytes hold are refused before anything is allocated.
TEST_F(ValueSerialiserTest, DamagedCountsAreRefused)
{
    // The bytes follow a little-endian machine: kind, a zero byte, then the count, low byte first,
    // so 0x00 0x80 0x00 0x00 is a text of 32768. The boolean row reads as count 20, current row 0
    // and a data size of 1, while elements 0 to 20 need three bytes.
    const std::vector<std::vector<uint8_t>> damaged = {
        { kLvText, 0, 0xff, 0xff, 0xff, 0x7f, 'a' },          // a text of 2 GB
        { kLvText, 0, 0x00, 0x80, 0x00, 0x00 },               // over the text limit
        { kLvBlob, 0, 0xff, 0xff, 0xff, 0xff },               // a negative size
        { kLvRealArray, 0, 0xff, 0xff, 0xff, 0x0f, 0, 0 },    // 268 million reals
        { kLvTextArray, 0, 0xff, 0xff, 0xff, 0x7f, 0, 0 },    // the largest count
        { kLvStringArray, 0, 1, 0, 0, 0, 0, 0, 0, 0 },        // element width 0
        { kLvBooleanArray, 0, 20, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0 }, // 21 bits in one byte
        { kLvFixedString, 0, 0, 1, 3, 'a', 'b', 'c' },        // capacity 256
        { kLvFixedString, 0, 2, 0, 3, 'a', 'b', 'c' },        // longer than its capacity
        { kLvPointer, 0, 7 },                                 // neither block nor none
        { kLvCompositePicture, 0 },
        { 27, 0 },
        { kLvTwoDArray, 0, 1, 0, 0, 0, 0, 0, kLvTwoDArray, 0 }, // rows that nest arrays
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        size_t pos = 0;
        LanguageValueRecord back;
        EXPECT_FALSE(ReadValueRecord(damaged[i].data(), damaged[i].size(), &pos, false, back)) << "case " << i;
        EXPECT_EQ(pos, 0u);
    }
}

// A record written on a machine of the other byte order reads the same once swapped.
TEST_F(ValueSerialiserTest, TheOtherByteOrderReadsTheSameAfterTheSwap)
{
    // Big-endian bytes made by hand: the swap is checked against bytes it did not write.
    const std::vector<uint8_t> longBE = { kLvLong, 0, 0x12, 0x34, 0x56, 0x78 };
    const std::vector<uint8_t> textBE = { kLvText, 0, 0, 0, 0, 3, 'a', 'b', 'c' };
    const std::vector<uint8_t> dateBE = { kLvDate, 0, 0, 31, 0, 12, 0x07, 0xEA };
    // Count 1 in four bytes, current row 1 in two, then elements 0 and 1 as words, where 0xfffe is
    // -2. The elements have to be swapped too, not just the count.
    const std::vector<uint8_t> arrayBE = { kLvIntegerArray, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0xff, 0xfe };
    size_t pos = 0;
    LanguageValueRecord back;
    // Passing true asks for the swap, which gives these values on a little-endian machine.
    ASSERT_TRUE(ReadValueRecord(longBE.data(), longBE.size(), &pos, true, back));
    EXPECT_EQ(back.Long(), 0x12345678);
    pos = 0;
    ASSERT_TRUE(ReadValueRecord(textBE.data(), textBE.size(), &pos, true, back));
    EXPECT_EQ(back.TextCount(), 3);
    EXPECT_EQ(std::string(*back.TextHandle(), 3), "abc");
    ClearValue(back);
    pos = 0;
    ASSERT_TRUE(ReadValueRecord(dateBE.data(), dateBE.size(), &pos, true, back));
    EXPECT_FALSE(ValuesDiffer(back, MakeDate(31, 12, 2026)));
    pos = 0;
    ASSERT_TRUE(ReadValueRecord(arrayBE.data(), arrayBE.size(), &pos, true, back));
    EXPECT_EQ(back.ArrayCount(), 1);
    EXPECT_EQ(back.ArrayCurrent(), 1);
    int16_t element = 0;
    std::memcpy(&element, *back.DataHandle() + 2, 2);
    EXPECT_EQ(element, -2);
    ClearValue(back);
}

// --- Variables documents -------------------------------------------------------------

TEST_F(ValueSerialiserTest, DocumentRecordsHaveTheirBigEndianLayout)
{
    struct Case {
        const char* name;
        std::function<LanguageValueRecord()> make;
        std::vector<uint8_t> bytes;
    };
    // Some kinds are narrowed on the way out: an integer goes as a long (258 becomes 0 0 1 2), an
    // alpha as a text, and an array as its kind alone. The real takes ten bytes in extended
    // format, where 1.0 has the exponent word 0x3fff and then 0x80.
    const std::vector<Case> cases = {
        { "fixed string of capacity 20", [] { return MakeFixedString(20, PString("abc")); },
          [] {
              std::vector<uint8_t> b = { 24, 0, 0, 20, 3, 'a', 'b', 'c' };
              // The whole buffer is written, not just three characters: 4 bytes up to the
              // capacity, then a length byte and 20 characters, 25 in all.
              b.resize(4 + 21, 0);
              return b;
          }() },
        { "long", [] { return MakeLong(-2); }, { 9, 0, 0xff, 0xff, 0xff, 0xfe } },
        { "integer as a long", [] { return MakeInteger(258); }, { 9, 0, 0, 0, 1, 2 } },
        { "time", [] { return MakeTime(3600); }, { 11, 0, 0, 0, 0x0e, 0x10 } },
        { "text", [] { return MakeText("abc", 3); }, { 2, 0, 0, 3, 'a', 'b', 'c' } },
        { "alpha as a text", [] { return MakeAlpha(PString("xy")); }, { 2, 0, 0, 2, 'x', 'y' } },
        { "date", [] { return MakeDate(2, 3, 2027); }, { 4, 0, 0, 2, 0, 3, 0x07, 0xEB } },
        { "boolean", [] { return MakeBoolean(true); }, { 6, 0, 1, 0 } },
        { "real 1.0", [] { return MakeReal(1.0); }, { 1, 0, 0x3f, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0 } },
        { "blob", [] { return Sized(kLvBlob, "\1\2"); }, { 30, 0, 0, 0, 0, 2, 1, 2 } },
        { "real array: the kind alone", [] { return Array(kLvRealArray, 1, 8, [](uint8_t*, int32_t) {}); }, { 14, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageValueRecord v = c.make();
        std::vector<uint8_t> out;
        WriteVariablesDocumentRecord(v, out);
        EXPECT_EQ(out, c.bytes);
        size_t pos = 0;
        LanguageValueRecord back;
        const DocumentRecordRead r = ReadVariablesDocumentRecord(out.data(), out.size(), &pos, back);
        EXPECT_EQ(pos, out.size());
        // An array record has no elements to restore, so the reader moves past its two bytes and
        // answers kNoValue.
        if (IsArrayType(v.type)) {
            EXPECT_EQ(r, DocumentRecordRead::kNoValue);
        } else {
            ASSERT_EQ(r, DocumentRecordRead::kValue);
            // Comparing bytes and not kinds allows for the narrowing: an integer comes back as a
            // long and still writes the same record.
            std::vector<uint8_t> again;
            WriteVariablesDocumentRecord(back, again);
            EXPECT_EQ(again, out);
        }
        ClearValue(v);
        ClearValue(back);
    }
    std::vector<uint8_t> end;
    WriteVariablesDocumentEnd(end);
    size_t pos = 0;
    LanguageValueRecord back;
    EXPECT_EQ(ReadVariablesDocumentRecord(end.data(), end.size(), &pos, back), DocumentRecordRead::kEnd);
}

TEST_F(ValueSerialiserTest, CutAndOversizedDocumentRecordsAreDamaged)
{
    // Lengths are big-endian here: 0x7d01 is 32001, one over the limit, and the blob claims
    // 0x7fffffff bytes with one present.
    const std::vector<std::vector<uint8_t>> damaged = {
        { 9, 0, 0, 0 },                       // a long cut short
        { 2, 0, 0, 5, 'a', 'b' },             // a text longer than what remains
        { 2, 0, 0x7d, 0x01 },                 // a text over 32,000 characters
        { 30, 0, 0x7f, 0xff, 0xff, 0xff, 1 }, // a blob larger than the document
        { 10, 0, 0, 0, 0, 12, 0, 1 },         // a picture cut in its header
        { 24, 0, 0, 20, 3, 'a' },             // a fixed string without its buffer
        { 24, 0, 1, 0 },                      // capacity 256
        { 1, 0, 0x3f, 0xff },                 // a real cut short
        { 4 },                                // no filler byte
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        size_t pos = 0;
        // back starts as a long, so the check below proves that a failed read resets it to
        // undefined.
        LanguageValueRecord back = MakeLong(7);
        EXPECT_EQ(ReadVariablesDocumentRecord(damaged[i].data(), damaged[i].size(), &pos, back),
                  DocumentRecordRead::kDamaged)
            << "case " << i;
        EXPECT_EQ(pos, 0u);
        EXPECT_EQ(back.type, kLvUndefined);
    }
}

// The picture header's five words travel big-endian and come back in this machine's order.
TEST_F(ValueSerialiserTest, APictureHeaderIsSwappedInTheDocument)
{
    std::string picture(14, '\0');
    // The header takes ten of the 14 bytes. The x at offset 12 lies past it and has to come
    // through unswapped.
    const int16_t words[5] = { 14, 1, 2, 30, 40 };
    std::memcpy(picture.data(), words, 10);
    picture[12] = 'x';
    LanguageValueRecord v = Sized(kLvPicture, picture);
    std::vector<uint8_t> out;
    WriteVariablesDocumentRecord(v, out);
    // Kind, filler and a four-byte size come first, so the header starts at 6 and its fourth word,
    // 30, at 6 + 3 * 2 = 12, high byte first.
    ASSERT_EQ(out.size(), 2u + 4u + 14u);
    EXPECT_EQ(out[6], 0);
    EXPECT_EQ(out[7], 14);
    EXPECT_EQ(out[12], 0);
    EXPECT_EQ(out[13], 30);
    size_t pos = 0;
    LanguageValueRecord back;
    ASSERT_EQ(ReadVariablesDocumentRecord(out.data(), out.size(), &pos, back), DocumentRecordRead::kValue);
    ASSERT_EQ(back.DataSize(), 14);
    EXPECT_EQ(std::string(*back.DataHandle(), 14), picture);
    ClearValue(v);
    ClearValue(back);
}

} // namespace
