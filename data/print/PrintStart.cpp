#include "data/print/PrintStart.h"

#include "data/print/PrintJobs.h"
#include "data/print/PrinterOwnership.h"

#include "app/services/ProcessEndServices.h"
#include "forms/services/AppearanceServices.h"
#include "forms/services/EntryServices.h"
#include "language/services/PrintServices.h"
#include "support/services/DrawingHelperServices.h"

namespace {

TbPort* ProcessPrintingPort() { return CurrentPrintProcess().portOpen != 0 ? ThePrintJob().port : nullptr; }

} // namespace

void StartPrinting()
{
    StartPrinterOwnership();
    StartPrintJobs();
    TheProcessEndServices().abortPrintJob = [](int16_t process) { ReleasePrinterAtProcessEnd(process); };
    ThePrintServices().AbortPrintJob = [] { AbortPrintJob(); };
    ThePrintServices().PrintingBusy = [] { return PrintingBusy(); };
    TheEntryServices().PrintJobOwner = [] { return PrinterOwner(); };
    TheEntryServices().ReleasePrinterIfOwner = [] { ReleasePrinterIfOwner(); };
    TheAppearanceServices().IsPrintingPort = [] { return IsPrintingPort(); };
    TheDrawingHelperServices().PrintingPort = [] { return ProcessPrintingPort(); };
}

void StopPrinting()
{
    StopPrintJobs();
    StopPrinterOwnership();
    TheProcessEndServices().abortPrintJob = nullptr;
    ThePrintServices() = PrintServices {};
    TheEntryServices().PrintJobOwner = []() -> int16_t { return 0; };
    TheEntryServices().ReleasePrinterIfOwner = [] {};
    TheAppearanceServices().IsPrintingPort = [] { return false; };
    TheDrawingHelperServices().PrintingPort = []() -> TbPort* { return nullptr; };
}
