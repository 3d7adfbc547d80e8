// Lists of values: VValueMultiple, the base of every value that holds several
// items; the list interface VListOf<T> with its iterator interface VIteratorOf<T>;
// VArrayListOf<T>, the list kept in one movable block, with its iterator; and the
// item references (VItemRef, VItemRefOf<T>) that walk a list together with the
// sub-lists attached to its items, which makes any list a tree.
//
// Items count from 1. A lookup that finds nothing answers the null element of the
// element type: an all-zero value. Elements of an array list are copied as bytes,
// so T is trivially copyable.
#pragma once

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VObject.h"
#include "framework/core/VValue.h"

#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

class VItemRef;
template <typename T> class VArrayListOf;
template <typename T> class VIteratorOf;
template <typename T> class VItemRefOf;

// A sub-list attached to the item at `position` of its parent list. The child is
// not owned: neither detaching nor destroying the parent deletes it.
struct VChildListElement {
    int32_t position = 0;
    class VValueMultiple* child = nullptr;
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
    int32_t CompareTo(const VValue&, int32_t = 0, int32_t = kCurrentElement) const override { return kCompareUnordered; }

    // A new item reference (the caller's) initialised with Init (n, command); null
    // when the list gives none.
    virtual VItemRef* NewItemRefAt(int32_t n, int32_t command);
    // The items of the whole tree: this list's and every attached sub-list's.
    virtual int32_t GetTotalCount() const;
    virtual int32_t GetCount() const = 0;
    // A new item reference of the list's own kind, or null.
    virtual VItemRef* NewItemRef();

    // The auxiliary object is owned: replacing it or destroying the list deletes it.
    void SetAuxiliaryObject(VObject* object);
    VObject* GetAuxiliaryObject() const { return fAuxiliary; }
    int16_t GetTag() const { return fTag; }
    // The sub-lists attached to items, in attach order; null when none.
    VArrayListOf<VChildListElement>* GetChildLists() const { return fChildLists; }
    // Attaches `child` to item `position`; false when the container cannot grow.
    bool AttachChild(int32_t position, VValueMultiple* child);
    // The sub-list attached to item `position`, or null.
    VValueMultiple* FindChild(int32_t position) const;

protected:
    void SetTag(int16_t tag) { fTag = tag; }

private:
    VObject* fAuxiliary = nullptr;
    VArrayListOf<VChildListElement>* fChildLists = nullptr;
    int32_t fReserved = 0;
    int16_t fTag;
};

// Walks a list and, through its chain of child references, the sub-lists of the
// items it expands. Commands (Navigate):
//   0 item n of the tree in pre-order       1 item n of this list (clamped)
//   2, 3 as 0, 1 at the deepest level       4, 5 next / previous item in pre-order
//   6, 7 next / previous sibling (deepest)  8, 9 the same, climbing out of sub-lists
//   10 expand to the first sub-item        11 expand to the last item of the sub-tree
//   12 collapse the deepest level           13 collapse and go to item 1
//   14, 15 first / last item at the deepest level
// A command that cannot go where it is asked clamps and sets the out-of-range flag.
class VItemRef : public VObject {
public:
    VItemRef() = default;
    VItemRef(const VItemRef&) = delete;
    VItemRef& operator=(const VItemRef&) = delete;
    ~VItemRef() override;

    virtual int16_t GetLevel() const;
    virtual bool HasChildren() const;
    virtual VValueMultiple* GetList() const = 0;
    virtual int16_t GetTag() const;
    virtual VItemRef* Clone() const;
    virtual bool IsLast() const;
    virtual bool IsFirst() const;

    void Init(int32_t n, int32_t command);
    VItemRef* Navigate(int32_t n, int32_t command);
    VValueMultiple* FindChildList() const;
    // Attaches `list` to the item of the deepest reference.
    bool AttachChildList(VValueMultiple* list);
    bool IsDeepestOutOfRange() const;

    int32_t GetIndex() const { return fIndex; }
    bool IsOutOfRange() const { return fOutOfRange; }
    VItemRef* GetChild() const { return fChild; }
    const VItemRef* Deepest() const;

private:
    void Collapse();
    int32_t OwnCount() const;
    void GoToTreeItem(int32_t n);
    void Expand(bool toLast);

    int16_t fLevel = 1;
    VItemRef* fChild = nullptr;
    int32_t fIndex = 0;
    bool fOutOfRange = false;
};

template <typename T>
class VListOf : public VValueMultiple {
public:
    explicit VListOf(int16_t tag = -1) : VValueMultiple(tag) { }

    virtual bool IsEmpty() const = 0;
    // The results of the adding operations are the list's own (see each list).
    virtual int32_t Add(const T& element) = 0;
    virtual int32_t AddFirst(const T& element) = 0;
    virtual int32_t AddLast(const T& element) = 0;
    virtual int32_t InsertAt(const T& element, int32_t index) = 0;
    virtual T GetFirst() const = 0;
    virtual T GetLast() const = 0;
    virtual T GetItem(int32_t index) const = 0;
    virtual void SetItem(const T& element, int32_t index) = 0;
    virtual void RemoveAt(int32_t index, bool keep) = 0;
    virtual void RemoveAll(bool keep) = 0;
    // The caller owns the iterator.
    virtual VIteratorOf<T>* NewIterator(int32_t start) = 0;
    virtual int32_t InsertAfter(const T& element, const T& existing) = 0;
    virtual int32_t InsertBefore(const T& element, const T& existing) = 0;
    virtual int32_t IndexOf(const T& element) const = 0;
    virtual T FindItem(const T& element) const = 0;
    virtual T GetNext(const T& element) const = 0;
    virtual T GetPrevious(const T& element) const = 0;
    virtual void Remove(const T& element, bool keep) = 0;
    virtual bool IsUnique() const = 0;
    virtual void SetUnique(bool unique) = 0;
    virtual bool IsEqual(const T& a, const T& b) const = 0;
    // Releases what an element owns; nothing for plain values.
    virtual void DisposeItem(T& element) = 0;

    static const T& NullElement()
    {
        static const T zero { };
        return zero;
    }
};

template <typename T>
class VIteratorOf {
public:
    virtual ~VIteratorOf() = default;
    virtual void SetList(VListOf<T>* list) = 0;
    virtual T Next() = 0;
    virtual T Current() = 0;
    virtual T Previous() = 0;
    virtual T First() = 0;
    virtual T Last() = 0;
    // The position of the element found, or 0 (then the iterator has ended).
    virtual int32_t Seek(const T& element) = 0;
    virtual void SetPosition(int32_t n) = 0;
    // -1 before the start, 0 after leaving the list, else 1 ... count.
    virtual int32_t GetPosition() const = 0;
};

// Sets the iterator back before its start and advances once: the position of the
// first element afterwards (0 for an empty list).
template <typename T>
int32_t RestartIteration(VIteratorOf<T>& iterator)
{
    iterator.SetPosition(-1);
    iterator.Next();
    return iterator.GetPosition();
}

// The item reference of a list of T.
template <typename T>
class VItemRefOf : public VItemRef {
public:
    explicit VItemRefOf(VListOf<T>* list) : fList(list) { }
    VValueMultiple* GetList() const override { return fList; }

private:
    VListOf<T>* fList;
};

// Element equality of the lists: classes by their ==, everything else by bytes.
template <typename T>
bool ListElementsEqual(const T& a, const T& b)
{
    if constexpr (std::is_class_v<T> && std::equality_comparable<T>)
        return a == b;
    else
        return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Deletes what an owning list's element points to.
template <typename T>
void DeletePointee(T& element)
{
    static_assert(std::is_pointer_v<T>, "owning lists hold pointers");
    delete element;
    element = nullptr;
}

template <typename T>
class VArrayListOf : public VListOf<T> {
    static_assert(std::is_trivially_copyable_v<T>, "array lists copy their elements as bytes");

public:
    VArrayListOf() : VListOf<T>(-1) { fHandle = gMemoryMgr->NewHandle(0, 0); }
    VArrayListOf(const VArrayListOf& other) : VListOf<T>(-1) { TakeCopyOf(other); }
    VArrayListOf& operator=(const VArrayListOf& other)
    {
        if (this != &other) {
            if (fHandle != nullptr)
                gMemoryMgr->DisposeHandle(fHandle);
            TakeCopyOf(other);
        }
        return *this;
    }
    ~VArrayListOf() override
    {
        RemoveAll(true);
        if (fHandle != nullptr)
            gMemoryMgr->DisposeHandle(fHandle);
    }

    int32_t GetCount() const override { return fCount; }
    VItemRef* NewItemRef() override { return new VItemRefOf<T>(this); }

    bool IsEmpty() const override { return fCount == 0; }
    int32_t Add(const T& element) override { return InsertAt(element, fCount + 1); }
    int32_t AddFirst(const T& element) override { return InsertAt(element, 1); }
    int32_t AddLast(const T& element) override { return InsertAt(element, fCount + 1); }
    // The new count, or 0 when the list cannot grow; with unique set and an equal
    // element present, that element's index.
    int32_t InsertAt(const T& element, int32_t index) override
    {
        if (fUnique) {
            int32_t present = IndexOf(element);
            if (present > 0)
                return present;
        }
        T copy = element;
        if (index < 1)
            index = 1;
        if (index > fCount + 1)
            index = fCount + 1;
        if (!Reserve(fCount + 1))
            return 0;
        char* base = *fHandle;
        std::memmove(base + size_t(index) * sizeof(T), base + size_t(index - 1) * sizeof(T),
                     size_t(fCount - index + 1) * sizeof(T));
        std::memcpy(base + size_t(index - 1) * sizeof(T), &copy, sizeof(T));
        return ++fCount;
    }
    T GetFirst() const override { return GetItem(1); }
    T GetLast() const override { return GetItem(fCount); }
    T GetItem(int32_t index) const override
    {
        if (index < 1 || index > fCount)
            return this->NullElement();
        T value;
        std::memcpy(&value, *fHandle + size_t(index - 1) * sizeof(T), sizeof(T));
        return value;
    }
    void SetItem(const T& element, int32_t index) override
    {
        if (index >= 1 && index <= fCount)
            std::memcpy(*fHandle + size_t(index - 1) * sizeof(T), &element, sizeof(T));
    }
    void RemoveAt(int32_t index, bool keep) override
    {
        if (index < 1 || index > fCount)
            return;
        if (!keep)
            ReleaseAt(index);
        char* at = *fHandle + size_t(index - 1) * sizeof(T);
        std::memmove(at, at + sizeof(T), size_t(fCount - index) * sizeof(T));
        --fCount;
    }
    void RemoveAll(bool keep) override
    {
        if (!keep) {
            for (int32_t i = fCount; i >= 1; --i)
                ReleaseAt(i);
        }
        if (fHandle != nullptr)
            gMemoryMgr->SetHandleSize(fHandle, 0);
        fCount = 0;
        fCachedPosition = 0;
        fCapacity = 0;
    }
    VIteratorOf<T>* NewIterator(int32_t start) override;
    int32_t InsertAfter(const T& element, const T& existing) override { return InsertAt(element, IndexOf(existing) + 1); }
    int32_t InsertBefore(const T& element, const T& existing) override { return InsertAt(element, IndexOf(existing)); }
    int32_t IndexOf(const T& element) const override
    {
        for (int32_t i = 1; i <= fCount; ++i) {
            if (IsEqual(GetItem(i), element))
                return i;
        }
        return 0;
    }
    T FindItem(const T& element) const override
    {
        int32_t index = IndexOf(element);
        return index > 0 ? GetItem(index) : this->NullElement();
    }
    T GetNext(const T& element) const override
    {
        int32_t index = IndexOf(element);
        return index > 0 ? GetItem(index + 1) : this->NullElement();
    }
    T GetPrevious(const T& element) const override
    {
        int32_t index = IndexOf(element);
        return index > 0 ? GetItem(index - 1) : this->NullElement();
    }
    void Remove(const T& element, bool keep) override { RemoveAt(IndexOf(element), keep); }
    bool IsUnique() const override { return fUnique; }
    void SetUnique(bool unique) override { fUnique = unique; }
    bool IsEqual(const T& a, const T& b) const override { return ListElementsEqual(a, b); }
    void DisposeItem(T&) override { }

    // Room for n elements, with ten spare; false when the block cannot grow.
    bool Reserve(int32_t n)
    {
        if (fCapacity >= n)
            return true;
        int64_t elements = int64_t(n) + 10;
        if (elements * int64_t(sizeof(T)) > INT32_MAX || fHandle == nullptr)
            return false;
        if (!gMemoryMgr->SetHandleSizeClear(fHandle, int32_t(elements * int64_t(sizeof(T)))))
            return false;
        fCapacity = int32_t(elements);
        return true;
    }
    // Grows with zeroed elements, or shrinks (releasing the dropped ones, last
    // first, unless `keep`).
    bool SetCount(int32_t n, bool keep)
    {
        bool ok = true;
        if (n < 0 || int64_t(n) * int64_t(sizeof(T)) > INT32_MAX || fHandle == nullptr) {
            ok = false;
        } else if (n == fCount) {
            if (fCapacity != fCount && gMemoryMgr->SetHandleSize(fHandle, int32_t(size_t(fCount) * sizeof(T))))
                fCapacity = fCount;
        } else if (n > fCount) {
            ok = gMemoryMgr->SetHandleSizeClear(fHandle, int32_t(size_t(n) * sizeof(T)));
            if (ok) {
                // Bytes between the count and the old capacity may hold removed elements.
                std::memset(*fHandle + size_t(fCount) * sizeof(T), 0, size_t(n - fCount) * sizeof(T));
                fCount = n;
                fCapacity = n;
            }
        } else {
            if (!keep) {
                for (int32_t i = fCount; i > n; --i)
                    ReleaseAt(i);
            }
            fCount = n;
            fCapacity = n;
            gMemoryMgr->SetHandleSize(fHandle, int32_t(size_t(n) * sizeof(T)));
        }
        fCachedPosition = 0;
        return ok;
    }
    // Removes elements first ... first + n - 1; nothing when first < 1 or the range
    // passes the count.
    void RemoveRange(int32_t first, int32_t n, bool keep)
    {
        if (first < 1 || n <= 0 || int64_t(first) + n - 1 > fCount)
            return;
        if (!keep) {
            for (int32_t i = first + n - 1; i >= first; --i)
                ReleaseAt(i);
        }
        char* at = *fHandle + size_t(first - 1) * sizeof(T);
        std::memmove(at, at + size_t(n) * sizeof(T), size_t(fCount - first - n + 1) * sizeof(T));
        fCount -= n;
    }
    // An unstable sort: the comparison gets two element addresses.
    void SortBy(int (*compare)(const void*, const void*))
    {
        if (fCount < 2)
            return;
        T* data = GetDataPtr();
        std::qsort(data, size_t(fCount), sizeof(T), compare);
        ReleaseDataPtr();
    }
    // Locks the block: the address of element 1. Pair with ReleaseDataPtr.
    T* GetDataPtr() { return reinterpret_cast<T*>(gMemoryMgr->LockHandle(fHandle)); }
    void ReleaseDataPtr() { gMemoryMgr->UnlockHandle(fHandle); }
    // Address of element `index`, or null outside 1 ... count; the block must stay put.
    T* GetElementPtr(int32_t index) const
    {
        if (index < 1 || index > fCount)
            return nullptr;
        return reinterpret_cast<T*>(*fHandle + size_t(index - 1) * sizeof(T));
    }
    static const T& GetNullElement() { return VListOf<T>::NullElement(); }
    int32_t GetCapacity() const { return fCapacity; }

private:
    void ReleaseAt(int32_t index)
    {
        T value = GetItem(index);
        this->DisposeItem(value);
    }
    void TakeCopyOf(const VArrayListOf& other)
    {
        fHandle = other.fHandle != nullptr ? gMemoryMgr->DuplicateHandle(other.fHandle) : nullptr;
        if (fHandle == nullptr) {
            // The copy could not be made: an empty list.
            fHandle = gMemoryMgr->NewHandle(0, 0);
            fCount = fCachedPosition = fCapacity = 0;
        } else {
            fCount = other.fCount;
            fCachedPosition = other.fCachedPosition;
            fCapacity = other.fCapacity;
        }
        fUnique = other.fUnique;
    }

    Handle fHandle = nullptr;
    int32_t fCount = 0;
    int32_t fCachedPosition = 0;
    int32_t fCapacity = 0;
    bool fUnique = false;
};

// An array list that owns the objects its elements point to: removing without
// keep deletes them. Its destructor removes with keep.
template <typename T>
class VArrayListPtrOf : public VArrayListOf<T> {
public:
    void DisposeItem(T& element) override { DeletePointee(element); }
};

template <typename T>
class VArrayIteratorOf : public VIteratorOf<T>, public VObject {
public:
    explicit VArrayIteratorOf(VListOf<T>* list) : fList(list) { }

    void SetList(VListOf<T>* list) override
    {
        fList = list;
        fPosition = -1;
    }
    T First() override
    {
        if (fList == nullptr)
            return VListOf<T>::NullElement();
        if (fList->GetCount() > 0) {
            fPosition = 1;
            return fList->GetItem(1);
        }
        fPosition = 0;
        return VListOf<T>::NullElement();
    }
    T Last() override
    {
        if (fList == nullptr)
            return VListOf<T>::NullElement();
        fPosition = fList->GetCount();
        return fList->GetItem(fPosition);
    }
    T Next() override
    {
        if (fList == nullptr)
            return VListOf<T>::NullElement();
        if (fPosition == -1)
            return First();
        if (fPosition < fList->GetCount()) {
            ++fPosition;
            return fList->GetItem(fPosition);
        }
        fPosition = 0;
        return VListOf<T>::NullElement();
    }
    T Previous() override
    {
        if (fList == nullptr)
            return VListOf<T>::NullElement();
        if (fPosition == -1)
            return Last();
        if (fPosition > 1) {
            --fPosition;
            return fList->GetItem(fPosition);
        }
        fPosition = 0;
        return VListOf<T>::NullElement();
    }
    T Current() override
    {
        if (fList == nullptr)
            return VListOf<T>::NullElement();
        if (fPosition == -1)
            return First();
        return fList->GetItem(fPosition);
    }
    int32_t Seek(const T& element) override
    {
        fPosition = fList != nullptr ? fList->IndexOf(element) : 0;
        return fPosition;
    }
    void SetPosition(int32_t n) override
    {
        int32_t count = fList != nullptr ? fList->GetCount() : 0;
        fPosition = (n == -1 || (n >= 0 && n <= count)) ? n : 0;
    }
    int32_t GetPosition() const override { return fPosition; }

private:
    VListOf<T>* fList;
    int32_t fPosition = -1;
};

template <typename T>
VIteratorOf<T>* VArrayListOf<T>::NewIterator(int32_t start)
{
    auto* iterator = new VArrayIteratorOf<T>(this);
    if (iterator != nullptr)
        iterator->SetPosition(start);
    return iterator;
}
