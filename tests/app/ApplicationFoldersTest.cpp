/*
 * Checks where the application keeps its preferences, data and owner record by running the real
 * calls on a temporary folder. The fixture points the two XDG variables into that folder, so
 * whatever the calls create can be compared on disk. The preferences file names come from a string
 * list that a test puts on top of the resource chain, which has to happen before
 * OpenPreferencesFile. Repeated program starts are played in child processes, because only the
 * disk should carry over from one start to the next.
 */
#include "app/ApplicationFolders.h"

#include "support/resources/ResourceData.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ApplicationFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.Set("XDG_CONFIG_HOME", (dir / "config").string());
        env.Set("XDG_DATA_HOME", (dir / "data").string());
    }
    void TearDown() override
    {
        // Preferences file, name list and shared path are process-wide, so they are let go here or
        // the next test would inherit them.
        ClosePreferencesFile();
        if (names != kTbResNoFile)
            TbResFileClose(names);
        SetSharedResourceFilePath({});
    }
    // 'STR#' 2 of a resource file on top of the chain.
    void UseFileNames(const std::vector<std::string>& items)
    {
        const std::string path = (dir / "Names.RSR").string();
        TbResFileCreateByName(path);
        names = TbResFileOpenByName(path);
        ASSERT_NE(kTbResNoFile, names);
        // A big-endian count, then strings with a length byte. The high count byte is fixed at 0,
        // so at most 255 items fit. "NewPrefs" and "Second" give 2 + 9 + 7 = 18 bytes.
        std::vector<uint8_t> data { 0, uint8_t(items.size()) };
        for (const std::string& s : items) {
            data.push_back(uint8_t(s.size()));
            data.insert(data.end(), s.begin(), s.end());
        }
        Handle h = TbHandleNew(int32_t(data.size()));
        std::memcpy(*h, data.data(), data.size());
        TbResourceAdd(h, "STR#"_os, 2, nullptr);
    }
    // OpenPreferencesFile in a new process, as the next start does.
    static int OpenInChild()
    {
        // The child gets a copy of the environment and of the open name list. What it changes in
        // memory is lost with it, while the files it makes stay.
        const pid_t pid = fork();
        if (pid == 0) {
            const int16_t ref = OpenPreferencesFile();
            ClosePreferencesFile();
            // _exit skips the exit handlers and the stream flush, so the child doesn't repeat the
            // parent's buffered test output. 3 means no file was opened, 4 that one was; the
            // parent reports a child killed by a signal as -1.
            _exit(ref == kTbResNoFile ? 3 : 4);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    testsupport::TempDir dir;
    ScopedEnv env;
    int16_t names = kTbResNoFile;
};

TEST_F(ApplicationFoldersTest, TheOldPreferencesFileIsCopiedOnceAndNeverOverwritten)
{
    UseFileNames({ "NewPrefs", "Second" });
    const fs::path settings = dir / "config" / "7Q";
    fs::create_directories(settings);
    const std::vector<uint8_t> old { 'o', 'l', 'd', 0, 1, 2 };
    testsupport::WriteFileBytes(settings / kOldPreferencesFileName, old);

    EXPECT_EQ(3, OpenInChild()); // no second resource file anywhere
    const fs::path made = settings / "NewPrefs.RSR";
    ASSERT_TRUE(fs::exists(made));
    EXPECT_EQ("", testsupport::ByteDiff(old, testsupport::ReadFileBytes(made)));
    // The mask covers the bits of group and others: 0600 passes, 0640 would leave 0040 and fail.
    EXPECT_EQ(fs::perms::none, fs::status(made).permissions() & (fs::perms::group_all | fs::perms::others_all));

    // The next start finds it and leaves it as the user changed it.
    const std::vector<uint8_t> changed { 'n', 'e', 'w' };
    // Content that differs from the old file, so a second copy would show up.
    testsupport::WriteFileBytes(made, changed);
    EXPECT_EQ(3, OpenInChild());
    EXPECT_EQ("", testsupport::ByteDiff(changed, testsupport::ReadFileBytes(made)));
    EXPECT_EQ("", testsupport::ByteDiff(old, testsupport::ReadFileBytes(settings / kOldPreferencesFileName)));

    // It is the file the settings are kept in from then on.
    OpenPreferencesFile();
    // Asked after an open in this process, since a path set in the child would not reach the
    // parent.
    EXPECT_EQ(made.string(), SharedResourceFilePath());
}

TEST_F(ApplicationFoldersTest, WithoutAnOldFileTheNewOneIsAnEmptyResourceFile)
{
    UseFileNames({ "NewPrefs", "Second" });
    // The second resource file, found in the preferences folder.
    fs::create_directories(dir / "config" / "7Q");
    TbResFileCreateByName((dir / "config" / "7Q" / "Second.RSR").string());
    const int16_t ref = OpenPreferencesFile();
    EXPECT_NE(kTbResNoFile, ref);
    // The reference returned belongs to the second file; the first one is only created on the way.
    EXPECT_EQ(ref, PreferencesResourceFile());
    EXPECT_EQ(names, TbResFileGetCurrent()); // the current file stays
    const fs::path made = dir / "config" / "7Q" / "NewPrefs.RSR";
    ASSERT_TRUE(fs::exists(made));
    const int16_t opened = TbResFileOpenByName(made.string(), kTbResPermRead);
    EXPECT_NE(kTbResNoFile, opened) << "not a resource file";
    if (opened != kTbResNoFile)
        TbResFileClose(opened);
    TbResFileSetCurrent(names);
}

TEST_F(ApplicationFoldersTest, TheDataFolderAndItsAlias)
{
    std::string folder;
    // False means the folder doesn't exist yet, but its path is filled in all the same.
    EXPECT_FALSE(FindApplicationDataFolder(folder));
    EXPECT_EQ((dir / "data" / "7Q").string(), folder);
    EXPECT_TRUE(fs::is_directory(dir / "data")); // the data home is made
    // This call makes the folder, so the lookups below return true.
    EXPECT_EQ(0, FindPreferencesFolder(0, folder));
    EXPECT_TRUE(fs::is_directory(dir / "data" / "7Q"));

    // An alias to a folder elsewhere moves the folder there; one to a file does not.
    fs::create_directories(dir / "elsewhere");
    testsupport::WriteFileBytes(dir / "file", { 1 });
    fs::create_symlink(dir / "file", dir / "data" / "7Q_alias");
    EXPECT_TRUE(FindApplicationDataFolder(folder));
    EXPECT_EQ((dir / "data" / "7Q").string(), folder);
    fs::remove(dir / "data" / "7Q_alias");
    fs::create_symlink(dir / "elsewhere", dir / "data" / "7Q_alias");
    EXPECT_TRUE(FindApplicationDataFolder(folder));
    // The result is a resolved path, so the expected one is made canonical too in case the
    // temporary folder is itself reached through a link.
    EXPECT_EQ(fs::canonical(dir / "elsewhere").string(), folder);
}

TEST_F(ApplicationFoldersTest, SpecialFoldersOfTheSettings)
{
    struct Case {
        int16_t kind;
        fs::path expected;
    };
    const Case cases[] = {
        { kSpecialSettings, dir / "config" / "7Q" },
        { kSpecialNetwork, dir / "config" / "7Q" / "Network" },
        { kSpecialConnections, dir / "config" / "7Q" / "Connections" },
        { 99, {} },
    };
    // Without the flag a folder that isn't there gives an empty path; with it the folder is made.
    // Kind 99 stays empty both ways.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ("", ShellSpecialFolder(c.kind, false));
        EXPECT_EQ(c.expected.string(), ShellSpecialFolder(c.kind, true));
        if (!c.expected.empty()) {
            // A missing folder fails here too, as its status carries perms::unknown with all
            // permission bits set.
            EXPECT_EQ(fs::perms::none, fs::status(c.expected).permissions() & fs::perms::others_all);
        }
    }
}

TEST_F(ApplicationFoldersTest, TheRegisteredOwner)
{
    // Filled beforehand so that a failed read can be seen to clear the owner.
    std::string owner = "x", organisation = "y";
    EXPECT_EQ(-1, ReadRegisteredOwner(owner, organisation));
    EXPECT_EQ("", owner);
    EXPECT_EQ(0, WriteRegisteredOwner("Ada", std::string(300, 'o')));
    EXPECT_EQ(0, ReadRegisteredOwner(owner, organisation));
    EXPECT_EQ("Ada", owner);
    // Of 300 characters 255 are kept, the most a length byte can count.
    EXPECT_EQ(std::string(255, 'o'), organisation);
}

} // namespace
