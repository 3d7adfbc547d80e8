// VMemResFile, a resource file over an image in memory: a read-only block, or a
// movable handle that is parsed when the file is made and rewritten in place when it
// is saved. A resource's data is copied out of the image into a handle of its own
// the first time it is asked for.
//
// The image ("VRES"), every field in the image's byte order, which is the order in
// which the tag reads 'VRES' (an image whose first bytes are "SERV" is little-endian,
// one starting "VRES" big-endian, "reversed" on this host):
//   offset 0   4  tag 0x56524553 ('VRES')
//          4   4  version 0x30313030 ('0100') in new images; not checked
//          8   4  number of entries
//         12      the entries, one after the other
// An entry (offsets from its start):
//          0   4  marker 0x8E8EA1A1
//          4   4  resource type
//          8  32  name: a length byte and up to 31 characters
//         40   4  data size in bytes
//         44   2  id (signed)
//         46   2  attributes (written as 0; not converted)
//         48      the data, then 0 to 3 padding bytes up to a multiple of 4
// In a reversed image the header fields, markers, types, sizes and ids are reversed
// when read, and the data is converted when it is loaded (the file's swap hook, else
// the resource flipper). Saved images are written entirely in the host's order.
//
// An image is read as far as it is sound: an entry whose header or data would run
// past the end of the image ends the reading, and the entries before it stay.
#pragma once

#include "framework/files/VResourceFile.h"

#include <cstdint>
#include <map>
#include <vector>

inline constexpr OSType kMemResTag = 0x56524553;     // 'VRES'
inline constexpr OSType kMemResVersion = 0x30313030; // '0100'
inline constexpr uint32_t kMemResEntryMarker = 0x8E8EA1A1;
inline constexpr int32_t kMemResHeaderSize = 12;
inline constexpr int32_t kMemResEntryHeaderSize = 48;
inline constexpr int32_t kMemResNameMax = 31;

// Answers of Save.
inline constexpr int32_t kMemResNoMemory = 100;
inline constexpr int32_t kMemResInvalid = 400;

class VMemResFile : public VResourceFile {
public:
    // Read-only, over a block that must outlive the file.
    VMemResFile(const void* block, int32_t size);
    // Writable, over a handle of the memory manager that stays the caller's. With
    // `create` its contents are ignored and the file starts empty.
    VMemResFile(Handle image, bool create);
    // A changed writable file saves itself first.
    ~VMemResFile() override;

    bool IsValid() const { return fValid; }
    bool IsChanged() const { return fChanged; }
    bool IsReversed() const { return fReversed; }
    bool IsReadOnly() const { return fReadOnly; }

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
    // 1 for an empty file; else a random id of 1 ... 31,999 that the type does not use
    // (-1 when the type has no id left).
    int16_t GetUniqueID(ResType type) override;
    VArrayString* GetNames(ResType type) override;
    VArrayWord* GetIDs(ResType type) override;
    void ReleaseResource(ResType type, int16_t id) override;
    void ReleaseHandle(Handle h) override;
    // 400 when not valid; 0 writing nothing when read-only or unchanged; 100 when out
    // of memory (the handle keeps its old image).
    int32_t Save() override;
    Handle GetIndexedResource(ResType type, int32_t index, uint8_t* isRecord) override;
    void GetResourceName(VString& out, ResType type, int16_t id) override;
    void GetHandleName(VString& out, Handle h) override;
    bool IsOpen() override { return fValid; }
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
    // Mac Roman.
    int32_t GetCharSet() override;

private:
    enum : uint8_t {
        kChanged = 0x80,
        kConverted = 0x40,
        kToCopy = 0x20,
    };
    struct Entry {
        ResType type = 0;
        uint8_t name[kMemResNameMax + 1] = {0};
        int32_t size = 0;
        int16_t id = 0;
        uint16_t attributes = 0;
        int32_t dataOffset = -1; // in the image; -1 for an entry added since
        Handle data = nullptr;
        int16_t useCount = 0;
        uint8_t state = 0;
    };
    using IdMap = std::map<int16_t, Entry*>;

    void Parse(bool create);
    bool Insert(Entry* entry);
    Entry* Find(ResType type, int16_t id) const;
    Entry* InUse(Handle h) const;
    void TakeOffInUse(Entry* entry);
    void RemoveEntry(Entry* entry);
    void DisposeEntries();
    bool CanChange() const { return fValid && !fReadOnly; }
    // The image's bytes, locked while an ImageAccess lives.
    class ImageAccess;
    // Copies an entry's data from the image into `out`, converted to host order.
    bool CopyFromImage(const Entry& entry, const uint8_t* image, int32_t imageSize, uint8_t* out);
    int16_t FindIdByName(ResType type, const uint8_t* name, int32_t length) const;

    std::vector<Entry*> fInUse;
    const uint8_t* fBlock = nullptr;
    int32_t fBlockSize = 0;
    Handle fImage = nullptr;
    bool fReadOnly = false;
    bool fValid = false;
    bool fChanged = false;
    bool fReversed = false;
    uint32_t fHeader[3] = {0, 0, 0}; // tag, version, count in host order
    std::map<uint32_t, IdMap> fTypes;
};
