/*
 * Serves the plug-in requests that freeze and thaw the engine, switch or choose the data log, and
 * read single fields out of logged records. StartFreezeApi enters the handlers by selector and
 * StopFreezeApi takes them out again; in between, arguments and results travel in the parameter
 * block. The freeze is state shared with backups through TheBackupGlobals(), so a handler refuses
 * to freeze twice and leaves a freeze alone while a backup runs. The order before a freeze is
 * fixed: wait for transactions, flush, freeze, flush again, and only then touch the log.
 */
#include "data/backup/FreezeApi.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/services/DatabaseServices.h"
#include "data/backup/Backup.h"
#include "data/backup/BackupSettings.h"
#include "data/backup/DataLog.h"
#include "engine/database/DataFile.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/NumberTexts.h"
#include "language/runtime/FieldConversion.h"
#include "engine/records/CacheManager.h"
#include "engine/records/Transactions.h"
#include "framework/text/IndexedStrings.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginProcess.h"
#include "toolbox/Memory.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "support/dialogs/AlertDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Thaws on every way out of a freeze that is not handed on.
class FreezeHold {
public:
    FreezeHold() { FreezeEngine(); }
    ~FreezeHold()
    {
        if (held_)
            ThawEngine();
    }
    // A copy would thaw a second time when it is destroyed, so there is exactly one holder for a
    // freeze.
    FreezeHold(const FreezeHold&) = delete;
    FreezeHold& operator=(const FreezeHold&) = delete;
    // After this the destructor does nothing, and whoever received the freeze must end it, here
    // RunFrozenProcess.
    void HandOn() { held_ = false; }

private:
    bool held_ = true;
};

void Copy(char* to, const std::string& from)
{
    // One byte stays reserved for the terminator, so a longer path is cut to kSqPathSize - 1
    // bytes.
    const size_t n = std::min(from.size(), size_t(kSqPathSize - 1));
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// A data file or log that is not open gives an empty path. The test on the log is needed because
// DataLogPath keeps its path after closing.
SqFrozenFiles FrozenFiles()
{
    SqFrozenFiles files {};
    Copy(files.structure, gDatabaseServices.OpenStructurePath());
    Copy(files.data, DataFileIsOpen() ? TheDataFile().mainPath : std::string());
    Copy(files.log, DataLogOpen() ? DataLogPath() : std::string());
    return files;
}

void ShowSwitchAlert(int16_t step)
{
    Str255 text = {};
    GetIndexedString(text, kLogSwitchAlerts, step);
    // A zero length byte means the string list has no text for this step; the fallback then still
    // tells the step number.
    if (text[0] == 0) {
        const std::string fallback = "The data log file could not be switched (step " + std::to_string(step) + ").";
        AlertDialogText(fallback);
        return;
    }
    AlertDialog(text);
}

// A new empty log in place of the one in use, its copy kept beside it: 0, 1 the copy
// could not be made, 3 the new log could not (the old one kept).
int16_t SwitchLog(int32_t* number)
{
    const std::string path = DataLogPath();
    // Read before the cut, which raises the number: the copy has to carry the number of the log it
    // holds, not that of its successor.
    const uint32_t old = DataLogHeader().logNumber;
    std::error_code error;
    // The copy comes first, so a failure here leaves the log in use untouched. A copy already
    // there under the same number is overwritten, which lets a switch that failed at the cut be
    // tried again.
    fs::copy_file(path, LogCopyPath(path, old), fs::copy_options::overwrite_existing, error);
    if (error)
        return 1;
    if (CutLogFile() != 0)
        return 3;
    *number = int32_t(DataLogHeader().logNumber);
    return 0;
}

// The handover from ServeRunFrozen to the process it launches, since RunFrozenProcess takes no
// arguments. There is one slot, so only one launch can be under way.
SqFrozenRoutine gStartingRoutine = nullptr;
SqFrozenFiles gStartingFiles {};

// The process 138 starts: the routine, then the end of the freeze it was handed.
void RunFrozenProcess()
{
    // Taken into locals so that the slot is cleared before the routine runs and the files stay
    // unchanged for as long as it does.
    const SqFrozenRoutine routine = gStartingRoutine;
    const SqFrozenFiles files = gStartingFiles;
    gStartingRoutine = nullptr;
    if (routine)
        routine(&files);
    // The routine may already have ended the freeze through kApiEndFreeze, hence the test before
    // thawing.
    if (TheBackupGlobals().frozen && !TheBackupGlobals().BackupRunning)
        ThawEngine();
}

void ServeRunFrozen(PluginParamBlock& block, bool inProcess)
{
    BackupGlobals& g = TheBackupGlobals();
    // The refusals come before the wait, the flushes and the log switch, so a refused request has
    // changed nothing.
    if (g.frozen || g.BackupRunning || WaitingForTransactions()) {
        block.SetInt16(kPbError, kApiErrFreezing);
        return;
    }
    // The wait below would include the caller's own transaction, which cannot end while the caller
    // waits.
    if (InTransaction()) {
        block.SetInt16(kPbError, kApiErrNoFreeze);
        return;
    }
    const bool newLog = block.GetInt32(kPbArg1) == 1;
    if (newLog && !DataLogOpen()) {
        block.SetInt16(kPbError, kApiErrNoLogFile);
        return;
    }
    auto routine = reinterpret_cast<SqFrozenRoutine>(ApiAddressArgument(block, kPbHandle, kSqAddressRoutine));
    if (routine == nullptr)
        return;
    // With 0 the limit comes from the 'BkTm' setting, and without that setting the wait has no
    // limit.
    if (!WaitForTransactionsToEnd(0)) {
        block.SetInt16(kPbError, kApiErrNoFreeze);
        return;
    }
    // This flush does the bulk of the writing while other processes can still work; the one after
    // the freeze picks up what changed in between and so keeps the frozen time short.
    RequestCacheFlush(true);
    // From here each return thaws through the destructor, unless the freeze is handed on below.
    FreezeHold hold;
    RequestCacheFlush(true);
    if (newLog) {
        int32_t number = 0;
        const int16_t step = SwitchLog(&number);
        // The step, 1 or 3, serves both as the index of the alert text and as the error code
        // handed back.
        if (step != 0) {
            ShowSwitchAlert(step);
            block.SetInt16(kPbError, step);
            return;
        }
        block.SetInt32(kPbArg4, number);
    }
    const SqFrozenFiles files = FrozenFiles();
    // Run directly, the routine has ended before this function returns, so the hold can do the
    // thawing.
    if (!inProcess) {
        routine(&files);
        return;
    }
    uint8_t name[32];
    name[0] = std::min<uint8_t>(block.bytes[kPbText], 31);
    std::memcpy(name + 1, block.bytes + kPbText + 1, name[0]);
    // The sign is dropped, 0 selects 64 KB, and other sizes are rounded down to a multiple of 4:
    // 10003 becomes 10000.
    const int32_t stack = std::abs(block.GetInt32(kPbLong));
    gStartingRoutine = routine;
    gStartingFiles = files;
    const int16_t n = LaunchProcess(RunFrozenProcess, 1, stack == 0 ? 64 * 1024 : stack & ~3, name, false, -9);
    gStartingRoutine = nullptr;
    block.SetInt16(kPbWord, n);
    // A positive number means the process exists and will thaw at its own end. Otherwise the hold
    // keeps the freeze and ends it on return.
    if (n > 0)
        hold.HandOn();
    else
        block.SetInt16(kPbError, kApiErrNoMemory);
}

// Switches the log without a freeze and without an alert; both failing steps come back as the same
// error code.
void ServeStartNewLogFile(PluginParamBlock& block)
{
    if (!DataLogOpen()) {
        block.SetInt16(kPbError, kApiErrNoLogFile);
        return;
    }
    int32_t number = 0;
    const int16_t step = SwitchLog(&number);
    if (step != 0) {
        block.SetInt16(kPbError, kSqErrLogSwitch3);
        return;
    }
    // The raised log number reaches the data file only through a flush, so one is asked for at
    // once.
    RequestCacheFlush(true);
    block.SetInt32(kPbArg4, number);
}

// Ids of the two static buffers below, kept between requests; 0 means not registered yet.
uint32_t headerId = 0, pathId = 0;

// 137: the log's records by id, its name, and its path within the caller's buffer.
void ServeGetLogFile(PluginParamBlock& block)
{
    // Static because the plug-in reads it through its id after this call has returned. Each
    // request refills it, so an id obtained earlier shows the latest path.
    static uint8_t pathRecord[256];
    const std::string path = DataLogPath();
    pathRecord[0] = uint8_t(std::min<size_t>(path.size(), 255));
    std::memcpy(pathRecord + 1, path.data(), pathRecord[0]);
    // One id each while the services stand (a lookup that no longer finds it makes a new one).
    const auto id = [](uint32_t& held, const void* p) {
        if (held == 0 || GatewayIds().Lookup(GatewayIdKind(kSqAddressData), held) != p)
            held = SevenQRegisterAddress(const_cast<void*>(p), kSqAddressData);
        return held;
    };
    // The header as the log file holds it.
    static uint8_t header[kLogHeaderBytes];
    EncodeLogHeader(DataLogHeader(), header);
    block.Set<uint32_t>(kPbHandle, id(headerId, header));
    block.Set<uint32_t>(kPbArg1, id(pathId, pathRecord));
    const std::string name = fs::path(path).filename().string();
    uint8_t p[41] = { uint8_t(std::min<size_t>(name.size(), 40)) };
    std::memcpy(p + 1, name.data(), p[0]);
    block.SetPString(kPbText, p, 40);
    if (block.Get<uint32_t>(kPbArg2) != kApiLogPathRequest)
        return;
    void* buffer = ApiAddressArgument(block, kPbArg3, kSqAddressData);
    if (buffer == nullptr)
        return;
    // The size the caller states is limited to the real size of its block, so a statement of 1000
    // for a 256-byte block counts as 256.
    const int32_t size = std::min(block.GetInt32(kPbArg4), TbPtrGetSize(static_cast<Ptr>(buffer)));
    PutBoundedPath(path, static_cast<char*>(buffer), size);
    // The full length goes back even when the buffer was smaller, so the caller can tell that the
    // path did not fit.
    block.SetInt32(kPbArg4, int32_t(path.size()));
}

// The file named at 10 in the structure's folder; empty (with -37 in the block) for
// a name that would reach outside it.
std::string LogFileNamed(PluginParamBlock& block)
{
    const std::string name(reinterpret_cast<const char*>(block.bytes + kPbText + 1), block.bytes[kPbText]);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos
        || name.find('\0') != std::string::npos) {
        block.SetInt16(kPbError, kApiErrBadName);
        return std::string();
    }
    return (fs::path(gDatabaseServices.OpenStructurePath()).parent_path() / name).string();
}

void ServeSetLogFile(PluginParamBlock& block)
{
    // The name is checked before the open log is stopped, so a bad name leaves that log in use.
    const std::string path = LogFileNamed(block);
    if (path.empty())
        return;
    if (DataLogOpen())
        StopLogFile();
    block.SetInt16(kPbError, SelectLogFile(path));
}

void ServeChangeLogFile(PluginParamBlock& block)
{
    const int32_t request = block.GetInt32(kPbArg1);
    int16_t result = 0;
    // Request 0 only stops the log and selects no other; the name in the block is not looked at.
    if (request == 0) {
        if (DataLogOpen())
            StopLogFile();
    } else {
        const std::string path = LogFileNamed(block);
        if (path.empty())
            return;
        if (DataLogOpen())
            StopLogFile();
        result = SelectLogFile(path);
    }
    block.SetInt32(kPbArg1, result);
    block.SetInt16(kPbError, result);
}

// 128, 150, 151: the record image of a log entry, unpacked for the entry's table
// without becoming anyone's current record. The image travels in its stored form (an
// unpacked image holds the host's own addresses, which no plug-in hands back).
struct LoggedRecord {
    // Owns the unpacked image and disposes of it on every way out. Pass it by reference, as a copy
    // would dispose of the same image twice.
    int16_t table = 0;
    Handle image = nullptr;
    ~LoggedRecord()
    {
        if (image != nullptr)
            DisposeRecordBuffer(image);
    }
};

bool UnpackLogged(PluginParamBlock& block, LoggedRecord& out)
{
    Handle stored = ApiHandleArgument(block, kPbHandle);
    void* header = stored ? ApiAddressArgument(block, kPbArg1, kSqAddressData) : nullptr;
    if (header == nullptr)
        return false;
    // The table number is read from bytes 18 and 19, so a block shorter than an entry header is
    // refused first.
    if (TbPtrGetSize(static_cast<Ptr>(header)) < kLogEntryHeaderBytes) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return false;
    }
    // The entry header as the log file holds it: the table, big-endian, at 18.
    const uint8_t* h = static_cast<const uint8_t*>(header);
    // High byte first: 01 02 gives table 258.
    out.table = int16_t(uint16_t(h[18]) << 8 | h[19]);
    const TableEntry* table = TableEntryOf(out.table);
    if (table == nullptr) {
        block.SetInt16(kPbError, kApiErrBadTable);
        return false;
    }
    OSErr err = LoadRecordStream(*stored, TbHandleGetSize(stored), 0);
    if (err == noErr)
        err = DecodeRecord(table->fieldArray, &out.image, -1, out.table, 0);
    // Released before the error is looked at, so a failed load or decode does not leave the stream
    // behind.
    ReleaseRecordStream();
    if (err != noErr || out.image == nullptr) {
        block.SetInt16(kPbError, err != noErr ? int16_t(err) : int16_t(kApiErrNoMemory));
        return false;
    }
    // Field numbers start at 1. The image already belongs to the caller's LoggedRecord at this
    // point, so returning false here still frees it.
    const int32_t field = block.GetInt32(kPbArg2);
    if (field < 1 || field > FieldArrayCount(table->fieldArray)) {
        block.SetInt16(kPbError, kApiErrBadField);
        return false;
    }
    return true;
}

void ServeLoggedFieldText(PluginParamBlock& block)
{
    LoggedRecord r;
    if (!UnpackLogged(block, r))
        return;
    const int16_t field = int16_t(block.GetInt32(kPbArg2));
    FieldValue value;
    ConvertFieldValue(r.table, r.image, field, value);
    uint8_t text[256] = {};
    switch (value.type) {
    case kFieldAlpha:
        // The added 1 is for the length byte: a text of 12 characters copies 13 bytes.
        std::memcpy(text, value.alpha, size_t(std::min<uint8_t>(value.alpha[0], 80)) + 1);
        break;
    case kFieldRealValue:
        FormatNumber(&value.real, text, false);
        break;
    case kFieldIntegerValue:
    case kFieldLongValue: {
        const double n = value.type == kFieldIntegerValue ? value.word : value.longValue;
        FormatNumber(&n, text, false);
        break;
    }
    case kFieldDateValue:
        DateToString(DateRecord { value.day, value.month, value.year }, text, 4);
        break;
    case kFieldTimeValue:
        TimeToString(value.longValue, text, 1);
        break;
    case kFieldTextValue:
    case kFieldPicture: {
        std::vector<uint8_t> bytes;
        GetRecordFieldBytes(r.image, field, bytes);
        // An empty field still gets a handle, of size 0, and the copy is skipped.
        Handle h = TbHandleNew(int32_t(bytes.size()));
        if (h == nullptr) {
            block.SetInt16(kPbError, kApiErrNoMemory);
            return;
        }
        if (!bytes.empty())
            std::memcpy(*h, bytes.data(), bytes.size());
        block.SetHandle(kPbValueHandle, h);
        // The length slot is a signed 16-bit number: 32767 is passed as it is, 32768 and above
        // give -1, and the size must then be taken from the handle.
        block.SetInt16(kPbValueLength, bytes.size() < 32768 ? int16_t(bytes.size()) : int16_t(-1));
        break;
    }
    default:
        break;
    }
    // Stays empty for text and pictures, whose content went into the handle, and for types not
    // converted above.
    block.SetPString(kPbText2, text, 80);
}

void ServeLoggedFieldState(PluginParamBlock& block)
{
    LoggedRecord r;
    if (!UnpackLogged(block, r))
        return;
    const int16_t field = int16_t(block.GetInt32(kPbArg2));
    // The field was checked against the table, but the image may hold fewer fields: field 12 of a
    // 10-field image gives 0. Entries count from 0, so field 3 reads the first byte at twice
    // kFieldEntrySize.
    block.SetInt32(kPbArg3, field <= ImageFieldCount(r.image) ? ImageEntriesAt(r.image)[kFieldEntrySize * (field - 1)] : 0);
}

} // namespace

std::string LogCopyPath(const std::string& path, uint32_t number)
{
    const fs::path p(path);
    char digits[16];
    // At least four digits: log 7 of "Sales.7QL" becomes "Sales-0007.7QL", while 12345 keeps its
    // five digits.
    std::snprintf(digits, sizeof digits, "-%04u", unsigned(number));
    return (p.parent_path() / (p.stem().string() + digits + p.extension().string())).string();
}

namespace {

// What 443 did, for 444 to undo: only a freeze it made, only a log it closed.
struct Suspension {
    bool frozen = false;
    bool logClosed = false;
};
Suspension gSuspension;

void ServeSuspendOtherProcesses(PluginParamBlock& block)
{
    BackupGlobals& g = TheBackupGlobals();
    // Set before any test, so it goes back on refusals as well.
    block.SetInt32(kPbArg4, 1);
    // Returns with gSuspension unchanged, so a freeze made by someone else is not recorded as one
    // for 444 to undo.
    if (g.frozen || g.BackupRunning)
        return;
    const bool withLog = block.Get<uint32_t>(kPbArg1) == kApiSuspendWithLog;
    // The limit is 180 seconds without backup settings. It is raised to at least 1 below, because
    // 0 would make the wait use the 'BkTm' setting or no limit at all.
    const int32_t seconds = BackupSettingsExist() ? TheBackupSettings().TransactionTimeout : 180;
    // The caller's own transaction cannot end while it waits.
    if (InTransaction() || !WaitForTransactionsToEnd(std::max(1, seconds))) {
        block.SetInt16(kPbError, kApiErrTransactionsRunning);
        return;
    }
    RequestCacheFlush(true);
    FreezeEngine();
    RequestCacheFlush(true);
    gSuspension.frozen = true;
    // Recorded before closing, since DataLogOpen no longer tells afterwards. The log closes after
    // the second flush, so that flush can still be logged.
    gSuspension.logClosed = withLog && DataLogOpen();
    if (gSuspension.logClosed)
        CloseLogFile();
}

void ServeResumeOtherProcesses(PluginParamBlock& block)
{
    if (!gSuspension.frozen)
        return;
    // Reopened before the thaw, so other processes do not resume changing data while the log is
    // closed. The caller must ask for the log here too, otherwise it stays closed.
    if (gSuspension.logClosed && block.Get<uint32_t>(kPbArg1) == kApiSuspendWithLog)
        OpenLogFile();
    // Cleared so that a second resume does nothing.
    gSuspension = Suspension();
    if (TheBackupGlobals().frozen && !TheBackupGlobals().BackupRunning)
        ThawEngine();
}

} // namespace

void StartFreezeApi()
{
    RegisterApiService(kApiSuspendOtherProcesses, ServeSuspendOtherProcesses);
    RegisterApiService(kApiResumeOtherProcesses, ServeResumeOtherProcesses);
    RegisterApiService(kApiRunFrozen, [](PluginParamBlock& b) { ServeRunFrozen(b, false); });
    RegisterApiService(kApiRunFrozenInProcess, [](PluginParamBlock& b) { ServeRunFrozen(b, true); });
    RegisterApiService(kApiStartNewLogFile, ServeStartNewLogFile);
    RegisterApiService(kApiGetLogFile, ServeGetLogFile);
    RegisterApiService(kApiGetLoggedFieldText, ServeLoggedFieldText);
    RegisterApiService(kApiGetLoggedFieldText2, ServeLoggedFieldText);
    RegisterApiService(kApiGetLoggedFieldState, ServeLoggedFieldState);
    RegisterApiService(kApiSetLogFile, ServeSetLogFile);
    RegisterApiService(kApiChangeLogFile, ServeChangeLogFile);
    // Ends a freeze whichever request made it, except while a backup runs.
    RegisterApiService(kApiEndFreeze, [](PluginParamBlock&) {
        if (TheBackupGlobals().frozen && !TheBackupGlobals().BackupRunning)
            ThawEngine();
    });
    RegisterApiService(kApiIsFrozen, [](PluginParamBlock& b) { b.SetInt32(kPbArg1, TheBackupGlobals().frozen || TheBackupGlobals().BackupRunning ? 1 : 0); });
}

void StopFreezeApi()
{
    // Zeroing the ids makes the next ServeGetLogFile register its buffers anew instead of using
    // retired ids.
    for (uint32_t* id : { &headerId, &pathId }) {
        if (*id != 0)
            SevenQRetireAddress(*id);
        *id = 0;
    }
    // Only forgets the suspension; it neither thaws the engine nor reopens the log.
    gSuspension = Suspension();
    // Must list the same selectors as StartFreezeApi, or a handler would stay registered after the
    // stop.
    for (int16_t selector : { kApiSuspendOtherProcesses, kApiResumeOtherProcesses, kApiRunFrozen, kApiRunFrozenInProcess, kApiStartNewLogFile, kApiEndFreeze, kApiIsFrozen,
                              kApiGetLogFile, kApiSetLogFile, kApiChangeLogFile, kApiGetLoggedFieldText,
                              kApiGetLoggedFieldText2, kApiGetLoggedFieldState })
        RegisterApiService(selector, nullptr);
}
