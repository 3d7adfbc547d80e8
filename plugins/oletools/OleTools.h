// The OLE tools plug-in of the program ("Ole Tools", 14950): areas of forms that hold
// objects of other applications, kept in a picture or BLOB field. The object services
// it stands on do not exist on this system, so its areas say that objects are not
// available, offer no object commands, and never write the field they would be bound
// to: a stored object stays as it is, byte for byte, for a system that can show it.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int16_t kOleToolsNumber = 14950;

// The plug-in's entry: -1 initialise, -2 release, 1 the areas' routine, 2 to 6 its
// commands (insert a document, the insert dialog, delete, run a verb, the extent).
int32_t OleToolsPluginMain(int32_t selector, void* params, int32_t* globals, void* result);

// The stored object's parts as its 30-byte trailer gives them, and whether a value is
// one: larger than the trailer, with the 'OLE~' tag, and parts that add up to exactly
// the bytes before the trailer.
struct OleStoredObject {
    uint32_t pictureLength = 0;
    uint32_t storageLength = 0;
    uint32_t metafileRecordLength = 0;
    uint32_t metafileBitsLength = 0;
    uint32_t kind = 0;   // 1 normal, 2 static
};
bool ReadOleStoredObject(const uint8_t* value, size_t size, OleStoredObject& out);

// The result of the insert command when no object can be made here (the system's
// "not initialised" result).
inline constexpr int32_t kOleNotAvailable = int32_t(0x800401F0u);

// The number of areas the plug-in serves now.
size_t OleToolsAreaCount();

void InstallOleTools();
void ReleaseOleTools();
bool OleToolsInstalled();
