// The road of record entry: the program starts on a structure with table "T" whose
// input form has two enterable fields and an OK button ('FO7Q', read by a stand-in for
// the editor's reader) and whose methods are 'CC7Q' resources of the structure (the
// table's, the form's, the fields', the button's and a project method). In the main
// process a record-entry context shows the form in a window; keys are injected into
// the display as SDL input and reach the entry through the process's event queue:
// a character goes to the first field's object, Tab moves the focus, a menu key runs
// the project method, Return presses the OK button and Escape cancels. The call log
// holds the methods of every event in their order.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/entry/EntryFixture.h"

#include "forms/entry/RecordEntryStart.h"
#include "app/FrameWindow.h"
#include "app/ProcessEvents.h"
#include "host/Display.h"
#include "language/runtime/LanguageProcess.h"
#include "storage/PseudoResources.h"
#include "engine/records/CurrentRecord.h"
#include "forms/runtime/VFormObject_Control.h"
#include "framework/views/VFrameTextEdit.h"
#include "language/runtime/FieldConversion.h"
#include "toolbox/Windows.h"

#include <cairo.h>

#include <SDL.h>
#include "app/ProcessWindows.h"
#include <gtest/gtest.h>

namespace {

using namespace dbrun;
using entrytest::Calls;
using formtest::Events;
using formtest::MakeForm;
using formtest::ObjectDesc;

// Adds method and form resources to a structure file on disk, then starts the runtime in a new
// process, loads the form into a real window and feeds it injected keys. The new process checks
// nothing itself: it reports named values, and the test compares them after the process has ended.
// Most log checks rest on the process variable vLog, to which the stored methods append their tag.
// The second fixture swaps in a form without button or object methods, so the program's own
// control object is tested through its text, its field values and its pixels. The structure must
// exist before the resources are added, and the resources before the form is read.
constexpr int16_t kFormId = 3;

class EntryRoadTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        savedEditor = TheFormEditorServices();
    }
    void TearDown() override
    {
        // Restored before the base class tears down, the reverse of the order in SetUp.
        TheFormEditorServices() = savedEditor;
        DatabaseRunFixture::TearDown();
    }

    // Stores a method of one line that appends the tag to vLog and returns its resource id. If the
    // methods tagged "T" and "F" run in turn on an empty log, vLog holds "TF", so the text gives
    // both which methods ran and their order. A failed save is recorded as a test failure but does
    // not stop the caller.
    static int16_t SaveLogMethod(const std::string& tag)
    {
        MethodCodeBuilder method;
        TokenLineBuilder line;
        line.Named(kTokProcessVariable, "vLog").Kind(kTokAssign).Named(kTokProcessVariable, "vLog").Operator(0).Alpha(tag);
        method.AddLine(line);
        MethodCode code = method.Take(true);
        int16_t id = 0;
        EXPECT_EQ(noErr, SaveMethodCode(&id, code));
        DisposeMethodCode(&code);
        return id;
    }

    // Writes into the structure file that MakeStructure made, so it must come after that call and
    // before the new process starts. It also fills ids, which InstallReader and the test body
    // read. It returns void because the ASSERT macros need that.
    void AddFormResources()
    {
        // The resource calls below run in the test's own process, where the start functions given
        // to RunInNewProcess have not run, so the memory and resource managers are set up here by
        // hand.
        CreateMemoryMgr();
        InitPseudoResManager();
        int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        // The table's method, as its field table names it.
        const int16_t tableMethod = SaveLogMethod("T");
        Handle fields = PseudoGet1IndResource("FI7Q"_os, 1);
        ASSERT_NE(fields, nullptr);
        // The method's id goes into the field table as two raw bytes. The table's method is
        // therefore found through the field table, which is why ids has no member for it.
        std::memcpy(*fields + kFaTrigger, &tableMethod, 2);
        ASSERT_EQ(noErr, PseudoChangedResource(fields));
        // Capital tags stand for the form, table and project methods and small ones for the
        // objects, so a log such as "sTF" reads as second field, table, form.
        ids.form = SaveLogMethod("F");
        ids.first = SaveLogMethod("f");
        ids.second = SaveLogMethod("s");
        ids.ok = SaveLogMethod("k");
        ids.project = SaveLogMethod("P");
        const uint8_t chunk[] = { 'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'A', 'Y', 'O' };
        Handle form = TbHandleNew(sizeof chunk);
        std::memcpy(*form, chunk, sizeof chunk);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        // The file is closed here so that the new process finds the added resources when it opens
        // the structure.
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // Must be called after AddFormResources, since it copies the method ids as they are at that
    // moment; before it they are 0.
    void InstallReader()
    {
        // Static so that the lambda can use the ids without a capture. The assignment stands apart
        // from the declaration because a static's initializer runs once, while a later call must
        // take over the ids of its own test.
        static Ids sIds;
        sIds = ids;
        TheFormEditorServices().ReadFormFromIFF = [](Handle resource, Handle* form) -> OSErr {
            *form = nullptr;
            // The result was set to null first, so a caller that gets the error is not left with
            // an old handle.
            if (!IsChunkForm(*resource, TbHandleGetSize(resource)))
                return 9001;
            // Event numbers that both fields react to. The log expectations below show 14 for the
            // field being left and 15 for the one being entered; the button lists just 4, and the
            // form also lists 24, which the close event runs.
            const uint64_t focus = Events({ 14, 15, 18 });
            *form = MakeForm({ {},
                               { { .kind = 1, .name = "first", .method = sIds.first, .events = focus, .rect = { 10, 10, 30, 200 } },
                                 { .kind = 1, .name = "second", .method = sIds.second, .events = focus, .rect = { 40, 10, 60, 200 } },
                                 { .kind = 9, .name = "ok", .method = sIds.ok, .events = Events({ 4 }),
                                   .subtype = formrec::kSubtypeDefaultButton, .rect = { 80, 10, 100, 90 } } } },
                             Events({ 1, 4, 14, 15, 18, 24 }));
            // Ties the first two objects of page 1 to fields 1 and 2. This relies on the order of
            // the descriptions above: the fields come first and the button third, so the button
            // gets no field number.
            Handle first = formrec::PageFirst(*form, 1);
            formrec::SetWord(first, formrec::kFieldNumberOffset, 1);
            formrec::SetWord(formrec::Next(first), formrec::kFieldNumberOffset, 2);
            return noErr;
        };
    }

    // Filled by AddFormResources. The form's id is used when the form list is made, the project
    // method's by the menu handler, and the others by the reader.
    struct Ids {
        int16_t form = 0, first = 0, second = 0, ok = 0, project = 0;
    } ids;
    FormEditorServices savedEditor;
};

// Sets the type, the pressed state and the key code and leaves the rest of the event zero. The
// event's own modifier field stays empty too, which is why a held Shift or Control has to be
// injected as a key of its own.
void InjectKey(uint32_t type, SDL_Keycode sym)
{
    SDL_Event e {};
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    InjectEvent(e);
}

// A key pressed and released, its text typed, with the modifier keys held; the
// modifiers are released by ReleaseModifiers once the key's events were taken (the
// layer reads the modifier state when it takes the display's input).
void Inject(SDL_Keycode sym, const char* text, bool shift = false, bool control = false)
{
    // Modifiers go down before the key, so that they are already held when the key is taken.
    if (shift)
        InjectKey(SDL_KEYDOWN, SDLK_LSHIFT);
    if (control)
        InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    InjectKey(SDL_KEYDOWN, sym);
    // SDL sends typed characters as a separate text event after the key-down, and this keeps that
    // order. Keys that type nothing pass null. The text has to fit SDL's fixed array together with
    // its terminating zero.
    if (text) {
        SDL_Event e {};
        e.text.type = SDL_TEXTINPUT;
        std::strcpy(e.text.text, text);
        InjectEvent(e);
    }
    // The release is also the end mark for DispatchInjectedKeys. Without it that loop would go on
    // through all its rounds.
    InjectKey(SDL_KEYUP, sym);
}

void ReleaseModifiers()
{
    InjectKey(SDL_KEYUP, SDLK_LSHIFT);
    InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

// The events the process is handed after the injection, each dispatched to the
// context as the loops that run one do (updates draw the form and so leave the
// queue), until the injected key's release came; answers how many were key events.
int DispatchInjectedKeys(saisierec& context)
{
    int keys = 0;
    // The number of rounds is limited so that a key that never arrives leads to a failed
    // expectation and not to a test that hangs.
    for (int round = 0; round < 600; ++round) {
        TbEventRecord event {};
        // A round that brings no event to dispatch still counts towards the limit.
        if (NextProcessEvent(kEveryEvent, &event, 1) != 257)
            continue;
        const uint16_t what = event.what;
        // The release ends the loop without being dispatched or counted. One call therefore
        // handles one injected key; a second key waiting in the queue needs another call.
        if (what == kEventKeyUp)
            break;
        // Key-down and repeat events count alike. For "q" the display gets a key-down and a text
        // event, yet the count must be 1, which shows that the two were joined into one event.
        if (what == kEventKeyDown || what == kEventAutoKey)
            ++keys;
        DispatchEntryEvent(context, event);
    }
    // Both modifiers are released whether or not they were pressed, and not before the key has
    // been handled; an earlier release could turn Shift-Tab into a plain Tab.
    ReleaseModifiers();
    return keys;
}

// Reads vLog and then empties it, so each report holds just what ran since the last call. A call
// whose result is thrown away still matters: it makes vLog an empty text to which the methods can
// append.
std::string TakeLog()
{
    LanguageValueRecord v;
    // The name is a length-prefixed string: the octal escape 004 is its length, four characters.
    GetVariable(kScopeProcess, reinterpret_cast<ConstStringPtr>("\004vLog"), v, 0);
    // A variable that is not text gives "?", which keeps it apart from a log that is empty because
    // no method ran.
    std::string log = v.type == kLvText ? interptest::TextOf(v) : std::string("?");
    TokenLineBuilder clear;
    clear.Named(kTokProcessVariable, "vLog").Kind(kTokAssign).Alpha("");
    // The line is built and run as tokens, like a statement of a method. Its handle belongs to
    // this function and is disposed after the run.
    Handle line = clear.Take();
    LanguageValueRecord out;
    ExecuteTokens(nullptr, 0, line, kStatementMode, out, 0, 0, 0, 0, nullptr, nullptr);
    TbHandleDispose(line);
    return log;
}

// Gives "-" when no object is current, so a lost focus shows up as a plain text difference.
std::string Focus(saisierec& context)
{
    Handle h = context.CurrentObjectRecord();
    return h ? entrytest::ObjectName(h) : std::string("-");
}

// Each step injects one key, dispatches it and reports the log and, where it matters, the focus.
// The steps build on one another: the focus left by one key is where the next one starts.
TEST_F(EntryRoadTest, KeysReachTheEntryAndTheMethodsOfEachEventRunInOrder)
{
    MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "G", kFieldLongValue, 0, 0 } });
    AddFormResources();
    InstallReader();
    // The lambda runs in the new process, so what it changes in the global service tables does not
    // reach the test's own process. Its findings come back by name in run.
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            // These classes record the calls made to the form's objects, which is where entries
            // such as "KeyPress:first:113" in Calls() come from.
            entrytest::RegisterEntryClasses();
            // Static for the same reason as in the reader: the menu handler below has no capture.
            static int16_t sProject = 0;
            sProject = ids.project;
            // The menu key Control-P stands for a menu item whose project method runs
            // for the current object, as the menu commands of the entry do.
            TheEntryServices().MenuCommandOfKey = [](const TbEventRecord& e) -> int32_t {
                // The low byte of the message is the character. The command has 1 in its high word
                // and 1 in its low word, 65537 in all; 0 means that the key is no menu command, so
                // "q" goes on to the field.
                return (e.message & 0xFF) == 'P' ? 1 * 65536 + 1 : 0;
            };
            // The command number is ignored, as there is one command. Passing the current object
            // makes that object's method run too, which is why the log shows "s" after "P" while
            // the second field has the focus.
            TheEntryHandlers().MenuCommand = [](saisierec& c, int32_t) {
                c.ExecuteEvent(kFormEventMenu, sProject, c.CurrentEntryObject(), nullptr, true);
            };
            // Gives vLog its first value, an empty text, before the form is loaded and any method
            // can append to it.
            TakeLog();
            Handle list = formtest::MakeFormList({ { "Input", kFormId, ids.form } });
            FormRef ref;
            ref.Init(list);
            ref.SetByIndex(1, reinterpret_cast<ConstStringPtr>("\005Input"));
            {
                // The context has a block of its own, so it is destroyed before the form list is
                // disposed below and before the runtime is stopped.
                saisierec context(Handle(nullptr), true);
                auto* window = new VFormWindow(nullptr, 5, false, false, false);
                window->SetPosition(40, 60, 0);
                window->SetSize(400, 300, 0);
                window->SetShown(true);
                context.SetWindow(window);
                testsupport::ChildReport("loaded", context.LoadForm(ref, true));
                testsupport::ChildReport("table", context.TableNumber());
                // No entry loop runs in this test, so the load event is made by hand and
                // dispatched like any other.
                TbEventRecord load = entrytest::KindEvent(kEntryLoad);
                DispatchEntryEvent(context, load);
                testsupport::ChildReport("load", TakeLog());
                testsupport::ChildReport("focus0", Focus(context));

                // Cleared so that front() gives the first call caused by this key and not one from
                // loading the form.
                Calls().clear();
                Inject(SDLK_q, "q");
                testsupport::ChildReport("keys1", int64_t(DispatchInjectedKeys(context)));
                // front() of an empty list is undefined, so an empty text is reported in that case
                // and the comparison fails cleanly.
                testsupport::ChildReport("calls1", Calls().empty() ? std::string() : Calls().front());
                testsupport::ChildReport("log1", TakeLog());

                Inject(SDLK_TAB, nullptr);
                DispatchInjectedKeys(context);
                testsupport::ChildReport("focus2", Focus(context));
                testsupport::ChildReport("log2", TakeLog());

                // Control-P is sent without text, since this key is meant as a command and not as
                // a character for the field.
                Inject(SDLK_p, nullptr, false, true);
                DispatchInjectedKeys(context);
                testsupport::ChildReport("log3", TakeLog());

                Inject(SDLK_TAB, nullptr, true);
                DispatchInjectedKeys(context);
                testsupport::ChildReport("focus4", Focus(context));
                testsupport::ChildReport("log4", TakeLog());

                // The entry's window is forced modal for the Return step alone. The setting holds
                // a plain pointer to the window, so it is reset to null well before the context
                // goes away.
                SetForcedModalWindow(context.EntryWindow());
                Calls().clear();
                Inject(SDLK_RETURN, nullptr);
                DispatchInjectedKeys(context);
                SetForcedModalWindow(nullptr);
                testsupport::ChildReport("calls5", Calls().empty() ? std::string() : Calls().front());
                testsupport::ChildReport("log5", TakeLog());

                Inject(SDLK_ESCAPE, nullptr);
                DispatchInjectedKeys(context);
                testsupport::ChildReport("log6", TakeLog());
                // Escape just records the wish to leave and its result. The context remains
                // usable, and the close event has to be sent separately because no loop here acts
                // on the flag.
                testsupport::ChildReport("leave", int64_t(context.leaveRequested_));
                testsupport::ChildReport("result", int64_t(context.result_));
                TbEventRecord close = entrytest::KindEvent(kEntryClose);
                DispatchEntryEvent(context, close);
                testsupport::ChildReport("log7", TakeLog());
                // Back at 0 once the last dispatch has returned, so the marking of a running event
                // was undone even after events that caused others, such as Tab's leave and enter.
                testsupport::ChildReport("inEvent", int64_t(CurrentEntryProcess().inEntryEvent));
                // A nonzero code would mean that the language process was stopped, and the logs
                // alone might not show it.
                testsupport::ChildReport("stop", CurrentLanguageProcess().stopCode);
            }
            TbHandleDispose(list);
        },
        { { StartEngineCore, StopEngineCore },
          { StartLanguageRuntime, ReleaseLanguageGlobals },
          { StartFormRuntime, StopFormRuntime },
          { StartRecordEntry, StopRecordEntry } });
    EXPECT_TRUE(run.Bool("loaded"));
    EXPECT_EQ(run.Int("table"), 1);
    // The log joins two rounds: "TF" for the load, which belongs to no object, then "fTF" for the
    // first field getting the focus.
    EXPECT_EQ(run.Text("load"), "TF" "fTF") << "load: the table and form methods, then the first field gets the focus";
    EXPECT_EQ(run.Text("focus0"), "first");
    EXPECT_EQ(run.Int("keys1"), 1) << "one key event for the key and its text";
    // 113 is the character code of "q".
    EXPECT_EQ(run.Text("calls1"), "KeyPress:first:113") << "the character reaches the first field's object";
    // Typing the character runs no method at all, so the log stays empty although the key reached
    // the field.
    EXPECT_EQ(run.Text("log1"), "");
    EXPECT_EQ(run.Text("focus2"), "second");
    EXPECT_EQ(run.Text("log2"), "fTF" "sTF") << "14 for the field left, 15 for the one entered";
    EXPECT_EQ(run.Text("log3"), "PsTF") << "project, object, table, form";
    EXPECT_EQ(run.Text("focus4"), "first") << "Shift-Tab moves to the other field";
    EXPECT_EQ(run.Text("log4"), "sTF" "fTF");
    EXPECT_EQ(run.Text("calls5"), "Click:ok") << "Return presses the default button";
    // Object, table, form once more, now with the button as the object. There is no "f" in front,
    // so pressing Return ran no leave event for the first field.
    EXPECT_EQ(run.Text("log5"), "kTF");
    EXPECT_EQ(run.Text("log6"), "TF") << "the cancel key's event 4 reaches the table and form methods";
    EXPECT_EQ(run.Int("leave"), 1);
    EXPECT_EQ(run.Int("result"), kEntryCancelled);
    EXPECT_EQ(run.Text("log7"), "TF") << "the close runs event 24";
    EXPECT_EQ(run.Int("inEvent"), 0);
    EXPECT_EQ(run.Int("stop"), 0);
}

} // namespace

namespace {

// The program's own control object shows the fields of table "T": each field keeps an
// editor while shown, typed keys reach the one being entered and its text becomes the
// field's value; a value changed elsewhere is taken by the editor at the next refresh,
// and the window shows the typed text in the field.
class KeptEditorRoadTest : public EntryRoadTest {
protected:
    // Differs from the reader of the base class in that the objects have no methods and there is
    // no button. It needs no method ids, and the base class's TearDown removes it as well.
    void InstallFieldForm()
    {
        TheFormEditorServices().ReadFormFromIFF = [](Handle resource, Handle* form) -> OSErr {
            *form = nullptr;
            if (!IsChunkForm(*resource, TbHandleGetSize(resource)))
                return 9001;
            const uint64_t focus = Events({ 14, 15, 17, 28 });
            *form = MakeForm({ {},
                               { { .kind = 1, .name = "first", .events = focus, .rect = { 10, 10, 30, 200 } },
                                 { .kind = 1, .name = "second", .events = focus, .rect = { 40, 10, 60, 200 } } } },
                             Events({ 1, 14, 15 }));
            // Numbers the page's objects in their order, so "first" gets field 1 and "second"
            // field 2. Both are also marked as able to take the focus and as tab stops, which the
            // Tab steps of the test depend on.
            int16_t number = 1;
            for (Handle h = formrec::PageFirst(*form, 1); h; h = formrec::Next(h), ++number) {
                formrec::SetWord(h, formrec::kFieldNumberOffset, number);
                formrec::SetByte(h, formrec::kFieldControl.focusable, 1);
                formrec::SetByte(h, formrec::kFieldControl.tabStop, 1);
            }
            return noErr;
        };
    }
};

// Reads a field of the current record of table 1 as text. A read error gives "?" and a value of
// another type gives its type number, so a failed comparison tells which of the two happened. The
// value is released after its text has been copied out.
std::string FieldText(int16_t field)
{
    LanguageValueRecord v;
    if (ReadFieldOperand(FieldOperand { 1, field }, v) != noErr)
        return "?";
    std::string text = v.type == kLvText ? interptest::TextOf(v) : "<type " + std::to_string(v.type) + ">";
    ClearValue(v);
    return text;
}

// The recording classes are not registered here, so the form gets the objects that the program's
// own start registers. The fields are alpha, as typed text has to become the value unchanged.
TEST_F(KeptEditorRoadTest, KeysTypedIntoAFieldGoThroughItsKeptEditorAndBecomeItsValue)
{
    MakeStructure({ { "F", kFieldAlpha, 20, 0 }, { "G", kFieldAlpha, 20, 0 } });
    AddFormResources();
    InstallFieldForm();
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            // The form and table methods still run in this test and append to vLog, so it is made
            // a text here too.
            TakeLog();
            Handle list = formtest::MakeFormList({ { "Input", kFormId, ids.form } });
            FormRef ref;
            ref.Init(list);
            ref.SetByIndex(1, reinterpret_cast<ConstStringPtr>("\005Input"));
            // A new record must be current before a field can be assigned. Field 2 gets "abc"
            // before the form is loaded, so the editor has to pick up an existing value when it is
            // first shown.
            GotoRecord(kRecordNew, 1);
            AssignFieldOperand(FieldOperand { 1, 2 }, MakeAlpha(reinterpret_cast<ConstStringPtr>("\003abc")));
            {
                saisierec context(Handle(nullptr), true);
                auto* window = new VFormWindow(nullptr, 5, false, false, false);
                window->SetPosition(40, 60, 0);
                window->SetSize(400, 300, 0);
                window->SetShown(true);
                context.SetWindow(window);
                testsupport::ChildReport("loaded", context.LoadForm(ref, true));
                TbEventRecord load = entrytest::KindEvent(kEntryLoad);
                DispatchEntryEvent(context, load);
                // Finds the runtime object by name. The lookup takes a length-prefixed string, so
                // "first" is passed as the byte 5 followed by its letters; the temporary string
                // lives until the whole expression is done. The cast gives null if the object is
                // of another class.
                auto control = [&](const char* name) {
                    return dynamic_cast<VFormObject_Control*>(
                        RuntimeObjectOf(FindObjectByName(context.Form(), reinterpret_cast<ConstStringPtr>(
                            (std::string(1, char(std::strlen(name))) + name).c_str()))));
                };
                VFormObject_Control* first = control("first");
                VFormObject_Control* second = control("second");
                testsupport::ChildReport("classes", first != nullptr && second != nullptr);
                // The steps below use both pointers. After this return the later values are never
                // reported, which is why the check of "classes" is an ASSERT that ends the test.
                if (!first || !second)
                    return;
                testsupport::ChildReport("focus0", Focus(context));
                // Looks at the second field while the first has the focus: a field keeps its
                // editor by being shown, not by being entered.
                testsupport::ChildReport("kept", second->KeptEditor() != nullptr && second->ClassicEditor() == nullptr);
                testsupport::ChildReport("shown", second->EditorText());

                // The first field is entered through its kept editor.
                Inject(SDLK_h, "h");
                DispatchInjectedKeys(context);
                // Sent after the first key was handled, because DispatchInjectedKeys stops at the
                // first release it sees.
                Inject(SDLK_i, "i");
                DispatchInjectedKeys(context);
                testsupport::ChildReport("firstClassic", first->ClassicEditor() != nullptr);
                testsupport::ChildReport("firstEditor", first->EditorText());
                testsupport::ChildReport("firstValue", FieldText(1));

                // Tab enters the second field, its text all selected: typing replaces it.
                Inject(SDLK_TAB, nullptr);
                DispatchInjectedKeys(context);
                testsupport::ChildReport("focus1", Focus(context));
                Inject(SDLK_x, "x");
                DispatchInjectedKeys(context);
                Inject(SDLK_y, "y");
                DispatchInjectedKeys(context);
                // The field goes from "x" to "xy", back to "x" and then to "xz". Had the old value
                // not been selected on entry, "abc" would still be part of the result.
                Inject(SDLK_BACKSPACE, nullptr);
                DispatchInjectedKeys(context);
                Inject(SDLK_z, "z");
                DispatchInjectedKeys(context);
                testsupport::ChildReport("secondValue", FieldText(2));
                // Leaving the field is what validates it, so Modified is read after this step.
                Inject(SDLK_TAB, nullptr, true);
                DispatchInjectedKeys(context);
                testsupport::ChildReport("focus2", Focus(context));
                testsupport::ChildReport("secondLeft", second->EditorText());
                testsupport::ChildReport("secondModified", second->Modified());

                // A value set elsewhere reaches the shown editor at the next refresh.
                AssignFieldOperand(FieldOperand { 1, 2 }, MakeAlpha(reinterpret_cast<ConstStringPtr>("\010WWWWWWWW")));
                context.RefreshObjects();
                testsupport::ChildReport("refreshed", second->EditorText());

                // The window shows the editor's text inside the field, nothing beside it.
                TbWindow* w = context.GetToolboxWindow();
                // The order matters: the whole window is marked for drawing, the form is drawn
                // into it, the screen is marked as changed and then composed. Reading the pixels
                // earlier would show an older picture.
                InvalidateWindowRect(w, w->port.portRect);
                context.DrawNow();
                TbWindowsMarkScreenChanged();
                TbWindowsComposite(HostDisplayScreenSurface());
                cairo_surface_t* screen = HostDisplayScreenSurface();
                // Cairo asks for a flush before a surface's pixels are read directly.
                cairo_surface_flush(screen);
                const uint8_t* data = cairo_image_surface_get_data(screen);
                const int stride = cairo_image_surface_get_stride(screen);
                // A form without buttons of its own is drawn right of the navigation
                // palette, which shows its controls.
                const int16_t formLeft = context.ContentRectInWindow(false).left;
                testsupport::ChildReport("formLeft", int64_t(formLeft));
                // The window's top left corner moved right by the form's offset, so dark() takes
                // form coordinates, the same ones as in the form's rectangles.
                const TbPoint origin { w->bounds.top, int16_t(w->bounds.left + formLeft) };
                // Counts the pixels whose red, green and blue are all below 0x60, with bottom and
                // right excluded. With the form at 78, the point at row 42 and column 12 is read
                // 42 rows below and 90 columns right of the window's corner. The area must lie on
                // the screen surface, as the coordinates are not checked.
                auto dark = [&](int top, int left, int bottom, int right) {
                    int n = 0;
                    for (int y = top; y < bottom; ++y)
                        for (int x = left; x < right; ++x) {
                            uint32_t p;
                            std::memcpy(&p, data + (origin.v + y) * stride + (origin.h + x) * 4, 4);
                            n += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
                        }
                    return n;
                };
                // Each area lies two pixels inside its field's top, left and bottom edges: the
                // second field spans rows 40 to 60 and rows 42 to 57 are counted. This keeps the
                // field's edges out of the count.
                testsupport::ChildReport("inkSecond", int64_t(dark(42, 12, 58, 120)));
                testsupport::ChildReport("inkFirst", int64_t(dark(12, 12, 28, 120)));
                testsupport::ChildReport("inkBelow", int64_t(dark(70, 12, 200, 200)));
                // A negative left reaches back over the strip beside the form, here the 78 columns
                // from the window's left edge up to the form.
                testsupport::ChildReport("inkPalette", int64_t(dark(0, -formLeft, 290, 0)));
                TbEventRecord close = entrytest::KindEvent(kEntryClose);
                DispatchEntryEvent(context, close);
            }
            // Runs after the context is gone, so no form shows the record any more. The record is
            // dropped without a call to save it.
            UnloadRecord(1);
            TbHandleDispose(list);
        },
        { { StartEngineCore, StopEngineCore },
          { StartLanguageRuntime, ReleaseLanguageGlobals },
          { StartFormRuntime, StopFormRuntime },
          { StartRecordEntry, StopRecordEntry } });
    EXPECT_TRUE(run.Bool("loaded"));
    ASSERT_TRUE(run.Bool("classes")) << "the program's start registers the control object for fields";
    EXPECT_EQ(run.Text("focus0"), "first");
    EXPECT_TRUE(run.Bool("kept")) << "a shown field keeps an editor and enters without a classic one";
    EXPECT_EQ(run.Text("shown"), "abc") << "the kept editor holds the field's value";
    EXPECT_FALSE(run.Bool("firstClassic"));
    EXPECT_EQ(run.Text("firstEditor"), "hi");
    EXPECT_EQ(run.Text("firstValue"), "hi") << "each key's text becomes the value";
    EXPECT_EQ(run.Text("focus1"), "second");
    EXPECT_EQ(run.Text("secondValue"), "xz") << "typing replaced the selected value; backspace took the y";
    EXPECT_EQ(run.Text("focus2"), "first");
    EXPECT_EQ(run.Text("secondLeft"), "xz");
    EXPECT_FALSE(run.Bool("secondModified")) << "leaving the field validated it";
    EXPECT_EQ(run.Text("refreshed"), "WWWWWWWW");
    EXPECT_GT(run.Int("inkSecond"), 20) << "the second field shows its text";
    EXPECT_GT(run.Int("inkSecond"), run.Int("inkFirst")) << "eight wide letters against two";
    EXPECT_GT(run.Int("inkFirst"), 0);
    // The last field ends at row 60 and the count starts at row 70, so any dark pixel there would
    // be text drawn outside its field.
    EXPECT_EQ(run.Int("inkBelow"), 0);
    EXPECT_EQ(run.Int("formLeft"), 78);
    EXPECT_GT(run.Int("inkPalette"), 0) << "the palette's controls are drawn";
}

} // namespace
