// Logged operations handed over one at a time (selector 106): what a logged process's
// open transaction holds back until its validation or drops at its cancellation, in
// the order the entries come, with the data they carry; and what a stack that cannot
// grow answers.
#include "data/backup/LogActionStacks.h"

#include "data/backup/DataLog.h"
#include "tests/support/TestSupport.h"

#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One logged operation in short form. The table and data defaults let a case leave them out, so {
// 2, 9, 3 } is operation 2 of process 9 on record 3 of table 1 without data.
struct Entry {
    uint8_t operation;
    int16_t process;
    int32_t record;
    int16_t table = 1;
    std::string data = {};
};

// High byte first, whatever the machine's own order: 0x1234 is stored as 12 34.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, uint16_t(v >> 16));
    Put16(p + 2, uint16_t(v));
}

class LogActionStacksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stack manager is shared by the whole program, so a transaction left open by an
        // earlier test has to be dropped before this one starts.
        ResetLogStackManager();
        saved = TheLogStackServices();
        // The services are replaced by recorders, so no test here needs a data file. An applied
        // entry becomes "operation:table/record", with "=data" added only when a handle comes
        // along: operation 1 on record 12 of table 2 with "ab" reads "1:2/12=ab".
        TheLogStackServices().Apply = [this](const LogEntryFields& f, Handle data) -> int16_t {
            std::string line = std::to_string(f.operation) + ":" + std::to_string(f.table) + "/"
                               + std::to_string(f.record);
            if (data != nullptr)
                line += "=" + std::string(*data, size_t(TbHandleGetSize(data)));
            // The line is noted before the error is returned, so an entry whose application fails
            // still shows in the list. The error test counts on that to tell which entry was tried
            // last.
            applied.push_back(line);
            return applyError;
        };
        TheLogStackServices().FlushCache = [this] { applied.push_back("flush"); };
        StartLogActionStacks();
    }
    void TearDown() override
    {
        StopLogActionStacks();
        // The replaced services capture this fixture. They must be put back before it is
        // destroyed, or a later call would run through a dangling pointer. This also undoes a
        // NewAction that a test replaced.
        TheLogStackServices() = saved;
    }

    // One entry through the selector, its header and data as the log holds them.
    int16_t Feed(const Entry& e)
    {
        // Zeroed first, since not all bytes are written below. Numbers are high byte first: marker
        // at 0, operation at 8, process at 10, record at 14, table at 18 and data length at 20.
        uint8_t header[kLogActionHeaderBytes] = {};
        Put32(header, 0x04049999);
        header[8] = e.operation;
        Put16(header + 10, uint16_t(e.process));
        Put32(header + 14, uint32_t(e.record));
        Put16(header + 18, uint16_t(e.table));
        Put32(header + 20, uint32_t(e.data.size()));
        Handle data = nullptr;
        if (!e.data.empty()) {
            data = TbHandleNew(int32_t(e.data.size()));
            std::memcpy(*data, e.data.data(), e.data.size());
        }
        // The block's argument is 32 bits wide, so the header travels as an id registered for its
        // address, not as a pointer. The header lives on this stack frame, which is why the id is
        // retired before the method returns.
        const uint32_t id = GatewayIds().Register(GatewayIdKind(kSqAddressData), header);
        PluginParamBlock block;
        block.Set<uint32_t>(kPbArg1, id);
        block.Set<uint32_t>(kPbHandle, data != nullptr ? TbHandleTo32(data) : 0);
        const int32_t answer = GatewayDispatch(kApiIntegrateLogEntry, block);
        GatewayIds().Retire(id);
        // What was stacked is a copy: the caller's data may go at once.
        if (data != nullptr)
            TbHandleDispose(data);
        // The selector gives its result twice, as the return value and in the block's error field.
        // Each entry fed checks that the two agree.
        EXPECT_EQ(answer, block.GetInt16(kPbError));
        return block.GetInt16(kPbError);
    }

    LogStackServices saved;
    std::vector<std::string> applied;
    int16_t applyError = 0;
};

TEST_F(LogActionStacksTest, AnOpenTransactionHoldsItsChangesUntilItEnds)
{
    // appliedAfter is the whole list since the start of the case, not just what this step added.
    // An entry applied too early therefore fails at the step where it happens.
    struct Step {
        Entry entry;
        std::vector<std::string> appliedAfter;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Operation 4 opens a transaction, 5 validates it and 6 cancels it; 1, 2 and 3 are changes. In
    // the second case process 9 has nothing open, so its entry is applied while those of process 5
    // wait. In the fourth the header says process 1, but the data bytes 00 08 name process 8: the
    // change of 8 is held, the cancellation drops it, and the same change sent again is applied at
    // once.
    const std::vector<Case> cases = {
        { "a delete numbered by the transaction waits for the validation",
          { { { 4, 5, 0 }, {} },
            { { 2, 5, 18000005 }, {} },
            { { 5, 5, 0 }, { "2:1/18000005" } } } },
        { "changes in arrival order with their data, another process's change at once",
          { { { 4, 5, 0 }, {} },
            { { 1, 5, 12, 2, "ab" }, {} },
            { { 3, 5, 7, 1, "c" }, {} },
            { { 2, 9, 3 }, { "2:1/3" } },
            { { 5, 5, 0 }, { "2:1/3", "1:2/12=ab", "3:1/7=c" } } } },
        { "a cancellation drops what was held",
          { { { 4, 5, 0 }, {} }, { { 2, 5, 3 }, {} }, { { 6, 5, 0 }, {} }, { { 2, 5, 4 }, { "2:1/4" } } } },
        { "the process of a transaction entry is the one its data names",
          { { { 4, 1, 0, 0, std::string("\0\x08", 2) }, {} },
            { { 2, 8, 3 }, {} },
            { { 6, 1, 0, 0, std::string("\0\x08", 2) }, {} },
            { { 2, 8, 3 }, { "2:1/3" } } } },
        { "a flush entry flushes, other kinds do nothing",
          { { { 9, 1, 0 }, { "flush" } }, { { 7, 1, 0 }, { "flush" } }, { { 12, 1, 0 }, { "flush" } } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the same process numbers, so stacks and recorded lines must both start
        // empty for each.
        ResetLogStackManager();
        applied.clear();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(0, Feed(c.steps[i].entry)) << "step " << i;
            EXPECT_EQ(c.steps[i].appliedAfter, applied) << "after step " << i;
        }
        EXPECT_EQ(0, TheLogStackManager().OpenCount()) << "every transaction ended";
    }
}

TEST_F(LogActionStacksTest, ACancellationWithoutActionsOnlyClosesTheTransaction)
{
    EXPECT_EQ(0, Feed({ 4, 5, 0 }));
    EXPECT_EQ(0, Feed({ 4, 6, 0 }));
    // A second start for a process that is already open is refused with false and leaves the open
    // transaction as it is.
    EXPECT_FALSE(TheLogStackManager().BeginTransaction(5)) << "open already";
    EXPECT_EQ(0, Feed({ 6, 5, 0 }));
    EXPECT_FALSE(TheLogStackManager().IsOpen(5));
    // Process 6 is opened only to show that ending one transaction leaves the others alone.
    EXPECT_TRUE(TheLogStackManager().IsOpen(6));
    EXPECT_EQ(0, TheLogStackManager().StackedCount(5));
    EXPECT_TRUE(applied.empty());
}

TEST_F(LogActionStacksTest, ErrorsAreAnsweredAndNothingIsLostSilently)
{
    // The engine's error of a direct change, and of a held one at the validation,
    // after which the rest are not applied.
    applyError = -9998;
    EXPECT_EQ(-9998, Feed({ 1, 2, 5, 1, "x" }));
    // The error is still set here, yet these three entries answer 0: they are only stacked, and
    // nothing calls Apply before the validation.
    EXPECT_EQ(0, Feed({ 4, 5, 0 }));
    EXPECT_EQ(0, Feed({ 2, 5, 3 }));
    EXPECT_EQ(0, Feed({ 2, 5, 4 }));
    applied.clear();
    // Records 3 and 4 are held. Applying 3 fails, so the validation answers that error and 4 is
    // never tried, which leaves a single line in the list.
    EXPECT_EQ(-9998, Feed({ 5, 5, 0 }));
    EXPECT_EQ(std::vector<std::string>({ "2:1/3" }), applied);
    applyError = 0;

    // A stack that cannot grow: -108 for that change, nothing of the transaction
    // applied (the integration stops there), and its cancellation leaves it so.
    applied.clear();
    EXPECT_EQ(0, Feed({ 4, 7, 0 }));
    EXPECT_EQ(0, Feed({ 2, 7, 10 }));
    // A null action stands for memory that ran out. Record 10 was stacked before this, so the
    // count below stays at 1 when record 11 fails.
    TheLogStackServices().NewAction = [](const uint8_t*, Handle) -> VLogAction* { return nullptr; };
    EXPECT_EQ(kApiErrNoMemory, Feed({ 1, 7, 11, 1, "y" }));
    EXPECT_EQ(1, TheLogStackManager().StackedCount(7));
    EXPECT_EQ(0, Feed({ 6, 7, 0 }));
    EXPECT_TRUE(applied.empty());

    // A header that is no registered address, a data handle that is no handle.
    PluginParamBlock block;
    block.Set<uint32_t>(kPbArg1, 12345);
    EXPECT_EQ(kApiErrBadHandle, GatewayDispatch(kApiIntegrateLogEntry, block));
    uint8_t header[kLogActionHeaderBytes] = {};
    header[8] = 1;
    const uint32_t id = GatewayIds().Register(GatewayIdKind(kSqAddressData), header);
    PluginParamBlock bad;
    // The header id is a registered one this time, so the refusal can only come from the data
    // handle.
    bad.Set<uint32_t>(kPbArg1, id);
    bad.Set<uint32_t>(kPbHandle, 0x7FFF0);
    EXPECT_EQ(kApiErrBadHandle, GatewayDispatch(kApiIntegrateLogEntry, bad));
    GatewayIds().Retire(id);
    EXPECT_TRUE(applied.empty());
}

TEST_F(LogActionStacksTest, FlushAllEndsEveryOpenTransactionAsItsValidation)
{
    EXPECT_EQ(0, Feed({ 4, 3, 0 }));
    EXPECT_EQ(0, Feed({ 2, 3, 8 }));
    EXPECT_EQ(0, Feed({ 4, 4, 0 }));
    EXPECT_EQ(0, Feed({ 2, 4, 9 }));
    // The log given ends each flushed transaction with its cancel entry.
    testsupport::TempDir dir;
    const std::string log = (dir.path() / "Base.7QL").string();
    LogHeader header;
    // The count is preset to 4 although no entry follows the header. Two cancel entries are then
    // appended, so the header must end at 4 + 2 = 6.
    header.entries = 4;
    uint8_t head[kLogHeaderBytes];
    EncodeLogHeader(header, head);
    testsupport::WriteFileBytes(log, std::vector<uint8_t>(head, head + kLogHeaderBytes));
    EXPECT_EQ(0, TheLogStackManager().FlushAll(log));
    EXPECT_EQ(std::vector<std::string>({ "2:1/8", "2:1/9" }), applied);
    EXPECT_EQ(0, TheLogStackManager().OpenCount());
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(log);
    // Each cancel entry is a header plus two data bytes that hold the process number. Entry i
    // therefore starts i times that length after the log header.
    ASSERT_EQ(size_t(kLogHeaderBytes + 2 * (kLogEntryHeaderBytes + 2)), bytes.size());
    EXPECT_EQ(6u, DecodeLogHeader(bytes.data()).entries);
    for (size_t i = 0; i < 2; ++i) {
        const uint8_t* entry = bytes.data() + kLogHeaderBytes + i * (kLogEntryHeaderBytes + 2);
        EXPECT_EQ(6, entry[8]) << "a cancellation";
        // The process is read from the data bytes, high byte first: 00 03 gives 3 for the first
        // entry and 00 04 gives 4 for the second.
        EXPECT_EQ(3 + int(i), entry[kLogEntryHeaderBytes] << 8 | entry[kLogEntryHeaderBytes + 1]) << "of its process";
    }
}

} // namespace
