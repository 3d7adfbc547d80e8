// The run-method list of the user environment (Execute Method...): the structure's
// project methods the user may run, one chosen and run in the calling process.
#pragma once

#include <string>
#include <vector>

// The names of the project methods with code whose access group holds the current
// user, sorted by name.
std::vector<std::string> RunnableProjectMethods();

// Whether the structure has project methods at all (cheap: the menu asks each round).
bool StructureHasProjectMethods();

// The list in the dialog "Execute Method"; the chosen method runs once the dialog is
// gone. False when cancelled or when nothing could be chosen.
bool RunMethodListDialog();
