// The full backup: the open database (data segments, the data and structure resource
// files, the structure, the "Preferences" folder, the listed files) into one numbered
// archive "B[NNNN].9BK" in the destination folder, the data log copied beside it as
// "B[NNNN].9BL" (the log of the set before) and a new log started; both verified by
// reading them back; the oldest set past the count to keep deleted. It runs in the
// process "BackupProcess", launched by the cache manager's round when the scheduler
// says a backup is due or was asked for.
//
// While it copies the engine is frozen for it: no process is inside a transaction,
// the other processes are paused, the cache is flushed whole (a flush that did not
// end whole, an undo file left beside the data file, refuses the backup), and the log
// is closed.
#pragma once

#include "framework/core/VValue.h"
#include "framework/files/VFileStreamCutter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int16_t kBackupStopped = 218;
inline constexpr int16_t kBackupMissing = 208;
inline constexpr int16_t kBackupTransactions = 1000;

struct BackupGlobals {
    bool BackupRunning = false;
    int16_t BackupStatus = 0;
    int16_t BackupProcessNumber = 0;
    int16_t BackupAuxProcessNumber = 0;
    int32_t FlushCountAtLastBackup = -1;
    bool frozen = false;
};
BackupGlobals& TheBackupGlobals();

// The one freeze of the engine, for a backup and for a plug-in's routine: every other
// live process paused and the frozen flag set; the thaw clears the flag and resumes
// the processes the freeze paused (and only those).
void FreezeEngine();
void ThawEngine();
void PauseOthers();
void ResumeOthers();
// The processes the freeze holds paused.
const std::vector<int16_t>& FrozenProcesses();

// What the backup tells the journal and the progress window; the journal's text file
// and the window come later. Until then an abort is told on the error stream (or in
// an alert) and the progress only yields.
struct BackupReportServices {
    struct FullBackup {
        std::string archive;
        std::vector<std::string> deletedArchives;
        std::string logCopy;
        std::vector<std::string> deletedLogCopies;
        std::vector<std::string> contentNames;
        std::vector<int32_t> contentSizes;
        int16_t error = 0;
        // When it was planned (the start when none was) and when it ran.
        DateRecord scheduledDate;
        int32_t scheduledTime = 0;
        DateRecord startDate;
        int32_t startTime = 0;
    };
    std::function<void(const FullBackup& record)> WriteFullBackup;
    std::function<void(const std::string& errorText)> WriteBackupAborted;
    // step: 0 archive written, 1 log copy written, 2 archive verified, 3 log copy
    // verified, 4 the log put back; phase 0 begins, 1 goes on, 2 ends.
    std::function<void(int32_t step, int32_t phase, int64_t done, int64_t total, bool& stop)> Progress;
    // The question "BackupDataDamaged" (restore the damaged data file from the last
    // backup?); none: nobody is asked, and the damaged file is not restored.
    std::function<bool(const std::string& dataFile)> AskDataDamaged;
};
BackupReportServices& TheBackupReports();

inline constexpr const char* kCanceledByUser = "Backup canceled by user.";
inline constexpr const char* kTransactionsRunning =
    "Process with transactions are running. The backup can not be started.";
inline constexpr const char* kDestinationNotCreated = "Destination folder can not be created : ";
inline constexpr const char* kFlushNotWhole =
    "The data could not be written whole to the data file. The backup can not be started.";

// B: the data file's name without its extension; F: the destination folder.
std::string BackupBaseName();
void MakeArchiveName(std::string& out, int32_t set);
void MakeLogCopyName(std::string& out, int32_t set);
// "-%04d" in front of the extension for every segment of an archive of more than one.
class SegmentFileName : public VSegmentNamer {
public:
    void SegmentName(const VString& base, const VString& ext, int32_t number, bool first, VString& out) override;
    void AdjustBase(VString& base, VString& name) override;
};

// Deletes the archives of `set` and the log copy of set - 1 in the destination
// folder: the files named B + "[" + NNNN + "]" (a segment: "]-"), case ignored.
void DeleteArchivesOfSet(int32_t set, std::vector<std::string>& archives, std::vector<std::string>& logCopies);
void DeleteOldestSet(std::vector<std::string>& archives, std::vector<std::string>& logCopies);
void DeleteFailedSet(std::vector<std::string>& archives, std::vector<std::string>& logCopies);

// The engine frozen for the backup (0) or not (1000: transactions still running, or
// the flush did not end whole); the freeze ended.
int16_t BeginBackup(bool withLog, int32_t transactionSeconds);
void EndBackup(bool withLog);

// The database methods around a backup (kinds 9 and 10).
class _7qChampVarArray {
public:
    explicit _7qChampVarArray(int16_t count);
    ~_7qChampVarArray();
    _7qChampVarArray(const _7qChampVarArray&) = delete;
    _7qChampVarArray& operator=(const _7qChampVarArray&) = delete;
    void SetKind(int16_t index, uint8_t kind);
    void SetLong(int16_t index, int32_t value);
    int32_t GetLong(int16_t index) const;
    int16_t Count() const { return fCount; }
    void* Handle() const { return fValues; }

private:
    int16_t fCount;
    void* fValues;
};

class _7qMethodRunner {
public:
    bool SelectDatabaseMethod(int16_t kind);
    bool Run(_7qChampVarArray& parameters);

private:
    int16_t fKind = -1;
    int16_t fMethod = 0;
};
int32_t RunBeforeBackupMethod();
void RunAfterBackupMethod(int32_t code);

// The least restore: every file of the set under `folder` (its folders made), the
// undo file beside each data segment removed first, since it belongs to the file the
// restored one replaces. 0, 208 without the archive or folder, or the reader's error.
int16_t RestoreBackupSet(const std::string& archive, const std::string& folder);

void RunFullBackup();
void BackupProcessMain();

// Fills the engine's backup entries (the program's start) and takes them back.
void StartBackup();
void StopBackup();
