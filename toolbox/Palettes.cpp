/*
 * Keeps a map from window id to palette handle and one active handle, both for the whole process.
 * Setting fills the map, activating copies a window's entry into the active slot, and selecting
 * sets that slot directly. The handles are borrowed, so TbPaletteForget must run before a palette
 * is disposed of, or stale handles stay behind.
 */
#include "toolbox/Palettes.h"

#include "toolbox/Windows.h"

#include <map>

namespace {

// By window id: a window's record may be gone while its id is still asked for.
std::map<uint32_t, Handle>& WindowPalettes()
{
    static std::map<uint32_t, Handle> palettes;
    return palettes;
}

Handle gActive = nullptr;

} // namespace

void TbPaletteSetWindow(const TbWindow* window, Handle palette)
{
    if (window == nullptr)
        return;
    if (palette == nullptr)
        WindowPalettes().erase(window->id);
    else
        WindowPalettes()[window->id] = palette;
}

Handle TbPaletteOfWindow(const TbWindow* window)
{
    if (window == nullptr)
        return nullptr;
    const auto it = WindowPalettes().find(window->id);
    return it == WindowPalettes().end() ? nullptr : it->second;
}

void TbPaletteActivate(const TbWindow* window)
{
    if (Handle palette = TbPaletteOfWindow(window))
        gActive = palette;
}

void TbPaletteSelect(Handle palette) { gActive = palette; }

Handle TbPaletteActive() { return gActive; }

void TbPaletteForget(Handle palette)
{
    if (palette == nullptr)
        return;
    // One palette may serve several windows, so the whole map is walked; erase gives the next
    // valid position.
    for (auto it = WindowPalettes().begin(); it != WindowPalettes().end();)
        it = it->second == palette ? WindowPalettes().erase(it) : std::next(it);
    if (gActive == palette)
        gActive = nullptr;
}
