// What the "Styles" dialog asks of the design environment's style-sheet pane, over the
// loaded set (count at 0, entries of 376 bytes from 4): take the names of the dialog's
// list into the entries, select an entry, add a new style or duplicate one (both
// answer the new entry's index, -1 when memory fails), rename an entry, and change the
// platform shown (list item 1 to 4: the platform block it shows). Until the design
// environment fills them, the least the dialog needs is done here on the set itself.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The least behaviour (forms/runtime/StylesDialog.cpp).
void StylePaneRefreshFromList(Handle sheets, const std::vector<std::string>& names);
int32_t StylePaneSelect(Handle sheets, int32_t index);
int32_t StylePaneAdd(Handle sheets, int32_t current, bool duplicate);
void StylePaneRename(Handle sheets, int32_t index, const std::string& name);
int16_t StylePanePlatformBlock(int32_t listItem);
// The entries the module maps let be used, and whether one can be read.
int32_t AvailableStyleSheets(Handle sheets);
bool StyleSheetReadable(Handle sheets, int32_t index);

struct StyleSheetPaneServices {
    std::function<void(Handle sheets, const std::vector<std::string>& names)> RefreshFromList =
        [](Handle sheets, const std::vector<std::string>& names) { StylePaneRefreshFromList(sheets, names); };
    std::function<int32_t(Handle sheets, int32_t index)> Select = [](Handle sheets, int32_t index) {
        return StylePaneSelect(sheets, index);
    };
    std::function<int32_t(Handle sheets, int32_t current)> Add = [](Handle sheets, int32_t current) {
        return StylePaneAdd(sheets, current, false);
    };
    std::function<int32_t(Handle sheets, int32_t current)> Duplicate = [](Handle sheets, int32_t current) {
        return StylePaneAdd(sheets, current, true);
    };
    std::function<void(Handle sheets, int32_t index, const std::string& name)> Rename =
        [](Handle sheets, int32_t index, const std::string& name) { StylePaneRename(sheets, index, name); };
    std::function<int16_t(int32_t listItem)> ChangePlatform = [](int32_t listItem) {
        return StylePanePlatformBlock(listItem);
    };
};

inline StyleSheetPaneServices& TheStyleSheetPaneServices()
{
    static StyleSheetPaneServices services;
    return services;
}
