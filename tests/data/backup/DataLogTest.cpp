// The data log through the program's real start: a database opened with a log writes
// its entries; the file is read back byte by byte by a decoder written here from the
// layout, in the same run and in the next one.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "data/backup/DataLog.h"
#include "engine/database/DataFileDialogs.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/Transactions.h"
#include "engine/services/DataFileDialogServices.h"
#include "app/ProcessLaunch.h"
#include "app/Scheduler.h"
#include "data/backup/Backup.h"
#include "host/Clock.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <cairo.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <random>

namespace {

using namespace dbrun;

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads four bytes with the highest first, whatever the byte order of the machine: 11 22 33 44
// gives 0x11223344. The bytes are widened before the shift so that a top byte of 0x80 or more does
// not run into the sign of an int. The caller must have checked that at + 4 bytes exist, because
// operator[] checks nothing.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
// The two-byte form of the same, with the same duty on the caller: 00 07 gives 7 and 01 02 gives
// 258.
uint16_t Be16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }

// One log entry as the decoder found it: the fields of its 24-byte head, the data behind the head
// and, for two operation codes, a table map.
struct Entry {
    // Position of the entry's head in the file, so that it can be held against the header's offset
    // of the last entry.
    size_t offset = 0;
    uint32_t marker = 0;
    uint8_t op = 0;
    uint16_t process = 0, user = 0, table = 0;
    uint32_t record = 0, length = 0;
    // Exactly `length` bytes; a map that follows them is not part of that length and goes into
    // `map`.
    std::vector<uint8_t> data;
    // Tables of a map: name, field count, the type byte of each field.
    struct Table {
        std::string name;
        uint16_t fields = 0;
        uint16_t headCount = 0; // the count at the head of the block itself
        std::vector<uint8_t> types;
    };
    std::vector<Table> map;
};

// The file header and the entries read so far. `ok` turns true when the bytes end exactly at the
// end of an entry, so a test must check it before it trusts the list; a file broken off halfway
// leaves the entries before the break in `list`.
struct Decoded {
    bool ok = false;
    uint32_t entries = 0, logNumber = 0, stamp = 0, lastEntry = 0;
    // Operation numbers of 64 bits, each kept in the file as two 32-bit words with the high one
    // first.
    uint64_t last = 0, first = 0;
    std::vector<Entry> list;
};

// A field block: its count, head and descriptors, then its subtables' blocks.
bool DecodeBlock(const std::vector<uint8_t>& b, size_t& at, Entry::Table& t)
{
    // A block opens with the field count (2 bytes) and a head of 30 bytes. Testing for all 32 at
    // once also covers both Be16 reads below.
    if (at + 2 + 30 > b.size())
        return false;
    t.fields = Be16(b, at);
    // This count is the first word of the 30-byte head, so it is read without a step of its own.
    // It repeats the count before it, and a test compares the two.
    t.headCount = Be16(b, at + 2);
    at += 2 + 30;
    std::vector<uint8_t> types;
    for (uint16_t f = 0; f < t.fields; ++f) {
        // Each field takes 66 bytes with its type at byte 32. A block of two fields without
        // subtables is therefore 32 + 2 * 66 = 164 bytes long.
        if (at + 66 > b.size())
            return false;
        types.push_back(b[at + 32]);
        at += 66;
    }
    t.types = types;
    // The subtables' blocks stand after all descriptors of this block, in the order of the fields
    // of type 7, so they need a second pass. Reading one as soon as its field turns up would take
    // the next descriptor for a block.
    for (uint8_t type : types)
        if (type == 7) {
            // Decoded to move `at` past the block, which may hold subtables of its own; the result
            // is dropped, so `types` describes the outer table alone.
            Entry::Table sub;
            if (!DecodeBlock(b, at, sub))
                return false;
        }
    return true;
}

Decoded Decode(const std::vector<uint8_t>& b)
{
    Decoded d;
    // The header is 36 bytes long. A shorter file, an empty or absent one included, comes back
    // with `ok` false and every number zero.
    if (b.size() < 36)
        return d;
    // Bytes 4 to 7 of the header are not looked at; the next value read starts at byte 8.
    d.entries = Be32(b, 0);
    d.last = uint64_t(Be32(b, 8)) << 32 | Be32(b, 12);
    d.first = uint64_t(Be32(b, 16)) << 32 | Be32(b, 20);
    d.logNumber = Be32(b, 24);
    d.stamp = Be32(b, 28);
    d.lastEntry = Be32(b, 32);
    size_t at = 36;
    while (at < b.size()) {
        // Bytes left over that cannot hold a whole head end the decoding with `ok` still false.
        if (at + 24 > b.size())
            return d;
        Entry e;
        e.offset = at;
        // Offsets within the head: marker 0, operation 8, process 10, user 12, record 14, table
        // 18, length 20. The four bytes at 4 and the one at 9 are skipped.
        e.marker = Be32(b, at);
        e.op = b[at + 8];
        e.process = Be16(b, at + 10);
        e.user = Be16(b, at + 12);
        e.record = Be32(b, at + 14);
        e.table = Be16(b, at + 18);
        e.length = Be32(b, at + 20);
        at += 24;
        // The marker shows that `at` is really at the start of an entry. A wrong length in the
        // entry before would land the decoder somewhere else, and the mismatch stops it here
        // instead of letting it read data as heads.
        if (e.marker != 0x04049999 || at + e.length > b.size())
            return d;
        e.data.assign(b.begin() + long(at), b.begin() + long(at + e.length));
        at += e.length;
        // Operations 7 and 12 carry a table map behind their data. The entry's length does not
        // count it, so the map has to be walked to find the next entry.
        if (e.op == 7 || e.op == 12) {
            if (at + 2 > b.size())
                return d;
            uint16_t tables = Be16(b, at);
            at += 2;
            for (uint16_t t = 0; t < tables; ++t) {
                if (at + 32 > b.size())
                    return d;
                Entry::Table table;
                // The name fills a slot of 32 bytes: a length byte, then up to 31 characters. The
                // minimum keeps a larger length byte from reading into the field block behind the
                // slot.
                table.name.assign(reinterpret_cast<const char*>(&b[at + 1]), std::min<size_t>(b[at], 31));
                at += 32;
                if (!DecodeBlock(b, at, table))
                    return d;
                e.map.push_back(table);
            }
        }
        // An entry joins the list after its map has been read in full, so a map that breaks off
        // leaves no half-filled entry.
        d.list.push_back(e);
    }
    d.ok = true;
    return d;
}

// Gives the tests a database run with the log layer on top, in this process or in a new one, and
// collects the messages told during the body.
class DataLogTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        // The log lies beside the structure and has the name that DefaultLogName derives from
        // Base.7QB.
        log = (home.path() / "Base.7QL").string();
    }
    std::vector<UpperLayer> Layers() { return { { StartEngineCore, StopEngineCore }, { StartDataLog, StopDataLog } }; }
    // A run with the log layer, `body` in the main process once the database is open;
    // the messages of list 171 told are kept in `told`.
    int RunWithLog(std::function<void()> body)
    {
        return Run(
            [&] {
                // Set inside the body, thus after the database is open. A message told during the
                // opening does not reach `told`; tests that need one read the error stream
                // instead.
                gDataFileDialogs.Report = [this](int16_t list, int16_t item, const std::string& text) {
                    // A message of list 171 is kept as its item number. One from another list
                    // becomes -2 if it has a text and -1 if it has none, so a test can drop the
                    // expected alert and still fail on the rest.
                    told.push_back(list == 171 ? item : (text.empty() ? -1 : -2));
                };
                body();
            },
            Layers());
    }
    // Like RunWithLog, but the body runs in a process with its own memory. What it pushed into
    // `told` or another variable would be lost to the test, so messages and results come back
    // through ChildReport.
    testsupport::ChildOutcome RunWithLogInNewProcess(std::function<void()> body)
    {
        return RunInNewProcess(
            [&] {
                gDataFileDialogs.Report = [](int16_t list, int16_t item, const std::string&) {
                    testsupport::ChildReport("told", int64_t(list == 171 ? item : -1));
                };
                body();
            },
            Layers());
    }
    std::string log;
    // Grows over all runs of one test, as RunWithLog does not empty it; a test that loops over
    // cases must clear it if it compares case by case.
    std::vector<int16_t> told;
};

TEST_F(DataLogTest, ANewLogWithTwoEntriesHasItsBytesWhereTheLayoutPutsThem)
{
    MakeStructure();
    Decoded d;
    RunWithLog([&] {
        // Known values go into the data before the log is made, so that each header field can be
        // checked against a number of its own: the counter 5 becomes `first`, the log number 8
        // becomes 9, the stamp is copied.
        SetDataFileStamp(0x11223344);
        SetDataFileOperationCounter(5);
        SetDataFileLogNumber(8);
        // Without this state a new log is refused with kLogNotAllowed.
        SetDataFileBackupState(true);
        ASSERT_EQ(0, SelectLogFile(log));
        const uint8_t data[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
        // Counting and writing are two calls, and the count comes first so that the entry belongs
        // to the new number. Here the counter goes from 5 to 6 and then to 7, which the header
        // must show as `last`.
        CountLoggedOperation();
        WriteLogEntry(1, data, 10, 2, 7);
        CountLoggedOperation();
        WriteLogEntry(2, nullptr, 0, 2, 7);
        // Read while the log is still open, so the list ends with the entry just written and has
        // no closing entry (8).
        d = Decode(ReadFile(log));
    });
    ASSERT_TRUE(d.ok);
    // Checked before the filter below, because the header counts the flush entries too and its
    // last offset may point at one of them.
    EXPECT_EQ(d.list.size(), d.entries);
    EXPECT_EQ(d.list.back().offset, d.lastEntry);
    // The flush that wrote the data file's new log number logged itself (9, 10).
    std::vector<Entry> changes;
    for (const Entry& e : d.list)
        if (e.op != 9 && e.op != 10)
            changes.push_back(e);
    d.list = changes;
    ASSERT_EQ(3u, d.list.size());
    EXPECT_EQ(5u, d.first);
    EXPECT_EQ(7u, d.last);
    EXPECT_EQ(9u, d.logNumber) << "the data's log number + 1";
    EXPECT_EQ(0x11223344u, d.stamp);
    EXPECT_EQ(7, d.list[0].op);
    EXPECT_EQ(0u, d.list[0].length);
    EXPECT_EQ(1, d.list[1].op);
    EXPECT_EQ(7u, d.list[1].record);
    EXPECT_EQ(2, d.list[1].table);
    EXPECT_EQ(std::vector<uint8_t>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }), d.list[1].data);
    EXPECT_EQ(2, d.list[2].op);
    EXPECT_EQ(0u, d.list[2].length);
    // With a process the comparison is of the user with itself and holds; it has force for process
    // 0, where the user must be 0 too.
    for (const Entry& e : d.list)
        EXPECT_EQ(e.process == 0 ? 0 : e.user, e.user) << "no user without a process";
}

TEST_F(DataLogTest, TheTableMapFollowsTheOpeningEntryAndLeavesTheStructureUnchanged)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Age", kFieldLongValue, 0, 0 } });
    Decoded d;
    std::vector<uint8_t> before, after;
    RunWithLog([&] {
        Handle fa = TableEntryOf(1)->fieldArray;
        // A copy of the bytes, since the map is written from this same block and the comparison
        // afterwards needs its earlier state.
        before.assign(reinterpret_cast<uint8_t*>(*fa), reinterpret_cast<uint8_t*>(*fa) + TbHandleGetSize(fa));
        ASSERT_EQ(0, SelectLogFile(log));
        WriteLogTableMap(false);
        // The handle is dereferenced anew: the block it leads to may have moved since the first
        // copy.
        after.assign(reinterpret_cast<uint8_t*>(*fa), reinterpret_cast<uint8_t*>(*fa) + TbHandleGetSize(fa));
        d = Decode(ReadFile(log));
    });
    EXPECT_EQ(before, after);
    ASSERT_TRUE(d.ok);
    std::vector<Entry> maps;
    for (const Entry& e : d.list)
        if (e.op != 9 && e.op != 10)
            maps.push_back(e);
    d.list = maps;
    ASSERT_EQ(2u, d.list.size());
    // Entry 0 is the opening (7) that SelectLogFile wrote, entry 1 the map (12) from
    // WriteLogTableMap; both must describe the one table in the same way.
    for (size_t i : { 0, 1 }) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i == 0 ? 7 : 12, d.list[i].op);
        EXPECT_EQ(0u, d.list[i].length);
        ASSERT_EQ(1u, d.list[i].map.size());
        EXPECT_EQ("T", d.list[i].map[0].name);
        EXPECT_EQ(2, d.list[i].map[0].fields);
        // The decoder reads the high byte first, so 2 means bytes 00 02. A count left in the order
        // of a little-endian machine would read as 512. Together with the before and after
        // comparison this shows that the reordering happens in what is written and not in the
        // structure in memory.
        EXPECT_EQ(2, d.list[i].map[0].headCount) << "the block's head in file order";
        EXPECT_EQ(std::vector<uint8_t>({ kFieldAlpha, kFieldLongValue }), d.list[i].map[0].types);
    }
}

TEST_F(DataLogTest, CountedOperationsRaiseTheCounterWithOrWithoutALogUnlessSuspended)
{
    MakeStructure();
    // `raised` is what one counted operation adds to the counter, `entries` how many entries the
    // log gains from one write. Without a log the counter still rises; under suspension neither
    // moves.
    struct Case {
        const char* what;
        bool withLog;
        int32_t suspension;
        uint64_t raised;
        size_t entries;
    };
    for (const Case& c : { Case { "no log", false, 0, 1, 0 }, Case { "a log", true, 0, 1, 1 },
                           Case { "suspended", true, -1, 0, 0 }, Case { "suspended, no log", false, -1, 0, 0 } }) {
        SCOPED_TRACE(c.what);
        // A log from the case before would spoil the check that a run without a log makes no file.
        // Removing a path that does not exist is no error.
        std::filesystem::remove(log);
        RunWithLog([&] {
            // One more operation gives 0x100000000, which a counter of 32 bits would show as 0.
            SetDataFileOperationCounter(0xFFFFFFFFull); // the low word carries into the high one
            SetDataFileBackupState(true);
            if (c.withLog) {
                ASSERT_EQ(0, SelectLogFile(log));
            }
            // Taken after the log was selected, so the header, the opening entry and its map are
            // already in it and what follows is measured alone.
            const auto size = c.withLog ? std::filesystem::file_size(log) : 0;
            CurrentEngineProcess().logSuspension = c.suspension;
            CountLoggedOperation();
            WriteLogEntry(2, nullptr, 0, 1, 3);
            // Lifted right after the two calls, so the suspension does not reach the checks or the
            // closing of the run.
            CurrentEngineProcess().logSuspension = 0;
            EXPECT_EQ(0xFFFFFFFFull + c.raised, DataFileOperationCounter());
            // An entry without data is its bare head, hence exactly 24 bytes for each expected
            // entry.
            if (c.withLog)
                EXPECT_EQ(size + 24 * c.entries, std::filesystem::file_size(log));
            else
                EXPECT_FALSE(std::filesystem::exists(log));
        });
    }
}

TEST_F(DataLogTest, ACountedChangeAfterTheLogStoppedGivesTheDataANewStamp)
{
    MakeStructure();
    RunWithLog([&] {
        SetDataFileBackupState(true);
        ASSERT_EQ(0, SelectLogFile(log));
        const uint32_t stamp = DataFileStamp();
        StopLogFile();
        EXPECT_FALSE(DataLogOpen());
        EXPECT_TRUE(DataFileLogStopped());
        // The first counted change after the stop is the one that matters: the log no longer
        // covers the data from here on, so the data takes a new stamp and the stopped flag is
        // cleared.
        CountLoggedOperation();
        EXPECT_NE(stamp, DataFileStamp());
        EXPECT_FALSE(DataFileLogStopped());
        // The stopped log is closed with its last entry and no longer matches.
        Decoded d = Decode(ReadFile(log));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(8, d.list.back().op);
        // The temporary vector lives to the end of the full expression, so the pointer into it
        // holds for the whole call.
        LogHeader h = DecodeLogHeader(ReadFile(log).data());
        int16_t ref = 0;
        EXPECT_EQ(1, CheckLogFile(&ref, &h));
    });
    EXPECT_EQ(std::vector<int16_t>({ 11 }), told);
}

TEST_F(DataLogTest, CheckingALogAgainstTheDataGivesItsVerdictAndItsMessage)
{
    MakeStructure();
    // Each case shifts one header value away from the data and leaves the others equal, so the
    // message can come from that difference alone.
    struct Case {
        const char* what;
        int32_t stampDelta, numberDelta;
        int64_t lastDelta;
        int16_t verdict;
        std::vector<int16_t> messages;
    };
    for (const Case& c : { Case { "in step", 0, 0, 0, 0, {} }, Case { "another data file", 1, 0, 0, 1, { 11 } },
                           Case { "another log number", 0, 1, 0, 1, { 12 } },
                           Case { "data ahead of the log", 0, 0, -1, 1, { 8 } },
                           Case { "log ahead, nothing to integrate with", 0, 0, 1, 1, { 6 } } }) {
        SCOPED_TRACE(c.what);
        told.clear();
        RunWithLog([&] {
            SetDataFileOperationCounter(40);
            LogHeader h;
            // The delta is added in unsigned arithmetic, which wraps instead of overflowing when
            // the stamp is at its highest value.
            h.stamp = DataFileStamp() + uint32_t(c.stampDelta);
            h.logNumber = DataFileLogNumber() + uint32_t(c.numberDelta);
            // The data stands at 40. A log that ends at 39 is behind the data (message 8), one
            // that ends at 41 is ahead and leads to the question of integration.
            h.last = uint64_t(40 + c.lastDelta);
            int16_t ref = 0;
            // The answer 1 asks for an integration, but no function to carry it out is set here,
            // which is what message 6 tells.
            TheDataLogLater().AskIntegration = [] { return int16_t(1); };
            EXPECT_EQ(c.verdict, CheckLogFile(&ref, &h));
            // The services are shared by the whole program, so the answer is taken out again
            // before the next run.
            TheDataLogLater() = DataLogLaterServices {};
        });
        // Drops the entries noted as -2, texts from other lists than 171. A -1 would stay and make
        // the comparison fail.
        told.erase(std::remove(told.begin(), told.end(), -2), told.end()); // the integration alert
        EXPECT_EQ(c.messages, told);
    }
}

TEST_F(DataLogTest, ANewLogIsRefusedOnceTheDataChangedSinceTheLastBackup)
{
    MakeStructure();
    RunWithLog([&] {
        SetDataFileBackupState(false);
        // Some other path to recognise: a refusal has to leave the held path as it was, and not
        // put the refused one in its place.
        SetDataLogPath("/somewhere/before.7QL");
        EXPECT_EQ(kLogNotAllowed, SelectLogFile(log));
        EXPECT_FALSE(DataLogOpen());
        EXPECT_EQ("/somewhere/before.7QL", DataLogPath());
        EXPECT_FALSE(std::filesystem::exists(log));
        // The marker for a new log at the held path says why.
        SetDataLogPath(log);
        EXPECT_EQ(kLogNotAllowed, SelectLogFile("\xC5\xA9\xC4"));
        EXPECT_FALSE(std::filesystem::exists(log));
    });
    // Two refusals but a single message, so one of the two calls reports through its return value
    // alone.
    EXPECT_EQ(std::vector<int16_t>({ 13 }), told);
}

TEST_F(DataLogTest, TheMarkersCreateAndOpenAtTheHeldSpecificationAndACancelledDialogGivesThree)
{
    MakeStructure();
    RunWithLog([&] {
        SetDataFileBackupState(true);
        SetDataLogPath(log);
        ASSERT_EQ(0, SelectLogFile("\xC5\xA9\xC4"));
        EXPECT_TRUE(DataLogOpen());
        CloseLogFile();
        // Measured after the close, so the closing entry is already counted and the growth below
        // is due to the reopening.
        const size_t closed = ReadFile(log).size();
        ASSERT_EQ(0, SelectLogFile("\xC5\xA9\xD7"));
        EXPECT_TRUE(DataLogOpen());
        EXPECT_GT(ReadFile(log).size(), closed) << "reopened, it gets its opening entry at the end";
        CloseLogFile();
        DialogScript().Reset();
        // The script holds no step, and the dialog then ends as cancelled: the empty path asks the
        // user, and no log is opened.
        EXPECT_EQ(kLogCancelled, SelectLogFile(""));
        EXPECT_FALSE(DataLogOpen());
        // An existing file chosen in the dialog is opened and checked.
        DialogScript().Push(DialogScriptStep::Open({ log }));
        EXPECT_EQ(0, SelectLogFile(""));
        EXPECT_TRUE(DataLogOpen());
        DialogScript().Reset();
    });
}

TEST_F(DataLogTest, TheLogIsSyncedAtMostOnceAMinuteExceptForFlushesAndValidations)
{
    MakeStructure();
    RunWithLog([&] {
        SetDataFileBackupState(true);
        ASSERT_EQ(0, SelectLogFile(log));
        HostManualClock clock(0);
        WriteLogEntry(2, nullptr, 0, 1, 1); // the first on the new clock is far from the last
        // Read after the write above, whose own sync is thereby left out of the numbers in the
        // table.
        const uint32_t start = DataLogVolumeFlushes();
        struct Step {
            int64_t advance;
            uint8_t op;
            uint32_t syncs;
        };
        // The steps add up to 100 + 3000 + 499 = 3599 ticks without a sync, and 2 more make 3601,
        // past a minute of 3600 ticks. Operations 9 and 5 then sync after 10 ticks each, while 10
        // waits for the minute like the rest. `syncs` is the running total and not the number for
        // the step.
        for (const Step& s : { Step { 100, 2, 0 }, Step { 3000, 2, 0 }, Step { 499, 1, 0 }, Step { 2, 2, 1 },
                               Step { 10, 9, 2 }, Step { 10, 5, 3 }, Step { 10, 10, 3 } }) {
            clock.AdvanceTicks(s.advance);
            WriteLogEntry(s.op, nullptr, 0, 1, 1);
            EXPECT_EQ(start + s.syncs, DataLogVolumeFlushes()) << "op " << int(s.op) << " after " << s.advance;
        }
    });
}

TEST_F(DataLogTest, TransactionStepsAreLoggedWithTheirProcessAndAreWaitedFor)
{
    MakeStructure();
    Decoded d;
    int16_t process = 0;
    RunWithLog([&] {
        // Stands outside any transaction, so the first wait below has nothing to wait for.
        ASSERT_EQ(0, SelectLogFile(log));
        process = CurrentProcessNumber();
        EXPECT_TRUE(WaitForTransactionsToEnd(1));
        StartTransaction(false);
        SaveStoredLong(-1, 5);
        // The process that waits is the one that holds the transaction, so nothing can end it
        // meanwhile and the short limit runs out.
        EXPECT_FALSE(WaitForTransactionsToEnd(1)) << "this process is still in its transaction";
        EXPECT_EQ(0, ValidateTransaction(false));
        EXPECT_TRUE(WaitForTransactionsToEnd(1));
        StartTransaction(false);
        CancelTransaction();
        d = Decode(ReadFile(log));
    });
    ASSERT_TRUE(d.ok);
    std::vector<uint8_t> steps;
    uint64_t counted = 0;
    for (const Entry& e : d.list) {
        // Operations 1 to 6 are the ones that raise the operation counter. Opening, closing and
        // flush entries leave it alone, so the header's `last` must be `first` plus this tally.
        if (e.op >= 1 && e.op <= 6)
            ++counted;
        if (e.op < 4 || e.op > 6)
            continue;
        steps.push_back(e.op);
        // The data of a transaction step is the process number in two bytes, the high one first:
        // process 5 gives 00 05.
        EXPECT_EQ(std::vector<uint8_t>({ uint8_t(process >> 8), uint8_t(process) }), e.data);
    }
    EXPECT_EQ(std::vector<uint8_t>({ 4, 5, 4, 6 }), steps);
    EXPECT_EQ(d.first + counted, d.last) << "each counted entry carries the next operation number";
}

TEST_F(DataLogTest, TheStopIsConfirmedWithItsFormOnlyWhenAccepted)
{
    MakeStructure();
    RunWithLog([&] {
        for (bool accept : { true, false }) {
            DialogScript().Reset();
            // Either way the form has to be shown, so the name and the question are checked for
            // the refusal as well.
            DialogScript().Push(accept ? DialogScriptStep::Form("OkStopLog", {}) : DialogScriptStep::Cancel(DialogKind::Form));
            EXPECT_EQ(accept, ConfirmStopLog());
            EXPECT_EQ("OkStopLog", DialogScript().LastFormName());
            EXPECT_NE("", DialogScript().LastFormVariables().at("mess0")) << "the shipped question of list 3044";
        }
        DialogScript().Reset();
    });
}

TEST(DataLogName, TheDefaultNameIsCutToTwentyNineBytesExtensionIncluded)
{
    struct Case {
        std::string structure, log;
    };
    // With 4 bytes of extension 25 remain for the name, so 30 letters are cut to 25. In the last
    // case byte 25 is the first half of a two-byte character; it is dropped whole and the name
    // ends after 24 letters, 28 bytes in all. The literal there is split because the b's behind
    // the escape would be read as more hexadecimal digits.
    for (const Case& c : { Case { "/d/Base.7QB", "Base.7QL" },
                           Case { "/d/" + std::string(30, 'a') + ".7QB", std::string(25, 'a') + ".7QL" },
                           Case { "/d/" + std::string(24, 'a') + "\xC3\xA9" + "bbb.7QB", std::string(24, 'a') + ".7QL" } }) {
        EXPECT_EQ(c.log, DefaultLogName(c.structure)) << c.structure;
        EXPECT_LE(DefaultLogName(c.structure).size(), 29u);
    }
}

// The user's way: a log chosen once is kept with the structure; records saved and
// deleted through the engine land in it, and the next run opens it and goes on.
TEST_F(DataLogTest, SavedAndDeletedRecordsAreLoggedAndTheNextRunGoesOnInTheSameLog)
{
    MakeStructure();
    testsupport::ChildOutcome first = RunWithLogInNewProcess([&] {
        ASSERT_EQ(0, SelectLogFile(log));
        // -1 asks for a new record each time, and the records come out as 0, 1 and 2.
        for (int32_t k = 0; k < 3; ++k)
            SaveStoredLong(-1, 100 + k);
        // Table 1, record 1: the middle one of the three, as the entry for the deletion must show.
        ASSERT_TRUE(DeleteRecord(1, 1, false, false));
        RequestCacheFlush(false);
        // Sent back from inside the run because the counter exists in the child's memory alone.
        testsupport::ChildReport("counter", int64_t(DataFileOperationCounter()));
    });
    // The child has ended, so its closing entry is in the file as well.
    Decoded d = Decode(ReadFile(log));
    ASSERT_TRUE(d.ok);
    // Opened, three saves, a deletion, closed as the program quit; the flushes (9 and
    // 10, as many as the cache manager made) between them.
    std::vector<Entry> changes;
    int flushes = 0;
    for (const Entry& e : d.list) {
        if (e.op == 9 || e.op == 10)
            ++flushes;
        else
            changes.push_back(e);
    }
    EXPECT_GE(flushes, 2);
    std::vector<uint8_t> ops;
    for (const Entry& e : changes)
        ops.push_back(e.op);
    ASSERT_EQ(std::vector<uint8_t>({ 7, 1, 1, 1, 2, 8 }), ops);
    // Entry 0 is the opening, so the saves stand at 1 to 3 while record numbers begin at 0.
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(uint32_t(k - 1), changes[size_t(k)].record);
        EXPECT_EQ(1, changes[size_t(k)].table);
        EXPECT_GT(changes[size_t(k)].length, 0u);
    }
    EXPECT_EQ(1u, changes[4].record);
    EXPECT_EQ(1, changes[4].table);
    EXPECT_NE(0, changes[1].process) << "saved by the main process";
    EXPECT_EQ(d.first + 4, d.last) << "four counted operations";
    EXPECT_EQ(uint64_t(first.Int("counter")), d.last);

    // No log is selected in this run; that one is open at all comes from the path stored by the
    // first run.
    testsupport::ChildOutcome second = RunWithLogInNewProcess([&] {
        testsupport::ChildReport("logOpen", DataLogOpen());
        testsupport::ChildReport("counter", int64_t(DataFileOperationCounter()));
        SaveStoredLong(-1, 200);
    });
    EXPECT_TRUE(second.Bool("logOpen")) << "the stored log is opened with the database";
    // Quitting and opening again are not counted operations, so both runs must report the same
    // number.
    EXPECT_EQ(first.Int("counter"), second.Int("counter"));
    Decoded next = Decode(ReadFile(log));
    ASSERT_TRUE(next.ok);
    ASSERT_GT(next.list.size(), d.list.size());
    // The first entry past the old end of the list is the opening of the second run, which shows
    // that the file was continued and not begun again.
    EXPECT_EQ(7, next.list[d.list.size()].op);
    EXPECT_EQ(d.last + 1, next.last);
}

// A file at the stored path that is not this data's log is told and left as it was.
TEST_F(DataLogTest, AForeignOrDamagedLogIsToldAndNeverWrittenOver)
{
    MakeStructure();
    RunWithLogInNewProcess([&] { ASSERT_EQ(0, SelectLogFile(log)); });
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> otherStamp = ReadFile(log);
    // Byte 31 is the low byte of the stamp, which fills bytes 28 to 31. The rest stays a
    // well-formed log, so the stamp alone makes it foreign, and an exclusive or with a value other
    // than zero is sure to change it.
    otherStamp[31] ^= 0x5A;
    for (const Case& c : { Case { "too short", { 1, 2, 3 } }, Case { "another data file's", otherStamp },
                           Case { "garbage", std::vector<uint8_t>(100, 0xEE) } }) {
        SCOPED_TRACE(c.what);
        { std::ofstream out(log, std::ios::binary | std::ios::trunc); out.write(reinterpret_cast<const char*>(c.bytes.data()), long(c.bytes.size())); }
        // Told at the open, on the error stream of a run without a screen.
        const std::string errors = (home.path() / "stderr.txt").string();
        // The error stream is redirected in the child, where it does not touch the test's own
        // output, and before Run, since the message comes while the database opens. Run is called
        // directly because the message is wanted as it is printed.
        testsupport::ChildOutcome out = testsupport::RunInChild([&] {
            int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 2);
            Run(
                [&] {
                    testsupport::ChildReport("logOpen", DataLogOpen());
                    // The run still changes data and flushes, so the comparison of the bytes below
                    // also covers what happens after the open.
                    SaveStoredLong(-1, 1);
                    RequestCacheFlush(false);
                },
                Layers());
        });
        EXPECT_FALSE(out.Bool("logOpen"));
        const std::vector<uint8_t> text = ReadFile(errors);
        EXPECT_NE(std::string::npos, std::string(text.begin(), text.end()).find(DataFileMessage(171, 11, "")))
            << std::string(text.begin(), text.end());
        EXPECT_EQ(c.bytes, ReadFile(log));
    }
}

// Killed at any moment, inside flushes too: the log on disk always holds every
// operation the data file counts.
TEST_F(DataLogTest, AWriterKilledAnywhereLeavesALogThatHoldsEveryCountedOperation)
{
    MakeStructure();
    RunWithLogInNewProcess([&] { ASSERT_EQ(0, SelectLogFile(log)); });
    // The fixed seed makes each run of the test use the same six kill points.
    std::mt19937 random(97);
    for (int round = 0; round < 6; ++round) {
        const int dieAfter = int(random() % 40) + 1;
        // Rounds 1, 3 and 5 die in the middle of a flush, the others right after a save or the
        // flush that follows it.
        const bool inFlush = round % 2 == 1;
        SCOPED_TRACE("round " + std::to_string(round));
        testsupport::ChildProcess child = testsupport::StartChild([&] {
            Run(
                [&] {
                    for (int k = 0;; ++k) {
                        // The first ten passes make new records; from then on an existing one is
                        // rewritten, for example record 3 at pass 23. The log so gets both kinds
                        // of save.
                        SaveStoredLong(k < 10 ? -1 : k % 10, k);
                        // A flush follows passes 6, 13, 20 and so on. With `inFlush` the killing
                        // write is put in place at the first of these that has reached `dieAfter`:
                        // for 15 that is pass 20.
                        if (k % 7 == 6) {
                            if (inFlush && k >= dieAfter) {
                                // Static, so that the function below can use it without a capture;
                                // it is set back each time the function is installed.
                                static int writes = 0;
                                writes = 0;
                                TheCacheWriteCalls().write = [](int fd, const void* b, int32_t n, int64_t at) -> int16_t {
                                    // The first write goes through and the second is cut off
                                    // before it starts, which leaves the data file with part of
                                    // the flush. SIGKILL cannot be caught, so nothing gets closed
                                    // or written on the way out.
                                    if (++writes == 2)
                                        raise(SIGKILL);
                                    // A write that is short counts as failed, just like one that
                                    // returns -1; success is the full length alone.
                                    return pwrite(fd, b, size_t(n), off_t(at)) == n ? int16_t(0) : int16_t(-36);
                                };
                            }
                            RequestCacheFlush(false);
                        }
                        if (!inFlush && k == dieAfter)
                            raise(SIGKILL);
                    }
                },
                Layers());
        });
        child.Wait();
        // A fresh run reads the counter from the data file the killed process left behind.
        testsupport::ChildOutcome next = RunInNewProcess(
            [&] { testsupport::ChildReport("counter", int64_t(DataFileOperationCounter())); }, Layers());
        Decoded d = Decode(ReadFile(log));
        // The log may be ahead, since operations logged after the last flush are missing from the
        // data file. The other way round would mean an operation that the data counts and the log
        // lost.
        EXPECT_GE(d.last, uint64_t(next.Int("counter")));
        // The log is set aside when it is ahead: the next round starts a new one.
        std::filesystem::remove(log);
        RunWithLogInNewProcess([&] {
            SetDataFileBackupState(true);
            ASSERT_EQ(0, SelectLogFile(log));
        });
    }
}

} // namespace

// The log's open dialog offers log files and a button for a new one, which leads to
// the save dialog of a log beside the structure under the default name.
TEST_F(DataLogTest, TheDialogChoosesAnExistingLogOrANewOneCutToItsLength)
{
    MakeStructure();
    const std::string folder = home.path().string();
    // `steps` are the user's answers in order: one step stays in the open dialog, two go through
    // its button to the save dialog.
    struct Case {
        const char* what;
        std::vector<DialogScriptStep> steps;
        bool chosen, create;
        std::string path;
    };
    const std::string longName = std::string(40, 'b') + ".7QL";
    const Case cases[] = {
        { "existing", { DialogScriptStep::Open({ folder + "/Old.7QL" }) }, true, false, folder + "/Old.7QL" },
        { "cancelled", { DialogScriptStep::Cancel(DialogKind::OpenFile) }, false, false, "" },
        { "new", { DialogScriptStep::PressButton(DialogKind::OpenFile), DialogScriptStep::Save(folder + "/New.7QL") }, true,
          true, folder + "/New.7QL" },
        { "new, name cut", { DialogScriptStep::PressButton(DialogKind::OpenFile), DialogScriptStep::Save(folder + "/" + longName) },
          true, true, folder + "/" + std::string(25, 'b') + ".7QL" },
        { "new, save cancelled", { DialogScriptStep::PressButton(DialogKind::OpenFile), DialogScriptStep::Cancel(DialogKind::SaveFile) },
          false, false, "" },
    };
    RunWithLog([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            DialogScript().Reset();
            for (const DialogScriptStep& step : c.steps)
                DialogScript().Push(step);
            // Emptied so that the path found afterwards must come from this choice and not from
            // the case before.
            SetDataLogPath("");
            bool create = false;
            EXPECT_EQ(c.chosen, ChooseLogFile(&create, true));
            // Steps left over would mean that a dialog expected by the case was not shown.
            EXPECT_EQ(0u, DialogScript().Pending());
            if (c.chosen) {
                EXPECT_EQ(c.create, create);
                EXPECT_EQ(c.path, DataLogPath());
            }
            const FileDialogRequest& open = DialogScript().LastFileRequest();
            // The request kept is that of the last dialog. With one step it is the open dialog,
            // with two the save dialog, so each branch checks the one its case ended in.
            if (c.steps.size() == 1) {
                EXPECT_EQ("New...", open.buttonText) << "item 6 of list 3044";
                EXPECT_NE(std::string::npos, open.filterText.find("*.7QL")) << "the log type's extension";
            } else {
                EXPECT_EQ(DialogKind::SaveFile, open.kind);
                EXPECT_EQ(DataFileMessage(171, 4, ""), open.title);
                EXPECT_NE("", open.title) << "the shipped prompt";
                EXPECT_EQ("Base.7QL", open.proposedName);
                EXPECT_EQ(folder, open.initialFolder);
                EXPECT_NE(std::string::npos, open.filterText.find("*.7QL"));
            }
        }
        // A new file chosen through the language's way starts a new log there, unless
        // the data changed since the last backup.
        for (bool allowed : { false, true }) {
            DialogScript().Reset();
            DialogScript().Push(DialogScriptStep::PressButton(DialogKind::OpenFile));
            DialogScript().Push(DialogScriptStep::Save(folder + "/Chosen.7QL"));
            SetDataFileBackupState(allowed);
            EXPECT_EQ(allowed ? 0 : kLogNotAllowed, SelectLogFile(""));
            EXPECT_EQ(allowed, DataLogOpen());
            EXPECT_EQ(allowed, std::filesystem::exists(folder + "/Chosen.7QL"));
        }
        DialogScript().Reset();
    });
    EXPECT_EQ(std::vector<int16_t>({ 13 }), told);
    const Decoded d = Decode(ReadFile(home.path() / "Chosen.7QL"));
    ASSERT_TRUE(d.ok);
    ASSERT_FALSE(d.list.empty());
    EXPECT_EQ(7, d.list.front().op);
}

// A stored log that cannot be used is told, and the user may choose another one or a
// new one; a cancel forgets the stored path, and with nobody to ask it is kept.
TEST_F(DataLogTest, AnUnusableStoredLogLetsTheUserChooseAnotherAtTheOpen)
{
    MakeStructure();
    const std::string folder = home.path().string();
    const std::string moved = folder + "/Moved.7QL";
    const std::string other = folder + "/Other.7QL";
    struct Case {
        const char* what;
        std::vector<DialogScriptStep> steps;
        bool open;            // a log in use after the open
        std::string path;     // which one
        bool nextOpen;        // the next run (the moved log back in its place) opens a log
        std::string nextPath; // which one
    };
    const Case cases[] = {
        { "nobody asked", {}, false, "", true, log },
        { "the log found where it was moved", { DialogScriptStep::Open({ moved }) }, true, moved, true, moved },
        { "a new log", { DialogScriptStep::PressButton(DialogKind::OpenFile), DialogScriptStep::Save(other) }, true, other,
          true, other },
        { "cancelled", { DialogScriptStep::Cancel(DialogKind::OpenFile) }, false, "", false, "" },
    };
    // Each case starts from a log made and stored by a separate run, which is then renamed so that
    // the stored path leads nowhere.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunWithLogInNewProcess([&] {
            SetDataFileBackupState(true);
            ASSERT_EQ(0, SelectLogFile(log));
        });
        // The case that makes a new log leaves this file behind; it must not be there when another
        // case begins.
        std::filesystem::remove(other);
        std::filesystem::rename(log, moved);
        const std::string errors = (home.path() / "stderr.txt").string();
        testsupport::ChildOutcome out = testsupport::RunInChild([&] {
            int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 2);
            DialogScript().Reset();
            // The alert takes a step of its own, ahead of the file dialog. Without any steps
            // nothing is pushed, and the run stands for one with nobody to answer.
            if (!c.steps.empty())
                DialogScript().Push(DialogScriptStep::Alert(1)); // 171/14 told first
            for (const DialogScriptStep& step : c.steps)
                DialogScript().Push(step);
            Run(
                [&] {
                    testsupport::ChildReport("logOpen", DataLogOpen());
                    testsupport::ChildReport("path", DataLogPath());
                    testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                    // Carried back as the text shown when one of the checks on this run fails.
                    for (const std::string& line : DialogScript().Log())
                        testsupport::ChildReport("dialog", line);
                },
                Layers());
        });
        const std::vector<uint8_t> text = ReadFile(errors);
        EXPECT_NE(std::string::npos, std::string(text.begin(), text.end()).find(DataFileMessage(171, 14, "")))
            << std::string(text.begin(), text.end());
        EXPECT_EQ(c.open, out.Bool("logOpen"));
        EXPECT_EQ(0, out.Int("pending")) << out.Text("dialog");
        if (c.open) {
            EXPECT_EQ(c.path, out.Text("path")) << out.Text("dialog");
        }
        // Puts the log back under its first name, except where the user chose it at the new place.
        // The next run then tells the cases apart: a path that was kept finds the log again, one
        // that was forgotten opens nothing although the file is there.
        if (c.path != moved)
            std::filesystem::rename(moved, log);
        testsupport::ChildOutcome next = RunWithLogInNewProcess([&] {
            testsupport::ChildReport("logOpen", DataLogOpen());
            testsupport::ChildReport("path", DataLogPath());
        });
        EXPECT_EQ(c.nextOpen, next.Bool("logOpen"));
        if (c.nextOpen) {
            EXPECT_EQ(c.nextPath, next.Text("path"));
        }
        std::filesystem::remove(moved);
        std::filesystem::remove(log);
    }
}

// What a process in a transaction sees while another one waits for it.
struct WaitSeen {
    bool inTransaction = false;
    bool waiting = false;
    TbRect bounds {};
    int32_t inked = 0; // dark pixels in the wait window
    bool done = false;
    int16_t waiter = 0;            // a process that waits, when not the main fiber
    int16_t waiterState = 0;       // its state while it waits, as the holder sees it
} gWaitSeen;

// Opens a transaction, announces it, yields until someone waits for it, notes how the waiter and
// its window look, and then ends the transaction. All observations must come before the
// validation, because that is what lets the wait finish.
void TransactionHolder()
{
    StartTransaction(false);
    SaveStoredLong(-1, 7);
    gWaitSeen.inTransaction = true;
    // Bounded, so the holder goes on to end its transaction even if no one comes to wait;
    // `waiting` is then false and the test fails on it.
    for (int k = 0; k < 100000 && !WaitingForTransactions(); ++k)
        YieldProcess();
    gWaitSeen.waiting = WaitingForTransactions();
    if (gWaitSeen.waiter != 0)
        gWaitSeen.waiterState = ProcessState(gWaitSeen.waiter);
    // A few rounds for the window's update.
    for (int k = 0; k < 10; ++k)
        YieldProcess();
    if (TbWindow* w = TbWindowGetFront(); w != nullptr && w->port.surface != nullptr) {
        gWaitSeen.bounds = w->bounds;
        cairo_surface_t* surface = w->port.surface;
        // Cairo requires the flush before the pixels are read directly, since drawing may still be
        // pending.
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Rows are stepped by the stride, which can be larger than the width times 4.
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
            for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
                // A pixel is dark when all three colour bytes are below 0x80; the top byte is not
                // considered. 0xFF202020 counts, 0xFFFF0000 does not because its red is FF.
                const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
                if ((p & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && ((p >> 16) & 0xFF) < 0x80)
                    ++gWaitSeen.inked;
            }
    }
    EXPECT_EQ(0, ValidateTransaction(false));
    gWaitSeen.done = true;
}

// While a process is in a transaction, the wait shows its window with its text; held
// for a backup, the wait ends with a flush (its entries in the log).
TEST_F(DataLogTest, TheWaitShowsItsWindowUntilTheTransactionEndsAndFlushesWhenFrozen)
{
    MakeStructure();
    for (bool frozen : { false, true }) {
        SCOPED_TRACE(frozen ? "frozen" : "not frozen");
        // The record is global, so the flags of the first pass would otherwise let the second one
        // through its loops too early.
        gWaitSeen = {};
        Decoded before, after;
        // Both start with the value that fails, so a run that breaks off early cannot pass for a
        // good one.
        bool ended = false, windowLeft = true;
        RunWithLog([&] {
            SetDataFileBackupState(true);
            ASSERT_EQ(0, SelectLogFile(log));
            static const uint8_t name[] = { 6, 'h', 'o', 'l', 'd', 'e', 'r' };
            ASSERT_GT(LaunchProcess(TransactionHolder, 1, 1024 * 1024, name, false, kProcessTypeDefault), 0);
            // The wait has to find a transaction in progress, so the holder gets its turns until
            // it says it is in one.
            for (int k = 0; k < 100000 && !gWaitSeen.inTransaction; ++k)
                YieldProcess();
            ASSERT_TRUE(gWaitSeen.inTransaction);
            RequestCacheFlush(true);
            // The length of this list marks where the entries of the wait begin.
            before = Decode(ReadFile(log));
            TheBackupGlobals().frozen = frozen;
            ended = WaitForTransactionsToEnd(600); // a backstop only: the holder ends it
            // Released before anything else, so that the end of the run is not still under the
            // freeze.
            TheBackupGlobals().frozen = false;
            after = Decode(ReadFile(log));
            // Asked within the run, where the windows exist. Another window may be in front, so
            // the width serves to recognise the one of the wait.
            windowLeft = TbWindowGetFront() != nullptr && TbWindowGetFront()->bounds.right - TbWindowGetFront()->bounds.left == kWaitWindowWidth;
            EXPECT_FALSE(WaitingForTransactions());
        });
        EXPECT_TRUE(ended);
        EXPECT_EQ(std::vector<int16_t>(), told);
        EXPECT_TRUE(gWaitSeen.done);
        EXPECT_TRUE(gWaitSeen.waiting);
        EXPECT_EQ(kWaitWindowWidth, gWaitSeen.bounds.right - gWaitSeen.bounds.left);
        EXPECT_EQ(kWaitWindowHeight, gWaitSeen.bounds.bottom - gWaitSeen.bounds.top);
        EXPECT_GT(gWaitSeen.inked, 20) << "the text 3044/4 drawn";
        EXPECT_FALSE(windowLeft) << "closed at the end";
        ASSERT_TRUE(before.ok);
        ASSERT_TRUE(after.ok);
        // The holder's validation (5); frozen, after it a flush (9, 10) before the wait ends
        // (without the freeze the cache manager's own rounds may flush too).
        std::vector<uint8_t> ops;
        // The log is appended to, so the entries past the old length are those written during the
        // wait.
        for (size_t k = before.list.size(); k < after.list.size(); ++k)
            ops.push_back(after.list[k].op);
        const auto validated = std::find(ops.begin(), ops.end(), 5);
        ASSERT_NE(ops.end(), validated);
        // The search for 10 starts at the validation: a flush that came before it would not show
        // that the wait itself ended with one.
        if (frozen) {
            EXPECT_NE(ops.end(), std::find(validated, ops.end(), 10));
        }
    }
}

struct WaiterSeen {
    bool ended = false;
    int16_t stateAfter = -2;
    bool done = false;
} gWaiterSeen;

void TransactionWaiter()
{
    gWaiterSeen.ended = WaitForTransactionsToEnd(600); // a backstop only: the holder ends it
    // The process asks for its own state straight after the wait, before it yields again.
    gWaiterSeen.stateAfter = ProcessState(CurrentProcessNumber());
    gWaiterSeen.done = true;
}

// A process that waits for another's transaction reads as waiting for a flag while it
// waits, and as running again once the wait is over.
TEST_F(DataLogTest, AProcessWaitingForTransactionsIsMarkedAsWaitingForAFlag)
{
    MakeStructure();
    gWaitSeen = {};
    gWaiterSeen = {};
    RunWithLog([&] {
        ASSERT_EQ(0, SelectLogFile(log));
        static const uint8_t holder[] = { 6, 'h', 'o', 'l', 'd', 'e', 'r' };
        ASSERT_GT(LaunchProcess(TransactionHolder, 1, 1024 * 1024, holder, false, kProcessTypeDefault), 0);
        for (int k = 0; k < 100000 && !gWaitSeen.inTransaction; ++k)
            YieldProcess();
        ASSERT_TRUE(gWaitSeen.inTransaction);
        static const uint8_t waiter[] = { 6, 'w', 'a', 'i', 't', 'e', 'r' };
        // Stored before the main process yields again, as the holder uses this number to look up
        // the state once it sees someone waiting.
        gWaitSeen.waiter = LaunchProcess(TransactionWaiter, 1, 1024 * 1024, waiter, false, kProcessTypeDefault);
        ASSERT_GT(gWaitSeen.waiter, 0);
        // Both processes have to finish before the body returns, as the checks below need what
        // each of them noted.
        for (int k = 0; k < 1000000 && !(gWaiterSeen.done && gWaitSeen.done); ++k)
            YieldProcess();
    });
    EXPECT_TRUE(gWaitSeen.waiting);
    EXPECT_EQ(kProcessWaitingFlag, gWaitSeen.waiterState);
    EXPECT_TRUE(gWaiterSeen.ended);
    EXPECT_EQ(kProcessExecuting, gWaiterSeen.stateAfter);
}

// Counted operations that change no record (an empty transaction) still reach the data
// file: the next run finds its log in step.
TEST_F(DataLogTest, AnEmptyTransactionLeavesTheLogInStepForTheNextRun)
{
    MakeStructure();
    RunWithLogInNewProcess([&] {
        ASSERT_EQ(0, SelectLogFile(log));
        // Start and validation are each counted, though no record changes; the counter in the data
        // file has to follow the log all the same.
        StartTransaction(false);
        EXPECT_EQ(0, ValidateTransaction(false));
    });
    testsupport::ChildOutcome next = RunWithLogInNewProcess([&] { testsupport::ChildReport("logOpen", DataLogOpen()); });
    EXPECT_TRUE(next.Bool("logOpen"));
    EXPECT_EQ("", next.Text("told"));
}

// A log ahead of its data at the open: replayed automatically or when the user says
// so, or cut into a new log; each success is noted for the journal, and an integration
// is the last restore.
TEST_F(DataLogTest, AnIntegrationAtTheOpenIsTheLastRestoreAndGoesToTheJournal)
{
    MakeStructure();
    struct Case {
        const char* what;
        bool automatic;
        int16_t choice;
        int16_t record;
        bool restore;
    };
    const Case cases[] = {
        { "automatic", true, 0, kJournalAutomaticIntegration, true },
        { "asked, integrate", false, 1, kJournalManualIntegration, true },
        { "asked, new log", false, 2, kJournalNewLog, false },
    };
    RunWithLog([&] {
        // A copy and not a reference: it must keep the first set of services while the shared one
        // is changed below.
        const DataLogLaterServices saved = TheDataLogLater();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SetDataFileBackupState(true);
            ASSERT_EQ(0, SelectLogFile(log));
            SaveStoredLong(-1, 1);
            CloseLogFile();
            // The data one operation behind their log, as a restored copy would be.
            const uint64_t logged = DataFileOperationCounter();
            SetDataFileOperationCounter(logged - 1);
            std::vector<std::pair<int16_t, std::string>> records;
            DataLogLaterServices& later = TheDataLogLater();
            later.AutomaticLogIntegration = [&] { return c.automatic; };
            later.AskIntegration = [&] { return c.choice; };
            // The replay consists here of bringing the counter up to the end of the log, and the
            // result 0 reports success.
            later.IntegrateLogFile = [&](const LogHeader& h, bool) -> int16_t {
                SetDataFileOperationCounter(h.last); // the replay
                return 0;
            };
            later.CutLogFile = CutLogFile;
            // The journal entry is kept instead of written, so that the test can compare the kind
            // of record and the log's name.
            later.WriteJournalRecord = [&](int16_t record, const std::string& name, uint32_t start, uint32_t end) {
                EXPECT_LE(start, end);
                records.emplace_back(record, name);
            };
            // Cleared so that a value found after the opening can come from this opening alone.
            ClearDataLogLastRestore();
            OpenLogFile();
            EXPECT_TRUE(DataLogOpen());
            EXPECT_EQ((std::vector<std::pair<int16_t, std::string>> { { c.record, "Base.7QL" } }), records);
            EXPECT_EQ(c.restore, DataLogLastRestore() != 0);
            // An integration brings the data up to the log; a new log leaves the data one
            // operation back, where it was.
            EXPECT_EQ(c.restore ? logged : logged - 1, DataFileOperationCounter());
            CloseLogFile();
            // The functions set above refer to `c` and `records`, which end with this pass, so
            // they must not stay in the shared services.
            TheDataLogLater() = saved;
        }
    });
    EXPECT_EQ(std::vector<int16_t>(), told);
}
