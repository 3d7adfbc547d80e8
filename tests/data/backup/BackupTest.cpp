// The backup through the program's real start: settings in "Backup.xml" written and
// read back (by xmllint too), numbered archives written from the open database and
// read back through the archive reader byte for byte, the log copied and cut, the old
// sets rotated, and the failures that must leave the previous state behind.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProcessEvents.h"
#include "app/Scheduler.h"
#include "data/backup/Backup.h"
#include "data/backup/BackupSettings.h"
#include "data/backup/BackupSettingsPage.h"
#include "data/backup/BackupWindow.h"
#include "data/backup/DataLog.h"
#include "data/backup/LogWindowHelpers.h"
#include "engine/database/DatabasePreferences.h"
#include "engine/database/FlushUndo.h"
#include "engine/records/BTree.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/Transactions.h"
#include "engine/services/DataFileDialogServices.h"
#include "framework/files/VFolderArchive.h"
#include "framework/files/VPath.h"
#include "host/DialogArrays.h"
#include "host/DialogProvider.h"
#include "host/Files.h"
#include "app/ProcessWindows.h"
#include "toolbox/Windows.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageValue.h"

#include "tests/net/xml/XmlLint.h"

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

using namespace dbrun;

// Drives whole backups against a made database, by direct calls, by the scheduler's rules or
// through the scripted backup window, and then looks at the files left on disk. The fixture starts
// the log and backup layers and collects the reports; bodies run either in the test process or in
// a new one that answers with ChildReport values. Extract reads archives back so that they can be
// compared with bytes captured while the backup ran. Settings, globals, the dialog script and the
// report callbacks are process-wide, so a test that loops over cases resets what the previous
// round left.
std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& path)
{
    std::vector<uint8_t> b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

// Makes the parent folders first and replaces what the file held. The stream is a temporary, so
// the file is closed when the statement ends and can be read, or given a new time stamp, right
// after the call.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// What Extract got. A code still at -1 means that the step was not reached: both stay -1 when a
// path was refused, and extracted stays -1 when the catalog could not be read.
struct Extracted {
    int16_t read = -1, extracted = -1;
    std::vector<std::string> catalog;
};

// The archive read back into `folder` by the archive reader.
Extracted Extract(const fs::path& archive, const fs::path& folder)
{
    Extracted out;
    fs::create_directories(folder);
    // Declared before the reader, and so destroyed after it: the reader is handed a pointer to
    // this hook.
    SegmentFileName namer;
    VFileFolderUnStream reader;
    VText path, destination;
    VPath::SetUtf8(path, archive.string());
    VPath::SetUtf8(destination, folder.string() + "/");
    if (reader.SetArchivePath(path) != 0 || reader.SetDestinationFolder(destination) != 0)
        return out;
    // Needed for an archive in several segments: the hook builds the names of the files that
    // follow, such as "-0002" after "-0001".
    reader.SetNamingHook(&namer);
    out.read = reader.ReadCatalog();
    // One pass over the catalog, before extraction, does two jobs: it notes the paths as stored
    // and makes the folders the files will be written to. ExtractFiles has to come after it.
    for (int32_t n = 0; n < reader.GetEntryCount(); ++n) {
        VText text;
        reader.GetCatalogPath(n, text);
        out.catalog.push_back(VPath::Utf8Of(text));
        // The reader makes no folders: the restore does.
        reader.GetTargetPath(n, text);
        // An entry with an empty target path gets no folder.
        if (!VPath::Utf8Of(text).empty())
            fs::create_directories(fs::path(VPath::Utf8Of(text)).parent_path());
    }
    if (out.read == 0)
        out.extracted = reader.ExtractFiles();
    return out;
}

// The fixture for the tests that need an open database. It names the files of "Base" in the
// temporary folder, starts the engine with the log and backup layers, and collects what the backup
// reports. The collected lists live as long as the test, so a test that backs up in a loop clears
// them itself.
class BackupTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        // The paths below are built once the base fixture has set itself up.
        DatabaseRunFixture::SetUp();
        folder = home.path();
        data = folder / "Base.7QD";
        log = folder / "Base.7QL";
        xml = folder / "Preferences" / "Backup" / "Backup.xml";
    }
    void TearDown() override
    {
        // The callbacks set by the tests capture this fixture or a test's local variables. They
        // are process-wide, so left in place they would refer to objects that are gone by the next
        // test.
        TheBackupReports() = BackupReportServices {};
        // Also covers a test that an assertion ended before it took its own write fault away.
        HostSetWriteFault(nullptr);
        DatabaseRunFixture::TearDown();
    }
    // Engine core, then log, then backup. The backup copies and cuts the log, so the log layer is
    // listed ahead of it.
    std::vector<UpperLayer> Layers()
    {
        return { { StartEngineCore, StopEngineCore }, { StartDataLog, StopDataLog }, { StartBackup, StopBackup } };
    }
    // A run with the backup layer: `body` in the main process once the database is
    // open; the journal's records and the messages told are kept.
    void RunBackup(std::function<void()> body)
    {
        Run(
            [&] {
                // The callbacks are set before the body is called, so a body can replace one of
                // them or add its own Progress.
                gDataFileDialogs.Report = [this](int16_t, int16_t, const std::string& text) { told.push_back(text); };
                TheBackupReports().WriteBackupAborted = [this](const std::string& text) { aborted.push_back(text); };
                TheBackupReports().WriteFullBackup = [this](const BackupReportServices::FullBackup& r) {
                    records.push_back(r);
                };
                body();
            },
            Layers());
    }
    testsupport::ChildOutcome RunBackupInNewProcess(std::function<void()> body)
    {
        // None of the collecting callbacks are set here: told, aborted and records stay as they
        // were. What the body finds out comes back through ChildReport, by name.
        return RunInNewProcess(body, Layers());
    }
    // Settings changed and saved the way the settings page saves them.
    static void Configure(const std::function<void(BackupSettings&)>& change)
    {
        change(TheBackupSettings());
        // A failed assertion leaves this helper alone; the body that called it goes on.
        ASSERT_EQ(0, SaveBackupSettings());
    }
    // With no destination folder in the settings the sets lie beside the database, so this is also
    // the path of a set's file there.
    fs::path Set(const std::string& name) const { return folder / name; }

    fs::path folder, data, log, xml;
    // Both in the order of arrival: told has the messages meant for the user, aborted the reasons
    // journalled for a backup that did not come about.
    std::vector<std::string> told, aborted;
    // One entry for each full backup the journal was told of. A backup whose check failed is
    // entered too, with its error; one stopped by the user is not.
    std::vector<BackupReportServices::FullBackup> records;
};

// ---- settings ----

TEST_F(BackupTest, SettingsWrittenToBackupXmlReadBackInTheNextRunAndParseWithXmllint)
{
    MakeStructure();
    RunBackupInNewProcess([] {
        // The values differ from the neutral ones, so a field that was not written or not read
        // shows up in the second process.
        BackupSettings& s = TheBackupSettings();
        // One path relative to the database with a "\" at its end, and one absolute path. Both
        // must come back exactly as written here.
        s.IncludesFiles = { "./Docs\\", "/srv/shared/notes.txt" };
        s.Compression = 2;
        s.Redundancy = 16;
        s.Interlacing = 64;
        s.SegmentSize = 4;
        s.Frequency = 4;
        // Day 29 means the last day of the month and is written as those words, not as a number.
        s.MonthlyDay = 29;
        // 3 * 3600 + 30 * 60 is 12600 seconds after midnight, written as the time 03:30:00 with an
        // empty date.
        s.MonthlyHour = 3 * 3600 + 30 * 60;
        s.DaySave = { true, false, false, true, false, false, false };
        s.DayHour[3] = 20 * 3600;
        s.BackupIfDataChange = 5;
        s.SetNumberValue = 7;
        s.TransactionTimeout = 95;
        s.CurrentBackupSet = 12;
        s.LastBackupPath = "/backups/Base[0012].9BK";
        s.LastBackupDate = DateRecord { 14, 3, 2026 };
        s.LastBackupTime = 13 * 3600 + 5;
        ASSERT_EQ(0, SaveBackupSettings());
    });
    ASSERT_TRUE(fs::exists(xml));
    const std::string text = ReadText(xml);
    // Choices are stored as words: compression 2 as Compact, redundancy 16 as Medium, interlacing
    // 64 as High, frequency 4 as Monthly.
    for (const char* form : { ">Compact<", ">Medium<", ">High<", ">Monthly<", ">Last day of month<", ">True<",
                              "00-00-0000T03:30:00", "2026-03-14T00:00:00", ">./Docs\\<" })
        EXPECT_NE(std::string::npos, text.find(form)) << form;
    int status = -1;
    xmllint::Run("xmllint --noout --nonet " + xmllint::Quote(xml.string()) + " 2>&1", &status);
    EXPECT_EQ(0, status);
    // The query goes by local names, so a namespace in the file would not hide the elements. Item1
    // is the row of the first data file recorded.
    EXPECT_EQ("12", xmllint::XPath(xml, "string(//*[local-name()='CurrentBackupSet']/*[local-name()='Item1'])"));

    // A new process has none of the values set above in memory, so what it reports was read from
    // the file.
    testsupport::ChildOutcome next = RunBackupInNewProcess([] {
        const BackupSettings& s = TheBackupSettings();
        testsupport::ChildReport("files", s.IncludesFiles.size() == 2 ? s.IncludesFiles[0] + "|" + s.IncludesFiles[1] : "");
        testsupport::ChildReport("values", std::vector<int32_t> { s.Compression, s.Redundancy, s.Interlacing,
                                                                  s.SegmentSize, s.Frequency, s.MonthlyDay,
                                                                  s.MonthlyHour, s.DaySave[0], s.DaySave[3],
                                                                  s.DaySave[6], s.DayHour[3], s.BackupIfDataChange,
                                                                  s.SetNumberValue, s.TransactionTimeout,
                                                                  s.CurrentBackupSet, s.LastBackupDate.day,
                                                                  s.LastBackupDate.month, s.LastBackupDate.year,
                                                                  s.LastBackupTime });
        testsupport::ChildReport("last", s.LastBackupPath);
    });
    EXPECT_EQ("./Docs\\|/srv/shared/notes.txt", next.Text("files"));
    EXPECT_EQ(std::vector<int32_t>({ 2, 16, 64, 4, 4, 29, 12600, 1, 1, 0, 72000, 1, 7, 95, 12, 14, 3, 2026, 46805 }),
              next.Ints("values"))
        << "the skipped-backup counter reads back as on (1)";
    EXPECT_EQ("/backups/Base[0012].9BK", next.Text("last"));
}

// Texts written by hand (or by another program's version) read as the settings say.
TEST_F(BackupTest, TextFormsTheOldRedundancyKeyUnknownWordsAndAFailedParse)
{
    MakeStructure();
    struct Case {
        const char* what;
        std::string body; // the settings under Backup/
        std::vector<int32_t> expected; // compression, redundancy, interlacing, frequency, monthly day
    };
    // Words are matched without regard to case: "fast" gives 1 and "LOW" gives 32. The spelling
    // Redondancy is read when Redundancy is absent; with both present, Redundancy wins, so Medium
    // gives 16 and not 8. An unknown word counts as 0, and a key that is absent leaves the neutral
    // value, which for the monthly day is 1.
    const std::vector<Case> cases = {
        { "lower-case words", "<Settings><Advanced><CompressionRate>fast</CompressionRate><Redundancy>LOW</Redundancy>"
                              "<Interlacing>medium</Interlacing></Advanced><Scheduler><Frequency>daily</Frequency>"
                              "<Monthly><Day>12</Day></Monthly></Scheduler></Settings>",
          { 1, 32, 32, 2, 12 } },
        { "the old key", "<Settings><Advanced><Redondancy>High</Redondancy></Advanced></Settings>", { 0, 8, 0, 0, 1 } },
        { "the new key first", "<Settings><Advanced><Redundancy>Medium</Redundancy><Redondancy>High</Redondancy>"
                               "</Advanced></Settings>",
          { 0, 16, 0, 0, 1 } },
        { "unknown words", "<Settings><Advanced><CompressionRate>Best</CompressionRate><Interlacing>Max</Interlacing>"
                           "</Advanced><Scheduler><Frequency>Yearly</Frequency></Scheduler></Settings>",
          { 0, 0, 0, 0, 1 } },
    };
    RunBackup([&] {
        for (const Case& c : cases) {
            // Without this, a key absent from one case would show the value of the case before.
            SetNeutralSettings();
            WriteText(xml, "<?xml version=\"1.0\"?><Preferences7Q><Backup>" + c.body + "</Backup></Preferences7Q>");
            EXPECT_EQ(0, ReadBackupSettings(xml.string())) << c.what;
            const BackupSettings& s = TheBackupSettings();
            EXPECT_EQ(c.expected, std::vector<int32_t>({ s.Compression, s.Redundancy, s.Interlacing, s.Frequency,
                                                         s.MonthlyDay }))
                << c.what;
        }
        // A file that does not parse leaves the record as it was.
        TheBackupSettings().Compression = 2;
        // Two values that are not neutral, so that a reader which cleared the record before it
        // failed would be noticed.
        TheBackupSettings().SetNumberValue = 9;
        WriteText(xml, "<Preferences7Q><Backup><Settings>");
        EXPECT_EQ(-1, ReadBackupSettings(xml.string()));
        EXPECT_EQ(2, TheBackupSettings().Compression);
        EXPECT_EQ(9, TheBackupSettings().SetNumberValue);
        // A file that does not exist has its own code, apart from the -1 of a file that does not
        // parse.
        EXPECT_EQ(208, ReadBackupSettings((folder / "none.xml").string()));
    });
}

// Two rules on what reaches the file: neutral settings are not written, and the results of the
// backups are kept by data file, so databases that share a structure do not take over each other's
// set numbers.
TEST_F(BackupTest, UntouchedSettingsWriteNoFileAndEachDataFileKeepsItsOwnRow)
{
    MakeStructure();
    RunBackup([&] {
        SetNeutralSettings();
        EXPECT_TRUE(IsUntouchedSettings());
        // Writing nothing still counts as success. The folders for the file are not made either.
        EXPECT_EQ(0, SaveBackupSettings());
        EXPECT_FALSE(fs::exists(xml)) << "the defaults alone are not written";
        EXPECT_FALSE(fs::exists(xml.parent_path()));

        TheBackupSettings().CurrentBackupSet = 5;
        TheBackupSettings().LastBackupPath = "first";
        ASSERT_EQ(0, SaveBackupSettings());
        // The same structure with another data file: its own row, appended.
        const std::string own = TheDataFile().mainPath;
        // Changing the path stands in for opening the structure with another data file, since the
        // row is chosen by that path. It has no row yet, so the read gives set 0 and an empty
        // path, although the row with set 5 is in the file.
        TheDataFile().mainPath = (folder / "Other.7QD").string();
        ASSERT_EQ(0, ReadBackupSettings(xml.string()));
        EXPECT_EQ(0, TheBackupSettings().CurrentBackupSet);
        EXPECT_EQ("", TheBackupSettings().LastBackupPath);
        TheBackupSettings().CurrentBackupSet = 2;
        TheBackupSettings().LastBackupPath = "second";
        ASSERT_EQ(0, SaveBackupSettings());
        // Back to the first data file: its row still holds 5 and "first" after the other row was
        // saved.
        TheDataFile().mainPath = own;
        ASSERT_EQ(0, ReadBackupSettings(xml.string()));
        EXPECT_EQ(5, TheBackupSettings().CurrentBackupSet);
        EXPECT_EQ("first", TheBackupSettings().LastBackupPath);
    });
    EXPECT_EQ("2", xmllint::XPath(xml, "string(//*[local-name()='DatabaseName']/*[local-name()='ItemsCount'])"));
}

// The cache manager's round reads "Backup.xml" again once its stamp changed, but not
// while a backup holds the engine frozen; the first round only notes the stamp.
TEST_F(BackupTest, AChangedBackupXmlIsReadAgainOutsideABackup)
{
    MakeStructure();
    RunBackup([&] {
        auto write = [&](int32_t keep, int seconds) {
            WriteText(xml, "<Preferences7Q><Backup><Settings><Advanced><SetNumber><Value>" + std::to_string(keep) +
                               "</Value></SetNumber></Advanced></Settings></Backup></Preferences7Q>");
            // The stamps are set by hand, 10 and 20 seconds ahead, because two writes in quick
            // succession could otherwise carry the same time and the second would go unnoticed.
            fs::last_write_time(xml, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
        };
        write(4, 10);
        gEngineDurability.ReloadBackupSettingsIfChanged();
        EXPECT_EQ(3, TheBackupSettings().SetNumberValue) << "the first round only notes the stamp";
        write(5, 20);
        // The round made while frozen must not note the new stamp as seen. The file does not
        // change again, so the 5 is read below just because that round left the stamp alone.
        TheBackupGlobals().frozen = true;
        gEngineDurability.ReloadBackupSettingsIfChanged();
        EXPECT_EQ(3, TheBackupSettings().SetNumberValue) << "not during a backup";
        TheBackupGlobals().frozen = false;
        gEngineDurability.ReloadBackupSettingsIfChanged();
        EXPECT_EQ(5, TheBackupSettings().SetNumberValue);
        // A further round with the same stamp changes nothing.
        gEngineDurability.ReloadBackupSettingsIfChanged();
        EXPECT_EQ(5, TheBackupSettings().SetNumberValue);
    });
}

// The planned next backup from the last one.
TEST_F(BackupTest, TheNextBackupFollowsTheFrequency)
{
    MakeStructure();
    // A case without a planned backup leaves date and time empty; they are not compared then.
    struct Case {
        const char* what;
        std::function<void(BackupSettings&)> set;
        DateRecord last;
        int32_t lastTime;
        bool planned;
        DateRecord date;
        int32_t time;
    };
    const int32_t h = 3600;
    // Hourly plans follow a grid that begins at the starting hour. Every 6 hours from 00:00 gives
    // 0, 6, 12 and 18, so after 13:00 comes 18:00. Every 12 hours gives 0 and 12, so after 13:00
    // comes 00:00 of the next day. The monthly case goes from 15 January to 28 February, the last
    // day of that month in 2026.
    const std::vector<Case> cases = {
        { "never", [](BackupSettings& s) { s.Frequency = 0; }, { 10, 3, 2026 }, 14 * h, false, {}, 0 },
        { "daily at 02:00", [&](BackupSettings& s) { s.Frequency = 2; s.DailyEvery = 1; s.DailyHour = 2 * h; },
          { 10, 3, 2026 }, 14 * h, true, { 11, 3, 2026 }, 2 * h },
        { "every 6 hours", [&](BackupSettings& s) { s.Frequency = 1; s.HourlyEvery = 6; s.HourlyStartingAt = 0; },
          { 10, 3, 2026 }, 13 * h, true, { 10, 3, 2026 }, 18 * h },
        { "every 12 hours", [&](BackupSettings& s) { s.Frequency = 1; s.HourlyEvery = 12; s.HourlyStartingAt = 0; },
          { 10, 3, 2026 }, 13 * h, true, { 11, 3, 2026 }, 0 },
        // 9 March 2026 is a Monday; seen on another day, the next marked one follows.
        { "Monday and Thursday at 20:00",
          [&](BackupSettings& s) {
              // Index 0 is Monday, so the two marked days are Monday and Thursday. DayHour has the
              // same order.
              s.Frequency = 3;
              s.DaySave = { true, false, false, true, false, false, false };
              s.DayHour = { 20 * h, 0, 0, 20 * h, 0, 0, 0 };
          },
          { 9, 3, 2026 }, 9 * h, true, { 12, 3, 2026 }, 20 * h },
        { "Monday only, from a Tuesday",
          [&](BackupSettings& s) {
              // From Tuesday the 10th the next Monday is the 16th, six days on.
              s.Frequency = 3;
              s.DaySave = { true, false, false, false, false, false, false };
              s.DayHour = {};
          },
          { 10, 3, 2026 }, 9 * h, true, { 16, 3, 2026 }, 0 },
        { "the last day of the month",
          [&](BackupSettings& s) { s.Frequency = 4; s.MonthlyEvery = 1; s.MonthlyDay = 29; s.MonthlyHour = h; },
          { 15, 1, 2026 }, 9 * h, true, { 28, 2, 2026 }, h },
    };
    RunBackup([&] {
        for (const Case& c : cases) {
            // Puts the repeat counts and hours a case does not set back to their neutral values.
            SetNeutralSettings();
            c.set(TheBackupSettings());
            TheBackupSettings().LastBackupDate = c.last;
            TheBackupSettings().LastBackupTime = c.lastTime;
            DateRecord date;
            int32_t time = -1;
            EXPECT_EQ(c.planned, NextBackupTime(date, time)) << c.what;
            if (c.planned) {
                EXPECT_TRUE(date == c.date) << c.what << ": " << date.day << "/" << date.month << "/" << date.year;
                EXPECT_EQ(c.time, time) << c.what;
                EXPECT_TRUE(IsBackupDue()) << c.what << ": long past";
            } else {
                EXPECT_FALSE(IsBackupDue()) << c.what;
            }
        }
        // No backup made yet: due at once, unless never.
        TheBackupSettings().LastBackupDate = DateRecord();
        TheBackupSettings().Frequency = 2;
        EXPECT_TRUE(IsBackupDue());
        // Frequency 0 wins over the rule that a database without a backup is due at once.
        TheBackupSettings().Frequency = 0;
        EXPECT_FALSE(IsBackupDue());
        // A forced backup is due even with frequency 0. The flag is taken back so that it does not
        // reach beyond this check.
        SetBackupForce(true);
        EXPECT_TRUE(IsBackupDue()) << "asked for";
        SetBackupForce(false);
    });
}

// The scheduler asked at fixed moments: when each frequency's next backup falls due,
// a skipped backup moving the plan one period on, force and the enabled flag.
TEST_F(BackupTest, TheSchedulerIsDueFromThePlannedMomentOn)
{
    MakeStructure();
    const int32_t h = 3600;
    // Two moments around the plan: at the first the backup must not be due, at the second it must.
    // Most cases put them one second apart, which pins the planned moment exactly.
    struct Case {
        const char* what;
        std::function<void(BackupSettings&)> set;
        DateRecord last;
        int32_t lastTime;
        int32_t skipped;
        DateRecord before;
        int32_t beforeTime; // not yet due
        DateRecord at;
        int32_t atTime; // due
    };
    // Kept by name because two cases and the single step at the end of the test use the same plan.
    const auto daily = [&](BackupSettings& s) {
        s.Frequency = 2;
        s.DailyEvery = 1;
        s.DailyHour = 2 * h;
    };
    // Every 5 hours from 01:00 gives 1, 6, 11, 16 and 21. After 22:00 the next step would be
    // 02:00, but past midnight the grid begins again, so it is 01:00. Every 2 weeks from Tuesday
    // the 10th: the next Monday is the 16th, and one week more makes it the 23rd. Two months after
    // February, the 31st is cut to 30 April.
    const std::vector<Case> cases = {
        { "daily at 02:00", daily, { 10, 3, 2026 }, 14 * h, 0, { 11, 3, 2026 }, 2 * h - 1, { 11, 3, 2026 }, 2 * h },
        { "daily, one skipped", daily, { 10, 3, 2026 }, 14 * h, 2, { 12, 3, 2026 }, 2 * h - 1, { 12, 3, 2026 }, 2 * h },
        { "every 6 hours from 00:00", [&](BackupSettings& s) { s.Frequency = 1; s.HourlyEvery = 6; },
          { 10, 3, 2026 }, 13 * h, 0, { 10, 3, 2026 }, 18 * h - 1, { 10, 3, 2026 }, 18 * h },
        { "every 12 hours from 00:00", [&](BackupSettings& s) { s.Frequency = 1; s.HourlyEvery = 12; },
          { 10, 3, 2026 }, 13 * h, 0, { 10, 3, 2026 }, 23 * h, { 11, 3, 2026 }, 0 },
        { "every 5 hours from 01:00 past midnight",
          [&](BackupSettings& s) { s.Frequency = 1; s.HourlyEvery = 5; s.HourlyStartingAt = h; },
          { 10, 3, 2026 }, 22 * h, 0, { 11, 3, 2026 }, h - 1, { 11, 3, 2026 }, h },
        { "Monday and Thursday at 20:00, the same Monday",
          [&](BackupSettings& s) {
              s.Frequency = 3;
              s.DaySave = { true, false, false, true, false, false, false };
              s.DayHour = { 20 * h, 0, 0, 20 * h, 0, 0, 0 };
          },
          { 9, 3, 2026 }, 9 * h, 0, { 9, 3, 2026 }, 19 * h, { 9, 3, 2026 }, 21 * h },
        { "Monday only, from a Tuesday, every 2 weeks",
          [&](BackupSettings& s) {
              s.Frequency = 3;
              s.WeeklyEvery = 2;
              s.DaySave = { true, false, false, false, false, false, false };
              s.DayHour = { 8 * h, 0, 0, 0, 0, 0, 0 };
          },
          { 10, 3, 2026 }, 9 * h, 0, { 23, 3, 2026 }, 8 * h - 1, { 23, 3, 2026 }, 8 * h },
        { "the last day of February",
          [&](BackupSettings& s) { s.Frequency = 4; s.MonthlyDay = 29; s.MonthlyHour = h; },
          { 15, 1, 2026 }, 9 * h, 0, { 28, 2, 2026 }, h - 1, { 28, 2, 2026 }, h },
        { "the last day of a leap February",
          [&](BackupSettings& s) { s.Frequency = 4; s.MonthlyDay = 29; s.MonthlyHour = h; },
          { 15, 1, 2028 }, 9 * h, 0, { 29, 2, 2028 }, h - 1, { 29, 2, 2028 }, h },
        { "every 2 months on the 31st into April",
          [&](BackupSettings& s) { s.Frequency = 4; s.MonthlyEvery = 2; s.MonthlyDay = 31; },
          { 10, 2, 2026 }, 0, 0, { 29, 4, 2026 }, 86399, { 30, 4, 2026 }, 0 },
    };
    RunBackup([&] {
        // A scheduler that is disabled answers false whatever the plan, as checked further down,
        // so it is enabled before the cases.
        EnableBackupScheduler(true);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SetNeutralSettings();
            c.set(TheBackupSettings());
            TheBackupSettings().LastBackupDate = c.last;
            TheBackupSettings().LastBackupTime = c.lastTime;
            // The counter is 1 when the option is merely on and higher by one for each skipped
            // backup. With 2, one was skipped, and the daily plan moves from 11 to 12 March.
            TheBackupSettings().BackupIfDataChange = c.skipped;
            EXPECT_FALSE(IsBackupDueAt(c.before, c.beforeTime));
            EXPECT_TRUE(IsBackupDueAt(c.at, c.atTime));
        }
        // Never: not even without a backup; only a request starts one.
        SetNeutralSettings();
        TheBackupSettings().Frequency = 0;
        EXPECT_FALSE(IsBackupDueAt({ 1, 1, 2030 }, 0));
        // The request is looked at before the frequency. It is taken back below, or the checks
        // that follow would be due for this reason.
        TheBackupScheduler().SetForce(true);
        EXPECT_TRUE(TheBackupScheduler().GetForce());
        EXPECT_TRUE(IsBackupDueAt({ 1, 1, 2030 }, 0));
        TheBackupScheduler().SetForce(false);
        // Disabled (the log browser open), nothing is due.
        TheBackupSettings().Frequency = 2;
        // No last backup and a daily plan would be due at once, so the false answer below can come
        // only from the scheduler being disabled.
        TheBackupSettings().LastBackupDate = DateRecord();
        TheBackupScheduler().Disable();
        EXPECT_FALSE(IsBackupDueAt({ 1, 1, 2030 }, 0));
        TheBackupScheduler().Enable();
        EXPECT_TRUE(IsBackupDueAt({ 1, 1, 2030 }, 0)) << "no backup yet";
        // One step of the rule from a given moment.
        daily(TheBackupSettings());
        // With the third argument true, the step starts from the date and time passed in and not
        // from the last backup: 11 March 02:00 gives 12 March 02:00.
        DateRecord date { 11, 3, 2026 };
        int32_t time = 2 * h;
        ASSERT_TRUE(NextBackupTime(date, time, true));
        EXPECT_TRUE(date == DateRecord({ 12, 3, 2026 }));
        EXPECT_EQ(2 * h, time);
        // Seconds stay within one day: 86000 + 1000 is 87000, less 86400 is 600, and one second
        // before midnight's 0 is 86399.
        EXPECT_EQ(600, AddSecondsInDay(86000, 1000));
        EXPECT_EQ(86399, AddSecondsInDay(0, -1));
    });
}

// ---- names and rotation ----

TEST_F(BackupTest, NamesOfSetsLogCopiesAndSegments)
{
    MakeStructure();
    RunBackup([&] {
        // The folder ends with a "\" here; the names made from it must still have a single "/"
        // before the file name.
        TheBackupSettings().DestinationFolder = (folder / "saves").string() + "\\";
        std::string name;
        MakeArchiveName(name, 8);
        EXPECT_EQ((folder / "saves" / "Base[0008].9BK").string(), name);
        // Four digits are a minimum: 8 is padded to 0008, while 12345 keeps its five digits.
        MakeLogCopyName(name, 12345);
        EXPECT_EQ((folder / "saves" / "Base[12345].9BL").string(), name);

        SegmentFileName namer;
        struct Case {
            int32_t number;
            bool first;
            std::string expected;
        };
        const std::string base = "/b/Base[0008]";
        // Segment 1 has the plain name at first, since a set that fits one file has no segment
        // number. Asked with first set, the hook gives the numbered name for it, without the
        // folder. Later segments have the number from the start.
        for (const Case& c : std::vector<Case> { { 1, false, base + ".9BK" },
                                                 { 1, true, "Base[0008]-0001.9BK" },
                                                 { 2, false, base + "-0002.9BK" },
                                                 { 17, false, base + "-0017.9BK" } }) {
            VText b, e, out;
            VPath::SetUtf8(b, base);
            VPath::SetUtf8(e, ".9BK");
            namer.SegmentName(b, e, c.number, c.first, out);
            EXPECT_EQ(c.expected, VPath::Utf8Of(out)) << c.number;
        }
        VText b, n;
        VPath::SetUtf8(b, "/b/Base[0008]-0001");
        VPath::SetUtf8(n, "Base[0008]-0001");
        // The reverse step: a "-0001" at the end is taken off the full path and off the bare name,
        // so that the names of the other segments can be built from the set's own base.
        namer.AdjustBase(b, n);
        EXPECT_EQ("/b/Base[0008]", VPath::Utf8Of(b));
        EXPECT_EQ("Base[0008]", VPath::Utf8Of(n));
    });
}

// Picks the files by name: the number deleted follows from the counter and the number of sets
// kept, and near matches in the same folder must survive.
TEST_F(BackupTest, RotationDeletesOnlyThisDatabasesSetAndTheLogCopyBeforeIt)
{
    MakeStructure();
    const fs::path saves = folder / "saves";
    // With set 5 made and 3 kept, room is made for set 6, so set 3 goes (6 - 3) along with log
    // copy 2, one number lower. Case does not matter, and the segments of a set go together.
    const std::vector<std::string> deleted = { "Base[0003].9BK", "base[0003]-0001.9bk", "Base[0003]-0002.9BK",
                                               "Base[0002].9BL" };
    // Each name misses by one detail: another database's name before or around it, a fifth digit,
    // extra characters, or the archive and the log copy with their numbers swapped.
    const std::vector<std::string> kept = { "OtherBase[0003].9BK", "Base[00031].9BK", "Base[0003]x.9BK",
                                            "Base[0003].9BL", "Base[0002].9BK", "Base[0004].9BK",
                                            "MyBase[0002].9BL", "Base[0003].9BK.txt" };
    RunBackup([&] {
        fs::create_directories(saves);
        for (const auto* list : { &deleted, &kept })
            for (const std::string& name : *list)
                WriteText(saves / name, name);
        // A folder whose name begins like the set's archive.
        fs::create_directories(saves / "Base[0003].9BK.d");
        TheBackupSettings().DestinationFolder = saves.string() + "/";
        TheBackupSettings().CurrentBackupSet = 5;
        TheBackupSettings().SetNumberValue = 3;
        std::vector<std::string> archives, copies;
        DeleteOldestSet(archives, copies);
        // Archives and log copies come back in separate lists: the plain archive and two segments
        // in one, the single log copy in the other.
        EXPECT_EQ(3u, archives.size());
        EXPECT_EQ(std::vector<std::string>({ (saves / "Base[0002].9BL").string() }), copies);
    });
    for (const std::string& name : deleted)
        EXPECT_FALSE(fs::exists(saves / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(saves / name)) << name;
    EXPECT_TRUE(fs::is_directory(saves / "Base[0003].9BK.d"));
}

// ---- the backup ----

// With five sets made and three kept, set 6 removes set 3 and the log copy of set 2:
// before it writes when asked to, otherwise only once it verified.
TEST_F(BackupTest, TheOldestSetGoesBeforeOrAfterTheNewOne)
{
    MakeStructure();
    const fs::path saves = folder / "saves";
    for (bool before : { true, false }) {
        SCOPED_TRACE(before ? "before" : "after");
        // Both rounds must begin with set 5 as the last one. Files or settings left by the first
        // round would make the second one count from 6.
        fs::remove_all(saves);
        fs::remove(xml);
        bool goneAtWrite = false;
        RunBackup([&] {
            fs::create_directories(saves);
            for (const char* name : { "Base[0003].9BK", "Base[0002].9BL", "Base[0004].9BK", "Base[0005].9BK" })
                WriteText(saves / name, name);
            Configure([&](BackupSettings& s) {
                s.DestinationFolder = saves.string() + "/";
                s.CurrentBackupSet = 5;
                s.SetNumberValue = 3;
                s.EraseOldBackupBefore = before;
            });
            TheBackupReports().Progress = [&](int32_t step, int32_t phase, int64_t, int64_t, bool&) {
                // Step 0, phase 0 is reported as the archive begins to be written, so the files
                // are looked at before the new set can have been verified.
                if (step == 0 && phase == 0)
                    goneAtWrite = !fs::exists(saves / "Base[0003].9BK") && !fs::exists(saves / "Base[0002].9BL");
            };
            RunFullBackup();
            EXPECT_EQ(0, TheBackupGlobals().BackupStatus);
        });
        // In the first round the old files were gone when writing began; in the second they were
        // still there. Either way they are gone at the end.
        EXPECT_EQ(before, goneAtWrite);
        EXPECT_FALSE(fs::exists(saves / "Base[0003].9BK"));
        EXPECT_FALSE(fs::exists(saves / "Base[0002].9BL"));
        EXPECT_TRUE(fs::exists(saves / "Base[0004].9BK"));
        EXPECT_TRUE(fs::exists(saves / "Base[0006].9BK"));
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(std::vector<std::string>({ (saves / "Base[0003].9BK").string() }), records[0].deletedArchives);
        // The fixture's list would hold two entries in the second round.
        records.clear();
    }
}

// The full path of one backup: the bytes of each file are captured during the backup and compared
// with what comes out of the archive, the log copy is checked against the log before the cut, and
// a second process goes on with the next set. The live files cannot serve for the comparison
// afterwards, because the backup itself writes its results into the database.
TEST_F(BackupTest, ABackupOfTheOpenDatabaseRestoresByteForByteAndCutsTheLog)
{
    MakeStructure();
    std::vector<uint8_t> dataAtCopy, structureAtCopy, logBefore;
    uint32_t logNumber = 0;
    uint64_t counter = 0;
    RunBackup([&] {
        ASSERT_EQ(0, SelectLogFile(log.string()));
        // Forty stored records give the log entries that must turn up in its copy.
        for (int32_t k = 0; k < 40; ++k)
            SaveStoredLong(-1, 1000 + k);
        Configure([&](BackupSettings& s) {
            s.Compression = 1;
            s.Redundancy = 16;
            s.Interlacing = 32;
            // Without a separator at the end, unlike in other tests; the set must still land
            // inside the folder.
            s.DestinationFolder = (folder / "saves").string();
            s.IncludesFiles = { "./Docs/" };
        });
        WriteText(folder / "Docs" / "a.txt", "some notes");
        TheBackupReports().Progress = [&](int32_t step, int32_t phase, int64_t, int64_t, bool&) {
            // What the archive copies is what the files hold while the engine is frozen.
            if (step == 0 && phase == 0) {
                dataAtCopy = ReadBytes(data);
                structureAtCopy = ReadBytes(structure);
            }
            // The log as it stands when its copying begins, before a new one takes its place.
            if (step == 1 && phase == 0)
                logBefore = ReadBytes(log);
        };
        // Read before the backup: the cut raises the number by one, and both the data file and the
        // new log must show that.
        logNumber = DataFileLogNumber();
        RunFullBackup();
        // Read right after the backup, since operations that follow would raise it; the new log's
        // header must begin at this value.
        counter = DataFileOperationCounter();
        EXPECT_EQ(0, TheBackupGlobals().BackupStatus) << testing::PrintToString(aborted) << testing::PrintToString(told)
                                                       << (records.empty() ? 0 : records[0].error);
        EXPECT_EQ(1, TheBackupSettings().CurrentBackupSet);
        EXPECT_EQ(logNumber + 1, DataFileLogNumber());
        EXPECT_TRUE(DataLogOpen()) << "the new log is the one in use after the backup";
        EXPECT_FALSE(TheBackupGlobals().BackupRunning);
        EXPECT_TRUE(DataFileBackupState());
        // The path of the last archive is also kept inside the database, and the lists read below
        // name the archive together with the data file it came from.
        EXPECT_EQ((folder / "saves" / "Base[0001].9BK").string(), ReadStructurePascalSetting(0x4C424B50 /* 'LBKP' */));
        std::vector<std::string> archives, structures, datas;
        gDatabaseServices.ReadBackupPathLists(archives, structures, datas);
        EXPECT_EQ(std::vector<std::string>({ (folder / "saves" / "Base[0001].9BK").string() }), archives);
        EXPECT_EQ(std::vector<std::string>({ data.string() }), datas);
    });
    const fs::path archive = folder / "saves" / "Base[0001].9BK";
    // A log copy has the number of the set before: set 1 goes with copy 0, set 2 with copy 1.
    const fs::path logCopy = folder / "saves" / "Base[0000].9BL";
    ASSERT_TRUE(fs::exists(archive));
    ASSERT_TRUE(fs::exists(logCopy));
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(archive.string(), records[0].archive);
    EXPECT_EQ(logCopy.string(), records[0].logCopy);
    EXPECT_TRUE(aborted.empty());

    Extracted restored = Extract(archive, folder / "restored");
    ASSERT_EQ(0, restored.read);
    EXPECT_EQ(0, restored.extracted);
    // The database's own files carry a kind after "::" and come first, then the settings file and
    // the included documents. Catalog paths are relative to the database folder, which is what
    // lets the set be restored elsewhere.
    EXPECT_EQ(std::vector<std::string>({ "./Base.7QD::Data-   1::", "./Base.7QR::StructRezFile::",
                                         "./Base.7QB::StructFile::", "./Preferences/Backup/Backup.xml",
                                         "./Docs/a.txt" }),
              restored.catalog);
    ASSERT_FALSE(dataAtCopy.empty());
    EXPECT_TRUE(dataAtCopy == ReadBytes(folder / "restored" / "Base.7QD")) << "the data file byte for byte";
    EXPECT_TRUE(structureAtCopy == ReadBytes(folder / "restored" / "Base.7QB"));
    EXPECT_EQ("some notes", ReadText(folder / "restored" / "Docs" / "a.txt"));
    // The journal lists the same files in the same order, without the "./" and the kinds, and with
    // "\" between folders.
    EXPECT_EQ(std::vector<std::string>({ "Base.7QD", "Base.7QR", "Base.7QB", "Preferences\\Backup\\Backup.xml",
                                         "Docs\\a.txt" }),
              records[0].contentNames);

    // The log copy holds the log as it was; the log in use starts at the counter.
    Extracted copied = Extract(logCopy, folder / "logback");
    ASSERT_EQ(0, copied.extracted);
    EXPECT_TRUE(logBefore == ReadBytes(folder / "logback" / "Base.7QL"));
    const std::vector<uint8_t> now = ReadBytes(log);
    // The header takes the first 36 bytes; a shorter file could not be decoded.
    ASSERT_GE(now.size(), 36u);
    LogHeader h = DecodeLogHeader(now.data());
    EXPECT_EQ(counter, h.first);
    EXPECT_EQ(logNumber + 1, h.logNumber);

    // The next run finds the set's results in "Backup.xml" and goes on with set 2.
    testsupport::ChildOutcome next = RunBackupInNewProcess([] {
        testsupport::ChildReport("set", TheBackupSettings().CurrentBackupSet);
        testsupport::ChildReport("logOpen", DataLogOpen());
        // With one set kept, making set 2 removes set 1 (2 - 1) and log copy 0. Log copy 1, made
        // together with set 2, stays.
        TheBackupSettings().SetNumberValue = 1;
        SaveBackupSettings();
        RunFullBackup();
        testsupport::ChildReport("status", int32_t(TheBackupGlobals().BackupStatus));
        testsupport::ChildReport("after", TheBackupSettings().CurrentBackupSet);
        std::vector<std::string> archives, structures, datas;
        gDatabaseServices.ReadBackupPathLists(archives, structures, datas);
        testsupport::ChildReport("archives", archives.size() == 2 ? archives[0] + "|" + archives[1] : "");
        testsupport::ChildReport("datas", int64_t(datas.size()));
    });
    EXPECT_EQ(1, next.Int("set"));
    EXPECT_TRUE(next.Bool("logOpen"));
    EXPECT_EQ(0, next.Int("status"));
    EXPECT_EQ(2, next.Int("after"));
    // The list still names set 1, although its file has been deleted by now: removing a set does
    // not take its path out of the list.
    EXPECT_EQ(archive.string() + "|" + (folder / "saves" / "Base[0002].9BK").string(), next.Text("archives"));
    EXPECT_EQ(1, next.Int("datas")) << "the same data file is listed once";
    EXPECT_TRUE(fs::exists(folder / "saves" / "Base[0002].9BK"));
    EXPECT_TRUE(fs::exists(folder / "saves" / "Base[0001].9BL"));
    EXPECT_FALSE(fs::exists(archive)) << "one set kept: set 1 went once set 2 was verified";
    EXPECT_FALSE(fs::exists(logCopy));
}

// Two settings in one run: a segment size that splits the archive, and a backup without the data
// file, which must leave the log alone because its entries belong to data that was not saved.
TEST_F(BackupTest, SegmentsWithoutTheDataFileAndWithoutALogCut)
{
    MakeStructure();
    RunBackup([&] {
        ASSERT_EQ(0, SelectLogFile(log.string()));
        const uint32_t number = DataFileLogNumber();
        Configure([&](BackupSettings& s) {
            s.IncludeDataFile = false;
            s.SegmentSize = 1;
        });
        // Enough for two segments of a megabyte.
        std::string big(1500000, 'x');
        // Bytes that vary with their position, so that a piece lost or put in the wrong place at
        // the segment border would show in the comparison.
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = char((i * 7919) >> 3);
        WriteText(folder / "Preferences" / "big.bin", big);
        RunFullBackup();
        EXPECT_EQ(0, TheBackupGlobals().BackupStatus) << (records.empty() ? 0 : records[0].error);
        EXPECT_EQ(number, DataFileLogNumber()) << "no data file: the log is not cut";
    });
    // Once there is a second segment the first one has a number as well, so the plain name must
    // not exist.
    EXPECT_TRUE(fs::exists(folder / "Base[0001]-0001.9BK"));
    EXPECT_TRUE(fs::exists(folder / "Base[0001]-0002.9BK"));
    EXPECT_FALSE(fs::exists(folder / "Base[0001].9BK"));
    EXPECT_FALSE(fs::exists(folder / "Base[0000].9BL"));
    // Starts from the first segment; the naming hook finds the second.
    Extracted restored = Extract(folder / "Base[0001]-0001.9BK", folder / "restored");
    EXPECT_EQ(0, restored.extracted);
    for (const std::string& entry : restored.catalog)
        EXPECT_EQ(std::string::npos, entry.find("::Data-")) << entry;
    EXPECT_TRUE(ReadBytes(folder / "Preferences" / "big.bin") == ReadBytes(folder / "restored" / "Preferences" / "big.bin"));
}

// A log copy that cannot be written leaves the log as it is; the archive is made.
TEST_F(BackupTest, ALogCopyThatFailsKeepsTheLogInUse)
{
    MakeStructure();
    RunBackup([&] {
        ASSERT_EQ(0, SelectLogFile(log.string()));
        SaveStoredLong(-1, 1);
        const uint32_t number = DataFileLogNumber();
        Configure([&](BackupSettings& s) { s.DestinationFolder = (folder / "saves").string() + "/"; });
        // A folder where the copy's file would go.
        fs::create_directories(folder / "saves" / "Base[0000].9BL");
        const std::vector<uint8_t> before = ReadBytes(log);
        RunFullBackup();
        EXPECT_EQ(0, TheBackupGlobals().BackupStatus);
        EXPECT_EQ(number, DataFileLogNumber());
        // With no copy made there is no path to record, while the backup as a whole still counts
        // as done.
        EXPECT_EQ("", TheBackupSettings().LastBackupLogPath);
        EXPECT_TRUE(DataLogOpen());
        const std::vector<uint8_t> after = ReadBytes(log);
        ASSERT_GE(after.size(), before.size());
        // The first 36 bytes are the header and are left out. The old entries must be there
        // unchanged, and the file may have grown behind them.
        EXPECT_TRUE(std::equal(before.begin() + 36, before.end(), after.begin() + 36)) << "the same log, gone on";
    });
    EXPECT_TRUE(fs::exists(folder / "saves" / "Base[0001].9BK"));
}

// A stop by the user, or a set that does not verify, after the log was cut: the
// previous log is put back and the failed set removed; the settings stay.
TEST_F(BackupTest, AFailureAfterTheLogCutPutsThePreviousLogBack)
{
    struct Case {
        const char* what;
        bool stop;
    };
    for (const Case& c : std::vector<Case> { { "stopped by the user", true }, { "damaged before its check", false } }) {
        SCOPED_TRACE(c.what);
        // Both rounds use the one temporary folder. Its contents go, so that the second round
        // starts from set 0, except for "config" and "run".
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            if (e.path().filename() != "config" && e.path().filename() != "run")
                fs::remove_all(e.path());
        MakeStructure();
        aborted.clear();
        records.clear();
        std::vector<uint8_t> logBefore;
        uint32_t number = 0;
        RunBackup([&] {
            ASSERT_EQ(0, SelectLogFile(log.string()));
            SaveStoredLong(-1, 7);
            // Compressed: its blocks carry digests that the check reads.
            Configure([&](BackupSettings& s) {
                s.DestinationFolder = (folder / "saves").string() + "/";
                s.Compression = 1;
            });
            number = DataFileLogNumber();
            bool damaged = false;
            TheBackupReports().Progress = [&](int32_t step, int32_t phase, int64_t, int64_t, bool& stop) {
                if (step == 1 && phase == 0) {
                    CloseLogFile(); // (it is closed: nothing happens)
                    logBefore = ReadBytes(log);
                }
                // The request to stop goes back through the reference, at a later phase of writing
                // the archive, so there is a part of a set to remove.
                if (c.stop && step == 0 && phase == 1)
                    stop = true;
                // The flag keeps the damage to one write, since the check reports its progress
                // more than once. 64 bytes are overwritten, starting 200 bytes before the end of
                // the archive, and its size stays the same.
                if (!c.stop && step == 2 && !damaged) {
                    damaged = true;
                    const fs::path archive = folder / "saves" / "Base[0001].9BK";
                    const int fd = ::open(archive.c_str(), O_WRONLY);
                    const uint8_t junk[64] = { 0x55 };
                    EXPECT_EQ(64, ::pwrite(fd, junk, sizeof junk, off_t(fs::file_size(archive) - 200)));
                    ::close(fd);
                }
            };
            RunFullBackup();
            EXPECT_EQ(-1, TheBackupGlobals().BackupStatus);
            EXPECT_EQ(0, TheBackupSettings().CurrentBackupSet);
            // The cut had raised the number; it must go back together with the log, or the data
            // file and its log would no longer belong together.
            EXPECT_EQ(number, DataFileLogNumber()) << "the log number the old log carries";
            EXPECT_TRUE(DataLogOpen()) << "the old log is in use again";
            // One more entry after the failure shows that the log put back takes entries again. It
            // also makes the file longer, which the size check below relies on.
            SaveStoredLong(-1, 8);
        });
        EXPECT_FALSE(fs::exists(folder / "saves" / "Base[0001].9BK"));
        EXPECT_FALSE(fs::exists(folder / "saves" / "Base[0000].9BL"));
        const std::vector<uint8_t> after = ReadBytes(log);
        ASSERT_GT(after.size(), logBefore.size());
        EXPECT_TRUE(std::equal(logBefore.begin() + 36, logBefore.end(), after.begin() + 36))
            << "the old log's entries, then the ones written since";
        // The two failures are journalled differently: a stop is an aborted backup with a reason
        // and no record, a failed check is a record with its error.
        if (c.stop) {
            EXPECT_EQ(std::vector<std::string>({ kCanceledByUser }), aborted);
            EXPECT_TRUE(records.empty());
        } else {
            ASSERT_EQ(1u, records.size());
            EXPECT_EQ(220, records[0].error);
        }
        // A later start must accept the log as well, which it could not if the numbers in the data
        // file and in the log differed.
        testsupport::ChildOutcome next = RunBackupInNewProcess([] {
            testsupport::ChildReport("set", TheBackupSettings().CurrentBackupSet);
            testsupport::ChildReport("logOpen", DataLogOpen());
        });
        EXPECT_EQ(0, next.Int("set"));
        EXPECT_TRUE(next.Bool("logOpen")) << "the log put back is this data's log in the next run";
    }
}

// The database method run before a backup can cancel it ($0 not 0, a real read as a
// longint); the one after gets the outcome.
TEST_F(BackupTest, TheBeforeMethodCancelsAndTheAfterMethodGetsTheOutcome)
{
    MakeStructure();
    struct Case {
        const char* what;
        LanguageValueRecord result;
        bool cancels;
        int32_t afterCode;
    };
    // The result is taken as a longint: 1.0 becomes 1 and cancels, 0.5 becomes 0 and does not. A
    // value that is no number does not cancel either.
    const std::vector<Case> cases = {
        { "a longint 1", MakeLong(1), true, 1 },
        { "a real 1.0", MakeReal(1.0), true, 1 },
        { "a real 0.5", MakeReal(0.5), false, 0 },
        { "a text", MakeUndefined(), false, 0 },
        { "a longint 0", MakeLong(0), false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder / "saves");
        fs::remove(xml);
        aborted.clear();
        std::vector<std::pair<int32_t, std::vector<int32_t>>> calls;
        RunBackup([&] {
            Configure([&](BackupSettings& s) { s.DestinationFolder = (folder / "saves").string() + "/"; });
            // Kind 9 is the method run before the backup, kind 10 the one run after it.
            gDatabaseServices.DatabaseMethodExists = [](int32_t kind) { return kind == 9 || kind == 10; };
            gDatabaseServices.RunDatabaseMethodWith = [&](int32_t kind, int16_t count, Handle params) {
                std::vector<int32_t> seen;
                // Slot 0 is the result $0 and the parameters follow it, hence the <= count.
                for (int16_t i = 0; i <= count; ++i) {
                    const LanguageValueRecord* r = ParameterRecord(params, i);
                    // A longint is noted by its value. Other types are noted as -100 less their
                    // type number, which keeps them apart from the small values expected here.
                    seen.push_back(r->type == kLvLong ? r->Long() : -100 - r->type);
                }
                calls.push_back({ kind, seen });
                if (kind == 9)
                    *ParameterRecord(params, 0) = c.result;
            };
            RunFullBackup();
        });
        ASSERT_EQ(2u, calls.size());
        EXPECT_EQ(9, calls[0].first);
        // $0 comes in as a longint 0, so a method that sets nothing lets the backup go on.
        EXPECT_EQ(std::vector<int32_t>({ 0, 0 }), calls[0].second);
        EXPECT_EQ(10, calls[1].first);
        // The method after the backup has no preset result; $1 is 1 when the backup was cancelled
        // and 0 when it was made. It is called in both cases.
        EXPECT_EQ(std::vector<int32_t>({ -100 - kLvUndefined, c.afterCode, 0 }), calls[1].second);
        EXPECT_EQ(!c.cancels, fs::exists(folder / "saves" / "Base[0001].9BK"));
        EXPECT_EQ(c.cancels ? "0" : "1",
                  xmllint::XPath(xml, "string(//*[local-name()='CurrentBackupSet']/*[local-name()='Item1'])"));
        EXPECT_EQ(c.cancels ? std::vector<std::string>({ kCanceledByUser }) : std::vector<std::string>(), aborted);
    }
}

// Three refusals in one run. They differ in what still happens: a second backup does nothing at
// all, while a waiting transaction gets its own status and both database methods are still called.
TEST_F(BackupTest, ASecondRunTransactionsAndAFlushThatDidNotEndWholeAreRefused)
{
    MakeStructure();
    int calls = 0;
    RunBackup([&] {
        Configure([&](BackupSettings& s) {
            s.DestinationFolder = (folder / "saves").string() + "/";
            // Keeps the wait for the open transaction short.
            s.TransactionTimeout = 1;
        });
        gDatabaseServices.DatabaseMethodExists = [](int32_t) { return true; };
        gDatabaseServices.RunDatabaseMethodWith = [&](int32_t, int16_t, Handle) { ++calls; };

        // One already runs: nothing at all, not even the methods.
        TheBackupGlobals().BackupRunning = true;
        RunFullBackup();
        EXPECT_EQ(0, calls);
        EXPECT_EQ(-1, TheBackupGlobals().BackupStatus);
        TheBackupGlobals().BackupRunning = false;
        calls = 0;

        // A transaction that does not end in time.
        StartTransaction(false);
        RunFullBackup();
        EXPECT_EQ(kBackupTransactions, TheBackupGlobals().BackupStatus);
        // The transaction has to end here, or the next backup would be refused for the same reason
        // and not for its flush.
        CancelTransaction();
        EXPECT_EQ(2, calls);

        // A flush whose writes fail leaves its undo file: the data file is not whole.
        SaveStoredLong(-1, 3);
        const std::string path = data.string();
        // Looks up which file the descriptor belongs to and fails writes to the data file alone,
        // with EIO. Writes to the undo file and the settings go through, so the flush gets as far
        // as leaving its undo file behind.
        HostSetWriteFault([path](int fd, int64_t, size_t) {
            char link[64], target[4096];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            const ssize_t n = ::readlink(link, target, sizeof target - 1);
            return n > 0 && std::string(target, size_t(n)) == path ? EIO : 0;
        });
        RunFullBackup();
        HostSetWriteFault(nullptr);
        EXPECT_EQ(-1, TheBackupGlobals().BackupStatus);
        // A refused backup must also let the engine go again; left frozen, it would hold up the
        // work that follows.
        EXPECT_FALSE(TheBackupGlobals().frozen);
    });
    // Two reasons for three refusals: the backup turned away because one was running leaves no
    // entry.
    EXPECT_EQ(std::vector<std::string>({ kTransactionsRunning, kFlushNotWhole }), aborted);
    EXPECT_FALSE(fs::exists(folder / "saves" / "Base[0001].9BK"));
}

// A set restored beside an undo file left by the file it replaces: the undo file goes
// first, and the restored database opens with its own records and sound indexes.
TEST_F(BackupTest, ASetRestoredBesideAStaleUndoFileOpensWithItsOwnRecords)
{
    MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagIndexed } });
    RunBackupInNewProcess([] {
        // Waits until no index is queued or being built, so that the backup holds a finished one.
        // The bound ends the loop should the indexing never finish.
        for (int i = 0; i < 20000 && !(Indexing().queue.empty() && Indexing().process == 0); ++i)
            YieldProcess();
        for (int32_t v = 0; v < 30; ++v)
            SaveStoredLong(-1, 500 + v);
        RunFullBackup();
        testsupport::ChildReport("status", int32_t(TheBackupGlobals().BackupStatus));
        // Changed after the backup: the restored set holds none of it.
        SaveStoredLong(0, 99);
    });
    const fs::path restored = folder / "restored";
    fs::create_directories(restored);
    // The length is given because the head contains zero bytes, at which a plain C string would
    // end. If the file were still there when the database opens, it would be taken for the undo
    // file of the restored data.
    WriteText(restored / "Base.7QD.undo", std::string("7QUN\0\0\0\2", 8) + std::string(200, '\x5A'));
    ASSERT_EQ(0, RestoreBackupSet((folder / "Base[0001].9BK").string(), restored.string()));
    EXPECT_FALSE(fs::exists(restored / "Base.7QD.undo"));

    // The fixture opens what this path names, so the next run uses the restored database.
    structure = (restored / "Base.7QB").string();
    testsupport::ChildOutcome opened = RunBackupInNewProcess([] {
        std::vector<int32_t> values;
        // Record 0 must read 500 and not the 99 stored after the backup.
        for (int32_t r = 0; r < 30; ++r)
            values.push_back(StoredLong(r, -1));
        testsupport::ChildReport("values", values);
        const int16_t index = FieldIndexNumber(TableEntryOf(1)->fieldArray, 1);
        // An index number below 1 means that the field has none, and then there is nothing to
        // check.
        testsupport::ChildReport("index", index >= 1 && CheckIndex(index));
    });
    EXPECT_TRUE(opened.Bool("open"));
    std::vector<int32_t> expected;
    for (int32_t v = 0; v < 30; ++v)
        expected.push_back(500 + v);
    EXPECT_EQ(expected, opened.Ints("values"));
    EXPECT_TRUE(opened.Bool("index"));
}

// The Backup item of the menus asks for a backup; the cache manager's next round makes
// it, as a planned one: the first set's archive beside the database.
// What the window shows, seen at each progress call of the backup.
struct WindowSeen {
    // Messages are joined with "|" and kept once; percentages are joined with "," and left out
    // when the last one noted ends the same way. The flags stay true once they have been seen.
    std::string messages, percents;
    bool stopTitle = false, locked = false, stopped = false;
};
// Global, because the bodies that read it capture nothing, and the progress callback goes on
// filling it after WatchTheWindow has returned.
WindowSeen gSeen;

void WatchTheWindow()
{
    gSeen = WindowSeen {};
    // The callback in place is the one that drives the window. It is wrapped, not replaced, and
    // called first, so that the window is looked at after it has taken in the step.
    auto shown = TheBackupReports().Progress;
    TheBackupReports().Progress = [shown](int32_t step, int32_t phase, int64_t done, int64_t total, bool& stop) {
        shown(step, phase, done, total, stop);
        // Noted before the window is looked up, so a stop is seen even when there is no window.
        gSeen.stopped = gSeen.stopped || stop;
        VBackupDialog* w = CurrentBackupWindow();
        if (w == nullptr)
            return;
        if (!w->Message().empty() && gSeen.messages.find(w->Message()) == std::string::npos)
            gSeen.messages += w->Message() + "|";
        const std::string percent = std::to_string(w->Percent()) + ",";
        std::string& p = gSeen.percents;
        if (p.size() < percent.size() || p.compare(p.size() - percent.size(), percent.size(), percent) != 0)
            p += percent;
        gSeen.stopTitle = gSeen.stopTitle || w->SaveTitle() == "Stop";
        // Both buttons must be disabled at the same call.
        gSeen.locked = gSeen.locked || (!w->IsEnabled("b_Cancel") && !w->IsEnabled("b_Prefs"));
    };
}

// Until the window and its backup are gone (a generous bound on the rounds, not a time).
void WaitForTheWindowToGo()
{
    // Both numbers must be 0: the window and the backup run as separate processes, and either can
    // end first. Each round gives the other processes a turn.
    for (int i = 0; i < 100000 && (TheBackupGlobals().BackupAuxProcessNumber != 0 ||
                                   TheBackupGlobals().BackupProcessNumber != 0);
         ++i)
        YieldProcess();
}

// The Backup item opens the backup window; its "b_Save" launches the backup, whose
// steps the window shows until it closes by itself once the backup has ended.
TEST_F(BackupTest, TheBackupItemOpensTheWindowWhoseSaveButtonMakesTheBackup)
{
    MakeStructure();
    // Static so that the body, which captures nothing, can use it.
    static fs::path sArchive;
    sArchive = Set("Base[0001].9BK");
    testsupport::ChildOutcome run = RunBackupInNewProcess([] {
        testsupport::ChildReport("before", fs::exists(sArchive));
        // Has to come before the menu command, or the first steps of the backup would go unseen.
        WatchTheWindow();
        DialogScript().Reset();
        DialogScript().Push(DialogScriptStep::Form("BackupPreferences", {}, "b_Save"));
        RunMenuCommand(kDesignBackupCommand);
        // The command returns while the window and the backup are still running; their results can
        // be read once they are gone.
        WaitForTheWindowToGo();
        testsupport::ChildReport("after", fs::exists(sArchive));
        testsupport::ChildReport("status", int64_t(TheBackupGlobals().BackupStatus));
        testsupport::ChildReport("messages", gSeen.messages);
        testsupport::ChildReport("percents", gSeen.percents);
        testsupport::ChildReport("stopTitle", gSeen.stopTitle);
        testsupport::ChildReport("locked", gSeen.locked);
        testsupport::ChildReport("stopped", gSeen.stopped);
        testsupport::ChildReport("last", DialogScript().LastFormName());
        testsupport::ChildReport("window", CurrentBackupWindow() != nullptr);
    });
    EXPECT_FALSE(run.Bool("before"));
    EXPECT_TRUE(run.Bool("after")) << "no archive after the Backup item";
    EXPECT_EQ(0, run.Int("status"));
    EXPECT_EQ("BackupPreferences", run.Text("last"));
    EXPECT_EQ("Writing the archive...|Checking the archive...|", run.Text("messages"));
    EXPECT_NE(std::string::npos, run.Text("percents").find("100,")) << run.Text("percents");
    EXPECT_TRUE(run.Bool("stopTitle")) << "the button asks for a stop while the backup runs";
    EXPECT_TRUE(run.Bool("locked"));
    EXPECT_FALSE(run.Bool("stopped"));
    EXPECT_FALSE(run.Bool("window")) << "the window closes once the backup has ended";
}

// A second press of "b_Save" while the backup runs stops it: the set is not kept.
TEST_F(BackupTest, SaveWhileTheBackupRunsStopsIt)
{
    MakeStructure();
    static fs::path sArchive;
    sArchive = Set("Base[0001].9BK");
    testsupport::ChildOutcome run = RunBackupInNewProcess([] {
        WatchTheWindow();
        DialogScript().Reset();
        // The first press launches the backup. The second is answered by the same button, which by
        // then reads "Stop".
        DialogScript().Push(DialogScriptStep::Form("BackupPreferences", {}, "b_Save"));
        DialogScript().Push(DialogScriptStep::Form("BackupPreferences", {}, "b_Save"));
        RunMenuCommand(kDesignBackupCommand);
        WaitForTheWindowToGo();
        testsupport::ChildReport("status", int64_t(TheBackupGlobals().BackupStatus));
        testsupport::ChildReport("archive", fs::exists(sArchive));
        testsupport::ChildReport("stopped", gSeen.stopped);
        testsupport::ChildReport("set", int64_t(TheBackupSettings().CurrentBackupSet));
    });
    EXPECT_TRUE(run.Bool("stopped"));
    EXPECT_NE(0, run.Int("status"));
    EXPECT_FALSE(run.Bool("archive"));
    // A stopped set is not counted, so the next backup takes number 1 again.
    EXPECT_EQ(0, run.Int("set"));
}

// A backup the scheduler starts opens the window at its first progress call; while a
// restore process holds BackupAuxProcessNumber none opens.
TEST_F(BackupTest, AScheduledBackupOpensTheWindowUnlessARestoreRuns)
{
    MakeStructure();
    for (const bool restoreRuns : { false, true }) {
        SCOPED_TRACE(restoreRuns);
        static bool sRestore;
        sRestore = restoreRuns;
        testsupport::ChildOutcome run = RunBackupInNewProcess([] {
            DialogScript().Reset();
            // Set by hand to stand for a running restore; no such process is started.
            if (sRestore)
                TheBackupGlobals().BackupAuxProcessNumber = 77;
            RunFullBackup();
            bool shown = false;
            // The backup window is recognised by its progress bar among the variables of the forms
            // shown.
            for (const DialogVariables& round : DialogScript().FormRounds())
                shown = shown || round.count("thermo_Save") != 0;
            testsupport::ChildReport("status", int64_t(TheBackupGlobals().BackupStatus));
            testsupport::ChildReport("shown", shown);
        });
        // The backup is made in both rounds; a running restore keeps the window away, not the
        // backup.
        EXPECT_EQ(0, run.Int("status"));
        EXPECT_EQ(!restoreRuns, run.Bool("shown"));
    }
}

// Needs no database. Large counts are the reason for the halving: 100 times a number near 2 to the
// 62nd does not fit into 64 bits, so done and total are made smaller together, which keeps their
// ratio. A total of 0 gives 0 percent and no division.
TEST(BackupProgressTest, PercentOfHalvedCountsAndAnEmptyTotal)
{
    struct Case {
        int64_t done, total;
        int32_t percent;
    } cases[] = { { 0, 0, 0 }, { 5, 0, 0 }, { 1, 4, 25 }, { int64_t(3) << 40, int64_t(4) << 40, 75 },
                  { (int64_t(1) << 62) - 1, (int64_t(1) << 62) - 1, 100 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(c.percent, ProgressPercent(c.done, c.total));
        bool stop = false;
        // No window and no process: nothing opens, nothing stops.
        BackupProgress(1, c.done, c.total, stop);
        EXPECT_FALSE(stop);
        EXPECT_EQ(nullptr, CurrentBackupWindow());
    }
}

// The question "BackupIntegrat": integrate (the proposed choice), a new log, or cancel.
TEST_F(BackupTest, TheIntegrationQuestionAnswersByItsChoice)
{
    MakeStructure();
    // The variables to set on the form, the button pressed and the answer expected: 1 to
    // integrate, 2 for a new log, 0 for cancel.
    struct Case {
        DialogVariables set;
        const char* button;
        int16_t answer;
    } cases[] = { { {}, "b_OK", 1 },
                  { { { "br_Integrate", "0" }, { "br_NewLog", "1" } }, "b_OK", 2 },
                  { {}, "", 0 } };
    RunBackup([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.button);
            DialogScript().Reset();
            // An empty button pushes no step, and a form that finds the script empty is cancelled.
            if (*c.button != 0)
                DialogScript().Push(DialogScriptStep::Form("BackupIntegrat", c.set, c.button));
            EXPECT_EQ(c.answer, TheDataLogLater().AskIntegration());
            EXPECT_EQ("BackupIntegrat", DialogScript().LastFormName());
            // These are the variables as the form was opened, before the script's changes: they
            // read "1" even in the case that chooses a new log.
            EXPECT_EQ("1", DialogScript().LastFormVariables().at("br_Integrate")) << "integrate is proposed";
        }
        DialogScript().Reset();
        // One step for two questions: the first is confirmed, the second finds the script empty
        // and counts as cancelled.
        DialogScript().Push(DialogScriptStep::Form("BackupDataDamaged", {}, "b_OK"));
        EXPECT_TRUE(TheBackupReports().AskDataDamaged("/db/Base.7QD"));
        EXPECT_NE(std::string::npos, DialogScript().LastFormVariables().at("vMessage").find("/db/Base.7QD"));
        EXPECT_FALSE(TheBackupReports().AskDataDamaged("/db/Base.7QD")) << "cancelled: not restored";
    });
}

// A window's whole content goes to its next update; a port of no window changes nothing.
TEST_F(BackupTest, InvalidatePortRectAsksForTheWholeContent)
{
    MakeStructure();
    RunBackup([&] {
        // The sides are top, left, bottom and right, so the content is 140 - 40 = 100 high and 130
        // - 10 = 120 wide. The update area is expected in the window's own coordinates, from 0, 0.
        TbWindow* w = TbWindowNew(TbRect { 40, 10, 140, 130 }, nullptr, true, false, false, 0, true);
        ASSERT_NE(nullptr, w);
        // Takes away the update a new window may have waiting, so that the node found below comes
        // from InvalidatePortRect.
        ValidateWindowRect(w, w->port.portRect);
        ASSERT_EQ(nullptr, FindUpdateNode(w));
        InvalidatePortRect(&w->port);
        const WindowUpdateNode* node = FindUpdateNode(w);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(0, node->pending.Box().top);
        EXPECT_EQ(0, node->pending.Box().left);
        EXPECT_EQ(100, node->pending.Box().bottom);
        EXPECT_EQ(120, node->pending.Box().right);
        TbPort offScreen;
        offScreen.portRect = TbRect { 0, 0, 10, 10 };
        InvalidatePortRect(&offScreen);
        InvalidatePortRect(nullptr);
        TbWindowDisposeLayer(w);
    });
}

// The settings page on the database settings' form: the record shown, a frequency
// chosen, a weekly schedule without a day refused, and what the page holds stored in
// "Backup.xml" for the next run.
TEST_F(BackupTest, TheSettingsPageShowsTheRecordAndStoresWhatWasChosen)
{
    MakeStructure();
    testsupport::ChildOutcome shown = RunBackupInNewProcess([] {
        BackupSettings& s = TheBackupSettings();
        // 5400 seconds are no whole number of hours, so the page shows 90 with unit 1.
        s.RetryAfter = 90 * 60;
        s.SegmentSize = 650;
        s.Frequency = 1;
        s.HourlyStartingAt = 7 * 3600;
        s.DailyHour = 5 * 3600 + 30 * 60; // not among the page's choices
        s.IncludesFiles = { "./Docs/" };
        ASSERT_EQ(0, SaveBackupSettings());
        BackupPageVariables v;
        LoadBackupPage(v);
        testsupport::ChildReport("retry", v["txt_BkRetry"] + " " + v["pop_BkRetryUM"]);
        // A pop-up holds the number of its chosen item, counted from 1, while the split list
        // counts from 0.
        const auto segments = SplitDialogArray(v["pop_Segment.items"]);
        testsupport::ChildReport("segment", segments.at(size_t(std::stoi(v["pop_Segment"]) - 1)));
        // Four flags in one text: hourly chosen, never not chosen, the hours field enabled, the
        // days field disabled. That gives "1010".
        testsupport::ChildReport("hourly", v["brd_EveryXHoursBackup"] + v["brd_NeverBackup"] + v["txt_BkHours.enabled"]
                                               + v["txt_BkDays.enabled"]);
        const auto starts = SplitDialogArray(v["pop_StartingTime.items"]);
        testsupport::ChildReport("start", starts.at(size_t(std::stoi(v["pop_StartingTime"]) - 1)));
        const auto daily = SplitDialogArray(v["pop_DailySaveHour.items"]);
        testsupport::ChildReport("daily", daily.at(size_t(std::stoi(v["pop_DailySaveHour"]) - 1)));
        testsupport::ChildReport("files", v["aJointedFile"]);
        testsupport::ChildReport("last", v["txt_LastSaveDate"]);

        // Weekly without a day cannot be applied; with Tuesday at 06:00 it can.
        BackupPageEvent("brd_EveryWeekBackup", v);
        testsupport::ChildReport("weekly", v["brd_EveryWeekBackup"] + v["brd_EveryXHoursBackup"] + v["chk_Tuesday.enabled"]
                                               + v["pop_TuesdaySaveHour.enabled"]);
        // Clears the days first, so that the refusal does not depend on what the neutral settings
        // mark.
        for (const char* d : { "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday" })
            v[std::string("chk_") + d] = "0";
        testsupport::ChildReport("empty week", BackupPageEvent("Apply", v));
        v["chk_Tuesday"] = "1";
        BackupPageEvent("chk_Tuesday", v);
        testsupport::ChildReport("tuesday", v["pop_TuesdaySaveHour.enabled"]);
        const auto hours = SplitDialogArray(v["pop_TuesdaySaveHour.items"]);
        // Finds the item by its text and adds 1 for the pop-up's count; 06:00 is stored as 21600
        // seconds.
        v["pop_TuesdaySaveHour"] = std::to_string(std::find(hours.begin(), hours.end(), "06:00") - hours.begin() + 1);
        v["txt_BkRetry"] = "2";
        v["pop_BkRetryUM"] = "2";
        v["b_Remove"] = "";
        // Row 1 is the single included folder. It has to be selected before the remove button's
        // event is sent.
        v["lst_JointedFile"] = "1";
        BackupPageEvent("b_Remove", v);
        testsupport::ChildReport("apply", BackupPageEvent("Apply", v));
        // Apply above only answers whether the page can be stored; this call puts its values into
        // the settings and the file.
        StoreBackupPage(v);
    });
    EXPECT_EQ(shown.Text("retry"), "90 1") << "90 minutes in minutes";
    EXPECT_EQ(shown.Text("segment"), "650 MB");
    EXPECT_EQ(shown.Text("hourly"), "1010");
    EXPECT_EQ(shown.Text("start"), "07:00");
    EXPECT_EQ(shown.Text("daily"), "05:30") << "a time the list does not offer is added to it";
    EXPECT_EQ(shown.Text("files"), "./Docs/");
    EXPECT_EQ(shown.Text("last"), "N.A.") << "no backup yet";
    EXPECT_EQ(shown.Text("weekly"), "1010") << "the week's days enabled, the hour of a day without a backup not";
    EXPECT_FALSE(shown.Bool("empty week"));
    EXPECT_EQ(shown.Text("tuesday"), "1");
    EXPECT_TRUE(shown.Bool("apply"));

    // Read in a new process, so the values come from "Backup.xml" and not from the page.
    // DaySave[1] is Tuesday.
    testsupport::ChildOutcome next = RunBackupInNewProcess([] {
        const BackupSettings& s = TheBackupSettings();
        testsupport::ChildReport("frequency", s.Frequency);
        testsupport::ChildReport("tuesday", std::to_string(s.DaySave[1]) + " " + std::to_string(s.DayHour[1]));
        testsupport::ChildReport("retry", s.RetryAfter);
        testsupport::ChildReport("segment", s.SegmentSize);
        testsupport::ChildReport("files", int64_t(s.IncludesFiles.size()));
    });
    EXPECT_EQ(next.Int("frequency"), 3);
    EXPECT_EQ(next.Text("tuesday"), "1 21600");
    EXPECT_EQ(next.Int("retry"), 2 * 3600) << "two hours";
    EXPECT_EQ(next.Int("segment"), 650);
    EXPECT_EQ(next.Int("files"), 0) << "the removed row";
}

} // namespace
