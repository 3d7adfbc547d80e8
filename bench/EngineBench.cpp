// The engine beside SQLite, in one run: records of a long field and a 20-character
// alpha field saved in one go and flushed to a data file on disk, then looked up. Each
// measure prints its rates and `ratio <measure> <x>`, x being SQLite's time over ours.
//
// Sorting: all records by the indexed long field (our index walk; SQLite's ORDER BY on
// its index) and by the alpha field without index (our in-memory sort; SQLite's ORDER
// BY +name, which keeps it off the index), each collecting the ordered row numbers.
// Queries: 1,000 range queries of 1,000 values through the long field's index (ours
// into the query's record bitmaps; SQLite's count), and the distinct values of the
// long field over every record (our index walk; SQLite's SELECT DISTINCT on its index).
//
// What the engine has today: records encoded, cached and flushed through the cache
// manager to a real data file (its allocator and address table), and read back by
// record number through the record cache. The index keys (B-tree insertion and search) and the saving of records in a
// transaction come with the engine's saving code; until then the engine's side of
// "save" writes no index keys and its lookups go by record number, not by an index,
// and the lines say so. SQLite's side is the full work: a table with two indexes,
// inserted in one transaction through a prepared statement, 100,000 indexed equality
// lookups and 1,000 range queries.
//
//   bench_engine [records]     (default 1,000,000)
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
#include "engine/EngineStart.h"
#include "engine/services/EngineServices.h"
#include "support/services/DataFileServices.h"
#include "toolbox/Arena.h"
#include "toolbox/Files.h"

#include <sqlite3.h>

#include <chrono>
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

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string NameOf(int32_t i)
{
    char text[32];
    std::snprintf(text, sizeof text, "name%016d", (i * 7919) % 100000000);
    return std::string(text, 20);
}

struct Ours {
    std::string path;
    Handle fa = nullptr;
    std::map<std::pair<int16_t, int32_t>, int32_t> pageAddresses;

    bool Open()
    {
        // A real data file: its allocator, its address table, its flush phases.
        DataFileCreation creation;
        creation.mainPath = path;
        if (CreateDataFile(creation) != noErr || SetDataFileTableCount(1) != noErr)
            return false;
        StartDataFile();
        gEngineDataFile.ReadAt = [](int32_t address, int32_t offset, void* buffer, int32_t count) -> int16_t {
            return ReadDataAt(address, offset, buffer, count);
        };
        fa = NewFieldArray(1, { { kFieldLongValue }, { kFieldAlpha, 20 } });
        TableEntries().assign(1, TableEntry { fa, nullptr, 0 });
        return true;
    }

    bool Save(int32_t count)
    {
        Handle image = NewRecordImage(fa);
        for (int32_t i = 0; i < count; ++i) {
            std::string name = NameOf(i);
            uint8_t alpha[21];
            alpha[0] = 20;
            std::memcpy(alpha + 1, name.data(), 20);
            SetRecordFieldBytes(image, 1, &i, 4);
            SetRecordFieldBytes(image, 2, alpha, 21);
            int32_t size = ComputeRecordSize(fa, image, 1, -1);
            if (PrepareRecordStream(size) != noErr || EncodeRecord(fa, image, 1, false, i) != noErr)
                return false;
            Handle cached = NewCacheHandle(size + kCachedRecordHeader, kCacheKindRecordWork);
            if (cached == nullptr)
                return false;
            int16_t error = 0;
            int32_t end = gEngineDataFile.AllocateDataBlocks((size + kRecordBlockHeader + 511) / 512, &error);
            if (error != 0)
                return false;
            gEngineSave.SetRecordSlotCount(1, i + 1);
            if (gEngineSave.WriteRecordAddress(i, 1, end, size + kRecordBlockHeader) != noErr)
                return false;
            uint8_t* p = reinterpret_cast<uint8_t*>(*cached);
            p[0] = 1;
            p[1] = 1;
            std::memcpy(p + 2, &end, 4);
            std::memcpy(p + kCachedRecordHeader, *CurrentEngineProcess().stream.data + 6, size_t(size));
            ReleaseRecordStream();
            if (!PutRecordInCache(i, 1, cached))
                return false;
        }
        DisposeRecordBuffer(image);
        MarkCacheDirty();
        VCacheManager manager;
        FlushCache(&manager);
        return CacheFlush().flushError == 0;
    }

    // The long field's index, loaded bottom-up from the sorted keys.
    bool BuildLongIndex()
    {
        FieldReference ref;
        ref.table = 1;
        ref.field = 1;
        int16_t index = CreateIndexDescriptor(kFieldLongValue, ref, 0);
        bool noRoom = false;
        if (index < 1 || !BuildIndexBySorting(ref, index, 100, &noRoom))
            return false;
        uint8_t* d = FieldDescriptorAt(fa, 1);
        std::memcpy(d + kFdIndex, &index, 2);
        uint16_t flags = kFieldFlagIndexed;
        std::memcpy(d + kFdFlags, &flags, 2);
        return true;
    }

    // All records sorted by a field; the first record number of the order.
    int32_t Sort(int16_t field)
    {
        SelectAllRecords(1);
        TableSortCriteria(1) = { SortCriterion { 1, 1, field, 0 } };
        if (!SortSelection(1, false))
            return -1;
        const std::vector<int32_t> s = SelectionRecords(1);
        return s.empty() ? -1 : s.front();
    }

    // Counts of the records with from <= v < from + 1,000, through the long field's index.
    int64_t Ranges(int32_t count, int32_t records)
    {
        std::mt19937 random(11);
        int16_t index = FieldIndexNumber(fa, 1);
        if (index < 1 || !EnterIndexAccess(index))
            return -1;
        int64_t sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            int32_t from = int32_t(random() % uint32_t(records));
            QueryBounds bounds { NumberKey(kFieldLongValue, from), NumberKey(kFieldLongValue, from + 1000) };
            bounds.highExclusive = true;
            QueryIndex(1, bounds);
            sum += CurrentQuerySets().main.Count();
        }
        FreeQuerySets();
        LeaveIndexAccess();
        return sum;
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
        std::vector<KeyValue> values;
        if (DistinctValues(request, values) != 0)
            return -1;
        return int64_t(values.size());
    }

    int64_t Lookups(int32_t count, int32_t records)
    {
        std::mt19937 random(7);
        int64_t sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            int32_t n = int32_t(random() % uint32_t(records));
            if (GotoRecord(n, 1)) {
                std::vector<uint8_t> v;
                GetRecordFieldBytes(TableState(1).image, 1, v);
                int32_t value = 0;
                std::memcpy(&value, v.data(), 4);
                sum += value;
            }
        }
        UnloadRecord(1);
        return sum;
    }
};

struct Peer {
    sqlite3* db = nullptr;
    bool Open(const std::string& path)
    {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
            return false;
        return sqlite3_exec(db, "CREATE TABLE t(v INTEGER, name TEXT); CREATE INDEX tv ON t(v); "
                                "CREATE INDEX tn ON t(name);",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    bool Save(int32_t count)
    {
        sqlite3_stmt* insert = nullptr;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            std::string name = NameOf(i);
            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_text(insert, 2, name.data(), 20, SQLITE_TRANSIENT);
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
        sqlite3_prepare_v2(db, "SELECT v FROM t WHERE v = ?", -1, &find, nullptr);
        int64_t sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            sqlite3_bind_int(find, 1, int32_t(random() % uint32_t(records)));
            while (sqlite3_step(find) == SQLITE_ROW)
                sum += sqlite3_column_int(find, 0);
            sqlite3_reset(find);
        }
        sqlite3_finalize(find);
        return sum;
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
            sqlite3_bind_int(range, 2, from + 1000);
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
    int32_t Sort(const char* sql)
    {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &query, nullptr);
        std::vector<int32_t> rows;
        while (sqlite3_step(query) == SQLITE_ROW)
            rows.push_back(sqlite3_column_int(query, 0) - 1);
        sqlite3_finalize(query);
        return rows.empty() ? -1 : rows.front();
    }
    ~Peer() { sqlite3_close(db); }
};

} // namespace

int main(int argc, char** argv)
{
    TbArenaReserve();
    int32_t records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (records < 1000)
        records = 1000;
    char folder[] = "/tmp/bench_engine-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    void* block = TbArenaAllocate(kHeapBytes, 4096);
    if (block == nullptr || !InitCacheHeapAt(block, kHeapBytes)) {
        std::fprintf(stderr, "bench_engine: no cache heap of %u MB\n", kHeapBytes >> 20);
        return 1;
    }
    StartEngineDurability();
    Ours ours;
    ours.path = std::string(folder) + "/bench.7QD";
    Peer peer;
    if (!ours.Open() || !peer.Open(std::string(folder) + "/bench.sqlite")) {
        std::fprintf(stderr, "bench_engine: cannot create the files in %s\n", folder);
        return 1;
    }

    auto t0 = Clock::now();
    bool savedOurs = ours.Save(records);
    double ourSave = Since(t0);
    t0 = Clock::now();
    bool savedPeer = peer.Save(records);
    double peerSave = Since(t0);
    if (!savedOurs || !savedPeer) {
        std::fprintf(stderr, "bench_engine: saving failed (ours %d, SQLite %d)\n", savedOurs, savedPeer);
        return 1;
    }
    std::printf("save: %d records, ours %.0f/s (cached and flushed, no index keys yet), SQLite %.0f/s (two indexes)\n",
                records, records / ourSave, records / peerSave);
    std::printf("ratio save_unindexed %.3f\n", peerSave / ourSave);

    constexpr int32_t kLookups = 100000;
    t0 = Clock::now();
    int64_t a = ours.Lookups(kLookups, records);
    double ourLookups = Since(t0);
    t0 = Clock::now();
    int64_t b = peer.Lookups(kLookups, records);
    double peerLookups = Since(t0);
    std::printf("lookups: ours %.0f/s (by record number, no index yet), SQLite %.0f/s (indexed equality)%s\n",
                kLookups / ourLookups, kLookups / peerLookups, a == b ? "" : " (sums differ)");
    std::printf("ratio lookup_by_number %.3f\n", peerLookups / ourLookups);

    t0 = Clock::now();
    bool indexed = ours.BuildLongIndex();
    std::printf("index build: ours %.2f s (sorting build of the long field)%s\n", Since(t0),
                indexed ? "" : " (failed)");

    constexpr int32_t kRanges = 1000;
    t0 = Clock::now();
    int64_t ourRanges = ours.Ranges(kRanges, records);
    double ourRangeTime = Since(t0);
    t0 = Clock::now();
    int64_t peerRanges = peer.Ranges(kRanges, records);
    double peerRangeTime = Since(t0);
    std::printf("range queries of 1,000 values: ours %.0f/s (into record bitmaps), SQLite %.0f/s (count)%s\n",
                kRanges / ourRangeTime, kRanges / peerRangeTime, ourRanges == peerRanges ? "" : " (counts differ)");
    std::printf("ratio range_query %.3f\n", peerRangeTime / ourRangeTime);

    t0 = Clock::now();
    int64_t ourDistinct = ours.Distinct();
    double ourDistinctTime = Since(t0);
    t0 = Clock::now();
    int64_t peerDistinct = peer.Distinct();
    double peerDistinctTime = Since(t0);
    std::printf("distinct values: ours %.3f s (index walk over the selection), SQLite %.3f s%s\n", ourDistinctTime,
                peerDistinctTime, ourDistinct == peerDistinct ? "" : " (counts differ)");
    std::printf("ratio distinct_indexed %.3f\n", peerDistinctTime / ourDistinctTime);
    struct SortCase {
        const char* measure;
        int16_t field;
        const char* sql;
    };
    for (const SortCase& c : { SortCase { "sort_indexed_long", 1, "SELECT rowid FROM t ORDER BY v" },
                               SortCase { "sort_alpha", 2, "SELECT rowid FROM t ORDER BY +name" } }) {
        t0 = Clock::now();
        int32_t first = ours.Sort(c.field);
        double ourSort = Since(t0);
        t0 = Clock::now();
        int32_t peerFirst = peer.Sort(c.sql);
        double peerSort = Since(t0);
        std::printf("%s: %d records, ours %.3f s, SQLite %.3f s%s\n", c.measure, records, ourSort, peerSort,
                    first == peerFirst ? "" : " (orders differ)");
        std::printf("ratio %s %.3f\n", c.measure, peerSort / ourSort);
    }

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
