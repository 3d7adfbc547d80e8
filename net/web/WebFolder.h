// The web folder: the folder the setting 'path' names, relative to the folder of the
// structure file ("/" or nothing: that folder itself), from which the static pages and
// pictures are served. The server keeps it process-wide as a volume and a folder id of
// the toolbox layer (toolbox/Files.h); every web process copies it when it starts.
//
// A web path (what a URL names) resolves inside the web folder only: its segments
// are walked within it (".." and "__" go up one, never above it; a leading "/" or "_"
// starts at its top and never names a volume), and the file reached is canonicalised
// and must lie inside the canonical web folder, so that a symbolic link leading out of
// it counts as outside. Anything outside is "not found" (-43).
#pragma once

#include "toolbox/Files.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

struct WebProcess;
struct WebFileRecord;

inline constexpr int16_t kWebFolderInvalidVolume = -1;
inline constexpr int32_t kWebFolderInvalidFolder = 1;
inline constexpr int16_t kWebDefaultPageId = 1;   // 'Html' 1, the "index.html" of a new folder
inline constexpr const char* kWebIndexFile = "index.html";

struct WebFolderState {
    Str255 lastApplied = {};     // the 'path' text last applied
    std::string structure;       // ... for this structure
    bool applied = false;
    int16_t volume = kWebFolderInvalidVolume;
    int32_t folder = kWebFolderInvalidFolder;
};
WebFolderState& TheWebFolder();
// Forgets what was applied (a new start applies 'path' again).
void ResetWebFolder();

// Applies a changed 'path'. With `create` (the server's start) a missing folder named
// without "/" is made in the structure's folder (0755) with an "index.html" of
// 'Html' 1 (0644). Without it the page cache is emptied. 0, or the error of the
// resolution (the web folder is then invalid).
OSErr ApplyWebFolderSetting(bool create);
// Resolves a 'path' text into the current process's web folder: from the structure's
// folder (or, for a relative path, the process's web folder when it has one); "/"
// first makes it absolute; ".." and "__" go up.
OSErr ResolveWebFolder(ConstStringPtr path);
// The web folder the current process resolves in: a web process's own, else the
// server's.
void CurrentWebFolder(int16_t* volume, int32_t* folder);
void SetCurrentWebFolder(int16_t volume, int32_t folder);
// A web process's copy of the server's web folder.
void CopyWebFolder(WebProcess& web);

// The native path of the folder without its final "/"; -43 for an unknown or invalid
// folder.
OSErr WebFolderPathText(int16_t volume, int32_t folder, std::string& text);
// The native path of a URL path in the process's web folder: the folder's path, then
// the path percent-decoded, cut to `size` - 1 bytes.
std::string MakeLocalPath(const uint8_t* urlPath, int32_t length, int32_t size);

// The web path in normal form: segments in the system's text joined by "/", empty
// and "." segments dropped, ".." and "__" up one (never above the top). False for a
// path that holds a zero byte or a segment longer than 255 bytes.
bool NormalWebPath(const uint8_t* path, int32_t length, std::string& normal);

// Resolves a web path (system text, decoded) to a regular file inside the current
// process's web folder: 0, -43 (not found, not a file, outside the folder, an
// invalid web folder, an empty name), -120 (a folder on the way is missing) or the
// file error. On success the outputs asked for: the file open for reading, its
// file spec, its size, its modification time (seconds since 1970, UTC), its
// native path.
// A caller that sets `withSpec` false before the call needs only the size and the
// time: the file is then opened by a walk that the system keeps inside the folder,
// without canonicalising the path first, and the file spec and native path stay
// empty when it succeeds.
struct WebFileFound {
    bool withSpec = true;
    TbFileSpec spec {};
    int32_t size = 0;
    int64_t modified = 0;
    std::string nativePath;
};
OSErr ResolveWebFilePath(const uint8_t* path, int32_t length, int16_t* refNum, WebFileFound* found);
OSErr ResolveWebFilePath(Handle path, int16_t* refNum, WebFileFound* found);

// The page cache's description of a web path: the web folder's volume and folder and
// the path's normal form as the name. False when the path has no normal form that
// fits a name or the web folder is invalid.
bool WebCacheKey(const uint8_t* path, int32_t length, WebFileRecord* record);
