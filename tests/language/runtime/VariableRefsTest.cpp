#include "language/runtime/VariableRefs.h"

#include "language/runtime/Arrays.h"
#include "language/runtime/EngineLinks.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "framework/text/TextCompare.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int16_t> gRaised;

class VariableRefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildDefaultCompareTables();
        fLive = TbHandleCountLive();
        gRaised.clear();
        TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) { gRaised.push_back(code); };
    }
    void TearDown() override
    {
        TheLanguageErrorHook() = LanguageErrorHook{};
        gLanguageEngineLinks = LanguageEngineLinks{};
        ReleaseLanguageGlobals();
        EXPECT_EQ(TbHandleCountLive(), fLive);
    }
    static VariableRef Ref(const char* name, int32_t element = -1)
    {
        return MakeVariableRef(PString(name), element, kScopeProcess, 0);
    }
    static void SetProcess(const char* name, LanguageValueRecord value) { SetProcessVariable(PString(name), value); }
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
    gLanguageEngineLinks.NumberedVariableNames = [] { return true; };
    EXPECT_EQ(GetVariableRefLong(Ref("vNum", 3)), 33);
    EXPECT_TRUE(gRaised.empty());
    LanguageValueRecord v = MakeLong(44);
    ASSERT_TRUE(SetVariableRefValue(Ref("vNum", 4), v));
    EXPECT_EQ(Process("vNum4").Long(), 44);

    gLanguageEngineLinks.NumberedVariableNames = [] { return false; };
    EXPECT_EQ(GetVariableRefLong(Ref("vNum", 3)), 33) << "a read goes on after the error";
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
    EXPECT_EQ(whole.DataHandle(), Process("aNames").DataHandle());
    LanguageValueRecord element;
    VariableRef second = Ref("aNames", 2);
    ASSERT_TRUE(GetVariableRefValue(second, element));
    uint8_t s[256];
    GetValueText(element, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "Ada");
    ReleaseFetchedValue(second, element);
    ASSERT_TRUE(SetVariableRefString(Ref("aNames", 1), PString("Bo")));
    EXPECT_TRUE(SetVariableRefConverted(Ref("aNames", 3), MakeAlpha(PString("Cy")), false));
    EXPECT_EQ(FindInArray(Process("aNames"), MakeAlpha(PString("Cy")), 1), 3);
    EXPECT_EQ(GetVariableRefLong(Ref("aNames", 9)), 0);
    EXPECT_EQ(gRaised, (std::vector<int16_t>{kErrorIndexOutOfRange}));
}

TEST_F(VariableRefsTest, TypedSettersFollowTheVariablesType)
{
    SetProcess("r", MakeReal(0));
    SetProcess("l", MakeLong(0));
    ASSERT_TRUE(SetVariableToLong(Ref("r"), 5));
    ASSERT_TRUE(SetVariableToLong(Ref("l"), 5));
    EXPECT_EQ(Process("r").type, kLvReal);
    EXPECT_EQ(Process("r").Real(), 5.0);
    EXPECT_EQ(Process("l").type, kLvLong);
    EXPECT_EQ(Process("l").Long(), 5);

    SetProcess("f", MakeFixedString(10, PString("")));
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
    ASSERT_TRUE(SetVariableRefDate(Ref("d"), 31, 12, 2026));
    EXPECT_EQ(Process("d").type, kLvDate);
    EXPECT_EQ(GetVariableRefLong(Ref("r")), 5);
}

TEST_F(VariableRefsTest, DelimiterVariables)
{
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
    SetProcess("RECdelimit", MakeBoolean(true));
    SetDelimiterVariables(9, 13);
    EXPECT_EQ(Process("RECdelimit").type, kLvFixedString);
    EXPECT_EQ(Process("RECdelimit").FixedCapacity(), 80);

    SetProcess("DOCUMENT", MakeFixedString(4, PString("")));
    SetDocumentVariable(PString("/tmp/file"));
    EXPECT_EQ(Process("DOCUMENT").FixedText()[0], 4);
}

TEST_F(VariableRefsTest, SameReferencesCompareByMeaning)
{
    VariableRef a = Ref("vA", 2), b = Ref("vA", 2);
    b.name[10] = 0x77; // past the name's length
    EXPECT_TRUE(SameVariableRef(a, b));
    EXPECT_FALSE(SameVariableRef(a, Ref("vA", 3)));
    VariableRef cut = Ref("a_name_that_is_longer_than_thirty_one");
    EXPECT_EQ(cut.name[0], 31);
}

} // namespace
