// The language's backup commands: 887 runs a backup and waits for it (OK tells how it
// ended); 888 and 889 report on the last backup and on the last restore at opening
// (selector, first variable, second variable); 918 runs the open-database chooser and
// answers its result (1 cancelled, 2 open, 3 create).
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdBackup = 887;
inline constexpr int16_t kCmdBackupInfo = 888;
inline constexpr int16_t kCmdRestoreInfo = 889;
inline constexpr int16_t kCmdChooseDatabase = 918;

void RegisterBackupCommands();
void UnregisterBackupCommands();
