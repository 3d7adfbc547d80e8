/*
 * Checks the tagged value records of the language: conversion between types, copying and clearing
 * of the kinds that own handles, and the passage to framework values and back. The fixture notes
 * the number of live handles before a test and expects the same number afterwards, so a test has
 * to clear what it made, and a shared or forgotten handle shows up as a wrong count. Arrays are
 * laid out by hand in handle memory, which lets the tests look at the element handles themselves.
 */
#include "language/runtime/LanguageValue.h"

#include "framework/core/VScalars.h"
#include "framework/core/VValue.h"
#include "framework/memory/LastError.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Counts live handles so that every test can show it frees what it made.
class LanguageValueTest : public ::testing::Test {
protected:
    void SetUp() override { fLive = TbHandleCountLive(); }
    void TearDown() override { EXPECT_EQ(TbHandleCountLive(), fLive) << "handles leaked or freed twice"; }
    // The count TearDown compares against. A test that causes allocations meant to stay must take
    // it again once they are made.
    uint32_t fLive = 0;
};

// A value that is not a string gives an empty result, since GetValueText then sets the length byte
// to 0.
std::string TextOf(const LanguageValue& v)
{
    uint8_t s[256];
    GetValueText(v, s);
    return std::string(reinterpret_cast<char*>(s + 1), s[0]);
}

// The list starts with element zero, which the array count leaves out: four entries give a count
// of 3. Each slot has 6 bytes, a 16-bit length followed by a 32-bit handle number, and a null
// entry leaves its slot zeroed, with no handle. The caller owns the result and frees it with
// ClearValue.
LanguageValueRecord TextArray(const std::vector<const char*>& elements)
{
    LanguageValueRecord a;
    a.type = kLvTextArray;
    int32_t n = int32_t(elements.size()) - 1;
    Handle h = TbHandleNewZeroed(6 * (n + 1));
    for (int32_t i = 0; i <= n; ++i) {
        if (!elements[size_t(i)])
            continue;
        int16_t count = int16_t(std::strlen(elements[size_t(i)]));
        Handle t = TbHandleNew(count);
        std::memcpy(*t, elements[size_t(i)], size_t(count));
        // The slot has room for 32 bits only, so it holds the handle's number and not the pointer.
        // TextElementHandle turns it back.
        uint32_t slot = TbHandleTo32(t);
        std::memcpy(*h + 6 * i, &count, 2);
        // With a stride of 6 the number is not always aligned to 4 bytes, hence memcpy and not a
        // cast.
        std::memcpy(*h + 6 * i + 2, &slot, 4);
    }
    a.Set<int32_t>(kLvArrayCount, n);
    a.SetHandle(kLvDataHandle, h);
    return a;
}

Handle TextElementHandle(const LanguageValue& a, int32_t i)
{
    uint32_t slot;
    std::memcpy(&slot, *a.DataHandle() + 6 * i + 2, 4);
    return TbHandleFrom32(slot);
}

TEST_F(LanguageValueTest, NumericConversionsByDestination)
{
    struct Case {
        const char* what;
        LanguageValueRecord source;
        uint8_t destination;
        // Whether booleans may be converted to and from numbers. The strict cases with a boolean
        // on one side fail, the loose ones succeed.
        bool loose;
        bool ok;
        // A double holds each expected result exactly. 70000 less 65536 leaves 4464, and 2^53 + 1
        // lies halfway between two doubles and goes to the even one, 2^53. For a failing case the
        // field is not compared.
        double expected;
    } cases[] = {
        {"long 70000 to integer keeps the low 16 bits", MakeLong(70000), kLvInteger, false, true, 4464},
        {"real 2.5 to integer rounds to even", MakeReal(2.5), kLvInteger, false, true, 2},
        {"real 3.5 to long", MakeReal(3.5), kLvLong, false, true, 4},
        {"integer -3 to long sign-extends", MakeInteger(-3), kLvLong, false, true, -3},
        {"boolean to real needs loose", MakeBoolean(true), kLvReal, false, false, 0},
        {"boolean to real, loose", MakeBoolean(true), kLvReal, true, true, 1.0},
        {"false to real, loose", MakeBoolean(false), kLvReal, true, true, 0.0},
        {"real to boolean, loose", MakeReal(0.4), kLvBoolean, true, true, 0},
        {"real to boolean, strict", MakeReal(1), kLvBoolean, false, false, 0},
        {"long 5 to eight-byte keeps 5", MakeLong(5), kLvLong8, false, true, 5},
        {"time to eight-byte", MakeTime(-86400), kLvLong8, false, true, -86400},
        {"eight-byte to long keeps the low 32 bits", MakeLong8(0x100000007LL), kLvLong, false, true, 7},
        {"eight-byte to integer keeps the low 16 bits", MakeLong8(70000), kLvInteger, false, true, 4464},
        {"eight-byte to real is the nearest double", MakeLong8((1LL << 53) + 1), kLvReal, false, true, 9007199254740992.0},
        {"real to eight-byte keeps 64 bits", MakeReal(6e12 + 0.5), kLvLong8, false, true, 6e12},
        {"NaN to eight-byte is 0", MakeReal(std::nan("")), kLvLong8, false, true, 0},
        {"1e30 to eight-byte is 0", MakeReal(1e30), kLvLong8, false, true, 0},
        {"boolean to eight-byte, loose", MakeBoolean(true), kLvLong8, true, true, 1},
        {"eight-byte to boolean, loose", MakeLong8(1LL << 40), kLvBoolean, true, true, 1},
        {"text to long fails", MakeAlpha(reinterpret_cast<ConstStringPtr>("\x01" "5")), kLvLong, true, false, 0},
    };
    for (Case& c : cases) {
        LanguageValueRecord d;
        // The destination's type is an input: it tells ConvertValue what to make, and it must
        // still be there after a refusal.
        d.type = c.destination;
        EXPECT_EQ(ConvertValue(c.source, d, c.loose), c.ok) << c.what;
        EXPECT_EQ(d.type, c.destination) << c.what;
        if (!c.ok)
            continue;
        double got = 0;
        switch (c.destination) {
        case kLvInteger: got = d.Integer(); break;
        case kLvLong: got = d.Long(); break;
        case kLvLong8: got = double(d.Long8()); break;
        case kLvReal: got = d.Real(); break;
        case kLvBoolean: got = d.Boolean(); break;
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// A fixed string cuts at its own capacity, here 10, and an alpha at 80. The 300 characters are far
// beyond both.
TEST_F(LanguageValueTest, StringConversionsKeepTheirLimits)
{
    std::string long300(300, 'x');
    LanguageValueRecord text = MakeText(long300.data(), 300);
    LanguageValueRecord fixed = MakeFixedString(10, reinterpret_cast<ConstStringPtr>("\0"));
    ASSERT_TRUE(ConvertValue(text, fixed, false));
    EXPECT_EQ(TextOf(fixed), std::string(10, 'x'));
    EXPECT_EQ(fixed.FixedCapacity(), 10);
    LanguageValueRecord alpha;
    alpha.type = kLvAlpha;
    ASSERT_TRUE(ConvertValue(text, alpha, false));
    EXPECT_EQ(TextOf(alpha), std::string(80, 'x'));
    // Converting the alpha back to text gives 80 characters, not 300: what was cut is gone. Only
    // the two text values are cleared at the end, and the handle count shows that the fixed string
    // and the alpha hold no handle.
    LanguageValueRecord back;
    back.type = kLvText;
    ASSERT_TRUE(ConvertValue(alpha, back, false));
    EXPECT_EQ(TextOf(back), std::string(80, 'x'));
    EXPECT_EQ(back.TextCount(), 80);
    ClearValue(back);
    ClearValue(text);
}

TEST_F(LanguageValueTest, GetValueTextAnswersOnlyForStrings)
{
    // Starts with a length of 3, so that the 0 found after the refused call must have been written
    // by it.
    uint8_t s[256] = {3, 'a', 'b', 'c'};
    EXPECT_FALSE(GetValueText(MakeLong(12), s));
    EXPECT_EQ(s[0], 0);
    LanguageValueRecord f = MakeFixedString(5, reinterpret_cast<ConstStringPtr>("\x03" "abc"));
    EXPECT_TRUE(GetValueText(f, s));
    EXPECT_EQ(TextOf(f), "abc");
}

TEST_F(LanguageValueTest, AssignInPlaceRefusesIntegersAndDifferentTypes)
{
    // Two integers are refused although their types match, and the destination keeps its 2. The
    // long is refused against an integer because the types differ.
    LanguageValueRecord a = MakeInteger(1), b = MakeInteger(2);
    EXPECT_FALSE(AssignValueInPlace(a, b));
    EXPECT_EQ(b.Integer(), 2);
    LanguageValueRecord l = MakeLong(3);
    EXPECT_FALSE(AssignValueInPlace(l, b));
    LanguageValueRecord t1 = MakeText("hello", 5), t2 = MakeText("x", 1);
    // Growing from one character to five may move the text, but a handle points to the block's
    // pointer and keeps its identity, so anyone who holds it still reaches the text.
    Handle kept = t2.TextHandle();
    ASSERT_TRUE(AssignValueInPlace(t1, t2));
    EXPECT_EQ(t2.TextHandle(), kept) << "the destination's handle is reused";
    EXPECT_EQ(TextOf(t2), "hello");
    // The characters were copied, not handed over, so source and destination each have a handle to
    // free.
    ClearValue(t1);
    ClearValue(t2);
}

TEST_F(LanguageValueTest, DuplicateOfATextArrayClonesEveryElementHandle)
{
    // Elements 0 and 2 have no handle and must have none in the copy. Elements 1 and 3 must get
    // new ones, since ClearValue on both arrays would otherwise free the same handle twice.
    LanguageValueRecord source = TextArray({nullptr, "one", nullptr, "three"});
    LanguageValueRecord copy;
    ASSERT_TRUE(DuplicateValue(source, copy));
    EXPECT_EQ(copy.ArrayCount(), 3);
    EXPECT_NE(copy.DataHandle(), source.DataHandle());
    for (int32_t i = 0; i <= 3; ++i) {
        Handle a = TextElementHandle(source, i), b = TextElementHandle(copy, i);
        EXPECT_EQ(a == nullptr, b == nullptr) << i;
        if (a) {
            EXPECT_NE(a, b) << i;
        }
    }
    ClearValue(source);
    ClearValue(copy);
}

// Two-dimensional rows, BLOB arrays and time arrays own what ClearValue frees: a copy
// must own its own, or clearing both frees twice (the fixture counts handles).
TEST_F(LanguageValueTest, DuplicateDeepCopiesEveryOwningKind)
{
    LanguageValueRecord blobs;
    blobs.type = kLvBlobArray;
    // Two 4-byte slots: element 0 stays empty and element 1 holds the number of a 3-byte handle.
    Handle elements = TbHandleNewZeroed(8);
    uint32_t slot = TbHandleTo32(TbHandleNew(3));
    std::memcpy(*elements + 4, &slot, 4);
    blobs.Set<int32_t>(kLvArrayCount, 1);
    blobs.SetHandle(kLvDataHandle, elements);

    LanguageValueRecord times;
    times.type = kLvTimeArray;
    times.Set<int32_t>(kLvArrayCount, 1);
    times.SetHandle(kLvDataHandle, TbHandleNewZeroed(8));

    LanguageValueRecord grid;
    grid.type = kLvTwoDArray;
    Handle rows = TbHandleNewZeroed(2 * kLanguageValueSize);
    LanguageValueRecord row = TextArray({nullptr, "cell"});
    // The record is moved by its bytes, so from here on the grid owns the handles of the row.
    // Clearing the row as well would free them twice.
    std::memcpy(*rows + kLanguageValueSize, row.Bytes(), kLanguageValueSize);
    grid.Set<int32_t>(kLvArrayCount, 1);
    grid.SetHandle(kLvDataHandle, rows);

    LanguageValueRecord composite;
    composite.type = kLvCompositePicture;
    Handle block = TbHandleNewZeroed(kCompositeList + 8);
    // Of the two listed pictures the first slot stays 0 and only the second has a handle, so the
    // copy has to cope with a gap in the list.
    int16_t listed = 2;
    std::memcpy(*block + kCompositeCount, &listed, 2);
    uint32_t picture = TbHandleTo32(TbHandleNew(10));
    std::memcpy(*block + kCompositeList + 4, &picture, 4);
    composite.SetHandle(kLvPayload, block);

    for (LanguageValueRecord* v : {&blobs, &times, &grid, &composite}) {
        LanguageValueRecord copy;
        ASSERT_TRUE(DuplicateValue(*v, copy)) << int(v->type);
        EXPECT_EQ(ValuePayloadSize(copy), ValuePayloadSize(*v)) << int(v->type);
        // The copy goes first. If it shared a handle with the original, the original's clearing
        // would then free it a second time.
        ClearValue(copy);
        ClearValue(*v);
        EXPECT_EQ(v->type, kLvUndefined);
    }
}

TEST_F(LanguageValueTest, FailedDuplicateLeavesNothingBehind)
{
    std::vector<const char*> many(200, "some element text");
    LanguageValueRecord source = TextArray(many);
    uint64_t budget = TbArenaGetBudget();
    // The copy needs 200 slots of 6 bytes and 200 texts of 17, together 4600 bytes, so it cannot
    // fit into the 2000 allowed here. The pieces made before the failure have to be freed again,
    // which the handle count checks.
    TbArenaSetBudget(TbArenaBytesInUse() + 2000);
    // Holds a long beforehand, so that the undefined type found afterwards must come from the
    // failed call.
    LanguageValueRecord copy = MakeLong(1);
    EXPECT_FALSE(DuplicateValue(source, copy));
    // Restored before the checks, as the budget is not part of this test's own data and would
    // limit the tests that follow.
    TbArenaSetBudget(budget);
    EXPECT_EQ(copy.type, kLvUndefined);
    EXPECT_EQ(LastError(), -108);
    ClearValue(source);
}

TEST_F(LanguageValueTest, ClearingATextWithoutHandleOnlyForgetsIt)
{
    LanguageValueRecord t;
    t.type = kLvText;
    ClearValue(t);
    EXPECT_EQ(t.type, kLvUndefined);
}

// The mapping is not one to one: text and alpha both become a framework string, and a string comes
// back as text. So the round trip below starts from the kinds, as starting from alpha would end in
// text. Types without a framework kind, and the code 33, give -1.
TEST_F(LanguageValueTest, EveryTypeCodeHasOneFrameworkRow)
{
    struct Case {
        uint8_t type;
        int32_t kind;
    } cases[] = {
        {kLvReal, kValueReal},       {kLvText, kValueString},      {kLvAlpha, kValueString},
        {kLvInteger, kValueWord},    {kLvLong, kValueLong},        {kLvTime, kValueHour},
        {kLvDate, kValueDate},       {kLvBoolean, kValueBoolean},  {kLvPicture, kValuePicture},
        {kLvBlob, kValueBlob},       {kLvLong8, kValueLong8},      {kLvPointer, kValuePointer},
        {kLvRealArray, kValueArrayReal}, {kLvTimeArray, kValueArrayHour}, {kLvBlobArray, kValueArrayBlob},
        {kLvTwoDArray, -1},          {kLvSubtable, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueKindOfLanguageType(c.type), c.kind) << int(c.type);
    EXPECT_EQ(ValueKindOfLanguageType(33), -1);
    // A framework kind arrives as one type, and that type maps back to it.
    for (int32_t kind : {kValueReal, kValueString, kValueWord, kValueLong, kValueHour, kValueDate, kValueBoolean,
                         kValuePicture, kValueBlob, kValueLong8, kValueArrayString, kValueArrayBoolean})
        EXPECT_EQ(ValueKindOfLanguageType(LanguageTypeOfValueKind(kind)), kind) << kind;
    EXPECT_EQ(LanguageTypeOfValueKind(kValueString), kLvText);
}

TEST_F(LanguageValueTest, ScalarsAndStringsCrossToFrameworkValuesAndBack)
{
    {
        // The character-set tables are made at the first conversion and kept.
        VValue* warm = NewValueOfKind(kValueString);
        LanguageValueRecord a = MakeAlpha(PString("x")), b;
        LanguageValueToFramework(a, *warm);
        LanguageValueFromFramework(*warm, b);
        ClearValue(b);
        delete warm;
        // Taken again after the warm-up, since TearDown would otherwise report the tables that
        // stay as a leak.
        fLive = TbHandleCountLive();
    }
    struct Case {
        LanguageValueRecord value;
        // Differs from the type sent in one case: an alpha comes back as text.
        uint8_t arrivesAs;
    } cases[] = {
        {MakeReal(2.75), kLvReal},         {MakeLong(-70000), kLvLong},      {MakeInteger(-3), kLvInteger},
        {MakeTime(3600), kLvTime},         {MakeBoolean(true), kLvBoolean},  {MakeDate(31, 12, 2026), kLvDate},
        {MakeLong8(-5000000000LL), kLvLong8}, {MakeTextFromPString(PString("caf\x8E")), kLvText},
        {MakeAlpha(PString("alpha")), kLvText},
    };
    for (Case& c : cases) {
        // Eight-byte values are not made by kind.
        VValue* framework = c.value.type == kLvLong8 ? new VLong8 : NewValueOfKind(ValueKindOfLanguageType(c.value.type));
        ASSERT_NE(framework, nullptr) << int(c.value.type);
        ASSERT_TRUE(LanguageValueToFramework(c.value, *framework)) << int(c.value.type);
        LanguageValueRecord back;
        ASSERT_TRUE(LanguageValueFromFramework(*framework, back)) << int(c.value.type);
        EXPECT_EQ(back.type, c.arrivesAs);
        // Strings are compared by their characters, because the alpha returns under another type.
        // The text with the byte 0x8E matches only if the character-set conversions out and back
        // undo each other.
        if (c.arrivesAs == kLvText)
            EXPECT_EQ(TextOf(back), TextOf(c.value));
        else
            EXPECT_FALSE(ValuesDiffer(back, c.value)) << int(c.value.type);
        delete framework;
        ClearValue(back);
        // Does nothing visible for the scalars, but the text case owns a handle made when the
        // table was filled.
        ClearValue(c.value);
    }
    // A two-dimensional array has no framework kind, so the conversion must refuse it whatever the
    // target. The record never gets a data handle, so there is nothing to clear.
    LanguageValueRecord grid;
    grid.type = kLvTwoDArray;
    VValue* any = NewValueOfKind(kValueLong);
    EXPECT_FALSE(LanguageValueToFramework(grid, *any));
    delete any;
}

// The pairs differ by 1e-07, which counts as equal, and by 1e-04, which does not. A tolerance of
// 0.01 is refused, and with 0.001 a difference of 9e-04 becomes equal.
TEST_F(LanguageValueTest, RealEqualityUsesTheTolerance)
{
    EXPECT_TRUE(RealsEqual(0.1, 0.1000001));
    EXPECT_FALSE(RealsEqual(0.1, 0.1001));
    EXPECT_FALSE(SetRealTolerance(0.01));
    ASSERT_TRUE(SetRealTolerance(0.001));
    EXPECT_TRUE(RealsEqual(0.1, 0.1009));
    // The tolerance outlives the test, so it is put back for the comparisons made by later ones.
    SetRealTolerance(1e-06);
}

} // namespace
