// Folder-to-file resolution over links and folder listings.
#include "framework/core/VFolderResolve.h"

#include "host/Files.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace {

// The path a link chain ends at (the path itself when it is no link); false when the
// chain cannot be followed.
bool FollowLinks(const std::string& path, std::string& target)
{
    int error = HostResolveLinkChain(path, kFolderResolveMaxLinks, target);
    if (error == EINVAL) {
        target = path;
        return true;
    }
    return error == 0;
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsLink(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool HasInvisibleFlag(const std::string& path)
{
    uint8_t record[kAfpInfoSize];
    ssize_t got = lgetxattr(path.c_str(), kAfpInfoAttribute, record, sizeof record);
    if (got != ssize_t(kAfpInfoSize))
        return false;
    uint16_t flags = uint16_t((record[24] << 8) | record[25]);
    return (flags & kFinderInvisibleFlag) != 0;
}

bool SpecPath(const TbFileSpec& spec, std::string& path)
{
    std::string name;
    TbFileSpecNameToUtf8(spec, name);
    return TbFileFullPath(spec.volume, spec.parentId, name.c_str(), path) == 0;
}

} // namespace

bool ResolveFolderToFile(const TbFileSpec& in, TbFileSpec* out)
{
    std::string path;
    std::string folder;
    if (!SpecPath(in, path) || !FollowLinks(path, folder) || !IsFolder(folder))
        return false;

    HostFolderReader reader;
    if (reader.Open(folder) != 0)
        return false;
    std::vector<std::string> names;
    HostFolderEntry entry;
    while (reader.Next(entry))
        names.push_back(entry.name);
    reader.Close();
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        std::string item = folder + "/" + name;
        bool link = IsLink(item);
        bool visible = name[0] != '.' && !HasInvisibleFlag(item);
        if (!link && !visible)
            continue;
        std::string target;
        if (!FollowLinks(item, target) || IsFolder(target))
            return false;
        TbFileSpec resolved;
        if (TbFileSpecFromPath(target.c_str(), &resolved) != 0)
            return false;
        *out = resolved;
        return true;
    }
    return false;
}

bool ResolveFolderToFileCallback(const TbFileSpec* in, void*, void*, TbFileSpec* out)
{
    if (in != nullptr && out != nullptr)
        ResolveFolderToFile(*in, out);
    return false;
}

void ClearTwoResults(void*, int32_t* first, int32_t* second)
{
    if (first != nullptr)
        *first = 0;
    if (second != nullptr)
        *second = 0;
}
