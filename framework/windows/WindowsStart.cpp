#include "framework/windows/WindowsStart.h"

#include "framework/windows/VFrame.h"
#include "framework/windows/VWindow.h"
#include "framework/windows/WindowServices.h"
#include "host/Display.h"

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
        area = ScreenArea { 0, 0, r.Width(), r.Height() };
        return !r.IsEmpty();
    };
    w.getCaretTicks = [] { return kHeadlessCaretTicks; };
    w.windowWantsIdle = [](VObject* object) {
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
