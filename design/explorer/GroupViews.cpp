// The group manager's side of the lists that show it: the registry of the lists that
// follow every change of the groups, the item behind a line, the changes other parts
// of the system report, and the structure's records written back in one go.
#include "design/explorer/GroupMgr.h"

#include "design/explorer/ExplorerWindow.h"
#include "design/explorer/FormItems.h"
#include "engine/records/RecordImage.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "forms/lists/ListContext.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

Object7Q* GroupMgr::FindLineItem(ListItemHandle line, int16_t kind)
{
    if (!line || !*line)
        return nullptr;
    auto* data = reinterpret_cast<Object7Q*>((*line)->data);
    // IsGroupItem also accepts the trash, which fTrash owns, so the trash's own line finds its
    // item here.
    if (kind == kItemGroup)
        return IsGroupItem(data) ? data : nullptr;
    if (kind != kItemTable && kind != kItemMethod && kind != kItemForm)
        return nullptr;
    // A line's data is compared, never followed, until the model is found to hold it.
    const Object7QList* list = ListOf(kind);
    if (!list || std::find(list->begin(), list->end(), data) == list->end())
        return nullptr;
    return data;
}

Object7Q* GroupMgr::ItemOfLine(ListItemHandle line)
{
    // The line's pointer is looked up under one kind after another and the first list that holds
    // it decides. A null line, or data the model does not hold, fails all four and gives null.
    for (int16_t kind : { kItemGroup, kItemTable, kItemForm, kItemMethod })
        if (Object7Q* item = FindLineItem(line, kind))
            return item;
    return nullptr;
}

void GroupMgr::RegisterGroupsList(ListContext* ctx, std::function<void()> refill, const void* owner)
{
    if (!ctx)
        return;
    // A list already registered keeps its first refill and owner, and the arguments of the second
    // call are dropped. It is still filled again below, directly and not through its refill.
    if (!IsRegistered(ctx))
        fViews.push_back(View { ctx, std::move(refill), owner });
    FillGroupList(ctx);
}

void GroupMgr::SetTrashList(ListContext* ctx, std::function<void()> refill, const void* owner)
{
    // There is one trash view, so the new one replaces the old, and a null ctx simply clears it.
    fTrashView = View { ctx, std::move(refill), owner };
    if (ctx)
        FillTrashList(ctx);
}

void GroupMgr::UnregisterList(ListContext* ctx)
{
    fViews.erase(std::remove_if(fViews.begin(), fViews.end(), [&](const View& v) { return v.ctx == ctx; }), fViews.end());
    if (fTrashView.ctx == ctx)
        fTrashView = View { nullptr, {}, nullptr };
}

void GroupMgr::UnregisterOwner(const void* owner)
{
    // Null is the owner of every list registered without one. Without this return, a null owner
    // would drop all of those together.
    if (!owner)
        return;
    fViews.erase(std::remove_if(fViews.begin(), fViews.end(), [&](const View& v) { return v.owner == owner; }),
                 fViews.end());
    if (fTrashView.owner == owner)
        fTrashView = View { nullptr, {}, nullptr };
}

bool GroupMgr::IsRegistered(const ListContext* ctx) const
{
    // The null test is needed because an unset trash view has a null ctx and would otherwise match
    // a null argument.
    return ctx && (std::any_of(fViews.begin(), fViews.end(), [&](const View& v) { return v.ctx == ctx; }) ||
                   fTrashView.ctx == ctx);
}

void GroupMgr::RefreshViews()
{
    // A copy: a window's refill may register or drop lists.
    std::vector<View> views = fViews;
    if (fTrashView.ctx)
        views.push_back(fTrashView);
    for (const View& v : views) {
        // An earlier refill in this loop may have closed a window whose view is still in the copy,
        // so each list is checked just before it is used.
        if (!IsLiveList(v.ctx))
            continue;
        if (v.refill) {
            v.refill();
            continue;
        }
        // The open state has to be stored in the groups before the fill empties the list, since
        // the new lines are expanded from that state.
        RememberExpandedGroups(v.ctx);
        if (v.ctx == fTrashView.ctx)
            FillTrashList(v.ctx);
        else
            FillGroupList(v.ctx);
    }
}

void GroupMgr::FillTrashList(ListContext* ctx)
{
    if (!ctx || !fTrash)
        return;
    ClearList(ctx);
    // topLevelOnly is false because everything in the trash has the trash as its parent and would
    // be left out otherwise. Items of modules are let in as well.
    for (int16_t kind : { kItemTable, kItemForm, kItemMethod, kItemGroup })
        AppendItemsToList(*fTrash->ListFor(kind), ctx, false, true, &ctx->firstItem, &ctx->lastItem);
}

Object7QGroup* GroupMgr::GroupOfId(int16_t id)
{
    if (id == kTrashGroupId)
        return fTrash.get();
    // The number alone does not decide: the group must also have the '#GRP' container type, so a
    // group of another container with the same number is passed over.
    for (Object7Q* g : *ListOf(kItemGroup))
        if (g->Number() == id && g->GetContainerType() == kGroupRecordType)
            return static_cast<Object7QGroup*>(g);
    return nullptr;
}

void GroupMgr::ApplyGroupChange(const GroupChange& change)
{
    // Null when no group has the id. Codes 1 to 3 then add their item with no target set, so it
    // stays at the top level, code 0 does nothing, and code 4 leaves the new group at the top
    // level.
    Object7QGroup* group = GroupOfId(change.group);
    // The target of a kind set to the change's group for the time of one addition.
    const auto addInto = [&](int16_t kind, const std::function<void()>& add) {
        // The target in force before is put back after the addition, so a reported change does not
        // alter where the next new object of that kind goes.
        Object7QGroup* saved = GetTargetGroup(kind);
        SetTargetGroup(group, kind);
        add();
        SetTargetGroup(saved, kind);
    };
    switch (change.code) {
    case 0: {
        if (!group)
            return;
        // The group's four lists are emptied before its record is read again, so that contents no
        // longer in the record do not linger. DetachAll only clears the parents; the items stay in
        // the manager's own lists.
        for (int16_t kind : { kItemTable, kItemMethod, kItemForm, kItemGroup }) {
            Object7QList* list = group->ListFor(kind);
            DetachAll(*list);
        }
        // What the trash holds is read back trashed.
        group->LoadContents(group == fTrash.get());
        if (group == fTrash.get())
            MarkKindChangedAll();
        break;
    }
    case 1: addInto(kItemMethod, [&] { AddMethodItem(change.value1, change.value2); }); break;
    case 2: addInto(kItemForm, [&] { AddFormItem(change.value1, change.value2); }); break;
    case 3: addInto(kItemTable, [&] { AddTableItem(change.value1); }); break;
    case 4: {
        StructureFileScope structure;
        const int16_t id = int16_t(change.value1);
        // Nothing is made for the trash's id, for an id the model already has, or for one without
        // a record. Returning here also skips the refreshes below.
        if (id == kTrashGroupId || GroupOfId(id) || !PseudoGet1Resource(kGroupRecordType, id))
            return;
        uint8_t name[256] = {};
        PseudoGetResName(kGroupRecordType, id, name);
        auto* made = new Object7QGroup(id, name);
        // The manager owns the group from here on. It joins the model before its contents are
        // loaded and before it is moved.
        AddItem(made);
        made->LoadContents(false);
        // The new group stays at the top level when the change names no group, names the trash, or
        // names one that CanAccept refuses.
        if (group && group != fTrash.get() && made->CanAccept(group))
            MoveToGroup(made, group, false, false);
        break;
    }
    case 5: methodsChanged = true; break;
    case 6: MarkFieldsChanged(change.value1); break;
    case 7: NoteTableChanged(change.value1); break;
    default: return;
    }
    RefreshViews();
    // Codes 5 to 7 only raise flags, and ApplyPendingRefreshes acts on them and rebuilds the
    // method editors' lists too. The codes below 5 change the groups directly, so only the
    // editors' lists are left to refresh.
    if (change.code >= 5)
        ApplyPendingRefreshes();
    else
        RefreshMethodEditorLists();
    // The open Explorer shows what changed, its trash indicator included.
    RefreshExplorerLists();
}

void GroupMgr::MarkKindChangedAll() { methodsChanged = formsChanged = formListsChanged = tablesChanged = true; }

void GroupMgr::FlushStructureResources()
{
    StructureFileScope structure;
    const int16_t file = PseudoCurResFile();
    Handle prefs = PseudoGet1Resource("PR7Q"_os, 0);
    // The table count is the first two bytes of the 'PR7Q' resource. It stays 0 when the resource
    // is missing or shorter than that, and the loop then marks nothing.
    int16_t count = 0;
    if (prefs && *prefs && TbHandleGetSize(prefs) >= 2)
        std::memcpy(&count, *prefs, 2);
    // Each table's field records, its subtables' with them, marked changed.
    for (int16_t t = 1; t <= count; ++t)
        if (TableEntryOf(t))
            SaveFieldTable(t);
    // The file is written once, after all the tables are marked, and not once per table.
    if (file > 0)
        PseudoUpdateResFile(file);
}

namespace {

ListItemHandle AppendItemLine(ListContext* ctx, Object7Q* item, int16_t* counter, intptr_t value, ListItemHandle* first,
                              ListItemHandle* last)
{
    uint8_t name[256] = {};
    if (const uint8_t* stored = item->GetStoredName())
        std::memcpy(name, stored, size_t(stored[0]) + 1);
    else
        item->GetName(name, false);
    const int16_t number = *counter < INT16_MAX ? ++*counter : *counter;
    ListItemHandle h = AppendListItem(ctx, name, number, 0, value, nullptr, 1, 0, 0, first, last);
    if (h)
        (*h)->iconId = item->GetIconId();
    return h;
}

void HangSublist(ListItemHandle line, ListItemHandle first)
{
    // The sublist was built as a loose chain, so it takes both links: the line points to the first
    // entry and each entry points back to the line.
    if (!line || !first)
        return;
    (*line)->sublist = first;
    for (ListItemHandle s = first; s; s = (*s)->next)
        (*s)->parent = line;
}

} // namespace

void GroupMgr::AppendTableLines(const Object7QList& items, ListContext* ctx, int16_t* counter, bool skipTrashed,
                                ListItemHandle* first, ListItemHandle* last)
{
    for (Object7Q* item : items) {
        if (skipTrashed && item->Trashed())
            continue;
        // Index() counts from 0 and table numbers from 1, so index 0 gives table 1.
        const int16_t table = int16_t(static_cast<Object7QTable*>(item)->Index() + 1);
        ListItemHandle h = AppendItemLine(ctx, item, counter, table, first, last);
        const TableEntry* entry = TableEntryOf(table);
        if (!h || !entry)
            continue;
        // The table's fields below it, each with its field number as reference.
        ListItemHandle subFirst = nullptr, subLast = nullptr;
        // Field lines are numbered by field and leave the shared counter alone. The third field of
        // table 2 has number 3, value 2 and reference 3.
        for (int16_t f = 1; f <= FieldArrayCount(entry->fieldArray); ++f) {
            const uint8_t* d = FieldDescriptorAt(entry->fieldArray, f);
            if (!d)
                continue;
            Str255 name = {};
            // The stored length byte is capped at 31, so a damaged length of 200 still copies only
            // 31 characters.
            name[0] = std::min<uint8_t>(d[kFdName], 31);
            std::memcpy(name + 1, d + kFdName + 1, name[0]);
            if (ListItemHandle fh = AppendListItem(ctx, name, f, 0, table, nullptr, 1, 0, 0, &subFirst, &subLast))
                (*fh)->ref = f;
        }
        HangSublist(h, subFirst);
    }
}

void GroupMgr::AppendPlainLines(const Object7QList& items, ListContext* ctx, int16_t* counter, bool skipTrashed,
                                ListItemHandle* first, ListItemHandle* last)
{
    for (Object7Q* item : items)
        if (!skipTrashed || !item->Trashed())
            AppendItemLine(ctx, item, counter, item->Number(), first, last);
}

void GroupMgr::AppendFormLines(const Object7QList& items, ListContext* ctx, int16_t* counter, bool skipTrashed,
                               ListItemHandle* first, ListItemHandle* last)
{
    for (Object7Q* item : items) {
        if (skipTrashed && item->Trashed())
            continue;
        const auto* form = static_cast<Object7QForm*>(item);
        if (ListItemHandle h = AppendItemLine(ctx, item, counter, form->TableIndex() + 1, first, last))
            (*h)->ref = form->Number();
    }
}

void GroupMgr::AppendGroupLines(const Object7QList& items, ListContext* ctx, int16_t* counter, bool skipTrashed,
                                ListItemHandle* first, ListItemHandle* last, int depth)
{
    // A group is attached once and never inside what it holds; the bound is for a
    // damaged model all the same.
    if (depth > 32)
        return;
    for (Object7Q* item : items) {
        if (item->IsInModule() || (skipTrashed && item->Trashed()))
            continue;
        auto* group = static_cast<Object7QGroup*>(item);
        ListItemHandle h = AppendItemLine(ctx, item, counter, item->Number(), first, last);
        if (!h)
            continue;
        // The group's own line is numbered before its contents. Starting from a counter of 0, a
        // group holding one table and one form takes 1, 2 and 3, and the next group takes 4.
        ListItemHandle subFirst = nullptr, subLast = nullptr;
        AppendTableLines(*group->ListFor(kItemTable), ctx, counter, skipTrashed, &subFirst, &subLast);
        AppendFormLines(*group->ListFor(kItemForm), ctx, counter, skipTrashed, &subFirst, &subLast);
        AppendPlainLines(*group->ListFor(kItemMethod), ctx, counter, skipTrashed, &subFirst, &subLast);
        AppendGroupLines(*group->ListFor(kItemGroup), ctx, counter, skipTrashed, &subFirst, &subLast, depth + 1);
        HangSublist(h, subFirst);
    }
}

void GroupMgr::FillAllObjects(ListContext* ctx, int16_t* counter)
{
    if (!ctx || !counter)
        return;
    AppendTableLines(*ListOf(kItemTable), ctx, counter, true, &ctx->firstItem, &ctx->lastItem);
    AppendFormLines(*ListOf(kItemForm), ctx, counter, true, &ctx->firstItem, &ctx->lastItem);
    AppendPlainLines(*ListOf(kItemMethod), ctx, counter, true, &ctx->firstItem, &ctx->lastItem);
    Object7QList tops;
    // Only groups without a parent start here, since AppendGroupLines reaches the nested ones
    // itself. An object in a group gets a second line there, with a number of its own, besides the
    // one in the flat lists above.
    for (Object7Q* g : *ListOf(kItemGroup))
        if (!g->Parent() && !g->IsHidden())
            tops.push_back(g);
    AppendGroupLines(tops, ctx, counter, true, &ctx->firstItem, &ctx->lastItem);
}
