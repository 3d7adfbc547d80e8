// The dialog provider in use, the scripted provider with its one script queue, and
// the pending-path route.
#include "host/DialogProvider.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace {

// Null stands for the scripted provider. The object is not owned, so whoever installs one must
// install another, or null, before destroying it: every Host call goes through this pointer.
DialogProvider* gInstalled = nullptr;
bool gEcho = true;
int32_t gEchoCount = 0;
DialogTextConverter gEchoConverter;
DialogLogSink gSink;
PendingPathRoute gRoute;

// The route answers file and folder dialogs; a save dialog's path need not exist.
bool TryRoute(DialogKind kind, std::string& path)
{
    // An unset std::function throws when called, so the test comes first.
    if (!gRoute)
        return false;
    // Cleared so that a route which answers true without setting a path is caught by the empty
    // test and the dialog goes on to the provider.
    path.clear();
    if (!gRoute(kind, path) || path.empty())
        return false;
    DialogLog(std::string(DialogKindName(kind)) + " dialog: pending path " + path);
    return true;
}

// One line: line breaks become spaces, runs of blanks one blank.
std::string OneLine(const std::string& text)
{
    // Example: " a\r\n\tb " gives "a b". The leading blank is dropped while the line is empty, the
    // \r adds one space, and the \n and \t find that space already at the end.
    std::string line;
    for (char c : text) {
        const bool blank = c == '\r' || c == '\n' || c == '\t' || c == ' ';
        if (blank) {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// The converter sees the raw text; its callers fold the result with OneLine afterwards, so line
// breaks are looked for in the converted text.
std::string Converted(const std::string& text) { return gEchoConverter ? gEchoConverter(text) : text; }

void Echo(const std::string& line)
{
    // An empty line is neither printed nor counted, so the count rises only when the user was told
    // something.
    if (!gEcho || line.empty())
        return;
    std::fprintf(stderr, "7q: %s\n", line.c_str());
    std::fflush(stderr);
    ++gEchoCount;
}

// The digit of a message variable's name ("mess3", "Mess3"); -1 for any other name.
int MessageIndex(const std::string& name)
{
    // Five characters leave room for one digit, which keeps the index within the ten slots of
    // DialogEchoLine: "Mess3" gives 3, "mess10" gives -1.
    if (name.size() != 5)
        return -1;
    // The cast matters: tolower and isdigit are undefined for the negative values a plain char can
    // hold.
    for (size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != "mess"[i])
            return -1;
    return std::isdigit(static_cast<unsigned char>(name[4])) ? name[4] - '0' : -1;
}

} // namespace

void DialogSetEchoConverter(DialogTextConverter convert) { gEchoConverter = std::move(convert); }

bool DialogSetEcho(bool on)
{
    const bool previous = gEcho;
    gEcho = on;
    return previous;
}

int32_t DialogEchoCount() { return gEchoCount; }

std::string DialogEchoLine(const AlertRequest& request) { return OneLine(Converted(request.text)); }

// The form's name has no influence on the line. Example: mess0 "Disk\nfull" with context "error 5"
// gives "Disk full (error 5)".
std::string DialogEchoLine(const std::string&, const DialogVariables& variables)
{
    // The map sorts capitals first, so "Mess2" comes before "mess0"; the slots put the texts back
    // in digit order. With both "Mess1" and "mess1" filled, the later key, "mess1", wins.
    std::string texts[10];
    for (const auto& [name, value] : variables) {
        const int index = MessageIndex(name);
        if (index >= 0 && !value.empty())
            texts[index] = value;
    }
    std::string line;
    for (const std::string& text : texts) {
        // A text of nothing but blanks shrinks to nothing here and adds no separator.
        const std::string part = OneLine(Converted(text));
        if (part.empty())
            continue;
        if (!line.empty())
            line += ' ';
        line += part;
    }
    // Unlike the message names, this name is matched in its exact case. A context without any
    // message text prints nothing.
    const auto context = variables.find("context");
    if (!line.empty() && context != variables.end() && !context->second.empty())
        line += " (" + OneLine(Converted(context->second)) + ")";
    return line;
}

const char* DialogKindName(DialogKind kind)
{
    // With no default label a compiler can warn when a new kind lacks a name; a value outside the
    // enumerators falls through to "unknown".
    switch (kind) {
    case DialogKind::OpenFile: return "open file";
    case DialogKind::SaveFile: return "save file";
    case DialogKind::Folder: return "folder";
    case DialogKind::Color: return "colour";
    case DialogKind::PageSetup: return "page set-up";
    case DialogKind::Alert: return "alert";
    case DialogKind::Form: return "form";
    }
    return "unknown";
}

// An empty list is allowed: RunFile then answers as not confirmed.
DialogScriptStep DialogScriptStep::Open(std::vector<std::string> paths, int32_t entry)
{
    DialogScriptStep s;
    s.kind = DialogKind::OpenFile;
    s.paths = std::move(paths);
    s.selectedEntry = entry;
    return s;
}

DialogScriptStep DialogScriptStep::Save(std::string path, int32_t entry)
{
    DialogScriptStep s;
    s.kind = DialogKind::SaveFile;
    s.paths.push_back(std::move(path));
    s.selectedEntry = entry;
    return s;
}

// The kind must be that of the file dialog expected, since Take compares it before RunFile looks
// at the button.
DialogScriptStep DialogScriptStep::PressButton(DialogKind fileKind)
{
    DialogScriptStep s;
    s.kind = fileKind;
    s.pressButton = true;
    return s;
}

DialogScriptStep DialogScriptStep::Folder(std::string path)
{
    DialogScriptStep s;
    s.kind = DialogKind::Folder;
    s.paths.push_back(std::move(path));
    return s;
}

DialogScriptStep DialogScriptStep::Color(uint32_t color)
{
    DialogScriptStep s;
    s.kind = DialogKind::Color;
    s.color = color;
    return s;
}

DialogScriptStep DialogScriptStep::Setup(const PageSetup& setup)
{
    DialogScriptStep s;
    s.kind = DialogKind::PageSetup;
    s.setup = setup;
    return s;
}

DialogScriptStep DialogScriptStep::Alert(int32_t item)
{
    DialogScriptStep s;
    s.kind = DialogKind::Alert;
    s.item = item;
    return s;
}

DialogScriptStep DialogScriptStep::Form(std::string name, DialogVariables variables, std::string button)
{
    DialogScriptStep s;
    s.kind = DialogKind::Form;
    s.formName = std::move(name);
    s.variables = std::move(variables);
    s.button = std::move(button);
    return s;
}

// A cancelled form step leaves the form name empty, so it cancels whatever form comes next.
DialogScriptStep DialogScriptStep::Cancel(DialogKind kind)
{
    DialogScriptStep s;
    s.kind = kind;
    s.confirm = false;
    return s;
}

void ScriptedDialogProvider::Push(DialogScriptStep step) { fSteps.push_back(std::move(step)); }

// The echo setting, the log sink and the installed provider are globals and stay as they are.
// fCurrent stays too; the next step taken overwrites it.
void ScriptedDialogProvider::Reset()
{
    fSteps.clear();
    // Must go back together with the queue: Pending subtracts it from the size, and a position
    // left above 0 would wrap round to a huge count.
    fNext = 0;
    fLog.clear();
    fLastFile = { };
    fLastFolder = { };
    fLastColor = { };
    fLastAlert = { };
    fLastForm.clear();
    fLastFormVariables.clear();
    fFormRounds.clear();
    fDialogsRun = 0;
}

// The line is kept even without a sink. Other providers reach the same sink through DialogLog,
// which records nothing here.
void ScriptedDialogProvider::Note(const std::string& line)
{
    fLog.push_back(line);
    if (gSink)
        gSink(line);
}

// Takes one step off the queue whether or not it fits. The pointer returned is to fCurrent and
// holds until the next call, so the Run methods copy what they need from it.
const DialogScriptStep* ScriptedDialogProvider::Take(DialogKind kind, const std::string& what)
{
    ++fDialogsRun;
    const std::string head = std::string(DialogKindName(kind)) + " dialog" + (what.empty() ? "" : " " + what);
    if (fNext >= fSteps.size()) {
        Note(head + ": no scripted answer, Cancel");
        return nullptr;
    }
    // Moved out of the queue because the queue may be emptied just below, which would leave a
    // pointer into it dangling.
    fCurrent = std::move(fSteps[fNext++]);
    // With three steps the position goes 1, 2, 3; at 3 the used steps are released and both
    // numbers return to 0, so a long run of Push and Take does not pile up spent steps.
    if (fNext == fSteps.size()) {
        fSteps.clear();
        fNext = 0;
    }
    // The unfitting step is already gone, so the next dialog is compared with the step after it.
    if (fCurrent.kind != kind) {
        Note(head + ": the script expected a " + DialogKindName(fCurrent.kind) + " dialog, Cancel");
        return nullptr;
    }
    if (kind == DialogKind::Form && !fCurrent.formName.empty() && fCurrent.formName != what) {
        Note(head + ": the script expected the form " + fCurrent.formName + ", Cancel");
        return nullptr;
    }
    if (!fCurrent.confirm) {
        Note(head + ": scripted Cancel");
        return nullptr;
    }
    Note(head + ": scripted answer");
    return &fCurrent;
}

FileDialogAnswer ScriptedDialogProvider::RunFile(const FileDialogRequest& request)
{
    // Recorded before the step is taken, so the request can be read back even when the dialog was
    // answered Cancel.
    fLastFile = request;
    FileDialogAnswer answer;
    const DialogScriptStep* step = Take(request.kind, request.title);
    if (step == nullptr)
        return answer;
    if (step->pressButton) {
        // The extra button closes the dialog as cancelled; it only exists when asked for.
        answer.buttonPressed = !request.buttonText.empty();
        return answer;
    }
    answer.paths = step->paths;
    // A dialog for one file keeps the first path of the step: { a, b } becomes { a }.
    if (!request.multipleSelection && answer.paths.size() > 1)
        answer.paths.resize(1);
    // A step without paths counts as a cancelled dialog.
    answer.confirmed = !answer.paths.empty();
    answer.selectedEntry = step->selectedEntry;
    return answer;
}

FolderDialogAnswer ScriptedDialogProvider::RunFolder(const FolderDialogRequest& request)
{
    fLastFolder = request;
    FolderDialogAnswer answer;
    const DialogScriptStep* step = Take(DialogKind::Folder, request.title);
    if (step == nullptr || step->paths.empty())
        return answer;
    answer.confirmed = true;
    answer.path = step->paths.front();
    return answer;
}

ColorDialogAnswer ScriptedDialogProvider::RunColor(const ColorDialogRequest& request)
{
    fLastColor = request;
    ColorDialogAnswer answer;
    // The answer starts from the request, so a Cancel hands back the caller's own colours. The
    // custom colours come back unchanged in either case.
    answer.color = request.color;
    answer.customColors = request.customColors;
    const DialogScriptStep* step = Take(DialogKind::Color, "");
    if (step == nullptr)
        return answer;
    answer.confirmed = true;
    answer.color = step->color;
    return answer;
}

PageSetupDialogAnswer ScriptedDialogProvider::RunPageSetup(const PageSetup& setup)
{
    PageSetupDialogAnswer answer;
    // As with colours, a Cancel returns the set-up the caller passed in.
    answer.setup = setup;
    const DialogScriptStep* step = Take(DialogKind::PageSetup, "");
    if (step == nullptr)
        return answer;
    answer.confirmed = true;
    answer.setup = step->setup;
    return answer;
}

AlertAnswer ScriptedDialogProvider::RunAlert(const AlertRequest& request)
{
    fLastAlert = request;
    // Echoed before the script is asked, so the text reaches the error stream even when no answer
    // is queued.
    Echo(DialogEchoLine(request));
    AlertAnswer answer;
    answer.item = request.cancelItem;
    const DialogScriptStep* step = Take(DialogKind::Alert, std::to_string(request.dialogId));
    if (step == nullptr)
        return answer;
    answer.cancelled = false;
    answer.item = step->item;
    return answer;
}

FormDialogAnswer ScriptedDialogProvider::RunForm(const std::string& name, DialogVariables& variables)
{
    fLastForm = name;
    fLastFormVariables = variables;
    // A headless run that goes on for long keeps only its latest rounds.
    if (fFormRounds.size() >= 256)
        fFormRounds.erase(fFormRounds.begin());
    fFormRounds.push_back(variables);
    Echo(DialogEchoLine(name, variables));
    FormDialogAnswer answer;
    const DialogScriptStep* step = Take(DialogKind::Form, name);
    if (step == nullptr)
        return answer;
    // The step's values are laid over the caller's: keys the step does not name keep their values,
    // and new keys are added. This comes after the last way out for Cancel, so a cancelled form
    // leaves the variables alone.
    for (const auto& [key, value] : step->variables)
        variables[key] = value;
    answer.accepted = true;
    answer.button = step->button;
    return answer;
}

ScriptedDialogProvider& DialogScript()
{
    // Built on the first call, so code that runs during static initialisation can already queue
    // steps.
    static ScriptedDialogProvider provider;
    return provider;
}

DialogProvider& DialogProviderInUse()
{
    if (gInstalled != nullptr)
        return *gInstalled;
    return DialogScript();
}

// The address is compared because other scripted providers may exist; those answer false even with
// an empty queue.
bool ScriptedDialogProvider::Unattended() const { return this == &DialogScript() && Pending() == 0; }

DialogProvider* DialogProviderInstall(DialogProvider* provider)
{
    DialogProvider* previous = gInstalled;
    gInstalled = provider;
    return previous;
}

void DialogSetLogSink(DialogLogSink sink) { gSink = std::move(sink); }

void DialogLog(const std::string& line)
{
    if (gSink)
        gSink(line);
}

PendingPathRoute DialogSetPendingPathRoute(PendingPathRoute route)
{
    // A moved-from std::function has no specified content, so the new route has to be assigned
    // straight afterwards.
    PendingPathRoute previous = std::move(gRoute);
    gRoute = std::move(route);
    return previous;
}

// When the route answers, the provider is not asked at all: no step is used, no request is
// recorded, and selectedEntry stays 0, not known.
FileDialogAnswer HostRunFileDialog(const FileDialogRequest& request)
{
    std::string path;
    if (TryRoute(request.kind, path)) {
        FileDialogAnswer answer;
        answer.confirmed = true;
        answer.paths.push_back(path);
        return answer;
    }
    return DialogProviderInUse().RunFile(request);
}

FolderDialogAnswer HostRunFolderDialog(const FolderDialogRequest& request)
{
    std::string path;
    if (TryRoute(DialogKind::Folder, path)) {
        FolderDialogAnswer answer;
        answer.confirmed = true;
        answer.path = path;
        return answer;
    }
    return DialogProviderInUse().RunFolder(request);
}

ColorDialogAnswer HostRunColorDialog(const ColorDialogRequest& request)
{
    return DialogProviderInUse().RunColor(request);
}

PageSetupDialogAnswer HostRunPageSetupDialog(const PageSetup& setup)
{
    return DialogProviderInUse().RunPageSetup(setup);
}

AlertAnswer HostRunAlert(const AlertRequest& request) { return DialogProviderInUse().RunAlert(request); }

FormDialogAnswer RunFormDialog(const std::string& name, DialogVariables& variables)
{
    return DialogProviderInUse().RunForm(name, variables);
}

// The high half of each byte comes first, so 0x3F becomes "3F". A size of 0 gives the empty text
// and reads no byte.
std::string FormPictureText(const uint8_t* bytes, size_t size)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Takes digits in either case. After a failure the vector is empty, with no part of the picture
// left in it; an empty text succeeds with no bytes.
bool FormPictureBytes(const std::string& text, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (text.size() % 2 != 0)
        return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) {
            bytes.clear();
            return false;
        }
        // "3F" gives 3 << 4 | 15, which is 63.
        bytes.push_back(uint8_t(high << 4 | low));
    }
    return true;
}
