// Keyboard entry and the entry focus.
#include "forms/entry/EntryKeys.h"
#include "forms/runtime/VFormObject_Control.h"

#include "forms/entry/EntryHandlers.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/EventEnabling.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObjectRef.h"
#include "forms/services/EntryServices.h"
#include "app/DatabaseSettings.h"
#include "app/ProcessEvents.h"
#include "app/ProcessWindows.h"
#include "toolbox/Events.h"

using namespace formrec;

namespace {

// Turns key events into typing, shortcuts, menu commands, accept, cancel and moves of the entry
// focus. A key is offered first to an object in the middle of an edit, then to the shortcut
// objects of a front modal window, then to a focused plug-in area, and only what is left reaches
// the accept, cancel, list and movement tests. Tab moves, the initial focus and pending focus
// requests all go through SetEntryFocus, where the object losing the focus can refuse. The steps
// share their state in the context: the current object, the pending request, the refusal, the
// leave request and the page change lock.
constexpr uint8_t kTab = 9, kReturn = 13, kEnter = 3, kFunctionKey = 16;
constexpr uint8_t kHelpKeyCode = 122;
constexpr uint16_t kShiftBit = kModifierShift;

// A raised page change lock for the time of a focus move or validation.
class PageChangeLock {
public:
    // Counts instead of setting a flag, so locks can nest: the page stays locked until the
    // outermost one is gone, whichever return path is taken.
    explicit PageChangeLock(saisierec& context) : context_(context) { ++context_.pageChangeLock_; }
    ~PageChangeLock() { --context_.pageChangeLock_; }
    PageChangeLock(const PageChangeLock&) = delete;
    PageChangeLock& operator=(const PageChangeLock&) = delete;

private:
    saisierec& context_;
};

// Word pair `first` (key) and `first + 1` (modifiers) of the user environment; a key
// word of 0 gives the default pair.
bool MatchesShortcut(const TbEventRecord& event, int first, uint16_t defaultKey, uint16_t defaultModifiers)
{
    uint16_t key = uint16_t(UserEnvironmentWord(first));
    uint16_t modifiers = uint16_t(UserEnvironmentWord(first + 1));
    // The key word alone decides: stored modifiers without a key are dropped together with it, and
    // the default pair is used whole.
    if (key == 0) {
        key = defaultKey;
        modifiers = defaultModifiers;
    }
    if ((event.modifiers & kShortcutModifierMask) != (modifiers & kShortcutModifierMask))
        return false;
    // The low byte holds a character and the high byte a key code; the code counts only when the
    // character is 0. A key word of 0x000D compares character 13, while 0x7A00 compares key code
    // 122.
    const uint8_t character = uint8_t(key & 0xFF);
    if (character != 0)
        return uint8_t(event.message & 0xFF) == character;
    return uint8_t((event.message >> 8) & 0xFF) == uint8_t(key >> 8);
}

// One bit per character code, lowest bit first: character 13 is bit 5 of byte 1. KeyDownInEntry
// sets its default keys in the same layout.
bool KeyInSet(const uint8_t keys[32], uint8_t key) { return (keys[key / 8] >> (key % 8)) & 1; }

bool IsFront(const saisierec& context)
{
    TbWindow* window = context.EntryWindow();
    return (window && window == FrontDocumentWindow()) || InDialogMode();
}

bool HasListPart(saisierec& context) { return TheEntryHandlers().HasListPart(context); }

// The menu shortcut of a command key, unless an external window takes the command.
void RunMenuShortcut(saisierec& context, const TbEventRecord& event)
{
    const int32_t command = TheEntryServices().MenuCommandOfKey(event);
    if (command == 0)
        return;
    if (TheEntryServices().ExternalWindowTakesCommand(command))
        return;
    TheEntryHandlers().MenuCommand(context, command);
}

// The first object of the form matching the focus request that accepts entry.
VFormObject* FirstRequestedObject(saisierec& context, int16_t mode)
{
    VFormObjectRef* reference = context.ObjectToFocus();
    if (!reference)
        return nullptr;
    // Objects of all pages are considered here, unlike in ApplyFocusRequest, which looks at the
    // current page only.
    for (VFormObject* o : context.Objects())
        if (o && o->MatchesRef(reference) && o->AcceptsEntry(mode, -1))
            return o;
    return nullptr;
}

bool IsDesignatedField(saisierec& context, VFormObject* current)
{
    if (!current || current->Kind() != kKindField || context.designatedField_ == 0)
        return false;
    // Table 0 means the form's own table, on the field's side and on the designated side. In a
    // form on table 2, a field with table 0 and number 4 matches a designation of table 2, field
    // 4.
    int16_t table = Word(current->Record(), kFieldTableOffset);
    if (table == 0)
        table = context.TableNumber();
    int16_t designated = context.designatedTable_ == 0 ? context.TableNumber() : context.designatedTable_;
    return table == designated && Word(current->Record(), kFieldNumberOffset) == context.designatedField_;
}

} // namespace

bool IsAcceptKey(const TbEventRecord& event)
{
    const ShortcutKeys defaults;
    // The environment keeps three pairs in a row from kEnvironmentKeysWord: the list action at +0,
    // accept at +2 and cancel at +4, each a key word followed by its modifiers.
    return MatchesShortcut(event, kEnvironmentKeysWord + 2, defaults.acceptKey, defaults.acceptModifiers);
}

bool IsCancelKey(const TbEventRecord& event)
{
    const ShortcutKeys defaults;
    return MatchesShortcut(event, kEnvironmentKeysWord + 4, defaults.cancelKey, defaults.cancelModifiers);
}

bool IsListActionKey(const TbEventRecord& event)
{
    const ShortcutKeys defaults;
    return MatchesShortcut(event, kEnvironmentKeysWord, defaults.addSubrecordKey, defaults.addSubrecordModifiers);
}

// Answers true when the leave was refused, not when it succeeded.
bool RunLeaveEvent(saisierec& context)
{
    // Without a record no event runs, and the refusal already in the context is the answer.
    if (context.withoutRecord_)
        return context.refusal_ != 0;
    if (!context.GetDialog())
        TheEntryHandlers().ResetFieldChangeMarks(context);
    // Cleared first so that only a refusal made during this event counts.
    context.refusal_ = 0;
    context.ExecuteEvent(kFormEventClicked, 0, nullptr, nullptr, true);
    if (context.refusal_)
        context.leaveRequested_ = 0;
    return context.refusal_ != 0;
}

void KeyDownInEntry(saisierec& context, TbEventRecord& event)
{
    const uint8_t character = uint8_t(event.message & 0xFF);
    const uint8_t keyCode = uint8_t((event.message >> 8) & 0xFF);
    if (!context.GetDialog() && character == kFunctionKey && keyCode == kHelpKeyCode) {
        TheEntryServices().ShowHelp();
        return;
    }
    const bool front = IsFront(context);
    bool taken = false;
    TbWindow* window = context.EntryWindow();
    // An object in the middle of an edit (a list-box cell) takes the keys that end it.
    if (VFormObject* keeper = context.CurrentEntryObject();
        keeper && context.entryEnabled_ && front && keeper->KeepsKey(event)) {
        keeper->DoKey(event);
        taken = true;
    }
    // The window is tested for null first; otherwise an entry without a window would equal a null
    // front modal window and count as modal.
    if (!taken && window && FrontModalWindow() == window)
        taken = PressShortcutObject(context, event);

    if (!taken) {
        bool keyLeft = true;
        VFormObject* current = context.CurrentEntryObject();
        if (context.entryEnabled_ && current && front && IsPluginAreaObject(current->Record())) {
            // The area sees the key first and its answer decides the rest: 110 turns the key into
            // Tab, 111 into Shift-Tab, 112 leaves it as it was for the tests below, and any other
            // answer ends the handling. For the first two the modifiers are replaced as well, so a
            // held Command key cannot turn the move into a menu shortcut.
            const int16_t answer = current->DoKey(event);
            if (answer == 110) {
                event.message = kTab;
                event.modifiers = 0;
            } else if (answer == 111) {
                event.message = kTab;
                event.modifiers = kShiftBit;
            } else if (answer != 112) {
                keyLeft = false;
            }
        }
        if (keyLeft) {
            // Read again from the event, since the area's answer may have rewritten it; the
            // current object is fetched again too, as the area's key handling may have moved the
            // focus.
            const uint8_t c = uint8_t(event.message & 0xFF);
            const bool command = (event.modifiers & kModifierCommand) != 0;
            current = context.CurrentEntryObject();
            if (IsAcceptKey(event) && front && !InDialogMode()) {
                if (ValidateCurrentObject(context, 1)) {
                    // These are set before the leave event because a refusal there clears
                    // leaveRequested_; setting them afterwards would undo the refusal.
                    context.leaveRequested_ = 1;
                    context.cancelled_ = 0;
                    context.result_ = kEntryAccepted;
                    RunLeaveEvent(context);
                    // The mandatory check comes last and only while the leave still stands; it
                    // withdraws the request and the entry goes on.
                    if (!context.withoutRecord_ && !context.ListMode() && context.leaveRequested_ &&
                        TheEntryHandlers().MandatoryFieldEmpty(context))
                        context.leaveRequested_ = 0;
                }
            } else if (IsCancelKey(event) && front) {
                // Cancelling does not validate the current object, so a value that would be
                // refused cannot hold the user in the form. The leave event can still refuse.
                context.leaveRequested_ = 1;
                context.cancelled_ = 1;
                context.result_ = kEntryCancelled;
                RunLeaveEvent(context);
            } else if (context.entryEnabled_) {
                const bool listKey = HasListPart(context) && TheEntryHandlers().IsListKey(context, event);
                const bool plain = !command;
                // Command with a character below 32 goes on to a text control; with character 99,
                // say, it fails this test and is tried as a menu shortcut.
                const bool textCommand = command && c < 32 && current && current->IsTextControl();
                if ((!listKey && !plain && !textCommand) || !front) {
                    if (command)
                        RunMenuShortcut(context, event);
                } else if (listKey) {
                    TheEntryHandlers().ListAction(context);
                } else {
                    uint8_t keys[32] = {};
                    if (current) {
                        // The object names the keys that leave it; with no current object Tab,
                        // Return and Enter do.
                        current->GetFormKeys(keys);
                    } else {
                        for (uint8_t k : { kTab, kReturn, kEnter })
                            keys[k / 8] |= uint8_t(1u << (k % 8));
                    }
                    if (KeyInSet(keys, c)) {
                        MoveEntryFocus(context, (event.modifiers & kShiftBit) == 0);
                    } else if (current) {
                        // A key that fills a masked filter's last position goes on
                        // to the next object, as Tab would.
                        if (!IsPluginAreaObject(current->Record()) && current->DoKey(event) == kKeyLeftMask
                            && dynamic_cast<VFormObject_Control*>(current) && context.CurrentEntryObject() == current)
                            MoveEntryFocus(context, true);
                    } else {
                        TheEntryHandlers().ListKey(context, event);
                    }
                }
            } else {
                // With entry disabled, the list part is offered plain keys and Command keys from
                // character 32 up. Command with a lower character goes straight to the menu, and a
                // plain key without a list part is dropped.
                if (!command || c >= 32) {
                    if (HasListPart(context))
                        TheEntryHandlers().ListKey(context, event);
                    else if (command)
                        RunMenuShortcut(context, event);
                } else {
                    RunMenuShortcut(context, event);
                }
            }
        }
    }
    // Done for each Command key whichever branch took it, the help key excepted, which has already
    // returned.
    if (event.modifiers & kModifierCommand)
        TheEntryServices().HighlightMenu(0);
    context.MarkActionStatesStale();
}

bool PressShortcutObject(saisierec& context, const TbEventRecord& event)
{
    if (event.what != kEventKeyDown && event.what != kEventAutoKey)
        return false;
    const uint8_t c = uint8_t(event.message & 0xFF);
    // Only Command, Shift and Option spoil a default key; other modifier bits are ignored.
    const bool bare = (event.modifiers & (kModifierCommand | kModifierShift | kModifierOption)) == 0;
    bool defaultKey = bare && (c == kReturn || c == kEnter);
    VFormObject* current = context.CurrentEntryObject();
    VFormObject* found = nullptr;
    if (defaultKey && current && current->Kind() == kKindActive) {
        // A focused button of these two subtypes takes Return or Enter itself, ahead of the form's
        // default button. Subtype 11 stops the key from counting as a default key, though it may
        // still match an object's own shortcut.
        const uint8_t subtype = Byte(current->Record(), kActiveSubtypeOffset);
        if (subtype == 2 || subtype == kSubtypeDefaultButton)
            found = current;
        else if (subtype == 11)
            defaultKey = false;
    }
    // Return belongs to multi-line text here, while Enter still presses the default button.
    if (defaultKey && c == kReturn && current && current->HoldsMultiLineText())
        defaultKey = false;
    if (!found)
        found = context.FindShortcutObject(event, defaultKey);
    if (!found)
        return false;
    // The click runs only if the focus change was not refused, but the key counts as taken either
    // way, so it is not typed into the field that refused.
    if (SetEntryFocus(context, found, kFocusShortcut))
        found->DoPerformClick(&event);
    return true;
}

bool ValidateCurrentObject(saisierec& context, int16_t mode)
{
    PageChangeLock lock(context);
    VFormObject* current = context.CurrentEntryObject();
    if (!current)
        return true;
    if (!current->DoEndEntry(mode != 0))
        return false;
    // Ending one object's entry can leave another one current, such as when an event moved the
    // focus; that one must end too before the validation passes.
    if (VFormObject* after = context.CurrentEntryObject(); after && after != current)
        if (!after->DoEndEntry(mode != 0))
            return false;
    if (context.ListMode())
        return TheEntryHandlers().ListValidate(context, mode);
    return true;
}

namespace {

// The object with the focus: the entry object, or the subform that holds it (which
// the entry object of the context never is).
VFormObject* FocusedObject(const saisierec& context)
{
    if (VFormObject* object = context.CurrentEntryObject())
        return object;
    Handle record = context.CurrentObjectRecord();
    return record && formrec::Kind(record) == formrec::kKindSubform ? RuntimeObjectOf(record) : nullptr;
}

} // namespace

bool SetEntryFocus(saisierec& context, VFormObject* object, int16_t how)
{
    PageChangeLock lock(context);
    VFormObject* current = FocusedObject(context);
    // No new object means only that the current one gives up its entry; with none current this
    // succeeds.
    if (!object)
        return current ? current->DoEndEntry(true) : true;
    if (object->Kind() == kKindField && !context.FieldsTakeEntryFocus())
        return false;
    // An object that cannot be entered is activated without disturbing the current entry, and the
    // answer is true so that a shortcut's click still follows.
    if (!object->IsEnterable(-1)) {
        object->DoActivate(true, true);
        return true;
    }
    const bool accepts = object->AcceptsEntry(how, -1);
    // Inside the subform that holds the new object, the subform's own entry moves it.
    const bool withinSameSubform = object->Context() != &context && current && current->Context() == object->Context();
    if (current && current != object && !withinSameSubform) {
        bool passed;
        // An object that accepts entry makes the current one end its entry; one that does not only
        // has the current value validated, and the focus stays where it is.
        if (accepts) {
            passed = current->DoEndEntry(true);
            // Between different contexts the first end may leave the focus on the same object, so
            // it is asked once more; a changed focus needs no second call.
            if (passed && current->Context() != object->Context() && FocusedObject(context) == current)
                passed = current->DoEndEntry(true);
        } else {
            passed = current->DoValidate(0);
        }
        if (!passed) {
            context.MarkActionStatesStale();
            return false;
        }
    }
    // Skipped when the object already holds the focus, so its entry is not begun twice.
    if (accepts && FocusedObject(context) != object)
        object->DoBeginEntry(how);
    context.MarkActionStatesStale();
    return true;
}

namespace {

// A field that may not be entered (one locked in this entry among them) passes the
// focus on to the next object that takes it; none found gives nothing.
VFormObject* PastLockedFields(VFormContext& own, VFormObject* candidate, bool forward, bool wrap)
{
    // The object count bounds the walk: with wrapping on, a form whose fields are all locked would
    // otherwise circle without end.
    for (size_t left = own.Objects().size(); candidate && left > 0; --left) {
        if (candidate->Kind() != kKindField || candidate->IsEnterable(-1))
            return candidate;
        candidate = forward ? own.NextEntryObject(candidate, wrap) : own.PreviousEntryObject(candidate, wrap);
    }
    return nullptr;
}

// The object a form opens on: the first in entry order that takes typing (a field or
// an enterable variable), so the caret waits where the user types; without one, the
// first that takes the focus at all (a button, a check box).
VFormObject* FirstObjectToEnter(VFormContext& own)
{
    VFormObject* first = PastLockedFields(own, own.NextEntryObject(nullptr, true), true, true);
    VFormObject* candidate = first;
    for (size_t left = own.Objects().size(); candidate && left > 0; --left) {
        auto* control = dynamic_cast<VFormObject_Control*>(candidate);
        // A field qualifies if it is enterable, any other object only if it is a control of
        // subtype 0.
        if (candidate->Kind() == kKindField ? candidate->IsEnterable(-1) : control && control->Subtype() == 0)
            return candidate;
        candidate = own.NextEntryObject(candidate, true);
        // Back at the starting object, so nothing takes typing and the first focusable object is
        // the answer.
        if (candidate == first)
            break;
    }
    return first;
}

} // namespace

void MoveEntryFocus(saisierec& context, bool forward)
{
    VFormObject* current = FocusedObject(context);
    if (current) {
        if (!current->DoEndEntry(true))
            return;
        // Code run while the entry ended may have asked for another object; that request stays
        // pending and wins over the Tab move.
        if (context.ObjectToFocus())
            return;
        // The order followed is that of the context owning the current object, so Tab inside a
        // subform walks the subform's objects.
        VFormContext* own = current->Context();
        // In list mode the order does not wrap: a null candidate marks the end of the line, and
        // the list part is asked to move on.
        const bool wrap = !own->ListMode();
        VFormObject* candidate = PastLockedFields(
            *own, forward ? own->NextEntryObject(current, wrap) : own->PreviousEntryObject(current, wrap), forward, wrap);
        if (!own->ListMode()) {
            if (candidate)
                SetEntryFocus(context, candidate, kFocusTab);
        } else if (candidate) {
            SetEntryFocus(context, candidate, kFocusTab);
        } else {
            TheEntryHandlers().ListMoveFocus(context, forward);
        }
        return;
    }
    VFormObject* candidate = nullptr;
    // With nothing focused, only a form with a list part or in list mode picks an object, the
    // first going forward or the last going backward; elsewhere the key does nothing.
    if (HasListPart(context) || context.ListMode())
        candidate = forward ? context.NextEntryObject(nullptr, true) : context.PreviousEntryObject(nullptr, true);
    else
        return;
    if (candidate)
        SetEntryFocus(context, candidate, kFocusTab);
}

void SetInitialFocus(saisierec& context, VFormObject* object)
{
    if (context.ObjectToFocus()) {
        // A pending request overrides the object passed in. If nothing matches it, the passed
        // object stands, and the request is used up in both cases.
        if (VFormObject* requested = FirstRequestedObject(context, kFocusInitial))
            object = requested;
        context.SetObjectToFocus(nullptr);
        context.elementGiven_ = 0;
    }
    if (!object)
        object = FirstObjectToEnter(context);
    if (object)
        SetEntryFocus(context, object, kFocusInitial);
}

void ApplyFocusRequest(saisierec& context)
{
    VFormObjectRef* reference = context.ObjectToFocus();
    // Keeps the reference usable after the context's request is cleared below; each path that
    // follows must release it once.
    if (reference)
        reference->Retain();
    const int32_t element = context.elementToFocus_;
    const bool elementGiven = context.elementGiven_ != 0;
    // Cleared before any focus moves, so a request made by code running during the move survives
    // for the next call.
    context.SetObjectToFocus(nullptr);
    context.elementGiven_ = 0;
    VFormObject* current = context.CurrentEntryObject();
    // While the designated field has the focus the request is dropped, not postponed.
    if (IsDesignatedField(context, current)) {
        if (reference)
            reference->Release();
        return;
    }
    if (!reference) {
        // Without a request this still rescues the focus: a current object that no longer accepts
        // entry hands it to the next one, or is validated in place when there is no other.
        if (current && !current->AcceptsEntry(kFocusRequest, -1)) {
            VFormObject* next = current->Context()->NextEntryObject(current, true);
            if (next && next != current)
                SetEntryFocus(context, next, kFocusRequest);
            else
                current->DoValidate(1);
        }
        return;
    }
    VFormObject* target = nullptr;
    for (VFormObject* o : context.Objects())
        if (o && o->IsOnCurrentPage() && o->MatchesRef(reference) && o->AcceptsEntry(kFocusRequest, -1)) {
            target = o;
            break;
        }
    // Released only after the matching loop, its last use; a request that matched nothing leaves
    // the focus alone.
    reference->Release();
    (void)element;
    (void)elementGiven;
    if (target && target != current)
        SetEntryFocus(context, target, kFocusRequest);
}
