// Native code loaded from the program's own folders.
#include "framework/files/VLibrary.h"

#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/files/VFile.h"
#include "framework/files/VPath.h"
#include "host/Library.h"



VLibrary::VLibrary(VPath& path)
{
    Load(path);
}

VLibrary::~VLibrary()
{
    Unload();
}

bool VLibrary::AddPluginFolder(const std::string& folder)
{
    return HostAddLibraryFolder(folder);
}

void VLibrary::ClearPluginFolders()
{
    HostClearLibraryFolders();
}

bool VLibrary::IsLoadablePath(const std::string& path)
{
    return HostIsLoadablePath(path);
}

void VLibrary::Load(VPath& path)
{
    Unload();
    fLoadError.clear();
    // The path as given must already be absolute: a bare name or a relative path is
    // never completed through the current folder or a search path.
    const VText& given = path.GetPathString();
    if (given.GetLength() == 0 || given.GetUniCharAt(1) != u'/') {
        fLoadError = "not an absolute path";
        return;
    }
    if (!path.Exists()) {
        fLoadError = "no such file";
        return;
    }
    const std::string native = path.GetNativePath();
    if (!IsLoadablePath(native)) {
        fLoadError = "outside the program's and the plug-in folders";
        return;
    }
    VText full;
    path.GetFullPath(full);
    fFile = new VFile(full);
    fModule = LoadLibrarySafely(native, fLoadError);
}

void VLibrary::Unload()
{
    if (fModule != nullptr)
        UnloadLibrary(fModule);
    fModule = nullptr;
    delete fFile;
    fFile = nullptr;
}

void* VLibrary::GetProc(const char* name) const
{
    return fModule != nullptr && name != nullptr ? LibrarySymbol(fModule, name) : nullptr;
}

void* VLibrary::GetProcByName(const VString& name) const
{
    // A longer name would be cut and could find another symbol.
    std::string bytes(size_t(name.GetLength()) * 2 + 2, '\0');
    bytes.resize(size_t(name.ToBytes(bytes.data(), int32_t(bytes.size()), kCharSetAnsi)));
    if (bytes.size() > 255 || bytes.find('\0') != std::string::npos)
        return nullptr;
    return GetProc(bytes.c_str());
}

bool VLibrary::IsLoadedFrom(VFile& file) const
{
    if (fModule == nullptr || fFile == nullptr)
        return false;
    VText mine;
    VText theirs;
    fFile->GetFullPath(mine);
    file.GetFullPath(theirs);
    return mine.CompareWith(theirs, 1) == 0 && fFile->GetType() == file.GetType();
}
