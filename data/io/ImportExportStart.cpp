#include "data/io/ImportExportStart.h"

#include "data/io/IE.h"
#include "data/io/IE_Settings.h"

void StartImportExport()
{
    IEFlags() = IERunFlags {};
    IEReports().clear();
}

void StopImportExport()
{
    IEFlags() = IERunFlags {};
    IEReports().clear();
}
