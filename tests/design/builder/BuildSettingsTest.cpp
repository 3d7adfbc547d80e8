// The settings file's folder paths and the build dialog's load and save.
#include "tests/design/builder/BuilderFixture.h"

#include "design/builder/BuildSettings.h"
#include "design/builder/BuildTexts.h"

namespace {

using namespace builder_test;

TEST(BuildFolderPaths, RelativePathsResolveAgainstTheStructureFolder)
{
    struct Case {
        const char* folder;
        const char* stored;
        const char* resolved;
    };
    // The folders are handled as text, so Windows and POSIX paths can be tried on one system. A
    // path that stands alone is kept; another is joined to the structure folder, and the result
    // ends in one separator. An empty entry stays empty and does not turn into the structure
    // folder.
    const Case cases[] = {
        { "C:\\Base\\", "\\Out", "C:\\Base\\Out\\" },       // the doubled separator goes
        { "C:\\Base\\", "Out\\Sub", "C:\\Base\\Out\\Sub\\" },
        { "C:\\Base\\", "D:\\Elsewhere", "D:\\Elsewhere\\" }, // a drive path stands alone
        { "C:\\Base\\", "\\\\server\\share", "\\\\server\\share\\" },
        { "/home/u/db/", "/srv/out", "/srv/out/" },
        { "/home/u/db/", "out", "/home/u/db/out/" },
        { "/home/u/db/", "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.resolved, ResolveBuildFolder(c.folder, c.stored)) << c.stored;
    // A backslash path from the settings must still work below a POSIX folder: "\Out" ends up as
    // "Out/" under the structure folder once NativeBuildPath has run.
    EXPECT_EQ("/home/u/db/Out/", NativeBuildPath(ResolveBuildFolder("/home/u/db/", "\\Out")));
}

TEST(BuildPluginExclusion, NumbersUpTo15000AloneAboveByNameAndNumber)
{
    // Entries at the same place in the two lists belong together. Plug-in 12000 is excluded under
    // a new name because its number is enough, while 16000 needs "Charts" as well, so "Other" with
    // 16000 stays in. A matching name cannot stand in for the number: "Old name" with 12001 is not
    // excluded.
    const std::vector<std::string> names = { "Old name", "Charts" };
    const std::vector<int32_t> ids = { 12000, 16000 };
    EXPECT_TRUE(IsPluginExcluded(names, ids, "New name", 12000));
    EXPECT_TRUE(IsPluginExcluded(names, ids, "Charts", 16000));
    EXPECT_FALSE(IsPluginExcluded(names, ids, "Other", 16000));
    EXPECT_FALSE(IsPluginExcluded(names, ids, "Old name", 12001));
}

class BuildDialogSettingsTest : public BuilderFixture {};

// A save keeps the link name and the exclusions of plug-ins no longer installed,
// merges the rows shown, and drops every key the dialog does not own.
TEST_F(BuildDialogSettingsTest, SaveDropsForeignKeysAndKeepsLinkAndExclusions)
{
    const fs::path settings = base / "Preferences" / "BuildApp" / "BuildApp.xml";
    ASSERT_EQ(settings.string(), BuildSettingsPath(base.string() + "/"));
    WriteSettings(settings, {
                                { "BuildApplicationName", "Shop" },
                                { "BuildWinDestFolder", "Out" },
                                { "Versioning/Common/CommonCompanyName", "Firm" },
                                { "OEM/ExtentionsFolderName", "Shop Extensions" },
                                { "CS/HardLink", "ShopLink" },
                                { "CS/IPAddress", "127.0.0.1" },
                                { "ArrayExcludedPluginName/ItemsCount", "2" },
                                { "ArrayExcludedPluginName/Item1", "Gone" },
                                { "ArrayExcludedPluginName/Item2", "Shown" },
                                { "ArrayExcludedPluginID/ItemsCount", "2" },
                                { "ArrayExcludedPluginID/Item1", "15100" },
                                { "ArrayExcludedPluginID/Item2", "15200" },
                            });
    // "Gone" from the file is not among the installed plug-ins, "Fresh" is not in the file, and
    // "Chart" has a number below 15000, so it gets no row.
    plugins = { { "Shown", 15200, 0, "" }, { "Fresh", 15300, 0, "" }, { "Chart", 14500, 0, "" } };
    BuildDialogState state;
    ASSERT_TRUE(LoadBuildSettingsIntoDialog(state, settings.string(), structure, plugins));
    EXPECT_EQ("Shop", state.fAppName);
    EXPECT_TRUE(state.fDestFolder.relative);
    EXPECT_EQ(base.string() + "/Out/", state.fDestFolder.shown);
    // The file names no engine folder, so the dialog shows a placeholder; the save must not take
    // that text for a path.
    EXPECT_EQ(BuilderText(kTextEnginePlaceholder), state.fEngineFolder.shown);
    ASSERT_EQ(2u, state.plugins.size()) << "the built-in plug-in is no row";
    EXPECT_FALSE(state.plugins[0].fPluginBool);
    EXPECT_TRUE(state.plugins[1].fPluginBool);

    state.plugins[0].fPluginBool = true;  // "Shown" included again
    state.plugins[1].fPluginBool = false; // "Fresh" left out
    state.cbBuildCompiled = true;
    ASSERT_TRUE(SaveBuildSettingsFromDialog(state, settings.string()));

    // Loaded anew from disk, so the checks see what was written and not the state in memory.
    VXmlPrefsFile file(settings.string(), u"");
    ASSERT_TRUE(file.Load());
    std::string text;
    EXPECT_FALSE(ReadSettingText(file, "/Preferences7Q/BuildApp/Versioning/Common/CommonCompanyName", text));
    EXPECT_FALSE(ReadSettingText(file, "/Preferences7Q/BuildApp/OEM/ExtentionsFolderName", text));
    EXPECT_FALSE(ReadSettingText(file, "/Preferences7Q/BuildApp/CS/IPAddress", text));
    EXPECT_FALSE(ReadSettingText(file, "/Preferences7Q/BuildApp/SourcesFiles/RuntimeVL/RuntimeVLWinFolder", text))
        << "the placeholder is no folder";
    EXPECT_EQ("ShopLink", XmlText(settings, "/Preferences7Q/BuildApp/CS/HardLink"));
    // The relative form goes back into the file, not the full path that the dialog shows.
    EXPECT_EQ("Out", XmlText(settings, "/Preferences7Q/BuildApp/BuildWinDestFolder"));
    EXPECT_EQ("True", XmlText(settings, "/Preferences7Q/BuildApp/BuildCompiled"));
    std::vector<std::string> names;
    std::vector<int32_t> ids;
    ASSERT_TRUE(ReadSettingTexts(file, "/Preferences7Q/BuildApp/ArrayExcludedPluginName", names));
    ASSERT_TRUE(ReadSettingLongs(file, "/Preferences7Q/BuildApp/ArrayExcludedPluginID", ids));
    // The file had "Gone" and "Shown". "Gone" has no row and is kept, "Shown" is included again
    // and goes, "Fresh" is added at the end. The numbers must follow the same order, or a name
    // would be paired with another plug-in's number.
    EXPECT_EQ((std::vector<std::string> { "Gone", "Fresh" }), names);
    EXPECT_EQ((std::vector<int32_t> { 15100, 15300 }), ids);
}

// A file that cannot be read leaves the dialog as it was and is not written over.
TEST_F(BuildDialogSettingsTest, ADamagedFileIsNeitherLoadedNorWritten)
{
    const fs::path settings = base / "Preferences" / "BuildApp" / "BuildApp.xml";
    fs::create_directories(settings.parent_path());
    const std::vector<uint8_t> damaged = { '<', 'P', 'r', 'e', 'f', '>', '<' };
    testsupport::WriteFileBytes(settings, damaged);
    BuildDialogState state;
    // Set beforehand so that a load which empties the state before it fails would be noticed.
    state.fAppName = "Kept";
    EXPECT_FALSE(LoadBuildSettingsIntoDialog(state, settings.string(), structure, {}));
    EXPECT_EQ("Kept", state.fAppName);
    // Writing here would destroy what might still be rescued from the damaged file, so its bytes
    // are compared afterwards.
    EXPECT_FALSE(SaveBuildSettingsFromDialog(state, settings.string()));
    EXPECT_EQ(damaged, testsupport::ReadFileBytes(settings));
}

} // namespace
