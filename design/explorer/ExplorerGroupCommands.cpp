/*
 * Carries out the item commands of the Explorer's groups and trash pages. A menu function builds
 * the pop-up, tracks it, splits the result into menu id and item, and passes the selection to a
 * move, restore or delete function; what is left for the window goes back in an
 * ExplorerMenuResult. Nothing is kept here between calls: the trash and the stopRun flag belong to
 * the group manager. A move of a selection begins with StartRun and ends with
 * ApplyPendingRefreshes, then RefreshViews.
 */
#include "design/explorer/ExplorerGroupCommands.h"

#include "design/explorer/ExplorerItems.h"
#include "design/explorer/GroupMgr.h"
#include "framework/text/IndexedStrings.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

std::string Text(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::string Indexed(int16_t list, int16_t item)
{
    Str255 s = { 0 };
    GetIndexedString(s, list, item);
    return Text(s);
}

// The groups inside a group, at any depth.
int32_t NestedGroups(Object7QGroup* group)
{
    // Each direct sub-group adds one plus its own total: a group holding A, where A holds B, gives
    // 2.
    int32_t n = 0;
    for (Object7Q* g : *group->ListFor(kItemGroup))
        n += 1 + NestedGroups(static_cast<Object7QGroup*>(g));
    return n;
}

} // namespace

// The first three flags start true and can only be switched off, so one item that forbids a
// command forbids it for the whole selection; hasMethodOrForm works the other way. An empty
// selection leaves the defaults.
ExplorerMenuStates ComputeMenuStates(const std::vector<Object7Q*>& selection)
{
    ExplorerMenuStates s;
    GroupMgr* groups = TheGroupMgr();
    for (Object7Q* item : selection) {
        if (!item)
            continue;
        if ((groups && item == groups->Trash()) || item->Trashed() || (item->IsInModule() && !item->IsReadable())) {
            s.canOpen = s.canDelete = s.outsideModules = false;
            break;
        }
        if (selection.size() > 1)
            s.canOpen = false;
        s.canOpen = s.canOpen && item->IsReadable();
        s.canDelete = s.canDelete && item->CanDelete();
        if (item->IsInModule())
            s.outsideModules = false;
        if (item->GetKindCode() == kItemMethod || item->GetKindCode() == kItemForm)
            s.hasMethodOrForm = true;
        // With both off, no later item can turn them on again. The other two flags then describe
        // just the items reached so far.
        if (!s.canOpen && !s.canDelete)
            break;
    }
    return s;
}

int32_t DeleteSelection(const std::vector<Object7Q*>& selection)
{
    GroupMgr* groups = TheGroupMgr();
    if (!groups || !groups->Trash())
        return 0;
    groups->StartRun();
    int32_t moved = 0;
    for (Object7Q* item : selection) {
        if (groups->stopRun)
            break;
        if (!item || item->Trashed() || item == groups->Trash())
            continue;
        // MoveToGroup beeps for an object that refuses.
        if (groups->MoveToGroup(item, groups->Trash(), false, false))
            ++moved;
    }
    // Reached after a stop too, because the items moved before it still need their refreshes.
    groups->ApplyPendingRefreshes();
    groups->RefreshViews();
    return moved;
}

int32_t RestoreSelection(const std::vector<Object7Q*>& selection)
{
    GroupMgr* groups = TheGroupMgr();
    if (!groups)
        return 0;
    groups->StartRun();
    int32_t restored = 0;
    for (Object7Q* item : selection) {
        // Object7QGroup::SetTrashed raises this flag when its question about a taken name is
        // answered with 2. Items restored before that stay restored.
        if (groups->stopRun)
            break;
        if (!item || !item->Trashed() || item == groups->Trash())
            continue;
        if (groups->RemoveFromGroup(item, false))
            ++restored;
    }
    groups->ApplyPendingRefreshes();
    groups->RefreshViews();
    return restored;
}

int32_t DropOnGroup(Object7Q* target, const std::vector<Object7Q*>& selection)
{
    GroupMgr* groups = TheGroupMgr();
    if (!groups || !target || target->GetKindCode() != kItemGroup || target == groups->Trash())
        return 0;
    auto* group = static_cast<Object7QGroup*>(target);
    groups->StartRun();
    int32_t moved = 0;
    for (Object7Q* item : selection) {
        if (groups->stopRun)
            break;
        // The item is asked about the destination, not the other way round. A group refuses
        // itself, its present parent and any group inside it.
        if (!item || item == target || item == groups->Trash() || !item->CanAccept(group))
            continue;
        if (groups->MoveToGroup(item, group, false, false))
            ++moved;
    }
    groups->ApplyPendingRefreshes();
    groups->RefreshViews();
    return moved;
}

int32_t MoveSelectionToGroup(Object7QGroup* group, const std::vector<Object7Q*>& selection)
{
    GroupMgr* groups = TheGroupMgr();
    if (!groups || !group)
        return 0;
    // The trash has to be caught first, since DropOnGroup answers 0 for it.
    if (group == groups->Trash())
        return DeleteSelection(selection);
    return DropOnGroup(group, selection);
}

Object7QGroup* NewGroup(Object7QGroup* target)
{
    GroupMgr* groups = TheGroupMgr();
    if (!groups)
        return nullptr;
    Str255 name = { 0 };
    KindLabel(kItemGroup, name, true);
    Object7QGroup* group = groups->CreateGroup(name);
    // With no target, or with the trash as target, the new group stays where CreateGroup put it.
    if (group && target && target != groups->Trash())
        groups->MoveToGroup(group, target, true, false);
    groups->ApplyPendingRefreshes();
    groups->RefreshViews();
    return group;
}

bool RenameFromList(Object7Q* item, ConstStringPtr text)
{
    GroupMgr* groups = TheGroupMgr();
    if (!groups || !item || !text || item->Trashed())
        return false;
    // The cut to 31 comes before the trimming, so leading spaces count against the limit. For two
    // spaces, Ab and one more space, first ends at 3 and last at 4, which gives length 2.
    int first = 1, last = std::min<int>(text[0], 31);
    while (first <= last && text[first] == ' ')
        ++first;
    while (last >= first && text[last] == ' ')
        --last;
    if (last < first)
        return false;
    uint8_t name[256] = {};
    name[0] = uint8_t(last - first + 1);
    std::memcpy(name + 1, text + first, name[0]);
    // The stored name is preferred for the comparison, since GetName may give another text, as
    // Object7QTrash does with its label.
    uint8_t current[256] = {};
    if (const uint8_t* stored = item->GetStoredName())
        std::memcpy(current, stored, size_t(stored[0]) + 1);
    else
        item->GetName(current, false);
    // Bytes are compared, so a change of case alone still counts as a rename.
    if (current[0] == name[0] && std::memcmp(current + 1, name + 1, name[0]) == 0)
        return false;
    if (!groups->RenameItem(item, name))
        return false;
    groups->ApplyPendingRefreshes();
    return true;
}

bool TrashHasObjects()
{
    GroupMgr* groups = TheGroupMgr();
    Object7QTrash* trash = groups ? groups->Trash() : nullptr;
    // CountOfKind looks through sub-groups as well. For groups the direct list is enough, because
    // a nested group needs a direct one above it. Tables alone do not count.
    return trash && (trash->CountOfKind(kItemMethod) > 0 || trash->CountOfKind(kItemForm) > 0 ||
                     !trash->ListFor(kItemGroup)->empty());
}

std::string EmptyTrashMessage()
{
    GroupMgr* groups = TheGroupMgr();
    Object7QTrash* trash = groups ? groups->Trash() : nullptr;
    if (!trash)
        return {};
    const int32_t counts[3] = { trash->CountOfKind(kItemMethod), trash->CountOfKind(kItemForm), NestedGroups(trash) };
    const int16_t kinds[3] = { kItemMethod, kItemForm, kItemGroup };
    if (counts[0] == 0 && counts[1] == 0 && counts[2] == 0)
        return {};
    std::string message = Indexed(kTrashQuestionList, 2) + "\r";
    for (int i = 0; i < 3; ++i) {
        if (counts[i] == 0)
            continue;
        Str255 label = { 0 };
        KindLabel(kinds[i], label, counts[i] == 1);
        message += "     " + std::to_string(counts[i]) + " " + Text(label) + "\r";
    }
    return message + Indexed(kTrashQuestionList, 3);
}

bool ConfirmEmptyTrash()
{
    const std::string message = EmptyTrashMessage();
    GroupMgr* groups = TheGroupMgr();
    if (message.empty() || !groups)
        return false;
    Str255 p = { 0 };
    // The length byte holds at most 255, so a longer message is cut there.
    p[0] = uint8_t(std::min<size_t>(message.size(), 255));
    std::memcpy(p + 1, message.data(), p[0]);
    if (!ConfirmDialog(nullptr, p))
        return false;
    groups->EmptyTrash();
    groups->ApplyPendingRefreshes();
    groups->RefreshViews();
    return true;
}

namespace {

// The id of kExplorerNewMenu is passed over even when that menu is not installed yet, because
// GroupsPageMenu shows both sub-menus and tells them apart by id. kExplorerItemMenu, 431, lies
// outside the range searched.
int16_t FirstFreeMenuId()
{
    // A sub-menu's id is kept in its item's mark byte.
    for (int16_t id = 1; id < 256; ++id)
        if (id != kExplorerNewMenu && !TbMenuFindById(id) && !TbMenuFindSubmenu(id))
            return id;
    return 0;
}

// Fills the caller's buffer and returns it, so the call can stand as an argument. The text lasts
// until the same buffer is filled again.
Str255& PascalOf(const std::string& text, Str255& out)
{
    out[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(out + 1, text.data(), out[0]);
    return out;
}

void SetEnabled(TbMenu* menu, int16_t item, bool on)
{
    if (on)
        TbMenuItemEnable(menu, item);
    else
        TbMenuItemDisable(menu, item);
}

// The move sub-menu: "out of any group", then the groups as the group manager lists
// them for a menu (the trash last). Whether any group takes the clicked item.
TbMenu* MakeMoveMenu(Object7Q* clicked, bool* anyAccepts)
{
    *anyAccepts = false;
    GroupMgr* groups = TheGroupMgr();
    const int16_t id = FirstFreeMenuId();
    Str255 title = { 0 };
    TbMenu* menu = id && groups ? TbMenuNew(id, title) : nullptr;
    if (!menu)
        return nullptr;
    Str255 text = { 0 };
    TbMenuAppend(menu, PascalOf(" ", text));
    TbMenuItemSetText(menu, 1, PascalOf(Indexed(kTrashQuestionList, 4), text));
    SetEnabled(menu, 1, clicked && clicked->Parent() != nullptr);
    *anyAccepts = groups->FillGroupMenu(menu, clicked, false);
    // On the background there is no object to move, so the groups from item 2 on are disabled;
    // item 1 already is.
    if (!clicked)
        for (int16_t i = 2; i <= TbMenuItemCount(menu); ++i)
            TbMenuItemDisable(menu, i);
    return menu;
}

ExplorerMenuResult TrashOnlyMenu(TbPoint where)
{
    ExplorerMenuResult result;
    Str255 title = { 0 }, text = { 0 };
    const int16_t id = FirstFreeMenuId();
    TbMenu* menu = id ? TbMenuNew(id, title) : nullptr;
    if (!menu)
        return result;
    TbMenuAppend(menu, PascalOf(" ", text));
    TbMenuItemSetText(menu, 1, PascalOf(Indexed(kTrashQuestionList, 5), text));
    SetEnabled(menu, 1, TrashHasObjects());
    const int32_t chosen = TbMenuPopUpTrack(menu, where.v, where.h, 1);
    TbMenuDispose(menu);
    // The item is reported even when the question is refused; choice then stays None.
    result.item = int16_t(chosen & 0xFFFF);
    if (result.item == 1 && ConfirmEmptyTrash())
        result.choice = ExplorerMenuChoice::Done;
    return result;
}

// A choice of the move sub-menu: item 1 out of any group, another the group there.
ExplorerMenuResult MoveChoice(int16_t item, const std::vector<Object7Q*>& selection)
{
    ExplorerMenuResult result;
    GroupMgr* groups = TheGroupMgr();
    if (!groups)
        return result;
    // Item 1 stands apart, so a group's position is one less than its item number: item 4 asks for
    // position 3. Item 0, nothing chosen, falls to the last branch.
    if (item == 1) {
        groups->StartRun();
        for (Object7Q* o : selection)
            if (o && o != groups->Trash())
                groups->RemoveFromGroup(o, false);
    } else if (Object7QGroup* group = item >= 2 ? groups->GroupAtMenuPosition(int16_t(item - 1), false) : nullptr) {
        if (group == groups->Trash()) {
            DeleteSelection(selection);
        } else {
            groups->StartRun();
            for (Object7Q* o : selection)
                if (o && o != groups->Trash() && o != group && o->CanAccept(group))
                    groups->MoveToGroup(o, group, false, false);
        }
    } else {
        return result;
    }
    groups->ApplyPendingRefreshes();
    groups->RefreshViews();
    result.choice = ExplorerMenuChoice::Done;
    return result;
}

} // namespace

int16_t ExplorerMoveMenuId() { return FirstFreeMenuId(); }

ExplorerMenuResult GroupsPageMenu(Object7Q* clicked, const std::vector<Object7Q*>& selection, TbPoint where)
{
    ExplorerMenuResult result;
    GroupMgr* groups = TheGroupMgr();
    if (!groups)
        return result;
    if (clicked && clicked->IsInModule() && !clicked->IsReadable())
        return result;
    if (clicked && clicked == groups->Trash())
        return TrashOnlyMenu(where);
    TbMenu* items = TbMenuGetResource(kExplorerItemMenu);
    TbMenu* fresh = TbMenuGetResource(kExplorerNewMenu);
    if (!items || !fresh) {
        if (items)
            TbMenuDispose(items);
        if (fresh)
            TbMenuDispose(fresh);
        return result;
    }
    bool anyAccepts = false;
    TbMenu* move = MakeMoveMenu(clicked, &anyAccepts);
    if (move) {
        // A sub-menu is tied to its item by the key, which says that there is one, and the mark,
        // which holds its id. The mark is a single byte, so the id must stay below 256.
        TbMenuInsertSubmenu(move);
        TbMenuItemSetKey(items, 1, kTbMenuKeySubmenu);
        TbMenuItemSetMark(items, 1, uint8_t(move->id));
    }
    TbMenuInsertSubmenu(fresh);
    TbMenuItemSetKey(items, 2, kTbMenuKeySubmenu);
    TbMenuItemSetMark(items, 2, uint8_t(kExplorerNewMenu));
    // Without a selection the clicked item stands in for it. The move and the delete below repeat
    // this substitution, so the states shown fit what the commands act on.
    const ExplorerMenuStates states = ComputeMenuStates(selection.empty() && clicked ? std::vector<Object7Q*> { clicked } : selection);
    if (clicked) {
        SetEnabled(items, 1, (anyAccepts || clicked->Parent() != nullptr) && !clicked->IsInModule());
        SetEnabled(items, 2, !clicked->Trashed() && states.outsideModules);
        SetEnabled(items, 3, states.canOpen);
        SetEnabled(items, 4, states.canDelete);
        // The item's own commands are counted from item 5, after the four fixed ones: item 5 comes
        // back as command 0 and item 7 as command 2.
        clicked->BuildContextMenu(items);
    } else {
        SetEnabled(items, 1, false);
        SetEnabled(items, 2, true);
        SetEnabled(items, 3, false);
        SetEnabled(items, 4, false);
    }
    const int32_t chosen = TbMenuPopUpTrack(items, where.v, where.h, 1);
    // The high word is the menu id and the low word the item: New table comes back as 0x00810002,
    // menu 129 and item 2. Zero matches none of the branches below.
    const int16_t menuId = int16_t(chosen >> 16), item = int16_t(chosen & 0xFFFF);
    if (move && menuId == move->id) {
        result = MoveChoice(item, selection.empty() && clicked ? std::vector<Object7Q*> { clicked } : selection);
    } else if (menuId == kExplorerNewMenu && item >= 1 && item <= 4) {
        // The order must match the items of kExplorerNewMenu, since the item number less one is
        // the index: item 3 gives kItemForm.
        const int16_t kinds[4] = { kItemGroup, kItemTable, kItemForm, kItemMethod };
        groups->SetTargetGroup(clicked, kinds[item - 1]);
        Object7QGroup* target = groups->GetTargetGroup(kinds[item - 1]);
        if (item == 1) {
            result.group = NewGroup(target);
            result.choice = ExplorerMenuChoice::NewGroup;
        } else {
            result.group = target;
            result.choice = item == 2 ? ExplorerMenuChoice::NewTable
                                      : item == 3 ? ExplorerMenuChoice::NewForm : ExplorerMenuChoice::NewMethod;
        }
    } else if (menuId == kExplorerItemMenu) {
        if (item == 3)
            result.choice = ExplorerMenuChoice::Open;
        else if (item == 4) {
            DeleteSelection(selection.empty() && clicked ? std::vector<Object7Q*> { clicked } : selection);
            result.choice = ExplorerMenuChoice::Done;
        } else if (item >= 5 && clicked) {
            result.choice = ExplorerMenuChoice::ItemCommand;
            result.command = int16_t(item - 5);
        }
    }
    // Released after the branches, which still read move->id. The pointer is null when no move
    // menu could be made.
    if (move)
        TbMenuDispose(move);
    TbMenuDispose(items);
    TbMenuDispose(fresh);
    return result;
}

ExplorerMenuResult TrashPageMenu(Object7Q* clicked, const std::vector<Object7Q*>& selection, TbPoint where)
{
    GroupMgr* groups = TheGroupMgr();
    if (!groups)
        return {};
    if (!clicked || clicked == groups->Trash())
        return TrashOnlyMenu(where);
    TbMenu* items = TbMenuGetResource(kExplorerItemMenu);
    if (!items)
        return {};
    bool anyAccepts = false;
    TbMenu* move = MakeMoveMenu(clicked, &anyAccepts);
    ExplorerMenuResult result;
    if (move) {
        TbMenuInsertSubmenu(move);
        TbMenuItemSetKey(items, 1, kTbMenuKeySubmenu);
        TbMenuItemSetMark(items, 1, uint8_t(move->id));
        // Every trashed object lies in a group: the trash.
        TbMenuItemEnable(move, 1);
    }
    // New, open and delete stay in the menu but disabled, so the New sub-menu is not loaded here.
    for (int16_t i = 2; i <= 4; ++i)
        TbMenuItemDisable(items, i);
    const int32_t chosen = TbMenuPopUpTrack(items, where.v, where.h, 1);
    if (move && int16_t(chosen >> 16) == move->id) {
        const int16_t item = int16_t(chosen & 0xFFFF);
        const std::vector<Object7Q*> picked = selection.empty() ? std::vector<Object7Q*> { clicked } : selection;
        if (item == 1) {
            RestoreSelection(picked);
            result.choice = ExplorerMenuChoice::Done;
        } else if (Object7QGroup* group = item >= 2 ? groups->GroupAtMenuPosition(int16_t(item - 1), false) : nullptr;
                   group && group != groups->Trash()) {
            // The trash was ruled out as a destination just above, because the objects are already
            // in it.
            groups->StartRun();
            for (Object7Q* o : picked)
                if (o && o != groups->Trash())
                    groups->MoveToGroup(o, group, false, false);
            groups->ApplyPendingRefreshes();
            groups->RefreshViews();
            result.choice = ExplorerMenuChoice::Done;
        }
    }
    if (move)
        TbMenuDispose(move);
    TbMenuDispose(items);
    return result;
}
