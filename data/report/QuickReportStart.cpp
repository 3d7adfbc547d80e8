#include "data/report/QuickReportStart.h"

// Nothing to set up yet: the report area and its commands hook in here.
void InstallQuickReport() {}
void ReleaseQuickReport() {}
