// Steps of a user given to the running program one at a time: at each idle round of
// the program, once nothing waits to be read and nothing new was shown for a few
// rounds, the screen is kept and the next step is given. (Counted in rounds, not in
// time; the caret is kept from blinking meanwhile, or a focused field would show a
// new screen every half second and nothing would settle.) Run the program's work
// between Begin and End; the steps are set first.
#pragma once

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "framework/windows/EventServices.h"
#include "host/Display.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Events.h"
#include "toolbox/TextEditStyled.h"

#include <SDL.h>
#include <cairo.h>

#include <cstddef>
#include <vector>

namespace settled {

inline std::vector<void (*)()> sPhases;
inline size_t sNext = 0;
// The screen each step found (copies; null when nothing was shown yet).
inline std::vector<cairo_surface_t*> sSettled;
inline testsupport::PresentedScreens* sScreens = nullptr;
inline size_t sShownCount = 0;
inline int sQuietRounds = 0;

inline bool EventsWaiting()
{
    if (HostDisplayMessageCount() != 0 || SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0
        || TbEventCount() != 0)
        return true;
    for (int16_t n = 1; n <= ProcessCount(); ++n)
        if (ProcessEntry* e = ProcessEntryOf(n); e && e->alive && e->eventQueue && e->eventQueue->Count() > 0)
            return true;
    return false;
}

inline void NextStepWhenSettled()
{
    if (EventsWaiting() || sScreens->Count() != sShownCount) {
        sShownCount = sScreens->Count();
        sQuietRounds = 0;
        return;
    }
    if (++sQuietRounds < 5 || sNext >= sPhases.size())
        return;
    sQuietRounds = 0;
    sSettled.push_back(sScreens->Last() ? testsupport::CopyOfSurface(sScreens->Last()) : nullptr);
    sPhases[sNext++]();
}

// Starts watching the program's idle rounds, the screens shown counted from here.
inline void Begin(testsupport::PresentedScreens& screens)
{
    sScreens = &screens;
    TbSetCaretBlinks(false);
    JoinIdleRound(NextStepWhenSettled);
}

inline void End()
{
    LeaveIdleRound(NextStepWhenSettled);
    TbSetCaretBlinks(true);
    sScreens = nullptr;
}

} // namespace settled
