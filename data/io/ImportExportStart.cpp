#include "data/io/ImportExportStart.h"

#include "data/io/IE.h"
#include "data/io/IE_Formats.h"
#include "data/io/IE_Settings.h"

void StartImportExport()
{
    InstallImportExportScheduling();
    InstallImportExportProgress();
    InstallImportExportFormats();
    IEFlags() = IERunFlags {};
    IEReports().clear();
}

void StopImportExport()
{
    gIEScheduling = IESchedulingHooks {};
    gIEProgress = IEProgressHooks {};
    IEFlags() = IERunFlags {};
    IEReports().clear();
}
