// A bevel button with a pop-up part in a dialog of the running program: the form text
// gives the button its parameter text (pop-up mode 1: the whole button is the arrow),
// an object method and the events 38 and 39 but not 4; a typed method counts its runs.
// A click on the button on the headless screen runs the method once (event 39) and
// leaves the bevel check box's value; without the pop-up mode the click is a plain one, which
// checks it and raises only event 4, so the method does not run.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "app/ProgramMain.h"
#include "design/formeditor/FormText.h"
#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// The form text in BevelForm names the same number as the button's method, so both must change
// together.
constexpr int16_t kMethod = 21001;

// The parameters go between quotes as the button's title, so they must not contain a quote
// themselves.
std::string BevelForm(const char* parameters)
{
    // The four numbers of an object are top, left, bottom and right: "bOK" at 150 220 172 310 is
    // 90 wide and 22 high. The events are two words of 32 bits: 38 - 32 = 6 and 39 - 32 = 7 give
    // 0x40 + 0x80 = 0xC0 in the second, and the 0 in the first leaves event 4 off.
    return std::string("form 21003 \"Bevel\" {\n"
                       "    title \"Bevel\"\n"
                       "    size 320 200 fixed yes yes\n"
                       "    page 1 {\n"
                       "        variable \"bB\" 20 20 60 140 19 \"bB\" title \"") +
           parameters +
           "\" method 21001 events 0 0xC0\n"
           "        variable \"bOK\" 150 220 172 310 default \"bOK\" title \"OK\" action accept\n"
           "    }\n"
           "}\n";
}

// Tokenises each text into a line of its own and collects the lines in order. The caller owns the
// result and releases it with DisposeMethodCode.
MethodCode TypedMethod(const std::vector<std::string>& texts)
{
    MethodCodeBuilder method;
    for (const std::string& text : texts) {
        Handle line = NewTokenLine();
        TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
        method.AddLine(line);
    }
    return method.Take(true);
}

// Builds the length-prefixed name the variable lookup takes, so the name may have at most 255
// characters. A real is accepted as well and cut to a whole number; any other type gives -1, which
// no case expects, so a missing or wrongly typed variable fails the test.
int64_t LongVariable(const char* name)
{
    Str255 pascal = {};
    pascal[0] = uint8_t(std::strlen(name));
    std::memcpy(pascal + 1, name, pascal[0]);
    LanguageValueRecord v;
    GetVariable(kScopeProcess, pascal, v, 0);
    return v.type == kLvLong ? v.Long() : v.type == kLvReal ? int64_t(v.Real()) : -1;
}

class BevelEventsProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        // Switched on after the base fixture is ready and off before it is torn down, so the
        // setting does not reach other tests.
        RunFormDialogsOnHeadlessScreen(true);
    }
    void TearDown() override
    {
        RunFormDialogsOnHeadlessScreen(false);
        DatabaseRunFixture::TearDown();
    }
    // Builds a resource file with the method and the form, opens the dialog, scripts two clicks
    // and runs the loop, all in a new process that hands its findings back as reports. An early
    // return leaves the later reports out, so the caller checks "compiled" and "opened" first.
    testsupport::ChildOutcome ClickBevel(const char* parameters, const std::string& file)
    {
        return RunInNewProcess(
            [this, parameters, file] {
                const std::string path = (home.path() / file).string();
                TbResFileCreateByName(path);
                const int16_t ref = TbResFileOpenByName(path);
                // The added resources go to the current file, so this comes before both additions.
                TbResFileSetCurrent(ref);
                // Adds one on each run whatever the event, so an unwanted second run would show as
                // 2.
                MethodCode typed = TypedMethod({ "vHits:=vHits+1" });
                TbResourceAdd(StoredMethodCode(typed, false), "CC7Q"_os, kMethod, PString("").s);
                DisposeMethodCode(&typed);
                std::vector<CompiledForm> forms;
                std::string error;
                testsupport::ChildReport("compiled", CompileFormText(BevelForm(parameters), "bevel.forms.txt", &forms, &error));
                testsupport::ChildReport("error", error);
                if (forms.size() != 1)
                    return;
                Handle h = TbHandleNew(int32_t(forms[0].bytes.size()));
                std::memcpy(*h, forms[0].bytes.data(), forms[0].bytes.size());
                TbResourceAdd(h, "FO7Q"_os, forms[0].id, PString("Bevel").s);
                CurrentLanguageProcess().handlerInstalled = true;
                // Cleared so that the code reported after the loop comes from this run.
                CurrentLanguageProcess().handlerCode = 0;
                // Both variables start as the number 0: the method can add to vHits at once, and a
                // 1 in bB afterwards can only mean that the box was checked.
                SetVariableByName(nullptr, kScopeProcess, PString("vHits").s, MakeLong(0));
                SetVariableByName(nullptr, kScopeProcess, PString("bB").s, MakeLong(0));
                DialogHandle dialog = OpenDialog("Bevel", nullptr, 1, 0, false, NewDialogContext(false), false);
                testsupport::ChildReport("opened", dialog != nullptr);
                if (!dialog)
                    return;
                TbWindow* w = dialog->context->GetToolboxWindow();
                dialog->context->DrawNow();
                TbRect r {}, ok {};
                GetDialogObjectRect(dialog, "bB", &r);
                GetDialogObjectRect(dialog, "bOK", &ok);
                formtest::ScriptedMouse mouse({});
                // The object's rectangle is relative to the window, so the window's corner is
                // added to reach the screen. With the rectangle of the form text, 20 20 60 140,
                // the click lands 80 across and 40 down from that corner.
                mouse.Click(int16_t(w->bounds.left + (r.left + r.right) / 2), int16_t(w->bounds.top + (r.top + r.bottom) / 2));
                // The click on OK accepts the dialog and so ends the loop. Both clicks are
                // scripted beforehand because RunDialogLoop does not return until the dialog is
                // over.
                mouse.Click(int16_t(w->bounds.left + (ok.left + ok.right) / 2),
                            int16_t(w->bounds.top + (ok.top + ok.bottom) / 2), 0, 40);
                uint8_t ending[32] = {};
                bool cancelled = true;
                RunDialogLoop(dialog, ending, &cancelled, nullptr);
                // The first byte holds the length and the text follows it.
                testsupport::ChildReport("ending", std::string(reinterpret_cast<char*>(ending + 1), ending[0]));
                testsupport::ChildReport("hits", LongVariable("vHits"));
                testsupport::ChildReport("value", LongVariable("bB"));
                testsupport::ChildReport("error", int64_t(CurrentLanguageProcess().handlerCode));
                CloseDialog(dialog, false);
            },
            ProgramLayers());
    }
};

TEST_F(BevelEventsProgramTest, AClickOnTheArrowRunsTheObjectMethodForItsEventAndKeepsTheValue)
{
    struct Case {
        const char* what;
        const char* parameters;
        int64_t hits, value;
        const char* file;
    };
    // The two parameter texts differ only in their last number, 1 or 0, so the opposite results,
    // one run with value 0 against no run with value 1, come from the pop-up mode alone.
    const Case cases[] = {
        { "pop-up mode 1: the arrow's event runs the method", "Go;;;0;1;0;2;10;10;0;1;", 1, 0, "Arrow.RSR" },
        { "no pop-up mode: a plain click, whose event 4 is not enabled", "Go;;;0;1;0;2;10;10;0;0;", 0, 1, "Plain.RSR" },
    };
    MakeStructure();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case names its own file, as both run in the same home folder and would otherwise
        // meet the other's resources.
        testsupport::ChildOutcome run = ClickBevel(c.parameters, c.file);
        // A failed ASSERT here leaves the whole test, so the remaining case is not run.
        ASSERT_TRUE(run.Bool("compiled")) << run.Text("error");
        ASSERT_TRUE(run.Bool("opened"));
        EXPECT_EQ(run.Int("hits"), c.hits);
        EXPECT_EQ(run.Int("value"), c.value);
        EXPECT_EQ(run.Int("error"), 0);
    }
}

} // namespace
