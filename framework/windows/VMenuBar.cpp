/*
 * Keeps the native menu of the main window in step with a stack of framework menu bars, and draws
 * and tracks the title strip along the top of the screen. A bar builds its native menu on the
 * first Show and enters it as the main window's menu. The strip reads its titles back from that
 * native menu, or from the toolbox's menu list when the main window has none. The titles are laid
 * out afresh for drawing, hit testing and tracking, so nothing about their positions is kept
 * between calls. A choice from a bar's menu goes through MenuBarWindowProc, which finds the bar by
 * its native menu and records the pending choice.
 */
#include "framework/windows/VMenuBar.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/files/VResourceFile.h"
#include "framework/windows/VFrame.h"
#include "framework/windows/VMenu.h"
#include "framework/graphics/VPainter.h"
#include "host/Display.h"
#include "host/SystemColors.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <memory>

namespace {

// The main window's current menu. It is only a reference: the bar that created the native menu
// destroys it and clears this variable if it still points there.
host::HMENU gMainMenu = nullptr;
// Bars enter themselves in their constructor and leave in their destructor. The list is made on
// first use and does not own them.
std::unique_ptr<std::vector<VMenuBar*>> gLiveBars;
WindowProcedure gPrevious = nullptr;

std::vector<VMenuBar*>& LiveBars()
{
    if (!gLiveBars)
        gLiveBars = std::make_unique<std::vector<VMenuBar*>>();
    return *gLiveBars;
}

// The native entries hold ANSI text, and LayoutTitles reads that same text back with
// FromAnsiCString, so both ends have to stay on the same character set.
std::string AnsiTitle(const VMenu* menu)
{
    VStr<255> title;
    menu->GetTitle(title);
    char buffer[512];
    title.ToCString(buffer, sizeof buffer, kCharSetAnsi);
    return buffer;
}

// One title of the strip: its text (ANSI), whether it is greyed, and the menu it
// opens: a framework bar's entry (its native pop-up and the VMenu that owns it) or a
// menu of the toolbox's current menu list.
struct TitleBox {
    // Horizontal screen range, with left included and right excluded. Neighbouring titles share an
    // edge, and a point on it belongs to the title on the right.
    int32_t left = 0, right = 0;
    std::string text;
    bool grey = false;
    host::HMENU popup = nullptr;
    host::MenuOwner* owner = nullptr;
    const TbMenu* menu = nullptr;
};

// The title of the first menu, a single mark character, stands for the program.
std::string ToolboxTitle(const TbMenu& menu)
{
    // Only a one-character title below 0x20 counts as the mark. Any other title, an ordinary
    // single letter included, is converted and shown as it is.
    if (menu.title.size() == 1 && uint8_t(menu.title[0]) < 0x20) {
        Handle h = TbResourceGet("STR "_os, 147);
        if (h != nullptr && *h != nullptr && TbHandleGetSize(h) >= 1) {
            const auto* p = reinterpret_cast<const char*>(*h);
            // The string starts with its length byte, which is cut to what the handle really
            // holds: a length of 10 in a 6-byte handle gives 5 characters. A handle of 1 byte
            // gives an empty name.
            const size_t n = std::min<size_t>(uint8_t(p[0]), size_t(TbHandleGetSize(h) - 1));
            std::string name(p + 1, n);
            TbTextToNative(name.data(), int32_t(name.size()));
            return name;
        }
        return "7Q";
    }
    std::string text = menu.title;
    TbTextToNative(text.data(), int32_t(text.size()));
    return text;
}

// The strip's titles, measured with the menu font: the framework bar on the main
// window when one is installed there, else the toolbox's current menu list.
std::vector<TitleBox> LayoutTitles(VPainter& painter)
{
    std::vector<TitleBox> boxes;
    if (host::HMENU menu = GetMainWindowMenu()) {
        // May be null, because the main window's menu can be set to a menu that no live bar built.
        // The titles are still listed then, but without an owner.
        VMenuBar* bar = VMenuBar::FindByNative(menu);
        for (int32_t p = 0; p < host::GetMenuItemCount(menu); ++p) {
            host::MenuItemInfo info;
            info.mask = host::kMiimState | host::kMiimSubmenu | host::kMiimType | host::kMiimId;
            host::GetMenuItemInfo(menu, uint32_t(p), true, info);
            TitleBox box;
            box.text = info.text;
            box.grey = (info.state & host::kMfsGrayed) != 0;
            box.popup = info.submenu;
            // Position p in the native menu matches position p in the bar because Show inserts the
            // entries in the order of the bar's menus. The count is checked first, since GetMenuAt
            // does not check its index.
            box.owner = bar != nullptr && p < bar->CountMenus() ? bar->GetMenuAt(p) : nullptr;
            boxes.push_back(box);
        }
    } else {
        // Toolbox menus are numbered from 1, and the first null ends the list.
        for (int16_t i = 1; const TbMenu* m = TbMenuAtIndex(i); ++i) {
            TitleBox box;
            box.text = ToolboxTitle(*m);
            box.grey = !m->enabled;
            box.menu = m;
            boxes.push_back(box);
        }
    }
    const TbRect desk = TbDesktopRect();
    // This font choice stays on the painter. DrawStrip sets no font of its own and relies on it,
    // so that the text is drawn in the font it was measured with.
    painter.UseSystemFont(1);
    int32_t x = desk.left + 6;
    for (TitleBox& box : boxes) {
        VStr<255> text;
        text.FromAnsiCString(box.text.c_str());
        box.left = x;
        // The width is rounded to the nearest pixel before the 14 pixels are added. With the
        // desktop's left edge at 0, a first title 30.6 wide gets 31 + 14 = 45 pixels and spans 6
        // to 51, and the next one starts at 51.
        box.right = x + int32_t(painter.GetTextWidth(text) + 0.5) + 14;
        x = box.right;
    }
    return boxes;
}

// The screen the strip was last drawn on: when its titles go, the desktop comes back.
cairo_surface_t* gStripScreen = nullptr;

// `hot` is the index of the title whose menu is open, or -1 when no menu is being tracked. Only
// with -1 does the toolbox's highlighted menu decide which title is lit.
void DrawStrip(cairo_surface_t* screen, int32_t hot)
{
    // Painters need the memory manager.
    if (screen == nullptr || gMemoryMgr == nullptr)
        return;
    gdi::HDC dc = gdi::CreateSurfaceDC(screen);
    if (dc == nullptr)
        return;
    {
        // The inner block ends the painter's life before DeleteDC takes away the context it draws
        // on.
        VPainter painter(dc, false);
        const TbRect desk = TbDesktopRect();
        const std::vector<TitleBox> boxes = LayoutTitles(painter);
        if (boxes.empty()) {
            if (gStripScreen == screen) {
                painter.SetFillRGB(0xFF, 0xFF, 0xFF); // the desktop
                painter.SetFillPattern(5);
                painter.PaintRect(desk.left, desk.top, desk.right - desk.left, kTbMenuBarHeight);
            }
            // Forgetting the screen means the desktop is painted back once. Later calls without
            // titles leave those pixels alone, until titles have been drawn again.
            gStripScreen = nullptr;
        } else {
            gStripScreen = screen;
            painter.SetFillRGBColor(gdi::GetSysColor(gdi::COLOR_MENU));
            painter.SetFillPattern(6);
            // The background and the lit title stop one row short of the strip's height, which
            // leaves the last row to the shadow line.
            painter.PaintRect(desk.left, desk.top, desk.right - desk.left, kTbMenuBarHeight - 1);
            painter.SetFillRGBColor(gdi::GetSysColor(gdi::COLOR_BTNSHADOW));
            painter.PaintRect(desk.left, desk.top + kTbMenuBarHeight - 1, desk.right - desk.left, 1);
            const int16_t highlighted = TbMenuHighlighted();
            for (size_t i = 0; i < boxes.size(); ++i) {
                const TitleBox& box = boxes[i];
                // The open title while tracking, else a title highlighted through the layer.
                const bool lit = hot >= 0 ? int32_t(i) == hot
                                          : highlighted != 0 && box.menu != nullptr && box.menu->id == highlighted;
                if (lit) {
                    painter.SetFillRGBColor(gdi::GetSysColor(gdi::COLOR_HIGHLIGHT));
                    painter.PaintRect(box.left, desk.top, box.right - box.left, kTbMenuBarHeight - 1);
                }
                VStr<255> text;
                text.FromAnsiCString(box.text.c_str());
                // Grey wins over lit, so a greyed title keeps its grey text even on the highlight
                // colour.
                painter.SetTextRGBColor(gdi::GetSysColor(box.grey ? gdi::COLOR_GRAYTEXT
                                                         : lit    ? gdi::COLOR_HIGHLIGHTTEXT
                                                                  : gdi::COLOR_MENUTEXT));
                painter.SetTextMode(1);
                painter.DrawTextInBox(text, 1, 1, box.left, desk.top, box.right - box.left, kTbMenuBarHeight - 1, false);
            }
        }
    }
    gdi::DeleteDC(dc);
}

// Lays the titles out for hit testing without drawing anything. It needs a painter just to measure
// text, so callers check gMemoryMgr first.
std::vector<TitleBox> CurrentTitles()
{
    VPainter painter(TbDefaultDCGet(), false);
    return LayoutTitles(painter);
}

int32_t TitleAt(const std::vector<TitleBox>& boxes, int32_t x, int32_t y)
{
    const TbRect desk = TbDesktopRect();
    // The shadow line's row still counts as part of the strip. To the left of the first title and
    // to the right of the last one the answer is -1.
    if (y < desk.top || y >= desk.top + kTbMenuBarHeight)
        return -1;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (x >= boxes[i].left && x < boxes[i].right)
            return int32_t(i);
    return -1;
}

// The owner the tracker talks to while a title's menu is open: a press on a title, or
// the pointer moved onto another one, ends the tracking so that the strip opens that
// title's menu. A press on the open title closes it only when a press opened it: one
// opened as the pointer passed over its title stays open for the press that follows,
// which a person aims at that title. What the menu's own owner draws and measures goes
// to it.
class StripOwner : public host::MenuOwner {
public:
    // `boxes` is kept by reference, so the vector has to outlive this object. `menu` is null for
    // toolbox menus, and the forwarding methods then do nothing.
    StripOwner(const std::vector<TitleBox>& boxes, int32_t open, bool pressed, host::MenuOwner* menu)
        : fBoxes(boxes), fOpen(open), fPressed(pressed), fMenu(menu) { }
    void MeasureItem(intptr_t data, int32_t& width, int32_t& height) override
    {
        if (fMenu != nullptr)
            fMenu->MeasureItem(data, width, height);
    }
    void DrawItem(intptr_t data, gdi::HDC dc, const gdi::RECT& rect, bool selected) override
    {
        if (fMenu != nullptr)
            fMenu->DrawItem(data, dc, rect, selected);
    }
    void EnterIdle(int32_t x, int32_t y) override
    {
        if (fMenu != nullptr)
            fMenu->EnterIdle(x, y);
    }
    void ExitMenuLoop() override
    {
        if (fMenu != nullptr)
            fMenu->ExitMenuLoop();
    }
    // Suppose title 2 is open. Moving over title 2 changes nothing, while moving onto title 3 ends
    // the tracking with Next() 3. A press on title 2 gives -1 if a press had opened it. Otherwise
    // it gives 2 with NextPressed() true, so the menu opens again as a pressed one and the
    // following press closes it. Points outside the titles are left to the tracker.
    bool EndsTrackingAt(int32_t x, int32_t y, bool press) override
    {
        const int32_t title = TitleAt(fBoxes, x, y);
        if (title < 0 || (!press && title == fOpen))
            return false;
        fNext = title == fOpen && fPressed ? -1 : title;
        fNextPressed = press;
        return true;
    }
    // The title whose menu opens next, -1 for none, and whether a press opens it.
    int32_t Next() const { return fNext; }
    bool NextPressed() const { return fNextPressed; }

private:
    const std::vector<TitleBox>& fBoxes;
    int32_t fOpen;
    bool fPressed;
    host::MenuOwner* fMenu;
    int32_t fNext = -1;
    bool fNextPressed = false;
};

} // namespace

void DrawMainMenuBar(cairo_surface_t* screen) { DrawStrip(screen, -1); }

int32_t MainMenuBarTitleAt(int32_t x, int32_t y)
{
    if (gMemoryMgr == nullptr)
        return -1;
    return TitleAt(CurrentTitles(), x, y);
}

bool MainMenuBarTitleRect(int32_t index, TbRect* rect)
{
    // A negative index has to be refused here, because the cast to size_t below would turn it into
    // a huge number.
    if (gMemoryMgr == nullptr || index < 0)
        return false;
    const std::vector<TitleBox> boxes = CurrentTitles();
    if (size_t(index) >= boxes.size())
        return false;
    const TbRect desk = TbDesktopRect();
    *rect = TbRect { desk.top, int16_t(boxes[size_t(index)].left), int16_t(desk.top + kTbMenuBarHeight),
        int16_t(boxes[size_t(index)].right) };
    return true;
}

int32_t TrackMainMenuBar(int32_t x, int32_t y)
{
    if (gMemoryMgr == nullptr)
        return 0;
    int32_t index = MainMenuBarTitleAt(x, y);
    bool pressed = true;
    // Each pass opens one title's menu. The pass ends with a choice, or with the index of the
    // title to open next, and -1 from the owner stops the loop.
    while (index >= 0) {
        // Fetched anew on each pass, because the titles may have changed while the last menu was
        // open. That is also why the index is checked against the size again.
        const std::vector<TitleBox> boxes = CurrentTitles();
        if (size_t(index) >= boxes.size())
            return 0;
        const TitleBox& box = boxes[size_t(index)];
        // A greyed title opens nothing and ends the tracking.
        if (box.grey)
            return 0;
        // A toolbox menu gets a native pop-up made just for this pass, which is destroyed below. A
        // framework menu lends the pop-up it already has, and that one must not be destroyed here.
        host::HMENU popup = box.menu != nullptr ? TbMenuMakeNative(box.menu) : box.popup;
        if (popup == nullptr)
            return 0;
        cairo_surface_t* screen = HostDisplayScreenSurface();
        DrawStrip(screen, index);
        StripOwner owner(boxes, index, pressed, box.owner);
        const uint32_t id = host::TrackPopupMenu(popup, box.left, TbDesktopRect().top + kTbMenuBarHeight, &owner);
        if (box.menu != nullptr)
            host::DestroyMenu(popup);
        // The strip is redrawn without an open title before the result is looked at, so every way
        // out of the loop leaves it plain.
        DrawStrip(HostDisplayScreenSurface(), -1);
        HostDisplayPresent();
        if (id != 0) {
            if (box.menu != nullptr)
                return int32_t(id);
            // The window handle can be 0 because the procedure finds the bar through the main
            // window's menu. It only passes the handle on to the previous procedure.
            MenuBarWindowProc(0, kMessageCommand, id, 0);
            return 0;
        }
        index = owner.Next();
        pressed = owner.NextPressed();
    }
    return 0;
}

host::HMENU GetMainWindowMenu() { return gMainMenu; }
void SetMainWindowMenu(host::HMENU menu) { gMainMenu = menu; }

// The bar joins the live list before anything is read, so a bar without a resource is live too.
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
        // The count is accepted only if all its numbers fit: n = 3 needs 66 + 6 = 72 bytes. A
        // negative count or a short resource leaves the list empty.
        if (n >= 0 && 66 + 2 * int64_t(n) <= size)
            for (int32_t i = 0; i < n; ++i)
                numbers.push_back(int16_t(uint16_t(p[66 + 2 * i] << 8 | p[67 + 2 * i])));
    }
    // The numbers were copied out first because `p` points into the resource, which must not be
    // read after its release. The menus are loaded only afterwards.
    file->ReleaseResource(type, resourceId);
    for (int16_t number : numbers) {
        auto* menu = new VMenu(owner, 0);
        // A menu that fails to load is left out and the rest move up, so a menu's position in the
        // bar can differ from its position in the resource.
        if (!menu->LoadFromResource(*file, number)) {
            delete menu;
            continue;
        }
        AddMenu(menu, true);
    }
}

VMenuBar::~VMenuBar()
{
    // The commands can outlive the bar, so each one is told to forget it before the bar's memory
    // goes.
    for (VCommand* c : fUsing)
        c->RemoveMenuBar(this);
    fUsing.clear();
    // StopMenuBars may already have dropped the list. Testing the pointer, rather than calling
    // LiveBars(), avoids creating it again just to remove nothing.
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
    // The second list points to the same menus as the first, so it is only emptied. Deleting
    // through both lists would free a menu twice.
    fSecond.clear();
    for (VMenu* m : fMenus)
        delete m;
    fMenus.clear();
}

// The bar takes ownership of the menu and deletes it in its destructor. The native bar is not
// touched, so a menu needs to be added before the first Show to get an entry there. A null menu is
// refused.
bool VMenuBar::AddMenu(VMenu* menu, bool secondList)
{
    if (menu == nullptr)
        return false;
    fMenus.push_back(menu);
    if (secondList)
        fSecond.push_back(menu);
    return secondList;
}

// A menu without a command is greyed, just like one whose command is disabled.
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
    // Once built, the native menu is kept for the life of the bar, and showing the bar again only
    // puts it back on the main window.
    if (fNative != nullptr) {
        SetMainWindowMenu(fNative);
        return;
    }
    fNative = host::CreateMenu();
    for (size_t i = 0; i < fMenus.size(); ++i) {
        VMenu* menu = fMenus[i];
        // Building comes first, because GetNative below has to return the finished pop-up for the
        // entry.
        menu->Build(nullptr, false);
        host::MenuItemInfo info;
        info.mask = host::kMiimState | host::kMiimId | host::kMiimSubmenu | host::kMiimCheckmarks | host::kMiimType
            | host::kMiimData;
        info.type = host::kMftString;
        info.submenu = menu->GetNative();
        info.text = AnsiTitle(menu);
        info.state = EntryState(menu);
        host::InsertMenuItem(fNative, uint32_t(i), true, info);
        // Two menus may share a command. The bar registers with it once, so that the destructor's
        // single RemoveMenuBar per command matches.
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
    // The current menu has to be read before Show replaces it. If bar A is installed and then bar
    // B, B saves A's native menu and B's Remove brings it back.
    fSaved.push_back(GetMainWindowMenu());
    Show();
}

void VMenuBar::Remove()
{
    // After a plain Show nothing is saved, so Remove only clears the flag and the main window
    // keeps its menu.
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

// Called when a command changes. Every menu that uses it gets its title greyed or enabled by
// position, which relies on the native entries following the order of fMenus.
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
        // Only a menu that already has a native pop-up is rebuilt. The others are built by Show.
        if (menu->GetNative() != nullptr)
            menu->Build(nullptr, false);
    }
}

// Drops the pointer to a command that is going away, so that the destructor does not call into it
// later.
void VMenuBar::CommandGone(VCommand& command)
{
    fUsing.erase(std::remove(fUsing.begin(), fUsing.end(), &command), fUsing.end());
}

VMenuBar* VMenuBar::FindByNative(host::HMENU menu)
{
    // A null handle has to be refused, because a bar that was never shown has a null fNative and
    // would match it.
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
    // Without live bars every message goes straight to the previous procedure, or is answered with
    // 0 when there is none.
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
    // An id that belongs to no menu line is still answered with 0, and the earlier pending choice
    // stays as it was.
    if (WinMenuLine* line = WinMenuLine::Find(uint32_t(wParam)))
        bar->SetPendingChoice(line->GetMenu(), line->GetItemIndex());
    return 0;
}

void StartMenuBars(WindowProcedure previous) { gPrevious = previous; }

// The bars themselves are not destroyed here. Those still alive are no longer found by
// FindByNative, and their destructors cope with the missing list.
WindowProcedure StopMenuBars()
{
    WindowProcedure was = gPrevious;
    gPrevious = nullptr;
    gLiveBars.reset();
    return was;
}
