// VMacResFile, a resource file kept by the toolbox layer's resource manager
// (toolbox/Resources.h; its bytes are described in toolbox/ResourceFork.h). Every
// lookup, add, count or save makes this file the current resource file for the call
// and makes the previous one current again; calls on a handle already obtained go to
// the layer directly.
//
// Opened by path, the file is the path's companion: the extension (a "." among the
// last four characters, after the last "/") is cut and ".RSR" appended, so
// "data/base.dat" opens "data/base.RSR" and "data/readme" opens "data/readme.RSR".
#pragma once

#include "framework/core/VStack.h"
#include "framework/files/VResourceFile.h"
#include "toolbox/Resources.h"

#include <cstdint>
#include <string>

class VFile;

class VMacResFile : public VResourceFile {
public:
    // Over a file that is already open; it is not closed at the end.
    explicit VMacResFile(int16_t refNum);
    // The companion resource file of a path, created when missing and `create` is
    // set; owned (closed at the end).
    VMacResFile(VFile& file, bool create);
    VMacResFile(const VString& path, bool create);
    ~VMacResFile() override;

    // The companion resource file path of a file path (UTF-8).
    static std::string CompanionPath(const std::string& path);

    // Saves and lets go of the current file (closing it when owned), then takes
    // refNum as a file it does not own. Nothing when it is the current number.
    void SetReferenceNumber(int16_t refNum);
    int16_t GetReferenceNumber() const { return fRefNum; }
    // False (as made): look only in this file; true: search the chain of open files
    // from this one.
    void SetSearchChain(bool chain) { fSearchChain = chain; }
    bool GetSearchChain() const { return fSearchChain; }

    int16_t AddResource(ResType type, int16_t id, const VString* name, const void* data, int32_t length) override;
    bool RemoveResourceHandle(Handle h) override;
    bool RemoveResource(ResType type, int16_t id) override;
    bool RemoveNamedResource(ResType type, const VString& name) override;
    Handle GetNamedResourceC(ResType type, const char* name, uint8_t* isRecord) override;
    Handle GetNamedResourceP(ResType type, ConstStringPtr name, uint8_t* isRecord) override;
    Handle GetNamedResource(ResType type, const VString& name, uint8_t* isRecord) override;
    Handle GetResource(ResType type, int16_t id, uint8_t* isRecord = nullptr) override;
    int16_t GetResourceID(Handle h) override;
    int16_t GetIndexedID(ResType type, int32_t index) override;
    int16_t GetIDByNameP(ResType type, ConstStringPtr name) override;
    int16_t GetIDByNameC(ResType type, const char* name) override;
    int16_t GetIDByName(ResType type, const VString& name) override;
    VArrayLong* GetTypes() override;
    int16_t GetUniqueID(ResType type) override;
    VArrayString* GetNames(ResType type) override;
    VArrayWord* GetIDs(ResType type) override;
    void ReleaseResource(ResType type, int16_t id) override;
    void ReleaseHandle(Handle h) override;
    // 401 when not open; else the layer's error of the update.
    int32_t Save() override;
    Handle GetIndexedResource(ResType type, int32_t index, uint8_t* isRecord) override;
    void GetResourceName(VString& out, ResType type, int16_t id) override;
    void GetHandleName(VString& out, Handle h) override;
    bool IsOpen() override { return fRefNum != kTbResNoFile; }
    int32_t CountResources(ResType type) override;
    Ptr LockResource(Handle h) override;
    void UnlockResource(Handle h) override;
    int32_t GetHandleSize(Handle h) override;
    bool SetHandleSize(Handle h, int32_t size) override;
    Handle DetachResource(Handle h) override;
    void WriteResource(Handle h) override;
    int32_t GetResourceSize(ResType type, int16_t id) override;
    bool RemoveAllOfType(ResType type) override;
    void SetResourceName(ResType type, int16_t id, const VString& name) override;
    bool HasResource(ResType type, int16_t id) override;
    void BeginAccess() override;
    void EndAccess() override;
    // Mac Roman.
    int32_t GetCharSet() override;

protected:
    // Opens the companion of `path` with `permission`.
    VMacResFile(const std::string& path, bool create, int8_t permission);
    void Open(const std::string& path, bool create, int8_t permission);
    // The resource of this file (or the chain), with the map alone when not loading.
    Handle Fetch(ResType type, int16_t id) const;
    Handle FetchIndexed(ResType type, int32_t index) const;

private:
    bool fSearchChain = false;
    int16_t fRefNum = kTbResNoFile;
    bool fOwns = false;
    VLongStack fAccessStack;
};
