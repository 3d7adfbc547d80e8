// Restore the way a designer reaches it: a database backed up and changed after its
// backup is opened by the program; Tools > Backup > Restore... is chosen with clicks on
// the menu bar and its submenu and the restore form accepted; the session ends, the
// data file is replaced by the archived one, the database opens again and its log
// brings every change back. A new process reads the records field by field.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/design/MenuClicks.h"
#include "tests/support/InjectedInput.h"

#include "app/ProgramMain.h"
#include "data/backup/Backup.h"
#include "data/backup/BackupSettings.h"
#include "data/backup/BackupWindow.h"
#include "data/backup/DataLog.h"
#include "data/backup/Restore.h"
#include "engine/records/RecordDelete.h"
#include "host/DialogProvider.h"
#include "toolbox/Menus.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

using namespace dbrun;
using steprun::gSteps;

// Goes through the slots of table 1 in number order and writes "number=value;" for each one kept,
// so two results are equal only when the same record numbers hold the same values. INT32_MIN marks
// a slot to skip, which means a test must not store that value. The deleted mark is looked at only
// after the slot has been read.
std::string AllRecords()
{
    std::string out;
    const int32_t slots = gEngineDataFile.RecordSlotCount(1);
    for (int32_t n = 0; n < slots; ++n) {
        const int32_t v = StoredLong(n, INT32_MIN);
        if (v != INT32_MIN && !TableState(1).deleted)
            out += std::to_string(n) + "=" + std::to_string(v) + ";";
    }
    return out;
}

// The first step of each test waits on this, because clicks sent before menu 1600 exists and the
// bar is filled would reach nothing.
bool DesignBarShown() { return TbMenuFindById(1600) != nullptr && TbMenuAtIndex(2) != nullptr; }

using BackupRestoreMenuProgramTest = DatabaseRunFixture;

// Three processes follow one another and share nothing but the files in the home folder: the first
// makes the data and reports the expected text, the second runs the program with its menus, the
// third only reads.
TEST_F(BackupRestoreMenuProgramTest, RestoreChosenInTheBackupMenuGivesEveryRecordBack)
{
    MakeStructure();
    const fs::path folder = home.path();
    const fs::path log = folder / "Base.7QL";
    const std::vector<UpperLayer> dataLayers = { { StartEngineCore, StopEngineCore },
                                                 { StartDataLog, StopDataLog },
                                                 { StartBackup, StopBackup } };
    testsupport::ChildOutcome made = RunInNewProcess(
        [&] {
            SetDataFileBackupState(true);
            // The log is chosen before the first save, so no record is stored without it.
            ASSERT_EQ(0, SelectLogFile(log.string()));
            for (int32_t k = 0; k < 6; ++k)
                SaveStoredLong(-1, 100 + k);
            TheBackupSettings().DestinationFolder = (folder / "saves").string() + "/";
            // The settings must be saved to disk: the restore happens in a later process, which
            // cannot see what is set in this one's memory.
            TheBackupSettings().AutomaticLogIntegration = true;
            ASSERT_EQ(0, SaveBackupSettings());
            // The backup falls between the two groups of saves. The archive can hold 100 to 105
            // only, so whatever comes after it has to be brought back from the log.
            RunFullBackup();
            testsupport::ChildReport("status", int64_t(TheBackupGlobals().BackupStatus));
            for (int32_t k = 0; k < 6; ++k)
                SaveStoredLong(-1, 200 + k);
            // With the additions above, this change and the deletion below give the log one of
            // each kind of change to repeat: new values 200 to 205, record 1 set to 111, record 3
            // removed.
            SaveStoredLong(1, 111);
            ASSERT_TRUE(DeleteRecord(1, 3, false, false));
            testsupport::ChildReport("expected", AllRecords());
        },
        dataLayers);
    ASSERT_EQ(0, made.Int("status"));
    const std::string expected = made.Text("expected");
    // Guards the comparisons further down: if the first process had reported an empty text, a
    // restore that gave no records would match it.
    ASSERT_NE(std::string::npos, expected.find("1=111;")) << expected;

    // The program has to stay running after its start so that the steps can drive it; it ends only
    // when the last step sends the quit keys.
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        // Each step is a condition and an action.
        gSteps = {
            { [] { return DesignBarShown() && AppFlags().passes == 1; },
                [] {
                    // The answer is queued before the clicks, since choosing the item opens the
                    // form, which must find its answer waiting.
                    DialogScript().Push(DialogScriptStep::Form("BackupRestoreManual", {}));
                    // Item 2 of menu 1600 leads to submenu 162, whose item 2 is the restore; the
                    // other test takes item 1 there for the backup.
                    testsupport::ChildReport("restore item", menuclicks::ChooseMenuItem(1600, 2, 162, 2));
                } },
            { [] { return DesignBarShown() && AppFlags().passes == 2 && DataFileIsOpen(); },
                [] {
                    // A second pass means the program has ended its first session and started
                    // another, and the open data file is needed because the records are read right
                    // here.
                    testsupport::ChildReport("asked", DialogScript().LastFormName());
                    testsupport::ChildReport("records", AllRecords());
                    testsupport::ChildReport("logOpen", DataLogOpen());
                    // Control goes down first and comes up last, so that Q arrives as a shortcut
                    // and not as a typed letter.
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                } },
        };
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        // The count is 2 when both actions have run; a program that ended early would report
        // fewer.
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
    });
    EXPECT_EQ(2, out.Int("steps")) << "every step was given";
    EXPECT_TRUE(out.Bool("restore item"));
    EXPECT_EQ("BackupRestoreManual", out.Text("asked"));
    EXPECT_EQ(expected, out.Text("records"));
    EXPECT_TRUE(out.Bool("logOpen"));
    EXPECT_EQ(0, out.Int("code"));

    // The next process has no steps to send a quit, so the fixture goes back to ending by itself
    // without the stepping wait.
    quitAfterMain = true;
    eventWait = nullptr;
    // Reading in a fresh process proves that the records are on disk and were not just held in the
    // memory of the program that restored them.
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            testsupport::ChildReport("records", AllRecords());
            testsupport::ChildReport("logOpen", DataLogOpen());
        },
        dataLayers);
    EXPECT_EQ(expected, next.Text("records"));
    EXPECT_TRUE(next.Bool("logOpen"));
}

// Tools > Backup > Backup... chosen with clicks opens the backup window; its "b_Save"
// runs the backup, the window shows it and goes once it has ended; the archive it
// leaves is read back and holds the data file the records were saved to.
TEST_F(BackupRestoreMenuProgramTest, BackupChosenInTheBackupMenuShowsItsWindowAndLeavesAnArchive)
{
    MakeStructure();
    const fs::path folder = home.path();
    // No backup is made before the one chosen in the menu, so that one is expected to carry the
    // number 0001.
    const fs::path archive = folder / "saves" / "Base[0001].9BK";
    const std::vector<UpperLayer> dataLayers = { { StartEngineCore, StopEngineCore },
                                                 { StartDataLog, StopDataLog },
                                                 { StartBackup, StopBackup } };
    testsupport::ChildOutcome made = RunInNewProcess(
        [&] {
            // This process stores 300 to 303 and the settings but runs no backup, so the archive
            // cannot exist before the menu is used.
            for (int32_t k = 0; k < 4; ++k)
                SaveStoredLong(-1, 300 + k);
            TheBackupSettings().DestinationFolder = (folder / "saves").string() + "/";
            ASSERT_EQ(0, SaveBackupSettings());
        },
        dataLayers);
    (void)made;

    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        // The steps' lambdas capture nothing, so the path goes into a static they can reach,
        // filled before the program runs.
        static fs::path sArchive;
        sArchive = archive;
        gSteps = {
            { [] { return DesignBarShown() && AppFlags().passes == 1; },
                [] {
                    DialogScript().Reset();
                    DialogScript().Push(DialogScriptStep::Form("BackupPreferences", {}, "b_Save"));
                    testsupport::ChildReport("backup item", menuclicks::ChooseMenuItem(1600, 2, 162, 1));
                } },
            // The window and its backup have both gone.
            { [] {
                 // All parts are needed. Before the backup starts there is no window either, so
                 // the file must exist; and a file can exist while it is still being written, so
                 // the window and both processes must be gone.
                 return fs::exists(sArchive) && CurrentBackupWindow() == nullptr &&
                        TheBackupGlobals().BackupAuxProcessNumber == 0 && TheBackupGlobals().BackupProcessNumber == 0;
             },
                [] {
                    testsupport::ChildReport("status", int64_t(TheBackupGlobals().BackupStatus));
                    testsupport::ChildReport("asked", DialogScript().LastFormName());
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                } },
        };
        testsupport::ChildReport("code", int64_t(Run([] {}, ProgramLayers())));
        testsupport::ChildReport("steps", int64_t(steprun::gNext));
    });
    EXPECT_EQ(2, out.Int("steps")) << "every step was given";
    EXPECT_TRUE(out.Bool("backup item"));
    EXPECT_EQ("BackupPreferences", out.Text("asked"));
    EXPECT_EQ(0, out.Int("status"));
    EXPECT_EQ(0, out.Int("code"));
    // Stops the test here, as the restore below has nothing to read without the archive.
    ASSERT_TRUE(fs::exists(archive));

    // The archive restores into a folder of its own and holds the data file.
    quitAfterMain = true;
    eventWait = nullptr;
    // A separate folder, because the home folder already has the original data file and finding
    // that one would prove nothing.
    const fs::path restored = folder / "restored";
    fs::create_directories(restored);
    EXPECT_EQ(0, RestoreBackupSet(archive.string(), restored.string() + "/"));
    EXPECT_TRUE(fs::exists(restored / "Base.7QD"));
}

} // namespace
