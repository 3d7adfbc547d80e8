// What the language asks of the hierarchical lists (lists and menus, in the forms
// layer): lists made, filled, read and freed (field lists, routine lists, choice
// lists), a list's chain of items with next and sub-item links, each item's mark word
// and fields, its displayed lines and its refresh. Header only: the list engine fills
// gHierListServices when it starts; until then no list can be made and no list has
// items.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <vector>

// The fields of an item beside its text and links.
struct HierItemFields {
    int32_t ref = 0;       // the value the item stands for
    int16_t number = 0;
    int32_t iconId = 0;    // 0 none
    intptr_t data = 0;
    uint8_t style = 0;     // text style bits: 1 bold, 2 italic
    uint8_t editable = 0;  // the text may be edited in place
};

// The fields of a list that its stored forms keep.
struct HierListFields {
    int32_t expanderIconId = 0; // the icon of a collapsed parent, 0 the standard one
    int16_t minLineHeight = 0;  // 0 none
    uint8_t editAllowed = 0;    // items may be edited in place
    int16_t lineHeight = 0;     // 0 the default
};

// What methods set and read of a list as a whole.
struct HierListLook {
    int16_t appearance = 1;   // 1 tree lines, 2 disclosure triangles
    int32_t expanderIconId = 0;
    int16_t lineHeight = 0;   // 0 the default
    bool doubleClickToggles = true;
    bool multiSelect = false;
    bool editable = false;
};

struct HierListServices {
    // --- Lists made here (each freed with DisposeList) ---
    // A new empty list whose item texts hold at most `textLimit` characters; null
    // without the list engine or when memory is short.
    std::function<void*(int16_t textLimit)> NewList = [](int16_t) -> void* { return nullptr; };
    std::function<void(void* list)> DisposeList = [](void*) {};
    // The same, the lists shown below its items left live.
    std::function<void(void* list)> DisposeListKeepingSublists = [](void*) {};
    // Every item freed; the list stays, empty.
    std::function<void(void* list)> ClearList = [](void*) {};
    // A new item at the end of the root chain (parent null) or of the parent's
    // sub-items; null (nothing changed) when memory is short.
    std::function<void*(void* list, void* parent, ConstStringPtr text, const HierItemFields& fields)> AppendItem =
        [](void*, void*, ConstStringPtr, const HierItemFields&) -> void* { return nullptr; };
    // The item's text (at most 255 characters) into out[256]; empty for null.
    std::function<void(void* item, StringPtr out)> ItemText = [](void*, StringPtr out) { out[0] = 0; };
    // The item's new text, cut to the list's limit; false (the item as it was) when
    // memory is short or there is no item.
    std::function<bool(void* list, void* item, ConstStringPtr text)> SetItemText = [](void*, void*, ConstStringPtr) {
        return false;
    };
    std::function<HierItemFields(void* item)> ItemFields = [](void*) { return HierItemFields {}; };
    std::function<void(void* item, const HierItemFields& fields)> SetItemFields = [](void*, const HierItemFields&) {};
    // Opens or closes an item's sub-items in the list's lines.
    std::function<void(void* list, void* item, bool open)> SetItemExpanded = [](void*, void*, bool) {};
    // Whether the item's sub-items are open in the list's lines.
    std::function<bool(void* list, void* item)> ItemExpanded = [](void*, void*) { return false; };
    // The list's last root item shows `sublist` below it (the list then owns it);
    // false (nothing changed) when either is not live or the link would loop.
    std::function<bool(void* list, void* sublist)> LinkSublist = [](void*, void*) { return false; };
    // The live list an item shows below it, null for none.
    std::function<void*(void* item)> LinkedSublist = [](void*) -> void* { return nullptr; };
    // The same for any item of the list that has no sub-items of its own; false
    // (nothing changed) as LinkSublist.
    std::function<bool(void* list, void* item, void* sublist)> LinkSublistAt = [](void*, void*, void*) { return false; };
    // The item shows no list any more: the list it showed (still live), or null.
    std::function<void*(void* list, void* item)> UnlinkSublist = [](void*, void*) -> void* { return nullptr; };
    std::function<HierListFields(void* list)> ListFields = [](void*) { return HierListFields {}; };
    std::function<void(void* list, const HierListFields& fields)> SetListFields = [](void*, const HierListFields&) {};

    // --- Chains and lines ---
    std::function<void*(void* list)> FirstItem = [](void*) -> void* { return nullptr; };
    std::function<void(void* list, void* item)> SetFirstItem = [](void*, void*) {};
    std::function<void*(void* list)> LastItem = [](void*) -> void* { return nullptr; };
    std::function<void(void* list, void* item)> SetLastItem = [](void*, void*) {};
    std::function<void*(void* item)> NextItem = [](void*) -> void* { return nullptr; };
    std::function<void(void* item, void* next)> SetNextItem = [](void*, void*) {};
    std::function<void*(void* item)> SubItems = [](void*) -> void* { return nullptr; };
    std::function<void(void* item, void* first)> SetSubItems = [](void*, void*) {};
    // The item's first word: 0 unmarked, else its mark number.
    std::function<int16_t(void* item)> ItemMark = [](void*) -> int16_t { return 0; };
    std::function<void(void* item, int16_t mark)> SetItemMark = [](void*, int16_t) {};
    // Frees an item taken out of its list, with its sub-items; the lists shown below
    // them are freed too with `withLinkedLists`, else they stay live.
    std::function<void(void* item, bool withLinkedLists)> DisposeItem = [](void*, bool) {};
    // The list is being rebuilt: its lines do not stand for its items.
    std::function<bool(void* list)> IsRebuilding = [](void*) { return false; };
    // The item shown at a line (from 1), null beyond the lines.
    std::function<void*(void* list, int32_t line)> ItemAtLine = [](void*, int32_t) -> void* { return nullptr; };
    std::function<int32_t(void* list)> LineCount = [](void*) { return int32_t(0); };
    // The current line, 0 for none.
    std::function<int32_t(void* list)> CurrentLine = [](void*) { return int32_t(0); };
    std::function<void(void* list, int32_t line)> SetCurrentLine = [](void*, int32_t) {};
    // Lays the lines out again from the chain and redraws them.
    std::function<void(void* list)> Refresh = [](void*) {};
    // The chain changed (its owner saves it).
    std::function<void(void* list)> MarkChanged = [](void*) {};

    // The first item becomes the selected line, the items above it opened; with
    // `several` on a list that allows a multiple selection, every item is selected.
    // False when the first item is not in the list.
    std::function<bool(void* list, const std::vector<void*>& items, bool several)> SelectItems =
        [](void*, const std::vector<void*>&, bool) { return false; };
    // Whether the item is one of a multiple selection in force; false for every item
    // while the list has a single selection (its current line).
    std::function<bool(void* list, void* item)> ItemInMultipleSelection = [](void*, void*) { return false; };

    // The item's colour 0xRRGGBB in the list, -1 the list's own.
    std::function<int32_t(void* list, void* item)> ItemColour = [](void*, void*) { return int32_t(-1); };
    std::function<void(void* list, void* item, int32_t colour)> SetItemColour = [](void*, void*, int32_t) {};
    std::function<HierListLook(void* list)> ListLook = [](void*) { return HierListLook {}; };
    std::function<void(void* list, const HierListLook& look)> SetListLook = [](void*, const HierListLook&) {};

    // --- Whole lists ---
    // Every chain sorted by item text; the selected items stay selected.
    std::function<void(void* list, bool ascending)> SortList = [](void*, bool) {};
    // A new list (text limit 255) holding a copy of every item and sub-item; null when
    // memory is short or the list is not live.
    std::function<void*(void* list)> CopyList = [](void*) -> void* { return nullptr; };
    // A new list loaded from the structure's choice list of that name (at most 31
    // characters): null with *error 0 when there is none, null with the error when it
    // cannot be read.
    std::function<void*(ConstStringPtr name, int16_t* error)> LoadChoiceList = [](ConstStringPtr, int16_t* error) -> void* {
        *error = 0;
        return nullptr;
    };
    // The list stored as the choice list of that name (made when missing), then the
    // lists loaded at the open read again; 0 or the error.
    std::function<int16_t(void* list, ConstStringPtr name)> SaveChoiceList = [](void*, ConstStringPtr) {
        return int16_t(-1);
    };

    // Whether the choice list of that name is being edited (the design environment's
    // choice-list page has it chosen): a method may not save over it meanwhile.
    std::function<bool(ConstStringPtr name)> ChoiceListBeingEdited = [](ConstStringPtr) { return false; };

    // --- The numbers methods hold for lists ---
    // The live list a reference names, null for any other number.
    std::function<void*(int32_t reference)> ListOfReference = [](int32_t) -> void* { return nullptr; };
    // The list's reference, given on first asking; 0 for a list that is not live.
    std::function<int32_t(void* list)> ListReference = [](void*) { return int32_t(0); };
};

inline HierListServices gHierListServices;
