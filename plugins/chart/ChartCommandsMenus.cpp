// Menu items and tools steered by a method: an item run or a tool chosen, an item's
// state read, the restricted mode and the items it permits. A language menu item
// code (menu × 1000 + item) is translated into one of the document's 25 menus.
#include "plugins/chart/ChartCommands.h"

#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMenus.h"
#include "toolbox/Resources.h"
#include "toolbox/Menus.h"
#include "plugins/chart/ChartDrawing.h"

#include <cstring>

namespace {

constexpr int16_t kDocumentMenus = 25;
// Codes 1 to 7 name the tools 0 to 6, so the commands test for them before they translate a code
// as a menu item.
constexpr int16_t kTools = 7;
constexpr int16_t kFieldSwitchMenu = 7, kFieldSwitchItem = 6, kSwitchTexts = 14506;

struct MenuItem {
    int16_t menu = 0;  // 1 to 25
    int16_t item = 0;  // 0: the menu itself
};

// Each pair holds the language's item and the document's item. An item that is not listed keeps
// its number.
int16_t MapItem(const int16_t (*pairs)[2], int count, int16_t item)
{
    for (int i = 0; i < count; ++i)
        if (pairs[i][0] == item)
            return pairs[i][1];
    return item;
}

// False when the code names no item of the document's menus.
bool Translate(int32_t code, MenuItem* out)
{
    // The highest code is menu 50 with item 999.
    if (code < 1 || code > 50999)
        return false;
    const int16_t menu = int16_t(code / 1000);
    int16_t item = int16_t(code % 1000);
    int16_t target = 0;
    if (menu == 0 || menu == 50) {
        target = 1;
    } else if (menu == 1) {
        static const int16_t pairs[][2] = { { 1, 1 }, { 2, 2 }, { 3, 4 }, { 4, 5 }, { 6, 8 }, { 8, 10 },
            { 9, 11 }, { 10, 12 }, { 12, 14 }, { 13, 3 }, { 14, 7 }, { 15, 6 } };
        target = 2;
        // Code 1003 is menu 1, item 3, and becomes item 4 of the document's menu 2.
        item = MapItem(pairs, 12, item);
    } else if (menu == 4 && item == 16) {
        target = 3;
        item = 12;
    } else if (menu == 4) {
        static const int16_t pairs[][2] = { { 1, 1 }, { 2, 1 }, { 3, 2 }, { 4, 3 }, { 5, 4 }, { 6, 5 }, { 7, 5 },
            { 8, 6 }, { 12, 6 }, { 9, 7 }, { 10, 9 }, { 14, 11 }, { 17, 8 } };
        target = 5;
        // Several language items may share one target: 4001 and 4002 both become menu 5, item 1.
        item = MapItem(pairs, 13, item);
    } else {
        // The other menus move up by one: 2 becomes 3 and 24 becomes 25. Menu 25 would become 26
        // and is refused below.
        target = int16_t(menu + 1);
    }
    if (target < 1 || target > kDocumentMenus || item < 0)
        return false;
    // Items of the plug-in's menus from 1 to 31 must be among its enabled ones.
    if (item >= 1 && item <= 31 && (TheChartGlobals()->menuEnableFlags[target - 1] & (1 << item)) == 0)
        return false;
    // This shift must follow the enabled test, which uses the number before it: 12005 is tested at
    // bit 5 and returned as menu 13, item 4.
    if (target == 13 && item > 3)
        --item;
    out->menu = target;
    out->item = item;
    return true;
}

// The range test comes before the shift, so an item number of 32 or more simply gives false.
bool Bit(int32_t mask, int16_t n) { return n >= 0 && n < 32 && (mask & (int32_t(1) << n)) != 0; }

// Whether a menu item counts as enabled (in restricted mode by both masks).
bool ItemEnabled(const ChartDocument& doc, const MenuItem& m)
{
    // States are indexed by the menu number from 1; entry 0 holds the mask of permitted tools.
    const ChartMenuState& s = doc.menuState[m.menu];
    // Bit 0 of each mask stands for the menu as a whole. Items from 32 up have no bit of their own
    // and follow it.
    bool menuOn = Bit(s.enableFlags, 0) && (!doc.restrictedMenus || Bit(s.marker, 0));
    if (m.item == 0 || m.item >= 32)
        return menuOn;
    // In a command document the items' own bits do not count.
    if (doc.kind == kChartDocCommand)
        return menuOn;
    return menuOn && Bit(s.enableFlags, m.item) && (!doc.restrictedMenus || Bit(s.marker, m.item));
}

// Tool 0 is available whatever the mask says; the others need their bit, set through
// ItemPermission.
bool ToolAvailable(const ChartDocument& doc, int16_t tool)
{
    return tool == 0 || Bit(doc.menuState[0].marker, tool);
}

// Chooses a tool or runs a menu item. For an item the enable flags decide; the mask of permitted
// items is not consulted here.
int16_t RunMenuItem(ChartDocument& doc, void*, void** params)
{
    const int32_t code = ChartArg32(params, 1);
    if (code >= 1 && code <= kTools) {
        doc.tool = int16_t(code - 1);
        // Codes from 3 up, tools 2 to 6, stay chosen; codes 1 and 2 clear the flag.
        doc.toolStays = code >= 3 ? 1 : 0;
        return 0;
    }
    MenuItem m;
    if (!Translate(code, &m))
        return kChartErrNoItem;
    const ChartMenuState& s = doc.menuState[m.menu];
    const bool enabled = Bit(s.enableFlags, 0) &&
                         (doc.kind == kChartDocCommand || m.item < 1 || m.item > 31 || Bit(s.enableFlags, m.item));
    if (!enabled)
        return kChartErrItemDisabled;
    if (TheChartDocumentHooks().RunMenuCommand == nullptr)
        return kChartNoCommandBody;
    TheChartGlobals()->commandOrigin = 2;
    // The document counts as active while the command runs, then gets back the state it had
    // before.
    const uint8_t active = doc.active;
    doc.active = 1;
    TheChartDocumentHooks().RunMenuCommand(doc, m.menu, m.item);
    doc.active = active;
    // The hook returns nothing here, so its outcome is read from the last menu error. Just the
    // code for a command without a body is passed on.
    return ChartLastMenuError() == kChartNoCommandBody ? kChartNoCommandBody : int16_t(0);
}

int16_t MenuItemState(ChartDocument& doc, void*, void** params)
{
    uint8_t empty[256] = {};
    // The answers are cleared first, so a code that names no item leaves no value and an empty
    // text.
    ChartSetArg16(params, 2, int16_t(kChartNoValue));
    ChartSetArg16(params, 3, int16_t(kChartNoValue));
    ChartSetArgString(params, 4, empty);
    const int32_t code = ChartArg32(params, 1);
    if (code >= 1 && code <= kTools) {
        const int16_t tool = int16_t(code - 1);
        ChartSetArg16(params, 2, doc.tool == tool ? 1 : 0);
        ChartSetArg16(params, 3, ToolAvailable(doc, tool) ? 1 : 0);
        return 0;
    }
    MenuItem m;
    if (!Translate(code, &m))
        return kChartErrNoItem;
    // A single-choice menu keeps the chosen item's number as its check.
    const ChartGlobals* g = TheChartGlobals();
    const bool single = g != nullptr && m.menu >= 1 && m.menu <= 25 && g->menuFlagBytes[m.menu - 1] != 0;
    const int32_t check = doc.menuState[m.menu].spare;
    // The same number reads differently by menu: a check of 4 marks item 4 in a single-choice
    // menu, but item 2 where it is a mask, since 4 is bit 2. The menu itself, item 0, is answered
    // as unchecked.
    int16_t checked = m.item == 0 ? 0 : single ? (check == m.item ? 1 : 0) : (Bit(check, m.item) ? 1 : 0);
    uint8_t text[256] = {};
    if (m.item > 0) {
        // Pattern menus give no text, nor do colour menus on a screen deeper than 8 bits; the text
        // stays empty.
        const bool patterns = m.menu == 19 || m.menu == 21;
        const bool colours = m.menu == 20 || m.menu == 22;
        if (m.menu == kFieldSwitchMenu && m.item == kFieldSwitchItem) {
            // The field reference display switch: its state, and the text of what it does.
            checked = doc.showValues ? 1 : 0;
            TbStringListGetItem(text, kSwitchTexts, int16_t(doc.showValues ? 3 : 4));
        } else if (!patterns && !(colours && ChartMainScreenDepth() > 8)) {
            if (const TbMenu* menu = ChartMenuOf(m.menu))
                TbMenuItemGetText(menu, m.item, text);
        }
    }
    ChartSetArg16(params, 2, checked);
    ChartSetArg16(params, 3, ItemEnabled(doc, m) ? 1 : 0);
    ChartSetArgString(params, 4, text);
    return 0;
}

// A negative mode asks for the current state, which comes back in the same parameter; 0 lifts the
// restriction and other values set it.
int16_t MenuRestriction(ChartDocument& doc, void*, void** params)
{
    const int16_t mode = ChartArg16(params, 1);
    if (mode < 0) {
        ChartSetArg16(params, 1, doc.restrictedMenus ? 1 : 0);
        return 0;
    }
    doc.restrictedMenus = mode != 0 ? 1 : 0;
    return 0;
}

// A negative state reads the permission into parameter 2, 0 grants it and a positive one withdraws
// it.
int16_t ItemPermission(ChartDocument& doc, void*, void** params)
{
    const int32_t code = ChartArg32(params, 1);
    const int16_t state = ChartArg16(params, 2);
    int32_t* mask = nullptr;
    int16_t bit = 0;
    // Tools start at code 2, since tool 0 needs no permission.
    if (code >= 2 && code <= kTools) {
        mask = &doc.menuState[0].marker;
        bit = int16_t(code - 1);
    } else {
        MenuItem m;
        if (!Translate(code, &m))
            return kChartErrNoItem;
        // The pattern and colour menus are permitted only as a whole.
        if ((m.menu >= 19 && m.menu <= 22 && m.item != 0) || m.item >= 32)
            return kChartErrNoItem;
        mask = &doc.menuState[m.menu].marker;
        bit = m.item;
    }
    // The bit is between 0 and 31 here, as larger items were refused above. Tool code 3 uses bit
    // 2, a flag of 4.
    const int32_t flag = int32_t(1) << bit;
    if (state < 0)
        ChartSetArg16(params, 2, (*mask & flag) != 0 ? 1 : 0);
    else if (state == 0)
        *mask |= flag;
    else
        *mask &= ~flag;
    // An item's enabled state depends on this mask just in restricted mode, so the menus are
    // refreshed then, and not after a mere read.
    if (state >= 0 && doc.restrictedMenus && TheChartDocumentHooks().UpdateMenus != nullptr)
        TheChartDocumentHooks().UpdateMenus(doc);
    return 0;
}

} // namespace

void ChartInstallMenuCommands()
{
    ChartRegisterDocumentCommand(19, RunMenuItem);
    ChartRegisterDocumentCommand(20, MenuItemState);
    ChartRegisterDocumentCommand(21, MenuRestriction);
    ChartRegisterDocumentCommand(22, ItemPermission);
}
