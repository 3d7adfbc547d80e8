// The chart's 25 menus: loaded from 'MENU' 14501 to 14525, the in-area menu bar
// (menus 2 to 7) drawn and tracked, a choice turned into its command or handed to the
// document's menu method.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Menus.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int16_t kChartMenuCount = 25;
inline constexpr int16_t kChartFirstMenu = 14501;
inline constexpr int16_t kFirstMenuBarMenu = 2;

// The menus read into the globals with their enable flags; false when one is missing.
bool ChartLoadMenus();
void ChartDisposeMenus();
// The edit menu: undo 1, cut 3, copy 4, paste 5, clear 6.
inline constexpr int16_t kChartEditMenu = 3;

// Menu 1 to 25, null when not loaded.
TbMenu* ChartMenuOf(int16_t menu);

// The command code a menu method receives for the choice (0: none).
int32_t ChartMenuCommandCode(ChartDocument& doc, int16_t menu, int16_t item);
// Hands the choice to the document's menu method when it has one and the choice did
// not come from a command; true when handed (the choice is then not carried out).
bool ChartRunMenuMethod(ChartDocument& doc, int16_t menu, int16_t item);
// 3 for a menu not of the chart's, else 0.
int16_t ChartRunMenuCommand(ChartDocument& doc, int16_t menu, int16_t item);
// What the last choice run gave: 0 done, kChartNoCommandBody for an item with no body.
int16_t ChartLastMenuError();

// The bar's style from the system's menu font: its face and height, plain; a negative
// title gap becomes two spaces' width, a negative baseline offset the descent + 1, and
// the bar is as tall as the baseline offset, the ascent and one.
void ChartSetMenuBarStyle();

// The bar at the top of the area, one pixel inside it.
TbRect ChartMenuBarRect(const ChartDocument& doc);
// The in-area menu bar's zoom box and its icons (plain, pressed).
inline constexpr int16_t kChartZoomBoxIcon = 9054, kChartZoomBoxPressedIcon = 9055;
TbRect ChartMenuBarZoomBox(const ChartDocument& doc);
void ChartDrawMenuBar(ChartDocument& doc);
void ChartDrawMenuTitle(ChartDocument& doc, bool selected, int16_t menu);
// The title (2 to 7) at a local point of the bar, 0 when none.
int16_t ChartMenuTitleAt(const ChartDocument& doc, TbPoint where);
// Tracks a press on the bar: menu * 65536 + item, 0 when nothing was chosen.
int32_t ChartTrackMenuBar(ChartDocument& doc, TbPoint where);

// Pops chart menu `menu` (with its submenus, its items as the document enables them) up
// at a local point and runs the choice with the command origin given; 0 when nothing was
// chosen, else what running it gave.
int16_t ChartPopUpMenu(ChartDocument& doc, int16_t menu, TbPoint corner, int16_t origin);

// The Chart menu (5) and the gallery pop-ups (13 and 14, items + 1000); 0 when done
// or declined, else the error.
int16_t ChartChartMenu(ChartDocument& doc, int16_t item);
// The gallery's positions and the types they stand for (0 outside the mapping).
int16_t ChartGalleryType(bool twoD, int16_t position);
int16_t ChartGalleryPosition(bool twoD, int16_t type);

// The event method's step of an area event: false when the event is not in the
// document's mask; else the method (when one is named) is called by number with the
// document, the event's bit, the table and the field, and the answer is true (301).
bool ChartRunEventMethod(ChartDocument& doc);
// The document's reference, as the methods it calls receive it (0 when not listed).
int32_t ChartDocumentHandle(const ChartDocument& doc);

// The document's menu state brought up to date with its objects, selection and the
// operation waiting; an active document's menus follow, and its bar is drawn again
// when a menu as a whole changed.
void ChartUpdateMenus(ChartDocument& doc);
// A width item's text as a right-to-left system shows it: a trailing ellipsis first.
std::string ChartEllipsisToFront(const std::string& text);
// What the selected objects take (groups entered), as bits: 0-5 text (0 any text, then
// font, size, style, justification, colour), 14 a chart, 15-22 lines, fills and
// shapes, 23 a group, 24-25 field references and pictures, 26-28 2D, 3D and XY charts,
// and the bits the charts' own format masks give.
uint32_t ChartSelectionPropertyMask(ChartDocument& doc);
// The line width menu's item for a width (document units): 1 to 5 for 1/4, 1, 2, 4 and
// 6 points, 6 for another width, 0 for none (negative: the objects' widths differ).
int16_t ChartLineWidthItem(int32_t width);
// The undo item's text: the list (14508 undo, 14509 redo after an undo) and its item
// by the operation's kind.
int16_t ChartUndoTextList(const ChartDocument& doc);
int16_t ChartUndoTextItem(int16_t kind);

// A command key looked up in the 25 menus (menu 1 first, item 1 first; submenu items
// and items without key skipped, letters compared upper-cased): the first item with
// the key runs when its menu and it are enabled. True once such an item is found.
bool ChartRunMenuKey(ChartDocument& doc, uint8_t key);

// The pattern palettes (menus 19 and 21): 6 by 6 cells of 30 x 15 pixels, 34 and 19
// apart from 6 pixels inside; the cell (1 to 36) under a point, 0 outside, and a
// cell's rectangle.
int16_t ChartPatternCellAt(const TbRect& menuRect, TbPoint where);
TbRect ChartPatternCellRect(const TbRect& menuRect, int16_t cell);

// The window kind of a chart window.
inline constexpr int16_t kChartWindowKind = 8;
// The menus set for the kind of the front window when it changed since the last call:
// the file menu's window items and the edit and object menus follow whether a chart
// window is in front.
void ChartEnableMenusForWindow(ChartDocument& doc, int16_t frontKind);

void ChartInstallMenus();

// The colour palette menus (16 or 256 colours, none for another count): a cell's
// rectangle in the menu and the cell under a point (0 outside; a point in a margin
// counts for the nearest cell).
TbRect ChartColourCellRect(const TbRect& menuRect, int16_t colours, int16_t cell);
int16_t ChartColourCellAt(const TbRect& menuRect, int16_t colours, TbPoint where);

// Submenus: an item whose key is kTbMenuKeySubmenu holds the number (1 to 25) of the
// chart menu it opens. While a menu is shown, each submenu it opens (and theirs) is
// inserted under the first id from 80 not in use, the item's mark holding that id;
// removing them puts the ids and the numbers back, last first.
struct ChartInsertedSubmenu {
    TbMenu* parent = nullptr;
    int16_t item = 0;
    int16_t number = 0;
    int16_t formerId = 0;
};
void ChartInsertSubmenus(TbMenu* menu, std::vector<ChartInsertedSubmenu>* inserted);
void ChartRemoveSubmenus(std::vector<ChartInsertedSubmenu>* inserted);
// The chart menu (1 to 25) that goes by the id at the moment; 0 when none.
int16_t ChartMenuNumberOfId(int16_t id);

// The about box: the form "ct_About", stepped until it closes.
void ChartAboutBox(ChartDocument& doc);
