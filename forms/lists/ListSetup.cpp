// Placing a list in its window, the geometry of its lines and scrolling.
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"

#include "forms/windows/OffscreenDrawing.h"
#include "framework/text/IndexedStrings.h"
#include "support/resources/ElementLists.h"
#include "support/windows/SystemText.h"
#include "toolbox/Controls.h"
#include "toolbox/DialogItems.h"
#include "toolbox/Ports.h"
#include "toolbox/TextEditStyled.h"
#include "toolbox/Windows.h"

#include <algorithm>

namespace {

// May point to a list that is no longer live, so CurrentList tests it at each reading.
// ListScrollAction receives just a control and learns from here which list to scroll.
ListContext* gCurrentList = nullptr;
int32_t gTrackStartValue = 0;

ListItem& I(ListItemHandle h) { return **h; }

// Whether the port is one of the layer's windows.
TbWindow* WindowOfPort(TbPort* port)
{
    for (TbWindow* w = TbWindowGetFirst(); w != nullptr; w = w->next)
        if (&w->port == port)
            return w;
    return nullptr;
}

bool RightToLeft()
{
    return gIndexedStringServices.DoubleByteScript() && GetSystemTextDirection() == -1;
}

// The editor's rectangles moved by `lines` lines up (positive) or down.
void MoveEditor(ListContext* ctx, int32_t lines)
{
    // Both rectangles shift together, so the editor stays on its line: 2 lines of 16 pixels give
    // dv -32, as the lines move when scrollOffset grows by 2.
    if (ctx->editor == nullptr || lines == 0)
        return;
    const int16_t dv = int16_t(-lines * ListLineHeight(ctx));
    TbRect dest = ctx->editor->destRect, view = ctx->editor->viewRect;
    TbRectOffset(&dest, 0, dv);
    TbRectOffset(&view, 0, dv);
    TbTextEditSetRects(ctx->editor, dest, view);
    TbTextEditRecalc(ctx->editor);
}

void SetBarValue(ListContext* ctx)
{
    if (ctx->scrollBar != nullptr && ctx->scrollBar != kPopUpListSetUp)
        TbControlSetValue(ctx->scrollBar, ctx->scrollOffset);
}

// The clip set to the lines for a scope, and the list's resources and colours.
class LinesScope {
public:
    // Saves the clip in a region this object owns; the destructor puts it back and disposes of the
    // region. fSwitcher is a member declared first, so it is set up before the clip changes and
    // undone after the clip is back.
    explicit LinesScope(ListContext* ctx) : fSwitcher(ctx)
    {
        fClip = TbRegionNew();
        TbClipGetRegion(fClip);
        TbClipSetRect(ctx->linesRect);
    }
    ~LinesScope()
    {
        TbClipSetRegion(fClip);
        TbRegionDispose(fClip);
    }

private:
    QListResSwitcher fSwitcher;
    TbRgnHandle fClip;
};

} // namespace

ListContext* CurrentList() { return IsLiveList(gCurrentList) ? gCurrentList : nullptr; }
void SetCurrentList(ListContext* ctx) { gCurrentList = ctx; }

// Fills in a missing height from the defaults, or 16, so the result is above zero and callers can
// divide by it.
int16_t ListLineHeight(ListContext* ctx)
{
    if (ctx->lineHeight <= 0)
        ctx->lineHeight = TheListDefaults().lineHeight > 0 ? TheListDefaults().lineHeight : int16_t(16);
    return ctx->lineHeight;
}

// Rounds down, while visibleLines rounds up to take in a cut last line: 100 pixels at 16 give 6
// here and 7 there. The scroll bar's maximum is built on this one.
int16_t WholeVisibleLines(ListContext* ctx)
{
    return int16_t(std::max(0, (ctx->linesRect.bottom - ctx->linesRect.top) / ListLineHeight(ctx)));
}

// Opens the items above the given one, not the item itself, and opens nothing when the item is not
// in the list. opened tells whether one of them was closed, which means the caller's line table is
// out of date.
bool ExpandPathTo(ListContext* ctx, ListItemHandle item, bool* opened)
{
    if (opened)
        *opened = false;
    if (!IsLiveList(ctx) || item == nullptr)
        return false;
    // Depth-first, keeping the path of the items above.
    std::vector<ListItemHandle> path;
    std::vector<std::pair<ListItemHandle, size_t>> stack { { ctx->firstItem, 0 } };
    while (!stack.empty()) {
        auto [h, depth] = stack.back();
        stack.pop_back();
        if (h == nullptr)
            continue;
        // Trims the path to the ancestors of h, dropping what an earlier branch left behind. With
        // A holding B, and C after A, B comes up at depth 1 with path A, and C at depth 0 with an
        // empty path.
        path.resize(depth);
        if (h == item) {
            for (ListItemHandle above : path) {
                if (!IsItemExpanded(above, ctx) && opened)
                    *opened = true;
                SetItemExpanded(above, ctx, true);
            }
            return true;
        }
        stack.push_back({ I(h).next, depth });
        path.push_back(h);
        stack.push_back({ SublistOf(h), depth + 1 });
    }
    return false;
}

void ToggleSelectedExpanded(ListContext* ctx, TbDialog* dialog)
{
    if (!IsLiveList(ctx))
        return;
    UpdateListIfNeeded(ctx);
    ListItemHandle item = GetSelectedListItem(ctx);
    if (item != nullptr && SublistOf(item) != nullptr) {
        if (IsItemExpanded(item, ctx)) {
            CollapseSubtree(item, ctx);
            ctx->userCollapsed = 1;
        } else {
            SetItemExpanded(item, ctx, true);
            ctx->userExpanded = 1;
        }
        // Toggling renumbers the lines that follow, so the item, held by its handle, is looked up
        // again for its line. The bar's range is updated next, before ScrollToSelection sets a
        // value in it.
        RebuildListLines(ctx);
        ctx->selectedLine = LineOfItem(ctx, item);
        UpdateListScrollBar(ctx);
    }
    if (ctx->selectedLine > 0) {
        ScrollToSelection(ctx, false);
        DrawList(ctx);
    }
    UpdateListButtons(ctx, dialog);
}

// Can run again on a list already set up. It measures the font, derives line height and expander
// column, rebuilds the rectangles, settles the scroll position and then fits the scroll bar. A
// null window stands for the one that owns the current port, if any. The caller's port is put back
// at the end.
void SetupList(ListContext* ctx, int32_t refCon, TbControl* scrollBar, TbWindow* window, int16_t filterMode,
    const uint8_t* filterSet)
{
    if (!IsLiveList(ctx))
        return;
    TbPort* previous = TbPortCurrent();
    TbWindow* target = window;
    if (target != nullptr)
        TbPortSetCurrent(&target->port);
    else
        target = WindowOfPort(previous);
    if (scrollBar == nullptr)
        ctx->scrollBar = nullptr;
    UpdateListIfNeeded(ctx);
    ListItemHandle noted = GetSelectedListItem(ctx);
    // 0 switches the filter off; 1 with a set copies its 32 bytes, one bit for each of 256 codes.
    // Other combinations leave the filter as it was.
    if (filterMode == 0) {
        ctx->filterOn = 0;
    } else if (filterMode == 1 && filterSet != nullptr) {
        ctx->filterOn = 1;
        std::copy(filterSet, filterSet + 32, ctx->filterSet);
    }

    // The list font's metrics.
    TbPort* port = TbPortCurrent();
    TbFontInfo info {};
    if (port != nullptr) {
        const int16_t font = port->textFont, size = port->textSize;
        const uint8_t face = port->textFace;
        TbTextSetFont(ctx->fontNumber);
        TbTextSetSize(ctx->fontSize);
        TbTextSetStyle(0);
        TbFontGetMetrics(&info);
        TbTextSetFont(font);
        TbTextSetSize(size);
        TbTextSetStyle(face);
    } else {
        TbFontGetMetrics(&info);
    }
    ctx->ascent = info.ascent;
    ctx->descent = info.descent;
    ctx->widMax = info.widMax;
    ctx->leading = info.leading;
    ctx->lineHeight = int16_t(info.ascent + info.descent + info.leading);
    if (ctx->minLineHeight > 0 && ctx->lineHeight < ctx->minLineHeight) {
        // The extra height is shared out so that ascent, descent and leading still add up to the
        // line height: 9 + 2 + 1 = 12 with a minimum of 16 gives extra 4, descent 4 and leading 3,
        // and 9 + 4 + 3 = 16.
        const int16_t extra = int16_t(ctx->minLineHeight - ctx->lineHeight);
        ctx->lineHeight = ctx->minLineHeight;
        ctx->descent = int16_t(ctx->descent + extra / 2);
        ctx->leading = int16_t(ctx->minLineHeight - ctx->descent - ctx->ascent);
    }
    ListLineHeight(ctx);

    // The expander column.
    const int32_t collapsed = ctx->triangleIconId != 0
        ? ctx->triangleIconId
        : (ctx->disclosureStyle == kListDisclosureTriangles ? kDisclosureExpander : kTreeLineExpander);
    int16_t h1 = 0, w1 = 0, h2 = 0, w2 = 0;
    GetItemIconSize(collapsed, &h1, &w1);
    GetItemIconSize(collapsed + 1, &h2, &w2);
    ctx->triangleWidth = int16_t(std::max(w1, w2) + 4);
    ctx->triangleHeight = std::max(h1, h2);

    // Started afresh from boundsRect, because fitting the bar below takes its width off both
    // rectangles; otherwise a second setup would narrow them again.
    ctx->viewRect = ctx->boundsRect;
    ctx->linesRect = ctx->boundsRect;
    TbRectInset(&ctx->linesRect, 1, 1);
    UpdateListIfNeeded(ctx);
    const int16_t lh = ListLineHeight(ctx);
    const int32_t height = std::max(0, ctx->linesRect.bottom - ctx->linesRect.top);
    ctx->visibleLines = int16_t((height + lh - 1) / lh);

    const int16_t offsetBefore = ctx->scrollOffset;
    bool done = false;
    if (ctx->centreSelection) {
        ctx->centreSelection = 0;
        ctx->scrollOffset = 0;
        if (ctx->selectedLine > ctx->visibleLines) {
            ctx->scrollOffset = int16_t(ctx->selectedLine - ctx->visibleLines / 2);
            ctx->scrollOffset = std::min<int16_t>(ctx->scrollOffset, int16_t(ctx->lineCount - ctx->visibleLines));
            ctx->scrollOffset = std::max<int16_t>(ctx->scrollOffset, 0);
        }
    } else if (noted != nullptr) {
        // The first setup scrolls from the top to the selected item. Later ones store the key in
        // lastSelectKey beforehand, so SelectListItem sees a repeat and leaves the scroll position
        // alone.
        if (!ctx->isSetUp) {
            ctx->scrollOffset = 0;
            SelectListItem(ctx, noted, false, int32_t(intptr_t(noted)));
        } else {
            ctx->lastSelectKey = int32_t(intptr_t(noted));
            SelectListItem(ctx, noted, false, int32_t(intptr_t(noted)));
        }
    } else {
        ctx->scrollOffset = 0;
        ctx->selectedLine = ctx->lineCount > 0 ? int16_t(1) : int16_t(0);
    }
    if (ctx->scrollOffset != offsetBefore) {
        if (target != nullptr) {
            TbWindowInvalidateRect(target, ctx->linesRect);
        } else {
            ctx->scrollBar = scrollBar;
            done = true;
        }
    }

    if (!done && target != nullptr) {
        const int16_t width = VScrollBarWidth();
        TbRect barRect { ctx->viewRect.top, int16_t(ctx->viewRect.right - width), ctx->viewRect.bottom,
            ctx->viewRect.right };
        TbControl* bar = scrollBar;
        bool wasVisible = true;
        if (bar == nullptr) {
            bar = TbControlNew(target, barRect, nullptr, false, 0, 0, 0, TheListDefaults().scrollBarKind, refCon);
            if (bar != nullptr)
                TbControlSetAction(bar, ListScrollAction);
        } else {
            // Hidden while its range and value change, and shown again at the end if it was
            // visible before.
            wasVisible = bar->visible;
            TbControlSetVisible(bar, false);
        }
        ctx->scrollBar = bar;
        if (bar != nullptr) {
            UpdateListScrollBar(ctx);
            TbControlSetValue(bar, ctx->scrollOffset);
            if (!ctx->active)
                TbControlSetHilite(bar, 255);
            // One pixel less than the bar's width, so bar and list frame share an edge: with right
            // 200 and width 16, the bar starts at 184 and viewRect ends at 185.
            ctx->linesRect.right = int16_t(ctx->linesRect.right - (width - 1));
            ctx->viewRect.right = int16_t(ctx->viewRect.right - (width - 1));
        }
        UpdateListButtons(ctx, DialogOfList(ctx));
        if (bar != nullptr && wasVisible)
            TbControlSetVisible(bar, true);
    } else if (!done) {
        ctx->scrollBar = scrollBar;
    }
    if (window != nullptr)
        ctx->window = window;
    else if (ctx->window == nullptr)
        ctx->window = target;
    ctx->editPending = 0;
    ctx->isSetUp = 1;
    TbPortSetCurrent(previous);
}

// Unlike SetupList, this adjusts the height to full lines, rounding up: an item from 10 to 112
// leaves 100 pixels inside, which at height 16 become 7 lines, so linesRect ends at 123 and
// viewRect at 124, past the item's own bottom.
void PlaceListInDialogItem(TbDialog* dialog, ListContext* ctx)
{
    TbRect rect {};
    if (!IsLiveList(ctx) || ctx->kind != kListScrolling || !TbDialogItemGet(dialog, ctx->listItemNumber, nullptr, nullptr, &rect))
        return;
    ctx->boundsRect = rect;
    ctx->viewRect = rect;
    ctx->linesRect = rect;
    TbRectInset(&ctx->linesRect, 1, 1);
    const int16_t lh = ListLineHeight(ctx);
    const int32_t height = std::max(0, ctx->linesRect.bottom - ctx->linesRect.top);
    ctx->visibleLines = int16_t((height + lh - 1) / lh);
    ctx->linesRect.bottom = int16_t(ctx->linesRect.top + ctx->visibleLines * lh);
    ctx->viewRect.bottom = int16_t(ctx->linesRect.bottom + 1);
    if (ctx->scrollBar != nullptr && ctx->scrollBar != kPopUpListSetUp) {
        const int16_t width = VScrollBarWidth();
        UpdateListScrollBar(ctx);
        const TbRect want { ctx->viewRect.top, int16_t(ctx->viewRect.right - width), ctx->viewRect.bottom,
            ctx->viewRect.right };
        if (!TbRectEqual(want, ctx->scrollBar->rect)) {
            TbControlMove(ctx->scrollBar, want.left, want.top);
            TbControlResize(ctx->scrollBar, int16_t(want.right - want.left), int16_t(want.bottom - want.top));
        }
        TbControlSetValue(ctx->scrollBar, ctx->scrollOffset);
        ctx->linesRect.right = int16_t(ctx->linesRect.right - (width - 1));
        ctx->viewRect.right = int16_t(ctx->viewRect.right - (width - 1));
    }
}

// The rectangle is computed from scrollOffset and not clipped, so a line scrolled out of view gets
// one outside linesRect. textPoint is the start of the baseline. On failure textPoint is zeroed
// and rect is left untouched.
bool GetListLineRect(ListContext* ctx, int16_t line, TbRect* rect, TbPoint* textPoint)
{
    if (textPoint)
        *textPoint = TbPoint { 0, 0 };
    if (!IsLiveList(ctx) || line < 1 || line > ctx->lineCount)
        return false;
    ListItemHandle item = ItemAtLine(ctx, line);
    if (item == nullptr)
        return false;
    const int16_t lh = ListLineHeight(ctx);
    TbRect r = ctx->linesRect;
    r.top = int16_t(ctx->linesRect.top + lh * (line - ctx->scrollOffset - 1));
    r.bottom = int16_t(r.top + lh);
    if (rect)
        *rect = r;
    const int16_t level = GetItemLevel(item, ctx);
    int32_t h = 0;
    if (RightToLeft()) {
        Str255 text;
        GetListItemText(item, text);
        h = ctx->linesRect.right - 10 * level - (ctx->hasHierarchy ? ctx->triangleWidth : 0) - 2
            - TbTextMeasurePascal(text);
    } else {
        // The styles indent differently. With left 20, level 2 and triangleWidth 16, triangles
        // give 20 + 20 + 16 + 2 = 58, and the other style, with a full expander column per level,
        // 20 + 32 + 16 + 6 = 74.
        if (!ctx->hasHierarchy) {
            h = ctx->linesRect.left + 10 * level + 2;
        } else if (ctx->disclosureStyle == kListDisclosureTriangles) {
            h = ctx->linesRect.left + 10 * level + ctx->triangleWidth + 2;
        } else {
            const int32_t indent = std::max<int32_t>(ctx->triangleWidth, 1);
            h = ctx->linesRect.left + indent * level + ctx->triangleWidth + 6;
        }
        if (I(item).iconId != 0 && I(item).drawProc == nullptr) {
            int16_t ih = 0, iw = 0;
            GetItemIconSize(I(item).iconId, &ih, &iw);
            if (iw > 0)
                h += iw + 4;
        }
    }
    if (textPoint)
        *textPoint = TbPoint { int16_t(r.top + ctx->leading + ctx->ascent), int16_t(h) };
    return true;
}

bool GetListLineTextRect(ListContext* ctx, int16_t line, TbRect* rect)
{
    TbPoint at {};
    if (!GetListLineRect(ctx, line, rect, &at))
        return false;
    // In right-to-left text the full line rectangle is kept, since the text then ends at the
    // right. rect must not be null here.
    if (!RightToLeft())
        rect->left = int16_t(std::max<int32_t>(rect->left, at.h - 2));
    return true;
}

void UpdateListScrollBar(ListContext* ctx)
{
    if (!IsLiveList(ctx) || ctx->scrollBar == nullptr || ctx->scrollBar == kPopUpListSetUp)
        return;
    TbControl* bar = ctx->scrollBar;
    const int16_t visible = WholeVisibleLines(ctx);
    const bool wasVisible = bar->visible;
    // With the flag off, the two settings are made as on a hidden bar, and a single invalidation
    // afterwards covers both. With 20 lines and 6 whole ones visible the maximum is 14; a list
    // that fits gets 0.
    bar->visible = false;
    TbControlSetViewSize(bar, visible);
    const int32_t most = ctx->lineCount - visible;
    TbControlSetMaximum(bar, most < 1 ? 0 : most);
    bar->visible = wasVisible;
    if (wasVisible && bar->window != nullptr)
        TbWindowInvalidateRect(bar->window, bar->rect);
}

// Returns true when the view could stay as it was, false when it moved. A step of one line goes
// through ScrollOne, which shifts the pixels, and only when redraw is asked for; larger ones set
// the offset and take the editor along.
bool ScrollToSelection(ListContext* ctx, bool redraw)
{
    if (!IsLiveList(ctx) || ctx->kind == kListPopUp || ctx->selectedLine <= 0)
        return true;
    const int32_t s = ctx->selectedLine, o = ctx->scrollOffset, v = ctx->visibleLines;
    const int32_t w = ListLineHeight(ctx) * v > ctx->linesRect.bottom - ctx->linesRect.top ? 1 : 0;
    int32_t offset = o;
    if (s > o + v - w)
        offset = s - v + w;
    else if (s <= o)
        offset = s - 1;
    else
        return true;
    offset = std::max(0, offset);
    if (offset == o)
        return true;
    if (redraw && offset == o + 1) {
        ScrollListForward(ctx);
        return false;
    }
    if (redraw && offset == o - 1) {
        ScrollListBack(ctx);
        return false;
    }
    ctx->scrollOffset = int16_t(offset);
    SetBarValue(ctx);
    MoveEditor(ctx, offset - o);
    if (redraw)
        DrawList(ctx);
    return false;
}

namespace {

// The editor loses focus before the pixels move and gets it back after the lines are drawn. The
// scroll bar is set after the inner block ends, when the clip no longer confines drawing to the
// lines.
void ScrollOne(ListContext* ctx, bool forward)
{
    const int16_t lh = ListLineHeight(ctx);
    {
        LinesScope scope(ctx);
        if (ctx->editor)
            TbTextEditFocusOff(ctx->editor);
        MoveEditor(ctx, forward ? 1 : -1);
        TbRectScroll(ctx->linesRect, 0, int16_t(forward ? -lh : lh), nullptr);
        ctx->scrollOffset = int16_t(ctx->scrollOffset + (forward ? 1 : -1));
        if (forward) {
            const int16_t below = int16_t(ctx->scrollOffset + ctx->visibleLines);
            if (below == ctx->selectedLine)
                EraseLine(ctx, below);
            DrawListLineCore(ctx, int16_t(below - 1), IsLineSelected(int16_t(below - 1), ctx));
            DrawListLineCore(ctx, below, IsLineSelected(below, ctx));
        } else {
            const int16_t top = int16_t(ctx->scrollOffset + 1);
            DrawListLineCore(ctx, top, IsLineSelected(top, ctx));
        }
        if (ctx->editor) {
            TbTextEditFocusOn(ctx->editor);
            DrawEditFrame(ctx);
        }
    }
    SetBarValue(ctx);
}

} // namespace

void ScrollListBack(ListContext* ctx)
{
    if (!IsLiveList(ctx) || ctx->scrollOffset < 1)
        return;
    ScrollOne(ctx, false);
}

void ScrollListForward(ListContext* ctx)
{
    if (!IsLiveList(ctx) || ctx->scrollOffset >= ctx->lineCount - WholeVisibleLines(ctx))
        return;
    ScrollOne(ctx, true);
}

// Positive n goes towards the top, negative towards the end: -3 raises the offset by 3. Steps past
// either end do nothing, as both step routines test their limit.
void ScrollListBy(ListContext* ctx, int16_t n)
{
    if (!IsLiveList(ctx))
        return;
    ctx->editPending = 0;
    for (int16_t i = 0; i < -n; ++i)
        ScrollListForward(ctx);
    for (int16_t i = 0; i < n; ++i)
        ScrollListBack(ctx);
}

// Fills the gap left at the bottom, one line per call: with 9 lines, offset 3 and 7 visible, 9 - 3
// = 6 is below 7, so the view moves back one.
void ScrollAfterDelete(ListContext* ctx)
{
    if (IsLiveList(ctx) && ctx->scrollOffset > 0 && ctx->lineCount - ctx->scrollOffset < ctx->visibleLines)
        ScrollListBack(ctx);
}

// Arrows move one line at a time; a page moves visibleLines - 1 and is clamped to the bar's range:
// from value 10 with 7 visible and a maximum of 14, page down asks for 16 and gets 14. Part codes
// other than the five handled here do nothing.
void ListScrollAction(TbControl* control, int16_t part)
{
    ListContext* ctx = CurrentList();
    if (ctx == nullptr || control == nullptr)
        return;
    const int32_t value = TbControlGetValue(control);
    int32_t wanted = value;
    switch (part) {
    case kTbPartUpArrow:
        ScrollListBack(ctx);
        return;
    case kTbPartDownArrow:
        ScrollListForward(ctx);
        return;
    case kTbPartPageUp:
        wanted = value - (ctx->visibleLines - 1);
        break;
    case kTbPartPageDown:
        wanted = value + (ctx->visibleLines - 1);
        break;
    case kTbPartThumb:
        wanted = value;
        break;
    default:
        return;
    }
    wanted = std::clamp<int32_t>(wanted, 0, std::max<int32_t>(0, TbControlGetMaximum(control)));
    // A dragged thumb has already changed the control's value, so the value noted when tracking
    // began is compared as well as scrollOffset.
    const int32_t from = part == kTbPartThumb ? gTrackStartValue : ctx->scrollOffset;
    if (wanted == from && wanted == ctx->scrollOffset)
        return;
    TbControlSetValue(control, wanted);
    const int32_t moved = wanted - ctx->scrollOffset;
    ctx->scrollOffset = int16_t(wanted);
    MoveEditor(ctx, moved);
    if (!ctx->inDialog && ctx->window != nullptr) {
        BeginOffscreenDrawing(ctx->viewRect);
        DrawList(ctx);
        EndOffscreenDrawing();
    } else {
        DrawList(ctx);
    }
    gTrackStartValue = wanted;
}

// Makes ctx the current list while the mouse is down, because ListScrollAction finds its list that
// way, and then restores the earlier one. The starting value is noted before tracking, which can
// change it.
void TrackListScrollBar(ListContext* ctx, TbPoint point, TbControl* control)
{
    if (!IsLiveList(ctx) || control == nullptr)
        return;
    ListContext* previous = gCurrentList;
    gCurrentList = ctx;
    ctx->editPending = 0;
    gTrackStartValue = TbControlGetValue(control);
    // The thumb's value is known only at its release: the action then runs once.
    if (TbControlTrack(control, point, ListScrollAction) == kTbPartThumb)
        ListScrollAction(control, kTbPartThumb);
    gCurrentList = previous;
}
