// What the designer does on the Explorer's groups and trash pages with the selected
// objects: the states of the item menu, moving objects into a group (by menu or by a
// drop), into the trash and back, a new group, and emptying the trash after asking.
#pragma once

#include "design/explorer/ExplorerGroups.h"

#include <string>
#include <vector>

struct ExplorerMenuStates {
    bool canDelete = true, canOpen = true, outsideModules = true, hasMethodOrForm = false;
};
// Over the selected items: the trash, a trashed item or an unreadable one in a module
// disables everything; more than one item cannot be opened.
ExplorerMenuStates ComputeMenuStates(const std::vector<Object7Q*>& selection);
// Each item the trash accepts moved into it (one that refuses beeps); the number moved.
int32_t DeleteSelection(const std::vector<Object7Q*>& selection);
// Each trashed item restored to the top level; the number restored.
int32_t RestoreSelection(const std::vector<Object7Q*>& selection);
// Each item that the group accepts moved into it; nothing for a target that is no
// group. The number moved.
int32_t DropOnGroup(Object7Q* target, const std::vector<Object7Q*>& selection);
// The move sub-menu's choice: the trash is the same as DeleteSelection.
int32_t MoveSelectionToGroup(Object7QGroup* group, const std::vector<Object7Q*>& selection);
// A group named after 'STR#' 437/23 (made unique), inside `target` when given; null
// when it could not be made.
Object7QGroup* NewGroup(Object7QGroup* target);
// Whether the trash holds a method, a form or a group.
bool TrashHasObjects();
// The question before emptying: 'STR#' 447/2, a line per kind held (methods, forms,
// groups: five spaces, the count, a space, the label), 447/3. Empty when the trash holds
// none of them.
std::string EmptyTrashMessage();
// Asks and empties the trash when accepted; false when nothing was asked or it was refused.
bool ConfirmEmptyTrash();
