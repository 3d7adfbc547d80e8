// Creating objects with the tools: the kind of each tool, the object made through its
// kind's factory with the editor's attributes and its kind's defaults, its name, and
// the undo step that puts it on the page.
#include "design/formeditor/ObjectCreation.h"
#include "design/formobjects/ObjectTemplates.h"

#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/UndoCommands.h"
#include "design/formeditor/UndoRecords.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/VarObject.h"
#include "app/services/SettingsServices.h"
#include "engine/records/CurrentRecord.h"

#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

struct ToolKind {
    int16_t tool, kind;
};

// CreationKindOfTool takes the first row that matches, and each tool stands here once, so the
// order of the rows has no meaning. Tools 130 to 139 have no row because their kind is computed.
constexpr ToolKind kToolKinds[] = {
    { 170, 1 },  { 172, 2 },  { 173, 3 },  { 171, 4 },  { 20, 7 },   { 30, 8 },   { 174, 9 },  { 60, 11 },
    { 40, 12 },  { 102, 37 }, { 50, 13 },  { 70, 14 },  { 71, 15 },  { 73, 16 },  { 72, 17 },  { 74, 18 },
    { 140, 19 }, { 80, 20 },  { 81, 21 },  { 90, 22 },  { 91, 23 },  { 92, 24 },  { 100, 25 }, { 101, 26 },
    { 110, 27 }, { 111, 28 }, { 113, 29 }, { 112, 30 }, { 120, 31 }, { 151, 32 }, { 150, 33 }, { 152, 34 },
    { 160, 36 }, { 114, 38 }, { 75, 39 },
};

// The chunk whose factory makes objects of the creation kind.
OSType ChunkOfKind(int16_t kind)
{
    // Kinds without a case share the variable chunk: 13 to 36, 38, 39 and the plug-in kinds from
    // 100 all come from one factory, and NewObjectOfKind tells them apart afterwards.
    switch (kind) {
    case 1: return MakeOSType('R', 'E', 'C', 'T');
    case 2: return MakeOSType('R', 'R', 'C', 'T');
    case 3: return MakeOSType('O', 'V', 'A', 'L');
    case 4: return MakeOSType('L', 'I', 'N', 'E');
    case 5: return MakeOSType('P', 'I', 'C', 'T');
    case 6: return MakeOSType('S', 'P', 'I', 'C');
    case 7: return MakeOSType('T', 'E', 'X', 'T');
    case 8: return MakeOSType('G', 'R', 'P', 'B');
    case 9: return MakeOSType('G', 'R', 'I', 'D');
    case 11: return MakeOSType('S', 'U', 'B', 'F');
    case 12: return MakeOSType('F', 'I', 'L', 'D');
    case 37: return MakeOSType('G', 'D', 'T', 'L');
    default: return MakeOSType('V', 'A', 'R', ' ');
    }
}

// The first sub-kind of a variable that shows as the class kind.
int32_t SubKindOfClassKind(int16_t kind)
{
    // The search runs upward, so the lowest sub-kind wins when several show as the same class
    // kind.
    for (int32_t s = 0; s <= 30; ++s)
        if (VariableClassKind(s) == kind)
            return s;
    // A kind that nothing matches gives the same answer as a match on sub-kind 0; the caller can't
    // tell the two apart.
    return 0;
}

} // namespace

int16_t CreationKindOfTool(int16_t tool)
{
    // The ten plug-in tools map in a row: tool 133 gives 100 + 133 - 130 = 103.
    if (tool >= 130 && tool <= 139)
        return int16_t(100 + tool - 130);
    for (const ToolKind& t : kToolKinds)
        if (t.tool == tool)
            return t.kind;
    return 0;
}

void DefaultCreationSize(int16_t kind, int16_t* width, int16_t* height)
{
    // A 0 left here is a mark for CreateObject to fill in, except for the line (kind 4), whose
    // height of 0 is meant and makes it horizontal.
    int16_t w = 0, h = 0;
    switch (kind) {
    case 1: case 2: case 3: case 8: w = 100; h = 50; break;
    case 4: w = 100; h = 0; break;
    case 7: w = 100; break;
    case 9: w = 100; h = 100; break;
    case 11: w = 100; h = 80; break;
    default: break;
    }
    *width = w;
    *height = h;
}

// Comparing two bools with != is an exclusive or: magnetism on with Ctrl held gives false, off
// with Ctrl held gives true.
bool Option1000WithKey(bool controlDown) { return GetOption1000() != controlDown; }

void InstallFormEditorOptions()
{
    gSettingsServices.GetFormEditorOptions = [] {
        // Starting from the live options keeps the members that have no stored number; the stored
        // ones are laid over them.
        FormEditorOptions o = TheLeastFormEditor().options;
        o.magneticAnchors = GetOption1000();
        // Only the value handed out is limited: a stored 0 reads as 1 and a stored 500 as 100,
        // while the resource keeps what it had.
        o.step = int16_t(std::clamp<int32_t>(GetOption1003(), 1, 100));
        o.autoScroll1 = GetOption1004();
        for (int16_t n = 1; n <= 7; ++n)
            o.display[size_t(n - 1)] = GetOption(n) != 0;
        return o;
    };
    gSettingsServices.SetFormEditorOptions = [](const FormEditorOptions& o) {
        // The live options and the stored ones are both written, since the reader above combines
        // the two.
        TheLeastFormEditor().options = o;
        SetOption1000(o.magneticAnchors);
        SetOption1003(o.step);
        SetOption1004(o.autoScroll1);
        for (int16_t n = 1; n <= 7; ++n)
            SetOption(n, o.display[size_t(n - 1)] ? 1 : 0);
    };
    gSettingsServices.RefreshFormEditors = [] { InvalidateFormEditorWindows(); };
}

void RemoveFormEditorOptions()
{
    // A default-constructed service set supplies the three replacements; the other members of
    // gSettingsServices are not touched.
    const SettingsServices least;
    gSettingsServices.GetFormEditorOptions = least.GetFormEditorOptions;
    gSettingsServices.SetFormEditorOptions = least.SetFormEditorOptions;
    gSettingsServices.RefreshFormEditors = least.RefreshFormEditors;
}

LayoutObject* NewObjectOfKind(LayoutEditor* editor, int16_t kind)
{
    // These numbers must be refused here, because ChunkOfKind would turn any number it doesn't
    // list into a variable.
    if (kind <= 0 || kind == 10 || (kind > 39 && kind < 100))
        return nullptr;
    RegisterLayoutObjectKinds();
    const LayoutObjectFactory factory = ObjectFactoryFor(ChunkOfKind(kind));
    LayoutObject* o = factory ? factory(editor) : nullptr;
    // A plug-in kind is set by its display type, another variable kind by its first matching
    // sub-kind. The list box has a chunk of its own and stays as its factory made it.
    if (auto* v = dynamic_cast<VarObject*>(o)) {
        if (kind >= 100)
            v->ChangeDisplayType(kind);
        else if (kind != 37)
            v->SetDataType(SubKindOfClassKind(kind), true);
    }
    return o;
}

// Without 'sized' the object starts as an empty rectangle at the origin. Without 'add' it is
// returned outside the page's chain and with no undo step, so placing it is left to the caller.
// Null means the tool creates nothing or no object could be made.
LayoutObject* LayoutEditor::CreateObject(int16_t tool, TbPoint origin, bool sized, bool add)
{
    const int16_t kind = CreationKindOfTool(tool);
    if (kind == 0)
        return nullptr;
    LayoutObject* o = NewObjectOfKind(this, kind);
    if (!o)
        return nullptr;
    // The name first: a variable takes it as its variable name.
    AssignDefaultObjectName(uint8_t(o->GetClassKind()), o, &fCounters, &fPages);
    uint8_t proposed[32];
    o->GetName(proposed);
    MakeUniqueObjectName(proposed, o);
    o->InitDefaults();
    // The kind's template, when the designer stored one, gives its look and size.
    ApplyTemplate(*o);
    if (kind == 11 || kind == 12)
        o->fAppearance = 6;
    if (auto* f = dynamic_cast<FieldObject*>(o)) {
        // The first field of the editor's table that a form can show.
        const DefaultFieldChoice c =
            ChooseDefaultField(5, fTable > 0 ? fTable : int16_t(1), int16_t(TableEntries().size()));
        f->fTableNumber = c.table;
        f->fFieldNumber = c.field;
    }
    o->fLayer = fCurrentLayer;
    TbRect r { origin.v, origin.h, origin.v, origin.h };
    if (sized) {
        int16_t w = 0, h = 0;
        DefaultCreationSize(kind, &w, &h);
        // A dimension not given comes from the object's own size.
        const int16_t ownW = int16_t(o->fBounds.right - o->fBounds.left), ownH = int16_t(o->fBounds.bottom - o->fBounds.top);
        // A static text shows both cases: its width is the given 100, while its height is its own,
        // say 15, or 20 when its own is not positive.
        if (w == 0)
            w = ownW > 0 ? ownW : int16_t(100);
        if (h == 0 && kind != 4)
            h = ownH > 0 ? ownH : int16_t(20);
        r.right = int16_t(origin.h + w);
        r.bottom = int16_t(origin.v + h);
    }
    o->SetBounds(r);
    if (userFormMode)
        o->ThemeAll();
    if (add) {
        textEditing = false;
        SelectAllSelectable(false);
        fUndo.BeginGroup(kCreateUndoAction);
        // The order is recorded before the insertion, so the snapshot doesn't hold the new object.
        // The creation command follows once the object is in the chain.
        if (auto* order = new (std::nothrow) UndoObjOrder(*this))
            fUndo.AddCommand(order);
        InsertObjectAfter(o, kAfterLastObject);
        if (auto* created = new (std::nothrow) UndoCreateObjectCmd(o, this))
            fUndo.AddCommand(created);
        modified = true;
        ++changeCount;
        InvalidateArea();
    }
    return o;
}

// ---- The page's object order

Handle LayoutEditor::SnapshotObjectOrder()
{
    // The snapshot holds bare pointers in chain order, not copies, so the objects must outlive it.
    // Counting first gives the handle its exact size.
    int32_t count = 0;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        ++count;
    Handle h = TbHandleNew(count * int32_t(sizeof(LayoutObject*)));
    if (!h)
        return nullptr;
    int32_t at = 0;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext(), ++at)
        std::memcpy(*h + size_t(at) * sizeof o, &o, sizeof o);
    return h;
}

void LayoutEditor::RestoreObjectOrder(Handle order)
{
    if (fPages.pages.empty())
        return;
    ReplacePageObjects(order, this);
    // What is on the page now stands at the top level, so a parent left from a former group is
    // cleared before the pending child chains are linked.
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        o->SetParent(nullptr);
    FinishChildChains();
    InvalidateArea();
}

void LayoutEditor::FinishChildChains()
{
    // Regrouped children left the page now: chained in their order, the last one
    // ending the chain.
    for (auto& [group, children] : pendingChildChains) {
        LayoutObject* previous = nullptr;
        for (LayoutObject* c : children) {
            c->SetPrevious(previous);
            // Each child is first made the end of the chain and gets its next link on the
            // following turn. For A, B, C that leaves A to B to C, and C ends with null, with no
            // link to page neighbours remaining.
            c->SetNext(nullptr);
            if (previous)
                previous->SetNext(c);
            previous = c;
        }
        group->SetFirstChild(children.empty() ? nullptr : children.front());
        // Regrouped array areas share one scroll bar again.
        if (auto* g = dynamic_cast<GroupObject*>(group))
            g->ShareArrayScrollBar();
    }
    // Emptied so that the next restore doesn't link these groups again.
    pendingChildChains.clear();
}

UndoObjOrder::UndoObjOrder(LayoutEditor& editor) : fOrder(editor.SnapshotObjectOrder()), fPage(editor.currentPage) {}

UndoObjOrder::UndoObjOrder(LayoutEditor& editor, int16_t page) : fPage(page)
{
    const int16_t shown = editor.currentPage;
    // A snapshot reads the current page only, so the wanted page is made current for a moment and
    // the shown one put back. If the switch fails, no snapshot is taken.
    if (editor.SetCurrentPage(page)) {
        fOrder = editor.SnapshotObjectOrder();
        editor.SetCurrentPage(shown);
    }
}

UndoObjOrder::~UndoObjOrder()
{
    if (fOrder)
        TbHandleDispose(fOrder);
}

UndoCmd* UndoObjOrder::Apply(LayoutEditor& editor, bool makeInverse)
{
    // The inverse must be built before the restore below, while the page still has the order to
    // come back to. It is null when not asked for or when memory runs out.
    UndoCmd* inverse = makeInverse ? new (std::nothrow) UndoObjOrder(editor, fPage) : nullptr;
    // A snapshot that could not be made restores nothing (an empty page would lose
    // the objects that are there).
    const int16_t shown = editor.currentPage;
    if (fOrder && editor.SetCurrentPage(fPage)) {
        editor.RestoreObjectOrder(fOrder);
        editor.SetCurrentPage(shown);
    }
    return inverse;
}
