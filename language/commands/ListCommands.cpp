#include "language/commands/ListCommands.h"

#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/services/ListServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int16_t kErrBadListReference = 68;
constexpr int16_t kNewListTextLimit = 255;
constexpr uint8_t kChoiceListNameLimit = 31;
// Items of the runtime messages told with a failed load or save of a choice list.
constexpr int16_t kMessageListNotLoaded = 62;
constexpr int16_t kMessageListNotSaved = 77;
// A choice list a save may not change now.
constexpr int16_t kChoiceListInUse = -9957;

HierListServices& L() { return gHierListServices; }

// The live list of parameter n; runtime error 68 and null for any other number.
void* ListParam(CommandCall& call, int16_t n)
{
    void* list = L().ListOfReference(GetLongParam(call, n));
    if (list == nullptr && !CommandErrorPending())
        ThrowCommandError(kErrBadListReference);
    return list;
}

// A text parameter as an item text (at most 255 characters).
void ItemTextParam(CommandCall& call, int16_t n, uint8_t out[256])
{
    out[0] = 0;
    if (Handle h = GetTextParamHandle(call, n)) {
        const int32_t len = std::min<int32_t>(TbHandleGetSize(h), 255);
        std::memcpy(out + 1, *h, size_t(len));
        out[0] = uint8_t(len);
        TbHandleDispose(h);
    }
}

// Where an item sits: the items above it (root first) and the one before it in its
// chain.
struct ItemPlace {
    void* item = nullptr;
    void* prev = nullptr;
    std::vector<void*> parents;
    void* Parent() const { return parents.empty() ? nullptr : parents.back(); }
};

bool FindInChain(void* first, void* target, int32_t ref, bool byRef, ItemPlace& place)
{
    void* prev = nullptr;
    for (void* it = first; it != nullptr; prev = it, it = L().NextItem(it)) {
        if (byRef ? L().ItemFields(it).ref == ref : it == target) {
            place.item = it;
            place.prev = prev;
            return true;
        }
        place.parents.push_back(it);
        if (FindInChain(L().SubItems(it), target, ref, byRef, place))
            return true;
        place.parents.pop_back();
    }
    return false;
}

ItemPlace FindByRef(void* list, int32_t ref)
{
    ItemPlace place;
    if (!FindInChain(L().FirstItem(list), nullptr, ref, true, place))
        place = ItemPlace {};
    return place;
}

ItemPlace FindItem(void* list, void* item)
{
    ItemPlace place;
    if (item == nullptr || !FindInChain(L().FirstItem(list), item, 0, false, place))
        place = ItemPlace {};
    return place;
}

void* SelectedItem(void* list)
{
    const int32_t line = L().CurrentLine(list);
    return line > 0 ? L().ItemAtLine(list, line) : nullptr;
}

// Parameter n: an item reference or the star.
ItemPlace ItemParam(CommandCall& call, int16_t n, void* list)
{
    if (IsStarParam(call, n))
        return FindItem(list, SelectedItem(list));
    return FindByRef(list, GetLongParam(call, n));
}

int32_t CountAll(void* first)
{
    int32_t n = 0;
    for (void* it = first; it != nullptr; it = L().NextItem(it))
        n += 1 + CountAll(L().SubItems(it));
    return n;
}

// The chain an item sits in: a root chain of `list` (a list shown below an item holds
// its items in its own root chain), or the sub-items of `parent`.
struct Chain {
    void* list = nullptr;
    void* parent = nullptr;
};

Chain ChainOf(void* list, void* parent)
{
    if (parent == nullptr)
        return { list, nullptr };
    if (void* owner = L().LinkedSublist(parent))
        return { owner, nullptr };
    return { list, parent };
}

// Takes the item out of its chain (it keeps its sub-items).
void Unlink(const Chain& chain, void* item, void* prev)
{
    void* next = L().NextItem(item);
    if (prev != nullptr)
        L().SetNextItem(prev, next);
    else if (chain.parent != nullptr)
        L().SetSubItems(chain.parent, next);
    else
        L().SetFirstItem(chain.list, next);
    if (chain.parent == nullptr && L().LastItem(chain.list) == item)
        L().SetLastItem(chain.list, prev);
    L().SetNextItem(item, nullptr);
}

void PreviousIn(void* first, void* item, void** prev)
{
    *prev = nullptr;
    for (void* it = first; it != nullptr && it != item; it = L().NextItem(it))
        *prev = it;
}

// The item's sub-items go, and so does a list shown below it (the list owns its
// sublists).
void RemoveSublist(void* list, void* item)
{
    if (void* former = L().UnlinkSublist(list, item))
        L().DisposeList(former);
    if (void* below = L().SubItems(item)) {
        L().SetSubItems(item, nullptr);
        for (void* it = below; it != nullptr;) {
            void* next = L().NextItem(it);
            L().DisposeItem(it, true);
            it = next;
        }
    }
}

// Optional sublist and expanded parameters of an item of `list` (the chain's list the
// item sits in): a live list other than `list` is shown below it.
void AttachSublist(CommandCall& call, int16_t n, void* list, void* item)
{
    int32_t subRef = 0;
    if (!GetOptionalLongParam(call, n, &subRef) || subRef == 0)
        return;
    void* sub = L().ListOfReference(subRef);
    if (sub == nullptr || sub == list || !L().LinkSublistAt(list, item, sub))
        return;
    uint8_t expanded = 0;
    GetOptionalBooleanParam(call, int16_t(n + 1), &expanded);
    L().SetItemExpanded(list, item, expanded != 0);
}

// The list shown below an item; sub-items kept in the item itself become such a list
// the first time a method asks for them, so that it can reach them by reference.
void* LiveSublist(void* list, void* item)
{
    if (item == nullptr)
        return nullptr;
    if (void* linked = L().LinkedSublist(item))
        return linked;
    void* below = L().SubItems(item);
    if (below == nullptr)
        return nullptr;
    void* host = ChainOf(list, FindItem(list, item).Parent()).list;
    void* sub = L().NewList(kNewListTextLimit);
    if (sub == nullptr)
        return nullptr;
    const bool open = L().ItemExpanded(list, item);
    L().SetSubItems(item, nullptr);
    L().SetFirstItem(sub, below);
    void* last = below;
    while (L().NextItem(last) != nullptr)
        last = L().NextItem(last);
    L().SetLastItem(sub, last);
    if (!L().LinkSublistAt(host, item, sub)) {
        // Put back as they were.
        L().SetFirstItem(sub, nullptr);
        L().SetLastItem(sub, nullptr);
        L().DisposeList(sub);
        L().SetSubItems(item, below);
        return nullptr;
    }
    L().SetItemExpanded(list, item, open);
    return sub;
}

// 375
void NewListBody(CommandCall& call)
{
    void* list = L().NewList(kNewListTextLimit);
    SetLongResult(call, list ? L().ListReference(list) : 0);
}

// 376: list; text; item reference; {sublist; expanded}
void AppendListItemBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    uint8_t text[256];
    ItemTextParam(call, 2, text);
    HierItemFields f;
    f.ref = GetLongParam(call, 3);
    if (CommandErrorPending())
        return;
    void* item = L().AppendItem(list, nullptr, text, f);
    if (item == nullptr)
        return;
    AttachSublist(call, 4, list, item);
    L().MarkChanged(list);
}

// 625: list; item or star; text; item reference; {sublist; expanded}
void InsertListItemBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    const ItemPlace target = ItemParam(call, 2, list);
    uint8_t text[256];
    ItemTextParam(call, 3, text);
    HierItemFields f;
    f.ref = GetLongParam(call, 4);
    if (CommandErrorPending() || target.item == nullptr)
        return;
    const Chain chain = ChainOf(list, target.Parent());
    void* item = L().AppendItem(chain.list, chain.parent, text, f);
    if (item == nullptr)
        return;
    void* first = chain.parent ? L().SubItems(chain.parent) : L().FirstItem(chain.list);
    void* prev = nullptr;
    PreviousIn(first, item, &prev);
    Unlink(chain, item, prev);
    first = chain.parent ? L().SubItems(chain.parent) : L().FirstItem(chain.list);
    PreviousIn(first, target.item, &prev);
    L().SetNextItem(item, target.item);
    if (prev != nullptr)
        L().SetNextItem(prev, item);
    else if (chain.parent != nullptr)
        L().SetSubItems(chain.parent, item);
    else
        L().SetFirstItem(chain.list, item);
    if (chain.parent == nullptr && chain.list != list) {
        // A root item of a list shown below another: its last may have changed.
        void* last = item;
        while (L().NextItem(last) != nullptr)
            last = L().NextItem(last);
        L().SetLastItem(chain.list, last);
    }
    // In its place now, it may take a list below it.
    AttachSublist(call, 5, chain.list, item);
    L().MarkChanged(chain.list);
    L().MarkChanged(list);
}

// 385: list; item or star; text; new item reference; {sublist (-1 unchanged, 0 none); expanded}
void SetListItemBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    const ItemPlace place = ItemParam(call, 2, list);
    uint8_t text[256];
    ItemTextParam(call, 3, text);
    const int32_t ref = GetLongParam(call, 4);
    if (CommandErrorPending() || place.item == nullptr)
        return;
    int32_t subRef = -1;
    const bool subGiven = GetOptionalLongParam(call, 5, &subRef);
    if (CommandErrorPending())
        return;
    L().SetItemText(list, place.item, text);
    HierItemFields f = L().ItemFields(place.item);
    f.ref = ref;
    L().SetItemFields(place.item, f);
    const Chain chain = ChainOf(list, place.Parent());
    if (subGiven && subRef != -1) {
        void* sub = subRef != 0 ? L().ListOfReference(subRef) : nullptr;
        // A list is never shown below itself or below one of its own items.
        if (subRef == 0 || (sub != nullptr && sub != chain.list && sub != list)) {
            if (sub != nullptr && L().LinkedSublist(place.item) == sub) {
                // Already there.
            } else {
                RemoveSublist(chain.list, place.item);
                if (sub != nullptr)
                    L().LinkSublistAt(chain.list, place.item, sub);
            }
        }
    }
    uint8_t expanded = 0;
    if (GetOptionalBooleanParam(call, 6, &expanded))
        L().SetItemExpanded(list, place.item, expanded != 0);
    L().MarkChanged(chain.list);
    L().MarkChanged(list);
    L().Refresh(list);
}

// 624: list; item or star; {sublist flag}
void DeleteListItemBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    const ItemPlace place = ItemParam(call, 2, list);
    if (CommandErrorPending() || place.item == nullptr)
        return;
    // With a third parameter the lists shown below the item are freed with it, else
    // they stay live under their references.
    const bool withSublists = call.count >= 3;
    const Chain chain = ChainOf(list, place.Parent());
    Unlink(chain, place.item, place.prev);
    if (void* shown = L().UnlinkSublist(chain.list, place.item); shown != nullptr && withSublists)
        L().DisposeList(shown);
    L().DisposeItem(place.item, withSublists);
    L().MarkChanged(chain.list);
    L().MarkChanged(list);
    L().Refresh(list);
}

// 377: list; {*}
void ClearListBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    if (call.count >= 2 && IsStarParam(call, 2))
        L().DisposeListKeepingSublists(list);
    else
        L().DisposeList(list);
}

// 378: list; position or star; reference variable; {text; sublist; expanded variables}
void GetListItemBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    void* item = IsStarParam(call, 2) ? SelectedItem(list) : L().ItemAtLine(list, GetLongParam(call, 2));
    if (CommandErrorPending())
        return;
    SetLongVarParam(call, 3, item ? L().ItemFields(item).ref : 0);
    if (call.count >= 4) {
        uint8_t text[256];
        L().ItemText(item, text);
        SetStringVarParam(call, 4, text);
    }
    if (call.count >= 5) {
        void* sub = LiveSublist(list, item);
        SetLongVarParam(call, 5, sub ? L().ListReference(sub) : 0);
    }
    if (call.count >= 6)
        SetBooleanVarParam(call, 6, item != nullptr && L().ItemExpanded(list, item));
}

// 380: list; {*}
void CountListItemsBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    SetLongResult(call, call.count >= 2 && IsStarParam(call, 2) ? CountAll(L().FirstItem(list)) : L().LineCount(list));
}

// 629: list; item reference
void ListItemPositionBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    const ItemPlace place = FindByRef(list, GetLongParam(call, 2));
    if (CommandErrorPending())
        return;
    int32_t position = 0;
    if (place.item != nullptr) {
        void* selected = SelectedItem(list);
        bool opened = false;
        for (void* parent : place.parents) {
            if (!L().ItemExpanded(list, parent)) {
                L().SetItemExpanded(list, parent, true);
                opened = true;
            }
        }
        if (opened) {
            L().Refresh(list);
            // The selection stays on its item.
            if (selected != nullptr) {
                for (int32_t line = 1, n = L().LineCount(list); line <= n; ++line) {
                    if (L().ItemAtLine(list, line) == selected) {
                        L().SetCurrentLine(list, line);
                        break;
                    }
                }
            }
        }
        for (int32_t line = 1, n = L().LineCount(list); line <= n && position == 0; ++line) {
            if (L().ItemAtLine(list, line) == place.item)
                position = line;
        }
    }
    SetLongResult(call, position);
}

// 633: list; item or star
void ListItemParentBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    const ItemPlace place = ItemParam(call, 2, list);
    if (CommandErrorPending())
        return;
    void* parent = place.Parent();
    SetLongResult(call, parent ? L().ItemFields(parent).ref : 0);
}

// 381: list; position; {long array of positions}
void SelectListItemsBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    const int32_t line = GetLongParam(call, 2);
    if (CommandErrorPending())
        return;
    std::vector<void*> items { L().ItemAtLine(list, line) };
    std::vector<int32_t> more;
    const bool several = call.count >= 3 && ReadLongArrayParameter(call, 3, more);
    // The lines are read before any selection opens a parent and moves them.
    for (int32_t n : more)
        items.push_back(L().ItemAtLine(list, n));
    if (items.front() != nullptr)
        L().SelectItems(list, items, several);
}

void CollectSelected(void* list, void* first, std::vector<void*>& out)
{
    for (void* it = first; it != nullptr; it = L().NextItem(it)) {
        if (L().ItemInMultipleSelection(list, it))
            out.push_back(it);
        CollectSelected(list, L().SubItems(it), out);
    }
}

// 379: list; {long array | *}; {*}. The current item's position (its reference with
// the star last); the array takes every selected item in list order, the current one
// alone when no multiple selection is in force.
void SelectedListItemsBody(CommandCall& call)
{
    SetLongResult(call, 0);
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    const bool byReference = call.count >= 2 && IsStarParam(call, call.count);
    const bool withArray = call.count >= 2 && !IsStarParam(call, 2);
    void* current = SelectedItem(list);
    auto number = [&](void* item) -> int32_t {
        if (item == nullptr)
            return 0;
        if (byReference)
            return L().ItemFields(item).ref;
        for (int32_t line = 1; line <= L().LineCount(list); ++line)
            if (L().ItemAtLine(list, line) == item)
                return line;
        return 0;
    };
    if (withArray) {
        std::vector<void*> items;
        CollectSelected(list, L().FirstItem(list), items);
        if (items.empty() && current != nullptr)
            items.push_back(current);
        std::vector<int32_t> numbers;
        for (void* item : items)
            numbers.push_back(number(item));
        StoreLongsIntoArrayParameter(call, 2, numbers);
    }
    if (!CommandErrorPending())
        SetLongResult(call, number(current));
}

// 630: list; item reference; {long array of item references}
void SelectListItemsByReferenceBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    const int32_t ref = GetLongParam(call, 2);
    if (CommandErrorPending())
        return;
    std::vector<void*> items { FindByRef(list, ref).item };
    std::vector<int32_t> more;
    const bool several = call.count >= 3 && ReadLongArrayParameter(call, 3, more);
    for (int32_t r : more)
        items.push_back(FindByRef(list, r).item);
    if (items.front() != nullptr)
        L().SelectItems(list, items, several);
}

// 386: list; item or star; enterable; styles; icon; {colour}
void SetListItemPropertiesBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    const ItemPlace place = ItemParam(call, 2, list);
    const uint8_t enterable = GetBooleanParam(call, 3);
    const int32_t styles = GetLongParam(call, 4);
    const int32_t icon = GetLongParam(call, 5);
    if (CommandErrorPending() || place.item == nullptr)
        return;
    HierItemFields f = L().ItemFields(place.item);
    f.editable = enterable != 0;
    f.style = uint8_t(styles);
    f.iconId = icon;
    L().SetItemFields(place.item, f);
    int32_t colour = 0;
    if (GetOptionalLongParam(call, 6, &colour))
        L().SetItemColour(list, place.item, colour);
    L().MarkChanged(list);
}

// 631: list; item or star; enterable variable; {styles, icon and colour variables}
void GetListItemPropertiesBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    const ItemPlace place = ItemParam(call, 2, list);
    if (CommandErrorPending())
        return;
    const HierItemFields f = L().ItemFields(place.item);
    SetBooleanVarParam(call, 3, f.editable != 0);
    if (call.count >= 4)
        SetLongVarParam(call, 4, f.style);
    if (call.count >= 5)
        SetLongVarParam(call, 5, f.iconId);
    if (call.count >= 6)
        SetLongVarParam(call, 6, place.item ? L().ItemColour(list, place.item) : -1);
}

// The expander icon of each appearance when the method names none.
constexpr int32_t kTreeLinesIcon = 140;
constexpr int32_t kTrianglesIcon = 138;

// 387: list; appearance (0 unchanged); {icon; line height; double-click; multi-selection; editable}
void SetListPropertiesBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    const int32_t appearance = GetLongParam(call, 2);
    if (CommandErrorPending())
        return;
    HierListLook look = L().ListLook(list);
    if (appearance == 1 || appearance == 2)
        look.appearance = int16_t(appearance);
    int32_t value = 0;
    if (GetOptionalLongParam(call, 3, &value))
        look.expanderIconId = value;
    else if (appearance == 1 || appearance == 2)
        look.expanderIconId = appearance == 1 ? kTreeLinesIcon : kTrianglesIcon;
    if (GetOptionalLongParam(call, 4, &value))
        look.lineHeight = int16_t(std::clamp<int32_t>(value, 0, 32767));
    uint8_t flag = 0;
    if (GetOptionalBooleanParam(call, 5, &flag))
        look.doubleClickToggles = flag != 0;
    if (GetOptionalBooleanParam(call, 6, &flag))
        look.multiSelect = flag != 0;
    if (GetOptionalBooleanParam(call, 7, &flag))
        look.editable = flag != 0;
    L().SetListLook(list, look);
    L().MarkChanged(list);
}

// 632: list; appearance variable; {icon, line height, double-click, multi-selection and editable variables}
void GetListPropertiesBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    const HierListLook look = L().ListLook(list);
    SetLongVarParam(call, 2, look.appearance);
    if (call.count >= 3)
        SetLongVarParam(call, 3, look.expanderIconId);
    if (call.count >= 4)
        SetLongVarParam(call, 4, look.lineHeight);
    if (call.count >= 5)
        SetBooleanVarParam(call, 5, look.doubleClickToggles);
    if (call.count >= 6)
        SetBooleanVarParam(call, 6, look.multiSelect);
    if (call.count >= 7)
        SetBooleanVarParam(call, 7, look.editable);
}

// 391: list; {< descending}
void SortListBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    const bool descending = call.count >= 2 && IsOperatorOperand(call.Param(2), kOperatorLess);
    L().SortList(list, !descending);
    L().MarkChanged(list);
}

// 626: list
void CopyListBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    if (list == nullptr)
        return;
    void* copy = L().CopyList(list);
    SetLongResult(call, copy ? L().ListReference(copy) : 0);
}

// 382: list variable; stored back so that the objects showing the list draw it again.
void RedrawListBody(CommandCall& call)
{
    int32_t reference = 0;
    GetLongVarParam(call, 1, &reference);
    void* list = L().ListOfReference(reference);
    if (list == nullptr) {
        ThrowCommandError(kErrBadListReference);
        return;
    }
    L().MarkChanged(list);
    L().Refresh(list);
    SetLongVarParam(call, 1, reference);
}

void ChoiceNameParam(CommandCall& call, int16_t n, uint8_t out[256])
{
    GetStringParam(call, n, out);
    if (out[0] > kChoiceListNameLimit)
        out[0] = kChoiceListNameLimit;
}

// 383: choice-list name
void LoadListBody(CommandCall& call)
{
    uint8_t name[256];
    ChoiceNameParam(call, 1, name);
    if (CommandErrorPending())
        return;
    int16_t error = 0;
    void* list = L().LoadChoiceList(name, &error);
    if (error != 0)
        ThrowCommandErrorCode(error, kMessageListNotLoaded);
    SetLongResult(call, list ? L().ListReference(list) : 0);
}

// 384: list; choice-list name
void SaveListBody(CommandCall& call)
{
    void* list = ListParam(call, 1);
    uint8_t name[256];
    ChoiceNameParam(call, 2, name);
    if (list == nullptr || CommandErrorPending())
        return;
    const int16_t error = L().ChoiceListBeingEdited(name) ? kChoiceListInUse : L().SaveChoiceList(list, name);
    if (error != 0)
        ThrowCommandErrorCode(error, kMessageListNotSaved);
}

bool IsTextParam(CommandCall& call, int16_t n)
{
    if (call.count < n || call.params[n - 1] == nullptr)
        return false;
    const uint8_t type = call.Param(n).type;
    return type == kLvAlpha || type == kLvText || type == kLvFixedString;
}

// A choice list's name as 287 and 288 take it.
constexpr uint8_t kArrayChoiceNameLimit = 30;
// The code told when no choice list has the name (not found).
constexpr int16_t kNoSuchChoiceList = -43;

// 287: text or string array; list reference or choice-list name; {numeric array of references}
void ArrayToListBody(CommandCall& call)
{
    const int32_t count = GetTextArrayParamSize(call, 1);
    if (count < 0) {
        ThrowCommandError(kErrArrayOfOtherKind);
        return;
    }
    std::vector<std::vector<uint8_t>> texts;
    for (int32_t i = 1; i <= count; ++i) {
        std::vector<uint8_t> t(256);
        GetTextArrayElement(i, t.data());
        texts.push_back(std::move(t));
    }
    std::vector<int32_t> refs;
    if (call.count >= 3)
        ReadLongArrayParameter(call, 3, refs);
    const bool byName = IsTextParam(call, 2);
    uint8_t name[256] = { 0 };
    void* list = nullptr;
    if (byName) {
        GetStringParam(call, 2, name);
        name[0] = std::min(name[0], kArrayChoiceNameLimit);
        if (CommandErrorPending())
            return;
        int16_t error = 0;
        list = L().LoadChoiceList(name, &error);
        if (error != 0) {
            ThrowCommandErrorCode(error, kMessageListNotLoaded);
            return;
        }
        if (list == nullptr)
            list = L().NewList(kNewListTextLimit);
    } else {
        list = L().ListOfReference(GetLongParam(call, 2));
    }
    if (list == nullptr || CommandErrorPending())
        return;
    L().ClearList(list);
    for (size_t i = 0; i < texts.size(); ++i) {
        HierItemFields f;
        f.ref = i < refs.size() ? refs[i] : int32_t(i + 1);
        if (L().AppendItem(list, nullptr, texts[i].data(), f) == nullptr)
            break;
    }
    L().MarkChanged(list);
    SetOK(true);
    if (byName) {
        const int16_t error = L().ChoiceListBeingEdited(name) ? kChoiceListInUse : L().SaveChoiceList(list, name);
        if (error != 0)
            ThrowCommandErrorCode(error, kMessageListNotLoaded);
        L().DisposeList(list);
    }
}

// 288: list reference or choice-list name; text or string array; {numeric array}
void ListToArrayBody(CommandCall& call)
{
    // An array of another kind is refused; an undefined variable becomes a text array.
    if (GetTextArrayParamSize(call, 2) < 0 && VariableFound() && ProcessWorkValue().type != kLvUndefined) {
        ThrowCommandError(kErrArrayOfOtherKind);
        return;
    }
    void* list = nullptr;
    bool temporary = false;
    if (IsTextParam(call, 1)) {
        uint8_t name[256];
        GetStringParam(call, 1, name);
        name[0] = std::min(name[0], kArrayChoiceNameLimit);
        if (CommandErrorPending())
            return;
        int16_t error = 0;
        list = L().LoadChoiceList(name, &error);
        if (list == nullptr) {
            ThrowCommandErrorCode(error != 0 ? error : kNoSuchChoiceList, kMessageListNotLoaded);
            return;
        }
        temporary = true;
    } else if ((list = ListParam(call, 1)) == nullptr) {
        return;
    }
    std::vector<int32_t> refs;
    ResizeTextArrayParam(call, 2, 0);
    for (void* it = L().FirstItem(list); it != nullptr; it = L().NextItem(it)) {
        uint8_t text[256];
        L().ItemText(it, text);
        AppendTextArrayElement(text);
        refs.push_back(L().ItemFields(it).ref);
    }
    if (temporary)
        L().DisposeList(list);
    StoreArrayParam(call, 2);
    if (call.count >= 3 && !CommandErrorPending())
        StoreLongsIntoArrayParameter(call, 3, refs);
}

} // namespace

void InstallListCommands()
{
    RegisterCommandBody(375, NewListBody);
    RegisterCommandBody(376, AppendListItemBody);
    RegisterCommandBody(377, ClearListBody);
    RegisterCommandBody(378, GetListItemBody);
    RegisterCommandBody(380, CountListItemsBody);
    RegisterCommandBody(385, SetListItemBody);
    RegisterCommandBody(624, DeleteListItemBody);
    RegisterCommandBody(625, InsertListItemBody);
    RegisterCommandBody(629, ListItemPositionBody);
    RegisterCommandBody(633, ListItemParentBody);
    RegisterCommandBody(391, SortListBody);
    RegisterCommandBody(287, ArrayToListBody);
    RegisterCommandBody(288, ListToArrayBody);
    RegisterCommandBody(386, SetListItemPropertiesBody);
    RegisterCommandBody(631, GetListItemPropertiesBody);
    RegisterCommandBody(387, SetListPropertiesBody);
    RegisterCommandBody(632, GetListPropertiesBody);
    RegisterCommandBody(381, SelectListItemsBody);
    RegisterCommandBody(379, SelectedListItemsBody);
    RegisterCommandBody(630, SelectListItemsByReferenceBody);
    RegisterCommandBody(626, CopyListBody);
    RegisterCommandBody(382, RedrawListBody);
    RegisterCommandBody(383, LoadListBody);
    RegisterCommandBody(384, SaveListBody);
}
