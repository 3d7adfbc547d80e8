// The progress windows of the processes and the services that hand them to the layers
// below (the engine's sorts, searches and index builds).
#include "forms/windows/ProgressWindows.h"

#include "app/ApplicationStart.h"
#include "app/ProcessEvents.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessWindows.h"
#include "app/Scheduler.h"
#include "app/services/ProcessEndServices.h"
#include "app/services/DatabaseServices.h"
#include "engine/records/EngineProcess.h"
#include "engine/services/EngineServices.h"
#include "engine/services/EntryServices.h"
#include "forms/services/FormRuntimeServices.h"
#include "forms/windows/OffscreenDrawing.h"
#include "forms/windows/WindowKinds.h"
#include "framework/services/StorageServices.h"
#include "host/Display.h"
#include "language/commands/SystemServices.h"
#include "language/services/WindowServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "support/resources/ResourceData.h"
#include "support/windows/WindowChores.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

using namespace appearance;

namespace {

// Every bit but bit 8 is set. Bit 8 is the activate event's bit in the classic event mask, so
// Refresh leaves activate events in the queue.
constexpr uint16_t kAllButActivate = 0xFEFF;
constexpr int16_t kFloatingDefinition = 720;
constexpr int16_t kPlainDefinition = 1;
constexpr int16_t kModalDefinition = 5;
constexpr uint8_t kStructureStyle = 255;
constexpr int16_t kSelectorOpen = 16, kSelectorClose = 17, kSelectorUpdate = 18;

// The installed outside procedures, shared by all processes. A null procedure means none, and its
// resource file is then -1. CallOutside uses only the first pair.
struct Outside {
    OutsideProgressProc procedure = nullptr;
    int16_t resourceFile = -1;
    OutsideProgressProc second = nullptr;
    int16_t secondResourceFile = -1;
} gOutside;

// Stop presses not yet asked for, by process.
std::map<int16_t, bool>& StopLatches()
{
    static std::map<int16_t, bool> latches;
    return latches;
}

// The current process's record; the program's own fiber (and a test without
// processes) keeps one of its own.
taskuser& OwnRecord()
{
    static taskuser* own = new taskuser;
    return *own;
}

// Looked up afresh by each operation, because the current process can change at a yield.
// Everything reached through it (window, depth, shown flag) therefore belongs to the process that
// is running now.
taskuser& Rec()
{
    if (taskuser* t = CurrentTaskUser())
        return *t;
    return OwnRecord();
}

// Null while the process has no dial, for instance when progress is not allowed for it; callers
// test for that.
ACadran_Ecran* WindowOf(taskuser& r) { return static_cast<ACadran_Ecran*>(r.progressWindow); }

// The target must hold the length byte and up to 255 characters. A null source gives an empty
// title.
void CopyTitle(StringPtr to, ConstStringPtr from)
{
    const uint8_t n = from ? from[0] : 0;
    to[0] = n;
    if (n)
        std::memcpy(to + 1, from + 1, n);
}

// The interrupt flag that the long operations poll, and the Stop latch.
void Interrupt()
{
    CurrentEngineProcess().interruptFlag = true;
    StopLatches()[CurrentProcessNumber()] = true;
}

// The screen shows what the window now holds.
void FlushScreen()
{
    TbWindowsMarkScreenChanged();
    if (cairo_surface_t* screen = HostDisplayScreenSurface()) {
        TbWindowsComposite(screen);
        HostDisplayPresent();
    }
}

// Calls the outside procedure with its resource file current; false when none.
bool CallOutside(OutsideProgressCall& call)
{
    if (!gOutside.procedure)
        return false;
    // The current resource file is put back even when none was set here, since the procedure may
    // change it itself.
    const int16_t saved = TbResFileGetCurrent();
    if (gOutside.resourceFile > 0)
        TbResFileSetCurrent(gOutside.resourceFile);
    gOutside.procedure(&call);
    TbResFileSetCurrent(saved);
    return true;
}

// True means that a procedure was there and was called. Only the open selector takes a window back
// from the call; for close and update the dial keeps the one it has.
bool CallOutsideSelector(int16_t selector, ACadran_Ecran& dial)
{
    OutsideProgressCall call;
    call.event.what = uint16_t(selector);
    call.title = dial.title;
    call.kind = dial.kind;
    call.window = dial.window;
    call.value = dial.value;
    call.maximum = dial.maximum;
    if (!CallOutside(call))
        return false;
    if (selector == kSelectorOpen)
        dial.window = call.window;
    return true;
}

// An event offered to the outside procedure; one whose `what` it cleared stops.
bool OfferOutside(const TbEventRecord& event, ACadran_Ecran& dial)
{
    OutsideProgressCall call;
    call.event = event;
    call.window = dial.window;
    call.value = dial.value;
    call.maximum = dial.maximum;
    if (!CallOutside(call))
        return false;
    if (call.event.what == 0) {
        Interrupt();
        FlushProcessMouseKeyEvents();
    }
    return true;
}

// Byte 56 of the open structure's preferences record ('PR7Q' 0); 1 without one.
// The program's interface font and size ('INT4' 0 values 0 and 1); font 1 at 12 until
// the start has read them.
void UseInterfaceFont()
{
    int16_t font = 1, size = 12;
    if (Handle fonts = AppFlags().interfaceFonts; fonts && TbHandleGetSize(fonts) >= 4) {
        std::memcpy(&font, *fonts, 2);
        std::memcpy(&size, *fonts + 2, 2);
    }
    TbTextSetFont(font);
    TbTextSetSize(size);
}

uint8_t StructureStyle()
{
    uint8_t prefs[57] = {};
    if (!gDatabaseServices.DatabaseIsOpen() || ReadResourceData("PR7Q"_os, 0, prefs, sizeof prefs, true) != noErr)
        return 1;
    return prefs[56];
}

} // namespace

// --- the dial ---

struct DefaultTitle {
    uint8_t kind;
    int16_t list, item;
};
// Maps a kind to a string list and an item in it: kind 10 reads item 7 of list 39. Kinds 8 and 22
// share one string, and a kind without a row gets an empty title.
constexpr DefaultTitle kDefaultTitles[] = {
    { 6, 58, 1 },   { 7, 25, 5 },   { 8, 25, 6 },    { 22, 25, 6 },  { 10, 39, 7 },  { 12, 144, 1 },
    { 15, 101, 9 }, { 18, 138, 5 }, { 19, 138, 7 },  { 20, 171, 1 }, { 21, 178, 2 }, { 23, 175, 2 },
    { 24, 2000, 5 }, { 25, 25, 20 }, { 27, 25, 21 },
};

void ProgressDefaultTitle(uint8_t kind, StringPtr out)
{
    out[0] = 0;
    for (const DefaultTitle& d : kDefaultTitles)
        if (d.kind == kind) {
            TbStringListGetItem(out, d.list, d.item);
            return;
        }
}

ACadran::ACadran(ConstStringPtr t, uint8_t k, uint8_t f)
    : flags(uint32_t(f) | kProgressDialFlag)
    , kind(k)
{
    // Needs kind to be set already, because a null title is looked up by kind.
    SetTitleOrDefault(t);
}

ACadran::~ACadran()
{
    if (savedTitle)
        TbHandleDispose(savedTitle);
}

// Only null asks for the default title; a Pascal string of length 0 is kept as an empty title.
void ACadran::SetTitleOrDefault(ConstStringPtr t)
{
    if (t)
        CopyTitle(title, t);
    else
        ProgressDefaultTitle(kind, title);
}

void ACadran::Reset(ConstStringPtr t, uint8_t k, uint8_t f)
{
    // The deferred bit comes from the dial's old flags and not from f, so a nested operation can
    // neither start nor cancel the delay. All other bits are taken from the new operation.
    flags = (uint32_t(f) & ~uint32_t(kProgressDeferred)) | (flags & kProgressDeferred) | kProgressDialFlag;
    kind = k;
    value = 0;
    maximum = 0;
    SetTitleOrDefault(t);
}

void ACadran::RestoreTitle()
{
    // With no saved title the current one stays and only the flag is cleared.
    if (savedTitle) {
        CopyTitle(title, reinterpret_cast<ConstStringPtr>(*savedTitle));
        TbHandleDispose(savedTitle);
        savedTitle = nullptr;
    }
    flags &= ~uint32_t(kProgressTitleReplaced);
}

void ACadran::ReplaceTitle(ConstStringPtr t)
{
    if (savedTitle)
        TbHandleDispose(savedTitle);
    // 256 bytes hold any Pascal string with its length byte. If the allocation fails the new title
    // is still shown, but RestoreTitle then has nothing to bring back.
    savedTitle = TbHandleNew(256);
    if (savedTitle)
        CopyTitle(reinterpret_cast<StringPtr>(*savedTitle), title);
    CopyTitle(title, t);
    flags |= kProgressTitleReplaced;
}

// --- the dial on the screen ---

ACadran_Ecran::ACadran_Ecran(ConstStringPtr t, uint8_t k, uint8_t f, uint8_t s)
    : ACadran(t, k, f)
    , style(s == kStructureStyle ? StructureStyle() : s)
    , openedAt(TbTicksGet())
{
    TbStringListGetItem(stopTitle, kStopTitleList, kStopTitleItem);
    // The first update always draws: nothing is on the screen yet.
    lastDrawn = openedAt - interval;
    if (!(flags & kProgressDeferred))
        CreateDisplay();
}

// Must run in the process that opened the dial, because the shown flag and the remembered place
// are in the current process's record.
ACadran_Ecran::~ACadran_Ecran()
{
    taskuser& r = Rec();
    if (r.progressShown) {
        if (outside) {
            // The outside procedure owns the window it made, so it is told to close it and nothing
            // is disposed of here.
            CallOutsideSelector(kSelectorClose, *this);
        } else if (window && TbWindowIsListed(window)) {
            // Read before the window is disposed of. CreateDisplay opens the process's next
            // progress window at this place.
            r.lastProgressPlace = window->bounds;
            HideAndDisposeWindow(window);
            FlushScreen();
        }
        r.progressShown = 0;
    }
    window = nullptr;
}

// Measured from the bottom of the window, with equal margins left and right. In a port 110 high
// the button takes rows 70 to 90. Layout and the click test both use this rectangle, so they
// agree.
TbRect ACadran_Ecran::StopRect() const
{
    const TbRect p = window ? window->port.portRect : TbRect { 0, 0, kProgressHeight, kProgressWidth };
    return TbRect { int16_t(p.bottom - 40), int16_t(p.left + 115), int16_t(p.bottom - 20), int16_t(p.right - 115) };
}

TbRect ACadran_Ecran::BarRect() const
{
    // Style 0 shows a number, so its box grows with the interface font. With ascent 12, descent 3
    // and leading 0 the bottom is 59 + 15 = 74, and Draw takes 5 off that. Other styles have a
    // fixed bar 16 high.
    if (style == 0) {
        PortSetter keep;
        UseInterfaceFont();
        TbFontInfo info {};
        TbFontGetMetrics(&info);
        return TbRect { 35, 5, int16_t(59 + info.ascent + info.descent + info.leading), 315 };
    }
    return TbRect { 35, 10, 51, 310 };
}

// Sets up both items from the flags and the style. It runs when the window is made and again from
// Reset, where the new operation may differ in whether it can be stopped.
void ACadran_Ecran::Layout()
{
    VIStruct& s = stopButton.Record();
    s.drawingClass = kClassPushButton;
    s.kind = 4;
    s.flags = (flags & kProgressNoStop) ? 0 : uint8_t(kVIEnabled | kVIActive);
    s.foreColor = -1;
    s.backColor = -2;
    stopButton.SetTitle(stopTitle);
    stopButton.SetBounds(StopRect());
    VIStruct& b = bar.Record();
    b.drawingClass = style == 0 ? int16_t(kClassRectangle) : int16_t(kClassThermometer);
    b.kind = style == 0 ? 2 : 11;
    b.flags = uint8_t(kVIEnabled | kVIActive);
    b.foreColor = -1;
    b.backColor = -2;
    // The bar keeps a pointer to this dial's own range member, so the dial must stay at its
    // address as long as the bar is used.
    b.range = &range;
    bar.SetBounds(BarRect());
}

void ACadran_Ecran::CreateDisplay()
{
    taskuser& r = Rec();
    if (r.progressSuppressed || r.progressShown)
        return;
    TheFormRuntimeServices().CloseProcessDebugWindow();
    // Set before the window exists, and the test above then turns away a second creation for this
    // process. It goes back to 0 if no window could be made.
    r.progressShown = 1;
    PortSetter keepPort;
    const int16_t keepFile = TbResFileGetCurrent();
    // The structure's resource file is current only while the window is being made; both ways out
    // put the caller's file back.
    if (const int16_t structure = gStorageServices.StructureResFile(); structure > 0)
        TbResFileSetCurrent(structure);
    if (gOutside.procedure) {
        // Stays set for the life of the dial. It tells Refresh and the destructor to go through
        // the procedure, and keeps Reset from laying out items in a window that isn't the dial's
        // own.
        outside = true;
        CallOutsideSelector(kSelectorOpen, *this);
        if (window)
            window->refCon = kProgressReferenceBase;
        TbResFileSetCurrent(keepFile);
        return;
    }
    // The place remembered from the process's last progress window wins. The default place, and
    // with it the bottom-right flag, counts only when that rectangle is empty.
    TbRect place = r.lastProgressPlace;
    if (TbRectIsEmpty(place)) {
        const TbRect usable = GetMainWindowContentRect();
        place = TbRect { 90, 0, 200, kProgressWidth };
        if (flags & kProgressAtBottomRight)
            TbRectOffset(&place, int16_t(usable.right - 330), int16_t(usable.bottom - 190));
        else
            TbRectOffset(&place, int16_t((usable.right - usable.left - kProgressWidth) / 2), 0);
    }
    // Modal over a modal window of the process (or when asked), else floating.
    TbWindow* front = nullptr;
    // Stops at the first visible window that the current process owns. Hidden windows and those of
    // other processes are passed over, so they can't make the dial modal.
    for (TbWindow* w = TbWindowGetFirst(); w && !front; w = w->next) {
        const ProcessWindowEntry* e = GetProcessWindowEntry(w, false);
        if (w->visible && e && e->owner == Sched().current)
            front = w;
    }
    const bool modal = (front && GetProcessWindowKind(front) >= kWindowKindModal) || (flags & kProgressModal);
    static const uint8_t kNoTitle[1] = { 0 };
    if (modal) {
        window = NewAppWindow(place, false, title, false, kModalDefinition, kWindowKindModal, nullptr, -1, false,
                              int32_t(style) + kProgressReferenceBase);
    } else {
        // Over a window in the layer's plain frame the floating window takes that frame.
        const TbWindow* shown = TbWindowGetFront();
        const int16_t definition = shown && shown->layerFrame == 1 ? kPlainDefinition : kFloatingDefinition;
        // Applies to the next window made, so it has to come directly before NewAppWindow. The
        // floating window gets an empty title; the dial draws its title itself.
        SetNextAppWindowFloating(true);
        window = NewAppWindow(place, false, kNoTitle, false, definition, 0, nullptr,
                              (flags & kProgressBehind) ? 0 : -1, false, style);
    }
    TbResFileSetCurrent(keepFile);
    if (!window) {
        r.progressShown = 0;
        return;
    }
    // Layout measures the interface font in the current port, so the new window's port is selected
    // first. keepPort gives the caller's port back on return.
    TbPortSetCurrent(&window->port);
    UseButtonColors();
    Layout();
}

void ACadran_Ecran::Draw()
{
    if (!window)
        return;
    PortSetter keep(&window->port);
    const TbRect all = window->port.portRect;
    // Erasing and redrawing happen offscreen, and EndOffscreenDrawing copies the result over in
    // one transfer. The bracket must be closed on every path, so nothing between the two may
    // return.
    BeginOffscreenDrawing(all);
    TbTextSetMode(1);
    UseInterfaceFont();
    TbClipSetRect(all);
    UseButtonColors();
    TbRectErase(all);
    TbForeColorSetClassic((flags & kProgressTitleReplaced) ? 205 : 33);
    TbPenSetLocation(int16_t((kProgressWidth - TbTextMeasurePascal(title)) / 2), 17);
    TbTextDrawPascal(title);
    TbForeColorSetClassic(33);
    // Worked out from the flags at each draw, so the button follows them even if Layout has not
    // run since they changed.
    stopButton.Record().flags = (flags & kProgressNoStop) ? 0 : uint8_t(kVIEnabled | kVIActive);
    stopButton.Draw();
    if (style == 0) {
        TbRect box = BarRect();
        box.bottom = int16_t(box.bottom - 5);
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbRectErase(box);
        TbRectFrame(box);
        const std::string number = std::to_string(value);
        const int16_t width = TbTextMeasureBytes(number.data(), 0, int16_t(number.size()));
        TbFontInfo info {};
        TbFontGetMetrics(&info);
        // Centres the number in its box. In a box from 5 to 315 a number 40 wide starts at (320 -
        // 40) / 2 = 140. Adding the ascent and taking off the descent centres the glyphs around
        // the baseline vertically.
        TbPenSetLocation(int16_t((box.left + box.right - width) / 2),
                         int16_t((box.top + box.bottom + info.ascent - info.descent) / 2));
        TbTextDrawBytes(number.data(), 0, int16_t(number.size()));
    } else {
        range.minimum = 0;
        // A negative maximum is drawn as 0, so the range never ends below its minimum.
        range.maximum = std::max<int32_t>(maximum, 0);
        range.value = value;
        bar.Record().numericValue = value;
        bar.Draw();
    }
    EndOffscreenDrawing();
}

// Makes a deferred window when its time has come, then draws and handles one event. Without a
// window it only yields. The argument is not used.
void ACadran_Ecran::Refresh(bool)
{
    taskuser& r = Rec();
    if (!r.progressShown && (flags & kProgressDeferred) && !r.progressSuppressed &&
        TbTicksGet() - openedAt > kProgressDeferTicks)
        CreateDisplay();
    if (r.progressShown) {
        // When the outside procedure takes the update, this process neither draws nor reads an
        // event here.
        if (!(outside && CallOutsideSelector(kSelectorUpdate, *this)) && window) {
            PortSetter keep(&window->port);
            if (!window->visible)
                ShowProcessWindow(window);
            const int32_t reference = int32_t(style) + kProgressReferenceBase;
            if (window->refCon != reference)
                window->refCon = reference;
            Draw();
            FlushScreen();
            // One event is taken for each update that is drawn. Updates held back by
            // UpdateProgress don't get here, so a click on Stop waits for the next drawn one.
            TbEventRecord event {};
            if (GetNextProcessEvent(kAllButActivate, &event) == 257)
                HandleEvent(event);
        }
    } else {
        YieldIfSliceOver();
    }
    // Checked whether or not a window is shown, so an operation without a visible dial can be
    // stopped too.
    if (r.interruptRequested)
        Interrupt();
}

// Handles what concerns the dial's own window. Content clicks, keys and updates are offered to the
// outside procedure first, while dragging is always handled here.
void ACadran_Ecran::HandleEvent(TbEventRecord& event)
{
    switch (event.what) {
    case kEventMouseDown: {
        TbWindow* hit = nullptr;
        const int16_t part = TbWindowFindAtPoint(event.where, &hit);
        if (!window || hit != window)
            return; // a click elsewhere is dropped
        if (part == kTbInContent) {
            if (OfferOutside(event, *this))
                return;
            // The click is in screen coordinates and StopRect in the window's own. With the
            // window's top at 90, a click at row 165 becomes row 75, inside a button on rows 70 to
            // 90.
            const TbPoint local { int16_t(event.where.v - window->bounds.top),
                                  int16_t(event.where.h - window->bounds.left) };
            if (!(flags & kProgressNoStop) && TbPointInRect(local, StopRect())) {
                PortSetter keep(&window->port);
                // Tracks the mouse from the press; only a true answer stops the operation. The
                // flush below drops further clicks and keys either way.
                if (TrackInvertedRect(local, StopRect()))
                    Interrupt();
                FlushProcessMouseKeyEvents();
            }
        } else if (part == kTbInDrag) {
            // The distance comes packed, vertical in the high 16 bits and horizontal in the low
            // 16, both signed: 0x0005FFFE moves the window 5 down and 2 left. An aborted drag
            // leaves it where it was.
            const uint32_t moved = TbDragFollowMouse(event.where, TbDesktopRect());
            if (moved != kTbDragAborted)
                TbWindowMove(window, int16_t(window->bounds.left + int16_t(moved & 0xFFFF)),
                             int16_t(window->bounds.top + int16_t(moved >> 16)), false);
        }
        return;
    }
    case kEventKeyDown:
    case kEventAutoKey: OfferOutside(event, *this); return;
    case kEventUpdate:
        if (!window || TbWindowFromId(event.message) != window || OfferOutside(event, *this))
            return;
        // The drawing has to stay between the begin and the end of the window update.
        BeginWindowUpdate(window);
        Draw();
        EndWindowUpdate(window);
        return;
    default: return;
    }
}

void ACadran_Ecran::Reset(ConstStringPtr t, uint8_t k, uint8_t f)
{
    ACadran::Reset(t, k, f);
    if (window && !outside)
        Layout();
}

void ACadran_Ecran::RestoreTitle() { ACadran::RestoreTitle(); }
void ACadran_Ecran::ReplaceTitle(ConstStringPtr t) { ACadran::ReplaceTitle(t); }

// --- the operations ---

void OpenProgress(ConstStringPtr title, uint8_t kind, uint8_t flags, uint8_t style)
{
    // Counts the open operations of all processes; InstallOutsideProgress refuses a change while
    // it is above 0.
    OpenProgressCount() = int16_t(OpenProgressCount() + 1);
    taskuser& r = Rec();
    if (r.progressDepth != 0) {
        if (ACadran_Ecran* w = WindowOf(r))
            w->Reset(title, kind, uint8_t(flags & ~kProgressDeferred));
    } else {
        // A new operation starts without the last one's stop.
        CurrentEngineProcess().interruptFlag = false;
        StopLatches()[CurrentProcessNumber()] = false;
        // The depth below is raised even when no dial is made, so CloseProgress balances either
        // way.
        if (r.progressAllowed)
            r.progressWindow = new ACadran_Ecran(title, kind, flags, style);
    }
    r.progressDepth = int16_t(r.progressDepth + 1);
}

void OpenProgressOfKind(ConstStringPtr title, uint8_t kind)
{
    OpenProgress(title, kind, kind == 1 ? 3 : 0, kStructureStyle);
}

// Stores the values at each call but draws only when enough ticks have passed, so callers may
// report every step. A maximum of -1 keeps the present one, and refreshOnly leaves both values as
// they are.
void UpdateProgress(int32_t value, int32_t maximum, bool refreshOnly)
{
    ACadran_Ecran* w = WindowOf(Rec());
    if (!w) {
        YieldIfSliceOver();
        return;
    }
    const int32_t newMaximum = maximum == -1 ? w->maximum : maximum;
    bool rangeChanged = false;
    if (!refreshOnly) {
        rangeChanged = newMaximum != w->maximum;
        w->value = value;
        w->maximum = newMaximum;
    }
    bool draw = true;
    if (!(w->flags & kProgressEveryUpdate)) {
        const uint32_t now = TbTicksGet();
        // The difference is taken unsigned and then read as signed, so it stays right when the
        // tick counter wraps around. The dial's first update passes because lastDrawn starts one
        // whole interval back.
        if (uint32_t(std::abs(int32_t(now - w->lastDrawn))) < w->interval)
            draw = false;
        else
            w->lastDrawn = now;
    }
    if (draw)
        w->Refresh(rangeChanged);
    // Done for held-back updates too, so a long operation still lets the other processes run.
    YieldIfSliceOver();
}

void UpdateProgress64(uint64_t value, uint64_t maximum, bool refreshOnly)
{
    // Halving both numbers keeps their proportion. A maximum of 2^33 is halved three times to
    // 2^30, and a value of 2^32 becomes 2^29, still one half. A value above a small maximum is cut
    // to INT32_MAX instead.
    while (maximum > uint64_t(INT32_MAX)) {
        value >>= 1;
        maximum >>= 1;
    }
    UpdateProgress(int32_t(std::min<uint64_t>(value, uint64_t(INT32_MAX))), int32_t(maximum), refreshOnly);
}

void CloseProgress()
{
    taskuser& r = Rec();
    r.progressDepth = int16_t(r.progressDepth - 1);
    // Only the outermost close removes the dial: two opens and two closes go through depths 1, 2,
    // 1, 0. A close too many finds a null window and leaves the depth at 0.
    if (r.progressDepth <= 0) {
        delete WindowOf(r);
        r.progressWindow = nullptr;
        r.progressDepth = 0;
    }
    OpenProgressCount() = int16_t(std::max(0, OpenProgressCount() - 1));
}

// Draws at once instead of waiting for the interval, since a message may come long before the next
// update.
void SetProgressTitle(ConstStringPtr title)
{
    if (ACadran_Ecran* w = WindowOf(Rec())) {
        w->ReplaceTitle(title);
        w->Refresh(false);
    }
}

void RestoreProgressTitle()
{
    if (ACadran_Ecran* w = WindowOf(Rec())) {
        w->RestoreTitle();
        w->Refresh(false);
    }
}

ACadran_Ecran* CurrentProgressWindow() { return WindowOf(Rec()); }
int16_t CurrentProgressDepth() { return Rec().progressDepth; }
void SetProgressSuppressed(bool on) { Rec().progressSuppressed = on ? 1 : 0; }

void ShowEveryProgress()
{
    // The processes' records, then the program's own fiber's.
    for (int16_t n = 1; n <= TaskUserCount() + 1; ++n) {
        taskuser* record = n <= TaskUserCount() ? LiveTaskUser(n) : &OwnRecord();
        ACadran_Ecran* dial = record ? WindowOf(*record) : nullptr;
        if (!dial || record->progressSuppressed)
            continue;
        if (!record->progressShown) {
            // Its own process makes the window, at its next update.
            if (dial->flags & kProgressDeferred)
                dial->openedAt = TbTicksGet() - kProgressDeferTicks - 1;
            continue;
        }
        if (dial->window && TbWindowIsListed(dial->window)) {
            if (!dial->window->visible)
                ShowProcessWindow(dial->window);
            BringWindowToFront(dial->window);
        }
    }
}

// Reads and clears in one step, so each press is reported once. The engine's interrupt flag is
// left alone.
bool TakeProgressStop()
{
    bool& latch = StopLatches()[CurrentProcessNumber()];
    const bool pressed = latch;
    latch = false;
    return pressed;
}

// --- outside procedures ---

int16_t InstallOutsideProgress(int32_t kind, OutsideProgressProc procedure, int16_t resourceFile)
{
    if (kind != 1 && kind != 2)
        return -50;
    if (OpenProgressCount() != 0)
        return -3;
    if (kind == 1) {
        gOutside.procedure = procedure;
        gOutside.resourceFile = procedure ? resourceFile : int16_t(-1);
    } else {
        gOutside.second = procedure;
        gOutside.secondResourceFile = procedure ? resourceFile : int16_t(-1);
    }
    return 0;
}

void RemoveOutsideProgress()
{
    // A window the procedure is drawing goes on with no one to draw it; it stays an
    // outside window until its close.
    gOutside.procedure = nullptr;
    gOutside.second = nullptr;
    gOutside.resourceFile = -1;
    gOutside.secondResourceFile = -1;
}

bool OutsideProgressInstalled(int32_t kind) { return kind == 1 ? gOutside.procedure != nullptr : gOutside.second != nullptr; }

void ServeProgressSelector(PluginParamBlock& block)
{
    // A plug-in installs each kind once (a null routine takes it out again); a kind
    // this program does not have is told apart from a bad argument.
    const int32_t kind = block.GetInt32(kPbArg1);
    if (kind != 1 && kind != 2) {
        block.SetInt16(kPbError, -2);
        return;
    }
    // Only a second installation is refused here; a null routine passes through and removes the
    // present one. The plug-in gets -3 for this and also when an operation is open.
    const bool installed = (kind == 1 ? gOutside.procedure : gOutside.second) != nullptr;
    if (installed && block.GetInt32(kPbArg2) != 0) {
        block.SetInt16(kPbError, -3);
        return;
    }
    OutsideProgressProc procedure = nullptr;
    if (block.GetInt32(kPbArg2) != 0) {
        procedure = reinterpret_cast<OutsideProgressProc>(ApiAddressArgument(block, kPbArg2, kSqAddressRoutine));
        if (!procedure)
            return; // the argument's error is in the block
    }
    block.SetInt16(kPbError, InstallOutsideProgress(block.GetInt32(kPbArg1), procedure, block.GetInt16(kPbArg3)));
}

// --- start ---

namespace {

// Text over 255 bytes is cut: 300 characters give length 255 and the first 255.
void PascalOf(const std::string& text, Str255 out)
{
    out[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(out + 1, text.data(), out[0]);
}

void OpenWithText(const std::string& title, uint8_t kind, uint8_t flags)
{
    // An empty text is passed on as null, so the dial shows the default title of its kind and not
    // a blank line.
    if (title.empty()) {
        OpenProgress(nullptr, kind, flags, kStructureStyle);
        return;
    }
    Str255 t;
    PascalOf(title, t);
    OpenProgress(t, kind, flags, kStructureStyle);
}

// Ignores the number it is given and deletes the current process's dial, however deep its opens
// are.
void CloseProcessProgress(int16_t)
{
    taskuser& r = Rec();
    delete WindowOf(r);
    r.progressWindow = nullptr;
}

// The outside procedures come from the database's plug-ins: they go with it.
std::function<void()> gClosingBeforeProgress;

void ClosingWithProgress()
{
    // The procedures are forgotten before the earlier handler runs, so none is called once closing
    // goes on.
    RemoveOutsideProgress();
    if (gClosingBeforeProgress)
        gClosingBeforeProgress();
}

// True only while the closing service holds exactly this function. A handler wrapped in another
// type or installed on top of it answers false.
bool ClosingIsOurs()
{
    auto* closing = gDatabaseServices.StructureClosing.target<void (*)()>();
    return closing != nullptr && *closing == ClosingWithProgress;
}

EngineQueryServices gSavedQueries;
EngineEntryServices gSavedEntry;
std::function<bool()> gSavedStopRequested;

} // namespace

void StartProgressWindows()
{
    gSavedQueries = gEngineQueries;
    gSavedEntry = gEngineEntry;
    gSavedStopRequested = gEngineLater.IndexBuildStopRequested;
    gEngineQueries.OpenProgress = OpenWithText;
    gEngineQueries.UpdateProgress = UpdateProgress;
    gEngineQueries.CloseProgress = CloseProgress;
    gEngineLater.IndexBuildStopRequested = TakeProgressStop;
    gEngineEntry.OpenProgress = [](const std::string& title) { OpenWithText(title, 0, 0); };
    // The engine's entry code learns of a stop from this answer. Taking it clears the latch, so
    // one press stops one operation.
    gEngineEntry.UpdateProgress = [](int32_t position, int32_t range) {
        UpdateProgress(position, range, false);
        return TakeProgressStop();
    };
    gEngineEntry.CloseProgress = CloseProgress;
    gEngineEntry.ProgressMessage = [](const std::string& text) {
        // An empty message brings back the operation's own title.
        if (text.empty()) {
            RestoreProgressTitle();
            return;
        }
        Str255 t;
        PascalOf(text, t);
        SetProgressTitle(t);
    };
    TheProcessEndServices().closeProgress = CloseProcessProgress;
    RegisterApiService(kProgressSelector, ServeProgressSelector);
    gWindowServices.SetProgressSuppressed = SetProgressSuppressed;
    // Without this test a second start would save ClosingWithProgress as its own predecessor, and
    // closing would then call itself without end.
    if (!ClosingIsOurs()) {
        gClosingBeforeProgress = gDatabaseServices.StructureClosing;
        gDatabaseServices.StructureClosing = ClosingWithProgress;
    }
}

void StopProgressWindows()
{
    // If another handler has since been put on top, it is left in place, and the saved predecessor
    // is kept so that the chain still reaches it.
    if (ClosingIsOurs()) {
        gDatabaseServices.StructureClosing = gClosingBeforeProgress;
        gClosingBeforeProgress = nullptr;
    }
    gWindowServices.SetProgressSuppressed = WindowServices {}.SetProgressSuppressed;
    RegisterApiService(kProgressSelector, nullptr);
    TheProcessEndServices().closeProgress = nullptr;
    // Put back one by one and not as whole structures, so changes others made to the remaining
    // services are kept.
    gEngineQueries.OpenProgress = gSavedQueries.OpenProgress;
    gEngineQueries.UpdateProgress = gSavedQueries.UpdateProgress;
    gEngineQueries.CloseProgress = gSavedQueries.CloseProgress;
    gEngineEntry.OpenProgress = gSavedEntry.OpenProgress;
    gEngineEntry.UpdateProgress = gSavedEntry.UpdateProgress;
    gEngineEntry.CloseProgress = gSavedEntry.CloseProgress;
    gEngineEntry.ProgressMessage = gSavedEntry.ProgressMessage;
    if (gSavedStopRequested)
        gEngineLater.IndexBuildStopRequested = gSavedStopRequested;
    gOutside = Outside {};
    StopLatches().clear();
    // The program's own fiber's window goes with the layer.
    if (!CurrentTaskUser())
        CloseProcessProgress(0);
}
