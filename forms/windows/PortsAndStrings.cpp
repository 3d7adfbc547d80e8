/*
 * Switches the current port by way of a record the caller keeps, and converts between C and Pascal
 * strings. RestoreSavedPort depends on the record that SavePortAndSet filled.
 */
#include "forms/windows/PortsAndStrings.h"

#include "framework/core/VStringUtils.h"
#include "framework/text/Pascal.h"

#include <cstring>

void SavePortAndSet(PortSwitch* record, TbPort* port)
{
    if (record == nullptr)
        return;
    record->previous = TbPortCurrent();
    if (port != record->previous)
        TbPortSetCurrent(port);
}

void RestoreSavedPort(PortSwitch* record)
{
    if (record != nullptr && TbPortCurrent() != record->previous)
        TbPortSetCurrent(record->previous);
}

void MakePascalString(const void* bytes, int32_t n, StringPtr out)
{
    if (out == nullptr)
        return;
    if (bytes == nullptr || n <= 0) {
        out[0] = 0;
        return;
    }
    CopyBytesToPString(out, bytes, 0, int16_t(n > 255 ? 255 : n));
}

void PascalToCString(ConstStringPtr pstring, char* buffer)
{
    if (buffer == nullptr || pstring == nullptr)
        return;
    PStringToCString(pstring, buffer, 256);
}

StringPtr CToPascalInPlace(char* string)
{
    if (string == nullptr)
        return nullptr;
    // The length is measured before the move overwrites the terminator. "abc" fills 4 bytes and
    // becomes 3, a, b, c in the same 4, so the ranges overlap and need memmove.
    const size_t length = strnlen(string, 255);
    std::memmove(string + 1, string, length);
    string[0] = char(uint8_t(length));
    return reinterpret_cast<StringPtr>(string);
}

bool AnswerTrue() { return true; }
