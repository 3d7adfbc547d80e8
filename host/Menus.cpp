#include "host/Menus.h"

#include "host/Display.h"
#include "host/SystemColors.h"

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <set>

namespace host {

struct NativeMenu {
    bool popup = false;
    std::vector<MenuItemInfo> items;
};

namespace {

std::set<NativeMenu*>& Menus()
{
    static std::set<NativeMenu*> menus;
    return menus;
}

void Apply(MenuItemInfo& to, const MenuItemInfo& from)
{
    if (from.mask & kMiimState)
        to.state = from.state;
    if (from.mask & kMiimId)
        to.id = from.id;
    if (from.mask & kMiimSubmenu)
        to.submenu = from.submenu;
    if (from.mask & kMiimCheckmarks) {
        to.checked = from.checked;
        to.unchecked = from.unchecked;
    }
    if (from.mask & kMiimType) {
        to.type = from.type;
        to.text = from.text;
    }
    if (from.mask & kMiimData)
        to.data = from.data;
}

int32_t Find(HMENU menu, uint32_t item, bool byPosition)
{
    if (byPosition)
        return item < menu->items.size() ? int32_t(item) : -1;
    for (size_t i = 0; i < menu->items.size(); ++i)
        if (menu->items[i].id == item)
            return int32_t(i);
    return -1;
}

constexpr int32_t kTextItemWidth = 160;

} // namespace

HMENU CreateMenu()
{
    auto* m = new NativeMenu;
    Menus().insert(m);
    return m;
}

HMENU CreatePopupMenu()
{
    HMENU m = CreateMenu();
    m->popup = true;
    return m;
}

bool IsMenu(HMENU menu) { return menu != nullptr && Menus().count(menu) != 0; }

bool DestroyMenu(HMENU menu)
{
    if (!IsMenu(menu))
        return false;
    Menus().erase(menu);
    for (const MenuItemInfo& item : menu->items)
        if (item.submenu != nullptr)
            DestroyMenu(item.submenu);
    delete menu;
    return true;
}

int32_t GetMenuItemCount(HMENU menu) { return IsMenu(menu) ? int32_t(menu->items.size()) : -1; }

bool InsertMenuItem(HMENU menu, uint32_t item, bool byPosition, const MenuItemInfo& info)
{
    if (!IsMenu(menu))
        return false;
    MenuItemInfo stored;
    stored.mask = 0;
    Apply(stored, info);
    const int32_t at = Find(menu, item, byPosition);
    menu->items.insert(at < 0 ? menu->items.end() : menu->items.begin() + at, stored);
    return true;
}

bool SetMenuItemInfo(HMENU menu, uint32_t item, bool byPosition, const MenuItemInfo& info)
{
    if (!IsMenu(menu))
        return false;
    const int32_t at = Find(menu, item, byPosition);
    if (at < 0)
        return false;
    Apply(menu->items[size_t(at)], info);
    return true;
}

bool GetMenuItemInfo(HMENU menu, uint32_t item, bool byPosition, MenuItemInfo& info)
{
    if (!IsMenu(menu))
        return false;
    const int32_t at = Find(menu, item, byPosition);
    if (at < 0)
        return false;
    const uint32_t mask = info.mask;
    info = menu->items[size_t(at)];
    info.mask = mask;
    return true;
}

std::vector<gdi::RECT> LayoutPopupMenu(HMENU menu, int32_t x, int32_t y, MenuOwner* owner)
{
    std::vector<gdi::RECT> rects;
    if (!IsMenu(menu))
        return rects;
    const int32_t line = gdi::GetSystemMetrics(gdi::SM_CYMENU);
    const int32_t check = gdi::GetSystemMetrics(gdi::SM_CXMENUCHECK);
    int32_t columnX = x, columnWidth = 0, rowY = y;
    size_t columnStart = 0;
    auto closeColumn = [&](size_t end) {
        for (size_t i = columnStart; i < end; ++i)
            rects[i].right = rects[i].left + columnWidth;
    };
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItemInfo& item = menu->items[i];
        if ((item.type & kMftMenuBarBreak) && i > 0) {
            closeColumn(i);
            columnStart = i;
            columnX += columnWidth;
            columnWidth = 0;
            rowY = y;
        }
        int32_t w = kTextItemWidth, h = line;
        if (item.type & kMftSeparator) {
            h = line / 2;
        } else if ((item.type & kMftOwnerDraw) && owner != nullptr) {
            owner->MeasureItem(item.data, w, h);
            w += check;
        }
        rects.push_back(gdi::RECT { columnX, rowY, columnX + w, rowY + h });
        columnWidth = std::max(columnWidth, w);
        rowY += h;
    }
    closeColumn(menu->items.size());
    return rects;
}

namespace {

bool Inside(const gdi::RECT& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

bool Choosable(const MenuItemInfo& item)
{
    return !(item.type & kMftSeparator) && (item.state & kMfsGrayed) == 0 && item.submenu == nullptr;
}

void Draw(HMENU menu, const std::vector<gdi::RECT>& rects, int32_t hot, MenuOwner* owner)
{
    cairo_surface_t* screen = HostDisplayScreenSurface();
    if (screen == nullptr)
        return;
    gdi::HDC dc = gdi::CreateSurfaceDC(screen);
    if (dc == nullptr)
        return;
    for (size_t i = 0; i < rects.size(); ++i) {
        const MenuItemInfo& item = menu->items[i];
        const bool selected = int32_t(i) == hot;
        if ((item.type & kMftOwnerDraw) && owner != nullptr) {
            owner->DrawItem(item.data, dc, rects[i], selected);
            continue;
        }
        gdi::HBRUSH face = gdi::CreateSolidBrush(gdi::GetSysColor(selected ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_MENU));
        gdi::FillRect(dc, &rects[i], face);
        gdi::DeleteObject(face);
        if (item.type & kMftSeparator) {
            gdi::HBRUSH lineBrush = gdi::CreateSolidBrush(gdi::GetSysColor(gdi::COLOR_BTNSHADOW));
            const int32_t mid = (rects[i].top + rects[i].bottom) / 2;
            const gdi::RECT r { rects[i].left + 1, mid, rects[i].right - 1, mid + 1 };
            gdi::FillRect(dc, &r, lineBrush);
            gdi::DeleteObject(lineBrush);
            continue;
        }
        if (item.state & kMfsChecked) {
            // The entry's checked bitmap (monochrome: its black pixels ink), else a tick.
            const int32_t mx = rects[i].left + 3, my = rects[i].top + (rects[i].bottom - rects[i].top - 7) / 2;
            gdi::SetTextColor(dc, gdi::GetSysColor(selected ? gdi::COLOR_HIGHLIGHTTEXT : gdi::COLOR_MENUTEXT));
            gdi::SetBkColor(dc, gdi::RGB(255, 255, 255));
            if (item.checked != nullptr) {
                gdi::BitBlt(dc, mx, my, 8, 7, item.checked, 0, 0, gdi::SRCAND);
            } else {
                gdi::HBRUSH ink = gdi::CreateSolidBrush(gdi::GetSysColor(selected ? gdi::COLOR_HIGHLIGHTTEXT : gdi::COLOR_MENUTEXT));
                static const int8_t tick[7][2] = { { 0, 3 }, { 1, 4 }, { 2, 5 }, { 3, 4 }, { 4, 3 }, { 5, 2 }, { 6, 1 } };
                for (const auto& t : tick) {
                    const gdi::RECT dot { mx + t[0], my + t[1], mx + t[0] + 1, my + t[1] + 2 };
                    gdi::FillRect(dc, &dot, ink);
                }
                gdi::DeleteObject(ink);
            }
        }
        gdi::SetBkMode(dc, gdi::TRANSPARENT);
        gdi::SetTextColor(dc, gdi::GetSysColor((item.state & kMfsGrayed) ? gdi::COLOR_GRAYTEXT
                                                                       : selected ? gdi::COLOR_HIGHLIGHTTEXT : gdi::COLOR_MENUTEXT));
        gdi::SetTextAlign(dc, gdi::TA_TOP | gdi::TA_LEFT);
        const std::string label = item.text.substr(0, item.text.find('\t'));
        gdi::TextOutA(dc, rects[i].left + gdi::GetSystemMetrics(gdi::SM_CXMENUCHECK) + 2, rects[i].top + 2,
            label.c_str(), int32_t(label.size()));
    }
    gdi::DeleteDC(dc);
    HostDisplayPresent();
}

} // namespace

uint32_t TrackPopupMenu(HMENU menu, int32_t x, int32_t y, MenuOwner* owner)
{
    if (!IsMenu(menu) || menu->items.empty())
        return 0;
    // The open pop-ups: the first is the menu itself, each next one the sub-menu of
    // the hot entry of the one before, opened beside it.
    struct Level {
        HMENU menu;
        std::vector<gdi::RECT> rects;
        int32_t hot = -1;
    };
    std::vector<Level> levels;
    levels.push_back(Level { menu, LayoutPopupMenu(menu, x, y, owner) });
    uint32_t chosen = 0;
    bool done = false;
    auto drawAll = [&] {
        for (const Level& l : levels)
            Draw(l.menu, l.rects, l.hot, owner);
    };
    // The deepest level and entry under a point; false when none.
    auto hitAt = [&](int32_t px, int32_t py, size_t& level, int32_t& entry) {
        for (size_t k = levels.size(); k-- > 0;)
            for (size_t i = 0; i < levels[k].rects.size(); ++i)
                if (Inside(levels[k].rects[i], px, py)) {
                    level = k;
                    entry = int32_t(i);
                    return true;
                }
        return false;
    };
    // Makes `entry` of `level` hot, closing deeper levels and opening its sub-menu.
    auto makeHot = [&](size_t level, int32_t entry) {
        levels.resize(level + 1);
        levels[level].hot = entry;
        if (entry < 0)
            return;
        const MenuItemInfo& item = levels[level].menu->items[size_t(entry)];
        if (item.submenu != nullptr && IsMenu(item.submenu) && !item.submenu->items.empty()
            && (item.state & kMfsGrayed) == 0) {
            const gdi::RECT& at = levels[level].rects[size_t(entry)];
            levels.push_back(Level { item.submenu, LayoutPopupMenu(item.submenu, at.right, at.top, owner) });
        }
    };
    drawAll();
    while (!done) {
        HostMessage m;
        if (!HostDisplayGetMessage(m)) {
            if (HostDisplayIsHeadless() || !HostDisplayIsStarted())
                break;
            HostDisplayPump(20);
            if (owner != nullptr)
                owner->EnterIdle(0, 0);
            continue;
        }
        const int32_t px = HostLParamLow(m.lParam), py = HostLParamHigh(m.lParam);
        size_t level = 0;
        int32_t entry = -1;
        switch (m.message) {
        case kHostMsgMouseMove:
            if (hitAt(px, py, level, entry) && (level != levels.size() - 1 || levels[level].hot != entry)) {
                if (levels[level].hot != entry)
                    makeHot(level, entry);
                drawAll();
            }
            if (owner != nullptr)
                owner->EnterIdle(px, py);
            break;
        case kHostMsgLButtonDown:
        case kHostMsgRButtonDown:
            if (!hitAt(px, py, level, entry))
                done = true;
            break;
        case kHostMsgLButtonUp:
        case kHostMsgRButtonUp:
            if (hitAt(px, py, level, entry) && Choosable(levels[level].menu->items[size_t(entry)])) {
                chosen = levels[level].menu->items[size_t(entry)].id;
                done = true;
            }
            break;
        case kHostMsgKeyDown: {
            Level& last = levels.back();
            if (m.wParam == 0x1B) { // Escape
                done = true;
            } else if (m.wParam == 0x0D) { // Return
                if (last.hot >= 0 && Choosable(last.menu->items[size_t(last.hot)]))
                    chosen = last.menu->items[size_t(last.hot)].id;
                done = true;
            } else if (m.wParam == 0x28 || m.wParam == 0x26) { // Down, Up
                const int32_t n = int32_t(last.rects.size()), step = m.wParam == 0x28 ? 1 : -1;
                for (int32_t k = 0, at = last.hot; k < n; ++k) {
                    at = (at + step + n) % n;
                    if (!(last.menu->items[size_t(at)].type & kMftSeparator)) {
                        last.hot = at;
                        break;
                    }
                }
                drawAll();
            } else if (m.wParam == 0x27) { // Right: into the hot entry's sub-menu
                const size_t depth = levels.size() - 1;
                if (last.hot >= 0) {
                    makeHot(depth, last.hot);
                    if (levels.size() > depth + 1)
                        levels.back().hot = 0;
                } else if (depth > 0) {
                    last.hot = 0; // a sub-menu opened by the pointer: its first entry
                }
                drawAll();
            } else if (m.wParam == 0x25 && levels.size() > 1) { // Left: back out
                levels.pop_back();
                drawAll();
            }
            break;
        }
        default: break;
        }
    }
    if (owner != nullptr)
        owner->ExitMenuLoop();
    return chosen;
}

} // namespace host
