// Value images: writing a value cell into a text buffer and reading it back.
#include "support/data/ValueImages.h"

#include "host/Extended80.h"
#include "support/services/RuntimeServices.h"
#include "framework/memory/HandleWrappers.h"
#include "support/data/RealConversions.h"
#include "support/memory/ScopedHandleLock.h"
#include "support/text/TextBuffer.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include <cstring>

namespace {

constexpr int32_t kExtendedSize = int32_t(kExtended80Size);
constexpr int32_t kPictureHeaderSize = 10;
constexpr OSErr kBadImage = kTextBufferReadPastEnd;

int32_t SizeOf(Handle h)
{
    return h != nullptr ? TbHandleGetSize(h) : 0;
}

// Makes the buffer's error stick and answers it.
OSErr Refuse(TextBuffer* buffer, OSErr error)
{
    if (buffer->error == 0)
        buffer->error = error;
    return buffer->error;
}

// --- Writing ---------------------------------------------------------------------

// Appends `count` elements of `width` bytes, converted to the buffer's order in the
// copy inside the buffer; the source is never touched.
OSErr AppendNumbers(TextBuffer* buffer, const void* data, int64_t count, int32_t width)
{
    int64_t bytes = count * width;
    if (bytes <= 0)
        return buffer->error;
    if (bytes > INT32_MAX)
        return Refuse(buffer, memFullErr);
    int32_t start = buffer->length;
    OSErr error = TextBufferAppend(buffer, data, int32_t(bytes));
    if (error == 0 && buffer->byteSwap && buffer->handle != nullptr) {
        if (width == 2)
            TbSwap16Array(*buffer->handle + start, int32_t(bytes));
        else
            TbSwap32Array(*buffer->handle + start, int32_t(bytes));
    }
    return error;
}

OSErr AppendReal(TextBuffer* buffer, double value)
{
    uint8_t extended[kExtendedSize];
    DoubleToExtended(value, extended);
    return TextBufferAppend(buffer, extended, kExtendedSize);
}

// Picture data: with the swap flag the header's five 16-bit numbers go big-endian.
OSErr AppendPicture(TextBuffer* buffer, Handle data, int32_t size, bool swapHeader)
{
    ScopedHandleLock lock(data);
    int32_t start = buffer->length;
    OSErr error = TextBufferAppend(buffer, *data, size);
    if (error == 0 && swapHeader && buffer->byteSwap && buffer->handle != nullptr)
        TbSwap16Array(*buffer->handle + start, kPictureHeaderSize);
    return error;
}

// A size with its bytes (pictures, BLOBs); a handle shorter than the size is refused.
OSErr AppendSized(TextBuffer* buffer, Handle data, int32_t size, bool picture)
{
    if (size < 0 || (size > 0 && (data == nullptr || SizeOf(data) < size)))
        return Refuse(buffer, kBadImage);
    OSErr error = TextBufferAppendLong(buffer, size);
    if (size == 0 || error != 0)
        return error;
    if (!picture) {
        ScopedHandleLock lock(data);
        return TextBufferAppend(buffer, *data, size);
    }
    return AppendPicture(buffer, data, size, size >= kPictureHeaderSize);
}

OSErr WriteArray(TextBuffer* buffer, const ValueCell& cell)
{
    uint8_t kind = cell.Kind();
    int32_t last = cell.Get<int32_t>(kCellSize);
    Handle elements = cell.GetHandle(kCellDataHandle);
    if (last < -1)
        return Refuse(buffer, kBadImage);
    int64_t count = int64_t(last) + 1;
    TextBufferAppendLong(buffer, last);
    OSErr error = TextBufferAppendLong(buffer, cell.Get<int16_t>(kCellCurrent));
    if (count == 0 && kind != kCellStringArray && kind != kCellBooleanArray)
        return error;

    int64_t held = SizeOf(elements);
    auto needs = [&](int64_t bytes) { return elements != nullptr && held >= bytes; };
    ScopedHandleLock lock(elements);
    switch (kind) {
    case kCellRealArray:
        if (!needs(count * 8))
            return Refuse(buffer, kBadImage);
        for (int64_t i = 0; i < count && error == 0; ++i) {
            double value;
            std::memcpy(&value, *elements + i * 8, 8);
            error = AppendReal(buffer, value);
        }
        return error;
    case kCellIntegerArray:
        if (!needs(count * 2))
            return Refuse(buffer, kBadImage);
        return AppendNumbers(buffer, *elements, count, 2);
    case kCellLongArray:
        if (!needs(count * 4))
            return Refuse(buffer, kBadImage);
        return AppendNumbers(buffer, *elements, count, 4);
    case kCellDateArray:
        if (!needs(count * 6))
            return Refuse(buffer, kBadImage);
        return AppendNumbers(buffer, *elements, count * 3, 2);
    case kCellTextArray:
        if (!needs(count * kTextElementSize))
            return Refuse(buffer, kBadImage);
        for (int64_t i = 0; i < count && error == 0; ++i) {
            const char* slot = *elements + i * kTextElementSize;
            int16_t length;
            uint32_t text;
            std::memcpy(&length, slot, 2);
            std::memcpy(&text, slot + 2, 4);
            Handle h = TbHandleFrom32(text);
            if (length < 0 || (length > 0 && (h == nullptr || SizeOf(h) < length)))
                return Refuse(buffer, kBadImage);
            error = TextBufferAppendWord(buffer, length);
            if (length > 0 && error == 0) {
                ScopedHandleLock textLock(h);
                error = TextBufferAppend(buffer, *h, length);
            }
        }
        return error;
    case kCellPictureArray:
        if (!needs(count * kPictureElementSize))
            return Refuse(buffer, kBadImage);
        for (int64_t i = 0; i < count && error == 0; ++i) {
            uint32_t slot;
            std::memcpy(&slot, *elements + i * kPictureElementSize, 4);
            Handle h = TbHandleFrom32(slot);
            int32_t size = SizeOf(h);
            error = TextBufferAppendLong(buffer, size);
            if (size > 0 && error == 0)
                error = AppendPicture(buffer, h, size, size > kPictureHeaderSize);
        }
        return error;
    case kCellStringArray: {
        if (count == 0 && !needs(2))
            return TextBufferAppendWord(buffer, 0);
        if (!needs(2))
            return Refuse(buffer, kBadImage);
        int16_t width;
        std::memcpy(&width, *elements, 2);
        if (width < 0 || !needs(2 + count * width))
            return Refuse(buffer, kBadImage);
        error = TextBufferAppendWord(buffer, width);
        if (count * width > 0 && error == 0)
            error = TextBufferAppend(buffer, *elements + 2, int32_t(count * width));
        return error;
    }
    case kCellBooleanArray: {
        int64_t bytes = (int64_t(last) + 8) / 8;
        if (bytes == 0)
            return error;
        if (!needs(bytes))
            return Refuse(buffer, kBadImage);
        return TextBufferAppend(buffer, *elements, int32_t(bytes));
    }
    default:
        return error;
    }
}

// --- Reading ---------------------------------------------------------------------

int64_t Remaining(const TextBuffer* buffer)
{
    return buffer->error != 0 ? 0 : int64_t(buffer->length) - buffer->position;
}

// A new handle of `size` bytes (cleared when asked); -108 when none can be had.
OSErr NewBlock(TextBuffer* buffer, int64_t size, bool clear, Handle* out)
{
    *out = nullptr;
    if (size < 0 || size > INT32_MAX)
        return Refuse(buffer, memFullErr);
    Handle h = NewHandleSilent(int32_t(size));
    if (h == nullptr)
        return Refuse(buffer, memFullErr);
    if (clear && size > 0)
        std::memset(*h, 0, size_t(size));
    *out = h;
    return 0;
}

// A 32-bit size followed by that many bytes, into a new handle at the cell offset.
OSErr ReadSized(TextBuffer* buffer, ValueCell* cell, bool picture)
{
    OSErr error = 0;
    int32_t size = TextBufferReadLong(buffer, &error);
    if (error != 0)
        return error;
    if (size < 0 || size > Remaining(buffer))
        return Refuse(buffer, kBadImage);
    cell->Set<int32_t>(kCellSize, size);
    if (size == 0)
        return 0;
    Handle h = nullptr;
    if ((error = NewBlock(buffer, size, false, &h)) != 0)
        return error;
    cell->SetHandle(kCellDataHandle, h);
    if ((error = TextBufferReadBytes(buffer, *h, size)) != 0)
        return error;
    if (picture && buffer->byteSwap && size >= kPictureHeaderSize)
        TbSwap16Array(*h, kPictureHeaderSize);
    return 0;
}

OSErr ReadNumbers(TextBuffer* buffer, char* target, int64_t count, int32_t width)
{
    int64_t bytes = count * width;
    if (bytes <= 0)
        return 0;
    OSErr error = TextBufferReadBytes(buffer, target, int32_t(bytes));
    if (error == 0 && buffer->byteSwap) {
        if (width == 2)
            TbSwap16Array(target, int32_t(bytes));
        else
            TbSwap32Array(target, int32_t(bytes));
    }
    return error;
}

OSErr ReadArray(TextBuffer* buffer, ValueCell* cell)
{
    uint8_t kind = cell->Kind();
    OSErr error = 0;
    int32_t last = TextBufferReadLong(buffer, &error);
    if (error != 0)
        return error;
    int32_t current = TextBufferReadLong(buffer, &error);
    if (error != 0)
        return error;
    if (last < -1)
        return Refuse(buffer, kBadImage);
    int64_t count = int64_t(last) + 1;
    cell->Set<int32_t>(kCellSize, last);
    cell->Set<int16_t>(kCellCurrent, int16_t(current));
    int64_t remaining = Remaining(buffer);

    // The bytes the image needs at least, and the handle's size.
    int64_t imageBytes = 0;
    int64_t handleBytes = 0;
    bool clear = false;
    int16_t width = 0;
    switch (kind) {
    case kCellRealArray: imageBytes = count * kExtendedSize; handleBytes = count * 8; break;
    case kCellIntegerArray: imageBytes = handleBytes = count * 2; break;
    case kCellLongArray: imageBytes = handleBytes = count * 4; break;
    case kCellDateArray: imageBytes = handleBytes = count * 6; break;
    case kCellTextArray: imageBytes = count * 2; handleBytes = count * kTextElementSize; clear = true; break;
    case kCellPictureArray: imageBytes = count * 4; handleBytes = count * kPictureElementSize; clear = true; break;
    case kCellStringArray:
        width = TextBufferReadWord(buffer, &error);
        if (error != 0)
            return error;
        if (width < 0)
            return Refuse(buffer, kBadImage);
        remaining = Remaining(buffer);
        imageBytes = count * width;
        handleBytes = imageBytes + 2;
        break;
    case kCellBooleanArray: imageBytes = handleBytes = (int64_t(last) + 8) / 8; break;
    default: return 0;
    }
    if (imageBytes > remaining)
        return Refuse(buffer, kBadImage);
    Handle elements = nullptr;
    if ((error = NewBlock(buffer, handleBytes, clear, &elements)) != 0) {
        cell->SetKind(kCellUndefined);
        return error;
    }
    cell->SetHandle(kCellDataHandle, elements);
    ScopedHandleLock lock(elements);
    switch (kind) {
    case kCellRealArray:
        for (int64_t i = 0; i < count && error == 0; ++i) {
            uint8_t extended[kExtendedSize];
            error = TextBufferReadBytes(buffer, extended, kExtendedSize);
            if (error == 0)
                ExtendedToDouble(extended, *elements + i * 8);
        }
        return error;
    case kCellIntegerArray:
        return ReadNumbers(buffer, *elements, count, 2);
    case kCellLongArray:
        return ReadNumbers(buffer, *elements, count, 4);
    case kCellDateArray:
        return ReadNumbers(buffer, *elements, count * 3, 2);
    case kCellTextArray:
        for (int64_t i = 0; i < count && error == 0; ++i) {
            int16_t length = TextBufferReadWord(buffer, &error);
            if (error != 0)
                break;
            if (length < 0 || length > Remaining(buffer))
                return Refuse(buffer, kBadImage);
            char* slot = *elements + i * kTextElementSize;
            std::memcpy(slot, &length, 2);
            if (length == 0)
                continue;
            Handle text = nullptr;
            if ((error = NewBlock(buffer, length, false, &text)) != 0)
                break;
            uint32_t value = TbHandleTo32(text);
            std::memcpy(slot + 2, &value, 4);
            error = TextBufferReadBytes(buffer, *text, length);
        }
        return error;
    case kCellPictureArray:
        for (int64_t i = 0; i < count && error == 0; ++i) {
            int32_t size = TextBufferReadLong(buffer, &error);
            if (error != 0)
                break;
            if (size < 0 || size > Remaining(buffer))
                return Refuse(buffer, kBadImage);
            if (size == 0)
                continue;
            Handle picture = nullptr;
            if ((error = NewBlock(buffer, size, false, &picture)) != 0)
                break;
            uint32_t value = TbHandleTo32(picture);
            std::memcpy(*elements + i * kPictureElementSize, &value, 4);
            error = TextBufferReadBytes(buffer, *picture, size);
            if (error == 0 && buffer->byteSwap && size > kPictureHeaderSize)
                TbSwap16Array(*picture, kPictureHeaderSize);
        }
        return error;
    case kCellStringArray:
        std::memcpy(*elements, &width, 2);
        return imageBytes > 0 ? TextBufferReadBytes(buffer, *elements + 2, int32_t(imageBytes)) : 0;
    case kCellBooleanArray:
        return imageBytes > 0 ? TextBufferReadBytes(buffer, *elements, int32_t(imageBytes)) : 0;
    default:
        return 0;
    }
}

OSErr ReadPayload(TextBuffer* buffer, ValueCell* cell)
{
    OSErr error = 0;
    switch (cell->Kind()) {
    case kCellReal: {
        uint8_t extended[kExtendedSize];
        error = TextBufferReadBytes(buffer, extended, kExtendedSize);
        if (error == 0)
            ExtendedToDouble(extended, cell->bytes + kCellPayload);
        return error;
    }
    case kCellText: {
        int16_t length = TextBufferReadWord(buffer, &error);
        if (error != 0)
            return error;
        if (length < 0 || length > Remaining(buffer))
            return Refuse(buffer, kBadImage);
        cell->Set<int16_t>(kCellLength, length);
        if (length == 0)
            return 0;
        Handle h = nullptr;
        if ((error = NewBlock(buffer, length, false, &h)) != 0)
            return error;
        cell->SetHandle(kCellTextHandle, h);
        return TextBufferReadBytes(buffer, *h, length);
    }
    case kCellDate:
        return ReadNumbers(buffer, reinterpret_cast<char*>(cell->bytes + kCellPayload), 3, 2);
    case kCellBoolean:
        return TextBufferReadBytes(buffer, cell->bytes + kCellPayload, 1);
    case kCellLong:
    case kCellTime:
        return ReadNumbers(buffer, reinterpret_cast<char*>(cell->bytes + kCellPayload), 1, 4);
    case kCellPicture:
        return ReadSized(buffer, cell, true);
    case kCellBlob:
        return ReadSized(buffer, cell, false);
    case kCellString: {
        int16_t width = TextBufferReadWord(buffer, &error);
        if (error != 0)
            return error;
        cell->Set<int16_t>(kCellLength, width);
        return TextBufferReadPString(buffer, cell->bytes + kCellStringText);
    }
    default:
        return IsArrayCellKind(cell->Kind()) ? ReadArray(buffer, cell) : 0;
    }
}

// The three numbers of the reference record that follow the buffer's order.
constexpr int32_t kRecordNumbers[] = {32, 36, 42};

void SwapRecord(uint8_t* record, bool swapMarkedNumber)
{
    for (int32_t offset : kRecordNumbers)
        TbSwap32InPlace(record + offset);
    if (swapMarkedNumber)
        TbSwap32InPlace(record + 2);
}

bool HasMarkedNumber(const uint8_t* record)
{
    return gRuntimeServices.VariableRecordHook && record[0] == 5 && (record[1] == 1 || record[1] == 7);
}

} // namespace

OSErr WriteValueToBuffer(TextBuffer* buffer, const ValueCell& cell)
{
    uint8_t kind = cell.Kind();
    OSErr error = TextBufferAppendByte(buffer, kind);
    if (error != 0)
        return error;
    const char* payload = reinterpret_cast<const char*>(cell.bytes + kCellPayload);
    switch (kind) {
    case kCellReal:
        return AppendReal(buffer, cell.Get<double>(kCellPayload));
    case kCellText: {
        int16_t length = cell.Get<int16_t>(kCellLength);
        Handle h = cell.GetHandle(kCellTextHandle);
        if (length < 0 || (length > 0 && (h == nullptr || SizeOf(h) < length)))
            return Refuse(buffer, kBadImage);
        error = TextBufferAppendWord(buffer, length);
        if (length > 0 && error == 0) {
            ScopedHandleLock lock(h);
            error = TextBufferAppend(buffer, *h, length);
        }
        return error;
    }
    case kCellDate:
        return AppendNumbers(buffer, payload, 3, 2);
    case kCellBoolean:
        return TextBufferAppendByte(buffer, cell.bytes[kCellPayload]);
    case kCellLong:
    case kCellTime:
        return TextBufferAppendLong(buffer, cell.Get<int32_t>(kCellPayload));
    case kCellPicture:
        return AppendSized(buffer, cell.GetHandle(kCellDataHandle), cell.Get<int32_t>(kCellSize), true);
    case kCellBlob:
        return AppendSized(buffer, cell.GetHandle(kCellDataHandle), cell.Get<int32_t>(kCellSize), false);
    case kCellString:
        TextBufferAppendWord(buffer, cell.Get<int16_t>(kCellLength));
        return TextBufferAppendPString(buffer, cell.bytes + kCellStringText);
    default:
        return IsArrayCellKind(kind) ? WriteArray(buffer, cell) : error;
    }
}

OSErr ReadValueFromBuffer(TextBuffer* buffer, ValueCell* cell)
{
    std::memset(cell->bytes, 0, sizeof cell->bytes);
    cell->SetKind(kCellUndefined);
    uint8_t kind = 0;
    OSErr error = TextBufferReadBytes(buffer, &kind, 1);
    if (error != 0)
        return error;
    cell->SetKind(kind);
    error = ReadPayload(buffer, cell);
    if (error != 0)
        gRuntimeServices.ClearValue(*cell);
    return error;
}

OSErr WriteVariableToBuffer(TextBuffer* buffer, const uint8_t* record, const ValueCell* cell)
{
    uint8_t copy[kVariableRecordSize];
    std::memcpy(copy, record, sizeof copy);
    if (gRuntimeServices.VariableRecordHook)
        gRuntimeServices.VariableRecordHook(copy, true);
    if (buffer->byteSwap)
        SwapRecord(copy, HasMarkedNumber(copy));
    OSErr error = TextBufferAppend(buffer, copy, sizeof copy);
    if (error == 0 && cell != nullptr)
        error = WriteValueToBuffer(buffer, *cell);
    return error;
}

OSErr ReadVariableFromBuffer(TextBuffer* buffer, uint8_t* record, ValueCell* cell)
{
    OSErr error = TextBufferReadBytes(buffer, record, kVariableRecordSize);
    if (error != 0)
        return error;
    if (buffer->byteSwap)
        SwapRecord(record, HasMarkedNumber(record));
    if (gRuntimeServices.VariableRecordHook)
        gRuntimeServices.VariableRecordHook(record, false);
    return cell != nullptr ? ReadValueFromBuffer(buffer, cell) : 0;
}
