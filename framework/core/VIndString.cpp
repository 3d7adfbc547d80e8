// The indexed string lists: items as byte runs in one buffer addressed by offsets.
#include "framework/core/VIndString.h"

#include "framework/text/TextCompare.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// The system's text order as -1, 0, 1.
int32_t TextOrder(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength)
{
    // Results other than 0 and 1 are folded into -1, so callers see exactly the three values that
    // CompareItems promises.
    const int16_t r = CompareTextIntl(a, aLength, b, bLength, kCompareOrder);
    return r == 0 ? 0 : r == 1 ? 1 : -1;
}

// The largest item is a 255-character name: 256 bytes with its length byte, no padding, and 4
// bytes of tag.
constexpr int32_t kTaggedItemMax = 260;

// Pascal string, padding to a multiple of 4, then the tag: the item's length.
int32_t BuildTaggedItem(uint8_t* item, const uint8_t* chars, int32_t length, int32_t tag)
{
    std::memset(item, 0, kTaggedItemMax);
    item[0] = uint8_t(length);
    std::memcpy(item + 1, chars, size_t(length));
    // Rounds the end of the Pascal string up to a multiple of 4. Length 3 ends at 4 and the tag
    // goes there, 8 bytes in all; length 4 ends at 5, so the tag goes to 8, 12 bytes in all.
    const int32_t tagAt = (1 + length + 3) & ~3;
    std::memcpy(item + tagAt, &tag, 4);
    return tagAt + 4;
}

} // namespace

VIndList::VIndList(int16_t offsetsGrowStep, int16_t textGrowStep, uint16_t flags)
    : fOffsets(offsetsGrowStep, 0), fText(textGrowStep), fFlags(flags)
{
}

int32_t VIndList::ItemLength(int32_t index) const
{
    // Lengths are not stored: with offsets 0, 2, 5 and 9 text bytes, the items are 2, 3 and 4
    // bytes long.
    const int32_t end = index + 1 < OffsetCount() ? fOffsets.Get(index + 1) : fText.GetCount();
    return end - fOffsets.Get(index);
}

void VIndList::ShiftOffsetsAfter(int32_t index, int32_t delta)
{
    for (int32_t k = index + 1; k < OffsetCount(); ++k)
        *fOffsets.LongAt(k) += delta;
}

void VIndList::RemoveItemBytes(int32_t index)
{
    const int32_t length = ItemLength(index);
    if (length == 0)
        return;
    fText.RemoveBytes(fOffsets.Get(index), length);
    ShiftOffsetsAfter(index, -length);
}

int32_t VIndList::Append(const void* bytes, int32_t length)
{
    if (length < 0)
        return -1;
    int32_t offset = fText.AppendBytes(bytes, length);
    if (offset < 0)
        return -1;
    const int32_t index = fOffsets.AddElement(&offset);
    if (index < 0) {
        // The bytes went in first, so they are taken out again; otherwise they would silently
        // lengthen the previous last item.
        fText.DropBytes(length);
        return -1;
    }
    return index;
}

int32_t VIndList::Add(const void* bytes, int32_t length)
{
    if (!IsKeptSorted())
        return Append(bytes, length);
    int32_t index = 0;
    // The answer whether an equal item exists is ignored: duplicates are kept, and the new one
    // goes in at the position of the equal item that was found.
    FindSorted(bytes, length, &index);
    return InsertAt(bytes, index, length) ? index : -1;
}

bool VIndList::InsertAt(const void* bytes, int32_t index, int32_t length)
{
    const int32_t count = OffsetCount();
    if (index == count)
        return Append(bytes, length) >= 0;
    if (index < 0 || index > count || length < 0)
        return false;
    // The new item starts where the item now at this index starts. Inserting "x" at 1 into "ab",
    // "cde" turns offsets 0, 2 into 0, 2, 2, and the shift after the bytes are in makes them 0, 2,
    // 3.
    const int32_t offset = fOffsets.Get(index);
    if (!fOffsets.InsertAt(&offset, index))
        return false;
    if (!fText.InsertBytes(bytes, offset, length)) {
        // Takes the new offset back out, so that offsets and text agree as before the call.
        fOffsets.RemoveAt(index);
        return false;
    }
    ShiftOffsetsAfter(index, length);
    return true;
}

void VIndList::GetItem(int32_t index, void* destination, int32_t max, int32_t* length) const
{
    if (index < 0 || index >= OffsetCount())
        return;
    // A negative max counts as 0, so the reported length is never negative and nothing is copied.
    const int32_t n = std::clamp(ItemLength(index), 0, std::max(max, 0));
    *length = n;
    if (n > 0)
        fText.GetBytes(destination, fOffsets.Get(index), n);
}

const uint8_t* VIndList::GetItemPtr(int32_t index, int32_t* length) const
{
    assert(index >= 0 && index < OffsetCount());
    *length = ItemLength(index);
    return fText.ByteAt(fOffsets.Get(index));
}

void VIndList::RemoveAt(int32_t index)
{
    if (index < 0 || index >= OffsetCount())
        return;
    if (index == OffsetCount() - 1) {
        RemoveLast();
        return;
    }
    // The bytes have to go while the item's offset is still there, since its length is worked out
    // from it and the next one.
    RemoveItemBytes(index);
    fOffsets.RemoveAt(index);
}

void VIndList::RemoveLast()
{
    const int32_t count = OffsetCount();
    if (count == 0)
        return;
    fText.DropBytes(ItemLength(count - 1));
    fOffsets.RemoveLast();
}

void VIndList::RemoveRange(int32_t first, int32_t n)
{
    const int32_t count = OffsetCount();
    // Computed in 64 bits, so that a large n cannot overflow and slip past the range check below.
    const int64_t last = int64_t(first) + n - 1;
    if (first < 0 || first >= count || last < 0 || last >= count || n < 1)
        return;
    const int32_t start = fOffsets.Get(first);
    const int32_t end = last + 1 < count ? fOffsets.Get(int32_t(last) + 1) : fText.GetCount();
    if (end > start) {
        fText.RemoveBytes(start, end - start);
        // The shift uses the old indexes and so comes before the offsets are removed. Offsets
        // inside the removed range keep stale values until RemoveRange drops them.
        ShiftOffsetsAfter(int32_t(last), -(end - start));
    }
    fOffsets.RemoveRange(first, n);
}

void VIndList::RemoveAll()
{
    fOffsets.RemoveAll();
    fText.RemoveAll();
}

bool VIndList::SetItem(int32_t index, const void* bytes, int32_t length)
{
    if (index < 0 || index >= OffsetCount() || length < 0)
        return false;
    const int32_t oldLength = ItemLength(index);
    const int32_t offset = fOffsets.Get(index);
    // The old bytes go before the new ones are inserted, so a failed insert cannot bring the old
    // content back.
    if (oldLength > 0)
        fText.RemoveBytes(offset, oldLength);
    if (!fText.InsertBytes(bytes, offset, length)) {
        // The item is left empty; the later items keep their right offsets.
        ShiftOffsetsAfter(index, -oldLength);
        return false;
    }
    if (length != oldLength)
        ShiftOffsetsAfter(index, length - oldLength);
    return true;
}

int32_t VIndList::GetCount() const
{
    return OffsetCount();
}

int32_t VIndList::GetDataSize() const
{
    return fText.GetCount();
}

void VIndList::Lock()
{
    fOffsets.Lock();
    fText.Lock();
}

void VIndList::Unlock()
{
    fOffsets.Unlock();
    fText.Unlock();
}

void VIndList::Reserve(int32_t items, int32_t bytes, bool addStep)
{
    fOffsets.Reserve(items, addStep);
    fText.Reserve(bytes, addStep);
}

bool VIndList::FindSorted(const void* bytes, int32_t length, int32_t* index)
{
    int32_t lo = 0;
    int32_t hi = GetCount();
    bool found = false;
    // The item addresses compared below hold only under the lock, which is why each way out of the
    // loop passes Unlock.
    Lock();
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        int32_t itemLength = 0;
        const uint8_t* item = GetItemPtr(mid, &itemLength);
        const int32_t r = CompareItems(bytes, length, item, itemLength);
        if (r < 0) {
            hi = mid;
        } else if (r > 0) {
            lo = mid + 1;
        } else {
            // With several equal items this is whichever the halving meets first, not necessarily
            // the first of them. Without a match, lo ends at the place where the item belongs.
            lo = mid;
            found = true;
            break;
        }
    }
    Unlock();
    *index = lo;
    return found;
}

int32_t VIndList::CompareItems(const void* a, int32_t, const void* b, int32_t) const
{
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    return x == y ? 0 : x > y ? 1 : -1;
}

void VIndList::GetPString(int32_t index, StringPtr out, int32_t max) const
{
    int32_t length = 0;
    // The length starts at 0 and GetItem leaves it alone for a bad index, so such an index gives
    // an empty string.
    GetItem(index, out + 1, std::min(max, 255), &length);
    out[0] = uint8_t(length);
}

int32_t VIndList::AddCString(const char* text)
{
    return Add(text, int32_t(std::strlen(text)));
}

// VIndString

int32_t VIndString::CompareItems(const void* a, int32_t aLength, const void* b, int32_t bLength) const
{
    return TextOrder(static_cast<const uint8_t*>(a), aLength, static_cast<const uint8_t*>(b), bLength);
}

// VTaggedIndString

int32_t VTaggedIndString::CompareItems(const void* a, int32_t aLength, const void* b, int32_t bLength) const
{
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    // A length byte never reaches past its own item.
    const int32_t xn = aLength > 0 ? std::min<int32_t>(x[0], aLength - 1) : 0;
    const int32_t yn = bLength > 0 ? std::min<int32_t>(y[0], bLength - 1) : 0;
    return TextOrder(x + 1, xn, y + 1, yn);
}

int32_t VTaggedIndString::AddTagged(ConstStringPtr name, int32_t tag)
{
    uint8_t item[kTaggedItemMax];
    return Add(item, BuildTaggedItem(item, name + 1, name[0], tag));
}

int32_t VTaggedIndString::AddCStringTagged(const char* name, int32_t tag)
{
    uint8_t item[kTaggedItemMax];
    // A longer name is cut to 255 bytes, the most a length byte can express.
    const int32_t length = int32_t(std::min<size_t>(std::strlen(name), 255));
    return Add(item, BuildTaggedItem(item, reinterpret_cast<const uint8_t*>(name), length, tag));
}

void VTaggedIndString::GetTagged(int32_t index, StringPtr out, int32_t max, int32_t* tag) const
{
    uint8_t item[kTaggedItemMax];
    int32_t length = 0;
    GetItem(index, item, kTaggedItemMax, &length);
    *tag = 0;
    out[0] = 0;
    if (length < 1)
        return;
    // One length byte and four tag bytes are the least that can hold a tag; a shorter item reports
    // tag 0.
    if (length >= 5)
        std::memcpy(tag, item + length - 4, 4);
    // The smallest limit wins, including the bytes really present after the length byte; a
    // negative max gives an empty name.
    const int32_t n = std::max(0, std::min({int32_t(item[0]), max, 255, length - 1}));
    out[0] = uint8_t(n);
    std::memcpy(out + 1, item + 1, size_t(n));
}

// VFIIndString

int32_t VFIIndString::CompareItems(const void* a, int32_t aLength, const void* b, int32_t bLength) const
{
    return TextOrder(static_cast<const uint8_t*>(a), aLength, static_cast<const uint8_t*>(b), bLength);
}

bool VFIIndString::IsFree(int32_t index) const
{
    for (int32_t k = 0; k < fFree.GetCount(); ++k)
        if (fFree.Get(k) == index)
            return true;
    return false;
}

int32_t VFIIndString::Add(const void* bytes, int32_t length)
{
    const int32_t freeCount = fFree.GetCount();
    if (freeCount == 0)
        return Append(bytes, length);
    // The index freed last is reused first. It leaves the free list only after SetItem succeeds,
    // so a failed Add keeps the place free.
    const int32_t index = fFree.Get(freeCount - 1);
    if (!SetItem(index, bytes, length))
        return -1;
    fFree.RemoveLast();
    return index;
}

void VFIIndString::RemoveAt(int32_t index)
{
    // A second removal of the same index is ignored; otherwise it would stand twice in the free
    // list and be given to two items.
    if (index < 0 || index >= OffsetCount() || IsFree(index))
        return;
    RemoveItemBytes(index);
    fFree.Add(index);
}

int32_t VFIIndString::GetCount() const
{
    // Counts the items in use. Indexes can run higher than this: after removing item 0 of 3 the
    // count is 2, yet index 2 is still valid.
    return OffsetCount() - fFree.GetCount();
}

void VFIIndString::RemoveAll()
{
    VIndList::RemoveAll();
    fFree.RemoveAll();
}
