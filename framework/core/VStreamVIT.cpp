// The object stream's header and typed transfers over the subclass's raw bytes.
#include "framework/core/VStreamVIT.h"

#include "framework/core/VMemoryMgr.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cassert>

int32_t VStreamVIT::GetStatus()
{
    return 0;
}

// Each of the four header bytes is asked for even after an earlier failure, and the first error
// met is the one returned.
int32_t VStreamVIT::ReadHeader()
{
    uint8_t flag = 0;
    uint8_t reserved = 0;
    int32_t status = GetByte(&flag);
    // The flag must be in place before the version is read, because GetWordBits already obeys it.
    // Version bytes 00 05 load as 0x0500 and, with a non-zero flag, are reversed to 5. A failed
    // flag read counts as not swapped.
    fSwap = status == 0 ? flag : 0;
    int32_t second = GetByte(&reserved);
    if (status == 0)
        status = second;
    uint16_t version = 0;
    int32_t third = GetWordBits(&version);
    if (third == 0)
        fVersion = version;
    return status != 0 ? status : third;
}

int32_t VStreamVIT::WriteHeader()
{
    // Cleared before the first put, so that the version and the values after it go out in the
    // order the zero flag announces, even if a swapped header was read through this object
    // earlier.
    fSwap = 0;
    int32_t status = PutByte(0);
    int32_t second = PutByte(0);
    if (status == 0)
        status = second;
    int32_t third = PutWordBits(fVersion);
    return status != 0 ? status : third;
}

int32_t VStreamVIT::CloseReading()
{
    return 0;
}

int32_t VStreamVIT::CloseWriting()
{
    return 0;
}

int32_t VStreamVIT::GetBytesLeft()
{
    // A negative answer turns off the length check in GetHandle.
    return -1;
}

uint16_t VStreamVIT::SwapWord(uint16_t value)
{
    return TbByteSwap16(value);
}

uint32_t VStreamVIT::SwapLong(uint32_t value)
{
    return TbByteSwap32(value);
}

int32_t VStreamVIT::GetByte(uint8_t* p)
{
    return GetBytes(p, 1);
}

int32_t VStreamVIT::PutByte(uint8_t value)
{
    return PutBytes(&value, 1);
}

int32_t VStreamVIT::GetWordBits(uint16_t* p)
{
    uint8_t bytes[2];
    int32_t status = GetBytes(bytes, 2);
    if (status != 0)
        return status;
    uint16_t v = TbReadLE16(bytes);
    *p = fSwap != 0 ? SwapWord(v) : v;
    return 0;
}

int32_t VStreamVIT::PutWordBits(uint16_t value)
{
    uint8_t bytes[2];
    // With the flag set, the reversal before the little-endian store puts the high byte first:
    // 0x0102 goes out as 01 02.
    TbWriteLE16(bytes, fSwap != 0 ? SwapWord(value) : value);
    return PutBytes(bytes, 2);
}

int32_t VStreamVIT::GetWord(int16_t* p)
{
    uint16_t v = 0;
    int32_t status = GetWordBits(&v);
    if (status == 0)
        *p = int16_t(v);
    return status;
}

int32_t VStreamVIT::PutWord(int16_t value)
{
    return PutWordBits(uint16_t(value));
}

int32_t VStreamVIT::GetLong(int32_t* p)
{
    uint8_t bytes[4];
    int32_t status = GetBytes(bytes, 4);
    if (status != 0)
        return status;
    uint32_t v = TbReadLE32(bytes);
    *p = int32_t(fSwap != 0 ? SwapLong(v) : v);
    return 0;
}

int32_t VStreamVIT::PutLong(int32_t value)
{
    uint8_t bytes[4];
    uint32_t v = uint32_t(value);
    TbWriteLE32(bytes, fSwap != 0 ? SwapLong(v) : v);
    return PutBytes(bytes, 4);
}

int32_t VStreamVIT::GetRect(TbRect* p)
{
    // The words are gathered here first, so *p keeps its old value when one of the four reads
    // fails.
    int16_t parts[4] = { };
    for (int16_t& part : parts) {
        int32_t status = GetWord(&part);
        if (status != 0)
            return status;
    }
    *p = TbRect { parts[0], parts[1], parts[2], parts[3] };
    return 0;
}

int32_t VStreamVIT::PutRect(const TbRect& rect)
{
    for (int16_t part : { rect.top, rect.left, rect.bottom, rect.right }) {
        int32_t status = PutWord(part);
        if (status != 0)
            return status;
    }
    return 0;
}

int32_t VStreamVIT::PutPString(ConstStringPtr s)
{
    // A null pointer is written like an empty string, as a zero length with no characters.
    uint8_t length = s != nullptr ? s[0] : 0;
    int32_t status = PutWord(int16_t(length));
    if (status != 0 || length == 0)
        return status;
    return PutBytes(s + 1, length);
}

int32_t VStreamVIT::GetPString(StringPtr out, int32_t max)
{
    assert(out != nullptr);
    uint16_t stored = 0;
    int32_t status = GetWordBits(&stored);
    if (status != 0)
        return status;
    // out needs room for the length byte and this many characters. With max 63 and a stored length
    // of 300, 63 are kept and 237 are skipped below.
    int32_t keep = std::clamp<int32_t>(max, 0, 255);
    keep = std::min<int32_t>(keep, stored);
    // Set before the characters are read, so a read that fails midway leaves an empty string and
    // not a length over half-filled bytes.
    out[0] = 0;
    if (keep > 0) {
        status = GetBytes(out + 1, keep);
        if (status != 0)
            return status;
    }
    out[0] = uint8_t(keep);
    // The rest of a string longer than the caller's room is skipped, not left for
    // the next read to take as values.
    int32_t rest = int32_t(stored) - keep;
    uint8_t scratch[256];
    while (rest > 0) {
        int32_t chunk = std::min<int32_t>(rest, int32_t(sizeof scratch));
        status = GetBytes(scratch, chunk);
        if (status != 0)
            return status;
        rest -= chunk;
    }
    return 0;
}

int32_t VStreamVIT::PutHandle(Handle h)
{
    int32_t length = h != nullptr ? int32_t(gMemoryMgr->GetHandleSize(h)) : 0;
    int32_t status = PutLong(length);
    if (status != 0 || length == 0)
        return status;
    // Keep a caller's own lock in place.
    bool wasLocked = gMemoryMgr->IsHandleLocked(h);
    Ptr bytes = gMemoryMgr->LockHandle(h);
    status = PutBytes(bytes, length);
    if (!wasLocked)
        gMemoryMgr->UnlockHandle(h);
    return status;
}

int32_t VStreamVIT::GetHandle(Handle* out)
{
    assert(out != nullptr);
    *out = nullptr;
    int32_t length = 0;
    int32_t status = GetLong(&length);
    if (status != 0)
        return status;
    if (length < 0)
        return memFullErr;
    // A length beyond the stream's end is damage: allocate nothing for it.
    int32_t left = GetBytesLeft();
    if (left >= 0 && length > left)
        return eofErr;
    // A stored length of 0 also comes here and gives an empty handle, so a null handle written by
    // PutHandle does not come back as null.
    Handle h = gMemoryMgr->NewHandle(length, 0);
    int32_t made = TbMemErrorGet();
    if (h == nullptr)
        return made != 0 ? made : memFullErr;
    *out = h;
    if (length < 1)
        return made;
    Ptr bytes = gMemoryMgr->LockHandle(h);
    // *out is already set, so when this read fails the caller still receives the handle and has to
    // dispose of it.
    status = GetBytes(bytes, length);
    gMemoryMgr->UnlockHandle(h);
    return status;
}
