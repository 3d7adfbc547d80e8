/*
 * Gives the language its backup commands as bodies in the dispatcher's table. The command that
 * runs a backup does no copying itself: it raises a request for the cache manager, then yields
 * until the backup process has come and gone, following it through the shared backup globals. The
 * two information commands answer through their out parameters, from the settings, those globals
 * and the data log.
 */
#include "data/backup/BackupCommands.h"

#include "app/OpenDatabaseDialog.h"
#include "app/Scheduler.h"
#include "data/backup/Backup.h"
#include "data/backup/BackupSettings.h"
#include "data/backup/DataLog.h"
#include "engine/database/DataFile.h"
#include "engine/records/CacheManager.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "toolbox/Clock.h"

namespace {

// A backup already under way is not asked for a second time: the call joins the wait for it, and
// OK then tells how that one ended.
void BackupCommand(CommandCall&)
{
    // OK starts false, so the early return below reports a failure.
    SetOK(false);
    BackupGlobals& g = TheBackupGlobals();
    if (g.BackupProcessNumber == 0) {
        // Without an open database and its settings the cache manager would never
        // take the request up, and the method would wait for ever.
        if (!DataFileIsOpen() || !BackupSettingsExist())
            return;
        // The request is raised before the wake, so that the woken round finds it.
        SetBackupForce(true);
        WakeCacheManager();
        // The cache manager's next round starts the backup; then it runs to its end.
        while (g.BackupProcessNumber == 0 && BackupForce() && Sched().quitAll == 0)
            YieldProcess();
        while (g.BackupProcessNumber != 0)
            YieldProcess();
    }
    SetOK(g.BackupStatus == 0);
}

void SetEmptyText(CommandCall& call, int16_t n) { SetTextOutParamFromBytes(call, n, "", 0); }

// A selector not handled here, or 4 without settings, leaves both variables as they were.
void BackupInfoCommand(CommandCall& call)
{
    if (call.count != 3)
        return;
    const int32_t selector = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    const bool settings = BackupSettingsExist();
    if (selector == 0) {
        const DateRecord d = settings ? TheBackupSettings().LastBackupDate : DateRecord {};
        SetDateOutParam(call, 2, d.day, d.month, d.year);
        SetTimeOutParam(call, 3, settings ? TheBackupSettings().LastBackupTime : 0);
    } else if (selector == 2) {
        SetLongOutParam(call, 2, TheBackupGlobals().BackupStatus);
        SetEmptyText(call, 3);
    } else if (selector == 4 && settings) {
        DateRecord d;
        int32_t time = 0;
        // With no next time, a zero date and time go out, not whatever the call may have left in
        // them.
        if (!NextBackupTime(d, time)) {
            d = DateRecord {};
            time = 0;
        }
        SetDateOutParam(call, 2, d.day, d.month, d.year);
        SetTimeOutParam(call, 3, time);
    }
}

void RestoreInfoCommand(CommandCall& call)
{
    if (call.count != 3)
        return;
    const int32_t selector = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    if (selector == 0) {
        // Zero stands for no restore and gives a zero date and time; otherwise 01:02:05 goes out
        // as 3725 seconds.
        const uint32_t at = DataLogLastRestore();
        TbDateTimeRecord d {};
        if (at != 0)
            TbClockToDateRecord(at, &d);
        SetDateOutParam(call, 2, d.day, d.month, d.year);
        SetTimeOutParam(call, 3, at == 0 ? 0 : d.hour * 3600 + d.minute * 60 + d.second);
    } else if (selector == 2) {
        SetLongOutParam(call, 2, 0);
        SetEmptyText(call, 3);
    }
}

// 918: the open-database chooser in its mode 3; the choice itself is dropped.
void ChooseDatabaseCommand(CommandCall& call)
{
    std::string path;
    uint8_t create = 0;
    SetLongResult(call, RunOpenDatabaseDialog(3, path, create));
}

struct Row {
    int16_t number;
    CommandBody body;
};
const Row kRows[] = { { kCmdBackup, BackupCommand },
                      { kCmdBackupInfo, BackupInfoCommand },
                      { kCmdRestoreInfo, RestoreInfoCommand },
                      { kCmdChooseDatabase, ChooseDatabaseCommand } };

} // namespace

void RegisterBackupCommands()
{
    for (const Row& row : kRows)
        RegisterCommandBody(row.number, row.body);
}

void UnregisterBackupCommands()
{
    // Only a body that is still ours is taken out; one registered since under the same number
    // stays.
    for (const Row& row : kRows)
        if (RegisteredCommandBody(row.number) == row.body)
            RegisterCommandBody(row.number, nullptr);
}
