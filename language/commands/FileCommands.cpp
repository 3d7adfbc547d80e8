/*
 * Carries out the language's commands on volumes, folders, documents and their types, positions
 * and icons. Path parameters go through PathParam, which turns the language's Mac Roman text into
 * a native UTF-8 path resolved against BaseFolder; paths go back through LanguageString, which
 * yields an empty string when one does not fit. Bodies such as CreateFolderBody clear OK on entry
 * and set it only after the work succeeded, so an early return reads as failure. Failures are
 * mostly raised as a message number with a code, though some commands answer through their result
 * instead. InstallFileCommands registers the bodies and supplies the structure folder lookup.
 */
#include "language/commands/FileCommands.h"

#include "engine/database/DataFile.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/FolderKinds.h"
#include "framework/files/FileTypeTable.h"
#include "host/DialogProvider.h"
#include "host/Files.h"
#include "host/NativePath.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/SystemServices.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/DocumentSelection.h"
#include "language/runtime/RuntimeErrors.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Messages of the language's error list.
constexpr int16_t kMsgDocumentProperties = 75;
constexpr int16_t kMsgCreateFolder = 103;
constexpr int16_t kMsgVolumeOrFolder = 104;
constexpr int16_t kMsgMove = 109;
constexpr int16_t kMsgCopyOrDelete = 110;

constexpr int16_t kDuplicateName = -48;
constexpr int16_t kFolderNotFound = -120;
constexpr int16_t kFolderNotDeleted = -47;
// The language's strings carry a one-byte length, so 255 is the longest they hold. A text
// parameter can be longer, which is why PathParam has to test it.
constexpr size_t kLanguagePathMax = 255;

// The folder the running command resolves relative paths from.
std::string BaseFolder()
{
    // A default folder that has been set wins; the database's own folder serves only while none
    // is.
    if (!DefaultFolder().empty())
        return DefaultFolder();
    return TheDatabaseContext().defaultFolder;
}

} // namespace

bool ChosenPathToNative(const uint8_t* chosen, std::string& native)
{
    // `chosen` is a counted string: its length in byte 0, then Mac Roman characters. An empty
    // choice answers false before any conversion, leaving `native` as it was.
    NativePathContext context;
    context.base = BaseFolder();
    return chosen[0] != 0 && ToNativePath(TbMacRomanToUtf8(chosen + 1, chosen[0]), native, context) == 0;
}

OSErr ErrorOfErrno(int err)
{
    // Several system errors share one toolbox code, so the original cause cannot be recovered from
    // the result. Anything not listed becomes a general input/output error.
    switch (err) {
    case 0: return noErr;
    case ENOENT: case ENOTDIR: case EISDIR: return fnfErr;
    case EACCES: case EPERM: case EROFS: return kTbPermissionErr;
    case ENOSPC: case EDQUOT: case EFBIG: return kTbDiskFullErr;
    default: return kTbIOErr;
    }
}

void RaiseDocumentError(int16_t message, OSErr code, const std::string& path)
{
    // One length byte plus at most 255 characters fill the buffer exactly. A longer path is cut
    // for the message: of 300 bytes the first 255 are shown.
    uint8_t p[256];
    p[0] = uint8_t(std::min<size_t>(path.size(), 255));
    std::memcpy(p + 1, path.data(), p[0]);
    RaiseErrorWithText(message, code, p);
}

// Reads parameter `n` as a native path; false means an error is pending and the caller must just
// return. True does not mean there is a path: an empty parameter succeeds with `native` empty, so
// callers test for that themselves.
bool PathParam(CommandCall& call, int16_t n, std::string& native, int16_t message)
{
    std::string bytes;
    // A text parameter arrives as a handle, which is copied and disposed of here. Anything else is
    // read as a counted string.
    if (Handle text = GetTextParamHandle(call, n)) {
        bytes.assign(*text ? reinterpret_cast<const char*>(*text) : "", size_t(TbHandleGetSize(text)));
        TbHandleDispose(text);
    } else {
        uint8_t s[256] = {};
        GetStringParam(call, n, s);
        bytes.assign(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    if (CommandErrorPending())
        return false;
    // The limit applies to the language's own bytes, before conversion. The UTF-8 form may be
    // longer, since an accented character takes more than one byte there.
    if (bytes.size() > kLanguagePathMax) {
        RaiseLanguageError(message, kPathTooLongErr);
        return false;
    }
    NativePathContext context;
    context.base = BaseFolder();
    // Handled before conversion so that an empty parameter stays empty and is not resolved against
    // the base folder.
    if (bytes.empty()) {
        native.clear();
        return true;
    }
    if (ToNativePath(TbMacRomanToUtf8(bytes.data(), bytes.size()), native, context) != 0) {
        RaiseLanguageError(message, kPathTooLongErr);
        return false;
    }
    return true;
}

namespace {

// A native path or name as the language's string; empty when it does not fit (a
// path is never cut).
void LanguageString(const std::string& native, uint8_t out[256])
{
    if (TbFileNameFromUtf8(native.c_str(), out) != noErr)
        out[0] = 0;
}

void SetPathResult(CommandCall& call, const std::string& native)
{
    // The command's result is an empty string, not a shortened path, when the native path does not
    // fit.
    uint8_t s[256] = {};
    LanguageString(native, s);
    SetStringResult(call, s);
}

std::string WithSlash(std::string path)
{
    // An empty path stays empty. Adding a slash would turn "no folder" into the root folder.
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// The document reference of an open document: a value of the time kind.
bool IsDocumentReference(const CommandCall& call, int16_t n)
{
    // Parameters count from 1, so `n` is checked against the count before the array is indexed at
    // n - 1.
    return call.count >= n && call.params[n - 1] != nullptr && call.params[n - 1]->type == kLvTime;
}

// --- Volumes ----------------------------------------------------------------------

void VolumeListBody(CommandCall& call)
{
    // AppendTextArrayElement names no array, so the order matters: empty the array, append, then
    // store it back into the same parameter.
    ResizeTextArrayParam(call, 1, 0);
    for (const std::string& volume : MountedVolumes()) {
        uint8_t s[256] = {};
        LanguageString(volume, s);
        // A name that does not fit is left out, so the array can be shorter than the list of
        // volumes.
        if (s[0] != 0)
            AppendTextArrayElement(s);
    }
    StoreArrayParam(call, 1);
}

void VolumeAttributesBody(CommandCall& call)
{
    // OK is true only when all three figures were obtained.
    SetOK(false);
    std::string volume;
    if (!PathParam(call, 1, volume, kMsgVolumeOrFolder))
        return;
    double total = 0, free = 0;
    const int16_t code = GetVolumeSpace(volume, total, free);
    // A volume that is not ready is told apart by -1 in all three variables. No error is raised
    // and OK stays false.
    if (code == kServiceNotReady) {
        SetRealVarParam(call, 2, -1);
        SetRealVarParam(call, 3, -1);
        SetRealVarParam(call, 4, -1);
        return;
    }
    if (code != kServiceOK) {
        // The variables are set before the error is raised, so they hold 0 and not values from an
        // earlier call.
        SetRealVarParam(call, 2, 0);
        SetRealVarParam(call, 3, 0);
        SetRealVarParam(call, 4, 0);
        RaiseLanguageError(kMsgVolumeOrFolder, code);
        return;
    }
    SetRealVarParam(call, 2, total);
    // The used space is derived: a total of 500 with 120 free gives 380.
    SetRealVarParam(call, 3, total - free);
    SetRealVarParam(call, 4, free);
    SetOK(true);
}

// --- Folders ----------------------------------------------------------------------

void ListBody(CommandCall& call, bool folders)
{
    // Shared by the folder and document lists; `folders` chooses which kind of entry the search
    // returns.
    SetOK(false);
    std::string folder;
    if (!PathParam(call, 1, folder, kMsgVolumeOrFolder))
        return;
    EntrySearchHandle search;
    std::string name;
    bool found = false;
    // The empty path is tested first, so no search starts for it. A failure here leaves the
    // caller's array untouched, because it is emptied only afterwards.
    if (folder.empty() || FindFirstEntry(folder, folders, name, search, found) != kServiceOK) {
        RaiseLanguageError(kMsgVolumeOrFolder, kServiceFileNotFound);
        return;
    }
    ResizeTextArrayParam(call, 2, 0);
    // A folder with no matching entry skips the loop, which gives an empty array with OK true.
    while (found) {
        uint8_t s[256] = {};
        LanguageString(name, s);
        if (s[0] != 0)
            AppendTextArrayElement(s);
        found = FindNextEntry(search, name);
    }
    StoreArrayParam(call, 2);
    // Storing the array can itself raise an error, so OK waits for it.
    if (!CommandErrorPending())
        SetOK(true);
}

void FolderListBody(CommandCall& call) { ListBody(call, true); }
void DocumentListBody(CommandCall& call) { ListBody(call, false); }

void CreateFolderBody(CommandCall& call)
{
    SetOK(false);
    std::string path;
    if (!PathParam(call, 1, path, kMsgCreateFolder))
        return;
    // Trailing slashes are removed, but the last character is kept so that "/" does not become
    // empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // mkdir makes one level only, so a missing parent ends as kFolderNotFound. The mode 0777 is
    // narrowed by the process's umask.
    if (path.empty() || ::mkdir(path.c_str(), 0777) != 0) {
        const int16_t code = errno == EEXIST ? kDuplicateName : errno == ENOENT ? kFolderNotFound : kServiceFileNotFound;
        // With an empty path mkdir was not called and errno holds an older value, so the code
        // derived from it is passed over.
        RaiseLanguageError(kMsgCreateFolder, path.empty() ? kServiceFileNotFound : code);
        return;
    }
    SetOK(true);
}

void TestPathNameBody(CommandCall& call)
{
    std::string path;
    if (!PathParam(call, 1, path, kMsgVolumeOrFolder))
        return;
    // Answers 0 for a folder, 1 for anything else that exists and the not-found code otherwise,
    // without raising an error. stat follows symbolic links, so a link to a folder answers 0.
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        SetLongResult(call, kServiceFileNotFound);
        return;
    }
    SetLongResult(call, S_ISDIR(info.st_mode) ? 0 : 1);
}

void DeleteFolderBody(CommandCall& call)
{
    SetOK(false);
    std::string path;
    if (!PathParam(call, 1, path, kMsgCopyOrDelete))
        return;
    struct stat info {};
    int16_t code = 0;
    // lstat examines a link itself, so a symbolic link named without a trailing slash is not taken
    // for the folder it points to. rmdir then removes empty folders only; one with contents fails
    // with kFolderNotDeleted.
    if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        code = kServiceFileNotFound;
    else if (::rmdir(path.c_str()) != 0)
        code = kFolderNotDeleted;
    if (code != 0) {
        RaiseLanguageError(kMsgCopyOrDelete, code);
        return;
    }
    SetOK(true);
}

// --- Document properties ----------------------------------------------------------

void GetDocumentPropertiesBody(CommandCall& call)
{
    SetOK(false);
    std::string path;
    if (!PathParam(call, 1, path, kMsgDocumentProperties))
        return;
    // Flags and times are both read before any variable is set, so a failure leaves all the
    // caller's variables as they were.
    bool locked = false, hidden = false;
    DateTimeParts created, modified;
    int16_t code = GetDocumentFlags(path, locked, hidden);
    if (code == kServiceOK)
        code = GetDocumentTimes(path, created, modified);
    if (code != kServiceOK) {
        RaiseLanguageError(kMsgDocumentProperties, code);
        return;
    }
    SetBooleanVarParam(call, 2, locked);
    SetBooleanVarParam(call, 3, hidden);
    // Each moment is split over two variables, its date first and then its time.
    SetDateVarParam(call, 4, created);
    SetTimeVarParam(call, 5, created);
    SetDateVarParam(call, 6, modified);
    SetTimeVarParam(call, 7, modified);
    if (!CommandErrorPending())
        SetOK(true);
}

void SetDocumentPropertiesBody(CommandCall& call)
{
    SetOK(false);
    std::string path;
    if (!PathParam(call, 1, path, kMsgDocumentProperties))
        return;
    // Raises the error for a bad code and returns true, which lets each step below be written as
    // "do it, and leave if it failed".
    auto failed = [](int16_t code) {
        if (code == kServiceOK)
            return false;
        RaiseLanguageError(kMsgDocumentProperties, code);
        return true;
    };
    // Parameters left out are remembered as absent, and the matching property is then not changed.
    uint8_t locked = 0, invisible = 0;
    const bool hasLocked = GetOptionalBooleanParam(call, 2, &locked);
    const bool hasInvisible = GetOptionalBooleanParam(call, 3, &invisible);
    DateTimeParts createdOn, createdAt, modifiedOn, modifiedAt;
    const bool hasCreated = GetOptionalDateParam(call, 4, createdOn);
    GetOptionalTimeParam(call, 5, createdAt);
    // The modification moment needs both halves. The && also means its time is not read when its
    // date is absent.
    const bool hasModified = GetOptionalDateParam(call, 6, modifiedOn) && GetOptionalTimeParam(call, 7, modifiedAt);
    if (CommandErrorPending())
        return;
    // Checked before the first change, so a missing document fails with nothing done. Later
    // failures are not rolled back: an unlock already made stays.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        failed(kServiceFileNotFound);
        return;
    }
    // Unlocked first, so that the other changes can be written.
    if (hasLocked && !locked && failed(SetDocumentLocked(path, false)))
        return;
    if (hasInvisible && failed(SetDocumentHidden(path, invisible != 0)))
        return;
    // Times are written only if a creation date was given. Date and time come from separate
    // parameters and are joined here; an incomplete modification moment is passed as null.
    if (hasCreated) {
        DateTimeParts created = createdOn;
        created.hour = createdAt.hour;
        created.minute = createdAt.minute;
        created.second = createdAt.second;
        DateTimeParts modified = modifiedOn;
        modified.hour = modifiedAt.hour;
        modified.minute = modifiedAt.minute;
        modified.second = modifiedAt.second;
        if (failed(SetDocumentTimes(path, &created, hasModified ? &modified : nullptr)))
            return;
    }
    // Locking comes last, because a lock set earlier could block the changes above.
    if (hasLocked && locked && failed(SetDocumentLocked(path, true)))
        return;
    SetOK(true);
}

// --- Sizes and positions ----------------------------------------------------------

void GetDocumentSizeBody(CommandCall& call)
{
    // The parameter is either an open document's reference or a path. The type must be tested
    // first, since a reference has no path to resolve.
    if (IsDocumentReference(call, 1)) {
        const int16_t ref = int16_t(GetLongParam(call, 1));
        int32_t size = 0;
        const OSErr err = TbFileGetSize(ref, &size);
        if (err != noErr) {
            RaiseLanguageError(kMsgDocumentProperties, err);
            SetRealResult(call, 0);
            return;
        }
        SetRealResult(call, size);
        return;
    }
    std::string path;
    if (!PathParam(call, 1, path, kMsgDocumentProperties))
        return;
    // Kept as a double, so a document found by path may be larger than a 32-bit count; the
    // reference branch above works with a 32-bit size.
    double size = 0;
    // A code other than 0 is the failure. The result is then 0, and the raised error is what tells
    // it from an empty document.
    if (const int16_t code = GetDocumentSize(path, size)) {
        RaiseLanguageError(kMsgDocumentProperties, code);
        SetRealResult(call, 0);
        return;
    }
    SetRealResult(call, size);
}

void SetDocumentSizeBody(CommandCall& call)
{
    SetOK(false);
    const int16_t ref = int16_t(GetLongParam(call, 1));
    const int32_t size = GetLongParam(call, 2);
    if (CommandErrorPending())
        return;
    // A negative size is refused without calling the file layer.
    const OSErr err = size < 0 ? OSErr(paramErr) : TbFileSetSize(ref, size);
    if (err != noErr) {
        // The code is the method's to read: no dialog.
        SetProcessLastError(err);
        return;
    }
    SetOK(true);
}

void GetDocumentPositionBody(CommandCall& call)
{
    const int16_t ref = int16_t(GetLongParam(call, 1));
    int32_t position = 0;
    // -1 is the only sign of failure; no error is raised. It cannot be mistaken for a position,
    // which starts at 0.
    if (CommandErrorPending() || TbFileGetPosition(ref, &position) != noErr)
        position = -1;
    SetRealResult(call, position);
}

void SetDocumentPositionBody(CommandCall& call)
{
    const int16_t ref = int16_t(GetLongParam(call, 1));
    int32_t offset = GetLongParam(call, 2);
    // The offset counts from the start (1, also the default), the end (2) or the current position
    // (3). Any other anchor is ignored silently.
    int32_t anchor = 1;
    GetOptionalLongParam(call, 3, &anchor);
    if (CommandErrorPending() || anchor < 1 || anchor > 3)
        return;
    // The base is the absolute position the anchor stands for. It is needed only for the range
    // test; the file layer still gets the anchor and the relative offset.
    int32_t base = 0;
    if (anchor == 2 && TbFileGetSize(ref, &base) != noErr)
        return;
    if (anchor == 3 && TbFileGetPosition(ref, &base) != noErr)
        return;
    // A move to before the start stops at the start: with base 100 and offset -150 the offset
    // becomes -100, which lands on 0. The sum is made in 64 bits so that it cannot overflow.
    if (int64_t(base) + offset < 0)
        offset = -base;
    (void)TbFileSetPosition(ref, int16_t(anchor), offset);
}

// --- Folders of the system and of the database ------------------------------------

void SevenQFolderBody(CommandCall& call)
{
    // An omitted kind is 0. A kind outside 0 to 2 leaves the folder empty, which gives an empty
    // result with OK false.
    int32_t kind = 0;
    GetOptionalLongParam(call, 1, &kind);
    std::string folder;
    switch (kind) {
    case 0: folder = GetSpecialFolder(kFolderUserSettings, false); break;
    case 1: folder = GetSpecialFolder(27, true); break;
    case 2: folder = GetSpecialFolder(24, true); break;
    default: break;
    }
    folder = WithSlash(folder);
    SetPathResult(call, folder);
    SetOK(!folder.empty());
}

void TemporaryFolderBody(CommandCall& call) { SetPathResult(call, GetTemporaryFolderPath()); }

void SystemFolderBody(CommandCall& call)
{
    int32_t kind = 0;
    GetOptionalLongParam(call, 1, &kind);
    SetPathResult(call, SystemFolderOfKind(kind));
}

void StructureFileBody(CommandCall& call) { SetPathResult(call, TheDatabaseContext().structurePath); }

void DataFileBody(CommandCall& call)
{
    // Segments are numbered from 1, and the first is meant when none is given.
    int32_t segment = 1;
    GetOptionalLongParam(call, 1, &segment);
    const OpenDataFile7& file = TheDataFile();
    std::string path;
    // The upper bound is tested before the index is used. A closed data file or an unknown segment
    // gives an empty string, with no error raised.
    if (file.open && segment >= 1 && segment <= int32_t(file.segments.size()))
        path = file.segments[size_t(segment - 1)].path;
    SetPathResult(call, path);
}

void ApplicationFileBody(CommandCall& call) { SetPathResult(call, GetProgramPath()); }

void DataSegmentListBody(CommandCall& call)
{
    const OpenDataFile7& file = TheDataFile();
    ResizeTextArrayParam(call, 1, 0);
    if (file.open) {
        for (const DataSegment7& segment : file.segments) {
            uint8_t s[256] = {};
            LanguageString(segment.path, s);
            // Unlike the volume list, a path that does not fit is still added, as an empty
            // element. This keeps the elements in step with the segment numbers DataFileBody
            // takes.
            AppendTextArrayElement(s);
        }
    }
    StoreArrayParam(call, 1);
}

// --- Types --------------------------------------------------------------------------

void SetStdStringResult(CommandCall& call, const std::string& text)
{
    // For short texts that are not paths: characters are copied unconverted and cut at 255, where
    // SetPathResult would convert them and give an empty string if they did not fit.
    uint8_t s[256] = {};
    s[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(s + 1, text.data(), s[0]);
    SetStringResult(call, s);
}

// The highest byte is the first character, so 0x54455854 gives "TEXT".
std::string OSTypeText(OSType type)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((type >> (24 - 8 * i)) & 0xFF);
    return s;
}

void DocumentTypeBody(CommandCall& call)
{
    std::string path;
    if (!PathParam(call, 1, path, kMsgDocumentProperties))
        return;
    uint32_t type = 0, creator = 0;
    // A type stored with the document wins over its name. Without one, or with a stored type of 0,
    // the name's extension decides.
    if (!path.empty() && HostReadAfpInfo(path, type, creator) == 0 && type != 0) {
        SetStdStringResult(call, OSTypeText(type));
        return;
    }
    SetStdStringResult(call, DocumentTypeOfPath(path));
}

void DocumentCreatorBody(CommandCall& call)
{
    std::string path;
    if (!PathParam(call, 1, path, kMsgDocumentProperties))
        return;
    uint32_t type = 0, creator = 0;
    // There is no fallback from the name here: an unknown creator is an empty string and not an
    // error.
    if (!path.empty() && HostReadAfpInfo(path, type, creator) == 0 && creator != 0)
        SetStdStringResult(call, OSTypeText(creator));
    else
        SetStdStringResult(call, std::string());
}

void SetDocumentTypeBody(CommandCall& call)
{
    SetOK(false);
    std::string path;
    uint8_t typeText[256] = {};
    if (!PathParam(call, 1, path, kMsgDocumentProperties))
        return;
    GetStringParam(call, 2, typeText);
    if (CommandErrorPending())
        return;
    // A type is exactly four characters: "PDF" is padded to "PDF " and anything after the fourth
    // is dropped.
    char chars[4] = {' ', ' ', ' ', ' '};
    std::memcpy(chars, typeText + 1, std::min<size_t>(typeText[0], 4));
    const OSType type = MakeOSType(chars[0], chars[1], chars[2], chars[3]);
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        RaiseLanguageError(kMsgDocumentProperties, kServiceFileNotFound);
        return;
    }
    // The type is expressed through the extension, so this command may rename the document, and
    // the path it was given then no longer names it. An unchanged name needs no rename. An
    // existing document under the new name is not replaced; the command fails instead.
    const std::string renamed = NameWithTypeExtension(path, type);
    if (renamed != path && HostRenameNoReplace(path, renamed) != 0) {
        RaiseLanguageError(kMsgDocumentProperties, kServiceFileNotFound);
        return;
    }
    SetOK(true);
}

// --- Moving and copying -----------------------------------------------------------

void MoveDocumentBody(CommandCall& call)
{
    SetOK(false);
    std::string source, destination;
    // If the first path fails, the second is not read, so only one error is raised.
    if (!PathParam(call, 1, source, kMsgMove) || !PathParam(call, 2, destination, kMsgMove))
        return;
    // Whatever stopped the move, the method sees the same not-found code.
    if (source.empty() || destination.empty() || MoveDocument(source, destination) != kServiceOK) {
        RaiseLanguageError(kMsgMove, kServiceFileNotFound);
        return;
    }
    SetOK(true);
}

void CopyDocumentBody(CommandCall& call)
{
    SetOK(false);
    std::string source, destination;
    if (!PathParam(call, 1, source, kMsgCopyOrDelete) || !PathParam(call, 2, destination, kMsgCopyOrDelete))
        return;
    // Without the star an existing destination is not to be overwritten. As with moving, every
    // failure is raised under one code.
    const bool overwrite = IsStarParam(call, 3);
    if (source.empty() || destination.empty() || CopyDocument(source, destination, overwrite) != kServiceOK) {
        RaiseLanguageError(kMsgCopyOrDelete, kServiceFileNotFound);
        return;
    }
    SetOK(true);
}

// --- Dialogs and the desktop ------------------------------------------------------

void SelectFolderBody(CommandCall& call)
{
    // The empty result and the false OK are set before anything can stop the command, so a
    // cancelled or disallowed dialog needs no further handling.
    const uint8_t empty[1] = {0};
    SetStringResult(call, empty);
    SetOK(false);
    uint8_t prompt[256] = {};
    GetOptionalStringParam(call, 1, prompt);
    if (CommandErrorPending() || !CheckDialogAllowed(call))
        return;
    FolderDialogRequest request;
    request.title = TbMacRomanToUtf8(prompt + 1, prompt[0]);
    const FolderDialogAnswer answer = HostRunFolderDialog(request);
    if (!answer.confirmed || answer.path.empty())
        return;
    SetPathResult(call, WithSlash(answer.path));
    SetOK(true);
}

void ShowOnDiskBody(CommandCall& call)
{
    SetOK(false);
    std::string path;
    if (!PathParam(call, 1, path, kMsgVolumeOrFolder) || path.empty())
        return;
    // A path that is not there only leaves OK false; no error is raised for it.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return;
    std::string shown = path;
    if (!S_ISDIR(info.st_mode)) {
        // The desktop's opener shows a folder; a document is shown by its folder.
        while (shown.size() > 1 && shown.back() == '/')
            shown.pop_back();
        // "/a/b.txt" shows "/a" and "/b.txt" shows "/". A name without a slash shows the base
        // folder.
        const size_t slash = shown.rfind('/');
        shown = slash == std::string::npos ? BaseFolder() : slash == 0 ? std::string("/") : shown.substr(0, slash);
    }
    // Absolute, so that the opener never takes the path for one of its options.
    SetOK(HostOpenInDesktop(HostAbsolutePath(shown)) == 0);
}

// The icon of a document or folder (an empty path lets the user choose a document).
void DocumentIconBody(CommandCall& call)
{
    SetOK(false);
    std::string path;
    if (!PathParam(call, 1, path, kMsgVolumeOrFolder))
        return;
    // 32 is the size used when the third parameter is left out.
    int32_t size = 32;
    GetOptionalLongParam(call, 3, &size);
    if (CommandErrorPending())
        return;
    if (path.empty()) {
        uint8_t chosen[256] = {};
        // Cancelling returns with OK false and the picture variable unchanged.
        if (SelectDocumentToOpen(chosen, kSelectorAnyFile, false, nullptr, nullptr, false) != 0 || chosen[0] == 0)
            return;
        // The chosen path comes back in the language's form, so it needs the same conversion
        // PathParam makes.
        NativePathContext context;
        context.base = BaseFolder();
        if (ToNativePath(TbMacRomanToUtf8(chosen + 1, chosen[0]), path, context) != 0)
            return;
    }
    Handle picture = FileIconPicture(path, size);
    // Noted before the substitution below, which would otherwise hide the failure. The variable
    // then receives an empty picture in place of its old one, and OK stays false.
    const bool made = picture != nullptr;
    if (picture == nullptr)
        picture = TbHandleNew(0);
    SetPictureParamHandle(call, 2, picture);
    if (made && !CommandErrorPending())
        SetOK(true);
}

} // namespace

std::string DocumentTypeOfPath(const std::string& path)
{
    // A path that ends in a slash names a folder and has no type.
    if (path.empty() || path.back() == '/')
        return std::string();
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/a.b/c" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot + 1);
    if (extension.empty())
        return std::string();
    // Only the last four characters are kept, as many as a type has: "config" becomes "nfig", then
    // "NFIG" once in capitals.
    if (extension.size() > 4)
        extension.erase(0, extension.size() - 4);
    for (char& c : extension)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // If the table has no specific type for the extension, the extension in capitals is itself the
    // answer. It may then be shorter than four characters.
    const OSType type = GetTypeForExtension(ExtensionCodeOfText(extension));
    if (type != 0 && type != kWildcardType)
        return OSTypeText(type);
    return extension;
}

std::string NameWithTypeExtension(const std::string& path, OSType type)
{
    // The extension as the file-type descriptions write it, else the table's code.
    std::string extension;
    // When the table cannot supply an extension, the type's first three characters stand in: an
    // unlisted "ABCD" gives "ABC".
    if (GetExtensionForType(type) == 0 || type == kWildcardType || !GetFileTypeDescription(type, &extension, nullptr))
        extension = OSTypeText(type).substr(0, 3);
    // Removes the padding of short types, so "AB  " ends as "AB".
    while (!extension.empty() && extension.back() == ' ')
        extension.pop_back();
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string base = path;
    // An extension is a "." within the last four characters of the name.
    const size_t dot = path.rfind('.');
    // "a.txt" passes (1 + 4 >= 5) and loses ".txt", but "a.jpeg" does not (1 + 4 < 6), so a new
    // extension is added after it. The nameStart test keeps a dot in a folder's name from cutting
    // the path.
    if (dot != std::string::npos && dot >= nameStart && dot + 4 >= path.size())
        base = path.substr(0, dot);
    // A type of blanks leaves no extension, and the old one is then removed without a new one.
    return extension.empty() ? base : base + "." + extension;
}

void InstallFileCommands()
{
    // The numbers are the keys by which the commands are found, so each must stay with its body.
    RegisterCommandBody(471, VolumeListBody);
    RegisterCommandBody(472, VolumeAttributesBody);
    RegisterCommandBody(473, FolderListBody);
    RegisterCommandBody(474, DocumentListBody);
    RegisterCommandBody(475, CreateFolderBody);
    RegisterCommandBody(476, TestPathNameBody);
    RegisterCommandBody(477, GetDocumentPropertiesBody);
    RegisterCommandBody(478, SetDocumentPropertiesBody);
    RegisterCommandBody(479, GetDocumentSizeBody);
    RegisterCommandBody(480, SetDocumentSizeBody);
    RegisterCommandBody(481, GetDocumentPositionBody);
    RegisterCommandBody(482, SetDocumentPositionBody);
    RegisterCommandBody(485, SevenQFolderBody);
    RegisterCommandBody(486, TemporaryFolderBody);
    RegisterCommandBody(487, SystemFolderBody);
    RegisterCommandBody(489, StructureFileBody);
    RegisterCommandBody(490, DataFileBody);
    RegisterCommandBody(491, ApplicationFileBody);
    RegisterCommandBody(527, DataSegmentListBody);
    RegisterCommandBody(528, DocumentTypeBody);
    RegisterCommandBody(529, DocumentCreatorBody);
    RegisterCommandBody(530, SetDocumentTypeBody);
    RegisterCommandBody(540, MoveDocumentBody);
    RegisterCommandBody(541, CopyDocumentBody);
    RegisterCommandBody(670, SelectFolderBody);
    RegisterCommandBody(693, DeleteFolderBody);
    RegisterCommandBody(700, DocumentIconBody);
    RegisterCommandBody(922, ShowOnDiskBody);
    // The bracket's folder is the structure file's.
    gDefaultFolderServices.StructureFolder = [] {
        // Static because the caller receives a bare pointer to its characters, which must outlive
        // the call. The next call overwrites the text, so the pointer is not to be kept.
        static std::string folder;
        const std::string& structure = TheDatabaseContext().structurePath;
        const size_t slash = structure.rfind('/');
        // "/a/db" gives "/a", "/db" gives "/", and a path without a slash, or none at all, gives
        // an empty string.
        folder = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : structure.substr(0, slash);
        return folder.c_str();
    };
}
