// A debugger pane's world on the headless screen: the memory manager, the desktop, the
// own-window registries, the item views and the looks, the display with its frame, and
// one toolbox window for the pane's window description.
#pragma once

#include "tests/design/debugger/DebuggerFixture.h"

#include "app/OwnWindows.h"
#include "forms/appearance/VI_Manager.h"
#include "forms/windows/TreeViews.h"
#include "forms/windows/WindowDescriptions.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "host/Display.h"
#include "host/InputState.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

namespace debugtest {

class DebuggerWindowFixture : public DebuggerFixture {
protected:
    // Everything above, and the window `bounds` titled by one letter.
    void StartWindow(const TbRect& bounds, uint8_t titleLetter)
    {
        fMadeMemory = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
        CreateOwnWindowRegistries();
        StartItemViews();
        InitLookHandlers();
        appearance::CreateLookManager();
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 1024, 768 }, "7Q", false), 0);
        const uint8_t title[] = { 1, titleLetter };
        fWindow = TbWindowNew(bounds, title, true, true, false, 0);
        ASSERT_NE(fWindow, nullptr);
        fSavedTicks = gTreeViewTicks;
        HostInputReset();
        TbMenuPopUpScriptClear();
    }
    // The windows and what StartWindow made, in the opposite order; the caller lets go
    // of its window description first.
    void StopWindow()
    {
        gTreeViewTicks = fSavedTicks;
        TbMenuPopUpScriptClear();
        while (TbWindow* w = TbWindowGetFirst())
            TbWindowDisposeLayer(w);
        fWindow = nullptr;
        StopItemViews();
        DisposeOwnWindowRegistries();
        appearance::DestroyLookManager();
        ReleaseLookHandlers();
        HostDisplayDestroyFrame();
        HostDisplayStop();
    }
    // After DebuggerFixture::TearDown: the memory manager, when this fixture made it.
    void ReleaseMemory()
    {
        if (fMadeMemory)
            DestroyMemoryMgr();
    }

    TbWindow* fWindow = nullptr;
    uint32_t (*fSavedTicks)() = nullptr;
    bool fMadeMemory = false;
};

} // namespace debugtest
