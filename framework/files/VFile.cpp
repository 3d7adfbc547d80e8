// Files (rules in the header).
#include "framework/files/VFile.h"

#include "framework/files/FileTypeTable.h"
#include "framework/files/VFileStream.h"
#include "framework/files/VFolder.h"
#include "host/Files.h"
#include "host/NativePath.h"
#include "host/SafeFile.h"
#include "toolbox/ResourceFork.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

// "." and the text, appended rather than inserted in front: GCC 12 warns falsely of an
// overlap (-Wrestrict) for "." + text.
std::string DotAnd(const std::string& text)
{
    // The one-character constructor makes a string holding just the dot, so "txt" comes back as
    // ".txt". An empty text would give a lone ".", which is why ExtensionPart tests for empty
    // before it calls this.
    std::string out(1, '.');
    out += text;
    return out;
}

// The largest block CopyBytes moves at a time, and so also the upper limit of its buffer.
constexpr int32_t kCopyChunk = 32768;

// Accepts only a plain name within one folder. A slash, "." or ".." would make Rename point at
// another place instead of renaming. The length is counted in UTF-8 bytes, not characters, so
// accented names reach kNativeNameMax sooner.
bool IsBadNewName(const std::string& name)
{
    return name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos
        || name.size() > kNativeNameMax;
}

// Picks the lock that goes with a permission: readers admit other readers, Shared admits readers
// and writers, and the remaining permissions, Write and ReadWrite, take the file for themselves.
HostShare ShareOf(int16_t permission)
{
    switch (permission) {
    case kFilePermissionRead:
        return HostShare::Read;
    case kFilePermissionShared:
        return HostShare::ReadWrite;
    default:
        return HostShare::Exclusive;
    }
}

} // namespace

// In each constructor InitType comes last, because it reads the path to settle the type and the
// extension.
VFile::VFile(const VString& path, OSType type, OSType creator, int32_t kindFlag) : VPath(path), fKindFlag(kindFlag)
{
    InitType(type, creator);
}

VFile::VFile(const char16_t* path, OSType type, OSType creator, int32_t kindFlag) : fKindFlag(kindFlag)
{
    fPath.FromUniCString(path);
    InitType(type, creator);
}

VFile::VFile(const uint8_t* macPath, OSType type, OSType creator, int32_t kindFlag) : fKindFlag(kindFlag)
{
    fPath.FromPString(macPath, kCharSetMac);
    InitType(type, creator);
}

VFile::VFile(const char* ansiPath, OSType type, OSType creator, int32_t kindFlag) : fKindFlag(kindFlag)
{
    fPath.FromCString(ansiPath, kCharSetAnsi);
    InitType(type, creator);
}

VFile::VFile(const VFolder& folder, const VString& name, OSType type, OSType creator, int32_t kindFlag)
    : VPath(folder.GetPathString()), fKindFlag(kindFlag)
{
    // Appends the name to the folder's path without adding a separator, so the folder's path
    // string has to end in one already.
    fPath.CopyChars(name);
    InitType(type, creator);
}

VFile::VFile(const TbFileSpec& spec, OSType type, OSType creator)
{
    // The name is Mac Roman; the path is built from its native (UTF-8) form.
    std::string name, path;
    TbFileSpecNameToUtf8(spec, name);
    // When the toolbox cannot build a path, the object is still made, with its path left unset.
    if (TbFileFullPath(spec.volume, spec.parentId, name.c_str(), path) == noErr)
        SetPathUtf8(path);
    InitType(type, creator);
}

// A copy names the same file but shares nothing that is open: the descriptor, the stream and the
// close hook stay with the original.
VFile::VFile(const VFile& other)
    : VPath(other), VFileAccess(), fType(other.fType), fCreator(other.fCreator), fKindFlag(other.fKindFlag)
{
    // The copied state may say "open" while this object has no descriptor, so it is brought down
    // to closed. Lower states, such as missing or unresolved, are kept.
    if (fState > kFileStateClosed)
        fState = kFileStateClosed;
}

// Closes without syncing, without asking the hook and without reporting an error. A caller that
// needs any of these calls Close first.
VFile::~VFile()
{
    if (fFd >= 0)
        ::close(fFd);
    if (fOwnsCloseHook)
        delete fCloseHook;
}

// Settles type and extension against each other: a given type supplies the extension, and a type
// of 0 is worked out from the extension in the path.
void VFile::InitType(OSType type, OSType creator)
{
    fType = type;
    fCreator = creator;
    // A path that already ends in its type's extension keeps it as written: the
    // file system tells case apart, so ".pct" must not come back as ".PCT".
    if (fExtension == nullptr && type != 0 && type != kWildcardType) {
        const uint32_t own = GetExtensionOfName(PathUtf8());
        if (own != 0 && own == GetExtensionForType(type))
            fExtension = new VText();
    }
    SplitExtension();
    // A type of 0 also drops the creator passed in. For "notes.txt" the extension ".txt" loses its
    // dot, and "txt" is turned into a code and looked up. With no extension the type stays 0.
    if (type == 0) {
        fCreator = 0;
        VText ext;
        GetExtension(ext);
        std::string text = Utf8Of(ext);
        if (!text.empty())
            text.erase(0, 1); // the dot
        VAnsiText ansi;
        SetUtf8(ansi, text);
        char bytes[8] = {};
        ansi.ToCString(bytes, sizeof bytes, kCharSetAnsi);
        fType = text.empty() ? 0 : GetTypeForExtension(ExtensionCodeOfText(bytes));
    }
}

bool VFile::HasUnspecifiedType() const { return fKindFlag == 1 || fType == 0 || fType == kWildcardType; }

// An extension of the file's own wins over the one its type implies. The result includes the dot,
// or is empty when there is nothing to add.
std::string VFile::ExtensionPart()
{
    if (fExtension != nullptr) {
        if (fExtension->GetLength() == 0)
            return {};
        return DotAnd(Utf8Of(*fExtension));
    }
    const std::string code = ExtensionCodeChars(GetExtensionForType(fType));
    if (code.empty())
        return {};
    // The code holds Windows-1252 bytes.
    VText text;
    text.FromBytes(code.data(), 0, int32_t(code.size()), kCharSetAnsi);
    return DotAnd(Utf8Of(text));
}

bool VFile::Exists() { return VPath::Exists(); }

// The stored path and the extension are kept apart, and the full path is the two joined. Changing
// one without the other changes which file is meant.
void VFile::GetFullPath(VString& out)
{
    out.FromString(fPath);
    const std::string extension = ExtensionPart();
    if (!extension.empty()) {
        VText tail;
        SetUtf8(tail, extension);
        out.CopyChars(tail);
    }
}

// The path is made absolute first, so that a bare name like "notes.txt" has a parent too. The
// caller owns the folder returned; null means the path has no parent.
VFolder* VFile::GetParentFolder()
{
    VText absolute, parent;
    SetUtf8(absolute, HostAbsolutePath(GetNativePath()));
    ParentOfPath(absolute, parent, kPathStyleNative);
    if (parent.GetLength() == 0)
        return nullptr;
    return new VFolder(parent);
}

// Passes the system error on to fErrors and turns it into a status. A mapping that yields 0
// becomes kFileSystemError, so a failure cannot be taken for kFileOK.
int16_t VFile::Fail(int error)
{
    const int16_t status = MapSystemError(error, fErrors);
    return status != 0 ? status : int16_t(kFileSystemError);
}

// ---------------------------------------------------------------------------
// Opening and closing.

int16_t VFile::OpenWith(int16_t permission)
{
    // Makes one attempt with one definite permission. kFilePermissionAuto is not handled here;
    // Open splits it into several calls.
    int flags = 0;
    switch (permission) {
    case kFilePermissionRead:
        flags |= O_RDONLY;
        break;
    case kFilePermissionWrite:
        flags |= O_WRONLY;
        break;
    case kFilePermissionReadWrite:
    case kFilePermissionShared:
        flags |= O_RDWR;
        break;
    default:
        return kFileBadPermission;
    }
    int fd = -1;
    if (const int err = HostOpenRegularFile(GetNativePath(), flags, fd)) {
        // A FIFO, a device or a folder is not a file to open.
        if (err == ENODEV || err == EISDIR)
            return kFileMissing;
        return Fail(err);
    }
    // The lock needs an open descriptor, so it comes second. If it is refused the descriptor is
    // closed at once, and fFd and fState are still as they were.
    if (const int err = HostShareLock(fd, ShareOf(permission))) {
        ::close(fd);
        return Fail(err);
    }
    fFd = fd;
    // The open states are numbered from kFileStateClosed by permission value, so the two sets of
    // constants have to change together.
    fState = kFileStateClosed + permission;
    return kFileOK;
}

bool VFile::AdoptFoldedName()
{
    std::string found;
    // Used when the exact name is not found: looks for a name that differs only by case folding
    // and accepts nothing but a result of 1.
    if (HostFindFoldedMatch(GetNativePath(), found) != 1)
        return false;
    // The found name keeps its own extension, so that the path names it exactly.
    if (fExtension == nullptr)
        fExtension = new VText();
    if (fExtension == nullptr)
        return false;
    SetPathUtf8(found);
    SplitExtension();
    // The path has changed, so what was known of the old one is dropped and Exists looks again.
    fState = kPathUnresolved;
    return Exists();
}

int16_t VFile::Open(int16_t permission, uint8_t)
{
    if (IsOpen())
        return kFileBusy;
    // The folded search is tried only for a path that is truly missing, not for one that exists as
    // something else, such as a folder.
    if (!Exists() && (fState != kPathMissing || !AdoptFoldedName()))
        return kFileMissing;
    if (permission != kFilePermissionAuto)
        return OpenWith(permission);
    // Auto goes from the widest access to the narrowest. A file that may only be read fails the
    // first three attempts and opens with the last. A missing file ends the loop early, since no
    // other permission would help.
    for (int16_t p : {kFilePermissionShared, kFilePermissionReadWrite, kFilePermissionWrite, kFilePermissionRead}) {
        const int16_t status = OpenWith(p);
        if (status == kFileOK || status == kFileMissing)
            return status;
    }
    return kFileCannotOpen;
}

int16_t VFile::Close(bool complain)
{
    if (!IsOpen())
        return complain ? kFileNotOpen : kFileOK;
    // Asked now, because the answer depends on fState, which is reset below before the hook's
    // turn.
    const bool written = IsOpenForWriting();
    int16_t flushed = kFileOK;
    // EINVAL and EROFS mean that the file cannot be synced at all, not that data was lost, so they
    // do not count as errors.
    if (written && ::fsync(fFd) != 0 && errno != EINVAL && errno != EROFS)
        flushed = Fail(errno);
    const int fd = fFd;
    // The object counts as closed before close() is called, so even a failing close leaves no
    // stale descriptor to be used or closed again.
    fFd = -1;
    fState = kFileStateClosed;
    if (::close(fd) != 0) {
        Fail(errno);
        return kFileCloseFailed;
    }
    if (flushed != kFileOK)
        return flushed;
    // The hook is asked last, when the file is already closed, and only after a clean sync and
    // close of a file open for writing. A refusal is reported but does not reopen the file.
    if (written && fCloseHook != nullptr && !fCloseHook->ConfirmClose(*this))
        return kFileCloseRefused;
    return kFileOK;
}

void VFile::SetCloseHook(VFileCloseHook* hook, bool owns)
{
    // Setting the same hook again must not delete it; then only the ownership changes.
    if (fOwnsCloseHook && fCloseHook != hook)
        delete fCloseHook;
    fCloseHook = hook;
    fOwnsCloseHook = owns;
}

int16_t VFile::AdoptToolboxFile(int16_t refNum)
{
    if (fFd >= 0)
        return kFileNotOpen;
    const int fd = TbFileNativeHandle(refNum);
    if (fd < 0)
        return kFileNotOpen;
    // A descriptor of our own, so that each side closes only what it holds.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return Fail(errno);
    // A duplicated descriptor shares its file position with the toolbox's, so reading or seeking
    // on one side moves the other.
    fFd = copy;
    fState = kFileStateRead;
    return kFileOK;
}

int16_t VFile::AttachStream(VFileStream* stream)
{
    // One stream at a time: null detaches, and attaching the same one again is harmless. The file
    // does not own the stream and does not delete it.
    if (fStream != nullptr && stream != nullptr && stream != fStream)
        return kFileBusy;
    fStream = stream;
    return kFileOK;
}

// ---------------------------------------------------------------------------
// Reading and writing.

int16_t VFile::ReadBytes(void* destination, int32_t* count)
{
    // The count goes in as the bytes wanted and comes back as the bytes read, on errors too.
    if (count == nullptr)
        return kFileSystemError;
    if (!IsOpen()) {
        *count = 0;
        return kFileNotOpen;
    }
    // Lets the stream write out what it still holds, so that the read sees it.
    if (fStream != nullptr)
        fStream->Flush();
    const int32_t wanted = *count > 0 ? *count : 0;
    int32_t done = 0;
    // read() may deliver less than asked or be interrupted by a signal, so it is repeated until
    // the count is met or the data ends. With 100 wanted and 60 left, the count becomes 60 and the
    // status kFileEndOfData.
    while (done < wanted) {
        const ssize_t n = ::read(fFd, static_cast<char*>(destination) + done, size_t(wanted - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *count = done;
            return Fail(errno);
        }
        if (n == 0)
            break;
        done += int32_t(n);
    }
    *count = done;
    return done < wanted ? kFileEndOfData : kFileOK;
}

int16_t VFile::WriteBytes(const void* source, int32_t count)
{
    if (!IsOpenForWriting())
        return kFileNotWritable;
    // Nothing to write is a success, but only on a file open for writing, since that is checked
    // first.
    if (count <= 0)
        return kFileOK;
    if (const int err = HostWriteAll(fFd, source, size_t(count)))
        return Fail(err);
    return kFileOK;
}

int16_t VFile::ReadAt(int32_t position, void* destination, int32_t* count)
{
    // Moves the file's own position, which is left after the bytes read. If the move fails,
    // nothing is read and the count is 0.
    if (const int16_t status = SetPos(position)) {
        if (count != nullptr)
            *count = 0;
        return status;
    }
    return ReadBytes(destination, count);
}

int16_t VFile::WriteAt(int32_t position, const void* source, int32_t count)
{
    if (const int16_t status = SetPos(position))
        return status;
    return WriteBytes(source, count);
}

int32_t VFile::GetPos()
{
    if (!IsOpen())
        return -1;
    const off_t at = ::lseek(fFd, 0, SEEK_CUR);
    // Positions are 32-bit here, so one past INT32_MAX gives -1, the same answer as for a closed
    // file.
    return at < 0 || at > INT32_MAX ? -1 : int32_t(at);
}

int16_t VFile::SetPos(int32_t position)
{
    if (!IsOpen())
        return kFileNotOpen;
    if (::lseek(fFd, off_t(position), SEEK_SET) < 0)
        return Fail(errno);
    return kFileOK;
}

int16_t VFile::SetPosBy(int32_t delta)
{
    if (!IsOpen())
        return kFileNotOpen;
    const off_t at = ::lseek(fFd, 0, SEEK_CUR);
    if (at < 0)
        return Fail(errno);
    // Added in 64 bits so that the sum cannot overflow. From position 10, a delta of -20 gives
    // -10, which is refused and leaves the position at 10.
    const int64_t target = int64_t(at) + delta;
    if (target < 0 || target > INT32_MAX)
        return Fail(EINVAL);
    return SetPos(int32_t(target));
}

int32_t VFile::GetSize(int16_t fork)
{
    // Fork 1 is answered as empty without looking at the file.
    if (fork == 1)
        return 0;
    if (!IsOpen() && !Exists())
        return -1;
    // An attached stream answers in place of the file. Otherwise an open file is measured through
    // its descriptor and a closed one through its path; a size over INT32_MAX gives -1.
    if (fStream != nullptr)
        return fStream->GetSize();
    struct stat st {};
    const int got = IsOpen() ? ::fstat(fFd, &st) : ::stat(GetNativePath().c_str(), &st);
    if (got != 0 || st.st_size > INT32_MAX)
        return -1;
    return int32_t(st.st_size);
}

int16_t VFile::SetSize(int32_t size)
{
    if (!IsOpenForWriting())
        return kFileNotWritable;
    if (size < 0)
        return Fail(EINVAL);
    // Growing fills the new part with zeros. The position does not move, so after a cut it may lie
    // past the end.
    if (::ftruncate(fFd, off_t(size)) != 0)
        return Fail(errno);
    return kFileOK;
}

int16_t VFile::Flush()
{
    if (!IsOpen())
        return kFileNotOpen;
    if (IsOpenForWriting() && ::fsync(fFd) != 0 && errno != EINVAL && errno != EROFS)
        return Fail(errno);
    return kFileOK;
}

// ---------------------------------------------------------------------------
// Creating, deleting, renaming.

int16_t VFile::Create(bool overwrite)
{
    // On success the file is left open for reading and writing, and the caller has to close it.
    if (IsOpen())
        return kFileExists;
    const bool exists = Exists();
    if (exists && !overwrite)
        return kFileExists;
    const std::string path = GetNativePath();
    int fd = -1;
    bool replaceFailed = false;
    if (const int err = HostCreateFile(path, exists, fd, replaceFailed)) {
        if (replaceFailed) {
            // The system error is still recorded, but the status is fixed, so that callers can
            // tell an old file that would not go from a new one that could not be made.
            MapSystemError(err, fErrors);
            fState = kPathUnresolved;
            return kFileCannotDelete;
        }
        fState = kPathUnresolved;
        return Fail(err);
    }
    fFd = fd;
    fState = kFileStateReadWrite;
    if (fType != 0 && fCreator != 0 && (fType == kWildcardType || GetAlternateForType(fType) != 0)) {
        // Not reported: without a place for the record the file stays as created.
        HostWriteAfpInfo(path, fType, fCreator);
    }
    return kFileOK;
}

int16_t VFile::CreateResourceFile(bool keepOpen, bool overwrite)
{
    if (IsOpen() || (!overwrite && Exists()))
        return kFileExists;
    // The image is built before Create, so a failure here leaves an existing file untouched.
    std::vector<uint8_t> image;
    if (ResForkBuild({}, 0, nullptr, image) != kResForkOk)
        return kFileSystemError;
    // Two zero bytes after the map, as every empty resource file we make has.
    image.resize(image.size() + 2, 0);
    if (const int16_t status = Create(overwrite))
        return status;
    const int16_t written = WriteBytes(image.data(), int32_t(image.size()));
    if (written != kFileOK) {
        // The write's status is the one reported; what Close answers is dropped.
        Close(false);
        return written;
    }
    if (keepOpen)
        return Flush();
    return Close(false);
}

int16_t VFile::Delete()
{
    if (IsOpen())
        return kFileBusy;
    if (!Exists())
        return kFileMissing;
    fState = kPathUnresolved;
    const std::string path = GetNativePath();
    // The system would unlink a file that is in use, so a share lock held on it is checked for
    // here.
    if (HostShareIsHeld(path))
        return kFileBusy;
    if (::unlink(path.c_str()) != 0)
        return Fail(errno);
    return kFileOK;
}

int16_t VFile::Rename(const VString& newName)
{
    if (IsOpen())
        return kFileBusy;
    if (!Exists())
        return kFileMissing;
    fState = kPathUnresolved;
    const std::string name = Utf8Of(newName);
    if (IsBadNewName(name))
        return kFileBadName;
    const std::string from = GetNativePath();
    const size_t slash = from.rfind('/');
    // Keeps the folder and swaps only the last part: "/a/old.txt" renamed to "new.txt" gives
    // "/a/new.txt". The new name is taken whole, extension included.
    const std::string to = (slash == std::string::npos ? std::string() : from.substr(0, slash + 1)) + name;
    // An existing file of the new name is not replaced; the rename fails instead, and the stored
    // path stays as it was.
    if (const int err = HostRenameNoReplace(from, to))
        return Fail(err);
    SetPathUtf8(to);
    SplitExtension();
    return kFileOK;
}

// ---------------------------------------------------------------------------
// Copying.

int16_t VFile::CopyBytes(VFile& source, VFile& destination)
{
    // A source opened here is closed here. One that was already open is rewound to copy from the
    // start, and stays open for its owner.
    const bool openedSource = !source.IsOpen();
    if (openedSource) {
        if (const int16_t status = source.Open(kFilePermissionRead))
            return status;
    } else if (const int16_t status = source.SetPos(0)) {
        return status;
    }
    const int32_t size = source.GetSize(0);
    int16_t result = size < 0 ? kFileSystemError : kFileOK;
    // The buffer is no larger than the file needs, and at least 1 byte for an empty one. A file of
    // 100000 bytes takes three blocks of 32768 and a last one of 1696.
    const int32_t chunk = size < kCopyChunk ? (size > 0 ? size : 1) : kCopyChunk;
    char* buffer = result == kFileOK ? new (std::nothrow) char[size_t(chunk)] : nullptr;
    if (result == kFileOK && buffer == nullptr)
        result = kFileNoMemory;
    int32_t copied = 0;
    while (result == kFileOK && copied < size) {
        int32_t count = size - copied < chunk ? size - copied : chunk;
        const int16_t read = source.ReadBytes(buffer, &count);
        // An end of data can still come with bytes, and those have to be written; the next round
        // then reads none and stops.
        if (read != kFileOK && read != kFileEndOfData) {
            result = read;
            break;
        }
        if (count == 0) {
            // The source ended before its size: it shrank while being copied.
            result = kFileShortInArchive;
            break;
        }
        result = destination.WriteBytes(buffer, count);
        copied += count;
    }
    delete[] buffer;
    // Closing is part of the copy, since it is there that data is synced and the close hook is
    // asked. Its status is returned only if the copying itself went well.
    const int16_t closed = destination.Close(false);
    if (openedSource)
        source.Close(false);
    return result != kFileOK ? result : closed;
}

namespace {

// True when both paths name one existing file: copying it onto itself would empty it.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    // Comparing device and inode also catches links and different spellings of a path. If either
    // file is missing, they are not the same.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

} // namespace

int16_t VFile::CopyTo(VFile& destination, bool overwrite, bool replaceContents)
{
    if (!Exists())
        return kFileMissing;
    // Has to come before the destination is created or cut to nothing, as either would destroy the
    // source.
    if (SameFile(GetNativePath(), destination.GetNativePath()))
        return kFileBusy;
    // Replacing the contents keeps the existing file and empties it, so the destination must exist
    // and the overwrite flag is not looked at.
    if (replaceContents) {
        if (!destination.Exists())
            return kFileMissing;
        int16_t status = destination.Open(kFilePermissionWrite);
        if (status == kFileOK)
            status = destination.SetSize(0);
        if (status != kFileOK) {
            destination.Close(false);
            return status;
        }
    } else if (const int16_t status = destination.Create(overwrite)) {
        return status;
    }
    return CopyBytes(*this, destination);
}

int16_t VFile::CopyToName(const VString& name, bool overwrite, bool replaceContents)
{
    if (!Exists())
        return kFileMissing;
    VFile destination(name, fType, fCreator, 0);
    return CopyTo(destination, overwrite, replaceContents);
}

int16_t VFile::CopyFrom(VFile& source, bool overwrite)
{
    if (SameFile(GetNativePath(), source.GetNativePath()))
        return kFileBusy;
    if (const int16_t status = Create(overwrite))
        return status;
    return CopyBytes(source, *this);
}

// ---------------------------------------------------------------------------
// Shortcuts.

namespace {

// A link to a folder is a shortcut too, though the file "exists" as the other kind.
bool IsLinkPath(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

bool VFile::IsShortcut()
{
    // The state decides first: a link to a folder shows up as the other kind, and other states
    // below kPathExists are no shortcut. After that either a symbolic link or the extension .LNK,
    // in any case, will do.
    const int32_t state = GetState();
    if (state == kPathOtherKind)
        return IsLinkPath(GetNativePath());
    if (state < kPathExists)
        return false;
    if (IsLinkPath(GetNativePath()))
        return true;
    VText ext;
    GetExtension(ext);
    return Utf8Of(ext).size() == 4 && HostNamesEqualFolded(Utf8Of(ext), ".LNK");
}

// The caller owns the result, a folder or a file according to what the target is. Null means this
// is not there, the chain could not be followed within kShortcutDepth, or the target is gone.
VPath* VFile::ResolveShortcut()
{
    const int32_t state = GetState();
    if (state < kPathExists && !(state == kPathOtherKind && IsLinkPath(GetNativePath())))
        return nullptr;
    std::string target;
    if (HostResolveLinkChain(GetNativePath(), kShortcutDepth, target) != 0)
        return nullptr;
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0)
        return nullptr;
    VText text;
    SetUtf8(text, target);
    if (S_ISDIR(st.st_mode))
        return new VFolder(text);
    // The type 0 makes the new file take its type from the target's extension.
    return new VFile(text, 0, 0, 0);
}

int16_t VFile::MakeShortcutTo(VPath& target)
{
    if (GetState() >= kPathExists)
        return kFileExists;
    // A relative target in a symbolic link is read from the link's own folder, not the current
    // one, so the absolute path is stored.
    const std::string to = HostAbsolutePath(target.GetNativePath());
    if (::symlink(to.c_str(), GetNativePath().c_str()) != 0)
        return kFileSystemError;
    fState = kPathUnresolved;
    return kFileOK;
}

// ---------------------------------------------------------------------------
// Dates, volume and specifications.

int64_t VFile::GetLocalDate(bool creation, DateRecord& date, int32_t& time)
{
    // Cleared first, so a failure leaves an empty date and time 0 and not old values.
    date = DateRecord {};
    time = 0;
    HostFileTimes times;
    if (HostGetFileTimes(GetNativePath(), times) != 0)
        return 0;
    const int64_t value = creation ? times.creation : times.modification;
    HostCivilTime civil;
    if (HostCivilTimeOf(value, true, civil)) {
        date.day = civil.day;
        date.month = civil.month;
        date.year = civil.year;
        // Milliseconds since midnight: 01:02:03.004 gives 3723004. A whole day is 86400000, which
        // fits in 32 bits.
        time = ((int32_t(civil.hour) * 60 + civil.minute) * 60 + civil.second) * 1000 + civil.millisecond;
    }
    // The raw time is returned even when it could not be split into a date; 0 is the answer when
    // the file's times cannot be read.
    return value;
}

int64_t VFile::GetCreationDate(DateRecord& date, int32_t& time) { return GetLocalDate(true, date, time); }
int64_t VFile::GetModificationDate(DateRecord& date, int32_t& time) { return GetLocalDate(false, date, time); }

int16_t VFile::GetVolumeSpace(int64_t& freeBytes, int64_t& totalBytes)
{
    freeBytes = totalBytes = 0;
    std::string path = HostAbsolutePath(GetNativePath());
    struct statvfs fs {};
    // A file that is not there yet is on the volume of its folder.
    while (::statvfs(path.c_str(), &fs) != 0) {
        // Only a missing path moves up to its parent; other errors are reported. The root ends the
        // search.
        if (errno != ENOENT || path == "/")
            return Fail(errno);
        const size_t slash = path.rfind('/');
        // "/a/b" becomes "/a" and then "/". The root needs its own case, because cutting "/a" at
        // its slash would leave an empty path.
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    // f_bavail counts the blocks open to ordinary users, leaving out those reserved for the
    // system. Both factors are widened first, so large volumes do not overflow.
    freeBytes = int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
    totalBytes = int64_t(fs.f_blocks) * int64_t(fs.f_frsize);
    return kFileOK;
}

OSErr VFile::GetFileSpec(TbFileSpec& spec) { return TbFileSpecFromPath(GetNativePath().c_str(), &spec); }
