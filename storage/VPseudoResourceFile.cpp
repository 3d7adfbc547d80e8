// The storage layer's id lists are 0-based arrays; the framework's are 1-based.
#include "storage/VPseudoResourceFile.h"

#include "framework/core/VArray.h"
#include "framework/core/VArrayValue.h"
#include "framework/core/VString.h"
#include "storage/CPseudoResFile.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <memory>

namespace {

// Save answers this when no file is attached; whatever else Save answers comes straight from
// fFile->Update.
constexpr int32_t kNotOpen = 401;

// The output is a length byte followed by up to 255 characters, so a caller's buffer must hold the
// full 256 bytes.
void ToPascal(const VString& name, uint8_t out[256]) { VResourceFile::NameToPString(&name, out, 255); }

} // namespace

// Copies the caller's bytes into a new handle and gives that handle to fFile, so the caller keeps
// its own buffer. Answers the id used, or -1 on failure. An id of -1 passed in asks for an unused
// one, so the answer is the only way to learn which id was taken.
int16_t VPseudoResourceFile::AddResource(ResType type, int16_t id, const VString* name, const void* data, int32_t length)
{
    if (fFile == nullptr || length < 0 || (data == nullptr && length > 0))
        return -1;
    ForgetCachedList(type, id);
    if (id == -1)
        id = fFile->UniqueID(type);
    Handle h = TbHandleNew(length);
    if (h == nullptr)
        return -1;
    // With length 0 the data pointer may be null, which memcpy does not allow even for zero bytes;
    // the result is then an empty resource.
    if (length > 0)
        std::memcpy(*h, data, size_t(length));
    // On failure the handle still belongs to this method and must be disposed here. Once the call
    // succeeds it must not be, because the file now refers to it.
    if (fFile->AddResource(h, type, id) != 0) {
        TbHandleDispose(h);
        return -1;
    }
    // Naming comes after the add because SetName finds its entry by type and id. Its result is not
    // checked: the id is answered even if the name was not set.
    if (name != nullptr) {
        uint8_t pascal[256];
        ToPascal(*name, pascal);
        fFile->SetName(type, id, pascal);
    }
    return id;
}

bool VPseudoResourceFile::RemoveResourceHandle(Handle h)
{
    return fFile != nullptr && h != nullptr && fFile->RemoveResourceByHandle(h) == 0;
}

bool VPseudoResourceFile::RemoveResource(ResType type, int16_t id)
{
    if (fFile == nullptr)
        return false;
    ForgetCachedList(type, id);
    return fFile->RemoveResource(type, id, false) == 0;
}

bool VPseudoResourceFile::RemoveNamedResource(ResType type, const VString& name)
{
    const int16_t id = GetIDByName(type, name);
    // GetIDByName answers 0 for no match, so 0 ends the removal here and a resource whose id
    // really is 0 is not removed by name.
    return id != 0 && HasResource(type, id) && RemoveResource(type, id);
}

Handle VPseudoResourceFile::GetNamedResourceC(ResType type, const char* name, uint8_t* isRecord)
{
    VStr<255> s;
    s.FromAnsiCString(name);
    return GetNamedResource(type, s, isRecord);
}

// Walks the ids of the type in list order and fetches the first resource whose name matches; with
// duplicate names the later ones are not reached. The C string and VString variants both end up
// here after conversion.
Handle VPseudoResourceFile::GetNamedResourceP(ResType type, ConstStringPtr name, uint8_t* isRecord)
{
    if (isRecord != nullptr)
        *isRecord = 0;
    if (fFile == nullptr || name == nullptr)
        return nullptr;
    // The id list is owned here and freed on every return. It may be null, which the loop
    // condition tests on each pass.
    std::unique_ptr<VWordArray> ids(fFile->GetIDsOfType(type));
    for (int32_t i = 0; ids && i < ids->GetCount(); ++i) {
        uint8_t got[256] = {};
        const int16_t id = ids->Get(i);
        // Lengths are compared first, then exactly that many bytes, so case matters. For the name
        // "abc" the length byte is 3 and bytes 1 to 3 are compared.
        if (fFile->GetName(type, id, got) == 0 && got[0] == name[0] && std::memcmp(got + 1, name + 1, name[0]) == 0)
            return fFile->GetResource(type, id, false);
    }
    return nullptr;
}

Handle VPseudoResourceFile::GetNamedResource(ResType type, const VString& name, uint8_t* isRecord)
{
    uint8_t pascal[256];
    ToPascal(name, pascal);
    return GetNamedResourceP(type, pascal, isRecord);
}

Handle VPseudoResourceFile::GetResource(ResType type, int16_t id, uint8_t* isRecord)
{
    // The flag is cleared before any early exit, so a caller that passes it reads 0 whether or not
    // a resource is found.
    if (isRecord != nullptr)
        *isRecord = 0;
    return fFile != nullptr ? fFile->GetResource(type, id, false) : nullptr;
}

// The id starts at 0 and GetResInfo's result is not checked, so 0 can mean either "no id found" or
// a real id of 0.
int16_t VPseudoResourceFile::GetResourceID(Handle h)
{
    int16_t id = 0;
    ResType type = 0;
    if (fFile != nullptr && h != nullptr)
        fFile->GetResInfo(h, &id, &type);
    return id;
}

int16_t VPseudoResourceFile::GetIndexedID(ResType type, int32_t index)
{
    std::unique_ptr<VWordArray> ids(fFile != nullptr ? fFile->GetIDsOfType(type) : nullptr);
    // Shifts the 1-based index to the 0-based list: with three ids, index 1 reads Get(0), index 3
    // reads Get(2), and 0 or 4 answers 0.
    return ids && index >= 1 && index <= ids->GetCount() ? ids->Get(index - 1) : 0;
}

// The same first-match search as GetNamedResourceP, but it answers the id without fetching the
// resource data.
int16_t VPseudoResourceFile::GetIDByNameP(ResType type, ConstStringPtr name)
{
    if (fFile == nullptr || name == nullptr)
        return 0;
    std::unique_ptr<VWordArray> ids(fFile->GetIDsOfType(type));
    for (int32_t i = 0; ids && i < ids->GetCount(); ++i) {
        uint8_t got[256] = {};
        const int16_t id = ids->Get(i);
        if (fFile->GetName(type, id, got) == 0 && got[0] == name[0] && std::memcmp(got + 1, name + 1, name[0]) == 0)
            return id;
    }
    return 0;
}

int16_t VPseudoResourceFile::GetIDByNameC(ResType type, const char* name)
{
    VStr<255> s;
    s.FromAnsiCString(name);
    return GetIDByName(type, s);
}

int16_t VPseudoResourceFile::GetIDByName(ResType type, const VString& name)
{
    uint8_t pascal[256];
    ToPascal(name, pascal);
    return GetIDByNameP(type, pascal);
}

// The caller owns the array. Null stands for both no file and no types, so an empty array is not
// returned.
VArrayLong* VPseudoResourceFile::GetTypes()
{
    if (fFile == nullptr)
        return nullptr;
    const int16_t n = fFile->CountTypes();
    if (n <= 0)
        return nullptr;
    auto* types = new VArrayLong(n);
    // Both sides count from 1 here, so the index needs no shift, unlike the id lists.
    for (int16_t i = 1; i <= n; ++i)
        types->FromLong(int32_t(fFile->GetIndType(i)), i);
    return types;
}

int16_t VPseudoResourceFile::GetUniqueID(ResType type) { return fFile != nullptr ? fFile->UniqueID(type) : 0; }

// Names come in the order of GetIDsOfType, the same source GetIDs uses, so equal positions in the
// two arrays describe the same resource as long as the file is not changed in between. The caller
// owns the result.
VArrayString* VPseudoResourceFile::GetNames(ResType type)
{
    std::unique_ptr<VWordArray> ids(fFile != nullptr ? fFile->GetIDsOfType(type) : nullptr);
    if (!ids || ids->GetCount() == 0)
        return nullptr;
    auto* names = new VArrayString(0);
    for (int32_t i = 0; i < ids->GetCount(); ++i) {
        VStr<255> name;
        // A resource without a readable name yields an empty string and is still appended;
        // skipping it would shift every later name against its id.
        GetResourceName(name, type, ids->Get(i));
        names->AppendString(name);
    }
    return names;
}

VArrayWord* VPseudoResourceFile::GetIDs(ResType type)
{
    std::unique_ptr<VWordArray> ids(fFile != nullptr ? fFile->GetIDsOfType(type) : nullptr);
    if (!ids || ids->GetCount() == 0)
        return nullptr;
    auto* out = new VArrayWord(0);
    for (int32_t i = 0; i < ids->GetCount(); ++i)
        out->AppendWord(ids->Get(i));
    return out;
}

int32_t VPseudoResourceFile::Save()
{
    if (fFile == nullptr)
        return kNotOpen;
    return fFile->Update();
}

Handle VPseudoResourceFile::GetIndexedResource(ResType type, int32_t index, uint8_t* isRecord)
{
    if (isRecord != nullptr)
        *isRecord = 0;
    return fFile != nullptr ? fFile->GetIndResource(type, int16_t(index)) : nullptr;
}

void VPseudoResourceFile::GetResourceName(VString& out, ResType type, int16_t id)
{
    uint8_t name[256] = {};
    // Stored name bytes are decoded as Mac text, the set GetCharSet reports. On failure the output
    // is cleared, so no earlier text survives in it.
    if (fFile != nullptr && fFile->GetName(type, id, name) == 0)
        out.FromPString(name, kCharSetMac);
    else
        out.ClearText(false);
}

void VPseudoResourceFile::GetHandleName(VString& out, Handle h)
{
    int16_t id = 0;
    ResType type = 0;
    // Goes from the handle to its type and id, then to the name, since names are looked up by type
    // and id.
    if (fFile != nullptr && h != nullptr && fFile->GetResInfo(h, &id, &type) == 0)
        GetResourceName(out, type, id);
    else
        out.ClearText(false);
}

int32_t VPseudoResourceFile::CountResources(ResType type) { return fFile != nullptr ? fFile->CountResources(type, false) : 0; }

// The pointer is read after the lock. With no file attached it is still answered, but nothing has
// been locked. Pair each call with UnlockResource.
Ptr VPseudoResourceFile::LockResource(Handle h)
{
    if (h == nullptr)
        return nullptr;
    if (fFile != nullptr)
        fFile->Lock(h);
    return *h;
}

void VPseudoResourceFile::UnlockResource(Handle h)
{
    if (fFile != nullptr && h != nullptr)
        fFile->Unlock(h);
}

int32_t VPseudoResourceFile::GetHandleSize(Handle h) { return h != nullptr ? TbHandleGetSize(h) : 0; }

bool VPseudoResourceFile::SetHandleSize(Handle h, int32_t size)
{
    if (h == nullptr || size < 0)
        return false;
    TbHandleSetSize(h, size);
    // Success is judged by reading the size back: asking for 100 bytes and still finding 40
    // answers false.
    return TbHandleGetSize(h) == size;
}

// Answers the same handle once the file has let go of it, and null if it did not, so a caller
// should take over the handle only on a non-null answer.
Handle VPseudoResourceFile::DetachResource(Handle h)
{
    if (fFile != nullptr && h != nullptr && fFile->Detach(h) == 0)
        return h;
    return nullptr;
}

void VPseudoResourceFile::WriteResource(Handle h)
{
    int16_t ti = 0, ei = 0;
    // ChangedResource needs the two positions FindHandle fills in, so a handle this file does not
    // hold is ignored without any report. Save is what calls fFile->Update.
    if (fFile != nullptr && h != nullptr && fFile->FindHandle(h, &ti, &ei))
        fFile->ChangedResource(h, ti, ei);
}

int32_t VPseudoResourceFile::GetResourceSize(ResType type, int16_t id)
{
    // -1 marks a missing file, which keeps it apart from a resource of size 0.
    return fFile != nullptr ? fFile->GetDataSize(type, id) : -1;
}

bool VPseudoResourceFile::RemoveAllOfType(ResType type)
{
    if (fFile == nullptr)
        return false;
    // Called without a type and id, unlike the single removals, because a whole type goes at once.
    ForgetCachedList();
    return fFile->RemoveAllOfType(type) == 0;
}

void VPseudoResourceFile::SetResourceName(ResType type, int16_t id, const VString& name)
{
    if (fFile == nullptr)
        return;
    uint8_t pascal[256];
    ToPascal(name, pascal);
    fFile->SetName(type, id, pascal);
}

// Decides from the id list alone, without fetching the resource. The FindType test answers false
// for an absent type before any list is built.
bool VPseudoResourceFile::HasResource(ResType type, int16_t id)
{
    if (fFile == nullptr || fFile->FindType(type) == 0)
        return false;
    std::unique_ptr<VWordArray> ids(fFile->GetIDsOfType(type));
    for (int32_t i = 0; ids && i < ids->GetCount(); ++i)
        if (ids->Get(i) == id)
            return true;
    return false;
}

int32_t VPseudoResourceFile::GetCharSet() { return kCharSetMac; }
