// VArray, the framework's growable array of fixed-size elements in one movable
// block, optionally kept sorted; and its kinds for bytes, byte buffers, words,
// longs, rectangles, pointers, handles and objects.
//
// Elements count from 0. Growth is by a fixed grow step, never by doubling; the
// block's byte size is capacity x element size, and only RemoveAll shrinks it.
// A failed growth leaves count, capacity and contents as they were and reports -1
// (or false). Elements that are pointers or handles are pointer-sized: they live
// only in memory and are never written out as such.
//
// Stream form of a VObjectPtrArray on a VStreamVIT, every number 32-bit:
//   version   the negative of the number StreamVersion leaves (-1 here)
//   count     number of elements
//   elements  with stores-kinds set: the element's kind, then its own WriteTo
//             output; without it: its WriteTo output only
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

class VStreamVIT;

enum : uint16_t {
    kArrayKeepSorted = 0x0001,
};

class VArray : public VStreamableObject {
public:
    VArray(int16_t elementSize, int16_t growStep, uint16_t flags);
    // Same element size, grow step and flags; then CopyFrom.
    VArray(const VArray& other);
    VArray& operator=(const VArray&) = delete;
    ~VArray() override;

    // False when the block cannot grow. Both arrays have the same element size.
    virtual bool CopyFrom(const VArray& source);
    // Sorted arrays insert in order; others append. The index, or -1.
    virtual int32_t AddElement(const void* element);
    // n new elements at the end (zeroed on request): the first one's index, or -1.
    virtual int32_t AppendSpace(int32_t n, bool zero);
    // An index at or past the count appends; a negative one inserts at 0.
    virtual bool InsertAt(const void* element, int32_t index);
    // No bounds check: 0 <= index < count.
    virtual void GetAt(int32_t index, void* destination) const;
    virtual void RemoveAt(int32_t index);
    virtual void RemoveRange(int32_t first, int32_t n);
    virtual void RemoveLast();
    virtual void RemoveAll();
    virtual int32_t Find(const void* key);
    // Room for n more elements, and a grow step beyond when `addStep`.
    virtual void Reserve(int32_t n, bool addStep);
    virtual int32_t GetCount() const;
    virtual void Lock();
    virtual void Unlock();
    virtual void Sort(bool ascending);
    virtual int32_t GetByteSize() const;
    // 1 when a orders after b, -1 before, 0 equal. This base compares the
    // addresses themselves, not what lies there.
    virtual int32_t CompareElements(const void* a, const void* b) const;
    virtual int32_t Append(const void* element);
    virtual void SortUp(int32_t first, int32_t end);
    virtual void SortDown(int32_t first, int32_t end);

    // Room for one more element; false when the block cannot grow.
    bool EnsureRoom();
    // Binary search: true when found; *index is where it was found, or where it
    // would go to keep the order.
    bool FindSorted(const void* key, int32_t* index);
    // Address of element 0, or null without a block. Lock across calls that may
    // move memory.
    void* GetDataPtr() const;
    // The block, trimmed to the count, is now the caller's; a new empty one
    // takes its place.
    Handle DetachHandle();
    // Takes `h` (may be null) as the block; count and capacity follow its size.
    void AdoptHandle(Handle h);
    // Exchanges two elements given by address, byte by byte.
    void Swap(void* a, void* b) const;
    void Reverse();

    int32_t GetCapacity() const { return fCapacity; }
    int16_t GetElementSize() const { return fElementSize; }
    int16_t GetGrowStep() const { return fGrowStep; }
    uint16_t GetFlags() const { return fFlags; }
    bool IsKeptSorted() const { return (fFlags & kArrayKeepSorted) != 0; }
    int16_t GetLockCount() const { return fLockCount; }
    Handle GetHandle() const { return fBlock; }

protected:
    // Address of element n (no check); the block must stay put while it is used.
    char* ElementAddress(int32_t n) const { return *fBlock + int64_t(n) * fElementSize; }
    // Resizes the block to `elements` elements; false (nothing changed) on failure.
    bool ResizeBlock(int64_t elements);
    // The count after removals or byte appends by subclasses.
    void SetCountRaw(int32_t count) { fCount = count; }
    void SetCapacityRaw(int32_t capacity) { fCapacity = capacity; }

private:
    void SortRange(int32_t first, int32_t end, bool ascending);

    int32_t fCount = 0;
    int32_t fCapacity = 0;
    Handle fBlock = nullptr;
    int16_t fGrowStep;
    int16_t fElementSize;
    int16_t fLockCount = 0;
    uint16_t fFlags;
};

class VByteArray : public VArray {
public:
    explicit VByteArray(int16_t growStep) : VArray(1, growStep, 0) { }
    uint8_t* ByteAt(int32_t n) const { return reinterpret_cast<uint8_t*>(ElementAddress(n)); }
};

// Bytes addressed by offsets; grows to the next whole grow step past the need.
class VDataArray : public VArray {
public:
    explicit VDataArray(int16_t growStep) : VArray(1, growStep, 0) { }

    // The bytes' offset, or -1 when the buffer cannot grow.
    virtual int32_t AppendBytes(const void* source, int32_t length);
    virtual bool InsertBytes(const void* source, int32_t offset, int32_t length);
    // Only when offset + length <= count.
    virtual void RemoveBytes(int32_t offset, int32_t length);
    // No bounds check.
    virtual void GetBytes(void* destination, int32_t offset, int32_t length) const;
    // Shortens the content by n bytes (at most the count); returns the bytes dropped.
    virtual int32_t DropBytes(int32_t n);

    // Room for `length` more bytes; false when the buffer cannot grow.
    bool ReserveBytes(int32_t length);
    uint8_t* ByteAt(int32_t n) const { return reinterpret_cast<uint8_t*>(ElementAddress(n)); }
};

class VWordArray : public VArray {
public:
    VWordArray(int16_t growStep, uint16_t flags) : VArray(2, growStep, flags) { }
    int32_t CompareElements(const void* a, const void* b) const override;
    int16_t Get(int32_t n) const;
    int32_t Add(int16_t value) { return AddElement(&value); }
};

class VLongArray : public VArray {
public:
    VLongArray(int16_t growStep, uint16_t flags) : VArray(4, growStep, flags) { }
    int32_t CompareElements(const void* a, const void* b) const override;
    int32_t Get(int32_t n) const;
    int32_t* LongAt(int32_t n) const { return reinterpret_cast<int32_t*>(ElementAddress(n)); }
    int32_t Add(int32_t value) { return AddElement(&value); }
};

// Rectangles ordered by top, then left.
class VRectArray : public VArray {
public:
    VRectArray(int16_t growStep, uint16_t flags) : VArray(int16_t(sizeof(TbRect)), growStep, flags) { }
    int32_t CompareElements(const void* a, const void* b) const override;
    TbRect Get(int32_t n) const;
    int32_t Add(const TbRect& rect) { return AddElement(&rect); }
};

class VPtrArray : public VArray {
public:
    explicit VPtrArray(int16_t growStep) : VArray(int16_t(sizeof(void*)), growStep, 0) { }
    int32_t CompareElements(const void* a, const void* b) const override;
    void* Get(int32_t n) const;
    int32_t Add(void* p) { return AddElement(&p); }
};

class VHandleArray : public VArray {
public:
    VHandleArray(int16_t growStep, bool ownsHandles, uint16_t flags);
    VHandleArray(const VHandleArray&) = delete;
    ~VHandleArray() override;

    int32_t CompareElements(const void* a, const void* b) const override;
    // Disposes every non-null handle, last first, and nulls its slot; the count stays.
    virtual void DisposeHandles();

    Handle Get(int32_t n) const;
    int32_t Add(Handle h) { return AddElement(&h); }
    bool OwnsHandles() const { return fOwnsHandles; }

private:
    bool fOwnsHandles;
};

class VObjectPtrArray : public VArray {
public:
    VObjectPtrArray(int16_t growStep, bool ownsObjects, bool storesKinds);
    VObjectPtrArray(const VObjectPtrArray&) = delete;
    ~VObjectPtrArray() override;

    // Empties the array and reads it back; on any error the array is left empty.
    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    void RemoveAt(int32_t index) override;
    void RemoveRange(int32_t first, int32_t n) override;
    void RemoveAll() override;

    // A new empty object for a stored kind; none in this class.
    virtual VStreamableObject* CreateElement(int32_t kind);
    virtual int32_t GetElementKind(VObject* object);
    virtual void DisposeElement(int32_t index, VObject* object);
    // Given the stream's version (read or about to be written): may change it,
    // and answers whether it is accepted.
    virtual bool StreamVersion(int32_t* version);

    // Every element (last first) to DisposeElement, its slot cleared.
    void DeleteAll();
    VObject* Get(int32_t n) const;
    int32_t Add(VObject* object) { return AddElement(&object); }
    bool OwnsObjects() const { return fOwnsObjects; }
    bool StoresKinds() const { return fStoresKinds; }

private:
    int32_t ReadElements(VStreamVIT* stream, int32_t param);

    bool fOwnsObjects;
    bool fStoresKinds;
};

// Always owns its objects, which enter through Append or InsertAt only.
class VObjectArray : public VArray {
public:
    VObjectArray(int16_t growStep, uint16_t flags) : VArray(int16_t(sizeof(VObject*)), growStep, flags) { }
    VObjectArray(const VObjectArray&) = delete;
    ~VObjectArray() override;

    // Refused: -1.
    int32_t AddElement(const void* element) override;
    void RemoveAt(int32_t index) override;
    void RemoveRange(int32_t first, int32_t n) override;
    void RemoveLast() override;
    // Deletes every object; the block keeps its size.
    void RemoveAll() override;

    VObject* Get(int32_t n) const;
};
