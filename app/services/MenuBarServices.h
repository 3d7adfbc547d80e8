// What the application shell uses of the menu bars of the lists-and-menus layer: a
// reference-counted menu bar per process that can be made the shown one. Header
// only, the least the scheduler needs until that layer builds its menus; the layer
// sets the hook that shows a bar.
#pragma once

#include <cassert>
#include <cstdint>

class V7QMenuBar;

struct MenuBarServices {
    // Installs the bar's menus as the shown menu bar; null: nothing is drawn.
    void (*makeCurrent)(V7QMenuBar* bar) = nullptr;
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

    void MakeCurrent()
    {
        if (TheMenuBarServices().makeCurrent)
            TheMenuBarServices().makeCurrent(this);
    }

private:
    ~V7QMenuBar() = default;
    int16_t m_kind;
    int32_t m_refCount = 1; // the creator's
};
