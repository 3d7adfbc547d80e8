// VResourceFile, the one interface through which the framework and the application
// read and write resources (typed, numbered, optionally named blocks of data),
// whatever keeps them: a toolbox resource file (VMacResFile.h), an image in memory
// (VMemResFile.h) or the resources that come with a module (VWinResFile.h). The base
// also fetches the application's texts from 'STR#' and 'STR ' resources.
//
// 'STR ' body: one Pascal string (length byte, at most 255 Mac Roman bytes).
// 'STR#' body: a 16-bit item count, then that many Pascal strings one after the
// other. The count stays big-endian in memory as in the file: the resource flipper
// has no rule for the type, so it is never converted (VArrayValue.h builds and reads
// the same block).
//
// A resource reference (the Handle the getters answer) belongs to the file that gave
// it; hand it back with ReleaseHandle, or take it over with DetachResource.
// Lookups that find nothing answer null, -1, 0, false or an empty name; none throws.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

class VArrayLong;
class VArrayString;
class VArrayValue;
class VArrayWord;
class VString;

inline constexpr ResType kStringResType = "STR "_os;
inline constexpr ResType kStringListResType = "STR#"_os;
inline constexpr ResType kTextResType = "TEXT"_os;

// Converts a resource's data in place between the big-endian form of resource files
// and the host's form (direction 1: towards the host, 0: towards the file); answers
// 1 when it converted the data.
using VResourceSwapHook = uint8_t (*)(uint8_t direction, ResType type, int32_t size, void* data);

// The per-type resource flipper of the design-object storage. Null until that
// storage installs it: resource data then stays exactly as stored.
extern VResourceSwapHook gResourceFlipper;

// Calls gResourceFlipper when there is one; 0 when nothing was converted.
uint8_t FlipResourceData(uint8_t direction, ResType type, int32_t size, void* data);

class VResourceFile : public VObject {
public:
    VResourceFile() = default;
    VResourceFile(const VResourceFile&) = delete;
    VResourceFile& operator=(const VResourceFile&) = delete;
    ~VResourceFile() override = default;

    // Id -1 chooses an unused id. Answers the id used, -1 on failure. A null name
    // gives no name.
    virtual int16_t AddResource(ResType type, int16_t id, const VString* name, const void* data, int32_t length) = 0;
    // As AddResource with the handle's bytes; the handle is disposed of and the
    // caller's variable cleared, whatever the outcome.
    virtual int16_t AddResourceHandle(Handle* handle, ResType type, int16_t id, const VString* name);
    // Removing disposes of the resource's data handle.
    virtual bool RemoveResourceHandle(Handle h) = 0;
    virtual bool RemoveResource(ResType type, int16_t id) = 0;
    virtual bool RemoveNamedResource(ResType type, const VString& name) = 0;
    // The out flag (may be null) tells whether the reference is a module record (1)
    // or a memory handle (0).
    virtual Handle GetNamedResourceC(ResType type, const char* name, uint8_t* isRecord) = 0;
    virtual Handle GetNamedResourceP(ResType type, ConstStringPtr name, uint8_t* isRecord) = 0;
    // A name whose text is a decimal number is taken as the id.
    virtual Handle GetNamedResource(ResType type, const VString& name, uint8_t* isRecord) = 0;
    virtual Handle GetResource(ResType type, int16_t id, uint8_t* isRecord = nullptr) = 0;
    virtual int16_t GetResourceID(Handle h) = 0;
    // index from 1.
    virtual int16_t GetIndexedID(ResType type, int32_t index) = 0;
    virtual int16_t GetIDByNameP(ResType type, ConstStringPtr name) = 0;
    virtual int16_t GetIDByNameC(ResType type, const char* name) = 0;
    virtual int16_t GetIDByName(ResType type, const VString& name) = 0;
    // New arrays owned by the caller; null when there is nothing.
    virtual VArrayLong* GetTypes() = 0;
    virtual int16_t GetUniqueID(ResType type) = 0;
    virtual VArrayString* GetNames(ResType type) = 0;
    virtual VArrayWord* GetIDs(ResType type) = 0;
    virtual void ReleaseResource(ResType type, int16_t id) = 0;
    virtual void ReleaseHandle(Handle h) = 0;
    // A file error code (0 when written or nothing to write).
    virtual int32_t Save() = 0;
    virtual Handle GetIndexedResource(ResType type, int32_t index, uint8_t* isRecord) = 0;
    virtual void GetResourceName(VString& out, ResType type, int16_t id) = 0;
    virtual void GetHandleName(VString& out, Handle h) = 0;
    virtual bool IsOpen() = 0;
    virtual int32_t CountResources(ResType type) = 0;
    virtual Ptr LockResource(Handle h) = 0;
    virtual void UnlockResource(Handle h) = 0;
    virtual int32_t GetHandleSize(Handle h) = 0;
    // True when the data now has at least that size.
    virtual bool SetHandleSize(Handle h, int32_t size) = 0;
    // A handle the caller owns from now on (null on failure).
    virtual Handle DetachResource(Handle h) = 0;
    // The data is saved with the file.
    virtual void WriteResource(Handle h) = 0;
    virtual int32_t GetResourceSize(ResType type, int16_t id) = 0;
    virtual bool RemoveAllOfType(ResType type) = 0;
    virtual void SetResourceName(ResType type, int16_t id, const VString& name) = 0;
    virtual bool HasResource(ResType type, int16_t id) = 0;
    // Make this file the one the toolbox looks in, and back (nesting).
    virtual void BeginAccess() { }
    virtual void EndAccess() { }
    // The set of the texts in the file: 0 Mac Roman, 1 ANSI.
    virtual int32_t GetCharSet() = 0;
    // Answers the previous hook.
    virtual VResourceSwapHook SetSwapHook(VResourceSwapHook hook);

    // String lists. Item below 1 reads the 'STR ' resource `listId`; otherwise item
    // `item` (from 1) of the 'STR#' list, whose resource is fetched once and kept
    // until another list is asked for or the list changes. Empty when missing.
    void GetListString(VString& out, int16_t listId, int32_t item);
    void GetNamedListString(VString& out, const VString& name, int32_t item);
    // ":n" gives 'STR ' n, ":n,m" item m of 'STR#' n; anything else is the text
    // itself, in the file's set.
    void GetStringByRef(VString& out, ConstStringPtr reference);
    // Appends the items of 'STR#' `listId` to a string array.
    void AppendStringList(int16_t listId, VArrayValue& array);
    void GetStringList(int16_t listId, VArrayValue& array);
    // An unknown name empties the array.
    void GetNamedStringList(const VString& name, VArrayValue& array);
    // Null when the list would be empty or the name is unknown.
    VArrayString* NewStringList(int16_t listId);
    VArrayString* NewNamedStringList(const VString& name);
    // Stores the array's items as a list (replacing the resource of that type and id
    // when id is not -1); the id used, -1 on failure.
    int16_t AddStringList(const VArrayValue& array, int16_t id, const VString* name, ResType type = kStringListResType);

    // The number a name's text reads as (optional sign, decimal digits, inside the
    // 16-bit range); false otherwise.
    static bool NameAsNumber(const VString& name, int16_t& id);
    // The name as a Pascal string of at most maxChars Mac Roman characters.
    static void NameToPString(const VString* name, uint8_t* out, int32_t maxChars);

protected:
    // Implementations call these before a resource goes away or is replaced, so that
    // the kept list never points at freed memory.
    void ForgetCachedList();
    void ForgetCachedList(ResType type, int16_t id);
    void ForgetCachedHandle(Handle h);
    VResourceSwapHook GetSwapHook() const { return fSwapHook; }

private:
    VResourceSwapHook fSwapHook = nullptr;
    Handle fCachedList = nullptr;
    int16_t fCachedListId = -1;
};

// The program's own resource file; null when it is missing (its users then answer
// what they answer for a missing resource).
extern VResourceFile* gApplicationResFile;
