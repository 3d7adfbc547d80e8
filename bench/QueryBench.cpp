// Query lines beside SQLite, in one run. A table of an indexed long field and an alpha
// field without index, saved through the engine's saving code and flushed to a data
// file; SQLite holds the same rows with the same index. Three queries, each run by
// ExecuteQuery (its result the table's selection) and by SQLite (the row ids of a
// SELECT into a vector, in one read transaction): an indexed range of 10,000 values,
// a comparison on the alpha field that reads every record, and a two-line "or" query
// of indexed lines. Each prints its rate (queries a second) on both sides, checks that
// both found the same number of records, and prints `ratio <measure> <x>`, x being
// SQLite's time over ours.
//
//   bench_query [records]     (default 1,000,000)
#include "engine/EngineLowerServices.h"
#include "engine/EngineStart.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DataFile.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/database/DataFileStart.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexPages.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordSave.h"
#include "engine/records/Transactions.h"
#include "engine/services/EngineServices.h"
#include "framework/services/CacheServices.h"
#include "language/runtime/QueryExecution.h"
#include "toolbox/Arena.h"

#include "bench/BenchEngine.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// 1024 << 20 is 1 GiB. main hands SQLite the size StartBenchEngine returns, so both sides work
// with the same amount of cache.
constexpr uint32_t kHeapBytes = 1024u << 20;
constexpr int32_t kRangeWidth = 10000;
constexpr int32_t kRangeQueries = 200;
constexpr int32_t kScanQueries = 5;
constexpr int32_t kOrQueries = 200;
constexpr int32_t kOrWidth = 5000;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Spreads the values over 0 to records - 1 in a scattered order. 7919 is prime, so unless it
// divides the record count each value occurs once: with 1,000,000 records, i = 1 gives 7919 and i
// = 127 gives 5713. A range of 10,000 values then finds 10,000 records.
int32_t ValueOf(int32_t i, int32_t records) { return int32_t((int64_t(i) * 7919) % records); }
// Always 20 characters, "note" and 16 digits padded with zeros, so comparing the texts gives the
// same order as comparing the numbers. Record 0 gets note0000000000000017.
std::string NoteOf(int32_t i)
{
    char text[32];
    std::snprintf(text, sizeof text, "note%016d", int32_t((int64_t(i) * 104729 + 17) % 99999989));
    return std::string(text, 20);
}
// The alpha threshold of scan query k: about (k + 1) / (kScanQueries + 1) of the rows lie above it.
std::string ThresholdOf(int32_t k)
{
    // For k = 0 the number is 99999989 / 6 cut to 16666664, so about a sixth of the notes sort
    // below it and the query finds the other five sixths. For k = 4 about a sixth are found.
    char text[32];
    std::snprintf(text, sizeof text, "note%016d", int32_t(99999989.0 * (k + 1) / (kScanQueries + 1)));
    return std::string(text, 20);
}

// A query line on the indexed long field. The connector says how the line joins the one before it.
QueryLine LongLine(uint8_t comparison, int32_t value, uint8_t connector)
{
    QueryLine line;
    line.field = 1;
    line.comparison = comparison;
    line.connector = connector;
    SetQueryLineValue(line, MakeLong(value));
    return line;
}
// A query line on the alpha field, which has no index. Its connector is left to Run, which sets
// that of the first line.
QueryLine AlphaLine(uint8_t comparison, const std::string& text)
{
    QueryLine line;
    line.field = 2;
    line.comparison = comparison;
    // A length byte and up to 20 characters; a longer text would not fit in the buffer.
    // ThresholdOf returns exactly 20.
    uint8_t p[21] = { uint8_t(text.size()) };
    std::memcpy(p + 1, text.data(), text.size());
    SetQueryLineValue(line, MakeAlpha(p));
    return line;
}

// Our side. Open must come first, since it makes the field array from which Save builds its record
// images; Run then queries what Save stored.
struct Ours {
    Handle fa = nullptr;
    bool Open(const std::string& path)
    {
        StartDataFile();
        DataFileCreation creation;
        creation.mainPath = path;
        if (CreateDataFile(creation) != noErr || SetDataFileTableCount(1) != noErr)
            return false;
        gEngineDataFile.ReadAt = ReadDataAt;
        gEngineDataFile.WriteAt = WriteDataAt;
        FieldReference longField;
        longField.table = 1;
        longField.field = 1;
        // The index is created before the field array, because the field's description carries the
        // index number. A number below 1 means it could not be created.
        const int16_t longIndex = CreateIndexDescriptor(kFieldLongValue, longField, 0);
        if (longIndex < 1)
            return false;
        fa = NewFieldArray(1, { { kFieldLongValue, 0, longIndex, kFieldFlagIndexed }, { kFieldAlpha, 20 } });
        TableEntries().assign(1, TableEntry { fa, nullptr, 0 });
        return true;
    }
    // Fills the current record's image by hand and saves it as a new record, once per row, then
    // flushes the cache. Returns false at the first record that fails.
    bool Save(int32_t records)
    {
        for (int32_t i = 0; i < records; ++i) {
            ProcessTableState& s = TableState(1);
            // An image is allocated when the table has none; otherwise the existing one is filled
            // again.
            if (s.image == nullptr)
                s.image = NewRecordImage(fa);
            s.currentRecord = kRecordNew;
            s.loaded = 1;
            s.modified = 1;
            const int32_t value = ValueOf(i, records);
            uint8_t alpha[21] = { 20 };
            std::memcpy(alpha + 1, NoteOf(i).data(), 20);
            SetRecordFieldBytes(s.image, 1, &value, 4);
            SetRecordFieldBytes(s.image, 2, alpha, 21);
            // Both fields are marked as changed, since writing bytes into the image is done apart
            // from recording the change.
            MarkFieldChanged(s.image, 1);
            MarkFieldChanged(s.image, 2);
            SaveNewRecord(1, -1);
            if (CurrentEngineProcess().pendingError != 0 || TableState(1).currentRecord < 0)
                return false;
            UnloadRecord(1);
        }
        VCacheManager manager;
        FlushCache(&manager);
        return CacheFlush().flushError == 0;
    }
    // Runs the query and returns the size of the table's resulting selection. -1 stands for a
    // failed query or a missing selection, and lowers the sum main compares with SQLite's. The set
    // is taken by value because it is completed here.
    int64_t Run(QueryLineSet set)
    {
        // The first line has nothing before it to join, so its connector is set whatever the
        // caller gave. Paths must have one entry per line.
        if (!set.lines.empty())
            set.lines[0].connector = kQueryFirst;
        set.paths.resize(set.lines.size());
        if (!ExecuteQuery(1, set, {}))
            return -1;
        return SelectionOf(1) ? SelectionOf(1)->count : -1;
    }
};

// SQLite's side, holding the rows of the same ValueOf and NoteOf with an index on the long value.
// The caller finalizes the statements and closes the connection.
struct Peer {
    sqlite3* db = nullptr;
    bool Open(const std::string& path, uint32_t cacheBytes)
    {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
            return false;
        // A negative cache_size is a size in KiB rather than pages: 1 GiB of heap gives -1048576.
        const std::string settings = "PRAGMA cache_size = -" + std::to_string(cacheBytes / 1024) +
                                     "; PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL;";
        return sqlite3_exec(db, settings.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
               sqlite3_exec(db, "CREATE TABLE t(v INTEGER, note TEXT); CREATE INDEX tv ON t(v);", nullptr, nullptr,
                            nullptr) == SQLITE_OK;
    }
    bool Save(int32_t records)
    {
        sqlite3_stmt* insert = nullptr;
        // One transaction around all inserts; without it each insert would be committed, and
        // synced to disk, by itself.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
        for (int32_t i = 0; i < records; ++i) {
            const std::string note = NoteOf(i);
            sqlite3_bind_int(insert, 1, ValueOf(i, records));
            // SQLITE_TRANSIENT makes SQLite copy the text, as the string is gone at the end of
            // this pass.
            sqlite3_bind_text(insert, 2, note.data(), 20, SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE)
                return false;
            // A statement must be reset before new values can be bound to it.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // The row ids of the statement with its parameters bound by `bind`.
    int64_t Select(sqlite3_stmt* statement, const std::function<void(sqlite3_stmt*)>& bind)
    {
        // The row ids are collected, not just counted, so that SQLite also delivers a result set,
        // as our side delivers a selection.
        std::vector<int64_t> rows;
        bind(statement);
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows.push_back(sqlite3_column_int64(statement, 0));
        // Ends this run of the statement, so that the next call can bind other parameters to it.
        sqlite3_reset(statement);
        return int64_t(rows.size());
    }
};

// One query measured on both sides. The two functions get the same query number k and must derive
// the same bounds from it, or the counts would differ.
struct Measure {
    const char* name;
    int32_t queries;
    std::function<int64_t(int32_t k)> ours;
    std::function<int64_t(int32_t k)> peer;
};

} // namespace

int main(int argc, char** argv)
{
    TbArenaReserve();
    int32_t records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // The bounds below need this minimum: records - kRangeWidth must be above zero for the
    // remainder, and the two ends of the "or" query must not meet.
    if (records < 20000)
        records = 20000;
    char folder[] = "/tmp/bench_query-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    const uint32_t heapBytes = StartBenchEngine("bench_query", kHeapBytes);
    if (heapBytes == 0)
        return 1;
    Ours ours;
    Peer peer;
    if (!ours.Open(std::string(folder) + "/bench.7QD") || !peer.Open(std::string(folder) + "/bench.sqlite", heapBytes)) {
        std::fprintf(stderr, "bench_query: cannot create the files in %s\n", folder);
        return 1;
    }
    if (!ours.Save(records) || !peer.Save(records)) {
        std::fprintf(stderr, "bench_query: the records were not saved\n");
        return 1;
    }
    std::printf("records %d\n", records);

    // An open transaction keeps SQLite from taking and releasing its read lock for every query.
    sqlite3_exec(peer.db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *range = nullptr, *scan = nullptr, *either = nullptr;
    sqlite3_prepare_v2(peer.db, "SELECT rowid FROM t WHERE v >= ? AND v < ?", -1, &range, nullptr);
    sqlite3_prepare_v2(peer.db, "SELECT rowid FROM t WHERE note >= ?", -1, &scan, nullptr);
    sqlite3_prepare_v2(peer.db, "SELECT rowid FROM t WHERE v < ? OR v >= ?", -1, &either, nullptr);
    // The start of range k. It stays below records - kRangeWidth, so the whole range lies within
    // the stored values. With 1,000,000 records k = 1 starts at 104729, and k = 10 at 1047290 %
    // 990000 = 57290.
    auto from = [&](int32_t k) { return int32_t((int64_t(k) * 104729) % (records - kRangeWidth)); };
    // From 5,000 to 5,600 values at each end of the range, changing with k. With 1,000,000
    // records, k = 3 asks for values below 5,300 or from 994,700 on, 10,600 records in all.
    auto width = [&](int32_t k) { return kOrWidth + (k % 7) * 100; };
    const std::vector<Measure> measures = {
        { "query_indexed_range", kRangeQueries,
          [&](int32_t k) {
              return ours.Run(QueryLineSet { { LongLine(kQueryGreaterOrEqual, from(k), kQueryFirst),
                                               LongLine(kQueryLess, from(k) + kRangeWidth, kQueryAnd) },
                                             {} });
          },
          [&](int32_t k) {
              return peer.Select(range, [&](sqlite3_stmt* s) {
                  sqlite3_bind_int(s, 1, from(k));
                  sqlite3_bind_int(s, 2, from(k) + kRangeWidth);
              });
          } },
        { "query_sequential_alpha", kScanQueries,
          [&](int32_t k) { return ours.Run(QueryLineSet { { AlphaLine(kQueryGreaterOrEqual, ThresholdOf(k)) }, {} }); },
          [&](int32_t k) {
              return peer.Select(scan, [&](sqlite3_stmt* s) {
                  const std::string t = ThresholdOf(k);
                  sqlite3_bind_text(s, 1, t.data(), int(t.size()), SQLITE_TRANSIENT);
              });
          } },
        { "query_two_line_or", kOrQueries,
          [&](int32_t k) {
              return ours.Run(QueryLineSet { { LongLine(kQueryLess, width(k), kQueryFirst),
                                               LongLine(kQueryGreaterOrEqual, records - width(k), kQueryOr) },
                                             {} });
          },
          [&](int32_t k) {
              return peer.Select(either, [&](sqlite3_stmt* s) {
                  sqlite3_bind_int(s, 1, width(k));
                  sqlite3_bind_int(s, 2, records - width(k));
              });
          } },
    };
    int failures = 0;
    // Each side runs all its queries in a row under one timer, ours first, and the counts are
    // summed. The comparison is between the sums, not query by query.
    for (const Measure& m : measures) {
        int64_t ourFound = 0, peerFound = 0;
        auto t0 = Clock::now();
        for (int32_t k = 0; k < m.queries; ++k)
            ourFound += m.ours(k);
        const double ourTime = Since(t0);
        t0 = Clock::now();
        for (int32_t k = 0; k < m.queries; ++k)
            peerFound += m.peer(k);
        const double peerTime = Since(t0);
        std::printf("%s: ours %.1f queries/s, SQLite %.1f queries/s, %lld records found\n", m.name,
                    m.queries / ourTime, m.queries / peerTime, static_cast<long long>(ourFound));
        // A difference is printed and remembered, and the other measures still run; the exit
        // status is then 1.
        if (ourFound != peerFound) {
            std::printf("%s: ours found %lld, SQLite %lld\n", m.name, static_cast<long long>(ourFound),
                        static_cast<long long>(peerFound));
            ++failures;
        }
        std::printf("ratio %s %.2f\n", m.name, peerTime / ourTime);
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements.
    sqlite3_finalize(range);
    sqlite3_finalize(scan);
    sqlite3_finalize(either);
    sqlite3_exec(peer.db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(peer.db);
    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
