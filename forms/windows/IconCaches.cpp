/*
 * Shares loaded icons and pictures through number-sorted arrays of use-counted entries. A retain
 * finds the entry or loads and inserts it, a release counts it down, and a purge frees loaded
 * entries whose count is 0; the subclasses supply the loading and freeing. Freeing a resource
 * leaves its entry in place with a null pointer, and a later retain reloads into it. An index or
 * Entry pointer holds until the next insertion or Clear, since these move or drop the vector's
 * elements. The two program-wide arrays are made on first use and deleted by StopIconCaches.
 */
#include "forms/windows/IconCaches.h"

#include "forms/runtime/InterfaceObjects.h"
#include "forms/windows/ColorIcons.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Compares against the name cut to 31 characters, the way RetainResource stores it. A null name
// counts as an empty one, so it matches an entry stored without a name.
bool SameName(const uint8_t* stored, ConstStringPtr name)
{
    const uint8_t length = name ? uint8_t(std::min<int>(name[0], 31)) : 0;
    return stored[0] == length && (length == 0 || std::memcmp(stored + 1, name + 1, length) == 0);
}

} // namespace

int32_t ACachedResourceArray::IndexOf(int16_t number, ConstStringPtr name) const
{
    // Lands on the first entry of the number; the loop then walks the entries that share it and
    // differ by name.
    auto at = std::lower_bound(fEntries.begin(), fEntries.end(), number,
        [](const Entry& e, int16_t n) { return e.number < n; });
    for (; at != fEntries.end() && at->number == number; ++at)
        if (SameName(at->name, name))
            return int32_t(at - fEntries.begin());
    return -1;
}

const ACachedResourceArray::Entry* ACachedResourceArray::EntryAt(int32_t index) const
{
    return index >= 0 && index < Count() ? &fEntries[size_t(index)] : nullptr;
}

const ACachedResourceArray::Entry* ACachedResourceArray::Find(int16_t number, ConstStringPtr name) const
{
    return EntryAt(IndexOf(number, name));
}

// The entry itself stays in the array, so the indexes of the others do not shift during a release
// or a purge.
void ACachedResourceArray::FreeEntry(Entry& entry, int32_t* bytes)
{
    if (entry.resource != nullptr) {
        const int32_t freed = FreeCachedResource(entry.resource, entry.number);
        if (bytes)
            *bytes += freed;
    }
    entry.resource = nullptr;
}

int32_t ACachedResourceArray::RetainResource(int16_t number, ConstStringPtr name)
{
    const int32_t index = IndexOf(number, name);
    if (index < 0) {
        void* resource = LoadCachedResource(number, name);
        if (resource == nullptr)
            return -1;
        Entry e;
        e.number = number;
        e.uses = 1;
        e.resource = resource;
        e.name[0] = name ? uint8_t(std::min<int>(name[0], 31)) : 0;
        if (e.name[0])
            std::memcpy(e.name + 1, name + 1, e.name[0]);
        // Goes in behind the entries of the same number, which keeps the order IndexOf searches
        // by: a second 5 put into 3, 5, 9 gets index 2.
        auto at = std::upper_bound(fEntries.begin(), fEntries.end(), number,
            [](int16_t n, const Entry& x) { return n < x.number; });
        try {
            at = fEntries.insert(at, e);
        } catch (const std::bad_alloc&) {
            // No entry refers to the resource yet, so it has to be freed here or it would be lost.
            FreeCachedResource(resource, number);
            return -1;
        }
        return int32_t(at - fEntries.begin());
    }
    Entry& e = fEntries[size_t(index)];
    if (e.resource != nullptr) {
        if (e.uses != kPermanentUse)
            ++e.uses;
        return index;
    }
    // The entry outlived its resource: load again in place and start counting at 1. A failed load
    // leaves the entry empty for another try.
    e.resource = LoadCachedResource(number, name);
    if (e.resource == nullptr)
        return -1;
    e.uses = 1;
    return index;
}

void* ACachedResourceArray::RetainPermanent(int16_t number, ConstStringPtr name)
{
    const int32_t index = RetainResource(number, name);
    if (index < 0)
        return nullptr;
    // Replaces whatever count there was. Later releases leave the mark alone, and PurgeUnused
    // passes over it because it is not 0.
    fEntries[size_t(index)].uses = kPermanentUse;
    return fEntries[size_t(index)].resource;
}

// Counts one use, which the caller has to give back through ReleaseResource.
void* ACachedResourceArray::GetResource(int16_t number, ConstStringPtr name)
{
    const int32_t index = RetainResource(number, name);
    return index < 0 ? nullptr : fEntries[size_t(index)].resource;
}

void ACachedResourceArray::ReleaseResource(int16_t number, const void* resource, ConstStringPtr name)
{
    int32_t index = -1;
    // The pointer is tried first together with the number, because pictures of one number can
    // differ by name and the caller may not pass the name.
    if (resource != nullptr) {
        auto it = std::find_if(fEntries.begin(), fEntries.end(),
            [number, resource](const Entry& e) { return e.number == number && e.resource == resource; });
        if (it != fEntries.end())
            index = int32_t(it - fEntries.begin());
    }
    if (index < 0)
        index = IndexOf(number, name);
    if (index < 0 && resource != nullptr) {
        auto it = std::find_if(fEntries.begin(), fEntries.end(), [resource](const Entry& e) { return e.resource == resource; });
        if (it != fEntries.end())
            index = int32_t(it - fEntries.begin());
    }
    if (index < 0)
        return;
    Entry& e = fEntries[size_t(index)];
    // The count is unsigned: taking one from 0 would wrap to 65535 and keep the resource loaded.
    if (e.uses == kPermanentUse || e.uses == 0)
        return;
    if (--e.uses == 0 && fFreeAtZero)
        FreeEntry(e, nullptr);
}

int32_t ACachedResourceArray::PurgeUnused(int32_t amount)
{
    int32_t bytes = 0;
    for (Entry& e : fEntries) {
        if (e.uses != 0 || e.resource == nullptr)
            continue;
        FreeEntry(e, &bytes);
        // Tested after each freed entry, so the total may pass the amount asked for.
        if (amount > 0 && bytes >= amount)
            break;
    }
    return bytes;
}

int32_t ACachedResourceArray::FindOrLoad(int16_t number)
{
    const int32_t index = IndexOf(number, nullptr);
    if (index >= 0)
        return index;
    const int32_t added = RetainResource(number, nullptr);
    // Takes back the use RetainResource has just counted, so the entry is loaded but open to a
    // purge.
    if (added >= 0)
        fEntries[size_t(added)].uses = 0;
    return added;
}

// Frees entries still in use or permanent as well. The subclasses' destructors call it, because in
// the base's destructor the virtual FreeCachedResource no longer reaches them.
void ACachedResourceArray::Clear()
{
    for (Entry& e : fEntries)
        FreeEntry(e, nullptr);
    fEntries.clear();
}

void* AIconArray::LoadCachedResource(int16_t number, ConstStringPtr) { return TbIconLoadColor(number); }

int32_t AIconArray::FreeCachedResource(void* resource, int16_t)
{
    auto* icon = static_cast<TbColorIcon*>(resource);
    // Read before the icon is disposed of.
    const int32_t bytes = icon ? icon->bytes : 0;
    TbIconDisposeColor(icon);
    return bytes;
}

void* APictArray::LoadCachedResource(int16_t number, ConstStringPtr name)
{
    if (number < 0) {
        // Negating -32768 does not fit 16 bits. Other negative numbers work out: -128 loads 'PICT'
        // 128.
        if (number == INT16_MIN)
            return nullptr;
        Handle picture = TbResourceGet("PICT"_os, int16_t(-number));
        if (picture == nullptr || *picture == nullptr)
            return nullptr;
        TbHandleSetNotPurgeable(picture);
        return picture;
    }
    const PictureCacheServices& s = ThePictureCacheServices();
    return s.Load ? s.Load(number, name) : nullptr;
}

int32_t APictArray::FreeCachedResource(void* resource, int16_t number)
{
    Handle picture = static_cast<Handle>(resource);
    if (number < 0)
        TbHandleSetPurgeable(picture);
    else if (ThePictureCacheServices().Free)
        ThePictureCacheServices().Free(picture);
    // Each picture counts as 4 whatever its size, so a purge amount of 10 is reached after three
    // pictures.
    return 4;
}

TbColorIcon* AIconList::GetIcon(int16_t number)
{
    const int32_t index = fIcons.RetainResource(number);
    return index < 0 ? nullptr : static_cast<TbColorIcon*>(fIcons.EntryAt(index)->resource);
}

namespace {

// Kept to the end of the run (never destroyed by the exit, which may come after the
// memory layer's own end); StopIconCaches empties them.
AIconList*& IconListSlot()
{
    static AIconList* list = nullptr;
    return list;
}

APictArray*& PictSlot()
{
    static APictArray* pictures = nullptr;
    return pictures;
}

} // namespace

AIconList& TheIconList()
{
    if (!IconListSlot())
        IconListSlot() = new AIconList;
    return *IconListSlot();
}

APictArray& ThePictArray()
{
    if (!PictSlot())
        PictSlot() = new APictArray;
    return *PictSlot();
}

int32_t LoadedCount(const ACachedResourceArray& array)
{
    int32_t n = 0;
    for (int32_t i = 0; i < array.Count(); ++i)
        n += array.EntryAt(i)->resource != nullptr;
    return n;
}

void StopIconCaches()
{
    delete IconListSlot();
    IconListSlot() = nullptr;
    delete PictSlot();
    PictSlot() = nullptr;
}

TbColorIcon* RetainPermanentIcon(int16_t number)
{
    return static_cast<TbColorIcon*>(TheIconList().Array().RetainPermanent(number));
}

TbColorIcon* GetCachedIcon(int16_t number) { return TheIconList().GetIcon(number); }

void ReleaseCachedIcon(int16_t number, const TbColorIcon* icon) { TheIconList().Array().ReleaseResource(number, icon); }

// Looks at the slot directly, so a purge does not create the cache. Unlike the picture purge
// below, an amount of 0 frees every unused icon.
int32_t PurgeIconCache(int32_t amount) { return IconListSlot() ? IconListSlot()->Array().PurgeUnused(amount) : 0; }

int32_t PurgePictCache(int32_t amount)
{
    // Asked for nothing, it frees nothing (a purge of 0 would free every unused picture).
    return amount > 0 && PictSlot() ? PictSlot()->PurgeUnused(amount) : 0;
}

bool DrawCachedIcon(int16_t number, const TbRect& rect)
{
    TbColorIcon* icon = GetCachedIcon(number);
    const bool drawn = TbIconPlotColor(rect, icon);
    // Gives back the use GetCachedIcon counted; the icon stays loaded for the next drawing.
    if (icon)
        ReleaseCachedIcon(number, icon);
    return drawn;
}
