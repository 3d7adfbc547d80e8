// The deferred refresh of the lists that show the structure: editors and the engine's
// notices set the group manager's change flags, and the lists in use are rebuilt once,
// in an order where each list finds what it reads already up to date.
#include "design/explorer/GroupMgr.h"

#include "design/explorer/DesignServices.h"
#include "design/explorer/ObjectsLists.h"
#include "design/methodeditor/MethodEditorWindow.h"

#include <algorithm>

void GroupMgr::NoteTableChanged(int32_t)
{
    tableDataChanged = tablesChanged = formsChanged = true;
}

void GroupMgr::MarkFieldsChanged(int32_t) { formsChanged = true; }

std::vector<int16_t> GroupMgr::ApplyPendingRefreshes()
{
    std::vector<int16_t> rebuilt;
    VObjectsLists& lists = TheObjectsLists();
    const struct {
        bool* flag;
        ObjectList list;
    } kOrder[] = {
        { &methodsChanged, ObjectList::Methods },
        { &formListsChanged, ObjectList::TableForms2 },
        { &tablesChanged, ObjectList::TableFields },
        { &formsChanged, ObjectList::TableForms },
    };
    for (const auto& step : kOrder) {
        if (!*step.flag)
            continue;
        *step.flag = false;
        rebuilt.push_back(int16_t(step.list));
        if (lists.InUse(step.list))
            lists.Rebuild(step.list, true);
    }
    if (tableDataChanged) {
        tableDataChanged = false;
        if (TheDesignServices().RefreshStructureWindow)
            TheDesignServices().RefreshStructureWindow();
    }
    if (lists.InUse(ObjectList::Groups))
        lists.GroupsChanged();
    RefreshMethodEditorLists();
    return rebuilt;
}

namespace {

int TargetSlot(int16_t kind)
{
    switch (kind) {
    case kItemTable: return 0;
    case kItemMethod: return 1;
    case kItemForm: return 2;
    default: return 3;
    }
}

} // namespace

void GroupMgr::SetTargetGroup(Object7Q* item, int16_t kind)
{
    Object7Q* group = item && item->GetKindCode() == kItemGroup ? item : item ? item->Parent() : nullptr;
    // New objects never go into the trash.
    if (group == fTrash.get())
        group = nullptr;
    fTargets[TargetSlot(kind)] = static_cast<Object7QGroup*>(group);
    if (kind == kItemMethod)
        newMethodGroup = group ? group->Number() : 0;
}

Object7QGroup* GroupMgr::GetTargetGroup(int16_t kind) const
{
    Object7QGroup* group = fTargets[TargetSlot(kind)];
    // A group deleted since is no target.
    if (group) {
        bool listed = false;
        for (const KindList& l : fLists)
            if (l.kind == kItemGroup)
                listed = std::find(l.items.begin(), l.items.end(), group) != l.items.end();
        if (!listed)
            return nullptr;
    }
    return group;
}
