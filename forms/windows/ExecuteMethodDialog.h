// The execute-method dialog (the form "ExecProc") and the method processes it starts:
// the project methods the user may run in "listeProc" (rows "tProcNames", by name),
// where to run them in "vClientsLists" (only this machine here), "cbnewprocess" to run
// in a new process, "bex" to run, "bDebug" to run under the debugger (dimmed without a
// debugger window to stop in, and for another target); Return in the list sets
// "doisexe" and runs. Other choices keep the dialog open.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int16_t kExecuteMethodAccessError = 63;
inline constexpr int16_t kExecuteMethodAccessCode = -9991;
// String list 1029: item 7 this machine, item 9 the prefix of other targets.
inline constexpr int16_t kExecuteTargetsList = 1029;

// Runs the dialog modally, then the method chosen; false when nothing ran.
bool ShowExecuteMethodDialog();

// Runs the project method: a user outside its access group gets error 63 (-9991) and
// nothing runs. In a new process it runs in a process named "P_" and the next value of
// a program-wide counter (the first is "P_1"), of type 3. With `debug` (and a debugger)
// the run stops at the method's first line. False when nothing ran.
bool RunProjectMethodChosen(const std::string& name, bool debug, bool newProcess);

// The window of method process `process` on the screen: the rectangle of '7Rec' 1
// (50, 50, 350, 200 without one) below the tool bar, 10 pixels right and 20 down for
// each process number past 3, at least 350 by 200, kept 5 pixels inside the screen.
struct TbRect;
TbRect MethodProcessWindowRect(int16_t process, const TbRect& screen);

// The name the next method process takes (the counter is not moved).
std::string NextMethodProcessName();
