// The framework's start gives the geometry its frame services and the system its
// window services.
#include "framework/core/VFramework.h"
#include "framework/services/FrameServices.h"
#include "framework/windows/VFrame.h"
#include "framework/windows/WindowServices.h"
#include "framework/windows/WindowsStart.h"
#include "host/Display.h"

#include <gtest/gtest.h>

// Empties the global frame and window service tables, runs the framework's window-layer step, and
// then asks the refilled tables for a child frame's place and size and for the display's
// measurements. Both tables are shared by the whole process, so copies are taken before they are
// emptied and put back as the last act.
TEST(WindowsStart, TheFrameworkStepFillsFrameAndWindowServices)
{
    EXPECT_EQ(&StartWindowsLayer, DefaultFrameworkSteps().subclassFrameWindow);
    const FrameServices savedFrames = gFrameServices;
    const WindowServices savedWindows = TheWindowServices();
    gFrameServices = FrameServices {};
    TheWindowServices() = WindowServices {};

    DefaultFrameworkSteps().subclassFrameWindow();
    VView root(nullptr, VRect(0, 0, 300, 200));
    VFrame child(&root, VRect(7, 8, 30, 20));
    int32_t x, y, w, h;
    FramePositionInWindow(child, &x, &y);
    FrameSize(child, &w, &h);
    EXPECT_EQ(7, x);
    EXPECT_EQ(8, y);
    EXPECT_EQ(30, w);
    EXPECT_EQ(20, h);

    ASSERT_NE(nullptr, TheWindowServices().getScreenSize);
    // The display starts after the step has run, so 640 by 480 can only come from a query made at
    // call time.
    HostDisplayStart(HostDisplayOptions { true, 640, 480 });
    TheWindowServices().getScreenSize(w, h);
    EXPECT_EQ(640, w);
    EXPECT_EQ(480, h);
    EXPECT_EQ(19, TheWindowServices().getMenuBarHeight());
    EXPECT_EQ(0, TheWindowServices().getMainWindow()); // no frame window yet
    HostDisplayStop();

    gFrameServices = savedFrames;
    TheWindowServices() = savedWindows;
}
