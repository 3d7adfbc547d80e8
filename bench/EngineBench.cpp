// The engine beside SQLite, in one run. A table of a long field and a 20-character
// alpha field, both indexed, and a second alpha field without index: records saved
// through the engine's saving code (the record encoded, its two keys put in the
// B-trees, its number and blocks given, the record cached) and flushed to a data file
// on disk; SQLite inserts the same rows into a table with the same two indexes in one
// transaction through a prepared statement. Then 100,000 indexed equality lookups (our
// index search and the record loaded) and 1,000 range queries of 1,000 values through
// each side's index, a range over half the values queried and sorted on both fields
// through the language's query and sort commands (SQLite's SELECT ... WHERE ... ORDER
// BY), and all records sorted by the indexed long (our index walk;
// SQLite's ORDER BY on its index) and by the alpha field without index (our in-memory
// sort; SQLite's ORDER BY on a column without index). Each measure prints its figures
// and `ratio <measure> <x>`, x being SQLite's time over ours. SQLite runs as its users
// run it: a page cache as large as our cache heap (PRAGMA cache_size) and its durable
// settings (a rollback journal, synchronous FULL). Each side's data-file size and the
// resident memory each side's save added are printed; the sorts compare the position
// of every record.
//
// With "transaction" the save measure also runs the same rows in one of our
// transactions (every save charges stored size + 1,024 to the disk-space check, and
// validation replays every save) beside SQLite's one transaction.
// Then the distinct values of the long field over every record (our index walk;
// SQLite's SELECT DISTINCT on its index). Then the long and the indexed alpha field of
// every record copied into two arrays (the language's transfer, its direct record
// reader; SQLite's SELECT of the two columns into two vectors), and 200,000 new records
// created from two arrays (the transfer writing arrays into the selection; SQLite's
// prepared INSERT of the same rows in one transaction), and 200,000 more through the
// direct writer (the indexed fields with their second attribute bit: images built from
// a template and written with their keys, no record saved).
//
//   bench_engine [records] [transaction]     (default 1,000,000)
// Profiling: SEVENQ_BENCH_ONLY=save ends after the save measure.
#include "engine/database/DataFile.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/database/DataFileStart.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexBuild.h"
#include "engine/records/IndexPages.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/SelectionQueries.h"
#include "engine/records/SelectionSort.h"
#include "engine/records/RecordImage.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/RecordSave.h"
#include "engine/records/Transactions.h"
#include "engine/EngineStart.h"
#include "engine/services/EngineServices.h"
#include "support/services/DataFileServices.h"
#include "toolbox/Arena.h"
#include "toolbox/Files.h"
#include "engine/EngineLowerServices.h"
#include "framework/services/CacheServices.h"
#include "language/commands/CommandOperand.h"
#include "language/commands/QueryCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/FieldArrayTransfers.h"

#include "bench/BenchEngine.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kHeapBytes = 1024u << 20;
constexpr int32_t kLookups = 100000;
constexpr int32_t kRanges = 1000;
constexpr int32_t kRangeWidth = 1000;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor time of this thread, which a loaded machine disturbs less than the clock.
double CpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The resident memory of the process, from /proc/self/statm.
uint64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

uint64_t FileBytes(const std::string& path)
{
    std::error_code error;
    uintmax_t n = std::filesystem::file_size(path, error);
    return error ? 0 : uint64_t(n);
}

double Megabytes(uint64_t bytes) { return double(bytes) / double(1 << 20); }

// The indexed name and the unindexed note of record i: 20 characters each.
std::string NameOf(int32_t i)
{
    char text[32];
    std::snprintf(text, sizeof text, "name%016d", int32_t((int64_t(i) * 7919) % 100000000));
    return std::string(text, 20);
}
std::string NoteOf(int32_t i)
{
    char text[32];
    std::snprintf(text, sizeof text, "note%016d", int32_t((int64_t(i) * 104729 + 17) % 99999989));
    return std::string(text, 20);
}

// The long value of record i: a permutation, so that keys arrive out of order.
int32_t ValueOf(int32_t i, int32_t records) { return int32_t((int64_t(i) * 7919) % records); }

struct Ours {
    std::string path;
    Handle fa = nullptr;

    bool Open()
    {
        // A real data file: its allocator, address tables, index descriptors, flush.
        // Its services first, as the program's start installs them before a data file
        // is made: the new file takes the text order's stamp, which opens the order.
        StartDataFile();
        DataFileCreation creation;
        creation.mainPath = path;
        if (CreateDataFile(creation) != noErr || SetDataFileTableCount(1) != noErr)
            return false;
        gEngineDataFile.ReadAt = ReadDataAt;
        gEngineDataFile.WriteAt = WriteDataAt;
        FieldReference longField, nameField;
        longField.table = nameField.table = 1;
        longField.field = 1;
        nameField.field = 2;
        int16_t longIndex = CreateIndexDescriptor(kFieldLongValue, longField, 0);
        int16_t nameIndex = CreateIndexDescriptor(kFieldAlpha, nameField, 20);
        if (longIndex < 1 || nameIndex < 1)
            return false;
        fa = NewFieldArray(1, { { kFieldLongValue, 0, longIndex, kFieldFlagIndexed },
                                { kFieldAlpha, 20, nameIndex, kFieldFlagIndexed },
                                { kFieldAlpha, 20 } });
        TableEntries().assign(1, TableEntry { fa, nullptr, 0 });
        return true;
    }

    // One record as the current record of the table, as record entry leaves it.
    void Fill(int32_t i, int32_t records)
    {
        ProcessTableState& s = TableState(1);
        if (s.image == nullptr)
            s.image = NewRecordImage(fa);
        s.currentRecord = kRecordNew;
        s.loaded = 1;
        s.modified = 1;
        int32_t value = ValueOf(i, records);
        uint8_t alpha[21];
        alpha[0] = 20;
        SetRecordFieldBytes(s.image, 1, &value, 4);
        std::memcpy(alpha + 1, NameOf(i).data(), 20);
        SetRecordFieldBytes(s.image, 2, alpha, 21);
        std::memcpy(alpha + 1, NoteOf(i).data(), 20);
        SetRecordFieldBytes(s.image, 3, alpha, 21);
        for (int16_t f = 1; f <= 3; ++f)
            MarkFieldChanged(s.image, f);
    }

    bool Save(int32_t count, int32_t records, bool transaction)
    {
        if (transaction)
            StartTransaction(false);
        for (int32_t i = 0; i < count; ++i) {
            Fill(i, records);
            SaveNewRecord(1, -1);
            if (CurrentEngineProcess().pendingError != 0 || TableState(1).currentRecord < 0)
                return false;
            // The next record starts from a fresh image, as after a new record.
            UnloadRecord(1);
        }
        if (transaction && ValidateTransaction(false) != 0)
            return false;
        VCacheManager manager;
        FlushCache(&manager);
        return CacheFlush().flushError == 0;
    }

    // Indexed equality: the record found by its long key and loaded.
    int64_t Lookups(int32_t count, int32_t records)
    {
        std::mt19937 random(7);
        int64_t sum = 0;
        if (!EnterIndexAccess(FieldIndexNumber(fa, 1)))
            return -1;
        for (int32_t i = 0; i < count; ++i) {
            KeyValue key = NumberKey(kFieldLongValue, int32_t(random() % uint32_t(records)));
            int32_t n = FindIndexKey(key);
            if (n >= 0 && GotoRecord(n, 1)) {
                std::vector<uint8_t> v;
                GetRecordFieldBytes(TableState(1).image, 1, v);
                int32_t value = 0;
                std::memcpy(&value, v.data(), 4);
                sum += value;
            }
        }
        LeaveIndexAccess();
        UnloadRecord(1);
        return sum;
    }

    // Range queries through the index: the records whose long is in [from, from + w).
    int64_t Ranges(int32_t count, int32_t records)
    {
        std::mt19937 random(11);
        int64_t sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            int32_t from = int32_t(random() % uint32_t(records));
            QueryBounds& bounds = ProcessQueryBounds();
            bounds.low = NumberKey(kFieldLongValue, from);
            bounds.high = NumberKey(kFieldLongValue, from + kRangeWidth);
            bounds.lowExclusive = false;
            bounds.highExclusive = true;
            if (!QueryIndexByBounds(fa, 1, 1))
                return -1;
            sum += CurrentQuerySets().main.Count();
        }
        FreeQuerySets();
        return sum;
    }

    // All records sorted by a field: the record numbers in their order.
    std::vector<int32_t> Sort(int16_t field)
    {
        SelectAllRecords(1);
        TableSortCriteria(1) = { SortCriterion { 1, 1, field, 0 } };
        if (!SortSelection(1, false))
            return {};
        return SelectionRecords(1);
    }

    // The distinct values of v over every record, by the index walk.
    int64_t Distinct()
    {
        SelectAllRecords(1);
        DistinctRequest request;
        request.table = 1;
        request.field = 1;
        request.index = FieldIndexNumber(fa, 1);
        request.fieldKind = kFieldLongValue;
        request.arrayOnly = true;
        KeyValues values;
        if (DistinctValues(request, values) != 0)
            return -1;
        return int64_t(values.size());
    }
};

// A command body run as a method runs it: its operands, the call, its result dropped.
void RunCommandBody(int16_t number, std::vector<LanguageValueRecord> operands)
{
    std::vector<LanguageValue*> params;
    for (LanguageValueRecord& operand : operands)
        params.push_back(&operand);
    LanguageValueRecord result = MakeUndefined();
    CommandCall call;
    call.number = number;
    call.result = &result;
    call.params = params.data();
    call.count = int16_t(params.size());
    SelectCommandBody(number)(call);
    ClearValue(result);
}

LanguageValueRecord FieldOperand(int16_t field)
{
    LanguageValueRecord v = MakeUndefined();
    v.type = kOperandField;
    v.Set<int16_t>(2, field);
    v.Set<int16_t>(4, int16_t(1));
    return v;
}

LanguageValueRecord OperatorOperand(uint8_t code)
{
    LanguageValueRecord v = MakeUndefined();
    v.type = kOperandOperator;
    v.reserved = 1;
    v.payload[0] = code;
    return v;
}

// QUERY BY CRITERIA([t]v;>=;from;&;[t]v;<;to) then ORDER BY([t]v;>;[t]name;>), through
// the language's bodies: the records found, in their order.
std::vector<int32_t> OursQuerySort(int32_t from, int32_t to)
{
    constexpr uint8_t kAnd = 8;
    RunCommandBody(277, { FieldOperand(1), OperatorOperand(kOperatorGreaterOrEqual), MakeLong(from),
                          OperatorOperand(kAnd), FieldOperand(1), OperatorOperand(kOperatorLess), MakeLong(to) });
    RunCommandBody(49, { FieldOperand(1), OperatorOperand(kOperatorGreater), FieldOperand(2),
                         OperatorOperand(kOperatorGreater) });
    std::vector<int32_t> records = SelectionRecords(1);
    UnloadRecord(1);
    return records;
}

// The two columns into arrays through the transfer; the elements read back as a check.
int64_t OursToArrays(int32_t* count)
{
    SelectAllRecords(1);
    ACVCritArray transfer(1);
    transfer.AddValueElementForTable(LanguageValueRecord {}, 1, 1);
    transfer.AddValueElementForTable(LanguageValueRecord {}, 1, 2);
    if (!SelectionToArrays(transfer, 0, 2000000000, true))
        return -1;
    LanguageValueRecord longs = transfer.TakeValue(0), names = transfer.TakeValue(1);
    *count = longs.ArrayCount();
    int64_t sum = 0;
    for (int32_t k = 1; k <= longs.ArrayCount(); k += 997) {
        LanguageValueRecord v;
        GetArrayElement(longs, k, -1, false, v);
        sum += v.Long();
    }
    ClearValue(longs);
    ClearValue(names);
    return sum;
}

// The long of new row i: one of the saved records' values, or with `fresh` a value
// no record holds (for unique indexes).
int32_t NewValueOf(int32_t i, int32_t records, bool fresh) { return fresh ? i : ValueOf(i, records); }

// New records from two arrays (a long and a 20-character name each), rows `first` on.
// `direct` (with `fresh` values) asks for the direct writer: the indexed fields get
// their second attribute bit; false when the transfer would not take that path.
bool OursFromArrays(int32_t count, int32_t records, int32_t first = 0, bool direct = false)
{
    SetSelectionSize(1, 0);
    LanguageValueRecord longs, names;
    if (!DeclareArray(longs, kLvLong, count, true, 0, true) || !DeclareArray(names, kLvAlpha, count, true, 20, true))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t row = records + first + i;
        SetArrayElementAt(longs, i + 1, -1, MakeLong(NewValueOf(row, records, direct)));
        std::string name = NameOf(row);
        uint8_t p[21] = { 20 };
        std::memcpy(p + 1, name.data(), 20);
        SetArrayElementAt(names, i + 1, -1, MakeAlpha(p));
    }
    ACVCritArray transfer(1);
    transfer.AddValueElementForTable(longs, 1, 1);
    transfer.AddValueElementForTable(names, 1, 2);
    if (direct) {
        Handle fields = TableEntryOf(1)->fieldArray;
        for (int16_t f = 1; f <= 2; ++f) {
            uint16_t flags;
            std::memcpy(&flags, FieldDescriptorAt(fields, f) + kFdFlags, 2);
            flags |= kFieldAttributeSecond;
            std::memcpy(FieldDescriptorAt(fields, f) + kFdFlags, &flags, 2);
        }
        int32_t size = 0;
        bool indexed = false;
        Handle probe = PrepareNewRecordTemplate(transfer, fields, &size, &indexed);
        if (probe == nullptr || !indexed)
            return false;
        TbHandleDispose(probe);
    }
    bool ok = ArraysToSelection(transfer, true, true);
    return ok && SelectionOf(1)->count == count;
}

struct Peer {
    sqlite3* db = nullptr;
    // `journal` is "DELETE" (the rollback journal) or "WAL" (what bulk writers use),
    // both with full sync: as durable as our flush.
    bool Open(const std::string& path, uint32_t cacheBytes, const char* journal = "DELETE")
    {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
            return false;
        // cache_size in KiB when negative.
        std::string settings = "PRAGMA cache_size = -" + std::to_string(cacheBytes / 1024) +
                               "; PRAGMA journal_mode = " + journal + "; PRAGMA synchronous = FULL;";
        if (sqlite3_exec(db, settings.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        return sqlite3_exec(db, "CREATE TABLE t(v INTEGER, name TEXT, note TEXT); CREATE INDEX tv ON t(v); "
                                "CREATE INDEX tn ON t(name);",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    bool Save(int32_t count, int32_t records)
    {
        sqlite3_stmt* insert = nullptr;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?)", -1, &insert, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            std::string name = NameOf(i), note = NoteOf(i);
            sqlite3_bind_int(insert, 1, ValueOf(i, records));
            sqlite3_bind_text(insert, 2, name.data(), 20, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, note.data(), 20, SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE)
                return false;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    int64_t Lookups(int32_t count, int32_t records)
    {
        std::mt19937 random(7);
        sqlite3_stmt* find = nullptr;
        // One read transaction takes the file's lock once, as our index claim does, and
        // the row is read as our lookup loads the record.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "SELECT v, note FROM t WHERE v = ?", -1, &find, nullptr);
        int64_t sum = 0;
        size_t noteBytes = 0;
        for (int32_t i = 0; i < count; ++i) {
            sqlite3_bind_int(find, 1, int32_t(random() % uint32_t(records)));
            while (sqlite3_step(find) == SQLITE_ROW) {
                sum += sqlite3_column_int(find, 0);
                if (sqlite3_column_text(find, 1) != nullptr)
                    noteBytes += size_t(sqlite3_column_bytes(find, 1));
            }
            sqlite3_reset(find);
        }
        sqlite3_finalize(find);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        return noteBytes > 0 ? sum : -1;
    }
    int64_t Ranges(int32_t count, int32_t records)
    {
        std::mt19937 random(11);
        sqlite3_stmt* range = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE v >= ? AND v < ?", -1, &range, nullptr);
        int64_t sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            int32_t from = int32_t(random() % uint32_t(records));
            sqlite3_bind_int(range, 1, from);
            sqlite3_bind_int(range, 2, from + kRangeWidth);
            if (sqlite3_step(range) == SQLITE_ROW)
                sum += sqlite3_column_int(range, 0);
            sqlite3_reset(range);
        }
        sqlite3_finalize(range);
        return sum;
    }
    int64_t Distinct()
    {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, "SELECT DISTINCT v FROM t ORDER BY v", -1, &query, nullptr);
        int64_t n = 0;
        while (sqlite3_step(query) == SQLITE_ROW)
            ++n;
        sqlite3_finalize(query);
        return n;
    }
    std::vector<int32_t> QuerySort(int32_t from, int32_t to)
    {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, "SELECT rowid FROM t WHERE v >= ? AND v < ? ORDER BY v, name", -1, &query, nullptr);
        sqlite3_bind_int(query, 1, from);
        sqlite3_bind_int(query, 2, to);
        std::vector<int32_t> rows;
        while (sqlite3_step(query) == SQLITE_ROW)
            rows.push_back(sqlite3_column_int(query, 0) - 1);
        sqlite3_finalize(query);
        return rows;
    }
    std::vector<int32_t> Sort(const char* sql)
    {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &query, nullptr);
        std::vector<int32_t> rows;
        while (sqlite3_step(query) == SQLITE_ROW)
            rows.push_back(sqlite3_column_int(query, 0) - 1);
        sqlite3_finalize(query);
        return rows;
    }
    int64_t ToVectors(int32_t* count)
    {
        std::vector<int32_t> longs;
        std::vector<std::string> names;
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, "SELECT v, name FROM t", -1, &query, nullptr);
        while (sqlite3_step(query) == SQLITE_ROW) {
            longs.push_back(sqlite3_column_int(query, 0));
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 1)),
                               size_t(sqlite3_column_bytes(query, 1)));
        }
        sqlite3_finalize(query);
        *count = int32_t(longs.size());
        int64_t sum = 0;
        for (size_t k = 0; k < longs.size(); k += 997)
            sum += longs[k];
        return sum;
    }

    bool Insert(int32_t count, int32_t records, int32_t first = 0, bool fresh = false)
    {
        sqlite3_stmt* insert = nullptr;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO t(v, name) VALUES(?, ?)", -1, &insert, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t row = records + first + i;
            std::string name = NameOf(row);
            sqlite3_bind_int(insert, 1, NewValueOf(row, records, fresh));
            sqlite3_bind_text(insert, 2, name.data(), 20, SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE)
                return false;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    ~Peer() { sqlite3_close(db); }
};

void Report(const char* measure, double ours, double peer) { std::printf("ratio %s %.3f\n", measure, peer / ours); }

} // namespace

int main(int argc, char** argv)
{
    TbArenaReserve();
    int32_t records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (records < 1000)
        records = 1000;
    bool transaction = argc > 2 && std::strcmp(argv[2], "transaction") == 0;
    char folder[] = "/tmp/bench_engine-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    const uint32_t heapBytes = StartBenchEngine("bench_engine", kHeapBytes);
    if (heapBytes == 0)
        return 1;
    Ours ours;
    ours.path = std::string(folder) + "/bench.7QD";
    Peer peer;
    const std::string peerPath = std::string(folder) + "/bench.sqlite";
    if (!ours.Open() || !peer.Open(peerPath, heapBytes)) {
        std::fprintf(stderr, "bench_engine: cannot create the files in %s\n", folder);
        return 1;
    }

    uint64_t resident0 = ResidentBytes();
    auto t0 = Clock::now();
    double c0 = CpuSeconds();
    bool savedOurs = ours.Save(records, records, transaction);
    double ourSave = Since(t0), ourCpu = CpuSeconds() - c0;
    uint64_t resident1 = ResidentBytes();
    t0 = Clock::now();
    c0 = CpuSeconds();
    bool savedPeer = peer.Save(records, records);
    double peerSave = Since(t0), peerCpu = CpuSeconds() - c0;
    uint64_t resident2 = ResidentBytes();
    // The same rows into a second SQLite file written ahead (WAL, full sync); its size
    // counts the "-wal" file beside it.
    double walSave = 0;
    uint64_t walFile = 0;
    {
        Peer wal;
        const std::string walPath = std::string(folder) + "/bench-wal.sqlite";
        if (!wal.Open(walPath, heapBytes, "WAL")) {
            std::fprintf(stderr, "bench_engine: cannot create %s\n", walPath.c_str());
            return 1;
        }
        t0 = Clock::now();
        if (!wal.Save(records, records)) {
            std::fprintf(stderr, "bench_engine: SQLite's save with WAL failed\n");
            return 1;
        }
        walSave = Since(t0);
        walFile = FileBytes(walPath) + FileBytes(walPath + "-wal");
    }
    if (!savedOurs || !savedPeer) {
        std::fprintf(stderr, "bench_engine: saving failed (ours %d, error %d; SQLite %d)\n", savedOurs,
                     CurrentEngineProcess().pendingError, savedPeer);
        return 1;
    }
    std::printf("save: %d records with two indexed fields, ours %.0f/s (%s, flushed), SQLite %.0f/s (one "
                "transaction)\n",
                records, records / ourSave, transaction ? "one transaction, validated" : "saved one by one",
                records / peerSave);
    std::printf("save processor time: ours %.2f s, SQLite %.2f s\n", ourCpu, peerCpu);
    uint64_t ourFiles = 0;
    std::string ourNames;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() != ".sqlite" && entry.path().string().find(".sqlite-") == std::string::npos) {
            uint64_t bytes = FileBytes(entry.path().string());
            ourFiles += bytes;
            ourNames += " " + entry.path().filename().string() + " " + std::to_string(bytes / 1024) + " KB";
        }
    std::printf("our files:%s\n", ourNames.c_str());
    uint64_t peerFile = FileBytes(peerPath) + FileBytes(peerPath + "-journal");
    std::printf("data file: ours %.1f MB, SQLite %.1f MB with its rollback journal, %.1f MB with WAL and its -wal "
                "file (%.2f x SQLite's smaller one)\n",
                Megabytes(ourFiles), Megabytes(peerFile), Megabytes(walFile),
                double(ourFiles) / double(std::max<uint64_t>(1, std::min(peerFile, walFile))));
    std::printf("resident added by the save: ours %.1f MB, SQLite %.1f MB (SQLite's heap at most %.1f MB)\n",
                Megabytes(resident1 - resident0), Megabytes(resident2 > resident1 ? resident2 - resident1 : 0),
                Megabytes(uint64_t(sqlite3_memory_highwater(0))));
    std::printf("save with WAL: SQLite %.0f/s (one transaction, full sync)\n", records / walSave);
    Report(transaction ? "save_transaction" : "save_indexed", ourSave, peerSave);
    Report(transaction ? "save_transaction_wal" : "save_indexed_wal", ourSave, walSave);
    if (const char* only = std::getenv("SEVENQ_BENCH_ONLY"); only && std::strcmp(only, "save") == 0) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return 0;
    }
    {
        // Read as its goal is put: our data file over SQLite's smaller one (at most 1.5).
        const double ourBytes = double(FileBytes(ours.path));
        const double peerBytes = double(std::max<uint64_t>(1, std::min(peerFile, walFile)));
        std::printf("file size: ours %.1f MB, SQLite %.1f MB\n", ourBytes / 1048576.0, peerBytes / 1048576.0);
        std::printf("size data_file_over_sqlite %.3f\n", ourBytes / peerBytes);
    }

    t0 = Clock::now();
    int64_t a = ours.Lookups(kLookups, records);
    double ourLookups = Since(t0);
    t0 = Clock::now();
    int64_t b = peer.Lookups(kLookups, records);
    double peerLookups = Since(t0);
    std::printf("lookups: ours %.0f/s, SQLite %.0f/s (indexed equality, the value read)%s\n", kLookups / ourLookups,
                kLookups / peerLookups, a == b ? "" : " (sums differ)");
    Report("lookup_indexed", ourLookups, peerLookups);

    t0 = Clock::now();
    int64_t c = ours.Ranges(kRanges, records);
    double ourRanges = Since(t0);
    t0 = Clock::now();
    int64_t d = peer.Ranges(kRanges, records);
    double peerRanges = Since(t0);
    std::printf("range queries of %d values: ours %.0f/s, SQLite %.0f/s (%lld records)%s\n", kRangeWidth,
                kRanges / ourRanges, kRanges / peerRanges, static_cast<long long>(d), c == d ? "" : " (counts differ)");
    Report("range_indexed", ourRanges, peerRanges);

    t0 = Clock::now();
    int64_t ourDistinct = ours.Distinct();
    double ourDistinctTime = Since(t0);
    t0 = Clock::now();
    int64_t peerDistinct = peer.Distinct();
    double peerDistinctTime = Since(t0);
    std::printf("distinct values: ours %.3f s (index walk over the selection), SQLite %.3f s%s\n", ourDistinctTime,
                peerDistinctTime, ourDistinct == peerDistinct ? "" : " (counts differ)");
    Report("distinct_indexed", ourDistinctTime, peerDistinctTime);

    struct SortCase {
        const char* measure;
        int16_t field;
        const char* sql;
    };
    for (const SortCase& s : { SortCase { "sort_indexed_long", 1, "SELECT rowid FROM t ORDER BY v" },
                               SortCase { "sort_alpha", 3, "SELECT rowid FROM t ORDER BY note" } }) {
        t0 = Clock::now();
        std::vector<int32_t> order = ours.Sort(s.field);
        double ourSort = Since(t0);
        t0 = Clock::now();
        std::vector<int32_t> peerOrder = peer.Sort(s.sql);
        double peerSort = Since(t0);
        bool same = order.size() == size_t(records) && order == peerOrder;
        std::printf("%s: %d records, ours %.3f s, SQLite %.3f s%s\n", s.measure, records, ourSort, peerSort,
                    same ? "" : " (orders differ)");
        Report(s.measure, ourSort, peerSort);
    }

    {
        // A range over half the values, found and sorted on both fields.
        const int32_t from = records / 4, to = records / 4 + records / 2;
        InstallQueryCommands();
        t0 = Clock::now();
        std::vector<int32_t> order = OursQuerySort(from, to);
        double ourQuery = Since(t0);
        t0 = Clock::now();
        std::vector<int32_t> peerOrder = peer.QuerySort(from, to);
        double peerQuery = Since(t0);
        std::printf("query and sort: %zu of %d records, ours %.3f s (the query and sort commands), SQLite %.3f s "
                    "(SELECT ... WHERE ... ORDER BY)%s\n",
                    order.size(), records, ourQuery, peerQuery,
                    order == peerOrder && !order.empty() ? "" : " (results differ)");
        Report("query_sort", ourQuery, peerQuery);
    }
    {
        int32_t ourCount = 0, peerCount = 0;
        t0 = Clock::now();
        int64_t ourSum = OursToArrays(&ourCount);
        double ourRead = Since(t0);
        t0 = Clock::now();
        int64_t peerSum = peer.ToVectors(&peerCount);
        double peerRead = Since(t0);
        // The selection read in record-number order, SQLite in rowid order: the same rows.
        std::printf("selection to arrays: %d records, a long and an alpha field, ours %.0f/s (direct reader), "
                    "SQLite %.0f/s%s\n",
                    ourCount, ourCount / ourRead, peerCount / peerRead,
                    ourCount == peerCount && ourSum == peerSum ? "" : " (values differ)");
        Report("selection_to_arrays", ourRead, peerRead);
    }
    {
        constexpr int32_t kCreated = 200000;
        t0 = Clock::now();
        bool ourMade = OursFromArrays(kCreated, records);
        VCacheManager manager;
        FlushCache(&manager);
        double ourWrite = Since(t0);
        t0 = Clock::now();
        bool peerMade = peer.Insert(kCreated, records);
        double peerWrite = Since(t0);
        std::printf("arrays to selection: %d new records, ours %.0f/s (record by record, flushed), SQLite %.0f/s "
                    "(one transaction)%s\n",
                    kCreated, kCreated / ourWrite, kCreated / peerWrite, ourMade && peerMade ? "" : " (failed)");
        Report("arrays_to_selection", ourWrite, peerWrite);
    }
    {
        // The direct writer: images built from a template and written with their keys,
        // the indexed fields marked with the second attribute bit (unique: fresh values).
        constexpr int32_t kCreated = 200000;
        t0 = Clock::now();
        bool ourMade = OursFromArrays(kCreated, records, kCreated, true);
        VCacheManager manager;
        FlushCache(&manager);
        double ourWrite = Since(t0);
        t0 = Clock::now();
        bool peerMade = peer.Insert(kCreated, records, kCreated, true);
        double peerWrite = Since(t0);
        std::printf("arrays to selection, direct writer: %d new records, ours %.0f/s (images and keys written "
                    "directly, flushed), SQLite %.0f/s (one transaction)%s\n",
                    kCreated, kCreated / ourWrite, kCreated / peerWrite, ourMade && peerMade ? "" : " (failed)");
        Report("arrays_to_selection_direct", ourWrite, peerWrite);
    }

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
