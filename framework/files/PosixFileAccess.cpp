// File access through POSIX descriptors.
#include "framework/files/PosixFileAccess.h"

#include "framework/files/VFileStream.h"
#include "host/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

// Carries positioned reads and writes to one POSIX descriptor, fFd, which is negative while the
// file is closed. Open checks the state on disk through GetState, and OpenWith then sets
// descriptor and state together. System call failures mostly pass through Failed, which records
// them and picks the status. The destructor only releases the descriptor: the flush and its status
// come from Close.
PosixFileAccess::~PosixFileAccess()
{
    if (fFd >= 0)
        ::close(fFd);
}

// Must run before another call can change errno. The fallback keeps a failure that maps to kFileOK
// from being reported as success.
int16_t PosixFileAccess::Failed()
{
    int16_t status = MapLastError(fErrors);
    return status != kFileOK ? status : int16_t(kFileSystemError);
}

int16_t PosixFileAccess::GetState()
{
    if (fFd >= 0)
        return fState;
    struct stat info;
    // While closed, the state is read afresh on each call, and any stat failure counts as missing.
    if (::stat(fPath.c_str(), &info) != 0)
        fState = kFileStateMissing;
    else
        fState = S_ISDIR(info.st_mode) ? kFileStateFolder : kFileStateClosed;
    return fState;
}

int16_t PosixFileAccess::OpenWith(int16_t permission)
{
    int flags = 0;
    switch (permission) {
    case kFilePermissionRead: flags |= O_RDONLY; break;
    case kFilePermissionWrite: flags |= O_WRONLY; break;
    case kFilePermissionReadWrite:
    case kFilePermissionShared: flags |= O_RDWR; break;
    default: return kFileBadPermission;
    }
    int fd = -1;
    if (const int err = HostOpenRegularFile(fPath, flags, fd)) {
        // These two answers return without a record on the error stack.
        if (err == ENODEV || err == EISDIR)
            return kFileMissing;
        // The host call hands back its error code, while Failed works from errno.
        errno = err;
        return Failed();
    }
    fFd = fd;
    // Relies on the order of both enums: read is 3 + 1 = 4, shared is 3 + 4 = 7.
    fState = int16_t(kFileStateClosed + permission);
    return kFileOK;
}

int16_t PosixFileAccess::Open(int16_t permission, uint8_t)
{
    if (fFd >= 0)
        return kFileBusy;
    if (GetState() < kFileStateClosed)
        return kFileMissing;
    if (permission != kFilePermissionAuto)
        return OpenWith(permission);
    // Widest access first, so a file that may only be read still opens on the last try.
    for (int16_t p : {kFilePermissionShared, kFilePermissionReadWrite, kFilePermissionWrite, kFilePermissionRead})
        if (OpenWith(p) == kFileOK)
            return kFileOK;
    return kFileCannotOpen;
}

int16_t PosixFileAccess::Close(bool complain)
{
    if (fFd < 0)
        return complain ? kFileNotOpen : kFileOK;
    int16_t status = kFileOK;
    // The flush needs the descriptor, so it comes before fFd is cleared.
    if (IsWritable())
        status = Flush();
    int fd = fFd;
    // Cleared before the close, so the object counts as closed even if that fails, and the same
    // number is never closed twice.
    fFd = -1;
    fState = kFileStateClosed;
    // A failed flush is the loss to report; a failed close alone is 212.
    if (::close(fd) != 0 && status == kFileOK) {
        MapLastError(fErrors);
        status = kFileCloseFailed;
    }
    return status;
}

int16_t PosixFileAccess::ReadAt(int32_t position, void* destination, int32_t* count)
{
    int32_t wanted = *count;
    *count = 0;
    if (fFd < 0)
        return kFileNotOpen;
    if (position < 0 || wanted < 0)
        return kFileEndOfData;
    auto* out = static_cast<char*>(destination);
    int32_t done = 0;
    while (done < wanted) {
        // A read may return less than asked, hence the loop. If 100 bytes are wanted and 60
        // remain, the next call returns 0 and the caller gets count 60 with kFileEndOfData.
        ssize_t n = ::pread(fFd, out + done, size_t(wanted - done), off_t(position) + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *count = done;
            return Failed();
        }
        if (n == 0)
            break;
        done += int32_t(n);
    }
    *count = done;
    // The end of the file is no system error: nothing is recorded.
    return done < wanted ? kFileEndOfData : kFileOK;
}

int16_t PosixFileAccess::WriteAt(int32_t position, const void* source, int32_t count)
{
    if (fFd < 0)
        return kFileNotOpen;
    if (!IsWritable())
        return kFileNotWritable;
    // Added in 64 bits so the sum cannot wrap. A write may end exactly at 2147483647, the largest
    // size GetSize can report; one byte more is refused before anything is written.
    if (position < 0 || count < 0 || int64_t(position) + count > std::numeric_limits<int32_t>::max())
        return kFileDiskFull;
    const auto* in = static_cast<const char*>(source);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(fFd, in + done, size_t(count - done), off_t(position) + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Failed();
        }
        // A write of zero bytes sets no errno, so ENOSPC is passed explicitly.
        if (n == 0)
            return MapSystemError(ENOSPC, fErrors);
        done += int32_t(n);
    }
    return kFileOK;
}

int32_t PosixFileAccess::GetSize()
{
    if (fStream != nullptr)
        return fStream->GetSize();
    struct stat info;
    // An open file is measured through its descriptor, which still refers to it if the path has
    // been renamed.
    int result = fFd >= 0 ? ::fstat(fFd, &info) : ::stat(fPath.c_str(), &info);
    if (result != 0 || info.st_size > std::numeric_limits<int32_t>::max())
        return -1;
    return int32_t(info.st_size);
}

int16_t PosixFileAccess::SetSize(int32_t size)
{
    if (fFd < 0)
        return kFileNotOpen;
    if (!IsWritable())
        return kFileNotWritable;
    int result;
    do
        result = ::ftruncate(fFd, off_t(size));
    while (result != 0 && errno == EINTR);
    if (result != 0)
        return Failed();
    return kFileOK;
}

int16_t PosixFileAccess::Flush()
{
    if (fFd < 0)
        return kFileNotOpen;
    if (!IsWritable())
        return kFileOK;
    // EINVAL and EROFS mean the descriptor cannot be synchronised, which is not counted as a
    // failed flush.
    if (::fsync(fFd) != 0 && errno != EINVAL && errno != EROFS)
        return Failed();
    return kFileOK;
}

int16_t PosixFileAccess::AttachStream(VFileStream* stream)
{
    // Attaching the same stream again succeeds. The pointer is not owned, and GetSize calls
    // through it, so a stream must be detached before it is destroyed.
    if (stream != nullptr && fStream != nullptr && fStream != stream)
        return kFileBusy;
    fStream = stream;
    return kFileOK;
}
