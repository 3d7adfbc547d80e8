// Running query lines against a table: the leading lines that indexes can answer are
// resolved on record bitmaps through the fields' indexes, the rest on each candidate
// record in turn. Both roads compare as the index does (alpha with the wildcard, reals
// within the epsilon), so a query finds the same records with or without indexes.
// The found records go to the process's query destination.
#pragma once

#include "engine/records/IndexSearch.h"
#include "language/runtime/QueryLines.h"

#include <cstdint>

struct QueryRun {
    int16_t table = 0;
    QueryLineSet* set = nullptr;
    RecordSet result;        // the candidates, then the found records
    RecordSet selectionCopy; // the candidates within the selection (after an or-line)
    bool inSelection = false;
    bool allLinesIndexed = false;
    int32_t firstSequentialLine = 0; // lines before it were answered by indexes
    bool interrupted = false;
    bool loadRelatedOne = false;  // a line reads a table this one relates to
    bool loadRelatedMany = false; // a line reads the many records related to this one
    bool lockedMode = false;
    bool allCandidates = false; // every record of the table, not yet listed in result
};

// Whether the line can be answered through its field's index.
bool LineCanUseIndex(const QueryLine& line, const QueryPathEntry& path, int16_t table, bool noIndex);
// Orders the lines for the index phase (all-and queries: indexed lines first; range
// halves on one field side by side) and returns how many leading lines it answers.
int32_t PlanIndexedQueryLines(QueryLineSet& set, int16_t table, bool noIndex);
void RunIndexedQueryLines(QueryRun& run, bool noIndex);
void RunSequentialQueryLines(QueryRun& run);
// The lines from firstSequentialLine on, on the record loaded in the query's table.
bool EvaluateQueryLines(const QueryRun& run);
bool EvaluateLineOnField(const QueryLine& line, int16_t queryTable);
// A negative-field line: true when a subrecord at the depth of its path matches.
bool EvaluateLineOnSubrecords(const QueryLine& line, const QueryPathEntry& path, int16_t queryTable);
// A line on a table related from its many side: true when any of the many records
// (the table's current selection) matches.
bool EvaluateLineOnRelatedRecords(const QueryLine& line, int16_t queryTable);
// 0 the query's own table; 2 the line's table relates to it from its many side
// (automatic); else 1: its record is loaded through the query table's relations.
int ClassifyLineRelation(int16_t queryTable, int16_t table);

struct QueryOptions {
    bool inSelection = false;
    bool noIndex = false;
    // Records another process holds are not found but kept in "LockedSet".
    bool lockedMode = false;
    bool allCandidates = false; // every record of the table, not yet listed in result
};
// Runs the lines and hands the found records to the process's destination. False
// when the user stopped it (the records found so far are delivered).
bool ExecuteQuery(int16_t table, QueryLineSet& set, const QueryOptions& options);
