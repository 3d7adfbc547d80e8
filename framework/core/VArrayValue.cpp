// The storage, linking, sorting, streaming and string-list operations shared by every
// kind of language array.
#include "framework/core/VArrayValue.h"

#include "framework/core/PositionSort.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/files/VResourceFile.h"
#include "framework/files/VStream.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// Bytes a boolean array of `capacity` elements keeps (capacity is a multiple of 8).
int64_t BitBytes(int64_t capacity)
{
    return capacity / 8;
}

// Rounds up to whole bytes of eight bits: 9 gives (9 + 7) / 8 * 8 = 16, while 8 and 0 stay as they
// are.
int64_t RoundUpTo8(int64_t n)
{
    return (n + 7) / 8 * 8;
}

// The fewest stream bytes one element of the kind takes, for checking a stored count
// against what remains.
int64_t LeastStreamBytes(int32_t elementKind, int64_t count)
{
    // The figures mirror what WriteToStream puts out: booleans packed eight to a byte, a date as
    // three words. A string counts only its leading long, since a null element consists of nothing
    // else. The default of 0 lets such a kind pass the check unhindered.
    switch (elementKind) {
    case kValueBoolean:
        return (count + 7) / 8;
    case kValueWord:
        return count * 2;
    case kValueLong:
    case kValueHour:
    case kValueString:
        return count * 4;
    case kValueReal:
        return count * 8;
    case kValueDate:
        return count * 6;
    default:
        return 0;
    }
}

// Arrays of whole numbers from this count on are sorted digit by digit.
constexpr int32_t kDigitSortFrom = 256;
// String arrays from this count on are sorted by the texts' keys.
constexpr int32_t kKeySortFrom = 64;

// A string element in a sort by keys: the first bytes of its text's key (0 after the
// key's end; keys hold no 0 byte), the key's length (-2 for a null element), and the
// element's first position.
struct KeyedElement {
    uint8_t prefix[16];
    int32_t length;
    int32_t index;
};

// Sorts `count` whole numbers of type T (int16_t or int32_t) at `values` in the
// direction (1 up, -1 down) by their digits, least significant first: each pass moves
// the numbers, in the order they have, into the places their digit counts give, so
// that equal numbers keep their order and the result is a sort. `permutation` (or
// null) follows the moves as an exchange sort's does: entry i is the first position of
// the number now at i. `current` (0-based, -1 none) is where the number it names ends.
// `scratch` holds DigitSortBytes (aligned as a fixed block is).
template <class T> int64_t DigitSortBytes(int32_t count, bool withPermutation)
{
    // Room for two key arrays and, with a permutation, one array of places. 1000 longs with a
    // permutation take 1000 * (8 + 4) = 12000 bytes.
    return int64_t(count) * int64_t(2 * sizeof(T) + (withPermutation ? 4 : 0));
}

// Needs count >= 1, because each pass looks at the first key. The digits of all passes are counted
// in one sweep beforehand; the counts stay right because a pass only rearranges the keys and never
// changes them.
template <class T>
void SortByDigits(uint8_t* values, int32_t count, int32_t direction, int32_t* permutation, int32_t& current,
                  uint8_t* scratch)
{
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    using Key = std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>;
    // Two passes of 8 bits cover a word; three of 11, 11 and 10 bits cover a long. The widest
    // digit, 11 bits, sets the 2048 entries of the count tables.
    constexpr int kPasses = sizeof(T) == 2 ? 2 : 3;
    constexpr int kBits[3] = {sizeof(T) == 2 ? 8 : 11, sizeof(T) == 2 ? 8 : 11, 10};
    // Inverting the sign bit makes signed numbers order as unsigned keys: for words, -1 (0xFFFF)
    // becomes 0x7FFF and 0 becomes 0x8000. The downward flip inverts the other bits instead, so 0
    // becomes 0x7FFF and comes before -1 at 0x8000.
    constexpr Key kSign = Key(Key(1) << (8 * sizeof(T) - 1));
    const bool withPlaces = permutation != nullptr;
    int32_t* otherPlaces = withPlaces ? reinterpret_cast<int32_t*>(scratch) : nullptr;
    // The four-byte places lie first in the scratch block, so that both they and the keys behind
    // them stay aligned whatever the count.
    Key* keys = reinterpret_cast<Key*>(scratch + (withPlaces ? int64_t(count) * 4 : 0));
    Key* other = keys + count;
    // The numbers as keys that order as unsigned words, downward ones inverted.
    const Key flip = direction < 0 ? Key(~kSign) : kSign;
    uint32_t counts[kPasses][2048] = {};
    for (int32_t i = 0; i < count; ++i) {
        Key k;
        std::memcpy(&k, values + int64_t(i) * int64_t(sizeof(Key)), sizeof k);
        k = Key(k ^ flip);
        keys[i] = k;
        for (int p = 0, shift = 0; p < kPasses; shift += kBits[p], ++p)
            ++counts[p][(k >> shift) & ((1u << kBits[p]) - 1)];
    }
    // The current number's place: the keys below it, and the equal ones before it.
    if (current >= 0 && current < count) {
        // Must run before the passes, which overwrite this key array. With keys 5, 3, 5 and
        // current 2, one key is lower and one equal key stands before it, so the place is 2, just
        // where the stable passes will put it.
        const Key mine = keys[current];
        int32_t place = 0;
        for (int32_t i = 0; i < count; ++i)
            place += keys[i] < mine || (keys[i] == mine && i < current);
        current = place;
    }
    Key* from = keys;
    Key* to = other;
    int32_t* placesFrom = permutation;
    int32_t* placesTo = otherPlaces;
    for (int p = 0, shift = 0; p < kPasses; shift += kBits[p], ++p) {
        const uint32_t mask = (1u << kBits[p]) - 1;
        // Looking at the first key is enough: if its digit occurs count times, every key has it.
        // Skipping also skips the swap below, so `from` keeps pointing at the latest order.
        if (counts[p][(from[0] >> shift) & mask] == uint32_t(count))
            continue;  // one digit for all: the pass would move nothing
        uint32_t at[2048];
        // Turns digit counts into starting places: counts 2, 0, 3 give starts 0, 2, 2.
        for (uint32_t d = 0, sum = 0; d <= mask; ++d) {
            at[d] = sum;
            sum += counts[p][d];
        }
        for (int32_t i = 0; i < count; ++i) {
            // Going through the keys in rising order and advancing the place after each use keeps
            // equal digits in their earlier order. Without that, a later pass would undo the work
            // of the passes before it.
            const uint32_t j = at[(from[i] >> shift) & mask]++;
            to[j] = from[i];
            if (withPlaces)
                placesTo[j] = placesFrom[i];
        }
        std::swap(from, to);
        std::swap(placesFrom, placesTo);
    }
    // After an odd number of passes actually made, the newest places lie in the scratch block and
    // must be copied back to the caller's array.
    if (withPlaces && placesFrom != permutation)
        std::memcpy(permutation, placesFrom, size_t(count) * 4);
    for (int32_t i = 0; i < count; ++i) {
        // The same exclusive-or a second time restores the original number.
        const Key k = Key(from[i] ^ flip);
        std::memcpy(values + int64_t(i) * int64_t(sizeof(Key)), &k, sizeof k);
    }
}

}  // namespace

// An element size of 0 marks an array of single bits; the other sizes are whole bytes. The block
// starts empty, but the handle exists from the start, and the other methods dereference it without
// a check.
VArrayValue::VArrayValue(int32_t elementSize) : fElementSize(elementSize)
{
    assert(gMemoryMgr != nullptr);
    fElements = gMemoryMgr->NewHandleClear(0, 0);
    fNull = false;
}

// Leaving the group comes first, so that no linked array keeps a pointer to this one. Only the
// block is disposed of here; objects its slots point to are not deleted by this destructor.
VArrayValue::~VArrayValue()
{
    LinkWith(nullptr);
    gMemoryMgr->DisposeHandle(fElements);
}

// Elements count from 1 and start behind fDataOffset: with size 4, element 3 lies 8 bytes past the
// offset. Nothing is range-checked, and the address holds only until the block moves, so take it
// again after any call that may allocate or resize.
uint8_t* VArrayValue::ElementAddress(int32_t n) const
{
    return reinterpret_cast<uint8_t*>(*fElements) + fDataOffset + int64_t(n - 1) * fElementSize;
}

int32_t VArrayValue::HandleByteSize() const
{
    return fElements != nullptr ? int32_t(gMemoryMgr->GetHandleSize(fElements)) : 0;
}

// Bits fill each byte from the lowest up: element 10 is bit 1 of byte 1, as 9 / 8 = 1 and 9 % 8 =
// 1. The caller vouches for the range.
bool VArrayValue::GetBit(int32_t n) const
{
    const uint8_t* base = reinterpret_cast<const uint8_t*>(*fElements) + fDataOffset;
    return (base[(n - 1) / 8] >> ((n - 1) % 8)) & 1;
}

void VArrayValue::SetBit(int32_t n, bool on)
{
    uint8_t* base = reinterpret_cast<uint8_t*>(*fElements) + fDataOffset;
    uint8_t mask = uint8_t(1u << ((n - 1) % 8));
    if (on)
        base[(n - 1) / 8] |= mask;
    else
        base[(n - 1) / 8] &= uint8_t(~mask);
}

void VArrayValue::ZeroElements(int32_t first, int32_t n)
{
    if (n <= 0)
        return;
    // Bits are cleared singly, because the first and last byte of the range may also hold
    // neighbours that must keep their values.
    if (fElementSize == 0) {
        for (int32_t i = first; i < first + n; ++i)
            SetBit(i, false);
        return;
    }
    std::memset(ElementAddress(first), 0, size_t(n) * size_t(fElementSize));
}

// For these kinds a slot holds a pointer to a VValue the array owns. Such slots must be released
// or handed over, not merely overwritten.
bool VArrayValue::HoldsObjects() const
{
    int32_t kind = GetElementKind();
    return kind == kValueString || kind == kValuePicture;
}

// Growth gives exactly the capacity asked for, with no spare room. Shrinking keeps the block
// unless `force` is set. When growth fails, count, capacity and contents are as before.
bool VArrayValue::SetCount(int32_t n, bool force)
{
    if (n < 0)
        n = 0;
    // This comes before `force` is looked at, so a forced call with an unchanged count does not
    // resize the block.
    if (n == fCount)
        return true;
    // Dropped elements are released while their slots still exist; after the resize their pointers
    // would be gone.
    if (n < fCount)
        ReleaseElements(n + 1, fCount - n);
    if (n > fCapacity || force) {
        // Worked out in 64 bits so that the limit test below sees the true size before it is
        // narrowed. Ten booleans give capacity 16 and 2 bytes, ten longs capacity 10 and 40 bytes,
        // each plus the data offset.
        int64_t capacity = fElementSize == 0 ? RoundUpTo8(n) : n;
        int64_t bytes = fDataOffset + (fElementSize == 0 ? BitBytes(capacity) : capacity * fElementSize);
        if (bytes > INT32_MAX || capacity > INT32_MAX || !gMemoryMgr->SetHandleSizeClear(fElements, int32_t(bytes)))
            return false;
        fCapacity = int32_t(capacity);
    }
    // Elements dropped earlier without a resize may still hold their old bytes.
    if (n > fCount)
        ZeroElements(fCount + 1, n - fCount);
    fCount = n;
    // Keeps the current index within the count: with current 7, a cut to 5 elements makes it 5,
    // and a cut to none makes it 0.
    if (fCurrent > n)
        fCurrent = n;
    return true;
}

void VArrayValue::Clear()
{
    SetCount(0, true);
}

// Replaces kCurrentElement by the current index and accepts 1 to the count. A current index of 0,
// meaning no element, therefore fails too. On failure the caller's index becomes -1.
bool VArrayValue::ResolveIndex(int32_t& index) const
{
    if (index == kCurrentElement)
        index = fCurrent;
    if (index < 1 || index > fCount) {
        index = -1;
        return false;
    }
    return true;
}

void VArrayValue::SetCurrentIndex(int32_t n)
{
    fCurrent = n < 0 ? 0 : (n > fCount ? fCount : n);
}

// Switching the flag on sorts upward at once; switching it off leaves the order as it is.
void VArrayValue::SetKeepSorted(bool keep)
{
    fKeepSorted = keep;
    if (keep)
        Sort(false);
}

void VArrayValue::SortIfKept()
{
    if (fKeepSorted)
        Sort(false);
}

// Opens n zeroed elements before `position`; below 1 means the front, past the end means
// appending. `noResort` is for callers such as AppendThrough that have yet to store the value:
// sorting now would carry the new element away from the position they hold.
bool VArrayValue::InsertElements(int32_t position, int32_t n, bool noResort)
{
    if (n < 1)
        return true;
    int32_t count = fCount;
    if (int64_t(count) + n > INT32_MAX || !SetCount(count + n))
        return false;
    if (position < 1)
        position = 1;
    // SetCount has added the room at the end, so the tail moves up into it. Inserting 2 at
    // position 3 of 5 elements moves three elements from 3 to 5 and leaves 3 and 4 open.
    if (position < count + 1) {
        MoveElements(position, position + n, count - position + 1);
        // Boolean moves leave the vacated bits: the opened elements start false too.
        ZeroElements(position, n);
    }
    if (fKeepSorted && !noResort)
        Sort(false);
    return true;
}

void VArrayValue::DeleteElements(int32_t position, int32_t n)
{
    if (position < 1 || position > fCount || n < 1)
        return;
    // A range running past the end deletes only what lies inside it.
    if (n > fCount - position + 1)
        n = fCount - position + 1;
    // Release must precede the move, which overwrites these slots. When the range reaches the end
    // there is no move, and SetCount releases the same slots again, so ReleaseElements has to
    // leave slots it can meet a second time.
    ReleaseElements(position, n);
    if (position + n - 1 < fCount)
        MoveElements(position + n, position, fCount - position - n + 1);
    // Forcing gives the freed bytes back at once. Deleting 2 elements at position 2 of 6 first
    // moves three elements from 4 to 2, then cuts the count to 4.
    SetCount(fCount - n, true);
}

// Moves raw bytes, neither deleting nor duplicating objects. A move with a bad position, or one
// that would reach past the block, is silently dropped.
void VArrayValue::MoveElements(int32_t from, int32_t to, int32_t n)
{
    if (from < 1 || to < 1 || from > fCount || to > fCount || from == to || n < 1)
        return;
    int64_t room = int64_t(HandleByteSize()) - fDataOffset;
    int64_t size = fElementSize;
    if ((int64_t(to) - 1 + n) * size > room || (int64_t(from) - 1 + n) * size > room)
        return;
    std::memmove(ElementAddress(to), ElementAddress(from), size_t(n) * size_t(size));
    // Only the elements of the old block that the new one does not cover.
    if (to > from) {
        // Clearing the vacated slots keeps an object pointer from standing in two places and being
        // deleted twice. Moving 3 elements from 3 up to 5 clears 3 and 4; slot 5 already holds
        // moved data.
        int32_t last = to - 1 < from + n - 1 ? to - 1 : from + n - 1;
        ZeroElements(from, last - from + 1);
    } else {
        // The downward counterpart: moving 3 elements from 4 to 2 fills 2 to 4 and clears 5 and 6.
        int32_t first = to + n > from ? to + n : from;
        ZeroElements(first, from + n - first);
    }
}

// The common path of the Append methods: open a zeroed element at the end, open one at the same
// position in the linked arrays if asked, then let `set` store the value. The new element is
// current while `set` runs, and the former current index returns afterwards. The result is the
// position, or 0 when this array cannot grow.
template <class Set>
int32_t VArrayValue::AppendThrough(bool alsoLinked, Set set)
{
    int32_t saved = fCurrent;
    int32_t position = fCount + 1;
    // An array that cannot grow reports it: nothing was appended.
    if (!InsertElements(position, 1, true))
        return 0;
    fCurrent = position;
    if (alsoLinked && fGroup != nullptr)
        for (int32_t i = 1; i <= fGroup->GetCount(); ++i) {
            VArrayValue* member = fGroup->GetItem(i);
            if (member != this)
                member->InsertElements(position, 1, true);
        }
    set(position);
    fCurrent = saved > fCount ? fCount : saved;
    return position;
}

int32_t VArrayValue::AppendBoolean(bool value, bool alsoLinked)
{
    return AppendThrough(alsoLinked, [&](int32_t i) { FromBoolean(value, i); });
}

int32_t VArrayValue::AppendWord(int16_t value, bool alsoLinked)
{
    return AppendThrough(alsoLinked, [&](int32_t i) { FromWord(value, i); });
}

int32_t VArrayValue::AppendLong(int32_t value, bool alsoLinked)
{
    return AppendThrough(alsoLinked, [&](int32_t i) { FromLong(value, i); });
}

int32_t VArrayValue::AppendReal(double value, bool alsoLinked)
{
    return AppendThrough(alsoLinked, [&](int32_t i) { FromReal(value, i); });
}

int32_t VArrayValue::AppendHour(int32_t seconds, bool alsoLinked)
{
    return AppendThrough(alsoLinked, [&](int32_t i) { FromHour(seconds, i); });
}

int32_t VArrayValue::AppendDate(const DateRecord& date, bool alsoLinked)
{
    return AppendThrough(alsoLinked, [&](int32_t i) { FromDate(date, i); });
}

int32_t VArrayValue::AppendValue(const VValue& value, bool alsoLinked)
{
    return AppendThrough(alsoLinked, [&](int32_t i) { FromValue(value, i); });
}

int32_t VArrayValue::AppendString(const VValue& text, bool alsoLinked)
{
    return AppendThrough(alsoLinked, [&](int32_t i) { FromSameKind(text, i); });
}

// Takes ownership of `owned` in every case. If no element could be opened, the setter never ran
// and the object is deleted here. An object of the wrong kind is deleted by SetValuePtrAt, yet the
// new null element remains and its position is returned.
int32_t VArrayValue::AppendValuePtr(VValue* owned, bool alsoLinked)
{
    int32_t position = AppendThrough(alsoLinked, [&](int32_t i) { SetValuePtrAt(owned, i); });
    if (position == 0)
        delete owned;
    return position;
}

int32_t VArrayValue::AppendImage(VValue* owned, bool alsoLinked)
{
    return AppendValuePtr(owned, alsoLinked);
}

// The object still belongs to the array; use TakeValuePtrAt to carry it off.
VValue* VArrayValue::GetValuePtrAt(int32_t index) const
{
    if (!HoldsObjects() || !ResolveIndex(index))
        return nullptr;
    return Load<VValue*>(index);
}

// The caller gives up `owned` whatever happens: it is either stored or deleted.
void VArrayValue::SetValuePtrAt(VValue* owned, int32_t index)
{
    if (!HoldsObjects() || !ResolveIndex(index)) {
        delete owned;
        return;
    }
    // An object of another kind is dropped and the slot set to null, so that a slot's object
    // always has the array's element kind, on which the casts to VString rest.
    if (owned != nullptr && owned->GetKind() != GetElementKind()) {
        delete owned;
        owned = nullptr;
    }
    // Storing the pointer that is already there must not delete it.
    VValue* old = Load<VValue*>(index);
    if (old != owned)
        delete old;
    Save<VValue*>(index, owned);
}

// Ownership passes to the caller. The slot becomes null, so the array will not delete the object
// later; the count stays.
VValue* VArrayValue::TakeValuePtrAt(int32_t index)
{
    if (!HoldsObjects() || !ResolveIndex(index))
        return nullptr;
    VValue* object = Load<VValue*>(index);
    Save<VValue*>(index, nullptr);
    return object;
}

// Linked arrays share one list of members through fGroup. An array is in at most one group, so it
// leaves its old one first; passing null does only that.
void VArrayValue::LinkWith(VArrayValue* other)
{
    if (fGroup != nullptr) {
        VArrayListOf<VArrayValue*>* group = fGroup;
        group->Remove(this, true);
        fGroup = nullptr;
        // A group of one is no group: when one of two members leaves, the other's pointer is
        // cleared before the list is deleted, or it would dangle.
        if (group->GetCount() <= 1) {
            if (group->GetCount() == 1) {
                group->GetItem(1)->fGroup = nullptr;
                group->RemoveAt(1, true);
            }
            delete group;
        }
    }
    if (other == nullptr || other == this)
        return;
    // Tested only after leaving, because leaving may just have dissolved a group shared with
    // `other`.
    if (other->fGroup == nullptr) {
        auto* group = new VArrayListOf<VArrayValue*>();
        if (group == nullptr)
            return;
        if (group->Add(other) == 0) {
            delete group;
            return;
        }
        other->fGroup = group;
    }
    if (other->fGroup->Add(this) == 0) {
        // If the list was made just now, it holds `other` alone and is taken down again. A list
        // with more members stays as it was.
        if (other->fGroup->GetCount() <= 1) {
            delete other->fGroup;
            other->fGroup = nullptr;
        }
        return;
    }
    fGroup = other->fGroup;
}

// Replaces the contents with those of an array of the same element kind and takes over its
// keep-sorted flag. This array leaves its group first, since its new count need not match the
// other members'.
void VArrayValue::AssignFrom(const VArrayValue& other)
{
    if (&other == this || other.GetElementKind() != GetElementKind())
        return;
    LinkWith(nullptr);
    Handle copy = gMemoryMgr->DuplicateHandle(other.fElements);
    if (copy == nullptr) {
        // No room for the copy: an empty array rather than a half-made one.
        SetCount(0, true);
        return;
    }
    // The old block goes only once the copy is in hand. Offset, element size, capacity and count
    // describe that block and must change together with it.
    gMemoryMgr->DisposeHandle(fElements);
    fElements = copy;
    fDataOffset = other.fDataOffset;
    fElementSize = other.fElementSize;
    fCapacity = other.fCapacity;
    fCount = other.fCount;
    fKeepSorted = other.fKeepSorted;
    // The last element becomes current, or none if the array is empty.
    fCurrent = fCount;
}

// Unlike AssignFrom, this keeps the array in its group, leaves its keep-sorted flag alone and
// takes over the other's current index.
void VArrayValue::CopyElementsFrom(const VArrayValue& other)
{
    if (&other == this || other.GetElementKind() != GetElementKind())
        return;
    ReleaseElements(1, fCount);
    Handle copy = gMemoryMgr->DuplicateHandle(other.fElements);
    if (copy == nullptr) {
        SetCount(0, true);
        return;
    }
    gMemoryMgr->DisposeHandle(fElements);
    fElements = copy;
    fDataOffset = other.fDataOffset;
    fElementSize = other.fElementSize;
    fCapacity = other.fCapacity;
    fCount = other.fCount;
    fCurrent = other.fCurrent;
    // Must come last: until then the copied slots hold the very pointers of the other array.
    DuplicateElements();
}

void VArrayValue::SwapElements(int32_t a, int32_t b)
{
    // A fixed buffer avoids allocating during a sort, which limits an element to 256 bytes.
    uint8_t buffer[256];
    size_t size = size_t(fElementSize);
    assert(size <= sizeof buffer);
    std::memcpy(buffer, ElementAddress(a), size);
    std::memmove(ElementAddress(a), ElementAddress(b), size);
    std::memcpy(ElementAddress(b), buffer, size);
}

// Swaps inward from both ends; with an odd count the middle element stays. Neither the current
// index nor the linked arrays follow.
void VArrayValue::Reverse()
{
    for (int32_t i = 1, j = fCount; i < j; ++i, --j)
        SwapElements(i, j);
}

// Entry i names the 0-based old position of the element that goes to place i: {2, 0, 1} turns A,
// B, C into C, A, B. This is how linked arrays follow a sort made in another.
void VArrayValue::Reorder(const int32_t* permutation)
{
    if (permutation == nullptr || fCount < 2)
        return;
    // Elements are read from a snapshot, because writing in place would overwrite some before they
    // are read.
    Handle snapshot = gMemoryMgr->DuplicateHandle(fElements);
    if (snapshot == nullptr)
        return;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(*snapshot) + fDataOffset;
    for (int32_t i = 0; i < fCount; ++i) {
        int32_t p = permutation[i];
        if (p >= 0 && p < fCount)
            std::memcpy(ElementAddress(i + 1), source + int64_t(p) * fElementSize, size_t(fElementSize));
    }
    gMemoryMgr->DisposeHandle(snapshot);
}

// The sorts count from 0 and the elements from 1, hence the added ones here and in Exchange.
int32_t VArrayValue::Ordered(int32_t direction, int32_t a, int32_t b) const
{
    return direction * CompareElements(ElementAddress(a + 1), ElementAddress(b + 1));
}

void VArrayValue::Exchange(int32_t a, int32_t b, int32_t* permutation)
{
    if (a == b)
        return;
    SwapElements(a + 1, b + 1);
    if (permutation != nullptr) {
        int32_t t = permutation[a];
        permutation[a] = permutation[b];
        permutation[b] = t;
    }
    // The current index follows its element, not its place: with current 3, exchanging 0-based 2
    // and 6 makes it 7.
    if (fCurrent == a + 1)
        fCurrent = b + 1;
    else if (fCurrent == b + 1)
        fCurrent = a + 1;
}

void VArrayValue::QuickSort(int32_t direction, int32_t* permutation)
{
    positionsort::Sort(
        0, fCount, [this, direction](int32_t a, int32_t b) { return Ordered(direction, a, b); },
        [this, permutation](int32_t a, int32_t b) { Exchange(a, b, permutation); });
}

// The numeric kinds compare inline on the raw elements; the bookkeeping is that of
// Exchange.
template <class T, class Order>
void VArrayValue::SortTyped(int32_t direction, int32_t* permutation, Order order)
{
    // The address is taken once for the whole sort, so nothing in the comparison or exchange may
    // move memory.
    uint8_t* base = reinterpret_cast<uint8_t*>(ElementAddress(1));
    // Counted from 0 like the sort's positions; no current element becomes -1, which matches no
    // position.
    int32_t current = fCurrent - 1;
    auto at = [base](int32_t i) {
        T v;
        std::memcpy(&v, base + size_t(i) * sizeof(T), sizeof(T));
        return v;
    };
    auto exchange = [&](int32_t a, int32_t b) {
        if (a == b)
            return;
        const T x = at(a), y = at(b);
        std::memcpy(base + size_t(a) * sizeof(T), &y, sizeof(T));
        std::memcpy(base + size_t(b) * sizeof(T), &x, sizeof(T));
        if (permutation != nullptr)
            std::swap(permutation[a], permutation[b]);
        if (current == a)
            current = b;
        else if (current == b)
            current = a;
    };
    // Downward order swaps the arguments instead of negating the result.
    if (direction > 0)
        positionsort::Sort(0, fCount, [&](int32_t a, int32_t b) { return order(at(a), at(b)); }, exchange);
    else
        positionsort::Sort(0, fCount, [&](int32_t a, int32_t b) { return order(at(b), at(a)); }, exchange);
    fCurrent = current + 1;
}

// False means the keys could not be made; the elements are then untouched, and the caller can
// still sort by plain comparison.
bool VArrayValue::SortStringsByKeys(int32_t direction, int32_t* permutation)
{
    // One block holds each element's key and its pointer, made before the elements
    // are read (making it may move memory).
    const int64_t bytes = int64_t(fCount) * int64_t(sizeof(KeyedElement) + sizeof(VValue*));
    Ptr scratch = bytes <= INT32_MAX ? gMemoryMgr->NewPtr(int32_t(bytes)) : nullptr;
    if (scratch == nullptr)
        return false;
    auto* keyed = reinterpret_cast<KeyedElement*>(scratch);
    // A key record takes 24 bytes, a multiple of 8, so the pointers that follow are aligned as the
    // block is.
    auto* elements = reinterpret_cast<VValue**>(scratch + int64_t(fCount) * int64_t(sizeof(KeyedElement)));
    const VIntlMgr* intl = IntlMgr();
    for (int32_t i = 0; i < fCount; ++i) {
        VValue* element = Load<VValue*>(i + 1);
        elements[i] = element;
        KeyedElement& k = keyed[i];
        // The padding matters: a key shorter than the prefix must compare below a longer one that
        // starts with it.
        std::memset(k.prefix, 0, sizeof k.prefix);
        k.index = i;
        auto* text = static_cast<const VString*>(element);
        if (text == nullptr || text->IsNull()) {
            k.length = -2;
            continue;
        }
        k.length = intl->CompareKey(*text, false, k.prefix, int32_t(sizeof k.prefix));
        if (k.length < 0) {
            gMemoryMgr->DisposePtr(scratch);
            return false;
        }
    }
    // CompareElements by the keys: a null element first, then the keys' first bytes;
    // texts whose keys go on past them and agree there are compared whole.
    auto compare = [&](const KeyedElement& a, const KeyedElement& b) {
        if (a.length == -2 || b.length == -2)
            return a.length == b.length ? 0 : (a.length == -2 ? -1 : 1);
        if (int c = std::memcmp(a.prefix, b.prefix, sizeof a.prefix); c != 0)
            return c < 0 ? -1 : 1;
        constexpr int32_t kPrefix = int32_t(sizeof a.prefix);
        // Both keys lie wholly within the prefixes just found equal, so no text needs to be read.
        // With lengths 16 and 20, by contrast, the last four bytes were never compared and the
        // whole texts must decide.
        if (a.length <= kPrefix && b.length <= kPrefix)
            return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
        return intl->CompareStrings(static_cast<const VString*>(elements[a.index]),
                                    static_cast<const VString*>(elements[b.index]), false);
    };
    // (The position sort's scans are bounded whatever the comparison answers.)
    positionsort::Sort(
        0, fCount, [&](int32_t a, int32_t b) { return direction * compare(keyed[a], keyed[b]); },
        [keyed](int32_t a, int32_t b) { std::swap(keyed[a], keyed[b]); });
    // The sort moved only the records. `elements` still has the old order, so the slots can be
    // overwritten in one sweep, and fCurrent must keep its old value until the loop ends.
    int32_t current = fCurrent;
    for (int32_t i = 0; i < fCount; ++i) {
        const int32_t from = keyed[i].index;
        Save<VValue*>(i + 1, elements[from]);
        if (permutation != nullptr)
            permutation[i] = from;
        if (from == fCurrent - 1)
            current = i + 1;
    }
    fCurrent = current;
    gMemoryMgr->DisposePtr(scratch);
    return true;
}

// Picks the cheapest sort that fits: digits for long runs of whole numbers, inline comparison for
// other numbers, keys for many strings, CompareElements for the rest. Each one updates fCurrent
// and, if given, the permutation.
void VArrayValue::SortOwnElements(int32_t direction, int32_t* permutation)
{
    auto integers = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
    // Reals: -1 below, 0 equal, 1 otherwise (NaN too).
    auto reals = [](double a, double b) { return a < b ? -1 : (a == b ? 0 : 1); };
    const int32_t kind = GetElementKind();
    // The size is tested along with the kind because these sorts read the slots as raw values of
    // exactly that width.
    const bool longs = (kind == kValueLong || kind == kValueHour) && fElementSize == 4;
    const bool words = kind == kValueWord && fElementSize == 2;
    if ((longs || words) && fCount >= kDigitSortFrom) {
        // (The scratch is made before the elements are read: making it may move memory.)
        const int64_t bytes = longs ? DigitSortBytes<int32_t>(fCount, permutation != nullptr)
                                    : DigitSortBytes<int16_t>(fCount, permutation != nullptr);
        Ptr scratch = bytes <= INT32_MAX ? gMemoryMgr->NewPtr(int32_t(bytes)) : nullptr;
        // Without scratch room the call falls through to the exchange sort below, which needs
        // none.
        if (scratch != nullptr) {
            int32_t current = fCurrent - 1;
            uint8_t* values = ElementAddress(1);
            auto* room = reinterpret_cast<uint8_t*>(scratch);
            if (longs)
                SortByDigits<int32_t>(values, fCount, direction, permutation, current, room);
            else
                SortByDigits<int16_t>(values, fCount, direction, permutation, current, room);
            gMemoryMgr->DisposePtr(scratch);
            fCurrent = current + 1;
            return;
        }
    }
    if (longs)
        SortTyped<int32_t>(direction, permutation, integers);
    else if (words)
        SortTyped<int16_t>(direction, permutation, integers);
    else if (kind == kValueReal && fElementSize == 8)
        SortTyped<double>(direction, permutation, reals);
    else if (!(kind == kValueString && fElementSize == int32_t(sizeof(VValue*)) && fCount >= kKeySortFrom &&
               SortStringsByKeys(direction, permutation)))
        QuickSort(direction, permutation);
}

// Sorts this array by its own values and carries the linked arrays along, so that elements at the
// same position still belong together.
void VArrayValue::Sort(bool descending)
{
    if (fCount < 2)
        return;
    int32_t* permutation = nullptr;
    if (fGroup != nullptr) {
        // If any member's count differs, positions no longer correspond, and nothing is sorted,
        // not even this array.
        for (int32_t i = 1; i <= fGroup->GetCount(); ++i)
            if (fGroup->GetItem(i)->fCount != fCount)
                return;
        if (fCount > INT32_MAX / 4)
            return;
        permutation = reinterpret_cast<int32_t*>(gMemoryMgr->NewPtr(fCount * 4));
        if (permutation == nullptr)
            return;
        // Starts as the identity, because the exchange sorts only swap entries; afterwards entry i
        // names where the element now at i came from.
        for (int32_t i = 0; i < fCount; ++i)
            permutation[i] = i;
    }
    SortOwnElements(descending ? -1 : 1, permutation);
    if (permutation != nullptr) {
        for (int32_t i = 1; i <= fGroup->GetCount(); ++i) {
            VArrayValue* member = fGroup->GetItem(i);
            if (member != this)
                member->Reorder(permutation);
        }
        gMemoryMgr->DisposePtr(reinterpret_cast<Ptr>(permutation));
    }
}

// Expects a comparison result of exactly -1, 0 or 1; any other value matches no mode, and an
// unknown mode matches nothing.
bool VArrayValue::MatchesMode(int32_t c, int32_t mode)
{
    switch (mode) {
    case kFindEqual:
        return c == 0;
    case kFindLess:
        return c == -1;
    case kFindLessOrEqual:
        return c == -1 || c == 0;
    case kFindGreaterOrEqual:
        return c == 0 || c == 1;
    case kFindGreater:
        return c == 1;
    default:
        return false;
    }
}

// Streams.

int32_t VArrayValue::WriteToStream(VStream* stream, int32_t tag)
{
    // Pictures are refused before anything is written. Otherwise the form is the array's kind if
    // the tag asks for it, the count, then the elements; an empty array ends after its count.
    int32_t kind = GetElementKind();
    if (kind == kValuePicture || stream == nullptr)
        return kObjectNotStreamable;
    if (tag == kValueStreamTag)
        stream->PutLong(GetKind());
    stream->PutLong(fCount);
    if (fCount == 0)
        return stream->GetError();
    switch (kind) {
    case kValueBoolean:
        // The bits go out as stored, in whole bytes: 10 booleans take 2.
        stream->PutBytes(ElementAddress(1), int32_t((int64_t(fCount) + 7) / 8));
        break;
    case kValueWord:
        for (int32_t i = 1; i <= fCount; ++i)
            stream->PutWord(Load<int16_t>(i));
        break;
    case kValueLong:
    case kValueHour:
        for (int32_t i = 1; i <= fCount; ++i)
            stream->PutLong(Load<int32_t>(i));
        break;
    case kValueReal:
        for (int32_t i = 1; i <= fCount; ++i)
            stream->PutReal(Load<double>(i));
        break;
    case kValueDate:
        for (int32_t i = 1; i <= fCount; ++i) {
            // Written field by field, so the stream does not depend on how the record is laid out
            // in memory.
            DateRecord d = Load<DateRecord>(i);
            stream->PutWord(d.day);
            stream->PutWord(d.month);
            stream->PutWord(d.year);
        }
        break;
    case kValueString:
        for (int32_t i = 1; i <= fCount && stream->GetError() == 0; ++i) {
            auto* element = static_cast<VString*>(Load<VValue*>(i));
            // A null element is its tag alone, with no text behind it.
            if (element == nullptr) {
                stream->PutLong(kArrayNullElementTag);
                continue;
            }
            // The storage kind goes first, because reading needs it to create the right string
            // object before that object can read its text.
            stream->PutLong(element->GetStorageKind());
            element->WriteToStream(stream, 0);
        }
        break;
    default:
        break;
    }
    return stream->GetError();
}

// Begins at the count: a kind written ahead of it must already have been read by the caller.
int32_t VArrayValue::ReadFromStream(VStream* stream, int32_t)
{
    int32_t kind = GetElementKind();
    if (kind == kValuePicture || stream == nullptr)
        return kObjectNotStreamable;
    int32_t count = 0;
    if (stream->ReadLong(count) != 0)
        return stream->GetError();
    // A stored count is believed only as far as the bytes behind it reach.
    if (count < 0)
        return kFileDamaged;
    // A negative answer skips the check. Otherwise 1000 reals need at least 8000 bytes left, and a
    // count beyond that is refused before any memory is claimed for it.
    int64_t remaining = stream->GetRemaining();
    if (remaining >= 0 && LeastStreamBytes(kind, count) > remaining)
        return kFileEndOfData;
    // On failure the memory error is reported if there is one, else kFileNoMemory, so that a
    // failed resize is never returned as 0.
    if (!SetCount(count) || (count != 0 && fCount == 0)) {
        OSErr reason = TbMemErrorGet();
        return reason != 0 ? int32_t(reason) : int32_t(kFileNoMemory);
    }
    if (count == 0)
        return stream->GetError();
    switch (kind) {
    case kValueBoolean: {
        int32_t bytes = int32_t((int64_t(count) + 7) / 8);
        stream->GetBytes(ElementAddress(1), &bytes);
        break;
    }
    case kValueWord:
        for (int32_t i = 1; i <= count; ++i) {
            int16_t v = 0;
            stream->ReadWord(v);
            Save(i, v);
        }
        break;
    case kValueLong:
    case kValueHour:
        for (int32_t i = 1; i <= count; ++i) {
            int32_t v = 0;
            stream->ReadLong(v);
            Save(i, v);
        }
        break;
    case kValueReal:
        for (int32_t i = 1; i <= count; ++i) {
            double v = 0.0;
            stream->ReadReal(v);
            Save(i, v);
        }
        break;
    case kValueDate:
        for (int32_t i = 1; i <= count; ++i) {
            DateRecord d;
            stream->ReadWord(d.day);
            stream->ReadWord(d.month);
            stream->ReadWord(d.year);
            Save(i, d);
        }
        break;
    case kValueString:
        for (int32_t i = 1; i <= count && stream->GetError() == 0; ++i) {
            int32_t storage = 0;
            if (stream->ReadLong(storage) != 0)
                break;
            // SetCount keeps elements the array already had, so the slot is emptied first; a null
            // element in the stream then leaves null and not the former string.
            SetValuePtrAt(nullptr, i);
            // No object means no text is read for this element, and the next one is expected
            // directly behind the storage kind.
            VString* element = NewStringOfStorageKind(storage);
            if (element == nullptr)
                continue;
            element->ReadFromStream(stream, 0);
            SetValuePtrAt(element, i);
        }
        break;
    default:
        break;
    }
    return stream->GetError();
}

// String lists.

Handle VArrayValue::NewStringListBlock() const
{
    // The block is a two-byte item count, high byte first, then for each item a length byte and
    // its characters. It starts as a count of 0.
    Handle block = gMemoryMgr->NewHandleClear(2, 0);
    if (block == nullptr)
        return nullptr;
    int32_t size = 2;
    int32_t items = 0;
    // The limit fits AppendStringListBlock, which takes the count as a signed word.
    for (int32_t i = 1; i <= fCount && items < INT16_MAX; ++i) {
        // At most 255 characters, so the length fits its byte. A null element or a picture gives
        // an empty item, which keeps the later items at their positions; elements that are not
        // objects are formatted as text.
        VMacStr<255> item;
        const VValue* element = HoldsObjects() ? Load<VValue*>(i) : nullptr;
        if (element != nullptr && element->GetKind() == kValueString)
            item.FromString(*static_cast<const VString*>(element));
        else if (!HoldsObjects())
            FormatInto(item, nullptr, i);
        int32_t length = item.GetLength();
        // Each item enlarges the block by its exact need: "abc" as first item takes it from 2 to 6
        // bytes. If that fails, the list ends with the items already stored.
        if (!gMemoryMgr->SetHandleSize(block, size + 1 + length))
            break;
        // Taken anew for each item, since the resize may have moved the block.
        uint8_t* out = reinterpret_cast<uint8_t*>(*block) + size;
        out[0] = uint8_t(length);
        std::memcpy(out + 1, item.LockChars(), size_t(length));
        size += 1 + length;
        ++items;
    }
    // The count is filled in last, when the number of items really stored is known: 300 gives the
    // bytes 1 and 44.
    uint8_t* head = reinterpret_cast<uint8_t*>(*block);
    head[0] = uint8_t(items >> 8);
    head[1] = uint8_t(items & 0xFF);
    return block;
}

// Appends the items and returns how many went in, which may be fewer than the block announces.
int32_t VArrayValue::AppendStringListBlock(const uint8_t* block, int32_t size)
{
    if (block == nullptr || size < 2)
        return 0;
    // Read as a signed word: a count with the top bit set turns negative, and the loop then does
    // nothing.
    int32_t items = int16_t(uint16_t((block[0] << 8) | block[1]));
    int32_t position = 2;
    int32_t appended = 0;
    for (int32_t i = 0; i < items; ++i) {
        if (position >= size)
            break;
        int32_t length = block[position];
        // An item must lie wholly inside the block; one that ends exactly at `size` is still
        // taken.
        if (position + 1 + length > size)
            break;
        VMacStr<255> item;
        item.FromBytes(block, position + 1, length, kCharSetMac);
        if (AppendString(item) == 0)
            break;
        ++appended;
        position += 1 + length;
    }
    return appended;
}

// The resource file reads and writes the blocks; see its string-list helpers.
void VArrayValue::LoadStringList(VResourceFile* file, int16_t id)
{
    if (file != nullptr)
        file->GetStringList(id, *this);
}

void VArrayValue::AppendStringList(VResourceFile* file, int16_t id)
{
    if (file != nullptr)
        file->AppendStringList(id, *this);
}

int32_t VArrayValue::SaveAsStringList(VResourceFile* file, int16_t id, const VString* name)
{
    // Without a file the answer is -1.
    return file != nullptr ? file->AddStringList(*this, id, name) : -1;
}

// The caller owns the new, empty array; a kind that is no array kind gives null.
VArrayValue* NewArrayOfKind(int32_t kind)
{
    switch (kind) {
    case kValueArrayBoolean:
        return new VArrayBoolean();
    case kValueArrayWord:
        return new VArrayWord();
    case kValueArrayLong:
        return new VArrayLong();
    case kValueArrayReal:
        return new VArrayReal();
    case kValueArrayHour:
        return new VArrayHour();
    case kValueArrayDate:
        return new VArrayDate();
    case kValueArrayString:
        return new VArrayString();
    case kValueArrayPicture:
        return new VArrayImage();
    default:
        return nullptr;
    }
}
