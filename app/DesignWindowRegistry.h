// The registry of design windows: one record per window of the design environment
// (structure window, form and method editors, toolbox editors), so that windows are
// found by the object they show, listed in the window menu, and reopened per user.
//
// A record is a zero-filled handle: byte 0 its type, the 16-bit value at offset 2 the
// number of the object it shows (host order). Records of types 4, 6 and 7 stay at the
// end: a new record goes before up to three of them.
//
// The layout of the open windows is resource 'WL7Q' of the structure numbered after
// the current user: a 16-bit count, then per window its type, a reserved byte and
// its object number; a last entry (type 9, number -1) stands for the explorer.
// 'XCXC' 0 counts structure changes.
//
// A layer window's reference value is 32 bits here and cannot hold a record, so a
// window is tied to its record with AttachDesignWindow.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct TbWindow;

inline constexpr ResType kWindowLayoutType = "WL7Q"_os;
inline constexpr ResType kStructureCounterType = "XCXC"_os;
inline constexpr const char* kDesignFormSemaphore = "zzzzz_creform";

// The size of a record of a type (at least 4, so every record holds its type and
// object number).
int32_t DesignWindowRecordSize(uint8_t type);
// A new record, registered; null when memory is short.
Handle NewDesignWindowRecord(uint8_t type);
uint8_t DesignWindowType(Handle record);
int16_t DesignWindowObject(Handle record);
void SetDesignWindowObject(Handle record, int16_t object);
// True when it was registered: freed, removed, the window menu rebuilt.
bool UnregisterDesignWindow(Handle record);
// The 1-based index of the last record whose type bit is in the mask and whose
// object number matches, else 0.
int16_t FindDesignWindow(int16_t object, uint32_t typeMask);
void AttachDesignWindow(TbWindow* window, Handle record);
// The window's record when it is registered, else null.
Handle FindDesignWindowRecord(TbWindow* window);
// The listed window attached to a registered record, else null.
TbWindow* DesignWindowOfRecord(Handle record);
const std::vector<Handle>& DesignWindowRecords();
// Frees every record (end of the session).
void ClearDesignWindowRegistry();

// Rebuilds the window-list menu and shows the current process's menu bar again.
void RefreshWindowsMenu();
// The open windows of the current user into 'WL7Q' <user> of the structure.
OSErr SaveDesignWindowsLayout();
OSErr SaveDesignWindowsLayoutForUser(int16_t user);
// The entries of a 'WL7Q' (type, object number); empty when missing or damaged.
struct DesignWindowLayoutEntry {
    int8_t type;
    int16_t object;
};
std::vector<DesignWindowLayoutEntry> ReadDesignWindowsLayout(int16_t user);
// 'XCXC' 0 plus one (made with 0 when missing); the new count.
int32_t BumpStructureCounter();

// GlobalInit step 35: the registry and the own-window registries.
void StartDesignWindowRegistry();
void InstallDesignWindowRegistry();
