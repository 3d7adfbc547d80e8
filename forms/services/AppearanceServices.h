// What the looks ask of the subsystems above the forms: whether the current port is
// the process's printing port. Header only: printing fills it when it starts; until
// then no port prints.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TbWindow;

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
    // A pop-up over the hierarchical list a number names, as the list engine shows one:
    // its box with line `line` chosen, drawn at `box` of the current port in the font
    // (false when the number names no list); and tracked as a pop-up menu from the box
    // in `window`, its sublists as submenus (-1 when the number names no list, 0 when
    // nothing was chosen, 1 with the line chosen in *line). Lines count every item with
    // the sublists open. Until the list engine fills them no number names a list, so
    // such an object draws and tracks as before.
    std::function<bool(int32_t list, int16_t line, const TbRect& box, int16_t font, int16_t size)> DrawListPopUp =
        [](int32_t, int16_t, const TbRect&, int16_t, int16_t) { return false; };
    std::function<int(int32_t list, int16_t* line, const TbRect& box, TbWindow* window, int16_t font, int16_t size)>
        TrackListPopUp = [](int32_t, int16_t*, const TbRect&, TbWindow*, int16_t, int16_t) { return -1; };
};

inline AppearanceServices& TheAppearanceServices()
{
    static AppearanceServices services;
    return services;
}
