// The one road through which the query commands and the query menu items search a
// table with query lines: lines the caller holds run at once; otherwise the query
// editor or query by form makes them. The last lines used on a table stay with the
// caller (their count negated) so that the editor starts from them next time.
#pragma once

#include "language/runtime/QueryLines.h"

#include <cstdint>

// The lines a caller keeps for a table: count above 0 lines to run now, below 0 the
// lines of the last query (their number negated), 0 none.
struct CallerQueryLines {
    QueryLineSet set;
    int16_t count = 0;
};
// The process's lines for the table.
CallerQueryLines& TableQueryLines(int16_t table);
// Every process's lines forgotten.
void ForgetTableQueryLines();

// Settings that hold for one query: set by commands or the editor's accept buttons,
// cleared when the query returns.
struct QueryRoadState {
    bool searchInSelection = false;
    bool lockedMode = false;
};
QueryRoadState& ProcessQueryRoad();

struct QueryEditorContext {
    QueryLineSet lines;
    int16_t currentLine = 0;
    bool booleanEntryShown = false;
    bool choiceEntryShown = false;
    bool accepted = false;
    int16_t table = 0;
    CallerQueryLines* caller = nullptr;
    bool ownsHandles = false;
    bool freeAfter = false;
    int16_t LineCount() const { return int16_t(lines.lines.size()); }
};

// The caller's lines of the last query, or one empty line owned by the context.
void BeginQueryLines(QueryEditorContext& context);
// The lines back to the caller, count negated; freed (count 0) with freeAfter or when
// the context made them and the query has no line.
void EndQueryLines(QueryEditorContext& context);

enum class QueryRoadResult {
    Ran,          // the query ran to its end (OK 1)
    NotRun,       // not accepted, no line, or interrupted (OK 0)
    NoDialog,     // the editor or the form cannot be shown here
};
QueryRoadResult RunQuery(int16_t table, bool byForm, CallerQueryLines& caller, bool freeAfter, int16_t formOption);
