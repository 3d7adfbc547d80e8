/*
 * Checks how variables are read and written through references, which hold a name, an element
 * index and a scope. The usual path is to set a variable up by name, act on it through a reference
 * and look at the table again by name, so that the two routes check one another. Error codes
 * arrive through a hook and collect in gRaised in the order raised. Fetched values can share
 * handles with the tables, and the fixture releases the tables before it compares the handle
 * count.
 */
#include "language/runtime/VariableRefs.h"

#include "language/runtime/Arrays.h"
#include "language/runtime/EngineLinks.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "framework/text/TextCompare.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<int16_t> gRaised;

class VariableRefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Built before the count is taken, so that handles the compare tables may hold belong to
        // the baseline.
        BuildDefaultCompareTables();
        fLive = TbHandleCountLive();
        gRaised.clear();
        TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) { gRaised.push_back(code); };
    }
    void TearDown() override
    {
        TheLanguageErrorHook() = LanguageErrorHook{};
        gLanguageEngineLinks = LanguageEngineLinks{};
        // The process variables keep texts and arrays alive, so they have to go before the handles
        // are counted.
        ReleaseLanguageGlobals();
        EXPECT_EQ(TbHandleCountLive(), fLive);
    }
    // Index -1 names the variable as a whole.
    static VariableRef Ref(const char* name, int32_t element = -1)
    {
        return MakeVariableRef(PString(name), element, kScopeProcess, 0);
    }
    // The table takes over the value's handles, so callers do not clear what they pass.
    static void SetProcess(const char* name, LanguageValueRecord value) { SetProcessVariable(PString(name), value); }
    // Gives undefined for a missing name. Handles in the result still belong to the table and must
    // not be cleared.
    static LanguageValueRecord Process(const char* name)
    {
        LanguageValueRecord v;
        GetProcessVariable(PString(name), v);
        return v;
    }
    uint32_t fLive = 0;
};

TEST_F(VariableRefsTest, AnIndexOnANonArrayNamesANumberedVariable)
{
    SetProcess("vNum", MakeLong(1));
    SetProcess("vNum3", MakeLong(33));
    // With the link answering true, index 3 on the plain long vNum is read as the name vNum3,
    // hence 33 and not 1.
    gLanguageEngineLinks.NumberedVariableNames = [] { return true; };
    EXPECT_EQ(GetVariableRefLong(Ref("vNum", 3)), 33);
    EXPECT_TRUE(gRaised.empty());
    LanguageValueRecord v = MakeLong(44);
    ASSERT_TRUE(SetVariableRefValue(Ref("vNum", 4), v));
    EXPECT_EQ(Process("vNum4").Long(), 44);

    gLanguageEngineLinks.NumberedVariableNames = [] { return false; };
    EXPECT_EQ(GetVariableRefLong(Ref("vNum", 3)), 33) << "a read goes on after the error";
    // One code in the whole list: the read and the write made while numbered names were allowed
    // raised nothing.
    EXPECT_EQ(gRaised, (std::vector<int16_t>{kErrorNotAnArray}));
    LanguageValueRecord w = MakeLong(55);
    EXPECT_FALSE(SetVariableRefValue(Ref("vNum", 5), w)) << "a write does not";
    EXPECT_EQ(Process("vNum5").type, kLvUndefined);
}

TEST_F(VariableRefsTest, ElementsAreReadAndWrittenInsideTheArray)
{
    LanguageValueRecord array;
    ASSERT_TRUE(DeclareArray(array, kLvText, 3, false, 0, false));
    SetProcess("aNames", array);
    LanguageValueRecord name = MakeTextFromPString(PString("Ada"));
    ASSERT_TRUE(SetVariableRefValue(Ref("aNames", 2), name));
    LanguageValueRecord whole;
    ASSERT_TRUE(GetVariableRefValue(Ref("aNames"), whole));
    EXPECT_EQ(whole.type, kLvTextArray) << "the whole array with index -1";
    // Fetching the whole array hands out the table's own storage, not a copy.
    EXPECT_EQ(whole.DataHandle(), Process("aNames").DataHandle());
    LanguageValueRecord element;
    VariableRef second = Ref("aNames", 2);
    ASSERT_TRUE(GetVariableRefValue(second, element));
    uint8_t s[256];
    GetValueText(element, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "Ada");
    // The release takes the same reference as the fetch, which is why second is kept in a
    // variable.
    ReleaseFetchedValue(second, element);
    ASSERT_TRUE(SetVariableRefString(Ref("aNames", 1), PString("Bo")));
    // The alpha is converted to the array's text kind on the way in; the search from row 1 then
    // finds it at 3.
    EXPECT_TRUE(SetVariableRefConverted(Ref("aNames", 3), MakeAlpha(PString("Cy")), false));
    EXPECT_EQ(FindInArray(Process("aNames"), MakeAlpha(PString("Cy")), 1), 3);
    // Row 9 of 3 gives 0 and a single error; the accesses before it raised none.
    EXPECT_EQ(GetVariableRefLong(Ref("aNames", 9)), 0);
    EXPECT_EQ(gRaised, (std::vector<int16_t>{kErrorIndexOutOfRange}));
}

TEST_F(VariableRefsTest, TypedSettersFollowTheVariablesType)
{
    SetProcess("r", MakeReal(0));
    SetProcess("l", MakeLong(0));
    // The same 5 goes to both variables: the real stores 5.0 and the long stores 5, so the kind of
    // the target decides.
    ASSERT_TRUE(SetVariableToLong(Ref("r"), 5));
    ASSERT_TRUE(SetVariableToLong(Ref("l"), 5));
    EXPECT_EQ(Process("r").type, kLvReal);
    EXPECT_EQ(Process("r").Real(), 5.0);
    EXPECT_EQ(Process("l").type, kLvLong);
    EXPECT_EQ(Process("l").Long(), 5);

    SetProcess("f", MakeFixedString(10, PString("")));
    // Twenty characters are cut to the capacity of 10; byte 0 of the fixed text is its length.
    ASSERT_TRUE(SetVariableRefString(Ref("f"), PString(std::string(20, 'z'))));
    LanguageValueRecord f = Process("f");
    EXPECT_EQ(f.type, kLvFixedString);
    EXPECT_EQ(f.FixedCapacity(), 10);
    EXPECT_EQ(f.FixedText()[0], 10);

    SetProcess("t", MakeTextFromPString(PString("old text")));
    ASSERT_TRUE(SetVariableRefString(Ref("t"), PString("new")));
    uint8_t s[256];
    GetValueText(Process("t"), s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "new");
    // No variable d exists yet, so the setter makes one of the date kind.
    ASSERT_TRUE(SetVariableRefDate(Ref("d"), 31, 12, 2026));
    EXPECT_EQ(Process("d").type, kLvDate);
    EXPECT_EQ(GetVariableRefLong(Ref("r")), 5);
}

TEST_F(VariableRefsTest, DelimiterVariables)
{
    // A number gives its low byte: 300 is 256 + 44, so 44. A text gives its first character, and a
    // missing or empty value falls back to 9.
    struct Case {
        const char* what;
        LanguageValueRecord field;
        uint8_t expected;
    } cases[] = {
        {"missing", MakeUndefined(), 9},
        {"empty text", MakeText(nullptr, 0), 9},
        {"real 44.0", MakeReal(44.0), 44},
        {"long 300, low byte", MakeLong(300), 44},
        {"text", MakeTextFromPString(PString(";x")), ';'},
        {"empty fixed string", MakeFixedString(5, PString("")), 9},
    };
    for (Case& c : cases) {
        SetProcess("FLDdelimit", c.field);
        // Started at 0, so the defaults 9 and 13 must come from the call; RECdelimit is not set in
        // this loop.
        uint8_t field = 0, record = 0;
        GetDelimiterCharacters(&field, &record);
        EXPECT_EQ(field, c.expected) << c.what;
        EXPECT_EQ(record, 13) << c.what;
    }
    SetProcess("FLDdelimit", MakeReal(1));
    SetDelimiterVariables(44, 10);
    EXPECT_EQ(Process("FLDdelimit").type, kLvReal);
    EXPECT_EQ(Process("FLDdelimit").Real(), 44.0);
    EXPECT_EQ(Process("RECdelimit").type, kLvLong) << "a missing variable becomes a long integer";
    EXPECT_EQ(Process("RECdelimit").Long(), 10);
    // A boolean is neither a number nor a string, so the variable is replaced by a fixed string of
    // capacity 80, whereas the real and the missing one above ended as numbers.
    SetProcess("RECdelimit", MakeBoolean(true));
    SetDelimiterVariables(9, 13);
    EXPECT_EQ(Process("RECdelimit").type, kLvFixedString);
    EXPECT_EQ(Process("RECdelimit").FixedCapacity(), 80);

    SetProcess("DOCUMENT", MakeFixedString(4, PString("")));
    // Nine characters go into a capacity of 4, so the stored length is 4.
    SetDocumentVariable(PString("/tmp/file"));
    EXPECT_EQ(Process("DOCUMENT").FixedText()[0], 4);
}

// A value as "type:value" (numbers in whole units).
std::string Shown(const LanguageValue& v)
{
    std::string value;
    if (v.type == kLvLong) {
        value = std::to_string(v.Long());
    } else if (v.type == kLvReal) {
        // Reals are cut to whole numbers, so a real 3.0 shows as 1:3, the kind and then the value.
        value = std::to_string(int32_t(v.Real()));
    } else {
        uint8_t s[256];
        GetValueText(v, s);
        value.assign(reinterpret_cast<char*>(s + 1), s[0]);
    }
    return std::to_string(v.type) + ":" + value;
}

// What the table itself holds, searched by name, to set against a kept reference.
std::string Held(uint8_t scope, const char* name)
{
    // For the local scope the lookup follows the current process's localTable, which the method
    // steps below rely on.
    V7QVariables* table = VariableTable(nullptr, scope);
    Handle entry = table ? table->FindEntry(PString(name)) : nullptr;
    if (!entry)
        return "none";
    LanguageValueRecord v;
    EntryValue(entry, v);
    return Shown(v);
}

std::string ThroughRef(const VariableRef& ref)
{
    LanguageValueRecord v;
    if (!GetVariableRefValue(ref, v))
        return "none";
    std::string out = Shown(v);
    ReleaseFetchedValue(ref, v);
    return out;
}

// A reference kept from call to call (a command's operand in its line) resolves its
// variable once; every change to the tables in between is seen as a fresh search sees it.
TEST_F(VariableRefsTest, AReferenceKeptFromCallToCallFollowsItsVariable)
{
    // The references are made once and used across the steps; making them afresh in a step would
    // leave nothing kept to test.
    const VariableRef kept = Ref("vKept");
    V7QVariables* methodA = new V7QVariables;
    V7QVariables* methodB = new V7QVariables;
    const VariableRef local = MakeVariableRef(PString("vLoc"), -1, kScopeLocal, 0);
    const VariableRef shared = MakeVariableRef(PString("<>vShared"), -1, kScopeInterprocess, 0);
    auto write = [](const VariableRef& ref, LanguageValueRecord v) { EXPECT_TRUE(SetVariableRefValue(ref, v)); };
    struct Step {
        const char* what;
        std::function<void()> change;
        const VariableRef* ref;
        uint8_t scope;
        const char* name;
        const char* expected;
    } steps[] = {
        {"not there yet", [] {}, &kept, kScopeProcess, "vKept", "none"},
        {"made by name", [] { SetProcess("vKept", MakeLong(1)); }, &kept, kScopeProcess, "vKept", "9:1"},
        {"written through it", [&] { write(kept, MakeLong(2)); }, &kept, kScopeProcess, "vKept", "9:2"},
        {"names inserted before it",
         [] {
             // The letters a to v sort ahead of vKept, so its place in the table moves up by 22
             // while its value must stay.
             for (char c = 'a'; c <= 'z'; ++c)
                 SetProcess(std::string(1, c).c_str(), MakeLong(c));
         },
         &kept, kScopeProcess, "vKept", "9:2"},
        {"retyped to a text", [&] { write(kept, MakeTextFromPString(PString("two"))); }, &kept, kScopeProcess,
         "vKept", "2:two"},
        {"written by name", [] { SetProcess("vKept", MakeReal(3)); }, &kept, kScopeProcess, "vKept", "1:3"},
        {"cleared", [] { ProcessVariables()->Remove(PString("vKept")); }, &kept, kScopeProcess, "vKept", "none"},
        {"made again through it", [&] { write(kept, MakeLong(4)); }, &kept, kScopeProcess, "vKept", "9:4"},
        {"a local of one method", [&] {
             // A local reference depends on the table in force at the time of the call: vLoc
             // exists in methodA alone, so the same reference gives 5, then none under methodB,
             // then 5 again.
             CurrentLanguageProcess().localTable = methodA;
             write(local, MakeLong(5));
         },
         &local, kScopeLocal, "vLoc", "9:5"},
        {"the same line in another method", [&] { CurrentLanguageProcess().localTable = methodB; }, &local,
         kScopeLocal, "vLoc", "none"},
        {"and back", [&] { CurrentLanguageProcess().localTable = methodA; }, &local, kScopeLocal, "vLoc", "9:5"},
        {"an interprocess variable", [&] { write(shared, MakeLong(6)); }, &shared, kScopeInterprocess,
         "<>vShared", "9:6"},
        {"after a fresh interprocess table", [] { FreshInterprocessVariables(); }, &shared, kScopeInterprocess,
         "<>vShared", "none"},
    };
    for (Step& step : steps) {
        step.change();
        // The kept reference is asked first, so its answer cannot owe anything to the search by
        // name that follows.
        EXPECT_EQ(ThroughRef(*step.ref), step.expected) << step.what;
        EXPECT_EQ(Held(step.scope, step.name), step.expected) << step.what;
    }
    // The process lets go of its local table before the two are released, so that it is not left
    // pointing at a freed one.
    CurrentLanguageProcess().localTable = nullptr;
    methodA->Release();
    methodB->Release();
}

// A text variable takes a command's characters into its own text body; any other form
// is left to the general store.
TEST_F(VariableRefsTest, ATextVariableTakesCharactersInPlace)
{
    SetProcess("vT", MakeTextFromPString(PString("a first text")));
    const VariableRef t = Ref("vT");
    const Handle body = Process("vT").TextHandle();
    const uint32_t counter = EntryCounter(ProcessVariables()->FindEntry(PString("vT")));
    // One character, then 32,000, then eleven: the body grows and shrinks to the exact length
    // while its handle stays the same.
    for (const std::string& text : {std::string("x"), std::string(32000, 'y'), std::string("short again")}) {
        ASSERT_TRUE(StoreTextInPlace(t, text.data(), int32_t(text.size())));
        LanguageValueRecord v = Process("vT");
        ASSERT_EQ(v.type, kLvText);
        EXPECT_EQ(v.TextHandle(), body);
        EXPECT_EQ(v.TextCount(), int16_t(text.size()));
        EXPECT_EQ(TbHandleGetSize(body), int32_t(text.size()));
        EXPECT_EQ(std::string(*body, text.size()), text);
    }
    EXPECT_EQ(EntryCounter(ProcessVariables()->FindEntry(PString("vT"))), counter + 3) << "each store a change";

    LanguageValueRecord array;
    ASSERT_TRUE(DeclareArray(array, kLvText, 2, false, 0, false));
    SetProcess("aT", array);
    SetProcess("vF", MakeFixedString(3, PString("abc")));
    SetProcess("vL", MakeLong(7));
    SetProcess("vE", MakeText(nullptr, 0));
    struct Refused {
        const char* what;
        VariableRef ref;
        std::string text;
        std::string heldAfter;
    } refused[] = {
        {"a fixed string", Ref("vF"), "zz", "24:abc"},
        {"a long", Ref("vL"), "zz", "9:7"},
        {"a text without a body", Ref("vE"), "zz", "2:"},
        {"an element", Ref("aT", 1), "zz", ""},
        {"no variable", Ref("vNone"), "zz", "none"},
        {"nothing to store", Ref("vT"), "", "2:short again"},
    };
    for (Refused& r : refused) {
        EXPECT_FALSE(StoreTextInPlace(r.ref, r.text.data(), int32_t(r.text.size()))) << r.what;
        const std::string name(reinterpret_cast<char*>(r.ref.name + 1), r.ref.name[0]);
        // Held looks at whole variables, so the element row is checked for the refusal alone.
        if (r.ref.elementIndex == -1) {
            EXPECT_EQ(Held(kScopeProcess, name.c_str()), r.heldAfter) << r.what;
        }
    }
}

TEST_F(VariableRefsTest, SameReferencesCompareByMeaning)
{
    VariableRef a = Ref("vA", 2), b = Ref("vA", 2);
    // The name vA fills bytes 0 to 2, so byte 10 is leftover space that the comparison must
    // ignore.
    b.name[10] = 0x77; // past the name's length
    EXPECT_TRUE(SameVariableRef(a, b));
    EXPECT_FALSE(SameVariableRef(a, Ref("vA", 3)));
    // The 37 characters are cut to the 31 a name can hold.
    VariableRef cut = Ref("a_name_that_is_longer_than_thirty_one");
    EXPECT_EQ(cut.name[0], 31);
}

} // namespace
