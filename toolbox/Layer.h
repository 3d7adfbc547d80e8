// Start and stop of the toolbox layer.
#pragma once

#include <cstdint>
#include <string>

// The settings file and its key ([7Q] section, in MB) that caps the memory budget.
constexpr const char* kTbSettingsFile = "7Q.INI";
constexpr const char* kTbMemoryCeilingKey = "MaxMemoryMB";
// The ceiling a settings file gives, in bytes; 0 for none (no file, no key, not a
// positive number).
uint64_t TbLayerMemoryCeiling(const std::string& settingsFile);

// Starts the layer. The budget is the figure the program has always handed the layer
// (512,000); it is a soft figure for purging, not a hard cap on memory. The layer's
// budget is half of physical memory, at most the "7Q.INI" ceiling.
int16_t TbLayerInit(int32_t memoryBudget);
void TbLayerShutdown();
bool TbLayerIsRunning();

// The version text of the program, "7Q <major>.<minor>.<patch>".
const char* SevenQVersionText();
