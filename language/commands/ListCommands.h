// The commands methods use on hierarchical lists: a list is named by its list
// reference, and every item by the caller's item reference or by the star for the
// item on the selected line. The list engine does the work (gHierListServices).
#pragma once

void InstallListCommands();
