// The main process's event loop while a database is open, and its menu commands.
#include "app/ApplicationWindowLoop.h"

#include "app/AboutBox.h"
#include "app/ApplicationStart.h"
#include "app/DatabasePropertiesDialog.h"
#include "app/FrameWindow.h"
#include "app/HelpMenu.h"
#include "app/OpenDatabaseDialog.h"
#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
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

constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

constexpr int32_t Item(int16_t menu, int16_t item) { return int32_t(menu) * 65536 + item; }

// What the tool bar's buttons post, as the items of the design bar and of the runtime
// bar they stand for (0: the bar has no such item).
struct ToolBarEventItem {
    uint32_t code;
    int32_t design;
    int32_t runtime;
};

constexpr ToolBarEventItem kToolBarEventItems[] = {
    { Code("NWDB"), Item(141, 1), Item(171, 1) },   { Code("OPEN"), Item(142, 1), Item(172, 1) },
    { Code("NWFM"), Item(141, 2), 0 },              { Code("NWMT"), Item(141, 3), 0 },
    { Code("PRNT"), Item(1400, 9), Item(1700, 14) }, { Code("UNDO"), Item(1500, 1), Item(1701, 1) },
    { Code("REDO"), Item(1500, 2), Item(1701, 2) }, { Code("DSMD"), Item(1502, 1), Item(1702, 1) },
    { Code("MCMD"), Item(1502, 3), Item(1702, 3) }, { Code("EXPL"), Item(1501, 1), 0 },
    { Code("STRC"), Item(1501, 2), 0 },             { Code("TOOL"), Item(1501, 6), 0 },
    { Code("COMP"), 0, Item(1703, 1) }, { Code("GBSR"), Item(1600, 4), 0 },
    { Code("SRCH"), Item(1600, 4), 0 },             { Code("NREC"), 0, Item(1800, 1) },
    { Code("SALL"), 0, Item(1800, 5) },             { Code("SUBT"), 0, Item(1800, 6) },
    { Code("ORDR"), 0, Item(1800, 9) },             { Code("QURY"), 0, Item(181, 1) },
    { Code("QYBE"), 0, Item(181, 2) },              { Code("QYMD"), 0, Item(181, 3) },
    { Code("QYBF"), 0, Item(181, 4) },              { Code("RPRT"), 0, Item(1801, 1) },
    { Code("LBLS"), 0, Item(1801, 2) },             { Code("CHRT"), 0, Item(1801, 3) },
    { Code("EXEM"), 0, Item(1703, 3) },             { Code("AFOR"), 0, Item(1800, 13) },
};

constexpr int16_t kRuntimeRecordsMenu = 1800;

} // namespace

void TellCommandNotAvailable(int32_t command)
{
    std::string item = ItemText(command);
    if (item.empty())
        item = std::to_string(command >> 16) + "/" + std::to_string(command & 0xFFFF);
    const std::string text = "\"" + item + "\" is not available yet.";
    AlertDialogText(text);
}

void TellToolBarChoiceNotAvailable(uint32_t code)
{
    // A button whose item the bar shown now lacks: name it by the button's code.
    std::string text = "This button's command (";
    for (int shift = 24; shift >= 0; shift -= 8)
        text += char((code >> shift) & 0xFF);
    text += ") is not available here.";
    AlertDialogText(text);
}

bool PostMenuCommand(int16_t n, int32_t command)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    if (!e || !e->alive || e->finished || command <= 0)
        return false;
    TbEventRecord event {};
    event.what = kEventMouseDown;
    event.message = kToolBarChoiceMessage;
    event.when = uint32_t(command);
    // Far off every window: no window of the loop takes it for a click of its own.
    event.where = TbPoint { -32000, -32000 };
    PostProcessEvent(event, n);
    return true;
}

int32_t MenuChoiceOfPress(const TbEventRecord& event)
{
    if (TheMenuBarServices().menuChoiceOfEvent)
        return TheMenuBarServices().menuChoiceOfEvent(event);
    if (event.message == kToolBarChoiceMessage)
        return int32_t(event.when);
    return TrackMainMenuBar(event.where.h, event.where.v);
}

bool ApplicationQuitAsked() { return AppFlags().quitRequested || Sched().quitAll != 0; }

int32_t ToolBarEventCommand(uint32_t code)
{
    // The runtime bar is the one with the Records menu.
    const bool runtime = TbMenuFindById(kRuntimeRecordsMenu) != nullptr;
    for (const ToolBarEventItem& entry : kToolBarEventItems)
        if (entry.code == code)
            return runtime ? entry.runtime : entry.design;
    return 0;
}

int32_t MenuCommandOfEvent(const TbEventRecord& event)
{
    // A tool bar button's application event runs the item it stands for, so a button
    // does what its menu item does, or says it cannot.
    if (event.what == kEventApplication) {
        if (const int32_t command = ToolBarEventCommand(event.message))
            return command;
        for (const ToolBarEventItem& entry : kToolBarEventItems)
            if (entry.code == event.message) {
                TellToolBarChoiceNotAvailable(event.message);
                return -1;
            }
        return 0;
    }
    // A tool bar button's choice (the command in its time field), or a press in the
    // menu bar.
    if (event.what == kEventMouseDown) {
        TbWindow* w = nullptr;
        if (event.message != kToolBarChoiceMessage && TbWindowFindAtPoint(event.where, &w) != kTbInMenuBar)
            return 0;
        const int32_t command = MenuChoiceOfPress(event);
        return command != 0 ? command : -1;
    }
    if ((event.what == kEventKeyDown || event.what == kEventAutoKey) && (event.modifiers & kModifierCommand)) {
        // A letter typed with Control may arrive as its control character.
        const uint8_t c = uint8_t(event.message & 0xFF);
        return TbMenuKey(c >= 1 && c <= 26 ? uint8_t('A' + c - 1) : c);
    }
    return 0;
}

bool ChooseAnotherDatabase(int32_t command)
{
    const bool create = command == kDesignNewDatabaseCommand || command == kRuntimeNewDatabaseCommand;
    return AskDatabaseToReopen(create ? 1 : 2);
}

void RunMenuCommand(int32_t command)
{
    if (HandleAboutCommand(command))
        return;
    // The tool bar's field takes Cut, Copy and Paste while it has the keys.
    if (TheMenuBarServices().toolBarMenuCommand && TheMenuBarServices().toolBarMenuCommand(command))
        return;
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
    case kDesignNewDatabaseCommand:
    case kDesignOpenDatabaseCommand: ChooseAnotherDatabase(command); return;
    case kDesignPageSetupCommand:
        if (TheMenuBarServices().runPageSetup) {
            TheMenuBarServices().runPageSetup();
            return;
        }
        break;
    case kDesignBackupCommand:
    case kRuntimeBackupCommand:
        if (TheMenuBarServices().requestBackup) {
            TheMenuBarServices().requestBackup();
            return;
        }
        break;
    case kDesignRestoreCommand:
        if (TheMenuBarServices().requestRestore) {
            TheMenuBarServices().requestRestore();
            return;
        }
        break;
    case kRuntimeIntegrateLogCommand:
        if (TheMenuBarServices().integrateLogFile) {
            TheMenuBarServices().integrateLogFile();
            return;
        }
        break;
    case kRuntimeBrowseLogCommand:
        if (TheMenuBarServices().browseDataLog) {
            TheMenuBarServices().browseDataLog();
            return;
        }
        break;
    case kDesignRuntimeExplorerCommand:
    case kRuntimeRuntimeExplorerCommand:
        if (TheProcessEventServices().openRuntimeExplorer) {
            TheProcessEventServices().openRuntimeExplorer((TbModifiersGet() & kModifierShift) != 0);
            return;
        }
        break;
    case kDesignApplicationBuilderCommand:
        if (TheMenuBarServices().runApplicationBuilder) {
            TheMenuBarServices().runApplicationBuilder();
            return;
        }
        break;
    case kDesignApplicationCommand:
    case kRuntimeApplicationCommand:
        if (TheMenuBarServices().runApplicationEnvironment) {
            TheMenuBarServices().runApplicationEnvironment();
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
    if ((int16_t(command >> 16) == 173 || int16_t(command >> 16) == 174) && TheMenuBarServices().runImportExport) {
        TheMenuBarServices().runImportExport(int16_t(command >> 16), int16_t(command & 0xFFFF));
        return;
    }
    if (int16_t(command >> 16) == kWindowsMenuCommandId) {
        // The design windows fold and arrange inside the desktop below the menu bar.
        TbRect area = TbDesktopRect();
        area.top = int16_t(std::min<int>(area.bottom, area.top + kTbMenuBarHeight));
        if (RunWindowsMenuArrangingItem(int16_t(command & 0xFFFF), area))
            return;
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
    // The search field's keys; a key with Control stays the menus' shortcut.
    if ((event.what == kEventKeyDown || event.what == kEventAutoKey) && !(event.modifiers & kModifierCommand) &&
        services.toolBarKey)
        return services.toolBarKey(event);
    return false;
}

void ServeApplicationEvent(const TbEventRecord& event)
{
    if (event.what == kEventApplication && event.message == kCompilerResultEvent && TheMenuBarServices().compilerEvent) {
        const int32_t n = int32_t((uint32_t(uint16_t(event.where.v)) << 16) | uint16_t(event.where.h));
        if (n != 0) {
            TheMenuBarServices().compilerEvent(n);
            return;
        }
    }
    if (ServeToolBarEvent(event))
        return;
    if (TheMenuBarServices().ownWindowEvent && TheMenuBarServices().ownWindowEvent(event))
        return;
    if (TheMenuBarServices().namedMethodEvent && TheMenuBarServices().namedMethodEvent(event))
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

void InstallApplicationWindowLoop()
{
    TheApplicationHooks().runApplicationWindowLoop = RunApplicationWindowLoop;
}
