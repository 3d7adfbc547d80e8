// The numbers that language values hold for lists (list references): an id of the
// toolbox id table (kind kListReferenceIdKind) per list, never an address. A number
// names a list only while that list is live; any other number names none.
#pragma once

#include <cstdint>

struct ListContext;

inline constexpr uint32_t kListReferenceIdKind = 3;

// The list's reference, given on first asking and kept while the list lives; 0 for a
// list that is not live (or a full table).
int32_t ListReference(ListContext* list);
// The live list a number names, null for any other number.
ListContext* ListOfReference(int32_t reference);
// The reference goes (the list is being disposed of); nothing for a list without one.
void ForgetListReference(ListContext* list);
