// What the table chooser window asks of the structure design layer, and the way the
// user environment reaches the chooser. Header only: the design layer fills
// TheTableChooserServices() when it starts; until then there is no table list (the
// chooser shows no lines) and no command to open it.
#pragma once

#include <cstdint>
#include <functional>

struct ListContext;

struct TableChooserServices {
    // The structure's cached list of tables, one use more: one root item per table,
    // its data the table's definition handle (the table's field array). Null when none.
    std::function<ListContext*()> AcquireTableList = []() -> ListContext* { return nullptr; };
    // One use less of that list.
    std::function<void()> ReleaseTableList = [] {};
    // The cached lists that show forms follow a changed form assignment of a table.
    std::function<void(int16_t table)> RefreshListsForForm = [](int16_t) {};
    // Shows the chooser (the main window brought back first); null until filled.
    std::function<void()> ShowTableChooser = nullptr;
};

inline TableChooserServices& TheTableChooserServices()
{
    static TableChooserServices services;
    return services;
}
