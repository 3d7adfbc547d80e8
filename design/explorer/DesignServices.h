// What the design process asks of the design windows that later editors build: the
// Explorer window, the toolbox window, the code and form editors, the structure
// window's drawing. Each entry holds a least body until its editor fills it at start
// (and puts the least one back when it stops).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What a code number names, in the order OpenCodeByNumber searches.
enum class DesignCodeKind : int16_t {
    DatabaseMethod = 1,
    ProjectMethod = 2,
    Trigger = 3,
    FormMethod = 4,
    ObjectMethod = 5,
};

// The least Explorer: no window yet; what was asked of it is kept so that callers
// (and the Windows layout) see the entry reached.
struct ExplorerStubState {
    bool open = false;
    int16_t page = -1;
    int32_t requests = 0;
};
ExplorerStubState& TheExplorerStub();

struct DesignServices {
    // The Explorer window on a page (0: its default page); its being open; its close.
    std::function<void(int16_t page)> OpenExplorer;
    std::function<bool()> ExplorerOpen;
    std::function<void()> CloseExplorer;
    // The toolbox window on a page (0: its default page); the menu-bar editor.
    std::function<void(int16_t page)> OpenToolbox;
    std::function<void()> OpenMenuBarEditor;
    // A form of a table in the form editor; false when it could not be opened.
    std::function<bool(int16_t table, int16_t formId, const std::string& title)> OpenForm;
    // The code of an object in the code editor (its name as the structure holds it, the
    // window's title); false when it could not be opened.
    std::function<bool(DesignCodeKind kind, int16_t number, const std::string& name, const std::string& title)>
        OpenCodeEditor;
    // A new project method, as Design > New > Method does.
    std::function<void()> NewProjectMethod;
    // The structure window drawn again after the structure changed elsewhere, and its
    // metrics set up (the design process's start).
    std::function<void()> RefreshStructureWindow;
    std::function<void()> SetUpStructureMetrics;
    // The structure window's property dialogs: kind 1 the table's, 2 the relation of a
    // field, 3 the field's (field 0: a new field of the table); false when none opened.
    std::function<bool(int16_t kind, int16_t table, int16_t field)> OpenStructureProperties;
    // The Explorer's action on a table (2 the form wizard, 3 the table's trigger).
    std::function<void(int16_t action, int16_t table)> ExplorerTableAction;
    // Whether a method (type 2), table (1) or form (24) is listed and not in the trash.
    std::function<bool(int16_t type, int16_t number)> IsDesignObjectUsable;
    // The method editor's macros into a list of the list engine (none until the
    // macros are built); the group manager's groups with their members.
    std::function<void(void* list)> FillMacroList;
    std::function<void(void* list)> FillGroupList;
    // The properties of every method at once; false (the user told) while the
    // explorer has no such dialog.
    std::function<bool()> OpenAllMethodsProperties;
    // The explorer's method lists show a method's changed entry.
    std::function<void(int16_t methodNumber)> RefreshListsForMethod;
};

DesignServices& TheDesignServices();
// Every entry back to its least body.
void ResetDesignServices();
