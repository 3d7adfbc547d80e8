// The language's graph commands reach the chart through the plug-in registry and open
// their graph windows as plug-in area windows of the chart's area.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

void ChartInstallGraphLink();
// A plain picture of every object of a chart area (the area-to-picture command through
// the chart's entry, as a method would call it): a new handle, or null when the chart
// is not loaded or the reference names no area.
Handle ChartAreaPicture(int32_t area);
void ChartRemoveGraphLink();
