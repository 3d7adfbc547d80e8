// What the build command (871) asks of the application builder of the design
// environment: the build run from a build-settings file. The builder fills it at its
// start; until then there is no builder and the command is not available.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct BuildServices {
    // 0 when every requested target was built; else the first failure's code.
    std::function<int16_t(const std::string& settingsPath)> BuildApplicationFromSettings;
};

inline BuildServices gBuildServices;
