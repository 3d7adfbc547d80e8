// Safe whole-file replacement and private folders (rules in the header).
#include "host/SafeFile.h"

#include "host/Folders.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTempTries = 8;
constexpr size_t kMaxNameBytes = NAME_MAX;

uint64_t gFixedSalt = 0;

uint64_t FreshSalt()
{
    if (gFixedSalt != 0)
        return gFixedSalt;
    uint64_t salt = 0;
    if (getrandom(&salt, sizeof salt, GRND_NONBLOCK) == ssize_t(sizeof salt) && salt != 0)
        return salt;
    static uint64_t counter = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (uint64_t(now.tv_nsec) << 20) ^ uint64_t(now.tv_sec) ^ (uint64_t(getpid()) << 40) ^ ++counter;
}

std::string Hex(uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

mode_t CurrentUmask()
{
    // The program runs on one thread, so reading the umask by setting it is safe.
    const mode_t mask = umask(077);
    umask(mask);
    return mask;
}

// Closes a descriptor on every path out of a function.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
};

} // namespace

int HostWriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        p += n;
        size -= size_t(n);
    }
    return 0;
}

std::string SafeFileTempName(const std::string& name, uint64_t salt)
{
    // The temporary name is ours: a long name is shortened in it so that it still fits.
    const std::string suffix = ".7q-" + Hex(salt);
    std::string stem = name;
    if (1 + stem.size() + suffix.size() > kMaxNameBytes)
        stem.resize(kMaxNameBytes - 1 - suffix.size());
    return "." + stem + suffix;
}

void SafeFileSetTempSaltForTesting(uint64_t salt) { gFixedSalt = salt; }

namespace {

// Set before main runs: files older than this are not from this run. File times
// come from the kernel's coarse clock, which lags the fine one by up to a tick, so a
// file written just after the start can look a little older; a margin keeps such a
// file (a writer of this run) from being taken for a leftover.
const timespec gProgramStart = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= 2;
    return now;
}();

bool IsSafeFileTempName(const std::string& name)
{
    constexpr size_t kTail = 4 + 16; // ".7q-" and the salt
    if (name.size() < 1 + 1 + kTail || name[0] != '.' || name.compare(name.size() - kTail, 4, ".7q-") != 0)
        return false;
    for (size_t i = name.size() - 16; i < name.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// The lock a writer holds on its temporary file from its creation until the file is
// renamed or removed: a lock of the open file description, so that it goes with the
// writer however it ends, and only then.
bool LockWrittenTemp(int fd)
{
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether a running writer (of this program or another) still holds its lock.
bool TempIsBeingWritten(int folderFd, const std::string& name)
{
    const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT; // unreadable: leave it
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
    close(fd);
    return held;
}

bool Before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Folders by device, inode and birth time (an inode number comes back after a folder
// is removed).
std::set<std::tuple<dev_t, ino_t, int64_t, uint32_t>> gCleanedFolders;

} // namespace

void RemoveStaleSafeFileTemps(int folderFd)
{
    const int scan = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (scan < 0)
        return;
    DIR* dir = fdopendir(scan);
    if (dir == nullptr) {
        close(scan);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsSafeFileTempName(name))
            continue;
        struct stat st{};
        if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == geteuid() && Before(st.st_mtim, gProgramStart))
            stale.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : stale)
        if (!TempIsBeingWritten(folderFd, name))
            unlinkat(folderFd, name.c_str(), 0);
}

void RemoveStaleSafeFileTempsOnce(int folderFd)
{
    struct statx sx{};
    if (statx(folderFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0)
        return;
    const bool born = (sx.stx_mask & STATX_BTIME) != 0;
    const auto key = std::make_tuple(makedev(sx.stx_dev_major, sx.stx_dev_minor), ino_t(sx.stx_ino),
                                     born ? sx.stx_btime.tv_sec : 0, born ? sx.stx_btime.tv_nsec : 0u);
    if (!gCleanedFolders.insert(key).second)
        return;
    RemoveStaleSafeFileTemps(folderFd);
}

HeldSafeFile::~HeldSafeFile() { Abandon(); }

int HeldSafeFile::Begin(const std::string& path, mode_t modeIfNew)
{
    Abandon();
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return EISDIR;
    if (name.size() > kMaxNameBytes)
        return ENAMETOOLONG;

    Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        return errno;

    struct stat old{};
    bool exists = false;
    if (fstatat(dir.fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(old.st_mode))
            return ELOOP;
        if (S_ISDIR(old.st_mode))
            return EISDIR;
        if (!S_ISREG(old.st_mode))
            return EINVAL;
        exists = true;
    } else if (errno != ENOENT) {
        return errno;
    }

    RemoveStaleSafeFileTempsOnce(dir.fd);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < kTempTries && fd < 0; ++attempt) {
        temp = SafeFileTempName(name, FreshSalt());
        fd = openat(dir.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    fFile = fd;
    // The lock stays on a second descriptor of the same open file until the rename:
    // the first one is closed before it, to hear the close's error.
    fLocked = LockWrittenTemp(fd) ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    fFolder = dir.Release();
    fTemp = temp;
    fName = name;
    fMode = exists ? (old.st_mode & 07777) : (modeIfNew & 07777 & ~CurrentUmask());
    fKeepOwner = exists && (old.st_uid != geteuid() || old.st_gid != getegid());
    fUid = old.st_uid;
    fGid = old.st_gid;
    return 0;
}

int HeldSafeFile::Write(const void* data, size_t size)
{
    if (fFile < 0)
        return EBADF;
    if (fError == 0)
        fError = HostWriteAll(fFile, data, size);
    return fError;
}

void HeldSafeFile::Abandon()
{
    if (fFile >= 0)
        close(fFile);
    if (fFolder >= 0) {
        unlinkat(fFolder, fTemp.c_str(), 0);
        close(fFolder);
    }
    if (fLocked >= 0)
        close(fLocked);
    fFile = fFolder = fLocked = -1;
    fError = 0;
    fTemp.clear();
    fName.clear();
}

int HeldSafeFile::Commit()
{
    if (fFile < 0)
        return EBADF;
    auto abandon = [this](int err) {
        Abandon();
        return err;
    };
    if (fError != 0)
        return abandon(fError);
    mode_t mode = fMode;
    if (fKeepOwner && fchown(fFile, fUid, fGid) != 0)
        mode &= 0700; // another owner or group cannot be kept: keep it private
    if (fchmod(fFile, mode) != 0)
        return abandon(errno);
    if (fsync(fFile) != 0)
        return abandon(errno);
    const int file = fFile;
    fFile = -1;
    if (close(file) != 0)
        return abandon(errno);
    if (renameat(fFolder, fTemp.c_str(), fFolder, fName.c_str()) != 0)
        return abandon(errno);
    // The rename is done; a failed folder sync is still reported, the new file stays.
    const int synced = fsync(fFolder) != 0 && errno != EINVAL ? errno : 0;
    close(fFolder);
    if (fLocked >= 0)
        close(fLocked);
    fFolder = fLocked = -1;
    fTemp.clear();
    fName.clear();
    return synced;
}

int ReplaceFileSafely(const std::string& path, const FileWriter& writer, mode_t modeIfNew)
{
    HeldSafeFile file;
    if (int err = file.Begin(path, modeIfNew); err != 0)
        return err;
    if (int err = writer(file.Descriptor()); err != 0)
        return err; // the held file removes its temporary file
    return file.Commit();
}

int ReplaceFileSafely(const std::string& path, const void* data, size_t size, mode_t modeIfNew)
{
    return ReplaceFileSafely(
        path, [data, size](int fd) { return HostWriteAll(fd, data, size); }, modeIfNew);
}

namespace {

// A folder of ours: a real folder (not a link), owned by this user, and not writable
// by anyone else; `closed` also asks that group and others cannot enter it.
bool CheckOwnFolder(const std::string& path, bool closed, std::string* reason)
{
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) {
        if (reason)
            *reason = "cannot read the folder " + path;
        return false;
    }
    const char* fault = nullptr;
    if (!S_ISDIR(st.st_mode))
        fault = "is not a folder";
    else if (st.st_uid != geteuid())
        fault = "belongs to another user";
    else if ((st.st_mode & (closed ? 077 : 022)) != 0)
        fault = closed ? "is open to other users (its mode is wider than 0700)" : "is writable by other users";
    if (fault) {
        if (reason)
            *reason = "the private folder " + path + " " + fault;
        return false;
    }
    return true;
}

int MakeOwnFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

} // namespace

int PrivateFolder(PrivateKind kind, std::string& folder, std::string* reason)
{
    folder.clear();
    std::string result;
    if (kind == PrivateKind::Runtime) {
        const std::string runtime = HostRuntimeFolder();
        if (!runtime.empty()) {
            result = runtime + "/7q";
            if (int err = MakeOwnFolder(result); err != 0) {
                if (reason)
                    *reason = "cannot make the folder " + result;
                return err;
            }
            if (!CheckOwnFolder(result, true, reason))
                return EPERM;
            folder = result;
            return 0;
        }
    }
    const std::string cache = HostCacheFolder();
    if (cache.empty()) {
        if (reason)
            *reason = "no home folder to hold the program's private files";
        return ENOENT;
    }
    const std::string root = cache + "/7q";
    if (int err = HostMakeFolders(root, 0700); err != 0) {
        if (reason)
            *reason = "cannot make the folder " + root;
        return err;
    }
    if (!CheckOwnFolder(root, false, reason))
        return EPERM;
    result = root + (kind == PrivateKind::Runtime ? "/run" : "/tmp");
    if (int err = MakeOwnFolder(result); err != 0) {
        if (reason)
            *reason = "cannot make the folder " + result;
        return err;
    }
    if (!CheckOwnFolder(result, true, reason))
        return EPERM;
    folder = result;
    return 0;
}

int CreatePrivateFile(PrivateKind kind, const std::string& prefix, std::string& path)
{
    path.clear();
    if (prefix.empty() || prefix.find('/') != std::string::npos || prefix.size() > kMaxNameBytes - 18)
        return -EINVAL;
    std::string folder;
    if (int err = PrivateFolder(kind, folder); err != 0)
        return -err;
    for (int attempt = 0; attempt < kTempTries; ++attempt) {
        const std::string candidate = folder + "/" + prefix + "-" + Hex(FreshSalt());
        const int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -errno;
    }
    return -EEXIST;
}
