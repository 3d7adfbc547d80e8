// CPseudoResManager: the one manager of the own resource files. It keeps every file
// object (the list of files, in order of construction), the search chain of open files
// from the most recently opened one with its current file, the resource error word,
// the loading switch, the change counter, and the change notices to listening
// processes. The flat Pseudo* calls (storage/PseudoResources.h) go through it.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <vector>

class CPseudoResFile;
class CPseudoResFunctor;
class VWordArray;
class VLongArray;

class CPseudoResManager : public VObject {
public:
    CPseudoResManager() = default;
    ~CPseudoResManager() override = default;

    virtual OSErr AddResource(Handle data, ResType type, int16_t id);
    virtual OSErr WriteResourceNow(const void* bytes, int32_t length, ResType type, int16_t id, uint32_t time);
    virtual Handle GetResource(ResType type, int16_t id, bool includeProtected);
    virtual OSErr GetResourceFor(ResType type, int16_t id, bool includeProtected, CPseudoResFunctor* functor);
    virtual int16_t GetIDByName(ResType type, ConstStringPtr name, bool idOnly);
    virtual OSErr GetName(ResType type, int16_t id, StringPtr out);
    virtual OSErr SetName(ResType type, int16_t id, ConstStringPtr name);
    virtual Handle GetNamesOfType(ResType type);
    virtual VWordArray* GetIDsOfType(ResType type);
    virtual VLongArray* GetTypes();
    virtual int32_t GetDataSize(ResType type, int16_t id);
    virtual OSErr ChangedResource(Handle data);
    virtual Handle GetLoadedHandle(ResType type, int16_t id);
    virtual CPseudoResFile* FindFileOfHandle(Handle data);

    CPseudoResFile* FindFileByRefNum(int16_t refNum);
    OSErr SetCurrentFile(int16_t refNum);
    CPseudoResFile* CurrentFile() const { return fCurrent; }
    CPseudoResFile* ChainStart() const { return fChainStart; }
    // A file enters the chain as its start and becomes the current file.
    void PutAtChainHead(CPseudoResFile* file);
    // Takes a file out of the chain; a current file hands over to its next file, or to
    // its predecessor when it had none.
    void Unlink(CPseudoResFile* file);
    bool IsInChain(const CPseudoResFile* file) const;
    // The first file of the chain (from the current one) whose entry exists.
    CPseudoResFile* FindHolder(ResType type, int16_t id, bool includeProtected);

    // The purge for a memory shortfall (levels 1, 2, 32,000).
    int32_t PurgeMemory(int32_t bytes);

    CPseudoResFile* fCurrent = nullptr;
    CPseudoResFile* fChainStart = nullptr;
};

// The manager (null before InitPseudoResManager).
CPseudoResManager* PseudoResManager();
// Creates the manager, clears the error word, sets the block marker, empties the change
// counter, and fills the storage's services for the layers below.
void InitPseudoResManager();
// Closes every file and destroys the manager (end of a run, tests).
void DisposePseudoResManager();

// The list of every file object that exists, in order of construction. File objects
// register and unregister themselves.
const std::vector<CPseudoResFile*>& PseudoResFileList();
void RegisterPseudoResFile(CPseudoResFile* file);
void UnregisterPseudoResFile(CPseudoResFile* file);
// The next reference number: from 1, restarting at 1 when it would become negative.
int16_t NextPseudoResRefNum();

// The resource error word (the result of the last resource operation) and its copy.
OSErr PseudoResError();
OSErr PseudoResErrorCopy();
void SetPseudoResError(OSErr code);

// The loading switch: while off, a get of a resource that is not loaded attaches an
// empty handle without reading.
bool PseudoResLoadEnabled();

// The structure's resource file (role "BAS5"), null when none.
CPseudoResFile* PseudoStructureResFile();
void ClearPseudoStructureResFile(CPseudoResFile* file);

// The change counter: changes per (type, id) over all files.
void CountPseudoResChange(ResType type, int16_t id);
int32_t PseudoResChangeCount(ResType type, int16_t id);
void ResetPseudoResChangeCounter();

// --- Change notices ------------------------------------------------------------------
//
// Kinds: 1 changed, 2 added, 3 removed.
enum : int16_t { kResChangeChanged = 1, kResChangeAdded = 2, kResChangeRemoved = 3 };

// One listener record: the type listened to, the listener's value and the number of
// the listening process's per-process record.
struct PseudoResListener {
    ResType type = 0;
    int32_t value = 0;
    int16_t processRecord = 0;
};

// One message posted to a listening process.
struct PseudoResMessage {
    int32_t listener = 0;
    ResType type = 0;
    int16_t id = 0;
    int16_t kind = 0;
};

// Stand-in for the code-descriptor layer's listener array: the records notices walk.
std::vector<PseudoResListener>& PseudoResListeners();

// Where a notice goes: the per-process record's message array. Until the per-process
// records exist, a least array per record number is kept here; the process layer
// replaces these hooks with its own records (an ending or unknown record gets nothing).
struct PseudoResProcessHooks {
    // False for a record number outside the records, or a record that is ending.
    std::function<bool(int16_t processRecord)> CanReceive;
    std::function<void(int16_t processRecord, const PseudoResMessage& message)> Post;
};
void SetPseudoResProcessHooks(PseudoResProcessHooks hooks); // empty hooks = the stand-in
// The stand-in's records: 1..count are live; messages kept per record.
void SetStandInProcessRecordCount(int16_t count);
void MarkStandInProcessEnding(int16_t processRecord, bool ending);
const std::vector<PseudoResMessage>& StandInProcessMessages(int16_t processRecord);

void NotifyResourceChange(ResType type, int16_t id, int16_t kind);

// Confirmation asked when a database cannot be marked in use but says it must be.
// The default puts the question to the dialog provider.
void SetPseudoOpenConfirm(std::function<bool()> confirm);
bool ConfirmPseudoOpenNotMarked();

// The clock of map entries: toolbox clock seconds (local seconds since 1904). Tests
// may fix it.
uint32_t PseudoResClockNow();
void SetPseudoResClock(std::function<uint32_t()> clock);
