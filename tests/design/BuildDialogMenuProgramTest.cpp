// The build dialog the way a designer reaches it: the program opens the database,
// Tools > Application Builder... is chosen with clicks on the menu bar, and the shipped
// form "BuildApplication" (every variable of the dialog on it) is answered: the
// destination folder chosen beside the structure, the settings saved, then a build of
// the compiled structure and the stand-alone application on the program's own tree.
// The built program starts on its own copy of the structure; a new process reads the
// saved settings back.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/design/MenuClicks.h"
#include "tests/support/InjectedInput.h"
#include "tests/app/ProgramRun.h"

#include "app/ApplicationStart.h"
#include "app/ProcessLaunch.h"
#include "app/ProgramMain.h"
#include "design/builder/BuildDialog.h"
#include "design/builder/BuildSettings.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogProvider.h"
#include "host/Folders.h"
#include "net/xml/VXmlPrefsFile.h"
#include "toolbox/Menus.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

using namespace dbrun;
using steprun::gSteps;

bool DesignBarShown() { return TbMenuFindById(1600) != nullptr && TbMenuAtIndex(2) != nullptr; }

// The names of the dialog's objects the shipped form lacks ("" when it has them all).
std::string MissingObjects()
{
    DialogHandle dialog = OpenDialog(kBuildDialogForm, nullptr, 1, 0, false, nullptr, true);
    if (dialog == nullptr)
        return "the form itself";
    std::string missing;
    Handle form = dialog->context ? dialog->context->Form() : nullptr;
    for (const char* name :
         { "fAppName", "fDestFolder", "fEngineFolder", "fServerFolder", "fWinClientFolder", "fMacClientFolder",
           "cbBuildCompiled", "cbApplication", "cbBuildApp", "cbDBClientServer", "cbMAJClient", "cbServer",
           "cbClientWin", "cbClientMac", "vCurrentVers", "vIsPathEngineOK", "lbPlugins", "bCompile", "bApply",
           "bCancel", "bFindDestFolder", "bFindEngineFolder", "bFindServerFolder", "bFindWinClientFolder",
           "bFindMacClientFolder" }) {
        uint8_t pascal[64] = { uint8_t(std::strlen(name)) };
        std::memcpy(pascal + 1, name, pascal[0]);
        if (form == nullptr || FindObjectByName(form, pascal) == nullptr)
            missing += std::string(name) + " ";
    }
    CloseDialog(dialog, false);
    return missing;
}

std::string SettingText(const std::string& settings, const std::string& key)
{
    VXmlPrefsFile file(settings, u"");
    std::string out = "(unread)";
    if (file.Load() && !ReadSettingText(file, std::string(kBuildKeys) + key, out))
        out = "(missing)";
    return out;
}

using BuildDialogMenuProgramTest = DatabaseRunFixture;

TEST_F(BuildDialogMenuProgramTest, TheMenuOpensTheDialogWhichSavesAndBuilds)
{
    MakeStructure();
    const fs::path folder = home.path();
    const fs::path out = folder / "Out";
    fs::create_directories(out);
    const std::string settings = BuildSettingsPath(folder.string() + "/");
    // The program's own tree: the engine of the stand-alone application.
    const std::string engine = fs::path(HostProgramFolder()).parent_path().string();

    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome run = testsupport::RunInChild([&] {
        gSteps = {
            { [] { return DesignBarShown() && AppFlags().passes == 1; },
                [&] {
                    testsupport::ChildReport("missing", MissingObjects());
                    testsupport::ChildReport("progress before", int64_t(OpenProgressCount()));
                    const auto click = [](const char* object, DialogVariables entered = {}) {
                        DialogScript().Push(DialogScriptStep::Form(kBuildDialogForm, std::move(entered), object));
                    };
                    click("bFindDestFolder");
                    DialogScript().Push(DialogScriptStep::Folder(out.string()));
                    click("bFindEngineFolder", { { "cbApplication", "1" } });
                    DialogScript().Push(DialogScriptStep::Folder(engine));
                    click("bApply", { { "fAppName", "Shop" }, { "cbBuildCompiled", "1" }, { "cbBuildApp", "1" } });
                    click("bCompile");
                    testsupport::ChildReport("builder item", menuclicks::ChooseMenuItem(1600, 6));
                } },
            // The build runs once the dialog has closed; its log is written at its end.
            { [&] {
                 return DesignBarShown() && DialogScript().Pending() == 0 && !BuildDialogIsOpen() &&
                        OpenProgressCount() == 0 && fs::exists(fs::path(settings).parent_path() / "BuildApp.log.xml");
             },
                [&] {
                    testsupport::ChildReport("asked", DialogScript().LastFormName());
                    const auto& rounds = DialogScript().FormRounds();
                    testsupport::ChildReport("engineOk", rounds.empty() ? std::string() : rounds.back().at("vIsPathEngineOK"));
                    testsupport::ChildReport("progress", int64_t(OpenProgressCount()));
                    testsupport::ChildReport("tools", TbMenuItemIsEnabled(TbMenuFindById(1600), 0));
                    PostQuitRequest();
                } },
        };
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
    });
    EXPECT_EQ(2, run.Int("steps")) << "every step was given";
    EXPECT_EQ("", run.Text("missing")) << "the shipped form has every object of the dialog";
    EXPECT_TRUE(run.Bool("builder item"));
    EXPECT_EQ(kBuildDialogForm, run.Text("asked"));
    EXPECT_EQ("1", run.Text("engineOk")) << "the program's own tree is a usable engine";
    EXPECT_EQ(0, run.Int("code"));
    EXPECT_EQ(run.Int("progress before"), run.Int("progress")) << "the build's progress window is closed";
    EXPECT_TRUE(run.Bool("tools")) << "the menus are given back after the build";

    // The targets the build wrote.
    EXPECT_TRUE(fs::is_regular_file(out / "Compiled Database" / "Shop.7QC"));
    EXPECT_TRUE(fs::is_regular_file(out / "Final Application" / "bin" / "Shop"));
    EXPECT_TRUE(fs::is_regular_file(out / "Final Application" / "Database" / "Shop.7QC"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(settings).parent_path() / "BuildApp.log.xml"));

    // The built program, started with no argument, opens its own copy of the structure
    // (its data file appears beside it).
    const fs::path sandbox = home.path() / "User";
    programrun::MakeSandbox(sandbox);
    ASSERT_FALSE(fs::exists(out / "Final Application" / "Database" / "Shop.7QD"));
    {
        programrun::Program started(sandbox, {}, {}, (out / "Final Application" / "bin" / "Shop").string());
        EXPECT_TRUE(programrun::WaitFor(
            [&] { return fs::is_regular_file(out / "Final Application" / "Database" / "Shop.7QD"); }))
            << started.Errors();
        kill(started.Pid(), SIGTERM);
        EXPECT_EQ(0, started.Finish()) << started.Errors();
    }

    // The next run reads what the dialog saved.
    quitAfterMain = true;
    eventWait = nullptr;
    testsupport::ChildOutcome next = RunInNewProcess([&] {
        testsupport::ChildReport("name", SettingText(settings, "BuildApplicationName"));
        testsupport::ChildReport("destination", SettingText(settings, "BuildWinDestFolder"));
        testsupport::ChildReport("engine", SettingText(settings, "SourcesFiles/RuntimeVL/RuntimeVLWinFolder"));
        testsupport::ChildReport("compiled", SettingText(settings, "BuildCompiled"));
    });
    EXPECT_EQ("Shop", next.Text("name"));
    EXPECT_EQ("Out/", next.Text("destination")) << "inside the structure's folder: stored relative";
    EXPECT_EQ(engine + "/", next.Text("engine"));
    EXPECT_EQ("True", next.Text("compiled"));
}

} // namespace
