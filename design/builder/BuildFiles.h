// The file operations of a build, on native paths.
#pragma once

// CreateFolderPath (every missing folder of a path) is the backup's.
#include "data/backup/BackupSettings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class LogBuild;

// Whether a target folder F may be deleted with its content: F, canonical, lies
// strictly inside the destination D, is named by a non-empty single-component text,
// is neither a root nor the structure's folder nor one of its ancestors, and holds
// neither the structure nor the settings file.
bool MayDeleteTargetFolder(const std::string& folder, const std::string& destination, const std::string& folderName,
                           const std::string& structurePath, const std::string& settingsPath);
// The folder with its content; links are removed as links, never followed. A locked
// item is retried once after its write permission is given back.
bool DeleteFolder(const std::string& folder);
// Whether `path` lies inside `folder` (component by component; a Windows-style
// folder compares without regard to case).
bool PathIsInside(const std::string& path, const std::string& folder);
// The first entry of the folder in name order whose name ends with `suffix` in any
// case (and, when `name` is given, whose name less the suffix equals it in any case);
// "" when none.
std::string FindFileBySuffix(const std::string& folder, const std::string& suffix, const std::string& name = {});

// Progress of a copy: bytes done of the total; answers false to stop.
using CopyProgress = std::function<bool(int64_t done, int64_t total)>;
// Copies the content of `source` into `destination` (made when missing): files with
// their mode bits (write permission for the owner given back), folders, links as
// links. 0, 4000 when stopped, or 34 after the first item that could not be copied
// (logged as an Error line of `target` with its path when a log is given).
int16_t CopyFolderContents(const std::string& source, const std::string& destination, const CopyProgress& progress,
                           LogBuild* log, int16_t target);
// One file, replacing the destination; 0 or the system error as a file error.
int16_t CopyOneFile(const std::string& source, const std::string& destination);
