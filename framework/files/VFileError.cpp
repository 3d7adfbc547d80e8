// File error records, their stack and the translation of system error numbers.
#include "framework/files/VFileError.h"

#include "framework/core/VValue.h"

#include <cerrno>
#include <cstring>

namespace {

// strerror_r comes in two forms; each overload takes the result of one.
[[maybe_unused]] const char* MessageOf(int result, const char* buffer)
{
    return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* MessageOf(const char* result, const char*)
{
    return result;
}

}  // namespace

void VFileError::GetMessage(VValue& out) const
{
    out.CopyValueFrom(fMessage);
}

void VFileError::SetMessage(const VValue& value)
{
    fMessage.CopyValueFrom(value);
}

void VFileErrorStack::Push(VFileError* record)
{
    if (record == nullptr)
        return;
    // Without room for the record it is dropped: the status still reaches the caller.
    try {
        fRecords.push_back(record);
    } catch (...) {
        delete record;
    }
}

bool VFileErrorStack::PushCopy(const VFileError& record)
{
    auto* copy = new VFileError;
    if (copy == nullptr)
        return false;
    copy->SetSystemCode(record.GetSystemCode());
    copy->SetStatusCode(record.GetStatusCode());
    copy->SetMessage(record.GetMessageText());
    Push(copy);
    return true;
}

VFileError* VFileErrorStack::GetAt(int32_t n) const
{
    if (n < 1 || n > GetCount())
        return nullptr;
    return fRecords[size_t(n - 1)];
}

void VFileErrorStack::Clear()
{
    while (!fRecords.empty()) {
        delete fRecords.back();
        fRecords.pop_back();
    }
}

int16_t FileStatusOfSystemError(int error)
{
    if (error == 0)
        return kFileOK;
    if (error == ENOSPC || error == EDQUOT)
        return kFileDiskFull;
    return kFileSystemError;
}

int16_t MapSystemError(int error, VFileErrorStack& stack)
{
    int16_t status = FileStatusOfSystemError(error);
    if (error == 0)
        return status;
    char buffer[256];
    buffer[0] = 0;
    const char* text = MessageOf(strerror_r(error, buffer, sizeof buffer), buffer);
    if (text == nullptr || text[0] == 0)
        return status;
    auto* record = new VFileError;
    if (record == nullptr)
        return status;
    record->SetSystemCode(error);
    record->SetStatusCode(status);
    VText message;
    // The system's messages follow the locale, which is UTF-8 here.
    message.FromBytes(text, 0, int32_t(std::strlen(text)), kCharSetUtf8);
    record->SetMessage(message);
    stack.Push(record);
    return status;
}

int16_t MapLastError(VFileErrorStack& stack)
{
    return MapSystemError(errno, stack);
}
