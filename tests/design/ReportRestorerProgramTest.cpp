// The report's environment restorer inside a real dialog of the started program: while
// a click in the dialog is handled, the process runs in the dialog's scope with the
// loop's callback; a restorer for an operation of an area in that dialog gives the
// process its own variables, modes and the default callback, and the dialog's come
// back after it.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "app/ProgramMain.h"
#include "data/report/QREnvironmentRestorer.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/EntryProcess.h"
#include "language/runtime/LanguageProcess.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

DialogHandle gDialog = nullptr;
std::string gSeen;

// "s" in the dialog's scope (its variables, its modes), "c" the loop's callback is the
// process's, "e" the dialog is the current entry context; "-" for each that is not.
std::string State(EntryDialogCallback callback)
{
    const LanguageProcessState& language = CurrentLanguageProcess();
    const EntryProcessGlobals& entry = CurrentEntryProcess();
    std::string s;
    s += language.dialogSetCurrent && !language.dialogForceSwitch && language.processTable == gDialog->variables ? "s"
                                                                                                               : "-";
    s += callback && entry.dialogCallback == callback ? "c" : "-";
    s += entry.currentEntryContext == gDialog->context ? "e" : "-";
    return s;
}

void OnEvent(void*, EntryCallbackRecord*, ConstStringPtr, int32_t, bool)
{
    if (!gSeen.empty())
        return;
    gSeen = State(OnEvent) + " ";
    {
        CEnvironmentRestorer restorer(gDialog->context);
        gSeen += State(OnEvent) + (restorer.Saved() ? "" : "?") + " ";
        {
            CEnvironmentRestorer nested(gDialog->context);
            gSeen += State(OnEvent) + " ";
        }
        gSeen += State(OnEvent) + " ";
    }
    gSeen += State(OnEvent);
}

using ReportRestorerProgramTest = DatabaseRunFixture;

TEST_F(ReportRestorerProgramTest, AnOperationInsideADialogRunsInTheProcesssOwnEnvironment)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 } });
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ProcessVariables();
            RunFormDialogsOnHeadlessScreen(true);
            gDialog = OpenDialog("PageSetup", nullptr, 1, 0, false, nullptr, false);
            testsupport::ChildReport("opened", gDialog != nullptr);
            if (!gDialog)
                return;
            TbWindow* w = gDialog->context->GetToolboxWindow();
            TbRect r {};
            GetDialogObjectRect(gDialog, "bOK", &r);
            formtest::ScriptedMouse mouse({});
            if (w)
                mouse.Click(int16_t(w->bounds.left + (r.left + r.right) / 2), int16_t(w->bounds.top + (r.top + r.bottom) / 2),
                    0, 30);
            uint8_t ending[32] = {};
            bool cancelled = false;
            RunDialogLoop(gDialog, ending, &cancelled, OnEvent);
            testsupport::ChildReport("seen", gSeen);
            testsupport::ChildReport("after", State(OnEvent));
            CloseDialog(gDialog, false);
            RunFormDialogsOnHeadlessScreen(false);
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("opened"));
    EXPECT_EQ(out.Text("seen"), "sce --- --- --- sce")
        << "in the dialog; suspended for the operation (a nested one finds nothing to suspend); back";
    EXPECT_EQ(out.Text("after"), "---") << "the loop gives the process back";
}

} // namespace
