// The own resource-file format: opening, creating, the map, block allocation and the
// resources' data. The byte layout is at the top of CPseudoResFile.h.
#include "storage/CPseudoResFile.h"
#include "framework/core/VArray.h"
#include "host/Files.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoFileIO.h"
#include "storage/PseudoResources.h"
#include "storage/ResourceByteOrder.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Keeps a resource file as a map in memory (fMap) over numbered blocks on disk, with bitmap pages
// telling which are taken. Opening checks the header, reads pages and map and lets ClaimAreas
// reject overlaps; LoadEntry then reads data on demand. Changed data goes to runs the file on disk
// does not use yet, and the old runs wait in fPendingFree. Update writes data, map, bitmap, page
// table and last the header, which switches the file to the new state; Commit then frees the
// waiting runs. CPseudoCustResFile is a companion file created by its first write.
constexpr ResType kUnknownType = 0x3F3F3F3F;   // "????"
constexpr ResType kNotResourceType = 0x21212121; // "!!!!"
constexpr int16_t kNotResourceId = -10000;
constexpr ResType kReadOnlyDbType = 0x52574442;  // "RWDB"
constexpr int16_t kReadOnlyDbId = -2;

inline uint32_t Get32(const uint8_t* p) { return TbReadLE32(p); }
inline uint16_t Get16(const uint8_t* p) { return TbReadLE16(p); }
inline void Put32(uint8_t* p, uint32_t v) { TbWriteLE32(p, v); }
inline void Put16(uint8_t* p, uint16_t v) { TbWriteLE16(p, v); }

// Rounds up: one byte past a full block takes another whole block, and 0 bytes take none.
int64_t BlocksFor(int64_t bytes) { return (bytes + kPseudoBlockSize - 1) / kPseudoBlockSize; }
int64_t MapUnits(int64_t size) { return (size + kPseudoMapUnit - 1) / kPseudoMapUnit; }

bool TagAccepted(uint32_t tag) { return tag >= kPseudoTagFirst && tag <= kPseudoTagLast; }

// The scramble table of protected data: fixed words of our own.
constexpr uint32_t kScrambleTable[16] = {
    0x5A3C96E1, 0x1F2E4D7B, 0xC3A59F02, 0x6B1D8E47, 0x9E0F3C5A, 0x27D4B1E8, 0xF0618A3D, 0x4C7E2B96,
    0x83B5D06F, 0x3A9C47E2, 0xD51E7B08, 0x6F28C4A1, 0xB7403E9D, 0x0E95A7C3, 0x71CB1F54, 0xA86D92E7,
};

// Folds just the ASCII letters a to z; accented letters must match byte for byte. Byte 0 holds the
// length, so names of different length differ at once.
bool SameNameText(ConstStringPtr a, ConstStringPtr b)
{
    if (a[0] != b[0])
        return false;
    for (int i = 1; i <= a[0]; ++i) {
        uint8_t x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = uint8_t(x - 32);
        if (y >= 'a' && y <= 'z')
            y = uint8_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// 'NAM#' 128 parsed: per type its items (id and 32-byte name field).
struct NameItem {
    int16_t id;
    uint8_t name[32];
};
struct NameType {
    ResType type;
    std::vector<NameItem> items;
};

// Reads a 32-bit number of types, then per type its code, a 32-bit number of items and the items.
// The bytes must already be in the machine's order, as GetResource delivers them. No bytes at all
// is an empty list; a list cut short is an error, and `out` may then hold the types read so far.
OSErr ParseNames(const uint8_t* p, int64_t length, std::vector<NameType>& out)
{
    out.clear();
    if (length == 0)
        return noErr;
    if (length < 4)
        return kPseudoMapReadErr;
    uint32_t types = Get32(p);
    int64_t pos = 4;
    for (uint32_t t = 0; t < types; ++t) {
        if (pos + 8 > length)
            return kPseudoMapReadErr;
        NameType nt{Get32(p + pos), {}};
        uint32_t m = Get32(p + pos + 4);
        pos += 8;
        // Compared in 64 bits against what is left, so a damaged count can neither wrap the
        // product nor start a long loop.
        if (int64_t(m) * kPseudoNameItemBytes > length - pos)
            return kPseudoMapReadErr;
        for (uint32_t i = 0; i < m; ++i, pos += kPseudoNameItemBytes) {
            NameItem item{};
            item.id = int16_t(Get16(p + pos));
            std::memcpy(item.name, p + pos + 2, 32);
            // The field is 32 bytes with its length byte; refusing more than 31 here lets GetName
            // copy by that length.
            if (item.name[0] > 31)
                return kPseudoMapReadErr;
            nt.items.push_back(item);
        }
        out.push_back(std::move(nt));
    }
    return noErr;
}

// The inverse of ParseNames. A type whose last item was removed is still written, with a count of
// 0.
std::vector<uint8_t> SerializeNames(const std::vector<NameType>& names)
{
    std::vector<uint8_t> out(4);
    Put32(out.data(), uint32_t(names.size()));
    for (const NameType& nt : names) {
        size_t at = out.size();
        out.resize(at + 8 + nt.items.size() * kPseudoNameItemBytes);
        Put32(&out[at], nt.type);
        Put32(&out[at + 4], uint32_t(nt.items.size()));
        at += 8;
        for (const NameItem& item : nt.items) {
            Put16(&out[at], uint16_t(item.id));
            std::memcpy(&out[at + 2], item.name, 32);
            at += kPseudoNameItemBytes;
        }
    }
    return out;
}

} // namespace

bool PseudoSameResName(ConstStringPtr a, ConstStringPtr b) { return SameNameText(a, b); }

// --- Scrambling ------------------------------------------------------------------------
//
// Obfuscation, not security: the table and the derivations are fixed in the program,
// so anyone holding it can unscramble. Keys are never logged.

void PseudoScrambleBytes(void* bytes, int32_t length, uint32_t key)
{
    // XOR with the same words undoes itself, so this both scrambles and unscrambles. Whole 32-bit
    // words alone are changed: of 10 bytes the first 8, while bytes 8 and 9 stay plain. Word 17
    // uses table entry 1 again.
    uint32_t k = TbByteSwap32(key);
    auto* p = static_cast<uint8_t*>(bytes);
    for (int32_t i = 0; i + 4 <= length; i += 4) {
        uint32_t w;
        std::memcpy(&w, p + i, 4);
        w ^= kScrambleTable[(i / 4) % 16] ^ k;
        std::memcpy(p + i, &w, 4);
    }
}

// The key follows from the entry's modification time, so the time in the map must stay the one the
// data was written with. secondKey picks the other derivation, marked in the entry by
// kPseudoAttrSecondKey.
uint32_t PseudoKeyFromTime(uint32_t modTime, bool secondKey)
{
    if (!secondKey)
        return (modTime * 0x9E3779B1u) ^ 0x7F4A7C15u;
    uint32_t x = modTime ^ 0xA5A5F00Du;
    x = (x << 13) | (x >> 19);
    return x * 0x85EBCA6Bu + 0x3C6EF372u;
}

// --- Construction -------------------------------------------------------------------

CPseudoResFile::CPseudoResFile(const TbFileSpec& spec, bool readOnly) : fSpec(spec), fReadOnly(readOnly)
{
    // Nothing is opened here: a place that cannot be turned into a path leaves fPath empty, which
    // Open answers with fnfErr and Create with kTbBadNameErr.
    std::string name;
    TbFileSpecNameToUtf8(spec, name);
    if (TbFileFullPath(spec.volume, spec.parentId, name.c_str(), fPath) != noErr)
        fPath.clear();
    fRefNum = NextPseudoResRefNum();
    RegisterPseudoResFile(this);
}

CPseudoResFile::CPseudoResFile(const std::string& path, bool readOnly) : fPath(path), fReadOnly(readOnly)
{
    TbFileSpecFromPath(path.c_str(), &fSpec);
    fRefNum = NextPseudoResRefNum();
    RegisterPseudoResFile(this);
}

// Changes not written by an Update are dropped: Close(false) just puts the header of the last
// update back without its open mark. The steps after it also serve an object whose file never
// opened.
CPseudoResFile::~CPseudoResFile()
{
    if (fMapLoaded)
        Close(false);
    ResetState();
    if (fCustom) {
        delete fCustom;
        fCustom = nullptr;
    }
    Unlink();
    ClearPseudoStructureResFile(this);
    UnregisterPseudoResFile(this);
}

void CPseudoResFile::Unlink()
{
    if (CPseudoResManager* m = PseudoResManager())
        m->Unlink(this);
}

// Disposes the loaded handles, so a handle got from GetResource is dead after this unless code 5
// of EntryOperation detached it. fIO is closed but kept for the next Open.
void CPseudoResFile::ResetState()
{
    for (PseudoResType& t : fMap) {
        for (PseudoResEntry& e : t.entries) {
            if (e.data)
                TbHandleDispose(e.data);
            e.data = nullptr;
        }
    }
    fMap.clear();
    fPages.clear();
    fPageTable.clear();
    fPendingFree.clear();
    fLostPrefixes.clear();
    fMapLoaded = false;
    fMapDirty = false;
    fPageTableChanged = false;
    if (fIO)
        fIO->Close();
}

bool CPseudoResFile::IsOpenFile() const { return fMapLoaded && fIO && fIO->IsOpen(); }

// --- Header -------------------------------------------------------------------------

OSErr CPseudoResFile::WriteHeader(uint32_t flags, bool diskState)
{
    uint8_t h[kPseudoHeaderBytes] = {};
    // The disk state keeps its tag: an older release's file stays one until an update
    // has written its map in the current form.
    Put32(h + 0, diskState ? fDiskTag : fTag);
    // The disk values are those of the last finished update. Close needs them because the current
    // ones may name a map that never reached the disk.
    Put32(h + 4, diskState ? fDiskFileSize : fFileSize);
    Put32(h + 8, diskState ? fDiskMapOffset : fMapOffset);
    Put32(h + 12, fPageTableOffset);
    Put32(h + 16, diskState ? fDiskMapSize : fMapSize);
    Put32(h + 20, flags);
    Put32(h + 24, kPseudoMagic);
    if (!fNative)
        SwapBackByTemplate(kTemplateResHeader, h, fSwapDirection, nullptr, kPseudoHeaderBytes);
    return fIO->Write(0, h, kPseudoHeaderBytes);
}

// --- Open ---------------------------------------------------------------------------

bool CPseudoResFile::Open(bool force)
{
    SetPseudoResError(kPseudoNotResFileErr);
    if (fMapLoaded) {
        SetPseudoResError(noErr);
        return true;
    }
    const uint32_t now = PseudoResClockNow();
    if (!fIO)
        fIO = std::make_unique<PseudoFileIO>();
    OSErr err = fPath.empty() ? OSErr(fnfErr) : fIO->Open(fPath, fReadOnly);
    if (err) {
        SetPseudoResError(err);
        return false;
    }
    // A file that opens for reading alone turns the whole object read-only, which makes Close skip
    // both Update and the header write.
    if (!fIO->IsWritable())
        fReadOnly = true;

    // Kept exactly as read, in the file's own order, so that `fail` can write it back unchanged.
    uint8_t asRead[kPseudoHeaderBytes];
    err = fIO->Read(0, asRead, kPseudoHeaderBytes);
    bool markedOpen = false;
    bool markFailed = false;
    // The header goes back before ResetState, because ResetState closes the file.
    auto fail = [&](OSErr code) {
        // A file we marked open goes back to the header it had.
        if (markedOpen)
            fIO->Write(0, asRead, kPseudoHeaderBytes);
        ResetState();
        SetPseudoResError(code);
        return false;
    };
    if (err)
        return fail(err == eofErr ? kPseudoNotResFileErr : err);

    uint8_t h[kPseudoHeaderBytes];
    std::memcpy(h, asRead, sizeof h);
    // A tag out of range read as it stands means the other byte order; the header is then reversed
    // and the tag tested again below. Failing both ways means no resource file.
    fNative = TagAccepted(Get32(h));
    fSwapDirection = fNative ? kSwapNative : kSwapOther;
    if (!fNative)
        SwapByTemplate(kTemplateResHeader, h, fSwapDirection, nullptr, kPseudoHeaderBytes);
    uint32_t tag = Get32(h);
    uint32_t size = Get32(h + 4), mapOffset = Get32(h + 8), ptOffset = Get32(h + 12), mapSize = Get32(h + 16);
    uint32_t flags = Get32(h + 20);
    // Without the magic number the flag word means nothing, so such a file counts as closed
    // properly.
    if (Get32(h + 24) != kPseudoMagic)
        flags = 0;
    fWasOpen = (flags & 1) != 0;
    if (!TagAccepted(tag))
        return fail(kPseudoNotResFileErr);
    // The older release's files have 16-byte entries: only the old-format open reads them.
    if (tag == kPseudoTagFirst)
        return fail(kPseudoOldReleaseErr);

    // The header must describe a file this format can hold, before anything is marked.
    const int64_t physical = fIO->PhysicalSize();
    // The sums run in 64 bits because offset plus size can pass 32 bits. The map must lie inside
    // both the size the header claims and the bytes really there.
    if (size % kPseudoBlockSize != 0 || int64_t(size) > kPseudoMaxFileSize ||
        size < uint32_t(kPseudoFirstFreeOffset + kPseudoPageBytes) || ptOffset != uint32_t(kPseudoPageTableOffset) ||
        mapOffset % kPseudoBlockSize != 0 || mapOffset < uint32_t(kPseudoFirstFreeOffset) || mapSize < 2 ||
        int64_t(mapOffset) + mapSize > int64_t(size) || int64_t(mapOffset) + mapSize > physical)
        return fail(kPseudoMapReadErr);

    fTag = tag;
    fFileSize = size;
    fMapOffset = mapOffset;
    fPageTableOffset = ptOffset;
    fMapSize = mapSize;
    // The file as it stands is the disk state; current and disk values part again with the first
    // change that moves the map or extends the file.
    fDiskFileSize = size;
    fDiskMapOffset = mapOffset;
    fDiskMapSize = mapSize;
    fDiskTag = tag;

    // The open mark is set before the rest is read. A failed write is just noted: the file still
    // opens and the case is taken up further down.
    if (!fReadOnly && !fWasOpen) {
        markFailed = WriteHeader(flags | 1) != noErr;
        markedOpen = !markFailed;
    }
    // A mark left by a session that never closed the file needs force. The mark then stays as
    // found, and a Close that may write clears it.
    if (fWasOpen && !force)
        return fail(kPseudoNotResFileErr);

    // Page table and bitmap pages.
    const int32_t pages = int32_t((int64_t(size) + kPseudoBytesPerPage - 1) / kPseudoBytesPerPage);
    std::vector<uint8_t> table(size_t(pages) * 4);
    if (fIO->Read(kPseudoPageTableOffset, table.data(), int32_t(table.size())) != noErr)
        return fail(kPseudoMapReadErr);
    fPageTable.assign(size_t(pages), 0);
    fPages.assign(size_t(pages), BitmapPage{});
    for (int32_t p = 0; p < pages; ++p) {
        uint32_t off = Get32(&table[size_t(p) * 4]);
        if (!fNative)
            off = TbByteSwap32(off);
        // A page must start on a block past the fixed areas and end inside the file, or reading
        // and later rewriting it would hit other data.
        if (off % kPseudoBlockSize != 0 || off < uint32_t(kPseudoFirstFreeOffset) ||
            int64_t(off) + kPseudoPageBytes > int64_t(size))
            return fail(kPseudoMapReadErr);
        fPageTable[size_t(p)] = off;
        if (fIO->Read(off, fPages[size_t(p)].bits.data(), kPseudoPageBytes) != noErr)
            return fail(kPseudoMapReadErr);
    }

    std::vector<uint8_t> area;
    // mapSize comes from the file; a value memory cannot hold becomes an error code instead of an
    // exception leaving Open.
    try {
        area.resize(mapSize);
        if (fIO->Read(mapOffset, area.data(), int32_t(mapSize)) != noErr)
            return fail(kPseudoMapReadErr);
        if (OSErr e = ReadMapArea(area, false, now))
            return fail(e);
    } catch (const std::bad_alloc&) {
        return fail(kPseudoMemoryErr);
    }
    // Needs pages and map both in memory, and fMapLoaded is set after it, so a refused file never
    // shows its entries.
    if (OSErr e = ClaimAreas())
        return fail(e);
    fMapLoaded = true;
    fMapDirty = false;

    if (CPseudoResManager* m = PseudoResManager())
        m->PutAtChainHead(this);

    if (markFailed) {
        // The file cannot be marked in use; a database that asks for it is confirmed.
        int16_t ti, ei;
        if (FindEntryRef(kReadOnlyDbType, kReadOnlyDbId, true, &ti, &ei)) {
            // One data byte decides, read straight from the run without loading the resource. A
            // missing entry, an unsound run, a failed read or a zero byte opens the file without
            // asking.
            const PseudoResEntry& e = *EntryAt(ti, ei);
            uint8_t first = 0;
            if (RunIsSound(e) && e.size > uint32_t(kPseudoPrefixBytes) &&
                fIO->Read(int64_t(e.offset) + kPseudoPrefixBytes, &first, 1) == noErr && first != 0 &&
                !ConfirmPseudoOpenNotMarked()) {
                // ResetState does not take the file out of the manager's chain, where it was put
                // above.
                Unlink();
                return fail(kPseudoCancelledErr);
            }
        }
    }
    SetPseudoResError(noErr);
    return true;
}

// Layout: a 16-bit number of types; per type a 16-bit number of entries, the 32-bit type code and
// the entries of 20 bytes, or 16 in the older form, which ends before the time. One type with two
// entries is 2 + 6 + 40 = 48 bytes. The first four bytes of an entry are not looked at. fMap is
// replaced when the whole area has been read, so an error leaves it alone.
OSErr CPseudoResFile::ReadMapArea(std::vector<uint8_t>& area, bool oldFormat, uint32_t now)
{
    const int64_t length = int64_t(area.size());
    const int32_t entryBytes = oldFormat ? 16 : kPseudoEntryBytes;
    uint8_t* p = area.data();
    if (length < 2)
        return kPseudoMapReadErr;
    uint16_t rawCount = Get16(p);
    if (!fNative)
        rawCount = TbByteSwap16(rawCount);
    int16_t typeCount = int16_t(rawCount);
    if (typeCount < 0)
        return kPseudoMapReadErr;
    int64_t pos = 2;
    std::vector<PseudoResType> map;
    map.reserve(size_t(typeCount));
    for (int16_t t = 0; t < typeCount; ++t) {
        if (pos + 6 > length)
            return kPseudoMapReadErr;
        uint16_t n = Get16(p + pos);
        if (!fNative)
            n = TbByteSwap16(n);
        // Checked before resize, so a wrong count cannot ask for entries the area does not hold.
        if (int16_t(n) < 0 || pos + 6 + int64_t(n) * entryBytes > length)
            return kPseudoMapReadErr;
        if (!fNative)
            TbSwap32InPlace(p + pos + 2);
        PseudoResType rt;
        rt.type = Get32(p + pos + 2);
        pos += 6;
        rt.entries.resize(n);
        for (uint16_t i = 0; i < n; ++i, pos += entryBytes) {
            uint8_t* q = p + pos;
            // OpenOld accepts files of the machine's order alone, so old entries never need
            // reversing.
            if (!fNative && !oldFormat)
                SwapByTemplate(kTemplateResMapEntry, q, fSwapDirection, nullptr, entryBytes);
            PseudoResEntry& e = rt.entries[i];
            e.data = nullptr;
            e.offset = Get32(q + 4);
            e.size = Get32(q + 8);
            // WriteMap stores the attribute word whole; the bits outside this mask are dropped
            // here, on reading.
            e.attributes = uint16_t(Get16(q + 12) & kPseudoAttrKeptOnDisk);
            e.id = int16_t(Get16(q + 14));
            e.modTime = oldFormat ? now : Get32(q + 16);
            // A time of all one bits gives way to the time of opening, which entries of the older
            // form get as well.
            if (e.modTime == 0xFFFFFFFFu)
                e.modTime = now;
        }
        map.push_back(std::move(rt));
    }
    // The map size names every byte of the map: anything left over is damage.
    if (pos != length)
        return kPseudoMapReadErr;
    fMap = std::move(map);
    return noErr;
}

// Reads the older release's form, which Open turns away, and prepares its change to the current
// one. No header is written here, so the file stays as it is until an Update.
bool CPseudoResFile::OpenOld()
{
    SetPseudoResError(kPseudoNotResFileErr);
    const uint32_t now = PseudoResClockNow();
    if (!fIO)
        fIO = std::make_unique<PseudoFileIO>();
    OSErr err = fPath.empty() ? OSErr(fnfErr) : fIO->Open(fPath, fReadOnly);
    if (err) {
        SetPseudoResError(err);
        return false;
    }
    if (!fIO->IsWritable())
        fReadOnly = true;
    auto fail = [&](OSErr code) {
        ResetState();
        SetPseudoResError(code);
        return false;
    };
    uint8_t h[kPseudoHeaderBytes];
    if (fIO->Read(0, h, kPseudoHeaderBytes) != noErr || Get32(h) != kPseudoTagFirst)
        return fail(kPseudoNotResFileErr);
    fNative = true;
    fSwapDirection = kSwapNative;
    uint32_t size = Get32(h + 4), mapOffset = Get32(h + 8), mapSize = Get32(h + 16);
    const int64_t physical = fIO->PhysicalSize();
    // The same limits as in Open, checked before sizes from the header are used to allocate or
    // read.
    if (size % kPseudoBlockSize != 0 || int64_t(size) > kPseudoMaxFileSize ||
        size < uint32_t(kPseudoFirstFreeOffset + kPseudoPageBytes) || Get32(h + 12) != uint32_t(kPseudoPageTableOffset) ||
        mapOffset % kPseudoBlockSize != 0 || mapOffset < uint32_t(kPseudoFirstFreeOffset) || mapSize < 2 ||
        int64_t(mapOffset) + mapSize > int64_t(size) || int64_t(mapOffset) + mapSize > physical)
        return fail(kPseudoMapReadErr);
    fFileSize = size;
    fMapOffset = mapOffset;
    fMapSize = mapSize;
    const int32_t pages = int32_t((int64_t(size) + kPseudoBytesPerPage - 1) / kPseudoBytesPerPage);
    std::vector<uint8_t> table(size_t(pages) * 4);
    if (fIO->Read(kPseudoPageTableOffset, table.data(), int32_t(table.size())) != noErr)
        return fail(kPseudoMapReadErr);
    fPageTable.assign(size_t(pages), 0);
    fPages.assign(size_t(pages), BitmapPage{});
    for (int32_t p = 0; p < pages; ++p) {
        uint32_t off = Get32(&table[size_t(p) * 4]);
        if (off % kPseudoBlockSize != 0 || off < uint32_t(kPseudoFirstFreeOffset) ||
            int64_t(off) + kPseudoPageBytes > int64_t(size) ||
            fIO->Read(off, fPages[size_t(p)].bits.data(), kPseudoPageBytes) != noErr)
            return fail(kPseudoMapReadErr);
        fPageTable[size_t(p)] = off;
    }
    std::vector<uint8_t> area(mapSize);
    if (fIO->Read(mapOffset, area.data(), int32_t(mapSize)) != noErr)
        return fail(kPseudoMapReadErr);
    if (OSErr e = ReadMapArea(area, true, now))
        return fail(e);
    fDiskFileSize = size;
    fDiskMapOffset = mapOffset;
    fDiskMapSize = mapSize;
    // The old tag stays with the disk state, which keeps Close from rewriting the header unless an
    // Update has committed the new tag.
    fDiskTag = kPseudoTagFirst;
    if (OSErr e = ClaimAreas())
        return fail(e);
    // The map is written back with 20-byte entries, so the file then carries the tag
    // of the current format.
    fTag = kPseudoTagNew;
    fMapLoaded = true;
    // Forces Update to write the map in its new form even when no resource changed.
    fMapDirty = true;
    if (CPseudoResManager* m = PseudoResManager())
        m->PutAtChainHead(this);
    SetPseudoResError(noErr);
    return true;
}

// --- Create -------------------------------------------------------------------------

OSErr CPseudoResFile::Create(OSType creator, OSType type)
{
    // An open file is left as it is: Create then succeeds without touching creator or type.
    if (fMapLoaded) {
        SetPseudoResError(noErr);
        return noErr;
    }
    if (!fIO)
        fIO = std::make_unique<PseudoFileIO>();
    OSErr err = fPath.empty() ? OSErr(kTbBadNameErr) : fIO->Create(fPath);
    // An existing file is opened, by force, rather than replaced. If that fails the caller gets
    // kPseudoCreateExistsErr instead of Open's own code, which is why it is set again.
    if (err == dupFNErr) {
        SetPseudoResError(kPseudoCreateExistsErr);
        if (Open(true))
            return noErr;
        SetPseudoResError(kPseudoCreateExistsErr);
        return kPseudoCreateExistsErr;
    }
    if (err) {
        SetPseudoResError(err);
        return err;
    }
    HostWriteAfpInfo(fPath, type, creator);
    fReadOnly = false;
    fNative = true;
    fSwapDirection = kSwapNative;
    fTag = kPseudoTagNew;
    fFileSize = kPseudoNewFileSize;
    fMapOffset = kPseudoFirstFreeOffset + kPseudoPageBytes;
    fPageTableOffset = kPseudoPageTableOffset;
    // An empty map is just its 16-bit type count of 0, which the zeroed image already holds.
    fMapSize = 2;
    fPageTable.assign(1, uint32_t(kPseudoFirstFreeOffset));
    fPages.assign(1, BitmapPage{});
    // All blocks of the new file are marked taken, so the first run goes past its end.
    SetBlocks(0, kPseudoNewFileSize / kPseudoBlockSize - 1, true);
    fPages[0].dirty = false;
    fMap.clear();

    std::vector<uint8_t> image(kPseudoNewFileSize, 0);
    Put32(&image[0], fTag);
    Put32(&image[4], fFileSize);
    Put32(&image[8], fMapOffset);
    Put32(&image[12], fPageTableOffset);
    Put32(&image[16], fMapSize);
    Put32(&image[20], 1);
    Put32(&image[24], kPseudoMagic);
    Put32(&image[kPseudoPageTableOffset], fPageTable[0]);
    std::memcpy(&image[kPseudoFirstFreeOffset], fPages[0].bits.data(), kPseudoPageBytes);
    err = fIO->Write(0, image.data(), int32_t(image.size()));
    if (err) {
        ResetState();
        SetPseudoResError(err);
        return err;
    }
    fDiskFileSize = fFileSize;
    fDiskMapOffset = fMapOffset;
    fDiskMapSize = fMapSize;
    fDiskTag = fTag;
    fPendingFree.clear();
    fMapLoaded = true;
    fWasOpen = false;
    if (CPseudoResManager* m = PseudoResManager())
        m->PutAtChainHead(this);
    SetPseudoResError(noErr);
    return noErr;
}

// --- Blocks -------------------------------------------------------------------------

bool CPseudoResFile::IsBlockInUse(int32_t block) const
{
    // Bits count from the lowest: block 10 is bit 2 of byte 1. A block no page covers counts as
    // free.
    if (block < 0 || int64_t(block) >= int64_t(fPages.size()) * kPseudoBlocksPerPage)
        return false;
    const BitmapPage& pg = fPages[size_t(block / kPseudoBlocksPerPage)];
    int32_t b = block % kPseudoBlocksPerPage;
    return (pg.bits[size_t(b / 8)] >> (b % 8)) & 1;
}

// `last` is included, and blocks no page covers are skipped silently. A page turns dirty only when
// a bit really flips, so Update rewrites just the pages that differ.
void CPseudoResFile::SetBlocks(int64_t first, int64_t last, bool on)
{
    const int64_t limit = int64_t(fPages.size()) * kPseudoBlocksPerPage;
    for (int64_t block = std::max<int64_t>(first, 0); block <= last && block < limit; ++block) {
        BitmapPage& pg = fPages[size_t(block / kPseudoBlocksPerPage)];
        int32_t b = int32_t(block % kPseudoBlocksPerPage);
        uint8_t mask = uint8_t(1u << (b % 8));
        uint8_t& byte = pg.bits[size_t(b / 8)];
        const uint8_t was = byte;
        if (on)
            byte |= mask;
        else
            byte &= uint8_t(~mask);
        if (byte != was)
            pg.dirty = true;
    }
}

// The format's own places: the fixed start, the bitmap pages, and both the current map and the one
// the disk still uses. The two maps differ between moving the map and Commit, and neither may be
// given away then.
bool CPseudoResFile::IsReservedBlock(int64_t block) const
{
    if (block < kPseudoFirstFreeOffset / kPseudoBlockSize)
        return true;
    auto inArea = [block](uint32_t offset, int64_t bytes) {
        return bytes > 0 && block >= offset / kPseudoBlockSize && block <= (int64_t(offset) + bytes - 1) / kPseudoBlockSize;
    };
    for (uint32_t off : fPageTable) {
        if (inArea(off, kPseudoPageBytes))
            return true;
    }
    return inArea(fMapOffset, MapUnits(fMapSize) * kPseudoMapUnit) ||
           inArea(fDiskMapOffset, MapUnits(fDiskMapSize) * kPseudoMapUnit);
}

// Sets bits and never clears any, so it can restore the bitmap after a clearing that may have hit
// shared blocks. Unsound runs are left out, since their offsets may point anywhere.
void CPseudoResFile::MarkAreas()
{
    SetBlocks(0, kPseudoFirstFreeOffset / kPseudoBlockSize - 1, true);
    for (uint32_t off : fPageTable)
        SetBlocks(off / kPseudoBlockSize, (int64_t(off) + kPseudoPageBytes - 1) / kPseudoBlockSize, true);
    auto map = [&](uint32_t offset, uint32_t size) {
        // A map area is counted in whole units, which may reach past the file's end; the surplus
        // is cut off.
        const int64_t end = std::min<int64_t>(int64_t(offset) + MapUnits(size) * kPseudoMapUnit, fFileSize);
        if (end > offset)
            SetBlocks(offset / kPseudoBlockSize, (end - 1) / kPseudoBlockSize, true);
    };
    map(fMapOffset, fMapSize);
    map(fDiskMapOffset, fDiskMapSize);
    for (const PseudoResType& t : fMap) {
        for (const PseudoResEntry& e : t.entries) {
            if (RunIsSound(e))
                SetBlocks(e.offset / kPseudoBlockSize, (int64_t(e.offset) + e.size - 1) / kPseudoBlockSize, true);
        }
    }
}

// The areas of a file just read must not overlap: a bitmap page or the map over
// another area or over a resource run would be overwritten by the next update.
OSErr CPseudoResFile::ClaimAreas()
{
    struct Area {
        int64_t first, last; // blocks
    };
    std::vector<Area> areas;
    areas.reserve(fPageTable.size() + 2);
    areas.push_back({0, kPseudoFirstFreeOffset / kPseudoBlockSize - 1});
    for (uint32_t off : fPageTable)
        areas.push_back({off / kPseudoBlockSize, (int64_t(off) + kPseudoPageBytes - 1) / kPseudoBlockSize});
    const int64_t mapEnd = std::min<int64_t>(int64_t(fMapOffset) + MapUnits(fMapSize) * kPseudoMapUnit, fFileSize);
    areas.push_back({fMapOffset / kPseudoBlockSize, (mapEnd - 1) / kPseudoBlockSize});
    // Sorted by first block, an overlap has to show between neighbours, so one pass finds it.
    std::vector<Area> sorted = areas;
    std::sort(sorted.begin(), sorted.end(), [](const Area& a, const Area& b) { return a.first < b.first; });
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].first <= sorted[i - 1].last)
            return kPseudoMapReadErr;
    }
    for (const PseudoResType& t : fMap) {
        for (const PseudoResEntry& e : t.entries) {
            if (!RunIsSound(e))
                continue; // unreadable, reported by Verify, never freed
            const int64_t first = e.offset / kPseudoBlockSize, last = (int64_t(e.offset) + e.size - 1) / kPseudoBlockSize;
            // With areas 0-3 and 8-15, a run over 4-9 finds 8-15 as the last area starting at or
            // before 9, and 15 >= 4 is a hit. A run over 4-7 finds 0-3, and 3 < 4 lets it pass.
            // Runs that share blocks with each other are not refused here.
            auto hit = std::upper_bound(sorted.begin(), sorted.end(), last,
                                        [](int64_t v, const Area& a) { return v < a.first; });
            if (hit != sorted.begin() && std::prev(hit)->last >= first)
                return kPseudoMapReadErr;
        }
    }
    // An entry that cannot be read now must not read later, once a write extended the
    // file over its run or the file size: where its own prefix is there, it is spoilt
    // before the first write (never where another entry's run or an area begins).
    fLostPrefixes.clear();
    const int64_t physical = fIO->PhysicalSize();
    std::vector<std::pair<uint32_t, uint32_t>> readableRuns;
    for (const PseudoResType& t : fMap) {
        for (const PseudoResEntry& e : t.entries) {
            // Sound tells that the run fits the size the header gives; the physical size tells
            // that its bytes are really there.
            if (RunIsSound(e) && int64_t(e.offset) + e.size <= physical)
                readableRuns.emplace_back(e.offset, e.size);
        }
    }
    auto insideReadable = [&](uint32_t offset) {
        for (const auto& [start, size] : readableRuns) {
            if (offset >= start && int64_t(offset) < int64_t(start) + size)
                return true;
        }
        return false;
    };
    for (PseudoResType& t : fMap) {
        for (PseudoResEntry& e : t.entries) {
            if (e.size == 0 && e.offset == 0)
                continue;
            const bool readable = RunIsSound(e) && int64_t(e.offset) + e.size <= physical;
            if (readable)
                continue;
            // A run inside the header's size but past the physical end is marked lost, or a file
            // grown later would make it look readable.
            e.lost = RunIsSound(e);
            const int64_t block = e.offset / kPseudoBlockSize;
            // The prefix is looked at just where it can be this entry's own: on a block,
            // physically there, outside the format's areas and outside any readable run.
            if (e.offset % kPseudoBlockSize != 0 || int64_t(e.offset) + kPseudoPrefixBytes > physical ||
                e.offset < uint32_t(kPseudoFirstFreeOffset) || IsReservedBlock(block) ||
                insideReadable(e.offset))
                continue;
            uint8_t prefix[kPseudoPrefixBytes];
            if (fIO->Read(e.offset, prefix, kPseudoPrefixBytes) != noErr)
                continue;
            if (!fNative) {
                TbSwap16InPlace(&prefix[0]);
                TbSwap32InPlace(&prefix[2]);
                TbSwap16InPlace(&prefix[6]);
            }
            // Marker, type and id all match, so the two zero bytes SealLostRuns writes over the
            // marker are enough to make RunIsReadable refuse it.
            if (Get16(prefix) == kPseudoBlockMarker && Get32(prefix + 2) == t.type && int16_t(Get16(prefix + 6)) == e.id) {
                e.lost = true;
                fLostPrefixes.push_back(e.offset);
            }
        }
    }
    // Bits past the end belong to nothing (an update cut short may have left some).
    const int64_t endBlock = fFileSize / kPseudoBlockSize;
    SetBlocks(endBlock, int64_t(fPages.size()) * kPseudoBlocksPerPage - 1, false);
    // Bits the disk lacks are written by the next update.
    MarkAreas();
    fPendingFree.clear();
    return noErr;
}

void CPseudoResFile::ReleasePendingFrees()
{
    for (const auto& [offset, bytes] : fPendingFree) {
        // The start is held at the first free block, so a wrong offset cannot clear the fixed
        // areas.
        const int64_t first = std::max<int64_t>(offset / kPseudoBlockSize, kPseudoFirstFreeOffset / kPseudoBlockSize);
        SetBlocks(first, (int64_t(offset) + bytes - 1) / kPseudoBlockSize, false);
    }
    if (!fPendingFree.empty())
        MarkAreas(); // a block two runs shared stays taken while one still uses it
    fPendingFree.clear();
}

// A prefix leaves the list after its write succeeded, so a failed call goes on with it next time.
// Writers call this before their first data write, which could extend the file over a lost run.
OSErr CPseudoResFile::SealLostRuns()
{
    static const uint8_t zeros[2] = {0, 0};
    while (!fLostPrefixes.empty()) {
        if (OSErr err = fIO->Write(fLostPrefixes.back(), zeros, 2))
            return err;
        fLostPrefixes.pop_back();
    }
    return noErr;
}

// Called once the new header is on disk: what is current becomes the disk state and no run is
// fresh any more. The frees come last, because MarkAreas inside them would otherwise still protect
// the old map's area.
void CPseudoResFile::Commit()
{
    fDiskFileSize = fFileSize;
    fDiskMapOffset = fMapOffset;
    fDiskMapSize = fMapSize;
    fDiskTag = fTag;
    for (PseudoResType& t : fMap) {
        for (PseudoResEntry& e : t.entries)
            e.fresh = false;
    }
    ReleasePendingFrees();
}

// First fit over the bitmap: the run starts at the first stretch with room, else at the free
// stretch the last page ends with, else at the file's end. The run is only marked taken; the
// caller writes it. On kPseudoFileFullErr nothing has changed.
OSErr CPseudoResFile::AllocateRun(int64_t bytes, uint32_t* offset)
{
    // Even an empty run gets a block, so each run has a place of its own.
    if (bytes <= 0)
        bytes = 1;
    const int64_t wanted = BlocksFor(bytes);
    const int64_t pageBlocks = int64_t(fPages.size()) * kPseudoBlocksPerPage;
    int64_t runStart = -1, runLength = 0;
    bool found = false;
    // The format's own areas are taken whatever the bits say.
    auto reservedIn = [this](int64_t first, int64_t count) {
        for (int64_t b = first; b < first + count; ++b) {
            if (IsReservedBlock(b))
                return true;
        }
        return false;
    };
    for (int64_t block = 0; block < pageBlocks;) {
        // Whole bytes of the bitmap at once where they are all taken or all free.
        if (block % 8 == 0) {
            const uint8_t byte = fPages[size_t(block / kPseudoBlocksPerPage)].bits[size_t((block % kPseudoBlocksPerPage) / 8)];
            if (byte == 0xFF) {
                runLength = 0;
                block += 8;
                continue;
            }
            // Eight free blocks count at once, though a reserved one among them sends the search
            // back to single blocks.
            if (byte == 0x00 && !reservedIn(block, 8)) {
                if (runLength == 0)
                    runStart = block;
                if (runLength + 8 >= wanted) {
                    runLength = wanted;
                    found = true;
                    break;
                }
                runLength += 8;
                block += 8;
                continue;
            }
        }
        if (IsBlockInUse(int32_t(block)) || IsReservedBlock(block)) {
            runLength = 0;
        } else {
            if (runLength == 0)
                runStart = block;
            if (++runLength == wanted) {
                found = true;
                break;
            }
        }
        ++block;
    }
    int64_t start;
    // A stretch still open after the loop reaches the end of the last page. The run begins there,
    // and pages added below cover the rest.
    if (found || runLength > 0)
        start = runStart * kPseudoBlockSize; // the clear tail of the last page may run past the end
    else
        start = fFileSize;
    int64_t newSize = std::max<int64_t>(fFileSize, (start + bytes + kPseudoBlockSize - 1) / kPseudoBlockSize * kPseudoBlockSize);
    int64_t last = (start + bytes - 1) / kPseudoBlockSize;

    // Plan the pages the run needs before anything changes, so that a refusal leaves
    // the file as it was.
    std::vector<int64_t> added;
    int64_t pages = int64_t(fPages.size());
    int64_t highest = last;
    // Every added page starts at a multiple of eight blocks and fills eight: a file of 1003 blocks
    // gets its page at 1008 to 1015 and grows to 1016 blocks. The page's own blocks have to be
    // covered as well, so `highest` moves up and may call for one more page.
    while (highest >= pages * kPseudoBlocksPerPage) {
        if (pages >= kPseudoMaxPages)
            return kPseudoFileFullErr;
        int64_t c = (newSize / kPseudoBlockSize + 7) / 8 * 8;
        added.push_back(c);
        newSize = c * kPseudoBlockSize + kPseudoPageBytes;
        highest = std::max(highest, c + 7);
        ++pages;
    }
    if (newSize > kPseudoMaxFileSize)
        return kPseudoFileFullErr;

    for (int64_t c : added) {
        fPages.push_back(BitmapPage{});
        fPages.back().dirty = true;
        fPageTable.push_back(uint32_t(c * kPseudoBlockSize));
        fPageTableChanged = true;
    }
    // Marking has to wait until the new pages are appended, because SetBlocks passes over blocks
    // no page covers.
    SetBlocks(start / kPseudoBlockSize, last, true);
    for (int64_t c : added)
        SetBlocks(c, c + 7, true);
    fFileSize = uint32_t(newSize);
    *offset = uint32_t(start);
    return noErr;
}

void CPseudoResFile::FreeRun(uint32_t offset, int64_t bytes)
{
    // The disk state may still use the run: it becomes free once an update completed.
    if (bytes > 0)
        fPendingFree.emplace_back(offset, bytes);
}

// True when the run may be freed, marked or read as far as the header's size tells: on a block,
// past the fixed areas, long enough for a prefix and inside fFileSize. Entries without data, with
// size 0, fail it, so callers need no test of their own. Whether the bytes exist on disk is for
// RunIsReadable.
bool CPseudoResFile::RunIsSound(const PseudoResEntry& e) const
{
    return !e.lost && e.size >= uint32_t(kPseudoPrefixBytes) && e.offset % kPseudoBlockSize == 0 &&
           e.offset >= uint32_t(kPseudoFirstFreeOffset) && int64_t(e.offset) + e.size <= int64_t(fFileSize);
}

// Has to give exactly the bytes WriteMap produces, because ReadMapArea refuses a map with bytes
// left over. Two types with 3 and 1 entries take 2 + 12 + 80 = 94 bytes.
uint32_t CPseudoResFile::ComputeMapSize() const
{
    uint64_t size = 2;
    for (const PseudoResType& t : fMap)
        size += 6 + uint64_t(kPseudoEntryBytes) * t.entries.size();
    return uint32_t(size);
}

// --- Look-ups -----------------------------------------------------------------------

PseudoResEntry* CPseudoResFile::EntryAt(int16_t typeIndex, int16_t entryIndex)
{
    // Indexes count from 1, so the 0 that FindType returns for a missing type simply gives null.
    // The pointer holds until entries are added or removed.
    if (typeIndex < 1 || size_t(typeIndex) > fMap.size())
        return nullptr;
    auto& entries = fMap[size_t(typeIndex - 1)].entries;
    if (entryIndex < 1 || size_t(entryIndex) > entries.size())
        return nullptr;
    return &entries[size_t(entryIndex - 1)];
}

// Leaves the error code and, when nothing matches, both indexes untouched; FindEntry is the form
// that sets them.
bool CPseudoResFile::FindEntryRef(ResType type, int16_t id, bool includeProtected, int16_t* ti, int16_t* ei) const
{
    // Last type and last entry first: with repeated ids the latest one wins.
    for (size_t t = fMap.size(); t-- > 0;) {
        if (fMap[t].type != type)
            continue;
        const auto& entries = fMap[t].entries;
        for (size_t i = entries.size(); i-- > 0;) {
            if (entries[i].id == id && (includeProtected || !(entries[i].attributes & kPseudoAttrProtected))) {
                *ti = int16_t(t + 1);
                *ei = int16_t(i + 1);
                return true;
            }
        }
    }
    return false;
}

bool CPseudoResFile::FindEntry(ResType type, int16_t id, bool includeProtected, int16_t* typeIndex,
                               int16_t* entryIndex)
{
    int16_t ti = 0, ei = 0;
    bool found = fMapLoaded && FindEntryRef(type, id, includeProtected, &ti, &ei);
    if (typeIndex)
        *typeIndex = ti;
    if (entryIndex)
        *entryIndex = ei;
    SetPseudoResError(found ? OSErr(noErr) : kPseudoResNotFoundErr);
    return found;
}

// A null handle is turned away first, since an entry without loaded data also holds null and would
// match.
bool CPseudoResFile::FindHandle(Handle data, int16_t* typeIndex, int16_t* entryIndex)
{
    if (data && fMapLoaded) {
        for (size_t t = 0; t < fMap.size(); ++t) {
            for (size_t i = 0; i < fMap[t].entries.size(); ++i) {
                if (fMap[t].entries[i].data == data) {
                    if (typeIndex)
                        *typeIndex = int16_t(t + 1);
                    if (entryIndex)
                        *entryIndex = int16_t(i + 1);
                    return true;
                }
            }
        }
    }
    if (typeIndex)
        *typeIndex = 0;
    if (entryIndex)
        *entryIndex = 0;
    return false;
}

bool CPseudoResFile::IsInMap(Handle data) const
{
    return const_cast<CPseudoResFile*>(this)->FindHandle(data, nullptr, nullptr);
}

int16_t CPseudoResFile::FindType(ResType type)
{
    for (size_t t = 0; t < fMap.size(); ++t) {
        if (fMap[t].type == type)
            return int16_t(t + 1);
    }
    return 0;
}

int16_t CPseudoResFile::CountTypes()
{
    SetPseudoResError(fMapLoaded ? OSErr(noErr) : kPseudoNoFileErr);
    return int16_t(fMap.size());
}

ResType CPseudoResFile::GetIndType(int16_t index)
{
    if (index < 1 || size_t(index) > fMap.size()) {
        SetPseudoResError(kPseudoResNotFoundErr);
        return kUnknownType;
    }
    SetPseudoResError(noErr);
    return fMap[size_t(index - 1)].type;
}

// GetIndResource and GetIndAttributes count protected entries in their index, so a loop over
// indexes needs the count with includeProtected true.
int16_t CPseudoResFile::CountResources(ResType type, bool includeProtected)
{
    int16_t ti = FindType(type);
    if (!ti) {
        SetPseudoResError(kPseudoResNotFoundErr);
        return 0;
    }
    int16_t n = 0;
    for (const PseudoResEntry& e : fMap[size_t(ti - 1)].entries) {
        if (includeProtected || !(e.attributes & kPseudoAttrProtected))
            ++n;
    }
    SetPseudoResError(noErr);
    return n;
}

// -1 means no such entry, 0 an entry without data or with empty data; the prefix is not counted.
int32_t CPseudoResFile::GetDataSize(ResType type, int16_t id)
{
    int16_t ti, ei;
    if (!FindEntry(type, id, true, &ti, &ei))
        return -1;
    const PseudoResEntry& e = *EntryAt(ti, ei);
    return e.size >= uint32_t(kPseudoPrefixBytes) ? int32_t(e.size - kPseudoPrefixBytes) : 0;
}

uint16_t CPseudoResFile::GetIndAttributes(ResType type, int16_t index, int16_t* id)
{
    int16_t ti = FindType(type);
    PseudoResEntry* e = EntryAt(ti, index);
    if (!e) {
        SetPseudoResError(kPseudoNotResFileErr);
        return uint16_t(index);
    }
    if (id)
        *id = e->id;
    SetPseudoResError(noErr);
    return e->attributes;
}

uint32_t CPseudoResFile::GetModTime(ResType type, int16_t id, bool includeProtected)
{
    int16_t ti, ei;
    if (!FindEntry(type, id, includeProtected, &ti, &ei))
        return 0;
    return EntryAt(ti, ei)->modTime;
}

uint32_t CPseudoResFile::GetModTimeOfHandle(Handle data)
{
    int16_t ti, ei;
    if (!FindHandle(data, &ti, &ei)) {
        SetPseudoResError(kPseudoNotResourceErr);
        return 0;
    }
    SetPseudoResError(noErr);
    return EntryAt(ti, ei)->modTime;
}

Handle CPseudoResFile::GetLoadedHandle(ResType type, int16_t id)
{
    int16_t ti, ei;
    if (!FindEntry(type, id, true, &ti, &ei))
        return nullptr;
    return EntryAt(ti, ei)->data;
}

OSErr CPseudoResFile::GetResInfo(Handle data, int16_t* id, ResType* type)
{
    int16_t ti, ei;
    if (!FindHandle(data, &ti, &ei)) {
        if (id)
            *id = kNotResourceId;
        if (type)
            *type = kNotResourceType;
        SetPseudoResError(kPseudoResNotFoundErr);
        return kPseudoResNotFoundErr;
    }
    if (id)
        *id = EntryAt(ti, ei)->id;
    if (type)
        *type = fMap[size_t(ti - 1)].type;
    SetPseudoResError(noErr);
    return noErr;
}

bool CPseudoResFile::IsPurgeableWhenReleased(Handle data)
{
    int16_t ti, ei;
    if (!FindHandle(data, &ti, &ei)) {
        SetPseudoResError(kPseudoNotResourceErr);
        return false;
    }
    SetPseudoResError(noErr);
    return (EntryAt(ti, ei)->attributes & kPseudoAttrPurgeableWhenReleased) != 0;
}

OSErr CPseudoResFile::LoadResource(Handle)
{
    SetPseudoResError(noErr);
    return noErr;
}

bool CPseudoResFile::IsWritable() { return fMapLoaded && !fReadOnly && fIO && fIO->IsWritable(); }

// --- Reading data -------------------------------------------------------------------

void CPseudoResFile::Scramble(const PseudoResEntry& e, ResType type, void* bytes, int32_t length)
{
    // A key from fKeyProvider goes first; with 0 from it, or without a provider, the time-based
    // key is used. Reading and writing both come here, so they agree as long as provider,
    // attributes and time do.
    uint32_t key = fKeyProvider ? fKeyProvider->KeyFor(type, e.id) : 0;
    if (key == 0)
        key = PseudoKeyFromTime(e.modTime, (e.attributes & kPseudoAttrSecondKey) != 0);
    PseudoScrambleBytes(bytes, length, key);
}

Handle CPseudoResFile::GetIndResource(ResType type, int16_t index)
{
    int16_t ti = FindType(type);
    PseudoResEntry* e = EntryAt(ti, index);
    if (!e) {
        SetPseudoResError(kPseudoResNotFoundErr);
        return nullptr;
    }
    return LoadEntry(ti, index);
}

Handle CPseudoResFile::GetResource(ResType type, int16_t id, bool includeProtected)
{
    int16_t ti, ei;
    if (!FindEntry(type, id, includeProtected, &ti, &ei))
        return nullptr;
    return LoadEntry(ti, ei);
}

bool CPseudoResFile::RunIsReadable(ResType type, const PseudoResEntry& e) const
{
    if (!RunIsSound(e) || !IsOpenFile() || int64_t(e.offset) + e.size > fIO->PhysicalSize())
        return false;
    // A run that does not start with its own prefix holds someone else's bytes (or
    // the zeros of a gap): it is not this resource.
    uint8_t prefix[kPseudoPrefixBytes];
    if (fIO->Read(e.offset, prefix, kPseudoPrefixBytes) != noErr)
        return false;
    // The prefix is a 16-bit marker, the 32-bit type and the 16-bit id, each reversed by itself.
    if (!fNative) {
        TbSwap16InPlace(&prefix[0]);
        TbSwap32InPlace(&prefix[2]);
        TbSwap16InPlace(&prefix[6]);
    }
    return Get16(prefix) == kPseudoBlockMarker && Get32(prefix + 2) == type && int16_t(Get16(prefix + 6)) == e.id;
}

// Returns the handle already loaded, or reads the run, unscrambles it and then converts it to the
// machine's order. That sequence mirrors WritePrefixAndData, which converts first and scrambles
// last, so scrambling works on bytes in file order. The map keeps the handle and disposes it, so
// callers must not.
Handle CPseudoResFile::LoadEntry(int16_t ti, int16_t ei)
{
    const ResType type = fMap[size_t(ti - 1)].type;
    PseudoResEntry& e = *EntryAt(ti, ei);
    OSErr err = noErr;
    bool read = false;
    if (!e.data) {
        // With loading switched off the entry gets an empty handle, which later calls return as it
        // is.
        const bool load = PseudoResLoadEnabled();
        Handle h = nullptr;
        if (!RunIsReadable(type, e)) {
            err = kPseudoResNotFoundErr;
        } else {
            const int32_t length = int32_t(e.size - kPseudoPrefixBytes);
            h = TbHandleNew(load ? length : 0);
            if (!h)
                err = kPseudoMemoryErr;
            else if (load && length > 0)
                err = fIO->Read(int64_t(e.offset) + kPseudoPrefixBytes, *h, length);
            if (!err && load && (e.attributes & kPseudoAttrProtected))
                Scramble(e, type, *h, length);
        }
        // On failure no handle stays with the entry, so the next call tries the disk again.
        if (err) {
            if (h)
                TbHandleDispose(h);
            e.attributes = uint16_t((e.attributes & 0x1C00) | 0x00FE);
        } else {
            e.data = h;
            e.attributes = uint16_t((e.attributes & 0x1C00) | 0x40FE);
            read = load;
        }
    }
    // Each call adds to the use counter, which goes from 255 back to 0; Purge compares it with its
    // level.
    uint16_t counter = uint16_t(((e.attributes & kPseudoAttrUseCounter) + 1) % 256);
    uint16_t a = uint16_t(e.attributes & ~(kPseudoAttrUseCounter | kPseudoAttrPurgeableWhenReleased));
    // A resource handed out must not be purged under its user: the purgeable bit is cleared and
    // remembered in kPseudoAttrPurgeableWhenReleased.
    if (a & kPseudoAttrPurgeable)
        a |= kPseudoAttrPurgeableWhenReleased;
    a &= uint16_t(~kPseudoAttrPurgeable);
    e.attributes = uint16_t(a | counter);
    // Just bytes read in this call are converted; doing it to a handle already loaded would
    // reverse them back.
    if (read && !fNative)
        ConvertResourceFromFileOrder(true, type, TbHandleGetSize(e.data), *e.data);
    if (!e.data && !err)
        err = kPseudoResNotFoundErr;
    SetPseudoResError(err);
    return e.data;
}

OSErr CPseudoResFile::GetResourceFor(ResType type, int16_t id, bool includeProtected, CPseudoResFunctor* functor)
{
    int16_t ti, ei;
    if (!FindEntry(type, id, includeProtected, &ti, &ei))
        return kPseudoResNotFoundErr;
    // GetResource clears the purgeable bit, so it is noted here and put back at the end: the
    // resource is used for the functor alone and not held.
    const uint16_t purgeable = EntryAt(ti, ei)->attributes & kPseudoAttrPurgeable;
    Handle h = GetResource(type, id, includeProtected);
    OSErr err = PseudoResError();
    if (h && functor)
        functor->Apply(this, ti, ei, h);
    // Looked up again because the functor may have changed the map; the bit goes back only to an
    // entry that still holds this handle.
    if (PseudoResEntry* e = EntryAt(ti, ei); e && e->data == h)
        e->attributes = uint16_t((e->attributes & ~kPseudoAttrPurgeable) | purgeable);
    SetPseudoResError(err);
    return err;
}

// Reads from disk into a new handle that belongs to the caller and that the map does not know. A
// loaded handle with changes not yet written is passed by, and use counter and purgeable bit stay
// as they are.
Handle CPseudoResFile::ReadResourceCopy(ResType type, int16_t id, uint32_t* time)
{
    int16_t ti, ei;
    if (!FindEntry(type, id, true, &ti, &ei))
        return nullptr;
    const PseudoResEntry& e = *EntryAt(ti, ei);
    if (time)
        *time = e.modTime;
    if (!RunIsReadable(fMap[size_t(ti - 1)].type, e)) {
        SetPseudoResError(kPseudoResNotFoundErr);
        return nullptr;
    }
    const int32_t length = int32_t(e.size - kPseudoPrefixBytes);
    Handle h = TbHandleNew(length);
    if (!h) {
        SetPseudoResError(kPseudoMemoryErr);
        return nullptr;
    }
    OSErr err = length > 0 ? fIO->Read(int64_t(e.offset) + kPseudoPrefixBytes, *h, length) : OSErr(noErr);
    if (err) {
        TbHandleDispose(h);
        SetPseudoResError(err);
        return nullptr;
    }
    if (!fNative)
        ConvertResourceFromFileOrder(true, type, length, *h);
    SetPseudoResError(noErr);
    return h;
}

// --- Adding and changing ------------------------------------------------------------

OSErr CPseudoResFile::AddResource(Handle data, ResType type, int16_t id)
{
    // On success the map owns `data` and writes it with the next update; on an error it stays the
    // caller's, as WriteNames relies on. Null data makes an entry without a run, or just stamps an
    // existing one with the time.
    if (!fMapLoaded) {
        SetPseudoResError(kPseudoNoFileErr);
        return kPseudoNoFileErr;
    }
    NotifyResourceChange(type, id, kResChangeAdded);
    int16_t ti, ei;
    const uint32_t now = PseudoResClockNow();
    const int64_t newSize = data ? int64_t(TbHandleGetSize(data)) + kPseudoPrefixBytes : 0;
    if (FindEntryRef(type, id, true, &ti, &ei)) {
        PseudoResEntry& e = *EntryAt(ti, ei);
        if (data && data == e.data)
            return ChangedResource(data, ti, ei); // the entry's own handle: it changed
        fMapDirty = true;
        e.modTime = now;
        if (!data) {
            e.attributes |= kPseudoAttrChanged;
            SetPseudoResError(noErr);
            return noErr;
        }
        uint32_t offset = 0;
        // The new run is taken before the old one is given up, so a full file leaves the entry's
        // data in place.
        if (OSErr err = AllocateRun(newSize, &offset)) {
            SetPseudoResError(err);
            return err;
        }
        if (RunIsSound(e))
            FreeRun(e.offset, e.size);
        e.fresh = true;
        e.lost = false;
        // Replaces the loaded handle; anyone still holding the old one holds a dead handle.
        if (e.data)
            TbHandleDispose(e.data);
        e.attributes |= kPseudoAttrChanged;
        e.data = data;
        e.size = uint32_t(newSize);
        e.offset = offset;
        SetPseudoResError(noErr);
        return noErr;
    }
    PseudoResEntry e;
    e.modTime = now;
    e.data = data;
    e.id = id;
    if (data) {
        e.attributes = kPseudoAttrChanged;
        e.size = uint32_t(newSize);
        if (OSErr err = AllocateRun(newSize, &e.offset)) {
            SetPseudoResError(err);
            return err;
        }
        // Fresh: no disk state uses the run, so WriteChangedResources may write it in place.
        e.fresh = true;
    }
    if (OSErr err = AppendEntry(type, e)) {
        if (data) // never on disk: free at once
            SetBlocks(e.offset / kPseudoBlockSize, (int64_t(e.offset) + e.size - 1) / kPseudoBlockSize, false);
        SetPseudoResError(err);
        return err;
    }
    fMapDirty = true;
    SetPseudoResError(noErr);
    return noErr;
}

// Sets no error code and leaves fMapDirty to the caller. An entry pointer got before may be dead
// afterwards, since the vectors can move.
OSErr CPseudoResFile::AppendEntry(ResType type, const PseudoResEntry& entry)
{
    // The map counts types and entries in 16 bits.
    int16_t found = FindType(type);
    if ((!found && fMap.size() >= 32767) || (found && fMap[size_t(found - 1)].entries.size() >= 32767))
        return kPseudoFileFullErr;
    // A map that cannot grow stays as it was.
    try {
        int16_t typeIndex = found;
        if (!typeIndex) {
            fMap.push_back(PseudoResType{type, {}});
            typeIndex = int16_t(fMap.size());
        }
        try {
            fMap[size_t(typeIndex - 1)].entries.push_back(entry);
        } catch (const std::bad_alloc&) {
            // A type added for this entry alone goes again, so no empty type is left behind;
            // RemoveAt follows the same rule.
            if (fMap[size_t(typeIndex - 1)].entries.empty())
                fMap.erase(fMap.begin() + (typeIndex - 1));
            return kPseudoMemoryErr;
        }
    } catch (const std::bad_alloc&) {
        return kPseudoMemoryErr;
    }
    return noErr;
}

OSErr CPseudoResFile::ChangedResource(Handle data, int16_t typeIndex, int16_t entryIndex)
{
    // The indexes are hints: when they do not lead to `data`, the whole map is searched.
    PseudoResEntry* e = EntryAt(typeIndex, entryIndex);
    if (!e || e->data != data) {
        if (!FindHandle(data, &typeIndex, &entryIndex)) {
            SetPseudoResError(kPseudoNotResourceErr);
            return kPseudoNotResourceErr;
        }
        e = EntryAt(typeIndex, entryIndex);
    }
    const ResType type = fMap[size_t(typeIndex - 1)].type;
    e->modTime = PseudoResClockNow();
    fMapDirty = true;
    CountPseudoResChange(type, e->id);
    NotifyResourceChange(type, e->id, kResChangeChanged);
    const int64_t newSize = int64_t(TbHandleGetSize(data)) + kPseudoPrefixBytes;
    const bool hadRun = RunIsSound(*e);
    // A new size that needs the same number of blocks keeps its run; WriteChangedResources still
    // moves it first if the disk state reads it. Otherwise a new run is taken before the old one
    // is queued.
    if (!hadRun || BlocksFor(newSize) != BlocksFor(e->size)) {
        uint32_t offset = 0;
        if (OSErr err = AllocateRun(newSize, &offset)) {
            SetPseudoResError(err);
            return err;
        }
        if (hadRun)
            FreeRun(e->offset, e->size);
        e->offset = offset;
        e->fresh = true;
        e->lost = false;
    }
    e->attributes |= kPseudoAttrChanged;
    e->size = uint32_t(newSize);
    SetPseudoResError(noErr);
    return noErr;
}

// Writes the bytes at once and leaves the handle with the caller, unlike AddResource. A time of 0
// means now.
OSErr CPseudoResFile::AddResourceNow(Handle data, ResType type, int16_t id, uint32_t time)
{
    if (!data) {
        SetPseudoResError(nilHandleErr);
        return nilHandleErr;
    }
    if (time == 0)
        time = PseudoResClockNow();
    // The bytes may move while the entry is made: write from a copy.
    std::vector<uint8_t> bytes(size_t(TbHandleGetSize(data)));
    if (!bytes.empty())
        std::memcpy(bytes.data(), *data, bytes.size());
    return WriteResourceNow(bytes.data(), int32_t(bytes.size()), type, id, time);
}

// The run is built whole in memory, so gaps are zeros and one write carries prefix and data. Its
// length comes from the entry's size: a handle of 80 bytes for an entry of 100 data bytes is
// padded with 20 zeros, one of 120 is cut to 100.
OSErr CPseudoResFile::WritePrefixAndData(ResType type, const PseudoResEntry& e, const void* bytes, int32_t length,
                                         bool convert)
{
    // The whole run's contents, in file order, written at once.
    const int32_t dataLength = int32_t(e.size - kPseudoPrefixBytes);
    std::vector<uint8_t> run(size_t(e.size), 0);
    Put16(&run[0], kPseudoBlockMarker);
    Put32(&run[2], type);
    Put16(&run[6], uint16_t(e.id));
    if (!fNative) {
        TbSwap16InPlace(&run[0]);
        TbSwap32InPlace(&run[2]);
        TbSwap16InPlace(&run[6]);
    }
    // A handle resized since it was marked must not spill into the next run.
    if (length > 0 && dataLength > 0)
        std::memcpy(&run[kPseudoPrefixBytes], bytes, size_t(std::min(length, dataLength)));
    // Conversion comes before scrambling, the reverse of LoadEntry: the converter has to see the
    // plain values.
    if (convert && !fNative)
        ConvertResourceToFileOrder(true, type, dataLength, &run[kPseudoPrefixBytes]);
    if (e.attributes & kPseudoAttrProtected)
        Scramble(e, type, &run[kPseudoPrefixBytes], dataLength);
    return fIO->Write(e.offset, run.data(), int32_t(run.size()));
}

OSErr CPseudoResFile::WriteResourceNow(const void* bytes, int32_t length, ResType type, int16_t id, uint32_t time)
{
    // Puts the data on disk now, but the entry itself reaches the file with the next Update. Until
    // then the old state on disk stays whole, as the bytes go to a run it does not use.
    if (!fMapLoaded) {
        SetPseudoResError(kPseudoNoFileErr);
        return kPseudoNoFileErr;
    }
    if (length < 0 || (length > 0 && !bytes)) {
        SetPseudoResError(paramErr);
        return paramErr;
    }
    NotifyResourceChange(type, id, kResChangeAdded);
    int16_t ti, ei;
    const int64_t newSize = int64_t(length) + kPseudoPrefixBytes;
    uint32_t offset = 0;
    PseudoResEntry* e = nullptr;
    if (FindEntryRef(type, id, true, &ti, &ei)) {
        e = EntryAt(ti, ei);
        if (OSErr err = AllocateRun(newSize, &offset)) {
            SetPseudoResError(err);
            return err;
        }
        if (RunIsSound(*e))
            FreeRun(e->offset, e->size);
        // AddResourceNow works from a copy of the bytes, so the handle it was given may be this
        // very one.
        if (e->data)
            TbHandleDispose(e->data);
    } else {
        if (OSErr err = AllocateRun(newSize, &offset)) {
            SetPseudoResError(err);
            return err;
        }
        PseudoResEntry fresh;
        fresh.id = id;
        if (OSErr err = AppendEntry(type, fresh)) {
            // The run never belonged to a disk state, so its blocks are cleared at once instead of
            // waiting in fPendingFree.
            SetBlocks(offset / kPseudoBlockSize, (int64_t(offset) + newSize - 1) / kPseudoBlockSize, false);
            SetPseudoResError(err);
            return err;
        }
        e = &fMap[size_t(FindType(type) - 1)].entries.back();
    }
    fMapDirty = true;
    // The data is written plain, so both scramble bits have to go.
    e->attributes = uint16_t((e->attributes | kPseudoAttrChanged) & ~(kPseudoAttrProtected | kPseudoAttrSecondKey));
    e->data = nullptr;
    e->size = uint32_t(newSize);
    e->offset = offset;
    e->fresh = true;
    e->lost = false;
    e->modTime = time;
    OSErr err = SealLostRuns();
    if (!err)
        err = WritePrefixAndData(type, *e, bytes, length, true);
    if (!err)
        e->attributes &= uint16_t(~kPseudoAttrChanged);
    SetPseudoResError(err);
    return err;
}

// --- Removing -----------------------------------------------------------------------

void CPseudoResFile::RemoveAt(int16_t ti, int16_t ei, bool notify, bool names)
{
    const ResType type = fMap[size_t(ti - 1)].type;
    PseudoResEntry e = *EntryAt(ti, ei);
    if (notify)
        NotifyResourceChange(type, e.id, kResChangeRemoved);
    auto& entries = fMap[size_t(ti - 1)].entries;
    entries.erase(entries.begin() + (ei - 1));
    if (RunIsSound(e))
        FreeRun(e.offset, e.size);
    if (entries.empty())
        fMap.erase(fMap.begin() + (ti - 1));
    fMapDirty = true;
    // The names resource has no name to clean up here, and going on would rewrite the very
    // resource being removed.
    if (!names || (type == kPseudoNamesType && e.id == kPseudoNamesId))
        return;
    std::vector<uint8_t> raw;
    std::vector<NameType> list;
    // Names that cannot be read leave the removal standing; the list is then not touched.
    if (ReadNames(raw) != noErr || raw.empty() || ParseNames(raw.data(), int64_t(raw.size()), list) != noErr)
        return;
    for (NameType& nt : list) {
        if (nt.type != type)
            continue;
        auto it = std::find_if(nt.items.begin(), nt.items.end(), [&](const NameItem& n) { return n.id == e.id; });
        if (it != nt.items.end()) {
            nt.items.erase(it);
            WriteNames(SerializeNames(list));
        }
        break;
    }
}

OSErr CPseudoResFile::RemoveResource(ResType type, int16_t id, bool includeProtected)
{
    int16_t ti, ei;
    if (!fMapLoaded || !FindEntryRef(type, id, includeProtected, &ti, &ei)) {
        SetPseudoResError(kPseudoNotResourceErr);
        return kPseudoNotResourceErr;
    }
    RemoveAt(ti, ei, true, true);
    SetPseudoResError(noErr);
    return noErr;
}

OSErr CPseudoResFile::RemoveResourceByHandle(Handle data)
{
    int16_t ti, ei;
    if (!FindHandle(data, &ti, &ei)) {
        SetPseudoResError(kPseudoNotResourceErr);
        return kPseudoNotResourceErr;
    }
    RemoveAt(ti, ei, true, true);
    SetPseudoResError(noErr);
    return noErr;
}

OSErr CPseudoResFile::RemoveAllOfType(ResType type)
{
    // Taking the last entry each time shifts no others, and the loop ends when RemoveAt drops the
    // empty type.
    while (int16_t ti = FindType(type)) {
        auto n = int16_t(fMap[size_t(ti - 1)].entries.size());
        RemoveAt(ti, n, true, true);
    }
    SetPseudoResError(fMapLoaded ? OSErr(noErr) : kPseudoNoFileErr);
    return PseudoResError();
}

// Removes an entry silently: no listener is told and its name stays in the list.
OSErr CPseudoResFile::DropEntry(ResType type, int16_t id)
{
    int16_t ti, ei;
    if (!fMapLoaded || !FindEntryRef(type, id, true, &ti, &ei)) {
        SetPseudoResError(kPseudoResNotFoundErr);
        return kPseudoResNotFoundErr;
    }
    RemoveAt(ti, ei, false, false);
    SetPseudoResError(noErr);
    return noErr;
}

// --- Names --------------------------------------------------------------------------

OSErr CPseudoResFile::ReadNames(std::vector<uint8_t>& names)
{
    // No names resource gives an empty list and noErr. The bytes are copied out, so later work on
    // the list does not depend on the handle, and the caller's error code is put back after the
    // load.
    names.clear();
    int16_t ti, ei;
    if (!FindEntryRef(kPseudoNamesType, kPseudoNamesId, true, &ti, &ei))
        return noErr;
    OSErr saved = PseudoResError();
    Handle h = GetResource(kPseudoNamesType, kPseudoNamesId, true);
    OSErr err = PseudoResError();
    SetPseudoResError(saved);
    if (!h)
        return err ? err : kPseudoResNotFoundErr;
    names.assign(*h, *h + TbHandleGetSize(h));
    return noErr;
}

OSErr CPseudoResFile::WriteNames(const std::vector<uint8_t>& names)
{
    int16_t ti, ei;
    if (FindEntryRef(kPseudoNamesType, kPseudoNamesId, true, &ti, &ei) && EntryAt(ti, ei)->data) {
        // With the resource loaded its handle is resized in place; the size is read back because
        // that tells whether memory sufficed.
        Handle h = EntryAt(ti, ei)->data;
        TbHandleSetSize(h, int32_t(names.size()));
        if (TbHandleGetSize(h) != int32_t(names.size()))
            return kPseudoMemoryErr;
        std::memcpy(*h, names.data(), names.size());
        return ChangedResource(h, ti, ei);
    }
    Handle h = TbHandleNew(int32_t(names.size()));
    if (!h)
        return kPseudoMemoryErr;
    std::memcpy(*h, names.data(), names.size());
    // AddResource takes the handle over on success; on an error it has to be disposed here.
    OSErr err = AddResource(h, kPseudoNamesType, kPseudoNamesId);
    if (err)
        TbHandleDispose(h);
    return err;
}

OSErr CPseudoResFile::GetName(ResType type, int16_t id, StringPtr out)
{
    // `out` needs room for 32 bytes. A resource without a name gives an empty string and noErr; an
    // error means the resource is missing or the list unreadable.
    out[0] = 0;
    int16_t ti, ei;
    if (!fMapLoaded || !FindEntryRef(type, id, true, &ti, &ei)) {
        SetPseudoResError(kPseudoResNotFoundErr);
        return kPseudoResNotFoundErr;
    }
    std::vector<uint8_t> raw;
    std::vector<NameType> list;
    OSErr err = ReadNames(raw);
    if (!err)
        err = ParseNames(raw.data(), int64_t(raw.size()), list);
    if (!err) {
        for (const NameType& nt : list) {
            if (nt.type != type)
                continue;
            for (const NameItem& item : nt.items) {
                if (item.id == id) {
                    std::memcpy(out, item.name, size_t(item.name[0]) + 1);
                    break;
                }
            }
            break;
        }
    }
    SetPseudoResError(err);
    return err;
}

OSErr CPseudoResFile::SetName(ResType type, int16_t id, ConstStringPtr name)
{
    if (!fMapLoaded) {
        SetPseudoResError(kPseudoNoFileErr);
        return kPseudoNoFileErr;
    }
    std::vector<uint8_t> raw;
    std::vector<NameType> list;
    OSErr err = ReadNames(raw);
    if (!err)
        err = ParseNames(raw.data(), int64_t(raw.size()), list);
    if (err) {
        SetPseudoResError(err);
        return err;
    }
    NameItem item{};
    item.id = id;
    // Longer names are cut, so one of 40 characters keeps its first 31. Whether the resource
    // exists is not asked.
    item.name[0] = std::min<uint8_t>(name[0], 31);
    std::memcpy(item.name + 1, name + 1, item.name[0]);
    auto nt = std::find_if(list.begin(), list.end(), [&](const NameType& t) { return t.type == type; });
    if (nt == list.end()) {
        list.push_back(NameType{type, {}});
        nt = list.end() - 1;
    }
    auto it = std::find_if(nt->items.begin(), nt->items.end(), [&](const NameItem& n) { return n.id == id; });
    if (it != nt->items.end())
        *it = item;
    else
        nt->items.push_back(item);
    err = WriteNames(SerializeNames(list));
    SetPseudoResError(err);
    return err;
}

int16_t CPseudoResFile::GetIDByName(ResType type, ConstStringPtr name, bool idOnly)
{
    std::vector<uint8_t> raw;
    std::vector<NameType> list;
    if (fMapLoaded && ReadNames(raw) == noErr && ParseNames(raw.data(), int64_t(raw.size()), list) == noErr) {
        for (const NameType& nt : list) {
            if (nt.type != type)
                continue;
            for (const NameItem& item : nt.items) {
                int16_t ti, ei;
                // With idOnly the name list alone decides; otherwise an unprotected entry with
                // that id must exist, and names without one are passed over.
                if (SameNameText(item.name, name) && (idOnly || FindEntryRef(type, item.id, false, &ti, &ei))) {
                    SetPseudoResError(noErr);
                    return item.id;
                }
            }
        }
    }
    // 0 can be an id too, so the error code tells the two apart.
    SetPseudoResError(kPseudoResNotFoundErr);
    return 0;
}

Handle CPseudoResFile::GetNamesOfType(ResType type)
{
    int16_t ti = FindType(type);
    if (!ti) {
        SetPseudoResError(kPseudoResNotFoundErr);
        return nullptr;
    }
    const auto& entries = fMap[size_t(ti - 1)].entries;
    // 32 bytes an entry, in map order: the third entry's name field begins at byte 64. Entries
    // without a name, or a list that cannot be read, leave zeros, which are empty names.
    Handle h = TbHandleNewZeroed(int32_t(entries.size() * 32));
    if (!h) {
        SetPseudoResError(kPseudoMemoryErr);
        return nullptr;
    }
    std::vector<uint8_t> raw;
    std::vector<NameType> list;
    if (ReadNames(raw) == noErr)
        ParseNames(raw.data(), int64_t(raw.size()), list);
    const NameType* names = nullptr;
    for (const NameType& nt : list) {
        if (nt.type == type)
            names = &nt;
    }
    for (size_t i = 0; names && i < entries.size(); ++i) {
        for (const NameItem& item : names->items) {
            if (item.id == entries[i].id) {
                std::memcpy(*h + i * 32, item.name, 32);
                break;
            }
        }
    }
    SetPseudoResError(noErr);
    return h;
}

VWordArray* CPseudoResFile::GetIDsOfType(ResType type)
{
    int16_t ti = FindType(type);
    // The ids come in map order, matching GetNamesOfType slot by slot. A missing type gives an
    // empty array and noErr. The file keeps no pointer to the array, so it is the caller's to
    // delete.
    auto* ids = new VWordArray(8, 0);
    if (!ids) {
        SetPseudoResError(kPseudoMemoryErr);
        return nullptr;
    }
    if (ti) {
        for (const PseudoResEntry& e : fMap[size_t(ti - 1)].entries)
            ids->Add(e.id);
    }
    SetPseudoResError(noErr);
    return ids;
}

VLongArray* CPseudoResFile::GetTypes()
{
    auto* types = new VLongArray(8, 0);
    if (!types) {
        SetPseudoResError(kPseudoMemoryErr);
        return nullptr;
    }
    for (const PseudoResType& t : fMap)
        types->Add(int32_t(t.type));
    SetPseudoResError(noErr);
    return types;
}

// --- Lists and checks ---------------------------------------------------------------

Handle CPseudoResFile::ListResources()
{
    // Records of 18 bytes without gaps: type (4), id (2), data size without prefix (4), offset
    // (4), time (4).
    std::vector<uint8_t> out;
    for (const PseudoResType& t : fMap) {
        for (const PseudoResEntry& e : t.entries) {
            uint8_t r[18];
            Put32(r, t.type);
            Put16(r + 4, uint16_t(e.id));
            Put32(r + 6, e.size >= uint32_t(kPseudoPrefixBytes) ? e.size - kPseudoPrefixBytes : 0);
            Put32(r + 10, e.offset);
            Put32(r + 14, e.modTime);
            out.insert(out.end(), r, r + 18);
        }
    }
    Handle h = TbHandleNew(int32_t(out.size()));
    if (!h) {
        SetPseudoResError(kPseudoMemoryErr);
        return nullptr;
    }
    if (!out.empty())
        std::memcpy(*h, out.data(), out.size());
    SetPseudoResError(noErr);
    return h;
}

Handle CPseudoResFile::FindDuplicateIDs(PseudoResProgress progress, void* context)
{
    std::vector<uint8_t> out;
    int32_t total = 0, done = 0;
    for (const PseudoResType& t : fMap)
        total += int32_t(t.entries.size());
    for (const PseudoResType& t : fMap) {
        for (size_t i = 0; i < t.entries.size(); ++i) {
            // A progress call that returns anything but 0 ends the work, with null and
            // kPseudoCancelledErr.
            if (progress && progress(done++, total, context) != 0) {
                SetPseudoResError(kPseudoCancelledErr);
                return nullptr;
            }
            const PseudoResEntry& e = t.entries[i];
            // One record for each entry that has a later twin, so three entries with one id give
            // two records. The size is that of the next twin, offset and time are those of the
            // earlier entry.
            for (size_t j = i + 1; j < t.entries.size(); ++j) {
                if (t.entries[j].id != e.id)
                    continue;
                const uint32_t later = t.entries[j].size;
                uint8_t r[18];
                Put32(r, t.type);
                Put16(r + 4, uint16_t(e.id));
                Put32(r + 6, later >= uint32_t(kPseudoPrefixBytes) ? later - kPseudoPrefixBytes : 0);
                Put32(r + 10, e.offset);
                Put32(r + 14, e.modTime);
                out.insert(out.end(), r, r + 18);
                break;
            }
        }
    }
    Handle h = TbHandleNew(int32_t(out.size()));
    if (!h) {
        SetPseudoResError(kPseudoMemoryErr);
        return nullptr;
    }
    if (!out.empty())
        std::memcpy(*h, out.data(), out.size());
    SetPseudoResError(noErr);
    return h;
}

bool CPseudoResFile::Verify(PseudoResProgress progress, void* context)
{
    if (!IsOpenFile()) {
        SetPseudoResError(kPseudoNoFileErr);
        return false;
    }
    // The bitmap is read from disk, not taken from fPages, so the map is checked against what was
    // last written there. Each block met has its bit cleared; a bit found clear means a block that
    // was not marked taken or that two owners share.
    std::vector<std::array<uint8_t, kPseudoPageBytes>> bits(fPageTable.size());
    for (size_t p = 0; p < fPageTable.size(); ++p) {
        if (OSErr err = fIO->Read(fPageTable[p], bits[p].data(), kPseudoPageBytes)) {
            SetPseudoResError(err);
            return false;
        }
    }
    // The format's own blocks count as taken: a run over the header, the page table,
    // a bitmap page or the map is shared.
    auto take = [&](int64_t first, int64_t last) {
        for (int64_t block = first; block <= last; ++block) {
            size_t page = size_t(block / kPseudoBlocksPerPage);
            if (page < bits.size())
                bits[page][size_t((block % kPseudoBlocksPerPage) / 8)] &= uint8_t(~(1u << (block % 8)));
        }
    };
    take(0, kPseudoFirstFreeOffset / kPseudoBlockSize - 1);
    for (uint32_t off : fPageTable)
        take(off / kPseudoBlockSize, (int64_t(off) + kPseudoPageBytes - 1) / kPseudoBlockSize);
    take(fMapOffset / kPseudoBlockSize, (int64_t(fMapOffset) + MapUnits(fMapSize) * kPseudoMapUnit - 1) / kPseudoBlockSize);
    const int64_t physical = fIO->PhysicalSize();
    const auto total = int32_t(fMap.size());
    auto stop = [&](int32_t n) { return progress && progress(n, total, context) != 0; };
    if (stop(0)) {
        SetPseudoResError(kPseudoCancelledErr);
        return false;
    }
    for (int32_t t = 0; t < total; ++t) {
        if (stop(t + 1)) {
            SetPseudoResError(kPseudoCancelledErr);
            return false;
        }
        for (const PseudoResEntry& e : fMap[size_t(t)].entries) {
            if (e.size == 0 && e.offset == 0)
                continue; // an entry without data has no run
            if (int64_t(e.offset) > fFileSize || e.size < uint32_t(kPseudoPrefixBytes) ||
                int64_t(e.offset) + e.size > int64_t(fFileSize) || int64_t(e.offset) + e.size > physical) {
                SetPseudoResError(kPseudoVerifyErr);
                return false;
            }
            for (int64_t block = e.offset / kPseudoBlockSize; block <= (int64_t(e.offset) + e.size - 1) / kPseudoBlockSize;
                 ++block) {
                size_t page = size_t(block / kPseudoBlocksPerPage);
                int32_t b = int32_t(block % kPseudoBlocksPerPage);
                uint8_t mask = uint8_t(1u << (b % 8));
                if (page >= bits.size() || !(bits[page][size_t(b / 8)] & mask)) {
                    SetPseudoResError(kPseudoVerifyErr);
                    return false;
                }
                bits[page][size_t(b / 8)] &= uint8_t(~mask);
            }
        }
    }
    if (stop(total)) {
        SetPseudoResError(kPseudoCancelledErr);
        return false;
    }
    SetPseudoResError(noErr);
    return true;
}

int16_t CPseudoResFile::UniqueID(ResType type)
{
    std::vector<bool> used(32768, false);
    if (int16_t ti = FindType(type)) {
        for (const PseudoResEntry& e : fMap[size_t(ti - 1)].entries) {
            if (e.id > 0)
                used[size_t(e.id)] = true;
        }
    }
    const int32_t r = int32_t(uint16_t(TbRandomNext()) & 0x7FFF);
    // One full sweep of 1..32,767 from r + 1; when all are taken there is no answer.
    for (int32_t k = 0; k < 32767; ++k) {
        // With r = 32766 the sweep starts at 32767 and goes on with 1, 2 and so forth; r = 32767
        // starts at 1.
        int32_t id = (r + k) % 32767 + 1;
        if (!used[size_t(id)]) {
            SetPseudoResError(noErr);
            return int16_t(id);
        }
    }
    SetPseudoResError(kPseudoNoFreeIDErr);
    return 0;
}

// Works on a loaded resource: 1 locks and 2 unlocks it, 3 makes it purgeable and 4 not, 5 detaches
// the handle, 6 and 7 turn scrambling on with the second or first key, 8 turns it off.
OSErr CPseudoResFile::EntryOperation(Handle data, int16_t code)
{
    int16_t ti, ei;
    if (!FindHandle(data, &ti, &ei)) {
        SetPseudoResError(kPseudoNotResourceErr);
        return kPseudoNotResourceErr;
    }
    PseudoResEntry& e = *EntryAt(ti, ei);
    switch (code) {
    case 1:
        e.attributes |= kPseudoAttrLocked;
        TbHandleLock(data);
        break;
    case 2:
        e.attributes &= uint16_t(~kPseudoAttrLocked);
        TbHandleUnlock(data);
        break;
    case 3: e.attributes |= kPseudoAttrPurgeable; break;
    case 4: e.attributes &= uint16_t(~kPseudoAttrPurgeable); break;
    case 5:
        // The handle now belongs to the caller. The changed bit goes too, so changes not yet
        // written are left out of the file, and the next GetResource reads the run again.
        e.attributes &= uint16_t(~(kPseudoAttrLocked | kPseudoAttrPurgeable | kPseudoAttrChanged));
        e.data = nullptr;
        break;
    // Marked changed so that the next update rewrites the run with its bytes scrambled; the
    // attribute alone would not fit the bytes on disk.
    case 6: e.attributes |= kPseudoAttrChanged | kPseudoAttrProtected | kPseudoAttrSecondKey; break;
    case 7:
        e.attributes = uint16_t((e.attributes | kPseudoAttrChanged | kPseudoAttrProtected) & ~kPseudoAttrSecondKey);
        break;
    case 8:
        e.attributes = uint16_t((e.attributes | kPseudoAttrChanged) & ~(kPseudoAttrProtected | kPseudoAttrSecondKey));
        break;
    default: SetPseudoResError(paramErr); return paramErr;
    }
    // Codes 6 to 8 change how the stored data is to be read, so the map has to be written too.
    if (code >= 6)
        fMapDirty = true;
    SetPseudoResError(noErr);
    return noErr;
}

// --- Writing back -------------------------------------------------------------------

OSErr CPseudoResFile::WriteChangedResources()
{
    if (!IsOpenFile()) {
        SetPseudoResError(kPseudoNoFileErr);
        return kPseudoNoFileErr;
    }
    if (OSErr err = SealLostRuns()) {
        SetPseudoResError(err);
        return err;
    }
    for (PseudoResType& t : fMap) {
        for (PseudoResEntry& e : t.entries) {
            if (!(e.attributes & kPseudoAttrChanged) || !e.data || !RunIsSound(e))
                continue;
            if (!e.fresh) {
                // The disk state reads this run: the new bytes go elsewhere.
                uint32_t offset = 0;
                if (OSErr err = AllocateRun(e.size, &offset)) {
                    SetPseudoResError(err);
                    return err;
                }
                FreeRun(e.offset, e.size);
                e.offset = offset;
                e.fresh = true;
                fMapDirty = true;
            }
            OSErr err = WritePrefixAndData(t.type, e, *e.data, TbHandleGetSize(e.data), true);
            if (err) {
                SetPseudoResError(err);
                return err;
            }
            // Cleared one by one after each write, so a failure leaves the remaining entries
            // marked for the next try.
            e.attributes &= uint16_t(~kPseudoAttrChanged);
        }
    }
    SetPseudoResError(noErr);
    return noErr;
}

// The map written at fMapOffset (the caller placed it).
OSErr CPseudoResFile::WriteMap()
{
    if (!IsOpenFile()) {
        SetPseudoResError(kPseudoNoFileErr);
        return kPseudoNoFileErr;
    }
    // The bytes have to come to ComputeMapSize, for which the area was allocated. Each type's
    // block is built in the machine's order and then reversed as one by its template.
    std::vector<uint8_t> out(2);
    Put16(out.data(), uint16_t(fMap.size()));
    if (!fNative)
        TbSwap16InPlace(out.data());
    for (const PseudoResType& t : fMap) {
        size_t at = out.size();
        const size_t blockBytes = 6 + t.entries.size() * kPseudoEntryBytes;
        out.resize(at + blockBytes, 0);
        uint8_t* b = &out[at];
        Put16(b, uint16_t(t.entries.size()));
        Put32(b + 2, t.type);
        for (size_t i = 0; i < t.entries.size(); ++i) {
            const PseudoResEntry& e = t.entries[i];
            uint8_t* q = b + 6 + i * kPseudoEntryBytes;
            // Bytes 0 to 3 of an entry stay zero; ReadMapArea passes over them.
            Put32(q + 4, e.offset);
            Put32(q + 8, e.size);
            Put16(q + 12, e.attributes);
            Put16(q + 14, uint16_t(e.id));
            Put32(q + 16, e.modTime);
        }
        if (!fNative)
            SwapBackByTemplate(kTemplateResTypeBlock, b, fSwapDirection, nullptr, int32_t(blockBytes));
    }
    OSErr err = fIO->Write(fMapOffset, out.data(), int32_t(out.size()));
    if (!err)
        fMapDirty = false;
    SetPseudoResError(err);
    return err;
}

// The order of the writes keeps the disk state whole at every moment: data into runs
// the disk state does not use, the map into a new area, the bitmap pages (a superset
// of both states' blocks, since nothing freed since the last update is cleared), the
// page table (only new entries change), and the header last, which switches states.
OSErr CPseudoResFile::Update()
{
    // Data goes first also because it can move runs and so make the map dirty.
    if (OSErr err = WriteChangedResources())
        return err;
    const uint32_t oldOffset = fMapOffset, oldSize = fMapSize;
    uint32_t newOffset = 0;
    int64_t areaBytes = 0;
    bool moved = false;
    // Puts the old map place back after a failed step. WriteMap may have cleared fMapDirty by
    // then, so it is set again and the next update writes the map anew. MarkAreas restores bits
    // that other runs still need.
    auto undo = [&](OSErr err) {
        if (moved) {
            // The new area never became the disk state's: free at once.
            fMapOffset = oldOffset;
            fMapSize = oldSize;
            SetBlocks(newOffset / kPseudoBlockSize, (int64_t(newOffset) + areaBytes - 1) / kPseudoBlockSize, false);
            MarkAreas();
            fMapDirty = true;
        }
        SetPseudoResError(err);
        return err;
    };
    if (fMapDirty) {
        const uint32_t newSize = ComputeMapSize();
        areaBytes = MapUnits(newSize) * kPseudoMapUnit;
        // A new area is taken even if the map would fit its old one, which the disk state still
        // reads.
        if (OSErr err = AllocateRun(areaBytes, &newOffset))
            return undo(err);
        moved = true;
        fMapOffset = newOffset;
        fMapSize = newSize;
        if (OSErr err = WriteMap())
            return undo(err);
    }
    for (size_t p = 0; p < fPages.size(); ++p) {
        if (!fPages[p].dirty)
            continue;
        if (OSErr err = fIO->Write(fPageTable[p], fPages[p].bits.data(), kPseudoPageBytes))
            return undo(err);
        fPages[p].dirty = false;
    }
    if (fPageTableChanged) {
        std::vector<uint8_t> table(fPageTable.size() * 4);
        for (size_t p = 0; p < fPageTable.size(); ++p) {
            Put32(&table[p * 4], fPageTable[p]);
            if (!fNative)
                TbSwap32InPlace(&table[p * 4]);
        }
        if (OSErr err = fIO->Write(kPseudoPageTableOffset, table.data(), int32_t(table.size())))
            return undo(err);
        fPageTableChanged = false;
    }
    if (OSErr err = WriteHeader(1))
        return undo(err);
    // Queued before Commit, which releases it together with the old data runs.
    if (moved)
        FreeRun(oldOffset, MapUnits(oldSize) * kPseudoMapUnit);
    Commit();
    SetPseudoResError(noErr);
    return noErr;
}

OSErr CPseudoResFile::Close(bool update)
{
    if (!fMapLoaded) {
        SetPseudoResError(kPseudoNoFileErr);
        return kPseudoNoFileErr;
    }
    OSErr err = noErr;
    // A failed update does not stop the closing: the file keeps its last finished state and the
    // error is returned at the end.
    if (update && !fReadOnly)
        err = Update();
    // The header of the last update: what changed since stays out of the file. An
    // older release's file was never marked open: it stays exactly as it was.
    if (!fReadOnly && IsOpenFile() && fDiskTag != kPseudoTagFirst) {
        // Flag 0 takes the open mark away. An error here counts just when the update had none.
        OSErr e = WriteHeader(0, true);
        if (!err)
            err = e;
    }
    ResetState();
    if (fCustom) {
        // The companion is saved with an update even when this file is closed without one.
        if (fCustom->HasMap())
            fCustom->Close(true);
        delete fCustom;
        fCustom = nullptr;
    }
    Unlink();
    SetPseudoResError(err);
    return err;
}

// Gives memory back by disposing loaded data that can be read again: purgeable, unlocked,
// unchanged and with a use counter up to `level`. Changed data stays because the handle may be its
// only copy. Entries are taken in map order until more than bytesWanted is freed, and the bytes
// freed are returned.
int32_t CPseudoResFile::Purge(int32_t bytesWanted, int32_t level)
{
    int32_t freed = 0;
    // The handle being grown right now must not be disposed under the memory manager.
    Handle keep = TbGrowZoneSavedHandle();
    for (PseudoResType& t : fMap) {
        for (PseudoResEntry& e : t.entries) {
            if (!e.data || e.data == keep || !(e.attributes & kPseudoAttrPurgeable) || (e.attributes & kPseudoAttrChanged) ||
                (e.attributes & kPseudoAttrLocked) || int32_t(e.attributes & kPseudoAttrUseCounter) > level)
                continue;
            freed += TbHandleGetSize(e.data);
            TbHandleDispose(e.data);
            e.data = nullptr;
            if (freed > bytesWanted)
                return freed;
        }
    }
    return freed;
}

void CPseudoResFile::GetStatistics(int32_t* used, int32_t* overhead, int32_t* physicalEnd)
{
    int64_t sum = 0;
    for (const PseudoResType& t : fMap) {
        for (const PseudoResEntry& e : t.entries)
            sum += int64_t(e.size) + 8;
    }
    if (used)
        *used = int32_t(std::min<int64_t>(sum, INT32_MAX));
    if (overhead)
        *overhead = int32_t(fMapSize + (fFileSize ? (fFileSize - 1) / uint32_t(kPseudoBytesPerPage) : 0) * 516 + 552);
    if (physicalEnd)
        *physicalEnd = fIO ? int32_t(std::max<int64_t>(fIO->PhysicalSize(), 0)) : 0;
    SetPseudoResError(noErr);
}

CPseudoCustResFile* CPseudoResFile::GetCustomFile(OSType creator)
{
    // Made at the first request and owned by this file; a creator given later has no effect while
    // it exists.
    if (!fCustom)
        fCustom = new CPseudoCustResFile(*this, creator);
    return fCustom;
}

// --- The custom companion -----------------------------------------------------------

std::string CPseudoCustResFile::CompanionPath(const std::string& parentPath)
{
    // "/data/My.Shop.res" becomes "/data/My.Shop.7QA": what follows the last dot of the name is
    // replaced. The folder is split off first, so a dot in it is not taken for the extension's.
    size_t slash = parentPath.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : parentPath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? parentPath : parentPath.substr(slash + 1);
    size_t dot = name.rfind('.');
    name = dot == std::string::npos ? std::string() : name.substr(0, dot + 1);
    return folder + name + "7QA";
}

// A parent without a path gives a companion without one, for which Open simply returns false.
CPseudoCustResFile::CPseudoCustResFile(CPseudoResFile& parent, OSType creator)
    : CPseudoResFile(parent.Path().empty() ? std::string() : CompanionPath(parent.Path()), false), fCreator(creator),
      fParent(&parent)
{
    fRole = kPseudoRoleCustom;
    // A companion that does not exist stays closed until the first write.
    Open(true);
}

CPseudoCustResFile::~CPseudoCustResFile()
{
    // The parent's pointer is cleared so that it does not delete the companion a second time.
    if (fParent && fParent->fCustom == this)
        fParent->fCustom = nullptr;
}

bool CPseudoCustResFile::Open(bool force)
{
    if (fMapLoaded)
        return true;
    PseudoFileIO probe;
    // The probe opens for reading alone. It tells a file that does not exist, which is no error
    // here, from one that fails to open, which the base class then reports.
    if (fPath.empty() || probe.Open(fPath, true) == fnfErr) {
        SetPseudoResError(noErr);
        return false;
    }
    probe.Close();
    bool ok = CPseudoResFile::Open(force);
    // The base class put it in the manager's chain; a companion is reached through its parent's
    // GetCustomFile instead.
    if (ok)
        Unlink();
    return ok;
}

// The writing methods call this first, so the file is created by the first write and not by
// looking for it.
bool CPseudoCustResFile::EnsureOpen()
{
    if (fMapLoaded)
        return true;
    if (Open(true))
        return true;
    OSErr err = CPseudoResFile::Create(fCreator, fFileType);
    if (err)
        return false;
    Unlink();
    return true;
}

bool CPseudoCustResFile::IsProtected(Handle data)
{
    int16_t ti, ei;
    if (!FindHandle(data, &ti, &ei))
        return false;
    return (EntryAt(ti, ei)->attributes & kPseudoAttrProtected) != 0;
}

OSErr CPseudoCustResFile::AddResource(Handle data, ResType type, int16_t id)
{
    if (!EnsureOpen())
        return PseudoResError() ? PseudoResError() : kPseudoNoFileErr;
    return CPseudoResFile::AddResource(data, type, id);
}

OSErr CPseudoCustResFile::WriteResourceNow(const void* bytes, int32_t length, ResType type, int16_t id, uint32_t time)
{
    if (!EnsureOpen())
        return PseudoResError() ? PseudoResError() : kPseudoNoFileErr;
    return CPseudoResFile::WriteResourceNow(bytes, length, type, id, time);
}

OSErr CPseudoCustResFile::ChangedResource(Handle data, int16_t typeIndex, int16_t entryIndex)
{
    if (!EnsureOpen())
        return PseudoResError() ? PseudoResError() : kPseudoNoFileErr;
    return CPseudoResFile::ChangedResource(data, typeIndex, entryIndex);
}

OSErr CPseudoCustResFile::SetName(ResType type, int16_t id, ConstStringPtr name)
{
    if (!EnsureOpen())
        return PseudoResError() ? PseudoResError() : kPseudoNoFileErr;
    return CPseudoResFile::SetName(type, id, name);
}

int16_t CPseudoCustResFile::UniqueID(ResType type)
{
    // With no file yet every id is free, and 1 is the lowest the base class hands out.
    if (!fMapLoaded) {
        SetPseudoResError(noErr);
        return 1;
    }
    return CPseudoResFile::UniqueID(type);
}

bool CPseudoCustResFile::Verify(PseudoResProgress progress, void* context)
{
    if (!fMapLoaded) {
        SetPseudoResError(noErr);
        return true;
    }
    return CPseudoResFile::Verify(progress, context);
}
