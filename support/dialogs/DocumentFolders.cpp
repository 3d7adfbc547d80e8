/*
 * Runs the host's open-file dialog and remembers, per dialog number, the folder of the first file
 * chosen. SelectDocumentsRememberingFolder looks up the entry for its number, passes that folder
 * to SelectDocuments as the starting point, and after a confirmed choice updates the entry or adds
 * a new one. The entries live in one list shared by the whole program and searched from front to
 * back.
 */
#include "support/dialogs/DocumentFolders.h"

#include "framework/core/VList.h"
#include "host/DialogProvider.h"

#include <vector>

namespace {

// Made on first use and kept for the whole run; it owns its entries.
VArrayListPtrOf<PrefOpenDocumentData*>& Folders()
{
    // Never deleted, so the entries stay valid until the process ends, even for code that runs
    // during shutdown.
    static auto* folders = new VArrayListPtrOf<PrefOpenDocumentData*>();
    return *folders;
}

PrefOpenDocumentData* EntryOf(int32_t dialog)
{
    VArrayListPtrOf<PrefOpenDocumentData*>& all = Folders();
    // The list counts from 1, so the last valid index is GetCount() itself.
    for (int32_t i = 1; i <= all.GetCount(); ++i)
        if (PrefOpenDocumentData* e = all.GetItem(i); e && e->DialogNumber() == dialog)
            return e;
    return nullptr;
}

std::string ParentOf(const std::string& path)
{
    // "/a/b.txt" gives "/a", "/b.txt" gives "/", and "b.txt" gives an empty string.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

PrefOpenDocumentData::PrefOpenDocumentData(int32_t dialog, const std::string& folder) : fDialog(dialog)
{
    SetFolder(folder);
}

std::string PrefOpenDocumentData::Folder() const
{
    // Room for three UTF-8 bytes per counted character and the closing zero.
    std::vector<char> buffer(size_t(fFolder.GetLength()) * 3 + 1, 0);
    fFolder.ToCString(buffer.data(), int32_t(buffer.size()), kCharSetUtf8);
    return std::string(buffer.data());
}

void PrefOpenDocumentData::SetFolder(const std::string& folder) { fFolder.FromCString(folder.c_str(), kCharSetUtf8); }

bool SelectDocuments(const std::string& startFolder, const std::string& prompt, const std::string& filterText,
                     int32_t options, std::vector<std::string>& files)
{
    FileDialogRequest request;
    request.kind = DialogKind::OpenFile;
    request.title = prompt;
    request.filterText = filterText;
    request.initialFolder = startFolder;
    request.multipleSelection = (options & kSelectDocumentsMultiple) != 0;
    const FileDialogAnswer answer = HostRunFileDialog(request);
    if (!answer.confirmed || answer.paths.empty())
        return false;
    files.insert(files.end(), answer.paths.begin(), answer.paths.end());
    return true;
}

bool SelectDocumentsRememberingFolder(int32_t dialog, const std::string& prompt, const std::string& filterText,
                                      int32_t options, std::vector<std::string>& files)
{
    PrefOpenDocumentData* entry = EntryOf(dialog);
    // `files` may already hold paths from the caller, so the first new one is at this index. It
    // exists whenever SelectDocuments answers true, because an empty answer counts as cancelled.
    const size_t before = files.size();
    if (!SelectDocuments(entry ? entry->Folder() : std::string(), prompt, filterText, options, files))
        return false;
    const std::string folder = ParentOf(files[before]);
    if (entry) {
        entry->SetFolder(folder);
    } else if (auto* made = new PrefOpenDocumentData(dialog, folder)) {
        Folders().Add(made);
    }
    return true;
}

std::string RememberedDocumentFolder(int32_t dialog)
{
    const PrefOpenDocumentData* entry = EntryOf(dialog);
    return entry ? entry->Folder() : std::string();
}
