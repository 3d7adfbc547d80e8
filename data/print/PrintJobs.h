// Print jobs, page by page, for every producer: BeginPrintJob opens a page (with the
// first one the document and the progress or preview window), EndPrintJob closes it,
// ClosePrintPort ends the document and FinishPrinting closes the window. In preview
// mode each page is recorded as a picture and shown in "Print_Preview", where the
// user goes to the next page, back, zooms, prints the shown page or stops.
#pragma once

#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

class VDial7Q;
class VPrinterPainter;

// The job state: one for the system, valid for the process that owns the printer.
struct PrintJobState {
    TbPort* port = nullptr;           // the document's port, or the recording port in preview
    struct TbPageRecorder* recorder = nullptr;
    // Printing methods 2 and 3: the page being recorded, drawn onto the document's page
    // when it closes.
    struct TbPageRecorder* pageRecorder = nullptr;
    bool noPageOpen = true;
    int16_t pagePosition = 0;         // -1 progress starts, -2 a page opened, else the producer's place
    int16_t pageNumber = 0;           // pages begun (printer) or the page shown (preview, from 1)
    bool abort = false;
    int16_t nesting = 0;
    bool previewMode = false;         // fixed when the job's progress opened
    VDial7Q* dialog = nullptr;        // "Print_Preview"
    struct TbWindow* progress = nullptr; // "Print_Progress" on screen while pages print
    struct TbControl* stop = nullptr;     // its Stop button
    int16_t band = 0;                 // how far down the page the progress band shows
    std::vector<Handle> pages;        // the preview's recorded pages
    TbRect area { 0, 0, 0, 0 };       // "variable1": the page area
    TbRect pageRect { 0, 0, 0, 0 };   // where the page is drawn in the area
    TbRect windowRect { 0, 0, 0, 0 };
    bool zoomed = false;
    int16_t scrollH = 0, scrollV = 0;
    int16_t scalePage = 1, scaleArea = 1; // a page dimension and the matching area dimension
    uint32_t savedIdle = 0;
    TbPort* mainPort = nullptr;
    int32_t printedShownPages = 0;    // pages printed from the preview (tests)
};
PrintJobState& ThePrintJob();

// The main window's usable rectangle the windows are placed in (tests set it).
TbRect& PrintMainWindowRect();

void BeginPrintJob(TbPort** port);
void EndPrintJob(TbPort** port);
void ClosePrintPort(TbPort** port);
void FinishPrinting();
void AbortPrintJob();
// The same for the job of `process` (its end, run from another context).
void AbortPrintJobFor(int16_t process);
// The current process has its printing port open and it is the current port; the
// second without the open test.
bool IsPrintingPort();
bool IsPrintingPortCurrent();
void UpdatePrintProgress();
// A painter on the open page of a job printing to the printer, in the print record's
// units (72 to the inch, the page's corner at 0, 0); null in preview or without a
// page. The caller deletes it before the page ends.
VPrinterPainter* NewPrintPagePainter();
// Inside a print manager call: the job must not be broken off.
bool PrintingBusy();

// Geometry of the windows, for a page of pageWidth x pageHeight and a main window's
// usable rectangle.
TbRect PreviewWindowRect(const TbRect& main, int16_t pageWidth, int16_t pageHeight);
TbRect ProgressWindowRect(const TbRect& main, int16_t pageWidth, int16_t pageHeight);
void ComputePreviewRect();
void ChangePreviewPage(int16_t delta);
void UpdatePreviewButtons();
// The area routine of "vPict": 6 draws into the current port, 18 answers the cursor,
// 20 answers 101; others 0.
int32_t PreviewAreaProc(int16_t event);
// The area's events with their event record: a press (1) on the zoomed page's bars
// follows the bar, on the page drags it; keys (3, 5) and the wheel (50) scroll it and
// answer 1 when they did. Others as PreviewAreaProc.
int32_t PreviewAreaEvent(int16_t message, const struct TbEventRecord& event);

// The print document operations every printer uses. Opening asks the printer's
// extension request 7 first and remembers the port (null with the error in the
// last-error word); closing the document takes the drawing replacements off around
// it and yields once.
TbPort* OpenPrintDocument(Handle record);
bool OpenPrintPage();
void ClosePrintPage();
void ClosePrintDocument();
// The preview choice of the print-job dialog (whether the job dialog offers it).
bool& PrintJobPreviewChoice();
// The printing clipping mode: the layer's option 155, set at the start from the
// "Clipping" of "7QDEBUG.INI" and put back at the end of every job.
int16_t PrintClippingMode();
void SetPrintClippingMode(int16_t mode);
// The "Method" of "7QDEBUG.INI": with 2 or 3 each page is recorded first and drawn onto
// the printed page when it closes (both the same here: the printer draws the calls).
int16_t PrintingMethod();

// ---- The plug-in print hook
//
// A plug-in may take the place of the progress window: its routine is called with an
// event record (what 16 the job begins, 17 it ends, 18 an idle tick), its hook
// record, the plug-in block, the print record, the page number plus 1, the page
// position, a status byte (1 in preview), 0 and its data word, with its own resource
// file current. A routine that sets what to 0 asks for the job to stop.
struct TbEventRecord;
struct PluginParamBlock;
struct PrintHookRecord {
    int16_t resFile = 0;
    int32_t data = 0;
    int32_t calls = 0;
};
using PrintHookRoutine = void (*)(TbEventRecord* event, PrintHookRecord* hook, PluginParamBlock* block, Handle record,
    int16_t page, int16_t position, uint8_t status, int32_t zero, int32_t data);
// 0; -3 while a progress window (or a job's hook) is open. Null removes the hook.
int16_t InstallPrintHook(PrintHookRoutine routine, int16_t resFile, int32_t data);
void CallPrintHook(uint16_t what);

void StartPrintJobs();
void StopPrintJobs();
