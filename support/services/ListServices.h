// What the layers below ask of the list and menu layer: the window an event aims at,
// the redraw of the current process's menu bar, and the record cache's free room.
// Header only: the list layer fills TheListServices() when it starts; until then the
// defaults answer as a program without lists does.
#pragma once

#include <cstdint>
#include <functional>

struct ListServices {
    // The window that an event (the layer's 16-byte event record) aims at; null when none.
    std::function<void*(const void* event)> EventTargetWindow = [](const void*) -> void* { return nullptr; };
    // Installs menu bar `bar` of the current process's bar table (when it has one) and
    // redraws the menu bar.
    std::function<void(int16_t bar)> DrawProcessMenuBar = [](int16_t) {};
    // The record cache's free room in bytes.
    std::function<int32_t()> CacheFreeRoom = []() -> int32_t { return 0; };
};

inline ListServices& TheListServices()
{
    static ListServices services;
    return services;
}
