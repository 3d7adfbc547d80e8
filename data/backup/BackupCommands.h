// The language's backup commands: 887 runs a backup and waits for it (OK tells how it
// ended); 888 and 889 report on the last backup and on the last restore at opening
// (selector, first variable, second variable).
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdBackup = 887;
inline constexpr int16_t kCmdBackupInfo = 888;
inline constexpr int16_t kCmdRestoreInfo = 889;

void RegisterBackupCommands();
void UnregisterBackupCommands();
