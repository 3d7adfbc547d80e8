// The menu-bar editor (`ToolKitMenusWindow`): the design environment's editor of the
// application bars stored in the structure ('LIBA' 0, 'BA7Q', 'MEN4', the bar pictures
// 'MEPI' bar + 500; layouts in ProcessMenuBars.h). It runs the form "BAT_Dialog_3"
// (resources/ListEditors.forms.txt) through its variables by name. Every change is
// made in the stored resources while the menu loading flag is held, so a process
// loading a bar never sees it half changed; a menu's changes are written out when
// another menu becomes the edited one and when the editor closes.
//
// The rows of "vList1": per menu of the bar a row with its title, then a row per item
// (indented two spaces). A read-only bar refuses every change with the toolbox beep
// (duration 5) and leaves the resources as they are.
#pragma once

#include "forms/lists/ProcessMenuBars.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

inline constexpr int32_t kDesignMenuBarsCommand = (1501 << 16) | 7;
inline constexpr int32_t kNewMenuBarCommand = (141 << 16) | 4;
inline constexpr ResType kBarPictureType = 0x4D455049; // 'MEPI'
inline constexpr int16_t kBarPictureBase = 500;
inline constexpr int16_t kRefusedBeep = 5;
// The message shown while a bar is tried.
inline constexpr int16_t kTryBarList = 2142;
inline constexpr int16_t kTryBarItem = 1;

// The standard action codes by position (from 1) of the pop-up "vStandardAct22".
int16_t StandardActionAtPosition(int16_t position); // 0 outside 1..25
// The position showing a code: its first occurrence, 1 for a code not in the table.
int16_t StandardActionPosition(int16_t code);

class ToolKitMenusWindow {
public:
    ToolKitMenusWindow();
    ~ToolKitMenusWindow(); // writes out the edited menu

    // The bar list and bar 1.
    void Open();
    int16_t BarCount() const;
    bool SelectBar(int16_t bar);
    int16_t SelectedBar() const { return fBar; }
    // Bars the designer may only look at: selecting a bar sets it from the module
    // manager's right to edit the bar's 'BA7Q'.
    void SetReadOnly(bool on) { fReadOnly = on; }
    bool ReadOnly() const { return fReadOnly; }

    // Rows of "vList1" (from 1): a menu row has item 0.
    struct Row {
        int16_t menu = 0; // position of the menu in the bar, from 1
        int16_t item = 0; // 0 the menu's own row
    };
    std::vector<Row> Rows() const;
    std::vector<std::string> RowTexts() const;
    bool SelectRow(int32_t line);
    int32_t SelectedLine() const { return fLine; }
    // The 'MEN4' handle of the selected row's menu; null when none.
    Handle EditedMenu() const;
    bool SelectedItem(StoredMenuItem* out) const;

    // --- Changes of the selected item (false and a beep when read-only) ---
    bool SetMethod(const std::string& name);
    bool SetKey(const std::string& entry);
    bool SetSeparator(bool on);
    bool SetEnabled(bool on);
    bool SetFlag(uint16_t bit, bool on); // faces, new process, no validation
    bool SetAccess(int16_t account);
    bool SetActionPosition(int16_t position);
    // Entry of "_bat_me_pict": 1 and 2 no picture, from 3 library picture entry - 2.
    bool SetPictureEntry(int16_t entry);
    // The selected row's text: a menu's title (15) or an item's text (31).
    bool SetRowText(const std::string& text);

    // --- Adding and deleting ---
    bool AddMenu();
    bool AddItem();
    int16_t AddBar(); // the new bar's number, 0 when refused
    bool DeleteRow(); // asks AreYouSureDialog before a menu leaves the structure
    bool ConnectMenu(int16_t menuNumber);
    // The bar leaves the bar list (its entry becomes -1) once the designer confirms.
    bool DeleteBar();
    // The bar's picture: 'MEPI' bar + 500 from a picture, or removed.
    bool SetBarPicture(const uint8_t* picture, int32_t length);
    bool RemoveBarPicture();
    // The bytes of the selected bar's picture ("bat_me_image"), empty when it has none.
    std::string BarPicture() const;
    // The 'MEN4' numbers and titles the designer may add to the bar ("GetConnectMenu").
    std::vector<std::pair<int16_t, std::string>> ConnectableMenus() const;
    bool SetEditFromResources(bool systemEditMenu);
    // "vEditFromRes23": checked when the bar's header flag is not 1.
    bool SystemEditMenu() const;

    // "bat_bTest": the edited bar written out and shown in the menu strip as a process
    // shows it (its stored menus loaded as toolbox menus) while a message says so; the
    // bar shown before comes back after. The number of menus shown, -1 when the bar
    // could not be loaded.
    int16_t TryBar();

    // Written out now (the next menu or the close do it too).
    void WriteOut();
    const std::string& Refusal() const { return fRefusal; }

private:
    Handle Bar() const;
    bool Refuse(const char* what);
    uint8_t* ItemBytes() const;
    void Changed(Handle h);
    int16_t MenuNumberAt(int16_t menu) const;

    int16_t fBar = 0;
    int32_t fLine = 0;
    bool fReadOnly = false;
    std::set<Handle> fChanged;
    Handle fEditedMenu = nullptr;
    std::string fRefusal;
    // The texts of items made separators here, given back when the separator goes.
    std::map<std::pair<Handle, int32_t>, std::string> fSeparatorTexts;
};

// A new structure's bar 1, made as New makes a bar (the system's default menus), its
// 'BA7Q' named from item 1 of string list 71 and its number ("Menu Bar #1"). Nothing
// happens when the structure has bars; false when the bar could not be made.
inline constexpr int16_t kFirstBarNameList = 71;
bool MakeFirstMenuBar();

// Design > Menu Bars... and New > Menu Bar... (a new bar first): the editor over the
// form until it is closed.
void OpenMenuBarEditor(bool newBar);
