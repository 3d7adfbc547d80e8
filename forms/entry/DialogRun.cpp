/*
 * Opens, runs and closes form dialogs, and answers the forms layer's requests for dialogs through
 * a provider built on them. Opening finds the form resource, loads it under the dialog's own
 * variable table, makes the window and sends the load event. The modal loop then feeds events to
 * the dialog until one names an ending object, cancels or resizes the window; closing sends the
 * close event and frees the handle. Dialogs registered with an event filter form a linked list,
 * through which events outside the running dialog reach them. The string-map layer at the end
 * loads variables before opening, shows lists and states after it, and reads the answers back
 * before closing.
 */
#include "forms/entry/DialogRun.h"

#include "forms/windows/ToolBar.h"
#include "forms/windows/WindowKinds.h"

#include "framework/windows/WindowsStart.h"

#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "support/dialogs/AlertDialogs.h"
#include "forms/entry/DialogLists.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/EntryDispatcher.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/FileChooser.h"
#include "forms/lists/MenuCommands.h"
#include "forms/lists/ProcessMenuBars.h"
#include "forms/runtime/FormRecords.h"
#include "forms/services/EntryServices.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObjectRef.h"
#include "forms/runtime/VFormWindow.h"
#include "framework/text/TextCompare.h"
#include "host/DialogProvider.h"
#include "host/Display.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "support/resources/FormResources.h"
#include "toolbox/Events.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

constexpr ResType kDialogFormType = MakeOSType('F', 'O', '7', 'Q');
constexpr ResType kDialogCodeType = MakeOSType('C', 'C', '7', 'Q');
constexpr ResType kDialogFontsType = MakeOSType('S', 't', 'y', 'l');
constexpr int16_t kDialogFontsId = 804;

// Head of a doubly linked list threaded through the dialogs themselves, the newest registration
// first. A dialog must be out of it before its handle is freed, or the next walk follows a dead
// pointer.
DialogHandle gOpenDialogs = nullptr;
// Copied when a loop ends, so after nested loops it holds the event of the one that finished last.
TbEventRecord gLastLoopEvent {};

// Makes a Pascal string, whose length sits in one byte, so the limit must not exceed 255. A name
// of 40 characters with limit 31 gives length byte 31 and the first 31 characters.
PStringBuffer CutName(const char* name, size_t limit = 255)
{
    PStringBuffer out;
    if (!name)
        return out;
    const size_t n = strnlen(name, limit);
    out.s[0] = uint8_t(n);
    std::memcpy(out.s + 1, name, n);
    return out;
}

bool WebServed() { return CurrentEntryProcess().webServed != 0; }

// Null is an ordinary answer here: a dialog served to a browser, or one whose window was taken
// away, still has a context but no window. Callers test for it before setting a port.
TbWindow* WindowOf(DialogHandle dialog)
{
    return dialog && dialog->context ? dialog->context->GetToolboxWindow() : nullptr;
}

// Expects a dialog with a context and enters no dialog scope. It suits callers that have already
// set up the dialog's variables, as opening and unloading do; others go through DispatchInScope.
void Dispatch(DialogHandle dialog, uint16_t kind, uint32_t message = 0)
{
    TbEventRecord event {};
    event.what = kind;
    event.message = message;
    event.when = TbTicksGet();
    DispatchEntryEvent(*dialog->context, event);
}

// An entry event of the system's own kinds, inside the dialog scope.
void DispatchInScope(DialogHandle dialog, uint16_t kind, uint32_t message = 0)
{
    if (!dialog || !dialog->context)
        return;
    DialogScope scope(dialog);
    Dispatch(dialog, kind, message);
}

// The test before events are sent from outside: a dialog marked closed still has its record and
// may have its context, but must get no more events.
bool Open(DialogHandle dialog) { return dialog && dialog->context && !dialog->closed; }

}  // namespace

VFormWindow* MakeStandardDialogWindow(const DialogWindowRequest& request)
{
    // The window kinds 1 to 7 a dialog may ask for: their close, size and zoom boxes
    // (5, the plain movable dialog, is what a dialog gets unless it chooses).
    struct Boxes {
        bool grow, zoom, close;
    };
    // Each row is grow, zoom, close, and the row number is the window type. Type 4 gives grow and
    // close without zoom, type 6 gives all three; a type outside 1 to 7 falls back to row 0, which
    // has none.
    static constexpr Boxes kBoxes[8] = {{false, false, false}, {false, false, false}, {false, false, true},
                                        {true, false, false},  {true, false, true},   {false, false, false},
                                        {true, true, true},    {false, false, true}};
    const Boxes boxes = request.windowType >= 1 && request.windowType <= 7 ? kBoxes[request.windowType] : kBoxes[0];
    auto* window = new VFormWindow(nullptr, 5, boxes.grow, boxes.zoom, boxes.close);
    const int16_t width = int16_t(request.bounds.right - request.bounds.left);
    const int16_t height = int16_t(request.bounds.bottom - request.bounds.top);
    window->SetSize(width, height, 0);
    window->SetPosition(request.bounds.left, request.bounds.top, 0);
    // SetPosition may leave the content somewhere other than the place asked for, so the
    // difference is measured and the window moved by it. Asked for left 100 and found at 104, dh
    // is -4 and the move ends at 100.
    if (TbWindow* w = window->GetToolboxWindow()) {
        // The content goes exactly where it was asked for.
        const int16_t dh = int16_t(request.bounds.left - w->bounds.left);
        const int16_t dv = int16_t(request.bounds.top - w->bounds.top);
        if (dh != 0 || dv != 0)
            TbWindowMove(w, int16_t(w->bounds.left + dh), int16_t(w->bounds.top + dv), false);
        TbWindowSetTitle(w, request.title);
    }
    return window;
}

namespace {

// Kept inside a function so that the maker exists at its first use, whatever the order in which
// other static objects are built.
DialogWindowMaker& WindowMaker()
{
    static DialogWindowMaker maker = MakeStandardDialogWindow;
    return maker;
}

// The extent of the objects of a page chain.
void ChainExtent(Handle first, int16_t* right, int16_t* bottom)
{
    // The guard bounds the walk at 100000 records, so a chain that loops back on itself cannot
    // hang the measuring.
    int guard = 0;
    for (Handle h = first; h && guard < 100000; h = formrec::Next(h), ++guard) {
        const TbRect r = formrec::Rect(h);
        *right = std::max(*right, r.right);
        *bottom = std::max(*bottom, r.bottom);
    }
}

// Null, zero-sized and inverted rectangles all count as empty, so one test covers a place that was
// not given and a place that was given wrongly.
bool EmptyRect(const TbRect* r) { return !r || r->bottom <= r->top || r->right <= r->left; }

}  // namespace

// The dialog is kept as an untyped pointer in the context; a context that belongs to no dialog has
// no dialog variables and answers null.
V7QVariables* saisierec::DialogVariables() const
{
    auto* dialog = static_cast<DialogRecord*>(dialog_);
    return dialog ? dialog->variables : nullptr;
}

// --- Opening ---

DialogHandle OpenDialog(const char* formName, const TbRect* rect, int16_t kind, int16_t windowType, bool windowFlag,
                        DialogHandle dialog, bool keepHidden)
{
    PStringBuffer name = CutName(formName);
    return OpenDialogResource(formName, name.s, rect, kind, windowType, windowFlag, dialog, keepHidden);
}

// Turns the form's name into its number and looks for a code resource of the same number. The
// first parameter is not used; the Pascal name decides, and an empty or unknown one gives null
// before any state is changed.
DialogHandle OpenDialogResource(const char*, ConstStringPtr pascalName, const TbRect* rect, int16_t kind,
                                int16_t windowType, bool windowFlag, DialogHandle dialog, bool keepHidden)
{
    if (!pascalName || pascalName[0] == 0)
        return nullptr;
    Handle form = TbResourceGetByName(kDialogFormType, pascalName);
    if (!form)
        return nullptr;
    int16_t formId = 0;
    ResType type = 0;
    Str255 ignored;
    TbResourceGetInfo(form, &formId, &type, ignored);
    const int16_t home = TbResourceHomeFile(form);
    const int16_t saved = TbResFileGetCurrent();
    int16_t codeId = 0;
    // The code is looked for in the file the form came from, so a code resource with the same
    // number in another open file is not taken for this form's. The current file is put back
    // before the form is opened.
    if (home > 0)
        TbResFileSetCurrent(home);
    if (Handle code = TbResourceGetFromCurrentFile(kDialogCodeType, formId); code)
        codeId = formId;
    TbResFileSetCurrent(saved);
    return OpenDialogWithForm(pascalName, formId, codeId, rect, kind, windowType, windowFlag, dialog, keepHidden);
}

// Opens the form in the given dialog, or in a new one when that is null. On failure a dialog made
// here is disposed of, while one passed in stays with the caller, who must dispose of it.
DialogHandle OpenDialogWithForm(ConstStringPtr formName, int16_t formId, int16_t codeId, const TbRect* rect, int16_t kind,
                                int16_t windowType, bool windowFlag, DialogHandle dialog, bool keepHidden)
{
    LanguageProcessState& p = CurrentLanguageProcess();
    uint8_t modes[3];
    // From here to the restoring lines near the end, the process's modes, variable table, compiled
    // hooks and no-switch count are changed. There must be no early return in between, or the
    // process would go on with the dialog's variables and with switching held off.
    SaveProcessModes(modes, true, true, false);
    V7QVariables* savedTable = p.processTable;
    const CompiledVariableHooks savedHooks = p.compiledHooks;
    const int16_t process = CurrentProcessNumber();
    ChangeNoSwitchCount(process, false);
    p.compiledHooks = CompiledVariableHooks {};
    const bool made = dialog == nullptr;
    if (made)
        dialog = NewDialogContext(true);
    // Loading the form and its load event resolve variables through the process table, so the
    // dialog's own table has to be in place before either.
    p.processTable = dialog->variables;

    // Where the form lives, before the loader takes the resource out of the map.
    if (Handle form = TbResourceGet(kDialogFormType, formId); form) {
        const int16_t home = TbResourceHomeFile(form);
        if (home > 0)
            dialog->resourceFile = home;
    }
    saisierec& context = *dialog->context;
    // A page chosen before opening, as GotoDialogPage stores it for a closed dialog, is honoured;
    // zero or a negative page becomes page 1.
    context.SetCurrentPage(context.page_ > 0 ? context.page_ : 1);
    int16_t result = 0;
    // A context that already has its form keeps it, and the loader is not called again.
    const bool loaded = context.Form() || context.LoadFormByNumber(formId, codeId, &result);
    bool opened = false;
    if (loaded && context.Form()) {
        dialog->scopeChain = nullptr;
        dialog->updateCount = 0;
        dialog->kind = kind;
        dialog->closed = 0;
        dialog->formId = formId;
        context.recordNumber_ = -1;
        context.entryEnabled_ = 1;
        context.scrollBarsWanted_ = 0;
        context.noMandatoryCheck_ = 1;
        // The record keeps the form name as a Pascal string of at most 31 characters; a longer
        // name is cut and a null one gives length 0.
        const uint8_t n = std::min<uint8_t>(formName ? formName[0] : 0, 31);
        dialog->formName[0] = n;
        if (n)
            std::memcpy(dialog->formName + 1, formName + 1, n);
        // CreateDialogWindow refuses when the form is served to a browser, which is no failure
        // there: the second test lets the dialog open without a window.
        if (CreateDialogWindow(dialog, windowType, dialog->formName, rect, windowFlag) || WebServed()) {
            PortSetter port;
            if (TbWindow* w = WindowOf(dialog))
                TbPortSetCurrent(&w->port);
            // The fonts are replaced in the form's records before the load event, so whatever that
            // event builds or measures from them already sees the final fonts. The window's port
            // is current for both.
            ApplyDialogFonts(dialog);
            Dispatch(dialog, kEntryLoad);
            // The window is shown after the load event has run, so values and states set by that
            // event are there when it first appears.
            if (!keepHidden && !WebServed())
                if (TbWindow* w = WindowOf(dialog)) {
                    ShowProcessWindow(w);
                    SelectProcessWindow(w);
                }
            opened = true;
        } else {
            // Marking the dialog closed makes a later UnloadDialog return at once: no close event
            // is sent for a form that never got its load event.
            dialog->closed = 1;
        }
    }
    p.processTable = savedTable;
    ChangeNoSwitchCount(process, true);
    p.compiledHooks = savedHooks;
    RestoreProcessModes(modes);
    if (!opened) {
        // A form that could not be loaded leaves no dialog behind.
        if (made)
            DisposeDialogHandle(dialog);
        return nullptr;
    }
    return dialog;
}

// Returns the maker in use until now so that the caller can put it back later. An empty maker
// restores the standard one, so the stored maker can be called without a test.
DialogWindowMaker SetDialogWindowMaker(DialogWindowMaker maker)
{
    DialogWindowMaker previous = WindowMaker();
    WindowMaker() = maker ? std::move(maker) : DialogWindowMaker(MakeStandardDialogWindow);
    return previous;
}

// Uses the size kept in the form's editor fields and measures the objects for a dimension that is
// missing. A stored width of 0 and height of 300, with objects reaching right to 420, gives 420 by
// 300. Without a form the answer is 1 by 1, never zero.
void GetDialogFormSize(int16_t* width, int16_t* height, DialogHandle dialog)
{
    int16_t w = 0, h = 0;
    Handle form = dialog && dialog->context ? dialog->context->Form() : nullptr;
    formrec::EditorFields fields {};
    if (form && formrec::GetEditorFields(form, &fields)) {
        w = fields.sizes[4];
        h = fields.sizes[5];
    }
    if (form && (w <= 0 || h <= 0)) {
        int16_t right = 0, bottom = 0;
        const int32_t page = dialog->context->CurrentPage();
        // Page 0 is measured together with the current page, and the larger extent of the two
        // counts. When no page is current yet, page 1 stands in.
        ChainExtent(formrec::PageFirst(form, 0), &right, &bottom);
        ChainExtent(formrec::PageFirst(form, page > 0 ? page : 1), &right, &bottom);
        if (w <= 0)
            w = right;
        if (h <= 0)
            h = bottom;
    }
    *width = std::max<int16_t>(w, 1);
    *height = std::max<int16_t>(h, 1);
}

// Gives false, with the caller's buffer untouched, when the form has no title or its length is
// over 31. The buffer needs room for 32 bytes.
bool FormOwnWindowTitle(VFormContext* context, StringPtr title)
{
    formrec::EditorFields fields {};
    if (!context || !formrec::GetEditorFields(context->Form(), &fields))
        return false;
    const uint8_t* own = fields.windowTitle;
    if (own[0] == 0 || own[0] > 31)
        return false;
    const uint8_t* from = own + 1;
    uint8_t n = own[0];
    // A title that names a path keeps its last level.
    if (n >= 2 && own[2] == ':') {
        const uint8_t* end = own + 1 + n;
        const uint8_t* last = from;
        for (const uint8_t* q = from; q < end; ++q)
            if (*q == ':' || *q == '\\')
                last = q + 1;
        n = uint8_t(end - last);
        from = last;
    }
    title[0] = n;
    std::memcpy(title + 1, from, n);
    return true;
}

// Settles the place, title and window kind, then has the installed maker build the window. The
// place comes from the caller's rectangle, else the remembered position, else a centred one. False
// means that no window was made, which for a browser is the expected answer.
bool CreateDialogWindow(DialogHandle dialog, int16_t windowType, ConstStringPtr title, const TbRect* rect,
                        bool windowFlag)
{
    if (!dialog || !dialog->context)
        return false;
    if (WebServed())
        return false;
    int16_t width = 1, height = 1;
    GetDialogFormSize(&width, &height, dialog);
    TbRect place = rect ? *rect : TbRect {};
    const bool remembers = dialog->kind == 2 || dialog->kind == 3;
    if (EmptyRect(&place) && remembers) {
        // The four numbers are top, left, bottom and right, the order in which SaveDialogPosition
        // writes them and TbRect takes them.
        int16_t saved[4];
        // Stored in the main window's client coordinates (SaveDialogPosition): moved down
        // by the menu bar, it is where the dialog was left.
        if (ReadDialogPosition(dialog, saved)) {
            place = TbRect { saved[0], saved[1], saved[2], saved[3] };
            place.top = int16_t(place.top + kTbMenuBarHeight);
            place.bottom = int16_t(place.bottom + kTbMenuBarHeight);
            // A place off the screen now (another screen, a smaller frame) is forgotten.
            const HostRect frame = HostDisplayFrameRect();
            const int32_t frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
            // One edge outside the frame is enough to drop the place, so a window partly off the
            // screen is not restored there. A frame with no width or height, as before the display
            // is known, skips the test on that side.
            if (place.top < kTbMenuBarHeight || place.left < 0 || place.right <= place.left || place.bottom <= place.top
                || (frameWidth > 0 && place.right > frameWidth) || (frameHeight > 0 && place.bottom > frameHeight))
                place = TbRect {};
        }
    }
    formrec::EditorFields fields {};
    const bool hasFields = formrec::GetEditorFields(dialog->context->Form(), &fields);
    if (EmptyRect(&place)) {
        // Centred across, a third of the way down the screen below the menu bar and the
        // tool bar's strip.
        const HostRect frame = HostDisplayFrameRect();
        const int32_t above = kTbMenuBarHeight + ClientAreaShift();
        int32_t areaWidth = frame.right - frame.left, areaHeight = frame.bottom - frame.top - above;
        if (areaWidth <= 0 || areaHeight <= 0) {
            areaWidth = 640;
            areaHeight = 460;
        }
        // In an 800 by 600 frame with 40 taken above, a 400 by 300 dialog gets left (800 - 400) /
        // 2 = 200 and top (560 - 300 - 20) / 3 + 20 + 40 = 140. A dialog larger than the area
        // starts at left 0 and just below the strip, not at a negative place.
        place.left = int16_t(std::max(0, (areaWidth - width) / 2));
        place.top = int16_t(std::max(0, (areaHeight - height - 20) / 3) + 20 + above);
        place.right = int16_t(place.left + width);
        place.bottom = int16_t(place.top + height);
    } else if (hasFields) {
        // A given or remembered place may carry another size. A dimension the form fixes is taken
        // from the form again, keeping the top left corner.
        if (fields.fixedWidth)
            place.right = int16_t(place.left + width);
        if (fields.fixedHeight)
            place.bottom = int16_t(place.top + height);
    }

    DialogWindowRequest request;
    request.dialog = dialog;
    request.bounds = place;
    request.windowType = windowType;
    request.windowFlag = windowFlag;
    request.parent = dialog->parentWindow;
    request.swappedOptions = dialog->kind == 3;
    // The form's own title, else the one given.
    if (!FormOwnWindowTitle(dialog->context, request.title) && title)
        std::memcpy(request.title, title, size_t(title[0]) + 1);
    // The next window kind is only ever raised here. With a next kind of 1, a dialog of kind 3
    // asks for 3; with a next kind of 5 it stays 5.
    int32_t nextKind = GetNextWindowKind();
    int32_t wanted = 0;
    if (dialog->kind == 1) {
        // A dialog of kind 1 that leaves its window type open asks for 4, unless the front
        // document window is already above 3; then it asks for 1, which leaves the next kind to
        // decide.
        if (windowType == 0 || windowType == 8) {
            wanted = 4;
            if (TbWindow* front = FrontDocumentWindow())
                if (GetProcessWindowKind(front) > 3)
                    wanted = 1;
        }
    } else if (dialog->kind == 2) {
        wanted = 2;
    } else if (dialog->kind == 3) {
        wanted = 3;
    }
    if (wanted > nextKind)
        nextKind = wanted;
    request.nextWindowKind = nextKind;
    VFormWindow* window = WindowMaker()(request);
    if (!window)
        return false;
    dialog->context->SetWindow(window);
    if (TbWindow* w = window->GetToolboxWindow())
        dialog->context->windowFlagValue_ = GetRegisterValue(w);
    return true;
}

// Swaps the form's default font for another, using three entries of a style resource: the first
// says which font and size to look for, the second or third what to put there, depending on the
// theme. Objects with another font or size are left as they are.
void ApplyDialogFonts(DialogHandle dialog)
{
    Handle form = dialog && dialog->context ? dialog->context->Form() : nullptr;
    if (!form)
        return;
    Handle styles = TbResourceGet(kDialogFontsType, kDialogFontsId);
    if (!styles || !*styles)
        return;
    // Entries: a Pascal font name, a size byte and a style byte each.
    struct Entry {
        int16_t font = -1;
        uint8_t size = 0, style = 0;
    };
    Entry entries[3];
    const int32_t total = TbHandleGetSize(styles);
    int32_t at = 0;
    for (Entry& e : entries) {
        // Each entry is a length byte, the name, a size byte and a style byte: a name of 6
        // characters takes 9 bytes. Both tests keep the reading inside the resource; an entry cut
        // short keeps font -1.
        if (at >= total)
            break;
        const uint8_t n = uint8_t((*styles)[at]);
        if (at + 1 + n + 2 > total)
            break;
        uint8_t name[256];
        std::memcpy(name, *styles + at, size_t(n) + 1);
        TbFontGetNumberByName(name, &e.font);
        e.size = uint8_t((*styles)[at + 1 + n]);
        e.style = uint8_t((*styles)[at + 2 + n]);
        at += 3 + n;
    }
    const Entry& from = entries[0];
    const Entry& to = entries[TbThemeIsActive() ? 2 : 1];
    // A missing entry or an unknown font name leaves -1, and then no object is changed.
    if (from.font < 0 || to.font < 0)
        return;
    formrec::ForEachObject(form, [&](Handle object, int32_t) {
        const uint8_t kind = formrec::Kind(object);
        if (kind != formrec::kKindStaticText && kind != formrec::kKindActive)
            return true;
        const int32_t offset = formrec::FontOffset(kind);
        if (offset == 0)
            return true;
        // Font, size and style are three words from the font number on.
        if (formrec::Word(object, offset) == from.font && formrec::Word(object, offset + 2) == from.size) {
            formrec::SetWord(object, offset, to.font);
            formrec::SetWord(object, offset + 2, to.size);
            // The replacement's style bits are added to the object's own, so a text that was
            // already bold or underlined stays so.
            formrec::SetWord(object, offset + 4, int16_t(formrec::Word(object, offset + 4) | to.style));
        }
        return true;
    });
}

// --- Running ---

DialogEditMenuServices& TheDialogEditMenuServices()
{
    static DialogEditMenuServices services;
    return services;
}

const TbEventRecord& LastDialogLoopEvent() { return gLastLoopEvent; }

namespace {

// For update and activate events the message is a window's id. For other kinds it holds something
// else, so this must not be asked about them.
TbWindow* EventWindow(const TbEventRecord& event) { return TbWindowFromId(event.message); }

// An update of another window is served now: its own handler, else an empty update.
void ServeOtherUpdate(TbWindow* window)
{
    if (!window)
        return;
    if (!RunWindowUpdate(window)) {
        BeginWindowUpdate(window);
        EndWindowUpdate(window);
    }
}

void RemoveEditMenu(DialogHandle dialog)
{
    // Does nothing when no menu is installed, so the loop's end and the unloading can both call
    // it. The services let go of the menu before its handle is disposed of.
    if (!dialog->editMenuInstalled)
        return;
    TheDialogEditMenuServices().Remove(dialog, dialog->editMenu);
    if (dialog->editMenu)
        TbHandleDispose(dialog->editMenu);
    dialog->editMenu = nullptr;
    dialog->editMenuInstalled = 0;
}

}  // namespace

namespace {

// The dialog's window attached to a kind of its own: the kind's handler sees the
// window's events before the dialog (its activation, update and leaving the front as
// their messages, any other event as an event). *asked tells whether it was asked;
// true when it took the event.
bool AskWindowKindFirst(DialogHandle dialog, TbWindow* window, TbEventRecord& event, bool* asked)
{
    *asked = false;
    if (!window || WebServed() || !dialog->context)
        return false;
    const OSType kind = WindowKindOf(window);
    // The plain dialog kind is left out: such a window is served by the dialog alone, and asking a
    // handler as well would give it each event twice.
    const WindowKindHandlerProc handler = kind != 0 && kind != kWindowKindDialog ? WindowKindHandler(window) : nullptr;
    if (!handler)
        return false;
    int32_t message = kWindowMessageEvent;
    if (event.what == kEventActivate || event.what == kEntryProgrammaticActivate || event.what == kEventUpdate) {
        // An update or activation names its own window, and one meant for another window is not
        // this handler's. `asked` stays false, so the event takes the ordinary way to the other
        // dialogs.
        if (EventWindow(event) != window)
            return false;
        message = event.what == kEventUpdate ? kWindowMessageRedraw
            : (event.modifiers & kModifierActive) != 0 ? kWindowMessageActivate : kWindowMessageDeactivate;
    }
    *asked = true;
    // The loop reads this name after the handler returns to see whether the round ended, so a name
    // left over from an earlier event must be cleared first.
    dialog->context->currentObjectName_[0] = 0;
    PortSetter port;
    TbPortSetCurrent(&window->port);
    return handler(window, window->refCon, message, nullptr, &event);
}

}  // namespace

// Runs one round and returns true when the dialog asked to be left. False covers both a round
// ended by an object or a resize and a dialog that was not open; after a resize the caller can
// call again. `endingName` needs 32 bytes.
bool RunDialogLoop(DialogHandle dialog, StringPtr endingName, bool* cancelled, EntryDialogCallback callback)
{
    if (endingName)
        endingName[0] = 0;
    if (cancelled)
        *cancelled = false;
    if (!Open(dialog))
        return false;
    saisierec& context = *dialog->context;
    TbWindow* window = WindowOf(dialog);
    // A window with no entry among the process's windows gets no Edit menu of its own; the wish is
    // cleared for later rounds too.
    if (window && !GetProcessWindowEntry(window, false))
        dialog->wantsEditMenu = 0;
    if (dialog->wantsEditMenu && !dialog->editMenuInstalled && !WebServed()) {
        dialog->editMenu = TbHandleNewZeroed(0);
        if (TheDialogEditMenuServices().Install(dialog, dialog->editMenu)) {
            dialog->editMenuInstalled = 1;
        } else {
            TbHandleDispose(dialog->editMenu);
            dialog->editMenu = nullptr;
        }
    }
    // These flags belong to one round. Left set from the one before, they would report a leave or
    // a cancel that nobody asked for this time.
    context.leaveRequested_ = 0;
    context.cancelled_ = 0;
    dialog->dropEnded = false;
    EntryProcessGlobals& process = CurrentEntryProcess();
    // A loop may start inside another one's event, so the front dialog and the callback are saved
    // and put back at the end. The outer loop then finds its own again.
    saisierec* savedFront = process.frontDialogContext;
    process.frontDialogContext = &context;
    // The loop's callback is the process's dialog callback while it runs.
    EntryDialogCallback savedCallback = process.dialogCallback;
    process.dialogCallback = callback;
    uint8_t name[32] = {};
    TbEventRecord event {};
    // The menu bar is dimmed while the dialog runs, its Edit menu left to the dialog;
    // the process's outermost dialog loop dims it and gives it back.
    static std::map<int16_t, int32_t> dialogLoopDepth;
    const int16_t loopProcess = CurrentProcessNumber();
    const bool dimmed = dialogLoopDepth[loopProcess]++ == 0 && !WebServed() && ShowsProcessMenuBar();
    std::vector<SavedBarItem> dimmedItems;
    if (dimmed)
        dimmedItems = DisableForDialog(TbMenuFindById(kSystemEditMenuId) ? kSystemEditMenuId : int16_t(1701), nullptr);
    for (;;) {
        // Looked up again in each round, because handling an event may replace or remove the
        // window.
        window = WindowOf(dialog);
        const TbRect before = window ? window->port.portRect : TbRect {};
        event = TbEventRecord {};
        if (!WebServed()) {
            // The wait lasts until the dialog's timer is due, but at least one tick so that it
            // never waits zero. Any result other than 257 is turned into an idle event, which
            // keeps the timer going while nothing happens.
            if (NextProcessEvent(0xFFFF, &event, uint32_t(std::max<int32_t>(context.TimerDelay(), 1))) != 257)
                event.what = kEntryIdle;
            if (event.what == kEventNull)
                event.what = kEntryIdle;
            if (event.what == kEventUpdate && EventWindow(event) != window) {
                ServeOtherUpdate(EventWindow(event));
                event.what = kEntryIdle;
            }
        }
        bool ended = false;
        bool asked = false;
        if (AskWindowKindFirst(dialog, window, event, &asked)) {
            // The handler may have ended the round (a command ending it at an object, a
            // close).
            std::memcpy(name, context.currentObjectName_, 32);
            if (name[0] > 31)
                name[0] = 31;
            if (name[0] != 0 || context.cancelled_ || context.leaveRequested_)
                break;
            continue;
        }
        // A handler that did not take the event has shown it to the open dialogs.
        if (!asked && HandleEventOutsideDialog(&event))
            continue;
        if ((event.what == kEventMouseDown || event.what == kEventMouseUp) && IsDesignProcess()
            && TheEntryServices().DragSourceWindowEvent(event))
            continue;
        // False means an update or activation of another window. It is handed on below to the
        // dialog or form that owns that window.
        if (!DialogHandleEvent(dialog, &event, name, &ended, callback)) {
            const uint16_t what = event.what;
            if (what == kEventActivate && IsDesignProcess()) {
                // The design environment's own windows take their activation themselves.
                TheEntryServices().ProgramWindowEvent(event, (event.modifiers & kModifierActive) != 0 ? 3 : 6);
            } else if (what == kEventUpdate || what == kEventActivate || what == kEntryProgrammaticActivate) {
                TbWindow* other = EventWindow(event);
                if (saisierec* owner = other ? EntryContextOfWindow(other) : nullptr) {
                    auto* otherDialog = static_cast<DialogRecord*>(owner->GetDialog());
                    if (otherDialog && otherDialog != dialog) {
                        // The other dialog's scope has to surround its event, or its objects would
                        // be read and drawn with this dialog's variables. An owner that is no
                        // other dialog gets the event without a new scope.
                        DialogScope scope(otherDialog);
                        DispatchEntryEvent(*owner, event);
                    } else {
                        DispatchEntryEvent(*owner, event);
                    }
                }
            }
        }
        window = WindowOf(dialog);
        const TbRect after = window ? window->port.portRect : TbRect {};
        // A changed content rectangle ends the round with the name "+++", stored as length 3 and
        // three characters. It replaces a name the event may have set, and RunFormWithObjectTitles
        // knows it as a round to go on with.
        if (window && std::memcmp(&before, &after, sizeof before) != 0) {
            std::memcpy(name, "\3+++", 4);
            break;
        }
        if (ended)
            break;
    }
    process.frontDialogContext = savedFront;
    process.dialogCallback = savedCallback;
    // The process's entry is removed when its last loop ends, so a later process with the same
    // number starts counting from 0.
    if (--dialogLoopDepth[loopProcess] <= 0)
        dialogLoopDepth.erase(loopProcess);
    if (dimmed)
        RestoreAfterDialog(dimmedItems);
    // The Edit menu stays up between rounds, so going on after a resize does not install it again.
    // It goes when the dialog is to be left, or else in UnloadDialog.
    if (context.leaveRequested_)
        RemoveEditMenu(dialog);
    if (endingName)
        std::memcpy(endingName, name, 32);
    if (cancelled)
        *cancelled = context.cancelled_ != 0;
    gLastLoopEvent = event;
    return context.leaveRequested_ != 0;
}

// Gives one event to the dialog inside its scope and reports whether it ended the round. False
// means that the event was not for this dialog and `endingName` was not written; true says nothing
// about the ending, which `ended` tells.
bool DialogHandleEvent(DialogHandle dialog, TbEventRecord* event, StringPtr endingName, bool* ended,
                       EntryDialogCallback callback)
{
    if (ended)
        *ended = false;
    if (!dialog || !dialog->context || !event)
        return false;
    saisierec& context = *dialog->context;
    TbWindow* window = WindowOf(dialog);
    const uint16_t what = event->what;
    const bool updateOrActivate = what == kEventUpdate || what == kEventActivate;
    if (!WebServed() && updateOrActivate && EventWindow(*event) != window)
        return false;
    DialogScope scope(dialog);
    // The record lives on this call's stack, so the context must get its former record and
    // callback back before the return. Saving them also lets an event that runs another one keep
    // the right pair.
    EntryDialogCallback savedCallback = context.dialogCallback_;
    EntryCallbackRecord* savedRecord = context.callbackRecord_;
    EntryCallbackRecord record {};
    record.first = int32_t(event->what);
    context.dialogCallback_ = callback;
    context.callbackRecord_ = &record;
    bool aborting = false;
    if (WebServed()) {
        // The browser's next request: its code becomes the form's web event. What
        // names the ending object is what the request set, never a name left over.
        context.currentObjectName_[0] = 0;
        const EntryServices::WebFormRequest request = TheEntryServices().RunWebFormLoop(context);
        aborting = request.aborting;
        // The browser's end request sets both flags, so the round ends as cancelled and as left.
        // Code 3 and codes 14 and 15 become two kinds of web event with the code as message;
        // another code sends nothing.
        if (request.ending) {
            context.leaveRequested_ = 1;
            context.cancelled_ = 1;
        } else if (request.code == 3 || request.code == 14 || request.code == 15) {
            TbEventRecord web {};
            web.what = request.code == 3 ? kEntryWebRequest : kEntryWebRequest2;
            web.message = uint32_t(request.code);
            if (web.what == kEntryWebRequest2)
                context.currentObjectName_[0] = 0;
            DispatchEntryEvent(context, web);
        }
    } else {
        PortSetter port;
        if (window)
            TbPortSetCurrent(&window->port);
        context.currentObjectName_[0] = 0;
        if (event->what == kEventNull)
            event->what = kEntryIdle;
        // Keys while no text has the focus, and the wheel, may be an area's (a page
        // shown in the area scrolls).
        VFormObject* focused = context.CurrentEntryObject();
        // A key goes to the areas first unless a text control has the focus, so typing is not
        // taken away from a field. An event that no area takes is dispatched as usual.
        const bool keyForAreas = (what != kEventKeyDown && what != kEventAutoKey) || !focused || !focused->IsTextControl();
        if (!(keyForAreas && OfferEventToDialogAreas(dialog, *event)))
            DispatchEntryEvent(context, *event);
    }
    uint8_t name[32];
    std::memcpy(name, context.currentObjectName_, 32);
    if (name[0] > 31)
        name[0] = 31;
    if (endingName)
        std::memcpy(endingName, name, 32);
    // A cancel flag already set does not end the round on an update or activation, so a window can
    // still be drawn or activated then. An ending name ends it on any event.
    const bool done = name[0] != 0 || (context.cancelled_ && !updateOrActivate) || aborting;
    if (ended)
        *ended = done;
    context.callbackRecord_ = savedRecord;
    context.dialogCallback_ = savedCallback;
    return true;
}

// For callers that want to know about leaving rather than which object ended the round; the ending
// name and flag are dropped.
bool DialogHandleEventEx(DialogHandle dialog, TbEventRecord* event, EntryDialogCallback callback, bool* leaveRequested)
{
    uint8_t scratch[32];
    bool ended = false;
    const bool result = DialogHandleEvent(dialog, event, scratch, &ended, callback);
    if (leaveRequested)
        *leaveRequested = dialog && dialog->context && dialog->context->leaveRequested_;
    return result;
}

namespace {

// A dialog registered without a filter takes nothing; its false lets the event go on to the
// running dialog.
bool Filter(DialogHandle dialog, TbEventRecord* event)
{
    return dialog && dialog->eventFilter && dialog->eventFilter(dialog, event);
}

}  // namespace

// Shows an event to the registered dialog it concerns. True means it is used up, and the loop then
// starts its next round without giving the event to the running dialog.
bool HandleEventOutsideDialog(TbEventRecord* event)
{
    if (!event)
        return false;
    switch (event->what) {
    case kEventNull:
    case kEntryIdle:
        // Idle reaches the registered dialogs and is still not used up, so the running dialog gets
        // its own idle from the same event.
        SendIdleToDialogs();
        return false;
    case kEventMouseDown:
    case kEntryPointerAction: {
        TbWindow* window = nullptr;
        const int16_t part = TbWindowFindAtPoint(event->where, &window);
        if (event->what == kEventMouseDown) {
            // A forced modal window receives the press wherever it fell. A press in the menu bar
            // goes to the front document window, provided the process has an entry for it.
            if (TbWindow* modal = GetForcedModalWindow())
                window = modal;
            else if (part == kTbInMenuBar) {
                window = FrontDocumentWindow();
                if (window && !GetProcessWindowEntry(window, false))
                    window = nullptr;
            } else if (part == 2) {
                return false;
            }
        }
        return Filter(FindDialogByWindow(window), event);
    }
    case kEventKeyDown:
    case kEventAutoKey:
        return Filter(FindDialogByWindow(TbWindowGetFront()), event);
    case kEventUpdate:
    case kEventActivate:
    case kEntryProgrammaticActivate: {
        DialogHandle dialog = FindDialogByWindow(EventWindow(*event));
        if (!dialog)
            return false;
        // The filter's answer is ignored: an update or activation of a registered dialog counts as
        // handled either way, so it does not also reach the running one.
        Filter(dialog, event);
        return true;
    }
    default:
        return false;
    }
}

// --- Closing ---

void UnloadDialog(DialogHandle dialog)
{
    // The closed mark makes a second call harmless: the close event is sent once, and the window
    // and handle stay for the caller to deal with.
    if (!dialog || dialog->closed || !dialog->context)
        return;
    RemoveEditMenu(dialog);
    {
        DialogScope scope(dialog);
        PortSetter port;
        if (!WebServed())
            if (TbWindow* w = WindowOf(dialog))
                TbPortSetCurrent(&w->port);
        // Sent while the dialog is not yet marked closed and still has its window, port and
        // variables, all of which its closing code may use.
        Dispatch(dialog, kEntryClose);
    }
    // The dialog leaves the list here when a look-up by its window finds it. With no window, or
    // another dialog found first, it stays, and CloseDialog takes it out.
    if (!WebServed() && FindDialogByWindow(WindowOf(dialog)) == dialog)
        UnregisterDialog(dialog);
    dialog->closed = 1;
}

void UnloadAndCloseWindow(DialogHandle dialog)
{
    UnloadDialog(dialog);
    if (!dialog || !dialog->context)
        return;
    if (TbWindow* w = WindowOf(dialog)) {
        HideProcessWindow(w);
        // The window is hidden and let go after the unloading, because the close event still draws
        // and reads through it.
        dialog->context->SetWindow(nullptr);
    }
}

// Ends the dialog for good: the handle is not valid afterwards, whatever `keepWindow` says. That
// flag decides whether the window is hidden and detached first.
void CloseDialog(DialogHandle dialog, bool keepWindow)
{
    if (!dialog)
        return;
    if (keepWindow || WebServed())
        UnloadDialog(dialog);
    else
        UnloadAndCloseWindow(dialog);
    // A dialog unloaded while another had its window leaves the list here.
    for (DialogHandle d = gOpenDialogs; d; d = d->nextDialog)
        if (d == dialog) {
            UnregisterDialog(dialog);
            break;
        }
    DisposeDialogHandle(dialog);
}

// --- The list of open dialogs ---

void RegisterDialog(DialogHandle dialog, DialogEventFilter filter)
{
    // Puts the dialog at the head. It must not be in the list already: registering the head again
    // would make it its own successor, and every walk would run in a circle.
    if (!dialog)
        return;
    dialog->eventFilter = filter;
    dialog->previousDialog = nullptr;
    dialog->nextDialog = gOpenDialogs;
    if (gOpenDialogs)
        gOpenDialogs->previousDialog = dialog;
    gOpenDialogs = dialog;
}

void UnregisterDialog(DialogHandle dialog)
{
    // The neighbours and the head are joined through the dialog's links before these are cleared.
    // With both links null, a dialog outside the list can be passed without effect on the others.
    if (!dialog)
        return;
    if (dialog->previousDialog)
        dialog->previousDialog->nextDialog = dialog->nextDialog;
    if (dialog->nextDialog)
        dialog->nextDialog->previousDialog = dialog->previousDialog;
    if (gOpenDialogs == dialog)
        gOpenDialogs = dialog->nextDialog;
    dialog->nextDialog = dialog->previousDialog = nullptr;
}

DialogHandle FirstOpenDialog() { return gOpenDialogs; }

// Finds registered dialogs by comparing windows. A null window finds nothing, so a dialog without
// a window is not taken for a match.
DialogHandle FindDialogByWindow(TbWindow* window)
{
    if (!window)
        return nullptr;
    for (DialogHandle d = gOpenDialogs; d; d = d->nextDialog)
        if (WindowOf(d) == window)
            return d;
    return nullptr;
}

// Goes through the window's entry context instead of the list, so it also finds a dialog that was
// never registered.
DialogHandle DialogOfWindow(TbWindow* window)
{
    saisierec* owner = window ? EntryContextOfWindow(window) : nullptr;
    return owner ? static_cast<DialogRecord*>(owner->GetDialog()) : nullptr;
}

void SendIdleToDialogs()
{
    const int16_t running = CurrentProcessNumber();
    for (DialogHandle d = gOpenDialogs; d;) {
        // The successor is read before the filter runs, since the filter may close this dialog and
        // clear its links.
        DialogHandle next = d->nextDialog;
        TbWindow* w = WindowOf(d);
        // Only visible dialogs of the running process are served; a dialog of another process gets
        // its idle when that process runs.
        if (w && w->visible && ProcessOfWindow(w) == running && d->eventFilter) {
            TbEventRecord idle {};
            idle.what = kEntryIdle;
            idle.when = TbTicksGet();
            d->eventFilter(d, &idle);
        }
        d = next;
    }
}

void ShowDialog(DialogHandle dialog, bool show)
{
    TbWindow* w = WindowOf(dialog);
    if (!w)
        return;
    if (show) {
        ShowProcessWindow(w);
        SelectProcessWindow(w);
    } else {
        HideProcessWindow(w);
    }
}

// Stores nothing for kind 1, without a window or in a browser, and then leaves `rect` as it was.
// RunFormWithObjectTitles starts from an empty rectangle and so can tell that no place came back.
void SaveDialogPosition(DialogHandle dialog, TbRect* rect)
{
    if (!dialog || WebServed() || dialog->kind == 1)
        return;
    TbWindow* w = WindowOf(dialog);
    if (!w)
        return;
    const TbRect place = w->bounds;
    // Kept as the main window's client coordinates: the read moves it down by the menu
    // bar again, so a dialog opens where it was left instead of creeping down.
    const int16_t r[4] = { int16_t(place.top - kTbMenuBarHeight), place.left, int16_t(place.bottom - kTbMenuBarHeight),
                           place.right };
    StoreDialogPosition(dialog, r);
    if (rect)
        *rect = place;
}

void DialogWindowResized(DialogHandle dialog, int32_t, int32_t, bool flag)
{
    if (!dialog || WebServed())
        return;
    // A closed dialog cannot take the event, so the flag is kept in its record. An open one gets
    // the resize event at once.
    if (dialog->closed) {
        dialog->pendingResize = flag ? 1 : 0;
        return;
    }
    DispatchInScope(dialog, kEntryWindowResized, flag ? 1 : 0);
}

// --- Updates, pages and events ---

DialogHandle BeginDialogUpdate(DialogHandle dialog)
{
    if (dialog)
        ++dialog->updateCount;
    return dialog;
}

void EndDialogUpdate(DialogHandle dialog)
{
    if (!dialog)
        return;
    // Sends a refresh at every end, also at an inner one. EndDialogUpdateNested waits for the
    // outermost: with a count of 2, its first call lowers it to 1 silently and its second sends
    // the refresh.
    --dialog->updateCount;
    if (Open(dialog))
        DispatchInScope(dialog, kEntryRefresh);
}

void EndDialogUpdateNested(DialogHandle dialog)
{
    if (!dialog)
        return;
    if (dialog->updateCount == 1) {
        dialog->updateCount = 0;
        if (Open(dialog))
            DispatchInScope(dialog, kEntryRefresh);
    } else {
        --dialog->updateCount;
    }
}

void CallDialogOutside(DialogHandle dialog)
{
    if (Open(dialog))
        DispatchInScope(dialog, kEntryOutsideCall);
}

bool CommitDialogEntry(DialogHandle dialog, StringPtr name)
{
    if (!dialog || !dialog->context)
        return true;
    // Cleared so that the name copied out below comes from this commit. If the dialog is closed no
    // event is sent, and the caller gets an empty name.
    dialog->context->currentObjectName_[0] = 0;
    if (Open(dialog))
        DispatchInScope(dialog, kEntryCommitObject);
    if (name)
        std::memcpy(name, dialog->context->currentObjectName_, 32);
    return true;
}

void SendDialogMenuCommand(DialogHandle dialog, int32_t command)
{
    if (Open(dialog))
        DispatchInScope(dialog, kEntryMenuCommand, uint32_t(command));
}

void ActivateDialog(DialogHandle dialog, bool active)
{
    if (Open(dialog))
        DispatchInScope(dialog, kEntryProgrammaticActivate, active ? 1 : 0);
}

void RefreshDialogMenus(DialogHandle dialog)
{
    if (!Open(dialog))
        return;
    DialogScope scope(dialog);
    dialog->context->RefreshMenuBarAndArea();
}

int16_t GetDialogPage(DialogHandle dialog)
{
    return dialog && dialog->context ? int16_t(dialog->context->CurrentPage()) : int16_t(0);
}

void GotoDialogPage(DialogHandle dialog, int16_t page)
{
    if (!dialog || !dialog->context)
        return;
    saisierec& context = *dialog->context;
    // Before opening, the page is just stored, and OpenDialogWithForm starts there. In an open
    // dialog it becomes the pending page, which the go-to-page event carries out.
    if (dialog->closed) {
        context.page_ = page;
        return;
    }
    context.pendingPage_ = page;
    // While an event is nested, the request is only noted, so the page is not changed underneath
    // the code that is still running. GotoDialogObject holds to the same rule.
    if (!context.nested_)
        DispatchInScope(dialog, kEntryGoToPage);
}

void GotoDialogObject(DialogHandle dialog, const char* objectName)
{
    if (!Open(dialog))
        return;
    // Object names hold at most 31 characters, so a longer one is cut. The reference made here is
    // released once the context has been given it.
    PStringBuffer name = CutName(objectName, 31);
    auto* reference = new VFormObjectRef(nullptr, name.s);
    dialog->context->SetObjectToFocus(reference);
    reference->Release();
    if (!dialog->context->nested_)
        DispatchInScope(dialog, kEntryGoToPage);
}

void SetDialogTimer(DialogHandle dialog, int32_t period, uint32_t start)
{
    if (!dialog || !dialog->context)
        return;
    dialog->context->timerPeriod_ = period;
    // A start of 0 means now. A period of 0 stops the timer and leaves the last tick as it was,
    // since nothing counts from it.
    if (period != 0)
        dialog->context->lastTimerTick_ = start != 0 ? start : TbTicksGet();
}

int16_t WindowKindOf(const TbWindow* window) { return window ? window->kind : int16_t(0); }

// --- The forms layer's dialog provider ---

namespace {

bool Attended();
bool ChoosersAttended();

// Sends each request either to the screen or to the dialog script. A pending scripted answer comes
// first even when somebody is at the screen, so a script can steer a visible run; page setup and
// alerts go to the script in every case.
class FormDialogProvider : public DialogProvider {
public:
    // A person at the screen chooses in the program's own choosers; a script or nobody
    // answers as the script does.
    FileDialogAnswer RunFile(const FileDialogRequest& request) override
    {
        if (DialogScript().Pending() > 0 || !ChoosersAttended())
            return DialogScript().RunFile(request);
        return RunFileChooser(request);
    }
    FolderDialogAnswer RunFolder(const FolderDialogRequest& request) override
    {
        if (DialogScript().Pending() > 0 || !ChoosersAttended())
            return DialogScript().RunFolder(request);
        return RunFolderChooser(request);
    }
    ColorDialogAnswer RunColor(const ColorDialogRequest& request) override
    {
        if (DialogScript().Pending() > 0 || !ChoosersAttended())
            return DialogScript().RunColor(request);
        return RunColorChooser(request);
    }
    PageSetupDialogAnswer RunPageSetup(const PageSetup& setup) override { return DialogScript().RunPageSetup(setup); }
    AlertAnswer RunAlert(const AlertRequest& request) override { return DialogScript().RunAlert(request); }
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& variables) override;
    bool Unattended() const override { return !Attended() && DialogScript().Pending() == 0; }
};

FormDialogProvider& TheFormDialogProvider();

bool gFormsOnHeadlessScreen = false;
bool gChoosersOnHeadlessScreen = false;

// Routines by form name, then by area name. They are kept apart from any dialog, so they can be
// set before the form runs; LoadFormVariables copies them into each dialog of that form.
std::map<std::string, std::map<std::string, DialogAreaRoutine>>& FormAreas()
{
    static std::map<std::string, std::map<std::string, DialogAreaRoutine>> areas;
    return areas;
}

// Forms run where somebody can answer them: on a real screen, or on the headless one
// when a test plays the user.
std::map<std::string, FormSwitchRoutine>& FormSwitches()
{
    static std::map<std::string, FormSwitchRoutine> routines;
    return routines;
}

std::map<std::string, FormMenuRoutine>& FormMenus()
{
    static std::map<std::string, FormMenuRoutine> routines;
    return routines;
}

std::map<std::string, OSType>& FormKinds()
{
    static std::map<std::string, OSType> kinds;
    return kinds;
}

bool Attended()
{
    return HostDisplayIsStarted() && (!HostDisplayIsHeadless() || gFormsOnHeadlessScreen);
}

// Has its own flag for the headless screen, so a run there can show forms while the choosers are
// still answered by the script.
bool ChoosersAttended()
{
    return HostDisplayIsStarted() && (!HostDisplayIsHeadless() || gChoosersOnHeadlessScreen);
}

FormDialogAnswer FormDialogProvider::RunForm(const std::string& name, DialogVariables& variables)
{
    return RunFormWithObjectTitles(name, variables, {}, nullptr);
}

// The round's "<name>.enabled" and "<name>.visible" keys on the objects of that variable
// or object name.
void ApplyFormObjectStates(DialogHandle dialog, const DialogVariables& variables)
{
    for (const auto& [key, value] : variables) {
        // Anything but "0" switches the object on or shows it, an empty value included. The name
        // is tried both as a variable and as an object name, because the key does not say which it
        // is.
        const bool on = value != "0";
        if (std::string object = FormStateKeyObject(key, kFormEnabledSuffix); !object.empty()) {
            EnableDialogObject(dialog, object.c_str(), on);
            EnableDialogObjectByName(dialog, object.c_str(), on);
        } else if (std::string shown = FormStateKeyObject(key, kFormVisibleSuffix); !shown.empty()) {
            HideDialogObject(dialog, shown.c_str(), on);
            HideDialogObjectByName(dialog, shown.c_str(), on);
        }
    }
}

}  // namespace

// Writes top, left, bottom and right with single spaces, such as "100 50 400 350" for a window 300
// wide and 300 high. FormWindowPlace reads the same order.
void PlaceFormWindow(DialogVariables& variables, const TbRect& place)
{
    variables[kFormWindowRect] = std::to_string(place.top) + " " + std::to_string(place.left) + " "
        + std::to_string(place.bottom) + " " + std::to_string(place.right);
}

// Accepts exactly four numbers that fit 16 bits and make a non-empty rectangle, with spaces
// allowed after the last. On false `place` is untouched.
bool FormWindowPlace(const DialogVariables& variables, TbRect* place)
{
    auto found = variables.find(kFormWindowRect);
    if (found == variables.end())
        return false;
    const char* at = found->second.c_str();
    long v[4] = {};
    for (long& n : v) {
        char* end = nullptr;
        n = std::strtol(at, &end, 10);
        // `end == at` means that no digits were found, so a text with fewer than four numbers
        // fails here. The range is tested before the cast, which would otherwise turn 40000 into a
        // negative edge.
        if (end == at || n < -32768 || n > 32767)
            return false;
        at = end;
    }
    while (*at == ' ')
        ++at;
    const TbRect r { int16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3]) };
    if (*at != 0 || EmptyRect(&r))
        return false;
    *place = r;
    return true;
}

// Runs before the form is opened, so the load event already finds the values. It touches variables
// and settings of the dialog record, not form objects, which do not exist yet.
void LoadFormVariables(DialogHandle dialog, const std::string& name, const DialogVariables& variables)
{
    dialog->formSwitches.clear();
    for (const auto& [variable, text] : variables) {
        // Keys that steer the run, object states and list items are no variables of the form; they
        // are handled by the parts that know them.
        if (IsFormRunKey(variable) || IsFormStateKey(variable) || IsFormItemsKey(variables, variable))
            continue;
        // Switches come as "0" and "1": check boxes and radio buttons read numbers, and
        // the number gives the same text back.
        if (text == "0" || text == "1") {
            SetDialogLong(dialog, variable.c_str(), text == "1" ? 1 : 0);
            // Remembers which variables were given as numbers, so that ReadFormVariables can turn
            // them back into text.
            dialog->formSwitches.insert(variable);
            continue;
        }
        Handle h = TbHandleNew(int32_t(text.size()));
        if (h) {
            if (!text.empty())
                std::memcpy(*h, text.data(), text.size());
            SetDialogTextHandle(dialog, variable.c_str(), h);
            TbHandleDispose(h);
        }
    }
    // Pictures the variables show: a damaged text shows none.
    for (const auto& [key, value] : variables)
        if (std::string shown = FormStateKeyObject(key, kFormPictureSuffix); !shown.empty()) {
            std::vector<uint8_t> bytes;
            Handle picture = nullptr;
            if (FormPictureBytes(value, bytes) && !bytes.empty() && (picture = TbHandleNew(int32_t(bytes.size()))))
                std::memcpy(*picture, bytes.data(), bytes.size());
            // Also called with no picture, so a damaged or empty text clears what the variable
            // showed before.
            SetDialogPicture(dialog, shown.c_str(), picture);
            TbHandleDispose(picture);
        }
    dialog->listsEndLoop = 1;
    dialog->clickColumns.clear();
    for (const auto& [key, value] : variables)
        if (std::string column = FormStateKeyObject(key, kFormClickSuffix); !column.empty() && value == "1")
            dialog->clickColumns.insert(column);
    if (auto areas = FormAreas().find(name); areas != FormAreas().end())
        for (const auto& [area, routine] : areas->second)
            SetDialogAreaProc(dialog, area.c_str(), routine, 0);
}

// Needs the opened form, since it fills and changes its objects. The object states come after the
// lists and the focus, and the page is chosen last.
void ShowFormVariables(DialogHandle dialog, const DialogVariables& variables)
{
    FillDialogLists(dialog, variables);
    FillDialogArrays(dialog, variables);
    BindDialogHierarchicalLists(dialog, variables);
    if (auto focus = variables.find(kFormFocusObject); focus != variables.end() && !focus->second.empty())
        GotoDialogObject(dialog, focus->second.c_str());
    ApplyFormObjectStates(dialog, variables);
    // The page the caller shows ("_page", from 1).
    if (auto page = variables.find("_page"); page != variables.end()) {
        const long shown = std::strtol(page->second.c_str(), nullptr, 10);
        // A text that is no number reads as 0 and leaves the page alone, as does a number that
        // does not fit a page.
        if (shown >= 1 && shown <= 32767)
            GotoDialogPage(dialog, int16_t(shown));
    }
}

// Reads back just the variables the caller's map already holds, so a caller must put in a key,
// even with empty text, to get its answer. The dialog must still be open.
void ReadFormVariables(DialogHandle dialog, DialogVariables& variables)
{
    for (auto& [variable, text] : variables) {
        if (IsFormRunKey(variable) || IsFormStateKey(variable) || IsFormItemsKey(variables, variable)
            || variable == "_page")
            continue;
        Handle h = GetDialogTextHandle(dialog, variable.c_str());
        text = h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
        // A switch given as a number comes back as one: the text path has no digits
        // for a number.
        if (!h && dialog->formSwitches.count(variable))
            text = std::to_string(GetDialogLong(dialog, variable.c_str()));
        if (h)
            TbHandleDispose(h);
    }
    ReadDialogLists(dialog, variables);
    ReadDialogArrays(dialog, variables);
    // The map may come from an earlier round; without the erasing, its click or drop would be
    // reported again when this round had none.
    variables.erase(kFormClickedColumn);
    variables.erase(kFormDoubleClicked);
    variables.erase(kFormDropSource);
    if (dialog->dropEnded) {
        DialogDropInfo drop;
        GetDialogDropInfo(dialog, &drop);
        // The source name is a Pascal string, so the text starts after the length byte. The key is
        // present even when the name is empty, which still tells that a drop ended the round.
        variables[kFormDropSource].assign(reinterpret_cast<const char*>(drop.sourceName + 1), drop.sourceName[0]);
    }
    if (!dialog->clickedColumn.empty()) {
        variables[kFormClickedColumn] = dialog->clickedColumn;
        variables[kFormDoubleClicked] = dialog->doubleClicked ? "1" : "0";
    }
}

// Tells whether a form asked for now would really show: this provider is the installed one, no
// scripted answer waits, and there is a screen to answer on.
bool FormDialogsRunOpen()
{
    return &DialogProviderInUse() == &TheFormDialogProvider() && DialogScript().Pending() == 0 && Attended();
}

FormDialogAnswer RunFormWithTitles(const std::string& name, DialogVariables& variables, const std::string& acceptTitle,
                                   const std::string& cancelTitle, bool (*aborted)())
{
    return RunFormWithObjectTitles(name, variables, { { "bOK", acceptTitle }, { "bCancel", cancelTitle } }, aborted);
}

// Runs a named form from loading its variables to closing it, or has the script answer. `aborted`
// may be null; otherwise it is asked after each round, and true ends the run as a cancel. An empty
// answer comes back when the form is missing or does not open.
FormDialogAnswer RunFormWithObjectTitles(const std::string& name, DialogVariables& variables,
                                         const std::vector<std::pair<std::string, std::string>>& titles,
                                         bool (*aborted)())
{
    // A form served to a browser needs no screen.
    if (DialogScript().Pending() > 0 || (!Attended() && !WebServed()))
        return DialogScript().RunForm(name, variables);
    PStringBuffer pascal = CutName(name.c_str());
    if (pascal.s[0] == 0 || !TbResourceGetByName(kDialogFormType, pascal.s)) {
        // The program has no such form: on a real screen the user is told instead of
        // seeing nothing (the alerts' own form is the last resort and is not asked);
        // a test playing the user on the headless screen gets the script's answer.
        DialogLog("form \"" + name + "\" is not in the program's resources");
        if (name != "attention" && !HostDisplayIsHeadless()) { // the alerts' own form
            const std::string text = "The dialog \"" + name + "\" is not available yet.";
            AlertDialogText(text);
        }
        return FormDialogAnswer {};
    }
    DialogLog("form \"" + name + "\" runs");
    DialogHandle dialog = NewDialogContext(true);
    if (dialog)
        dialog->runName = name;
    const bool switchesKeepItOpen = variables.count(kFormSwitchesKeepItOpen) != 0;
    LoadFormVariables(dialog, name, variables);
    // The caller's place, when it is one on the screen now.
    const bool placed = variables.count(kFormWindowRect) != 0;
    TbRect place {};
    if (placed && FormWindowPlace(variables, &place)) {
        const HostRect frame = HostDisplayFrameRect();
        const int32_t frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
        // A place outside the frame is emptied, and the opening below then gets no rectangle and
        // picks the remembered or centred place.
        if (place.top < kTbMenuBarHeight || place.left < 0 || (frameWidth > 0 && place.right > frameWidth)
            || (frameHeight > 0 && place.bottom > frameHeight))
            place = TbRect {};
    }
    // The dialog was made here and passed in, so a failed opening does not dispose of it; that is
    // done here before leaving.
    if (!OpenDialog(name.c_str(), EmptyRect(&place) ? nullptr : &place, 2, 0, false, dialog, false)) {
        DisposeDialogHandle(dialog);
        DialogLog("form \"" + name + "\" could not be opened");
        return FormDialogAnswer {};
    }
    if (const OSType kind = FormWindowKind(name); kind != 0 && !WebServed())
        if (TbWindow* w = WindowOf(dialog)) {
            // The form keeps drawing its own window: the kind takes no update routine.
            ProcessWindowEntry before;
            // Attaching a kind may replace the window's update handler, so the entry is copied
            // first and its handler put back. Without that, the kind and not the form would draw
            // the window.
            const bool had = CopyWindowEntry(w, &before);
            AttachWindowKind(w, kind);
            if (had)
                SetWindowHandler(w, before.updateHandler, before.updateRefCon);
        }
    for (const auto& [object, title] : titles) {
        if (title.empty())
            continue;
        PStringBuffer t = CutName(title.c_str());
        SetDialogObjectTitle(dialog, object.c_str(), false, t.s);
    }
    ShowFormVariables(dialog, variables);
    uint8_t ending[32] = {};
    bool cancelled = false;
    // A round that ends at a resize goes on; so does one that ends at a radio button, a
    // check box or a typed area when the caller takes the answer as final (a click only
    // switched, a value typed and left only changed it: the buttons answer).
    bool left = false;
    for (;;) {
        left = RunDialogLoop(dialog, ending, &cancelled, nullptr);
        if (left || (aborted && aborted()))
            break;
        // The loop's name for a resize, compared over 4 bytes with the length byte included, so an
        // object name merely starting with "+++" does not match.
        if (std::memcmp(ending, "\3+++", 4) == 0)
            continue;
        if (!switchesKeepItOpen || !(DialogObjectIsSwitch(dialog, ending) || DialogObjectIsEntryArea(dialog, ending)))
            break;
        // The form's own routine sees the click while the form stays up, and the
        // object states it sets show at once.
        if (auto routine = FormSwitches().find(name); routine != FormSwitches().end() && routine->second) {
            // The routine works on a copy holding the current values. Just the state keys it
            // leaves there, such as "<name>.enabled", go back to the caller's map; the other
            // values are read from the dialog again at the end, so a cancelled form does not
            // change them.
            DialogVariables now = variables;
            ReadFormVariables(dialog, now);
            routine->second(std::string(reinterpret_cast<const char*>(ending + 1), ending[0]), now);
            for (const auto& [key, value] : now)
                if (IsFormStateKey(key))
                    variables[key] = value;
            ApplyFormObjectStates(dialog, now);
        }
    }
    FormDialogAnswer answer;
    // `aborted` is asked once more, so a run broken off after its last round is not taken for an
    // accepted one.
    answer.accepted = !cancelled && !(aborted && aborted());
    if (answer.accepted) {
        answer.button.assign(reinterpret_cast<const char*>(ending + 1), ending[0]);
        ReadFormVariables(dialog, variables);
    }
    TbRect leftAt {};
    // Taken before closing, since the window is gone afterwards. The place goes back to the caller
    // only if the caller gave one, and also after a cancel.
    SaveDialogPosition(dialog, &leftAt);
    if (placed && !EmptyRect(&leftAt))
        PlaceFormWindow(variables, leftAt);
    CloseDialog(dialog, false);
    DialogLog("form \"" + name + "\": " + (answer.accepted ? answer.button : std::string("Cancel")));
    return answer;
}

namespace {

FormDialogProvider& TheFormDialogProvider()
{
    static FormDialogProvider provider;
    return provider;
}

}  // namespace

void RunFormDialogsOnHeadlessScreen(bool on) { gFormsOnHeadlessScreen = on; }
void RunFileChoosersOnHeadlessScreen(bool on) { gChoosersOnHeadlessScreen = on; }

// One routine per form: a new one replaces the old, and an empty one removes it. The loop looks it
// up at each click, so a change takes effect while the form is up.
void SetFormSwitchProc(const std::string& form, FormSwitchRoutine routine)
{
    if (routine)
        FormSwitches()[form] = std::move(routine);
    else
        FormSwitches().erase(form);
}

void SetFormMenuProc(const std::string& form, FormMenuRoutine routine)
{
    if (routine)
        FormMenus()[form] = std::move(routine);
    else
        FormMenus().erase(form);
}

void SetFormWindowKind(const std::string& form, OSType kind)
{
    if (kind)
        FormKinds()[form] = kind;
    else
        FormKinds().erase(form);
}

OSType FormWindowKind(const std::string& form)
{
    auto found = FormKinds().find(form);
    return found == FormKinds().end() ? 0 : found->second;
}

// Answers for dialogs run by name through RunFormWithObjectTitles, which sets `runName`; for other
// dialogs, or a form without a routine, the answer is the empty one.
FormMenuAnswer AskFormMenuRoutine(DialogHandle dialog, int32_t command, const std::string& focused)
{
    if (!dialog || dialog->runName.empty())
        return {};
    auto routine = FormMenus().find(dialog->runName);
    if (routine == FormMenus().end() || !routine->second)
        return {};
    // A copy: the routine may replace itself.
    const FormMenuRoutine ask = routine->second;
    return ask(command, focused);
}

// Changes what later runs of the form will get; a dialog already open keeps the routines it was
// loaded with. The form's entry goes with its last area.
void SetFormAreaProc(const std::string& form, const std::string& area, DialogAreaRoutine routine)
{
    if (routine)
        FormAreas()[form][area] = std::move(routine);
    else if (auto it = FormAreas().find(form); it != FormAreas().end()) {
        it->second.erase(area);
        if (it->second.empty())
            FormAreas().erase(it);
    }
}

void InstallFormDialogProvider()
{
    // A provider installed before the layer started (an on-screen one, a test's) stays.
    if (DialogProvider* earlier = DialogProviderInstall(&TheFormDialogProvider()))
        DialogProviderInstall(earlier);
    // The mode is read from the current process at each call, not once at installing, because the
    // process may have changed by then.
    TheFormResourceServices().InternalDialogMode = [] { return CurrentLanguageProcess().internalDialogs; };
}

void RemoveFormDialogProvider()
{
    // Another provider installed in the meantime is left in place. The mode service is set back to
    // false in either case.
    if (&DialogProviderInUse() == &TheFormDialogProvider())
        DialogProviderInstall(nullptr);
    TheFormResourceServices().InternalDialogMode = [] { return false; };
}

// A tool bar of another kind than 2 has no window to give here and answers null, as a null tool
// bar does.
TbWindow* ToolBarWindow(const ToolBar7Q* toolBar)
{
    return toolBar && toolBar->Kind() == 2 ? toolBar->Window() : nullptr;
}
