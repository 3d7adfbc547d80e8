// The undo commands of object values, of entries over the selection, of object
// methods and of pages (the order snapshot is with the object creation).
#include "design/formeditor/UndoCommands.h"

#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/LayoutUndo.h"
#include "design/formeditor/PropsDialog.h"
#include "design/formeditor/Selection.h"
#include "design/formobjects/ListBoxObject.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// The selected objects of the page; into groups (the children of a selected group
// too when asked).
void ForSelected(LayoutObject* chain, bool childrenOfSelected, const std::function<void(LayoutObject*)>& f)
{
    for (LayoutObject* o = chain; o; o = o->GetNext()) {
        if (o->fSelected) {
            f(o);
            if (childrenOfSelected)
                for (LayoutObject* c = o->GetFirstChild(); c; c = c->GetNext())
                    f(c);
        } else if (o->GetFirstChild()) {
            ForSelected(o->GetFirstChild(), childrenOfSelected, f);
        }
    }
}

bool ReadText(const LayoutObject* o, FontEntry* e)
{
    if (const auto* t = dynamic_cast<const TextObject*>(o)) {
        *e = { const_cast<LayoutObject*>(o), t->fFont, t->fJustification, t->fSize, t->fStyle, t->fStyleSheet,
               o->fBounds };
        return true;
    }
    if (const auto* t = dynamic_cast<const EditableObject*>(o)) {
        *e = { const_cast<LayoutObject*>(o), t->fFont, t->fJustification, t->fSize, t->fStyle, t->fStyleSheet,
               o->fBounds };
        return true;
    }
    return false;
}

void WriteText(LayoutObject* o, const FontEntry& e)
{
    // A style sheet of -1 (none) leaves the object's as it is.
    if (auto* t = dynamic_cast<TextObject*>(o)) {
        t->fFont = e.font;
        t->fJustification = e.justification;
        t->fSize = e.size;
        t->fStyle = e.style;
        if (e.styleSheet != -1)
            t->fStyleSheet = e.styleSheet;
    } else if (auto* v = dynamic_cast<EditableObject*>(o)) {
        v->fFont = e.font;
        v->fJustification = e.justification;
        v->fSize = e.size;
        v->fStyle = e.style;
        if (e.styleSheet != -1)
            v->SetStyleSheet(e.styleSheet);
    } else {
        return;
    }
    o->fBounds = e.bounds;
}

GraphicsEntry ReadGraphics(LayoutObject* o)
{
    GraphicsEntry e {};
    e.object = o;
    e.fillFlag = 2;
    e.colors[0] = o->fForeColor;
    e.colors[1] = o->fBackColor;
    if (auto* d = dynamic_cast<DrawingObject*>(o)) {
        e.drawing = true;
        e.attributes = d->fDrawing;
    } else if (auto* t = dynamic_cast<TextObject*>(o)) {
        e.fillFlag = t->fFilled;
        std::memcpy(e.fill, t->fFillPattern, 8);
    }
    return e;
}

void WriteGraphics(const GraphicsEntry& e)
{
    LayoutObject* o = e.object;
    if (auto* d = dynamic_cast<DrawingObject*>(o)) {
        if (e.drawing)
            d->fDrawing = e.attributes;
    } else if (auto* t = dynamic_cast<TextObject*>(o)) {
        if (e.fillFlag != 2) {
            std::memcpy(t->fFillPattern, e.fill, 8);
            t->fFilled = e.fillFlag;
        }
    }
    o->fForeColor = e.colors[0];
    o->fBackColor = e.colors[1];
}

} // namespace

// ---- Values of one object

UndoCmd* UndoValueCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    UndoCmd* inverse = makeInverse && fObject ? Again() : nullptr;
    if (fObject)
        Restore(editor);
    editor.InvalidateArea();
    return inverse;
}

UndoObjectNameCmd::UndoObjectNameCmd(LayoutObject* object) : UndoValueCmd(object)
{
    if (object)
        object->GetName(fName);
}

void UndoObjectNameCmd::Restore(LayoutEditor&) { fObject->SetName(fName); }

UndoObjSizingOptionsCmd::UndoObjSizingOptionsCmd(LayoutObject* object) : UndoValueCmd(object)
{
    if (object)
        fFlags = object->fResizeFlags;
}

void UndoObjSizingOptionsCmd::Restore(LayoutEditor&) { fObject->fResizeFlags = fFlags; }

UndoBooleanPropertyCmd::UndoBooleanPropertyCmd(EditableObject* object, int32_t id) : UndoValueCmd(object), fId(id)
{
    if (object)
        fValue = object->GetBoolProperty(id);
}

UndoValueCmd* UndoBooleanPropertyCmd::Again() const
{
    return new (std::nothrow) UndoBooleanPropertyCmd(static_cast<EditableObject*>(fObject), fId);
}

void UndoBooleanPropertyCmd::Restore(LayoutEditor&) { static_cast<EditableObject*>(fObject)->SetBoolProperty(fId, fValue != 0); }

UndoScriptFlagsCmd::UndoScriptFlagsCmd(EditableObject* object) : UndoValueCmd(object)
{
    if (object)
        std::memcpy(fFlags, object->fScriptFlags, sizeof fFlags);
}

UndoValueCmd* UndoScriptFlagsCmd::Again() const
{
    return new (std::nothrow) UndoScriptFlagsCmd(static_cast<EditableObject*>(fObject));
}

void UndoScriptFlagsCmd::Restore(LayoutEditor&)
{
    std::memcpy(static_cast<EditableObject*>(fObject)->fScriptFlags, fFlags, sizeof fFlags);
}

UndoDisplayFormatCmd::UndoDisplayFormatCmd(EditableObject* object) : UndoValueCmd(object)
{
    if (!object)
        return;
    fFormat = object->DisplayFormat();
    if (const auto* v = dynamic_cast<const VarObject*>(object))
        fDataKind = v->fDataKind;
}

UndoValueCmd* UndoDisplayFormatCmd::Again() const
{
    return new (std::nothrow) UndoDisplayFormatCmd(static_cast<EditableObject*>(fObject));
}

void UndoDisplayFormatCmd::Restore(LayoutEditor&)
{
    auto* e = static_cast<EditableObject*>(fObject);
    e->SetDisplayFormat(fFormat);
    if (auto* v = dynamic_cast<VarObject*>(e))
        v->fDataKind = fDataKind;
}

UndoTableFieldCmd::UndoTableFieldCmd(LayoutObject* field) : UndoValueCmd(field)
{
    if (const auto* f = dynamic_cast<const FieldObject*>(field)) {
        fTable = f->fTableNumber;
        fField = f->fFieldNumber;
    }
}

void UndoTableFieldCmd::Restore(LayoutEditor&)
{
    if (auto* f = dynamic_cast<FieldObject*>(fObject)) {
        f->fTableNumber = fTable;
        f->fFieldNumber = fField;
    }
}

UndoMatrixCmd::UndoMatrixCmd(LayoutObject* matrix) : UndoValueCmd(matrix)
{
    if (const auto* m = dynamic_cast<const MatrixObject*>(matrix)) {
        fColumns = m->fColumns;
        fRows = m->fRows;
    }
}

void UndoMatrixCmd::Restore(LayoutEditor&)
{
    if (auto* m = dynamic_cast<MatrixObject*>(fObject)) {
        m->fColumns = fColumns;
        m->fRows = fRows;
    }
}

UndoSubFormCmd::UndoSubFormCmd(LayoutObject* subform) : UndoValueCmd(subform)
{
    if (const auto* s = dynamic_cast<const SubFormObject*>(subform)) {
        fFlags = s->fFlags;
        fTable = s->fTable;
        std::memcpy(fListForm, s->fListForm, sizeof fListForm);
        std::memcpy(fDetailForm, s->fDetailForm, sizeof fDetailForm);
        fListForm[0] = std::min<uint8_t>(fListForm[0], 31);
        fDetailForm[0] = std::min<uint8_t>(fDetailForm[0], 31);
        fAutoSize = s->fAutoSize;
        fActionA = s->fActionA;
        fActionB = s->fActionB;
        fSelectionValue = s->fSelectionValue;
        fBounds = s->Bounds();
    }
}

void UndoSubFormCmd::Restore(LayoutEditor&)
{
    auto* s = dynamic_cast<SubFormObject*>(fObject);
    if (!s)
        return;
    s->fFlags = fFlags;
    s->SetTableNumber(fTable);
    s->SetListFormName(fListForm);
    s->SetDetailFormName(fDetailForm);
    s->fAutoSize = fAutoSize;
    s->fActionA = fActionA;
    s->fActionB = fActionB;
    s->fSelectionValue = fSelectionValue;
    // The re-fits above used the present auto size; the recorded bounds are the
    // ones the form had.
    s->FreePreview();
    s->SetBounds(fBounds);
}

UndoTipsIDCmd::UndoTipsIDCmd(EditableObject* o) : UndoValueCmd(o)
{
    if (o) {
        fTip[0] = o->fTipId;
        fTip[1] = o->fTipA;
        fTip[2] = o->fTipB;
    }
}

UndoValueCmd* UndoTipsIDCmd::Again() const { return new (std::nothrow) UndoTipsIDCmd(static_cast<EditableObject*>(fObject)); }

void UndoTipsIDCmd::Restore(LayoutEditor&)
{
    auto* o = static_cast<EditableObject*>(fObject);
    o->fTipId = fTip[0];
    o->fTipA = fTip[1];
    o->fTipB = fTip[2];
}

UndoDialectCodeCmd::UndoDialectCodeCmd(EditableObject* o) : UndoValueCmd(o)
{
    if (o)
        fDialect = o->fDialect;
}

UndoValueCmd* UndoDialectCodeCmd::Again() const
{
    return new (std::nothrow) UndoDialectCodeCmd(static_cast<EditableObject*>(fObject));
}

void UndoDialectCodeCmd::Restore(LayoutEditor&) { static_cast<EditableObject*>(fObject)->fDialect = fDialect; }

UndoSubSubTypeCmd::UndoSubSubTypeCmd(LayoutObject* variable) : UndoValueCmd(variable)
{
    if (const auto* v = dynamic_cast<const VarObject*>(variable))
        fValue = v->fSubSubtype;
}

void UndoSubSubTypeCmd::Restore(LayoutEditor&)
{
    if (auto* v = dynamic_cast<VarObject*>(fObject))
        v->fSubSubtype = fValue;
}

UndoVarNameCmd::UndoVarNameCmd(LayoutObject* variable) : UndoValueCmd(variable)
{
    if (const auto* v = dynamic_cast<const VarObject*>(variable))
        std::memcpy(fName, v->fVariableName, sizeof fName);
}

void UndoVarNameCmd::Restore(LayoutEditor&)
{
    if (auto* v = dynamic_cast<VarObject*>(fObject))
        std::memcpy(v->fVariableName, fName, sizeof fName);
}

UndoChoiceListsCmd::UndoChoiceListsCmd(EditableObject* o) : UndoValueCmd(o)
{
    if (o) {
        fLists[0] = o->GetChoiceList();
        fLists[1] = o->GetRequiredList();
        fLists[2] = o->GetExcludedList();
    }
}

UndoValueCmd* UndoChoiceListsCmd::Again() const
{
    return new (std::nothrow) UndoChoiceListsCmd(static_cast<EditableObject*>(fObject));
}

void UndoChoiceListsCmd::Restore(LayoutEditor&)
{
    auto* o = static_cast<EditableObject*>(fObject);
    o->SetChoiceList(fLists[0]);
    o->SetRequiredList(fLists[1]);
    o->SetExcludedList(fLists[2]);
    // Settings back at their defaults keep no record (the form is written as before).
    o->DropDefaultEntryAttributes();
}

UndoEntryTextCmd::UndoEntryTextCmd(EditableObject* o, Which which) : UndoValueCmd(o), fWhich(which)
{
    if (!o)
        return;
    switch (which) {
    case kFilter: fHas = o->GetEntryFilter(fText); break;
    case kDefault: fHas = o->GetDefaultValueText(fText); break;
    case kMinimum: fHas = o->GetMinimumText(fText); break;
    case kMaximum: fHas = o->GetMaximumText(fText); break;
    }
    if (!fHas)
        fText[0] = 0;
}

UndoValueCmd* UndoEntryTextCmd::Again() const
{
    return new (std::nothrow) UndoEntryTextCmd(static_cast<EditableObject*>(fObject), fWhich);
}

void UndoEntryTextCmd::Restore(LayoutEditor&)
{
    auto* o = static_cast<EditableObject*>(fObject);
    switch (fWhich) {
    case kFilter: o->SetEntryFilter(fText); break;
    case kDefault: o->SetDefaultValueText(fText); break;
    case kMinimum: o->SetMinimumText(fText); break;
    case kMaximum: o->SetMaximumText(fText); break;
    }
    o->DropDefaultEntryAttributes();
}

UndoSomethingOnEditableCmd::UndoSomethingOnEditableCmd(EditableObject* o, int16_t kind) : UndoValueCmd(o), fKind(kind)
{
    if (!o)
        return;
    auto* v = dynamic_cast<VarObject*>(o);
    switch (kind) {
    case 0: fValue = v ? v->fSubKind : 0; break;
    case 1: fValue = v ? v->fSubSubtype : 0; break;
    case 4: fValue = o->fTextOption; break;
    case 304: fValue = o->fVerticalBar; break;
    case 305: fValue = o->fEntryE; break;
    case 308: fValue = o->fEntryB; break;
    case 309: fValue = o->fEntryA; break;
    case 310: fValue = o->fEntryC; break;
    case 311: fValue = o->fEntryD; break;
    default: break;
    }
}

UndoValueCmd* UndoSomethingOnEditableCmd::Again() const
{
    return new (std::nothrow) UndoSomethingOnEditableCmd(static_cast<EditableObject*>(fObject), fKind);
}

void UndoSomethingOnEditableCmd::Restore(LayoutEditor&)
{
    auto* o = static_cast<EditableObject*>(fObject);
    auto* v = dynamic_cast<VarObject*>(o);
    const auto b = uint8_t(fValue);
    switch (fKind) {
    case 0: if (v) v->SetDataType(fValue, false); break;
    case 1: if (v) v->fSubSubtype = fValue; break;
    case 4: o->fTextOption = b; break;
    case 304: o->fVerticalBar = b; break;
    case 305: o->fEntryE = b; break;
    case 308: o->fEntryB = b; break;
    case 309: o->fEntryA = b; break;
    case 310: o->fEntryC = b; break;
    case 311: o->fEntryD = b; break;
    default: break;
    }
}

UndoCmd* UndoDefaultButtonCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    UndoCmd* inverse = makeInverse ? new (std::nothrow) UndoDefaultButtonCmd(fButton, !fDefault) : nullptr;
    if (auto* v = dynamic_cast<VarObject*>(fButton))
        v->SetDataType(fDefault ? 28 : 2, false);
    editor.InvalidateArea();
    return inverse;
}

UndoTextChangeCmd::UndoTextChangeCmd(LayoutObject* text) : UndoValueCmd(text)
{
    if (const auto* t = dynamic_cast<const TextObject*>(text))
        fText = t->Text();
}

UndoCmd* UndoTextChangeCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    if (editor.editedText)
        editor.EndTextEditing(false);
    return UndoValueCmd::Apply(editor, makeInverse);
}

void UndoTextChangeCmd::Restore(LayoutEditor&)
{
    // Without memory for the text the object keeps the one it has (told by SetText).
    if (auto* t = dynamic_cast<TextObject*>(fObject))
        (void)t->SetText(fText.data(), int32_t(fText.size()));
}

UndoImageCmd::UndoImageCmd(LayoutObject* picture) : UndoValueCmd(picture)
{
    if (const auto* i = dynamic_cast<const ImageObject*>(picture)) {
        fTransparent = i->fTransparent;
        fDisplayMode = i->fDisplayMode;
    }
    if (const auto* l = dynamic_cast<const LibraryImageObject*>(picture))
        fLibraryId = l->fLibraryId;
}

void UndoImageCmd::Restore(LayoutEditor&)
{
    if (auto* i = dynamic_cast<ImageObject*>(fObject)) {
        i->fTransparent = fTransparent;
        i->fDisplayMode = fDisplayMode;
    }
    if (auto* l = dynamic_cast<LibraryImageObject*>(fObject); l && fLibraryId != 0)
        l->SetLibraryId(fLibraryId);
}

namespace {

bool TextSizeOf(LayoutObject* o, TextSizeEntry* e)
{
    if (const auto* t = dynamic_cast<const TextObject*>(o))
        *e = { o, t->fSize, o->fBounds };
    else if (const auto* v = dynamic_cast<const EditableObject*>(o))
        *e = { o, v->fSize, o->fBounds };
    else
        return false;
    return true;
}

} // namespace

UndoChangeTextSize::UndoChangeTextSize(LayoutEditor& editor)
{
    ForSelected(editor.PageFirst(), false, [&](LayoutObject* o) {
        TextSizeEntry e {};
        if (TextSizeOf(o, &e))
            fEntries.push_back(e);
    });
}

UndoCmd* UndoChangeTextSize::Apply(LayoutEditor& editor, bool makeInverse)
{
    std::vector<TextSizeEntry> now;
    for (const TextSizeEntry& e : fEntries) {
        // An object without text keeps its size; its bounds are the present ones.
        TextSizeEntry present = e;
        present.bounds = e.object->fBounds;
        TextSizeOf(e.object, &present);
        if (makeInverse)
            now.push_back(present);
        if (auto* t = dynamic_cast<TextObject*>(e.object))
            t->SetSize(e.size);
        else if (auto* v = dynamic_cast<EditableObject*>(e.object))
            v->SetSize(e.size);
        e.object->SetBounds(e.bounds);
    }
    editor.InvalidateArea();
    return makeInverse ? new (std::nothrow) UndoChangeTextSize(std::move(now)) : nullptr;
}

namespace {

// A column or header answers through its list box for whatever sub-objects are
// selected; a command keeps its own column, selected or not.
VGridSubObject* SubObjectWithOwner(EditableObject* o)
{
    auto* sub = o && o->IsGridSubObject() ? dynamic_cast<VGridSubObject*>(o) : nullptr;
    return sub && sub->Owner() ? sub : nullptr;
}

bool ReadListSetting(EditableObject* o, int32_t id, LayoutPropertyValue* v)
{
    if (VGridSubObject* sub = SubObjectWithOwner(o))
        return o->GetSubObjectKind() == 2 ? sub->Owner()->GetHeaderProperty(sub->GetColumnIndex(), id, v)
                                          : sub->Owner()->GetColumnProperty(sub->GetColumnIndex(), id, v);
    return o->GetProperty(id, v);
}

void WriteListSetting(EditableObject* o, int32_t id, const LayoutPropertyValue& v)
{
    bool refresh = false, redraw = false;
    if (VGridSubObject* sub = SubObjectWithOwner(o)) {
        if (o->GetSubObjectKind() == 2)
            sub->Owner()->SetHeaderProperty(sub->GetColumnIndex(), id, v, &refresh);
        else
            sub->Owner()->SetColumnProperty(sub->GetColumnIndex(), id, v, &refresh);
        return;
    }
    o->SetProperty(id, v, &refresh, &redraw);
}

} // namespace

UndoListBoxPropertiesCmd::UndoListBoxPropertiesCmd(EditableObject* object, std::vector<int32_t> ids)
    : fObject(object), fIds(std::move(ids))
{
    if (VGridSubObject* sub = SubObjectWithOwner(object)) {
        fOwner = sub->Owner();
        fColumn = sub->GetColumnIndex();
        fHeader = object->GetSubObjectKind() == 2;
    }
    for (const int32_t id : fIds) {
        LayoutPropertyValue v;
        const bool has = fObject && fObject->IsPropertyApplicable(id) == 1 && ReadListSetting(fObject, id, &v);
        fValues.emplace_back(has, v);
    }
}

EditableObject* UndoListBoxPropertiesCmd::Target() const
{
    if (!fOwner)
        return fObject;
    return fHeader ? static_cast<EditableObject*>(fOwner->HeaderSubObject(fColumn))
                   : static_cast<EditableObject*>(fOwner->ColumnSubObject(fColumn));
}

UndoCmd* UndoListBoxPropertiesCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    EditableObject* target = Target();
    if (!target)
        return nullptr;
    UndoCmd* inverse = makeInverse ? Again() : nullptr;
    for (size_t i = 0; i < fIds.size(); ++i)
        if (fValues[i].first)
            WriteListSetting(target, fIds[i], fValues[i].second);
    editor.InvalidateArea();
    return inverse;
}

namespace {

std::vector<int32_t> Ids(std::initializer_list<std::pair<int32_t, int32_t>> ranges)
{
    std::vector<int32_t> ids;
    for (const auto& [first, last] : ranges)
        for (int32_t id = first; id <= last; ++id)
            ids.push_back(id);
    return ids;
}

} // namespace

UndoListBoxColumnSizingCmd::UndoListBoxColumnSizingCmd(EditableObject* column)
    : UndoListBoxPropertiesCmd(column, Ids({ { 451, 454 } }))
{
}

UndoListBoxMainCmd::UndoListBoxMainCmd(EditableObject* listBox)
    : UndoListBoxPropertiesCmd(listBox, Ids({ { 431, 431 }, { 433, 433 }, { 435, 435 }, { 437, 440 }, { 444, 448 },
                                              { 498, 498 } }))
{
}

UndoListBoxHeaderImageCmd::UndoListBoxHeaderImageCmd(EditableObject* header)
    : UndoListBoxPropertiesCmd(header, Ids({ { 350, 350 }, { 353, 354 }, { 460, 461 } }))
{
}

UndoListBoxSubObjectDisplayCmd::UndoListBoxSubObjectDisplayCmd(EditableObject* subObject)
    : UndoListBoxPropertiesCmd(subObject, Ids({ { 170, 178 }, { 182, 182 }, { 202, 202 }, { 204, 204 }, { 242, 242 },
                                                { 252, 252 }, { 290, 298 }, { 300, 307 }, { 310, 311 }, { 320, 323 },
                                                { 512, 512 }, { 514, 514 } }))
{
}

UndoCmd* UndoChangePageCmd::Apply(LayoutEditor& editor, bool)
{
    // Always its own inverse: the page current now.
    UndoCmd* inverse = new (std::nothrow) UndoChangePageCmd(editor.currentPage);
    editor.GoToPage(fPage);
    return inverse;
}

// ---- Entries of several objects

UndoFontCmd::UndoFontCmd(LayoutEditor& editor)
{
    ForSelected(editor.PageFirst(), false, [&](LayoutObject* o) {
        FontEntry e {};
        if (ReadText(o, &e))
            fEntries.push_back(e);
    });
}

UndoFontCmd::UndoFontCmd(const std::vector<LayoutObject*>& objects)
{
    for (LayoutObject* o : objects) {
        FontEntry e {};
        if (ReadText(o, &e))
            fEntries.push_back(e);
    }
}

UndoCmd* UndoFontCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    for (FontEntry& e : fEntries) {
        FontEntry now = e;
        ReadText(e.object, &now);
        WriteText(e.object, e);
        // The entry keeps what is not shown now.
        if (makeInverse)
            e = now;
    }
    editor.InvalidateArea();
    if (!makeInverse)
        return nullptr;
    auto* inverse = new (std::nothrow) UndoFontCmd(std::move(fEntries));
    fEntries.clear();
    return inverse;
}

UndoChangeAppearance::UndoChangeAppearance(LayoutEditor& editor)
{
    for (LayoutObject* o = editor.PageFirst(); o; o = o->GetNext())
        if (o->fSelected)
            fEntries.push_back({ o, o->fLookNumber, o->fAppearance });
}

UndoCmd* UndoChangeAppearance::Apply(LayoutEditor& editor, bool makeInverse)
{
    for (AppearanceEntry& e : fEntries) {
        const AppearanceEntry now { e.object, e.object->fLookNumber, e.object->fAppearance };
        e.object->SetLook(e.look);
        e.object->fAppearance = e.appearance;
        if (makeInverse)
            e = now;
    }
    editor.InvalidateArea();
    if (!makeInverse)
        return nullptr;
    auto* inverse = new (std::nothrow) UndoChangeAppearance(std::move(fEntries));
    fEntries.clear();
    return inverse;
}

UndoChangeGraphics::UndoChangeGraphics(LayoutEditor& editor)
{
    ForSelected(editor.PageFirst(), true, [&](LayoutObject* o) { fEntries.push_back(ReadGraphics(o)); });
}

UndoChangeGraphics::UndoChangeGraphics(const std::vector<LayoutObject*>& objects)
{
    for (LayoutObject* o : objects)
        fEntries.push_back(ReadGraphics(o));
}

UndoCmd* UndoChangeGraphics::Apply(LayoutEditor& editor, bool makeInverse)
{
    for (GraphicsEntry& e : fEntries) {
        const GraphicsEntry now = ReadGraphics(e.object);
        WriteGraphics(e);
        if (makeInverse)
            e = now;
    }
    editor.InvalidateArea();
    if (!makeInverse)
        return nullptr;
    auto* inverse = new (std::nothrow) UndoChangeGraphics(std::move(fEntries));
    fEntries.clear();
    return inverse;
}

// ---- Object methods

UndoCmd* UndoScriptsCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    for (ScriptEntry& e : fEntries) {
        if (!e.object || !e.object->IsEditable())
            continue;
        if (e.method != 0) {
            e.object->SetMethodNumber(e.method);
            if (makeInverse)
                e.method = 0;
        } else {
            CloseMethodWindow(e.object->GetMethodNumber());
            if (makeInverse)
                e.method = e.object->GetMethodNumber();
            e.object->SetMethodNumber(0);
        }
    }
    editor.InvalidateArea();
    if (!makeInverse)
        return nullptr;
    UndoScriptsCmd* inverse = Same(std::move(fEntries));
    fEntries.clear();
    return inverse;
}

UndoScriptsCmd* UndoClearScripts::Same(std::vector<ScriptEntry> entries) const
{
    return new (std::nothrow) UndoClearScripts(std::move(entries), fEditor);
}

UndoScriptsCmd* UndoCreateScripts::Same(std::vector<ScriptEntry> entries) const
{
    return new (std::nothrow) UndoCreateScripts(std::move(entries), fEditor);
}

void UndoClearScripts::Notify(int16_t event, bool)
{
    if (event != 1 || !fEditor)
        return;
    for (const ScriptEntry& e : fEntries)
        if (e.method != 0)
            fEditor->AddMethodToDelete(e.method);
}

void UndoCreateScripts::Notify(int16_t event, bool onUndoStack)
{
    if (event != 1 || onUndoStack || !fEditor)
        return;
    for (const ScriptEntry& e : fEntries)
        if (e.method != 0 && e.object && e.object->IsEditable())
            fEditor->AddMethodToDelete(e.method);
}

// ---- Pages

bool InsertEmptyPage(LayoutEditor& e, int16_t page)
{
    if (page < 1 || page > e.fPages.lastPage + 1 || size_t(e.fPages.lastPage) + 1 != e.fPages.pages.size())
        return false;
    try {
        e.fPages.pages.insert(e.fPages.pages.begin() + page, { nullptr, nullptr });
    } catch (const std::bad_alloc&) {
        return false;
    }
    ++e.fPages.lastPage;
    e.GoToPage(page);
    return true;
}

bool RemovePage(LayoutEditor& e, int16_t page)
{
    if (page < 1 || page > e.fPages.lastPage || size_t(page) >= e.fPages.pages.size())
        return false;
    e.fPages.pages.erase(e.fPages.pages.begin() + page);
    --e.fPages.lastPage;
    if (e.currentPage > e.fPages.lastPage)
        e.currentPage = e.fPages.lastPage;
    e.InvalidateArea();
    return true;
}

UndoCmd* UndoDeletePageCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    UndoCmd* inverse = makeInverse ? new (std::nothrow) UndoInsertPageCmd(fPage) : nullptr;
    InsertEmptyPage(editor, fPage);
    return inverse;
}

UndoCmd* UndoInsertPageCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    UndoCmd* inverse = makeInverse ? new (std::nothrow) UndoDeletePageCmd(fPage) : nullptr;
    RemovePage(editor, fPage);
    return inverse;
}

// ---- Groups

namespace {

std::vector<LayoutObject*> ChildrenOf(LayoutObject* group)
{
    std::vector<LayoutObject*> children;
    for (LayoutObject* c = group ? group->GetFirstChild() : nullptr; c; c = c->GetNext())
        children.push_back(c);
    return children;
}

} // namespace

UndoGroupObjectCmd::UndoGroupObjectCmd(LayoutObject* group) : fGroup(group), fChildren(ChildrenOf(group)) {}

UndoCmd* UndoGroupObjectCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    if (!fGroup)
        return nullptr;
    UndoCmd* inverse = makeInverse ? new (std::nothrow) UndoUngroupObjectCmd(fGroup, fChildren) : nullptr;
    // Out of the group, each array area shows its own scroll bar again.
    if (auto* g = dynamic_cast<GroupObject*>(fGroup))
        g->UnshareArrayScrollBar();
    editor.SelectAllSelectable(false);
    for (LayoutObject* c : fChildren) {
        c->SetParent(nullptr);
        if (c->Layer() < kLayerCount && editor.fProperties.layerSelectable[c->Layer()])
            c->fSelected = 1;
    }
    fGroup->SetFirstChild(nullptr);
    if (!inverse) {
        // Nothing will regroup it: the emptied group goes, out of the page first.
        editor.UnlinkObject(fGroup);
        delete fGroup;
    }
    fGroup = nullptr;
    editor.InvalidateArea();
    return inverse;
}

UndoUngroupObjectCmd::UndoUngroupObjectCmd(LayoutObject* group) : fGroup(group), fChildren(ChildrenOf(group)) {}

UndoUngroupObjectCmd::~UndoUngroupObjectCmd()
{
    // Still held: the group is out of the form, its children are the form's.
    if (fGroup) {
        fGroup->SetFirstChild(nullptr);
        delete fGroup;
    }
}

UndoCmd* UndoUngroupObjectCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    if (!fGroup)
        return nullptr;
    LayoutObject* group = fGroup;
    UndoCmd* inverse = makeInverse ? new (std::nothrow) UndoGroupObjectCmd(group, fChildren) : nullptr;
    // The children belong to the group again, chained in their order, the last one
    // ending the chain. While they are still in the page, their links are the
    // page's, which the order snapshot of this step reads and then puts back: they
    // are chained after it (RestoreObjectOrder).
    bool inPage = false;
    for (LayoutObject* o = editor.PageFirst(); o && !inPage; o = o->GetNext())
        inPage = std::find(fChildren.begin(), fChildren.end(), o) != fChildren.end();
    for (LayoutObject* c : fChildren) {
        c->fSelected = 0;
        c->SetParent(group);
    }
    bool deferred = false;
    if (inPage) {
        try {
            editor.pendingChildChains.emplace_back(group, fChildren);
            deferred = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (!deferred) {
        LayoutObject* previous = nullptr;
        for (LayoutObject* c : fChildren) {
            c->SetPrevious(previous);
            c->SetNext(nullptr);
            if (previous)
                previous->SetNext(c);
            previous = c;
        }
        group->SetFirstChild(fChildren.empty() ? nullptr : fChildren.front());
        if (auto* g = dynamic_cast<GroupObject*>(group))
            g->ShareArrayScrollBar();
    }
    fGroup = nullptr;
    editor.InvalidateArea();
    return inverse;
}

// ---- The form's settings and the commands of the properties

UndoFormPropCmd::UndoFormPropCmd(LayoutEditor& editor) : fProperties(editor.fProperties)
{
    std::memcpy(fEntry, editor.entry, sizeof fEntry);
}

UndoCmd* UndoFormPropCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    UndoCmd* inverse = makeInverse ? new (std::nothrow) UndoFormPropCmd(editor) : nullptr;
    std::memcpy(editor.entry, fEntry, sizeof fEntry);
    editor.fProperties = fProperties;
    editor.InvalidateArea();
    return inverse;
}

UndoPropertyCmd::Saved UndoPropertyCmd::Capture(LayoutEditor& editor, LayoutObject* o, int32_t id)
{
    Saved s { o, o->Bounds(), o->Themes().Ids(), false, {} };
    // The geometry and the themes come back with the bounds and theme ids.
    if (!(id >= 210 && id <= 215) && !(id >= 470 && id <= 482))
        s.hasValue = editor.ReadPropertyValue(o, id, &s.value);
    return s;
}

UndoCmd* UndoPropertyCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    std::vector<Saved> now;
    for (const Saved& s : fSaved)
        now.push_back(Capture(editor, s.object, fId));
    for (const Saved& s : fSaved) {
        s.object->fBounds = s.bounds;
        s.object->Themes().Clear();
        for (int32_t t : s.themes)
            s.object->Themes().Add(t);
        if (s.hasValue) {
            bool redraw = false;
            SetObjectProperty(editor, s.object, fId, s.value, &redraw);
        }
    }
    editor.InvalidateArea();
    return makeInverse ? new (std::nothrow) UndoPropertyCmd(fId, std::move(now)) : nullptr;
}

namespace {

bool In(int32_t id, std::initializer_list<std::pair<int32_t, int32_t>> ranges)
{
    for (const auto& [first, last] : ranges)
        if (id >= first && id <= last)
            return true;
    return false;
}

void SelectedDeep(LayoutObject* chain, std::vector<LayoutObject*>* out)
{
    for (LayoutObject* o = chain; o; o = o->GetNext()) {
        if (o->fSelected)
            out->push_back(o);
        SelectedDeep(o->GetFirstChild(), out);
    }
}

} // namespace

void RecordPropertyUndo(LayoutEditor& e, int32_t id, const std::u16string& label)
{
    UndoLayout& undo = e.Undo();
    undo.BeginGroupNamed(label);
    std::vector<LayoutObject*> selected;
    SelectedDeep(e.PageFirst(), &selected);
    bool added = false;
    auto add = [&](UndoCmd* c) {
        if (c)
            undo.AddCommand(c);
        added = added || c;
    };
    // The form's own ids change the form whatever is selected.
    if (selected.empty() || (id >= 60 && id <= 162)) {
        add(new (std::nothrow) UndoFormPropCmd(e));
        return;
    }
    // One command for the whole selection.
    if (In(id, { { 181, 181 }, { 220, 221 } }))
        return add(new (std::nothrow) UndoChangeAppearance(e));
    if (id == 200)
        return add(new (std::nothrow) UndoObjOrder(e));
    if (In(id, { { 210, 215 } })) {
        if (Handle h = SnapshotSelectionBounds(e)) {
            auto* c = new (std::nothrow) UndoChangeBounds(h);
            if (!c)
                TbHandleDispose(h);
            add(c);
        }
        return;
    }
    if (In(id, { { 222, 226 }, { 236, 236 }, { 442, 443 } }))
        return add(new (std::nothrow) UndoChangeGraphics(e));
    if (In(id, { { 230, 235 }, { 237, 237 } }))
        return add(new (std::nothrow) UndoFontCmd(e));
    // Per object, those the id applies to.
    for (LayoutObject* o : selected) {
        auto* editable = o->IsEditable() ? dynamic_cast<EditableObject*>(o) : nullptr;
        if (In(id, { { 170, 178 }, { 182, 182 }, { 202, 202 }, { 204, 204 }, { 242, 242 }, { 252, 252 },
                     { 290, 298 }, { 300, 307 }, { 310, 311 }, { 320, 323 }, { 512, 512 }, { 514, 514 } })) {
            // A list box's columns and headers keep theirs with the list box's grid.
            if (editable && o->GetSubObjectKind() >= 1)
                add(new (std::nothrow) UndoListBoxSubObjectDisplayCmd(editable));
            else if (editable)
                add(new (std::nothrow) UndoDisplayFormatCmd(editable));
        } else if (id == 201) {
            add(new (std::nothrow) UndoObjectNameCmd(o));
        } else if (id == 216 || id == 217) {
            add(new (std::nothrow) UndoObjSizingOptionsCmd(o));
        } else if (o->IsPicture() && In(id, { { 227, 227 }, { 350, 350 }, { 353, 354 }, { 460, 461 } })) {
            add(new (std::nothrow) UndoImageCmd(o));
        } else if (In(id, { { 350, 350 }, { 353, 354 }, { 460, 461 } })) {
            if (editable && o->GetSubObjectKind() == 2)
                add(new (std::nothrow) UndoListBoxHeaderImageCmd(editable));
        } else if (In(id, { { 431, 431 }, { 433, 433 }, { 435, 435 }, { 437, 440 }, { 444, 448 }, { 498, 498 } })) {
            if (editable && dynamic_cast<ListBoxObject*>(o))
                add(new (std::nothrow) UndoListBoxMainCmd(editable));
        } else if (id >= 451 && id <= 454) {
            if (editable && o->GetSubObjectKind() == 1)
                add(new (std::nothrow) UndoListBoxColumnSizingCmd(editable));
        } else if (id == 227 || In(id, { { 238, 238 }, { 247, 250 }, { 260, 260 }, { 270, 272 }, { 436, 436 } })) {
            if (editable)
                add(new (std::nothrow) UndoBooleanPropertyCmd(editable, id));
        } else if (id == 240 || id == 251) {
            if (o->IsField())
                add(new (std::nothrow) UndoTableFieldCmd(o));
        } else if (id == 360 || id == 361) {
            if (dynamic_cast<MatrixObject*>(o))
                add(new (std::nothrow) UndoMatrixCmd(o));
        } else if (In(id, { { 370, 414 } })) {
            if (editable)
                add(new (std::nothrow) UndoScriptFlagsCmd(editable));
        } else if (id == 241) {
            if (o->IsVariable())
                add(new (std::nothrow) UndoVarNameCmd(o));
        } else if (id == 243 || id == 244) {
            if (editable && editable->IsPropertyApplicable(id) == 1)
                add(new (std::nothrow) UndoSubSubTypeCmd(o));
        } else if (id == 246) {
            if (editable)
                add(new (std::nothrow) UndoTipsIDCmd(editable));
        } else if (id >= 273 && id <= 276) {
            if (editable)
                add(id == 273   ? static_cast<UndoCmd*>(new (std::nothrow) UndoEntryFilterCmd(editable))
                    : id == 274 ? new (std::nothrow) UndoDefaultValueCmd(editable)
                    : id == 275 ? static_cast<UndoCmd*>(new (std::nothrow) UndoMinValueCmd(editable))
                                : new (std::nothrow) UndoMaxValueCmd(editable));
        } else if (id >= 277 && id <= 279) {
            if (editable)
                add(new (std::nothrow) UndoChoiceListsCmd(editable));
        } else if (id == 283) {
            if (editable)
                add(new (std::nothrow) UndoDialectCodeCmd(editable));
        } else if (id == 261 || (id >= 340 && id <= 348 && id != 344)) {
            if (o->IsSubForm())
                add(new (std::nothrow) UndoSubFormCmd(o));
        } else if (id == 434) {
            if (auto* list = dynamic_cast<ListBoxObject*>(o))
                add(new (std::nothrow) UndoListBoxColumnsCountCmd(list));
        }
    }
    if (added)
        return;
    // No command of its own: the value as the objects give it.
    std::vector<UndoPropertyCmd::Saved> saved;
    bool any = id >= 470 && id <= 482;
    // The objects the property list sets the value on.
    for (LayoutObjectIterator it(e.PageFirst(), true, true, true); LayoutObject* o = it.Current(); it.Advance()) {
        saved.push_back(UndoPropertyCmd::Capture(e, o, id));
        any = any || saved.back().hasValue;
    }
    if (any)
        add(new (std::nothrow) UndoPropertyCmd(id, std::move(saved)));
}
