/*
 * Checks which shared libraries the host agrees to load. The fixture copies a small module into a
 * temporary folder and registers that folder, and each test then spoils one condition: the path,
 * the folder, the owner or the write permissions. A refusal is a null handle with a reason, and
 * most tests look for a word of that reason to make sure the intended check refused. The list of
 * registered folders is shared by the whole process, so it is cleared after each test.
 */
#include "host/Library.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <link.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// A private copy of the test module, so that the checks see modes the test sets.
class LoadLibrarySafelyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The modes are set outright for both folder and file. Write permission for others on
        // either one is itself a ground for refusal and would hide what a test is after.
        ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
        fs::copy_file(HOST_TESTMOD_PATH, module);
        ASSERT_EQ(0, chmod(module.c_str(), 0755));
        ASSERT_TRUE(HostAddLibraryFolder(dir.path().string()));
    }
    void TearDown() override { HostClearLibraryFolders(); }
    TempDir dir;
    // This must stay below dir, because members are initialised in the order of declaration and
    // the path is built from dir.
    fs::path module = dir / "module.so";
    std::string reason;
};

TEST_F(LoadLibrarySafelyTest, LoadsAnOwnedModuleAndFindsItsSymbol)
{
    void* handle = LoadLibrarySafely(module.string(), reason);
    ASSERT_NE(nullptr, handle) << reason;
    EXPECT_TRUE(reason.empty());
    auto answer = reinterpret_cast<int (*)()>(LibrarySymbol(handle, "HostTestModuleAnswer"));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(42, answer());
    EXPECT_EQ(nullptr, LibrarySymbol(handle, "NoSuchSymbol"));
    EXPECT_EQ(nullptr, LibrarySymbol(nullptr, "HostTestModuleAnswer"));
    UnloadLibrary(handle);
}

TEST_F(LoadLibrarySafelyTest, RefusesWhatItMustNotLoad)
{
    EXPECT_EQ(nullptr, LoadLibrarySafely("module.so", reason));
    EXPECT_NE(std::string::npos, reason.find("absolute")) << reason;
    // A bare name would send the system loader through its own search path, so it is refused like
    // any other relative path.
    EXPECT_EQ(nullptr, LoadLibrarySafely("libm.so.6", reason));
    EXPECT_EQ(nullptr, LoadLibrarySafely("", reason));

    EXPECT_EQ(nullptr, LoadLibrarySafely((dir / "missing.so").string(), reason));
    EXPECT_FALSE(reason.empty());

    EXPECT_EQ(nullptr, LoadLibrarySafely(dir.path().string(), reason));
    EXPECT_NE(std::string::npos, reason.find("regular file")) << reason;
}

// Code is taken only from the program's folder and the registered ones, whatever
// its owner and mode: a system library by its absolute path and a private copy in a
// folder nobody registered are both refused.
TEST_F(LoadLibrarySafelyTest, RefusesALibraryOutsideTheAllowedFolders)
{
    // Where the system keeps the mathematics library this program already uses.
    void* resident = dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this step loads
    // nothing new.
    ASSERT_NE(resident, nullptr);
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(resident, RTLD_DI_LINKMAP, &map), 0);
    // The name is copied before dlclose, since the link map belongs to the loader.
    const std::string system = map->l_name;
    dlclose(resident);
    ASSERT_EQ('/', system[0]) << system;
    EXPECT_FALSE(HostIsLoadablePath(system));
    EXPECT_EQ(nullptr, LoadLibrarySafely(system, reason));
    EXPECT_NE(std::string::npos, reason.find("outside")) << reason;

    TempDir other;
    // With mode 0755 the folder passes the permission check, which leaves its not being registered
    // as the only ground for refusal.
    ASSERT_EQ(0, chmod(other.path().c_str(), 0755));
    fs::copy_file(module, other / "module.so");
    EXPECT_EQ(nullptr, LoadLibrarySafely((other / "module.so").string(), reason));
    EXPECT_NE(std::string::npos, reason.find("outside")) << reason;

    // The module that the fixture made loadable is refused once its folder is no longer
    // registered.
    HostClearLibraryFolders();
    EXPECT_EQ(nullptr, LoadLibrarySafely(module.string(), reason));
    EXPECT_FALSE(HostAddLibraryFolder("relative/folder"));
    EXPECT_FALSE(HostAddLibraryFolder((dir / "missing").string()));
}

TEST_F(LoadLibrarySafelyTest, RefusesAFileWritableByOthers)
{
    // 0775 lets the group write and 0757 lets everyone else write. Either one is enough for a
    // refusal.
    for (mode_t mode : {0775, 0757}) {
        ASSERT_EQ(0, chmod(module.c_str(), mode));
        EXPECT_EQ(nullptr, LoadLibrarySafely(module.string(), reason)) << std::oct << mode;
        EXPECT_NE(std::string::npos, reason.find("writable")) << reason;
    }
}

TEST_F(LoadLibrarySafelyTest, RefusesAFolderWritableByOthers)
{
    // The module itself keeps mode 0755, so the refusal has to come from its folder.
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0775));
    EXPECT_EQ(nullptr, LoadLibrarySafely(module.string(), reason));
    EXPECT_NE(std::string::npos, reason.find("folder")) << reason;
}

TEST_F(LoadLibrarySafelyTest, ChecksTheFileALinkLeadsTo)
{
    fs::create_directory(dir / "open");
    // The link's own folder is open to everyone, yet the load succeeds: the checks apply to the
    // file and folder the link resolves to.
    ASSERT_EQ(0, chmod((dir / "open").c_str(), 0777));
    fs::create_symlink(module, dir / "open/link.so");
    void* handle = LoadLibrarySafely((dir / "open/link.so").string(), reason);
    EXPECT_NE(nullptr, handle) << reason;
    UnloadLibrary(handle);

    // The same link now fails, because its target has become writable by others.
    ASSERT_EQ(0, chmod(module.c_str(), 0777));
    EXPECT_EQ(nullptr, LoadLibrarySafely((dir / "open/link.so").string(), reason));
}

TEST_F(LoadLibrarySafelyTest, RefusesAFileOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    ASSERT_EQ(0, chown(module.c_str(), 4321, 4321));
    EXPECT_EQ(nullptr, LoadLibrarySafely(module.string(), reason));
    EXPECT_NE(std::string::npos, reason.find("another user")) << reason;
}

} // namespace
