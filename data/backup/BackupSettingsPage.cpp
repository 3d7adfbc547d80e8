#include "data/backup/BackupSettingsPage.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.size() >= start.size() && SameIgnoringCase(text.substr(0, start.size()), start);
}

std::string Replaced(std::string path, const std::string& extension)
{
    return fs::path(path).replace_extension(extension).string();
}

constexpr int32_t kRedundancies[] = { 0, 32, 16, 8 };
constexpr int32_t kInterlacings[] = { 0, 16, 32, 64 };

template <size_t N>
int16_t ItemOf(const int32_t (&values)[N], int32_t value)
{
    for (size_t i = 0; i < N; ++i)
        if (values[i] == value)
            return int16_t(i + 1);
    return 1;
}

template <size_t N>
int32_t ValueOf(const int32_t (&values)[N], int16_t item)
{
    return item >= 1 && size_t(item) <= N ? values[item - 1] : values[0];
}

} // namespace

void RetryToPage(int32_t seconds, int32_t& value, int16_t& unitItem)
{
    const int32_t minutes = seconds / 60;
    if (minutes % 60 != 0) {
        value = minutes;
        unitItem = 1;
    } else {
        value = minutes / 60;
        unitItem = 2;
    }
}

int32_t RetryFromPage(int32_t value, int16_t unitItem)
{
    const int64_t seconds = int64_t(std::max(0, value)) * (unitItem == 1 ? 60 : 3600);
    return int32_t(std::min<int64_t>(seconds, INT32_MAX));
}

int16_t RedundancyItem(int32_t redundancy) { return ItemOf(kRedundancies, redundancy); }
int32_t RedundancyOfItem(int16_t item) { return ValueOf(kRedundancies, item); }
int16_t InterlacingItem(int32_t interlacing) { return ItemOf(kInterlacings, interlacing); }
int32_t InterlacingOfItem(int16_t item) { return ValueOf(kInterlacings, item); }

bool DestinationRefused(const std::string& path) { return path.find("\\\\") != std::string::npos; }

bool WeeklyScheduleIncomplete(int32_t frequency, const std::array<bool, 7>& days)
{
    return frequency == 3 && std::none_of(days.begin(), days.end(), [](bool d) { return d; });
}

bool IncludedFileEntry(const std::string& path, const DatabaseFiles& db, const std::vector<std::string>& list,
                       std::string& entry)
{
    const std::string folder = WithSlash(db.folder);
    entry = path;
    if (StartsWith(path, folder)) {
        entry = "./" + path.substr(folder.size());
        std::replace(entry.begin(), entry.end(), '\\', '/');
    }
    const std::string own[] = { db.structure, Replaced(db.structure, ".7qr"), Replaced(db.structure, ".rsr"), db.data,
                                db.log };
    for (const std::string& file : own)
        if (!file.empty() && SameIgnoringCase(file, path))
            return false;
    for (const std::string& listed : list)
        if (SameIgnoringCase(listed, entry))
            return false;
    return true;
}

bool IncludedFolderAccepted(const std::string& folder, const std::string& databaseFolder)
{
    const std::string f = WithSlash(folder), db = WithSlash(databaseFolder);
    if (StartsWith(f, db))
        return !SameIgnoringCase(f, db) && !StartsWith(f, db + "Preferences/");
    return !StartsWith(db, f);
}
