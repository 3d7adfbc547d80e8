/*
 * Arranges tool bars, a status bar and one content frame inside a view, and lets bars be dragged
 * between its four sides and floating windows. Dock, Undock and Float move bars between the
 * per-side lists, and LayoutBars turns list order into positions and band widths, which drawing,
 * drop zones and the dragger then read. A drag runs from DragBar through VToolbarDragger, which
 * picks a zone and a ghost rectangle, to DropBar, which floats or redocks the bar. A floated bar
 * stays in the view, hidden, while a copy in a VToolBarWindow passes notifications back to it.
 * Layout asked for while the view is hidden waits for SetShown, and layout put off by Dock waits
 * for IdleAll.
 */
#include "framework/windows/VDockView.h"

#include "framework/core/VArrayValue.h"
#include "framework/files/VResourceFile.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VDescription.h"
#include "framework/windows/VFocusMgr.h"
#include "framework/windows/VProgress.h"
#include "framework/windows/VStatusBar.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <string>

namespace {

// Given to Dock as both x and y, this appends the bar to its side. If only one of the two has this
// value, both are taken as a real position.
constexpr int32_t kNoPosition = -10000;

// The comparisons are strict, so frames that merely touch do not overlap: one at x 0 with width
// 100 and one at x 100 are apart. LayoutBars relies on this when it pushes a bar flush against
// another.
bool Intersect(const VFrame& a, const VFrame& b)
{
    return a.GetX() < b.GetX() + b.GetWidth() && b.GetX() < a.GetX() + a.GetWidth() &&
        a.GetY() < b.GetY() + b.GetHeight() && b.GetY() < a.GetY() + a.GetHeight();
}

// The right and bottom edges are outside, and a rectangle with zero or negative size contains no
// point. A side zone squeezed to nothing by the top and bottom bands can therefore never be hit.
bool Contains(const VRect& r, const VPoint& p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

} // namespace

// One shared instance, built on the first call. CustomiseBars changes nothing until its run member
// has been set.
ToolbarsDialogServices& TheToolbarsDialogServices()
{
    static ToolbarsDialogServices services;
    return services;
}

// ---- VFloaterTask

void VFloaterTask::Run()
{
    while (!fQuit) {
        IdleIfDue();
        ForwardMessages(nullptr);
        if (!EngineYield())
            break;
    }
    // Written last, because the view's destructor waits for the task to end and then deletes it.
    // Nothing in Run may touch the object after this.
    fEnded = true;
}

// ---- VDockView

VDockView::VDockView(VFrame* parent, const VRect* rect) : VView(parent, rect) { }

VDockView::~VDockView()
{
    // Outstanding notifications are delivered while the bars still exist, except window-closing
    // ones, which are dropped. fQueue is null before the first delivery, so a handler that reaches
    // NotificationQueue finds nothing to do.
    if (fQueue != nullptr) {
        std::vector<Deferred> queue;
        queue.swap(*fQueue);
        delete fQueue;
        fQueue = nullptr;
        for (const Deferred& d : queue)
            if (d.code != kNotifyWindowClosing)
                NotifyParent(d.sender, d.code, d.data);
    }
    // The bars are children: they go with the view; their floating windows first.
    for (VToolBar* bar : std::vector<VToolBar*>(fFloating))
        if (VToolBarWindow* w = bar->GetFloatingWindow()) {
            // The bar's link is cut before the window is deleted, so the window's destructor no
            // longer finds itself as the bar's floating window.
            bar->SetFloatingWindow(nullptr);
            w->ForgetSource();
            delete w;
        }
    // Bars are detached and the lists emptied before DeleteChildren, so no list is left holding a
    // deleted bar.
    for (auto* list : { &fTop, &fBottom, &fLeft, &fRight, &fFloating })
        for (VToolBar* bar : *list)
            bar->SetDockView(nullptr);
    fTop.clear();
    fBottom.clear();
    fLeft.clear();
    fRight.clear();
    fFloating.clear();
    // Undock takes the menu bar out of the lists but leaves fMenuBar set, so the loop above may
    // have missed it.
    if (fMenuBar != nullptr)
        fMenuBar->SetDockView(nullptr);
    fStatusBar = nullptr;
    fContent = nullptr;
    DeleteChildren();
    if (fFloaterTask != nullptr) {
        // Run leaves its loop only when its own process gets time, hence the yielding here. A task
        // without a process skips the wait and is deleted at once.
        fFloaterTask->Quit();
        while (fFloaterTask->GetProcess() != 0 && !fFloaterTask->HasEnded())
            if (!EngineYield())
                break;
        // A process that never ran to its end still holds the task: it is left.
        if (fFloaterTask->GetProcess() == 0 || fFloaterTask->HasEnded())
            delete fFloaterTask;
        fFloaterTask = nullptr;
    }
}

VFrame* VDockView::CreateCustomItem(VToolBar*, VPainter*, VResourceFile*, OSType, int16_t) { return nullptr; }

// Delivers what was queued, from Idle and on each change of visibility. The queue is swapped out
// first, so entries added by a handler stay for the next call and do not disturb the loop. While
// fBusy is set everything stays queued.
void VDockView::NotificationQueue()
{
    if (fQueue == nullptr || fBusy)
        return;
    std::vector<Deferred> queue;
    queue.swap(*fQueue);
    for (const Deferred& d : queue)
        NotifyParent(d.sender, d.code, d.data);
}

// A side value outside the four docked ones selects the floating list.
std::vector<VToolBar*>& VDockView::ListOf(uint8_t side)
{
    switch (side) {
    case kSideLeft: return fLeft;
    case kSideTop: return fTop;
    case kSideRight: return fRight;
    case kSideBottom: return fBottom;
    default: return fFloating;
    }
}

// ListOf only picks a member and changes nothing, so the cast lets both forms share one switch.
const std::vector<VToolBar*>& VDockView::Bars(uint8_t side) const
{
    return const_cast<VDockView*>(this)->ListOf(side);
}

bool VDockView::HasGrowBox() const
{
    VWindow* w = GetWindow();
    return w != nullptr && w->HasGrowBox();
}

void VDockView::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    // The base call does not redraw, because the bars are still in their old places; the caller's
    // redraw mode is applied after the layout.
    VView::SetSize(width, height, kInvalNone);
    // LayoutBars positions tool bars but never sizes them, so stretched ones must be resized first
    // for it to read their new heights.
    for (auto* list : { &fTop, &fBottom })
        for (VToolBar* bar : *list)
            if (bar->IsStretched())
                bar->SetSize(0, 0, kInvalNone);
    LayoutBars();
    if (redraw != kInvalNone)
        Invalidate(redraw);
}

void VDockView::SetShown(bool shown)
{
    // Read before the base call, which changes the flag. Setting the same state again delivers
    // nothing and lays out nothing.
    const bool changed = shown != IsShownFlag();
    VView::SetShown(shown);
    if (!changed)
        return;
    NotificationQueue();
    if (shown && fLayoutDeferred) {
        // Cleared before the call, since LayoutBars sets it again if the view still counts as
        // hidden.
        fLayoutDeferred = false;
        LayoutBars();
    }
}

bool VDockView::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    if (code == kBarCodeCustomise) {
        CustomiseBars();
        return true;
    }
    return VView::Notify(sender, code, data);
}

void VDockView::Idle(int32_t) { NotificationQueue(); }

// Carries out the layout that Dock put off, so docking several bars without relayout costs a
// single pass here.
void VDockView::IdleAll(int32_t arg)
{
    VView::IdleAll(arg);
    if (fLayoutPending)
        LayoutBars();
}

// The resource holds three words, for the menu bar, the status bar and the number of tool bars,
// followed by one word per tool bar. A menu or status number of 0 means there is none. False is
// returned before anything is created.
bool VDockView::LoadBars(VPainter* painter, VResourceFile* file, int16_t id)
{
    const std::vector<uint8_t> d = ReadControlDescription(file, "XDOK"_os, id, 6);
    if (d.empty())
        return false;
    // The count is taken as unsigned, so a word of 0xFFFF means 65535 and fails the length test
    // instead of passing as -1. Three bars need 6 + 3 * 2 = 12 bytes.
    const int32_t n = uint16_t(DescriptionWord(&d[4]));
    if (d.size() < 6 + size_t(n) * 2)
        return false;
    fLayoutNumber = id;
    const int16_t menu = DescriptionWord(&d[0]);
    const int16_t status = DescriptionWord(&d[2]);
    // A menu tool bar only for a number whose 'XMBA' is there.
    ToolBarResource menuBar;
    if (menu != 0 && ReadToolBarResource(file, menu, true, menuBar))
        fMenuBar = new VMenuToolBar(this, painter, file, menu);
    if (status != 0)
        new VStatusBar(this, painter, file, status);
    for (int32_t i = 0; i < n; ++i)
        new VToolBar(this, painter, file, DescriptionWord(&d[6 + size_t(i) * 2]));
    LayoutBars();
    return true;
}

// Searches every list, so the caller need not know where the bar is, and a bar in none of them
// does no harm. The others keep their order, which LayoutBars depends on.
void VDockView::RemoveFromLists(VToolBar* bar)
{
    for (auto* list : { &fTop, &fBottom, &fLeft, &fRight, &fFloating })
        list->erase(std::remove(list->begin(), list->end(), bar), list->end());
}

// Puts a bar on a side, or floats it. It leaves its old list first, so it is never listed twice.
// With relayout false the positions stay provisional until the next LayoutBars.
void VDockView::Dock(VToolBar* bar, uint8_t side, int32_t x, int32_t y, bool relayout)
{
    if (bar == nullptr)
        return;
    bar->SetDockView(this);
    RemoveFromLists(bar);
    if (side == kSideFloating) {
        // A bar that already has its window is only listed again; its position arguments are
        // ignored. Float adds to the list itself.
        if (bar->GetFloatingWindow() == nullptr)
            Float(bar, x, y);
        else
            fFloating.push_back(bar);
        return;
    }
    if (bar->GetSide() != side)
        bar->SetSide(side);
    // Must follow SetSide and come before the search below, which uses the bar's width and height
    // for the right and bottom sides.
    bar->SetSize(0, 0, kInvalNone);
    std::vector<VToolBar*>& list = ListOf(side);
    if (x == kNoPosition && y == kNoPosition) {
        bar->SetPosition(0, 0, kInvalNone);
        list.push_back(bar);
    } else {
        bar->SetPosition(x, y, kInvalNone);
        // Lists run from the outer edge inwards, and the new bar goes before the first one lying
        // further in. On the left, x 20 lands between bars at 0 and 40. Right and bottom compare
        // far edges, so the rightmost or lowest bar comes first. On a tie the new bar goes after
        // the existing one.
        auto beyond = [&](const VToolBar* other) {
            switch (side) {
            case kSideLeft: return other->GetX() > x;
            case kSideTop: return other->GetY() > y;
            case kSideRight: return other->GetX() + other->GetWidth() < x + bar->GetWidth();
            default: return other->GetY() + other->GetHeight() < y + bar->GetHeight();
            }
        };
        list.insert(std::find_if(list.begin(), list.end(), beyond), bar);
    }
    if (relayout)
        LayoutBars();
    else
        fLayoutPending = true;
}

// Takes the bar off its side or out of its floating window, without deleting it or changing its
// side value. DropBar reads that value afterwards to learn whether the bar was floating.
void VDockView::Undock(VToolBar* bar, bool relayout)
{
    if (bar == nullptr)
        return;
    if (bar->GetParent() == this && !IsClosing())
        InvalidateRect(bar->GetX(), bar->GetY(), bar->GetWidth(), bar->GetHeight(), kInvalDeferred);
    if (VToolBarWindow* w = bar->GetFloatingWindow()) {
        bar->SetFloatingWindow(nullptr);
        w->ForgetSource();
        delete w;
    }
    if (bar == fMenuBar && bar->GetSide() == kSideFloating) {
        // The menu bar stays the view's menu bar wherever it is docked.
    }
    RemoveFromLists(bar);
    if (relayout)
        LayoutBars();
}

// Only compares the pointer and never uses the bar. No layout is done, so the bands keep their old
// sizes until the next one.
void VDockView::ForgetBar(VToolBar* bar)
{
    RemoveFromLists(bar);
    if (bar == fMenuBar)
        fMenuBar = nullptr;
}

// Hides the docked bar and shows a copy of it in a window of its own. The original remains the
// view's bar and is what the floating list holds. A bar that already has a window is left alone.
void VDockView::Float(VToolBar* bar, int32_t x, int32_t y)
{
    if (bar == nullptr || bar->GetFloatingWindow() != nullptr)
        return;
    // One task serves all floating windows and is started by the first of them.
    if (fFloaterTask == nullptr) {
        fFloaterTask = new VFloaterTask();
        fFloaterTask->StartWithStack(VFloaterTask::kStackSize);
    }
    RemoveFromLists(bar);
    // Records where the bar was docked, as its position is about to be overwritten. A bar whose
    // side is already floating keeps the place recorded earlier.
    if (bar->GetSide() != kSideFloating)
        bar->SetDockedPlace(bar->GetSide(), bar->GetX(), bar->GetY());
    // The docked place is read before SetSide and written back after it, so it survives the change
    // of side and the bar can return there.
    const uint8_t previous = bar->GetPreviousSide();
    int32_t dx, dy;
    bar->GetDockedPosition(&dx, &dy);
    bar->SetSide(kSideFloating);
    bar->SetDockedPlace(previous, dx, dy);
    bar->SetPosition(x, y, kInvalNone);

    auto* window = new VToolBarWindow(bar);
    // The floating copy's controls take part in the focus of the bar's window.
    VFocusMgr* shared = nullptr;
    if (VWindow* owner = bar->GetWindow())
        owner->Notify(bar, kNotifyGetFocusMgr, reinterpret_cast<intptr_t>(&shared));
    if (shared != nullptr)
        window->SetFocusMgr(shared);
    VToolBar* copy = bar->IsMenuToolBar()
        ? static_cast<VToolBar*>(new VMenuToolBar(window, nullptr, static_cast<const VMenuToolBar&>(*bar), bar->GetOwnerTask()))
        : new VToolBar(window, nullptr, *bar, bar->GetOwnerTask());
    window->SetCopy(copy);
    copy->SetGripShown(false);
    copy->SetSide(kSideFloating);
    int32_t w, h;
    copy->FloatingShape(&w, &h);
    window->SetSize(w, h, kInvalNone);
    copy->SetPosition(0, 0, kInvalNone);
    copy->SetSize(w, h, kInvalNone);
    if (VString* title = copy->GetText())
        window->SetText(*title);
    window->SetPosition(x, y, kInvalNone);
    copy->ArrangeItems();
    copy->VView::SetShown(true);
    if (fFloaterTask != nullptr && fFloaterTask->GetProcess() != 0)
        fFloaterTask->AttachWindow(window);
    // Hidden through VView's own method; GetShownSetting still decides just below whether the
    // window appears.
    bar->VView::SetShown(false);
    bar->SetFloatingWindow(window);
    window->SetShown(bar->GetShownSetting());
    fFloating.push_back(bar);
    LayoutBars();
}

// Each zone is the side's present band widened by the thickness the dragged bar would have there.
// In a 600 by 400 view with a top band of 30 and a bar 25 high, the top zone is 55 high. The order
// left, top, right, bottom is fixed: the dragger uses index + 1 as the side number. Zones may
// overlap at the corners.
std::vector<VRect> VDockView::DropZones(const VToolBar& bar) const
{
    const int32_t width = GetWidth(), height = GetHeight();
    const int32_t vw = bar.VerticalWidth(), hh = bar.HorizontalHeight();
    const int32_t middle = height - fBottomBand - fTopBand;
    return {
        VRect(0, fTopBand, vw + fLeftBand, middle),
        VRect(0, 0, width, fTopBand + hh),
        VRect(width - fRightBand - vw, fTopBand, vw + fRightBand, middle),
        VRect(0, height - fBottomBand - hh, width, fBottomBand + hh),
    };
}

void VDockView::DragBar(VToolBar* bar, const VPoint& point)
{
    if (bar == nullptr)
        return;
    VClic start;
    start.x = point.x;
    start.y = point.y;
    VToolbarDragger dragger(this, bar, start);
    dragger.Track();
    VPoint drop;
    dragger.GetDropPoint(drop);
    int32_t ox, oy;
    GetScreenOrigin(&ox, &oy);
    VRect ghost = dragger.Ghost();
    VPoint at(ghost.x, ghost.y);
    // The ghost is kept in the view's coordinates, but a floating window is placed on the screen,
    // so the view's origin is added for that case only.
    if (dragger.Zone() == kSideFloating) {
        at.x += ox;
        at.y += oy;
    }
    DropBar(bar, dragger.Zone(), at);
}

// Applies the result of a drag. The point is a screen position for floating and a view position
// for a docked side. Dropping an already floating bar outside the zones changes nothing.
void VDockView::DropBar(VToolBar* bar, uint8_t side, VPoint at)
{
    if (bar == nullptr)
        return;
    if (side == kSideFloating) {
        if (bar->GetSide() == kSideFloating)
            return;
        int32_t fw, fh;
        bar->FloatingShape(&fw, &fh);
        // These limits serve only when the view has no window.
        int32_t right = 1024, bottom = 768;
        if (VWindow* window = GetWindow()) {
            right = window->GetX() + window->GetWidth();
            bottom = window->GetY() + window->GetHeight();
        }
        const bool flag = false; // the gateway's window flag: no gateway window here
        if (at.x < 0)
            at.x = 5;
        if (at.y < 0)
            at.y = flag ? 74 : 28;
        // With a right edge of 800 and a bar 200 wide, x 900 becomes 600, while x 790 is kept
        // because only the left edge is tested.
        if (at.x > right)
            at.x = right - fw;
        if (at.y > bottom)
            at.y = bottom - fh + (flag ? 28 : 14);
        Float(bar, at.x, at.y);
        return;
    }
    // The ghost is the bar's bounds outset by 2.
    const int32_t x = at.x + 2, y = at.y + 2;
    // A drag that ends where it began stops here: a bar at x 10 has its ghost at 8, and 8 + 2 is
    // 10 again.
    if (side == bar->GetSide() && x == bar->GetX() && y == bar->GetY())
        return;
    // No layout yet, since Dock does one at the end.
    Undock(bar, false);
    // Undoes the hiding done by Float. The side still reads as floating because Undock leaves it
    // alone.
    if (bar->GetSide() == kSideFloating)
        bar->VView::SetShown(bar->GetShownSetting());
    Dock(bar, side, x, y, true);
}

// Finds listed bars only, so one taken out by Undock is not found even if it still exists. If
// numbers repeat, the first in this list order wins.
VToolBar* VDockView::FindBar(int16_t number) const
{
    for (auto* list : { &fTop, &fBottom, &fLeft, &fRight, &fFloating })
        for (VToolBar* bar : *list)
            if (bar->ResourceNumber() == number)
                return bar;
    return nullptr;
}

// Counts hidden bars too, and the status bar if there is one; Draw subtracts the latter again.
int32_t VDockView::BarCount() const
{
    return int32_t(fTop.size() + fBottom.size() + fLeft.size() + fRight.size() + fFloating.size()) +
        (fStatusBar != nullptr ? 1 : 0);
}

// The view owns the status bar and deletes the one it replaces; null just removes it. The member
// is cleared before Close, so a layout triggered while closing does not use the old bar.
void VDockView::SetStatusBar(VStatusBar* bar)
{
    if (fStatusBar != nullptr && fStatusBar != bar) {
        VStatusBar* old = fStatusBar;
        fStatusBar = nullptr;
        old->Close();
        delete old;
    }
    fStatusBar = bar;
    LayoutBars();
}

// Follows the same ownership rule as SetStatusBar. A frame with another parent is moved under this
// view, and passing the present frame only lays out again.
void VDockView::SetContentFrame(VFrame* frame)
{
    if (fContent != nullptr && fContent != frame) {
        VFrame* old = fContent;
        fContent = nullptr;
        old->Close();
        delete old;
    }
    fContent = frame;
    if (frame != nullptr && frame->GetParent() != this)
        frame->SetParent(this);
    LayoutBars();
}

// Places the status bar, then top, bottom, left and right bars, and gives the content what
// remains. The order matters: bottom bars sit on the status bar, and side bars are held between
// the top and bottom bands found before them. Within a side, earlier bars keep their place and
// later ones give way. Hidden bars take no room.
void VDockView::LayoutBars()
{
    if (!IsShownFlag()) {
        fLayoutDeferred = true;
        return;
    }
    const int32_t width = GetWidth(), height = GetHeight();
    const bool grow = HasGrowBox();
    fStatusHeight = fTopBand = fBottomBand = fLeftBand = fRightBand = 0;
    std::vector<VFrame*> placed;
    if (fStatusBar != nullptr && fStatusBar->IsShown()) {
        fStatusBar->SetPositionAndSize(0, height - fStatusBar->GetHeight(), width, fStatusBar->GetHeight(), kInvalNone);
        fStatusHeight = fStatusBar->GetHeight();
    }
    fBottomBand = fStatusHeight;
    auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); };
    // Keeps a bar's left edge at least 30 inside the right edge of the view: at width 200 the
    // limit is 170. Views narrower than 31 put it at 0.
    const int32_t maxX = width < 31 ? 0 : width - 30;

    // Pushes a bar off each earlier shown bar it overlaps, until none does.
    auto settle = [&](VToolBar* bar, const std::vector<VToolBar*>& earlier, auto push) {
        // The limit ends the search even when pushing a bar off one neighbour keeps landing it on
        // another.
        for (int guard = 0; guard < 64; ++guard) {
            bool moved = false;
            for (VToolBar* other : earlier)
                if (Intersect(*bar, *other)) {
                    push(bar, other);
                    moved = true;
                }
            if (!moved)
                break;
        }
    };

    std::vector<VToolBar*> done;
    for (VToolBar* bar : fTop) {
        if (!bar->IsShown())
            continue;
        // Starts at the lowest row used so far, so a later bar never climbs above an earlier one.
        int32_t y = 0;
        for (VToolBar* e : done)
            y = std::max(y, e->GetY());
        bar->VView::SetPosition(bar->IsStretched() ? 0 : clamp(bar->GetX(), 0, maxX), y, kInvalNone);
        // A small overlap shifts the bar sideways, a larger one starts a new row. Against a bar
        // spanning 0 to 100, a bar at x 90 overlaps by 10 and moves to 101, while one at x 50 goes
        // below.
        settle(bar, done, [](VToolBar* b, VToolBar* o) {
            if (o->GetX() + o->GetWidth() - b->GetX() < 16)
                b->VView::SetPosition(o->GetX() + o->GetWidth() + 1, b->GetY(), kInvalNone);
            else
                b->VView::SetPosition(b->GetX(), o->GetY() + o->GetHeight(), kInvalNone);
        });
        fTopBand = std::max(fTopBand, bar->GetY() + bar->GetHeight());
        done.push_back(bar);
        placed.push_back(bar);
    }
    done.clear();
    for (VToolBar* bar : fBottom) {
        if (!bar->IsShown())
            continue;
        int32_t x = bar->IsStretched() ? 0 : bar->GetX();
        // Ends the bar 17 short of the right edge to clear the grow box: at width 500, a bar 100
        // wide gets x 383 at most. The result may be negative, so the clamp comes after it.
        if (grow)
            x = std::min(x, width - 17 - bar->GetWidth());
        x = bar->IsStretched() ? 0 : clamp(x, 0, maxX);
        bar->VView::SetPosition(x, height - bar->GetHeight() - fStatusHeight, kInvalNone);
        settle(bar, done, [](VToolBar* b, VToolBar* o) {
            if (o->GetX() + o->GetWidth() - b->GetX() < 16)
                b->VView::SetPosition(o->GetX() + o->GetWidth() + 1, b->GetY(), kInvalNone);
            else
                b->VView::SetPosition(b->GetX(), o->GetY() - b->GetHeight(), kInvalNone);
        });
        // Measured from the bottom edge of the view, so the status bar is included: a status bar
        // of 20 and a bar of 25 give a band of 45.
        fBottomBand = std::max(fBottomBand, height - bar->GetY());
        done.push_back(bar);
        placed.push_back(bar);
    }
    const int32_t maxY = height - fBottomBand - 30;
    done.clear();
    for (VToolBar* bar : fLeft) {
        if (!bar->IsShown())
            continue;
        int32_t x = 0;
        for (VToolBar* e : done)
            x = std::max(x, e->GetX());
        // The top band is applied last and wins when space is short: height 100 with a bottom band
        // of 30 gives maxY 10, yet a top band of 60 puts the bar at 60.
        bar->VView::SetPosition(x, std::max(fTopBand, std::min(bar->GetY(), maxY)), kInvalNone);
        // The rule used for the top, turned round: a small overlap moves the bar down its column,
        // a larger one starts a new column further in.
        settle(bar, done, [](VToolBar* b, VToolBar* o) {
            if (o->GetY() + o->GetHeight() - b->GetY() < 16)
                b->VView::SetPosition(b->GetX(), o->GetY() + o->GetHeight() + 1, kInvalNone);
            else
                b->VView::SetPosition(o->GetX() + o->GetWidth(), b->GetY(), kInvalNone);
        });
        fLeftBand = std::max(fLeftBand, bar->GetX() + bar->GetWidth());
        done.push_back(bar);
        placed.push_back(bar);
    }
    done.clear();
    for (VToolBar* bar : fRight) {
        if (!bar->IsShown())
            continue;
        int32_t y = bar->GetY();
        // The grow box is avoided here only when nothing lies along the bottom edge. At height
        // 400, a bar 100 high then gets y 283 at most.
        if (grow && fBottomBand == 0)
            y = std::min(y, height - 17 - bar->GetHeight());
        bar->VView::SetPosition(width - bar->GetWidth(), std::max(fTopBand, std::min(y, maxY)), kInvalNone);
        settle(bar, done, [](VToolBar* b, VToolBar* o) {
            if (o->GetY() + o->GetHeight() - b->GetY() < 16)
                b->VView::SetPosition(b->GetX(), o->GetY() + o->GetHeight() + 1, kInvalNone);
            else
                b->VView::SetPosition(o->GetX() - b->GetWidth(), b->GetY(), kInvalNone);
        });
        fRightBand = std::max(fRightBand, width - bar->GetX());
        done.push_back(bar);
        placed.push_back(bar);
    }
    if (grow) {
        if (fBottomBand > 0)
            fBottomBand = std::max(fBottomBand, 0);
    }
    // Bars lie above the content: left, right, top, bottom, then the status bar.
    std::vector<VFrame*> order;
    for (auto* list : { &fLeft, &fRight, &fTop, &fBottom })
        for (VToolBar* bar : *list)
            if (bar->IsShown())
                order.push_back(bar);
    if (fStatusBar != nullptr && fStatusBar->IsShown())
        order.push_back(fStatusBar);
    // Taking a frame out and adding it again is what changes its place among the children, so the
    // sequence of order becomes the stacking.
    for (VFrame* f : order) {
        VView::RemoveChild(f);
        VView::AddChild(f);
    }
    if (fContent != nullptr) {
        const VRect old(fContent->GetX() - 2, fContent->GetY() - 2, fContent->GetWidth() + 4, fContent->GetHeight() + 4);
        // The floor of 0 matters in a small view: width 100 with bands of 60 and 50 would
        // otherwise give -10.
        fContent->SetPositionAndSize(fLeftBand, fTopBand, std::max(0, width - fLeftBand - fRightBand),
            std::max(0, height - fTopBand - fBottomBand), kInvalNone);
        InvalidateRect(old.x, old.y, old.width, old.height, kInvalDeferred);
    }
    fLayoutPending = false;
    Invalidate(kInvalDeferred);
}

// Uses the bands from the last LayoutBars, so it must not run on changed lists before a new layout
// if the edges are to match the bars.
void VDockView::Draw(VPainter& painter)
{
    painter.DrawThemeElement(0, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
    painter.DrawThemeElement(17, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
    if (BarCount() - (fStatusBar != nullptr ? 1 : 0) > 0)
        painter.DrawThemeElement(4, 0, fLeftBand, fTopBand, GetWidth() - fLeftBand - fRightBand,
            GetHeight() - fTopBand - fBottomBand, nullptr, nullptr);
    // The dividing line is needed only when tool bars sit on the status bar. It straddles their
    // border, covering 379 to 381 at height 400 with a status bar of 20, and its ends fall outside
    // the view.
    if (fBottomBand > fStatusHeight && fStatusHeight > 0)
        painter.DrawThemeElement(1, 0, -2, GetHeight() - fStatusHeight - 1, GetWidth() + 4, 2, nullptr, nullptr);
}

// Offers the customisable bars in a dialog and applies the choice. bars, names and shown run in
// parallel, so run must leave shown at its length and order. If run is unset or returns false,
// nothing changes and the parent is not told.
void VDockView::CustomiseBars()
{
    std::vector<VToolBar*> bars;
    for (auto* list : { &fTop, &fLeft, &fRight, &fBottom, &fFloating })
        for (VToolBar* bar : *list)
            if (bar->IsCustomisable())
                bars.push_back(bar);
    std::vector<uint8_t> shown;
    std::vector<std::u16string> names;
    for (VToolBar* bar : bars) {
        std::u16string name;
        VString* title = bar->GetText();
        if (title != nullptr && title->GetLength() > 0) {
            char buffer[256];
            title->ToCString(buffer, sizeof buffer, kCharSetAnsi);
            // The cast to uint8_t keeps bytes above 127 positive: 0xE9 becomes 0x00E9, not 0xFFE9.
            for (const char* p = buffer; *p; ++p)
                name.push_back(char16_t(uint8_t(*p)));
        } else {
            for (char c : std::to_string(bar->ResourceNumber()))
                name.push_back(char16_t(c));
        }
        names.push_back(name);
        shown.push_back(bar->GetShownSetting() ? 1 : 0);
    }
    ToolbarsDialogServices& services = TheToolbarsDialogServices();
    if (!services.run || !services.run(shown, names))
        return;
    for (size_t i = 0; i < bars.size(); ++i)
        bars[i]->SetShown(shown[i] != 0);
    LayoutBars();
    NotifyParent(this, kNotifyBarsChanged, 0);
}

void VDockView::SaveSettings(VResourceFile* file)
{
    for (auto* list : { &fTop, &fBottom, &fLeft, &fRight, &fFloating })
        for (VToolBar* bar : *list)
            bar->SaveSettings(file);
    if (fMenuBar != nullptr && std::find(fTop.begin(), fTop.end(), fMenuBar) == fTop.end())
        fMenuBar->SaveSettings(file);
    if (fStatusBar != nullptr)
        fStatusBar->SaveSettings(file);
}

// ---- VToolBarWindow

VToolBarWindow::VToolBarWindow(VToolBar* source) : VWindow(static_cast<VObject*>(nullptr), 6, false, false, true), fSource(source) { }

// The bar's link is cleared only if it still points here, so a newer window is not disconnected by
// the end of an old one.
VToolBarWindow::~VToolBarWindow()
{
    if (fSource != nullptr && fSource->GetFloatingWindow() == this)
        fSource->SetFloatingWindow(nullptr);
    Close();
}

// Sends the copy's notifications to the original bar, so its usual handling applies while
// floating. Codes from 1 upwards go there, except 209, along with the four named ones. The rest,
// and everything once there is no source, stay with the window.
bool VToolBarWindow::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    const bool passed = (code >= 1 && code != 209) || code == kNotifyFocusTaken || code == kNotifyFocusLost ||
        code == kNotifyDragFromGrip || code == kNotifyWindowClosing;
    if (passed && fSource != nullptr)
        return fSource->DeliverFromFloatingWindow(sender, code, data);
    return VWindow::Notify(sender, code, data);
}

bool VToolBarWindow::DispatchClick(VClic& click)
{
    // Called on VWindow directly, so this code does not pass through the forwarding above. It is
    // sent before the click itself is handled.
    VWindow::Notify(this, kNotifyFloatingClick, 0);
    return VWindow::DispatchClick(click);
}

// ---- VToolbarDragger

VToolbarDragger::VToolbarDragger(VDockView* dock, VToolBar* bar, const VClic& mouseDown)
    : VDragger(bar, mouseDown), fDock(dock), fBar(bar)
{
    int32_t fw, fh;
    bar->FloatingShape(&fw, &fh);
    fFloatShape = VRect(0, 0, fw, fh + 14);
    // Docked shapes are cut to the room between the bands, so the ghost of a long bar does not
    // exceed the space for content.
    fHorizontalShape = VRect(0, 0,
        std::min(bar->HorizontalWidth(), dock->GetWidth() - dock->LeftBand() - dock->RightBand()),
        bar->HorizontalHeight());
    fVerticalShape = VRect(0, 0, bar->VerticalWidth(),
        std::min(bar->VerticalHeight(), dock->GetHeight() - dock->BottomBand() - dock->TopBand()));
    // Computed once, so the zones stay fixed for the whole drag.
    fZones = dock->DropZones(*bar);
    fGhost = VRect(bar->GetX() - 2, bar->GetY() - 2, bar->GetWidth() + 4, bar->GetHeight() + 4);
    fZone = bar->GetSide();
    SetBoundsMode(kDragBoundsScreen);
}

// Returns 0 for floating or the side number 1 to 4. The current zone is kept while the point is
// inside it, so the ghost does not flip where two zones overlap at a corner. Otherwise the first
// match wins. The ghost is resized only when the zone changes.
uint8_t VToolbarDragger::ZoneAt(const VPoint& point)
{
    uint8_t zone = 0;
    if (fZone >= 1 && fZone <= 4 && Contains(fZones[fZone - 1], point))
        zone = fZone;
    else
        for (size_t i = 0; i < fZones.size(); ++i)
            if (Contains(fZones[i], point)) {
                zone = uint8_t(i + 1);
                break;
            }
    if (zone != fZone) {
        fZone = zone;
        // A zone wider than it is high takes the horizontal shape: 600 by 55 does, 40 by 350 takes
        // the vertical one.
        const VRect& shape = zone == 0 ? fFloatShape
            : fZones[zone - 1].width > fZones[zone - 1].height ? fHorizontalShape
                                                               : fVerticalShape;
        fGhost.width = shape.width;
        fGhost.height = shape.height;
    }
    return zone;
}

void VToolbarDragger::Follow()
{
    VPoint mouse;
    GetMousePoint(mouse, kDragCoordsScreen);
    int32_t ox, oy;
    fDock->GetScreenOrigin(&ox, &oy);
    VPoint start;
    GetStartPoint(start, kDragCoordsScreen);
    // The mouse is read in screen coordinates, but the zones are relative to the view.
    const VPoint local(mouse.x - ox, mouse.y - oy);
    ZoneAt(local);
    int32_t dx, dy;
    GetDragOffset(&dx, &dy);
    // The offset is added to the bar's unchanged position, not to the last ghost, so errors cannot
    // build up during the drag.
    fGhost.x = fBar->GetX() - 2 + dx;
    fGhost.y = fBar->GetY() - 2 + dy;
}

void VToolbarDragger::BeginDrag(VPainter& painter, int32_t&)
{
    SetDragCursor(9001);
    SetEndCursor(0);
    DrawFeedback(painter, false);
}

void VToolbarDragger::DragMoved(VPainter& painter, VFrame*, VFrame*, int32_t, int32_t, int32_t&)
{
    // The old outline must be removed before Follow changes the ghost or zone: XOR erases only if
    // the same rectangle is drawn with the same line width.
    DrawFeedback(painter, true);
    Follow();
    DrawFeedback(painter, false);
}

void VToolbarDragger::EndDrag(VPainter& painter, VFrame*, int32_t&)
{
    DrawFeedback(painter, true);
    // Brings zone and ghost up to the release point, since DragBar reads both after tracking. The
    // outline is not drawn again.
    Follow();
}

void VToolbarDragger::DrawFeedback(VPainter& painter, bool hide)
{
    // Hiding works only when the outline is drawn, and drawing only when it is not. A repeated
    // call would otherwise invert the outline and leave traces.
    if (hide != fDrawn)
        return;
    fDrawn = !hide;
    int32_t ox, oy;
    fDock->GetScreenOrigin(&ox, &oy);
    const int16_t mode = painter.SetPenMode(2);
    painter.SetLineSize(fZone == 0 ? 4.0 : 1.0);
    painter.FrameRectXor(fGhost.x + ox, fGhost.y + oy, fGhost.width, fGhost.height);
    painter.SetPenMode(mode);
}
