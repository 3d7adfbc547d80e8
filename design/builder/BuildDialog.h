// The build dialog: the form "BuildApplication" run round by round over the settings
// file beside the structure. Its choices are saved by "bApply" (the dialog stays) and
// by "bCompile", which then closes it and runs the build from the saved file.
#pragma once

#include "design/builder/BuildRun.h"
#include "design/builder/BuildSettings.h"

#include <cstdint>
#include <map>
#include <string>

inline constexpr const char* kBuildDialogForm = "BuildApplication";
// The bundle identifier the Mac client engine carries in its "Info.plist".
inline constexpr const char* kMacClientBundleIdentifier = "com.sevenq.client";

// Whether the dialog is open (a second request only brings it to the front).
bool BuildDialogIsOpen();
// The dialog over the open structure; the build's result, or 4000 when the dialog was
// cancelled or was open already.
int16_t OpenBuildDialog();
// The same over `context` (its structure and default engine; the build is interactive).
int16_t OpenBuildDialog(const BuildContext& context);

// The engine checks: 0 when the folder holds a usable engine, else the number the
// build tells (16 and 26 stand-alone, 67 server, 65 Windows client, 66 and 64 Mac
// client, -50 a program without its resource file, a file error for "Info.plist").
// An empty folder names none.
int16_t CheckStandaloneEngine(const std::string& folder);
int16_t CheckServerEngine(const std::string& folder);
int16_t CheckWinClientEngine(const std::string& folder);
int16_t CheckMacClientEngine(const std::string& folder);
// The running program's resource file against an engine's: 0 when the engine is the
// same build (the same marks, or both unmarked) or accepts it and is accepted.
int16_t CompareEngineVersion(int16_t ownFile, int16_t otherFile);

// The stored form of a chosen folder `chosen` (ending in a separator) for a structure
// in `structureFolder` (ending in one): inside it relative (the remainder, "" for
// the folder itself), anywhere else absolute. The shown text is the chosen path.
BuildDialogState::Folder StoredFolderOf(const std::string& structureFolder, const std::string& chosen);

// The folder a field gives the checks and the build: none ("") for an empty text, one
// that begins with '<', or one that names no existing folder.
std::string UsableFolder(const BuildDialogState::Folder& folder);

// The enabled state of the dialog's switches and buttons for these choices, "cbBuildApp"
// as given (by "cbApplication", and after a chosen engine folder by its check too).
std::map<std::string, bool> BuildDialogEnabling(const BuildDialogState& state, bool buildAppEnabled);
