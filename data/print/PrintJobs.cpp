// Print jobs, the progress window and the preview (see PrintJobs.h).
#include "data/print/PrintJobs.h"

#include "data/print/PrinterOwnership.h"
#include "plugins/gateway/PluginApi.h"

#include "app/ProcessGlobals.h"
#include "app/GlobalInit.h"
#include "app/ProgramEntry.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "engine/database/VDial7Q.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "host/Display.h"
#include "host/Printing.h"
#include "framework/core/VEngine.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "app/ProcessEvents.h"
#include "toolbox/Windows.h"
#include "toolbox/Memory.h"
#include "toolbox/Print.h"
#include "toolbox/Resources.h"
#include "toolbox/PrintRecord.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The one job state that the producer's calls, the idle routine, the preview dialog and the hook
// share. Page numbers in it count from 1, so page n lies at index n - 1 of the recorded pages.
PrintJobState gJob;
// Rectangles are written top, left, bottom, right: this one is 600 high and 800 wide.
TbRect gMainRect { 0, 0, 600, 800 };
bool gPreviewChoice = true;
constexpr int16_t kOptionClippingMode = 155;
// The clipping mode found when a job opens its progress; FinishPrinting and AbortPrintJobFor put
// it back.
int16_t gClipModeAtStart = 3;
// A depth and not a flag, because these calls nest: BeginPrintJob holds one level while
// OpenPrintDocument and OpenPrintPage add their own.
int32_t gInsideManager = 0;

constexpr int32_t kPageListStep = 128;

PrintHookRoutine gHook = nullptr;
PrintHookRecord gHookRecord;

// Counts its scope as being inside the print manager; the destructor gives the level back on early
// returns too, so PrintingBusy cannot stay true after one.
struct ManagerCall {
    ManagerCall() { ++gInsideManager; }
    ~ManagerCall() { --gInsideManager; }
};

bool PrinterMode() { return !gJob.previewMode; }
// A preview has no use without its window, so the setting that drops the progress counts for the
// printer alone.
bool NoProgress() { return PrinterMode() && ThePrintApplicationSettings().noProgress; }

TbRect PageOfRecord()
{
    TbRect r;
    GetPrintablePageRect(CurrentPrintRecord(), &r);
    return r;
}

int16_t Width(const TbRect& r) { return int16_t(r.right - r.left); }
int16_t Height(const TbRect& r) { return int16_t(r.bottom - r.top); }

// Keeps the record's own idle routine in savedIdle and puts UpdatePrintProgress in its place. It
// must be paired with RemoveIdle: a second install in a row would save our own routine as the one
// to restore.
void InstallIdle()
{
    Handle record = CurrentPrintRecord();
    if (record == nullptr)
        return;
    gJob.savedIdle = PrintRecordGet32(*record, kPrintIdleProc);
    uint32_t idle = 0;
    PrintIdleProcTo32(UpdatePrintProgress, &idle);
    PrintRecordSet32(*record, kPrintIdleProc, idle);
}

void RemoveIdle()
{
    Handle record = CurrentPrintRecord();
    if (record != nullptr)
        PrintRecordSet32(*record, kPrintIdleProc, gJob.savedIdle);
}

// A purged page is still a handle that must be freed, so the test is on the handle and not on the
// data behind it.
void DisposePreviewPages()
{
    for (Handle h : gJob.pages)
        if (h != nullptr)
            TbHandleDispose(h);
    gJob.pages.clear();
}

// Clears each pointer after freeing what it named, so a second call, as when StopPrintJobs follows
// a finished job, finds nothing to free.
void CloseDialog()
{
    delete gJob.dialog;
    gJob.dialog = nullptr;
    if (gJob.progress != nullptr) {
        TbControlDispose(gJob.stop); // the window's end would free it too
        gJob.stop = nullptr;
        TbWindowHide(gJob.progress);
        TbWindowDispose(gJob.progress);
        gJob.progress = nullptr;
    }
}

// The progress window's page area, left of its Stop button.
TbRect ProgressArea()
{
    const TbRect& p = gJob.progress->port.portRect;
    // The 55 on the right hold the Stop button, which runs from 50 to 5 short of the edge, and a
    // gap of 5 before it.
    return TbRect { int16_t(p.top + 5), int16_t(p.left + 5), int16_t(p.bottom - 5), int16_t(p.right - 55) };
}

// The screen shows what the windows now hold: the producer does not return to an
// event loop.
void ShowScreenNow()
{
    TbWindowsMarkScreenChanged();
    if (cairo_surface_t* screen = HostDisplayScreenSurface()) {
        TbWindowsComposite(screen);
        HostDisplayPresent();
    }
}

// The page area: the page fitted into it, white, framed, and the band of what is
// printed of it from its top down, in the printing ink.
void DrawProgressBand()
{
    // A preview, a hook and a job without progress have no progress window, and callers do not
    // check for it first.
    if (gJob.progress == nullptr)
        return;
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&gJob.progress->port);
    const TbRect area = ProgressArea();
    const TbRect page = PageOfRecord();
    // At least 1, as these sizes are divided by below and an empty record gives an empty page.
    const int32_t pw = std::max<int16_t>(Width(page), 1), ph = std::max<int16_t>(Height(page), 1);
    const int32_t aw = std::max<int16_t>(Width(area), 1), ah = std::max<int16_t>(Height(area), 1);
    // Fits by width first, then by height if that is too tall. A page 500 wide and 1000 high in an
    // area of 145 by 190 gets h = 290, which exceeds 190, so h = 190 and w = 95; it then starts 25
    // from the area's left.
    int32_t w = aw, h = aw * ph / pw;
    if (h > ah) {
        h = ah;
        w = ah * pw / ph;
    }
    const int16_t left = int16_t(area.left + (aw - w) / 2), top = int16_t(area.top + (ah - h) / 2);
    TbRect sheet { top, left, int16_t(top + h), int16_t(left + w) };
    TbRectErase(area);
    TbRectFrame(sheet);
    // Keeps the band inside the frame line just drawn.
    TbRectInset(&sheet, 1, 1);
    if (gJob.band > 0 && sheet.bottom > sheet.top) {
        // The band is counted in the page's units and scaled to the sheet's rows: 500 of a page
        // 1000 high on a sheet of 188 rows paints 94. The division rounds down, so a band at 995
        // gives 187 and is raised to the full 188.
        int32_t down = int32_t(gJob.band) * Height(sheet) / ph;
        if (down >= Height(sheet) - 1)
            down = Height(sheet); // the last row too
        TbRect band = sheet;
        // A position above the page's top or below its foot must not paint outside the sheet.
        band.bottom = int16_t(sheet.top + std::clamp<int32_t>(down, 0, Height(sheet)));
        TbRectPaint(band);
    }
    TbControlDraw(gJob.stop);
    TbPortSetCurrent(saved);
    ShowScreenNow();
}

// Sets up the window, its Stop button and an empty band. When the window cannot be made the job
// goes on without one, since the drawing and event routines test for it.
void OpenProgressWindow()
{
    // The toolbox takes strings that start with their length, here 8 letters; the byte must change
    // with the text.
    uint8_t title[] = "\x08Printing";
    // Shown without taking the front: what prints may read its records through the
    // front window.
    gJob.progress = TbWindowNew(gJob.windowRect, title, true, false, false, 0, false);
    if (gJob.progress == nullptr)
        return;
    const TbRect& p = gJob.progress->port.portRect;
    // A button 45 wide and 20 high in the bottom right corner, clear of ProgressArea.
    const TbRect button { int16_t(p.bottom - 29), int16_t(p.right - 50), int16_t(p.bottom - 9), int16_t(p.right - 5) };
    uint8_t stop[] = "\x04Stop";
    gJob.stop = TbControlNew(gJob.progress, button, stop, true, 0, 0, 1, kTbPushButton, 0);
    gJob.band = 0;
    DrawProgressBand();
}

// The pending presses: one in the progress window goes to its Stop button (pressed and
// let go on it, it stops the job); the presses before it, elsewhere while the pages
// print, are taken and go nowhere, so that none of them hides Stop.
void TakeProgressEvent()
{
    TbWindow* window = gJob.progress;
    if (window == nullptr || gJob.stop == nullptr)
        return;
    // The host's input comes in first.
    if (TbEventSource source = TbEventsGetSource())
        source(0);
    // The process's own queue, else the layer's, not yet handed to a process.
    constexpr uint16_t kMask = 1u << kEventMouseDown;
    TbEventRecord event {};
    bool inWindow = false;
    // The limit keeps a long run of presses from holding up the page; what is left waits for the
    // next call.
    for (int taken = 0; taken < 256 && !inWindow; ++taken) {
        event = TbEventRecord {};
        // The press is first looked at without being taken, in the process's queue and then in the
        // layer's. Which one had it is remembered, because it must be removed from that same queue
        // below.
        const bool fromLayer = !ProcessEventAvailable(kMask, &event) && TbEventFetch(kMask, &event, false);
        if (event.what != kEventMouseDown)
            return;
        TbWindow* hit = nullptr;
        inWindow = TbWindowFindAtPoint(event.where, &hit) == kTbInContent && hit == window;
        if (fromLayer)
            TbEventFetch(kMask, &event, true);
        else
            GetNextProcessEvent(kMask, &event);
    }
    if (!inWindow)
        return;
    TbPort* saved = TbPortCurrent();
    // Finding and tracking a control work in the window's own coordinates, so its port is made
    // current before the point is converted.
    TbPortSetCurrent(&window->port);
    TbPoint local = event.where;
    TbPortGlobalToLocal(&local);
    TbControl* control = nullptr;
    // A press counts when it begins on Stop and tracking ends on a part of it; letting go outside
    // leaves the job running.
    const bool pressed = TbControlFindAtPoint(window, local, &control) != kTbPartNone && control == gJob.stop
        && TbControlTrack(control, local, kTbNoAction) != kTbPartNone;
    TbPortSetCurrent(saved);
    ShowScreenNow();
    if (pressed) {
        // The flag ends the preview loop and makes the next BeginPrintJob refuse a page; the error
        // tells the code that looks at the print manager.
        gJob.abort = true;
        SetPrintAbortError();
    }
}

// A 'HOOK' 2 in the program's own resource files.
bool HookResourceInUse()
{
    // The search changes the current resource file, so the caller's is noted here and put back
    // whether or not the resource is found.
    const int16_t saved = TbResFileGetCurrent();
    bool found = false;
    for (const int16_t ref : ProgramResourceFileRefs()) {
        TbResFileSetCurrent(ref);
        if (TbResourceGetFromCurrentFile(MakeOSType('H', 'O', 'O', 'K'), 2) != nullptr) {
            found = true;
            break;
        }
    }
    TbResFileSetCurrent(saved);
    return found;
}

// Goes back to the port that was current when the progress opened, provided it is still open;
// otherwise the current port stays as it is.
void MainPortCurrent()
{
    if (gJob.mainPort != nullptr && gJob.mainPort->isOpen)
        TbPortSetCurrent(gJob.mainPort);
}

// Moves the page's origin for the offsets and the page and clips to the port.
void PlacePrintingPort(TbPort* port)
{
    // The origin and the clip are set without naming a port, so this one has to be current first.
    // It is still current on return.
    TbPortSetCurrent(port);
    const PrintApplicationSettings& s = ThePrintApplicationSettings();
    TbRect page;
    GetPageRectWithMargins(&page, CurrentPrintRecord());
    TbPortSetOrigin(int16_t(s.horizontalOffset + page.left), int16_t(s.verticalOffset + page.top));
    TbClipSetRect(port->portRect);
}

// Where the producer draws the open page: the document's port, or the page's
// recording with printing methods 2 and 3.
TbPort* PagePort(TbPort* document)
{
    return gJob.pageRecorder != nullptr ? TbPageRecorderPort(gJob.pageRecorder) : document;
}

// The preview's dialog: each object the user acts on is one round.
class PreviewDialog : public VDial7Q {
public:
    PreviewDialog() : VDial7Q(nullptr, "Print_Preview") { }
    bool IsAcceptingObject(const std::string&) const override { return false; }
    void OnObjectEvent(const std::string& object, int16_t) override { fLast = object; }
    std::string fLast;
};


// The number an object's name ends in (0 without one).
int ObjectNumber(const std::string& name)
{
    // Walks back over the digits at the end: "b12" stops at index 1 and gives 12, while "vPict"
    // has none and gives 0. Digits elsewhere in the name do not count.
    size_t at = name.size();
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9')
        --at;
    return at == name.size() ? 0 : std::atoi(name.c_str() + at);
}

// Null when no page is shown yet, and also when the number stands one past the last recorded page,
// as ChangePreviewPage may leave it.
Handle ShownPage()
{
    if (gJob.pageNumber < 1 || size_t(gJob.pageNumber) > gJob.pages.size())
        return nullptr;
    return gJob.pages[size_t(gJob.pageNumber) - 1];
}

// Purging frees a page's data and leaves its handle, so both levels are tested: the handle may be
// there while what it points to is null.
bool PageInMemory(Handle h) { return h != nullptr && *h != nullptr; }

// Prints the page the preview shows, as a document of its own.
void PrintShownPage()
{
    Handle page = ShownPage();
    if (!PageInMemory(page)) {
        // Its picture was purged: nothing is drawn in its place.
        PrintLastError() = kTbPrintDeviceError;
        return;
    }
    ManagerCall inside;
    // The idle routine is taken out while this inner document prints, so the record does not call
    // UpdatePrintProgress for a page the user is already looking at. InstallIdle below puts it
    // back on the success and the failure path alike.
    RemoveIdle();
    TbPort* saved = TbPortCurrent();
    ApplyPrintDocumentName();
    TbPrintExtensionRequest(7);
    TbPort* port = TbPrintDocOpen(CurrentPrintRecord());
    PrintLastError() = TbPrintErrorGet();
    if (port != nullptr) {
        TbPrintPageOpen(port);
        // The page is closed just when it was opened without an error; the document is closed in
        // both cases.
        if (TbPrintErrorGet() == 0) {
            PlacePrintingPort(port);
            TbRect frame = TbPageFrame(page);
            // Moves the page's top left corner to 0, 0: a frame at left 18 and top 18 is shifted
            // by -18 both ways.
            TbRectOffset(&frame, int16_t(-frame.left), int16_t(-frame.top));
            TbPageDraw(page, frame);
            TbPrintPageClose(port);
        }
        TbPrintDocClose(port);
        PrintLastError() = TbPrintErrorGet();
        Handle record = CurrentPrintRecord();
        // With a document loop of 1 in the record the closed document goes on to TbPrintSpoolFile,
        // which is why this comes after the close.
        if (record != nullptr && (*record)[kPrintDocumentLoop] == 1)
            TbPrintSpoolFile(record);
    }
    // A failed print ends the whole preview, as RunPreview stops on the abort flag.
    if (PrintLastError() != 0)
        gJob.abort = true;
    else
        ++gJob.printedShownPages;
    TbPortSetCurrent(saved);
    InstallIdle();
}

// Takes over a finished page, which becomes the one shown. The page before it may now be purged,
// so a long preview does not have to stay in memory; the newest page stays locked in.
void AddPreviewPage(Handle page)
{
    // Grows the list by 128 entries at a time: the 129th page raises the capacity from 128 to at
    // least 256.
    if (gJob.pages.size() == gJob.pages.capacity())
        gJob.pages.reserve(gJob.pages.size() + kPageListStep);
    gJob.pages.push_back(page);
    gJob.pageNumber = int16_t(gJob.pages.size());
    if (gJob.pageNumber > 1) {
        // The page before page n is at index n - 2: with page 3 new at index 2, this is index 1.
        Handle before = gJob.pages[size_t(gJob.pageNumber) - 2];
        if (before != nullptr)
            TbHandleSetPurgeable(before);
    }
}

} // namespace

PrintJobState& ThePrintJob() { return gJob; }
TbRect& PrintMainWindowRect() { return gMainRect; }
bool& PrintJobPreviewChoice() { return gPreviewChoice; }
// The same layer option serves both routines; the second argument says whether it is read or
// written.
int16_t PrintClippingMode() { return int16_t(TbLayerOption(kOptionClippingMode, false)); }
void SetPrintClippingMode(int16_t mode) { TbLayerOption(kOptionClippingMode, true, mode); }
int16_t PrintingMethod() { return ProgramEntry().debug.printingMethod; }
// True during a call into the print manager, the inner calls included.
bool PrintingBusy() { return gInsideManager > 0; }

// Starts from the main window less its margins and shrinks to the page plus 20 in height and 41 in
// width, the strips OpenPrintProgress leaves around the preview's page area. With a main window of
// 600 by 800 the start is 550 high and 785 wide; a page 540 wide and 720 high keeps the height and
// cuts the width to 581.
TbRect PreviewWindowRect(const TbRect& main, int16_t pageWidth, int16_t pageHeight)
{
    TbRect r { int16_t(main.top + 45), int16_t(main.left + 5), int16_t(main.bottom - 5), int16_t(main.right - 10) };
    if (Height(r) > pageHeight + 20)
        r.bottom = int16_t(r.top + pageHeight + 20);
    if (Width(r) > pageWidth + 41)
        r.right = int16_t(r.left + pageWidth + 41);
    return r;
}

// Gives the window the page's proportions, its longer side at most 200. A page 500 wide and 1000
// high gives a height of 200 and a width of 190 * 500 / 1000 + 55 = 150; turned sideways it gives
// a width of 200 and a height of 145 * 500 / 1000 + 10 = 82.
TbRect ProgressWindowRect(const TbRect& main, int16_t pageWidth, int16_t pageHeight)
{
    TbRect r { int16_t(main.top + 45), int16_t(main.left + 5), int16_t(main.bottom - 5), int16_t(main.right - 10) };
    // An empty page has no proportions and would divide by zero below, so the full rectangle is
    // used.
    if (pageWidth <= 0 || pageHeight <= 0)
        return r;
    if (pageWidth > pageHeight) {
        const int16_t width = std::min<int16_t>(Width(r), 200);
        r.right = int16_t(r.left + width);
        r.bottom = int16_t(r.top + int32_t(width - 55) * pageHeight / pageWidth + 10);
    } else {
        const int16_t height = std::min<int16_t>(Height(r), 200);
        r.bottom = int16_t(r.top + height);
        r.right = int16_t(r.left + int32_t(height - 10) * pageWidth / pageHeight + 55);
    }
    return r;
}

// Works out where the page is drawn in gJob.area, so it must run again whenever the area or the
// zoom changes.
void ComputePreviewRect()
{
    const TbRect page = PageOfRecord();
    const TbRect& area = gJob.area;
    if (Width(page) <= Width(area) && Height(page) <= Height(area)) {
        // The whole page fits: it is shown at full size.
        gJob.zoomed = true;
        gJob.pageRect = TbRect { area.top, area.left, int16_t(area.top + Height(page)), int16_t(area.left + Width(page)) };
        return;
    }
    if (gJob.zoomed) {
        // When zoomed, the scrolled part is worked out by ZoomedViewOfArea; this rectangle merely
        // names the area.
        gJob.pageRect = area;
        return;
    }
    TbRect inner = area;
    TbRectInset(&inner, 4, 4);
    const int64_t pw = std::max<int16_t>(Width(page), 1), ph = std::max<int16_t>(Height(page), 1);
    const int64_t aw = std::max<int16_t>(Width(inner), 1), ah = std::max<int16_t>(Height(inner), 1);
    // 16.16 quotients of width by height decide which side limits.
    const int64_t pageRatio = (pw << 16) / ph, areaRatio = (aw << 16) / ah;
    int16_t w, h;
    // The relatively wider page is limited by the width, the other by the height. A page of 540 by
    // 720 in an inner area of 292 by 292 has the ratio 0.75 against 1, so h = 292 and w = 292 *
    // 540 / 720 = 219.
    if (pageRatio > areaRatio) {
        w = int16_t(aw);
        h = int16_t(aw * ph / pw);
    } else {
        h = int16_t(ah);
        w = int16_t(ah * pw / ph);
    }
    const int16_t left = int16_t(inner.left + (aw - w) / 2), top = int16_t(inner.top + (ah - h) / 2);
    gJob.pageRect = TbRect { top, left, int16_t(top + h), int16_t(left + w) };
}

// The button back is enabled just when the page before is still in memory, since a purged page
// cannot be shown again.
void UpdatePreviewButtons()
{
    if (gJob.dialog == nullptr)
        return;
    const int16_t before = int16_t(gJob.pageNumber - 1);
    const bool previous = before >= 1 && size_t(before) <= gJob.pages.size() && PageInMemory(gJob.pages[size_t(before) - 1]);
    gJob.dialog->EnableObject("b3", previous);
    gJob.dialog->SetLong("vPage", gJob.pageNumber);
}

// Moves by delta and undoes the step when there is no page to show. The one exception is a step
// past the last recorded page, which is left standing: it ends RunPreview's loop and lets the
// producer draw the next page.
void ChangePreviewPage(int16_t delta)
{
    gJob.pageNumber = int16_t(gJob.pageNumber + delta);
    if (gJob.pageNumber < 1) {
        gJob.pageNumber = int16_t(gJob.pageNumber - delta);
        return;
    }
    if (size_t(gJob.pageNumber) > gJob.pages.size())
        return; // past the last recorded page: the producer makes the next one
    Handle page = gJob.pages[size_t(gJob.pageNumber) - 1];
    // This page was purged in the meantime, so the page shown before stays.
    if (!PageInMemory(page)) {
        gJob.pageNumber = int16_t(gJob.pageNumber - delta);
        return;
    }
    // Locked in before the redraw, so its data cannot be purged while it is drawn and shown.
    TbHandleSetNotPurgeable(page);
    if (gJob.dialog != nullptr)
        gJob.dialog->Redraw("vPict");
    if (gJob.pageNumber > 1) {
        // Page n - 1 may be purged again. Stepping from page 3 back to 2 locks page 2 and releases
        // page 1, while page 3 stays in memory for the way forward.
        Handle before = gJob.pages[size_t(gJob.pageNumber) - 2];
        if (before != nullptr && *before != nullptr)
            TbHandleSetPurgeable(before);
    }
}

namespace {

constexpr int16_t kPreviewBar = 16;  // the scroll bars' thickness
constexpr int16_t kPreviewStep = 16; // an arrow's step, and the travel past the area's edge
constexpr uint16_t kShiftKey = 0x0200;

// The zoomed page: the part of the area it is seen in, the bars beside it and how far
// it scrolls. Without bars when the page fits.
struct ZoomedView {
    TbRect view, vBar, hBar;
    // The furthest the page can be shifted left and up. The scroll offsets are zero or negative
    // and run from -maxH and -maxV to 0.
    int16_t maxH = 0, maxV = 0;
    bool bars = false;
};

// Computed anew at each use from the current area, so nothing has to be kept in step when the form
// moves or resizes it.
ZoomedView ZoomedViewOfArea()
{
    const TbRect page = PageOfRecord();
    const TbRect& a = gJob.area;
    ZoomedView z;
    z.view = a;
    // One side that does not fit brings both bars; the bar of a side that does fit has nothing to
    // scroll and is shown inactive.
    z.bars = gJob.zoomed && (Width(page) > Width(a) || Height(page) > Height(a));
    if (z.bars) {
        // An area narrower or lower than a bar gives an empty view and not a reversed one.
        z.view.right = int16_t(std::max<int>(a.left, a.right - kPreviewBar));
        z.view.bottom = int16_t(std::max<int>(a.top, a.bottom - kPreviewBar));
        z.vBar = TbRect { a.top, z.view.right, z.view.bottom, a.right };
        z.hBar = TbRect { z.view.bottom, a.left, a.bottom, z.view.right };
    }
    // A page of 540 by 720 in an area 400 wide and 300 high has a view of 384 by 284, so maxH =
    // 156 and maxV = 436.
    z.maxH = int16_t(std::max(0, Width(page) - Width(z.view)));
    z.maxV = int16_t(std::max(0, Height(page) - Height(z.view)));
    return z;
}

// Pulls offsets kept from a larger page or a smaller view back into range, and tells whether that
// changed them.
bool ClampScroll(const ZoomedView& z)
{
    const int16_t h = std::clamp<int16_t>(gJob.scrollH, int16_t(-z.maxH), 0);
    const int16_t v = std::clamp<int16_t>(gJob.scrollV, int16_t(-z.maxV), 0);
    const bool changed = h != gJob.scrollH || v != gJob.scrollV;
    gJob.scrollH = h;
    gJob.scrollV = v;
    return changed;
}

// A window holds its port inside itself, so the port is matched by address. Null when the current
// port is not a window's.
TbWindow* WindowOfCurrentPort()
{
    TbPort* port = TbPortCurrent();
    for (TbWindow* w = TbWindowGetFirst(); w != nullptr; w = w->next)
        if (&w->port == port)
            return w;
    return nullptr;
}

// A scroll bar of the zoomed page, in the current port's window while it lives.
class PreviewBar {
public:
    PreviewBar(const ZoomedView& z, bool vertical)
    {
        const int32_t max = vertical ? z.maxV : z.maxH;
        // The bar counts from 0 up and the offsets from 0 down: scrollV of -100 is a bar value of
        // 100.
        const int32_t value = vertical ? -gJob.scrollV : -gJob.scrollH;
        fBar = TbControlNew(nullptr, vertical ? z.vBar : z.hBar, nullptr, true, value, 0, max, kTbScrollBar,
            vertical ? 1 : 0);
        if (fBar != nullptr) {
            fBar->viewSize = vertical ? Height(z.view) : Width(z.view);
            // 255 shows the bar inactive when there is nothing to scroll.
            fBar->hilite = max > 0 ? 0 : 255;
            fBar->window = WindowOfCurrentPort();
        }
    }
    ~PreviewBar()
    {
        if (fBar == nullptr)
            return;
        fBar->window = nullptr; // it was never the window's own
        TbControlDispose(fBar);
    }
    // A copy would free the same control twice.
    PreviewBar(const PreviewBar&) = delete;
    PreviewBar& operator=(const PreviewBar&) = delete;
    TbControl* Get() const { return fBar; }
    void Draw() const
    {
        if (fBar == nullptr)
            return;
        // With no window behind the port, as when drawing elsewhere, the control is drawn straight
        // into the current port.
        if (fBar->window != nullptr)
            TbControlDraw(fBar);
        else
            TbControlDrawInPort(fBar, TbPortCurrent());
    }

private:
    TbControl* fBar = nullptr;
};

// The zoomed page in its view, shifted by the scroll offsets; the bars when asked.
void DrawZoomedPage(bool withBars)
{
    Handle page = ShownPage();
    if (!PageInMemory(page))
        return;
    const ZoomedView z = ZoomedViewOfArea();
    // The view may have changed since the last scroll, so the offsets are brought into range
    // before they place the page.
    ClampScroll(z);
    TbScopedRegion saved;
    TbClipGetRegion(saved);
    TbRect clip = z.view;
    // Drawing is held to the part of the view that the caller's clip lets through; the caller's
    // clip is put back before the bars are drawn.
    TbRectIntersect(clip, saved->bounds, &clip);
    TbClipSetRect(clip);
    TbRectErase(z.view);
    TbRect frame = TbPageFrame(page);
    // With offsets of 0 the page's top left corner meets the view's; scrollV of -100 lifts the
    // page by 100.
    TbRectOffset(&frame, int16_t(z.view.left - frame.left + gJob.scrollH), int16_t(z.view.top - frame.top + gJob.scrollV));
    TbPageDraw(page, frame);
    TbClipSetRegion(saved);
    if (withBars && z.bars) {
        // The square where the two bars meet belongs to neither of them and would keep old pixels.
        TbRect corner { z.view.bottom, z.view.right, gJob.area.bottom, gJob.area.right };
        TbRectErase(corner);
        PreviewBar(z, true).Draw();
        PreviewBar(z, false).Draw();
    }
}

// Scrolls by a step; true when the page moved (it is drawn again, bars and all).
bool ScrollZoomedPage(int32_t dh, int32_t dv)
{
    const ZoomedView z = ZoomedViewOfArea();
    const int16_t h = gJob.scrollH, v = gJob.scrollV;
    // Positive steps go right and down the page, which lowers the offset. The sum is made in 32
    // bits and clamped before it is narrowed, so a step of -32768 cannot wrap round.
    gJob.scrollH = int16_t(std::clamp<int32_t>(gJob.scrollH - dh, -z.maxH, 0));
    gJob.scrollV = int16_t(std::clamp<int32_t>(gJob.scrollV - dv, -z.maxV, 0));
    if (h == gJob.scrollH && v == gJob.scrollV)
        return false;
    DrawZoomedPage(true);
    return true;
}

// Called while an arrow or a page part of the bar is held.
void PreviewBarAction(TbControl* bar, int16_t part)
{
    // PreviewBar gives the vertical bar the reference 1 and the other 0.
    const bool vertical = bar->refCon == 1;
    const ZoomedView z = ZoomedViewOfArea();
    // A page step leaves 16 of the old view in sight, 268 for a view of 284, and is at least one
    // arrow step in a tiny view.
    const int32_t page = std::max<int32_t>(kPreviewStep, (vertical ? Height(z.view) : Width(z.view)) - kPreviewStep);
    const int32_t step = part == kTbPartUpArrow ? -kPreviewStep
        : part == kTbPartDownArrow            ? kPreviewStep
        : part == kTbPartPageUp               ? -page
        : part == kTbPartPageDown             ? page
                                              : 0;
    // The value is set and then read back, so the offset follows what the control accepted at its
    // ends.
    TbControlSetValue(bar, TbControlGetValue(bar) + step);
    (vertical ? gJob.scrollV : gJob.scrollH) = int16_t(-TbControlGetValue(bar));
    // The bars are left out, because the one being tracked is on screen already.
    DrawZoomedPage(false);
}

// A press on the zoomed page: on a bar the bar is followed; on the page the page
// follows the mouse while the button is held, 16 more for a mouse past the area's edge.
void PressOnZoomedPage(TbPoint point)
{
    const ZoomedView z = ZoomedViewOfArea();
    if (!z.bars)
        return;
    for (bool vertical : { true, false }) {
        if (!TbPointInRect(point, vertical ? z.vBar : z.hBar))
            continue;
        // The bar has to exist for the whole press, as tracking works on it; the scroll offset is
        // taken from it once more when the button is let go.
        PreviewBar bar(z, vertical);
        if (bar.Get() == nullptr || bar.Get()->window == nullptr)
            return;
        TbControlTrack(bar.Get(), point, PreviewBarAction);
        (vertical ? gJob.scrollV : gJob.scrollH) = int16_t(-TbControlGetValue(bar.Get()));
        DrawZoomedPage(true);
        return;
    }
    if (!TbPointInRect(point, z.view))
        return;
    const int16_t startH = gJob.scrollH, startV = gJob.scrollV;
    auto beyond = [](int16_t at, int16_t low, int16_t high) -> int16_t {
        // The right and bottom edges already count as outside, as they do for the rectangle
        // itself.
        return at < low ? int16_t(-kPreviewStep) : at >= high ? kPreviewStep : int16_t(0);
    };
    int16_t extraH = 0, extraV = 0;
    // Places the page from where the press began and not from the last round, so rounding and
    // clamping do not add up. From scrollV -100, a mouse moved from 200 to 170 gives -130.
    auto follow = [&](bool past) {
        TbPoint at {};
        TbMouseGetLocal(&at);
        if (past) {
            // Each round past the edge adds another 16, so the page keeps moving under a mouse
            // held still. The limits keep the sums within 16 bits.
            extraH = int16_t(std::clamp(extraH + beyond(at.h, z.view.left, z.view.right), -16000, 16000));
            extraV = int16_t(std::clamp(extraV + beyond(at.v, z.view.top, z.view.bottom), -16000, 16000));
        }
        const int16_t h = gJob.scrollH, v = gJob.scrollV;
        gJob.scrollH = int16_t(std::clamp(startH + (at.h - point.h) + extraH, -32000, 0));
        gJob.scrollV = int16_t(std::clamp(startV + (at.v - point.v) + extraV, -32000, 0));
        ClampScroll(z);
        if (h != gJob.scrollH || v != gJob.scrollV)
            DrawZoomedPage(true);
    };
    // The limit on the rounds ends the loop even if the release is not seen.
    for (int32_t round = 0; round < 100000 && TbButtonStillDown(); ++round)
        follow(true);
    // Where the button went up counts too: the moves before a release that is already
    // waiting are not polled one by one.
    follow(false);
}

// Arrow keys step, page keys go a view's height, Home and End to the top and bottom.
bool KeyOnZoomedPage(const TbEventRecord& event)
{
    const ZoomedView z = ZoomedViewOfArea();
    if (!z.bars)
        return false;
    const int32_t page = std::max<int32_t>(kPreviewStep, Height(z.view) - kPreviewStep);
    switch (uint8_t(event.message & 0xFF)) {
    case 0x1C: ScrollZoomedPage(-kPreviewStep, 0); return true;
    case 0x1D: ScrollZoomedPage(kPreviewStep, 0); return true;
    case 0x1E: ScrollZoomedPage(0, -kPreviewStep); return true;
    case 0x1F: ScrollZoomedPage(0, kPreviewStep); return true;
    case 0x0B: ScrollZoomedPage(0, -page); return true;
    case 0x0C: ScrollZoomedPage(0, page); return true;
    // Further than the offsets can reach, so the clamp in ScrollZoomedPage stops at the very top;
    // the next case does the same for the foot.
    case 0x01: ScrollZoomedPage(0, -32768); return true;
    case 0x04: ScrollZoomedPage(0, 32767); return true;
    default: return false;
    }
}

// Three steps a notch, away from the user towards the top; with Shift sideways.
bool WheelOnZoomedPage(const TbEventRecord& event)
{
    if (!ZoomedViewOfArea().bars)
        return false;
    // The low word is a signed count of notches: 1 gives -48, up the page, and -2 gives 96, down
    // it.
    const int32_t travel = -int32_t(int16_t(uint16_t(event.message & 0xFFFF))) * 3 * kPreviewStep;
    if (event.modifiers & kShiftKey)
        ScrollZoomedPage(travel, 0);
    else
        ScrollZoomedPage(0, travel);
    return true;
}

} // namespace

// The messages that need the event itself are handled here: a press, keys and the wheel. A result
// of 1 says that a key or a turn was used; other messages go on to PreviewAreaProc.
int32_t PreviewAreaEvent(int16_t message, const TbEventRecord& event)
{
    switch (message) {
    case 1:
        PressOnZoomedPage(event.where);
        return 0;
    case 3:
    case 5:
        return KeyOnZoomedPage(event) ? 1 : 0;
    case 50:
        return WheelOnZoomedPage(event) ? 1 : 0;
    default:
        return PreviewAreaProc(message);
    }
}

int32_t PreviewAreaProc(int16_t event)
{
    switch (event) {
    case 6: {
        Handle page = ShownPage();
        if (!PageInMemory(page))
            return 0;
        // The zoomed page has its own view and bars; the rest of this case draws the whole page
        // reduced, on a grey ground.
        if (gJob.zoomed) {
            TbRectErase(gJob.area);
            DrawZoomedPage(true);
            return 0;
        }
        static const TbPattern kGray { { 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55 } };
        TbRectFillPattern(gJob.area, kGray);
        TbRect r = gJob.pageRect;
        // Widened by one so the frame lies around the page and not over its edge; the inset of 1
        // below goes back to the page's own size.
        TbRectInset(&r, -1, -1);
        TbRectErase(r);
        TbRectFrame(r);
        // Two lines that begin 3 in from the corners thicken the right and bottom edges into a
        // shadow.
        TbPenSetLocation(r.right, int16_t(r.top + 3));
        TbLineDrawToPoint(r.right, r.bottom);
        TbLineDrawToPoint(int16_t(r.left + 3), r.bottom);
        TbRectInset(&r, 1, 1);
        TbPageDraw(page, r);
        return 0;
    }
    case 18:
        return gJob.zoomed ? 803 : 805;
    case 20:
        return 101;
    default:
        return 0;
    }
}

namespace {

// Runs once at the start of a job, from BeginPrintJob. The preview mode is fixed first, since
// PrinterMode and NoProgress depend on it for the rest of the job.
void OpenPrintProgress()
{
    ++gJob.nesting;
    gJob.pageNumber = 0;
    gJob.previewMode = CurrentPrintProcess().preview != 0;
    gClipModeAtStart = PrintClippingMode();
    // Must come before NoProgress, which reads these settings.
    RefreshPrintApplicationSettings();
    if (NoProgress()) {
        gJob.abort = false;
        return;
    }
    gJob.mainPort = TbPortCurrent();
    gJob.abort = false;
    InstallIdle();
    // While this is -1 the idle routine reports no position and moves no band; it turns to 0 at
    // the end, when window and area are ready.
    gJob.pagePosition = -1;
    const TbRect page = PageOfRecord();
    if (gHook != nullptr && PrinterMode()) {
        // The plug-in's hook shows the job: no window of ours.
        CallPrintHook(16);
        return;
    }
    if (PrinterMode() && HookResourceInUse())
        return; // a 'HOOK' of the program's own shows the job instead
    if (gJob.previewMode) {
        gJob.pages.clear();
        gJob.pages.reserve(kPageListStep);
        gJob.windowRect = PreviewWindowRect(gMainRect, Width(page), Height(page));
        auto* dialog = new PreviewDialog;
        dialog->ClearPictureArray("vPict");
        gJob.dialog = dialog;
    } else {
        gJob.windowRect = ProgressWindowRect(gMainRect, Width(page), Height(page));
        OpenProgressWindow();
    }
    if (gJob.dialog != nullptr)
        gJob.dialog->OpenModeless();
    // The page area: the window less its frame and buttons.
    const int16_t w = Width(gJob.windowRect), h = Height(gJob.windowRect);
    // In the window's own coordinates. The preview leaves 41 on the left and 20 at the foot,
    // unless the window is too low for that.
    gJob.area = gJob.previewMode ? TbRect { 0, 41, int16_t(h - 20 > 0 ? h - 20 : h), int16_t(w) }
                                 : TbRect { 5, 5, int16_t(h - 5), int16_t(w - 50) };
    const TbRect& a = gJob.area;
    // Compares the proportions by multiplying crosswise, without division. For a page of 540 by
    // 720 in an area 400 wide and 300 high, 300 * 540 = 162000 is not above 400 * 720 = 288000, so
    // the height sets the scale: 720 to 300.
    if (int32_t(Height(a)) * Width(page) > int32_t(Width(a)) * Height(page)) {
        gJob.scalePage = Width(page);
        gJob.scaleArea = Width(a);
    } else {
        gJob.scalePage = Height(page);
        gJob.scaleArea = Height(a);
    }
    gJob.zoomed = false;
    ComputePreviewRect();
    if (gJob.previewMode)
        UpdatePreviewButtons();
    UpdatePrintProgress();
    gJob.pagePosition = 0;
}

// Reads pagePosition as a state: -2 is a page just opened, which is counted once and turned to 0;
// -1 is a job still opening; anything else is how far down the page the printing has come.
void PrintProgressIdle()
{
    if (gHook != nullptr && gJob.dialog == nullptr) {
        if (gJob.pagePosition == -2) {
            ++gJob.pageNumber;
            gJob.pagePosition = 0;
        }
        CallPrintHook(18);
    } else if (gJob.pagePosition == -2) {
        ++gJob.pageNumber;
        gJob.pagePosition = 0;
        gJob.band = 0;
        if (gJob.dialog != nullptr)
            gJob.dialog->Redraw("vPict");
        DrawProgressBand();
    } else if (gJob.pagePosition != -1) {
        if (gJob.dialog != nullptr)
            gJob.dialog->SetLong("vPosition", gJob.pagePosition);
        // Redrawn just when the position has moved, because each redraw brings the whole screen up
        // to date.
        if (gJob.progress != nullptr && gJob.pagePosition != gJob.band) {
            gJob.band = gJob.pagePosition;
            DrawProgressBand();
        }
    }
    if (gJob.dialog != nullptr)
        gJob.dialog->SetLong("vPage", gJob.pageNumber);
    // A stop asked of the process from elsewhere has the same effect as the Stop button.
    if (CurrentPrintProcess().stopRequest != 0) {
        gJob.abort = true;
        SetPrintAbortError();
    }
    TakeProgressEvent();
}

// Runs the preview until the user goes on to the next page, prints or stops.
void RunPreview()
{
    auto* dialog = static_cast<PreviewDialog*>(gJob.dialog);
    if (dialog == nullptr)
        return;
    // Ends when the job is stopped or the page number passes the last recorded page; in the latter
    // case the producer goes on to draw the next one.
    while (!gJob.abort && size_t(gJob.pageNumber) <= gJob.pages.size()) {
        // Cleared before the round, so a name left from the round before is not acted on twice.
        dialog->fLast.clear();
        // A round that ends with an object's name is still carried out; just one that ends without
        // any is taken as a closed window.
        if (!dialog->RunRound() && dialog->fLast.empty()) {
            // The window was closed: the job stops.
            gJob.abort = true;
            CurrentPrintProcess().ok = 0;
            break;
        }
        switch (ObjectNumber(dialog->fLast)) {
        case 1:
            PrintShownPage();
            break;
        case 2:
            gJob.abort = true;
            CurrentPrintProcess().ok = 0;
            break;
        case 3:
            ChangePreviewPage(-1);
            break;
        case 4:
            ChangePreviewPage(1);
            CurrentPrintProcess().ok = 1;
            break;
        case 5:
            // The old offsets belong to the other view, so the page starts again at its top left
            // corner.
            gJob.scrollH = gJob.scrollV = 0;
            gJob.zoomed = !gJob.zoomed;
            ComputePreviewRect();
            dialog->Redraw("vPict");
            dialog->SetLong("b5", gJob.zoomed ? 1 : 0);
            break;
        default:
            break;
        }
        UpdatePreviewButtons();
    }
    // Steps back from one past the end, so that the number names a recorded page again.
    if (size_t(gJob.pageNumber) > gJob.pages.size())
        gJob.pageNumber = int16_t(gJob.pages.size());
}

} // namespace

void UpdatePrintProgress()
{
    if (!TbDrawingReplacementsInstalled() || NoProgress())
        return;
    // Drawing the progress may change the process's ok, and the producer in the middle of a page
    // must not notice, so it is kept and put back.
    const int16_t ok = CurrentPrintProcess().ok;
    PrintProgressIdle();
    CurrentPrintProcess().ok = ok;
}

// Opens the next page and hands back the port to draw on. A null port means there is no page, and
// the producer has to stop. The first call of a job also takes the printer and opens the progress;
// later calls go straight to the page.
void BeginPrintJob(TbPort** port)
{
    if (port == nullptr)
        return;
    *port = nullptr;
    ManagerCall inside;
    const int16_t me = CurrentProcessNumber();
    int16_t& owner = PrinterOwner();
    // The owner may be this process's number with a minus sign, hence the absolute value. After
    // the wait it is asked again, as the wait can end with the printer still in other hands.
    if (owner != 0 && std::abs(owner) != me) {
        WaitForPrinter(&owner);
        if (owner != 0 && std::abs(owner) != me)
            return;
    }
    if (owner == 0 && OpenPrinting() != 0) {
        ClosePrinting();
        return;
    }
    // A positive own number marks a job whose progress is already open. For process 4 an owner of
    // -4 opens the progress and becomes 4, so its second page skips this.
    if (owner != me || owner < 0) {
        OpenPrintProgress();
        owner = me;
    } else if (gJob.abort) {
        // The job was stopped (its Stop button, a stop request): no more pages, and its
        // document goes unwritten, whatever the producer checks.
        if (PrinterMode() && gJob.port != nullptr && TbPrintDocIsOpen()) {
            SetPrintAbortError();
            ClosePrintDocument();
        }
        gJob.port = nullptr;
        SetPrintAbortError();
        PrintLastError() = kTbPrintAbort;
        return;
    }
    Handle record = CurrentPrintRecord();
    if (PrinterMode()) {
        if (!TbPrintDocIsOpen()) {
            ApplyPrintDocumentName();
            TbPort* doc = OpenPrintDocument(record);
            // The page is tried just when the document opened without an error; if either fails
            // the port stays null.
            if (doc != nullptr && PrintLastError() == 0 && OpenPrintPage())
                *port = PagePort(doc);
            // A document whose first page failed is dropped again: the producer stops.
            if (*port == nullptr && doc != nullptr)
                TbPrintDocClose(doc);
            gJob.port = *port != nullptr ? doc : nullptr;
        } else if (gJob.port != nullptr && OpenPrintPage()) {
            *port = PagePort(gJob.port);
        }
    } else {
        // A preview opens no document: the page is recorded, and EndPrintJob keeps the recording.
        TbRect frame;
        GetPrintablePageRect(record, &frame);
        gJob.recorder = TbPageRecordBegin(frame);
        *port = TbPageRecorderPort(gJob.recorder);
        gJob.port = *port;
    }
    if (*port == nullptr)
        return;
    gJob.noPageOpen = false;
    TbPortSetCurrent(*port);
    // A page that is being recorded is placed later, when ClosePrintPage draws it onto the printed
    // one; placing it here as well would shift it twice.
    if (PrinterMode() && gJob.pageRecorder == nullptr)
        PlacePrintingPort(*port);
    // Announces a new page to PrintProgressIdle, which counts it. Without progress that routine is
    // not reached, so the page is counted below.
    gJob.pagePosition = -2;
    UpdatePrintProgress();
    if (NoProgress())
        ++gJob.pageNumber;
    gJob.pagePosition = 0;
    CurrentPrintProcess().portOpen = 1;
}

// Closes the page BeginPrintJob opened. On the printer the page goes out; in a preview it joins
// the recorded pages and the user looks at it before the producer continues.
void EndPrintJob(TbPort** port)
{
    // With no page open there is nothing to end, so a second call does no harm.
    if (gJob.noPageOpen)
        return;
    {
        // The block ends this count before RunPreview, so PrintingBusy is not held true by it
        // while the user looks at the pages.
        ManagerCall inside;
        if (PrinterMode()) {
            if (gJob.progress != nullptr) {
                // The page is done: the band reaches its foot, and Stop is looked at.
                gJob.band = Height(PageOfRecord());
                DrawProgressBand();
                TakeProgressEvent();
            }
            ClosePrintPage();
            MainPortCurrent();
        } else {
            Handle page = TbPageRecordEnd(gJob.recorder);
            gJob.recorder = nullptr;
            if (port != nullptr)
                *port = nullptr;
            gJob.port = nullptr;
            if (page != nullptr)
                AddPreviewPage(page);
            UpdatePreviewButtons();
            CurrentPrintProcess().ok = 1;
            MainPortCurrent();
        }
    }
    // A stopped job is not shown again.
    if (!PrinterMode() && !gJob.abort)
        RunPreview();
    gJob.noPageOpen = true;
    gJob.pagePosition = 0;
}

// The port and the error are both kept, and the caller has to check both before it opens a page.
TbPort* OpenPrintDocument(Handle record)
{
    ManagerCall inside;
    TbPrintExtensionRequest(7);
    gJob.port = TbPrintDocOpen(record);
    PrintLastError() = TbPrintErrorGet();
    return gJob.port;
}

bool OpenPrintPage()
{
    ManagerCall inside;
    TbPrintPageOpen(gJob.port);
    PrintLastError() = TbPrintErrorGet();
    if (PrintLastError() != 0)
        return false;
    // With these two methods the producer draws into a recording, and ClosePrintPage puts it on
    // paper. PagePort picks the right port for either way.
    const int16_t method = PrintingMethod();
    if (method == 2 || method == 3) {
        TbRect frame;
        GetPrintablePageRect(CurrentPrintRecord(), &frame);
        gJob.pageRecorder = TbPageRecordBegin(frame);
    }
    return true;
}

void ClosePrintPage()
{
    ManagerCall inside;
    if (gJob.pageRecorder != nullptr) {
        // The recorded page is drawn onto the printed one, placed as the producer's
        // page would have been.
        TbPort* saved = TbPortCurrent();
        // Asked before the recording ends, as its port goes with it; if that port was current, the
        // document's port takes its place below.
        const bool wasRecording = saved == TbPageRecorderPort(gJob.pageRecorder);
        Handle page = TbPageRecordEnd(gJob.pageRecorder);
        gJob.pageRecorder = nullptr;
        if (gJob.port != nullptr) {
            if (page != nullptr) {
                PlacePrintingPort(gJob.port);
                TbRect frame = TbPageFrame(page);
                TbRectOffset(&frame, int16_t(-frame.left), int16_t(-frame.top));
                TbPageDraw(page, frame);
            }
            TbPortSetCurrent(wasRecording ? gJob.port : saved);
        }
        if (page != nullptr)
            TbHandleDispose(page);
    }
    TbPrintPageClose(gJob.port);
    PrintLastError() = TbPrintErrorGet();
}

void ClosePrintDocument()
{
    ManagerCall inside;
    TbDrawingReplacementsSet(false);
    TbPrintDocClose(gJob.port);
    PrintLastError() = TbPrintErrorGet();
    TbDrawingReplacementsSet(true);
    gJob.port = nullptr;
    // Lets the other processes run once the document is closed.
    if (CurrentProcessNumber() != 0)
        YieldProcess();
}

// Ends the document from the producer's side. In a preview there is no document, so just the
// process's flag is cleared.
void ClosePrintPort(TbPort** port)
{
    if (PrinterMode() && port != nullptr && *port != nullptr) {
        // The document's own port (the variable may name a page recording that ended).
        if (gJob.port != nullptr)
            TbPortSetCurrent(gJob.port);
        ClosePrintDocument();
        *port = nullptr;
        MainPortCurrent();
    }
    CurrentPrintProcess().portOpen = 0;
}

// The normal end of a job. It undoes what OpenPrintProgress set up and tests the same NoProgress
// condition, because without progress no idle routine, port or window was set.
void FinishPrinting()
{
    if (gJob.nesting > 0)
        --gJob.nesting;
    gJob.pageNumber = 0;
    if (!NoProgress()) {
        DisposePreviewPages();
        if (gJob.dialog == nullptr && gHook != nullptr)
            CallPrintHook(17);
        CloseDialog();
        MainPortCurrent();
        RemoveIdle();
    }
    SetPrintClippingMode(gClipModeAtStart);
}

// For the process that runs now; nothing happens when the printer is free or belongs to another.
void AbortPrintJob()
{
    const int16_t me = CurrentProcessNumber();
    if (PrinterOwner() == 0 || std::abs(PrinterOwner()) != me)
        return; // another process's job
    AbortPrintJobFor(me);
}

// Also serves when another process's job has to be broken off, so the parts that belong to the
// running process are left to the end, behind the last test.
void AbortPrintJobFor(int16_t process)
{
    if (PrinterOwner() == 0 || std::abs(PrinterOwner()) != process)
        return;
    const int16_t me = CurrentProcessNumber();
    // Kept because closing things down may clear the error that led here; it is put back just when
    // no other has taken its place.
    const int16_t languageError = Switched().languageError;
    // An open page is ended before its document, and its recording is dropped without being drawn.
    if (!gJob.noPageOpen) {
        if (PrinterMode()) {
            TbPageRecordAbort(gJob.pageRecorder);
            gJob.pageRecorder = nullptr;
            TbPrintPageClose(gJob.port);
        } else {
            TbPageRecordAbort(gJob.recorder);
            gJob.recorder = nullptr;
        }
        gJob.noPageOpen = true;
        gJob.pagePosition = 0;
    }
    if (PrinterMode() && gJob.port != nullptr) {
        // A broken-off job leaves no half-written document.
        SetPrintAbortError();
        ClosePrintDocument();
    }
    gJob.port = nullptr;
    DisposePreviewPages();
    if (gJob.dialog == nullptr && gHook != nullptr && gJob.nesting > 0)
        CallPrintHook(17);
    CloseDialog();
    RemoveIdle();
    gJob.nesting = 0;
    gJob.pageNumber = 0;
    SetPrintClippingMode(gClipModeAtStart);
    if (process != me)
        return; // its end releases the printer; the flags are that process's own
    ClosePrinting();
    CurrentPrintProcess().portOpen = 0;
    if (languageError != 0 && Switched().languageError == 0)
        Switched().languageError = languageError;
}

// Null in a preview, between pages or without a device. The caller owns the painter.
VPrinterPainter* NewPrintPagePainter()
{
    if (!PrinterMode() || gJob.noPageOpen)
        return nullptr;
    gdi::HDC device = TbPrintDocumentDevice(gJob.port);
    if (device == nullptr)
        return nullptr;
    // Page units are 72 to the inch, so the zoom is the printer's dots per unit.
    const double zoom = double(gdi::kPrinterDpi) / 72.0;
    return new VPrinterPainter(device, zoom, zoom);
}

// The producer may be drawing on the document's port or on the recording that stands in for it;
// both count.
bool IsPrintingPortCurrent()
{
    return gJob.port != nullptr
        && (TbPortCurrent() == gJob.port
            || (gJob.pageRecorder != nullptr && TbPortCurrent() == TbPageRecorderPort(gJob.pageRecorder)));
}
bool IsPrintingPort() { return CurrentPrintProcess().portOpen != 0 && IsPrintingPortCurrent(); }

// Refused with -3 while a job is open, so a hook sees a job from its beginning. A null routine
// removes the hook, and the record starts afresh with its count of calls at zero.
int16_t InstallPrintHook(PrintHookRoutine routine, int16_t resFile, int32_t data)
{
    if (gJob.nesting > 0)
        return -3;
    gHook = routine;
    gHookRecord = PrintHookRecord {};
    gHookRecord.resFile = resFile;
    gHookRecord.data = data;
    return 0;
}

// Called with 16 when a job opens, 18 while it prints and 17 when it ends. The hook runs with its
// own resource file current, and the former one is put back afterwards.
void CallPrintHook(uint16_t what)
{
    if (gHook == nullptr)
        return;
    TbEventRecord event {};
    event.what = what;
    PluginParamBlock block;
    const int16_t saved = TbResFileGetCurrent();
    if (gHookRecord.resFile != 0)
        TbResFileSetCurrent(gHookRecord.resFile);
    ++gHookRecord.calls;
    gHook(&event, &gHookRecord, &block, CurrentPrintRecord(), int16_t(gJob.pageNumber + 1), gJob.pagePosition,
        uint8_t(gJob.previewMode ? 1 : 0), 0, gHookRecord.data);
    TbResFileSetCurrent(saved);
    // The hook stops the job by setting the event's what to 0. At 17 the job is over, so the
    // answer is not looked at.
    if (event.what == 0 && what != 17) {
        gJob.abort = true;
        SetPrintAbortError();
    }
}

void StartPrintJobs()
{
    RegisterApiService(kApiIsPrinting, [](PluginParamBlock& b) { b.SetInt32(kPbArg1, IsPrintingPort() ? 1 : 0); });
    // The preview's page area shows the recorded page wherever the form's area lies.
    SetFormAreaProc("Print_Preview", "vPict", [](DialogHandle dialog, int32_t message, intptr_t) -> int32_t {
        TbRect area {};
        GetDialogObjectRect(dialog, "vPict", &area);
        // An area without size has nowhere to draw or to press.
        if (area.right <= area.left || area.bottom <= area.top)
            return 0;
        // The drawing and the mouse code read this shared area, so it is set, and the page's place
        // worked out, before the event is passed on.
        gJob.area = area;
        ComputePreviewRect();
        return PreviewAreaEvent(int16_t(message), DialogAreaEvent());
    });
    gHook = nullptr;
    gHookRecord = PrintHookRecord {};
    gJob = PrintJobState {};
    gClipModeAtStart = ProgramEntry().debug.clippingMode;
    SetPrintClippingMode(gClipModeAtStart);
    gPreviewChoice = true;
    gInsideManager = 0;
}

// Leaves nothing of a job behind: open recordings are dropped, an open document is closed with the
// abort error set beforehand, and the state is cleared after the pages and windows it names are
// freed.
void StopPrintJobs()
{
    RegisterApiService(kApiIsPrinting, nullptr);
    if (gJob.recorder != nullptr)
        TbPageRecordAbort(gJob.recorder);
    TbPageRecordAbort(gJob.pageRecorder);
    if (gJob.port != nullptr && TbPrintDocIsOpen()) {
        TbPrintErrorSet(kTbPrintAbort);
        TbPrintDocClose(gJob.port);
    }
    DisposePreviewPages();
    CloseDialog();
    gJob = PrintJobState {};
    gHook = nullptr;
    SetFormAreaProc("Print_Preview", "vPict", nullptr);
}
