#include "language/commands/DocumentCommands.h"

#include "host/Files.h"
#include "host/SafeFile.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/FileCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/DocumentSelection.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/ValueSerialiser.h"
#include "language/runtime/VariableRefs.h"
#include "toolbox/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int16_t kMsgCreateVariables = 28;
constexpr int16_t kMsgWriteVariables = 29;
constexpr int16_t kMsgReadVariables = 30;
constexpr int16_t kErrConversion = 54;
constexpr OSType kVariablesDocumentType = "VAR1"_os;
constexpr uint32_t kProgramCreator = "7Q7Q"_os;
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
    std::vector<uint8_t> bytes;
    bool any = false;
    for (int16_t n = 2; n <= call.count && !CommandErrorPending(); ++n) {
        const CommandOperand* op = GetVarParamRef(call, n);
        if (op == nullptr)
            break;
        WriteVariablesDocumentRecord(VariableCopy(), bytes);
        ReleaseFetchedValue(OperandVariable(*op), VariableCopy());
        any = true;
    }
    WriteVariablesDocumentEnd(bytes);
    if (const int err = ReplaceFileSafely(path, bytes.data(), bytes.size())) {
        const bool creating = err == ENOENT || err == ENOTDIR || err == EACCES || err == EPERM || err == EROFS;
        RaiseDocumentError(creating ? kMsgCreateVariables : kMsgWriteVariables, ErrorOfErrno(err), path);
        SetOK(false);
        return;
    }
    HostWriteAfpInfo(path, kVariablesDocumentType, kProgramCreator);
    SetOK(any && !CommandErrorPending());
}

bool ReadWholeFile(int fd, std::vector<uint8_t>& bytes, int* error)
{
    std::vector<uint8_t> piece(65536);
    for (;;) {
        const ssize_t n = read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errno;
            return false;
        }
        if (n == 0)
            return true;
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
        ClearValue(value);
        return;
    }
    const VariableRef& ref = OperandVariable(*op);
    const bool keepsKind = VariableFound() && ref.elementIndex == -1 && VariableCopy().type != kLvUndefined;
    ReleaseFetchedValue(ref, VariableCopy());
    if (keepsKind) {
        const bool stored = SetVariableRefConverted(ref, value, false);
        ClearValue(value);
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
        if (ErrorOfErrno(err) != fnfErr)
            RaiseDocumentError(kMsgReadVariables, ErrorOfErrno(err), path);
        return;
    }
    std::vector<uint8_t> bytes;
    int err = 0;
    const bool read = ReadWholeFile(fd, bytes, &err);
    close(fd);
    if (!read) {
        RaiseDocumentError(kMsgReadVariables, ErrorOfErrno(err), path);
        return;
    }
    SetOK(true);
    size_t pos = 0;
    for (int16_t n = 2; n <= call.count && !CommandErrorPending(); ++n) {
        LanguageValueRecord value;
        const DocumentRecordRead r = ReadVariablesDocumentRecord(bytes.data(), bytes.size(), &pos, value);
        if (r == DocumentRecordRead::kEnd)
            break;
        if (r == DocumentRecordRead::kDamaged) {
            RaiseDocumentError(kMsgReadVariables, kEndOfFile, path);
            SetOK(false);
            break;
        }
        if (r == DocumentRecordRead::kValue)
            StoreLoadedValue(call, n, value);
    }
    if (CommandErrorPending())
        SetOK(false);
}

} // namespace

void InstallDocumentCommands()
{
    RegisterCommandBody(74, LoadVariablesBody);
    RegisterCommandBody(75, SaveVariablesBody);
}
