// Restore from a backup archive: over the data segments (swapped in only once the whole
// archive was read well), into a folder (every target inside it, an existing file
// replaced only when the user says so), and the road a person takes: Restore... of the
// Backup menu on a database that was changed after its backup, the next session
// opening it with the log integrated.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ApplicationWindowLoop.h"
#include "app/services/DatabaseServices.h"
#include "data/backup/Backup.h"
#include "data/backup/BackupJournal.h"
#include "data/backup/BackupSettings.h"
#include "data/backup/DataLog.h"
#include "data/backup/LogBrowser.h"
#include "data/backup/Restore.h"
#include "engine/records/RecordDelete.h"
#include "engine/services/DataFileDialogServices.h"
#include "engine/services/EntryServices.h"
#include "framework/files/VCompressStream.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileStreamCutter.h"
#include "framework/files/VFolderArchive.h"
#include "framework/files/VPath.h"
#include "host/DialogProvider.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <fstream>
#include <sstream>

namespace {

using namespace dbrun;
using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Names in these tests are UTF-8 strings while the file and stream classes take VText, so each
// path and catalog name handed to them passes through here.
VText TextOf(const std::string& utf8)
{
    VText t;
    VPath::SetUtf8(t, utf8);
    return t;
}

// An archive laid out as the writer lays it out, with catalog paths the writer never
// makes (uncompressed, no redundancy or interlacing).
void CraftArchive(const fs::path& path, const std::vector<std::pair<std::string, Bytes>>& entries)
{
    VFile file(TextOf(path.string()), 0, 0, 1);
    // The same series carries both parts of the archive: first the catalog, written through a
    // compressing stream laid over it, then the files' bytes, written to it directly.
    VFileStreamCutter series(&file, 0);
    {
        // The inner block ends the catalog stream's life before the series is opened for writing
        // again below; the two must not write at the same time.
        VCompressStream catalog(&series, 0);
        // A failed ASSERT leaves this helper but not the test that called it. The test then goes
        // on with an incomplete archive, and the failure is still recorded.
        ASSERT_EQ(catalog.OpenWriting(), kFileOK);
        catalog.PutLong(int32_t(kArchiveTag));
        catalog.PutLong(kArchiveVersion);
        catalog.PutByte(0);
        catalog.PutLong(0);
        catalog.PutLong(0);
        // The count has to match the number of entries written by the loop just below, and that
        // loop's order is also the order in which the contents follow the catalog.
        catalog.PutLong(int32_t(entries.size()));
        for (const auto& [name, data] : entries) {
            TextOf(name).WriteToStream(&catalog, 0);
            catalog.PutLong(0);
            catalog.PutLong(0);
            // The length stands here and nowhere else: the content part has a tag before each file
            // but no size. It must therefore equal the bytes put there, e.g. 5000 for an entry
            // made from 5000 'A's.
            catalog.PutLong(int32_t(data.size()));
            catalog.PutLong(0);
        }
        ASSERT_EQ(catalog.CloseWriting(true), kFileOK);
    }
    ASSERT_EQ(series.OpenWriting(), kFileOK);
    for (const auto& [name, data] : entries) {
        // One tag before each file's bytes, in catalog order, also for a file without any bytes.
        series.PutLong(int32_t(kArchiveFileTag));
        series.PutBytes(data.data(), int32_t(data.size()));
    }
    ASSERT_EQ(series.CloseWriting(true), kFileOK);
}

// Gives table 1 as text, in slot order, for comparing whole states: three new records saved as
// 100, 101, 102 give "0=100;1=101;2=102;". Since the slot number is part of the text, a record
// brought back with the right value but in another slot also makes the comparison fail. It reads
// the open database, so it must be called inside a run.
std::string AllRecords()
{
    std::string out;
    const int32_t slots = gEngineDataFile.RecordSlotCount(1);
    for (int32_t n = 0; n < slots; ++n) {
        // INT32_MIN marks a slot that gave no value, so a deleted record leaves a gap in the
        // numbers instead of an entry. A test must not store INT32_MIN itself, as that record
        // would be missing from the text.
        const int32_t v = StoredLong(n, INT32_MIN);
        if (v != INT32_MIN && !TableState(1).deleted)
            out += std::to_string(n) + "=" + std::to_string(v) + ";";
    }
    return out;
}

// Gives the tests a database in a temporary folder, with the data log and the backup started on
// top of the engine. Some tests run their body in this process with InRun; those that need a
// second session or a fresh start use RunInNewProcess with the same layers and get their results
// back through ChildReport.
class RestoreTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first: the paths below are built from its home folder.
        DatabaseRunFixture::SetUp();
        folder = home.path();
        data = folder / "Base.7QD";
        log = folder / "Base.7QL";
    }
    // The layers are listed from the bottom up, each a start and a stop function: the backup
    // stands on the data log, the log on the engine core. A new vector is returned on each call,
    // so a test can append a layer of its own without touching the other tests.
    static std::vector<UpperLayer> Layers()
    {
        return { { StartEngineCore, StopEngineCore }, { StartDataLog, StopDataLog }, { StartBackup, StopBackup } };
    }
    // In this process, the database open.
    void InRun(std::function<void()> body) { Run(body, Layers()); }

    // Set in SetUp and read inside the bodies, also in those run in another process. The log's
    // path is just a name until SelectLogFile is called with it.
    fs::path folder, data, log;
};

// The old segment keeps its bytes under its dated name (or goes), the archived one is
// in its place; an archive that cannot be read whole, or that lacks the data, leaves
// every file as it was.
TEST_F(RestoreTest, TheSegmentIsSwappedOnlyAfterTheArchiveWasReadWhole)
{
    MakeStructure();
    const fs::path live = folder / "live" / "Invoices.7QD";
    fs::create_directories(live.parent_path());
    InRun([&] {
        const Bytes archived = BytesOf(std::string(5000, 'A'));
        const Bytes current = BytesOf(std::string(4000, 'C'));
        const fs::path good = folder / "good.9BK", noData = folder / "nodata.9BK", damaged = folder / "damaged.9BK";
        // The archive also holds a structure file, with other bytes than the data segment. The
        // list of names checked after each case shows that it is not put beside the live segment.
        CraftArchive(good, { { "./Invoices.7QD::Data-   1::", archived }, { "./Invoices.7QB::StructFile::", current } });
        CraftArchive(noData, { { "./Invoices.7QB::StructFile::", archived } });
        CraftArchive(damaged, { { "./Invoices.7QD::Data-   1::", archived } });
        Bytes cut = testsupport::ReadFileBytes(damaged);
        // The catalog is at the front, so taking 100 bytes off the end leaves it in place and the
        // loss shows up late, in the reading of the contents. A restore that replaced the live
        // file before reading to the end would fail this case.
        cut.resize(cut.size() - 100);
        testsupport::WriteFileBytes(damaged, cut);

        struct Case {
            const char* what;
            fs::path archive;
            bool deleteOld;
            // 0 is success, a positive value is the exact code expected, and a negative one
            // accepts whatever code is not 0.
            int16_t result;
        };
        const Case cases[] = {
            { "renamed", good, false, 0 },
            { "deleted", good, true, 0 },
            { "no data segment", noData, false, kBackupMissing },
            { "cut archive", damaged, false, -1 },
            { "no archive", folder / "none.9BK", false, kBackupMissing },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The folder is rebuilt for each case; a dated file left by "renamed" would otherwise
            // spoil the list of names in the cases after it.
            fs::remove_all(live.parent_path());
            fs::create_directories(live.parent_path());
            testsupport::WriteFileBytes(live, current);
            // A companion file of the live segment. A successful restore has to remove it, as it
            // belongs to the replaced bytes, and a failed one has to leave it, which the two lists
            // of names below verify.
            testsupport::WriteFileBytes(live.string() + ".undo", BytesOf("undo"));
            const int16_t r = RestoreSegments({ c.archive.string(), { live.string() }, c.deleteOld, false });
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(live.parent_path()))
                names.push_back(e.path().filename().string());
            // A directory iterator gives names in no fixed order, so they are sorted before being
            // compared with a list.
            std::sort(names.begin(), names.end());
            if (c.result != 0) {
                if (c.result > 0)
                    EXPECT_EQ(c.result, r);
                else
                    EXPECT_NE(0, r);
                EXPECT_TRUE(current == testsupport::ReadFileBytes(live)) << "the live file byte for byte";
                EXPECT_EQ((std::vector<std::string> { "Invoices.7QD", "Invoices.7QD.undo" }), names);
                continue;
            }
            ASSERT_EQ(0, r);
            EXPECT_TRUE(archived == testsupport::ReadFileBytes(live));
            if (c.deleteOld) {
                EXPECT_EQ((std::vector<std::string> { "Invoices.7QD" }), names);
            } else {
                // This has to be an ASSERT: the next lines read names[0] and names[1], which must
                // both exist.
                ASSERT_EQ(2u, names.size());
                // "Invoices YYYY-MM-DD HHhMMmSS.7QD"
                const std::string& dated = names[0] == "Invoices.7QD" ? names[1] : names[0];
                // The date and time take 19 characters, 10 for the day, a space and 8 for the
                // time, so the whole name has 13 + 19 = 32. With "Invoices " filling positions 0
                // to 8, the year starts at 9, its dash is at 13, the hour at 20, the 'h' at 22 and
                // the 'm' at 25.
                ASSERT_EQ(std::string("Invoices .7QD").size() + 19, dated.size()) << dated;
                EXPECT_EQ("Invoices ", dated.substr(0, 9));
                EXPECT_EQ('-', dated[13]);
                EXPECT_EQ('h', dated[22]);
                EXPECT_EQ('m', dated[25]);
                EXPECT_EQ(".7QD", dated.substr(dated.size() - 4));
                EXPECT_TRUE(current == testsupport::ReadFileBytes(live.parent_path() / dated));
            }
        }
    });
}

// A crafted archive's "../" and absolute entries write nothing outside the folder; an
// existing file waits for the user's word; the settings file is kept as "Backup_.XML".
TEST_F(RestoreTest, IntoAFolderEveryTargetStaysInsideItAndReplacesOnlyWhenConfirmed)
{
    MakeStructure();
    InRun([&] {
        const fs::path archive = folder / "crafted.9BK";
        const fs::path dest = folder / "dest";
        // This is where "./../outside.txt" would land when simply joined to the destination:
        // folder/dest/../outside.txt. Both forbidden targets lie in the test's own temporary
        // folder, so even a failing test writes nothing beyond it.
        const fs::path outside = folder / "outside.txt";
        const fs::path absolute = folder / "abs.txt";
        CraftArchive(archive, {
                                  { "./a.txt", BytesOf("first") },
                                  { "./../outside.txt", BytesOf("escaped") },
                                  { absolute.string(), BytesOf("absolute") },
                                  { "./sub/b.txt", BytesOf("second") },
                                  { "./Preferences/Backup/Backup.xml", BytesOf("<settings/>") },
                              });
        int asked = 0;
        // The extraction shows its progress in the process's progress window.
        std::vector<std::string> shown;
        // The services are global and the three replacements capture locals by reference, so the
        // saved copy has to be put back before those locals go out of scope.
        const EngineEntryServices entry = gEngineEntry;
        gEngineEntry.OpenProgress = [&](const std::string& title) { shown.push_back("open " + title); };
        gEngineEntry.UpdateProgress = [&](int32_t done, int32_t total) {
            // Progress may be told many times, so repeated calls are folded into a single "move"
            // and the sequence can be compared exactly. Reading back() relies on OpenProgress
            // having pushed its entry first.
            if (shown.back().rfind("move", 0) != 0)
                shown.push_back("move");
            EXPECT_LE(done, total);
            return false;
        };
        gEngineEntry.CloseProgress = [&] { shown.push_back("close"); };
        // The refused entries do not stop the work: the code is not 0, yet the three acceptable
        // files are written, as the checks below show. A caller cannot take a result other than 0
        // to mean that the folder is empty.
        EXPECT_EQ(220, RestoreIntoFolder(archive.string(), dest.string(), [&](const std::vector<std::string>&) {
                      ++asked;
                      return true;
                  })) << "the refused entries are told";
        gEngineEntry = entry;
        EXPECT_EQ(shown, (std::vector<std::string> { "open Recovering...", "move", "close" }));
        EXPECT_EQ(0, asked) << "nothing there yet";
        EXPECT_FALSE(fs::exists(outside));
        EXPECT_FALSE(fs::exists(absolute));
        EXPECT_EQ(Bytes(BytesOf("first")), testsupport::ReadFileBytes(dest / "a.txt"));
        EXPECT_EQ(Bytes(BytesOf("second")), testsupport::ReadFileBytes(dest / "sub" / "b.txt"));
        // The archived Backup.xml comes out under another name, so it cannot take the place of the
        // settings in use. The next check makes sure that it does not also appear under its own
        // name.
        EXPECT_EQ(Bytes(BytesOf("<settings/>")),
                  testsupport::ReadFileBytes(dest / "Preferences" / "Backup" / "Backup_.XML"));
        EXPECT_FALSE(fs::exists(dest / "Preferences" / "Backup" / "Backup.xml"));

        // A link inside the folder that leads out is no way out.
        fs::remove_all(dest);
        fs::create_directories(dest);
        fs::create_directories(folder / "elsewhere");
        // With this link, "./sub/b.txt" looks harmless as text but would be written to
        // elsewhere/b.txt. Checking the entry's name alone is not enough; the link has to be taken
        // into account too.
        fs::create_directory_symlink(folder / "elsewhere", dest / "sub");
        (void)RestoreIntoFolder(archive.string(), dest.string(), [](const std::vector<std::string>&) { return true; });
        EXPECT_FALSE(fs::exists(folder / "elsewhere" / "b.txt"));

        // Existing files: kept when the user says no, replaced when yes.
        fs::remove_all(dest);
        fs::create_directories(dest);
        testsupport::WriteFileBytes(dest / "a.txt", BytesOf("mine"));
        EXPECT_EQ(kBackupStopped,
                  RestoreIntoFolder(archive.string(), dest.string(), [&](const std::vector<std::string>& existing) {
                      EXPECT_EQ(std::vector<std::string> { (dest / "a.txt").string() }, existing);
                      return false;
                  }));
        EXPECT_EQ(Bytes(BytesOf("mine")), testsupport::ReadFileBytes(dest / "a.txt"));
        // The question comes before anything is written. After a no, even the files that would
        // have replaced nothing are absent.
        EXPECT_FALSE(fs::exists(dest / "sub"));
        (void)RestoreIntoFolder(archive.string(), dest.string(), [](const std::vector<std::string>&) { return true; });
        EXPECT_EQ(Bytes(BytesOf("first")), testsupport::ReadFileBytes(dest / "a.txt"));

        // A missing archive is reported before there is anything to ask, so this call needs no
        // callback.
        EXPECT_EQ(kBackupMissing, RestoreIntoFolder((folder / "none.9BK").string(), dest.string(), nullptr));
        // The case of the extension does not count: ".9bk" is taken like the ".9BK" used
        // elsewhere. The second name differs in its last letter and is refused.
        EXPECT_TRUE(HasBackupExtension("x/Base[0001].9bk"));
        EXPECT_FALSE(HasBackupExtension("x/Base[0001].9BL"));
    });
}

// The road: records, a backup, more records, then Restore... of the Backup menu; the
// session ends, the data file is replaced by the archived one, the database opens
// again and its log brings every record back. A new process reads them field by field.
TEST_F(RestoreTest, RestoreFromTheMenuAndTheLogGiveEveryRecordBack)
{
    MakeStructure();
    // The run must go on after the first session ends, since the restore takes place between the
    // two. The second session ends it with PostQuitRequest.
    quitAfterMain = false;
    testsupport::ChildOutcome road = RunInNewProcess(
        [&] {
            // The same body is called once for each session of the process. The counter is static
            // so that it survives from one call to the next and tells them apart.
            static int session = 0;
            ++session;
            if (session == 1) {
                SetDataFileBackupState(true);
                ASSERT_EQ(0, SelectLogFile(log.string()));
                for (int32_t k = 0; k < 8; ++k)
                    SaveStoredLong(-1, 100 + k);
                TheBackupSettings().DestinationFolder = (folder / "saves").string() + "/";
                TheBackupSettings().AutomaticLogIntegration = true;
                ASSERT_EQ(0, SaveBackupSettings());
                RunFullBackup();
                // The body runs in another process, where changes to the test's variables would
                // not come back; what the test has to check is sent as a named report.
                testsupport::ChildReport("status", int64_t(TheBackupGlobals().BackupStatus));
                // These records are in the log but not in the backup. Together with the change of
                // record 2 and the deletion of record 4 they make the replay cover a new record, a
                // changed one and a deleted one. Slots 0 to 7 hold 100 to 107 and 8 to 15 hold 200
                // to 207, except that 2 becomes 222 and 4 disappears.
                for (int32_t k = 0; k < 8; ++k)
                    SaveStoredLong(-1, 200 + k);
                SaveStoredLong(2, 222);
                ASSERT_TRUE(DeleteRecord(1, 4, false, false));
                // Taken after the last change and before the restore, this is the state that the
                // archive and the log together have to give back.
                testsupport::ChildReport("expected", AllRecords());
                testsupport::ChildReport("dataBefore", int64_t(fs::file_size(data)));
                // Dialog answers are queued before the command that opens the dialog. The empty
                // list changes no field, so the form is accepted with its own defaults, which here
                // keep the old data file under a dated name.
                DialogScript().Push(DialogScriptStep::Form("BackupRestoreManual", {}));
                RunMenuCommand(kDesignRestoreCommand);
                testsupport::ChildReport("asked", DialogScript().LastFormName());
                // At this point the restore is just noted as pending. The open data file cannot be
                // replaced under the running session, so the work waits until the session has
                // ended.
                testsupport::ChildReport("pending", RestorePending());
                return; // the session ends; the next one opens the restored database
            }
            testsupport::ChildReport("session", int64_t(session));
            testsupport::ChildReport("logOpen", DataLogOpen());
            testsupport::ChildReport("restore", DataLogLastRestore() != 0);
            testsupport::ChildReport("records", AllRecords());
            PostQuitRequest();
        },
        Layers());
    ASSERT_EQ(0, road.Int("status"));
    EXPECT_EQ("BackupRestoreManual", road.Text("asked"));
    EXPECT_TRUE(road.Bool("pending"));
    EXPECT_EQ(2, road.Int("session"));
    EXPECT_TRUE(road.Bool("logOpen"));
    EXPECT_TRUE(road.Bool("restore")) << "the open integrated the log";
    const std::string expected = road.Text("expected");
    // Guards the comparison that follows: two empty texts would also be equal, and this shows that
    // the change made after the backup was really in the expected state.
    ASSERT_NE(std::string::npos, expected.find("2=222;")) << expected;
    EXPECT_EQ(expected, road.Text("records"));
    // The old data file kept under its dated name, beside the restored one.
    int dated = 0;
    // The name starts with "Base ", then the year, whose first digit is 2; the restored "Base.7QD"
    // has a dot after "Base" and does not match. The iterator does not go down into the "saves"
    // folder.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("Base 2", 0) == 0 && e.path().extension() == ".7QD")
            ++dated;
    EXPECT_EQ(1, dated);

    // A process that took no part in the restore reads the records again, so the result must have
    // reached the disk and not just the memory of the session that integrated the log.
    quitAfterMain = true;
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            testsupport::ChildReport("records", AllRecords());
            testsupport::ChildReport("logOpen", DataLogOpen());
        },
        Layers());
    EXPECT_EQ(expected, next.Text("records"));
    EXPECT_TRUE(next.Bool("logOpen"));
}

// Without the automatic integration the reopened database goes on without its log
// (the question is not answered); File > Integrate Log File... replays the chosen log
// and the journal keeps the manual integration. A foreign log is refused.
TEST_F(RestoreTest, TheIntegrateCommandReplaysTheChosenLogIntoTheRestoredData)
{
    MakeStructure();
    quitAfterMain = false;
    testsupport::ChildOutcome road = RunInNewProcess(
        [&] {
            static int session = 0;
            if (++session == 1) {
                SetDataFileBackupState(true);
                ASSERT_EQ(0, SelectLogFile(log.string()));
                for (int32_t k = 0; k < 5; ++k)
                    SaveStoredLong(-1, 100 + k);
                TheBackupSettings().DestinationFolder = (folder / "saves").string() + "/";
                // The one setting that differs from the previous road: the data file is still
                // replaced, but the log is left for the user to integrate.
                TheBackupSettings().AutomaticLogIntegration = false;
                ASSERT_EQ(0, SaveBackupSettings());
                RunFullBackup();
                for (int32_t k = 0; k < 5; ++k)
                    SaveStoredLong(-1, 200 + k);
                testsupport::ChildReport("expected", AllRecords());
                DialogScript().Push(DialogScriptStep::Form("BackupRestoreManual", {}));
                RunMenuCommand(kDesignRestoreCommand);
                return;
            }
            testsupport::ChildReport("logOpen", DataLogOpen());
            testsupport::ChildReport("before", AllRecords());
            // A log of another data file first: refused, nothing applied.
            const fs::path foreign = folder / "Foreign.7QL";
            // The foreign log is the real one with a single byte changed, so that nothing but this
            // difference can explain the refusal. An XOR with a value other than 0 changes the
            // byte whatever it was.
            Bytes bytes = testsupport::ReadFileBytes(log);
            bytes[31] ^= 0x5A; // its data stamp
            testsupport::WriteFileBytes(foreign, bytes);
            DialogScript().Push(DialogScriptStep::Open({ foreign.string() }));
            RunMenuCommand(kRuntimeIntegrateLogCommand);
            testsupport::ChildReport("afterForeign", AllRecords());
            DialogScript().Push(DialogScriptStep::Open({ log.string() }));
            RunMenuCommand(kRuntimeIntegrateLogCommand);
            testsupport::ChildReport("after", AllRecords());
            PostQuitRequest();
        },
        Layers());
    const std::string expected = road.Text("expected");
    // Five records before the backup and five after it: slots 5 to 9 hold 200 to 204, and slot 9
    // is the last to come from the log.
    ASSERT_NE(std::string::npos, expected.find("9=204;")) << expected;
    EXPECT_FALSE(road.Bool("logOpen"));
    // The state of the backup alone. It shows that the log was not replayed at the opening,
    // without which the later success of the command would prove nothing.
    EXPECT_EQ("0=100;1=101;2=102;3=103;4=104;", road.Text("before"));
    EXPECT_EQ(road.Text("before"), road.Text("afterForeign"));
    EXPECT_EQ(expected, road.Text("after"));
    // Opened in binary so that the journal's "\r\n" line ends reach the comparison unchanged on
    // every platform.
    std::ifstream in(folder / kJournalName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("*** Manual log integration\r\nLog file : " + log.string() + "\r\n"))
        << text.str();
    // The refused log leaves no trace in the journal, which names just the log that was
    // integrated.
    EXPECT_EQ(std::string::npos, text.str().find("Foreign.7QL"));

    quitAfterMain = true;
    testsupport::ChildOutcome next = RunInNewProcess([&] { testsupport::ChildReport("records", AllRecords()); },
                                                     Layers());
    EXPECT_EQ(expected, next.Text("records"));
}

// Tools > Data Log... of the user environment: the entries after the backup listed,
// one row each; the third chosen and "Restore to..." confirmed: the next session has
// the backup's records and the first three saved after it. A log cut short lists the
// entries before the cut and says so.
TEST_F(RestoreTest, TheLogBrowserListsTheEntriesAndRestoresUpToTheChosenOne)
{
    MakeStructure();
    testsupport::ChildOutcome road = RunInNewProcess(
        [&] {
            static int session = 0;
            if (++session == 1) {
                SetDataFileBackupState(true);
                ASSERT_EQ(0, SelectLogFile(log.string()));
                for (int32_t k = 0; k < 3; ++k)
                    SaveStoredLong(-1, 100 + k);
                TheBackupSettings().DestinationFolder = (folder / "saves").string() + "/";
                ASSERT_EQ(0, SaveBackupSettings());
                RunFullBackup();
                for (int32_t k = 0; k < 5; ++k)
                    SaveStoredLong(-1, 200 + k);
                {
                    // The dialog object is used directly here, without its form, and lives in its
                    // own block so that it is gone before the menu command opens the browser.
                    xBackupPlugInDialog dialog;
                    testsupport::ChildReport("error", int64_t(dialog.OpenLog(DataLogPath()).code));
                    testsupport::ChildReport("rows", int64_t(dialog.RowCount()));
                    const auto operations = dialog.GetTextArray("aLogOperation");
                    const auto records = dialog.GetTextArray("aLogRecord");
                    // The backup holds records 0 to 2, so the first entry of the log is the saving
                    // of record 3. An empty list is reported as an empty text, since front() must
                    // not be called on it.
                    testsupport::ChildReport("first", operations.empty() ? "" : operations.front() + " " + records.front());
                    testsupport::ChildReport("none", int64_t(dialog.SelectedOperation()));
                    // The field column: the value of [T]F in each saved image.
                    dialog.OnPreOpen();
                    // Choices count from 1, so 2 is the element at index 1 of "pLogField", which
                    // is reported below as "[T]F".
                    dialog.ChooseField(2);
                    const auto values = dialog.GetTextArray("aLogField");
                    // The first and last of the five values are enough to show that the column
                    // follows the rows: 200 for the first save and 204 for the last. Another
                    // number of rows gives an empty text and fails the check.
                    testsupport::ChildReport("fields", values.size() == 5 ? values[0] + "," + values[4] : "");
                    testsupport::ChildReport("choices", dialog.GetTextArray("pLogField").size() > 1 ? dialog.GetTextArray("pLogField")[1] : "");
                    // The same log cut inside its last entry.
                    const fs::path cut = folder / "Cut.7QL";
                    Bytes bytes = testsupport::ReadFileBytes(log);
                    // Six bytes less reach into the fifth entry but not the fourth, so four rows
                    // must remain although the opening reports an error.
                    bytes.resize(bytes.size() - 6);
                    testsupport::WriteFileBytes(cut, bytes);
                    testsupport::ChildReport("cutError", int64_t(dialog.OpenLog(cut.string()).code));
                    testsupport::ChildReport("cutRows", int64_t(dialog.RowCount()));
                }
                // The steps are used in the order pushed: choose row 3 of the list, press the
                // integrate button in the same form, confirm, then accept the restore form. Rows
                // count from 1, 0 being no choice.
                DialogScript().Push(DialogScriptStep::Form(kLogBrowserForm, { { kLogBrowserList, "3" } }, kLogBrowserList));
                DialogScript().Push(DialogScriptStep::Form(kLogBrowserForm, {}, "b_Integrate"));
                DialogScript().Push(DialogScriptStep::Form("daccord", {}, "bOK"));
                DialogScript().Push(DialogScriptStep::Form("BackupRestoreManual", {}));
                RunMenuCommand(kRuntimeBrowseLogCommand);
                return;
            }
            testsupport::ChildReport("after", AllRecords());
            PostQuitRequest();
        },
        Layers());
    EXPECT_EQ(road.Int("error"), 0);
    EXPECT_EQ(road.Int("rows"), 5) << "the five saves after the backup";
    EXPECT_EQ(road.Text("first"), "Record saved 3");
    EXPECT_EQ(road.Int("none"), 0) << "no row chosen";
    EXPECT_EQ(road.Text("choices"), "[T]F");
    EXPECT_EQ(road.Text("fields"), "200,204");
    EXPECT_NE(road.Int("cutError"), 0);
    EXPECT_EQ(road.Int("cutRows"), 4) << "the entries before the cut";
    // The chosen entry is included. Row 3 is the saving of 202 in slot 5, so 200 to 202 are
    // replayed over the three archived records, while 203 and 204 are left out.
    EXPECT_EQ(road.Text("after"), "0=100;1=101;2=102;3=200;4=201;5=202;");
}

// A data file found damaged at the opening, with a backup made: restored at once when
// AutomaticRestore is on, or when the user says yes to "BackupDataDamaged" (its log
// then integrated); a no ends the opening with 666 and leaves the file as it was.
std::string gAnswerAsked;
// Set by the test before it starts the process and read there by the callback below. It is a
// global because the function that installs the callback is a plain one and can capture nothing.
bool gAnswer = false;
void AskWithTheTestsAnswer()
{
    // Stands in for the "BackupDataDamaged" dialog. The report leaves a trace of the question, so
    // a case in which nothing was asked reads back an empty text.
    TheBackupReports().AskDataDamaged = [](const std::string& file) {
        gAnswerAsked = fs::path(file).filename().string();
        testsupport::ChildReport("asked", gAnswerAsked);
        return gAnswer;
    };
}

TEST_F(RestoreTest, ADamagedDataFileIsRestoredAtTheOpeningOrTheOpeningEnds)
{
    struct Case {
        const char* what;
        bool automatic;
        bool answer;
        bool restored;
    };
    // The automatic case has false as its answer on purpose: if the question were asked all the
    // same and its answer used, the file would not be restored and the case would fail.
    const Case cases[] = {
        { "automatic", true, false, true },
        { "asked, yes", false, true, true },
        { "asked, no", false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, so that backups, logs and journals of the one
        // before cannot help it. This also removes the fixture's "config" and "run" folders, which
        // is why they are made again.
        fs::remove_all(folder);
        fs::create_directories(folder / "config");
        fs::create_directories(folder / "run");
        // create_directories leaves the permissions to the process's umask; this sets them to
        // exactly the owner's.
        fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
        MakeStructure();
        testsupport::ChildOutcome made = RunInNewProcess(
            [&] {
                SetDataFileBackupState(true);
                ASSERT_EQ(0, SelectLogFile(log.string()));
                for (int32_t k = 0; k < 5; ++k)
                    SaveStoredLong(-1, 100 + k);
                TheBackupSettings().DestinationFolder = (folder / "saves").string() + "/";
                TheBackupSettings().AutomaticLogIntegration = true;
                TheBackupSettings().AutomaticRestore = c.automatic;
                ASSERT_EQ(0, SaveBackupSettings());
                RunFullBackup();
                for (int32_t k = 0; k < 5; ++k)
                    SaveStoredLong(-1, 200 + k);
                testsupport::ChildReport("expected", AllRecords());
            },
            Layers());
        const std::string expected = made.Text("expected");
        ASSERT_NE(std::string::npos, expected.find("9=204;")) << expected;
        // Cut short: the check at the opening finds it damaged.
        Bytes bytes = testsupport::ReadFileBytes(data);
        // The log is left whole. The records 200 to 204, saved after the backup, can therefore
        // come back through it alone, and the first five come from the archive.
        bytes.resize(40);
        testsupport::WriteFileBytes(data, bytes);

        gAnswer = c.answer;
        std::vector<UpperLayer> layers = Layers();
        // Added last, so the callback is installed after the backup layer has started and before
        // the data file is opened.
        layers.push_back({ AskWithTheTestsAnswer, nullptr });
        testsupport::ChildOutcome opened = RunInNewProcess(
            [&] {
                testsupport::ChildReport("records", AllRecords());
                testsupport::ChildReport("logOpen", DataLogOpen());
            },
            layers, !c.restored);
        EXPECT_EQ(c.automatic ? "" : "Base.7QD", opened.Text("asked"));
        if (c.restored) {
            EXPECT_TRUE(opened.Bool("open"));
            EXPECT_EQ(expected, opened.Text("records"));
            EXPECT_TRUE(opened.Bool("logOpen"));
            std::ifstream in(folder / kJournalName, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            // Checks both ways: the heading of an automatic restore must be in the journal when
            // the setting is on, and must be absent when the user was asked and said yes.
            EXPECT_EQ(c.automatic, text.str().find("*** Automatic Full Backup Restore\r\nArchive restored : ") !=
                                       std::string::npos)
                << text.str();
        } else {
            EXPECT_FALSE(opened.Bool("open"));
            EXPECT_NE(0, opened.Int("code"));
            // Compared with the 40 bytes written above, not with the file as it was before the
            // cut: after a no, nothing may repair or replace it.
            EXPECT_TRUE(bytes == testsupport::ReadFileBytes(data)) << "the damaged file as it was";
        }
    }
}

// The restore button of the open-database dialog: "BackupRestoreP" proposes the
// archive's path less its extension + "-Restore", the work runs in a process of its
// own, and the folder receives every file of the set; a cancel restores nothing.
TEST_F(RestoreTest, TheOpenDialogsRestoreFillsTheProposedFolderInItsOwnProcess)
{
    MakeStructure();
    InRun([&] {
        for (int32_t k = 0; k < 3; ++k)
            SaveStoredLong(-1, 10 + k);
        TheBackupSettings().DestinationFolder = (folder / "saves").string() + "/";
        ASSERT_EQ(0, SaveBackupSettings());
        RunFullBackup();
        ASSERT_EQ(0, TheBackupGlobals().BackupStatus);
        const fs::path archive = folder / "saves" / "Base[0001].9BK";
        const fs::path proposed = folder / "saves" / "Base[0001]-Restore";

        // A cancel is tried first, while the proposed folder cannot yet exist, so its absence
        // afterwards shows that nothing was restored.
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        EXPECT_EQ(kBackupStopped, gDatabaseServices.RunRestoreDialog(archive.string()));
        EXPECT_FALSE(fs::exists(proposed));

        // No value is given for the folder, so the one proposed by the form is the one used:
        // "Base[0001].9BK" loses its extension and becomes "Base[0001]-Restore", beside the
        // archive.
        DialogScript().Push(DialogScriptStep::Form("BackupRestoreP", {}));
        const int32_t result = gDatabaseServices.RunRestoreDialog(archive.string());
        const DialogVariables& shown = DialogScript().LastFormVariables();
        EXPECT_EQ(0, result);
        // A variable missing from the form counts as an empty text, so it fails this comparison
        // without stopping the test.
        EXPECT_EQ(proposed.string(), shown.count("var_DestinationFolder") ? shown.at("var_DestinationFolder") : "");
        EXPECT_EQ(0, TheBackupGlobals().BackupAuxProcessNumber) << "the process ended and left its number";
        EXPECT_TRUE(fs::is_regular_file(proposed / "Base.7QD"));
        EXPECT_TRUE(fs::is_regular_file(proposed / "Base.7QB"));
        // Extraction through the dialog follows the same rule as RestoreIntoFolder: the archived
        // settings come out as "Backup_.XML".
        EXPECT_TRUE(fs::is_regular_file(proposed / "Preferences" / "Backup" / "Backup_.XML"));
        EXPECT_FALSE(fs::exists(proposed / "Preferences" / "Backup" / "Backup.xml"));
    });
}

// The two forms the restore asks with are shipped in the program's resources, with
// the objects it reads.
TEST_F(RestoreTest, TheBackupFormsAreShippedWithTheirObjects)
{
    MakeStructure();
    InRun([&] {
        const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
        const int16_t file = TbResFileOpenByName(path, kTbResPermRead);
        ASSERT_NE(kTbResNoFile, file) << path;
        // The names are compared with their exact case, and the forms differ in this:
        // "BackupRestoreManual" has "b_cancel" where others have "b_Cancel". A form edited in the
        // resources must keep these spellings, or this table and the code using the names must
        // follow.
        const std::pair<std::string, std::vector<std::string>> forms[] = {
            { "BackupRestoreManual", { "rd_Rename", "rd_Delete", "var_DataFileName", "b_next", "b_cancel",
                                       "thermo_Restore" } },
            { "BackupRestoreP", { "var_DestinationFolder", "b_ok", "b_Choose", "b_Cancel", "thermo_Restore" } },
            { "BackupPreferences", { "txt_Message", "thermo_Save", "b_Save", "b_Cancel", "b_Prefs",
                                     "txt_LastSaveDate", "txt_LastSaveTime", "txt_BackupFullName" } },
            { "BackupIntegrat", { "br_Integrate", "br_NewLog", "b_OK" } },
            { "BackupDataDamaged", { "vMessage", "b_OK", "b_Cancel" } },
        };
        for (const auto& [name, objects] : forms) {
            SCOPED_TRACE(name);
            // The lookup takes a Pascal string: a length byte, then the characters without a
            // closing zero. "BackupRestoreP" gives 14 in the first byte and its letters in 1 to
            // 14. The length has to fit in one byte, so a name may have 255 characters at most.
            uint8_t pascal[256] = { uint8_t(name.size()) };
            std::copy(name.begin(), name.end(), pascal + 1);
            Handle h = TbResourceGetByNameFromCurrentFile(0x464F3751 /* 'FO7Q' */, pascal);
            ASSERT_NE(nullptr, h);
            // A handle points to a pointer to the data, hence the double step. The size is passed
            // explicitly because a form is binary and a zero byte inside it would otherwise end
            // the string early. The search then looks for the plain name anywhere in these bytes.
            const std::string bytes(reinterpret_cast<const char*>(*h), size_t(TbHandleGetSize(h)));
            for (const std::string& object : objects)
                EXPECT_NE(std::string::npos, bytes.find(object)) << object;
        }
        TbResFileClose(file);
    });
}

} // namespace
