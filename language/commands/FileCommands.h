// The commands on the file system: the database's own files and folders, the special
// folders, volumes, folder listings, document properties, sizes and positions of open
// documents, moving, copying and deleting, the 4-character type of a document and the
// folder dialog. They reach the system only through SystemServices.h.
//
// A relative path is taken from the default folder, which the dispatcher sets to the
// structure's folder around the commands that take one (DefaultFolderGuard). Paths
// are the language's Mac Roman texts holding POSIX paths; one longer than 255 bytes
// is refused with -37 and nothing is touched.
#pragma once

#include "toolbox/Types.h"

#include <string>

// The 4-character type a path's extension gives (the file-type table's, else the
// extension itself in upper case; "" without one).
std::string DocumentTypeOfPath(const std::string& path);
// The name a document gets for a type: the extension within the last four
// characters replaced (or added).
std::string NameWithTypeExtension(const std::string& path, OSType type);

struct CommandCall;
// Parameter n as a native path, a relative one taken from the default folder: false,
// with `message` raised (-37), when it is longer than a language path holds or is no
// path at all. An empty text gives an empty path.
bool PathParam(CommandCall& call, int16_t n, std::string& native, int16_t message);
// A path a document dialog answered (Mac Roman, Pascal) as a native path; false when
// it does not convert.
bool ChosenPathToNative(const uint8_t* chosen, std::string& native);

// A system error number as the toolbox code a method reads.
OSErr ErrorOfErrno(int err);
// The document error `message` of the language's messages with the code and the path.
void RaiseDocumentError(int16_t message, OSErr code, const std::string& path);

void InstallFileCommands();
