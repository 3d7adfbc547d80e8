// The formula commands as a method types them: the methods formulas may call set from a
// text array and read back, and the formula editor run on a variable's text through the
// scripted dialogs (accepted: the variable takes the edited formula and OK is 1;
// cancelled or a variable that holds no text: it keeps its text and OK is 0).
#include "tests/language/code/MethodTextFixture.h"
#include "tests/language/commands/TypedMethods.h"
#include "tests/language/runtime/RecordingDialogs.h"

#include "forms/entry/EntryCommands.h"
#include "language/code/FormulaEditor.h"
#include "language/commands/VariableCommands.h"

#include <gtest/gtest.h>

namespace {

using interptest::RecordingDialogsScope;
using namespace typedmethods;

class FormulaCommandsTest : public codetest::MethodTextFixture {
protected:
    void SetUp() override
    {
        MethodTextFixture::SetUp();
        ReleaseCommandEnabler();
        InstallVariableCommands();
        RegisterEntryCommands();
    }
    void TearDown() override
    {
        UnregisterEntryCommands();
        ReleaseCommandEnabler();
        MethodTextFixture::TearDown();
    }
};

TEST_F(FormulaCommandsTest, TheMethodsFormulasMayCallAreSetAndReadBack)
{
    ASSERT_EQ(RunTypedLines({ "ARRAY TEXT(aNames;2)", "aNames{1}:=\"Other\"", "aNames{2}:=\"COMPUTE\"",
                  "SET FORMULA METHODS(aNames)", "GET FORMULA METHODS(aBack)", "vCount:=Size of array(aBack)",
                  "vSecond:=aBack{2}" }),
        0);
    EXPECT_EQ(VariableNumber("vCount"), 2);
    EXPECT_EQ(VariableText("vSecond"), "COMPUTE");
    EXPECT_TRUE(GetCommandEnabler()->IsMethodAllowed(PString("COMPUTE")));
    EXPECT_FALSE(GetCommandEnabler()->IsMethodAllowed(PString("Third")));

    ASSERT_EQ(RunTypedLines({ "ARRAY TEXT(aNames;0)", "SET FORMULA METHODS(aNames)", "GET FORMULA METHODS(aBack)",
                  "vCount:=Size of array(aBack)" }),
        0);
    EXPECT_EQ(VariableNumber("vCount"), 0) << "an empty array allows no method";
    EXPECT_FALSE(GetCommandEnabler()->IsMethodAllowed(PString("COMPUTE")));
}

TEST_F(FormulaCommandsTest, TheFormulaEditorEditsTheVariablesText)
{
    struct Case {
        const char* what;
        const char* variable;
        bool cancel;
        int shown;
        double ok;
        const char* after;
    } cases[] = {
        { "accepted", "vText", false, 1, 1, "[Customers]Age*2" },
        { "cancelled", "vText", true, 1, 0, "[Customers]Age" },
        { "a number holds no text", "vNumber", false, 0, 0, nullptr },
    };
    for (const Case& c : cases) {
        RecordingDialogsScope scope;
        if (c.cancel)
            scope.dialogs.Push(DialogScriptStep::Cancel(DialogKind::Form));
        else
            scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", { { "vFormula", "[Customers]Age*2" } }, "bOK"));
        ASSERT_EQ(RunTypedLines({ "vText:=\"[Customers]Age\"", "vNumber:=4",
                      std::string("EDIT FORMULA([Customers];") + c.variable + ")", "vOK:=OK" }),
            0)
            << c.what;
        EXPECT_EQ(int(scope.dialogs.shown.size()), c.shown) << c.what;
        EXPECT_EQ(VariableNumber("vOK"), c.ok) << c.what;
        if (c.after)
            EXPECT_EQ(VariableText("vText"), c.after) << c.what;
        else
            EXPECT_EQ(VariableNumber("vNumber"), 4) << c.what;
    }
}

} // namespace
