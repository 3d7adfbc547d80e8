// Opening, running and closing an internal dialog: a form of the program's own
// resource files run through a record-entry context made for dialog use.
//
// A caller makes a handle (NewDialogContext) or lets OpenDialog make one, opens the
// form by name, exchanges values through the variables by name, runs the modal loop
// (RunDialogLoop answers each time an object names itself as the ending object, or
// when the entry asks to leave) and closes the dialog. Every operation that runs the
// form's code does it inside the dialog scope.
#pragma once

#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/saisierec.h"
#include "host/DialogProvider.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class VFormWindow;

// --- Opening ---
// Null when no 'FO7Q' resource has the name (a handle given stays the caller's), or
// when the form could not be loaded. An empty (or null) rectangle places the window
// by itself: kinds 2 and 3 where their 'x001' says, else centred.
DialogHandle OpenDialog(const char* formName, const TbRect* rect, int16_t kind, int16_t windowType, bool windowFlag,
                        DialogHandle dialog, bool keepHidden);
DialogHandle OpenDialogResource(const char* formName, ConstStringPtr pascalName, const TbRect* rect, int16_t kind,
                                int16_t windowType, bool windowFlag, DialogHandle dialog, bool keepHidden);
DialogHandle OpenDialogWithForm(ConstStringPtr formName, int16_t formId, int16_t codeId, const TbRect* rect, int16_t kind,
                                int16_t windowType, bool windowFlag, DialogHandle dialog, bool keepHidden);

// What the window maker is asked for: the window's content in global coordinates.
struct DialogWindowRequest {
    DialogHandle dialog = nullptr;
    TbRect bounds {};
    uint8_t title[256] = {};
    int16_t windowType = 0;
    int32_t nextWindowKind = 0;  // the process-window kind the window is to get
    bool windowFlag = false;
    bool swappedOptions = false; // kind 3: the creation options the other way round
    TbWindow* parent = nullptr;
};
// The window maker: the program-window layer installs its own; the default makes a
// plain form window. Returns the previous maker (an empty one puts the default back).
using DialogWindowMaker = std::function<VFormWindow*(const DialogWindowRequest& request)>;
DialogWindowMaker SetDialogWindowMaker(DialogWindowMaker maker);
// The default: a plain form window over the bounds, hidden, with the title.
VFormWindow* MakeStandardDialogWindow(const DialogWindowRequest& request);
// The loaded form's own window title (a path reduced to its last level) into `title`;
// false when the form has none.
bool FormOwnWindowTitle(VFormContext* context, StringPtr title);
// Makes the dialog's window and sets it into the entry context; false without one.
bool CreateDialogWindow(DialogHandle dialog, int16_t windowType, ConstStringPtr title, const TbRect* rect,
                        bool windowFlag);
// The window size the form asks for; without one, the extent of the current page's
// objects; both at least 1.
void GetDialogFormSize(int16_t* width, int16_t* height, DialogHandle dialog);
// 'Styl' 804: the dialog font of texts and active objects replaced by the one the
// visual theme asks for. Nothing when the resource is missing.
void ApplyDialogFonts(DialogHandle dialog);

// --- Running ---
// True when the entry asked to leave. `endingName` (32 bytes, Pascal) gets the object
// that ended the loop; "+++" when the window was resized.
bool RunDialogLoop(DialogHandle dialog, StringPtr endingName, bool* cancelled, EntryDialogCallback callback);
// False when the event is an update or activate event of another window.
bool DialogHandleEvent(DialogHandle dialog, TbEventRecord* event, StringPtr endingName, bool* ended,
                       EntryDialogCallback callback);
bool DialogHandleEventEx(DialogHandle dialog, TbEventRecord* event, EntryDialogCallback callback, bool* leaveRequested);
// Events for the open dialogs other than the one running: true when taken.
bool HandleEventOutsideDialog(TbEventRecord* event);
// The last event the loop took (kind, message, time, point).
const TbEventRecord& LastDialogLoopEvent();

// The dialog's Edit menu while its loop runs: the menu bar installs and removes it.
// Until the menu bar fills these, nothing is put into the bar.
struct DialogEditMenuServices {
    std::function<bool(DialogHandle dialog, Handle menu)> Install = [](DialogHandle, Handle) { return false; };
    std::function<void(DialogHandle dialog, Handle menu)> Remove = [](DialogHandle, Handle) {};
};
DialogEditMenuServices& TheDialogEditMenuServices();

// --- Closing ---
void UnloadDialog(DialogHandle dialog);
void UnloadAndCloseWindow(DialogHandle dialog);
void CloseDialog(DialogHandle dialog, bool keepWindow);

// --- The list of open dialogs (newest first) ---
void RegisterDialog(DialogHandle dialog, DialogEventFilter filter);
void UnregisterDialog(DialogHandle dialog);
DialogHandle FindDialogByWindow(TbWindow* window);
DialogHandle DialogOfWindow(TbWindow* window);
DialogHandle FirstOpenDialog();
void SendIdleToDialogs();
void ShowDialog(DialogHandle dialog, bool show);
// Stores the window's place as the dialog's 'x001' (kinds 2 and 3).
void SaveDialogPosition(DialogHandle dialog, TbRect* rect);
void DialogWindowResized(DialogHandle dialog, int32_t unused1, int32_t unused2, bool flag);

// --- Updates, pages and events ---
DialogHandle BeginDialogUpdate(DialogHandle dialog);
void EndDialogUpdate(DialogHandle dialog);
void EndDialogUpdateNested(DialogHandle dialog);
void CallDialogOutside(DialogHandle dialog);
bool CommitDialogEntry(DialogHandle dialog, StringPtr name);
void SendDialogMenuCommand(DialogHandle dialog, int32_t command);
void ActivateDialog(DialogHandle dialog, bool active);
void RefreshDialogMenus(DialogHandle dialog);
int16_t GetDialogPage(DialogHandle dialog);
void GotoDialogPage(DialogHandle dialog, int16_t page);
void GotoDialogObject(DialogHandle dialog, const char* objectName);
void SetDialogTimer(DialogHandle dialog, int32_t period, uint32_t start);
int16_t WindowKindOf(const TbWindow* window);

// The forms layer's dialog provider: a scripted answer still comes first; else the
// named form of the program's resources runs here; a name with no form answers as
// the scripted provider does. File and folder requests go to the program's own
// choosers (forms/entry/FileChooser.h) where a person is at a real screen, else to the
// scripted provider, as colour, page set-up and alert requests always do.
// Without a screen, or on the headless one, forms answer as the script does (Cancel,
// and what they say goes to the error stream) unless a test plays the user there.
void InstallFormDialogProvider();
// The same run with the titles of the buttons "bOK" and "bCancel" replaced (an empty
// title leaves the form's own); `aborted`, when given, ends the loop as cancelled.
FormDialogAnswer RunFormWithTitles(const std::string& name, DialogVariables& variables, const std::string& acceptTitle,
                                   const std::string& cancelTitle, bool (*aborted)());
// The same run with the titles of any named objects replaced.
FormDialogAnswer RunFormWithObjectTitles(const std::string& name, DialogVariables& variables,
                                         const std::vector<std::pair<std::string, std::string>>& titles,
                                         bool (*aborted)());
// The window's place in a run by name, "top left bottom right" in screen coordinates
// under this key (no variable of any form): the form opens there when the key holds a
// place on the screen, else where it would open by itself; when the form closes,
// accepted or not, the key holds where its window was.
inline constexpr const char* kFormWindowRect = "\x01" "rect";
void PlaceFormWindow(DialogVariables& variables, const TbRect& place);
// False without the key, or for a text that is no non-empty rectangle.
bool FormWindowPlace(const DialogVariables& variables, TbRect* place);
// The text form of a run by name carried into a dialog context before its opening
// (values, switches, click columns, the form's areas), once it is open (lists, arrays,
// focus, object states, the page), and out of it after an accepted turn.
void LoadFormVariables(DialogHandle dialog, const std::string& name, const DialogVariables& variables);
void ShowFormVariables(DialogHandle dialog, const DialogVariables& variables);
void ReadFormVariables(DialogHandle dialog, DialogVariables& variables);
// A form-driven dialog runs open in its context: the forms layer's provider answers,
// somebody is at the screen, and no script step waits.
bool FormDialogsRunOpen();
void RunFormDialogsOnHeadlessScreen(bool on);
// The file and folder choosers on the headless screen, for a test that plays the user
// there (apart from the forms: a test answering forms may still script its files).
void RunFileChoosersOnHeadlessScreen(bool on);
// The routine every run of the named internal form gives its area (an empty routine
// removes it): a caller that runs the form by name through the dialog provider has no
// dialog handle of its own to set it on.
void SetFormAreaProc(const std::string& form, const std::string& area, DialogAreaRoutine routine);
// The routine every run of the named form calls when a switch is clicked or an entry
// left while its switches keep it open (an empty routine removes it): it gets the
// object's name and the values as they stand, and the object states it sets there
// ("<name>.enabled", "<name>.visible") show at once and stay for the next round.
using FormSwitchRoutine = std::function<void(const std::string& object, DialogVariables& variables)>;
void SetFormSwitchProc(const std::string& form, FormSwitchRoutine routine);
// The routine every run of the named form asks first about a menu command chosen while
// it runs (a menu of the bar, or a key typed with the command key; an empty routine
// removes it). It gets the command (menu * 65536 + item) and the name of the object
// that has the focus. Answered `toForm` false, the form does nothing with the command
// (the routine keeps it, for the program or for the caller); otherwise the form acts on
// it as always. With `endAt` set, the round then ends at that object, so that the
// caller acts on the command.
struct FormMenuAnswer {
    bool toForm = true;
    std::string endAt;
};
using FormMenuRoutine = std::function<FormMenuAnswer(int32_t command, const std::string& focused)>;
void SetFormMenuProc(const std::string& form, FormMenuRoutine routine);
// What the routine of the running dialog answers (toForm with no end for a dialog
// without one).
FormMenuAnswer AskFormMenuRoutine(DialogHandle dialog, int32_t command, const std::string& focused);
// The window kind (a code of the kind table, forms/windows/WindowKinds.h) every run of
// the named form gives its window (0 removes it). While the form runs, the kind's
// handler gets the window's events first: an event (1), its activation (3) and its
// leaving the front (6), its update (4). The handler shows the events it does not take
// to the open dialogs (HandleEventOutsideDialog); they then go on to the form as always.
// A round it ends (an object named to end at, a close) ends there.
void SetFormWindowKind(const std::string& form, OSType kind);
OSType FormWindowKind(const std::string& form);
void RemoveFormDialogProvider();

// The tool bar's window when the tool bar is of its windowed kind (2), else null.
class ToolBar7Q;
TbWindow* ToolBarWindow(const ToolBar7Q* toolBar);
