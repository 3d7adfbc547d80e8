// What the layers below ask of the application shell and its process scheduler.
// Header only: the shell fills gShellServices at start-up, so that support and
// framework never link the shell. Until then a single process that may alert.
#pragma once

#include <cstdint>
#include <functional>

struct ShellServices {
    // Non-zero while the current process must not show the memory alert.
    std::function<int16_t()> NoAlertWord = []() -> int16_t { return 0; };
    // The process that the interrupt key combination stops (0 = none).
    std::function<int16_t()> GetKeyInterruptProcess = []() -> int16_t { return 0; };
    std::function<void(int16_t process)> SetKeyInterruptProcess = [](int16_t) {};
    // Set while the engine wants records read in the order it gives.
    std::function<bool()> OrderingStopFlag = [] { return false; };
    // The current user's number (0 before anyone has logged in).
    std::function<int16_t()> CurrentUserNumber = []() -> int16_t { return 0; };
    // The application's default window rectangle (top, left, bottom, right).
    std::function<void(int16_t rect[4])> DefaultWindowRect = [](int16_t rect[4]) {
        rect[0] = 40;
        rect[1] = 40;
        rect[2] = 480;
        rect[3] = 640;
    };
};

inline ShellServices gShellServices;
