// Shared, use-counted caches of loaded icons and pictures by 16-bit number.
//
// ACachedResourceArray keeps its entries sorted by number; each holds a use count
// (kPermanentUse marks an entry that is never counted down), the loaded resource (null
// when released) and an optional name that tells apart library pictures of one
// number. A subclass loads and frees the resources. AIconArray keeps an unused icon
// loaded until PurgeUnused; APictArray frees a picture with its last release.
//
// The program has one icon cache (TheIconList) and one picture cache (ThePictArray,
// behind GetCachedPict and ReleaseCachedPict of the form runtime). Both live from
// their first use to StopIconCaches.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct TbColorIcon;

inline constexpr uint16_t kPermanentUse = 0x8300;

class ACachedResourceArray {
public:
    struct Entry {
        int16_t number = 0;
        uint16_t uses = 0;
        void* resource = nullptr;
        uint8_t name[32] = {}; // a Pascal string, empty for none
    };

    explicit ACachedResourceArray(bool freeAtZero) : fFreeAtZero(freeAtZero) { }
    virtual ~ACachedResourceArray() = default;
    ACachedResourceArray(const ACachedResourceArray&) = delete;
    ACachedResourceArray& operator=(const ACachedResourceArray&) = delete;

    // Loads resource `number` (name: the extra argument, may be null); null when none.
    virtual void* LoadCachedResource(int16_t number, ConstStringPtr name) = 0;
    // Frees what LoadCachedResource gave; answers the bytes freed.
    virtual int32_t FreeCachedResource(void* resource, int16_t number) = 0;

    // The entry's index; -1 when the resource cannot be loaded.
    int32_t RetainResource(int16_t number, ConstStringPtr name = nullptr);
    void* RetainPermanent(int16_t number, ConstStringPtr name = nullptr);
    void* GetResource(int16_t number, ConstStringPtr name = nullptr);
    // By number (and name), else by the resource when the number is unknown.
    void ReleaseResource(int16_t number, const void* resource, ConstStringPtr name = nullptr);
    // Frees the unused loaded entries in order until `amount` bytes are freed (0: all).
    int32_t PurgeUnused(int32_t amount);
    // The entry's index, loaded with count 0 when absent; -1 when it cannot be loaded.
    int32_t FindOrLoad(int16_t number);
    // Releases every loaded resource and empties the array.
    void Clear();

    int32_t Count() const { return int32_t(fEntries.size()); }
    const Entry* EntryAt(int32_t index) const;
    const Entry* Find(int16_t number, ConstStringPtr name = nullptr) const;

private:
    int32_t IndexOf(int16_t number, ConstStringPtr name) const;
    void FreeEntry(Entry& entry, int32_t* bytes);

    std::vector<Entry> fEntries;
    bool fFreeAtZero;
};

class AIconArray : public ACachedResourceArray {
public:
    AIconArray() : ACachedResourceArray(false) { }
    ~AIconArray() override { Clear(); }
    void* LoadCachedResource(int16_t number, ConstStringPtr name) override;
    int32_t FreeCachedResource(void* resource, int16_t number) override;
};

// A number with bit 15 set names the toolbox 'PICT' of the negated number (kept
// unpurgeable while cached); other numbers are library pictures of the structure,
// loaded through the form runtime's picture services.
class APictArray : public ACachedResourceArray {
public:
    APictArray() : ACachedResourceArray(true) { }
    ~APictArray() override { Clear(); }
    void* LoadCachedResource(int16_t number, ConstStringPtr name) override;
    int32_t FreeCachedResource(void* resource, int16_t number) override;
};

class AIconList {
public:
    // The icon, counted once more; null when there is none of that number.
    TbColorIcon* GetIcon(int16_t number);
    AIconArray& Array() { return fIcons; }

private:
    AIconArray fIcons;
};

// The program-wide caches, made on first use.
AIconList& TheIconList();
APictArray& ThePictArray();
// The entries of an array that hold a loaded resource.
int32_t LoadedCount(const ACachedResourceArray& array);
// Empties both caches (the end of a run).
void StopIconCaches();

// The icon cache's flat entry points.
TbColorIcon* RetainPermanentIcon(int16_t number);
TbColorIcon* GetCachedIcon(int16_t number);
void ReleaseCachedIcon(int16_t number, const TbColorIcon* icon);
int32_t PurgeIconCache(int32_t amount);
// The pictures no one holds, freed until `amount` bytes are (the memory-shortage
// path's first step); 0 when nothing is asked or no picture was ever cached.
int32_t PurgePictCache(int32_t amount);
// Draws icon `number` scaled into the rectangle of the current port.
bool DrawCachedIcon(int16_t number, const TbRect& rect);
