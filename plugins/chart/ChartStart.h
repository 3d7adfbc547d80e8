// The chart plug-in's place in the program's start: it is registered with the
// plug-in registry as the built-in package "Plotwise" (number 14500), entered in
// process, and initialised and released with the other plug-ins.
#pragma once

#include <cstdint>

inline constexpr int16_t kChartPluginNumber = 14500;

void InstallChart();
void ReleaseChart();
// True from the install to the release.
bool ChartInstalled();

// The registry's entry of the chart: the plug-in interface's calls turned into the
// chart's own selectors.
void ChartPackEntry(int32_t selector, void* params, int32_t* data, int32_t* result);
