// Distinct values into the language's arrays: the array's type by the field's kind
// and what the variable already was, and the whole road in the running program (its
// start fills the engine's array entry; records saved into its data file).
#include "language/commands/QueryArrays.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/SelectionQueries.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageProcess.h"

#include "tests/engine/database/DatabaseRunFixture.h"

#include <cstdio>
#include <string>

namespace {

// Turns one element into text so that arrays of different types can be compared with plain lists
// of strings. The fetched value is a temporary of this function and is cleared before returning.
std::string ElementText(const LanguageValue& array, int32_t i)
{
    LanguageValueRecord e;
    GetArrayElement(array, i, -1, false, e);
    std::string out;
    char number[64];
    switch (e.type) {
    case kLvReal:
        // The %g format drops trailing zeros, so an integer 4 stored in a real array reads "4" and
        // 1.5 reads "1.5".
        std::snprintf(number, sizeof number, "%g", e.Real());
        out = number;
        break;
    case kLvInteger:
        out = std::to_string(e.Integer());
        break;
    case kLvLong:
    // A time is shown as its plain number, the same as a long.
    case kLvTime:
        out = std::to_string(e.Long());
        break;
    case kLvBoolean:
        out = e.Boolean() ? "True" : "False";
        break;
    default: {
        // The text arrives as a Pascal string with its length in the first byte. The 256 bytes
        // hold the longest possible one, a length byte and 255 characters.
        uint8_t s[256] = {};
        GetValueText(e, s);
        out.assign(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    }
    ClearValue(e);
    return out;
}

std::vector<std::string> Elements(const LanguageValue& array)
{
    std::vector<std::string> out;
    // Language arrays count their elements from 1, so the loop includes the count itself.
    for (int32_t i = 1; i <= array.ArrayCount(); ++i)
        out.push_back(ElementText(array, i));
    return out;
}

// An array keeps its type when it can hold the field's values: a string array for alpha, a real or
// long array for numbers. Otherwise it is replaced by the type the field's kind asks for, as when
// real values turn a text array into a real one.
TEST(QueryArraysTest, TheArrayTakesTheFieldsKindUnlessItIsAKindItMayKeep)
{
    struct Case {
        const char* what;
        uint8_t fieldKind;
        uint8_t before; // the variable's array type, or undefined
        std::vector<KeyValue> values;
        uint8_t after;
        std::vector<std::string> elements;
    };
    const std::vector<Case> cases = {
        { "alpha: a text array", kFieldAlpha, kLvUndefined, { AlphaKey("ab"), AlphaKey("c") }, kLvTextArray,
          { "ab", "c" } },
        { "alpha into a string array", kFieldAlpha, kLvStringArray, { AlphaKey("x") }, kLvStringArray, { "x" } },
        { "long: a long array", kFieldLongValue, kLvUndefined,
          { NumberKey(kFieldLongValue, 3), NumberKey(kFieldLongValue, 70000) }, kLvLongArray, { "3", "70000" } },
        { "time: a long array", kFieldTimeValue, kLvTextArray, { NumberKey(kFieldTimeValue, 60) }, kLvLongArray,
          { "60" } },
        { "integer into a real array", kFieldIntegerValue, kLvRealArray, { NumberKey(kFieldIntegerValue, 4) },
          kLvRealArray, { "4" } },
        { "real into a long array", kFieldRealValue, kLvLongArray, { RealKey(6) }, kLvLongArray, { "6" } },
        { "real into a text array: a real array", kFieldRealValue, kLvTextArray, { RealKey(1.5) }, kLvRealArray,
          { "1.5" } },
        { "boolean", kFieldBooleanValue, kLvUndefined,
          { NumberKey(kFieldBooleanValue, 0), NumberKey(kFieldBooleanValue, 1) }, kLvBooleanArray,
          { "False", "True" } },
        { "date", kFieldDateValue, kLvUndefined, { DateKey(2, 3, 2004) }, kLvDateArray, {} },
        { "nothing found empties the array", kFieldLongValue, kLvLongArray, {}, kLvLongArray, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LanguageValueRecord v;
        if (c.before != kLvUndefined) {
            // Derives the element type from the wanted array type. The final branch serves the
            // long array, the one other starting type in the table.
            uint8_t element = c.before == kLvStringArray ? uint8_t(kLvAlpha)
                              : c.before == kLvTextArray ? uint8_t(kLvText)
                              : c.before == kLvRealArray ? uint8_t(kLvReal) : uint8_t(kLvLong);
            ASSERT_TRUE(DeclareArray(v, element, 5, true, c.before == kLvStringArray ? 10 : 0, true));
            // Confirms the starting type, since a case that began with another array type would
            // prove nothing about keeping or replacing it.
            ASSERT_EQ(c.before, v.type);
        }
        bool changed = false;
        EXPECT_EQ(0, FillArrayWithKeys(v, c.fieldKind, KeyValues(c.values), &changed));
        // The change is reported in each case, including those where the array keeps its type and
        // the one where no values were found.
        EXPECT_TRUE(changed);
        EXPECT_EQ(c.after, v.type);
        EXPECT_EQ(int32_t(c.values.size()), v.ArrayCount());
        // An empty list means the contents are not compared. That applies to the date case, where
        // the type and the count are checked, and to the case with no values, where the count of 0
        // says it all.
        if (!c.elements.empty()) {
            EXPECT_EQ(c.elements, Elements(v));
        }
        ClearValue(v);
    }
}

using DistinctRunTest = dbrun::DatabaseRunFixture;

TEST_F(DistinctRunTest, TheRunningProgramFillsAnArrayWithTheDistinctValues)
{
    MakeStructure();
    int16_t result = -1;
    uint8_t type = 0;
    std::vector<std::string> elements;
    EXPECT_EQ(0, Run(
                     [&] {
                         // Five records hold three different values, so the array must come out as
                         // 2, 5, 9: duplicates removed and in ascending order, not in the order of
                         // entry.
                         for (int32_t v : { 9, 5, 9, 2, 5 }) {
                             ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                             ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &v, 4));
                             // The field bytes are written straight into the record image, so the
                             // record is marked as modified by hand before it is saved.
                             TableState(1).modified = 1;
                             ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                             UnloadRecord(1);
                         }
                         SelectAllRecords(1);
                         LanguageValueRecord array;
                         // The array variable starts undefined, so the field's long kind alone
                         // decides that it becomes a long array.
                         DistinctRequest request { 1, 1, 0, kFieldLongValue, false, &array };
                         KeyValues values;
                         result = DistinctValues(request, values);
                         // The type and the texts are copied out before the array is cleared. The
                         // clearing happens inside the run, while the language runtime is still
                         // up.
                         type = array.type;
                         elements = Elements(array);
                         ClearValue(array);
                     },
                     { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } }));
    EXPECT_TRUE(dbrun::gOpenSeen);
    EXPECT_EQ(0, result);
    EXPECT_EQ(kLvLongArray, type);
    EXPECT_EQ((std::vector<std::string> { "2", "5", "9" }), elements);
}

} // namespace
