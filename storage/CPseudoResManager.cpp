// The resource manager: list of files, search chain, error word, change counter and
// change notices.
#include "storage/CPseudoResManager.h"

#include "framework/text/IndexedStrings.h"

#include "host/DialogProvider.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/CPseudoResFile.h"
#include "storage/PseudoResources.h"
#include "framework/services/StorageServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <ctime>
#include <map>

namespace {

CPseudoResManager* gManager = nullptr;
std::vector<CPseudoResFile*> gFiles;
int16_t gNextRefNum = 1;
OSErr gError = 0;
OSErr gErrorCopy = 0;
uint16_t gBlockMarker = 0;
CPseudoResFile* gStructureFile = nullptr;
std::map<std::pair<int16_t, ResType>, int32_t> gChangeCounts; // ordered by id, then type
std::vector<PseudoResListener> gListeners;
PseudoResProcessHooks gProcessHooks;
std::function<bool()> gOpenConfirm;
std::function<uint32_t()> gClock;

// The least per-process records: messages by record number (1-based).
struct StandInRecord {
    bool ending = false;
    std::vector<PseudoResMessage> messages;
};
std::vector<StandInRecord> gStandIn;

constexpr uint32_t kMacEpochOffset = 2082844800u; // 1904 to 1970

} // namespace

// --- Registry ---------------------------------------------------------------------------

CPseudoResManager* PseudoResManager() { return gManager; }

const std::vector<CPseudoResFile*>& PseudoResFileList() { return gFiles; }
void RegisterPseudoResFile(CPseudoResFile* file) { gFiles.push_back(file); }
void UnregisterPseudoResFile(CPseudoResFile* file)
{
    gFiles.erase(std::remove(gFiles.begin(), gFiles.end(), file), gFiles.end());
}

int16_t NextPseudoResRefNum()
{
    int16_t n = gNextRefNum;
    gNextRefNum = n == INT16_MAX ? 1 : int16_t(n + 1);
    return n;
}

OSErr PseudoResError() { return gError; }
OSErr PseudoResErrorCopy() { return gErrorCopy; }
void SetPseudoResError(OSErr code)
{
    gError = code;
    gErrorCopy = code;
}

namespace {
bool gLoad = true;
}
bool PseudoResLoadEnabled() { return gLoad; }
bool PseudoSetResLoad(bool on)
{
    bool was = gLoad;
    gLoad = on;
    return was;
}

CPseudoResFile* PseudoStructureResFile() { return gStructureFile; }
void ClearPseudoStructureResFile(CPseudoResFile* file)
{
    if (gStructureFile == file)
        gStructureFile = nullptr;
}
void PseudoSetStructureResFile(CPseudoResFile* file)
{
    gStructureFile = file;
    if (file)
        file->SetRole(kPseudoRoleStructure);
}

void CountPseudoResChange(ResType type, int16_t id) { ++gChangeCounts[{id, type}]; }
int32_t PseudoResChangeCount(ResType type, int16_t id)
{
    auto it = gChangeCounts.find({id, type});
    return it == gChangeCounts.end() ? 0 : it->second;
}
void ResetPseudoResChangeCounter() { gChangeCounts.clear(); }
int32_t PseudoGetChangeCount(ResType type, int16_t id) { return PseudoResChangeCount(type, id); }

// --- Notices ----------------------------------------------------------------------------

std::vector<PseudoResListener>& PseudoResListeners() { return gListeners; }

void SetPseudoResProcessHooks(PseudoResProcessHooks hooks) { gProcessHooks = std::move(hooks); }

void SetStandInProcessRecordCount(int16_t count) { gStandIn.assign(size_t(std::max<int16_t>(count, 0)), {}); }
void MarkStandInProcessEnding(int16_t processRecord, bool ending)
{
    if (processRecord >= 1 && size_t(processRecord) <= gStandIn.size())
        gStandIn[size_t(processRecord - 1)].ending = ending;
}
const std::vector<PseudoResMessage>& StandInProcessMessages(int16_t processRecord)
{
    static const std::vector<PseudoResMessage> none;
    if (processRecord < 1 || size_t(processRecord) > gStandIn.size())
        return none;
    return gStandIn[size_t(processRecord - 1)].messages;
}

void NotifyResourceChange(ResType type, int16_t id, int16_t kind)
{
    // From the last listener to the first: a listener may remove itself meanwhile.
    for (size_t i = gListeners.size(); i-- > 0;) {
        if (i >= gListeners.size())
            continue;
        const PseudoResListener l = gListeners[i];
        if (l.type != type)
            continue;
        PseudoResMessage message{l.value, type, id, kind};
        if (gProcessHooks.CanReceive && gProcessHooks.Post) {
            if (gProcessHooks.CanReceive(l.processRecord))
                gProcessHooks.Post(l.processRecord, message);
            continue;
        }
        if (l.processRecord < 1 || size_t(l.processRecord) > gStandIn.size())
            continue;
        StandInRecord& r = gStandIn[size_t(l.processRecord - 1)];
        if (!r.ending)
            r.messages.push_back(message);
    }
}

// --- Clock and confirmation -------------------------------------------------------------

void SetPseudoResClock(std::function<uint32_t()> clock) { gClock = std::move(clock); }

uint32_t PseudoResClockNow()
{
    if (gClock)
        return gClock();
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return uint32_t(int64_t(t) + local.tm_gmtoff + kMacEpochOffset);
}

void SetPseudoOpenConfirm(std::function<bool()> confirm) { gOpenConfirm = std::move(confirm); }

bool ConfirmPseudoOpenNotMarked()
{
    if (gOpenConfirm)
        return gOpenConfirm();
    AlertRequest request;
    request.dialogId = 1017;
    // The question is list 1017 item 39 of the program's resources; the same words
    // stand here for a program whose resource files are missing.
    Str255 text;
    GetIndexedString(text, 1017, 39);
    if (text[0] != 0)
        request.text.assign(reinterpret_cast<const char*>(text + 1), text[0]);
    else
        request.text = "This database cannot be marked as in use, so another user could change it at the same "
                       "time. Open it anyway?";
    request.buttons = {"Open", "Cancel"};
    request.defaultItem = 1;
    request.cancelItem = 2;
    AlertAnswer answer = HostRunAlert(request);
    return !answer.cancelled && answer.item == 1;
}

// --- Chain ------------------------------------------------------------------------------

bool CPseudoResManager::IsInChain(const CPseudoResFile* file) const
{
    for (const CPseudoResFile* f = fChainStart; f; f = f->fNext) {
        if (f == file)
            return true;
    }
    return false;
}

void CPseudoResManager::PutAtChainHead(CPseudoResFile* file)
{
    if (IsInChain(file))
        Unlink(file);
    file->fNext = fChainStart;
    fChainStart = file;
    fCurrent = file;
}

void CPseudoResManager::Unlink(CPseudoResFile* file)
{
    CPseudoResFile* previous = nullptr;
    for (CPseudoResFile* f = fChainStart; f; previous = f, f = f->fNext) {
        if (f != file)
            continue;
        if (previous)
            previous->fNext = f->fNext;
        else
            fChainStart = f->fNext;
        if (fCurrent == file)
            fCurrent = file->fNext ? file->fNext : previous;
        file->fNext = nullptr;
        return;
    }
}

CPseudoResFile* CPseudoResManager::FindFileByRefNum(int16_t refNum)
{
    if (refNum == 0) {
        SetPseudoResError(kPseudoNoFileErr);
        return nullptr;
    }
    for (size_t i = gFiles.size(); i-- > 0;) {
        if (gFiles[i]->RefNum() == refNum) {
            SetPseudoResError(noErr);
            return gFiles[i];
        }
    }
    SetPseudoResError(kPseudoNoFileErr);
    return nullptr;
}

OSErr CPseudoResManager::SetCurrentFile(int16_t refNum)
{
    CPseudoResFile* f = FindFileByRefNum(refNum);
    if (!f)
        return kPseudoNoFileErr;
    if (IsInChain(f))
        fCurrent = f;
    SetPseudoResError(noErr);
    return noErr;
}

CPseudoResFile* CPseudoResManager::FindHolder(ResType type, int16_t id, bool includeProtected)
{
    for (CPseudoResFile* f = fCurrent; f; f = f->fNext) {
        if (f->FindEntry(type, id, includeProtected, nullptr, nullptr))
            return f;
    }
    return nullptr;
}

CPseudoResFile* CPseudoResManager::FindFileOfHandle(Handle data)
{
    if (data) {
        for (size_t i = gFiles.size(); i-- > 0;) {
            if (gFiles[i]->FindHandle(data, nullptr, nullptr)) {
                SetPseudoResError(noErr);
                return gFiles[i];
            }
        }
    }
    SetPseudoResError(kPseudoNotResourceErr);
    return nullptr;
}

// --- Slots ------------------------------------------------------------------------------

OSErr CPseudoResManager::AddResource(Handle data, ResType type, int16_t id)
{
    if (!fCurrent) {
        SetPseudoResError(kPseudoNoFileErr);
        return kPseudoNoFileErr;
    }
    return fCurrent->AddResource(data, type, id);
}

OSErr CPseudoResManager::WriteResourceNow(const void* bytes, int32_t length, ResType type, int16_t id, uint32_t time)
{
    if (!fCurrent) {
        SetPseudoResError(kPseudoNoFileErr);
        return kPseudoNoFileErr;
    }
    return fCurrent->WriteResourceNow(bytes, length, type, id, time ? time : PseudoResClockNow());
}

Handle CPseudoResManager::GetResource(ResType type, int16_t id, bool includeProtected)
{
    if (CPseudoResFile* f = FindHolder(type, id, includeProtected))
        return f->GetResource(type, id, includeProtected);
    SetPseudoResError(kPseudoResNotFoundErr);
    return nullptr;
}

OSErr CPseudoResManager::GetResourceFor(ResType type, int16_t id, bool includeProtected, CPseudoResFunctor* functor)
{
    OSErr err = kPseudoResNotFoundErr;
    for (CPseudoResFile* f = fCurrent; f && err == kPseudoResNotFoundErr; f = f->fNext)
        err = f->GetResourceFor(type, id, includeProtected, functor);
    SetPseudoResError(err);
    return err;
}

int16_t CPseudoResManager::GetIDByName(ResType type, ConstStringPtr name, bool idOnly)
{
    for (CPseudoResFile* f = fCurrent; f; f = f->fNext) {
        int16_t id = f->GetIDByName(type, name, idOnly);
        if (PseudoResError() == noErr)
            return id;
    }
    SetPseudoResError(kPseudoResNotFoundErr);
    return 0;
}

OSErr CPseudoResManager::GetName(ResType type, int16_t id, StringPtr out)
{
    out[0] = 0;
    for (CPseudoResFile* f = fCurrent; f; f = f->fNext) {
        if (f->GetName(type, id, out) == noErr)
            return noErr;
    }
    out[0] = 0;
    SetPseudoResError(kPseudoResNotFoundErr);
    return kPseudoResNotFoundErr;
}

OSErr CPseudoResManager::SetName(ResType type, int16_t id, ConstStringPtr name)
{
    for (CPseudoResFile* f = fCurrent; f; f = f->fNext) {
        if (f->GetResource(type, id, true))
            return f->SetName(type, id, name);
    }
    SetPseudoResError(kPseudoResNotFoundErr);
    return kPseudoResNotFoundErr;
}

Handle CPseudoResManager::GetNamesOfType(ResType type)
{
    if (!fCurrent) {
        SetPseudoResError(kPseudoNoFileErr);
        return nullptr;
    }
    return fCurrent->GetNamesOfType(type);
}

VWordArray* CPseudoResManager::GetIDsOfType(ResType type)
{
    if (!fCurrent) {
        SetPseudoResError(kPseudoNoFileErr);
        return nullptr;
    }
    return fCurrent->GetIDsOfType(type);
}

VLongArray* CPseudoResManager::GetTypes()
{
    if (!fCurrent) {
        SetPseudoResError(kPseudoNoFileErr);
        return nullptr;
    }
    return fCurrent->GetTypes();
}

int32_t CPseudoResManager::GetDataSize(ResType type, int16_t id)
{
    if (!fCurrent) {
        SetPseudoResError(kPseudoNoFileErr);
        return -1;
    }
    for (CPseudoResFile* f = fCurrent; f; f = f->fNext) {
        int32_t size = f->GetDataSize(type, id);
        if (size >= 0)
            return size;
    }
    SetPseudoResError(kPseudoResNotFoundErr);
    return -1;
}

OSErr CPseudoResManager::ChangedResource(Handle data)
{
    CPseudoResFile* f = FindFileOfHandle(data);
    if (!f)
        return kPseudoNotResourceErr;
    return f->ChangedResource(data, 0, 0);
}

Handle CPseudoResManager::GetLoadedHandle(ResType type, int16_t id)
{
    if (CPseudoResFile* f = FindHolder(type, id, true))
        return f->GetLoadedHandle(type, id);
    SetPseudoResError(kPseudoResNotFoundErr);
    return nullptr;
}

int32_t CPseudoResManager::PurgeMemory(int32_t bytes)
{
    if (gBlockMarker != kPseudoBlockMarker || bytes <= 0)
        return 0;
    const int64_t goal = int64_t(bytes) * 4;
    int64_t freed = 0;
    for (int32_t level : {1, 2, 32000}) {
        for (size_t i = gFiles.size(); i-- > 0;) {
            if (i >= gFiles.size())
                continue;
            freed += gFiles[i]->Purge(int32_t(std::min<int64_t>(goal - freed, INT32_MAX)), level);
            if (freed >= goal)
                return int32_t(std::min<int64_t>(freed, INT32_MAX));
        }
    }
    return int32_t(std::min<int64_t>(freed, INT32_MAX));
}

// --- Start and end ----------------------------------------------------------------------

void InitPseudoResManager()
{
    if (!gManager)
        gManager = new CPseudoResManager;
    SetPseudoResError(noErr);
    gBlockMarker = kPseudoBlockMarker;
    ResetPseudoResChangeCounter();

    gStorageServices.PseudoChangedResource = [](Handle h) { PseudoChangedResource(h); };
    gStorageServices.PseudoUpdateResFile = [](int16_t refNum) { PseudoUpdateResFile(refNum); };
    gStorageServices.PseudoUnique1ID = [](ResType type) { return PseudoUnique1ID(type); };
    gStorageServices.PseudoPurgeResources = [](int32_t bytes) { return PseudoPurgeMemory(bytes); };
    gStorageServices.PseudoResError = [] { return PseudoResError(); };
    gStorageServices.StructureResFile = []() -> int16_t {
        CPseudoResFile* f = PseudoStructureResFile();
        return f ? f->RefNum() : int16_t(-1);
    };
    // The seam's templates convert big-endian records; an unknown template is an
    // error there, never a silent pass. `length` is the bytes from `start`, and comes
    // back as the bytes walked.
    auto seamSwap = [](bool intoMachine) {
        return [intoMachine](int16_t number, void* data, int32_t start, int32_t* length) -> OSErr {
            if (!GetByteSwapTemplate(number))
                return kSwapUnknownTemplate;
            if (!data || !length || start < 0 || *length < 0)
                return paramErr;
            int32_t walked = 0;
            void* at = static_cast<char*>(data) + start;
            OSErr e = intoMachine ? SwapByTemplate(number, at, kSwapOther, &walked, *length)
                                  : SwapBackByTemplate(number, at, kSwapOther, &walked, *length);
            *length = walked;
            return e;
        };
    };
    gStorageServices.SwapByTemplate = seamSwap(true);
    gStorageServices.SwapBackByTemplate = seamSwap(false);
    gStorageServices.PseudoGetResource = [](ResType type, int16_t id) { return PseudoGetResource(type, id, false); };
    gStorageServices.PseudoSetResourcePurgeFlag = [](Handle h) { PseudoSetResourcePurgeFlag(h); };
    gStorageServices.PseudoAddResource = [](Handle h, ResType type, int16_t id) { PseudoAddResource(h, type, id); };
    gStorageServices.PseudoRemoveResource = [](ResType type, int16_t id) { PseudoRemoveResourceByID(type, id, true); };
}

void DisposePseudoResManager()
{
    // Newest first: a companion tells its parent when it goes.
    while (!gFiles.empty())
        delete gFiles.back();
    delete gManager;
    gManager = nullptr;
    gBlockMarker = 0;
    gStructureFile = nullptr;
    gListeners.clear();
    gStandIn.clear();
    gProcessHooks = {};
    gLoad = true;
    gStorageServices = StorageServices{};
}
