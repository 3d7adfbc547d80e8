// The engine callback the program hands the class framework (HostPluginDispatcher).
// The process requests are the scheduler's and are served here, so that a framework
// caller waiting for another process yields to it instead of blocking every fiber:
//   -122, -93  one scheduler switch (a process yields; the main fiber runs a round)
//    -91       the current process's number in kPbArg1
//    -89       delay: process kPbArg1 (0 the current one) for kPbArg2 ticks
//    -88, -87  pause, resume: process kPbArg1 (0 the current one)
//    -92       attach a window: process kPbArg1, window at kPbLong8 (noted through
//              the attach hook; the window layer fills it)
// A process that delays or pauses itself yields at once. Every other selector goes to
// the engine's handler (EngineRequestHandler), which answers "not served" (-1 in the
// block's error word) until the engine fills it.
#pragma once

#include "framework/core/VEngine.h"

#include <cstdint>
#include <functional>

int32_t HostPluginDispatcher(int16_t selector, PluginParamBlock* block);

using EngineRequestHandler = std::function<int32_t(int16_t selector, PluginParamBlock& block)>;
// Answers the previous handler; empty: every other selector unserved.
EngineRequestHandler SetEngineRequestHandler(EngineRequestHandler handler);
// Called for -92 with the process and the window object.
void SetAttachWindowHook(std::function<void(int32_t process, uint64_t window)> hook);
