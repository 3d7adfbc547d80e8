// Value lists: VValueMultiple, the base of every value that holds several items (the
// language arrays and the generic lists); VListOf<T>, the list interface; VArrayListOf<T>,
// its implementation over one movable handle, with VArrayIteratorOf<T>; and VItemRef,
// the reference that walks a list together with the sub-lists attached to its items,
// which makes any list a tree.
//
// Items count from 1. A list hands out a shared all-zero "null element" when there is
// nothing to return. The item order of a tree is pre-order: an item, then every item of
// the sub-list attached to it (recursively), then the next item.
#pragma once

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VValue.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

class VItemRef;
class VValueMultiple;
template <class T> class VArrayListOf;
template <class T> class VListOf;

// A sub-list attached to the item at `position` of its parent. The child is not owned:
// neither detaching nor destroying the parent deletes it.
struct VChildListElement {
    int32_t position = 0;
    VValueMultiple* child = nullptr;
};

inline bool operator==(const VChildListElement& a, const VChildListElement& b)
{
    return a.position == b.position && a.child == b.child;
}

class VValueMultiple : public VValue {
public:
    explicit VValueMultiple(int16_t tag = -1) : fTag(tag) { }
    ~VValueMultiple() override;

    VValue* Clone() const override { return nullptr; }
    bool IsSingle() const override { return false; }
    int32_t GetKind() const override { return kValueEmpty; }
    int32_t CompareTo(const VValue&, int32_t = 0, int32_t = kCurrentElement) const override
    {
        return kCompareUnordered;
    }

    // A new item reference (from NewItemRef) on which Init(n, command) has run; null
    // when the list gives none. The caller owns it.
    virtual VItemRef* NewItemRefAt(int32_t n, int32_t command);
    // The whole tree's item count: GetCount plus every attached sub-list's total.
    virtual int32_t GetTotalCount() const;
    virtual int32_t GetCount() const = 0;
    // A new item reference of the list's own class; null for lists that give none.
    virtual VItemRef* NewItemRef();

    // The list owns the auxiliary object: replacing or destroying deletes it.
    void SetAuxiliaryObject(VObject* object);
    VObject* GetAuxiliaryObject() const { return fAuxiliary; }
    int16_t GetTag() const { return fTag; }

    // Sub-lists, in attach order; null until the first attach.
    VArrayListOf<VChildListElement>* GetChildLists() const { return fChildLists; }
    // Appends (position, child); false when the container cannot be made or grow.
    bool AttachChild(int32_t position, VValueMultiple* child);
    // The child of the first attachment at `position`, or null.
    VValueMultiple* ChildListAt(int32_t position) const;

private:
    VObject* fAuxiliary = nullptr;
    VArrayListOf<VChildListElement>* fChildLists = nullptr;
    [[maybe_unused]] int32_t fReserved = 0;
    int16_t fTag;
};

// The iterator interface. Positions: -1 before the start, 0 after leaving the list,
// else 1 ... count.
template <class T>
class VIteratorOf {
public:
    virtual ~VIteratorOf() = default;
    virtual void SetList(VListOf<T>* list) = 0;
    virtual T Next() = 0;
    virtual T Current() = 0;
    virtual T Previous() = 0;
    virtual T First() = 0;
    virtual T Last() = 0;
    virtual int32_t Seek(const T& element) = 0;
    virtual void SetPosition(int32_t n) = 0;
    virtual int32_t GetPosition() const = 0;
};

template <class T>
class VListOf : public VValueMultiple {
public:
    explicit VListOf(int16_t tag = -1) : VValueMultiple(tag) { }

    virtual bool IsEmpty() const = 0;
    virtual int32_t Add(const T& element) = 0;
    virtual int32_t AddFirst(const T& element) = 0;
    virtual int32_t AddLast(const T& element) = 0;
    // The new count, or 0 when the list cannot grow; with unique set and an equal
    // element present, that element's index and nothing is inserted.
    virtual int32_t InsertAt(const T& element, int32_t index) = 0;
    virtual T GetFirst() const = 0;
    virtual T GetLast() const = 0;
    virtual T GetItem(int32_t index) const = 0;
    virtual void SetItem(const T& element, int32_t index) = 0;
    // Without keep the element is released (DisposeItem) first.
    virtual void RemoveAt(int32_t index, bool keep) = 0;
    virtual void RemoveAll(bool keep) = 0;
    // The caller owns the iterator; it must not outlive the list.
    virtual VIteratorOf<T>* NewIterator(int32_t start) = 0;
    virtual int32_t InsertAfter(const T& element, const T& reference) = 0;
    virtual int32_t InsertBefore(const T& element, const T& reference) = 0;
    // 0 when absent.
    virtual int32_t IndexOf(const T& element) const = 0;
    virtual T FindItem(const T& element) const = 0;
    virtual T GetNext(const T& element) const = 0;
    virtual T GetPrevious(const T& element) const = 0;
    virtual void Remove(const T& element, bool keep) = 0;
    virtual bool IsUnique() const = 0;
    virtual void SetUnique(bool unique) = 0;
};

// A list over one movable handle of the memory manager. Elements are moved as bytes,
// so T must be trivially copyable. Growth adds ten spare elements beyond the need.
template <class T>
class VArrayListOf : public VListOf<T> {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved as bytes");

public:
    VArrayListOf() : VListOf<T>(-1)
    {
        assert(gMemoryMgr != nullptr);
        fHandle = gMemoryMgr->NewHandle(0, 0);
    }
    VArrayListOf(const VArrayListOf& other) : VListOf<T>(-1) { CopyFrom(other); }
    VArrayListOf& operator=(const VArrayListOf& other)
    {
        if (this != &other) {
            gMemoryMgr->DisposeHandle(fHandle);
            fHandle = nullptr;
            CopyFrom(other);
        }
        return *this;
    }
    ~VArrayListOf() override
    {
        RemoveAll(true);
        gMemoryMgr->DisposeHandle(fHandle);
    }

    int32_t GetCount() const override { return fCount; }
    VItemRef* NewItemRef() override;

    bool IsEmpty() const override { return fCount == 0; }
    int32_t Add(const T& element) override { return InsertAt(element, fCount + 1); }
    int32_t AddFirst(const T& element) override { return InsertAt(element, 1); }
    int32_t AddLast(const T& element) override { return InsertAt(element, fCount + 1); }
    int32_t InsertAt(const T& element, int32_t index) override
    {
        if (fUnique) {
            int32_t present = IndexOf(element);
            if (present > 0)
                return present;
        }
        if (index <= 0)
            index = 1;
        if (index > fCount + 1)
            index = fCount + 1;
        if (!Reserve(fCount + 1))
            return 0;
        T* base = Base();
        std::memmove(base + index, base + index - 1, size_t(fCount - index + 1) * sizeof(T));
        std::memcpy(base + index - 1, &element, sizeof(T));
        return ++fCount;
    }
    T GetFirst() const override { return GetItem(1); }
    T GetLast() const override { return GetItem(fCount); }
    T GetItem(int32_t index) const override
    {
        if (index < 1 || index > fCount)
            return GetNullElement();
        T value;
        std::memcpy(&value, Base() + index - 1, sizeof(T));
        return value;
    }
    void SetItem(const T& element, int32_t index) override
    {
        if (index >= 1 && index <= fCount)
            std::memcpy(Base() + index - 1, &element, sizeof(T));
    }
    void RemoveAt(int32_t index, bool keep) override
    {
        if (index < 1 || index > fCount)
            return;
        if (!keep)
            ReleaseAt(index);
        T* base = Base();
        std::memmove(base + index - 1, base + index, size_t(fCount - index) * sizeof(T));
        --fCount;
    }
    void RemoveAll(bool keep) override
    {
        if (!keep)
            for (int32_t i = fCount; i >= 1; --i)
                ReleaseAt(i);
        if (fHandle != nullptr)
            gMemoryMgr->SetHandleSize(fHandle, 0);
        fCount = 0;
        fCachedPosition = 0;
        fCapacity = 0;
    }
    VIteratorOf<T>* NewIterator(int32_t start) override;
    int32_t InsertAfter(const T& element, const T& reference) override
    {
        return InsertAt(element, IndexOf(reference) + 1);
    }
    int32_t InsertBefore(const T& element, const T& reference) override
    {
        return InsertAt(element, IndexOf(reference));
    }
    int32_t IndexOf(const T& element) const override
    {
        for (int32_t i = 1; i <= fCount; ++i) {
            T value;
            std::memcpy(&value, Base() + i - 1, sizeof(T));
            if (IsEqual(value, element))
                return i;
        }
        return 0;
    }
    T FindItem(const T& element) const override { return GetItem(IndexOf(element)); }
    // An absent element has no neighbours: both give the null element.
    T GetNext(const T& element) const override
    {
        int32_t i = IndexOf(element);
        return i > 0 ? GetItem(i + 1) : GetNullElement();
    }
    T GetPrevious(const T& element) const override
    {
        int32_t i = IndexOf(element);
        return i > 0 ? GetItem(i - 1) : GetNullElement();
    }
    void Remove(const T& element, bool keep) override { RemoveAt(IndexOf(element), keep); }
    bool IsUnique() const override { return fUnique; }
    void SetUnique(bool unique) override { fUnique = unique; }

    // Byte comparison of the two elements; types with padding compare by ==.
    virtual bool IsEqual(const T& a, const T& b) const
    {
        if constexpr (std::is_scalar_v<T> || std::has_unique_object_representations_v<T>)
            return std::memcmp(&a, &b, sizeof(T)) == 0;
        else
            return a == b;
    }
    // What removing without keep does to an element: nothing for plain values.
    virtual void DisposeItem(T&) { }

    // Room for n elements; when short, the handle grows to n + 10 with the grown part
    // zeroed. False when it cannot grow (the list is unchanged).
    bool Reserve(int32_t n)
    {
        if (fCapacity >= n)
            return true;
        int64_t want = int64_t(n) + 10;
        if (want * int64_t(sizeof(T)) > INT32_MAX || fHandle == nullptr)
            return false;
        if (!gMemoryMgr->SetHandleSizeClear(fHandle, int32_t(want * int64_t(sizeof(T)))))
            return false;
        fCapacity = int32_t(want);
        return true;
    }
    // Exactly n elements (the handle fits them, no spare); growing zeroes the new
    // ones, shrinking without keep releases the dropped ones, the last first.
    bool SetCount(int32_t n, bool keep)
    {
        if (n < 0)
            n = 0;
        fCachedPosition = 0;
        if (fHandle == nullptr)
            return n == 0 && fCount == 0;
        if (n == fCount) {
            if (fCapacity != fCount && gMemoryMgr->SetHandleSize(fHandle, int32_t(int64_t(fCount) * int64_t(sizeof(T)))))
                fCapacity = fCount;
            return true;
        }
        if (n > fCount) {
            if (int64_t(n) * int64_t(sizeof(T)) > INT32_MAX)
                return false;
            if (!gMemoryMgr->SetHandleSizeClear(fHandle, int32_t(int64_t(n) * int64_t(sizeof(T)))))
                return false;
            // Spare room kept from earlier growth may hold old bytes.
            std::memset(static_cast<void*>(Base() + fCount), 0, size_t(n - fCount) * sizeof(T));
            fCount = fCapacity = n;
            return true;
        }
        if (!keep)
            for (int32_t i = fCount; i > n; --i)
                ReleaseAt(i);
        fCount = fCapacity = n;
        gMemoryMgr->SetHandleSize(fHandle, int32_t(int64_t(n) * int64_t(sizeof(T))));
        return true;
    }
    // Removes first ... first + n - 1; nothing when the range does not lie inside.
    void RemoveRange(int32_t first, int32_t n, bool keep)
    {
        if (first < 1 || n < 1 || int64_t(first) + n - 1 > fCount)
            return;
        if (!keep)
            for (int32_t i = first + n - 1; i >= first; --i)
                ReleaseAt(i);
        T* base = Base();
        std::memmove(base + first - 1, base + first - 1 + n, size_t(fCount - (first - 1 + n)) * sizeof(T));
        fCount -= n;
    }
    // Unstable in-place sort; compare gets two element addresses.
    void SortBy(int (*compare)(const void*, const void*))
    {
        if (fCount >= 2)
            std::qsort(Base(), size_t(fCount), sizeof(T), compare);
    }
    T* GetDataPtr() { return reinterpret_cast<T*>(gMemoryMgr->LockHandle(fHandle)); }
    void ReleaseDataPtr() { gMemoryMgr->UnlockHandle(fHandle); }
    // Valid while the handle stays locked (GetDataPtr ... ReleaseDataPtr).
    T* GetElementPtr(int32_t index)
    {
        return (index < 1 || index > fCount) ? nullptr : Base() + index - 1;
    }
    static T GetNullElement()
    {
        static const T null{};
        return null;
    }
    int32_t GetCapacity() const { return fCapacity; }
    Handle GetHandle() const { return fHandle; }

private:
    T* Base() const { return fHandle != nullptr ? reinterpret_cast<T*>(*fHandle) : nullptr; }
    void ReleaseAt(int32_t index)
    {
        T value;
        std::memcpy(&value, Base() + index - 1, sizeof(T));
        DisposeItem(value);
    }
    void CopyFrom(const VArrayListOf& other)
    {
        fHandle = gMemoryMgr->DuplicateHandle(other.fHandle);
        if (fHandle == nullptr) {
            // No room for the copy: an empty list rather than one without storage.
            fHandle = gMemoryMgr->NewHandle(0, 0);
            return;
        }
        fCount = other.fCount;
        fCachedPosition = other.fCachedPosition;
        fCapacity = other.fCapacity;
        fUnique = other.fUnique;
    }

    Handle fHandle = nullptr;
    int32_t fCount = 0;
    int32_t fCachedPosition = 0;
    int32_t fCapacity = 0;
    bool fUnique = false;
};

// A list of owned pointers: removing without keep deletes the object.
template <class T>
class VArrayListPtrOf : public VArrayListOf<T> {
    static_assert(std::is_pointer_v<T>, "the elements are pointers to owned objects");

public:
    void DisposeItem(T& item) override
    {
        delete item;
        item = nullptr;
    }
};

template <class T>
class VArrayIteratorOf : public VIteratorOf<T>, public VObject {
public:
    explicit VArrayIteratorOf(VListOf<T>* list = nullptr) : fList(list) { }

    void SetList(VListOf<T>* list) override
    {
        fList = list;
        fPosition = -1;
    }
    T Next() override
    {
        if (fList == nullptr)
            return Null();
        if (fPosition == -1)
            return First();
        if (fPosition >= 1 && fPosition < fList->GetCount())
            return fList->GetItem(++fPosition);
        fPosition = 0;
        return Null();
    }
    T Current() override
    {
        if (fList == nullptr)
            return Null();
        if (fPosition == -1)
            return First();
        return fPosition == 0 ? Null() : fList->GetItem(fPosition);
    }
    T Previous() override
    {
        if (fList == nullptr)
            return Null();
        if (fPosition == -1)
            return Last();
        if (fPosition > 1)
            return fList->GetItem(--fPosition);
        fPosition = 0;
        return Null();
    }
    T First() override
    {
        if (fList == nullptr)
            return Null();
        if (fList->GetCount() > 0) {
            fPosition = 1;
            return fList->GetItem(1);
        }
        fPosition = 0;
        return Null();
    }
    T Last() override
    {
        if (fList == nullptr)
            return Null();
        fPosition = fList->GetCount();
        return fList->GetItem(fPosition);
    }
    int32_t Seek(const T& element) override
    {
        fPosition = fList != nullptr ? fList->IndexOf(element) : 0;
        return fPosition;
    }
    void SetPosition(int32_t n) override
    {
        bool inside = fList != nullptr && n >= 0 && n <= fList->GetCount();
        fPosition = (n == -1 || inside) ? n : 0;
    }
    int32_t GetPosition() const override { return fPosition; }

private:
    static T Null()
    {
        static const T null{};
        return null;
    }

    VListOf<T>* fList;
    int32_t fPosition = -1;
};

// Commands of VItemRef::Navigate. "Deepest" commands pass down to the child reference
// when there is one.
enum : int32_t {
    kItemGoToTreeItem = 0,       // item n of the tree below, in pre-order
    kItemSetIndex = 1,           // item n of this level's list
    kItemDeepGoToTreeItem = 2,   // 0 at the deepest level
    kItemDeepSetIndex = 3,       // 1 at the deepest level
    kItemNext = 4,               // next item in pre-order
    kItemPrevious = 5,           // previous item in pre-order
    kItemNextSibling = 6,        // at the deepest level
    kItemPreviousSibling = 7,
    kItemNextClimbing = 8,       // next sibling, climbing out of exhausted sub-lists
    kItemPreviousClimbing = 9,
    kItemExpand = 10,            // into the current item's sub-list, first item
    kItemExpandToLast = 11,      // into the sub-tree's last item
    kItemCollapseDeepest = 12,
    kItemReset = 13,             // collapse; item 1
    kItemFirstSibling = 14,      // at the deepest level
    kItemLastSibling = 15,
};

// A position in a tree of lists: an index into its own list and, while that item is
// expanded, a child reference into the item's sub-list. Commands never fail: one that
// cannot go where asked clamps and sets the out-of-range flag; the deepest reference's
// flag tells whether the last command succeeded.
class VItemRef : public VObject {
public:
    VItemRef() = default;
    VItemRef(const VItemRef&) = delete;
    VItemRef& operator=(const VItemRef&) = delete;
    ~VItemRef() override { delete fChild; }

    virtual int16_t GetLevel() const { return Deepest().fLevel; }
    virtual bool HasChildren() const { return Deepest().FindChildList() != nullptr; }
    virtual VValueMultiple* GetList() const = 0;
    virtual int16_t GetTag() const;
    // The caller owns the copy (null when the list gives no references).
    virtual VItemRef* Clone() const;
    virtual bool IsLast() const;
    virtual bool IsFirst() const { return fIndex == 1; }

    void Init(int32_t n, int32_t command);
    // Clears the flag, then runs the command.
    VItemRef* Navigate(int32_t n, int32_t command);
    VValueMultiple* FindChildList() const;
    // At the deepest reference: attaches the list to its current item.
    bool AttachChildList(VValueMultiple* list);
    bool IsDeepestOutOfRange() const { return Deepest().fOutOfRange; }

    int32_t GetIndex() const { return fIndex; }
    int32_t GetDeepestIndex() const { return Deepest().fIndex; }
    VItemRef* GetChild() const { return fChild; }
    bool IsOutOfRange() const { return fOutOfRange; }

private:
    const VItemRef& Deepest() const;
    int32_t OwnCount() const;
    void Collapse();
    // Runs the command at this level, or gives it to the child for the deepest commands.
    void PassDown(int32_t n, int32_t command);
    void Run(int32_t n, int32_t command);
    void GoToTreeItem(int32_t n);
    void SetIndexClamped(int32_t n);
    // Makes the child reference on the current item's sub-list; false when none.
    bool Expand();

    int16_t fLevel = 1;
    VItemRef* fChild = nullptr;
    int32_t fIndex = 0;
    bool fOutOfRange = false;
};

template <class T>
class VItemRefOf : public VItemRef {
public:
    explicit VItemRefOf(VListOf<T>* list) : fList(list) { }
    VValueMultiple* GetList() const override { return fList; }
    VListOf<T>* GetTypedList() const { return fList; }

private:
    VListOf<T>* fList;
};

template <class T>
VItemRef* VArrayListOf<T>::NewItemRef()
{
    return new VItemRefOf<T>(this);
}

template <class T>
VIteratorOf<T>* VArrayListOf<T>::NewIterator(int32_t start)
{
    auto* iterator = new VArrayIteratorOf<T>(this);
    if (iterator != nullptr)
        iterator->SetPosition(start);
    return iterator;
}
