// What the language's list-item helpers ask of the hierarchical lists (lists and menus,
// in the forms layer): a list's chain of items with next and sub-item links, each item's
// mark word, its displayed lines and its refresh. Header only: the list engine fills
// gHierListServices when it starts; until then no list has items.
#pragma once

#include <cstdint>
#include <functional>

struct HierListServices {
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
    // Frees an item taken out of its list, with its sub-items.
    std::function<void(void* item)> DisposeItem = [](void*) {};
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
};

inline HierListServices gHierListServices;
