// The mouse in the form editor's area: a press with the current tool, the knob's
// resize and the selection's move followed until the release (snapping to the other
// objects' anchors, Shift constraining, the page's top and left edges holding the
// selection), and the double click. The drag redraws the area at every step: the
// moved objects are drawn where they are, the guides over them.
#include "design/formeditor/DragIn.h"
#include "design/formeditor/EditorContextMenu.h"
#include "design/formeditor/FormMarkers.h"
#include "design/formeditor/MenuStatus.h"
#include "design/formeditor/ObjectCreation.h"

#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/PropsDialog.h"
#include "design/formeditor/Selection.h"
#include "design/formeditor/SelectionEditing.h"
#include "design/formeditor/UndoCommands.h"
#include "design/formeditor/UndoRecords.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formobjects/ListBoxObject.h"
#include "design/formobjects/TextObject.h"
#include "host/InputState.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The corner a knob drags and the one that stays (edge knobs: the edge's ends).
TbPoint MovingCornerOf(const TbRect& r, int16_t knob)
{
    switch (knob) {
    case 1: return { r.top, r.left };
    case 2: return { r.top, r.right };
    case 3: case 5: return { r.bottom, r.left };
    case 7: return { r.top, r.right };
    default: return { r.bottom, r.right };
    }
}

TbPoint FixedCornerOf(const TbRect& r, int16_t knob)
{
    switch (knob) {
    case 1: return { r.bottom, r.right };
    case 2: return { r.bottom, r.left };
    case 3: case 5: return { r.top, r.right };
    case 7: return { r.bottom, r.left };
    default: return { r.top, r.left };
    }
}

int Sign(int32_t v) { return v < 0 ? -1 : 1; }

// Shift: a line goes flat, upright or at 45 degrees; a box becomes a square.
void ConstrainCorner(TbPoint fixed, TbPoint* m, bool line)
{
    const int32_t dh = m->h - fixed.h, dv = m->v - fixed.v;
    const int32_t q = std::abs(dh), u = std::abs(dv);
    if (line) {
        if (u >= q) {
            if (q < (u / 4) * 3)
                m->h = fixed.h;
            else
                m->v = int16_t(fixed.v + Sign(dv) * q);
        } else {
            if (u < (q / 4) * 3)
                m->v = fixed.v;
            else
                m->h = int16_t(fixed.h + Sign(dh) * u);
        }
        return;
    }
    if (u >= q)
        m->v = int16_t(fixed.v + Sign(dv) * q);
    else
        m->h = int16_t(fixed.h + Sign(dh) * u);
}

// The background page's chain when it shows under the current page.
LayoutObject* BackgroundChainOf(LayoutEditor& e)
{
    if (e.currentPage == 0 || e.fPages.pages.empty() || !(e.displayOptions & kDisplayBackgroundPage))
        return nullptr;
    return e.fPages.pages[0].first;
}

void ShowAnchorGuides(LayoutEditor& e, const CMagneticAnchors& a)
{
    e.guideLines.clear();
    for (int i = 0; i < 7; ++i) {
        const AnchorMatch& m = a.anchors[i];
        if (!m.shown)
            continue;
        const int16_t at = int16_t(int32_t(m.target));
        if (i <= 3)
            e.guideLines.push_back(TbRect { at, int16_t(m.extentStart), at, int16_t(m.extentEnd) });
        else
            e.guideLines.push_back(TbRect { int16_t(m.extentStart), at, int16_t(m.extentEnd), at });
    }
}

bool ControlHeld() { return (TbModifiersGet() & kModifierControl) != 0; }
bool ShiftHeld() { return (TbModifiersGet() & kModifierShift) != 0; }

// The single selected object of the page, null with none or several.
LayoutObject* SingleSelected(LayoutEditor& e)
{
    LayoutObject* found = nullptr;
    for (LayoutObject* o = e.PageFirst(); o; o = o->GetNext())
        if (o->fSelected) {
            if (found)
                return nullptr;
            found = o;
        }
    return found;
}

void Redraw(LayoutEditor& e)
{
    if (e.layoutWindow)
        e.layoutWindow->Invalidate(kInvalImmediate);
    else
        e.InvalidateArea();
}

// Outside the content rectangle the view scrolls a step towards the mouse (up and
// left only while it is scrolled) and the point is held at the edge.
bool AutoScroll(LayoutEditor& e, TbPoint* p)
{
    const TbRect c = e.ContentInArea();
    if (c.bottom <= c.top || c.right <= c.left)
        return false;
    const int32_t h = (e.rulerWidth - e.hOrigin) / kEditorScrollStep, v = (e.rulerWidth - e.vOrigin) / kEditorScrollStep;
    int32_t dh = 0, dv = 0;
    bool outside = false;
    if (p->v >= c.bottom) {
        dv = 1;
        p->v = int16_t(c.bottom - 1);
        outside = true;
    } else if (p->v < c.top) {
        dv = v > 0 ? -1 : 0;
        p->v = c.top;
        outside = true;
    }
    if (p->h >= c.right) {
        dh = 1;
        p->h = int16_t(c.right - 1);
        outside = true;
    } else if (p->h < c.left) {
        dh = h > 0 ? -1 : 0;
        p->h = c.left;
        outside = true;
    }
    if (dh != 0 || dv != 0)
        e.ScrollTo(h + dh, v + dv);
    return outside;
}

// The release point held inside the content rectangle (no scrolling).
void ClampToContent(const LayoutEditor& e, TbPoint* p)
{
    const TbRect c = e.ContentInArea();
    if (c.bottom <= c.top || c.right <= c.left)
        return;
    p->v = std::clamp(p->v, c.top, int16_t(c.bottom - 1));
    p->h = std::clamp(p->h, c.left, int16_t(c.right - 1));
}

} // namespace

bool LayoutEditor::PollMouse(TbPoint* where)
{
    const bool down = ReadMouseAndButtonAt(nullptr, nullptr);
    int32_t x = 0, y = 0, ox = 0, oy = 0;
    HostInputGetPointer(x, y);
    if (layoutWindow)
        layoutWindow->GetScreenOrigin(&ox, &oy);
    *where = TbPoint { int16_t(y - oy), int16_t(x - ox) };
    return down;
}

bool LayoutEditor::IsDoubleClick(TbPoint where, uint32_t when)
{
    const bool isDouble = when - lastClickTime <= TbDoubleClickTime()
                          && std::abs(where.h - lastClickPoint.h) <= kDoubleClickSlop
                          && std::abs(where.v - lastClickPoint.v) <= kDoubleClickSlop;
    lastClickTime = when;
    lastClickPoint = where;
    return isDouble;
}

bool LayoutEditor::TrackResize(TbPoint where, int16_t knob, LayoutObject* object, bool record)
{
    if (!object || knob < 1 || knob > 8)
        return false;
    if (!editable) {
        Beep();
        return false;
    }
    const bool line = object->GetKind() == kLayoutKindLine;
    const TbRect start = object->fBounds;
    // A line keeps its ends as they are drawn; its knobs 1 and 4 are its ends.
    TbPoint fixed = FixedCornerOf(start, knob), moving = MovingCornerOf(start, knob);
    if (line) {
        const TbPoint a { start.top, start.left }, b { start.bottom, start.right };
        fixed = knob == 1 ? b : a;
        moving = knob == 1 ? a : b;
    }
    if (record) {
        fUndo.BeginGroup(kResizeUndoAction);
        if (Handle snapshot = SnapshotSelectionBounds(*this)) {
            auto* command = new (std::nothrow) UndoChangeBounds(snapshot);
            if (command)
                fUndo.AddCommand(command);
            else
                TbHandleDispose(snapshot);
        }
    }
    modified = true;
    dragging = true;
    // The knobs hide while the object follows the mouse; the object stays marked, so
    // that the anchors do not snap it to itself.
    const uint8_t wasSelected = object->fSelected;
    const bool knobsShown = selectionShown;
    selectionShown = false;
    object->fSelected = 1;
    CMagneticAnchors anchors(this, SingleSelected(*this) == object ? object : nullptr);
    const TbPoint press = FormPoint(where);
    bool mouseMoved = false;
    auto step = [&](TbPoint p) {
        if (p.h != where.h || p.v != where.v)
            mouseMoved = true;
        const TbPoint f = FormPoint(p);
        TbPoint m = moving;
        if (knob != 7 && knob != 8)
            m.h = int16_t(moving.h + f.h - press.h);
        if (knob != 5 && knob != 6)
            m.v = int16_t(moving.v + f.v - press.v);
        if (ShiftHeld())
            ConstrainCorner(fixed, &m, line);
        guideLines.clear();
        if (Option1000WithKey(ControlHeld())) {
            anchors.rect = TbRect { std::min(fixed.v, m.v), std::min(fixed.h, m.h), std::max(fixed.v, m.v),
                                    std::max(fixed.h, m.h) };
            // Only the edges the moving corner drags.
            int32_t mask = 0;
            if (knob != 5 && knob != 6)
                mask |= m.v >= fixed.v ? 1 << 2 : 1 << 0;
            if (knob != 7 && knob != 8)
                mask |= m.h >= fixed.h ? 1 << 6 : 1 << 4;
            if (anchors.Compute(PageFirst(), BackgroundChainOf(*this), mask))
                anchors.ApplySnap(&m);
            ShowAnchorGuides(*this, anchors);
        }
        TbRect r;
        if (line) {
            // Knob 1 is the line's start.
            r = knob == 1 ? object->RectFromPoints(m, fixed) : object->RectFromPoints(fixed, m);
        } else {
            r = object->RectFromPoints(fixed, m);
            drawnRect = r;
            int16_t w = int16_t(r.right - r.left), h = int16_t(r.bottom - r.top);
            object->ConstrainSize(&w, &h);
            // The fixed corner stays where it is.
            if (m.h < fixed.h)
                r.left = int16_t(r.right - w);
            else
                r.right = int16_t(r.left + w);
            if (m.v < fixed.v)
                r.top = int16_t(r.bottom - h);
            else
                r.bottom = int16_t(r.top + h);
        }
        if (std::memcmp(&r, &object->fBounds, sizeof r) != 0) {
            const TbRect old = object->fBounds;
            object->SetBounds(r);
            CSelectionResizer followers(object);
            followers.ResizeFollowers(PageFirst(), old, r);
        }
        Redraw(*this);
    };
    TbPoint p = where, last = where;
    while (PollMouse(&p)) {
        // Outside the content the view scrolls at every poll.
        const bool outside = AutoScroll(*this, &p);
        if (outside || p.h != last.h || p.v != last.v) {
            last = p;
            step(p);
        }
    }
    ClampToContent(*this, &p);
    if (p.h != last.h || p.v != last.v)
        step(p);
    guideLines.clear();
    object->fSelected = wasSelected;
    selectionShown = knobsShown;
    dragging = false;
    InvalidateArea();
    return mouseMoved;
}

bool LayoutEditor::TrackMove(TbPoint where, const TbEventRecord&)
{
    if (!editable) {
        Beep();
        return false;
    }
    // In the user-mode editor only the user's own objects or those whose place
    // follows the theme move.
    if (userFormMode)
        for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
            if (o->fSelected && !o->Themes().Has(470))
                return false;
    // Nothing moves before the mouse went 3 pixels.
    TbPoint p = where;
    bool down = true;
    while ((down = PollMouse(&p)))
        if (std::abs(p.h - where.h) >= kDragThreshold || std::abs(p.v - where.v) >= kDragThreshold)
            break;
    if (std::abs(p.h - where.h) < kDragThreshold && std::abs(p.v - where.v) < kDragThreshold)
        return false;
    modified = true;
    dragging = true;
    fUndo.BeginGroup(kMoveUndoAction);
    if (Handle snapshot = SnapshotSelectionBounds(*this)) {
        auto* command = new (std::nothrow) UndoChangeBounds(snapshot);
        if (command)
            fUndo.AddCommand(command);
        else
            TbHandleDispose(snapshot);
    }
    const bool knobsShown = selectionShown;
    selectionShown = false;
    TbRect outline { 32000, 32000, 0, 0 };
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o->fSelected)
            outline = UnionRect(outline, o->fBounds);
    CMagneticAnchors anchors(this, SingleSelected(*this));
    const TbPoint press = FormPoint(where);
    TbPoint previous = press;
    bool moved = false;
    auto step = [&](TbPoint at) {
        TbPoint f = FormPoint(at);
        // Shift holds the axis that moved less at the press point's coordinate.
        if (ShiftHeld()) {
            if (std::abs(f.h - press.h) < std::abs(f.v - press.v))
                f.h = press.h;
            else
                f.v = press.v;
        }
        int16_t dh = int16_t(f.h - previous.h), dv = int16_t(f.v - previous.v);
        guideLines.clear();
        if (Option1000WithKey(ControlHeld())) {
            if (anchors.ComputeForOffset(outline, dh, dv, PageFirst(), BackgroundChainOf(*this))) {
                anchors.ApplySnap(&f);
                dh = int16_t(f.h - previous.h);
                dv = int16_t(f.v - previous.v);
            }
            ShowAnchorGuides(*this, anchors);
        }
        // The page's top and left edges hold the selection; the point is held where
        // it stopped until the mouse comes back past it.
        if (outline.left + dh < 0) {
            dh = int16_t(-outline.left);
            f.h = int16_t(previous.h + dh);
        }
        if (outline.top + dv < 0) {
            dv = int16_t(-outline.top);
            f.v = int16_t(previous.v + dv);
        }
        previous = f;
        if (dh != 0 || dv != 0) {
            OffsetSelection(dh, dv);
            outline = TbRect { int16_t(outline.top + dv), int16_t(outline.left + dh), int16_t(outline.bottom + dv),
                               int16_t(outline.right + dh) };
            moved = true;
        }
        Redraw(*this);
    };
    // With 'FOpt' 1004 off, leaving the content of a window's editor at any edge turns
    // the move into a drag of the objects out of the form.
    const bool mayLeave = dialog != nullptr && !GetOption1004();
    auto leaves = [&](TbPoint at) {
        const TbRect c = ContentInArea();
        return mayLeave && c.right > c.left && c.bottom > c.top
               && (at.h < c.left || at.h >= c.right || at.v < c.top || at.v >= c.bottom);
    };
    bool left = leaves(p);
    TbPoint last = p;
    if (!left) {
        AutoScroll(*this, &p);
        last = p;
        step(p);
    }
    while (!left && down && (down = PollMouse(&p))) {
        if ((left = leaves(p)))
            break;
        const bool outside = AutoScroll(*this, &p);
        if (outside || p.h != last.h || p.v != last.v) {
            last = p;
            step(p);
        }
    }
    if (left) {
        // The move so far goes back and cannot be redone: the objects leave as they
        // were, and another form editor where they are let go takes copies of them.
        fUndo.Undo(*this, false);
        fUndo.DropRedo();
        moved = false;
        guideLines.clear();
        Redraw(*this);
        if (down) {
            FormDrag out;
            out.source.window = FormDropSource::kOtherWindow;
            out.source.other = dialog->GetToolboxWindow();
            out.otherEditor = this;
            TrackFormDragIn(out);
        }
    } else {
        ClampToContent(*this, &p);
        if (p.h != last.h || p.v != last.v)
            step(p);
    }
    guideLines.clear();
    selectionShown = knobsShown;
    dragging = false;
    if (moved)
        ++changeCount;
    InvalidateArea();
    return moved;
}

bool LayoutEditor::SelectByMarquee(TbPoint where, const TbEventRecord& event)
{
    const bool option = (event.modifiers & kModifierOption) != 0, shift = (event.modifiers & kModifierShift) != 0;
    std::vector<uint8_t> before;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        before.push_back(o->fSelected);
    if (!shift)
        SelectAllSelectable(false);
    // The band from the press to the mouse, until the release.
    const TbPoint press = FormPoint(where);
    auto band = [&](TbPoint p) {
        const TbPoint f = FormPoint(p);
        return TbRect { std::min(press.v, f.v), std::min(press.h, f.h), std::max(press.v, f.v), std::max(press.h, f.h) };
    };
    TbPoint p = where, last = where;
    dragMarquee = band(where);
    while (PollMouse(&p))
        if (p.h != last.h || p.v != last.v) {
            last = p;
            dragMarquee = band(p);
            Redraw(*this);
        }
    const TbRect m = band(p);
    dragMarquee = TbRect { 0, 0, -1, -1 };
    if (m.right - m.left > 2 || m.bottom - m.top > 2)
        for (LayoutObject* o = PageFirst(); o; o = o->GetNext()) {
            TbRect r = o->fBounds;
            if (r.right < r.left)
                std::swap(r.left, r.right);
            if (r.bottom < r.top)
                std::swap(r.top, r.bottom);
            const bool hit = option ? r.left >= m.left && r.right <= m.right && r.top >= m.top && r.bottom <= m.bottom
                                    : o->Intersects(m);
            if (!hit)
                continue;
            const bool selectable = o->Layer() < kLayerCount && fProperties.layerSelectable[o->Layer()];
            if (shift && o->fSelected)
                o->fSelected = 0;
            else if (!o->fSelected && selectable)
                o->fSelected = 1;
        }
    InvalidateArea();
    size_t i = 0;
    bool changed = false;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext(), ++i)
        changed = changed || i >= before.size() || before[i] != o->fSelected;
    return changed;
}

bool LayoutEditor::MouseDown(TbPoint where, const TbEventRecord& event)
{
    if (!loaded)
        return false;
    const uint16_t mods = event.modifiers;
    const bool control = (mods & kModifierControl) != 0, shift = (mods & kModifierShift) != 0;
    const bool option = (mods & kModifierOption) != 0, command = (mods & kModifierCommand) != 0;
    // A control-click with another tool is the arrow's (its menu).
    if (control && currentTool != kArrowTool) {
        const int16_t tool = currentTool;
        currentTool = kArrowTool;
        MouseDown(where, event);
        currentTool = tool;
        return true;
    }
    const bool isDouble = IsDoubleClick(where, event.when);
    const TbPoint f = FormPoint(where);
    if (currentTool == kArrowTool) {
        if (control) {
            ContextMenu(event);
            return true;
        }
        // A press on a shown band marker's line drags that marker.
        if ((displayOptions & kDisplayMarkers) && editable) {
            const MarkerSet markers = MarkerSet::Of(*this);
            for (int index : markers.Order())
                if (std::abs(markers.markers[index] - f.v) <= 2) {
                    TrackMarker(int16_t(index), event, where);
                    UpdateEditMenuItems();
                    return true;
                }
            // The vertical marker at the left edge leaves the edge's objects to the press.
            if (markers.vertical > 2 && std::abs(markers.vertical - f.h) <= 2) {
                TrackVerticalMarker(where);
                UpdateEditMenuItems();
                return true;
            }
        }
        LayoutObject* knobObject = nullptr;
        if (const int16_t knob = HitKnob(f, &knobObject); knob != 0 && knobObject) {
            if (!editable) {
                Beep();
                return true;
            }
            if (userFormMode) {
                // Every selected object must take a new size in the user form.
                bool refused = false;
                for (LayoutObjectIterator it(PageFirst(), true, false, false); LayoutObject* o = it.Current(); it.Advance())
                    refused = refused || !o->Themes().Has(470);
                if (refused) {
                    TellRefusal(4);
                    return true;
                }
            }
            if (command && knob == 4) {
                // Command on the corner knob fits the object to what it holds.
                FitToContent(knobObject);
                UpdateEditMenuItems();
                return true;
            }
            TrackResize(where, knob, knobObject, true);
            UpdateEditMenuItems();
            return true;
        }
        // Command alone reaches into groups: the innermost object under the point.
        const bool intoGroup = command && !option && !shift;
        LayoutObject* hit = intoGroup ? HitObjectInGroup(f) : HitObject(f, option && !command);
        // A press outside the open container ends its columns' editing.
        if (LayoutObject* open = OpenedContainer(); open && open != hit)
            CloseOpenContainer();
        if (!hit) {
            // With Option a click that selected nothing takes the background page's
            // object under it, on that page.
            if (!SelectByMarquee(where, event) && option && currentPage != 0 && !fPages.pages.empty()) {
                for (LayoutObject* o = fPages.pages[0].first; o; o = o->GetNext())
                    if (o->HitTest(f)) {
                        SelectAllSelectable(false);
                        fUndo.BeginGroup(kPageChangeUndoAction);
                        if (auto* page = new (std::nothrow) UndoChangePageCmd(currentPage))
                            fUndo.AddCommand(page);
                        GoToPage(0);
                        o->fSelected = 1;
                        break;
                    }
            }
            UpdateEditMenuItems();
            return true;
        }
        if (option && !command) {
            // What opens here takes the click: the next one is never its double.
            lastClickTime = event.when - TbDoubleClickTime() - 1;
            if (hit->IsEditable() && hit->GetMethodNumber() != 0)
                EditObjectMethod(hit);
            else if (hit->GetKind() == kLayoutKindSubform)
                OpenSubformForm(*this, hit, shift);
            else
                SelectByMarquee(where, event);
            return true;
        }
        const bool wasSelected = hit->fSelected != 0;
        if (hit->fSelected) {
            if (shift) {
                if (isDouble)
                    OpenPropertyList();
                else
                    hit->fSelected = 0;
                InvalidateArea();
                return true;
            }
        } else {
            if (!shift) {
                SelectAllSelectable(false);
                DeselectGroupChildren();
            }
            hit->fSelected = 1;
            InvalidateArea();
        }
        if (isDouble)
            OpenPropertyList();
        if (!editable) {
            Beep();
            return true;
        }
        // A second click on a list box that did not move it opens its columns.
        if (!TrackMove(where, event) && wasSelected)
            if (dynamic_cast<ListBoxObject*>(hit))
                OpenContainer(hit);
        UpdateEditMenuItems();
        return true;
    }
    if (currentTool == 181) {
        TrackZoom(where, event);
        return true;
    }
    if (currentTool == 182) {
        DragScroll(where);
        return true;
    }
    if (currentTool == kEntryOrderTool) {
        // A band over the objects puts their entry order into reading order.
        if (!editable) {
            Beep();
            return true;
        }
        TbEventRecord band = event;
        band.modifiers = uint16_t(band.modifiers & ~kModifierShift);
        SelectByMarquee(where, band);
        int32_t entries = 0;
        for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
            entries += o->fSelected && IsEntryObject(o) ? 1 : 0;
        if (entries > 1) {
            auto chain = [&] {
                std::vector<LayoutObject*> v;
                for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
                    v.push_back(o);
                return v;
            };
            // The order before, kept as an undo step only when the sort changed it.
            auto* order = new (std::nothrow) UndoObjOrder(*this);
            const std::vector<LayoutObject*> before = chain();
            SortPageReadingOrder(currentPage, true);
            if (chain() != before) {
                fUndo.BeginGroup(kLinkOrderAction);
                fUndo.AddCommand(order);
                customOrder = true;
                SetModified(true);
                ++changeCount;
            } else {
                delete order;
            }
        }
        SelectAllSelectable(false);
        InvalidateArea();
        UpdateEditMenuItems();
        return true;
    }
    // The text tools edit a text under the point in place rather than draw one.
    if (currentTool == 20 || currentTool == 30) {
        if (!editable) {
            Beep();
            return true;
        }
        if (LayoutObject* hit = HitInnerArea(f)) {
            BeginTextEditing(hit, false);
            UpdateEditMenuItems();
            return true;
        }
    }
    // The creation tools.
    if (CreationKindOfTool(currentTool) == 0)
        return true;
    if (!editable) {
        Beep();
        return true;
    }
    textEditing = false;
    SelectAllSelectable(false);
    const int16_t tool = currentTool;
    LayoutObject* o = CreateObject(currentTool, f, false, true);
    if (!o)
        return true;
    drawnRect = o->fBounds;
    const bool drawn = TrackResize(where, 4, o, false);
    // Thin as the mouse drew it: a group box's least height would hide a slip.
    const bool text = o->GetClassKind() == 7 || o->GetClassKind() == 8;
    const bool thin = text && (drawnRect.right - drawnRect.left <= kThinnestText
                               || drawnRect.bottom - drawnRect.top <= kThinnestText);
    if (!drawn || thin) {
        // Nothing drawn: the object goes again, as a step of its own.
        fUndo.BeginGroup(kClearUndoAction);
        if (auto* order = new (std::nothrow) UndoObjOrder(*this))
            fUndo.AddCommand(order);
        LayoutObject* previous = o->GetPrevious();
        UnlinkObject(o);
        o->fSelected = 0;
        if (auto* deleted = new (std::nothrow) UndoDeleteCmd(o, this, previous))
            fUndo.AddCommand(deleted);
        else
            delete o;
        InvalidateArea();
    } else {
        o->fSelected = 1;
        if (!toolLock)
            currentTool = kArrowTool;
        // A new text is typed at once; a new matrix asks for its rows and columns
        // unless the property list shows them.
        if (text)
            BeginTextEditing(o, true);
        else if (tool == 174 && !ThePropsDialog())
            EditButtonGrid();
        InvalidateArea();
    }
    UpdateEditMenuItems();
    return true;
}

// ---- Containers

LayoutObject* LayoutEditor::OpenedContainer() const
{
    for (const auto& page : fPages.pages)
        for (LayoutObject* o = page.first; o; o = o->GetNext())
            if (o->fSubObjectEditing)
                return o;
    return nullptr;
}

void LayoutEditor::CloseOpenContainer()
{
    // Found on the pages, never kept: an undo or a delete may take the object away.
    for (const auto& page : fPages.pages)
        for (LayoutObject* o = page.first; o; o = o->GetNext())
            if (o->fSubObjectEditing) {
                if (auto* list = dynamic_cast<ListBoxObject*>(o))
                    list->LeaveSubObjectEditing();
                else
                    o->fSubObjectEditing = 0;
                InvalidateObject(o, 4);
            }
}

void LayoutEditor::OpenContainer(LayoutObject* container)
{
    auto* list = dynamic_cast<ListBoxObject*>(container);
    if (!list || list->fSubObjectEditing)
        return;
    CloseOpenContainer();
    SelectAllSelectable(false);
    list->EnterSubObjectEditing(this);
    InvalidateArea();
}

void LayoutEditor::SelectObject(LayoutObject* object)
{
    if (OpenedContainer() != object)
        CloseOpenContainer();
    SelectAllSelectable(false);
    if (object)
        object->fSelected = 1;
    InvalidateArea();
    UpdateEditMenuItems();
}
