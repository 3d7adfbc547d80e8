/*
 * Checks the host folder functions in an environment that the tests control: the fixture points
 * HOME into a temporary directory and clears the XDG variables, then a test sets variables or
 * writes files before it asks for a path. Expected paths are built from that same directory, so
 * they don't depend on the user's account. The program and share folder tests work from the
 * location of the running binary instead.
 */
#include "host/Folders.h"

#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nothing here creates this folder, so the default paths have to come from the text of
        // HOME alone.
        env.Set("HOME", (dir / "home").string());
        env.Unset("XDG_CONFIG_HOME");
        env.Unset("XDG_CACHE_HOME");
        env.Unset("XDG_DATA_HOME");
        env.Unset("XDG_RUNTIME_DIR");
    }
    TempDir dir;
    ScopedEnv env;
};

TEST_F(FoldersTest, UnderTheHomeFolderWhenTheVariablesAreUnset)
{
    const std::string home = (dir / "home").string();
    EXPECT_EQ(home, HostHomeFolder());
    EXPECT_EQ(home + "/.config", HostConfigFolder());
    EXPECT_EQ(home + "/.config/7Q", HostSettingsFolder());
    EXPECT_EQ(home + "/.config/autostart", HostAutostartFolder());
    EXPECT_EQ(home + "/.cache", HostCacheFolder());
    EXPECT_EQ(home + "/.local/share", HostDataHome());
    EXPECT_EQ(home + "/.local/share/7Q", HostDataFolder());
    EXPECT_EQ(home + "/Documents", HostDocumentsFolder());
    // The runtime folder has no default under HOME; an unset variable gives an empty string.
    EXPECT_EQ("", HostRuntimeFolder());
}

TEST_F(FoldersTest, AbsoluteVariablesWinAndRelativeOnesAreIgnored)
{
    // The trailing slash must not survive: "conf/" is answered as "conf".
    env.Set("XDG_CONFIG_HOME", (dir / "conf/").string());
    env.Set("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ((dir / "conf").string(), HostConfigFolder());
    EXPECT_EQ((dir / "conf/7Q").string(), HostSettingsFolder());
    EXPECT_EQ((dir / "home/.cache").string(), HostCacheFolder());
    env.Set("XDG_DATA_HOME", (dir / "data").string());
    EXPECT_EQ((dir / "data/Mine").string(), HostDataFolder("Mine"));
    // A name that is not one folder name gives the program's own.
    for (const char* bad : { "", ".", "..", "a/b" })
        EXPECT_EQ((dir / "data/7Q").string(), HostDataFolder(bad)) << bad;
}

TEST_F(FoldersTest, DocumentsComeFromTheUserDirsFile)
{
    fs::create_directories(dir / "home/.config");
    {
        // The inner scope closes the stream, so the text is on disk before HostDocumentsFolder
        // looks for it.
        std::ofstream out(dir / "home/.config/user-dirs.dirs");
        // $HOME is expanded and the escaped quotes lose their backslashes, giving My "Papers"
        // under the home folder.
        out << "# written by the desktop\n"
               "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
               "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Papers\\\"\"\n";
    }
    EXPECT_EQ((dir / "home/My \"Papers\"").string(), HostDocumentsFolder());
}

TEST_F(FoldersTest, TheRuntimeFolderMustBeOursAndClosed)
{
    const fs::path runtime = dir / "run";
    fs::create_directory(runtime);
    env.Set("XDG_RUNTIME_DIR", runtime.string());
    ASSERT_EQ(0, chmod(runtime.c_str(), 0700));
    EXPECT_EQ(runtime.string(), HostRuntimeFolder());
    // 0711 gives others search permission only, and even that is enough for the folder to be
    // refused.
    ASSERT_EQ(0, chmod(runtime.c_str(), 0711));
    EXPECT_EQ("", HostRuntimeFolder());
}

TEST_F(FoldersTest, TheProgramFolderHoldsTheRunningProgram)
{
    const std::string file = HostProgramFile();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ("host_tests", fs::path(file).filename().string());
    EXPECT_EQ(fs::path(file).parent_path().string(), HostProgramFolder());
}

TEST_F(FoldersTest, TheShareFolderLiesBesideTheProgramsFolder)
{
    // The tests live in <build>/tests: their share folder is the build's, as the
    // program's (<build>/bin) is.
    const fs::path program = HostProgramFolder();
    EXPECT_EQ(HostShareFolder(), (program.parent_path() / "share" / "7q").string());
    EXPECT_TRUE(fs::exists(fs::path(HostShareFolder()) / "Res7Q.RSR"));
    HostSetShareFolder("/elsewhere/7q");
    EXPECT_EQ(HostShareFolder(), "/elsewhere/7q");
    // An empty name drops the override and brings back the derived path, which also keeps
    // "/elsewhere/7q" from reaching later tests in the same process.
    HostSetShareFolder("");
    EXPECT_EQ(HostShareFolder(), (program.parent_path() / "share" / "7q").string());
}

TEST_F(FoldersTest, MakeFoldersMakesTheMissingOnes)
{
    const fs::path deep = dir / "a/b/c";
    ASSERT_EQ(0, HostMakeFolders(deep.string(), 0700));
    EXPECT_TRUE(fs::is_directory(deep));
    // A folder that already exists counts as success.
    EXPECT_EQ(0, HostMakeFolders(deep.string(), 0700));
    // The temporary stream closes at the end of this statement, leaving a regular file where the
    // next call needs a folder.
    std::ofstream(dir / "file") << "x";
    EXPECT_EQ(ENOTDIR, HostMakeFolders((dir / "file/sub").string(), 0700));
    EXPECT_EQ(EINVAL, HostMakeFolders("relative/path", 0700));
}

} // namespace
