// The structure's design resources through the engine's resource selectors.
#include "framework/files/VDesignResFile.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VEngine.h"
#include "framework/services/DesignResourceServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads and changes design resources by sending requests to the engine. Each operation fills a
// parameter block, usually from NewBlock with fRef in it, and sends it through Selector, or
// through Worker, which offers it to an installed worker first. Answers come back in the same
// block. Methods that talk to the engine give up early when fRef is -1. Handles fetched for a
// caller that passes a flag pointer are listed in fLoaded until they are released, removed or
// detached, and changes drop the cached resource list before the request goes out.
enum : int16_t {
    kSelAdd = 310,
    kSelRemove = 311,
    kSelGet = 312,
    kSelGetIndexed = 313,
    kSelPurgeable = 314,
    kSelDetach = 315,
    kSelChanged = 316,
    kSelCount = 317,
    kSelInfo = 318,
    kSelSetName = 319,
    kSelLock = 322,
    kSelResLoad = 323,
    kSelNumbers = 324,
    kSelNames = 325,
    kSelTypes = 326,
    kSelOpen = 342,
    kSelClose = 343,
    kSelCreate = 346,
    kSelStructureFiles = 347,
    kSelUpdate = 348,
    kSelUse = 384,
    kSelUnique = 392,
    kSelUnlockInEngine = 439,
    kSelSize = 417,
};

// The short capacity is used when a resource is added or renamed and in Call350; the long one for
// lookups, removal by name and Call349.
constexpr int32_t kShortName = 80;
constexpr int32_t kLongName = 247;

void PutName(PluginParamBlock& b, const VString* name, int32_t capacity)
{
    // Room for a length byte and 255 characters, so both name capacities fit.
    uint8_t p[256] = {};
    VResourceFile::NameToPString(name, p, capacity);
    b.SetPString(kPbText, p, capacity);
}

void PutPName(PluginParamBlock& b, ConstStringPtr name, int32_t capacity) { b.SetPString(kPbText, name, capacity); }

} // namespace

// Takes the references of the structure files the engine already has. Unlike the other two
// constructors it does not claim ownership.
VDesignResFile::VDesignResFile()
{
    PluginParamBlock b;
    // Both fields start at -1, so a successful call that leaves them unfilled still reads back as
    // no file.
    b.SetInt16(kPbTable, -1);
    b.SetInt16(kPbField, -1);
    if (CallEngine(-kSelStructureFiles, b) == 0 && b.GetError() == 0) {
        fRef = b.GetInt16(kPbTable);
        fSecondRef = b.GetInt16(kPbField);
    }
}

VDesignResFile::VDesignResFile(Handle path) : fOwned(true)
{
    PluginParamBlock b;
    b.SetHandle(kPbHandle, path);
    // Both the call's result and the block's error must be 0 before the references are taken;
    // otherwise the members keep their initial values.
    if (CallEngine(-kSelOpen, b) == 0 && b.GetError() == 0) {
        fRef = b.GetInt16(kPbTable);
        fSecondRef = b.GetInt16(kPbField);
    }
}

VDesignResFile::VDesignResFile(uint32_t a, int32_t second, int32_t third) : fOwned(true)
{
    PluginParamBlock b;
    b.Set<uint32_t>(kPbHandle, a);
    b.SetInt32(kPbArg1, second);
    b.SetInt32(kPbArg2, third);
    b.SetByte(kPbFlag1, 1);
    if (CallEngine(-kSelCreate, b) == 0 && b.GetError() == 0) {
        fRef = b.GetInt16(kPbTable);
        fSecondRef = b.GetInt16(kPbField);
    }
}

VDesignResFile::~VDesignResFile()
{
    ForgetCachedList();
    // References that were only borrowed from the engine stay open.
    if (!fOwned)
        return;
    if (fRef != -1) {
        PluginParamBlock b = NewBlock();
        Selector(kSelClose, b);
    }
    // The second reference is closed directly through the toolbox and not by the engine request
    // above. Values of 0 and below are not closed.
    if (fSecondRef > 0)
        TbResFileClose(fSecondRef);
}

PluginParamBlock VDesignResFile::NewBlock() const
{
    // Each request needs a fresh block, because the engine writes its answers into the fields the
    // request came in.
    PluginParamBlock b;
    b.SetInt16(kPbTable, fRef);
    return b;
}

int16_t VDesignResFile::Selector(int16_t selector, PluginParamBlock& block)
{
    // The engine gets the selector negated: kSelGet, 312, goes out as -312. The outcome is read
    // from the block, not from the call's own result.
    CallEngine(int16_t(-selector), block);
    return block.GetError();
}

int16_t VDesignResFile::Worker(int16_t selector, PluginParamBlock& block)
{
    // A true result from the worker means it has dealt with the request, and its error stands even
    // when it is a failure. Only a false result or a missing worker leads to the engine.
    if (gDesignResourceServices.CallWorker && gDesignResourceServices.CallWorker(selector, block))
        return block.GetError();
    return Selector(selector, block);
}

void VDesignResFile::Remember(Handle h)
{
    // A handle is listed once however often it is fetched, so a single Forget removes it.
    if (h && std::find(fLoaded.begin(), fLoaded.end(), h) == fLoaded.end())
        fLoaded.push_back(h);
}

// Answers whether the handle was listed. The release methods use this to unlock in the engine only
// what was fetched with a flag pointer.
bool VDesignResFile::Forget(Handle h)
{
    auto it = std::find(fLoaded.begin(), fLoaded.end(), h);
    if (it == fLoaded.end())
        return false;
    fLoaded.erase(it);
    return true;
}

void VDesignResFile::UnlockInEngine(Handle h)
{
    PluginParamBlock b = NewBlock();
    b.SetHandle(kPbHandle, h);
    Selector(kSelUnlockInEngine, b);
}

Handle VDesignResFile::Get(PluginParamBlock& b, int16_t worker, uint8_t* loaded)
{
    // A caller that passes a flag pointer sets the request byte to 1, and its handle is remembered
    // below. Without the pointer nothing is listed, so a later release skips the unlock.
    if (loaded)
        b.SetByte(kPbFlag1, 1);
    if (Worker(worker, b) != 0)
        return nullptr;
    Handle h = b.GetHandle(kPbHandle);
    if (loaded) {
        // The worker clears the byte: the caller always hears "not loaded".
        *loaded = b.GetByte(kPbFlag1);
        Remember(h);
    }
    return h;
}

int16_t VDesignResFile::AddResource(ResType type, int16_t id, const VString* name, const void* data, int32_t length)
{
    // An empty resource may come with a null data pointer; null with a length above 0 is refused.
    if (fRef == -1 || length < 0 || (data == nullptr && length > 0))
        return -1;
    ForgetCachedList(type, id);
    Handle h = TbHandleNew(length);
    if (!h)
        return -1;
    if (length > 0)
        std::memcpy(*h, data, size_t(length));
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    b.SetInt32(kPbArg2, id);
    // An id of -1 raises the flag, and the id to answer is then read from the block after the
    // call. With any other id, such as 200, the flag is 0.
    b.SetByte(kPbFlag1, id == -1 ? 1 : 0);
    PutName(b, name, kShortName);
    b.SetHandle(kPbHandle, h);
    if (Selector(kSelAdd, b) != 0) {
        // After a failure the new handle is still ours and must be disposed of. After success it
        // is left alone, since the request has handed it over.
        TbHandleDispose(h);
        return -1;
    }
    return int16_t(b.GetInt32(kPbArg2));
}

bool VDesignResFile::RemoveResourceHandle(Handle h)
{
    if (fRef == -1 || !h)
        return false;
    // Both lists let go of the handle before the request, because it may no longer be valid
    // afterwards.
    ForgetCachedHandle(h);
    Forget(h);
    PluginParamBlock b = NewBlock();
    b.SetHandle(kPbHandle, h);
    return Worker(kSelRemove, b) == 0;
}

bool VDesignResFile::RemoveResource(ResType type, int16_t id)
{
    if (fRef == -1)
        return false;
    ForgetCachedList(type, id);
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    b.SetInt32(kPbArg2, id);
    return Worker(kSelRemove, b) == 0;
}

bool VDesignResFile::RemoveNamedResource(ResType type, const VString& name)
{
    if (fRef == -1)
        return false;
    // Only the name is known here and not the id, so the whole cached list is dropped.
    ForgetCachedList();
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    PutName(b, &name, kLongName);
    return Worker(kSelRemove, b) == 0;
}

Handle VDesignResFile::GetNamedResourceP(ResType type, ConstStringPtr name, uint8_t* isRecord)
{
    if (fRef == -1 || !name || name[0] == 0)
        return nullptr;
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    PutPName(b, name, kLongName);
    return Get(b, kSelGet, isRecord);
}

Handle VDesignResFile::GetNamedResourceC(ResType type, const char* name, uint8_t* isRecord)
{
    if (!name)
        return nullptr;
    uint8_t p[256] = {};
    // The length must fit the P-string's length byte and the buffer: a name of 300 characters is
    // cut to 247, stored in p[0], with the text from p[1] on.
    const size_t n = std::min<size_t>(std::strlen(name), kLongName);
    p[0] = uint8_t(n);
    std::memcpy(p + 1, name, n);
    return GetNamedResourceP(type, p, isRecord);
}

Handle VDesignResFile::GetNamedResource(ResType type, const VString& name, uint8_t* isRecord)
{
    int16_t id = 0;
    // A name that NameAsNumber accepts is looked up by id. The P-string and C-string forms do not
    // do this and search by name only.
    if (NameAsNumber(name, id))
        return GetResource(type, id, isRecord);
    uint8_t p[256] = {};
    NameToPString(&name, p, kLongName);
    return GetNamedResourceP(type, p, isRecord);
}

Handle VDesignResFile::GetResource(ResType type, int16_t id, uint8_t* isRecord)
{
    if (fRef == -1)
        return nullptr;
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    b.SetInt32(kPbArg2, id);
    return Get(b, kSelGet, isRecord);
}

int16_t VDesignResFile::GetResourceID(Handle h)
{
    if (fRef == -1 || !h)
        return 0;
    PluginParamBlock b = NewBlock();
    b.SetHandle(kPbHandle, h);
    // The answer 0 also stands for no file, a null handle or a failed request.
    return Worker(kSelInfo, b) == 0 ? int16_t(b.GetInt32(kPbArg2)) : 0;
}

int16_t VDesignResFile::GetIndexedID(ResType type, int32_t index)
{
    if (fRef == -1)
        return 0;
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    b.SetInt32(kPbArg2, index);
    // The indexed request yields a handle, and a second request turns that into the id. The handle
    // does not pass through Get, so it is not remembered.
    if (Worker(kSelGetIndexed, b) != 0 || b.GetHandle(kPbHandle) == nullptr)
        return 0;
    return GetResourceID(b.GetHandle(kPbHandle));
}

int16_t VDesignResFile::IdOfName(ResType type, ConstStringPtr name)
{
    if (fRef == -1 || !name || name[0] == 0)
        return 0;
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    PutPName(b, name, kLongName);
    // Uses the same info request as GetResourceID, but identifies the resource by type and name
    // instead of by handle. All three GetIDByName forms end here, and none of them treats the name
    // as a number.
    return Worker(kSelInfo, b) == 0 ? int16_t(b.GetInt32(kPbArg2)) : 0;
}

int16_t VDesignResFile::GetIDByNameP(ResType type, ConstStringPtr name) { return IdOfName(type, name); }

int16_t VDesignResFile::GetIDByNameC(ResType type, const char* name)
{
    if (!name)
        return 0;
    uint8_t p[256] = {};
    const size_t n = std::min<size_t>(std::strlen(name), kLongName);
    p[0] = uint8_t(n);
    std::memcpy(p + 1, name, n);
    return IdOfName(type, p);
}

int16_t VDesignResFile::GetIDByName(ResType type, const VString& name)
{
    uint8_t p[256] = {};
    NameToPString(&name, p, kLongName);
    return IdOfName(type, p);
}

VArrayLong* VDesignResFile::GetTypes()
{
    if (fRef == -1)
        return nullptr;
    PluginParamBlock b = NewBlock();
    if (Selector(kSelTypes, b) != 0)
        return nullptr;
    Handle h = b.GetHandle(kPbHandle);
    if (!h)
        return nullptr;
    // The handle holds packed 4-byte types. A remainder is ignored: 14 bytes give 3 types.
    const int32_t n = TbHandleGetSize(h) / 4;
    std::vector<int32_t> types(static_cast<size_t>(n));
    if (n > 0)
        std::memcpy(types.data(), *h, size_t(n) * 4);
    // The list handle is ours to dispose of once its contents are copied. The array returned is a
    // new object that passes to the caller.
    TbHandleDispose(h);
    auto* out = new VArrayLong(0);
    out->SetLongsFrom(types.data(), n);
    return out;
}

int16_t VDesignResFile::GetUniqueID(ResType type)
{
    if (fRef == -1)
        return 0;
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    return Selector(kSelUnique, b) == 0 ? int16_t(b.GetInt32(kPbArg2)) : 0;
}

VArrayString* VDesignResFile::GetNames(ResType type)
{
    if (fRef == -1)
        return nullptr;
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    if (Worker(kSelNames, b) != 0 || b.GetHandle(kPbHandle) == nullptr)
        return nullptr;
    Handle h = b.GetHandle(kPbHandle);
    auto* out = new VArrayString(0);
    // Names come as fixed records of 32 bytes, a length byte and up to 31 characters; a handle of
    // 96 bytes holds 3.
    const int32_t n = TbHandleGetSize(h) / 32;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t p[33] = {};
        std::memcpy(p, *h + i * 32, 32);
        // The length is limited to what a record can hold, so a length byte of 200 becomes 31 and
        // the conversion stays inside p.
        p[0] = std::min<uint8_t>(p[0], 31);
        VStr<255> name;
        name.FromMacPString(p);
        out->AppendString(name);
    }
    TbHandleDispose(h);
    return out;
}

VArrayWord* VDesignResFile::GetIDs(ResType type)
{
    if (fRef == -1)
        return nullptr;
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    if (Worker(kSelNumbers, b) != 0 || b.GetHandle(kPbHandle) == nullptr)
        return nullptr;
    Handle h = b.GetHandle(kPbHandle);
    // Ids are packed in 2 bytes each, so 10 bytes give 5 ids.
    const int32_t n = TbHandleGetSize(h) / 2;
    std::vector<int16_t> ids(static_cast<size_t>(n));
    if (n > 0)
        std::memcpy(ids.data(), *h, size_t(n) * 2);
    TbHandleDispose(h);
    auto* out = new VArrayWord(0);
    out->SetWordsFrom(ids.data(), n);
    return out;
}

void VDesignResFile::ReleaseResource(ResType type, int16_t id)
{
    if (fRef == -1)
        return;
    // With nothing remembered there is nothing to unlock, and the extra requests are saved.
    if (!fLoaded.empty()) {
        // Find the handle without reading its data, to unlock it when it was loaded
        // for a caller.
        PluginParamBlock load = NewBlock();
        load.SetByte(kPbFlag1, 0);
        Selector(kSelResLoad, load);
        // The request that turns loading off answers the earlier setting in the same byte; it is
        // kept so that it can be put back.
        const uint8_t wasLoading = load.GetByte(kPbFlag1);
        PluginParamBlock get = NewBlock();
        get.Set<uint32_t>(kPbArg1, type);
        get.SetInt32(kPbArg2, id);
        Worker(kSelGet, get);
        // The setting is restored before the lookup's result is examined, so a failed lookup
        // cannot leave loading switched off.
        PluginParamBlock back = NewBlock();
        back.SetByte(kPbFlag1, wasLoading);
        Selector(kSelResLoad, back);
        Handle h = get.GetError() == 0 ? get.GetHandle(kPbHandle) : nullptr;
        if (h && Forget(h))
            UnlockInEngine(h);
    }
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    b.SetInt32(kPbArg2, id);
    // Sent whether or not a remembered handle was found; the unlock above comes first because a
    // locked block cannot be purged.
    Selector(kSelPurgeable, b);
}

void VDesignResFile::ReleaseHandle(Handle h)
{
    if (fRef == -1 || !h)
        return;
    if (Forget(h))
        UnlockInEngine(h);
    PluginParamBlock b = NewBlock();
    b.SetHandle(kPbHandle, h);
    Selector(kSelPurgeable, b);
}

int32_t VDesignResFile::Save()
{
    if (fRef == -1)
        return kDesignResNoFileErr;
    PluginParamBlock b = NewBlock();
    Selector(kSelUpdate, b);
    return 0;
}

Handle VDesignResFile::GetIndexedResource(ResType type, int32_t index, uint8_t* isRecord)
{
    if (fRef == -1)
        return nullptr;
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    b.SetInt32(kPbArg2, index);
    return Get(b, kSelGetIndexed, isRecord);
}

void VDesignResFile::NameOf(PluginParamBlock& b, VString& out)
{
    // Cleared first, so a failed request leaves an empty name and not the caller's old text. The
    // caller has already put either a type and id or a handle in the block.
    out.Clear();
    if (Worker(kSelInfo, b) != 0)
        return;
    uint8_t p[256] = {};
    // The length byte from the block is limited to 247 before it sets the size of the copy, which
    // keeps the copy inside p.
    const uint8_t n = std::min<uint8_t>(b.bytes[kPbText], kLongName);
    p[0] = n;
    std::memcpy(p + 1, b.bytes + kPbText + 1, n);
    out.FromMacPString(p);
}

void VDesignResFile::GetResourceName(VString& out, ResType type, int16_t id)
{
    if (fRef == -1) {
        out.Clear();
        return;
    }
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    b.SetInt32(kPbArg2, id);
    NameOf(b, out);
}

void VDesignResFile::GetHandleName(VString& out, Handle h)
{
    if (fRef == -1 || !h) {
        out.Clear();
        return;
    }
    PluginParamBlock b = NewBlock();
    b.SetHandle(kPbHandle, h);
    NameOf(b, out);
}

int32_t VDesignResFile::CountResources(ResType type)
{
    if (fRef == -1)
        return 0;
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    // The count is answered in kPbArg3, not in kPbArg2 where the ids come back.
    return Worker(kSelCount, b) == 0 ? b.GetInt32(kPbArg3) : 0;
}

Ptr VDesignResFile::LockResource(Handle h)
{
    if (fRef == -1 || !h)
        return nullptr;
    PluginParamBlock b = NewBlock();
    b.SetHandle(kPbHandle, h);
    b.SetByte(kPbFlag1, 1);
    Selector(kSelLock, b);
    // The handle is dereferenced only after the lock request, since an unlocked block may move and
    // leave the pointer stale. The pointer is meant for use until UnlockResource, which sends the
    // same selector with flag 0.
    return *h;
}

void VDesignResFile::UnlockResource(Handle h)
{
    if (fRef == -1 || !h)
        return;
    PluginParamBlock b = NewBlock();
    b.SetHandle(kPbHandle, h);
    b.SetByte(kPbFlag1, 0);
    Selector(kSelLock, b);
}

int32_t VDesignResFile::GetHandleSize(Handle h) { return h ? TbHandleGetSize(h) : 0; }

bool VDesignResFile::SetHandleSize(Handle h, int32_t size)
{
    if (!h || size < 0)
        return false;
    // The resize keeps the handle's lock state.
    const uint8_t state = TbHandleGetState(h);
    // A locked block cannot move and so may be unable to grow. Because the resize may move it,
    // pointers taken from the handle earlier must be fetched again.
    TbHandleUnlock(h);
    TbHandleSetSize(h, size);
    TbHandleSetState(h, state);
    // Success is judged by the size reached: asking for 500 bytes when the handle stays at 300
    // answers false.
    return TbHandleGetSize(h) >= size;
}

Handle VDesignResFile::DetachResource(Handle h)
{
    if (fRef == -1 || !h)
        return nullptr;
    ForgetCachedHandle(h);
    // Once detached, the handle no longer belongs to this file's bookkeeping, so a later
    // ReleaseHandle will not ask the engine to unlock it.
    Forget(h);
    PluginParamBlock b = NewBlock();
    b.SetHandle(kPbHandle, h);
    return Selector(kSelDetach, b) == 0 ? h : nullptr;
}

void VDesignResFile::WriteResource(Handle h)
{
    if (fRef == -1 || !h)
        return;
    PluginParamBlock b = NewBlock();
    b.SetHandle(kPbHandle, h);
    // Only reports the handle as changed; no data is copied here. The update request for the file
    // is sent by Save.
    Selector(kSelChanged, b);
}

int32_t VDesignResFile::Call417(Handle h, ResType type, int16_t id)
{
    if (fRef == -1)
        return -1;
    PluginParamBlock b = NewBlock();
    if (h) {
        b.SetHandle(kPbHandle, h);
    } else {
        // Without a handle the type goes in kPbLong and the id in kPbWord, not in kPbArg1 and
        // kPbArg2 as elsewhere. The size comes back in kPbArg1, and since failure is -1, a size of
        // 0 remains a real answer.
        b.Set<uint32_t>(kPbLong, type);
        b.SetInt16(kPbWord, id);
    }
    return Worker(kSelSize, b) == 0 ? b.GetInt32(kPbArg1) : -1;
}

int16_t VDesignResFile::Call349(uint8_t flag8, uint8_t flag9, const VString& name, int32_t a, int32_t b,
                                int16_t* table)
{
    if (fRef == -1)
        return kDesignResNoFileErr;
    PluginParamBlock block = NewBlock();
    block.SetByte(kPbFlag1, flag8);
    block.SetByte(kPbFlag2, flag9);
    PutName(block, &name, kLongName);
    block.SetInt32(kPbArg1, a);
    block.SetInt32(kPbArg2, b);
    const int16_t err = Selector(349, block);
    // kPbTable carried this file's reference into the request, so after an error it may still hold
    // that. The caller gets 0 instead.
    if (table)
        *table = err == 0 ? block.GetInt16(kPbTable) : int16_t(0);
    return err;
}

int16_t VDesignResFile::Call350(const VString& name, int16_t subField, int32_t table, int32_t type, int32_t length,
                                int32_t flags, int16_t* field)
{
    if (fRef == -1)
        return kDesignResNoFileErr;
    PluginParamBlock block = NewBlock();
    PutName(block, &name, kShortName);
    block.SetInt16(kPbField, subField);
    block.SetInt32(kPbArg1, table);
    block.SetInt32(kPbArg2, type);
    block.SetInt32(kPbArg3, length);
    block.SetInt32(kPbArg4, flags);
    const int16_t err = Selector(350, block);
    // kPbField takes subField in and brings the answer out, so on an error it is replaced by 0 and
    // the caller does not mistake the input for a result.
    if (field)
        *field = err == 0 ? block.GetInt16(kPbField) : int16_t(0);
    return err;
}

bool VDesignResFile::Call351(int32_t table, int32_t field, int32_t relatedTable, int32_t relatedField, int16_t extra)
{
    if (fRef == -1)
        return true;
    PluginParamBlock block = NewBlock();
    block.SetInt32(kPbArg1, table);
    block.SetInt32(kPbArg2, field);
    block.SetInt32(kPbArg3, relatedTable);
    block.SetInt32(kPbArg4, relatedField);
    block.SetInt16(kPbWord, extra);
    // True means failure here, the reverse of the other bool methods in this class; that is also
    // why having no file answers true.
    return Selector(351, block) != 0;
}

int16_t VDesignResFile::Call352()
{
    if (fRef == -1)
        return kDesignResNoFileErr;
    PluginParamBlock block = NewBlock();
    return Selector(352, block);
}

int32_t VDesignResFile::GetResourceSize(ResType type, int16_t id) { return Call417(nullptr, type, id); }

bool VDesignResFile::RemoveAllOfType(ResType type)
{
    if (fRef == -1)
        return false;
    ForgetCachedList();
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    if (Worker(kSelNumbers, b) != 0)
        return false;
    Handle h = b.GetHandle(kPbHandle);
    // No list means no resources of this type, which counts as success.
    if (!h)
        return true;
    const int32_t n = TbHandleGetSize(h) / 2;
    std::vector<int16_t> ids(static_cast<size_t>(n));
    if (n > 0)
        std::memcpy(ids.data(), *h, size_t(n) * 2);
    TbHandleDispose(h);
    // The ids were copied beforehand, so removals cannot disturb the list being walked. The first
    // failure stops the loop without undoing earlier removals: with 128, 129 and 130, a failure at
    // 129 leaves 128 removed and 130 in place.
    for (int16_t id : ids) {
        if (!RemoveResource(type, id))
            return false;
    }
    return true;
}

void VDesignResFile::SetResourceName(ResType type, int16_t id, const VString& name)
{
    if (fRef == -1)
        return;
    PluginParamBlock b = NewBlock();
    b.Set<uint32_t>(kPbArg1, type);
    b.SetInt32(kPbArg2, id);
    PutName(b, &name, kShortName);
    Worker(kSelSetName, b);
}

bool VDesignResFile::HasResource(ResType type, int16_t id)
{
    Handle h = GetResource(type, id, nullptr);
    if (!h)
        return false;
    // The test is a real fetch, so the handle it brought in is released again before answering.
    ReleaseHandle(h);
    return true;
}

void VDesignResFile::BeginAccess()
{
    if (fRef == -1)
        return;
    PluginParamBlock b = NewBlock();
    Selector(kSelUse, b);
    // The request names this file in kPbTable and the value answered there is stacked, so that
    // EndAccess can put it back. Nested calls work as long as each BeginAccess has its EndAccess:
    // if 5 comes back here, EndAccess later sends 5.
    fAccess.push_back(b.GetInt16(kPbTable));
}

void VDesignResFile::EndAccess()
{
    if (fRef == -1 || fAccess.empty())
        return;
    // Built without NewBlock, since kPbTable must carry the stacked reference and not this file's
    // own.
    PluginParamBlock b;
    b.SetInt16(kPbTable, fAccess.back());
    fAccess.pop_back();
    Selector(kSelUse, b);
}
