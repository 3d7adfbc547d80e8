// The design-window registry and the per-user window layout.
#include "app/DesignWindowRegistry.h"

#include "app/GlobalInit.h"
#include "app/OwnWindows.h"
#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/VSecurityManager.h"
#include "app/services/ExplorerServices.h"
#include "app/services/MenuBarServices.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

struct RegistryState {
    std::vector<Handle> records;
    std::map<TbWindow*, Handle> windows;
};

// Never destroyed: the records stay reachable after exit begins, until released.
RegistryState& State()
{
    static RegistryState* s = new RegistryState;
    return *s;
}

// Compares handle values only and never looks inside the record, so a stale or null handle can be
// passed here and simply answers false.
bool Registered(Handle record)
{
    const auto& r = State().records;
    return record && std::find(r.begin(), r.end(), record) != r.end();
}

// These types form the trailing group that NewDesignWindowRecord inserts in front of.
bool StaysLast(uint8_t type) { return type == 4 || type == 6 || type == 7; }

} // namespace

int32_t DesignWindowRecordSize(uint8_t type)
{
    switch (type) {
    case 0: return 300;
    case 1:
    case 2: return 240;
    case 4: return 432;
    case 5: return 408;
    case 7: return 270;
    case 10:
    case 11: return 228;
    default: return 4; // the type and the object number
    }
}

Handle NewDesignWindowRecord(uint8_t type)
{
    const int32_t size = DesignWindowRecordSize(type);
    Handle h = TbHandleNew(size);
    if (!h)
        return nullptr;
    // The zero fill comes before the type byte is set, so a new record shows object number 0 until
    // SetDesignWindowObject is called.
    std::memset(*h, 0, size_t(size));
    reinterpret_cast<uint8_t*>(*h)[0] = type;
    auto& records = State().records;
    // Before the trailing records of types 4, 6 and 7 (at most three of them).
    size_t at = records.size();
    // With records of types 1, 4, 6 a new one goes to index 1, between types 1 and 4. This holds
    // for a new record of type 4, 6 or 7 too. The insertion shifts what follows, so an index
    // obtained earlier from FindDesignWindow may then name another record.
    for (int i = 0; i < 3 && at > 0 && StaysLast(DesignWindowType(records[at - 1])); ++i)
        --at;
    records.insert(records.begin() + std::ptrdiff_t(at), h);
    return h;
}

uint8_t DesignWindowType(Handle record)
{
    // 0xFF stands for no readable type; FindDesignWindow and the layout both pass over it.
    return record && *record && TbHandleGetSize(record) >= 1 ? reinterpret_cast<uint8_t*>(*record)[0] : 0xFF;
}

int16_t DesignWindowObject(Handle record)
{
    int16_t object = 0;
    if (record && *record && TbHandleGetSize(record) >= 4)
        std::memcpy(&object, reinterpret_cast<uint8_t*>(*record) + 2, 2);
    return object;
}

void SetDesignWindowObject(Handle record, int16_t object)
{
    if (record && *record && TbHandleGetSize(record) >= 4)
        std::memcpy(reinterpret_cast<uint8_t*>(*record) + 2, &object, 2);
}

bool UnregisterDesignWindow(Handle record)
{
    auto& s = State();
    auto it = std::find(s.records.begin(), s.records.end(), record);
    if (!record || it == s.records.end())
        return false;
    s.records.erase(it);
    // Every window tied to the record loses its tie before the handle is freed. A tie left behind
    // could match a later record that happens to get the same handle value.
    for (auto w = s.windows.begin(); w != s.windows.end();)
        w = w->second == record ? s.windows.erase(w) : std::next(w);
    TbHandleDispose(record);
    RefreshWindowsMenu();
    return true;
}

int16_t FindDesignWindow(int16_t object, uint32_t typeMask)
{
    const auto& records = State().records;
    for (size_t i = records.size(); i > 0; --i) {
        const uint8_t type = DesignWindowType(records[i - 1]);
        // The bound on the type keeps the shift within the 32 bits of the mask. Mask 6, for
        // example, accepts types 1 and 2.
        if (type < 32 && (typeMask >> type & 1) && DesignWindowObject(records[i - 1]) == object)
            return int16_t(i);
    }
    return 0;
}

void AttachDesignWindow(TbWindow* window, Handle record)
{
    // A null window or an unregistered record is ignored; attaching a window again replaces its
    // earlier record.
    if (window && Registered(record))
        State().windows[window] = record;
}

Handle FindDesignWindowRecord(TbWindow* window)
{
    auto& s = State();
    auto it = s.windows.find(window);
    if (it == s.windows.end())
        return nullptr;
    // Ties are cleaned up on lookup: when the window is no longer listed or its record is gone,
    // the entry is dropped here, so a lookup can change the map.
    if (!Registered(it->second) || !TbWindowIsListed(window)) {
        s.windows.erase(it);
        return nullptr;
    }
    return it->second;
}

TbWindow* DesignWindowOfRecord(Handle record)
{
    if (!Registered(record))
        return nullptr;
    for (const auto& [window, attached] : State().windows)
        if (attached == record && TbWindowIsListed(window))
            return window;
    return nullptr;
}

const std::vector<Handle>& DesignWindowRecords() { return State().records; }

void ClearDesignWindowRegistry()
{
    auto& s = State();
    // Unlike UnregisterDesignWindow, this leaves the window menu as it is.
    for (Handle h : s.records)
        TbHandleDispose(h);
    s.records.clear();
    s.windows.clear();
}

void RefreshWindowsMenu()
{
    if (TheMenuBarServices().rebuildWindowsMenu)
        TheMenuBarServices().rebuildWindowsMenu();
    const int16_t process = CurrentProcessNumber();
    // The bar is made current only when the running process is the one whose bar is on show, so a
    // background process does not replace it.
    if (process == Sched().shownMenuBarProcess)
        if (V7QMenuBar* bar = GetProcessMenuBar(process))
            bar->MakeCurrent();
}

OSErr SaveDesignWindowsLayout()
{
    // Without a security manager the layout is kept under user 1.
    return SaveDesignWindowsLayoutForUser(TheSecurityManager() ? TheSecurityManager()->CurrentUserNumber() : 1);
}

OSErr SaveDesignWindowsLayoutForUser(int16_t user)
{
    ExplorerServices& explorer = TheExplorerServices();
    explorer.StoreStructureWindowSettings();
    // The first two bytes are reserved for the count, which is known only after the last entry and
    // is copied in at the end. Two windows and the explorer give count 3 and 2 + 3 x 4 = 14 bytes.
    std::vector<uint8_t> bytes(2, 0);
    int16_t count = 0;
    auto add = [&](uint8_t type, int16_t object) {
        bytes.push_back(type);
        bytes.push_back(0);
        const size_t at = bytes.size();
        bytes.resize(at + 2);
        std::memcpy(bytes.data() + at, &object, 2);
        ++count;
    };
    if (explorer.ReopenDesignWindows()) {
        for (TbWindow* w = TbWindowGetFirst(); w; w = w->next) {
            Handle record = FindDesignWindowRecord(w);
            if (!record)
                continue;
            const uint8_t type = DesignWindowType(record);
            // A window of type 0 to 2 with object number 0 is first offered to the explorer, and
            // is left out when that answers false. Types 3 to 7 are stored without asking, and
            // higher ones are skipped.
            if (type <= 2) {
                if (DesignWindowObject(record) == 0 && !explorer.OfferUnsavedDesignWindow(record))
                    continue;
            } else if (type > 7) {
                continue;
            }
            // The object number is read again here, so one given to the record during the offer is
            // the one stored.
            add(type, DesignWindowObject(record));
        }
    }
    // The explorer's entry does not depend on ReopenDesignWindows: it can be the only one in the
    // layout.
    if (explorer.ExplorerWindowOpen())
        add(9, -1);
    std::memcpy(bytes.data(), &count, 2);
    DeleteResourceData(kWindowLayoutType, user, true);
    // With nothing open a two-byte resource with count 0 is still written, which reads back as an
    // empty list.
    return WriteResourceData(kWindowLayoutType, user, bytes.data(), int32_t(bytes.size()), true);
}

std::vector<DesignWindowLayoutEntry> ReadDesignWindowsLayout(int16_t user)
{
    std::vector<DesignWindowLayoutEntry> entries;
    Handle copy = nullptr;
    if (GetResourceCopy(kWindowLayoutType, user, &copy, true) != noErr || !copy)
        return entries;
    const int32_t size = TbHandleGetSize(copy);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*copy);
    int16_t count = 0;
    if (p && size >= 2) {
        std::memcpy(&count, p, 2);
        // The whole list must fit before any entry is read: count 3 needs 14 bytes, and a shorter
        // resource gives no entries at all. Extra bytes at the end are ignored.
        if (count >= 0 && 2 + int32_t(count) * 4 <= size)
            for (int16_t i = 0; i < count; ++i) {
                int16_t object = 0;
                // Entry 1, the second, has its type at byte 6 and its object number at byte 8.
                std::memcpy(&object, p + 2 + i * 4 + 2, 2);
                entries.push_back({ int8_t(p[2 + i * 4]), object });
            }
    }
    TbHandleDispose(copy);
    return entries;
}

int32_t BumpStructureCounter()
{
    int32_t counter = 0;
    // A failed read restarts from 0, so the first call for a structure answers 1.
    if (ReadResourceData(kStructureCounterType, 0, &counter, 4, true) != noErr)
        counter = 0;
    ++counter;
    WriteResourceData(kStructureCounterType, 0, &counter, 4, true);
    return counter;
}

void StartDesignWindowRegistry()
{
    // The registry outlives a session, so it is emptied before a new one starts.
    ClearDesignWindowRegistry();
    CreateOwnWindowRegistries();
}

void InstallDesignWindowRegistry() { GlobalInitHooksInUse().startDesignWindowRegistry = StartDesignWindowRegistry; }
