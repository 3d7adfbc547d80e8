// Resource files of the toolbox layer behind the resource-file interface.
#include "framework/files/VMacResFile.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/files/VFile.h"
#include "framework/files/VPath.h"
#include "toolbox/Memory.h"

#include <cstring>

namespace {

// Save answers this when there is no open file, so a caller can tell that case from an error of
// the layer's own update.
constexpr int32_t kNotOpen = 401;

// Makes a file current for the length of one call.
class UseFile {
public:
    // The layer works on one current file shared by the whole program. The old one is noted before
    // the switch, and the destructor puts it back on every return path, early ones included.
    explicit UseFile(int16_t refNum) : fSaved(TbResFileGetCurrent()) { TbResFileSetCurrent(refNum); }
    ~UseFile()
    {
        if (fSaved != kTbResNoFile)
            TbResFileSetCurrent(fSaved);
    }
    UseFile(const UseFile&) = delete;
    UseFile& operator=(const UseFile&) = delete;

private:
    int16_t fSaved;
};

// The getters consult the map alone meanwhile.
class LoadingOff {
public:
    // The switch is global to the layer, and the destructor turns loading on rather than restoring
    // an earlier state. One of these must therefore not be made inside the scope of another, or
    // loading would resume too early.
    LoadingOff() { TbResLoadSet(false); }
    ~LoadingOff() { TbResLoadSet(true); }
    LoadingOff(const LoadingOff&) = delete;
    LoadingOff& operator=(const LoadingOff&) = delete;
};

// The toolbox calls the swap routine without context: it asks the flipper there is
// at the time of the call.
uint8_t SwapThroughFlipper(ResType type, void* data, int32_t size, uint8_t toHost)
{
    return FlipResourceData(toHost, type, size, data);
}

// Answers -1 for a null handle and for one the layer does not know as a resource. The lookups
// below pass their result straight in, so "not found" needs no check of its own there.
int16_t InfoId(Handle h)
{
    if (h == nullptr)
        return -1;
    int16_t id = -1;
    TbResourceGetInfo(h, &id, nullptr, nullptr);
    return TbResErrorGet() == noErr ? id : -1;
}

// The text is emptied and made non-null first, so a null handle or a failed query gives an empty
// string and never the caller's old text.
void InfoName(VString& out, Handle h)
{
    out.ClearText(false);
    out.SetNull(false);
    if (h == nullptr)
        return;
    Str255 name = {0};
    TbResourceGetInfo(h, nullptr, nullptr, name);
    if (TbResErrorGet() == noErr)
        out.FromPString(name, kCharSetMac);
}

// A Str255 holds a length byte and at most 255 characters, so longer text is cut: 300 characters
// give a length byte of 255 and the first 255 of them. Null gives the empty string.
void CStringToPascal(const char* text, Str255 out)
{
    out[0] = 0;
    if (text == nullptr)
        return;
    size_t n = std::strlen(text);
    if (n > 255)
        n = 255;
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text, n);
}

void ClearFlag(uint8_t* isRecord)
{
    if (isRecord != nullptr)
        *isRecord = 0;
}

} // namespace

// Construction.

VMacResFile::VMacResFile(int16_t refNum) : fRefNum(refNum), fAccessStack() { }

VMacResFile::VMacResFile(VFile& file, bool create)
{
    Open(file.GetNativePath(), create, kTbResPermReadWrite);
}

VMacResFile::VMacResFile(const VString& path, bool create)
{
    Open(VPath::Utf8Of(path), create, kTbResPermReadWrite);
}

VMacResFile::VMacResFile(const std::string& path, bool create, int8_t permission)
{
    Open(path, create, permission);
}

// Changes are saved even when the file was handed in by number. Only closing depends on ownership,
// and it comes after the save because the number is no longer usable afterwards.
VMacResFile::~VMacResFile()
{
    ForgetCachedList();
    if (fRefNum == kTbResNoFile)
        return;
    Save();
    if (fOwns)
        TbResFileClose(fRefNum);
}

std::string VMacResFile::CompanionPath(const std::string& path)
{
    std::string base = path;
    // A "." among the last four characters, and after the last separator, starts
    // the extension.
    const size_t n = base.size();
    // Counts back from the end, so the dot may be at most the fourth character from it. "a.dat"
    // finds the dot at back = 4 and is cut to "a"; in "a.jpeg" the dot is fifth, so the result is
    // "a.jpeg.RSR".
    for (size_t back = 1; back <= 4 && back <= n; ++back) {
        const char c = base[n - back];
        // A dot in a folder name is no extension: "v1.2/ab" stops at the slash and becomes
        // "v1.2/ab.RSR".
        if (c == '/')
            break;
        if (c == '.') {
            base.resize(n - back);
            break;
        }
    }
    return base + ".RSR";
}

// Failure is not reported: the object just stays without a file, and IsOpen tells. The state is
// reset without closing anything, so a file still held must be let go of before a call.
void VMacResFile::Open(const std::string& path, bool create, int8_t permission)
{
    fRefNum = kTbResNoFile;
    fOwns = false;
    if (path.empty())
        return;
    const int16_t saved = TbResFileGetCurrent();
    const std::string companion = CompanionPath(path);
    int16_t refNum = TbResFileOpenByName(companion, permission);
    // Creation is tried only after a plain open has failed, so an existing companion is opened as
    // it is. Creating does not open the file, hence the second attempt.
    if (refNum == kTbResNoFile && create) {
        TbResFileCreateByName(companion);
        refNum = TbResFileOpenByName(companion, permission);
    }
    if (refNum != kTbResNoFile) {
        // Set before the object takes the number, so that no resource is fetched through this
        // object without the swap routine in place.
        TbResFileSetSwapRoutine(refNum, SwapThroughFlipper);
        fRefNum = refNum;
        fOwns = true;
    }
    // Opening a resource file makes it the current one; the caller's current file is put back so
    // that merely constructing this object does not redirect other lookups.
    if (saved != kTbResNoFile)
        TbResFileSetCurrent(saved);
}

void VMacResFile::SetReferenceNumber(int16_t refNum)
{
    if (refNum == fRefNum)
        return;
    // Cached data belongs to the old file, so it is dropped while that file is still open.
    ForgetCachedList();
    if (fRefNum != kTbResNoFile) {
        Save();
        if (fOwns)
            TbResFileClose(fRefNum);
    }
    fRefNum = refNum;
    fOwns = false;
}

// Lookups.

Handle VMacResFile::Fetch(ResType type, int16_t id) const
{
    // Expects the caller to have made this file current with UseFile. Both calls start from the
    // current file, and the flag decides whether the search goes on to other open files.
    return fSearchChain ? TbResourceGet(type, id) : TbResourceGetFromCurrentFile(type, id);
}

Handle VMacResFile::FetchIndexed(ResType type, int32_t index) const
{
    // Indexes count from 1. The check comes before the narrowing to 16 bits, where 65,537 would
    // turn into 1 and fetch the wrong resource.
    if (index < 1 || index > INT16_MAX)
        return nullptr;
    return fSearchChain ? TbResourceGetIndexed(type, int16_t(index))
                        : TbResourceGetIndexedFromCurrentFile(type, int16_t(index));
}

Handle VMacResFile::GetResource(ResType type, int16_t id, uint8_t* isRecord)
{
    ClearFlag(isRecord);
    if (!IsOpen())
        return nullptr;
    UseFile use(fRefNum);
    // Pictures go through the layer's own loader instead of Fetch, so the search-chain flag is not
    // consulted here for them.
    if (type == "PICT"_os)
        return TbPictureLoad(id);
    return Fetch(type, id);
}

Handle VMacResFile::GetNamedResourceC(ResType type, const char* name, uint8_t* isRecord)
{
    ClearFlag(isRecord);
    // Goes by way of the ID: the name is looked up with loading off, and only the final
    // GetResource may read data. That is also how pictures found by name reach the picture loader.
    const int16_t id = GetIDByNameC(type, name);
    return id == -1 ? nullptr : GetResource(type, id, isRecord);
}

Handle VMacResFile::GetNamedResourceP(ResType type, ConstStringPtr name, uint8_t* isRecord)
{
    ClearFlag(isRecord);
    const int16_t id = GetIDByNameP(type, name);
    return id == -1 ? nullptr : GetResource(type, id, isRecord);
}

Handle VMacResFile::GetNamedResource(ResType type, const VString& name, uint8_t* isRecord)
{
    ClearFlag(isRecord);
    int16_t id = -1;
    // A name that NameAsNumber accepts is used as the ID directly, and no resource name is
    // compared. Other names are looked up.
    if (!NameAsNumber(name, id)) {
        id = GetIDByName(type, name);
        if (id == -1)
            return nullptr;
    }
    return GetResource(type, id, isRecord);
}

int16_t VMacResFile::GetResourceID(Handle h)
{
    return IsOpen() ? InfoId(h) : -1;
}

int16_t VMacResFile::GetIndexedID(ResType type, int32_t index)
{
    if (!IsOpen())
        return -1;
    UseFile use(fRefNum);
    // Only the ID is wanted, so the handle is obtained without reading the data. It goes out of
    // use here and is not handed to the caller.
    LoadingOff off;
    return InfoId(FetchIndexed(type, index));
}

int16_t VMacResFile::GetIDByNameP(ResType type, ConstStringPtr name)
{
    if (!IsOpen() || name == nullptr)
        return -1;
    UseFile use(fRefNum);
    LoadingOff off;
    Handle h = fSearchChain ? TbResourceGetByName(type, name) : TbResourceGetByNameFromCurrentFile(type, name);
    return InfoId(h);
}

int16_t VMacResFile::GetIDByNameC(ResType type, const char* name)
{
    Str255 pascal;
    CStringToPascal(name, pascal);
    return GetIDByNameP(type, pascal);
}

int16_t VMacResFile::GetIDByName(ResType type, const VString& name)
{
    Str255 pascal;
    // The conversion is limited to 255 characters, so a longer name is searched for in its
    // shortened form, the same form in which AddResource stores it.
    NameToPString(&name, pascal, 255);
    return GetIDByNameP(type, pascal);
}

VArrayLong* VMacResFile::GetTypes()
{
    if (!IsOpen())
        return nullptr;
    UseFile use(fRefNum);
    const int16_t count = fSearchChain ? TbResourceCountTypes() : TbResourceCountTypesInCurrentFile();
    if (count <= 0)
        return nullptr;
    auto* types = new VArrayLong(count);
    // The array is filled by position, so it must have its full length first. A short one is
    // deleted and reported like an empty file, with null.
    if (types == nullptr || types->GetCount() != count) {
        delete types;
        return nullptr;
    }
    for (int16_t i = count; i >= 1; --i) {
        const ResType t = fSearchChain ? TbResourceGetIndexedTypeInAllFiles(i) : TbResourceGetIndexedType(i);
        // Types are stored at the index the layer gave them, both counted from 1. The caller owns
        // the array.
        types->FromLong(int32_t(t), i);
    }
    return types;
}

int16_t VMacResFile::GetUniqueID(ResType type)
{
    if (!IsOpen())
        return -1;
    UseFile use(fRefNum);
    return TbResourceUniqueId(type);
}

VArrayString* VMacResFile::GetNames(ResType type)
{
    if (!IsOpen())
        return nullptr;
    UseFile use(fRefNum);
    LoadingOff off;
    const int16_t count = fSearchChain ? TbResourceCount(type) : TbResourceCountInCurrentFile(type);
    if (count <= 0)
        return nullptr;
    auto* names = new VArrayString(0);
    if (names == nullptr)
        return nullptr;
    for (int16_t i = 1; i <= count; ++i) {
        VStr<255> name;
        // A resource without a name adds an empty string, so entry i still belongs to the resource
        // with index i and matches the list from GetIDs.
        InfoName(name, FetchIndexed(type, i));
        names->AppendString(name);
    }
    return names;
}

VArrayWord* VMacResFile::GetIDs(ResType type)
{
    if (!IsOpen())
        return nullptr;
    UseFile use(fRefNum);
    LoadingOff off;
    const int16_t count = fSearchChain ? TbResourceCount(type) : TbResourceCountInCurrentFile(type);
    if (count <= 0)
        return nullptr;
    auto* ids = new VArrayWord(0);
    if (ids == nullptr)
        return nullptr;
    for (int16_t i = 1; i <= count; ++i)
        ids->AppendWord(InfoId(FetchIndexed(type, i)));
    return ids;
}

Handle VMacResFile::GetIndexedResource(ResType type, int32_t index, uint8_t* isRecord)
{
    ClearFlag(isRecord);
    if (!IsOpen())
        return nullptr;
    UseFile use(fRefNum);
    return FetchIndexed(type, index);
}

void VMacResFile::GetResourceName(VString& out, ResType type, int16_t id)
{
    if (!IsOpen()) {
        out.ClearText(false);
        return;
    }
    UseFile use(fRefNum);
    LoadingOff off;
    InfoName(out, Fetch(type, id));
}

void VMacResFile::GetHandleName(VString& out, Handle h)
{
    InfoName(out, IsOpen() ? h : nullptr);
}

int32_t VMacResFile::CountResources(ResType type)
{
    if (!IsOpen())
        return 0;
    UseFile use(fRefNum);
    return fSearchChain ? TbResourceCount(type) : TbResourceCountInCurrentFile(type);
}

int32_t VMacResFile::GetResourceSize(ResType type, int16_t id)
{
    if (!IsOpen())
        return 0;
    UseFile use(fRefNum);
    LoadingOff off;
    Handle h = Fetch(type, id);
    if (h == nullptr)
        return 0;
    // With loading off the handle may hold no data, so the size is asked of the resource layer and
    // not of the handle. A negative answer, an error, becomes 0.
    const int32_t size = TbResourceGetSize(h);
    return size > 0 ? size : 0;
}

bool VMacResFile::HasResource(ResType type, int16_t id)
{
    if (!IsOpen())
        return false;
    UseFile use(fRefNum);
    LoadingOff off;
    return Fetch(type, id) != nullptr;
}

// Changes. A removal or replacement made through this file looks in this file
// alone, even when searching the chain: it never takes a resource from another file.

int16_t VMacResFile::AddResource(ResType type, int16_t id, const VString* name, const void* data, int32_t length)
{
    // Null data is accepted only with length 0, which adds an empty resource.
    if (!IsOpen() || length < 0 || (data == nullptr && length > 0))
        return -1;
    UseFile use(fRefNum);
    ForgetCachedList(type, id);
    // An ID of -1 asks for a free one, sought in the chain or in this file alone to match how
    // lookups are done. With any other ID, a resource already there is replaced.
    if (id == -1) {
        id = fSearchChain ? TbResourceUniqueId(type) : TbResourceUniqueIdInCurrentFile(type);
    } else {
        LoadingOff off;
        if (Handle old = TbResourceGetFromCurrentFile(type, id)) {
            // The order matters: the cache lets go of the handle while it is valid, the removal
            // takes it out of the map, and only then is the memory the caller's to dispose of.
            ForgetCachedHandle(old);
            TbResourceRemove(old);
            if (TbResErrorGet() != noErr)
                return -1;
            TbHandleDispose(old);
        }
    }
    Handle h = TbHandleNew(length);
    if (h == nullptr)
        return -1;
    if (length > 0)
        TbBytesCopy(data, *h, length);
    Str255 pascal;
    NameToPString(name, pascal, 255);
    TbResourceAdd(h, type, id, pascal);
    if (TbResErrorGet() != noErr) {
        // After a failed add the handle still belongs to this method. After a good one it belongs
        // to the resource map and must not be disposed of here.
        TbHandleDispose(h);
        return -1;
    }
    return id;
}

bool VMacResFile::RemoveResourceHandle(Handle h)
{
    if (!IsOpen() || h == nullptr)
        return false;
    ForgetCachedHandle(h);
    TbResourceRemove(h);
    if (TbResErrorGet() != noErr)
        return false;
    TbHandleDispose(h);
    return true;
}

bool VMacResFile::RemoveResource(ResType type, int16_t id)
{
    if (!IsOpen())
        return false;
    UseFile use(fRefNum);
    ForgetCachedList(type, id);
    Handle h = nullptr;
    {
        // The inner block ends the loading-off state before the removal; the handle alone is
        // enough to remove the resource.
        LoadingOff off;
        h = TbResourceGetFromCurrentFile(type, id);
    }
    return h != nullptr && RemoveResourceHandle(h);
}

bool VMacResFile::RemoveNamedResource(ResType type, const VString& name)
{
    const int16_t id = GetIDByName(type, name);
    return id != -1 && RemoveResource(type, id);
}

bool VMacResFile::RemoveAllOfType(ResType type)
{
    if (!IsOpen())
        return false;
    UseFile use(fRefNum);
    if (type == kStringListResType)
        ForgetCachedList();
    for (;;) {
        // Index 1 is asked for each time because a removal moves the rest down: of three
        // resources, each in turn becomes the first. Counting upward would skip every second one.
        Handle h = nullptr;
        {
            LoadingOff off;
            h = TbResourceGetIndexedFromCurrentFile(type, 1);
        }
        if (h == nullptr)
            return true;
        // Stopping at the first failure also keeps the loop finite, since the same resource would
        // otherwise come back as number 1 forever.
        if (!RemoveResourceHandle(h))
            return false;
    }
}

void VMacResFile::ReleaseResource(ResType type, int16_t id)
{
    if (!IsOpen())
        return;
    UseFile use(fRefNum);
    // Loading is off so that a resource not yet in memory is not read from the file just to be
    // released.
    LoadingOff off;
    if (Handle h = Fetch(type, id)) {
        ForgetCachedHandle(h);
        TbResourceRelease(h);
    }
}

void VMacResFile::ReleaseHandle(Handle h)
{
    if (!IsOpen() || h == nullptr)
        return;
    ForgetCachedHandle(h);
    // A changed resource is kept, because releasing it would throw away edits not yet written. The
    // error check comes second, as it reports on the attribute call just made.
    if (!(TbResourceGetAttributes(h) & kResAttrChanged) && TbResErrorGet() == noErr)
        TbResourceRelease(h);
}

int32_t VMacResFile::Save()
{
    if (!IsOpen())
        return kNotOpen;
    TbResFileUpdate(fRefNum);
    return TbResErrorGet();
}

void VMacResFile::SetResourceName(ResType type, int16_t id, const VString& name)
{
    if (!IsOpen())
        return;
    UseFile use(fRefNum);
    LoadingOff off;
    Handle h = Fetch(type, id);
    if (h == nullptr)
        return;
    Str255 pascal;
    NameToPString(&name, pascal, 255);
    // The ID is passed back unchanged, so only the name is altered.
    TbResourceSetInfo(h, id, pascal);
}

// Handles.

Ptr VMacResFile::LockResource(Handle h)
{
    if (!IsOpen() || h == nullptr)
        return nullptr;
    // Refills a handle whose data was purged or never loaded; nothing otherwise.
    TbResourceLoad(h);
    TbHandleLock(h);
    // The pointer holds only while the handle stays locked; pair each call with UnlockResource.
    return *h;
}

void VMacResFile::UnlockResource(Handle h)
{
    if (IsOpen() && h != nullptr)
        TbHandleUnlock(h);
}

int32_t VMacResFile::GetHandleSize(Handle h)
{
    return IsOpen() && h != nullptr ? TbHandleGetSize(h) : 0;
}

bool VMacResFile::SetHandleSize(Handle h, int32_t size)
{
    if (!IsOpen() || h == nullptr || size < 0)
        return false;
    TbHandleSetSize(h, size);
    TbResourceMarkChanged(h);
    // Success is judged by the size the handle really has afterwards, so a failed growth answers
    // false. The resource is marked changed either way.
    return TbHandleGetSize(h) >= size;
}

Handle VMacResFile::DetachResource(Handle h)
{
    if (!IsOpen() || h == nullptr)
        return nullptr;
    // Once detached, the handle is no longer a resource and belongs to the caller, so the cache
    // must not keep it. With a memory manager present, the caller must use the handle that
    // AdoptHandle returns.
    ForgetCachedHandle(h);
    TbResourceDetach(h);
    if (TbResErrorGet() != noErr)
        return nullptr;
    return gMemoryMgr != nullptr ? gMemoryMgr->AdoptHandle(h, 0) : h;
}

void VMacResFile::WriteResource(Handle h)
{
    if (!IsOpen() || h == nullptr)
        return;
    // The layer writes only resources marked as changed, so the mark comes first; if it fails,
    // nothing is written.
    TbResourceMarkChanged(h);
    if (TbResErrorGet() == noErr)
        TbResourceWrite(h);
}

int32_t VMacResFile::GetCharSet()
{
    return kCharSetMac;
}

// Access nesting.

void VMacResFile::BeginAccess()
{
    // Pushed even when no file is open, so that every EndAccess finds its own entry. Nested pairs
    // unwind in reverse order, each restoring the file that was current at its BeginAccess.
    fAccessStack.Push(int32_t(TbResFileGetCurrent()));
    if (IsOpen())
        TbResFileSetCurrent(fRefNum);
}

void VMacResFile::EndAccess()
{
    // An EndAccess without a matching BeginAccess does nothing.
    if (fAccessStack.IsEmpty())
        return;
    const int32_t refNum = fAccessStack.Pop();
    if (refNum != kTbResNoFile)
        TbResFileSetCurrent(int16_t(refNum));
}
