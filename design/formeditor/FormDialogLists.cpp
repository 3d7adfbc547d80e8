#include "design/formeditor/FormDialogLists.h"
#include "toolbox/Text.h"

#include "forms/lists/ChoiceLists.h"
#include "forms/lists/ProcessMenuBars.h"
#include "storage/PseudoResources.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogArrays.h"
#include "design/formobjects/PropertyEditors.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "framework/views/VFrameTextEdit.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <vector>

namespace {

std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

struct ListEntry {
    int16_t number;
    std::string name;
};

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
    const std::vector<std::string> names = SplitDialogArray(Get(dialog, "tChList801"));
    if (numbers.size() == lists.size() + 1 && names.size() == numbers.size()) {
        // The same lists in the order shown: nothing to rebuild.
        bool same = true;
        for (size_t i = 1; i < numbers.size() && same; ++i) {
            const int16_t n = int16_t(std::atoi(numbers[i].c_str()));
            const auto it = std::find_if(lists.begin(), lists.end(), [&](const ListEntry& e) { return e.number == n; });
            same = it != lists.end() && it->name == names[i];
        }
        if (same)
            return false;
    }
    std::stable_sort(lists.begin(), lists.end(), [](const ListEntry& a, const ListEntry& b) { return a.name < b.name; });
    uint8_t none[256] = { 0 };
    GetIndexedString(none, 803, 27);
    std::vector<std::string> items { Text(none) }, refs { "-1" };
    for (const ListEntry& e : lists) {
        items.push_back(e.name);
        refs.push_back(std::to_string(e.number));
    }
    const std::string joined = JoinDialogArray(items);
    dialog["tChList801"] = joined;
    dialog["tList800Ref"] = JoinDialogArray(refs);
    dialog["tRqList802"] = joined;
    dialog["tExList803"] = joined;
    return true;
}

int16_t ChoiceListIdAt(const DialogVariables& dialog, int32_t index)
{
    const std::vector<std::string> numbers = SplitDialogArray(Get(dialog, "tList800Ref"));
    if (index < 1 || size_t(index) > numbers.size())
        return 0;
    return int16_t(std::atoi(numbers[size_t(index) - 1].c_str()));
}

int32_t SelectChoiceList(DialogVariables& dialog, const std::string& variable, int16_t listNumber)
{
    const std::vector<std::string> numbers = SplitDialogArray(Get(dialog, "tList800Ref"));
    int32_t item = 0;
    for (size_t i = 0; i < numbers.size() && item == 0; ++i)
        if (std::atoi(numbers[i].c_str()) == listNumber)
            item = int32_t(i + 1);
    dialog[variable + kPopupChoiceSuffix] = std::to_string(item);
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
    if (selected)
        *selected = 1;
    const int16_t wanted = int16_t(std::abs(int32_t(bar)));
    for (int16_t n = 1; n <= StructureMenuBarCount(); ++n) {
        uint8_t name[256] = {};
        const int16_t resource = StructureMenuBarResource(n);
        if (resource >= 0)
            PseudoGetResName(kBarType, resource, name);
        items.push_back(name[0] ? std::string(reinterpret_cast<const char*>(name + 1), name[0])
                                : indexed(kProgramWindows, 1) + std::to_string(n));
        if (numbers)
            numbers->push_back(n);
        if (selected && n == wanted)
            *selected = int32_t(items.size());
    }
    return items;
}

void FormatNameText(ConstStringPtr name, StringPtr out, int32_t offset)
{
    out[0] = 0;
    if (!name || name[0] == 0)
        return;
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
        if (const int16_t item = KeyNameItem(keyCode)) {
            GetIndexedString(out, kKeyNamesList, item);
            return;
        }
        uint32_t state = 0;
        const uint16_t key = uint16_t((keyCode & 0x7F) | (shift ? kTbKeyModShift : 0));
        // The layout's character is in the answer's top byte.
        c = TbKeyCodeToChar(TbScriptVariableGet(kTbScriptVarKeyTable), key, &state) >> 24;
    }
    if (c == 0)
        return;
    std::string text;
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
    for (size_t i = 0; i < 4; ++i)
        dialog["mod" + std::to_string(i + 1)] = (modifiers & kShortcutModifierBits[i]) ? "1" : "0";
    uint8_t text[256] = { 0 };
    ShortcutKeyText(text, character, keyCode, (modifiers & kShortcutModifierBits[1]) != 0);
    dialog["key"] = TbMacRomanToUtf8(text + 1, text[0]);
}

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
        if (!d || d[kFdType] == kSubtableType || d[kFdType] == kUnlistedType)
            continue;
        // A descriptor starts with the field's name, a Pascal string of at most 31.
        items.push_back({ n, std::string(reinterpret_cast<const char*>(d + 1), std::min<uint8_t>(d[0], 31)) });
    }
    return items;
}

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
        edit->SetBold((value & 1) != 0, kSelection);
        edit->SetItalic((value & 2) != 0, kSelection);
        edit->SetUnderline((value & 4) != 0, kSelection);
        break;
    case 4: edit->SetFontSize(value, kSelection); break;
    default: break;
    }
    edit->SetSelection(start, end);
}
