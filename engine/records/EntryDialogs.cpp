/*
 * Supplies the dialog and progress hooks that record entry calls through gEngineEntry;
 * StartEntryDialogs has to run before they are in place. The two dialogs hand their data to
 * RunFormDialog as text variables and read the answer back from the same variables through Number,
 * which refuses malformed text. Progress windows exist here just as a stack of titles and one last
 * message per process number, and the two reading functions return those of the process that asks.
 */
#include "engine/records/EntryDialogs.h"

#include "app/ProcessTable.h"
#include "engine/services/EngineServices.h"
#include "host/DialogProvider.h"

#include <charconv>
#include <map>

namespace {

// Looking up a process number without an entry adds an empty one, so readers need no check.
// References into a map stay valid while other processes add theirs.
std::map<int16_t, std::vector<std::string>>& Titles()
{
    static std::map<int16_t, std::vector<std::string>> titles;
    return titles;
}

// A whole decimal number of the variable; false when it is missing or not a number.
bool Number(const DialogVariables& vars, const std::string& name, int32_t& out)
{
    auto it = vars.find(name);
    if (it == vars.end() || it->second.empty())
        return false;
    // from_chars accepts neither leading spaces nor a plus sign and stops at the first character
    // that is no digit, so "12a" ends before `end` and is refused, as is a value beyond 32 bits.
    const char* begin = it->second.data();
    const char* end = begin + it->second.size();
    auto [p, ec] = std::from_chars(begin, end, out);
    return ec == std::errc() && p == end;
}

int32_t ChooseRelated(int16_t table, int16_t field, const std::string& entered,
                      const std::vector<RelatedChoice>& choices)
{
    DialogVariables vars;
    vars["table"] = std::to_string(table);
    vars["field"] = std::to_string(field);
    vars["value"] = entered;
    vars["count"] = std::to_string(choices.size());
    // If the form leaves this at 0, the range check below turns an accepted dialog into -1, the
    // same answer as a cancelled one.
    vars["selected"] = "0";
    for (size_t k = 0; k < choices.size(); ++k) {
        vars["choice" + std::to_string(k + 1)] = choices[k].value;
        vars["record" + std::to_string(k + 1)] = std::to_string(choices[k].record);
    }
    if (!RunFormDialog("RelatedChoice", vars).accepted)
        return -1;
    int32_t selected = 0;
    // Only a record that was offered can be chosen.
    if (!Number(vars, "selected", selected) || selected < 1 || size_t(selected) > choices.size())
        return -1;
    return choices[size_t(selected - 1)].record;
}

bool EditOrderBy(int16_t table, std::vector<OrderByEntry>& criteria)
{
    DialogVariables vars;
    vars["table"] = std::to_string(table);
    vars["count"] = std::to_string(criteria.size());
    for (size_t k = 0; k < criteria.size(); ++k) {
        std::string n = std::to_string(k + 1);
        vars["field" + n] = std::to_string(criteria[k].field);
        vars["table" + n] = std::to_string(criteria[k].table);
        vars["ascending" + n] = criteria[k].ascending ? "1" : "0";
        vars["formula" + n] = criteria[k].isFormula ? "1" : "0";
    }
    if (!RunFormDialog("OrderBy", vars).accepted)
        return false;
    int32_t count = 0;
    // The bounds of 0x7FFF here and below keep the later casts to int16_t from changing a value.
    if (!Number(vars, "count", count) || count < 0 || count > 0x7FFF)
        return false;
    std::vector<OrderByEntry> edited;
    for (int32_t k = 1; k <= count; ++k) {
        std::string n = std::to_string(k);
        // Set afresh for each criterion: a missing table counts as 0, ascending as 1 and formula
        // as 0, while a missing field refuses the whole edit.
        int32_t field = 0, from = 0, ascending = 1, formula = 0;
        if (!Number(vars, "field" + n, field) || field < 1 || field > 0x7FFF)
            return false;
        if (vars.count("table" + n) && (!Number(vars, "table" + n, from) || from < 0 || from > 0x7FFF))
            return false;
        if (vars.count("ascending" + n) && !Number(vars, "ascending" + n, ascending))
            return false;
        if (vars.count("formula" + n) && !Number(vars, "formula" + n, formula))
            return false;
        edited.push_back({ ascending != 0, formula != 0, int16_t(field), int16_t(from) });
    }
    // Reached after the last criterion has been read, so a cancelled dialog or a bad variable
    // leaves the caller's criteria as they were.
    criteria.swap(edited);
    return true;
}

std::map<int16_t, std::string>& Messages()
{
    static std::map<int16_t, std::string> messages;
    return messages;
}

} // namespace

const std::string& LastProgressMessage() { return Messages()[CurrentProcessNumber()]; }

const std::vector<std::string>& OpenProgressTitles() { return Titles()[CurrentProcessNumber()]; }

void StartEntryDialogs()
{
    gEngineEntry.ChooseRelatedRecord = ChooseRelated;
    gEngineEntry.OrderByEditor = EditOrderBy;
    gEngineEntry.OpenProgress = [](const std::string& title) {
        Titles()[CurrentProcessNumber()].push_back(title);
        Messages()[CurrentProcessNumber()].clear();
    };
    gEngineEntry.UpdateProgress = [](int32_t, int32_t) {
        gEngineLater.YieldIfSliceOver();
        return false;
    };
    gEngineEntry.ProgressMessage = [](const std::string& text) { Messages()[CurrentProcessNumber()] = text; };
    gEngineEntry.CloseProgress = [] {
        std::vector<std::string>& titles = Titles()[CurrentProcessNumber()];
        if (!titles.empty())
            titles.pop_back();
    };
}
