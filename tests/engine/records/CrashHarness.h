// Writers killed for real: a forked child saves, modifies and deletes records of one
// table through SaveRecord and DeleteRecord on a real data file, flushes every 10 to
// 50 operations and reports each operation and each flush over a pipe; the parent
// kills it (or it kills itself at a chosen write of a flush) and a fresh child opens
// the file and reports every record it reads. Nothing of the writer's memory reaches
// the reader: each child sets the engine up from nothing, and the parent never opens
// the file. Both fields are indexed by the first writer before its first save; every
// open then checks each index and finds each record it reads through both.
#pragma once

#include "engine/EngineStart.h"
#include "engine/database/DataFile.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/database/DataFileStart.h"
#include "engine/database/FlushUndo.h"
#include "engine/records/BTree.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexBuild.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/RecordNumbers.h"
#include "engine/records/RecordSave.h"
#include "engine/services/EngineServices.h"
#include "app/Scheduler.h"
#include "support/services/DataFileServices.h"
#include "toolbox/Arena.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace crash {

// A record as the reader finds it, or as the writer made it.
struct Values {
    int32_t value = 0;
    std::string name;
    bool operator==(const Values& o) const { return value == o.value && name == o.name; }
};
using Records = std::map<int32_t, Values>;

inline void Say(int fd, const std::string& line)
{
    std::string l = line + "\n";
    const char* p = l.data();
    size_t left = l.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= size_t(n);
    }
}

// The engine of a child, from nothing: a cache heap, the durability wiring the program's
// start makes, the data file opened by the real open.
struct ChildEngine {
    void* heap = nullptr;
    Handle fa = nullptr;
    int16_t openError = 0;

    explicit ChildEngine(const std::string& path, bool create = false)
    {
        constexpr int32_t kHeap = 16 << 20;
        heap = TbArenaAllocate(kHeap, 4096);
        InitCacheHeapAt(heap, kHeap);
        ResetEngineProcesses();
        ResetCacheFlush();
        StartEngineDurability();
        StartDataFile();
        gEngineDataFile.ReadAt = ReadDataAt;
        gEngineDataFile.WriteAt = WriteDataAt;
        fa = NewFieldArray(1, { { kFieldLongValue }, { kFieldAlpha } });
        TableEntries().assign(1, TableEntry { fa, nullptr, 0 });
        Sched().current = 1;
        if (create) {
            DataFileCreation creation;
            creation.mainPath = path;
            openError = CreateDataFile(creation);
            if (openError == 0)
                openError = SetDataFileTableCount(1);
            if (openError == 0) {
                // The new table's directory entry reaches the disk through a flush.
                MarkCacheDirty();
                RequestCacheFlush(true);
                openError = CacheFlush().flushError;
            }
            return;
        }
        DataFileOpenOutcome outcome;
        openError = OpenDataFile(path, false, &outcome);
        if (openError == 0)
            AttachIndexes();
    }

    // The structure of this table is built here, not read: each field takes the index
    // number of the data file's descriptor for it, as a structure that kept it would.
    void AttachIndexes()
    {
        const std::vector<IndexDescriptor>& all = IndexDescriptors();
        for (int16_t f = 1; f <= kIndexedFields; ++f)
            for (size_t i = 0; i < all.size(); ++i)
                if (all[i].keyType == FieldArrayType(fa, f) && all[i].table == 1 && all[i].field == f &&
                    all[i].steps == 0) {
                    uint8_t* d = FieldDescriptorAt(fa, f);
                    int16_t index = int16_t(i + 1);
                    uint16_t flags = 0;
                    std::memcpy(d + kFdIndex, &index, 2);
                    std::memcpy(&flags, d + kFdFlags, 2);
                    flags |= kFieldFlagIndexed;
                    std::memcpy(d + kFdFlags, &flags, 2);
                }
    }

    static constexpr int16_t kIndexedFields = 2;
    int16_t IndexOf(int16_t field) { return FieldIndexNumber(fa, field); }
    bool Indexed()
    {
        for (int16_t f = 1; f <= kIndexedFields; ++f)
            if (IndexOf(f) < 1)
                return false;
        return true;
    }

    // The writer's first act on a file without indexes: the indexing process builds
    // them, and a flush takes them to the file. Error text, or "".
    std::string BuildIndexes()
    {
        for (int16_t f = 1; f <= kIndexedFields; ++f)
            if (IndexOf(f) < 1)
                QueueIndexBuild(fa, f, 50, true);
        gEngineDurability.IndexingProcess();
        if (!Indexed())
            return "the index build left a field without an index";
        RequestCacheFlush(true);
        if (CacheFlush().flushError != 0)
            return "the flush after the index build failed with " + std::to_string(CacheFlush().flushError);
        return "";
    }

    void Set(const Values& v)
    {
        Handle image = TableState(1).image;
        SetRecordFieldBytes(image, 1, &v.value, 4);
        std::vector<uint8_t> alpha { uint8_t(v.name.size()) };
        alpha.insert(alpha.end(), v.name.begin(), v.name.end());
        SetRecordFieldBytes(image, 2, alpha.data(), int32_t(alpha.size()));
        TableState(1).modified = 1;
    }

    // The new record's number, or -1.
    int32_t Add(const Values& v)
    {
        if (!LoadRecordImage(kRecordNew, 1, false, false, nullptr))
            return -1;
        Set(v);
        SaveRecord(1, nullptr, false);
        int32_t n = TableState(1).currentRecord;
        bool ok = CurrentEngineProcess().pendingError == 0;
        UnloadRecord(1);
        return ok ? n : -1;
    }

    bool Modify(int32_t record, const Values& v)
    {
        if (!GotoRecord(record, 1) || TableState(1).currentRecord != record) {
            UnloadRecord(1);
            return false;
        }
        Set(v);
        SaveRecord(1, nullptr, false);
        bool ok = CurrentEngineProcess().pendingError == 0;
        UnloadRecord(1);
        return ok;
    }

    bool Delete(int32_t record) { return DeleteRecord(1, record, false, false); }

    // The numbers whose address entry is a block.
    std::vector<int32_t> Live()
    {
        std::vector<int32_t> live;
        int32_t slots = gEngineDataFile.RecordSlotCount(1);
        for (int32_t r = 0; r < slots; ++r) {
            int32_t size = 0;
            int16_t error = 0;
            if (gEngineDataFile.ReadRecordAddress(r, 1, &size, &error) > 0 && error == 0)
                live.push_back(r);
        }
        return live;
    }

    // Every record the file holds: numbers whose address entry is a block, read back.
    // A number that cannot be read is reported with value -2. With `faults`, each index
    // is checked and must hold exactly the keys of the records read, each at its record.
    Records ReadAll(std::vector<std::string>* faults = nullptr)
    {
        Records out;
        std::vector<std::pair<int32_t, KeyValue>> keys[kIndexedFields + 1];
        int32_t slots = gEngineDataFile.RecordSlotCount(1);
        for (int32_t r = 0; r < slots; ++r) {
            int32_t size = 0;
            int16_t error = 0;
            int32_t address = gEngineDataFile.ReadRecordAddress(r, 1, &size, &error);
            if (error != 0) {
                out[r] = { -2, "(address unreadable)" };
                continue;
            }
            if (address <= 0)
                continue;
            Values v { -2, "(not loaded)" };
            if (GotoRecord(r, 1) && !TableState(1).readOnly && !CurrentEngineProcess().abortFlag) {
                std::vector<uint8_t> a, b;
                GetRecordFieldBytes(TableState(1).image, 1, a);
                GetRecordFieldBytes(TableState(1).image, 2, b);
                if (a.size() == 4)
                    std::memcpy(&v.value, a.data(), 4);
                v.name = b.empty() ? std::string() : std::string(b.begin() + 1, b.begin() + 1 + b[0]);
                for (int16_t f = 1; f <= kIndexedFields; ++f) {
                    KeyValue key;
                    if (FieldKeyValue(fa, TableState(1).image, f, key))
                        keys[f].push_back({ r, key });
                }
            }
            UnloadRecord(1);
            ClearEngineError();
            out[r] = v;
        }
        if (faults != nullptr)
            CheckIndexes(out, keys, *faults);
        return out;
    }

    void CheckIndexes(const Records& records, const std::vector<std::pair<int32_t, KeyValue>>* keys,
                      std::vector<std::string>& faults)
    {
        if (!Indexed()) {
            // Only a writer that has indexed both fields saves records.
            if (!records.empty())
                faults.push_back("the file holds records but lost an index");
            return;
        }
        for (int16_t f = 1; f <= kIndexedFields; ++f) {
            const std::string field = "field " + std::to_string(f) + ": ";
            int16_t index = IndexOf(f);
            ClearEngineError();
            if (!CheckIndex(index)) {
                faults.push_back(field + "CheckIndex fails");
                continue;
            }
            if (!EnterIndexAccess(index)) {
                faults.push_back(field + "the index cannot be claimed");
                continue;
            }
            IndexShape shape;
            if (!MeasureIndex(shape) || shape.keys != int32_t(records.size()))
                faults.push_back(field + "the index holds " + std::to_string(shape.keys) + " keys for " +
                                 std::to_string(records.size()) + " records");
            if (keys[f].size() != records.size())
                faults.push_back(field + "some records read gave no key");
            for (const auto& [r, key] : keys[f]) {
                // Values repeat (names, above all): every record of the key, then this one.
                QueryBounds bounds;
                bounds.low = key;
                bounds.high = key;
                QueryIndex(1, bounds);
                if (!CurrentQuerySets().main.Has(r))
                    faults.push_back(field + "record " + std::to_string(r) + " (" +
                                     std::to_string(records.at(r).value) + ") is not found through its index");
            }
            LeaveIndexAccess();
            ClearEngineError();
        }
    }
};

// Which write of which flush the writer dies at (or fails), counted over the data
// file's positioned writes and the journal's.
struct WriterPlan {
    uint32_t seed = 1;
    int32_t operations = 1 << 30; // then it ends by itself
    int32_t dieInFlush = 0;       // 0: the parent kills it
    int32_t dieAtWrite = 0;
    bool tornWrite = false;       // the dying write lands half
    int16_t failWith = 0;         // fail that write with this error instead of dying
    // The undo file's writes reach it only at its next sync, as a machine that loses
    // its power keeps of them: a data write that went out before the sync of what it
    // overwrites is then past putting back.
    bool undoKeptOnlyWhenSynced = false;
    // The entry appended to the undo file that dies half written, counted in the
    // flush `dieInFlush` (0: none).
    int32_t dieAtUndoAppend = 0;
    // The write to the data file (not the undo file) the writer dies at, whole, in
    // the flush `dieInFlush` (0: none): before it, or once it landed.
    int32_t dieAtDataWrite = 0;
    bool dataWriteLands = false;
    // Saves that fail: the allocations of a record's blocks of every n-th save (both
    // its attempts; 0: none), and the data file kept from growing (its size limited, as
    // a full disk answers) for `limitGrowthOps` operations from operation
    // `limitGrowthFrom`. A save that fails so is reported ("S") and the writer goes on.
    int32_t failAllocationEvery = 0;
    int32_t limitGrowthFrom = 0;
    int32_t limitGrowthOps = 0;
};

inline WriterPlan gPlan;
inline int32_t gFlushNumber = 0;
inline int32_t gWriteNumber = 0;
inline int32_t gUndoAppendNumber = 0;

inline int32_t gDataWriteNumber = 0;
inline int32_t gAllocations = 0;
inline std::function<int32_t(int32_t, int16_t*)> gAllocateBytes;

inline void LimitFileSize(rlim_t bytes)
{
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = std::min(bytes, limit.rlim_max);
    setrlimit(RLIMIT_FSIZE, &limit);
}

inline int16_t DyingDataWrite(int fd, const void* bytes, int32_t count, int64_t position)
{
    if (gPlan.dieInFlush == gFlushNumber && ++gDataWriteNumber == gPlan.dieAtDataWrite) {
        if (gPlan.dataWriteLands)
            (void)!pwrite(fd, bytes, size_t(count), off_t(position));
        raise(SIGKILL);
    }
    return pwrite(fd, bytes, size_t(count), off_t(position)) == count ? int16_t(0) : int16_t(-36);
}

// An append to the undo file past its head that dies half written.
inline int16_t TornUndoAppend(int fd, const void* bytes, int32_t count, int64_t position)
{
    if (gPlan.dieInFlush == gFlushNumber && position >= kFlushUndoHeadBytes &&
        ++gUndoAppendNumber == gPlan.dieAtUndoAppend) {
        (void)!pwrite(fd, bytes, size_t(count / 2), off_t(position));
        raise(SIGKILL);
    }
    return pwrite(fd, bytes, size_t(count), off_t(position)) == count ? int16_t(0) : int16_t(-36);
}

inline int16_t PlannedWrite(int fd, const void* bytes, int32_t count, int64_t position)
{
    if (gPlan.dieInFlush == gFlushNumber && ++gWriteNumber == gPlan.dieAtWrite) {
        if (gPlan.failWith != 0)
            return gPlan.failWith;
        if (gPlan.tornWrite && count > 1)
            (void)!pwrite(fd, bytes, size_t(count / 2), off_t(position));
        raise(SIGKILL);
    }
    ssize_t n = pwrite(fd, bytes, size_t(count), off_t(position));
    if (n == count)
        return 0;
    return n < 0 && errno == ENOSPC ? int16_t(-34) : int16_t(-36);
}

// The undo file's writes waiting for its sync (fd, position, bytes).
struct UnsyncedWrite {
    int fd;
    int64_t position;
    std::vector<uint8_t> bytes;
};
inline std::vector<UnsyncedWrite> gUnsynced;

inline int16_t UnsyncedUndoWrite(int fd, const void* bytes, int32_t count, int64_t position)
{
    if (gPlan.dieInFlush == gFlushNumber && ++gWriteNumber == gPlan.dieAtWrite)
        raise(SIGKILL); // what waits for the sync is lost with it
    // A file begins at 0: what a closed one left unsynced is gone with it.
    if (position == 0)
        std::erase_if(gUnsynced, [fd](const UnsyncedWrite& w) { return w.fd == fd; });
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    gUnsynced.push_back({ fd, position, std::vector<uint8_t>(p, p + count) });
    return 0;
}

inline int UnsyncedUndoSync(int fd)
{
    for (const UnsyncedWrite& w : gUnsynced)
        if (w.fd == fd && pwrite(fd, w.bytes.data(), w.bytes.size(), off_t(w.position)) != ssize_t(w.bytes.size()))
            return -1;
    std::erase_if(gUnsynced, [fd](const UnsyncedWrite& w) { return w.fd == fd; });
    return fdatasync(fd);
}

// The writer: "H r v name" (found at its open), "I fault" (an index fault found at
// its open), "N r v name", "M r v name", "D r", "B" (a flush begins), "F" (it ended
// without error) or "E code", one a line.
[[noreturn]] inline void WriterMain(const std::string& path, int out)
{
    ChildEngine engine(path);
    if (engine.openError != 0) {
        Say(out, "X " + std::to_string(engine.openError));
        _exit(3);
    }
    // First what the file holds, as a new process finds it, and what its indexes hold.
    std::vector<int32_t> live;
    std::vector<std::string> faults;
    for (const auto& [r, v] : engine.ReadAll(&faults)) {
        Say(out, "H " + std::to_string(r) + " " + std::to_string(v.value) + " " + v.name);
        live.push_back(r);
    }
    for (const std::string& fault : faults)
        Say(out, "I " + fault);
    if (!engine.Indexed()) {
        std::string error = engine.BuildIndexes();
        if (!error.empty()) {
            Say(out, "I " + error);
            _exit(8);
        }
    }
    TheCacheWriteCalls().write = PlannedWrite;
    TheFlushUndoCalls().write = PlannedWrite;
    if (gPlan.undoKeptOnlyWhenSynced) {
        TheFlushUndoCalls().write = UnsyncedUndoWrite;
        TheFlushUndoCalls().sync = UnsyncedUndoSync;
    }
    if (gPlan.dieAtUndoAppend > 0)
        TheFlushUndoCalls().write = TornUndoAppend;
    if (gPlan.dieAtDataWrite > 0)
        TheCacheWriteCalls().write = DyingDataWrite;
    if (gPlan.failAllocationEvery > 0) {
        gAllocateBytes = gEngineDataFile.AllocateDataBytes;
        gEngineDataFile.AllocateDataBytes = [](int32_t bytes, int16_t* error) -> int32_t {
            if (++gAllocations / 2 % gPlan.failAllocationEvery == 0) {
                *error = -9999;
                return 0;
            }
            return gAllocateBytes(bytes, error);
        };
    }
    const bool savesMayFail = gPlan.failAllocationEvery > 0 || gPlan.limitGrowthOps > 0;
    if (gPlan.limitGrowthOps > 0)
        signal(SIGXFSZ, SIG_IGN);
    auto failed = [&](const char* what) {
        if (!savesMayFail)
            _exit(what[0] == 'N' ? 4 : what[0] == 'M' ? 5 : 6);
        Say(out, std::string("S ") + what + " " + std::to_string(CurrentEngineProcess().pendingError));
        ClearEngineError();
        UnloadRecord(1);
    };
    std::mt19937 random(gPlan.seed);
    Say(out, "R");
    int32_t untilFlush = 10 + int32_t(random() % 41);
    int32_t counter = int32_t(gPlan.seed % 100000) * 1000;
    for (int32_t op = 0; op < gPlan.operations; ++op) {
        if (gPlan.limitGrowthOps > 0 && op == gPlan.limitGrowthFrom) {
            struct stat st {};
            ::stat(path.c_str(), &st);
            LimitFileSize(rlim_t(st.st_size));
        }
        if (gPlan.limitGrowthOps > 0 && op == gPlan.limitGrowthFrom + gPlan.limitGrowthOps)
            LimitFileSize(RLIM_INFINITY);
        uint32_t pick = random() % 10;
        Values v { ++counter, std::string(size_t(random() % 40), char('a' + counter % 26)) };
        // The table stays small, so that each reopen reads it quickly.
        if (live.size() > 60)
            pick = 9;
        if (pick < 5 || live.size() < 3) {
            int32_t n = engine.Add(v);
            if (n < 0) {
                failed("N");
                continue;
            }
            live.push_back(n);
            Say(out, "N " + std::to_string(n) + " " + std::to_string(v.value) + " " + v.name);
        } else if (pick < 8) {
            int32_t r = live[random() % live.size()];
            if (!engine.Modify(r, v)) {
                failed("M");
                continue;
            }
            Say(out, "M " + std::to_string(r) + " " + std::to_string(v.value) + " " + v.name);
        } else {
            size_t at = random() % live.size();
            int32_t r = live[at];
            if (!engine.Delete(r)) {
                failed("D");
                continue;
            }
            live[at] = live.back();
            live.pop_back();
            Say(out, "D " + std::to_string(r));
        }
        if (--untilFlush == 0) {
            untilFlush = 10 + int32_t(random() % 41);
            ++gFlushNumber;
            gWriteNumber = 0;
            gUndoAppendNumber = 0;
            gDataWriteNumber = 0;
            Say(out, "B");
            RequestCacheFlush(true);
            int16_t error = CacheFlush().flushError;
            Say(out, error == 0 ? "F" : "E " + std::to_string(error) + " " + std::to_string(gWriteNumber));
            if (error != 0)
                _exit(0);
            if (gPlan.dieInFlush != 0 && gFlushNumber >= gPlan.dieInFlush)
                _exit(7); // the planned write never came
        }
    }
    _exit(0);
}

// What the parent learns from a writer: the records after each flush that began, and
// whether the last one ended.
struct WriterLog {
    Records pending;               // after every operation reported
    std::vector<Records> flushed;  // after each ended flush
    Records begun;                 // when the last flush began
    bool inFlush = false;
    int16_t error = 0;
    int32_t failedWrite = 0;
    int32_t refused = 0;           // saves that failed ("S")
    bool ready = false;
    std::string partial;

    Records found;                 // what the writer found at its open
    std::vector<std::string> indexFaults; // and what was wrong with its indexes
    int16_t openError = 0;

    void Line(const std::string& line)
    {
        char kind = line.empty() ? '?' : line[0];
        if (kind == 'H') {
            int32_t r = 0, value = 0;
            char name[64] = {};
            std::sscanf(line.c_str() + 2, "%d %d %63s", &r, &value, name);
            found[r] = { value, name };
            pending[r] = { value, name };
        } else if (kind == 'I') {
            indexFaults.push_back(line.size() > 2 ? line.substr(2) : line);
        } else if (kind == 'X') {
            openError = int16_t(std::atoi(line.c_str() + 2));
        } else if (kind == 'R') {
            ready = true;
        } else if (kind == 'N' || kind == 'M') {
            int32_t r = 0, value = 0;
            char name[64] = {};
            std::sscanf(line.c_str() + 2, "%d %d %63s", &r, &value, name);
            pending[r] = { value, name };
        } else if (kind == 'D') {
            pending.erase(std::atoi(line.c_str() + 2));
        } else if (kind == 'B') {
            begun = pending;
            inFlush = true;
        } else if (kind == 'F') {
            flushed.push_back(begun);
            inFlush = false;
        } else if (kind == 'E') {
            std::sscanf(line.c_str() + 2, "%hd %d", &error, &failedWrite);
        } else if (kind == 'S') {
            ++refused;
        }
    }
    void Feed(const char* bytes, size_t n)
    {
        partial.append(bytes, n);
        size_t at;
        while ((at = partial.find('\n')) != std::string::npos) {
            Line(partial.substr(0, at));
            partial.erase(0, at + 1);
        }
    }
};

inline bool ReadSome(int fd, WriterLog& log, int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    if (poll(&p, 1, timeoutMs) <= 0)
        return true;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    log.Feed(buffer, size_t(n));
    return true;
}

// Runs a writer; with `killAfterMicros` >= 0 the parent kills it that long after it
// is ready. Returns its wait status.
inline int RunWriter(const std::string& path, const WriterPlan& plan, int64_t killAfterMicros, WriterLog& log)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        alarm(60); // a writer that hangs dies, and the test says so
        gPlan = plan;
        gFlushNumber = 0;
        gWriteNumber = 0;
        WriterMain(path, fds[1]);
    }
    close(fds[1]);
    // The child's alarm bounds both waits: the pipe closes when it dies.
    while (!log.ready && ReadSome(fds[0], log, 1000)) {
    }
    if (killAfterMicros >= 0 && log.ready) {
        usleep(useconds_t(killAfterMicros));
        kill(child, SIGKILL);
    }
    while (ReadSome(fds[0], log, 1000)) {
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// A fresh child opens the file and reports what it holds ("X error" when the open
// fails) and what is wrong with its indexes. Returns false when the reader died.
inline bool ReadInChild(const std::string& path, Records* records, int16_t* openError,
                        std::vector<std::string>* indexFaults)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        alarm(60);
        ChildEngine engine(path);
        if (engine.openError != 0) {
            Say(fds[1], "X " + std::to_string(engine.openError));
            _exit(0);
        }
        std::vector<std::string> faults;
        for (const auto& [r, v] : engine.ReadAll(&faults))
            Say(fds[1], "N " + std::to_string(r) + " " + std::to_string(v.value) + " " + v.name);
        for (const std::string& fault : faults)
            Say(fds[1], "I " + fault);
        Say(fds[1], "R");
        _exit(0);
    }
    close(fds[1]);
    WriterLog log;
    *openError = 0;
    std::string all;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        all.append(buffer, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos)
            break;
        std::string line = all.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line[0] == 'X')
            *openError = int16_t(std::atoi(line.c_str() + 2));
        else
            log.Line(line);
    }
    *records = log.pending;
    *indexFaults = log.indexFaults;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && (log.ready || *openError != 0);
}

// Makes a new data file of one table in a child.
inline bool CreateInChild(const std::string& path)
{
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        alarm(60);
        ChildEngine engine(path, true);
        _exit(engine.openError == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string Describe(const Records& records)
{
    std::string s;
    for (const auto& [r, v] : records)
        s += std::to_string(r) + "=" + std::to_string(v.value) + ":" + v.name + " ";
    return s;
}

// The first difference between what the file holds and what was expected.
inline std::string FirstDifference(const Records& got, const Records& want)
{
    for (const auto& [r, v] : want) {
        auto it = got.find(r);
        if (it == got.end())
            return "record " + std::to_string(r) + " (" + std::to_string(v.value) + ") is missing";
        if (!(it->second == v))
            return "record " + std::to_string(r) + " holds " + std::to_string(it->second.value) + ":" +
                   it->second.name + " instead of " + std::to_string(v.value) + ":" + v.name;
    }
    for (const auto& [r, v] : got)
        if (want.find(r) == want.end())
            return "record " + std::to_string(r) + " (" + std::to_string(v.value) + ") should not be there";
    return "";
}

} // namespace crash
