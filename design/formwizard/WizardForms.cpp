/*
 * Adds a form to a table's form list, an in-memory resource handle of the open structure, and can
 * then make it the table's default input or output form. AddFormToTable stores the form data under
 * a fresh id, has AppendFormListEntry grow the list, and writes the file, undoing these steps if
 * one fails. The position it hands back is what SetTableFormWhenNone expects, so the form must be
 * added first.
 */
#include "design/formwizard/WizardForms.h"

#include "app/VSecurityManager.h"
#include "design/formeditor/FormResource.h"
#include "design/formwizard/WizardData.h"
#include "engine/database/DatabaseOpen.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <cstring>

namespace {

// Null stands for no open structure or a table outside 1 to the number of lists, so callers test
// only the handle. Table 1 is element 0.
Handle FormListOf(int16_t table)
{
    DatabaseContext& c = TheDatabaseContext();
    if (!c.open || c.structureRef <= 0 || table < 1 || size_t(table) > c.formLists.size())
        return nullptr;
    return c.formLists[size_t(table - 1)];
}

} // namespace

bool StructureDesignWritable()
{
    const DatabaseContext& c = TheDatabaseContext();
    return c.open && c.structureRef > 0 && PseudoIsResFileWritable(c.structureRef) && HasDesignAccess();
}

int16_t AppendFormListEntry(Handle list, const uint8_t* entry, int16_t formId)
{
    if (!list || TbHandleGetSize(list) < kFormListHead)
        return 0;
    const int16_t count = FormListCount(list);
    if (count >= 32767)
        return 0;
    // The new size covers the head and count + 1 entries; with 2 entries present, the third starts
    // at head + 2 * entry size.
    const int32_t size = kFormListHead + kFormListEntrySize * (count + 1);
    const int32_t oldSize = TbHandleGetSize(list);
    TbHandleSetSize(list, size);
    // The size is read back to learn whether the handle really grew. The count is raised last,
    // after the entry is in place.
    if (TbHandleGetSize(list) != size) {
        TbHandleSetSize(list, oldSize);
        return 0;
    }
    uint8_t* e = reinterpret_cast<uint8_t*>(*list) + kFormListHead + kFormListEntrySize * count;
    std::memcpy(e, entry, kFormListEntrySize);
    // The id overwrites whatever the caller's entry held at that offset, so the template entry may
    // carry any id.
    std::memcpy(e + kFormEntryIdOffset, &formId, 2);
    const int16_t newCount = int16_t(count + 1);
    std::memcpy(*list, &newCount, 2);
    return newCount;
}

bool AddFormToTable(int16_t table, const uint8_t* entry, Handle data, int16_t* number)
{
    Handle list = FormListOf(table);
    if (!list || !data || !PseudoIsResFileWritable(TheDatabaseContext().structureRef))
        return false;
    StructureFileScope scope;
    const int16_t count = FormListCount(list);
    if (count >= 32767)
        return false;
    const int16_t id = PseudoUnique1ID(kFormType);
    if (PseudoAddResource(data, kFormType, id) != noErr)
        return false;
    // Size and count are kept from before the append; together they are enough to restore the
    // list, as existing entries are not touched.
    const int32_t oldSize = TbHandleGetSize(list);
    bool ok = AppendFormListEntry(list, entry, id) != 0;
    if (ok)
        ok = PseudoChangedResource(list) == noErr && PseudoUpdateResFile(TheDatabaseContext().structureRef) == noErr;
    if (!ok) {
        // The data go back to the caller and the list is as it was.
        PseudoDetachResource(data);
        PseudoRemoveResourceByID(kFormType, id, true);
        TbHandleSetSize(list, oldSize);
        if (TbHandleGetSize(list) >= 2)
            std::memcpy(*list, &count, 2);
        return false;
    }
    *number = int16_t(count + 1);
    return true;
}

bool SetTableFormWhenNone(int16_t table, int16_t position, bool input)
{
    Handle list = FormListOf(table);
    if (!list || TbHandleGetSize(list) < kFormListHead)
        return false;
    // The list's head: count, then the positions of the input and the output form.
    int16_t head[3] = {};
    std::memcpy(head, *list, sizeof head);
    int16_t& slot = head[input ? 1 : 2];
    // A position that is zero, negative or past the count counts as no form: with 3 forms, 4 is
    // replaced and 2 is kept.
    if (slot > 0 && slot <= FormListCount(list))
        return false;
    slot = position;
    std::memcpy(*list, head, sizeof head);
    if (PseudoChangedResource(list) != noErr || PseudoUpdateResFile(TheDatabaseContext().structureRef) != noErr)
        return false;
    // The cached reference is rebuilt from the list just written, so it agrees with the stored
    // head.
    FormRef& ref = input ? TableInputForm(table) : TableOutputForm(table);
    ref.Init(list);
    ref.SetByIndex(position, nullptr);
    return true;
}
