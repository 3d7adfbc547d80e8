// Window resize, refresh and redraw of an entry form.
#include "forms/entry/EntryResize.h"

#include "app/ProcessWindows.h"
#include "forms/entry/EntryHandlers.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormWindowSize.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormWindow.h"
#include "host/SystemColors.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace formrec;

constexpr uint8_t kMoveH = 1, kGrowH = 2, kMoveV = 4, kGrowV = 8;
constexpr int32_t kResizingFlagsOffset = 57;
constexpr int16_t kMethodEditorMinWidth = 380, kMethodEditorMinHeight = 350;
constexpr ResType kMethodEditorKind = 0x50524F43; // 'PROC'

int16_t ScrollBarMetric() { return int16_t(gdi::GetSystemMetrics(gdi::SM_CXVSCROLL)); }

int16_t Clip16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

void SetObjectRect(VFormContext& context, Handle record, const TbRect& rect)
{
    const TbRect old = Rect(record);
    if (old.top == rect.top && old.left == rect.left && old.bottom == rect.bottom && old.right == rect.right)
        return;
    if (VFormObject* object = RuntimeObjectOf(record))
        object->SetBounds(rect, false);
    else if (Size(record) >= kRectOffset + 8)
        std::memcpy(*record + kRectOffset, &rect, 8);
    context.MarkExtentChanged();
}

// The objects of one page's own chain (the background page is page 0).
template <typename Visit>
void ForPageObjects(VFormContext& context, int32_t page, Visit visit)
{
    Handle form = context.Form();
    if (!form)
        return;
    ForEachObject(form, [&](Handle object, int32_t on) {
        if (on == page)
            visit(object);
        return true;
    });
}

void Push(VFormContext& context, int16_t line, int32_t page, int16_t delta, bool horizontal)
{
    if (delta == 0)
        return;
    const uint8_t move = horizontal ? kMoveH : kMoveV, grow = horizontal ? kGrowH : kGrowV;
    ForPageObjects(context, page, [&](Handle record) {
        TbRect r = Rect(record);
        int16_t& lo = horizontal ? r.left : r.top;
        int16_t& hi = horizontal ? r.right : r.bottom;
        const uint8_t options = Byte(record, kResizingFlagsOffset);
        if (lo >= line) {
            lo = Clip16(lo + delta);
            hi = Clip16(hi + delta);
        } else if (hi > line) {
            hi = Clip16(std::max<int32_t>(lo, hi + delta));
            if (options & move)
                lo = Clip16(std::min<int32_t>(hi, lo + delta));
        } else if (options & grow) {
            hi = Clip16(std::max<int32_t>(lo, hi + delta));
        } else if (options & move) {
            lo = Clip16(lo + delta);
            hi = Clip16(hi + delta);
        } else {
            return;
        }
        SetObjectRect(context, record, r);
    });
}

// Every page beyond a line: the current page first, then the others from the last.
void PushAllPages(saisierec& context, int16_t line, int16_t delta, bool horizontal)
{
    const int32_t current = context.CurrentPage();
    const int32_t count = context.Form() ? PageCount(context.Form()) : 0;
    Push(context, line, current, delta, horizontal);
    for (int32_t page = count; page >= 0; --page)
        if (page != current)
            Push(context, line, page, delta, horizontal);
}

// The delta and the line of one axis, as the form's scroll bar and minimum allow.
void ClipDelta(saisierec& context, bool horizontal, int32_t oldSize, int32_t* delta, int32_t* line)
{
    const bool noBar = horizontal ? context.HasNoHorizontalScrollBar() : context.HasNoVerticalScrollBar();
    *line = oldSize;
    if (noBar)
        return;
    const int32_t content = horizontal ? context.ContentWidth() : context.ContentHeight();
    const int32_t limit = *delta < 0 ? (horizontal ? FormMinWidth(context) : FormMinHeight(context)) : content;
    const int32_t newSize = oldSize + *delta;
    if (*delta < 0) {
        // Shrinking below the limit moves nothing.
        *delta = newSize >= limit ? *delta : std::min<int32_t>(0, limit - oldSize);
        if (oldSize <= limit)
            *delta = 0;
    } else if (oldSize < limit) {
        *delta = std::max<int32_t>(0, newSize - limit);
        *line = limit;
    }
}

bool FormSettings(const saisierec& context, EditorFields* fields)
{
    Handle form = context.Form();
    return form && IsForm(form) && GetEditorFields(form, fields);
}

} // namespace

void PushObjectsRightOf(VFormContext& context, int16_t x, int32_t page, int16_t delta)
{
    Push(context, x, page, delta, true);
}

void PushObjectsBelow(VFormContext& context, int16_t y, int32_t page, int16_t delta)
{
    Push(context, y, page, delta, false);
}

TbPoint ContentSizeFromWindow(const saisierec& context, TbPoint size)
{
    const TbRect content = context.ContentRectInWindow(false);
    const int16_t bar = context.scrollBarsWanted_ ? ScrollBarMetric() : int16_t(0);
    return TbPoint { Clip16(size.v - content.top - bar), Clip16(size.h - content.left - bar) };
}

TbPoint WindowSizeFromContent(const saisierec& context, TbPoint size)
{
    const TbRect content = context.ContentRectInWindow(false);
    const int16_t bar = context.scrollBarsWanted_ ? ScrollBarMetric() : int16_t(0);
    return TbPoint { Clip16(size.v + content.top + bar), Clip16(size.h + content.left + bar) };
}

bool HandleWindowResize(saisierec& context, bool runEventNow, bool force)
{
    TbWindow* window = context.EntryWindow();
    if (!window || !context.Form())
        return true;
    PortSetter port(&window->port);
    const TbRect old = context.ContentRectInWindow(false);
    const TbRect& portRect = window->port.portRect;
    const TbPoint now = ContentSizeFromWindow(
        context, TbPoint { int16_t(portRect.bottom - portRect.top), int16_t(portRect.right - portRect.left) });
    if (context.ListMode() && !context.Parent()) {
        // A list's lines and bands follow the window's content: nothing is pushed. A
        // line edited in place is saved first.
        if (old.bottom - old.top == now.v && old.right - old.left == now.h)
            return true;
        TheEntryHandlers().ListValidate(context, 1);
        context.SetWindowContentWidth(now.h);
        context.SetWindowContentHeight(now.v);
        InvalidateWindowRect(window, window->port.portRect);
        if (runEventNow) {
            context.deferredResizeEvent_ = 0;
            context.ExecuteEvent(kFormEventResize, 0, nullptr, nullptr, true);
        } else {
            context.deferredResizeEvent_ = 1;
        }
        return false;
    }
    if (old.right >= 32767 || old.bottom >= 32767) {
        // A form never sized to its window takes the window's size; nothing moves.
        context.SetWindowContentWidth(now.h);
        context.SetWindowContentHeight(now.v);
        return true;
    }
    const int32_t oldWidth = old.right - old.left, oldHeight = old.bottom - old.top;
    int32_t dh = now.h - oldWidth, dv = now.v - oldHeight;
    if (dh == 0 && dv == 0 && !force)
        return true;
    if (dh == 0 && dv == 0)
        return true;
    if (dh != 0) {
        int32_t delta = dh, line = 0;
        ClipDelta(context, true, oldWidth, &delta, &line);
        PushAllPages(context, Clip16(line + context.VerticalScrollBarWidth()), Clip16(delta), true);
        context.SetWindowContentWidth(now.h);
    }
    if (dv != 0) {
        int32_t delta = dv, line = 0;
        ClipDelta(context, false, oldHeight, &delta, &line);
        PushAllPages(context, Clip16(line + context.HorizontalScrollBarHeight()), Clip16(delta), false);
        context.SetWindowContentHeight(now.v);
    }
    context.UpdateExtent(true);
    InvalidateWindowRect(window, window->port.portRect);
    if (runEventNow) {
        context.deferredResizeEvent_ = 0;
        context.ExecuteEvent(kFormEventResize, 0, nullptr, nullptr, true);
    } else {
        context.deferredResizeEvent_ = 1;
    }
    return false;
}

void RefreshEntryDisplay(saisierec& context)
{
    if (context.IsPassive())
        return;
    TbWindow* window = context.EntryWindow();
    if (window) {
        PortSetter port(&window->port);
        context.RefreshObjects();
    } else {
        context.RefreshObjects();
    }
    UpdateWindowModalState(context);
}

void UpdateWindowModalState(saisierec& context)
{
    TbWindow* window = context.EntryWindow();
    if (context.ListMode() || !window || !context.GetDialog() || window == GetForcedModalWindow())
        return;
    bool modal = false;
    for (VFormObject* object : context.Objects()) {
        if (!object)
            continue;
        if (object->IsEnterable(-1)) {
            modal = true;
            break;
        }
        if (auto* control = dynamic_cast<VFormObject_Control*>(object))
            if (control->Subtype() == kSubtypeDefaultButton) {
                modal = true;
                break;
            }
    }
    SetWindowStackModal(window, modal);
}

bool GetHorizontalResizing(saisierec& context, int16_t* minimum, int16_t* maximum)
{
    EditorFields f {};
    const bool known = FormSettings(context, &f);
    *minimum = known ? f.sizes[0] : int16_t(0);
    *maximum = known ? f.sizes[1] : int16_t(0);
    // A form whose settings cannot be read keeps no fixed size.
    return context.Form() && IsForm(context.Form()) && !(known && f.fixedWidth);
}

bool GetVerticalResizing(saisierec& context, int16_t* minimum, int16_t* maximum)
{
    EditorFields f {};
    const bool known = FormSettings(context, &f);
    *minimum = known ? f.sizes[2] : int16_t(0);
    *maximum = known ? f.sizes[3] : int16_t(0);
    // A form whose settings cannot be read keeps no fixed size.
    return context.Form() && IsForm(context.Form()) && !(known && f.fixedHeight);
}

namespace {

template <typename Change>
void ChangeSettings(saisierec& context, Change change)
{
    EditorFields f {};
    if (!FormSettings(context, &f))
        return;
    change(f);
    SetEditorFields(context.Form(), f);
}

} // namespace

void SetHorizontalFixed(saisierec& context, bool fixed)
{
    ChangeSettings(context, [&](EditorFields& f) { f.fixedWidth = fixed ? 1 : 0; });
}

void SetVerticalFixed(saisierec& context, bool fixed)
{
    ChangeSettings(context, [&](EditorFields& f) { f.fixedHeight = fixed ? 1 : 0; });
}

void SetWidthLimits(saisierec& context, int16_t minimum, int16_t maximum)
{
    ChangeSettings(context, [&](EditorFields& f) {
        f.sizes[0] = minimum;
        f.sizes[1] = maximum;
    });
}

void SetHeightLimits(saisierec& context, int16_t minimum, int16_t maximum)
{
    ChangeSettings(context, [&](EditorFields& f) {
        f.sizes[2] = minimum;
        f.sizes[3] = maximum;
    });
}

void WindowSizeLimits(saisierec& context, int16_t* minWidth, int16_t* maxWidth, int16_t* minHeight,
                      int16_t* maxHeight)
{
    TbWindow* window = context.EntryWindow();
    if (window && window->refCon == int32_t(kMethodEditorKind)) {
        *minWidth = kMethodEditorMinWidth;
        *minHeight = kMethodEditorMinHeight;
        *maxWidth = *maxHeight = 32000;
        return;
    }
    const TbRect content = context.ContentRectInWindow(false);
    const int32_t bar = context.scrollBarsWanted_ ? ScrollBarMetric() : 0;
    auto axis = [&](bool horizontal, int16_t* lo, int16_t* hi) {
        int16_t minimum = 0, maximum = 0;
        const bool resizable = horizontal ? GetHorizontalResizing(context, &minimum, &maximum)
                                          : GetVerticalResizing(context, &minimum, &maximum);
        const int32_t origin = horizontal ? content.left : content.top;
        if (resizable) {
            const bool noBar = horizontal ? context.HasNoHorizontalScrollBar() : context.HasNoVerticalScrollBar();
            int32_t least = noBar ? bar + origin + (horizontal ? FormMinWidth(context) : FormMinHeight(context))
                                  : origin;
            least = std::max<int32_t>(least, minimum);
            *lo = Clip16(least);
            // A maximum of 0 or below sets none.
            *hi = maximum > 0 ? Clip16(std::max<int32_t>(least, maximum + bar + origin)) : int16_t(32000);
        } else {
            const int32_t size = bar + origin + (horizontal ? content.right - content.left : content.bottom - content.top);
            *lo = *hi = Clip16(size);
        }
    };
    axis(true, minWidth, maxWidth);
    axis(false, minHeight, maxHeight);
}

bool ClampWindowSize(saisierec& context)
{
    TbWindow* window = context.EntryWindow();
    if (!window)
        return false;
    int16_t minW, maxW, minH, maxH;
    WindowSizeLimits(context, &minW, &maxW, &minH, &maxH);
    const TbRect& p = window->port.portRect;
    const int16_t w = int16_t(p.right - p.left), h = int16_t(p.bottom - p.top);
    const int16_t nw = std::clamp(w, minW, std::max(minW, maxW));
    const int16_t nh = std::clamp(h, minH, std::max(minH, maxH));
    if (nw == w && nh == h)
        return false;
    ResizeEntryWindow(context, nw, nh);
    return true;
}

void ApplyWindowSizeLimits(saisierec& context)
{
    TbWindow* window = context.EntryWindow();
    if (!window)
        return;
    ProcessWindowEntry* entry = GetProcessWindowEntry(window, false);
    if (!entry)
        return;
    WindowSizeLimits(context, &entry->minWidth, &entry->maxWidth, &entry->minHeight, &entry->maxHeight);
}

void ResizeEntryWindow(saisierec& context, int16_t width, int16_t height)
{
    TbWindow* window = context.EntryWindow();
    if (!window)
        return;
    const TbRect& p = window->port.portRect;
    if (p.right - p.left == width && p.bottom - p.top == height)
        return;
    if (VFormWindow* frame = context.GetWindow(); frame && frame->GetToolboxWindow() == window)
        frame->SetSize(width, height, 1);
    else
        TbWindowResize(window, width, height, true);
}
