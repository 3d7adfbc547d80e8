// One run of the program at a time on a structure made by the program's own creation
// (table "T" with the long field "F"), started with its path on the command line;
// `inMain` runs in the main process once the database is open, then the program quits
// (which closes the database).
#pragma once

#include "engine/database/DatabaseOpen.h"

#include "app/ApplicationStart.h"
#include "app/ProgramEntry.h"
#include "app/ProgramMain.h"
#include "app/Scheduler.h"
#include "app/services/DatabaseServices.h"
#include "engine/EngineStart.h"
#include "engine/database/DataFile.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordSave.h"
#include "engine/services/EngineServices.h"
#include "framework/core/VMemoryMgr.h"
#include "host/DialogProvider.h"
#include "net/xml/VXmlPrefsFile.h"
#include "storage/PseudoResources.h"
#include "toolbox/Events.h"
#include "toolbox/System.h"
#include "toolbox/Traps.h"

#include "tests/host/ScopedEnv.h"
#include "tests/support/ProgramRunInChild.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace dbrun {

namespace fs = std::filesystem;

inline std::function<void()> gInMain;
inline bool gOpenSeen = false;
inline bool gQuitAfterMain = true;

inline void RunInMain()
{
    for (int i = 0; i < 100 && Sched().cacheManagerProcess == 0; ++i)
        YieldProcess();
    gOpenSeen = gDatabaseServices.DatabaseIsOpen() && DataFileIsOpen();
    if (gInMain)
        gInMain();
}

class DatabaseRunFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The resource ids drawn at random (tables, groups, methods) are the same in
        // every run, in the runs' processes too: no outcome hangs on which they are.
        TbRandomSetSeed(1);
        fs::create_directories(home.path() / "config");
        fs::create_directories(home.path() / "run");
        fs::permissions(home.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
        env.Set("XDG_CONFIG_HOME", (home.path() / "config").string());
        env.Set("XDG_RUNTIME_DIR", (home.path() / "run").string());
        env.Set("XDG_CACHE_HOME", (home.path() / "cache").string());
        env.Set("SEVENQ_HEADLESS", "1");
        savedLater = gEngineLater;
        savedFile = gEngineDataFile;
        savedDurability = gEngineDurability;
        savedSave = gEngineSave;
        structure = (home.path() / "Base.7QB").string();
        // An earlier test's whole program leaves the language's start-up hooks here:
        // a run with fewer layers must not run the structure's methods through them.
        gDatabaseServices = DatabaseServices {};
    }
    void TearDown() override
    {
        gInMain = nullptr;
        gEngineLater = savedLater;
        gEngineDataFile = savedFile;
        gEngineDurability = savedDurability;
        gEngineSave = savedSave;
        gDatabaseServices = DatabaseServices {};
        TheDatabaseOpenServices() = DatabaseOpenServices {};
        ResetCacheFlush();
    }

    struct FieldDesc {
        std::string name;
        uint8_t type = kFieldLongValue;
        int16_t alphaLength = 0;
        uint16_t flags = 0;
    };

    // The structure as the program's own creation makes it: table "T", long field "F".
    void MakeStructure() { MakeStructure({ { "F", kFieldLongValue, 0, 0 } }); }
    // Table "T" with these fields, numbered from 1 in order.
    void MakeStructure(const std::vector<FieldDesc>& fields)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        { std::FILE* f = std::fopen(structure.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
        const std::string resources = (fs::path(structure).parent_path() / "Base.7QR").string();
        int16_t ref = PseudoCreateResFileByPath(resources.c_str(), "BAS5"_os, "7Q06"_os);
        ASSERT_GT(ref, 0);
        ASSERT_TRUE(CreateStructureResources(ref));
        int16_t table = 0;
        const uint8_t t[] = { 1, 'T' };
        ASSERT_EQ(0, CreateTable(ref, t, false, true, 10, 10, &table));
        ASSERT_EQ(1, table);
        for (size_t i = 0; i < fields.size(); ++i) {
            uint8_t name[32] = { uint8_t(fields[i].name.size()) };
            std::memcpy(name + 1, fields[i].name.data(), fields[i].name.size());
            int16_t field = 0;
            ASSERT_EQ(0, CreateField(ref, 1, 0, name, fields[i].type, fields[i].alphaLength, fields[i].flags, &field));
            ASSERT_EQ(int16_t(i + 1), field);
        }
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // One run of the program on the structure; `inMain` runs in the main process once
    // the database is open.
    int Run(std::function<void()> inMain, std::vector<UpperLayer> layers = { { StartEngineCore, StopEngineCore } })
    {
        gInMain = std::move(inMain);
        gOpenSeen = false;
        ResetCacheFlush();
        // The XML table as the program's start fills it: a run with fewer layers reads
        // and writes the data file's preferences the same way.
        InstallXmlPrefs();
        WireProgram(layers);
        // The program's own start-up step runs first (the structure's start-up method).
        auto startup = TheApplicationHooks().runStartupMethods;
        static int16_t (*sStartup)() = nullptr;
        sStartup = startup;
        gQuitAfterMain = quitAfterMain;
        TheApplicationHooks().runStartupMethods = [] {
            const int16_t mode = sStartup ? sStartup() : int16_t(1);
            RunInMain();
            if (gQuitAfterMain)
                PostQuitRequest();
            return mode;
        };
        if (eventWait != nullptr)
            TbEntryPatchAs<TbWaitNextEventProc>(kTrapWaitNextEvent, eventWait);
        std::string path = structure;
        char name[] = "7q";
        std::string option = newSwitch;
        char* argv[] = { name, path.data(), nullptr, nullptr };
        if (newDatabase) {
            argv[1] = option.data();
            argv[2] = path.data();
        }
        int code = WinMain(newDatabase ? 3 : 2, argv);
        TbEntryResetAll();
        TheApplicationHooks() = ApplicationHooks {};
        TheSchedulerHooks() = SchedulerHooks {};
        Sched() = SchedulerGlobals {};
        ResetProgramEntryForTesting();
        return code;
    }

    // The same run in a new process (forked): the run's exit code comes back as "code",
    // whether the database was open as "open" and whether `inMain` ran to its end as
    // "ran" (a failure unless `mayStop`), with whatever `inMain` reported through
    // `testsupport::ChildReport`. The next run sees only what the files hold.
    testsupport::ChildOutcome RunInNewProcess(std::function<void()> inMain,
                                              std::vector<UpperLayer> layers = { { StartEngineCore, nullptr } },
                                              bool mayStop = false)
    {
        testsupport::ChildOutcome out = testsupport::RunInChild([&] {
            int code = Run(
                [&] {
                    inMain();
                    testsupport::ChildReport("ran", true);
                },
                layers);
            testsupport::ChildReport("code", int64_t(code));
            testsupport::ChildReport("open", gOpenSeen);
        });
        if (!mayStop) {
            EXPECT_TRUE(out.Bool("ran")) << "the run did not reach the end of its work in the main process";
        }
        return out;
    }

    testsupport::TempDir home;
    ScopedEnv env;
    std::string structure;
    // Runs as "7q --new <structure>": made first when it does not exist yet.
    bool newDatabase = false;
    // The switch of that run ("--demo": the demo database).
    std::string newSwitch = "--new";
    // False: the run goes on after `inMain` (into the application window's loop)
    // until something quits it.
    bool quitAfterMain = true;
    // The layer's event wait of the run (the main fiber's), when set.
    TbWaitNextEventProc eventWait = nullptr;
    EngineLaterServices savedLater;
    EngineDataFileServices savedFile;
    EngineDurabilityServices savedDurability;
    EngineSaveServices savedSave;
};

// The long in field 1 of record `record` of table 1 (-1: a new record) saved.
inline void SaveStoredLong(int32_t record, int32_t value)
{
    if (record < 0) {
        ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
    } else {
        ASSERT_TRUE(GotoRecord(record, 1));
    }
    ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &value, 4));
    TableState(1).modified = 1;
    ASSERT_EQ(0, SaveRecord(1, nullptr, false));
    UnloadRecord(1);
}

// The scripted dialogs of a run in a child, each form asked ("asked": its name and
// first message) and each alert shown ("alert": its text) reported to the parent.
struct ReportingDialogs : ScriptedDialogProvider {
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& v) override
    {
        testsupport::ChildReport("asked", name + ":" + (v.count("mess0") ? v["mess0"] : ""));
        return DialogScript().RunForm(name, v);
    }
    FileDialogAnswer RunFile(const FileDialogRequest& r) override { return DialogScript().RunFile(r); }
    FolderDialogAnswer RunFolder(const FolderDialogRequest& r) override { return DialogScript().RunFolder(r); }
    ColorDialogAnswer RunColor(const ColorDialogRequest& r) override { return DialogScript().RunColor(r); }
    PageSetupDialogAnswer RunPageSetup(const PageSetup& s) override { return DialogScript().RunPageSetup(s); }
    AlertAnswer RunAlert(const AlertRequest& r) override
    {
        testsupport::ChildReport("alert", r.text);
        return DialogScript().RunAlert(r);
    }
};

// The long in field 1 of a record of table 1, loaded and unloaded again; `missing`
// when it cannot be read.
inline int32_t StoredLong(int32_t record, int32_t missing)
{
    int32_t v = missing;
    if (GotoRecord(record, 1)) {
        std::vector<uint8_t> bytes;
        if (GetRecordFieldBytes(TableState(1).image, 1, bytes) && bytes.size() == 4)
            std::memcpy(&v, bytes.data(), 4);
    }
    UnloadRecord(1);
    return v;
}

} // namespace dbrun
