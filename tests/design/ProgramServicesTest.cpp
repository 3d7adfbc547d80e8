// After the program's real start (main's layers, a database made and opened by
// "7q --new"), every service entry holds what its provider put there, save the entries
// declared below as waiting for a subsystem not built yet.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/net/ServiceEntries.h"

#include "app/services/DatabaseServices.h"
#include "app/services/SettingsServices.h"
#include "engine/services/EngineServices.h"
#include "support/services/RuntimeServices.h"

#include "app/ProgramMain.h"

#include <map>
#include <set>
#include <string>

namespace {

using namespace dbrun;

// One row of the waiting list: a service entry that may still hold its declared default after a
// full start, and the reason. Rows are matched by text against the entries found at run time, in
// both directions, so a default without a row fails the test and so does a row whose entry has
// been filled. The second test of this file checks the comparison underneath, on tables it builds
// itself.
struct Waiting {
    // Must be spelled exactly as ServiceEntry spells its table. A misspelt row fails twice: the
    // real entry is reported as holding its default, and the row is reported as filled or gone.
    const char* table;
    const char* name;
    // Free text for the reader. No check compares it, so a wording change here cannot alter a
    // result.
    const char* subsystem;
};

// Entries whose provider is a subsystem not built yet, each with that subsystem. The
// issue that builds it fills the entry and takes it off this list.
const Waiting kWaiting[] = {
    { "DatabaseServices", "DatabaseKind", "method code (9)" },
    { "DatabaseServices", "ClearMainProcessMenuFlag", "lists and menus (19)" },
    { "DatabaseServices", "PlaceApplicationWindow", "common application windows (20)" },
    { "DatabaseServices", "ApplyPendingMenuBar", "lists and menus (19)" },
    { "DatabaseServices", "DestroySplashWindow", "common application windows (20)" },
    { "DataFileDialogServices", "HasBackupInformation", "backup and log (28)" },
    { "DataFileDialogServices", "OfferRestore", "backup and log (28)" },
    { "DatabaseOpenServices", "MemoryBudgetMet", "application shell (5): the structure's memory and font settings at open, not built" },
    { "DatabaseOpenServices", "FinishModuleSetUp", "design-object storage (4): module set-up at open" },
    { "DatabaseOpenServices", "ApplyFontSettings", "application shell (5): the structure's memory and font settings at open, not built" },
    { "DatabaseOpenServices", "ResetFormWizard", "form wizard (33)" },
    { "DatabaseOpenServices", "CreateProcInfoManager", "built-in commands and system services (10)" },
    { "DatabaseOpenServices", "LaunchCacheManager", "database engine core (6): the open's own launch of the cache manager (the outer loop launches it now)" },
    { "DatabaseOpenServices", "ReplaceStructureLists", "lists and menus (19)" },
    { "DatabaseOpenServices", "StartBackupScheduler", "backup and log (28)" },
    { "DatabaseOpenServices", "OpenBackupJournal", "backup and log (28)" },
    { "EngineDurabilityServices", "OpenFlushWindow", "common application windows (20): the flush window" },
    { "EngineDurabilityServices", "CloseFlushWindow", "common application windows (20): the flush window" },
    { "EngineDurabilityServices", "DrawFlushPicture", "common application windows (20): the flush window" },
    { "EngineDurabilityServices", "DrawFlushStatistics", "common application windows (20): the flush window" },
    { "EngineDurabilityServices", "FlushStatisticsOn", "common application windows (20): the flush window" },
    { "EngineDurabilityServices", "FlushProgressTicks", "common application windows (20): the flush window" },
    { "TransportServices", "SystrayNotify", "built-in commands and system services (10)" },
    { "TransportServices", "CurrentNetworkTimeout", "built-in commands and system services (10)" },
    { "DrawingHelperServices", "NotifyExternalWindows", "engine gateway and plug-in interface (11): plug-in area windows" },
    { "DrawingHelperServices", "AppearanceColors", "control appearance (17)" },
    { "DrawingHelperServices", "ColorPaletteMode", "framework graphics and printing (12)" },
    { "FormRuntimeServices", "RunTableMethodsFromForms", "the structure's compatibility settings (language runtime 8 with the structure loader), not kept yet" },
    { "FormRuntimeServices", "KeepNoMethodCodeLoaded", "the structure's compatibility settings (language runtime 8 with the structure loader), not kept yet" },
    { "OwnWindowServices", "TransientWindow", "common application windows (20)" },
    { "OwnWindowServices", "GlobalEventFilter", "record entry and user environment (16)" },
    { "OwnWindowServices", "PeriodicRoutine", "record entry and user environment (16)" },
    { "OwnWindowServices", "DefaultEventHandling", "record entry and user environment (16)" },
    { "RemainingHelperServices", "HasWindowContext", "form runtime (15)" },
    { "RemainingHelperServices", "TableFlags", "database engine core (6) keeps no table-flags block (its tables are records of the data file's directory): no block, the least answer, is the sound one; a later data-file block in this layout fills it" },
    { "RemainingHelperServices", "MarkStructureChanged", "database engine core (6): only a table-flags block marks the structure changed through it, and the engine keeps none" },
    { "RemainingHelperServices", "StampSuppressed", "database engine core (6): the stamp lives in the table-flags block the engine does not keep" },
    { "RemainingHelperServices", "SubtableOfField", "database engine core (6): its subtables are field arrays, not numbered tables of the list; 0 (no numbered subtable) is the sound answer" },
    { "RemainingHelperServices", "TableDataHandle", "database engine core (6) keeps no per-table data handle in this layout; null is the sound answer" },
    { "RemainingHelperServices", "SubtableDataHandle", "database engine core (6) keeps no per-table data handle in this layout; null is the sound answer" },
    { "RemainingHelperServices", "TableCacheSlot", "record entry and user environment (16): the processes' table caches (154-byte header, 24 bytes a field) are not kept by the engine, whose per-process table state has another layout; null keeps writes out of it" },
    { "RemainingHelperServices", "ProcessWindowEntry", "form runtime (15)" },
    { "RuntimeServices", "VariableRecordHook", "language runtime (8), not built for this entry" },
    { "ShellServices", "DefaultWindowRect", "common application windows (20)" },
    { "MethodCodeServices", "ObjectRect", "form runtime (15): the objects' rectangle operation" },
    { "MethodCodeServices", "TableFormList", "form runtime (15): the table's form list" },
    { "MethodCodeServices", "LoadedCodeHandle", "design-object storage (4): the structure's resource map" },
    { "EntryServices", "ExternalWindowCount", "engine gateway and plug-in interface (11): external windows" },
    { "EntryServices", "HandleExternalWindowEvent", "engine gateway and plug-in interface (11): external windows" },
    { "EntryServices", "ExternalWindowTakesCommand", "engine gateway and plug-in interface (11): external windows" },
    { "EntryServices", "IsExternalWindow", "engine gateway and plug-in interface (11): external windows" },
    { "EntryServices", "ShowHelp", "common application windows (20): help" },
    { "EntryServices", "CloseWindowsDownTo", "application shell (5): the process window stack's closing by level" },
    { "EntryServices", "DebuggerNotification", "debugger (29): the notification routine of entry forms" },
    { "EntryServices", "FlushLanguageWork", "language runtime (8): pending process work after an event" },
    { "EntryServices", "SetMethodTimeOut", "language runtime (8): the global method time-out" },
    { "EventEnablingServices", "RedrawNativeControl", "common application windows (20): native child windows" },
    { "MethodEditorServices", "CommentToText", "method editor (30): the comment robot's styled comments" },
    { "MethodEditorServices", "TextToComment", "method editor (30): the comment robot's styled comments" },
};

using ProgramServicesTest = DatabaseRunFixture;

// Sorts the entries while the program runs, then compares two sets of "table.name" keys after it:
// those seen holding a default and those in kWaiting. The sets must be equal. The comparisons are
// EXPECTs, so one run reports every mismatch and does not stop at the first.
TEST_F(ProgramServicesTest, EveryEntryIsFilledOrWaitsForANamedSubsystem)
{
    // Has to be set before Run. This test calls no MakeStructure, so the start itself must make
    // the database it opens.
    newDatabase = true;
    // Both vectors keep pointers to entries and are read after the run has ended, so
    // AllServiceEntries must hand out one lasting list; with a fresh copy per call the pointers
    // would dangle.
    std::vector<const ServiceEntry*> unfilled;
    std::vector<const ServiceEntry*> unknown;
    // The body fills the vectors by reference, which works because Run stays in this process; a
    // body given to RunInNewProcess would have to send its findings back through ChildReport. The
    // entries must be asked in here and not after Run: a layer's release can put defaults back,
    // and filled entries would then look unfilled.
    Run(
        [&] {
            for (const ServiceEntry& entry : AllServiceEntries()) {
                // The null test comes first because holdsDefault is called in the next branch. An
                // entry that is filled lands in neither vector.
                if (entry.holdsDefault == nullptr)
                    unknown.push_back(&entry);
                else if (entry.holdsDefault())
                    unfilled.push_back(&entry);
            }
        },
        ProgramLayers());
    // Stops here if the database was not opened. With both vectors left empty, the last loop would
    // otherwise report every waiting row as filled and hide the real failure.
    ASSERT_TRUE(gOpenSeen);
    for (const ServiceEntry* e : unknown)
        ADD_FAILURE() << e->header << ": no instance of " << e->table << " found";

    // Keyed by table and name, so the first row becomes "DatabaseServices.DatabaseKind". Two rows
    // with the same key collapse into one, the later replacing the earlier. The values point into
    // kWaiting, which lasts as long as the program.
    std::map<std::string, const Waiting*> waiting;
    for (const Waiting& w : kWaiting)
        if (*w.table)
            waiting[std::string(w.table) + "." + w.name] = &w;
    std::set<std::string> seen;
    // First direction: an entry at its default needs a row. The key goes into seen whether or not
    // a row exists, as the next loop needs the full set.
    for (const ServiceEntry* e : unfilled) {
        const std::string key = std::string(e->table) + "." + e->name;
        seen.insert(key);
        EXPECT_TRUE(waiting.count(key)) << key << " (" << e->header << ") holds its least default";
    }
    // Second direction: a row needs an entry at its default. This keeps the list from going stale,
    // since filling an entry without removing its row fails here. A row whose entry has no table
    // instance fails here as well, because such an entry is not put into unfilled.
    for (const auto& [key, w] : waiting)
        EXPECT_TRUE(seen.count(key)) << key << " is filled now (or gone): take it off the waiting list";
    // Printed for information, with no limit checked. Entries without an instance count in the
    // total but not in the first number.
    std::printf("%zu of %zu service entries hold their least default\n", unfilled.size(), AllServiceEntries().size());
}

// The check itself: a table as declared holds every default; an entry given another
// lambda, or another function of the same type, does not.
int16_t OtherObjectState(uint32_t, int16_t) { return 2; }

// Each block compares an entry of a local table with the same entry of LeastTable, then replaces
// it and compares again. The tables are locals, so the program's shared ones stay untouched.
TEST(ServiceEntryCheck, TellsAFilledEntryFromItsDefault)
{
    // The replacement does nothing but return 0, yet must count as filled: what matters is that
    // another function was put there, not what it answers.
    EngineSaveServices save;
    EXPECT_TRUE(HoldsLeastDefault(save.CallTrigger, LeastTable<EngineSaveServices>().CallTrigger));
    save.CallTrigger = [](int16_t, int16_t, int16_t) -> int32_t { return 0; };
    EXPECT_FALSE(HoldsLeastDefault(save.CallTrigger, LeastTable<EngineSaveServices>().CallTrigger));

    DatabaseServices database;
    EXPECT_TRUE(HoldsLeastDefault(database.OpenStructure, LeastTable<DatabaseServices>().OpenStructure));
    database.OpenStructure = [](const std::string&) { return true; };
    EXPECT_FALSE(HoldsLeastDefault(database.OpenStructure, LeastTable<DatabaseServices>().OpenStructure));

    // A function assigned by name is held as a plain pointer, and every function of that signature
    // has the same pointer type. Comparing types alone could therefore miss the change; the
    // pointers themselves have to differ.
    SettingsServices settings;
    settings.ObjectState = OtherObjectState;
    EXPECT_FALSE(HoldsLeastDefault(settings.ObjectState, LeastTable<SettingsServices>().ObjectState));

    // Two null entries must compare as equal. The first test relies on it: VariableRecordHook has
    // a row in kWaiting, and if null did not count as the default that row would be reported as
    // filled.
    RuntimeServices runtime; // a null default
    EXPECT_TRUE(HoldsLeastDefault(runtime.VariableRecordHook, LeastTable<RuntimeServices>().VariableRecordHook));
    runtime.VariableRecordHook = [](uint8_t*, bool) {};
    EXPECT_FALSE(HoldsLeastDefault(runtime.VariableRecordHook, LeastTable<RuntimeServices>().VariableRecordHook));

    // Every listed entry has its table's instance.
    for (const ServiceEntry& e : AllServiceEntries())
        EXPECT_NE(e.holdsDefault, nullptr) << e.header << " " << e.table << "." << e.name;
}

} // namespace
