#include "host/Menus.h"

#include "host/Display.h"
#include "host/SystemColors.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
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
    if (from.mask & kMiimSmallIcon) {
        to.hasSmallIcon = from.hasSmallIcon;
        std::memcpy(to.smallIcon, from.smallIcon, sizeof to.smallIcon);
    }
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
// Between a label and its shortcut, and after the shortcut.
constexpr int32_t kShortcutGap = 24;
constexpr int32_t kTextRightMargin = 8;
// A small icon and the gap after it.
constexpr int32_t kSmallIconWidth = 18;

// The widest of a text entry's label and shortcut columns, as the tracker draws them
// (the shortcut follows a tab).
int32_t TextItemWidth(const std::string& text)
{
    static cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    gdi::HDC dc = gdi::CreateSurfaceDC(scratch);
    if (dc == nullptr)
        return kTextItemWidth;
    auto measure = [dc](const std::string& part) {
        gdi::SIZE size;
        gdi::GetTextExtentPoint32A(dc, part.c_str(), int32_t(part.size()), &size);
        return size.cx;
    };
    const size_t tab = text.find('\t');
    int32_t width = gdi::GetSystemMetrics(gdi::SM_CXMENUCHECK) + 2 + measure(text.substr(0, tab)) + kTextRightMargin;
    if (tab != std::string::npos)
        width += kShortcutGap + measure(text.substr(tab + 1));
    gdi::DeleteDC(dc);
    return std::max(width, kTextItemWidth);
}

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
        } else if (!(item.type & kMftOwnerDraw)) {
            w = TextItemWidth(item.text) + (item.hasSmallIcon ? kSmallIconWidth : 0);
            if (item.hasSmallIcon)
                h = std::max(h, 18);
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

// The pop-up's rows and its one-pixel frame around them.
gdi::RECT FrameOf(const std::vector<gdi::RECT>& rects)
{
    gdi::RECT box { 0, 0, 0, 0 };
    for (size_t i = 0; i < rects.size(); ++i) {
        const gdi::RECT& r = rects[i];
        if (i == 0) {
            box = r;
            continue;
        }
        box = gdi::RECT { std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
            std::max(box.bottom, r.bottom) };
    }
    return gdi::RECT { box.left - 1, box.top - 1, box.right + 1, box.bottom + 1 };
}

// What a pop-up covers of the screen, kept while it is open and put back when it
// closes, so that nothing of a closed menu stays on the screen.
struct Backing {
    cairo_surface_t* screen = nullptr;
    cairo_surface_t* pixels = nullptr;
    gdi::RECT box { 0, 0, 0, 0 };
};

Backing SaveUnder(const gdi::RECT& wanted)
{
    Backing b;
    cairo_surface_t* screen = HostDisplayScreenSurface();
    if (screen == nullptr)
        return b;
    const int32_t sw = cairo_image_surface_get_width(screen), sh = cairo_image_surface_get_height(screen);
    b.box = gdi::RECT { std::max(wanted.left, 0), std::max(wanted.top, 0), std::min(wanted.right, sw),
        std::min(wanted.bottom, sh) };
    if (b.box.right <= b.box.left || b.box.bottom <= b.box.top)
        return b;
    b.pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.box.right - b.box.left, b.box.bottom - b.box.top);
    cairo_surface_flush(screen);
    cairo_t* cr = cairo_create(b.pixels);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, screen, -b.box.left, -b.box.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    b.screen = screen;
    return b;
}

void PutBack(Backing& b)
{
    // A screen replaced meanwhile (the frame was sized) is composited afresh anyway.
    if (b.pixels != nullptr && b.screen == HostDisplayScreenSurface()) {
        cairo_surface_flush(b.screen);
        cairo_t* cr = cairo_create(b.screen);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, b.pixels, b.box.left, b.box.top);
        cairo_rectangle(cr, b.box.left, b.box.top, b.box.right - b.box.left, b.box.bottom - b.box.top);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_mark_dirty(b.screen);
    }
    if (b.pixels != nullptr)
        cairo_surface_destroy(b.pixels);
    b = Backing {};
}

void Draw(HMENU menu, const std::vector<gdi::RECT>& rects, int32_t hot, MenuOwner* owner)
{
    cairo_surface_t* screen = HostDisplayScreenSurface();
    if (screen == nullptr || rects.empty())
        return;
    gdi::HDC dc = gdi::CreateSurfaceDC(screen);
    if (dc == nullptr)
        return;
    const gdi::RECT frame = FrameOf(rects);
    gdi::HBRUSH edge = gdi::CreateSolidBrush(gdi::GetSysColor(gdi::COLOR_BTNSHADOW));
    gdi::FrameRect(dc, &frame, edge);
    gdi::DeleteObject(edge);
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
        const gdi::COLORREF ink = gdi::GetSysColor((item.state & kMfsGrayed) ? gdi::COLOR_GRAYTEXT
                                                   : selected                 ? gdi::COLOR_HIGHLIGHTTEXT
                                                                              : gdi::COLOR_MENUTEXT);
        if (item.state & kMfsChecked) {
            // The entry's checked bitmap (monochrome: its black pixels ink), else a tick.
            const int32_t mx = rects[i].left + 3, my = rects[i].top + (rects[i].bottom - rects[i].top - 7) / 2;
            gdi::SetTextColor(dc, gdi::GetSysColor(selected ? gdi::COLOR_HIGHLIGHTTEXT : gdi::COLOR_MENUTEXT));
            gdi::SetBkColor(dc, gdi::RGB(255, 255, 255));
            if (item.checked != nullptr) {
                gdi::BitBlt(dc, mx, my, 8, 7, item.checked, 0, 0, gdi::SRCAND);
            } else {
                gdi::HBRUSH tickInk = gdi::CreateSolidBrush(ink);
                static const int8_t tick[7][2] = { { 0, 3 }, { 1, 4 }, { 2, 5 }, { 3, 4 }, { 4, 3 }, { 5, 2 }, { 6, 1 } };
                for (const auto& t : tick) {
                    const gdi::RECT dot { mx + t[0], my + t[1], mx + t[0] + 1, my + t[1] + 2 };
                    gdi::FillRect(dc, &dot, tickInk);
                }
                gdi::DeleteObject(tickInk);
            }
        }
        gdi::SetBkMode(dc, gdi::TRANSPARENT);
        gdi::SetTextColor(dc, ink);
        gdi::SetTextAlign(dc, gdi::TA_TOP | gdi::TA_LEFT);
        int32_t textLeft = rects[i].left + gdi::GetSystemMetrics(gdi::SM_CXMENUCHECK) + 2;
        if (item.hasSmallIcon) {
            // The small icon's set pixels in the text's colour, centred on the row.
            gdi::HBRUSH iconInk = gdi::CreateSolidBrush(ink);
            const int32_t iy = rects[i].top + (rects[i].bottom - rects[i].top - 16) / 2;
            for (int32_t row = 0; row < 16; ++row)
                for (int32_t col = 0; col < 16; ++col)
                    if (item.smallIcon[row] & (0x8000 >> col)) {
                        const gdi::RECT dot { textLeft + col, iy + row, textLeft + col + 1, iy + row + 1 };
                        gdi::FillRect(dc, &dot, iconInk);
                    }
            gdi::DeleteObject(iconInk);
            textLeft += kSmallIconWidth;
        }
        const size_t tab = item.text.find('\t');
        const std::string label = item.text.substr(0, tab);
        gdi::TextOutA(dc, textLeft, rects[i].top + 2, label.c_str(), int32_t(label.size()));
        if (tab != std::string::npos) {
            // The shortcut column, flush with the right edge.
            const std::string keys = item.text.substr(tab + 1);
            gdi::SetTextAlign(dc, gdi::TA_TOP | gdi::TA_RIGHT);
            gdi::TextOutA(dc, rects[i].right - kTextRightMargin, rects[i].top + 2, keys.c_str(), int32_t(keys.size()));
        }
        if (item.submenu != nullptr) {
            // The arrow of an entry that opens a sub-menu.
            gdi::HBRUSH arrow = gdi::CreateSolidBrush(ink);
            const int32_t ax = rects[i].right - 8, ay = (rects[i].top + rects[i].bottom) / 2;
            for (int32_t k = 0; k < 4; ++k) {
                const gdi::RECT bar { ax + k, ay - 3 + k, ax + k + 1, ay + 4 - k };
                gdi::FillRect(dc, &bar, arrow);
            }
            gdi::DeleteObject(arrow);
        }
    }
    gdi::DeleteDC(dc);
}

// Messages the tracker has no use for are kept and handed back when it ends, so that
// a close, a paint or the end of the session is not lost while a menu is open.
bool IsTrackingInput(uint32_t message)
{
    switch (message) {
    case kHostMsgMouseMove:
    case kHostMsgLButtonDown:
    case kHostMsgLButtonDblClk:
    case kHostMsgLButtonUp:
    case kHostMsgRButtonDown:
    case kHostMsgRButtonDblClk:
    case kHostMsgRButtonUp:
    case kHostMsgKeyDown:
    case kHostMsgKeyUp:
    case kHostMsgChar:
    case kHostMsgSysKeyDown:
    case kHostMsgSysKeyUp:
    case kHostMsgSysChar: return true;
    default: return false;
    }
}

} // namespace

uint32_t TrackPopupMenu(HMENU menu, int32_t x, int32_t y, MenuOwner* owner)
{
    if (!IsMenu(menu) || menu->items.empty())
        return 0;
    // The open pop-ups: the first is the menu itself, each next one the sub-menu of
    // the hot entry of the one before, opened beside it. Each keeps what it covers.
    struct Level {
        HMENU menu;
        std::vector<gdi::RECT> rects;
        int32_t hot = -1;
        Backing under;
    };
    std::vector<Level> levels;
    auto open = [&](HMENU m, int32_t at, int32_t top) {
        Level l { m, LayoutPopupMenu(m, at, top, owner), -1, Backing {} };
        l.under = SaveUnder(FrameOf(l.rects));
        levels.push_back(std::move(l));
    };
    // Closes the levels past the first `keep`, the deepest first.
    auto closeTo = [&](size_t keep) {
        while (levels.size() > keep) {
            PutBack(levels.back().under);
            levels.pop_back();
        }
    };
    open(menu, x, y);
    uint32_t chosen = 0;
    bool done = false;
    uint64_t endingKey = 0;
    std::vector<HostMessage> kept;
    auto drawAll = [&] {
        for (const Level& l : levels)
            Draw(l.menu, l.rects, l.hot, owner);
        HostDisplayPresent();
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
        closeTo(level + 1);
        levels[level].hot = entry;
        if (entry < 0)
            return;
        const MenuItemInfo& item = levels[level].menu->items[size_t(entry)];
        if (item.submenu != nullptr && IsMenu(item.submenu) && !item.submenu->items.empty()
            && (item.state & kMfsGrayed) == 0) {
            const gdi::RECT at = levels[level].rects[size_t(entry)];
            open(item.submenu, at.right, at.top);
        }
    };
    drawAll();
    // The release of the click that opened the menu leaves it open: a release chooses
    // once the pointer has moved or pressed since.
    bool armed = false;
    while (!done) {
        HostMessage m;
        if (!HostDisplayGetMessage(m)) {
            if (HostDisplayIsHeadless() || !HostDisplayIsStarted() || HostQuitRequested())
                break;
            HostDisplayPump(20);
            if (owner != nullptr)
                owner->EnterIdle(0, 0);
            continue;
        }
        if (!IsTrackingInput(m.message)) {
            kept.push_back(std::move(m));
            continue;
        }
        const int32_t px = HostLParamLow(m.lParam), py = HostLParamHigh(m.lParam);
        size_t level = 0;
        int32_t entry = -1;
        switch (m.message) {
        case kHostMsgMouseMove:
            armed = true;
            if (hitAt(px, py, level, entry)) {
                if (level != levels.size() - 1 || levels[level].hot != entry) {
                    if (levels[level].hot != entry)
                        makeHot(level, entry);
                    drawAll();
                }
            } else if (owner != nullptr && owner->EndsTrackingAt(px, py, false)) {
                done = true;
                break;
            }
            if (owner != nullptr)
                owner->EnterIdle(px, py);
            break;
        case kHostMsgLButtonDown:
        case kHostMsgRButtonDown:
        case kHostMsgLButtonDblClk: // a second press soon after the first is a press too
        case kHostMsgRButtonDblClk:
            armed = true;
            if (!hitAt(px, py, level, entry)) {
                if (owner != nullptr)
                    owner->EndsTrackingAt(px, py, true);
                done = true;
            }
            break;
        case kHostMsgLButtonUp:
        case kHostMsgRButtonUp:
            if (armed && hitAt(px, py, level, entry) && Choosable(levels[level].menu->items[size_t(entry)])) {
                chosen = levels[level].menu->items[size_t(entry)].id;
                done = true;
            }
            break;
        case kHostMsgKeyDown: {
            Level& last = levels.back();
            if (m.wParam == 0x1B) { // Escape
                done = true;
                endingKey = 0x1B;
            } else if (m.wParam == 0x0D) { // Return
                if (last.hot >= 0 && Choosable(last.menu->items[size_t(last.hot)]))
                    chosen = last.menu->items[size_t(last.hot)].id;
                done = true;
                endingKey = 0x0D;
            } else if (m.wParam == 0x28 || m.wParam == 0x26) { // Down, Up
                const int32_t n = int32_t(last.rects.size()), step = m.wParam == 0x28 ? 1 : -1;
                // With no entry hot, Down goes to the first and Up to the last.
                for (int32_t k = 0, at = last.hot >= 0 ? last.hot : step > 0 ? -1 : 0; k < n; ++k) {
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
                closeTo(levels.size() - 1);
                drawAll();
            }
            break;
        }
        default: break;
        }
    }
    closeTo(0);
    HostDisplayPresent();
    // The key that ended the menu came with its character: it is the menu's too, or
    // the dialog the chosen item opens would take it as its own Return or Escape.
    if (endingKey != 0) {
        HostMessage next;
        if (HostDisplayGetMessage(next) && !(next.message == kHostMsgChar && next.wParam == endingKey))
            kept.push_back(std::move(next));
    }
    for (HostMessage& m : kept)
        HostDisplayPostMessage(std::move(m));
    if (owner != nullptr)
        owner->ExitMenuLoop();
    return chosen;
}

} // namespace host
