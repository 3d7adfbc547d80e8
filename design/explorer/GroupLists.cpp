// The group manager's items shown in a list of the list engine: one line per item
// with its name, icon and mark, a group's line holding what the group holds, and the
// groups' expanded lines remembered across a refill in the items' list-state bit.
#include "design/explorer/GroupMgr.h"

#include "design/explorer/ExplorerWindow.h"
#include "forms/lists/ListContext.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Menus.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// The string list with the marks; an item's entry in it comes from ExplorerFormMarkItem, where
// zero means the item has no mark.
constexpr int16_t kFormMarkList = 19;
constexpr int16_t kTrashQuestions = 447, kOutOfAnyGroupItem = 4;
// One bit of an item's list state. RememberExpandedGroups writes it from the lines on screen, and
// both fill routines read it back to expand the new lines.
constexpr uint8_t kListStateExpanded = 1;

// Every line of the tree under `first`, sub-lists included.
void ForEachLine(ListItemHandle first, const std::function<void(ListItemHandle)>& f)
{
    for (ListItemHandle h = first; h; h = (*h)->next) {
        f(h);
        // A line comes before its own sub-list, and a line without one ends the recursion because
        // a null handle gives the loop nothing to do.
        ForEachLine(SublistOf(h), f);
    }
}

} // namespace

// Fills two parallel vectors: the text at a position belongs to the group at the same position.
// Entry 0 stands for no group and holds a null pointer. The result is the 1-based position of the
// kind's target group, or 1 when there is no target or it is not listed.
int16_t GroupMgr::FillGroupPopup(std::vector<std::string>& lines, std::vector<Object7QGroup*>& groups, int16_t kind)
{
    Str255 first = { 0 };
    GetIndexedString(first, kTrashQuestions, kOutOfAnyGroupItem);
    lines.assign(1, std::string(reinterpret_cast<const char*>(first + 1), first[0]));
    groups.assign(1, nullptr);
    const Object7QGroup* target = GetTargetGroup(kind);
    int16_t chosen = 1;
    std::function<void(Object7QGroup*, int)> add = [&](Object7QGroup* group, int depth) {
        // A group that fails this test is skipped together with everything under it, since the
        // walk down happens further on.
        const uint8_t* name = group->GetStoredName();
        if (!name || group->IsInModule() || group->IsHidden() || depth > 32)
            return;
        // Three spaces per level, so a group at depth 2 is indented by six.
        lines.push_back(std::string(size_t(depth) * 3, ' ') + std::string(reinterpret_cast<const char*>(name + 1), name[0]));
        groups.push_back(group);
        // Taken after the push, so the size is already the 1-based position: the first group added
        // makes two lines and gives 2.
        if (group == target)
            chosen = int16_t(std::min<size_t>(lines.size(), 32767));
        if (Object7QList* subs = group->ListFor(kItemGroup))
            for (Object7Q* sub : *subs)
                add(static_cast<Object7QGroup*>(sub), depth + 1);
    };
    if (Object7QList* all = ListOf(kItemGroup))
        for (Object7Q* item : *all)
            if (!item->Parent() && item != fTrash.get())
                add(static_cast<Object7QGroup*>(item), 0);
    return chosen;
}

// Compares the pointer only and never reads through it, so a caller can ask about a value that may
// not be an item at all. It walks fLists itself because ListOf could add a missing list, which a
// const method may not do.
bool GroupMgr::IsGroupItem(const Object7Q* item) const
{
    if (!item)
        return false;
    if (item == fTrash.get())
        return true;
    for (const KindList& l : fLists)
        if (l.kind == kItemGroup)
            return std::find(l.items.begin(), l.items.end(), item) != l.items.end();
    return false;
}

// Adds one line per accepted item to the chain given by first and last, and calls itself for what
// a group holds. The result counts the lines of this level only, not those in sub-lists.
int32_t GroupMgr::AppendItemsToList(const Object7QList& items, ListContext* ctx, bool topLevelOnly,
                                    bool withModuleItems, ListItemHandle* first, ListItemHandle* last)
{
    if (!ctx)
        return 0;
    int32_t count = 0;
    for (Object7Q* item : items) {
        // With topLevelOnly an item that has a parent is left out, because it shows up under its
        // group's line instead. The nested calls below pass false, or they would drop the very
        // items they are there to list.
        if ((!withModuleItems && item->IsInModule()) || item->IsHidden() || (topLevelOnly && item->Parent()))
            continue;
        uint8_t name[256] = {};
        if (const uint8_t* stored = item->GetStoredName())
            std::memcpy(name, stored, size_t(stored[0]) + 1);
        else
            item->GetName(name, false);
        int16_t annotation = 0;
        if (const int16_t markItem = ExplorerFormMarkItem(item)) {
            // The mark is passed as the negated code of its first character: a mark starting with
            // byte 65 gives an annotation of -65. An empty string leaves it at 0.
            Str255 mark = {};
            GetIndexedString(mark, kFormMarkList, markItem);
            if (mark[0] > 0)
                annotation = int16_t(-int16_t(mark[1]));
        }
        // The line keeps the item's pointer as its data, which RememberExpandedGroups later reads
        // back. The number is count + 1 and count grows only after a line was made, so a failed
        // append leaves no gap; each call starts again at 1.
        ListItemHandle h = AppendListItem(ctx, name, int16_t(count + 1), annotation, intptr_t(item), nullptr, 1, 0, 0,
                                          first, last);
        if (!h)
            continue;
        (*h)->iconId = item->GetIconId();
        ++count;
        if (item->GetKindCode() == kItemGroup) {
            // What the group holds, hidden items left out; a group attached once
            // (never inside what it holds) keeps this from recursing forever.
            auto* group = static_cast<Object7QGroup*>(item);
            // The four kinds share one chain, so tables come first, then forms, methods and
            // sub-groups.
            ListItemHandle subFirst = nullptr, subLast = nullptr;
            for (int16_t kind : { kItemTable, kItemForm, kItemMethod, kItemGroup })
                AppendItemsToList(*group->ListFor(kind), ctx, false, true, &subFirst, &subLast);
            if (subFirst) {
                (*h)->sublist = subFirst;
                // Only the direct children are linked here; deeper lines got their parent in the
                // recursive call that made them.
                for (ListItemHandle s = subFirst; s; s = (*s)->next)
                    (*s)->parent = h;
            }
        } else {
            item->FillSubList(h);
        }
        // Has to follow the sub-list being attached, as a line without one is not expanded. The
        // item's bit stays set in that case.
        if ((item->ListState() & kListStateExpanded) && (*h)->sublist)
            SetItemExpanded(h, ctx, true);
    }
    return count;
}

// Rebuilds the whole list. The lines' expanded state is lost with ClearList, so
// RememberExpandedGroups must run before this if it is to be kept.
void GroupMgr::FillGroupList(ListContext* ctx)
{
    if (!ctx)
        return;
    ClearList(ctx);
    // Trashed items have the trash as parent: the top level leaves them out.
    for (int16_t kind : { kItemTable, kItemForm, kItemMethod })
        AppendItemsToList(*ListOf(kind), ctx, true, true, &ctx->firstItem, &ctx->lastItem);
    // Groups come last and without those of modules, which FillModuleList shows. Tables, forms and
    // methods from modules were let in above.
    AppendItemsToList(*ListOf(kItemGroup), ctx, true, false, &ctx->firstItem, &ctx->lastItem);
}

void GroupMgr::RememberExpandedGroups(ListContext* ctx)
{
    if (!ctx)
        return;
    ForEachLine(ctx->firstItem, [&](ListItemHandle h) {
        auto* item = reinterpret_cast<Object7Q*>((*h)->data);
        // Only pointers the model holds are followed: a line's data may be anything.
        if (!IsGroupItem(item))
            return;
        // The other bits of the state pass through unchanged: a state of 4 becomes 5 for an
        // expanded line, and 5 becomes 4 for a collapsed one.
        const uint8_t state = item->ListState();
        item->SetListState(IsItemExpanded(h, ctx) ? uint8_t(state | kListStateExpanded)
                                                  : uint8_t(state & ~kListStateExpanded));
    });
}

// Empties the list and clears each item's parent, but frees no item. Working from the back means
// nothing has to be shifted.
void GroupMgr::DetachAll(Object7QList& list)
{
    while (!list.empty()) {
        list.back()->SetParent(nullptr);
        list.pop_back();
    }
}

void GroupMgr::FillModuleList(ListContext* ctx)
{
    if (!ctx)
        return;
    ClearList(ctx);
    for (Object7Q* item : *ListOf(kItemGroup)) {
        // The groups in a module that have no parent are the modules themselves; the others appear
        // below their module.
        if (!item->IsInModule() || item->Parent())
            continue;
        auto* module = static_cast<Object7QGroup*>(item);
        ListItemHandle h = AppendListItem(ctx, module->GetStoredName(), 0, 0, intptr_t(module), nullptr, 1, 0, 0,
                                          &ctx->firstItem, &ctx->lastItem);
        if (!h)
            continue;
        (*h)->iconId = 606;
        // What the module holds; its groups are hidden from the other lists, not here.
        ListItemHandle first = nullptr, last = nullptr;
        for (int16_t kind : { kItemTable, kItemForm, kItemMethod })
            AppendItemsToList(*module->ListFor(kind), ctx, false, true, &first, &last);
        // Sub-groups get their lines here instead of through AppendItemsToList, which would leave
        // out hidden ones. What each of them holds goes through that method again.
        for (Object7Q* sub : *module->ListFor(kItemGroup)) {
            const uint8_t state = sub->ListState();
            auto* group = static_cast<Object7QGroup*>(sub);
            ListItemHandle s = AppendListItem(ctx, group->GetStoredName(), 0, 0, intptr_t(group), nullptr, 1, 0, 0,
                                              &first, &last);
            if (!s)
                continue;
            (*s)->iconId = group->GetIconId();
            ListItemHandle subFirst = nullptr, subLast = nullptr;
            for (int16_t kind : { kItemTable, kItemForm, kItemMethod, kItemGroup })
                AppendItemsToList(*group->ListFor(kind), ctx, false, true, &subFirst, &subLast);
            if (subFirst) {
                (*s)->sublist = subFirst;
                for (ListItemHandle c = subFirst; c; c = (*c)->next)
                    (*c)->parent = s;
                if (state & kListStateExpanded)
                    SetItemExpanded(s, ctx, true);
            }
        }
        // Runs after the sub-groups were appended, so the loop gives the module as parent to their
        // lines as well as to those of the tables, forms and methods.
        if (first) {
            (*h)->sublist = first;
            for (ListItemHandle c = first; c; c = (*c)->next)
                (*c)->parent = h;
            if (module->ListState() & kListStateExpanded)
                SetItemExpanded(h, ctx, true);
        }
    }
}

// Flattens the group tree with each parent directly before its sub-groups, paired with its depth,
// and puts the trash last. FillGroupMenu and GroupAtMenuPosition both rely on this order.
std::vector<std::pair<Object7QGroup*, int>> GroupMgr::MenuGroups(bool withModuleGroups)
{
    std::vector<std::pair<Object7QGroup*, int>> out;
    std::function<void(Object7QGroup*, int)> add = [&](Object7QGroup* group, int depth) {
        // A sub-group is attached only when it does not hold its parent, so the walk
        // ends; the depth bound keeps a damaged model from running away all the same.
        if (depth > 32 || (!withModuleGroups && group->IsInModule()))
            return;
        out.emplace_back(group, depth);
        for (Object7Q* sub : *group->ListFor(kItemGroup))
            add(static_cast<Object7QGroup*>(sub), depth + 1);
    };
    if (Object7QList* all = ListOf(kItemGroup))
        for (Object7Q* item : *all)
            if (!item->Parent() && item != fTrash.get() && !item->IsHidden())
                add(static_cast<Object7QGroup*>(item), 0);
    if (fTrash)
        out.emplace_back(fTrash.get(), 0);
    return out;
}

// Adds one menu item per group and enables those that can take the target; without a target all
// are enabled. The result says whether a group other than the trash accepts the target, so it is
// false without one.
bool GroupMgr::FillGroupMenu(TbMenu* menu, Object7Q* target, bool withModuleGroups)
{
    if (!menu)
        return false;
    bool anyEnabled = false;
    for (const auto& [group, depth] : MenuGroups(withModuleGroups)) {
        Str255 name = {};
        group->GetName(name, false);
        Str255 text = {};
        // Name and indent must fit the 255 bytes of a Pascal string, so the indent gives way: at
        // depth 2 a name of 252 bytes gets three spaces, not six.
        const size_t indent = std::min<size_t>(size_t(depth) * 3, 255 - size_t(name[0]));
        text[0] = uint8_t(indent + name[0]);
        std::memset(text + 1, ' ', indent);
        std::memcpy(text + 1 + indent, name + 1, name[0]);
        // Appended blank, then named: a name is never read as menu meta-characters.
        const uint8_t blank[] = { 1, ' ' };
        TbMenuAppend(menu, blank);
        const int16_t item = TbMenuItemCount(menu);
        TbMenuItemSetText(menu, item, text);
        bool on = true;
        // The trash asks whether the target can be deleted, and its answer does not count towards
        // the result.
        if (target && group == fTrash.get())
            on = target->CanDelete();
        else if (target) {
            on = target->CanAccept(group);
            anyEnabled = anyEnabled || on;
        }
        if (on)
            TbMenuItemEnable(menu, item);
        else
            TbMenuItemDisable(menu, item);
    }
    return anyEnabled;
}

// Turns a 1-based menu position back into its group by building the same sequence again. The flag
// must match the one given to FillGroupMenu and the groups must not have changed in between, or
// the position names another group.
Object7QGroup* GroupMgr::GroupAtMenuPosition(int16_t position, bool withModuleGroups)
{
    const auto groups = MenuGroups(withModuleGroups);
    if (position < 1 || size_t(position) > groups.size())
        return nullptr;
    return groups[size_t(position - 1)].first;
}
