// The replay of a data log into a data file restored from its backup, the journal of
// backups and integrations, and cutting a log: through the program's real start, each
// step in a new process that sees only what the files hold.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "data/backup/Backup.h"
#include "data/backup/BackupJournal.h"
#include "data/backup/BackupSettings.h"
#include "data/backup/DataLog.h"
#include "data/backup/LogActionStacks.h"
#include "data/backup/LogReader.h"
#include "data/backup/LogReplay.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/Transactions.h"
#include "engine/services/DataFileDialogServices.h"
#include "framework/files/VFolderArchive.h"
#include "framework/files/VPath.h"

#include <fstream>
#include <sstream>

namespace {

using namespace dbrun;

std::string ReadText(const fs::path& p)
{
    // Binary mode keeps the journal's "\r\n" as it stands, since the tests compare line ends too.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every record of table 1 as "number=value;", deleted numbers left out.
std::string AllRecords()
{
    std::string out;
    const int32_t slots = gEngineDataFile.RecordSlotCount(1);
    for (int32_t n = 0; n < slots; ++n) {
        // The lowest 32-bit value stands for "no such record". A test must not store it, as such a
        // record would be left out of the text.
        const int32_t v = StoredLong(n, INT32_MIN);
        if (v != INT32_MIN && !TableState(1).deleted)
            out += std::to_string(n) + "=" + std::to_string(v) + ";";
    }
    return out;
}

class LogReplayTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        // The base comes first because it sets up the home folder that the paths below are built
        // from.
        DatabaseRunFixture::SetUp();
        folder = home.path();
        data = folder / "Base.7QD";
        log = folder / "Base.7QL";
        journal = folder / kJournalName;
    }
    static std::vector<UpperLayer> Layers()
    {
        // Listed in the order they build on each other: the engine, then the log, then the backup.
        return { { StartEngineCore, StopEngineCore }, { StartDataLog, StopDataLog }, { StartBackup, StopBackup } };
    }
    // The body runs in another process, so variables it sets don't reach the test. Results come
    // back only through ChildReport and are read from the returned outcome.
    testsupport::ChildOutcome Next(std::function<void()> body)
    {
        return RunInNewProcess(
            [&] {
                gDataFileDialogs.Report = [](int16_t list, int16_t item, const std::string& text) {
                    // The text is kept over all calls and reported whole each time, so "told"
                    // holds every message in order. A message of list 171 is noted by its item
                    // number, others by their text. An empty "told" means that the run showed
                    // nothing.
                    static std::string told;
                    told += (list == 171 ? std::to_string(item) : text) + "|";
                    testsupport::ChildReport("told", told);
                };
                body();
            },
            Layers());
    }
    // A database with a log, backed up after ten records, then changed: ten more
    // records, a change, a deletion, a validated and a cancelled transaction. The
    // records as they stand at the end are `expected`.
    void MakeBackedUpDatabaseWithLaterChanges()
    {
        MakeStructure();
        testsupport::ChildOutcome made = Next([&] {
            // Data counted as changed since the last backup take no new log, so this must come
            // before SelectLogFile.
            SetDataFileBackupState(true);
            ASSERT_EQ(0, SelectLogFile(log.string()));
            // Record -1 asks for a new record. Numbers start at 0, so records 0 to 9 hold 100 to
            // 109, and these are what the backup contains.
            for (int32_t k = 0; k < 10; ++k)
                SaveStoredLong(-1, 100 + k);
            TheBackupSettings().DestinationFolder = (folder / "saves").string() + "/";
            // Saved with the settings so that later processes find it: it lets a start replay the
            // log by itself when the data are behind.
            TheBackupSettings().AutomaticLogIntegration = true;
            ASSERT_EQ(0, SaveBackupSettings());
            RunFullBackup();
            testsupport::ChildReport("status", int64_t(TheBackupGlobals().BackupStatus));
            // Taken right after the backup: the operation number the archived data stand at, and
            // so where a replay has to begin.
            testsupport::ChildReport("atBackup", int64_t(DataFileOperationCounter()));
            for (int32_t k = 0; k < 10; ++k)
                SaveStoredLong(-1, 200 + k);
            SaveStoredLong(3, 333);
            ASSERT_TRUE(DeleteRecord(1, 5, false, false));
            StartTransaction(false);
            SaveStoredLong(-1, 777);
            SaveStoredLong(7, 707);
            ASSERT_EQ(0, ValidateTransaction(false));
            // Cancelled changes must show neither here nor after a replay: no record holds 888,
            // and record 8 keeps 108.
            StartTransaction(false);
            SaveStoredLong(-1, 888);
            SaveStoredLong(8, 808);
            CancelTransaction();
            SaveStoredLong(-1, 999);
            testsupport::ChildReport("records", AllRecords());
            testsupport::ChildReport("counter", int64_t(DataFileOperationCounter()));
        });
        // A fatal assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(0, made.Int("status")) << made.Text("told");
        expected = made.Text("records");
        atBackup = uint64_t(made.Int("atBackup"));
        counter = uint64_t(made.Int("counter"));
        // These three checks make sure the scenario did what it claims. Otherwise a replay could
        // match an expectation that lacks the very cases it should prove.
        ASSERT_NE(std::string::npos, expected.find("7=707;")) << expected;
        ASSERT_NE(std::string::npos, expected.find("3=333;")) << expected;
        ASSERT_EQ(std::string::npos, expected.find("=888;")) << expected;
        archive = folder / "saves" / "Base[0001].9BK";
        ASSERT_TRUE(fs::exists(archive));
    }
    // The data file as the backup holds it, put over the live one by hand.
    void PutBackTheArchivedData()
    {
        // Unpacked into a folder of its own, so the archive's other files don't replace the live
        // ones.
        const fs::path restored = folder / "by-hand";
        fs::create_directories(restored);
        SegmentFileName namer;
        VFileFolderUnStream reader;
        VText path, destination;
        VPath::SetUtf8(path, archive.string());
        VPath::SetUtf8(destination, restored.string() + "/");
        ASSERT_EQ(0, reader.SetArchivePath(path));
        ASSERT_EQ(0, reader.SetDestinationFolder(destination));
        // The hook is given as a pointer and set before the catalog is read, so `namer` has to
        // live until the extraction is over.
        reader.SetNamingHook(&namer);
        ASSERT_EQ(0, reader.ReadCatalog());
        // The folder of each target is made first, from the paths the catalog gives.
        for (int32_t n = 0; n < reader.GetEntryCount(); ++n) {
            reader.GetTargetPath(n, path);
            fs::create_directories(fs::path(VPath::Utf8Of(path)).parent_path());
        }
        ASSERT_EQ(0, reader.ExtractFiles());
        // Only the data file goes back. The log keeps the later operations, and that gap is what
        // the next start has to close.
        fs::copy_file(restored / "Base.7QD", data, fs::copy_options::overwrite_existing);
    }

    fs::path folder, data, log, journal, archive;
    std::string expected;
    uint64_t atBackup = 0, counter = 0;
};

TEST_F(LogReplayTest, TheLogBringsTheRestoredDataBackToEveryRecordInTheNextRun)
{
    MakeBackedUpDatabaseWithLaterChanges();
    PutBackTheArchivedData();
    // The replay takes place while the layers start, so the body already sees its result.
    testsupport::ChildOutcome opened = Next([&] {
        testsupport::ChildReport("logOpen", DataLogOpen());
        testsupport::ChildReport("counter", int64_t(DataFileOperationCounter()));
        testsupport::ChildReport("restore", DataLogLastRestore() != 0);
        SaveStoredLong(-1, 1234); // the log goes on after the replay
        testsupport::ChildReport("records", AllRecords());
    });
    EXPECT_EQ("", opened.Text("told"));
    EXPECT_TRUE(opened.Bool("logOpen"));
    EXPECT_TRUE(opened.Bool("restore"));
    // The counter must match the end of the original run and not just be higher, or the log and
    // the data would be out of step from here on.
    EXPECT_EQ(int64_t(counter), opened.Int("counter"));
    // Only the beginning is compared: the record just added comes after the expected ones in the
    // list, as it is sorted by number.
    EXPECT_EQ(expected, opened.Text("records").substr(0, expected.size()));

    // A further start shows that the replayed records and the one saved after them reached the
    // file, and that no second replay message appears.
    testsupport::ChildOutcome read = Next([&] {
        testsupport::ChildReport("records", AllRecords());
        testsupport::ChildReport("logOpen", DataLogOpen());
    });
    EXPECT_TRUE(read.Bool("logOpen"));
    EXPECT_EQ("", read.Text("told"));
    const std::string records = read.Text("records");
    EXPECT_EQ(expected, records.substr(0, expected.size()));
    EXPECT_NE(std::string::npos, records.find("=1234;"));

    const std::string text = ReadText(journal);
    EXPECT_NE(std::string::npos, text.find("Full Backup\r\nCreating archive : " + archive.string() + "\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\tBase.7QD\t\t")) << text;
    EXPECT_NE(std::string::npos, text.find("*** Automatic log integration\r\nLog file : " + log.string() +
                                           "\r\nStarting : "))
        << text;
}

// A run that ends inside a transaction (the log copied while it was open, as a crash
// leaves it): the replay gives the records that run had made lasting, no stack stays
// open, and the log is closed by a cancellation numbered as an operation, so that the
// next run reads a whole log on from there.
TEST_F(LogReplayTest, TheReplayLeavesTheRecordsAndStacksOfTheRunItRecords)
{
    MakeBackedUpDatabaseWithLaterChanges();
    const fs::path crash = folder / "crash.7QL";
    testsupport::ChildOutcome run = Next([&] {
        testsupport::ChildReport("records", AllRecords());
        StartTransaction(false);
        SaveStoredLong(-1, 555);
        SaveStoredLong(2, 222);
        // Copied before the cancellation, so the copy holds a transaction start without an end.
        // The live log gets its end on the next line and is then replaced by the copy.
        fs::copy_file(log, crash);
        CancelTransaction();
    });
    EXPECT_EQ(expected, run.Text("records"));
    PutBackTheArchivedData();
    fs::copy_file(crash, log, fs::copy_options::overwrite_existing);

    testsupport::ChildOutcome opened = Next([&] {
        testsupport::ChildReport("logOpen", DataLogOpen());
        testsupport::ChildReport("stacksOpen", int64_t(TheLogStackManager().OpenCount()));
        testsupport::ChildReport("records", AllRecords());
        testsupport::ChildReport("counter", int64_t(DataFileOperationCounter()));
        // Closed first, so the reader looks at the finished file.
        CloseLogFile();
        xBackupLogReader reader;
        testsupport::ChildReport("scan", int64_t(reader.Open(NewLogFileObject(log.string())).code));
        testsupport::ChildReport("last", int64_t(reader.GetLastNumber()));
        const LogEntryHeader* h = reader.GetEntryHeader(reader.GetLastNumber());
        testsupport::ChildReport("lastOperation", int64_t(h != nullptr ? h->operation : 0));
    });
    EXPECT_EQ("", opened.Text("told"));
    EXPECT_TRUE(opened.Bool("logOpen"));
    EXPECT_EQ(0, opened.Int("stacksOpen")) << "no transaction left on a stack";
    EXPECT_EQ(expected, opened.Text("records"));
    EXPECT_EQ(0, opened.Int("scan")) << "the log's transactions all end";
    // The closing cancellation takes a number too. The data file's counter has to move with it, or
    // the next start would find the log one operation ahead.
    EXPECT_EQ(opened.Int("counter"), opened.Int("last"));
    EXPECT_EQ(6, opened.Int("lastOperation")) << "closed by its cancellation";

    testsupport::ChildOutcome read = Next([&] {
        testsupport::ChildReport("logOpen", DataLogOpen());
        SaveStoredLong(-1, 4321);
        testsupport::ChildReport("records", AllRecords());
    });
    EXPECT_EQ("", read.Text("told"));
    EXPECT_TRUE(read.Bool("logOpen")) << "the log matches the data without a replay";
    EXPECT_EQ(expected, read.Text("records").substr(0, expected.size()));
    EXPECT_NE(std::string::npos, read.Text("records").find("=4321;"));
}

// The replay holds a transaction's changes on the logged process's stack: one that
// cannot be stacked ends the replay (220) with none of the transaction applied.
TEST_F(LogReplayTest, AChangeThatCannotBeStackedEndsTheReplayWithoutTheTransaction)
{
    MakeStructure();
    testsupport::ChildOutcome run = Next([&] {
        SetDataFileBackupState(true);
        ASSERT_EQ(0, SelectLogFile(log.string()));
        const uint64_t start = DataFileOperationCounter();
        // The log gets two plain saves, 0=10 and 1=11, and then a transaction that adds 2=12 and
        // changes record 0 to 99.
        SaveStoredLong(-1, 10);
        SaveStoredLong(-1, 11);
        StartTransaction(false);
        SaveStoredLong(-1, 12);
        SaveStoredLong(0, 99);
        ASSERT_EQ(0, ValidateTransaction(false));
        CloseLogFile();
        testsupport::ChildReport("made", AllRecords());
        LogHeader h;
        // The header's last number sets the end of the range to replay. It is taken before the
        // counter is set back, so it still means the end of the log.
        h.last = DataFileOperationCounter();
        // Empties the table and sets the counter to where the log began, so that every operation
        // in the log is due again. The counter is set last because it has to end at `start`
        // whatever the deletions did to it.
        const auto back = [&] {
            for (int32_t n = 0; n < gEngineDataFile.RecordSlotCount(1); ++n)
                (void)DeleteRecord(1, n, false, false);
            SetDataFileOperationCounter(start);
        };
        back();
        const LogStackServices saved = TheLogStackServices();
        TheLogStackServices().NewAction = [](const uint8_t*, Handle) -> VLogAction* { return nullptr; };
        testsupport::ChildReport("failed", int64_t(IntegrateLogFile(h, true)));
        TheLogStackServices() = saved;
        testsupport::ChildReport("stacksOpen", int64_t(TheLogStackManager().OpenCount()));
        testsupport::ChildReport("partial", AllRecords());
        // The failed replay had already applied the two plain saves. Going back to the start again
        // gives the second attempt the same conditions, this time with a stack that works.
        back();
        testsupport::ChildReport("again", int64_t(IntegrateLogFile(h, true)));
        testsupport::ChildReport("records", AllRecords());
    });
    EXPECT_EQ("0=99;1=11;2=12;", run.Text("made"));
    EXPECT_EQ(kLogDamaged, run.Int("failed"));
    EXPECT_EQ(0, run.Int("stacksOpen"));
    // Record 0 still holds 10: its change to 99 belonged to the transaction and was dropped along
    // with the new record 2.
    EXPECT_EQ("0=10;1=11;", run.Text("partial")) << "what came before the transaction only";
    EXPECT_EQ(0, run.Int("again"));
    EXPECT_EQ("0=99;1=11;2=12;", run.Text("records"));
}

TEST_F(LogReplayTest, ADamagedLogIsRefusedAndLeavesTheDataAsTheyWere)
{
    MakeBackedUpDatabaseWithLaterChanges();
    PutBackTheArchivedData();
    // A wrong marker past the middle of the log.
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(log);
    xBackupLogParser parser(NewLogFileObject(log.string()));
    xBackupError e;
    parser.Open(e);
    ASSERT_EQ(0, e.code);
    // The position of a numbered entry, found by the parser while the log is still whole. The
    // check that it lies beyond the 36 header bytes makes sure that an entry gets damaged and not
    // the header.
    const int32_t at = parser.GetEntryPosition(parser.FirstNumber() + 12);
    ASSERT_GT(at, 36);
    // The marker's first byte 04 becomes FB.
    bytes[size_t(at)] ^= 0xFF;
    testsupport::WriteFileBytes(log, bytes);

    testsupport::ChildOutcome opened = Next([&] {
        testsupport::ChildReport("logOpen", DataLogOpen());
        testsupport::ChildReport("counter", int64_t(DataFileOperationCounter()));
        testsupport::ChildReport("records", AllRecords());
        // The replay the open tried, again: automatic (no check first) or checked.
        LogHeader h;
        // Any number above the counter will do. With one equal to it the range would be empty, and
        // both calls would answer 0 without looking at the log.
        h.last = DataFileOperationCounter() + 100;
        testsupport::ChildReport("automatic", int64_t(IntegrateLogFile(h, false)));
        testsupport::ChildReport("checked", int64_t(IntegrateLogFile(h, true)));
        testsupport::ChildReport("applied", int64_t(LastReplayApplied()));
        testsupport::ChildReport("after", int64_t(DataFileOperationCounter()));
    });
    EXPECT_EQ(kLogDamaged, opened.Int("automatic"));
    EXPECT_EQ(kLogDamaged, opened.Int("checked"));
    EXPECT_EQ(0, opened.Int("applied"));
    // Neither attempt moved the counter, so the data still stand at the operation of the backup.
    EXPECT_EQ(int64_t(atBackup), opened.Int("after"));
    EXPECT_FALSE(opened.Bool("logOpen"));
    EXPECT_EQ(int64_t(atBackup), opened.Int("counter")) << "nothing applied";
    // The open itself writes the data file's header and directory words; its records
    // are those of the backup.
    EXPECT_EQ("0=100;1=101;2=102;3=103;4=104;5=105;6=106;7=107;8=108;9=109;", opened.Text("records"));
}

// The replay's range: nothing when the data already hold the log's last operation, up
// to and including the rollback limit when one is set.
TEST_F(LogReplayTest, TheRangeEndsAtTheLogsLastOperationOrAtTheRollbackLimit)
{
    MakeStructure();
    testsupport::ChildOutcome run = Next([&] {
        SetDataFileBackupState(true);
        ASSERT_EQ(0, SelectLogFile(log.string()));
        const uint64_t start = DataFileOperationCounter();
        // Six saves take the numbers start + 1 to start + 6 and make the records 0 to 5 with 10 to
        // 15.
        for (int32_t k = 0; k < 6; ++k)
            SaveStoredLong(-1, 10 + k);
        CloseLogFile();
        LogHeader h;
        h.last = DataFileOperationCounter();
        // The counter already equals the log's last number, so the range is empty: success with
        // nothing applied.
        testsupport::ChildReport("inStep", int64_t(IntegrateLogFile(h, true)));
        testsupport::ChildReport("appliedInStep", int64_t(LastReplayApplied()));
        // Back to before the last four saves, replayed up to the second of them.
        for (int32_t n = 2; n < 6; ++n)
            ASSERT_TRUE(DeleteRecord(1, n, false, false));
        // Set after the deletions, so that the counter says exactly what the file now holds: the
        // first two saves.
        SetDataFileOperationCounter(start + 2);
        // The replay covers start + 3 and start + 4, the saves of records 2 and 3. Two are
        // applied, the counter ends at start + 4, and records 4 and 5 stay away.
        RestoreRollbackLimit() = start + 4;
        testsupport::ChildReport("limited", int64_t(IntegrateLogFile(h, true)));
        // The limit is shared state reached through a reference; 0 means none. Left set, it would
        // also bound any later replay in this process.
        RestoreRollbackLimit() = 0;
        testsupport::ChildReport("applied", int64_t(LastReplayApplied()));
        testsupport::ChildReport("counter", int64_t(DataFileOperationCounter() - start));
        testsupport::ChildReport("records", AllRecords());
    });
    EXPECT_EQ(0, run.Int("inStep"));
    EXPECT_EQ(0, run.Int("appliedInStep"));
    EXPECT_EQ(0, run.Int("limited"));
    EXPECT_EQ(2, run.Int("applied"));
    EXPECT_EQ(4, run.Int("counter"));
    EXPECT_EQ("0=10;1=11;2=12;3=13;", run.Text("records"));
}

TEST_F(LogReplayTest, CuttingALogAtAnOperationKeepsWhatCameBeforeIt)
{
    MakeStructure();
    uint64_t start = 0;
    testsupport::ChildOutcome run = Next([&] {
        SetDataFileBackupState(true);
        ASSERT_EQ(0, SelectLogFile(log.string()));
        start = DataFileOperationCounter();
        testsupport::ChildReport("start", int64_t(start));
        for (int32_t k = 0; k < 5; ++k)
            SaveStoredLong(-1, 10 + k);
        CloseLogFile();
    });
    // The assignment inside the child doesn't reach this process, so the value is taken from its
    // report.
    start = uint64_t(run.Int("start"));
    ASSERT_EQ(0, CutLogAt(log.string(), start + 3));
    xBackupLogReader reader;
    ASSERT_EQ(0, reader.Open(NewLogFileObject(log.string())).code);
    EXPECT_EQ(start + 3, reader.GetLastNumber());
    ASSERT_NE(nullptr, reader.GetEntryHeader(start + 3));
    // Operation start + 3 is the third save, and records count from 0, so it holds record 2.
    EXPECT_EQ(2, reader.GetEntryHeader(start + 3)->record);
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(log);
    const LogHeader h = DecodeLogHeader(bytes.data());
    EXPECT_EQ(start + 3, h.last);
    EXPECT_EQ(uint64_t(bytes.size()), uint64_t(reader.Parser()->Position() >= 0 ? bytes.size() : 0));
    // Every entry left is counted: the opening map, flushes, three saves.
    xBackupLogParser walk(NewLogFileObject(log.string()));
    xBackupError e;
    walk.Open(e);
    uint32_t entries = 0;
    // The first entry begins right after the 36-byte header. On each turn `last` takes the start
    // of the entry just skipped and `position` its end.
    int32_t last = 0, position = 36;
    // Seeking to the first number goes back before the opening entry, so the walk also meets the
    // entries that have no number.
    walk.SeekToEntry(walk.FirstNumber());
    while (walk.SkipNextEntry() != nullptr) {
        ++entries;
        last = position;
        position = walk.Position();
    }
    EXPECT_EQ(entries, h.entries);
    // The header keeps the offset at which the last entry starts, not where it ends, so a cut has
    // to rewrite it along with the count and the last number.
    EXPECT_EQ(uint32_t(last), h.lastEntry);
    EXPECT_EQ(int32_t(bytes.size()), position) << "the file ends right after the entry";
    EXPECT_EQ(kLogDamaged, CutLogAt(log.string(), start + 9)) << "a number past the log";

    // The cancel entry is one more entry at the end.
    ASSERT_EQ(0, AppendCancelEntry(log.string(), 7));
    const std::vector<uint8_t> after = testsupport::ReadFileBytes(log);
    // A head of 24 bytes plus the process number as two data bytes.
    ASSERT_EQ(bytes.size() + 26, after.size());
    EXPECT_EQ(h.entries + 1, DecodeLogHeader(after.data()).entries);
    EXPECT_EQ(h.last + 1, DecodeLogHeader(after.data()).last) << "counted as the engine counts a cancellation";
    EXPECT_EQ(std::vector<uint8_t>({ 0x04, 0x04, 0x99, 0x99 }), std::vector<uint8_t>(after.begin() + long(bytes.size()), after.begin() + long(bytes.size()) + 4));
    EXPECT_EQ(6, after[bytes.size() + 8]);
    // Process 7 stands twice: in the head at offsets 10 and 11, and as data at 24 and 25. Both are
    // high byte first, so the 7 is in the second byte of each pair.
    EXPECT_EQ(7, after[bytes.size() + 11]);
    EXPECT_EQ(7, after[bytes.size() + 25]);
}

TEST(BackupJournal, RecordsAndTheirLines)
{
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "journal.txt").string();
    VBackupJournal journal(path);
    ASSERT_TRUE(fs::exists(path)) << "made at once";
    JournalMoment m;
    m.date = { 2, 3, 2026 };
    // 3661 seconds are 1 hour, 1 minute and 1 second, which must read 01:01:01 in the text.
    m.time = 3661;
    // The expected text reuses this string, so the comparison does not depend on how the date is
    // written.
    const std::string when = JournalMomentText(m);
    // One old archive is written on the line of its title, while two old log backups go on lines
    // of their own, each after a tab. Names and sizes are matched by position: 1536 belongs to the
    // first file and 512 to the second.
    ASSERT_EQ(0, journal.WriteFullBackup("/b/A[0002].9BK", { "/b/A[0001].9BK" }, "/b/A[0001].9BL",
                                         { "/b/A[0000].9BL", "/b/x.9BL" }, { "A.7QD", "A.7QB" }, { 1536, 512 }, m, m,
                                         m));
    ASSERT_EQ(0, journal.WriteBackupAborted("", m, m, m));
    ASSERT_EQ(0, journal.WriteNewLogFile(m));
    const std::string expectedText =
        "Full Backup\r\nCreating archive : /b/A[0002].9BK\r\nDeleting old archive : /b/A[0001].9BK\r\n"
        "Creating log backup : /b/A[0001].9BL\r\nDeleting old log backup :\r\n\t/b/A[0000].9BL\r\n\t/b/x.9BL\r\n"
        "Archive content :\r\n\tA.7QD\t\t1.5KB\r\n\tA.7QB\t\t512B\r\nScheduled : " + when + "\r\nStarting : " +
        when + "\r\nEnding : " + when + "\r\n\r\n" + "*** Full Backup aborted\r\nScheduled : " + when +
        "\r\nStarting : " + when + "\r\nEnding : " + when + "\r\n\r\n*** New log file created.\r\nStarting : " +
        when + "\r\n\r\n";
    EXPECT_EQ(expectedText, ReadText(path));
    EXPECT_NE(std::string::npos, when.find("01:01:01")) << when;

    // Without a file every record answers 213 and nothing is written anywhere.
    VBackupJournal none("");
    // An empty path means no journal. The error must come back from each kind of record, with
    // empty lists too.
    EXPECT_EQ(kJournalNoFile, none.WriteNewLogFile(m));
    EXPECT_EQ(kJournalNoFile, none.WriteAutomaticRestore("/x", m, m));
    EXPECT_EQ(kJournalNoFile, none.WriteFullBackup("", {}, "", {}, {}, {}, m, m, m));
}

TEST(BackupJournal, SizesAreCutToTwoDigitsInTheirUnit)
{
    // A size moves to the next unit only when it is above the boundary, so 1024 stays "1024B" and
    // 1048576 stays "1024KB". Digits are cut, not rounded: 1300000 / 1048576 is 1.2398 and gives
    // "1.23MB". Zeros at the end are dropped, so 1025 * 1024 bytes, about 1.001 MB, read "1MB".
    const std::pair<int64_t, const char*> cases[] = {
        { 512, "512B" },          { 1024, "1024B" },       { 1536, "1.5KB" },
        { 1025 * 1024, "1MB" },   { 1300000, "1.23MB" },   { 3 * 1073741824LL + 1, "3GB" },
        { 1048576, "1024KB" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(text, JournalSize(bytes)) << bytes;
}

} // namespace
