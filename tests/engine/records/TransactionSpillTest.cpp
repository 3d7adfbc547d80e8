// A real transaction under memory pressure: the purge writes the pages of its private
// index trees to the transaction file and the transaction reads them back; what the
// transaction charged to the disk-space check goes with it; the engine's hold keeps a
// transaction from starting (a process on its fiber).
#include "engine/records/CachePurge.h"
#include "engine/records/Transactions.h"
#include "host/Files.h"

#include "tests/app/SchedulerFixture.h"
#include "tests/engine/records/TablesFixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using enginetest::TablesFixture;

constexpr uint16_t kIndexed = kFieldFlagIndexed;

// The slots of the current process's private page tables: pages in memory, spilled.
struct PrivateSlots {
    int32_t inMemory = 0;
    int32_t spilled = 0;
};
PrivateSlots CountPrivateSlots()
{
    PrivateSlots count;
    for (const auto& [index, root] : CurrentEngineProcess().privateTables)
        for (int32_t i = 0; root != nullptr && i < 512; ++i) {
            Handle level = reinterpret_cast<Handle>(uintptr_t(reinterpret_cast<CacheSlot*>(*root)[i]));
            for (int32_t j = 0; level != nullptr && j < 512; ++j) {
                uint64_t v = reinterpret_cast<CacheSlot*>(*level)[j];
                if (v == 0 || v == ~uint64_t(0))
                    continue;
                ++((v & 1) ? count.spilled : count.inMemory);
            }
        }
    return count;
}

class TransactionSpillTest : public TablesFixture {
protected:
    uintmax_t FileSize() { return std::filesystem::file_size(TransactionFilePath(1)); }
};

TEST_F(TransactionSpillTest, PrivatePagesGoToTheFileAndComeBack)
{
    int16_t t = AddTable({ { kFieldLongValue, 0, -1, kIndexed } });
    int32_t before = Add(t, -1);
    StartTransaction(false);
    constexpr int32_t kRecords = 700; // a tree of several private pages
    for (int32_t v = 0; v < kRecords; ++v)
        Add(t, v);
    PrivateSlots held = CountPrivateSlots();
    ASSERT_GT(held.inMemory, 2);
    EXPECT_GT(PurgeCache(1 << 30), 0);
    PrivateSlots spilled = CountPrivateSlots();
    EXPECT_EQ(0, spilled.inMemory);
    EXPECT_EQ(held.inMemory, spilled.spilled);
    uintmax_t size = FileSize();
    uint32_t type = 0, creator = 0;
    if (HostReadAfpInfo(TransactionFilePath(1), type, creator) != ENOTSUP) {
        EXPECT_EQ(kTransactionFileType, type);
    }

    // Searches inside the transaction read the pages back.
    for (int32_t v : { 0, 350, kRecords - 1 })
        EXPECT_EQ(kTemporaryRecordBase + v, Find(t, 1, NumberKey(kFieldLongValue, v))) << v;
    EXPECT_GT(CountPrivateSlots().inMemory, 0);
    // Unchanged since they were read: spilled again, they keep their place.
    PurgeCache(1 << 30);
    EXPECT_EQ(0, CountPrivateSlots().inMemory);
    EXPECT_EQ(size, FileSize());
    // Changed ones go to the end.
    Add(t, kRecords);
    PurgeCache(1 << 30);
    EXPECT_GT(FileSize(), size);

    EXPECT_EQ(0, ValidateTransaction(false));
    EXPECT_TRUE(ok);
    for (int32_t v : { 0, 350, kRecords }) {
        int32_t n = Find(t, 1, NumberKey(kFieldLongValue, v));
        EXPECT_GE(n, 0) << v;
        EXPECT_LT(n, kTemporaryRecordBase) << v;
    }
    EXPECT_EQ(before, Find(t, 1, NumberKey(kFieldLongValue, -1)));
    EXPECT_TRUE(TransactionFilePath(1).empty()) << "the file goes with the transaction";
}

TEST_F(TransactionSpillTest, WhatATransactionChargedGoesWithIt)
{
    int16_t t = AddTable({ { kFieldLongValue, 0, -1, kIndexed } });
    for (bool validate : { true, false }) {
        SCOPED_TRACE(validate);
        StartTransaction(false);
        Add(t, 1);
        Add(t, 2);
        EXPECT_GE(TransactionMemoryAll(), 2 * 1024);
        EXPECT_EQ(TransactionMemoryAll(), CurrentEngineProcess().transactionMemory);
        if (validate)
            EXPECT_EQ(0, ValidateTransaction(false));
        else
            CancelTransaction();
        EXPECT_EQ(0, TransactionMemoryAll());
        EXPECT_EQ(0, CurrentEngineProcess().transactionMemory);
    }
}

// ---- the hold, with two processes on their fibers ---------------------------------

std::vector<std::string> gSteps;

void Starter()
{
    gSteps.push_back("asks");
    StartTransaction(false);
    gSteps.push_back(InTransaction() ? "started" : "not started");
    CancelTransaction();
    schedtest::YieldForever();
}

class EngineHoldTest : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        saved = gEngineLater;
        gEngineLater.Yield = [] { YieldProcess(); };
        gSteps.clear();
    }
    void TearDown() override
    {
        SetEngineHold(false);
        SchedulerFixture::TearDown();
        DropTransactions();
        ResetEngineProcesses();
        gEngineLater = saved;
    }
    EngineLaterServices saved;
};

TEST_F(EngineHoldTest, NoTransactionStartsWhileTheEngineIsHeld)
{
    SetEngineHold(true);
    ASSERT_GT(NewProcess(Starter, 1, 0, true), 0);
    Rounds(4);
    EXPECT_EQ(std::vector<std::string> { "asks" }, gSteps);
    SetEngineHold(false);
    Rounds(2);
    EXPECT_EQ((std::vector<std::string> { "asks", "started" }), gSteps);
}

} // namespace
