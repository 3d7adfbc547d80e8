#include "design/explorer/GroupMgr.h"

#include "framework/text/TextCompare.h"

#include <algorithm>

namespace {

constexpr int16_t kListKinds[] = { 1, 2, 4, 5, 6, 10, 11, 12, 16, 18, 19, 23, 24, 25, 26, 27, 30 };

std::unique_ptr<GroupMgr>& Installed()
{
    static std::unique_ptr<GroupMgr> manager;
    return manager;
}

void InsertSorted(Object7QList& list, Object7Q* item)
{
    auto at = std::upper_bound(list.begin(), list.end(), item,
                               [](Object7Q* a, Object7Q* b) { return CompareItemsByName(a, b) < 0; });
    list.insert(at, item);
}

} // namespace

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
    fLists.push_back(KindList { kind, {} });
    return &fLists.back();
}

Object7QList* GroupMgr::ListOf(int16_t kind)
{
    KindList* l = Find(kind);
    return l ? &l->items : nullptr;
}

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

void GroupMgr::TakeOut(Object7Q* item)
{
    if (Object7QList* list = ListOf(item->GetKindCode()))
        list->erase(std::remove(list->begin(), list->end(), item), list->end());
}

void GroupMgr::PutBack(Object7Q* item)
{
    if (Object7QList* list = ListOf(item->GetKindCode()))
        if (std::find(list->begin(), list->end(), item) == list->end())
            InsertSorted(*list, item);
}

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
    int16_t kind = 0;
    if (type == "FO7Q"_os)
        kind = kItemForm;
    else if (type == "CC7Q"_os)
        kind = kItemMethod;
    else if (type == "FI7Q"_os)
        kind = kItemTable;
    if (Object7QList* list = ListOf(kind))
        for (Object7Q* item : *list)
            if (item->Number() == number)
                return item;
    return nullptr;
}

bool GroupMgr::DeleteItem(Object7Q* item)
{
    if (!item || !item->CanDelete() || !item->EraseObject())
        return false;
    TakeOut(item);
    delete item;
    return true;
}

bool GroupMgr::MoveToTrash(Object7Q* item, bool, bool force)
{
    if (!item || item->Trashed())
        return false;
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

void SetGroupMgr(std::unique_ptr<GroupMgr> manager) { Installed() = std::move(manager); }
