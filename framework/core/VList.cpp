// The base of multiple values and the item references that walk lists as trees.
#include "framework/core/VList.h"

// ---- VValueMultiple

VValueMultiple::~VValueMultiple()
{
    delete fAuxiliary;
    // This frees just the table of position and child pairs. The attached sub-lists have to be
    // deleted elsewhere.
    delete fChildLists;
}

VItemRef* VValueMultiple::NewItemRefAt(int32_t n, int32_t command)
{
    VItemRef* ref = NewItemRef();
    if (ref != nullptr)
        ref->Init(n, command);
    return ref;
}

int32_t VValueMultiple::GetTotalCount() const
{
    // Recursion makes this the size of the whole tree: 5 items with a 3-item sub-list attached
    // give 8. A null child adds nothing, which matches how GoToTreeItem counts it.
    int32_t total = GetCount();
    if (fChildLists != nullptr) {
        for (int32_t i = 1; i <= fChildLists->GetCount(); ++i) {
            VValueMultiple* child = fChildLists->GetItem(i).child;
            if (child != nullptr)
                total += child->GetTotalCount();
        }
    }
    return total;
}

VItemRef* VValueMultiple::NewItemRef()
{
    return nullptr;
}

void VValueMultiple::SetAuxiliaryObject(VObject* object)
{
    // Setting the same object again must not delete it, because the pointer is stored again just
    // below.
    if (object != fAuxiliary)
        delete fAuxiliary;
    fAuxiliary = object;
}

bool VValueMultiple::AttachChild(int32_t position, VValueMultiple* child)
{
    if (fChildLists == nullptr) {
        fChildLists = new VArrayListOf<VChildListElement>();
        if (fChildLists == nullptr)
            return false;
    }
    // AddLast gives the new count, or 0 when the block cannot grow, so a result above zero means
    // the pair was stored.
    return fChildLists->AddLast(VChildListElement { position, child }) > 0;
}

VValueMultiple* VValueMultiple::FindChild(int32_t position) const
{
    if (fChildLists == nullptr)
        return nullptr;
    // If two sub-lists were attached to one position, the one attached first is found.
    for (int32_t i = 1; i <= fChildLists->GetCount(); ++i) {
        VChildListElement element = fChildLists->GetItem(i);
        if (element.position == position)
            return element.child;
    }
    return nullptr;
}

// ---- VItemRef

VItemRef::~VItemRef()
{
    delete fChild;
}

const VItemRef* VItemRef::Deepest() const
{
    const VItemRef* ref = this;
    while (ref->fChild != nullptr)
        ref = ref->fChild;
    return ref;
}

int16_t VItemRef::GetLevel() const
{
    return Deepest()->fLevel;
}

bool VItemRef::HasChildren() const
{
    // An attached sub-list with no items still counts as children here.
    return Deepest()->FindChildList() != nullptr;
}

int16_t VItemRef::GetTag() const
{
    // The tag comes from the list of the deepest reference, reached by recursion, and is -1 if
    // that reference has no list.
    if (fChild != nullptr)
        return fChild->GetTag();
    VValueMultiple* list = GetList();
    return list != nullptr ? list->GetTag() : -1;
}

VItemRef* VItemRef::Clone() const
{
    VValueMultiple* list = GetList();
    VItemRef* copy = list != nullptr ? list->NewItemRefAt(1, 0) : nullptr;
    if (copy == nullptr)
        return nullptr;
    // Init has already navigated the new reference, so that state is dropped before the fields are
    // overwritten. The chain below is cloned recursively, which gives the copy child references of
    // its own over the same lists.
    copy->Collapse();
    copy->fLevel = fLevel;
    copy->fIndex = fIndex;
    copy->fOutOfRange = fOutOfRange;
    copy->fChild = fChild != nullptr ? fChild->Clone() : nullptr;
    return copy;
}

bool VItemRef::IsLast() const
{
    // This compares the index at this level, not at the deepest one. On an empty list, index 0
    // equals count 0 and the answer is true.
    return fIndex == OwnCount();
}

bool VItemRef::IsFirst() const
{
    return fIndex == 1;
}

int32_t VItemRef::OwnCount() const
{
    VValueMultiple* list = GetList();
    return list != nullptr ? list->GetCount() : 0;
}

void VItemRef::Collapse()
{
    delete fChild;
    fChild = nullptr;
}

VValueMultiple* VItemRef::FindChildList() const
{
    VValueMultiple* list = GetList();
    return list != nullptr ? list->FindChild(fIndex) : nullptr;
}

bool VItemRef::AttachChildList(VValueMultiple* list)
{
    const VItemRef* deepest = Deepest();
    VValueMultiple* own = deepest->GetList();
    return own != nullptr && own->AttachChild(deepest->fIndex, list);
}

bool VItemRef::IsDeepestOutOfRange() const
{
    return Deepest()->fOutOfRange;
}

void VItemRef::Init(int32_t n, int32_t command)
{
    Collapse();
    fIndex = 0;
    fLevel = 1;
    fOutOfRange = true;
    Navigate(n, command);
}

// Item n of the tree below this reference, counted in pre-order.
void VItemRef::GoToTreeItem(int32_t n)
{
    // Sub-lists are visited in attach order, and the arithmetic relies on their positions
    // ascending. With 3 sub-items under item 2, n = 4 stops at m = 2, t = 3 with target 2 and
    // remainder 2, the second sub-item. For n = 7, r drops by 3 and target becomes 4.
    Collapse();
    int32_t r = n;
    int32_t target = 0;
    int32_t remainder = 0;
    bool decided = false;
    VValueMultiple* list = GetList();
    VArrayListOf<VChildListElement>* children = list != nullptr ? list->GetChildLists() : nullptr;
    for (int32_t i = 1; children != nullptr && i <= children->GetCount(); ++i) {
        VChildListElement element = children->GetItem(i);
        int32_t m = element.position;
        int32_t t = element.child != nullptr ? element.child->GetTotalCount() : 0;
        if (m >= r) {
            target = r;
            decided = true;
            break;
        }
        if (r <= m + t) {
            target = m;
            remainder = r - m;
            decided = true;
            break;
        }
        // The sub-items passed over are taken off, so r is again an index among this list's own
        // items.
        r -= t;
    }
    if (!decided)
        target = r;
    Navigate(target, 1);
    // The remainder is a pre-order number within the sub-list, so command 0 resolves it there and
    // may go deeper. If expanding gives no child, the reference stays on the parent item and
    // counts as in range.
    if (remainder > 0 && !IsDeepestOutOfRange()) {
        Navigate(0, 10);
        if (fChild != nullptr)
            fChild->Navigate(remainder, 0);
        else
            fOutOfRange = false;
    }
}

void VItemRef::Expand(bool toLast)
{
    VValueMultiple* sub = FindChildList();
    if (sub == nullptr) {
        fOutOfRange = true;
        return;
    }
    Collapse();
    fChild = sub->NewItemRefAt(1, 0);
    if (fChild == nullptr) {
        fOutOfRange = true;
        return;
    }
    // The level has to be set before going further down, since the next Expand derives its level
    // from this one.
    fChild->fLevel = int16_t(fLevel + 1);
    if (toLast) {
        fChild->Navigate(0, 15);
        // This recurses through the last item of each deeper sub-list. It ends at an item without
        // one, where Expand raises the flag; that is the normal end, so the flag is cleared.
        fChild->Navigate(0, 11);
        fChild->fOutOfRange = false;
    }
}

VItemRef* VItemRef::Navigate(int32_t n, int32_t command)
{
    fOutOfRange = false;
    // Commands that pass down act at the deepest level.
    bool passesDown = command == 2 || command == 3 || command == 6 || command == 7 || command == 10 || command == 11
        || command == 14 || command == 15;
    // The outcome is then recorded in the child, so callers read it with IsDeepestOutOfRange
    // rather than from this level's flag.
    if (passesDown && fChild != nullptr) {
        fChild->Navigate(n, command);
        return this;
    }
    int32_t count = OwnCount();
    switch (command) {
    case 0:
    case 2:
        GoToTreeItem(n);
        break;
    case 1:
    case 3:
        Collapse();
        fIndex = n;
        if (fIndex < 1) {
            fIndex = 1;
            fOutOfRange = true;
        }
        if (fIndex > count) {
            fIndex = count;
            fOutOfRange = true;
        }
        break;
    case 4:
        if (fChild != nullptr) {
            fChild->Navigate(n, 4);
            // The sub-list is used up. Collapse has to come first, because command 6 would
            // otherwise pass down to the child again.
            if (fChild->IsDeepestOutOfRange()) {
                Collapse();
                Navigate(n, 6);
            }
        } else {
            Navigate(n, 10);
            // Without a sub-list, or with an empty one, there is nothing to descend into and the
            // next sibling follows.
            if (fChild == nullptr || fChild->IsDeepestOutOfRange()) {
                Collapse();
                Navigate(n, 6);
            }
        }
        break;
    case 5:
        if (fChild != nullptr) {
            fChild->Navigate(n, 5);
            // In pre-order a parent stands just before its first sub-item, so collapsing is the
            // whole step back.
            if (fChild->IsDeepestOutOfRange())
                Collapse();
        } else {
            Navigate(n, 7);
            if (fOutOfRange) {
                Collapse();
                Navigate(n, 7);
            } else {
                // The item before is the last one in the previous sibling's sub-tree. Expand
                // raises the flag if that sibling has no sub-list, yet the sibling itself is then
                // the right answer.
                Navigate(n, 11);
                fOutOfRange = false;
            }
        }
        break;
    case 6:
        ++fIndex;
        if (fIndex > count) {
            fIndex = count;
            fOutOfRange = true;
        }
        break;
    case 7:
        --fIndex;
        if (fIndex < 1) {
            fIndex = 1;
            fOutOfRange = true;
        }
        break;
    case 8:
    case 9: {
        int32_t sibling = command == 8 ? 6 : 7;
        if (fChild == nullptr) {
            Navigate(n, sibling);
        } else if (fChild->fChild != nullptr) {
            fChild->Navigate(n, command);
        } else {
            fChild->Navigate(n, sibling);
            if (fChild->IsDeepestOutOfRange()) {
                // The child has no sibling left, so it is dropped and the step is made at this
                // level instead.
                Collapse();
                Navigate(n, sibling);
            }
        }
        break;
    }
    case 10:
        Expand(false);
        break;
    case 11:
        Expand(true);
        break;
    case 12:
        // The parent of the deepest reference does the collapsing, so one call removes one level.
        // With no child there is nothing to collapse, and the flag says so.
        if (fChild == nullptr)
            fOutOfRange = true;
        else if (fChild->fChild != nullptr)
            fChild->Navigate(n, 12);
        else
            Collapse();
        break;
    case 13:
        Collapse();
        fIndex = 1;
        break;
    case 14:
        fIndex = 1;
        break;
    case 15:
        fIndex = count;
        break;
    default:
        break;
    }
    return this;
}
