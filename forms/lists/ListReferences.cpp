// List references.
#include "forms/lists/ListReferences.h"

#include "forms/lists/ListContext.h"
#include "toolbox/IdTable.h"

#include <map>

namespace {

TbTypedIdTable<ListContext>& References()
{
    static TbTypedIdTable<ListContext> table(kListReferenceIdKind);
    return table;
}

// The way back from a list to its id, so that asking again for the same list gives the same
// reference.
std::map<const ListContext*, uint32_t>& ByList()
{
    static std::map<const ListContext*, uint32_t> ids;
    return ids;
}

} // namespace

int32_t ListReference(ListContext* list)
{
    if (!IsLiveList(list))
        return 0;
    const auto it = ByList().find(list);
    // The remembered id counts only while the table still leads from it to this list; otherwise a
    // new id replaces it below.
    if (it != ByList().end() && References().Lookup(it->second) == list)
        return int32_t(it->second);
    const uint32_t id = References().Register(list);
    // A failed registration is not remembered, so the next call tries again.
    if (id == 0)
        return 0;
    ByList()[list] = id;
    return int32_t(id);
}

ListContext* ListOfReference(int32_t reference)
{
    if (reference == 0)
        return nullptr;
    ListContext* list = References().Lookup(uint32_t(reference));
    // A list disposed of without its reference going is not read through.
    return IsLiveList(list) ? list : nullptr;
}

// The pointer serves here only as a map key, with no check that the list is live.
void ForgetListReference(ListContext* list)
{
    const auto it = ByList().find(list);
    if (it == ByList().end())
        return;
    // Retire comes first because erasing the entry invalidates the iterator holding the id.
    References().Retire(it->second);
    ByList().erase(it);
}
