// The small dialogs: alerts, confirmations and requests for a line of text.
//
// Form dialogs run internal forms by name through the dialog provider
// (host/DialogProvider.h): the message goes into a form variable, the form's objects
// end the dialog, and the caller learns whether it was accepted. Variable values are
// the Mac Roman bytes of the Pascal strings, as the form variables hold them.
//
//   function               form          variables
//   AlertDialog            "attention"   "mess0" = the message
//   ConfirmDialog          "daccord"     "mess0" = the message
//   ConfirmIndexedDialog   "daccord"     "mess0" = a list item with its placeholders filled
//   AreYouSureDialog       "areyousur"   none
//   RequestDialog          "Ask2"        "mess0" = the prompt, "Ent0" = the text, in and out
//
// Toolbox dialogs are loaded from 'DLOG' resources (and their 'DITL' item lists),
// placed on the main window's area and answered through the provider's alert:
// the request carries the dialog's id, its static texts (placeholders ^0 to ^3
// filled) and its buttons, item order kept.
//
// 'DLOG' body (big-endian): bounds top, left, bottom, right (4 x 16 bits), procID
// (16), visible, spare, close box, spare (4 x 8), refCon (32), 'DITL' id (16 at
// offset 18), title (a Pascal string at 20).
// 'DITL' body: item count - 1 (16), then per item: 4 spare bytes, the item's
// rectangle (4 x 16), type byte (bit 7 disabled; 0 user item, 4 button, 5 check box,
// 6 radio button, 7 control, 8 static text, 16 edit text, 32 icon, 64 picture),
// data length byte, the data (the text of buttons and texts), padded to an even
// length.
//
// A process told to abort ends a confirmation or request as cancelled.
#pragma once

#include "framework/core/VString.h"
#include "toolbox/DialogResources.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

constexpr int16_t kAlertDialogId = 301;
constexpr int16_t kFixedAlertDialogId = 999;
constexpr int16_t kLargeScreenVariant = 5000;
constexpr int16_t kLargerScreenVariant = 6000;
constexpr OSErr kFixedAlertError = -9996;

// What the dialogs ask of the process scheduler, the windows and the system commands;
// start-up fills in the members, the defaults serve a headless run.
struct AlertDialogServices {
    // The current process has been told to abort.
    std::function<bool()> ProcessAborted = [] { return false; };
    // The front modal window (null when none), and making a window active again.
    std::function<void*()> FrontModalWindow = []() -> void* { return nullptr; };
    std::function<void(void* window)> ActivateWindow = [](void*) {};
    // The usable area of the main window.
    std::function<TbRect()> MainWindowContentRect = [] { return TbRect{0, 0, 768, 1024}; };
    std::function<void(void* dialog)> ShowProcessWindow = [](void*) {};
    std::function<void(void* dialog)> SelectProcessWindow = [](void*) {};
    std::function<void()> CloseSplashWindow = [] {};
    std::function<void()> ClosePendingDebuggerWindow = [] {};
    std::function<void()> SetArrowCursor = [] {};
    // The current process's own last error code.
    std::function<void(int32_t code)> SetProcessErrorCode = [](int32_t) {};
};
inline AlertDialogServices gAlertDialogServices;

// Set by RequestDialog: 1 when the dialog was cancelled, 0 when accepted. Other code
// sets it too; callers test it right after the call.
extern uint8_t DialogCancelled;

// --- Form dialogs ---------------------------------------------------------------

// Owner windows are the windows the dialogs belong to (null for none); the provider
// places its dialogs itself.
void AlertDialog(ConstStringPtr message);
// The same for a text (at most 255 characters are shown).
void AlertDialogText(const std::string& text);
bool ConfirmDialog(void* ownerWindow, ConstStringPtr message);
// Item `item` of list `list` with its placeholders filled from the arguments (%S a
// string, %d an integer, %s a text; a placeholder without an argument of its kind
// stays as it is), at most 255 characters.
bool ConfirmIndexedDialog(void* ownerWindow, int16_t list, int16_t item, const VFormatArg* args, int32_t count);
inline bool ConfirmIndexedDialog(void* ownerWindow, int16_t list, int16_t item, std::initializer_list<VFormatArg> args)
{
    return ConfirmIndexedDialog(ownerWindow, list, item, args.begin(), int32_t(args.size()));
}
bool AreYouSureDialog(void* ownerWindow);
// `text` (a 256-byte buffer) is shown and receives what "Ent0" holds at the end,
// also when cancelled; DialogCancelled tells which.
void RequestDialog(ConstStringPtr prompt, StringPtr text, void* ownerWindow);
// The prompt cut to 80 characters, the text emptied, then RequestDialog.
void RequestDialogEmpty(ConstStringPtr prompt, StringPtr text, void* ownerWindow);

// --- Toolbox dialogs ------------------------------------------------------------

using DialogItem = TbDialogTemplateItem;

struct ToolboxDialog {
    int16_t id = 0;          // the 'DLOG' used (a screen variant, maybe)
    TbRect bounds{};         // where it stands on the screen
    std::string title;
    std::vector<DialogItem> items; // item 1 first
    bool shown = false;
    bool layerStyle = false; // loaded in the layer's dialog style
};

// The four texts that replace ^0 to ^3 in the static texts of the next dialogs.
void DialogPlaceholderTextsSet(ConstStringPtr t0, ConstStringPtr t1, ConstStringPtr t2, ConstStringPtr t3);
// The next LoadDialogCentered does not show its dialog (once).
void SuppressNextDialogShow();

// Loads 'DLOG' id (or its +6000 or +5000 variant when the area is large enough and
// the variant exists), centres it horizontally and puts it a third of the way down,
// and shows it. It is loaded (TbDialogLoad) with the layer's dialog style asked for
// (layer option 31). Null when the resource or its item list cannot be read.
// LastError is left as it was. `storage` and `behind` are accepted for the callers' sake.
ToolboxDialog* LoadDialogCentered(int16_t id, void* storage = nullptr, void* behind = nullptr);
void DisposeToolboxDialog(ToolboxDialog* dialog);
// Asks the provider until item `item` is chosen, the provider has no answer (a
// script that ran out), or (when `abortable`) the process is told to abort.
// Answers the last item chosen, 0 when none.
int16_t RunModalDialogUntil(ToolboxDialog* dialog, int16_t item, bool abortable);

// The one-message alert 301 (message as ^0; OK is item 1).
void AlertDialog301(ConstStringPtr message);
// The fixed alert 999; leaves -9996 in LastError and in the process's error code.
void AlertDialog999();
// A dialog that only needs OK: loaded centred, the arrow cursor, until item 1, gone.
// The memory alert (900) runs this way.
void RunSimpleAlert(int16_t id);
