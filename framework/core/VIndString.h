// VIndList, a compact list of variable-length byte strings: their bytes lie end to
// end in one data array, and a long array holds the offset at which each item
// starts. Items count from 0; the list can keep itself sorted. VIndString orders
// items as texts, VTaggedIndString keeps a Pascal string with a 32-bit tag per item,
// and VFIIndString keeps item indexes stable across removals.
//
// Item i spans the text bytes from offsets[i] to offsets[i + 1], or to the end of
// the text for the last item; offsets never decrease. A tagged item (memory only):
// the Pascal string with its length byte, 0 to 3 pad bytes so that the tag starts at
// a multiple of 4 from the item's start, and the tag in host byte order.
#pragma once

#include "framework/core/VArray.h"
#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

enum : uint16_t {
    kIndListKeepSorted = 0x0001,
};

class VIndList : public VObject {
public:
    VIndList(int16_t offsetsGrowStep, int16_t textGrowStep, uint16_t flags);
    VIndList(const VIndList&) = delete;
    VIndList& operator=(const VIndList&) = delete;
    ~VIndList() override = default;

    // The new item's index, or -1.
    virtual int32_t Add(const void* bytes, int32_t length);
    // index = count appends; below 0 or past the count: false.
    virtual bool InsertAt(const void* bytes, int32_t index, int32_t length);
    // Copies at most `max` bytes of the item and reports that length; ignored for
    // an index outside the list.
    virtual void GetItem(int32_t index, void* destination, int32_t max, int32_t* length) const;
    virtual void RemoveAt(int32_t index);
    virtual void RemoveLast();
    // Nothing unless first and first + n - 1 both lie in the list.
    virtual void RemoveRange(int32_t first, int32_t n);
    virtual void RemoveAll();
    virtual bool SetItem(int32_t index, const void* bytes, int32_t length);
    virtual int32_t GetCount() const;
    virtual int32_t GetDataSize() const;
    virtual void Lock();
    virtual void Unlock();
    virtual void Reserve(int32_t items, int32_t bytes, bool addStep);
    // No bounds check; the address holds only while the list is locked.
    virtual const uint8_t* GetItemPtr(int32_t index, int32_t* length) const;
    virtual bool FindSorted(const void* bytes, int32_t length, int32_t* index);
    // -1, 0, 1. This base compares the two addresses.
    virtual int32_t CompareItems(const void* a, int32_t aLength, const void* b, int32_t bLength) const;
    virtual int32_t Append(const void* bytes, int32_t length);

    // Item `index` as a Pascal string of at most max (and 255) characters.
    void GetPString(int32_t index, StringPtr out, int32_t max) const;
    int32_t AddCString(const char* text);

    bool IsKeptSorted() const { return (fFlags & kIndListKeepSorted) != 0; }

protected:
    int32_t OffsetCount() const { return fOffsets.GetCount(); }
    int32_t ItemLength(int32_t index) const;
    // Moves the offsets after `index` by delta.
    void ShiftOffsetsAfter(int32_t index, int32_t delta);
    // Removes the item's bytes and shifts the later offsets; its offset stays.
    void RemoveItemBytes(int32_t index);

    VLongArray fOffsets;
    VDataArray fText;
    uint16_t fFlags;
};

// Items ordered as texts by the system's text order.
class VIndString : public VIndList {
public:
    VIndString(int16_t textGrowStep, uint16_t flags) : VIndList(10, textGrowStep, flags) { }
    int32_t CompareItems(const void* a, int32_t aLength, const void* b, int32_t bLength) const override;
};

class VTaggedIndString : public VIndList {
public:
    VTaggedIndString(int16_t textGrowStep, uint16_t flags) : VIndList(10, textGrowStep, flags) { }
    // Orders by the Pascal strings' characters; the tags play no part.
    int32_t CompareItems(const void* a, int32_t aLength, const void* b, int32_t bLength) const override;

    int32_t AddTagged(ConstStringPtr name, int32_t tag);
    int32_t AddCStringTagged(const char* name, int32_t tag);
    // out receives at most max characters of the name (and its length byte).
    void GetTagged(int32_t index, StringPtr out, int32_t max, int32_t* tag) const;
};

// Indexes stay valid while other items come and go: a removed item keeps its place
// with length 0 and its index is reused by the next Add.
class VFIIndString : public VIndList {
public:
    VFIIndString() : VIndList(10, 256, 0), fFree(1, 0) { }
    int32_t CompareItems(const void* a, int32_t aLength, const void* b, int32_t bLength) const override;
    int32_t Add(const void* bytes, int32_t length) override;
    void RemoveAt(int32_t index) override;
    int32_t GetCount() const override;
    void RemoveAll() override;

private:
    bool IsFree(int32_t index) const;

    VLongArray fFree;
};
