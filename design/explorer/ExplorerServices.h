// What the layers below ask of the explorer and structure design. Header only: the
// design environment fills TheExplorerServices() when it starts; until then there is
// no explorer window and no design window to refresh.
#pragma once

#include <cstdint>
#include <functional>

struct ExplorerServices {
    // The relation check of a field, run when a table's design is refreshed; false
    // when the field's relation no longer holds.
    std::function<bool(int16_t table, int16_t field)> CheckFieldRelation = [](int16_t, int16_t) { return true; };
    // Stores the structure window's settings (resource 'stru').
    std::function<void()> StoreStructureWindowSettings = [] {};
    // Whether the explorer window is open (it adds the (-1, 9) entry of 'WL7Q').
    std::function<bool()> ExplorerWindowOpen = [] { return false; };
    // The relation-integrity follow-up after the integrity setting changed.
    std::function<void()> RelationIntegrityChanged = [] {};
    // Brings every design window up to date after the database settings changed.
    std::function<void()> RefreshDesignWindows = [] {};
};

inline ExplorerServices& TheExplorerServices()
{
    static ExplorerServices services;
    return services;
}
