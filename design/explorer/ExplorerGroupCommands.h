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
// A line edited in place names its item: the text cut to 31 characters and trimmed of
// spaces, the item renamed as its kind is (`GroupMgr::RenameItem`, which tells a name
// it refuses), then the pending refreshes applied. False when nothing was renamed (an
// empty or unchanged name, a trashed item or a refused one).
bool RenameFromList(Object7Q* item, ConstStringPtr text);
// Whether the trash holds a method, a form or a group.
bool TrashHasObjects();
// The question before emptying: 'STR#' 447/2, a line per kind held (methods, forms,
// groups: five spaces, the count, a space, the label), 447/3. Empty when the trash holds
// none of them.
std::string EmptyTrashMessage();
// Asks and empties the trash when accepted; false when nothing was asked or it was refused.
bool ConfirmEmptyTrash();

// What a context menu's choice asks of the window (the rest the menu does itself).
enum class ExplorerMenuChoice {
    None,
    Done,      // objects moved, deleted, restored or the trash emptied
    Open,      // the clicked item opened
    NewGroup,  // the new group made (ChoiceGroup)
    NewTable,
    NewForm,
    NewMethod,
    ItemCommand, // the clicked item's own command (ChoiceCommand)
};
struct ExplorerMenuResult {
    ExplorerMenuChoice choice = ExplorerMenuChoice::None;
    Object7QGroup* group = nullptr;
    int16_t command = 0;
    // The item chosen in the trash button's pop-up (0: none).
    int16_t item = 0;
};
// 'MENU' 431 (move to group, new, open, delete) and 129 (new group, table, form,
// method); the move sub-menu is made each time with the first free menu id.
inline constexpr int16_t kExplorerItemMenu = 431;
inline constexpr int16_t kExplorerNewMenu = 129;
// The forms page's new-form menu: 1 the form wizard, 2 an empty form.
inline constexpr int16_t kExplorerNewFormMenu = 565;
// The methods page's new-method menu: 1 a project method, 2 the web service wizard.
inline constexpr int16_t kExplorerNewMethodMenu = 566;
// The id the move sub-menu takes when a menu is shown now.
int16_t ExplorerMoveMenuId();
// The context menu of the groups page at a global point for the clicked item (null: the
// list's background); the trash's menu offers only emptying it.
ExplorerMenuResult GroupsPageMenu(Object7Q* clicked, const std::vector<Object7Q*>& selection, TbPoint where);
// The trash page's: with an item the move sub-menu (out of any group restores), without
// one emptying the trash.
ExplorerMenuResult TrashPageMenu(Object7Q* clicked, const std::vector<Object7Q*>& selection, TbPoint where);
