/*
 * Carries a drag that started elsewhere into the form editors. One shared state holds the drag and
 * the editor it is over; FollowFormDragIn moves it, EndFormDragIn drops it and CancelFormDragIn
 * withdraws it. Editors hear of this only through EditorAreaCallback: a test whether they accept,
 * tracking with a phase (2 on entering, 0 while inside, 1 on leaving), then the drop. Windows can
 * close during a drag, so the kept pointer is looked up among the open windows before it is used.
 */
#include "design/formeditor/DragIn.h"

#include "design/formeditor/FormEditorWindow.h"
#include "framework/windows/VTracking.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

namespace {

struct DragInState {
    bool active = false;
    FormDrag drag;
    // The editor window the drag is over, null outside every editor.
    CFormEditorDlog* over = nullptr;
};

DragInState& State()
{
    static DragInState s;
    return s;
}

// The window may have closed since the drag came over it.
bool StillOpen(const CFormEditorDlog* w)
{
    // Compares addresses only, so a pointer to a closed window is not followed.
    for (const CFormEditorDlog* open : FormEditorWindows())
        if (open == w)
            return true;
    return false;
}

void SendDrag(CFormEditorDlog* w, int16_t code, const FormDrag& drag)
{
    LayoutEditor* editor = w ? w->Editor() : nullptr;
    if (!editor)
        return;
    FormAreaEvent e;
    e.code = code;
    e.window = w;
    e.drag = &drag;
    EditorAreaCallback(&editor, e);
}

// Both must agree: the area's answer to the test event and the editor's own check of the drag's
// source.
bool Accepts(CFormEditorDlog* w)
{
    LayoutEditor* editor = w ? w->Editor() : nullptr;
    if (!editor)
        return false;
    FormAreaEvent e;
    e.code = kAreaDragTest;
    e.window = w;
    EditorAreaCallback(&editor, e);
    return e.answer == kAreaDragAccepted && editor->CanAcceptDrop(State().drag.source);
}

// The editor left behind takes its highlight and built objects away.
void Leave(DragInState& s)
{
    if (s.over && StillOpen(s.over)) {
        // A copy carries the leaving phase, so the shared drag is not altered.
        FormDrag left = s.drag;
        left.phase = 1;
        SendDrag(s.over, kAreaTrackDrag, left);
    }
    s.over = nullptr;
}

} // namespace

CFormEditorDlog* FormEditorAreaAt(TbPoint global, TbPoint* local)
{
    TbWindow* under = nullptr;
    if (TbWindowFindAtPoint(global, &under) != kTbInContent || !under)
        return nullptr;
    for (CFormEditorDlog* w : FormEditorWindows()) {
        if (w->GetToolboxWindow() != under || !w->Area() || !w->Editor())
            continue;
        int32_t ox = 0, oy = 0;
        w->Area()->GetScreenOrigin(&ox, &oy);
        const int32_t x = global.h - ox, y = global.v - oy;
        // The point is in this window but outside its form area, so no other window needs trying.
        if (x < 0 || y < 0 || x >= w->Area()->GetWidth() || y >= w->Area()->GetHeight())
            return nullptr;
        // The vertical coordinate comes first in a TbPoint.
        if (local)
            *local = TbPoint { int16_t(y), int16_t(x) };
        return w;
    }
    return nullptr;
}

void BeginFormDragIn(const FormDrag& drag)
{
    CancelFormDragIn();
    DragInState& s = State();
    s.active = true;
    s.drag = drag;
}

bool FormDragInActive() { return State().active; }

const FormDrag* CurrentFormDragIn() { return State().active ? &State().drag : nullptr; }

bool FollowFormDragIn(TbPoint global, uint16_t modifiers)
{
    DragInState& s = State();
    if (!s.active)
        return false;
    if (s.over && !StillOpen(s.over))
        s.over = nullptr;
    TbPoint local {};
    CFormEditorDlog* w = FormEditorAreaAt(global, &local);
    // An editor that refuses the drag is treated like no editor, so the one left behind is still
    // told.
    if (w && !Accepts(w))
        w = nullptr;
    if (w != s.over)
        Leave(s);
    if (!w)
        return false;
    s.drag.where = local;
    s.drag.modifiers = modifiers;
    // Leave has cleared the kept window if it was another one, so a change of editor gives 2 here
    // and a further move in the same editor gives 0.
    s.drag.phase = w == s.over ? 0 : 2;
    s.over = w;
    SendDrag(w, kAreaTrackDrag, s.drag);
    return true;
}

bool EndFormDragIn(TbPoint global, uint16_t modifiers)
{
    DragInState& s = State();
    if (!s.active)
        return false;
    bool dropped = false;
    if (FollowFormDragIn(global, modifiers)) {
        CFormEditorDlog* w = s.over;
        LayoutEditor* editor = w->Editor();
        // The drop event brings no answer, so success is read from the change count: a drop that
        // alters nothing returns false.
        const int32_t before = editor->changeCount;
        SendDrag(w, kAreaDrop, s.drag);
        dropped = StillOpen(w) && w->Editor() == editor && editor->changeCount != before;
        // The editor took the drop: nothing is left to take away.
        s.over = nullptr;
        if (dropped)
            if (TbWindow* tw = w->GetToolboxWindow())
                TbWindowSelect(tw);
    }
    CancelFormDragIn();
    return dropped;
}

void CancelFormDragIn()
{
    DragInState& s = State();
    if (s.active)
        Leave(s);
    s.active = false;
    s.over = nullptr;
    s.drag = FormDrag {};
}

bool TrackFormDragIn(const FormDrag& drag, bool (*over)(TbPoint, void*), void* data,
                     void (*moved)(TbPoint, void*, bool))
{
    BeginFormDragIn(drag);
    // A place the mouse is not expected to be, so that the first round already follows the drag.
    TbPoint last { -32000, -32000 }, mouse {};
    while (MouseStillDown()) {
        TbMouseGetGlobal(&mouse);
        if (mouse.h != last.h || mouse.v != last.v) {
            FollowFormDragIn(mouse, TbModifiersGet());
            if (moved)
                moved(mouse, data, false);
        }
        last = mouse;
    }
    TbMouseGetGlobal(&mouse);
    if (moved)
        moved(mouse, data, true);
    // A release where the caller's own test says yes belongs to the caller: the drag is withdrawn
    // from the editors and true is returned without a drop.
    if (over && over(mouse, data)) {
        CancelFormDragIn();
        return true;
    }
    return EndFormDragIn(mouse, TbModifiersGet());
}
