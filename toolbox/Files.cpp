// Files of the toolbox layer (model and codes in the header).
#include "toolbox/Files.h"

#include "host/Files.h"
#include "host/NativePath.h"
#include "host/SafeFile.h"
#include "toolbox/Text.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Unicode of the Windows-1252 bytes 0x80 to 0x9F; the five the set leaves free stand
// for the control characters of the same number.
constexpr char16_t kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Only 0x80 to 0x9F need the table; every other Windows-1252 byte equals its Unicode number. Byte
// 0x80 gives U+20AC, byte 0xE9 gives U+00E9.
uint32_t AnsiToUnicode(uint8_t b) { return b >= 0x80 && b < 0xA0 ? kAnsiHigh[b - 0x80] : b; }

// -1 when the character has no Windows-1252 byte.
int UnicodeToAnsi(uint32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return int(cp);
    // A linear search of 32 entries; the index found is the offset from 0x80, so U+2122 at index
    // 25 gives 0x99.
    for (int i = 0; i < 32; ++i)
        if (kAnsiHigh[i] == cp)
            return 0x80 + i;
    return -1;
}

// Writes one to three bytes, enough for the characters AnsiToUnicode yields, the highest being
// U+2122. U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The layer's own converter: UTF-8 through Windows-1252 to Mac Roman.
bool DefaultNameToMac(const char* utf8, unsigned char* pascal)
{
    const auto* s = reinterpret_cast<const uint8_t*>(utf8);
    const size_t length = std::strlen(utf8);
    // Built here and copied out at the end, so a failed conversion leaves the caller's buffer
    // untouched. Byte 0 is the length, which limits the name to 255 characters.
    unsigned char out[256];
    size_t n = 0;
    for (size_t i = 0; i < length;) {
        uint32_t cp = s[i];
        // The lead byte tells how many bytes follow. Stray continuation bytes, the leads C0 and C1
        // and four-byte leads get 0 and are refused below, as is a sequence cut off by the end of
        // the string.
        size_t extra = cp >= 0xC2 && cp <= 0xDF ? 1 : cp >= 0xE0 && cp <= 0xEF ? 2 : 0;
        if (cp >= 0x80 && (extra == 0 || length - i <= extra))
            return false;
        if (extra != 0) {
            // Strips the length marker from the lead: five bits remain for two bytes, four for
            // three. E2 82 AC starts as 2, then becomes 0x82 and finally 0x20AC.
            cp &= 0x3Fu >> extra;
            for (size_t k = 1; k <= extra; ++k) {
                if ((s[i + k] & 0xC0) != 0x80)
                    return false;
                cp = (cp << 6) | (s[i + k] & 0x3Fu);
            }
        }
        i += extra + 1;
        const int ansi = UnicodeToAnsi(cp);
        // Fails instead of substituting or shortening, so two different names are not folded into
        // one.
        if (ansi < 0 || n == 255)
            return false;
        out[++n] = kAnsiToMac[ansi];
    }
    out[0] = uint8_t(n);
    std::memcpy(pascal, out, n + 1);
    return true;
}

// Null selects the built-in conversion; each direction is tested separately.
TbFileNameToMac gNameToMac = nullptr;
TbFileNameFromMac gNameFromMac = nullptr;

// Folder ids of this run: the root is 2; every other folder gets the next id the
// first time a specification names it.
constexpr int32_t kFirstFolderId = 16;
// The two directions of one numbering: id 16 + n is gFolderOfId[n]. Entries are only added, and
// must go into both, so an id handed out stays good for the whole run.
std::unordered_map<std::string, int32_t> gIdOfFolder;
std::vector<std::string> gFolderOfId;

// The first folder other than the root gets 16, the next 17. The text is compared as it stands, so
// two spellings of one folder get two ids.
int32_t FolderIdOf(const std::string& folder)
{
    if (folder == "/")
        return kTbRootFolderId;
    const auto it = gIdOfFolder.find(folder);
    if (it != gIdOfFolder.end())
        return it->second;
    const int32_t id = kFirstFolderId + int32_t(gFolderOfId.size());
    gFolderOfId.push_back(folder);
    gIdOfFolder.emplace(folder, id);
    return id;
}

// Turns an id back into a path. Id 0 depends on the volume: the temporary folder on
// kTbVolumeDefault, the root on others. Id 1, the root's parent, fails here and is dealt with in
// TbFileFullPath.
bool FolderOfId(int16_t volume, int32_t id, std::string& folder)
{
    if (id == kTbRootFolderId || (id == 0 && volume != kTbVolumeDefault)) {
        folder = "/";
        return true;
    }
    if (id == 0) {
        std::string temp;
        if (PrivateFolder(PrivateKind::Temporary, temp) != 0)
            return false;
        folder = temp;
        return true;
    }
    if (id < kFirstFolderId || size_t(id - kFirstFolderId) >= gFolderOfId.size())
        return false;
    folder = gFolderOfId[size_t(id - kFirstFolderId)];
    return true;
}

// A negative descriptor marks a free slot. The permission is kept so that reads and writes can be
// refused before the system is asked.
struct OpenFile {
    int fd = -1;
    int8_t permission = 0;
};

constexpr size_t kMaxOpenFiles = 4096;
// Slots are emptied, not erased, so other reference numbers do not shift when a file closes. A
// freed slot is used again, so an old number may later name another file.
std::vector<OpenFile> gFiles; // reference number n is gFiles[n - 1]

// Null for a number out of range or a closed file. The pointer goes into gFiles and may dangle
// once an open grows the vector, so use it at once.
OpenFile* FileOf(int16_t refNum)
{
    if (refNum < 1 || size_t(refNum) > gFiles.size() || gFiles[size_t(refNum) - 1].fd < 0)
        return nullptr;
    return &gFiles[size_t(refNum) - 1];
}

// Several system errors share one code: a path that names a folder reports as not found, like a
// missing file. Errors without a case become kTbIOErr.
OSErr ErrorOf(int err)
{
    switch (err) {
    case 0:
        return noErr;
    case ENOENT:
    case EISDIR:
    case ENODEV:
    case ENOTDIR:
        return fnfErr;
    case EACCES:
    case EPERM:
    case EROFS:
        return kTbPermissionErr;
    case EMFILE:
    case ENFILE:
        return kTbTooManyFilesErr;
    case ENAMETOOLONG:
        return kTbBadNameErr;
    case ENOSPC:
    case EDQUOT:
        return kTbDiskFullErr;
    case EAGAIN:
        return kTbFileBusyErr;
    default:
        return kTbIOErr;
    }
}

int OpenWithPermission(const std::string& path, int8_t permission, int& fd)
{
    const int flags = permission == kTbPermRead ? O_RDONLY : permission == kTbPermWrite ? O_WRONLY : O_RDWR;
    if (const int err = HostOpenRegularFile(path, flags, fd))
        return err;
    // Plain write and read/write opens ask for an exclusive share; only kTbPermShared opens for
    // both reading and writing while sharing both.
    const HostShare share = permission == kTbPermRead ? HostShare::Read
                            : permission == kTbPermShared ? HostShare::ReadWrite
                                                          : HostShare::Exclusive;
    if (const int err = HostShareLock(fd, share)) {
        // A file that cannot be locked is not kept open; resetting the descriptor keeps the caller
        // from using a closed one.
        close(fd);
        fd = -1;
        return err;
    }
    return 0;
}

} // namespace

void TbFileSetNameConverter(TbFileNameToMac toMac, TbFileNameFromMac fromMac)
{
    gNameToMac = toMac;
    gNameFromMac = fromMac;
}

// Whichever converter runs, false from it becomes kTbBadNameErr.
OSErr TbFileNameFromUtf8(const char* utf8, unsigned char* pascal)
{
    return (gNameToMac != nullptr ? gNameToMac : DefaultNameToMac)(utf8, pascal) ? OSErr(noErr) : kTbBadNameErr;
}

void TbFileSpecNameToUtf8(const TbFileSpec& spec, std::string& name)
{
    name.clear();
    if (gNameFromMac != nullptr) {
        gNameFromMac(spec.name, name);
        return;
    }
    // Byte 0 is the length, so characters run from 1 up to and including it. Each goes from Mac
    // Roman through Windows-1252 to Unicode, the reverse of DefaultNameToMac.
    for (int i = 1; i <= spec.name[0]; ++i)
        AppendUtf8(name, AnsiToUnicode(kMacToAnsi[spec.name[i]]));
}

// Splits a path into folder id and name: "/a/b.txt" gives the id of "/a" and "b.txt", and "/b.txt"
// the root's id. Only noErr and fnfErr fill the specification.
OSErr TbFileSpecFromPath(const char* path, TbFileSpec* spec)
{
    if (path == nullptr || spec == nullptr || *path == 0)
        return paramErr;
    const std::string absolute = HostAbsolutePath(path);
    if (CheckNativePathLength(absolute) != 0)
        return kTbBadNameErr;
    TbFileSpec out {};
    out.volume = kTbVolumeRoot;
    if (absolute == "/") {
        // The root has no name of its own: parent 1 with an empty name stands for it, and
        // TbFileFullPath turns that pair back into "/".
        out.parentId = 1;
        *spec = out;
        return noErr;
    }
    const size_t slash = absolute.rfind('/');
    const std::string folder = slash == 0 ? "/" : absolute.substr(0, slash);
    if (TbFileNameFromUtf8(absolute.c_str() + slash + 1, out.name) != noErr)
        return kTbBadNameErr;
    struct stat st {};
    // The folder must exist before it gets an id, so a failed lookup adds nothing to the tables.
    // Symbolic links to folders are followed.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return kTbFolderNotFoundErr;
    out.parentId = FolderIdOf(folder);
    *spec = out;
    // fnfErr still comes with a complete specification, so a caller can use it for a file yet to
    // be created. lstat does not follow a link, so a link counts as present even when its target
    // is missing.
    return lstat(absolute.c_str(), &st) == 0 ? noErr : fnfErr;
}

// The reverse of TbFileSpecFromPath. An empty or null name gives the folder itself. `path` is
// written only on success, and the item need not exist.
OSErr TbFileFullPath(int16_t volume, int32_t folderId, const char* name, std::string& path)
{
    if (volume != kTbVolumeRoot && volume != 0 && volume != kTbVolumeDefault)
        return fnfErr;
    const std::string item = name != nullptr ? name : "";
    // The name must be a single component; a slash would let it reach into another folder.
    if (item.find('/') != std::string::npos)
        return kTbBadNameErr;
    std::string folder;
    if (folderId == 1 && item.empty())
        folder = "/";
    else if (!FolderOfId(volume, folderId, folder))
        return fnfErr;
    std::string result = folder;
    if (!item.empty()) {
        // The root already ends in a slash, so adding another would give "//name".
        if (result.back() != '/')
            result += '/';
        result += item;
    }
    if (CheckNativePathLength(result) != 0)
        return kTbBadNameErr;
    path = result;
    return noErr;
}

OSErr TbFileOpenByName(const char* path, int8_t permission, int16_t* refNum)
{
    if (path == nullptr || refNum == nullptr || permission < 0 || permission > kTbPermShared)
        return paramErr;
    if (CheckNativePathLength(path) != 0)
        return kTbBadNameErr;
    size_t slot = 0;
    // The lowest free slot is chosen before the open, so a full table fails without touching the
    // file. Slot 0 becomes reference number 1.
    while (slot < gFiles.size() && gFiles[slot].fd >= 0)
        ++slot;
    if (slot >= kMaxOpenFiles)
        return kTbTooManyFilesErr;
    // Permission 0 asks for the most the file allows.
    const int8_t tries[2] = {permission == 0 ? kTbPermReadWrite : permission, kTbPermRead};
    const int count = permission == 0 ? 2 : 1;
    std::string target = path;
    int fd = -1;
    int err = 0;
    // The first pass takes the name as given, the second the folded match. With permission 0 each
    // pass tries read/write, then read only: a file that refuses writing with EACCES opens on the
    // second try.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < count; ++i) {
            err = OpenWithPermission(target, tries[i], fd);
            if (err == 0) {
                if (slot == gFiles.size())
                    gFiles.emplace_back();
                // Stores the permission that worked, not the one asked for, so a permission 0 open
                // that fell back to reading refuses later writes.
                gFiles[slot] = {fd, tries[i]};
                *refNum = int16_t(slot + 1);
                return noErr;
            }
            // A missing name is missing for reading too, so the second permission is skipped and
            // the folded search comes next.
            if (err == ENOENT)
                break;
        }
        // An existing file whose exact name is missing: one match with case folded.
        std::string found;
        // Only a single folded match is accepted, since with several the choice would be
        // arbitrary. Errors other than a missing name end the search at once.
        if (pass != 0 || err != ENOENT || HostFindFoldedMatch(target, found) != 1)
            break;
        target = found;
    }
    return ErrorOf(err);
}

// Opens for reading only. With a null `refNum` it just reports size and time: no slot is used, no
// lock taken and the descriptor is closed again. `size` and `modified` may be null and are written
// only on success.
OSErr TbFileOpenBeneath(const char* folder, const char* relative, int16_t* refNum, int64_t* size, int64_t* modified)
{
    if (folder == nullptr || relative == nullptr)
        return paramErr;
    if (CheckNativePathLength(relative) != 0)
        return kTbBadNameErr;
    size_t slot = 0;
    if (refNum != nullptr) {
        while (slot < gFiles.size() && gFiles[slot].fd >= 0)
            ++slot;
        if (slot >= kMaxOpenFiles)
            return kTbTooManyFilesErr;
    }
    int fd = -1;
    int64_t bytes = 0, time = 0;
    if (const int err = HostOpenRegularFileBeneath(folder, relative, refNum != nullptr, fd, bytes, time))
        return ErrorOf(err);
    if (refNum == nullptr) {
        close(fd);
    } else {
        if (const int err = HostShareLock(fd, HostShare::Read)) {
            close(fd);
            return ErrorOf(err);
        }
        if (slot == gFiles.size())
            gFiles.emplace_back();
        gFiles[slot] = {fd, kTbPermRead};
        *refNum = int16_t(slot + 1);
    }
    if (size)
        *size = bytes;
    if (modified)
        *modified = time;
    return noErr;
}

// Rebuilds the path from the specification on each call, so an id not handed out in this run fails
// with fnfErr before any open.
OSErr TbFileOpenData(const TbFileSpec* spec, int8_t permission, int16_t* refNum)
{
    if (spec == nullptr)
        return paramErr;
    std::string name, path;
    TbFileSpecNameToUtf8(*spec, name);
    if (const OSErr err = TbFileFullPath(spec->volume, spec->parentId, name.c_str(), path))
        return err;
    return TbFileOpenByName(path.c_str(), permission, refNum);
}

// The table still owns the descriptor. Closing it directly would leave the slot naming a
// descriptor the system may give to another file; use TbFileClose.
int TbFileDescriptor(int16_t refNum)
{
    const OpenFile* file = FileOf(refNum);
    return file ? file->fd : -1;
}

OSErr TbFileClose(int16_t refNum)
{
    OpenFile* file = FileOf(refNum);
    if (file == nullptr)
        return kTbRefNumErr;
    // The slot is cleared before the close, so the reference number is free even when the close
    // reports an error.
    const int fd = file->fd;
    *file = OpenFile {};
    return close(fd) == 0 ? OSErr(noErr) : kTbIOErr;
}

// `count` goes in as the bytes wanted and comes back as the bytes read, also after an error
// partway. Asking for 100 bytes with 30 left gives 30 and eofErr; asking for 0 gives noErr.
OSErr TbFileRead(int16_t refNum, int32_t* count, void* buffer)
{
    OpenFile* file = FileOf(refNum);
    if (file == nullptr)
        return kTbRefNumErr;
    if (count == nullptr || *count < 0 || (buffer == nullptr && *count > 0))
        return paramErr;
    if (file->permission == kTbPermWrite) {
        *count = 0;
        return kTbPermissionErr;
    }
    const int32_t wanted = *count;
    int32_t done = 0;
    while (done < wanted) {
        const ssize_t n = read(file->fd, static_cast<char*>(buffer) + done, size_t(wanted - done));
        // An interrupted call moved no data, so it is simply repeated. A short read also goes
        // round again, and only a read of 0 bytes means the end.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *count = done;
            return ErrorOf(errno);
        }
        if (n == 0)
            break;
        done += int32_t(n);
    }
    *count = done;
    return done < wanted ? eofErr : noErr;
}

OSErr TbFileWrite(int16_t refNum, int32_t* count, const void* buffer)
{
    OpenFile* file = FileOf(refNum);
    if (file == nullptr)
        return kTbRefNumErr;
    if (count == nullptr || *count < 0 || (buffer == nullptr && *count > 0))
        return paramErr;
    if (file->permission == kTbPermRead) {
        *count = 0;
        return kTbWritePermissionErr;
    }
    const int32_t wanted = *count;
    int32_t done = 0;
    while (done < wanted) {
        const ssize_t n = write(file->fd, static_cast<const char*>(buffer) + done, size_t(wanted - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing is an error here; going round again could loop forever.
        // `count` tells how much was written before it.
        if (n <= 0) {
            *count = done;
            return n < 0 ? ErrorOf(errno) : kTbIOErr;
        }
        done += int32_t(n);
    }
    *count = done;
    return noErr;
}

OSErr TbFileGetSize(int16_t refNum, int32_t* size)
{
    OpenFile* file = FileOf(refNum);
    if (file == nullptr)
        return kTbRefNumErr;
    struct stat st {};
    if (size == nullptr)
        return paramErr;
    if (fstat(file->fd, &st) != 0)
        return ErrorOf(errno);
    // Sizes are 32-bit signed in this interface; a larger file gives an error instead of a wrapped
    // number.
    if (st.st_size > INT32_MAX)
        return kTbIOErr;
    *size = int32_t(st.st_size);
    return noErr;
}

OSErr TbFileSetSize(int16_t refNum, int32_t size)
{
    OpenFile* file = FileOf(refNum);
    if (file == nullptr)
        return kTbRefNumErr;
    if (size < 0)
        return paramErr;
    if (file->permission == kTbPermRead)
        return kTbWritePermissionErr;
    if (ftruncate(file->fd, off_t(size)) != 0)
        return ErrorOf(errno);
    // ftruncate leaves the mark where it was. After cutting a file to 50 bytes with the mark at
    // 80, the mark moves to 50, so the next write leaves no gap.
    const off_t position = lseek(file->fd, 0, SEEK_CUR);
    if (position > off_t(size))
        lseek(file->fd, off_t(size), SEEK_SET);
    return noErr;
}

OSErr TbFileGetPosition(int16_t refNum, int32_t* position)
{
    OpenFile* file = FileOf(refNum);
    if (file == nullptr)
        return kTbRefNumErr;
    if (position == nullptr)
        return paramErr;
    const off_t at = lseek(file->fd, 0, SEEK_CUR);
    if (at < 0)
        return ErrorOf(errno);
    if (at > INT32_MAX)
        return kTbIOErr;
    *position = int32_t(at);
    return noErr;
}

// The mark stays within the file. In a 100-byte file with the mark at 40, kTbFromMark with 80 aims
// at 120, moves to 100 and returns eofErr; with -50 it aims at -10, returns posErr and leaves the
// mark at 40.
OSErr TbFileSetPosition(int16_t refNum, int16_t mode, int32_t offset)
{
    OpenFile* file = FileOf(refNum);
    if (file == nullptr)
        return kTbRefNumErr;
    struct stat st {};
    if (fstat(file->fd, &st) != 0)
        return ErrorOf(errno);
    int64_t base = 0;
    switch (mode) {
    case kTbFromStart:
        break;
    case kTbFromEnd:
        base = st.st_size;
        break;
    case kTbFromMark:
        base = lseek(file->fd, 0, SEEK_CUR);
        if (base < 0)
            return ErrorOf(errno);
        break;
    default:
        return paramErr;
    }
    // Summed in 64 bits, so a 32-bit offset from a mark near INT32_MAX does not wrap.
    const int64_t target = base + int64_t(offset);
    if (target < 0)
        return posErr;
    if (target > int64_t(st.st_size)) {
        lseek(file->fd, st.st_size, SEEK_SET);
        return eofErr;
    }
    return lseek(file->fd, off_t(target), SEEK_SET) < 0 ? ErrorOf(errno) : OSErr(noErr);
}

int TbFileNativeHandle(int16_t refNum)
{
    const OpenFile* file = FileOf(refNum);
    return file != nullptr ? file->fd : -1;
}
