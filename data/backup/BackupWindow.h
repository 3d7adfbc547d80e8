// The backup window and its progress: a modal dialog ("BackupPreferences") run by a
// process of its own, "BackupDialProcess", so that the backup never waits on the user.
// The window starts a backup by hand, asks a running one to stop ("b_Save") and opens
// the backup page of the database settings ("b_Prefs"). The two process numbers, the
// percent, the message and the stop request are all the two processes share; the
// window polls them on its timer, the backup yields in every progress call.
#pragma once

#include "framework/windows/VDial7Q.h"

#include <cstdint>
#include <string>

// The database settings' backup page.
inline constexpr int32_t kBackupSettingsPage = 15;

class VBackupDialog : public VDial7Q {
public:
    VBackupDialog();
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    bool OnCancel(const std::string& object, int16_t page) override;
    void OnTimer() override;
    bool IsAcceptingObject(const std::string& object) const override;

    void SetMessage(const std::string& text) { fMessage = text; }
    const std::string& Message() const { return fMessage; }
    void SetPercent(int32_t percent) { fPercent = percent; }
    int32_t Percent() const { return fPercent; }
    bool StopRequested() const { return fStop; }
    // The title of "b_Save" ("Stop" while a backup runs).
    void SetSaveTitle(const std::string& title)
    {
        fSaveTitle = title;
        SetObjectTitle("b_Save", title);
    }
    const std::string& SaveTitle() const { return fSaveTitle; }

private:
    void Show();

    std::string fMessage;
    std::string fSaveTitle;
    int32_t fPercent = 0;
    bool fStop = false;
};

// The window while "BackupDialProcess" runs it (null otherwise).
VBackupDialog* CurrentBackupWindow();

// Launches "BackupDialProcess"; its number goes to BackupAuxProcessNumber (0 when it
// has already ended).
void LaunchBackupDialProcess();
void BackupDialProcessMain();

// The common body of the backup's progress calls (phase 0 a step begins, 1 it goes on,
// 2 it ends).
void BackupProgress(int32_t phase, int64_t done, int64_t total, bool& stop);
void ArchiveWriteProgress(int32_t phase, int64_t done, int64_t total, bool& stop);
void LogCopyWriteProgress(int32_t phase, int64_t done, int64_t total, bool& stop);
void ArchiveVerifyProgress(int32_t phase, int64_t done, int64_t total, bool& stop);
void LogCopyVerifyProgress(int32_t phase, int64_t done, int64_t total, bool& stop);

// The progress of a restore and of a data log put back: the process's progress window
// "Recovering..." (phase 0 opens it, 1 moves it, 2 closes it), then a yield when the
// process's time slice is over; never asks to stop.
void RecoveringProgress(int32_t phase, int64_t done, int64_t total, bool& stop);
inline constexpr const char* kRecoveringTitle = "Recovering...";

// The percent of done in total, 0 for a total of 0.
int32_t ProgressPercent(int64_t done, int64_t total);

// The question "BackupIntegrat": 1 integrate the log ("br_Integrate"), 2 start a new
// log, 0 cancelled.
class VBackupDialogIntegrate : public VDial7Q {
public:
    explicit VBackupDialogIntegrate(int32_t* answer);
    void OnOpen() override;
    void OnClose() override;
    bool IsAcceptingObject(const std::string& object) const override;

private:
    int32_t* fAnswer;
};
int16_t AskLogIntegration();

// The question "BackupDataDamaged": restore the damaged data file from the last
// backup? The answer byte is 1 once its loop has ended; the caller goes by the
// dialog's own result.
class VBackupDialogDataDamaged : public VDial7Q {
public:
    VBackupDialogDataDamaged(uint8_t* answer, const std::string& dataFile);
    void OnOpen() override;
    void OnClose() override;
    bool IsAcceptingObject(const std::string& object) const override;

private:
    uint8_t* fAnswer;
    std::string fDataFile;
};
bool AskRestoreDamagedData(const std::string& dataFile);

// Fills the backup's progress and the two questions (the program's start).
void StartBackupWindow();
void StopBackupWindow();
