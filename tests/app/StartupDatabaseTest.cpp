/*
 * Covers how the start-up database is chosen and which start-up methods run once a user is known.
 * A test puts paths in ProgramEntry().arguments and scripted answers in DialogScript(), calls
 * ChooseStartupDatabase, then looks at what is open and which dialogs ran. The fixture swaps hooks
 * of gDatabaseServices for lambdas that read gStructureNamed and append to gRan, so these two
 * globals carry data between the program and the checks. Arguments, flags and scripted dialogs are
 * global too, which is why they are reset between cases.
 */
#include "app/StartupDatabase.h"

#include "app/ApplicationWindowLoop.h"
#include "app/OpenDatabaseDialog.h"
#include "app/ProgramEntry.h"
#include "app/services/DatabaseServices.h"

#include "tests/app/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using dbtest::DatabaseFixture;

std::string gStructureNamed;              // what the data file's preferences say
std::vector<std::string> gRan;            // start-up methods run, and restores

// Starts each test with no arguments and empty recordings, and gives the earlier arguments back
// before the base fixture is torn down.
class StartupDatabaseTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_arguments = ProgramEntry().arguments;
        ProgramEntry().arguments.clear();
        gStructureNamed.clear();
        gRan.clear();
        // Answers for one preference node and ignores the data file's path. A lookup of another
        // node gets an empty string, the same as a file that names no structure.
        gDatabaseServices.ReadDataFilePreference = [](const std::string&, const std::string& node) {
            return node == "/Preferences7Q/PreferencesDatabase/StructurePath" ? gStructureNamed : std::string();
        };
        // Keeps the file name without its temporary folder, so a test can compare with a fixed
        // text such as "restore Old.9BK". Nothing is restored.
        gDatabaseServices.RunRestoreDialog = [](const std::string& archive) {
            gRan.push_back("restore " + fs::path(archive).filename().string());
            return 0;
        };
    }

    void TearDown() override
    {
        ProgramEntry().arguments = m_arguments;
        DatabaseFixture::TearDown();
    }

    // Makes a small file in the test's folder and returns its full path. The stream is a
    // temporary, so the file is written and closed before the path is handed out.
    std::string DataFile(const std::string& name)
    {
        std::ofstream(m_dir / name) << "data";
        return (m_dir / name).string();
    }

    std::vector<std::string> m_arguments;
};

TEST_F(StartupDatabaseTest, ADataFileOpensTheStructureItsPreferencesName)
{
    const std::string structure = MakeStructure("Sales.7QB", false);
    struct Case {
        const char* what;
        std::string named;
        bool opens;
    } cases[] = {
        { "an existing structure", structure, true },
        { "a missing structure", (m_dir / "Gone.7QB").string(), false },
        { "another kind of file", DataFile("Notes.txt"), false },
        { "nothing named", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves a database open while the later ones expect none, so each case
        // closes it and forgets the earlier start before it sets its own input.
        ResetStartupState();
        LeastCloseStructure();
        DialogScript().Reset();
        gStructureNamed = c.named;
        ProgramEntry().arguments = { DataFile("Sales.7QD") };
        EXPECT_EQ(ChooseStartupDatabase(), c.opens);
        EXPECT_EQ(LeastDatabaseIsOpen(), c.opens);
        // The data file is kept as the companion only when its structure opened; in the three
        // failing cases the answer is empty although the same Sales.7QD was given.
        EXPECT_EQ(CompanionDataFile(), c.opens ? (m_dir / "Sales.7QD").string() : std::string());
        // Without a structure the dialog is shown instead (and cancelled here).
        EXPECT_EQ(DialogScript().LastFormName(), c.opens ? "" : kOpenDatabaseForm);
        if (c.opens) {
            ASSERT_NE(CurrentToken(), nullptr);
            EXPECT_TRUE(CurrentToken()->IsDesigner());
        }
    }
}

TEST_F(StartupDatabaseTest, APendingDatabaseOpensWithoutTheDialogInTheNextRun)
{
    const std::string first = MakeStructure("First.7QB", false);
    const std::string second = MakeStructure("Second.7QB", false);
    ProgramEntry().arguments = { first };
    ASSERT_TRUE(ChooseStartupDatabase());
    EXPECT_EQ(gDatabaseServices.OpenStructurePath(), first);

    // The open command while the database is open.
    DialogScript().Push(DialogScriptStep::Form(kOpenDatabaseForm, { { "bNewDatabase", "2" }, { "dbw_path", second } }));
    // The scripted answer picks Second.7QB, but it is not opened here: the choice is left pending
    // and reopen becomes 1.
    ASSERT_TRUE(AskDatabaseToReopen(1));
    EXPECT_EQ(AppFlags().reopen, 1);
    // Sets the dialog count back, so that the zero expected below speaks of the second start
    // alone.
    DialogScript().Reset();
    // No new arguments are given and ResetStartupState is not called, as that second path has to
    // come from the pending choice.
    ASSERT_TRUE(ChooseStartupDatabase());
    EXPECT_EQ(OpenCount(), 2);
    EXPECT_EQ(gDatabaseServices.OpenStructurePath(), second);
    EXPECT_EQ(DialogScript().DialogsRun(), 0);
    std::string path;
    bool create = true;
    // The start above used the pending database up, so a further take finds nothing.
    EXPECT_FALSE(TakePendingDatabase(path, create));
    // The flags are global; without this the next test would begin with reopen still at 1.
    AppFlags() = ApplicationFlags {};
}

// File > Open > Database... of either bar, and New > Database...: the open-database
// dialog on its page; what it chooses is the database the next session opens, and a
// cancel leaves this one open with nothing pending.
TEST_F(StartupDatabaseTest, TheFileMenusDatabaseItemsChooseTheNextDatabase)
{
    const std::string first = MakeStructure("First.7QB", false);
    const std::string second = MakeStructure("Second.7QB", false);
    ProgramEntry().arguments = { first };
    ASSERT_TRUE(ChooseStartupDatabase());
    for (const int32_t command : { kDesignOpenDatabaseCommand, kRuntimeOpenDatabaseCommand }) {
        SCOPED_TRACE(command);
        // The round before ends with reopen and stopRounds at 1, which would spoil the check after
        // the cancel.
        AppFlags() = ApplicationFlags {};
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        RunMenuCommand(command);
        EXPECT_EQ(AppFlags().reopen, 0) << "cancelled";
        std::string path;
        // Begins as true, so the false expected further down must have been written by
        // TakePendingDatabase.
        bool create = true;
        EXPECT_FALSE(TakePendingDatabase(path, create));

        DialogScript().Push(DialogScriptStep::Form(kOpenDatabaseForm, { { "bNewDatabase", "2" }, { "dbw_path", second } }));
        EXPECT_TRUE(ChooseAnotherDatabase(command));
        EXPECT_EQ(AppFlags().reopen, 1);
        EXPECT_EQ(AppFlags().stopRounds, 1) << "this session ends";
        // Taking the choice also removes it. The next round depends on this when it expects
        // nothing pending after its cancel.
        ASSERT_TRUE(TakePendingDatabase(path, create));
        EXPECT_EQ(path, second);
        EXPECT_FALSE(create);
        DialogScript().Reset();
    }
    AppFlags() = ApplicationFlags {};
}

TEST_F(StartupDatabaseTest, AnArchiveIsRestoredAndTheDialogComesBack)
{
    const std::string base = MakeStructure("Base.7QB", false);
    // The three scripted steps are used in this order: the archive is chosen, the message is
    // answered, then a structure is chosen.
    DialogScript().Push(DialogScriptStep::Form(kOpenDatabaseForm, { { "bNewDatabase", "2" },
                                                                    { "dbw_path", (m_dir / "Old.9BK").string() } }));
    // The restore's end is told (list 3100), then the dialog comes back.
    DialogScript().Push(DialogScriptStep::Form("attention", {}));
    DialogScript().Push(DialogScriptStep::Form(kOpenDatabaseForm, { { "bNewDatabase", "2" }, { "dbw_path", base } }));
    EXPECT_TRUE(ChooseStartupDatabase());
    EXPECT_EQ(gRan, std::vector<std::string> { "restore Old.9BK" });
    EXPECT_EQ(gDatabaseServices.OpenStructurePath(), base);
    // No step is left over, which shows that the dialog really came back a second time after the
    // message.
    EXPECT_EQ(DialogScript().Pending(), 0u);
}

TEST_F(StartupDatabaseTest, ACancelledLoginLeavesTheProcessWithoutAToken)
{
    const std::string path = MakeStructure();
    // The password has to be saved before the structure is closed, since the start below reads the
    // users from the reopened file and then asks for a login.
    Users().AddUser(0, "Designer", "secret");
    ASSERT_EQ(Users().Save(), noErr);
    LeastCloseStructure();
    SetProcessToken(m_self, nullptr);
    ProgramEntry().arguments = { path };
    EXPECT_FALSE(ChooseStartupDatabase());
    // A false answer does not mean that nothing is open: after a cancelled login the structure
    // still is.
    EXPECT_TRUE(LeastDatabaseIsOpen());
    EXPECT_EQ(DialogScript().LastFormName(), "PassBootList");
}

TEST_F(StartupDatabaseTest, StartModesFollowTheUserAndTheMethodNames)
{
    MakeStructure();
    Users().AddUser(0, "Designer", "d");
    Users().AddUser(0, "Administrator", "a");
    Users().AddUser(0, "Ann", "pw");
    // Static, because the lambda below uses it without a capture. It is filled by assignment, so a
    // repeated run starts from the same two entries.
    static std::map<int16_t, std::string> names;
    names = { { 1, "DesignerStart" }, { 3, "NoSuchMethod" } };
    // Looks with count first, as names[user] alone would add an empty entry for a user without a
    // method.
    gDatabaseServices.UserStartupMethod = [](int16_t user) { return names.count(user) ? names[user] : std::string(); };
    gDatabaseServices.MethodExists = [](const std::string& name) { return name != "NoSuchMethod"; };
    gDatabaseServices.RunProjectMethod = [](const std::string& name) { gRan.push_back(name); };
    // User 1 has a method that exists, user 2 has none and user 3 names one that MethodExists
    // denies. "On Startup" comes first in each case; only user 1 gets a second method, and the
    // denied name still gives mode 2 but is not run.
    struct Case {
        int16_t user;
        int16_t mode;
        std::vector<std::string> ran;
    } cases[] = {
        { 3, 2, { "On Startup" } },                    // a name that names no method: mode 2 anyway
        { 2, 1, { "On Startup" } },                    // no name: mode 1
        { 1, 1, { "On Startup", "DesignerStart" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        gRan.clear();
        BecomeUser(c.user);
        EXPECT_EQ(RunStartupMethods(), c.mode);
        EXPECT_EQ(gRan, c.ran);
    }
    // A database method of the structure replaces the named one.
    gDatabaseServices.StartupDatabaseMethod = []() -> int32_t { return 7; };
    // With 7 as the structure's own database method, "On Startup" is no longer run. User 2 has no
    // method of its own, so exactly one entry is expected.
    gDatabaseServices.RunDatabaseMethod = [](int32_t n) { gRan.push_back("database method " + std::to_string(n)); };
    gRan.clear();
    BecomeUser(2);
    RunStartupMethods();
    EXPECT_EQ(gRan, std::vector<std::string> { "database method 7" });
}

} // namespace
