/*
 * Translates standard action codes into menu commands and keeps menu states in step with the
 * current process, the front window and modal dialogs. Action lookups test for the design process
 * first, then use fixed system menu items or the actions stored with shown application items.
 * DisableMenusSaving and DisableForDialog return what they disabled, for EnableSavedItems and
 * RestoreAfterDialog to enable again. The Windows menu is filled from one shared row list in which
 * row r is menu item 7 + r, so a choice relies on the last rebuild. StartMenuCommands installs the
 * service hooks that drive this and StopMenuCommands takes them out.
 */
#include "forms/lists/MenuCommands.h"

#include "app/DesignWindowRegistry.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/StandardMenuBars.h"
#include "app/services/MenuBarServices.h"
#include "forms/entry/UserEnvironment.h"
#include "forms/lists/ProcessMenuBars.h"
#include "forms/entry/DialogRun.h"
#include "forms/windows/FormToolBar.h"
#include "forms/windows/ToolBar.h"
#include "forms/windows/WindowKinds.h"
#include "framework/windows/VDial7Q.h"
#include "framework/windows/VWindow.h"
#include "language/code/CommandTips.h"
#include "framework/text/Pascal.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

// Packs the menu id above the low 16 bits and adds the item: Command(1500, 4) is 1500 * 65536 + 4
// = 98304004. The item must not be negative, or it would borrow from the menu id.
int32_t Command(int16_t menu, int16_t item) { return int32_t(menu) * 65536 + item; }

// The rows in menu order, separators included. Code that turns an item number into a row subtracts
// kWindowsMenuFirstRow, so a row must not be added or removed without the matching menu item.
std::vector<WindowsMenuRow>& Rows()
{
    static std::vector<WindowsMenuRow> rows;
    return rows;
}

// The window whose row CheckWindowsMenuRow checked last.
TbWindow* gCheckedWindow = nullptr;

// Puts the check mark on the row of `window` and clears it from the others; a null window clears
// them all. Separator rows hold a null window and are excluded by kind as well.
void CheckRows(TbMenu* menu, TbWindow* window)
{
    // Starts at item 6, the separator above the rows, which can never satisfy `on` and so only
    // loses a stray mark.
    for (int16_t item = kWindowsMenuFirstRow - 1; item <= TbMenuItemCount(menu); ++item) {
        // Item 6 would give -1, which as a size_t is a huge index; the clamp makes it 0 and the
        // `item >= kWindowsMenuFirstRow` test below keeps row 0 from being taken for it.
        const size_t row = size_t(std::max(0, item - kWindowsMenuFirstRow));
        const bool on = window && item >= kWindowsMenuFirstRow && row < Rows().size() &&
            Rows()[row].kind != WindowsMenuRow::Separator && Rows()[row].window == window;
        // Only a change touches the menu: the design environment asks at every idle.
        if ((TbMenuItemGetMark(menu, item) != 0) != on)
            TbMenuItemCheck(menu, item, on);
    }
}

TbMenu* WindowsMenu() { return KeptMenu(kWindowsMenuId) ? KeptMenu(kWindowsMenuId) : StandardMenu(kWindowsMenuId); }

// Menu list positions count from 1, and the first null from TbMenuAtIndex ends the walk.
bool MenuInCurrentList(int16_t id)
{
    for (int16_t i = 1; TbMenu* m = TbMenuAtIndex(i); ++i)
        if (m->id == id)
            return true;
    return false;
}

// The standard action of application item `item` of a shown menu, 0 when none.
struct ShownItem {
    TbMenu* menu;
    int16_t item;
    // Within 0 to 33 once collected, so it can index a 34-byte action-state array directly.
    int16_t action;
    uint8_t key;
    uint16_t flags;
};

// Walks the installed menu positions and pairs each stored item with its live menu. With both
// flags false every split position counts. formBarOnly keeps just the form bar, while
// processBarOnly drops only the form bar, and keeps even that when the same bar is also the
// process bar.
std::vector<ShownItem> ShownApplicationItems(bool formBarOnly, bool processBarOnly)
{
    std::vector<ShownItem> items;
    const ProcessMenuState& state = CurrentMenuState();
    for (int16_t position = 1; position <= kInstalledMenuPositions; ++position) {
        int16_t inBar = 0;
        const int16_t bar = SplitMenuPosition(position, &inBar);
        if (bar == 0 || inBar == 0)
            continue;
        if ((formBarOnly && bar != state.formBar) || (processBarOnly && bar == state.formBar && bar != state.processBar))
            continue;
        // The stored copy supplies action, key and flags, the live menu is what gets enabled or
        // searched; a position lacking either is passed over. Both use the same item numbers, from
        // 1.
        Handle copy = LoadedBarMenuCopy(bar, inBar);
        TbMenu* menu = LoadedBarMenu(bar, inBar);
        if (!copy || !menu)
            continue;
        for (int16_t i = 1; i <= StoredMenuItemCount(copy); ++i) {
            StoredMenuItem stored;
            if (!ReadStoredMenuItem(copy, i, &stored))
                continue;
            // An action outside 0 to 33 counts as none: a stored 40 becomes 0, so it cannot index
            // past the end of a state array.
            const int16_t action = stored.action >= 0 && stored.action <= 33 ? stored.action : int16_t(0);
            items.push_back({ menu, i, action, stored.key, stored.flags });
        }
    }
    return items;
}

// The exact match of the code, else the first item whose key is the code's character.
int32_t SearchItems(const std::vector<ShownItem>& items, int16_t code, bool enabledOnly)
{
    // Three meanings: 0 is no key match yet, a positive value is the command of the first key
    // match, and -1 is a first key match that was disabled. The -1 stops later key matches from
    // taking its place, while an exact action match can still win.
    int32_t candidate = 0;
    for (const ShownItem& it : items) {
        const int32_t command = Command(it.menu->id, int16_t(kApplicationItemBase + it.item));
        const bool enabled = TbMenuItemIsEnabled(it.menu, it.item);
        // The first exact match decides the search even when it is disabled: with enabledOnly the
        // result is then 0, and a key match found earlier is dropped.
        if (it.action == code)
            return enabledOnly && !enabled ? 0 : command;
        if (candidate == 0 && (it.flags & kStoredItemHasKey) && it.key == uint8_t(code))
            candidate = enabledOnly && !enabled ? -1 : command;
    }
    // Turns the internal -1 into the 0 that callers read as not found.
    return candidate > 0 ? candidate : 0;
}

// Item 0 stands for the menu as a whole; the first system menu is switched through its item 1
// instead.
void SetMenuEnabled(TbMenu* menu, bool enable)
{
    const int16_t item = menu->id == kSystemFirstMenuId ? int16_t(1) : int16_t(0);
    if (enable)
        TbMenuItemEnable(menu, item);
    else
        TbMenuItemDisable(menu, item);
}

// Adds one row, copying the title so that the row does not depend on the window's own string. A
// null title, as separators pass, gives an empty one.
void AppendRow(int16_t code, ConstStringPtr title, TbWindow* window, WindowsMenuRow::Kind kind)
{
    WindowsMenuRow row {};
    row.code = code;
    row.kind = kind;
    row.window = window;
    // The first byte of a Pascal string is its length. Str63 has room for 63 characters after it,
    // so a title of 80 is stored as its first 63.
    const uint8_t n = title ? std::min<uint8_t>(title[0], 63) : 0;
    row.title[0] = n;
    if (n)
        std::memcpy(row.title + 1, title + 1, n);
    // Row 100 and later are dropped silently. The menu items are made from this list afterwards,
    // so list and menu still agree.
    if (Rows().size() < 99)
        Rows().push_back(row);
}

} // namespace

// Process 1 serves both environments; the presence of a user mode context tells them apart.
bool IsDesignProcess() { return CurrentProcessNumber() <= 1 && CurrentUserModeContext() == nullptr; }

// Maps an edit action to menu 1500 in the design process and to menu 1701 elsewhere, with the same
// item numbers in both: action 18 is item 4 of either. A result of 0 means there is no system
// command, and callers then skip it.
int32_t EditCommandForAction(int16_t code)
{
    if (IsDesignProcess()) {
        switch (code) {
        case 17: return Command(1500, 1);
        case 18: return Command(1500, 4);
        case 19: return Command(1500, 5);
        case 20: return Command(1500, 6);
        case 21: return Command(1500, 7);
        case 22: return Command(1500, 8);
        case 23: return kEditShowClipboardCommand;
        case 31: return Command(1500, 2);
        case 27: return kFileQuitCommand;
        default: return 0;
        }
    }
    // Answered before the test for menu 1701, because this command belongs to menu 1700. Processes
    // above 1 get 0 here.
    if (code == 27)
        return CurrentProcessNumber() <= 1 && CurrentUserModeContext() ? Command(1700, 16) : 0;
    // Menu 1701 may be absent from the bar now shown; a command for it is given only while it is
    // in the menu list.
    if (!MenuInCurrentList(1701))
        return 0;
    switch (code) {
    case 17: return Command(1701, 1);
    case 18: return Command(1701, 4);
    case 19: return Command(1701, 5);
    case 20: return Command(1701, 6);
    case 21: return Command(1701, 7);
    case 22: return Command(1701, 8);
    case 23: return Command(1701, 10);
    case 31: return Command(1701, 2);
    default: return 0;
    }
}

// Meant for codes 27 and 32 in the first two branches, where any code but 27 gives the second
// command. Otherwise the application items are searched by code.
int32_t FindCommandForAction(int16_t code, bool enabledOnly)
{
    auto checked = [enabledOnly](int32_t command) { return enabledOnly && !IsMenuCommandEnabled(command) ? 0 : command; };
    if (IsDesignProcess())
        return checked(code == 27 ? kFileQuitCommand : kEditDatabasePropertiesCommand);
    if (CurrentProcessNumber() <= 1 && CurrentUserModeContext())
        return checked(code == 27 ? Command(1700, 16) : Command(1701, 12));
    // The process bar's items take precedence; the form bar is searched only when they yield
    // nothing, which with enabledOnly includes a match that is disabled.
    if (const int32_t found = SearchItems(ShownApplicationItems(false, true), code, enabledOnly))
        return found;
    return SearchItems(ShownApplicationItems(true, false), code, enabledOnly);
}

int32_t FindQuitCommand(bool enabledOnly) { return FindCommandForAction(27, enabledOnly); }
int32_t FindPreferencesCommand(bool enabledOnly) { return FindCommandForAction(32, enabledOnly); }

// Switches the system command and every shown application item carrying the action, not just the
// first. The code should be 1 to 33: items without a standard action carry 0, so a code of 0 would
// match all of them.
void SetActionEnabled(int16_t code, bool enable)
{
    if (const int32_t command = EditCommandForAction(code))
        EnableMenuCommand(command, enable);
    for (const ShownItem& it : ShownApplicationItems(false, false))
        if (it.action == code) {
            if (enable)
                TbMenuItemEnable(it.menu, it.item);
            else
                TbMenuItemDisable(it.menu, it.item);
        }
}

// Reads states[1] to states[33], so the array needs 34 bytes. Value 1 enables, kActionLeave skips,
// and any other value disables the system command.
void ApplyActionStates(const uint8_t* states)
{
    for (int16_t code = 1; code <= 33; ++code)
        if (states[code] != kActionLeave)
            if (const int32_t command = EditCommandForAction(code))
                EnableMenuCommand(command, states[code] == 1);
    ApplyActionStatesToShownMenus(states);
}

// Fills only slots that are wanted and still kActionLeave, so the caller must set those beforehand
// and known values survive. The system command is asked first; where it gives a state, application
// items no longer change it.
void GetActionStates(const bool* wanted, uint8_t* states)
{
    for (int16_t code = 1; code <= 33; ++code)
        if (wanted[code] && states[code] == kActionLeave)
            if (const int32_t command = EditCommandForAction(code))
                states[code] = IsMenuCommandEnabled(command) ? 1 : 0;
    // Among several items with one action the first shown decides, since writing its state ends
    // the kActionLeave condition for the rest.
    for (const ShownItem& it : ShownApplicationItems(false, false))
        if (it.action >= 1 && it.action <= 33 && wanted[it.action] && states[it.action] == kActionLeave)
            states[it.action] = TbMenuItemIsEnabled(it.menu, it.item) ? 1 : 0;
}

// --- around modal dialogs ----------------------------------------------------------------------------

void DisableMenusExcept(int16_t id)
{
    // The menu with this id keeps whatever state it has; an id that matches no menu leaves all of
    // them disabled.
    for (int16_t i = 1; TbMenu* m = TbMenuAtIndex(i); ++i)
        if (m->id != id)
            SetMenuEnabled(m, false);
    DrawProcessMenuBar();
}

// Records each menu it disables without asking whether it was enabled before, so the pairs tell
// what to enable, not what the earlier state was.
std::vector<SavedMenuItem> DisableMenusSaving()
{
    std::vector<SavedMenuItem> saved;
    for (int16_t i = 1; TbMenu* m = TbMenuAtIndex(i); ++i) {
        if (m->id == 1500 || m->id == 151)
            continue;
        SetMenuEnabled(m, false);
        saved.push_back({ m, m->id == kSystemFirstMenuId ? int16_t(1) : int16_t(0) });
    }
    DrawProcessMenuBar();
    return saved;
}

void EnableAllMenus()
{
    for (int16_t i = 1; TbMenu* m = TbMenuAtIndex(i); ++i)
        SetMenuEnabled(m, true);
    DrawProcessMenuBar();
}

// Looks for each saved pointer in the current menu list and touches only the menu found there. A
// saved menu that has left the list is merely compared, never dereferenced.
void EnableSavedItems(const std::vector<SavedMenuItem>& saved)
{
    for (const SavedMenuItem& s : saved)
        for (int16_t i = 1; TbMenu* m = TbMenuAtIndex(i); ++i)
            if (m == s.menu)
                TbMenuItemEnable(m, s.item);
    DrawProcessMenuBar();
}

// Saves positions within the process bar rather than menu pointers, so RestoreAfterDialog can look
// the menus up again. The saved list is empty when no bar is loaded.
std::vector<SavedBarItem> DisableForDialog(int16_t exceptId, const uint8_t* states)
{
    std::vector<SavedBarItem> saved;
    const int16_t bar = CurrentMenuState().processBar;
    Handle loaded = bar > 0 ? LoadedMenuBar(bar) : nullptr;
    if (!loaded) {
        DisableMenusExcept(exceptId);
        return saved;
    }
    for (int16_t k = 1; k <= StoredBarMenuCount(loaded); ++k) {
        TbMenu* menu = LoadedBarMenu(bar, k);
        Handle copy = LoadedBarMenuCopy(bar, k);
        if (!menu || menu->id == exceptId)
            continue;
        // This menu is handled by its item 1 alone, so its other items keep their state and the
        // item loop below is skipped.
        if (menu->id == kSystemFirstMenuId) {
            TbMenuItemDisable(menu, 1);
            saved.push_back({ k, 1 });
            continue;
        }
        for (int16_t item = 1; item <= TbMenuItemCount(menu); ++item) {
            // An item that is already disabled is not saved, so it stays disabled after the
            // dialog.
            if (!TbMenuItemIsEnabled(menu, item))
                continue;
            StoredMenuItem stored;
            // Without a stored copy, or when the item cannot be read, the action is 0 and the item
            // gets disabled.
            const int16_t action = copy && ReadStoredMenuItem(copy, item, &stored) ? stored.action : int16_t(0);
            // Action 17 with states[17] at 255 leaves its item enabled. With 0 or 1 there the item
            // is disabled and saved, since only kActionLeave spares it.
            const bool dialogMayUse = action >= 1 && action <= 33 && (!states || states[action] == kActionLeave);
            if (dialogMayUse)
                continue;
            TbMenuItemDisable(menu, item);
            saved.push_back({ k, item });
        }
    }
    DrawProcessMenuBar();
    return saved;
}

// Chooses between its two ways by looking at the process bar again, not by whether `saved` is
// empty. It should therefore run with the same process bar current as the matching
// DisableForDialog.
void RestoreAfterDialog(const std::vector<SavedBarItem>& saved)
{
    const int16_t bar = CurrentMenuState().processBar;
    Handle loaded = bar > 0 ? LoadedMenuBar(bar) : nullptr;
    if (!loaded) {
        EnableAllMenus();
        return;
    }
    for (const SavedBarItem& s : saved) {
        // The positions are tested against the bar as loaded now, which may have fewer menus or
        // items than when they were saved.
        if (s.menu < 1 || s.menu > StoredBarMenuCount(loaded))
            continue;
        if (TbMenu* menu = LoadedBarMenu(bar, int16_t(s.menu)); menu && s.item <= TbMenuItemCount(menu))
            TbMenuItemEnable(menu, int16_t(s.item));
    }
    DrawProcessMenuBar();
}

// --- the fixed states when the front window changes ----------------------------------------------------

namespace {

// Checked enables the item as well as marking it, while Unchecked only clears the mark and leaves
// the enabled state alone. EditOfToolBar disables the item unless the form tool bar has dealt with
// it.
enum class FixedState : uint8_t { On, Off, OnForDocument, EditOfToolBar, Checked, Unchecked };

struct FixedItem {
    int32_t command;
    FixedState state;
};

// By command on the shipped menus (File 1400, Edit 1500, Tools 1600, Paste Special 151,
// Mode 1502); an item the menus do not have is left out.
constexpr FixedItem kFixedItems[] = {
    { kFileCloseCommand, FixedState::OnForDocument },
    { kFileSaveCommand, FixedState::Off },
    { kFileRevertCommand, FixedState::Off },
    { kFilePrintCommand, FixedState::Off },
    { kFilePageSetupCommand, FixedState::On },
    { kFileQuitCommand, FixedState::On },
    { kToolsFindInDesignCommand, FixedState::On },
    { 1500 * 65536 + 1, FixedState::Off }, // Undo
    { 1500 * 65536 + 2, FixedState::Off }, // Redo
    { 1500 * 65536 + 7, FixedState::Off }, // Clear
    { 1500 * 65536 + 8, FixedState::Off }, // Select All
    { 1500 * 65536 + 4, FixedState::EditOfToolBar }, // Cut
    { 1500 * 65536 + 5, FixedState::EditOfToolBar }, // Copy
    { 1500 * 65536 + 6, FixedState::EditOfToolBar }, // Paste
    { kEditShowClipboardCommand, FixedState::On },
    { 151 * 65536 + 1, FixedState::Off },
    { 151 * 65536 + 2, FixedState::Off },
    { 151 * 65536 + 3, FixedState::Off },
    { 1502 * 65536 + 1, FixedState::Checked }, // Design
    { 1502 * 65536 + 2, FixedState::Unchecked }, // User
    { 1502 * 65536 + 3, FixedState::Unchecked }, // Application
};

// Not a plain query: UpdateEditMenu does its work on the Edit items during this call. False means
// there is no current tool bar, it has no form tool bar, or UpdateEditMenu declined.
bool FormToolBarSetEditItems()
{
    ToolBar7Q* bar = ToolBar7Q::Current();
    Dial7QToolBar* form = bar ? bar->FormToolBar() : nullptr;
    return form && form->UpdateEditMenu();
}

} // namespace

// The listed test comes first, so a pointer to a window that is gone is turned away before the
// framework and dialog lookups.
bool CountsAsDocumentWindow(TbWindow* window)
{
    if (!window || !TbWindowIsListed(window))
        return false;
    return window == ClipboardWindow() || VWindow::FindWindowOfHWND(reinterpret_cast<intptr_t>(window)) != nullptr ||
        FindDialogByWindow(window) != nullptr;
}

namespace {

// `any` separates "nothing seen yet" from "seen, and there was no front window", which a null
// `window` alone could not tell apart.
struct FrontSeen {
    bool any = false;
    TbWindow* window = nullptr;
};

FrontSeen& LastFront()
{
    static FrontSeen seen;
    return seen;
}

} // namespace

// Cheap enough to call every turn: it returns at once unless the front window differs from the
// remembered one.
void FollowFrontWindow()
{
    // A command tip over the window is no change of the front window.
    TbWindow* front = FrontActiveWindow();
    // Returns without recording the tip, so when the tip closes over the same window there is no
    // change to react to.
    if (front && front == TipWindow())
        return;
    FrontSeen& seen = LastFront();
    if (seen.any && seen.window == front)
        return;
    // Recorded before the update, so a nested call with the same front window returns early.
    seen.any = true;
    seen.window = front;
    UpdateMenuItemStates();
}

// Clearing `any` makes the next call run the update even when the front window is the same
// pointer, or null again.
void ForgetFrontWindow() { LastFront() = FrontSeen {}; }

void UpdateMenuItemStates()
{
    HighlightMenu(0);
    const bool document = CountsAsDocumentWindow(FrontActiveWindow());
    // Must run once before the loop: the tool bar sets Cut, Copy and Paste here, and the loop then
    // either leaves them or turns them off.
    const bool editOfToolBar = FormToolBarSetEditItems();
    for (const FixedItem& fixed : kFixedItems) {
        switch (fixed.state) {
        case FixedState::On: EnableMenuCommand(fixed.command, true); break;
        case FixedState::Off: EnableMenuCommand(fixed.command, false); break;
        case FixedState::OnForDocument: EnableMenuCommand(fixed.command, document); break;
        case FixedState::EditOfToolBar:
            if (!editOfToolBar)
                EnableMenuCommand(fixed.command, false);
            break;
        case FixedState::Checked:
            EnableMenuCommand(fixed.command, true);
            CheckMenuCommand(fixed.command, true);
            break;
        case FixedState::Unchecked: CheckMenuCommand(fixed.command, false); break;
        }
    }
    DrawProcessMenuBar();
}

// --- the Windows menu ------------------------------------------------------------------------------------

const std::vector<WindowsMenuRow>& WindowsMenuRows() { return Rows(); }

namespace {

// A listed window of a kind row or a design row: titled, shown, able to come forward.
bool Listable(TbWindow* window)
{
    // title[0] is the length byte, so an untitled window is left out. The clipboard window is
    // excluded because it has a row of its own.
    return window && TbWindowIsListed(window) && window->visible && !window->neverFront && window->title[0] != 0 &&
        window != ClipboardWindow();
}

// The window of the shared form dialog: the front window lent to it while it runs.
TbWindow* FormDialogWindow()
{
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next) {
        const ProcessWindowEntry* e = GetProcessWindowEntry(w, false);
        if (e && e->owner == kFormDialogWindowsOwner && Listable(w))
            return w;
    }
    return nullptr;
}

// Only the form dialog's window is found here; the design codes go to a service hook that may not
// be installed. The hook's answer is dropped when the window is no longer listed.
TbWindow* SpecialWindow(int16_t code)
{
    if (code == kWindowsRowFormDialog)
        return FormDialogWindow();
    TbWindow* (*held)(int16_t) = TheMenuBarServices().designSpecialWindow;
    TbWindow* window = held ? held(code) : nullptr;
    return window && TbWindowIsListed(window) ? window : nullptr;
}

} // namespace

// Works in two stages: the rows are collected in their final order, then one menu item is appended
// for each. Windows not yet in a row are grouped by kind, and separators are added only between
// parts that have content.
void RebuildWindowsMenu()
{
    TbMenu* menu = WindowsMenu();
    // Emptied before the null test, so that without a menu no row of an earlier build can still be
    // chosen.
    Rows().clear();
    if (!menu)
        return;
    // Deletes from the end, down to the 5 fixed items; the separator appended next becomes item 6
    // and the first row item 7.
    while (TbMenuItemCount(menu) > kWindowsMenuFixedItems)
        TbMenuItemDelete(menu, TbMenuItemCount(menu));
    static const uint8_t kSeparator[] = { 1, '-' };
    TbMenuAppend(menu, kSeparator);

    // The special windows that exist now, then a separator.
    bool special = false;
    for (const int16_t code : { kWindowsRowDesignFirst, kWindowsRowDesignSecond, kWindowsRowDesignThird,
             kWindowsRowFormDialog })
        if (TbWindow* w = SpecialWindow(code)) {
            AppendRow(code, w->title, w, WindowsMenuRow::Special);
            special = true;
        }
    if (special)
        AppendRow(kWindowsRowSeparator, nullptr, nullptr, WindowsMenuRow::Separator);

    // The clipboard window is always listed.
    Str255 clipboard = {};
    TbStringListGetItem(clipboard, kClipboardTitleList, kClipboardTitleItem);
    // The window may be null here; ChooseWindowsMenuItem recognises this row by its code instead
    // of its window.
    AppendRow(kWindowsRowClipboard, clipboard, ClipboardWindow(), WindowsMenuRow::Special);

    // The windows of every process, kind by kind, each kind's titles sorted. A window
    // lent to a form dialog is that dialog's row; a special window has its row above;
    // a design window is listed with the design windows.
    std::vector<std::vector<std::pair<int32_t, TbWindow*>>> groups;
    for (const int32_t kind : { 2, 1, 6, 7, 11, 10 }) {
        std::vector<std::pair<int32_t, TbWindow*>> group;
        for (int32_t n = 1; n <= ProcessWindowCount(); ++n) {
            const ProcessWindowEntry* e = ProcessWindowEntryAt(n);
            // At this point Rows() holds only the special rows, the clipboard and separators, so
            // the search leaves out windows that already have a special row.
            if (!e || e->kind != kind || OwnerProcessNumber(e->owner) <= 0 || !Listable(e->window) ||
                FindDesignWindowRecord(e->window) != nullptr || std::any_of(Rows().begin(), Rows().end(),
                    [&](const WindowsMenuRow& row) { return row.window == e->window; }))
                continue;
            // Insertion sort by title. The strict comparison stops at an equal title, so of two
            // windows with the same title the later table entry comes first: entries 3 and 5 both
            // named A are listed as 5, 3.
            auto at = group.begin();
            while (at != group.end() && ComparePStrings(at->second->title, e->window->title) < 0)
                ++at;
            group.insert(at, { n, e->window });
        }
        if (!group.empty())
            groups.push_back(std::move(group));
    }
    std::vector<std::pair<int16_t, TbWindow*>> design;
    const std::vector<Handle>& records = DesignWindowRecords();
    // Registry order is kept, and `i` stays the registry index even when earlier records are
    // skipped.
    for (size_t i = 0; i < records.size(); ++i)
        if (TbWindow* w = DesignWindowOfRecord(records[i]); w && Listable(w))
            design.emplace_back(int16_t(i), w);
    if (!groups.empty() || !design.empty())
        AppendRow(kWindowsRowSeparator, nullptr, nullptr, WindowsMenuRow::Separator);
    for (size_t g = 0; g < groups.size(); ++g) {
        if (g > 0)
            AppendRow(kWindowsRowSeparator, nullptr, nullptr, WindowsMenuRow::Separator);
        // Table positions count from 1 but row codes from 0: entry 3 gets code 2. The design rows
        // below already count from 0 and are used unchanged.
        for (const auto& [index, window] : groups[g])
            AppendRow(int16_t(index - 1), window->title, window, WindowsMenuRow::ProcessWindow);
    }
    if (!groups.empty() && !design.empty())
        AppendRow(kWindowsRowSeparator, nullptr, nullptr, WindowsMenuRow::Separator);
    for (const auto& [index, window] : design)
        AppendRow(index, window->title, window, WindowsMenuRow::DesignWindow);

    // The classic Menu Manager parses an appended string for characters such as / and (, while
    // text set on an existing item is taken literally. Titles therefore go onto a placeholder
    // item.
    static const uint8_t kPlaceholder[] = { 1, ' ' };
    for (const WindowsMenuRow& row : Rows()) {
        if (row.kind == WindowsMenuRow::Separator) {
            TbMenuAppend(menu, kSeparator);
            continue;
        }
        TbMenuAppend(menu, kPlaceholder);
        const int16_t item = TbMenuItemCount(menu);
        TbMenuItemSetText(menu, item, row.title);
        TbMenuItemEnable(menu, item);
    }
    // The remembered window may have closed since it was checked; it is forgotten here so that no
    // later rebuild compares against it.
    if (gCheckedWindow && !TbWindowIsListed(gCheckedWindow))
        gCheckedWindow = nullptr;
    CheckRows(menu, gCheckedWindow);
}

void CheckWindowsMenuRow(TbWindow* window)
{
    // Remembered even when there is no menu at the moment, so the next rebuild can still check its
    // row.
    gCheckedWindow = window;
    if (TbMenu* menu = WindowsMenu())
        CheckRows(menu, window);
}

TbWindow* ChooseWindowsMenuItem(int16_t item)
{
    // With 4 rows the items 7 to 10 are accepted. Lower items, the separator at 6 included, return
    // null.
    if (item < kWindowsMenuFirstRow || item - kWindowsMenuFirstRow >= int16_t(Rows().size()))
        return nullptr;
    const WindowsMenuRow& row = Rows()[size_t(item - kWindowsMenuFirstRow)];
    // Handled before the window test below, because the row may have been built without a
    // clipboard window; it is read again after being shown.
    if (row.code == kWindowsRowClipboard) {
        ShowClipboardWindow();
        return ClipboardWindow();
    }
    // The rows can be older than the windows, so a window closed since the rebuild is refused
    // here.
    if (row.kind == WindowsMenuRow::Separator || !row.window || !TbWindowIsListed(row.window))
        return nullptr;
    // A collapsed process window is expanded before it is selected; design and special windows are
    // selected as they are.
    if (row.kind == WindowsMenuRow::ProcessWindow)
        TbWindowSetCollapsed(row.window, false);
    SelectProcessWindow(row.window);
    return row.window;
}

// Refreshes titles in place: the order by title is not renewed until the next rebuild. Rows are
// matched by window, and special rows are left alone.
void SetWindowsMenuTitle(int32_t index)
{
    TbMenu* menu = WindowsMenu();
    if (!menu)
        return;
    // A negative index runs from 1 to the table's count, any other index runs for itself alone: 3
    // gives 3 to 3.
    for (int32_t n = index < 0 ? 1 : index; n <= (index < 0 ? ProcessWindowCount() : index); ++n) {
        const ProcessWindowEntry* e = ProcessWindowEntryAt(n);
        if (!e || !e->window || e->kind == 4 || e->kind == 6 || e->kind == 7)
            continue;
        for (size_t r = 0; r < Rows().size(); ++r) {
            WindowsMenuRow& row = Rows()[r];
            if ((row.kind != WindowsMenuRow::ProcessWindow && row.kind != WindowsMenuRow::DesignWindow) ||
                row.window != e->window)
                continue;
            const uint8_t length = std::min<uint8_t>(e->window->title[0], 63);
            row.title[0] = length;
            std::memcpy(row.title + 1, e->window->title + 1, length);
            // Row 2 is item 9. The count test below skips the text when the menu has fewer items
            // than the list has rows.
            const int16_t item = int16_t(kWindowsMenuFirstRow + r);
            if (item <= TbMenuItemCount(menu))
                TbMenuItemSetText(menu, item, row.title);
        }
    }
}

void StartMenuCommands()
{
    TheMenuBarServices().followFrontWindow = FollowFrontWindow;
    // A fresh state makes the first FollowFrontWindow after the start count as a change.
    LastFront() = FrontSeen {};
    TheMenuBarServices().rebuildWindowsMenu = RebuildWindowsMenu;
    // The rows are those of the menu as it was shown (rebuilt before it opens).
    TheMenuBarServices().chooseWindowsMenuItem = [](int16_t item) { return ChooseWindowsMenuItem(item) != nullptr; };
}

// The rebuild and follow hooks are cleared only while they still point to the functions here, so a
// replacement installed by others stays. The choose hook holds an unnamed lambda and is cleared
// without that test.
void StopMenuCommands()
{
    if (TheMenuBarServices().rebuildWindowsMenu == RebuildWindowsMenu)
        TheMenuBarServices().rebuildWindowsMenu = nullptr;
    TheMenuBarServices().chooseWindowsMenuItem = nullptr;
    if (TheMenuBarServices().followFrontWindow == FollowFrontWindow)
        TheMenuBarServices().followFrontWindow = nullptr;
    LastFront() = FrontSeen {};
    // The rows and the checked window hold window pointers, so both are dropped and a later start
    // begins without stale ones.
    Rows().clear();
    gCheckedWindow = nullptr;
}
