/*
 * Checks how dialog requests are answered without a screen. A request first goes to the pending
 * path route, if it asks for a path and a route is set, then to the installed provider, or to the
 * script when none is installed. The script takes one queued step per dialog and logs the outcome.
 * Script, route, provider and log sink are shared by the whole process, so each test has to leave
 * them as it found them.
 */
#include "host/DialogProvider.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ScriptedDialogs : public ::testing::Test {
protected:
    void SetUp() override { DialogScript().Reset(); }
    // The route and the provider may refer to locals of the test body, which are gone by now, so
    // both are removed before another dialog can run.
    void TearDown() override
    {
        DialogScript().Reset();
        DialogSetPendingPathRoute({ });
        DialogProviderInstall(nullptr);
    }
    ScriptedDialogProvider& script = DialogScript();
};

TEST_F(ScriptedDialogs, AnEmptyScriptAnswersCancelEverywhereAndLogsIt)
{
    FileDialogRequest open;
    open.title = "Open";
    EXPECT_FALSE(HostRunFileDialog(open).confirmed);
    EXPECT_FALSE(HostRunFolderDialog({ }).confirmed);
    ColorDialogRequest colour;
    colour.color = 0x123456;
    const ColorDialogAnswer c = HostRunColorDialog(colour);
    EXPECT_FALSE(c.confirmed);
    // A cancelled colour dialog hands back the colour it was given, so a caller that reads the
    // colour without looking at confirmed changes nothing.
    EXPECT_EQ(0x123456u, c.color);
    EXPECT_FALSE(HostRunPageSetupDialog({ }).confirmed);
    AlertRequest alert;
    alert.dialogId = 900;
    alert.cancelItem = 2;
    const AlertAnswer a = HostRunAlert(alert);
    EXPECT_TRUE(a.cancelled);
    // Cancel is reported as the alert's own cancel item, here 2, and not as a fixed number.
    EXPECT_EQ(2, a.item);
    DialogVariables vars { { "user", "kept" } };
    EXPECT_FALSE(RunFormDialog("Login", vars).accepted);
    EXPECT_EQ("kept", vars["user"]);

    ASSERT_EQ(6u, script.Log().size());
    EXPECT_EQ("open file dialog Open: no scripted answer, Cancel", script.Log()[0]);
    EXPECT_EQ("form dialog Login: no scripted answer, Cancel", script.Log()[5]);
    for (const std::string& line : script.Log())
        EXPECT_NE(std::string::npos, line.find("Cancel")) << line;
}

TEST_F(ScriptedDialogs, OneQueueServesEveryKindInOrder)
{
    script.Push(DialogScriptStep::Alert(1));
    script.Push(DialogScriptStep::Open({ "/tmp/a", "/tmp/b" }, 2));
    script.Push(DialogScriptStep::Form("Error", { { "answer", "retry" } }, "Retry"));
    script.Push(DialogScriptStep::Color(0xFF0000));
    EXPECT_EQ(4u, script.Pending());

    EXPECT_EQ(1, HostRunAlert({ }).item);
    EXPECT_EQ(3u, script.Pending());
    FileDialogRequest open;
    // Without this the answer would hold just the first of the two scripted paths.
    open.multipleSelection = true;
    const FileDialogAnswer f = HostRunFileDialog(open);
    EXPECT_TRUE(f.confirmed);
    EXPECT_EQ((std::vector<std::string> { "/tmp/a", "/tmp/b" }), f.paths);
    EXPECT_EQ(2, f.selectedEntry);
    EXPECT_EQ(2u, script.Pending());
    DialogVariables vars { { "answer", "" }, { "other", "x" } };
    const FormDialogAnswer form = RunFormDialog("Error", vars);
    EXPECT_TRUE(form.accepted);
    EXPECT_EQ("Retry", form.button);
    // The step's values are merged into the caller's variables: "answer" is overwritten, while
    // "other", which the step does not name, stays.
    EXPECT_EQ("retry", vars["answer"]);
    EXPECT_EQ("x", vars["other"]);
    EXPECT_EQ(0xFF0000u, HostRunColorDialog({ }).color);
    EXPECT_EQ(0u, script.Pending());
    EXPECT_FALSE(HostRunFileDialog(open).confirmed);
}

// A mismatched step is not kept for a later dialog that would fit. Each of the three dialogs takes
// one step, so one wrong call cannot shift the answers of those that follow.
TEST_F(ScriptedDialogs, AStepOfAnotherKindOrFormIsUsedUpAsCancel)
{
    script.Push(DialogScriptStep::Folder("/tmp"));
    script.Push(DialogScriptStep::Form("Login", { }));
    script.Push(DialogScriptStep::Cancel(DialogKind::SaveFile));
    FileDialogRequest save;
    save.kind = DialogKind::SaveFile;
    EXPECT_FALSE(HostRunFileDialog(save).confirmed);
    EXPECT_NE(std::string::npos, script.Log().back().find("expected a folder dialog"));
    DialogVariables vars;
    EXPECT_FALSE(RunFormDialog("Error", vars).accepted);
    EXPECT_NE(std::string::npos, script.Log().back().find("expected the form Login"));
    EXPECT_FALSE(HostRunFileDialog(save).confirmed);
    // The kinds match this time, so the log tells a Cancel that was asked for from one caused by a
    // missing or unfitting step.
    EXPECT_EQ("save file dialog: scripted Cancel", script.Log().back());
    // Dialogs that met the wrong step count as run too.
    EXPECT_EQ(3, script.DialogsRun());
}

TEST_F(ScriptedDialogs, TheExtraButtonCountsOnlyWhenTheDialogHasOne)
{
    FileDialogRequest open;
    script.Push(DialogScriptStep::PressButton(DialogKind::OpenFile));
    // The step is used up although the request has no button text, which is why a second one is
    // pushed below.
    EXPECT_FALSE(HostRunFileDialog(open).buttonPressed);
    open.buttonText = "New";
    script.Push(DialogScriptStep::PressButton(DialogKind::OpenFile));
    const FileDialogAnswer a = HostRunFileDialog(open);
    EXPECT_TRUE(a.buttonPressed);
    // The button closes the dialog without confirming it, so callers must test the two flags
    // separately.
    EXPECT_FALSE(a.confirmed);
}

TEST_F(ScriptedDialogs, OneFileUnlessSeveralAreAllowed)
{
    script.Push(DialogScriptStep::Open({ "/tmp/a", "/tmp/b" }));
    const FileDialogAnswer a = HostRunFileDialog({ });
    EXPECT_EQ((std::vector<std::string> { "/tmp/a" }), a.paths);
}

TEST_F(ScriptedDialogs, ThePendingPathRouteComesBeforeAnyDialog)
{
    script.Push(DialogScriptStep::Open({ "/tmp/scripted" }));
    std::vector<DialogKind> asked;
    DialogSetPendingPathRoute([&](DialogKind kind, std::string& path) {
        asked.push_back(kind);
        if (kind == DialogKind::Folder)
            return false;
        path = "/tmp/pending";
        return true;
    });
    const FileDialogAnswer a = HostRunFileDialog({ });
    EXPECT_TRUE(a.confirmed);
    EXPECT_EQ((std::vector<std::string> { "/tmp/pending" }), a.paths);
    // The route answered, so the scripted step is still waiting and no dialog was counted.
    EXPECT_EQ(1u, script.Pending());
    EXPECT_EQ(0, script.DialogsRun());
    // A route without a path leaves the dialog to the provider.
    EXPECT_FALSE(HostRunFolderDialog({ }).confirmed);
    EXPECT_EQ((std::vector<DialogKind> { DialogKind::OpenFile, DialogKind::Folder }), asked);
    // Just the folder dialog reached the script. It met the waiting Open step, which is of another
    // kind, and so ended in Cancel.
    EXPECT_EQ(1, script.DialogsRun());
}

// Its file answer holds a path that no script step here contains, which shows who answered.
class FixedProvider : public DialogProvider {
public:
    FileDialogAnswer RunFile(const FileDialogRequest&) override { return { true, { "/screen" }, 1, false }; }
    FolderDialogAnswer RunFolder(const FolderDialogRequest&) override { return { }; }
    ColorDialogAnswer RunColor(const ColorDialogRequest&) override { return { }; }
    PageSetupDialogAnswer RunPageSetup(const PageSetup&) override { return { }; }
    AlertAnswer RunAlert(const AlertRequest&) override { return { }; }
    FormDialogAnswer RunForm(const std::string&, DialogVariables&) override { return { }; }
};

TEST_F(ScriptedDialogs, AnInstalledProviderTakesOverUntilRemoved)
{
    FixedProvider screen;
    // Installing returns the provider that was there before, null while the script is answering.
    EXPECT_EQ(nullptr, DialogProviderInstall(&screen));
    EXPECT_EQ("/screen", HostRunFileDialog({ }).paths.at(0));
    // The caller keeps ownership, and this provider is a local, so it must be taken out before it
    // goes out of scope.
    EXPECT_EQ(&screen, DialogProviderInstall(nullptr));
    EXPECT_FALSE(HostRunFileDialog({ }).confirmed);
}

TEST_F(ScriptedDialogs, TheLogSinkSeesEveryLine)
{
    std::vector<std::string> seen;
    DialogSetLogSink([&](const std::string& line) { seen.push_back(line); });
    HostRunAlert({ });
    DialogLog("on screen");
    // The sink writes to the local vector and has to be dropped before that vector dies; TearDown
    // has no call of its own for it.
    DialogSetLogSink({ });
    EXPECT_EQ((std::vector<std::string> { "alert dialog 0: no scripted answer, Cancel", "on screen" }), seen);
}

} // namespace

// The keys a caller and a form's run pass beside the form's variables must never be
// taken for variables: each begins with the control character that marks them.
TEST(FormRunKeys, EveryRunKeyIsMarkedAsOne)
{
    // The list is kept by hand, so a new run key is checked once it is added here.
    for (const char* key : { kFormSwitchesKeepItOpen, kFormFocusObject, kFormClickedColumn, kFormDoubleClicked,
                             kFormDropSource }) {
        EXPECT_TRUE(IsFormRunKey(key)) << "key of " << std::strlen(key) << " bytes";
        EXPECT_GT(std::strlen(key), 2u);
    }
    // An ordinary name must be refused, or a test that says yes to everything would pass.
    EXPECT_FALSE(IsFormRunKey("l_Fields"));
}
