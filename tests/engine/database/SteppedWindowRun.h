// A run of the real program driven as a person drives the window: each step waits in
// the main fiber's event wait until the main process waits for its next event and what
// the step looks at has happened, then checks and injects the next input. Set
// DatabaseRunFixture::eventWait to SteppingWait and fill gSteps before the run.
#pragma once

#include "app/ApplicationStart.h"
#include "app/ProcessTable.h"
#include "framework/windows/VMenuBar.h"
#include "host/Menus.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace steprun {

struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
};
inline std::vector<Step> gSteps;
inline size_t gNext = 0;
inline uint32_t gWaitsWithoutStep = 0;
// Waits in a row with no step ready: the run is stuck. Each step's condition follows
// from the input the step before gave within a few waits, whatever the machine's speed.
constexpr uint32_t kStuckWaits = 1000000;

// The main process waits for its next event: what is injected now reaches it before
// the display is read again (a press in the menu bar finds the input after it for
// its menu).
inline bool MainWaits()
{
    const ProcessEntry* main = ProcessEntryOf(1);
    return main != nullptr && main->alive && main->waitsForEvent;
}

inline bool SteppingWait(uint16_t mask, TbEventRecord* event, uint32_t, void* region)
{
    if (gNext < gSteps.size()) {
        if (MainWaits() && gSteps[gNext].ready()) {
            gWaitsWithoutStep = 0;
            gSteps[gNext++].act();
        } else if (++gWaitsWithoutStep > kStuckWaits) {
            ADD_FAILURE() << "step " << gNext << " never came";
            gNext = gSteps.size();
            PostQuitRequest();
        }
    }
    return TbEventWaitNextLayer(mask, event, 0, region);
}

// The strip's title `index` (from 0), and the rows of its menu as the strip opens it.
inline TbRect Title(int32_t index)
{
    TbRect r {};
    EXPECT_TRUE(MainMenuBarTitleRect(index, &r)) << index;
    return r;
}

inline int CentreX(const TbRect& r) { return (r.left + r.right) / 2; }
inline int CentreY(const TbRect& r) { return (r.top + r.bottom) / 2; }

inline std::vector<gdi::RECT> MenuRows(int32_t index)
{
    host::HMENU popup = TbMenuMakeNative(TbMenuAtIndex(int16_t(index + 1)));
    std::vector<gdi::RECT> rows = host::LayoutPopupMenu(popup, Title(index).left, kTbMenuBarHeight, nullptr);
    host::DestroyMenu(popup);
    return rows;
}

} // namespace steprun
