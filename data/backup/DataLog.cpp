/*
 * Keeps the log of a data file's operations and decides at opening whether a log still fits its
 * data. Three values tie the two together: the stamp, the log number and the operation counter,
 * all held both in the log header and in the data file. The engine reaches the code through the
 * tables StartDataLog fills: it counts an operation, then has entries appended, and each entry
 * also rewrites the header. Opening goes through OpenLogFile, OpenExistingLog and CheckLogFile,
 * which may replay the log or cut it. All of them share the one LogState, where a reference of 0
 * means that no log is in use.
 */
#include "data/backup/DataLog.h"
#include "data/backup/LogFileCommand.h"

#include "data/backup/Backup.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/VSecurityManager.h"
#include "engine/database/DataFile.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/Transactions.h"
#include "engine/services/DataFileDialogServices.h"
#include "engine/services/EngineServices.h"
#include "framework/core/VSystem.h"
#include "host/DialogProvider.h"
#include "language/runtime/DocumentSelection.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/PseudoResources.h"
#include "toolbox/Clock.h"
#include "toolbox/Events.h"
#include "toolbox/Files.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStrType = 0x53545220;    // 'STR '
constexpr uint32_t kNamesType = 0x574E3751;  // 'WN7Q'
constexpr uint32_t kLogFileType = 0x394C4F47; // '9LOG'
constexpr int16_t kFieldTableTemplate = 13;
constexpr int32_t kNameRecordBytes = 32;
const std::string kCreateMarker = "\xC5\xA9\xC4";
const std::string kOpenMarker = "\xC5\xA9\xD7";

struct LogState {
    int16_t ref = 0;
    std::string path; // the log file's path, kept after closing
    uint32_t lastRestore = 0; // clock seconds of the last integration at an open, 0 none
    // Set by CheckLogFile after a replay; a new log chosen instead of the replay leaves it alone.
    LogHeader header;
    uint32_t lastFlushTicks = 0;
    bool failed = false; // a write failed: told once, until a log is opened again
    uint32_t syncs = 0;
};

LogState& State()
{
    static LogState state;
    return state;
}

// The log is written high byte first whatever the host's order: 0x01020304 becomes 01 02 03 04.
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool Suspended()
{
    // Code running outside a process has no suspension to ask about, so the process number is
    // tested first.
    return CurrentProcessNumber() > 0 && CurrentEngineProcess().logSuspension == -1;
}

void Tell(int16_t item) { gDataFileDialogs.Report(171, item, ""); }

void SyncLog()
{
    int fd = TbFileNativeHandle(State().ref);
    if (fd >= 0)
        (void)fsync(fd);
    // Restarts the interval after which WriteLogEntry syncs again.
    State().lastFlushTicks = TbTicksGet();
    State().syncs += 1;
}

OSErr WriteAt(int16_t ref, int32_t position, const void* bytes, int32_t count)
{
    if (OSErr e = TbFileSetPosition(ref, kTbFromStart, position); e != noErr)
        return e;
    int32_t n = count;
    OSErr e = TbFileWrite(ref, &n, bytes);
    // A write that reports success but stored fewer bytes counts as an I/O error, so callers need
    // to test only the result.
    return e == noErr && n != count ? OSErr(-36) : e;
}

OSErr WriteHeader(int16_t ref, const LogHeader& h)
{
    uint8_t bytes[kLogHeaderBytes];
    EncodeLogHeader(h, bytes);
    return WriteAt(ref, 0, bytes, kLogHeaderBytes);
}

// A write that failed ends logging: told once, the log closed and marked stopped, so
// that the next counted change gives the data a new stamp and no later check takes
// this log for one in step.
void LogWriteFailed()
{
    LogState& s = State();
    // Closed directly, not through CloseLogFile, which would try to write a closing entry to the
    // file that has just failed.
    if (s.ref != 0)
        TbFileClose(s.ref);
    s.ref = 0;
    SetDataFileLogStopped(true);
    if (!s.failed) {
        s.failed = true;
        gDataFileDialogs.Report(0, 0, "The data log could not be written: logging has stopped.");
    }
}

// Appends bytes at the end of the log; false (logging stopped) on failure.
bool Append(const void* bytes, int32_t count)
{
    if (count <= 0)
        return true;
    int16_t ref = State().ref;
    int32_t end = 0;
    // Appended bytes extend the entry WriteLogEntry wrote last: they change neither the entry
    // count nor lastEntry in the header. The caller makes sure beforehand that a log is open.
    if (TbFileGetSize(ref, &end) != noErr || WriteAt(ref, end, bytes, count) != noErr) {
        LogWriteFailed();
        return false;
    }
    return true;
}

// The structure's resource file current while `body` runs.
template <class Body>
auto InStructure(Body body)
{
    const int16_t previous = PseudoCurResFile();
    const int16_t ref = TheDatabaseContext().structureRef;
    if (ref > 0)
        PseudoUseResFile(ref);
    // The result is held while the former resource file is made current again, so a body has to
    // return a value even when nobody needs it.
    auto result = body();
    if (ref > 0 && previous > 0)
        PseudoUseResFile(previous);
    return result;
}

std::string StoredLogPath()
{
    return InStructure([] {
        Handle h = PseudoGet1Resource(kStrType, kLogPathResourceId);
        if (h == nullptr || TbHandleGetSize(h) < 1)
            return std::string();
        const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
        // The length byte is not taken at its word: a 21-byte resource that claims 40 characters
        // yields the 20 it can hold.
        const int32_t length = std::min<int32_t>(b[0], TbHandleGetSize(h) - 1);
        return std::string(reinterpret_cast<const char*>(b + 1), size_t(length));
    });
}

void StoreLogPath(const std::string& path)
{
    InStructure([&] {
        // The old resource goes first in any case, so an empty path simply leaves none stored. The
        // length byte limits a stored path to 255 bytes.
        if (Handle old = PseudoGet1Resource(kStrType, kLogPathResourceId))
            PseudoRemoveResource(old);
        if (!path.empty() && path.size() < 256) {
            Handle h = TbHandleNew(int32_t(path.size() + 1));
            if (h != nullptr) {
                uint8_t* b = reinterpret_cast<uint8_t*>(*h);
                b[0] = uint8_t(path.size());
                std::memcpy(b + 1, path.data(), path.size());
                // Once added, the handle belongs to the resource file; only after a failed add is
                // it still ours to dispose of.
                if (PseudoAddResource(h, kStrType, kLogPathResourceId) != noErr)
                    TbHandleDispose(h);
            }
        }
        if (TheDatabaseContext().structureRef > 0)
            PseudoUpdateResFile(TheDatabaseContext().structureRef);
        return 0;
    });
}

// The data file's log words changed: written now by a flush of their own.
void FlushLogState()
{
    // Without a change to the data file's directory there is nothing to write, so callers may call
    // this after failures too.
    if (!DataFileIsOpen() || !TheDataFile().directoryChanged)
        return;
    MarkCacheDirty();
    RequestCacheFlush(true);
}

std::string StructureFolder()
{
    return fs::path(TheDatabaseContext().structurePath).parent_path().string();
}

std::string Resolve(const std::string& path)
{
    // A relative path counts from the structure's folder, not from the working directory:
    // "logs/../a.7QL" beside /db/Stock becomes /db/a.7QL.
    fs::path p(path);
    if (p.is_relative())
        p = fs::path(StructureFolder()) / p;
    return p.lexically_normal().string();
}

// Closes the log in use, marks the data as unlogged and has that flushed.
void EndLogInUse()
{
    CloseLogFile();
    SetDataFileLogStopped(true);
}

// A new log at `path`: only while the data are as their last full backup left them.
int16_t StartNewLog(const std::string& path)
{
    // Callers turn kLogNotAllowed into message 13; the other failures come back as file errors.
    if (!DataFileBackupState())
        return kLogNotAllowed;
    // A new file under a temporary name, renamed over the old one only once its header
    // is on disk: a failure leaves whatever was there.
    const std::string temporary = path + ".new";
    // O_TRUNC empties a temporary file that an earlier, interrupted attempt may have left.
    int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == ENOENT ? OSErr(-120) : OSErr(-36);
    ::close(fd);
    int16_t ref = 0;
    if (OSErr e = TbFileOpenByName(temporary.c_str(), kTbPermReadWrite, &ref); e != noErr) {
        ::unlink(temporary.c_str());
        return e;
    }
    LogHeader h;
    // An empty log starts in step with the data: with the counter at 500, first and last are both
    // 500, which is the equality CheckLogFile looks for.
    h.first = h.last = DataFileOperationCounter();
    h.logNumber = DataFileLogNumber() + 1;
    h.stamp = DataFileStamp();
    if (OSErr e = WriteHeader(ref, h); e != noErr) {
        TbFileClose(ref);
        ::unlink(temporary.c_str());
        return e;
    }
    // The sync has to come before the rename, or the final name could point at a header that never
    // reached the disk.
    if (int nfd = TbFileNativeHandle(ref); nfd >= 0)
        (void)fsync(nfd);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        TbFileClose(ref);
        ::unlink(temporary.c_str());
        return -36;
    }
    // Only now, with the new file in place, is the former log ended. Its closing entry does not
    // move the operation counter, so the new header still matches. The stopped flag this sets is
    // cleared by the callers once they see success.
    EndLogInUse();
    SetDataFileLogNumber(h.logNumber);
    LogState& s = State();
    s.ref = ref;
    s.path = path;
    s.header = h;
    s.failed = false;
    s.lastFlushTicks = TbTicksGet();
    return noErr;
}

int16_t OpenExistingLog(const std::string& path);

int16_t CutLog()
{
    LogState& s = State();
    const std::string path = s.path;
    // With no log file there is nothing to cut, and that counts as success.
    if (path.empty() || !fs::exists(path))
        return noErr;
    const bool wasOpen = s.ref != 0;
    if (wasOpen)
        CloseLogFile();
    const std::string old = path + ".old";
    // The full log is put aside under a second name until the new one is on disk, so that a
    // failure can rename it back. An earlier file of that name is replaced.
    if (::rename(path.c_str(), old.c_str()) != 0)
        return -36;
    const uint32_t number = DataFileLogNumber() + 1;
    int16_t result = noErr;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        result = -36;
    } else {
        LogHeader h;
        h.first = h.last = DataFileOperationCounter();
        h.logNumber = number;
        h.stamp = DataFileStamp();
        uint8_t bytes[kLogHeaderBytes];
        EncodeLogHeader(h, bytes);
        if (::pwrite(fd, bytes, kLogHeaderBytes, 0) != kLogHeaderBytes || ::fsync(fd) != 0)
            result = -36;
        ::close(fd);
        if (result == noErr)
            s.header = h;
    }
    if (result != noErr) {
        ::unlink(path.c_str());
        ::rename(old.c_str(), path.c_str());
        return result;
    }
    ::unlink(old.c_str());
    // The number has to be raised before the log is opened again: CheckLogFile refuses a log whose
    // number differs from the data file's.
    SetDataFileLogNumber(number);
    if (wasOpen)
        OpenExistingLog(path);
    return noErr;
}


// An existing log at `path`, checked against the data: 0 and it is the log in use.
int16_t OpenExistingLog(const std::string& path)
{
    int16_t ref = 0;
    if (OSErr e = TbFileOpenByName(path.c_str(), kTbPermReadWrite, &ref); e != noErr)
        return e;
    uint8_t bytes[kLogHeaderBytes];
    int32_t count = kLogHeaderBytes;
    if (TbFileSetPosition(ref, kTbFromStart, 0) != noErr || TbFileRead(ref, &count, bytes) != noErr ||
        count != kLogHeaderBytes) {
        TbFileClose(ref);
        Tell(11); // too short to be a log: not this data file's
        return 1;
    }
    LogHeader h = DecodeLogHeader(bytes);
    // The integration the check may start reads the log at its path.
    State().path = path;
    // The check may close the file to let an integration read it, and then either opens it again
    // or leaves the reference at 0. Hence the reference is passed by address and tested before it
    // is closed here.
    if (CheckLogFile(&ref, &h) != 0) {
        if (ref != 0)
            TbFileClose(ref);
        return 1;
    }
    // The log in use is closed only after the other one has passed the check, so a refused file
    // does not end logging.
    if (State().ref != 0 && State().ref != ref)
        CloseLogFile();
    LogState& s = State();
    s.ref = ref;
    s.path = path;
    s.header = h;
    s.failed = false;
    s.lastFlushTicks = TbTicksGet();
    return noErr;
}

// The field block of a field array, then those of its subtables.
bool WriteFieldBlock(Handle fieldArray)
{
    // A missing or too short array is still written, as a count of 0, so that a reader finds one
    // block per table.
    if (fieldArray == nullptr || TbHandleGetSize(fieldArray) < kFieldArrayHeader)
        return Append("\0\0", 2);
    const uint8_t* fa = reinterpret_cast<const uint8_t*>(*fieldArray);
    int16_t fields = 0;
    std::memcpy(&fields, fa + kFaFieldCount, 2);
    if (fields < 0)
        fields = 0;
    const int32_t size = std::min<int32_t>(TbHandleGetSize(fieldArray), kFieldArrayHeader + kFieldDescriptorSize * fields);
    // The count follows what the handle really holds: an array that claims 10 fields but has room
    // for 7 is written as 7.
    fields = int16_t((size - kFieldArrayHeader) / kFieldDescriptorSize);
    // The byte swap works in place, so it is given a copy; the engine goes on using its own array.
    std::vector<uint8_t> copy(fa, fa + size);
    std::vector<Handle> subtables;
    for (int16_t f = 0; f < fields; ++f) {
        const uint8_t* d = copy.data() + kFieldArrayHeader + f * kFieldDescriptorSize;
        if (d[kFdType] == 7) {
            uint32_t handle = 0;
            // Subtable handles are gathered before the swap, which would turn their bytes around.
            // They are stored in 32 bits and widened to a pointer here.
            std::memcpy(&handle, d + kFdSubtable, 4);
            subtables.push_back(reinterpret_cast<Handle>(uintptr_t(handle)));
        }
    }
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    SwapBackByTemplate(kFieldTableTemplate, copy.data(), 0, nullptr, int32_t(copy.size()));
#endif
    uint8_t count[2];
    Put16(count, uint16_t(fields));
    if (!Append(count, 2) || !Append(copy.data(), int32_t(copy.size())))
        return false;
    // A table's own block comes first, then each subtable's in field order, with the subtables
    // below it right behind. A reader has to follow the same order.
    for (Handle sub : subtables)
        if (!WriteFieldBlock(sub))
            return false;
    return true;
}

} // namespace

int16_t CutLogFile() { return CutLog(); }

void UncutLogNumber()
{
    // Takes back the step CutLog made in the data file's number and leaves the log file alone. The
    // test keeps the number from going below 0.
    if (DataFileLogNumber() > 0)
        SetDataFileLogNumber(DataFileLogNumber() - 1);
}

void EncodeLogHeader(const LogHeader& h, uint8_t out[kLogHeaderBytes])
{
    // The 64-bit counters are split into two words, high word first, and last comes before first.
    // A last of 0x100000002 is written as 00000001 at offset 8 and 00000002 at offset 12.
    // DecodeLogHeader must mirror any change here.
    Put32(out + 0, h.entries);
    Put32(out + 4, h.reserved);
    Put32(out + 8, uint32_t(h.last >> 32));
    Put32(out + 12, uint32_t(h.last));
    Put32(out + 16, uint32_t(h.first >> 32));
    Put32(out + 20, uint32_t(h.first));
    Put32(out + 24, h.logNumber);
    Put32(out + 28, h.stamp);
    Put32(out + 32, h.lastEntry);
}

LogHeader DecodeLogHeader(const uint8_t in[kLogHeaderBytes])
{
    LogHeader h;
    h.entries = Get32(in);
    h.reserved = Get32(in + 4);
    // Widened before the shift: moving a 32-bit value by 32 places is undefined.
    h.last = uint64_t(Get32(in + 8)) << 32 | Get32(in + 12);
    h.first = uint64_t(Get32(in + 16)) << 32 | Get32(in + 20);
    h.logNumber = Get32(in + 24);
    h.stamp = Get32(in + 28);
    h.lastEntry = Get32(in + 32);
    return h;
}

DataLogLaterServices& TheDataLogLater()
{
    static DataLogLaterServices services;
    return services;
}

bool DataLogOpen() { return State().ref != 0; }
const std::string& DataLogPath() { return State().path; }
// Records the path and opens nothing; the two markers of SelectLogFile work on the path set here.
void SetDataLogPath(const std::string& path) { State().path = path; }
const LogHeader& DataLogHeader() { return State().header; }
uint32_t DataLogVolumeFlushes() { return State().syncs; }

void CountLoggedOperation()
{
    // A suspended process neither counts nor logs, so counter and log stay in step. WriteLogEntry
    // makes the same test.
    if (!DataFileIsOpen() || Suspended())
        return;
    // Changes made while no log records them: an older log no longer matches.
    if (State().ref == 0 && DataFileLogStopped()) {
        static std::random_device random;
        uint32_t stamp = 0;
        // Drawn again until it differs from the present stamp, since an equal one would let the
        // outdated log pass the check.
        do
            stamp = random();
        while (stamp == DataFileStamp());
        SetDataFileStamp(stamp);
        // Clearing the flag limits this to the first change: those that follow keep the new stamp.
        SetDataFileLogStopped(false);
    }
    // A change since the last backup: no new log may start until the next one.
    if (DataFileBackupState() && State().ref == 0)
        SetDataFileBackupState(false);
    // WriteLogEntry copies this counter into the header, so an operation has to be counted before
    // its entry is written.
    SetDataFileOperationCounter(DataFileOperationCounter() + 1);
    // The counter goes out with the next flush even when no record changed (an empty
    // transaction): else the next open finds the log ahead of the data.
    MarkCacheDirty();
}

void WriteLogEntry(uint8_t operation, const void* data, uint32_t length, int16_t table, int32_t record)
{
    LogState& s = State();
    if (s.ref == 0 || Suspended())
        return;
    int32_t end = 0;
    if (TbFileGetSize(s.ref, &end) != noErr) {
        LogWriteFailed();
        return;
    }
    // The changes are made to a copy. The state takes it over only after both writes succeed, so
    // it does not count an entry that failed.
    LogHeader h = s.header;
    h.lastEntry = uint32_t(end);
    h.entries += 1;
    h.last = DataFileOperationCounter();
    // Work outside a process is logged with process 0 and user 0.
    const int16_t process = CurrentProcessNumber() > 0 ? CurrentProcessNumber() : 0;
    int16_t user = 0;
    if (process != 0)
        if (VSecurityManager* m = TheSecurityManager())
            user = m->CurrentUserNumber();
    // Cleared first, so that the bytes no field covers, such as byte 9, are written as 0. The
    // numbers are stored high byte first.
    uint8_t entry[kLogEntryHeaderBytes] = {};
    Put32(entry + 0, kLogEntryMarker);
    Put32(entry + 4, TbClockGet());
    entry[8] = operation;
    Put16(entry + 10, uint16_t(process));
    Put16(entry + 12, uint16_t(user));
    Put32(entry + 14, uint32_t(record));
    Put16(entry + 18, uint16_t(table));
    Put32(entry + 20, length);
    std::vector<uint8_t> bytes(entry, entry + kLogEntryHeaderBytes);
    if (length > 0 && data != nullptr)
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    // The entry goes before the header: if its write fails, the header in the file still describes
    // only what was there before.
    if (WriteAt(s.ref, end, bytes.data(), int32_t(bytes.size())) != noErr || WriteHeader(s.ref, h) != noErr) {
        LogWriteFailed();
        return;
    }
    s.header = h;
    (void)TbFileSetPosition(s.ref, kTbFromEnd, 0);
    // A flush commits nothing the log does not hold on disk, nor does a validation.
    if (operation == 9 || operation == 5 || TbTicksGet() - s.lastFlushTicks > kLogFlushTicks)
        SyncLog();
}

// Entry 7 or 12 carries a length of 0; what follows it is the table count, then for each table a
// 32-byte name record and its field blocks. A replay needs this to read records as the structure
// was when they were written.
void WriteLogTableMap(bool atOpen)
{
    if (State().ref == 0)
        return;
    WriteLogEntry(atOpen ? 7 : 12, nullptr, 0, 0, 0);
    // The write above may have failed and ended logging, in which case the reference is now 0.
    if (State().ref == 0)
        return;
    std::vector<TableEntry>& tables = TableEntries();
    uint8_t count[2];
    Put16(count, uint16_t(tables.size()));
    if (!Append(count, 2))
        return;
    Handle names = InStructure([] { return PseudoGetResource(kNamesType, 0, true); });
    for (size_t t = 0; t < tables.size(); ++t) {
        uint8_t name[kNameRecordBytes] = {};
        // A table beyond the end of the names keeps a name of zeros: the third table needs at
        // least 96 bytes. The layout of the map stays the same.
        if (names != nullptr && TbHandleGetSize(names) >= int32_t((t + 1) * kNameRecordBytes))
            std::memcpy(name, reinterpret_cast<const uint8_t*>(*names) + t * kNameRecordBytes, kNameRecordBytes);
        if (!Append(name, kNameRecordBytes) || !WriteFieldBlock(tables[t].fieldArray))
            return;
    }
    (void)TbFileSetPosition(State().ref, kTbFromEnd, 0);
}

void CloseLogFile()
{
    // Without an open log this does nothing, so it may be called twice.
    LogState& s = State();
    if (s.ref == 0)
        return;
    WriteLogEntry(8, nullptr, 0, 0, 0);
    // Writing the closing entry can itself fail, and LogWriteFailed has then closed the file
    // already.
    if (s.ref == 0)
        return;
    // The counter is copied once more because operations can be counted without an entry. The next
    // open then finds log and data equal.
    s.header.last = DataFileOperationCounter();
    (void)WriteHeader(s.ref, s.header);
    SyncLog();
    TbFileClose(s.ref);
    s.ref = 0;
}

void StopLogFile()
{
    CloseLogFile();
    SetDataFileLogStopped(true);
    FlushLogState();
    // With no stored path the next open looks for no log and asks nothing.
    if (!StoredLogPath().empty())
        StoreLogPath("");
}

// Returns 0 when the log fits the data. The reference may come back as 0, because the file is
// closed for an integration; on a refusal the caller closes it if it is still open.
int16_t CheckLogFile(int16_t* reference, LogHeader* header)
{
    // A different stamp means another data file, or data changed while no log recorded them.
    if (header->stamp != DataFileStamp()) {
        Tell(11);
        return 1;
    }
    if (header->logNumber != DataFileLogNumber()) {
        Tell(12);
        return 1;
    }
    const uint64_t counter = DataFileOperationCounter();
    // With the data's counter at 120, a log ending at 120 fits, one ending at 115 lacks operations
    // and is refused, and one ending at 130 holds operations the data lack.
    if (header->last == counter) {
        if (*reference != 0)
            (void)TbFileSetPosition(*reference, kTbFromEnd, 0);
        return 0;
    }
    DataLogLaterServices& later = TheDataLogLater();
    later.OpenBackupJournal();
    if (header->last < counter) {
        Tell(8);
        return 1;
    }
    // The log holds operations the data lack: replayed (or cut) by the integration.
    int16_t result = 1;
    int16_t record = kJournalAutomaticIntegration;
    const uint32_t start = TbClockGet();
    if (later.AutomaticLogIntegration()) {
        if (*reference != 0)
            TbFileClose(*reference);
        *reference = 0;
        result = later.IntegrateLogFile(*header, false) == noErr ? 0 : 1;
    } else {
        const int16_t choice = later.AskIntegration();
        // Cancelled before the file was closed, so the caller still owns an open reference.
        if (choice == 0)
            return 1;
        if (*reference != 0)
            TbFileClose(*reference);
        *reference = 0;
        record = choice == 1 ? kJournalManualIntegration : kJournalNewLog;
        result = choice == 1 ? (later.IntegrateLogFile(*header, true) == noErr ? 0 : 1)
                             : (later.CutLogFile() == noErr ? 0 : 1);
    }
    if (result != 0) {
        gDataFileDialogs.Report(0, 0, "__Error during integration");
        Tell(6);
        return 1;
    }
    // A log that was cut restored nothing, so only a replay counts as a restore.
    if (record != kJournalNewLog)
        State().lastRestore = TbClockGet();
    const std::string name = fs::path(State().path).filename().string();
    // Taken before the log is opened again, so the journal shows the time of the integration
    // alone.
    const uint32_t end = TbClockGet();
    const auto journal = [&] { later.WriteJournalRecord(record, name, start, end); };
    if (record == kJournalNewLog)
        journal();
    // The data now hold what the log held: it is opened again as the log in use.
    const std::string path = State().path;
    int16_t ref = 0;
    // The integration or the cut rewrote the file, so the header read earlier is out of date and
    // is read again below.
    if (TbFileOpenByName(path.c_str(), kTbPermReadWrite, &ref) != noErr)
        return 1;
    uint8_t bytes[kLogHeaderBytes];
    int32_t count = kLogHeaderBytes;
    if (TbFileRead(ref, &count, bytes) != noErr || count != kLogHeaderBytes) {
        TbFileClose(ref);
        return 1;
    }
    *header = DecodeLogHeader(bytes);
    *reference = ref;
    (void)TbFileSetPosition(ref, kTbFromEnd, 0);
    // A replay goes into the journal only once the log could be opened again and its header read.
    if (record != kJournalNewLog)
        journal();
    // The last word is the comparison itself: a replay that did not bring the data's counter to
    // the log's end is refused.
    return header->last == DataFileOperationCounter() ? 0 : 1;
}

uint32_t DataLogLastRestore() { return State().lastRestore; }
void ClearDataLogLastRestore() { State().lastRestore = 0; }

namespace {

// A log name of at most 29 bytes: the part before the extension is cut, never inside a
// character, so that the name keeps the extension its type is known by.
std::string CutLogName(const std::string& name)
{
    if (name.size() <= kLogNameLength)
        return name;
    const size_t dot = name.rfind('.');
    // Only a short extension, five bytes with its dot, is kept; a longer one counts as part of the
    // name.
    const std::string extension = dot != std::string::npos && name.size() - dot <= 5 ? name.substr(dot) : "";
    const std::string stem = name.substr(0, name.size() - extension.size());
    // Forty ASCII letters with ".7QL" keep 25 of them, 29 bytes in all. If the byte at the cut
    // continues a UTF-8 character, the cut moves back to where that character starts.
    size_t cut = kLogNameLength - extension.size();
    while (cut > 0 && (uint8_t(stem[cut]) & 0xC0) == 0x80)
        --cut;
    return stem.substr(0, cut) + extension;
}

// A Pascal string of list text (Mac Roman, as the lists hold it).
void PascalOf(const std::string& text, uint8_t out[256])
{
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

} // namespace

std::string DefaultLogName(const std::string& structurePath)
{
    // The last extension is replaced: "/db/Stock.abc" gives "Stock.7QL".
    return CutLogName(fs::path(structurePath).stem().string() + ".7QL");
}

bool ChooseLogFile(bool* create, bool ask)
{
    // Only chooses: on true, State().path is the file and create says whether StartNewLog or
    // OpenExistingLog comes next. On false, both are as they were.
    const std::string folder = StructureFolder();
    if (!ask) {
        State().path = (fs::path(folder) / DefaultLogName(TheDatabaseContext().structurePath)).string();
        *create = true;
        return true;
    }
    std::string chosen;
    const std::string newFile = DataFileMessage(3044, 6, "");
    const int16_t r =
        SelectDocumentToOpenOrButton(kLogFileType, TbMacRomanToUtf8(newFile.data(), newFile.size()), &chosen);
    if (r == noErr) {
        State().path = chosen;
        *create = false;
        return true;
    }
    if (r != kDocumentButtonPressed)
        return false;
    // A new file: the save dialog of the log type, beside the structure under the
    // default name.
    uint8_t path[256] = {};
    const std::string proposed = (fs::path(folder) / DefaultLogName(TheDatabaseContext().structurePath)).string();
    // A proposal that cannot be converted leaves the name empty, and the dialog opens without one.
    if (TbFileNameFromUtf8(proposed.c_str(), path) != noErr)
        path[0] = 0;
    uint8_t prompt[256];
    PascalOf(DataFileMessage(171, 4, ""), prompt);
    OSErr resolved = noErr;
    if (SelectDocumentToCreate(path, nullptr, true, kLogFileType, false, nullptr, false, &resolved,
                               prompt[0] != 0 ? prompt : nullptr) != noErr ||
        path[0] == 0)
        return false;
    const fs::path native(TbMacRomanToUtf8(path + 1, path[0]));
    // The chosen name is shortened too, so the file created can have a shorter name than the one
    // typed.
    State().path = (native.parent_path() / CutLogName(native.filename().string())).string();
    *create = true;
    return true;
}

namespace {

bool SomeProcessInTransaction()
{
    // Process numbers start at 1. Ended processes are passed over, so what they left behind cannot
    // hold up a wait.
    for (int16_t n = 1; n <= ProcessCount(); ++n) {
        const ProcessEntry* p = ProcessEntryOf(n);
        if (p == nullptr || !p->alive || p->finished)
            continue;
        if (InTransactionOf(n))
            return true;
    }
    return false;
}

} // namespace

namespace {

bool gWaitingForTransactions = false;

// The window of the wait: 300 x 70, centred over the main window's content with its top
// 110 pixels above the content's bottom, the text 3044/4 drawn on each of its updates.
class TransactionWaitWindow {
public:
    TransactionWaitWindow()
    {
        ScreenArea area;
        VSystem::GetMainContentRect(area);
        // In a content area 1280 wide and 800 high at 0,0, the window's left is 490 and its top
        // 690, so it ends 40 pixels above the bottom.
        const int32_t left = area.x + (area.width - kWaitWindowWidth) / 2;
        const int32_t top = area.y + area.height - 110;
        const TbRect bounds { int16_t(top), int16_t(left), int16_t(top + kWaitWindowHeight),
                              int16_t(left + kWaitWindowWidth) };
        TbPort* caller = TbPortCurrent();
        const uint8_t title[] = { 0 };
        fWindow = TbWindowNew(bounds, title, false, false, false, 0, true);
        // The caller's port is made current again, so that its drawing does not land in this
        // window.
        TbPortSetCurrent(caller);
        if (fWindow == nullptr)
            return;
        fWindow->definition = 1; // a modal box
        TbWindowShow(fWindow);
        TbWindowSelect(fWindow);
        Draw();
    }
    ~TransactionWaitWindow()
    {
        if (fWindow != nullptr)
            TbWindowDispose(fWindow);
    }
    // The destructor disposes of the window, so a copy would dispose of it a second time.
    TransactionWaitWindow(const TransactionWaitWindow&) = delete;
    TransactionWaitWindow& operator=(const TransactionWaitWindow&) = delete;

    // Its own update events are taken off the queue and drawn; others are left.
    void HandleUpdates()
    {
        if (fWindow == nullptr)
            return;
        TbEventRecord event {};
        const uint16_t mask = uint16_t(1u << kEventUpdate);
        // The event is first only looked at; it is taken off the queue when its message names this
        // window.
        if (TbEventAvailable(mask, &event) && event.message == fWindow->id) {
            TbEventGetNext(mask, &event);
            Draw(true);
        }
    }

private:
    // The whole window; within an update only what the update covers.
    void Draw(bool update = false)
    {
        TbPort* saved = TbPortCurrent();
        TbPortSetCurrent(&fWindow->port);
        // An update is bracketed so that the toolbox knows it was answered. The first drawing has
        // no update event and instead marks the window valid below, which avoids drawing it twice.
        if (update)
            TbWindowUpdateBegin(fWindow);
        TbPenReset();
        const TbRect whole { 0, 0, kWaitWindowHeight, kWaitWindowWidth };
        TbRectErase(whole);
        TbTextSetFont(kTbFontApplication);
        TbTextSetSize(12);
        TbTextSetStyle(0);
        Str255 text;
        TbStringListGetItem(text, 3044, 4);
        TbPenSetLocation(10, 40);
        TbTextDrawPascal(text);
        if (update)
            TbWindowUpdateEnd(fWindow);
        else
            TbWindowValidateRect(fWindow, whole);
        TbPortSetCurrent(saved);
        TbWindowsMarkScreenChanged();
    }

    TbWindow* fWindow = nullptr;
};

} // namespace

bool WaitingForTransactions() { return gWaitingForTransactions; }

bool WaitForTransactionsToEnd(int32_t seconds)
{
    // Other processes can ask for this flag during the yields below, so it has to be cleared on
    // the way out, as does the wait marker.
    gWaitingForTransactions = true;
    ProcessEntry* self = ProcessEntryOf(CurrentProcessNumber());
    if (self)
        self->waitMarker = 1;
    if (SomeProcessInTransaction()) {
        bool limited = true;
        // Sixty ticks make a second: 30 seconds become 1800. A value of 0 takes the limit from the
        // structure's resource, already in ticks; without that resource the wait has no limit.
        uint32_t limit = uint32_t(seconds) * 60;
        if (seconds == 0) {
            Handle h = InStructure([] { return PseudoGetResource(0x426B546D /* 'BkTm' */, 0, true); });
            limited = h != nullptr && TbHandleGetSize(h) >= 4;
            if (limited) {
                const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
                limit = Get32(b);
            }
        }
        const uint32_t start = TbTicksGet();
        TransactionWaitWindow window;
        // The unsigned difference stays right when the tick count wraps during the wait. The
        // caller's own transaction counts as well, so it should not call this inside one.
        while (SomeProcessInTransaction() && !(limited && TbTicksGet() - start >= limit)) {
            window.HandleUpdates();
            // The other processes need this turn to finish their transactions.
            YieldProcess();
        }
    }
    // Held for a backup, what the transactions changed goes out before the copy.
    if (TheBackupGlobals().frozen)
        RequestCacheFlush(true);
    gWaitingForTransactions = false;
    if (self)
        self->waitMarker = 0;
    // Asked anew, because the loop also ends when the time is up; false then means that a
    // transaction is still open.
    return !SomeProcessInTransaction();
}

bool ConfirmStopLog()
{
    DialogVariables variables;
    variables["mess0"] = DataFileMessage(3044, 5, "");
    return RunFormDialog("OkStopLog", variables).accepted;
}

namespace {

// The stored log cannot be used: the user may choose another one or a new one. Nobody
// there to answer keeps the stored path for the next open.
bool ChooseAnotherLog()
{
    if (DialogProviderInUse().Unattended())
        return false;
    bool create = false;
    if (!ChooseLogFile(&create, true)) {
        // Cancelling gives the log up: with the stored path gone, the next open does not ask
        // again.
        StoreLogPath("");
        return false;
    }
    // A failure from here on leaves the stored path, so the next open tries it once more.
    const int16_t result = create ? StartNewLog(State().path) : OpenExistingLog(State().path);
    if (result == kLogNotAllowed)
        Tell(13);
    if (result != noErr)
        return false;
    StoreLogPath(State().path);
    return true;
}

} // namespace

void OpenLogFile()
{
    LogState& s = State();
    if (s.ref != 0) { // left by a database closed without its log (its header is written)
        TbFileClose(s.ref);
        s.ref = 0;
    }
    bool ok = false;
    std::string path = StoredLogPath();
    if (!path.empty()) {
        std::string resolved = Resolve(path);
        // Moved with the structure: the same name beside it.
        if (!fs::exists(resolved)) {
            std::string beside = (fs::path(StructureFolder()) / fs::path(path).filename()).string();
            if (fs::exists(beside)) {
                resolved = beside;
                StoreLogPath(resolved);
            }
        }
        // A file that is still missing skips the open and goes straight to the question below.
        if (fs::exists(resolved))
            ok = OpenExistingLog(resolved) == noErr;
        if (!ok) {
            Tell(14);
            s.path = resolved;
            ok = ChooseAnotherLog();
        }
    }
    if (ok) {
        SetDataFileLogStopped(false);
    } else {
        s.ref = 0;
        // A structure that never had a log is not marked as stopped; only losing a stored one is.
        if (!path.empty())
            SetDataFileLogStopped(true);
    }
    WriteLogTableMap(true);
}

int16_t SelectLogFile(const std::string& path)
{
    // Kept because choosing or opening a file overwrites the path even when the log is then
    // refused.
    const std::string before = State().path;
    int16_t result = noErr;
    if (path == kCreateMarker) {
        result = StartNewLog(State().path);
        if (result == kLogNotAllowed)
            Tell(13);
    } else if (path == kOpenMarker) {
        result = OpenExistingLog(State().path);
    } else if (path.empty()) {
        bool create = false;
        if (!ChooseLogFile(&create, true))
            return kLogCancelled;
        result = create ? StartNewLog(State().path) : OpenExistingLog(State().path);
        if (result == kLogNotAllowed)
            Tell(13);
    } else {
        // A plain path creates a new log there and replaces a file of that name; opening an
        // existing one needs the marker or the dialog.
        result = StartNewLog(Resolve(path));
    }
    if (result == noErr) {
        StoreLogPath(State().path);
        // StartNewLog sets the stopped flag while it ends the former log. Left set, it would have
        // the next change made without a log draw a new stamp.
        SetDataFileLogStopped(false);
        WriteLogTableMap(true);
    } else {
        State().path = before;
    }
    FlushLogState();
    return result;
}

int16_t ChangeLogFile(bool ask)
{
    const std::string stored = StoredLogPath();
    const std::string before = State().path;
    // The stored path is removed before the choice and put back below if no log comes of it.
    StoreLogPath("");
    bool create = false;
    int16_t result = kLogCancelled;
    if (ChooseLogFile(&create, ask)) {
        result = create ? StartNewLog(State().path) : OpenExistingLog(State().path);
        if (result == kLogNotAllowed)
            Tell(13);
    }
    if (result == noErr) {
        StoreLogPath(State().path);
        // StartNewLog asks for this state; CountLoggedOperation takes it away at the first change
        // made without a log.
        SetDataFileBackupState(true);
        SetDataFileLogStopped(false);
        WriteLogTableMap(true);
    } else {
        StoreLogPath(stored);
        State().path = before;
    }
    FlushLogState();
    return result;
}

void StartDataLog()
{
    gEngineSave.DataLogActive = [] { return DataLogOpen(); };
    gEngineSave.CountLoggedOperation = CountLoggedOperation;
    gEngineSave.WriteLogEntry = [](int16_t operation, const void* bytes, int32_t length, int16_t table,
                                   int32_t record) {
        WriteLogEntry(uint8_t(operation), bytes, uint32_t(length), table, record);
    };
    gEngineSave.LogVolumeFreeSpace = []() -> int64_t {
        std::error_code ec;
        const fs::space_info info = fs::space(fs::path(DataLogPath()).parent_path(), ec);
        // When the free space cannot be read, a very large figure is given, 2 to the power of 40
        // bytes, so that an unknown volume does not pass for a full one.
        return ec ? int64_t(1) << 40 : int64_t(info.available);
    };
    gEngineSave.SegmentOnLogVolume = [](int32_t segment) {
        if (!DataLogOpen() || segment < 0 || size_t(segment) >= TheDataFile().segments.size())
            return false;
        struct stat a {}, b {};
        // Two files lie on the same volume when their device numbers agree; if either cannot be
        // examined, the answer is no.
        return ::stat(DataLogPath().c_str(), &a) == 0 &&
               ::stat(TheDataFile().segments[size_t(segment)].path.c_str(), &b) == 0 && a.st_dev == b.st_dev;
    };
    gEngineDurability.DataLogActive = [] { return DataLogOpen(); };
    gEngineDurability.WriteLogEntry = [](int16_t operation, int32_t value) {
        uint8_t bytes[2];
        Put16(bytes, uint16_t(value));
        // Operations 4 to 6 carry their value as two bytes, high byte first, so 3 is written as 00
        // 03. The others are written without data.
        const bool process = operation >= 4 && operation <= 6;
        WriteLogEntry(uint8_t(operation), process ? bytes : nullptr, process ? 2 : 0, 0, 0);
    };
    TheDatabaseOpenServices().OpenDataLog = [] {
        // Cleared before the open, since opening may replay the log and set a new restore time.
        ClearDataLogLastRestore(); // a new database: no restore yet
        OpenLogFile();
    };
    TheDatabaseOpenServices().CloseDataLog = CloseLogFile;
    RegisterLogFileCommand();
}

// The counterpart of StartDataLog: an entry filled there has to be put back here, or the engine
// would go on calling into the log after it has stopped.
void StopDataLog()
{
    if (DataLogOpen())
        CloseLogFile();
    // The least entries back, as the engine's tables hold them before the log starts.
    static const EngineSaveServices save;
    static const EngineDurabilityServices durability;
    static const DatabaseOpenServices open;
    gEngineSave.DataLogActive = save.DataLogActive;
    gEngineSave.CountLoggedOperation = save.CountLoggedOperation;
    gEngineSave.WriteLogEntry = save.WriteLogEntry;
    gEngineSave.LogVolumeFreeSpace = save.LogVolumeFreeSpace;
    gEngineSave.SegmentOnLogVolume = save.SegmentOnLogVolume;
    gEngineDurability.DataLogActive = durability.DataLogActive;
    gEngineDurability.WriteLogEntry = durability.WriteLogEntry;
    TheDatabaseOpenServices().OpenDataLog = open.OpenDataLog;
    TheDatabaseOpenServices().CloseDataLog = open.CloseDataLog;
    UnregisterLogFileCommand();
}
