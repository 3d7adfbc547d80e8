// Whole-file writes that never leave a half-written file, and the program's private
// folders for temporary and run-time files. Every writer of a whole file uses
// ReplaceFileSafely; every temporary file is made by CreatePrivateFile.
//
// Errors are errno values (0 for success), so that callers map them the way they map
// any other system error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

// Writes every byte, going on after short writes and interruptions. 0 or an errno.
int HostWriteAll(int fd, const void* data, size_t size);

// Fills a new file through its descriptor (open for writing, at offset 0) and answers
// 0, or an errno value to give up (the old file then stays as it was).
using FileWriter = std::function<int(int fd)>;

// Replaces the file at `path` as a whole:
// 1. the new content goes into a new temporary file in the same folder, made with
//    O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600 while it is being written;
// 2. it takes the old file's mode (and owner and group where they can be kept; when
//    they cannot, it keeps only the owner's bits), or `modeIfNew` less the umask for
//    a file that did not exist;
// 3. the file is synced, renamed over the old one, and the folder is synced.
// On any failure the temporary file is removed and the old file is untouched.
// A `path` whose last component is a symbolic link is refused (ELOOP) rather than
// written through or replaced; one that names a folder gives EISDIR.
int ReplaceFileSafely(const std::string& path, const FileWriter& writer, mode_t modeIfNew = 0644);
int ReplaceFileSafely(const std::string& path, const void* data, size_t size, mode_t modeIfNew = 0644);

// The same steps held open for a writer that writes in pieces: Begin makes the
// temporary file in the target's folder, Write appends (the first error sticks),
// Commit renames it over the target. Abandon, or the destructor without a Commit,
// removes the temporary file and the target stays as it was. 0 or an errno.
class HeldSafeFile {
public:
    HeldSafeFile() = default;
    ~HeldSafeFile();
    HeldSafeFile(const HeldSafeFile&) = delete;
    HeldSafeFile& operator=(const HeldSafeFile&) = delete;
    int Begin(const std::string& path, mode_t modeIfNew = 0644);
    int Write(const void* data, size_t size);
    int Commit();
    void Abandon();
    bool IsOpen() const { return fFile >= 0; }
    int Descriptor() const { return fFile; }

private:
    int fFile = -1, fLocked = -1, fFolder = -1;
    int fError = 0;
    std::string fTemp, fName;
    mode_t fMode = 0;
    bool fKeepOwner = false;
    uid_t fUid = 0;
    gid_t fGid = 0;
};

// Removes what safe writes cut short by a crash left in the folder (given open, as a
// descriptor): regular files of this user named as SafeFileTempName makes them and
// last modified before this program started. A running writer's file is younger. The
// first safe write into a folder in a run does this; later ones do not look again.
void RemoveStaleSafeFileTemps(int folderFd);
// Once per folder and run (the folder's device and inode tell it apart).
void RemoveStaleSafeFileTempsOnce(int folderFd);

// The name (in the same folder) of the temporary file for `name` with the given salt.
// For tests, which also fix the salt (0 goes back to a fresh random salt per try).
std::string SafeFileTempName(const std::string& name, uint64_t salt);
void SafeFileSetTempSaltForTesting(uint64_t salt);

enum class PrivateKind {
    Runtime,   // sockets, locks and other files that live while the program runs
    Temporary, // temporary files
};

// The program's private folder of that kind, made when missing: "7q" in the XDG
// runtime folder for Runtime when the system provides a usable one, else "7q/run" or
// "7q/tmp" in the XDG cache folder. The folder, and the cache folder's "7q", must be
// real folders owned by this user; the private folder must be closed to group and
// others (0700). An existing folder that breaks this is refused (EPERM), never
// repaired or used. 0 or an errno, with a reason text when asked.
int PrivateFolder(PrivateKind kind, std::string& folder, std::string* reason = nullptr);

// A new file of mode 0600 in the private folder, named `prefix` followed by a random
// part. Answers its descriptor (read-write, close-on-exec) and its path, or -errno.
// `prefix` is a plain name (no "/").
int CreatePrivateFile(PrivateKind kind, const std::string& prefix, std::string& path);
