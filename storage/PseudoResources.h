// The flat resource calls over the own resource files. Each leaves its result in the
// resource error word (PseudoResError); a file or handle that cannot be found gives the
// call's empty answer (0, null, false, "????", or "!!!!" with -10,000) and -3, -4 or -5.
// "Current" calls fail with -4 when no file is current unless noted. A handle argument
// is looked up with the manager's FindFileOfHandle (-3 when it is not a resource).
#pragma once

#include "storage/CPseudoResFile.h"
#include "storage/CPseudoResManager.h"

int16_t PseudoOpenResFile(const TbFileSpec& spec, bool readOnly);
// Opens for reading and writing; -1 in the low 16 bits when the path is invalid.
int16_t PseudoOpenResFileByPath(const char* path);
// The reference number, also when the file existed (-48 in the error word when it
// could not be opened instead; the object then stays closed until PseudoCloseResFile).
int16_t PseudoCreateResFile(const TbFileSpec& spec, OSType creator, OSType type);
int16_t PseudoCreateResFileByPath(const char* path, OSType type, OSType creator);
int16_t PseudoOpenOldResFile(const TbFileSpec& spec);
// Closes and destroys the file object.
OSErr PseudoCloseResFile(int16_t refNum, bool update);
OSErr PseudoUpdateResFile(int16_t refNum);
OSErr PseudoWriteChangedResources(int16_t refNum);
OSErr PseudoUseResFile(int16_t refNum);
int16_t PseudoCurResFile();
bool PseudoIsResFileNative(int16_t refNum);
bool PseudoIsResFileWritable(int16_t refNum);
void PseudoSetStructureResFile(CPseudoResFile* file);

Handle PseudoGetResource(ResType type, int16_t id, bool includeProtected);
Handle PseudoGet1Resource(ResType type, int16_t id);
Handle PseudoGet1IndResource(ResType type, int16_t index);
Handle PseudoGetLoadedHandle(ResType type, int16_t id);
OSErr PseudoAddResource(Handle data, ResType type, int16_t id);
OSErr PseudoAddResourceNow(Handle data, ResType type, int16_t id);
OSErr PseudoWriteResource(const void* bytes, int32_t length, ResType type, int16_t id, uint32_t time);
OSErr PseudoChangedResource(Handle data);
OSErr PseudoRemoveResource(Handle data);
OSErr PseudoRemoveResourceByID(ResType type, int16_t id, bool includeProtected);
OSErr PseudoDropResource(ResType type, int16_t id);
OSErr PseudoGetResInfo(Handle data, int16_t* id, ResType* type);
// Reference number, 1-based type and entry indexes of the file holding the handle.
OSErr PseudoHomeResFile(Handle data, int16_t* refNum, int16_t* typeIndex, int16_t* entryIndex);
int32_t PseudoGetResourceSize(ResType type, int16_t id);
uint32_t PseudoGetModTime(ResType type, int16_t id, bool includeProtected);
uint32_t PseudoGetModTimeOfHandle(Handle data);
int16_t PseudoCount1Types();
ResType PseudoGet1IndType(int16_t index);
int16_t PseudoCount1Resources(ResType type, bool includeProtected);
int16_t PseudoUnique1ID(ResType type);
bool PseudoGet1IndProtected(ResType type, int16_t index, int16_t* id);
int16_t PseudoGetIDByName(ResType type, ConstStringPtr name, bool idOnly);
// Whether two resource names are the same name, as the look-up by name compares them
// (ASCII letters without their case).
bool PseudoSameResName(ConstStringPtr a, ConstStringPtr b);
// `out` is a 256-byte Pascal string.
OSErr PseudoGetResName(ResType type, int16_t id, StringPtr out);
OSErr PseudoSetResName(ResType type, int16_t id, ConstStringPtr name);
Handle PseudoGet1NamesOfType(ResType type);
OSErr PseudoLockResource(Handle data);
OSErr PseudoUnlockResource(Handle data);
OSErr PseudoSetResourcePurgeFlag(Handle data);
OSErr PseudoClearResourcePurgeFlag(Handle data);
OSErr PseudoDetachResource(Handle data);
OSErr PseudoResourceOperation(Handle data, int16_t code);
OSErr PseudoProtectResource(Handle data);
OSErr PseudoSetResourceProtection(Handle data, bool secondKey);
OSErr PseudoUnprotectResource(Handle data);
bool PseudoIsProtected(Handle data);
bool PseudoGetProtection(Handle data, bool* secondKey);
bool PseudoIsPurgeableWhenReleased(Handle data);
OSErr PseudoLoadResource(Handle data);
// Returns the previous value.
bool PseudoSetResLoad(bool on);
Handle PseudoListResources(int16_t refNum);
Handle PseudoFindDuplicateIDs(int16_t refNum, PseudoResProgress progress, void* context);
bool PseudoVerify1ResFile(PseudoResProgress progress, void* context);
OSErr PseudoGetResFileStatistics(int16_t refNum, int32_t* used, int32_t* overhead, int32_t* end);
int32_t PseudoGetChangeCount(ResType type, int16_t id);
// Frees purgeable loaded resource data for a memory shortfall; the bytes freed. The
// memory-shortage handler's storage step, also known as PseudoPurgeResources.
int32_t PseudoPurgeMemory(int32_t bytes);
int32_t PseudoPurgeResources(int32_t bytes);
