// What the looks ask of the subsystems above the forms: whether the current port is
// the process's printing port. Header only: printing fills it when it starts; until
// then no port prints.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A list item as a tab shows it: its text (Mac Roman), whether it takes a click, and
// its icon code (0 none).
struct ListTabItem {
    std::string text;
    bool enabled = true;
    int32_t icon = 0;
};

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
    // The items of the hierarchical list a number names (the structure's choice list
    // of that number), its top level in order; false when the number names none. Until
    // the list engine fills it no number names a list, so such a tab control has no tabs.
    std::function<bool(int32_t list, std::vector<ListTabItem>* items)> ListItems =
        [](int32_t, std::vector<ListTabItem>*) { return false; };
};

inline AppearanceServices& TheAppearanceServices()
{
    static AppearanceServices services;
    return services;
}
