// The dialogs the program puts to the user: the common file, folder, colour and page
// set-up dialogs, alerts, and internal dialog forms run by name with their variables.
// Every one goes through the installed DialogProvider. Until the window layer installs
// its on-screen provider (and always in tests and headless runs) the scripted provider
// answers them from its one script queue: each dialog takes the next step; with the
// queue empty the dialog answers Cancel and the log says so.
//
// File and folder dialogs first try the pending-path route, when one is set: a path
// that a caller already holds (a command given a file name) answers the dialog without
// showing one.
//
// Paths are absolute POSIX paths in UTF-8. Colours are 0x00BBGGRR.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

enum class DialogKind : int {
    OpenFile,
    SaveFile,
    Folder,
    Color,
    PageSetup,
    Alert,
    Form,
};

// "open file", "save file", "folder", "colour", "page set-up", "alert", "form".
const char* DialogKindName(DialogKind kind);

struct FileDialogRequest {
    DialogKind kind = DialogKind::OpenFile; // OpenFile or SaveFile
    std::string title;                      // empty: the dialog's own
    // The file-type list: for each entry its name, a zero byte, its patterns
    // ("*.TXT;*.TEXT"), a zero byte; a final zero byte ends the list.
    std::string filterText;
    int32_t defaultEntry = 1;               // from 1
    std::string initialFolder;              // empty: the provider's choice
    std::string proposedName;               // the name field's first text
    bool multipleSelection = false;
    bool resolveShortcuts = true;
    std::string buttonText;                 // the extra push button; empty: none
    intptr_t ownerWindow = 0;               // the native window the dialog belongs to; 0 none
};

struct FileDialogAnswer {
    bool confirmed = false;
    std::vector<std::string> paths;         // the chosen files, the first one first
    int32_t selectedEntry = 0;              // from 1; 0 when not known
    bool buttonPressed = false;             // the extra button closed the dialog (not confirmed)
};

struct FolderDialogRequest {
    std::string title;
    std::string initialFolder;
    intptr_t ownerWindow = 0;
};

struct FolderDialogAnswer {
    bool confirmed = false;
    std::string path;
};

struct ColorDialogRequest {
    uint32_t color = 0;
    std::array<uint32_t, 16> customColors { };
};

struct ColorDialogAnswer {
    bool confirmed = false;
    uint32_t color = 0;
    std::array<uint32_t, 16> customColors { };
};

// Paper and margins in thousandths of an inch.
struct PageSetup {
    int32_t paperWidth = 8500;
    int32_t paperHeight = 11000;
    int32_t marginLeft = 1000, marginTop = 1000, marginRight = 1000, marginBottom = 1000;
    bool landscape = false;
};

struct PageSetupDialogAnswer {
    bool confirmed = false;
    PageSetup setup;
};

struct AlertRequest {
    int32_t dialogId = 0;                   // the alert's resource id (for scripts and the log)
    std::string text;
    std::vector<std::string> buttons;       // item 1 first
    int32_t defaultItem = 1;
    int32_t cancelItem = 0;                 // the item Cancel answers; 0 when none
};

struct AlertAnswer {
    bool cancelled = true;
    int32_t item = 0;
};

// The variables of an internal dialog form, by name: the values shown, and on
// acceptance the values entered.
using DialogVariables = std::map<std::string, std::string>;

struct FormDialogAnswer {
    bool accepted = false;
    std::string button;                     // the button that closed the form; empty for Cancel
};

// A form's round ends at every button-like object, and the caller that runs rounds
// acts on each (the radio button or check box clicked, say). A caller that takes the
// answer as final marks its variables with this key: the form then goes on past a
// radio button or a check box, which only switch, and ends at its other buttons. The
// key is no variable of any form (a name never starts with a control character).
inline constexpr const char* kFormSwitchesKeepItOpen = "\x01" "switches";
inline void KeepFormOpenOnSwitches(DialogVariables& variables) { variables[kFormSwitchesKeepItOpen] = "1"; }
// The object that takes the keys when the form opens (else the first in entry order);
// a key of the same kind.
inline constexpr const char* kFormFocusObject = "\x01" "focus";
inline void FocusFormObject(DialogVariables& variables, const std::string& object)
{
    variables[kFormFocusObject] = object;
}
// The keys above are no variables of the form.
inline bool IsFormRunKey(const std::string& name) { return !name.empty() && name[0] == '\x01'; }
// An object's state for a round: "<name>.enabled" "0" shows the object dimmed and
// refuses its presses, "<name>.visible" "0" hides it; "1" (or no key) is the form's
// own state. The name is the object's variable or object name. Neither key is a
// variable of the form, and neither comes back changed.
inline constexpr const char* kFormEnabledSuffix = ".enabled";
inline constexpr const char* kFormVisibleSuffix = ".visible";
inline void EnableFormObject(DialogVariables& variables, const std::string& object, bool on)
{
    variables[object + kFormEnabledSuffix] = on ? "1" : "0";
}
inline void ShowFormObject(DialogVariables& variables, const std::string& object, bool on)
{
    variables[object + kFormVisibleSuffix] = on ? "1" : "0";
}
// The object a state key names ("" when the key is none).
inline std::string FormStateKeyObject(const std::string& name, const char* suffix)
{
    const std::string tail(suffix);
    if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return std::string();
    return name.substr(0, name.size() - tail.size());
}
// "<column>.click" "1": a click in that list column ends the round with the list's
// name, as a new choice does (a column of icons that act, say).
inline constexpr const char* kFormClickSuffix = ".click";
// "<column>.icons" "1": the column's rows are numbers of colour icons, shown as the icons.
inline constexpr const char* kFormIconsSuffix = ".icons";
// "<name>.choices": the choices of a combo box (joined as arrays are), "<name>" the text
// it holds; the text comes back as typed or chosen, the choices as given.
inline constexpr const char* kFormChoicesSuffix = ".choices";
// "<name>.list" "1": "<name>" is the reference of a list (forms/lists) that the
// hierarchical list object of that variable shows.
inline constexpr const char* kFormListSuffix = ".list";
// "<name>.picture": the picture "<name>" shows, its bytes as hexadecimal digits (two a
// byte); "<name>" is then a picture variable. Empty: no picture.
inline constexpr const char* kFormPictureSuffix = ".picture";
inline bool IsFormStateKey(const std::string& name)
{
    return !FormStateKeyObject(name, kFormEnabledSuffix).empty() || !FormStateKeyObject(name, kFormVisibleSuffix).empty()
        || !FormStateKeyObject(name, kFormClickSuffix).empty() || !FormStateKeyObject(name, kFormIconsSuffix).empty()
        || !FormStateKeyObject(name, kFormChoicesSuffix).empty() || !FormStateKeyObject(name, kFormListSuffix).empty()
        || !FormStateKeyObject(name, kFormPictureSuffix).empty();
}
// The bytes as the picture key holds them, and back (false for a text that is none).
std::string FormPictureText(const uint8_t* bytes, size_t size);
bool FormPictureBytes(const std::string& text, std::vector<uint8_t>& bytes);
// Set on acceptance when a list ended the round: the column clicked (its variable
// name) and "1" in the second when it was a double click.
inline constexpr const char* kFormClickedColumn = "\x01" "column";
inline constexpr const char* kFormDoubleClicked = "\x01" "double";
// Set on acceptance when a drop ended the round (the round's object is the one dropped
// on): the name of the object the drag came from.
inline constexpr const char* kFormDropSource = "\x01" "dropsource";

class DialogProvider {
public:
    DialogProvider() = default;
    DialogProvider(const DialogProvider&) = delete;
    DialogProvider& operator=(const DialogProvider&) = delete;
    virtual ~DialogProvider() = default;

    virtual FileDialogAnswer RunFile(const FileDialogRequest& request) = 0;
    virtual FolderDialogAnswer RunFolder(const FolderDialogRequest& request) = 0;
    virtual ColorDialogAnswer RunColor(const ColorDialogRequest& request) = 0;
    virtual PageSetupDialogAnswer RunPageSetup(const PageSetup& setup) = 0;
    virtual AlertAnswer RunAlert(const AlertRequest& request) = 0;
    // Variables are changed only when the form is accepted.
    virtual FormDialogAnswer RunForm(const std::string& name, DialogVariables& variables) = 0;
    // Nobody is there to answer: a dialog would only be answered Cancel.
    virtual bool Unattended() const { return false; }
};

// One scripted answer. Build it with the named makers.
struct DialogScriptStep {
    DialogKind kind = DialogKind::OpenFile;
    bool confirm = true;                    // false: the user cancels
    std::vector<std::string> paths;         // file dialogs; a folder dialog takes the first
    int32_t selectedEntry = 0;              // file dialogs: the type entry chosen; 0 the default
    bool pressButton = false;               // file dialogs: the extra button
    uint32_t color = 0;
    PageSetup setup;
    int32_t item = 1;                       // alerts
    std::string formName;                   // forms: the name expected; empty accepts any
    DialogVariables variables;              // forms: the values entered
    std::string button = "OK";              // forms

    static DialogScriptStep Open(std::vector<std::string> paths, int32_t entry = 0);
    static DialogScriptStep Save(std::string path, int32_t entry = 0);
    static DialogScriptStep PressButton(DialogKind fileKind);
    static DialogScriptStep Folder(std::string path);
    static DialogScriptStep Color(uint32_t color);
    static DialogScriptStep Setup(const PageSetup& setup);
    static DialogScriptStep Alert(int32_t item);
    static DialogScriptStep Form(std::string name, DialogVariables variables, std::string button = "OK");
    static DialogScriptStep Cancel(DialogKind kind);
};

// The provider of tests and headless runs. A step of another kind than the dialog
// asked for is taken off the queue and answered Cancel, with a line in the log, so
// that a script that went wrong shows where.
class ScriptedDialogProvider : public DialogProvider {
public:
    void Push(DialogScriptStep step);
    // Empties the queue, the log and the recorded requests.
    void Reset();
    // The steps not yet taken.
    size_t Pending() const { return fSteps.size() - fNext; }
    const std::vector<std::string>& Log() const { return fLog; }
    // The requests as the dialogs received them, the last of each kind.
    const FileDialogRequest& LastFileRequest() const { return fLastFile; }
    const FolderDialogRequest& LastFolderRequest() const { return fLastFolder; }
    const ColorDialogRequest& LastColorRequest() const { return fLastColor; }
    const AlertRequest& LastAlertRequest() const { return fLastAlert; }
    const std::string& LastFormName() const { return fLastForm; }
    // The variables the last form was shown with.
    const DialogVariables& LastFormVariables() const { return fLastFormVariables; }
    // The variables of the forms shown since the last Reset, in order (the latest 256).
    const std::vector<DialogVariables>& FormRounds() const { return fFormRounds; }
    int32_t DialogsRun() const { return fDialogsRun; }

    FileDialogAnswer RunFile(const FileDialogRequest& request) override;
    FolderDialogAnswer RunFolder(const FolderDialogRequest& request) override;
    ColorDialogAnswer RunColor(const ColorDialogRequest& request) override;
    PageSetupDialogAnswer RunPageSetup(const PageSetup& setup) override;
    AlertAnswer RunAlert(const AlertRequest& request) override;
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& variables) override;
    // The process's own script with no step left.
    bool Unattended() const override;

private:
    // The next step when it is of `kind` and confirms; null (with the log line) for
    // Cancel.
    const DialogScriptStep* Take(DialogKind kind, const std::string& what);
    void Note(const std::string& line);

    std::vector<DialogScriptStep> fSteps;
    size_t fNext = 0;
    DialogScriptStep fCurrent;
    std::vector<std::string> fLog;
    FileDialogRequest fLastFile;
    FolderDialogRequest fLastFolder;
    ColorDialogRequest fLastColor;
    AlertRequest fLastAlert;
    std::string fLastForm;
    DialogVariables fLastFormVariables;
    std::vector<DialogVariables> fFormRounds;
    int32_t fDialogsRun = 0;
};

// The one scripted provider of the process.
ScriptedDialogProvider& DialogScript();
// The provider in use: the installed one, else the scripted one.
DialogProvider& DialogProviderInUse();
// Installs the on-screen provider (not owned); null puts the scripted one back.
// Returns the previous one (null for the scripted one).
DialogProvider* DialogProviderInstall(DialogProvider* provider);

// Headless, what a dialog tells the user also goes to the error stream, one line a
// dialog: an alert's text, and a form's message variables ("mess0" to "mess9", any
// case, in order) followed by its "context" variable (what only this line shows: the
// error number, the method, the line). The converter turns the dialogs' text into
// UTF-8; without one, the text goes out as it is.
using DialogTextConverter = std::function<std::string(const std::string& text)>;
void DialogSetEchoConverter(DialogTextConverter convert);
// On by default; returns the previous setting.
bool DialogSetEcho(bool on);
// How many lines the echo printed so far (a caller tells whether the user was told).
int32_t DialogEchoCount();
// The line the echo prints for an alert or a form ("" when the form tells nothing).
std::string DialogEchoLine(const AlertRequest& request);
std::string DialogEchoLine(const std::string& formName, const DialogVariables& variables);

// Every line of every provider's log also goes here when set (the debug log).
using DialogLogSink = std::function<void(const std::string& line)>;
void DialogSetLogSink(DialogLogSink sink);
// Lines an on-screen provider wants in the same log.
void DialogLog(const std::string& line);

// The pending-path route: given the dialog's kind, answers true with the path to take
// when it holds one. It is tried before any file or folder dialog.
using PendingPathRoute = std::function<bool(DialogKind kind, std::string& path)>;
// Returns the previous route; an empty route removes it.
PendingPathRoute DialogSetPendingPathRoute(PendingPathRoute route);

// The calls the program makes: the route first (file and folder dialogs), then the
// provider in use.
FileDialogAnswer HostRunFileDialog(const FileDialogRequest& request);
FolderDialogAnswer HostRunFolderDialog(const FolderDialogRequest& request);
ColorDialogAnswer HostRunColorDialog(const ColorDialogRequest& request);
PageSetupDialogAnswer HostRunPageSetupDialog(const PageSetup& setup);
AlertAnswer HostRunAlert(const AlertRequest& request);
// An internal dialog form run by name; the variables come back changed only when the
// form was accepted.
FormDialogAnswer RunFormDialog(const std::string& name, DialogVariables& variables);
