// The structure object lists: one process-wide cache of the lists many design windows
// show (tables with their fields or forms, project methods, choice lists, menu bars,
// the picture library, macros, plug-in commands, the language's commands, groups).
// A list is built at its first acquire, shared by every user, rebuilt in place when
// the structure changes and freed at its last release. Lists are the list engine's
// (language/services/ListServices.h); every list is sorted by text once built.
//
// An item carries its icon in iconId, its reference in ref, its data in data and the
// list's running item number in number; its editable flag says the object may be read
// (a table), edited (a form, a menu bar), or always (a choice list, a picture). A
// table's input and output forms carry the mark of 'STR#' 19 (1 output, 2 input, 17
// both: the item's first character).
#pragma once

#include "toolbox/Types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The cached lists, in the object's order, each with its builder's kind code.
enum class ObjectList : int16_t {
    TableFields,  // 1: usable tables with their fields
    TableForms,   // 2: usable tables with their forms
    Methods,      // 3: available project methods not left out of the lists
    TableForms2,  // 7: the tables with their forms, other icons
    Groups,       // 9: the groups with their members
    ChoiceLists,  // 4
    MenuBars,     // 5
    Pictures,     // 6: the picture library index ('PIC#' 128)
    Macros,       // 8
    Plugins,      // 0: '7QK#' resources with their commands
    CommandThemes, // 0: the language's themes with their commands
    Commands,     // 0: the language's commands in alphabetical order
    Constants,    // 0: the constant groups
};
inline constexpr int16_t kObjectListCount = 13;
int32_t ObjectListKindCode(ObjectList list);

// The icon of a project method from its attribute word (bits 0 to 3).
int32_t MethodListIcon(uint16_t attributes, bool readable);
// A plug-in command string: its shown text (up to its first ":") and its icon (the
// letter after the next ":": r 151, s 150, t 152, else 159).
std::string PluginCommandText(const std::string& command);
int32_t PluginCommandIcon(const std::string& command);

inline constexpr int16_t kObjectIndexSize = 255;

class VObjectsLists {
public:
    VObjectsLists() = default;
    ~VObjectsLists();
    VObjectsLists(const VObjectsLists&) = delete;
    VObjectsLists& operator=(const VObjectsLists&) = delete;

    // Built when unused, one use more; the list (null without the list engine).
    void* Acquire(ObjectList list);
    // One use less; at 0 the list and its index array go.
    void Release(ObjectList list);
    bool InUse(ObjectList list) const { return Slot(list).uses > 0; }
    int32_t Uses(ObjectList list) const { return Slot(list).uses; }
    // Acquires the tables' list and answers table n's field sublist (null past the
    // index array or without one).
    void* AcquireTableFields(int16_t table);
    // Acquires the groups' list and answers group n's member sublist.
    void* AcquireGroupMembers(int16_t group);
    // The list built again from the current structure (its use count kept); nothing
    // when it is not in use. The list controls showing it (its linked lists) are
    // handed the new items; with keepLinkedState each gets back its selected item (by
    // reference and data) and, unless selectionOnly, the tables it had expanded (items
    // of icon 600 or 620, by name).
    void Rebuild(ObjectList list, bool keepLinkedState = false, bool selectionOnly = false);

    // What editors tell after a change. A table (field 0) or one of its fields: the
    // table's item renamed or added, its field sublist built again; a form (its
    // position in the table's form list, -1 for the whole list): its item renamed or
    // the table's forms built again; a method (its 1-based index in the method table,
    // -1 for all): its item renamed or the list built again.
    void TableChanged(int16_t table, int16_t field, bool keepState = true);
    void FormChanged(int16_t table, int16_t position = -1, bool keepState = true, bool selectionOnly = false);
    void MethodChanged(int32_t index);
    void ChoiceListsChanged() { Rebuild(ObjectList::ChoiceLists, true, true); }
    void MenuBarsChanged() { Rebuild(ObjectList::MenuBars); }
    void PicturesChanged() { Rebuild(ObjectList::Pictures); }
    void MacrosChanged() { Rebuild(ObjectList::Macros); }
    void GroupsChanged() { Rebuild(ObjectList::Groups); }

    // The constant groups (the constants resources, '7QK#'): the 1-based position of
    // a group by name (0 when absent), group n's name (empty past the groups), and the
    // sublist of the group named like group n (acquiring the constants list).
    int16_t ConstantGroupPosition(const std::string& name);
    std::string ConstantGroupName(int16_t group) const;
    void* AcquireConstantThemes(int16_t group);

    // Every list freed whatever its users (the structure closes).
    void ReleaseAll();

private:
    struct Cached {
        int32_t uses = 0;
        void* list = nullptr;
        int32_t counter = 0;
    };
    Cached& Slot(ObjectList list) { return fLists[size_t(list)]; }
    const Cached& Slot(ObjectList list) const { return fLists[size_t(list)]; }
    void Build(ObjectList list);
    void ClearIndex(ObjectList list);

    std::array<Cached, kObjectListCount> fLists {};
    std::array<void*, kObjectIndexSize + 1> fTableFields {};
    std::array<void*, kObjectIndexSize + 1> fGroupMembers {};
    std::array<void*, kObjectIndexSize + 1> fConstantThemes {};
    std::array<std::string, kObjectIndexSize + 1> fConstantNames {};
};

// The cache of the open structure (made at start-up, made again at each open).
VObjectsLists& TheObjectsLists();
void ResetObjectsLists();
