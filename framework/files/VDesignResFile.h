// VDesignResFile: the structure's design resources (forms, methods, lists, pictures,
// every typed resource of the structure file) as an ordinary VResourceFile, while
// they stay the engine's. Every operation goes to the engine: a resource selector
// through CallEngine, or the engine's resource worker behind one with the design flag
// set (gDesignResourceServices), which sees protected entries too. The block always
// carries the file's reference number at 0.
//
// With no file (reference -1) every operation answers its empty result; Save answers
// 401, AddResource -1. An engine error (non-zero at 270) gives the empty result too.
//
// Gets that are given a place for the loaded flag always hear "not loaded" and put
// the handle on the list of handles loaded for a caller; releasing such a handle
// unlocks it in the engine too (439) before it is released (314).
#pragma once

#include "framework/core/VString.h"
#include "framework/files/VResourceFile.h"

#include <cstdint>
#include <vector>

struct PluginParamBlock;

inline constexpr int32_t kDesignResNoFileErr = 401;

class VDesignResFile : public VResourceFile {
public:
    // The open structure's two files (347); not owned.
    VDesignResFile();
    // Opens the files whose path the handle holds (342); owned.
    explicit VDesignResFile(Handle path);
    // Creates structure files (346, with 266, 272 and 276 as given); owned.
    VDesignResFile(uint32_t a, int32_t b, int32_t c);
    // Owned files are closed: the first through 343 (which updates it), the second
    // with the toolbox.
    ~VDesignResFile() override;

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
    int32_t Save() override;
    Handle GetIndexedResource(ResType type, int32_t index, uint8_t* isRecord) override;
    void GetResourceName(VString& out, ResType type, int16_t id) override;
    void GetHandleName(VString& out, Handle h) override;
    bool IsOpen() override { return fRef != -1 && fSecondRef != -1; }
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
    // Each begin makes this file current and keeps the one that was; each end makes
    // the kept one current again (nothing when none is kept).
    void BeginAccess() override;
    void EndAccess() override;
    int32_t GetCharSet() override { return kCharSetMac; }

    // The size of a resource by handle (266), or by type and id (304, 308), through
    // the worker behind 417.
    int32_t Call417(Handle h, ResType type, int16_t id);
    // The structure-building selectors on this file: a table (349; its number out),
    // a field (350; its number out), a relation (351; true when it failed) and the
    // completion (352). The first two and the last answer the engine's error.
    int16_t Call349(uint8_t flag8, uint8_t flag9, const VString& name, int32_t a, int32_t b, int16_t* table);
    int16_t Call350(const VString& name, int16_t subField, int32_t table, int32_t type, int32_t length, int32_t flags,
                    int16_t* field);
    bool Call351(int32_t table, int32_t field, int32_t relatedTable, int32_t relatedField, int16_t extra);
    int16_t Call352();

    int16_t GetRefNum() const { return fRef; }
    int16_t GetSecondRefNum() const { return fSecondRef; }
    bool IsOwned() const { return fOwned; }
    // The handles loaded for callers that asked for the loaded flag.
    int32_t CountLoadedHandles() const { return int32_t(fLoaded.size()); }
    int32_t AccessDepth() const { return int32_t(fAccess.size()); }

private:
    // Sends the selector (negated); the block's error word.
    int16_t Selector(int16_t selector, PluginParamBlock& block);
    // The worker with the design flag, or the selector when there is no worker.
    int16_t Worker(int16_t selector, PluginParamBlock& block);
    PluginParamBlock NewBlock() const;
    Handle Get(PluginParamBlock& block, int16_t worker, uint8_t* loaded);
    int16_t IdOfName(ResType type, ConstStringPtr name);
    void NameOf(PluginParamBlock& block, VString& out);
    void Remember(Handle h);
    bool Forget(Handle h);
    void UnlockInEngine(Handle h);

    int16_t fRef = -1;
    int16_t fSecondRef = -1;
    bool fOwned = false;
    std::vector<int16_t> fAccess;
    std::vector<Handle> fLoaded;
};
