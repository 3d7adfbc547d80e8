// Special folders by kind: base folders, derived folders made on request (never kind
// 1), plug-in interface kinds mapped, a missing folder -43, a path that does not fit
// refused whole, and a link to a folder taken as that folder.
#include "engine/database/FolderKinds.h"

#include "app/ApplicationFolders.h"

#include "host/Folders.h"
#include "toolbox/Resources.h"

#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class FolderKindsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.Set("XDG_CONFIG_HOME", (dir / "config").string());
        fs::create_directories(dir / "config");
        fs::create_directories(dir / "Base");
        fs::create_directories(dir / "Data");
        SetSpecialFolderBases((dir / "Data").string(), (dir / "Base").string());
    }
    void TearDown() override { SetSpecialFolderBases("", ""); }
    std::string P(const std::string& rel) const { return (dir / rel).string(); }

    testsupport::TempDir dir;
    ScopedEnv env;
};

TEST_F(FolderKindsTest, KindsResolveAndAreMadeOnlyWhenAsked)
{
    struct Case {
        int16_t kind;
        std::string expected; // relative to the temporary folder, "" none
    };
    const Case made[] = {
        { kFolderStructure, "Base" },
        { kFolderDataFile, "Data" },
        { kFolderUserSettings, "config/7Q" },
        { kFolderStructurePluginCache, "Base/Plugins/Cache" },
        { kFolderStructurePlugins2, "Base/Plugins" },
        { kFolderStructureWinPackages, "Base/Win7QX" },
        { kFolderStructureMacPackages, "Base/Mac7QX" },
        { kFolderNetwork, "config/7Q/Network" },
        { kFolderConnections, "config/7Q/Connections" },
    };
    // Derived folders do not exist yet: without `create` there is none.
    EXPECT_EQ("", GetSpecialFolder(kFolderStructurePluginCache, false));
    EXPECT_FALSE(fs::exists(dir / "Base" / "Plugins"));
    for (const Case& c : made) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(P(c.expected), GetSpecialFolder(c.kind, true));
        EXPECT_TRUE(fs::is_directory(P(c.expected)));
        EXPECT_EQ(P(c.expected), GetSpecialFolder(c.kind, false));
    }
    // The installation's extensions are the shell's: beside the program's resources.
    EXPECT_NE("", GetSpecialFolder(kFolderExtensions, false));
    EXPECT_EQ(ShellSpecialFolder(kSpecialExtensions, false), GetSpecialFolder(kFolderExtensions, false));
    EXPECT_EQ(HostProgramFolder(), GetSpecialFolder(kFolderProgram, false));
    EXPECT_EQ(HostProgramFolder(), GetSpecialFolder(kFolderProgramSame, true));
    for (int16_t unknown : { int16_t(4), int16_t(7), int16_t(28), int16_t(-1), int16_t(400) })
        EXPECT_EQ("", GetSpecialFolder(unknown, true)) << unknown;
}

TEST_F(FolderKindsTest, TheKindsNamedByTheShippedListHaveTheirFolders)
{
    // Without the names of items 15 and 16 of list 10135 these kinds give no folder.
    EXPECT_EQ("", GetSpecialFolder(24, true));
    const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
    const int16_t file = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, file) << path;
    const std::pair<int16_t, std::string> kinds[] = {
        { 24, "Base/Resources" }, { 25, "Base/Resources/Cache" }, { 27, "config/7Q/Licenses" }
    };
    for (const auto& [kind, expected] : kinds) {
        EXPECT_EQ(P(expected), GetSpecialFolder(kind, true)) << kind;
        EXPECT_TRUE(fs::is_directory(P(expected))) << kind;
    }
    TbResFileClose(file);
}

TEST_F(FolderKindsTest, PluginKindsMapAndMissingIsFnf)
{
    EXPECT_EQ(kFolderStructureMacPackages, PluginFolderKind(0, 0x4D375158));
    EXPECT_EQ(kFolderStructureWinPackages, PluginFolderKind(0, 0x37515058));
    EXPECT_EQ(kFolderProgramPlugins, PluginFolderKind(3, 0));
    EXPECT_EQ(kFolderStructurePlugins, PluginFolderKind(5, 0));
    EXPECT_EQ(kFolderStructurePluginCache, PluginFolderKind(6, 0));
    EXPECT_EQ(kFolderProgramPluginCache, PluginFolderKind(7, 0));
    EXPECT_EQ(-1, PluginFolderKind(4, 0));

    std::string folder = "x";
    EXPECT_EQ(fnfErr, GetPluginFolder(5, 0, &folder));
    EXPECT_EQ("", folder);
    EXPECT_EQ(fnfErr, GetPluginFolder(4, 0, &folder));
    // An alias is a symbolic link: a link named "Plugins" to a folder elsewhere is it.
    fs::create_directories(dir / "Elsewhere");
    fs::create_directory_symlink(dir / "Elsewhere", dir / "Base" / "Plugins");
    EXPECT_EQ(noErr, GetPluginFolder(5, 0, &folder));
    EXPECT_EQ(P("Base/Plugins"), folder);
}

TEST_F(FolderKindsTest, PathThatDoesNotFitIsRefusedWhole)
{
    uint8_t out[256];
    const std::string base = P("Base");
    EXPECT_EQ(noErr, GetSpecialFolderPath(kFolderStructure, out, 256, false));
    EXPECT_EQ(base, std::string(reinterpret_cast<char*>(out + 1), out[0]));
    out[0] = 9;
    EXPECT_EQ(-37, GetSpecialFolderPath(kFolderStructure, out, int32_t(base.size()), false));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(noErr, GetSpecialFolderPath(kFolderStructure, out, int32_t(base.size() + 1), false));
    EXPECT_EQ(base.size(), out[0]);
    // None: empty, no error.
    EXPECT_EQ(noErr, GetSpecialFolderPath(kFolderStructurePlugins, out, 256, false));
    EXPECT_EQ(0, out[0]);
}

} // namespace
