// Folders and folder iteration (rules in the header).
#include "framework/files/VFolder.h"

#include "framework/core/VEngine.h"
#include "framework/files/FileTypeTable.h"
#include "framework/files/FileAccess.h"
#include "framework/files/VFileDialogs.h"
#include "framework/files/VFile.h"
#include "host/Files.h"
#include "host/Folders.h"
#include "host/NativePath.h"
#include "toolbox/Files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates, deletes, renames, lists and walks folders on the host file system. A folder keeps its
// path with a trailing "/", and Create, Delete and ListItems resolve it to an absolute path at the
// time of the call, so a relative path depends on the process's current folder. ListItems reads
// one level by itself, while VFileIterator snapshots a folder and hands out its items one at a
// time; CollectFilePaths recurses on top of that iterator. Items, parents and created folders
// returned as pointers belong to the caller. The provider held here is shared by every VFolder in
// the process.
SpecialFolderProvider gSpecialFolders = DefaultSpecialFolder;

constexpr int16_t kFolderNoId = 401;
constexpr int16_t kEngineYield = -93;

std::string CurrentFolder() { return HostAbsolutePath("."); }

// A new name must be a single path component. The length test counts UTF-8 bytes, not characters,
// because the caller passes converted text.
bool IsBadNewName(const std::string& name)
{
    return name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos
        || name.size() > kNativeNameMax;
}

} // namespace

// Any kind other than documents or startup yields the configuration folder. An empty result from
// the host counts as "not found".
bool DefaultSpecialFolder(int32_t kind, std::string& folder)
{
    folder = kind == kSpecialDocuments ? HostDocumentsFolder()
             : kind == kSpecialStartup ? HostAutostartFolder()
                                       : HostConfigFolder();
    return !folder.empty();
}

// Returns the previous provider so that a caller can put it back. Passing null is allowed:
// SetToSpecialFolder then falls back to the current folder and reports an error.
SpecialFolderProvider SetSpecialFolderProvider(SpecialFolderProvider provider)
{
    const SpecialFolderProvider old = gSpecialFolders;
    gSpecialFolders = provider;
    return old;
}

VFolder::VFolder() { ApplyInvariant(); }

VFolder::VFolder(const VString& path) : VPath(path) { ApplyInvariant(); }

VFolder::VFolder(const char16_t* path)
{
    fPath.FromUniCString(path);
    ApplyInvariant();
}

VFolder::VFolder(const uint8_t* macPath)
{
    fPath.FromPString(macPath, kCharSetMac);
    ApplyInvariant();
}

VFolder::VFolder(const char* ansiPath)
{
    fPath.FromCString(ansiPath, kCharSetAnsi);
    ApplyInvariant();
}

VFolder::VFolder(const VFolder& parent, const VString& name) : VPath(parent.GetPathString())
{
    fPath.CopyChars(name);
    ApplyInvariant();
}

// The status of SetToSpecialFolder is dropped here, so an unavailable special folder leaves the
// object on the current folder. The path is then replaced by its absolute form, which keeps it
// fixed if the process changes folder later.
VFolder::VFolder(int32_t specialKind)
{
    SetToSpecialFolder(specialKind);
    VText full;
    GetFullPath(full);
    fPath.FromString(full);
    ApplyInvariant();
}

// The remembered folder is not copied: each object deletes its own, and sharing the pointer would
// delete it twice.
VFolder::VFolder(const VFolder& other) : VPath(other) { ApplyInvariant(); }

VFolder::~VFolder() { delete fRemembered; }

// Keeps the rule that the path ends in "/", on which Rename relies when it strips the last
// character. Character positions count from 1, so position n is the last one. "docs" becomes
// "docs/", "docs/" stays as it is, and an empty path becomes "/".
void VFolder::ApplyInvariant()
{
    const int32_t n = fPath.GetLength();
    if (n == 0 || fPath.GetUniCharAt(n) != u'/')
        fPath.AppendUniChar(u'/');
}

bool VFolder::IsRoot() { return HostAbsolutePath(PathUtf8()) == "/"; }

void VFolder::GetName(VString& out) { NameOfPath(fPath, out, false, true); }

void VFolder::GetFullPath(VString& out) { SetUtf8(out, HostAbsolutePath(PathUtf8())); }

// The caller owns the result; null means that the path has no parent.
VFolder* VFolder::GetParentFolder()
{
    VText full, parent;
    GetFullPath(full);
    ParentOfPath(full, parent, kPathStyleNative);
    if (parent.GetLength() == 0)
        return nullptr;
    return new VFolder(parent);
}

void VFolder::SetPath(const VString& path)
{
    fPath.FromString(path);
    fState = kPathUnresolved;
    ApplyInvariant();
}

// Always leaves a usable path: when the provider is null or fails, the folder becomes the current
// one, and only the returned error tells the difference.
int16_t VFolder::SetToSpecialFolder(int32_t kind)
{
    std::string folder;
    const bool found = gSpecialFolders != nullptr && gSpecialFolders(kind, folder);
    SetPathUtf8(found ? folder : CurrentFolder());
    fState = kPathUnresolved;
    ApplyInvariant();
    return found ? 0 : kFileSystemError;
}

// ---------------------------------------------------------------------------
// Creating and deleting.

int16_t VFolder::Create(bool replace)
{
    if (Exists()) {
        if (!replace)
            return kFileExists;
        // Delete refuses a folder with contents, so replacing works only on an empty one;
        // otherwise the caller gets kFolderNotEmpty and nothing is changed.
        if (const int16_t status = Delete())
            return status;
    }
    VText full;
    GetFullPath(full);
    if (::mkdir(Utf8Of(full).c_str(), 0777) != 0) {
        fState = kPathUnresolved;
        return kFolderNotCreated;
    }
    fState = kPathExists;
    return kFileOK;
}

int16_t VFolder::Delete()
{
    if (IsRoot())
        return kFileCannotDelete;
    if (!Exists())
        return kFileMissing;
    if (!IsEmpty())
        return kFolderNotEmpty;
    VText full;
    GetFullPath(full);
    if (::rmdir(Utf8Of(full).c_str()) != 0)
        return kFileCannotDelete;
    fState = kPathMissing;
    return kFileOK;
}

// A missing folder gives false, so false alone does not prove that there are contents. Delete
// therefore checks existence first.
bool VFolder::IsEmpty()
{
    if (!Exists())
        return false;
    VText full;
    GetFullPath(full);
    return HostFolderIsEmpty(Utf8Of(full));
}

int16_t VFolder::DeleteContents(bool recursive)
{
    if (IsRoot())
        return kFileCannotDelete;
    if (!Exists())
        return kFileMissing;
    VText full;
    GetFullPath(full);
    int error = 0;
    switch (HostDeleteContents(Utf8Of(full), recursive, error)) {
    case HostDeleteFailure::None:
        return kFileOK;
    case HostDeleteFailure::Missing:
        // Too many links in the path (ELOOP) means that the folder could not be reached, not that
        // it is absent, so it is reported as not deletable.
        return error == ELOOP ? kFileCannotDelete : kFileMissing;
    case HostDeleteFailure::File: {
        const int16_t status = FileStatusOfSystemError(error);
        // A system error that maps to status 0 must not pass for success, so it becomes the
        // general error.
        return status != 0 ? status : int16_t(kFileSystemError);
    }
    case HostDeleteFailure::FolderNotEmpty:
        return kFolderNotEmpty;
    case HostDeleteFailure::Folder:
        return kFileCannotDelete;
    }
    return kFileSystemError;
}

int16_t VFolder::DeleteTree(bool keepRoot)
{
    if (IsRoot())
        return kFileCannotDelete;
    if (!Exists())
        return kFileMissing;
    const int16_t status = DeleteContents(true);
    if (status != kFileOK || keepRoot)
        return status;
    // Delete checks again that the folder is empty, so an item that appeared after the contents
    // were removed stops the removal with kFolderNotEmpty.
    return Delete();
}

// Renames within the same parent and never replaces an existing item. The object's path changes
// only after the host call succeeds, so on failure it still names the old folder.
int16_t VFolder::Rename(const VString& newName)
{
    if (!Exists())
        return kFileMissing;
    fState = kPathUnresolved;
    const std::string name = Utf8Of(newName);
    if (IsBadNewName(name))
        return kFileBadName;
    std::string text = PathUtf8();
    text.pop_back(); // the trailing "/"
    const size_t slash = text.rfind('/');
    // "docs/old/" renamed to "new": the stripped text is "docs/old", the last slash is at 4, and
    // "docs/" + "new" + "/" gives "docs/new/". Without a slash the new name stands alone, still
    // relative.
    const std::string renamed = (slash == std::string::npos ? std::string() : text.substr(0, slash + 1)) + name + "/";
    if (HostRenameNoReplace(HostAbsolutePath(text), HostAbsolutePath(renamed)) != 0)
        return kFileMissing;
    SetPathUtf8(renamed);
    return kFileOK;
}

// Creates every missing folder along the path, outermost first, since mkdir makes one level only.
// Returns a new folder owned by the caller, or null on failure; levels already created by then
// stay in place.
VFolder* VFolder::CreatePath(const VString& path)
{
    std::string text = Utf8Of(path);
    // The closing slash makes the loop treat the last component like the others: "a/b" becomes
    // "a/b/" and gives the prefixes "a" and "a/b".
    if (text.empty() || text.back() != '/')
        text += '/';
    for (size_t slash = text.find('/'); slash != std::string::npos; slash = text.find('/', slash + 1)) {
        const std::string prefix = text.substr(0, slash);
        if (prefix.empty())
            continue; // the root
        VText prefixText;
        SetUtf8(prefixText, prefix);
        VFolder step(prefixText);
        if (step.Exists())
            continue;
        if (step.GetState() == kPathOtherKind)
            return nullptr; // a file of that name
        if (step.Create(false) != kFileOK)
            return nullptr;
    }
    VText whole;
    SetUtf8(whole, text);
    return new VFolder(whole);
}

// ---------------------------------------------------------------------------
// The current folder.

int16_t VFolder::EnterFolder()
{
    if (!Exists())
        return kFileSystemError;
    VText full;
    GetFullPath(full);
    return ::chdir(Utf8Of(full).c_str()) == 0 ? int16_t(kFileOK) : int16_t(kFileSystemError);
}

int16_t VFolder::EnterFolderRemembering()
{
    VText current;
    SetUtf8(current, CurrentFolder());
    // Only one folder is remembered, so a second call overwrites the first. It is recorded before
    // the change and stays recorded even if entering fails.
    delete fRemembered;
    fRemembered = new VFolder(current);
    return EnterFolder();
}

// The remembered folder is kept afterwards, so returning can be repeated.
int16_t VFolder::ReturnToRememberedFolder()
{
    if (fRemembered == nullptr)
        return kFileSystemError;
    return fRemembered->EnterFolder();
}

void VFolder::SetToCurrentFolder()
{
    SetPathUtf8(CurrentFolder());
    fState = kPathUnresolved;
    ApplyInvariant();
}

int16_t VFolder::GetDirectoryID(int32_t& folderId, int16_t& volume)
{
    folderId = 0;
    volume = 0;
    VText full;
    GetFullPath(full);
    std::string inside = Utf8Of(full);
    // The file spec reports the id of an item's parent, so a name inside this folder is made up to
    // get the folder's own id: "/tmp/x" is asked about as "/tmp/x/a", the root as "/a".
    inside += inside == "/" ? "a" : "/a";
    TbFileSpec spec {};
    TbFileSpecFromPath(inside.c_str(), &spec);
    folderId = spec.parentId;
    volume = spec.volume;
    return folderId == 0 ? kFolderNoId : int16_t(kFileOK);
}

// ---------------------------------------------------------------------------
// Listing.

int16_t VFolder::ListItems(const std::vector<OSType>* types, int32_t kind, std::vector<VPath*>& out)
{
    if (!Exists())
        return kFileSystemError;
    VText full;
    GetFullPath(full);
    HostFolderReader reader;
    if (reader.Open(Utf8Of(full)) != 0)
        return kFileSystemError;
    std::vector<HostFolderEntry> entries;
    HostFolderEntry entry;
    while (reader.Next(entry))
        if (entry.name[0] != '.')
            entries.push_back(entry);
    std::sort(entries.begin(), entries.end(),
              [](const HostFolderEntry& a, const HostFolderEntry& b) { return a.name < b.name; });
    for (const HostFolderEntry& item : entries) {
        if ((kind == 1 && item.isFolder) || (kind == 2 && !item.isFolder))
            continue;
        VText name;
        SetUtf8(name, item.name);
        if (item.isFolder) {
            if (VFolder* folder = new VFolder(name))
                out.push_back(folder);
            continue;
        }
        if (types != nullptr) {
            VAnsiText ansi;
            SetUtf8(ansi, item.name);
            // One extra byte holds the terminator of the C string; the resize below cuts it off
            // again so that it does not become part of the extension.
            std::string bytes(size_t(ansi.GetLength()) + 1, '\0');
            ansi.ToCString(bytes.data(), int32_t(bytes.size()), kCharSetAnsi);
            bytes.resize(size_t(ansi.GetLength()));
            const OSType type = GetTypeForExtension(GetExtensionOfName(bytes));
            if (std::find(types->begin(), types->end(), type) == types->end())
                continue;
        }
        if (VFile* file = new VFile(name, 0, 0, 0))
            out.push_back(file);
    }
    return kFileOK;
}

// A folder's name comes out with its trailing "/", since the VFolder constructor adds it. False
// means no names, whether the folder is empty, filtered out entirely or unreadable.
bool VFolder::GetItemNames(const std::vector<OSType>* types, int32_t kind, std::vector<std::u16string>& names)
{
    names.clear();
    std::vector<VPath*> items;
    ListItems(types, kind, items);
    for (VPath* item : items) {
        const VText& text = item->GetPathString();
        std::u16string units(size_t(text.GetLength()), u'\0');
        text.ToUniChars(units.data(), 0, text.GetLength());
        names.push_back(units);
        delete item;
    }
    return !names.empty();
}

std::vector<std::u16string> VFolder::GetAllFilePaths(bool recursive, const VString* start)
{
    std::string folder = start != nullptr ? Utf8Of(*start) : PathUtf8();
    if (!folder.empty() && (folder.back() == '/' || folder.back() == ':') && folder != "/")
        folder.pop_back();
    std::vector<std::u16string> out;
    // Shared by the whole recursion, so that a folder reached by two routes is listed once.
    std::vector<std::pair<uint64_t, uint64_t>> seen;
    CollectFilePaths(folder, recursive, out, seen);
    return out;
}

void VFolder::CollectFilePaths(const std::string& folder, bool recursive, std::vector<std::u16string>& out,
                               std::vector<std::pair<uint64_t, uint64_t>>& seen)
{
    // A link may lead back up the tree: each folder is walked once.
    struct stat st {};
    // stat follows links, so a link and its target give the same identity. A folder that cannot be
    // examined is skipped without an error.
    if (::stat(folder.c_str(), &st) != 0)
        return;
    // Inode numbers are unique only within one device, so both are needed.
    const std::pair<uint64_t, uint64_t> id {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    if (std::find(seen.begin(), seen.end(), id) != seen.end())
        return;
    seen.push_back(id);
    VText text;
    SetUtf8(text, folder);
    VFolder here(text);
    VFileIterator walk(here, kIterFolders | kIterFiles | kIterHidden | kIterResolve | kIterStored, 0);
    for (VPath* item = walk.First(); item != nullptr; item = walk.Next()) {
        VText full;
        item->GetFullPath(full);
        if (!item->IsFolder()) {
            std::u16string units(size_t(full.GetLength()), u'\0');
            full.ToUniChars(units.data(), 0, full.GetLength());
            out.push_back(units);
        } else if (recursive) {
            CollectFilePaths(Utf8Of(full), true, out, seen);
        }
        delete item;
        PluginParamBlock block;
        // Called once per item, so that the engine gets its turn during a long walk.
        CallEngine(kEngineYield, block);
    }
}

// ---------------------------------------------------------------------------
// VFileIterator.

VFileIterator::VFileIterator(VFolder& folder, int32_t options, OSType fileType)
    : fFolders((options & kIterFolders) != 0), fFiles((options & kIterFiles) != 0),
      fHidden((options & kIterHidden) != 0), fResolve((options & kIterResolve) != 0),
      fStored((options & kIterStored) != 0)
{
    if (fileType != 0)
        fFilter = new VFileFilter("", fileType, 0);
    VText full;
    folder.GetFullPath(full);
    fFolder = VPath::Utf8Of(full);
    if (fFolder.empty() || fFolder.back() != '/')
        fFolder += '/';
}

VFileIterator::~VFileIterator() { delete fFilter; }

// Takes ownership of the filter and deletes the former one; setting the same filter again must not
// delete it. Null removes filtering.
void VFileIterator::SetFilter(VFileFilter* filter)
{
    if (filter != fFilter)
        delete fFilter;
    fFilter = filter;
}

VPath* VFileIterator::First()
{
    fIndex = 0;
    fCount = 0;
    return Next();
}

// fIndex is 0 before the snapshot, then counts the entries examined, and is -1 once the walk has
// ended, after which only First starts again. fCount counts just the items returned. The caller
// owns each item.
VPath* VFileIterator::Next()
{
    if (fIndex == -1)
        return nullptr;
    if (fIndex == 0) {
        // One snapshot per walk, in name order, so that a walk is repeatable.
        fEntries.clear();
        fNext = 0;
        HostFolderReader reader;
        if (reader.Open(fFolder) == 0) {
            HostFolderEntry entry;
            while (reader.Next(entry))
                fEntries.push_back({entry.name, {entry.isFolder, entry.isLink}});
        }
        std::sort(fEntries.begin(), fEntries.end());
    }
    while (fNext < fEntries.size()) {
        const auto& [name, kind] = fEntries[fNext++];
        ++fIndex;
        if (VPath* item = ItemOf(name, kind.first, kind.second)) {
            ++fCount;
            return item;
        }
    }
    fIndex = -1;
    return nullptr;
}

// Returns null for an entry that the options or the filter exclude, and Next then moves on to the
// following one.
VPath* VFileIterator::ItemOf(const std::string& name, bool isFolder, bool isLink)
{
    if (name[0] == '.' && !fHidden)
        return nullptr;
    VText path;
    VPath::SetUtf8(path, fFolder + name);
    // A link is a shortcut: with resolving asked it stands for its target, whatever
    // that is; otherwise it counts as what it points at.
    if (isFolder && !(isLink && fResolve)) {
        fLastWasFolder = true;
        return fFolders ? new VFolder(path) : nullptr;
    }
    fLastWasFolder = false;
    // A link being resolved passes through here even if it leads to a folder, so it is the file
    // option that admits it.
    if (!fFiles)
        return nullptr;
    VPath* item = new VFile(path, 0, 0, 0);
    if (item == nullptr)
        return nullptr;
    if (fResolve && isLink) {
        // The target is a separate object, so the link's own item is released; a link that cannot
        // be resolved is left out of the walk.
        VPath* target = static_cast<VFile*>(item)->ResolveShortcut();
        delete item;
        item = target;
        if (item == nullptr)
            return nullptr;
    }
    // The folder test must come before the cast below, because a resolved link may have turned the
    // item into a folder. An empty type list lets everything through, as does the wildcard type in
    // it.
    if (fFilter != nullptr && !fFilter->GetTypes().empty() && !item->IsFolder()) {
        const std::vector<OSType>& types = fFilter->GetTypes();
        const OSType type = static_cast<VFile*>(item)->GetType();
        if (std::find(types.begin(), types.end(), type) == types.end()
            && std::find(types.begin(), types.end(), kWildcardType) == types.end()) {
            delete item;
            return nullptr;
        }
    }
    return item;
}
