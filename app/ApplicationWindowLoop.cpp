// The main process's event loop while a database is open, and its menu commands.
#include "app/ApplicationWindowLoop.h"

#include "app/ApplicationStart.h"
#include "app/DatabasePropertiesDialog.h"
#include "app/FrameWindow.h"
#include "app/HelpMenu.h"
#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/VSecurityManager.h"
#include "app/services/MenuBarServices.h"
#include "framework/windows/VMenuBar.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/windows/WindowChores.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// How long the loop sleeps while nothing comes (ticks): a quit request is seen
// within this time, events at once.
constexpr uint32_t kIdleTicks = 20;

constexpr int16_t kRuntimeBar = 1;
constexpr int16_t kDesignBar = 2;
constexpr int16_t kWindowsMenuCommandId = 1601;


// The item's text as the menu shows it (Mac Roman), from the bar's menus or their
// submenus; empty when the command names no item.
std::string ItemText(int32_t command)
{
    const int16_t id = int16_t(command >> 16), item = int16_t(command & 0xFFFF);
    TbMenu* menu = TbMenuFindById(id);
    if (menu == nullptr)
        menu = TbMenuFindSubmenu(id);
    if (menu == nullptr)
        return {};
    Str255 text = {};
    TbMenuItemGetText(menu, item, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

} // namespace

void TellCommandNotAvailable(int32_t command)
{
    std::string item = ItemText(command);
    if (item.empty())
        item = std::to_string(command >> 16) + "/" + std::to_string(command & 0xFFFF);
    const std::string text = "\"" + item + "\" is not available yet.";
    Str255 message = {};
    message[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(message + 1, text.data(), message[0]);
    AlertDialog(message);
}

bool ApplicationQuitAsked() { return AppFlags().quitRequested || Sched().quitAll != 0; }

int32_t MenuCommandOfEvent(const TbEventRecord& event)
{
    // A tool bar button chose the command (its time field); the bar is not tracked.
    if (event.what == kEventMouseDown && event.message == kToolBarChoiceMessage)
        return event.when != 0 ? int32_t(event.when) : -1;
    if (event.what == kEventMouseDown) {
        TbWindow* w = nullptr;
        if (TbWindowFindAtPoint(event.where, &w) != kTbInMenuBar)
            return 0;
        // The window-list menu shows the windows open now.
        if (TheMenuBarServices().rebuildWindowsMenu)
            TheMenuBarServices().rebuildWindowsMenu();
        const int32_t command = TrackMainMenuBar(event.where.h, event.where.v);
        return command != 0 ? command : -1;
    }
    if ((event.what == kEventKeyDown || event.what == kEventAutoKey) && (event.modifiers & kModifierCommand)) {
        // A letter typed with Control may arrive as its control character.
        const uint8_t c = uint8_t(event.message & 0xFF);
        return TbMenuKey(c >= 1 && c <= 26 ? uint8_t('A' + c - 1) : c);
    }
    return 0;
}

void RunMenuCommand(int32_t command)
{
    // The application's own menus (the structure's) run their items themselves.
    if (TheMenuBarServices().runApplicationCommand && TheMenuBarServices().runApplicationCommand(command))
        return;
    if (TheMenuBarServices().runDesignCommand && TheMenuBarServices().runDesignCommand(command))
        return;
    switch (command) {
    case kDesignQuitCommand:
    case kRuntimeQuitCommand: PostQuitRequest(); return;
    case kDesignPropertiesCommand:
    case kRuntimePropertiesCommand: OpenDatabaseProperties(); return;
    case kDesignBackupCommand:
    case kRuntimeBackupCommand:
        if (TheMenuBarServices().requestBackup) {
            TheMenuBarServices().requestBackup();
            return;
        }
        break;
    case kDesignUserModeCommand:
    case kRuntimeUserModeCommand:
        if (TheMenuBarServices().runUserEnvironment) {
            TheMenuBarServices().runUserEnvironment();
            return;
        }
        break;
    default: break;
    }
    if (int16_t(command >> 16) == kWindowsMenuCommandId && int16_t(command & 0xFFFF) >= 7 &&
        TheMenuBarServices().chooseWindowsMenuItem) {
        TheMenuBarServices().chooseWindowsMenuItem(int16_t(command & 0xFFFF));
        return;
    }
    if (int16_t(command >> 16) == kHelpMenuId) {
        // The help files the menu lists are the Help menu's own to open (or not find).
        HandleHelpMenuCommand(command);
        const int32_t entry = int32_t(command & 0xFFFF) - HelpMenuFirstItem() - 1;
        if (entry >= 0 && entry < int32_t(HelpMenuTable().size()))
            return;
    }
    TellCommandNotAvailable(command);
}

bool ServeToolBarEvent(const TbEventRecord& event)
{
    MenuBarServices& services = TheMenuBarServices();
    if (event.what == kEventApplication) {
        const uint32_t value = (uint32_t(uint16_t(event.where.v)) << 16) | uint16_t(event.where.h);
        switch (event.message) {
        case kAppEventChangeToolBar:
            if (services.toolBarApplicationEvent)
                services.toolBarApplicationEvent(event.message, int32_t(value));
            return true;
        // What the tool bar's buttons ask of the environment, as far as it is built.
        case kAppEventPreferences: OpenDatabaseProperties(); return true;
        case kAppEventUserMode:
            if (services.runUserEnvironment)
                services.runUserEnvironment();
            return true;
        default: return false;
        }
    }
    if (event.what == kEventMouseDown && event.message != kToolBarChoiceMessage && services.toolBarMouseDown)
        return services.toolBarMouseDown(event);
    return false;
}

void ServeApplicationEvent(const TbEventRecord& event)
{
    if (ServeToolBarEvent(event))
        return;
    if (const int32_t command = MenuCommandOfEvent(event)) {
        if (command > 0)
            RunMenuCommand(command);
        return;
    }
    ServeFrameworkWindowEvent(event);
}

void RunApplicationWindowLoop()
{
    // A bar of the process's own (the structure's) may show already; a process starts
    // with an empty one.
    const V7QMenuBar* own = GetProcessMenuBar(CurrentProcessNumber());
    if (own == nullptr || (!own->IsStandard() && own->CountMenus() == 0)) {
        VSecurityManager* security = TheSecurityManager();
        const bool designer = security == nullptr || security->IsDesigner();
        InstallMenuBar(designer ? kDesignBar : kRuntimeBar);
        // A user who may not design works on the records from the start.
        if (!designer && TheMenuBarServices().runUserEnvironment)
            TheMenuBarServices().runUserEnvironment();
    }
    while (!ApplicationQuitAsked()) {
        // The standard items take their fixed states whenever the front window changes,
        // before its activation lets the window set its own.
        if (TheMenuBarServices().followFrontWindow)
            TheMenuBarServices().followFrontWindow();
        TbEventRecord event {};
        if (NextProcessEvent(kEveryEvent, &event, kIdleTicks) == 257 && event.what != kEventNull)
            ServeApplicationEvent(event);
        else if (TheMenuBarServices().toolBarIdle)
            TheMenuBarServices().toolBarIdle();
    }
}

void InstallApplicationWindowLoop() { TheApplicationHooks().runApplicationWindowLoop = RunApplicationWindowLoop; }
