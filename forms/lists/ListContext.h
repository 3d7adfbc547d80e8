// The list engine's records and the operations that create, fill, find, copy, link and
// free lists and their items. Every list of the program's own windows and dialogs (and
// the list objects of forms) is a caller-owned ListContext handed to these plain
// functions; line building, drawing, selection, keys, sorting, in-place editing and
// pop-up lists work on the same record.
//
// Items are toolbox handles (ListItemHandle) chained into a tree: the list's root
// chain (firstItem .. lastItem through `next`), each item optionally holding a sublist
// chain. An item may instead show another list's root chain below it: its linkedList
// names that list ("owner"), and the list showing it ("host") keeps its own expanded
// state, level and colour for the owner's items in its `states` table.
//
// Rules:
// - Every initialised context is in one program-wide chain of live lists, newest
//   first. IsLiveList only compares pointers along that chain and never reads
//   through the pointer it is given, so a disposed or never-initialised record simply
//   answers false. The chain changes only between cooperative switches (one thread).
// - Operations handed a context check that it is live: a dead one makes them do
//   nothing and answer null, 0, -1 or false.
// - Never read an item's `sublist` directly: SublistOf gives the chain below it (a
//   live linked list's root chain in its place). A linkedList that is no longer live is
//   cleared on sight together with the item's `sublist`.
// - A list owns its item blocks and, unless `itemsNotOwned`, the lists linked below
//   its items: disposing it disposes them and frees their records as fixed blocks
//   (NewListRecord makes such a record). `lines`, `states` and `linkedLists` are the
//   list's own blocks.
// - Item texts are Pascal strings of at most `textLimit` characters, cut with
//   ClipPString (never inside a two-byte character). An item block holds room for at
//   least kMinItemTextRoom characters, otherwise exactly what its text needs.
// - Every change of the tree sets `dirty`; the lines are rebuilt lazily
//   (forms/lists/ListLines.h).
// - Lines are numbered from 1; 0 means none.
#pragma once

#include "toolbox/Types.h"

#include <cstddef>
#include <cstdint>

class VFormObject;
class VFormObject_Control;
struct TbControl;
struct TbTextEdit;
struct TbWindow;
struct ListContext;
struct ListItem;
struct ListDrawRecord;

// An item: a handle whose block is a ListItem.
using ListItemHandle = ListItem**;
// The routine that draws an item's line itself (drawing of lists).
using ListDrawProc = void (*)(ListDrawRecord* record);

inline constexpr uint32_t kListMagic = 0x44AA41BB;
// The number that matches every item number in FindListItemByData.
inline constexpr int16_t kAnyItemNumber = int16_t(0x8018);
// The least room for text an item block has.
inline constexpr int16_t kMinItemTextRoom = 35;

enum : uint8_t {
    kListPopUp = 0,
    kListScrolling = 1,
};
enum : uint8_t {
    kListTreeLines = 0,
    kListDisclosureTriangles = 1,
};

// `scrollBar` of a pop-up list that is set up.
inline TbControl* const kPopUpListSetUp = reinterpret_cast<TbControl*>(intptr_t(-1));
// TakeListFormObject's key that takes the form object whatever its owner.
inline const void* const kAnyListOwner = reinterpret_cast<const void*>(intptr_t(-1));

// Held only in memory: pointer fields are pointer-sized, in the order of the fields
// the list engine has always had.
struct ListItem {
    // Right-aligned mark after the text: 0 none, above 0 the number, -1 a standard
    // text, below -1 the character whose code is the negated value. Pop-up lists use
    // it as the submenu id. The language's item marks live here too.
    int16_t annotation;
    int32_t ref;         // the caller's reference (FindListItemByRef)
    int16_t number;      // the caller's number (the finders)
    int32_t iconId;      // 0 none
    intptr_t data;       // the caller's data, a pointer or a value
    ListDrawProc drawProc;
    ListItemHandle next;
    ListItemHandle sublist; // read through SublistOf
    ListItemHandle parent;  // set by line building
    ListContext* linkedList;
    uint8_t style;       // text style bits of the line
    uint8_t enablesOk;   // the list's ok button is enabled while this item is selected
    uint8_t editable;    // the text may be edited in place
    uint8_t enablesAux;  // the list's auxiliary button likewise
    int16_t level;       // depth below the root, set by line building
    uint8_t chainHasSublists;
    uint8_t expanded;
    uint8_t hidden;      // gets no line
    uint8_t selected;    // while multiple selection is in force
    int32_t color;       // 0xRRGGBB, -1 the list's foreColor
    uint8_t text[1];     // Pascal string; the block runs on past the record
};
inline constexpr int32_t kListItemHeader = int32_t(offsetof(ListItem, text));
// The block size of an item whose text has `length` characters.
inline constexpr int32_t ListItemBlockSize(int32_t length)
{
    return kListItemHeader + 1 + (length > kMinItemTextRoom ? length : kMinItemTextRoom);
}

// An entry of a list's `states` table: the list's own view of an item.
struct ListItemState {
    ListItemHandle item;
    uint8_t expanded;
    int16_t level;
    int32_t color;
};

// Owned by the caller (a member, a stack record, or a block of NewListRecord); zeroed
// by construction. InitListContext writes the fields whose value it names below and
// leaves the others as the caller put them.
struct ListContext {
    uint32_t magic = 0;             // kListMagic while initialised, 0 after DisposeList
    uint8_t kind = 0;               // kListScrolling (InitListContext) or kListPopUp
    uint8_t hasHierarchy = 0;       // some visible item has a sublist (line building)
    ListContext* nextList = nullptr; // the chain of live lists
    ListContext* prevList = nullptr;
    ListItemHandle firstItem = nullptr; // the root chain
    ListItemHandle lastItem = nullptr;
    int32_t triangleIconId = 0;     // collapsed expander icon, 0 the standard one; expanded = id + 1
    int16_t triangleWidth = 0, triangleHeight = 0; // set by set-up
    int16_t minLineHeight = 0;      // 0 none
    int16_t textLimit = 0;          // most characters of an item's text
    uint8_t disclosureStyle = 0;    // kListTreeLines (InitListContext) or kListDisclosureTriangles
    uint8_t itemsNotOwned = 0;      // 1: disposing frees the items but not the lists linked below them
    uint8_t isSetUp = 0;
    uint8_t inDialog = 0;           // lives in a toolbox dialog
    int16_t listItemNumber = 0;     // the dialog item of the list's area
    int16_t okButtonItem = 0, auxButtonItem = 0, expandButtonItem = 0; // 1, 3, 2
    VFormObject_Control* formObject = nullptr; // the form object that owns the list
    TbWindow* window = nullptr;
    TbControl* scrollBar = nullptr; // kPopUpListSetUp for a pop-up list that is set up
    int16_t lineCount = 0, scrollOffset = 0, visibleLines = 0, selectedLine = 0;
    int32_t lastSelectKey = 0;      // the key of the last selection
    uint8_t editPending = 0;        // a click armed delayed in-place editing
    uint32_t editPendingSince = 0;
    uint8_t multiAllowed = 0, multiActive = 0;
    TbRect viewRect {}, boundsRect {}, linesRect {};
    uint32_t lastClickTime = 0;
    Handle lines = nullptr;         // ListItemHandle per visible line; null until built
    Handle states = nullptr;        // ListItemState entries; lists showing linked items
    Handle linkedLists = nullptr;   // ListContext* of the lists showing this one's items
    int32_t rebuildCount = 0;
    uint8_t dirty = 0;              // the lines must be rebuilt before use
    uint8_t active = 0;
    TbTextEdit* editor = nullptr;   // the in-place edit, or null
    int32_t lastEditedLine = 0;
    uint8_t editAllowed = 0;
    uint8_t filterOn = 0;
    uint8_t filterSet[32] = {};     // characters allowed while editing, one bit each
    uint8_t dblClickToggles = 0;    // 1 (InitListContext): a double click expands or collapses
    uint8_t dblClickEdits = 0;
    int16_t fontNumber = 0, fontSize = 0; // the list defaults (InitListContext)
    int32_t foreColor = 0, backColor = 0; // 0xRRGGBB, or negative: the look chooses (0, -4)
    int16_t lineHeight = 0;         // 0: the default line height when first needed
    int16_t ascent = 0, descent = 0, widMax = 0, leading = 0;
    uint8_t handled = 0;            // the last click or key concerned the list
    uint8_t centreSelection = 0;    // the next set-up scrolls the selection to the middle
    uint8_t keepEditing = 0;        // rebuilding or selecting does not end an edit
    uint8_t userCollapsed = 0, userExpanded = 0, selectionChanged = 0;
    uint8_t editFrame = 0;
    int16_t editIndent = 0;         // what the items' own drawing puts before the text an edit covers
    uint8_t useOwnResources = 0;
};

// The application-wide defaults a new list takes (font and size) and that line
// building and set-up fall back on (line height, scroll-bar kind).
struct ListDefaults {
    int16_t fontNumber = 1; // the application font
    int16_t fontSize = 12;
    int16_t lineHeight = 16;
    int16_t scrollBarKind = 16;
};
ListDefaults& TheListDefaults();

// --- Lifetime ---------------------------------------------------------------------

// Writes the initial values (kind, magic, root chain 0, text limit, button items 1, 3
// and 2, colours 0 and -4, font from the defaults, the flags named above) and links
// ctx at the head of the chain of live lists. A context that is live already is
// disposed first. A limit outside 0..255 is taken as 255.
ListContext* InitListContext(ListContext* ctx, uint8_t centreSelection, int16_t textLimit);
// True when ptr is in the chain; false for null. Never reads through ptr.
bool IsLiveList(const void* ptr);
// The newest live list (then follow nextList), null when none.
ListContext* FirstLiveList();
// False, and nothing done, for null or a context that is not live. Otherwise: out of
// the chain; the lists showing its items forget it; lines, states, linkedLists and an
// in-place editor freed; the root chain freed (FreeUnlinkedItems when itemsNotOwned,
// else DisposeListItems); links, magic, the root chain and isSetUp cleared.
bool DisposeList(ListContext* ctx);
// Ends an in-place edit (storing its text), frees lines, states, linkedLists and the
// root chain as DisposeList does; the list stays live, empty and dirty.
void ClearList(ListContext* ctx);
// Frees a chain of ctx's items and every sublist below it; the chain is ctx's root
// chain or one no tree holds any more. An item whose linkedList is live has that
// list's chain freed too; the linked list is then disposed and its record freed as a
// fixed block.
void DisposeListItems(ListContext* ctx, ListItemHandle first);
// Frees a chain, going into the sublists of items without a linkedList only.
void FreeUnlinkedItems(ListContext* ctx, ListItemHandle first);
// A zeroed record in a fixed block, for a list that another list will own through a
// link; FreeListRecord frees one (a record not made here is left alone).
ListContext* NewListRecord();
void FreeListRecord(ListContext* ctx);

// --- Items ------------------------------------------------------------------------

// A new loose item of a live ctx, or null (nothing changed) when ctx is dead or memory
// is short. The text is cut to textLimit; ref, iconId and the links are 0, color -1.
// Sets dirty, clears useOwnResources, and gives the lists showing ctx's items a state
// entry for it.
ListItemHandle NewListItem(ListContext* ctx, ConstStringPtr text, int16_t number, int16_t annotation, intptr_t data,
    ListDrawProc drawProc, uint8_t enablesOk, uint8_t enablesAux, uint8_t style);
// NewListItem, then appended to the chain *first .. *last (both set when it is
// empty). Pass &ctx->firstItem, &ctx->lastItem for the root chain, or variables of
// your own to build a chain to hang on an item's sublist.
ListItemHandle AppendListItem(ListContext* ctx, ConstStringPtr text, int16_t number, int16_t annotation,
    intptr_t data, ListDrawProc drawProc, uint8_t enablesOk, uint8_t enablesAux, uint8_t style, ListItemHandle* first,
    ListItemHandle* last);
// The text cut to textLimit, the block resized to fit it; false (the item as it was)
// when the block cannot grow. A null item is ignored (false).
bool SetListItemText(ListContext* ctx, ListItemHandle item, ConstStringPtr text);
// The item's text (up to 255 characters) into out[256]; empty for null.
void GetListItemText(ListItemHandle item, StringPtr out);
// Puts a loose item in front of target, wherever target is in ctx's tree (the head of
// a linked list's chain updates that list too). False, nothing changed, when target is
// not in the tree or item already is.
bool InsertListItemBefore(ListContext* ctx, ListItemHandle target, ListItemHandle item);
// Ends an in-place edit, takes item (with its sublist) out of ctx's tree and frees it:
// with DisposeListItems when disposeLinked, else FreeUnlinkedItems. lastItem is
// recomputed (of a linked list too when the item was in its chain), dirty set. False
// when item is not in the tree.
bool RemoveListItem(ListContext* ctx, ListItemHandle item, uint8_t disposeLinked);
// As RemoveListItem without disposing linked lists, then the lines are rebuilt and a
// selected line past the new end lowered to it.
bool DeleteListItem(ListContext* ctx, ListItemHandle item);
// DeleteListItem of the item on selectedLine; nothing without one.
void DeleteSelectedListItem(ListContext* ctx);
// A copy of a chain with copies of every sublist (a live linked list's chain is copied
// as a plain sublist); parent and linkedList of the copies cleared. Null when first is
// null or memory is short (nothing left allocated).
ListItemHandle CloneItemTree(ListItemHandle first);
// When both are live: dst is cleared and its root chain becomes a copy of src's (a
// list copied onto itself keeps its items). False when either is dead or the copy
// could not be made (dst then as it was).
bool CopyListItems(ListContext* src, ListContext* dst);

// --- Lookup -----------------------------------------------------------------------
// Finders walk depth-first (an item, then the chain below it, then its next sibling),
// following live linked lists, and answer null when nothing matches or ctx is dead.

// With ref non-zero or searchAll: the first item whose ref is ref; otherwise lastItem.
ListItemHandle FindListItemByRef(ListContext* ctx, int32_t ref, uint8_t searchAll);
ListItemHandle FindListItemByNumber(ListContext* ctx, int16_t number);
// number kAnyItemNumber matches any number.
ListItemHandle FindListItemByData(ListContext* ctx, intptr_t data, int16_t number);
// As FindListItemByData (number exact); every item above the found one is marked
// expanded in ctx.
ListItemHandle FindAndExpandByData(ListContext* ctx, intptr_t data, int16_t number);
// The chain below an item: its live linked list's root chain, else its sublist.
ListItemHandle SublistOf(ListItemHandle item);
// The last item of the root chain, found by walking it.
ListItemHandle LastRootItem(ListContext* ctx);
// The item on a line; null for a dead ctx or a line outside 1..lineCount.
ListItemHandle ItemAtLine(ListContext* ctx, int16_t line);
// The line showing item, 0 when none.
int16_t LineOfItem(ListContext* ctx, ListItemHandle item);
ListItemHandle GetSelectedListItem(ListContext* ctx);
// The item on the line after the selected one, else the one before, else null.
ListItemHandle NeighbourOfSelection(ListContext* ctx);
// Root items, plus for each root item showing a live linked list that list's count.
int16_t CountListItems(ListContext* ctx);
// True when item is somewhere in ctx's tree (linked chains included).
bool ListHoldsItem(ListContext* ctx, ListItemHandle item);

// --- Per-list item state ------------------------------------------------------------
// ctx's states entry for the item when there is one, else the item's own field. A
// setter without an entry writes the item's field and, when ctx has a states table,
// appends an entry with the item's values.

bool IsItemExpanded(ListItemHandle item, ListContext* ctx);  // null item: false
int16_t GetItemLevel(ListItemHandle item, ListContext* ctx);  // null item: 0
int32_t GetItemColour(ListItemHandle item, ListContext* ctx); // null item: -1
// The colour a line is drawn in: the item's (the item on `line` when null), ctx's
// foreColor for -1 or no item.
int32_t ItemColourAt(ListContext* ctx, ListItemHandle item, int16_t line);
void SetItemExpanded(ListItemHandle item, ListContext* ctx, bool on);
void SetItemLevel(ListItemHandle item, ListContext* ctx, int16_t level);
void SetItemColour(ListItemHandle item, ListContext* ctx, int32_t colour);
// The item and every item below it collapsed in ctx.
void CollapseSubtree(ListItemHandle item, ListContext* ctx);

// --- Owner binding ------------------------------------------------------------------

// Stores the control object found in `object` (null clears) when ctx is live and has
// no form object yet or already holds that one; false otherwise.
bool SetListFormObject(ListContext* ctx, VFormObject* object);
// The stored form object of a live ctx (null for a dead one). Cleared when key is
// kAnyListOwner or the form object's owner (its form context).
VFormObject_Control* TakeListFormObject(ListContext* ctx, const void* key);
void MarkListDirty(ListContext* ctx);
bool IsEditingList(ListContext* ctx);
bool GetMultiSelectAllowed(ListContext* ctx);
void SetMultiSelectAllowed(ListContext* ctx, bool on);
bool IsMultiSelectActive(ListContext* ctx);

// --- In-place edit ------------------------------------------------------------------

// When editing: the editor's text (at most 255 characters) goes into the selected
// item, lastEditedLine = selectedLine and handled = 1; the editor is freed and the form
// object's bounds invalidated. Nothing without an edit.
void EndListItemEdit(ListContext* ctx);

// --- Linked lists -------------------------------------------------------------------

// host's lastItem shows owner's items below it: its linkedList = owner, sublist =
// owner's root chain; host's first root item is marked expanded; host joins owner's
// linkedLists and gets a states table holding every item of its tree as it is now. An
// earlier link of that item is undone first. False (nothing changed) when either is
// dead, host has no items, host already shows owner, or the link would make a list
// show itself.
// With `item` (one of host's, without sub-items of its own) that item shows owner in
// place of lastItem.
bool LinkList(ListContext* owner, ListContext* host, ListItemHandle item = nullptr);
// Clears the link of host's lastItem, takes host out of the owner's linkedLists and
// frees host's states table.
void UnlinkList(ListContext* host);
// The same for the link of `at`; the states table goes once no item of host shows a
// list. The list it showed, still live, or null.
ListContext* UnlinkListAt(ListContext* host, ListItemHandle at);
// Marks every live list showing ctx's items dirty.
void MarkLinkedListsDirty(ListContext* ctx);
