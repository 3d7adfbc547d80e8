#include "design/formeditor/DefaultForms.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/TextObject.h"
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
constexpr int16_t kRowHeight = 26;
constexpr int16_t kTallRowHeight = 66;
constexpr int16_t kColumnWidth = 120;

struct FieldLine {
    int16_t field = 0;
    uint8_t name[32] {};
    bool tall = false;
};

class CurrentResFile {
public:
    explicit CurrentResFile(int16_t file) : previous_(PseudoCurResFile()) { PseudoUseResFile(file); }
    ~CurrentResFile() { PseudoUseResFile(previous_); }

private:
    int16_t previous_;
};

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
    e.fProperties.width = width;
    e.fProperties.height = height;
    e.fPages.lastPage = 1;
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
        const int16_t right = int16_t(left + kColumnWidth - 4);
        Append(e, Label(e, line, TbRect { 2, left, 16, right }, 8));
        Append(e, Field(e, table, line, TbRect { 22, left, 38, right }));
        left = int16_t(left + kColumnWidth);
    }
    return WriteForm(e, int16_t(left + 10), 340);
}

void SetEntry(Handle list, int16_t index, const char* name, int16_t id, bool listLines)
{
    uint8_t* e = reinterpret_cast<uint8_t*>(*list) + kFormListHead + kFormListEntrySize * (index - 1);
    std::memset(e, 0, size_t(kFormListEntrySize));
    e[0] = uint8_t(std::strlen(name));
    std::memcpy(e + 1, name, e[0]);
    std::memcpy(e + kFormEntryIdOffset, &id, 2);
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
    if (!list || FormListCount(list) != 0 || !PseudoIsResFileWritable(c.structureRef))
        return false;
    std::vector<FieldLine> lines;
    for (int16_t f = 1; f <= FieldArrayCount(entry->fieldArray); ++f) {
        const uint8_t type = FieldArrayType(entry->fieldArray, f);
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
    int16_t ids[2] = { 0, 0 };
    int added = 0;
    for (int i = 0; i < 2 && forms[i]; ++i) {
        ids[i] = PseudoUnique1ID(kFormResType);
        if (PseudoAddResource(forms[i], kFormResType, ids[i]) != noErr)
            break;
        forms[i] = nullptr; // the resource map owns it
        ++added;
    }
    const int32_t oldSize = TbHandleGetSize(list);
    bool ok = added == 2;
    if (ok) {
        TbHandleSetSize(list, kFormListHead + 2 * kFormListEntrySize);
        ok = TbHandleGetSize(list) == kFormListHead + 2 * kFormListEntrySize;
    }
    if (ok) {
        // The count, then the positions of the input and the output form.
        const int16_t head[3] = { 2, 1, 2 };
        std::memcpy(*list, head, sizeof head);
        SetEntry(list, 1, "Input", ids[0], false);
        SetEntry(list, 2, "Output", ids[1], true);
        ok = PseudoChangedResource(list) == noErr && PseudoUpdateResFile(c.structureRef) == noErr;
    }
    if (!ok) {
        // Nothing of the two forms stays, in memory or in the file.
        for (Handle h : forms)
            if (h)
                TbHandleDispose(h);
        for (int i = 0; i < added; ++i)
            PseudoRemoveResourceByID(kFormResType, ids[i], true);
        TbHandleSetSize(list, oldSize);
        if (TbHandleGetSize(list) >= 2) {
            const int16_t none = 0;
            std::memcpy(*list, &none, 2);
        }
        return false;
    }
    TableInputForm(table).Init(list);
    TableInputForm(table).SetByIndex(1, nullptr);
    TableOutputForm(table).Init(list);
    TableOutputForm(table).SetByIndex(2, nullptr);
    return true;
}

void InstallDefaultForms() { TheFormEditorServices().MakeDefaultForms = MakeDefaultForms; }
