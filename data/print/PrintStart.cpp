#include "data/print/PrintStart.h"

#include "data/print/FormPrinting.h"
#include "data/print/LabelPrinting.h"
#include "data/print/PrintCommands.h"
#include "data/print/PrintJobs.h"
#include "data/print/PrinterOwnership.h"

#include "app/EngineDispatch.h"
#include "app/ProcessTable.h"
#include "app/services/MenuBarServices.h"
#include "app/services/ProcessEndServices.h"
#include "forms/services/AppearanceServices.h"
#include "forms/services/EntryServices.h"
#include "language/services/PrintServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/services/DrawingHelperServices.h"
#include "framework/core/VString.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Print.h"
#include "toolbox/PrintRecord.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int16_t kPrintedStrings = 174;
constexpr int16_t kPrintedToItem = 1;
constexpr int16_t kNotPrintedItem = 2;

TbPort* ProcessPrintingPort() { return CurrentPrintProcess().portOpen != 0 ? ThePrintJob().port : nullptr; }

EngineRequestHandler gPrevious;
bool gInstalled = false;

// The framework's print sessions ask the gateway for the printer: they take the same
// owner word as every other printer of the program.
int32_t ServePrinterRequest(int16_t selector, PluginParamBlock& block)
{
    const int16_t me = CurrentProcessNumber();
    const bool mine = PrinterOwner() != 0 && std::abs(PrinterOwner()) == me;
    switch (selector) {
    case kEngineSelectorAcquirePrinter:
        block.SetByte(kPbFlag1, mine ? 1 : 0);
        if (!mine)
            OpenPrinting();
        block.SetInt16(kPbError, int16_t(PrinterOwner() != 0 && std::abs(PrinterOwner()) == me ? 0 : 1));
        return 0;
    case kEngineSelectorAskPrinter:
        block.SetInt32(kPbArg1, std::abs(PrinterOwner()));
        block.SetByte(kPbFlag1, mine ? 1 : 0);
        block.SetInt16(kPbError, 0);
        return 0;
    case kEngineSelectorReleasePrinter:
        if (PrinterOwner() < 0)
            ClosePrinting(); // a running job is the job's to end
        block.SetInt16(kPbError, 0);
        return 0;
    default:
        if (gPrevious)
            return gPrevious(selector, block);
        block.SetInt16(kPbError, kEngineNotServed);
        return -1;
    }
}


// Page Setup: the dialog edits the program's print record while this process holds
// the printer.
void RunPageSetup()
{
    if (OpenPrinting() != 0) {
        ClosePrinting();
        return;
    }
    RunPageSetupDialog(CurrentPrintRecord());
    ClosePrinting();
}

} // namespace

// Where the document went when the printer keeps it in its spool folder (no command
// took it on), or why it was not printed; nothing for a job the user stopped.
void TellPrintedDocument(bool made, int16_t error, const std::string& reason)
{
    if (error == kTbPrintAbort || (!made && error == 0))
        return;
    const std::string detail = error != 0 ? reason : TbPrintLastSpooledFile();
    if (detail.empty())
        return;
    uint8_t item[256] = {};
    GetIndexedString(item, kPrintedStrings, error != 0 ? kNotPrintedItem : kPrintedToItem);
    VStr<255> shown;
    shown.FromCString(detail.c_str(), kCharSetUtf8);
    uint8_t detailText[256] = {};
    shown.ToPString(detailText, 255, kCharSetMac);
    std::string text(reinterpret_cast<const char*>(item + 1), item[0]);
    const size_t at = text.find("^0");
    if (at != std::string::npos)
        text.replace(at, 2, reinterpret_cast<const char*>(detailText + 1), detailText[0]);
    AlertDialogText(text);
}


namespace {

// A page before the chosen range: laid out where nothing shows, so that the producer
// reaches the first chosen page as it would be printed.
bool DrawUnprintedPage(bool (*drawPage)(void* data, const TbRect& page), void* data, Handle record)
{
    TbRect page { 0, 0, 0, 0 };
    if (CurrentPrintProcess().preview)
        GetPrintablePageRect(record, &page);
    else
        page = PrintRecordGetRect(*record, kPrintPageRect);
    TbPort* world = nullptr;
    if (TbOffscreenNew(&world, 32, page, 0) != noErr || !world)
        return false;
    TbPort* saved = nullptr;
    void* device = nullptr;
    TbOffscreenGetCurrent(&saved, &device);
    TbOffscreenSetCurrent(world, nullptr);
    const bool more = drawPage(data, world->portRect);
    TbOffscreenSetCurrent(saved, device);
    TbOffscreenDispose(world);
    return more;
}

// A job of the producer's pages after the print-job dialog, in the dialog's range of
// pages; a stop asked from the progress or preview window, or a printer error, ends it
// at the page reached.
void RunPagedPrint(ConstStringPtr title, bool (*drawPage)(void* data, const TbRect& page), void* data)
{
    if (!drawPage)
        return;
    if (OpenPrinting() != 0) {
        ClosePrinting();
        return;
    }
    Handle record = CurrentPrintRecord();
    ResetPrintJobPages(record);
    if (!RunPrintJobDialog(record, true)) {
        ClosePrinting();
        return;
    }
    if (title)
        SetPrintDocumentName(title);
    const int32_t first = std::max<int16_t>(1, PrintRecordGet16(*record, kPrintFirstPage));
    const int32_t last = PrintRecordGet16(*record, kPrintLastPage);
    bool more = true;
    int32_t page = 1;
    for (; more && page < first; ++page)
        more = DrawUnprintedPage(drawPage, data, record);
    TbPort* port = nullptr;
    TbPort* document = nullptr; // the printer's document stays open across its pages
    for (; more && (last <= 0 || page <= last); ++page) {
        BeginPrintJob(&port);
        if (port)
            document = port;
        if (!port || CurrentPrintProcess().stopRequest || GetPrintError() != 0)
            break;
        more = drawPage(data, port->portRect);
        EndPrintJob(&port);
        if (ThePrintJob().abort)
            break;
    }
    const bool made = document != nullptr;
    ClosePrintPort(&document);
    const int16_t error = TbPrintErrorGet();
    const std::string reason = TbPrintErrorText();
    FinishPrinting();
    ClosePrinting();
    TellPrintedDocument(made, error, reason);
}

} // namespace

void StartPrinting()
{
    StartPrinterOwnership();
    StartPrintJobs();
    if (!gInstalled) {
        gInstalled = true;
        gPrevious = SetEngineRequestHandler(ServePrinterRequest);
    }
    TheProcessEndServices().abortPrintJob = [](int16_t process) { ReleasePrinterAtProcessEnd(process); };
    ThePrintServices().AbortPrintJob = [] { AbortPrintJob(); };
    ThePrintServices().PrintingBusy = [] { return PrintingBusy(); };
    ThePrintServices().ProcessPrinting = [] { return ProcessPrintingPort() != nullptr; };
    TheEntryServices().PrintJobOwner = [] { return PrinterOwner(); };
    TheEntryServices().ReleasePrinterIfOwner = [] { ReleasePrinterIfOwner(); };
    TheAppearanceServices().IsPrintingPort = [] { return IsPrintingPort(); };
    TheDrawingHelperServices().PrintingPort = [] { return ProcessPrintingPort(); };
    TheMenuBarServices().runPageSetup = RunPageSetup;
    TheMenuBarServices().runPagedPrint = RunPagedPrint;
    InstallFormPrinting();
    InstallLabelPrinting();
    InstallPrintCommands();
}

void StopPrinting()
{
    if (TheMenuBarServices().runPageSetup == RunPageSetup)
        TheMenuBarServices().runPageSetup = nullptr;
    if (TheMenuBarServices().runPagedPrint == RunPagedPrint)
        TheMenuBarServices().runPagedPrint = nullptr;
    RemovePrintCommands();
    RemoveLabelPrinting();
    RemoveFormPrinting();
    StopPrintJobs();
    StopPrinterOwnership();
    if (gInstalled) {
        gInstalled = false;
        SetEngineRequestHandler(std::move(gPrevious));
        gPrevious = nullptr;
    }
    TheProcessEndServices().abortPrintJob = nullptr;
    ThePrintServices() = PrintServices {};
    TheEntryServices().PrintJobOwner = []() -> int16_t { return 0; };
    TheEntryServices().ReleasePrinterIfOwner = [] {};
    TheAppearanceServices().IsPrintingPort = [] { return false; };
    TheDrawingHelperServices().PrintingPort = []() -> TbPort* { return nullptr; };
}
