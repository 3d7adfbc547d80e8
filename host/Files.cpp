// File and folder calls over POSIX (rules in the header).
#include "host/Files.h"

#include "host/SafeFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <stdio.h>
#include <cstdio>
#include <utility>
#include <sys/random.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Closes a descriptor on every path out of a function.
struct Fd {
    // A value of -1 means nothing is held, and the destructor then leaves the descriptor table
    // alone.
    int fd = -1;
    explicit Fd(int f) : fd(f) { }
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
    // A copy would close the same descriptor number twice, by which time the number may belong to
    // another open file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Hands the descriptor to the caller: the destructor sees -1 and no longer closes it.
    int Release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// The two lock bytes of the share model, far beyond any data so that they never
// touch a range a program locks for its own records.
constexpr off_t kShareReadByte = off_t(0x7FFFFFFFFFFFFF00LL);
// It directly follows the read byte, so a lock of length 2 from kShareReadByte covers both.
constexpr off_t kShareWriteByte = kShareReadByte + 1;

// Sets or clears a lock without waiting. The lock belongs to the open file description, so it goes
// when the last descriptor of that description is closed.
int SetLock(int fd, short type, off_t start, off_t length)
{
    // The braces zero l_pid as well, which the F_OFD commands require; otherwise they fail with
    // EINVAL.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return 0;
    // POSIX lets a conflicting lock be reported as either error, so callers need to test for
    // EAGAIN only.
    return errno == EACCES ? EAGAIN : errno;
}

// True when another open file description holds a lock on the byte range.
bool RangeHeld(int fd, off_t start, off_t length)
{
    struct flock lock {};
    // A write lock conflicts with read and write locks alike, so asking for one reveals a holder
    // of either kind. The query places no lock.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return false;
    // The kernel overwrites the structure with the conflicting lock, or sets only the type to
    // F_UNLCK when the range is free.
    return lock.l_type != F_UNLCK;
}

// Decodes one UTF-8 character at i (moving i on); a byte that starts no valid
// sequence stands for itself.
uint32_t NextCodePoint(std::string_view s, size_t& i)
{
    const uint8_t b = uint8_t(s[i]);
    // The number of continuation bytes the lead byte announces. 0xC0, 0xC1 and everything above
    // 0xF4 can never start valid UTF-8 and get 0, like a stray continuation byte.
    const size_t extra = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
    // The high bit keeps a stray byte apart from real characters: a lone 0xE9 becomes 0x800000E9
    // and so never equals U+00E9.
    const uint32_t raw = b < 0x80 ? b : (0x80000000u | b);
    // Covers ASCII, stray bytes and a sequence cut off by the end of the text, so the loop below
    // never reads past it.
    if (extra == 0 || s.size() - i <= extra) {
        ++i;
        return raw;
    }
    // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3 continuation bytes.
    // For C3 89 this gives 3, and the loop makes it (3 << 6) | 9 = 0xC9.
    uint32_t cp = b & (0x3Fu >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        const uint8_t c = uint8_t(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            // Only the lead byte is used up, so the bytes after it are decoded afresh on the next
            // calls.
            ++i;
            return raw;
        }
        cp = (cp << 6) | (c & 0x3Fu);
    }
    i += extra + 1;
    return cp;
}

// Folds to lower case by adding 0x20, as in 0xC9 to 0xE9. Marked stray bytes lie far above both
// ranges and come back unchanged.
uint32_t FoldCase(uint32_t cp)
{
    if (cp >= 'A' && cp <= 'Z')
        return cp + 0x20;
    // 0xD7 is the multiplication sign; adding 0x20 would make it equal to the division sign 0xF7.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
        return cp + 0x20;
    return cp;
}

// Cuts at the last slash: "a/b" gives "a" and "b", "b" gives "." and "b", "/b" gives "/" and "b".
// A path ending in a slash gives an empty name.
void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.assign(1, '.'); // not a literal: GCC 12 warns falsely of overlap (-Wrestrict)
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

uint64_t RandomSalt()
{
    uint64_t salt = 0;
    // Without waiting, the call can fail while the kernel's random pool is not ready; the clock,
    // process id and counter then serve instead. The salt only has to make name clashes unlikely,
    // since HostCreateFile creates with O_EXCL and tries again.
    if (getrandom(&salt, sizeof salt, GRND_NONBLOCK) == ssize_t(sizeof salt) && salt != 0)
        return salt;
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    static uint64_t counter = 0;
    return (uint64_t(now.tv_nsec) << 20) ^ uint64_t(now.tv_sec) ^ (uint64_t(getpid()) << 40) ^ ++counter;
}

// The highest byte goes first, so a four-character code reads in order: 0x54455854 is stored as
// "TEXT".
void PutBigEndian32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t GetBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void PutLittleEndian32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// 134774 days of 86400 seconds: 369 years with 89 leap days.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;

// Converts to units of 100 nanoseconds and drops the rest: 250 nanoseconds count as 2 units.
// Second 0 of 1970 becomes 116444736000000000.
int64_t FileTimeOf(int64_t seconds, uint32_t nanoseconds)
{
    return (seconds + kSecondsFrom1601To1970) * 10000000LL + int64_t(nanoseconds / 100);
}

// The lexical walk of HostAbsolutePath over one text, onto a list of components.
void PushComponents(std::string_view text, std::vector<std::string_view>& parts)
{
    size_t i = 0;
    while (i <= text.size()) {
        const size_t slash = text.find('/', i);
        const size_t end = slash == std::string_view::npos ? text.size() : slash;
        const std::string_view part = text.substr(i, end - i);
        if (part == "..") {
            // With nothing left to take away, ".." is ignored, so "/a/../../b" ends as "/b".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos)
            break;
        i = slash + 1;
    }
}

// Lists the folder, then removes the items one by one, calling itself for subfolders when
// recursive. The descriptor stays the caller's to close; `error` is set only together with a
// failure.
HostDeleteFailure DeleteContentsAt(int dirfd, bool recursive, int& error)
{
    // The names are read first, so that removing items never disturbs the listing.
    struct Item {
        std::string name;
        bool isFolder;
    };
    std::vector<Item> items;
    {
        // closedir closes the descriptor its stream was made from, so the stream gets a duplicate
        // and dirfd stays usable for the removals.
        const int copy = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            error = errno;
            return HostDeleteFailure::Folder;
        }
        DIR* dir = fdopendir(copy);
        if (dir == nullptr) {
            error = errno;
            // A failed fdopendir does not take over the descriptor. The errno is saved first
            // because close may change it.
            close(copy);
            return HostDeleteFailure::Folder;
        }
        while (dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            bool isFolder = e->d_type == DT_DIR;
            // Some file systems do not report the type in the listing. The status is taken without
            // following links, so a link to a folder is unlinked and not entered.
            if (e->d_type == DT_UNKNOWN) {
                struct stat st {};
                isFolder = fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            items.push_back({e->d_name, isFolder});
        }
        // The stream is closed before any recursion, so each level of depth keeps just its own
        // folder descriptor open.
        closedir(dir);
    }
    for (const Item& item : items) {
        if (!item.isFolder) {
            // An item that has vanished since the listing counts as removed.
            if (unlinkat(dirfd, item.name.c_str(), 0) != 0 && errno != ENOENT) {
                error = errno;
                return HostDeleteFailure::File;
            }
            continue;
        }
        if (recursive) {
            // O_NOFOLLOW makes the open fail if the item has been swapped for a symbolic link
            // since it was listed.
            const int sub = openat(dirfd, item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                error = errno;
                return HostDeleteFailure::Folder;
            }
            Fd subFd(sub);
            const HostDeleteFailure failure = DeleteContentsAt(sub, true, error);
            if (failure != HostDeleteFailure::None)
                return failure;
        }
        // Without `recursive` this still removes empty subfolders; the first one that holds
        // something stops the walk.
        if (unlinkat(dirfd, item.name.c_str(), AT_REMOVEDIR) != 0) {
            error = errno;
            // POSIX allows either errno for a folder that is not empty.
            return error == ENOTEMPTY || error == EEXIST ? HostDeleteFailure::FolderNotEmpty
                                                         : HostDeleteFailure::Folder;
        }
    }
    return HostDeleteFailure::None;
}

} // namespace

int HostRenameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL comes from a file system without the flag, ENOSYS from a kernel without the call. Any
    // other error, EEXIST among them, is the final answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system has no such rename: refuse an existing target ourselves.
    struct stat st {};
    // lstat does not follow links, so a link whose target is missing also counts as an existing
    // target.
    if (lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool HostNamesEqualFolded(std::string_view a, std::string_view b)
{
    // The two positions move separately, since equal characters may take different numbers of
    // bytes when one side holds broken text.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j)))
            return false;
    }
    // Both names must be used up, or "abc" would equal "abcd".
    return i == a.size() && j == b.size();
}

int HostFindFoldedMatch(const std::string& path, std::string& found)
{
    std::string folder, name;
    SplitPath(path, folder, name);
    if (name.empty())
        return 0;
    HostFolderReader reader;
    // A folder that cannot be read counts as no match, not as an error.
    if (reader.Open(folder) != 0)
        return 0;
    int count = 0;
    std::string match;
    HostFolderEntry entry;
    while (reader.Next(entry)) {
        if (!HostNamesEqualFolded(entry.name, name))
            continue;
        // A second match already makes the name ambiguous, so the rest of the folder is not read.
        if (++count == 2)
            return 2;
        match = entry.name;
    }
    if (count == 1) {
        const size_t slash = path.rfind('/');
        // The caller's own prefix is kept, not the folder from SplitPath, so a bare "readme"
        // becomes "README" and not "./README".
        found = slash == std::string::npos ? match : path.substr(0, slash + 1) + match;
    }
    return count;
}

void HostMakeAfpInfo(uint8_t record[kAfpInfoSize], uint32_t type, uint32_t creator)
{
    // The zero fill also supplies the fourth byte of the signature and the reserved fields.
    std::memset(record, 0, kAfpInfoSize);
    record[0] = 'A';
    record[1] = 'F';
    record[2] = 'P';
    PutLittleEndian32(record + 4, 0x00010000u);
    PutLittleEndian32(record + 12, 0x80000000u);
    PutBigEndian32(record + 16, type);
    PutBigEndian32(record + 20, creator);
    record[48] = 4;
}

int HostWriteAfpInfo(const std::string& path, uint32_t type, uint32_t creator)
{
    uint8_t record[kAfpInfoSize];
    const ssize_t got = getxattr(path.c_str(), kAfpInfoAttribute, record, sizeof record);
    // Only the eight bytes of type and creator change; the others go back as they were read.
    if (got == ssize_t(kAfpInfoSize)) {
        PutBigEndian32(record + 16, type);
        PutBigEndian32(record + 20, creator);
    } else if (got >= 0 || errno == ENODATA || errno == ERANGE) {
        // A missing, shorter or longer record is replaced by a fresh one. A longer one shows up as
        // ERANGE because the buffer holds exactly one record.
        HostMakeAfpInfo(record, type, creator);
    } else {
        return errno == EOPNOTSUPP ? ENOTSUP : errno;
    }
    if (setxattr(path.c_str(), kAfpInfoAttribute, record, sizeof record, 0) != 0)
        return errno == EOPNOTSUPP ? ENOTSUP : errno;
    return 0;
}

int HostReadHidden(const std::string& path, bool& hidden)
{
    hidden = false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno;
    std::string last = path;
    // Trailing slashes go first, so "/a/.git/" is judged by ".git".
    while (last.size() > 1 && last.back() == '/')
        last.pop_back();
    if (const size_t slash = last.rfind('/'); slash != std::string::npos)
        last.erase(0, slash + 1);
    // "." and ".." name folders by position and are not hidden for their dot.
    if (last.size() > 1 && last[0] == '.' && last != "..") {
        hidden = true;
        return 0;
    }
    char mark = 0;
    const ssize_t got = getxattr(path.c_str(), kHiddenAttribute, &mark, 1);
    // Only a one-byte value other than '0' hides the file. A missing attribute, a longer one or a
    // file system without attributes leaves it visible, and the call still succeeds.
    hidden = got == 1 && mark != '0';
    return 0;
}

int HostWriteHidden(const std::string& path, bool hidden)
{
    int rc = 0;
    if (hidden) {
        const char mark = '1';
        rc = setxattr(path.c_str(), kHiddenAttribute, &mark, 1, 0);
    } else {
        rc = removexattr(path.c_str(), kHiddenAttribute);
        // Removing a mark that was never there is a success.
        if (rc != 0 && errno == ENODATA)
            rc = 0;
    }
    if (rc != 0)
        return errno == EOPNOTSUPP ? ENOTSUP : errno;
    return 0;
}

int HostReadAfpInfo(const std::string& path, uint32_t& type, uint32_t& creator)
{
    uint8_t record[kAfpInfoSize];
    const ssize_t got = getxattr(path.c_str(), kAfpInfoAttribute, record, sizeof record);
    if (got < 0)
        return errno == ERANGE ? ENODATA : errno;
    // The comparison takes four bytes, so it includes the zero after "AFP". Type and creator stay
    // untouched when the record is refused.
    if (got != ssize_t(kAfpInfoSize) || std::memcmp(record, "AFP", 4) != 0)
        return ENODATA;
    type = GetBigEndian32(record + 16);
    creator = GetBigEndian32(record + 20);
    return 0;
}

// Each sharing group holds a read lock on its own byte, so its members coexist; an exclusive
// opener write-locks both bytes and so conflicts with either group. The descriptor must be open
// for reading for the shared forms and for writing for the exclusive one, as fcntl demands.
int HostShareLock(int fd, HostShare share)
{
    switch (share) {
    case HostShare::Exclusive:
        return SetLock(fd, F_WRLCK, kShareReadByte, 2);
    case HostShare::Read:
    case HostShare::ReadWrite: {
        // Take our own byte first, then look at the other group's: two openers of the
        // two groups that race both see each other and both fail, never both succeed.
        const off_t own = share == HostShare::Read ? kShareReadByte : kShareWriteByte;
        const off_t other = share == HostShare::Read ? kShareWriteByte : kShareReadByte;
        if (const int err = SetLock(fd, F_RDLCK, own, 1))
            return err;
        if (RangeHeld(fd, other, 1)) {
            // The own byte is given back, or this failed opener would go on blocking others while
            // its descriptor stays open.
            SetLock(fd, F_UNLCK, own, 1);
            return EAGAIN;
        }
        return 0;
    }
    }
    return EINVAL;
}

bool HostShareIsHeld(const std::string& path)
{
    // This open has a description of its own, so locks held elsewhere in the same process show
    // too, and closing it releases none of them.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    Fd file(fd);
    return RangeHeld(fd, kShareReadByte, 2);
}

int HostOpenRegularFile(const std::string& path, int flags, int& fd)
{
    fd = -1;
    int opened;
    // Only the access mode is taken from the flags, so a caller cannot create or truncate a file
    // through this call.
    do
        opened = open(path.c_str(), (flags & O_ACCMODE) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (opened < 0 && errno == EINTR);
    if (opened < 0)
        return errno;
    struct stat st {};
    if (fstat(opened, &st) != 0) {
        const int err = errno;
        close(opened);
        return err;
    }
    if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
        close(opened);
        return S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    }
    // Reads and writes of the regular file block as usual.
    const int status = fcntl(opened, F_GETFL);
    // Only the flag used for opening is cleared; the other status flags are kept.
    if (status != -1)
        fcntl(opened, F_SETFL, status & ~O_NONBLOCK);
    fd = opened;
    return 0;
}

int HostOpenRegularFileBeneath(const std::string& folder, const std::string& relative, bool forReading, int& fd,
                               int64_t& size, int64_t& modified)
{
    fd = -1;
    if (relative.empty() || relative[0] == '/')
        return EINVAL;
    int top;
    // O_PATH gives a mere starting place for the walk and needs no read permission on the folder.
    do
        top = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (top < 0 && errno == EINTR);
    if (top < 0)
        return errno;
    // The kernel walks the path and refuses any step out of the folder: "..", an
    // absolute link, a link leading outside. Non-blocking, so that a FIFO never holds
    // the open; a regular file's reads block as usual whatever the flag says.
    open_how how {};
    // openat2 refuses flags it does not allow together, so the O_PATH form leaves out O_NOCTTY and
    // O_NONBLOCK. The unset mode must be zero because nothing is created.
    how.flags = forReading ? (O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK) : (O_PATH | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long opened;
    do
        opened = syscall(SYS_openat2, top, relative.c_str(), &how, sizeof how);
    while (opened < 0 && errno == EINTR);
    // Saved before close, which may change errno.
    const int err = opened < 0 ? errno : 0;
    close(top);
    if (opened < 0)
        return err;
    struct stat st {};
    const int e = fstat(int(opened), &st) != 0 ? errno : !S_ISREG(st.st_mode) ? ENODEV : 0;
    if (e != 0) {
        close(int(opened));
        return e;
    }
    fd = int(opened);
    size = int64_t(st.st_size);
    modified = int64_t(st.st_mtime);
    return 0;
}

// Without an old file to replace, the file is made directly under its name. Otherwise a temporary
// file is made, given its mode and lock, and only then renamed into place.
int HostCreateFile(const std::string& path, bool replace, int& fd, bool& replaceFailed)
{
    fd = -1;
    replaceFailed = false;
    struct stat old {};
    // Without `replace` nothing is looked up, and O_EXCL below refuses an existing name with
    // EEXIST.
    const bool exists = replace && lstat(path.c_str(), &old) == 0;
    if (!exists) {
        const int made = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made < 0)
            return errno;
        SetLock(made, F_WRLCK, kShareReadByte, 2);
        fd = made;
        return 0;
    }
    if (S_ISDIR(old.st_mode)) {
        replaceFailed = true;
        return EISDIR;
    }
    if (HostShareIsHeld(path)) {
        replaceFailed = true;
        return EBUSY;
    }
    std::string folder, name;
    SplitPath(path, folder, name);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errno;
    Fd dirFd(dir);
    RemoveStaleSafeFileTempsOnce(dir);
    std::string temp;
    int made = -1;
    // Only a name already taken leads to another try with a new salt; any other error ends the
    // call at once.
    for (int tries = 0; tries < 8 && made < 0; ++tries) {
        temp = SafeFileTempName(name, RandomSalt());
        made = openat(dir, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (made < 0 && errno != EEXIST)
            return errno;
    }
    if (made < 0)
        return EEXIST;
    Fd file(made);
    // The mode given to openat was cut by the umask, so the old bits are set explicitly. The mask
    // 0777 leaves out set-user-id, set-group-id and sticky.
    if (S_ISREG(old.st_mode))
        fchmod(made, old.st_mode & 0777);
    // Locked before the rename, so the file never appears under its final name without the lock.
    SetLock(made, F_WRLCK, kShareReadByte, 2);
    if (renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
        const int err = errno;
        // The temporary file must not stay behind; the old file has not been touched.
        unlinkat(dir, temp.c_str(), 0);
        replaceFailed = true;
        return err;
    }
    fd = file.Release();
    return 0;
}

int HostGetFileTimes(const std::string& path, HostFileTimes& times)
{
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return errno;
    times.modification = FileTimeOf(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    times.access = FileTimeOf(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    // The returned mask tells whether the birth time was really filled in; asking for it does not
    // guarantee it.
    times.creation = (sx.stx_mask & STATX_BTIME) != 0 ? FileTimeOf(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                                       : FileTimeOf(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
    return 0;
}

bool HostCivilTimeOf(int64_t fileTime, bool local, HostCivilTime& out)
{
    if (fileTime < 0)
        return false;
    // 116444736005000000 gives second 0 of 1970, and its remainder of 5000000 units gives 500
    // milliseconds below.
    const int64_t seconds = fileTime / 10000000LL - kSecondsFrom1601To1970;
    const time_t t = time_t(seconds);
    struct tm parts {};
    if ((local ? localtime_r(&t, &parts) : gmtime_r(&t, &parts)) == nullptr)
        return false;
    // tm counts years from 1900 and months from 0. The largest 64-bit file time falls near the
    // year 30828, which still fits 16 bits.
    out.year = int16_t(parts.tm_year + 1900);
    out.month = int16_t(parts.tm_mon + 1);
    out.day = int16_t(parts.tm_mday);
    out.hour = int16_t(parts.tm_hour);
    out.minute = int16_t(parts.tm_min);
    out.second = int16_t(parts.tm_sec);
    out.millisecond = int16_t((fileTime % 10000000LL) / 10000);
    return true;
}

std::string HostAbsolutePath(std::string_view path)
{
    std::vector<std::string_view> parts;
    // Declared outside the block because the components point into it until the result is built.
    std::string cwd;
    if (path.empty() || path[0] != '/') {
        char buffer[PATH_MAX];
        if (getcwd(buffer, sizeof buffer) != nullptr)
            cwd = buffer;
        PushComponents(cwd, parts);
    }
    // Both texts feed one list, so a leading ".." takes away part of the current folder: "../y" in
    // "/home/x" gives "/home/y".
    PushComponents(path, parts);
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

int HostResolveLinkChain(const std::string& path, int maxDepth, std::string& target)
{
    std::string current = path;
    for (int depth = 0;; ++depth) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0) {
            if (depth == 0)
                return errno;
            break; // a link to something missing: its target is the answer
        }
        if (!S_ISLNK(st.st_mode)) {
            if (depth == 0)
                return EINVAL;
            break;
        }
        // Tested only once the current path is known to be a link: with a depth of 1, a link to a
        // file succeeds and a link to another link gives ELOOP.
        if (depth == maxDepth)
            return ELOOP;
        char text[PATH_MAX];
        // readlink writes no terminating zero, so the string is built from the returned length.
        const ssize_t n = readlink(current.c_str(), text, sizeof text - 1);
        if (n < 0)
            return errno;
        std::string link(text, size_t(n));
        if (link.empty())
            return ENOENT;
        if (link[0] != '/') {
            const size_t slash = current.rfind('/');
            // For the link "/a/b/l" with the text "../c" this gives "/a/b/../c", which
            // HostAbsolutePath turns into "/a/c".
            link = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
        }
        current = HostAbsolutePath(link);
    }
    target = current;
    return 0;
}

int HostFolderReader::Open(const std::string& folder)
{
    // Lets one reader be opened again for another folder without leaking the first stream.
    Close();
    fDir = opendir(folder.c_str());
    return fDir != nullptr ? 0 : errno;
}

bool HostFolderReader::Next(HostFolderEntry& entry)
{
    if (fDir == nullptr)
        return false;
    while (dirent* e = readdir(fDir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        entry.name = e->d_name;
        entry.isLink = e->d_type == DT_LNK;
        entry.isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || entry.isLink) {
            struct stat st {};
            if (e->d_type == DT_UNKNOWN && fstatat(dirfd(fDir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                entry.isLink = S_ISLNK(st.st_mode);
            // This status follows the link, so a link to a folder counts as a folder and a link to
            // nothing does not.
            entry.isFolder = fstatat(dirfd(fDir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        return true;
    }
    return false;
}

void HostFolderReader::Close()
{
    if (fDir != nullptr)
        closedir(fDir);
    fDir = nullptr;
}

bool HostFolderIsEmpty(const std::string& folder)
{
    HostFolderReader reader;
    if (reader.Open(folder) != 0)
        return false;
    HostFolderEntry entry;
    return !reader.Next(entry);
}

HostDeleteFailure HostDeleteContents(const std::string& folder, bool recursive, int& error)
{
    error = 0;
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        error = errno;
        struct stat st {};
        // Opening a link with O_DIRECTORY and O_NOFOLLOW reports ENOTDIR, as a plain file does;
        // the extra look tells the link apart and answers ELOOP.
        if (error == ENOTDIR && lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            error = ELOOP;
        return HostDeleteFailure::Missing;
    }
    Fd dirFd(dir);
    return DeleteContentsAt(dir, recursive, error);
}

int HostOpenInDesktop(const std::string& path)
{
    // Two forks, so that the opener is nobody's child here and leaves no zombie.
    const pid_t child = fork();
    if (child < 0)
        return errno;
    if (child == 0) {
        if (fork() == 0) {
            const char* argv[] = {"xdg-open", path.c_str(), nullptr};
            execvp(argv[0], const_cast<char* const*>(argv));
        }
        // Reached by the middle process and by the opener's process if execvp fails. _exit skips
        // exit handlers and does not flush output buffers copied from the parent.
        _exit(0);
    }
    int status = 0;
    // Collects the middle process, which ends at once, so the wait does not last as long as the
    // opener.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

int64_t HostReadAt(int fd, int64_t offset, void* buffer, size_t count)
{
    auto* p = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        // pread leaves the file position alone; after a short read the loop goes on from the bytes
        // already moved.
        ssize_t n = pread(fd, p + done, count - done, off_t(offset + int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return int64_t(done);
}

namespace {
HostWriteFault gWriteFault;
} // namespace

void HostSetWriteFault(HostWriteFault fault) { gWriteFault = std::move(fault); }

// An empty std::function must not be called, as it would throw, so no fault in place answers 0.
int HostWriteFaultFor(int fd, int64_t offset, size_t count) { return gWriteFault ? gWriteFault(fd, offset, count) : 0; }

unsigned HostUmask()
{
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        // The kernel prints the mask in octal, hence %o; lines that do not begin with the label
        // fail to match and are passed over.
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return mask & 0777;
    }
    // No /proc: the old value is put back at once.
    const mode_t mask = umask(022);
    umask(mask);
    return unsigned(mask) & 0777;
}

int HostRestrictFileMode(const std::string& path, unsigned mode)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return errno;
    // A symbolic link is refused here, since chmod would follow it to its target.
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    // A file of mode 0664 with `mode` 0644 and umask 022 becomes 0644. A file of mode 0600 stays
    // as it is, because a bit must be set on both sides to survive.
    const mode_t wanted = st.st_mode & 07777 & mode_t(mode & ~HostUmask());
    if (wanted == (st.st_mode & 07777))
        return 0;
    return chmod(path.c_str(), wanted) == 0 ? 0 : errno;
}

bool HostWriteAt(int fd, int64_t offset, const void* buffer, size_t count)
{
    // Asked once for the whole range before any byte is written, so an injected fault leaves the
    // file unchanged.
    if (int fault = HostWriteFaultFor(fd, offset, count); fault != 0) {
        errno = fault;
        return false;
    }
    const auto* p = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = pwrite(fd, p + done, count - done, off_t(offset + int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that moves nothing sets no errno, so one is supplied; trying again could
            // loop forever.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}
