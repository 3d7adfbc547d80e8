/*
 * Builds an input and an output form for a table that has none and adds them to the open
 * structure. Each form is laid out in a temporary LayoutEditor as a linked list of objects on page
 * 1, then saved into a handle that AddFormToTable takes. The two count as one change: if the
 * second cannot be added, the first is removed from the list and the file. At the end the head of
 * the list names both forms and the table's current forms are set from it.
 */
#include "design/formeditor/DefaultForms.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formwizard/WizardForms.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/runtime/FormRef.h"
#include "language/code/FieldReferences.h"
#include "storage/PseudoResources.h"
#include "support/services/FormEditorServices.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <vector>

namespace {

constexpr ResType kFormResType = MakeOSType('F', 'O', '7', 'Q');
// The output form's list lines: its header band ends at 20, a record's line at 40.
constexpr int16_t kHeaderLine = 20;
constexpr int16_t kDetailLine = 40;
// A field is 6 lower than its row: 20 in a row of 26, 60 in a tall one of 66.
constexpr int16_t kRowHeight = 26;
constexpr int16_t kTallRowHeight = 66;
constexpr int16_t kColumnWidth = 120;

// The name is a Pascal string: a length byte and up to 31 characters.
struct FieldLine {
    int16_t field = 0;
    uint8_t name[32] {};
    bool tall = false;
};

// Makes a resource file current for a scope and puts the previous one back at its end, on the
// early returns too.
class CurrentResFile {
public:
    explicit CurrentResFile(int16_t file) : previous_(PseudoCurResFile()) { PseudoUseResFile(file); }
    ~CurrentResFile() { PseudoUseResFile(previous_); }

private:
    int16_t previous_;
};

// Adds to the end of page 1's doubly linked list; the pages must already hold an entry with index
// 1, which both form builders assign. On an empty page the object becomes first and last.
void Append(LayoutEditor& e, LayoutObject* o)
{
    auto& [first, last] = e.fPages.pages[1];
    o->SetPrevious(last);
    if (last)
        last->SetNext(o);
    else
        first = o;
    last = o;
}

// Field 12 gives "t12" for its label and "f12" for the field itself, so names do not repeat within
// a form. A one-letter prefix and an int16_t number fit easily into the 32 bytes.
void SetObjectName(LayoutObject* o, const char* prefix, int16_t field)
{
    const std::string name = prefix + std::to_string(field);
    uint8_t pascal[32] = { uint8_t(name.size()) };
    std::memcpy(pascal + 1, name.data(), name.size());
    o->SetName(pascal);
}

TextObject* Label(LayoutEditor& e, const FieldLine& line, TbRect bounds, int16_t justification)
{
    auto* o = new TextObject(&e);
    SetObjectName(o, "t", line.field);
    o->fBounds = bounds;
    o->fJustification = justification;
    o->SetTextFromString(line.name);
    return o;
}

FieldObject* Field(LayoutEditor& e, int16_t table, const FieldLine& line, TbRect bounds)
{
    auto* o = new FieldObject(&e);
    SetObjectName(o, "f", line.field);
    o->fBounds = bounds;
    o->fTableNumber = table;
    o->fFieldNumber = line.field;
    o->fFont = 1;
    o->fSize = 9;
    o->fAppearance = 1;
    return o;
}

// The form written into a new handle; null when it cannot be.
Handle WriteForm(LayoutEditor& e, int16_t width, int16_t height)
{
    // The size is set before Save, which writes the editor's state into the handle.
    e.fProperties.width = width;
    e.fProperties.height = height;
    e.fPages.lastPage = 1;
    // Starts empty; on success the caller owns it, on failure it is disposed of here.
    Handle h = TbHandleNew(0);
    if (h && !e.Save(h)) {
        TbHandleDispose(h);
        h = nullptr;
    }
    return h;
}

// One line per field: its name, then the field.
Handle InputForm(int16_t table, const std::vector<FieldLine>& lines)
{
    LayoutEditor e;
    e.fTable = table;
    e.fPages.pages.assign(2, { nullptr, nullptr });
    // The first field takes 12 to 32 with its label at 14 to 30, and the next row starts at 38. If
    // that one is tall, it ends at 98 and the row after it starts at 104.
    int16_t top = 12;
    for (const FieldLine& line : lines) {
        const int16_t height = line.tall ? kTallRowHeight - 6 : kRowHeight - 6;
        Append(e, Label(e, line, TbRect { int16_t(top + 2), 10, int16_t(top + 18), 130 }, 9));
        Append(e, Field(e, table, line, TbRect { top, 138, int16_t(top + height), 438 }));
        top = int16_t(top + (line.tall ? kTallRowHeight : kRowHeight));
    }
    return WriteForm(e, 450, int16_t(top + 10));
}

// The fields side by side: their names in the header band, a record's values below.
Handle OutputForm(int16_t table, const std::vector<FieldLine>& lines)
{
    LayoutEditor e;
    e.fTable = table;
    e.fPages.pages.assign(2, { nullptr, nullptr });
    int16_t left = 10;
    for (const FieldLine& line : lines) {
        // Columns are 120 apart with a gap of 4: the first runs from 10 to 126, the second starts
        // at 130. Three fields end with left at 370 and so a width of 380.
        const int16_t right = int16_t(left + kColumnWidth - 4);
        Append(e, Label(e, line, TbRect { 2, left, 16, right }, 8));
        Append(e, Field(e, table, line, TbRect { 22, left, 38, right }));
        left = int16_t(left + kColumnWidth);
    }
    return WriteForm(e, int16_t(left + 10), 340);
}

// The entry must come zeroed, as only the name and, for the output form, the list lines are filled
// in.
void SetEntry(uint8_t* e, const char* name, bool listLines)
{
    e[0] = uint8_t(std::strlen(name));
    std::memcpy(e + 1, name, e[0]);
    if (listLines) {
        const int16_t block[4] = { kDetailLine, kHeaderLine, kDetailLine, kDetailLine }; // end, header, detail, break
        std::memcpy(e + kFormEntryListBlockOffset, block, sizeof block);
    }
}

} // namespace

bool MakeDefaultForms(int16_t table)
{
    DatabaseContext& c = TheDatabaseContext();
    TableEntry* entry = TableEntryOf(table);
    if (!c.open || c.structureRef <= 0 || !entry || !entry->fieldArray || size_t(table) > c.formLists.size())
        return false;
    Handle list = c.formLists[size_t(table - 1)];
    // Only an empty list is accepted, which is why the undo below may simply set the count to 0.
    if (!list || FormListCount(list) != 0 || !PseudoIsResFileWritable(c.structureRef))
        return false;
    std::vector<FieldLine> lines;
    for (int16_t f = 1; f <= FieldArrayCount(entry->fieldArray); ++f) {
        const uint8_t type = FieldArrayType(entry->fieldArray, f);
        // Subtable fields get no line; the others keep their own field numbers, so numbers in the
        // forms may have gaps.
        if (type == kFieldSubtable)
            continue;
        FieldLine line;
        line.field = f;
        FieldArrayFieldName(entry->fieldArray, f, line.name);
        line.tall = type == kFieldTextValue || type == kFieldPicture || type == kFieldBlob;
        lines.push_back(line);
    }

    CurrentResFile current(c.structureRef);
    Handle forms[2] = { InputForm(table, lines), OutputForm(table, lines) };
    // Kept for the undo, which cuts the list back to this size.
    const int32_t oldSize = TbHandleGetSize(list);
    int16_t added[2] = { 0, 0 };
    bool ok = forms[0] && forms[1];
    for (int i = 0; ok && i < 2; ++i) {
        uint8_t entry[kFormListEntrySize] = {};
        SetEntry(entry, i == 0 ? "Input" : "Output", i == 1);
        ok = AddFormToTable(table, entry, forms[i], &added[i]);
        // A form handed over is no longer ours; clearing it keeps the undo from disposing of it.
        if (ok)
            forms[i] = nullptr; // the structure's now
    }
    if (!ok) {
        // Nothing of the two forms stays, in memory or in the file.
        for (Handle h : forms)
            if (h)
                TbHandleDispose(h);
        // Only the first form can need removing, since a failure at the second means that the
        // second was not added.
        if (added[0] != 0) {
            int16_t id = 0;
            // The id is read from the list's entry, so this has to come before the list is cut
            // back.
            std::memcpy(&id, FormListEntry(list, added[0]) + kFormEntryIdOffset, 2);
            PseudoRemoveResourceByID(kFormResType, id, true);
            TbHandleSetSize(list, oldSize);
            const int16_t none = 0;
            if (TbHandleGetSize(list) >= 2)
                std::memcpy(*list, &none, 2);
            // The shortened list is marked as changed before the update, so that the file takes it
            // as well.
            PseudoChangedResource(list);
            PseudoUpdateResFile(c.structureRef);
        }
        return false;
    }
    // The list's head names the input and the output form.
    const int16_t head[3] = { FormListCount(list), added[0], added[1] };
    // Written last, when both positions are known: three two-byte values for the count, the input
    // form and the output form.
    std::memcpy(*list, head, sizeof head);
    if (PseudoChangedResource(list) != noErr || PseudoUpdateResFile(c.structureRef) != noErr)
        return false;
    // Each form reference gets the list first, then the position within it.
    TableInputForm(table).Init(list);
    TableInputForm(table).SetByIndex(added[0], nullptr);
    TableOutputForm(table).Init(list);
    TableOutputForm(table).SetByIndex(added[1], nullptr);
    return true;
}

void InstallDefaultForms() { TheFormEditorServices().MakeDefaultForms = MakeDefaultForms; }
