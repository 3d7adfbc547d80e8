// What the process helpers need of the scheduler and the structure.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <vector>

// What the scheduler knows of a window (its process-window entry).
struct ProcessWindowInfo {
    int16_t kind = 0;
    bool flagged = false;
    bool hasFormContext = false;
    bool formContextFlagged = false;
};

// What these need of the scheduler; the defaults are one process that never waits.
struct RemainingHelperServices {
    std::function<int16_t()> CurrentProcess = []() -> int16_t { return 1; };
    std::function<void(int32_t ticks)> DelayProcess = [](int32_t) {};
    std::function<void()> YieldProcess = [] {};
    // Whether a semaphore list exists (it does once the scheduler runs).
    std::function<bool()> HaveSemaphoreList = [] { return true; };
    // The design process's number, 0 when none is set.
    std::function<int16_t()> DesignProcess = []() -> int16_t { return 0; };
    // Handles one request by its kind (2 table views, 3 field views, 4 structure,
    // 5 method or form, 6 explorer, 7 a design change for the toolbox page, its data
    // kind in the byte after the kind).
    std::function<void(int16_t kind, const uint8_t* request, int16_t value)> DispatchDesignRequest =
        [](int16_t, const uint8_t*, int16_t) {};
    // Whether the process has a window context (no UI lock without one).
    std::function<bool()> HasWindowContext = [] { return true; };
    std::function<bool()> TimeSliceOver = [] { return false; };
    std::function<bool()> Quitting = [] { return false; };
    // The windows front to back (visible ones only), and the process a window belongs
    // to (0 for none).
    std::function<std::vector<void*>()> VisibleWindows = [] { return std::vector<void*> {}; };
    std::function<int16_t(void* window)> WindowProcess = [](void*) -> int16_t { return 0; };
    // The table-flags block (null when no data file is open), the structure-changed
    // mark, and whether stamps are suppressed.
    std::function<Handle()> TableFlags = []() -> Handle { return nullptr; };
    std::function<void()> MarkStructureChanged = [] {};
    std::function<bool()> StampSuppressed = [] { return false; };
    // The subtable a field of kind 7 names (0 for other fields).
    std::function<int16_t(int16_t table, int16_t field)> SubtableOfField = [](int16_t, int16_t) -> int16_t {
        return 0;
    };
    // The data handle of a table at the top, and the data handle a parent's data
    // holds for its subtable field (null: none).
    std::function<Handle(int16_t table)> TableDataHandle = [](int16_t) -> Handle { return nullptr; };
    std::function<Handle(Handle parentData, int16_t field)> SubtableDataHandle = [](Handle, int16_t) -> Handle {
        return nullptr;
    };
    // The processes, and the slot of a process's cache of a table (null: none).
    std::function<std::vector<int16_t>()> Processes = [] { return std::vector<int16_t> { 1 }; };
    std::function<Handle*(int16_t process, int16_t table)> TableCacheSlot = [](int16_t, int16_t) -> Handle* {
        return nullptr;
    };
    // A table's name (a Pascal string).
    std::function<void(int16_t table, StringPtr name)> TableName = [](int16_t, StringPtr name) { name[0] = 0; };
    // The runtime's copy of a real of a value record (8 bytes).
    std::function<void(const uint8_t* from, uint8_t* to)> CopyReal = [](const uint8_t* from, uint8_t* to) {
        for (int i = 0; i < 8; ++i)
            to[i] = from[i];
    };
    // Users: whether the external password library is active, the name it gives, and
    // the name of the users list (each a Pascal string of up to 255 characters).
    std::function<bool()> ExternalPasswordActive = [] { return false; };
    std::function<void(StringPtr name)> ExternalUserName = [](StringPtr name) { name[0] = 0; };
    std::function<void(StringPtr name)> UsersListName = [](StringPtr name) { name[0] = 0; };
    // The process-window entry of a window; false when it has none.
    std::function<bool(void* window, ProcessWindowInfo* info)> ProcessWindowEntry =
        [](void*, ProcessWindowInfo*) { return false; };
};
RemainingHelperServices& TheRemainingHelperServices();
