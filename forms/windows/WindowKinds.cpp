// Program windows, the kind table, front windows and the clipboard window.
#include "forms/windows/WindowKinds.h"

#include "app/ProcessWindows.h"
#include "app/Scheduler.h"
#include "forms/services/EntryServices.h"
#include "framework/windows/WindowsStart.h"
#include "host/SystemColors.h"
#include "language/services/WindowServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Controls.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr OSType Code(const char (&s)[5])
{
    return OSType(uint8_t(s[0])) << 24 | OSType(uint8_t(s[1])) << 16 | OSType(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

constexpr int16_t kFloatingWindowKind = 14; // the toolbox window kind field of floating windows
constexpr int16_t kPassedOverKind = 3;      // registered kind FrontVisibleWindow passes over
constexpr int16_t kDialogReference = -1111;

bool NotHandled(TbWindow*, int32_t, int32_t, const uint8_t*, void*) { return false; }
bool DialogKindHandler(TbWindow* window, int32_t, int32_t message, const uint8_t*, void* data);
bool ClipboardKindHandler(TbWindow* window, int32_t, int32_t message, const uint8_t*, void* data);

struct StartRow {
    const char* code;
    WindowKindHandlerProc handler;
    bool idle;
};
// The handlers of other subsystems' windows answer "not handled" until they fill
// their rows; "USER" and "TABL" have none.
const StartRow kStartRows[kWindowKindRowCount] = {
    { "PROC", NotHandled, true },   { "ORGA", NotHandled, false }, { "MENU", NotHandled, false },
    { "ENUM", NotHandled, false },  { "FORM", NotHandled, false }, { "STRU", NotHandled, true },
    { "EXPL", NotHandled, false },  { "PIC#", NotHandled, false }, { "SRCH", NotHandled, false },
    { "CmpW", NotHandled, false },  { "ObjL", NotHandled, false }, { "TlKt", NotHandled, false },
    { "RtEx", NotHandled, false },  { "TB7Q", NotHandled, true },  { "DL7Q", DialogKindHandler, false },
    { "USER", nullptr, false },     { "TABL", nullptr, false },    { "CLIP", ClipboardKindHandler, false },
};

std::array<WindowKindRow, kWindowKindRowCount>& Table()
{
    static std::array<WindowKindRow, kWindowKindRowCount> table = [] {
        std::array<WindowKindRow, kWindowKindRowCount> t {};
        for (int16_t i = 0; i < kWindowKindRowCount; ++i) {
            const char* c = kStartRows[i].code;
            t[size_t(i)].kind = OSType(uint8_t(c[0])) << 24 | OSType(uint8_t(c[1])) << 16 |
                                OSType(uint8_t(c[2])) << 8 | uint8_t(c[3]);
            t[size_t(i)].handler = kStartRows[i].handler;
            t[size_t(i)].idle = kStartRows[i].idle ? 1 : 0;
        }
        return t;
    }();
    return table;
}

struct Globals {
    int16_t iconId = kDefaultWindowIcon;
    bool floatingNext = false;
    bool creating = false;
    std::map<int16_t, int32_t> layerOptions;
    std::map<TbWindow*, TbRect> zoomSaved;
    // The clipboard window.
    TbWindow* clipboard = nullptr;
    int16_t clipboardScrapCount = 0;
    int32_t clipboardTextLength = 0;
    // The windows that follow the front window's kind.
    int16_t followerHiding = 0;
    TbWindow* followedFront = nullptr;
    uint32_t followedSince = 0;
} g;

int16_t CurrentOwner() { return Sched().current; }

bool IsFloating(const TbWindow* w) { return w->kind == kFloatingWindowKind; }

bool OwnedByCurrent(TbWindow* w)
{
    const ProcessWindowEntry* e = GetProcessWindowEntry(w, false);
    return e && e->owner == CurrentOwner();
}

bool IsDocumentKind(OSType kind)
{
    for (OSType k : { Code("FORM"), Code("ORGA"), Code("SRCH"), Code("STRU"), Code("TASK"), Code("PROC") })
        if (k == kind)
            return true;
    return false;
}

// The hooks of a window's entry: an update calls the handler with message 4 in the
// window's port; an event with message 1, no event with message 18.
void KindUpdateHook(TbWindow* window)
{
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    if (!e || e->kindCode == 0)
        return;
    TbEventRecord update { kEventUpdate, window->id, TbTicksGet(), TbPoint { 0, 0 }, 0 };
    PortSetter keep(&window->port);
    SendWindowMessage(kWindowMessageRedraw, window, nullptr, &update);
}

void KindEventHook(TbWindow* window, const TbEventRecord* event)
{
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    if (!e || e->kindCode == 0)
        return;
    if (event)
        SendWindowMessage(kWindowMessageEvent, window, nullptr, const_cast<TbEventRecord*>(event));
    else
        SendWindowMessage(kWindowMessageObject, window, nullptr, nullptr);
}

void KindUpdateHandler(TbWindow* window, int32_t) { KindUpdateHook(window); }

bool DialogKindHandler(TbWindow* window, int32_t, int32_t message, const uint8_t*, void* data)
{
    const DialogWindowRoutines& r = TheDialogWindowRoutines();
    switch (message) {
    case 1:
    case 3:
    case 4:
    case 6: return r.eventRoutine && r.eventRoutine(window, message, data);
    case kWindowMessageObject: return r.objectMessage && r.objectMessage(window, data);
    default: return false;
    }
}

// --- the clipboard window ---

void DrawClipboard(TbWindow* w)
{
    PortSetter keep(&w->port);
    const TbRect all = w->port.portRect;
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbClipSetRect(all);
    TbRectErase(all);
    TbRect inside = all;
    inside.right = int16_t(std::max<int>(inside.left, inside.right - kTbGrowBoxSize));
    inside.bottom = int16_t(std::max<int>(inside.top, inside.bottom - kTbGrowBoxSize));
    TbClipSetRect(inside);
    g.clipboardTextLength = 0;
    Handle data = TbHandleNew(0);
    if (data && TbScrapGet(data, Code("PICT"), nullptr) >= 10) {
        // The picture at its frame's size from the top-left corner (frame at bytes 2-9).
        const uint8_t* p = reinterpret_cast<const uint8_t*>(*data);
        auto word = [&](int at) { return int16_t(uint16_t(p[at]) << 8 | p[at + 1]); };
        const TbRect frame { word(2), word(4), word(6), word(8) };
        TbPictureDraw(data, TbRect { all.top, all.left, int16_t(all.top + frame.bottom - frame.top),
                                     int16_t(all.left + frame.right - frame.left) });
    } else if (data && TbScrapGet(data, Code("TEXT"), nullptr) >= 0) {
        const int32_t length = std::min(TbHandleGetSize(data), kClipboardTextLimit);
        g.clipboardTextLength = length;
        const char* text = *data;
        TbTextSetFont(1); // the application font
        TbTextSetSize(12);
        TbFontInfo info {};
        TbFontGetMetrics(&info);
        const int16_t line = int16_t(std::max(1, info.ascent + info.descent + info.leading));
        int16_t v = int16_t(all.top + info.ascent + 2);
        for (int32_t at = 0; at < length && v < inside.bottom + line; v = int16_t(v + line)) {
            int32_t end = at;
            while (end < length && text[end] != '\r' && text[end] != '\n')
                ++end;
            TbPenSetLocation(int16_t(all.left + 4), v);
            TbTextDrawBytes(text, int16_t(std::min<int32_t>(at, INT16_MAX)),
                            int16_t(std::min<int32_t>(end - at, 255)));
            at = end + 1;
        }
    }
    if (data)
        TbHandleDispose(data);
    TbClipSetRect(all);
    g.clipboardScrapCount = TbScrapInfo();
}

bool ClipboardKindHandler(TbWindow* window, int32_t, int32_t message, const uint8_t*, void* data)
{
    switch (message) {
    case kWindowMessageEvent: {
        const auto* event = static_cast<const TbEventRecord*>(data);
        if (!event || event->what != kEventMouseDown)
            return event != nullptr;
        if (TbWindowGetFront() != window)
            TbWindowSelect(window);
        TbWindow* hit = nullptr;
        switch (TbWindowFindAtPoint(event->where, &hit)) {
        case kTbInDrag: {
            const uint32_t moved = TbDragFollowMouse(event->where, TbDesktopRect());
            if (moved != kTbDragAborted)
                TbWindowMove(window, int16_t(window->bounds.left + int16_t(moved & 0xFFFF)),
                             int16_t(window->bounds.top + int16_t(moved >> 16)), false);
            break;
        }
        case kTbInGrow: GrowAppWindowWithin(window, *event, 250, 32000, 100, 32000); break;
        case kTbInZoomIn:
        case kTbInZoomOut:
            if (TbWindowTrackZoomBox(window, event->where, kTbInZoomIn))
                ZoomAppWindow(window, 0);
            break;
        default: break;
        }
        return true;
    }
    case kWindowMessageClose: CloseClipboardWindow(); return true;
    case kWindowMessageRedraw: DrawClipboard(window); return true;
    default: return false;
    }
}

} // namespace

// --- the table ---

const WindowKindRow& WindowKindTableRow(int16_t row)
{
    return Table()[size_t(std::clamp<int16_t>(row, 0, kWindowKindRowCount - 1))];
}

int16_t WindowKindRowOf(OSType kind)
{
    for (int16_t i = 0; i < kWindowKindRowCount; ++i)
        if (Table()[size_t(i)].kind == kind)
            return i;
    return 0;
}

void SetWindowKindHandler(OSType kind, WindowKindHandlerProc handler)
{
    for (int16_t i = 0; i < kWindowKindRowCount; ++i)
        if (Table()[size_t(i)].kind == kind)
            Table()[size_t(i)].handler = handler ? handler : kStartRows[i].handler;
}

void ResetWindowKindTable()
{
    for (int16_t i = 0; i < kWindowKindRowCount; ++i) {
        Table()[size_t(i)].handler = kStartRows[i].handler;
        std::fill(std::begin(Table()[size_t(i)].rect), std::end(Table()[size_t(i)].rect), int16_t(0));
    }
}

DialogWindowRoutines& TheDialogWindowRoutines()
{
    static DialogWindowRoutines routines;
    return routines;
}

ToolBarPlacement& TheToolBarPlacement()
{
    static ToolBarPlacement placement;
    return placement;
}

int16_t ToolBarHeightForKind(int16_t kind) { return kind == 2 ? 30 : 55; }

TbRect GetMainWindowContentRect()
{
    TbRect area = TbDesktopRect();
    area.top = int16_t(std::min<int>(area.bottom, area.top + kTbMenuBarHeight + std::max<int>(0, ClientAreaShift())));
    return area;
}

int32_t AppWindowLayerOption(int16_t option)
{
    auto it = g.layerOptions.find(option);
    return it == g.layerOptions.end() ? 0 : it->second;
}

void SetAppWindowLayerOption(int16_t option, int32_t value) { g.layerOptions[option] = value; }

// --- creation ---

TbWindow* NewAppWindow(const TbRect& bounds, bool keepVisible, ConstStringPtr title, bool visible, int16_t definition,
                       int32_t kind, void*, int32_t behind, bool closeBox, int32_t reference)
{
    SetNextWindowKind(kind);
    SetAppWindowLayerOption(53, 1);
    TbRect place = bounds;
    if (keepVisible && place.bottom > -1000) {
        // The title bar's strip must meet the usable area (taken 20 pixels lower).
        const TbRect strip { int16_t(place.top - 20), place.left, int16_t(place.top - 8), place.right };
        TbRect usable = GetMainWindowContentRect();
        TbRectOffset(&usable, 0, 20);
        TbRect meet;
        if (!TbRectIntersect(strip, usable, &meet)) {
            const int16_t top = int16_t(TheToolBarPlacement().height() + 50);
            TbRectOffset(&place, int16_t(20 - place.left), int16_t(top - place.top));
        }
    }
    const bool floating = g.floatingNext;
    SetAppWindowLayerOption(31, AppWindowLayerOption(31) | 0x40 | (floating ? 0x02 : 0x01));
    SetNextWindowFloating(floating);
    g.creating = true;
    static const uint8_t kNoTitle[1] = { 0 };
    TbWindow* w = TbWindowNew(place, title ? title : kNoTitle, visible, closeBox, false, reference, behind != 0);
    g.creating = false;
    g.floatingNext = false;
    SetNextWindowFloating(false);
    if (!w)
        return nullptr;
    w->definition = definition;
    ApplyWindowIcon(w);
    return w;
}

void SetNextAppWindowFloating(bool floating) { g.floatingNext = floating; }
bool CreatingAppWindow() { return g.creating; }

void SetWindowIconId(int16_t number) { g.iconId = number; }
int16_t GetWindowIconId() { return g.iconId; }

void ApplyWindowIcon(TbWindow* window)
{
    if (ProcessWindowEntry* e = window ? GetProcessWindowEntry(window, false) : nullptr)
        e->smallIcon = g.iconId;
    g.iconId = kDefaultWindowIcon;
}

int16_t WindowSmallIcon(TbWindow* window)
{
    const ProcessWindowEntry* e = window ? GetProcessWindowEntry(window, false) : nullptr;
    return e ? e->smallIcon : 0;
}

// --- kinds and messages ---

void AttachWindowKind(TbWindow* window, OSType kind) { AttachWindowKindWithValue(window, kind, 0); }

void AttachWindowKindWithValue(TbWindow* window, OSType kind, int32_t value)
{
    if (!window)
        return;
    ProcessWindowEntry* e = GetProcessWindowEntry(window, true);
    if (!e)
        return;
    e->kindUpdateHook = KindUpdateHook;
    e->kindEventHook = KindEventHook;
    e->kindOwner = window;
    e->kindValue = value;
    e->kindRow = WindowKindRowOf(kind);
    e->kindCode = kind;
    e->documentWindow = IsDocumentKind(kind) ? 1 : 0;
    // The scheduler draws the window's updates through its kind, unless the window
    // has a drawing routine of its own.
    if (e->updateHandler == nullptr)
        SetWindowHandler(window, KindUpdateHandler, 0);
}

WindowKindHandlerProc WindowKindHandler(TbWindow* window)
{
    const ProcessWindowEntry* e = window ? GetProcessWindowEntry(window, false) : nullptr;
    if (!e || e->kindCode == 0)
        return nullptr;
    return WindowKindTableRow(e->kindRow).handler;
}

OSType WindowKindOf(TbWindow* window)
{
    const ProcessWindowEntry* e = window ? GetProcessWindowEntry(window, false) : nullptr;
    return e ? e->kindCode : 0;
}

bool SendWindowMessage(int32_t message, TbWindow* window, const uint8_t* text, void* data)
{
    const ProcessWindowEntry* e = window ? GetProcessWindowEntry(window, false) : nullptr;
    if (!e || e->kindCode == 0 || e->owner != CurrentOwner())
        return false;
    WindowKindHandlerProc handler = WindowKindTableRow(e->kindRow).handler;
    if (!handler)
        return false;
    handler(window, window->refCon, message, text, data);
    return true;
}

bool SendWindowEvent(TbWindow* window, const TbEventRecord* event)
{
    return SendWindowMessage(kWindowMessageEvent, window, nullptr, const_cast<TbEventRecord*>(event));
}

TbWindow* ForEachKindWindow(KindWindowRoutine routine, void* data)
{
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next) {
        ProcessWindowEntry* e = GetProcessWindowEntry(w, false);
        if (e && e->kindCode != 0 && routine(WindowKindTableRow(e->kindRow), *e, data))
            return w;
    }
    return nullptr;
}

void SendIdleMessages()
{
    // Collected first: a handler may close windows.
    std::vector<TbWindow*> idle;
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next) {
        const ProcessWindowEntry* e = GetProcessWindowEntry(w, false);
        if (e && e->kindCode != 0 && e->owner == CurrentOwner() && WindowKindTableRow(e->kindRow).idle)
            idle.push_back(w);
    }
    for (TbWindow* w : idle)
        if (TbWindowIsListed(w))
            SendWindowMessage(kWindowMessageIdle, w, nullptr, nullptr);
    UpdateFollowingWindows();
}

void SetFollowerHiding(int16_t value) { g.followerHiding = value; }
int16_t FollowerHiding() { return g.followerHiding; }

void UpdateFollowingWindows()
{
    auto isKindCode = [](int32_t value) {
        for (const WindowKindRow& row : Table())
            if (value != 0 && row.kind == OSType(value))
                return true;
        return false;
    };
    auto following = [&](TbWindow* w) {
        const ProcessWindowEntry* e = GetProcessWindowEntry(w, false);
        return e && e->kindCode != 0 && isKindCode(e->kindValue);
    };
    TbWindow* front = nullptr;
    for (TbWindow* w = TbWindowGetFirst(); w && !front; w = w->next) {
        const int32_t kind = GetProcessWindowKind(w);
        if (w->visible && !w->collapsed && (kind == kWindowKindDocument || kind == kWindowKindModal) && !following(w))
            front = w;
    }
    const uint32_t now = TbTicksGet();
    if (front != g.followedFront) {
        g.followedFront = front;
        g.followedSince = now;
    }
    const bool settled = now - g.followedSince >= kFollowDelayTicks;
    if (!settled && front && g.followerHiding == 0)
        return;
    const OSType frontKind = front ? WindowKindOf(front) : 0;
    std::vector<TbWindow*> followers;
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (following(w))
            followers.push_back(w);
    for (TbWindow* w : followers) {
        const bool show = g.followerHiding == 0 && front && frontKind == OSType(GetProcessWindowEntry(w, false)->kindValue);
        if (show && !w->visible)
            ShowProcessWindow(w);
        else if (!show && w->visible)
            HideProcessWindow(w);
    }
}

TbWindow* FindWindowOfValue(int32_t value)
{
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next) {
        const ProcessWindowEntry* e = GetProcessWindowEntry(w, false);
        if (e && e->kindCode != 0 && e->kindValue == value)
            return w;
    }
    return nullptr;
}

// --- front windows ---

TbWindow* FrontVisibleWindow()
{
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (w->visible && GetProcessWindowKind(w) != kPassedOverKind)
            return w;
    return nullptr;
}

TbWindow* FrontActiveWindow()
{
    TbWindow* toolBar = TheToolBarPlacement().window();
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (!IsFloating(w) && w != toolBar && w->visible && !w->collapsed)
            return w;
    return TbWindowGetFirst();
}

TbWindow* FrontProcessWindow()
{
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (w->visible && (!IsFloating(w) || OwnedByCurrent(w)))
            return w;
    return TbWindowGetFirst();
}

TbWindow* FrontWindowOfProcess()
{
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (w->visible && !IsFloating(w) && OwnedByCurrent(w))
            return w;
    return nullptr;
}

TbWindow* FrontDialogWindow()
{
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (w->visible && (!IsFloating(w) || w->refCon == kDialogReference))
            return w;
    return TbWindowGetFirst();
}

// --- sizing ---

void GrowAppWindow(TbWindow* window, const TbEventRecord& event, const TbRect& limits)
{
    GrowAppWindowWithin(window, event, limits.right, 32000, limits.bottom, 32000);
}

void GrowAppWindowWithin(TbWindow* window, const TbEventRecord& event, int16_t minWidth, int16_t maxWidth,
                         int16_t minHeight, int16_t maxHeight)
{
    if (!window)
        return;
    const uint32_t moved = TbDragFollowMouse(event.where, TbDesktopRect());
    if (moved == kTbDragAborted)
        return;
    const int width = window->bounds.right - window->bounds.left + int16_t(moved & 0xFFFF);
    const int height = window->bounds.bottom - window->bounds.top + int16_t(moved >> 16);
    const int16_t w = int16_t(std::clamp<int>(width, minWidth, std::max(minWidth, maxWidth)));
    const int16_t h = int16_t(std::clamp<int>(height, minHeight, std::max(minHeight, maxHeight)));
    if (TbWindowResize(window, w, h, true))
        InvalidateWindowRect(window, window->port.portRect);
}

void ZoomAppWindow(TbWindow* window, int16_t)
{
    if (!window)
        return;
    TbRect full = GetMainWindowContentRect();
    full.left = int16_t(full.left + 3);
    full.right = int16_t(full.right - 4);
    full.bottom = int16_t(full.bottom - 5);
    full.top = int16_t(full.top + kTbTitleBarHeight + 1 + 2);
    TbRect target = full;
    const TbRect now = window->bounds;
    const bool atFull = std::memcmp(&now, &full, sizeof now) == 0;
    if (atFull) {
        auto saved = g.zoomSaved.find(window);
        if (saved == g.zoomSaved.end())
            return;
        target = saved->second;
    } else {
        g.zoomSaved[window] = now;
    }
    TbWindowMove(window, target.left, target.top, false);
    TbWindowResize(window, int16_t(target.right - target.left), int16_t(target.bottom - target.top), true);
    InvalidateWindowRect(window, window->port.portRect);
}

void RedrawWindow(TbWindow* window)
{
    if (window)
        InvalidateWindowRect(window, window->port.portRect);
}

// --- the clipboard window ---

void ShowClipboardWindow()
{
    if (g.clipboard && TbWindowIsListed(g.clipboard)) {
        TbWindowSelect(g.clipboard);
        return;
    }
    Str255 title {};
    TbStringListGetItem(title, kClipboardTitleList, kClipboardTitleItem);
    TbWindow* w = NewAppWindow(TbRect { 50, 50, 250, 400 }, false, title, true, 8, GetNextWindowKind(), nullptr, -1,
                               true, kClipboardReference);
    if (!w)
        return;
    w->growBox = true;
    w->zoomBox = true;
    g.clipboard = w;
    AttachWindowKind(w, kWindowKindClipboard);
    DrawClipboard(w);
}

void RefreshClipboardWindow()
{
    if (g.clipboard && TbWindowIsListed(g.clipboard) && TbScrapInfo() != g.clipboardScrapCount)
        InvalidateWindowRect(g.clipboard, g.clipboard->port.portRect);
}

void CloseClipboardWindow()
{
    TbWindow* w = g.clipboard;
    g.clipboard = nullptr;
    g.clipboardTextLength = 0;
    if (w && TbWindowIsListed(w)) {
        g.zoomSaved.erase(w);
        TbWindowDispose(w);
    }
}

TbWindow* ClipboardWindow() { return g.clipboard && TbWindowIsListed(g.clipboard) ? g.clipboard : nullptr; }
int32_t ClipboardWindowTextLength() { return g.clipboardTextLength; }

// --- controls ---

void DrawNativeControl(TbControl* control)
{
    if (control)
        TbControlDraw(control);
}

void SetControlHighlight(TbControl* control, bool on) { TbControlSetHilite(control, on ? kTbPartButton : 0); }

bool ControlTitleIs(const TbControl* control, ConstStringPtr text)
{
    if (!control || !text)
        return false;
    return control->title[0] == text[0] && std::memcmp(control->title + 1, text + 1, text[0]) == 0;
}

bool TrackInvertedRect(TbPoint point, const TbRect& rect)
{
    bool inside = TbPointInRect(point, rect);
    if (inside)
        TbRectInvert(rect);
    // Without a button held the press counts as released where it began. Bounded, so
    // that a lost release cannot hold the program.
    TbPoint at = point;
    for (int32_t round = 0; round < 100000 && TbButtonStillDown(); ++round) {
        TbMouseGetLocal(&at);
        const bool now = TbPointInRect(at, rect);
        if (now != inside)
            TbRectInvert(rect);
        inside = now;
    }
    if (inside)
        TbRectInvert(rect);
    return TbPointInRect(at, rect);
}

// --- start ---

void StartWindowKinds()
{
    ResetWindowKindTable();
    // The internal dialogs hand over their dialog object before they have a window:
    // only a listed window takes a kind.
    gWindowServices.AttachWindowKind = [](void* window, OSType kind) {
        auto* w = static_cast<TbWindow*>(window);
        if (w && TbWindowIsListed(w))
            AttachWindowKind(w, kind);
    };
    gAlertDialogServices.MainWindowContentRect = GetMainWindowContentRect;
    TheEntryServices().ShowClipboard = ShowClipboardWindow;
    // The program's idle: on the main fiber the current process is 0, so the messages
    // go to the program's own windows; the followers are shown or hidden for all.
    JoinIdleRound(SendIdleMessages);
}

void StopWindowKinds()
{
    LeaveIdleRound(SendIdleMessages);
    TheEntryServices().ShowClipboard = EntryServices {}.ShowClipboard;
    gWindowServices.AttachWindowKind = WindowServices {}.AttachWindowKind;
    gAlertDialogServices.MainWindowContentRect = AlertDialogServices {}.MainWindowContentRect;
    CloseClipboardWindow();
    ResetWindowKindTable();
    g.zoomSaved.clear();
    g.layerOptions.clear();
    g.iconId = kDefaultWindowIcon;
    g.floatingNext = false;
    g.followerHiding = 0;
    g.followedFront = nullptr;
}
