/*
 * Lets a plug-in register a routine and then have it called in a process of its own, either while
 * the engine is frozen or just after the log was switched. ServeBackupTool checks the request and
 * launches the process, whose main function waits for open transactions, calls the routine through
 * CallTool and finishes in EndToolProcess. gToolProcess is set at launch and cleared at the end,
 * so only one such process runs at a time.
 */
#include "data/backup/BackupToolProcesses.h"

#include "app/ProcessEnd.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/services/DatabaseServices.h"
#include "data/backup/Backup.h"
#include "data/backup/DataLog.h"
#include "data/backup/FreezeApi.h"
#include "engine/database/DataFile.h"
#include "engine/records/CacheManager.h"
#include "framework/text/IndexedStrings.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "support/dialogs/AlertDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

SqToolCallback gCallback = nullptr;
int16_t gToolProcess = 0;
// Kept after the process ends, for BackupToolResults, until the next accepted request sets them to
// 0.
int32_t gResults[3] = {};
bool gWantsResults = false;

constexpr int16_t kToolTexts = 3044;

// Writes a length byte and then the characters, cutting the name to fit: 300 bytes into a 256-byte
// field keep 255.
void PutName(uint8_t* out, size_t capacity, const std::string& name)
{
    const size_t n = std::min(name.size(), capacity - 1);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, name.data(), n);
}

// The target must hold 1024 bytes: up to 1023 characters and the final zero.
void PutFolder(char* out, const std::string& folder)
{
    const size_t n = std::min(folder.size(), size_t(1023));
    std::memcpy(out, folder.data(), n);
    out[n] = '\0';
}

// A caller that asked for results gets the code in the first one and no alert is shown.
void Report(int16_t list, int16_t item, int32_t code)
{
    if (gWantsResults) {
        gResults[0] = code;
        return;
    }
    Str255 text = {};
    GetIndexedString(text, list, item);
    if (text[0] != 0)
        AlertDialog(text);
    else
        AlertDialogText("The backup tool's request failed (" + std::to_string(code) + ").");
}

void CallTool(const std::string& logPath)
{
    if (gCallback == nullptr)
        return;
    SqToolBlock block {};
    // Static because the block hands out their addresses, which must not point into this call's
    // stack.
    static int16_t logRef = 0;
    static LogHeader header;
    header = DataLogHeader();
    logRef = DataLogOpen() ? 1 : 0;
    block.logReference = &logRef;
    block.logHeader = &header;
    const fs::path structure = gDatabaseServices.OpenStructurePath();
    PutName(block.structureName, sizeof block.structureName, structure.filename().string());
    PutFolder(block.structureFolder, structure.parent_path().string());
    const fs::path data = DataFileIsOpen() ? fs::path(TheDataFile().mainPath) : fs::path();
    PutName(block.dataName, sizeof block.dataName, data.filename().string());
    PutFolder(block.dataFolder, data.parent_path().string());
    // After a switch this is the closed, renamed log, while the header and reference above
    // describe the log open now.
    const fs::path log = logPath;
    PutName(block.logName, sizeof block.logName, log.filename().string());
    PutFolder(block.logFolder, log.parent_path().string());
    block.one = 1;
    block.logFileReference = logRef;
    for (int i = 0; i < 3; ++i)
        block.results[i] = gWantsResults ? &gResults[i] : nullptr;
    block.kind = 3;
    gCallback(&block);
}

[[noreturn]] void EndToolProcess()
{
    // Cleared first, since nothing after EndCurrentProcess runs.
    gToolProcess = 0;
    CleanUpEndingProcess(CurrentProcessNumber());
    EndCurrentProcess();
}

void FreezeProcessMain()
{
    YieldProcess();
    RequestCacheFlush(true);
    if (WaitForTransactionsToEnd(0)) {
        // Flushed a second time because transactions ending during the wait can leave new changes
        // in the cache. If the wait fails, nothing is frozen and the routine is not called.
        RequestCacheFlush(true);
        FreezeEngine();
        CallTool(DataLogPath());
        ThawEngine();
    }
    EndToolProcess();
}

// The log closed, renamed "<name>.2" and a new one made at its place: 0, 1 the rename
// failed, 3 the new log could not be made (the old name given back).
int16_t SwitchToNewLog(std::string& renamed)
{
    const std::string path = DataLogPath();
    renamed = path + ".2";
    CloseLogFile();
    std::error_code error;
    fs::rename(path, renamed, error);
    if (error) {
        OpenLogFile();
        return 1;
    }
    LogHeader h;
    // The new log starts empty at the current operation, so first and last are equal.
    h.first = h.last = DataFileOperationCounter();
    h.logNumber = DataFileLogNumber() + 1;
    h.stamp = DataFileStamp();
    uint8_t bytes[kLogHeaderBytes];
    EncodeLogHeader(h, bytes);
    bool made = false;
    // The "x" makes the opening fail if a file already has this name, so no existing log is
    // overwritten.
    if (FILE* f = std::fopen(path.c_str(), "wbx")) {
        made = std::fwrite(bytes, 1, kLogHeaderBytes, f) == kLogHeaderBytes;
        // fclose runs even after a short write, and its result counts because buffered bytes may
        // only reach the disk there.
        made = std::fclose(f) == 0 && made;
    }
    if (!made) {
        fs::remove(path, error);
        fs::rename(renamed, path, error);
        OpenLogFile();
        return 3;
    }
    // The data file takes the new number only once the new log is completely written.
    SetDataFileLogNumber(h.logNumber);
    OpenLogFile();
    WriteLogTableMap(true);
    return 0;
}

void LogSwitchProcessMain()
{
    for (int i = 0; i < 5; ++i)
        YieldProcess();
    if (!DataLogOpen()) {
        Report(kToolTexts, 5, kApiToolNoLog);
        EndToolProcess();
    }
    if (!WaitForTransactionsToEnd(0))
        EndToolProcess();
    int16_t failure = 0;
    {
        // The process ends inside EndToolProcess without unwinding: the name goes first.
        std::string renamed;
        failure = SwitchToNewLog(renamed);
        if (failure == 0)
            CallTool(renamed);
    }
    // Failure 1 shows item 2; failure 3 would be item 4 and is held to item 3.
    if (failure != 0)
        Report(kLogSwitchAlerts, int16_t(failure + 1 > 3 ? 3 : failure + 1), failure);
    EndToolProcess();
}

void ServeBackupTool(PluginParamBlock& block)
{
    const int32_t kind = block.GetInt32(kPbArg1);
    // Kind 0 registers the routine, or removes it when the id is 0; kinds 1 (freeze) and 2 (log
    // switch) run it.
    if (kind == 0) {
        const uint32_t id = block.Get<uint32_t>(kPbHandle);
        gCallback = id == 0 ? nullptr
                            : reinterpret_cast<SqToolCallback>(ApiAddressArgument(block, kPbHandle, kSqAddressRoutine));
        return;
    }
    if (kind != 1 && kind != 2)
        return;
    const BackupGlobals& g = TheBackupGlobals();
    if (g.frozen || g.BackupRunning || gCallback == nullptr) {
        block.SetInt16(kPbError, int16_t(kApiToolRefused));
        return;
    }
    if (gToolProcess != 0) {
        block.SetInt16(kPbError, int16_t(kApiToolRunning));
        return;
    }
    // Cleared before the launch, so that the new process never finds an earlier request's results.
    std::fill(std::begin(gResults), std::end(gResults), 0);
    gWantsResults = block.GetInt32(kPbArg2) == 1;
    Str255 name = {};
    GetIndexedString(name, kToolTexts, 3);
    if (name[0] == 0)
        PutName(name, sizeof name, "Backup tool");
    const int16_t n = LaunchProcess(kind == 1 ? FreezeProcessMain : LogSwitchProcessMain, -1, 65536, name, false, -9);
    if (n > 0)
        gToolProcess = n;
    else
        block.SetInt16(kPbError, kApiErrNoMemory);
}

} // namespace

int16_t BackupToolProcessNumber() { return gToolProcess; }
const int32_t* BackupToolResults() { return gResults; }

void StartBackupToolProcesses() { RegisterApiService(kApiBackupTool, ServeBackupTool); }

void StopBackupToolProcesses()
{
    // The service goes first, so no request can come in while the rest is cleared.
    RegisterApiService(kApiBackupTool, nullptr);
    gCallback = nullptr;
    gToolProcess = 0;
}
