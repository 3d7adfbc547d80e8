// The shared part of every resource file: handle adds and the string lists.
#include "framework/files/VResourceFile.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"

#include <cstring>

VResourceSwapHook gResourceFlipper = nullptr;
VResourceFile* gApplicationResFile = nullptr;

uint8_t FlipResourceData(uint8_t direction, ResType type, int32_t size, void* data)
{
    return gResourceFlipper != nullptr ? gResourceFlipper(direction, type, size, data) : 0;
}

int16_t VResourceFile::AddResourceHandle(Handle* handle, ResType type, int16_t id, const VString* name)
{
    if (handle == nullptr || *handle == nullptr || gMemoryMgr == nullptr)
        return -1;
    Handle h = *handle;
    *handle = nullptr;
    const int32_t size = int32_t(gMemoryMgr->GetHandleSize(h));
    // The lock keeps the pointer valid while AddResource runs, which may itself allocate memory.
    // The block is disposed of right afterwards, so an implementation has to take its own copy of
    // the bytes before it returns.
    Ptr data = gMemoryMgr->LockHandle(h);
    const int16_t used = AddResource(type, id, name, data, size);
    gMemoryMgr->UnlockHandle(h);
    gMemoryMgr->DisposeHandle(h);
    return used;
}

VResourceSwapHook VResourceFile::SetSwapHook(VResourceSwapHook hook)
{
    VResourceSwapHook previous = fSwapHook;
    fSwapHook = hook;
    return previous;
}

// String lists.

namespace {

// The Pascal string of item `item` (from 1) of a 'STR#' body; null when the body
// ends before it or holds fewer items.
const uint8_t* ListItem(const uint8_t* data, int32_t size, int32_t item)
{
    // The count needs two bytes, so a shorter body has no items.
    if (data == nullptr || size < 2 || item < 1)
        return nullptr;
    // Put together byte by byte because the count is big-endian on every host, and taken as
    // signed: bytes 00 03 give 3.
    const int32_t count = int16_t(uint16_t((data[0] << 8) | data[1]));
    if (item > count)
        return nullptr;
    // Items have no index, so each length byte leads to the next item. In the body 00 02 03 a b c
    // 01 d, item 1 is at 2 and item 2 at 2 + 1 + 3 = 6.
    int32_t at = 2;
    for (int32_t i = 1; i < item; ++i) {
        if (at >= size)
            return nullptr;
        at += 1 + data[at];
    }
    // The length byte must lie inside the body before it is read, and then the whole text must
    // too. The pointer answered points into the body, so it holds only while the caller keeps the
    // resource locked.
    if (at >= size || at + 1 + data[at] > size)
        return nullptr;
    return data + at;
}

} // namespace

void VResourceFile::GetListString(VString& out, int16_t listId, int32_t item)
{
    // Emptied first, so that every early return below leaves an empty text that is not null.
    out.ClearText(false);
    out.SetNull(false);
    const int32_t charSet = GetCharSet();
    if (item < 1) {
        Handle h = GetResource(kStringResType, listId);
        if (h == nullptr)
            return;
        // Locking first reloads purged data, so the size is taken after it.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(LockResource(h));
        const int32_t size = GetHandleSize(h);
        // A body shorter than its length byte gives what it holds.
        if (p != nullptr && size >= 1)
            out.FromBytes(p, 1, p[0] < size ? p[0] : size - 1, charSet);
        UnlockResource(h);
        ReleaseHandle(h);
        return;
    }
    if (fCachedList == nullptr || fCachedListId != listId) {
        // Dropped before the fetch: if the new list is missing, no old handle stays behind, and
        // the next call fetches again.
        fCachedList = nullptr;
        Handle h = GetResource(kStringListResType, listId);
        if (h == nullptr)
            return;
        fCachedList = h;
        fCachedListId = listId;
    }
    // The kept list is locked for each call only, so its address and size are taken anew every
    // time. ListItem accepts a null pointer, which leaves the text empty.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(LockResource(fCachedList));
    const int32_t size = GetHandleSize(fCachedList);
    if (const uint8_t* text = ListItem(p, size, item))
        out.FromPString(text, charSet);
    UnlockResource(fCachedList);
}

void VResourceFile::GetNamedListString(VString& out, const VString& name, int32_t item)
{
    // The sign of item chooses the resource type here just as it does in GetListString, so the id
    // found belongs to the type that is then read.
    const int16_t id = GetIDByName(item > 0 ? kStringListResType : kStringResType, name);
    if (id == -1) {
        out.ClearText(false);
        out.SetNull(false);
        return;
    }
    GetListString(out, id, item);
}

void VResourceFile::GetStringByRef(VString& out, ConstStringPtr reference)
{
    out.ClearText(false);
    out.SetNull(false);
    if (reference == nullptr || reference[0] == 0)
        return;
    const int32_t length = reference[0];
    if (reference[1] != ':') {
        out.FromPString(reference, GetCharSet());
        return;
    }
    // ":n" or ":n,m"; the numbers are decimal, n may carry a sign.
    int32_t at = 2;
    // Reads from the shared position and leaves it on the first character that is not a digit; no
    // digits give 0. For ":128,3" the first call reads 128 and stops at the comma, the second
    // reads 3.
    auto number = [&](int32_t& value) {
        bool negative = false;
        if (at <= length && (reference[at] == '-' || reference[at] == '+'))
            negative = reference[at++] == '-';
        int64_t v = 0;
        while (at <= length && reference[at] >= '0' && reference[at] <= '9') {
            v = v * 10 + (reference[at++] - '0');
            // The cap stops a long run of digits from overflowing, yet stays far outside the
            // 16-bit range, so such a list id is still refused below.
            if (v > 1000000)
                v = 1000000;
        }
        value = int32_t(negative ? -v : v);
    };
    int32_t listId = 0;
    int32_t item = 0;
    number(listId);
    if (listId < INT16_MIN || listId > INT16_MAX)
        return;
    if (at <= length && reference[at] == ',') {
        ++at;
        number(item);
        // An explicit item below 1 ends here, since GetListString would take it as a request for a
        // 'STR ' resource. Without a comma item stays 0, which is that request.
        if (item < 1)
            return;
    }
    GetListString(out, int16_t(listId), item);
}

void VResourceFile::AppendStringList(int16_t listId, VArrayValue& array)
{
    Handle h = GetResource(kStringListResType, listId);
    if (h == nullptr)
        return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(LockResource(h));
    const int32_t size = GetHandleSize(h);
    if (p != nullptr)
        array.AppendStringListBlock(p, size);
    UnlockResource(h);
    // GetResource may have answered the very handle that is kept, so the kept one is forgotten
    // before this one is released.
    ForgetCachedList();
    ReleaseHandle(h);
}

void VResourceFile::GetStringList(int16_t listId, VArrayValue& array)
{
    array.SetCount(0);
    AppendStringList(listId, array);
}

void VResourceFile::GetNamedStringList(const VString& name, VArrayValue& array)
{
    array.SetCount(0);
    const int16_t id = GetIDByName(kStringListResType, name);
    if (id != -1)
        AppendStringList(id, array);
}

VArrayString* VResourceFile::NewStringList(int16_t listId)
{
    auto* array = new VArrayString(0);
    if (array == nullptr)
        return nullptr;
    AppendStringList(listId, *array);
    // The count decides, so a missing resource and a list without items both end in null.
    if (array->GetCount() == 0) {
        delete array;
        return nullptr;
    }
    return array;
}

VArrayString* VResourceFile::NewNamedStringList(const VString& name)
{
    const int16_t id = GetIDByName(kStringListResType, name);
    return id == -1 ? nullptr : NewStringList(id);
}

int16_t VResourceFile::AddStringList(const VArrayValue& array, int16_t id, const VString* name, ResType type)
{
    // Built before anything is removed: if this fails, the existing resource is still in place.
    Handle block = array.NewStringListBlock();
    if (block == nullptr)
        return -1;
    if (id != -1) {
        // Removing the resource disposes of its data, so the kept list has to be forgotten first.
        ForgetCachedList(type, id);
        RemoveResource(type, id);
    }
    return AddResourceHandle(&block, type, id, name);
}

// Names.

bool VResourceFile::NameAsNumber(const VString& name, int16_t& id)
{
    const int32_t length = name.GetLength();
    // Seven characters make at most 9,999,999, so the sum below cannot overflow before the range
    // check.
    if (length == 0 || length > 7)
        return false;
    int32_t position = 1;
    bool negative = false;
    const char16_t first = name.GetUniCharAt(1);
    if (first == u'-' || first == u'+') {
        negative = first == u'-';
        ++position;
    }
    if (position > length)
        return false;
    int32_t value = 0;
    for (; position <= length; ++position) {
        const char16_t c = name.GetUniCharAt(position);
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    // The sign is applied before the range check, so "-32768" is accepted while "32768" is not.
    if (negative)
        value = -value;
    if (value < INT16_MIN || value > INT16_MAX)
        return false;
    id = int16_t(value);
    return true;
}

void VResourceFile::NameToPString(const VString* name, uint8_t* out, int32_t maxChars)
{
    // The caller's buffer needs room for the length byte and maxChars bytes; a missing or null
    // name leaves an empty string.
    out[0] = 0;
    if (name == nullptr || name->IsNull())
        return;
    if (maxChars > 255)
        maxChars = 255;
    out[0] = uint8_t(name->ToBytes(out + 1, maxChars, kCharSetMac));
}

// The kept list.

void VResourceFile::ForgetCachedList()
{
    fCachedList = nullptr;
    fCachedListId = -1;
}

void VResourceFile::ForgetCachedList(ResType type, int16_t id)
{
    // Ids are separate for each type, so a 'STR ' resource with the same number leaves the kept
    // list alone.
    if (fCachedList != nullptr && type == kStringListResType && id == fCachedListId)
        ForgetCachedList();
}

void VResourceFile::ForgetCachedHandle(Handle h)
{
    // For callers that hold only the handle. The list is merely forgotten here, not released.
    if (h != nullptr && h == fCachedList)
        ForgetCachedList();
}
