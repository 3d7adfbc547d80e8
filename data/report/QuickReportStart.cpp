#include "data/report/QuickReportStart.h"

namespace {
bool gInstalled = false;
}

// Nothing to wire yet: the report area and its commands hook in here.
void InstallQuickReport() { gInstalled = true; }
void ReleaseQuickReport() { gInstalled = false; }
bool QuickReportInstalled() { return gInstalled; }
