// The plug-in selectors of the freeze and the data log.
//
//  123, 138  runs a plug-in routine (its routine id at 266, an SqFrozenRoutine) with
//            the database frozen: -9959 while a freeze or a backup is under way, -9962
//            when the calling process is itself inside a transaction (it would wait for
//            itself); 272 = 1 asks for a new log file too (-4 without a log in use).
//            Waits until no process is in a transaction, pauses every other live
//            process, flushes the cache, starts the new log when asked (a failing step
//            shows the alert of string list 211 and answers 1, 2 or 3), then 123 calls
//            the routine in the calling process with the record of the files, while 138
//            starts it in a new process of type -9 (stack |304|, name at 10; 308 = its
//            number). The freeze ends on every way out: when 123's routine returns, when
//            138's process has run its routine (or could not start), on any refusal.
//  124       with a log in use: copies the log beside itself as "<name>-<number>.<ext>",
//            then a new empty log takes its place with the next log number (284); 3
//            when the new log cannot be made (the old one kept), -4 without a log
//  139       ends a freeze: resumes the processes it paused and clears the flag
//  149       272 = 1 while the database is frozen (by 123 or 138, or a backup)
//  137       266 and 272 = the data ids of the log's 36-byte header (as the file holds
//            it) and of its path (a Pascal string); 10 = the log file's name (at most 40 characters); with 'MMMM' at
//            276 the full path goes as a C string into the buffer whose id is at 280, of
//            size 284 (cut to fit, as 115 does) and 284 = its full length
//  142       the file named at 10 in the structure's folder becomes the data log: the
//            current log stops and the new one is selected (SelectLogFile's code); -37
//            for a name with a "/" or of "." or ".."
//  128 151  the stored record image in the handle at 266, unpacked for the table of
//            the log entry header whose data id is at 272 (24 bytes as the log holds
//            them: the table, big-endian, at 18) without making it current; field 276
//            as text at 310 (reals and integers as numbers, dates in format 4, times in
//            format 1); text and picture fields give a new handle at 394 and the length
//            at 392. 4001 for no such table, 4003 for no such field, the decode's error
//            for a damaged image
//  150       the same unpacking; 280 = the first byte (the type) of field 276's entry
//  152       272 = 0 stops the log; any other value changes it to the file named at 10
//            as 142 does; 272 answers the code
#pragma once

#include "framework/core/VEngine.h"

#include <cstdint>
#include <string>

enum : int16_t {
    kApiRunFrozen = 123,
    kApiStartNewLogFile = 124,
    kApiRunFrozenInProcess = 138,
    kApiEndFreeze = 139,
    kApiIsFrozen = 149,
    kApiErrNoLogFile = -4,
    kApiErrFreezing = -9959,
    kApiErrNoFreeze = -9962,
    kApiGetLogFile = 137,
    kApiSetLogFile = 142,
    kApiChangeLogFile = 152,
    kApiErrBadName = -37,
    kApiGetLoggedFieldText = 128,
    kApiGetLoggedFieldState = 150,
    kApiGetLoggedFieldText2 = 151,
    kApiSuspendOtherProcesses = 443,
    kApiResumeOtherProcesses = 444,
    kApiErrTransactionsRunning = 1001,
};

// 443 and 444: with this value at 272 (the one the framework's gateway sends) the
// data log is closed while the others are paused and opened again when they resume.
inline constexpr uint32_t kApiSuspendWithLog = uint32_t(VEngine::kLogFileMarker);

// 443: waits for the transactions to end (1001 when they do not within the backup's
// transaction time-out, at once when the caller is in one itself), then pauses every
// other process, flushes the cache and, with kApiSuspendWithLog, closes the log; 284 = 1.
// A freeze already under way is left as it is (0). 444 resumes what 443 paused, the
// log opened again when 443 closed it and 272 holds the same value; another freeze is
// not ended by it.

inline constexpr int16_t kLogSwitchAlerts = 211;
inline constexpr uint32_t kApiLogPathRequest = 0x4D4D4D4D; // 'MMMM'

// The copy 124 keeps of the log at `path` whose number is `number`.
std::string LogCopyPath(const std::string& path, uint32_t number);

void StartFreezeApi();
void StopFreezeApi();
