// The end of a process with the real engine behind it: a process that ends inside a
// transaction with records locked in two tables, next to a process whose locks stay;
// the end entries asked for a process other than the current one.
#include "app/ProcessEnd.h"

#include "app/ApplicationStart.h"
#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "app/services/ProcessEndServices.h"
#include "engine/EngineStart.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/RecordNumbers.h"
#include "engine/records/Transactions.h"
#include "engine/services/EngineServices.h"
#include "toolbox/Arena.h"

#include "tests/app/SchedulerFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// What the processes of a test do and see.
struct EndRun {
    bool end = false;          // the transaction process may end
    bool ready = false;        // it holds its locks and its spilled transaction
    bool otherReady = false;
    std::string file;          // its transaction file while it ran
    int32_t locksAtCancel = -1; // its locks when its transaction was cancelled
};
EndRun gRun;

// Ends the way the program's processes end: the application's cleanup, then the end.
void EndLikeTheProgram()
{
    TheApplicationHooks().cleanUpEndingProcess();
    EndCurrentProcess();
}

// Table 1: 5 (page 0, beside the other process's 6), 600 (page 1), 1100 through its
// complement (page 2). Table 2: 7. Record 5 is changed inside the transaction and its
// image spilled to the transaction file.
void EndsInsideATransaction()
{
    EnsurePerTableRecords(0);
    StartTransaction(true);
    for (auto [table, number] : { std::pair<int16_t, int32_t> { 1, 5 }, { 1, 600 }, { 1, -1101 }, { 2, 7 } })
        EXPECT_TRUE(LockRecord(table, number)) << table << "/" << number;
    Handle image = NewCacheHandle(kCachedRecordHeader + 8, kCacheKindTransactionData);
    std::memset(*image, 0, size_t(kCachedRecordHeader + 8));
    EXPECT_TRUE(SetTransactionEntry(5, 1, reinterpret_cast<uintptr_t>(image)));
    EXPECT_GT(SpillTransactionImages(1 << 30), 0);
    gRun.file = TransactionFilePath(CurrentProcessNumber());
    gRun.ready = true;
    while (!gRun.end)
        YieldProcess();
    EndLikeTheProgram();
}

void LocksSixAndStays()
{
    EnsurePerTableRecords(0);
    EXPECT_TRUE(LockRecord(1, 6));
    gRun.otherReady = true;
    for (;;)
        YieldProcess();
}

// A process with a changed record in memory, a number given to a new record, a pending
// error and a record stream, which then ends without tidying any of it.
struct HeldState {
    Handle fieldArray = nullptr;
    int16_t entry = 0;
    bool ready = false;
    bool end = false;
};
HeldState gHeld;

void EndsHoldingRecordState()
{
    EnsurePerTableRecords(0);
    gHeld.entry = CurrentProcessNumber();
    ProcessTableState& st = TableState(1);
    st.image = NewRecordImage(gHeld.fieldArray);
    const char text[] = "\x05kept!";
    SetRecordFieldBytes(st.image, 2, text, 6);
    st.loaded = 1;
    st.currentRecord = kRecordNew;
    st.modified = 1;
    EXPECT_TRUE(AddReservation(1, 42));
    EXPECT_EQ(noErr, PrepareRecordStream(64));
    ReportEngineError(-9999);
    gHeld.ready = true;
    while (!gHeld.end)
        YieldProcess();
    EndLikeTheProgram();
}

// Two processes in transactions; the second asks the end entries about the first.
struct ForOther {
    int16_t first = 0, second = 0; // engine numbers
    bool firstReady = false, asked = false;
    bool answeredFirst = false, answeredSecond = true;
    std::string firstFile;
    int16_t firstRecord = 0; // the shell's number of the first
};
ForOther gOther;

void FirstInATransaction()
{
    gOther.first = CurrentProcessNumber();
    StartTransaction(false);
    EXPECT_TRUE(LockRecord(1, 5));
    Handle image = NewCacheHandle(kCachedRecordHeader + 8, kCacheKindTransactionData);
    std::memset(*image, 0, size_t(kCachedRecordHeader + 8));
    EXPECT_TRUE(SetTransactionEntry(5, 1, reinterpret_cast<uintptr_t>(image)));
    EXPECT_GT(SpillTransactionImages(1 << 30), 0);
    gOther.firstFile = TransactionFilePath(CurrentProcessNumber());
    gOther.firstReady = true;
    for (;;)
        YieldProcess();
}

void SecondAsksForTheFirst()
{
    while (!gOther.firstReady)
        YieldProcess();
    gOther.second = CurrentProcessNumber();
    StartTransaction(true);
    EXPECT_TRUE(LockRecord(1, 6));
    EXPECT_TRUE(SetTransactionEntry(6, 1, kSlotDeleted));
    ProcessEndServices& end = TheProcessEndServices();
    gOther.answeredFirst = end.inTransaction(gOther.firstRecord);
    end.cancelTransaction(gOther.firstRecord);
    gOther.answeredSecond = InTransaction();
    gOther.asked = true;
    for (;;)
        YieldProcess();
}

class ProcessEndEngineTest : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        gRun = EndRun {};
        heap = TbArenaAllocate(1 << 20, 4096);
        ASSERT_TRUE(InitCacheHeapAt(heap, 1 << 20));
        m_later = gEngineLater;
        m_durability = gEngineDurability;
        gEngineDurability.TemporaryFolder = [this] { return m_temp.path().string(); };
        ResetEngineProcesses();
        InstallProcessGlobals();
        InstallProcessLaunch();
        InstallProcessEnd();
        StartEngineCore();
    }
    void TearDown() override
    {
        ReleaseAllTaskUsers();
        DropTransactions();
        DropRecordLocks();
        ResetEngineProcesses();
        gEngineLater = m_later;
        gEngineDurability = m_durability;
        TheProcessEndServices() = ProcessEndServices {};
        DropCacheHeap();
        TbArenaFree(heap);
        SchedulerFixture::TearDown();
    }
    int16_t Launch(ProcessProcedure procedure)
    {
        static const uint8_t name[] = { 1, 'p' };
        return LaunchProcess(procedure, 1, 64 * 1024, name, true, kProcessTypeDefault);
    }

    void* heap = nullptr;
    testsupport::TempDir m_temp;
    EngineLaterServices m_later;
    EngineDurabilityServices m_durability;
};

TEST_F(ProcessEndEngineTest, AnEndInsideATransactionCancelsItThenFreesEveryLockItHeld)
{
    int16_t other = Launch(LocksSixAndStays);
    int16_t ending = Launch(EndsInsideATransaction);
    ASSERT_GT(other, 0);
    ASSERT_GT(ending, 0);
    Rounds(3);
    ASSERT_TRUE(gRun.ready && gRun.otherReady);
    ASSERT_FALSE(gRun.file.empty());
    EXPECT_TRUE(std::filesystem::exists(gRun.file));
    EXPECT_EQ(TransactionOwner(), ending);
    EXPECT_EQ(CountRecordLocks(1, ending, true), 3);
    EXPECT_EQ(LockPagesOf(1), 3);
    EXPECT_EQ(LockPagesOf(2), 1);

    // The cancel watched through the data log it writes: the locks are still there
    // when the transaction is cancelled, and the entry names the ending process.
    int32_t loggedFor = -1;
    gEngineDurability.DataLogActive = [] { return true; };
    gEngineDurability.WriteLogEntry = [&, ending](int16_t operation, int32_t process) {
        if (operation == 6) {
            gRun.locksAtCancel = CountRecordLocks(1, ending, true);
            loggedFor = process;
        }
    };
    gRun.end = true;
    Rounds(3);

    EXPECT_EQ(LiveTaskUser(ending), nullptr);
    EXPECT_EQ(gRun.locksAtCancel, 3) << "cancelled after its locks went";
    EXPECT_EQ(loggedFor, ending);
    // No trace of the transaction: no owner, no file.
    EXPECT_EQ(TransactionOwner(), 0);
    EXPECT_FALSE(std::filesystem::exists(gRun.file));
    EXPECT_EQ(TransactionFilePath(ending), "");
    // Its locks are gone in both tables, complemented ones too; the pages only it used
    // are freed, the one it shared stays with the other process's lock.
    for (int16_t table : { 1, 2 })
        EXPECT_EQ(CountRecordLocks(table, ending, true), 0) << table;
    EXPECT_EQ(RecordLocker(1, 1100), 0);
    EXPECT_EQ(RecordLocker(1, 6), other);
    EXPECT_EQ(CountRecordLocks(1, other, true), 1);
    EXPECT_EQ(LockPagesOf(1), 1);
    EXPECT_EQ(LockPagesOf(2), 0);
    ASSERT_NE(LiveTaskUser(other), nullptr);
}

TEST_F(ProcessEndEngineTest, TheEndEntriesActForTheEndingProcessNotTheCurrentOne)
{
    gOther = ForOther {};
    gOther.firstRecord = Launch(FirstInATransaction);
    ASSERT_GT(gOther.firstRecord, 0);
    ASSERT_GT(Launch(SecondAsksForTheFirst), 0);
    Rounds(4);
    ASSERT_TRUE(gOther.asked);
    EXPECT_TRUE(gOther.answeredFirst);
    // The first's transaction is gone: its file and the lock its map held.
    EXPECT_FALSE(InTransactionOf(gOther.first));
    EXPECT_FALSE(gOther.firstFile.empty());
    EXPECT_FALSE(std::filesystem::exists(gOther.firstFile));
    EXPECT_EQ(RecordLocker(1, 5), 0);
    // The asking process's own transaction, ownership and lock are untouched.
    EXPECT_TRUE(gOther.answeredSecond);
    EXPECT_EQ(TransactionOwner(), gOther.second);
    EXPECT_TRUE(InTransactionOf(gOther.second));
    EXPECT_EQ(RecordLocker(1, 6), gOther.second);
}

TEST_F(ProcessEndEngineTest, AnEndedProcessLeavesNoRecordStateForTheNextUnderItsNumber)
{
    gHeld = HeldState {};
    gHeld.fieldArray = NewFieldArray(1, { { kFieldIntegerValue }, { kFieldAlpha } });
    TableEntries().assign(1, TableEntry {});
    TableEntries()[0].fieldArray = gHeld.fieldArray;
    const uint32_t freeBefore = CacheFreeBytes();
    ASSERT_GT(Launch(EndsHoldingRecordState), 0);
    Rounds(3);
    ASSERT_TRUE(gHeld.ready);
    ASSERT_NE(FindEngineProcess(gHeld.entry), nullptr);
    EXPECT_TRUE(IsRecordReserved(1, 42));
    EXPECT_LT(CacheFreeBytes(), freeBefore);

    gHeld.end = true;
    Rounds(3);
    EXPECT_EQ(FindEngineProcess(gHeld.entry), nullptr) << "the next process would inherit its records and error";
    EXPECT_FALSE(IsRecordReserved(1, 42));
    EXPECT_EQ(CacheFreeBytes(), freeBefore);
    std::string problem;
    EXPECT_TRUE(VerifyCacheHeap(&problem)) << problem;
    DropAllReservations();
    TableEntries().clear();
    DisposeFieldArray(gHeld.fieldArray);
}

} // namespace
