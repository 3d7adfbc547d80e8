// What the end of a process asks of the layers above the shell: plug-ins, the
// debugger, printing, documents and the engine's tables, record locks and
// transactions. Each entry may be null: that part then holds nothing to give back.
// The engine fills the table entries it owns when it starts.
#pragma once

#include <cstdint>

struct ProcessEndServices {
    // Plug-in area windows of the process are closed, with their closing notice.
    void (*closeExternalWindows)(int16_t process) = nullptr;
    // Every plug-in is told (selector -4) that the process ends.
    void (*notifyPluginsEnding)(int16_t process) = nullptr;
    void (*endDebugging)(int16_t process) = nullptr;
    // New records not yet stored give their numbers back; per-table process lists.
    void (*forgetPendingNewRecords)(int16_t process) = nullptr;
    void (*removeFromTableLists)(int16_t process) = nullptr;
    void (*abortPrintJob)(int16_t process) = nullptr;
    // The transaction state of the process, and its cancellation.
    bool (*inTransaction)(int16_t process) = nullptr;
    void (*cancelTransaction)(int16_t process) = nullptr;
    // Open documents of the process are closed.
    void (*closeDocuments)(int16_t process) = nullptr;
    // The structure's menu bars the process holds loaded are given back.
    void (*releaseMenuBars)(int16_t process) = nullptr;
    // Cached handles, current records, selections and the record locks of every table
    // (a lock page left all free is freed).
    void (*releaseTableState)(int16_t process) = nullptr;
    void (*releaseRecordLocks)(int16_t process) = nullptr;
    // The process's progress window object goes (its display closed).
    void (*closeProgress)(int16_t process) = nullptr;
};

ProcessEndServices& TheProcessEndServices();
