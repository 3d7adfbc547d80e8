/*
 * Fills the process-wide window services table with lambdas that answer from the host display or
 * forward to a VWindow, and keeps the client area's vertical shift and the prepared tip settings.
 * The shift is read at each query of the main content area, so a later ShiftClientArea takes
 * effect without filling the table again.
 */
#include "framework/windows/WindowsStart.h"

#include "framework/windows/VFrame.h"
#include "framework/windows/VWindow.h"
#include "framework/windows/WindowServices.h"
#include "host/Display.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <map>

namespace {
int16_t gClientShift = 0;
std::map<int16_t, int16_t>& TipSettings()
{
    static std::map<int16_t, int16_t> settings;
    return settings;
}
} // namespace

int16_t ClientAreaShift() { return gClientShift; }

void ShiftClientArea(int16_t delta)
{
    if (delta == 0)
        return;
    gClientShift = int16_t(gClientShift + delta);
    // Moves by the change and not by the total shift, so windows keep their distance from the
    // client area's top.
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (w->collapsed)
            TbWindowMove(w, w->bounds.left, int16_t(w->bounds.top + delta), false);
}

void PrepareTipSettings(int16_t kind, int16_t argument) { TipSettings()[kind] = argument; }

int16_t PreparedTipSettings(int16_t kind)
{
    auto it = TipSettings().find(kind);
    return it == TipSettings().end() ? int16_t(-1) : it->second;
}

void StartWindowsLayer()
{
    FrameServicesInstall();
    WindowServices& w = TheWindowServices();
    w.getScreenSize = [](int32_t& width, int32_t& height) {
        const HostRect area = HostDisplayHasFrame() ? HostDisplayFrameRect() : HostDisplayWorkArea(HostRect {});
        width = area.IsEmpty() ? kHeadlessScreenWidth : area.Width();
        height = area.IsEmpty() ? kHeadlessScreenHeight : area.Height();
    };
    w.getMenuBarHeight = [] { return kHeadlessMenuBarHeight; };
    // The frame window is the main window: its content is the screen of the windows.
    w.getMainWindow = []() -> intptr_t { return HostDisplayHasFrame() ? 1 : 0; };
    w.getMainContentArea = [](ScreenArea& area) {
        if (!HostDisplayHasFrame())
            return false;
        const HostRect r = HostDisplayFrameRect();
        // Capping the shift at the frame's height keeps the area's height from going negative: an
        // 800 x 600 frame with shift 30 gives y 30 and height 570, with shift 700 it gives y 600
        // and height 0.
        const int32_t shift = std::min<int32_t>(gClientShift, r.Height());
        area = ScreenArea { 0, shift, r.Width(), r.Height() - shift };
        return !r.IsEmpty();
    };
    w.getCaretTicks = [] { return kHeadlessCaretTicks; };
    w.windowWantsIdle = [](VObject* object) {
        // The cast gives null for a null object or another class, so neither asks for idle calls.
        auto* window = dynamic_cast<VWindow*>(object);
        return window != nullptr && window->IsShown();
    };
    w.windowIdle = [](VObject* object, int32_t phase) {
        if (auto* window = dynamic_cast<VWindow*>(object))
            window->IdleAll(phase);
    };
    w.windowShow = [](VObject* object, bool show) {
        if (auto* window = dynamic_cast<VWindow*>(object))
            window->SetShown(show);
    };
}
