// Index descriptors made and deleted while the database is open, and the process-wide
// queue of requests to build or delete the index of a field, which the indexing
// process works through from its start.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

// A field of a table, through `depth` subtable fields.
struct FieldReference {
    int16_t kind = 3;
    int16_t field = 0;
    int16_t table = 0;
    int16_t depth = 0;
    int16_t path[5] = {};
};

enum : uint8_t {
    kRequestCreate = 1,
    kRequestDelete = 2,
    kRequestDeleting = 3,
    kRequestCreating = 4,
};

struct IndexRequest {
    int16_t zero = 0;
    int16_t index = 0;     // delete requests
    int16_t fill = 0;      // the sorting build's fill percentage
    uint8_t allowSorting = 0;
    FieldReference reference;
    uint8_t kind = kRequestCreate;
};

struct IndexingState {
    std::vector<IndexRequest> queue;
    bool cancel = false;  // abandon the running request
    bool stopAll = false; // drop the queue after it
    bool paused = false;
    int16_t process = 0;
    // An index is being deleted from the structure: structure edits wait.
    bool structureBusy = false;
    bool stopped = false; // the user stopped the running build
};
IndexingState& Indexing();

int32_t IndexPageCapacity(uint8_t keyType, int16_t alphaLength);
// The new index's number, or -1 after an error alert.
int16_t CreateIndexDescriptor(uint8_t keyType, const FieldReference& reference, int16_t alphaLength = 20);
void DeleteIndex(int16_t index);
void RunPendingIndexDeletions();
void QueueIndexBuild(Handle fieldArray, int16_t field, int16_t fill = 0, bool allowSorting = true);
void QueueIndexDeletion(int16_t index);
// A build of every index of the tables' fields, each replacing the index it finds
// (indexes built in another order, a data file opened for re-indexing).
void QueueEveryIndexBuild();
void DropIndexRequest(const FieldReference& reference);
void DropIndexRequestsForField(Handle fieldArray, int16_t field);
bool FindSubtablePath(Handle fieldArray, Handle subtableArray, int16_t field, FieldReference& reference);
bool IndexRequestsEqual(const FieldReference& a, const FieldReference& b);
// The reference of a field of a table's array or of one of its subtables'.
FieldReference ReferenceOf(Handle fieldArray, int16_t field);
// The array and field a reference names; null when none.
Handle ResolveReference(const FieldReference& reference, int16_t* field);
