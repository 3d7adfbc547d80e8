// The build dialog run with scripted answers over a small structure: its enabling,
// the stored forms of chosen folders, the engine checks and their numbers, the input
// checks of a build, the save without a build, the second request, and a whole build.
#include "tests/design/builder/BuilderFixture.h"

#include "design/builder/BuildDialog.h"
#include "design/builder/BuildTexts.h"
#include "host/DialogProvider.h"

#include <gtest/gtest.h>

namespace {

using namespace builder_test;

// Plays whole sessions of the build dialog without a screen: a test queues answers, opens the
// dialog, then reads back what each round showed and what reached the disk. Click and the folder
// steps fill one script shared through DialogScript(), and Open() runs the dialog until that
// script ends it by a cancel or a finished build. Answers are used in the order queued, so they
// must all be pushed before Open(). A form answer counts as a round and a folder answer does not,
// which matters wherever rounds are indexed. Other tests call the folder and engine checks
// directly, with no dialog.
class BuildDialogTest : public BuilderFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the structure, the folder and the settings path
        // below are all built on its directories.
        BuilderFixture::SetUp();
        // The script outlives a single test, so steps and recorded rounds left by an earlier one
        // are dropped before anything is queued.
        DialogScript().Reset();
        MakeStructure();
        // The folder carries its closing separator, the form in which the tests expect folders to
        // be shown and compared.
        folder = base.string() + "/";
        settings = fs::path(BuildSettingsPath(folder));
    }
    void TearDown() override
    {
        // Pending steps must be counted before Reset() empties the script. A step left over means
        // the dialog ended earlier than the test planned, or did not ask the question.
        EXPECT_EQ(0u, DialogScript().Pending()) << "every scripted answer was asked for";
        DialogScript().Reset();
        BuilderFixture::TearDown();
    }
    static void Click(const std::string& object, DialogVariables entered = {})
    {
        // Queues one round's answer: the values typed or ticked, together with the object clicked.
        // Nothing reaches the dialog until Open() runs.
        DialogScript().Push(DialogScriptStep::Form(kBuildDialogForm, std::move(entered), object));
    }
    int16_t Open()
    {
        // The result tells how the session ended: kBuildCancelled when it was left by a cancel,
        // even after a save, and 0 when a build went through.
        BuildContext context;
        context.structurePath = structure;
        context.engineTree = (home.path() / "Engine").string();
        return OpenBuildDialog(context);
    }
    // The state of an object in the round `round` (from 0) of this run.
    static std::string Enabled(size_t round, const std::string& object)
    {
        // Reads the variables recorded for that round. A round that was not reached gives "no
        // round" and an object without a recorded state gives "?", so either one fails a
        // comparison with "0" or "1" and names its cause instead of throwing.
        const auto& rounds = DialogScript().FormRounds();
        if (round >= rounds.size())
            return "no round";
        const auto it = rounds[round].find(object + kFormEnabledSuffix);
        return it == rounds[round].end() ? "?" : it->second;
    }
    // A resource file copy whose signature mark is `signature` (own version 1).
    static void MarkResourceFile(const fs::path& file, uint16_t signature)
    {
        // The current resource file is shared state: adding a resource names no file, so the copy
        // has to be made current first, and the caller's file is put back at the end.
        const int16_t saved = TbResFileGetCurrent();
        const int16_t ref = TbResFileOpenByName(file.string(), kTbResPermReadWrite);
        // A fatal assertion in a helper leaves the helper alone. The calling test runs on, with
        // the file unmarked.
        ASSERT_NE(kTbResNoFile, ref);
        TbResFileSetCurrent(ref);
        // The signature is stored high byte first, whatever the byte order of the machine: 0x0102
        // would become the bytes 01 02.
        Handle sig = TbHandleNew(2);
        (*sig)[0] = char(signature >> 8);
        (*sig)[1] = char(signature & 0xFF);
        TbResourceAdd(sig, "7QSG"_os, 0, reinterpret_cast<ConstStringPtr>("\x00"));
        Handle id = TbHandleNew(4);
        (*id)[0] = 1;
        (*id)[1] = 'E';
        (*id)[2] = 0;
        (*id)[3] = 1;
        // The signature also serves as this resource's number, which ties the two resources
        // together. It has to fit a signed 16-bit number to stay positive; 0x4545 is 17733 and
        // does.
        TbResourceAdd(id, "7QID"_os, int16_t(signature), reinterpret_cast<ConstStringPtr>("\x00"));
        TbResFileClose(ref);
        // Restored after the close, so that the closed copy cannot be left as the current file.
        TbResFileSetCurrent(saved);
    }

    std::string folder;
    fs::path settings;
};

// Each round records the state before its own answer is applied, so the effect of a click shows
// one round later. Round 0 is the state loaded from the settings, round 1 follows the tick of
// cbMAJClient, round 2 the untick of cbDBClientServer, and round 3 the tick of cbBuildCompiled;
// the cancel answers round 3.
TEST_F(BuildDialogTest, TheClientServerSwitchesEnableTheirOptionsAndTheBuildButton)
{
    // The server key alone makes the dialog open with client/server on, which is why bCompile is
    // already enabled in round 0.
    WriteSettings(settings, { { "BuildApplicationName", "Shop" }, { "CS/BuildServerApplication", "True" } });
    Click("cbMAJClient", { { "cbMAJClient", "1" } });
    Click("cbDBClientServer", { { "cbDBClientServer", "0" } });
    Click("cbBuildCompiled", { { "cbBuildCompiled", "1" } });
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    // Taken after the settings are written and before the dialog opens, so the comparison at the
    // end covers the whole session.
    const std::string before = FileText(settings);
    EXPECT_EQ(kBuildCancelled, Open());

    // Client/server on, upgradeable clients off: the Mac client waits for them.
    EXPECT_EQ("1", Enabled(0, "cbServer"));
    EXPECT_EQ("1", Enabled(0, "bFindWinClientFolder"));
    EXPECT_EQ("0", Enabled(0, "cbClientMac"));
    EXPECT_EQ("0", Enabled(0, "bFindMacClientFolder"));
    EXPECT_EQ("1", Enabled(0, "bCompile"));
    EXPECT_EQ("1", Enabled(1, "cbClientMac"));
    EXPECT_EQ("1", Enabled(1, "bFindMacClientFolder"));
    // Client/server off and no other target: nothing of it, and nothing to build.
    for (const char* object : { "cbMAJClient", "cbServer", "cbClientWin", "cbClientMac", "bFindServerFolder",
                                "bFindWinClientFolder", "bFindMacClientFolder", "bCompile" })
        EXPECT_EQ("0", Enabled(2, object)) << object;
    EXPECT_EQ("1", Enabled(3, "bCompile")) << "the compiled structure is a target";
    // No stand-alone engine chosen: no stand-alone application.
    EXPECT_EQ("0", Enabled(0, "cbBuildApp"));
    EXPECT_EQ("0", Enabled(0, "bFindEngineFolder"));
    EXPECT_EQ(before, FileText(settings)) << "a cancelled dialog writes nothing";
}

// Each case gives a chosen folder and the form expected in the settings. If the structure lies in
// /t/Shop/, then /t/Shop/Out/Final/ is kept as Out/Final/, while /t/Shop2/ keeps its full path:
// the match has to end at a separator, since /t/Shop is also the beginning of /t/Shop2. A folder
// chosen without its closing separator counts as the same folder.
TEST_F(BuildDialogTest, AChosenFolderIsStoredRelativeInsideTheStructuresFolderElseAbsolute)
{
    const struct {
        const char* name;
        std::string chosen;
        bool relative;
        std::string stored;
    } cases[] = {
        { "the structure's own folder", folder, true, "" },
        { "the same without its separator", base.string(), true, "" },
        { "a folder inside it", folder + "Out/Final/", true, "Out/Final/" },
        { "a sibling whose name begins like it", base.string() + "2/", false, base.string() + "2/" },
        { "the folder above it", home.path().string() + "/", false, home.path().string() + "/" },
        { "another volume", "/mnt/other/", false, "/mnt/other/" },
    };
    for (const auto& c : cases) {
        const BuildDialogState::Folder f = StoredFolderOf(folder, c.chosen);
        EXPECT_EQ(c.relative, f.relative) << c.name;
        EXPECT_EQ(c.stored, f.stored) << c.name;
        // An empty destination is the structure's folder, as the build reads it.
        const std::string read = f.relative && f.stored.empty() ? folder : ResolveBuildFolder(folder, f.stored);
        EXPECT_EQ(read, f.shown) << c.name << ": the stored form reads back as the folder shown";
    }
}

// The form rounds are 0 destination, 1 engine, 2 server, 3 Windows client, 4 save and 5 cancel;
// each folder answer falls between two of them. The cancel after bApply does not undo the save,
// although the session still returns kBuildCancelled.
TEST_F(BuildDialogTest, SaveWritesTheChosenFoldersAndBuildsNothing)
{
    const fs::path other = home.path() / "Elsewhere";
    MakeEngine(other);
    // This folder stays empty, with no engine in it, and its path is stored all the same: choosing
    // a folder does not depend on its check.
    fs::create_directories(base / "Engines" / "Server");
    Click("bFindDestFolder");
    DialogScript().Push(DialogScriptStep::Folder(folder));
    Click("bFindEngineFolder", { { "cbApplication", "1" } });
    // Given without a closing separator; the settings and the next opening are expected to show it
    // with one.
    DialogScript().Push(DialogScriptStep::Folder(other.string()));
    Click("bFindServerFolder", { { "cbDBClientServer", "1" } });
    DialogScript().Push(DialogScriptStep::Folder((base / "Engines" / "Server").string()));
    Click("bFindWinClientFolder");
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Folder));
    Click("bApply", { { "fAppName", "Shop" }, { "cbBuildCompiled", "1" }, { "vCurrentVers", "7" } });
    Click("bCancel");
    EXPECT_EQ(kBuildCancelled, Open());

    const std::string k = std::string(kBuildKeys);
    EXPECT_EQ("", XmlText(settings, k + "BuildWinDestFolder"));
    // XmlText gives an empty string both for an empty element and for an absent one, so the raw
    // text is searched to tell them apart.
    EXPECT_NE(std::string::npos, FileText(settings).find("BuildWinDestFolder")) << "an empty destination is kept";
    EXPECT_EQ(other.string() + "/", XmlText(settings, k + "SourcesFiles/RuntimeVL/RuntimeVLWinFolder"));
    EXPECT_EQ("Engines/Server/", XmlText(settings, k + "SourcesFiles/CS/ServerWinFolder"));
    EXPECT_EQ("", XmlText(settings, k + "SourcesFiles/CS/ClientWinFolderToWin")) << "a cancelled choice changes nothing";
    EXPECT_EQ("Shop", XmlText(settings, k + "BuildApplicationName"));
    EXPECT_EQ("True", XmlText(settings, k + "BuildCompiled"));
    EXPECT_EQ("7", XmlText(settings, k + "CS/CurrentVers"));
    EXPECT_FALSE(fs::exists(base / "Compiled Database")) << "saving builds nothing";
    EXPECT_FALSE(fs::exists(base / "Preferences" / "BuildApp" / "BuildApp.log.xml"));

    // The engine checked when it was chosen: the stand-alone application may be built.
    const auto& rounds = DialogScript().FormRounds();
    // The engine is chosen in answer to round 1, so round 2 is the first that can show the result
    // of its check. The size is asserted first because the next line indexes the rounds.
    ASSERT_GE(rounds.size(), 3u);
    EXPECT_EQ("1", rounds[2].at("vIsPathEngineOK"));
    EXPECT_EQ("1", Enabled(2, "cbBuildApp"));

    // The next opening shows what was saved.
    DialogScript().Reset();
    Click("bCancel");
    EXPECT_EQ(kBuildCancelled, Open());
    const DialogVariables& shown = DialogScript().LastFormVariables();
    EXPECT_EQ(folder, shown.at("fDestFolder"));
    EXPECT_EQ(other.string() + "/", shown.at("fEngineFolder"));
    EXPECT_EQ((base / "Engines" / "Server").string() + "/", shown.at("fServerFolder"));
    EXPECT_EQ("1", shown.at("vIsPathEngineOK"));
    EXPECT_EQ("7", shown.at("vCurrentVers"));
}

// The same defect gives different numbers depending on the engine asked for: the empty folder is
// 16 for the stand-alone engine and 67 for the server, and the folder without its resource file is
// 16 for the first and -50 for the server and the Windows client. Callers therefore cannot treat
// the numbers as one shared list of causes.
TEST_F(BuildDialogTest, EachEngineCheckGivesItsNumber)
{
    const fs::path good = home.path() / "Good";
    MakeEngine(good);
    const fs::path bare = home.path() / "Bare";
    MakeEngine(bare);
    // Everything else of the engine stays in place, so this case differs from the good one by the
    // resource file alone.
    fs::remove(bare / "share" / "7q" / "Res7Q.RSR");
    const fs::path empty = home.path() / "Empty";
    fs::create_directories(empty);
    const fs::path marked = home.path() / "Marked";
    MakeEngine(marked);
    MarkResourceFile(marked / "share" / "7q" / "Res7Q.RSR", 0x4545);
    const fs::path app = home.path() / "Client.app";
    fs::create_directories(app);
    const fs::path noPlist = home.path() / "NoPlist.app";
    fs::create_directories(noPlist / "Contents");
    // Makes a bundle folder with the given text as its Contents/Info.plist and returns the
    // folder's path, ready for CheckMacClientEngine.
    auto plist = [&](const char* name, const std::string& body) {
        const fs::path p = home.path() / name;
        fs::create_directories(p / "Contents");
        testsupport::WriteFileBytes(p / "Contents" / "Info.plist", std::vector<uint8_t>(body.begin(), body.end()));
        return p.string();
    };
    // The document type names a DTD no one may fetch: it is never read.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist SYSTEM \"http://127.0.0.1:9/PropertyList-1.0.dtd\">\n";
    const std::string right = plist("Right.APP", head + "<plist version=\"1.0\"><dict><key>CFBundleName</key>"
                                                        "<string>Client</string><key>CFBundleIdentifier</key><string>" +
                                                        kMacClientBundleIdentifier + "</string></dict></plist>");
    const std::string wrong = plist("Wrong.app", head + "<plist><dict><key>CFBundleIdentifier</key>"
                                                        "<string>com.example.other</string></dict></plist>");
    // Cut off inside a tag, so the text cannot be parsed to its end. It must give 64, the same as
    // a wrong identifier, and not the -43 of an absent file.
    const std::string damaged = plist("Damaged.app", "<plist><dict><key>CFBundleIdentifier</key><str");
    // An external entity that would give the right identifier, were it read.
    const fs::path idFile = home.path() / "id.txt";
    // The range ends at strlen, which leaves out the closing zero: the file holds exactly the
    // identifier.
    testsupport::WriteFileBytes(idFile, std::vector<uint8_t>(kMacClientBundleIdentifier,
                                                             kMacClientBundleIdentifier + std::strlen(kMacClientBundleIdentifier)));
    // If the parser followed the entity, the identifier would match and the check would give 0.
    // The expected 64 shows that the file was left unread.
    const std::string entity =
        plist("Entity.app", "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY id SYSTEM \"file://" + idFile.string() +
                                "\">]><plist><dict><key>CFBundleIdentifier</key><string>&id;"
                                "</string></dict></plist>");

    const struct {
        const char* name;
        int16_t (*check)(const std::string&);
        std::string folder;
        int16_t expected;
    } cases[] = {
        { "stand-alone: none named", CheckStandaloneEngine, "", 16 },
        { "stand-alone: no program", CheckStandaloneEngine, empty.string(), 16 },
        { "stand-alone: no resource file", CheckStandaloneEngine, bare.string(), 16 },
        { "stand-alone: another version", CheckStandaloneEngine, marked.string(), 26 },
        { "stand-alone: the program's own build", CheckStandaloneEngine, good.string(), 0 },
        { "server: no program", CheckServerEngine, empty.string(), 67 },
        { "server: no resource file", CheckServerEngine, bare.string(), -50 },
        { "server: good", CheckServerEngine, good.string(), 0 },
        { "Windows client: none named", CheckWinClientEngine, "", 65 },
        { "Windows client: no resource file", CheckWinClientEngine, bare.string(), -50 },
        { "Windows client: good", CheckWinClientEngine, good.string(), 0 },
        { "Mac client: none named", CheckMacClientEngine, "", 66 },
        { "Mac client: a bundle without Contents", CheckMacClientEngine, app.string(), 64 },
        { "Mac client: no Info.plist", CheckMacClientEngine, noPlist.string(), -43 },
        { "Mac client: another identifier", CheckMacClientEngine, wrong, 64 },
        { "Mac client: a damaged property list", CheckMacClientEngine, damaged, 64 },
        { "Mac client: an external entity stays unread", CheckMacClientEngine, entity, 64 },
        { "Mac client: its own identifier", CheckMacClientEngine, right + "/", 0 },
        { "Mac client: a folder that is no bundle", CheckMacClientEngine, empty.string(), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, c.check(c.folder)) << c.name;
}

// Each case opens the dialog on fresh settings, tries to build and then cancels. The refusal must
// leave the settings file as it was, so the name typed in the same round is not saved either.
TEST_F(BuildDialogTest, ABuildIsRefusedWithItsAlertAndTheDialogStaysOpen)
{
    const fs::path marked = home.path() / "Marked";
    MakeEngine(marked);
    MarkResourceFile(marked / "share" / "7q" / "Res7Q.RSR", 0x4545);
    const std::map<std::string, std::string> compiled = { { "BuildCompiled", "True" } };
    const std::map<std::string, std::string> application = {
        { "BuildApplicationSerialized", "True" },
        { "SourcesFiles/RuntimeVL/RuntimeVLIncludeIt", "True" },
        { "SourcesFiles/RuntimeVL/RuntimeVLWinFolder", marked.string() },
    };
    const struct {
        const char* name;
        std::map<std::string, std::string> keys;
        std::string appName;
        int16_t text;
    } cases[] = {
        { "an empty name", compiled, "", 33 },
        { "a name that begins with ':'", compiled, ":Shop", 33 },
        { "an engine of another version", application, "Shop", 26 },
    };
    for (const auto& c : cases) {
        // Starting each case with an empty script makes the pending count and the recorded rounds
        // belong to that case. After the loop the rounds are those of the last case, the engine of
        // another version.
        DialogScript().Reset();
        WriteSettings(settings, c.keys);
        const std::string before = FileText(settings);
        Click("bCompile", { { "fAppName", c.appName } });
        Click("bCancel");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(kBuildCancelled, Open()) << c.name;
        const std::string told = ::testing::internal::GetCapturedStderr();
        // An empty text would be found in any output, and the search that follows would then prove
        // nothing.
        ASSERT_FALSE(BuilderText(c.text).empty());
        EXPECT_NE(std::string::npos, told.find(BuilderText(c.text))) << c.name << ": " << told;
        // The cancel was queued after the refused build; its being used shows that the dialog
        // asked again instead of closing.
        EXPECT_EQ(0u, DialogScript().Pending()) << c.name << ": the dialog went on to its next round";
        EXPECT_EQ(before, FileText(settings)) << c.name << ": a refused build saves nothing";
        EXPECT_FALSE(fs::exists(base / "Compiled Database")) << c.name;
        EXPECT_FALSE(fs::exists(base / "Final Application")) << c.name;
    }
    EXPECT_EQ("0", DialogScript().FormRounds()[0].at("vIsPathEngineOK"));
}

// A second request while the dialog runs: answered at once, with no round of its own.
class ReentrantProvider : public DialogProvider {
public:
    // Every kind of dialog is passed on to the script, so the queued steps are used as without
    // this provider; RunForm alone adds something.
    FileDialogAnswer RunFile(const FileDialogRequest& r) override { return DialogScript().RunFile(r); }
    FolderDialogAnswer RunFolder(const FolderDialogRequest& r) override { return DialogScript().RunFolder(r); }
    ColorDialogAnswer RunColor(const ColorDialogRequest& r) override { return DialogScript().RunColor(r); }
    PageSetupDialogAnswer RunPageSetup(const PageSetup& s) override { return DialogScript().RunPageSetup(s); }
    AlertAnswer RunAlert(const AlertRequest& r) override { return DialogScript().RunAlert(r); }
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& variables) override
    {
        // Counted before the second request is made. Were that request to run a form of its own,
        // the nested call would see 2, skip the block and not recurse, and the final count would
        // give it away.
        ++forms;
        if (forms == 1) {
            // Asked from inside RunForm, because the dialog counts as open while its form is
            // running.
            openWhileOpen = BuildDialogIsOpen();
            second = OpenBuildDialog();
        }
        return DialogScript().RunForm(name, variables);
    }
    int forms = 0;
    bool openWhileOpen = false;
    int16_t second = -1;
};

TEST_F(BuildDialogTest, ASecondRequestOnlyBringsTheOpenDialogForward)
{
    ReentrantProvider provider;
    // The provider lives on this test's stack, so the former one must be back before the test
    // returns. No fatal assertion stands in between that could skip the restoring.
    DialogProvider* previous = DialogProviderInstall(&provider);
    Click("bCancel");
    EXPECT_EQ(kBuildCancelled, Open());
    DialogProviderInstall(previous);
    EXPECT_TRUE(provider.openWhileOpen);
    EXPECT_EQ(kBuildCancelled, provider.second);
    EXPECT_EQ(1, provider.forms) << "the second request ran no dialog of its own";
    EXPECT_FALSE(BuildDialogIsOpen());
}

// Three form rounds: 0 chooses the destination, 1 clicks a plug-in row, 2 builds. A finished build
// closes the dialog with 0, so no cancel is queued. The plug-in lists are single strings with one
// line for each plug-in, separated by returns, and a line has the same position in all of them.
TEST_F(BuildDialogTest, TheDialogBuildsTheCompiledStructureAndLogsBesideTheSettings)
{
    const fs::path out = home.path() / "Out";
    fs::create_directories(out);
    // Set before the dialog opens, as the lists are expected from round 1 on.
    plugins = { { "Charts", 20001, 0, "" }, { "Maps", 20002, 0, "" } };
    Click("bFindDestFolder");
    DialogScript().Push(DialogScriptStep::Folder(out.string()));
    // The value is the row, counted from 1: 2 is Maps. Its mark turns from Yes to No in round 2,
    // and its name goes into the settings as the first excluded plug-in.
    Click("lbPlugins", { { "lbPlugins", "2" } });
    Click("bCompile", { { "fAppName", "Shop" }, { "cbBuildCompiled", "1" } });
    EXPECT_EQ(0, Open());

    EXPECT_TRUE(fs::is_regular_file(out / "Compiled Database" / "Shop.7QC"));
    EXPECT_TRUE(fs::is_regular_file(out / "Compiled Database" / "Shop.7QR"));
    const std::string k = std::string(kBuildKeys);
    EXPECT_EQ(out.string() + "/", XmlText(settings, k + "BuildWinDestFolder"));
    EXPECT_EQ("Maps", XmlText(settings, k + "ArrayExcludedPluginName/Item1")) << FileText(settings);
    // The products went to the chosen destination, but the log stays in the settings' folder.
    const fs::path log = settings.parent_path() / "BuildApp.log.xml";
    ASSERT_TRUE(fs::is_regular_file(log));
    EXPECT_NE("", XmlText(log, "/BuildApplicationLog/Log[1]/Message"));
    const auto& rounds = DialogScript().FormRounds();
    // Asserted because the lines below index the rounds up to 2.
    ASSERT_EQ(3u, rounds.size());
    EXPECT_EQ("Charts\rMaps", rounds[1].at("fPluginText"));
    EXPECT_EQ("Yes\rYes", rounds[1].at("fPluginBool"));
    EXPECT_EQ("Yes\rNo", rounds[2].at("fPluginBool")) << "a click on a row switches it";
    EXPECT_EQ("20001\r20002", rounds[2].at("fPluginID"));
}

} // namespace
