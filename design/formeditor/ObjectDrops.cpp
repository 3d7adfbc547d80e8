// Objects dragged into the form editor from other windows: built ahead while the drag
// is over the area, added as one undo step when it drops.
#include "design/formeditor/FormResource.h"

#include "design/formeditor/ObjectCreation.h"
#include "design/formeditor/ToolsAndZoom.h"
#include "design/formeditor/UndoCommands.h"
#include "design/formeditor/UndoRecords.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/VarObject.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/Relations.h"
#include "framework/services/StorageServices.h"
#include "language/code/StructureHelpers.h"
#include "storage/ModuleMgr.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The tool bar's button variable "T" and its number.
int16_t ToolBarButton(const FormDrag& d)
{
    const std::string& name = d.source.list;
    if (d.source.window != FormDropSource::kOwnWindow || name.size() < 2 || name.size() > 3 || (name[0] != 'T' && name[0] != 't'))
        return 0;
    for (size_t i = 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return 0;
    return int16_t(std::atoi(name.c_str() + 1));
}

bool FromExplorer(const FormDrag& d)
{
    return d.source.window == FormDropSource::kExplorer && (d.source.list.rfind("explo_lh_", 0) == 0 || d.source.list == "fl");
}

bool DragsForm(const FormDrag& d) { return FromExplorer(d) && d.formName[0] != 0; }
bool DragsField(const FormDrag& d) { return FromExplorer(d) && d.formName[0] == 0 && d.table > 0 && d.field != 0; }
bool DragsMethod(const FormDrag& d) { return FromExplorer(d) && d.formName[0] == 0 && d.methodName[0] != 0; }
bool DragsList(const FormDrag& d)
{
    return d.source.window == FormDropSource::kListsWindow && d.source.list == "leslists" && d.choiceList > 0;
}
bool DragsPicture(const FormDrag& d)
{
    return d.source.window == FormDropSource::kPictureLibrary && d.source.list == "ext_ListImage" && d.picture >= 0;
}

bool IsPictureControl(const LayoutObject* o)
{
    // Picture buttons, picture pop-ups and picture menus.
    const auto* v = dynamic_cast<const VarObject*>(o);
    return v && (v->fSubKind == 15 || v->fSubKind == 21 || v->fSubKind == 23);
}

// A new object method of one line that calls the project method by its name, in the
// current store: its number, 0 when it could not be made. The button runs the method
// without sharing its code, which stays the project method's own.
int16_t NewMethodCalling(int16_t table, ConstStringPtr name)
{
    constexpr ResType kMethodCode = MakeOSType('C', 'C', '7', 'Q');
    std::vector<Handle> lines = TokeniseLines(table, name + 1, name[0]);
    Handle code = PackMethodLines(lines, true);
    if (!code)
        return 0;
    const int16_t number = gStorageServices.PseudoUnique1ID(kMethodCode);
    if (number == 0) {
        TbHandleDispose(code);
        return 0;
    }
    gStorageServices.PseudoAddResource(code, kMethodCode, number);
    if (gStorageServices.PseudoResError() != 0) {
        TbHandleDispose(code);
        return 0;
    }
    return number;
}

// A field of either table is related to the other: a subform of one may show in a
// form of the other.
bool TablesRelated(int16_t a, int16_t b)
{
    auto pointsTo = [](int16_t from, int16_t to) {
        const std::vector<TableEntry>& tables = TableEntries();
        if (from < 1 || size_t(from) > tables.size())
            return false;
        Handle fields = tables[size_t(from - 1)].fieldArray;
        for (int16_t f = 1; f <= FieldArrayCount(fields); ++f)
            if (RelatedTable(fields, f) == to)
                return true;
        return false;
    };
    return pointsTo(a, b) || pointsTo(b, a);
}

bool Inside(TbPoint p, const TbRect& r) { return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right; }

} // namespace

void LayoutEditor::ClearDropChain()
{
    for (LayoutObject* o : dropChain)
        delete o;
    dropChain.clear();
}

bool LayoutEditor::TrackDrag(const FormDrag& d)
{
    // The object a drop would change instead of adding: a subform for a form, a
    // picture control for a picture.
    LayoutObject* target = nullptr;
    // The mouse comes in the area's coordinates; contentRect is the window's.
    const TbRect content = ContentInArea();
    const bool inside = Inside(d.where, content);
    if (inside) {
        LayoutObject* under = HitObject(WindowToForm(d.where), false);
        if (under && DragsForm(d) && under->GetKind() == kLayoutKindSubform)
            target = under;
        else if (under && DragsPicture(d) && IsPictureControl(under))
            target = under;
    }
    const TbRect highlight = !inside ? TbRect { 0, 0, 0, 0 } : target ? FormToWindow(target->fBounds) : content;
    const bool targetChanged = target != dropTarget;
    dropTarget = target;
    bool changed = targetChanged;
    switch (d.phase) {
    case 1:
        changed = !dropChain.empty() || changed;
        ClearDropChain();
        dropTarget = nullptr;
        break;
    case 2:
        ClearDropChain();
        changed = BuildDropObjects(d, false) || changed;
        break;
    default:
        if (!dropChain.empty())
            return false;
        if (inside)
            changed = BuildDropObjects(d, false) || changed;
        break;
    }
    const TbRect shown = d.phase == 1 ? TbRect { 0, 0, 0, 0 } : highlight;
    if (changed || std::memcmp(&shown, &dropHighlight, sizeof shown) != 0) {
        dropHighlight = shown;
        InvalidateArea();
        return true;
    }
    return false;
}

bool LayoutEditor::BuildDropObjects(const FormDrag& d, bool final)
{
    if (!editable || !loaded)
        return false;
    const TbPoint at = WindowToForm(d.where);
    const bool shift = (d.modifiers & kModifierShift) != 0, alt = (d.modifiers & kModifierOption) != 0;
    const size_t before = dropChain.size();
    // Objects made here stand at the drop point: the final build makes them again there.
    auto fresh = [&]() {
        if (final)
            ClearDropChain();
        return dropChain.empty();
    };
    auto add = [&](LayoutObject* o) {
        if (o)
            dropChain.push_back(o);
        return o;
    };
    if (const int16_t button = ToolBarButton(d)) {
        const int16_t tool = d.toolValue >= 0 && d.toolValue < 32767 ? ToolOfButton(button, int16_t(d.toolValue)) : 0;
        if (tool != 0 && tool != kArrowTool && fresh())
            add(CreateObject(tool, at, true, false));
    } else if (DragsForm(d)) {
        ModuleMgr* modules = TheModuleMgr();
        // Only a table related to the editor's own is a subform of it, and the own
        // table is none, unless Alt asks for it.
        const bool allowed = d.formTable > 0 && (alt || (d.formTable != fTable && TablesRelated(d.formTable, fTable)));
        if (dropTarget) {
            if (final && allowed) {
                auto* sub = static_cast<SubFormObject*>(dropTarget);
                // A subform names a related table by its number negated.
                if (sub->fTable != -d.formTable) {
                    const uint8_t none[1] = { 0 };
                    shift ? sub->SetDetailFormName(none) : sub->SetListFormName(none);
                    sub->SetTableNumber(int16_t(-d.formTable));
                }
                shift ? sub->SetListFormName(d.formName) : sub->SetDetailFormName(d.formName);
                return true;
            }
        } else if (allowed && (!modules || modules->IsObjectReadable(MakeOSType('F', 'O', '7', 'Q'), d.formNumber)) && fresh()) {
            if (auto* sub = dynamic_cast<SubFormObject*>(add(CreateObject(60, at, true, false)))) {
                sub->fAppearance = 4;
                sub->SetTableNumber(int16_t(-d.formTable));
                shift ? sub->SetListFormName(d.formName) : sub->SetDetailFormName(d.formName);
                // 100 high, as wide as the form it shows.
                int16_t w = int16_t(sub->fBounds.right - sub->fBounds.left), h = 100;
                sub->GetNaturalSize(&w, &h);
                sub->fBounds.right = int16_t(sub->fBounds.left + std::max<int16_t>(w, 1));
                sub->fBounds.bottom = int16_t(sub->fBounds.top + 100);
            }
        }
    } else if (DragsField(d)) {
        if (fresh()) {
            auto* f = new (std::nothrow) FieldObject(this);
            if (f) {
                AssignDefaultObjectName(1, f, &fCounters, &fPages);
                uint8_t name[32];
                f->GetName(name);
                MakeUniqueObjectName(name, f);
                f->InitDefaults();
                f->fTableNumber = d.table;
                f->fFieldNumber = d.field;
                f->fLayer = fCurrentLayer;
                f->SetBounds(TbRect { at.v, at.h, int16_t(at.v + 10), int16_t(at.h + 100) });
                // 100 by 10 grows to the field's natural size (a line of its font).
                int16_t w = 100, h = 10;
                f->GetNaturalSize(&w, &h);
                f->SetBounds(TbRect { at.v, at.h, int16_t(at.v + h), int16_t(at.h + w) });
                if (userFormMode)
                    f->ThemeAll();
                add(f);
            }
        }
    } else if (DragsPicture(d)) {
        if (dropTarget) {
            // A picture control under the mouse takes the picture when it is let go.
            if (final)
                if (auto* e = dynamic_cast<EditableObject*>(dropTarget)) {
                    const std::string ref = "?" + std::to_string(d.picture);
                    uint8_t text[32] = { uint8_t(ref.size()) };
                    std::memcpy(text + 1, ref.data(), ref.size());
                    e->SetPropertyItem(text, shift ? 3 : 2, 12);
                    return true;
                }
        } else if (final && fresh()) {
            if (!d.pictureLayoutKnown || alt) {
                // The library's picture itself, at its own size.
                if (auto* image = new (std::nothrow) LibraryImageObject(this)) {
                    AssignDefaultObjectName(10, image, &fCounters, &fPages);
                    uint8_t name[32];
                    image->GetName(name);
                    MakeUniqueObjectName(name, image);
                    image->SetLibraryId(int16_t(d.picture));
                    image->fLayer = fCurrentLayer;
                    image->SetBounds(TbRect { at.v, at.h, int16_t(at.v + 10), int16_t(at.h + 10) });
                    int16_t w = 10, h = 10;
                    image->GetNaturalSize(&w, &h);
                    image->SetBounds(TbRect { at.v, at.h, int16_t(at.v + h), int16_t(at.h + w) });
                    add(image);
                }
            } else if (auto* e = dynamic_cast<EditableObject*>(add(CreateObject(shift ? 113 : 74, at, true, false)))) {
                // A picture button (a picture menu with Shift) of the picture's cells.
                const int16_t columns = std::max<int16_t>(d.pictureColumns, 1), rows = std::max<int16_t>(d.pictureRows, 1);
                std::string format = std::to_string(columns) + ";" + std::to_string(rows) + ";?" + std::to_string(d.picture) + ";1";
                if (shift)
                    format += ";2;2;2";
                e->SetDisplayFormat(format);
                const int16_t w = std::max<int16_t>(int16_t(d.pictureWidth / columns), 1),
                              h = std::max<int16_t>(int16_t(d.pictureHeight / rows), 1);
                e->SetBounds(TbRect { at.v, at.h, int16_t(at.v + h), int16_t(at.h + w) });
            }
        }
    } else if (DragsMethod(d)) {
        // A button (a picture button with Shift) that runs the dragged method.
        if (fresh())
            if (auto* e = dynamic_cast<EditableObject*>(add(CreateObject(shift ? 112 : 101, at, true, false))))
                if (final)
                    e->SetMethodNumber(NewMethodCalling(fTable, d.methodName));
    } else if (DragsList(d)) {
        if (fresh())
            if (auto* e = dynamic_cast<EditableObject*>(add(CreateObject(shift ? 112 : 101, at, true, false))))
                e->SetChoiceList(d.choiceList);
    } else if (d.source.window == FormDropSource::kOtherWindow && d.otherEditor && d.otherEditor != this && fresh()) {
        // Copies of what is selected there; on the drop each takes copies of its methods
        // and a name free in this form.
        for (LayoutObject* o = d.otherEditor->PageFirst(); o; o = o->GetNext()) {
            if (!o->fSelected)
                continue;
            LayoutObject* copy = add(o->Clone());
            if (!copy)
                continue;
            copy->fEditor = this;
            copy->fSelected = 0;
            if (final) {
                CopyObjectMethods(*o, *copy);
                uint8_t name[32];
                std::memcpy(name, copy->fName, sizeof name);
                MakeUniqueObjectName(name, copy);
            }
        }
    }
    return dropChain.size() != before || (final && !dropChain.empty());
}

bool LayoutEditor::DropObjects(const FormDrag& d)
{
    if (!CanAcceptDrag())
        return false;
    const bool built = BuildDropObjects(d, true);
    bool dropped = false;
    if (!dropChain.empty()) {
        if (textEditing)
            EndTextEditing(false);
        SelectAllSelectable(false);
        fUndo.BeginGroup(kCreateUndoAction);
        fUndo.AddCommand(new (std::nothrow) UndoObjOrder(*this));
        for (LayoutObject* o : dropChain) {
            InsertObjectAfter(o, kAfterLastObject);
            o->fSelected = 1;
            fUndo.AddCommand(new (std::nothrow) UndoCreateObjectCmd(o, this));
        }
        dropChain.clear();
        SetModified(true);
        ++changeCount;
        dropped = true;
    } else if (d.fromObjectLibrary) {
        dropped = DropPastedObjects(d.where);
    } else if (dropTarget && built) {
        // The target took the drop in place.
        SetModified(true);
        ++changeCount;
        dropped = true;
    }
    dropTarget = nullptr;
    dropHighlight = TbRect { 0, 0, 0, 0 };
    InvalidateArea();
    UpdateEditMenuItems();
    RefreshPropertyList(0);
    return dropped;
}
