// The language's graph commands reach the chart through the plug-in registry and open
// their graph windows as plug-in area windows of the chart's area.
#pragma once

void ChartInstallGraphLink();
void ChartRemoveGraphLink();
