/*
 * Wraps one POSIX file descriptor and turns errno values into the toolbox layer's error codes.
 * Open or Create sets the descriptor and the writable flag; Read and Write then work at explicit
 * byte offsets, so no file position carries over between calls. Both openers run Close first, so
 * one object can be used for several files in turn. Two fault hooks can stop a write before its
 * first byte.
 */
#include "storage/PseudoFileIO.h"

#include "host/Files.h"
#include "toolbox/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shared by all PseudoFileIO objects; while it is empty, Write skips it.
PseudoWriteFault gWriteFault;

OSErr ErrorFromErrno(int e)
{
    switch (e) {
    case ENOENT: return fnfErr;
    case EEXIST: return dupFNErr;
    case EACCES:
    case EPERM:
    case EROFS: return kTbPermissionErr;
    case ENOSPC:
    case EDQUOT: return kTbDiskFullErr;
    case EMFILE:
    case ENFILE: return kTbTooManyFilesErr;
    case ENOTDIR: return kTbFolderNotFoundErr;
    case ENAMETOOLONG: return kTbBadNameErr;
    default: return kTbIOErr;
    }
}

} // namespace

void SetPseudoWriteFault(PseudoWriteFault fault) { gWriteFault = std::move(fault); }

OSErr PseudoFileIO::Open(const std::string& path, bool readOnly)
{
    Close();
    if (!readOnly) {
        fFd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fFd >= 0) {
            fWritable = true;
            return noErr;
        }
        // Only a refusal to write falls through to the read-only attempt; a missing file, for
        // instance, is reported at once.
        if (errno != EACCES && errno != EPERM && errno != EROFS)
            return ErrorFromErrno(errno);
    }
    fFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fFd < 0)
        return ErrorFromErrno(errno);
    // Opening for reading also succeeds on a directory, so anything but a regular file is closed
    // again and reported as not found.
    struct stat st {};
    if (::fstat(fFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return fnfErr;
    }
    fWritable = false;
    return noErr;
}

OSErr PseudoFileIO::Create(const std::string& path)
{
    Close();
    fFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kDatabaseFileMode);
    if (fFd < 0)
        return ErrorFromErrno(errno);
    fWritable = true;
    return noErr;
}

void PseudoFileIO::Close()
{
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
    fWritable = false;
}

OSErr PseudoFileIO::Read(int64_t offset, void* buffer, int32_t length)
{
    if (fFd < 0)
        return kTbRefNumErr;
    if (offset < 0 || length < 0)
        return paramErr;
    auto* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < length) {
        // One pread may deliver less than asked: of 10 bytes at offset 4, a first 6 leave 4 to
        // read at offset 10.
        ssize_t n = ::pread(fFd, p + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrorFromErrno(errno);
        }
        if (n == 0)
            return eofErr;
        done += n;
    }
    return noErr;
}

OSErr PseudoFileIO::Write(int64_t offset, const void* buffer, int32_t length)
{
    if (fFd < 0)
        return kTbRefNumErr;
    if (!fWritable)
        return kTbWritePermissionErr;
    if (offset < 0 || length < 0)
        return paramErr;
    // Asked after the argument checks and before any byte goes out, so a refused write leaves the
    // file as it was.
    if (gWriteFault) {
        if (OSErr e = gWriteFault(offset, length))
            return e;
    }
    if (int fault = HostWriteFaultFor(fFd, offset, size_t(length)); fault != 0)
        return ErrorFromErrno(fault);
    const auto* p = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < length) {
        ssize_t n = ::pwrite(fFd, p + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrorFromErrno(errno);
        }
        done += n;
    }
    return noErr;
}

int64_t PseudoFileIO::PhysicalSize() const
{
    struct stat st {};
    if (fFd < 0 || ::fstat(fFd, &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

OSErr PseudoFileIO::Flush()
{
    if (fFd < 0)
        return kTbRefNumErr;
    return ::fsync(fFd) == 0 ? OSErr(noErr) : ErrorFromErrno(errno);
}
