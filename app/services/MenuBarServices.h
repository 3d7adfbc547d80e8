// The menu bar of a process, and what the application shell asks of the lists-and-menus
// layer about menu bars.
//
// A V7QMenuBar is one toolbox menu list (toolbox/Menus.h) with a use count, shared by
// every holder (a process entry holds one reference, a standard bar slot another).
// Showing a bar makes its list the layer's current one, which the frame window's strip
// draws. Each menu call made through a bar is made with the bar's list current and the
// list that was current put back after it, so a process whose bar is not on screen
// changes its own list and nothing on screen.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class V7QMenuBar;
struct TbMenu;
struct TbMenuList;
struct TbEventRecord;
struct TbRect;
struct TbWindow;

// The stored definition of a standard bar: up to 18 menus (entries 1 to 18 of the
// list it was built from; null where a MENU resource was missing), each shown in the
// bar or kept as a submenu of one of its items.
struct StandardMenuEntry {
    TbMenu* menu = nullptr;
    bool submenu = false;
};
inline constexpr int kStandardMenuListSize = 18;
struct StandardMenuDefinition {
    std::array<StandardMenuEntry, kStandardMenuListSize> entries {};
    int16_t count = 0;
};

struct MenuBarServices {
    // Shows a bar (its list made current, a standard bar's list filled from its
    // definition first); null: the bar's plain Show.
    void (*makeCurrent)(V7QMenuBar* bar) = nullptr;
    // Rebuilds the window-list menu from the open windows; null: there is none.
    void (*rebuildWindowsMenu)() = nullptr;
    // Runs a chosen item of the application's own menus (the structure's bars shown
    // for the current process): true when the command names such an item, whatever
    // running it did; false leaves the command to the system's menus.
    bool (*runApplicationCommand)(int32_t command) = nullptr;
    // Runs the user environment until the user leaves it for the design environment
    // or quits; null: there is none.
    void (*runUserEnvironment)() = nullptr;
    // Runs the application environment (the structure's own menu bars) until it is
    // left or the program quits; null: there is none.
    void (*runApplicationEnvironment)() = nullptr;
    // Asks for a backup of the open database now (the cache manager's next round makes
    // it); null: there is no backup.
    void (*requestBackup)() = nullptr;
    // Tools > Backup > Restore...: the open database's data file restored from its last
    // backup (asked first), then the database opened again; null: there is no restore.
    void (*requestRestore)() = nullptr;
    // File > Integrate Log File... of the user environment: a data log chosen and
    // replayed into the open data file; null: there is no log integration.
    void (*integrateLogFile)() = nullptr;
    // Tools > Data Log... of the user environment: the data log's entries listed, and
    // the last backup restored up to the one chosen; null: there is no browser.
    void (*browseDataLog)() = nullptr;
    // Tools > Application Builder...: the build dialog over the open structure, then
    // the build it asks for; null: there is no builder.
    void (*runApplicationBuilder)() = nullptr;
    // Runs a command of the design environment's own windows (the window in front,
    // the Design menu's editors) before the system's menus: true when taken; null:
    // there are none.
    bool (*runDesignCommand)(int32_t command) = nullptr;
    // Prints a list report of the table's current selection (the print-job dialog
    // offers the preview); null: there are no reports.
    void (*runQuickReport)(int16_t table) = nullptr;
    // Special > Labels...: the label editor on the table, then its labels printed
    // from the current selection when the user chose to; null: there are no labels.
    void (*runLabels)(int16_t table) = nullptr;
    // The frame window's tool bar, in process 1: its application events ('CHTB'),
    // a mouse-down it may take (true: taken), and the loop's idle time.
    void (*toolBarApplicationEvent)(uint32_t code, int32_t value) = nullptr;
    bool (*toolBarMouseDown)(const TbEventRecord& event) = nullptr;
    void (*toolBarIdle)() = nullptr;
    // A key typed while the tool bar's search field has the keys (after a click in
    // it): true when the field took it.
    bool (*toolBarKey)(const TbEventRecord& event) = nullptr;
    // A chosen row of the window-list menu (its item, from 7): true when a window came
    // to the front.
    bool (*chooseWindowsMenuItem)(int16_t item) = nullptr;
    // The Tools menu's web items: 6 starts the web server or stops it when it runs,
    // 7 opens its home page in the browser; null: there is no web server.
    void (*webServerCommand)(int16_t item) = nullptr;
    // The File menu's Page Setup: the page set-up dialog over the program's print
    // record; null: there is no printing.
    void (*runPageSetup)() = nullptr;
    // The File menu's Print: the table's current selection printed in its output
    // form after the print-job dialog; null: there is no printing.
    void (*printListedSelection)(int16_t table) = nullptr;
    // A paged print (the flowchart's): the print-job dialog, then a job named `title` (Pascal)
    // whose pages drawPage draws into the current port, one call a page with the
    // page's rectangle, until it answers false; null: there is no printing.
    void (*runPagedPrint)(const unsigned char* title, bool (*drawPage)(void* data, const TbRect& page),
                          void* data) = nullptr;
    // The File menu's Import (173) and Export (174) submenus: the editor of the item;
    // null: there is no import or export.
    void (*runImportExport)(int16_t menu, int16_t item) = nullptr;
    // Called at each turn of the main loop: when the front window changed since the
    // last call, the system menus' standard items take their fixed states (before that
    // window sets its own); null: none.
    void (*followFrontWindow)() = nullptr;
    // An event for one of the program's own windows that runs in the main loop (the
    // runtime explorer's): true when such a window took it; null: there are none.
    bool (*ownWindowEvent)(const TbEventRecord& event) = nullptr;
    // The menu command a press in the menu bar or a tool bar's choice (a mouse-down
    // whose message is 'Tool') stands for: the carried command, else the bar tracked
    // with the window-list menu rebuilt first; 0 for nothing. Filled by the language
    // layer (MenuChoiceOfEvent); null: the bar is tracked as it stands.
    int32_t (*menuChoiceOfEvent)(const TbEventRecord& event) = nullptr;
    // The windows of the design environment behind the window-list menu's special rows
    // -2, -3 and -4, held by the subsystems that make them: the window while it exists,
    // else null; null: none of them exists.
    TbWindow* (*designSpecialWindow)(int16_t code) = nullptr;
    // An application event that names a method to run (PostNamedMethodEvent): true
    // when it was taken (run or refused); null, or false: the event's usual road.
    bool (*namedMethodEvent)(const TbEventRecord& event) = nullptr;
    // Cut, Copy and Paste of the design bar's Edit menu (1500/4-6) for the tool bar's
    // own field while it has the keys: true when taken; null: there is no tool bar.
    bool (*toolBarMenuCommand)(int32_t command) = nullptr;
    // A result of the compiler ('COMP' with its message number, kCompilerResultEvent)
    // for the Design process; null: there is no compiler.
    void (*compilerEvent)(int32_t n) = nullptr;
    // Records > Help Tips of the runtime bar: the Tool Box on its help tips page, filled
    // by the Tool Box's start; null: there is no Tool Box.
    void (*openHelpTips)() = nullptr;
};

// The application event of the compiler's results. The tool bar's button of the same
// code carries no number.
inline constexpr uint32_t kCompilerResultEvent = 0x434F4D50; // 'COMP'

inline MenuBarServices& TheMenuBarServices()
{
    static MenuBarServices services;
    return services;
}

class V7QMenuBar {
public:
    // Kind 0: an empty list of its own. Kind 1: a list of its own holding the menus of
    // the current list. Kind 2: the current list itself, borrowed (the bar never frees
    // it). The use count is 1.
    explicit V7QMenuBar(int16_t kind = 0);
    // A standard bar: a list of its own, filled from the definition each time it is
    // shown (the menus stay the builder's).
    explicit V7QMenuBar(const StandardMenuDefinition& definition);
    V7QMenuBar(const V7QMenuBar&) = delete;
    V7QMenuBar& operator=(const V7QMenuBar&) = delete;

    // Null tolerated (answers 0). Retain answers the new count; Release the count
    // after it, deleting the bar when it falls to 0.
    static int32_t Retain(V7QMenuBar* bar);
    static int32_t Release(V7QMenuBar* bar);
    int32_t RefCount() const { return m_refCount; }
    int16_t Kind() const { return m_kind; }
    bool IsStandard() const { return m_standard; }
    const StandardMenuDefinition& Definition() const { return m_definition; }
    TbMenuList* MenuList() const { return m_list; }
    // The count of menus in the bar's list.
    int16_t CountMenus() const;

    // The toolbox calls on this bar's list.
    void InsertMenu(TbMenu* menu, int16_t beforeId);
    TbMenu* FindMenu(int16_t id);
    // The menu at position n (from 1) of the list; null past the end.
    TbMenu* FindMenuNative(int16_t n);
    void RemoveMenu(int16_t id);
    // Takes the menu out of every list and frees it.
    void DisposeMenu(TbMenu* menu);
    // Empties the list.
    void Clear();
    // Enables each (menu, item) of the list (item 0: the whole menu).
    void EnableItems(const std::vector<std::pair<TbMenu*, int16_t>>& items);

    bool IsCurrent() const;
    // Shows the bar through the service (see makeCurrent), else through Show.
    void MakeCurrent();
    // The bar's list becomes current and the strip is drawn again.
    void Show();

private:
    ~V7QMenuBar();
    // Runs `call` with the bar's list current; nothing when the list is gone.
    template <class Call> void OnList(Call call);

    int16_t m_kind;
    bool m_standard = false;
    StandardMenuDefinition m_definition;
    TbMenuList* m_list = nullptr;
    int32_t m_refCount = 1; // the creator's
};
