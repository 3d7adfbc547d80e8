#include "design/explorer/ExplorerGroupCommands.h"

#include "design/explorer/ExplorerItems.h"
#include "design/explorer/GroupMgr.h"
#include "framework/text/IndexedStrings.h"
#include "support/dialogs/AlertDialogs.h"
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
    int32_t n = 0;
    for (Object7Q* g : *group->ListFor(kItemGroup))
        n += 1 + NestedGroups(static_cast<Object7QGroup*>(g));
    return n;
}

} // namespace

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
    groups->ApplyPendingRefreshes();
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
        if (groups->stopRun)
            break;
        if (!item || !item->Trashed() || item == groups->Trash())
            continue;
        if (groups->RemoveFromGroup(item, false))
            ++restored;
    }
    groups->ApplyPendingRefreshes();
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
        if (!item || item == target || item == groups->Trash() || !item->CanAccept(group))
            continue;
        if (groups->MoveToGroup(item, group, false, false))
            ++moved;
    }
    groups->ApplyPendingRefreshes();
    return moved;
}

int32_t MoveSelectionToGroup(Object7QGroup* group, const std::vector<Object7Q*>& selection)
{
    GroupMgr* groups = TheGroupMgr();
    if (!groups || !group)
        return 0;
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
    if (group && target && target != groups->Trash())
        groups->MoveToGroup(group, target, true, false);
    groups->ApplyPendingRefreshes();
    return group;
}

bool TrashHasObjects()
{
    GroupMgr* groups = TheGroupMgr();
    Object7QTrash* trash = groups ? groups->Trash() : nullptr;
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
    p[0] = uint8_t(std::min<size_t>(message.size(), 255));
    std::memcpy(p + 1, message.data(), p[0]);
    if (!ConfirmDialog(nullptr, p))
        return false;
    groups->EmptyTrash();
    groups->ApplyPendingRefreshes();
    return true;
}
