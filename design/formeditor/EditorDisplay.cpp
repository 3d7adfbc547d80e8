/*
 * Holds the parts of the layout editor that decide what is shown and how large it is: form size,
 * redraw areas, scrolling, display flags, pictures, tool keys, fitting and limit lines.
 * ComputeFormSize is the common base, giving whole-page pictures their frame and the limit drawing
 * its border. Redraw requests go straight to the window or, while pendingUpdate is set, gather in
 * pendingRect until FlushPendingUpdate sends them. Tool keys travel from resource bytes to a
 * table, which is matched against the key and the tool's remembered variant.
 */
#include "design/formeditor/EditorDisplay.h"

#include "design/formeditor/FormEditorWindow.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VPicture.h"
#include "design/formobjects/TextObject.h"
#include "design/formeditor/Selection.h"
#include "design/formeditor/SelectionEditing.h"
#include "framework/views/VScrollBar.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace {

// The high byte comes first whatever the machine's order: 01 2C reads as 300.
int16_t Get16(const uint8_t* p) { return int16_t(uint16_t(p[0]) << 8 | p[1]); }

void Put16(uint8_t* p, int16_t v)
{
    // The unsigned cast makes the shift of a negative value plain: -1 is written as FF FF.
    p[0] = uint8_t(uint16_t(v) >> 8);
    p[1] = uint8_t(v);
}

// The first object with the name on any page (into groups).
LayoutObject* FindNamed(LayoutObject* chain, const uint8_t* name)
{
    for (LayoutObject* o = chain; o; o = o->GetNext()) {
        // The lengths are compared first, so the byte comparison covers equal lengths only. Case
        // matters.
        if (o->fName[0] == name[0] && std::memcmp(o->fName + 1, name + 1, name[0]) == 0)
            return o;
        // An object's children are searched before its next sibling, so a match inside a group
        // wins over a later one outside it.
        if (LayoutObject* found = FindNamed(o->GetFirstChild(), name))
            return found;
    }
    return nullptr;
}

} // namespace

// ---- The form's size

TbRect LayoutEditor::ObjectsExtent(LayoutObject* chain) const
{
    // Only right and bottom grow, from 0, so objects lying wholly at negative coordinates add
    // nothing. Children's bounds are compared directly with their parents', as both use the form's
    // coordinates.
    TbRect r { 0, 0, 0, 0 };
    for (LayoutObject* o = chain; o; o = o->GetNext()) {
        r.right = std::max(r.right, o->fBounds.right);
        r.bottom = std::max(r.bottom, o->fBounds.bottom);
        const TbRect inner = ObjectsExtent(o->GetFirstChild());
        r.right = std::max(r.right, inner.right);
        r.bottom = std::max(r.bottom, inner.bottom);
    }
    return r;
}

// Picks the size by the first rule that fits: a named object, a fixed width, an empty form, then
// the extent of the objects. The result is also kept in formSize, so a call changes the editor's
// state.
TbPoint LayoutEditor::ComputeFormSize()
{
    const FormProperties& p = fProperties;
    // Outside the fixed-width case these are margins, and their sign is dropped: width -20 and
    // height -10 around objects reaching 300 and 200 give 320 by 210.
    const int32_t h = std::abs(int32_t(p.width)), v = std::abs(int32_t(p.height));
    int32_t width = 0, height = 0;
    if (p.sizeObjectName[0] != 0) {
        LayoutObject* found = nullptr;
        for (const auto& page : fPages.pages)
            if (!found)
                found = FindNamed(page.first, p.sizeObjectName);
        // If no page has the named object, the size is the margins alone.
        if (found) {
            width = found->fBounds.right;
            height = found->fBounds.bottom;
        }
        width += h;
        height += v;
    } else if (p.width > 0) {
        // A positive width is the form's width itself and the height is taken as given; the
        // objects are not measured.
        width = p.width;
        height = v;
    } else if (CountAllObjects() == 0) {
        // An empty form gets a fixed size, without margins.
        width = kEmptyFormWidth;
        height = kEmptyFormHeight;
    } else {
        // The form must hold its largest page, so width and height may come from different pages.
        for (const auto& page : fPages.pages) {
            const TbRect e = ObjectsExtent(page.first);
            width = std::max<int32_t>(width, e.right);
            height = std::max<int32_t>(height, e.bottom);
        }
        width += h;
        height += v;
    }
    // TbPoint takes the vertical value first. Both are limited before narrowing, so a huge form
    // does not wrap to a negative size.
    formSize = TbPoint { int16_t(std::clamp(height, -32768, 32767)), int16_t(std::clamp(width, -32768, 32767)) };
    return formSize;
}

// ---- Invalidation

void LayoutEditor::InvalidateObject(const LayoutObject* object, int16_t margin)
{
    if (!object)
        return;
    // The area is held in window coordinates from here on, so a gathered area reflects the scroll
    // position at the time of this call.
    TbRect r = FormToWindow(object->fBounds);
    r.top = int16_t(r.top - margin);
    r.left = int16_t(r.left - margin);
    r.bottom = int16_t(r.bottom + margin);
    r.right = int16_t(r.right + margin);
    if (pendingUpdate) {
        // A right edge left of the left edge marks the gathered area as empty. The first area then
        // replaces it, where a union would wrongly take in the corner at 0, 0.
        if (pendingRect.right < pendingRect.left)
            pendingRect = r;
        else
            pendingRect = TbRect { std::min(pendingRect.top, r.top), std::min(pendingRect.left, r.left),
                                   std::max(pendingRect.bottom, r.bottom), std::max(pendingRect.right, r.right) };
        return;
    }
    if (layoutWindow)
        layoutWindow->InvalidateRect(r.left, r.top, r.right - r.left, r.bottom - r.top, kInvalDeferred);
}

void LayoutEditor::FlushPendingUpdate()
{
    // Cleared whether or not there is a window, so later requests go out directly again.
    pendingUpdate = false;
    if (pendingRect.right >= pendingRect.left && layoutWindow)
        layoutWindow->InvalidateRect(pendingRect.left, pendingRect.top, pendingRect.right - pendingRect.left,
                                     pendingRect.bottom - pendingRect.top, kInvalDeferred);
    // Back to the empty mark, so the next gathering does not include this area.
    pendingRect = TbRect { 0, 0, -1, -1 };
}

// ---- Scrolling

void LayoutEditor::ScrollToOffsets(int16_t h, int16_t v)
{
    // Offsets lie at 0 or below: a step is 8 pixels of the bar's value.
    const int32_t hValue = std::max<int32_t>(0, -int32_t(h)) / kEditorScrollStep;
    // An offset of -20 gives 20 / 8 = 2 steps; a positive offset counts as 0.
    const int32_t vValue = std::max<int32_t>(0, -int32_t(v)) / kEditorScrollStep;
    ScrollTo(hValue, vValue);
}

void LayoutEditor::TrackScrollBar(bool horizontal, int16_t part)
{
    VScrollBar* bar = horizontal ? hScrollBar : vScrollBar;
    // Without a scroll bar the position is worked out from the origin: one lying 80 pixels before
    // the ruler's edge stands for 10 steps.
    const int32_t old = bar ? bar->GetValue() : (rulerWidth - (horizontal ? hOrigin : vOrigin)) / kEditorScrollStep;
    const int32_t extent = horizontal ? contentRect.right - contentRect.left : contentRect.bottom - contentRect.top;
    int32_t value = old;
    switch (part) {
    case kPartUpArrow: value -= 2; break;
    case kPartDownArrow: value += 2; break;
    // A page is the visible extent less two steps, so a strip stays in view: 400 pixels move 400 /
    // 8 - 2 = 48 steps.
    case kPartPageUp: value -= extent / kEditorScrollStep - 2; break;
    case kPartPageDown: value += extent / kEditorScrollStep - 2; break;
    // The thumb adds no step of its own; the value the bar already holds is used.
    case kPartThumb: break;
    default: return;
    }
    value = std::clamp<int32_t>(value, 0, kEditorScrollMaximum);
    // The thumb goes on even with an unchanged value, since old was read from the bar itself and
    // cannot show that it moved.
    if (value == old && part != kPartThumb)
        return;
    // ScrollTo takes both axes, so the other one is passed its present position.
    const int32_t h = horizontal ? value : (hScrollBar ? hScrollBar->GetValue() : (rulerWidth - hOrigin) / kEditorScrollStep);
    const int32_t v = horizontal ? (vScrollBar ? vScrollBar->GetValue() : (rulerWidth - vOrigin) / kEditorScrollStep) : value;
    ScrollTo(h, v);
}

// ---- The Display menu

uint8_t DisplayBitOfItem(int16_t item)
{
    // Item numbers and flag names do not run in parallel: item 8 stands for kDisplayItem5. Item 3
    // and unknown items give 0, which callers take as no flag.
    switch (item) {
    case 1: return kDisplayItem1;
    case 2: return kDisplayBackgroundPage;
    case 4: return kDisplayItem4;
    // The rulers' bit is the one the per-user window record has always kept them in.
    case 5: return kDisplayRulers;
    case 6: return kDisplayItem6;
    case 7: return kDisplayMarkers;
    case 8: return kDisplayItem5;
    default: return 0;
    }
}

void LayoutEditor::ToggleDisplayItem(int16_t item)
{
    const uint8_t bit = DisplayBitOfItem(item);
    if (bit == 0)
        return;
    // Toggled before the test below, which must see the new state. Turning item 7 on brings
    // kDisplayItem6 with it; turning it off leaves that flag alone.
    ToggleDisplayFlag(bit);
    // Marker labels need their markers.
    if (item == 7 && (displayOptions & kDisplayMarkers) && !(displayOptions & kDisplayItem6))
        ToggleDisplayFlag(kDisplayItem6);
    SetModified(true);
}

// ---- Pictures

VPictData* LayoutEditor::MakePicture(bool selectedOnly, int16_t page, bool withPageZero)
{
    // The selection is taken from the current page whatever page was asked for, and a page number
    // out of range also means the current page.
    LayoutObject* chain = !selectedOnly && page >= 0 && size_t(page) < fPages.pages.size() && page != currentPage
                              ? fPages.pages[size_t(page)].first
                              : PageFirst();
    // Page zero is added only when it is not already the page drawn, or its objects would be drawn
    // twice.
    LayoutObject* zero = withPageZero && !selectedOnly && !fPages.pages.empty() && chain != fPages.pages[0].first
                             ? fPages.pages[0].first
                             : nullptr;
    auto takes = [&](const LayoutObject* o) { return !selectedOnly || o->fSelected; };
    bool any = false;
    for (LayoutObject* c : { zero, chain })
        for (LayoutObject* o = c; o; o = o->GetNext())
            any = any || takes(o);
    // With nothing to draw, no offscreen is made and the caller gets null.
    if (!any)
        return nullptr;
    TbRect frame { 0, 0, 0, 0 };
    if (!selectedOnly) {
        const TbPoint size = ComputeFormSize();
        frame = TbRect { 0, 0, size.v, size.h };
    } else {
        // An inside-out rectangle, so the first selected object replaces all four edges.
        frame = TbRect { 32000, 32000, -32000, -32000 };
        for (LayoutObject* o = chain; o; o = o->GetNext()) {
            if (!o->fSelected)
                continue;
            TbRect r;
            o->GetOuterRect(&r);
            frame.top = std::min(frame.top, r.top);
            frame.left = std::min(frame.left, r.left);
            frame.bottom = std::max(frame.bottom, r.bottom);
            frame.right = std::max(frame.right, r.right);
        }
        // A selection without width or height, such as a straight line, still gets one pixel.
        if (frame.right - frame.left <= 0)
            frame.right = int16_t(frame.left + 1);
        if (frame.bottom - frame.top <= 0)
            frame.bottom = int16_t(frame.top + 1);
    }
    // The sum is made in 32 bits, so a frame far to the right does not overflow before the cap
    // applies.
    frame.right = int16_t(std::min<int32_t>(frame.right, int32_t(frame.left) + kPictureWidthCap));
    // The form's size can be 0 or less, and the offscreen is given at least one pixel each way.
    const int32_t width = std::max(1, frame.right - frame.left), height = std::max(1, frame.bottom - frame.top);
    VOffscreenPainter offscreen(width, height, 32);
    offscreen.SetFillRGB(255, 255, 255);
    offscreen.PaintRect(0, 0, width, height);
    // Page zero is drawn first and so lies beneath the page. The negative offsets bring the
    // frame's corner to the picture's origin: an object at 120 in a frame starting at 120 is drawn
    // at 0.
    for (LayoutObject* c : { zero, chain })
        for (LayoutObject* o = c; o; o = o->GetNext())
            if (takes(o))
                o->Draw(offscreen, int16_t(-frame.left), int16_t(-frame.top));
    return offscreen.MakePict();
}

// ---- Tool keys

std::vector<ToolShortcut> ParseToolShortcuts(const uint8_t* bytes, int32_t size)
{
    std::vector<ToolShortcut> out;
    // Null bytes give an empty table, and a last piece shorter than a record is ignored.
    for (int32_t at = 0; bytes && at + kToolShortcutRecordSize <= size; at += kToolShortcutRecordSize)
        out.push_back({ Get16(bytes + at), Get16(bytes + at + 2), Get16(bytes + at + 4), Get16(bytes + at + 6) });
    return out;
}

std::vector<uint8_t> ToolShortcutBytes(const std::vector<ToolShortcut>& table)
{
    std::vector<uint8_t> out(table.size() * kToolShortcutRecordSize);
    for (size_t i = 0; i < table.size(); ++i) {
        uint8_t* p = out.data() + i * kToolShortcutRecordSize;
        Put16(p, table[i].key);
        // The unused field is written back as read, so a table survives loading and storing
        // unchanged.
        Put16(p + 2, table[i].unused);
        Put16(p + 4, table[i].tool);
        Put16(p + 6, table[i].variant);
    }
    return out;
}

std::vector<ToolShortcut> LoadToolShortcuts(int16_t id)
{
    // The structure is asked first and the other source only if that gives no records.
    for (bool inStructure : { true, false }) {
        Handle h = nullptr;
        if (GetResourceCopy(kToolShortcutType, id, &h, inStructure) == noErr && h) {
            std::vector<ToolShortcut> table = ParseToolShortcuts(reinterpret_cast<const uint8_t*>(*h), TbHandleGetSize(h));
            // The records have been copied into the table by now, so the handle can go.
            TbHandleDispose(h);
            if (!table.empty())
                return table;
        }
    }
    return {};
}

bool StoreToolShortcuts(const std::vector<ToolShortcut>& table)
{
    const std::vector<uint8_t> bytes = ToolShortcutBytes(table);
    return WriteResourceData(kToolShortcutType, kToolShortcutId, bytes.data(), int32_t(bytes.size()), true) == noErr;
}

int16_t ToolVariantCount(int16_t tool)
{
    // Indexed by tool number less one: tool 5 has 6 variants. A count of 0 tells MatchToolShortcut
    // that there is nothing to step through.
    static const int16_t counts[] = { 2, 2, 3, 5, 6, 3, 2, 3 };
    return tool >= 1 && tool <= 8 ? counts[tool - 1] : int16_t(0);
}

bool MatchToolShortcut(const std::vector<ToolShortcut>& table, uint8_t character, bool shift, int16_t current,
                       int16_t* tool, int16_t* variant)
{
    // A letter matches in either case, so the table must hold capitals; a small letter stored
    // there is not found.
    const int16_t key = int16_t(std::toupper(character));
    for (const ToolShortcut& r : table) {
        if (r.key != key)
            continue;
        *tool = r.tool;
        // A variant of 0 or more is fixed. A negative one keeps the current variant, and Shift
        // steps on and wraps: with 3 variants, 2 becomes (2 + 1) % 3 = 0.
        if (r.variant >= 0) {
            *variant = r.variant;
        } else {
            const int16_t count = ToolVariantCount(r.tool);
            *variant = shift && count > 0 ? int16_t((current + 1) % count) : current;
        }
        return true;
    }
    // The outputs are not touched when no record matches.
    return false;
}

int16_t CurrentToolVariant(const LayoutEditor& editor, int16_t tool)
{
    return tool >= 0 && tool < int16_t(std::size(editor.toolVariants)) ? editor.toolVariants[tool] : int16_t(0);
}

// Takes ownership of the table and deletes the one before. Passing the table already held would
// leave keyMap pointing at deleted memory.
void LayoutEditor::SetKeyTable(CKeyToLayoutDialog* table)
{
    delete keyMap;
    keyMap = table;
}

bool LayoutEditor::HandleToolShortcutKey(const TbEventRecord& event)
{
    // An editor made without a window takes its table at its first key.
    if (!keyMap)
        SetKeyTable(new CKeyToLayoutDialog(keyMapTable != 0 ? keyMapTable : kToolShortcutId));
    if (!keyMap)
        return false;
    const std::vector<ToolShortcut>& table = keyMap->Table();
    int16_t tool = 0, variant = 0;
    const bool shift = (event.modifiers & kModifierShift) != 0;
    // The variant to step from depends on the tool, which is not known yet. This first match finds
    // the tool, and its variant is thrown away.
    if (!MatchToolShortcut(table, uint8_t(event.message & 0xFF), shift, 0, &tool, &variant))
        return false;
    // Matched again from the tool's own variant: Shift with tool 2 at variant 1 gives (1 + 1) % 2
    // = 0.
    if (!MatchToolShortcut(table, uint8_t(event.message & 0xFF), shift, CurrentToolVariant(*this, tool), &tool,
                           &variant))
        return false;
    // Remembered per tool, so the next Shift press steps on from here.
    if (tool >= 0 && tool < int16_t(std::size(toolVariants)))
        toolVariants[tool] = variant;
    // The key's button becomes the locked one, so a tool locked before (the arrow
    // locks itself) does not refuse it.
    toolLockButton = tool;
    if (dialog) {
        dialog->toolSelect = tool;
        // The key is passed on as a button's event: tool 3 sends "P3" with its variant.
        dialog->OnObjectEvent("P" + std::to_string(tool), variant);
    }
    InvalidateArea();
    return true;
}

// ---- Natural sizes

bool LayoutEditor::FitToContent(LayoutObject* object)
{
    if (!object || !object->CanAutoSize() || !UserMayChange(object))
        return false;
    int16_t width = 0, height = 0;
    object->GetNaturalSize(&width, &height);
    // The size its content asks for, fitted: lines of text take whole lines.
    object->ConstrainSize(&width, &height, 1);
    const TbRect& b = object->fBounds;
    // An empty natural size or one that already fits changes nothing and leaves no undo step.
    if (width <= 0 || height <= 0 || (b.right - b.left == width && b.bottom - b.top == height))
        return false;
    fUndo.BeginGroup(kResizeOrFitAction);
    // The bounds must be captured before SetBounds, or undo would restore the new size.
    if (Handle snapshot = SnapshotChainBounds(object))
        fUndo.AddCommand(new (std::nothrow) UndoChangeBounds(snapshot));
    // Redrawn before and after the change, so that both the old area and the new one are covered
    // when the object shrinks or grows.
    InvalidateObject(object, 4);
    // The top left corner stays where it is; only right and bottom move.
    object->SetBounds(TbRect { b.top, b.left, int16_t(b.top + height), int16_t(b.left + width) });
    InvalidateObject(object, 4);
    SetModified(true);
    ++changeCount;
    return true;
}

// ---- Limits over the page

void LayoutEditor::DrawDisplayLimits(VPainter& painter)
{
    const int32_t width = areaRect.right - areaRect.left, height = areaRect.bottom - areaRect.top;
    if (displayOptions & DisplayBitOfItem(4)) {
        // The printable page's size; a page under 10 pixels counts as 600 by 800.
        const TbRect& p = fProperties.printRect;
        const int32_t pageWidth = p.right - p.left >= 10 ? p.right - p.left : kPaperWidthFallback;
        const int32_t pageHeight = p.bottom - p.top >= 10 ? p.bottom - p.top : kPaperHeightFallback;
        painter.SetLineRGB(0, 0, 0);
        painter.SetLineSize(2);
        // The visible part of the form, so only page breaks within the window are drawn.
        const TbRect shown = WindowToForm(TbRect { 0, 0, int16_t(height), int16_t(width) });
        // Starts at the first page break past the left edge: 700 with pages of 600 gives (700 /
        // 600 + 1) * 600 = 1200. From 0 it starts at 600, so the form's own edge gets no line.
        for (int32_t x = (std::max<int32_t>(shown.left, 0) / pageWidth + 1) * pageWidth; x <= shown.right; x += pageWidth) {
            const int16_t at = FormToWindowCoord(int16_t(x), true);
            painter.DrawLine(at, 0, at, height);
        }
        for (int32_t y = (std::max<int32_t>(shown.top, 0) / pageHeight + 1) * pageHeight; y <= shown.bottom; y += pageHeight) {
            const int16_t at = FormToWindowCoord(int16_t(y), false);
            painter.DrawLine(0, at, width, at);
        }
        painter.SetLineSize(1);
    }
    if (displayOptions & DisplayBitOfItem(8)) {
        // Worked out anew at each drawing, so the border follows objects moved since the last one.
        const TbPoint size = ComputeFormSize();
        const TbRect r = FormToWindow(TbRect { 0, 0, size.v, size.h });
        painter.SetLineRGB(0, 0, 0);
        painter.SetLineSize(1);
        painter.FrameRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
}
