/*
 * Builds, tracks and carries out the form editor's pop-up menu. A control-click enters through
 * LayoutEditor::ContextMenu, which has BuildContextMenu fill a ContextMenuBuild, tracks the menu,
 * hands the answer to RunContextMenuChoice and ends with DisposeContextMenu. The build record ties
 * the steps together: it keeps the ids of the submenus made for this one click and the values
 * behind their items, so it must stay unchanged until the answer has been handled. Items of the
 * four main menus go through small tables that turn a position into an action, and most actions
 * end as ordinary menu commands sent to DoCommand.
 */
#include "design/formeditor/EditorContextMenu.h"

#include "design/formeditor/EditorCommands.h"
#include "design/formeditor/EditorDisplay.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/explorer/DesignProcess.h"
#include "design/formeditor/PropertyChoices.h"
#include "design/formeditor/SelectionEditing.h"
#include "design/explorer/DesignServices.h"
#include "design/formeditor/UndoCommands.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ObjectTemplates.h"
#include "design/formobjects/PropertyTables.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/VarObject.h"
#include "forms/lists/ListEditor.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "language/code/FieldReferences.h"

#include "framework/text/IndexedStrings.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

// Ties an item's position in a menu to a ContextAction number. Positions left out of a table, such
// as 4 and 10 in kEmptyRows, have no action and look up as kContextNothing.
struct Row {
    int16_t item, action;
};

// The item tables; each ends at -1.
const Row kEmptyRows[] = { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 5, 4 }, { 6, 5 }, { 7, 6 }, { 8, 7 }, { 9, 8 }, { 11, 9 }, { -1, 0 } };
const Row kSelectionRows[] = { { 1, 1 },   { 2, 2 },   { 3, 3 },   { 5, 4 },   { 6, 5 },   { 7, 6 },   { 8, 7 },
                               { 9, 8 },   { 11, 10 }, { 12, 11 }, { 13, 12 }, { 14, 13 }, { 15, 14 }, { 16, 15 },
                               { 18, 16 }, { 19, 17 }, { 20, 18 }, { -1, 0 } };
// The user-mode tables leave out position 2, which carries the display submenu, and the actions 2
// and 3. Looking those actions up gives item 0, which Enable ignores.
const Row kUserEmptyRows[] = { { 1, 1 }, { 3, 4 }, { 4, 5 }, { 5, 6 }, { 6, 7 }, { 7, 8 }, { 9, 9 }, { -1, 0 } };
// Has no rows for stacking, templates or the object's own item, so the parts of BuildContextMenu
// that look these up first are skipped in user mode.
const Row kUserSelectionRows[] = { { 1, 1 },   { 3, 4 },   { 4, 5 },   { 5, 6 },   { 6, 7 },   { 7, 8 },  { 9, 10 },
                                   { 10, 11 }, { 11, 12 }, { 12, 13 }, { 13, 15 }, { 15, 16 }, { -1, 0 } };

// Null for a menu id other than the four; both lookups then answer 0.
const Row* RowsOf(int16_t menu)
{
    switch (menu) {
    case kContextEmptyMenu: return kEmptyRows;
    case kContextSelectionMenu: return kSelectionRows;
    case kUserContextEmptyMenu: return kUserEmptyRows;
    case kUserContextSelectionMenu: return kUserSelectionRows;
    default: return nullptr;
    }
}

// Packs a command the way a pop-up answer is packed, menu in the high half and item in the low:
// Command(289, 2) is 289 * 65536 + 2 = 18939906. The item must not be negative, or its sign bits
// would overwrite the menu half.
constexpr int32_t Command(int16_t menu, int16_t item) { return int32_t(menu) << 16 | item; }
constexpr int16_t kEditMenu = 1500;
constexpr int16_t kObjectMenu = 288;
constexpr int16_t kFormMenu = 289;
constexpr uint8_t kSubformKind = kLayoutKindSubform;
constexpr uint8_t kStaticTextKind = 5;
// The user-mode editor's display item (its submenu runs the Display menu's commands).
constexpr int16_t kUserDisplayItem = 2;
constexpr int16_t kDisplayMenu = 105;
// The object's own item: 4 a choice list, 6 a field, 7 no list, 8 editing the lists,
// 10 a subform's other form.
constexpr int16_t kChoiceListText = 4, kSetUpText = 5, kFieldText = 6, kNoListText = 7, kEditListsText = 8,
                  kLibraryText = 9, kOtherFormText = 10, kVariantText = 11;
// The picture library's page of the toolbox window.
constexpr int16_t kPictureLibraryPage = 4;

bool In(int32_t value, std::initializer_list<int32_t> set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

// The one variable of the selection whose variant list the menu offers.
VarObject* VariantVariable(LayoutObject* o, int32_t selected)
{
    // A null result covers every reason not to offer variants: more than one object selected, not
    // a variable, part of a grid, or a sub-kind with an empty table. Callers need no further test.
    auto* v = selected == 1 ? dynamic_cast<VarObject*>(o) : nullptr;
    return v && !v->IsGridSubObject() && !VariantTable(v->fSubKind).empty() ? v : nullptr;
}

// Fills a Pascal string, the length in byte 0, so the buffer needs 256 bytes. A text that is
// absent or empty becomes one space, so that the menu item still has a title.
void Text(int16_t item, uint8_t* out)
{
    out[0] = 0;
    GetIndexedString(out, kContextOwnTexts, item);
    if (out[0] == 0)
        out[0] = 1, out[1] = ' ';
}

// Appends a name as a Pascal string of at most 31 characters. ASCII passes through; other
// characters are searched for in the table of the upper 128 Mac Roman codes, so U+00E9 at index 14
// becomes 0x8E. A character not found there becomes a question mark, and an empty name a single
// space, which keeps one menu item per name.
void AppendUnits(TbMenu* menu, const std::u16string& name)
{
    uint8_t text[256] = { 0 };
    std::string mac;
    // Back to the menu's Mac Roman: the list's names came from it.
    for (char16_t c : name.substr(0, 31)) {
        char b = '?';
        if (c < 0x80) {
            b = char(c);
        } else {
            for (int i = 0; i < 128; ++i)
                if (kMacRomanHighToUnicode[i] == c)
                    b = char(0x80 + i);
        }
        mac.push_back(b);
    }
    if (mac.empty())
        mac = " ";
    text[0] = uint8_t(mac.size());
    std::memcpy(text + 1, mac.data(), mac.size());
    TbMenuAppend(menu, text);
}

// Item 0 is what ContextMenuItem answers when a menu lacks an action. Dropping it here lets
// callers enable an action without first asking whether this menu has it.
void Enable(TbMenu* menu, int16_t item, bool on)
{
    if (item <= 0)
        return;
    if (on)
        TbMenuItemEnable(menu, item);
    else
        TbMenuItemDisable(menu, item);
}

// The first free menu id counted up from 1.
int16_t FreeMenuId()
{
    // Both ordinary menus and inserted submenus are searched, so an id counts as taken once Attach
    // has inserted its menu. Each new submenu is therefore attached before the next id is asked
    // for. The answer 0 means no id was left, and callers then make no submenu.
    for (int16_t id = 1; id < 32767; ++id)
        if (!TbMenuFindById(id) && !TbMenuFindSubmenu(id))
            return id;
    return 0;
}

// Hangs a submenu under an item: the submenu is inserted in the menu list, the item's key says
// that it has one, and its mark names it by id. The mark is a single byte, so the id has to fit in
// 8 bits, as the fixed ids 109 and 111 do.
void Attach(TbMenu* menu, int16_t item, TbMenu* sub, int16_t id)
{
    TbMenuInsertSubmenu(sub);
    TbMenuItemSetKey(menu, item, kTbMenuKeySubmenu);
    TbMenuItemSetMark(menu, item, uint8_t(id));
}

} // namespace

// Submenu items follow positions in this table, not text numbers, and the two part after the gap
// at 16: text 17, value 16, is the sixteenth entry. The button table ends up with 32 entries. A
// sub-kind in neither set gets an empty table, which is how callers learn that it has no variants.
std::vector<VariantEntry> VariantTable(int32_t subKind)
{
    std::vector<VariantEntry> table;
    if (In(subKind, { 2, 7, 8, 18, 27, 28, 31 })) {
        for (int16_t item = 1; item <= 34; ++item)
            if (item != 16 && item != 31)
                table.push_back({ item, int32_t(item - 1) });
    } else if (In(subKind, { 5, 6, 16, 17, 21, 22, 23 })) {
        table = { { 1, 0 }, { 16, 15 } };
    }
    return table;
}

// The search runs first, so in the two-entry table value 15 is found as entry 2 in the ordinary
// way. The button table skips value 15, and there the last line answers 2 as well. An empty table
// always gives 0.
int16_t VariantEntryOf(const std::vector<VariantEntry>& table, int32_t value)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].value == value)
            return int16_t(i + 1);
    return value == 15 && table.size() >= 2 ? int16_t(2) : int16_t(0);
}

// Gives the selected objects of the page the appearance n - 1, where n is a submenu item counted
// from 1: item 1 sets appearance 0, item 7 appearance 6.
bool LayoutEditor::SetAppearanceOfSelection(int16_t n)
{
    std::vector<LayoutObject*> chosen;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o->fSelected)
            chosen.push_back(o);
    // Everything that can refuse the change is tested before the undo group opens, so a refused
    // call leaves no empty step behind.
    if (chosen.empty() || !editable || n < 1) {
        Beep();
        return false;
    }
    fUndo.BeginGroup(kAppearanceAction);
    // One command covers the whole selection. It is created before the loop, while the objects
    // still have their old appearances.
    fUndo.AddCommand(new (std::nothrow) UndoChangeAppearance(*this));
    for (LayoutObject* o : chosen) {
        o->fAppearance = int16_t(n - 1);
        InvalidateObject(o, 0);
    }
    SetModified(true);
    ++changeCount;
    return true;
}

// Sets a variant on those selected variables whose own table offers the value; others are passed
// over. In a mixed selection value 3 changes the button kinds but not the list kinds, which offer
// 0 and 15 only. With no variable left, or a locked form, it beeps and returns false.
bool LayoutEditor::SetVariantOfSelection(int32_t value)
{
    std::vector<VarObject*> chosen;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (auto* v = o->fSelected ? dynamic_cast<VarObject*>(o) : nullptr) {
            const std::vector<VariantEntry> table = VariantTable(v->fSubKind);
            if (std::any_of(table.begin(), table.end(), [&](const VariantEntry& e) { return e.value == value; }))
                chosen.push_back(v);
        }
    if (chosen.empty() || !editable) {
        Beep();
        return false;
    }
    uint8_t label[256] = { 0 };
    GetIndexedString(label, kContextOwnTexts, kVariantText);
    // The undo step is named after the menu item; label[0] is the length, so the characters run
    // from label + 1.
    fUndo.BeginGroupNamed(std::u16string(label + 1, label + 1 + label[0]));
    for (VarObject* v : chosen) {
        // Each variable gets its own command, built before the assignment below while the old
        // variant is still in place.
        fUndo.AddCommand(new (std::nothrow) UndoSubSubTypeCmd(v));
        v->fSubSubtype = value;
        InvalidateObject(v, 0);
    }
    SetModified(true);
    ++changeCount;
    return true;
}

// Scans the menu's table up to the -1 row. In menu 554, item 5 gives action 4 (cut), while item 4
// has no row and gives 0.
int16_t ContextMenuAction(int16_t menu, int16_t item)
{
    if (const Row* r = RowsOf(menu))
        for (; r->item != -1; ++r)
            if (r->item == item)
                return r->action;
    return kContextNothing;
}

// The reverse lookup, with 0 for an action the menu does not have. BuildContextMenu relies on that
// to serve all four menus with the same code.
int16_t ContextMenuItem(int16_t menu, int16_t action)
{
    if (const Row* r = RowsOf(menu))
        for (; r->item != -1; ++r)
            if (r->action == action)
                return r->item;
    return 0;
}

// Fills the build in stages: count the selection, choose and load the menu, set the items that
// need no object, and stop there if nothing is selected. The submenus after that describe the
// first selected object in page order. A submenu that cannot be made is left out without failing
// the build; only a missing main menu returns false.
bool BuildContextMenu(LayoutEditor& e, ContextMenuBuild& b)
{
    // The reset drops the old menu pointers without disposing of them, so a build that was filled
    // before must have gone through DisposeContextMenu.
    b = ContextMenuBuild {};
    for (LayoutObject* o = e.PageFirst(); o; o = o->GetNext())
        if (o->fSelected) {
            if (!b.first)
                b.first = o;
            ++b.selected;
        }
    const bool user = e.userFormMode;
    b.menuId = b.selected ? (user ? kUserContextSelectionMenu : kContextSelectionMenu)
                          : (user ? kUserContextEmptyMenu : kContextEmptyMenu);
    b.menu = TbMenuGetResource(b.menuId);
    if (!b.menu)
        return false;
    TbMenu* m = b.menu;
    auto item = [&](int16_t action) { return ContextMenuItem(b.menuId, action); };
    const bool editable = e.editable;
    // Undo and Redo read as the Edit menu's.
    if (TbMenu* edit = TbMenuFindById(kEditMenu)) {
        uint8_t text[256] = { 0 };
        // Edit menu items 1 and 2 are Undo and Redo. All four tables have rows for both, so the
        // item number passed on is never 0; an empty title leaves the pop-up's own wording.
        for (int16_t i : { int16_t(1), int16_t(2) }) {
            TbMenuItemGetText(edit, i, text);
            if (text[0])
                TbMenuItemSetText(m, item(i == 1 ? kContextUndo : kContextRedo), text);
        }
    }
    Enable(m, item(kContextUndo), e.Undo().CanUndo());
    Enable(m, item(kContextRedo), e.Undo().CanRedo());
    Enable(m, item(kContextPaste), editable && e.CanPaste());
    Enable(m, item(kContextCut), b.selected > 0);
    Enable(m, item(kContextCopy), b.selected > 0);
    // The user-mode editor's display submenu: the Display menu's items from its second,
    // checked as the editor shows them.
    if (user) {
        // The Display menu is loaded only to copy its titles and is disposed of below. Copying
        // starts at its item 2, so display item i becomes submenu item i - 1; RunContextMenuChoice
        // adds the 1 back.
        TbMenu* display = TbMenuGetResource(kDisplayMenu);
        const int16_t id = display ? FreeMenuId() : int16_t(0);
        uint8_t title[2] = { 1, 'D' };
        if (TbMenu* sub = id ? TbMenuNew(id, title) : nullptr) {
            for (int16_t i = 2; i <= TbMenuItemCount(display); ++i) {
                uint8_t text[256] = { 0 };
                TbMenuItemGetText(display, i, text);
                // An item without text is copied as a one-character "-", so that the following
                // items keep their positions.
                TbMenuAppend(sub, text[0] ? text : (const uint8_t*)"\001-");
                if (const uint8_t bit = DisplayBitOfItem(i))
                    TbMenuItemCheck(sub, int16_t(i - 1), (e.displayOptions & bit) != 0);
            }
            Attach(m, kUserDisplayItem, sub, id);
            b.temporary.push_back(sub);
            b.displayMenuId = id;
            Enable(m, kUserDisplayItem, true);
        }
        if (display)
            TbMenuDispose(display);
    }
    // Without a selection there is no first object, and everything below reads b.first. Magnetism
    // has rows only in the two menus for an empty selection, so it is dealt with here.
    if (!b.selected) {
        if (int16_t i = item(kContextMagnetism))
            TbMenuItemCheck(m, i, FormEditorSetting(kMagnetismSetting, 1) != 0);
        Enable(m, item(kContextMethodOrForm), editable);
        return true;
    }
    LayoutObject* o = b.first;
    const bool single = b.selected == 1;
    // In a locked form this stays enabled when the object already has a method. Otherwise the form
    // must be editable, and the object either a lone subform or one that reports itself editable.
    Enable(m, item(kContextMethodOrForm),
           (single && o->GetKind() == kSubformKind && editable) || (o->IsEditable() && editable) || o->GetMethodNumber() != 0);
    // The layer submenu: the ten layer names, the object's checked.
    if (int16_t at = item(kContextLayers)) {
        const int16_t id = FreeMenuId();
        uint8_t title[2] = { 1, 'L' };
        if (TbMenu* layers = id ? TbMenuNew(id, title) : nullptr) {
            for (int16_t l = 0; l < kLayerCount; ++l) {
                const uint8_t* name = e.fProperties.layerNames[l];
                uint8_t text[33] = { 0 };
                if (name[0]) {
                    std::memcpy(text, name, size_t(std::min<int>(name[0], 31)) + 1);
                } else {
                    // An unnamed layer is shown by its number from 1, so layer index 0 reads
                    // "Layer 1".
                    const std::string n = "Layer " + std::to_string(l + 1);
                    text[0] = uint8_t(n.size());
                    std::memcpy(text + 1, n.data(), n.size());
                }
                TbMenuAppend(layers, text);
                TbMenuItemCheck(layers, int16_t(l + 1), o->Layer() == l);
            }
            Attach(m, at, layers, id);
            b.temporary.push_back(layers);
            b.layerMenuId = id;
        }
        // A subform selected alone cannot change layer from here; as part of a larger selection it
        // can.
        Enable(m, at, editable && (o->GetKind() != kSubformKind || b.selected > 1));
    }
    Enable(m, item(kContextFit), editable);
    Enable(m, item(kContextSimilar), true);
    // A template is kept for the program, not the form: a locked form gives one too.
    Enable(m, item(kContextTemplate), !user && single && TemplateSlotOf(*o) >= 0);
    // The appearances 0 to 5, the object's checked; an editable object (whose look draws
    // it) also takes the look's own.
    if (int16_t at = item(kContextAppearance)) {
        // "own" means that property 221 applies to the object. Only when it does not is property
        // 517 tried, and then the submenu gets a seventh item for appearance 6.
        const bool own = ObjectPropertyApplicability(*o, 221) == 1;
        const bool looks = !own && ObjectPropertyApplicability(*o, 517) == 1;
        const int16_t id = FreeMenuId();
        uint8_t title[2] = { 1, 'A' };
        if (TbMenu* appearances = id ? TbMenuNew(id, title) : nullptr) {
            uint8_t text[256];
            for (int16_t i = 0; i < 6; ++i) {
                text[0] = 0;
                GetIndexedString(text, kAppearanceTexts, int16_t(kFirstAppearanceText + i));
                if (text[0] == 0)
                    text[0] = 1, text[1] = ' ';
                TbMenuAppend(appearances, text);
            }
            if (looks) {
                text[0] = 0;
                GetIndexedString(text, kAppearanceTexts, kOwnAppearanceText);
                if (text[0] == 0)
                    text[0] = 1, text[1] = ' ';
                TbMenuAppend(appearances, text);
            }
            // Appearance numbers start at 0 and items at 1. The range test leaves the menu without
            // a check mark when the value has no item, for instance appearance 6 in a six-item
            // submenu.
            const int16_t checked = int16_t(o->fAppearance + 1);
            if (checked >= 1 && checked <= TbMenuItemCount(appearances))
                TbMenuItemCheck(appearances, checked, true);
            Attach(m, at, appearances, id);
            b.temporary.push_back(appearances);
            b.appearanceMenuId = id;
        }
        Enable(m, at, b.appearanceMenuId != 0 && editable && (own || looks));
        Enable(m, item(kContextAppearanceState), b.appearanceMenuId != 0 && editable && (own || looks));
    }
    // The variant list of one variable, appended to the menu, its variant checked.
    if (VarObject* v = VariantVariable(o, b.selected)) {
        const std::vector<VariantEntry> table = VariantTable(v->fSubKind);
        const int16_t id = FreeMenuId();
        uint8_t title[2] = { 1, 'V' };
        if (TbMenu* variants = id ? TbMenuNew(id, title) : nullptr) {
            uint8_t text[256];
            for (const VariantEntry& entry : table) {
                text[0] = 0;
                GetIndexedString(text, kVariantTexts, entry.item);
                if (text[0] == 0)
                    text[0] = 1, text[1] = ' ';
                TbMenuAppend(variants, text);
                // Grows in step with the submenu, so the value of item n is variantValues[n - 1].
                // RunContextMenuChoice depends on that pairing.
                b.variantValues.push_back(entry.value);
            }
            if (const int16_t at = VariantEntryOf(table, v->fSubSubtype))
                TbMenuItemCheck(variants, at, true);
            const uint8_t separator[2] = { 1, '-' };
            TbMenuAppend(m, separator);
            Text(kVariantText, text);
            TbMenuAppend(m, text);
            // The appended item has no row in the item tables, so its position is read back as the
            // menu's new item count.
            const int16_t at = TbMenuItemCount(m);
            Attach(m, at, variants, id);
            b.temporary.push_back(variants);
            b.variantMenuId = id;
            Enable(m, at, editable);
        }
    }
    // The object's own item: for a field object of the design editor, the fields of its
    // table (subtables and blobs cannot be shown), its own checked.
    if (int16_t at = item(kContextOwn)) {
        // The own item can serve one purpose at a time. The blocks below are tried in order (field
        // list, choice list, variable set-up, library picture, subform), and the first that fits
        // sets this and shuts out the rest.
        bool offered = false;
        auto* field = dynamic_cast<FieldObject*>(o);
        // A field object with table number 0 belongs to the table of the edited form.
        const int16_t table = field ? (field->fTableNumber != 0 ? field->fTableNumber : e.fTable) : int16_t(0);
        TableEntry* entry = table > 0 ? TableEntryOf(table) : nullptr;
        if (!user && single && field && entry && entry->fieldArray) {
            const int16_t id = FreeMenuId();
            uint8_t title[2] = { 1, 'F' };
            if (TbMenu* fields = id ? TbMenuNew(id, title) : nullptr) {
                // Item f must stand for field number f, because RunContextMenuChoice stores the
                // chosen item directly as the field number. Unnamed fields and those that cannot
                // be shown are therefore appended too, not skipped.
                for (int16_t f = 1; f <= FieldArrayCount(entry->fieldArray); ++f) {
                    uint8_t name[256] = { 0 };
                    FieldArrayFieldName(entry->fieldArray, f, name);
                    if (name[0] == 0)
                        name[0] = 1, name[1] = ' ';
                    TbMenuAppend(fields, name);
                    const uint8_t type = FieldArrayType(entry->fieldArray, f);
                    Enable(fields, f, type != kFieldSubtable && type != kFieldBlob);
                    TbMenuItemCheck(fields, f, f == field->fFieldNumber);
                }
                Attach(m, at, fields, id);
                b.temporary.push_back(fields);
                b.fieldMenuId = id;
                uint8_t text[256] = { 0 };
                Text(kFieldText, text);
                TbMenuItemSetText(m, at, text);
                offered = true;
            }
        }
        // A choice list: none, the structure's lists by name, and their editor last.
        auto* editableObject = dynamic_cast<EditableObject*>(o);
        if (!user && !offered && single && editableObject && o->GetKind() != kStaticTextKind
            && KindHasProperty(o->GetClassKind(), 277)) {
            const int16_t id = FreeMenuId();
            uint8_t title[2] = { 1, 'C' };
            if (TbMenu* lists = id ? TbMenuNew(id, title) : nullptr) {
                uint8_t text[256];
                Text(kNoListText, text);
                TbMenuAppend(lists, text);
                MarkChoiceListsChanged();
                const ChoiceNames* names = GetPropertyChoiceList(277, nullptr);
                const std::vector<int16_t>& numbers = ChoiceListNumbersByName();
                const int16_t current = editableObject->GetChoiceList();
                b.choiceListNumbers.clear();
                bool checked = false;
                if (names)
                    for (size_t i = 0; i < names->size(); ++i) {
                        AppendUnits(lists, (*names)[i]);
                        // Names and numbers are paired by index. A name without a number still
                        // adds a 0, so choiceListNumbers stays level with the submenu's items.
                        const int16_t number = i < numbers.size() ? numbers[i] : int16_t(0);
                        b.choiceListNumbers.push_back(number);
                        if (number > 0 && number == current) {
                            // Item 1 is "no list", so the list at index 0 is item 2.
                            TbMenuItemCheck(lists, int16_t(i + 2), true);
                            checked = true;
                        }
                    }
                // "No list" is checked when no entry matched, which includes an object whose list
                // number is not positive.
                TbMenuItemCheck(lists, 1, !checked);
                const uint8_t separator[2] = { 1, '-' };
                TbMenuAppend(lists, separator);
                Text(kEditListsText, text);
                TbMenuAppend(lists, text);
                Attach(m, at, lists, id);
                b.temporary.push_back(lists);
                b.choiceMenuId = id;
                Text(kChoiceListText, text);
                TbMenuItemSetText(m, at, text);
                offered = true;
            }
        }
        // A variable's set-up: its default values.
        if (!user && !offered && single && o->GetKind() != kStaticTextKind && o->IsVariable()
            && ObjectPropertyApplicability(*o, 280) == 1) {
            uint8_t text[256];
            Text(kSetUpText, text);
            TbMenuItemSetText(m, at, text);
            // The title alone does not tell RunContextMenuChoice what the own item means; this
            // flag, libraryPicture and otherForm do.
            b.variableSetUp = true;
            offered = true;
        }
        // A picture of the library: the library's page of the toolbox window.
        if (!user && !offered && single && o->GetKind() != kStaticTextKind && ObjectPropertyApplicability(*o, 354) == 1) {
            uint8_t text[256];
            Text(kLibraryText, text);
            TbMenuItemSetText(m, at, text);
            b.libraryPicture = true;
            offered = true;
        }
        // A subform: the other of its two forms.
        if (!user && !offered && single && o->GetKind() == kSubformKind) {
            uint8_t text[256];
            Text(kOtherFormText, text);
            TbMenuItemSetText(m, at, text);
            b.otherForm = true;
            offered = true;
        }
        // Opening the other form or the picture library leaves this form as it is, so those two
        // remain available when it is locked.
        Enable(m, at, offered && (editable || b.otherForm || b.libraryPicture));
    }
    // These submenus come ready-made and are attached under their own resource ids, which lets
    // RunContextMenuChoice compare with the constants. They join the temporary list and are
    // disposed of with the others. User mode has the alignment submenu but no stacking.
    for (auto [action, fixed] : { std::pair<int16_t, int16_t> { kContextStacking, kStackingMenu },
                                  std::pair<int16_t, int16_t> { kContextAlign, kContextAlignMenu } })
        if (int16_t at = item(action)) {
            if (TbMenu* sub = TbMenuGetResource(fixed)) {
                Attach(m, at, sub, fixed);
                b.temporary.push_back(sub);
            }
            Enable(m, at, editable);
        }
    return true;
}

// Splits the answer and finds which menu it came from: 555 * 65536 + 3 is item 3 of the design
// editor's selection menu, the layer palette. Submenus are tested first, each with a check against
// id 0, since 0 marks one that was not made in this build. The main menu's actions come last.
void RunContextMenuChoice(LayoutEditor& e, const ContextMenuBuild& b, int32_t choice)
{
    const int16_t menu = int16_t(choice >> 16), item = int16_t(choice & 0xFFFF);
    if (choice == 0 || item <= 0)
        return;
    if (menu == b.layerMenuId && b.layerMenuId != 0) {
        e.MoveSelectionToLayer(int16_t(item - 1));
        e.InvalidateArea();
        return;
    }
    if (menu == b.fieldMenuId && b.fieldMenuId != 0) {
        if (auto* field = dynamic_cast<FieldObject*>(b.first)) {
            field->fFieldNumber = item;
            e.SetModified(true);
            e.RefreshPropertyList(0);
            e.InvalidateArea();
        }
        return;
    }
    if (menu == b.displayMenuId && b.displayMenuId != 0) {
        e.DoCommand(Command(kDisplayMenu, int16_t(item + 1)));
        e.InvalidateArea();
        return;
    }
    if (menu == b.choiceMenuId && b.choiceMenuId != 0) {
        auto* object = dynamic_cast<EditableObject*>(b.first);
        if (!object)
            return;
        const int16_t count = int16_t(b.choiceListNumbers.size());
        // With three lists the submenu reads: 1 no list, 2 to 4 the lists, 5 the separator, 6 the
        // editor, hence count + 3.
        if (item == count + 3) {
            // The editor of the lists, at the object's own.
            const int16_t current = object->GetChoiceList();
            OpenListEditor(current > 0 ? current : int16_t(0), false);
            return;
        }
        // Also turns away count + 2, the separator.
        if (item < 1 || item > count + 1)
            return;
        // Tested only now because opening the list editor above does not change the object.
        if (!e.editable) {
            e.Beep();
            return;
        }
        // Item 1 stores -1 for no list; item 4 takes the number at index 2.
        const int16_t number = item == 1 ? int16_t(-1) : b.choiceListNumbers[size_t(item - 2)];
        uint8_t text[256];
        Text(kChoiceListText, text);
        // Recorded before SetChoiceList, while the object still has its old list.
        RecordPropertyUndo(e, 277, std::u16string(text + 1, text + 1 + text[0]));
        object->SetChoiceList(number);
        e.SetModified(true);
        e.RefreshPropertyList(0);
        e.InvalidateArea();
        return;
    }
    if (menu == b.appearanceMenuId && b.appearanceMenuId != 0) {
        e.SetAppearanceOfSelection(item);
        e.RefreshPropertyList(0);
        e.InvalidateArea();
        return;
    }
    if (menu == b.variantMenuId && b.variantMenuId != 0) {
        if (item <= int16_t(b.variantValues.size()))
            e.SetVariantOfSelection(b.variantValues[size_t(item - 1)]);
        e.RefreshPropertyList(0);
        e.InvalidateArea();
        return;
    }
    if (menu == kStackingMenu) {
        // Stacking items 1 to 4 stand for items 8 to 11 of the Object menu.
        static const int16_t objectItems[] = { 8, 9, 10, 11 };
        if (item >= 1 && item <= 4)
            e.DoCommand(Command(kObjectMenu, objectItems[item - 1]));
        return;
    }
    if (menu == kContextAlignMenu) {
        e.DoCommand(Command(kContextAlignMenu, item));
        return;
    }
    if (menu != b.menuId)
        return;
    const bool user = e.userFormMode;
    switch (ContextMenuAction(b.menuId, item)) {
    case kContextPropertyList: e.DoCommand(Command(kFormMenu, 2)); break;
    // Three targets: the form's own command when nothing is selected, the form behind a lone
    // subform, and otherwise the Object menu's command. For a subform, Shift opens the list form
    // instead of the detail form.
    case kContextMethodOrForm:
        if (!b.selected)
            e.DoCommand(Command(kFormMenu, 6));
        else if (b.selected == 1 && b.first && b.first->GetKind() == kSubformKind)
            OpenSubformForm(e, b.first, b.shift);
        else
            e.DoCommand(Command(kObjectMenu, 26));
        break;
    case kContextLayerPalette:
        if (!user)
            e.DoCommand(Command(kFormMenu, 4));
        break;
    case kContextCut: e.DoCommand(Command(kEditMenu, 4)); break;
    case kContextCopy: e.DoCommand(Command(kEditMenu, 5)); break;
    case kContextPaste: e.DoCommand(Command(kEditMenu, 6)); break;
    case kContextUndo: e.DoCommand(Command(kEditMenu, 1)); break;
    case kContextRedo: e.DoCommand(Command(kEditMenu, 2)); break;
    case kContextMagnetism: e.DoCommand(Command(kFormMenu, 17)); break;
    case kContextFit: e.DoCommand(Command(kObjectMenu, 18)); break;
    case kContextTemplate:
        if (!b.first || user || TemplateSlotOf(*b.first) < 0) {
            e.Beep();
            break;
        }
        // The template is stored first and written out second. If saving fails the user hears a
        // beep, but the stored template is not taken back here.
        StoreAsTemplate(*b.first);
        if (!SaveObjectTemplates()) {
            std::fprintf(stderr, "7Q: the object templates could not be saved.\n");
            e.Beep();
        }
        break;
    case kContextOwn:
        // Passes the opposite of Shift, so this item opens whichever form kContextMethodOrForm
        // would not open for the same click.
        if (b.otherForm && b.first)
            OpenSubformForm(e, b.first, !b.shift);
        else if (b.variableSetUp)
            e.EditDefaultStrings();
        else if (b.libraryPicture)
            TheDesignServices().OpenToolbox(kPictureLibraryPage);
        break;
    case kContextSimilar:
        if (!b.first || !e.SelectSameKind(b.first))
            e.Beep();
        e.RefreshPropertyList(0);
        break;
    default: break;
    }
    e.InvalidateArea();
}

// Each submenu is taken out of the menu list by id before it is disposed of, so the list never
// refers to a freed menu. Clearing the vector and the pointer makes a second call harmless, and a
// build whose menu failed to load can be passed as well.
void DisposeContextMenu(ContextMenuBuild& b)
{
    for (TbMenu* sub : b.temporary) {
        TbMenuRemove(sub->id);
        TbMenuDispose(sub);
    }
    b.temporary.clear();
    if (b.menu)
        TbMenuDispose(b.menu);
    b.menu = nullptr;
}

bool OpenSubformForm(LayoutEditor& e, LayoutObject* object, bool listForm)
{
    auto* sub = dynamic_cast<SubFormObject*>(object);
    // The sign of the subform's table number is ignored. The result counts from 1, so it is
    // checked against the number of form lists before it is used as index table - 1.
    const int16_t table = sub ? int16_t(std::abs(sub->fTable)) : int16_t(0);
    const DatabaseContext& c = TheDatabaseContext();
    if (!sub || table <= 0 || size_t(table) > c.formLists.size()) {
        e.Beep();
        return false;
    }
    const uint8_t* wanted = listForm ? sub->fListForm : sub->fDetailForm;
    Handle list = c.formLists[size_t(table - 1)];
    for (int16_t i = 1; i <= FormListCount(list); ++i) {
        const uint8_t* entry = FormListEntry(list, i);
        const uint8_t length = std::min<uint8_t>(entry[0], 31);
        // Names match on their first 31 characters at most, byte for byte, so case matters. An
        // empty wanted name matches no entry, and the search ends in the beep.
        if (wanted[0] == 0 || std::min<uint8_t>(wanted[0], 31) != length || std::memcmp(entry + 1, wanted + 1, length) != 0)
            continue;
        int16_t id = 0;
        // Copied bytewise because the id lies at an offset inside a packed entry, where a direct
        // 16-bit read might be misaligned.
        std::memcpy(&id, entry + kFormEntryIdOffset, 2);
        return OpenTableCode(table, 1, id);
    }
    e.Beep();
    return false;
}

// False tells the caller that the press was not a control-click. Any control-click returns true,
// even if no menu could be built or nothing was chosen, so it is not handled a second time as an
// ordinary press.
bool LayoutEditor::ContextMenu(const TbEventRecord& event)
{
    if (event.what != kEventMouseDown || !(event.modifiers & kModifierControl))
        return false;
    ContextMenuBuild build;
    if (BuildContextMenu(*this, build)) {
        // Set after building, since BuildContextMenu resets the whole record.
        build.shift = (event.modifiers & kModifierShift) != 0;
        // The press is in form coordinates; the menu pops up under the mouse on the screen.
        TbPoint at = event.where;
        if (layoutWindow) {
            int32_t ox = 0, oy = 0;
            layoutWindow->GetScreenOrigin(&ox, &oy);
            const TbPoint w = FormToWindow(event.where);
            // The sum is made in 32 bits and limited before narrowing: 32760 + 20 gives 32767,
            // where a plain cast would wrap to -32756. Without a window the point is used as it
            // came.
            at = TbPoint { int16_t(std::clamp<int32_t>(oy + w.v, -32768, 32767)),
                           int16_t(std::clamp<int32_t>(ox + w.h, -32768, 32767)) };
        }
        const int32_t choice = TbMenuPopUpTrack(build.menu, at.v, at.h, 1);
        RunContextMenuChoice(*this, build, choice);
    }
    // Runs after the choice has been handled, because RunContextMenuChoice still reads the ids and
    // values in the build.
    DisposeContextMenu(build);
    return true;
}
