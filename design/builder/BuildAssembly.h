// Target assembly: a copy of an engine tree ("bin/<program>" and "share/7q", with the
// "Upgrade7QClient" and "Win7QX" folders it may hold) into the target folder, the
// program named after the application and stamped, the plug-ins the structure uses,
// and a copy of the structure without its design-only resources.
#pragma once

#include "design/builder/BuildSettings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class LogBuild;
struct InfoBuild;

// The progress window of the run; each answer of `step` is false once the user
// stopped.
struct BuildProgress {
    std::function<void(const std::string& text)> open;
    std::function<bool(int64_t done, int64_t total)> step;
    std::function<void()> close;
};
// The progress window of the current process (forms/windows/ProgressWindows.h).
BuildProgress WindowBuildProgress();
// The run's progress (tests put their own).
BuildProgress& CurrentBuildProgress();

// The plug-ins the program loaded (those built in never count).
std::vector<BuildPlugin> LoadedBuildPlugins();
// The plug-ins a build copies (tests put their own list; empty hook: the loaded ones).
std::function<std::vector<BuildPlugin>()>& BuildPluginSource();

// Whether a resource type stays out of structure copies (design only). The methods'
// tokenised code ('CC7Q') is what a structure without compiled code runs: it stays
// out only of a structure that holds compiled code ('VART' 0 with 'MX86' 0 or 'MPPC'
// 0).
bool IsDesignOnlyType(uint32_t type, bool compiled);

// The program of an engine tree ("" when it is not one).
std::string EngineProgram(const std::string& engineFolder);

enum : int16_t { kAssembleApplication = 0, kAssembleServer = 2 };

int16_t AssembleTarget(InfoBuild& info, LogBuild& log, int16_t kind, int16_t progressText);
int16_t CopyStructure(const std::string& destination, const InfoBuild& info, LogBuild& log, int16_t progressText,
                      bool showProgress);
int16_t CopyEngine(InfoBuild& info, LogBuild& log, int16_t kind, const std::string& destination);
void CopyPlugIns(const InfoBuild& info, int16_t kind);
