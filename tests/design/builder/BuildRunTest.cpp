// The build run from a settings file: what each settings file gives, the whole build
// of a small structure, and the client/server target with its upgrade folder.
#include "tests/design/builder/BuilderFixture.h"

#include "design/builder/BuildClientServer.h"
#include "design/builder/BuildInfo.h"
#include "design/builder/BuildLog.h"
#include "design/builder/BuildRun.h"
#include "design/builder/BuildTexts.h"
#include "framework/core/VString.h"
#include "framework/files/VFolderArchive.h"

namespace {

using namespace builder_test;

// One test works on one set of folders, so a later Build call in it sees what the earlier ones
// left there, and a change to the context holds for the later calls too.
class BuildRunTest : public BuilderFixture {
protected:
    void SetUp() override
    {
        BuilderFixture::SetUp();
        MakeStructure();
        engine = home.path() / "Engine";
        MakeEngine(engine);
        settings = base / "BuildApp.xml";
        context.structurePath = structure;
        context.engineTree = engine.string();
    }
    // Writes the settings anew and runs the build on them. The tests count on no key lingering
    // from an earlier call: the "no name" case follows two cases that set a name and still has to
    // give 8.
    int16_t Build(const std::map<std::string, std::string>& keys)
    {
        WriteSettings(settings, keys);
        return BuildApplicationFromSettings(settings.string(), context);
    }
    fs::path LogFile() const { return base / "BuildApp.log.xml"; }
    // Lines are counted from 1, as XPath positions are. A line that is not there has to read as an
    // empty text, because LineCount finds the end of the log that way.
    std::string Line(int n, const char* field) const
    {
        return XmlText(LogFile(), "/BuildApplicationLog/Log[" + std::to_string(n) + "]/" + field);
    }
    // Asks for one line after another until a line number comes back empty. A log of three lines
    // is asked four times and gives 3; an empty log gives 0 at the first question.
    int LineCount() const
    {
        int n = 0;
        while (!Line(n + 1, "LineNumber").empty())
            ++n;
        return n;
    }

    fs::path engine, settings;
    BuildContext context;
};

TEST_F(BuildRunTest, WhatEachSettingsFileGives)
{
    const std::string engineMissing = (home.path() / "NoEngine").string();
    // A count of -1 leaves the number of lines unchecked, and an empty code skips the checks of
    // the first line, which a run with an empty log does not have.
    struct Case {
        const char* what;
        std::map<std::string, std::string> keys;
        int16_t result;
        int lines;            // -1: any
        std::string code;     // of the first line
        std::string message;  // of the first line
    };
    // The result of a run and the code in its first log line are separate values: the missing
    // engine returns 13 while its line says 2, whereas the missing name gives 8 in both. That
    // engine path is expected with a closing "/" in the message, though the key has none. 70000
    // lies above 65535, the highest TCP port.
    const Case cases[] = {
        { "a name alone builds nothing", { { "BuildApplicationName", "Shop" } }, 0, 0, "", "" },
        { "the stand-alone target needs its engine",
          { { "BuildApplicationName", "Shop" }, { "BuildApplicationSerialized", "True" } }, 0, 0, "", "" },
        { "no name", { { "BuildCompiled", "true" } }, 8, 1, "8", BuilderText(kBuildBadName) },
        { "an engine folder that is not there",
          { { "BuildApplicationName", "Shop" },
            { "BuildApplicationSerialized", "True" },
            { "SourcesFiles/RuntimeVL/RuntimeVLIncludeIt", "True" },
            { "SourcesFiles/RuntimeVL/RuntimeVLWinFolder", engineMissing } },
          13, -1, "2", BuilderTextWithPath(kBuildNoEngine, engineMissing + "/") },
        { "a port that is no port",
          { { "BuildApplicationName", "Shop" },
            { "CS/BuildServerApplication", "True" },
            { "CS/IPAddress", "127.0.0.1" },
            { "CS/PortNumber", "70000" } },
          28, -1, "28", BuilderTextWithPath(kTextBadPort, "70000") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so a target left by an earlier case would make the check at
        // the end of the loop fail for the wrong case. Removing a folder that is not there is no
        // error.
        fs::remove_all(base / "Final Application");
        EXPECT_EQ(c.result, Build(c.keys));
        if (c.lines >= 0) {
            EXPECT_EQ(c.lines, LineCount());
        }
        if (!c.code.empty()) {
            EXPECT_EQ(c.code, Line(1, "Code"));
            EXPECT_EQ("Error", Line(1, "MessageType"));
            EXPECT_EQ(c.message, Line(1, "Message"));
        }
        EXPECT_FALSE(fs::exists(base / "Final Application"));
    }
    // A settings file that is no XML: one Error line naming it.
    testsupport::WriteFileBytes(settings, { '<', 'P', '>', '<' });
    // Called directly, because Build would first write a proper settings file over the damaged
    // bytes.
    EXPECT_EQ(13, BuildApplicationFromSettings(settings.string(), context));
    EXPECT_EQ(1, LineCount());
    EXPECT_EQ(BuilderTextWithPath(47, settings.string()), Line(1, "Message"));
    // No settings file: an empty log all the same.
    fs::remove(settings);
    EXPECT_EQ(-43, BuildApplicationFromSettings(settings.string(), context));
    // The run before left one line in this log, so a count of 0 shows that the file was written
    // again. The search below then shows that the log still has its root element.
    EXPECT_EQ(0, LineCount());
    EXPECT_NE(std::string::npos, FileText(LogFile()).find("BuildApplicationLog"));
}

// Run from the dialog, a failed target is told in an alert (headless: its line on
// the error stream) with the text of its result; run by a command, it is only logged.
TEST_F(BuildRunTest, OnlyTheDialogsRunAlertsItsFailures)
{
    const std::map<std::string, std::string> keys = { { "BuildApplicationName", "Shop" },
                                                      { "BuildApplicationSerialized", "True" },
                                                      { "SourcesFiles/RuntimeVL/RuntimeVLIncludeIt", "True" },
                                                      { "SourcesFiles/RuntimeVL/RuntimeVLWinFolder", "NoEngine" } };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(13, Build(keys));
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
    context.interactive = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(13, Build(keys));
    const std::string told = ::testing::internal::GetCapturedStderr();
    // An empty text would be found in anything, at position 0, and the check after this one would
    // pass without an alert. The text looked up is that of -43, although the run itself returns
    // 13.
    ASSERT_FALSE(BuilderText(MessageIndexOf(-43)).empty());
    EXPECT_NE(std::string::npos, told.find(BuilderText(MessageIndexOf(-43)))) << told;
}

// The compiled structure and the stand-alone application of "My.App" into a folder
// beside the structure, an old target folder replaced whole.
TEST_F(BuildRunTest, AWholeBuildGivesTheExpectedTree)
{
    const fs::path d = home.path() / "Out";
    fs::create_directories(d / "Final Application");
    testsupport::WriteFileBytes(d / "Final Application" / "stale.txt", { 's' });
    // The dot in the name ends the part used for files: "My.App" gives "My.7QC", "My.7QR" and a
    // program called "My".
    EXPECT_EQ(0, Build({ { "BuildApplicationName", "My.App" },
                         { "BuildWinDestFolder", "../Out" },
                         { "BuildCompiled", "True" },
                         { "BuildApplicationSerialized", "True" },
                         { "SourcesFiles/RuntimeVL/RuntimeVLIncludeIt", "True" },
                         { "OEM/ExtentionsFolderName", "My Extensions" } }));
    const fs::path compiled = d / "Compiled Database";
    const fs::path app = d / "Final Application";
    EXPECT_TRUE(fs::is_regular_file(compiled / "My.7QC"));
    EXPECT_TRUE(fs::is_regular_file(compiled / "My.7QR"));
    // The folder existed before the run, so the missing file shows that the old content went and
    // was not merged with the new.
    EXPECT_FALSE(fs::exists(app / "stale.txt"));
    ASSERT_TRUE(fs::is_regular_file(app / "bin" / "My"));
    EXPECT_EQ(fs::status(engine / "bin" / "7q").permissions(), fs::status(app / "bin" / "My").permissions());
    EXPECT_TRUE(fs::is_regular_file(app / "share" / "7q" / "Res7Q.RSR"));
    EXPECT_TRUE(fs::is_regular_file(app / "share" / "7q" / "My Extensions" / "notes.txt"));
    EXPECT_TRUE(fs::is_regular_file(app / "Database" / "My.7QC"));
    EXPECT_EQ(ResourcesOf(compiled / "My.7QR"), ResourcesOf(app / "Database" / "My.7QR"));
    ASSERT_GE(LineCount(), 4);
    EXPECT_EQ(BuilderText(kTextCompiledBegins), Line(1, "Message"));
    EXPECT_EQ("Compilation", Line(1, "Target"));
    EXPECT_EQ(BuilderText(kTextApplicationEnds), Line(LineCount(), "Message"));
    for (int n = 1; n <= LineCount(); ++n)
        EXPECT_EQ("Comment", Line(n, "MessageType")) << Line(n, "Message");
}

// A stop while the structure is copied ends the run: nothing after it is built.
TEST_F(BuildRunTest, AStoppedStructureCopyStopsTheLaterTargets)
{
    int steps = 0;
    // The callback says whether to go on. It answers true at calls 1 and 2 and false from call 3
    // on, which places the stop early, while the structure is still being copied.
    CurrentBuildProgress().step = [&](int64_t, int64_t) { return ++steps < 3; };
    EXPECT_EQ(13, Build({ { "BuildApplicationName", "Shop" },
                          { "BuildCompiled", "True" },
                          { "BuildApplicationSerialized", "True" },
                          { "SourcesFiles/RuntimeVL/RuntimeVLIncludeIt", "True" } }));
    EXPECT_FALSE(fs::exists(base / "Compiled Database"));
    EXPECT_FALSE(fs::exists(base / "Final Application" / "bin"));
    const std::string log = FileText(LogFile());
    EXPECT_NE(std::string::npos, log.find(BuilderText(kTextStructureStopped)));
    EXPECT_EQ(std::string::npos, log.find(BuilderText(kTextApplicationBegins)));
}

// A target folder that is a link to the structure's folder is refused and nothing
// behind it goes.
TEST_F(BuildRunTest, ATargetFolderThatLinksToTheStructureIsNotDeleted)
{
    // The link bears the name of the target folder and leads to base, where the structure lies. A
    // build that emptied its target through the link would delete its own source.
    const fs::path d = home.path() / "Out";
    fs::create_directories(d);
    fs::create_directory_symlink(base, d / "Compiled Database");
    EXPECT_EQ(25, Build({ { "BuildApplicationName", "Shop" }, { "BuildWinDestFolder", d.string() }, { "BuildCompiled", "True" } }));
    EXPECT_TRUE(fs::exists(structure));
    EXPECT_TRUE(fs::is_symlink(d / "Compiled Database"));
    EXPECT_EQ("29", Line(1, "Code"));
    EXPECT_EQ(BuilderTextWithPath(kBuildNotDeleted, (d / "Compiled Database").string()), Line(1, "Message"));
}

// Reads an archive back into a folder: 0 and the folder's files.
int16_t Unpack(const fs::path& archive, const fs::path& into)
{
    fs::create_directories(into);
    VFileFolderUnStream reader;
    VText a, d;
    const std::string as = archive.string(), ds = into.string();
    a.FromBytes(as.data(), 0, int32_t(as.size()), kCharSetUtf8);
    d.FromBytes(ds.data(), 0, int32_t(ds.size()), kCharSetUtf8);
    if (int16_t r = reader.SetArchivePath(a); r != 0)
        return r;
    if (int16_t r = reader.SetDestinationFolder(d); r != 0)
        return r;
    // The archive and the destination are set before the catalog is read, and the entries counted
    // below come from it. A result other than 0 is handed back unchanged.
    if (int16_t r = reader.ReadCatalog(); r != 0)
        return r;
    // The reader makes no folders: each entry's comes first.
    for (int32_t i = 0; i < reader.GetEntryCount(); ++i) {
        VText target;
        reader.GetTargetPath(i, target);
        // Room for three bytes per unit of the length, the most a UTF-16 unit takes in UTF-8, and
        // one more byte: a path of 10 units gets 31. The text is then cut to the bytes really
        // written.
        std::string path(size_t(target.GetLength()) * 3 + 1, '\0');
        const int32_t n = target.ToBytes(path.data(), int32_t(path.size()), kCharSetUtf8);
        path.resize(size_t(n));
        // One refused entry, or one without a target path, ends the unpacking with 220 before any
        // file is extracted, because the extraction starts after the loop. Callers compare the
        // result with 0, so the test fails there.
        if (reader.IsRefused(i) || path.empty())
            return 220;
        fs::create_directories(fs::path(path).parent_path());
    }
    return reader.ExtractFiles();
}

// Lists the regular files with paths relative to the root, so two trees in different places can be
// compared: "bin/7q" is the same entry in both. Directory iteration has no fixed order, hence the
// sort. Empty folders do not show.
std::vector<std::string> Files(const fs::path& root)
{
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

// The server, the Windows client pointed at its server, and the upgrade folder whose
// archive unpacks to the client engine's files.
TEST_F(BuildRunTest, TheClientServerTargetAndItsUpgradeFolder)
{
    const fs::path client = home.path() / "ClientEngine";
    MakeEngine(client, false);
    const fs::path servers = client / "share" / "7q" / "7Q Extensions" / "MerjonServer.xml";
    // No key names this icon, yet the client's archive is expected to carry it beside the engine's
    // files.
    testsupport::WriteFileBytes(base / "Base.ico", { 0, 0, 1, 0, 0, 0 });
    EXPECT_EQ(0, Build({ { "BuildApplicationName", "Shop" },
                         { "CS/BuildServerApplication", "True" },
                         { "CS/BuildCSUpgradeable", "True" },
                         { "CS/IPAddress", "127.0.0.1" },
                         { "CS/PortNumber", "19813" },
                         { "CS/CurrentVers", "5" },
                         { "Versioning/Common/CommonCopyright", "Firm" },
                         { "SourcesFiles/CS/ServerIncludeIt", "True" },
                         { "SourcesFiles/CS/ServerWinFolder", engine.string() },
                         { "SourcesFiles/CS/ClientWinIncludeIt", "True" },
                         { "SourcesFiles/CS/ClientWinFolderToWin", client.string() } }))
        << FileText(LogFile());
    const fs::path cs = base / "Client Server executable";
    EXPECT_TRUE(fs::is_regular_file(cs / "Server" / "bin" / "Shop Server"));
    EXPECT_TRUE(fs::is_regular_file(cs / "Server" / "Server Database" / "Shop.7QC"));
    const fs::path shopClient = cs / "Client" / "Shop Client";
    EXPECT_TRUE(fs::is_regular_file(shopClient / "bin" / "Shop Client"));
    EXPECT_EQ("127.0.0.1", XmlText(shopClient / "share" / "7q" / "7Q Extensions" / "MerjonServer.xml", "/Connection/IPAdress"));
    EXPECT_FALSE(fs::exists(servers)) << "the engine itself stays as it was";
    EXPECT_FALSE(fs::exists(cs / "Client" / "info.xml")) << "the passing build information goes";

    const fs::path upgrade = cs / "Server" / "Upgrade7QClient";
    EXPECT_FALSE(fs::exists(upgrade / "archive.mac"));
    EXPECT_EQ("Shop", XmlText(upgrade / "info.xml", "/BuildInfo/BuildName"));
    EXPECT_EQ("19813", XmlText(upgrade / "info.xml", "/BuildInfo/BuildIPPort"));
    EXPECT_EQ("5", XmlText(upgrade / "info.xml", "/BuildInfo/BuildRangeVersMin")) << "the range defaults to the version";
    EXPECT_EQ("5", XmlText(upgrade / "info.xml", "/BuildInfo/BuildRangeVersMax"));
    EXPECT_EQ("\xC2\xA9" "Firm", XmlText(upgrade / "info.xml", "/BuildInfo/BuildCopyright"))
        << "the client's copyright from the common one, after the sign";
    ASSERT_EQ(0, Unpack(upgrade / "archive.win", home.path() / "Unpacked"));
    // The archive holds the engine's files under their own names, not the renamed ones: "bin/7q",
    // not "bin/Shop Client". The added icon calls for a new sort, as "Base.ico" comes before
    // "bin/7q" in byte order.
    std::vector<std::string> expected = Files(client);
    expected.push_back("Base.ico");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Files(home.path() / "Unpacked"));
    EXPECT_EQ(testsupport::ReadFileBytes(client / "bin" / "7q"), testsupport::ReadFileBytes(home.path() / "Unpacked" / "bin" / "7q"));
}

// Upgradeable with a Mac client alone: its archive (carrying the Windows client's
// icon, the only one set) and the build information, no Windows archive; without the
// server, no upgrade folder at all.
TEST_F(BuildRunTest, TheUpgradeFolderFollowsTheClientsAndTheServer)
{
    const fs::path mac = home.path() / "MacEngine";
    MakeEngine(mac, false);
    const std::map<std::string, std::string> keys = { { "BuildApplicationName", "Shop" },
                                                      { "CS/BuildServerApplication", "True" },
                                                      { "CS/BuildCSUpgradeable", "True" },
                                                      { "SourcesFiles/CS/ServerIncludeIt", "True" },
                                                      { "SourcesFiles/CS/ServerWinFolder", engine.string() },
                                                      { "SourcesFiles/CS/ClientMacIncludeIt", "True" },
                                                      { "SourcesFiles/CS/ClientMacFolderToWin", mac.string() },
                                                      { "SourcesFiles/CS/ClientWinIconForWinPath", "Win.ico" } };
    testsupport::WriteFileBytes(base / "Win.ico", { 0, 0, 1, 0, 0, 0 });
    EXPECT_EQ(0, Build(keys)) << FileText(LogFile());
    const fs::path upgrade = base / "Client Server executable" / "Server" / "Upgrade7QClient";
    EXPECT_TRUE(fs::is_regular_file(upgrade / "info.xml"));
    EXPECT_FALSE(fs::exists(upgrade / "archive.win"));
    ASSERT_EQ(0, Unpack(upgrade / "archive.mac", home.path() / "Mac"));
    EXPECT_TRUE(fs::is_regular_file(home.path() / "Mac" / "Win.ico")) << "the Windows client's icon, the only one set";
    EXPECT_TRUE(fs::is_regular_file(home.path() / "Mac" / "bin" / "7q"));

    // The keys that ask for a server application and an upgradeable client stay; the server's
    // files alone are no longer included. That is enough to drop the upgrade folder.
    std::map<std::string, std::string> noServer = keys;
    noServer.erase("SourcesFiles/CS/ServerIncludeIt");
    EXPECT_EQ(0, Build(noServer)) << FileText(LogFile());
    // The first build made this folder, so the second has to clear it away as well as not make a
    // new one.
    EXPECT_FALSE(fs::exists(upgrade));
}

// A client without a server address keeps its engine's server list; one with an
// address gets it there, its program its name and its companion the link.
TEST_F(BuildRunTest, AClientGetsItsServerAddressOnlyWhenThereIsOne)
{
    const fs::path client = home.path() / "Client";
    MakeEngine(client, false);
    const fs::path servers = client / "share" / "7q" / "7Q Extensions" / "MerjonServer.xml";
    // A list without an address, compared byte for byte after the first call, so a rewrite with
    // the same meaning would show too.
    const std::vector<uint8_t> list = { '<', 'C', 'o', 'n', 'n', 'e', 'c', 't', 'i', 'o', 'n', '/', '>' };
    testsupport::WriteFileBytes(servers, list);
    InfoBuild info;
    info.name = "Shop";
    info.linkName = "ShopLink";
    ASSERT_FALSE(WriteBuildInfo(home.path().string() + "/", info).empty());
    EXPECT_EQ(0, ApplyBuildInfoToClient((home.path() / "info.xml").string(), client.string(), ""));
    EXPECT_EQ(list, testsupport::ReadFileBytes(servers));
    EXPECT_TRUE(fs::is_regular_file(client / "bin" / "Shop Client"));

    info.serverAddress = "127.0.0.1";
    ASSERT_FALSE(WriteBuildInfo(home.path().string() + "/", info).empty());
    // The second call works on the tree the first one changed, whose program already bears the
    // name "Shop Client", and must still return 0.
    EXPECT_EQ(0, ApplyBuildInfoToClient((home.path() / "info.xml").string(), client.string(), ""));
    EXPECT_EQ("127.0.0.1", XmlText(servers, "/Connection/IPAdress"));
    EXPECT_EQ(kBuildNoBuildInfo, ApplyBuildInfoToClient((home.path() / "none.xml").string(), client.string(), ""));
}

} // namespace
