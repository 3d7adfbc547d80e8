// The operations on a data log that belong to backup and restore: the replay of the
// operations a restored data file lacks, cutting a log back to an operation, and the
// cancel entry of the action stacks.
#pragma once

#include "data/backup/DataLog.h"

#include <cstdint>
#include <string>

inline constexpr int32_t kReplayFlushEntries = 100000;
inline constexpr int64_t kReplayFlushBytes = 10485760;

// The rollback limit of a restore (the restore mode pair): 0 none.
uint64_t& RestoreRollbackLimit();

// The log at the log's path replayed into the open data from the data's operation
// counter + 1 up to the rollback limit (when set) or the log's last operation, each
// entry through the action stacks (IntegrateLogEntry): 0, the reader's error (with
// checkErrors, nothing applied) or 220 when an entry could not be had, stacked or
// applied. A transaction the log leaves open is cancelled and, when the replay
// reached the log's end, closed there by a cancel entry the data count too.
int16_t IntegrateLogFile(const LogHeader& header, bool checkErrors);
// The same for the log at `path` up to `last` (0: its own last operation); a log of
// another data file (its stamp) is refused with 220.
int16_t IntegrateLogFileAt(const std::string& path, uint64_t last, bool checkErrors);
// How many entries the last replay applied (transaction steps included).
uint64_t LastReplayApplied();

// One logged change (operation 1 or 3: the record's stored form, 2: deleted) applied
// to the open data the way the replay applies it: neither logged nor counted again,
// triggers held. True when applied; otherwise the engine's error is pending.
bool ApplyLoggedChange(uint8_t operation, int16_t table, int32_t record, const uint8_t* data, uint32_t length);

// The log at `path` cut right after the entry of operation `number`, its header
// counting what is left: 0, or the reader's error (220 when that entry is not there).
int32_t CutLogAt(const std::string& path, uint64_t number);

// Appends the operation-6 entry of cancelled actions (the value in its process field
// and its data) to the log at `path`, which must not be the log in use; the header
// counts one more entry and one more operation: 0 or a file error.
int16_t AppendCancelEntry(const std::string& path, int16_t value);
