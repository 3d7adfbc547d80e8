/*
 * Exercises the binding between a grid column and a language array variable: each test declares
 * variables in the process tables, binds VGridVarData to a name, then reads, writes, resizes or
 * converts through the binding and compares the outcome with the variable itself. The fixture owns
 * the state that every test shares: the local variable table, the pending-error register and the
 * arena budget. SetUp installs the table and notes the number of live handles; TearDown undoes all
 * of it and fails the test if that number has changed. Rows run from 1 to the array count, while
 * row 0 exists as an extra element outside the count.
 */
#include "forms/listbox/VGridData.h"

#include "framework/core/VPictureValue.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/text/TextCompare.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds the length-prefixed form that the variable calls take: "col" becomes 3, 'c', 'o', 'l'.
// The length is a single byte, so names must stay within 255 characters. Callers pass data() of
// the temporary, which lives until the end of the calling statement.
std::vector<uint8_t> Pascal(const std::string& s)
{
    std::vector<uint8_t> p(1, uint8_t(s.size()));
    p.insert(p.end(), s.begin(), s.end());
    return p;
}

// Narrow length arguments aside, the range given is the whole string, from unit 0 up to its size,
// with no terminator counted.
VText Text(const std::u16string& s)
{
    VText t;
    t.FromUniChars(s.data(), 0, int32_t(s.size()));
    return t;
}

// VString counts its characters from 1, so the loop runs up to and including the length.
std::u16string UnitsOf(const VString& s)
{
    std::u16string u;
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        u.push_back(s.GetUniCharAt(i));
    return u;
}

class GridBinding : public ::testing::Test {
protected:
    // The compare tables are built before the live handles are counted, so whatever they allocate
    // belongs to the baseline. The local table is made after the count and must therefore be gone
    // again when TearDown compares.
    void SetUp() override
    {
        BuildDefaultCompareTables();
        fLive = TbHandleCountLive();
        fLocals = new V7QVariables();
        CurrentLanguageProcess().localTable = fLocals;
    }
    // Order matters here. A budget of 0 lifts the limit a failed test may have left, the process
    // forgets the local table before that table is released, and the globals go before the process
    // state is reset. Only then can the handle count equal the one from SetUp; an array block that
    // was lost shows up as a difference.
    void TearDown() override
    {
        Registers().pendingLanguageError = 0;
        TbArenaSetBudget(0);
        CurrentLanguageProcess().localTable = nullptr;
        fLocals->Release();
        ReleaseLanguageGlobals();
        CurrentLanguageProcess() = LanguageProcessState {};
        EXPECT_EQ(TbHandleCountLive(), fLive);
    }
    // A new array variable of `count` elements.
    void Declare(uint8_t scope, const std::string& name, uint8_t elementType, int32_t count, int16_t length = 0)
    {
        // A failed assertion leaves only this helper, not the calling test, which then goes on
        // without the variable. The length is given for kLvAlpha columns, where it limits the
        // characters of one element.
        LanguageValueRecord v;
        ASSERT_TRUE(DeclareArray(v, elementType, count, true, length, false));
        ASSERT_TRUE(SetVariableByName(nullptr, scope, Pascal(name).data(), v));
    }
    void SetScalar(const std::string& name, uint8_t type, int32_t value)
    {
        LanguageValueRecord v;
        v.type = type;
        if (type == kLvReal)
            v.Set<double>(kLvPayload, value);
        else if (type == kLvInteger)
            v.Set<int16_t>(kLvPayload, int16_t(value));
        else
            v.Set<int32_t>(kLvPayload, value);
        SetVariableByName(nullptr, kScopeProcess, Pascal(name).data(), v);
    }
    // The record carries the variable's own data handle, which lets tests compare it with the
    // handle that the binding gives out.
    static LanguageValueRecord Get(uint8_t scope, const std::string& name)
    {
        LanguageValueRecord v;
        GetVariableByName(nullptr, scope, Pascal(name).data(), v);
        return v;
    }
    // With the scope left out, the binding has to take it from the prefix of the name. The data
    // type matters where the array type alone does not settle the kind of value, as with longs
    // that are read as times.
    static std::unique_ptr<VGridVarData> Bind(const std::u16string& name, int32_t scope = kGridScopeNotGiven,
                                              uint8_t dataType = kGridDataString)
    {
        auto data = std::make_unique<VGridVarData>(Text(name), scope);
        data->SetDataType(dataType);
        return data;
    }
    // Collects rows 1 to the count, so the value in row 0 never appears in an expected list.
    static std::vector<int32_t> Longs(VGridVarData& d)
    {
        std::vector<int32_t> out;
        for (int32_t i = 1; i <= d.GetArrayCount(); ++i)
            out.push_back(d.GetLongElement(i));
        return out;
    }
    // Row 1 is the leftmost character: four rows with 1, 3 and 4 set give "1011".
    static std::string Bits(VGridVarData& d)
    {
        std::string out;
        for (int32_t i = 1; i <= d.GetArrayCount(); ++i)
            out += d.GetBitElement(i) ? '1' : '0';
        return out;
    }

    // Live handles at the end of SetUp's first steps, the number TearDown expects to find again.
    uint32_t fLive = 0;
    // Created in SetUp and released in TearDown; the process state holds the same pointer in
    // between.
    V7QVariables* fLocals = nullptr;
};

TEST_F(GridBinding, NamesBindTheScopeTheirPrefixTellsAndDisplayInterprocessWithItsMark)
{
    // The four arrays differ in their count, so GetArrayCount alone tells which variable a binding
    // found.
    Declare(kScopeLocal, "$a", kLvLong, 1);
    Declare(kScopeProcess, "a", kLvLong, 2);
    Declare(kScopeInterprocess, "a", kLvLong, 3);
    Declare(kScopeProcess, "<>a", kLvLong, 4);
    // Scope 10 leaves the choice to the prefix, while an explicit scope wins over it: "<>a" with
    // scope 1 keeps its mark as part of the name and finds the process variable with 4 elements.
    // The lozenge U+25CA is taken as the interprocess mark too, and is shown as "<>". The name
    // that begins with character 3 matches no variable and counts 0.
    struct Case {
        std::u16string name;
        int32_t scope;
        int32_t boundScope;
        std::u16string shown;
        int32_t count;
    } cases[] = {
        { u"$a", 10, 0, u"$a", 1 },
        { u"a", 10, 1, u"a", 2 },
        { u"<>a", 10, 2, u"<>a", 3 },
        { u"\u25CAa", 10, 2, u"<>a", 3 },
        { u"<>a", 1, 1, u"<>a", 4 },
        { u"\003abcd", 10, 1, u"\003abcd", 0 },
    };
    for (const Case& c : cases) {
        // Narrowing the units loses the lozenge, which matters little because the result appears
        // only in failure messages.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        auto d = Bind(c.name, c.scope);
        EXPECT_EQ(d->GetScope(), c.boundScope);
        VText shown;
        d->GetVariableName(shown);
        EXPECT_EQ(UnitsOf(shown), c.shown);
        EXPECT_EQ(d->GetArrayCount(), c.count);
    }
    // The reference is a packed record: the scope in byte 1, the name's length in byte 2, its
    // characters from byte 3 without the "<>" mark, and a four-byte index at offset 34. That
    // offset is not a multiple of 4, hence the copy with memcpy.
    uint8_t ref[kGridVariableRefSize];
    ASSERT_TRUE(Bind(u"<>a")->GetVariableRef(ref));
    int32_t index = 0;
    std::memcpy(&index, ref + 34, 4);
    EXPECT_EQ(ref[0], 1);
    EXPECT_EQ(ref[1], 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ref + 3), ref[2]), "a");
    EXPECT_EQ(index, -1);
}

TEST_F(GridBinding, ValuesAreReadAndWrittenByArrayTypeFromRowZeroToTheCount)
{
    // The value written and the value read back need not have the same kind. A real goes into an
    // integer array and comes back as a real, and the number 42 goes into a text array and comes
    // back as "42". The same kLvLong array gives reals with data type 3 and times with data type
    // 5.
    struct Case {
        const char* what;
        uint8_t elementType;
        uint8_t dataType;
        // Makes a new object on each call; the loop below keeps it in a unique_ptr, so SetValue
        // must not take it over.
        std::function<VValue*()> make;
        int32_t valueKind;    // of the value read back
        int32_t columnKind;   // GetValueKind
        int32_t elementKind;  // GetElementType
        std::function<void(const VValue&)> check;
    } cases[] = {
        { "real", kLvReal, 3, [] { return new VReal(2.5); }, kValueReal, 5, 1,
          [](const VValue& v) { EXPECT_DOUBLE_EQ(v.GetReal(), 2.5); } },
        { "integer reads as a real", kLvInteger, 3, [] { return new VReal(-7); }, kValueReal, 2, 8,
          [](const VValue& v) { EXPECT_DOUBLE_EQ(v.GetReal(), -7); } },
        { "long", kLvLong, 3, [] { return new VLong(123456); }, kValueReal, 3, 9,
          [](const VValue& v) { EXPECT_DOUBLE_EQ(v.GetReal(), 123456); } },
        { "long with data type 5 reads times", kLvLong, 5, [] { return new VHour(3661); }, kValueHour, 6, 11,
          [](const VValue& v) { EXPECT_EQ(v.GetHour(), 3661); } },
        { "date", kLvDate, 4, [] { return new VDate(DateRecord { 2, 3, 2027 }); }, kValueDate, 7, 4,
          [](const VValue& v) {
              // Packs the three fields into one number so that a single comparison covers them:
              // day 2, month 3 and year 2027 give 20000 + 300 + 27 = 20327.
              DateRecord d;
              v.GetDate(d);
              EXPECT_EQ(d.day * 10000 + d.month * 100 + d.year % 100, 20327);
          } },
        { "text from a number", kLvText, 0, [] { return new VReal(42); }, kValueString, 8, 2,
          [](const VValue& v) { EXPECT_EQ(UnitsOf(static_cast<const VString&>(v)), u"42"); } },
        { "string", kLvAlpha, 1, [] { return new VText(Text(u"h\u00e9")); }, kValueString, 8, 24,
          [](const VValue& v) { EXPECT_EQ(UnitsOf(static_cast<const VString&>(v)), u"h\u00e9"); } },
        { "boolean", kLvBoolean, 7, [] { return new VBoolean(true); }, kValueBoolean, 1, 6,
          [](const VValue& v) { EXPECT_TRUE(v.GetBoolean()); } },
        { "picture", kLvPicture, 6, [] { return new VPictureValue("PICT", 4); }, kValuePicture, 10, 10,
          [](const VValue& v) {
              // The length is asserted first, because the comparison reads four bytes and must not
              // run on a shorter picture.
              const auto& p = static_cast<const VPictureValue&>(v);
              ASSERT_EQ(p.GetDataLength(), 4);
              EXPECT_EQ(std::memcmp(*p.GetData(), "PICT", 4), 0);
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declaring "col" again replaces the array of the previous case, so each case starts with
        // three fresh elements of its own type.
        Declare(kScopeProcess, "col", c.elementType, 3, c.elementType == kLvAlpha ? 20 : 0);
        auto d = Bind(u"col", kGridScopeNotGiven, c.dataType);
        EXPECT_EQ(d->GetValueKind(), c.columnKind);
        EXPECT_EQ(d->GetElementType(), c.elementKind);
        // The two ends of the range that values accept: row 0 can be read and written although the
        // count leaves it out, and row 3 is the last one.
        for (int32_t row : { 0, 3 }) {
            std::unique_ptr<VValue> given(c.make());
            d->SetValue(row, given.get());
            // GetValue answers a new object that the caller has to delete.
            std::unique_ptr<VValue> back(d->GetValue(row));
            EXPECT_EQ(back->GetKind(), c.valueKind) << row;
            c.check(*back);
        }
        // Past the count: a null empty value, and nothing is written.
        std::unique_ptr<VValue> given(c.make());
        d->SetValue(4, given.get());
        EXPECT_EQ(d->GetArrayCount(), 3);
        for (int32_t row : { -1, 4 }) {
            std::unique_ptr<VValue> none(d->GetValue(row));
            EXPECT_EQ(none->GetKind(), kValueEmpty);
            EXPECT_TRUE(none->IsNull());
        }
        // A missing value clears the element.
        d->SetValue(3, nullptr);
        // GetBoolean is asked whatever the element type is, so one check serves every case; a
        // cleared element has to answer false.
        std::unique_ptr<VValue> cleared(d->GetValue(3));
        EXPECT_FALSE(cleared->GetBoolean());
    }
}

TEST_F(GridBinding, PointerAndTwoDimensionalArraysAndMissingVariablesGiveNullValues)
{
    // A pointer array does exist and has rows, yet its elements have no value a column could show:
    // the value is null and the value kind is 0, while the element type still answers 5.
    Declare(kScopeProcess, "ptrs", kLvPointerArray, 2);
    auto d = Bind(u"ptrs");
    std::unique_ptr<VValue> v(d->GetValue(1));
    EXPECT_TRUE(v->IsNull());
    EXPECT_EQ(d->GetValueKind(), 0);
    EXPECT_EQ(d->GetElementType(), 5);
    // A binding may name a variable that does not exist. Reads then give null, even for row 0, the
    // current row is -1, and inserting or deleting answers false instead of creating the array.
    auto missing = Bind(u"nothing");
    std::unique_ptr<VValue> none(missing->GetValue(0));
    EXPECT_TRUE(none->IsNull());
    EXPECT_EQ(missing->GetCurrentRow(), -1);
    EXPECT_EQ(missing->GetArrayCount(), 0);
    EXPECT_FALSE(missing->InsertRows(1, 1));
    EXPECT_FALSE(missing->DeleteRows(1, 1));
}

// A two-dimensional array's new rows are arrays like its row 0 (its type and count, a
// zeroed block of its size); the rows after them move down whole.
TEST_F(GridBinding, NewRowsOfATwoDimensionalArrayAreArraysLikeRowZero)
{
    constexpr int32_t kRows = 2, kColumns = 3;
    // Each row is a 12-byte value record, and row 0 comes on top of the two counted ones: 3 * 12 =
    // 36 bytes.
    Handle block = TbHandleNewZeroed((kRows + 1) * 12);
    ASSERT_NE(block, nullptr);
    for (int32_t r = 0; r <= kRows; ++r) {
        LanguageValueRecord row;
        ASSERT_TRUE(DeclareArray(row, kLvLongArray, kColumns, true, 0, false));
        reinterpret_cast<int32_t*>(*row.DataHandle())[1] = 100 + r; // element 1 tells the row
        // Copies the record with its data handle, so the outer block refers to the row's own
        // array. The block's address is taken again on each pass, after DeclareArray has
        // allocated, in case that moved the block.
        std::memcpy(*block + r * 12, row.Bytes(), 12);
    }
    LanguageValueRecord grid;
    grid.type = kLvTwoDArray;
    // The count leaves out row 0, although the block holds a record for it.
    grid.Set<int32_t>(kLvArrayCount, kRows);
    grid.SetHandle(kLvDataHandle, block);
    ASSERT_TRUE(SetVariableByName(nullptr, kScopeProcess, Pascal("grid").data(), grid));
    auto d = Bind(u"grid");
    // Two rows go in before row 2, so the order becomes 0, 1, new, new, old 2 and the count rises
    // from 2 to 4.
    ASSERT_TRUE(d->InsertRows(2, 2));
    int32_t count = 0;
    Handle data = nullptr;
    int16_t current = -1;
    uint8_t type = 0;
    d->GetArrayInfo(&count, &data, &current, &type);
    EXPECT_EQ(type, kLvTwoDArray);
    ASSERT_EQ(count, 4);
    ASSERT_NE(data, nullptr);
    // Copies the 12 bytes out of the block; the copy still points to the same row data, so the
    // checks below see the real contents.
    auto rowAt = [&](int32_t r) {
        LanguageValue row;
        std::memcpy(row.Bytes(), *data + r * 12, 12);
        return row;
    };
    const LanguageValue zero = rowAt(0);
    for (int32_t r : { 2, 3 }) {
        SCOPED_TRACE(r);
        const LanguageValue row = rowAt(r);
        EXPECT_EQ(row.type, kLvLongArray);
        EXPECT_EQ(row.ArrayCount(), kColumns);
        ASSERT_NE(row.DataHandle(), nullptr);
        // Sharing row 0's handle would let a write to one row change the other. Row 0 holds 100 in
        // element 1, so the zero check below also shows that its contents were not copied.
        EXPECT_NE(row.DataHandle(), zero.DataHandle()) << "a block of its own";
        ASSERT_EQ(TbHandleGetSize(row.DataHandle()), TbHandleGetSize(zero.DataHandle()));
        const auto* bytes = reinterpret_cast<const uint8_t*>(*row.DataHandle());
        EXPECT_TRUE(std::all_of(bytes, bytes + TbHandleGetSize(row.DataHandle()), [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(reinterpret_cast<const int32_t*>(*rowAt(1).DataHandle())[1], 101);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(*rowAt(4).DataHandle())[1], 102) << "the old row 2 moved down";
    // A shortage while the blocks are made changes nothing.
    TbArenaSetBudget(TbArenaBytesInUse() + 8);
    // Only 8 more bytes may be allocated, while one more row needs a 12-byte record and a block
    // for its elements 0 to 3, which is 16 bytes of longs. The insert has to fail with the array
    // still whole.
    EXPECT_FALSE(d->InsertRows(1, 1));
    TbArenaSetBudget(0);
    EXPECT_EQ(d->GetArrayCount(), 4);
}

// The array's own handle, current element and type, and an array stored back.
TEST_F(GridBinding, ArrayInfoGivesTheVariablesOwnHandleAndAStoredArrayReplacesIt)
{
    Declare(kScopeProcess, "nums", kLvLongArray, 4);
    auto d = Bind(u"nums");
    d->SetCurrentRow(3);
    int32_t count = 0;
    Handle data = nullptr;
    int16_t current = 0;
    uint8_t type = 0;
    d->GetArrayInfo(&count, &data, &current, &type);
    EXPECT_EQ(count, 4);
    // No copy is made: the handle is the very one the variable holds, so it stays the variable's
    // and the caller must not dispose of it.
    EXPECT_EQ(data, Get(kScopeProcess, "nums").DataHandle());
    EXPECT_EQ(current, 3);
    EXPECT_EQ(type, kLvLongArray);
    // Stores the variable's present handle back with a smaller count. The binding has to recognise
    // its own block and keep it, which the handle comparison below confirms.
    d->StoreArray(2, data, 1, type);
    EXPECT_EQ(d->GetArrayCount(), 2);
    EXPECT_EQ(d->GetCurrentRow(), 1);
    EXPECT_EQ(Get(kScopeProcess, "nums").DataHandle(), data);
    // Nothing is stored that is no array.
    d->StoreArray(1, data, 1, kLvLong);
    // kLvLong is the type of a single value, kLvLongArray that of an array. The call is ignored,
    // otherwise the count would now be 1.
    EXPECT_EQ(d->GetArrayCount(), 2);
    // The four outputs still hold the values from "nums", so the zeros below prove that they are
    // written even when there is no variable.
    auto missing = Bind(u"nothing");
    missing->GetArrayInfo(&count, &data, &current, &type);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(data, nullptr);
    // The current element is 0 here, whereas GetCurrentRow answers -1 for a missing variable.
    EXPECT_EQ(current, 0);
    EXPECT_EQ(type, kLvUndefined);
}

TEST_F(GridBinding, AStringElementIsCutSoItsLengthStaysInsideIt)
{
    Declare(kScopeProcess, "s", kLvAlpha, 2, 5);
    auto d = Bind(u"s");
    // Row 2 is filled before the overlong write to row 1. If that write ran over its element of 5
    // characters, it would spoil "zz".
    VText next = Text(u"zz");
    d->SetValue(2, &next);
    VText longer = Text(u"abcdefghij");
    d->SetValue(1, &longer);
    std::unique_ptr<VValue> first(d->GetValue(1));
    std::unique_ptr<VValue> second(d->GetValue(2));
    EXPECT_EQ(UnitsOf(static_cast<const VString&>(*first)), u"abcde");
    EXPECT_EQ(UnitsOf(static_cast<const VString&>(*second)), u"zz");
}

TEST_F(GridBinding, InsertsAppendPastTheEndAndDeletesStopAtIt)
{
    // The answer does not tell whether something changed: a negative insert position answers true
    // and leaves the array alone, while a refused delete answers false. Inserting at row 0 has the
    // same effect as inserting before row 1.
    struct Case {
        const char* what;
        bool insert;
        int32_t at, count;
        bool answer;
        std::vector<int32_t> after;
    } cases[] = {
        { "insert in the middle", true, 2, 2, true, { 10, 0, 0, 20, 30 } },
        { "insert beyond the end appends", true, 9, 1, true, { 10, 20, 30, 0 } },
        { "insert at row 0", true, 0, 1, true, { 0, 10, 20, 30 } },
        { "delete past the end deletes to the end", false, 2, 10, true, { 10 } },
        { "delete at 0 is refused", false, 0, 1, false, { 10, 20, 30 } },
        { "delete beyond the count is refused", false, 4, 1, false, { 10, 20, 30 } },
        { "negative position changes nothing", true, -1, 1, true, { 10, 20, 30 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new array for each case, filled with 10, 20 and 30 below, so that the inserted zeros
        // stand out and no case sees the rows of the one before.
        Declare(kScopeProcess, "n", kLvLong, 3);
        auto d = Bind(u"n");
        for (int32_t i = 1; i <= 3; ++i)
            d->SetLongElement(i, i * 10);
        const bool answer = c.insert ? d->InsertRows(c.at, c.count) : d->DeleteRows(c.at, c.count);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(Longs(*d), c.after);
        // A refusal is told by the answer alone; the language error register stays untouched.
        EXPECT_EQ(Registers().pendingLanguageError, 0);
    }
}

TEST_F(GridBinding, BooleanArraysKeepTheirBitOrderAndTakeRowsOneToTheCount)
{
    Declare(kScopeProcess, "sel", kLvBoolean, 4);
    auto d = Bind(u"sel");
    for (int32_t row : { 1, 3, 4 })
        d->SetBitElement(row, true);
    EXPECT_EQ(Bits(*d), "1011");
    // The new row 2 is false and the rows after it move up by one bit: "1011" becomes "10011".
    EXPECT_TRUE(d->InsertRows(2, 1));
    EXPECT_EQ(Bits(*d), "10011");
    // Element i lies in byte i / 8, bit i % 8.
    LanguageValueRecord v = Get(kScopeProcess, "sel");
    const uint8_t first = static_cast<uint8_t>(**v.DataHandle());
    // Rows 1, 4 and 5 are set after the insert, which makes 0x02 + 0x10 + 0x20 = 0x32. Bit 0
    // belongs to row 0 and stays clear.
    EXPECT_EQ(first, 0x02 | 0x10 | 0x20);
    // With five rows, positions 0 and 6 both lie outside 1 to the count and are refused. Deleting
    // two rows from row 1 then drops "10" and leaves "011".
    EXPECT_FALSE(d->DeleteRows(0, 1));
    EXPECT_FALSE(d->DeleteRows(6, 1));
    EXPECT_TRUE(d->DeleteRows(1, 2));
    EXPECT_EQ(Bits(*d), "011");
    EXPECT_EQ(Registers().pendingLanguageError, 0);
}

TEST_F(GridBinding, APendingErrorOrAShortageChangesNothing)
{
    Declare(kScopeProcess, "n", kLvLong, 3);
    auto d = Bind(u"n");
    // While an error is pending, both calls answer true without touching the array, so a caller
    // cannot take that answer as proof of a change.
    Registers().pendingLanguageError = 53;
    EXPECT_TRUE(d->InsertRows(1, 5));
    EXPECT_TRUE(d->DeleteRows(1, 2));
    EXPECT_EQ(d->GetArrayCount(), 3);
    // Cleared here because the inserts below would otherwise be skipped as well.
    Registers().pendingLanguageError = 0;

    // Leaves 64 KB of room, while a million longs need about 4,000,000 bytes, so the array cannot
    // grow.
    TbArenaSetBudget(TbArenaBytesInUse() + 64 * 1024);
    EXPECT_FALSE(d->InsertRows(1, 1000000));
    TbArenaSetBudget(0);
    EXPECT_EQ(d->GetArrayCount(), 3);
    EXPECT_EQ(Registers().pendingLanguageError, 0);
    // With the budget lifted the same binding inserts again, which shows that the failed attempt
    // left the array usable.
    EXPECT_TRUE(d->InsertRows(1, 1));
    EXPECT_EQ(d->GetArrayCount(), 4);
}

TEST_F(GridBinding, TheRowCountIsTakenWhenTheVariableChanged)
{
    auto d = Bind(u"n");
    // The first call answers true even for a missing variable, as no count has been taken yet; the
    // next answers false because nothing has changed since.
    EXPECT_TRUE(d->RefreshRowCount());
    EXPECT_EQ(d->GetRowCount(), 0);
    EXPECT_FALSE(d->RefreshRowCount());
    Declare(kScopeProcess, "n", kLvLong, 5);
    EXPECT_TRUE(d->RefreshRowCount());
    EXPECT_EQ(d->GetRowCount(), 5);
    EXPECT_FALSE(d->RefreshRowCount());
    d->SetLongElement(2, 9);
    // Writing an element counts as a change although the count is still 5.
    EXPECT_TRUE(d->RefreshRowCount());
    d->SetCurrentRow(4);
    EXPECT_EQ(d->GetCurrentRow(), 4);
    // Row 6 lies past the count of 5, so the request is ignored and row 4 stays current.
    d->SetCurrentRow(6);
    EXPECT_EQ(d->GetCurrentRow(), 4);
}

TEST_F(GridBinding, MissingVariablesAreMadeFromTheDataTypeAndConvertedOnRequest)
{
    // Array types made for each data type. Types 0 and 2 both give text, and 5 gives longs because
    // times are kept in a long array.
    struct Case {
        uint8_t dataType;
        uint8_t arrayType;
    } cases[] = { { 0, kLvTextArray }, { 1, kLvStringArray }, { 2, kLvTextArray }, { 3, kLvRealArray },
                  { 4, kLvDateArray }, { 5, kLvLongArray },   { 6, kLvPictureArray }, { 7, kLvBooleanArray } };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.dataType));
        const std::string name = "made" + std::to_string(c.dataType);
        auto d = Bind(std::u16string(name.begin(), name.end()), kGridScopeNotGiven, c.dataType);
        // The name has no prefix, so the array is created as a process variable, with no elements
        // yet.
        d->EnsureVariable();
        LanguageValueRecord v = Get(kScopeProcess, name);
        EXPECT_EQ(v.type, c.arrayType);
        EXPECT_EQ(v.ArrayCount(), 0);
    }
    Declare(kScopeProcess, "conv", kLvLong, 2);
    auto d = Bind(u"conv");
    // Converting to the type the array already has keeps both elements.
    d->ConvertArray(kLvLongArray);
    EXPECT_EQ(d->GetArrayCount(), 2);
    d->ConvertArray(kLvRealArray);
    EXPECT_EQ(Get(kScopeProcess, "conv").type, kLvRealArray);
    // A type that is no known array type falls back to text.
    d->ConvertArray(99);
    EXPECT_EQ(Get(kScopeProcess, "conv").type, kLvTextArray);
    d->ResizeArray(7);
    EXPECT_EQ(d->GetArrayCount(), 7);
}

TEST_F(GridBinding, CopyingTakesANameOnlyFromAVariableBinding)
{
    auto source = Bind(u"<>shared", kGridScopeNotGiven, kGridDataBoolean);
    VGridVarData copy;
    copy.CopyFrom(*source);
    EXPECT_EQ(copy.GetScope(), 2);
    EXPECT_EQ(copy.GetDataType(), kGridDataBoolean);
    // Byte 0 is the length: only "shared" is stored, 6 characters, since the "<>" mark has already
    // become scope 2.
    EXPECT_EQ(copy.GetStoredName()[0], 6);

    // A binding that is not a VGridVarData and so has no variable name to give. Its methods answer
    // the least the interface allows.
    struct Other : VGridData {
        void SetValue(int32_t, const VValue*) override { }
        VValue* GetValue(int32_t) override { return new VEmpty(); }
        bool InsertRows(int32_t, int32_t) override { return false; }
        bool DeleteRows(int32_t, int32_t) override { return false; }
        int32_t GetValueKind() override { return 0; }
        int32_t GetElementType() override { return 5; }
        bool RefreshRowCount() override { return false; }
        bool GetVariableRef(uint8_t*) override { return false; }
        int32_t WriteChunk(IFFContext*) override { return 0; }
        int32_t ReadChunk(IFFContext*) override { return 0; }
    } other;
    // The copy still holds "shared" from the first CopyFrom. Copying from the other kind must
    // clear that name and put the scope back to 10, not leave a mixture of both sources.
    copy.CopyFrom(other);
    EXPECT_EQ(copy.GetStoredName()[0], 0);
    EXPECT_EQ(copy.GetScope(), 10);
    EXPECT_EQ(copy.GetDataType(), kGridDataNone);
}

} // namespace
