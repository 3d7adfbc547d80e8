// Plug-in selector 160: an outside backup tool has the database frozen while it copies
// the files (kind 1), or the data log switched to a fresh file so that it can archive
// the old one, kept as "<log>.2" (kind 2). Each request runs in a process of its own
// that calls the tool's callback at its critical moment.
//
//  160  kind at 272. Kind 0 registers the tool's callback (its routine id at 266, an
//       SqToolCallback; 0 takes it back). Kinds 1 and 2: -2 while the database is
//       frozen or a backup runs, or while no callback is registered (nobody would end
//       the freeze); -1 while a tool process runs; else the process is launched and
//       the answer is 0. 276 = 1 asks for results: the codes go into the block's
//       result cells instead of alerts.
#pragma once

#include <cstdint>

inline constexpr int16_t kApiBackupTool = 160;
inline constexpr int32_t kApiToolRefused = -2;
inline constexpr int32_t kApiToolRunning = -1;
inline constexpr int32_t kApiToolNoLog = -9953;

struct SqToolBlock {
    int16_t* logReference;
    void* logHeader;
    uint8_t structureName[81];
    char structureFolder[1024];
    uint8_t dataName[81];
    char dataFolder[1024];
    uint8_t logName[41];
    char logFolder[1024];
    int16_t engineValues[3];
    int16_t one;
    int16_t logFileReference;
    int32_t* results[3];
    void* messageRoutine;
    int16_t kind;
};
using SqToolCallback = void (*)(SqToolBlock* block);

// The process number of the running tool process (0 none) and the result cells.
int16_t BackupToolProcessNumber();
const int32_t* BackupToolResults();

void StartBackupToolProcesses();
void StopBackupToolProcesses();
