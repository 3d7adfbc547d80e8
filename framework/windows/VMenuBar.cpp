#include "framework/windows/VMenuBar.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/files/VResourceFile.h"
#include "framework/windows/VFrame.h"
#include "framework/windows/VMenu.h"
#include "framework/graphics/VPainter.h"
#include "host/SystemColors.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <memory>

namespace {

host::HMENU gMainMenu = nullptr;
std::unique_ptr<std::vector<VMenuBar*>> gLiveBars;
WindowProcedure gPrevious = nullptr;

std::vector<VMenuBar*>& LiveBars()
{
    if (!gLiveBars)
        gLiveBars = std::make_unique<std::vector<VMenuBar*>>();
    return *gLiveBars;
}

std::string AnsiTitle(const VMenu* menu)
{
    VStr<255> title;
    menu->GetTitle(title);
    char buffer[512];
    title.ToCString(buffer, sizeof buffer, kCharSetAnsi);
    return buffer;
}

struct TitleBox {
    int32_t left, right;
    host::MenuItemInfo info;
};

// The strip and the titles' boxes, measured with the menu font.
std::vector<TitleBox> LayoutTitles(VPainter& painter, host::HMENU menu)
{
    std::vector<TitleBox> boxes;
    const TbRect desk = TbDesktopRect();
    painter.UseSystemFont(1);
    int32_t x = desk.left + 6;
    for (int32_t p = 0; menu != nullptr && p < host::GetMenuItemCount(menu); ++p) {
        TitleBox box;
        box.info.mask = host::kMiimState | host::kMiimSubmenu | host::kMiimType | host::kMiimId;
        host::GetMenuItemInfo(menu, uint32_t(p), true, box.info);
        VStr<255> text;
        text.FromAnsiCString(box.info.text.c_str());
        box.left = x;
        box.right = x + int32_t(painter.GetTextWidth(text) + 0.5) + 14;
        x = box.right;
        boxes.push_back(box);
    }
    return boxes;
}

} // namespace

void DrawMainMenuBar(cairo_surface_t* screen)
{
    // Without a menu the strip stays the desktop's; painters need the memory manager.
    if (screen == nullptr || GetMainWindowMenu() == nullptr || gMemoryMgr == nullptr)
        return;
    gdi::HDC dc = gdi::CreateSurfaceDC(screen);
    if (dc == nullptr)
        return;
    {
        VPainter painter(dc, false);
        const TbRect desk = TbDesktopRect();
        painter.SetFillRGBColor(gdi::GetSysColor(gdi::COLOR_MENU));
        painter.SetFillPattern(6);
        painter.PaintRect(desk.left, desk.top, desk.right - desk.left, kTbMenuBarHeight);
        for (const TitleBox& box : LayoutTitles(painter, GetMainWindowMenu())) {
            VStr<255> text;
            text.FromAnsiCString(box.info.text.c_str());
            const bool grey = (box.info.state & host::kMfsGrayed) != 0;
            painter.SetTextRGBColor(gdi::GetSysColor(grey ? gdi::COLOR_GRAYTEXT : gdi::COLOR_MENUTEXT));
            painter.SetTextMode(1);
            painter.DrawTextInBox(text, 1, 1, box.left, desk.top, box.right - box.left, kTbMenuBarHeight, false);
        }
    }
    gdi::DeleteDC(dc);
}

int32_t MainMenuBarTitleAt(int32_t x, int32_t y)
{
    const TbRect desk = TbDesktopRect();
    if (y < desk.top || y >= desk.top + kTbMenuBarHeight || GetMainWindowMenu() == nullptr || gMemoryMgr == nullptr)
        return -1;
    VPainter painter(TbDefaultDCGet(), false);
    const std::vector<TitleBox> boxes = LayoutTitles(painter, GetMainWindowMenu());
    for (size_t i = 0; i < boxes.size(); ++i)
        if (x >= boxes[i].left && x < boxes[i].right)
            return int32_t(i);
    return -1;
}

bool TrackMainMenuBar(int32_t x, int32_t y)
{
    const int32_t index = MainMenuBarTitleAt(x, y);
    if (index < 0)
        return false;
    VPainter painter(TbDefaultDCGet(), false);
    const TitleBox box = LayoutTitles(painter, GetMainWindowMenu())[size_t(index)];
    if ((box.info.state & host::kMfsGrayed) != 0 || box.info.submenu == nullptr)
        return false;
    VMenuBar* bar = VMenuBar::FindByNative(GetMainWindowMenu());
    host::MenuOwner* owner = bar != nullptr && index < bar->CountMenus() ? bar->GetMenuAt(index) : nullptr;
    const uint32_t id = host::TrackPopupMenu(box.info.submenu, box.left, TbDesktopRect().top + kTbMenuBarHeight, owner);
    if (id == 0)
        return false;
    MenuBarWindowProc(0, kMessageCommand, id, 0);
    return true;
}

host::HMENU GetMainWindowMenu() { return gMainMenu; }
void SetMainWindowMenu(host::HMENU menu) { gMainMenu = menu; }

VMenuBar::VMenuBar(VFrame* owner, VResourceFile* file, int16_t resourceId) : fOwner(owner)
{
    LiveBars().push_back(this);
    if (file == nullptr)
        return;
    const ResType type = "XMBR"_os;
    Handle h = file->GetResource(type, resourceId);
    if (h == nullptr || *h == nullptr)
        return;
    const int32_t size = TbHandleGetSize(h);
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    std::vector<int16_t> numbers;
    if (size >= 66) {
        const int32_t n = int16_t(uint16_t(p[64] << 8 | p[65]));
        if (n >= 0 && 66 + 2 * int64_t(n) <= size)
            for (int32_t i = 0; i < n; ++i)
                numbers.push_back(int16_t(uint16_t(p[66 + 2 * i] << 8 | p[67 + 2 * i])));
    }
    file->ReleaseResource(type, resourceId);
    for (int16_t number : numbers) {
        auto* menu = new VMenu(owner, 0);
        if (!menu->LoadFromResource(*file, number)) {
            delete menu;
            continue;
        }
        AddMenu(menu, true);
    }
}

VMenuBar::~VMenuBar()
{
    for (VCommand* c : fUsing)
        c->RemoveMenuBar(this);
    fUsing.clear();
    if (gLiveBars) {
        auto& bars = *gLiveBars;
        bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
    }
    if (fNative != nullptr) {
        // The menus' own natives go with the menus.
        for (int32_t p = 0; p < host::GetMenuItemCount(fNative); ++p) {
            host::MenuItemInfo clear;
            clear.mask = host::kMiimSubmenu;
            host::SetMenuItemInfo(fNative, uint32_t(p), true, clear);
        }
        if (gMainMenu == fNative)
            gMainMenu = nullptr;
        host::DestroyMenu(fNative);
        fNative = nullptr;
    }
    fSecond.clear();
    for (VMenu* m : fMenus)
        delete m;
    fMenus.clear();
}

bool VMenuBar::AddMenu(VMenu* menu, bool secondList)
{
    if (menu == nullptr)
        return false;
    fMenus.push_back(menu);
    if (secondList)
        fSecond.push_back(menu);
    return secondList;
}

uint32_t VMenuBar::EntryState(const VMenu* menu) const
{
    const VCommand* c = menu->GetCommand();
    return c == nullptr || !c->IsEnabled() ? uint32_t(host::kMfsGrayed) : 0u;
}

void VMenuBar::Show()
{
    if (fShown)
        return;
    fShown = true;
    if (fNative != nullptr) {
        SetMainWindowMenu(fNative);
        return;
    }
    fNative = host::CreateMenu();
    for (size_t i = 0; i < fMenus.size(); ++i) {
        VMenu* menu = fMenus[i];
        menu->Build(nullptr, false);
        host::MenuItemInfo info;
        info.mask = host::kMiimState | host::kMiimId | host::kMiimSubmenu | host::kMiimCheckmarks | host::kMiimType
            | host::kMiimData;
        info.type = host::kMftString;
        info.submenu = menu->GetNative();
        info.text = AnsiTitle(menu);
        info.state = EntryState(menu);
        host::InsertMenuItem(fNative, uint32_t(i), true, info);
        if (VCommand* c = menu->GetCommand())
            if (std::find(fUsing.begin(), fUsing.end(), c) == fUsing.end()) {
                c->AddMenuBar(this);
                fUsing.push_back(c);
            }
    }
    SetMainWindowMenu(fNative);
}

void VMenuBar::Install()
{
    fSaved.push_back(GetMainWindowMenu());
    Show();
}

void VMenuBar::Remove()
{
    fShown = false;
    if (fSaved.empty())
        return;
    SetMainWindowMenu(fSaved.back());
    fSaved.pop_back();
}

bool VMenuBar::NotifyOwner(VFrame* sender, int32_t code, intptr_t data)
{
    return fOwner != nullptr && fOwner->Notify(sender, code, data);
}

VCommand* VMenuBar::FindCommand(int32_t id) { return fOwner != nullptr ? fOwner->FindCommand(id) : nullptr; }

void VMenuBar::CommandUpdated(VCommand& command)
{
    for (size_t i = 0; i < fMenus.size(); ++i) {
        VMenu* menu = fMenus[i];
        if (menu->GetCommand() != &command)
            continue;
        if (fNative != nullptr) {
            host::MenuItemInfo info;
            info.mask = host::kMiimState | host::kMiimData;
            info.state = command.IsEnabled() ? 0u : uint32_t(host::kMfsGrayed);
            host::SetMenuItemInfo(fNative, uint32_t(i), true, info);
        }
        if (menu->GetNative() != nullptr)
            menu->Build(nullptr, false);
    }
}

void VMenuBar::CommandGone(VCommand& command)
{
    fUsing.erase(std::remove(fUsing.begin(), fUsing.end(), &command), fUsing.end());
}

VMenuBar* VMenuBar::FindByNative(host::HMENU menu)
{
    if (!gLiveBars || menu == nullptr)
        return nullptr;
    for (VMenuBar* bar : *gLiveBars)
        if (bar->fNative == menu)
            return bar;
    return nullptr;
}

int32_t VMenuBar::CountLiveBars() { return gLiveBars ? int32_t(gLiveBars->size()) : 0; }

intptr_t MenuBarWindowProc(intptr_t hwnd, uint32_t message, uint64_t wParam, int64_t lParam)
{
    auto previous = [&]() -> intptr_t { return gPrevious != nullptr ? gPrevious(hwnd, message, wParam, lParam) : 0; };
    if (VMenuBar::CountLiveBars() == 0)
        return previous();
    switch (message) {
    case kMessageDrawItem:
    case kMessageMeasureItem:
    case kMessageCommand:
    case kMessageInitMenu:
    case kMessageMenuSelect:
    case kMessageEnterIdle:
    case kMessageEnterMenuLoop: break;
    default: return previous();
    }
    VMenuBar* bar = VMenuBar::FindByNative(GetMainWindowMenu());
    if (bar == nullptr)
        return 0;
    if (message != kMessageCommand || wParam > 0xEFFF)
        return previous();
    if (WinMenuLine* line = WinMenuLine::Find(uint32_t(wParam)))
        bar->SetPendingChoice(line->GetMenu(), line->GetItemIndex());
    return 0;
}

void StartMenuBars(WindowProcedure previous) { gPrevious = previous; }

WindowProcedure StopMenuBars()
{
    WindowProcedure was = gPrevious;
    gPrevious = nullptr;
    gLiveBars.reset();
    return was;
}
