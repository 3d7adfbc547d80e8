// Start and stop of the toolbox layer.
#pragma once

#include <cstdint>

// Starts the layer. The budget is the figure the program has always handed the layer
// (512,000); it is a soft figure for purging, not a hard cap on memory.
int16_t TbLayerInit(int32_t memoryBudget);
void TbLayerShutdown();
bool TbLayerIsRunning();

// The version text of the program, "7Q <major>.<minor>.<patch>".
const char* SevenQVersionText();
