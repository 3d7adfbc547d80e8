// CPseudoResFile: one file of the system's own resource-file format (the structure's
// ".7QR" companion, the program's own resource files), and CPseudoCustResFile, the
// custom companion that exists only once something was written to it.
//
// The format, every integer in the file's byte order. The order is the one in which
// the tag at 0 reads "DDUU" (0x44445555) to "DDUY" (0x44445559); files made here are
// little-endian ("DDUX", bytes 58 55 44 44). A file of the other order is read and
// written in its own order through the byte-order templates 1 (header), 2 (map entry)
// and 4 (type block); counts and page-table entries are plainly reversed, resource data
// converted by type.
//
// The file is a sequence of 64-byte blocks; every area starts on a block boundary.
//
//   Header, offset 0 (block 0; 36 bytes used, the rest zero):
//      0  u32 tag "DDUX"
//      4  u32 file size: the logical end, a multiple of 64
//      8  u32 map offset, a multiple of 64
//     12  u32 page-table offset, always 64
//     16  u32 map size: 2 + sum over types of (6 + 20 x entries)
//     20  u32 flags: bit 0 = open by a writer (only with the magic)
//     24  u32 magic "Mgic" (a header without it is read as not open)
//     28  8 bytes zero
//   Page table, offset 64, 4,096 bytes (blocks 1 to 64): 1,024 u32 offsets of the
//     bitmap pages; pages in use = (file size + 262,143) / 262,144; the rest zero.
//     So a file is at most 268,435,456 bytes.
//   Bitmap page, 512 bytes: bit b of page p (byte b / 8, mask 1 << (b % 8)) is block
//     p x 4,096 + b; 1 = in use. Bits past the file size are 0.
//   Map, at the map offset, in an area of whole 1,024-byte units:
//     i16 type count, then per type: u16 entry count n, u32 type, n entries of 20:
//        0 u32 data handle (0 on disk)   4 u32 offset of the block run
//        8 u32 size = data + 8           12 u16 attributes   14 i16 id
//       16 u32 modification time (toolbox clock seconds; -1 = unknown, read as now)
//     Types in the order first added, entries in the order added.
//   Block run of a resource: ceil(size / 64) blocks: u16 marker 0x4446, u32 type,
//     i16 id, then size - 8 bytes of data (in the file's order).
//   Names: resource 'NAM#' 128 of the same file: u32 type count; per type u32 type,
//     u32 count m, m items of 34 bytes (i16 id, 32-byte Pascal name, at most 31).
//
//   A new file is 5,696 bytes (89 blocks): header (size 5,696, map at 4,672, map size
//   2); page-table entry 0 = 4,160; bitmap page 0 at 4,160 with blocks 0 to 88 set;
//   the map area 4,672 to 5,695 with type count 0.
//
// Attributes (16 bits): 0x8000 locked, 0x4000 purgeable, 0x2000 changed, 0x1000
// purgeable when released, 0x0800 protected, 0x0400 second key, 0x03FF use counter
// (low 8 bits used). Only 0x2000, 0x0800 and 0x0400 survive on disk.
//
// Protected data are scrambled word by word with a fixed table and a key. That is
// obfuscation, not security: anyone with the program can unscramble them.
//
// Reading trusts nothing of the file: a bad header, page table, bitmap page or map
// (or a bitmap page or map area over another area or a resource run) fails the open
// with -2 and nothing of it is kept; an entry whose run is damaged stays in the map,
// cannot be read (-5) and fails verification (-7).
//
// Writing never touches what the last update left on disk until the header names
// the new state: data and a changed map always go to blocks the disk state does not
// use (blocks freed since the last update stay taken until it completes), then the
// bitmap pages and the page table are written, and the header last. A failure or a
// kill at any point leaves the previous state or the new one, never a mixture.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Files.h"
#include "toolbox/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class PseudoFileIO;
class VWordArray;
class VLongArray;

// Result codes of the format (kept in the resource error word).
constexpr OSErr kPseudoNotResFileErr = -1;   // not this format, or marked open and not forced
constexpr OSErr kPseudoMapReadErr = -2;      // the map (or header, page table, bitmaps) is damaged
constexpr OSErr kPseudoNotResourceErr = -3;  // the handle is not the data of a resource
constexpr OSErr kPseudoNoFileErr = -4;       // no such open file, or no current file
constexpr OSErr kPseudoResNotFoundErr = -5;
constexpr OSErr kPseudoVerifyErr = -7;       // a block not marked in use, or shared by two resources
constexpr OSErr kPseudoOldReleaseErr = 4;    // the file has the older release's tag "DDUU"
constexpr OSErr kPseudoCreateExistsErr = -48;
constexpr OSErr kPseudoMemoryErr = -108;
constexpr OSErr kPseudoCancelledErr = -128;
// Growth past the 1,024 bitmap pages the page table can name.
constexpr OSErr kPseudoFileFullErr = -34;
// UniqueID: every id 1 to 32,767 of the type is in use.
constexpr OSErr kPseudoNoFreeIDErr = -5;

constexpr uint32_t kPseudoTagNew = 0x44445558;   // "DDUX"
constexpr uint32_t kPseudoTagFirst = 0x44445555; // "DDUU", the older release
constexpr uint32_t kPseudoTagLast = 0x44445559;  // "DDUY"
constexpr uint32_t kPseudoMagic = 0x4D676963;    // "Mgic"
constexpr uint16_t kPseudoBlockMarker = 0x4446;
constexpr int32_t kPseudoBlockSize = 64;
constexpr int32_t kPseudoHeaderBytes = 36;
constexpr int32_t kPseudoPageTableOffset = 64;
constexpr int32_t kPseudoMaxPages = 1024;
constexpr int32_t kPseudoPageBytes = 512;
constexpr int32_t kPseudoBlocksPerPage = 4096;
constexpr int32_t kPseudoBytesPerPage = kPseudoBlocksPerPage * kPseudoBlockSize; // 262,144
constexpr int64_t kPseudoMaxFileSize = int64_t(kPseudoMaxPages) * kPseudoBytesPerPage;
constexpr int32_t kPseudoMapUnit = 1024;
constexpr int32_t kPseudoEntryBytes = 20;
constexpr int32_t kPseudoPrefixBytes = 8;
constexpr int32_t kPseudoNewFileSize = 5696;
// The first byte after the header and the page table: nothing else may lie below.
constexpr int32_t kPseudoFirstFreeOffset = kPseudoPageTableOffset + kPseudoMaxPages * 4; // 4,160

// Byte-order templates of the format.
constexpr int16_t kTemplateResHeader = 1;
constexpr int16_t kTemplateResMapEntry = 2;
constexpr int16_t kTemplateResTypeBlock = 4;

enum : uint16_t {
    kPseudoAttrLocked = 0x8000,
    kPseudoAttrPurgeable = 0x4000,
    kPseudoAttrChanged = 0x2000,
    kPseudoAttrPurgeableWhenReleased = 0x1000,
    kPseudoAttrProtected = 0x0800,
    kPseudoAttrSecondKey = 0x0400,
    kPseudoAttrUseCounter = 0x03FF,
    kPseudoAttrKeptOnDisk = kPseudoAttrChanged | kPseudoAttrProtected | kPseudoAttrSecondKey,
};

// Roles of a file object.
constexpr OSType kPseudoRoleNone = 0x4E6F6E65;     // "None"
constexpr OSType kPseudoRoleCustom = 0x416C4442;   // "AlDB"
constexpr OSType kPseudoRoleStructure = 0x42415335; // "BAS5"

constexpr ResType kPseudoNamesType = 0x4E414D23; // "NAM#"
constexpr int16_t kPseudoNamesId = 128;
constexpr int32_t kPseudoNameItemBytes = 34;

// One map entry as the program holds it.
struct PseudoResEntry {
    Handle data = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint16_t attributes = 0;
    int16_t id = 0;
    uint32_t modTime = 0;
    // The run was allocated since the last update: nothing on disk refers to it yet,
    // so it may be written in place.
    bool fresh = false;
    // The file ends inside the run: its data are gone, and it never reads again.
    bool lost = false;
};

struct PseudoResType {
    ResType type = 0;
    std::vector<PseudoResEntry> entries;
};

// Supplies scramble keys for protected resources (the module layer attaches one).
// A key of 0 means "none": the key is then derived from the modification time.
class CPseudoResKeyProvider {
public:
    virtual ~CPseudoResKeyProvider() = default;
    virtual uint32_t KeyFor(ResType type, int16_t id) = 0;
};

// Given (file, type index, entry index, data) by GetResourceFor (indexes from 1).
class CPseudoResFunctor {
public:
    virtual ~CPseudoResFunctor() = default;
    virtual void Apply(class CPseudoResFile* file, int16_t typeIndex, int16_t entryIndex, Handle data) = 0;
};

// Progress of the long walks; a non-zero answer stops them with -128.
using PseudoResProgress = int32_t (*)(int32_t done, int32_t total, void* context);

class CPseudoCustResFile;

class CPseudoResFile : public VObject {
public:
    // The file specification names the file; `path` is its native path (kept beside it).
    CPseudoResFile(const TbFileSpec& spec, bool readOnly);
    CPseudoResFile(const std::string& path, bool readOnly);
    ~CPseudoResFile() override;
    CPseudoResFile(const CPseudoResFile&) = delete;
    CPseudoResFile& operator=(const CPseudoResFile&) = delete;

    virtual bool Open(bool force);
    virtual OSErr Create(OSType creator, OSType type);
    virtual OSErr AddResource(Handle data, ResType type, int16_t id);
    virtual OSErr AddResourceNow(Handle data, ResType type, int16_t id, uint32_t time);
    virtual OSErr WriteResourceNow(const void* bytes, int32_t length, ResType type, int16_t id, uint32_t time);
    virtual int16_t GetIDByName(ResType type, ConstStringPtr name, bool idOnly);
    // `out` is a 256-byte Pascal string.
    virtual OSErr GetName(ResType type, int16_t id, StringPtr out);
    virtual OSErr SetName(ResType type, int16_t id, ConstStringPtr name);
    virtual Handle GetNamesOfType(ResType type);
    virtual VWordArray* GetIDsOfType(ResType type);
    virtual VLongArray* GetTypes();
    virtual int32_t GetDataSize(ResType type, int16_t id);
    virtual ResType GetIndType(int16_t index);
    virtual Handle ReadResourceCopy(ResType type, int16_t id, uint32_t* time);
    virtual Handle GetResource(ResType type, int16_t id, bool includeProtected);
    virtual OSErr GetResourceFor(ResType type, int16_t id, bool includeProtected, CPseudoResFunctor* functor);
    virtual Handle GetIndResource(ResType type, int16_t index);
    virtual OSErr RemoveAllOfType(ResType type);
    virtual OSErr RemoveResource(ResType type, int16_t id, bool includeProtected);
    virtual OSErr RemoveResourceByHandle(Handle data);
    virtual OSErr DropEntry(ResType type, int16_t id);
    virtual bool IsPurgeableWhenReleased(Handle data);
    virtual int16_t CountTypes();
    virtual Handle GetLoadedHandle(ResType type, int16_t id);
    virtual OSErr GetResInfo(Handle data, int16_t* id, ResType* type);
    virtual OSErr LoadResource(Handle data);
    virtual Handle ListResources();
    virtual OSErr ChangedResource(Handle data, int16_t typeIndex, int16_t entryIndex);
    virtual bool FindEntry(ResType type, int16_t id, bool includeProtected, int16_t* typeIndex,
                           int16_t* entryIndex);
    virtual OSErr WriteChangedResources();
    virtual OSErr Update();
    virtual OSErr Close(bool update);
    virtual bool FindHandle(Handle data, int16_t* typeIndex, int16_t* entryIndex);
    virtual OSErr EntryOperation(Handle data, int16_t code);
    OSErr Lock(Handle data) { return EntryOperation(data, 1); }
    OSErr Unlock(Handle data) { return EntryOperation(data, 2); }
    OSErr SetPurgeable(Handle data) { return EntryOperation(data, 3); }
    OSErr ClearPurgeable(Handle data) { return EntryOperation(data, 4); }
    OSErr Detach(Handle data) { return EntryOperation(data, 5); }
    OSErr Protect(Handle data) { return EntryOperation(data, 6); }
    virtual uint16_t GetIndAttributes(ResType type, int16_t index, int16_t* id);
    virtual uint32_t GetModTime(ResType type, int16_t id, bool includeProtected);
    virtual uint32_t GetModTimeOfHandle(Handle data);
    virtual int16_t CountResources(ResType type, bool includeProtected);
    virtual int16_t UniqueID(ResType type);
    virtual Handle FindDuplicateIDs(PseudoResProgress progress, void* context);
    virtual bool Verify(PseudoResProgress progress, void* context);
    virtual bool IsWritable();
    virtual int16_t FindType(ResType type);
    virtual OSErr WriteMap();

    // The older release's open: tag exactly "DDUU", 16-byte map entries.
    bool OpenOld();
    // Frees loaded data of purgeable, unchanged, little-used entries; the bytes freed.
    int32_t Purge(int32_t bytesWanted, int32_t level);
    // Used bytes (sum of size + 8), overhead and physical end.
    void GetStatistics(int32_t* used, int32_t* overhead, int32_t* physicalEnd);

    // The custom companion, made on first request.
    CPseudoCustResFile* GetCustomFile(OSType creator);

    int16_t RefNum() const { return fRefNum; }
    bool IsNative() const { return fNative; }
    bool IsReadOnly() const { return fReadOnly; }
    bool WasOpen() const { return fWasOpen; }
    bool HasMap() const { return fMapLoaded; }
    OSType Role() const { return fRole; }
    void SetRole(OSType role) { fRole = role; }
    uint32_t Tag() const { return fTag; }
    uint32_t FileSize() const { return fFileSize; }
    uint32_t MapOffset() const { return fMapOffset; }
    uint32_t MapSize() const { return fMapSize; }
    int32_t PageCount() const { return int32_t(fPageTable.size()); }
    const std::string& Path() const { return fPath; }
    const TbFileSpec& Spec() const { return fSpec; }
    void SetKeyProvider(CPseudoResKeyProvider* provider) { fKeyProvider = provider; }
    // The map, read only (tests and tools).
    const std::vector<PseudoResType>& Map() const { return fMap; }
    bool IsBlockInUse(int32_t block) const;

    CPseudoResFile* fNext = nullptr; // the manager's search chain

protected:
    friend class CPseudoCustResFile;

    struct BitmapPage {
        std::array<uint8_t, kPseudoPageBytes> bits{};
        bool dirty = false;
    };

    void ResetState();
    bool IsOpenFile() const;
    void Unlink();
    PseudoResEntry* EntryAt(int16_t typeIndex, int16_t entryIndex);
    bool FindEntryRef(ResType type, int16_t id, bool includeProtected, int16_t* ti, int16_t* ei) const;
    // True when the entry's run lies inside the file and holds at least its prefix.
    bool RunIsSound(const PseudoResEntry& e) const;
    uint32_t ComputeMapSize() const;
    OSErr AppendEntry(ResType type, const PseudoResEntry& entry);
    // Sound, inside the file as it is on disk and starting with its own prefix.
    bool RunIsReadable(ResType type, const PseudoResEntry& e) const;
    Handle LoadEntry(int16_t typeIndex, int16_t entryIndex);
    OSErr AllocateRun(int64_t bytes, uint32_t* offset);
    void FreeRun(uint32_t offset, int64_t bytes);
    void SetBlocks(int64_t first, int64_t last, bool on);
    // Blocks the allocator never hands out: header, page table, bitmap pages, the map
    // areas of memory and of the disk state.
    bool IsReservedBlock(int64_t block) const;
    void MarkAreas();
    // After an update the disk state no longer needs the runs freed before it.
    void ReleasePendingFrees();
    void Commit();
    // Spoils the prefix of every lost run before a write may extend the file over it
    // (the zeros of the gap would otherwise read as its data).
    OSErr SealLostRuns();
    // diskState: the header of the last update, not of the state in memory.
    OSErr WriteHeader(uint32_t flags, bool diskState = false);
    OSErr ClaimAreas();
    OSErr ReadMapArea(std::vector<uint8_t>& area, bool oldFormat, uint32_t now);
    OSErr WritePrefixAndData(ResType type, const PseudoResEntry& e, const void* bytes, int32_t length,
                             bool convert);
    void Scramble(const PseudoResEntry& e, ResType type, void* bytes, int32_t length);
    void RemoveAt(int16_t ti, int16_t ei, bool notify, bool names);
    OSErr ReadNames(std::vector<uint8_t>& names);
    OSErr WriteNames(const std::vector<uint8_t>& names);
    bool IsInMap(Handle data) const;

    OSType fRole = kPseudoRoleNone;
    int16_t fRefNum = 0;
    std::unique_ptr<PseudoFileIO> fIO;
    uint32_t fFileSize = 0;
    uint32_t fMapOffset = 0;
    uint32_t fPageTableOffset = kPseudoPageTableOffset;
    uint32_t fMapSize = 0;
    int32_t fSwapDirection = -1;
    std::vector<uint32_t> fPageTable;
    std::vector<BitmapPage> fPages;
    std::vector<PseudoResType> fMap;
    bool fMapLoaded = false;
    bool fMapDirty = false;
    CPseudoCustResFile* fCustom = nullptr;
    TbFileSpec fSpec{};
    std::string fPath;
    bool fReadOnly = false;
    bool fPageTableChanged = false;
    bool fNative = true;
    bool fWasOpen = false;
    uint32_t fTag = kPseudoTagNew;
    CPseudoResKeyProvider* fKeyProvider = nullptr;
    // Runs freed since the last update (offset, bytes): still taken until it completes.
    std::vector<std::pair<uint32_t, int64_t>> fPendingFree;
    // The header as it is on disk: the state the last update (or the open) left.
    uint32_t fDiskFileSize = 0;
    uint32_t fDiskMapOffset = 0;
    uint32_t fDiskMapSize = 0;
    uint32_t fDiskTag = kPseudoTagNew;
    std::vector<uint32_t> fLostPrefixes;
};

// The companion ".7QA": out of the search chain, created by the first write, and
// answering every read with "empty" while it does not exist.
class CPseudoCustResFile : public CPseudoResFile {
public:
    CPseudoCustResFile(CPseudoResFile& parent, OSType creator);
    ~CPseudoCustResFile() override;

    // The companion's name: the parent's cut after its last "." plus "7QA".
    static std::string CompanionPath(const std::string& parentPath);

    bool Open(bool force) override;
    // The writing operations create the file first.
    OSErr AddResource(Handle data, ResType type, int16_t id) override;
    OSErr WriteResourceNow(const void* bytes, int32_t length, ResType type, int16_t id, uint32_t time) override;
    OSErr ChangedResource(Handle data, int16_t typeIndex, int16_t entryIndex) override;
    OSErr SetName(ResType type, int16_t id, ConstStringPtr name) override;
    // Every read of a file that does not exist answers empty (the base class does so
    // for any file without a map); these two have answers of their own.
    int16_t UniqueID(ResType type) override;
    bool Verify(PseudoResProgress progress, void* context) override;

    bool IsProtected(Handle data);
    bool EnsureOpen();
    bool IsOpen() const { return fMapLoaded; }

private:
    OSType fFileType = 0x42415341; // "BASA"
    OSType fCreator = 0;
    CPseudoResFile* fParent = nullptr;
};

// The scramble of protected data (its own inverse). Obfuscation only.
void PseudoScrambleBytes(void* bytes, int32_t length, uint32_t key);
// The key derived from a modification time, the first or the second way.
uint32_t PseudoKeyFromTime(uint32_t modTime, bool secondKey);
