// A plug-in's routine run with the database frozen, over an open database: the other
// processes paused while it runs and resumed after, a freeze under way refused, a new
// log asked for without a log, the log switched with its copy kept, and the routine
// started in a process of its own that ends the freeze when it is done.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "data/backup/Backup.h"
#include "data/backup/DataLog.h"
#include "data/backup/FreezeApi.h"
#include "engine/database/DataFile.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/Transactions.h"
#include "framework/text/IndexedStrings.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginRecords.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"
#include "data/backup/BackupToolProcesses.h"
#include "host/DialogProvider.h"
#include <filesystem>
#include <fstream>
#include "language/runtime/LanguageValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

int16_t Dispatch(int16_t selector, PluginParamBlock& block)
{
    GatewayDispatch(selector, block);
    return block.GetError();
}

int32_t IsFrozen()
{
    PluginParamBlock b;
    Dispatch(kApiIsFrozen, b);
    return b.GetInt32(kPbArg1);
}

// What the routine saw.
struct Seen {
    int calls = 0;
    int32_t frozen = 0;
    std::vector<int16_t> paused;
    bool othersPaused = true;
    int16_t nested = 0;
    std::string structure, data, log;
    int16_t process = 0;
};
Seen gSeen;

void Routine(const SqFrozenFiles* files)
{
    ++gSeen.calls;
    gSeen.frozen = IsFrozen();
    gSeen.paused = FrozenProcesses();
    for (int16_t n = 1; n <= ProcessCount(); ++n) {
        const ProcessEntry* e = ProcessEntryOf(n);
        if (n != CurrentProcessNumber() && e->alive && !e->finished && !e->paused)
            gSeen.othersPaused = false;
    }
    // A freeze asked while this one runs.
    PluginParamBlock again;
    again.Set<uint32_t>(kPbHandle, SevenQRegisterAddress(reinterpret_cast<void*>(&Routine), kSqAddressRoutine));
    gSeen.nested = Dispatch(kApiRunFrozen, again);
    gSeen.structure = files->structure;
    gSeen.data = files->data;
    gSeen.log = files->log;
    gSeen.process = CurrentProcessNumber();
}

uint32_t RoutineId() { return SevenQRegisterAddress(reinterpret_cast<void*>(&Routine), kSqAddressRoutine); }

class FreezeApiTest : public DatabaseRunFixture {
protected:
    void RunFrozenTest(std::function<void()> body)
    {
        Run(body, { { StartEngineCore, StopEngineCore }, { StartDataLog, StopDataLog }, { StartBackup, StopBackup } });
    }
};

TEST_F(FreezeApiTest, TheRoutineRunsWhileEveryOtherProcessIsPaused)
{
    MakeStructure();
    RunFrozenTest([&] {
        gSeen = Seen {};
        // Another process of the program's, which the freeze must hold.
        int16_t live = 0;
        for (int16_t n = 1; n <= ProcessCount(); ++n)
            if (n != CurrentProcessNumber() && ProcessEntryOf(n)->alive && !ProcessEntryOf(n)->paused)
                ++live;
        ASSERT_GT(live, 0) << "the cache manager runs beside the main process";
        PluginParamBlock b;
        b.Set<uint32_t>(kPbHandle, RoutineId());
        EXPECT_EQ(Dispatch(kApiRunFrozen, b), 0);
        EXPECT_EQ(gSeen.calls, 1) << "the nested freeze was refused, not run";
        EXPECT_EQ(gSeen.frozen, 1);
        EXPECT_EQ(int16_t(gSeen.paused.size()), live);
        EXPECT_TRUE(gSeen.othersPaused);
        EXPECT_EQ(gSeen.nested, kApiErrFreezing);
        EXPECT_EQ(gSeen.structure, structure);
        EXPECT_EQ(gSeen.data, TheDataFile().mainPath);
        EXPECT_EQ(gSeen.log, "");
        // After it: the flag clear, the processes running again.
        EXPECT_EQ(IsFrozen(), 0);
        for (int16_t n : gSeen.paused)
            EXPECT_FALSE(ProcessEntryOf(n)->paused) << n;

        // Refusals run nothing and leave nothing frozen.
        struct Refusal {
            const char* what;
            std::function<void()> before, after;
            int32_t newLog;
            uint32_t routine;
            int16_t error;
        };
        const Refusal refusals[] = {
            { "a new log without a log in use", [] {}, [] {}, 1, RoutineId(), kApiErrNoLogFile },
            { "during a backup", [] { TheBackupGlobals().BackupRunning = true; },
              [] { TheBackupGlobals().BackupRunning = false; }, 0, RoutineId(), kApiErrFreezing },
            { "inside a transaction of its own", [] { StartTransaction(false); }, [] { CancelTransaction(); }, 0,
              RoutineId(), kApiErrNoFreeze },
            { "an unknown routine", [] {}, [] {}, 0, 12345, kApiErrBadHandle },
        };
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(r.what);
            gSeen = Seen {};
            r.before();
            PluginParamBlock refused;
            refused.Set<uint32_t>(kPbHandle, r.routine);
            refused.SetInt32(kPbArg1, r.newLog);
            EXPECT_EQ(Dispatch(kApiRunFrozen, refused), r.error);
            r.after();
            EXPECT_EQ(gSeen.calls, 0);
            EXPECT_FALSE(TheBackupGlobals().frozen);
        }
        // 149 reads the backup's flag as well.
        TheBackupGlobals().BackupRunning = true;
        EXPECT_EQ(IsFrozen(), 1);
        TheBackupGlobals().BackupRunning = false;
    });
}

// 443 and 444: the other processes paused and resumed around the caller's own work,
// the log closed and opened again only with the agreed value, a freeze already under
// way left alone, and the caller's own transaction refused at once.
TEST_F(FreezeApiTest, SuspendingTheOtherProcessesPausesThemUntilTheyAreResumed)
{
    MakeStructure();
    const std::string log = (home.path() / "Base.7QL").string();
    RunFrozenTest([&] {
        ASSERT_EQ(0, SelectLogFile(log));
        struct Case {
            const char* what;
            uint32_t value;
            bool logClosed;
        };
        const Case cases[] = { { "with the log's value", kApiSuspendWithLog, true }, { "with another value", 1, false } };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            PluginParamBlock suspend;
            suspend.Set<uint32_t>(kPbArg1, c.value);
            EXPECT_EQ(0, Dispatch(kApiSuspendOtherProcesses, suspend));
            EXPECT_EQ(1, suspend.GetInt32(kPbArg4));
            EXPECT_EQ(1, IsFrozen());
            ASSERT_FALSE(FrozenProcesses().empty()) << "the cache manager is held";
            const std::vector<int16_t> paused = FrozenProcesses();
            for (int16_t n : paused)
                EXPECT_TRUE(ProcessEntryOf(n)->paused) << n;
            EXPECT_EQ(!c.logClosed, DataLogOpen());
            // A second call finds the freeze under way and changes nothing.
            PluginParamBlock again;
            again.Set<uint32_t>(kPbArg1, c.value);
            EXPECT_EQ(0, Dispatch(kApiSuspendOtherProcesses, again));
            PluginParamBlock resume;
            resume.Set<uint32_t>(kPbArg1, c.value);
            EXPECT_EQ(0, Dispatch(kApiResumeOtherProcesses, resume));
            EXPECT_EQ(0, IsFrozen());
            for (int16_t n : paused)
                EXPECT_FALSE(ProcessEntryOf(n)->paused) << n;
            EXPECT_TRUE(DataLogOpen()) << "the log in use again";
            EXPECT_EQ(log, DataLogPath());
        }
        // Inside the caller's own transaction: 1001 at once, nothing paused.
        StartTransaction(false);
        PluginParamBlock inTransaction;
        EXPECT_EQ(kApiErrTransactionsRunning, Dispatch(kApiSuspendOtherProcesses, inTransaction));
        CancelTransaction();
        EXPECT_EQ(0, IsFrozen());
        // A freeze that is not 443's is not ended by 444.
        TheBackupGlobals().BackupRunning = true;
        PluginParamBlock during;
        EXPECT_EQ(0, Dispatch(kApiSuspendOtherProcesses, during));
        TheBackupGlobals().BackupRunning = false;
        EXPECT_FALSE(TheBackupGlobals().frozen);
        PluginParamBlock resume;
        EXPECT_EQ(0, Dispatch(kApiResumeOtherProcesses, resume));
        EXPECT_EQ(0, IsFrozen());
    });
}

TEST_F(FreezeApiTest, TheLogIsSwitchedAndARoutineOfItsOwnProcessEndsTheFreeze)
{
    MakeStructure();
    const std::string log = (home.path() / "Base.7QL").string();
    RunFrozenTest([&] {
        // The alerts of a failing switch are the program's own texts.
        for (int16_t step : { 1, 2, 3 }) {
            Str255 text = {};
            GetIndexedString(text, kLogSwitchAlerts, step);
            EXPECT_GT(text[0], 20) << "item " << step << " of the shipped list 211";
        }
        // With a log: a new one takes its place, the old one kept as its copy.
        ASSERT_EQ(0, SelectLogFile(log));
        const uint32_t number = DataLogHeader().logNumber;
        gSeen = Seen {};
        PluginParamBlock withLog;
        withLog.Set<uint32_t>(kPbHandle, RoutineId());
        withLog.SetInt32(kPbArg1, 1);
        EXPECT_EQ(Dispatch(kApiRunFrozen, withLog), 0);
        EXPECT_EQ(gSeen.calls, 1);
        EXPECT_EQ(gSeen.log, log);
        EXPECT_EQ(DataLogHeader().logNumber, number + 1);
        EXPECT_EQ(withLog.GetInt32(kPbArg4), int32_t(number + 1));
        EXPECT_TRUE(std::filesystem::exists(LogCopyPath(log, number)));
        EXPECT_TRUE(DataLogOpen());

        // In a process of its own: the freeze lasts until its routine is done.
        gSeen = Seen {};
        PluginParamBlock started;
        started.Set<uint32_t>(kPbHandle, RoutineId());
        started.SetPString(kPbText, PString("Frozen work").s, 31);
        started.SetInt32(kPbLong, -65536);
        EXPECT_EQ(Dispatch(kApiRunFrozenInProcess, started), 0);
        const int16_t n = started.GetInt16(kPbWord);
        ASSERT_GT(n, 0);
        for (int i = 0; i < 100000 && TheBackupGlobals().frozen; ++i)
            YieldProcess();
        EXPECT_EQ(gSeen.calls, 1);
        EXPECT_EQ(gSeen.process, n);
        EXPECT_EQ(gSeen.frozen, 1);
        EXPECT_EQ(IsFrozen(), 0);
    });
}

TEST_F(FreezeApiTest, APluginNamesChangesStopsAndReadsTheLogFile)
{
    MakeStructure();
    RunFrozenTest([&] {
        const std::string folder = home.path().string();
        for (const char* name : { "../Elsewhere.7QL", "..", "sub/Log.7QL", "" }) {
            SCOPED_TRACE(name);
            PluginParamBlock b;
            b.SetPString(kPbText, PString(name).s, 247);
            EXPECT_EQ(Dispatch(kApiSetLogFile, b), kApiErrBadName);
            EXPECT_FALSE(DataLogOpen());
        }
        PluginParamBlock set;
        set.SetPString(kPbText, PString("Plugged.7QL").s, 247);
        EXPECT_EQ(Dispatch(kApiSetLogFile, set), 0);
        EXPECT_TRUE(DataLogOpen());
        EXPECT_EQ(DataLogPath(), folder + "/Plugged.7QL");
        EXPECT_TRUE(std::filesystem::exists(folder + "/Plugged.7QL"));
        // Its name, and its path cut to the caller's buffer.
        Ptr buffer = TbPtrNewZeroed(12);
        const uint32_t id = SevenQRegisterAddress(buffer, kSqAddressData);
        PluginParamBlock get;
        get.Set<uint32_t>(kPbArg2, kApiLogPathRequest);
        get.Set<uint32_t>(kPbArg3, id);
        get.SetInt32(kPbArg4, 12);
        EXPECT_EQ(Dispatch(kApiGetLogFile, get), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(get.bytes + kPbText + 1), get.bytes[kPbText]), "Plugged.7QL");
        EXPECT_EQ(std::string(buffer), DataLogPath().substr(0, 11));
        EXPECT_EQ(get.GetInt32(kPbArg4), int32_t(DataLogPath().size()));
        // The header as the file holds it.
        const void* header = GatewayIds().Lookup(GatewayIdKind(kSqAddressData), get.Get<uint32_t>(kPbHandle));
        ASSERT_NE(header, nullptr);
        uint8_t expected[kLogHeaderBytes];
        EncodeLogHeader(DataLogHeader(), expected);
        EXPECT_EQ(0, std::memcmp(header, expected, sizeof expected));
        SevenQRetireAddress(id);
        TbPtrDispose(buffer);
        // Stopped, then changed to another file.
        PluginParamBlock stop;
        stop.SetInt32(kPbArg1, 0);
        EXPECT_EQ(Dispatch(kApiChangeLogFile, stop), 0);
        EXPECT_FALSE(DataLogOpen());
        PluginParamBlock change;
        change.SetInt32(kPbArg1, 1);
        change.SetPString(kPbText, PString("Second.7QL").s, 247);
        EXPECT_EQ(Dispatch(kApiChangeLogFile, change), 0);
        EXPECT_EQ(change.GetInt32(kPbArg1), 0);
        EXPECT_TRUE(DataLogOpen());
        EXPECT_EQ(DataLogPath(), folder + "/Second.7QL");
    });
}

// A logged record image read back without becoming current: its field as text, the
// entry's type byte, and the refusals of a table or field the structure lacks.
TEST_F(FreezeApiTest, ALoggedRecordImageGivesItsFieldAsText)
{
    MakeStructure();
    RunFrozenTest([&] {
        // The record's stored form as a plug-in gets it.
        RegisterPluginRecordServices();
        const GatewayServices savedServices = TheGatewayServices();
        TheGatewayServices().TableCount = []() -> int16_t { return int16_t(TableEntries().size()); };
        SaveStoredLong(-1, 1234);
        ASSERT_TRUE(GotoRecord(0, 1));
        PluginParamBlock get;
        get.SetInt16(kPbTable, 1);
        ASSERT_EQ(Dispatch(26, get), 0);
        Handle image = TbHandleFrom32(get.Get<uint32_t>(kPbHandle));
        ASSERT_TRUE(TbHandleIsValid(image));
        UnloadRecord(1);
        Ptr header = TbPtrNewZeroed(24);
        const uint32_t headerId = SevenQRegisterAddress(header, kSqAddressData);
        struct Case {
            const char* what;
            int16_t selector;
            uint8_t table;
            int32_t field;
            int16_t error;
        };
        for (Case c : { Case { "field text", kApiGetLoggedFieldText, 1, 1, 0 },
                        Case { "the same by 151", kApiGetLoggedFieldText2, 1, 1, 0 },
                        Case { "the entry's type", kApiGetLoggedFieldState, 1, 1, 0 },
                        Case { "no such table", kApiGetLoggedFieldText, 7, 1, kApiErrBadTable },
                        Case { "no such field", kApiGetLoggedFieldText, 1, 2, kApiErrBadField } }) {
            SCOPED_TRACE(c.what);
            header[18] = 0;
            header[19] = char(c.table);
            PluginParamBlock b;
            b.SetHandle(kPbHandle, image);
            b.Set<uint32_t>(kPbArg1, headerId);
            b.SetInt32(kPbArg2, c.field);
            EXPECT_EQ(Dispatch(c.selector, b), c.error);
            if (c.error != 0)
                continue;
            if (c.selector == kApiGetLoggedFieldState)
                EXPECT_EQ(b.GetInt32(kPbArg3), 9) << "a long";
            else
                EXPECT_EQ(std::string(reinterpret_cast<char*>(b.bytes + kPbText2 + 1), b.bytes[kPbText2]), "1234");
        }
        EXPECT_EQ(TableState(1).currentRecord, kRecordNone) << "nothing became current";
        // A damaged image is refused.
        Handle damaged = TbHandleNewZeroed(3);
        header[19] = 1;
        PluginParamBlock bad;
        bad.SetHandle(kPbHandle, damaged);
        bad.Set<uint32_t>(kPbArg1, headerId);
        bad.SetInt32(kPbArg2, 1);
        EXPECT_NE(Dispatch(kApiGetLoggedFieldText, bad), 0);
        TbHandleDispose(damaged);
        SevenQRetireAddress(headerId);
        TbPtrDispose(header);
        TbHandleDispose(image);
        ClearApiServices();
        TheGatewayServices() = savedServices;
    });
}

// What the backup tool's callback saw.
struct ToolSeen {
    int calls = 0;
    int32_t frozen = 0;
    bool othersPaused = true;
    std::string logName, logFolder;
    int16_t kind = 0;
    bool resultCells = false;
};
ToolSeen gTool;

void ToolCallback(SqToolBlock* block)
{
    ++gTool.calls;
    gTool.frozen = IsFrozen();
    for (int16_t n = 1; n <= ProcessCount(); ++n) {
        const ProcessEntry* e = ProcessEntryOf(n);
        if (n != CurrentProcessNumber() && e->alive && !e->finished && !e->paused)
            gTool.othersPaused = false;
    }
    gTool.logName.assign(reinterpret_cast<const char*>(block->logName + 1), block->logName[0]);
    gTool.logFolder = block->logFolder;
    gTool.kind = block->kind;
    gTool.resultCells = block->results[0] != nullptr;
}

int32_t AskTool(int32_t kind, bool results = false)
{
    PluginParamBlock b;
    b.SetInt32(kPbArg1, kind);
    b.SetInt32(kPbArg2, results ? 1 : 0);
    return Dispatch(kApiBackupTool, b);
}

void WaitForTheTool()
{
    for (int i = 0; i < 100000 && BackupToolProcessNumber() != 0; ++i)
        YieldProcess();
}

TEST_F(FreezeApiTest, ABackupToolFreezesOrSwitchesTheLogOnlyWithItsCallbackRegistered)
{
    MakeStructure();
    const std::filesystem::path log = home.path() / "Base.7QL";
    RunFrozenTest([&] {
        gTool = ToolSeen {};
        // Nobody to call: the freeze is refused.
        EXPECT_EQ(kApiToolRefused, AskTool(1));
        PluginParamBlock reg;
        reg.SetInt32(kPbArg1, 0);
        reg.Set<uint32_t>(kPbHandle,
                          SevenQRegisterAddress(reinterpret_cast<void*>(&ToolCallback), kSqAddressRoutine));
        ASSERT_EQ(0, Dispatch(kApiBackupTool, reg));

        // The freeze: every other process paused while the tool's callback runs.
        EXPECT_EQ(0, AskTool(1));
        EXPECT_EQ(kApiToolRunning, AskTool(1)) << "one tool process at a time";
        WaitForTheTool();
        EXPECT_EQ(1, gTool.calls);
        EXPECT_EQ(1, gTool.frozen);
        EXPECT_TRUE(gTool.othersPaused);
        EXPECT_EQ(3, gTool.kind);
        EXPECT_EQ(0, IsFrozen());

        // No log to switch: the result cell says so, nothing is shown.
        gTool = ToolSeen {};
        DialogScript().Reset();
        EXPECT_EQ(0, AskTool(2, true));
        WaitForTheTool();
        EXPECT_EQ(kApiToolNoLog, BackupToolResults()[0]);
        EXPECT_EQ(0, gTool.calls);

        // The switch: the log kept as "<name>.2", a new one with the next number.
        ASSERT_EQ(0, SelectLogFile(log.string()));
        const uint32_t number = DataLogHeader().logNumber;
        EXPECT_EQ(0, AskTool(2));
        WaitForTheTool();
        EXPECT_EQ(1, gTool.calls);
        EXPECT_EQ("Base.7QL.2", gTool.logName);
        EXPECT_EQ(home.path().string(), gTool.logFolder);
        EXPECT_FALSE(gTool.resultCells);
        EXPECT_TRUE(std::filesystem::exists(home.path() / "Base.7QL.2"));
        ASSERT_TRUE(DataLogOpen());
        EXPECT_EQ(log.string(), DataLogPath());
        uint8_t bytes[kLogHeaderBytes] = {};
        std::ifstream(log, std::ios::binary).read(reinterpret_cast<char*>(bytes), kLogHeaderBytes);
        EXPECT_EQ(number + 1, DecodeLogHeader(bytes).logNumber) << "the new log as the file holds it";
        EXPECT_EQ(number + 1, DataFileLogNumber());

        // A rename that fails gives the log back as it was, the code in the result cell.
        gTool = ToolSeen {};
        std::filesystem::remove(home.path() / "Base.7QL.2");
        std::filesystem::create_directories(home.path() / "Base.7QL.2" / "busy");
        EXPECT_EQ(0, AskTool(2, true));
        WaitForTheTool();
        EXPECT_EQ(1, BackupToolResults()[0]);
        EXPECT_EQ(0, gTool.calls);
        EXPECT_TRUE(DataLogOpen());
        EXPECT_EQ(number + 1, DataLogHeader().logNumber);
        EXPECT_EQ(number + 1, DataFileLogNumber());
    });
}

} // namespace
