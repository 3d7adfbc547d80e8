// The growable text buffer: appends with 4096-byte growth, markup escaping, reads
// with a cursor, and the two small owning and reading classes.
#include "support/text/TextBuffer.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "support/services/RuntimeServices.h"
#include "framework/services/StorageServices.h"
#include "framework/memory/HandleWrappers.h"
#include "framework/memory/LastError.h"
#include "framework/text/NameHelpers.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include <cstdio>
#include <cstring>

namespace {

int32_t SizeOf(Handle h)
{
    return h != nullptr ? TbHandleGetSize(h) : 0;
}

void InitOver(TextBuffer* buffer, bool byteSwap, Handle h)
{
    buffer->handle = h;
    buffer->capacity = SizeOf(h);
    buffer->length = buffer->capacity;
    buffer->position = 0;
    buffer->byteSwap = byteSwap ? 1 : 0;
    buffer->reportShortage = 1;
    buffer->error = 0;
}

// The byte classes of the escaping.
enum : uint8_t { kCopied = 0, kEscaped = 1, kDropped = 2 };

uint8_t EscapeClass(uint8_t c)
{
    switch (c) {
    case '"':
    case '&':
    case '\'':
    case '<':
    case '>':
    case '\t':
        return kEscaped;
    case '\n':
    case '\r':
        return kCopied;
    default:
        return c < 32 ? kDropped : kCopied;
    }
}

OSErr AppendEntity(TextBuffer* buffer, uint8_t c)
{
    switch (c) {
    case '"':
        return TextBufferAppendCString(buffer, "&quot;");
    case '&':
        return TextBufferAppendCString(buffer, "&amp;");
    case '\'':
        return TextBufferAppendCString(buffer, "&apos;");
    case '<':
        return TextBufferAppendCString(buffer, "&lt;");
    case '>':
        return TextBufferAppendCString(buffer, "&gt;");
    default: {
        char reference[12];
        std::snprintf(reference, sizeof reference, c < 100 ? "&#%03d;" : "&#%d;", c);
        return TextBufferAppendCString(buffer, reference);
    }
    }
}

void SwapWords(void* data, int32_t bytes)
{
    TbSwap16Array(data, bytes);
}

// The next byte of the data, or -1 at its end; the position moves past it.
int32_t NextByte(TextBuffer* buffer)
{
    if (buffer->position >= buffer->length || buffer->handle == nullptr)
        return -1;
    return uint8_t((*buffer->handle)[buffer->position++]);
}

// After a line end, one following byte of the other line end is consumed too.
void ConsumeLineEndPartner(TextBuffer* buffer, int32_t end)
{
    int32_t partner = end == '\n' ? '\r' : '\n';
    if (buffer->position < buffer->length && uint8_t((*buffer->handle)[buffer->position]) == partner)
        ++buffer->position;
}

} // namespace

void TextBufferInit(TextBuffer* buffer, bool byteSwap, bool reportShortage)
{
    buffer->handle = reportShortage ? NewHandleChecked(kTextBufferStep) : NewHandleSilent(kTextBufferStep);
    buffer->capacity = buffer->handle != nullptr ? kTextBufferStep : 0;
    buffer->length = 0;
    buffer->position = 0;
    buffer->byteSwap = byteSwap ? 1 : 0;
    buffer->reportShortage = reportShortage ? 1 : 0;
    buffer->error = LastError();
    if (buffer->handle == nullptr && buffer->error == 0)
        buffer->error = memFullErr;
}

void TextBufferInitOnHandle(TextBuffer* buffer, bool byteSwap, Handle h)
{
    InitOver(buffer, byteSwap, h);
}

void TextBufferInitAt(TextBuffer* buffer, bool byteSwap, Handle h, int32_t length)
{
    InitOver(buffer, byteSwap, h);
    if (length >= 0 && length < buffer->capacity)
        buffer->length = length;
}

void TextBufferInitForReading(TextBuffer* buffer, bool byteSwap, Handle h, int32_t position)
{
    InitOver(buffer, byteSwap, h);
    if (position > 0)
        buffer->position = position < buffer->length ? position : buffer->length;
}

void TextBufferSetByteSwap(TextBuffer* buffer, bool byteSwap)
{
    buffer->byteSwap = byteSwap ? 1 : 0;
}

OSErr TextBufferAppend(TextBuffer* buffer, const void* bytes, int32_t count)
{
    if (buffer->error != 0)
        return buffer->error;
    if (buffer->handle == nullptr || count <= 0 || bytes == nullptr)
        return 0;
    int64_t needed = int64_t(buffer->length) + count;
    if (needed > buffer->capacity) {
        int64_t grown = (int64_t(buffer->capacity) + count + kTextBufferStep - 1) / kTextBufferStep * kTextBufferStep;
        if (grown > INT32_MAX) {
            buffer->error = memFullErr;
            return buffer->error;
        }
        if (buffer->reportShortage)
            SetHandleSizeChecked(buffer->handle, int32_t(grown));
        else
            SetHandleSizeSilent(buffer->handle, int32_t(grown));
        if (LastError() != 0) {
            buffer->error = LastError();
            return buffer->error;
        }
        buffer->capacity = int32_t(grown);
    }
    TbBytesCopy(bytes, *buffer->handle + buffer->length, count);
    buffer->length += count;
    return 0;
}

OSErr TextBufferAppendByte(TextBuffer* buffer, uint8_t value)
{
    return TextBufferAppend(buffer, &value, 1);
}

OSErr TextBufferAppendWord(TextBuffer* buffer, int16_t value)
{
    uint16_t v = uint16_t(value);
    if (buffer->byteSwap)
        v = TbByteSwap16(v);
    return TextBufferAppend(buffer, &v, 2);
}

OSErr TextBufferAppendLong(TextBuffer* buffer, int32_t value)
{
    uint32_t v = uint32_t(value);
    if (buffer->byteSwap)
        v = TbByteSwap32(v);
    return TextBufferAppend(buffer, &v, 4);
}

OSErr TextBufferAppendPString(TextBuffer* buffer, ConstStringPtr text)
{
    return TextBufferAppend(buffer, text, text[0] + 1);
}

OSErr TextBufferAppendCString(TextBuffer* buffer, const char* text)
{
    if (text == nullptr || text[0] == 0)
        return 0;
    size_t length = std::strlen(text);
    if (length > size_t(INT32_MAX)) {
        if (buffer->error == 0)
            buffer->error = memFullErr;
        return buffer->error;
    }
    return TextBufferAppend(buffer, text, int32_t(length));
}

OSErr TextBufferAppendByTemplate(TextBuffer* buffer, const void* bytes, int32_t count, int16_t templateId)
{
    int32_t start = buffer->length;
    OSErr error = TextBufferAppend(buffer, bytes, count);
    if (error != 0 || !buffer->byteSwap || count <= 0 || buffer->handle == nullptr)
        return error;
    int32_t length = count;
    error = gStorageServices.SwapBackByTemplate(templateId, *buffer->handle + start, 0, &length);
    if (error != 0)
        buffer->error = error;
    return error;
}

OSErr TextBufferAppendEscaped(TextBuffer* buffer, const void* text, int32_t count)
{
    if (text == nullptr || count <= 0)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(text);
    OSErr error = 0;
    int32_t run = 0;
    int16_t kind = 0;
    for (int32_t i = 0; i < count; ++i) {
        kind = NextTextByteKind(kind, bytes + i);
        if (kind != 0)
            continue;
        uint8_t cls = EscapeClass(bytes[i]);
        if (cls == kCopied)
            continue;
        if (i > run)
            error = TextBufferAppend(buffer, bytes + run, i - run);
        if (cls == kEscaped)
            error = AppendEntity(buffer, bytes[i]);
        run = i + 1;
    }
    if (count > run)
        error = TextBufferAppend(buffer, bytes + run, count - run);
    return error;
}

OSErr TextBufferAppendEscapedCString(TextBuffer* buffer, const char* text)
{
    if (text == nullptr)
        return 0;
    size_t length = std::strlen(text);
    return TextBufferAppendEscaped(buffer, text, length > size_t(INT32_MAX) ? INT32_MAX : int32_t(length));
}

OSErr TextBufferAppendValueText(TextBuffer* buffer, const VString& value, bool raw)
{
    int32_t length = value.GetLength();
    if (length <= 255) {
        char text[256];
        value.ToCString(text, sizeof text, kCharSetMac);
        return raw ? TextBufferAppendCString(buffer, text) : TextBufferAppendEscapedCString(buffer, text);
    }
    int64_t size = 2 * int64_t(length) + 2;
    Ptr block = size <= INT32_MAX && gMemoryMgr != nullptr ? gMemoryMgr->NewPtr(int32_t(size)) : nullptr;
    if (block == nullptr) {
        if (buffer->error == 0)
            buffer->error = memFullErr;
        return buffer->error;
    }
    value.ToCString(block, int32_t(size - 1), kCharSetMac);
    OSErr error = raw ? TextBufferAppendCString(buffer, block) : TextBufferAppendEscapedCString(buffer, block);
    gMemoryMgr->DisposePtr(block);
    return error;
}

OSErr TextBufferAppendBlock16(TextBuffer* buffer, const ValueCell& cell)
{
    uint8_t block[16];
    std::memcpy(block, cell.bytes + kCellPayload, sizeof block);
    if (buffer->byteSwap)
        SwapWords(block, sizeof block);
    return TextBufferAppend(buffer, block, sizeof block);
}

OSErr TextBufferReadBytes(TextBuffer* buffer, void* target, int32_t count)
{
    if (buffer->error != 0)
        return buffer->error;
    if (count <= 0)
        return 0;
    if (buffer->handle == nullptr || int64_t(buffer->length) - buffer->position < count) {
        buffer->error = kTextBufferReadPastEnd;
        return buffer->error;
    }
    std::memcpy(target, *buffer->handle + buffer->position, size_t(count));
    buffer->position += count;
    return 0;
}

int16_t TextBufferReadWord(TextBuffer* buffer, OSErr* error)
{
    uint16_t v = 0;
    OSErr result = TextBufferReadBytes(buffer, &v, 2);
    if (result != 0)
        v = 0;
    else if (buffer->byteSwap)
        v = TbByteSwap16(v);
    if (error != nullptr)
        *error = result;
    return int16_t(v);
}

int32_t TextBufferReadLong(TextBuffer* buffer, OSErr* error)
{
    uint32_t v = 0;
    OSErr result = TextBufferReadBytes(buffer, &v, 4);
    if (result != 0)
        v = 0;
    else if (buffer->byteSwap)
        v = TbByteSwap32(v);
    if (error != nullptr)
        *error = result;
    return int32_t(v);
}

OSErr TextBufferReadPString(TextBuffer* buffer, StringPtr target)
{
    OSErr error = TextBufferReadBytes(buffer, target, 1);
    if (error != 0)
        return error;
    return TextBufferReadBytes(buffer, target + 1, target[0]);
}

OSErr TextBufferReadByTemplate(TextBuffer* buffer, void* target, int32_t count, int16_t templateId)
{
    OSErr error = TextBufferReadBytes(buffer, target, count);
    if (error != 0 || !buffer->byteSwap || count <= 0)
        return error;
    int32_t length = count;
    error = gStorageServices.SwapByTemplate(templateId, target, 0, &length);
    if (error != 0)
        buffer->error = error;
    return error;
}

OSErr TextBufferReadBlock16(TextBuffer* buffer, ValueCell* cell)
{
    cell->SetKind(kCellUndefined);
    OSErr error = TextBufferReadBytes(buffer, cell->bytes + kCellPayload, 16);
    if (error != 0)
        return error;
    cell->SetKind(3);
    if (buffer->byteSwap)
        SwapWords(cell->bytes + kCellPayload, 16);
    return 0;
}

OSErr TextBufferReadLine(TextBuffer* buffer, StringPtr target)
{
    target[0] = 0;
    if (buffer->error != 0)
        return buffer->error;
    bool any = false;
    for (;;) {
        int32_t c = NextByte(buffer);
        if (c < 0)
            break;
        any = true;
        if (c == '\n' || c == '\r') {
            ConsumeLineEndPartner(buffer, c);
            return 0;
        }
        // The target holds 255 characters; the rest of a longer line is dropped.
        if (target[0] < 255)
            target[++target[0]] = uint8_t(c);
    }
    if (any)
        return 0;
    buffer->error = kTextBufferReadPastEnd;
    return buffer->error;
}

Handle TextBufferReadLineHandle(TextBuffer* buffer, OSErr* error)
{
    auto answer = [error](OSErr code) {
        if (error != nullptr)
            *error = code;
    };
    if (buffer->error != 0) {
        answer(buffer->error);
        return nullptr;
    }
    if (buffer->handle == nullptr || buffer->position >= buffer->length) {
        buffer->error = kTextBufferReadPastEnd;
        answer(buffer->error);
        return nullptr;
    }
    int32_t start = buffer->position;
    int32_t end = start;
    while (end < buffer->length && (*buffer->handle)[end] != '\n' && (*buffer->handle)[end] != '\r')
        ++end;
    Handle line = NewHandleChecked(end - start);
    if (line == nullptr) {
        buffer->error = LastError() != 0 ? LastError() : OSErr(memFullErr);
        answer(buffer->error);
        return nullptr;
    }
    if (end > start)
        std::memcpy(*line, *buffer->handle + start, size_t(end - start));
    buffer->position = end;
    if (end < buffer->length) {
        int32_t c = NextByte(buffer);
        ConsumeLineEndPartner(buffer, c);
    }
    answer(0);
    return line;
}

int32_t TextBufferLength(const TextBuffer* buffer)
{
    return buffer->length;
}

int32_t TextBufferPosition(const TextBuffer* buffer)
{
    return buffer->position;
}

Ptr TextBufferLock(TextBuffer* buffer)
{
    if (buffer->handle == nullptr)
        return nullptr;
    LockHandle(buffer->handle);
    return *buffer->handle;
}

Handle TrimTextBuffer(TextBuffer* buffer)
{
    if (buffer->handle != nullptr) {
        SetHandleSizeChecked(buffer->handle, buffer->length);
        buffer->capacity = buffer->length;
    }
    return buffer->handle;
}

void FreeTextBuffer(TextBuffer* buffer)
{
    if (buffer->handle != nullptr)
        DisposeHandleChecked(buffer->handle);
    buffer->handle = nullptr;
    buffer->capacity = 0;
    buffer->length = 0;
    buffer->position = 0;
}

uint8_t HexPairToByte(const char* pair)
{
    auto digit = [](char c) -> uint8_t {
        if (c >= '0' && c <= '9')
            return uint8_t(c - '0');
        if (c >= 'A' && c <= 'F')
            return uint8_t(c - 'A' + 10);
        if (c >= 'a' && c <= 'f')
            return uint8_t(c - 'a' + 10);
        return 0;
    };
    return uint8_t(16 * digit(pair[0]) + digit(pair[1]));
}

void ByteToHexPString(uint8_t value, StringPtr target)
{
    static const char kDigits[] = "0123456789ABCDEF";
    target[0] = 2;
    target[1] = uint8_t(kDigits[value >> 4]);
    target[2] = uint8_t(kDigits[value & 15]);
}

CBufferTemp::CBufferTemp(bool byteSwap, bool reportShortage)
{
    TextBufferInit(&fBuffer, byteSwap, reportShortage);
}

CBufferTemp::~CBufferTemp()
{
    FreeTextBuffer(&fBuffer);
}

Handle CBufferTemp::DetachHandle()
{
    Handle h = TrimTextBuffer(&fBuffer);
    fBuffer.handle = nullptr;
    fBuffer.capacity = 0;
    fBuffer.length = 0;
    fBuffer.position = 0;
    return h;
}

CReadBufferHandle::CReadBufferHandle(Handle h, bool byteSwap)
{
    InitOver(&fBuffer, byteSwap, h);
}

int32_t CReadBufferHandle::Read(void* target, int32_t count)
{
    return TextBufferReadBytes(&fBuffer, target, count) == 0 ? count : 0;
}
