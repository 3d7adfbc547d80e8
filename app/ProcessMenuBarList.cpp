// V7QMenuBar over the toolbox's menu lists.
#include "app/services/MenuBarServices.h"

#include "toolbox/Menus.h"

// Wraps one toolbox menu list as a reference-counted menu bar. A bar borrows the current list
// (kind 2) or owns a copied or new one, and the destructor disposes of the list unless it is
// borrowed. Inserting, finding, removing and enabling menus go through OnList, which swaps the
// bar's list in for the length of one call, so that a bar can be edited without being shown.
// MakeCurrent leaves the switch to a service when one is set and otherwise calls Show.
V7QMenuBar::V7QMenuBar(int16_t kind) : m_kind(kind)
{
    switch (kind) {
    case 1: m_list = TbMenuBarCopy(); break;
    case 2: m_list = TbMenuBarGetCurrent(); break;
    default: m_list = TbMenuListNew(); break;
    }
}

V7QMenuBar::V7QMenuBar(const StandardMenuDefinition& definition)
    : m_kind(0), m_standard(true), m_definition(definition), m_list(TbMenuListNew())
{
}

V7QMenuBar::~V7QMenuBar()
{
    // A borrowed list stays its owner's. An own list goes even when it is shown (the
    // layer then shows its own list) rather than being left behind unowned.
    if (m_kind != 2)
        TbMenuListDispose(m_list);
}

int32_t V7QMenuBar::Retain(V7QMenuBar* bar)
{
    return bar ? ++bar->m_refCount : 0;
}

int32_t V7QMenuBar::Release(V7QMenuBar* bar)
{
    if (!bar)
        return 0;
    const int32_t count = --bar->m_refCount;
    if (count <= 0) {
        // The last release puts the count back to 1 while the destructor runs. A Retain and
        // Release pair during the destruction then goes 1, 2, 1 and does not delete the bar a
        // second time.
        bar->m_refCount = count + 1;
        delete bar;
    }
    return count;
}

int16_t V7QMenuBar::CountMenus() const { return TbMenuListCount(m_list); }

template <class Call> void V7QMenuBar::OnList(Call call)
{
    // For a list that is no longer live the call is skipped: an edit does nothing and a find
    // answers null.
    if (!TbMenuListIsLive(m_list))
        return;
    TbMenuListSwap swap(m_list);
    call();
}

void V7QMenuBar::InsertMenu(TbMenu* menu, int16_t beforeId)
{
    OnList([&] { TbMenuInsert(menu, beforeId); });
}

TbMenu* V7QMenuBar::FindMenu(int16_t id)
{
    TbMenu* found = nullptr;
    OnList([&] { found = TbMenuFindById(id); });
    return found;
}

TbMenu* V7QMenuBar::FindMenuNative(int16_t n)
{
    TbMenu* found = nullptr;
    OnList([&] { found = TbMenuAtIndex(n); });
    return found;
}

void V7QMenuBar::RemoveMenu(int16_t id)
{
    OnList([&] { TbMenuRemove(id); });
}

void V7QMenuBar::DisposeMenu(TbMenu* menu)
{
    OnList([&] { TbMenuDispose(menu); });
}

void V7QMenuBar::Clear()
{
    OnList([] { TbMenuBarClear(); });
}

void V7QMenuBar::EnableItems(const std::vector<std::pair<TbMenu*, int16_t>>& items)
{
    OnList([&] {
        for (const auto& [menu, item] : items)
            TbMenuItemEnable(menu, item);
    });
}

bool V7QMenuBar::IsCurrent() const { return m_list != nullptr && m_list == TbMenuBarGetCurrent(); }

void V7QMenuBar::MakeCurrent()
{
    if (TheMenuBarServices().makeCurrent)
        TheMenuBarServices().makeCurrent(this);
    else
        Show();
}

void V7QMenuBar::Show()
{
    if (!TbMenuListIsLive(m_list))
        return;
    TbMenuBarSetCurrent(m_list);
    TbMenuBarInvalidate();
}
