/*
 * Carries out file, date, volume, path, sound, window, menu and dialog work for the command
 * language on top of the host and toolbox layers. File and volume calls answer with a service code
 * and fill reference parameters, while lookups of names and paths answer with an empty string on
 * failure. What must last between calls sits in file-level state: the flag change counter, the
 * hidden menu bar, the rectangles of maximised windows and the requested native style. Several
 * calls belong together: FindFirstEntry opens the search that FindNextEntry continues, HideMenuBar
 * saves the menu list that ShowMenuBar puts back, and CommitMemory's block goes to ReleaseMemory.
 * Copying a document and waiting for a sound yield to the other processes as they go.
 */
#include "language/commands/SystemServices.h"

#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "engine/records/Transactions.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/graphics/VShape.h"
#include "host/Audio.h"
#include "host/Display.h"
#include "host/SystemColors.h"
#include "host/Files.h"
#include "host/Folders.h"
#include "host/Gdi.h"
#include "host/InputState.h"
#include "host/Library.h"
#include "host/SafeFile.h"
#include "host/NativePath.h"
#include "language/code/InternalDialog.h"
#include "app/ProcessWindows.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <charconv>
#include <ctime>
#include <fcntl.h>
#include <mntent.h>
#include <pwd.h>
#include <sys/mman.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// File times count units of 100 nanoseconds from 1601, Unix times count seconds from 1970. Unix
// second 0 is therefore file time 11644473600 * 10000000 = 116444736000000000.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000LL;
constexpr size_t kCopyBlock = 16384;

// Raised by SetDocumentHidden and SetDocumentLocked just before they write. A call that finds the
// wanted state already in place does not count; a write that then fails does.
int32_t gFlagChanges = 0;

// An empty path stays empty, so callers can still use "" for "no such folder"; it never turns into
// the root "/".
std::string WithSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

}  // namespace

class EntrySearch {
public:
    HostFolderReader reader;
    bool foldersOnly = false;
};

// The delete stands after the full definition of EntrySearch, because deleting an incomplete type
// would not run the destructor of its reader.
void EntrySearchDeleter::operator()(EntrySearch* search) const { delete search; }

// --- Dates ------------------------------------------------------------------------

void FileTimeToDateTime(int64_t fileTime, DateTimeParts& out)
{
    HostCivilTime civil;
    // The result is cleared before the conversion is tried, so a file time that can't be converted
    // leaves cleared parts and not the caller's old values.
    out = DateTimeParts {};
    if (!HostCivilTimeOf(fileTime, true, civil))
        return;
    out.year = civil.year;
    out.month = civil.month;
    out.day = civil.day;
    out.hour = civil.hour;
    out.minute = civil.minute;
    out.second = civil.second;
}

// Reads the parts as local time. mktime also normalises values out of range: 30 February 2023
// becomes 2 March 2023. With null parts or a failed conversion, out keeps its old value.
bool DateTimeToFileTime(const DateTimeParts* parts, int64_t& out)
{
    if (parts == nullptr)
        return false;
    struct tm civil {};
    civil.tm_year = parts->year - 1900;
    civil.tm_mon = parts->month - 1;
    civil.tm_mday = parts->day;
    civil.tm_hour = parts->hour;
    civil.tm_min = parts->minute;
    civil.tm_sec = parts->second;
    // A negative value makes mktime work out for itself whether daylight saving time applies on
    // that date.
    civil.tm_isdst = -1;
    // mktime's answer -1 is also a real time, one second before the start of 1970. Clearing errno
    // first lets the test below tell that time from a failure.
    errno = 0;
    const time_t seconds = ::mktime(&civil);
    if (seconds == time_t(-1) && errno != 0)
        return false;
    out = (int64_t(seconds) + kSecondsFrom1601To1970) * kFileTimeUnitsPerSecond;
    return true;
}

// --- Files and folders ------------------------------------------------------------

int16_t FindFirstEntry(const std::string& folder, bool foldersOnly, std::string& name, EntrySearchHandle& search,
                       bool& found)
{
    found = false;
    // A search still open in the caller's handle is closed first, so after a failed open the
    // handle is empty and FindNextEntry answers false.
    search.reset();
    EntrySearchHandle s(new EntrySearch);
    s->foldersOnly = foldersOnly;
    if (s->reader.Open(folder) != 0)
        return kServiceFileNotFound;
    search = std::move(s);
    // A folder that opens but holds no matching entry still gives kServiceOK. Then found is false,
    // and FindNextEntry has already released the search.
    found = FindNextEntry(search, name);
    return kServiceOK;
}

// Steps on to the next entry of the wanted kind. Reaching the end releases the search, so further
// calls with the same handle just answer false.
bool FindNextEntry(EntrySearchHandle& search, std::string& name)
{
    if (!search)
        return false;
    HostFolderEntry entry;
    while (search->reader.Next(entry)) {
        // The test is for equality: with foldersOnly set, files are skipped, and without it
        // folders are skipped. The two kinds are never mixed in one search.
        if (entry.isFolder == search->foldersOnly) {
            name = entry.name;
            return true;
        }
    }
    search.reset();
    return false;
}

int16_t GetDocumentSize(const std::string& path, double& size)
{
    size = 0;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return kServiceFileNotFound;
    // A double holds each whole number up to 2^53 exactly, so sizes far beyond 32 bits lose
    // nothing.
    size = double(info.st_size);
    return kServiceOK;
}

// On failure both results keep the values the caller passed in, as nothing is written before the
// times have been read.
int16_t GetDocumentTimes(const std::string& path, DateTimeParts& created, DateTimeParts& modified)
{
    HostFileTimes times;
    if (HostGetFileTimes(path, times) != 0)
        return kServiceFileNotFound;
    FileTimeToDateTime(times.creation, created);
    FileTimeToDateTime(times.modification, modified);
    return kServiceOK;
}

// Only the modification date is used; the creation date is accepted and ignored. The file must
// exist and be writable even when there is no date to set.
int16_t SetDocumentTimes(const std::string& path, const DateTimeParts*, const DateTimeParts* modified)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || ::access(path.c_str(), W_OK) != 0)
        return kServiceFileNotFound;
    int64_t fileTime = 0;
    // A null or unconvertible date counts as nothing to change, so the call succeeds and the file
    // keeps its times.
    if (!DateTimeToFileTime(modified, fileTime))
        return kServiceOK;
    struct timespec both[2];
    // Undoes the scaling of DateTimeToFileTime to get Unix seconds back. The first element is the
    // access time and the second the modification time; both get the same whole second.
    both[0].tv_sec = time_t(fileTime / kFileTimeUnitsPerSecond - kSecondsFrom1601To1970);
    both[0].tv_nsec = 0;
    both[1] = both[0];
    // A failing change is not reported, as the file did open.
    (void)::utimensat(AT_FDCWD, path.c_str(), both, 0);
    return kServiceOK;
}

int16_t GetDocumentFlags(const std::string& path, bool& locked, bool& hidden)
{
    locked = hidden = false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return kServiceFileNotFound;
    // Locked means that nobody has the write bit: mode 0444 is locked, while 0464 is not, because
    // the group may still write. The bits are read as they stand, whoever runs the program.
    locked = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    HostReadHidden(path, hidden);
    return kServiceOK;
}

int16_t SetDocumentHidden(const std::string& path, bool on)
{
    bool locked = false, hidden = false;
    if (GetDocumentFlags(path, locked, hidden) != kServiceOK)
        return kServiceFileNotFound;
    // Nothing is written when the state is already right, which also keeps the change counter
    // still.
    if (hidden == on)
        return kServiceOK;
    ++gFlagChanges;
    // A failing change is not reported (the attributes were read).
    (void)HostWriteHidden(path, on);
    return kServiceOK;
}

int16_t SetDocumentLocked(const std::string& path, bool on)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return kServiceFileNotFound;
    const bool locked = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (locked == on)
        return kServiceOK;
    ++gFlagChanges;
    // Keeps all the permission bits, including set-user-ID and sticky, so that chmod changes only
    // the write bits.
    mode_t mode = info.st_mode & 07777;
    // Locking takes away all three write bits, so 0644 becomes 0444. Unlocking gives the owner the
    // write bit and the others only what the umask leaves them: with umask 022, 0444 becomes 0644,
    // and with 002 it becomes 0664. The write bits from before the lock are not remembered.
    if (on)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= mode_t(S_IWUSR) | (mode_t(S_IWGRP | S_IWOTH) & ~mode_t(HostUmask()));
    (void)::chmod(path.c_str(), mode);
    return kServiceOK;
}

int32_t DocumentFlagChangeCount() { return gFlagChanges; }

// Copies one regular file, with each failure reported as kServiceFileNotFound. A symbolic link as
// the source is followed, so the file it points to is what gets copied.
int16_t CopyDocument(const std::string& source, const std::string& destination, bool overwrite)
{
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return kServiceFileNotFound;
    struct stat target {};
    // lstat looks at the link itself, so even a link that points nowhere counts as an existing
    // destination. A folder is refused even when overwriting is allowed.
    if (::lstat(destination.c_str(), &target) == 0 && (!overwrite || S_ISDIR(target.st_mode)))
        return kServiceFileNotFound;
    int in = -1;
    if (HostOpenRegularFile(source, O_RDONLY, in) != 0)
        return kServiceFileNotFound;
    // ReplaceFileSafely gets a writer that fills the descriptor it is handed and returns 0 or an
    // errno value. The source descriptor is captured by value and is closed only after the whole
    // replacement has ended, on success and failure alike.
    const int rc = ReplaceFileSafely(
        destination,
        [in](int out) {
            char block[kCopyBlock];
            for (;;) {
                const ssize_t got = ::read(in, block, sizeof block);
                // A signal can interrupt a read before any byte has arrived. That is no error, so
                // the read is simply repeated.
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    return errno;
                if (got == 0)
                    return 0;
                // Only the bytes actually read are written, as read may return less than a full
                // block, and does so at the end of most files.
                if (const int err = HostWriteAll(out, block, size_t(got)))
                    return err;
                // A long copy lets the other processes run between its blocks.
                if (CurrentProcessNumber() > 0)
                    YieldProcess();
            }
        },
        info.st_mode & 0777);
    ::close(in);
    return rc == 0 ? kServiceOK : kServiceFileNotFound;
}

// Renames where it can and copies where it must. An existing destination is refused on both ways.
int16_t MoveDocument(const std::string& source, const std::string& destination)
{
    struct stat info {};
    // lstat keeps a symbolic link a link: the rename moves the link and not its target, and a link
    // pointing nowhere can be moved too.
    if (::lstat(source.c_str(), &info) != 0)
        return kServiceFileNotFound;
    const int rc = HostRenameNoReplace(source, destination);
    if (rc == 0)
        return kServiceOK;
    // EXDEV means that source and destination lie on different file systems, where a rename can't
    // work. Only a regular file then goes on to be copied; folders and links are refused.
    if (rc != EXDEV || !S_ISREG(info.st_mode))
        return kServiceFileNotFound;
    if (CopyDocument(source, destination, false) != kServiceOK)
        return kServiceFileNotFound;
    // If the source can't be removed, the new copy is taken away again, so the failed move does
    // not leave the document in two places.
    if (::unlink(source.c_str()) != 0) {
        ::unlink(destination.c_str());
        return kServiceFileNotFound;
    }
    return kServiceOK;
}

// --- Volumes ----------------------------------------------------------------------

std::vector<std::string> MountedVolumes()
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    FILE* table = ::setmntent("/proc/self/mounts", "r");
    if (table == nullptr)
        return out;
    struct mntent entry {};
    char buffer[4096];
    while (::getmntent_r(table, &entry, buffer, sizeof buffer) != nullptr) {
        // The strings of the entry live in the buffer, which the next getmntent_r call overwrites,
        // so the path is copied at once.
        const std::string point = entry.mnt_dir;
        if (seen.count(point))
            continue;
        // Pseudo file systems hold no storage: they have no blocks.
        struct statvfs fs {};
        if (::statvfs(point.c_str(), &fs) != 0 || fs.f_blocks == 0)
            continue;
        // A mount point is noted only when it is listed, so each path appears once, in the order
        // of the mount table.
        seen.insert(point);
        out.push_back(point);
    }
    ::endmntent(table);
    return out;
}

// Any existing folder passes this test; it need not be a mount point.
bool IsVolumeUsable(const std::string& volume)
{
    struct stat info {};
    return !volume.empty() && ::stat(volume.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int16_t GetVolumeSpace(const std::string& volume, double& total, double& free)
{
    total = free = 0;
    struct statvfs fs {};
    if (volume.empty())
        return kServiceNoVolume;
    if (::statvfs(volume.c_str(), &fs) == 0) {
        // Sizes are counted in fragments of f_frsize bytes: 1000 blocks of 4096 bytes give
        // 4096000. The factors become doubles before they are multiplied, so the product can't
        // wrap.
        total = double(fs.f_blocks) * double(fs.f_frsize);
        // f_bavail counts the blocks an ordinary user may fill, which can be fewer than the free
        // ones. Total minus free therefore includes any space kept for the superuser.
        free = double(fs.f_bavail) * double(fs.f_frsize);
        return kServiceOK;
    }
    // Tells a volume that exists but can't be reached now from one that isn't there. In each case
    // total and free stay 0.
    switch (errno) {
    case ENOMEDIUM:
        return kServiceOK;  // a drive without its medium: nothing on it
    case EACCES: case EIO: case ENOTCONN: case EHOSTDOWN: case EHOSTUNREACH: case ETIMEDOUT: case ESTALE:
    case ENETUNREACH:
        return kServiceNotReady;
    default:
        return kServiceNoVolume;
    }
}

// --- Folders, names and the program -----------------------------------------------

// The system has no folder of its own that holds it: "".
std::string GetWindowsFolder() { return std::string(); }

// Takes the temporary folder of the host layer, then TMPDIR if it is an absolute path, then /tmp.
// The result always ends with a slash, so a file name can be appended directly.
std::string GetTemporaryFolderPath()
{
    std::string folder = GetTemporaryFolder();
    if (folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        folder = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    }
    return WithSlash(folder);
}

std::string GetProgramPath() { return HostProgramFile(); }

std::string GetMachineName()
{
    // gethostname need not end a cut-off name with a zero. The array starts zeroed and its last
    // byte is not offered to the call, so the text always ends inside it.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

std::string GetLoggedUserName()
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // A user without an entry is no error for getpwuid_r: it returns 0 and leaves found null, so
    // both are tested. The name lies in the local buffer and is copied into the returned string.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr)
        return std::string();
    return found->pw_name != nullptr ? found->pw_name : "";
}

// Gives the folder with a closing slash, or "" when the kind is unknown or its folder does not
// exist. Callers must expect "" for any kind.
std::string SystemFolderOfKind(int32_t kind)
{
    auto existing = [](const std::string& path) {
        struct stat info {};
        return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? WithSlash(path)
                                                                                          : std::string();
    };
    // Drops closing slashes first, as otherwise the last part would be empty: "/opt/app/bin/"
    // becomes "/opt/app/bin" and gives "/opt/app/". The root stays "/", and a path without a slash
    // gives "".
    auto parentOf = [](std::string path) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    };
    switch (kind) {
    case 0: return GetWindowsFolder();
    case 1: {
        // The user's own font folder goes first; the shared one serves only when that does not
        // exist.
        const std::string own = existing(HostDataHome() + "/fonts");
        return own.empty() ? existing("/usr/share/fonts") : own;
    }
    case 2: return existing("/home");
    case 3: return existing(HostHomeFolder());
    case 4: return existing("/etc/xdg/autostart");
    case 5: return existing(HostAutostartFolder());
    case 8: return existing("/usr/share/applications");
    case 9: return existing(HostDataHome() + "/applications");
    case 14: return std::string();
    case 15: {
        const char* home = std::getenv("HOME");
        // The string returned by HostHomeFolder() lives until the whole expression ends, so its
        // c_str() is still valid while the path is built.
        return existing(std::string(home != nullptr ? home : HostHomeFolder().c_str()) + "/Desktop");
    }
    case 16: return existing(parentOf(HostProgramFolder()));
    default: return std::string();
    }
}

std::string GetProgramFileName()
{
    // Worked out on the first call and kept for the run of the program.
    static const std::string name = [] {
        const std::string path = HostProgramFile();
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }();
    return name;
}

std::string PathFromDisplayName(const std::string& display)
{
    std::string path = display;
    if (path.compare(0, 7, "file://") == 0) {
        // "file://host/path": the host part goes; %XX escapes are decoded.
        const size_t start = path.find('/', 7);
        if (start == std::string::npos)
            return std::string();
        std::string decoded;
        for (size_t i = start; i < path.size(); ++i) {
            // Both characters after the % must exist and be hexadecimal digits, so stoi can't
            // throw here. Anything else, such as the % in "100%", is copied unchanged.
            if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
                decoded += char(std::stoi(path.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                decoded += path[i];
            }
        }
        path = decoded;
    }
    struct stat info {};
    // An escape %00 puts a zero into the decoded string. stat would stop at it and check a shorter
    // path than the one returned, so such a path is refused.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0)
        return std::string();
    return S_ISDIR(info.st_mode) ? WithSlash(path) : path;
}

// Draws a plain folder or page as a square picture; the kind of file makes no difference. The
// caller owns the returned handle, and null means a missing file or a failed step.
Handle FileIconPicture(const std::string& path, int32_t size)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return nullptr;
    // A size of 0 or less gives the standard 32 pixels, and anything above 256 is cut to 256.
    const int32_t s = size <= 0 ? 32 : std::min<int32_t>(size, 256);
    VOffscreenPainter painter(s, s, 32);
    if (!painter.GetDC())
        return nullptr;
    painter.SetBackRGB(255, 255, 255);
    painter.EraseRect(0, 0, s, s);
    painter.SetLineRGB(0, 0, 0);
    // The shapes are laid out on a grid of 16 by 16 and scaled with whole-number division: at size
    // 32, at(3) is 6, and at size 20 it is 60 / 16 = 3.
    const auto at = [s](int32_t sixteenths) { return sixteenths * s / 16; };
    if (S_ISDIR(info.st_mode)) {
        // A folder: its tab, then its body.
        painter.SetFillRGB(0xE8, 0xC0, 0x50);
        painter.FillAndFrameRect(at(1), at(3), at(6), at(2) + 1);
        painter.FillAndFrameRect(at(1), at(4), at(14), at(10));
    } else {
        // A page with its corner turned down.
        VPolygon page;
        page.AddPoint(at(3), at(1));
        page.AddPoint(at(10), at(1));
        page.AddPoint(at(13), at(4));
        page.AddPoint(at(13), at(15));
        page.AddPoint(at(3), at(15));
        page.AddPoint(at(3), at(1));
        painter.SetFillRGB(255, 255, 255);
        painter.FillAndFramePolygon(page);
        painter.DrawLine(at(10), at(1), at(10), at(4));
        painter.DrawLine(at(10), at(4), at(13), at(4));
    }
    VPictData* pict = painter.MakePict();
    if (pict == nullptr)
        return nullptr;
    // The handle is detached before its wrapper is deleted, so that the picture outlives the
    // wrapper and passes to the caller.
    Handle picture = pict->DetachHandle();
    delete pict;
    if (picture == nullptr)
        return nullptr;
    // The picture value's trailer: offsets and display mode, all 0.
    const int32_t bytes = TbHandleGetSize(picture);
    TbHandleSetSize(picture, bytes + 6);
    // The size is read back to learn whether the handle really grew. Without that check the memset
    // below could write past its end.
    if (TbHandleGetSize(picture) != bytes + 6) {
        TbHandleDispose(picture);
        return nullptr;
    }
    // The handle is dereferenced only here, after the resize, because growing a handle may move
    // its block.
    std::memset(*picture + bytes, 0, 6);
    return picture;
}

// --- Screen and input -------------------------------------------------------------

int32_t GetFullScreenWidth() { return HostDisplayWorkArea(HostRect {}).Width(); }
int32_t GetFullScreenHeight() { return HostDisplayWorkArea(HostRect {}).Height(); }

int16_t GetMouseButtons()
{
    // The window layer reports the buttons as the user uses them (a swap already made).
    int16_t buttons = 0;
    // The result is a sum: 1 for the left button, 2 for the right, 3 for both and 0 for none.
    if (HostInputIsKeyDown(kHostKeyLeftButton))
        buttons = int16_t(buttons + 1);
    if (HostInputIsKeyDown(kHostKeyRightButton))
        buttons = int16_t(buttons + 2);
    return buttons;
}

int16_t GetCapsLockState() { return HostInputIsLockOn(kHostKeyCapsLock) ? 1 : 0; }

int32_t GetProcessorType()
{
#if defined(__x86_64__)
    // This value is decimal, while the ARM one below is written in hexadecimal and equals 43620.
    return 8664;
#elif defined(__aarch64__)
    return 0xAA64;
#else
    return 0;
#endif
}

// --- Libraries, memory and the system family --------------------------------------

void* LoadLibraryQuiet(const std::string& path)
{
    std::string reason;
    return LoadLibrarySafely(path, reason);
}

void* LoadLibraryByPName(ConstStringPtr name)
{
    // The name is a Pascal string: its first byte holds the length and the text follows without a
    // closing zero.
    if (name == nullptr || name[0] == 0)
        return nullptr;
    return LoadLibraryQuiet(TbMacRomanToUtf8(name + 1, name[0]));
}

void* GetLibraryProc(void* library, const char* name)
{
    return library != nullptr && name != nullptr ? LibrarySymbol(library, name) : nullptr;
}

int32_t GetPageSize()
{
    static int32_t page = 0;
    // Asked of the system once and then kept. If the system gives no positive size, 4096 is used.
    if (page == 0) {
        const long size = ::sysconf(_SC_PAGESIZE);
        page = size > 0 ? int32_t(size) : 4096;
    }
    return page;
}

// Blocks from here go back through FreeBlock, which accepts null. They must not be mixed with
// CommitMemory's, which are mapped pages and not toolbox pointers.
void* NewBlock(int32_t size) { return size > 0 ? static_cast<void*>(TbPtrNew(size)) : nullptr; }

void FreeBlock(void* block)
{
    if (block != nullptr)
        TbPtrDispose(static_cast<Ptr>(block));
}

// Maps fresh private pages, which the system fills with zeros. The caller must keep the size,
// since ReleaseMemory needs it to unmap the whole range.
void* CommitMemory(size_t size)
{
    if (size == 0)
        return nullptr;
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return address == MAP_FAILED ? nullptr : address;
}

void ReleaseMemory(void* address, size_t size)
{
    if (address != nullptr && size > 0)
        ::munmap(address, size);
}

// The family tests answer as the newer family does.
bool IsWindows9x() { return false; }
bool IsOldWindows() { return false; }
bool CanCreateDisplayContexts() { return true; }

// --- Sound ------------------------------------------------------------------------

namespace {

constexpr size_t kSampledSoundHeader = 42;
constexpr uint16_t kBufferCommandWithOffset = 0x8051;

// Sound resources store their numbers with the high byte first: the bytes 0x80 0x51 give 0x8051 on
// any processor.
uint16_t Word(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

}  // namespace

// Accepts one layout only, with fields at fixed places: format at 0, number of data formats at 2,
// data type at 4, number of commands at 10, the command at 12. On false, samples is empty and rate
// is 0. The size must exceed the header, so success means at least one sample.
bool DecodeSampledSound(const uint8_t* bytes, size_t size, std::vector<uint8_t>& samples, int32_t& rate)
{
    samples.clear();
    rate = 0;
    // Format 1, one data format, sampled sound (5), one command: a buffer command
    // whose sound header follows.
    if (bytes == nullptr || size <= kSampledSoundHeader || Word(bytes) != 1 || Word(bytes + 2) != 1 ||
        Word(bytes + 4) != 5 || Word(bytes + 10) != 1 || Word(bytes + 12) != kBufferCommandWithOffset)
        return false;
    // The rate is a fixed-point number with 16 bits on each side of the point, and only its whole
    // part is read: 0x56EE8BA3, about 22254.5, gives 0x56EE = 22254.
    rate = Word(bytes + 28);
    if (rate == 0)
        return false;
    samples.assign(bytes + kSampledSoundHeader, bytes + size);
    return true;
}

// A sound resource of that name goes before a file. Once such a resource is found no file is
// tried, even if it can't be decoded. Failures are silent.
void PlaySoundByName(ConstStringPtr name, bool wait)
{
    if (name == nullptr || name[0] == 0)
        return;
    bool playing = false;
    if (Handle sound = TbResourceGetByName(MakeOSType('s', 'n', 'd', ' '), name)) {
        std::vector<uint8_t> samples;
        int32_t rate = 0;
        const size_t size = size_t(TbHandleGetSize(sound));
        if (*sound != nullptr &&
            DecodeSampledSound(reinterpret_cast<const uint8_t*>(*sound), size, samples, rate))
            playing = HostAudioPlaySamples(samples.data(), samples.size(), rate);
        // Any other sound resource is left unplayed.
    } else {
        std::string path;
        if (ToNativePath(TbMacRomanToUtf8(name + 1, name[0]), path) == 0)
            playing = HostAudioPlayWavFile(path);
    }
    // Waiting makes sense only for a sound that was started here; otherwise the loop could wait
    // for one that was already playing.
    if (!playing || !wait)
        return;
    // The other processes run while this one waits for the end.
    while (HostAudioBusy()) {
        // Outside a numbered process a short sleep takes the place of the yield, so that the loop
        // does not keep the processor busy.
        if (CurrentProcessNumber() > 0)
            YieldProcess();
        else
            ::usleep(2000);
    }
}

void StopSound() { HostAudioStop(); }

void CloseSoundDevice() { HostAudioClose(false); }

// --- Menus and dialogs ------------------------------------------------------------

namespace {

struct HiddenBar {
    bool hidden = false;
    TbMenuList* shown = nullptr;  // the list the bar showed
    TbMenuList* empty = nullptr;  // current while hidden
};
HiddenBar gHiddenBar;

// The whole text must be a number that fits: "12" gives 12, while "", "12a", " 3" and an
// overflowing number give 0. The dialog counts rows from 1, so 0 can stand for no row.
int32_t WholeOf(const std::string& text)
{
    int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && p == end ? value : 0;
}

class ADialChooseFromList : public ADial7Q {
public:
    ADialChooseFromList(const std::vector<std::string>& entries, std::string title)
        : ADial7Q("ChooseFromList"), fEntries(entries), fTitle(std::move(title))
    {
    }
    void OnBeforeOpen() override
    {
        DialogVariables& v = Variables();
        std::string rows;
        // Rows are parted by a carriage return, with none before the first or after the last.
        for (size_t k = 0; k < fEntries.size(); ++k)
            rows += (k ? "\r" : "") + fEntries[k];
        v["tTitle"] = fTitle;
        v["tItems"] = rows;
        // The first row starts out chosen. An empty list has no row to choose, so bOK is switched
        // off as well.
        v["xItems"] = fEntries.empty() ? "0" : "1";
        v["xDouble"] = "0";
        EnableVariable("bOK", !fEntries.empty());
    }
    // A valid row in xDouble is taken whatever object sent the event; a row in xItems counts only
    // with bOK. With five entries, xDouble "3" ends the dialog with 3, while xDouble "0", bOK and
    // xItems "2" end it with 2. Otherwise the dialog stays open.
    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool* ended) override
    {
        if (flag)
            return 0;
        DialogVariables& v = Variables();
        const int32_t twice = WholeOf(v["xDouble"]);
        const int32_t chosen = WholeOf(v["xItems"]);
        if (Valid(twice))
            fChosen = twice;
        else if (object == "bOK" && Valid(chosen))
            fChosen = chosen;
        // Cleared after each event handled here, so that an old value is not taken for a new
        // choice at the next one.
        v["xDouble"] = "0";
        *ended = fChosen != 0;
        return fChosen;
    }
    int32_t Chosen() const { return fChosen; }

private:
    // The lower bound is tested first, as a negative row cast to size_t would become a huge
    // number.
    bool Valid(int32_t row) const { return row >= 1 && size_t(row) <= fEntries.size(); }

    // A reference and not a copy: the caller's vector must live as long as the dialog.
    // ChooseFromListDialog keeps to this, since both last until it returns.
    const std::vector<std::string>& fEntries;
    std::string fTitle;
    int32_t fChosen = 0;
};

}  // namespace

namespace {

// The frame's tool bar goes and lays itself out again over the menus as they are now
// (a tool bar of the menus' buttons follows them); only process 1 touches it.
constexpr uint32_t kChangeToolBar = 0x43485442; // 'CHTB'
constexpr uint32_t kToolBarRemove = 2, kToolBarLayOut = 0;

void RemoveToolBar() { PostApplicationEvent(1, kChangeToolBar, kToolBarRemove); }
void LayOutToolBar() { PostApplicationEvent(1, kChangeToolBar, kToolBarLayOut); }

} // namespace

void HideMenuBar()
{
    // A second call must do nothing. It would otherwise save the empty list as the one to restore,
    // and the real menus would be lost.
    if (gHiddenBar.hidden)
        return;
    RemoveToolBar();
    TbMenuList* empty = TbMenuListNew();
    if (empty == nullptr)
        return;
    // The current list is noted before it is replaced, as this is the only record ShowMenuBar has
    // to go by.
    gHiddenBar.shown = TbMenuBarGetCurrent();
    gHiddenBar.empty = empty;
    gHiddenBar.hidden = true;
    TbMenuBarSetCurrent(empty);
    TbMenuBarInvalidate();
    LayOutToolBar();
}

void ShowMenuBar()
{
    if (!gHiddenBar.hidden)
        return;
    RemoveToolBar();
    // A list disposed meanwhile is refused: the layer's own list shows then.
    TbMenuBarSetCurrent(gHiddenBar.shown);
    // The empty list is disposed only after another one has been made current, so that the bar
    // does not point to a list that is gone.
    TbMenuListDispose(gHiddenBar.empty);
    gHiddenBar = HiddenBar {};
    TbMenuBarInvalidate();
    LayOutToolBar();
}

bool MenuBarHidden() { return gHiddenBar.hidden; }

// The window parameter may be null when only the part is wanted. Otherwise it is written each
// time, with null if the toolbox names no window.
int16_t FindWindowAtPoint(TbPoint point, TbWindow** window)
{
    TbWindow* found = nullptr;
    const int16_t part = TbWindowFindAtPoint(point, &found);
    if (window != nullptr)
        *window = found;
    return part;
}

namespace {

// The place a maximised window goes back to, by window id.
std::map<uint32_t, TbRect>& NormalRects()
{
    static std::map<uint32_t, TbRect> rects;
    return rects;
}

// Moves and resizes only where something differs, so a window already in place is left alone. The
// move comes first, and the size is then compared with the bounds as they are after it.
void PlaceWindow(TbWindow* w, const TbRect& r)
{
    if (r.left != w->bounds.left || r.top != w->bounds.top)
        TbWindowMove(w, r.left, r.top, false);
    const int16_t width = int16_t(r.right - r.left), height = int16_t(r.bottom - r.top);
    if (width != w->bounds.right - w->bounds.left || height != w->bounds.bottom - w->bounds.top)
        TbWindowResize(w, width, height, true);
}

}  // namespace

// Returns the state from before the call, or 0 for no window or one without a zoom box. Asking for
// the state the window already has changes nothing.
int16_t SetWindowZoomState(TbWindow* w, int16_t state)
{
    if (w == nullptr || !w->zoomBox)
        return 0;
    const int16_t previous = w->zoomed ? kZoomStateWasMaximized : kZoomStateNormal;
    if (state == kZoomStateMaximized && !w->zoomed) {
        const TbRect desk = TbDesktopRect();
        int32_t maxW = 32767, maxH = 32767;
        if (const ProcessWindowEntry* entry = GetProcessWindowEntry(w, false)) {
            maxW = entry->maxWidth;
            maxH = entry->maxHeight;
        }
        const int16_t top = int16_t(desk.top + kTbTitleBarHeight);
        const int16_t width = int16_t(std::clamp<int32_t>(desk.right - desk.left, 1, std::max(1, maxW)));
        // std::clamp needs a lower bound no greater than the upper one, so a maximum of 0 or less
        // is raised to 1. With a desktop 1920 wide and a maxWidth of 800, the window becomes 800
        // wide at the desktop's left edge.
        const int16_t height = int16_t(std::clamp<int32_t>(desk.bottom - top, 1, std::max(1, maxH)));
        // Saved before PlaceWindow changes the bounds; afterwards the place to go back to would be
        // lost.
        NormalRects()[w->id] = w->bounds;
        PlaceWindow(w, TbRect{top, desk.left, int16_t(top + height), int16_t(desk.left + width)});
        w->zoomed = true;
    } else if (state != kZoomStateMaximized && w->zoomed) {
        const auto it = NormalRects().find(w->id);
        if (it != NormalRects().end()) {
            // The rectangle is copied out before the erase, which makes the iterator invalid.
            const TbRect normal = it->second;
            NormalRects().erase(it);
            PlaceWindow(w, normal);
        }
        w->zoomed = false;
    }
    return previous;
}

// Shifts the given rectangle by the distance from the maximised corner to the saved one and keeps
// its width and height. If the window is at left 0, top 20 and was at left 100, top 80, everything
// moves 100 right and 60 down. For a window that isn't maximised the rectangle stays as passed.
void GetWindowNormalRect(TbWindow* w, TbRect& rect)
{
    if (w == nullptr || !w->zoomed)
        return;
    const auto it = NormalRects().find(w->id);
    if (it == NormalRects().end())
        return;
    const int16_t dh = int16_t(it->second.left - w->bounds.left), dv = int16_t(it->second.top - w->bounds.top);
    rect = TbRect{int16_t(rect.top + dv), int16_t(rect.left + dh), int16_t(rect.bottom + dv), int16_t(rect.right + dh)};
}

bool StartWindowDrag(TbWindow* w)
{
    if (w == nullptr)
        return false;
    TbPoint start{};
    TbMouseGetGlobal(&start);
    const uint32_t offset = TbDragFollowMouseWithin(start, TbWindowDragRegion(w));
    // The aborted value has to be caught before the offset is split, or it would be taken for a
    // distance. An offset of 0 means that the window stays put, which is also answered with false.
    if (offset == kTbDragAborted || offset == 0)
        return false;
    // The low half holds the horizontal and the high half the vertical distance, both signed:
    // 0xFFFB000A means 10 to the right and 5 up.
    const int16_t dh = int16_t(offset & 0xFFFF), dv = int16_t(offset >> 16);
    TbWindowMove(w, int16_t(w->bounds.left + dh), int16_t(w->bounds.top + dv), false);
    return true;
}

// Takes a point in the window's own coordinates, vertical first, and posts a press and a release
// there. The events only join the queue, so the click takes effect when they are fetched later.
void SendClickToControl(TbControl* control, int16_t v, int16_t h)
{
    if (control == nullptr || control->window == nullptr)
        return;
    const TbWindow* w = control->window;
    TbEventRecord press{};
    press.what = kEventMouseDown;
    // Turns local into global coordinates by taking off the port's origin and adding the window's
    // place. With portRect.top 50 and bounds.top 100, v = 65 becomes 115.
    press.where = TbPoint{int16_t(v - w->port.portRect.top + w->bounds.top),
                          int16_t(h - w->port.portRect.left + w->bounds.left)};
    TbEventPostRecord(press);
    TbEventRecord release = press;
    release.what = kEventMouseUp;
    TbEventPostRecord(release);
}

// True means that a click on the middle of the control was posted, not that it was already
// handled. A control with hilite 255 gets no click.
bool PressButton(TbControl* control)
{
    if (control == nullptr || control->hilite == 255)
        return false;
    // Shown pressed while it is drawn once; the click that follows is what counts.
    TbControlSetHilite(control, kTbPartButton);
    TbControlSetHilite(control, 0);
    SendClickToControl(control, int16_t((control->rect.top + control->rect.bottom) / 2),
                       int16_t((control->rect.left + control->rect.right) / 2));
    return true;
}

// Clicks each control of the front window whose title has the character right after an &, and
// returns how many clicks were posted. Case is ignored for ASCII letters only; bytes from 0x80 up
// must match exactly.
int32_t PressButtonByMnemonic(uint8_t character)
{
    TbWindow* front = TbWindowGetFront();
    if (front == nullptr)
        return 0;
    auto fold = [](uint8_t c) { return c < 0x80 ? uint8_t(std::toupper(c)) : c; };
    const uint8_t wanted = fold(character);
    int32_t pressed = 0;
    for (TbControl* control : TbWindowControls(front)) {
        const uint8_t* title = control->title;
        bool match = false;
        // title[0] is the length. Stopping one short of it keeps title[i + 1] inside the text, so
        // an & at the very end matches nothing. In "&Open" the match for "o" comes at i = 1.
        for (int i = 1; i < title[0] && !match; ++i)
            match = title[i] == '&' && fold(title[i + 1]) == wanted;
        if (match && PressButton(control))
            ++pressed;
    }
    return pressed;
}

namespace {

NativeWindowStyle gRequestedStyle;
bool gClipWorkaround = false;

constexpr int16_t kOptionNativeStyle = 86;
constexpr int16_t kOptionNativeFrame = 159;

// Reads two bytes in the processor's own order, or gives 0 when they don't lie fully inside the
// record. memcpy is used because the place need not be aligned for an int16_t.
int16_t RecordWord(const uint8_t* record, size_t size, size_t at)
{
    if (record == nullptr || at + 2 > size)
        return 0;
    int16_t v;
    std::memcpy(&v, record + at, 2);
    return v;
}

}  // namespace

// Picks the style from the word at 0 and, for some kinds, the one at 8. If nothing fits, set stays
// false and the caller must ignore the rest.
NativeWindowStyle NativeWindowStyleFor(const uint8_t* record, size_t size, uint8_t frontRegisteredValue)
{
    NativeWindowStyle s;
    if (record == nullptr || size < 2)
        return s;
    const int16_t kind = RecordWord(record, size, 0);
    const int16_t variant = RecordWord(record, size, 8);
    auto fill = [&s](uint32_t style, int16_t mode, uint16_t id, uint16_t a, uint16_t b, int16_t f0, int16_t f1,
                     uint8_t frame) {
        s.set = true;
        s.style = style;
        s.mode = mode;
        s.id = id;
        s.ids[0] = a;
        s.ids[1] = b;
        s.flags[0] = f0;
        s.flags[1] = f1;
        s.frame = frame;
    };
    switch (kind) {
    case 0:
        // The word at 8 ends at byte 10. A shorter record would read as variant 0, so the size is
        // tested along with the value.
        if (size >= 10 && variant == -42)
            fill(0x84CD0000u, 0, 64432, 64403, 64404, 0, 1, 0);
        break;
    case 1:
        // This kind also depends on the front window: its registered value must be at least 5.
        // SetNativeWindowStyle passes 0 when there is no front window, so the case then never
        // applies.
        if (size >= 10 && variant == 5 && frontRegisteredValue >= 5)
            fill(0x84C800C0u, 1, 64432, 64428, 64429, 0, 0, 0);
        break;
    case 3:
        if (size >= 10 && variant == 2)
            fill(0x44000000u, 0, 64432, 0, 0, 1, 0, 0);
        break;
    case 6: fill(0x84CD0000u, 0, 64432, 64403, 64404, 0, 1, 0); break;
    case 8: fill(0x80800000u, 0, 0, 64430, 64431, 1, 0, 1); break;
    default: break;
    }
    return s;
}

void SetNativeWindowStyle(const uint8_t* record, size_t size)
{
    TbWindow* front = TbWindowGetFront();
    const NativeWindowStyle s = NativeWindowStyleFor(record, size, front != nullptr ? GetRegisterValue(front) : 0);
    // A record that asks for no style leaves the earlier request in force.
    if (!s.set)
        return;
    gRequestedStyle = s;
    // The layer is given the address of the variable. It has to be the file-level one, filled in
    // beforehand, as the local s is gone after the return.
    TbLayerOption(kOptionNativeStyle, true, reinterpret_cast<intptr_t>(&gRequestedStyle));
    TbLayerOption(kOptionNativeFrame, true, s.frame);
}

const NativeWindowStyle& NativeWindowStyleRequested() { return gRequestedStyle; }

void ApplyPrintingSettings(bool start)
{
    // One method (1), whose clipping value is 1; with clipping 1 on the NT-like family
    // the work-around stays off, so the end has nothing to put back.
    if (start)
        gClipWorkaround = false;
}

bool PrintingClipWorkaroundOn() { return gClipWorkaround; }

namespace {

RGBColor ButtonFace()
{
    const gdi::COLORREF face = gdi::GetSysColor(gdi::COLOR_BTNFACE);
    // Widens 8 bits to 16 by repeating the byte: 0xC0 becomes 0xC0C0 and 0xFF becomes exactly
    // 0xFFFF. A COLORREF holds red in its lowest byte, then green, then blue.
    auto part = [](uint32_t byte) { return uint16_t(byte * 0x101); };
    return RGBColor{part(face & 0xFF), part((face >> 8) & 0xFF), part((face >> 16) & 0xFF)};
}

}  // namespace

void FlushGdi() { gdi::GdiFlush(); }

void UseButtonColors()
{
    TbBackColorSet(ButtonFace());
    TbForeColorSet(RGBColor{0, 0, 0});
}

// Sets black on white whatever the colours were before UseButtonColors. Code that draws in other
// colours must set them again after EraseRectWithButtonFace too.
void RestoreStandardColors()
{
    TbForeColorSet(RGBColor{0, 0, 0});
    TbBackColorSet(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
}

void EraseRectWithButtonFace(const TbRect& rect)
{
    UseButtonColors();
    TbRectErase(rect);
    RestoreStandardColors();
}

// Draws the bitmap with a marked colour exchanged for the button face, working on copies so that
// the source stays unchanged. Bitmaps of depth 16 are drawn as they are.
void ButtonFaceBitsHook(const TbBitMap& source, const TbBitMap* mask, const TbRect& sourceRect,
                        const TbRect& destRect, int16_t mode, TbRgnHandle maskRegion)
{
    TbDrawingRoutines standard;
    TbDrawingRoutinesDefault(&standard);
    const RGBColor face = ButtonFace();
    TbBitMap bits = source;
    // Both copies are declared out here because bits only points into them; they must live until
    // the drawing call at the end.
    std::vector<uint8_t> pixels;
    std::vector<RGBColor> colors;
    const int32_t rows = source.bounds.bottom - source.bounds.top;
    if (source.depth == 32 && source.baseAddr != nullptr && rows > 0 && source.rowBytes > 0) {
        pixels.assign(source.baseAddr, source.baseAddr + size_t(rows) * size_t(source.rowBytes));
        const uint32_t faceValue = (uint32_t(face.red >> 8) << 16) | (uint32_t(face.green >> 8) << 8) | (face.blue >> 8);
        // The width is limited to the pixels a row really holds, so a bounds rectangle wider than
        // rowBytes / 4 can't lead past the row.
        const int32_t columns = std::min<int32_t>(source.bounds.right - source.bounds.left, source.rowBytes / 4);
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < columns; ++x) {
                uint8_t* at = pixels.data() + size_t(y) * size_t(source.rowBytes) + size_t(x) * 4;
                uint32_t v;
                std::memcpy(&v, at, 4);
                // The top byte is left out of the comparison and kept in the result: with a face
                // of 0xC0C0C0, the pixel 0x80FF00FF becomes 0x80C0C0C0.
                if ((v & 0xFFFFFF) == 0xFF00FF) {
                    v = (v & 0xFF000000u) | faceValue;
                    std::memcpy(at, &v, 4);
                }
            }
        bits.baseAddr = pixels.data();
    } else if (source.depth != 16 && source.colors != nullptr && source.colorCount > 0) {
        colors.assign(source.colors, source.colors + source.colorCount);
        for (RGBColor& c : colors)
            if (c.red == 0xFFFF && c.blue == 0xFFFF && c.green != 0) {
                c = face;
                break;
            }
        bits.colors = colors.data();
    }
    standard.bits(bits, mask, sourceRect, destRect, mode, maskRegion);
}

namespace {

// Takes the last menu of the current list, whichever it is. With no menu in the list, as can be
// while HideMenuBar's list is current, the answer is null and the item functions below do nothing.
TbMenu* WindowListMenu()
{
    const int16_t count = TbMenuListCount(TbMenuBarGetCurrent());
    return count > 0 ? TbMenuAtIndex(count) : nullptr;
}

}  // namespace

void InsertWindowMenuItem(int16_t position, ConstStringPtr text, int32_t)
{
    TbMenu* menu = WindowListMenu();
    if (menu == nullptr)
        return;
    // The new item goes behind this one, and 0 puts it first. Positions out of range are pulled
    // in: 99 in a menu of 4 items appends item 5.
    const int16_t after = int16_t(std::clamp<int32_t>(position, 0, TbMenuItemCount(menu)));
    if (text == nullptr || text[0] == 0) {
        // An empty text stands for a separator. The \002 is the length byte of the Pascal string,
        // and "(-" is the item syntax for a disabled dividing line.
        TbMenuItemInsert(menu, reinterpret_cast<ConstStringPtr>("\002(-"), after);
        return;
    }
    // Inserted as a placeholder, then given its text literally: a title may hold the
    // characters the item syntax reads.
    TbMenuItemInsert(menu, reinterpret_cast<ConstStringPtr>("\001x"), after);
    TbMenuItemSetText(menu, int16_t(after + 1), text);
}

void DeleteWindowMenuItem(int16_t item)
{
    TbMenu* menu = WindowListMenu();
    // Items count from 1; a number outside the menu is ignored.
    if (menu != nullptr && item >= 1 && item <= TbMenuItemCount(menu))
        TbMenuItemDelete(menu, item);
}

int16_t CountWindowMenuItems()
{
    TbMenu* menu = WindowListMenu();
    return menu != nullptr ? TbMenuItemCount(menu) : 0;
}

// Turns a Pascal string from a string list into a C string. The result always ends with a zero and
// is cut if need be: a buffer of 10 takes at most 9 bytes of text.
void GetIndexedCString(char* buffer, size_t size, int16_t listId, int16_t item)
{
    if (buffer == nullptr || size == 0)
        return;
    Str255 text = {};
    TbStringListGetItem(text, listId, item);
    const size_t n = std::min<size_t>(text[0], size - 1);
    std::memcpy(buffer, text + 1, n);
    buffer[n] = 0;
}

// Packs two numbers into one: the number of entries in the high half, the chosen row in the low
// half. Choosing row 3 of 5 gives 5 * 65536 + 3 = 327683; leaving without a choice gives 327680.
int32_t ChooseFromListDialog(const std::vector<std::string>& entries, const std::string& title)
{
    // The limit of 0x7FFF keeps the shifted count within a positive int32_t.
    const int32_t count = int32_t(std::min<size_t>(entries.size(), 0x7FFF));
    ADialChooseFromList dialog(entries, title);
    dialog.Run();
    return (count << 16) + dialog.Chosen();
}
