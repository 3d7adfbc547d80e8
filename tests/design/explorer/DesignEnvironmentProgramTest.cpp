// The design environment the way a designer reaches it: the program started on its
// structure, whose 'WL7Q' names the Explorer; 'EXPL' posted through the application
// events, Design > Structure chosen with clicks, Mode > User and back, then the quit.
// The next run, in a new process, reopens what the quit wrote into 'WL7Q'.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/design/MenuClicks.h"
#include "tests/support/InjectedInput.h"

#include "app/DesignWindowRegistry.h"
#include "app/ProcessEvents.h"
#include "app/ProgramMain.h"
#include "design/explorer/DesignProcess.h"
#include "design/explorer/DesignServices.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "design/methodeditor/MethodDocument.h"
#include "forms/entry/DialogRun.h"
#include "host/InputState.h"
#include "storage/PseudoResources.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using steprun::gSteps;

// Finding the menu by its number is not enough: a menu at index 2 must be there too, so a step
// does not begin while the bar is only partly filled.
bool BarShown(int16_t menu) { return TbMenuFindById(menu) != nullptr && TbMenuAtIndex(2) != nullptr; }

// An alert told since the last look: its message, or empty.
std::string Told()
{
    std::string told;
    // Only values that contain "not available" count. Other form variables are passed over, and if
    // several match, the last one is returned.
    for (const auto& [name, value] : DialogScript().LastFormVariables())
        if (value.find("not available") != std::string::npos)
            told = value;
    return told;
}

// Counts from the side of the windows, while the size of DesignWindowRecords counts from the side
// of the records. After the quit both must be 0, so neither a record nor a window of the design
// environment stays behind.
int64_t DesignWindowsOpen()
{
    int64_t n = 0;
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        n += FindDesignWindowRecord(w) != nullptr ? 1 : 0;
    return n;
}

class DesignEnvironmentProgramTest : public DatabaseRunFixture {
protected:
    // 'WL7Q' of user `user` in the structure: the Explorer alone.
    void WriteExplorerLayout(int16_t user)
    {
        // This runs before the program does, so it needs a memory manager and a resource manager
        // of its own. The latter is disposed of again at the end.
        CreateMemoryMgr();
        InitPseudoResManager();
        const std::string resources = (home.path() / "Base.7QR").string();
        const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        const uint8_t layout[] = { 1, 0, 9, 0, 0xFF, 0xFF };
        ASSERT_EQ(noErr, PseudoWriteResource(layout, int32_t(sizeof layout), kWindowLayoutType, user, 0));
        // The update writes the resource out before the file is closed; the program that runs next
        // reads it from there.
        ASSERT_EQ(noErr, PseudoUpdateResFile(ref));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

TEST_F(DesignEnvironmentProgramTest, ExplorerAndStructureAreReachedAndTheLayoutComesBackNextRun)
{
    // The structure comes first: writing the layout opens its resource file and fails if there is
    // none.
    MakeStructure();
    // The designer is user 1 on a structure without passwords.
    WriteExplorerLayout(1);
    // The run must not end by itself after the start. It lasts until a step asks for the quit, and
    // the wait for events is where the steps are given.
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    // The program runs in a child process, so nothing it leaves in its globals reaches the test.
    // Only reported values come back, and the expectations are therefore checked after the child
    // has ended.
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        // Each step is a condition and an action; the action is taken once the condition holds.
        // Waiting for a state rather than for a time keeps the order fixed: a step that opens
        // something is followed by one that waits until it is there.
        gSteps = {
            { [] { return BarShown(1501); },
                [] {
                    // The count of requests to the Explorer paces the run: 1 from the layout at
                    // the start, 2 after the posted event, 3 after the menu item, and 4 on coming
                    // back from the user environment.
                    testsupport::ChildReport("reopened", TheExplorerStub().requests);
                    testsupport::ChildReport("design process", int64_t(DesignProcessNumber()));
                    // A new method's editor, not saved yet.
                    testsupport::ChildReport("editor", EditMethodNamed(u"Hello", true) != nullptr);
                    PostApplicationEvent(1, "EXPL"_os, 0);
                } },
            { [] { return TheExplorerStub().requests == 2; },
                [] {
                    testsupport::ChildReport("explorer page", int64_t(TheExplorerStub().page));
                    testsupport::ChildReport("told after EXPL", Told());
                    // The result of the click is reported too, so a menu item that could not be
                    // chosen can be told from one that was chosen without effect.
                    testsupport::ChildReport("structure item", menuclicks::ChooseMenuItem(1501, 2));
                } },
            { [] { return StructureWindow() != nullptr; },
                [] {
                    // A window without a record reports -1, which cannot pass for the type the
                    // test expects.
                    Handle record = FindDesignWindowRecord(StructureWindow());
                    testsupport::ChildReport("structure record", int64_t(record ? DesignWindowType(record) : -1));
                    testsupport::ChildReport("told after Structure", Told());
                    testsupport::ChildReport("explorer item", menuclicks::ChooseMenuItem(1501, 1));
                } },
            { [] { return TheExplorerStub().requests == 3; },
                [] { testsupport::ChildReport("user item", menuclicks::ChooseMenuItem(1502, 2)); } },
            { [] { return BarShown(1800); },
                [] {
                    // In the user environment the number must be 0, and neither an editor nor the
                    // structure window may still be open.
                    testsupport::ChildReport("in user environment", int64_t(DesignProcessNumber()));
                    testsupport::ChildReport("editors in user environment", int64_t(CountMethodEditors()));
                    testsupport::ChildReport("structure in user environment", StructureWindow() != nullptr);
                    testsupport::ChildReport("design item", menuclicks::ChooseMenuItem(1702, 1));
                } },
            { [] { return BarShown(1501) && TheExplorerStub().requests == 4; },
                [] {
                    testsupport::ChildReport("back", int64_t(DesignProcessNumber()));
                    // Without an editor in front an empty name is reported, so the comparison with
                    // "Hello" fails in the test instead of the child ending on a null pointer.
                    MethodEditor* front = FrontMethodEditor();
                    testsupport::ChildReport("editor back",
                                             front ? std::string(front->Document().Name().begin(),
                                                                 front->Document().Name().end())
                                                   : std::string());
                    testsupport::ChildReport("told at the end", Told());
                    // This quit goes through the keyboard, unlike the posted request in the other
                    // runs. Control has to go down before Q and come up after it, or the Q would
                    // arrive as a plain key.
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                } },
        };
        // Run comes back only after the quit, so the reports that follow describe what the program
        // left behind.
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        // The number of steps taken shows where a run got stuck: 3 would mean that the condition
        // of the fourth step never came true.
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
        testsupport::ChildReport("records after", int64_t(DesignWindowRecords().size()));
        testsupport::ChildReport("windows after", DesignWindowsOpen());
        testsupport::ChildReport("process after", int64_t(DesignProcessNumber()));
    });
    EXPECT_EQ(out.Int("steps"), 6) << "every step was given";
    EXPECT_EQ(out.Int("reopened"), 1) << "'WL7Q' names the Explorer";
    EXPECT_EQ(out.Int("design process"), 1);
    EXPECT_TRUE(out.Bool("editor"));
    EXPECT_EQ(out.Int("explorer page"), 0) << "the Explorer's default page";
    EXPECT_EQ(out.Text("told after EXPL"), "");
    EXPECT_TRUE(out.Bool("structure item"));
    EXPECT_EQ(out.Int("structure record"), kStructureWindowRecordType);
    EXPECT_EQ(out.Text("told after Structure"), "");
    EXPECT_TRUE(out.Bool("explorer item"));
    EXPECT_TRUE(out.Bool("user item"));
    EXPECT_EQ(out.Int("in user environment"), 0);
    EXPECT_FALSE(out.Bool("structure in user environment"));
    EXPECT_EQ(out.Int("editors in user environment"), 0);
    EXPECT_TRUE(out.Bool("design item"));
    EXPECT_EQ(out.Int("back"), 1);
    EXPECT_EQ(out.Text("editor back"), "Hello") << "saved when left, reopened from 'WL7Q'";
    EXPECT_EQ(out.Text("told at the end"), "");
    EXPECT_EQ(out.Int("code"), 0);
    EXPECT_EQ(out.Int("records after"), 0);
    EXPECT_EQ(out.Int("windows after"), 0);
    EXPECT_EQ(out.Int("process after"), 0);

    // The next run reopens the Explorer from what the quit wrote.
    testsupport::ChildOutcome next = testsupport::RunInChild([&] {
        // A new list of steps has to be taken from its beginning. The files are those of the first
        // run, so the layout read now is the one its quit wrote.
        steprun::gNext = 0;
        gSteps = {
            { [] { return BarShown(1501); },
                [] {
                    testsupport::ChildReport("reopened", TheExplorerStub().requests);
                    // The editor of "Hello" was not part of the layout the test wrote. If it is
                    // open here, the quit has stored it.
                    testsupport::ChildReport("editors", int64_t(CountMethodEditors()));
                    PostQuitRequest();
                } },
        };
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
    });
    EXPECT_EQ(next.Int("code"), 0);
    EXPECT_EQ(next.Int("reopened"), 1);
    EXPECT_EQ(next.Int("editors"), 1) << "the method's editor reopens in the next run";
}

// Mode > User leaves a design process that comes back with its windows whatever the
// keys; with Shift it ends, and coming back is a new start that Alt keeps from
// reopening the last windows.
TEST_F(DesignEnvironmentProgramTest, ShiftEndsTheDesignProcessWhenTheUserEnvironmentIsChosen)
{
    MakeStructure();
    WriteExplorerLayout(1);
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        // The Explorer's requests should read 1 at the start, 2 after the plain return, and still
        // 2 after the return that follows Shift. The last two steps that wait for the design
        // environment therefore look at the bar and the process number, since the count does not
        // change in the final one.
        gSteps = {
            { [] { return BarShown(1501); },
                [] {
                    testsupport::ChildReport("reopened", TheExplorerStub().requests);
                    testsupport::ChildReport("user item", menuclicks::ChooseMenuItem(1502, 2));
                } },
            { [] { return BarShown(1800); },
                [] {
                    testsupport::ChildReport("ended without shift", DesignProcessEndedOnSwitch());
                    // The key is set as held before the click and released only in the next step,
                    // when the design process is back, so the whole return happens with Alt down.
                    HostInputSetKey(kHostKeyAlt, true);
                    menuclicks::ChooseMenuItem(1702, 1);
                } },
            { [] { return BarShown(1501) && DesignProcessNumber() == 1; },
                [] {
                    // Alt is released before Shift is pressed, so that leaving is done with Shift
                    // alone.
                    HostInputSetKey(kHostKeyAlt, false);
                    testsupport::ChildReport("resumed", TheExplorerStub().requests);
                    HostInputSetKey(kHostKeyShift, true);
                    menuclicks::ChooseMenuItem(1502, 2);
                } },
            { [] { return BarShown(1800); },
                [] {
                    // Shift has done its work once the user environment is shown. Releasing it
                    // first means that the return is made with Alt alone, as it was the first
                    // time, and only the ended process makes the difference.
                    HostInputSetKey(kHostKeyShift, false);
                    testsupport::ChildReport("ended with shift", DesignProcessEndedOnSwitch());
                    HostInputSetKey(kHostKeyAlt, true);
                    menuclicks::ChooseMenuItem(1702, 1);
                } },
            { [] { return BarShown(1501) && DesignProcessNumber() == 1; },
                [] {
                    HostInputSetKey(kHostKeyAlt, false);
                    testsupport::ChildReport("new start", TheExplorerStub().requests);
                    PostQuitRequest();
                } },
        };
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
    });
    EXPECT_EQ(out.Int("steps"), 5) << "every step was given";
    EXPECT_EQ(out.Int("code"), 0);
    EXPECT_EQ(out.Int("reopened"), 1);
    EXPECT_FALSE(out.Bool("ended without shift"));
    // Here the process had not ended, so its windows come back without a new start, and Alt has no
    // say in that.
    EXPECT_EQ(out.Int("resumed"), 2) << "the Explorer comes back though Alt is held";
    EXPECT_TRUE(out.Bool("ended with shift"));
    EXPECT_EQ(out.Int("new start"), 2) << "a new start with Alt held reopens nothing";
}

} // namespace
