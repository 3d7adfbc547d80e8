// The typed operations of every stream, over the raw ones of its concrete class.
#include "framework/files/VStream.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VValue.h"
#include "framework/graphics/PictureServices.h"
#include "host/Extended80.h"
#include "toolbox/ByteOrder.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// Swaps bytes from both ends towards the middle, so 11 22 33 44 becomes 44 33 22 11. A size of 0
// or 1 changes nothing, and reversing twice restores the value.
void Reverse(void* value, int32_t size)
{
    auto* b = static_cast<uint8_t*>(value);
    for (int32_t i = 0, j = size - 1; i < j; ++i, --j) {
        uint8_t t = b[i];
        b[i] = b[j];
        b[j] = t;
    }
}

// A scratch block that never throws; null when it cannot be had.
std::unique_ptr<uint8_t[]> NewScratch(int64_t size)
{
    // Callers pass products computed in 64 bits. Refusing anything above 2^31 - 1 here is what
    // lets them narrow the same size to int32_t afterwards without another check.
    if (size < 0 || size > std::numeric_limits<int32_t>::max())
        return nullptr;
    // A size of 0 still gets one byte, so null means only a refused size or a failed allocation.
    // The contents are not initialised.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size_t(size > 0 ? size : 1)]);
}

}  // namespace

void VStream::SetByteOrders(int16_t data, int16_t host)
{
    // Both orders go through the same mapping, each with its own current value for the keep code.
    // On a new stream, SetByteOrders(-2, -3) gives data 1 and host 2, so NeedsSwap becomes true.
    auto resolve = [](int16_t code, int16_t current) -> int16_t {
        switch (code) {
        case kStreamOrderNative: return kStreamLittleEndian;
        case kStreamOrderBig: return kStreamBigEndian;
        case kStreamKeep: return current;
        default: return code;
        }
    };
    fDataOrder = resolve(data, fDataOrder);
    fHostOrder = resolve(host, fHostOrder);
    // Values in memory are never 80-bit reals: a host order of 0 is big-endian.
    if (fHostOrder == kStreamExtendedBigEndian)
        fHostOrder = kStreamBigEndian;
}

void VStream::GetByteOrders(int16_t* data, int16_t* host) const
{
    if (data != nullptr)
        *data = fDataOrder;
    if (host != nullptr)
        *host = fHostOrder;
}

void VStream::SetCharWidths(int16_t data, int16_t host)
{
    // Any other width is stored as given. PutChar and GetChar transfer something only when both
    // widths are 1 or both are 2.
    if (data != kStreamKeepWidth)
        fDataCharWidth = data;
    if (host != kStreamKeepWidth)
        fHostCharWidth = host;
}

void VStream::GetCharWidths(int16_t* data, int16_t* host) const
{
    if (data != nullptr)
        *data = fDataCharWidth;
    if (host != nullptr)
        *host = fHostCharWidth;
}

int64_t VStream::GetRemaining()
{
    int32_t position = GetPos();
    if (position < 0)
        return -1;
    // The subtraction is done in 64 bits so that it cannot overflow. A position beyond the end
    // counts as 0 remaining, which keeps -1 free to mean unknown.
    int64_t remaining = int64_t(GetSize()) - position;
    return remaining > 0 ? remaining : 0;
}

int32_t VStream::OffsetPosition(int32_t current, int32_t delta)
{
    // A 32-bit sum could wrap to a plausible position: 2,147,483,000 + 1,000 is 2,147,484,000,
    // which is above the limit and gives -1.
    int64_t target = int64_t(current) + delta;
    if (target < 0 || target > std::numeric_limits<int32_t>::max())
        return -1;
    return int32_t(target);
}

// Overwrites fError with the result of this read, so callers must test the kept error first or an
// earlier code would be lost.
bool VStream::ReadExactly(void* destination, int32_t size)
{
    int32_t count = size;
    fError = GetData(destination, &count);
    // A short read that GetData did not report becomes end of data. An error that GetData did
    // report is kept as it is.
    if (fError == 0 && count != size)
        fError = kFileEndOfData;
    return fError == 0;
}

// Serves both directions, because reversal is its own inverse: writers call it before PutData,
// readers after the bytes have arrived.
void VStream::ToDataOrder(void* value, int32_t size) const
{
    if (NeedsSwap())
        Reverse(value, size);
}

// --- writes ---------------------------------------------------------------------

int16_t VStream::PutBytes(const void* source, int32_t count)
{
    // The typed writes all end here, so this test is what stops output after an earlier failure,
    // even for those that do not test the error themselves.
    if (fError != 0)
        return fError;
    fError = PutData(source, count);
    return fError;
}

int16_t VStream::PutByte(uint8_t value)
{
    return PutBytes(&value, 1);
}

int16_t VStream::PutWord(int16_t value)
{
    // The parameter is a private copy, so it can be reversed in place. With data order 1 and host
    // order 2, 0x1234 goes out as the bytes 12 34.
    ToDataOrder(&value, 2);
    return PutBytes(&value, 2);
}

int16_t VStream::PutLong(int32_t value)
{
    ToDataOrder(&value, 4);
    return PutBytes(&value, 4);
}

int16_t VStream::PutLong8(int64_t value)
{
    ToDataOrder(&value, 8);
    return PutBytes(&value, 8);
}

// The caller's buffer must have room for 10 bytes. The size returned agrees with RealSize, which
// PutReals relies on to space its elements.
int32_t VStream::EncodeReal(double value, uint8_t* out) const
{
    // The host order is never 0, so data in the 80-bit form cannot take this shortcut and always
    // reaches the conversion below.
    if (fDataOrder == fHostOrder) {
        std::memcpy(out, &value, 8);
        return 8;
    }
    if (fDataOrder == kStreamExtendedBigEndian) {
        // The value in memory is big-endian when the host order is 1.
        if (fHostOrder == kStreamBigEndian)
            Reverse(&value, 8);
        // The conversion works on a double in the machine's own layout, which is why a value held
        // big-endian in memory had to be turned first.
        HostDoubleToExtended80(value, out, Extended80Order::BigEndian);
        return 10;
    }
    std::memcpy(out, &value, 8);
    ToDataOrder(out, 8);
    return 8;
}

// The mirror of EncodeReal. With host order 1 the result holds big-endian bytes, so it is a value
// to store or pass on, not one to calculate with.
double VStream::DecodeReal(const uint8_t* in) const
{
    double value;
    if (fDataOrder == fHostOrder) {
        std::memcpy(&value, in, 8);
        return value;
    }
    if (fDataOrder == kStreamExtendedBigEndian) {
        value = HostExtended80ToDouble(in, Extended80Order::BigEndian);
        // Here the reversal follows the conversion, the opposite of EncodeReal, since the
        // converter delivers the machine's own layout.
        if (fHostOrder == kStreamBigEndian)
            Reverse(&value, 8);
        return value;
    }
    std::memcpy(&value, in, 8);
    ToDataOrder(&value, 8);
    return value;
}

int16_t VStream::PutReal(double value)
{
    uint8_t bytes[10];
    int32_t size = EncodeReal(value, bytes);
    return PutBytes(bytes, size);
}

int16_t VStream::PutElements(const void* values, int32_t count, int32_t size)
{
    // Tested before the count, so that an empty array still reports a kept error instead of 0.
    if (fError != 0)
        return fError;
    if (count <= 0)
        return 0;
    // The product needs 64 bits: 1,073,741,824 words make 2,147,483,648 bytes, one more than a
    // single PutData call can be asked for. Such a request is refused before anything is written.
    int64_t bytes = int64_t(count) * size;
    if (bytes > std::numeric_limits<int32_t>::max())
        return KeepNoMemory();
    if (!NeedsSwap())
        return PutBytes(values, int32_t(bytes));
    // Converted in a copy: the caller's array stays as it was.
    auto copy = NewScratch(bytes);
    if (copy == nullptr)
        return KeepNoMemory();
    std::memcpy(copy.get(), values, size_t(bytes));
    for (int32_t i = 0; i < count; ++i)
        Reverse(copy.get() + int64_t(i) * size, size);
    return PutBytes(copy.get(), int32_t(bytes));
}

int16_t VStream::PutWords(const int16_t* values, int32_t count)
{
    return PutElements(values, count, 2);
}

int16_t VStream::PutLongs(const int32_t* values, int32_t count)
{
    return PutElements(values, count, 4);
}

int16_t VStream::PutReals(const double* values, int32_t count)
{
    if (fError != 0)
        return fError;
    if (count <= 0)
        return 0;
    int32_t size = RealSize();
    int64_t bytes = int64_t(count) * size;
    // Reals are encoded into a scratch block even when no swap is needed, because the stored size
    // may be 10 bytes where memory holds 8. NewScratch also enforces the size limit: 214,748,365
    // reals of 10 bytes are refused.
    auto stored = NewScratch(bytes);
    if (stored == nullptr)
        return KeepNoMemory();
    for (int32_t i = 0; i < count; ++i)
        EncodeReal(values[i], stored.get() + int64_t(i) * size);
    return PutBytes(stored.get(), int32_t(bytes));
}

int16_t VStream::PutHandle(Handle h)
{
    if (fError != 0)
        return fError;
    int32_t length = 0;
    if (h != nullptr && gMemoryMgr != nullptr)
        length = int32_t(gMemoryMgr->GetHandleSize(h));
    // The length goes out first, since ReadHandle needs it to size its block. Past this line the
    // length is not 0, which implies that both the handle and gMemoryMgr are non-null.
    if (PutLong(length) != 0 || length == 0)
        return fError;
    // The earlier lock state is remembered so that a handle the caller had locked stays locked,
    // and pointers into it remain usable.
    bool wasLocked = gMemoryMgr->IsHandleLocked(h);
    Ptr bytes = gMemoryMgr->LockHandle(h);
    PutBytes(bytes, length);
    if (!wasLocked)
        gMemoryMgr->UnlockHandle(h);
    return fError;
}

int16_t VStream::PutChar(char16_t character)
{
    if (fError != 0)
        return fError;
    // Only the low byte is stored at width 1, so 0x0141 is written as 41. At width 2 the character
    // follows the data byte order as a word.
    if (fDataCharWidth == 1 && fHostCharWidth == 1)
        return PutByte(uint8_t(character));
    if (fDataCharWidth == 2 && fHostCharWidth == 2)
        return PutWord(int16_t(character));
    // With mixed widths nothing is written and no error is kept, so the caller sees 0.
    return fError;
}

int16_t VStream::PutHex(const void* source, int32_t count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    if (fError != 0)
        return fError;
    if (count <= 0)
        return 0;
    // NewScratch refuses a doubled size above 2^31 - 1, so the 32-bit count * 2 at the end cannot
    // overflow.
    auto text = NewScratch(int64_t(count) * 2);
    if (text == nullptr)
        return KeepNoMemory();
    const auto* bytes = static_cast<const uint8_t*>(source);
    for (int32_t i = 0; i < count; ++i) {
        // The high nibble selects the first digit and the low nibble the second: A7 becomes the
        // characters A and 7.
        text[2 * size_t(i)] = uint8_t(kDigits[bytes[i] >> 4]);
        text[2 * size_t(i) + 1] = uint8_t(kDigits[bytes[i] & 15]);
    }
    return PutBytes(text.get(), count * 2);
}

int16_t VStream::PutCString(const char* text)
{
    if (text == nullptr)
        return fError;
    size_t length = std::strlen(text);
    if (length > size_t(std::numeric_limits<int32_t>::max()))
        return KeepNoMemory();
    return PutBytes(text, int32_t(length));
}

// --- reads ----------------------------------------------------------------------

int16_t VStream::GetBytes(void* destination, int32_t* count)
{
    // The count is cleared as well, so that a caller who looks only at the count does not take old
    // buffer contents for data.
    if (fError != 0) {
        *count = 0;
        return fError;
    }
    fError = GetData(destination, count);
    return fError;
}

int16_t VStream::ReadByte(uint8_t& out)
{
    if (fError != 0)
        return fError;
    uint8_t value = 0;
    out = ReadExactly(&value, 1) ? value : 0;
    return fError;
}

int16_t VStream::ReadWord(int16_t& out)
{
    if (fError != 0)
        return fError;
    int16_t value = 0;
    // A read cut short may already have placed some bytes in value, so it is set back to 0 rather
    // than handing out a partial number. ReadLong and ReadLong8 follow the same pattern.
    if (ReadExactly(&value, 2))
        ToDataOrder(&value, 2);
    else
        value = 0;
    out = value;
    return fError;
}

int16_t VStream::ReadLong(int32_t& out)
{
    if (fError != 0)
        return fError;
    int32_t value = 0;
    if (ReadExactly(&value, 4))
        ToDataOrder(&value, 4);
    else
        value = 0;
    out = value;
    return fError;
}

int16_t VStream::ReadLong8(int64_t& out)
{
    if (fError != 0)
        return fError;
    int64_t value = 0;
    if (ReadExactly(&value, 8))
        ToDataOrder(&value, 8);
    else
        value = 0;
    out = value;
    return fError;
}

int16_t VStream::ReadReal(double& out)
{
    if (fError != 0)
        return fError;
    uint8_t bytes[10] = {};
    out = ReadExactly(bytes, RealSize()) ? DecodeReal(bytes) : 0.0;
    return fError;
}

// A result of 0 may be real data or a failure; GetError tells them apart. The same holds for the
// other Get forms of single values.
uint8_t VStream::GetByte()
{
    uint8_t value = 0;
    return ReadByte(value) == 0 ? value : 0;
}

int16_t VStream::GetWord()
{
    int16_t value = 0;
    return ReadWord(value) == 0 ? value : 0;
}

int32_t VStream::GetLong()
{
    int32_t value = 0;
    return ReadLong(value) == 0 ? value : 0;
}

int64_t VStream::GetLong8()
{
    int64_t value = 0;
    return ReadLong8(value) == 0 ? value : 0;
}

double VStream::GetReal()
{
    double value = 0;
    return ReadReal(value) == 0 ? value : 0.0;
}

int16_t VStream::GetElements(void* values, int32_t* count, int32_t size)
{
    if (fError != 0) {
        *count = 0;
        return fError;
    }
    if (*count <= 0) {
        *count = 0;
        return 0;
    }
    int64_t wanted = int64_t(*count) * size;
    if (wanted > std::numeric_limits<int32_t>::max()) {
        *count = 0;
        return KeepNoMemory();
    }
    int32_t bytes = int32_t(wanted);
    fError = GetData(values, &bytes);
    // Only complete elements count: 10 bytes read as longs give 2. The 2 bytes left over remain in
    // the caller's array unconverted, beyond the returned count.
    int32_t whole = bytes / size;
    auto* b = static_cast<uint8_t*>(values);
    if (NeedsSwap())
        for (int32_t i = 0; i < whole; ++i)
            Reverse(b + int64_t(i) * size, size);
    *count = whole;
    return fError;
}

int16_t VStream::GetWords(int16_t* values, int32_t* count)
{
    return GetElements(values, count, 2);
}

int16_t VStream::GetLongs(int32_t* values, int32_t* count)
{
    return GetElements(values, count, 4);
}

int16_t VStream::GetReals(double* values, int32_t* count)
{
    if (fError != 0) {
        *count = 0;
        return fError;
    }
    if (*count <= 0) {
        *count = 0;
        return 0;
    }
    int32_t size = RealSize();
    int64_t wanted = int64_t(*count) * size;
    auto stored = NewScratch(wanted);
    if (stored == nullptr) {
        *count = 0;
        return KeepNoMemory();
    }
    // The narrowing is sound because NewScratch has already refused larger sizes.
    int32_t bytes = int32_t(wanted);
    fError = GetData(stored.get(), &bytes);
    // A trailing fragment is dropped: 25 bytes of 10-byte reals give 2 values, and the third entry
    // of the caller's array is not touched.
    int32_t whole = bytes / size;
    for (int32_t i = 0; i < whole; ++i)
        values[i] = DecodeReal(stored.get() + int64_t(i) * size);
    *count = whole;
    return fError;
}

int16_t VStream::ReadHandle(Handle& out)
{
    if (fError != 0)
        return fError;
    out = nullptr;
    // GetLong gives 0 both for an empty block and for a failure, so the kept error must be tested
    // before the length is used.
    int32_t length = GetLong();
    if (fError != 0)
        return fError;
    // The length comes from the data: it must lie within what the stream still holds.
    int64_t remaining = GetRemaining();
    // Checking before the allocation keeps a damaged length from requesting a huge block. With 8
    // bytes left, a length of 12 is refused. When the remaining size is unknown (-1), only
    // negative lengths are caught here and ReadExactly detects the shortage.
    if (length < 0 || (remaining >= 0 && length > remaining)) {
        fError = kFileEndOfData;
        return fError;
    }
    Handle h = gMemoryMgr != nullptr ? gMemoryMgr->NewHandle(length, 0) : nullptr;
    if (h == nullptr)
        return KeepNoMemory();
    // A length of 0 skips the read and yields an empty handle, not null. A null handle written by
    // PutHandle therefore comes back as an empty one.
    if (length > 0) {
        Ptr bytes = gMemoryMgr->LockHandle(h);
        bool complete = ReadExactly(bytes, length);
        gMemoryMgr->UnlockHandle(h);
        if (!complete) {
            // The partly filled block is released here because out is still null and the caller
            // could not dispose of it.
            gMemoryMgr->DisposeHandle(h);
            if (fError == 0)
                fError = kFileEndOfData;
            return fError;
        }
    }
    out = h;
    return fError;
}

Handle VStream::GetHandle()
{
    Handle h = nullptr;
    ReadHandle(h);
    return h;
}

// Handles read before the error stay in the array and belong to the caller, who must dispose of
// them. Entries from the returned count on are left untouched.
int16_t VStream::GetHandles(Handle* handles, int32_t* count)
{
    int32_t read = 0;
    for (; read < *count; ++read) {
        Handle h = nullptr;
        if (ReadHandle(h) != 0)
            break;
        handles[read] = h;
    }
    *count = read;
    return fError;
}

char16_t VStream::GetChar()
{
    if (fError != 0)
        return 0;
    if (fDataCharWidth == 1 && fHostCharWidth == 1)
        return GetByte();
    if (fDataCharWidth == 2 && fHostCharWidth == 2)
        return char16_t(uint16_t(GetWord()));
    return 0;
}

// --- objects and values ---------------------------------------------------------

int32_t VStream::ReadObject(VObject& object)
{
    // The answer is the object's own result, not the kept error of the stream.
    return object.ReadFromStream(this, 0);
}

int32_t VStream::WriteObject(VObject& object, bool tagged)
{
    return object.WriteToStream(this, tagged ? kValueStreamTag : 0);
}

VValue* VStream::ReadValue()
{
    int32_t kind = 0;
    if (ReadLong(kind) != 0)
        return nullptr;
    VValue* value = nullptr;
    // Each kind starts from a default value that the payload read at the end fills in. The extra
    // codes for strings and pictures are read before anything is created, so the early returns
    // leave nothing to free.
    switch (kind) {
    case kValueEmpty: value = new VEmpty; break;
    case kValueBoolean: value = new VBoolean(false); break;
    case kValueWord: value = new VWord(0); break;
    case kValueLong: value = new VLong(0); break;
    case kValueReal: value = new VReal(0.0); break;
    case kValueHour: value = new VHour(0); break;
    case kValueDate: value = new VDate; break;
    case kValueLong8: value = new VLong8(0); break;
    case kValueString: {
        int32_t storage = 0;
        if (ReadLong(storage) != 0)
            return nullptr;
        value = NewStringOfStorageKind(storage);
        break;
    }
    case kValuePicture: {
        int32_t dataKind = 0;
        if (ReadLong(dataKind) != 0)
            return nullptr;
        value = NewPictureData(dataKind);
        break;
    }
    default:
        // An unknown kind keeps no error although its code has been consumed. The payload length
        // is not known here, so the stream stays positioned just after the code.
        return nullptr;
    }
    // The result of the payload read is not passed on: the value is returned even when its payload
    // failed, so callers must also consult GetError.
    if (value != nullptr)
        value->ReadFromStream(this, 0);
    return value;
}
