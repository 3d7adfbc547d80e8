/*
 * Runs the backup dialog in a process of its own and feeds it from the process that does the
 * backup. StartBackupWindow hooks the step progress, the two questions and the menu request into
 * the service tables; from then on a progress call finds the window through gWindow, or launches
 * its process and waits for it. The backup side writes message and percent into the dialog and
 * reads the stop request, while the dialog's timer shows them and ends the window once
 * BackupProcessNumber is 0. Both sides depend on yielding to each other.
 */
#include "data/backup/BackupWindow.h"

#include "app/ApplicationStart.h"
#include "app/DatabasePropertiesDialog.h"
#include "app/ProcessEnd.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/services/MenuBarServices.h"
#include "data/backup/Backup.h"
#include "data/backup/BackupSettings.h"
#include "data/backup/DataLog.h"
#include "engine/services/DataFileDialogServices.h"
#include "engine/services/EntryServices.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// Set by BackupDialProcessMain just before the modal loop and cleared right after it. The object
// lives on that process's stack, so read the pointer again after a yield instead of keeping a
// copy.
VBackupDialog* gWindow = nullptr;

constexpr int16_t kStepTexts = 3100;
constexpr int16_t kButtonTexts = 1065;

bool Alive(int16_t n)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    return e != nullptr && e->alive && !e->finished;
}

// Takes seconds since midnight: 3725 gives 01:02:05. Hours are cut to two digits, which keeps the
// text well inside the buffer.
std::string TimeText(int32_t seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(seconds / 3600 % 100), int(seconds / 60 % 60),
                  int(seconds % 60));
    return text;
}

void BackupProcessLaunch()
{
    // The length byte 0x0D counts the 13 letters. The literal is split because a hex escape takes
    // in any hex digits that follow, and the B of the name is one.
    static const unsigned char kName[] = "\x0D" "BackupProcess";
    const int16_t n = LaunchProcess(BackupProcessMain, 1, 65536, kName, false, kProcessTypeDefault);
    // The new process may already have ended when the launch returns. Storing its number then
    // would leave the window waiting for a backup that is gone.
    TheBackupGlobals().BackupProcessNumber = n > 0 && Alive(n) ? n : int16_t(0);
}

void StepProgress(int16_t text, int32_t phase, int64_t done, int64_t total, bool& stop)
{
    // The step's text is set once, as the step begins; the window shows it at its next timer call.
    if (phase == 0 && gWindow != nullptr)
        gWindow->SetMessage(DataFileMessage(kStepTexts, text, ""));
    BackupProgress(phase, done, total, stop);
}

} // namespace

VBackupDialog* CurrentBackupWindow() { return gWindow; }

int32_t ProgressPercent(int64_t done, int64_t total)
{
    // Halved together below 2^31, so that done x 100 cannot overflow.
    while (total >= (int64_t(1) << 31)) {
        // A total of 6,000,000,000 is halved twice to 1,500,000,000; done 1,500,000,000 becomes
        // 375,000,000, and the answer is still 25.
        done /= 2;
        total /= 2;
    }
    if (total <= 0)
        return 0;
    return int32_t(done * 100 / total);
}

VBackupDialog::VBackupDialog()
    : VDial7Q(nullptr, "BackupPreferences")
{
    SetWindowKind(5);
}

bool VBackupDialog::IsAcceptingObject(const std::string&) const { return false; }

void VBackupDialog::Show()
{
    SetText("txt_Message", fMessage);
    SetLong("thermo_Save", fPercent);
}

void VBackupDialog::OnOpen()
{
    if (BackupSettingsExist()) {
        const BackupSettings& s = TheBackupSettings();
        // Without a set number above 0 the date and time stay unset; the destination folder is
        // shown either way.
        if (s.CurrentBackupSet > 0) {
            SetDate("txt_LastSaveDate", s.LastBackupDate.day, s.LastBackupDate.month, s.LastBackupDate.year);
            SetText("txt_LastSaveTime", TimeText(s.LastBackupTime));
        }
        SetText("txt_BackupFullName", s.DestinationFolder);
    }
    Show();
}

void VBackupDialog::OnObjectEvent(const std::string& object, int16_t)
{
    if (object == "b_Save") {
        // One button with two meanings, told apart by the process number. A stop is only a
        // request: the backup picks it up at its next phase 1 call.
        if (TheBackupGlobals().BackupProcessNumber == 0) {
            // A stop asked of an earlier backup would otherwise end the new one at its first
            // progress call.
            fStop = false;
            BackupProcessLaunch();
        } else {
            fStop = true;
        }
        // The window follows the backup it started.
        if (Timer() == 0)
            SetTimer(15);
    } else if (object == "b_Prefs") {
        (void)RunDatabasePropertiesDialog(kBackupSettingsPage, false);
    }
}

bool VBackupDialog::OnCancel(const std::string&, int16_t)
{
    // The window stays while its backup runs; the backup goes on meanwhile.
    if (TheBackupGlobals().BackupProcessNumber != 0) {
        YieldProcess();
        return false;
    }
    return true;
}

void VBackupDialog::OnTimer()
{
    YieldProcess();
    Show();
    if (TheBackupGlobals().BackupProcessNumber == 0) {
        fMessage.clear();
        SetText("txt_Message", fMessage);
        SetTimer(0);
        End(1);
        EnableObject("b_Cancel", true);
        EnableObject("b_Prefs", true);
    }
}

void LaunchBackupDialProcess()
{
    static const unsigned char kName[] = "\x11" "BackupDialProcess";
    const int16_t n = LaunchProcess(BackupDialProcessMain, 1, 65536, kName, false, kProcessTypeDefault);
    // BackupDialProcessMain sets this number to 0 when it ends. If that happened before the launch
    // returned, storing the number unchecked would undo it, and BackupProgress would wait for a
    // window that cannot come.
    TheBackupGlobals().BackupAuxProcessNumber = n > 0 && Alive(n) ? n : int16_t(0);
}

void BackupDialProcessMain()
{
    for (int i = 0; i < 3; ++i)
        YieldProcess();
    {
        // The inner scope destroys the dialog before the process number is cleared and the process
        // is cleaned up.
        VBackupDialog window;
        gWindow = &window;
        (void)window.DoModal();
        gWindow = nullptr;
    }
    TheBackupGlobals().BackupAuxProcessNumber = 0;
    CleanUpEndingProcess(CurrentProcessNumber());
    EndCurrentProcess();
}

// Phase 2 has no branch of its own: another step may follow, so the window stays until OnTimer
// sees that the backup process is gone.
void BackupProgress(int32_t phase, int64_t done, int64_t total, bool& stop)
{
    if (gWindow == nullptr) {
        // A window (or a restore) that is starting or running: nothing to show here.
        if (TheBackupGlobals().BackupAuxProcessNumber != 0 || CurrentProcessNumber() <= 0)
            return;
        LaunchBackupDialProcess();
        // Two ways out: the window exists, or its process ended without one. In the second case
        // the backup goes on without a display.
        while (gWindow == nullptr && TheBackupGlobals().BackupAuxProcessNumber != 0)
            YieldProcess();
        if (gWindow == nullptr)
            return;
    }
    if (phase == 1) {
        // A stop the caller has already set is kept; the window can add one but not withdraw it.
        stop = stop || gWindow->StopRequested();
        gWindow->SetPercent(ProgressPercent(done, total));
        // Nothing may touch gWindow after this yield, since the window's process can end it
        // meanwhile.
        YieldProcess();
    } else if (phase == 0) {
        gWindow->EnableObject("b_Cancel", false);
        gWindow->EnableObject("b_Prefs", false);
        gWindow->SetSaveTitle(DataFileMessage(kButtonTexts, 4, ""));
        gWindow->SetTimer(15);
    }
}

void ArchiveWriteProgress(int32_t phase, int64_t done, int64_t total, bool& stop)
{
    StepProgress(91, phase, done, total, stop);
}

void LogCopyWriteProgress(int32_t phase, int64_t done, int64_t total, bool& stop)
{
    StepProgress(92, phase, done, total, stop);
}

void ArchiveVerifyProgress(int32_t phase, int64_t done, int64_t total, bool& stop)
{
    StepProgress(93, phase, done, total, stop);
}

void LogCopyVerifyProgress(int32_t phase, int64_t done, int64_t total, bool& stop)
{
    StepProgress(94, phase, done, total, stop);
}

void RecoveringProgress(int32_t phase, int64_t done, int64_t total, bool& stop)
{
    stop = false;
    if (phase == 0) {
        if (gEngineEntry.OpenProgress)
            gEngineEntry.OpenProgress(kRecoveringTitle);
    } else if (phase == 1) {
        // The window counts in 32 bits: large archives are shown in steps.
        int64_t scale = 1;
        // A total of 5,000,000,000 needs a scale of 4 and is shown as 1,250,000,000; a done of
        // 3,000,000,000 becomes 750,000,000, so the proportion holds.
        while (total / scale > INT32_MAX)
            scale *= 2;
        if (gEngineEntry.UpdateProgress)
            (void)gEngineEntry.UpdateProgress(int32_t(std::max<int64_t>(done, 0) / scale), int32_t(total / scale));
    } else if (phase == 2) {
        if (gEngineEntry.CloseProgress)
            gEngineEntry.CloseProgress();
    }
    if (phase == 1 && CurrentProcessNumber() > 0)
        YieldProcess();
}

VBackupDialogIntegrate::VBackupDialogIntegrate(int32_t* answer)
    : VDial7Q(nullptr, "BackupIntegrat")
    , fAnswer(answer)
{
}

bool VBackupDialogIntegrate::IsAcceptingObject(const std::string& object) const
{
    return object == "b_OK" || VDial7Q::IsAcceptingObject(object);
}

void VBackupDialogIntegrate::OnOpen()
{
    *fAnswer = 1;
    SetLong("br_Integrate", 1);
    SetLong("br_NewLog", 0);
}

// The choice is read here, while the dialog's objects can still be asked; the pointer must
// therefore outlive the modal loop.
void VBackupDialogIntegrate::OnClose() { *fAnswer = GetLong("br_Integrate") != 0 ? 1 : 2; }

int16_t AskLogIntegration()
{
    int32_t answer = 0;
    VBackupDialogIntegrate dialog(&answer);
    // Any result but 1 counts as cancelled, whatever OnOpen or OnClose left in the answer.
    if (dialog.DoModal() != 1)
        return 0;
    return int16_t(answer);
}

VBackupDialogDataDamaged::VBackupDialogDataDamaged(uint8_t* answer, const std::string& dataFile)
    : VDial7Q(nullptr, "BackupDataDamaged")
    , fAnswer(answer)
    , fDataFile(dataFile)
{
}

bool VBackupDialogDataDamaged::IsAcceptingObject(const std::string& object) const
{
    return object == "b_OK" || VDial7Q::IsAcceptingObject(object);
}

void VBackupDialogDataDamaged::OnOpen()
{
    *fAnswer = 0;
    SetText("vMessage", "The data file " + fDataFile + " is damaged. Restore it from the last backup?");
}

void VBackupDialogDataDamaged::OnClose() { *fAnswer = 1; }

bool AskRestoreDamagedData(const std::string& dataFile)
{
    uint8_t answer = 0;
    VBackupDialogDataDamaged dialog(&answer, dataFile);
    return dialog.DoModal() == 1;
}

void StartBackupWindow()
{
    TheBackupReports().Progress = [](int32_t step, int32_t phase, int64_t done, int64_t total, bool& stop) {
        switch (step) {
        case 0:
            ArchiveWriteProgress(phase, done, total, stop);
            break;
        case 1:
            LogCopyWriteProgress(phase, done, total, stop);
            break;
        case 2:
            ArchiveVerifyProgress(phase, done, total, stop);
            break;
        case 3:
            LogCopyVerifyProgress(phase, done, total, stop);
            break;
        default:
            // Putting the log back and restoring show no backup window.
            if (phase == 1 && CurrentProcessNumber() > 0)
                YieldProcess();
            break;
        }
    };
    TheBackupReports().AskDataDamaged = AskRestoreDamagedData;
    TheDataLogLater().AskIntegration = AskLogIntegration;
    TheMenuBarServices().requestBackup = [] {
        // The number covers the time between the launch and the window's appearance, the pointer
        // the window itself; together they keep a second request from opening another one.
        if (TheBackupGlobals().BackupAuxProcessNumber == 0 && CurrentBackupWindow() == nullptr)
            LaunchBackupDialProcess();
    };
}

void StopBackupWindow()
{
    TheBackupReports().Progress = nullptr;
    TheBackupReports().AskDataDamaged = nullptr;
    // A default-constructed table supplies the entry that was there before StartBackupWindow, so
    // the log's check still has a function to call.
    static const DataLogLaterServices later;
    TheDataLogLater().AskIntegration = later.AskIntegration;
    TheMenuBarServices().requestBackup = nullptr;
}
