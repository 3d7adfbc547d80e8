/*
 * Turns palette buttons into tools, switches the current tool, moves between pages and zooms or
 * scrolls the view with the mouse. PaletteChoosesTool clears toolLockButton before it calls
 * SelectTool, because SelectTool refuses tools of other buttons while a lock is set. Page moves
 * first end a running text edit and record the old page for undo, then switch and tell the frames
 * on the new page. A click or a dragged band ends in ZoomAt, which scrolls so that one form point
 * stays in place.
 */
#include "design/formeditor/ToolsAndZoom.h"
#include "design/formeditor/EditorDisplay.h"

#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/PagesAndLayers.h"
#include "design/formeditor/SelectionEditing.h"
#include "design/formeditor/UndoCommands.h"
#include "design/formobjects/LayoutFrame.h"

#include "framework/text/IndexedStrings.h"
#include "framework/views/VScrollBar.h"
#include "support/dialogs/AlertDialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

// The palette's buttons P1 to P11 and the tools of each (its variable picks one);
// P12 to P15 hold one tool each.
const std::vector<int16_t>& ButtonGroup(int16_t button)
{
    // Position in this list is the button number less 1, and position within a group is the index
    // kept in toolVariants. Reordering either changes which tool a button gives.
    static const std::vector<int16_t> groups[] = {
        { 20, 30 },          { 40, 50 },     { 100, 101, 102 }, { 110, 111, 112, 113, 114 }, { 70, 71, 72, 73, 74, 140 },
        { 90, 91, 92 },      { 80, 81 },     { 150, 151, 152 }, { 170, 171, 172, 173, 174 }, { 160, 120 },
        { 130, 60 },         { kArrowTool }, { kEntryOrderTool }, { kHandTool },             { kZoomTool },
    };
    static const std::vector<int16_t> none;
    return button >= 1 && button <= int16_t(std::size(groups)) ? groups[button - 1] : none;
}


// Tells an object before its children. The next object is read only after the call, so tell must
// not delete the object or take it out of the chain.
void TellObjects(LayoutObject* first, const std::function<void(LayoutObject*)>& tell)
{
    for (LayoutObject* o = first; o; o = o->GetNext()) {
        tell(o);
        TellObjects(o->GetFirstChild(), tell);
    }
}

// Must stay in ascending order: ZoomForBand keeps the last step that fits.
constexpr double kZoomStepsUp[] = { 0.5, 1, 2, 4, 8 };

} // namespace

// Tool 72 gives button 5 and index 2. For an unknown tool the answer is false and both outputs
// keep their values.
bool ToolButtonOf(int16_t tool, int16_t* button, int16_t* index)
{
    for (int16_t b = 1; b <= 15; ++b) {
        const std::vector<int16_t>& g = ButtonGroup(b);
        const auto it = std::find(g.begin(), g.end(), tool);
        if (it != g.end()) {
            *button = b;
            *index = int16_t(it - g.begin());
            return true;
        }
    }
    return false;
}

// 0 means no such tool, for a wrong button as well as a wrong index; PaletteChoosesTool then
// selects nothing.
int16_t ToolOfButton(int16_t button, int16_t index)
{
    const std::vector<int16_t>& g = ButtonGroup(button);
    return index >= 0 && size_t(index) < g.size() ? g[size_t(index)] : int16_t(0);
}

double ZoomForBand(const TbRect& band, const TbRect& content)
{
    // At least 1, so that an empty band does not divide by zero. A band of 100 by 50 in a content
    // of 600 by 400 fits 6 times across and 8 times down; the smaller, 6, gives step 4. When no
    // step fits, 0.5 remains.
    const double bw = std::max(1, band.right - band.left), bh = std::max(1, band.bottom - band.top);
    const double fit = std::min((content.right - content.left) / bw, (content.bottom - content.top) / bh);
    double chosen = kZoomStepsUp[0];
    for (const double step : kZoomStepsUp)
        if (step <= fit)
            chosen = step;
    return chosen;
}

void PaletteChoosesTool(LayoutEditor& editor, int16_t button, int16_t index)
{
    editor.toolLockButton = 0;
    if (const int16_t tool = ToolOfButton(button, index))
        editor.SelectTool(tool);
}

// ---- Tools

void LayoutEditor::SelectTool(int16_t tool)
{
    int16_t button = 0, index = 0;
    const bool known = ToolButtonOf(tool, &button, &index);
    const int16_t lock = userFormMode ? int16_t(0) : toolLockButton;
    // A tool without a button is accepted only while there is no lock. In user form mode the lock
    // does not count.
    if (tool == currentTool || (lock != 0 && (!known || button != lock)))
        return;
    // Both tools of the first button end the edit when left, even for each other. This happens
    // before currentTool changes.
    if (currentTool == 20 || currentTool == 30)
        EndTextEditing(true);
    if (currentTool == kEntryOrderTool) {
        // The order as the designer left it is the form's own from now on.
        customOrder = true;
        RefreshPropertyList(0);
        InvalidateArea();
    }
    currentTool = tool;
    if (tool == kEntryOrderTool) {
        SelectAllSelectable(false);
        // Without an order of the form's own, the reading order is worked out on entry. The
        // current page is put back afterwards, so that sorting does not move the user to another
        // page.
        if (!customOrder) {
            const int16_t kept = currentPage;
            SortReadingOrder(false);
            currentPage = kept;
        }
        InvalidateArea();
    }
    if (known) {
        // Choosing the arrow locks it: later calls for other tools return early until
        // PaletteChoosesTool clears the lock. Choosing another known tool leaves no lock.
        toolLockButton = button == kArrowButton ? kArrowButton : int16_t(0);
        toolLock = toolLockButton != 0;
        // There can be more buttons than entries in toolVariants, hence the bounds test.
        if (button < int16_t(std::size(toolVariants)))
            toolVariants[button] = index;
        if (dialog)
            dialog->toolSelect = button;
    }
}

// ---- Pages

bool LayoutEditor::GoToPage(int16_t page, bool record)
{
    if (fPages.pages.empty())
        return false;
    if (page == -1) {
        uint8_t prompt[256] = { 0 };
        GetIndexedString(prompt, kFormEditorTexts, kGoToPageQuestion);
        uint8_t answer[256] = { 0 };
        const std::string current = std::to_string(currentPage);
        answer[0] = uint8_t(current.size());
        std::memcpy(answer + 1, current.data(), current.size());
        RequestDialog(prompt, answer, nullptr);
        if (DialogCancelled)
            return false;
        // Text that is not a number reads as 0 and so means page 0. The clamp keeps a long number
        // from wrapping when it is cut to 16 bits.
        page = int16_t(std::clamp(std::atol(std::string(reinterpret_cast<const char*>(answer + 1), answer[0]).c_str()),
                                  -1L, 32767L));
    }
    if (page > fPages.lastPage)
        page = fPages.lastPage;
    if (page < 0)
        page = 1;
    // The last page is tested again because the step above can pass it: when page 0 is the last
    // one, a negative page becomes 1, which does not exist.
    if (page > fPages.lastPage || page == currentPage)
        return false;
    EndTextEditing(false);
    if (record) {
        fUndo.BeginGroup(kPageChangeAction);
        if (auto* change = new (std::nothrow) UndoChangePageCmd(currentPage))
            fUndo.AddCommand(change);
    }
    // Kept because SetCurrentPage overwrites currentPage, and the frames are told which page was
    // left.
    const int16_t left = currentPage;
    if (!SetCurrentPage(page))
        return false;
    TellObjects(PageFirst(), [&](LayoutObject* o) {
        if (auto* frame = dynamic_cast<VLayoutFrame*>(o))
            frame->PageEntered(left);
    });
    InvalidateArea();
    return true;
}

bool LayoutEditor::GoToRelativePage(int16_t delta)
{
    if (fPages.pages.empty())
        return false;
    // With page 2 current and 3 the last, a delta of 1 leads to page 3, while the append delta
    // leads to 4 from whatever page is current.
    const int32_t target = delta == kAppendPageDelta ? fPages.lastPage + 1 : currentPage + delta;
    bool inserted = false;
    if (target > fPages.lastPage) {
        if (!editable)
            return false;
        if (delta != kAppendPageDelta && !ConfirmIndexedDialog(nullptr, kPaletteTexts, kAddPageQuestion, {}))
            return false;
        const int16_t left = currentPage;
        try {
            // The only step here that is caught when memory runs out, so it comes before the undo
            // group and the page count; on failure both are still as they were.
            fPages.pages.push_back({ nullptr, nullptr });
        } catch (const std::bad_alloc&) {
            Beep();
            return false;
        }
        EndTextEditing(true);
        fUndo.BeginGroup(kInsertPageAction);
        if (auto* change = new (std::nothrow) UndoChangePageCmd(left))
            fUndo.AddCommand(change);
        // Raised before the insert command is made, as that command takes the new page's number.
        // It shares one group with the page change, so a single undo takes back both.
        ++fPages.lastPage;
        if (auto* insert = new (std::nothrow) UndoInsertPageCmd(fPages.lastPage))
            fUndo.AddCommand(insert);
        SetModified(true);
        inserted = true;
    } else if (target < 0) {
        Beep();
        return false;
    } else if (target == currentPage) {
        return false;
    }
    // An inserted page already has its page change recorded; a second group would split the step.
    if (!inserted) {
        EndTextEditing(true);
        fUndo.BeginGroup(kPageChangeAction);
        if (auto* change = new (std::nothrow) UndoChangePageCmd(currentPage))
            fUndo.AddCommand(change);
    }
    const int16_t left = currentPage;
    SetCurrentPage(int16_t(target));
    TellObjects(PageFirst(), [&](LayoutObject* o) {
        if (auto* frame = dynamic_cast<VLayoutFrame*>(o))
            frame->PageEntered(left);
    });
    InvalidateArea();
    RefreshPropertyList(0);
    UpdateEditMenuItems();
    return true;
}

// ---- Zoom

void LayoutEditor::StepZoom(bool out) { SetZoom(NextZoom(zoom, out)); }

void LayoutEditor::ZoomAt(double factor, TbPoint formPoint)
{
    if (factor == zoom)
        return;
    // Taken before SetZoom, since afterwards the same form point maps to another place in the
    // window.
    const TbPoint window = FormToWindow(formPoint);
    SetZoom(factor);
    // If SetZoom did not take the factor, the scroll position below would be worked out for a zoom
    // that is not in force.
    if (zoom != factor)
        return;
    // The origins that keep the point where it was, in whole scroll steps, never past
    // the form's top left corner.
    auto value = [&](int16_t at, int16_t coordinate) {
        // Point 200 seen at 100 with factor 2 needs origin -300; with a ruler of 20 that is 320
        // pixels of scrolling, divided into steps. An origin beyond the ruler is cut to it and
        // gives scroll 0.
        const double origin = std::min<double>(at - coordinate * factor, rulerWidth);
        return int32_t(std::lround((rulerWidth - origin) / kEditorScrollStep));
    };
    ScrollTo(value(window.h, formPoint.h), value(window.v, formPoint.v));
    InvalidateArea();
}

void LayoutEditor::ZoomToBand(const TbRect& band, bool shift)
{
    const int32_t width = std::abs(band.right - band.left), height = std::abs(band.bottom - band.top);
    // A band that is thin in just one direction already counts as a click: it steps the zoom in,
    // or out with shift, around the band's corner.
    if (width <= kZoomClickBand || height <= kZoomClickBand) {
        const double next = NextZoom(zoom, shift);
        ZoomAt(next, WindowToForm(TbPoint { band.top, band.left }));
        return;
    }
    const TbRect normal { std::min(band.top, band.bottom), std::min(band.left, band.right),
                          std::max(band.top, band.bottom), std::max(band.left, band.right) };
    const TbPoint centre { int16_t((normal.top + normal.bottom) / 2), int16_t((normal.left + normal.right) / 2) };
    // The band's centre stays where it is in the window; it is not moved to the middle.
    ZoomAt(ZoomForBand(normal, contentRect), WindowToForm(centre));
}

TbRect LayoutEditor::TrackRectangle(TbPoint start, const TbEventRecord&)
{
    // The start is held in form coordinates, so that it moves with the content.
    const TbPoint anchor = WindowToForm(start);
    auto band = [&](TbPoint at) {
        const TbPoint a = FormToWindow(anchor);
        return TbRect { std::min(a.v, at.v), std::min(a.h, at.h), std::max(a.v, at.v), std::max(a.h, at.h) };
    };
    TbPoint p = start, last = start;
    while (layoutWindow && PollMouse(&p)) {
        const TbRect c = ContentInArea();
        bool scrolled = false;
        if (c.bottom > c.top && c.right > c.left) {
            // At an edge the view scrolls a step that way (up and left only while scrolled).
            const int16_t h0 = hOrigin, v0 = vOrigin;
            if (p.v >= c.bottom - 1)
                TrackScrollBar(false, kPartDownArrow);
            else if (p.v <= c.top)
                TrackScrollBar(false, kPartUpArrow);
            if (p.h >= c.right - 1)
                TrackScrollBar(true, kPartDownArrow);
            else if (p.h <= c.left)
                TrackScrollBar(true, kPartUpArrow);
            // Scrolling moves the anchor within the window, so the band has to be redrawn even if
            // the mouse stands still.
            scrolled = h0 != hOrigin || v0 != vOrigin;
            p.v = std::clamp(p.v, c.top, int16_t(c.bottom - 1));
            p.h = std::clamp(p.h, c.left, int16_t(c.right - 1));
        }
        if (scrolled || p.h != last.h || p.v != last.v) {
            last = p;
            dragMarquee = WindowToForm(band(p));
            layoutWindow->Invalidate(kInvalImmediate);
        }
    }
    // Right and bottom below left and top make an empty rectangle, so no marquee remains.
    dragMarquee = TbRect { 0, 0, -1, -1 };
    if (!layoutWindow)
        return band(start);
    // The release point too stays in the content.
    const TbRect c = ContentInArea();
    if (c.bottom > c.top && c.right > c.left) {
        p.v = std::clamp(p.v, c.top, int16_t(c.bottom - 1));
        p.h = std::clamp(p.h, c.left, int16_t(c.right - 1));
    }
    return band(p);
}

void LayoutEditor::TrackZoom(TbPoint where, const TbEventRecord& event)
{
    // Shift counts as it was when the mouse went down, not at release.
    ZoomToBand(TrackRectangle(where, event), (event.modifiers & kModifierShift) != 0);
}

void LayoutEditor::DragScroll(TbPoint start)
{
    // The scroll position at the start, in steps. Without a scroll bar it comes from the origin,
    // by the same formula as in ZoomAt.
    const int32_t h0 = hScrollBar ? hScrollBar->GetValue() : (rulerWidth - hOrigin) / kEditorScrollStep;
    const int32_t v0 = vScrollBar ? vScrollBar->GetValue() : (rulerWidth - vOrigin) / kEditorScrollStep;
    const bool shown = selectionShown;
    const uint8_t labels = uint8_t(displayOptions & kDisplayItem6);
    selectionShown = false;
    TbPoint p = start, last = start;
    while (layoutWindow && PollMouse(&p)) {
        if (p.h == last.h && p.v == last.v)
            continue;
        last = p;
        // The marker labels stay out of the way while the content moves.
        displayOptions = uint8_t(displayOptions & ~kDisplayItem6);
        // Measured from the start rather than the last point, so the remainders lost in the
        // division do not add up. The distance is subtracted, so the content follows the mouse.
        ScrollTo(h0 - (p.h - start.h) / kEditorScrollStep, v0 - (p.v - start.v) / kEditorScrollStep);
        layoutWindow->Invalidate(kInvalImmediate);
    }
    // Only the remembered bit is put back, so labels that were off stay off and the other options
    // are left alone.
    displayOptions = uint8_t(displayOptions | labels);
    selectionShown = shown;
    InvalidateArea();
}
