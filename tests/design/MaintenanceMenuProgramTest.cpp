// Tools > Compiler... and Tools > Maintenance the way a user goes: the program started
// on its database, the items chosen with injected clicks on the menu bar (the runtime
// bar's Tools > Compiler... in the user environment), each dialog answered by the
// script; the repaired copy opened by the next run, in a new process. The check the
// command line asks for shows what it found where somebody answers dialogs.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/design/MenuClicks.h"
#include "tests/support/InjectedInput.h"

#include "app/ProcessEvents.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "app/ProgramMain.h"
#include "app/VSecurityManager.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "language/code/MaintenanceMenu.h"
#include "language/code/StructureCheck.h"
#include "language/compiler/CompilerHost.h"
#include "language/compiler/CompilerTask.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using steprun::gSteps;

// The two types are apart on purpose: 'PIC#' lists the pictures by name and id, 'PICT' holds a
// picture itself. DamageStructure writes the first without the second, and the repair test looks
// for both in the copy.
constexpr ResType kPictures = "PIC#"_os;
constexpr ResType kPicture = "PICT"_os;
// The id that ties the two halves of the repair test together: the damaged list names it, and the
// run on the repaired copy asks for the picture under it.
constexpr int16_t kPictureId = 200;

// The keys are queued for the program to read later, so a step that calls this returns before the
// quit happens. Control goes down first and comes up last, so that Q is read while it is held.
void ControlQ()
{
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

// A step's condition before it clicks on the bar. The named menu must exist and the bar must have
// a second title, so a menu that exists before the bar is filled is not enough. Indexes on the bar
// count from 1.
bool BarShown(int16_t menu) { return TbMenuFindById(menu) != nullptr && TbMenuAtIndex(2) != nullptr; }

// Reads a message from the program's own string lists, so that the tests compare with what the
// program ships and not with wording copied here. It is called inside the child, where the program
// runs, and the result is reported to the parent.
std::string Text(int16_t list, int16_t item)
{
    // Zeroed so that the length byte is 0, and the result an empty string, if nothing is filled
    // in. The tests guard several of these texts with a check against "" for that reason.
    Str255 text = { 0 };
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The enabled states of the compiler window's three modes as its last round showed them.
std::string ModeStates()
{
    // The script keeps the variables of the last form after it has closed, so a later step can
    // still read them.
    const DialogVariables& v = DialogScript().LastFormVariables();
    std::string out;
    for (const char* mode : { "bCheckSyntax", "bGenerateCompilerMethods", "bCompile" }) {
        // Gives one character group per mode, in the order of the list: "000" when the three are
        // off, "0?0" when the second has no enabled state recorded. The "?" keeps a missing
        // variable from passing as off.
        const auto it = v.find(std::string(mode) + ".enabled");
        out += it == v.end() ? "?" : it->second;
    }
    return out;
}

// DamageStructure edits the files that MakeStructure leaves in the home folder, so a test calls
// MakeStructure first, and both before the child that runs the program.
class MaintenanceMenuProgramTest : public DatabaseRunFixture {
protected:
    // The structure's picture list names a picture it does not hold: the check finds
    // damage, the repair puts a default picture in the copy.
    void DamageStructure()
    {
        // This runs in the test's own process and not in the program's, so it makes the managers
        // it needs itself and disposes of the resource manager when the file is closed again.
        CreateMemoryMgr();
        InitPseudoResManager();
        const std::string resources = (home.path() / "Base.7QR").string();
        const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
        ASSERT_GT(ref, 0);
        // Makes the structure's file the current one, so that the write below goes there.
        PseudoUseResFile(ref);
        // The list is a 2-byte count followed by 34-byte entries, here one, 36 bytes in all. An
        // entry is a name of 32 bytes, its length byte first, then a 2-byte id. The zero fill pads
        // the name after "Logo".
        std::vector<uint8_t> pictures(2 + 34, 0);
        const int16_t one = 1, id = kPictureId;
        std::memcpy(pictures.data(), &one, 2);
        pictures[2] = 4;
        std::memcpy(&pictures[3], "Logo", 4);
        // The id follows the 32 name bytes of the first entry: 2 + 32 = offset 34, the last two
        // bytes of the 36.
        std::memcpy(&pictures[2 + 32], &id, 2);
        ASSERT_EQ(noErr, PseudoWriteResource(pictures.data(), int32_t(pictures.size()), kPictures, 128, 0));
        ASSERT_EQ(noErr, PseudoUpdateResFile(ref));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// Both bars' Tools > Compiler... open the compiler window, whose modes are off without
// a compiler library; a result the compiler posts to the Design process shows in the
// message window.
TEST_F(MaintenanceMenuProgramTest, ToolsCompilerOpensTheCompilerWindowWithItsModesOff)
{
    MakeStructure();
    // Without the quit after the main function the program stays in its event loop, where
    // SteppingWait gives the steps. The last step therefore has to quit, or the run would not end.
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        // Each step is a condition and an action; the action is given once the condition holds,
        // and gNext counts the steps given. They are set inside the child because the program runs
        // there.
        gSteps = {
            { [] { return BarShown(1600); },
                [] {
                    // The answer is queued before the click, since the dialog opens as soon as the
                    // program reads the click. It also makes Pending() 1, so the next step waits
                    // until the dialog has used it.
                    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
                    testsupport::ChildReport("design item", menuclicks::ChooseMenuItem(1600, 7));
                } },
            { [] { return DialogScript().Pending() == 0; },
                [] {
                    testsupport::ChildReport("design form", DialogScript().LastFormName());
                    testsupport::ChildReport("design modes", ModeStates());
                    testsupport::ChildReport("design open after", CompilerWindowOpen());
                    // A syntax check's result, as the compiler's task posts it.
                    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
                    // 43 is the number of a message in kCompilerMessages. The action below reads
                    // the same item from the list to have the text the window should show.
                    PostApplicationEvent(1, kCompilerEvent, 43);
                } },
            { [] { return DialogScript().Pending() == 0; },
                [] {
                    const DialogVariables& v = DialogScript().LastFormVariables();
                    testsupport::ChildReport("result form", DialogScript().LastFormName());
                    // A form without vMsg reports an empty string, which fails against the result
                    // text, itself checked not to be empty.
                    testsupport::ChildReport("result", v.count("vMsg") ? v.at("vMsg") : std::string());
                    testsupport::ChildReport("result text", Text(kCompilerMessages, 43));
                    // Mode > User: the runtime bar.
                    testsupport::ChildReport("user item", menuclicks::ChooseMenuItem(1502, 2));
                } },
            { [] { return BarShown(1800); },
                [] {
                    // Clears what the design environment's dialogs left, so that the form and
                    // modes reported next belong to the runtime bar's dialog.
                    DialogScript().Reset();
                    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
                    testsupport::ChildReport("runtime item", menuclicks::ChooseMenuItem(1703, 1));
                } },
            { [] { return DialogScript().Pending() == 0; },
                [] {
                    testsupport::ChildReport("runtime form", DialogScript().LastFormName());
                    testsupport::ChildReport("runtime modes", ModeStates());
                    ControlQ();
                } },
        };
        // Run comes back when the program has quit, so the number of steps is read after it. The
        // main function is empty because the steps do the work.
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
    });
    EXPECT_EQ(out.Int("steps"), 5) << "every step was given";
    EXPECT_TRUE(out.Bool("design item"));
    EXPECT_EQ(out.Text("design form"), "Compilation");
    EXPECT_EQ(out.Text("design modes"), "000") << "check, typing methods, compile: off";
    EXPECT_FALSE(out.Bool("design open after")) << "closing the window ends it";
    EXPECT_EQ(out.Text("result form"), "CompilationMsg") << "the Design process shows the compiler's result";
    // Two empty strings would compare equal below, so a message missing from the list has to stop
    // the test here.
    ASSERT_NE(out.Text("result text"), "");
    EXPECT_EQ(out.Text("result"), out.Text("result text"));
    EXPECT_TRUE(out.Bool("runtime item"));
    EXPECT_EQ(out.Text("runtime form"), "Compilation");
    EXPECT_EQ(out.Text("runtime modes"), "000");
    EXPECT_EQ(out.Int("code"), 0);
}

// Tools > Maintenance > Maintenance...: the other operations' "Repair the Structure",
// the repair dialog's start, the copy asked for, the run; the next run opens the copy,
// which holds the picture the original lacked.
TEST_F(MaintenanceMenuProgramTest, TheDesignerRepairsADamagedStructureIntoACopyTheNextRunOpens)
{
    MakeStructure();
    DamageStructure();
    // Built outside the child because three places need the same path: the script's answer to the
    // save dialog, the file checks in the parent, and the structure of the second run.
    const std::string target = (home.path() / "Mended.7QB").string();
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        gSteps = {
            { [] { return BarShown(1600); },
                [&] {
                    // Counts as designer when there is no security manager at all, or when the
                    // current user is the Designer or the Administrator. Other users are refused,
                    // as the next test shows, and the repair would not start.
                    testsupport::ChildReport("designer", TheSecurityManager() == nullptr
                                                             || TheSecurityManager()->IsDesignerOrAdministrator());
                    // The four answers are queued in the order the dialogs ask: choose the repair,
                    // start it, name the copy, close the repair dialog. The next step acts when
                    // the four have been used, so a dialog that does not appear holds the run
                    // there.
                    DialogScript().Push(DialogScriptStep::Form("FDOtherOps", {}, "bRepair"));
                    DialogScript().Push(DialogScriptStep::Form("FDRepairStruct", {}, "bCheck"));
                    DialogScript().Push(DialogScriptStep::Save(target));
                    DialogScript().Push(DialogScriptStep::Form("FDRepairStruct", {}, "bQuit"));
                    testsupport::ChildReport("item", menuclicks::ChooseMenuItem(1600, 1, kMaintenanceMenu, 1));
                } },
            { [] { return DialogScript().Pending() == 0; },
                [] {
                    const DialogVariables& v = DialogScript().LastFormVariables();
                    const auto stats = v.find("vStats");
                    testsupport::ChildReport("form", DialogScript().LastFormName());
                    testsupport::ChildReport("stats", stats == v.end() ? std::string() : stats->second);
                    std::string alerts;
                    // Looks through the rounds of every form and not just the last one, because a
                    // refusal shown on the way would be hidden behind the repair dialog's own
                    // variables. "mess0" is the alert form's message.
                    for (const DialogVariables& round : DialogScript().FormRounds())
                        if (round.count("mess0"))
                            alerts += round.at("mess0") + " ";
                    testsupport::ChildReport("alert", alerts);
                    testsupport::ChildReport("written", Text(kCheckMessages, 13));
                    ControlQ();
                } },
        };
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
    });
    // Stops here if a step was not given, since the reports checked below come from the steps.
    ASSERT_EQ(out.Int("steps"), 2) << "every step was given";
    EXPECT_TRUE(out.Bool("designer"));
    EXPECT_TRUE(out.Bool("item"));
    EXPECT_EQ(out.Text("form"), "FDRepairStruct");
    EXPECT_EQ(out.Text("alert"), "") << "nothing was refused";
    // Searching for an empty string succeeds in any text, so without this check the next one would
    // pass with no message at all.
    ASSERT_NE(out.Text("written"), "");
    EXPECT_NE(out.Text("stats").find(out.Text("written")), std::string::npos)
        << "the repaired copy is written: " << out.Text("stats");
    EXPECT_EQ(out.Int("code"), 0);
    ASSERT_TRUE(fs::exists(target));
    ASSERT_TRUE(fs::exists(home.path() / "Mended.7QR"));

    // The second run takes the copy as its structure. It needs no clicks, so the stepping is taken
    // out and the run ends after its main function.
    structure = target;
    quitAfterMain = true;
    eventWait = nullptr;
    testsupport::ChildOutcome next = RunInNewProcess([] {
        Handle picture = PseudoGet1Resource(kPicture, kPictureId);
        // Reports -1 for no picture and the size otherwise, so that a missing picture and an empty
        // one (0) both fail the test for more than 0.
        testsupport::ChildReport("picture", int64_t(picture != nullptr ? TbHandleGetSize(picture) : -1));
        testsupport::ChildReport("list", PseudoGet1Resource(kPictures, 128) != nullptr);
    }, ProgramLayers());
    EXPECT_TRUE(next.Bool("open")) << "the next run opens the repaired copy";
    EXPECT_GT(next.Int("picture"), 0) << "the missing picture has its default";
    EXPECT_TRUE(next.Bool("list"));
}

// A user who is neither the Designer nor the Administrator gets the check's refusal
// from every item of the submenu, and nothing runs.
TEST_F(MaintenanceMenuProgramTest, AnybodyElseIsRefusedAndNothingRuns)
{
    MakeStructure();
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        // Maintenance..., Verify... and Repair... in turn, each answered by the refusal.
        static size_t next = 0;
        // Each call takes the next item of the list: the three calls choose 1, 3 and 4. The reset
        // comes before the click so that the last alert is forgotten and the next step waits for a
        // new one.
        auto choose = [] {
            static const int kItems[] = { 1, 3, 4 };
            DialogScript().Reset();
            testsupport::ChildReport("item", menuclicks::ChooseMenuItem(1600, 1, kMaintenanceMenu, kItems[next++]));
        };
        // The alert is the program's "attention" form, its message in "mess0".
        auto told = [] {
            // Reports the alert just shown, so a step calls it before choose, whose reset would
            // clear these variables.
            const DialogVariables& v = DialogScript().LastFormVariables();
            testsupport::ChildReport("alert", v.count("mess0") ? v.at("mess0") : std::string());
            testsupport::ChildReport("refusal", Text(kCheckMessages, 4));
            // Counted since the reset in choose: 1 means that the alert was the one form shown for
            // this item, and a dialog of the tool would make it more.
            testsupport::ChildReport("forms", int64_t(DialogScript().FormRounds().size()));
        };
        auto alerted = [] { return DialogScript().LastFormName() == "attention"; };
        gSteps = {
            { [] { return BarShown(1600); },
                [choose] {
                    // A plain user of the structure.
                    VSecurityToken* user = new VSecurityToken_7Q(5, nullptr);
                    // Set once the bar is shown, after the program's start, so that the start
                    // itself runs with the user it normally has.
                    SetProcessToken(1, user);
                    // Gives up the reference held since the new, and only after the process has
                    // been handed the token.
                    user->Release();
                    choose();
                } },
            { alerted, [told, choose] { told(); choose(); } },
            { alerted, [told, choose] { told(); choose(); } },
            { alerted, [told] { told(); ControlQ(); } },
        };
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
    });
    ASSERT_EQ(out.Int("steps"), 4) << "every step was given";
    std::vector<std::string> alerts, forms;
    // The same names are reported once per item, so they are gathered by range; Text gives a
    // single value. Comparing whole lists also fails when one of the three reports is missing.
    for (auto [it, end] = out.values.equal_range("alert"); it != end; ++it)
        alerts.push_back(it->second);
    for (auto [it, end] = out.values.equal_range("forms"); it != end; ++it)
        forms.push_back(it->second);
    ASSERT_NE(out.Text("refusal"), "");
    EXPECT_EQ(alerts, std::vector<std::string>(3, out.Text("refusal")));
    EXPECT_EQ(forms, std::vector<std::string>(3, "1")) << "the alert alone: no dialog of the tool opened";
    EXPECT_FALSE(fs::exists(home.path() / "Structure check.txt")) << "no check ran";
    EXPECT_EQ(out.Int("code"), 0);
}

// "--check-structure" where somebody answers dialogs: the check's dialog, then what it
// found in "FDProblem", whose repair waits for the log-in; then the database opens.
TEST_F(MaintenanceMenuProgramTest, TheCheckAtTheOpenShowsWhatItFound)
{
    MakeStructure();
    DamageStructure();
    newDatabase = true;
    // The option as it would stand on the command line; the check then runs while the database is
    // being opened.
    newSwitch = "--check-structure";
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        // Queued before Run because the check's dialogs come up during the open, before the main
        // function below is called. The third answer names no form, so the main function reports
        // which form it closed.
        DialogScript().Push(DialogScriptStep::Form("FDCheckStruct", {}, "bCheck"));
        DialogScript().Push(DialogScriptStep::Form("FDCheckStruct", {}, "bQuit"));
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        const int code = Run(
            [] {
                const DialogVariables& v = DialogScript().LastFormVariables();
                auto value = [&](const char* name) {
                    const auto it = v.find(name);
                    // The "?" tells a variable that the form did not have from an empty one or
                    // from a button that is off ("0").
                    return it == v.end() ? std::string("?") : it->second;
                };
                testsupport::ChildReport("form", DialogScript().LastFormName());
                testsupport::ChildReport("status", value("srStatus"));
                testsupport::ChildReport("message", value("sMessage"));
                testsupport::ChildReport("repair", value("bRepair.enabled"));
                // Zero here means that the three answers were used by the time the main function
                // ran, so both the check's dialog and the problem dialog came up before the open
                // ended.
                testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                testsupport::ChildReport("open", gDatabaseServices.DatabaseIsOpen());
                testsupport::ChildReport("damaged", Text(kMaintenanceTexts, 2));
                testsupport::ChildReport("after open", Text(kMaintenanceTexts, 4));
            },
            ProgramLayers());
        testsupport::ChildReport("code", int64_t(code));
    });
    EXPECT_EQ(out.Text("form"), "FDProblem");
    ASSERT_NE(out.Text("damaged"), "");
    EXPECT_EQ(out.Text("status"), out.Text("damaged"));
    EXPECT_EQ(out.Text("message"), out.Text("after open")) << "the repair comes once the database is open";
    EXPECT_EQ(out.Text("repair"), "0");
    EXPECT_EQ(out.Int("pending"), 0);
    EXPECT_TRUE(out.Bool("open")) << "the open goes on";
    EXPECT_EQ(out.Int("code"), 0);
}

// The forms of these dialogs (and of the choice lists' dialogs, which record entry now
// offers) ship in the program's resource file and hold every object their code names:
// each opens on the (headless) screen with them in place.
TEST_F(MaintenanceMenuProgramTest, TheDialogsFormsShipWithTheirObjects)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // Each form is paired with the objects looked for in it. A name added to a dialog's
            // code belongs here as well, or its absence from the form goes unnoticed.
            const std::vector<std::pair<const char*, std::vector<const char*>>> forms = {
                { "Compilation", { "bCheckSyntax", "bGenerateCompilerMethods", "bCompile", "vCompilResult", "vThermo",
                                   "xErrors", "bErrors", "bWarnings", "hPrefs", "bCleanObjects", "bAbort" } },
                { "CompilationMsg", { "vMsg", "bShowCompilerWindow" } },
                { "FDCheckStruct", { "xOps", "vVerbose", "vRetokenise", "vTherm", "vErrors", "vStats", "bCheck", "bQuit" } },
                { "FDRepairStruct", { "xOps", "vVerbose", "vTherm", "vErrors", "vStats", "bCheck", "bQuit" } },
                { "FDProblem", { "sMessage", "vTab", "bQuit", "bOther", "bRepair" } },
                { "FDDetails", { "vDetails" } },
                { "FDOtherOps", { "vLastDCheck", "vLastDRepair", "vLastSCheck", "vLastSRepair", "bCheck", "bRepair", "bQuit" } },
                { "GetEnumList", { "MyEnumList", "bModify", "GetEnumList" } },
                { "ModifyEnumList", { "EnumList", "vSelection", "bInsert", "bAppend", "bSort", "bDelete" } },
            };
            // Gathers the names instead of stopping at the first, so one run tells everything that
            // lacks. A form that does not open gives its name alone; an object gives both, such as
            // "FDProblem.vTab".
            std::string missing;
            for (const auto& [form, objects] : forms) {
                DialogHandle dialog = NewDialogContext(true);
                if (!OpenDialog(form, nullptr, 2, 0, false, dialog, false)) {
                    missing += std::string(form) + " ";
                    continue;
                }
                for (const char* object : objects) {
                    // Starts as an empty rectangle for each object, so one that is not found does
                    // not inherit the place of the object before it.
                    TbRect r {};
                    GetDialogObjectRect(dialog, object, &r);
                    // An object without width or height counts as missing too: left 10 and right
                    // 10 is reported.
                    if (r.right <= r.left || r.bottom <= r.top)
                        missing += std::string(form) + "." + object + " ";
                }
                CloseDialog(dialog, false);
            }
            testsupport::ChildReport("missing", missing);
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("missing"), "");
}

} // namespace
