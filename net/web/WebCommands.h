// The language's commands for the pages a web context writes: the display limits of a
// selection's list page (rows per page, links to pages) and the mark of its rows.
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdSetWebConnectionValues = 620;
// The message of SET WEB ROOT (634) for a folder that cannot be the web folder.
inline constexpr int16_t kWebFolderErrorMessage = 104;

void RegisterWebCommands();
void UnregisterWebCommands();
