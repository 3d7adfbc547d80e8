// Front process windows and dialog-like windows.
#include "support/process/ProcessWindows.h"

#include <vector>

// Answers questions about windows from the helper services' data, keeping no state between calls.
bool IsFrontProcessWindow(void* window)
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    if (s.Quitting())
        return false;
    std::vector<void*> windows = s.VisibleWindows();
    // Null asks about the process instead: does the first listed window belong to the current one?
    if (!window)
        return !windows.empty() && s.WindowProcess(windows.front()) == s.CurrentProcess();
    // Windows of process 0 are passed over; the first other one decides.
    for (void* w : windows)
        if (s.WindowProcess(w) != 0)
            return w == window;
    return false;
}

bool IsDialogLikeWindow(void* window)
{
    ProcessWindowInfo info;
    if (!window || !TheRemainingHelperServices().ProcessWindowEntry(window, &info))
        return false;
    if (info.kind == 2 || info.kind == 3 || info.kind == 8)
        return false;
    return info.hasFormContext ? info.formContextFlagged : info.flagged;
}
