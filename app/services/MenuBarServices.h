// What the application shell uses of the menu bars of the lists-and-menus layer: a
// reference-counted menu bar per process that can be made the shown one. Header
// only, the least the scheduler needs until that layer builds its menus; the layer
// sets the hook that shows a bar.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

class V7QMenuBar;
struct TbMenu;

// The stored definition of a standard bar: up to 18 menus (entries 1 to 18 of the
// list it was built from; null where a MENU resource was missing), each shown in the
// bar or kept as a submenu of one of its items.
struct StandardMenuEntry {
    TbMenu* menu = nullptr;
    bool submenu = false;
};
inline constexpr int kStandardMenuListSize = 18;
struct StandardMenuDefinition {
    std::array<StandardMenuEntry, kStandardMenuListSize> entries {};
    int16_t count = 0;
};

struct MenuBarServices {
    // Installs the bar's menus as the shown menu bar; null: nothing is drawn.
    void (*makeCurrent)(V7QMenuBar* bar) = nullptr;
    // Rebuilds the window-list menu from the open windows; null: there is none.
    void (*rebuildWindowsMenu)() = nullptr;
};

inline MenuBarServices& TheMenuBarServices()
{
    static MenuBarServices services;
    return services;
}

class V7QMenuBar {
public:
    // Kind 0 is the empty menu bar of a process.
    explicit V7QMenuBar(int16_t kind = 0) : m_kind(kind) {}
    // Kind 1: a standard bar, a copy of its stored definition (the menus stay the
    // builder's).
    explicit V7QMenuBar(const StandardMenuDefinition& definition) : m_kind(1), m_definition(definition) {}
    V7QMenuBar(const V7QMenuBar&) = delete;
    V7QMenuBar& operator=(const V7QMenuBar&) = delete;

    void Retain() { ++m_refCount; }
    void Release()
    {
        assert(m_refCount > 0);
        if (--m_refCount == 0)
            delete this;
    }
    int32_t RefCount() const { return m_refCount; }
    int16_t Kind() const { return m_kind; }
    const StandardMenuDefinition& Definition() const { return m_definition; }

    void MakeCurrent()
    {
        if (TheMenuBarServices().makeCurrent)
            TheMenuBarServices().makeCurrent(this);
    }

private:
    ~V7QMenuBar() = default;
    int16_t m_kind;
    StandardMenuDefinition m_definition;
    int32_t m_refCount = 1; // the creator's
};
