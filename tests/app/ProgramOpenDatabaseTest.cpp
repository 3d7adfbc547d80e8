// The program started in-process the way main starts it, headless, choosing its
// database the way a user does: a first run creates one through the open-database
// dialog (the save dialog answered by the pending-path route) and gives it users; a
// second run is started with the structure on its command line and logs the user in.
// What the runs did is checked from the program's event wait, between rounds.
#include "app/ApplicationStart.h"
#include "app/DatabaseSettings.h"
#include "app/OpenDatabaseDialog.h"
#include "app/ProgramEntry.h"
#include "app/ProgramMain.h"
#include "app/Scheduler.h"
#include "app/StartupDatabase.h"
#include "app/VSecurityManager.h"
#include "app/services/DatabaseServices.h"
#include "framework/files/FileTypeTable.h"
#include "host/DialogProvider.h"
#include "host/SingleInstance.h"
#include "toolbox/Traps.h"

#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Seen {
    bool open = false;
    std::string structure;
    int16_t mainUser = 0;
    bool cacheManagerDesigner = false;
    bool addUsers = false;
    uint16_t acceptKey = 0;
    int16_t lineHeight = 0;
    uint32_t structureExtension = 0;
};
Seen gSeen;

// A later copy of the program, started while this one starts, hands this document over.
std::string gHandedOver;
bool (*gChooseStartupDatabase)() = nullptr;
bool HandOverThenChoose()
{
    std::string socket;
    if (SingleInstance::SocketPathFor(ProgramEntry().programFolder, socket) == 0) {
        SingleInstance later;
        later.Acquire(socket, { "-x", gHandedOver });
    }
    return gChooseStartupDatabase();
}

// Between rounds: once the database is open, what the processes hold; then a quit.
bool WatchingWait(uint16_t, TbEventRecord*, uint32_t, void*)
{
    if (!gSeen.open && LeastDatabaseIsOpen()) {
        gSeen.open = true;
        gSeen.structure = LeastOpenStructurePath();
        VSecurityToken* main = ProcessToken(1);
        gSeen.mainUser = main ? main->User() : kNoUser;
        VSecurityToken* cache = ProcessToken(Sched().cacheManagerProcess);
        gSeen.cacheManagerDesigner = cache && cache->IsDesigner();
        gSeen.acceptKey = uint16_t(UserEnvironmentWord(kEnvironmentKeysWord + 2));
        gSeen.lineHeight = CurrentFontLineHeights().regular;
        gSeen.structureExtension = GetExtensionForType(0x42415335); // 'BAS5'
        if (gSeen.addUsers) {
            VSecurityProvider_7Q* users = TheSecurityManager()->OwnProvider();
            users->AddUser(0, "Designer", "let-me-in");
            users->AddUser(0, "Clerk", "clerk-pw");
            users->Save();
        }
        PostQuitRequest();
    }
    return false;
}

class ProgramOpenDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_home.path() / "config");
        fs::create_directories(m_home.path() / "run");
        fs::permissions(m_home.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
        m_env.Set("XDG_CONFIG_HOME", (m_home.path() / "config").string());
        m_env.Set("XDG_RUNTIME_DIR", (m_home.path() / "run").string());
        m_env.Set("XDG_CACHE_HOME", (m_home.path() / "cache").string());
        m_env.Set("SEVENQ_HEADLESS", "1");
        DialogScript().Reset();
    }

    void TearDown() override
    {
        DialogSetPendingPathRoute({});
        DialogScript().Reset();
        TbEntryResetAll();
        TheApplicationHooks() = ApplicationHooks {};
        TheSchedulerHooks() = SchedulerHooks {};
        Sched() = SchedulerGlobals {};
        ResetProgramEntryForTesting();
    }

    int Run(const std::string& document)
    {
        gSeen.open = false;
        WireProgram();
        if (!gHandedOver.empty()) {
            gChooseStartupDatabase = TheApplicationHooks().chooseStartupDatabase;
            TheApplicationHooks().chooseStartupDatabase = HandOverThenChoose;
        }
        TbEntryPatchAs<TbWaitNextEventProc>(kTrapWaitNextEvent, WatchingWait);
        std::string name = "7q", doc = document;
        char* argv[] = { name.data(), doc.empty() ? nullptr : doc.data(), nullptr };
        const int code = WinMain(doc.empty() ? 1 : 2, argv);
        TbEntryResetAll();
        TheApplicationHooks() = ApplicationHooks {};
        TheSchedulerHooks() = SchedulerHooks {};
        Sched() = SchedulerGlobals {};
        ResetProgramEntryForTesting();
        return code;
    }

    testsupport::TempDir m_home;
    ScopedEnv m_env;
};

TEST_F(ProgramOpenDatabaseTest, ADatabaseMadeInTheDialogReopensFromTheCommandLineWithALogin)
{
    const std::string chosen = (m_home.path() / "Books.7QB").string();
    // The dialog: "new database"; its save dialog takes the pending path.
    DialogScript().Push(DialogScriptStep::Form(kOpenDatabaseForm, { { "bNewDatabase", "1" } }));
    DialogSetPendingPathRoute([chosen](DialogKind kind, std::string& path) {
        if (kind != DialogKind::SaveFile)
            return false;
        path = chosen;
        return true;
    });
    gSeen = Seen {};
    gSeen.addUsers = true;
    ASSERT_EQ(Run(""), 0);
    ASSERT_TRUE(gSeen.open);
    // A new database goes into a folder of its own; its creator is the Designer.
    const std::string made = (m_home.path() / "Books" / "Books.7QB").string();
    EXPECT_EQ(gSeen.structure, made);
    EXPECT_TRUE(fs::exists(m_home.path() / "Books" / "Books.7QR"));
    EXPECT_EQ(gSeen.mainUser, kDesignerUser);
    EXPECT_TRUE(gSeen.cacheManagerDesigner);
    // The database's settings are in force: the program's own keys in the user
    // environment, the fonts' line heights, the database's file types.
    EXPECT_EQ(gSeen.acceptKey, 0x4C03);
    EXPECT_GT(gSeen.lineHeight, 0);
    EXPECT_EQ(gSeen.structureExtension, ExtensionCodeOfText("7QB"));
    DialogSetPendingPathRoute({});

    // The next run opens it from the command line; the user logs in from the list.
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Form("PassBootList", { { "listpass", "2" }, { "password", "clerk-pw" } }));
    gSeen = Seen {};
    ASSERT_EQ(Run(made), 0);
    ASSERT_TRUE(gSeen.open);
    EXPECT_EQ(gSeen.structure, made);
    EXPECT_EQ(gSeen.mainUser, 2);
    EXPECT_TRUE(gSeen.cacheManagerDesigner) << "the engine's processes act as the Designer";
    EXPECT_EQ(DialogScript().Pending(), 0u);

    // Started without a document while a later copy hands one over: that one opens,
    // without the open-database dialog.
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Form("PassBootList", { { "listpass", "2" }, { "password", "clerk-pw" } }));
    gSeen = Seen {};
    gHandedOver = made;
    const int code = Run("");
    gHandedOver.clear();
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(gSeen.open);
    EXPECT_EQ(gSeen.structure, made);
    EXPECT_NE(DialogScript().LastFormName(), kOpenDatabaseForm);
    EXPECT_EQ(DialogScript().Pending(), 0u);

    // A cancelled login ends the run without a session.
    DialogScript().Reset();
    gSeen = Seen {};
    ASSERT_EQ(Run(made), 0);
    EXPECT_FALSE(gSeen.open) << "the main process ended before the program came to rest";
}

// A backup archive chosen in the open-database dialog at the start: with no restore in
// the program the dialog's alert says so (headless: its line on the error stream), the
// dialog comes back, and nothing in the archive's folder changes.
TEST_F(ProgramOpenDatabaseTest, ABackupChosenAtTheStartIsToldNotAvailableAndChangesNothing)
{
    const fs::path folder = m_home.path() / "backups";
    fs::create_directories(folder);
    const fs::path archive = folder / "Books[0001].9BK";
    const std::string bytes = "an archive's bytes";
    testsupport::WriteFileBytes(archive, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    auto snapshot = [&] {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            files[entry.path().string()] = entry.is_regular_file() ? testsupport::ReadFileBytes(entry.path()) : std::vector<uint8_t> {};
        return files;
    };
    const auto before = snapshot();
    DialogScript().Push(DialogScriptStep::Form(kOpenDatabaseForm, { { "dbw_path", archive.string() } }, "bOpen"));
    gSeen = Seen {};
    testing::internal::CaptureStderr();
    Run("");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(gSeen.open);
    EXPECT_NE(errors.find("7q: Restoring a database from a backup is not available"), std::string::npos) << errors;
    EXPECT_EQ(DialogScript().Pending(), 0u);
    EXPECT_EQ(DialogScript().LastFormName(), kOpenDatabaseForm) << "the dialog came back after the alert";
    EXPECT_EQ(snapshot(), before);
}

} // namespace
