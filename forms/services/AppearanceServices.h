// What the looks ask of the subsystems above the forms: whether the current port is
// the process's printing port. Header only: printing fills it when it starts; until
// then no port prints.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

struct AppearanceServices {
    std::function<bool()> IsPrintingPort = []() { return false; };
    // The list engine's item icons (tab icons): the size of an icon code (0x1xxxx a
    // 'PICT', 0x2xxxx a picture of the structure, else an icon; 0 and 0 when missing)
    // and its drawing. Until the list engine fills them no item has an icon, so a tab
    // shows its title only.
    std::function<void(int32_t icon, int16_t* width, int16_t* height)> GetItemIconSize =
        [](int32_t, int16_t* width, int16_t* height) {
            *width = 0;
            *height = 0;
        };
    std::function<void(int32_t icon, const TbRect& rect, bool enabled, bool selected)> DrawItemIcon =
        [](int32_t, const TbRect&, bool, bool) {};
};

inline AppearanceServices& TheAppearanceServices()
{
    static AppearanceServices services;
    return services;
}
