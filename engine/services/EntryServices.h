// What the engine core asks of record entry and the application windows: the chooser
// of a related record for a value being entered, the order-by editor, and the
// progress windows of long operations. Each entry starts with the least behaviour
// (engine/records/EntryDialogs.cpp): the chooser and the editor are internal dialog
// forms run by name, so a headless run answers them as a user who cancels; progress
// is not shown, only the other processes are let run. Record entry and the windows
// layer replace them when they start.
#pragma once

#include "engine/services/EngineServices.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One record offered by the related-record chooser: its number and the related
// field's value as the user sees it.
struct RelatedChoice {
    int32_t record = -1;
    std::string value;
};

// The criteria as the order-by editor shows and returns them: a field of a table (the
// sorted one when 0) or a formula, ascending or descending.
struct OrderByEntry {
    bool ascending = true;
    bool isFormula = false;
    int16_t field = 0;
    int16_t table = 0;
};

struct EngineEntryServices {
    // The user's choice among several related records for a value entered in a field
    // (-1: none chosen).
    std::function<int32_t(int16_t table, int16_t field, const std::string& entered,
                          const std::vector<RelatedChoice>& choices)>
        ChooseRelatedRecord;
    // Edits a table's criteria in place; false when the user cancelled.
    std::function<bool(int16_t table, std::vector<OrderByEntry>& criteria)> OrderByEditor;
    // A nested progress window of the current process: opened with its title, moved
    // to position of range (yielding to the other processes), closed. Update answers
    // true when the user pressed its stop button since the last update.
    std::function<void(const std::string& title)> OpenProgress;
    std::function<bool(int32_t position, int32_t range)> UpdateProgress;
    std::function<void()> CloseProgress;
    // A line shown in the innermost progress window (why it waits).
    std::function<void(const std::string& text)> ProgressMessage;
};

// Filled with the least behaviour by StartEntryDialogs().
inline EngineEntryServices gEngineEntry;

// Opens a progress window for a scope.
class ScopedProgress {
public:
    explicit ScopedProgress(const std::string& title)
    {
        if (gEngineEntry.OpenProgress)
            gEngineEntry.OpenProgress(title);
    }
    ~ScopedProgress()
    {
        if (gEngineEntry.CloseProgress)
            gEngineEntry.CloseProgress();
    }
    ScopedProgress(const ScopedProgress&) = delete;
    ScopedProgress& operator=(const ScopedProgress&) = delete;
    // True when the user asked to stop.
    bool Update(int32_t position, int32_t range)
    {
        if (!gEngineEntry.UpdateProgress)
            gEngineLater.YieldIfSliceOver();
        else if (gEngineEntry.UpdateProgress(position, range))
            fStopped = true;
        return fStopped;
    }
    bool Stopped() const { return fStopped; }
    void Message(const std::string& text)
    {
        if (gEngineEntry.ProgressMessage)
            gEngineEntry.ProgressMessage(text);
    }

private:
    bool fStopped = false;
};
