// The language's commands on the plug-ins: the plug-in interface's call information
// (696), and which group may use each loaded plug-in (845, 846) and the list of them
// (847). A plug-in's group is kept in the structure's 'grac' resource of its access
// number (a 32-bit group number, 0 everybody): 3000 for the plug-in of code '0039',
// 3001 for '0049', its own number for the others.
#pragma once

void InstallPluginCommands();
void ReleasePluginCommands();
