/*
 * Keeps the characters of the three text classes in memory manager handles and builds those texts
 * from nothing, a string, another text or a given handle. A constructor first makes, adopts or
 * duplicates a handle in its VTextStorage; only then can characters be stored, because SetLength
 * fails without a handle. The length is kept apart from the handle's size, so a handle may be
 * larger than its text needs. Without a memory manager no handle is made or duplicated, and the
 * text has length 0.
 */
#include "framework/core/VText.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VStringUtils.h"

#include <cstring>

namespace {

VMemoryMgr* Memory() { return StringMemoryMgr(); }

} // namespace

void VTextStorage::MakeHandle(int32_t size, int32_t options)
{
    Dispose();
    VMemoryMgr* mm = Memory();
    if (mm == nullptr)
        return;
    fHandle = size > 0 ? mm->NewHandleClear(size, options) : mm->NewEmptyHandle();
    fLength = 0;
    fBorrowed = false;
}

void VTextStorage::Dispose()
{
    // A lock taken by this text is undone first, so a borrowed handle goes back to its owner
    // unlocked. A lock that was there before is left alone.
    if (fHandle != nullptr && fLockedHere && gMemoryMgr != nullptr)
        gMemoryMgr->UnlockHandle(fHandle);
    if (fHandle != nullptr && !fBorrowed && gMemoryMgr != nullptr)
        gMemoryMgr->DisposeHandle(fHandle);
    fLocks = 0;
    fLockedHere = false;
    fHandle = nullptr;
    fLength = 0;
    fBorrowed = false;
}

void VTextStorage::Adopt(Handle h, bool borrowed, int32_t charSize)
{
    // Setting the handle the text already has must not dispose it; only the borrowed flag and the
    // length are renewed.
    if (h != fHandle)
        Dispose();
    fHandle = h;
    fBorrowed = borrowed;
    fLength = 0;
    if (h != nullptr && Memory() != nullptr) {
        int64_t size = Memory()->GetHandleSize(h);
        // A 12-byte handle gives 4 characters for UTF-16 and 11 for an 8-bit text; a handle too
        // small for that gives 0 instead of a negative length.
        int64_t length = charSize == 2 ? size / 2 - 2 : size - 1;
        fLength = length > 0 ? int32_t(length) : 0;
        // The bytes after the text are not the text's; the zero after it is.
        Terminate(charSize);
    }
}

void VTextStorage::CopyFrom(const VTextStorage& other)
{
    // Copying a text onto itself stops here, since Dispose would destroy the handle about to be
    // duplicated.
    if (&other == this)
        return;
    Dispose();
    if (other.fHandle != nullptr && Memory() != nullptr) {
        fHandle = Memory()->DuplicateHandle(other.fHandle);
        fLength = fHandle != nullptr ? other.fLength : 0;
    }
    fBorrowed = false;
}

bool VTextStorage::SetLength(int32_t n, int32_t charSize)
{
    if (fHandle == nullptr || n < 0 || Memory() == nullptr)
        return false;
    // Computed in 64 bits because the product can exceed 32: 1,073,741,823 UTF-16 characters need
    // 2,147,483,648 bytes and are refused. On failure the old length stays.
    int64_t size = (int64_t(n) + 1) * charSize;
    if (size > INT32_MAX || !Memory()->SetHandleSize(fHandle, int32_t(size)))
        return false;
    fLength = n;
    Terminate(charSize);
    return true;
}

void VTextStorage::Clear(bool release, int32_t charSize, int32_t releasedSize)
{
    fLength = 0;
    if (fHandle == nullptr || Memory() == nullptr)
        return;
    // When shrinking fails, the handle keeps its size and the zero written below still makes the
    // text empty.
    if (release && Memory()->SetHandleSize(fHandle, releasedSize)) {
        if (releasedSize > 0 && *fHandle != nullptr)
            std::memset(*fHandle, 0, size_t(releasedSize));
        return;
    }
    Terminate(charSize);
}

void* VTextStorage::Lock() const
{
    VMemoryMgr* mm = Memory();
    if (fHandle == nullptr || mm == nullptr)
        return nullptr;
    // Only the first lock asks for the handle's state; a nested one would find this text's own
    // lock and take it for someone else's.
    if (fLocks++ == 0) {
        fLockedHere = !mm->IsHandleLocked(fHandle);
        if (fLockedHere)
            mm->LockHandle(fHandle);
    }
    return *fHandle;
}

void VTextStorage::Unlock() const
{
    if (fHandle == nullptr || fLocks == 0)
        return;
    if (--fLocks == 0 && fLockedHere) {
        Memory()->UnlockHandle(fHandle);
        fLockedHere = false;
    }
}

void VTextStorage::Terminate(int32_t charSize)
{
    if (fHandle == nullptr || *fHandle == nullptr || Memory() == nullptr)
        return;
    int64_t at = int64_t(fLength) * charSize;
    // The zero is left out when the handle has no room for it, as with an empty handle of size 0.
    if (at + charSize <= int64_t(Memory()->GetHandleSize(fHandle)))
        std::memset(*fHandle + at, 0, size_t(charSize));
}

VText::VText()
{
    fStorage.MakeHandle(4, 32);
}

VText::VText(const VText& source)
{
    fStorage.CopyFrom(source.fStorage);
}

VText::VText(const VString& source)
{
    fStorage.MakeHandle(4, 32);
    FromString(source);
}

VText::VText(Handle h, bool borrowed)
{
    SetHandle(h, borrowed);
}

VValue* VText::Clone() const
{
    return new VText(*this);
}

void VText::CopyTextFrom(const VText& other)
{
    fStorage.CopyFrom(other.fStorage);
}

VMacText::VMacText()
{
    fStorage.MakeHandle(2, 0);
    SetNull(false);
}

VMacText::VMacText(const VMacText& source)
{
    fStorage.CopyFrom(source.fStorage);
    SetNull(false);
}

VMacText::VMacText(const VString& source)
{
    fStorage.MakeHandle(0, 0);
    FromString(source);
}

VMacText::VMacText(Handle h, bool borrowed)
{
    SetHandle(h, borrowed);
}

VValue* VMacText::Clone() const
{
    return new VMacText(*this);
}

void VMacText::CopyTextFrom(const VMacText& other)
{
    fStorage.CopyFrom(other.fStorage);
}

VAnsiText::VAnsiText()
{
    fStorage.MakeHandle(0, 0);
    SetNull(false);
}

VAnsiText::VAnsiText(const VAnsiText& source)
{
    fStorage.CopyFrom(source.fStorage);
    SetNull(false);
}

VAnsiText::VAnsiText(const VString& source)
{
    fStorage.MakeHandle(0, 0);
    FromString(source);
}

VAnsiText::VAnsiText(Handle h, bool borrowed)
{
    SetHandle(h, borrowed);
}

VValue* VAnsiText::Clone() const
{
    return new VAnsiText(*this);
}

void VAnsiText::CopyTextFrom(const VAnsiText& other)
{
    fStorage.CopyFrom(other.fStorage);
}
