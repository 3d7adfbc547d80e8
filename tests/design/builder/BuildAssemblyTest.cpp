// Target assembly: the structure copy, which folders a build may delete, the
// plug-ins that travel, and copies that fail.
#include "tests/design/builder/BuilderFixture.h"

#include "design/builder/BuildFiles.h"
#include "design/builder/BuildInfo.h"
#include "design/builder/BuildLog.h"
#include "design/builder/BuildTexts.h"
#include "engine/database/FolderKinds.h"
#include "host/Files.h"

#include <sys/stat.h>

namespace {

using namespace builder_test;

class BuildAssemblyTest : public BuilderFixture {
protected:
    InfoBuild Info()
    {
        InfoBuild info;
        info.name = "Shop";
        info.structurePath = structure;
        info.structureFolder = base.string() + "/";
        info.compiledFile = "Shop.7QC";
        return info;
    }
};

// The copy keeps every type but the design-only ones, each resource whole, and
// leaves the build's own mark out.
TEST_F(BuildAssemblyTest, TheStructureCopyLeavesDesignOnlyResourcesOut)
{
    MakeStructure();
    LogBuild log;
    log.Create((base / "BuildApp.xml").string());
    const fs::path copy = home.path() / "Out" / "Shop.7QC";
    ASSERT_EQ(0, CopyStructure(copy.string(), Info(), log, kTextStructureProgress, false));
    EXPECT_EQ((std::vector<uint8_t> { 'S', 'T' }), testsupport::ReadFileBytes(copy));
    // Without compiled code the methods' code is what the copy runs: it stays.
    std::vector<std::pair<uint32_t, int16_t>> expected = {
        { Type("7Q7Q"), 4 }, { Type("TEXT"), 1 }, { Type("TEXT"), 2 }, { uint32_t('l') << 24 | uint32_t('x') << 16 | 0x4142, 7 },
        { Type("CC7Q"), 9 },
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, ResourcesOf(home.path() / "Out" / "Shop.7QR"));
    ASSERT_EQ(2u, log.Lines().size());
    EXPECT_EQ(BuilderTextWithPath(kTextCopyingStructure, copy.string()), log.Lines()[0].message);
    EXPECT_EQ("Comment", log.Lines()[0].type);

    // With compiled code it goes too.
    const int16_t ref = PseudoOpenResFileByPath((base / "Base.7QR").c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    for (const char* type : { "VART", "MX86" }) {
        const uint32_t t = Type(type);
        const std::vector<uint8_t> bytes = ResourceBytes(t, 0);
        ASSERT_EQ(noErr, PseudoWriteResource(bytes.data(), int32_t(bytes.size()), t, 0, 0));
        expected.emplace_back(t, 0);
    }
    ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));
    expected.erase(std::find(expected.begin(), expected.end(), std::make_pair(Type("CC7Q"), int16_t(9))));
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(0, CopyStructure(copy.string(), Info(), log, kTextStructureProgress, false));
    EXPECT_EQ(expected, ResourcesOf(home.path() / "Out" / "Shop.7QR"));
}

// A stop during the copy leaves no copy and says so.
TEST_F(BuildAssemblyTest, AStoppedStructureCopyLeavesNothing)
{
    MakeStructure();
    LogBuild log;
    log.Create((base / "BuildApp.xml").string());
    int steps = 0;
    CurrentBuildProgress().step = [&](int64_t, int64_t) { return ++steps < 3; };
    const fs::path copy = home.path() / "Out" / "Shop.7QC";
    EXPECT_EQ(kBuildCancelled, CopyStructure(copy.string(), Info(), log, kTextStructureProgress, true));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(home.path() / "Out" / "Shop.7QR"));
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(BuilderText(kTextStructureStopped), log.Lines().back().message);
}

TEST_F(BuildAssemblyTest, OnlyDedicatedTargetFoldersMayBeDeleted)
{
    const fs::path d = home.path() / "Dest";
    fs::create_directories(d / "Final Application");
    fs::create_directories(base / "Inner");
    fs::create_symlink(base, d / "Link");
    const std::string settings = (d / "Settings" / "BuildApp.xml").string();
    fs::create_directories(d / "Settings");
    struct Case {
        fs::path folder;
        fs::path destination;
        std::string name;
        bool may;
    };
    const Case cases[] = {
        { d / "Final Application", d, "Final Application", true },
        { d, d, "", false },                          // an empty name names D itself
        { d / "..", d, "..", false },
        { d / "Link", d, "Link", false },              // a link to the structure's folder
        { base, home.path(), "Base", false },          // the structure's folder
        { home.path(), home.path() / "..", ".", false },
        { base / "Inner", base, "Inner", true },       // beside the structure, not above it
        { d / "Settings", d, "Settings", false },      // holds the settings file
        { fs::path("/"), fs::path("/"), "x", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.may, MayDeleteTargetFolder(c.folder.string(), c.destination.string(), c.name, structure, settings))
            << c.folder;
    // A link is removed as a link.
    ASSERT_TRUE(DeleteFolder((d / "Link").string()));
    EXPECT_TRUE(fs::is_directory(base / "Inner"));
}

// A plug-in already in place is not copied again; built-in and excluded ones, and
// ones from outside the program and the structure, stay behind.
TEST_F(BuildAssemblyTest, PluginsThatTravelWithTheApplication)
{
    const fs::path own = base / "Plugins";
    fs::create_directories(own);
    testsupport::WriteFileBytes(own / "Maps.so", { 'm' });
    testsupport::WriteFileBytes(own / "Maps.rsr", { 'r' });
    testsupport::WriteFileBytes(own / "Left.so", { 'l' });
    testsupport::WriteFileBytes(own / "Chart.so", { 'c' });
    testsupport::WriteFileBytes(home.path() / "Elsewhere.so", { 'e' });
    testsupport::WriteFileBytes(own / "Kept.so", { 'k' });
    plugins = { { "Maps", 15100, 5, (own / "Maps.so").string() },
                { "Left", 15200, 5, (own / "Left.so").string() },
                { "Chart", 14500, 5, (own / "Chart.so").string() },
                { "Elsewhere", 15300, 5, (home.path() / "Elsewhere.so").string() },
                { "Kept", 15400, 0, (own / "Kept.so").string() } };
    InfoBuild info = Info();
    info.excludedNames = { "Left" };
    info.excludedIds = { 15200 };
    info.applicationDestination = (home.path() / "App").string() + "/";
    fs::create_directories(home.path() / "App" / "Plugins");
    testsupport::WriteFileBytes(home.path() / "App" / "Plugins" / "Maps.so", { 'o', 'l', 'd' });
    CopyPlugIns(info, kAssembleApplication);
    EXPECT_EQ((std::vector<uint8_t> { 'o', 'l', 'd' }), testsupport::ReadFileBytes(home.path() / "App" / "Plugins" / "Maps.so"));
    EXPECT_FALSE(fs::exists(home.path() / "App" / "Plugins" / "Maps.rsr")) << "the one in place stays as it was";
    EXPECT_FALSE(fs::exists(home.path() / "App" / "Plugins" / "Left.so"));
    EXPECT_FALSE(fs::exists(home.path() / "App" / "Plugins" / "Chart.so"));
    EXPECT_FALSE(fs::exists(home.path() / "App" / "Plugins" / "Elsewhere.so"));
    EXPECT_TRUE(fs::exists(home.path() / "App" / "Database" / "Win7QX" / "Kept.so"));

    EXPECT_TRUE(PathIsInside("C:\\App\\plugins\\x.dll", "c:\\app\\"));
    EXPECT_FALSE(PathIsInside("D:\\x.dll", "C:\\App\\")) << "a path that sorts after is not inside";
    EXPECT_FALSE(PathIsInside((home.path() / "Based" / "x.so").string(), base.string()));
}

// A server also takes the plug-in's Mac version: the entry of a plug-in type in the
// structure's Mac plug-ins folder whose companion's first '9BNX' has its number and
// the start of its name.
TEST_F(BuildAssemblyTest, AServerTakesThePluginsMacVersion)
{
    const fs::path own = base / "Win7QX";
    const fs::path mac = base / "Mac7QX";
    fs::create_directories(own);
    fs::create_directories(mac);
    testsupport::WriteFileBytes(own / "Maps.so", { 'w' });
    auto macPlugin = [&](const std::string& name, int16_t id, const char* resourceName) {
        testsupport::WriteFileBytes(mac / (name + ".bundle"), { 'm' });
        ASSERT_EQ(0, HostWriteAfpInfo((mac / (name + ".bundle")).string(), Type("7QPX"), Type("7Q06")));
        const std::string companion = (mac / (name + ".RSR")).string();
        TbResFileCreateByName(companion);
        const int16_t ref = TbResFileOpenByName(companion, kTbResPermReadWrite);
        ASSERT_NE(kTbResNoFile, ref);
        const int16_t saved = TbResFileGetCurrent();
        TbResFileSetCurrent(ref);
        Handle h = TbHandleNew(2);
        Str255 pname = { uint8_t(std::strlen(resourceName)) };
        std::memcpy(pname + 1, resourceName, pname[0]);
        TbResourceAdd(h, Type("9BNX"), id, pname);
        TbResourceWrite(h);
        TbResFileUpdate(ref);
        TbResFileClose(ref);
        TbResFileSetCurrent(saved);
    };
    macPlugin("Atlas", 15100, "Other");   // the number without the name
    macPlugin("Maps", 15100, "Map");      // the start of the name and the number
    SetSpecialFolderBases(base.string(), base.string());
    plugins = { { "Maps Pro", 15100, 0, (own / "Maps.so").string() } };
    InfoBuild info = Info();
    info.serverDestination = (home.path() / "Server").string() + "/";
    CopyPlugIns(info, kAssembleServer);
    SetSpecialFolderBases("", "");
    EXPECT_TRUE(fs::is_regular_file(home.path() / "Server" / "Server Database" / "Win7QX" / "Maps.so"));
    EXPECT_TRUE(fs::is_regular_file(home.path() / "Server" / "Server Database" / "Mac7QX" / "Maps.bundle"));
    EXPECT_TRUE(fs::is_regular_file(home.path() / "Server" / "Server Database" / "Mac7QX" / "Maps.RSR"));
    EXPECT_FALSE(fs::exists(home.path() / "Server" / "Server Database" / "Mac7QX" / "Atlas.bundle"));
}

// An item that cannot be copied (here a pipe) ends the copy with an Error line
// naming it.
TEST_F(BuildAssemblyTest, AnItemThatCannotBeCopiedFailsTheCopy)
{
    const fs::path source = home.path() / "Source";
    fs::create_directories(source);
    testsupport::WriteFileBytes(source / "a.txt", { 'a' });
    ASSERT_EQ(0, ::mkfifo((source / "b.pipe").c_str(), 0600));
    LogBuild log;
    log.Create((base / "BuildApp.xml").string());
    EXPECT_EQ(kBuildCopyFailed, CopyFolderContents(source.string(), (home.path() / "To").string(), {}, &log, kLogApplication));
    ASSERT_EQ(1u, log.Lines().size());
    EXPECT_EQ("Error", log.Lines()[0].type);
    EXPECT_EQ(BuilderTextWithPath(kBuildCopyFailed, (source / "b.pipe").string()), log.Lines()[0].message);
}

} // namespace
