/*
 * Checks how VEngineObject stores itself, reads itself back and shapes values for display. Helpers
 * write an object to a handle stream in a chosen byte order and carry its display format in and
 * out as Mac text. The tests compare stored bytes with hand-laid ones, give the reader older and
 * damaged forms, and shape booleans and a number.
 */
#include "framework/core/VEngineObject.h"

#include "framework/core/VEngine.h"
#include "framework/core/VScalars.h"
#include "framework/core/VTextForms.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VPtrStream.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<uint8_t> BytesOf(Handle h) { return std::vector<uint8_t>(*h, *h + TbHandleGetSize(h)); }

// An object of the stream's stored form, written in one byte order.
std::vector<uint8_t> Stored(VEngineObject& object, bool bigEndian)
{
    // The stream writes through &h, so h is read only after CloseWriting, and its bytes are copied
    // out before the handle is disposed.
    Handle h = nullptr;
    VHandleStream stream(&h);
    EXPECT_EQ(0, stream.OpenWriting());
    if (bigEndian)
        stream.SetByteOrders(kStreamOrderBig, kStreamOrderNative);
    EXPECT_EQ(0, object.WriteToStream(&stream, 0));
    EXPECT_EQ(0, stream.CloseWriting(true));
    std::vector<uint8_t> bytes = BytesOf(h);
    TbHandleDispose(h);
    return bytes;
}

std::string FormatOf(const VEngineObject& o)
{
    VStr<255> s;
    o.GetDisplayFormat(s);
    uint8_t p[256];
    s.ToPString(p, 255, kCharSetMac);
    return std::string(reinterpret_cast<char*>(p + 1), p[0]);
}

void SetFormat(VEngineObject& o, const char* text)
{
    VStr<255> s;
    s.FromBytes(reinterpret_cast<const uint8_t*>(text), 0, int32_t(std::strlen(text)), kCharSetMac);
    o.SetDisplayFormat(s);
}

TEST(VEngineObjectTest, TheStoredFormReadsTheSameInEitherByteOrder)
{
    const uint8_t formula[] = {7, 8, 9};
    Handle object = TbHandleNew(3);
    std::memcpy(*object, formula, 3);
    VEngineObject source(object, false);
    SetFormat(source, "###,##0.00");
    source.SetDateFormat(4);
    source.SetTimeFormat(2);
    for (bool big : {false, true}) {
        const std::vector<uint8_t> bytes = Stored(source, big);
        ASSERT_GE(bytes.size(), 4u);
        // The code is stored as one 32-bit number, so a little-endian host writes its characters
        // reversed. That is how a reader can tell the order of the rest.
        EXPECT_EQ(0, std::memcmp(bytes.data(), big ? "5OBJ" : "JBO5", 4)) << big;
        // Read by a stream of the host's order, whatever order wrote it.
        VEngineObject back(bytes.data(), int32_t(bytes.size()));
        EXPECT_EQ(4, back.GetDateFormat()) << big;
        EXPECT_EQ(2, back.GetTimeFormat()) << big;
        EXPECT_EQ("###,##0.00", FormatOf(back)) << big;
        ASSERT_NE(nullptr, back.GetObjectHandle()) << big;
        EXPECT_EQ(std::vector<uint8_t>(formula, formula + 3), BytesOf(back.GetObjectHandle())) << big;
    }
    // Big-endian bytes laid out one by one: code, table, field, the two formats.
    const std::vector<uint8_t> big = Stored(source, true);
    // Table and field are 0 because the source was never given any; the date format 4 and the time
    // format 2 take one byte each, which makes 10 bytes.
    EXPECT_EQ((std::vector<uint8_t>{'5', 'O', 'B', 'J', 0, 0, 0, 0, 4, 2}),
              std::vector<uint8_t>(big.begin(), big.begin() + 10));
}

TEST(VEngineObjectTest, TheOlderCodeKeepsOneNumberForEitherFormat)
{
    // The stored number is 100 plus a date format or 200 plus a time format: 198 gives date 98,
    // 203 gives time 3, and 99 lies below both ranges and gives neither.
    struct Row {
        int16_t stored;
        uint8_t date, time;
    } rows[] = {{104, 4, 0}, {198, 98, 0}, {203, 0, 3}, {298, 0, 98}, {99, 0, 0}, {250 - 1, 0, 49}};
    for (const Row& row : rows) {
        std::vector<uint8_t> b = {'9', 'O', 'B', 'J', 0, 3, 0, 5, uint8_t(row.stored >> 8), uint8_t(row.stored),
                                  0, 0, 0, 0, 0, 0, 0, 0};
        // Read big-endian: the reader switches from the host's order by the code.
        VEngineObject o(b.data(), int32_t(b.size()));
        int16_t table = 0, field = 0;
        o.GetTableField(&table, &field);
        EXPECT_EQ(3, table) << row.stored;
        EXPECT_EQ(5, field) << row.stored;
        EXPECT_EQ(row.date, o.GetDateFormat()) << row.stored;
        EXPECT_EQ(row.time, o.GetTimeFormat()) << row.stored;
    }
}

TEST(VEngineObjectTest, ADamagedStoredObjectChangesNothing)
{
    // Date format 1 differs from the 2 in the damaged bytes, so a reader that kept fields as it
    // went would show up when a later field fails.
    VEngineObject o;
    SetFormat(o, "kept");
    o.SetDateFormat(1);
    // The last two rows fail at the handle length, which reads as 0x7f000000 with one byte left
    // and as -16 with none left.
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"another code", {'X', 'O', 'B', 'J', 0, 1, 0, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"cut after the field", {'5', 'O', 'B', 'J', 0, 1, 0, 1}},
        {"a handle longer than the data", {'5', 'O', 'B', 'J', 0, 1, 0, 1, 2, 2, 0, 0, 0, 0, 0x7f, 0, 0, 0, 1}},
        {"a negative handle length", {'5', 'O', 'B', 'J', 0, 1, 0, 1, 2, 2, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xf0}},
    };
    for (const Row& row : rows) {
        VPtrStream stream(row.bytes.data(), int32_t(row.bytes.size()));
        ASSERT_EQ(0, stream.OpenReading());
        EXPECT_NE(0, o.ReadFromStream(&stream, 0)) << row.what;
        EXPECT_EQ("kept", FormatOf(o)) << row.what;
        EXPECT_EQ(1, o.GetDateFormat()) << row.what;
        stream.CloseReading();
    }
}

TEST(VEngineObjectTest, BooleansShowTheirFormatsTexts)
{
    // The true text stands before the semicolon and the false text after it. Without a semicolon
    // false shows nothing, and an empty format falls back to True and False.
    struct Row {
        const char* format;
        bool value;
        const char* text;
    } rows[] = {
        {"yes;no", true, "yes"}, {"yes;no", false, "no"}, {"on", true, "on"},
        {"on", false, ""},       {"", true, "True"},      {"", false, "False"},
    };
    for (const Row& row : rows) {
        VEngineObject o;
        SetFormat(o, row.format);
        // ShapeValue is given a new value and returns a string in its place; the test holds and
        // frees only the returned pointer.
        std::unique_ptr<VValue> shaped(o.ShapeValue(new VBoolean(row.value)));
        ASSERT_NE(nullptr, shaped);
        EXPECT_EQ(kValueString, shaped->GetKind());
        EXPECT_EQ(row.text, ValueText(*shaped)) << row.format << " " << row.value;
    }
    VEngineObject o;
    std::unique_ptr<VValue> number(o.ShapeValue(new VLong(42)));
    EXPECT_EQ("42", ValueText(*number)) << "a number without a format is its text";
}

} // namespace
