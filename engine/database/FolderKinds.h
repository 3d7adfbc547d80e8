// Special folders: a folder kind (16-bit) turned into a folder path. Base kinds: 0 the
// program's folder, 2 the data file's, 3 the structure's, 5 the per-user settings
// folder (<config>/7Q). Kinds 5, 6, 14 and 15 are the shell's own folders
// (`ShellSpecialFolder`). Derived kinds are named folders inside their parent (some
// names are items of string list 10135). An alias is a symbolic link: a link to a
// folder counts as that folder.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

enum : int16_t {
    kFolderProgram = 0,
    kFolderProgramSame = 1,
    kFolderDataFile = 2,
    kFolderStructure = 3,
    kFolderUserSettings = 5,
    kFolderExtensions = 6,
    kFolderStructureWinPackages = 9,
    kFolderStructureMacPackages = 10,
    kFolderComponents = 13,
    kFolderNetwork = 14,
    kFolderConnections = 15,
    kFolderStructurePlugins = 18,
    kFolderStructurePlugins2 = 19,
    kFolderStructurePluginCache = 20,
    kFolderProgramPlugins = 21,
    kFolderProgramPlugins2 = 22,
    kFolderProgramPluginCache = 23,
};

// The folder of `kind`, or "" when there is none; a missing folder is made when
// `create` is set (never for kind 1). Kinds 2 and 3 need an open database.
std::string GetSpecialFolder(int16_t kind, bool create);
// The same as a Pascal string of at most `size` bytes (length byte included); empty
// when there is none. -37 (and empty) when the path does not fit: a path is never cut.
OSErr GetSpecialFolderPath(int16_t kind, uint8_t* out, int32_t size, bool create);

// Folder kinds of the plug-in interface to special folders: 0 -> 10 for file type
// 'M7QX', else 9; 3 -> 21; 5 -> 18; 6 -> 20; 7 -> 23; 8 -> 24; 9 -> 25. 0 with the
// folder in `folder`, -43 when it is missing (or the kind unknown).
OSErr GetPluginFolder(int16_t pluginKind, OSType fileType, std::string* folder);
// The special kind a plug-in interface kind maps to (-1 for none).
int16_t PluginFolderKind(int16_t pluginKind, OSType fileType);

// The folders of kinds 2 and 3 when no database is open (tests, the creation of a new
// one); empty gives back the open database's.
void SetSpecialFolderBases(const std::string& dataFileFolder, const std::string& structureFolder);
