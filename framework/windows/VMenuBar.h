// VMenuBar: a row of menus shown as the native menu of the main window. Its menus'
// item commands come from the bar's owner frame, and a choice through the bar is kept
// as its pending choice (menu and item) for the consumer of bar choices. Bars stack:
// Install remembers the main window's menu and Remove puts it back.
//
// 'XMBR' (big-endian): 64 bytes not read, the menu count n (16 bits) at 64, then n
// 'XMNU' numbers (16 bits each) from 66. A count that does not fit the resource makes
// it missing: the bar stays empty.
//
// The main window's menu is the native menu the window shows along its top; the
// menu-bar window procedure serves the menu messages while a bar is live.
#pragma once

#include "framework/core/VObject.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VWindow.h"
#include "host/Menus.h"

#include <cstdint>
#include <vector>

class VFrame;
class VMenu;
class VResourceFile;

// The main window's native menu (SetMenu and GetMenu of the main window).
host::HMENU GetMainWindowMenu();
void SetMainWindowMenu(host::HMENU menu);

enum : uint32_t {
    kMessageDrawItem = 0x2B,
    kMessageMeasureItem = 0x2C,
    kMessageCommand = 0x111,
    kMessageInitMenu = 0x116,
    kMessageMenuSelect = 0x11F,
    kMessageEnterMenuLoop = 0x211,
};

class VMenuBar : public VObject, public VCommandUser {
public:
    // Without a file or the resource the bar is empty.
    VMenuBar(VFrame* owner, VResourceFile* file, int16_t resourceId);
    ~VMenuBar() override;
    VMenuBar(const VMenuBar&) = delete;
    VMenuBar& operator=(const VMenuBar&) = delete;

    // Answers whether the menu went on the second list too.
    bool AddMenu(VMenu* menu, bool secondList);
    void Show();
    void Install();
    void Remove();
    bool NotifyOwner(VFrame* sender, int32_t code, intptr_t data);
    VCommand* FindCommand(int32_t id);

    void CommandUpdated(VCommand& command) override;
    void CommandGone(VCommand& command) override;

    bool IsShown() const { return fShown; }
    host::HMENU GetNative() const { return fNative; }
    int32_t CountMenus() const { return int32_t(fMenus.size()); }
    VMenu* GetMenuAt(int32_t index) const { return fMenus[size_t(index)]; }
    int32_t CountSecondList() const { return int32_t(fSecond.size()); }
    VFrame* GetOwner() const { return fOwner; }
    void SetPendingChoice(VMenu* menu, int16_t item)
    {
        fPendingMenu = menu;
        fPendingItem = item;
    }
    VMenu* GetPendingMenu() const { return fPendingMenu; }
    int16_t GetPendingItem() const { return fPendingItem; }

    // The live bar whose native menu is `menu`, or null.
    static VMenuBar* FindByNative(host::HMENU menu);
    static int32_t CountLiveBars();

private:
    uint32_t EntryState(const VMenu* menu) const;

    bool fShown = false;
    VFrame* fOwner;
    host::HMENU fNative = nullptr;
    std::vector<VMenu*> fMenus;  // owned, in bar order
    std::vector<VMenu*> fSecond; // not owned
    std::vector<host::HMENU> fSaved;
    std::vector<VCommand*> fUsing; // the commands the bar is a user of
    VMenu* fPendingMenu = nullptr;
    int16_t fPendingItem = 0;
};

typedef struct _cairo_surface cairo_surface_t;

// The menu bar strip along the top of the screen (the layer's menu-bar area): the
// titles of the framework bar installed on the main window when there is one, else
// those of the toolbox's current menu list (the bars the program shows), each in turn
// from 6 pixels in, 14 pixels wider than its text, greyed titles in the grey text
// colour, a shadow line along the bottom. The first menu's one-character mark title
// shows the program's name ('STR ' 147). The title of the menu the layer highlights
// (TbMenuHighlight) is drawn lit. With no titles the strip is the desktop.
void DrawMainMenuBar(cairo_surface_t* screen);
// The title under a screen point (0-based), -1 for none.
int32_t MainMenuBarTitleAt(int32_t x, int32_t y);
// The screen rectangle of title `index`; false when there is no such title.
bool MainMenuBarTitleRect(int32_t index, TbRect* rect);
// A press in the strip: the title is highlighted and its menu pops up below it until
// an entry is chosen or the tracking ends (Escape, a press elsewhere); a press on
// another title, or the pointer moved onto one, opens that title's menu instead, and
// a press on the open title closes it when a press opened it (a menu opened by the
// pointer passing over its title stays open for that press). The strip is drawn plain again and what the
// menus covered comes back. An entry of a toolbox menu answers its menu command (menu
// id * 65536 + item); an entry of a framework bar goes to the menu-bar window
// procedure as a command (the bar's pending choice) and answers 0, as does no choice.
int32_t TrackMainMenuBar(int32_t x, int32_t y);

// The main window's procedure while bars are live: menu messages for a window whose
// menu is no live bar's are swallowed (0); system commands (wParam above 0xEFFF) and
// other messages go to the previous procedure; a command becomes the bar's pending
// choice.
intptr_t MenuBarWindowProc(intptr_t hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
// Start: the main window's previous procedure is kept (null: none); end: it is given
// back and the list of live bars goes.
void StartMenuBars(WindowProcedure previous);
WindowProcedure StopMenuBars();
