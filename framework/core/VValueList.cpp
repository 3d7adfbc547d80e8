// The base of multiple values and the navigation of item references over trees of
// lists.
#include "framework/core/VValueList.h"

VValueMultiple::~VValueMultiple()
{
    delete fAuxiliary;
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
    int32_t total = GetCount();
    if (fChildLists != nullptr)
        for (int32_t i = 1; i <= fChildLists->GetCount(); ++i) {
            VValueMultiple* child = fChildLists->GetItem(i).child;
            if (child != nullptr)
                total += child->GetTotalCount();
        }
    return total;
}

VItemRef* VValueMultiple::NewItemRef()
{
    return nullptr;
}

void VValueMultiple::SetAuxiliaryObject(VObject* object)
{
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
    VChildListElement element;
    element.position = position;
    element.child = child;
    return fChildLists->Add(element) != 0;
}

VValueMultiple* VValueMultiple::ChildListAt(int32_t position) const
{
    if (fChildLists == nullptr)
        return nullptr;
    for (int32_t i = 1; i <= fChildLists->GetCount(); ++i) {
        VChildListElement element = fChildLists->GetItem(i);
        if (element.position == position)
            return element.child;
    }
    return nullptr;
}

// Item references.

const VItemRef& VItemRef::Deepest() const
{
    const VItemRef* ref = this;
    while (ref->fChild != nullptr)
        ref = ref->fChild;
    return *ref;
}

int16_t VItemRef::GetTag() const
{
    VValueMultiple* list = Deepest().GetList();
    return list != nullptr ? list->GetTag() : int16_t(-1);
}

VItemRef* VItemRef::Clone() const
{
    VValueMultiple* list = GetList();
    VItemRef* copy = list != nullptr ? list->NewItemRefAt(1, kItemGoToTreeItem) : nullptr;
    if (copy == nullptr)
        return nullptr;
    copy->fLevel = fLevel;
    copy->fIndex = fIndex;
    copy->fOutOfRange = fOutOfRange;
    delete copy->fChild;
    copy->fChild = fChild != nullptr ? fChild->Clone() : nullptr;
    return copy;
}

bool VItemRef::IsLast() const
{
    return fIndex == OwnCount();
}

int32_t VItemRef::OwnCount() const
{
    VValueMultiple* list = GetList();
    return list != nullptr ? list->GetCount() : 0;
}

void VItemRef::Init(int32_t n, int32_t command)
{
    Collapse();
    fIndex = 0;
    fLevel = 1;
    fOutOfRange = true;
    Navigate(n, command);
}

VItemRef* VItemRef::Navigate(int32_t n, int32_t command)
{
    fOutOfRange = false;
    Run(n, command);
    return this;
}

VValueMultiple* VItemRef::FindChildList() const
{
    VValueMultiple* list = GetList();
    return list != nullptr ? list->ChildListAt(fIndex) : nullptr;
}

bool VItemRef::AttachChildList(VValueMultiple* list)
{
    const VItemRef& deepest = Deepest();
    VValueMultiple* own = deepest.GetList();
    return own != nullptr && own->AttachChild(deepest.fIndex, list);
}

void VItemRef::Collapse()
{
    delete fChild;
    fChild = nullptr;
}

void VItemRef::SetIndexClamped(int32_t n)
{
    Collapse();
    fIndex = n;
    if (fIndex < 1) {
        fIndex = 1;
        fOutOfRange = true;
    }
    int32_t count = OwnCount();
    if (fIndex > count) {
        fIndex = count;
        fOutOfRange = true;
    }
}

bool VItemRef::Expand()
{
    VValueMultiple* sub = FindChildList();
    VItemRef* child = sub != nullptr ? sub->NewItemRefAt(1, kItemGoToTreeItem) : nullptr;
    if (child == nullptr) {
        fOutOfRange = true;
        return false;
    }
    Collapse();
    child->fLevel = int16_t(fLevel + 1);
    fChild = child;
    return true;
}

void VItemRef::GoToTreeItem(int32_t n)
{
    Collapse();
    int32_t target = n;
    int32_t remainder = 0;
    VValueMultiple* list = GetList();
    VArrayListOf<VChildListElement>* children = list != nullptr ? list->GetChildLists() : nullptr;
    if (children != nullptr)
        for (int32_t i = 1; i <= children->GetCount(); ++i) {
            VChildListElement element = children->GetItem(i);
            int32_t total = element.child != nullptr ? element.child->GetTotalCount() : 0;
            if (element.position >= target)
                break;
            if (int64_t(target) <= int64_t(element.position) + total) {
                remainder = target - element.position;
                target = element.position;
                break;
            }
            target -= total;
        }
    Navigate(target, kItemSetIndex);
    if (remainder > 0 && !IsDeepestOutOfRange()) {
        Navigate(0, kItemExpand);
        if (fChild != nullptr)
            fChild->Navigate(remainder, kItemGoToTreeItem);
        else
            fOutOfRange = false;
    }
}

void VItemRef::PassDown(int32_t n, int32_t command)
{
    if (fChild != nullptr) {
        fChild->Navigate(n, command);
        return;
    }
    switch (command) {
    case kItemDeepGoToTreeItem:
        GoToTreeItem(n);
        break;
    case kItemDeepSetIndex:
        SetIndexClamped(n);
        break;
    case kItemNextSibling:
        if (fIndex + 1 > OwnCount()) {
            fIndex = OwnCount();
            fOutOfRange = true;
        } else {
            ++fIndex;
        }
        break;
    case kItemPreviousSibling:
        if (fIndex - 1 < 1) {
            fIndex = 1;
            fOutOfRange = true;
        } else {
            --fIndex;
        }
        break;
    case kItemExpand:
        Expand();
        break;
    case kItemExpandToLast:
        if (Expand()) {
            fChild->Navigate(0, kItemLastSibling);
            fChild->Navigate(0, kItemExpandToLast);
            fChild->fOutOfRange = false;
        }
        break;
    case kItemFirstSibling:
        fIndex = 1;
        break;
    case kItemLastSibling:
        fIndex = OwnCount();
        break;
    default:
        break;
    }
}

void VItemRef::Run(int32_t n, int32_t command)
{
    switch (command) {
    case kItemGoToTreeItem:
        GoToTreeItem(n);
        break;
    case kItemSetIndex:
        SetIndexClamped(n);
        break;
    case kItemDeepGoToTreeItem:
    case kItemDeepSetIndex:
    case kItemNextSibling:
    case kItemPreviousSibling:
    case kItemExpand:
    case kItemExpandToLast:
    case kItemFirstSibling:
    case kItemLastSibling:
        PassDown(n, command);
        break;
    case kItemNext:
        if (fChild != nullptr) {
            fChild->Navigate(n, kItemNext);
            if (fChild->IsDeepestOutOfRange()) {
                Collapse();
                Navigate(n, kItemNextSibling);
            }
        } else {
            Navigate(0, kItemExpand);
            if (fChild != nullptr && !fChild->IsDeepestOutOfRange())
                break;
            Collapse();
            Navigate(n, kItemNextSibling);
        }
        break;
    case kItemPrevious:
        if (fChild != nullptr) {
            fChild->Navigate(n, kItemPrevious);
            if (fChild->IsDeepestOutOfRange())
                Collapse();
        } else {
            Navigate(n, kItemPreviousSibling);
            if (fOutOfRange) {
                Collapse();
                Navigate(n, kItemPreviousSibling);
            } else {
                Navigate(0, kItemExpandToLast);
                fOutOfRange = false;
            }
        }
        break;
    case kItemNextClimbing:
    case kItemPreviousClimbing: {
        int32_t sibling = command == kItemNextClimbing ? kItemNextSibling : kItemPreviousSibling;
        if (fChild == nullptr) {
            Navigate(n, sibling);
        } else if (fChild->fChild != nullptr) {
            fChild->Navigate(n, command);
        } else {
            fChild->Navigate(n, sibling);
            if (fChild->IsDeepestOutOfRange()) {
                Collapse();
                Navigate(n, sibling);
            }
        }
        break;
    }
    case kItemCollapseDeepest:
        if (fChild == nullptr)
            fOutOfRange = true;
        else if (fChild->fChild != nullptr)
            fChild->Navigate(n, kItemCollapseDeepest);
        else
            Collapse();
        break;
    case kItemReset:
        Collapse();
        fIndex = 1;
        break;
    default:
        // An unknown command goes nowhere.
        fOutOfRange = true;
        break;
    }
}
