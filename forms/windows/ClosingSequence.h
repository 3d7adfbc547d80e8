// Closing a database: the stages the application's session end runs on the main
// fiber (through its hooks beforeClosingStages and closingStage). Before the stages the
// database's "On Exit" method runs as a process of its own and is waited for; stage 1
// stops every other process within fixed tick limits, stage 2 frees the runtime
// objects and unloads the plug-ins, stages 3 and 4 end the sequence.
//
// Waiting is always done by yielding (from a process) or by one scheduler round (on
// the main fiber), never by blocking. Elapsed times are absolute differences of two
// tick readings.
#pragma once

#include <cstdint>

inline constexpr uint32_t kAskProcessEndTicks = 600;  // the scheduler is asked to end it
inline constexpr uint32_t kCleanUpProcessTicks = 780; // it is cleaned up by force
inline constexpr int32_t kClosingMethodIndex = 2;     // "On Exit" of the database methods

struct ClosingFlags {
    uint8_t closingMethodRunning = 0;
    uint8_t closingInProgress = 0;
    uint8_t quitting = 0;
    uint8_t abortAll = 0;
    // 0 idle, 1 the closing method's process runs, 2 it has finished.
    int16_t rendezvous = 0;
    int16_t closingMethodProcess = 0;
};

ClosingFlags& TheClosingFlags();

void RunClosingMethod();
void WaitClosingMethod();
void FlushBeforeClose();
// Out-of-range numbers and ended processes are ignored.
void RequestProcessAbort(int16_t n);
// Clears goOn when a process had to be cleaned up by force.
void StopAllProcesses(uint8_t* goOn);
void StopOneProcess(int16_t n);
void UnloadPlugins();

// The application's closing hooks (the hook before the stages is chained).
void InstallClosingSequence();
void ReleaseClosingSequence();
