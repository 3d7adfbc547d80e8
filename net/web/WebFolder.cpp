/*
 * Keeps the folder that web files come from, as a volume and folder id, and turns URL paths into
 * files inside it. ApplyWebFolderSetting resolves the setting, starting from the open structure's
 * folder, and stores the result in one shared state. CopyWebFolder gives a web process its own
 * copy, which CurrentWebFolder and SetCurrentWebFolder then use in place of the shared one.
 * ResolveWebFilePath and WebCacheKey both start from NormalWebPath, so a file and its cache key
 * follow the same reading of a path.
 */
#include "net/web/WebFolder.h"

#include "app/services/DatabaseServices.h"
#include "engine/database/DatabaseOpen.h"
#include "net/web/VWebContext.h"
#include "net/web/WebPageCache.h"
#include "net/web/WebServer.h"
#include "net/web/WebSettings.h"
#include "toolbox/Catalog.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The canonical form of an existing path (symbolic links resolved); empty when it
// cannot be had.
std::string RealPath(const std::string& path)
{
    // An empty path stands for the root, because WebFolderPathText drops the closing slash and "/"
    // becomes empty. With a null buffer realpath allocates the result, which is freed below.
    char* real = ::realpath(path.empty() ? "/" : path.c_str(), nullptr);
    if (real == nullptr)
        return {};
    std::string out(real);
    std::free(real);
    return out;
}

// The volume and id of an existing folder, by its canonical path.
bool FolderRefOf(const std::string& folder, int16_t* volume, int32_t* id)
{
    // The outputs are written only on success; callers set their own invalid values beforehand.
    const std::string real = RealPath(folder);
    struct stat st {};
    if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // The root gets its fixed volume and id without a catalog lookup.
    if (real == "/") {
        *volume = kTbVolumeRoot;
        *id = kTbRootFolderId;
        return true;
    }
    TbFileSpec spec {};
    TbCatalogInfo info {};
    if (TbFileSpecFromPath(real.c_str(), &spec) != noErr || TbCatalogGetInfo(spec, 0, &info) != noErr ||
        info.folderId == 0)
        return false;
    *volume = spec.volume;
    *id = info.folderId;
    return true;
}

// The open structure's path; while it opens (the server starts at open) the engine's
// context already holds it.
std::string StructurePath()
{
    std::string path = gDatabaseServices.OpenStructurePath();
    if (path.empty())
        path = TheDatabaseContext().structurePath;
    if (path.empty())
        path = LeastOpenStructurePath();
    return path;
}

std::string StructureFolder()
{
    const std::string structure = StructurePath();
    if (structure.empty())
        return {};
    // "/db" has its slash in first place, leaving an empty folder that is read as "/". A path
    // without a slash means the working directory.
    const size_t slash = structure.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : structure.substr(0, slash);
    return RealPath(folder.empty() ? "/" : folder);
}

// A segment of system text as a native (UTF-8) name; false when it cannot be one.
bool NativeName(const std::string& segment, std::string& name)
{
    // The length has to fit the single length byte of the spec's name.
    if (segment.empty() || segment.size() > 255)
        return false;
    TbFileSpec spec {};
    spec.name[0] = uint8_t(segment.size());
    std::memcpy(spec.name + 1, segment.data(), segment.size());
    TbFileSpecNameToUtf8(spec, name);
    // Tested after the conversion: a slash in the native name would turn one segment into two, and
    // a zero byte would cut the path short in system calls.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// "__" climbs one folder just as ".." does, in the setting as well as in web paths.
bool IsUp(const std::string& segment) { return segment == ".." || segment == "__"; }

// The end of the text counts as a separator: "a//b/" gives "a", "", "b" and "", and an empty text
// gives one empty segment. Callers skip the empty ones.
std::vector<std::string> Segments(const uint8_t* p, int32_t n)
{
    std::vector<std::string> out;
    int32_t start = 0;
    for (int32_t i = 0; i <= n; ++i)
        if (i == n || p[i] == '/') {
            out.emplace_back(reinterpret_cast<const char*>(p + start), size_t(i - start));
            start = i + 1;
        }
    return out;
}

OSErr ErrorOfErrno(int e)
{
    // Keeps a refusal by permissions and a broken folder path apart; other errors become file not
    // found.
    switch (e) {
    case EACCES:
    case EPERM:
        return kTbPermissionErr;
    case ENOTDIR:
        return kTbFolderNotFoundErr;
    default:
        return fnfErr;
    }
}

// The 'Html' 1 page as "index.html" of a new folder, written whole or not at all.
void WriteDefaultPage(const std::string& folder)
{
    const std::string path = folder + "/" + kWebIndexFile;
    struct stat st {};
    // lstat does not follow links, so even a link that leads nowhere counts as an existing page
    // and is left alone.
    if (::lstat(path.c_str(), &st) == 0)
        return;
    Handle page = TbResourceGet(kHtmlResourceType, kWebDefaultPageId);
    const int32_t size = page ? TbHandleGetSize(page) : 0;
    const std::string temporary = folder + "/.index.html.new";
    // O_EXCL refuses a temporary file that already exists, and the folder is then left without the
    // page. A missing resource still gives an empty page.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    bool ok = true;
    if (size > 0) {
        // Locked because the raw pointer is used across several writes and the block must not move
        // meanwhile.
        TbHandleLock(page);
        const char* bytes = *page;
        // A write may take only part of the bytes, so the loop goes on from where it stopped; zero
        // or an error ends it.
        for (int32_t done = 0; ok && done < size;) {
            const ssize_t n = ::write(fd, bytes + done, size_t(size - done));
            ok = n > 0;
            done += ok ? int32_t(n) : 0;
        }
        TbHandleUnlock(page);
    }
    // The call stands before "&& ok" so that it runs even after a failed write, as does the close
    // below. It sets the mode exactly, whatever the umask took away at creation.
    ok = ::fchmod(fd, 0644) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // The rename puts the finished page in place in one step; after any failure the temporary file
    // is removed.
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0)
        ::unlink(temporary.c_str());
}

} // namespace

WebFolderState& TheWebFolder()
{
    static WebFolderState state;
    return state;
}

void ResetWebFolder() { TheWebFolder() = WebFolderState {}; }

// A web process sees its own copy, other code the shared state, so a change of the setting does
// not move the folder under a process that already holds a copy.
void CurrentWebFolder(int16_t* volume, int32_t* folder)
{
    const WebProcess* web = CurrentWebProcess();
    const WebFolderState& s = TheWebFolder();
    *volume = web ? web->webVolume : s.volume;
    *folder = web ? web->webFolder : s.folder;
}

// Writes to the same place that CurrentWebFolder reads: inside a web process only that process is
// affected.
void SetCurrentWebFolder(int16_t volume, int32_t folder)
{
    if (WebProcess* web = CurrentWebProcess()) {
        web->webVolume = volume;
        web->webFolder = folder;
    } else {
        TheWebFolder().volume = volume;
        TheWebFolder().folder = folder;
    }
}

void CopyWebFolder(WebProcess& web)
{
    web.webVolume = TheWebFolder().volume;
    web.webFolder = TheWebFolder().folder;
}

// Resolves the setting once for each pair of setting and structure path; a repeat returns noErr
// early. With create, a missing folder given as a plain name is made beside the structure and gets
// a default page. On failure the stored folder is the invalid pair.
OSErr ApplyWebFolderSetting(bool create)
{
    WebFolderState& s = TheWebFolder();
    const uint8_t* path = TheWebSettings().webFolder;
    // Part of the comparison because a relative setting leads elsewhere once another structure is
    // open.
    const std::string structure = StructurePath();
    // Names of this system's files differ by case: the text is compared as it is.
    if (s.applied && s.structure == structure && std::memcmp(s.lastApplied, path, size_t(path[0]) + 1) == 0)
        return noErr;
    // Copies the length byte along with the text, hence the + 1; the comparison above covers the
    // same bytes.
    std::memcpy(s.lastApplied, path, size_t(path[0]) + 1);
    s.structure = structure;
    s.applied = true;
    OSErr result = noErr;
    int16_t volume = kWebFolderInvalidVolume;
    int32_t folder = kWebFolderInvalidFolder;
    // An empty setting and a lone "/" both mean the structure's own folder, not the root of the
    // disk.
    if (path[0] == 0 || (path[0] == 1 && path[1] == '/')) {
        if (!FolderRefOf(StructureFolder(), &volume, &folder) || StructureFolder().empty()) {
            volume = kWebFolderInvalidVolume;
            folder = kWebFolderInvalidFolder;
            result = fnfErr;
        }
        SetCurrentWebFolder(volume, folder);
    } else {
        // The current folder is made invalid first, so that ResolveWebFolder starts a relative
        // path at the structure's folder. Otherwise a new setting "web" would be looked for inside
        // the previous web folder.
        SetCurrentWebFolder(kWebFolderInvalidVolume, kWebFolderInvalidFolder);
        result = ResolveWebFolder(path);
        // Only a single name is ever created; a setting with a slash in it must already exist.
        const bool plainName = std::memchr(path + 1, '/', path[0]) == nullptr;
        const std::string top = StructureFolder();
        std::string name;
        if (result != noErr && create && plainName && !top.empty() &&
            NativeName(std::string(reinterpret_cast<const char*>(path + 1), path[0]), name) && !IsUp(name)) {
            const std::string made = top + "/" + name;
            // The mode given to mkdir is reduced by the umask, so it is set again. A failed mkdir
            // is not reported here: resolving again below decides the result.
            if (::mkdir(made.c_str(), 0755) == 0)
                ::chmod(made.c_str(), 0755);
            result = ResolveWebFolder(path);
            if (result == noErr)
                WriteDefaultPage(RealPath(made));
        }
        if (result != noErr)
            SetCurrentWebFolder(kWebFolderInvalidVolume, kWebFolderInvalidFolder);
        // ResolveWebFolder left its answer in the current folder, which may be a process's copy,
        // so it is read back before the shared state is written.
        CurrentWebFolder(&volume, &folder);
    }
    s.volume = volume;
    s.folder = folder;
    if (!create)
        ResetWebCache();
    return result;
}

// Walks the setting from the root, the current web folder or the structure's folder, and moves the
// current folder only when the whole path resolves. An error leaves it as it was.
OSErr ResolveWebFolder(ConstStringPtr path)
{
    const std::string top = StructureFolder();
    if (path == nullptr || path[0] == 0) {
        int16_t volume = kWebFolderInvalidVolume;
        int32_t folder = kWebFolderInvalidFolder;
        if (top.empty() || !FolderRefOf(top, &volume, &folder))
            return fnfErr;
        SetCurrentWebFolder(volume, folder);
        return noErr;
    }
    const bool absolute = path[1] == '/';
    std::string current;
    int16_t volume = 0;
    int32_t folder = 0;
    CurrentWebFolder(&volume, &folder);
    if (absolute)
        current = "";
    else if (volume == kWebFolderInvalidVolume || WebFolderPathText(volume, folder, current) != noErr)
        current = top;
    if (!absolute && current.empty() && top.empty())
        return fnfErr;
    // From "/data/db" the text "../site" gives "/data" and then "/data/site". Climbing from the
    // top leaves an empty text, which stands for the root.
    for (const std::string& segment : Segments(path + 1, path[0])) {
        if (segment.empty())
            continue;
        if (IsUp(segment)) {
            const size_t slash = current.rfind('/');
            current = slash == std::string::npos ? std::string() : current.substr(0, slash);
            continue;
        }
        std::string name;
        if (!NativeName(segment, name))
            return kTbBadNameErr;
        current += "/" + name;
        struct stat st {};
        // Each step is checked as it is added, so a missing folder or a plain file ends the walk
        // there.
        if (::stat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return kTbFolderNotFoundErr;
    }
    if (!FolderRefOf(current.empty() ? "/" : current, &volume, &folder))
        return kTbFolderNotFoundErr;
    SetCurrentWebFolder(volume, folder);
    return noErr;
}

OSErr WebFolderPathText(int16_t volume, int32_t folder, std::string& text)
{
    if (volume == kWebFolderInvalidVolume)
        return fnfErr;
    std::string path;
    if (const OSErr e = TbFileFullPath(volume, folder, "", path); e != noErr)
        return e;
    // Without the closing slash callers can append "/" and a name; for the root the text is empty.
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    text = path;
    return noErr;
}

// Builds text only: the folder's path followed by the decoded URL path, with no segments folded
// and no file looked for. If the folder has no path, the decoded part stands alone.
std::string MakeLocalPath(const uint8_t* urlPath, int32_t length, int32_t size)
{
    int16_t volume = 0;
    int32_t folder = 0;
    CurrentWebFolder(&volume, &folder);
    std::string out;
    if (WebFolderPathText(volume, folder, out) != noErr)
        out.clear();
    std::string decoded(reinterpret_cast<const char*>(urlPath), size_t(std::max(length, 0)));
    const int32_t n = PercentDecodeInPlace(reinterpret_cast<uint8_t*>(decoded.data()), int32_t(decoded.size()));
    decoded.resize(size_t(n));
    out += decoded;
    // One byte of the caller's size is left for a terminator: a size of 256 keeps 255 bytes. A
    // size of zero or less means no limit.
    if (size > 0 && out.size() > size_t(size - 1))
        out.resize(size_t(size - 1));
    return out;
}

// "/docs/./img/../a.gif" becomes "docs/a.gif". A path naming only the top, such as "/", succeeds
// with an empty text, so callers that need a file test for that themselves.
bool NormalWebPath(const uint8_t* path, int32_t length, std::string& normal)
{
    normal.clear();
    if (path == nullptr || length < 0)
        return false;
    // System calls stop at a zero byte, so the name checked here and the name opened later could
    // differ.
    if (std::memchr(path, 0, size_t(length)) != nullptr)
        return false;
    // "/" and "_" start at the top of the folder, which is where every walk starts.
    int32_t from = 0;
    if (length > 0 && path[0] == '_')
        from = 1;
    std::vector<std::string> kept;
    for (std::string& segment : Segments(path + from, length - from)) {
        if (segment.empty() || segment == ".")
            continue;
        if (IsUp(segment)) {
            // At the top there is nothing to remove, so going up stays there and the result cannot
            // leave the folder.
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        if (segment.size() > 255)
            return false;
        kept.push_back(std::move(segment));
    }
    for (size_t i = 0; i < kept.size(); ++i)
        normal += (i ? "/" : "") + kept[i];
    return true;
}

// Normalises the path, converts it to native names and finds the file below the web folder. With
// refNum the file is left open for the caller to close; with null it is only looked up.
OSErr ResolveWebFilePath(const uint8_t* path, int32_t length, int16_t* refNum, WebFileFound* found)
{
    int16_t volume = 0;
    int32_t folder = 0;
    CurrentWebFolder(&volume, &folder);
    std::string top;
    if (WebFolderPathText(volume, folder, top) != noErr)
        return fnfErr;
    std::string normal;
    // The last segment is the file's name: a path that ends in "/" names none.
    if (!NormalWebPath(path, length, normal) || normal.empty() || path[length - 1] == '/')
        return fnfErr;
    std::string native = top;
    native.reserve(top.size() + 1 + normal.size());
    size_t start = 0;
    // Names are converted one at a time, so that the slashes between them stay separators and each
    // name meets the checks of NativeName.
    for (;;) {
        const size_t slash = normal.find('/', start);
        std::string name;
        if (!NativeName(normal.substr(start, slash == std::string::npos ? std::string::npos : slash - start), name))
            return fnfErr;
        native += "/" + name;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    if (found == nullptr || !found->withSpec) {
        // The short way: the system walks the path from the folder and refuses every
        // step out of it, so that a file it opens is one the long way would find
        // inside. Whatever it refuses (a link out, an absolute link, a missing file)
        // goes the long way, which tells why.
        int64_t size = 0, modified = 0;
        int16_t ref = 0;
        // The second argument is the part below the folder: with top "/srv/web" and native
        // "/srv/web/a/b.gif" it is "a/b.gif". Only size and modified are filled this way; a caller
        // that needs spec or nativePath sets withSpec.
        if (TbFileOpenBeneath(top.c_str(), native.c_str() + top.size() + 1, refNum ? &ref : nullptr, &size,
                              &modified) == noErr) {
            // The size is reported as a 32-bit value. A larger file is refused, and closed first
            // if it was opened.
            if (size > INT32_MAX) {
                if (ref != 0)
                    TbFileClose(ref);
                return kTbIOErr;
            }
            if (found) {
                found->size = int32_t(size);
                found->modified = modified;
            }
            if (refNum)
                *refNum = ref;
            return noErr;
        }
    }
    const std::string real = RealPath(native);
    if (real.empty()) {
        // Read before any other system call can overwrite what realpath left there.
        const int e = errno;
        if (e == ENOENT) {
            // A missing folder on the way, or only the file.
            const std::string parent = native.substr(0, native.rfind('/'));
            struct stat st {};
            return ::stat(parent.empty() ? "/" : parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
                ? OSErr(fnfErr)
                : kTbFolderNotFoundErr;
        }
        return ErrorOfErrno(e);
    }
    // Inside the canonical web folder on a segment boundary, wherever a link led.
    const std::string realTop = RealPath(top);
    if (realTop.empty())
        return fnfErr;
    // The closing slash makes the comparison stop at a whole name: without it "/srv/web2/x" would
    // pass as inside "/srv/web".
    const std::string prefix = realTop == "/" ? "/" : realTop + "/";
    if (real.size() <= prefix.size() || real.compare(0, prefix.size(), prefix) != 0)
        return fnfErr;
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0)
        return ErrorOfErrno(errno);
    // Folders, devices and pipes have no file content to send and count as not found.
    if (!S_ISREG(st.st_mode))
        return fnfErr;
    if (st.st_size > INT32_MAX)
        return kTbIOErr;
    if (found) {
        if (const OSErr e = TbFileSpecFromPath(real.c_str(), &found->spec); e != noErr)
            return e;
        found->size = int32_t(st.st_size);
        found->modified = int64_t(st.st_mtime);
        found->nativePath = real;
    }
    if (refNum) {
        // Opens the canonical path that was just compared with the folder, not the one with links
        // in it.
        if (const OSErr e = TbFileOpenByName(real.c_str(), kTbPermRead, refNum); e != noErr)
            return e;
    }
    return noErr;
}

OSErr ResolveWebFilePath(Handle path, int16_t* refNum, WebFileFound* found)
{
    if (path == nullptr)
        return fnfErr;
    // Copied out because the handle's block may move while the catalog and file calls run.
    const std::string bytes(*path, size_t(TbHandleGetSize(path)));
    return ResolveWebFilePath(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), refNum, found);
}

// Spellings of one path share a key: "/a/../b.gif" and "b.gif" both give "b.gif". False means that
// the path cannot be cached, and the record is then untouched.
bool WebCacheKey(const uint8_t* path, int32_t length, WebFileRecord* record)
{
    int16_t volume = 0;
    int32_t folder = 0;
    CurrentWebFolder(&volume, &folder);
    std::string normal;
    if (volume == kWebFolderInvalidVolume || !NormalWebPath(path, length, normal) || normal.empty() ||
        normal.size() > 255)
        return false;
    *record = WebFileRecord {};
    // Volume and folder are part of the key, so the same name under another web folder gets an
    // entry of its own.
    record->volume = volume;
    record->folder = folder;
    record->name[0] = uint8_t(normal.size());
    std::memcpy(record->name + 1, normal.data(), normal.size());
    return true;
}
