// Stacks, the object queue and the indexed list.
#include "framework/core/VStack.h"

#include "framework/core/VMemoryMgr.h"

#include <cassert>
#include <climits>
#include <cstring>
#include <utility>

// ---- VStack

namespace {

constexpr int32_t kStackGrowItems = 10;

}  // namespace

VStack::VStack(int32_t itemSize) : fItemSize(itemSize)
{
    assert(itemSize > 0);
}

VStack::~VStack()
{
    if (fHandle != nullptr) {
        gMemoryMgr->UnlockHandle(fHandle);
        gMemoryMgr->DisposeHandle(fHandle);
    }
}

// Answers the new depth, so the first item gives 1 and 0 means the push failed. Space grows by 10
// items at a time: with 4-byte items the block has 40 bytes, then 80. fCapacity changes only after
// the memory is there, so a failed push can be tried again.
int32_t VStack::PushItem(const void* item)
{
    if (fDepth >= fCapacity) {
        // Both products are made in 64 bits, so a block too large for the int32_t size is refused
        // rather than wrapped.
        int64_t capacity = int64_t(fCapacity) + kStackGrowItems;
        int64_t bytes = capacity * fItemSize;
        if (bytes > INT32_MAX)
            return 0;
        if (fHandle == nullptr) {
            fHandle = gMemoryMgr->NewHandleClear(int32_t(bytes), 0);
            if (fHandle == nullptr)
                return 0;
        } else {
            // The handle is kept locked between calls so that fItems stays valid; it is unlocked
            // just for the resize, which may move the block.
            gMemoryMgr->UnlockHandle(fHandle);
            bool grown = gMemoryMgr->SetHandleSizeClear(fHandle, int32_t(bytes));
            if (!grown) {
                // The old block is still whole: the stack stays as it was.
                fItems = gMemoryMgr->LockHandle(fHandle);
                return 0;
            }
        }
        // The block may have a new address, so fItems is read again before the copy below.
        fItems = gMemoryMgr->LockHandle(fHandle);
        fCapacity = int32_t(capacity);
    }
    std::memcpy(fItems + int64_t(fDepth) * fItemSize, item, size_t(fItemSize));
    return ++fDepth;
}

// The destination must have room for fItemSize bytes. On an empty stack it is left untouched, and
// the typed Pop methods rely on this to answer their preset zero. The memory is kept for later
// pushes.
bool VStack::PopItem(void* destination)
{
    if (fDepth == 0)
        return false;
    --fDepth;
    std::memcpy(destination, fItems + int64_t(fDepth) * fItemSize, size_t(fItemSize));
    return true;
}

// The pointer leads into the stack's own block, with 0 as the bottom item. It holds only until a
// push has to grow that block.
const void* VStack::ItemAt(int32_t n) const
{
    assert(n >= 0 && n < fDepth);
    return fItems + int64_t(n) * fItemSize;
}

// For items no larger than a pointer; larger ones answer null and stay on the stack. A smaller
// item fills the first bytes in memory and the rest stay zero.
void* VStack::Pop()
{
    void* item = nullptr;
    if (fItemSize > int32_t(sizeof item))
        return nullptr;
    PopItem(&item);
    return item;
}

// The stack owns the objects still on it and deletes them from the bottom up. This runs before the
// base destructor frees the block that holds the pointers.
VObjectStack::~VObjectStack()
{
    for (int32_t i = 0; i < GetDepth(); ++i) {
        VObject* object = nullptr;
        std::memcpy(&object, ItemAt(i), sizeof object);
        delete object;
    }
}

VObject* VObjectStack::Pop()
{
    VObject* object = nullptr;
    PopItem(&object);
    return object;
}

uint8_t VByteStack::Pop()
{
    uint8_t value = 0;
    PopItem(&value);
    return value;
}

int16_t VWordStack::Pop()
{
    int16_t value = 0;
    PopItem(&value);
    return value;
}

// An empty stack answers 0, just as a pushed 0 does; where that matters, test the depth first.
int32_t VLongStack::Pop()
{
    int32_t value = 0;
    PopItem(&value);
    return value;
}

double VRealStack::Pop()
{
    double value = 0.0;
    PopItem(&value);
    return value;
}

// ---- VQueue

VObjectLink::VObjectLink(VObject* object, VObjectLink* previous) : fObject(object)
{
    if (previous != nullptr)
        previous->fNext = this;
}

VQueue::~VQueue()
{
    Clear();
}

bool VQueue::Enqueue(VObject* object)
{
    // The link's constructor hooks the new cell behind fLast, so only the ends of the queue are
    // left to update here.
    auto* cell = new VObjectLink(object, fLast);
    if (cell == nullptr)
        return false;
    if (fFirst == nullptr)
        fFirst = cell;
    fLast = cell;
    ++fCount;
    return true;
}

VObject* VQueue::Dequeue()
{
    VObjectLink* cell = fFirst;
    if (cell == nullptr)
        return nullptr;
    fFirst = cell->fNext;
    // Without this the next Enqueue would link its cell to the one deleted below.
    if (fFirst == nullptr)
        fLast = nullptr;
    --fCount;
    VObject* object = cell->fObject;
    delete cell;
    return object;
}

void VQueue::Clear()
{
    // Tests the cells, not the answer of Dequeue, because a queued null pointer would otherwise
    // end the loop early. The queued objects are deleted with their cells.
    while (fFirst != nullptr)
        delete Dequeue();
    fCount = 0;
}

// ---- VIndexedList

// Object pointers live only in memory, so a node holds full-width pointers.
struct VIndexedList::Node {
    // One slot for each value of one byte of the key. In a node at shift 0 the slots hold objects;
    // in a node above it they hold child nodes. Nothing in the node tells which, so each walk
    // carries the shift along.
    void* slots[256];
    // Counts the slots that are not null. Store frees a node when this reaches 0.
    int32_t used;
};

namespace {

using Node = VIndexedList::Node;

// The memory must come cleared: null slots and a zero count are what make it a valid empty node.
Node* NewNode()
{
    return reinterpret_cast<Node*>(gMemoryMgr->NewPtrClear(int32_t(sizeof(Node))));
}

// The shift must be that of this node, since it decides whether slots are followed as nodes or
// taken as objects. With deleteObjects, an object must not sit under two keys, as it would be
// deleted once for each.
void FreeTree(Node* node, int32_t shift, bool deleteObjects)
{
    if (node == nullptr)
        return;
    for (void* slot : node->slots) {
        if (slot == nullptr)
            continue;
        if (shift > 0)
            FreeTree(static_cast<Node*>(slot), shift - 8, deleteObjects);
        else if (deleteObjects)
            delete static_cast<VObject*>(slot);
    }
    gMemoryMgr->DisposePtr(reinterpret_cast<Ptr>(node));
}

// Stores `object` under `key` in the tree at *root. Returns false (tree unchanged)
// when a node cannot be made; *delta is the change of the object count.
bool Store(Node** root, int32_t shift, uint32_t key, void* object, int32_t* delta)
{
    *delta = 0;
    // One level for each key byte, at most four. Shift 16 gives 3 levels, and key 0x010203 goes
    // through slots 1, 2 and 3.
    int32_t levels = shift / 8 + 1;
    Node* path[4] = { };
    int32_t slotOf[4] = { };
    bool made[4] = { };
    Node* node = *root;
    for (int32_t level = 0; level < levels; ++level) {
        if (node == nullptr) {
            if (object == nullptr)
                return true;  // nothing is stored there: clearing changes nothing
            node = NewNode();
            if (node == nullptr) {
                // Free the empty nodes made on the way down, deepest first.
                for (int32_t k = level - 1; k >= 0; --k) {
                    // Nodes from here up were there before the call. Their counts need no repair,
                    // because counts change only after the whole path exists.
                    if (!made[k])
                        break;
                    gMemoryMgr->DisposePtr(reinterpret_cast<Ptr>(path[k]));
                    if (k > 0)
                        path[k - 1]->slots[slotOf[k - 1]] = nullptr;
                    else
                        *root = nullptr;
                }
                return false;
            }
            // Linked to its parent but not yet counted there; the upward pass does that.
            made[level] = true;
            if (level == 0)
                *root = node;
            else
                path[level - 1]->slots[slotOf[level - 1]] = node;
        }
        path[level] = node;
        slotOf[level] = int32_t((key >> (shift - level * 8)) & 255);
        if (level + 1 < levels)
            node = static_cast<Node*>(node->slots[slotOf[level]]);
    }
    void*& cell = path[levels - 1]->slots[slotOf[levels - 1]];
    // These two flags describe the slot just below the current level. They start with the object's
    // own slot and are set again for each node on the way up.
    bool childWas = cell != nullptr;
    bool childNow = object != nullptr;
    cell = object;
    *delta = int32_t(childNow) - int32_t(childWas);
    // Upward, each node counts its filled slots: one more for a slot that filled,
    // one less for one that emptied; a node left empty is freed and empties the
    // slot above it.
    for (int32_t level = levels - 1; level >= 0; --level) {
        Node* here = path[level];
        if (!childWas && childNow)
            ++here->used;
        else if (childWas && !childNow)
            --here->used;
        bool empty = here->used == 0;
        // A node made in this call was not in its parent's slot before, so the parent counts one
        // more. Storing key 5 in an empty tree of shift 8 makes two nodes, and each ends with a
        // count of 1.
        childWas = !made[level];
        childNow = !empty;
        if (!empty)
            continue;
        gMemoryMgr->DisposePtr(reinterpret_cast<Ptr>(here));
        if (level > 0)
            path[level - 1]->slots[slotOf[level - 1]] = nullptr;
        else
            *root = nullptr;
    }
    return true;
}

// Takes one key byte per level, highest first, and stops at the first null slot. The shift must be
// the one the tree was built with.
void* Lookup(const Node* root, int32_t shift, uint32_t key)
{
    const Node* node = root;
    for (int32_t s = shift; node != nullptr; s -= 8) {
        void* slot = node->slots[(key >> s) & 255];
        if (s == 0)
            return slot;
        node = static_cast<const Node*>(slot);
    }
    return nullptr;
}

// The key's bits above the level whose slots are chosen by bits shift ... shift + 7.
uint32_t KeyAbove(uint32_t key, int32_t shift)
{
    // A 32-bit value must not be shifted by 32, so the top level answers 0 directly. Otherwise key
    // 0x010203 at shift 8 gives 0x010000.
    return shift + 8 >= 32 ? 0 : (key >> (shift + 8)) << (shift + 8);
}

// The smallest occupied key >= key below `node`, or -1.
int64_t NextKey(const Node* node, int32_t shift, uint32_t key)
{
    int32_t start = int32_t((key >> shift) & 255);
    for (int32_t slot = start; slot < 256; ++slot) {
        const void* child = node->slots[slot];
        if (child == nullptr)
            continue;
        uint32_t here = KeyAbove(key, shift) | (uint32_t(slot) << shift);
        if (shift == 0)
            return here;
        // Later siblings start with their lower bytes reset.
        int64_t found = NextKey(static_cast<const Node*>(child), shift - 8, slot == start ? key : here);
        // A child can hold nothing but smaller keys, and then the search goes on with the next
        // slot. From 0x0105, with 0x0103 and 0x0200 stored, slot 1 fails and slot 2 answers
        // 0x0200.
        if (found >= 0)
            return found;
    }
    return -1;
}

// The largest occupied key <= key below `node`, or -1.
int64_t PreviousKey(const Node* node, int32_t shift, uint32_t key)
{
    int32_t start = int32_t((key >> shift) & 255);
    for (int32_t slot = start; slot >= 0; --slot) {
        const void* child = node->slots[slot];
        if (child == nullptr)
            continue;
        uint32_t here = KeyAbove(key, shift) | (uint32_t(slot) << shift);
        if (shift == 0)
            return here;
        // Earlier siblings are searched from their highest key. From 0x0205, with 0x0209 and
        // 0x01F0 stored, slot 2 fails, and slot 1 is searched down from 0x01FF and answers 0x01F0.
        uint32_t lowBits = (uint32_t(1) << shift) - 1;
        int64_t found = PreviousKey(static_cast<const Node*>(child), shift - 8, slot == start ? key : here | lowBits);
        if (found >= 0)
            return found;
    }
    return -1;
}

// Copies the nodes but not the objects, so both trees point to the same ones. Answers null when
// memory runs out at any depth.
Node* CopyTree(const Node* node, int32_t shift)
{
    Node* copy = NewNode();
    if (copy == nullptr)
        return nullptr;
    if (shift == 0) {
        std::memcpy(copy, node, sizeof(Node));
        return copy;
    }
    for (int32_t slot = 0; slot < 256; ++slot) {
        if (node->slots[slot] == nullptr)
            continue;
        Node* child = CopyTree(static_cast<const Node*>(node->slots[slot]), shift - 8);
        if (child == nullptr) {
            // The partial copy goes without its objects, which the source still holds.
            FreeTree(copy, shift, false);
            return nullptr;
        }
        copy->slots[slot] = child;
        ++copy->used;
    }
    return copy;
}

}  // namespace

// Picks the tree's depth from the highest index wanted: 255 gives shift 0, 256 gives 8, 70000
// gives 16. The result may hold more than asked for.
int32_t VIndexedList::ShiftFor(int32_t highest)
{
    if (highest >= 16777216)
        return 24;
    if ((highest & 0x00ff0000) != 0)
        return 16;
    if ((highest & 0x0000ff00) != 0)
        return 8;
    return 0;
}

// The capacities are 256, 65536 and 16777216. Four levels would reach past int32_t, so there the
// highest index is INT32_MAX.
int32_t VIndexedList::CapacityFor(int32_t shift)
{
    return shift < 24 ? 256 << shift : INT32_MAX;
}

VIndexedList::VIndexedList(int32_t highest) : VValueMultiple(-1), fShift(ShiftFor(highest))
{
}

VIndexedList::VIndexedList(const VIndexedList& other) : VValueMultiple(-1), fShift(other.fShift)
{
    if (other.fRoot == nullptr)
        return;
    fRoot = CopyTree(other.fRoot, other.fShift);
    // If the tree could not be copied, the new list stays empty instead of holding a part.
    if (fRoot != nullptr)
        fCount = other.fCount;
}

// The objects are left alone; an owner that wants them gone calls Clear(false) first.
VIndexedList::~VIndexedList()
{
    FreeTree(fRoot, fShift, false);
}

int32_t VIndexedList::GetCapacity() const
{
    return CapacityFor(fShift);
}

VObject* VIndexedList::Get(int32_t index) const
{
    // Outside the capacity the key's bytes would wrap onto another slot.
    if (index < 1 || index > GetCapacity())
        return nullptr;
    return static_cast<VObject*>(Lookup(fRoot, fShift, uint32_t(index - 1)));
}

// Indexes start at 1 and keys at 0. A null object empties the slot. An object already there is
// replaced without being deleted.
bool VIndexedList::Set(VObject* object, int32_t index)
{
    if (index < 1 || index > GetCapacity())
        return false;
    int32_t delta = 0;
    if (!Store(&fRoot, fShift, uint32_t(index - 1), object, &delta))
        return false;
    fCount += delta;
    return true;
}

void VIndexedList::RemoveIndex(int32_t index, bool keep)
{
    VObject* object = Get(index);
    if (object == nullptr)
        return;
    // Emptied before the delete, so the list no longer holds the object when its destructor runs.
    // Clearing needs no new node and so cannot run out of memory.
    Set(nullptr, index);
    if (!keep)
        delete object;
}

void VIndexedList::Clear(bool keep)
{
    FreeTree(fRoot, fShift, !keep);
    fRoot = nullptr;
    fCount = 0;
}

// Answers the first filled index at or after `from`, or 0 for none. The argument is 64 bits wide
// so that callers can pass "last index + 1" even after INT32_MAX.
int32_t VIndexedList::OccupiedFrom(int64_t from) const
{
    if (fRoot == nullptr || from > GetCapacity())
        return 0;
    if (from < 1)
        from = 1;
    int64_t key = NextKey(fRoot, fShift, uint32_t(from - 1));
    return key >= 0 ? int32_t(key + 1) : 0;
}

// Mirror of OccupiedFrom: a start above the capacity is brought down to it, and one below 1 finds
// nothing.
int32_t VIndexedList::OccupiedUpTo(int64_t upTo) const
{
    if (fRoot == nullptr || upTo < 1)
        return 0;
    if (upTo > GetCapacity())
        upTo = GetCapacity();
    int64_t key = PreviousKey(fRoot, fShift, uint32_t(upTo - 1));
    return key >= 0 ? int32_t(key + 1) : 0;
}

// Walks the filled indexes in rising order, so its cost grows with the number of objects, and an
// object stored twice answers its lowest index.
int32_t VIndexedList::IndexOf(const VObject* object) const
{
    if (object == nullptr)
        return 0;
    for (int32_t i = OccupiedFrom(1); i > 0; i = OccupiedFrom(int64_t(i) + 1)) {
        if (Get(i) == object)
            return i;
    }
    return 0;
}

VObject* VIndexedList::Contains(VObject* object) const
{
    return IndexOf(object) > 0 ? object : nullptr;
}

void VIndexedList::RemoveObject(VObject* object, bool keep)
{
    int32_t index = IndexOf(object);
    if (index > 0)
        RemoveIndex(index, keep);
}

// Nothing is moved to make room: whatever is at the next index is replaced. Fails when `existing`
// is not found or sits at the last index.
bool VIndexedList::PutAfter(VObject* object, VObject* existing)
{
    int32_t index = IndexOf(existing);
    return index > 0 && index < GetCapacity() && Set(object, index + 1);
}

bool VIndexedList::PutBefore(VObject* object, VObject* existing)
{
    int32_t index = IndexOf(existing);
    return index > 1 && Set(object, index - 1);
}

VObject* VIndexedList::GetFirst() const
{
    int32_t index = OccupiedFrom(1);
    return index > 0 ? Get(index) : nullptr;
}

VObject* VIndexedList::GetLast() const
{
    int32_t index = OccupiedUpTo(GetCapacity());
    return index > 0 ? Get(index) : nullptr;
}

// Gaps are skipped. The object is searched for first, so walking a long list is cheaper with
// NextIndex or an iterator.
VObject* VIndexedList::GetNext(VObject* object) const
{
    int32_t index = IndexOf(object);
    return index > 0 ? NextIndex(&index) : nullptr;
}

VObject* VIndexedList::GetPrevious(VObject* object) const
{
    int32_t index = IndexOf(object);
    return index > 0 ? PreviousIndex(&index) : nullptr;
}

// Steps to the next filled index; a start of 0 gives the first. At the end *index keeps its value,
// so null is the sign to stop.
VObject* VIndexedList::NextIndex(int32_t* index) const
{
    int32_t next = OccupiedFrom(int64_t(*index) + 1);
    if (next == 0)
        return nullptr;
    *index = next;
    return Get(next);
}

VObject* VIndexedList::PreviousIndex(int32_t* index) const
{
    int32_t previous = OccupiedUpTo(int64_t(*index) - 1);
    if (previous == 0)
        return nullptr;
    *index = previous;
    return Get(previous);
}

// Builds a second tree with each object at map(index), where 0 means dropped, and swaps it in only
// when complete. On failure the list is unchanged. The map runs twice for each index when keep is
// false, so it must answer the same both times.
template <typename Map>
bool VIndexedList::Rebuild(int32_t shift, Map map, bool keep)
{
    Node* root = nullptr;
    int32_t count = 0;
    int32_t capacity = CapacityFor(shift);
    bool ok = true;
    for (int32_t i = OccupiedFrom(1); ok && i > 0; i = OccupiedFrom(int64_t(i) + 1)) {
        int64_t target = map(i);
        if (target == 0)
            continue;
        int32_t delta = 0;
        ok = target >= 1 && target <= capacity && Store(&root, shift, uint32_t(target - 1), Get(i), &delta);
        count += delta;
    }
    if (!ok) {
        FreeTree(root, shift, false);
        return false;
    }
    if (!keep) {
        // Dropped objects are deleted only now that nothing can fail any more, and before the old
        // tree, which is still needed to find them, is freed.
        for (int32_t i = OccupiedFrom(1); i > 0; i = OccupiedFrom(int64_t(i) + 1)) {
            if (map(i) == 0)
                delete Get(i);
        }
    }
    FreeTree(fRoot, fShift, false);
    fRoot = root;
    fShift = shift;
    fCount = count;
    return true;
}

// Objects from `at` on move up by n: with at 3 and n 2, index 3 becomes 5 and index 2 stays. Fails
// when one would pass the capacity, which is not raised here.
bool VIndexedList::InsertGap(int32_t at, int32_t n)
{
    if (n <= 0 || fRoot == nullptr)
        return true;
    int32_t highest = OccupiedUpTo(GetCapacity());
    if (int64_t(highest) < int64_t(at) - 1)
        return true;
    return Rebuild(fShift, [at, n](int32_t i) { return i >= at ? int64_t(i) + n : int64_t(i); }, true);
}

// Empties n indexes and closes the gap: with at 3 and n 2, the objects at 3 and 4 go and index 5
// becomes 3. They are deleted only when keep is false.
bool VIndexedList::RemoveRange(int32_t at, int32_t n, bool keep)
{
    if (n <= 0 || fRoot == nullptr)
        return true;
    int64_t end = int64_t(at) + n;
    return Rebuild(fShift, [at, n, end](int32_t i) {
        if (i < at)
            return int64_t(i);
        if (i < end)
            return int64_t(0);
        return int64_t(i) - n;
    }, keep);
}

// Does nothing when the depth stays the same. Going to a smaller depth fails, with the list
// unchanged, if an object sits above the new capacity.
bool VIndexedList::SetCapacity(int32_t highest)
{
    int32_t shift = ShiftFor(highest);
    if (shift == fShift)
        return true;
    return Rebuild(shift, [](int32_t i) { return int64_t(i); }, true);
}

// The caller owns the iterator. It keeps a pointer to this list, so it must not be used after the
// list is gone.
VIndexedIterator* VIndexedList::NewIterator()
{
    return new VIndexedIterator(this);
}

// ---- VIndexedIterator

VIndexedIterator::VIndexedIterator(VIndexedList* list) : fList(list), fIndex(list != nullptr ? -1 : 0)
{
}

// fIndex is -1 before the first step, 0 when finished or without a list, and otherwise the current
// index.
void VIndexedIterator::SetList(VIndexedList* list)
{
    fList = list;
    fIndex = list != nullptr ? -1 : 0;
}

// Once finished, it answers null until First, Last or SetList starts it again; Previous does not
// turn back from the end.
VObject* VIndexedIterator::Next()
{
    if (fList == nullptr || fIndex == 0)
        return nullptr;
    fIndex = fList->OccupiedFrom(fIndex == -1 ? 1 : int64_t(fIndex) + 1);
    return Current();
}

// On a fresh iterator this starts from the highest filled index.
VObject* VIndexedIterator::Previous()
{
    if (fList == nullptr || fIndex == 0 || fIndex == 1) {
        fIndex = 0;
        return nullptr;
    }
    fIndex = fList->OccupiedUpTo(fIndex == -1 ? fList->GetCapacity() : int64_t(fIndex) - 1);
    return Current();
}

VObject* VIndexedIterator::First()
{
    fIndex = fList != nullptr ? -1 : 0;
    return Next();
}

VObject* VIndexedIterator::Last()
{
    fIndex = fList != nullptr ? -1 : 0;
    return Previous();
}

// Looks the object up anew each time, so it answers null if the slot was emptied meanwhile. Next
// and Previous still go on from that index.
VObject* VIndexedIterator::Current() const
{
    return fList != nullptr && fIndex > 0 ? fList->Get(fIndex) : nullptr;
}
