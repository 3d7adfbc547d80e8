// Paths and free space of volumes.
#include "support/files/VolumePaths.h"

#include "framework/memory/LastError.h"
#include "toolbox/Catalog.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

constexpr OSErr kNoSuchVolume = -35;
constexpr OSErr kIoError = -36;

// Leaves out empty on failure, since the length byte is cleared first. The limit is exclusive: 255
// admits 254 characters, 256 a full Pascal string of 255. The copy takes the length byte plus the
// text.
bool PathToPascal(const std::string& path, StringPtr out, size_t limit)
{
    out[0] = 0;
    if (path.size() >= limit)
        return false;
    unsigned char converted[256];
    if (TbFileNameFromUtf8(path.c_str(), converted) != noErr || converted[0] >= limit)
        return false;
    std::memcpy(out, converted, size_t(converted[0]) + 1);
    return true;
}

bool FullPath(const TbFileSpec& spec, std::string& path)
{
    std::string name;
    TbFileSpecNameToUtf8(spec, name);
    return TbFileFullPath(spec.volume, spec.parentId, name.c_str(), path) == noErr;
}

} // namespace

void FSSpecToPathName(StringPtr out, const TbFileSpec& spec)
{
    out[0] = 0;
    std::string path;
    if (FullPath(spec, path))
        PathToPascal(path, out, 255);
}

void RelativePathName(StringPtr out, const TbFileSpec& spec, const TbFileSpec& base)
{
    out[0] = 0;
    std::string path, basePath;
    if (!FullPath(spec, path))
        return;
    // The size test is strict, so a path equal to the base stays whole. The prefix goes as plain
    // text: "/V/a/b" against "/V/a" leaves "/b". A base that has no path leaves the full path.
    if (FullPath(base, basePath) && basePath.size() < path.size() && path.compare(0, basePath.size(), basePath) == 0)
        path.erase(0, basePath.size());
    PathToPascal(path, out, 255);
}

int32_t FreeBytesFromBlocks(uint64_t blocks, uint64_t blockSize)
{
    // Compares with the limit divided by the block size, rounded up, so the product below cannot
    // overflow. With 4096-byte blocks the threshold is 524288; 524287 blocks still give
    // 2147479552.
    if (blockSize != 0 && blocks >= 0x7FFFFFFFull / blockSize + (0x7FFFFFFFull % blockSize != 0))
        return 0x7FFFFFFE;
    uint64_t bytes = blocks * blockSize;
    return bytes >= 0x7FFFFFFF ? 0x7FFFFFFE : int32_t(bytes);
}

OSErr VolumeFreeBytes(int16_t volume, int32_t* bytes)
{
    *bytes = 0;
    std::string root;
    if (OSErr err = TbFileFullPath(volume, kTbRootFolderId, "", root); err != noErr)
        return err;
    struct statvfs info {};
    if (statvfs(root.c_str(), &info) != 0)
        return kNoSuchVolume;
    *bytes = FreeBytesFromBlocks(info.f_bavail, info.f_frsize);
    return noErr;
}

// syncfs needs only some open descriptor on the file system, so the root folder is opened
// read-only.
OSErr FlushVolume(int16_t volume)
{
    std::string root;
    if (OSErr err = TbFileFullPath(volume, kTbRootFolderId, "", root); err != noErr)
        return err;
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return kNoSuchVolume;
    int rc = syncfs(fd);
    close(fd);
    return rc == 0 ? OSErr(noErr) : kIoError;
}

void VolumeRootPath(int16_t volume, StringPtr out)
{
    out[0] = 0;
    TbFileSpec spec {};
    spec.volume = volume;
    spec.parentId = kTbRootFolderId;
    TbCatalogInfo info {};
    OSErr err = TbCatalogGetInfo(spec, 0, &info);
    // The catalogue's answer is stored on success too; a later failure to build the path leaves
    // only an empty string.
    SetLastError(err);
    std::string root;
    if (err == noErr && TbFileFullPath(volume, kTbRootFolderId, "", root) == noErr)
        PathToPascal(root, out, 256);
}
