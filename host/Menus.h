// The native menu model: menus of items (text, state, type, id, sub-menu, item data,
// checked and unchecked bitmaps), made, filled and read as the framework's menus
// mirror themselves into them, and a modal tracker that shows a pop-up and answers the
// id of the chosen entry.
//
// The tracker lays the entries out in columns (an entry typed kMftMenuBarBreak starts a
// new one), asks the owner to measure and draw owner-drawn entries and tells it when
// it is idle, and reads the display's messages until a choice: the left button
// released over an enabled entry chooses it, Return chooses the highlighted one,
// Escape or a press outside every pop-up answers 0. Headless, a queue that runs dry
// answers 0 as well, so that a test's injected input always ends the loop; so does a
// quit signal. Each open pop-up keeps the screen pixels it covers and puts them back
// when it closes, so nothing of a closed menu stays on the screen. Messages that are
// not mouse or keyboard input (a close, a paint, the end of the session) are handed
// back to the queue when the tracking ends.
#pragma once

#include "host/Gdi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct NativeMenu;
using HMENU = NativeMenu*;

enum : uint32_t {
    kMftString = 0, kMftMenuBarBreak = 0x20, kMftOwnerDraw = 0x100, kMftSeparator = 0x800,
};
enum : uint32_t { kMfsGrayed = 3, kMfsChecked = 8, kMfsHilite = 0x80 };
enum : uint32_t {
    kMiimState = 1, kMiimId = 2, kMiimSubmenu = 4, kMiimCheckmarks = 8, kMiimType = 0x10, kMiimData = 0x20, kMiimSmallIcon = 0x40,
};

struct MenuItemInfo {
    uint32_t mask = 0;
    uint32_t type = kMftString;
    uint32_t state = 0;
    uint32_t id = 0;
    HMENU submenu = nullptr;
    gdi::HDC checked = nullptr, unchecked = nullptr; // the bitmaps (monochrome devices)
    intptr_t data = 0;
    std::string text; // Windows-1252; a tab starts the shortcut column
    // A small icon before the text (kMiimSmallIcon): 16 rows of 16 pixels, one bit each,
    // the high bit on the left; its set pixels are drawn in the text's colour.
    bool hasSmallIcon = false;
    uint16_t smallIcon[16] = {};
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus.
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);
int32_t GetMenuItemCount(HMENU menu);
// At `position` (0-based) when byPosition, else before the entry of that id; at the
// end when there is no such entry.
bool InsertMenuItem(HMENU menu, uint32_t item, bool byPosition, const MenuItemInfo& info);
bool SetMenuItemInfo(HMENU menu, uint32_t item, bool byPosition, const MenuItemInfo& info);
bool GetMenuItemInfo(HMENU menu, uint32_t item, bool byPosition, MenuItemInfo& info);

// What the tracker asks of the menu's owner (the window procedure's messages).
class MenuOwner {
public:
    virtual ~MenuOwner() = default;
    // WM_MEASUREITEM: an owner-drawn entry's size.
    virtual void MeasureItem(intptr_t data, int32_t& width, int32_t& height) = 0;
    // WM_DRAWITEM: the entry drawn in its rectangle of the device.
    virtual void DrawItem(intptr_t data, gdi::HDC dc, const gdi::RECT& rect, bool selected) = 0;
    // WM_ENTERIDLE, with the pointer in screen coordinates.
    virtual void EnterIdle(int32_t x, int32_t y) { (void)x; (void)y; }
    // WM_EXITMENULOOP.
    virtual void ExitMenuLoop() { }
    // The pointer outside every open pop-up, pressed there (`press`) or moved there:
    // true ends the tracking (answering 0) for a move; a press ends it in any case,
    // and true says the owner has taken it.
    virtual bool EndsTrackingAt(int32_t x, int32_t y, bool press)
    {
        (void)x;
        (void)y;
        (void)press;
        return false;
    }
};

// The rectangle of every entry of a pop-up shown at (x, y), in screen coordinates,
// as the tracker lays them out.
std::vector<gdi::RECT> LayoutPopupMenu(HMENU menu, int32_t x, int32_t y, MenuOwner* owner);
// Shows the pop-up at (x, y), draws it onto the screen surface when there is one, and
// answers the chosen entry's id, or 0.
uint32_t TrackPopupMenu(HMENU menu, int32_t x, int32_t y, MenuOwner* owner);

} // namespace host
