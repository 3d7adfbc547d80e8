// Choice lists: the named lists of items (possibly hierarchical) that a structure
// offers for entry. Each list is a resource 'List' (or, in structures that keep them
// so, 'EN7Q') of the structure's resource file; the directory 'LE7Q' 0
// (engine/database/ChoiceListDirectory.h) maps list names to resource numbers. This
// file owns the directory's operations, the list record's reader and writer, the lists
// loaded when a database opens, and the two dialogs through which a user picks an item
// ("GetEnumList") or edits a list ("ModifyEnumList"). No other code reads or writes a
// list record; the open reads the directory's numbers through the same layout.
//
// The directory's entries hold names of at most 31 characters (30 when renamed); a
// directory shorter than 6 + 34 x count, or with a negative count, is damaged: its
// operations refuse it (-192) and change nothing.
//
// List record ('List' n), big-endian; the resource layer passes it through unconverted
// and the reader and writer here convert it block by block, the header with byte-order
// template 131, each item record with template 130, each marker as one 16-bit number:
//   header, 44 bytes: 0 32 reserved (zero), 32 4 expander icon (0 the standard one),
//     36 1 text limit (written 255, not read), 37 1 list editable, 38 2 minimum line
//     height (0 none), 40 4 reserved (0)
//   then the items of the top level, each: a 16-bit marker 1, the 50-byte item record
//     (0 4 icon reference, 4 4 reference number (the item's value), 8 1 style (bit 0
//     bold, bit 1 italic), 9 1 editable, 10 36 short text: a Pascal string when the
//     text has fewer than 32 characters, else length 0, 46 1 children follow, 47 1 the
//     text follows as a Pascal string, 48 2 reserved), the long text when flagged,
//     and the item sequence of its children when flagged;
//   each level ends with a 16-bit marker 0.
// A record is outside input: a marker other than 0 and 1, a record, a text or a level
// running past the data, a short text longer than 35, or levels nested deeper than
// kChoiceListMaxDepth stop the reading with -1; what was read before stays.
#pragma once

#include "engine/database/ChoiceListDirectory.h"
#include "forms/services/AppearanceServices.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct ListContext;

inline constexpr ResType kOldChoiceListType = "EN7Q"_os;
inline constexpr int32_t kChoiceListHeaderSize = 44;
inline constexpr int32_t kChoiceItemRecordSize = 50;
inline constexpr int32_t kChoiceShortTextMax = 31;
inline constexpr int kChoiceListMaxDepth = 64;
inline constexpr int16_t kChoiceItemTemplate = 130;
inline constexpr int16_t kChoiceHeaderTemplate = 131;
inline constexpr OSErr kChoiceListDamaged = -1;
inline constexpr OSErr kChoiceDirectoryDamaged = -192;

// Items of string list 301: 5 a list being changed by another user, 6 a list that could
// not be read ("^" takes the list's name).
inline constexpr int16_t kChoiceListMessages = 301;
inline constexpr int16_t kChoiceListLockedItem = 5;
inline constexpr int16_t kChoiceListDamagedItem = 6;

// A list as its record holds it.
struct ChoiceItem {
    std::string text; // Mac Roman, at most 255 characters
    int32_t ref = 0;
    int32_t icon = 0;
    uint8_t style = 0;
    uint8_t editable = 0;
    bool hasChildren = false; // the record says a sub-level follows (it may be empty)
    std::vector<ChoiceItem> children {};
};
struct ChoiceList {
    int32_t expanderIcon = 0;
    uint8_t editable = 0;
    int16_t minLineHeight = 0;
    std::vector<ChoiceItem> items;
};

// 0, or kChoiceListDamaged with the items read so far in `out`; -192 (nothing read)
// when the byte-order templates 130 and 131 are not loaded.
OSErr ReadChoiceListRecord(const uint8_t* data, size_t size, ChoiceList& out);
// 0, or -192 (out empty) without the templates.
OSErr WriteChoiceListRecord(const ChoiceList& list, std::vector<uint8_t>& out);
// Between the record's form and a list context: the list is cleared first, its
// disclosure style becomes tree lines, the expander icon and minimum line height are
// taken, and with `withProperties` its editable flag too. Line 1 is selected when the
// list has items, none otherwise.
void ChoiceListToList(const ChoiceList& in, ListContext* list, bool withProperties);
ChoiceList ChoiceListFromList(ListContext* list);

// --- The directory ----------------------------------------------------------------
// Names compare as object names do (CompareObjectNames) on at most 31 characters.
int16_t FindChoiceListByName(ConstStringPtr name); // 1-based index, 0 when absent
int16_t ChoiceListIdByName(ConstStringPtr name);   // resource number, -1 when absent
int16_t FindChoiceListById(int16_t number);        // index, 0 when absent
int16_t ChoiceListCount();
// The resource number of the entry at that 1-based index; 0 when there is none.
int16_t ChoiceListNumberAt(int16_t index);
// The name of the list with that resource number (with `isIndex`, of the entry at that
// index), at most 31 characters; empty when there is none.
void ChoiceListName(int16_t numberOrIndex, StringPtr out, bool isIndex = false);
// The list's resource (the structure's): with a name, the directory gives the number,
// and a name the directory lacks is looked up as a named 'List' resource (its number
// and name are taken); with an empty name, the number gives the resource and the name
// comes from the directory, else from the resource. Null when there is none.
Handle GetChoiceListResource(StringPtr name, int16_t* number);
// The same, as the language asks for it: a list is never locked here.
Handle FindChoiceList(StringPtr name, int16_t* number, bool* locked);
// The name, cut to 30 characters, stored in the list's entry; the stamp moves on.
OSErr RenameChoiceList(ConstStringPtr name, int16_t number);
// The list's resource and entry go (the later entries move down); nothing when the
// number is not in the directory.
OSErr DeleteChoiceList(int16_t number);
// A new 'List' resource holding `data` (the resource layer takes the handle) and a new
// entry (name cut to 31 characters). *number 0 or -1, or one a resource already has,
// takes an unused number. 0 with the number and the entry's 1-based index, or the
// error with nothing changed (the handle stays the caller's).
OSErr CreateChoiceList(Handle data, ConstStringPtr name, int16_t* number, int16_t* position);
// The same with the record written from `list`, as a resource of `type` ('List', or
// 'EN7Q' for the twin). The new entry's index, or 0 with the error in *error.
int16_t AddChoiceListRecord(const ChoiceList& list, ConstStringPtr name, int16_t* number, ResType type = kChoiceListType,
                            OSErr* error = nullptr);
int16_t AddChoiceList(ListContext* list, ConstStringPtr name, int16_t* number);
int16_t AddOldChoiceList(ListContext* list, ConstStringPtr name, int16_t* number);

// --- Lists and records --------------------------------------------------------------
// The record of that number ('List', else 'EN7Q' when only that one is there) into the
// list: 0, the resource layer's error when there is none (the list stays empty, no line
// selected), or kChoiceListDamaged (the items read before the damage stay).
OSErr LoadChoiceList(int16_t number, ListContext* list, bool withProperties);
OSErr ReadChoiceList(int16_t number, ChoiceList& out);
// Replaces the record of that number (the 'EN7Q' one when only that one is there, else
// 'List') with the list (header and items) and writes the structure's changes. When
// the record cannot be written, nothing is stored and the error comes back.
OSErr SaveChoiceList(int16_t number, ListContext* list);
OSErr WriteChoiceList(int16_t number, const ChoiceList& list);

// --- The lists loaded at open ---------------------------------------------------------
// The lists the directory names, read when the database opens (DatabaseOpenServices'
// LoadChoiceLists): kept in their record's form, so that entry checks and list objects
// read them without the structure (ChoiceListToList puts one into a list context). A
// list that cannot be read is left out and told (item 6 of list 301). 0.
int16_t LoadOpenChoiceLists(const std::vector<int16_t>& numbers);
// The loaded list of that number, null when none; the lists stay until the next open,
// a deletion of the list, or ReleaseOpenChoiceLists.
const ChoiceList* OpenChoiceList(int16_t number);
void ReleaseOpenChoiceLists();
// After the lists changed (a list's number, or -1 for any): the lists loaded at the
// open are read again from the directory, the explorer is told, and an open List
// Editor rebuilds its lists (ReloadListEditor).
void RefreshChoiceLists(int16_t number);
// The top-level items of the loaded list of that number as tabs show them (text,
// enabled, icon code); false when no list has that number.
bool ChoiceListTabItems(int32_t number, std::vector<ListTabItem>* items);
// The list of that number as a form's pop-up shows it: a pop-up list (PopUpLists) at
// `box` of `window` in the font (0: the list defaults), line `line` chosen, its box
// drawn into the current port (DrawChoiceListPopUp: false when no list has that number)
// or its menu tracked (TrackChoiceListPopUp: -1 no such list, 0 nothing chosen, 1 the
// line chosen in *line).
bool DrawChoiceListPopUp(int32_t number, int16_t line, const TbRect& box, int16_t font, int16_t size);
int TrackChoiceListPopUp(int32_t number, int16_t* line, const TbRect& box, TbWindow* window, int16_t font,
                         int16_t size);

// --- The dialogs -----------------------------------------------------------------------
// Form variables: "mess0" the list's name; the list objects ("MyEnumList", "EnumList")
// hold the selected line number as text (0 none) while their items are the list
// context the dialog shows; "vSelection" the selected item's text in "ModifyEnumList"
// (an accepted change renames the item).
//
// "GetEnumList": true and the selected item's text (at most 80 characters) when the
// user accepted (Return in the list, Tab, or an ending button), false and an empty
// text when cancelled; "bModify" on a list that may be changed goes on to
// EditChoiceList.
bool ChooseFromChoiceList(int16_t number, StringPtr itemText);
// "ModifyEnumList": "bInsert" (before the selected item), "bAppend" (after it), "bSort"
// and "bDelete" keep the dialog open; acceptance saves the list and answers true with
// the selected item's text; cancelling saves nothing. *number -1 when the list was not
// found.
bool EditChoiceList(int16_t* number, StringPtr itemText);
