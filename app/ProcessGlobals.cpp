// The switch of the per-process globals and the registry of added slots.
#include "app/ProcessGlobals.h"

#include "app/GlobalInit.h"
#include "app/Scheduler.h"
#include "support/services/DataFileServices.h"
#include "storage/CPseudoResFile.h"
#include "storage/CPseudoResManager.h"
#include "framework/memory/LastError.h"
#include "toolbox/Files.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

struct ProcessGlobalsArea {
    SwitchedGlobals values;
    TbPort* port = nullptr;
    int32_t engineLastError = 0;
    bool eventWait = false;
    ProcessMemoryGlobals memory;
    int32_t dataPosition = 0;
    int16_t dataRefNum = -1;
    int32_t dataSegment = 0;
    int16_t resFile = kTbResNoFile;
    int16_t pseudoFile = 0; // 0: the manager had no current file
    OSErr pseudoError = 0;
    // One copy per registered slot; empty until that slot was first saved here.
    std::vector<std::vector<unsigned char>> slots;
};

namespace {

SwitchedGlobals gSwitched;
std::vector<ProcessGlobalSlot> gSlots;
ProcessGlobalsServices gServices;
uint32_t gResFileSwitches = 0;

void SwitchResFile(int16_t refNum)
{
    ++gResFileSwitches;
    TbResFileSetCurrent(refNum);
}

ProcessGlobalsArea* AreaOf(const ProcessEntry& entry)
{
    return static_cast<ProcessGlobalsArea*>(entry.savedGlobals.more);
}

void FreeSlotCopies(ProcessGlobalsArea& area)
{
    for (size_t i = 0; i < area.slots.size() && i < gSlots.size(); ++i) {
        if (!area.slots[i].empty() && gSlots[i].free)
            gSlots[i].free(area.slots[i].data());
        area.slots[i].clear();
    }
}

void SaveHook(ProcessEntry& entry) { SaveProcessGlobals(entry); }
void RestoreHook(const ProcessEntry& entry) { RestoreProcessGlobals(entry); }

int16_t PseudoCurrentRef()
{
    CPseudoResManager* manager = PseudoResManager();
    return manager && manager->CurrentFile() ? manager->CurrentFile()->RefNum() : 0;
}

// Makes an own-format file current again, quietly: the error word is switched apart.
void SetPseudoCurrent(int16_t refNum)
{
    CPseudoResManager* manager = PseudoResManager();
    if (!manager || refNum == PseudoCurrentRef())
        return;
    if (refNum == 0) {
        manager->fCurrent = nullptr;
        return;
    }
    for (CPseudoResFile* f : PseudoResFileList()) {
        if (f->RefNum() == refNum && manager->IsInChain(f)) {
            manager->fCurrent = f;
            return;
        }
    }
}

} // namespace

SwitchedGlobals& Switched()
{
    return gSwitched;
}

ProcessGlobalsServices& TheProcessGlobalsServices()
{
    return gServices;
}

int RegisterProcessGlobalSlot(const ProcessGlobalSlot& slot)
{
    for (size_t i = 0; i < gSlots.size(); ++i) {
        if (std::strcmp(gSlots[i].name, slot.name) == 0) {
            assert(gSlots[i].size == slot.size && "a slot keeps its size");
            gSlots[i] = slot;
            return int(i);
        }
    }
    gSlots.push_back(slot);
    return int(gSlots.size() - 1);
}

int RegisterProcessEndSlot(const char* name, void (*atEnd)(int16_t process))
{
    ProcessGlobalSlot slot;
    slot.name = name;
    slot.size = sizeof(int16_t);
    slot.save = [](void* copy) {
        const int16_t n = CurrentProcessNumber();
        std::memcpy(copy, &n, sizeof n);
    };
    slot.restore = [](const void*) {};
    slot.free = [atEnd](void* copy) {
        int16_t n;
        std::memcpy(&n, copy, sizeof n);
        if (n != 0)
            atEnd(n);
    };
    return RegisterProcessGlobalSlot(slot);
}

void ClearProcessGlobalSlots()
{
    for (int16_t n = 1; n <= ProcessCount(); ++n)
        if (ProcessGlobalsArea* area = AreaOf(*ProcessEntryOf(n)))
            FreeSlotCopies(*area);
    gSlots.clear();
}

int ProcessGlobalSlotCount()
{
    return int(gSlots.size());
}

void SaveProcessGlobals(ProcessEntry& entry)
{
    ProcessGlobalsArea* area = AreaOf(entry);
    if (!area) {
        area = new (std::nothrow) ProcessGlobalsArea;
        if (!area)
            return; // nothing to keep the copy in; the process resumes with what is current
        entry.savedGlobals.more = area;
    }
    area->values = gSwitched;
    area->port = TbPortCurrent();
    area->engineLastError = gDataFile.engineLastError;
    area->eventWait = Sched().eventWait;
    area->memory = SaveProcessMemoryGlobals();
    area->dataRefNum = gDataFile.currentRefNum;
    area->dataSegment = gDataFile.currentSegment;
    area->dataPosition = 0;
    if (gDataFile.currentRefNum > 0) {
        int32_t position = 0;
        if (TbFileGetPosition(gDataFile.currentRefNum, &position) == noErr)
            area->dataPosition = position;
    }
    area->resFile = TbResFileGetCurrent();
    area->pseudoFile = PseudoCurrentRef();
    area->pseudoError = PseudoResError();

    entry.savedGlobals.taskUser = gSwitched.taskUser;
    entry.savedGlobals.variableArea = gSwitched.variableArea;
    entry.savedGlobals.codePosition = gSwitched.codePosition;

    area->slots.resize(gSlots.size());
    for (size_t i = 0; i < gSlots.size(); ++i) {
        std::vector<unsigned char>& copy = area->slots[i];
        if (copy.size() != gSlots[i].size)
            copy.assign(gSlots[i].size == 0 ? 1 : gSlots[i].size, 0);
        if (gSlots[i].save)
            gSlots[i].save(copy.data());
    }
}

void RestoreProcessGlobals(const ProcessEntry& entry)
{
    ProcessGlobalsArea* area = AreaOf(entry);
    if (area) {
        gSwitched = area->values;
        // The resource files first: switching them touches error words restored below.
        if (area->resFile != kTbResNoFile && area->resFile != TbResFileGetCurrent())
            SwitchResFile(area->resFile);
        SetPseudoCurrent(area->pseudoFile);
        SetPseudoResError(area->pseudoError);
        if (area->port != TbPortCurrent())
            TbPortSetCurrent(area->port);
        gDataFile.currentRefNum = area->dataRefNum;
        gDataFile.currentSegment = int16_t(area->dataSegment);
        if (area->dataRefNum > 0)
            TbFileSetPosition(area->dataRefNum, kTbFromStart, area->dataPosition);
        gDataFile.engineLastError = area->engineLastError;
        Sched().eventWait = area->eventWait;
        RestoreProcessMemoryGlobals(area->memory);
        for (size_t i = 0; i < gSlots.size() && i < area->slots.size(); ++i)
            if (!area->slots[i].empty() && gSlots[i].restore)
                gSlots[i].restore(area->slots[i].data());
    }
    // The entry's own fields are the reference: the table clears the code position of
    // a new process after its first slice.
    gSwitched.taskUser = entry.savedGlobals.taskUser;
    gSwitched.variableArea = entry.savedGlobals.variableArea;
    gSwitched.codePosition = entry.savedGlobals.codePosition;
}

void ClearCurrentProcessGlobals()
{
    gSwitched.taskUser = nullptr;
    gSwitched.perTableArray = nullptr;
}

void SelectHomeResourceFile()
{
    int16_t toolboxFile = gServices.HomeToolboxResFile ? gServices.HomeToolboxResFile() : ApplicationResFileRef();
    if (toolboxFile != kTbResNoFile && toolboxFile != TbResFileGetCurrent())
        SwitchResFile(toolboxFile);
    int16_t pseudoFile = 0;
    if (gServices.HomePseudoResFile)
        pseudoFile = gServices.HomePseudoResFile();
    else if (CPseudoResFile* structure = PseudoStructureResFile())
        pseudoFile = structure->RefNum();
    if (pseudoFile != 0)
        SetPseudoCurrent(pseudoFile);
}

void FreeProcessGlobals(ProcessEntry& entry)
{
    ProcessGlobalsArea* area = AreaOf(entry);
    if (!area)
        return;
    FreeSlotCopies(*area);
    delete area;
    entry.savedGlobals.more = nullptr;
}

void FreeAllProcessGlobals()
{
    for (int16_t n = 1; n <= ProcessCount(); ++n)
        FreeProcessGlobals(*ProcessEntryOf(n));
}

uint32_t ResourceFileSwitchCount()
{
    return gResFileSwitches;
}

void* SavedSlotCopy(int16_t n, int slot)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    ProcessGlobalsArea* area = e ? AreaOf(*e) : nullptr;
    if (!area || slot < 0 || size_t(slot) >= area->slots.size() || area->slots[size_t(slot)].empty())
        return nullptr;
    return area->slots[size_t(slot)].data();
}

void ClearSavedErrors(int16_t n)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    ProcessGlobalsArea* area = e ? AreaOf(*e) : nullptr;
    if (!area)
        return;
    area->values.recordLoadStatus = 0;
    area->engineLastError = 0;
    area->values.successFlag = 0;
    area->values.engineStatusFlag = 0;
    area->values.languageError = 0;
    area->memory.lastError = 0;
}

void EnterWindowOwnerContext(WindowOwnerContext& save, void* window)
{
    EnterProcessContext(save, gServices.WindowOwner ? gServices.WindowOwner(window) : 0);
}

void EnterProcessContext(WindowOwnerContext& save, int16_t owner)
{
    save.taskUser = gSwitched.taskUser;
    save.engineLastError = gDataFile.engineLastError;
    save.compiledModule = gSwitched.compiledModule;
    save.perTableArray = gSwitched.perTableArray;
    save.entryNumber = Sched().current;
    const ProcessEntry* e = ProcessEntryOf(owner);
    // Without a live owner, or when the owner is running already, the live globals
    // are the right ones (its saved area is older than them).
    save.entered = e && e->alive && owner != Sched().current;
    if (!save.entered)
        return;
    Sched().current = owner;
    gSwitched.taskUser = e->savedGlobals.taskUser;
    if (ProcessGlobalsArea* area = AreaOf(*e)) {
        gDataFile.engineLastError = area->engineLastError;
        gSwitched.compiledModule = area->values.compiledModule;
        gSwitched.perTableArray = area->values.perTableArray;
    }
}

void LeaveWindowOwnerContext(const WindowOwnerContext& save)
{
    if (save.entered) {
        if (ProcessEntry* e = ProcessEntryOf(Sched().current)) {
            e->savedGlobals.taskUser = gSwitched.taskUser;
            if (ProcessGlobalsArea* area = AreaOf(*e)) {
                area->values.taskUser = gSwitched.taskUser;
                area->engineLastError = gDataFile.engineLastError;
                area->values.compiledModule = gSwitched.compiledModule;
                area->values.perTableArray = gSwitched.perTableArray;
            }
        }
    }
    gSwitched.taskUser = save.taskUser;
    gDataFile.engineLastError = save.engineLastError;
    gSwitched.compiledModule = save.compiledModule;
    gSwitched.perTableArray = save.perTableArray;
    Sched().current = save.entryNumber;
}

void InstallProcessGlobals()
{
    SchedulerHooks& hooks = TheSchedulerHooks();
    hooks.saveGlobals = SaveHook;
    hooks.restoreGlobals = RestoreHook;
    hooks.clearCurrentProcessGlobals = ClearCurrentProcessGlobals;
    hooks.selectHomeResourceFile = SelectHomeResourceFile;
    hooks.freeSavedGlobals = FreeProcessGlobals;
}
