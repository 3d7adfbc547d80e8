// Commands of their own: the open-document dialog that answers one or several paths,
// shortcuts (symbolic links named ".lnk"), the sort of the current selection by
// field and order pairs (the whole of it or a range of positions).
#pragma once

#include <string>

// The dialog's file-type list from the command's text: "Description|pattern|..."
// pairs as they stand, else extensions separated by ";" (".txt;pdf" gives one entry
// "*.txt;*.pdf"). Empty: every file.
std::string DocumentFilterFromTypes(const std::string& types);
// The shortcut's path with ".lnk" added unless it ends so already (in any case).
std::string ShortcutPathOf(const std::string& path);

void InstallSelectDocumentCommands();
