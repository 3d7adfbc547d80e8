// Small values kept as resources, either in the open structure (through the design
// storage, framework/services/StorageServices.h) or in the user's shared resource file (the
// preferences resource file). Most callers pass a negative id for the structure and
// a non-negative one for the shared file. Data is copied raw: no byte-order
// conversion happens here.
//
// The shared file is "7QV6Prf.RSR" in the user's settings folder, made on first use
// (mode 0600) and kept open while it has users. Its reference number is -1 while it
// is closed.
//
// Result codes: 0 success; -1 no store (no structure open, or the shared file could
// not be opened); -2 no such resource; -3 the resource is shorter than asked. Errors
// of the resource layer on writing are returned as they are.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

enum : OSErr {
    kResourceDataNoStore = -1,
    kResourceDataMissing = -2,
    kResourceDataTooShort = -3,
};

inline constexpr const char* kSharedResourceFileName = "7QV6Prf.RSR";

// The shared file's path; empty restores the default. Only while it is closed.
void SetSharedResourceFilePath(const std::string& path);
std::string SharedResourceFilePath();

// Opens the file on first use (read-write) and counts users; false when it cannot
// be opened. The current resource file is the same before and after.
bool OpenSharedResourceFile();
// Releases one use; the last one closes the file.
bool CloseSharedResourceFile();
// -1 while closed.
int16_t SharedResourceFileRef();
int32_t SharedResourceFileUsers();

OSErr ReadResourceData(ResType type, int16_t id, void* buffer, int32_t length, bool inStructure);
// The whole resource duplicated into a new handle for the caller.
OSErr GetResourceCopy(ResType type, int16_t id, Handle* copy, bool inStructure);
OSErr WriteResourceData(ResType type, int16_t id, const void* buffer, int32_t length, bool inStructure);
// How many writes of this file have failed since the program started; a caller that
// writes many settings compares it before and after to tell the user once.
int32_t ResourceDataWriteFailures();
void DeleteResourceData(ResType type, int16_t id, bool inStructure);
// The handle's whole contents, locked while they are written.
OSErr WriteResourceHandle(ResType type, int16_t id, Handle h, bool inStructure);

// A negative id means the structure. On any failure the reads give the default.
int32_t ReadResourceLong(ResType type, int16_t id, int32_t defaultValue);
int16_t ReadResourceShort(ResType type, int16_t id, int16_t defaultValue);
uint8_t ReadResourceByte(ResType type, int16_t id, uint8_t defaultValue);
OSErr WriteResourceLong(ResType type, int16_t id, int32_t value);
OSErr WriteResourceShort(ResType type, int16_t id, int16_t value);
OSErr WriteResourceByte(ResType type, int16_t id, uint8_t value);
// The length byte, then length + 1 bytes; on failure the string is empty.
OSErr ReadResourcePString(ResType type, int16_t id, StringPtr text);
OSErr WriteResourcePString(ResType type, int16_t id, ConstStringPtr text);

// A window rectangle (8 bytes) kept per user in the structure, under the id minus
// the current user's number (user 0 counts as 1, a negative number as its opposite).
// Reading falls back to the application's default window rectangle.
void ReadUserRect(ResType type, TbRect* rect);
// The same without the fallback: false when the user has none stored.
bool ReadStoredUserRect(ResType type, TbRect* rect);
// Stores the window's rectangle (its content in global coordinates).
struct TbWindow;
OSErr WriteUserRect(ResType type, const TbWindow* window);
OSErr WriteUserRect(ResType type, const TbRect& rect);
