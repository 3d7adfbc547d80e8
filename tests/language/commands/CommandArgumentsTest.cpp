/*
 * The tests drive the helpers through which commands read parameters, store into variables, fields
 * and arrays, and set a result. A CallBuilder lines up operands, its Call() gives the CommandCall
 * passed to most helpers, and the outcome is read back through Var, Slot, ResultValue or the
 * tables. The pending language error is state that calls share: once it is set, later errors are
 * dropped and variable stores are skipped, so a test that goes on after an error must clear it
 * first. Handles have to be paired with a dispose or passed on to a value, and many tests end by
 * checking for leaks.
 */
#include "tests/language/commands/CommandHarness.h"

#include "language/runtime/VariableRefs.h"
#include "toolbox/Reals.h"

#include <functional>

namespace {

using cmdtest::CallBuilder;
using cmdtest::CommandFixture;

class CommandArgumentsTest : public CommandFixture {};

// Copies the bare characters, with no length byte and no terminator, so the handle size is the
// text length. The caller owns the handle and must dispose of it.
Handle HandleOf(const std::string& s)
{
    Handle h = TbHandleNew(int32_t(s.size()));
    std::memcpy(*h, s.data(), s.size());
    return h;
}

// The type already in the result slot steers the conversion: 7 stays a long in a long slot but
// becomes 7.0 in an undefined one. A boolean result replaces the preset type instead.
TEST_F(CommandArgumentsTest, ResultHelpersFollowThePresetResult)
{
    struct Row {
        const char* what;
        LanguageValueRecord preset;
        std::function<void(CommandCall&)> act;
        uint8_t type;
        std::function<void(const LanguageValueRecord&)> check;
    };
    const std::string hundred(100, 'x');
    const Row rows[] = {
        {"long into a long slot stays long", MakeLong(0), [](CommandCall& c) { SetLongResult(c, 7); }, kLvLong,
         [](const LanguageValueRecord& r) { EXPECT_EQ(r.Long(), 7); }},
        {"long into another slot is a real", MakeUndefined(), [](CommandCall& c) { SetLongResult(c, 7); }, kLvReal,
         [](const LanguageValueRecord& r) { EXPECT_EQ(r.Real(), 7.0); }},
        {"real into a long slot is truncated", MakeLong(0), [](CommandCall& c) { SetRealResult(c, 2.75); }, kLvLong,
         [](const LanguageValueRecord& r) { EXPECT_EQ(r.Long(), RealToLong(2.75)); }},
        {"boolean", MakeLong(0), [](CommandCall& c) { SetBooleanResult(c, true); }, kLvBoolean,
         [](const LanguageValueRecord& r) { EXPECT_TRUE(r.Boolean()); }},
        {"string into a fixed string is cut", MakeFixedString(3, PString("")),
         [](CommandCall& c) { SetStringResult(c, PString("abcdef")); }, kLvFixedString,
         [](const LanguageValueRecord& r) { EXPECT_EQ(CommandFixture::PStr(r.FixedText()), "abc"); }},
        {"handle into a fixed string of 10", MakeFixedString(10, PString("")),
         [&](CommandCall& c) {
             // The 100 characters are cut to the 10 the slot was declared with, which the check
             // reads from the length byte of the fixed string.
             Handle h = HandleOf(hundred);
             SetTextResultFromHandle(c, h);
             TbHandleDispose(h);
         },
         kLvFixedString, [](const LanguageValueRecord& r) { EXPECT_EQ(r.FixedText()[0], 10); }},
        {"handle into a text result copies it", MakeUndefined(),
         [&](CommandCall& c) {
             // The handle is disposed before the row's check reads the result, so the comparison
             // holds only if the result has its own copy of the characters.
             Handle h = HandleOf(hundred);
             SetTextResultFromHandle(c, h);
             TbHandleDispose(h);
         },
         kLvText, [&](const LanguageValueRecord& r) { EXPECT_EQ(CommandFixture::TextOf(r), hundred); }},
        {"null handle gives the empty text", MakeUndefined(), [](CommandCall& c) { SetTextResultFromHandle(c, nullptr); },
         kLvText, [](const LanguageValueRecord& r) { EXPECT_EQ(r.TextCount(), 0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CallBuilder b;
        // The preset has to be in place before the helper runs, because the helper picks its
        // conversion from it.
        b.Result(row.preset);
        row.act(b.Call());
        EXPECT_EQ(b.ResultValue().type, row.type);
        row.check(b.ResultValue());
    }
    ExpectNoLeaks();
}

TEST_F(CommandArgumentsTest, ValueParametersConvertByKind)
{
    {
    // The inner scope ends the builder, and with it the operands it holds, before the leak check
    // runs.
    CallBuilder b;
    // Parameters are numbered from 1 in the order they are added: real 1, time 2, star 3, fixed
    // string 4, text 5, date 6, long 7. Number 8 is therefore the first one past the count.
    b.Real(2.5).Time(3661).Star().Fixed(20, "fixed").Text("a text").Date(31, 12, 2026).Long(-4);
    CommandCall& c = b.Call();
    EXPECT_EQ(GetLongParam(c, 1), RealToLong(2.5));
    EXPECT_EQ(GetLongParam(c, 2), 3661) << "a time gives its seconds";
    EXPECT_EQ(GetRealParam(c, 7), -4.0);
    DateTimeParts t;
    GetTimeParam(c, 2, t);
    // 3661 seconds are 1 * 3600 + 1 * 60 + 1, so each part comes out as 1.
    EXPECT_EQ((std::vector<int16_t>{t.hour, t.minute, t.second}), (std::vector<int16_t>{1, 1, 1}));
    DateTimeParts d;
    GetDateParam(c, 6, d);
    EXPECT_EQ((std::vector<int16_t>{d.day, d.month, d.year}), (std::vector<int16_t>{31, 12, 2026}));
    uint8_t s[256];
    EXPECT_FALSE(GetOptionalStringParam(c, 3, s)) << "the star is no string";
    EXPECT_TRUE(IsStarParam(c, 3));
    EXPECT_FALSE(IsStarParam(c, 8)) << "past the count";
    ASSERT_TRUE(GetOptionalStringParam(c, 4, s));
    EXPECT_EQ(PStr(s), "fixed");
    GetStringParam(c, 5, s);
    EXPECT_EQ(PStr(s), "a text");
    // The returned handle belongs to the caller and holds just the characters, here 6 bytes
    // without a length byte.
    Handle h = GetTextParamHandle(c, 5);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(*h, size_t(TbHandleGetSize(h))), "a text");
    TbHandleDispose(h);
    EXPECT_EQ(GetTextParamHandle(c, 1), nullptr) << "a real has no text";
    // The value 99 is a marker: an absent optional parameter returns false and must leave the
    // output untouched.
    int32_t v = 99;
    EXPECT_FALSE(GetOptionalLongParam(c, 8, &v));
    EXPECT_EQ(v, 99);
    // The misses above, such as a star asked for as a string or a real asked for as a text handle,
    // are reported through return values and raise no error.
    EXPECT_EQ(errors.raised, std::vector<int16_t>{});
    }
    ExpectNoLeaks();
}

TEST_F(CommandArgumentsTest, AMissingMandatoryParameterRaises54AndReadsNothing)
{
    // A caller that passes fewer than the syntax promises: the array has one element.
    CallBuilder b;
    b.Long(5);
    CommandCall& c = b.Call();
    EXPECT_EQ(GetLongParam(c, 2), 0);
    // The buffer starts as the string "abc" with length byte 3, so a length of 0 afterwards proves
    // that the failed read emptied it.
    uint8_t s[256] = {3, 'a', 'b', 'c'};
    GetStringParam(c, 3, s);
    EXPECT_EQ(s[0], 0);
    // Parameters 2 and 3 are both missing, yet one error is recorded, because the second finds an
    // error already pending.
    EXPECT_EQ(errors.raised, std::vector<int16_t>{kErrTooFewParameters}) << "the first error only";
    EXPECT_EQ(Registers().pendingLanguageError, kErrTooFewParameters);
    SetOK(true);
    EXPECT_EQ(CurrentLanguageProcess().okCode, 0) << "a command with an error never reports success";
}

TEST_F(CommandArgumentsTest, AnErrorWithoutAMethodIsStillPending)
{
    CallBuilder b;
    // With no caller frame there is no method to attach the error to, so the registers are the
    // place to look for it.
    ASSERT_EQ(b.Call().callerFrame, nullptr);
    ThrowCommandError(17);
    ThrowCommandError(18);
    EXPECT_EQ(Registers().pendingLanguageError, 17);
    EXPECT_EQ(errors.raised, std::vector<int16_t>{17});
    SetOK(true);
    EXPECT_EQ(CurrentLanguageProcess().okCode, 0);
    // Without this reset 17 would stay pending and the next error would be dropped, just as 18
    // was.
    Registers().pendingLanguageError = 0;
    ThrowCommandErrorCode(-43, 5);
    EXPECT_EQ(Registers().pendingLanguageError, 43) << "a system code is raised negated";
}

TEST_F(CommandArgumentsTest, VariableStoresFollowTheVariablesKind)
{
    // vLong and vFixed get a type beforehand and keep it. vReal, vText and vDate are left unset,
    // so the store decides their type.
    SetVar("vLong", MakeLong(1));
    SetVar("vFixed", MakeFixedString(4, PString("")));
    CallBuilder b;
    b.Variable("vLong").Variable("vReal").Variable("vFixed").Variable("vText").Long(3).Variable("vDate");
    CommandCall& c = b.Call();
    SetLongVarParam(c, 1, 12);
    // An unset variable takes the long as a real, the same rule as for an undefined result slot.
    SetLongVarParam(c, 2, 12);
    SetStringVarParam(c, 3, PString("abcdefgh"));
    // The 40000-character text is stored without an error, and the variable ends up with
    // kTextVariableLimit characters.
    Handle big = TbHandleNew(40000);
    std::memset(*big, 'q', 40000);
    SetTextVarParamFromHandle(c, 4, big);
    TbHandleDispose(big);
    // The parts are listed here as year, month, day, while the builder's Date takes day, month,
    // year.
    SetDateVarParam(c, 6, DateTimeParts{2026, 12, 31});
    EXPECT_EQ(Var("vLong").type, kLvLong);
    EXPECT_EQ(Var("vLong").Long(), 12);
    EXPECT_EQ(Var("vReal").type, kLvReal);
    EXPECT_EQ(Var("vFixed").type, kLvFixedString);
    EXPECT_EQ(PStr(Var("vFixed").FixedText()), "abcd");
    EXPECT_EQ(Var("vText").type, kLvText);
    EXPECT_EQ(Var("vText").TextCount(), kTextVariableLimit);
    EXPECT_EQ(Var("vDate").Get<int16_t>(2), 31);
    int32_t v = 0;
    EXPECT_TRUE(GetLongVarParam(c, 1, &v));
    EXPECT_EQ(v, 12);
    EXPECT_FALSE(GetLongVarParam(c, 4, &v)) << "a text is no number";
    EXPECT_TRUE(errors.raised.empty());

    // A literal where a variable is expected.
    SetLongVarParam(c, 5, 99);
    // This case comes last because its error stays pending and blocks later stores, which the next
    // call relies on: vLong keeps 12 and does not become 99.
    EXPECT_EQ(errors.raised, std::vector<int16_t>{kErrNotAVariable});
    SetLongVarParam(c, 1, 99);
    EXPECT_EQ(Var("vLong").Long(), 12) << "with an error pending nothing is stored";
    ExpectNoLeaks();
}

TEST_F(CommandArgumentsTest, OutParametersReachMethodParameters)
{
    CallBuilder b;
    b.MethodParam(1).MethodParam(2).MethodParam(3).Variable("vOut");
    // The frame supplies $1 as a long and $2 as a fixed string of 3. The third operand refers to
    // $3, which has no slot.
    b.Frame({MakeLong(0), MakeFixedString(3, PString(""))});
    CommandCall& c = b.Call();
    EXPECT_EQ(GetOutParamKind(c, 1), kLvLong);
    EXPECT_EQ(GetOutParamKind(c, 3), kLvUndefined) << "$3 does not exist";
    SetLongOutParam(c, 1, 41);
    SetStringOutParam(c, 2, PString("wxyz"));
    // A store into the absent $3 is dropped silently; the check at the end finds no error raised.
    SetLongOutParam(c, 3, 5);
    SetTimeOutParam(c, 4, 3600);
    EXPECT_EQ(b.Slot(1).type, kLvLong);
    EXPECT_EQ(b.Slot(1).Long(), 41);
    EXPECT_EQ(PStr(b.Slot(2).FixedText()), "wxy");
    EXPECT_EQ(Var("vOut").type, kLvTime);
    EXPECT_TRUE(errors.raised.empty());
}

TEST_F(CommandArgumentsTest, PicturesAndBlobsGoOnlyWhereTheyFit)
{
    // Each call makes a fresh 16-byte handle filled with 7. SetPictureParamHandle takes it over
    // even when it refuses the store, so the rows never dispose of it themselves.
    auto picture = [] {
        Handle h = TbHandleNew(16);
        std::memset(*h, 7, 16);
        return h;
    };
    // A 3-element picture array.
    LanguageValueRecord array = MakeUndefined();
    array.type = kLvPictureArray;
    array.Set<int32_t>(kLvArrayCount, 3);
    // Element zero is stored too, so 3 elements take (3 + 1) * 4 = 16 bytes. Zeroed entries mean
    // that no element has a picture yet.
    array.SetHandle(kLvDataHandle, TbHandleNewZeroed(16));
    SetVar("aPics", array);
    SetVar("vLong", MakeLong(4));
    tables.fields[{1, 2}].type = kLvPicture;
    tables.fields[{1, 3}].type = kLvLong;

    struct Row {
        const char* what;
        std::function<void(CallBuilder&)> operand;
        int16_t error;
    };
    const Row rows[] = {
        {"into a long variable", [](CallBuilder& b) { b.Variable("vLong"); }, kErrWrongObjectKind},
        {"into a new variable", [](CallBuilder& b) { b.Variable("vNew"); }, 0},
        {"into element 2 of the array", [](CallBuilder& b) { b.Variable("aPics", 2); }, 0},
        {"into element 5 of the array", [](CallBuilder& b) { b.Variable("aPics", 5); }, kErrArrayIndex},
        {"into a picture field", [](CallBuilder& b) { b.Field(1, 2); }, 0},
        {"into a long field", [](CallBuilder& b) { b.Field(1, 3); }, kErrWrongObjectKind},
        {"into a literal", [](CallBuilder& b) { b.Long(1); }, kErrNotAVariable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // An error left by the previous row would block this row's store and be mistaken for its
        // result.
        Registers().pendingLanguageError = 0;
        errors.raised.clear();
        CallBuilder b;
        row.operand(b);
        SetPictureParamHandle(b.Call(), 1, picture());
        EXPECT_EQ(Registers().pendingLanguageError, row.error);
    }
    EXPECT_EQ(Var("vLong").type, kLvLong);
    EXPECT_EQ(Var("vNew").type, kLvPicture);
    EXPECT_EQ(Var("vNew").DataSize(), 16);
    EXPECT_EQ((tables.fields[{1, 2}].value.type), kLvPicture);

    // The last row leaves kErrNotAVariable pending, so it is cleared before the reads.
    Registers().pendingLanguageError = 0;
    CallBuilder read;
    // Element 2 was filled by the third row above, so its first byte must be 7. The second operand
    // is a long, for which the read returns null.
    read.Variable("aPics", 2).Variable("vLong");
    LanguageValueRecord holder;
    Handle h = GetPictureParamHandle(read.Call(), 1, holder);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ((*h)[0], 7);
    // The holder is cleared after each read, before it is used again, so that nothing it keeps for
    // the returned handle is lost.
    ClearValue(holder);
    EXPECT_EQ(GetPictureParamHandle(read.Call(), 2, holder), nullptr);
    ClearValue(holder);
    ExpectNoLeaks();  // refused handles were disposed
}

TEST_F(CommandArgumentsTest, InsertAndDeleteArrayElements)
{
    // The first entry of the vector is element zero, so the count is one less than the vector
    // size: {0, 1, 2, 3} is an array of 3 elements in 16 bytes.
    auto longs = [](std::vector<int32_t> v) {
        LanguageValueRecord a = MakeUndefined();
        a.type = kLvLongArray;
        a.Set<int32_t>(kLvArrayCount, int32_t(v.size()) - 1);
        Handle h = TbHandleNew(int32_t(v.size() * 4));
        std::memcpy(*h, v.data(), v.size() * 4);
        a.SetHandle(kLvDataHandle, h);
        return a;
    };
    // Reads one entry more than the array count, because element zero is part of the data.
    auto contents = [](const LanguageValue& a) {
        std::vector<int32_t> v(size_t(a.ArrayCount() + 1));
        std::memcpy(v.data(), *a.DataHandle(), v.size() * 4);
        return v;
    };
    LanguageValueRecord a = longs({0, 1, 2, 3});
    // The first argument is how many elements, the second the position, and the flag chooses
    // insert or delete. Two zeroed elements go in before element 2, and the old 2 and 3 move up to
    // positions 4 and 5.
    EXPECT_EQ(InsertArrayElements(2, 2, a, true), 0);
    EXPECT_EQ(contents(a), (std::vector<int32_t>{0, 1, 0, 0, 2, 3}));
    // Unequal arguments show their order: two elements are deleted from position 1, which removes
    // 1 and 0 and keeps element zero.
    EXPECT_EQ(InsertArrayElements(2, 1, a, false), 0);
    EXPECT_EQ(contents(a), (std::vector<int32_t>{0, 0, 2, 3}));
    // The error comes back as the return value. Position 9 lies beyond the 3 elements that are
    // left.
    EXPECT_EQ(InsertArrayElements(1, 9, a, false), kErrArrayIndex);
    EXPECT_EQ(contents(a), (std::vector<int32_t>{0, 0, 2, 3})) << "a delete past the end changes nothing";
    ClearValue(a);
}

TEST_F(CommandArgumentsTest, DialogsAreRefusedWhereNoneMayOpen)
{
    CallBuilder b;
    EXPECT_TRUE(CheckDialogAllowed(b.Call()));
    // The permission is a flag of the current process, not of the call, so the same call is
    // accepted above and refused here.
    CurrentLanguageProcess().dialogsAllowed = false;
    EXPECT_FALSE(CheckDialogAllowed(b.Call()));
    EXPECT_EQ(errors.First(), kErrNoDialogNow);
}

}  // namespace

namespace {

using cmdtest::CallBuilder;

class TextArrayParamTest : public cmdtest::CommandFixture {};

// The element calls take no parameter number: they work on the array in the process work value.
// The order is therefore resize, set or append, then store, and the variable has the array only
// after StoreArrayParam.
TEST_F(TextArrayParamTest, ArraysAreBuiltInTheWorkValueAndStoredBack)
{
    SetVar("vNumber", MakeLong(3));
    {
        CallBuilder b;
        b.Variable("aText").Variable("vNumber").Long(1);
        CommandCall& c = b.Call();
        EXPECT_EQ(GetTextArrayParamSize(c, 2), -1) << "a long is no text array";
        ResizeTextArrayParam(c, 1, 2);
        SetTextArrayElement(1, PString("first"));
        SetTextArrayElement(2, PString(""));
        // Appending grows the array from 2 to 3 elements, so the size need not be known when it is
        // first resized.
        AppendTextArrayElement(PString("third"));
        StoreArrayParam(c, 1);
        EXPECT_EQ(Var("aText").type, kLvTextArray);
        ASSERT_EQ(GetTextArrayParamSize(c, 1), 3);
        uint8_t s[256];
        GetTextArrayElement(1, s);
        EXPECT_EQ(PStr(s), "first");
        GetTextArrayElement(2, s);
        EXPECT_EQ(PStr(s), "") << "an empty string leaves the element";
        GetTextArrayElement(3, s);
        EXPECT_EQ(PStr(s), "third");
        // Reading past the last element gives an empty string and does not leave "third" in the
        // buffer.
        GetTextArrayElement(4, s);
        EXPECT_EQ(s[0], 0);
        ClearValue(ProcessWorkValue());
        // Resizing again drops the old elements' texts.
        ResizeTextArrayParam(c, 1, 1);
        StoreArrayParam(c, 1);
        EXPECT_EQ(Var("aText").ArrayCount(), 1);
        ResizeTextArrayParam(c, 3, 1);
        // The first error sticks, so finding this one also shows that the earlier calls, including
        // the size query on a long, left none pending.
        EXPECT_EQ(Registers().pendingLanguageError, kErrNotAVariable);
    }
    ExpectNoLeaks();
}

TEST_F(TextArrayParamTest, ResetArraysKeepOnlyElementZero)
{
    {
        CallBuilder b;
        b.Variable("aText").Variable("aLongs").Variable("vAny").Long(1);
        CommandCall& c = b.Call();
        ResizeTextArrayParam(c, 1, 3);
        StoreArrayParam(c, 1);
        LanguageValueRecord longs = MakeUndefined();
        longs.type = kLvLongArray;
        longs.Set<int32_t>(kLvArrayCount, 2);
        // Two elements plus element zero at 4 bytes each make 12 bytes.
        longs.SetHandle(kLvDataHandle, TbHandleNewZeroed(12));
        SetVar("aLongs", longs);
        LanguageValueRecord work;
        // These helpers take the operand itself, so the index into params starts at 0, unlike the
        // parameter numbers, which start at 1.
        ResetTextArrayVarParam(*c.params[0], work);
        ResetNumberArrayVarParam(*c.params[1], work);
        ResetNumberArrayVarParam(*c.params[2], work);
        EXPECT_EQ(Var("aText").type, kLvTextArray);
        EXPECT_EQ(Var("aText").ArrayCount(), 0);
        EXPECT_EQ(Var("aLongs").type, kLvLongArray) << "a long array stays one";
        EXPECT_EQ(Var("aLongs").ArrayCount(), 0);
        // A variable without a type becomes a real array, whereas the existing long array keeps
        // its kind.
        EXPECT_EQ(Var("vAny").type, kLvRealArray);
        ResetNumberArrayVarParam(*c.params[3], work);
        EXPECT_EQ(Registers().pendingLanguageError, kErrNotAVariable);
    }
    ExpectNoLeaks();
}

TEST_F(TextArrayParamTest, StoreObjectLeavesAFieldOfAnotherType)
{
    tables.fields[{2, 1}].type = kLvLong;
    tables.fields[{2, 4}].type = kLvBlob;
    {
        CallBuilder b;
        b.Field(2, 1).Field(2, 4);
        LanguageValueRecord work;
        Handle h = TbHandleNew(8);
        // A refusal returns the type of the field that did not fit and raises no error. Unlike
        // SetPictureParamHandle, this call leaves a refused handle with the caller, so the same
        // handle can be offered again below.
        EXPECT_EQ(StoreBlobParamHandle(b.Call(), 1, h, work), kLvLong);
        EXPECT_TRUE(TbHandleIsValid(h)) << "the handle stays the caller's";
        // Zero means stored. The handle now belongs to the field, so the test does not dispose of
        // it.
        EXPECT_EQ(StoreBlobParamHandle(b.Call(), 2, h, work), 0);
        EXPECT_EQ((tables.fields[{2, 4}].value.DataSize()), 8);
        EXPECT_EQ(Registers().pendingLanguageError, 0);
    }
    ExpectNoLeaks();
}

TEST_F(TextArrayParamTest, KeyedByteLists)
{
    Handle list = TbHandleNew(0);
    EXPECT_EQ(KeyedByteListLastKey(list), 0);
    for (int16_t k : {5, 9, 5})
        ASSERT_TRUE(KeyedByteListAppend(list, k, uint8_t(k * 2)));
    uint8_t byte = 0;
    // Positions count from 1. Both entries for key 5 carry the byte 10, so it is the position that
    // shows which one was found.
    EXPECT_EQ(KeyedByteListFind(list, 5, &byte), 1) << "searched from the front";
    EXPECT_EQ(byte, 10);
    EXPECT_TRUE(KeyedByteListRemove(list, 5));
    // Removing key 5 takes out the first match and leaves 9 and 5: two entries of 4 bytes each.
    // Key 9 moves to position 1 and 5 is still the last key.
    EXPECT_EQ(TbHandleGetSize(list), 8);
    // The byte pointer may be null when just the position is wanted.
    EXPECT_EQ(KeyedByteListFind(list, 9, nullptr), 1);
    EXPECT_EQ(KeyedByteListLastKey(list), 5);
    EXPECT_FALSE(KeyedByteListRemove(list, 7));
    TbHandleDispose(list);
}

}  // namespace

namespace {

class SizeArrayVariableTest : public cmdtest::CommandFixture {
protected:
    static LanguageValueRecord Longs(std::vector<int32_t> v)
    {
        LanguageValueRecord a = MakeUndefined();
        a.type = kLvLongArray;
        a.Set<int32_t>(kLvArrayCount, int32_t(v.size()) - 1);
        Handle h = TbHandleNew(int32_t(v.size() * 4));
        std::memcpy(*h, v.data(), v.size() * 4);
        a.SetHandle(kLvDataHandle, h);
        return a;
    }
    // Wraps the named variable in an ArrayDeclaration and sizes it. The builder and work value end
    // with the call, so tests look at the outcome through Var.
    bool Size(uint8_t kind, int32_t count, int32_t elementSize, const char* name = "aVar")
    {
        cmdtest::CallBuilder b;
        b.Variable(name);
        LanguageValueRecord work;
        ArrayDeclaration at;
        at.variable = b.Call().params[0];
        return SizeArrayVariable(kind, work, count, elementSize, at);
    }
};

TEST_F(SizeArrayVariableTest, GivesTheVariableItsKindAndCount)
{
    struct Row {
        const char* what;
        LanguageValueRecord before;
        uint8_t kind;
        int32_t count;
        int32_t elementSize;
        // Element zero counts in each size: 3 longs need 4 * 4 = 16 bytes and 2 reals need 3 * 8 =
        // 24. Booleans are packed as bits, so 20 of them need 21 bits, held in 4 bytes. A string
        // array starts with a 2-byte element size, giving 2 + 3 * 12 = 38.
        int32_t handleBytes;
    };
    const Row rows[] = {
        {"a new variable", MakeUndefined(), kLvLongArray, 3, 4, 16},
        {"a long replaced", MakeLong(7), kLvRealArray, 2, 8, 24},
        {"a boolean array of 20", MakeUndefined(), kLvBooleanArray, 20, 0, 4},
        {"a string array", MakeUndefined(), kLvStringArray, 2, 12, 2 + 3 * 12},
        {"a BLOB array", MakeUndefined(), kLvBlobArray, 2, 4, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetVar("aVar", row.before);
        ASSERT_TRUE(Size(row.kind, row.count, row.elementSize));
        LanguageValueRecord v = Var("aVar");
        EXPECT_EQ(v.type, row.kind);
        EXPECT_EQ(v.ArrayCount(), row.count);
        ASSERT_NE(v.DataHandle(), nullptr);
        EXPECT_EQ(TbHandleGetSize(v.DataHandle()), row.handleBytes);
        if (row.kind == kLvStringArray) {
            EXPECT_EQ(*reinterpret_cast<int16_t*>(*v.DataHandle()), row.elementSize);
        }
    }
    ExpectNoLeaks();
}

TEST_F(SizeArrayVariableTest, TheSameKindKeepsItsElements)
{
    SetVar("aVar", Longs({0, 11, 22, 33}));
    ASSERT_TRUE(Size(kLvLongArray, 5, 4));
    LanguageValueRecord v = Var("aVar");
    std::vector<int32_t> got(6);
    std::memcpy(got.data(), *v.DataHandle(), 24);
    // Growing from 3 to 5 elements keeps the old values and zeroes the new ones; with element zero
    // that is 6 longs, or 24 bytes.
    EXPECT_EQ(got, (std::vector<int32_t>{0, 11, 22, 33, 0, 0}));
    ASSERT_TRUE(Size(kLvLongArray, 1, 4));
    // The variable is fetched again because the earlier record describes the array as it was
    // before the resize.
    v = Var("aVar");
    EXPECT_EQ(v.ArrayCount(), 1);
    EXPECT_EQ(reinterpret_cast<int32_t*>(*v.DataHandle())[1], 11);

    // Shrinking a text array frees the texts of the dropped elements.
    {
        cmdtest::CallBuilder b;
        b.Variable("aText");
        CommandCall& c = b.Call();
        ResizeTextArrayParam(c, 1, 3);
        SetTextArrayElement(1, PString("one"));
        // Elements 1 and 3 get texts so that the shrink to one element below keeps one text and
        // has to free the other.
        SetTextArrayElement(3, PString("three"));
        StoreArrayParam(c, 1);
    }
    ASSERT_TRUE(Size(kLvTextArray, 1, 6, "aText"));
    EXPECT_EQ(Var("aText").ArrayCount(), 1);

    // A string array of another element size is rebuilt.
    ASSERT_TRUE(Size(kLvStringArray, 2, 10, "aStrings"));
    ASSERT_TRUE(Size(kLvStringArray, 2, 20, "aStrings"));
    // The element size is kept in the first two bytes of the data, so 20 there shows that the
    // array was not left with its 10-byte layout.
    EXPECT_EQ(*reinterpret_cast<int16_t*>(*Var("aStrings").DataHandle()), 20);
    ExpectNoLeaks();
}

TEST_F(SizeArrayVariableTest, ALiteralIsNoVariable)
{
    cmdtest::CallBuilder b;
    b.Long(4);
    LanguageValueRecord work;
    ArrayDeclaration at;
    at.variable = b.Call().params[0];
    // A literal operand has no variable to size, so the call returns false as well as raising the
    // error.
    EXPECT_FALSE(SizeArrayVariable(kLvLongArray, work, 3, 4, at));
    EXPECT_EQ(Registers().pendingLanguageError, kErrNotAVariable);
}

}  // namespace
