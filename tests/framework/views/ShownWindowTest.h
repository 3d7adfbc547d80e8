// The world of a test of views in a window (ViewWorld) and one shown document window
// at (40, 60) of the size the test asks.
#pragma once

#include "framework/windows/VWindow.h"
#include "tests/framework/views/ViewWorld.h"
#include "tests/support/ScreenSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

class ShownWindowTest : public testing::Test {
protected:
    explicit ShownWindowTest(int32_t width = 500, int32_t height = 400) : width_(width), height_(height) {}

    void SetUp() override
    {
        world_.Make();
        window = new VWindow(nullptr, 5, true, false, false);
        window->SetPosition(40, 60, 0);
        window->SetSize(width_, height_, 0);
        window->SetShown(true);
    }
    void TearDown() override
    {
        delete window;
        world_.End();
    }
    // A pixel of the window's port, without its alpha.
    uint32_t PortPixel(int x, int y)
    {
        cairo_surface_t* s = window->GetToolboxWindow()->port.surface;
        cairo_surface_flush(s);
        return testsupport::PixelAt(s, x, y) & 0xFFFFFF;
    }

    VWindow* window = nullptr;

private:
    int32_t width_, height_;
    ViewWorld world_;
};
