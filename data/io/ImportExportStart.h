// Start and release of the import and export engine in the program's start.
#pragma once

void StartImportExport();
void StopImportExport();
