// The list engine at work on a ListContext (forms/lists/ListContext.h): placing a list
// in its window, line geometry and scrolling; drawing lines, expanders, tree lines,
// icons and annotations; in-place editing; selection, clicks and keys; sorting; pop-up
// lists and the lists of toolbox dialogs.
//
// Rules:
// - Every operation checks that the list is live and does nothing for a dead one.
// - Lines are numbered from 1 and lines outside 1..lineCount are ignored. A lineHeight
//   of 0 is replaced by the default line height before any division.
// - Drawing goes to the current port, in the list's colours (a list in a dialog keeps
//   the dialog's). The selection uses the look's colours 30 (background) and 28 (text).
// - The current list, the type-ahead buffer, the scroll tracking value and the dialog
//   registry are process-wide and change only between cooperative switches.
#pragma once

#include "forms/lists/ListContext.h"
#include "toolbox/Events.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct TbControl;
struct TbMenu;
struct TbDialog;

// Icon ids of items and expanders.
inline constexpr int32_t kListPictId = 0x10000;      // + n: 'PICT' n of the resource chain
inline constexpr int32_t kListOwnPictId = 0x20000;   // + n: picture n of the program's own files
// The standard expanders (collapsed; the expanded one is id + 1).
inline constexpr int32_t kTreeLineExpander = 138;
inline constexpr int32_t kDisclosureExpander = 140;
// The font whose leading characters 160..208 stand for small icons of 'SICN' 256.
inline constexpr int16_t kSmallIconFont = 109;
inline constexpr int16_t kListSmallIcons = 256;
// The id of a pop-up list's menu.
inline constexpr int16_t kPopUpListMenuId = 990;

// --- The current list (scroll tracking, clicks, keys, drawing routines) ---------------

ListContext* CurrentList();
void SetCurrentList(ListContext* ctx);
// The item number, text and list a drawing routine reads (set before each call).
int16_t CurrentListItemNumber();
void CurrentListItemText(StringPtr out);

// --- Set-up, geometry and scrolling -------------------------------------------------

// Expands or collapses the selected item (collapsing takes its whole subtree), redraws,
// and updates the buttons of a list in a dialog.
void ToggleSelectedExpanded(ListContext* ctx, TbDialog* dialog);
// Marks every item above item expanded; false when item is not in the tree. *opened:
// some of them were collapsed.
bool ExpandPathTo(ListContext* ctx, ListItemHandle item, bool* opened = nullptr);
// Places the list in its window: font metrics and line height, expander sizes, the
// areas, the visible lines, the scroll position and the scroll bar (a new one when
// none is given and there is a window). filterMode 0 turns the edit filter off, 1 on
// with the 32-byte filterSet; other values leave it.
void SetupList(ListContext* ctx, int32_t refCon, TbControl* scrollBar, TbWindow* window, int16_t filterMode,
    const uint8_t* filterSet);
void PlaceListInDialogItem(TbDialog* dialog, ListContext* ctx);
// A line's rectangle and the pen position of its text; false (rect unset, point zero)
// for a line outside the list.
bool GetListLineRect(ListContext* ctx, int16_t line, TbRect* rect, TbPoint* textPoint);
// The line's text area: the line from where its text starts (less 2) to the right.
bool GetListLineTextRect(ListContext* ctx, int16_t line, TbRect* rect);
void UpdateListScrollBar(ListContext* ctx);
// True when nothing had to move.
bool ScrollToSelection(ListContext* ctx, bool redraw);
void ScrollListBack(ListContext* ctx);
void ScrollListForward(ListContext* ctx);
void ScrollListBy(ListContext* ctx, int16_t n);
void ScrollAfterDelete(ListContext* ctx);
void TrackListScrollBar(ListContext* ctx, TbPoint point, TbControl* control);
// The action routine of every list scroll bar; acts on the current list.
void ListScrollAction(TbControl* control, int16_t part);
int16_t ListLineHeight(ListContext* ctx);
// Whole lines the lines rectangle shows.
int16_t WholeVisibleLines(ListContext* ctx);

// --- Drawing and item icons ---------------------------------------------------------

// What an item's drawing routine receives.
struct ListDrawRecord {
    ListContext* list;
    ListItemHandle item;
    uint8_t selected;
    TbRect rect;   // the line's text area
    TbPoint text;  // the text's pen position
};

void DrawList(ListContext* ctx);
void DrawListLine(ListContext* ctx, int16_t line, bool selected);
void DrawListLineCore(ListContext* ctx, int16_t line, bool selected);
void DrawLineBackground(ListContext* ctx, int16_t line, bool selected);
void EraseLine(ListContext* ctx, int16_t line);
void EraseSelectedLine(ListContext* ctx);
void DrawBox(const TbRect& rect, bool clipToRect, bool framed);
void DrawEditFrame(ListContext* ctx);
void HighlightSelectedLine(ListContext* ctx);
void DrawItemIcon(int32_t id, const TbRect& rect, bool enabled, bool pressed);
void GetItemIconSize(int32_t id, int16_t* height, int16_t* width);
// The class of an id: 0 an icon (*iconId), 1 a 'PICT' of the chain and 2 a picture of
// the program's files (*picture loaded), else class - 2 and nothing.
int16_t ResolveIconId(int32_t id, int16_t* iconId, Handle* picture);
// The dot pattern of tree lines for a scroll position: continuous while scrolling.
uint32_t TreeLinePattern(ListContext* ctx);
// -1 outside the expander; 1 released inside, 0 outside.
int16_t TrackListExpander(int16_t line, ListContext* ctx, TbPoint point, ListItemHandle item);

// While it lives, a list with useOwnResources draws from the program's own files.
class QListResSwitcher {
public:
    explicit QListResSwitcher(ListContext* ctx);
    virtual ~QListResSwitcher();
    QListResSwitcher(const QListResSwitcher&) = delete;
    QListResSwitcher& operator=(const QListResSwitcher&) = delete;

private:
    uint8_t* fSaved = nullptr;
    int16_t fResFile = 0;
};

// --- In-place editing ----------------------------------------------------------------

// The editor of the selected line (the existing one when editing); null without a
// selected line.
TbTextEdit* BeginListItemEdit(ListContext* ctx);
void CommitEditText(ListContext* ctx);
bool CancelListItemEdit(ListContext* ctx);
// True when the event ended the edit.
bool EditClickFilter(ListContext* ctx, const TbEventRecord& event);
// The editor's rectangle for the selected line.
TbRect ListEditRect(ListContext* ctx);

// --- Selection, clicks and keys ------------------------------------------------------
// The events handed to the list operations carry the mouse in the local coordinates of
// the list's port (the caller makes them local).

bool IsLineSelected(int16_t line, ListContext* ctx);
bool IsItemSelected(ListItemHandle item, ListContext* ctx);
int16_t GetSelectionLine(ListContext* ctx);
int16_t FirstSelectedLine(ListContext* ctx);
void SetMultiSelectActive(ListContext* ctx, bool on);
void SelectAllLines(ListContext* ctx);
bool SelectListItem(ListContext* ctx, ListItemHandle item, bool expandItem, int32_t key);
bool SelectListItemByText(ListContext* ctx, ConstStringPtr text, bool expandItem);
bool SelectListItemByData(ListContext* ctx, intptr_t data, int16_t number, ListItemHandle item, bool expandItem);
// True for a double click not used to expand, collapse or edit. The dialog is the one
// the list lives in, null outside dialogs.
bool ListClick(ListContext* ctx, const TbEventRecord& event, int16_t* itemHit, TbDialog* dialog = nullptr);
bool ListKey(ListContext* ctx, const TbEventRecord& event, bool* textChanged, TbDialog* dialog = nullptr);
bool ListIdle(ListContext* ctx);
void UpdateListButtons(ListContext* ctx, TbDialog* dialog);
// Type-ahead over the lines below the selection's parent (or its open sublist).
void TypeAheadSelect(ListContext* ctx);
// The type-ahead buffer, emptied for a new burst.
void ResetListTypeAhead();

// --- Sorting -------------------------------------------------------------------------

void SortList(ListContext* ctx, bool ascending);
void SortListStable(ListContext* ctx, bool ascending);

// --- Pop-up lists and dialog lists ---------------------------------------------------

void SetupPopUpList(ListContext* ctx);
void DrawPopUpBox(ListContext* ctx);
void PopUpListTrack(ListContext* ctx);
// The menu a pop-up list shows (id kPopUpListMenuId, the caller disposes it) and its
// submenus (ids from 1, each root item with a sublist holding its id in annotation).
TbMenu* NewPopUpListMenu(ListContext* ctx, std::vector<TbMenu*>* submenus);
// The item number last chosen in a pop-up list's menu.
int16_t LastPopUpChoice();

// The registry of dialogs and their lists: at most 20 lists a dialog, item numbers 1..50.
// Every dialog of the program is a form or a window description, whose lists are their
// own objects and items, so no dialog registers here yet: the registry, its filter and
// its drawing are the seam for a toolbox dialog with list items when one comes.
bool RegisterDialog(TbDialog* dialog);
void UnregisterDialog(TbDialog* dialog);
int16_t FindDialogEntry(TbDialog* dialog);
// False (nothing changed) for an unregistered dialog, a 21st list, an item number
// outside 1..50 or one registered already.
bool RegisterDialogList(TbDialog* dialog, int16_t itemNumber, ListContext* ctx);
// The dialog a list's window belongs to (registered dialogs only), or null.
TbDialog* DialogOfList(ListContext* ctx);
// The item number of the list with the keyboard focus (0 none).
int16_t DialogListFocus(TbDialog* dialog);
bool DialogListFilter(TbDialog* dialog, const TbEventRecord& event, int16_t* itemHit);
void DrawDialogListItem(TbDialog* dialog, int16_t itemNumber);
void DrawDialogListFocus(ListContext* ctx, bool on);
bool IdentifierKeyFilter(TbDialog* dialog, const TbEventRecord& event, int16_t* itemHit);
bool PassAllKeyFilter(TbDialog* dialog, const TbEventRecord& event, int16_t* itemHit);
inline constexpr int16_t kNoDialogItem = 32000;
