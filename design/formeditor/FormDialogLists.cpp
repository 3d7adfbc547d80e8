#include "design/formeditor/FormDialogLists.h"

#include "forms/lists/ChoiceLists.h"
#include "forms/lists/ProcessMenuBars.h"
#include "storage/PseudoResources.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogArrays.h"

#include <algorithm>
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
