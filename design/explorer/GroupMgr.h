// The Explorer's model of the open structure: one list of items per kind, sorted by
// name, and the flags that tell the lists what changed. This holds what the item
// kinds need (sorted insertion and removal, look-up by name and number, the run
// flags of a walk over several objects); the groups, modules and trash lists come
// with the Explorer's groups page.
#pragma once

#include "design/explorer/ExplorerGroups.h"
#include "design/explorer/ExplorerItems.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct ListContext;
struct ListItem;
struct TbMenu;

class GroupMgr {
public:
    GroupMgr() = default;
    ~GroupMgr();
    GroupMgr(const GroupMgr&) = delete;
    GroupMgr& operator=(const GroupMgr&) = delete;

    // The list of a kind code (1, 2, 4, 5, 6, 10, 11, 12, 16, 18, 19, 23, 24, 25, 26,
    // 27, 30); null for any other code.
    Object7QList* ListOf(int16_t kind);
    // Takes the item, sorted into the list of its kind; false (the item freed) when
    // its kind has no list.
    bool AddItem(Object7Q* item);
    // The item out of its kind's list and its parent's, sorted back in (a rename).
    void TakeOut(Object7Q* item);
    void PutBack(Object7Q* item);
    // The item of that kind whose stored name equals `name` (the name comparison),
    // null for none.
    Object7Q* FindItemByName(int16_t kind, ConstStringPtr name);
    // ListOf under the name the model's callers use.
    Object7QList* ListFor(int16_t kind) { return ListOf(kind); }
    // The item of the design object: 'CC7Q' a method and 'FO7Q' a form by their code
    // numbers, 'FI7Q' a table by its 1-based table number; null for none and for any
    // other type.
    Object7Q* FindDesignObject(ResType type, int32_t number);
    // Listed and not in the trash.
    bool IsDesignObjectUsable(ResType type, int32_t number);
    // The item of a kind by number (tables: the 1-based table number); null for none.
    Object7Q* FindItemById(int16_t kind, int32_t number);

    // The model of the open structure: every table the modules make available with
    // its forms, every available project method, the groups of the '#GRP' records and
    // the trash (its record made when the structure has none); a structure without
    // groups gets the default ones unless `keepEmpty`.
    void Build(bool keepEmpty = false);
    // The trash, null before Build.
    Object7QTrash* Trash() const { return fTrash.get(); }
    // A group of that name (made unique with "_n") from a new record (id -1: a fresh
    // one; 0 the trash); null when the record could not be written.
    Object7QGroup* CreateGroup(ConstStringPtr name, int16_t id = -1);
    // Into a group (the trash too): a trashed item restored first, one the trash
    // refuses beeps and stays (unless `force`); the old and new groups saved. False
    // when it did not move.
    bool MoveToGroup(Object7Q* item, Object7QGroup* group, bool refresh, bool force);
    // Every method and form the trash holds deleted for good and its groups left empty
    // removed; tables, and forms a table uses as its input or output form, stay in it.
    // The number of methods and forms deleted.
    int32_t EmptyTrash();
    // The group's methods and forms deleted for good, then the same in each sub-group,
    // a sub-group left empty removed with its record. The number deleted.
    int32_t VisitContents(Object7QGroup* group);
    // A group that holds nothing (string lists and menus do not count) detached, its
    // record removed and freed; false for the trash and a group that holds objects.
    bool DeleteEmptyGroup(Object7QGroup* group);
    // Out of its group to the top level (restored first when trashed).
    bool RemoveFromGroup(Object7Q* item, bool refresh);
    // Items of objects of the structure, sorted into their lists and moved into the
    // target group of their kind when one is set; one whose object the modules do not
    // make available is not made.
    void AddTableItem(int32_t tableIndex);
    void AddFormItem(int32_t tableIndex, int32_t position);
    void AddMethodItem(int32_t index, int32_t number);
    // Items for the tables (with their forms) the structure gained since the model was
    // built, none of them having one yet.
    void AddNewTableItems();
    // A record removed from the method table (or a table's form list): its item goes
    // and the items of the records after it follow their records down.
    void OnMethodDeleted(int32_t number, int32_t index);
    void OnFormDeleted(int32_t number, int32_t tableIndex, int32_t position);
    // The item's object deleted for good and the item freed; false when it may not go.
    bool DeleteItem(Object7Q* item);
    // Into the trash; `force` skips the CanDelete test.
    bool MoveToTrash(Object7Q* item, bool refresh, bool force);
    // A name typed over an item's line: a table and a method through their own renames
    // (which check the name), a group unless another group has the name ('STR#' 447/1
    // told), a form only its part after its table's "]" ('STR#' 447/9 told when the
    // table part changed). False when refused.
    bool RenameItem(Object7Q* item, ConstStringPtr name);
    // Items of a kind that are not in the trash.
    int32_t CountInUse(int16_t kind);
    // The pop-up of the groups a new object of a kind may go into: 'STR#' 447/4 first,
    // then each top-level group outside the modules followed by its sub-groups (three
    // spaces a level), in list order. `groups` gets each line's group (null for the
    // first). The line of the kind's target group, 1 for none.
    int16_t FillGroupPopup(std::vector<std::string>& lines, std::vector<Object7QGroup*>& groups, int16_t kind);

    // The groups a move may go to, appended to a menu: each top-level group that is not
    // hidden (those of modules only with `withModuleGroups`), followed by its sub-groups
    // three spaces a level in, then the trash. With a `target` each group's item is
    // enabled when the target may go into it and the trash's when it may be deleted;
    // the answer tells whether any group's item was enabled.
    bool FillGroupMenu(TbMenu* menu, Object7Q* target, bool withModuleGroups);
    // The group at a 1-based position of that menu's items (the position after the
    // last group is the trash); null outside them.
    Object7QGroup* GroupAtMenuPosition(int16_t position, bool withModuleGroups);
    // The groups of that menu in its order, the trash last.
    std::vector<std::pair<Object7QGroup*, int>> MenuGroups(bool withModuleGroups);

    // The item behind a line of the Explorer's lists: a group's (kind 23), a table's,
    // method's or form's; only items of the model are answered, whatever a line's data
    // holds. Null for none and for another kind.
    Object7Q* FindLineItem(ListItem** line, int16_t kind);
    // The same for whichever of those kinds the line shows.
    Object7Q* ItemOfLine(ListItem** line);

    // The lists that show the groups and are filled again when the model changes, each
    // with the refill of its window (which keeps the window's selection; none: the
    // groups list filled as FillGroupList does) and the window that owns it. The groups
    // list is filled as it is registered; the trash list (one at a time) is filled with
    // the trash's contents.
    void RegisterGroupsList(ListContext* ctx, std::function<void()> refill = {}, const void* owner = nullptr);
    void SetTrashList(ListContext* ctx, std::function<void()> refill = {}, const void* owner = nullptr);
    // Out of the registry: a list, or every list of a window that closes.
    void UnregisterList(ListContext* ctx);
    void UnregisterOwner(const void* owner);
    bool IsRegistered(const ListContext* ctx) const;
    // Every registered list filled again, its open groups kept, then the trash list.
    void RefreshViews();
    // The trash list emptied and filled with the trash's tables, forms, methods and
    // groups, every level and module items included.
    void FillTrashList(ListContext* ctx);

    // The line builders of the lists other windows show: one line per item (trashed ones
    // left out with `skipTrashed`), its icon, its flags as the line's style and the next
    // value of `counter` (from 1) as its number. A group's line (none in a module) holds
    // what the group holds, built the same way; a table's line holds the table's fields
    // and has the table's number as its value; a method's line has the method's number;
    // a form's line its table's number as value and the form's number as reference.
    void AppendGroupLines(const Object7QList& items, ListContext* ctx, int16_t* counter, bool skipTrashed,
                          ListItem*** first, ListItem*** last, int depth = 0);
    void AppendTableLines(const Object7QList& items, ListContext* ctx, int16_t* counter, bool skipTrashed,
                          ListItem*** first, ListItem*** last);
    void AppendPlainLines(const Object7QList& items, ListContext* ctx, int16_t* counter, bool skipTrashed,
                          ListItem*** first, ListItem*** last);
    void AppendFormLines(const Object7QList& items, ListContext* ctx, int16_t* counter, bool skipTrashed,
                         ListItem*** first, ListItem*** last);
    // Every table, form and project method of the structure, then the top-level groups
    // with what they hold, trashed objects left out, onto the list's root.
    void FillAllObjects(ListContext* ctx, int16_t* counter);

    // A change another part of the system made to the groups: 0 a group's record
    // changed (read again), 1 a method added (value1 its index, value2 its number), 2
    // a form added (value1 the table index, value2 its position), 3 a table added
    // (value1 its index), each into the group `group`; 4 a group made from its record
    // (value1) inside `group`; 5 the methods changed; 6 a table's fields, 7 a table
    // (value1 its index). The lists follow.
    struct GroupChange {
        int16_t code = 0;
        int16_t group = 0;
        int32_t value1 = 0, value2 = 0;
    };
    void ApplyGroupChange(const GroupChange& change);
    // The per-table resource read again, every table's field records (subtables too)
    // written back as changed and the structure's file written.
    void FlushStructureResources();

    // The run flags of a walk over several objects (replace all, rename all, stop).
    bool replaceAll = false;
    bool renameAll = false;
    bool stopRun = false;
    void StartRun() { replaceAll = renameAll = stopRun = false; }
    // What changed, for the lists that show the structure.
    bool methodsChanged = false;
    bool formsChanged = false;
    bool tablesChanged = false;
    bool tableDataChanged = false;
    bool formListsChanged = false;
    // A table's record, names and per-table resource reloaded: its data, the tables
    // and the forms lists to be rebuilt; its fields: the forms lists.
    void NoteTableChanged(int32_t tableIndex);
    void MarkFieldsChanged(int32_t tableIndex);
    // The cached lists of every flag set rebuilt, in the order methods, forms and
    // tables methods, tables, forms (each kept as its users had it), the structure
    // window redrawn for a table's data, the flags cleared, the groups list refilled
    // and the method editors' lists rebuilt. The lists rebuilt, in order.
    std::vector<int16_t> ApplyPendingRefreshes();
    bool RefreshPending() const
    {
        return methodsChanged || formListsChanged || tablesChanged || formsChanged || tableDataChanged;
    }
    // One line per item of the list onto the chain *first .. *last of the list context
    // (&ctx->firstItem, &ctx->lastItem for its root): the stored name, the item as the
    // line's data, its icon, a form's 'STR#' 19 mark; a group's line holds what the
    // group holds and is expanded when its list-state bit 0 is set. Items in a module
    // (unless `withModuleItems`), hidden ones and, with `topLevelOnly`, those in a group
    // are left out. The number of lines appended.
    int32_t AppendItemsToList(const Object7QList& items, ListContext* ctx, bool topLevelOnly, bool withModuleItems,
                              ListItem*** first, ListItem*** last);
    // The list emptied and filled with the top-level tables, forms and methods, then
    // the groups outside modules; trashed items (the trash's) are left out.
    void FillGroupList(ListContext* ctx);
    // The components page's modules: a line per top-level group in a module (icon 606)
    // holding what the module holds, its groups (hidden elsewhere) included.
    void FillModuleList(ListContext* ctx);
    // Bit 0 of each group's (and the trash's) list state: its line expanded in the list.
    void RememberExpandedGroups(ListContext* ctx);
    // Emptied from its end, each item's parent cleared.
    static void DetachAll(Object7QList& list);
    // Whether the item is a group of the model or the trash.
    bool IsGroupItem(const Object7Q* item) const;
    // The group new methods go to (0 the top level).
    int32_t newMethodGroup = 0;
    // The group that receives new objects of a kind (1 tables, 2 methods, 24 forms, any
    // other kind groups): the item itself when it is a group, else its group; none
    // without an item.
    void SetTargetGroup(Object7Q* item, int16_t kind);
    Object7QGroup* GetTargetGroup(int16_t kind) const;

private:
    struct KindList {
        int16_t kind;
        Object7QList items;
    };
    KindList* Find(int16_t kind);
    // A new item into the target group of its kind, when one is set.
    void MoveIntoTarget(Object7Q* item, int16_t kind);
    void MarkKindChanged(Object7Q* item);
    void MarkKindChangedAll();
    void MakeDefaultGroups();
    std::vector<KindList> fLists;
    std::unique_ptr<Object7QTrash> fTrash;
    struct View {
        ListContext* ctx;
        std::function<void()> refill;
        const void* owner;
    };
    std::vector<View> fViews;
    View fTrashView { nullptr, {}, nullptr };
    Object7QGroup* GroupOfId(int16_t id);
    Object7QGroup* fTargets[4] = { nullptr, nullptr, nullptr, nullptr };
};

// The open structure's group manager; null while none is made.
GroupMgr* TheGroupMgr();
// Installs (or, with null, removes) the group manager; the previous is freed.
void SetGroupMgr(std::unique_ptr<GroupMgr> manager);
