// Per-process globals. Much of the program's state is plain globals (the current
// per-process record, the current table contexts, the last errors, the current
// resource files and drawing port, the data-file position, the interpreter's place
// in the running method). Every language process needs its own values, so one set of
// globals is kept and its contents are swapped at every switch: when a process gives
// up the processor they are copied into an area of its process entry, and copied
// back before it runs again.
//
// - The fixed set is the table below (SwitchedGlobals plus the globals that other
//   modules own: port, errors, data file, resource files, the event wait).
// - Any later subsystem adds its own globals as a slot: a save, a restore and a free
//   routine over a copy of a fixed size. Slots are saved and restored with the table
//   at every switch, and freed when the process's entry is freed (its end, a kill, a
//   reset of the table).
// - The main fiber has no saved area: after every slice the current record and the
//   per-table array are cleared and the home resource file is made current.
// - The copies live only in memory: pointer fields keep native width.
#pragma once

#include "app/ProcessTable.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

// The switched globals that no other module keeps (yet). Their owners use them
// through Switched(); a module that moves one into its own storage registers a slot
// for it instead.
struct SwitchedGlobals {
    void* taskUser = nullptr;       // the current per-process record (taskuser)
    void** perTableArray = nullptr; // the current process's per-table records
    int16_t recordLoadStatus = 0;   // status of the engine's last record load
    uint8_t successFlag = 0;        // set by commands and engine operations
    uint8_t engineStatusFlag = 0;   // set by saves, deletions and index updates
    int16_t languageError = 0;      // error number of the running method
    void* currentWindow = nullptr;  // the process's current form or dialog window
    int16_t runtimeStatus = 0;      // kept around handler calls
    int16_t printArea = 0;          // current print job or plug-in area
    int16_t compiledModule = 0;     // compiled-code unit in use
    int16_t codeKind = 0;           // interpreted or compiled, and of which kind
    void* compiledContext = nullptr;
    void* codeBuffer = nullptr;     // the buffer of the method being run
    int32_t codePosition = 0;       // the interpreter's position in codeBuffer
    int16_t compiledMode = 0;
    // What compiled code and the runtime exchange through the table of externals.
    int16_t exchangeWordA = 0;
    void* exchangePointer = nullptr;
    int16_t exchangeWordB = 0;
    int32_t exchangeLongA = 0;
    int32_t exchangeLongB = 0;
    Handle exchangeHandle = nullptr;
    int16_t runtimeStatus2 = 0;
    int16_t resultType = 0;         // type code of the current command's result
    int16_t* resultAddress = nullptr;
    void* variableArea = nullptr;   // the process's variables for compiled code
    int32_t runtimeValue = 0;
};

SwitchedGlobals& Switched();

// The copy of every switched global kept in a process entry while it is switched out.
struct ProcessGlobalsArea;

// A slot of per-process state that a subsystem adds. `size` bytes of copy are kept
// per process (zeroed when made). save copies the live globals into the copy, restore
// copies them back; free (may be empty) releases what a copy owns once its process
// has ended. A slot registered while processes exist takes effect at their next save.
struct ProcessGlobalSlot {
    const char* name = "";
    uint32_t size = 0;
    std::function<void(void* copy)> save;
    std::function<void(const void* copy)> restore;
    std::function<void(void* copy)> free;
};

// The slot's id (from 0). Registering a name again replaces that slot's routines
// (its size must not change).
int RegisterProcessGlobalSlot(const ProcessGlobalSlot& slot);
// A slot that only remembers whose copy it is, so that `atEnd` runs with the process
// number when that process's entry goes.
int RegisterProcessEndSlot(const char* name, void (*atEnd)(int16_t process));
// Forgets every slot (tests). The copies of live processes are freed first.
void ClearProcessGlobalSlots();
int ProcessGlobalSlotCount();

// Copies the globals into n's entry (its area is made at the first save).
void SaveProcessGlobals(ProcessEntry& entry);
// Copies the entry's globals back. The resource files and the port are switched only
// when they differ; a saved data-file reference puts that file's position back.
void RestoreProcessGlobals(const ProcessEntry& entry);
// The main fiber's state between slices.
void ClearCurrentProcessGlobals();
void SelectHomeResourceFile();
// Frees the entry's saved area and every slot copy in it.
void FreeProcessGlobals(ProcessEntry& entry);
// The same for every entry of the table (before the table is reset).
void FreeAllProcessGlobals();
// Switches of the current resource file made by the restores and the home selection.
uint32_t ResourceFileSwitchCount();
// The saved copy of a slot in n's entry; null when n has none (yet).
void* SavedSlotCopy(int16_t n, int slot);

// Clears the saved record-load status, engine last error, success flag, engine status
// flag, language error and resource and memory error of n; nothing for an invalid n.
void ClearSavedErrors(int16_t n);

// Toolbox callbacks that must run in the context of a window's owner process.
struct WindowOwnerContext {
    void* taskUser = nullptr;
    int32_t engineLastError = 0;
    int16_t compiledModule = 0;
    void** perTableArray = nullptr;
    int16_t entryNumber = 0;
    bool entered = false; // false: no live owner (or it runs), the current context was kept
};
void EnterWindowOwnerContext(WindowOwnerContext& save, void* window);
void LeaveWindowOwnerContext(const WindowOwnerContext& save);
// The same for a process by number (the debugger's look into another process).
void EnterProcessContext(WindowOwnerContext& save, int16_t process);

// What the switch asks of modules built later.
struct ProcessGlobalsServices {
    // The process (entry number) that owns a window; 0 when none.
    std::function<int16_t(void* window)> WindowOwner = [](void*) -> int16_t { return 0; };
    // The home resource files of the main fiber: the toolbox layer's (the
    // application's) and the own-format one (the structure's); -1 / 0 leave the
    // current file as it is.
    std::function<int16_t()> HomeToolboxResFile;
    std::function<int16_t()> HomePseudoResFile;
};
ProcessGlobalsServices& TheProcessGlobalsServices();

// Sets the scheduler's hooks for saving, restoring, clearing and freeing.
void InstallProcessGlobals();
