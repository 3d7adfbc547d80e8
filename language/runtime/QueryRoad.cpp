#include "language/runtime/QueryRoad.h"

#include "language/runtime/LanguageProcess.h"
#include "language/runtime/QueryExecution.h"
#include "language/services/QueryServices.h"

#include <cstring>
#include <map>
#include <utility>

namespace {

using Key = std::pair<const void*, int16_t>;
std::map<Key, CallerQueryLines>& Lines()
{
    static std::map<Key, CallerQueryLines> lines;
    return lines;
}
std::map<const void*, QueryRoadState>& RoadStates()
{
    static std::map<const void*, QueryRoadState> states;
    return states;
}

QueryLineSet OneEmptyLine()
{
    QueryLineSet set;
    set.lines.resize(1);
    set.paths.resize(1);
    return set;
}

// A boolean given by a caller may hold any word: the query compares 0 or 1.
void BooleansAsZeroOrOne(QueryLineSet& set)
{
    for (QueryLine& line : set.lines)
        if (line.type == kLvBoolean) {
            int16_t v = 0;
            std::memcpy(&v, line.payload, 2);
            v = v != 0 ? 1 : 0;
            std::memcpy(line.payload, &v, 2);
        }
}

} // namespace

CallerQueryLines& TableQueryLines(int16_t table) { return Lines()[{ &CurrentLanguageProcess(), table }]; }

void ForgetTableQueryLines()
{
    Lines().clear();
    RoadStates().clear();
}

QueryRoadState& ProcessQueryRoad() { return RoadStates()[&CurrentLanguageProcess()]; }

void BeginQueryLines(QueryEditorContext& context)
{
    CallerQueryLines& caller = *context.caller;
    if (caller.count < 0) {
        context.lines = std::move(caller.set);
        const size_t n = size_t(-int32_t(caller.count));
        context.lines.lines.resize(std::min(n, context.lines.lines.size()));
        context.lines.paths.resize(context.lines.lines.size());
        context.ownsHandles = false;
    } else {
        context.lines = OneEmptyLine();
        context.ownsHandles = true;
    }
    caller.set = QueryLineSet {};
    caller.count = 0;
}

void EndQueryLines(QueryEditorContext& context)
{
    CallerQueryLines& caller = *context.caller;
    if (context.freeAfter || (context.ownsHandles && context.lines.lines.empty())) {
        caller.set = QueryLineSet {};
        caller.count = 0;
        context.lines = QueryLineSet {};
        return;
    }
    caller.count = int16_t(-context.LineCount());
    caller.set = std::move(context.lines);
    context.lines = QueryLineSet {};
}

QueryRoadResult RunQuery(int16_t table, bool byForm, CallerQueryLines& caller, bool freeAfter, int16_t formOption)
{
    QueryRoadState& road = ProcessQueryRoad();
    QueryEditorContext context;
    context.table = table;
    context.caller = &caller;
    context.freeAfter = freeAfter;
    bool accepted = false;
    const bool given = caller.count > 0;
    if (given) {
        context.lines = std::move(caller.set);
        context.lines.lines.resize(std::min(size_t(caller.count), context.lines.lines.size()));
        context.lines.paths.resize(context.lines.lines.size());
        caller.set = QueryLineSet {};
        caller.count = 0;
        accepted = true;
    } else if (byForm ? gQueryServices.RunQueryByForm == nullptr : gQueryServices.RunQueryEditor == nullptr) {
        road = QueryRoadState {};
        return QueryRoadResult::NoDialog;
    } else if (byForm) {
        // The lines of an earlier query are not the form's.
        caller.set = QueryLineSet {};
        caller.count = 0;
        accepted = gQueryServices.RunQueryByForm(context, formOption);
        if (!accepted) {
            context.lines = QueryLineSet {};
            context.ownsHandles = true;
        }
    } else {
        BeginQueryLines(context);
        accepted = gQueryServices.RunQueryEditor(context);
    }
    context.accepted = accepted;
    if (context.lines.lines.empty())
        accepted = false;
    if (given)
        BooleansAsZeroOrOne(context.lines);
    bool ran = false;
    if (accepted) {
        QueryOptions options;
        options.inSelection = road.searchInSelection;
        options.lockedMode = road.lockedMode;
        ran = ExecuteQuery(table, context.lines, options);
    }
    EndQueryLines(context);
    // Both hold for one query only.
    ProcessQueryRoad() = QueryRoadState {};
    return ran ? QueryRoadResult::Ran : QueryRoadResult::NotRun;
}
