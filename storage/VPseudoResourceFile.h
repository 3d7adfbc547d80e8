// The framework's resource-file interface over one open file of the system's own
// format, so that framework code (the bars writing their layouts back, the panes'
// bundles) reads and writes a structure file without knowing its format. The file
// stays its opener's; this object never closes it. Handles are the file's loaded
// handles, as with the toolbox's resource files.
#pragma once

#include "framework/files/VResourceFile.h"

class CPseudoResFile;

class VPseudoResourceFile : public VResourceFile {
public:
    explicit VPseudoResourceFile(CPseudoResFile* file) : fFile(file) { }
    ~VPseudoResourceFile() override = default;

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
    void ReleaseResource(ResType, int16_t) override { }
    void ReleaseHandle(Handle) override { }
    // The file's update: 0, or the storage error.
    int32_t Save() override;
    Handle GetIndexedResource(ResType type, int32_t index, uint8_t* isRecord) override;
    void GetResourceName(VString& out, ResType type, int16_t id) override;
    void GetHandleName(VString& out, Handle h) override;
    bool IsOpen() override { return fFile != nullptr; }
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
    int32_t GetCharSet() override;

    CPseudoResFile* File() const { return fFile; }

private:
    CPseudoResFile* fFile;
};
