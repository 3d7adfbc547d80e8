// The growable array and its typed kinds.
#include "framework/core/VArray.h"

#include "framework/core/PositionSort.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VStreamVIT.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// Reads a value out of raw element bytes. Copying makes no demand on the alignment of the address,
// which a cast and dereference would; T must be a type that can be copied bytewise.
template <typename T>
T Load(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Three-way comparison without subtracting: INT32_MIN - 1 would overflow and could give the wrong
// sign. It returns exactly -1, 0 or 1.
template <typename T>
int32_t Order(T a, T b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}

}  // namespace

// ---- VArray

VArray::VArray(int16_t elementSize, int16_t growStep, uint16_t flags)
    : fGrowStep(growStep), fElementSize(elementSize), fFlags(flags)
{
    assert(elementSize > 0);
    // Starts with an empty block, so no element memory is taken until the first growth.
    fBlock = gMemoryMgr->NewHandle(0, 0);
}

VArray::VArray(const VArray& other)
    : VStreamableObject(), fGrowStep(other.fGrowStep), fElementSize(other.fElementSize), fFlags(other.fFlags)
{
    // The new array needs a block of its own before CopyFrom fills it. A failed copy is not
    // reported here; it leaves the array empty.
    fBlock = gMemoryMgr->NewHandle(0, 0);
    CopyFrom(other);
}

VArray::~VArray()
{
    if (fBlock != nullptr)
        gMemoryMgr->DisposeHandle(fBlock);
    fBlock = nullptr;
    fCount = 0;
}

// Resizes the block only and leaves fCapacity to the caller, who must update it after success. The
// product is formed in 64 bits so that a size past INT32_MAX is refused instead of wrapping.
bool VArray::ResizeBlock(int64_t elements)
{
    int64_t bytes = elements * fElementSize;
    if (elements < 0 || bytes > INT32_MAX)
        return false;
    if (fBlock == nullptr) {
        fBlock = gMemoryMgr->NewHandle(int32_t(bytes), 0);
        return fBlock != nullptr;
    }
    return gMemoryMgr->SetHandleSize(fBlock, int32_t(bytes));
}

// Makes room for one more element, growing by a fixed step: capacity 10 with step 5 becomes 15.
// With a step of 0 or less a full array cannot grow here, so appending fails until Reserve has
// enlarged it. fCapacity changes only after the block did, so a failure leaves both as they were.
bool VArray::EnsureRoom()
{
    if (fCount < fCapacity)
        return true;
    if (fGrowStep > 0) {
        int64_t grown = int64_t(fCapacity) + fGrowStep;
        if (grown <= INT32_MAX && ResizeBlock(grown))
            fCapacity = int32_t(grown);
    }
    return fCount < fCapacity;
}

// The element may lie in this array's own block, which growing moves and inserting
// shifts: it is copied aside first.
int32_t VArray::Append(const void* element)
{
    std::vector<char> aside(static_cast<const char*>(element), static_cast<const char*>(element) + fElementSize);
    if (!EnsureRoom())
        return -1;
    std::memcpy(ElementAddress(fCount), aside.data(), size_t(fElementSize));
    return fCount++;
}

// An index at or past the end appends and a negative one inserts at the front. False means there
// was no room, and the elements are then unchanged.
bool VArray::InsertAt(const void* element, int32_t index)
{
    if (index >= fCount)
        return Append(element) >= 0;
    std::vector<char> aside(static_cast<const char*>(element), static_cast<const char*>(element) + fElementSize);
    if (!EnsureRoom())
        return false;
    if (index < 0)
        index = 0;
    char* at = ElementAddress(index);
    std::memmove(at + fElementSize, at, size_t(fCount - index) * size_t(fElementSize));
    std::memcpy(at, aside.data(), size_t(fElementSize));
    ++fCount;
    return true;
}

int32_t VArray::AppendSpace(int32_t n, bool zero)
{
    if (n < 0)
        return -1;
    // Reserve reports nothing, so success is judged from the capacity afterwards. The room is
    // exact, without the growth step.
    Reserve(n, false);
    if (int64_t(fCapacity) - fCount < n)
        return -1;
    if (zero && n > 0)
        std::memset(ElementAddress(fCount), 0, size_t(n) * size_t(fElementSize));
    int32_t first = fCount;
    fCount += n;
    return first;
}

// Makes room for n elements beyond the current count, and silently keeps the old capacity on
// failure; callers that depend on the room must check it. The step is added only on request.
void VArray::Reserve(int32_t n, bool addStep)
{
    int64_t need = int64_t(fCount) + n;
    if (fCapacity >= need)
        return;
    if (addStep && fGrowStep > 0)
        need += fGrowStep;
    if (need <= INT32_MAX && ResizeBlock(need))
        fCapacity = int32_t(need);
}

void VArray::GetAt(int32_t index, void* destination) const
{
    assert(index >= 0 && index < fCount);
    std::memmove(destination, ElementAddress(index), size_t(fElementSize));
}

// Closes the gap by moving the tail down. The capacity stays, and an index out of range is
// ignored.
void VArray::RemoveAt(int32_t index)
{
    if (index < 0 || index >= fCount)
        return;
    char* at = ElementAddress(index);
    std::memmove(at, at + fElementSize, size_t(fCount - index - 1) * size_t(fElementSize));
    --fCount;
}

void VArray::RemoveRange(int32_t first, int32_t n)
{
    if (first < 0 || first >= fCount)
        return;
    // Clamped in 64 bits, since first + n may pass the 32-bit range. With 10 elements, first 7 and
    // n 5, last is min(11, 9) = 9, so 3 elements go. A zero or negative n gives removed <= 0 and
    // changes nothing.
    int64_t last = std::min<int64_t>(int64_t(first) + n - 1, fCount - 1);
    int64_t removed = last - first + 1;
    if (removed <= 0)
        return;
    char* at = ElementAddress(first);
    std::memmove(at, at + removed * fElementSize, size_t(fCount - first - removed) * size_t(fElementSize));
    fCount -= int32_t(removed);
}

void VArray::RemoveLast()
{
    if (GetCount() > 0)
        RemoveAt(GetCount() - 1);
}

void VArray::RemoveAll()
{
    if (fBlock != nullptr) {
        // One unlock is enough for any nesting depth, because Lock locks the block only when the
        // count leaves 0. Clearing the count below turns any Unlock still to come into a no-op.
        if (fLockCount > 0)
            gMemoryMgr->UnlockHandle(fBlock);
        gMemoryMgr->SetHandleSize(fBlock, 0);
    }
    fCount = 0;
    fCapacity = 0;
    fLockCount = 0;
}

// Binary search, which needs ascending order by CompareElements. On a miss, index is the place
// where the key belongs: in 10, 20, 30 the key 25 gives 2. Among equal elements it stops at
// whichever it meets, not necessarily the first.
bool VArray::FindSorted(const void* key, int32_t* index)
{
    int32_t lo = 0;
    int32_t hi = GetCount();
    bool found = false;
    Lock();
    while (lo < hi) {
        // The unsigned sum cannot overflow, even when both bounds are near INT32_MAX.
        int32_t mid = int32_t((uint32_t(lo) + uint32_t(hi)) >> 1);
        int32_t rc = CompareElements(key, ElementAddress(mid));
        if (rc < 0) {
            hi = mid;
        } else if (rc > 0) {
            lo = mid + 1;
        } else {
            lo = mid;
            found = true;
            break;
        }
    }
    Unlock();
    *index = lo;
    return found;
}

// Uses the binary search only where the array is kept sorted; otherwise it scans and returns the
// first match. Either way -1 means not found.
int32_t VArray::Find(const void* key)
{
    if (IsKeptSorted()) {
        int32_t index = 0;
        return FindSorted(key, &index) ? index : -1;
    }
    int32_t result = -1;
    Lock();
    for (int32_t i = 0; i < fCount; ++i) {
        if (CompareElements(ElementAddress(i), key) == 0) {
            result = i;
            break;
        }
    }
    Unlock();
    return result;
}

// In a sorted array the search supplies the insertion point, so a new element goes directly before
// the equal one that was found. Unsorted arrays simply append. Returns the new index, or -1
// without room.
int32_t VArray::AddElement(const void* element)
{
    if (!IsKeptSorted())
        return Append(element);
    int32_t index = 0;
    FindSorted(element, &index);
    return InsertAt(element, index) ? index : -1;
}

int32_t VArray::GetCount() const
{
    return fCount;
}

// Calls nest: only the first locks the block and only the matching last Unlock releases it.
// Addresses kept across other work need this, since an unlocked block may move.
void VArray::Lock()
{
    if (fBlock == nullptr)
        return;
    if (fLockCount++ == 0)
        gMemoryMgr->LockHandle(fBlock);
}

void VArray::Unlock()
{
    if (fBlock == nullptr || fLockCount == 0)
        return;
    if (--fLockCount == 0)
        gMemoryMgr->UnlockHandle(fBlock);
}

// Holds the lock throughout, as SortRange requires. Sorting downwards breaks the order that
// FindSorted relies on, so it does not suit an array that is kept sorted.
void VArray::Sort(bool ascending)
{
    Lock();
    int32_t n = GetCount();
    if (n > 0) {
        if (ascending)
            SortUp(0, n);
        else
            SortDown(0, n);
    }
    Unlock();
}

void VArray::SortUp(int32_t first, int32_t end)
{
    SortRange(first, end, true);
}

void VArray::SortDown(int32_t first, int32_t end)
{
    SortRange(first, end, false);
}

// Runs locked: it keeps element addresses.
void VArray::SortRange(int32_t first, int32_t end, bool ascending)
{
    // Descending order is the same sort with the comparison negated, so a kind has to supply only
    // CompareElements.
    const int32_t sign = ascending ? 1 : -1;
    positionsort::Sort(
        first, end,
        [this, sign](int32_t a, int32_t b) { return sign * CompareElements(ElementAddress(a), ElementAddress(b)); },
        [this](int32_t a, int32_t b) {
            if (a != b)
                Swap(ElementAddress(a), ElementAddress(b));
        });
}

// The size of the whole block, including capacity not yet used, so it can exceed count times
// element size.
int32_t VArray::GetByteSize() const
{
    return fBlock != nullptr ? int32_t(gMemoryMgr->GetHandleSize(fBlock)) : 0;
}

// The default knows nothing of the contents and compares addresses, so an element equals only
// itself. Kinds that search or sort by value must override it.
int32_t VArray::CompareElements(const void* a, const void* b) const
{
    return Order(reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b));
}

// Copies raw bytes: an array of pointers ends up sharing the objects, not duplicating them. The
// target is emptied first, so it is empty when false is returned. Self-assignment is caught before
// that would destroy the source.
bool VArray::CopyFrom(const VArray& source)
{
    assert(source.fElementSize == fElementSize);
    if (&source == this)
        return true;
    RemoveAll();
    VArray& src = const_cast<VArray&>(source);
    int32_t n = src.GetCount();
    if (n == 0)
        return true;
    if (AppendSpace(n, false) < 0)
        return false;
    Lock();
    src.Lock();
    std::memcpy(GetDataPtr(), src.GetDataPtr(), size_t(n) * size_t(fElementSize));
    src.Unlock();
    Unlock();
    return true;
}

void* VArray::GetDataPtr() const
{
    return fBlock != nullptr ? *fBlock : nullptr;
}

// Hands the block to the caller, who must dispose of it, trimmed to the elements in use and no
// longer locked by this array. The array goes on with a fresh empty block.
Handle VArray::DetachHandle()
{
    Handle h = fBlock;
    if (h != nullptr) {
        if (fLockCount > 0)
            gMemoryMgr->UnlockHandle(h);
        if (fCount != fCapacity)
            gMemoryMgr->SetHandleSize(h, fCount * fElementSize);
    }
    fBlock = gMemoryMgr->NewHandle(0, 0);
    fCount = 0;
    fCapacity = 0;
    fLockCount = 0;
    return h;
}

// Takes ownership of h and disposes of the old block without looking at its elements. The count
// comes from the block size, so a partial element is left out: 10 bytes with 4-byte elements give
// 2. The lock count restarts at 0, so h should arrive unlocked.
void VArray::AdoptHandle(Handle h)
{
    if (fBlock != nullptr)
        gMemoryMgr->DisposeHandle(fBlock);
    fBlock = h;
    fLockCount = 0;
    int32_t elements = h != nullptr ? int32_t(gMemoryMgr->GetHandleSize(h) / uint32_t(fElementSize)) : 0;
    fCount = elements;
    fCapacity = elements;
}

void VArray::Swap(void* a, void* b) const
{
    auto* x = static_cast<unsigned char*>(a);
    auto* y = static_cast<unsigned char*>(b);
    for (int16_t k = 0; k < fElementSize; ++k)
        std::swap(x[k], y[k]);
}

void VArray::Reverse()
{
    Lock();
    for (int32_t i = 0, j = fCount - 1; i < j; ++i, --j)
        Swap(ElementAddress(i), ElementAddress(j));
    Unlock();
}

// ---- VDataArray

bool VDataArray::ReserveBytes(int32_t length)
{
    // Here counts stand for bytes, which holds only with an element size of 1.
    int64_t need = int64_t(GetCount()) + length;
    if (length < 0 || need > INT32_MAX)
        return false;
    if (need <= GetCapacity())
        return true;
    int64_t step = GetGrowStep();
    // Rounds up to a multiple of the step that lies above need: with step 256, 300 gives 512, and
    // so does 256. If that passes INT32_MAX, the exact need is tried instead.
    int64_t capacity = step > 0 ? (need / step + 1) * step : need;
    if (capacity > INT32_MAX)
        capacity = need;
    if (!ResizeBlock(capacity))
        return false;
    SetCapacityRaw(int32_t(capacity));
    return true;
}

int32_t VDataArray::AppendBytes(const void* source, int32_t length)
{
    if (!ReserveBytes(length))
        return -1;
    int32_t offset = GetCount();
    if (length > 0)
        std::memmove(ByteAt(offset), source, size_t(length));
    SetCountRaw(offset + length);
    return offset;
}

bool VDataArray::InsertBytes(const void* source, int32_t offset, int32_t length)
{
    int32_t count = GetCount();
    if (offset >= count)
        return AppendBytes(source, length) >= 0;
    if (!ReserveBytes(length))
        return false;
    if (offset < 0)
        offset = 0;
    // The tail has to move before the new bytes are written, or they would overwrite it.
    std::memmove(ByteAt(offset + length), ByteAt(offset), size_t(count - offset));
    std::memmove(ByteAt(offset), source, size_t(length));
    SetCountRaw(count + length);
    return true;
}

// A range that is not wholly inside the data is ignored altogether, unlike RemoveRange, which
// shortens it.
void VDataArray::RemoveBytes(int32_t offset, int32_t length)
{
    int32_t count = GetCount();
    if (offset < 0 || length < 0 || int64_t(offset) + length > count)
        return;
    std::memmove(ByteAt(offset), ByteAt(offset + length), size_t(count - offset - length));
    SetCountRaw(count - length);
}

void VDataArray::GetBytes(void* destination, int32_t offset, int32_t length) const
{
    assert(offset >= 0 && length >= 0 && int64_t(offset) + length <= GetCount());
    std::memmove(destination, ByteAt(offset), size_t(length));
}

// Takes bytes off the end and returns how many went: asking for 8 of 5 drops 5. The block keeps
// its size.
int32_t VDataArray::DropBytes(int32_t n)
{
    n = std::clamp(n, 0, GetCount());
    SetCountRaw(GetCount() - n);
    return n;
}

// ---- typed arrays

int32_t VWordArray::CompareElements(const void* a, const void* b) const
{
    return Order(Load<int16_t>(a), Load<int16_t>(b));
}

int16_t VWordArray::Get(int32_t n) const
{
    return Load<int16_t>(ElementAddress(n));
}

int32_t VLongArray::CompareElements(const void* a, const void* b) const
{
    return Order(Load<int32_t>(a), Load<int32_t>(b));
}

int32_t VLongArray::Get(int32_t n) const
{
    return Load<int32_t>(ElementAddress(n));
}

// Orders by top, then left. Bottom and right are not compared, so Find matches any rectangle with
// the same top left corner.
int32_t VRectArray::CompareElements(const void* a, const void* b) const
{
    TbRect x = Load<TbRect>(a);
    TbRect y = Load<TbRect>(b);
    int32_t rc = Order(x.top, y.top);
    return rc != 0 ? rc : Order(x.left, y.left);
}

TbRect VRectArray::Get(int32_t n) const
{
    return Load<TbRect>(ElementAddress(n));
}

int32_t VPtrArray::CompareElements(const void* a, const void* b) const
{
    return Order(Load<uintptr_t>(a), Load<uintptr_t>(b));
}

void* VPtrArray::Get(int32_t n) const
{
    return Load<void*>(ElementAddress(n));
}

// ---- VHandleArray

VHandleArray::VHandleArray(int16_t growStep, bool ownsHandles, uint16_t flags)
    : VArray(int16_t(sizeof(Handle)), growStep, flags), fOwnsHandles(ownsHandles)
{
}

// Must dispose of the handles here, while the block that lists them still exists; the base
// destructor releases it afterwards.
VHandleArray::~VHandleArray()
{
    if (fOwnsHandles)
        DisposeHandles();
}

int32_t VHandleArray::CompareElements(const void* a, const void* b) const
{
    return Order(Load<uintptr_t>(a), Load<uintptr_t>(b));
}

// Disposes regardless of fOwnsHandles. Each slot is set to null, so the count stays and a second
// call finds nothing to dispose of.
void VHandleArray::DisposeHandles()
{
    for (int32_t i = GetCount() - 1; i >= 0; --i) {
        Handle h = Get(i);
        if (h == nullptr)
            continue;
        gMemoryMgr->DisposeHandle(h);
        Handle none = nullptr;
        std::memcpy(ElementAddress(i), &none, sizeof none);
    }
}

Handle VHandleArray::Get(int32_t n) const
{
    return Load<Handle>(ElementAddress(n));
}

// ---- VObjectPtrArray

VObjectPtrArray::VObjectPtrArray(int16_t growStep, bool ownsObjects, bool storesKinds)
    : VArray(int16_t(sizeof(VObject*)), growStep, 0), fOwnsObjects(ownsObjects), fStoresKinds(storesKinds)
{
}

VObjectPtrArray::~VObjectPtrArray()
{
    if (!fOwnsObjects)
        return;
    for (int32_t i = GetCount() - 1; i >= 0; --i)
        delete Get(i);
}

VObject* VObjectPtrArray::Get(int32_t n) const
{
    return Load<VObject*>(ElementAddress(n));
}

// The object is disposed of while its slot is still in place; the base then closes the gap.
// Without ownership only the pointer goes.
void VObjectPtrArray::RemoveAt(int32_t index)
{
    if (fOwnsObjects && index >= 0 && index < GetCount())
        DisposeElement(index, Get(index));
    VArray::RemoveAt(index);
}

void VObjectPtrArray::RemoveRange(int32_t first, int32_t n)
{
    if (fOwnsObjects && first >= 0 && first < GetCount()) {
        int64_t last = std::min<int64_t>(int64_t(first) + n - 1, GetCount() - 1);
        for (int64_t i = first; i <= last; ++i)
            DisposeElement(int32_t(i), Get(int32_t(i)));
    }
    VArray::RemoveRange(first, n);
}

void VObjectPtrArray::RemoveAll()
{
    if (fOwnsObjects)
        DeleteAll();
    VArray::RemoveAll();
}

// Disposes of the objects even when the array does not own them, and leaves null slots with the
// count unchanged. RemoveAll may therefore run afterwards without deleting an object twice.
void VObjectPtrArray::DeleteAll()
{
    for (int32_t i = GetCount() - 1; i >= 0; --i) {
        DisposeElement(i, Get(i));
        VObject* none = nullptr;
        std::memcpy(ElementAddress(i), &none, sizeof none);
    }
}

// Readable subclasses override this to make an empty element of the given kind, the number
// GetElementKind supplied when writing. Null makes ReadElements fail, so this default can read
// only an array without elements.
VStreamableObject* VObjectPtrArray::CreateElement(int32_t)
{
    return nullptr;
}

int32_t VObjectPtrArray::GetElementKind(VObject*)
{
    return 0;
}

void VObjectPtrArray::DisposeElement(int32_t, VObject* object)
{
    delete object;
}

bool VObjectPtrArray::StreamVersion(int32_t* version)
{
    *version = 1;
    return true;
}

int32_t VObjectPtrArray::WriteTo(VStreamVIT* stream)
{
    int32_t version = 1;
    StreamVersion(&version);
    // The version is stored negated, so that a valid stream begins with a negative number, which
    // ReadElements checks. Then come the count and, for each element, its kind if kinds are
    // stored, followed by its own data.
    int32_t status = stream->PutLong(-version);
    if (status == 0)
        status = stream->PutLong(GetCount());
    for (int32_t i = 0; status == 0 && i < GetCount(); ++i) {
        VObject* object = Get(i);
        auto* element = dynamic_cast<VStreamableObject*>(object);
        // Also reached for a null slot, since the cast of null is null. The version, the count and
        // earlier elements are already in the stream by then.
        if (element == nullptr)
            return kObjectNotStreamable;
        if (fStoresKinds)
            status = stream->PutLong(GetElementKind(object));
        if (status == 0)
            status = element->WriteTo(stream);
    }
    return status;
}

int32_t VObjectPtrArray::ReadFrom(VStreamVIT* stream, int32_t param)
{
    RemoveAll();
    int32_t status = ReadElements(stream, param);
    if (status != 0) {
        // The array may not own its objects, in which case RemoveAll alone would leak those read
        // before the failure.
        DeleteAll();
        RemoveAll();
    }
    return status;
}

int32_t VObjectPtrArray::ReadElements(VStreamVIT* stream, int32_t param)
{
    int32_t stored = 0;
    int32_t status = stream->GetLong(&stored);
    if (status != 0)
        return status;
    // INT32_MIN is refused as well, because negating it on the next line would overflow.
    if (stored >= 0 || stored == INT32_MIN)
        return -1;
    int32_t version = -stored;
    if (!StreamVersion(&version))
        return -1;
    int32_t count = 0;
    status = stream->GetLong(&count);
    if (status != 0)
        return status;
    if (count < 0)
        return -1;
    // A count the remaining bytes cannot hold reserves nothing.
    int32_t left = stream->GetBytesLeft();
    if (left < 0 || count <= left)
        Reserve(count, false);
    for (int32_t i = 0; i < count; ++i) {
        int32_t kind = 0;
        if (fStoresKinds) {
            status = stream->GetLong(&kind);
            if (status != 0)
                return status;
        }
        VStreamableObject* element = CreateElement(kind);
        if (element == nullptr)
            return memFullErr;
        status = element->ReadFrom(stream, param);
        if (status != 0) {
            delete element;
            return status;
        }
        // AddElement copies pointer bytes from the given address, so it needs a real VObject*
        // variable; the conversion may also adjust the pointer. Until it succeeds the array does
        // not hold the element, which is why failure deletes it here.
        VObject* object = element;
        if (AddElement(&object) < 0) {
            delete element;
            return memFullErr;
        }
    }
    return 0;
}

// ---- VObjectArray

VObjectArray::~VObjectArray()
{
    VObjectArray::RemoveAll();
}

// Refuses every element, so the general way of adding is closed for this kind.
int32_t VObjectArray::AddElement(const void*)
{
    return -1;
}

VObject* VObjectArray::Get(int32_t n) const
{
    return Load<VObject*>(ElementAddress(n));
}

void VObjectArray::RemoveAt(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return;
    delete Get(index);
    VArray::RemoveAt(index);
}

// Shortens the range to what exists, then removes at the same index each time because the
// following elements move down: first 2 and n 3 deletes the former elements 2, 3 and 4.
void VObjectArray::RemoveRange(int32_t first, int32_t n)
{
    if (first < 0 || first >= GetCount() || n <= 0)
        return;
    int32_t times = std::min(n, GetCount() - first);
    for (int32_t k = 0; k < times; ++k)
        RemoveAt(first);
}

void VObjectArray::RemoveLast()
{
    if (GetCount() > 0)
        RemoveAt(GetCount() - 1);
}

// Deletes the objects one by one but keeps the block and its capacity, unlike VArray::RemoveAll.
void VObjectArray::RemoveAll()
{
    RemoveRange(0, GetCount());
}
