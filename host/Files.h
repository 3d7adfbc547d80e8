// File and folder calls over POSIX that the framework's files, folders and the
// toolbox file references share: a rename that never replaces, the case-insensitive
// fallback lookup, the Mac type and creator record, share locks between openers,
// file times, lexical absolute paths, link resolution, folder listing and deletion of
// folder contents that never follows a symbolic link.
//
// Errors are errno values (0 for success) unless a function says otherwise.
//
// The Mac type and creator record: the extended attribute kAfpInfoAttribute of a file
// holds these 60 bytes:
//   offset  width  value
//        0      4  the bytes "AFP" and 0
//        4      4  version 0x00010000, little-endian
//        8      4  0
//       12      4  backup time 0x80000000 (never backed up), little-endian
//       16      4  file type, its four characters in reading order
//       20      4  creator, its four characters in reading order
//       24     24  0 (the rest of the finder information)
//       48      1  4
//       49     11  0
#pragma once

#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kAfpInfoAttribute = "user.7q.afpinfo";
inline constexpr size_t kAfpInfoSize = 60;

// Renames without ever replacing an existing target: EEXIST when `to` exists. Where
// the file system cannot rename that way, an existing target is still refused (a
// target made in the same instant by another program may then be replaced).
int HostRenameNoReplace(const std::string& from, const std::string& to);

// True when two names are equal with ASCII and Latin-1 letters folded to one case.
bool HostNamesEqualFolded(std::string_view a, std::string_view b);

// The case-insensitive fallback for opening an existing file whose exact name is
// missing: looks in the path's folder for names equal to its last component with case
// folded. Answers how many there are (0, 1 or 2 meaning two or more); with exactly one
// `found` is the path with that name. Only the last component is folded.
int HostFindFoldedMatch(const std::string& path, std::string& found);

// The type and creator record. Writing keeps the other bytes of an existing record.
// A file system that keeps no extended attributes answers ENOTSUP (EOPNOTSUPP).
int HostWriteAfpInfo(const std::string& path, uint32_t type, uint32_t creator);
// ENODATA when the file has no record (or one of another size).
int HostReadAfpInfo(const std::string& path, uint32_t& type, uint32_t& creator);
void HostMakeAfpInfo(uint8_t record[kAfpInfoSize], uint32_t type, uint32_t creator);

// The hidden mark beside it: a file is hidden when its name begins with "." or it
// carries the attribute. Setting the mark writes (or removes) the attribute only: the
// file keeps its name. 0 or an errno (ENOTSUP where attributes are not kept).
inline constexpr const char* kHiddenAttribute = "user.7q.hidden";
int HostReadHidden(const std::string& path, bool& hidden);
int HostWriteHidden(const std::string& path, bool hidden);

// How an opener shares a file with the other openers of our own processes (advisory
// open-file-description locks, so they also hold between two opens in one process):
// readers sharing reading coexist with each other, openers sharing reading and
// writing coexist with each other, and an exclusive opener coexists with nobody.
enum class HostShare {
    Read,      // reads; lets others read
    ReadWrite, // reads and writes; lets others read and write
    Exclusive, // writes (or reads and writes); lets others read only while not writing
};
// 0, or EAGAIN when another opener's share forbids it.
int HostShareLock(int fd, HostShare share);
// True when some opener holds any share lock on the file at `path`.
bool HostShareIsHeld(const std::string& path);

// Opens an existing file with `flags` (O_RDONLY, O_WRONLY or O_RDWR), close-on-exec
// and without becoming the controlling terminal. The open itself never waits (a FIFO
// without a writer would block forever). Only regular files and character devices
// (/dev/null, /dev/full) are files: EISDIR for a folder, ENODEV for a FIFO, a socket
// or a block device.
// 0 and the descriptor in `fd` (-1 on failure), or an errno.
int HostOpenRegularFile(const std::string& path, int flags, int& fd);

// Opens an existing regular file at the relative path inside `folder` (close-on-exec,
// not the controlling terminal) with a walk that never leaves the folder: a ".." above
// it, an absolute symbolic link or one leading outside fail the open (EXDEV or ELOOP),
// as does a system that cannot walk that way (ENOSYS). With `forReading` the file is
// open for reading, else only as a place (for its status). Anything but a regular file
// is ENODEV. 0, the descriptor, the size and the modification time (seconds since
// 1970, UTC), or an errno.
int HostOpenRegularFileBeneath(const std::string& folder, const std::string& relative, bool forReading, int& fd,
                               int64_t& size, int64_t& modified);

// Positioned transfers that go on until every byte moved (an interrupted call is
// retried). HostReadAt answers the bytes read, fewer only at the end of the file, or
// -1 with errno set; HostWriteAt answers true once every byte is written, false with
// errno set (ENOSPC for a full disk).
int64_t HostReadAt(int fd, int64_t offset, void* buffer, size_t count);
bool HostWriteAt(int fd, int64_t offset, const void* buffer, size_t count);

// A fault at the writes of files, for tests that make a disk fail: asked before each
// positioned write (HostWriteAt, and the resource files' own), an errno fails the
// write with it and 0 lets it go. An empty fault removes it.
using HostWriteFault = std::function<int(int fd, int64_t offset, size_t count)>;
void HostSetWriteFault(HostWriteFault fault);
// The errno the fault in place gives a write (0: none, or it lets it go).
int HostWriteFaultFor(int fd, int64_t offset, size_t count);

// The mode a database's files are made with, before the umask: 0644, and 0600 for a
// database whose structure keeps passwords.
inline constexpr unsigned kDatabaseFileMode = 0644;
inline constexpr unsigned kSecretDatabaseFileMode = 0600;
// The process's umask, read without changing it.
unsigned HostUmask();
// Gives a file no more than `mode` less the umask allows: bits are only ever taken
// away. 0 or an errno.
int HostRestrictFileMode(const std::string& path, unsigned mode);

// Creates a new file open for reading and writing (close-on-exec), mode 0666 less the
// umask. With `replace` an existing file is replaced only once the new one exists: it
// is made under a temporary name in the same folder and renamed over the old one, so
// a failure never loses the old file; the new file keeps the old one's permission
// bits. The new descriptor already holds an exclusive share lock.
// 0 and the descriptor in `fd`, or an errno; `replaceFailed` tells that the old file
// could not be replaced (it is busy or the rename failed) and is still there.
int HostCreateFile(const std::string& path, bool replace, int& fd, bool& replaceFailed);

// File times in 100-nanosecond units since 1601-01-01 UTC. Creation is the birth time
// where the file system keeps one, else the change time.
struct HostFileTimes {
    int64_t modification = 0;
    int64_t creation = 0;
    int64_t access = 0;
};
int HostGetFileTimes(const std::string& path, HostFileTimes& times);
// The civil UTC or local date and time of such a value.
struct HostCivilTime {
    int16_t year = 0, month = 0, day = 0;
    int16_t hour = 0, minute = 0, second = 0, millisecond = 0;
};
bool HostCivilTimeOf(int64_t fileTime, bool local, HostCivilTime& out);

// The absolute form of a path computed from its text (never by changing the current
// folder): a relative path is put after the current folder; "." and empty components
// go, ".." takes away the component before it (never above the root). No trailing
// "/" except for the root itself.
std::string HostAbsolutePath(std::string_view path);

// Follows a chain of symbolic links from `path` to the first thing that is not one,
// at most `maxDepth` links: 0 and the target in `target`, ELOOP past the depth, EINVAL
// when `path` is no link, or the errno of a failed read. Relative link texts are taken
// from the folder of the link. The target need not exist.
int HostResolveLinkChain(const std::string& path, int maxDepth, std::string& target);

// One item of a folder as listed: its name and what it is. A symbolic link counts as
// the kind of thing it points at; `isLink` tells that it is a link.
struct HostFolderEntry {
    std::string name;
    bool isFolder = false;
    bool isLink = false;
};
// Reads a folder one item at a time; "." and ".." are never delivered.
class HostFolderReader {
public:
    HostFolderReader() = default;
    ~HostFolderReader() { Close(); }
    HostFolderReader(const HostFolderReader&) = delete;
    HostFolderReader& operator=(const HostFolderReader&) = delete;

    int Open(const std::string& folder);
    bool Next(HostFolderEntry& entry);
    void Close();
    bool IsOpen() const { return fDir != nullptr; }

private:
    DIR* fDir = nullptr;
};

// True when the folder holds nothing but "." and ".."; false when it cannot be read.
bool HostFolderIsEmpty(const std::string& folder);

// What stopped HostDeleteContents.
enum class HostDeleteFailure {
    None,
    Missing,        // the folder does not exist, or is reached through a link
    File,           // a file (or link) could not be removed
    FolderNotEmpty, // a folder still holds something
    Folder,         // a folder could not be removed or opened
};
// Removes what a folder holds, relative to its descriptor, never following a symbolic
// link (a link is removed, its target stays): every file and link; every folder, with
// `recursive` after its own contents. The first failure stops the walk and is
// answered with its errno; what was removed before stays removed.
HostDeleteFailure HostDeleteContents(const std::string& folder, bool recursive, int& error);

// Starts the desktop's opener ("xdg-open") on a path, detached, without a shell. 0 or
// the errno of a failed start; what the opener then does is not awaited.
int HostOpenInDesktop(const std::string& path);
