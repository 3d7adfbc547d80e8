// The deferred refresh of the lists that show the structure: editors and the engine's
// notices set the group manager's change flags, and the lists in use are rebuilt once,
// in an order where each list finds what it reads already up to date.
#include "design/explorer/GroupMgr.h"

#include "design/explorer/DesignServices.h"
#include "design/explorer/ObjectsLists.h"
#include "design/methodeditor/MethodEditorWindow.h"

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
