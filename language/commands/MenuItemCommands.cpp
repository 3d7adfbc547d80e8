#include "language/commands/MenuItemCommands.h"

#include "app/AboutBox.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "language/commands/SystemServices.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "language/services/MenuServices.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kItemTextLimit = 255;
constexpr size_t kSetItemTextLimit = 80;

// The process whose bar a call works on: the last parameter when it names a live
// process, else the running one.
int16_t ProcessOfCall(CommandCall& call, int16_t processParam)
{
    if (call.count < processParam)
        return CurrentProcessNumber();
    const int32_t n = GetLongParam(call, processParam);
    if (!CommandErrorPending() && n >= 1 && n <= 32767 && LiveTaskUser(int16_t(n)) != nullptr)
        return int16_t(n);
    return CurrentProcessNumber();
}

bool MenusReachable() { return !CurrentLanguageProcess().noUserInterface && gMenuServices.menuAt != nullptr; }

TbMenu* MenuOf(CommandCall& call, int16_t processParam, int16_t* process = nullptr)
{
    if (!MenusReachable())
        return nullptr;
    const int32_t position = GetLongParam(call, 1);
    const int16_t owner = ProcessOfCall(call, processParam);
    if (CommandErrorPending() || position < 1 || position > 32767)
        return nullptr;
    if (process)
        *process = owner;
    return gMenuServices.menuAt(owner, int16_t(position));
}

// The menu and an item of it from 0 (the menu) to its count; null when out of range.
TbMenu* ItemOf(CommandCall& call, int16_t processParam, int16_t& item, int16_t* process = nullptr)
{
    TbMenu* menu = MenuOf(call, processParam, process);
    const int32_t n = menu ? GetLongParam(call, 2) : -1;
    if (!menu || CommandErrorPending() || n < 0 || n > TbMenuItemCount(menu))
        return nullptr;
    item = int16_t(n);
    return menu;
}

void Redraw(int16_t process)
{
    if (gMenuServices.redraw)
        gMenuServices.redraw(process);
}

std::string TextParam(CommandCall& call, int16_t n, size_t limit)
{
    std::string text = GetTextParamBytes(call, n);
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

void ToPascal(const std::string& text, StringPtr out)
{
    out[0] = uint8_t(std::min(text.size(), kItemTextLimit));
    std::memcpy(out + 1, text.data(), out[0]);
}

void SetStringOf(CommandCall& call, const std::string& text)
{
    Str255 s;
    ToPascal(text, s);
    SetStringResult(call, s);
}

// The items of a text after item `after` (the count: at the end): ";" separates items
// whose marks ("(", "!", "/", "<", "^") the menu reads; a text beginning with byte 1
// is cut at bytes 1 into items taken as they stand.
void AddItems(TbMenu* menu, const std::string& text, int16_t after)
{
    if (!text.empty() && text[0] == '\1') {
        std::vector<std::string> items;
        size_t from = 1;
        for (size_t at = 1; at <= text.size(); ++at)
            if (at == text.size() || text[at] == '\1') {
                items.push_back(text.substr(from, std::min(at - from, kItemTextLimit)));
                from = at + 1;
            }
        for (const std::string& item : items) {
            const Str255 blank = { 1, ' ' };
            TbMenuItemInsert(menu, blank, after);
            Str255 s;
            ToPascal(item, s);
            TbMenuItemSetText(menu, int16_t(after + 1), s);
            ++after;
        }
        return;
    }
    Str255 s;
    ToPascal(text, s);
    TbMenuItemInsert(menu, s, after);
}

// 67: by number or by name; the star keeps a bar already shown as it is.
// 431: the menus back, unless the process has no screen or is on its way out.
void ShowMenuBarBody(CommandCall&)
{
    const LanguageProcessState& process = CurrentLanguageProcess();
    if (process.noUserInterface || process.abortRequested || process.aborting || process.quitting)
        return;
    ShowMenuBar();
}

// 432: the menus away (kept for 431), never for a web connection, which shows none.
void HideMenuBarBody(CommandCall&)
{
    const SchedulerHooks& hooks = TheSchedulerHooks();
    if (hooks.isWebConnection && hooks.isWebConnection(CurrentProcessNumber()))
        return;
    HideMenuBar();
}

// 316: the text of the first menu's first item and the method it runs.
void SetAboutItemBody(CommandCall& call)
{
    Str255 text = {}, method = {};
    GetStringParam(call, 1, text);
    GetStringParam(call, 2, method);
    if (CommandErrorPending())
        return;
    SetAboutItem(text, method);
}

void ChangeMenuBarBody(CommandCall& call)
{
    if (call.count < 1 || CurrentLanguageProcess().noUserInterface || !gMenuServices.changeBar)
        return;
    int32_t bar = 0;
    const CommandOperand& first = call.Param(1);
    if (first.type == kLvAlpha || first.type == kLvText) {
        Str255 name;
        ToPascal(TextParam(call, 1, 255), name);
        if (CommandErrorPending())
            return;
        bar = gMenuServices.barOfName ? gMenuServices.barOfName(name) : 0;
    } else {
        bar = GetLongParam(call, 1);
        if (CommandErrorPending())
            return;
    }
    bool keep = false;
    int16_t process = CurrentProcessNumber();
    for (int16_t n = 2; n <= call.count; ++n) {
        if (IsStarParam(call, n))
            keep = true;
        else if (n == 2)
            process = ProcessOfCall(call, 2);
    }
    if (CommandErrorPending())
        return;
    if (bar < 1 || bar > 32767 || !gMenuServices.changeBar(process, int16_t(bar), keep))
        ThrowCommandError(kErrNoSuchMenuBar);
}

void EnableBody(CommandCall& call, bool enable)
{
    int16_t item = 0, process = 0;
    if (TbMenu* menu = ItemOf(call, 3, item, &process)) {
        enable ? TbMenuItemEnable(menu, item) : TbMenuItemDisable(menu, item);
        Redraw(process);
    }
}

// 208: the first character of a text marks the item; the empty text takes the mark away.
void SetMarkBody(CommandCall& call)
{
    int16_t item = 0, process = 0;
    TbMenu* menu = ItemOf(call, 4, item, &process);
    if (!menu || item == 0)
        return;
    const std::string mark = TextParam(call, 3, 1);
    if (CommandErrorPending())
        return;
    if (mark.empty())
        TbMenuItemCheck(menu, item, false);
    else
        TbMenuItemSetMark(menu, item, uint8_t(mark[0]));
    Redraw(process);
}

void GetMarkBody(CommandCall& call)
{
    int16_t item = 0;
    TbMenu* menu = ItemOf(call, 3, item);
    const uint8_t mark = menu && item > 0 ? TbMenuItemGetMark(menu, item) : 0;
    SetStringOf(call, mark ? std::string(1, char(mark)) : std::string());
}

void SetItemTextBody(CommandCall& call)
{
    int16_t item = 0, process = 0;
    TbMenu* menu = ItemOf(call, 4, item, &process);
    if (!menu || item == 0)
        return;
    Str255 text;
    ToPascal(TextParam(call, 3, kSetItemTextLimit), text);
    if (CommandErrorPending())
        return;
    TbMenuItemSetText(menu, item, text);
    Redraw(process);
}

void GetItemTextBody(CommandCall& call)
{
    int16_t item = 0;
    TbMenu* menu = ItemOf(call, 3, item);
    Str255 text = {};
    if (menu && item > 0)
        TbMenuItemGetText(menu, item, text);
    SetStringResult(call, text);
}

void CountMenusBody(CommandCall& call)
{
    const int16_t process = MenusReachable() ? ProcessOfCall(call, 1) : 0;
    SetLongResult(call, process && gMenuServices.menuCount ? gMenuServices.menuCount(process) : 0);
}

void CountItemsBody(CommandCall& call)
{
    TbMenu* menu = MenuOf(call, 2);
    SetLongResult(call, menu ? TbMenuItemCount(menu) : 0);
}

void AppendItemBody(CommandCall& call)
{
    int16_t process = 0;
    TbMenu* menu = MenuOf(call, 3, &process);
    if (!menu)
        return;
    const std::string text = GetTextParamBytes(call, 2);
    if (CommandErrorPending())
        return;
    AddItems(menu, text, TbMenuItemCount(menu));
    Redraw(process);
}

void InsertItemBody(CommandCall& call)
{
    int16_t item = 0, process = 0;
    TbMenu* menu = ItemOf(call, 4, item, &process);
    if (!menu)
        return;
    const std::string text = GetTextParamBytes(call, 3);
    if (CommandErrorPending())
        return;
    AddItems(menu, text, item);
    Redraw(process);
}

void DeleteItemBody(CommandCall& call)
{
    int16_t item = 0, process = 0;
    TbMenu* menu = ItemOf(call, 3, item, &process);
    if (!menu || item == 0)
        return;
    TbMenuItemDelete(menu, item);
    Redraw(process);
}

void SetShortcutBody(CommandCall& call)
{
    int16_t item = 0, process = 0;
    TbMenu* menu = ItemOf(call, 4, item, &process);
    const int32_t key = menu ? GetLongParam(call, 3) : 0;
    if (!menu || item == 0 || CommandErrorPending())
        return;
    // A submenu's item keeps the key that names its submenu.
    if (TbMenuItemGetKey(menu, item) == kTbMenuKeySubmenu)
        return;
    TbMenuItemSetKey(menu, item, uint8_t(std::clamp<int32_t>(key, 0, 255)));
    Redraw(process);
}

void GetShortcutBody(CommandCall& call)
{
    int16_t item = 0;
    TbMenu* menu = ItemOf(call, 3, item);
    SetLongResult(call, menu && item > 0 ? TbMenuItemGetKey(menu, item) : 0);
}

void SetStyleBody(CommandCall& call)
{
    int16_t item = 0, process = 0;
    TbMenu* menu = ItemOf(call, 4, item, &process);
    const int32_t style = menu ? GetLongParam(call, 3) : 0;
    if (!menu || item == 0 || CommandErrorPending())
        return;
    TbMenuItemSetStyle(menu, item, uint8_t(style & 0x7F));
    Redraw(process);
}

void GetStyleBody(CommandCall& call)
{
    int16_t item = 0;
    TbMenu* menu = ItemOf(call, 3, item);
    SetLongResult(call, menu && item > 0 ? TbMenuItemGetStyle(menu, item) : 0);
}

void GetTitleBody(CommandCall& call)
{
    TbMenu* menu = MenuOf(call, 2);
    SetStringOf(call, menu ? menu->title : std::string());
}

// 542: a menu of the text's items at the point given (local to the front window), or
// at the mouse; the item chosen, 0 for none.
void PopUpMenuBody(CommandCall& call)
{
    SetLongResult(call, 0);
    if (CurrentLanguageProcess().noUserInterface)
        return;
    const std::string text = GetTextParamBytes(call, 1);
    int32_t preferred = 0, left = 0, top = 0;
    if (call.count >= 2)
        preferred = GetLongParam(call, 2);
    const bool placed = call.count >= 4;
    if (placed) {
        left = GetLongParam(call, 3);
        top = GetLongParam(call, 4);
    }
    if (CommandErrorPending())
        return;
    // The first id no menu of the bar uses.
    int16_t id = 20000;
    while (TbMenuFindById(id) || TbMenuFindSubmenu(id))
        ++id;
    TbMenu* menu = TbMenuNew(id, nullptr);
    if (!menu)
        return;
    AddItems(menu, text, 0);
    const int16_t count = TbMenuItemCount(menu);
    const int16_t marked = int16_t(std::clamp<int32_t>(preferred, 0, count));
    TbPoint where {};
    if (placed) {
        where = TbPoint { int16_t(std::clamp<int32_t>(top, -32768, 32767)), int16_t(std::clamp<int32_t>(left, -32768, 32767)) };
        if (TbWindow* front = TbWindowGetFront()) {
            where.h = int16_t(where.h + front->bounds.left);
            where.v = int16_t(where.v + front->bounds.top);
        }
    } else {
        TbMouseGetGlobal(&where);
    }
    if (marked > 0)
        TbMenuItemCheck(menu, marked, true);
    const int32_t chosen = count > 0 ? TbMenuPopUpTrack(menu, where.v, where.h, marked) : 0;
    TbMenuDispose(menu);
    SetLongResult(call, (chosen >> 16) == id ? (chosen & 0xFFFF) : 0);
}

} // namespace

void InstallMenuItemCommands()
{
    RegisterCommandBody(kCmdChangeMenuBar, ChangeMenuBarBody);
    RegisterCommandBody(kCmdSetAboutItem, SetAboutItemBody);
    RegisterCommandBody(kCmdShowMenuBar, ShowMenuBarBody);
    RegisterCommandBody(kCmdHideMenuBar, HideMenuBarBody);
    RegisterCommandBody(kCmdEnableMenuItem, [](CommandCall& c) { EnableBody(c, true); });
    RegisterCommandBody(kCmdDisableMenuItem, [](CommandCall& c) { EnableBody(c, false); });
    RegisterCommandBody(kCmdSetMenuItemMark, SetMarkBody);
    RegisterCommandBody(kCmdSetMenuItem, SetItemTextBody);
    RegisterCommandBody(kCmdGetMenuItemMark, GetMarkBody);
    RegisterCommandBody(kCmdCountMenus, CountMenusBody);
    RegisterCommandBody(kCmdCountMenuItems, CountItemsBody);
    RegisterCommandBody(kCmdAppendMenuItem, AppendItemBody);
    RegisterCommandBody(kCmdInsertMenuItem, InsertItemBody);
    RegisterCommandBody(kCmdDeleteMenuItem, DeleteItemBody);
    RegisterCommandBody(kCmdGetMenuItem, GetItemTextBody);
    RegisterCommandBody(kCmdSetMenuItemShortcut, SetShortcutBody);
    RegisterCommandBody(kCmdGetMenuItemShortcut, GetShortcutBody);
    RegisterCommandBody(kCmdSetMenuItemStyle, SetStyleBody);
    RegisterCommandBody(kCmdGetMenuItemStyle, GetStyleBody);
    RegisterCommandBody(kCmdGetMenuTitle, GetTitleBody);
    RegisterCommandBody(kCmdPopUpMenu, PopUpMenuBody);
}
