// The structure's project methods the user may run (the execute-method dialog's list,
// forms/windows/ExecuteMethodDialog.h, and the label editor's).
#pragma once

#include <string>
#include <vector>

// The names of the project methods with code whose access group holds the current
// user, sorted by name.
std::vector<std::string> RunnableProjectMethods();

// Whether the structure has project methods at all (cheap: the menu asks each round).
bool StructureHasProjectMethods();

// The method run in the calling process, when the user may still run it (the list may
// be old by then); false when not.
bool RunChosenMethod(const std::string& name);
