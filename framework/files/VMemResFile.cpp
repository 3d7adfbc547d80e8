// Resource files over 'VRES' images in memory (layout in VMemResFile.h).
#include "framework/files/VMemResFile.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/core/VSystem.h"

#include <cstring>

namespace {

// Serves typed, numbered resources out of a memory image and rebuilds that image on request. Parse
// walks the image once and fills fTypes, a map from type to an id-ordered map of entries that hold
// only offsets and sizes; the data stays in the image until GetResource copies it into a handle.
// fInUse lists the entries with a use count above zero, and the methods that take a handle find
// their entry through it. Edits mark the entry, the file or both as changed, and Save then writes
// a complete new image before it replaces the old one. Image bytes are reached through an
// ImageAccess, which locks a handle image for its lifetime.
constexpr uint32_t kReversedTag = 0x53455256; // 'VRES' read in the other order

// Moves each byte to its mirrored place: 0x12345678 gives 0x12, 0x3400, 0x560000 and 0x78000000,
// together 0x78563412.
uint32_t Swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// The shifts work on a promoted int, so 0x1234 first becomes 0x123412; the cast drops the upper
// part and leaves 0x3412.
uint16_t Swap16(uint16_t v)
{
    return uint16_t((v >> 8) | (v << 8));
}

uint32_t Load32(const uint8_t* p, bool reversed)
{
    uint32_t v;
    // memcpy rather than a cast pointer, because a caller's block may start at an address that is
    // not aligned for a 32-bit read.
    std::memcpy(&v, p, 4);
    return reversed ? Swap32(v) : v;
}

uint16_t Load16(const uint8_t* p, bool reversed)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return reversed ? Swap16(v) : v;
}

// Rounds up to a multiple of 4: 5 becomes 8, while 8 and 0 stay as they are. The 64-bit type keeps
// a size near INT32_MAX from overflowing when 3 is added.
int64_t Padded(int64_t size)
{
    return (size + 3) & ~int64_t(3);
}

// A name cut to the entry's 31 characters, as a length byte and its bytes.
void SetEntryName(uint8_t* out, const uint8_t* bytes, int32_t length)
{
    // Parse passes the length byte straight from the image, where it can be as high as 255.
    // Cutting it to 31 also keeps the read inside the 48-byte entry header, as 9 + 31 ends at
    // offset 40, where the size field starts.
    if (length > kMemResNameMax)
        length = kMemResNameMax;
    if (length < 0 || bytes == nullptr)
        length = 0;
    // The whole field is cleared first, so a shorter new name leaves no bytes of the old one
    // behind; Save writes all 32 bytes.
    std::memset(out, 0, kMemResNameMax + 1);
    out[0] = uint8_t(length);
    if (length > 0)
        std::memcpy(out + 1, bytes, size_t(length));
}

// The flag is optional for callers. The getters clear it before anything can fail, so it is 0 on
// their failure paths too.
void ClearFlag(uint8_t* isRecord)
{
    if (isRecord != nullptr)
        *isRecord = 0;
}

} // namespace

// The bytes of the image: the block, or the handle locked meanwhile (its lock state
// as found is restored).
class VMemResFile::ImageAccess {
public:
    explicit ImageAccess(const VMemResFile& file) : fFile(file)
    {
        // A file without an image handle works on its block, which needs no lock; a missing block
        // counts as size 0.
        if (file.fImage == nullptr) {
            fBytes = file.fBlock;
            fSize = file.fBlock != nullptr ? file.fBlockSize : 0;
            return;
        }
        // The lock state has to be read before LockHandle changes it, because the destructor
        // decides by it.
        fWasLocked = gMemoryMgr->IsHandleLocked(file.fImage);
        fBytes = reinterpret_cast<const uint8_t*>(gMemoryMgr->LockHandle(file.fImage));
        // A failed lock gives size 0 with null bytes, so range checks against Size() refuse it.
        fSize = fBytes != nullptr ? int32_t(gMemoryMgr->GetHandleSize(file.fImage)) : 0;
    }
    ~ImageAccess()
    {
        // A handle the caller had already locked stays locked; unlocking it here would let its
        // bytes move under pointers the caller still holds.
        if (fFile.fImage != nullptr && !fWasLocked)
            gMemoryMgr->UnlockHandle(fFile.fImage);
    }
    // A copy would unlock the same handle a second time, possibly while the first object still
    // hands out its bytes.
    ImageAccess(const ImageAccess&) = delete;
    ImageAccess& operator=(const ImageAccess&) = delete;

    const uint8_t* Bytes() const { return fBytes; }
    int32_t Size() const { return fSize; }

private:
    const VMemResFile& fFile;
    const uint8_t* fBytes = nullptr;
    int32_t fSize = 0;
    bool fWasLocked = false;
};

// Construction and parsing.

VMemResFile::VMemResFile(const void* block, int32_t size)
    : fBlock(static_cast<const uint8_t*>(block)), fBlockSize(size < 0 ? 0 : size), fReadOnly(true)
{
    // Entries refer to the block by offset and the block is not copied, so it is read again at
    // each later load. A negative size has become 0 by now, which Parse rejects as too short for a
    // header.
    Parse(false);
}

VMemResFile::VMemResFile(Handle image, bool create) : fImage(image)
{
    Parse(create);
}

VMemResFile::~VMemResFile()
{
    // The order matters: Save reads the entries and their data handles, so they can be disposed
    // only after it. The result of Save is dropped here; a caller who needs to know about a
    // failure calls Save before destroying the file.
    ForgetCachedList();
    if (fValid && fChanged && !fReadOnly)
        Save();
    DisposeEntries();
}

void VMemResFile::Parse(bool create)
{
    // Starting from no entries keeps the maps in step with the image, whatever was there before.
    DisposeEntries();
    fValid = fChanged = fReversed = false;
    if (create) {
        fHeader[0] = kMemResTag;
        fHeader[1] = kMemResVersion;
        fHeader[2] = 0;
        // A new file counts as changed at once, so that even one with no resources gets a header
        // written when it is saved. Without a handle it is not valid and the other methods refuse
        // to work.
        fValid = fChanged = fImage != nullptr;
        return;
    }
    // Locking a handle image needs the memory manager; without it the file simply stays invalid.
    if (fImage != nullptr && gMemoryMgr == nullptr)
        return;
    ImageAccess access(*this);
    const uint8_t* image = access.Bytes();
    const int32_t size = access.Size();
    if (image == nullptr || size < kMemResHeaderSize)
        return;
    // The tag is read unswapped, because its byte order is what tells whether the remaining fields
    // need swapping.
    const uint32_t tag = Load32(image, false);
    if (tag == kReversedTag)
        fReversed = true;
    else if (tag != kMemResTag)
        return;
    fValid = true;
    fHeader[0] = kMemResTag;
    fHeader[1] = Load32(image + 4, fReversed);
    fHeader[2] = Load32(image + 8, fReversed);
    // Swapping the constant once spares swapping each word that is compared with it.
    const uint32_t marker = fReversed ? Swap32(kMemResEntryMarker) : kMemResEntryMarker;
    // The count is taken as signed, so a value of 0x80000000 or more turns negative and no entry
    // is read.
    const int64_t count = int32_t(fHeader[2]);
    int64_t at = kMemResHeaderSize;
    // A pass that only skips a word uses up a try as well, so the count limits entries and skipped
    // words together. `at` is 64 bits wide so that adding a large data size cannot wrap.
    for (int64_t tries = 0; tries < count && at + 4 <= size; ++tries) {
        if (Load32(image + at, false) != marker) {
            // Entries start at multiples of 4 from the image start, so the search for a marker
            // moves on by one word.
            at += 4;
            continue;
        }
        // An entry whose header or data does not lie inside the image ends the
        // reading: nothing after it can be trusted.
        if (at + kMemResEntryHeaderSize > size)
            break;
        const uint8_t* p = image + at;
        const int32_t dataSize = int32_t(Load32(p + 40, fReversed));
        // Only the data itself has to fit, not its padding, so a last entry whose padding is cut
        // off is still read. The sum is made in 64 bits, since a size near INT32_MAX would
        // overflow 32.
        if (dataSize < 0 || at + kMemResEntryHeaderSize + int64_t(dataSize) > size)
            break;
        auto* entry = new Entry;
        if (entry == nullptr)
            break;
        entry->type = Load32(p + 4, fReversed);
        SetEntryName(entry->name, p + 9, p[8]);
        entry->size = dataSize;
        entry->id = int16_t(Load16(p + 44, fReversed));
        std::memcpy(&entry->attributes, p + 46, 2);
        // Only the position is kept. The data is copied, and converted if needed, when GetResource
        // or Save asks for it.
        entry->dataOffset = int32_t(at + kMemResEntryHeaderSize);
        if (!Insert(entry))
            delete entry;
        // With 5 bytes of data at offset 12 the next entry starts at 12 + 48 + 8 = 68. A dropped
        // duplicate is stepped over in the same way.
        at += kMemResEntryHeaderSize + Padded(dataSize);
    }
    // Reading an image changes nothing: only real changes make the file changed.
}

bool VMemResFile::Insert(Entry* entry)
{
    // The lookup creates the type's map if it is new. The insertion into a new map succeeds, so no
    // type is left with an empty map, and fTypes.empty() can stand for "no resources".
    IdMap& ids = fTypes[entry->type];
    // A second entry with an id the type already has is dropped; the first stays.
    return ids.emplace(entry->id, entry).second;
}

void VMemResFile::DisposeEntries()
{
    // Data handles go too, even those callers still hold: a handle from GetResource ends with the
    // file unless it was detached.
    for (auto& [type, ids] : fTypes)
        for (auto& [id, entry] : ids) {
            if (entry->data != nullptr && gMemoryMgr != nullptr)
                gMemoryMgr->DisposeHandle(entry->data);
            delete entry;
        }
    fTypes.clear();
    fInUse.clear();
}

// Lookups.

VMemResFile::Entry* VMemResFile::Find(ResType type, int16_t id) const
{
    auto t = fTypes.find(type);
    if (t == fTypes.end())
        return nullptr;
    auto i = t->second.find(id);
    return i == t->second.end() ? nullptr : i->second;
}

// Knows a handle only while its entry's use count is above zero. Data that is loaded but not in
// use, such as that of a resource just added, is not found until GetResource has returned it.
VMemResFile::Entry* VMemResFile::InUse(Handle h) const
{
    // A null handle must be refused here: an entry detached by one of several users stays in the
    // list with null data and would otherwise match.
    if (h == nullptr)
        return nullptr;
    for (Entry* entry : fInUse)
        if (entry->data == h)
            return entry;
    return nullptr;
}

// Does nothing for an entry that is not listed, so RemoveEntry can call it without checking the
// use count.
void VMemResFile::TakeOffInUse(Entry* entry)
{
    for (auto i = fInUse.begin(); i != fInUse.end(); ++i)
        if (*i == entry) {
            fInUse.erase(i);
            return;
        }
}

bool VMemResFile::CopyFromImage(const Entry& entry, const uint8_t* image, int32_t imageSize, uint8_t* out)
{
    // An entry added since the last save has offset -1 and nothing to copy. The end is computed in
    // 64 bits and checked against the image's present size, which may have shrunk since it was
    // parsed.
    if (entry.dataOffset < 0 || image == nullptr || int64_t(entry.dataOffset) + entry.size > imageSize)
        return false;
    if (entry.size > 0)
        std::memcpy(out, image + entry.dataOffset, size_t(entry.size));
    // The conversion works on the copy and leaves the image untouched. The file's hook goes first;
    // if there is none or it answers 0, the resource flipper does the work.
    if (fReversed && entry.size > 0) {
        VResourceSwapHook hook = GetSwapHook();
        if (hook == nullptr || hook(1, entry.type, entry.size, out) == 0)
            FlipResourceData(1, entry.type, entry.size, out);
    }
    return true;
}

// Loads on first use and counts uses: repeated calls return the same handle, and each needs its
// own ReleaseResource, ReleaseHandle or DetachResource. A load makes an empty handle, sizes it,
// then fills it from the image.
Handle VMemResFile::GetResource(ResType type, int16_t id, uint8_t* isRecord)
{
    ClearFlag(isRecord);
    if (!fValid || gMemoryMgr == nullptr)
        return nullptr;
    Entry* entry = Find(type, id);
    if (entry == nullptr)
        return nullptr;
    bool madeHandle = false;
    if (entry->data == nullptr) {
        entry->data = gMemoryMgr->NewHandle(0, 0);
        if (entry->data == nullptr)
            return nullptr;
        entry->state |= kToCopy;
        madeHandle = true;
    }
    if (entry->state & kToCopy) {
        bool ok = gMemoryMgr->SetHandleSize(entry->data, entry->size);
        if (ok) {
            ImageAccess access(*this);
            Ptr out = gMemoryMgr->LockHandle(entry->data);
            ok = CopyFromImage(*entry, access.Bytes(), access.Size(), reinterpret_cast<uint8_t*>(out));
            gMemoryMgr->UnlockHandle(entry->data);
        }
        // The handle made for this call is dropped and the copy mark cleared, so the entry is back
        // to not loaded and a later call can try again.
        if (!ok) {
            if (madeHandle) {
                gMemoryMgr->DisposeHandle(entry->data);
                entry->data = nullptr;
                entry->state &= uint8_t(~kToCopy);
            }
            return nullptr;
        }
        if (fReversed)
            entry->state |= kConverted;
        entry->state &= uint8_t(~(kToCopy | kChanged));
    }
    // An entry is listed exactly while its use count is above zero, so adding it only at zero
    // keeps it in the list once.
    if (entry->useCount == 0)
        fInUse.push_back(entry);
    // The count stops at 32,767 rather than wrapping to a negative value, which the release code
    // could not handle.
    if (entry->useCount < INT16_MAX)
        ++entry->useCount;
    return entry->data;
}

Handle VMemResFile::GetNamedResourceC(ResType type, const char* name, uint8_t* isRecord)
{
    ClearFlag(isRecord);
    const int16_t id = GetIDByNameC(type, name);
    // Here -1 stands for "no such name", so a resource whose id really is -1 cannot be reached by
    // its name, only by type and id.
    return id == -1 ? nullptr : GetResource(type, id, isRecord);
}

Handle VMemResFile::GetNamedResourceP(ResType type, ConstStringPtr name, uint8_t* isRecord)
{
    ClearFlag(isRecord);
    const int16_t id = GetIDByNameP(type, name);
    return id == -1 ? nullptr : GetResource(type, id, isRecord);
}

Handle VMemResFile::GetNamedResource(ResType type, const VString& name, uint8_t* isRecord)
{
    ClearFlag(isRecord);
    int16_t id = -1;
    // A name that NameAsNumber accepts is used as the id itself, and the stored names are then not
    // searched.
    if (!NameAsNumber(name, id)) {
        id = GetIDByName(type, name);
        if (id == -1)
            return nullptr;
    }
    return GetResource(type, id, isRecord);
}

// Indexes start at 1 and follow ascending signed ids: with ids -5, 2 and 7, index 2 is id 2.
// Adding or removing resources shifts the indexes after that place.
Handle VMemResFile::GetIndexedResource(ResType type, int32_t index, uint8_t* isRecord)
{
    ClearFlag(isRecord);
    auto t = fValid ? fTypes.find(type) : fTypes.end();
    if (t == fTypes.end() || index < 1 || index > int32_t(t->second.size()))
        return nullptr;
    auto i = t->second.begin();
    std::advance(i, index - 1);
    return GetResource(type, i->first, isRecord);
}

// Works for handles in use only; after the last release the answer is -1, as for an unknown
// handle.
int16_t VMemResFile::GetResourceID(Handle h)
{
    const Entry* entry = fValid ? InUse(h) : nullptr;
    return entry != nullptr ? entry->id : -1;
}

int16_t VMemResFile::GetIndexedID(ResType type, int32_t index)
{
    if (!fValid)
        return -1;
    auto t = fTypes.find(type);
    if (t == fTypes.end() || index < 1 || index > int32_t(t->second.size()))
        return -1;
    auto i = t->second.begin();
    std::advance(i, index - 1);
    return i->first;
}

int16_t VMemResFile::FindIdByName(ResType type, const uint8_t* name, int32_t length) const
{
    if (!fValid || name == nullptr)
        return -1;
    // Stored names are cut to 31 characters, so the searched name is cut alike; a name of 40
    // characters still finds the resource it was given to.
    if (length > kMemResNameMax)
        length = kMemResNameMax;
    auto t = fTypes.find(type);
    if (t == fTypes.end())
        return -1;
    // The bytes are compared exactly, with upper and lower case distinct. If several resources
    // share a name, the lowest id wins, and an empty name finds the first resource without one.
    for (const auto& [id, entry] : t->second)
        if (entry->name[0] == length && std::memcmp(entry->name + 1, name, size_t(length)) == 0)
            return id;
    return -1;
}

int16_t VMemResFile::GetIDByNameP(ResType type, ConstStringPtr name)
{
    return name == nullptr ? -1 : FindIdByName(type, name + 1, name[0]);
}

int16_t VMemResFile::GetIDByNameC(ResType type, const char* name)
{
    return name == nullptr ? -1 : FindIdByName(type, reinterpret_cast<const uint8_t*>(name), int32_t(std::strlen(name)));
}

int16_t VMemResFile::GetIDByName(ResType type, const VString& name)
{
    uint8_t pascal[256];
    NameToPString(&name, pascal, kMemResNameMax);
    return GetIDByNameP(type, pascal);
}

// Types come in ascending unsigned order, but are appended as signed numbers, so a type of
// 0x80000000 or more shows up negative. A file without resources gives null, not an empty array.
VArrayLong* VMemResFile::GetTypes()
{
    if (!fValid || fTypes.empty())
        return nullptr;
    auto* types = new VArrayLong(0);
    if (types == nullptr)
        return nullptr;
    for (const auto& [type, ids] : fTypes)
        types->AppendLong(int32_t(type));
    return types;
}

int16_t VMemResFile::GetUniqueID(ResType type)
{
    if (!fValid)
        return -1;
    // The first resource of an empty file gets id 1 without a draw.
    if (fTypes.empty())
        return 1;
    // Random draws first; a type that has used up most ids falls back to a scan.
    for (int tries = 0; tries < 1000; ++tries) {
        const int16_t id = int16_t(VSystem::Random(1, 32000));
        if (!HasResource(type, id))
            return id;
    }
    // The scan also reaches ids above the range of the draws, so -1 is returned only when 1 to
    // 32,767 are all taken.
    for (int32_t id = 1; id <= INT16_MAX; ++id)
        if (!HasResource(type, int16_t(id)))
            return int16_t(id);
    return -1;
}

// One string per resource in ascending id order, the same order as GetIDs, so equal positions in
// the two arrays belong together. A resource without a name still takes its place, as an empty
// string.
VArrayString* VMemResFile::GetNames(ResType type)
{
    auto t = fValid ? fTypes.find(type) : fTypes.end();
    if (t == fTypes.end())
        return nullptr;
    auto* names = new VArrayString(0);
    if (names == nullptr)
        return nullptr;
    for (const auto& [id, entry] : t->second) {
        VStr<255> name;
        name.FromPString(entry->name, kCharSetMac);
        names->AppendString(name);
    }
    return names;
}

VArrayWord* VMemResFile::GetIDs(ResType type)
{
    auto t = fValid ? fTypes.find(type) : fTypes.end();
    if (t == fTypes.end())
        return nullptr;
    auto* ids = new VArrayWord(0);
    if (ids == nullptr)
        return nullptr;
    for (const auto& [id, entry] : t->second)
        ids->AppendWord(id);
    return ids;
}

void VMemResFile::GetResourceName(VString& out, ResType type, int16_t id)
{
    // The result is emptied first, so an unknown resource leaves an empty string that is not null
    // rather than the old text.
    out.ClearText(false);
    out.SetNull(false);
    if (const Entry* entry = fValid ? Find(type, id) : nullptr)
        out.FromPString(entry->name, kCharSetMac);
}

void VMemResFile::GetHandleName(VString& out, Handle h)
{
    out.ClearText(false);
    out.SetNull(false);
    if (const Entry* entry = fValid ? InUse(h) : nullptr)
        out.FromPString(entry->name, kCharSetMac);
}

int32_t VMemResFile::CountResources(ResType type)
{
    auto t = fValid ? fTypes.find(type) : fTypes.end();
    return t == fTypes.end() ? 0 : int32_t(t->second.size());
}

// Answers from the entry without loading the data. A size changed directly through the memory
// manager shows here only after Save, while SetHandleSize of this class updates it at once.
int32_t VMemResFile::GetResourceSize(ResType type, int16_t id)
{
    const Entry* entry = fValid ? Find(type, id) : nullptr;
    return entry != nullptr ? entry->size : 0;
}

bool VMemResFile::HasResource(ResType type, int16_t id)
{
    return fValid && Find(type, id) != nullptr;
}

int32_t VMemResFile::GetCharSet()
{
    return kCharSetMac;
}

// Changes.

int16_t VMemResFile::AddResource(ResType type, int16_t id, const VString* name, const void* data, int32_t length)
{
    if (!CanChange() || gMemoryMgr == nullptr || length < 0 || (data == nullptr && length > 0))
        return -1;
    // An id in use is not replaced: the new resource takes a fresh id.
    if (id == -1 || HasResource(type, id)) {
        // Covers both a caller who leaves the choice open with -1 and one whose id is taken, so
        // callers have to use the returned id.
        id = GetUniqueID(type);
        if (id == -1)
            return -1;
    }
    Handle h = gMemoryMgr->NewHandleFromBytes(data, length);
    if (h == nullptr)
        return -1;
    auto* entry = new Entry;
    if (entry == nullptr) {
        gMemoryMgr->DisposeHandle(h);
        return -1;
    }
    entry->type = type;
    uint8_t pascal[256];
    NameToPString(name, pascal, kMemResNameMax);
    SetEntryName(entry->name, pascal + 1, pascal[0]);
    entry->size = length;
    entry->id = id;
    entry->data = h;
    // The image holds no copy of this data, so the mark is essential: without it the last release
    // would dispose the handle and the resource could not be loaded again.
    entry->state = kChanged;
    // Cannot meet a duplicate, as the id was found to be free above.
    Insert(entry);
    fChanged = true;
    return id;
}

void VMemResFile::RemoveEntry(Entry* entry)
{
    // The caches are cleared while the handle and entry still exist, because the calls read them
    // from the entry; afterwards no cache leads to the disposed handle.
    ForgetCachedHandle(entry->data);
    ForgetCachedList(entry->type, entry->id);
    TakeOffInUse(entry);
    if (entry->data != nullptr)
        gMemoryMgr->DisposeHandle(entry->data);
    auto t = fTypes.find(entry->type);
    t->second.erase(entry->id);
    // A type goes with its last resource, so that GetTypes lists only types that have resources.
    if (t->second.empty())
        fTypes.erase(t);
    delete entry;
    fChanged = true;
}

bool VMemResFile::RemoveResourceHandle(Handle h)
{
    if (!CanChange())
        return false;
    Entry* entry = InUse(h);
    if (entry == nullptr)
        return false;
    RemoveEntry(entry);
    return true;
}

bool VMemResFile::RemoveResource(ResType type, int16_t id)
{
    if (!CanChange())
        return false;
    Entry* entry = Find(type, id);
    if (entry == nullptr)
        return false;
    RemoveEntry(entry);
    return true;
}

// Removes one resource per call; if others share the name, the lowest id goes first.
bool VMemResFile::RemoveNamedResource(ResType type, const VString& name)
{
    const int16_t id = GetIDByName(type, name);
    return id != -1 && RemoveResource(type, id);
}

bool VMemResFile::RemoveAllOfType(ResType type)
{
    if (!CanChange())
        return false;
    auto t = fTypes.find(type);
    if (t == fTypes.end())
        return true;
    // From the last id to the first; the type's node goes with its last id.
    while (true) {
        // Looked up again on each pass, because removing the last id erases the type's node and
        // would leave the old iterator dangling.
        t = fTypes.find(type);
        if (t == fTypes.end())
            return true;
        if (!RemoveResource(type, t->second.rbegin()->first))
            return false;
    }
}

void VMemResFile::SetResourceName(ResType type, int16_t id, const VString& name)
{
    Entry* entry = CanChange() ? Find(type, id) : nullptr;
    if (entry == nullptr)
        return;
    uint8_t pascal[256];
    NameToPString(&name, pascal, kMemResNameMax);
    SetEntryName(entry->name, pascal + 1, pascal[0]);
    // The entry itself needs no mark: Save writes the names from the entries in any case, and the
    // data can still be dropped and reloaded.
    fChanged = true;
}

void VMemResFile::ReleaseResource(ResType type, int16_t id)
{
    Entry* entry = fValid ? Find(type, id) : nullptr;
    if (entry == nullptr || entry->useCount == 0)
        return;
    // Done at each release, even when other users remain, so a later request goes through
    // GetResource and is counted.
    ForgetCachedHandle(entry->data);
    if (--entry->useCount > 0)
        return;
    TakeOffInUse(entry);
    // Unchanged data can be copied from the image again, so its handle is disposed and must not be
    // used after the last release. Changed data stays loaded, since the image does not have it.
    if (!(entry->state & kChanged) && entry->data != nullptr) {
        gMemoryMgr->DisposeHandle(entry->data);
        entry->data = nullptr;
    }
}

void VMemResFile::ReleaseHandle(Handle h)
{
    if (Entry* entry = fValid ? InUse(h) : nullptr)
        ReleaseResource(entry->type, entry->id);
}

// Handles held by callers.

Ptr VMemResFile::LockResource(Handle h)
{
    return fValid && InUse(h) != nullptr ? gMemoryMgr->LockHandle(h) : nullptr;
}

void VMemResFile::UnlockResource(Handle h)
{
    if (fValid && InUse(h) != nullptr)
        gMemoryMgr->UnlockHandle(h);
}

int32_t VMemResFile::GetHandleSize(Handle h)
{
    return fValid && InUse(h) != nullptr ? int32_t(gMemoryMgr->GetHandleSize(h)) : 0;
}

bool VMemResFile::SetHandleSize(Handle h, int32_t size)
{
    Entry* entry = CanChange() ? InUse(h) : nullptr;
    if (entry == nullptr || size < 0)
        return false;
    const bool resized = gMemoryMgr->SetHandleSize(h, size);
    // The size is read back rather than taken from the argument, so the entry matches the handle
    // even when the resize failed.
    entry->size = int32_t(gMemoryMgr->GetHandleSize(h));
    entry->state |= kChanged;
    // The new size and data are kept only by a save, so the file has changed too.
    fChanged = true;
    return resized;
}

Handle VMemResFile::DetachResource(Handle h)
{
    Entry* entry = fValid ? InUse(h) : nullptr;
    if (entry == nullptr)
        return nullptr;
    ForgetCachedHandle(h);
    if (--entry->useCount == 0)
        TakeOffInUse(entry);
    // Changed data must stay with the entry for Save, so the caller gets a duplicate; unchanged
    // data is handed over itself.
    if (entry->state & kChanged)
        return gMemoryMgr->DuplicateHandle(h);
    // The caller owns the data handle now; the entry loads again from the image.
    entry->data = nullptr;
    return h;
}

// Must be called after writing into a handle's bytes; without the mark, the last release throws
// the edits away. The image itself does not change until Save.
void VMemResFile::WriteResource(Handle h)
{
    Entry* entry = CanChange() ? InUse(h) : nullptr;
    if (entry == nullptr)
        return;
    entry->state |= kChanged;
    fChanged = true;
}

// Saving.

int32_t VMemResFile::Save()
{
    if (!fValid)
        return kMemResInvalid;
    if (fReadOnly || !fChanged || fImage == nullptr)
        return 0;
    // The whole size first, so that the new image is built in one block.
    int64_t total = kMemResHeaderSize;
    int32_t entries = 0;
    for (const auto& [type, ids] : fTypes)
        for (const auto& [id, entry] : ids) {
            // Loaded data counts with its present handle size, which may differ from the entry's.
            // Entries of 5 and 0 bytes give 12 + (48 + 8) + (48 + 0) = 116.
            const int32_t size = entry->data != nullptr ? int32_t(gMemoryMgr->GetHandleSize(entry->data)) : entry->size;
            total += kMemResEntryHeaderSize + Padded(size);
            ++entries;
        }
    // Offsets and handle sizes are 32-bit, so a larger image is refused before anything is
    // allocated.
    if (total > INT32_MAX)
        return kMemResNoMemory;
    Handle fresh = gMemoryMgr->NewHandleClear(int32_t(total), 0);
    if (fresh == nullptr)
        return kMemResNoMemory;
    // The new offsets are collected aside; until the image is replaced the entries must keep the
    // old ones, so that a failed save leaves the file usable.
    std::vector<int32_t> offsets;
    offsets.reserve(size_t(entries));
    bool ok = true;
    {
        // The old image is locked while unloaded data is copied from it. The block ends before the
        // image is resized, so that this lock no longer holds it in place.
        ImageAccess access(*this);
        uint8_t* out = reinterpret_cast<uint8_t*>(gMemoryMgr->LockHandle(fresh));
        const uint32_t header[3] = {fHeader[0], fHeader[1], uint32_t(entries)};
        std::memcpy(out, header, sizeof header);
        int64_t at = kMemResHeaderSize;
        // Types from the last to the first, ids from the highest to the lowest.
        for (auto t = fTypes.rbegin(); t != fTypes.rend() && ok; ++t)
            for (auto i = t->second.rbegin(); i != t->second.rend(); ++i) {
                Entry* entry = i->second;
                uint8_t* p = out + at;
                const int32_t size = entry->data != nullptr ? int32_t(gMemoryMgr->GetHandleSize(entry->data)) : entry->size;
                std::memcpy(p, &kMemResEntryMarker, 4);
                std::memcpy(p + 4, &entry->type, 4);
                std::memcpy(p + 8, entry->name, kMemResNameMax + 1);
                std::memcpy(p + 40, &size, 4);
                std::memcpy(p + 44, &entry->id, 2);
                const uint16_t attributes = 0;
                std::memcpy(p + 46, &attributes, 2);
                // Loaded data is already in host order and is copied as it is; the rest comes from
                // the old image and is converted on the way if that image is reversed.
                if (entry->data != nullptr) {
                    if (size > 0)
                        std::memcpy(p + kMemResEntryHeaderSize, *entry->data, size_t(size));
                } else if (!CopyFromImage(*entry, access.Bytes(), access.Size(), p + kMemResEntryHeaderSize)) {
                    // The break leaves only the inner loop; the flag stops the outer one and sends
                    // the function to the failure branch.
                    ok = false;
                    break;
                }
                offsets.push_back(int32_t(at + kMemResEntryHeaderSize));
                at += kMemResEntryHeaderSize + Padded(size);
            }
        gMemoryMgr->UnlockHandle(fresh);
    }
    // Up to here the old image is untouched, and a failure just drops the new one.
    if (!ok || !gMemoryMgr->SetHandleSize(fImage, int32_t(total))) {
        gMemoryMgr->DisposeHandle(fresh);
        return kMemResNoMemory;
    }
    std::memcpy(*fImage, *fresh, size_t(total));
    gMemoryMgr->DisposeHandle(fresh);
    // Every entry now lies in the new image, in the host's order; loaded entries
    // take their new places too, so that a later reload never reads a stale spot.
    size_t n = 0;
    // Must walk in exactly the order of the writing loop, since the offsets are matched to entries
    // by position alone.
    for (auto t = fTypes.rbegin(); t != fTypes.rend(); ++t)
        for (auto i = t->second.rbegin(); i != t->second.rend(); ++i) {
            Entry* entry = i->second;
            entry->dataOffset = offsets[n++];
            if (entry->data != nullptr)
                entry->size = int32_t(gMemoryMgr->GetHandleSize(entry->data));
        }
    fHeader[2] = uint32_t(entries);
    fChanged = false;
    // The image is now in host order; leaving the flag set would make the next load convert the
    // data again.
    fReversed = false;
    return 0;
}
