#include "data/backup/LogReplay.h"

#include "data/backup/LogActionStacks.h"
#include "data/backup/LogReader.h"
#include "engine/database/DataFile.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/RecordSave.h"
#include "engine/records/StoredBytes.h"
#include "engine/services/EngineServices.h"
#include "engine/services/EntryServices.h"
#include "host/DialogProvider.h"
#include "toolbox/Clock.h"
#include "toolbox/Memory.h"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

uint64_t gApplied = 0;

struct Change {
    uint8_t operation = 0;
    int16_t table = 0;
    int32_t record = 0;
    std::vector<uint8_t> data;
};

// Nothing the replay does is logged or counted again: it brings the counter to each
// entry's own number.
struct ReplayScope {
    int32_t suspension = CurrentEngineProcess().logSuspension;
    bool validating = CurrentEngineProcess().validatingTransaction;
    ReplayScope()
    {
        CurrentEngineProcess().logSuspension = -1;
        CurrentEngineProcess().validatingTransaction = true;
    }
    ~ReplayScope()
    {
        CurrentEngineProcess().logSuspension = suspension;
        CurrentEngineProcess().validatingTransaction = validating;
    }
    ReplayScope(const ReplayScope&) = delete;
    ReplayScope& operator=(const ReplayScope&) = delete;
};

// The stored form of a record (as the cache holds it, less its head) made the record
// `record` of the table: over the one stored there, or as a new record of that number.
bool ApplySave(const Change& c)
{
    TableEntry* entry = TableEntryOf(c.table);
    if (entry == nullptr || entry->fieldArray == nullptr || c.record < 0 || c.data.empty())
        return false;
    EngineProcess& ep = CurrentEngineProcess();
    ep.pendingError = 0;
    ep.abortFlag = false;
    const int32_t slots = gEngineDataFile.RecordSlotCount(c.table);
    bool existing = false;
    if (c.record < slots && GotoRecord(c.record, c.table)) {
        const ProcessTableState& s = TableState(c.table);
        existing = s.loaded && !s.deleted && !s.readOnly && s.currentRecord == c.record;
        if (!existing) {
            UnloadRecord(c.table);
            UnlockRecord(c.record, c.table);
        }
    }
    Handle image = nullptr;
    OSErr err = LoadRecordStream(c.data.data(), int32_t(c.data.size()), 0);
    if (err == noErr)
        err = DecodeRecord(entry->fieldArray, &image, existing ? c.record : kRecordNew, c.table, 0);
    ReleaseRecordStream();
    if (err != noErr || image == nullptr) {
        DisposeRecordBuffer(image);
        if (existing) {
            UnloadRecord(c.table);
            UnlockRecord(c.record, c.table);
        }
        return false;
    }
    bool ok = false;
    if (existing) {
        ProcessTableState& s = TableState(c.table);
        Handle previous = s.image;
        s.image = image;
        s.loaded = 1;
        s.readOnly = 0;
        gEngineDurability.ComputeChangedFields(entry->fieldArray, image, previous);
        storedbytes::Put<int16_t>(*image + kImRepack, 1);
        ok = gEngineDurability.SaveModifiedRecord(c.table, previous);
        DisposeRecordBuffer(previous);
        UnloadRecord(c.table);
        UnlockRecord(c.record, c.table);
    } else {
        UnloadRecord(c.table);
        ProcessTableState& s = TableState(c.table);
        s.image = image;
        s.loaded = 1;
        s.readOnly = 0;
        s.currentRecord = kRecordNew;
        gEngineDurability.ComputeChangedFields(entry->fieldArray, image, nullptr);
        storedbytes::Put<int16_t>(*image + kImRepack, 1);
        SaveNewRecord(c.table, c.record);
        const int32_t given = TableState(c.table).currentRecord;
        ok = CurrentEngineProcess().pendingError == 0 && given == c.record;
        UnloadRecord(c.table);
        if (given >= 0)
            UnlockRecord(given, c.table);
    }
    return ok;
}

void EncodeEntryHeader(const LogEntryHeader& h, uint8_t out[kLogActionHeaderBytes])
{
    const auto put16 = [](uint8_t* p, uint16_t v) {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    };
    const auto put32 = [&](uint8_t* p, uint32_t v) {
        put16(p, uint16_t(v >> 16));
        put16(p + 2, uint16_t(v));
    };
    put32(out, h.marker);
    put32(out + 4, h.time);
    out[8] = h.operation;
    out[9] = h.padding;
    put16(out + 10, uint16_t(h.process));
    put16(out + 12, uint16_t(h.user));
    put32(out + 14, uint32_t(h.record));
    put16(out + 18, uint16_t(h.table));
    put32(out + 20, h.length);
}

class ReplayProgress {
public:
    ReplayProgress()
    {
        if (!DialogProviderInUse().Unattended() && gEngineEntry.OpenProgress && gEngineEntry.UpdateProgress)
            fProgress = std::make_unique<ScopedProgress>("Restore Log");
    }
    void Update(uint64_t done, uint64_t total)
    {
        if (fProgress == nullptr || total == 0)
            return;
        const uint64_t scale = std::max<uint64_t>(1, total / 1000000);
        (void)fProgress->Update(int32_t(done / scale), int32_t(total / scale));
    }

private:
    std::unique_ptr<ScopedProgress> fProgress;
};

} // namespace

bool ApplyLoggedChange(uint8_t operation, int16_t table, int32_t record, const uint8_t* data, uint32_t length)
{
    if (operation < 1 || operation > 3)
        return false;
    Change c;
    c.operation = operation;
    c.table = table;
    c.record = record;
    if (data != nullptr && length > 0)
        c.data.assign(data, data + length);
    ReplayScope scope;
    gApplied += 1;
    EngineProcess& ep = CurrentEngineProcess();
    ep.triggerSuspension += 1;
    CurrentEngineProcess().pendingError = 0;
    const bool ok = operation == 2 ? gEngineDurability.DeleteRecord(c.table, c.record) : ApplySave(c);
    CurrentEngineProcess().triggerSuspension -= 1;
    return ok;
}

uint64_t& RestoreRollbackLimit()
{
    static uint64_t limit = 0;
    return limit;
}

uint64_t LastReplayApplied() { return gApplied; }

int16_t IntegrateLogFile(const LogHeader& header, bool checkErrors)
{
    return IntegrateLogFileAt(DataLogPath(), header.last, checkErrors);
}

int16_t IntegrateLogFileAt(const std::string& path, uint64_t last, bool checkErrors)
{
    gApplied = 0;
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return 0;
    xBackupLogReader reader;
    const xBackupError opened = reader.Open(NewLogFileObject(path));
    if (checkErrors && opened.code != 0)
        return int16_t(opened.code);
    if (reader.Parser() == nullptr || reader.GetLastNumber() < reader.GetFirstNumber())
        return kLogDamaged;
    // Another data file's log would write its records over these.
    if (reader.Parser()->Header()[7] != DataFileStamp())
        return kLogDamaged;
    const uint64_t from = DataFileOperationCounter() + 1;
    uint64_t to = last != 0 ? last : reader.GetLastNumber();
    if (RestoreRollbackLimit() != 0)
        to = RestoreRollbackLimit();
    to = std::min(to, reader.GetLastNumber());
    if (from <= reader.GetFirstNumber() && from <= to)
        return kLogDamaged; // the data lack operations this log does not hold
    // A replay that could not reach its end applies nothing: half a log would leave
    // the data in a state that never was.
    if (from <= to && reader.GetReachableLast() < to)
        return kLogDamaged;
    int16_t result = 0;
    VLogStackManager& stacks = TheLogStackManager();
    stacks.BeginReplay();
    {
        ReplayScope scope;
        ReplayProgress progress;
        uint64_t sinceFlush = 0;
        int64_t bytesSinceFlush = 0;
        for (uint64_t n = from; n <= to && result == 0; ++n) {
            if (sinceFlush > uint64_t(kReplayFlushEntries) || bytesSinceFlush > kReplayFlushBytes) {
                MarkCacheDirty();
                RequestCacheFlush(true);
                sinceFlush = 0;
                bytesSinceFlush = 0;
            }
            const LogEntryHeader* h = reader.GetEntryHeader(n);
            if (h == nullptr) {
                result = kLogDamaged;
                break;
            }
            uint8_t head[kLogActionHeaderBytes];
            EncodeEntryHeader(*h, head);
            const uint32_t length = reader.GetEntryDataLength(n);
            Handle data = nullptr;
            if (const uint8_t* bytes = reader.GetEntryData(n); bytes != nullptr && length > 0) {
                if ((data = TbHandleNew(int32_t(length))) == nullptr) {
                    result = kLogDamaged;
                    break;
                }
                std::memcpy(*data, bytes, length);
            }
            // Applied at once, or held on the logged process's stack until its
            // transaction ends; one that can be neither ends the replay.
            const int16_t error = IntegrateLogEntry(head, data);
            if (data != nullptr)
                TbHandleDispose(data);
            if (error != 0) {
                result = kLogDamaged;
                break;
            }
            SetDataFileOperationCounter(n);
            sinceFlush += 1;
            bytesSinceFlush += int64_t(length);
            progress.Update(n - from + 1, to - from + 1);
        }
    }
    // A transaction still open where the log ends was never validated: its changes
    // go, and the log gets the cancellation that closes it, counted as the engine
    // counts its own, so that the log stays whole for the writer that goes on.
    // A replay stopped short of the log's end leaves the log to its cut.
    const bool atEnd = result == 0 && to == reader.GetLastNumber();
    const int32_t cancelled = stacks.EndReplay(atEnd ? path : std::string());
    if (cancelled < 0)
        result = kLogDamaged;
    else if (atEnd)
        SetDataFileOperationCounter(std::max(DataFileOperationCounter(), to) + uint64_t(cancelled));
    // What was applied goes to the data file with its counter.
    MarkCacheDirty();
    RequestCacheFlush(true);
    return result;
}

namespace {

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

} // namespace

int32_t CutLogAt(const std::string& path, uint64_t number)
{
    std::array<uint32_t, 9> words {};
    int32_t cut = -1;
    {
        xBackupLogParser parser(NewLogFileObject(path));
        xBackupError e;
        parser.Open(e);
        if (e.code != 0)
            return e.code;
        parser.Scan(true, e);
        words = parser.Header();
        cut = parser.GetEntryPosition(number);
    }
    if (cut < 0)
        return kLogDamaged;
    if (::truncate(path.c_str(), cut) != 0)
        return -36;
    // What is left, every entry counted in the header, counted or not.
    uint32_t entries = 0;
    int32_t lastEntry = 0;
    xBackupError e;
    {
        xBackupLogParser parser(NewLogFileObject(path));
        parser.Open(e);
        if (e.code != 0)
            return e.code;
        parser.SeekToEntry(parser.FirstNumber());
        int32_t position = parser.Position();
        while (parser.SkipNextEntry() != nullptr) {
            entries += 1;
            lastEntry = position;
            position = parser.Position();
        }
        parser.Scan(false, e);
    }
    words[0] = entries;
    words[2] = uint32_t(number >> 32);
    words[3] = uint32_t(number);
    words[8] = uint32_t(lastEntry);
    uint8_t bytes[kLogHeaderBytes];
    for (size_t i = 0; i < words.size(); ++i)
        Put32(bytes + 4 * i, words[i]);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -36;
    const bool written = ::pwrite(fd, bytes, kLogHeaderBytes, 0) == kLogHeaderBytes && ::fsync(fd) == 0;
    ::close(fd);
    if (!written)
        return -36;
    // The words 2 and 3 now end the log at the number: a transaction left open by the
    // cut is what the check reports.
    return e.code;
}

int16_t AppendCancelEntry(const std::string& path, int16_t value)
{
    if (DataLogOpen() && DataLogPath() == path)
        return -49; // the writer holds it: its own entries go through the writer
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -43;
    uint8_t head[kLogHeaderBytes];
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < kLogHeaderBytes || ::pread(fd, head, kLogHeaderBytes, 0) != kLogHeaderBytes) {
        ::close(fd);
        return -39;
    }
    LogHeader h = DecodeLogHeader(head);
    uint8_t entry[kLogEntryHeaderBytes + 2] = {};
    Put32(entry, kLogEntryMarker);
    Put32(entry + 4, TbClockGet());
    entry[8] = 6;
    entry[10] = uint8_t(uint16_t(value) >> 8);
    entry[11] = uint8_t(value);
    Put32(entry + 20, 2);
    entry[24] = uint8_t(uint16_t(value) >> 8);
    entry[25] = uint8_t(value);
    h.entries += 1;
    // A cancellation is an operation: numbered after the last one, as the engine
    // numbers its own, else every later entry is read under the wrong number.
    h.last += 1;
    h.lastEntry = uint32_t(end);
    EncodeLogHeader(h, head);
    const bool ok = ::pwrite(fd, entry, sizeof entry, end) == ssize_t(sizeof entry) &&
                    ::pwrite(fd, head, kLogHeaderBytes, 0) == kLogHeaderBytes && ::fsync(fd) == 0;
    ::close(fd);
    return ok ? 0 : -36;
}
