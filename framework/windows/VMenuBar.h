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

// The main window's menu drawn into the layer's menu-bar strip along the top of the
// screen: each title in turn from 6 pixels in, 14 pixels wider than its text, greyed
// titles in the grey text colour. Without a menu on the main window nothing is drawn.
void DrawMainMenuBar(cairo_surface_t* screen);
// The title under a screen point (0-based), -1 for none.
int32_t MainMenuBarTitleAt(int32_t x, int32_t y);
// A press in the strip: the menu of the title under it pops up below the title; the
// entry chosen goes to the menu-bar window procedure as a command. Answers whether an
// entry was chosen.
bool TrackMainMenuBar(int32_t x, int32_t y);

// The main window's procedure while bars are live: menu messages for a window whose
// menu is no live bar's are swallowed (0); system commands (wParam above 0xEFFF) and
// other messages go to the previous procedure; a command becomes the bar's pending
// choice.
intptr_t MenuBarWindowProc(intptr_t hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
// Start: the main window's previous procedure is kept (null: none); end: it is given
// back and the list of live bars goes.
void StartMenuBars(WindowProcedure previous);
WindowProcedure StopMenuBars();
