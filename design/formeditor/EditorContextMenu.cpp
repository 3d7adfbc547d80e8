#include "design/formeditor/EditorContextMenu.h"

#include "design/formeditor/EditorCommands.h"
#include "design/formeditor/EditorDisplay.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/explorer/DesignProcess.h"
#include "design/formeditor/PropertyChoices.h"
#include "design/formeditor/UndoCommands.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ObjectTemplates.h"
#include "design/formobjects/PropertyTables.h"
#include "design/formobjects/SubformObject.h"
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

namespace {

struct Row {
    int16_t item, action;
};

// The item tables; each ends at -1.
const Row kEmptyRows[] = { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 5, 4 }, { 6, 5 }, { 7, 6 }, { 8, 7 }, { 9, 8 }, { 11, 9 }, { -1, 0 } };
const Row kSelectionRows[] = { { 1, 1 },   { 2, 2 },   { 3, 3 },   { 5, 4 },   { 6, 5 },   { 7, 6 },   { 8, 7 },
                               { 9, 8 },   { 11, 10 }, { 12, 11 }, { 13, 12 }, { 14, 13 }, { 15, 14 }, { 16, 15 },
                               { 18, 16 }, { 19, 17 }, { 20, 18 }, { -1, 0 } };
const Row kUserEmptyRows[] = { { 1, 1 }, { 3, 4 }, { 4, 5 }, { 5, 6 }, { 6, 7 }, { 7, 8 }, { 9, 9 }, { -1, 0 } };
const Row kUserSelectionRows[] = { { 1, 1 },   { 3, 4 },   { 4, 5 },   { 5, 6 },   { 6, 7 },   { 7, 8 },  { 9, 10 },
                                   { 10, 11 }, { 11, 12 }, { 12, 13 }, { 13, 15 }, { 15, 16 }, { -1, 0 } };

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
constexpr int16_t kChoiceListText = 4, kFieldText = 6, kNoListText = 7, kEditListsText = 8, kOtherFormText = 10;

void Text(int16_t item, uint8_t* out)
{
    out[0] = 0;
    GetIndexedString(out, kContextOwnTexts, item);
    if (out[0] == 0)
        out[0] = 1, out[1] = ' ';
}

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
    for (int16_t id = 1; id < 32767; ++id)
        if (!TbMenuFindById(id) && !TbMenuFindSubmenu(id))
            return id;
    return 0;
}

void Attach(TbMenu* menu, int16_t item, TbMenu* sub, int16_t id)
{
    TbMenuInsertSubmenu(sub);
    TbMenuItemSetKey(menu, item, kTbMenuKeySubmenu);
    TbMenuItemSetMark(menu, item, uint8_t(id));
}

} // namespace

int16_t ContextMenuAction(int16_t menu, int16_t item)
{
    if (const Row* r = RowsOf(menu))
        for (; r->item != -1; ++r)
            if (r->item == item)
                return r->action;
    return kContextNothing;
}

int16_t ContextMenuItem(int16_t menu, int16_t action)
{
    if (const Row* r = RowsOf(menu))
        for (; r->item != -1; ++r)
            if (r->action == action)
                return r->item;
    return 0;
}

bool BuildContextMenu(LayoutEditor& e, ContextMenuBuild& b)
{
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
        TbMenu* display = TbMenuGetResource(kDisplayMenu);
        const int16_t id = display ? FreeMenuId() : int16_t(0);
        uint8_t title[2] = { 1, 'D' };
        if (TbMenu* sub = id ? TbMenuNew(id, title) : nullptr) {
            for (int16_t i = 2; i <= TbMenuItemCount(display); ++i) {
                uint8_t text[256] = { 0 };
                TbMenuItemGetText(display, i, text);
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
    if (!b.selected) {
        if (int16_t i = item(kContextMagnetism))
            TbMenuItemCheck(m, i, FormEditorSetting(kMagnetismSetting, 1) != 0);
        Enable(m, item(kContextMethodOrForm), editable);
        return true;
    }
    LayoutObject* o = b.first;
    const bool single = b.selected == 1;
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
        Enable(m, at, editable && (o->GetKind() != kSubformKind || b.selected > 1));
    }
    Enable(m, item(kContextFit), editable);
    Enable(m, item(kContextSimilar), true);
    // A template is kept for the program, not the form: a locked form gives one too.
    Enable(m, item(kContextTemplate), !user && single && TemplateSlotOf(*o) >= 0);
    // Appearances have no setter in the objects yet: offered dimmed, never as a choice
    // that does nothing.
    Enable(m, item(kContextAppearance), false);
    Enable(m, item(kContextAppearanceState), false);
    // The object's own item: for a field object of the design editor, the fields of its
    // table (subtables and blobs cannot be shown), its own checked.
    if (int16_t at = item(kContextOwn)) {
        bool offered = false;
        auto* field = dynamic_cast<FieldObject*>(o);
        const int16_t table = field ? (field->fTableNumber != 0 ? field->fTableNumber : e.fTable) : int16_t(0);
        TableEntry* entry = table > 0 ? TableEntryOf(table) : nullptr;
        if (!user && single && field && entry && entry->fieldArray) {
            const int16_t id = FreeMenuId();
            uint8_t title[2] = { 1, 'F' };
            if (TbMenu* fields = id ? TbMenuNew(id, title) : nullptr) {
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
                        const int16_t number = i < numbers.size() ? numbers[i] : int16_t(0);
                        b.choiceListNumbers.push_back(number);
                        if (number > 0 && number == current) {
                            TbMenuItemCheck(lists, int16_t(i + 2), true);
                            checked = true;
                        }
                    }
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
        // A subform: the other of its two forms.
        if (!user && !offered && single && o->GetKind() == kSubformKind) {
            uint8_t text[256];
            Text(kOtherFormText, text);
            TbMenuItemSetText(m, at, text);
            b.otherForm = true;
            offered = true;
        }
        Enable(m, at, offered && (editable || b.otherForm));
    }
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
        if (item == count + 3) {
            // The editor of the lists, at the object's own.
            const int16_t current = object->GetChoiceList();
            OpenListEditor(current > 0 ? current : int16_t(0), false);
            return;
        }
        if (item < 1 || item > count + 1)
            return;
        if (!e.editable) {
            e.Beep();
            return;
        }
        const int16_t number = item == 1 ? int16_t(-1) : b.choiceListNumbers[size_t(item - 2)];
        uint8_t text[256];
        Text(kChoiceListText, text);
        RecordPropertyUndo(e, 277, std::u16string(text + 1, text + 1 + text[0]));
        object->SetChoiceList(number);
        e.SetModified(true);
        e.RefreshPropertyList(0);
        e.InvalidateArea();
        return;
    }
    if (menu == kStackingMenu) {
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
        StoreAsTemplate(*b.first);
        if (!SaveObjectTemplates()) {
            std::fprintf(stderr, "7Q: the object templates could not be saved.\n");
            e.Beep();
        }
        break;
    case kContextOwn:
        if (b.otherForm && b.first)
            OpenSubformForm(e, b.first, !b.shift);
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
        if (wanted[0] == 0 || std::min<uint8_t>(wanted[0], 31) != length || std::memcmp(entry + 1, wanted + 1, length) != 0)
            continue;
        int16_t id = 0;
        std::memcpy(&id, entry + kFormEntryIdOffset, 2);
        return OpenTableCode(table, 1, id);
    }
    e.Beep();
    return false;
}

bool LayoutEditor::ContextMenu(const TbEventRecord& event)
{
    if (event.what != kEventMouseDown || !(event.modifiers & kModifierControl))
        return false;
    ContextMenuBuild build;
    if (BuildContextMenu(*this, build)) {
        build.shift = (event.modifiers & kModifierShift) != 0;
        // The press is in form coordinates; the menu pops up under the mouse on the screen.
        TbPoint at = event.where;
        if (layoutWindow) {
            int32_t ox = 0, oy = 0;
            layoutWindow->GetScreenOrigin(&ox, &oy);
            const TbPoint w = FormToWindow(event.where);
            at = TbPoint { int16_t(std::clamp<int32_t>(oy + w.v, -32768, 32767)),
                           int16_t(std::clamp<int32_t>(ox + w.h, -32768, 32767)) };
        }
        const int32_t choice = TbMenuPopUpTrack(build.menu, at.v, at.h, 1);
        RunContextMenuChoice(*this, build, choice);
    }
    DisposeContextMenu(build);
    return true;
}
