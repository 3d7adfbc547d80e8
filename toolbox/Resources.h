// Resource files of the toolbox layer: open files in a search chain with a current
// file, resources named by type and 16-bit id (and optionally a name), their data in
// handles. The bytes of a file are described in toolbox/ResourceFork.h.
//
// Model:
// - An open file has a 16-bit reference number. Open files form a chain, newest first.
//   Opening (or creating and opening) makes the file current. The chain calls search
//   from the current file towards the older ones; the "FromCurrentFile" and
//   "InCurrentFile" calls look in the current file alone. Closing the current file
//   makes the next older file current (the newest one when it was the oldest).
// - Opening a file that is already open answers its reference number again (and
//   makes it current); it is closed once every open has been closed.
// - A resource's data lives in a handle that the layer owns: bit 5 (resource) of the
//   handle's state is set. Release frees it; detach and remove hand it to the caller
//   as an ordinary handle. Closing a file frees the handles it still owns.
// - TbResLoadSet(false) makes the getters consult the map only: a resource that is
//   not loaded yet comes back as an empty (size 0) handle; TbResourceLoad, or a get
//   with loading on, fills it. A handle whose block was purged is refilled the same
//   way.
// - Changes (add, remove, mark changed, set info, set attributes) are kept in memory
//   and written by TbResFileUpdate, by TbResFileClose, or for one resource's data by
//   TbResourceWrite (which takes that data as it is now). A file is always written
//   whole, through a temporary file that replaces it only once complete.
// - The swap routine of a file (TbResFileSetSwapRoutine) is called with the
//   resource's type, data, size and a to-host flag: 1 right after data is read from
//   the file, 0 on a copy of the data about to be written. Without one, data is
//   handed over exactly as stored.
// - After every call TbResErrorGet gives 0 or one of the codes below; a getter that
//   misses answers null.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

enum : OSErr {
    kResErrBadFile = -1,         // the file breaks the resource file layout
    kResErrNotResource = -3,     // the handle is not a resource
    kResErrNoSuchFile = -4,      // no open resource file has that number (or none is current)
    kResErrNotFound = -5,        // no such resource
    kResErrIO = -36,             // the file could not be read or written
    kResErrDiskFull = -34,       // no room on the disk, or more than the layout can hold
    kResErrFileNotFound = -43,   // opening a file that does not exist
    kResErrExists = -48,         // creating a file that exists, or adding a type and id that exist
    kResErrParam = -50,          // a null or foreign handle handed to add
    kResErrWritePermission = -61, // changing a file opened read-only
    kResErrMemory = -108,        // not enough memory
};

// Attribute bits of a resource.
enum : uint8_t {
    kResAttrChanged = 0x02,   // to be written; never stored in a file
    kResAttrPreload = 0x04,
    kResAttrProtected = 0x08,
    kResAttrLocked = 0x10,    // its handle is locked when loaded
    kResAttrPurgeable = 0x20, // its handle is purgeable when loaded (and not changed)
};

// Open permissions.
enum : int8_t {
    kTbResPermRead = 1,
    kTbResPermReadWrite = 3,
    // Read only, a file of the program's own that installers replace and never rewrite
    // in place: its bytes are mapped, not copied, so that only the resources used come
    // into memory (the international tables alone are 750 KB).
    kTbResPermShipped = 5,
};

constexpr int16_t kTbResNoFile = -1;

// Called on each load (toHost 1) and each write (toHost 0) of a resource's data;
// answers 1 when it converted the data.
using TbResSwapProc = uint8_t (*)(ResType type, void* data, int32_t size, uint8_t toHost);

// Files. `path` is a file path (the Pascal form holds its bytes as they are).
// Open answers the reference number, or -1 (bad file, missing file -43). Read-write
// falls back to read-only when the file cannot be written.
int16_t TbResFileOpenByName(ConstStringPtr path, int8_t permission = kTbResPermReadWrite);
int16_t TbResFileOpenByName(const std::string& path, int8_t permission = kTbResPermReadWrite);
// Creates an empty resource file (-48 when a non-empty file is there; an empty file
// is made a resource file). It is not opened.
void TbResFileCreateByName(ConstStringPtr path);
void TbResFileCreateByName(const std::string& path);
// The same by file specification (the file's creator, type and script are not
// kept: the file's name tells what it is). Errors of the file specification are the files'.
struct TbFileSpec;
int16_t TbResFileOpen(const TbFileSpec* spec, int8_t permission = kTbResPermReadWrite);
void TbResFileCreate(const TbFileSpec* spec, OSType creator, OSType fileType, int16_t script);
// Writes the changes and closes. When the write fails the file is closed anyway (the
// file on disk stays as it was) and the error is reported.
void TbResFileClose(int16_t refNum);
void TbResFileUpdate(int16_t refNum);
// Closes every open file (end of the layer, and tests).
void TbResFileCloseAll();
int16_t TbResFileGetCurrent();
void TbResFileSetCurrent(int16_t refNum);
// Answers the previous routine.
TbResSwapProc TbResFileSetSwapRoutine(int16_t refNum, TbResSwapProc proc);
void TbResLoadSet(bool load);

// Getters (null when not found).
Handle TbResourceGet(ResType type, int16_t id);
Handle TbResourceGetFromCurrentFile(ResType type, int16_t id);
// `index` from 1.
Handle TbResourceGetIndexed(ResType type, int16_t index);
Handle TbResourceGetIndexedFromCurrentFile(ResType type, int16_t index);
Handle TbResourceGetByName(ResType type, ConstStringPtr name);
Handle TbResourceGetByNameFromCurrentFile(ResType type, ConstStringPtr name);

// What a resource handle is. Null outputs are skipped; `name` is a 256-byte buffer.
void TbResourceGetInfo(Handle h, int16_t* id, ResType* type, StringPtr name);
// A new id and name (null keeps the name; an empty one removes it); -48 when
// another resource of the type in that file has the id.
void TbResourceSetInfo(Handle h, int16_t id, ConstStringPtr name);
uint8_t TbResourceGetAttributes(Handle h);
void TbResourceSetAttributes(Handle h, uint8_t attributes);
// The reference number of the file the resource belongs to; -1 when none.
int16_t TbResourceHomeFile(Handle h);
// The size of the resource's data: its handle's size when loaded, else the stored
// size; -1 when not a resource.
int32_t TbResourceGetSize(Handle h);

// Changes. Add makes an ordinary handle a resource of the current file, marked
// changed; a null or empty name gives no name.
void TbResourceAdd(Handle h, ResType type, int16_t id, ConstStringPtr name);
void TbResourceRemove(Handle h);
void TbResourceDetach(Handle h);
void TbResourceMarkChanged(Handle h);
void TbResourceWrite(Handle h);
void TbResourceLoad(Handle h);
// A changed resource stays loaded until it is written.
void TbResourceRelease(Handle h);

// Counts and ids (counts are capped at 32767).
int16_t TbResourceCount(ResType type);
int16_t TbResourceCountInCurrentFile(ResType type);
int16_t TbResourceCountTypes();
int16_t TbResourceCountTypesInCurrentFile();
// `index` from 1; 0 when out of range.
ResType TbResourceGetIndexedType(int16_t index);
ResType TbResourceGetIndexedTypeInAllFiles(int16_t index);
// The smallest id from 128 up that no resource of the type uses (then from 1 up).
int16_t TbResourceUniqueId(ResType type);
int16_t TbResourceUniqueIdInCurrentFile(ResType type);

OSErr TbResErrorGet();

// Item `item` (from 1) of the 'STR#' list `listId` through the chain, as a Pascal
// string in `out` (256 bytes); empty when there is no such list or item.
void TbStringListGetItem(StringPtr out, int16_t listId, int16_t item);
// The items of a 'STR#' list of the chain; -1 when there is no such list.
int16_t TbStringListCount(int16_t listId);
// Pattern `item` (from 1) of the 'PAT#' list `listId`: 8 bytes; zeros when missing.
void TbPatternListGetItem(uint8_t out[8], int16_t listId, int16_t item);
// The patterns a 'PAT#' list of the chain holds (cut to its size); -1 when missing.
int16_t TbPatternListCount(int16_t listId);
// The 'PICT' resource `id` through the chain.
Handle TbPictureLoad(int16_t id);
