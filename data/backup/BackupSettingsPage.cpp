/*
 * Moves the backup settings between the one record in memory and the dialog's variables, a map of
 * strings keyed by object name. LoadBackupPage fills the map when the dialog opens,
 * BackupPageEvent changes it as the user works, and StoreBackupPage reads it back into the record
 * and saves. Two things do not wait for that last step: the list of included files is edited in
 * the record itself, and the log file is opened or stopped at once. Items of lists and popups
 * count from 1, and popups keep their choices under "<name>.items", which the storing side reads
 * again.
 */
#include "data/backup/BackupSettingsPage.h"

#include "app/services/DatabaseServices.h"
#include "data/backup/BackupSettings.h"
#include "data/backup/DataLog.h"
#include "framework/core/VTextForms.h"
#include "host/DialogArrays.h"
#include "host/DialogProvider.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/dialogs/DocumentFolders.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Goes byte by byte; the unsigned char parameter matters because tolower is undefined for negative
// values, which bytes above 127 can be in a plain char.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// An empty folder becomes "/".
std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// The size is tested first, so a text shorter than the start is refused before anything is cut.
// "/DB/a.txt" starts with "/db/".
bool StartsWith(const std::string& text, const std::string& start)
{
    return text.size() >= start.size() && SameIgnoringCase(text.substr(0, start.size()), start);
}

// Only the last extension changes: "/db/Sales.old" with ".7qr" gives "/db/Sales.7qr". An empty
// path gives the bare extension, so callers that touch the disk test for empty first.
std::string Replaced(std::string path, const std::string& extension)
{
    return fs::path(path).replace_extension(extension).string();
}

// The position in these tables is the popup item less 1, so their order must follow the items of
// the page's lists. Redundancy values fall as the level rises: item 2 (low) is 32, item 4 (high)
// is 8.
constexpr int32_t kRedundancies[] = { 0, 32, 16, 8 };
constexpr int32_t kInterlacings[] = { 0, 16, 32, 64 };

// Gives the item counted from 1: 16 in kRedundancies is at index 2, so item 3. An unknown value
// falls back to item 1.
template <size_t N>
int16_t ItemOf(const int32_t (&values)[N], int32_t value)
{
    for (size_t i = 0; i < N; ++i)
        if (values[i] == value)
            return int16_t(i + 1);
    return 1;
}

// The inverse of ItemOf. An item outside 1..N, such as 0 for no choice, gives the first value,
// which is 0 (none) in both tables.
template <size_t N>
int32_t ValueOf(const int32_t (&values)[N], int16_t item)
{
    return item >= 1 && size_t(item) <= N ? values[item - 1] : values[0];
}

} // namespace

// 5400 seconds are 90 minutes, not a whole hour, and show as 90 with item 1; 7200 show as 2 with
// item 2. Seconds beyond a whole minute are dropped, so 90 seconds show as 1 minute and are stored
// back as 60.
void RetryToPage(int32_t seconds, int32_t& value, int16_t& unitItem)
{
    const int32_t minutes = seconds / 60;
    // Zero also passes as whole hours and shows as 0 with item 2.
    if (minutes % 60 != 0) {
        value = minutes;
        unitItem = 1;
    } else {
        value = minutes / 60;
        unitItem = 2;
    }
}

// The product is made in 64 bits and then capped: 600000 hours would be 2160000000 seconds, more
// than an int32_t holds. A negative value counts as 0, and a unit other than 1 counts as hours.
int32_t RetryFromPage(int32_t value, int16_t unitItem)
{
    const int64_t seconds = int64_t(std::max(0, value)) * (unitItem == 1 ? 60 : 3600);
    return int32_t(std::min<int64_t>(seconds, INT32_MAX));
}

int16_t RedundancyItem(int32_t redundancy) { return ItemOf(kRedundancies, redundancy); }
int32_t RedundancyOfItem(int16_t item) { return ValueOf(kRedundancies, item); }
int16_t InterlacingItem(int32_t interlacing) { return ItemOf(kInterlacings, interlacing); }
int32_t InterlacingOfItem(int16_t item) { return ValueOf(kInterlacings, item); }

// The literal stands for two backslashes in a row, looked for anywhere in the path; single
// separators as in "C:\Backup" pass.
bool DestinationRefused(const std::string& path) { return path.find("\\\\") != std::string::npos; }

// Only frequency 3 (weekly) is tested; with the others the days do not matter.
bool WeeklyScheduleIncomplete(int32_t frequency, const std::array<bool, 7>& days)
{
    return frequency == 3 && std::none_of(days.begin(), days.end(), [](bool d) { return d; });
}

// The entry is filled in even when the answer is false, so callers must look at the result before
// using it. With the folder "/db/", "/db/docs/a.txt" becomes "./docs/a.txt"; a file outside keeps
// its path as given.
bool IncludedFileEntry(const std::string& path, const DatabaseFiles& db, const std::vector<std::string>& list,
                       std::string& entry)
{
    const std::string folder = WithSlash(db.folder);
    entry = path;
    if (StartsWith(path, folder)) {
        entry = "./" + path.substr(folder.size());
        std::replace(entry.begin(), entry.end(), '\\', '/');
    }
    // The database's own files are full paths, so they are compared with the path as chosen and
    // not with the shortened entry. The log is empty when none is open, hence the test for empty
    // names.
    const std::string own[] = { db.structure, Replaced(db.structure, ".7qr"), Replaced(db.structure, ".rsr"), db.data,
                                db.log };
    for (const std::string& file : own)
        if (!file.empty() && SameIgnoringCase(file, path))
            return false;
    // The list holds stored forms, so here the shortened entry is compared, again ignoring case.
    for (const std::string& listed : list)
        if (SameIgnoringCase(listed, entry))
            return false;
    return true;
}

// The final slashes keep the comparison to whole folder names: without them "/data/db2" would
// count as lying inside "/data/db". For that database, "/data/db/docs" is accepted, and "/data/db"
// itself, "/data/db/Preferences/Backup" and "/data" are refused.
bool IncludedFolderAccepted(const std::string& folder, const std::string& databaseFolder)
{
    const std::string f = WithSlash(folder), db = WithSlash(databaseFolder);
    if (StartsWith(f, db))
        return !SameIgnoringCase(f, db) && !StartsWith(f, db + "Preferences/");
    return !StartsWith(db, f);
}

// ---- The page on the database settings' form ----

namespace {

// A Str255 keeps its length in byte 0 and its characters from byte 1. It starts zeroed, so an item
// that is not filled in reads as an empty string.
std::string ListItem(int16_t list, int16_t item)
{
    Str255 text = {};
    TbStringListGetItem(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The first empty item ends the list, so a list with a gap is cut there. At most 199 items are
// read.
std::vector<std::string> ListItems(int16_t list)
{
    std::vector<std::string> items;
    for (int16_t i = 1; i < 200; ++i) {
        std::string text = ListItem(list, i);
        if (text.empty())
            break;
        items.push_back(std::move(text));
    }
    return items;
}

std::string Flag(bool on) { return on ? "1" : "0"; }

// A variable that is missing, empty or "0" is off; any other text is on.
bool On(const BackupPageVariables& v, const std::string& name)
{
    const auto it = v.find(name);
    return it != v.end() && !it->second.empty() && it->second != "0";
}

// Reads the leading digits, so "12 h" gives 12. A missing or empty variable, or a text without a
// number at its start, gives the caller's fallback.
int32_t Number(const BackupPageVariables& v, const std::string& name, int32_t otherwise = 0)
{
    const auto it = v.find(name);
    if (it == v.end() || it->second.empty())
        return otherwise;
    char* end = nullptr;
    const long n = std::strtol(it->second.c_str(), &end, 10);
    return end == it->second.c_str() ? otherwise : int32_t(n);
}

// These names are parts of object names ("chk_Monday", "pop_MondaySaveHour"), and their index is
// the one used in DaySave and DayHour, so Monday must stay first.
const char* const kDays[7] = { "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday" };
// The position in this table is the Frequency value itself, so the order must not change.
const char* const kFrequencies[5] = { "brd_NeverBackup", "brd_EveryXHoursBackup", "brd_EveryDayBackup",
                                      "brd_EveryWeekBackup", "brd_EveryMonthBackup" };

void Enable(BackupPageVariables& v, const std::string& object, bool on) { v[object + ".enabled"] = Flag(on); }

// A choice outside the items shows item 1. The items are stored with it because ChosenTime and
// StoreBackupPage turn the item number back into its text through them.
void Popup(BackupPageVariables& v, const std::string& name, const std::vector<std::string>& items, int32_t chosen)
{
    v[name + ".items"] = JoinDialogArray(items);
    v[name] = std::to_string(chosen >= 1 && size_t(chosen) <= items.size() ? chosen : 1);
}

// Seconds are cut off and the hours wrap at 24: 49500 gives "13:45", 86400 gives "00:00".
std::string TimeOfDay(int32_t seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", int(seconds / 3600 % 24), int(seconds / 60 % 60));
    return text;
}

// A time choice by its text (one more item when the time is not offered).
void TimePopup(BackupPageVariables& v, const std::string& name, int32_t seconds)
{
    std::vector<std::string> items = ListItems(kBackupHourList);
    const std::string shown = TimeOfDay(seconds);
    auto at = std::find(items.begin(), items.end(), shown);
    // A time set elsewhere, such as 20700 ("05:45") in a list of whole hours, is added at the end;
    // otherwise item 1 would show and be stored in its place. The iterator is taken from insert
    // because inserting makes the old one invalid.
    if (at == items.end())
        at = items.insert(items.end(), shown);
    Popup(v, name, items, int32_t(at - items.begin()) + 1);
}

// The chosen text read as a time ("HH:MM" or "HH:MM:SS"); 0 when it is none.
int32_t ChosenTime(const BackupPageVariables& v, const std::string& name)
{
    const auto items = v.count(name + ".items") ? SplitDialogArray(v.at(name + ".items")) : std::vector<std::string> {};
    const int32_t chosen = Number(v, name, 1);
    if (chosen < 1 || size_t(chosen) > items.size())
        return 0;
    int h = 0, m = 0, s = 0;
    // Hours and minutes must both be read; the seconds stay 0 when the text has none. "05:45"
    // gives 5 * 3600 + 45 * 60 = 20700.
    if (std::sscanf(items[size_t(chosen - 1)].c_str(), "%d:%d:%d", &h, &m, &s) < 2 || h < 0 || h > 23 || m < 0
        || m > 59 || s < 0 || s > 59)
        return 0;
    return h * 3600 + m * 60 + s;
}

std::string Unit() { return ListItem(kBackupPageTexts, 3); }

// Rounds up, so a file of 1 byte shows 1 and one of 1025 bytes shows 2. A file whose size cannot
// be read shows an empty text, not 0.
std::string KiloBytes(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? std::string() : std::to_string((size + 1023) / 1024);
}

DatabaseFiles OpenFiles()
{
    DatabaseFiles db;
    db.folder = BackupDatabaseFolder();
    db.structure = gDatabaseServices.OpenStructurePath();
    db.data = BackupDataFilePath();
    db.log = DataLogOpen() ? DataLogPath() : std::string();
    return db;
}

// The selected row goes back to 0, so "b_Remove" does nothing until a row is chosen again.
void FillIncludedList(BackupPageVariables& v)
{
    v["aJointedFile"] = JoinDialogArray(TheBackupSettings().IncludesFiles);
    v["lst_JointedFile"] = "0";
}

// Set number 0 is taken as no backup made yet, and all four texts then show "N.A.".
void ShowLastBackup(BackupPageVariables& v)
{
    const BackupSettings& s = TheBackupSettings();
    const bool done = s.CurrentBackupSet != 0;
    v["txt_LastSaveDate"] = done ? DateText(s.LastBackupDate, 1) : "N.A.";
    v["txt_LastSaveTime"] = done ? TimeOfDay(s.LastBackupTime) : "N.A.";
    v["txt_LastBkName"] = done ? s.LastBackupPath : "N.A.";
    v["txt_LastLogBkName"] = done ? s.LastBackupLogPath : "N.A.";
}

// Works from the record, so choices made on the page but not yet stored do not change the date
// shown.
void ShowNextBackup(BackupPageVariables& v)
{
    DateRecord date;
    int32_t time = 0;
    const bool planned = TheBackupSettings().Frequency != 0 && NextBackupTime(date, time);
    v["txt_NextSaveDate"] = planned ? DateText(date, 1) : "";
    v["txt_NextSaveTime"] = planned ? TimeOfDay(time) : "";
}

// Shows whether a log is really open and not what was clicked, so a cancelled or failed change
// puts the box back.
void ShowLogFile(BackupPageVariables& v)
{
    v["chk_UseLogFile"] = Flag(DataLogOpen());
    v["txt_LogFileName"] = DataLogOpen() ? DataLogPath() : "";
    Enable(v, "b_Choose_Log", DataLogOpen());
}

// An empty answer means the dialog was cancelled; callers then leave everything as it was.
std::string ChooseFolder(const std::string& start)
{
    FolderDialogRequest request;
    request.title = ListItem(kBackupPageTexts, 1);
    request.initialFolder = start;
    const FolderDialogAnswer answer = HostRunFolderDialog(request);
    return answer.confirmed ? answer.path : std::string();
}

} // namespace

void ShowDiskSpace(BackupPageVariables& v, const std::string& folder)
{
    std::error_code error;
    // The form with an error code does not throw, so a folder that is missing or on a volume not
    // mounted only empties both texts.
    const fs::space_info space = fs::space(BackupNativePath(folder), error);
    if (error) {
        v["txt_UsedSize"] = v["txt_FreeSize"] = "";
        return;
    }
    const uintmax_t mb = 1024 * 1024;
    // Used space is the capacity less all free blocks, while the free size shown is what an
    // ordinary process may use. The two need not add up to the capacity.
    v["txt_UsedSize"] = std::to_string((space.capacity - space.free) / mb) + " " + Unit();
    v["txt_FreeSize"] = std::to_string(space.available / mb) + " " + Unit();
}

// Reads the radio buttons and day boxes from the variables, so they must be set before the call. A
// day's hour needs both the weekly frequency and that day's box.
void UpdateSchedulerEnabling(BackupPageVariables& v)
{
    const bool hourly = On(v, "brd_EveryXHoursBackup"), daily = On(v, "brd_EveryDayBackup"),
               weekly = On(v, "brd_EveryWeekBackup"), monthly = On(v, "brd_EveryMonthBackup");
    Enable(v, "txt_BkHours", hourly);
    Enable(v, "pop_StartingTime", hourly);
    Enable(v, "txt_BkDays", daily);
    Enable(v, "pop_DailySaveHour", daily);
    Enable(v, "txt_BkWeeks", weekly);
    for (const char* d : kDays) {
        Enable(v, std::string("chk_") + d, weekly);
        Enable(v, std::string("pop_") + d + "SaveHour", weekly && On(v, std::string("chk_") + d));
    }
    Enable(v, "txt_BkMonth", monthly);
    Enable(v, "pop_MonthlySaveDay", monthly);
    Enable(v, "pop_MonthlySaveHour", monthly);
}

void LoadBackupPage(BackupPageVariables& v)
{
    // The record must exist before a reference to it is taken.
    if (!BackupSettingsExist())
        LoadBackupSettings(true);
    const BackupSettings& s = TheBackupSettings();
    const DatabaseFiles db = OpenFiles();
    // The general part: what a backup holds and where it goes.
    v["chk_StructFile"] = Flag(s.IncludeStructureFile);
    v["chk_DataFile"] = Flag(s.IncludeDataFile);
    v["chk_AltStructFile"] = Flag(s.IncludeAltStructFile);
    v["txt_StructFileName"] = fs::path(db.structure).filename().string();
    {
        // The structure with its resource file.
        uintmax_t total = 0;
        const std::vector<std::string> files = gDatabaseServices.OpenDatabaseFiles();
        // The first two open files are the structure pair. A file whose size cannot be read counts
        // as 0, and the sum is rounded up once at the end.
        for (size_t i = 0; i < files.size() && i < 2; ++i) {
            std::error_code error;
            const auto size = fs::file_size(files[i], error);
            if (!error)
                total += size;
        }
        v["txt_StructFileSize"] = std::to_string((total + 1023) / 1024);
    }
    // Without this test an empty structure path would become ".7qa", a name looked up in the
    // current directory.
    const std::string alternative = db.structure.empty() ? std::string() : Replaced(db.structure, ".7qa");
    const bool hasAlternative = !alternative.empty() && fs::exists(alternative);
    v["txt_AltStructFileName"] = hasAlternative ? fs::path(alternative).filename().string() : "";
    v["txt_AltStructFileSize"] = hasAlternative ? KiloBytes(alternative) : "";
    Enable(v, "chk_AltStructFile", hasAlternative);
    v["txt_DataFileName"] = fs::path(db.data).filename().string();
    {
        // Every segment of the data file: the open database's files after its structure pair.
        uintmax_t total = 0;
        const std::vector<std::string> files = gDatabaseServices.OpenDatabaseFiles();
        for (size_t i = 2; i < files.size(); ++i) {
            std::error_code error;
            const auto size = fs::file_size(files[i], error);
            if (!error)
                total += size;
        }
        // When the list holds nothing beyond the pair, the size of the data file's first segment
        // stands in for the sum.
        if (files.size() <= 2 && !db.data.empty()) {
            std::error_code error;
            const auto size = fs::file_size(db.data, error);
            total = error ? 0 : size;
        }
        v["txt_DataFileSize"] = std::to_string((total + 1023) / 1024);
    }
    FillIncludedList(v);
    v["txt_DestFolder"] = s.DestinationFolder;
    // With no destination set, the space shown is that of the volume holding the database.
    ShowDiskSpace(v, s.DestinationFolder.empty() ? db.folder : s.DestinationFolder);
    ShowLastBackup(v);
    // The advanced part.
    v["chk_KeepLastBackup"] = Flag(s.SetNumberEnable);
    v["txt_SetNumber"] = std::to_string(s.SetNumberValue);
    v["chk_BackupIfDataChange"] = Flag(s.BackupIfDataChange != 0);
    v["chk_EraseOldBackup"] = Flag(s.EraseOldBackupBefore);
    // StoreBackupPage takes the erase setting from this popup: item 2 erases the old sets before
    // the backup, item 1 does not.
    Popup(v, "pop_DelOldBk", ListItems(kBackupOldSetsList), s.EraseOldBackupBefore ? 2 : 1);
    v["brd1_AlwaysWait"] = Flag(s.WaitForEndOfTransaction);
    v["brd1_AbortAfterWait"] = Flag(!s.WaitForEndOfTransaction);
    // The page works in minutes and the record in seconds: 180 shows as 3, and 200 also shows as 3
    // and is stored back as 180.
    v["txt_BkTimeOut"] = std::to_string(s.TransactionTimeout / 60);
    v["ard2_RetryToScheduled"] = Flag(s.RetryAtNextScheduledDate);
    v["ard2_RetryAfter"] = Flag(!s.RetryAtNextScheduledDate);
    int32_t retry = 0;
    int16_t unit = 1;
    RetryToPage(s.RetryAfter, retry, unit);
    v["txt_BkRetry"] = std::to_string(retry);
    Popup(v, "pop_BkRetryUM", ListItems(kBackupRetryUnitList), unit);
    {
        std::vector<std::string> sizes = ListItems(kBackupSegmentList);
        int32_t chosen = 1;
        // Size 0 keeps item 1 (no segments). Another size is looked up by its text, number, space
        // and unit, and added at the end when the list does not offer it, so that storing the page
        // keeps it.
        if (s.SegmentSize != 0) {
            const std::string shown = std::to_string(s.SegmentSize) + " " + Unit();
            auto at = std::find(sizes.begin(), sizes.end(), shown);
            if (at == sizes.end())
                at = sizes.insert(sizes.end(), shown);
            chosen = int32_t(at - sizes.begin()) + 1;
        }
        Popup(v, "pop_Segment", sizes, chosen);
    }
    Popup(v, "pop_CompressionRate", ListItems(kBackupCompressionList), s.Compression + 1);
    Popup(v, "pop_Interlacing", ListItems(kBackupInterlacingList), InterlacingItem(s.Interlacing));
    Popup(v, "pop_Redundancy", ListItems(kBackupRedundancyList), RedundancyItem(s.Redundancy));
    ShowLogFile(v);
    v["chk_AutoRestore"] = Flag(s.AutomaticRestore);
    v["chk_AutoLogIntegration"] = Flag(s.AutomaticLogIntegration);
    v["chk_AutoRestDBStart"] = Flag(s.AutomaticRestart);
    // The scheduler.
    for (int f = 0; f < 5; ++f)
        v[kFrequencies[f]] = Flag(s.Frequency == f);
    v["txt_BkHours"] = std::to_string(s.HourlyEvery);
    TimePopup(v, "pop_StartingTime", s.HourlyStartingAt);
    v["txt_BkDays"] = std::to_string(s.DailyEvery);
    TimePopup(v, "pop_DailySaveHour", s.DailyHour);
    v["txt_BkWeeks"] = std::to_string(s.WeeklyEvery);
    for (size_t d = 0; d < 7; ++d) {
        v[std::string("chk_") + kDays[d]] = Flag(s.DaySave[d]);
        TimePopup(v, std::string("pop_") + kDays[d] + "SaveHour", s.DayHour[d]);
    }
    v["txt_BkMonth"] = std::to_string(s.MonthlyEvery);
    // The day of the month is used directly as the item number, 29 being the last day.
    Popup(v, "pop_MonthlySaveDay", ListItems(kBackupMonthDayList), s.MonthlyDay);
    TimePopup(v, "pop_MonthlySaveHour", s.MonthlyHour);
    ShowNextBackup(v);
    // Comes after the frequency buttons and day boxes are filled, since it reads them.
    UpdateSchedulerEnabling(v);
}

bool BackupPageEvent(const std::string& object, BackupPageVariables& v)
{
    // The days are taken from the page because the record still holds the old ones at this point.
    if (object == "Apply") {
        std::array<bool, 7> days {};
        for (size_t d = 0; d < 7; ++d)
            days[d] = On(v, std::string("chk_") + kDays[d]);
        if (WeeklyScheduleIncomplete(On(v, "brd_EveryWeekBackup") ? 3 : 0, days)) {
            AlertDialogText(kWeeklyWithoutDay);
            return false;
        }
        return true;
    }
    if (std::find(std::begin(kFrequencies), std::end(kFrequencies), object) != std::end(kFrequencies)) {
        // A radio group: the chosen frequency alone.
        for (const char* f : kFrequencies)
            v[f] = Flag(object == f);
        UpdateSchedulerEnabling(v);
    } else if (object.rfind("chk_", 0) == 0
               && std::find(std::begin(kDays), std::end(kDays), object.substr(4)) != std::end(kDays)) {
        // Other boxes also start with "chk_", so the rest of the name must be a day;
        // "chk_UseLogFile" fails that test and goes on to its own branch.
        UpdateSchedulerEnabling(v);
    } else if (object == "b_Choose_Bk") {
        const std::string folder = ChooseFolder(v["txt_DestFolder"]);
        if (folder.empty())
            return true;
        // A refused folder leaves the old destination and its disk space on the page.
        if (DestinationRefused(folder)) {
            AlertDialogText(kNetworkDestination);
            return true;
        }
        v["txt_DestFolder"] = folder;
        ShowDiskSpace(v, folder);
    } else if (object == "b_AddFolder") {
        std::string folder = ChooseFolder(BackupDatabaseFolder());
        if (folder.empty())
            return true;
        // The slash is added before the search below, so that the same folder chosen twice has the
        // same text.
        folder = WithSlash(folder);
        if (!IncludedFolderAccepted(folder, BackupDatabaseFolder())) {
            AlertDialogText(ListItem(3100, 81));
            return true;
        }
        // Changes the record directly; StoreBackupPage does not copy the list, it only saves it
        // with the rest. A folder already listed is passed over without a message.
        std::vector<std::string>& list = TheBackupSettings().IncludesFiles;
        if (std::find(list.begin(), list.end(), folder) == list.end())
            list.push_back(folder);
        FillIncludedList(v);
    } else if (object == "b_Add") {
        std::vector<std::string> files;
        if (!SelectDocuments(BackupDatabaseFolder(), "", "", 0, files) || files.empty())
            return true;
        std::string entry;
        std::vector<std::string>& list = TheBackupSettings().IncludesFiles;
        // Only the first of the chosen files is taken. The call also gives the form in which the
        // file is listed.
        if (!IncludedFileEntry(files.front(), OpenFiles(), list, entry)) {
            AlertDialogText(std::string(kIncludedFileRefused) + files.front());
            return true;
        }
        list.push_back(entry);
        FillIncludedList(v);
    } else if (object == "b_Remove") {
        std::vector<std::string>& list = TheBackupSettings().IncludesFiles;
        // Rows count from 1, so 0 (none selected) and a row past the end remove nothing.
        const int32_t row = Number(v, "lst_JointedFile");
        if (row >= 1 && size_t(row) <= list.size())
            list.erase(list.begin() + (row - 1));
        FillIncludedList(v);
    } else if (object == "chk_UseLogFile") {
        // The variable is read as the state the user asked for. What happens next follows
        // DataLogOpen and not the result of ChangeLogFile, and ShowLogFile then corrects the box.
        if (On(v, "chk_UseLogFile")) {
            (void)ChangeLogFile(true);
            if (DataLogOpen())
                WriteLogTableMap(true);
        } else if (DataLogOpen() && ConfirmStopLog()) {
            StopLogFile();
        }
        ShowLogFile(v);
    } else if (object == "b_Choose_Log") {
        (void)ChangeLogFile(true);
        if (DataLogOpen())
            WriteLogTableMap(true);
        ShowLogFile(v);
    }
    return true;
}

void StoreBackupPage(const BackupPageVariables& v)
{
    BackupSettings& s = TheBackupSettings();
    s.IncludeStructureFile = On(v, "chk_StructFile");
    s.IncludeDataFile = On(v, "chk_DataFile");
    s.IncludeAltStructFile = On(v, "chk_AltStructFile");
    // A page without this variable leaves the stored destination alone. Either separator is
    // accepted at the end, and an empty destination stays empty.
    if (v.count("txt_DestFolder")) {
        std::string folder = v.at("txt_DestFolder");
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
            folder += '/';
        s.DestinationFolder = folder;
    }
    s.SetNumberEnable = On(v, "chk_KeepLastBackup");
    // Keeps at least one set. A text that is no number keeps the stored value, as for the other
    // counts below.
    s.SetNumberValue = std::max(1, Number(v, "txt_SetNumber", s.SetNumberValue));
    // The record counts skipped backups in this number, so storing the page brings a value such as
    // 3 back to 1.
    s.BackupIfDataChange = On(v, "chk_BackupIfDataChange") ? 1 : 0;
    s.EraseOldBackupBefore = Number(v, "pop_DelOldBk", 1) != 1;
    s.WaitForEndOfTransaction = On(v, "brd1_AlwaysWait");
    // The fallback is divided by 60 because the field holds minutes, and the result is multiplied
    // back.
    s.TransactionTimeout = std::max(0, Number(v, "txt_BkTimeOut", s.TransactionTimeout / 60)) * 60;
    s.RetryAtNextScheduledDate = On(v, "ard2_RetryToScheduled");
    s.RetryAfter = RetryFromPage(std::max(0, Number(v, "txt_BkRetry")), int16_t(Number(v, "pop_BkRetryUM", 1)));
    {
        const auto items = v.count("pop_Segment.items") ? SplitDialogArray(v.at("pop_Segment.items"))
                                                        : std::vector<std::string> {};
        // Item 1 means no segments. For the others atoi reads the number at the start of the text
        // and ignores the unit after it.
        const int32_t chosen = Number(v, "pop_Segment", 1);
        s.SegmentSize = chosen > 1 && size_t(chosen) <= items.size() ? std::max(0, std::atoi(items[size_t(chosen - 1)].c_str()))
                                                                      : 0;
    }
    // Items 1 to 3 become 0 to 2, and a number outside them is held to the nearest end.
    s.Compression = std::clamp(Number(v, "pop_CompressionRate", 1) - 1, 0, 2);
    s.Interlacing = InterlacingOfItem(int16_t(Number(v, "pop_Interlacing", 1)));
    s.Redundancy = RedundancyOfItem(int16_t(Number(v, "pop_Redundancy", 1)));
    s.AutomaticRestore = On(v, "chk_AutoRestore");
    s.AutomaticLogIntegration = On(v, "chk_AutoLogIntegration");
    s.AutomaticRestart = On(v, "chk_AutoRestDBStart");
    s.Frequency = 0; // a group with nothing chosen
    for (int f = 0; f < 5; ++f)
        if (On(v, kFrequencies[f]))
            s.Frequency = f;
    // A period of 0 is never stored; the same holds for days, weeks and months below.
    s.HourlyEvery = std::max(1, Number(v, "txt_BkHours", s.HourlyEvery));
    s.HourlyStartingAt = ChosenTime(v, "pop_StartingTime");
    s.DailyEvery = std::max(1, Number(v, "txt_BkDays", s.DailyEvery));
    s.DailyHour = ChosenTime(v, "pop_DailySaveHour");
    s.WeeklyEvery = std::max(1, Number(v, "txt_BkWeeks", s.WeeklyEvery));
    for (size_t d = 0; d < 7; ++d) {
        s.DaySave[d] = On(v, std::string("chk_") + kDays[d]);
        s.DayHour[d] = ChosenTime(v, std::string("pop_") + kDays[d] + "SaveHour");
    }
    s.MonthlyEvery = std::max(1, Number(v, "txt_BkMonth", s.MonthlyEvery));
    s.MonthlyDay = std::clamp(Number(v, "pop_MonthlySaveDay", 1), 1, 29);
    s.MonthlyHour = ChosenTime(v, "pop_MonthlySaveHour");
    (void)SaveBackupSettings();
    // Comes last, once the whole record holds the new schedule.
    EnableBackupScheduler(true);
}
