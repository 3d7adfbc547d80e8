// The string resources of a resource file ('STR ', 'STR#' items, 'TEXT'), as
// VString operations over the resource-file interface.
#include "framework/core/VString.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/files/VResourceFile.h"

#include <cstring>

namespace {

// The id of a named resource when a name is given, else `id`.
int16_t ResolveId(VResourceFile* file, ResType type, int16_t id, const VString* name)
{
    return name != nullptr && !name->IsNull() ? file->GetIDByName(type, *name) : id;
}

// Stores `bytes` as the resource of `type`: over the existing one of that id when
// there is one, else as a new resource. The id used, or -1.
int32_t SaveResourceBytes(VResourceFile* file, ResType type, int16_t id, const VString* name, const uint8_t* bytes,
                          int32_t size)
{
    if (file == nullptr)
        return -1;
    id = ResolveId(file, type, id, name);
    if (id != -1) {
        if (Handle h = file->GetResource(type, id)) {
            if (!file->SetHandleSize(h, size)) {
                file->ReleaseHandle(h);
                return -1;
            }
            if (Ptr p = file->LockResource(h); p != nullptr && size > 0)
                std::memcpy(p, bytes, size_t(size));
            file->UnlockResource(h);
            file->ReleaseHandle(h);
            return id;
        }
    }
    return file->AddResource(type, id, name, bytes, size);
}

} // namespace

void VString::FromResourceString(VResourceFile* file, int16_t id, const VString* name)
{
    ClearText(false);
    SetNull(false);
    if (file == nullptr)
        return;
    id = ResolveId(file, kStringResType, id, name);
    if (id != -1 || name == nullptr)
        file->GetListString(*this, id, 0);
}

void VString::FromResourceListString(VResourceFile* file, int16_t id, int32_t item, const VString* name)
{
    ClearText(false);
    SetNull(false);
    if (file == nullptr)
        return;
    id = ResolveId(file, kStringListResType, id, name);
    if (id != -1 || name == nullptr)
        file->GetListString(*this, id, item);
}

void VString::FromTextResource(VResourceFile* file, int16_t id, const VString* name)
{
    ClearText(false);
    SetNull(false);
    if (file == nullptr)
        return;
    id = ResolveId(file, kTextResType, id, name);
    if (id == -1 && name != nullptr)
        return;
    Handle h = file->GetResource(kTextResType, id);
    if (h == nullptr)
        return;
    Ptr p = file->LockResource(h);
    const int32_t size = file->GetHandleSize(h);
    if (p != nullptr && size > 0)
        FromBytes(p, 0, size, kCharSetMac);
    file->UnlockResource(h);
    file->ReleaseHandle(h);
}

void VString::AppendResourceString(VResourceFile* file, int16_t id, const VString* name)
{
    VStr<255> text;
    text.FromResourceString(file, id, name);
    CopyChars(text);
}

void VString::AppendResourceListString(VResourceFile* file, int16_t id, int32_t item, const VString* name)
{
    VStr<255> text;
    text.FromResourceListString(file, id, item, name);
    CopyChars(text);
}

int32_t VString::SaveAsStringResource(VResourceFile* file, int16_t id, const VString* name) const
{
    uint8_t pascal[256];
    pascal[0] = uint8_t(ToBytes(pascal + 1, 255, kCharSetMac));
    return SaveResourceBytes(file, kStringResType, id, name, pascal, 1 + pascal[0]);
}

int32_t VString::SaveAsTextResource(VResourceFile* file, int16_t id, const VString* name) const
{
    if (gMemoryMgr == nullptr)
        return -1;
    // Mac Roman holds one byte per character.
    const int32_t length = GetLength();
    Ptr block = gMemoryMgr->NewPtr(length > 0 ? length : 1);
    if (block == nullptr)
        return -1;
    const int32_t size = ToBytes(block, length, kCharSetMac);
    const int32_t used = SaveResourceBytes(file, kTextResType, id, name, reinterpret_cast<uint8_t*>(block), size);
    gMemoryMgr->DisposePtr(block);
    return used;
}
