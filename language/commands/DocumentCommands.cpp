/*
 * Runs the commands that save variables to a document and load them back, open, create, close and
 * delete documents, add file types and load a character map. InstallDocumentCommands ties each
 * body to its command number. Bodies that report through OK set it to 0 first, so an early return
 * counts as failure, and set it to 1 once the work has gone through. Where a document may be
 * chosen, an empty path in parameter 1 leads to a selection dialog. File errors are raised through
 * RaiseDocumentError with a message number for the step that failed, and nearly every body checks
 * CommandErrorPending before it acts on its parameters.
 */
#include "language/commands/DocumentCommands.h"

#include "app/ProcessLaunch.h"
#include "host/Files.h"
#include "host/SafeFile.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/FileCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/DocumentSelection.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/ValueSerialiser.h"
#include "language/runtime/VariableRefs.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int16_t kMsgCreateVariables = 28;
constexpr int16_t kMsgWriteVariables = 29;
constexpr int16_t kMsgReadVariables = 30;
constexpr int16_t kErrConversion = 54;
constexpr OSType kVariablesDocumentType = "VAR1"_os;
constexpr uint32_t kProgramCreator = "7Q7Q"_os;
// Passed as the error when a record of a variables document is cut or damaged.
constexpr OSErr kEndOfFile = -39;


// 75: the variables' records and the end record; the old document is replaced only
// once the new one is whole.
void SaveVariablesBody(CommandCall& call)
{
    SetOK(false);
    std::string path;
    if (!PathParam(call, 1, path, kMsgCreateVariables))
        return;
    if (path.empty()) {
        uint8_t chosen[256] = {};
        OSErr resolved = 0;
        if (SelectDocumentToCreate(chosen, nullptr, true, kVariablesDocumentType, false, nullptr, false, &resolved) != 0 ||
            !ChosenPathToNative(chosen, path))
            return;
    }
    // The document is built in memory first, so nothing on disk changes while the variables are
    // being fetched.
    std::vector<uint8_t> bytes;
    bool any = false;
    // Parameter 1 is the path, so the variables start at 2: with a count of 4, parameters 2, 3 and
    // 4 give three records in that order.
    for (int16_t n = 2; n <= call.count && !CommandErrorPending(); ++n) {
        const CommandOperand* op = GetVarParamRef(call, n);
        if (op == nullptr)
            break;
        // GetVarParamRef leaves the fetched value in VariableCopy(), so it has to be written out
        // before ReleaseFetchedValue gives it up.
        WriteVariablesDocumentRecord(VariableCopy(), bytes);
        ReleaseFetchedValue(OperandVariable(*op), VariableCopy());
        any = true;
    }
    WriteVariablesDocumentEnd(bytes);
    if (const int err = ReplaceFileSafely(path, bytes.data(), bytes.size())) {
        // These errors mean that the document could not be made at that path and select the create
        // message; others, such as a full disk (ENOSPC), select the write message.
        const bool creating = err == ENOENT || err == ENOTDIR || err == EACCES || err == EPERM || err == EROFS;
        RaiseDocumentError(creating ? kMsgCreateVariables : kMsgWriteVariables, ErrorOfErrno(err), path);
        SetOK(false);
        return;
    }
    // Type and creator go on after the replacement, because only then does the path lead to the
    // new document. The dialog in LoadVariablesBody asks for this same type.
    HostWriteAfpInfo(path, kVariablesDocumentType, kProgramCreator);
    // Without a variable parameter the document holds just the end record and OK stays 0.
    SetOK(any && !CommandErrorPending());
}

// Appends to bytes until read returns 0, the end of the file. On false, *error holds an errno
// value and bytes may hold the part read so far. The caller keeps fd and closes it.
bool ReadWholeFile(int fd, std::vector<uint8_t>& bytes, int* error)
{
    std::vector<uint8_t> piece(65536);
    for (;;) {
        const ssize_t n = read(fd, piece.data(), piece.size());
        // A signal interrupted the call before any data arrived, so the read is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errno;
            return false;
        }
        if (n == 0)
            return true;
        // Tested before the insert, so bytes never grows beyond 2147483647 bytes.
        if (bytes.size() + size_t(n) > size_t(INT32_MAX)) {
            *error = EFBIG;
            return false;
        }
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + n);
    }
}

// Stores a loaded value: an existing variable keeps its kind (a value it cannot take
// is error 54 and leaves it), an array element or a new variable takes the value's.
void StoreLoadedValue(CommandCall& call, int16_t n, LanguageValueRecord& value)
{
    const CommandOperand* op = GetVarParamRef(call, n);
    if (op == nullptr) {
        // The value came from the document and has no variable to go to, so it is cleared here;
        // the caller does not clear it.
        ClearValue(value);
        return;
    }
    const VariableRef& ref = OperandVariable(*op);
    // Worked out before the release below, since it reads the fetched copy's type. An elementIndex
    // of -1 means the reference is not to an array element.
    const bool keepsKind = VariableFound() && ref.elementIndex == -1 && VariableCopy().type != kLvUndefined;
    ReleaseFetchedValue(ref, VariableCopy());
    if (keepsKind) {
        const bool stored = SetVariableRefConverted(ref, value, false);
        ClearValue(value);
        // An error that the store has already raised is kept; 54 is thrown only if none is
        // pending.
        if (!stored && !CommandErrorPending())
            ThrowCommandError(kErrConversion);
        return;
    }
    if (!SetVariableRefValue(ref, value) && !CommandErrorPending())
        ThrowCommandError(kErrArrayOfOtherKind);
}

// 74: the document's records into the variables in order; a missing document is OK 0
// without an error, a cut or damaged record ends the loading with OK 0 and leaves its
// variable as it was.
void LoadVariablesBody(CommandCall& call)
{
    SetOK(false);
    std::string path;
    if (!PathParam(call, 1, path, kMsgReadVariables))
        return;
    if (path.empty()) {
        uint8_t chosen[256] = {};
        if (SelectDocumentToOpen(chosen, kVariablesDocumentType, false, nullptr, nullptr, false) != 0 ||
            !ChosenPathToNative(chosen, path))
            return;
    }
    int fd = -1;
    if (const int err = HostOpenRegularFile(path, O_RDONLY, fd)) {
        // A missing document returns silently with OK still 0; any other failure to open raises an
        // error.
        if (ErrorOfErrno(err) != fnfErr)
            RaiseDocumentError(kMsgReadVariables, ErrorOfErrno(err), path);
        return;
    }
    std::vector<uint8_t> bytes;
    int err = 0;
    const bool read = ReadWholeFile(fd, bytes, &err);
    // Closed before the result is looked at, so that success and failure both release the
    // descriptor.
    close(fd);
    if (!read) {
        RaiseDocumentError(kMsgReadVariables, ErrorOfErrno(err), path);
        return;
    }
    // Set before the loop because running out of records is not a failure: with two records and
    // three variables, the third variable keeps its value and OK stays 1.
    SetOK(true);
    size_t pos = 0;
    for (int16_t n = 2; n <= call.count && !CommandErrorPending(); ++n) {
        LanguageValueRecord value;
        const DocumentRecordRead r = ReadVariablesDocumentRecord(bytes.data(), bytes.size(), &pos, value);
        if (r == DocumentRecordRead::kEnd)
            break;
        // Variables filled from earlier records keep their new values.
        if (r == DocumentRecordRead::kDamaged) {
            RaiseDocumentError(kMsgReadVariables, kEndOfFile, path);
            SetOK(false);
            break;
        }
        // A record that is neither a value, the end nor damaged still uses up its parameter, and
        // that variable is left alone.
        if (r == DocumentRecordRead::kValue)
            StoreLoadedValue(call, n, value);
    }
    if (CommandErrorPending())
        SetOK(false);
}

} // namespace

namespace {

constexpr int16_t kMsgCharacterMap = 33;
constexpr int16_t kMsgOpenDocument = 75;
constexpr int16_t kMsgCreateDocument = 76;
constexpr int16_t kMsgDeleteDocument = 110;
constexpr int16_t kErrTypeNotFourCharacters = 65;
constexpr int16_t kErrBadExtension = 66;
constexpr OSErr kFileBusyErr = -47;
constexpr OSType kTextType = "TEXT"_os;
constexpr OSType kCharacterMapType = "FILT"_os;
constexpr int32_t kMapSize = 256;
constexpr size_t kDescriptionLimit = 31;

// A text parameter's characters (a string or a text).
std::string TextParam(CommandCall& call, int16_t n)
{
    // The handle belongs to this function once returned, so it is disposed after its characters
    // are copied. A null handle means the parameter is read as a string below.
    if (Handle text = GetTextParamHandle(call, n)) {
        std::string bytes(*text ? reinterpret_cast<const char*>(*text) : "", size_t(TbHandleGetSize(text)));
        TbHandleDispose(text);
        return bytes;
    }
    // The string has its length in byte 0 and its characters from byte 1.
    uint8_t s[256] = {};
    GetStringParam(call, n, s);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// True for a long, real or integer parameter. Parameter n sits at params[n - 1], and a missing
// parameter or one whose reserved field is not 0 gives false.
bool IsNumberParam(const CommandCall& call, int16_t n)
{
    if (n > call.count || call.params == nullptr || call.params[n - 1] == nullptr)
        return false;
    const uint8_t t = call.params[n - 1]->type;
    return call.params[n - 1]->reserved == 0 && (t == kLvLong || t == kLvReal || t == kLvInteger);
}

// A type parameter: four characters; three end with a NUL; fewer: any type (0).
OSType TypeOf(const std::string& text)
{
    if (text.size() < 3)
        return 0;
    // The zeroed array supplies the NUL: "ABC" gives 0x41424300, while "ABCDE" gives the same as
    // "ABCD".
    uint8_t c[4] = {};
    std::memcpy(c, text.data(), std::min<size_t>(text.size(), 4));
    return OSType(c[0]) << 24 | OSType(c[1]) << 16 | OSType(c[2]) << 8 | OSType(c[3]);
}

// The document parameter 1 names, or the one the user chooses among those of a type
// (0: all); false when nothing was chosen.
bool DocumentToOpen(CommandCall& call, OSType type, int16_t message, std::string& native)
{
    if (!PathParam(call, 1, native, message))
        return false;
    if (!native.empty())
        return true;
    // No error is raised here when dialogs are not allowed; the caller returns with OK at 0.
    if (!CurrentLanguageProcess().dialogsAllowed)
        return false;
    uint8_t chosen[256] = {};
    if (SelectDocumentToOpen(chosen, type != 0 ? type : kSelectorAnyFile, true, nullptr, nullptr, false) != 0)
        return false;
    return ChosenPathToNative(chosen, native);
}

// The command's result is a time value that carries the file reference number; 0 stands for no
// open document.
void SetDocumentResult(CommandCall& call, int16_t ref) { *call.result = MakeTime(ref); }

// 264 and 265: an existing document at its start, or (265) read and write at its end.
void OpenDocumentBody(CommandCall& call, bool append)
{
    SetOK(false);
    SetDocumentResult(call, 0);
    OSType type = 0;
    int32_t mode = append ? kTbPermReadWrite : 0;
    int16_t modeParam = 0;
    // For 264 the second parameter may be a type or a mode, told apart by its kind, and a third is
    // always the mode. So a path and 1 give mode 1 with any type, while a path, "TEXT" and 2 give
    // type TEXT and mode 2. For 265 the mode stays read and write.
    if (call.count >= 2) {
        if (!append && IsNumberParam(call, 2))
            modeParam = 2;
        else
            type = TypeOf(TextParam(call, 2));
    }
    if (!append && call.count >= 3)
        modeParam = 3;
    if (modeParam != 0)
        mode = GetLongParam(call, modeParam);
    if (CommandErrorPending())
        return;
    std::string native;
    if (!DocumentToOpen(call, type, kMsgOpenDocument, native))
        return;
    int16_t ref = 0;
    // The range is checked on the full 32-bit number, because the cast to int8_t would turn 256
    // into 0, a valid mode.
    OSErr err = mode < 0 || mode > kTbPermShared ? OSErr(paramErr)
                                                  : TbFileOpenByName(native.c_str(), int8_t(mode), &ref);
    if (err == noErr)
        err = TbFileSetPosition(ref, append ? kTbFromEnd : kTbFromStart, 0);
    if (err != noErr) {
        // A nonzero ref here means that the open worked but the positioning failed, so the
        // document must be closed again.
        if (ref != 0)
            (void)TbFileClose(ref);
        RaiseDocumentError(kMsgOpenDocument, err, native);
        return;
    }
    SetDocumentResult(call, ref);
    SetOK(true);
}

// 266: a new document of the type (an old one is replaced once the new one is there),
// open at its start.
void CreateDocumentBody(CommandCall& call)
{
    SetOK(false);
    SetDocumentResult(call, 0);
    std::string native;
    if (!PathParam(call, 1, native, kMsgCreateDocument))
        return;
    OSType type = kTextType;
    // A type of fewer than three characters comes back as 0 and leaves TEXT in place.
    if (call.count >= 2)
        if (const OSType given = TypeOf(TextParam(call, 2)); given != 0)
            type = given;
    // Checked before the dialog, so that a bad parameter does not make the user choose a document
    // first.
    if (CommandErrorPending())
        return;
    if (native.empty()) {
        if (!CurrentLanguageProcess().dialogsAllowed)
            return;
        uint8_t chosen[256] = {};
        OSErr resolved = kDocumentNotResolved;
        if (SelectDocumentToCreate(chosen, nullptr, true, type, true, nullptr, true, &resolved) != 0 ||
            !ChosenPathToNative(chosen, native))
            return;
    }
    // Gives ReplaceFileSafely a valid address to go with a length of 0, which makes an empty
    // document.
    static const uint8_t kNothing = 0;
    if (const int err = ReplaceFileSafely(native, &kNothing, 0)) {
        RaiseDocumentError(kMsgCreateDocument, ErrorOfErrno(err), native);
        return;
    }
    HostWriteAfpInfo(native, type, kProgramCreator);
    int16_t ref = 0;
    // By now the document exists on disk; a failure here raises the open message, not the create
    // message, and leaves the result at 0.
    if (const OSErr err = TbFileOpenByName(native.c_str(), kTbPermReadWrite, &ref); err != noErr) {
        RaiseDocumentError(kMsgOpenDocument, err, native);
        return;
    }
    SetDocumentResult(call, ref);
    SetOK(true);
}

// 267: the error of the close stays the file system's own.
void CloseDocumentBody(CommandCall& call)
{
    // The parameter is the reference number that 264, 265 or 266 returned. OK is not changed.
    const int32_t ref = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    (void)TbFileClose(int16_t(ref));
}

// 159: a document the program has open is not deleted.
void DeleteDocumentBody(CommandCall& call)
{
    SetOK(false);
    std::string native;
    if (!PathParam(call, 1, native, kMsgDeleteDocument))
        return;
    OSErr err = noErr;
    struct stat info {};
    // lstat looks at a symbolic link itself, as unlink does, so a link whose target is gone can
    // still be deleted.
    if (native.empty() || lstat(native.c_str(), &info) != 0) {
        err = fnfErr;
    } else if (S_ISDIR(info.st_mode)) {
        err = kFileBusyErr;
    } else {
        // Opening for read and write is only a probe: a busy error shows that the document is in
        // use. Any other failure to open is ignored, and unlink decides whether the deletion
        // works.
        int16_t ref = 0;
        const OSErr busy = TbFileOpenByName(native.c_str(), kTbPermReadWrite, &ref);
        if (busy == noErr)
            (void)TbFileClose(ref);
        if (busy == kTbFileBusyErr)
            err = kFileBusyErr;
        else if (unlink(native.c_str()) != 0)
            err = errno == ENOENT ? OSErr(fnfErr) : errno == EBUSY ? kFileBusyErr : ErrorOfErrno(errno);
    }
    if (err != noErr) {
        RaiseDocumentError(kMsgDeleteDocument, err, native);
        return;
    }
    SetOK(true);
}

// 366: a row of the file-type table unless the type has one.
void MapFileTypeBody(CommandCall& call)
{
    const std::string type = TextParam(call, 1);
    const std::string extension = TextParam(call, 2);
    std::string description = call.count >= 3 ? TextParam(call, 3) : std::string();
    if (CommandErrorPending())
        return;
    // The exact length is tested here because TypeOf would also accept three characters or cut a
    // longer text.
    if (type.size() != 4) {
        ThrowCommandError(kErrTypeNotFourCharacters);
        return;
    }
    if (extension.empty() || extension.size() > 3) {
        ThrowCommandError(kErrBadExtension);
        return;
    }
    const OSType code = TypeOf(type);
    // The existing row stays as it is, and no error is raised.
    if (FileTypeExtension(code, nullptr, nullptr))
        return;
    description.resize(std::min(description.size(), kDescriptionLimit));
    // Both are built as length-prefixed strings: "txt" becomes 3, 't', 'x', 't'. The limits of 3
    // and 31 characters keep the lengths within one byte and the copies within the arrays.
    uint8_t ext[256] = {}, desc[256] = {};
    ext[0] = uint8_t(extension.size());
    std::memcpy(ext + 1, extension.data(), extension.size());
    desc[0] = uint8_t(description.size());
    std::memcpy(desc + 1, description.data(), description.size());
    AddFileType(code, ext, desc);
}

// 205: a 'FILT' document's 256 bytes become the input map (direction above 0) or the
// output map; the star puts the identity back.
void LoadCharacterMapBody(CommandCall& call)
{
    SetOK(false);
    int32_t direction = 0;
    // Without a second parameter the direction stays 0, which selects the output map.
    GetOptionalLongParam(call, 2, &direction);
    taskuser* self = CurrentTaskUser();
    if (CommandErrorPending() || self == nullptr)
        return;
    uint8_t* map = direction > 0 ? self->charTable1 : self->charTable2;
    if (IsStarParam(call, 1)) {
        // Each character maps to itself, for example 65 to 65.
        for (int i = 0; i < kMapSize; ++i)
            map[i] = uint8_t(i);
        SetOK(true);
        return;
    }
    std::string native;
    if (!DocumentToOpen(call, kCharacterMapType, kMsgCharacterMap, native))
        return;
    int16_t ref = 0;
    OSErr err = TbFileOpenByName(native.c_str(), kTbPermRead, &ref);
    // The file is read into a local buffer, so that a failed read leaves the current map
    // untouched.
    uint8_t bytes[kMapSize] = {};
    if (err == noErr) {
        int32_t count = kMapSize;
        err = TbFileRead(ref, &count, bytes);
        (void)TbFileClose(ref);
    }
    if (err != noErr) {
        RaiseDocumentError(kMsgCharacterMap, err, native);
        return;
    }
    std::memcpy(map, bytes, kMapSize);
    SetOK(true);
}

} // namespace

// Commands 264 and 265 share OpenDocumentBody; the small lambdas supply the append flag, as a
// registered body takes only the call.
void InstallDocumentCommands()
{
    RegisterCommandBody(74, LoadVariablesBody);
    RegisterCommandBody(75, SaveVariablesBody);
    RegisterCommandBody(264, [](CommandCall& call) { OpenDocumentBody(call, false); });
    RegisterCommandBody(265, [](CommandCall& call) { OpenDocumentBody(call, true); });
    RegisterCommandBody(266, CreateDocumentBody);
    RegisterCommandBody(267, CloseDocumentBody);
    RegisterCommandBody(159, DeleteDocumentBody);
    RegisterCommandBody(366, MapFileTypeBody);
    RegisterCommandBody(205, LoadCharacterMapBody);
}
