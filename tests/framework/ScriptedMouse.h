// A scripted mouse for the framework's "while the button is down" loops: each round of
// a loop calls the layer's still-down entry, which this replaces; every call plays the
// next step (pointer, buttons, modifier keys, ticks on the test clock). When the
// script runs out the button goes up, so every loop ends.
#pragma once

#include "host/Clock.h"
#include "host/InputState.h"
#include "toolbox/Events.h"
#include "toolbox/Traps.h"

#include <cstdint>
#include <deque>
#include <functional>

struct MouseStep {
    int32_t x = 0, y = 0; // screen position
    bool down = true;
    int32_t ticks = 0;    // the test clock advances this much first
    bool shift = false, control = false, alt = false;
};

class ScriptedMouse {
public:
    ScriptedMouse()
    {
        gCurrent = this;
        saved_ = TbEntryPatchAs<TbMouseProc>(kTrapStillDown, &Round);
    }
    ~ScriptedMouse()
    {
        TbEntryPatchAs<TbMouseProc>(kTrapStillDown, saved_);
        gCurrent = nullptr;
        HostInputReset();
    }
    ScriptedMouse(const ScriptedMouse&) = delete;
    ScriptedMouse& operator=(const ScriptedMouse&) = delete;

    // The press that starts a loop: the pointer there, the button down.
    void Press(int32_t x, int32_t y)
    {
        HostInputSetPointer(x, y);
        HostInputSetKey(kHostKeyLeftButton, true);
    }
    void Add(const MouseStep& step) { steps_.push_back(step); }
    void Hold(int32_t x, int32_t y, int rounds, int32_t ticksEach = 1)
    {
        for (int i = 0; i < rounds; ++i)
            Add(MouseStep { x, y, true, ticksEach });
    }
    int Rounds() const { return rounds_; }
    // Called at the start of every round with its number (from 1), before its step.
    std::function<void(int)> onRound;
    HostManualClock& Clock() { return clock_; }

private:
    static bool Round()
    {
        ScriptedMouse* m = gCurrent;
        ++m->rounds_;
        if (m->onRound)
            m->onRound(m->rounds_);
        if (m->steps_.empty() || m->rounds_ > 100000) {
            HostInputSetKey(kHostKeyLeftButton, false);
            return false;
        }
        MouseStep s = m->steps_.front();
        m->steps_.pop_front();
        m->clock_.AdvanceTicks(s.ticks);
        HostInputSetPointer(s.x, s.y);
        HostInputSetKey(kHostKeyLeftButton, s.down);
        HostInputSetKey(kHostKeyShift, s.shift);
        HostInputSetKey(kHostKeyControl, s.control);
        HostInputSetKey(kHostKeyAlt, s.alt);
        return s.down;
    }

    static inline ScriptedMouse* gCurrent = nullptr;
    HostManualClock clock_ { 1000000000 };
    std::deque<MouseStep> steps_;
    TbMouseProc saved_ = nullptr;
    int rounds_ = 0;
};
