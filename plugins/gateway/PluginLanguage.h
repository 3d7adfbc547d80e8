// The plug-in selectors that run language code in the current process: 30 runs the
// tokenised statement in the handle at 266, 31 evaluates the tokenised formula at 266
// into the value record whose data id is at 272 (a block of the host's memory of at
// least 260 bytes). Both run in a frame of the external-callback kind, so the debugger
// and error reports show the code as a plug-in's, with the process's default table;
// the error word is the engine's last error (-109 for a bad handle or id, -50 for a
// record too small). 566 compares the variable names of two pointers (the framework's
// pointer comparison): 1 at 272 when the scopes at 8 and 9 are the same and the names
// at 10 and 310 match as the variable tables match names, else 0.
#pragma once

#include "framework/core/VEngine.h"

enum : int16_t { kApiExecuteTokens = 30, kApiEvaluateTokens = 31, kApiCompareVariableNames = 566 };

void ServeApiExecuteTokens(PluginParamBlock& block);
void ServeApiEvaluateTokens(PluginParamBlock& block);
void ServeApiCompareVariableNames(PluginParamBlock& block);
void RegisterPluginLanguageServices();
