/*
 * Builds and maintains the model of a structure's tables, forms, methods and groups. Build creates
 * an item for each available object and for each group record, files them in one name-sorted list
 * per kind, and then lets the groups load their contents. Those lists own the items, while a group
 * only refers to what it holds and the trash is owned separately through fTrash. Moving an item
 * detaches it from its old group, inserts it into the new one and saves that group's record.
 * Deleting takes an item out of its group and its list before it is freed, and moves the stored
 * places of later methods or forms down. The changed flags set along the way tell which kinds were
 * touched.
 */
#include "design/explorer/GroupMgr.h"

#include "design/explorer/FormItems.h"
#include "design/explorer/MethodItems.h"
#include "design/explorer/ProjectMethods.h"
#include "design/explorer/DesignServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// The kinds that may have a list. Find gives null for any other kind, and AddItem then refuses the
// item.
constexpr int16_t kListKinds[] = { 1, 2, 4, 5, 6, 10, 11, 12, 16, 18, 19, 23, 24, 25, 26, 27, 30 };

// Holds the one installed manager; the pointer is empty until SetGroupMgr fills it.
std::unique_ptr<GroupMgr>& Installed()
{
    static std::unique_ptr<GroupMgr> manager;
    return manager;
}

// Keeps the list in name order, which it must already have for the search to work. An item whose
// name compares equal to others goes after them, so equal names stay in the order they were added.
void InsertSorted(Object7QList& list, Object7Q* item)
{
    auto at = std::upper_bound(list.begin(), list.end(), item,
                               [](Object7Q* a, Object7Q* b) { return CompareItemsByName(a, b) < 0; });
    list.insert(at, item);
}

} // namespace

// Frees what the lists hold. The trash must stay out of them, since fTrash frees it and it would
// otherwise be deleted twice.
GroupMgr::~GroupMgr()
{
    for (KindList& l : fLists)
        for (Object7Q* item : l.items)
            delete item;
}

GroupMgr::KindList* GroupMgr::Find(int16_t kind)
{
    if (std::find(std::begin(kListKinds), std::end(kListKinds), kind) == std::end(kListKinds))
        return nullptr;
    for (KindList& l : fLists)
        if (l.kind == kind)
            return &l;
    // The list of a known kind is made on first request, so ListOf returns null only for a kind
    // outside kListKinds. Callers that use the result unchecked depend on this.
    fLists.push_back(KindList { kind, {} });
    return &fLists.back();
}

Object7QList* GroupMgr::ListOf(int16_t kind)
{
    KindList* l = Find(kind);
    return l ? &l->items : nullptr;
}

// Takes over the item in either case: on false it has already been deleted, and the caller must
// not touch it again.
bool GroupMgr::AddItem(Object7Q* item)
{
    Object7QList* list = item ? ListOf(item->GetKindCode()) : nullptr;
    if (!list) {
        delete item;
        return false;
    }
    InsertSorted(*list, item);
    return true;
}

// Removes the item from its list without freeing it, so the caller still owns the next step. The
// item must be alive, as its kind is asked for.
void GroupMgr::TakeOut(Object7Q* item)
{
    if (Object7QList* list = ListOf(item->GetKindCode()))
        list->erase(std::remove(list->begin(), list->end(), item), list->end());
}

// The counterpart of TakeOut. The item is placed by its present name, and one that is already
// listed is not added twice.
void GroupMgr::PutBack(Object7Q* item)
{
    if (Object7QList* list = ListOf(item->GetKindCode()))
        if (std::find(list->begin(), list->end(), item) == list->end())
            InsertSorted(*list, item);
}

// Gives the first match in list order and passes over items that have no stored name.
Object7Q* GroupMgr::FindItemByName(int16_t kind, ConstStringPtr name)
{
    if (Object7QList* list = ListOf(kind))
        for (Object7Q* item : *list)
            if (const uint8_t* stored = item->GetStoredName())
                if (ComparePStringsIntl(stored, name, kCompareMatch) == 0)
                    return item;
    return nullptr;
}

Object7Q* GroupMgr::FindDesignObject(ResType type, int32_t number)
{
    if (type == "FO7Q"_os)
        return FindItemById(kItemForm, number);
    if (type == "CC7Q"_os)
        return FindItemById(kItemMethod, number);
    if (type == "FI7Q"_os)
        return FindItemById(kItemTable, number);
    return nullptr;
}

// An object in the trash still exists in the model but counts as unusable here.
bool GroupMgr::IsDesignObjectUsable(ResType type, int32_t number)
{
    Object7Q* item = FindDesignObject(type, number);
    return item && !item->Trashed();
}

Object7Q* GroupMgr::FindItemById(int16_t kind, int32_t number)
{
    if (Object7QList* list = ListOf(kind))
        for (Object7Q* item : *list) {
            // A table's item number is its code; the table is found by its place.
            const int32_t id = kind == kItemTable ? static_cast<Object7QTable*>(item)->Index() + 1 : item->Number();
            // For a table, id is its place plus one, so the table at index 0 is found under number
            // 1.
            if (id == number)
                return item;
        }
    return nullptr;
}

namespace {

// Without a module manager every object counts as available.
bool Available(ResType type, int32_t id)
{
    ModuleMgr* modules = TheModuleMgr();
    return !modules || modules->IsObjectAvailable(type, int16_t(id));
}

// Reads the count from the first two bytes of the record. A missing or too short record, or a
// negative count, gives 0, so the loops over tables simply do not run.
int32_t StructureTableCount()
{
    Handle h = PseudoGet1Resource("PR7Q"_os, 0);
    int16_t count = 0;
    if (h && *h && TbHandleGetSize(h) >= 2)
        std::memcpy(&count, *h, 2);
    return count > 0 ? count : 0;
}

// Group records left in the structure's resource file of the toolbox layer (where
// older structures kept them) move into the design-object storage: each is written
// there first, under its id and name, and only then removed from the old file.
void MoveOldGroupRecords()
{
    const int16_t old = TheDatabaseContext().resourcesRef;
    if (old == -1)
        return;
    const int16_t current = TbResFileGetCurrent();
    TbResFileSetCurrent(old);
    bool removed = false;
    for (ResType type : { "#GRP"_os, "#MOD"_os, "#GMO"_os }) {
        // The handles are gathered before anything is removed, because each removal from the file
        // would shift the indexes of the records after it.
        std::vector<Handle> records;
        for (int16_t i = 1, n = TbResourceCountInCurrentFile(type); i <= n; ++i)
            if (Handle h = TbResourceGetIndexedFromCurrentFile(type, i))
                records.push_back(h);
        for (Handle h : records) {
            int16_t id = 0;
            ResType t = 0;
            uint8_t name[256] = {};
            TbResourceGetInfo(h, &id, &t, name);
            // Stored big-endian, as the toolbox layer's resources are.
            const int32_t count = *h ? TbHandleGetSize(h) / 2 : 0;
            std::vector<int16_t> words(static_cast<size_t>(count));
            const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
            // Joins each byte pair with the high byte first: bytes 1 and 2 give 258. An odd last
            // byte is dropped by the division above, so five bytes make two words.
            for (int32_t w = 0; w < count; ++w)
                words[size_t(w)] = int16_t(b[2 * w] << 8 | b[2 * w + 1]);
            bool written = false;
            {
                StructureFileScope structure;
                written = WriteResourceData(type, id, words.data(), count * 2, true) == noErr &&
                          PseudoSetResName(type, id, name) == noErr;
                // A record counts as written only when the file update succeeds too, since the old
                // copy is removed on the strength of it.
                if (const int16_t file = PseudoCurResFile(); written && file > 0)
                    written = PseudoUpdateResFile(file) == noErr;
            }
            // A record that could not be written stays in the old file, where the next Build finds
            // it again.
            if (!written)
                continue;
            TbResourceRemove(h);
            removed = true;
        }
    }
    if (removed)
        TbResFileUpdate(old);
    // Puts back the resource file that was current on entry, unless there was none.
    if (current != -1)
        TbResFileSetCurrent(current);
}

} // namespace

// Takes a zero-based index, while availability is asked by number, which is one higher. The
// table's forms are added after it, one per entry of its form list.
void GroupMgr::AddTableItem(int32_t tableIndex)
{
    if (!Available("FI7Q"_os, tableIndex + 1))
        return;
    auto* table = new Object7QTable(tableIndex);
    if (AddItem(table))
        MoveIntoTarget(table, kItemTable);
    tablesChanged = true;
    if (Handle list = TableFormList(tableIndex))
        for (int32_t p = 0, n = FormListCount(list); p < n; ++p)
            AddFormItem(tableIndex, p);
}

void GroupMgr::AddFormItem(int32_t tableIndex, int32_t position)
{
    // The item is made before the check because it supplies the form's number. It is in no list
    // yet, so deleting it is all the cleanup needed.
    auto* item = new Object7QForm(tableIndex, position);
    if (!Available("FO7Q"_os, item->Number())) {
        delete item;
        return;
    }
    if (AddItem(item))
        MoveIntoTarget(item, kItemForm);
    formsChanged = true;
}

void GroupMgr::AddMethodItem(int32_t index, int32_t number)
{
    auto* method = new Object7QMethod(index, number);
    if (AddItem(method))
        MoveIntoTarget(method, kItemMethod);
    methodsChanged = true;
}

// Adds only the tables the model does not have, so existing items keep their group and state.
void GroupMgr::AddNewTableItems()
{
    for (int32_t t = 0, n = StructureTableCount(); t < n; ++t)
        if (!FindItemById(kItemTable, t + 1))
            AddTableItem(t);
}

void GroupMgr::MoveIntoTarget(Object7Q* item, int16_t kind)
{
    // While the model is built nothing is targeted; afterwards a new object goes into
    // the group chosen for its kind.
    if (Object7QGroup* group = GetTargetGroup(kind))
        MoveToGroup(item, group, false, false);
}

// Fills an empty model in a fixed order: objects first, then group and module records, then the
// groups' contents. The trash is read last. With keepEmpty a structure without groups is left
// without them.
void GroupMgr::Build(bool keepEmpty)
{
    for (int32_t t = 0, n = StructureTableCount(); t < n; ++t)
        AddTableItem(t);
    uint8_t record[kMethodRecordBytes];
    for (int32_t j = 0, n = ProjectMethodCount(); j < n; ++j) {
        if (!ReadMethodRecord(j, record))
            continue;
        int16_t number = 0;
        std::memcpy(&number, record + kMethodNumberAt, 2);
        if (Available("CC7Q"_os, number))
            AddMethodItem(j, number);
    }
    // Must come before the group records are counted below, so that records moved over from the
    // old file are read in this same pass.
    MoveOldGroupRecords();
    StructureFileScope structure;
    uint8_t trashName[256] = {};
    KindLabel(33, trashName, true);
    // A missing trash record is created and flushed at once. If there is one, only the object is
    // made here and its contents are loaded after the other groups.
    if (!PseudoGet1Resource(kGroupRecordType, kTrashGroupId)) {
        CreateGroup(trashName, kTrashGroupId);
        FlushStructureResources();
    } else
        fTrash = std::make_unique<Object7QTrash>(trashName);
    for (int16_t i = 1, n = PseudoCount1Resources(kGroupRecordType, true); i <= n; ++i) {
        Handle h = PseudoGet1IndResource(kGroupRecordType, i);
        int16_t id = 0;
        ResType type = 0;
        // The trash has its own object already; adding its record here would put a second one into
        // the group list.
        if (!h || PseudoGetResInfo(h, &id, &type) != noErr || id == kTrashGroupId)
            continue;
        uint8_t name[256] = {};
        PseudoGetResName(kGroupRecordType, id, name);
        AddItem(new Object7QGroup(id, name));
    }
    // The component modules and their groups, from their own records.
    for (ResType type : { kModuleRecordType, kModuleGroupRecordType })
        for (int16_t i = 1, n = PseudoCount1Resources(type, true); i <= n; ++i) {
            Handle h = PseudoGet1IndResource(type, i);
            int16_t id = 0;
            ResType found = 0;
            if (!h || PseudoGetResInfo(h, &id, &found) != noErr)
                continue;
            uint8_t name[256] = {};
            PseudoGetResName(type, id, name);
            if (type == kModuleRecordType)
                AddItem(new Object7QModule(id, name));
            else
                AddItem(new Object7QModuleGroup(id, name));
        }
    // By now each group has its item, so the order of the records does not matter for loading. The
    // loop runs over a copy, so changes to the list while loading cannot upset it.
    const Object7QList roots = *ListOf(kItemGroup);
    for (Object7Q* g : roots)
        static_cast<Object7QGroup*>(g)->LoadContents(false);
    if (fTrash) {
        // A record shorter than two bytes leaves this starting value in place.
        int16_t version = kGroupHeader;
        Handle h = PseudoGet1Resource(kGroupRecordType, kTrashGroupId);
        if (h && *h && TbHandleGetSize(h) >= 2)
            std::memcpy(&version, *h, 2);
        fTrash->LoadContents(true);
        // An older trash record is written again in the form read now.
        if (version == 253 || version == 254) {
            FlushStructureResources();
            fTrash->Save();
        }
    }
    // The trash is not in this list, so a structure with nothing but a trash still gets the
    // default groups.
    if (!keepEmpty && ListOf(kItemGroup)->empty())
        MakeDefaultGroups();
    // The add methods above set these flags. A newly built model starts with nothing marked as
    // changed.
    methodsChanged = formsChanged = tablesChanged = false;
}

// Makes one outer group holding three inner ones, then spreads the existing tables, forms and
// methods over them.
void GroupMgr::MakeDefaultGroups()
{
    uint8_t name[256] = {};
    KindLabel(32, name, false);
    Object7QGroup* all = CreateGroup(name);
    Object7QGroup* kinds[3] = {};
    for (int16_t i = 0; i < 3; ++i) {
        // Entries 34, 35 and 36 name the three groups, in the same order as the kinds in kindOf
        // below.
        GetIndexedString(name, kKindLabelList, int16_t(34 + i));
        kinds[i] = CreateGroup(name);
        // Without the outer group the inner ones stay at the top level and are still filled.
        if (all && kinds[i])
            MoveToGroup(kinds[i], all, false, false);
    }
    const int16_t kindOf[3] = { kItemTable, kItemForm, kItemMethod };
    for (int16_t i = 0; i < 3; ++i) {
        if (!kinds[i])
            continue;
        const Object7QList items = *ListOf(kindOf[i]);
        for (Object7Q* item : items)
            MoveToGroup(item, kinds[i], false, false);
    }
}

// Makes a group, writes its record and adds it to the list. The name is cut to 31 bytes and made
// unique among the groups; the trash keeps its name as given. Returns null when a group's record
// cannot be saved.
Object7QGroup* GroupMgr::CreateGroup(ConstStringPtr name, int16_t id)
{
    uint8_t unique[256] = {};
    std::memcpy(unique, name, size_t(std::min<uint8_t>(name[0], 31)) + 1);
    // The copy above brought the full length byte along: for a name of 40 bytes it says 40
    // although only 31 were copied.
    unique[0] = std::min<uint8_t>(name[0], 31);
    // Each attempt starts from the given name and not from the last attempt, so suffixes do not
    // pile up.
    if (id != kTrashGroupId)
        for (int32_t n = 1; FindItemByName(kItemGroup, unique); ++n)
            MakeSuffixedName(name, unique, n);
    StructureFileScope structure;
    Object7QGroup* group = nullptr;
    if (id == kTrashGroupId) {
        fTrash = std::make_unique<Object7QTrash>(unique);
        group = fTrash.get();
    } else {
        group = new Object7QGroup(id < 0 ? int16_t(1) : id, unique);
        if (id < 0) {
            // A fresh record: Save takes a free id for a group whose record is missing.
            const int16_t fresh = PseudoUnique1ID(kGroupRecordType);
            delete group;
            group = new Object7QGroup(fresh, unique);
        }
    }
    // A group enters the list only after its record was saved, so a failed one can be deleted
    // directly. The trash is kept even then, because fTrash already owns it.
    if (!group->Save()) {
        if (group == fTrash.get())
            return group;
        delete group;
        return nullptr;
    }
    if (group != fTrash.get())
        AddItem(group);
    return group;
}

// A table marks the forms as changed too. A group falls to the default and sets no flag.
void GroupMgr::MarkKindChanged(Object7Q* item)
{
    switch (item->GetKindCode()) {
    case kItemTable: tablesChanged = formsChanged = true; break;
    case kItemMethod: methodsChanged = true; break;
    case kItemForm: formsChanged = true; break;
    default: break;
    }
}

// Puts an item into a group, the trash being one as well. With force an item goes to the trash
// even if it says it cannot be deleted. The result is that of saving the group: on a failed save
// the item has moved in the model all the same.
bool GroupMgr::MoveToGroup(Object7Q* item, Object7QGroup* group, bool refresh, bool force)
{
    if (!item || !group)
        return false;
    // An item in the trash is first taken out of that state, and if this fails nothing else is
    // touched.
    if (item->Trashed()) {
        if (!item->SetTrashed(false, true))
            return false;
        MarkKindChanged(item);
    }
    const bool toTrash = group == fTrash.get();
    if (toTrash && !force && !item->CanDelete()) {
        TbBeep(5);
        return false;
    }
    // CanAccept keeps a group from ending up inside something it holds, which would make the tree
    // walks circle.
    if (item->GetKindCode() == kItemGroup && !toTrash && !item->CanAccept(group)) {
        TbBeep(5);
        return false;
    }
    // Leaving the old group comes before joining the new one, so an item is never held by two.
    if (auto* old = static_cast<Object7QGroup*>(item->Parent()))
        old->Detach(item);
    if (toTrash) {
        item->SetTrashed(true, true);
        MarkKindChanged(item);
    }
    group->Insert(item);
    const bool saved = group->Save();
    // A caller moving many items passes false, so the views are not refreshed for each of them.
    if (refresh) {
        RefreshViews();
        ApplyPendingRefreshes();
    }
    return saved;
}

// Deletes the methods and forms in a group and its sub-groups, and returns how many went. Tables
// are not touched, and removed sub-groups are not counted.
int32_t GroupMgr::VisitContents(Object7QGroup* group)
{
    if (!group)
        return 0;
    int32_t deleted = 0;
    // A copy, because each deletion takes its item out of the group's own list. The forms and
    // sub-groups below are copied for the same reason.
    const Object7QList methods = *group->ListFor(kItemMethod);
    for (Object7Q* m : methods)
        deleted += DeleteProjectMethod(int16_t(m->Number()), true) ? 1 : 0;
    // A table's input and output forms refuse and stay.
    const Object7QList forms = *group->ListFor(kItemForm);
    for (Object7Q* f : forms) {
        auto* form = static_cast<Object7QForm*>(f);
        deleted += DeleteForm(int16_t(form->TableIndex() + 1), int16_t(form->Number()), true) ? 1 : 0;
    }
    const Object7QList subGroups = *group->ListFor(kItemGroup);
    for (Object7Q* g : subGroups) {
        auto* sub = static_cast<Object7QGroup*>(g);
        // The contents go first, since DeleteEmptyGroup refuses a group that still holds
        // something. A sub-group with a form that stayed therefore stays too.
        deleted += VisitContents(sub);
        DeleteEmptyGroup(sub);
    }
    return deleted;
}

// Removes every trace of an empty group before freeing it: the parent's entry, its record, its use
// as a target and its place in the list. The trash is refused.
bool GroupMgr::DeleteEmptyGroup(Object7QGroup* group)
{
    if (!group || group == fTrash.get() || group->CountObjects() != 0)
        return false;
    if (auto* parent = static_cast<Object7QGroup*>(group->Parent()))
        parent->Detach(group);
    {
        StructureFileScope structure;
        PseudoRemoveResourceByID(kGroupRecordType, int16_t(group->Number()), true);
        if (const int16_t file = PseudoCurResFile(); file > 0)
            PseudoUpdateResFile(file);
    }
    // A target left pointing here would send the next new object into a freed group.
    for (Object7QGroup*& target : fTargets)
        if (target == group)
            target = nullptr;
    TakeOut(group);
    delete group;
    return true;
}

int32_t GroupMgr::EmptyTrash()
{
    if (!fTrash)
        return 0;
    const int32_t deleted = VisitContents(fTrash.get());
    // Saved after the deletions, so the record lists just what could not be deleted.
    fTrash->Save();
    return deleted;
}

// Leaves the item at the top level, in no group, and clears its trashed state first. If that
// fails, the item stays where it is.
bool GroupMgr::RemoveFromGroup(Object7Q* item, bool refresh)
{
    if (!item)
        return false;
    if (item->Trashed()) {
        if (!item->SetTrashed(false, true))
            return false;
        MarkKindChanged(item);
    }
    if (auto* old = static_cast<Object7QGroup*>(item->Parent()))
        old->Detach(item);
    if (refresh) {
        RefreshViews();
        ApplyPendingRefreshes();
    }
    return true;
}

// Brings the model in line with a deleted method: its item is freed and higher stored indexes drop
// by one. When index 3 goes, 4 becomes 3 and 5 becomes 4, while 0 to 2 stay.
void GroupMgr::OnMethodDeleted(int32_t number, int32_t index)
{
    Object7QList* list = ListOf(kItemMethod);
    Object7Q* gone = nullptr;
    for (Object7Q* item : *list) {
        auto* method = static_cast<Object7QMethod*>(item);
        if (item->Number() == number && !gone)
            gone = item;
        else if (method->StoredIndex() > index)
            method->SetStoredIndex(method->StoredIndex() - 1);
    }
    if (gone) {
        // The group lets go first, then the list, and only then is the item freed, so neither
        // keeps a dead pointer.
        if (auto* group = static_cast<Object7QGroup*>(gone->Parent()))
            group->Detach(gone);
        TakeOut(gone);
        delete gone;
    }
    methodsChanged = true;
}

void GroupMgr::OnFormDeleted(int32_t number, int32_t tableIndex, int32_t position)
{
    Object7QList* list = ListOf(kItemForm);
    Object7Q* gone = nullptr;
    for (Object7Q* item : *list) {
        auto* form = static_cast<Object7QForm*>(item);
        // Positions count within one table, so the forms of other tables keep theirs. If position
        // 1 goes, this table's form at 2 moves to 1.
        if (form->TableIndex() != tableIndex)
            continue;
        if (item->Number() == number && !gone)
            gone = item;
        else if (form->Position() > position)
            form->SetPosition(form->Position() - 1);
    }
    if (gone) {
        if (auto* group = static_cast<Object7QGroup*>(gone->Parent()))
            group->Detach(gone);
        TakeOut(gone);
        delete gone;
    }
    formsChanged = true;
}

bool GroupMgr::DeleteItem(Object7Q* item)
{
    if (!item || !item->CanDelete())
        return false;
    // Methods and forms go through their deletions, which free the item and move the
    // stored places of the ones after it.
    switch (item->GetKindCode()) {
    case kItemMethod: return DeleteProjectMethod(int16_t(item->Number()), true);
    case kItemForm: {
        auto* form = static_cast<Object7QForm*>(item);
        return DeleteForm(int16_t(form->TableIndex() + 1), int16_t(form->Number()), true);
    }
    case kItemGroup: {
        auto* group = static_cast<Object7QGroup*>(item);
        // The contents are deleted first; the group itself goes only if that leaves it empty.
        VisitContents(group);
        DeleteEmptyGroup(group);
        return true;
    }
    default: break;
    }
    // The object is erased before its item, so a refusal leaves the model unchanged.
    if (!item->EraseObject())
        return false;
    TakeOut(item);
    delete item;
    return true;
}

// With a trash group this is an ordinary move. Without one the item is just flagged as trashed and
// stays in its group. An item already trashed gives false.
bool GroupMgr::MoveToTrash(Object7Q* item, bool refresh, bool force)
{
    if (!item || item->Trashed())
        return false;
    if (fTrash)
        return MoveToGroup(item, fTrash.get(), refresh, force);
    if (!force && !item->CanDelete())
        return false;
    return item->SetTrashed(true, true);
}

int32_t GroupMgr::CountInUse(int16_t kind)
{
    int32_t n = 0;
    if (Object7QList* list = ListOf(kind))
        for (Object7Q* item : *list)
            n += item->Trashed() ? 0 : 1;
    return n;
}

GroupMgr* TheGroupMgr() { return Installed().get(); }

// Installing a manager destroys the previous one together with its items, so pointers to them must
// not be kept across this call.
void SetGroupMgr(std::unique_ptr<GroupMgr> manager) { Installed() = std::move(manager); }

// Passes the rename to the routine for the item's kind. An empty name, the trash, a group from a
// module and any kind not listed here are refused.
bool GroupMgr::RenameItem(Object7Q* item, ConstStringPtr name)
{
    if (!item || !name || name[0] == 0)
        return false;
    uint8_t text[256] = {};
    std::memcpy(text, name, size_t(name[0]) + 1);
    bool renamed = false;
    switch (item->GetKindCode()) {
    case kItemTable:
        renamed = RenameTable(int16_t(static_cast<Object7QTable*>(item)->Index() + 1), text);
        if (renamed && TheDesignServices().RefreshStructureWindow)
            TheDesignServices().RefreshStructureWindow();
        break;
    case kItemMethod: renamed = RenameMethod(int16_t(item->Number()), text); break;
    case kItemGroup: {
        if (item->IsInModule() || item == fTrash.get())
            return false;
        Object7Q* other = FindItemByName(kItemGroup, text);
        // Finding the item itself is no conflict, so a group may take a name that still matches
        // its present one.
        if (other && other != item) {
            uint8_t message[256] = {};
            GetIndexedString(message, kTrashQuestionList, 1);
            AlertDialog(message);
            return false;
        }
        item->Rename(text);
        renamed = static_cast<Object7QGroup*>(item)->Save();
        break;
    }
    case kItemForm: {
        // Only the form's own name changes: the table part must stay as it is.
        auto* form = static_cast<Object7QForm*>(item);
        uint8_t head[256] = {}, tail[256] = {}, current[256] = {}, currentHead[256] = {}, rest[256] = {};
        SplitAfterBracket(text, head, tail);
        form->GetName(current, false);
        SplitAfterBracket(current, currentHead, rest);
        // The new name is refused unless its first part matches the present one and something
        // follows it. Only that second part is handed on to RenameForm.
        if (head[0] == 0 || ComparePStringsIntl(head, currentHead, kCompareMatch) != 0 || tail[0] == 0) {
            uint8_t message[256] = {};
            GetIndexedString(message, kTrashQuestionList, 9);
            AlertDialog(message);
            return false;
        }
        renamed = RenameForm(int16_t(form->TableIndex() + 1), int16_t(form->Number()), tail);
        break;
    }
    default: return false;
    }
    return renamed;
}
