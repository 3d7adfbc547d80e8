/*
 * Checks which paths a shared library may be loaded from and what a loaded library answers. The
 * list of plugin folders belongs to the whole process, so the fixture empties it before and after
 * a test, and a test registers the folders it needs. A built test module is copied into a
 * temporary folder. The same copy is then tried without registration, with it, and through a link
 * from another folder, which separates the effect of the path from that of the file itself.
 */
#include "framework/files/VLibrary.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/files/VFile.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class Library : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Noted before CreateMemoryMgr, because afterwards the pointer no longer tells who made
        // the manager. TearDown destroys it just when this test made it.
        fMadeMemoryMgr = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        VLibrary::ClearPluginFolders();
    }
    void TearDown() override
    {
        VLibrary::ClearPluginFolders();
        if (fMadeMemoryMgr)
            DestroyMemoryMgr();
    }
    // A copy of the test module inside the temporary folder; empty when the module
    // was not built.
    std::string CopyOfModule()
    {
        const std::filesystem::path module = testsupport::BuiltFixture("host_testmod.so");
        if (!std::filesystem::exists(module))
            return {};
        const std::filesystem::path copy = fDir / "plugin.so";
        std::filesystem::copy_file(module, copy);
        return copy.string();
    }

    testsupport::TempDir fDir;

private:
    bool fMadeMemoryMgr = false;
};

// Nothing is ever found through a search path or the current folder.
TEST_F(Library, BareNamesAndRelativePathsAreRefused)
{
    // The folder is registered, so the refusals below come from the form of the path and not from
    // an unknown folder.
    ASSERT_TRUE(VLibrary::AddPluginFolder(fDir.path().string()));
    // Without the module, a one-byte file takes its place, so that "plugin.so" does exist in the
    // current folder and could be found there.
    if (CopyOfModule().empty())
        testsupport::WriteFileBytes(fDir / "plugin.so", {0});
    // The current folder is shared by the whole process and must be put back. The checks in the
    // loop are EXPECT, so a failing one still reaches the line that restores it.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(fDir.path());
    for (const char* path : {"libm.so.6", "plugin.so", "./plugin.so", "sub/../plugin.so"}) {
        VFile file(path);
        VLibrary library(file);
        EXPECT_FALSE(library.IsLoaded()) << path;
        EXPECT_EQ(library.GetLoadError(), "not an absolute path") << path;
        EXPECT_FALSE(library.IsLoadedFrom(file)) << path;
    }
    std::filesystem::current_path(saved);
    EXPECT_FALSE(VLibrary::AddPluginFolder("relative/folder"));
    EXPECT_FALSE(VLibrary::IsLoadablePath("plugin.so"));
}

TEST_F(Library, AMissingPathLoadsNothingAndKeepsNoFile)
{
    // With the folder registered, the missing file is the one reason left for the load to fail.
    ASSERT_TRUE(VLibrary::AddPluginFolder(fDir.path().string()));
    VFile missing((fDir.path() / "missing.so").string().c_str());
    VLibrary library(missing);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_FALSE(library.IsLoadedFrom(missing));
    EXPECT_EQ(library.GetProc("anything"), nullptr);
}

TEST_F(Library, LoadsOnlyFromTheProgramsOrAPluginFolder)
{
    const std::string copy = CopyOfModule();
    if (copy.empty())
        FAIL() << "the test module host_testmod.so was not built";
    VFile file(copy.c_str());
    // The same file is tried before and after its folder is registered. The first object keeps its
    // failed state; the second one has to be constructed after the registration.
    VLibrary outside(file);
    EXPECT_FALSE(outside.IsLoaded()); // the folder is not registered
    EXPECT_FALSE(outside.GetLoadError().empty());

    ASSERT_TRUE(VLibrary::AddPluginFolder(fDir.path().string()));
    VLibrary library(file);
    ASSERT_TRUE(library.IsLoaded()) << library.GetLoadError();
    // GetProc gives an untyped address, so the signature in the cast must match the module's
    // function.
    auto answer = reinterpret_cast<int (*)()>(library.GetProc("HostTestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_NE(library.GetProcByName(VAnsiStr<255>("HostTestModuleAnswer")), nullptr);
    VText tooLong;
    // 20 characters and 250 more make 270, beyond the 255 a short string can hold.
    tooLong.FromCString(("HostTestModuleAnswer" + std::string(250, 'x')).c_str(), kCharSetAnsi);
    EXPECT_EQ(library.GetProcByName(tooLong), nullptr); // never looked up cut to 255 bytes
    EXPECT_EQ(library.GetProc("NoSuchSymbol"), nullptr);
    EXPECT_TRUE(library.IsLoadedFrom(file));
    VFile other((fDir.path() / "other.so").string().c_str());
    EXPECT_FALSE(library.IsLoadedFrom(other));
    // Unloading also forgets the file, so IsLoadedFrom turns false for the path it accepted
    // before. The address in answer must not be called from here on.
    library.Unload();
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_FALSE(library.IsLoadedFrom(file));
}

TEST_F(Library, ALinkOutOfTheFolderIsRefused)
{
    const std::string copy = CopyOfModule();
    if (copy.empty())
        FAIL() << "the test module host_testmod.so was not built";
    // The link lies in this registered folder, but its target is in fDir, which is not registered.
    // The decision therefore has to follow the link to the real file.
    testsupport::TempDir plugins;
    const std::filesystem::path link = plugins.path() / "linked.so";
    std::filesystem::create_symlink(copy, link);
    ASSERT_TRUE(VLibrary::AddPluginFolder(plugins.path().string()));
    EXPECT_FALSE(VLibrary::IsLoadablePath(link.string()));
    VFile file(link.string().c_str());
    VLibrary library(file);
    EXPECT_FALSE(library.IsLoaded());
}

} // namespace
