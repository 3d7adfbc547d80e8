// The data log (".7QL", file type '9LOG'): every change to the data file while a log
// is open, in order, so that a data file restored from a backup can be brought forward.
//
// File layout, all integers big-endian.
// Header at 0, 36 bytes:
//   0 entry count (every entry)       4 reserved, 0
//   8 last operation number, high    12 low: the data file's counter at the latest entry
//  16 first operation number, high   20 low: the counter when the log was started
//  24 log number                     28 data stamp of the data file
//  32 offset of the latest entry's header
// Entries follow back to back, each a 24-byte header then its data:
//   0 marker 04 04 99 99    4 clock seconds    8 operation    9 padding
//  10 process number       12 user number     14 record (ops 1-3)
//  18 table (ops 1-3)      20 data length
// Operations: 1 record saved, 2 deleted, 3 saved by a transaction's validation (data: the
// record's stored image less its 6-byte cache head), 4/5/6 transaction started,
// validated, cancelled (data: the process number, 2 bytes), 7 log opened, 8 log closed,
// 9/10 cache flush begins/ends, 12 structure changed. Operations 1 to 6 are counted:
// counted entry k carries operation number first + k. After an entry 7 or 12 (data
// length 0) the table map follows: the table count (2 bytes), then per table its
// 32-byte name record and its field block; a field block is the field count (2 bytes)
// and the structure's field array (30-byte head, 66-byte descriptors) in file order,
// then the field block of each subtable field, in field order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

inline constexpr uint32_t kLogEntryMarker = 0x04049999;
inline constexpr int32_t kLogHeaderBytes = 36;
inline constexpr int32_t kLogEntryHeaderBytes = 24;
inline constexpr int16_t kLogNotAllowed = -4447;
inline constexpr int16_t kLogCancelled = 3;
inline constexpr int16_t kLogPathResourceId = 13005;
inline constexpr uint32_t kLogFlushTicks = 3600;
inline constexpr size_t kLogNameLength = 29;

struct LogHeader {
    uint32_t entries = 0;
    uint32_t reserved = 0;
    uint64_t last = 0;
    uint64_t first = 0;
    uint32_t logNumber = 0;
    uint32_t stamp = 0;
    uint32_t lastEntry = 0;
};

void EncodeLogHeader(const LogHeader& h, uint8_t out[kLogHeaderBytes]);
LogHeader DecodeLogHeader(const uint8_t in[kLogHeaderBytes]);

// What the log asks of later parts: the replay of a log the data lack, the backup
// journal, cutting a log, the settings' automatic integration and the integration
// question (0 cancelled, 1 integrate, else cut). Until those exist: nothing to
// integrate (an integration fails), and the question is cancelled.
struct DataLogLaterServices {
    std::function<int16_t(const LogHeader& header, bool checkErrors)> IntegrateLogFile =
        [](const LogHeader&, bool) -> int16_t { return -1; };
    std::function<void()> OpenBackupJournal = [] {};
    std::function<int16_t()> CutLogFile = []() -> int16_t { return -1; };
    std::function<bool()> AutomaticLogIntegration = [] { return false; };
    std::function<int16_t()> AskIntegration = []() -> int16_t { return 0; };
    // The journal's record of an integration or of the new log a cut started: the
    // log's name and the clock seconds of its start and end.
    std::function<void(int16_t record, const std::string& logName, uint32_t start, uint32_t end)>
        WriteJournalRecord = [](int16_t, const std::string&, uint32_t, uint32_t) {};
};
inline constexpr int16_t kJournalAutomaticIntegration = 0;
inline constexpr int16_t kJournalManualIntegration = 1;
inline constexpr int16_t kJournalNewLog = 2;
DataLogLaterServices& TheDataLogLater();

// The engine's entries; `StartDataLog` puts them in the engine's tables.
void WriteLogEntry(uint8_t operation, const void* data, uint32_t length, int16_t table, int32_t record);
void WriteLogTableMap(bool atOpen);
void CountLoggedOperation();
void OpenLogFile();
void CloseLogFile();
void StopLogFile();
// A path, "" (ask), or the markers C5 A9 C4 (create at the held path) and
// C5 A9 D7 (open the file there): 0, 3 cancelled, -4447 no new log allowed, a file error.
int16_t SelectLogFile(const std::string& path);
int16_t ChangeLogFile(bool ask);
// 0 when the log may be used, 1 otherwise (the reason told).
int16_t CheckLogFile(int16_t* reference, LogHeader* header);
// Without asking: the default name beside the structure, to be created. Asking: the
// open dialog of log files, whose extra button leads to the save dialog of a new log
// (prompt 171/4, the default name proposed, the chosen name cut to 29 bytes keeping
// its extension). True with the path held when one was chosen.
bool ChooseLogFile(bool* create, bool ask);
// A new empty log at the log's path once its copy is archived: the old file renamed
// ".old" until the new one is on disk, the data's log number raised (through the next
// flush); 0, or the file error with the old log back in place. UncutLogNumber lowers
// the number again when the old log is put back.
int16_t CutLogFile();
void UncutLogNumber();
// Waits until no live process is inside a transaction, at most `seconds` (0: the
// 'BkTm' 0 setting in ticks, none: no limit); true when none is left in one.
// While some process is in one, the window of the wait shows the text 3044/4. Held for
// a backup, a cache flush is asked for at the end.
inline constexpr int16_t kWaitWindowWidth = 300;
inline constexpr int16_t kWaitWindowHeight = 70;
bool WaitForTransactionsToEnd(int32_t seconds);
// True while WaitForTransactionsToEnd waits.
bool WaitingForTransactions();
// Asks with the form "OkStopLog"; true when the user accepted.
bool ConfirmStopLog();

// The log in use: open, its path (kept after closing), its header.
bool DataLogOpen();
const std::string& DataLogPath();
void SetDataLogPath(const std::string& path);
const LogHeader& DataLogHeader();
// How many times the log was synced to its volume since the program started.
uint32_t DataLogVolumeFlushes();
// The structure's default log name: its name less the extension plus ".7QL", cut to 29
// bytes without splitting a character.
std::string DefaultLogName(const std::string& structurePath);

// The clock seconds of the last integration made at an open (the last restore's date
// and time), 0 when none; cleared when a database is opened.
uint32_t DataLogLastRestore();
void ClearDataLogLastRestore();
void StartDataLog();
void StopDataLog();
