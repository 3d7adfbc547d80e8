// Queries over a table's current selection: the distinct values of a field, and
// relating the selection of one table to another through relation fields. Both read
// indexes when they can (DistinctValues when the selection is dense enough and the
// index well enough cached) and load records otherwise. Long loops show progress and
// end when the user stops them (the engine's interrupt flag).
#pragma once

#include "engine/records/IndexPages.h"
#include "engine/records/KeyValues.h"

#include <cstdint>
#include <vector>

inline constexpr int16_t kNoRelation = -9951;

struct DistinctRequest {
    int16_t table = 0;
    int16_t field = 0; // a field of the table, read from the records without an index
    int16_t index = 0; // the field's index (it names a subtable field itself); 0 none
    uint8_t fieldKind = 0;
    // Only `values`; otherwise they also fill the language array `variable`.
    bool arrayOnly = false;
    void* variable = nullptr;
};

// The distinct values of the field over the table's current selection, ascending.
// 0, -1 when stopped, -108 when memory ran out, 61 for an array that cannot take them,
// -50 for a field that gives no keys, or the engine's pending error.
int16_t DistinctValues(const DistinctRequest& request, KeyValues& values, bool* changed = nullptr);

// The records of A whose field f equals the field g it relates to, of a record of B's
// current selection, become A's selection; kNoRelation when f has no relation.
int16_t RelateSelectionByField(int16_t table, int16_t field);

// One relation of a chain: from a field of one table to the field of the table it
// relates to.
struct RelationLink {
    int16_t table = 0;
    int16_t field = 0;
    int16_t relatedTable = 0;
    int16_t relatedField = 0;
};
// A chain of relations from the source's fields (depth first, each table once) to the
// destination, in order from the source; false when none joins them.
bool FindRelationChain(int16_t source, int16_t destination, std::vector<RelationLink>& chain);
// Carries the source's selection along the chain to the destination; false when no
// chain joins them or the user stopped it.
bool RelateSelection(int16_t source, int16_t destination);
