// The report folder's step in the program's start and end.
#pragma once

void InstallQuickReport();
void ReleaseQuickReport();
// Between the two.
bool QuickReportInstalled();
