/*
 * Installs the scheduling, progress and format hooks, the direct path and the outside-table
 * commands, and takes commands, direct path and hooks down again, with the run flags and reports
 * emptied at both ends.
 */
#include "data/io/ImportExportStart.h"

#include "data/io/DirectImportExport.h"
#include "data/io/IE.h"
#include "data/io/IE_Formats.h"
#include "data/io/IE_Settings.h"
#include "data/io/ODBC_IE.h"

void StartImportExport()
{
    InstallImportExportScheduling();
    InstallImportExportProgress();
    InstallImportExportFormats();
    IEFlags() = IERunFlags {};
    IEReports().clear();
    RegisterOdbcImportExportCommands();
    InstallDirectImportExport();
}

void StopImportExport()
{
    UnregisterOdbcImportExportCommands();
    UninstallDirectImportExport();
    gIEScheduling = IESchedulingHooks {};
    gIEProgress = IEProgressHooks {};
    IEFlags() = IERunFlags {};
    IEReports().clear();
}
