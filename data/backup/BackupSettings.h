// The backup settings of the open database: one record in memory, kept in
// "<database folder>/Preferences/Backup/Backup.xml" (an XML settings file, node paths
// under "/Preferences7Q/Backup/"). The same file keeps, per data file (one row of the
// arrays under DataBase/), the results of its last backup, so that a data file used
// with another structure keeps its own history.
//
// Paths are kept as they were stored: a folder or file written on another system
// ("\" separators, a "./" start) reads the same way here, mapped to a native path only
// where a file is touched (BackupNativePath).
#pragma once

#include "framework/core/VValue.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kBackupNamespace = "http://www.7q-software.example/backup";

struct BackupSettings {
    std::string LastBackupPath;
    std::string LastBackupLogPath;
    DateRecord LastBackupDate;
    int32_t LastBackupTime = 0;
    int32_t CurrentBackupSet = 0;
    bool IncludeStructureFile = true;
    bool IncludeDataFile = true;
    bool IncludeAltStructFile = true;
    std::vector<std::string> IncludesFiles;
    std::string DestinationFolder; // always ends with a separator
    bool SetNumberEnable = true;
    int32_t SetNumberValue = 3;
    int32_t BackupIfDataChange = 0; // 0 off; 1 + the due backups skipped
    bool EraseOldBackupBefore = false;
    int32_t SegmentSize = 0; // MB, 0 none
    bool WaitForEndOfTransaction = false;
    int32_t TransactionTimeout = 180;
    bool RetryAtNextScheduledDate = false;
    int32_t RetryAfter = 60;
    int32_t Compression = 0; // 0 none, 1 fast, 2 compact
    int32_t Redundancy = 0;  // 0 none, 8 high, 16 medium, 32 low
    int32_t Interlacing = 0; // 0 none, 16 low, 32 medium, 64 high
    bool AutomaticRestore = false;
    bool AutomaticLogIntegration = true;
    bool AutomaticRestart = true;
    int32_t Frequency = 0; // 0 never, 1 hourly, 2 daily, 3 weekly, 4 monthly
    int32_t HourlyEvery = 12;
    int32_t HourlyStartingAt = 0;
    int32_t DailyEvery = 1;
    int32_t DailyHour = 0;
    int32_t WeeklyEvery = 1;
    std::array<int32_t, 7> DayHour {}; // Monday first
    std::array<bool, 7> DaySave {};    // Monday first
    int32_t MonthlyEvery = 1;
    int32_t MonthlyHour = 0;
    int32_t MonthlyDay = 1; // 1..29, 29 the last day of the month
};

// The one record of the open database (made by NewBackupSettings).
BackupSettings& TheBackupSettings();
bool BackupSettingsExist();
void NewBackupSettings();
void DisposeBackupSettings();

// The database folder (with its trailing "/") and the open data file's first segment.
std::string BackupDatabaseFolder();
std::string BackupDataFilePath();
// A stored path as a file path of this system ("./" and relative paths from the
// database folder).
std::string BackupNativePath(const std::string& stored);

void MakeBackupXmlPath(std::string& out);
// 0, or 208 when the folder cannot be made.
int16_t CreateBackupPrefsFolder();
int16_t CreateFolderPath(const std::string& path);

void SetDefaultSettings();
void SetNeutralSettings();
bool IsUntouchedSettings();
// 0, 208 when the file is missing, -1 when it does not parse (the record unchanged).
int16_t ReadBackupSettings(const std::string& path);
// 0 (also when nothing needed writing) or -1 when the file could not be written.
int16_t SaveBackupSettings();
void LoadBackupSettings(bool create);
// At a structure's opening (the first byte of 'bprf' 130 asks for a new database's
// defaults) and when it is reopened.
void InitBackupScheduler(bool atOpening);
// The cache manager's round: "Backup.xml" read again when its stamp changed.
void ReloadBackupSettingsIfChanged();

// The least scheduler: a request (the backup command), or a frequency whose planned
// time has come; enabled once a database is open.
void SetBackupForce(bool force);
bool BackupForce();
void EnableBackupScheduler(bool enabled);
bool IsBackupDue();
// The same at a given moment (the clock's date and seconds since midnight).
bool IsBackupDueAt(const DateRecord& today, int32_t now);
// The planned date and time of the next backup from the last one (false: none), each
// due backup skipped for want of changes moving it one period on; with fromGiven, one
// step of the rule from the date and time passed in.
bool NextBackupTime(DateRecord& date, int32_t& time);
bool NextBackupTime(DateRecord& date, int32_t& time, bool fromGiven);
// Time + seconds within one day.
int32_t AddSecondsInDay(int32_t time, int32_t seconds);

// The scheduler beside the settings record: its force, enabled and reserved flags are
// those above.
class VBackupScheduler {
public:
    void SetForce(bool force);
    bool GetForce() const;
    void Enable();
    void Disable();
    bool IsBackupDue() const;
};
VBackupScheduler& TheBackupScheduler();

// Now on the local clock.
void BackupNow(DateRecord& date, int32_t& time);
