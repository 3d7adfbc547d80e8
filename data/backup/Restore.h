// Restore from a backup archive: over the database (its data segments replaced by
// those of the last backup, the old ones kept under a dated name or deleted), or every
// file of a chosen archive into a folder. The archive is outside input: every target
// stays inside its folder, what is extracted lands beside the old files and replaces
// them only once the whole archive was read well.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int16_t kRestoreRefusedAtOpening = 666;
inline constexpr const char* kRestoringSuffix = ".restoring";
inline constexpr const char* kRollbackSuffix = ".rollback";

// " YYYY-MM-DD HHhMMmSS" of the moment (its leading blank included).
std::string RestoreSuffix();
// Name + suffix + extension, in the same folder.
std::string DatedSegmentName(const std::string& segment, const std::string& suffix);
bool HasBackupExtension(const std::string& path);

// 0 and the path, or 208 and "" when no archive of a last backup exists.
int16_t FindLastBackupArchive(std::string& path);
void ListDataSegmentPaths(std::vector<std::string>& out);

// The files of the segments taken from the archive: 0, 208 (no archive, or one
// without a data segment of each), the reader's error (220 a bad archive), or the
// error of a rename or delete. The data file must be closed. A failure before the
// swap leaves every old file as it was.
struct SegmentRestore {
    std::string archive;
    std::vector<std::string> segments;
    bool deleteOld = false; // "rd_Delete": the old segments go instead of being renamed
    bool rollback = false;  // beside the old ones as ".rollback", nothing swapped
};
int16_t RestoreSegments(const SegmentRestore& request, std::vector<std::string>* rollbackPaths = nullptr);

// Every file of the archive under `folder` (made when missing); an existing file is
// replaced only when `confirmReplace` answers true. The settings file it brings is left
// as "Backup_.XML" in its "Preferences/Backup" folder.
int16_t RestoreIntoFolder(const std::string& archive, const std::string& folder,
                          const std::function<bool(const std::vector<std::string>& existing)>& confirmReplace);

// The restore paths the program takes. Over the open database: asked with the form
// "BackupRestoreManual", made at the end of this session (the database closed), then
// the database opened again, which integrates its log. 218 when cancelled.
int16_t RunRestoreManualDialog();
int16_t RunRestoreWithMode(uint64_t limit);
// The pending restore of the session that ends, made; its result (0 none pending).
int16_t RestoreOverDatabase();
bool RestorePending();
// Into a folder: "BackupRestoreP" proposes the archive's path less its extension
// + "-Restore"; the restore runs in "RestoreProcess". 218 when cancelled.
int16_t RunRestorePathDialog(const std::string& archive);
int16_t ChooseRestoreDestination(const std::string& archive);
// The log integration of File > Integrate Log File...: a log of this data file chosen
// and replayed into it; 0, 218 cancelled, or the error told.
int16_t RunIntegrateLogCommand();

// The data file found damaged at opening: with a backup made (an archive recorded),
// restored at once when AutomaticRestore is on, else after "BackupDataDamaged" asked;
// 0 restored, 666 refused, -1 no restore offered, or the restore's error.
int16_t RestoreDamagedDataFile(const std::string& dataFile);

void StartRestore();
void StopRestore();
