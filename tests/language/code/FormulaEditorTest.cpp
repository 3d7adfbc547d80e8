// The formula editor run through the scripted dialogs: what formulas may use (the
// enabler with and without 'EnCm' 129, project methods only from a list), the problem
// each formula shows, accepting and cancelling, and the formula file saved, loaded
// again, replaced, and refused when its stated length runs past its bytes.
#include "language/code/FormulaEditor.h"

#include "language/code/MethodParser.h"
#include "language/code/TokensToText.h"
#include "tests/language/code/MethodTextFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using codetest::Mac;
using codetest::MethodTextFixture;
using codetest::Wide;
using interptest::RecordingDialogsScope;

// Drives the formula editor with scripted form steps and compares its messages with items of
// string list 872, which this helper reads. Formulas pass as text into the scripted vFormula
// variable, are parsed to tokens under the shared command enabler, and come back as a handle or as
// text. The enabler is a cached global: the fixture releases it around each test, and a test that
// changes its source must release it again to see the change. Steps are consumed in order, one for
// each form or file dialog shown, so their sequence must match the editor's path.
std::string ItemOf872(int16_t item)
{
    uint8_t text[256];
    TbStringListGetItem(text, 872, item);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

// Builds a two-byte count followed by length-prefixed names. The count is passed separately from
// the names so that a test can state more entries than the block holds.
Handle MethodList(const std::vector<std::string>& names, int16_t count)
{
    std::vector<uint8_t> bytes(2);
    std::memcpy(bytes.data(), &count, 2);
    for (const std::string& n : names) {
        bytes.push_back(uint8_t(n.size()));
        bytes.insert(bytes.end(), n.begin(), n.end());
    }
    Handle h = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

class FormulaEditorTest : public MethodTextFixture {
protected:
    void SetUp() override
    {
        MethodTextFixture::SetUp();
        // Released before the test as well as after it, so that neither allowed commands nor a
        // method list from elsewhere carry over.
        ReleaseCommandEnabler();
    }
    void TearDown() override
    {
        ReleaseCommandEnabler();
        MethodTextFixture::TearDown();
    }

    Handle Parse(const std::string& text)
    {
        CParser parser;
        parser.ParseLine(Customers(), Wide(text), GetCommandEnabler());
        // The line leaves the parser here and belongs to the caller, who disposes of it.
        return parser.TakeLine();
    }
    std::string Text(Handle line) { return codetest::MethodTextFixture::Render(line, Customers()); }

    // The message the editor of that kind shows for the formula.
    std::string MessageFor(const std::string& formula, int32_t kind)
    {
        RecordingDialogsScope scope;
        // One step is enough even when a message keeps the editor open: once the script is used up
        // the next form is cancelled, which ends the run.
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {{"vFormula", formula}}, "bOK"));
        Handle line = nullptr;
        ADialEditCalc editor(1, &line, kind, false, kFormulaFileType, true);
        editor.Run();
        if (line)
            TbHandleDispose(line);
        // The message outlives the run, so it can be read after the dialog has closed.
        return editor.Message();
    }

    testsupport::TempDir dir;
};

TEST_F(FormulaEditorTest, WithoutTheirResourceOnlyCommands8To25AreAllowed)
{
    AFormulaEnabler* enabler = GetCommandEnabler();
    for (int16_t c = 1; c <= 922; ++c)
        EXPECT_EQ(c >= 8 && c <= 25, enabler->IsCommandAllowed(c)) << c;

    const std::string path = (dir.path() / "Allowed.RSR").string();
    TbResFileCreateByName(path);
    const int16_t ref = TbResFileOpenByName(path);
    ASSERT_GE(ref, 0);
    // The resource is a bare array of two-byte command numbers with no count; its length follows
    // from the size of the handle.
    const int16_t allowed[] = {30, 31, 42};
    Handle h = TbHandleNew(sizeof allowed);
    std::memcpy(*h, allowed, sizeof allowed);
    TbResourceAdd(h, kAllowedCommandsType, kAllowedCommandsId, nullptr);
    // The existing enabler was built without the resource. It has to go, so that the next call
    // builds one that reads it.
    ReleaseCommandEnabler();
    enabler = GetCommandEnabler();
    EXPECT_EQ((std::vector<int16_t>{30, 31, 42}), enabler->AllowedCommands());
    // The resource replaces the built-in range instead of adding to it: 8 was allowed before and
    // is not listed here.
    EXPECT_FALSE(enabler->IsCommandAllowed(8));
    ReleaseCommandEnabler();
    TbResFileClose(ref);
}

TEST_F(FormulaEditorTest, AProjectMethodParsesOnlyFromTheAllowedList)
{
    EXPECT_EQ(8, DescribeFormulaProblem(Parse("Compute"), false)) << "no list: no method";
    AFormulaEnabler* enabler = GetCommandEnabler();
    // The list says COMPUTE and the formula Compute: names match whatever their case.
    enabler->SetAllowedMethods(MethodList({"Other", "COMPUTE"}, 2));
    Handle line = Parse("Compute");
    EXPECT_EQ(0, DescribeFormulaProblem(line, false));
    EXPECT_TRUE(enabler->IsMethodAllowed(u"compute"));
    TbHandleDispose(line);
    // A list whose count runs past its bytes is read no further than they go.
    enabler->SetAllowedMethods(MethodList({"Other"}, 40));
    EXPECT_TRUE(enabler->IsMethodAllowed(u"Other"));
    EXPECT_FALSE(enabler->IsMethodAllowed(u"Compute"));
    enabler->SetAllowedMethods(nullptr);
    EXPECT_FALSE(enabler->IsMethodAllowed(u"Other"));
}

TEST_F(FormulaEditorTest, EachFormulaShowsItsFirstProblem)
{
    struct Case {
        const char* formula;
        int32_t kind;
        int16_t item;
    };
    // Item 0 stands for no message. The second formula closes two parentheses but opens one (item
    // 3); the third opens two and closes one (item 4).
    const Case cases[] = {
        {"[Customers]Age+1", kFormulaPlain, 0},
        {"([Customers]Age+1))", kFormulaPlain, 3},
        {"(([Customers]Age+1)", kFormulaPlain, 4},
        {"If([Customers]Age=1)", kFormulaCommand, 10},
        {"[Customers]Age:=1", kFormulaPlain, 9},
        {"[Customers]Age:=1", kFormulaCommand, 0}, // an assignment only where kind 0 refuses it
        {"[Customers]Age+1`note", kFormulaCommand, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.item == 0 ? std::string() : ItemOf872(c.item), MessageFor(c.formula, c.kind)) << c.formula;
}

TEST_F(FormulaEditorTest, AcceptingReplacesTheFormulaAndCancellingLeavesIt)
{
    Handle formula = Parse("[Customers]Age");
    // A copy of the bytes, because the handle itself goes to the editor and a cancelled run must
    // leave its contents identical.
    const std::vector<uint8_t> before(*formula, *formula + TbHandleGetSize(formula));
    {
        RecordingDialogsScope scope;
        // The object a4 inserts an opening parenthesis after the typed text. That leaves it
        // unclosed, so the next showing carries message 4.
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {{"vFormula", "[Customers]Age*3"}}, "a4"));
        scope.dialogs.Push(DialogScriptStep::Cancel(DialogKind::Form));
        EXPECT_FALSE(RunFormulaEditor(1, &formula, kFormulaCommand, true, kFormulaFileType, true));
        EXPECT_TRUE(LastFormulaDialogCancelled());
        EXPECT_EQ(before, std::vector<uint8_t>(*formula, *formula + TbHandleGetSize(formula)));
        // An ASSERT, since the lines below index the first two showings.
        ASSERT_GE(scope.dialogs.shown.size(), 2u);
        EXPECT_EQ("[Customers]Age", scope.dialogs.shown[0].variables["vFormula"]) << "the formula shown as text";
        EXPECT_EQ("[Customers]Age*3(", scope.dialogs.shown[1].variables["vFormula"]) << "a token inserted";
        EXPECT_EQ(ItemOf872(4), scope.dialogs.shown[1].variables["vMessage"]);
    }
    {
        RecordingDialogsScope scope;
        // The message keeps the dialog open although OK was pressed.
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {{"vFormula", "([Customers]Age"}}, "bOK"));
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {{"vFormula", "[Customers]Age + 1"}}, "bOK"));
        EXPECT_TRUE(RunFormulaEditor(1, &formula, kFormulaCommand, true, kFormulaFileType, true));
        EXPECT_FALSE(LastFormulaDialogCancelled());
        // The spaces typed around the plus are gone because the accepted formula is kept as tokens
        // and rendered anew.
        EXPECT_EQ("[Customers]Age+1", Text(formula));
        EXPECT_EQ(2u, scope.dialogs.shown.size());
    }
    TbHandleDispose(formula);

    // A formula kept as text comes back as the accepted formula's text.
    Handle text = TbHandleNew(3);
    // The text has no length byte; the size of the handle is its length.
    std::memcpy(*text, "Age", 3);
    {
        RecordingDialogsScope scope;
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {{"vFormula", "[Customers]Age*2"}}, "bOK"));
        EXPECT_TRUE(EditFormulaText(1, text));
    }
    // The same handle is resized in place, here from 3 to 16 bytes, so the caller's handle stays
    // valid.
    EXPECT_EQ("[Customers]Age*2", std::string(*text, size_t(TbHandleGetSize(text))));
    TbHandleDispose(text);
}

TEST_F(FormulaEditorTest, TheFormulaFileIsWrittenWholeAndReadBackOrRefused)
{
    const std::string path = (dir.path() / "Ages.frm").string();
    // An existing file, so that the save has to replace it: length 3, high byte first, and three
    // letters.
    testsupport::WriteFileBytes(path, {0, 3, 'o', 'l', 'd'});
    {
        RecordingDialogsScope scope;
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {{"vFormula", "[Customers]Age*2"}}, "bSave"));
        scope.dialogs.Push(DialogScriptStep::Save(path));
        // Saving does not close the editor, so a further step has to end it. As that is a cancel,
        // the caller's handle stays null.
        scope.dialogs.Push(DialogScriptStep::Cancel(DialogKind::Form));
        Handle none = nullptr;
        RunFormulaEditor(1, &none, kFormulaCommand, true, kFormulaFileType, true);
        EXPECT_EQ(nullptr, none);
        EXPECT_EQ("Save the formula as:", scope.dialogs.LastFileRequest().title);
    }
    const std::string saved = "[Customers]Age*2";
    // The length takes two bytes, high byte first; 16 characters give 0, 16. Writing 0 as the high
    // byte holds for texts below 256 characters.
    std::vector<uint8_t> expected {0, uint8_t(saved.size())};
    expected.insert(expected.end(), saved.begin(), saved.end());
    EXPECT_EQ("", testsupport::ByteDiff(expected, testsupport::ReadFileBytes(path))) << "the old file replaced";

    Handle formula = nullptr;
    {
        RecordingDialogsScope scope;
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {{"vFormula", ""}}, "bLoad"));
        scope.dialogs.Push(DialogScriptStep::Open({path}));
        // No variables are typed in this step, so OK accepts the text that loading put into the
        // editor.
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {}, "bOK"));
        EXPECT_TRUE(RunFormulaEditor(1, &formula, kFormulaCommand, true, kFormulaFileType, true));
        EXPECT_EQ(saved, Text(formula));
    }

    // A stated length past the bytes: file error 39 with the file's name, and the
    // formula as it was.
    testsupport::WriteFileBytes(path, {0, 40, 'A', 'g', 'e'});
    {
        RecordingDialogsScope scope;
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {}, "bLoad"));
        scope.dialogs.Push(DialogScriptStep::Open({path}));
        scope.dialogs.Push(DialogScriptStep::Form("", {}, "OK")); // the error
        // After the error the editor is still open with the earlier formula, and OK accepts it,
        // which is why the run returns true.
        scope.dialogs.Push(DialogScriptStep::Form("Calc Editor", {}, "bOK"));
        EXPECT_TRUE(RunFormulaEditor(1, &formula, kFormulaCommand, true, kFormulaFileType, true));
        EXPECT_EQ(saved, Text(formula));
        bool told = false;
        // The error may be any of the forms shown, so all are searched. The count check comes
        // first because `at` throws for a form without Mess0.
        for (const auto& shown : scope.dialogs.shown)
            told = told || (shown.variables.count("Mess0") && shown.variables.at("Mess0") == "The file could not be read." &&
                            shown.variables.at("Mess1").find("Ages.frm") != std::string::npos);
        EXPECT_TRUE(told);
    }
    TbHandleDispose(formula);
}

} // namespace
