// The users-and-groups exchange file of the groups page: the structure's second set of
// users and groups as it stores it, in a file of type '7QUG' the user chooses.
#pragma once

#include "toolbox/Types.h"

#include <string>
#include <vector>

inline constexpr OSType kUsersExchangeFileType = "7QUG"_os;

// The save dialog, then the file written whole (an old one replaced only once the new
// one is complete). 0, 1 when the user cancelled, or the error, which is told.
OSErr ExportUsersAndGroups();
// The open dialog, then the set replaced from the file. A file that does not read as a
// set changes nothing; the users it leaves without a password (new here, their
// password not carried) are named. 0, 1 when cancelled, or the error, which is told.
OSErr ImportUsersAndGroups();

// The same without the dialogs (the chosen native path).
OSErr ExportUsersAndGroupsTo(const std::string& path);
OSErr ImportUsersAndGroupsFrom(const std::string& path, std::vector<std::string>* withoutPassword = nullptr);
