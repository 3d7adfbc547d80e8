// The undo file a killed flush leaves, as a user's folder may then hold it: beside a
// backup put in place, beside another data file, damaged, cut, in the format of an
// earlier build. Each time a new process opens the data file: an undo file of another
// file or state is set aside and the file opens as it is; a damaged one refuses the
// open with the data file byte for byte as it was; only an append that never finished
// is left out, and the file then opens as the last complete flush left it.
#include "tests/engine/records/CrashHarness.h"

#include "toolbox/Arena.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace crash;

class UndoFileRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TbArenaFree(TbArenaAllocate(4096, 4096));
        path = (dir.path() / "Crash.7QD").string();
        undo = FlushUndoPath(path);
        ASSERT_TRUE(CreateInChild(path));
        // Flushes that end, then a copy of the file as they left it: a backup.
        WriterPlan plan;
        plan.seed = 3;
        plan.operations = 150;
        WriterLog first;
        ASSERT_TRUE(WIFEXITED(RunWriter(path, plan, -1, first)));
        ASSERT_FALSE(first.flushed.empty());
        backup = testsupport::ReadFileBytes(path);
        backupRecords = first.flushed.back();
        fs::remove(undo);
    }

    // A writer dies inside its second flush, at `plan`'s write, and leaves the undo
    // file: what the data file and its undo file then hold, and the records of the
    // last flush that ended.
    void Crash(WriterPlan plan) { ASSERT_TRUE(Crash(plan, false)); }
    // With `mayNotCome`, false when the flush ended before the planned write.
    bool Crash(WriterPlan plan, bool mayNotCome)
    {
        WriterLog log;
        plan.seed = 11;
        plan.dieInFlush = 2;
        const int status = RunWriter(path, plan, -1, log);
        if (mayNotCome && WIFEXITED(status) && WEXITSTATUS(status) == 7)
            return false;
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        if (!WIFSIGNALED(status))
            return false;
        Record(log);
        return !::testing::Test::HasFailure();
    }
    void Record(const WriterLog& log)
    {
        ASSERT_EQ(0, log.openError);
        ASSERT_TRUE(fs::exists(undo));
        ASSERT_EQ(2u, log.flushed.size() + 1) << "it died in its second flush";
        crashedData = testsupport::ReadFileBytes(path);
        crashedUndo = testsupport::ReadFileBytes(undo);
        lastFlushed = log.flushed.back();
    }

    struct Reopened {
        Records records;
        int16_t openError = -1;
        std::vector<std::string> indexFaults;
    };
    Reopened ReopenInNewProcess(const std::string& file)
    {
        Reopened r;
        EXPECT_TRUE(ReadInChild(file, &r.records, &r.openError, &r.indexFaults));
        return r;
    }

    // The undo files set aside in the data file's folder.
    std::vector<fs::path> SetAside(const std::string& file)
    {
        std::vector<fs::path> found;
        const std::string stem = fs::path(file).filename().string() + " ";
        for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(stem, 0) == 0 && entry.path().extension() == ".undo")
                found.push_back(entry.path());
        }
        return found;
    }

    testsupport::TempDir dir;
    std::string path, undo;
    std::vector<uint8_t> backup, crashedData, crashedUndo;
    Records backupRecords, lastFlushed;
};

// Swept over every write of the flush to the data file, before it and once it landed,
// its header (the last) included: once the header is written, the undo file holds the
// very header it would be judged by, and a backup of the file has the same stamp.
TEST_F(UndoFileRunTest, AnUndoFileOfAnotherFileOrStateIsSetAsideAndTheFileOpensAsItIs)
{
    const std::string other = (dir.path() / "Other" / "Crash.7QD").string();
    fs::create_directories(fs::path(other).parent_path());
    ASSERT_TRUE(CreateInChild(other));
    const std::vector<uint8_t> otherData = testsupport::ReadFileBytes(other);
    int kills = 0, afterHeader = 0;
    for (int32_t step = 2; step < 400 && !HasFailure(); ++step) {
        // Before each write of the data file, and once it landed.
        const int32_t write = step / 2;
        const bool landed = step % 2 == 1;
        SCOPED_TRACE("killed " + std::string(landed ? "after" : "before") + " write " + std::to_string(write) +
                     " of the data file");
        testsupport::WriteFileBytes(path, backup);
        fs::remove(undo);
        WriterPlan plan;
        plan.dieAtDataWrite = write;
        plan.dataWriteLands = landed;
        if (!Crash(plan, true))
            break; // the flush has fewer writes
        ++kills;
        // The number the crashed file's header holds: the backup's, plus one for the
        // flush that ended, plus one once the killed flush wrote its header.
        uint32_t before = 0, now = 0;
        std::memcpy(&before, &backup[40], 4);
        std::memcpy(&now, &crashedData[40], 4);
        ASSERT_TRUE(now == before + 1 || now == before + 2) << now << " after " << before;
        afterHeader += now == before + 2 ? 1 : 0;
        const struct {
            const char* what;
            std::string file;
            const std::vector<uint8_t>& data;
            Records records;
        } cases[] = {
            { "a backup put in place of the data file", path, backup, backupRecords },
            { "another data file of the same name", other, otherData, Records {} },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            testsupport::WriteFileBytes(c.file, c.data);
            testsupport::WriteFileBytes(FlushUndoPath(c.file), crashedUndo);
            Reopened r = ReopenInNewProcess(c.file);
            EXPECT_EQ(0, r.openError);
            EXPECT_EQ("", FirstDifference(r.records, c.records));
            EXPECT_EQ(std::vector<std::string>(), r.indexFaults);
            EXPECT_TRUE(c.data == testsupport::ReadFileBytes(c.file)) << "nothing of the undo file went into it";
            EXPECT_FALSE(fs::exists(FlushUndoPath(c.file)));
            const std::vector<fs::path> aside = SetAside(c.file);
            ASSERT_EQ(1u, aside.size()) << "kept for the user, under a dated name";
            EXPECT_TRUE(crashedUndo == testsupport::ReadFileBytes(aside[0]));
            fs::remove(aside[0]);
        }
        // The undo file beside the file it belongs to still puts it back.
        testsupport::WriteFileBytes(path, crashedData);
        testsupport::WriteFileBytes(undo, crashedUndo);
        Reopened r = ReopenInNewProcess(path);
        EXPECT_EQ(0, r.openError);
        EXPECT_EQ("", FirstDifference(r.records, lastFlushed));
        EXPECT_EQ(std::vector<std::string>(), r.indexFaults);
        EXPECT_FALSE(fs::exists(undo));
        EXPECT_TRUE(SetAside(path).empty());
    }
    EXPECT_GT(kills, 3);
    EXPECT_GT(afterHeader, 0) << "no kill came after the header was written";
}

TEST_F(UndoFileRunTest, ADamagedUndoFileRefusesTheOpenAndChangesNothing)
{
    // Dead after writes of the data file that its synced entries protect.
    WriterPlan plan;
    plan.dieAtDataWrite = 3;
    Crash(plan);
    const size_t entries = size_t(kFlushUndoHeadBytes);
    ASSERT_GT(crashedUndo.size(), entries + 200);
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        { "a byte flipped inside an entry",
          [](std::vector<uint8_t>& b) { b[kFlushUndoHeadBytes + (b.size() - kFlushUndoHeadBytes) / 3] ^= 0x04; } },
        { "cut in its middle", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); } },
        { "both head slots damaged", [](std::vector<uint8_t>& b) { b[8] ^= 1, b[32] ^= 1; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> damaged = crashedUndo;
        c.damage(damaged);
        testsupport::WriteFileBytes(path, crashedData);
        testsupport::WriteFileBytes(undo, damaged);
        Reopened r = ReopenInNewProcess(path);
        EXPECT_EQ(kOpenRefused, r.openError);
        EXPECT_EQ(crashedData, testsupport::ReadFileBytes(path)) << "byte for byte as the crash left it";
        EXPECT_EQ(damaged, testsupport::ReadFileBytes(undo)) << "the undo file stays for the user";
    }
}

// The undo file's last append cut short by the crash: its write never came, so leaving
// it out gives the last complete flush.
TEST_F(UndoFileRunTest, AnAppendThatNeverFinishedIsLeftOut)
{
    for (int32_t append : { 1, 2, 5 }) {
        SCOPED_TRACE("dies at append " + std::to_string(append));
        testsupport::WriteFileBytes(path, backup);
        fs::remove(undo);
        WriterPlan plan;
        plan.dieAtUndoAppend = append;
        Crash(plan);
        Reopened r = ReopenInNewProcess(path);
        EXPECT_EQ(0, r.openError);
        EXPECT_EQ("", FirstDifference(r.records, lastFlushed));
        EXPECT_EQ(std::vector<std::string>(), r.indexFaults);
        EXPECT_FALSE(fs::exists(undo));
    }
}

// An undo file of an earlier build (no head slots, entries from byte 6) is put back
// only beside a file that has no stamp yet and whose state word says its flush was
// under way; beside a stamped file it is set aside.
TEST_F(UndoFileRunTest, AnUndoFileOfAnEarlierBuildIsPutBackOnlyWhereItCanBelong)
{
    WriterPlan plan;
    plan.dieAtDataWrite = 3;
    Crash(plan);
    std::vector<uint8_t> older { '7', 'Q', 'U', 'N', 1, 0 };
    older.insert(older.end(), crashedUndo.begin() + kFlushUndoHeadBytes, crashedUndo.end());
    ASSERT_EQ(5, crashedData[4]) << "the state word of a flush under way";
    std::vector<uint8_t> unstamped = crashedData;
    std::fill(unstamped.begin() + 32, unstamped.begin() + 44, uint8_t(0));
    for (bool stamped : { true, false }) {
        SCOPED_TRACE(stamped ? "beside a stamped file" : "beside a file without a stamp");
        const std::vector<uint8_t>& data = stamped ? crashedData : unstamped;
        testsupport::WriteFileBytes(path, data);
        testsupport::WriteFileBytes(undo, older);
        Reopened r = ReopenInNewProcess(path);
        EXPECT_EQ(0, r.openError);
        EXPECT_FALSE(fs::exists(undo));
        if (stamped) {
            // The open ends the flush's state word, and writes nothing else.
            std::vector<uint8_t> opened = data;
            opened[4] = 0;
            opened[6] = opened[7] = 0xFF;
            EXPECT_EQ(opened, testsupport::ReadFileBytes(path)) << "nothing of it went in";
            EXPECT_EQ(1u, SetAside(path).size());
        } else {
            EXPECT_EQ("", FirstDifference(r.records, lastFlushed));
            EXPECT_EQ(std::vector<std::string>(), r.indexFaults);
        }
    }
}

} // namespace
