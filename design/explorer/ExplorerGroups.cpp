/*
 * Keeps the contents of the Explorer's groups in memory and in a resource record for each group.
 * LoadContents decodes a record, looks its ids up through the group manager and inserts the
 * objects found; Save encodes the lists again. Entries of kinds that have no list travel through
 * fUnmodelled, so a save does not lose them. The lists are sorted by name, which governs the order
 * of steps in Rename. Record access runs inside a StructureFileScope, which makes the structure
 * file current for its lifetime.
 */
#include "design/explorer/ExplorerGroups.h"

#include "design/explorer/ExplorerWindow.h"

#include "design/explorer/FormItems.h"
#include "design/explorer/GroupMgr.h"
#include "engine/database/DatabaseOpen.h"
#include "framework/text/IndexedStrings.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

// The binary search needs a list already in order, so an item must be out of the list while its
// name changes. An equal name goes after those present.
void InsertSorted(Object7QList& list, Object7Q* item)
{
    auto at = std::upper_bound(list.begin(), list.end(), item,
                               [](Object7Q* a, Object7Q* b) { return CompareItemsByName(a, b) < 0; });
    list.insert(at, item);
}

void Take(Object7QList& list, Object7Q* item) { list.erase(std::remove(list.begin(), list.end(), item), list.end()); }

void CopyName(uint8_t* to, ConstStringPtr name)
{
    to[0] = name ? std::min<uint8_t>(name[0], 31) : 0;
    if (to[0])
        std::memcpy(to + 1, name + 1, to[0]);
}

bool Available(ResType type, int32_t id)
{
    ModuleMgr* modules = TheModuleMgr();
    return !modules || modules->IsObjectAvailable(type, int16_t(id));
}

} // namespace

StructureFileScope::StructureFileScope() : fSaved(PseudoCurResFile())
{
    const int16_t structure = TheDatabaseContext().structureRef;
    // Nothing is switched when no structure file is open or it is already current. The destructor
    // brings the former file back on early returns as well.
    if (structure > 0 && structure != fSaved)
        PseudoUseResFile(structure);
}

StructureFileScope::~StructureFileScope()
{
    if (fSaved > 0 && fSaved != PseudoCurResFile())
        PseudoUseResFile(fSaved);
}

// Counts the words after the kind word. Entries carry no length of their own, so a wrong count
// here would make the decoder take data for the next kind.
int16_t GroupEntryDataWords(int16_t kind)
{
    switch (kind) {
    case 24:
    case 26:
    case 30: return 2;
    case 25:
    case 27: return 3;
    default: return 1;
    }
}

std::vector<GroupEntry> DecodeGroupRecord(const int16_t* words, int32_t count, int16_t* version,
                                          std::vector<int16_t>* unmodelled)
{
    std::vector<GroupEntry> entries;
    int32_t at = 0;
    if (count > 0) {
        if (version)
            *version = words[0];
        // The first word is a header just for these three values; otherwise it is already the
        // first entry's kind and decoding starts at 0.
        if (words[0] == 252 || words[0] == 253 || words[0] == 254)
            at = 1;
    }
    while (at < count && words[at] != kGroupTerminator) {
        const int16_t kind = words[at];
        const int16_t data = GroupEntryDataWords(kind);
        // An entry needs its kind word and all its data: with 2 data words at index 5, count must
        // be at least 8.
        if (at + data >= count)
            break; // cut short: the record ends here
        GroupEntry e;
        e.kind = kind;
        if (kind == kItemForm) {
            e.table = words[at + 1];
            e.number = words[at + 2];
        } else {
            e.number = words[at + 1];
        }
        const bool modelled = kind == kItemTable || kind == kItemMethod || kind == kItemForm || kind == kItemGroup;
        // Copied whole, kind word included, so that EncodeGroupRecord can append the words as they
        // are.
        if (!modelled && unmodelled)
            unmodelled->insert(unmodelled->end(), words + at, words + at + 1 + data);
        // Advanced before the filters below, whose continue would otherwise repeat the same entry
        // for ever.
        at += 1 + data;
        switch (kind) {
        case 25:
        case 26:
        case 27:
        case 30: continue;
        default: break;
        }
        if (kind < 1 || kind > kItemForm)
            continue;
        // A kind in this range that has no list is returned as well as copied to unmodelled.
        // LoadContents ignores it here and Save builds its entries from the lists, so it is
        // written once.
        entries.push_back(e);
    }
    return entries;
}

// A form takes three words, table before number: table 2, number 5 gives kItemForm, 2, 5. The kept
// words follow all the entries, so their former place among them is not preserved.
std::vector<int16_t> EncodeGroupRecord(const std::vector<GroupEntry>& entries, const std::vector<int16_t>& unmodelled)
{
    std::vector<int16_t> words { kGroupHeader };
    for (const GroupEntry& e : entries) {
        words.push_back(e.kind);
        if (e.kind == kItemForm)
            words.push_back(e.table);
        words.push_back(e.number);
    }
    words.insert(words.end(), unmodelled.begin(), unmodelled.end());
    words.push_back(kGroupTerminator);
    return words;
}

Object7QGroup::Object7QGroup(int32_t id, ConstStringPtr name) : Object7Q(id) { CopyName(fName, name); }

void Object7QGroup::GetName(StringPtr out, bool) { std::memcpy(out, fName, size_t(fName[0]) + 1); }

void Object7QTrash::GetName(StringPtr out, bool) { KindLabel(33, out, true); }

Object7QList* Object7QGroup::ListFor(int16_t kind)
{
    switch (kind) {
    case kItemTable: return &fTables;
    case kItemMethod: return &fMethods;
    case kItemForm: return &fForms;
    case kItemGroup: return &fGroups;
    default: return nullptr;
    }
}

void Object7QGroup::Insert(Object7Q* item)
{
    Object7QList* list = item ? ListFor(item->GetKindCode()) : nullptr;
    // An item already listed is left alone. Insert neither takes the item out of a former group
    // nor saves the record; those steps are the caller's.
    if (!list || std::find(list->begin(), list->end(), item) != list->end())
        return;
    item->SetParent(this);
    InsertSorted(*list, item);
}

void Object7QGroup::Detach(Object7Q* item)
{
    if (Object7QList* list = item ? ListFor(item->GetKindCode()) : nullptr)
        Take(*list, item);
    if (item && item->Parent() == this)
        item->SetParent(nullptr);
    Save();
}

int32_t Object7QGroup::CountObjects()
{
    int32_t n = int32_t(fTables.size() + fMethods.size() + fForms.size() + fGroups.size());
    // The list kinds this program keeps only as record words count too (choice lists,
    // menu bars, help tips, filters, pictures, style sheets), not string lists and
    // menus: a group holding a choice list is not empty.
    for (size_t at = 0; at < fUnmodelled.size();) {
        const int16_t kind = fUnmodelled[at];
        switch (kind) {
        case 4: case 5: case 10: case 12: case 18: case 19: ++n; break;
        default: break;
        }
        // Steps over the kind word and its data: a kind with 1 data word moves on by 2, kind 24 by
        // 3.
        at += 1 + size_t(std::max<int16_t>(0, GroupEntryDataWords(kind)));
    }
    return n;
}

int32_t Object7QGroup::CountOfKind(int16_t kind)
{
    Object7QList* own = ListFor(kind);
    // Two methods here and three in a sub-group give 5. A kind without a list gives 0.
    int32_t n = own && kind != kItemGroup ? int32_t(own->size()) : 0;
    if (kind == kItemGroup)
        n = int32_t(fGroups.size());
    // A sub-group is attached only when it does not hold this one: no cycle to follow.
    for (Object7Q* g : fGroups)
        n += static_cast<Object7QGroup*>(g)->CountOfKind(kind);
    return n;
}

// Searches at any depth. A group does not contain itself, so callers test for that separately.
bool Object7QGroup::Contains(Object7Q* group)
{
    for (Object7Q* g : fGroups)
        if (g == group || static_cast<Object7QGroup*>(g)->Contains(group))
            return true;
    return false;
}

void Object7QGroup::MarkTrashed()
{
    for (Object7QList* list : { &fTables, &fMethods, &fForms })
        for (Object7Q* item : *list)
            item->MarkTrashed();
    for (Object7Q* g : fGroups)
        g->MarkTrashed();
    fFlags |= kItemTrashed;
}

// The target is the group this one would go into. The present parent is refused because nothing
// would change, and a group inside this one because the two would then hold each other and the
// recursive searches would never end.
bool Object7QGroup::CanAccept(Object7Q* target)
{
    if (!target || target == this || target == fParent || target->GetKindCode() != kItemGroup)
        return false;
    if (Contains(target) || IsInModule() || target->IsInModule())
        return false;
    return true;
}

void Object7QGroup::ShowComment(bool)
{
    // Whether it may be changed is the comment's own (the Explorer reads it from the item).
    if (ExplorerDialog* explorer = TheExplorer())
        explorer->ShowObjectComment(this, false);
}

bool Object7QGroup::CanDelete()
{
    if (Trashed())
        return false;
    for (Object7QList* list : { &fTables, &fMethods, &fForms, &fGroups })
        for (Object7Q* item : *list)
            if (!item->CanDelete())
                return false;
    return true;
}

void Object7QGroup::Rename(ConstStringPtr name)
{
    GroupMgr* groups = TheGroupMgr();
    Object7QGroup* parent = fParent && fParent->GetKindCode() == kItemGroup ? static_cast<Object7QGroup*>(fParent) : nullptr;
    // The group leaves the manager and its parent's list before the name changes and returns
    // afterwards, because the parent's list is sorted by name. The trash skips the manager's part.
    if (groups && fNumber != kTrashGroupId)
        groups->TakeOut(this);
    if (parent)
        Take(parent->fGroups, this);
    CopyName(fName, name);
    StructureFileScope structure;
    // Without a record yet, the name changes in memory alone; Save writes it along with the new
    // record.
    if (PseudoGet1Resource(GetContainerType(), int16_t(fNumber))) {
        PseudoSetResName(GetContainerType(), int16_t(fNumber), fName);
        if (const int16_t file = PseudoCurResFile(); file > 0)
            PseudoUpdateResFile(file);
    }
    if (groups && fNumber != kTrashGroupId)
        groups->PutBack(this);
    if (parent)
        InsertSorted(parent->fGroups, this);
}

bool Object7QGroup::SetTrashed(bool on, bool flag)
{
    GroupMgr* groups = TheGroupMgr();
    (void)flag;
    uint8_t name[256] = { 0 };
    const bool parenthesised = fName[0] >= 2 && fName[1] == '(' && fName[fName[0]] == ')';
    if (!on && parenthesised) {
        // The name to come back under, asked about before anything moves: a refusal
        // leaves the group and what it holds in the trash as they were.
        uint8_t plain[256] = { uint8_t(fName[0] - 2) };
        // Drops the parentheses: (Ab) has length 4, so 2 bytes are copied from index 2.
        std::memcpy(plain + 1, fName + 2, plain[0]);
        std::memcpy(name, plain, size_t(plain[0]) + 1);
        bool taken = false;
        // Tries the plain name, then suffixed ones from n = 1, until no group other than this one
        // answers to it.
        for (int32_t n = 1; groups; ++n) {
            Object7Q* other = groups->FindItemByName(kItemGroup, name);
            if (!other || other == this)
                break;
            taken = true;
            MakeSuffixedName(plain, name, n);
        }
        if (taken && groups && !groups->renameAll) {
            uint8_t templ[256] = { 0 }, label[256] = { 0 }, message[256] = { 0 };
            GetIndexedString(templ, kTrashQuestionList, 7);
            GetKindLabel(label, true);
            FormatCaretMessage(message, templ, label, plain);
            // Answer 1 accepts the new name for this group, 2 ends the whole run, 4 accepts it and
            // stops the asking for later groups, and another answer refuses this group alone.
            switch (AskYesForAll(message)) {
            case 1: break;
            case 2: groups->stopRun = true; return false;
            case 4: groups->renameAll = true; break;
            default: return false;
            }
        }
    }
    for (Object7QList* list : { &fTables, &fMethods, &fForms, &fGroups }) {
        // A copy, because a sub-group's SetTrashed can call Rename, which takes it out of this
        // very list and inserts it again.
        const Object7QList copy = *list;
        for (Object7Q* item : copy)
            item->SetTrashed(on, true);
    }
    if (on) {
        for (int32_t n = 0;; ++n) {
            MakeTrashedName(fName, name, n);
            Object7Q* other = groups ? groups->FindItemByName(kItemGroup, name) : nullptr;
            if (!other || other == this)
                break;
        }
        Rename(name);
        fFlags |= kItemTrashed;
        return true;
    }
    if (parenthesised)
        Rename(name);
    // Clears the other flags too, not just the trashed one.
    fFlags = 0;
    return true;
}

void Object7QGroup::LoadContents(bool inTrash)
{
    GroupMgr* groups = TheGroupMgr();
    StructureFileScope structure;
    Handle record = nullptr;
    if (!groups || GetResourceCopy(GetContainerType(), int16_t(fNumber), &record, true) != noErr || !record)
        return;
    // Bytes to 16-bit words; an odd last byte is dropped, so 9 bytes give 4 words.
    const int32_t count = TbHandleGetSize(record) / 2;
    std::vector<int16_t> words(static_cast<size_t>(count));
    if (count > 0)
        std::memcpy(words.data(), *record, size_t(count) * 2);
    TbHandleDispose(record);
    // DecodeGroupRecord appends to this vector, so without the clearing a second load would double
    // it.
    fUnmodelled.clear();
    for (const GroupEntry& e : DecodeGroupRecord(words.data(), count, &fVersion, &fUnmodelled)) {
        Object7Q* item = nullptr;
        ResType type = 0;
        switch (e.kind) {
        case kItemTable:
            type = "FI7Q"_os;
            if (Object7QList* list = groups->ListFor(kItemTable))
                for (Object7Q* t : *list)
                    if (t->Number() == e.number)
                        item = t;
            break;
        case kItemMethod:
            type = "CC7Q"_os;
            item = groups->FindItemById(kItemMethod, e.number);
            break;
        case kItemForm:
            type = "FO7Q"_os;
            item = groups->FindItemById(kItemForm, e.number);
            break;
        case kItemGroup: {
            // A module's sub-groups are module groups; the others' are plain groups
            // (the record types number their ids apart).
            const OSType wanted = GetContainerType() == kGroupRecordType ? kGroupRecordType : kModuleGroupRecordType;
            if (Object7QList* list = groups->ListFor(kItemGroup))
                for (Object7Q* g : *list)
                    if (g->Number() == e.number && g->GetContainerType() == wanted)
                        item = g;
            // Neither itself nor a group that holds it already (a stored cycle).
            if (item && (item == this || static_cast<Object7QGroup*>(item)->Contains(this) || item->Parent()))
                item = nullptr;
            // A name in parentheses marks a trashed group, which is attached only when inTrash is
            // set.
            if (item && !inTrash) {
                const uint8_t* n = item->GetStoredName();
                if (n && n[0] >= 2 && n[1] == '(' && n[n[0]] == ')')
                    item = nullptr;
            }
            break;
        }
        default: break;
        }
        if (!item) {
            // An object neither found nor available hides the group; one found later in the record
            // clears that again. Sub-group entries leave type at 0 and do not touch the mark.
            if (type && !Available(type, e.number))
                fHidden = 1;
            continue;
        }
        // An object sits in one group's list at a time, so it leaves the former one first. Groups
        // need no such step, as one with a parent was refused above.
        if (item->Parent() && item->GetKindCode() != kItemGroup)
            if (Object7QGroup* old = static_cast<Object7QGroup*>(item->Parent()))
                Take(*old->ListFor(item->GetKindCode()), item);
        if (inTrash)
            item->SetFlags(uint8_t(fFlags | kItemTrashed));
        Insert(item);
        if (inTrash && item->GetKindCode() == kItemGroup)
            item->MarkTrashed();
        if (type)
            fHidden = 0;
    }
}

bool Object7QGroup::Save()
{
    std::vector<GroupEntry> entries;
    for (Object7Q* t : fTables)
        entries.push_back(GroupEntry { kItemTable, int16_t(t->Number()), 0 });
    for (Object7Q* f : fForms)
        entries.push_back(GroupEntry { kItemForm, int16_t(f->Number()),
                                       Object7QTable::TableCode(static_cast<Object7QForm*>(f)->TableIndex()) });
    for (Object7Q* m : fMethods)
        entries.push_back(GroupEntry { kItemMethod, int16_t(m->Number()), 0 });
    for (Object7Q* g : fGroups)
        entries.push_back(GroupEntry { kItemGroup, int16_t(g->Number()), 0 });
    const std::vector<int16_t> words = EncodeGroupRecord(entries, fUnmodelled);
    const ResType type = GetContainerType();
    StructureFileScope structure;
    // A first save takes a free id, which changes fNumber. A parent's record stores that number,
    // so a new group has to be saved before its parent. The trash keeps its fixed id.
    if (fNumber != kTrashGroupId && !PseudoGet1Resource(type, int16_t(fNumber))) {
        const int16_t id = PseudoUnique1ID(type);
        if (id <= 0)
            return false;
        fNumber = id;
    }
    if (WriteResourceData(type, int16_t(fNumber), words.data(), int32_t(words.size() * 2), true) != noErr)
        return false;
    PseudoSetResName(type, int16_t(fNumber), fName);
    const int16_t file = PseudoCurResFile();
    if (file > 0)
        PseudoUpdateResFile(file);
    return true;
}

Object7QModule::Object7QModule(int32_t id, ConstStringPtr name) : Object7QGroup(id, name)
{
    StructureFileScope structure;
    fHasModuleMap = PseudoGet1Resource("MOD4"_os, int16_t(id)) ? 1 : 0;
}

void Object7QModule::GetKindLabel(StringPtr out, bool singular) { ListLabel(445, 1, out, singular); }

Object7QModuleGroup::Object7QModuleGroup(int32_t id, ConstStringPtr name) : Object7QModule(id, name)
{
    // Hidden from the start; LoadContents clears this when it finds one of the group's tables,
    // methods or forms.
    fHidden = 1;
}

void Object7QModuleGroup::GetKindLabel(StringPtr out, bool singular) { KindLabel(kItemGroup, out, singular); }
