// VChainListOf<T>, the doubly linked list behind the list interface: inserting and
// removing at either end or beside a known element moves nothing. VChainListPtrOf<T>
// deletes the objects it drops; VChainIteratorOf<T> walks a chain both ways.
//
// Nodes come one by one from the C run-time allocator. Positions count from 1 and
// a walk to a position starts from the nearer end. Elements compare by value (for
// pointers, by address). An iterator knows its list, not the other way round:
// removing the node an iterator stands on leaves it unusable until it is placed
// again (SetList, First, Last, SetPosition).
#pragma once

#include "framework/core/VList.h"

#include <cstdlib>
#include <new>

template <typename T> class VChainIteratorOf;

template <typename T>
class VChainListOf : public VListOf<T> {
public:
    struct Node {
        Node* previous;
        Node* next;
        T value;
    };

    explicit VChainListOf(int16_t tag) : VListOf<T>(tag) { }
    VChainListOf(const VChainListOf&) = delete;
    VChainListOf& operator=(const VChainListOf&) = delete;
    // Frees the nodes; never touches the elements.
    ~VChainListOf() override
    {
        Node* node = fFirst;
        while (node != nullptr) {
            Node* next = node->next;
            FreeNode(node);
            node = next;
        }
    }

    int32_t GetCount() const override { return fCount; }
    VItemRef* NewItemRef() override { return new VItemRefOf<T>(this); }

    bool IsEmpty() const override { return fCount == 0; }
    // The adding operations answer the new count, or 0 when nothing was added.
    int32_t Add(const T& element) override { return AddLast(element); }
    int32_t AddFirst(const T& element) override
    {
        if (RefusedAsDuplicate(element))
            return 0;
        return LinkBefore(fFirst, element);
    }
    int32_t AddLast(const T& element) override
    {
        if (RefusedAsDuplicate(element))
            return 0;
        return LinkBefore(nullptr, element);
    }
    int32_t InsertAt(const T& element, int32_t position) override
    {
        if (RefusedAsDuplicate(element))
            return 0;
        if (position <= 1)
            return LinkBefore(fFirst, element);
        if (position > fCount)
            return LinkBefore(nullptr, element);
        return LinkBefore(NodeAt(position), element);
    }
    T GetFirst() const override { return fFirst != nullptr ? fFirst->value : this->NullElement(); }
    T GetLast() const override { return fLast != nullptr ? fLast->value : this->NullElement(); }
    T GetItem(int32_t position) const override
    {
        Node* node = NodeAt(position);
        return node != nullptr ? node->value : this->NullElement();
    }
    // The old value is not disposed.
    void SetItem(const T& element, int32_t position) override
    {
        if (Node* node = NodeAt(position))
            node->value = element;
    }
    void RemoveAt(int32_t position, bool keep) override
    {
        if (Node* node = NodeAt(position))
            Drop(node, keep);
    }
    void RemoveAll(bool keep) override
    {
        Node* node = fFirst;
        while (node != nullptr) {
            Node* next = node->next;
            if (!keep)
                this->DisposeItem(node->value);
            FreeNode(node);
            node = next;
        }
        fFirst = fLast = nullptr;
        fCount = 0;
    }
    VIteratorOf<T>* NewIterator(int32_t position) override;
    // After the first node holding `existing`, or at the end when none does. The
    // unique flag is not checked.
    int32_t InsertAfter(const T& element, const T& existing) override
    {
        Node* node = FindNode(existing);
        return LinkBefore(node != nullptr ? node->next : nullptr, element);
    }
    int32_t InsertBefore(const T& element, const T& existing) override
    {
        Node* node = FindNode(existing);
        return LinkBefore(node, element);
    }
    int32_t IndexOf(const T& element) const override
    {
        int32_t position = 1;
        for (Node* node = fFirst; node != nullptr; node = node->next, ++position) {
            if (IsEqual(node->value, element))
                return position;
        }
        return 0;
    }
    T FindItem(const T& element) const override
    {
        Node* node = FindNode(element);
        return node != nullptr ? node->value : this->NullElement();
    }
    T GetNext(const T& element) const override
    {
        Node* node = FindNode(element);
        return node != nullptr && node->next != nullptr ? node->next->value : this->NullElement();
    }
    T GetPrevious(const T& element) const override
    {
        Node* node = FindNode(element);
        return node != nullptr && node->previous != nullptr ? node->previous->value : this->NullElement();
    }
    void Remove(const T& element, bool keep) override
    {
        if (Node* node = FindNode(element))
            Drop(node, keep);
    }
    bool IsUnique() const override { return fUnique; }
    void SetUnique(bool unique) override { fUnique = unique; }
    bool IsEqual(const T& a, const T& b) const override { return ListElementsEqual(a, b); }
    void DisposeItem(T&) override { }

    // A stable exchange sort of the values: a pair is exchanged only when
    // `compare` answers exactly 1 (the first should follow the second).
    using Compare = int (*)(const T* a, const T* b, void* context);
    void Sort(Compare compare, void* context)
    {
        if (fCount < 2)
            return;
        bool exchanged = true;
        while (exchanged) {
            exchanged = false;
            for (Node* node = fFirst; node->next != nullptr; node = node->next) {
                if (compare(&node->value, &node->next->value, context) == 1) {
                    T value = node->value;
                    node->value = node->next->value;
                    node->next->value = value;
                    exchanged = true;
                }
            }
        }
    }

    Node* FirstNode() const { return fFirst; }
    Node* LastNode() const { return fLast; }
    // The node at a position in 1 ... count, walking from the nearer end; else null.
    Node* NodeAt(int32_t position) const
    {
        if (position < 1 || position > fCount)
            return nullptr;
        if (position > fCount / 2) {
            Node* node = fLast;
            for (int32_t k = fCount; k > position; --k)
                node = node->previous;
            return node;
        }
        Node* node = fFirst;
        for (int32_t k = 1; k < position; ++k)
            node = node->next;
        return node;
    }

private:
    bool RefusedAsDuplicate(const T& element) const { return fUnique && IndexOf(element) > 0; }

    Node* FindNode(const T& element) const
    {
        for (Node* node = fFirst; node != nullptr; node = node->next) {
            if (IsEqual(node->value, element))
                return node;
        }
        return nullptr;
    }

    // Links a new node before `at` (at the end when `at` is null).
    int32_t LinkBefore(Node* at, const T& element)
    {
        void* memory = std::malloc(sizeof(Node));
        if (memory == nullptr)
            return 0;
        Node* node = new (memory) Node { nullptr, nullptr, element };
        if (at == nullptr) {
            node->previous = fLast;
            if (fLast != nullptr)
                fLast->next = node;
            else
                fFirst = node;
            fLast = node;
        } else {
            node->previous = at->previous;
            node->next = at;
            if (at->previous != nullptr)
                at->previous->next = node;
            else
                fFirst = node;
            at->previous = node;
        }
        return ++fCount;
    }

    void Drop(Node* node, bool keep)
    {
        if (node == fFirst)
            fFirst = node->next;
        else
            node->previous->next = node->next;
        if (node == fLast)
            fLast = node->previous;
        else
            node->next->previous = node->previous;
        --fCount;
        if (!keep)
            this->DisposeItem(node->value);
        FreeNode(node);
    }

    static void FreeNode(Node* node)
    {
        node->~Node();
        std::free(node);
    }

    Node* fFirst = nullptr;
    Node* fLast = nullptr;
    int32_t fCount = 0;
    bool fUnique = false;
};

// A chained list that deletes the objects it drops (removal without keep). Its
// destructor frees only the nodes: owners call RemoveAll (false) first when the
// objects are to go with it.
template <typename T>
class VChainListPtrOf : public VChainListOf<T> {
public:
    VChainListPtrOf() : VChainListOf<T>(-1) { }
    void DisposeItem(T& element) override
    {
        if (element != nullptr)
            DeletePointee(element);
    }
};

template <typename T>
class VChainIteratorOf : public VIteratorOf<T>, public VObject {
    using Node = typename VChainListOf<T>::Node;

public:
    // On a list it stands before the start; on null it has ended.
    explicit VChainIteratorOf(VChainListOf<T>* list) { Attach(list); }

    // Attaches to a chained list (any other list leaves it ended).
    void SetList(VListOf<T>* list) override { Attach(dynamic_cast<VChainListOf<T>*>(list)); }
    T Next() override
    {
        if (fPosition == kBeforeStart)
            return First();
        if (fNode == nullptr)
            return VListOf<T>::NullElement();
        return StandOn(fNode->next, fPosition + 1);
    }
    T Current() override
    {
        if (fPosition == kBeforeStart)
            return First();
        return fNode != nullptr ? fNode->value : VListOf<T>::NullElement();
    }
    T Previous() override
    {
        if (fPosition == kBeforeStart)
            return Last();
        if (fNode == nullptr)
            return VListOf<T>::NullElement();
        return StandOn(fNode->previous, fPosition - 1);
    }
    T First() override { return StandOn(fList != nullptr ? fList->FirstNode() : nullptr, 1); }
    T Last() override
    {
        return StandOn(fList != nullptr ? fList->LastNode() : nullptr, fList != nullptr ? fList->GetCount() : 0);
    }
    int32_t Seek(const T& element) override
    {
        int32_t position = 1;
        for (Node* node = fList != nullptr ? fList->FirstNode() : nullptr; node != nullptr; node = node->next, ++position) {
            if (fList->IsEqual(element, node->value)) {
                StandOn(node, position);
                return position;
            }
        }
        StandOn(nullptr, 0);
        return 0;
    }
    void SetPosition(int32_t n) override
    {
        if (n == kBeforeStart && fList != nullptr) {
            fNode = nullptr;
            fPosition = kBeforeStart;
            return;
        }
        StandOn(fList != nullptr ? fList->NodeAt(n) : nullptr, n);
    }
    int32_t GetPosition() const override { return fPosition; }

private:
    static constexpr int32_t kBeforeStart = -1;

    void Attach(VChainListOf<T>* list)
    {
        fList = list;
        fNode = nullptr;
        fPosition = list != nullptr ? kBeforeStart : 0;
    }
    // Null ends the iterator.
    T StandOn(Node* node, int32_t position)
    {
        fNode = node;
        fPosition = node != nullptr ? position : 0;
        return node != nullptr ? node->value : VListOf<T>::NullElement();
    }

    VChainListOf<T>* fList = nullptr;
    Node* fNode = nullptr;
    int32_t fPosition = 0;
};

template <typename T>
VIteratorOf<T>* VChainListOf<T>::NewIterator(int32_t position)
{
    auto* iterator = new VChainIteratorOf<T>(this);
    if (iterator != nullptr)
        iterator->SetPosition(position);
    return iterator;
}
