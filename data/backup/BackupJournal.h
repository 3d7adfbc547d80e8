// The backup journal: a plain text file beside the data file that every backup,
// restore and log integration appends its record to, lines ending CR LF.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VValue.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int16_t kJournalNoFile = 213;
inline constexpr const char* kJournalName = "Backup Journal.txt";

struct JournalMoment {
    DateRecord date;
    int32_t time = 0; // seconds since midnight
};
JournalMoment JournalNow();
JournalMoment JournalMomentOf(uint32_t clockSeconds);

class VBackupJournal : public VObject {
public:
    // Empty: a journal without a file, whose every record answers 213. Otherwise the
    // file is made when missing.
    explicit VBackupJournal(const std::string& path);
    VBackupJournal(const VBackupJournal&) = delete;
    VBackupJournal& operator=(const VBackupJournal&) = delete;

    int16_t WriteFullBackup(const std::string& archive, const std::vector<std::string>& deletedArchives,
                            const std::string& logCopy, const std::vector<std::string>& deletedLogCopies,
                            const std::vector<std::string>& contentNames, const std::vector<int64_t>& contentSizes,
                            const JournalMoment& scheduled, const JournalMoment& start, const JournalMoment& end);
    int16_t WriteBackupAborted(const std::string& errorText, const JournalMoment& scheduled,
                               const JournalMoment& start, const JournalMoment& end);
    int16_t WriteAutomaticLogIntegration(const std::string& logPath, const JournalMoment& start,
                                         const JournalMoment& end);
    int16_t WriteManualLogIntegration(const std::string& logPath, const JournalMoment& start,
                                      const JournalMoment& end);
    int16_t WriteAutomaticRestore(const std::string& archive, const JournalMoment& start, const JournalMoment& end);
    int16_t WriteNewLogFile(const JournalMoment& start);

    // The lines of one record gather in the buffer until Append writes them.
    void WriteLine(const std::string& text);
    void WriteLabel(const std::string& label, const std::string& text);
    void WriteLabel(const std::string& label, int64_t number);
    void WriteLabel(const std::string& label, const JournalMoment& moment);

    const std::string& Path() const { return fPath; }
    int16_t LastResult() const { return fResult; }

private:
    int16_t Append();
    void WriteList(const std::string& label, const std::vector<std::string>& paths);
    int16_t WriteIntegration(const char* heading, const std::string& logPath, const JournalMoment& start,
                             const JournalMoment& end);

    std::string fPath;
    std::string fBuffer;
    int16_t fResult = 0;
};

// The size as the content list shows it: "1.5KB", "512B".
std::string JournalSize(int64_t bytes);
std::string JournalMomentText(const JournalMoment& moment);

// The journal of the open data file (none until a data file was opened).
VBackupJournal* TheBackupJournal();
void OpenBackupJournal();
void CloseBackupJournal();
// The log's records (kJournalAutomaticIntegration, kJournalManualIntegration,
// kJournalNewLog) with the clock seconds of their start and end; 213 without a journal.
int16_t WriteLogJournalRecord(int16_t record, const std::string& logPath, uint32_t start, uint32_t end);
