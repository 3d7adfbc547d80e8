// The indexing process: one background process that works through the index request
// queue, creating an index (its descriptor, the field's index number, then the tree,
// record by record or bottom-up from the sorted keys of every record) or deleting one.
// A Designer or the Administrator can stop a build through the "StopIndexing" dialog.
#pragma once

#include "engine/records/IndexPages.h"
#include "engine/records/IndexRequests.h"

#include <cstdint>
#include <vector>

// The sorting build's tree for n items with F keys a page: its levels and the items
// each level takes (level 0 the leaves).
struct BulkLoadPlan {
    int32_t levels = 1;
    std::vector<int32_t> items;
};
int32_t BulkLoadKeysPerPage(int32_t halfCapacity, int32_t fillPercent);
BulkLoadPlan PlanBulkLoad(int32_t n, int32_t keysPerPage);

void IndexingProcess();
void BuildRequestedIndex(IndexRequest& request);
void DeleteRequestedIndex(IndexRequest& request);
void DeleteIndexOnField(const FieldReference& reference);
bool BuildIndexByRecords(const FieldReference& reference, int16_t index);
// False when it failed; *noRoom when the disk was full.
bool BuildIndexBySorting(const FieldReference& reference, int16_t index, int16_t fillPercent, bool* noRoom);
// 0 continue, 1 stop.
int16_t StopIndexingDialog(const FieldReference& reference);
void ClearFieldIndexFlags(int16_t index);
// At open: every indexed field of the tables (and their subtables) whose index number
// names no descriptor of the data file for that very field and key type (a new data
// file, another structure's, a lost index) loses the number and gets a build queued.
// The number of builds queued.
int32_t QueueBuildsOfUnmatchedIndexes();

// Fills the durability services of the indexing process.
void StartIndexing();
