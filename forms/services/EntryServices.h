// What record entry asks of the subsystems beside and above it: the web server's
// served forms, the printer's owner, the menus and the Edit menu, the external windows
// of plug-ins, help, the debugger's notification and the closing of a process's
// windows above a level. Header only: each subsystem fills its members when it
// starts; until then no form is served to a browser, no process owns the printer, no
// menu bar is installed, no external window is open and no window is closed.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

class saisierec;
struct TbControl;
struct TbEventRecord;
struct TbWindow;

// A menu item of the structure's menu bars, as record entry reads it.
struct EntryMenuItem {
    uint16_t flags = 0;      // 0x40: the current object is not validated first; 0x01: own process
    int16_t action = 0;      // standard action 1..33, else none
    int16_t access = 0;      // access group
    uint8_t method[32] = {}; // project method name (Pascal; empty: none)
    int16_t bar = 0;         // the structure's bar that shows the item's menu
};
inline constexpr uint16_t kEntryMenuItemNoValidation = 0x0040;
inline constexpr uint16_t kEntryMenuItemNewProcess = 0x0001;

struct EntryServices {
    // --- Web server ---
    std::function<void(saisierec& context)> WebLoad = [](saisierec&) {};
    std::function<void(saisierec& context)> WebClose = [](saisierec&) {};
    std::function<void(saisierec& context, uint16_t kind)> WebRequest = [](saisierec&, uint16_t) {};
    // Waits for the browser's next request while the context's form is shown (a dialog
    // of a process that serves its forms to a browser). Until the server serves
    // dialogs the process counts as ending: the dialog ends cancelled, never waits.
    struct WebFormRequest {
        int16_t code = 0;      // the browser's request code (3, 14, 15 reach the form)
        bool ending = true;    // the process is ending
        bool aborting = false; // aborting while a request of the process is pending
    };
    std::function<WebFormRequest(saisierec& context)> RunWebFormLoop = [](saisierec&) { return WebFormRequest {}; };
    // --- Database ---
    // The structure's automatic-transaction option (header byte 2, bit 7).
    std::function<bool()> AutomaticTransactions = [] { return false; };
    // --- Printing ---
    // The process number of the print job's owner (0: none).
    std::function<int16_t()> PrintJobOwner = []() -> int16_t { return 0; };
    std::function<void()> ReleasePrinterIfOwner = [] {};
    // --- Lists and menus ---
    std::function<void(int16_t menuBar)> InstallMenuBar = [](int16_t) {};
    // The action states (index 1..33: 255 leave, 0 disabled, 1 enabled) given to the
    // menu items of the current menu bar.
    std::function<void(const uint8_t* states)> ApplyActionStatesToMenus = [](const uint8_t*) {};
    std::function<void(int16_t)> HighlightMenu = [](int16_t) {};
    // The item of the structure's menu bars a menu command names (false: none).
    std::function<bool(int32_t command, EntryMenuItem* item)> FindMenuItem = [](int32_t, EntryMenuItem*) {
        return false;
    };
    // Runs an item's method in a process of its own.
    std::function<void(int32_t command)> RunMenuItemInNewProcess = [](int32_t) {};
    // The menu command of a command key (menu * 65536 + item; 0: none).
    std::function<int32_t(const TbEventRecord& event)> MenuCommandOfKey = [](const TbEventRecord&) -> int32_t {
        return 0;
    };
    // --- Plug-in interface ---
    std::function<int16_t()> ExternalWindowCount = []() -> int16_t { return 0; };
    // True when an external window took the event (or the menu command).
    std::function<bool(TbEventRecord& event)> HandleExternalWindowEvent = [](TbEventRecord&) { return false; };
    std::function<bool(int32_t command)> ExternalWindowTakesCommand = [](int32_t) { return false; };
    std::function<bool(TbWindow* window)> IsExternalWindow = [](TbWindow*) { return false; };
    // --- Common windows ---
    // The common window-event dispatcher of the program's own windows, with its action
    // (1 a click, 3 becoming active, 6 becoming inactive); true when a window took it.
    std::function<bool(const TbEventRecord& event, int16_t action)> ProgramWindowEvent =
        [](const TbEventRecord&, int16_t) { return false; };
    // A press or a release over a window of the program that items are dragged out of
    // (into the dialog whose loop runs); true when that window took it.
    std::function<bool(const TbEventRecord& event)> DragSourceWindowEvent = [](const TbEventRecord&) { return false; };
    std::function<void()> ShowHelp = [] {};
    // The clipboard window brought up (standard action 23, the Edit menu's last item).
    std::function<void()> ShowClipboard = [] {};
    // --- Shell ---
    // The application ends at once: the session, every process window, the program.
    std::function<void()> QuitApplicationNow = [] {};
    std::function<void(int16_t level)> CloseWindowsDownTo = [](int16_t) {};
    // --- Debugger ---
    std::function<void(int16_t kind, uint32_t id)> DebuggerNotification;
    // --- Language ---
    // Runs the pending language work of the process after an event's methods.
    std::function<void()> FlushLanguageWork = [] {};
    // The global method time-out (0: none) around a pending method call.
    std::function<void(int32_t ticks)> SetMethodTimeOut = [](int32_t) {};
};

inline EntryServices& TheEntryServices()
{
    static EntryServices services;
    return services;
}

// An event sent to a plug-in area, with what the area hands back: a text (the answer
// 1 to event 128, its web form) or a picture and its kind (0 PICT, 1 GIF, 2 JPEG; the
// answer to 129). Event 130 gives either back to the area, which frees it.
struct PluginAreaEventRecord {
    int16_t what = 0;
    int32_t message = 0;
    uint32_t when = 0;
    int16_t whereV = 0, whereH = 0;
    int16_t modifiers = 0;
    const char* text = nullptr;
    int32_t textLength = 0;
    Handle picture = nullptr;
    int16_t pictureKind = 0;
};

// What event enabling and the plug-in area controls ask of the plug-in areas, the
// lists and the splitters (their subsystems fill them; until then an area call does
// nothing, no list is live, a splitter does not move and no native control is redrawn
// through a window of its own).
struct EventEnablingServices {
    std::function<void(Handle area, int16_t mode)> CallPluginAreaEvent = [](Handle, int16_t) {};
    // An event record sent to the area of a form object; the area's answer (0: none).
    std::function<int32_t(Handle area, PluginAreaEventRecord& event)> SendPluginAreaEvent =
        [](Handle, PluginAreaEventRecord&) -> int32_t { return 0; };
    std::function<void*(Handle record, int32_t listReference)> BindListToObject = [](Handle, int32_t) -> void* {
        return nullptr;
    };
    std::function<void(Handle splitter, int16_t offset)> SplitterMoveBy = [](Handle, int16_t) {};
    // A control that lives in a native child window is redrawn through its window.
    std::function<bool(TbControl* control)> RedrawNativeControl = [](TbControl*) { return false; };
    // The end of a record's entry told to a plug-in area, with whether it was cancelled.
    std::function<void(Handle area, bool cancelled)> TellAreaEntryEnded = [](Handle, bool) {};
};

inline EventEnablingServices& TheEventEnablingServices()
{
    static EventEnablingServices services;
    return services;
}
