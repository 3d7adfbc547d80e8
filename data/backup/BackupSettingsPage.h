// The rules of the backup page of the database settings: how the page shows and
// stores the settings that do not go one to one, and what it refuses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// "pop_BkRetryUM": item 1 minutes, item 2 hours. A delay (seconds) that is not a
// whole number of hours shows in minutes.
void RetryToPage(int32_t seconds, int32_t& value, int16_t& unitItem);
int32_t RetryFromPage(int32_t value, int16_t unitItem);

// "pop_Redundancy" items 1 to 4 (none, low, medium, high) and "pop_Interlacing" items
// 1 to 4; a value the page does not offer shows item 1.
int16_t RedundancyItem(int32_t redundancy);
int32_t RedundancyOfItem(int16_t item);
int16_t InterlacingItem(int32_t interlacing);
int32_t InterlacingOfItem(int16_t item);

// A destination on a network path (holding "\\") is refused.
bool DestinationRefused(const std::string& path);

// A weekly schedule needs at least one day.
bool WeeklyScheduleIncomplete(int32_t frequency, const std::array<bool, 7>& days);

// The database's own files, which are never included.
struct DatabaseFiles {
    std::string folder; // with its final "/"
    std::string structure, data, log;
};
// "b_Add": the file as the list keeps it ("./name" with "/" inside the database
// folder), or false when it is a database file or already listed.
bool IncludedFileEntry(const std::string& path, const DatabaseFiles& db, const std::vector<std::string>& list,
                       std::string& entry);
// "b_AddFolder": a folder inside the database folder unless it is that folder or lies
// in its "Preferences" folder; one outside unless the database folder lies inside it.
bool IncludedFolderAccepted(const std::string& folder, const std::string& databaseFolder);

inline constexpr const char* kIncludedFileRefused =
    "__This file is allready in the list or is a database file, you can't add this file.\rFile : ";
inline constexpr const char* kWeeklyWithoutDay =
    "_You have to choose at least one day for the weekly settings of the backup scheduler.";
inline constexpr const char* kNetworkDestination = "_Please choose a folder on your computer.";

// The page itself, on the database settings' form: its objects filled from the
// settings record when the dialog opens, its events, and the record stored back (and
// "Backup.xml" written) when the dialog is accepted. The variables are the dialog's.
#include <map>
using BackupPageVariables = std::map<std::string, std::string>;
void LoadBackupPage(BackupPageVariables& v);
// An object's event; false when an "Apply" must not accept (the user was told why).
bool BackupPageEvent(const std::string& object, BackupPageVariables& v);
void StoreBackupPage(const BackupPageVariables& v);
// "txt_UsedSize" and "txt_FreeSize" of the volume holding the folder.
void ShowDiskSpace(BackupPageVariables& v, const std::string& folder);
// Only the objects of the chosen frequency are enabled.
void UpdateSchedulerEnabling(BackupPageVariables& v);
// The page's lists ('STR#') and texts.
inline constexpr int16_t kBackupInterlacingList = 3000;
inline constexpr int16_t kBackupRedundancyList = 3001;
inline constexpr int16_t kBackupCompressionList = 3002;
inline constexpr int16_t kBackupSegmentList = 3003;
inline constexpr int16_t kBackupHourList = 3005;
inline constexpr int16_t kBackupMonthDayList = 3007;
inline constexpr int16_t kBackupPageTexts = 3010;
inline constexpr int16_t kBackupOldSetsList = 3041;
inline constexpr int16_t kBackupRetryUnitList = 3042;
