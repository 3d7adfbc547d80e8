// The flat resource calls.
#include "storage/PseudoResources.h"

#include "toolbox/Files.h"

namespace {

// Answers for a failed look-up: the first for a type asked by index with no current file, the
// other two for a handle that no file holds.
constexpr ResType kUnknownType = 0x3F3F3F3F;     // "????"
constexpr ResType kNotResourceType = 0x21212121; // "!!!!"
constexpr int16_t kNotResourceId = -10000;

// Sets the error word itself when there is no manager or no current file, so most callers only
// return their empty answer. A few replace the error with one of their own.
CPseudoResFile* Current()
{
    CPseudoResManager* m = PseudoResManager();
    CPseudoResFile* f = m ? m->CurrentFile() : nullptr;
    if (!f)
        SetPseudoResError(kPseudoNoFileErr);
    return f;
}

// The error word is set here only when there is no manager; otherwise the look-up is left to the
// manager, and callers must expect null for a number it does not know.
CPseudoResFile* ByRefNum(int16_t refNum)
{
    CPseudoResManager* m = PseudoResManager();
    if (!m) {
        SetPseudoResError(kPseudoNoFileErr);
        return nullptr;
    }
    return m->FindFileByRefNum(refNum);
}

// Finds the file from the data handle alone, so the calls built on it do not depend on which file
// is current.
CPseudoResFile* Holder(Handle data)
{
    CPseudoResManager* m = PseudoResManager();
    if (!m) {
        SetPseudoResError(kPseudoNotResourceErr);
        return nullptr;
    }
    return m->FindFileOfHandle(data);
}

// Takes over the new object. On success it lives on and is reached by its reference number until
// PseudoCloseResFile deletes it; on failure it is deleted here and the answer is 0.
int16_t OpenObject(CPseudoResFile* file)
{
    if (!file) {
        SetPseudoResError(kPseudoMemoryErr);
        return 0;
    }
    if (file->Open(true))
        return file->RefNum();
    // The error is saved before the delete and set again after it, so the caller sees why the
    // opening failed whatever the destructor does to the error word.
    OSErr err = PseudoResError();
    delete file;
    SetPseudoResError(err);
    return 0;
}

int16_t CreateObject(CPseudoResFile* file, OSType creator, OSType type)
{
    if (!file) {
        SetPseudoResError(kPseudoMemoryErr);
        return 0;
    }
    // A file that exists and could not be opened keeps its object: the caller sees
    // -48 in the error word and closes it by its number.
    OSErr err = file->Create(creator, type);
    // The object is kept in two cases, so a returned number alone does not prove that a file was
    // created; the caller has to look at the error word as well.
    if (err == noErr || err == kPseudoCreateExistsErr)
        return file->RefNum();
    delete file;
    SetPseudoResError(err);
    return 0;
}

// The common path of the attribute calls: find the file that holds the handle, then pass it an
// operation code. The wrappers below use 1 and 2 to lock and unlock, 3 and 4 to set and clear the
// purge flag, 5 to detach, 6 and 7 to protect, and 8 to unprotect.
OSErr HolderOperation(Handle data, int16_t code)
{
    CPseudoResFile* f = Holder(data);
    if (!f)
        return kPseudoNotResourceErr;
    return f->EntryOperation(data, code);
}

} // namespace

// --- Files ------------------------------------------------------------------------------

int16_t PseudoOpenResFile(const TbFileSpec& spec, bool readOnly)
{
    return OpenObject(new CPseudoResFile(spec, readOnly));
}

int16_t PseudoOpenResFileByPath(const char* path)
{
    // A null or empty path gives -1, while an opening that fails later gives 0, so a caller has to
    // treat both as failure.
    if (!path || !*path) {
        SetPseudoResError(kPseudoNotResFileErr);
        return -1;
    }
    return OpenObject(new CPseudoResFile(std::string(path), false));
}

int16_t PseudoCreateResFile(const TbFileSpec& spec, OSType creator, OSType type)
{
    return CreateObject(new CPseudoResFile(spec, false), creator, type);
}

// The last two parameters stand in the opposite order to those of PseudoCreateResFile.
// CreateObject takes the creator first, so they are exchanged in the call below.
int16_t PseudoCreateResFileByPath(const char* path, OSType type, OSType creator)
{
    if (!path || !*path) {
        SetPseudoResError(kPseudoNotResFileErr);
        return -1;
    }
    return CreateObject(new CPseudoResFile(std::string(path), false), creator, type);
}

int16_t PseudoOpenOldResFile(const TbFileSpec& spec)
{
    auto* file = new CPseudoResFile(spec, false);
    if (!file) {
        SetPseudoResError(kPseudoMemoryErr);
        return 0;
    }
    // Goes through OpenOld instead of Open, but follows the same ownership rule as OpenObject:
    // kept on success, deleted with its error preserved on failure.
    if (file->OpenOld())
        return file->RefNum();
    OSErr err = PseudoResError();
    delete file;
    SetPseudoResError(err);
    return 0;
}

OSErr PseudoCloseResFile(int16_t refNum, bool update)
{
    CPseudoResFile* f = ByRefNum(refNum);
    if (!f)
        return kPseudoNoFileErr;
    // An object without a map, such as one kept after a failed creation, has nothing to close and
    // is just deleted, with noErr as the result.
    OSErr err = f->HasMap() ? f->Close(update) : OSErr(noErr);
    // The object goes even when closing reported an error, so the reference number must not be
    // used again and the close cannot be retried.
    delete f;
    SetPseudoResError(err);
    return err;
}

OSErr PseudoUpdateResFile(int16_t refNum)
{
    CPseudoResFile* f = ByRefNum(refNum);
    return f ? f->Update() : kPseudoNoFileErr;
}

OSErr PseudoWriteChangedResources(int16_t refNum)
{
    CPseudoResFile* f = ByRefNum(refNum);
    return f ? f->WriteChangedResources() : kPseudoNoFileErr;
}

OSErr PseudoUseResFile(int16_t refNum)
{
    CPseudoResManager* m = PseudoResManager();
    if (!m) {
        SetPseudoResError(kPseudoNoFileErr);
        return kPseudoNoFileErr;
    }
    return m->SetCurrentFile(refNum);
}

int16_t PseudoCurResFile()
{
    CPseudoResFile* f = Current();
    if (!f)
        return 0;
    // Clears an error left by an earlier call, since finding the current file does not touch the
    // error word.
    SetPseudoResError(noErr);
    return f->RefNum();
}

bool PseudoIsResFileNative(int16_t refNum)
{
    CPseudoResFile* f = ByRefNum(refNum);
    return f && f->IsNative();
}

bool PseudoIsResFileWritable(int16_t refNum)
{
    CPseudoResFile* f = ByRefNum(refNum);
    return f && f->IsWritable();
}

// --- Getting ----------------------------------------------------------------------------

Handle PseudoGetResource(ResType type, int16_t id, bool includeProtected)
{
    CPseudoResManager* m = PseudoResManager();
    if (!m) {
        SetPseudoResError(kPseudoResNotFoundErr);
        return nullptr;
    }
    return m->GetResource(type, id, includeProtected);
}

Handle PseudoGet1Resource(ResType type, int16_t id)
{
    // Asks the current file alone and includes protected resources, whereas PseudoGetResource
    // leaves the choice of file to the manager and protection to its caller.
    CPseudoResFile* f = Current();
    return f ? f->GetResource(type, id, true) : nullptr;
}

Handle PseudoGet1IndResource(ResType type, int16_t index)
{
    CPseudoResFile* f = Current();
    return f ? f->GetIndResource(type, index) : nullptr;
}

Handle PseudoGetLoadedHandle(ResType type, int16_t id)
{
    CPseudoResManager* m = PseudoResManager();
    if (!m) {
        SetPseudoResError(kPseudoResNotFoundErr);
        return nullptr;
    }
    return m->GetLoadedHandle(type, id);
}

// --- Adding and changing ----------------------------------------------------------------

OSErr PseudoAddResource(Handle data, ResType type, int16_t id)
{
    CPseudoResManager* m = PseudoResManager();
    if (!m) {
        SetPseudoResError(kPseudoNoFileErr);
        return kPseudoNoFileErr;
    }
    return m->AddResource(data, type, id);
}

OSErr PseudoAddResourceNow(Handle data, ResType type, int16_t id)
{
    CPseudoResFile* f = Current();
    return f ? f->AddResourceNow(data, type, id, 0) : kPseudoNoFileErr;
}

OSErr PseudoWriteResource(const void* bytes, int32_t length, ResType type, int16_t id, uint32_t time)
{
    CPseudoResFile* f = Current();
    // A time of 0 stands for the present moment and is replaced by the clock, so a zero time
    // cannot be passed on through this call.
    return f ? f->WriteResourceNow(bytes, length, type, id, time ? time : PseudoResClockNow()) : kPseudoNoFileErr;
}

OSErr PseudoChangedResource(Handle data)
{
    CPseudoResManager* m = PseudoResManager();
    if (!m) {
        SetPseudoResError(kPseudoNotResourceErr);
        return kPseudoNotResourceErr;
    }
    return m->ChangedResource(data);
}

OSErr PseudoRemoveResource(Handle data)
{
    CPseudoResFile* f = Holder(data);
    return f ? f->RemoveResourceByHandle(data) : kPseudoNotResourceErr;
}

OSErr PseudoRemoveResourceByID(ResType type, int16_t id, bool includeProtected)
{
    CPseudoResManager* m = PseudoResManager();
    // The same includeProtected value goes to the search and to the removal. If they differed, the
    // file could be chosen for an entry that the removal then refuses to see.
    CPseudoResFile* f = m ? m->FindHolder(type, id, includeProtected) : nullptr;
    if (!f) {
        SetPseudoResError(kPseudoResNotFoundErr);
        return kPseudoResNotFoundErr;
    }
    return f->RemoveResource(type, id, includeProtected);
}

OSErr PseudoDropResource(ResType type, int16_t id)
{
    CPseudoResManager* m = PseudoResManager();
    // Protected entries are included in the search, so protection does not hide an entry from this
    // call as it can from PseudoRemoveResourceByID.
    CPseudoResFile* f = m ? m->FindHolder(type, id, true) : nullptr;
    if (!f) {
        SetPseudoResError(kPseudoResNotFoundErr);
        return kPseudoResNotFoundErr;
    }
    return f->DropEntry(type, id);
}

// --- Information ------------------------------------------------------------------------

OSErr PseudoGetResInfo(Handle data, int16_t* id, ResType* type)
{
    CPseudoResFile* f = Holder(data);
    if (!f) {
        // Both outputs are optional. They receive the marker values here, so a caller that ignores
        // the result does not go on with stale ones.
        if (id)
            *id = kNotResourceId;
        if (type)
            *type = kNotResourceType;
        // Replaces the error that Holder may have set: this call reports "resource not found"
        // where most handle calls report "not a resource".
        SetPseudoResError(kPseudoResNotFoundErr);
        return kPseudoResNotFoundErr;
    }
    return f->GetResInfo(data, id, type);
}

OSErr PseudoHomeResFile(Handle data, int16_t* refNum, int16_t* typeIndex, int16_t* entryIndex)
{
    CPseudoResFile* f = Holder(data);
    if (refNum)
        *refNum = f ? f->RefNum() : 0;
    if (!f) {
        // Real indexes count from 1, so 0 cannot be mistaken for a position.
        if (typeIndex)
            *typeIndex = 0;
        if (entryIndex)
            *entryIndex = 0;
        return kPseudoNotResourceErr;
    }
    f->FindHandle(data, typeIndex, entryIndex);
    SetPseudoResError(noErr);
    return noErr;
}

int32_t PseudoGetResourceSize(ResType type, int16_t id)
{
    CPseudoResManager* m = PseudoResManager();
    // A negative size means failure and becomes 0 below. A missing resource and an empty one
    // therefore give the same number, and the error word has to tell them apart.
    int32_t size = m ? m->GetDataSize(type, id) : -1;
    if (!m)
        SetPseudoResError(kPseudoNoFileErr);
    return size < 0 ? 0 : size;
}

uint32_t PseudoGetModTime(ResType type, int16_t id, bool includeProtected)
{
    CPseudoResManager* m = PseudoResManager();
    CPseudoResFile* f = m ? m->FindHolder(type, id, includeProtected) : nullptr;
    if (!f) {
        SetPseudoResError(kPseudoNotResourceErr);
        return 0;
    }
    return f->GetModTime(type, id, includeProtected);
}

uint32_t PseudoGetModTimeOfHandle(Handle data)
{
    CPseudoResFile* f = Holder(data);
    return f ? f->GetModTimeOfHandle(data) : 0;
}

int16_t PseudoCount1Types()
{
    CPseudoResFile* f = Current();
    return f ? f->CountTypes() : 0;
}

ResType PseudoGet1IndType(int16_t index)
{
    CPseudoResFile* f = Current();
    return f ? f->GetIndType(index) : kUnknownType;
}

int16_t PseudoCount1Resources(ResType type, bool includeProtected)
{
    CPseudoResFile* f = Current();
    if (!f) {
        // Overrides the error that Current has just set, so this call reports "not a resource"
        // when no file is current. PseudoUnique1ID does the same.
        SetPseudoResError(kPseudoNotResourceErr);
        return 0;
    }
    return f->CountResources(type, includeProtected);
}

int16_t PseudoUnique1ID(ResType type)
{
    CPseudoResFile* f = Current();
    if (!f) {
        SetPseudoResError(kPseudoNotResourceErr);
        return 0;
    }
    return f->UniqueID(type);
}

bool PseudoGet1IndProtected(ResType type, int16_t index, int16_t* id)
{
    CPseudoResFile* f = Current();
    if (!f)
        return false;
    uint16_t attributes = f->GetIndAttributes(type, index, id);
    // The attributes count only when the look-up succeeded, so an index out of range answers false
    // and leaves its error for the caller to read.
    return PseudoResError() == noErr && (attributes & kPseudoAttrProtected) != 0;
}

// --- Names ------------------------------------------------------------------------------

int16_t PseudoGetIDByName(ResType type, ConstStringPtr name, bool idOnly)
{
    CPseudoResManager* m = PseudoResManager();
    if (!m) {
        SetPseudoResError(kPseudoResNotFoundErr);
        return 0;
    }
    return m->GetIDByName(type, name, idOnly);
}

OSErr PseudoGetResName(ResType type, int16_t id, StringPtr out)
{
    CPseudoResManager* m = PseudoResManager();
    if (!m) {
        // Leaves an empty Pascal string, so the output can be used even when the call fails.
        out[0] = 0;
        SetPseudoResError(kPseudoResNotFoundErr);
        return kPseudoResNotFoundErr;
    }
    return m->GetName(type, id, out);
}

OSErr PseudoSetResName(ResType type, int16_t id, ConstStringPtr name)
{
    CPseudoResManager* m = PseudoResManager();
    if (!m) {
        SetPseudoResError(kPseudoResNotFoundErr);
        return kPseudoResNotFoundErr;
    }
    return m->SetName(type, id, name);
}

Handle PseudoGet1NamesOfType(ResType type)
{
    // Goes to the manager and not through Current, so this layer makes no check for a current
    // file.
    CPseudoResManager* m = PseudoResManager();
    if (!m) {
        SetPseudoResError(kPseudoNoFileErr);
        return nullptr;
    }
    return m->GetNamesOfType(type);
}

// --- Attributes -------------------------------------------------------------------------

OSErr PseudoLockResource(Handle data) { return HolderOperation(data, 1); }
OSErr PseudoUnlockResource(Handle data) { return HolderOperation(data, 2); }
OSErr PseudoSetResourcePurgeFlag(Handle data) { return HolderOperation(data, 3); }
OSErr PseudoClearResourcePurgeFlag(Handle data) { return HolderOperation(data, 4); }
OSErr PseudoDetachResource(Handle data) { return HolderOperation(data, 5); }
// Passes the caller's code on as it is; any check of its range is left to EntryOperation.
OSErr PseudoResourceOperation(Handle data, int16_t code) { return HolderOperation(data, code); }
OSErr PseudoProtectResource(Handle data) { return HolderOperation(data, 6); }
// With secondKey set this is the same operation as PseudoProtectResource, code 6; without it the
// code is 7.
OSErr PseudoSetResourceProtection(Handle data, bool secondKey) { return HolderOperation(data, secondKey ? 6 : 7); }
OSErr PseudoUnprotectResource(Handle data) { return HolderOperation(data, 8); }

namespace {
// Goes from handle to attributes in three steps: FindHandle gives the type and entry indexes,
// GetIndType turns the first into a type, and GetIndAttributes reads the entry. With indexes 2 and
// 3 that is the third entry of the file's second type. When found is false the 0 says nothing
// about the attributes.
uint16_t AttributesOf(Handle data, bool* found)
{
    *found = false;
    CPseudoResFile* f = Holder(data);
    int16_t ti, ei, id = 0;
    if (!f || !f->FindHandle(data, &ti, &ei))
        return 0;
    *found = true;
    return f->GetIndAttributes(f->GetIndType(ti), ei, &id);
}
} // namespace

bool PseudoIsProtected(Handle data)
{
    bool found;
    // The call must stay on the left of &&, because it sets found before the right side reads it.
    return (AttributesOf(data, &found) & kPseudoAttrProtected) != 0 && found;
}

bool PseudoGetProtection(Handle data, bool* secondKey)
{
    bool found;
    uint16_t a = AttributesOf(data, &found);
    // The second key is reported independently of protection, and secondKey may be null when the
    // caller only wants the protected state.
    if (secondKey)
        *secondKey = found && (a & kPseudoAttrSecondKey) != 0;
    return found && (a & kPseudoAttrProtected) != 0;
}

bool PseudoIsPurgeableWhenReleased(Handle data)
{
    CPseudoResFile* f = Holder(data);
    return f && f->IsPurgeableWhenReleased(data);
}

OSErr PseudoLoadResource(Handle data)
{
    CPseudoResFile* f = Holder(data);
    return f ? f->LoadResource(data) : kPseudoNotResourceErr;
}

// --- Tools ------------------------------------------------------------------------------

Handle PseudoListResources(int16_t refNum)
{
    CPseudoResFile* f = ByRefNum(refNum);
    if (!f) {
        // Sets "not a resource" for an unknown file number, replacing any error left by the
        // look-up.
        SetPseudoResError(kPseudoNotResourceErr);
        return nullptr;
    }
    return f->ListResources();
}

Handle PseudoFindDuplicateIDs(int16_t refNum, PseudoResProgress progress, void* context)
{
    CPseudoResFile* f = ByRefNum(refNum);
    return f ? f->FindDuplicateIDs(progress, context) : nullptr;
}

bool PseudoVerify1ResFile(PseudoResProgress progress, void* context)
{
    CPseudoResFile* f = Current();
    return f && f->Verify(progress, context);
}

OSErr PseudoGetResFileStatistics(int16_t refNum, int32_t* used, int32_t* overhead, int32_t* end)
{
    CPseudoResFile* f = ByRefNum(refNum);
    if (!f) {
        // Each output may be null; those given are set to 0, so failure leaves no old figures
        // behind.
        if (used)
            *used = 0;
        if (overhead)
            *overhead = 0;
        if (end)
            *end = 0;
        SetPseudoResError(kPseudoNotResourceErr);
        return kPseudoNotResourceErr;
    }
    f->GetStatistics(used, overhead, end);
    return noErr;
}

int32_t PseudoPurgeMemory(int32_t bytes)
{
    CPseudoResManager* m = PseudoResManager();
    // Without a manager nothing can be freed. That answers 0 and leaves the error word untouched,
    // as a shortage may arise before the manager exists.
    return m ? m->PurgeMemory(bytes) : 0;
}

int32_t PseudoPurgeResources(int32_t bytes) { return PseudoPurgeMemory(bytes); }
