// The form editor's context menu: a control-click (a right-button press) in the edited
// form pops up one of four menus, chosen by the editor's mode and whether something is
// selected, its items enabled and checked from the editor's state and given submenus for
// the clicked object for the time of the pop-up.
#pragma once

#include "design/formeditor/FormResource.h"

#include <cstdint>
#include <vector>

struct TbMenu;

// The menus: the design editor with nothing selected or a selection, the user-mode
// editor the same.
inline constexpr int16_t kContextEmptyMenu = 554;
inline constexpr int16_t kContextSelectionMenu = 555;
inline constexpr int16_t kUserContextEmptyMenu = 558;
inline constexpr int16_t kUserContextSelectionMenu = 559;
// The texts of the object's own item: 6 a field object's ("Field").
inline constexpr int16_t kContextOwnTexts = 551;
// The appearance submenu: items 27 to 32 of 'STR#' 803 are appearances 0 to 5, item 78
// the look's own (appearance 6) that editable objects take.
inline constexpr int16_t kAppearanceTexts = 803;
inline constexpr int16_t kFirstAppearanceText = 27;
inline constexpr int16_t kOwnAppearanceText = 78;
// The variants a variable offers, items of 'STR#' 131.
inline constexpr int16_t kVariantTexts = 131;
// The fixed submenus the pop-up takes: stacking order and alignment.
inline constexpr int16_t kStackingMenu = 111;
inline constexpr int16_t kContextAlignMenu = 109;

// What an item does: 1 property list, 2 object method or form properties, 3 layer
// palette, 4 cut, 5 copy, 6 paste, 7 undo, 8 redo, 9 magnetism, 10 layer submenu,
// 11 appearance submenu, 12 its state, 13 fit to content, 14 stacking order, 15
// alignment, 16 select similar objects, 17 store as template, 18 the object's own submenu.
enum ContextAction : int16_t {
    kContextNothing = 0,
    kContextPropertyList = 1,
    kContextMethodOrForm = 2,
    kContextLayerPalette = 3,
    kContextCut = 4,
    kContextCopy = 5,
    kContextPaste = 6,
    kContextUndo = 7,
    kContextRedo = 8,
    kContextMagnetism = 9,
    kContextLayers = 10,
    kContextAppearance = 11,
    kContextAppearanceState = 12,
    kContextFit = 13,
    kContextStacking = 14,
    kContextAlign = 15,
    kContextSimilar = 16,
    kContextTemplate = 17,
    kContextOwn = 18,
};
// The action of an item of one of the four menus (0 for a separator or another menu),
// and the item of an action (0 when the menu has none).
int16_t ContextMenuAction(int16_t menu, int16_t item);
int16_t ContextMenuItem(int16_t menu, int16_t action);

// The editor's variant table for a variable of the sub-kind: the items of 'STR#' 131 it
// offers, each with the sub-subtype it gives. Buttons offer items 1 to 34 but 16 and 31
// (item n the variant n - 1), lists items 1 and 16 (variants 0 and 15); other sub-kinds
// none.
struct VariantEntry {
    int16_t item;
    int32_t value;
};
std::vector<VariantEntry> VariantTable(int32_t subKind);
// The entry (from 1) the variant is at; 15 missing from the table counts as the second.
// 0 when the table has no such entry.
int16_t VariantEntryOf(const std::vector<VariantEntry>& table, int32_t value);

// A pop-up as it is built: the menu, the submenus made for it (with their ids) and the
// selected objects it acts on.
struct ContextMenuBuild {
    int16_t menuId = 0;
    TbMenu* menu = nullptr;
    int16_t layerMenuId = 0;
    int16_t fieldMenuId = 0;
    // A choice list's submenu, the list numbers of its items from the second, and the
    // user-mode editor's display submenu.
    int16_t choiceMenuId = 0;
    std::vector<int16_t> choiceListNumbers;
    int16_t displayMenuId = 0;
    // The appearance submenu and the variant list (the sub-subtypes of its items).
    int16_t appearanceMenuId = 0;
    int16_t variantMenuId = 0;
    std::vector<int32_t> variantValues;
    // The own item opens the variable set-up, or the picture library at the picture.
    bool variableSetUp = false;
    bool libraryPicture = false;
    // The own item of a subform opens its other form.
    bool otherForm = false;
    std::vector<TbMenu*> temporary;
    LayoutObject* first = nullptr;
    int32_t selected = 0;
    // Shift was down at the click: a subform opens its list form.
    bool shift = false;
};
// The form a subform shows (its list form with `listForm`) opened in the form editor:
// by name in the subform's table; false (a beep) when that table has no such form.
bool OpenSubformForm(LayoutEditor& editor, LayoutObject* subform, bool listForm);
// Builds the menu for the editor's state (the submenus inserted); false when a menu is
// missing.
bool BuildContextMenu(LayoutEditor& editor, ContextMenuBuild& build);
// Acts on the answer of the pop-up (menu id * 65536 + item; 0 nothing).
void RunContextMenuChoice(LayoutEditor& editor, const ContextMenuBuild& build, int32_t choice);
// Removes and disposes of what BuildContextMenu made.
void DisposeContextMenu(ContextMenuBuild& build);
