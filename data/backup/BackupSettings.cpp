#include "data/backup/BackupSettings.h"

#include "data/backup/DataLog.h"
#include "engine/database/DataFile.h"
#include "engine/database/DatabaseOpen.h"
#include "framework/core/VScalars.h"
#include "host/NativePath.h"
#include "net/xml/VXmlPrefsFile.h"
#include "net/xml/XmlText.h"
#include "storage/PseudoResources.h"
#include "toolbox/Clock.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

struct BackupState {
    std::unique_ptr<BackupSettings> settings;
    bool force = false;
    bool reserved = false; // cleared whenever a backup is found due
    bool enabled = false;
    bool stampSeen = false;
    int64_t stamp = 0;
};

BackupState& State()
{
    static BackupState s;
    return s;
}

const char* const kRoot = "/Preferences7Q/Backup/";
const char* const kDays[7] = { "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday" };

std::u16string Key(const std::string& key) { return XmlFromUtf8(std::string(kRoot) + key); }

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Typed values over the document's texts, in the forms of the settings files.
class Doc {
public:
    explicit Doc(VXmlPrefs& prefs) : p(prefs) {}

    bool Text(const std::string& key, std::string& out)
    {
        std::u16string t;
        if (!p.GetText(Key(key), t))
            return false;
        out = XmlToUtf8(t);
        return true;
    }
    bool Bool(const std::string& key, bool& out)
    {
        std::string t;
        if (!Text(key, t))
            return false;
        t = Lower(t);
        if (t != "true" && t != "false")
            return false;
        out = t == "true";
        return true;
    }
    bool Long(const std::string& key, int32_t& out)
    {
        std::string t;
        if (!Text(key, t))
            return false;
        char* end = nullptr;
        long v = std::strtol(t.c_str(), &end, 10);
        if (end == t.c_str())
            return false;
        out = int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
        return true;
    }
    bool Time(const std::string& key, int32_t& out)
    {
        std::string t;
        if (!Text(key, t))
            return false;
        out = TimeFromISOText(t);
        return true;
    }
    bool Texts(const std::string& key, std::vector<std::string>& out)
    {
        out.clear();
        int32_t n = 0;
        if (!Long(key + "/ItemsCount", n) || n < 0)
            return false;
        for (int32_t i = 1; i <= n; ++i) {
            std::string t;
            if (!Text(key + "/Item" + std::to_string(i), t))
                return false;
            out.push_back(t);
        }
        return true;
    }

    void SetText(const std::string& key, const std::string& text)
    {
        // A text XML cannot hold is written empty rather than leaving the key out.
        if (!p.SetText(Key(key), XmlFromUtf8(text)))
            p.SetText(Key(key), u"");
    }
    void SetBool(const std::string& key, bool v) { SetText(key, v ? "True" : "False"); }
    void SetLong(const std::string& key, int32_t v) { SetText(key, std::to_string(v)); }
    void SetTime(const std::string& key, int32_t v) { SetText(key, TimeToISOText(v)); }
    void SetTexts(const std::string& key, const std::vector<std::string>& items)
    {
        SetLong(key + "/ItemsCount", int32_t(items.size()));
        for (size_t i = 0; i < items.size(); ++i)
            SetText(key + "/Item" + std::to_string(i + 1), items[i]);
    }

private:
    VXmlPrefs& p;
};

// The six arrays of the DataBase rows, read whole or not at all.
struct Rows {
    std::vector<std::string> names, paths, logPaths, sets, dates, times;
    bool Read(Doc& d)
    {
        return d.Texts("DataBase/DatabaseName", names) && d.Texts("DataBase/LastBackupPath", paths) &&
               d.Texts("DataBase/LastBackupLogPath", logPaths) && d.Texts("DataBase/CurrentBackupSet", sets) &&
               d.Texts("DataBase/LastBackupDate", dates) && d.Texts("DataBase/LastBackupTime", times);
    }
    bool Even() const
    {
        const size_t n = names.size();
        return paths.size() == n && logPaths.size() == n && sets.size() == n && dates.size() == n &&
               times.size() == n;
    }
    // The row of this data file (-1 none).
    int32_t Find(const std::string& dataPath) const
    {
        const std::string own = BackupNativePath(dataPath);
        for (size_t i = 0; i < names.size(); ++i)
            if (BackupNativePath(names[i]) == own)
                return int32_t(i);
        return -1;
    }
};

const char* const kCompression[] = { "None", "Fast", "Compact" };

std::string RedundancyText(int32_t v) { return v == 32 ? "Low" : v == 16 ? "Medium" : v == 8 ? "High" : "None"; }
std::string InterlacingText(int32_t v) { return v == 16 ? "Low" : v == 32 ? "Medium" : v == 64 ? "High" : "None"; }
const char* const kFrequency[] = { "Never", "Hourly", "Daily", "Weekly", "Monthly" };

int32_t ReadChoice(Doc& d, const std::string& key, const std::vector<std::pair<std::string, int32_t>>& words,
                   int32_t current)
{
    std::string t;
    if (!d.Text(key, t))
        return current;
    t = Lower(t);
    for (const auto& [w, v] : words)
        if (t == w)
            return v;
    return 0;
}

// The data file's date and time on the local clock.
void DataFileDateTime(DateRecord& date, int32_t& time)
{
    date = DateRecord();
    time = 0;
    struct stat st {};
    if (BackupDataFilePath().empty() || ::stat(BackupDataFilePath().c_str(), &st) != 0)
        return;
    // The classic clock counts from 1904 in local time.
    const time_t t = st.st_mtime;
    struct tm local {};
    localtime_r(&t, &local);
    date.day = int16_t(local.tm_mday);
    date.month = int16_t(local.tm_mon + 1);
    date.year = int16_t(local.tm_year + 1900);
    time = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

void CommonDefaults(BackupSettings& s)
{
    DataFileDateTime(s.LastBackupDate, s.LastBackupTime);
    s.IncludesFiles.clear();
    s.DestinationFolder = BackupDatabaseFolder();
}

int64_t FileStamp(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// 0 Monday ... 6 Sunday.
int Weekday(const DateRecord& d)
{
    static const int offsets[] = { 0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4 };
    int y = d.year - (d.month < 3 ? 1 : 0);
    const int sunday0 = (y + y / 4 - y / 100 + y / 400 + offsets[(d.month - 1) % 12] + d.day) % 7;
    return (sunday0 + 6) % 7;
}

bool EndsWithSeparator(const std::string& s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }

} // namespace

BackupSettings& TheBackupSettings()
{
    if (!State().settings)
        State().settings = std::make_unique<BackupSettings>();
    return *State().settings;
}

bool BackupSettingsExist() { return State().settings != nullptr; }

void NewBackupSettings()
{
    State().settings = std::make_unique<BackupSettings>();
    State().force = false;
    State().enabled = false;
    State().stampSeen = false;
}

void DisposeBackupSettings()
{
    State().settings.reset();
    State().force = false;
    State().enabled = false;
    State().stampSeen = false;
}

std::string BackupDatabaseFolder()
{
    const std::string& structure = TheDatabaseContext().structurePath;
    if (structure.empty())
        return std::string();
    std::string folder = fs::path(structure).parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string BackupDataFilePath() { return DataFileIsOpen() ? TheDataFile().mainPath : std::string(); }

std::string BackupNativePath(const std::string& stored)
{
    if (stored.empty())
        return stored;
    NativePathContext context;
    context.base = BackupDatabaseFolder();
    std::string out;
    if (ToNativePath(stored, out, context) != 0)
        return stored;
    return out;
}

void MakeBackupXmlPath(std::string& out) { out = BackupDatabaseFolder() + "Preferences/Backup/Backup.xml"; }

int16_t CreateFolderPath(const std::string& path)
{
    const std::string native = BackupNativePath(path);
    if (native.empty())
        return 208;
    std::error_code ec;
    fs::create_directories(native, ec);
    return fs::is_directory(native, ec) ? 0 : 208;
}

int16_t CreateBackupPrefsFolder() { return CreateFolderPath(BackupDatabaseFolder() + "Preferences/Backup/"); }

void SetDefaultSettings()
{
    BackupSettings& s = TheBackupSettings();
    s = BackupSettings();
    s.Frequency = 3;
    s.DailyEvery = 7;
    s.DaySave[6] = true;
    CommonDefaults(s);
}

void SetNeutralSettings()
{
    BackupSettings& s = TheBackupSettings();
    s = BackupSettings();
    s.DaySave[6] = true;
    CommonDefaults(s);
}

// The neutral settings and no backup made: saving them would only repeat the
// defaults.
bool IsUntouchedSettings()
{
    const BackupSettings& s = TheBackupSettings();
    BackupSettings n;
    n.DaySave[6] = true;
    return s.IncludeStructureFile == n.IncludeStructureFile && s.IncludeDataFile == n.IncludeDataFile &&
           s.IncludeAltStructFile == n.IncludeAltStructFile && s.SetNumberEnable == n.SetNumberEnable &&
           s.SetNumberValue == n.SetNumberValue && s.CurrentBackupSet == 0 &&
           s.AutomaticRestore == n.AutomaticRestore && s.AutomaticLogIntegration == n.AutomaticLogIntegration &&
           s.AutomaticRestart == n.AutomaticRestart &&
           BackupNativePath(s.DestinationFolder) == BackupNativePath(BackupDatabaseFolder()) &&
           s.IncludesFiles.empty() && s.Compression == 0 && s.Redundancy == 0 && s.Interlacing == 0 &&
           s.SegmentSize == 0 && s.BackupIfDataChange == 0 && !s.EraseOldBackupBefore && s.Frequency == 0 &&
           s.HourlyEvery == n.HourlyEvery && s.DailyEvery == n.DailyEvery && s.WeeklyEvery == n.WeeklyEvery &&
           s.MonthlyEvery == n.MonthlyEvery && s.DaySave == n.DaySave && s.DayHour == n.DayHour &&
           s.MonthlyDay == 1 && s.HourlyStartingAt == 0 && s.DailyHour == 0 && s.MonthlyHour == 0 &&
           s.WaitForEndOfTransaction == n.WaitForEndOfTransaction && s.TransactionTimeout == n.TransactionTimeout &&
           s.RetryAtNextScheduledDate == n.RetryAtNextScheduledDate && s.RetryAfter == n.RetryAfter;
}

int16_t ReadBackupSettings(const std::string& path)
{
    std::error_code ec;
    if (!fs::exists(path, ec))
        return 208;
    VXmlPrefsFile file(path, XmlFromUtf8(kBackupNamespace));
    if (!file.Load() || !file.HasDocument())
        return -1;
    // Read into a copy: the record changes only once the whole file was read.
    BackupSettings s = TheBackupSettings();
    Doc d(file);
    Rows rows;
    const int32_t row = rows.Read(d) && rows.Even() ? rows.Find(BackupDataFilePath()) : -1;
    if (row >= 0) {
        const size_t r = size_t(row);
        s.LastBackupPath = rows.paths[r];
        s.LastBackupLogPath = rows.logPaths[r];
        s.CurrentBackupSet = int32_t(std::strtol(rows.sets[r].c_str(), nullptr, 10));
        s.LastBackupDate = DateFromISOText(rows.dates[r]);
        s.LastBackupTime = TimeFromISOText(rows.times[r]);
    } else {
        s.LastBackupPath.clear();
        s.LastBackupLogPath.clear();
        s.LastBackupDate = DateRecord();
        s.LastBackupTime = 0;
        s.CurrentBackupSet = 0;
    }
    d.Bool("Settings/Advanced/Transaction/WaitForEndOfTransaction", s.WaitForEndOfTransaction);
    d.Time("Settings/Advanced/Transaction/Timeout", s.TransactionTimeout);
    d.Bool("Settings/Advanced/BackupFailure/TryBackupAtTheNextScheduledDate", s.RetryAtNextScheduledDate);
    d.Time("Settings/Advanced/BackupFailure/TryToBackupAfter", s.RetryAfter);
    d.Bool("Settings/Advanced/AutomaticRestore", s.AutomaticRestore);
    d.Bool("Settings/Advanced/AutomaticLogIntegration", s.AutomaticLogIntegration);
    d.Bool("Settings/Advanced/AutomaticRestart", s.AutomaticRestart);
    d.Bool("Settings/General/IncludeStructureFile", s.IncludeStructureFile);
    d.Bool("Settings/General/IncludeDataFile", s.IncludeDataFile);
    d.Bool("Settings/General/IncludeAltStructFile", s.IncludeAltStructFile);
    bool changes = false;
    if (d.Bool("Settings/Advanced/BackupIfDataChange", changes))
        s.BackupIfDataChange = changes ? std::max(1, s.BackupIfDataChange) : 0;
    d.Bool("Settings/Advanced/SetNumber/Enable", s.SetNumberEnable);
    d.Long("Settings/Advanced/SetNumber/Value", s.SetNumberValue);
    std::string folder;
    d.Text("Settings/General/DestinationFolder", folder);
    if (folder.empty())
        folder = BackupDatabaseFolder();
    if (!EndsWithSeparator(folder))
        folder += '\\';
    s.DestinationFolder = folder;
    std::vector<std::string> files;
    if (d.Texts("Settings/General/IncludesFiles", files))
        s.IncludesFiles = files;
    s.Compression = ReadChoice(d, "Settings/Advanced/CompressionRate", { { "none", 0 }, { "fast", 1 }, { "compact", 2 } },
                               s.Compression);
    const std::vector<std::pair<std::string, int32_t>> redundancy = { { "none", 0 }, { "low", 32 }, { "medium", 16 }, { "high", 8 } };
    std::string t;
    if (d.Text("Settings/Advanced/Redundancy", t) && !t.empty())
        s.Redundancy = ReadChoice(d, "Settings/Advanced/Redundancy", redundancy, s.Redundancy);
    else
        s.Redundancy = ReadChoice(d, "Settings/Advanced/Redondancy", redundancy, s.Redundancy);
    s.Interlacing = ReadChoice(d, "Settings/Advanced/Interlacing", { { "none", 0 }, { "low", 16 }, { "medium", 32 }, { "high", 64 } },
                               s.Interlacing);
    d.Long("Settings/Advanced/FileSegmentation/DefaultSize", s.SegmentSize);
    s.SegmentSize = std::max(0, s.SegmentSize);
    d.Bool("Settings/Advanced/EraseOldBackupBefore", s.EraseOldBackupBefore);
    s.Frequency = ReadChoice(d, "Settings/Scheduler/Frequency",
                             { { "never", 0 }, { "hourly", 1 }, { "daily", 2 }, { "weekly", 3 }, { "monthly", 4 } },
                             s.Frequency);
    d.Long("Settings/Scheduler/Hourly/Every", s.HourlyEvery);
    d.Time("Settings/Scheduler/Hourly/StartingAt", s.HourlyStartingAt);
    d.Long("Settings/Scheduler/Daily/Every", s.DailyEvery);
    d.Time("Settings/Scheduler/Daily/Hour", s.DailyHour);
    d.Long("Settings/Scheduler/Weekly/Every", s.WeeklyEvery);
    for (int i = 0; i < 7; ++i) {
        const std::string day = std::string("Settings/Scheduler/Weekly/") + kDays[i];
        d.Bool(day + "/Save", s.DaySave[size_t(i)]);
        d.Time(day + "/Hour", s.DayHour[size_t(i)]);
    }
    d.Long("Settings/Scheduler/Monthly/Every", s.MonthlyEvery);
    d.Time("Settings/Scheduler/Monthly/Hour", s.MonthlyHour);
    if (d.Text("Settings/Scheduler/Monthly/Day", t)) {
        if (t == "Last day of month")
            s.MonthlyDay = 29;
        else
            s.MonthlyDay = std::clamp(int32_t(std::strtol(t.c_str(), nullptr, 10)), 1, 29);
    }
    TheBackupSettings() = s;
    return 0;
}

int16_t SaveBackupSettings()
{
    std::string path;
    MakeBackupXmlPath(path);
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    if (!exists) {
        if (IsUntouchedSettings())
            return 0;
        if (CreateBackupPrefsFolder() != 0)
            return -1;
    }
    const BackupSettings& s = TheBackupSettings();
    Rows rows;
    bool rowsRead = false;
    if (exists) {
        VXmlPrefsFile old(path, XmlFromUtf8(kBackupNamespace));
        if (old.Load() && old.HasDocument()) {
            Doc d(old);
            rowsRead = rows.Read(d);
        }
    }
    if (!rowsRead || rows.Even()) {
        if (!rowsRead)
            rows = Rows();
        int32_t row = rows.Find(BackupDataFilePath());
        if (row < 0) {
            rows.names.push_back(BackupDataFilePath());
            for (auto* list : { &rows.paths, &rows.logPaths, &rows.sets, &rows.dates, &rows.times })
                list->emplace_back();
            row = int32_t(rows.names.size()) - 1;
        }
        const size_t r = size_t(row);
        rows.paths[r] = s.LastBackupPath;
        rows.logPaths[r] = s.LastBackupLogPath;
        rows.sets[r] = std::to_string(s.CurrentBackupSet);
        rows.dates[r] = DateToISOText(s.LastBackupDate);
        rows.times[r] = TimeToISOText(s.LastBackupTime);
    }
    // A new document each time: every key is written once, in its order.
    VXmlPrefsFile file(path, XmlFromUtf8(kBackupNamespace));
    Doc d(file);
    d.SetTexts("DataBase/DatabaseName", rows.names);
    d.SetTexts("DataBase/LastBackupPath", rows.paths);
    d.SetTexts("DataBase/LastBackupLogPath", rows.logPaths);
    d.SetTexts("DataBase/CurrentBackupSet", rows.sets);
    d.SetTexts("DataBase/LastBackupDate", rows.dates);
    d.SetTexts("DataBase/LastBackupTime", rows.times);
    d.SetBool("Settings/Advanced/Transaction/WaitForEndOfTransaction", s.WaitForEndOfTransaction);
    d.SetTime("Settings/Advanced/Transaction/Timeout", s.TransactionTimeout);
    d.SetBool("Settings/Advanced/BackupFailure/TryBackupAtTheNextScheduledDate", s.RetryAtNextScheduledDate);
    d.SetTime("Settings/Advanced/BackupFailure/TryToBackupAfter", s.RetryAfter);
    d.SetBool("Settings/Advanced/AutomaticRestore", s.AutomaticRestore);
    d.SetBool("Settings/Advanced/AutomaticLogIntegration", s.AutomaticLogIntegration);
    d.SetBool("Settings/Advanced/AutomaticRestart", s.AutomaticRestart);
    d.SetBool("Settings/General/IncludeStructureFile", s.IncludeStructureFile);
    d.SetBool("Settings/General/IncludeDataFile", s.IncludeDataFile);
    d.SetBool("Settings/General/IncludeAltStructFile", s.IncludeAltStructFile);
    d.SetBool("Settings/Advanced/BackupIfDataChange", s.BackupIfDataChange != 0);
    d.SetBool("Settings/Advanced/SetNumber/Enable", s.SetNumberEnable);
    d.SetLong("Settings/Advanced/SetNumber/Value", s.SetNumberValue);
    d.SetText("Settings/General/DestinationFolder", s.DestinationFolder);
    d.SetTexts("Settings/General/IncludesFiles", s.IncludesFiles);
    d.SetText("Settings/Advanced/CompressionRate", kCompression[std::clamp(s.Compression, 0, 2)]);
    d.SetText("Settings/Advanced/Redundancy", RedundancyText(s.Redundancy));
    d.SetText("Settings/Advanced/Interlacing", InterlacingText(s.Interlacing));
    d.SetLong("Settings/Advanced/FileSegmentation/DefaultSize", s.SegmentSize);
    d.SetBool("Settings/Advanced/EraseOldBackupBefore", s.EraseOldBackupBefore);
    d.SetText("Settings/Scheduler/Frequency", kFrequency[std::clamp(s.Frequency, 0, 4)]);
    d.SetLong("Settings/Scheduler/Hourly/Every", s.HourlyEvery);
    d.SetTime("Settings/Scheduler/Hourly/StartingAt", s.HourlyStartingAt);
    d.SetLong("Settings/Scheduler/Daily/Every", s.DailyEvery);
    d.SetTime("Settings/Scheduler/Daily/Hour", s.DailyHour);
    d.SetLong("Settings/Scheduler/Weekly/Every", s.WeeklyEvery);
    for (int i = 0; i < 7; ++i) {
        const std::string day = std::string("Settings/Scheduler/Weekly/") + kDays[i];
        d.SetBool(day + "/Save", s.DaySave[size_t(i)]);
        d.SetTime(day + "/Hour", s.DayHour[size_t(i)]);
    }
    d.SetLong("Settings/Scheduler/Monthly/Every", s.MonthlyEvery);
    d.SetTime("Settings/Scheduler/Monthly/Hour", s.MonthlyHour);
    d.SetText("Settings/Scheduler/Monthly/Day", s.MonthlyDay >= 29 ? "Last day of month" : std::to_string(s.MonthlyDay));
    if (!file.Save())
        return -1;
    // What this program wrote is no change to read back.
    State().stamp = FileStamp(path);
    State().stampSeen = true;
    return 0;
}

void LoadBackupSettings(bool create)
{
    std::string path;
    MakeBackupXmlPath(path);
    std::error_code ec;
    if (fs::exists(path, ec)) {
        ReadBackupSettings(path);
        return;
    }
    if (create) {
        SetDefaultSettings();
        (void)ChangeLogFile(false);
        (void)SaveBackupSettings();
    } else {
        SetNeutralSettings();
    }
}

void InitBackupScheduler(bool atOpening)
{
    NewBackupSettings();
    bool create = false;
    if (atOpening) {
        Handle h = PseudoGetResource(0x62707266 /* 'bprf' */, 130, true);
        create = h != nullptr && TbHandleGetSize(h) >= 1 && reinterpret_cast<const uint8_t*>(*h)[0] != 0;
    }
    LoadBackupSettings(create);
    State().enabled = true;
}

void ReloadBackupSettingsIfChanged()
{
    if (!BackupSettingsExist())
        return;
    std::string path;
    MakeBackupXmlPath(path);
    const int64_t stamp = FileStamp(path);
    if (stamp < 0)
        return;
    if (!State().stampSeen) {
        State().stampSeen = true;
        State().stamp = stamp;
        return;
    }
    if (stamp == State().stamp)
        return;
    State().stamp = stamp;
    LoadBackupSettings(false);
}

void SetBackupForce(bool force) { State().force = force; }
bool BackupForce() { return State().force; }
void EnableBackupScheduler(bool enabled) { State().enabled = enabled; }

void BackupNow(DateRecord& date, int32_t& time)
{
    TbDateTimeRecord r {};
    TbClockToDateRecord(TbClockGet(), &r);
    date.day = r.day;
    date.month = r.month;
    date.year = r.year;
    time = r.hour * 3600 + r.minute * 60 + r.second;
}

namespace {

constexpr int64_t kDay = 86400;

// One step of the rule from `start` (seconds since the clock's origin, whole dates);
// false when the frequency plans nothing. `today` is the date the weekly rule compares
// with.
bool StepRule(const BackupSettings& s, int64_t start, int64_t today, int64_t& next)
{
    const int64_t startDay = start - start % kDay;
    const int32_t startTime = int32_t(start % kDay);
    switch (s.Frequency) {
    case 1: { // hourly
        const int64_t every = int64_t(std::max(1, s.HourlyEvery)) * 3600;
        const int64_t dateOfNext = (start + every) - (start + every) % kDay;
        int64_t day = dateOfNext;
        int64_t time = s.HourlyStartingAt;
        if (day == startDay && s.HourlyStartingAt <= startTime) {
            while (time <= startTime)
                time += every;
            day += kDay * (time / kDay);
            time %= kDay;
        }
        // On another day than the start's the plan begins at the starting hour.
        if (day != startDay)
            time = s.HourlyStartingAt;
        next = day + time;
        return true;
    }
    case 2: // daily
        next = startDay + int64_t(std::max(1, s.DailyEvery)) * kDay + s.DailyHour;
        return true;
    case 3: { // weekly; the settings' days run Monday first, as Weekday numbers them
        const auto marked = [&](int64_t day) { return s.DaySave[size_t(Weekday(DateOfSeconds(day)))]; };
        const auto hour = [&](int64_t day) { return int64_t(s.DayHour[size_t(Weekday(DateOfSeconds(day)))]); };
        if (today == startDay && marked(startDay) && startTime < hour(startDay)) {
            next = startDay + hour(startDay);
            return true;
        }
        // The days after the start up to and including the next Sunday.
        for (int64_t day = startDay + kDay;; day += kDay) {
            if (marked(day)) {
                next = day + hour(day);
                return true;
            }
            if (Weekday(DateOfSeconds(day)) == 6)
                break;
        }
        int64_t monday = startDay + 7 * kDay * std::max(1, s.WeeklyEvery);
        monday -= kDay * Weekday(DateOfSeconds(monday));
        for (int k = 0; k < 7; ++k) {
            const int64_t day = monday + k * kDay;
            if (marked(day)) {
                next = day + hour(day);
                return true;
            }
        }
        next = monday + startTime;
        return true;
    }
    case 4: { // monthly; 29 is the month's last day
        DateRecord d = DateOfSeconds(startDay);
        const int32_t month = d.month - 1 + std::max(1, s.MonthlyEvery);
        d.year = int16_t(d.year + month / 12);
        d.month = int16_t(month % 12 + 1);
        d.day = 1;
        DateRecord following = d;
        following.month = int16_t(d.month % 12 + 1);
        following.year = int16_t(d.year + (d.month == 12 ? 1 : 0));
        const int32_t last = int32_t((DateToSeconds(following) - DateToSeconds(d)) / kDay);
        d.day = int16_t(s.MonthlyDay >= 29 ? last : std::clamp(s.MonthlyDay, 1, last));
        next = DateToSeconds(d) + s.MonthlyHour;
        return true;
    }
    default:
        return false;
    }
}

int64_t TodaySeconds()
{
    DateRecord today;
    int32_t now = 0;
    BackupNow(today, now);
    return DateToSeconds(today);
}

} // namespace

namespace {

bool NextBackupTimeOn(int64_t today, DateRecord& date, int32_t& time, bool fromGiven)
{
    const BackupSettings& s = TheBackupSettings();
    const DateRecord startDate = fromGiven ? date : s.LastBackupDate;
    const int32_t startTime = fromGiven ? time : s.LastBackupTime;
    if (!IsValidDate(startDate)) {
        BackupNow(date, time);
        return true;
    }
    int64_t start = DateToSeconds(startDate) + startTime;
    // Each due backup skipped because nothing changed moves the plan one period on.
    if (!fromGiven)
        for (int32_t k = 1; k < s.BackupIfDataChange; ++k)
            if (!StepRule(s, start, today, start))
                break;
    int64_t next = 0;
    if (!StepRule(s, start, today, next)) {
        date = DateRecord();
        time = 0;
        return false;
    }
    date = DateOfSeconds(next - next % kDay);
    time = int32_t(next % kDay);
    return true;
}

} // namespace

bool NextBackupTime(DateRecord& date, int32_t& time, bool fromGiven)
{
    return NextBackupTimeOn(TodaySeconds(), date, time, fromGiven);
}

bool NextBackupTime(DateRecord& date, int32_t& time) { return NextBackupTime(date, time, false); }

bool IsBackupDueAt(const DateRecord& today, int32_t now)
{
    BackupState& st = State();
    if (st.force) {
        st.reserved = false;
        return true;
    }
    if (!st.enabled || !BackupSettingsExist())
        return false;
    const BackupSettings& s = TheBackupSettings();
    if (s.Frequency == 0)
        return false;
    bool due = true;
    if (IsValidDate(s.LastBackupDate)) {
        DateRecord date;
        int32_t time = 0;
        if (!NextBackupTimeOn(DateToSeconds(today), date, time, false))
            return false;
        due = DateToSeconds(today) + now >= DateToSeconds(date) + time;
    }
    if (due)
        st.reserved = false;
    return due;
}

bool IsBackupDue()
{
    DateRecord today;
    int32_t now = 0;
    BackupNow(today, now);
    return IsBackupDueAt(today, now);
}

bool VBackupScheduler::GetForce() const { return BackupForce(); }
void VBackupScheduler::SetForce(bool force) { SetBackupForce(force); }
void VBackupScheduler::Enable() { EnableBackupScheduler(true); }
void VBackupScheduler::Disable() { EnableBackupScheduler(false); }
bool VBackupScheduler::IsBackupDue() const { return ::IsBackupDue(); }
VBackupScheduler& TheBackupScheduler()
{
    static VBackupScheduler scheduler;
    return scheduler;
}

int32_t AddSecondsInDay(int32_t time, int32_t seconds)
{
    const int64_t t = (int64_t(time) + seconds) % kDay;
    return int32_t(t < 0 ? t + kDay : t);
}
