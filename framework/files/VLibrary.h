// VLibrary, one shared object of native code loaded by the program: a plug-in or an
// optional library, and the addresses of its entry points.
//
// Code is loaded only from an absolute path inside the program's folder or inside a
// plug-in folder that the program has registered, and only through
// LoadLibrarySafely (host/Library.h), which checks the file's owner and mode. A bare
// name or a relative path is refused: nothing is ever found through a search path.
#pragma once

#include "framework/core/VObject.h"

#include <string>

class VFile;
class VPath;
class VString;

class VLibrary : public VObject {
public:
    VLibrary() = default;
    explicit VLibrary(VPath& path);
    VLibrary(const VLibrary&) = delete;
    VLibrary& operator=(const VLibrary&) = delete;
    ~VLibrary() override;

    // Unloads what is loaded, then loads the file at `path`. A missing or refused path
    // leaves nothing loaded and keeps no file; otherwise the file is kept whether or
    // not the load succeeded.
    void Load(VPath& path);
    void Unload();
    bool IsLoaded() const { return fModule != nullptr; }
    // Null when nothing is loaded or the symbol is missing.
    void* GetProc(const char* name) const;
    void* GetProcByName(const VString& name) const;
    // True when loaded from a file of the same path text and file type.
    bool IsLoadedFrom(VFile& file) const;
    // Why the last load failed or was refused; empty after a good one.
    const std::string& GetLoadError() const { return fLoadError; }

    // The folders besides the program's from which code may be loaded. Only absolute
    // paths of existing folders are taken; answers whether it was.
    static bool AddPluginFolder(const std::string& folder);
    static void ClearPluginFolders();
    // True when `path` is absolute and lies inside the program's folder or a plug-in
    // folder (links resolved).
    static bool IsLoadablePath(const std::string& path);

private:
    VFile* fFile = nullptr;
    void* fModule = nullptr;
    std::string fLoadError;
};
