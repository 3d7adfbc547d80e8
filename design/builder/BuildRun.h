// The build run: a settings file read, the destination of each requested target
// prepared, the targets built in order (compiled structure, stand-alone application,
// client/server), and the log written beside the settings file.
#pragma once

#include <cstdint>
#include <string>

struct BuildContext {
    std::string structurePath;  // native; empty: the open structure
    std::string engineTree;     // the default engine: empty, the running program's tree
    bool interactive = false;   // alerts at the end (the build dialog)
};

// 0 when every requested target was built (or none was asked for); else the log code
// of the first failed or stopped target; -43 when the settings file does not exist.
int16_t BuildApplicationFromSettings(const std::string& settingsPath);
int16_t BuildApplicationFromSettings(const std::string& settingsPath, const BuildContext& context);

// "My.App" with "7QC" gives "My.7QC": an extension of at most three characters is
// replaced.
std::string SetFileExtension(const std::string& name, const std::string& extension);
std::string StripFileExtension(const std::string& name);
