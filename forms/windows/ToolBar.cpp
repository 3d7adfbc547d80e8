#include "forms/windows/ToolBar.h"

#include "forms/windows/ApplicationEnvironment.h"
#include "app/ApplicationStart.h"
#include "app/ApplicationWindowLoop.h"
#include "app/GlobalInit.h"
#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/services/MenuBarServices.h"
#include "forms/appearance/AIcon.h"
#include "forms/entry/UserEnvironment.h"
#include "forms/lists/ProcessMenuBars.h"
#include "forms/windows/FormToolBar.h"
#include "forms/windows/OffscreenDrawing.h"
#include "forms/windows/WindowKinds.h"
#include "framework/windows/WindowsStart.h"
#include "host/SystemColors.h"
#include "language/code/CommandTips.h"
#include "language/services/CodeHelpServices.h"
#include "plugins/gateway/PluginApi.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

ToolBar7Q* gToolBar = nullptr;

constexpr int16_t kFormBarHeight = 55;
constexpr int16_t kMenuBarHeight = 30;
constexpr uint32_t kCheckTicks = 30;
constexpr uint16_t kDark = 16384;
// Button geometry: each 26 wide, the next 25 further (one shared pixel), 7 pixels
// between menus, 4 for a pair that shows no button.
constexpr int16_t kButtonWidth = 26, kButtonStep = 25, kMenuGap = 7, kHiddenStep = 4;
constexpr int16_t kHitTop = 6, kHitBottom = 28, kPressedTop = 3;

bool InProcessOne() { return CurrentProcessNumber() <= 1; }

// The window is made at the start, before the scheduler keeps its window table (which
// is made afresh then): its entry is made or put right here, a plain window of process
// 1 that is never activated.
void KeepPlainWindow(TbWindow* window)
{
    if (!window)
        return;
    if (ProcessWindowEntry* e = GetProcessWindowEntry(window, true)) {
        e->kind = kWindowKindPlain;
        e->activatable = 0;
        e->owner = 1;
    }
}

// The menus of the current menu list, in bar order.
std::vector<TbMenu*> CurrentBarMenus()
{
    std::vector<TbMenu*> menus;
    for (int16_t i = 1;; ++i) {
        TbMenu* m = TbMenuAtIndex(i);
        if (!m)
            break;
        menus.push_back(m);
    }
    return menus;
}

// The pairs of an icon list: a 16-bit count, then {item, icon} pairs (native order);
// a list shorter than its count gives the pairs it holds.
std::vector<std::pair<int16_t, int16_t>> IconPairs(Handle list)
{
    std::vector<std::pair<int16_t, int16_t>> pairs;
    if (!list || !*list)
        return pairs;
    const int32_t size = TbHandleGetSize(list);
    if (size < 2)
        return pairs;
    int16_t count = 0;
    std::memcpy(&count, *list, 2);
    for (int16_t i = 0; i < count && 2 + 4 * (i + 1) <= size; ++i) {
        int16_t item = 0, icon = 0;
        std::memcpy(&item, *list + 2 + 4 * i, 2);
        std::memcpy(&icon, *list + 4 + 4 * i, 2);
        pairs.emplace_back(item, icon);
    }
    return pairs;
}

bool ItemEnabled(const TbMenu* menu, int16_t item)
{
    return menu && menu->enabled && item >= 1 && item <= TbMenuItemCount(menu) && TbMenuItemIsEnabled(menu, item);
}

RGBColor Grey(uint16_t v) { return RGBColor { v, v, v }; }

void Line(int16_t h1, int16_t v1, int16_t h2, int16_t v2, const RGBColor& color)
{
    TbForeColorSet(color);
    TbPenSetLocation(h1, v1);
    TbLineDrawToPoint(h2, v2);
}

void FillFace(const TbRect& r)
{
    const gdi::COLORREF face = gdi::GetSysColor(gdi::COLOR_BTNFACE);
    auto part = [](uint32_t byte) { return uint16_t(byte * 0x101); };
    TbForeColorSet(RGBColor { part(face & 0xFF), part((face >> 8) & 0xFF), part((face >> 16) & 0xFF) });
    TbRectPaint(r);
}

// A raised (state 3) or pressed (state 1) tool-button frame.
void ButtonFrame(const TbRect& r, int16_t state)
{
    const RGBColor light = Grey(0xFFFF), dark = Grey(kDark);
    const RGBColor& topLeft = state == 1 ? dark : light;
    const RGBColor& bottomRight = state == 1 ? light : dark;
    Line(r.left, int16_t(r.bottom - 1), r.left, r.top, topLeft);
    Line(r.left, r.top, int16_t(r.right - 1), r.top, topLeft);
    Line(int16_t(r.right - 1), r.top, int16_t(r.right - 1), int16_t(r.bottom - 1), bottomRight);
    Line(int16_t(r.right - 1), int16_t(r.bottom - 1), r.left, int16_t(r.bottom - 1), bottomRight);
}

bool ToolBarKindHandler(TbWindow* window, int32_t, int32_t message, const uint8_t*, void* data)
{
    ToolBar7Q* bar = ToolBar7Q::Current();
    if (!bar || bar->Window() != window)
        return false;
    if (message == kWindowMessageRedraw) {
        BeginWindowUpdate(window);
        bar->Draw();
        EndWindowUpdate(window);
        ValidateWindowRect(window, window->port.portRect);
        return true;
    }
    if (message == kWindowMessageEvent && data) {
        const auto* event = static_cast<const TbEventRecord*>(data);
        if (bar->Kind() == 2)
            return bar->MenuToolBar().HandleWindowEvent(window, int16_t(event->what), *event);
        if (bar->FormToolBar() && event->what == kEventMouseDown)
            return bar->FormToolBar()->Click(*event);
    }
    return false;
}

} // namespace

// --- RGBSaver ---------------------------------------------------------------------------------------

RGBSaver::RGBSaver()
{
    TbForeColorGet(&fore_);
    TbBackColorGet(&back_);
}

RGBSaver::~RGBSaver()
{
    TbForeColorSet(fore_);
    TbBackColorSet(back_);
}

// --- Old7QToolBar -----------------------------------------------------------------------------------

Old7QToolBar::~Old7QToolBar()
{
    for (xMicn& o : overrides_)
        if (o.list)
            TbHandleDispose(o.list);
}

void Old7QToolBar::Attach(TbWindow* window)
{
    window_ = window;
    if (window) {
        AttachWindowKind(window, kToolBarWindowKind);
        window->refCon = int32_t(kToolBarWindowKind);
    }
}

void Old7QToolBar::Detach()
{
    window_ = nullptr;
    hovered_ = -1;
}

void Old7QToolBar::Rebuild()
{
    const std::vector<TbMenu*> menus = CurrentBarMenus();
    buttons_.clear();
    int16_t x = 0;
    int16_t previousMenu = 0;
    bool any = false;
    for (TbMenu* menu : menus) {
        Handle list = nullptr;
        bool fromResource = false;
        for (const xMicn& o : overrides_)
            if (o.menu == menu->id)
                list = o.list;
        if (!list) {
            list = TbResourceGet(kToolBarIconListType, menu->id);
            fromResource = list != nullptr;
        }
        for (const auto& [item, icon] : IconPairs(list)) {
            Button b;
            b.menu = menu->id;
            b.item = item;
            b.hasIcon = fromResource ? 1 : 0;
            b.icon = icon;
            b.enabled = ItemEnabled(menu, item) ? 1 : 0;
            const bool submenu = item >= 1 && item <= TbMenuItemCount(menu) &&
                                 TbMenuItemGetKey(menu, item) == kTbMenuKeySubmenu;
            b.shown = item >= 1 && item <= TbMenuItemCount(menu) && !submenu ? 1 : 0;
            if (b.shown) {
                if (any && previousMenu != b.menu)
                    x = int16_t(x + kMenuGap);
                b.left = x;
                b.right = int16_t(x + kButtonWidth);
                x = int16_t(x + kButtonStep);
            } else {
                x = int16_t(x + kHiddenStep);
            }
            any = true;
            previousMenu = b.menu;
            buttons_.push_back(b);
        }
    }
    savedBar_ = menus;
    if (hovered_ >= int16_t(buttons_.size()))
        hovered_ = -1;
}

void Old7QToolBar::RebuildIfChanged(bool force)
{
    const uint32_t now = TbTicksGet();
    if (!force && checked_ && now - lastCheck_ < kCheckTicks)
        return;
    checked_ = true;
    lastCheck_ = now;
    const std::vector<TbMenu*> menus = CurrentBarMenus();
    if (menus == savedBar_ && !buttons_.empty()) {
        bool changed = false;
        for (Button& b : buttons_) {
            TbMenu* menu = nullptr;
            for (TbMenu* m : menus)
                if (m->id == b.menu)
                    menu = m;
            const uint8_t enabled = ItemEnabled(menu, b.item) ? 1 : 0;
            if (enabled != b.enabled) {
                b.enabled = enabled;
                changed = true;
            }
        }
        if (changed)
            needsRedraw_ = true;
    } else if (menus != savedBar_ || buttons_.empty()) {
        const size_t before = buttons_.size();
        Rebuild();
        if (before != 0 || !buttons_.empty())
            needsRedraw_ = true;
    }
    if (needsRedraw_ && window_)
        InvalidateWindowRect(window_, window_->port.portRect);
}

TbRect Old7QToolBar::ButtonRect(int16_t index) const
{
    if (index < 0 || index >= int16_t(buttons_.size()) || !window_)
        return TbRect { 0, 0, 0, 0 };
    const Button& b = buttons_[size_t(index)];
    const int16_t centre = int16_t((window_->port.portRect.bottom - window_->port.portRect.top) / 2);
    return TbRect { int16_t(centre - 12), b.left, int16_t(centre + 13), int16_t(b.right - 1) };
}

int16_t Old7QToolBar::ButtonAt(TbPoint p) const
{
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const Button& b = buttons_[i];
        if (b.shown && b.enabled && p.v >= kHitTop && p.v < kHitBottom && p.h >= b.left && p.h < b.right)
            return int16_t(i);
    }
    return -1;
}

void Old7QToolBar::DrawBackground()
{
    const TbRect r = window_->port.portRect;
    RGBSaver colours;
    FillFace(r);
    Line(r.left, r.top, int16_t(r.right - 1), r.top, Grey(kDark));
    Line(r.left, int16_t(r.top + 1), int16_t(r.right - 1), int16_t(r.top + 1), Grey(0xFFFF));
    Line(r.left, int16_t(r.bottom - 1), int16_t(r.right - 1), int16_t(r.bottom - 1), Grey(kDark));
}

void Old7QToolBar::DrawButton(int16_t index, int16_t state)
{
    const Button& b = buttons_[size_t(index)];
    TbRect r = ButtonRect(index);
    if (state == 1)
        r.top = kPressedTop, r.bottom = kHitBottom;
    {
        RGBSaver colours;
        FillFace(r);
        if (state != 0)
            ButtonFrame(r, state);
    }
    TbRect inner = r;
    TbRectInset(&inner, 2, 2);
    if (b.hasIcon) {
        appearance::AIcon icon(b.icon);
        if (b.enabled)
            icon.Draw(inner, false, true);
        else
            icon.DrawTransformed(inner, true, true);
    } else if (Handle picture = TbResourceGet(0x50494354 /* 'PICT' */, b.icon)) {
        TbPictureDraw(picture, inner);
    }
}

void Old7QToolBar::Draw()
{
    if (!window_)
        return;
    PortSetter keep(&window_->port);
    BeginOffscreenDrawing(window_->port.portRect);
    DrawBackground();
    const int16_t h = int16_t(window_->port.portRect.bottom - window_->port.portRect.top);
    int16_t previousRight = -1;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const Button& b = buttons_[i];
        if (!b.shown)
            continue;
        if (previousRight >= 0 && b.left - previousRight > kHiddenStep) {
            RGBSaver colours;
            const int16_t mid = int16_t((previousRight + b.left) / 2);
            Line(mid, 5, mid, int16_t(h - 4), Grey(kDark));
            Line(int16_t(mid + 1), 5, int16_t(mid + 1), int16_t(h - 4), Grey(0xFFFF));
        }
        DrawButton(int16_t(i), int16_t(i) == hovered_ ? 3 : 0);
        previousRight = b.right;
    }
    EndOffscreenDrawing();
    needsRedraw_ = false;
    TbWindowsMarkScreenChanged();
}

void Old7QToolBar::Click(const TbEventRecord& event)
{
    if (!window_)
        return;
    PortSetter keep(&window_->port);
    TbPoint local = event.where;
    local.h = int16_t(local.h - window_->bounds.left);
    local.v = int16_t(local.v - window_->bounds.top);
    const int16_t index = ButtonAt(local);
    if (index < 0)
        return;
    const Button b = buttons_[size_t(index)];
    const TbRect hit { kHitTop, b.left, kHitBottom, b.right };
    bool inside = true;
    DrawButton(index, 1);
    TbWindowsMarkScreenChanged();
    TbPoint at = local;
    // Bounded, so that a lost release cannot hold the program.
    for (int32_t round = 0; round < 100000 && TbButtonStillDown(); ++round) {
        TbMouseGetLocal(&at);
        const bool now = TbPointInRect(at, hit);
        if (now != inside) {
            DrawButton(index, now ? 1 : 0);
            TbWindowsMarkScreenChanged();
        }
        inside = now;
    }
    inside = TbPointInRect(at, hit);
    DrawButton(index, index == hovered_ ? 3 : 0);
    TbWindowsMarkScreenChanged();
    if (!inside)
        return;
    TbEventRecord choice = event;
    choice.what = kEventMouseDown;
    choice.message = kToolMessage;
    choice.when = uint32_t(uint16_t(b.menu)) << 16 | uint16_t(b.item);
    choice.where = TbPoint { -1, -1 };
    const int16_t process = ProcessOfWindow(FrontActiveWindow());
    if (process > 0)
        PostProcessEvent(choice, process);
}

void Old7QToolBar::HoverAt(TbPoint local)
{
    int16_t now = -1;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const Button& b = buttons_[i];
        if (b.shown && local.v >= kHitTop && local.v < kHitBottom && local.h >= b.left && local.h < b.right)
            now = int16_t(i);
    }
    if (now == hovered_)
        return;
    hovered_ = now;
    if (window_)
        InvalidateWindowRect(window_, window_->port.portRect);
}

TbRect Old7QToolBar::TipRect(int16_t index) const
{
    if (index < 0 || size_t(index) >= buttons_.size() || !buttons_[size_t(index)].shown)
        return TbRect { 0, 0, 0, 0 };
    const Button& b = buttons_[size_t(index)];
    return TbRect { 6, int16_t(b.left + 2), 22, int16_t(b.right - 4) };
}

void Old7QToolBar::TipText(int16_t index, StringPtr out) const
{
    out[0] = 0;
    if (index < 0 || size_t(index) >= buttons_.size())
        return;
    const Button& b = buttons_[size_t(index)];
    TbMenu* stored = TbMenuGetResource(b.menu);
    TbMenu* shown = stored ? stored : TbMenuFindById(b.menu);
    if (!shown)
        shown = TbMenuFindSubmenu(b.menu);
    if (shown && b.item >= 1 && b.item <= TbMenuItemCount(shown))
        TbMenuItemGetText(shown, b.item, out);
    if (stored)
        TbMenuDispose(stored);
}

TbRect Old7QToolBar::ItemsRect() const
{
    if (!window_ || buttons_.empty())
        return TbRect { 0, 0, 0, 0 };
    int16_t left = 32767, right = -32768;
    for (const Button& b : buttons_)
        if (b.shown) {
            left = std::min(left, b.left);
            right = std::max(right, b.right);
        }
    if (left > right)
        return TbRect { 0, 0, 0, 0 };
    const TbRect w = window_->bounds;
    return TbRect { w.top, int16_t(w.left + left), w.bottom, int16_t(w.left + right) };
}

void Old7QToolBar::ShowTip(TbPoint local)
{
    if (!window_)
        return;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const TbRect r = TipRect(int16_t(i));
        if (TbRectIsEmpty(r) || !TbPointInRect(local, r))
            continue;
        Str255 text = {};
        TipText(int16_t(i), text);
        if (text[0] == 0)
            return;
        PortSetter saved;
        TbPortSetCurrent(&window_->port);
        ShowCommandTip(text, r, nullptr);
        return;
    }
}

bool Old7QToolBar::HandleWindowEvent(TbWindow* window, int16_t kind, const TbEventRecord& event)
{
    if (window != window_ || !window_)
        return false;
    switch (kind) {
    case kEventMouseDown: {
        TbWindow* at = nullptr;
        if (TbWindowFindAtPoint(event.where, &at) != kTbInContent || at != window_)
            return false;
        Click(event);
        return true;
    }
    case kEventUpdate:
        BeginWindowUpdate(window_);
        Draw();
        EndWindowUpdate(window_);
        return true;
    case 10: {
        TbPoint global {};
        TbMouseGetGlobal(&global);
        const TbPoint local { int16_t(global.v - window_->bounds.top), int16_t(global.h - window_->bounds.left) };
        if ((window_->visible && TbPointInRect(global, window_->bounds)) || hovered_ >= 0)
            HoverAt(local);
        return true;
    }
    default: return false;
    }
}

void Old7QToolBar::RemoveItem(int16_t menu)
{
    for (auto it = overrides_.begin(); it != overrides_.end(); ++it)
        if (it->menu == menu) {
            if (it->list)
                TbHandleDispose(it->list);
            overrides_.erase(it);
            break;
        }
    Rebuild();
    MarkForRedraw();
}

void Old7QToolBar::SetItemIcon(int16_t menu, Handle list)
{
    for (auto it = overrides_.begin(); it != overrides_.end(); ++it)
        if (it->menu == menu) {
            if (it->list && it->list != list)
                TbHandleDispose(it->list);
            overrides_.erase(it);
            break;
        }
    overrides_.emplace_back(list, menu);
    Rebuild();
    MarkForRedraw();
}

// --- ToolBar7Q --------------------------------------------------------------------------------------

ToolBar7Q::ToolBar7Q()
{
    gToolBar = this;
    LoadPreferences();
}

void ToolBar7Q::ForgetClosedWindow()
{
    // Closed with process 1's windows at its end: nothing of it may be touched again.
    if (!window_ || TbWindowIsListed(window_))
        return;
    window_ = nullptr;
    menuBar_.Detach();
    menuBar_.ForgetSavedBar();
    if (form_)
        form_->SetWindow(nullptr);
    kind_ = -1;
    if (height_ != 0)
        ShiftClientArea(int16_t(-height_));
    height_ = 0;
}

ToolBar7Q::~ToolBar7Q()
{
    ForgetClosedWindow();
    CloseFormToolBar();
    if (window_) {
        HideAndDisposeWindow(window_);
        window_ = nullptr;
    }
    if (height_ != 0)
        ShiftClientArea(int16_t(-height_));
    if (gToolBar == this)
        gToolBar = nullptr;
}

ToolBar7Q* ToolBar7Q::Current() { return gToolBar; }

int16_t ToolBar7Q::GetHeight(int16_t kind)
{
    if (kind == -1)
        kind = gToolBar ? gToolBar->kind_ : int16_t(-1);
    if (kind == 0 || kind == 1)
        return kFormBarHeight;
    return kind == 2 ? kMenuBarHeight : int16_t(0);
}

bool ToolBar7Q::IsShownFor(int16_t kind) const
{
    const bool wanted = ((kind == 0 || kind == 1) && showInDesign_) || (kind == 2 && showInApplication_);
    return wanted && !ApplicationQuitAsked() && AppFlags().reopen == 0;
}

void ToolBar7Q::LoadPreferences()
{
    showInDesign_ = ReadResourceLong(kShowInDesignType, kToolBarPreferenceId, 1) != 0;
    showInApplication_ = ReadResourceLong(kShowInApplicationType, kToolBarPreferenceId, 0) != 0;
    preferencesChanged_ = false;
}

void ToolBar7Q::SetShowInDesign(bool on, bool save)
{
    showInDesign_ = on;
    if (save) {
        preferencesChanged_ = true;
        WriteResourceLong(kShowInDesignType, kToolBarPreferenceId, on ? 1 : 0);
    }
}

void ToolBar7Q::SetShowInApplication(bool on, bool save)
{
    showInApplication_ = on;
    if (save) {
        preferencesChanged_ = true;
        WriteResourceLong(kShowInApplicationType, kToolBarPreferenceId, on ? 1 : 0);
    }
}

int16_t ToolBar7Q::KindForFront() const
{
    int16_t front = ProcessOfWindow(FrontActiveWindow());
    // A process showing process 1's own bar (the runtime explorer in a process of its
    // own shows its caller's) is served by process 1's tool bar too.
    if (front > 1) {
        const V7QMenuBar* bar = GetProcessMenuBar(front);
        if (bar != nullptr && bar == GetProcessMenuBar(1))
            front = 1;
    }
    // The application environment's own menus make its tool bar.
    if (front <= 1 && ApplicationEnvironmentRunning())
        return 2;
    // The design environment runs in process 1; while the user environment runs there,
    // process 1 shows the user page.
    if (CurrentUserModeContext() == nullptr)
        return front <= 1 ? int16_t(0) : int16_t(2);
    return front <= 1 ? int16_t(1) : int16_t(2);
}

void ToolBar7Q::CreateWindow()
{
    if (window_)
        return;
    int32_t width = 0;
    const TbRect desk = TbDesktopRect();
    width = desk.right - desk.left;
    const TbRect bounds { kTbMenuBarHeight, 0, int16_t(kTbMenuBarHeight + 32), int16_t(width) };
    // Option 31 is the tool bar window's own: the windows made after it keep theirs.
    const int32_t option31 = AppWindowLayerOption(31);
    SetAppWindowLayerOption(31, 2);
    PrepareTipSettings(3, 2);
    static const uint8_t kTitle[] = { 7, 'T', 'o', 'o', 'l', 'B', 'a', 'r' };
    window_ = NewAppWindow(bounds, false, kTitle, false, 2, kWindowKindPlain, nullptr, -1, false, 0);
    SetAppWindowLayerOption(31, option31);
    if (window_)
        window_->neverFront = true;
    KeepPlainWindow(window_);
}

void ToolBar7Q::Resize(int16_t kind, bool force)
{
    if (!window_)
        return;
    const int16_t target = kind == 2 ? kMenuBarHeight : kFormBarHeight;
    const int16_t now = int16_t(window_->bounds.bottom - window_->bounds.top);
    bool resized = false;
    if (now != target)
        resized = TbWindowResize(window_, int16_t(window_->bounds.right - window_->bounds.left), target, true);
    if (resized || force) {
        ShiftClientArea(int16_t(target - height_));
        height_ = target;
    }
}

void ToolBar7Q::CloseFormToolBar()
{
    if (form_) {
        form_->CloseToolBarForm();
        delete form_;
        form_ = nullptr;
    }
}

void ToolBar7Q::SetKind(int16_t kind)
{
    ForgetClosedWindow();
    if (kind == kind_)
        return;
    if (IsShownFor(kind)) {
        CreateWindow();
    } else {
        Remove();
        kind_ = -1;
    }
    if (!window_)
        return;
    KeepPlainWindow(window_);
    if (kind == 2) {
        CloseFormToolBar();
        Resize(2, height_ == 0);
        menuBar_.Attach(window_);
        menuBar_.RebuildIfChanged(true);
        menuBar_.MarkForRedraw();
    } else {
        menuBar_.Detach();
        AttachWindowKind(window_, kToolBarWindowKind);
        Resize(kind, height_ == 0);
        if (!form_) {
            form_ = new Dial7QToolBar(this);
            form_->SetWindow(window_);
            form_->OpenToolBarForm();
        }
        form_->Refresh(CurrentUserModeContext() != nullptr);
    }
    kind_ = kind;
    ShowProcessWindow(window_);
    InvalidateWindowRect(window_, window_->port.portRect);
    TbWindowsMarkScreenChanged();
}

void ToolBar7Q::UpdateKind()
{
    ForgetClosedWindow();
    if (!enabled_)
        return;
    if (!InProcessOne()) {
        PostApplicationEvent(1, kChangeToolBarEvent, 0);
        return;
    }
    const int16_t kind = KindForFront();
    KeepPlainWindow(window_);
    if (window_ && kind == kind_) {
        if (!IsShownFor(kind))
            Remove();
        else if (kind == 2)
            menuBar_.RebuildIfChanged();
        return;
    }
    if (window_ && kind != kind_ && kind_ != -1 && kind != 2 && kind_ != 2) {
        kind_ = kind;
        if (form_)
            form_->Refresh(CurrentUserModeContext() != nullptr);
        return;
    }
    SetKind(kind);
}

void ToolBar7Q::EnsureShown()
{
    ForgetClosedWindow();
    if (window_)
        return;
    if (kind_ == -1) {
        UpdateKind();
        return;
    }
    const int16_t kind = kind_;
    kind_ = -1;
    SetKind(kind);
}

void ToolBar7Q::Refresh(bool force)
{
    ForgetClosedWindow();
    if (!InProcessOne())
        return;
    if (preferencesChanged_) {
        preferencesChanged_ = false;
        UpdateKind();
        return;
    }
    if (!window_)
        return;
    const uint32_t now = TbTicksGet();
    if (!force && now - lastRefresh_ <= kCheckTicks)
        return;
    if ((kind_ == 0 || kind_ == 1) && form_)
        form_->Refresh(CurrentUserModeContext() != nullptr);
    else if (kind_ == 2)
        menuBar_.RebuildIfChanged();
    lastRefresh_ = now;
}

void ToolBar7Q::Idle()
{
    ForgetClosedWindow();
    if (!InProcessOne())
        return;
    Refresh(false);
    if ((kind_ == 0 || kind_ == 1) && form_)
        form_->Idle();
    if (kind_ == 2 && window_) {
        TbEventRecord moved {};
        moved.what = 10;
        menuBar_.HandleWindowEvent(window_, 10, moved);
    }
}

void ToolBar7Q::HandleApplicationEvent(uint32_t code, int32_t argument)
{
    if (code != kChangeToolBarEvent)
        return;
    switch (argument) {
    case 0: UpdateKind(); break;
    case 1: Refresh(false); break;
    case 2: Remove(); break;
    default: break;
    }
}

void ToolBar7Q::Remove()
{
    ForgetClosedWindow();
    if (kind_ == -1 && !window_)
        return;
    if (!InProcessOne()) {
        if (window_)
            TbWindowHide(window_);
        PostApplicationEvent(1, kChangeToolBarEvent, 2);
        return;
    }
    if (window_)
        window_->refCon = 0;
    menuBar_.ForgetSavedBar();
    menuBar_.Detach();
    if (form_) {
        form_->SetWindow(nullptr);
        CloseFormToolBar();
    }
    if (window_) {
        HideAndDisposeWindow(window_);
        window_ = nullptr;
    }
    kind_ = -1;
    if (height_ != 0)
        ShiftClientArea(int16_t(-height_));
    height_ = 0;
    TbWindowsMarkScreenChanged();
}

bool ToolBar7Q::HandleMouseDown(const TbEventRecord& event)
{
    ForgetClosedWindow();
    if (!InProcessOne() || !window_ || event.what != kEventMouseDown)
        return false;
    TbWindow* at = nullptr;
    if (TbWindowFindAtPoint(event.where, &at) != kTbInContent || at != window_) {
        // A press elsewhere takes the keys from the search field.
        if (form_)
            form_->LoseKeys();
        return false;
    }
    if (kind_ == 2)
        return menuBar_.HandleWindowEvent(window_, kEventMouseDown, event);
    return form_ && form_->Click(event);
}

void ToolBar7Q::Draw()
{
    ForgetClosedWindow();
    if (kind_ == 2)
        menuBar_.Draw();
    else if (form_)
        form_->Draw();
}

// --- the program's hooks ----------------------------------------------------------------------------

namespace {

void CreateProgramToolBar()
{
    if (!gToolBar)
        new ToolBar7Q();
}

void BuildProgramToolBar()
{
    if (gToolBar)
        gToolBar->EnsureShown();
}

void EndProgramToolBar()
{
    delete gToolBar;
}

void (*gSessionOverBefore)() = nullptr;

void SessionOverWithToolBar()
{
    EndProgramToolBar();
    if (gSessionOverBefore)
        gSessionOverBefore();
}

void ToolBarEvent(uint32_t code, int32_t value)
{
    if (gToolBar)
        gToolBar->HandleApplicationEvent(code, value);
}

bool ToolBarMouseDown(const TbEventRecord& event) { return gToolBar && gToolBar->HandleMouseDown(event); }

bool ToolBarMenuCommand(int32_t command)
{
    if (!gToolBar || !InProcessOne() || !gToolBar->Window() || int16_t(command >> 16) != 1500)
        return false;
    Dial7QToolBar* form = gToolBar->FormToolBar();
    return form && form->EditCommand(int16_t(command & 0xFFFF));
}

bool ToolBarKey(const TbEventRecord& event)
{
    if (!gToolBar || !InProcessOne())
        return false;
    Dial7QToolBar* form = gToolBar->FormToolBar();
    return form && form->Key(event);
}

void ToolBarIdle()
{
    if (gToolBar)
        gToolBar->Idle();
}

int16_t PlacementHeight() { return gToolBar && gToolBar->Kind() >= 0 ? ToolBar7Q::GetHeight() : int16_t(55); }
TbWindow* PlacementWindow() { return gToolBar ? gToolBar->Window() : nullptr; }

} // namespace

namespace {

// The plug-in selectors of the tool bar: 178 answers whether it is shown (272) and
// its height (276); 179 hides it (0), shows it (1) or toggles it (2) for the kind the
// front process shows, other values doing nothing.
bool ToolBarShown() { return gToolBar != nullptr && gToolBar->Window() != nullptr && gToolBar->Kind() >= 0; }

void ServeToolBarState(PluginParamBlock& block)
{
    const bool shown = ToolBarShown();
    block.SetInt32(kPbArg1, shown ? 1 : 0);
    block.SetInt32(kPbArg2, shown ? ToolBar7Q::GetHeight() : 0);
}

void ServeSetToolBar(PluginParamBlock& block)
{
    const int32_t request = block.GetInt32(kPbArg1);
    if (gToolBar == nullptr || request < 0 || request > 2)
        return;
    const bool show = request == 2 ? !ToolBarShown() : request == 1;
    // Only for this run: the user's preference stays as it was saved.
    if (gToolBar->KindForFront() == 2)
        gToolBar->SetShowInApplication(show, false);
    else
        gToolBar->SetShowInDesign(show, false);
    if (show)
        gToolBar->UpdateKind();
    else
        gToolBar->Remove();
}

} // namespace

void InstallProgramToolBar()
{
    ApplicationHooks& hooks = TheApplicationHooks();
    hooks.createToolBar = CreateProgramToolBar;
    hooks.buildToolBar = BuildProgramToolBar;
}

void StartToolBar()
{
    InstallProgramToolBar();
    RegisterApiService(kApiGetToolbarState, ServeToolBarState);
    RegisterApiService(kApiSetToolbar, ServeSetToolBar);
    ApplicationHooks& hooks = TheApplicationHooks();
    if (hooks.mainSessionOver != SessionOverWithToolBar) {
        gSessionOverBefore = hooks.mainSessionOver;
        hooks.mainSessionOver = SessionOverWithToolBar;
    }
    GlobalInitHooksInUse().useSmallToolBar = [] {
        if (gToolBar)
            gToolBar->SetShowInApplication(false, false);
    };
    MenuBarServices& menus = TheMenuBarServices();
    menus.toolBarApplicationEvent = ToolBarEvent;
    menus.toolBarMouseDown = ToolBarMouseDown;
    menus.toolBarKey = ToolBarKey;
    menus.toolBarMenuCommand = ToolBarMenuCommand;
    menus.toolBarIdle = ToolBarIdle;
    TheToolBarPlacement().height = PlacementHeight;
    TheToolBarPlacement().window = PlacementWindow;
    SetWindowKindHandler(kToolBarWindowKind, ToolBarKindHandler);
    TheMenuToolBarLink().SetItemIcon = [](int16_t menuId, const std::vector<std::pair<int16_t, int16_t>>& pictures) {
        if (!gToolBar)
            return;
        Handle list = TbHandleNew(int32_t(2 + 4 * pictures.size()));
        if (!list)
            return;
        const int16_t count = int16_t(pictures.size());
        std::memcpy(*list, &count, 2);
        for (size_t i = 0; i < pictures.size(); ++i) {
            std::memcpy(*list + 2 + 4 * i, &pictures[i].first, 2);
            std::memcpy(*list + 4 + 4 * i, &pictures[i].second, 2);
        }
        gToolBar->MenuToolBar().SetItemIcon(menuId, list);
    };
    // The command tips of the menu-derived bar's buttons.
    gCodeHelpServices.ToolBarWindow = [] { return gToolBar ? gToolBar->Window() : nullptr; };
    gCodeHelpServices.ToolBarKind = [] { return gToolBar ? gToolBar->Kind() : int16_t(0); };
    gCodeHelpServices.ToolBarItemsRect = [] {
        return gToolBar && gToolBar->Kind() == 2 ? gToolBar->MenuToolBar().ItemsRect() : TbRect { 0, 0, 0, 0 };
    };
    gCodeHelpServices.ShowToolBarTip = [](TbPoint local) {
        if (gToolBar && gToolBar->Kind() == 2)
            gToolBar->MenuToolBar().ShowTip(local);
    };
    TheMenuToolBarLink().RemoveItem = [](int16_t menuId) {
        if (gToolBar)
            gToolBar->MenuToolBar().RemoveItem(menuId);
    };
}

void StopToolBar()
{
    EndProgramToolBar();
    RegisterApiService(kApiGetToolbarState, nullptr);
    RegisterApiService(kApiSetToolbar, nullptr);
    ApplicationHooks& hooks = TheApplicationHooks();
    if (hooks.createToolBar == CreateProgramToolBar)
        hooks.createToolBar = nullptr;
    if (hooks.buildToolBar == BuildProgramToolBar)
        hooks.buildToolBar = nullptr;
    if (hooks.mainSessionOver == SessionOverWithToolBar)
        hooks.mainSessionOver = gSessionOverBefore;
    gSessionOverBefore = nullptr;
    GlobalInitHooksInUse().useSmallToolBar = nullptr;
    MenuBarServices& menus = TheMenuBarServices();
    if (menus.toolBarApplicationEvent == ToolBarEvent)
        menus.toolBarApplicationEvent = nullptr;
    if (menus.toolBarMouseDown == ToolBarMouseDown)
        menus.toolBarMouseDown = nullptr;
    if (menus.toolBarKey == ToolBarKey)
        menus.toolBarKey = nullptr;
    if (menus.toolBarMenuCommand == ToolBarMenuCommand)
        menus.toolBarMenuCommand = nullptr;
    if (menus.toolBarIdle == ToolBarIdle)
        menus.toolBarIdle = nullptr;
    TheToolBarPlacement() = ToolBarPlacement {};
    SetWindowKindHandler(kToolBarWindowKind, nullptr);
    TheMenuToolBarLink() = MenuToolBarLink {};
    const CodeHelpServices none;
    gCodeHelpServices.ToolBarWindow = none.ToolBarWindow;
    gCodeHelpServices.ToolBarKind = none.ToolBarKind;
    gCodeHelpServices.ToolBarItemsRect = none.ToolBarItemsRect;
    gCodeHelpServices.ShowToolBarTip = none.ShowToolBarTip;
}
