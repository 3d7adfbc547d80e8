// Resource files of the system's own format for plug-ins and the framework.
#include "plugins/gateway/PluginResourceFiles.h"

#include "engine/database/CurrentSelections.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "framework/core/VArray.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "storage/PseudoResources.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest path in bytes without its terminator; a terminated buffer may therefore use 1024.
constexpr int32_t kMaxPathBytes = 1023;
constexpr ResType kStructureFileType = "BAS5"_os;
constexpr OSType kStructureCreator = "7Q06"_os;
constexpr ResType kStructureInitType = "IN7Q"_os;

ResType TypeAt(const PluginParamBlock& b, int32_t offset) { return ResType(b.Get<uint32_t>(offset)); }
// Callers pass numbers in 32-bit fields while resource numbers are 16-bit and signed, so the upper
// half is dropped: 65537 becomes 1.
int16_t NumberAt(const PluginParamBlock& b, int32_t offset) { return int16_t(b.GetInt32(offset)); }

// The handle at 266 when there is one; 0 there is no handle, anything else that is not
// a live handle is an error (-109) and `bad` is set.
Handle OptionalHandle(PluginParamBlock& b, bool& bad)
{
    // A null result means either no handle or a dead one. Callers must test `bad` before the
    // handle, otherwise a dead handle would be treated as a request by type and number.
    bad = false;
    const uint32_t v = b.Get<uint32_t>(kPbHandle);
    if (v == 0)
        return nullptr;
    Handle h = TbHandleFrom32(v);
    if (!TbHandleIsValid(h)) {
        b.SetInt16(kPbError, kApiErrBadHandle);
        bad = true;
        return nullptr;
    }
    return h;
}

// Makes the file at 0 current for one call and the previous one current again.
class FileBracket {
public:
    // The previous file is remembered in the initializer, before the body switches files. The
    // bracket keeps a reference to the block, which must outlive it.
    explicit FileBracket(PluginParamBlock& b) : fBlock(b), fPrevious(PseudoCurResFile())
    {
        const int16_t ref = b.GetInt16(kPbTable);
        // The switch counts only if the file really is current afterwards. A reference of 0 or
        // below is refused without asking the storage.
        fOpen = ref > 0 && PseudoUseResFile(ref) == noErr && PseudoCurResFile() == ref;
        if (!fOpen)
            b.SetInt16(kPbError, kPseudoNoFileErr);
    }
    ~FileBracket()
    {
        // This runs after the worker has copied its error into the block, so an error raised by
        // switching back cannot replace the worker's. If no file was current before, the bracketed
        // one stays current.
        if (fPrevious > 0)
            PseudoUseResFile(fPrevious);
    }
    // A copy would switch back a second time when destroyed.
    FileBracket(const FileBracket&) = delete;
    FileBracket& operator=(const FileBracket&) = delete;
    bool Open() const { return fOpen; }
    // The storage's error of the operation just done, into 270.
    void Report() { fBlock.SetInt16(kPbError, PseudoResError()); }

private:
    PluginParamBlock& fBlock;
    int16_t fPrevious;
    bool fOpen = false;
};

// The id of a resource handle of the current chain, -3 in the error word otherwise.
bool InfoOfHandle(Handle h, int16_t& id, ResType& type)
{
    // Nothing is written to the block here. On false the error stays with the storage, and a
    // caller that gives up has to copy it into the block.
    return PseudoGetResInfo(h, &id, &type) == noErr;
}

Handle NewHandleOf(const void* bytes, int32_t size)
{
    // The result is an independent block that the caller owns, or null when memory is short. Null
    // bytes with a size give a zeroed block.
    Handle h = TbHandleNewZeroed(size);
    if (h && size > 0 && bytes)
        std::memcpy(*h, bytes, size_t(size));
    return h;
}

// --- The per-resource workers ------------------------------------------------------------

void AddResource(PluginParamBlock& b, FileBracket& f, bool)
{
    bool bad;
    Handle h = OptionalHandle(b, bad);
    if (bad)
        return;
    if (!h) {
        b.SetInt16(kPbError, kApiErrBadHandle);
        return;
    }
    const ResType type = TypeAt(b, kPbArg1);
    int16_t id = NumberAt(b, kPbArg2);
    // With flag 1 the number in the block is ignored and a free one of this type in the current
    // file is taken. The result is checked through the error, because the returned number does not
    // tell a failure.
    if (b.GetByte(kPbFlag1) == 1) {
        id = PseudoUnique1ID(type);
        if (PseudoResError() != noErr) {
            f.Report();
            return;
        }
    }
    if (PseudoAddResource(h, type, id) != noErr) {
        f.Report();
        return;
    }
    // The number is returned after the resource was added, so a plug-in that asked for a free one
    // learns which it got.
    b.SetInt32(kPbArg2, id);
    const uint8_t* name = b.bytes + kPbText;
    // The name is optional. An empty one is skipped, and one longer than 247 characters is ignored
    // and not cut, so the resource then stays unnamed.
    if (name[0] != 0 && name[0] <= 247)
        PseudoSetResName(type, id, name);
    f.Report();
}

void RemoveResource(PluginParamBlock& b, FileBracket& f, bool design)
{
    bool bad;
    Handle h = OptionalHandle(b, bad);
    if (bad)
        return;
    if (h) {
        int16_t id = 0;
        ResType type = 0;
        // The number is read before the removal, while the handle still identifies a resource. If
        // it cannot be read, the removal is tried all the same and its error is the one reported.
        if (InfoOfHandle(h, id, type))
            b.SetInt32(kPbArg2, id);
        PseudoRemoveResource(h);
        f.Report();
        return;
    }
    const ResType type = TypeAt(b, kPbArg1);
    int16_t id = NumberAt(b, kPbArg2);
    // Number 0 means a search by name, even with an empty name; GetResource, in contrast, takes 0
    // as the number itself when no name is given.
    if (id == 0) {
        id = PseudoGetIDByName(type, b.bytes + kPbText, true);
        if (PseudoResError() != noErr) {
            f.Report();
            return;
        }
    }
    // The answer carries the number actually removed, which matters after a search by name. On
    // failure the field keeps what the caller put in.
    PseudoRemoveResourceByID(type, id, design);
    if (PseudoResError() == noErr)
        b.SetInt32(kPbArg2, id);
    f.Report();
}

void GetResource(PluginParamBlock& b, FileBracket& f, bool design)
{
    const ResType type = TypeAt(b, kPbArg1);
    int16_t id = NumberAt(b, kPbArg2);
    // Number 0 with a name at 10: the resource of that name.
    if (id == 0 && b.bytes[kPbText] != 0) {
        id = PseudoGetIDByName(type, b.bytes + kPbText, true);
        if (PseudoResError() != noErr) {
            f.Report();
            b.SetHandle(kPbHandle, nullptr);
            b.SetByte(kPbFlag1, 0);
            return;
        }
    }
    // The design flag is passed through from the caller of PluginResourceWorker; calls arriving
    // through the registered services have it false.
    Handle h = PseudoGetResource(type, id, design);
    f.Report();
    b.SetHandle(kPbHandle, h);
    b.SetByte(kPbFlag1, 0);
}

void GetIndResource(PluginParamBlock& b, FileBracket& f, bool)
{
    // The second argument is an index among the resources of the type here, not a resource number.
    Handle h = PseudoGet1IndResource(TypeAt(b, kPbArg1), NumberAt(b, kPbArg2));
    f.Report();
    b.SetHandle(kPbHandle, h);
}

void SetPurgeable(PluginParamBlock& b, FileBracket& f, bool design)
{
    bool bad;
    Handle h = OptionalHandle(b, bad);
    if (bad)
        return;
    if (!h) {
        // Located without reading its data.
        const bool load = PseudoSetResLoad(false);
        h = PseudoGetResource(TypeAt(b, kPbArg1), NumberAt(b, kPbArg2), design);
        const OSErr err = PseudoResError();
        PseudoSetResLoad(load);
        if (!h) {
            // A null handle without an error still means that nothing was found, so a not-found
            // error is supplied.
            b.SetInt16(kPbError, err != noErr ? err : kPseudoResNotFoundErr);
            return;
        }
    }
    PseudoSetResourcePurgeFlag(h);
    f.Report();
    // The handle is returned in both cases, so a caller that named the resource by type and number
    // gets its handle.
    b.SetHandle(kPbHandle, h);
}

// Shared by the operations that work on a handle alone: there is no fallback to type and number,
// so a missing handle is an error.
void HandleOperation(PluginParamBlock& b, FileBracket& f, OSErr (*operation)(Handle))
{
    bool bad;
    Handle h = OptionalHandle(b, bad);
    if (bad)
        return;
    if (!h) {
        b.SetInt16(kPbError, kPseudoNotResourceErr);
        return;
    }
    // The returned error is dropped on purpose, since Report reads the same outcome from the
    // storage.
    operation(h);
    f.Report();
}

void Detach(PluginParamBlock& b, FileBracket& f, bool) { HandleOperation(b, f, PseudoDetachResource); }
void Changed(PluginParamBlock& b, FileBracket& f, bool) { HandleOperation(b, f, PseudoChangedResource); }

void CountResources(PluginParamBlock& b, FileBracket& f, bool design)
{
    const int16_t n = PseudoCount1Resources(TypeAt(b, kPbArg1), design);
    f.Report();
    b.SetInt32(kPbArg3, n);
}

// The resource 318 and 319 name: the handle, or the type with the number, or (318 only,
// number 0) the type with the name at 10.
bool ResolveResource(PluginParamBlock& b, bool byName, int16_t& id, ResType& type)
{
    bool bad;
    Handle h = OptionalHandle(b, bad);
    if (bad)
        return false;
    // A handle takes precedence over the type and number in the block. The two outputs are
    // meaningful only when the function returns true; on false the error word is already set.
    if (h) {
        if (!InfoOfHandle(h, id, type)) {
            b.SetInt16(kPbError, PseudoResError());
            return false;
        }
        return true;
    }
    type = TypeAt(b, kPbArg1);
    id = NumberAt(b, kPbArg2);
    // When names are not allowed, 0 stays an ordinary resource number. Renaming needs this,
    // because the text at 10 is then the new name and not one to search for.
    if (id == 0 && byName) {
        id = PseudoGetIDByName(type, b.bytes + kPbText, true);
        if (PseudoResError() != noErr) {
            b.SetInt16(kPbError, PseudoResError());
            return false;
        }
    }
    return true;
}

void GetResourceInfo(PluginParamBlock& b, FileBracket& f, bool)
{
    int16_t id = 0;
    ResType type = 0;
    if (!ResolveResource(b, true, id, type))
        return;
    uint8_t name[256] = {};
    // The name is read into a local buffer, so the search name in the block is replaced only after
    // the read succeeded.
    if (PseudoGetResName(type, id, name) != noErr) {
        f.Report();
        return;
    }
    // The size is read before Report, so the error word covers this call too.
    const int32_t size = PseudoGetResourceSize(type, id);
    f.Report();
    b.SetInt32(kPbArg2, id);
    b.SetPString(kPbText, name, 247);
    b.SetInt32(kPbArg3, size);
}

void SetResourceName(PluginParamBlock& b, FileBracket& f, bool)
{
    int16_t id = 0;
    ResType type = 0;
    if (!ResolveResource(b, false, id, type))
        return;
    uint8_t name[256] = {};
    // Here a long name is cut and not refused: a length of 255 becomes 247. A length of 0 sets an
    // empty name.
    const uint8_t length = std::min<uint8_t>(b.bytes[kPbText], 247);
    name[0] = length;
    std::memcpy(name + 1, b.bytes + kPbText + 1, length);
    PseudoSetResName(type, id, name);
    f.Report();
    // The number is returned because a caller that passed a handle may not know it.
    b.SetInt32(kPbArg2, id);
}

void CountTypes(PluginParamBlock& b, FileBracket& f, bool)
{
    const int16_t n = PseudoCount1Types();
    f.Report();
    b.SetInt32(kPbArg3, n);
}

void GetIndType(PluginParamBlock& b, FileBracket& f, bool)
{
    // The index comes in through the third argument and the type goes out through the first, so a
    // caller can count the index up without setting it again.
    const ResType type = PseudoGet1IndType(int16_t(b.GetInt32(kPbArg3)));
    f.Report();
    b.Set<uint32_t>(kPbArg1, type);
}

void LockResource(PluginParamBlock& b, FileBracket& f, bool)
{
    // Exactly 1 locks; any other value unlocks.
    HandleOperation(b, f, b.GetByte(kPbFlag1) == 1 ? PseudoLockResource : PseudoUnlockResource);
}

void GetNumbers(PluginParamBlock& b, FileBracket& f, bool)
{
    CPseudoResManager* m = PseudoResManager();
    // The array belongs to this function and is freed on each way out. Without a manager, or
    // without a list, the call ends after the report and leaves the handle field as it was.
    std::unique_ptr<VWordArray> ids(m ? m->GetIDsOfType(TypeAt(b, kPbArg1)) : nullptr);
    f.Report();
    if (!ids)
        return;
    const int32_t n = ids->GetCount();
    // The answer is a packed list of 16-bit numbers without a count in front: 3 resources give 6
    // bytes, and the caller divides the size by 2.
    Handle h = TbHandleNewZeroed(n * 2);
    if (!h) {
        b.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int16_t id = ids->Get(i);
        std::memcpy(*h + i * 2, &id, 2);
    }
    b.SetHandle(kPbHandle, h);
}

void GetNames(PluginParamBlock& b, FileBracket& f, bool)
{
    Handle h = PseudoGet1NamesOfType(TypeAt(b, kPbArg1));
    f.Report();
    b.SetHandle(kPbHandle, h);
}

void GetTypes(PluginParamBlock& b, FileBracket& f, bool)
{
    const int16_t n = PseudoCount1Types();
    // The count is checked before memory is taken, so a failed count does not come back as an
    // empty list.
    if (PseudoResError() != noErr) {
        f.Report();
        return;
    }
    Handle h = TbHandleNewZeroed(int32_t(n) * 4);
    if (!h) {
        b.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    // Type indexes start at 1 while the list starts at byte 0: type 1 goes to bytes 0 to 3 and
    // type 3 to bytes 8 to 11.
    for (int16_t i = 1; i <= n; ++i) {
        const uint32_t type = PseudoGet1IndType(i);
        std::memcpy(*h + (i - 1) * 4, &type, 4);
    }
    b.SetInt16(kPbError, noErr);
    b.SetHandle(kPbHandle, h);
}

void UniqueNumber(PluginParamBlock& b, FileBracket& f, bool)
{
    // This just answers a number and adds nothing; AddResource with flag 1 picks the number and
    // adds the resource in one call.
    const int16_t id = PseudoUnique1ID(TypeAt(b, kPbArg1));
    f.Report();
    b.SetInt32(kPbArg2, id);
}

void GetSize(PluginParamBlock& b, FileBracket& f, bool)
{
    bool bad;
    Handle h = OptionalHandle(b, bad);
    if (bad)
        return;
    // Type and number come from other fields than in the neighbouring calls, because the first
    // argument carries the size back. A handle, when given, replaces both.
    ResType type = TypeAt(b, kPbLong);
    int16_t id = b.GetInt16(kPbWord);
    if (h && !InfoOfHandle(h, id, type)) {
        f.Report();
        return;
    }
    const int32_t size = PseudoGetResourceSize(type, id);
    f.Report();
    b.SetInt32(kPbArg1, size);
}

using Worker = void (*)(PluginParamBlock&, FileBracket&, bool);

// Null marks a selector that no worker serves; PluginResourceWorker turns it into false. A worker
// added here must also be registered below to be reached by its selector.
Worker WorkerOf(int16_t selector)
{
    switch (selector) {
    case kApiAddResource: return AddResource;
    case kApiRemoveResource: return RemoveResource;
    case kApiGetResource: return GetResource;
    case kApiGetIndResource: return GetIndResource;
    case kApiSetResourcePurgeable: return SetPurgeable;
    case kApiDetachResource: return Detach;
    case kApiChangedResource: return Changed;
    case kApiCountResources: return CountResources;
    case kApiGetResourceInfo: return GetResourceInfo;
    case kApiSetResourceName: return SetResourceName;
    case kApiCountResourceTypes: return CountTypes;
    case kApiGetIndResourceType: return GetIndType;
    case kApiLockResource: return LockResource;
    case kApiGetResourceNumbers: return GetNumbers;
    case kApiGetResourceNames: return GetNames;
    case kApiGetResourceTypes: return GetTypes;
    case kApiUniqueResourceNumber: return UniqueNumber;
    case kApiGetResourceSize: return GetSize;
    default: return nullptr;
    }
}

// A registered service receives just the block and not its selector. Each instance of the template
// fixes one selector, so one function body serves them all.
template <int16_t kSelector>
void ServeWorker(PluginParamBlock& b)
{
    PluginResourceWorker(kSelector, b, false);
}

// --- Files ------------------------------------------------------------------------------

// The path at 266: a handle of its text, or a zero-terminated buffer of the caller's.
bool PathArgument(PluginParamBlock& b, std::string& path)
{
    // The same 32-bit value can name either kind of argument. It is tried as a live handle first
    // and then looked up among the registered addresses, and a value that is neither gives no
    // path.
    const uint32_t v = b.Get<uint32_t>(kPbHandle);
    const char* text = nullptr;
    int32_t capacity = 0;
    Handle h = TbHandleFrom32(v);
    if (v != 0 && TbHandleIsValid(h)) {
        text = *h;
        capacity = TbHandleGetSize(h);
    } else if (void* p = GatewayIds().Lookup(GatewayIdKind(kSqAddressData), v)) {
        text = static_cast<const char*>(p);
        capacity = TbPtrGetSize(static_cast<Ptr>(p));
    }
    if (!text || capacity <= 0)
        return false;
    // The search for the terminator never goes past the block's own size, nor past 1024 bytes, so
    // an unterminated buffer is not read beyond its end.
    const int32_t limit = std::min(capacity, kMaxPathBytes + 1);
    const void* end = std::memchr(text, 0, size_t(limit));
    // A terminator sets the length. Without one the whole block is the path if it is short enough:
    // 300 bytes give a path of 300, while 2000 bytes give -1 and are refused. An empty path is
    // refused as well.
    const int32_t length = end ? int32_t(static_cast<const char*>(end) - text) : (capacity <= kMaxPathBytes ? capacity : -1);
    if (length <= 0)
        return false;
    path.assign(text, size_t(length));
    return true;
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    // Anything at the path counts, a directory included.
    return ::stat(path.c_str(), &st) == 0;
}

void ServeUseResourceFile(PluginParamBlock& b)
{
    // The previous file is read before the switch and returned in place of the new reference, so
    // the caller can switch back later. It is returned even when the switch failed.
    const int16_t previous = PseudoCurResFile();
    const OSErr err = PseudoUseResFile(b.GetInt16(kPbTable));
    b.SetInt16(kPbError, err);
    b.SetInt16(kPbTable, previous);
}

void ServeCloseResourceFile(PluginParamBlock& b)
{
    b.SetInt16(kPbError, PseudoCloseResFile(b.GetInt16(kPbTable), true));
}

void ServeUpdateResourceFile(PluginParamBlock& b)
{
    b.SetInt16(kPbError, PseudoUpdateResFile(b.GetInt16(kPbTable)));
}

void ServeOpenResourceFiles(PluginParamBlock& b)
{
    // Both references start as -1, so a failure on the way leaves no number that could be taken
    // for an open file.
    b.SetInt16(kPbTable, -1);
    b.SetInt16(kPbField, -1);
    std::string path;
    if (!PathArgument(b, path)) {
        b.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    const int16_t own = PseudoOpenResFileByPath(path.c_str());
    if (own <= 0 || PseudoResError() != noErr) {
        const OSErr err = PseudoResError();
        b.SetInt16(kPbError, err != noErr ? err : kPseudoNotResFileErr);
        return;
    }
    // The companion is opened unless the caller asks for the file alone. The pair is all or
    // nothing: if the companion fails, the file just opened is closed again.
    if (b.GetInt32(kPbArg1) != kOpenOwnFileOnly) {
        const int16_t companion = TbResFileOpenByName(ResourceCompanionPath(path), kTbResPermReadWrite);
        if (companion <= 0) {
            PseudoCloseResFile(own, false);
            // The error is the companion's, with a no-file error as the fallback when the toolbox
            // reports none.
            b.SetInt16(kPbError, TbResErrorGet() != noErr ? TbResErrorGet() : OSErr(kPseudoNoFileErr));
            return;
        }
        b.SetInt16(kPbField, companion);
    }
    b.SetInt16(kPbTable, own);
}

void ServeCreateStructureFiles(PluginParamBlock& b)
{
    b.SetInt16(kPbTable, -1);
    b.SetInt16(kPbField, -1);
    std::string path;
    if (!PathArgument(b, path)) {
        b.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    const std::string companionPath = ResourceCompanionPath(path);
    // Neither file may exist beforehand. The cleanup at the end deletes both paths, so without
    // this test a failure could delete files that were there before the call.
    if (PathExists(path) || PathExists(companionPath)) {
        b.SetInt16(kPbError, kPseudoCreateExistsErr);
        return;
    }
    const int16_t own = PseudoCreateResFileByPath(path.c_str(), kStructureFileType, kStructureCreator);
    int16_t companion = -1;
    OSErr err = own > 0 ? PseudoResError() : OSErr(kPseudoNotResFileErr);
    if (err == noErr) {
        // The result of the creation is not looked at; a companion that was not made shows up when
        // it is opened.
        TbResFileCreateByName(companionPath);
        companion = TbResFileOpenByName(companionPath, kTbResPermReadWrite);
        if (companion <= 0)
            err = TbResErrorGet() != noErr ? TbResErrorGet() : OSErr(kPseudoNoFileErr);
    }
    if (err == noErr) {
        // The program's initial structure settings go in as the new file's own.
        Handle init = TbResourceGet(kStructureInitType, 1);
        // Without this resource in the program the new files are still valid results, and the
        // settings are simply left out.
        if (init) {
            // A copy is added because the handle just read belongs to the program's own resource
            // file. The copy goes in under number 0, while the original has number 1.
            Handle copy = NewHandleOf(*init, TbHandleGetSize(init));
            const int16_t previous = PseudoCurResFile();
            // Resources are added to the current file, so the new one is made current for this
            // step and the earlier one is put back below.
            PseudoUseResFile(own);
            err = copy ? PseudoAddResource(copy, kStructureInitType, 0) : OSErr(kPseudoMemoryErr);
            // Once the add has succeeded the storage holds the copy, so it is disposed only when
            // the add itself failed. A failing update does not dispose it.
            if (err == noErr)
                err = PseudoUpdateResFile(own);
            else if (copy)
                TbHandleDispose(copy);
            if (previous > 0)
                PseudoUseResFile(previous);
        }
    }
    // The files are closed before their paths are removed, and only those that were opened.
    // Removing a path that was never created simply fails.
    if (err != noErr) {
        // Nothing half made stays behind.
        if (companion > 0)
            TbResFileClose(companion);
        if (own > 0)
            PseudoCloseResFile(own, false);
        ::unlink(companionPath.c_str());
        ::unlink(path.c_str());
        b.SetInt16(kPbError, err);
        return;
    }
    b.SetInt16(kPbTable, own);
    b.SetInt16(kPbField, companion);
}

// A Pascal name of the block's text area, cut to `capacity`.
void NameAt(const PluginParamBlock& b, uint8_t out[256], int32_t capacity)
{
    // The length byte and its characters are written and the rest of the buffer stays
    // uninitialized, so the result is to be read as a Pascal string. The capacity must not exceed
    // 255, the room after the length byte.
    out[0] = uint8_t(std::min<int32_t>(b.bytes[kPbText], capacity));
    std::memcpy(out + 1, b.bytes + kPbText + 1, out[0]);
}

// The structure calls work on a file by reference and do not go through FileBracket, so they check
// the reference here. On false the error word is set and the service just returns.
bool StructureFileOpen(PluginParamBlock& b)
{
    const int16_t ref = b.GetInt16(kPbTable);
    if (ref > 0 && PseudoResManager() && PseudoResManager()->FindFileByRefNum(ref))
        return true;
    b.SetInt16(kPbError, kPseudoNoFileErr);
    return false;
}

void ServeNewStructureTable(PluginParamBlock& b)
{
    if (!StructureFileOpen(b))
        return;
    uint8_t name[256];
    NameAt(b, name, 247);
    int16_t number = 0;
    // The word at 0 has two roles: it carries the file reference in and, on success, the new
    // table's number out. A caller adding several tables must put the reference back before each
    // call.
    const int16_t err = CreateTable(b.GetInt16(kPbTable), name, b.GetByte(kPbFlag1) != 0, b.GetByte(kPbFlag2) != 0,
                                    int16_t(b.GetInt32(kPbArg1)), int16_t(b.GetInt32(kPbArg2)), &number);
    b.SetInt16(kPbError, err);
    if (err == 0)
        b.SetInt16(kPbTable, number);
}

void ServeNewStructureField(PluginParamBlock& b)
{
    if (!StructureFileOpen(b))
        return;
    uint8_t name[256];
    // Field names are cut at 80 characters, where table names may have 247.
    NameAt(b, name, 80);
    int16_t number = 0;
    const int16_t err = CreateField(b.GetInt16(kPbTable), int16_t(b.GetInt32(kPbArg1)), b.GetInt16(kPbField), name,
                                    uint8_t(b.GetInt32(kPbArg2)), int16_t(b.GetInt32(kPbArg3)),
                                    uint16_t(b.GetInt32(kPbArg4)), &number);
    b.SetInt16(kPbError, err);
    // The new number replaces the field word only on success; the file reference at 0 stays,
    // unlike when a table is made.
    if (err == 0)
        b.SetInt16(kPbField, number);
}

void ServeNewStructureRelation(PluginParamBlock& b)
{
    if (!StructureFileOpen(b))
        return;
    b.SetInt16(kPbError, CreateRelation(b.GetInt16(kPbTable), int16_t(b.GetInt32(kPbArg1)), int16_t(b.GetInt32(kPbArg2)),
                                        int16_t(b.GetInt32(kPbArg3)), int16_t(b.GetInt32(kPbArg4))));
}

void ServeFinishStructure(PluginParamBlock& b)
{
    if (!StructureFileOpen(b))
        return;
    // The changes are written to the file and the file stays open, so its reference remains usable
    // after this call.
    b.SetInt16(kPbError, PseudoUpdateResFile(b.GetInt16(kPbTable)));
}

// 334: 8 = 1 opens the shared file (one more use) and answers its reference at 272;
// 8 = 0 releases one use.
void ServeSharedResourceFile(PluginParamBlock& b)
{
    // Any value other than 0 opens. Each successful open adds a use that needs its own release,
    // and a release with nothing to close reports a no-file error. On success the error word is
    // not written.
    if (b.GetByte(kPbFlag1) != 0) {
        if (!OpenSharedResourceFile()) {
            b.SetInt32(kPbArg1, 0);
            b.SetInt16(kPbError, kPseudoNoFileErr);
            return;
        }
        b.SetInt32(kPbArg1, SharedResourceFileRef());
    } else if (!CloseSharedResourceFile()) {
        b.SetInt16(kPbError, kPseudoNoFileErr);
    }
}

void ServeStructureResourceFiles(PluginParamBlock& b)
{
    // Both words depend on the structure file: when none is open both are -1, even if the context
    // holds a reference.
    CPseudoResFile* structure = PseudoStructureResFile();
    b.SetInt16(kPbTable, structure ? structure->RefNum() : -1);
    b.SetInt16(kPbField, structure ? TheDatabaseContext().resourcesRef : -1);
}

} // namespace

bool PluginResourceWorker(int16_t selector, PluginParamBlock& block, bool designFlag)
{
    // A selector and its negative lead to the same worker, so -n is served like n. The false below
    // means that the selector is not one of these, not that the operation failed.
    Worker worker = WorkerOf(selector < 0 ? int16_t(-selector) : selector);
    if (!worker)
        return false;
    // The bracket lives until the function returns, so the worker runs with the block's file
    // current and the previous one comes back on each way out.
    FileBracket bracket(block);
    if (!bracket.Open()) {
        // A caller stepping through the types may look just at the type field, so it gets the
        // value for no type and not its old content. The result is still true, as the call was
        // handled and the error word is set.
        if (selector == kApiGetIndResourceType || selector == -kApiGetIndResourceType)
            block.Set<uint32_t>(kPbArg1, uint32_t(kNoResourceType));
        return true;
    }
    worker(block, bracket, designFlag);
    return true;
}

std::string ResourceCompanionPath(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    // An extension of up to three characters is replaced, a longer one is kept: "Orders.dat" gives
    // "Orders.RSR" but "Orders.data" gives "Orders.data.RSR". A dot in a folder name does not
    // count, so "/v1.2/Orders" gives "/v1.2/Orders.RSR".
    if (dot != std::string::npos && dot >= nameStart && path.size() - dot <= 4)
        return path.substr(0, dot) + ".RSR";
    return path + ".RSR";
}

void RegisterPluginResourceFileServices()
{
    // The word at 0 is a file reference in these calls, so they are registered without the table
    // flag that the record services use.
    RegisterApiService(kApiAddResource, ServeWorker<kApiAddResource>);
    RegisterApiService(kApiRemoveResource, ServeWorker<kApiRemoveResource>);
    RegisterApiService(kApiGetResource, ServeWorker<kApiGetResource>);
    RegisterApiService(kApiGetIndResource, ServeWorker<kApiGetIndResource>);
    RegisterApiService(kApiSetResourcePurgeable, ServeWorker<kApiSetResourcePurgeable>);
    RegisterApiService(kApiDetachResource, ServeWorker<kApiDetachResource>);
    RegisterApiService(kApiChangedResource, ServeWorker<kApiChangedResource>);
    RegisterApiService(kApiCountResources, ServeWorker<kApiCountResources>);
    RegisterApiService(kApiGetResourceInfo, ServeWorker<kApiGetResourceInfo>);
    RegisterApiService(kApiSetResourceName, ServeWorker<kApiSetResourceName>);
    RegisterApiService(kApiCountResourceTypes, ServeWorker<kApiCountResourceTypes>);
    RegisterApiService(kApiGetIndResourceType, ServeWorker<kApiGetIndResourceType>);
    RegisterApiService(kApiLockResource, ServeWorker<kApiLockResource>);
    // This setting belongs to no single file, so it needs no bracket. The flag byte is exchanged:
    // the new setting goes in and the previous one comes back, ready for the caller to restore.
    RegisterApiService(kApiSetResourceLoad, [](PluginParamBlock& b) {
        b.SetByte(kPbFlag1, PseudoSetResLoad(b.GetByte(kPbFlag1) != 0) ? 1 : 0);
    });
    RegisterApiService(kApiGetResourceNumbers, ServeWorker<kApiGetResourceNumbers>);
    RegisterApiService(kApiGetResourceNames, ServeWorker<kApiGetResourceNames>);
    RegisterApiService(kApiGetResourceTypes, ServeWorker<kApiGetResourceTypes>);
    RegisterApiService(kApiUniqueResourceNumber, ServeWorker<kApiUniqueResourceNumber>);
    RegisterApiService(kApiGetResourceSize, ServeWorker<kApiGetResourceSize>);
    RegisterApiService(kApiUseResourceFile, ServeUseResourceFile);
    RegisterApiService(kApiCloseResourceFile, ServeCloseResourceFile);
    RegisterApiService(kApiUpdateResourceFile, ServeUpdateResourceFile);
    RegisterApiService(kApiOpenResourceFiles, ServeOpenResourceFiles);
    RegisterApiService(kApiCreateStructureFiles, ServeCreateStructureFiles);
    RegisterApiService(kApiStructureResourceFiles, ServeStructureResourceFiles);
    RegisterApiService(kApiSharedResourceFile, ServeSharedResourceFile);
    RegisterApiService(kApiNewStructureTable, ServeNewStructureTable);
    RegisterApiService(kApiNewStructureField, ServeNewStructureField);
    RegisterApiService(kApiNewStructureRelation, ServeNewStructureRelation);
    RegisterApiService(kApiFinishStructure, ServeFinishStructure);
}
