// The catalogue over the host's folder listing and link resolution.
#include "toolbox/Catalog.h"

#include "host/Files.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace {

// An errno without a case of its own, such as EIO, becomes kTbIOErr.
OSErr ErrorOf(int error)
{
    switch (error) {
    case 0: return noErr;
    case ENOENT: return fnfErr;
    case ENOTDIR: return kTbFolderNotFoundErr;
    case ELOOP: return kTbAliasLoopErr;
    case EACCES:
    case EPERM: return kTbPermissionErr;
    default: return kTbIOErr;
    }
}

// False covers every failure to build the path; both callers report it as fnfErr.
bool PathOf(const TbFileSpec& spec, std::string& path)
{
    std::string name;
    TbFileSpecNameToUtf8(spec, name);
    return TbFileFullPath(spec.volume, spec.parentId, name.c_str(), path) == noErr;
}

uint16_t FinderFlagsOf(const std::string& path, const std::string& name)
{
    uint16_t flags = 0;
    uint8_t record[kAfpInfoSize];
    // Reads the attribute of a link itself, not of its target. A record of another size counts as
    // absent and leaves the flags 0; bytes 0x40, 0x00 at 24 and 25 give 0x4000,
    // kTbFinderInvisible.
    if (lgetxattr(path.c_str(), kAfpInfoAttribute, record, sizeof record) == ssize_t(kAfpInfoSize))
        flags = uint16_t((record[24] << 8) | record[25]);
    if (!name.empty() && name[0] == '.')
        flags |= kTbFinderInvisible;
    return flags;
}

// The id the layer gives the folder at `path`.
int32_t FolderIdAt(const std::string& path)
{
    TbFileSpec child {};
    // The file specification of a name inside is filled even when that name is missing.
    std::string probe = path == "/" ? "/\x01" : path + "/\x01";
    // For /a/b the probe lies inside b, so its parentId is the id of b itself.
    TbFileSpecFromPath(probe.c_str(), &child);
    return child.parentId;
}

// Fills a local copy first, so *info is untouched on any error.
OSErr Describe(const std::string& path, TbCatalogInfo* info)
{
    TbCatalogInfo out {};
    OSErr error = TbFileSpecFromPath(path.c_str(), &out.spec);
    if (error != noErr)
        return error;
    struct stat st {};
    // lstat does not follow links, so an alias whose target is missing is still described.
    if (lstat(path.c_str(), &st) != 0)
        return ErrorOf(errno);
    out.isAlias = S_ISLNK(st.st_mode);
    struct stat target {};
    // stat follows links: an alias to a folder counts as a folder, a dangling one does not. Only a
    // real folder gets a folderId.
    out.isFolder = stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    out.folderId = out.isFolder && !out.isAlias ? FolderIdAt(path) : 0;
    std::string name;
    TbFileSpecNameToUtf8(out.spec, name);
    out.finderFlags = FinderFlagsOf(path, name);
    *info = out;
    return noErr;
}

} // namespace

OSErr TbCatalogGetInfo(const TbFileSpec& spec, int16_t index, TbCatalogInfo* info)
{
    if (info == nullptr || index < 0)
        return paramErr;
    std::string path;
    if (!PathOf(spec, path))
        return fnfErr;
    if (index == 0)
        return Describe(path, info);

    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return ErrorOf(errno);
    // The check is on the link itself, so an alias to a folder is refused here; it has to be
    // resolved first.
    if (!S_ISDIR(st.st_mode))
        return kTbFolderNotFoundErr;
    HostFolderReader reader;
    if (int error = reader.Open(path); error != 0)
        return ErrorOf(error);
    std::vector<std::string> names;
    HostFolderEntry entry;
    while (reader.Next(entry))
        names.push_back(entry.name);
    reader.Close();
    // Also keeps the iterator below within the names, including for an empty folder.
    if (size_t(index) > names.size())
        return fnfErr;
    // Puts just the wanted name in its sorted place without sorting the rest: for c, a, b and
    // index 2, position 1 receives b.
    std::nth_element(names.begin(), names.begin() + (index - 1), names.end());
    return Describe(path == "/" ? "/" + names[index - 1] : path + "/" + names[index - 1], info);
}

OSErr TbAliasResolve(TbFileSpec* spec, bool* isFolder, bool* wasAlias)
{
    if (spec == nullptr)
        return paramErr;
    std::string path;
    if (!PathOf(*spec, path))
        return fnfErr;
    std::string target = path;
    int error = HostResolveLinkChain(path, kTbAliasMaxDepth, target);
    bool followed = error == 0;
    // EINVAL is taken to mean that path is no link: the item stands for itself and wasAlias
    // becomes false.
    if (error == EINVAL)
        target = path;
    else if (error != 0)
        return ErrorOf(error);
    struct stat st {};
    if (stat(target.c_str(), &st) != 0)
        return fnfErr;
    TbFileSpec resolved {};
    // Resolved into a local, so *spec changes only once nothing can fail any more.
    OSErr result = TbFileSpecFromPath(target.c_str(), &resolved);
    if (result != noErr)
        return result;
    *spec = resolved;
    if (isFolder != nullptr)
        *isFolder = S_ISDIR(st.st_mode);
    if (wasAlias != nullptr)
        *wasAlias = followed;
    return noErr;
}
