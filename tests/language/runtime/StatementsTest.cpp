/*
 * Runs single statements and short methods through the interpreter and checks what they assign or
 * refuse. TokenLineBuilder chains tokens in the order they stand in a line, and the result goes to
 * Exec as a statement, to Eval as an expression, or through AddMethod and Run as a method.
 * Outcomes are read from Var, the returned value and Stop, which is 0 when nothing failed. Field
 * and option lookups go through global hooks that the tests replace.
 */
#include "language/runtime/Arrays.h"
#include "language/runtime/EngineLinks.h"
#include "tests/language/runtime/InterpreterFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using interptest::InterpreterFixture;
using interptest::TextOf;

class StatementsTest : public InterpreterFixture {
protected:
    void TearDown() override
    {
        // The numbered-variable option set by one test would otherwise stay on for the next.
        gLanguageEngineLinks = LanguageEngineLinks{};
        InterpreterFixture::TearDown();
    }
};

TEST_F(StatementsTest, EmptyAndCommentLinesDoNothingAndNonStatementsFail)
{
    TokenLineBuilder empty;
    Exec(empty);
    TokenLineBuilder comment;
    comment.Text(kTokComment, "just a note");
    Exec(comment);
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(DialogScript().DialogsRun(), 0);

    TokenLineBuilder b;
    b.Named(kTokProcessVariable, "v").Operator(0).Long(1);
    Exec(b);
    EXPECT_EQ(Stop(), 37) << "a variable followed by an operator";
    EXPECT_EQ(DialogScript().LastFormName(), "s_mess");
}

TEST_F(StatementsTest, TypedParameterSlotsConvertOrRefuse)
{
    // $1 := 2.6 then $1 := "text": the slot keeps its long type.
    AddMethod("Typed", {TokenLineBuilder().Parameter(1).Kind(kTokAssign).Real(2.6).Take(),
                        TokenLineBuilder().Parameter(0).Kind(kTokAssign).Parameter(1).Take(),
                        TokenLineBuilder().Parameter(1).Kind(kTokAssign).Alpha("text").Take()});
    // The slot is passed as $1 and its mark makes it keep the long type. 2.6 is rounded to 3 and
    // copied to $0; the text then stops with 54, but $0 already holds the 3.
    LanguageValueRecord slot = MakeLong(0);
    slot.reserved = kTypedSlot;
    LanguageValueRecord r = Run("Typed", {slot});
    ASSERT_EQ(r.type, kLvLong);
    EXPECT_EQ(r.Long(), 3);
    EXPECT_EQ(Stop(), 54);
}

TEST_F(StatementsTest, AnIndexOnANonArrayWritesTheNumberedVariableOnlyWithTheOption)
{
    auto assign = [&] {
        // The helper runs twice, and the 52 from the first run must not be mistaken for a result
        // of the second.
        CurrentLanguageProcess().stopCode = 0;
        TokenLineBuilder b;
        b.Named(kTokProcessVariable, "vNum").Kind(kTokOpenBrace).Long(3).Kind(kTokCloseBrace).Kind(kTokAssign).Long(9);
        Exec(b);
    };
    LanguageValueRecord five = MakeLong(5);
    SetVariable(kScopeProcess, five, PString("vNum"), 0);
    assign();
    EXPECT_EQ(Stop(), 52);
    EXPECT_EQ(Var(kScopeProcess, "vNum").Long(), 5) << "nothing written";
    EXPECT_EQ(Var(kScopeProcess, "vNum3").type, kLvUndefined);

    // With the option on, the index is joined to the name, so vNum{3} writes vNum3 and leaves vNum
    // at 5.
    gLanguageEngineLinks.NumberedVariableNames = [] { return true; };
    assign();
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Var(kScopeProcess, "vNum3").Long(), 9);
    EXPECT_EQ(Var(kScopeProcess, "vNum").Long(), 5);
}

// The field layer of the engine, as a recording fake.
std::vector<std::string> gFieldLog;
// File-level because the hook's lambda captures nothing. 0 accepts the value; another number
// becomes the stop code.
int16_t gWriteResult = 0;

TEST_F(StatementsTest, AFieldIsMarkedChangedOnlyAfterItsValueWasStored)
{
    gFieldLog.clear();
    gInterpreterServices.WriteField = [](const FieldPath& path, const LanguageValue&) {
        gFieldLog.push_back("write " + std::to_string(path.table) + "." + std::to_string(path.field));
        return gWriteResult;
    };
    gInterpreterServices.MarkFieldChanged = [](const FieldPath& path) {
        gFieldLog.push_back("mark " + std::to_string(path.table) + "." + std::to_string(path.field));
    };
    // The path is built with table 0, which stands for the default table. That is why field 2 is
    // logged as "4.2".
    gInterpreterServices.DefaultTable = [] { return int16_t(4); };
    for (int16_t result : {int16_t(0), int16_t(18)}) {
        gFieldLog.clear();
        gWriteResult = result;
        CurrentLanguageProcess().stopCode = 0;
        TokenLineBuilder b;
        b.Field(2, 0).Kind(kTokAssign).Long(1);
        Exec(b);
        if (result == 0) {
            EXPECT_EQ(gFieldLog, (std::vector<std::string>{"write 4.2", "mark 4.2"}));
        } else {
            EXPECT_EQ(gFieldLog, (std::vector<std::string>{"write 4.2"})) << "a refused value marks nothing";
            EXPECT_EQ(Stop(), 18);
        }
    }
}

TEST_F(StatementsTest, ArrayElementsAndCharactersAreAssigned)
{
    LanguageValueRecord array;
    ASSERT_TRUE(DeclareArray(array, kLvLongArray, 5, true, 0, false));
    SetVariable(kScopeProcess, array, PString("aNums"), 0);
    TokenLineBuilder b;
    b.Named(kTokProcessVariable, "aNums").Kind(kTokOpenBrace).Long(2).Kind(kTokCloseBrace).Kind(kTokAssign).Long(42);
    Exec(b);
    TokenLineBuilder r;
    // Reading the element inside an expression proves the store: 42 plus 1 gives 43.
    r.Named(kTokProcessVariable, "aNums").Kind(kTokOpenBrace).Long(2).Kind(kTokCloseBrace).Operator(0).Long(1);
    LanguageValueRecord v = Eval(r);
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(v.Long(), 43);

    LanguageValueRecord t = MakeText("cat", 3);
    SetVariable(kScopeProcess, t, PString("vT"), 0);
    TokenLineBuilder c;
    // Braces pick an array element, brackets a character. Characters count from 1, so "cat"
    // becomes "bat".
    c.Named(kTokProcessVariable, "vT").Kind(kTokOpenBracket).Long(1).Kind(kTokCloseBracket).Kind(kTokAssign).Alpha("b");
    Exec(c);
    EXPECT_EQ(TextOf(Var(kScopeProcess, "vT")), "bat");
}

TEST_F(StatementsTest, APointerResultFollowedByThePointerOperatorIsATarget)
{
    // Method "Where" returns a pointer to vTarget: $0 := -> vTarget
    AddMethod("Where", {TokenLineBuilder().Parameter(0).Kind(kTokAssign).Kind(kTokPointer)
                            .Named(kTokProcessVariable, "vTarget").Take()});
    TokenLineBuilder b;
    // The same token works both ways: before a variable, as in Where, it makes a pointer; after a
    // value it follows the pointer to the variable to assign.
    b.Named(kTokMethodCall, "Where").Kind(kTokPointer).Kind(kTokAssign).Long(12);
    Exec(b);
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Var(kScopeProcess, "vTarget").Long(), 12);
}

}  // namespace
