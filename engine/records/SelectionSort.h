// Sorting a table's current selection by criteria (fields of the table or of a table
// reached by an automatic relation), each ascending or descending. One indexed
// criterion on a dense enough selection walks the index; everything else is sorted in
// memory by quicksort over the record numbers with the values cached per record, with
// fast paths per type when one stored field is the only criterion.
#pragma once

#include "engine/records/IndexPages.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int16_t kSortStackShort = -9996;
inline constexpr int32_t kSortStackReserve = 4000;

struct SortCriterion {
    uint8_t ascending = 1;
    uint8_t isField = 1; // 0: a formula
    int16_t field = 0;
    int16_t table = 0; // 0: the sorted table
};
std::vector<SortCriterion>& TableSortCriteria(int16_t table);
// The formulas of a table's formula criteria (tokenised lines, not owned): a formula
// criterion's field is its number here, from 1.
std::vector<Handle>& TableSortFormulas(int16_t table);

struct TableSortSettings {
    // Selection count × 100,000 / table records above which the index is walked.
    int32_t indexThreshold = 50000;
    bool readAhead = true;
};
TableSortSettings& SortSettingsOf(int16_t table);

// A value of one criterion for one record.
struct SortValue {
    uint8_t type = 0;
    std::string text; // alpha, any length
    double real = 0;
    int64_t integer = 0; // dates as day + 100 × month + 10,000 × year
};

// With refuse the sort is not done: the refusal alert shows and the call answers true.
bool SortSelection(int16_t table, bool refuse, bool edit = false);
// Process state: the success flag of the last sort, and whether the user stopped it
// from its progress window.
bool& SortSucceeded();
bool SortWasStopped();
// How much stack the sorts see left (the scheduler's measure; tests replace it).
std::function<intptr_t()>& SortStackProbe();

// What a sort keeps while it runs: the process's set of tables whose automatic
// relations are not followed, as it was before the sort narrowed it.
struct SortContext {
    int16_t table = 0;
    std::vector<SortCriterion> criteria;
    uint8_t savedRelations[32] = {};
    bool relationsRestricted = false;
};
// When every criterion is a field of the table or of a table its indexable fields
// reach by an automatic relation, loading a record for the sort follows relations
// only into those tables; the set is given back by RestoreSortRelations.
void RestrictSortRelations(SortContext& context);
void RestoreSortRelations(SortContext& context);

bool SortInMemory(int16_t table, const std::vector<SortCriterion>& criteria, std::vector<KeyValue>* keys);
void SortSelectionByIndex(Handle fieldArray, int16_t field, int16_t table, bool ascending);
// Every record of the table sorted by a field ascending, as its selection, with the
// keys in that order; false when a key could not be had or the sort stopped.
bool SortAllRecordsByField(int16_t table, int16_t field, std::vector<KeyValue>& keys);

// The per-type sorts over parallel arrays, ascending by key then record number (whole
// numbers of many records digit by digit, the others by quicksort).
void SortLongKeys(std::vector<int32_t>& keys, std::vector<int32_t>& records);
void SortShortKeys(std::vector<int16_t>& keys, std::vector<int32_t>& records);
void SortRealKeys(std::vector<double>& keys, std::vector<int32_t>& records);
// Dates as (day, month, year): equal when all three are, else by day + 100 × month +
// 10,000 × year.
void SortDateKeys(std::vector<KeyValue>& keys, std::vector<int32_t>& records);
void SortInteger64Keys(std::vector<int64_t>& keys, std::vector<int32_t>& records);
// Alpha keys as Pascal strings in slots of `slot` bytes.
void SortAlphaKeys(std::vector<uint8_t>& keys, int32_t slot, std::vector<int32_t>& records);
// The same when the text order is the system's: each text converted once. Without
// keepKeys the keys may be left in any order.
void SortAlphaKeysOnce(std::vector<uint8_t>& keys, int32_t slot, std::vector<int32_t>& records, bool keepKeys = true);
// True when record b comes before record a.
bool CompareSortRecords(const std::vector<SortCriterion>& criteria, const std::vector<SortValue>& a, int32_t ra,
                        const std::vector<SortValue>& b, int32_t rb);
