/*
 * Fills the language's table of graph services with functions that act on the chart plug-in, and
 * fetches a picture of a chart area by the same command route. The chart is looked up among the
 * loaded plug-ins again for every command, so no index is remembered between calls. Opening a
 * window yields the private data of its area, and that value is the reference later commands take.
 * The hooks stay in the shared table until ChartRemoveGraphLink resets it.
 */
#include "plugins/chart/ChartGraphLink.h"

#include "language/runtime/LanguageValue.h"
#include "language/services/GraphServices.h"
#include "plugins/chart/ChartStart.h"
#include "plugins/gateway/ExternalWindows.h"
#include "plugins/gateway/PluginLoader.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <cstring>
#include <string>

namespace {

// The chart's area routine: the first item of its command list.
constexpr const char* kChartAreaName = "CT Area";
const uint8_t kGraphTitle[] = "\x05Graph";

int16_t ChartIndex()
{
    for (const LoadedPlugin& p : LoadedPlugins())
        if (p.id == kChartPluginNumber)
            return p.number;
    return 0;
}

bool RunChartCommand(int32_t command, int16_t count, void** params, void* result)
{
    const int16_t index = ChartIndex();
    if (index == 0)
        return false;
    SqRoutineCall call { count, params, result };
    CallPluginEntry(index, command, &call, nullptr, false);
    return true;
}

TbWindow* OpenChartWindow(const TbRect& rect, int16_t kind, int32_t* area)
{
    *area = 0;
    TbWindow* window = OpenExternalWindow(kChartAreaName, rect, kGraphTitle, kind, true);
    // Window indexes start at 1 and 0 means not found, hence the subtraction before the table is
    // read.
    const int32_t index = window != nullptr ? FindExternalWindowIndex(window) : 0;
    if (index == 0)
        return nullptr;
    // The area's private data is its document, the reference its commands take.
    *area = int32_t(ExternalWindowTable()[size_t(index - 1)].privateData);
    // The graph is drawn by the window's next update, once the commands made it.
    TbWindowInvalidateRect(window, window->port.portRect);
    return window;
}

} // namespace

void ChartInstallGraphLink()
{
    GraphServices& s = TheGraphServices();
    s.ChartCommand = RunChartCommand;
    s.OpenChartWindow = OpenChartWindow;
    s.CloseChartWindow = [](TbWindow* window) { CloseExternalWindow(window, false); };
    s.DrawChartWindow = [](TbWindow* window) {
        const int32_t index = FindExternalWindowIndex(window);
        if (index == 0)
            return;
        // The update draws in the window's own port; the caller's port is put back so that its
        // later drawing doesn't land in the graph window.
        TbPort* saved = TbPortCurrent();
        TbPortSetCurrent(&window->port);
        ExternalAreaEvent update;
        update.what = kExtEventUpdate;
        SendExternalWindowEvent(index, update);
        TbPortSetCurrent(saved);
    };
    s.MoveChartWindow = [](TbWindow* window, int16_t h, int16_t v) { TbWindowMove(window, h, v, false); };
}

Handle ChartAreaPicture(int32_t area)
{
    // Command 9 with the object set -3: every object, without the chart's data.
    constexpr int32_t kAreaToPicture = 9;
    int32_t reference = area, objects = -3;
    void* params[3] = { &reference, &objects, nullptr };
    LanguageValueRecord result = MakeUndefined();
    if (!RunChartCommand(kAreaToPicture, 2, params, &result))
        return nullptr;
    Handle picture = nullptr;
    if (result.type == kLvPicture)
        if (Handle data = result.DataHandle(); data != nullptr && *data != nullptr && TbHandleGetSize(data) >= 10) {
            // The caller gets a copy of its own, which doesn't depend on the result record cleared
            // below.
            picture = TbHandleNew(TbHandleGetSize(data));
            if (picture != nullptr)
                std::memcpy(*picture, *data, size_t(TbHandleGetSize(data)));
        }
    ClearValue(result);
    return picture;
}

// Resets the whole table to its defaults, not just the five hooks set above.
void ChartRemoveGraphLink() { TheGraphServices() = GraphServices {}; }
