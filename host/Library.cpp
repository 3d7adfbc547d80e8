// Checked loading of shared objects.
#include "host/Library.h"

#include "host/Folders.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gFoldersLock;

std::vector<std::string>& LibraryFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

// The path with every link resolved; empty when it does not exist.
std::string Resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

bool Inside(const std::string& path, const std::string& folder)
{
    if (folder.empty() || path.size() <= folder.size())
        return false;
    if (folder == "/")
        return true;
    return path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool InsideAllowedFolder(const std::string& resolved)
{
    if (Inside(resolved, Resolved(HostProgramFolder())))
        return true;
    std::lock_guard<std::mutex> hold(gFoldersLock);
    for (const std::string& folder : LibraryFolders())
        if (Inside(resolved, folder))
            return true;
    return false;
}

// Owned by this user or root, and not writable by group or others.
const char* OwnershipFault(const struct stat& st)
{
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return "belongs to another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "is writable by group or others";
    return nullptr;
}

void* Refuse(const std::string& path, std::string& reason, const std::string& why)
{
    reason = why;
    std::fprintf(stderr, "7q: refused to load library %s: %s\n", path.c_str(), why.c_str());
    return nullptr;
}

} // namespace

bool HostAddLibraryFolder(const std::string& folder)
{
    if (folder.empty() || folder[0] != '/')
        return false;
    const std::string resolved = Resolved(folder);
    if (resolved.empty())
        return false;
    std::lock_guard<std::mutex> hold(gFoldersLock);
    LibraryFolders().push_back(resolved);
    return true;
}

void HostClearLibraryFolders()
{
    std::lock_guard<std::mutex> hold(gFoldersLock);
    LibraryFolders().clear();
}

bool HostIsLoadablePath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    const std::string resolved = Resolved(path);
    return !resolved.empty() && InsideAllowedFolder(resolved);
}

void* LoadLibrarySafely(const std::string& path, std::string& reason)
{
    reason.clear();
    if (path.empty() || path[0] != '/')
        return Refuse(path, reason, "the path is not absolute");

    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return Refuse(path, reason, std::string("the file cannot be found: ") + std::strerror(errno));
    const std::string file = resolved;
    const size_t slash = file.rfind('/');
    const std::string folder = slash == 0 ? "/" : file.substr(0, slash);

    struct stat st{};
    if (stat(file.c_str(), &st) != 0)
        return Refuse(path, reason, std::string("the file cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return Refuse(path, reason, "it is not a regular file");
    if (!InsideAllowedFolder(file))
        return Refuse(path, reason, "it lies outside the program's and the plug-in folders");
    if (const char* fault = OwnershipFault(st))
        return Refuse(path, reason, std::string("the file ") + fault);

    struct stat dir{};
    if (stat(folder.c_str(), &dir) != 0)
        return Refuse(path, reason, std::string("its folder cannot be read: ") + std::strerror(errno));
    if (const char* fault = OwnershipFault(dir))
        return Refuse(path, reason, "its folder " + folder + " " + fault);

    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        return Refuse(path, reason, std::string("the loader failed: ") + (error ? error : "unknown error"));
    }
    std::fprintf(stderr, "7q: loaded library %s\n", file.c_str());
    return handle;
}

void* LibrarySymbol(void* handle, const char* name)
{
    if (!handle || !name)
        return nullptr;
    return dlsym(handle, name);
}

void UnloadLibrary(void* handle)
{
    if (handle)
        dlclose(handle);
}

void* ProgramModuleHandle()
{
    static void* self = dlopen(nullptr, RTLD_NOW);
    return self;
}
