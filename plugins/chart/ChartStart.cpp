/*
 * Puts the chart into the host's plug-in registry, takes it out again, and turns the registry's
 * calls into calls of ChartPluginMain. InstallChart sets up the chart's parts and registers
 * ChartPackEntry under the chart's number; from then on the registry reaches the chart through
 * that entry. Start and release notices are passed on without parameters, while positive selectors
 * carry a routine's parameter list and result cell.
 */
#include "plugins/chart/ChartStart.h"

#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/RuntimeErrors.h"
#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartBinding.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartFiles.h"
#include "plugins/chart/ChartEditing.h"
#include "plugins/chart/ChartGraphLink.h"
#include "plugins/chart/ChartMenus.h"
#include "plugins/chart/ChartView.h"
#include "plugins/chart/ChartWindows.h"
#include "plugins/chart/ChartTextObjects.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/gateway/PluginLoader.h"
#include "plugins/gateway/SevenQPluginApi.h"

void ChartPackEntry(int32_t selector, void* params, int32_t* data, int32_t* result)
{
    if (selector == kSqInitialise || selector == kSqInitialiseLater) {
        const int32_t answer = ChartPluginMain(kChartInitialise, nullptr, data, nullptr);
        if (result != nullptr)
            *result = answer;
        return;
    }
    if (selector == kSqRelease) {
        const int32_t answer = ChartPluginMain(kChartRelease, nullptr, data, nullptr);
        if (result != nullptr)
            *result = answer;
        return;
    }
    // The registry's other notices (processes, memory, the host's -100 ...) mean
    // nothing to the chart; its own negative selectors come from the host's chart
    // callers, not through the registry.
    if (selector < 1)
        return;
    // Routine 1 is the areas' routine, the others chart commands by number; both
    // come with the routine's parameters and result.
    auto* call = static_cast<SqRoutineCall*>(params);
    // Without a call record the list is null, the caller's result serves as the cell and the count
    // is -1.
    void* list = call != nullptr ? static_cast<void*>(call->params) : nullptr;
    void* cell = call != nullptr ? call->result : static_cast<void*>(result);
    ChartSetCallParameterCount(call != nullptr ? call->count : int16_t(-1));
    const int32_t answer = ChartPluginMain(selector, list, data, cell);
    // Reset before the error below is raised, so the count does not outlive this call even if the
    // raise does not return.
    ChartSetCallParameterCount(-1);
    // Selectors below the first command never raise this error, even when their answer equals
    // kChartNoCommandBody.
    if (selector >= kChartFirstCommand && answer == kChartNoCommandBody)
        RaiseLanguageError(kMessageCommandNotAvailable, kCodeCommandNotAvailable);
}

namespace {
bool gInstalled = false;
}

void InstallChart()
{
    // The parts go in before the registration, so the registry has no entry to call until they are
    // in place.
    ChartInstallAreas();
    ChartInstallCommands();
    ChartInstallTypeHandlers();
    ChartInstallTextObjects();
    ChartInstallEditing();
    ChartInstallView();
    ChartInstallMenus();
    ChartInstallWindows();
    ChartInstallBinding();
    ChartInstallFiles();
    RegisterBuiltInPackage("Plotwise", kChartPluginNumber, ChartPackEntry, -1);
    ChartInstallGraphLink();
    gInstalled = true;
}

void ReleaseChart()
{
    // The graph link went in after the registration, so it comes out before it.
    ChartRemoveGraphLink();
    UnregisterBuiltInPackage(kChartPluginNumber);
    gInstalled = false;
}

bool ChartInstalled() { return gInstalled; }
