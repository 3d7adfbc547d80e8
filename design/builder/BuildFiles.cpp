/*
 * Deletes, searches and copies the folders of a build, and answers whether a folder may be deleted
 * at all. Path questions are settled component by component on normalised paths, so a link, a ".."
 * or a shared name prefix does not mislead them. A copy runs through one CopyRun, whose byte
 * count, log and target are shared by the whole recursion; the first failure or stop unwinds it
 * with its code. Filesystem errors come back as return values, which the caller must look at.
 * MayDeleteTargetFolder only answers and DeleteFolder does not ask it, so the check has to come
 * first.
 */
#include "design/builder/BuildFiles.h"

#include "design/builder/BuildLog.h"
#include "design/builder/BuildTexts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Resolves links in the part of the path that exists and normalises the rest, so a folder not made
// yet can still be compared. "/a/b/" and "/a/b" come out equal, since the empty last component is
// dropped. When resolving fails, the text alone is normalised.
fs::path Canonical(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec)
        return fs::path(path).lexically_normal();
    // A trailing separator gives an empty last component.
    if (!p.empty() && p.filename().empty())
        p = p.parent_path();
    return p;
}

// Equal paths count as within; a caller that needs "strictly inside" must rule out equality
// itself. Whole components are compared, so "/a/bc" is not within "/a/b".
bool Within(const fs::path& inner, const fs::path& outer, bool foldCase)
{
    auto i = inner.begin(), o = outer.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty())
            continue;
        if (i == inner.end())
            return false;
        const bool same = foldCase ? Lower(i->string()) == Lower(o->string()) : *i == *o;
        if (!same)
            return false;
    }
    return true;
}

int16_t FileError(const std::error_code& ec)
{
    switch (ec.value()) {
    case ENOENT: return -43;
    case EACCES: case EPERM: return -54;
    case ENOSPC: return -34;
    default: return -36;
    }
}

} // namespace

bool PathIsInside(const std::string& path, const std::string& folder)
{
    if (path.empty() || folder.empty())
        return false;
    // Windows-style paths ("X:\", "\\") compare without regard to case.
    const bool windows = (folder.size() > 1 && folder[1] == ':') || folder.find('\\') != std::string::npos;
    // Such a path is compared as text only: it names nothing on this system's disk, so Canonical
    // would put the current folder before it.
    if (windows) {
        std::string p = path, f = folder;
        std::replace(p.begin(), p.end(), '\\', '/');
        std::replace(f.begin(), f.end(), '\\', '/');
        return Within(fs::path(p).lexically_normal(), fs::path(f).lexically_normal(), true);
    }
    return Within(Canonical(path), Canonical(folder), false);
}

bool MayDeleteTargetFolder(const std::string& folder, const std::string& destination, const std::string& folderName,
                           const std::string& structurePath, const std::string& settingsPath)
{
    // A name of more than one component, or "..", could lead to a folder other than a direct child
    // of the destination.
    if (folderName.empty() || folderName == "." || folderName == ".." ||
        folderName.find_first_of("/\\:") != std::string::npos)
        return false;
    const fs::path f = Canonical(folder);
    const fs::path d = Canonical(destination);
    // Within accepts equal paths, so the destination itself is turned down separately.
    if (f == f.root_path() || f == d || !Within(f, d, false))
        return false;
    if (!structurePath.empty()) {
        const fs::path structure = Canonical(structurePath);
        // Neither the structure's folder nor one above it, nor a folder that holds it.
        if (Within(structure, f, false))
            return false;
    }
    if (!settingsPath.empty() && Within(Canonical(settingsPath), f, false))
        return false;
    return true;
}

// A folder that is already missing counts as deleted. The result after the retry is that of the
// second removal alone.
bool DeleteFolder(const std::string& folder)
{
    std::error_code ec;
    // The link itself is examined, not what it points to, so a linked folder loses only its link.
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (ec || !fs::exists(status))
        return !fs::exists(status) || ec.value() == ENOENT;
    if (fs::is_symlink(status))
        return fs::remove(folder, ec);
    fs::remove_all(folder, ec);
    if (!ec)
        return true;
    // A folder without write permission keeps its entries: give it back once.
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A failure on one entry goes into its own code, so that it does not end the walk, which
        // runs on `ec`. Permission is given before the iterator steps into the folder.
        std::error_code e2;
        if (it->is_directory(e2) && !it->is_symlink(e2))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, e2);
    }
    // The walk starts with the folder's entries and does not visit the folder itself.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    ec.clear();
    fs::remove_all(folder, ec);
    return !ec;
}

std::string FindFileBySuffix(const std::string& folder, const std::string& suffix, const std::string& name)
{
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting makes the choice repeatable. The sort is by bytes,
    // so "B.rsr" comes before "a.rsr" although matching ignores case.
    std::sort(names.begin(), names.end());
    const std::string s = Lower(suffix);
    for (const std::string& n : names) {
        const std::string l = Lower(n);
        if (l.size() < s.size() || l.compare(l.size() - s.size(), s.size(), s) != 0)
            continue;
        if (!name.empty() && l.substr(0, l.size() - s.size()) != Lower(name))
            continue;
        return (fs::path(folder) / n).string();
    }
    return {};
}

int16_t CopyOneFile(const std::string& source, const std::string& destination)
{
    std::error_code ec;
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return FileError(ec);
    // The copy takes the source's mode bits, so a read-only source would give a copy that cannot
    // be edited afterwards. A failure here does not change the result.
    fs::permissions(destination, fs::perms::owner_write, fs::perm_options::add, ec);
    return 0;
}

namespace {

// Counts regular files and leaves out links, as CopyRun::Copy does when it adds to `done`, so both
// figures measure the same thing.
int64_t SizeBelow(const fs::path& folder)
{
    int64_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code e2;
        if (it->is_regular_file(e2) && !it->is_symlink(e2))
            total += int64_t(it->file_size(e2));
    }
    return total;
}

struct CopyRun {
    const CopyProgress& progress;
    LogBuild* log;
    int16_t target;
    int64_t done = 0;
    int64_t total = 0;

    int16_t Failed(const fs::path& item)
    {
        if (log != nullptr)
            log->AddLine(kBuildCopyFailed, kLogError, target, BuilderTextWithPath(kBuildCopyFailed, item.string()));
        return kBuildCopyFailed;
    }

    // Depth first, in name order; any result but 0 ends every level above it at once.
    int16_t Copy(const fs::path& from, const fs::path& to)
    {
        std::error_code ec;
        fs::create_directories(to, ec);
        if (!fs::is_directory(to, ec))
            return Failed(to);
        // The listing is read completely before anything is copied, then sorted, so the order and
        // the first failing item do not depend on the disk.
        std::vector<fs::directory_entry> entries;
        for (const auto& e : fs::directory_iterator(from, ec))
            entries.push_back(e);
        if (ec)
            return Failed(from);
        std::sort(entries.begin(), entries.end(),
                  [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
        for (const fs::directory_entry& e : entries) {
            const fs::path target = to / e.path().filename();
            std::error_code e2;
            const fs::file_status status = e.symlink_status(e2);
            if (fs::is_symlink(status)) {
                // A link cannot be copied over an existing entry, so an earlier one is removed
                // first.
                fs::remove(target, e2);
                e2.clear();
                fs::copy_symlink(e.path(), target, e2);
                if (e2)
                    return Failed(e.path());
            } else if (fs::is_directory(status)) {
                if (const int16_t r = Copy(e.path(), target); r != 0)
                    return r;
            } else if (fs::is_regular_file(status)) {
                if (CopyOneFile(e.path().string(), target.string()) != 0)
                    return Failed(e.path());
                done += int64_t(e.file_size(e2));
                // Asked after each file, so a stop takes effect between files and leaves those
                // already copied in place.
                if (progress && !progress(done, total))
                    return kBuildCancelled;
            } else {
                // Sockets, pipes, devices and entries whose status cannot be read end the copy.
                return Failed(e.path());
            }
        }
        return 0;
    }
};

} // namespace

int16_t CopyFolderContents(const std::string& source, const std::string& destination, const CopyProgress& progress,
                           LogBuild* log, int16_t target)
{
    CopyRun run { progress, log, target };
    // The size is needed for progress only, so without a callback the tree is not walked twice. A
    // stop here comes before the source is checked.
    if (progress) {
        run.total = SizeBelow(source);
        if (!progress(0, run.total))
            return kBuildCancelled;
    }
    std::error_code ec;
    if (!fs::is_directory(source, ec))
        return run.Failed(source);
    return run.Copy(source, destination);
}
