// The plug-in loader: real shared objects in the folders beside a structure, loaded
// only from a trusted or consented folder, never through a link leading out of it,
// and only with the entry "SevenQPack"; reached through the open-database entries.
#include "plugins/gateway/PluginLoader.h"
#include "language/runtime/DocumentSelection.h"

#include "engine/database/DatabaseOpen.h"
#include "engine/database/FolderKinds.h"
#include "host/Library.h"
#include "host/Settings.h"
#include "plugins/gateway/PluginApi.h"

#include "tests/host/ScopedEnv.h"
#include "tests/plugins/gateway/PluginResources.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the loader and registry on real shared objects in a temporary structure folder. The fixture
// lays out a "Plugins" folder with one good library, one without the entry, a text file and a link
// leading outside, then installs the gateway and a consent callback that notes the folder asked
// about and answers with a flag. A test sets that flag or the trust list, loads through one of the
// loader's entries and reads the list of loaded plug-ins. That list, the services and the folder
// bases belong to the process, so they are put back after a test.
class PluginLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the user's settings into the temporary folder, so the trust list a test writes
        // stays apart from that of the person running it.
        env.Set("XDG_CONFIG_HOME", (dir / "config").string());
        fs::create_directories(dir / "config");
        structure = dir / "Base";
        plugins = structure / "Plugins";
        fs::create_directories(plugins);
        fs::create_directories(dir / "outside");
        // The modes are set outright because folders just made take theirs from the umask; with
        // 0755 nobody but the owner may write there.
        for (const fs::path& p : { dir.path(), structure, plugins, dir / "outside" })
            fs::permissions(p, fs::perms(0755));
        Copy(PLUGINS_TESTPLUGIN_PATH, plugins / "Good.so");
        Copy(testsupport::BuiltFixture("host_testmod.so"), plugins / "NoEntry.so");
        // The same library as Good.so, so a refusal of the link to it can come only from where it
        // lies, not from what it holds.
        Copy(PLUGINS_TESTPLUGIN_PATH, dir / "outside" / "Evil.so");
        fs::create_symlink(dir / "outside" / "Evil.so", plugins / "Link.so");
        testsupport::WriteFileBytes(plugins / "readme.txt", { 'x' });
        SetSpecialFolderBases("", structure.string());
        // The program's own lists of its built-in plug-ins' commands.
        framework = TbResFileOpenByName((testsupport::ShareDir() / "Framework.RSR").string(), kTbResPermRead);
        // A failure here skips the test body, but TearDown still runs, which is why it checks the
        // reference before closing.
        ASSERT_GE(framework, 0);
        InstallPluginGateway();
        // The answer is read when the loader asks, so a test may change it between two loads. The
        // callback holds a pointer to the fixture and must be gone before the fixture is.
        ThePluginLoaderServices().ConsentToPluginFolder = [this](const std::string& folder) {
            asked.push_back(folder);
            return consent;
        };
    }
    void TearDown() override
    {
        ReleasePluginGateway();
        if (framework >= 0)
            TbResFileClose(framework);
        ThePluginLoaderServices() = PluginLoaderServices {};
        SetSpecialFolderBases("", "");
        HostClearLibraryFolders();
    }
    // The copy throws if the target exists, so a target name can be used once per test. The mode
    // is set afterwards and does not depend on that of the built library.
    static void Copy(const fs::path& from, const fs::path& to)
    {
        fs::copy_file(from, to);
        fs::permissions(to, fs::perms(0755));
    }
    // Leaves out the built-in plug-ins and gives bare file names in registry order, so the
    // expected lists need neither the temporary path nor the built-in entries.
    std::vector<std::string> LoadedNames() const
    {
        std::vector<std::string> names;
        for (const LoadedPlugin& p : LoadedPlugins())
            if (p.builtInKind == 0 && !p.path.empty())
                names.push_back(fs::path(p.path).filename().string());
        return names;
    }

    testsupport::TempDir dir;
    ScopedEnv env;
    fs::path structure, plugins;
    bool consent = false;
    std::vector<std::string> asked;
    // -1 means not open; a test that closes the file itself must set this back, or TearDown would
    // close it a second time.
    int16_t framework = -1;
};

TEST_F(PluginLoaderTest, DatabaseFolderLoadsOnlyWhenConsentedOrTrusted)
{
    struct Case {
        const char* what;
        bool consent;
        bool trusted;
        // How many times consent should be asked for: once for a folder outside the trust list,
        // not at all for one inside it.
        size_t asked;
        std::vector<std::string> loaded;
    };
    const Case cases[] = {
        { "refused", false, false, 1, {} },
        { "consented", true, false, 1, { "Good.so" } },
        { "in the trust list", false, true, 0, { "Good.so" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading again keeps what is loaded, so without a fresh gateway the Good.so of the
        // consented case could hide a failure of the trusted one.
        ReleasePluginGateway();
        InstallPluginGateway();
        asked.clear();
        consent = c.consent;
        SettingsStore store(SettingsStore::UserFilePath());
        // The list is separated by semicolons. The real folder stands second, so a match on the
        // first entry alone would not do, and the other cases still have a list that is not empty.
        store.SetString("SOFTWARE\\7Q\\Plugins", "TrustedFolders",
                        c.trusted ? "/nowhere;" + plugins.string() : std::string("/nowhere"));
        // The open's own entry, as opening a database calls it.
        EXPECT_EQ(0, TheDatabaseOpenServices().LoadPlugins());
        EXPECT_EQ(c.asked, asked.size());
        // The link to a plug-in outside and the library without the entry are never taken.
        EXPECT_EQ(c.loaded, LoadedNames());
    }
}

TEST_F(PluginLoaderTest, LoadedPluginsAreInitialisedOnceAndReleased)
{
    consent = true;
    ASSERT_TRUE(LoadAllPlugins());
    ASSERT_TRUE(LoadAllPlugins()); // a second open keeps what is loaded
    // The three built-in plug-ins come first, then the library.
    ASSERT_EQ(4u, LoadedPlugins().size());
    EXPECT_EQ("Plotwise", LoadedPlugins()[0].name);
    EXPECT_EQ(14500, LoadedPlugins()[0].id);
    // Loading registers the library but does not initialise it: its data stays 0 here and becomes
    // 1234 after InitialisePlugins.
    EXPECT_EQ(0, LoadedPlugins()[3].data);
    TheDatabaseOpenServices().InitialisePlugins(0);
    EXPECT_EQ(1234, LoadedPlugins()[3].data);
    // Numbers count from 1, so the entry at index 3 has number 4.
    EXPECT_EQ(4, LoadedPlugins()[3].number);
    EXPECT_EQ("Good", LoadedPlugins()[3].name) << "a library without resources is named by its file";
    UnloadAllPlugins();
    EXPECT_TRUE(LoadedPlugins().empty());
}

TEST_F(PluginLoaderTest, APluginFolderBringsItsLibraryAndResourceFiles)
{
    // "Chart.bundle": its library and two resource files; "Two": two libraries, none
    // named like it; "Plugins" inside is never a plug-in; "Away": its library a link
    // leading out of the plug-in.
    const fs::path chart = plugins / "Chart.bundle" / "contents";
    fs::create_directories(chart / "MacOS");
    Copy(PLUGINS_TESTPLUGIN_PATH, chart / "MacOS" / "Chart.so");
    plugintest::WritePluginResources(chart / "Chart.rsr", 400, "Chart", 400, { "Chart draw" });
    // A single byte is enough: the path is expected in the plug-in's list below, while notes.txt
    // beside it is not.
    testsupport::WriteFileBytes(chart / "MacOS" / "Local.rsrc", { 2 });
    testsupport::WriteFileBytes(chart / "MacOS" / "notes.txt", { 3 });
    fs::create_directories(plugins / "Two" / "contents" / "MacOS");
    // Both libraries would load on their own; neither has the folder's name, so there is no
    // telling which one is meant and none is taken.
    Copy(PLUGINS_TESTPLUGIN_PATH, plugins / "Two" / "contents" / "MacOS" / "A.so");
    Copy(PLUGINS_TESTPLUGIN_PATH, plugins / "Two" / "contents" / "MacOS" / "B.so");
    fs::create_directories(plugins / "Plugins" / "contents" / "MacOS");
    // Library and folder names agree here, so the layout gives no reason to refuse it and the name
    // "Plugins" has to.
    Copy(PLUGINS_TESTPLUGIN_PATH, plugins / "Plugins" / "contents" / "MacOS" / "Plugins.so");
    fs::create_directories(plugins / "Away" / "contents" / "MacOS");
    fs::create_symlink(dir / "outside" / "Evil.so", plugins / "Away" / "contents" / "MacOS" / "Away.so");
    // The folders made above took their modes from the umask. Links are passed over because
    // setting permissions through one would change its target.
    for (const fs::path& p : fs::recursive_directory_iterator(plugins))
        if (fs::is_directory(p) && !fs::is_symlink(p))
            fs::permissions(p, fs::perms(0755));
    consent = true;
    ASSERT_TRUE(LoadAllPlugins());
    const std::vector<std::string> expected = { "Chart.so", "Good.so" };
    EXPECT_EQ(expected, LoadedNames());
    ASSERT_EQ(5u, LoadedPlugins().size());
    // Compared in canonical form, since the temporary folder may itself be reached through a link.
    const std::vector<std::string> resources = { fs::canonical(chart / "Chart.rsr").string(),
                                                 fs::canonical(chart / "MacOS" / "Local.rsrc").string() };
    EXPECT_EQ(resources, LoadedPlugins()[3].resourcePaths);
    EXPECT_EQ("Chart", LoadedPlugins()[3].name) << "its '9BNX' names it";
    EXPECT_EQ(400, LoadedPlugins()[3].id);
    EXPECT_EQ(std::vector<std::string>({ "Chart draw" }), LoadedPlugins()[3].commands);
    EXPECT_TRUE(LoadedPlugins()[4].resourcePaths.empty());
}

// A plug-in's resource file may name it by its themes, sort its commands into themes
// and declare file types: the types are known to the program's document dialogs
// afterwards, each with its extension and description.
TEST_F(PluginLoaderTest, ThemesAndFileTypesComeFromThePluginsResourceFile)
{
    const fs::path folder = plugins / "Themed.bundle" / "contents";
    fs::create_directories(folder / "MacOS");
    Copy(PLUGINS_TESTPLUGIN_PATH, folder / "MacOS" / "Themed.so");
    const fs::path rsr = folder / "Themed.rsr";
    // The name is left empty so that the plug-in has to take it from its first theme.
    plugintest::WritePluginResources(rsr, 410, "", 410, { "T one", "T two", "T three" });
    const int16_t saved = TbResFileGetCurrent();
    const int16_t ref = TbResFileOpenByName(rsr.string());
    ASSERT_GE(ref, 0);
    TbResFileSetCurrent(ref);
    // A two-byte count, high byte first, then strings with a length byte: 0, 2 announces two
    // themes, 6 precedes "Drawin" and 5 precedes "Maths".
    const std::vector<uint8_t> themes = { 0, 2, 6, 'D', 'r', 'a', 'w', 'i', 'n', 5, 'M', 'a', 't', 'h', 's' };
    Handle h = TbHandleNew(int32_t(themes.size()));
    std::memcpy(*h, themes.data(), themes.size());
    TbResourceAdd(h, 0x54484D23, 410, PString("").s);
    // One byte per command, giving its theme counted from 1: "T one" and "T three" go to Maths, "T
    // two" to Drawin.
    const uint8_t byCommand[3] = { 2, 1, 2 };
    h = TbHandleNew(3);
    std::memcpy(*h, byCommand, 3);
    TbResourceAdd(h, 0x464F4E23, 410, PString("").s);
    // Two rows and the end row; a row cut short at the end is no row.
    std::vector<uint8_t> rows(40 * 3 + 12, 0);
    // A row is 40 bytes: the type in the first 4, the extension from 4 and the description from 7,
    // with zeros after it.
    std::memcpy(rows.data(), "CHRT" "crt" "Chart document", 4 + 3 + 14);
    std::memcpy(rows.data() + 40, "CHRX" "crx" "Chart template", 4 + 3 + 14);
    // Row 2, at byte 80, stays zero and ends the table. This one starts at 120 with 12 bytes left
    // of its 40, so it must not be read.
    std::memcpy(rows.data() + 120, "LOST" "lst", 7);
    h = TbHandleNew(int32_t(rows.size()));
    std::memcpy(*h, rows.data(), rows.size());
    TbResourceAdd(h, 0x45787457, 410, PString("").s);
    // Closed before the load so that the loader finds the finished file; the former current file
    // is set after that, as closing may change which one is current.
    TbResFileClose(ref);
    TbResFileSetCurrent(saved);
    for (const fs::path& p : fs::recursive_directory_iterator(plugins))
        if (fs::is_directory(p) && !fs::is_symlink(p))
            fs::permissions(p, fs::perms(0755));
    consent = true;
    ASSERT_TRUE(LoadAllPlugins());
    // Counts from 1, as PluginThemeCommands expects, so 0 can mean that no entry has the number
    // 410.
    int16_t index = 0;
    for (size_t i = 0; i < LoadedPlugins().size(); ++i)
        if (LoadedPlugins()[i].id == 410)
            index = int16_t(i + 1);
    ASSERT_NE(index, 0);
    const LoadedPlugin& themed = LoadedPlugins()[size_t(index - 1)];
    EXPECT_EQ(themed.name, "Drawin") << "named by its first theme";
    EXPECT_EQ(themed.themes, (std::vector<std::string> { "Drawin", "Maths" }));
    // Commands are numbered through all plug-ins. With 12 before this one, first is 13, theme 1
    // holds 14 and theme 2 holds 13 and 15.
    const int32_t first = themed.commandsBefore + 1;
    EXPECT_EQ(PluginThemeCommands(index, 1), (std::vector<int32_t> { first + 1 }));
    EXPECT_EQ(PluginThemeCommands(index, 2), (std::vector<int32_t> { first, first + 2 }));
    EXPECT_TRUE(PluginThemeCommands(index, 3).empty());
    // Room for a length byte and up to 255 characters.
    uint8_t extension[256] = {}, description[256] = {};
    ASSERT_TRUE(FileTypeExtension(MakeOSType('C', 'H', 'R', 'T'), extension, description));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(extension + 1), extension[0]), "crt");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(description + 1), description[0]), "Chart document");
    EXPECT_TRUE(FileTypeExtension(MakeOSType('C', 'H', 'R', 'X'), nullptr, nullptr));
    EXPECT_FALSE(FileTypeExtension(MakeOSType('L', 'O', 'S', 'T'), nullptr, nullptr)) << "after the end row";
}

TEST_F(PluginLoaderTest, APluginLoadedLaterByPathAsksForItsFolderAndIsInitialisedAlone)
{
    const fs::path later = dir / "later";
    fs::create_directories(later);
    fs::permissions(later, fs::perms(0755));
    Copy(PLUGINS_TESTPLUGIN_PATH, later / "Late.so");
    // Lies beside the library under the same stem, and gives it the name and number checked below.
    plugintest::WritePluginResources(later / "Late.RSR", 900, "Late", 900, { "Late one" });
    consent = true;
    ASSERT_TRUE(LoadAllPlugins());
    TheDatabaseOpenServices().InitialisePlugins(0);
    const size_t loaded = LoadedPlugins().size();
    consent = false;
    // The first load has already asked about the Plugins folder, so the record is emptied to count
    // the later question alone.
    asked.clear();
    EXPECT_EQ(0, LoadPluginLater((later / "Late.so").string()));
    EXPECT_EQ(1u, asked.size()) << "a folder outside the trust list is asked for";
    EXPECT_EQ(loaded, LoadedPlugins().size());
    EXPECT_EQ(0, LoadPluginLater("relative/Late.so"));
    EXPECT_EQ(0, LoadPluginLater("/" + std::string(300, 'x') + ".so")) << "a path longer than 255 characters";
    consent = true;
    // The same path was refused a moment ago, so a refusal must not be remembered. The answer
    // counts from 1: with four entries loaded it is 5.
    const int16_t index = LoadPluginLater((later / "Late.so").string());
    ASSERT_EQ(size_t(index), loaded + 1);
    const LoadedPlugin& p = LoadedPlugins()[size_t(index - 1)];
    EXPECT_EQ("Late", p.name);
    EXPECT_EQ(900, p.id);
    EXPECT_EQ(1234, p.data) << "initialised at once";
    EXPECT_TRUE(p.initialised);
}

TEST_F(PluginLoaderTest, WithoutTheBuiltInListsTheLibrariesStillLoad)
{
    TbResFileClose(framework);
    framework = -1;
    consent = true;
    EXPECT_TRUE(LoadAllPlugins());
    EXPECT_EQ(1u, LoadedPlugins().size()) << "no built-in plug-in without its list";
    EXPECT_EQ(std::vector<std::string>({ "Good.so" }), LoadedNames());
}

TEST_F(PluginLoaderTest, MissingFoldersLoadNothing)
{
    fs::remove_all(plugins);
    consent = true;
    // A missing folder is no failure, and no consent is asked for it.
    EXPECT_TRUE(LoadAllPlugins());
    EXPECT_TRUE(LoadedNames().empty());
    EXPECT_TRUE(asked.empty());
}

} // namespace
