// What the shell and the layers above it ask of the explorer and structure design
// (the design-window registry is the lowest caller). Header only: the design
// environment fills TheExplorerServices() when it starts; until then there is no
// explorer window and no design window to refresh.
#pragma once

#include "toolbox/Types.h"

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
    // Whether the structure's settings ask for the design windows to reopen.
    std::function<bool()> ReopenDesignWindows = [] { return true; };
    // A design window of types 0 to 2 that shows no object yet is offered to its
    // editor to be saved; false when that was refused (the window is not kept).
    std::function<bool(Handle record)> OfferUnsavedDesignWindow = [](Handle) { return true; };
    // After the tables were refreshed: every open design window is told (an activate
    // notice), then the explorer is brought up to date when it is open.
    std::function<void()> TablesRefreshed = [] {};
    std::function<void()> RefreshExplorer = [] {};
    // The explorer's preview of its current item shown again (after a method was
    // saved); nothing while there is no preview.
    std::function<void()> RefreshPreview = [] {};
    // A project method made from method text (a zero-ended text, lines ending with a
    // return): 1 when nothing was made (no name or text, a taken name told with an
    // alert), 2 when its properties dialog was cancelled (the method is gone again),
    // else 0. The name is cut to 30 characters. Without the design environment
    // nothing can be made.
    std::function<int16_t(const char* name, const char* text, bool showProperties)> CreateProjectMethodFromText =
        [](const char*, const char*, bool) { return int16_t(1); };
    // The explorer's methods page shown with the project method of that name (Pascal)
    // selected; false while the explorer is closed or lists no such method.
    std::function<bool(ConstStringPtr name)> SelectProjectMethod = [](ConstStringPtr) { return false; };
};

inline ExplorerServices& TheExplorerServices()
{
    static ExplorerServices services;
    return services;
}
