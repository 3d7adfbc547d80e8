// Building the standard bars from MENU resources, and showing a bar in the layer.
#include "app/StandardMenuBars.h"

#include "app/GlobalInit.h"
#include "app/HelpMenu.h"
#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/ProgramEntry.h"
#include "app/Scheduler.h"
#include "support/services/ListServices.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace {

// Only `owned` decides what is disposed of; the two maps and the list merely point at the same
// menus. Slots count from 1, hence the extra table element.
struct MenuBarsState {
    V7QMenuBar* table[kMenuBarSlots + 1] = {};
    StandardMenuDefinition list;    // the menu list under construction
    std::set<TbMenu*> owned;        // every menu the builder made
    std::map<int16_t, TbMenu*> byId; // the last loaded of each id (submenus by id)
    std::map<int16_t, TbMenu*> kept;
};

// Never destroyed: the menus stay reachable after exit begins, until released.
MenuBarsState& State()
{
    static MenuBarsState* s = new MenuBarsState;
    return *s;
}

TbMenu* Own(TbMenu* menu)
{
    if (menu) {
        // A set, so a menu recorded twice is still disposed of once. In byId a later menu with the
        // same id replaces the earlier one.
        State().owned.insert(menu);
        State().byId[menu->id] = menu;
    }
    return menu;
}

TbMenu* LoadMenu(int16_t id) { return Own(TbMenuGetResource(id)); }

void Keep(TbMenu* menu, int16_t id)
{
    if (menu)
        State().kept[id] = menu;
}

// A null menu still takes an entry, so the counts given to DropLastEntries and TruncateMenuList
// stay right when a resource did not load. A full list ignores further entries.
void AppendEntry(TbMenu* menu, bool submenu)
{
    StandardMenuDefinition& list = State().list;
    if (list.count >= kStandardMenuListSize)
        return;
    list.entries[size_t(list.count)] = StandardMenuEntry { menu, submenu };
    ++list.count;
    if (!menu)
        return;
    if (submenu)
        TbMenuInsertSubmenu(menu);
    else
        TbMenuInsert(menu, 0);
}

TbMenu* AppendMenuResource(int16_t id)
{
    TbMenu* menu = LoadMenu(id);
    AppendEntry(menu, false);
    return menu;
}

void AppendMenu(TbMenu* menu) { AppendEntry(menu, false); }
void AppendSubmenu(TbMenu* menu) { AppendEntry(menu, true); }

// Entries 1 to n-1 stay, in the bar as before.
void TruncateMenuList(int16_t n)
{
    StandardMenuDefinition& list = State().list;
    TbMenuBarClear();
    const int16_t keep = std::clamp<int16_t>(int16_t(n - 1), 0, list.count);
    for (int16_t i = keep; i < list.count; ++i)
        list.entries[size_t(i)] = {};
    // Starting again from 0 lets AppendEntry put each kept entry back in its own place and into
    // the cleared bar. With n = 2, keep is 1 and only the first menu remains.
    list.count = 0;
    for (int16_t i = 0; i < keep; ++i)
        AppendEntry(list.entries[size_t(i)].menu, list.entries[size_t(i)].submenu);
}

// Takes the last `n` entries off the list and out of the bar.
void DropLastEntries(int16_t n)
{
    StandardMenuDefinition& list = State().list;
    for (int16_t i = 0; i < n && list.count > 0; ++i) {
        StandardMenuEntry& e = list.entries[size_t(--list.count)];
        if (e.menu)
            TbMenuRemove(e.menu->id);
        e = {};
    }
}

void StoreBar(int16_t slot)
{
    V7QMenuBar*& bar = State().table[slot];
    V7QMenuBar::Release(bar);
    bar = new V7QMenuBar(State().list);
}

void Attach(TbMenu* submenu, int16_t item, TbMenu* menu)
{
    // The submenu's id is stored in the item's one-byte mark, so it must lie in 0 to 255: 141
    // fits, 1501 would not. InsertWithSubmenus later reads the mark back to find the menu.
    if (!submenu || !menu || item < 1 || item > TbMenuItemCount(menu) || submenu->id < 0 || submenu->id > 255)
        return;
    TbMenuItemSetKey(menu, item, kTbMenuKeySubmenu);
    TbMenuItemSetMark(menu, item, uint8_t(submenu->id));
}

// Items go in the order given, so callers name the highest first: once 12 is gone, 11 is still the
// item meant.
void DeleteItems(TbMenu* menu, std::initializer_list<int16_t> items)
{
    if (menu)
        for (int16_t item : items)
            TbMenuItemDelete(menu, item);
}

void PString(const std::string& text, Str255 out)
{
    // A length byte holds at most 255, so a text of 300 bytes is cut to 255.
    out[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(out + 1, text.data(), out[0]);
}

std::string ListItem(int16_t list, int16_t item)
{
    Str255 text = {};
    TbStringListGetItem(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Looks the pointer up without reading through it, so a menu already released can be refused
// before anything touches it.
bool Owned(TbMenu* menu) { return menu && State().owned.count(menu) != 0; }

void InsertWithSubmenus(TbMenu* menu, bool submenu)
{
    if (!Owned(menu))
        return;
    if (submenu)
        TbMenuInsertSubmenu(menu);
    else
        TbMenuInsert(menu, 0);
    for (const TbMenuItem& item : menu->items)
        if (item.key == kTbMenuKeySubmenu) {
            // The mark is looked up in byId, so the menu last recorded under that id is inserted,
            // then its own submenus in turn. An id with no menu is passed over, as is a menu that
            // names itself.
            auto it = State().byId.find(int16_t(item.mark));
            if (it != State().byId.end() && it->second != menu)
                InsertWithSubmenus(it->second, true);
        }
}

} // namespace

// The families the toolbox answers for "FONT" of the system file.
void AppendFontNames(TbMenu* menu)
{
    if (!menu)
        return;
    static const uint8_t kPlaceholder[] = { 1, 'x' };
    for (const TbFontEntry& font : TbFontTable()) {
        if (font.fixed || font.name.empty())
            continue;
        // The item is appended as a placeholder and named afterwards, because append text can
        // carry control characters, like the '(' of a separator, that a font name must not
        // trigger.
        TbMenuAppend(menu, kPlaceholder);
        Str255 name;
        PString(font.name, name);
        TbMenuItemSetText(menu, TbMenuItemCount(menu), name);
    }
}

void ReleaseStandardMenuBars()
{
    MenuBarsState& s = State();
    for (V7QMenuBar*& bar : s.table)
        if (bar) {
            V7QMenuBar::Release(bar);
            bar = nullptr;
        }
    for (TbMenu* menu : s.owned)
        TbMenuDispose(menu);
    // The maps and the list still point at the disposed menus, so the whole state is replaced.
    s = MenuBarsState {};
}

// One working list is edited from bar to bar and stored in the order 2, 4, 3, 5, 6, 1. Each step
// counts on the entries the previous one left, so moving a step changes the bars after it. The
// bars share menus, so a change to `windows`, say, concerns each bar that holds it.
void BuildStandardMenuBars()
{
    ReleaseStandardMenuBars(); // step 1: every slot empty, the list empty
    MenuBarsState& s = State();
    const bool startUp = ProgramEntry().startUpFlag;

    // 2. The first menu.
    static const uint8_t kAppleTitle[] = { 1, 0x14 };
    TbMenu* first = Own(TbMenuNew(1, kAppleTitle));
    if (first) {
        static const uint8_t kItem[] = { 1, 'x' };
        TbMenuAppend(first, kItem);
        Str255 text;
        PString(ListItem(13, 1), text);
        TbMenuItemSetText(first, 1, text);
        if (startUp) {
            static const uint8_t kSeparator[] = { 2, '(', '-' };
            TbMenuAppend(first, kSeparator);
        }
    }
    // 3.
    TbMenu* edit262 = LoadMenu(262);
    if (startUp)
        DeleteItems(edit262, { 12, 11 });
    // 4.
    TbMenu* m141 = LoadMenu(141);
    TbMenu* m142 = LoadMenu(142);
    TbMenu* file = LoadMenu(1400);
    Attach(m141, 1, file);
    Attach(m142, 2, file);
    TbMenu* m151 = LoadMenu(151);
    TbMenu* edit = LoadMenu(1500);
    Attach(m151, 11, edit);
    TbMenu* m1501 = LoadMenu(1501);
    TbMenu* m1502 = LoadMenu(1502);
    TbMenu* m161 = LoadMenu(161);
    TbMenu* m162 = LoadMenu(162);
    TbMenu* tools = LoadMenu(1600);
    Attach(m161, 1, tools);
    Attach(m162, 2, tools);
    TbMenu* windows = LoadMenu(1601);
    Keep(m161, 161);
    Keep(windows, 1601);
    // 5. Bar 2.
    if (startUp)
        DeleteItems(edit, { 15, 14 });
    for (TbMenu* m : { first, file, edit, m1501, m1502, tools, windows })
        AppendMenu(m);
    StoreBar(2);
    // 6. Bar 4: the method editor's menu before the window menu.
    DropLastEntries(1);
    AppendMenuResource(300);
    Keep(LoadMenu(46), 46);
    AppendMenu(windows);
    StoreBar(4);
    // 7. Bar 3: the form editor's menus.
    DropLastEntries(2);
    TbMenu* form = AppendMenuResource(289);
    Keep(form, 289);
    TbMenu* object = AppendMenuResource(288);
    Keep(object, 288);
    Str255 fontTitle;
    PString(ListItem(70, 1), fontTitle);
    TbMenu* fonts = Own(TbMenuNew(kFontMenuId, fontTitle));
    AppendFontNames(fonts);
    TbMenu* style = LoadMenu(282);
    // These four are attached but not put in the list; InsertWithSubmenus brings them in through
    // the marks on the Object menu's items.
    Attach(LoadMenu(101), 1, object);
    Attach(LoadMenu(108), 4, object);
    Attach(LoadMenu(103), 2, object);
    Attach(LoadMenu(104), 3, object);
    for (int16_t id : { 105, 106, 109, 107 }) {
        TbMenu* m = LoadMenu(id);
        Keep(m, id);
        AppendSubmenu(m);
    }
    TbMenu* fontSubmenu = LoadMenu(kFontSubmenuId);
    AppendFontNames(fontSubmenu);
    Keep(fontSubmenu, kFontSubmenuId);
    AppendSubmenu(fontSubmenu);
    // The form editor reaches them from its Object and Form menus.
    Attach(KeptMenu(107), 5, object);
    Attach(fontSubmenu, 6, object);
    Attach(KeptMenu(109), 7, object);
    Attach(KeptMenu(105), 9, form);
    AppendMenu(windows);
    StoreBar(3);
    // 8, 9. The debugger's bars.
    TruncateMenuList(2);
    for (int16_t id : { 331, 332 })
        AppendMenuResource(id);
    AppendMenu(fonts);
    AppendMenu(style);
    StoreBar(5);
    TruncateMenuList(2);
    for (int16_t id : { 333, 332 })
        AppendMenuResource(id);
    AppendMenu(fonts);
    AppendMenu(style);
    StoreBar(6);
    // 10. Bar 1: the runtime.
    TruncateMenuList(2);
    TbMenu* runFile = LoadMenu(1700);
    Attach(LoadMenu(171), 1, runFile);
    Attach(LoadMenu(172), 2, runFile);
    Attach(LoadMenu(173), 4, runFile);
    Attach(LoadMenu(174), 5, runFile);
    if (runFile && TbMenuItemCount(runFile) >= 7) {
        Str255 text;
        TbMenuItemGetText(runFile, 7, text);
        std::string item(reinterpret_cast<const char*>(text + 1), text[0]);
        Str255 name = {};
        Handle h = TbResourceGet("STR "_os, 147);
        if (h && *h && TbHandleGetSize(h) >= 1) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
            // The length byte is not trusted beyond the resource's size: a handle of 5 bytes whose
            // first byte says 9 gives 4 characters. An item "Quit ^0" with the string "Demo"
            // becomes "Quit Demo".
            const size_t n = std::min<size_t>(p[0], size_t(TbHandleGetSize(h) - 1));
            const size_t at = item.find("^0");
            if (at != std::string::npos)
                item.replace(at, 2, reinterpret_cast<const char*>(p + 1), n);
        }
        PString(item, name);
        TbMenuItemSetText(runFile, 7, name);
    }
    TbMenu* runEdit = LoadMenu(1701);
    if (startUp)
        DeleteItems(runEdit, { 12, 11 });
    TbMenu* records = LoadMenu(1702);
    TbMenu* queries = LoadMenu(1703);
    // Its web item says whether the server runs.
    Keep(queries, 1703);
    TbMenu* m181 = LoadMenu(181);
    TbMenu* mode = LoadMenu(1800);
    Attach(m181, 7, mode);
    TbMenu* special = LoadMenu(1801);
    // Its separator stands before the plug-in windows' items; there are none, and a
    // separator would end the menu over nothing.
    if (TbMenuItemCount(special) == 4)
        DeleteItems(special, { 4 });
    Keep(special, 1801);
    for (TbMenu* m : { runFile, runEdit, records, queries, mode, special, windows })
        AppendMenu(m);
    StoreBar(1);
    // 12. No bar shows until one is installed.
    TbMenuBarClear();
    // Only the working list is emptied; the stored bars and their menus stay until
    // ReleaseStandardMenuBars.
    s.list = {};
}

V7QMenuBar* MenuBarOfSlot(int16_t n) { return n >= 1 && n <= kMenuBarSlots ? State().table[n] : nullptr; }

TbMenu* StandardMenu(int16_t id)
{
    auto it = State().byId.find(id);
    return it == State().byId.end() ? nullptr : it->second;
}

// Finds only menus passed to Keep, under the id given there, whereas StandardMenu finds whatever
// was last recorded under an id.
TbMenu* KeptMenu(int16_t id)
{
    auto it = State().kept.find(id);
    return it == State().kept.end() ? nullptr : it->second;
}

// The list is a two-byte count, high byte first, followed by strings that each start with a length
// byte. `out` is left empty for a bad handle, a number out of range or a truncated list, and
// otherwise needs room for up to 256 bytes.
void GetPStringListItem(Handle list, int16_t n, StringPtr out)
{
    out[0] = 0;
    if (!list || !*list || n < 1)
        return;
    const int32_t size = TbHandleGetSize(list);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*list);
    if (size < 2 || n > int32_t(p[0] << 8 | p[1]))
        return;
    int32_t at = 2;
    for (int16_t i = 1; i < n; ++i) {
        if (at >= size)
            return;
        // Each step skips a length byte and its text: with "ab" and "cde", item 1 starts at 2 and
        // item 2 at 2 + 1 + 2 = 5.
        at += 1 + p[at];
    }
    // The whole string must lie inside the handle before it is copied, whatever the count at the
    // front says.
    if (at >= size || at + 1 + p[at] > size)
        return;
    std::memcpy(out, p + at, size_t(1 + p[at]));
}

void FillStandardMenuBar(V7QMenuBar* bar)
{
    if (!bar || !bar->IsStandard() || !TbMenuListIsLive(bar->MenuList()))
        return;
    // The clear and the inserts below name no menu list, so the bar's own list has to be swapped
    // in before them.
    TbMenuListSwap swap(bar->MenuList());
    TbMenuBarClear();
    const StandardMenuDefinition& d = bar->Definition();
    for (int16_t i = 0; i < d.count; ++i)
        InsertWithSubmenus(d.entries[size_t(i)].menu, d.entries[size_t(i)].submenu);
    // The help menu is in no stored definition, so it is added at each fill, after the bar's own
    // entries.
    if (TbMenu* help = HelpMenu())
        TbMenuInsert(help, 0);
}

void ShowMenuBar(V7QMenuBar* bar)
{
    if (!bar)
        return;
    // Filling comes first, so the bar is shown with its current menus; for a bar that is not a
    // standard one the fill does nothing.
    FillStandardMenuBar(bar);
    bar->Show();
}

void DrawStandardMenuBar(int16_t n)
{
    V7QMenuBar* bar = MenuBarOfSlot(n);
    if (!bar)
        return;
    const int16_t process = CurrentProcessNumber();
    if (GetProcessMenuBar(process) == nullptr) {
        ShowMenuBar(bar); // no process runs yet
        return;
    }
    SetProcessMenuBar(process, bar); // shown when the process's bar is the shown one
    if (Sched().shownMenuBarProcess == 0)
        ShowProcessMenuBar(process); // no process's bar shows yet: this one's does
}

// Connects the build, draw and make-current calls of other layers to this code; the bars
// themselves are built only when the global initialisation hook is called.
void InstallStandardMenuBars()
{
    GlobalInitHooksInUse().buildStandardMenuBars = BuildStandardMenuBars;
    TheListServices().DrawProcessMenuBar = DrawStandardMenuBar;
    TheMenuBarServices().makeCurrent = ShowMenuBar;
}
