// The language's commands on its own data: declaring arrays, sizing, filling,
// searching, copying and sorting them, clearing variables and asking a value's kind.
// StartLanguageRuntime installs them.
#pragma once

void InstallVariableCommands();
