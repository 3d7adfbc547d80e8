/*
 * Implements language commands that act on the form being entered, along with others on windows,
 * formulas, spelling, preferences, the look and tray notifications. A table pairs command numbers
 * with bodies; registering walks it to install them and unregistering walks it again to remove
 * them. A body typically reads its parameters, stops if a command error is pending, and only then
 * changes state or writes results. Requests such as a page change, accept, reject or text
 * selection are left as values in the current entry context, so a later request can still replace
 * an earlier one. Resizing, opening and closing windows are carried out at once.
 */
#include "forms/entry/EntryCommands.h"

#include "app/DatabasePropertiesDialog.h"
#include "app/ProcessLaunch.h"
#include "app/SystrayNotify.h"
#include "app/VSecurityManager.h"
#include "forms/appearance/VI_Manager.h"
#include "forms/entry/EntryResize.h"
#include "forms/entry/ListEntry.h"
#include "forms/entry/saisierec.h"
#include "forms/lists/ProcessMenuBars.h"
#include "engine/records/CurrentRecord.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/FormWindowSize.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/ObjectCommands.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObjectRef.h"
#include "forms/runtime/VFormObject_Control.h"
#include "framework/core/VSystem.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/views/VSpellChecker.h"
#include "framework/windows/WindowServices.h"
#include "language/code/FormulaEditor.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/commands/PointerValues.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageValue.h"
#include "language/services/InterpreterServices.h"
#include "language/runtime/WindowOperations.h"
#include "forms/entry/EntryDispatcher.h"
#include "plugins/gateway/ExternalWindows.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "storage/ModuleMgr.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

using namespace formrec;

namespace {

// The result can be null, so callers test it before use. Several bodies also test Form(), as a
// context alone does not guarantee a form.
saisierec* Context() { return CurrentEntryContext(nullptr); }

// --- Pages ----------------------------------------------------------------------------------

int16_t PageGoal(saisierec& context) { return context.pendingPage_ > 0 ? context.pendingPage_ : int16_t(context.CurrentPage()); }

// The page is only noted as pending; nothing is switched here. Numbers out of range are pulled to
// the nearest page instead of failing: in a form of 3 pages, 9 gives 3 and -2 gives 1.
void GotoPageBody(CommandCall& call)
{
    const int32_t page = GetLongParam(call, 1);
    saisierec* context = Context();
    if (CommandErrorPending() || !context || !context->Form())
        return;
    // The floor of 1 keeps the bounds of the clamp below in order when the form reports no pages.
    const int32_t count = std::max<int32_t>(PageCount(context->Form()), 1);
    context->pendingPage_ = int16_t(std::clamp<int32_t>(page, 1, count));
}

void NextPageBody(CommandCall&)
{
    saisierec* context = Context();
    if (!context || !context->Form())
        return;
    // Counts from a page already pending, not from the one shown, so calls add up: on page 2 of 5,
    // two calls in one method leave 4 pending. On the last page the request is dropped and
    // whatever was pending stays.
    const int16_t page = PageGoal(*context);
    if (page < PageCount(context->Form()))
        context->pendingPage_ = int16_t(page + 1);
}

void PreviousPageBody(CommandCall&)
{
    saisierec* context = Context();
    if (!context || !context->Form())
        return;
    // The same counting from the pending page, downwards: with page 4 pending and page 2 shown,
    // this leaves 3. Page 1 is the floor, with no wrap to the last page.
    const int16_t page = PageGoal(*context);
    if (page > 1)
        context->pendingPage_ = int16_t(page - 1);
}

// --- Accept and reject ------------------------------------------------------------------------

void AcceptBody(CommandCall&)
{
    saisierec* context = Context();
    if (!context)
        return;
    // Clears an earlier cancel, so that of a cancel and an accept in the same event the later one
    // counts. The leave flag and the result go together: one asks the entry to end, the other says
    // how it ended.
    context->cancelled_ = 0;
    context->leaveRequested_ = 1;
    context->result_ = kEntryAccepted;
}

// Has two forms. With a field as parameter it designates that field and leaves the refusal flag
// alone; without one it sets the flag.
void RejectBody(CommandCall& call)
{
    saisierec* context = Context();
    // Rejecting has a meaning only while a form event is running, which an event depth above 0
    // shows. Outside one the command fails with error -4.
    if (!context || context->eventDepth_ == 0) {
        ThrowCommandError(-4);
        return;
    }
    if (call.count >= 1 && IsFieldOperand(call.Param(1))) {
        context->designatedTable_ = OperandTable(call.Param(1));
        context->designatedField_ = OperandField(call.Param(1));
        return;
    }
    context->refusal_ = 1;
}

// --- Selection ----------------------------------------------------------------------------------

// The reference of a command's first parameter as a walk takes it.
struct FirstReference {
    // A value owned by this struct. It starts undefined so that the destructor can clear it even
    // when the reference turned out to be a name or could not be read.
    LanguageValueRecord pointer = MakeUndefined();
    Str255 name = {};
    int16_t taken = 0;
    // `taken` is the number of parameters the reference used up; callers go on reading at taken +
    // 1 and treat 0 as no reference.
    explicit FirstReference(CommandCall& call) { taken = ReadFormObjectReference(call, pointer, name); }
    ~FirstReference() { ClearValue(pointer); }
    // Not copyable, since two copies would both clear the same pointer value when they are
    // destroyed.
    FirstReference(const FirstReference&) = delete;
    FirstReference& operator=(const FirstReference&) = delete;
    const LanguageValueRecord* Pointer() const { return pointer.type == kLvPointer ? &pointer : nullptr; }
    // Makes a new counted reference on each call; the caller must Release it. The pointer passed
    // is null when the reference was given by name.
    VFormObjectRef* NewRef() const { return new VFormObjectRef(Pointer(), name); }
};

// Three or more parameters mean that an object reference comes first; with fewer, the object being
// entered is asked and the results go to parameters 1 and 2.
void GetHighlightBody(CommandCall& call)
{
    // The answer when no object has a selection to report: the end lies before the start, which a
    // real selection or an insertion point cannot give. These values are still written to the
    // caller's variables.
    int32_t positions[2] = { -1, -2 };
    int16_t out = 1;
    saisierec* context = Context();
    if (call.count >= 3) {
        FirstReference ref(call);
        if (CommandErrorPending() || ref.taken == 0)
            return;
        // The results follow the reference: one that took two parameters puts them in 3 and 4.
        out = int16_t(ref.taken + 1);
        int32_t found = 0;
        int32_t got[2] = { -1, -2 };
        if (context)
            ForEachObjectByRef(context, ref.Pointer(), ref.name, GetObjectSelection, nullptr, &found, got);
        if (found) {
            positions[0] = got[0];
            positions[1] = got[1];
        }
    } else if (VFormObject* object = context ? context->CurrentEntryObject() : nullptr) {
        int32_t found = 0;
        int32_t got[2] = { -1, -2 };
        VFormObjectRef none(nullptr, reinterpret_cast<const uint8_t*>(""));
        // Calls the function that the walk above uses for each match, here for a single known
        // record, so both ways give positions with the same meaning. `none` only fills the
        // reference argument.
        GetObjectSelection(object->Record(), true, nullptr, &found, got, none);
        if (found) {
            positions[0] = got[0];
            positions[1] = got[1];
        }
    }
    if (out <= call.count)
        SetLongOutParam(call, out, positions[0]);
    if (out + 1 <= call.count)
        SetLongOutParam(call, int16_t(out + 1), positions[1]);
}

void HighlightTextBody(CommandCall& call)
{
    saisierec* context = Context();
    int16_t first = 1;
    if (call.count >= 3) {
        FirstReference ref(call);
        if (CommandErrorPending() || ref.taken == 0)
            return;
        first = int16_t(ref.taken + 1);
        if (context) {
            // The object is named for focus before the range is stored below, because the range
            // itself carries no object. The body gives up its own hold on the reference straight
            // after.
            VFormObjectRef* reference = ref.NewRef();
            context->SetObjectToFocus(reference);
            reference->Release();
        }
    }
    const int32_t start = GetLongParam(call, first);
    const int32_t end = GetLongParam(call, int16_t(first + 1));
    if (CommandErrorPending() || !context)
        return;
    // The language counts characters from 1 and the context from 0: 1 and 4 are stored as 0 and 3.
    // Clamping comes before the cast, as a large end such as 100000, meant as "to the end", would
    // otherwise wrap in 16 bits; it becomes 32000.
    context->selectionStart_ = int16_t(std::clamp<int32_t>(start - 1, 0, 32000));
    context->selectionEnd_ = int16_t(std::clamp<int32_t>(end - 1, 0, 32000));
}

void EditedTextBody(CommandCall& call)
{
    saisierec* context = Context();
    auto* control = context ? dynamic_cast<VFormObject_Control*>(context->CurrentEntryObject()) : nullptr;
    Handle text = nullptr;
    // The text arrives in a handle this body has to dispose of, once the result has been set from
    // it.
    if (control && control->GetTextValue(&text) && text) {
        SetTextResultFromHandle(call, text);
        TbHandleDispose(text);
        return;
    }
    // A handle can have been filled in although the call failed, so it is freed on this path too
    // before the empty result is given.
    if (text)
        TbHandleDispose(text);
    static const uint8_t kEmpty[1] = { 0 };
    SetStringResult(call, kEmpty);
}

// --- Resizing -----------------------------------------------------------------------------------

bool InSizeRange(int32_t v) { return v >= 0 && v <= 32000; }

// Takes either an object name followed by two sizes, or two sizes with an optional star. Name and
// sizes are checked before the form is touched, so a refused call leaves it as it was.
void FormAnchorBody(CommandCall& call)
{
    saisierec* context = Context();
    const bool named = call.count >= 1 && (call.Param(1).type == kLvText || call.Param(1).type == kLvAlpha ||
                                              call.Param(1).type == kLvFixedString);
    Str255 name = {};
    int16_t first = 1;
    if (named) {
        GetStringParam(call, 1, name);
        // The name is kept in a record with room for 31 characters; a longer one is refused, not
        // cut, since a shortened name could match another object.
        if (name[0] == 0 || name[0] > 31) {
            ThrowCommandError(kErrFormSizeOutOfRange);
            return;
        }
        first = 2;
    }
    const int32_t h = GetLongParam(call, first);
    const int32_t v = GetLongParam(call, int16_t(first + 1));
    if (CommandErrorPending())
        return;
    if (!InSizeRange(h) || !InSizeRange(v)) {
        ThrowCommandError(kErrFormSizeOutOfRange);
        return;
    }
    // A named object or a star after the sizes is stored as negated sizes. So 20 and 10 alone are
    // kept as 20 and 10, but as -20 and -10 with a star or a name. The range check on the positive
    // values leaves the sign free for this.
    const bool negate = named || (call.count >= first + 2 && IsStarParam(call, int16_t(first + 2)));
    if (!context || !context->Form())
        return;
    // The fields are read, changed and written back as a block, so the settings not named here
    // survive. Without the read they would all become zero.
    EditorFields fields {};
    if (!GetEditorFields(context->Form(), &fields))
        return;
    // Wipes the old name first, since a shorter new one would leave its tail behind. Without a
    // name only a zero length byte is copied, which removes the earlier object.
    std::memset(fields.sizeObjectName, 0, sizeof fields.sizeObjectName);
    std::memcpy(fields.sizeObjectName, name, size_t(name[0]) + 1);
    fields.sizes[4] = int16_t(negate ? -h : h);
    fields.sizes[5] = int16_t(negate ? -v : v);
    SetEditorFields(context->Form(), fields);
    // The stored sizes do not reach the open window by themselves; its limits are worked out again
    // here.
    ApplyWindowSizeLimits(*context);
}

// Serves both directions, told apart by the command number. Omitted limits keep their present
// values.
void FormResizingBody(CommandCall& call)
{
    const bool horizontal = call.number == kCmdSetFormHorizontalResizing;
    saisierec* context = Context();
    if (call.count < 1)
        return;
    const bool resizable = GetBooleanParam(call, 1) != 0;
    // The start value lies outside 0 to 32000, so a limit that was given but did not fill its
    // variable is refused by the range check below.
    int32_t minimum = -1, maximum = -1;
    if (call.count >= 2)
        GetOptionalLongParam(call, 2, &minimum);
    if (call.count >= 3)
        GetOptionalLongParam(call, 3, &maximum);
    if (CommandErrorPending())
        return;
    if ((call.count >= 2 && !InSizeRange(minimum)) || (call.count >= 3 && !InSizeRange(maximum))) {
        ThrowCommandError(kErrFormSizeOutOfRange);
        return;
    }
    if (!context || !context->Form())
        return;
    int16_t lo = 0, hi = 0;
    // The present limits are read first because both are written back together: with 100 to 600
    // and only a minimum of 200 given, 200 to 600 is stored.
    if (horizontal) {
        GetHorizontalResizing(*context, &lo, &hi);
        SetHorizontalFixed(*context, !resizable);
    } else {
        GetVerticalResizing(*context, &lo, &hi);
        SetVerticalFixed(*context, !resizable);
    }
    if (call.count >= 2)
        lo = int16_t(minimum);
    if (call.count >= 3)
        hi = int16_t(maximum);
    if (horizontal)
        SetWidthLimits(*context, lo, hi);
    else
        SetHeightLimits(*context, lo, hi);
    ApplyWindowSizeLimits(*context);
}

// 674: the table's form read into a context of its own, as an entry reads it, and
// measured; a form the table does not have changes no variable.
void FormPropertiesBody(CommandCall& call)
{
    // The table is optional, so every later parameter shifts by one: the name is parameter 2 after
    // a table and 1 without, and the results start right after it.
    const bool tableGiven = call.count >= 1 && IsFieldOperand(call.Param(1));
    int16_t table = tableGiven ? OperandTable(call.Param(1)) : int16_t(0);
    // Without a table, or with table number 0, the default table of the process is used; if that
    // is 0 as well, the lookup below is skipped.
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    const int16_t at = tableGiven ? 2 : 1;
    Str255 name = {};
    GetStringParam(call, at, name);
    if (CommandErrorPending())
        return;
    if (name[0] > 31)
        name[0] = 31;
    const int16_t index = table > 0 && name[0] ? FindTableFormByName(table, name) : int16_t(0);
    if (index <= 0)
        return;
    FormRef reference;
    reference.Init(TheFormResourceServices().TableFormList(table));
    reference.SetByIndex(index, name);
    TableEntry* entry = TableEntryOf(table);
    // A separate local context, so that loading and measuring leave the form being entered alone.
    // It is gone when the body returns, hence the values are copied out below.
    VFormContext form(entry ? entry->fieldArray : nullptr, false);
    if (!form.LoadForm(reference, false))
        return;
    // Must come before measuring, which works on the chain of the current page.
    form.SetCurrentPage(1);
    int16_t width = 5, height = 5;
    GetFormWindowSize(form.Form(), form.CurrentPageChain(), &width, &height);
    EditorFields fields {};
    GetEditorFields(form.Form(), &fields);
    const int16_t first = int16_t(at + 1);
    if (call.count >= first)
        SetLongOutParam(call, first, width);
    // An earlier output that failed stops the later ones, so the first error is the one that stays
    // pending.
    if (call.count >= first + 1 && !CommandErrorPending())
        SetLongOutParam(call, int16_t(first + 1), height);
    if (call.count >= first + 2 && !CommandErrorPending())
        SetLongOutParam(call, int16_t(first + 2), fields.formValue);
    // Whether the window may be resized that way: what 892 and 893 take.
    if (call.count >= first + 3 && !CommandErrorPending())
        SetBooleanOutParam(call, int16_t(first + 3), fields.fixedWidth == 0);
    if (call.count >= first + 4 && !CommandErrorPending())
        SetBooleanOutParam(call, int16_t(first + 4), fields.fixedHeight == 0);
    if (call.count >= first + 5 && !CommandErrorPending()) {
        Str255 title = {};
        // The title is cut to 31 characters in a buffer of its own; the length byte is set first
        // because the copy uses it.
        title[0] = std::min<uint8_t>(fields.windowTitle[0], 31);
        std::memcpy(title + 1, fields.windowTitle + 1, title[0]);
        SetStringOutParam(call, int16_t(first + 5), title);
    }
}

// 699: the resource type is its four characters (a shorter text padded with spaces).
void MapModuleIdBody(CommandCall& call)
{
    const std::string module = GetTextParamBytes(call, 1);
    const std::string typeText = GetTextParamBytes(call, 2);
    const int32_t id = GetLongParam(call, 3);
    if (CommandErrorPending())
        return;
    ResType type = 0;
    // Builds the type from the first character down to the last, eight bits at a time: "AB" is
    // padded to "AB" and two spaces, 0x41422020. Characters after the fourth are ignored.
    for (size_t k = 0; k < 4; ++k)
        type = (type << 8) | uint8_t(k < typeText.size() ? typeText[k] : ' ');
    const int16_t given = int16_t(std::clamp<int32_t>(id, INT16_MIN, INT16_MAX));
    ModuleMgr* modules = TheModuleMgr();
    // Without a module manager the number comes back unmapped, though already limited to 16 bits:
    // 40000 gives 32767.
    SetLongResult(call, modules ? modules->MapResourceIDByModuleName(module, type, given) : given);
}

// --- Formulas -----------------------------------------------------------------------------------

// 805: the methods formulas may call become the array's texts (an empty array: none).
void SetFormulaMethodsBody(CommandCall& call)
{
    const int32_t count = GetTextArrayParamSize(call, 1);
    if (CommandErrorPending() || count < 0)
        return;
    std::vector<std::string> names;
    // Array elements count from 1. Only an index is passed here, so the size call above, which
    // names the parameter, has to come first. Blank elements are skipped: three elements with one
    // blank give two names.
    for (int32_t i = 1; i <= count; ++i) {
        uint8_t s[256] = {};
        GetTextArrayElement(i, s);
        if (s[0] != 0)
            names.emplace_back(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    GetCommandEnabler()->SetAllowedMethodNames(names);
}

// 908: the array receives them.
void GetFormulaMethodsBody(CommandCall& call)
{
    if (call.count < 1)
        return;
    const std::vector<std::string> names = GetCommandEnabler()->AllowedMethodNames();
    // The array is sized before its elements are set and handed back to the parameter last;
    // elements set after that store would not be part of it. Vector item 0 goes to element 1.
    ResizeTextArrayParam(call, 1, int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        Str255 p = { uint8_t(std::min<size_t>(names[i].size(), 255)) };
        std::memcpy(p + 1, names[i].data(), p[0]);
        SetTextArrayElement(int32_t(i + 1), p);
    }
    StoreArrayParam(call, 1);
}

// 806: the text (or fixed string) of the variable edited as a formula of the table;
// accepted, the variable takes the edited text.
void EditFormulaBody(CommandCall& call)
{
    // Set first so that every early return below, a cancelled editor included, leaves OK false.
    SetOK(false);
    // A field counts as the table only when another parameter follows; a field given alone is
    // taken as the value to edit.
    const bool tableGiven = call.count >= 2 && IsFieldOperand(call.Param(1));
    const int16_t table = tableGiven ? OperandTable(call.Param(1)) : int16_t(0);
    const int16_t at = tableGiven ? 2 : 1;
    if (call.count < at || !call.params[at - 1])
        return;
    LanguageValueRecord current;
    if (!GetAnyParamValue(call, at, current))
        return;
    // The type is kept aside because the value is cleared before the test. Other types are turned
    // away here, as reading them as text below might convert them.
    const uint8_t kind = current.type;
    ClearValue(current);
    if (kind != kLvText && kind != kLvFixedString && kind != kLvAlpha)
        return;
    const std::string before = GetTextParamBytes(call, at);
    if (CommandErrorPending())
        return;
    Handle text = TbHandleNew(int32_t(before.size()));
    if (text == nullptr)
        return;
    if (!before.empty())
        std::memcpy(*text, before.data(), before.size());
    // The editor works on this copy in the handle, so the variable is untouched unless the formula
    // is accepted.
    const bool accepted = EditFormulaText(table, text);
    if (accepted) {
        // The size is asked again because the edited text may be longer or shorter than the one
        // put in. OK becomes true only if the variable could really be written.
        SetTextOutParamFromBytes(call, at, *text, TbHandleGetSize(text));
        SetOK(!CommandErrorPending());
    }
    TbHandleDispose(text);
}

// --- Spelling -----------------------------------------------------------------------------------

// 900: the spelling dialog over the text of the object being edited, when its editor is
// one that can be checked (a password field never is).
void CheckEditedSpellingBody(CommandCall&)
{
    saisierec* context = Context();
    auto* control = context ? dynamic_cast<VFormObject_Control*>(context->CurrentObject()) : nullptr;
    if (VFrameTextEdit* editor = control ? control->NativeEditor() : nullptr)
        editor->CheckSpelling();
}

// 904: the speller's language; OK is whether its dictionaries opened.
void SetSpellingLanguageBody(CommandCall& call)
{
    const int32_t language = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    // A negative number is stopped before the cast, which would turn -1 into 4294967295.
    SetOK(language >= 0 && SetSpellingLanguage(uint32_t(language)));
}

// --- Preferences --------------------------------------------------------------------------------

std::string FoldedName(const std::string& s)
{
    std::string out = s;
    // The cast to unsigned char is required: std::tolower is undefined for negative values other
    // than EOF, and bytes above 127 are negative where char is signed.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The page a path names: "/section/page" (or "/section": its first page) matched in
// order, a path without the leading slash by its last element among every page; 0
// when nothing matches.
int32_t PreferencesPageOfPath(const std::string& path, bool designMode)
{
    std::vector<std::string> parts;
    // Skips a leading slash. Empty parts are dropped in the loop, so "/a//b/" gives the same two
    // parts as "/a/b".
    size_t from = path.empty() || path[0] != '/' ? 0 : 1;
    while (from <= path.size()) {
        const size_t slash = path.find('/', from);
        const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (!part.empty())
            parts.push_back(FoldedName(part));
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    if (parts.empty())
        return 0;
    const bool rooted = path[0] == '/';
    for (const PropertiesSection& section : GetPropertiesPageList(designMode).sections) {
        if (rooted) {
            // A section without pages is passed over even when its name matches, which also makes
            // front() below valid.
            if (FoldedName(section.text) != parts[0] || section.pages.empty())
                continue;
            if (parts.size() == 1)
                return section.pages.front().page;
            // Once the section has matched, the search ends there: an unknown page gives 0 and no
            // other section is tried. Parts after the second are not looked at.
            for (const PropertiesPage& page : section.pages)
                if (FoldedName(page.text) == parts[1])
                    return page.page;
            return 0;
        }
        // Without a leading slash only the last part counts, so "a/b" looks for page "b" in every
        // section and the first match wins.
        for (const PropertiesPage& page : section.pages)
            if (FoldedName(page.text) == parts.back())
                return page.page;
    }
    return 0;
}

// 903: only the Designer and the Administrator open the properties; a path that names
// no page opens nothing.
void OpenPreferencesBody(CommandCall& call)
{
    const std::string path = GetTextParamBytes(call, 1);
    if (CommandErrorPending())
        return;
    SetOK(false);
    VSecurityManager* security = TheSecurityManager();
    if (security && !security->IsDesignerOrAdministrator()) {
        Str255 text = {};
        TbStringListGetItem(text, kPreferencesRefusedList, kPreferencesRefusedItem);
        AlertDialog(text);
        return;
    }
    const bool designMode = !security || security->IsDesigner();
    const int32_t page = PreferencesPageOfPath(path, designMode);
    // Page 0 has two causes: an empty path still opens the dialog with no page chosen, while a
    // path that matched nothing stops here with OK false.
    if (page <= 0 && !path.empty())
        return;
    RunDatabasePropertiesDialog(page, designMode);
    SetOK(true);
}

// --- Queries ------------------------------------------------------------------------------------

void FormWindowBody(CommandCall& call)
{
    saisierec* context = Context();
    TbWindow* window = context ? context->EntryWindow() : nullptr;
    // This id is the number CLOSE WINDOW turns back into a window; 0 stands for no window.
    SetLongResult(call, window ? int32_t(window->id) : 0);
}

// 890: each change is cut where the size would leave the form's limits, never turned
// around when the window is already beyond one.
void ResizeFormWindowBody(CommandCall& call)
{
    const int32_t dw = GetLongParam(call, 1), dh = GetLongParam(call, 2);
    saisierec* context = Context();
    TbWindow* window = context && context->Form() ? context->EntryWindow() : nullptr;
    if (CommandErrorPending() || !window)
        return;
    int16_t minW = 0, maxW = 0, minH = 0, maxH = 0;
    WindowSizeLimits(*context, &minW, &maxW, &minH, &maxH);
    const TbRect& p = window->port.portRect;
    const int32_t w = p.right - p.left, h = p.bottom - p.top;
    // Returns the part of a change that fits. At width 500 with a maximum of 600, +200 becomes
    // +100; at 300 with a minimum of 250, -100 becomes -50. At 700, already past 600, the room
    // left is negative and is raised to 0, so +50 does nothing instead of shrinking the window.
    auto limit = [](int32_t size, int32_t change, int32_t lo, int32_t hi) {
        if (change > 0)
            return std::min(change, std::max<int32_t>(0, hi - size));
        if (change < 0)
            return std::max(change, std::min<int32_t>(0, lo - size));
        return int32_t(0);
    };
    // The upper limit is raised to the lower one when it is smaller, so a form with a minimum of
    // 300 and a maximum of 0 counts as fixed at 300.
    const int32_t cw = limit(w, dw, minW, std::max(minW, maxW)), ch = limit(h, dh, minH, std::max(minH, maxH));
    if (cw == 0 && ch == 0)
        return;
    ResizeEntryWindow(*context, int16_t(w + cw), int16_t(h + ch));
    // Inside a form event the resize event follows that event's end.
    HandleWindowResize(*context, context->eventDepth_ == 0, false);
}

// Describes what an object shows as something a pointer can refer to: its field if it has one,
// else the variable of an active object. False means there is nothing to point to, and the caller
// then makes a nil pointer.
bool TargetOf(VFormObject* object, PointerTarget* target)
{
    if (!object)
        return false;
    int16_t t = 0, f = 0;
    if (object->GetFieldSource(&t, &f, nullptr)) {
        target->variable = false;
        target->table = t;
        target->field = f;
        return true;
    }
    Handle record = object->Record();
    if (Kind(record) != kKindActive)
        return false;
    uint8_t name[32];
    Name(record, kActiveVariableOffset, name);
    // An active object without a variable name has nothing a pointer could name.
    if (name[0] == 0)
        return false;
    // The scope byte of the record is reduced to the two numbers pointers use: 2 when it is set, 1
    // when it is zero.
    target->scope = Byte(record, kActiveScopeOffset) ? 2 : 1;
    target->name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
    return true;
}

void FocusObjectBody(CommandCall& call)
{
    saisierec* context = Context();
    PointerTarget target;
    LanguageValueRecord pointer = TargetOf(context ? context->CurrentObject() : nullptr, &target)
                                      ? MakePointerValue(target)
                                      : MakeNilPointer();
    TakePointerResult(call.result, pointer);
}

// 607 and 608: what the form kept of the last click in one of its lists.
const LastListClick* KeptListClick()
{
    VFormContext* form = FormOfByRefCommand(nullptr);
    // A click counts only once its `set` flag is on. The pointer leads into the form's context, so
    // use it within the command and do not keep it.
    return form && form->ListClick().set ? &form->ListClick() : nullptr;
}

void ClickedObjectBody(CommandCall& call)
{
    const LastListClick* click = KeptListClick();
    // A first parameter that is not a variable is passed over, and the column and row are still
    // answered.
    if (call.count >= 1 && IsVariableOperand(call.Param(1))) {
        PointerTarget target;
        // A click may have been kept without a field or a variable name; the pointer is then nil
        // although column and row are real.
        const bool named = click && (click->isField || !click->name.empty());
        if (named && click->isField) {
            target.variable = false;
            target.table = click->table;
            target.field = click->field;
        } else if (named) {
            target.scope = click->scope;
            target.name = click->name;
        }
        LanguageValueRecord pointer = named ? MakePointerValue(target) : MakeNilPointer();
        SetVariableFromOperand(call.Param(1), pointer);
        if (CommandErrorPending())
            return;
    }
    // Without a kept click the column is -1 and the row 0.
    if (call.count >= 2)
        SetLongOutParam(call, 2, click ? click->column : -1);
    if (call.count >= 3 && !CommandErrorPending())
        SetLongOutParam(call, 3, click ? click->row : 0);
}

void LastClickValueBody(CommandCall& call)
{
    const LastListClick* click = KeptListClick();
    SetLongResult(call, click ? click->value : -1);
}

void CurrentFormTableBody(CommandCall& call)
{
    saisierec* context = Context();
    LanguageValueRecord pointer = MakeNilPointer();
    if (context && context->Form() && context->TableNumber() > 0) {
        PointerTarget target;
        target.variable = false;
        target.table = context->TableNumber();
        // Field 0 makes this a pointer to the table itself, not to one of its fields.
        target.field = 0;
        pointer = MakePointerValue(target);
    }
    TakePointerResult(call.result, pointer);
}

void SetEntryCharacterBody(CommandCall& call)
{
    Str255 text = {};
    GetStringParam(call, 1, text);
    saisierec* context = Context();
    if (CommandErrorPending() || !context)
        return;
    // Only the first byte of the text is kept. Empty text stores 0, which the reading command
    // below takes as no character.
    context->entryCharacter_ = text[0] ? text[1] : uint8_t(0);
}

void GetEntryCharacterBody(CommandCall& call)
{
    saisierec* context = Context();
    uint8_t text[2] = { 0, 0 };
    if (context && context->entryCharacter_) {
        text[0] = 1;
        text[1] = context->entryCharacter_;
    }
    SetStringResult(call, text);
}

void ListFormLineBody(CommandCall& call)
{
    auto* list = dynamic_cast<saisierec_list*>(Context());
    SetLongResult(call, list && list->currentLine_ >= 0 ? list->currentLine_ + 1 : 0);
}

// --- Focus --------------------------------------------------------------------------------------

void GotoObjectBody(CommandCall& call)
{
    FirstReference ref(call);
    if (CommandErrorPending() || ref.taken == 0)
        return;
    int32_t position = -1;
    const bool at = call.number == kCmdGotoObjectAtPosition;
    // The position is read only for the command that has one, and it is optional there too: left
    // out, -1 is passed on. It follows the reference, wherever that ended.
    if (at && call.count > ref.taken)
        GetOptionalLongParam(call, int16_t(ref.taken + 1), &position);
    saisierec* context = Context();
    if (CommandErrorPending() || !context || !context->Form())
        return;
    VFormObjectRef* reference = ref.NewRef();
    if (at)
        context->SetObjectToFocus(reference, position);
    else
        context->SetObjectToFocus(reference);
    reference->Release();
}

// --- Windows ------------------------------------------------------------------------------------

void CloseWindowBody(CommandCall& call)
{
    TbWindow* front = FrontWindowOfProcessStack();
    if (call.count == 0) {
        if (front)
            CloseWindowsDownTo(WindowStackIndex(front));
        return;
    }
    const int32_t reference = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    TbWindow* window = reference ? TbWindowFromId(uint32_t(reference)) : nullptr;
    // Plug-in windows are tried first and may be closed wherever they stand in the order. An
    // ordinary window must be the front one of the process; anything else, a reference of 0
    // included, ends in the error below.
    if (window && FindExternalWindowIndex(window) > 0) {
        CloseExternalWindow(window, false);
        return;
    }
    if (window && window == front) {
        CloseWindowsDownTo(WindowStackIndex(front));
        return;
    }
    ThrowCommandError(kErrNotAWindowOfTheProcess);
}

// The types that ask for no close box even when given negated.
bool NoCloseBoxType(int32_t type) { return type == 0 || type == 1 || type == 4 || (type >= 8 && type <= 31); }

void OpenAreaWindowBody(CommandCall& call)
{
    // Set before the parameters are read, so a call that stops on an error answers 0.
    SetLongResult(call, 0);
    int32_t values[5] = { 0, 0, 0, 0, 0 };
    for (int16_t n = 1; n <= 5; ++n)
        values[n - 1] = GetLongParam(call, n);
    Str255 title = {}, area = {};
    GetStringParam(call, 6, title);
    GetStringParam(call, 7, area);
    if (CommandErrorPending())
        return;
    title[0] = std::min<uint8_t>(title[0], 80);
    area[0] = std::min<uint8_t>(area[0], 80);
    auto c16 = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); };
    // The parameters come in the order left, top, right, bottom and the rectangle wants top and
    // left first: 10, 20, 300, 200 becomes 20, 10, 200, 300. Values beyond 16 bits are limited,
    // not wrapped.
    const TbRect rect { c16(values[1]), c16(values[0]), c16(values[3]), c16(values[2]) };
    const int32_t type = values[4];
    // A negative type asks for a close box and its absolute value is the real type. So -5 opens
    // type 5 with a close box, 5 opens it without, and -12 gets none because type 12 is on the
    // list above.
    const bool closeBox = type < 0 && !NoCloseBoxType(-type);
    // Kept and put back after the call, as opening a window may select another port and the
    // running method would go on drawing there.
    TbPort* port = TbPortCurrent();
    TbWindow* window = OpenExternalWindow(std::string(reinterpret_cast<const char*>(area + 1), area[0]), rect, title,
        int16_t(std::clamp<int32_t>(type < 0 ? -type : type, 0, 32767)), closeBox);
    TbPortSetCurrent(port);
    SetLongResult(call, window ? int32_t(window->id) : 0);
}

// 152 shares the body of 187 and 188: the last application menu item the process ran.
void ScreenSizeBody(CommandCall& call)
{
    if (call.number == kCmdMenuChoice) {
        SetLongResult(call, CurrentMenuState().lastChoice);
        return;
    }
    const bool width = call.number == kCmdScreenWidth;
    ScreenArea area;
    bool known = false;
    // With a parameter the whole screen is measured. Without one it is the content area of the
    // main window, with the screen as the fallback; 0 is the answer if neither is known.
    if (call.count >= 1)
        known = VSystem::GetScreenRect(area);
    else
        known = VSystem::GetMainContentRect(area) || VSystem::GetScreenRect(area);
    SetLongResult(call, known ? (width ? area.width : area.height) : 0);
}

void PlatformInfoBody(CommandCall& call)
{
    const int32_t values[3] = { kPlatformValue, kSystemVersionValue, kProcessorValue };
    // Handles one to three output variables and writes each in its own type, so a real variable
    // stays real.
    for (int16_t n = 1; n <= std::min<int16_t>(call.count, 3); ++n) {
        if (GetOutParamKind(call, n) == kLvReal)
            SetRealOutParam(call, n, values[n - 1]);
        else
            SetLongOutParam(call, n, values[n - 1]);
    }
}

// --- The look ----------------------------------------------------------------------------------

void SetLookBody(CommandCall& call)
{
    const int32_t n = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    // The language numbers looks from 0 and the manager from 1: 0 to 4 become 1 to 5, and -1
    // passes unchanged. Other numbers are ignored without an error.
    const int32_t look = n >= 0 ? n + 1 : n;
    appearance::VI_Manager* manager = appearance::TheLookManager();
    if (look < -1 || look > 5 || !manager)
        return;
    // Choosing the look already in use ends here and spares redrawing every window.
    if (appearance::GetLookNumber(manager->currentLook) == look)
        return;
    appearance::SelectLook(look);
    // Windows are invalidated after the look has changed, so their next update paints with the new
    // one. The rectangle spans nearly all 16-bit coordinates and so covers a window of any size.
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (w->visible)
            TbWindowInvalidateRect(w, TbRect { -32767, -32767, 32767, 32767 });
}

// --- The notification area ------------------------------------------------------------------

void TrayNotificationBody(CommandCall& call)
{
    SetOK(false);
    Str255 title = {}, text = {};
    GetStringParam(call, 1, title);
    GetStringParam(call, 2, text);
    int32_t seconds = 999999;
    if (call.count >= 3)
        GetOptionalLongParam(call, 3, &seconds);
    VSystrayNotify* icon = TheSystrayIcon();
    if (CommandErrorPending() || !icon)
        return;
    icon->SetBalloon(std::string(reinterpret_cast<const char*>(title + 1), title[0]),
        std::string(reinterpret_cast<const char*>(text + 1), text[0]));
    // Seconds become milliseconds in 64 bits, since 3000000 seconds would overflow 32 bits; the
    // result is then limited to INT32_MAX. A negative time becomes 0, and the default of 999999
    // seconds fits.
    icon->SetBalloonTimeout(uint32_t(std::clamp<int64_t>(int64_t(seconds) * 1000, 0, INT32_MAX)));
    icon->Show();
    SetOK(true);
}

struct Row {
    int16_t number;
    CommandBody body;
};
// The one list that both registering and unregistering use, so a new command needs only a row
// here. Where two numbers share a body, the body either looks at call.number or does the same for
// both.
const Row kRows[] = {
    { kCmdGotoPage, GotoPageBody },
    { kCmdNextPage, NextPageBody },
    { kCmdPreviousPage, PreviousPageBody },
    { kCmdAcceptEntry, AcceptBody },
    { kCmdRejectEntry, RejectBody },
    { kCmdGetHighlight, GetHighlightBody },
    { kCmdHighlightText, HighlightTextBody },
    { kCmdGetEditedText, EditedTextBody },
    { kCmdSetFormAnchor, FormAnchorBody },
    { kCmdSetFormHorizontalResizing, FormResizingBody },
    { kCmdSetFormVerticalResizing, FormResizingBody },
    { kCmdFormWindow, FormWindowBody },
    { kCmdCurrentFormWindow, FormWindowBody },
    { kCmdResizeFormWindow, ResizeFormWindowBody },
    { kCmdFocusObject, FocusObjectBody },
    { kCmdCurrentFormTable, CurrentFormTableBody },
    { kCmdClickedObject, ClickedObjectBody },
    { kCmdGetFormProperties, FormPropertiesBody },
    { kCmdMapModuleId, MapModuleIdBody },
    { kCmdSetFormulaMethods, SetFormulaMethodsBody },
    { kCmdGetFormulaMethods, GetFormulaMethodsBody },
    { kCmdEditFormula, EditFormulaBody },
    { kCmdCheckEditedSpelling, CheckEditedSpellingBody },
    { kCmdSetSpellingLanguage, SetSpellingLanguageBody },
    { kCmdOpenPreferences, OpenPreferencesBody },
    { kCmdLastClickValue, LastClickValueBody },
    { kCmdSetEntryCharacter, SetEntryCharacterBody },
    { kCmdGetEntryCharacter, GetEntryCharacterBody },
    { kCmdListFormLine, ListFormLineBody },
    { kCmdGotoObjectFocus, GotoObjectBody },
    { kCmdGotoObjectAtPosition, GotoObjectBody },
    { kCmdCloseWindow, CloseWindowBody },
    { kCmdOpenAreaWindow, OpenAreaWindowBody },
    { kCmdScreenWidth, ScreenSizeBody },
    { kCmdScreenHeight, ScreenSizeBody },
    { kCmdPlatformInfo, PlatformInfoBody },
    { kCmdTrayNotification, TrayNotificationBody },
    { kCmdSetLook, SetLookBody },
};

// 306: the object named at 10 (its name, as GOTO OBJECT takes one) becomes the one to
// focus in the form being entered, which then has the outside call's event (33): the
// current object validated, the form's method told, the form drawn again.
void ServeGotoFormObject(PluginParamBlock& block)
{
    saisierec* context = Context();
    if (!context || !context->Form())
        return;
    // The block holds a length byte followed by the characters. The length is cut to 31 so that
    // the name fits the 32-byte buffer.
    uint8_t name[32] = { uint8_t(std::min<int>(block.bytes[kPbText], 31)) };
    std::memcpy(name + 1, block.bytes + kPbText + 1, name[0]);
    if (name[0] == 0) {
        block.SetInt16(kPbError, -50);
        return;
    }
    auto* reference = new VFormObjectRef(nullptr, name);
    context->SetObjectToFocus(reference);
    reference->Release();
    // The event is dispatched right here, not queued, so the form has handled it before the
    // plug-in gets control back. The object to focus must therefore be set before this point.
    TbEventRecord event {};
    event.what = kEntryOutsideCall;
    DispatchEntryEvent(*context, event);
}

} // namespace

void RegisterEntryCommands()
{
    for (const Row& row : kRows)
        RegisterCommandBody(row.number, row.body);
    RegisterApiService(kApiGotoFormObject, ServeGotoFormObject);
}

void UnregisterEntryCommands()
{
    // A body is removed only while it is still the one installed from this table; if another was
    // registered under the same number since, it stays.
    for (const Row& row : kRows)
        if (RegisteredCommandBody(row.number) == row.body)
            RegisterCommandBody(row.number, nullptr);
    RegisterApiService(kApiGotoFormObject, nullptr);
}
