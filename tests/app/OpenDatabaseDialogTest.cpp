/*
 * Drives the dialog that chooses or creates a database, with scripted answers in place of a user
 * and fake services in place of the recent-databases file. Some tests run the whole choice through
 * ChooseDatabaseToOpen. Others build a VOpenDatabaseDialog, call PreOpen to fill its variables,
 * and then send object events as if a button had been pressed. Results come back through the path
 * and create references, the dialog's variables and the shared TheOpenDatabaseRequest. Scripted
 * steps are used up in the order they are pushed, so that order must match the order in which the
 * dialogs appear.
 */
#include "app/OpenDatabaseDialog.h"

#include "app/services/DatabaseServices.h"
#include "framework/core/VSystem.h"
#include "framework/files/FileTypeTable.h"
#include "framework/files/VMacResFile.h"
#include "framework/text/IndexedStrings.h"

#include "tests/app/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using dbtest::DatabaseFixture;

// An ofstream creates no folders, so the missing ones are made first.
void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// A ".7QB" ending is replaced whatever its case, while any other ending is kept and ".7QD" is
// added after it: Base.x becomes Base.x.7QD.
TEST(OpenDatabaseNames, DataFileNamesFollowTheStructure)
{
    struct Case {
        const char* structure;
        const char* data;
    } cases[] = {
        { "/d/Base.7QB", "/d/Base.7QD" }, { "/d/Base", "/d/Base.7QD" }, { "/d/Base.x", "/d/Base.x.7QD" },
        { "/d/base.7qb", "/d/base.7QD" }, { "", ".7QD" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataFileNameFor(c.structure), c.data) << c.structure;
}

// The limit counts the file name with its extension but not the folder. 26 letters and ".7QB" make
// 30, so the cut at 26 takes the whole extension; 22 letters and ".7QB" make exactly 26 and stay.
TEST(OpenDatabaseNames, LongNamesAreCutTo26Characters)
{
    const std::string thirty = "/d/" + std::string(26, 'a') + ".7QB";
    EXPECT_EQ(LimitDatabaseFileName(thirty), "/d/" + std::string(26, 'a'));
    const std::string short26 = "/d/" + std::string(22, 'b') + ".7QB";
    EXPECT_EQ(LimitDatabaseFileName(short26), short26);
}

// The recent-databases document, as the fakes see it.
struct Recent {
    // What the fake reader answers; the tests fill it before the dialog opens.
    std::vector<RecentDatabase> items;
    // What the code under test asked to add. It is kept apart from items, so an addition does not
    // show up in a later read.
    std::vector<RecentDatabase> added;
    int saves = 0;
};
Recent gRecent;
// The fakes ignore the document they are passed and work on gRecent, so this pointer serves as a
// handle and is not read as a real document.
RecentDatabasesDocument* const kDocument = reinterpret_cast<RecentDatabasesDocument*>(&gRecent);

class OpenDatabaseDialogTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        // gRecent is shared by all the tests here, so the entries and counts of the one before are
        // cleared.
        gRecent = Recent {};
        gDatabaseServices.OpenRecentDatabasesFile = [] { return kDocument; };
        gDatabaseServices.ReadRecentItems = [](RecentDatabasesDocument*) { return gRecent.items; };
        gDatabaseServices.AddRecentItem = [](RecentDatabasesDocument*, const RecentDatabase& item) {
            gRecent.added.push_back(item);
        };
        gDatabaseServices.SaveRecentDatabasesFile = [](RecentDatabasesDocument*) { ++gRecent.saves; };
    }
};

// The start values differ from what a cancel leaves, so the test sees that the path is really
// cleared. No step is pushed, and the form then counts as cancelled.
TEST_F(OpenDatabaseDialogTest, CancellingLeavesNothingChosen)
{
    std::string path = "stale";
    uint8_t create = 7;
    EXPECT_FALSE(ChooseDatabaseToOpen(path, create, 0));
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(DialogScript().LastFormName(), kOpenDatabaseForm);
    EXPECT_FALSE(OpenDatabaseDialogExists());
    // Accepting with an empty result counts as cancelled too.
    DialogScript().Push(DialogScriptStep::Form(kOpenDatabaseForm, { { "bNewDatabase", "2" }, { "dbw_path", "" } }));
    EXPECT_FALSE(ChooseDatabaseToOpen(path, create, 0));
}

TEST_F(OpenDatabaseDialogTest, TheListShowsStoredAndAbsoluteDataPaths)
{
    const std::string base = MakeStructure("db/Base.7QB", false);
    const std::string gone = (m_dir / "db/Gone.7QB").string();
    // The same structure comes twice with different second values. It is listed once, and the
    // first entry's 1 is the one that shows in "_base_type".
    gRecent.items = { { base, 1 }, { gone, 0 }, { base, 0 } };
    // The stored path is relative, with colons between its parts. Seen from the structure's folder
    // db it becomes db/Data/Main.7QD, which is what the second data column must show.
    gDatabaseServices.ReadStoredDataFilePath = [](int16_t) { return std::string(":Data:Main.7QD"); };
    gDatabaseServices.DatabaseKind = [](const std::string&) -> int32_t { return 1; };
    std::string result;
    uint8_t create = 0;
    VOpenDatabaseDialog dialog(result, create, 2);
    ASSERT_TRUE(dialog.PreOpen());
    DialogVariables& v = dialog.Variables();
    // Each column is one string with "\r" between its rows, and a row has the same position in
    // every column. The missing structure has no data file, so the data columns end in "\r" with
    // an empty second row.
    EXPECT_EQ(v["_base_name"], "Base.7QB\rGone.7QB");
    EXPECT_EQ(v["_base_data"], ":Data:Main.7QD\r");
    EXPECT_EQ(v["_base_data2"], (m_dir / "db/Data/Main.7QD").string() + "\r");
    EXPECT_EQ(v["_base_type"], "1\r0");
    EXPECT_EQ(v["_base_nature"], "1\r3") << "a missing structure is of kind 3";
    EXPECT_EQ(v["nodb_startup_page"], "2");
    EXPECT_EQ(v["odb_mode_ouverture"], "1");
    // The creation options start on, and are written to the preferences file.
    EXPECT_EQ(v["chkFolder"], "1");
    // Starts at 0, so the 1 read back must have come from the file.
    uint8_t stored = 0;
    EXPECT_EQ(ReadResourceData('b' << 24 | 'p' << 16 | 'r' << 8 | 'f', kCreateFolderOption, &stored, 1, false), noErr);
    EXPECT_EQ(stored, 1);
    // The variable is changed first, as a click would do, and the event then makes the dialog
    // write the option.
    v["chkFolder"] = "0";
    dialog.ObjectEvent("chkFolder", 1);
    EXPECT_FALSE(ReadCreationOption(kCreateFolderOption));
}

TEST_F(OpenDatabaseDialogTest, AnotherStructureIsAddedToTheRecentListAndSaved)
{
    const std::string other = MakeStructure("Other.7QB", false);
    // The form is left by its "bOther" button, which brings up the file dialog that the next step
    // answers.
    DialogScript().Push(DialogScriptStep::Form(kOpenDatabaseForm, {}, "bOther"));
    DialogScript().Push(DialogScriptStep::Open({ other }));
    std::string path;
    // Starts at 1 to show that opening an existing structure sets it to 0.
    uint8_t create = 1;
    ASSERT_TRUE(ChooseDatabaseToOpen(path, create, 0));
    EXPECT_EQ(path, other);
    EXPECT_EQ(create, 0);
    ASSERT_EQ(gRecent.added.size(), 1u);
    EXPECT_EQ(gRecent.added[0].path, other);
    EXPECT_EQ(gRecent.saves, 1);
    EXPECT_EQ(TheOpenDatabaseRequest().runMode, 1);
}

TEST_F(OpenDatabaseDialogTest, ANewDatabaseGoesIntoAFolderOfItsOwn)
{
    // The folder Base is already taken, so the new database must go into Base1. The structure and
    // its data file both land there, although the save dialog named a path beside the folder.
    fs::create_directories(m_dir / "Base");
    DialogScript().Push(DialogScriptStep::Form(kOpenDatabaseForm, { { "bNewDatabase", "1" } }));
    DialogScript().Push(DialogScriptStep::Save((m_dir / "Base.7QB").string()));
    std::string path;
    uint8_t create = 0;
    ASSERT_TRUE(ChooseDatabaseToOpen(path, create, 1));
    EXPECT_EQ(create, 1);
    EXPECT_EQ(path, (m_dir / "Base1" / "Base.7QB").string());
    EXPECT_TRUE(fs::is_directory(m_dir / "Base1"));
    EXPECT_EQ(TheOpenDatabaseRequest().dataFile, (m_dir / "Base1" / "Base.7QD").string());
    // The next number each time the folder is there.
    EXPECT_EQ(MakeDatabaseFolder((m_dir / "Base").string()), (m_dir / "Base2" / "Base").string());
}

TEST_F(OpenDatabaseDialogTest, AcceptingAMissingStructureKeepsTheDialog)
{
    const std::string base = MakeStructure("Base.7QB", false);
    // The first answer names a structure that is not on disk, so the form must come up again and
    // take the second answer.
    DialogScript().Push(DialogScriptStep::Form(kOpenDatabaseForm, { { "bNewDatabase", "0" },
                                                                    { "base_struct_file", (m_dir / "No.7QB").string() } }));
    DialogScript().Push(DialogScriptStep::Form(kOpenDatabaseForm, { { "bNewDatabase", "0" }, { "base_struct_file", base } }));
    std::string path;
    uint8_t create = 0;
    ASSERT_TRUE(ChooseDatabaseToOpen(path, create, 0));
    EXPECT_EQ(path, base);
    // With no step left over, both answers were used, so the first one did not end the dialog.
    EXPECT_EQ(DialogScript().Pending(), 0u);
}

TEST_F(OpenDatabaseDialogTest, ANewDataFileIsStoredWithItsStructure)
{
    const std::string base = MakeStructure("Base.7QB", false);
    // Static, so that the lambda below can reach it without a capture. It outlives a single case
    // and is cleared for each.
    static std::vector<std::string> stored;
    stored.clear();
    gDatabaseServices.WriteStoredDataFilePath = [](int16_t ref, const std::string& path) {
        // A reference number of 0 or less marks the text, so the comparison with the plain path
        // fails if the structure's file was not open for the write.
        stored.push_back(path + (ref > 0 ? "" : " without its file"));
    };
    gRecent.items = { { base, 0 } };
    const std::string data = (m_dir / "Other.7QD").string();
    struct Case {
        const char* what;
        std::vector<DialogScriptStep> steps;
        std::string requested;     // the data file requested for the opening
        size_t stores;
    } cases[] = {
        { "a new data file", { DialogScriptStep::PressButton(DialogKind::OpenFile), DialogScriptStep::Save(data) }, data,
          1 },
        { "an existing one", { DialogScriptStep::Open({ data }) }, "", 1 },
        { "nothing chosen", { DialogScriptStep::Cancel(DialogKind::OpenFile) }, "", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stored.clear();
        DialogScript().Reset();
        for (const DialogScriptStep& step : c.steps)
            DialogScript().Push(step);
        std::string result;
        uint8_t create = 0;
        VOpenDatabaseDialog dialog(result, create, 0);
        ASSERT_TRUE(dialog.PreOpen());
        // The old value must be replaced in both cases that store something: by the new path for a
        // new file, by an empty one for an existing file.
        TheOpenDatabaseRequest().dataFile = "stale";
        dialog.Variables()["base_struct_file"] = base;
        dialog.ObjectEvent("bChooseData", 1);
        EXPECT_EQ(stored.size(), c.stores);
        if (c.stores) {
            EXPECT_EQ(stored[0], data);
            EXPECT_EQ(dialog.Variables()["base_data_file"], data);
            EXPECT_EQ(dialog.Variables()["_base_data"], data);
            EXPECT_EQ(TheOpenDatabaseRequest().dataFile, c.requested);
        }
    }
}

TEST_F(OpenDatabaseDialogTest, AMissingArchiveHandsItsPathsToTheNextOne)
{
    // a2.9BK is left out on purpose: it is in the list of archives but not on disk.
    for (const char* name : { "a1.9BK", "a3.9BK" })
        Touch(m_dir / name);
    static std::vector<std::string> archives;
    archives = { (m_dir / "a1.9BK").string(), (m_dir / "a2.9BK").string(), (m_dir / "a3.9BK").string() };
    gDatabaseServices.ReadBackupPathLists = [](std::vector<std::string>& a, std::vector<std::string>& s,
                                               std::vector<std::string>& d) {
        a = archives;
        s = { "/x/S1.7QB", "/x/S2.7QB" };
        d = { "/x/S1.7QD", "/x/S2.7QD" };
    };
    gDatabaseServices.ReadArchiveCatalogue = [](const std::string&, std::vector<std::string>& c) {
        c = { "S2.7QB", "S2.7QD" };
        return true;
    };
    std::string result;
    uint8_t create = 0;
    VOpenDatabaseDialog dialog(result, create, 0);
    ASSERT_TRUE(dialog.PreOpen());
    DialogVariables& v = dialog.Variables();
    // The rows run from the last archive to the first. a3 takes the last structure, S2; a2 would
    // take S1 but is gone, so S1 passes to a1. Dropping a2 together with its paths would leave a1
    // without a structure.
    EXPECT_EQ(v["_basek_pbackup"], archives[2] + "\r" + archives[0]);
    EXPECT_EQ(v["_basek_structure"], "/x/S2.7QB\r/x/S1.7QB");
    EXPECT_EQ(v["_basek_name"], "S2.7QB\rS1.7QB");
    // The first row is chosen from the start, so its archive's path and contents are already
    // filled in and the restore button is enabled.
    EXPECT_EQ(v["9BK_path"], archives[2]);
    EXPECT_EQ(v["_odb_bckp_content"], "S2.7QB\rS2.7QD");
    EXPECT_EQ(v["bChooseBackup.enabled"], "1");
}

TEST_F(OpenDatabaseDialogTest, RestoreResultsAreReported)
{
    Touch(m_dir / "a.9BK");
    // Fetches the expected text from the shipped list, so the test follows the resource and does
    // not repeat its wording.
    auto item = [](int16_t n) {
        Str255 text = { 0 };
        GetIndexedString(text, 3100, n);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    };
    struct Case {
        const char* what;
        int32_t result;
        const char* archive;
        int16_t item; // of list 3100; 0: no alert
    } cases[] = {
        { "cancelled", 218, "a.9BK", 0 },
        { "restored", 0, "a.9BK", 80 },
        { "failed", 5, "a.9BK", 83 },
        { "no restore in the program", kRestoreNotAvailable, "a.9BK", 84 },
        { "the archive is gone", 0, "gone.9BK", 83 },
    };
    for (const Case& c : cases) {
        static int32_t answer;
        // The lambda below has no capture and reads the static, so the value is set anew for each
        // case.
        answer = c.result;
        gDatabaseServices.RunRestoreDialog = [](const std::string&) { return answer; };
        // Also forgets the last form shown; an alert from the case before could otherwise pass for
        // one of this case.
        DialogScript().Reset();
        std::string result;
        uint8_t create = 0;
        VOpenDatabaseDialog dialog(result, create, 0);
        dialog.Variables()["9BK_path"] = (m_dir / c.archive).string();
        dialog.ObjectEvent("bChooseBackup", 3);
        // A cancelled restore shows no alert. An archive that is missing gives the failure text,
        // item 83, even though the service here would answer 0.
        EXPECT_EQ(DialogScript().LastFormName() == "attention", c.item != 0) << c.what;
        if (c.item != 0) {
            // An empty text would equal an empty message and let the next check pass without
            // proving anything.
            ASSERT_FALSE(item(c.item).empty()) << "list 3100 is shipped with item " << c.item;
            EXPECT_EQ(DialogScript().LastFormVariables().at("mess0"), item(c.item)) << c.what;
        }
    }
    // Until the restore is built, its service answers that it is not available.
    EXPECT_EQ(DatabaseServices {}.RunRestoreDialog("x.9BK"), kRestoreNotAvailable);
}

} // namespace

// The file dialogs take their types from the program's own filters, through the
// application file and the file-type table as the start loads them.
class OpenDatabaseFiltersTest : public OpenDatabaseDialogTest {
protected:
    // The base fixture comes first because it fills m_programFiles. The application file must be
    // in its global before the file types are loaded, since they are read through it.
    void SetUp() override
    {
        OpenDatabaseDialogTest::SetUp();
        m_application = std::make_unique<VMacResFile>(m_programFiles.back());
        m_application->SetSearchChain(true);
        m_saved = gApplicationResFile;
        gApplicationResFile = m_application.get();
        m_system.LoadFileTypeMaps();
    }
    void TearDown() override
    {
        // Runs in the reverse order of SetUp: the types go first, then the global stops pointing
        // at m_application, and after that the file object is destroyed.
        ResetFileTypes();
        gApplicationResFile = m_saved;
        m_application.reset();
        OpenDatabaseDialogTest::TearDown();
    }
    // Owns the file while gApplicationResFile holds a plain pointer to it.
    std::unique_ptr<VMacResFile> m_application;
    VResourceFile* m_saved = nullptr;
    VSystem m_system;
};

TEST_F(OpenDatabaseFiltersTest, EachDialogOffersTheTypesOfItsResource)
{
    const std::string base = MakeStructure("Base.7QB", false);
    struct Case {
        const char* object;
        DialogScriptStep step;
        const char* title;
        std::string filter;
    } cases[] = {
        { "bOther", DialogScriptStep::Cancel(DialogKind::OpenFile), "Open a database",
          "Structure files (*.7qb;*.7qc)\0*.7QB;*.7QC\0\0"s },
        { "bChooseData", DialogScriptStep::Cancel(DialogKind::OpenFile), "Choose a data file",
          "Data files (*.7qd)\0*.7QD\0\0"s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        DialogScript().Reset();
        DialogScript().Push(c.step);
        std::string result;
        uint8_t create = 0;
        VOpenDatabaseDialog dialog(result, create, 0);
        ASSERT_TRUE(dialog.PreOpen());
        dialog.Variables()["base_struct_file"] = base;
        // The scripted cancel closes the file dialog at once, but its request stays recorded and
        // can be compared.
        dialog.ObjectEvent(c.object, 1);
        const FileDialogRequest& request = DialogScript().LastFileRequest();
        EXPECT_EQ(request.kind, DialogKind::OpenFile);
        EXPECT_EQ(request.title, c.title);
        EXPECT_EQ(request.filterText, c.filter);
    }
    // The data file's save dialog, after the extra choice.
    DialogScript().Reset();
    // Two file dialogs follow each other here, and the last request is the save dialog's. Its
    // proposed name, Base.7QD, is made from the structure's name.
    DialogScript().Push(DialogScriptStep::PressButton(DialogKind::OpenFile));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::SaveFile));
    std::string result;
    uint8_t create = 0;
    VOpenDatabaseDialog dialog(result, create, 0);
    ASSERT_TRUE(dialog.PreOpen());
    dialog.Variables()["base_struct_file"] = base;
    dialog.ObjectEvent("bChooseData", 1);
    EXPECT_EQ(DialogScript().LastFileRequest().kind, DialogKind::SaveFile);
    EXPECT_EQ(DialogScript().LastFileRequest().title, "New data file");
    EXPECT_EQ(DialogScript().LastFileRequest().filterText, "Data file (*.7qd)\0*.7QD\0\0"s);
    EXPECT_EQ(DialogScript().LastFileRequest().proposedName, "Base.7QD");
}

TEST_F(OpenDatabaseFiltersTest, ANewStructureIsAskedForWithTheStructureFilter)
{
    // With the folder option off, the chosen path is used as it is; with it on, the database would
    // be moved into a folder New of its own and the path would differ.
    WriteCreationOption(kCreateFolderOption, false);
    const std::string chosen = (m_dir / "New.7QB").string();
    DialogScript().Push(DialogScriptStep::Form(kOpenDatabaseForm, { { "bNewDatabase", "1" } }));
    DialogScript().Push(DialogScriptStep::Save(chosen));
    std::string path;
    uint8_t create = 0;
    ASSERT_TRUE(ChooseDatabaseToOpen(path, create, 0));
    EXPECT_EQ(path, chosen);
    EXPECT_EQ(create, 1);
    EXPECT_EQ(DialogScript().LastFileRequest().title, "New database");
    EXPECT_EQ(DialogScript().LastFileRequest().filterText, "Structure file (*.7qb)\0*.7QB\0\0"s);
}
