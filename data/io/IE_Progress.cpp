// The common progress window of the running process for the import and export runs.
#include "data/io/IE.h"

#include "engine/records/EngineProcess.h"
#include "forms/windows/ProgressWindows.h"

#include <algorithm>
#include <cstring>

namespace {

void OpenWindow(const std::string& title, uint8_t kind)
{
    Str255 p = {};
    p[0] = uint8_t(std::min<size_t>(title.size(), 255));
    std::memcpy(p + 1, title.data(), p[0]);
    OpenProgressOfKind(p, kind);
}

void UpdateWindow(int32_t value, int32_t maximum) { UpdateProgress(value, maximum, false); }

// The run takes the stop: the process's interrupt flag is cleared with it.
bool StopPressed()
{
    if (!TakeProgressStop())
        return false;
    CurrentEngineProcess().interruptFlag = false;
    return true;
}

} // namespace

void InstallImportExportProgress()
{
    gIEProgress = IEProgressHooks { OpenWindow, UpdateWindow, CloseProgress, StopPressed };
}
