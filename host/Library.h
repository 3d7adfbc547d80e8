// Loading native code. Every loader of a shared object (plug-ins, optional system
// libraries) goes through LoadLibrarySafely; nothing is ever loaded by a bare name
// through the system's search path.
#pragma once

#include <string>

// Loads the shared object at `path` with RTLD_NOW | RTLD_LOCAL, after these checks:
// - the path is absolute;
// - the file (links resolved) lies inside the program's folder or inside a folder
//   registered with HostAddLibraryFolder;
// - the file (links resolved) is a regular file, and it and its folder are owned by
//   this user or by root and are writable by neither group nor others.
// Each load and each refusal is logged on the standard error. Answers the handle,
// or null with the reason in `reason`.
void* LoadLibrarySafely(const std::string& path, std::string& reason);

// The folders besides the program's from which code may be loaded. Only absolute
// paths of existing folders are taken (links resolved); answers whether it was.
bool HostAddLibraryFolder(const std::string& folder);
void HostClearLibraryFolders();
// True when `path` is absolute and, links resolved, lies inside the program's folder
// or a registered folder.
bool HostIsLoadablePath(const std::string& path);

// The address of an exported symbol, or null (also for a null handle).
void* LibrarySymbol(void* handle, const char* name);

// The program's own module (dlopen of no file): opened once, never unloaded.
void* ProgramModuleHandle();

// Unloads a handle from LoadLibrarySafely; null is ignored.
void UnloadLibrary(void* handle);
