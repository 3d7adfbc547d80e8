// Menus of the toolbox layer: records of items (text, enabled, command key, mark,
// style), the current menu list, and the definition procedure that measures a menu,
// draws it into a port and finds the item under a point. A menu without a definition
// of its own uses the standard one, which shows its items as lines of text.
//
// Menus are shown through menu lists (a bar's menus in their order, with the submenus
// their items open). Several lists exist and exactly one is current: the calls on "the
// menu list" act on the current one, and the frame window's strip shows it. A menu may
// be in several lists; disposing it takes it out of all of them.
//
// TbMenuPopUpTrack answers what a test (or a headless run) scripted with
// TbMenuPopUpScriptItem / TbMenuPopUpScriptPoint; with nothing scripted the pop-up is
// dismissed and answers 0. The strip's menus are tracked on screen by the frame window.
//
// Menus live only in memory. Item numbers count from 1; item 0 means the whole menu
// (enable, disable) or "no item" (answers).
#pragma once

#include "host/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct TbMenu;
struct TbMenuList;

// The messages a definition procedure receives.
enum TbMenuMessage : int16_t {
    kTbMenuDrawMsg = 0,   // draw into the current port within *menuRect; *whichItem: the marked item
    kTbMenuChooseMsg = 1, // *whichItem: the chosen item before; store the item under hitPoint (0 outside)
    kTbMenuSizeMsg = 2,   // store the menu's width and height (TbMenuSetSize)
    kTbMenuPopUpMsg = 3,  // store in *menuRect where the menu opens at hitPoint; *whichItem: the item shown there
    kTbMenuDrawMarkedMsg = 16967, // draw as kTbMenuDrawMsg with *whichItem (not 0) marked
};

using TbMenuDefinition = void (*)(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint,
    int16_t* whichItem);

// Command-key values with a meaning of their own.
inline constexpr uint8_t kTbMenuKeySubmenu = 27;   // the mark holds a submenu id
inline constexpr uint8_t kTbMenuKeySmallIcon = 30; // the icon is a small icon
// The small icons of items: icon n is the n-th (from 0) of this 'SICN' list.
inline constexpr int16_t kTbMenuSmallIconList = 256;
inline constexpr uint8_t kTbMenuCheckMark = 18;    // the mark character of a checked item
inline constexpr int16_t kTbMenuItemLast = 255;    // "after the last item" for inserts

struct TbMenuItem {
    std::string text; // Mac Roman, at most 255 bytes
    bool enabled = true;
    uint8_t key = 0;
    uint8_t mark = 0;
    uint8_t style = 0; // bold 1, italic 2, underline 4, ...
    uint8_t icon = 0;
    int32_t property = 0;
    int16_t ord545 = 0; // the value TbOrd545 recorded; it changes nothing shown
};

struct TbMenu {
    int16_t id = 0;
    std::string title;
    bool enabled = true; // the whole menu
    int16_t width = 0, height = 0;
    std::vector<TbMenuItem> items;
    TbMenuDefinition definition = nullptr; // null: the standard text menu
    intptr_t refCon = 0;                   // the definition's own data
};

// A new empty menu (title may be null); null when memory is short.
TbMenu* TbMenuNew(int16_t id, ConstStringPtr title);
// Frees the menu; it leaves the current menu list first.
void TbMenuDispose(TbMenu* menu);

// Appends items from a text: ";" or a line break separates items; within an item "("
// disables it, "!c" marks it with c, "/c" gives it the command key c, "^c" the icon
// c - '0', "<c" a style (B bold, I italic, U underline, O outline, S shadow). An empty
// text adds nothing.
void TbMenuAppend(TbMenu* menu, ConstStringPtr text);
// The same, the items going after item `after` (0 first, 255 or past the end last).
void TbMenuItemInsert(TbMenu* menu, ConstStringPtr text, int16_t after);
// Removes an item; items past it move up.
void TbMenuItemDelete(TbMenu* menu, int16_t item);
int16_t TbMenuItemCount(const TbMenu* menu);

// Sets the item's text literally (no metacharacters); out of range does nothing.
void TbMenuItemSetText(TbMenu* menu, int16_t item, ConstStringPtr text);
// The item's text; empty out of range.
void TbMenuItemGetText(const TbMenu* menu, int16_t item, StringPtr text);
// Item 0 is the whole menu.
void TbMenuItemEnable(TbMenu* menu, int16_t item);
void TbMenuItemDisable(TbMenu* menu, int16_t item);
// True when both the menu and the item are enabled (item 0: the menu alone).
bool TbMenuItemIsEnabled(const TbMenu* menu, int16_t item);
void TbMenuItemCheck(TbMenu* menu, int16_t item, bool checked);
void TbMenuItemSetMark(TbMenu* menu, int16_t item, uint8_t mark);
uint8_t TbMenuItemGetMark(const TbMenu* menu, int16_t item);
void TbMenuItemSetKey(TbMenu* menu, int16_t item, uint8_t key);
uint8_t TbMenuItemGetKey(const TbMenu* menu, int16_t item);
void TbMenuItemSetStyle(TbMenu* menu, int16_t item, uint8_t style);
// The item's icon number (with key kTbMenuKeySmallIcon: a small icon).
void TbMenuItemSetIcon(TbMenu* menu, int16_t item, uint8_t icon);
uint8_t TbMenuItemGetIcon(const TbMenu* menu, int16_t item);
uint8_t TbMenuItemGetStyle(const TbMenu* menu, int16_t item);

// The definition procedure and its data.
void TbMenuSetDefinition(TbMenu* menu, TbMenuDefinition definition);
void TbMenuSetSize(TbMenu* menu, int16_t width, int16_t height);
// Asks the definition for the menu's size (width and height of the record).
void TbMenuMeasure(TbMenu* menu);
// Draws the menu into the current port within rect, `marked` shown as chosen (the
// draw message for 0, the draw-marked message otherwise).
void TbMenuDraw(TbMenu* menu, const TbRect& rect, int16_t marked);
// The item under a point of a menu drawn in rect, `current` the item chosen before
// (the definition may redraw both); 0 outside or on a disabled item.
int16_t TbMenuChoose(TbMenu* menu, const TbRect& rect, TbPoint point, int16_t current);
// Where the menu opens when popped up at a point with `item` under it.
TbRect TbMenuPopUpRect(TbMenu* menu, TbPoint point, int16_t item);

// The standard definition (used for menus without one), for definitions that pass
// messages on.
void TbMenuStandardDefinition(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint,
    int16_t* whichItem);
// The standard menu's line height and side margin.
int16_t TbMenuStandardLineHeight();
inline constexpr int16_t kTbMenuTextMargin = 14;

// The current menu list. Inserting before id `beforeId` (0: at the end); a menu that is
// already in the list is not inserted again.
void TbMenuInsert(TbMenu* menu, int16_t beforeId);
void TbMenuRemove(int16_t id);
TbMenu* TbMenuFindById(int16_t id);
// The menu at position `index` (from 1) of the list; null past the end.
TbMenu* TbMenuAtIndex(int16_t index);
void TbMenuBarClear();
// The submenus of the current menu list (inserted with TbMenuInsertSubmenu): they are
// not shown in the bar but a command key of theirs counts. Cleared with the bar.
void TbMenuInsertSubmenu(TbMenu* menu);
TbMenu* TbMenuFindSubmenu(int16_t id);
// The enabled item of the bar's menus (then of the submenus) whose command key is
// `key` (either case): id * 65536 + item, 0 when no item has it.
int32_t TbMenuKey(uint8_t key);

// The menu bar changed (its menus, their titles or whether they are enabled): the
// frame's strip is drawn again with the next composite. Invalidate is the same here,
// the strip being drawn only with the composite.
void TbMenuBarDraw();
void TbMenuBarInvalidate();

// Menu lists. A new list is empty; null when memory is short. Disposing frees the list,
// not its menus; when it was current the layer's own list (empty unless filled) becomes
// current. The layer's own list is never disposed.
TbMenuList* TbMenuListNew();
void TbMenuListDispose(TbMenuList* list);
// The current list (the layer's own when no other was made current).
TbMenuList* TbMenuBarGetCurrent();
// Makes a live list current (null: the layer's own); a disposed list is refused. The
// strip is not marked: the caller invalidates when the shown bar changed.
void TbMenuBarSetCurrent(TbMenuList* list);
// A new list holding the current list's menus and submenus (the menus are shared).
TbMenuList* TbMenuBarCopy();
// Makes a list current for a scope; the list current before is current again at its
// end (the calls on "the menu list" made meanwhile act on `list`).
class TbMenuListSwap {
public:
    explicit TbMenuListSwap(TbMenuList* list) : fPrevious(TbMenuBarGetCurrent()) { TbMenuBarSetCurrent(list); }
    ~TbMenuListSwap() { TbMenuBarSetCurrent(fPrevious); }
    TbMenuListSwap(const TbMenuListSwap&) = delete;
    TbMenuListSwap& operator=(const TbMenuListSwap&) = delete;

private:
    TbMenuList* fPrevious;
};
bool TbMenuListIsLive(const TbMenuList* list);
// The count of menus in the bar of a live list (submenus not counted); 0 otherwise.
int16_t TbMenuListCount(const TbMenuList* list);

// The title of menu id is shown highlighted (0: none).
void TbMenuHighlight(int16_t id);
int16_t TbMenuHighlighted();

// An item-level call whose effect is not known: the value is recorded in the item
// (TbMenuItem::ord545) and nothing else changes.
void TbOrd545(TbMenu* menu, int16_t item, int16_t value);

// The menu as a pop-up of the native tracker (host/Menus.h): each item's text in the
// 8-bit native set, its command key after a tab ("Ctrl+Q"), disabled items greyed,
// checked items checked, "-" items as separators, and an item that opens a submenu of
// the current list with that submenu under it. Each entry's id is the menu command,
// menu id * 65536 + item. Null for a null menu; the caller destroys the pop-up
// (host::DestroyMenu takes its submenus with it).
host::HMENU TbMenuMakeNative(const TbMenu* menu);

// A menu made from a 'MENU' resource of the chain: the 16-bit id, width, height,
// definition id and filler, the 32-bit enable flags (bit 0 the menu, bit n item n),
// the title, then per item its text, icon, key, mark and style bytes, ended by an
// empty text; all big-endian. The menu's id is the resource's number. Null when the
// resource is missing or damaged (a length running past the data, no end mark).
TbMenu* TbMenuGetResource(int16_t id);
// The same from the bytes of such a resource.
TbMenu* TbMenuFromResourceBytes(const uint8_t* bytes, int32_t size);

// Pops the menu up at a global point with `item` under it; answers id * 65536 + item
// for a chosen enabled item, 0 when nothing was chosen. Without a screen to track on,
// the answer is the next scripted one (used once).
int32_t TbMenuPopUpTrack(TbMenu* menu, int16_t top, int16_t left, int16_t item);
// Scripts the next pop-up: choose this item (0: dismiss).
void TbMenuPopUpScriptItem(int16_t item);
// Scripts the next pop-up: choose item `item` of submenu `submenu`, which an item of the
// popped-up menu, or of a submenu it opens, opens (key kTbMenuKeySubmenu, mark the id);
// answers submenu * 65536 + item, 0 when no enabled item opens it or the item is not
// enabled.
void TbMenuPopUpScriptSubmenuItem(int16_t submenu, int16_t item);
// Scripts the next pop-up: a click at this global point, chosen through the menu's
// definition over the pop-up rectangle.
void TbMenuPopUpScriptPoint(TbPoint point);
void TbMenuPopUpScriptClear();
// How many pop-ups have been asked for (tests of "no pop-up shown").
uint32_t TbMenuPopUpCount();

