// The command that starts, changes or stops the timer of the running form: its period
// in ticks (0 stops it, -1 runs the timer event at every pass) counted from now.
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdSetFormTimer = 645;

void RegisterFormTimerCommand();
void UnregisterFormTimerCommand();
