// The commands on language processes: starting one on a project method, its state,
// pausing, delaying and stopping it, finding processes and their names, the named
// semaphores, the process that locks a record, executing a statement given as text,
// and the environment pairs of the next program the process launches. Process numbers
// are the scheduler's, from 1.
#pragma once

#include <cstdint>

// 812 keeps a pair for the next launch; 811 (net/xml) launches and empties the lists.
inline constexpr int16_t kCmdLaunchExternalProcess = 811, kCmdSetEnvironmentVariable = 812;
// A name that cannot reach a child's environment (a parameter error).
inline constexpr int16_t kErrBadEnvironmentName = -50;

// The marks the process-marking command sets (the program-wide one marks every process).
bool ProcessMarked(int16_t process);
// A statement given as text is being executed.
bool ExecutingText();

void InstallProcessCommands();
