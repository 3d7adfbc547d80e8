// What the looks ask of the subsystems above the forms: whether the current port is
// the process's printing port. Header only: printing fills it when it starts; until
// then no port prints.
#pragma once

#include <functional>

struct AppearanceServices {
    std::function<bool()> IsPrintingPort = []() { return false; };
};

inline AppearanceServices& TheAppearanceServices()
{
    static AppearanceServices services;
    return services;
}
