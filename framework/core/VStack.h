// Three small collections: VStack and its typed kinds (items in one locked handle
// that grows by ten items), VQueue (a first-in first-out queue of owned objects),
// and VIndexedList (a sparse array of object pointers at 1-based 32-bit indexes,
// kept as a tree of 256-way nodes) with its iterator VIndexedIterator.
#pragma once

#include "framework/core/VList.h"
#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

// Items are copied in and out as bytes. The handle is made on the first push and
// stays locked until the stack ends. A push that cannot grow the handle leaves the
// stack as it was and answers 0.
class VStack : public VObject {
public:
    explicit VStack(int32_t itemSize = int32_t(sizeof(void*)));
    VStack(const VStack&) = delete;
    VStack& operator=(const VStack&) = delete;
    ~VStack() override;

    // The new depth, or 0 when the stack could not grow. A pointer holds only 8
    // bytes: with larger items nothing is pushed (0) and nothing popped (null).
    int32_t Push(void* item) { return fItemSize <= int32_t(sizeof item) ? PushItem(&item) : 0; }
    // Null when empty.
    void* Pop();
    void Clear() { fDepth = 0; }
    bool IsEmpty() const { return fDepth == 0; }
    int32_t GetDepth() const { return fDepth; }
    int32_t GetCapacity() const { return fCapacity; }
    int32_t GetItemSize() const { return fItemSize; }

protected:
    int32_t PushItem(const void* item);
    // False (destination untouched) when empty.
    bool PopItem(void* destination);
    // Address of item n (0 = bottom); n < depth.
    const void* ItemAt(int32_t n) const;

private:
    Handle fHandle = nullptr;
    Ptr fItems = nullptr;
    int32_t fItemSize;
    int32_t fDepth = 0;
    int32_t fCapacity = 0;
};

// Owns its objects: the destructor deletes those still on it, bottom up.
class VObjectStack : public VStack {
public:
    VObjectStack() : VStack(int32_t(sizeof(VObject*))) { }
    ~VObjectStack() override;
    int32_t Push(VObject* object) { return PushItem(&object); }
    VObject* Pop();
};

class VByteStack : public VStack {
public:
    VByteStack() : VStack(1) { }
    int32_t Push(uint8_t value) { return PushItem(&value); }
    uint8_t Pop();
};

class VWordStack : public VStack {
public:
    VWordStack() : VStack(2) { }
    int32_t Push(int16_t value) { return PushItem(&value); }
    int16_t Pop();
};

class VLongStack : public VStack {
public:
    VLongStack() : VStack(4) { }
    int32_t Push(int32_t value) { return PushItem(&value); }
    int32_t Pop();
};

class VRealStack : public VStack {
public:
    VRealStack() : VStack(8) { }
    int32_t Push(double value) { return PushItem(&value); }
    double Pop();
};

// A cell of a queue; made with a previous cell it links itself behind it.
class VObjectLink : public VObject {
public:
    explicit VObjectLink(VObject* object, VObjectLink* previous = nullptr);
    VObject* fObject;
    VObjectLink* fNext = nullptr;
};

class VQueue : public VObject {
public:
    VQueue() = default;
    VQueue(const VQueue&) = delete;
    VQueue& operator=(const VQueue&) = delete;
    ~VQueue() override;

    // False when no cell can be made; the object then stays the caller's.
    bool Enqueue(VObject* object);
    // The first object, now the caller's; null when empty.
    VObject* Dequeue();
    // Deletes every queued object.
    void Clear();
    int32_t GetCount() const { return fCount; }
    bool IsEmpty() const { return fCount == 0; }

private:
    VObjectLink* fFirst = nullptr;
    VObjectLink* fLast = nullptr;
    int32_t fCount = 0;
};

class VIndexedIterator;

// Index i lives under the key i - 1: with depth shift s the root slot is chosen by
// (key >> s) & 255, each lower level by the next lower byte, and the leaves hold
// the objects. Empty nodes are freed at once, so an empty list has no root. An
// object replaced or removed with `keep` is not deleted.
class VIndexedList : public VValueMultiple {
public:
    // Room for indexes up to `highest` (rounded up to a whole level).
    explicit VIndexedList(int32_t highest);
    // On failure the copy is empty.
    VIndexedList(const VIndexedList& other);
    VIndexedList& operator=(const VIndexedList&) = delete;
    // Frees the nodes and leaves the objects alone.
    ~VIndexedList() override;

    int32_t GetCount() const override { return fCount; }
    // Null outside 1 ... capacity.
    VObject* Get(int32_t index) const;
    // Null clears. False, with nothing changed, outside 1 ... capacity or when a
    // node cannot be made.
    bool Set(VObject* object, int32_t index);
    void RemoveIndex(int32_t index, bool keep);
    void Clear(bool keep);
    // The smallest index holding the object, or 0.
    int32_t IndexOf(const VObject* object) const;
    VObject* Contains(VObject* object) const;
    void RemoveObject(VObject* object, bool keep);
    bool PutAfter(VObject* object, VObject* existing);
    bool PutBefore(VObject* object, VObject* existing);
    VObject* GetFirst() const;
    VObject* GetLast() const;
    VObject* GetNext(VObject* object) const;
    VObject* GetPrevious(VObject* object) const;
    // The object at the next (previous) occupied index, *index moved to it; null,
    // with *index unchanged, when there is none.
    VObject* NextIndex(int32_t* index) const;
    VObject* PreviousIndex(int32_t* index) const;
    // Objects at `at` and above move up by n. False, with nothing moved, when one
    // would pass the capacity or memory runs out.
    bool InsertGap(int32_t at, int32_t n);
    // Objects in at ... at + n - 1 are dropped (deleted unless keep), those above
    // move down by n.
    bool RemoveRange(int32_t at, int32_t n, bool keep);
    // Rebuilds for another depth, each object keeping its index; false when an
    // object would not fit or memory runs out (the list is then unchanged).
    bool SetCapacity(int32_t highest);
    // The caller owns the iterator.
    VIndexedIterator* NewIterator();

    int32_t GetCapacity() const;
    int32_t GetDepthShift() const { return fShift; }

    // The smallest occupied index >= from (the largest <= upTo), or 0.
    int32_t OccupiedFrom(int64_t from) const;
    int32_t OccupiedUpTo(int64_t upTo) const;

    struct Node;

private:
    static int32_t ShiftFor(int32_t highest);
    static int32_t CapacityFor(int32_t shift);
    // Moves every object to its mapped index (0 drops it) in a new tree of depth
    // `shift`; on success the old tree is freed and the dropped objects deleted
    // unless keep.
    template <typename Map>
    bool Rebuild(int32_t shift, Map map, bool keep);

    int32_t fShift = 0;
    int32_t fCount = 0;
    Node* fRoot = nullptr;
};

class VIndexedIterator : public VObject {
public:
    // Before the start; ended on a null list.
    explicit VIndexedIterator(VIndexedList* list);

    void SetList(VIndexedList* list);
    VObject* Next();
    VObject* Previous();
    VObject* First();
    VObject* Last();
    VObject* Current() const;
    // The current index; 0 before the start or when ended.
    int32_t GetIndex() const { return fIndex > 0 ? fIndex : 0; }

private:
    VIndexedList* fList;
    // -1 before the start, 0 ended.
    int32_t fIndex;
};
