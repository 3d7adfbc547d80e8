/*
 * Turns the structure's lists, menu bars, fields, formats and tips into rows for the form editor's
 * pop-ups and menus, and shapes single values as text for its dialogs. Rows count from 1, and a
 * choice is turned back into a number by its row, so names and numbers have to be kept in the same
 * order. FillChoiceListMenus has to run before ChoiceListIdAt or SelectChoiceList, because both
 * read the number array it stores. The object tabs and the tip count of the last fill are static,
 * so all dialogs share them.
 */
#include "design/formeditor/FormDialogLists.h"
#include "toolbox/Text.h"

#include "forms/lists/ChoiceLists.h"
#include "forms/lists/ProcessMenuBars.h"
#include "storage/PseudoResources.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogArrays.h"
#include "forms/entry/DialogLists.h"
#include "design/formobjects/PropertyEditors.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "framework/views/VFrameTextEdit.h"
#include "design/formeditor/PropertyChoices.h"
#include "framework/formats/DisplayFormats.h"
#include "framework/formats/NumberTexts.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/TextEditStyled.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <vector>

namespace {

// The length comes from the first byte, so zero bytes inside the text survive. The pointer must
// not be null.
std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

struct ListEntry {
    int16_t number;
    std::string name;
};

// A list's position and its number are different things: the loop walks positions from 1 and keeps
// the number found at each, because the number is what dialogs store.
std::vector<ListEntry> StructureLists()
{
    std::vector<ListEntry> lists;
    const int16_t count = ChoiceListCount();
    for (int16_t i = 1; i <= count; ++i) {
        uint8_t name[256] = { 0 };
        ChoiceListName(i, name, true);
        lists.push_back({ ChoiceListNumberAt(i), Text(name) });
    }
    return lists;
}

// Looks the name up with find, so that reading a variable that isn't there gives an empty string
// and adds no entry to the dialog.
std::string Get(const DialogVariables& dialog, const char* name)
{
    const auto at = dialog.find(name);
    return at == dialog.end() ? std::string() : at->second;
}

} // namespace

bool FillChoiceListMenus(DialogVariables& dialog)
{
    std::vector<ListEntry> lists = StructureLists();
    const std::vector<std::string> numbers = SplitDialogArray(Get(dialog, "tList800Ref"));
    const std::vector<std::string> names = SplitDialogArray(Get(dialog, "tChList801.items"));
    // The extra one is the "no list" row at the front. Both arrays must have this length before
    // the loop may index them together.
    if (numbers.size() == lists.size() + 1 && names.size() == numbers.size()) {
        // The same lists in the order shown: nothing to rebuild.
        bool same = true;
        // Starts at 1 to skip the "no list" row. Lists are looked up by number, so a different
        // order in the structure alone causes no rebuild.
        for (size_t i = 1; i < numbers.size() && same; ++i) {
            const int16_t n = int16_t(std::atoi(numbers[i].c_str()));
            const auto it = std::find_if(lists.begin(), lists.end(), [&](const ListEntry& e) { return e.number == n; });
            same = it != lists.end() && it->name == names[i];
        }
        if (same)
            return false;
    }
    // Names compare byte by byte, so "Zoo" comes before "apple". Lists of equal name stay in
    // structure order.
    std::stable_sort(lists.begin(), lists.end(), [](const ListEntry& a, const ListEntry& b) { return a.name < b.name; });
    uint8_t none[256] = { 0 };
    GetIndexedString(none, 803, 27);
    // Both arrays start with the "no list" row and grow together. Lists 5 "Sizes" and 3 "Colors"
    // give the rows none, Colors, Sizes and the numbers -1, 3, 5.
    std::vector<std::string> items { Text(none) }, refs { "-1" };
    for (const ListEntry& e : lists) {
        items.push_back(e.name);
        refs.push_back(std::to_string(e.number));
    }
    const std::string joined = JoinDialogArray(items);
    dialog["tChList801.items"] = joined;
    dialog["tList800Ref"] = JoinDialogArray(refs);
    dialog["tRqList802.items"] = joined;
    dialog["tExList803.items"] = joined;
    return true;
}

// Row 1 gives -1, the "no list" entry, while 0 means the row is outside the array; callers have to
// tell the two apart.
int16_t ChoiceListIdAt(const DialogVariables& dialog, int32_t index)
{
    const std::vector<std::string> numbers = SplitDialogArray(Get(dialog, "tList800Ref"));
    if (index < 1 || size_t(index) > numbers.size())
        return 0;
    return int16_t(std::atoi(numbers[size_t(index) - 1].c_str()));
}

// The first match wins. The variable is written even when nothing matches and then holds "0",
// which is no row; passing -1 selects the "no list" row.
int32_t SelectChoiceList(DialogVariables& dialog, const std::string& variable, int16_t listNumber)
{
    const std::vector<std::string> numbers = SplitDialogArray(Get(dialog, "tList800Ref"));
    int32_t item = 0;
    for (size_t i = 0; i < numbers.size() && item == 0; ++i)
        if (std::atoi(numbers[i].c_str()) == listNumber)
            item = int32_t(i + 1);
    dialog[variable] = std::to_string(item);
    return item;
}

std::vector<std::string> MenuBarChoices(int16_t bar, std::vector<int16_t>* numbers, int32_t* selected)
{
    constexpr int16_t kMenuBarTitles = 79, kNoMenuBarItem = 3, kProgramWindows = 71;
    constexpr ResType kBarType = MakeOSType('B', 'A', '7', 'Q');
    auto indexed = [](int16_t list, int16_t item) {
        uint8_t text[256] = { 0 };
        GetIndexedString(text, list, item);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    };
    std::vector<std::string> items { indexed(kMenuBarTitles, kNoMenuBarItem), "-" };
    if (numbers)
        numbers->clear();
    // Row 1 stands unless a bar matches below, so an unknown bar number shows as none.
    if (selected)
        *selected = 1;
    // The sign is dropped in 32 bits, where the negation of every 16-bit value fits.
    const int16_t wanted = int16_t(std::abs(int32_t(bar)));
    for (int16_t n = 1; n <= StructureMenuBarCount(); ++n) {
        uint8_t name[256] = {};
        const int16_t resource = StructureMenuBarResource(n);
        // With a negative resource number the name stays empty, and the bar gets the numbered
        // title below.
        if (resource >= 0)
            PseudoGetResName(kBarType, resource, name);
        items.push_back(name[0] ? std::string(reinterpret_cast<const char*>(name + 1), name[0])
                                : indexed(kProgramWindows, 1) + std::to_string(n));
        if (numbers)
            numbers->push_back(n);
        // Read after the push, so the size is the bar's own row. Two rows come first, so bar 2 or
        // -2 selects row 4.
        if (selected && n == wanted)
            *selected = int32_t(items.size());
    }
    return items;
}

// The output is cleared before the name is read, so the two must not be the same buffer. A copied
// name needs room for its length byte and up to 255 characters.
void FormatNameText(ConstStringPtr name, StringPtr out, int32_t offset)
{
    out[0] = 0;
    if (!name || name[0] == 0)
        return;
    // With offset 8 a stored 3 becomes 11, and 11 & 7 picks item 3 of list 148. With offset 16 a
    // stored 2 becomes 18, and 18 & 15 picks item 2 of list 75.
    const int32_t code = int32_t(name[1]) + offset;
    if (code >= 32 || code < 0) {
        std::memcpy(out, name, size_t(name[0]) + 1);
        return;
    }
    if (code >= 16)
        TbStringListGetItem(out, 75, int16_t(code & 15));
    else if (code >= 8)
        TbStringListGetItem(out, 148, int16_t(code & 7));
    else
        TbStringListGetItem(out, 73, int16_t(code));
}

void ShortcutKeyText(StringPtr out, uint8_t character, uint8_t keyCode, bool shift)
{
    out[0] = 0;
    uint32_t c = character;
    if (keyCode != 0) {
        // Named keys are settled first, because the layout's character for such a key need not be
        // a readable one.
        if (const int16_t item = KeyNameItem(keyCode)) {
            GetIndexedString(out, kKeyNamesList, item);
            return;
        }
        uint32_t state = 0;
        // Only the low seven bits are the key code; the modifier is added above them.
        const uint16_t key = uint16_t((keyCode & 0x7F) | (shift ? kTbKeyModShift : 0));
        // The layout's character is in the answer's top byte.
        c = TbKeyCodeToChar(TbScriptVariableGet(kTbScriptVarKeyTable), key, &state) >> 24;
    }
    // Reached with zero when no character was given or the layout has none for the key; the text
    // then stays empty.
    if (c == 0)
        return;
    std::string text;
    // A return, code 13, is shown as "\13".
    if (c < 32)
        text = "\\" + std::to_string(c);
    else if (c >= 'a' && c <= 'z')
        text.push_back(char(c - 'a' + 'A'));
    else
        text.push_back(char(c));
    out[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(out + 1, text.data(), out[0]);
}

void ShowShortcut(DialogVariables& dialog, uint8_t character, uint8_t keyCode, uint16_t modifiers)
{
    // Modifiers 768 are 256 + 512, so "mod1" and "mod2" become "1" and the other two "0".
    for (size_t i = 0; i < 4; ++i)
        dialog["mod" + std::to_string(i + 1)] = (modifiers & kShortcutModifierBits[i]) ? "1" : "0";
    uint8_t text[256] = { 0 };
    ShortcutKeyText(text, character, keyCode, (modifiers & kShortcutModifierBits[1]) != 0);
    dialog["key"] = TbMacRomanToUtf8(text + 1, text[0]);
}

// Each item carries its field number because skipped fields leave gaps: if field 2 is a subtable,
// the second row is field 3. Use the stored number, not the row.
std::vector<FieldMenuItem> BuildFieldMenu(int16_t table)
{
    constexpr uint8_t kSubtableType = 7, kUnlistedType = 30;
    std::vector<FieldMenuItem> items;
    const std::vector<TableEntry>& tables = TableEntries();
    if (table <= 0 || size_t(table) > tables.size())
        return items;
    Handle fields = tables[size_t(table - 1)].fieldArray;
    for (int16_t n = 1; n <= FieldArrayCount(fields); ++n) {
        const uint8_t* d = FieldDescriptorAt(fields, n);
        // Skipped fields still advance n, so the numbers of later fields stay right.
        if (!d || d[kFdType] == kSubtableType || d[kFdType] == kUnlistedType)
            continue;
        // A descriptor starts with the field's name, a Pascal string of at most 31.
        items.push_back({ n, std::string(reinterpret_cast<const char*>(d + 1), std::min<uint8_t>(d[0], 31)) });
    }
    return items;
}

// The setters act on the selection, so it is saved, widened to the text and put back at the end.
// An unknown attribute changes no style.
void ApplyTextStyleToAll(VFrameTextEdit* edit, int16_t attribute, int32_t value)
{
    if (!edit)
        return;
    constexpr int32_t kSelection = 1;
    int32_t start = 0, end = 0;
    edit->GetSelection(&start, &end);
    edit->SetSelection(0, 32000);
    switch (attribute) {
    case 1: edit->SetFontByNumber(int16_t(value), kSelection); break;
    case 2:
        edit->SetBold(false, kSelection);
        edit->SetItalic(false, kSelection);
        edit->SetUnderline(false, kSelection);
        // Each bit is tested by itself: value 5 sets bold and underline and leaves italic off.
        edit->SetBold((value & 1) != 0, kSelection);
        edit->SetItalic((value & 2) != 0, kSelection);
        edit->SetUnderline((value & 4) != 0, kSelection);
        break;
    case 4: edit->SetFontSize(value, kSelection); break;
    default: break;
    }
    edit->SetSelection(start, end);
}

namespace {

constexpr int16_t kObjectItemsList = 803;
constexpr int16_t kObjectTabCount = 10;
constexpr int16_t kNoTipItem = 65;

struct TipFill {
    // Starts at the largest size_t, which no real count equals, so the first fill builds the
    // names.
    size_t count = size_t(-1);
};
TipFill& LastTipFill()
{
    static TipFill fill;
    return fill;
}

} // namespace

// Returns the shared list itself, not a copy: a tab disabled through the reference stays disabled
// for later dialogs and menus.
ObjectTabList& BuildObjectTabList()
{
    static ObjectTabList list;
    if (list.tabs.empty()) {
        for (int16_t i = 1; i <= kObjectTabCount; ++i) {
            uint8_t name[256] = { 0 };
            GetIndexedString(name, kObjectItemsList, i);
            const std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
            list.tabs.push_back({ text, int16_t(kFirstObjectTabValue + i - 1), true });
        }
        list.current = 1;
    }
    return list;
}

TbMenu* ObjectTabMenu(int16_t menuId)
{
    const ObjectTabList& list = BuildObjectTabList();
    const uint8_t title[1] = { 0 };
    TbMenu* menu = TbMenuNew(menuId, title);
    if (!menu)
        return nullptr;
    for (size_t i = 0; i < list.tabs.size(); ++i) {
        TbMenuItem item;
        item.text = list.tabs[i].name;
        item.enabled = list.tabs[i].enabled;
        item.property = list.tabs[i].value;
        // Items go in as they are: a tab's name is no menu syntax.
        menu->items.push_back(item);
        // The item is checked after it is added, since the call finds it by its number from 1.
        TbMenuItemCheck(menu, int16_t(i + 1), int32_t(i + 1) == list.current);
    }
    return menu;
}

void ShowObjectTabs(DialogVariables& dialog)
{
    const ObjectTabList& list = BuildObjectTabList();
    std::vector<std::string> names;
    for (const ObjectTab& t : list.tabs)
        names.push_back(TbMacRomanToUtf8(t.name.data(), t.name.size()));
    dialog[std::string(kObjectTabPopup) + kFormItemsSuffix] = JoinDialogArray(names);
    dialog[kObjectTabPopup] = std::to_string(list.current);
}

bool EnableObjectTab(int32_t tab, bool enable, DialogVariables* dialog)
{
    ObjectTabList& list = BuildObjectTabList();
    if (tab < 1 || size_t(tab) > list.tabs.size())
        return false;
    ObjectTab& t = list.tabs[size_t(tab - 1)];
    bool changed = t.enabled != enable;
    t.enabled = enable;
    // Tab 1 is the fallback, so disabling it while it is current leaves it current.
    if (!enable && list.current == tab && tab != 1) {
        list.current = 1;
        changed = true;
    }
    if (changed && dialog)
        ShowObjectTabs(*dialog);
    return changed;
}

bool FillHelpTipList(DialogVariables& dialog, int16_t currentTip)
{
    // The shared tip list is built again by itself when the number of tips changed.
    const ChoiceNames* tips = GetPropertyChoiceList(246, nullptr);
    const size_t count = tips ? tips->size() : 0;
    TipFill& last = LastTipFill();
    const std::string items = std::string(kHelpTipPopup) + kFormItemsSuffix;
    // The count is shared by all dialogs, so a newly opened one can match it and still have no
    // names; the second test fills it then.
    const bool rebuild = count != last.count || dialog.find(items) == dialog.end();
    if (rebuild) {
        uint8_t none[256] = { 0 };
        GetIndexedString(none, kObjectItemsList, kNoTipItem);
        std::vector<std::string> names { TbMacRomanToUtf8(none + 1, none[0]) };
        for (size_t i = 0; i < count; ++i) {
            const std::string roman = TbUtf16ToMacRoman((*tips)[i]);
            names.push_back(TbMacRomanToUtf8(roman.data(), roman.size()));
        }
        dialog[std::string(kHelpTipPopup) + kFormItemsSuffix] = JoinDialogArray(names);
        last.count = count;
    }
    int32_t row = 1;
    // The "no tip" row shifts tips by one: the tip at position 3 is row 4. The loop stops once the
    // row leaves 1.
    for (size_t i = 0; currentTip != 0 && i < count && row == 1; ++i)
        if (TipNumberAtPosition(int32_t(i + 1)) == currentTip)
            row = int32_t(i + 2);
    dialog[kHelpTipPopup] = std::to_string(row);
    return rebuild;
}

// Undoes the shift made by FillHelpTipList: row 4 asks for the tip at position 3.
int16_t HelpTipAtRow(int32_t row) { return row >= 2 ? TipNumberAtPosition(row - 1) : int16_t(0); }

TbMenu* BuildFormatMenu(int16_t formatKind, std::vector<TbMenu*>* subMenus)
{
    static constexpr int16_t kLists[6] = { 74, 73, 75, 148, 156, 806 };
    static constexpr int16_t kHeaderList = 72;
    auto listMenu = [](int16_t id, int16_t list) -> TbMenu* {
        const uint8_t title[1] = { 0 };
        TbMenu* menu = TbMenuNew(id, title);
        if (!menu)
            return nullptr;
        ChoiceNames names;
        AddFormatItems(names, list);
        for (const std::u16string& n : names) {
            TbMenuItem item;
            item.text = TbUtf16ToMacRoman(n);
            menu->items.push_back(item);
        }
        return menu;
    };
    if (subMenus)
        subMenus->clear();
    if (formatKind != -1) {
        // The menu id is the list's place in the table plus one, so kind 75 gives id 3.
        for (int16_t i = 0; i < 6; ++i)
            if (kLists[i] == formatKind)
                return listMenu(int16_t(i + 1), formatKind);
        return nullptr;
    }
    uint8_t header[256] = { 0 };
    GetIndexedString(header, kHeaderList, 1);
    TbMenu* menu = TbMenuNew(0, header);
    if (!menu)
        return nullptr;
    // Stops before the sixth list, 806, which can only be asked for by its own kind.
    for (int16_t i = 0; i < 5; ++i) {
        TbMenu* sub = listMenu(int16_t(i + 1), kLists[i]);
        // A submenu that can't be made is left out, but later ones keep their ids. An entry's
        // place in the vector is therefore no substitute for its id.
        if (!sub)
            continue;
        uint8_t name[256] = { 0 };
        GetIndexedString(name, kHeaderList, int16_t(i + 1));
        TbMenuItem item;
        item.text = std::string(reinterpret_cast<const char*>(name + 1), name[0]);
        item.key = kTbMenuKeySubmenu;
        // The mark holds the id of the submenu to open, so it must equal the id passed to listMenu
        // above.
        item.mark = uint8_t(i + 1);
        menu->items.push_back(item);
        if (subMenus)
            subMenus->push_back(sub);
        else
            TbMenuDispose(sub);
    }
    return menu;
}

void SetRealVariable(DialogVariables& dialog, const std::string& name, double value, ConstStringPtr format)
{
    uint8_t text[256] = { 0 };
    // The plain number is written first, and the format then reshapes that text in place.
    FormatNumber(&value, text, false);
    if (format && format[0] != 0)
        ApplyNumberFormat(text, format);
    dialog[name] = TbMacRomanToUtf8(text + 1, text[0]);
}

void TextValueToPString(const LanguageValue& value, StringPtr out, int16_t most)
{
    out[0] = 0;
    const size_t limit = size_t(std::clamp<int16_t>(most, 0, 255));
    if (value.type == kLvText) {
        Handle h = value.TextHandle();
        const int32_t count = value.TextCount();
        if (!h || !*h || count <= 0)
            return;
        // The smallest of three limits keeps the copy inside both buffers: 40 characters in a
        // 40-byte handle with `most` 31 give 31.
        const size_t n = std::min({ limit, size_t(count), size_t(TbHandleGetSize(h)) });
        std::memcpy(out + 1, *h, n);
        out[0] = uint8_t(n);
    } else if (value.type == kLvFixedString) {
        const uint8_t* s = value.FixedText();
        const size_t n = std::min<size_t>(limit, s[0]);
        std::memcpy(out + 1, s + 1, n);
        out[0] = uint8_t(n);
    }
}

// The sign tells the two kinds of answer apart: a recorded table 5 gives -5, while a positive
// result is a field number in `table`.
int16_t SubtableFieldNumber(Handle subtable, int16_t table)
{
    if (!subtable || !*subtable || TbHandleGetSize(subtable) < kFieldArrayHeader)
        return 0;
    int16_t recorded = 0;
    std::memcpy(&recorded, reinterpret_cast<const uint8_t*>(*subtable) + kFaTable, 2);
    if (recorded > 0)
        return int16_t(-recorded);
    const TableEntry* entry = TableEntryOf(table);
    if (!entry)
        return 0;
    // Compares the handles themselves, not their contents, so the field must hold this very
    // subtable.
    for (int16_t f = 1; f <= FieldArrayCount(entry->fieldArray); ++f)
        if (FieldArrayType(entry->fieldArray, f) == kFieldSubtable && FieldArraySubtable(entry->fieldArray, f) == subtable)
            return f;
    return 0;
}
