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

#include <cstddef>
#include <cstdint>
#include <vector>

// Record bitmaps of one query: bit n for record n, and for temporary records bit
// n - 18,000,000 of the transaction set.
struct RecordSet {
    std::vector<uint64_t> words; // bit n % 64 of word n / 64
    bool Has(int32_t n) const
    {
        return n >= 0 && size_t(n) / 64 < words.size() && ((words[size_t(n) / 64] >> (n % 64)) & 1) != 0;
    }
    void Set(int32_t n, bool on);
    // Empty, with room for records 0 .. count - 1.
    void Reset(int32_t count);
    int32_t Count() const;
    std::vector<int32_t> Records() const;
};
struct QuerySets {
    RecordSet main;
    RecordSet transaction;
};
QuerySets& CurrentQuerySets();
void FreeQuerySets();
// Hits after which every scan of the process stops; 0 or less: no limit.
int32_t& QueryLimit();

struct QueryBounds {
    KeyValue low;
    KeyValue high;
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
// The index side of a query by array: the values sorted ascending, the field's index
// claimed and queried; the sets are left for the caller to deliver.
bool QueryWithArray(Handle fieldArray, int16_t field, int16_t table, std::vector<KeyValue> values);

// The distinct values of the index among the selected records, ascending.
int16_t DistinctIndexValues(const RecordSet& selection, std::vector<KeyValue>& values);
// 1 sum, 2 average, 3 maximum, 4 minimum of the keys of the selected records; the
// excluded record counts with its replacement value instead.
double IndexAggregate(int16_t function, const RecordSet& selection, int32_t excluded, double replacement);
// The first n records in key order (the last n when descending).
RecordSet FirstRecordsByIndex(int32_t n, bool descending);
