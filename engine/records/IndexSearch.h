// Reading an index without changing it: the record of a key value, queries by value,
// range, pattern and array into the process's query sets, distinct values, aggregates
// and the first records in key order. Every routine works on the index the current
// process has claimed. Searches compare tolerantly (alpha keys as the language
// compares, with the wildcard; reals within the epsilon) and ignore record numbers.
//
// Inside a transaction a query also reads the process's own trees: records found in
// its removed-keys tree drop out, keys of its added-keys tree come in (temporary
// numbers into the transaction set).
#pragma once

#include "engine/records/IndexPages.h"
#include "engine/records/KeyValues.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Record bitmaps of one query: bit n for record n, and for temporary records bit
// n - 18,000,000 of the transaction set; byte n / 8, bit n % 8 from the least
// significant bit, as the selections' record bitmaps.
struct RecordSet {
    std::vector<uint64_t> words; // bit n % 64 of word n / 64; written only through Set
    // The bits set, and the words made non-empty since the last Reset while they are
    // few: a query of a thousand records in a table of a million clears and counts
    // those, not the whole bitmap, each time.
    int64_t bits = 0;
    std::vector<uint32_t> touched;
    bool touchedAll = false;
    bool Has(int32_t n) const
    {
        return n >= 0 && size_t(n) / 64 < words.size() && ((words[size_t(n) / 64] >> (n % 64)) & 1) != 0;
    }
    void Set(int32_t n, bool on);
    // Empty, with room for records 0 .. count - 1.
    void Reset(int32_t count);
    int32_t Count() const;
    std::vector<int32_t> Records() const;
    // The lowest and highest record held; false when none.
    bool Span(int32_t& low, int32_t& high) const;
    // A record bitmap of these bits sized to the table (its transaction records for a
    // negative number); null when the memory could not be had.
    Handle ToBitmap(int16_t table) const;
};
struct QuerySets {
    RecordSet main;
    RecordSet transaction;
};
QuerySets& CurrentQuerySets();
void FreeQuerySets();
// A process ended: its sets, limit, bounds and destination go.
void ReleaseProcessQueries(int16_t process);
// Every process's query state forgotten (tests, a reopen).
void DropQueryStates();
// Hits after which every scan of the process stops; 0 or less: no limit.
int32_t& QueryLimit();

struct QueryBounds {
    KeyValue low;
    KeyValue high;
    // An open end: every key below the high (or above the low) key.
    bool hasLow = true;
    bool hasHigh = true;
    bool lowExclusive = false;
    bool highExclusive = false;
    // An array query: the values, ascending (no high key then).
    const std::vector<KeyValue>* array = nullptr;
};

// The record whose key equals the value, or -1; with copyBack an alpha key receives
// the stored key's text.
int32_t FindIndexKey(KeyValue& key, bool copyBack = false);
// Fills the query sets, made fresh and sized to the table; a negative table number
// adds to the sets already there.
void QueryIndex(int16_t table, const QueryBounds& bounds);

// The low and high bounds the query editor and relating keep for the process.
QueryBounds& ProcessQueryBounds();
// QueryIndex on the field's index with those bounds (claims the index); false when
// the field is not indexed.
bool QueryIndexByBounds(Handle fieldArray, int16_t field, int16_t table);
// The values sorted ascending, the field's index claimed and queried with them; the
// sets are left for the caller.
bool QueryIndexWithArray(Handle fieldArray, int16_t field, int16_t table, std::vector<KeyValue> values);
// The index side of the language's query by array: QueryIndexWithArray, its result
// delivered to the process's query destination; false when the field is not indexed.
bool QueryWithArray(Handle fieldArray, int16_t field, int16_t table, std::vector<KeyValue> values);

// Where the process's query results go: 0 the table's current selection (the first
// record current), 1 the named set `name`, 2 the found records in ascending order as
// the named selection `name`, 3 only their count into `variable`.
struct QueryDestination {
    int16_t kind = 0;
    std::string name;
    void* variable = nullptr;
};
QueryDestination& ProcessQueryDestination();
// Hands the query sets to the destination, then frees them.
void DeliverQuerySets(int16_t table);
// The query sets (and in a transaction its own records) become the table's current
// selection, its first record current; false (the selection kept) without memory.
bool SelectionFromQuerySets(int16_t table);

// Process flag: scans report progress (entries visited over the table's slots)
// instead of only yielding.
bool& QueryProgressShown();

// The distinct values of the index among the selected records, ascending. A count
// of the selected records stops the walk when all were seen (an index on a table
// field); the lowest and highest selected record let subtrees of equal keys whose
// records lie outside be skipped when their page is not cached. 0, -1 when stopped
// through the progress window, or the engine's pending error.
struct DistinctWalk {
    int32_t countDown = -1; // -1: walk to the end
    int32_t lowRecord = -1; // -1: no bounds
    int32_t highRecord = -1;
};
int16_t DistinctIndexValues(const RecordSet& selection, KeyValues& values, const DistinctWalk& walk = DistinctWalk {});
// 1 sum, 2 average, 3 maximum, 4 minimum of the keys of the selected records (the
// transaction's own records in `transaction`, by number - 18,000,000); the excluded
// record counts with its replacement value instead. In a transaction the process's
// own keys replace those it changed.
double IndexAggregate(int16_t function, const RecordSet& selection, int32_t excluded, double replacement,
                      const RecordSet* transaction = nullptr);
// The same over a table's current selection with the index claimed here.
double AggregateSelection(int16_t table, int16_t index, int16_t function, int32_t excluded, double replacement);
// The first n records in key order (the last n when descending); records made in the
// transaction go into `transaction`.
RecordSet FirstRecordsByIndex(int32_t n, bool descending, RecordSet* transaction = nullptr);
// The table's selection becomes the n records of the field's smallest keys (a negative
// table number: the largest), in record-number order; false when the field has no
// index.
bool SelectFirstRecordsByIndex(int16_t table, int16_t field, int32_t n);
