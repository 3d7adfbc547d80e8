// Typing into the fields of table "T" the way a user does: keys injected into the
// display reach the entry through the process's event queue, Tab leaves each field and
// its typed text is checked and stored. A value that its field's type refuses, and a
// duplicate in the unique indexed field, are told and keep the focus; the record saved
// is read back by the next run of the program, whose entry areas show the same texts,
// and typing the record's own value into its unique field again is accepted.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/entry/EntryFixture.h"

#include "app/ProcessEvents.h"
#include "app/ProcessWindows.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/RecordSave.h"
#include "forms/entry/EntryFilters.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/ValueChecks.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListReferences.h"
#include "forms/entry/EventEnabling.h"
#include "forms/services/EntryServices.h"
#include "forms/entry/RecordEntryStart.h"
#include "forms/lists/ListsStart.h"
#include "forms/lists/ChoiceLists.h"
#include "language/runtime/Variables.h"
#include "forms/runtime/VFormObject_Control.h"
#include "framework/formats/DateFormats.h"
#include "framework/views/VFrameTextEdit.h"
#include "host/Display.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageProcess.h"
#include "storage/PseudoResources.h"
#include "toolbox/Scrap.h"
#include "toolbox/TextEditStyled.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using formtest::Events;
using formtest::MakeForm;

// AddFormResource stores the form under this number and the form lists made in the tests ask for
// it by the same number, so LoadForm finds nothing if the two drift apart.
constexpr int16_t kFormId = 3;

// The fields of "T", in their order on the form.
struct FieldSpec {
    const char* name;
    uint8_t type;
    int16_t length;
    uint16_t flags;
};
// The position here is the field's number less one: "L" stands at index 3 and is field 4.
// TypedValues and the objects built by InstallReader follow the same order, so a field put in the
// middle shifts the numbers below, the typed values and the plain 3 and 7 used in the first test.
const FieldSpec kFields[] = {
    { "A", kFieldAlpha, 20, 0 },
    { "R", kFieldRealValue, 0, 0 },
    { "I", kFieldIntegerValue, 0, 0 },
    { "L", kFieldLongValue, 0, kFieldFlagUnique },
    { "D", kFieldDateValue, 0, 0 },
    { "H", kFieldTimeValue, 0, 0 },
    { "E", kFieldInteger64, 0, 0 },
    { "X", kFieldTextValue, 0, 0 },
    { "P", kFieldAlpha, 20, 0 },
};
constexpr int16_t kFieldCount = int16_t(sizeof kFields / sizeof kFields[0]);
// These are field numbers counted from 1, as the engine calls take them; subtract 1 to index
// kFields or the vectors of expected texts.
constexpr int16_t kUniqueField = 4, kTextField = 8, kPhoneField = 9;

// The date text comes from the same formatter instead of a literal, so what is typed and what is
// expected agree whatever order and separators the format gives. The result is a Pascal string:
// its length is in byte 0 and its characters start at byte 1.
std::string DateTyped()
{
    uint8_t text[256];
    DateToString(DateRecord { 24, 12, 2026 }, text, 4);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

// What is typed into each field, and what it shows afterwards.
struct Typed {
    // `keys` goes in one character at a time; `shown` is the text expected in the entry area once
    // the field has been left.
    std::string keys, shown;
};
// One entry per field, in the order of kFields. Only the phone field shows something other than
// its keys, because the test gives it a mask; the text field's expectation is changed later, since
// a paste comes before its typing.
std::vector<Typed> TypedValues()
{
    return { { "hello", "hello" }, { "3.5", "3.5" }, { "-12", "-12" }, { "8", "8" }, { DateTyped(), DateTyped() },
        { "01:02:03", "01:02:03" }, { "123456789", "123456789" }, { "some text", "some text" },
        { "5551234567", "(555) 123-4567" } };
}

// The event is zeroed first, so modifiers and the fields not set here go in as 0. The state has to
// agree with the event type, as SDL sends it.
void InjectKey(uint32_t type, SDL_Keycode sym)
{
    SDL_Event e {};
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    InjectEvent(e);
}

// Sends what SDL sends for one real key: key down, the text it produces, key up. A key without
// text, such as Tab, passes null and gets no text event. The key up has to be last, because
// Dispatch takes it as the end of the key.
void Inject(SDL_Keycode sym, const char* text)
{
    InjectKey(SDL_KEYDOWN, sym);
    if (text) {
        SDL_Event e {};
        e.text.type = SDL_TEXTINPUT;
        // SDL's text buffer holds 32 bytes with the terminator, so `text` must stay below that;
        // the callers here send a single character.
        std::strcpy(e.text.text, text);
        InjectEvent(e);
    }
    InjectKey(SDL_KEYUP, sym);
}

// The injected key's events dispatched to the context, as a loop running it does.
void Dispatch(saisierec& context)
{
    // The count is a limit and not an expected number of events: if the key up does not arrive,
    // the loop ends and the test fails on its reports instead of hanging.
    for (int round = 0; round < 600; ++round) {
        TbEventRecord event {};
        // A round that returns anything but this result brings no event to dispatch and only uses
        // up one of the 600 tries.
        if (NextProcessEvent(kEveryEvent, &event, 1) != 257)
            continue;
        // The key up is taken from the queue but not dispatched. Each Inject must therefore be
        // matched by one Dispatch, or the events of a later key are left waiting behind this one.
        if (event.what == kEventKeyUp)
            break;
        DispatchEntryEvent(context, event);
    }
}

void TypeText(saisierec& context, const std::string& text)
{
    // Every character is dispatched before the next is injected, so the entry has dealt with it,
    // including any move of the focus, before more keys arrive. "-12" makes three such rounds.
    for (char c : text) {
        // SDL's key codes for letters are the lowercase ASCII codes, hence tolower; the character
        // itself goes unchanged into the text event. The cast keeps a negative char from reaching
        // tolower, where it is undefined.
        const char s[2] = { c, 0 };
        // The key of the character (a colon is a shifted semicolon).
        Inject(c == ':' ? SDLK_SEMICOLON : SDL_Keycode(std::tolower(static_cast<unsigned char>(c))), s);
        Dispatch(context);
    }
}

// Tab carries no text, so nothing is added to the field. The check of the field being left runs
// inside Dispatch, so the focus and any alert can be looked at as soon as this returns.
void PressTab(saisierec& context)
{
    Inject(SDLK_TAB, nullptr);
    Dispatch(context);
}

// Gives "-" when no object has the focus, which keeps that case apart from an object's name in the
// reports.
std::string Focus(saisierec& context)
{
    Handle h = context.CurrentObjectRecord();
    return h ? entrytest::ObjectName(h) : std::string("-");
}

// Adds to the database fixture a form resource and a form reader that builds the objects in
// memory. The tests then run their bodies through RunInNewProcess and check the reported values
// afterwards.
class EntryChecksRoadTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        // Copied before InstallReader replaces the reader, and put back by TearDown; the second
        // test relies on this too when it installs a reader of its own.
        savedEditor = TheFormEditorServices();
        std::vector<FieldDesc> fields;
        for (const FieldSpec& f : kFields)
            fields.push_back({ f.name, f.type, f.length, f.flags });
        MakeStructure(fields);
        AddFormResource();
        InstallReader();
    }
    void TearDown() override
    {
        TheFormEditorServices() = savedEditor;
        DatabaseRunFixture::TearDown();
    }

    // Puts a small resource into the structure's resource file so that LoadForm has something to
    // find under kFormId. The memory and resource managers are set up here because no engine is
    // running yet at this point.
    void AddFormResource()
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        // PseudoAddResource takes no file argument, so the opened file has to be chosen before the
        // add.
        PseudoUseResFile(ref);
        // The smallest IFF container: the tag FORM, a big-endian length of 4 and the type LAYO.
        // The length counts only the four type letters that follow it. The content needs to
        // satisfy no more than IsChunkForm, since the reader installed by the tests does not read
        // further.
        const uint8_t chunk[] = { 'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'A', 'Y', 'O' };
        Handle form = TbHandleNew(sizeof chunk);
        std::memcpy(*form, chunk, sizeof chunk);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // Builds one object per entry of kFields, named "f" plus the field's name, so the resource
    // only decides whether there is a form at all. FieldObject and the focus checks depend on this
    // naming.
    static void InstallReader()
    {
        TheFormEditorServices().ReadFormFromIFF = [](Handle resource, Handle* form) -> OSErr {
            *form = nullptr;
            // The out value is already null here, so a refused resource leaves the caller no
            // half-made form.
            if (!IsChunkForm(*resource, TbHandleGetSize(resource)))
                return 9001;
            const uint64_t focus = Events({ 14, 15 });
            std::vector<formtest::ObjectDesc> objects;
            // Rows are 20 high and 24 apart: field 1 spans 10 to 30 and field 9 spans 202 to 222,
            // so they do not overlap and fit the window of height 300 that RunEntry makes.
            for (int16_t i = 0; i < kFieldCount; ++i)
                objects.push_back({ .kind = 1, .name = std::string("f") + kFields[i].name, .events = focus,
                    .rect = { int16_t(10 + 24 * i), 10, int16_t(30 + 24 * i), 200 } });
            *form = MakeForm({ {}, objects }, Events({ 1, 14, 15 }));
            int16_t number = 1;
            // Ties each object to its field by counting along the page, which requires the objects
            // to be chained in the order they were described. Without the two flags set here the
            // Tab walk of the tests would have no stops to go through.
            for (Handle h = formrec::PageFirst(*form, 1); h; h = formrec::Next(h), ++number) {
                formrec::SetWord(h, formrec::kFieldNumberOffset, number);
                formrec::SetByte(h, formrec::kFieldControl.focusable, 1);
                formrec::SetByte(h, formrec::kFieldControl.tabStop, 1);
            }
            return noErr;
        };
    }

    // Runs `body` with a record-entry context on the input form of "T", in a window.
    testsupport::ChildOutcome RunEntry(std::function<void(saisierec& context)> body, bool newRecord,
        std::function<void()> before = nullptr)
    {
        return RunInNewProcess(
            [&] {
                // Static because the installed provider is kept by address and must outlive this
                // lambda's locals, including while the services are being stopped. The tests read
                // the alerts under the key "asked".
                static ReportingDialogs spy;
                DialogProviderInstall(&spy);
                // Runs once the services are up but before a record is made or the form loaded, so
                // it can prepare the table or choose the record that the entry will work on.
                if (before)
                    before();
                Handle list = formtest::MakeFormList({ { "Input", kFormId, 0 } });
                FormRef ref;
                ref.Init(list);
                // Names are Pascal strings: the octal \005 is the length of "Input" and must
                // change with it.
                ref.SetByIndex(1, reinterpret_cast<ConstStringPtr>("\005Input"));
                // The new record has to be current before the form is loaded, so the entry opens
                // on it.
                if (newRecord)
                    GotoRecord(kRecordNew, 1);
                {
                    // The context lives in a block of its own, so it is destroyed before the
                    // record is unloaded and before the list that `ref` was set up with is
                    // disposed.
                    saisierec context(Handle(nullptr), true);
                    auto* window = new VFormWindow(nullptr, 5, false, false, false);
                    window->SetPosition(40, 60, 0);
                    window->SetSize(400, 300, 0);
                    window->SetShown(true);
                    context.SetWindow(window);
                    testsupport::ChildReport("loaded", context.LoadForm(ref, true));
                    body(context);
                    // The close is dispatched while context, window and record still exist, after
                    // everything the body reported.
                    TbEventRecord close = entrytest::KindEvent(kEntryClose);
                    DispatchEntryEvent(context, close);
                }
                UnloadRecord(1);
                TbHandleDispose(list);
            },
            { { StartEngineCore, StopEngineCore },
              { StartLanguageRuntime, ReleaseLanguageGlobals },
              { StartFormRuntime, StopFormRuntime },
              { StartRecordEntry, StopRecordEntry } });
    }

    FormEditorServices savedEditor;
};

// A missing edit record or text handle gives an empty string. The characters are taken by the
// edit's length, not up to a terminator.
std::string EditText(TbTextEdit* edit)
{
    return edit && edit->text ? std::string(*edit->text, size_t(TbTextEditLength(edit))) : std::string();
}

// Turns a field number into its object by building the Pascal name: field 4 gives the length byte
// 2 and then "fL". Callers use the result without a check, so the form must be loaded and the
// number within 1 to kFieldCount.
VFormObject_Control* FieldObject(saisierec& context, int16_t field)
{
    const std::string name = std::string("f") + kFields[field - 1].name;
    const std::string p = std::string(1, char(name.size())) + name;
    return dynamic_cast<VFormObject_Control*>(
        RuntimeObjectOf(FindObjectByName(context.Form(), reinterpret_cast<ConstStringPtr>(p.c_str()))));
}

// Collects all values reported under one key. The expectations compare whole vectors, so they rely
// on the values coming back in the order in which they were reported, and they also catch one too
// many or too few.
std::vector<std::string> Values(const testsupport::ChildOutcome& out, const std::string& key)
{
    std::vector<std::string> v;
    auto range = out.values.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        v.push_back(it->second);
    return v;
}

TEST_F(EntryChecksRoadTest, TypedValuesAreCheckedStoredAndShownAgainInTheNextRun)
{
    const std::vector<Typed> typed = TypedValues();
    static Handle sShortProperties = nullptr;
    testsupport::ChildOutcome first = RunEntry(
        [&](saisierec& context) {
            // The phone field types through a mask; the text field's properties handle
            // is too short to hold any of its fields.
            uint8_t phone[256] = { 16 };
            // The first byte, 16, is the length and has to equal the number of mask characters
            // copied here. The mask has ten # places, so "5551234567" fills it exactly and shows
            // as "(555) 123-4567".
            std::memcpy(phone + 1, "&9(###) ###-####", 16);
            FieldObject(context, kPhoneField)->SetFilterText(phone);
            sShortProperties = TbHandleNewZeroed(8);
            // Form records hold handles as 32-bit values, hence the conversion. The block is only
            // 8 bytes long, so code that reads the entry properties has to compare its size first.
            formrec::SetLong(FieldObject(context, kTextField)->Record(), formrec::kFieldControl.entryProperties,
                TbHandleTo32(sShortProperties));

            // The load event has to come before any key: it is what puts the focus on the first
            // field, which the next report confirms.
            TbEventRecord load = entrytest::KindEvent(kEntryLoad);
            DispatchEntryEvent(context, load);
            testsupport::ChildReport("focus0", Focus(context));
            for (int16_t f = 1; f <= kFieldCount; ++f) {
                if (f == 3) {
                    // Out of the integer range: told, and the focus stays.
                    TypeText(context, "40000");
                    PressTab(context);
                    testsupport::ChildReport("focusRange", Focus(context));
                }
                if (f == kUniqueField) {
                    // The value another record holds.
                    TypeText(context, "7");
                    PressTab(context);
                    testsupport::ChildReport("focusDuplicate", Focus(context));
                    testsupport::ChildReport("duplicateShown", FieldObject(context, f)->EditorText());
                }
                if (f == kTextField) {
                    // The scrap is emptied first so that only this text is on it; 3 is the length
                    // in bytes. The keys typed next go in behind the pasted text, so this field
                    // ends up as "abcsome text".
                    TbScrapClear();
                    TbScrapPut(3, "TEXT"_os, "abc");
                    FieldObject(context, f)->Paste();
                    testsupport::ChildReport("pasted", FieldObject(context, f)->EditorText());
                }
                const std::string keys = typed[size_t(f - 1)].keys;
                if (f == kPhoneField) {
                    // Activated with the caret past the text: back on the last entry position.
                    TypeText(context, keys.substr(0, keys.size() - 1));
                    VFormObject_Control* phoneObject = FieldObject(context, f);
                    // With no native editor nothing is reported under "activatedCaret", and the
                    // expectation on it fails.
                    if (VFrameTextEdit* native = phoneObject->NativeEditor()) {
                        native->SetSelection(14, 14);
                        phoneObject->Activate(true, false);
                        int32_t s = 0, e = 0;
                        native->GetSelection(&s, &e);
                        testsupport::ChildReport("activatedCaret", std::to_string(s) + ".." + std::to_string(e));
                    }
                    // The last digit fills the mask: the entry goes on by itself.
                    TypeText(context, keys.substr(keys.size() - 1));
                    testsupport::ChildReport("phoneTyping", FieldObject(context, f)->EditorText());
                } else {
                    TypeText(context, keys);
                    PressTab(context);
                }
                // Read after the field has been left, so this is the text as the entry shows it
                // once the value is checked and stored, not only the keys as they arrived.
                testsupport::ChildReport("shown", FieldObject(context, f)->EditorText());
            }
            testsupport::ChildReport("focusEnd", Focus(context));
            testsupport::ChildReport("saved", int64_t(SaveRecord(1, nullptr, false)));
            testsupport::ChildReport("error", int64_t(CurrentEngineProcess().pendingError));
            // Asked after the save, when the record has its number; the second run uses it to find
            // the record again.
            testsupport::ChildReport("record", int64_t(TableState(1).currentRecord));
            // The form record must stop referring to the block before it is disposed, because the
            // form is still in use until the context closes.
            formrec::SetLong(FieldObject(context, kTextField)->Record(), formrec::kFieldControl.entryProperties, 0);
            TbHandleDispose(sShortProperties);
        },
        true,
        [] {
            // The unique field's index, and a record that holds 7 in it.
            QueueIndexBuild(TableEntryOf(1)->fieldArray, kUniqueField, 50, true);
            for (int i = 0; i < 40000 && !(Indexing().queue.empty() && Indexing().process == 0); ++i)
                YieldProcess();
            // The record goes in after the index is ready, so its 7 is known there when the entry
            // looks for duplicates. It is unloaded at the end, which leaves the table free for the
            // new record that RunEntry makes.
            ASSERT_TRUE(GotoRecord(kRecordNew, 1));
            ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, kUniqueField }, MakeLong(7)));
            SaveRecord(1, nullptr, false);
            ASSERT_EQ(0, CurrentEngineProcess().pendingError);
            UnloadRecord(1);
        });
    // An assertion and not an expectation, because none of the reports below mean anything without
    // a loaded form.
    ASSERT_TRUE(first.Bool("loaded"));
    EXPECT_EQ(first.Text("focus0"), "fA");
    EXPECT_EQ(first.Text("focusRange"), "fI") << "a refused entry keeps the focus";
    EXPECT_EQ(first.Text("focusDuplicate"), "fL");
    EXPECT_EQ(first.Text("duplicateShown"), "0") << "the former text is back, to be typed over";
    EXPECT_EQ(first.Text("phoneTyping"), "(555) 123-4567") << "the mask takes the digits";
    EXPECT_EQ(first.Text("activatedCaret"), "13..14") << "activation keeps the caret on the entry positions";
    EXPECT_EQ(first.Text("pasted"), "abc") << "a field with a too short properties block pastes";
    const std::vector<std::string> asked = Values(first, "asked");
    // The whole list is compared, so besides these two refusals, in this order, no other field may
    // have raised an alert.
    const std::vector<std::string> expectedAlerts = {
        "attention:The value must be an integer from -32768 to 32767.",
        "attention:The value of the field L is already used in another record: it must be unique.",
    };
    EXPECT_EQ(asked, expectedAlerts);
    std::vector<std::string> shownExpected;
    for (const Typed& t : typed)
        shownExpected.push_back(t.shown);
    shownExpected[kTextField - 1] = "abcsome text";
    EXPECT_EQ(Values(first, "shown"), shownExpected) << "each field shows what was typed";
    EXPECT_EQ(first.Text("focusEnd"), "fA") << "the filled mask of the last field went on to the first";
    EXPECT_EQ(first.Int("error"), 0);
    const int64_t record = first.Int("record");
    // The number is used as it is to go to the record in the next run, so a negative one would
    // make that run pointless. 0 is accepted as a record number.
    EXPECT_GE(record, 0);

    // The next run: the record read back from the file, its fields shown in their entry
    // areas; the unique field takes its own value again; a method sets 2^40 into the
    // eight-byte field.
    static int32_t sRecord = 0;
    // Held in a static because the preparing lambda of the second run captures nothing.
    sRecord = int32_t(record);
    testsupport::ChildOutcome second = RunEntry(
        [&](saisierec& context) {
            // Each field's value put into a toolbox record from the record buffer, the
            // phone field's through its mask; without a buffer the area is emptied.
            uint8_t phone[256] = { 16 };
            std::memcpy(phone + 1, "&9(###) ###-####", 16);
            FieldObject(context, kPhoneField)->SetFilterText(phone);
            for (int16_t f = 1; f <= kFieldCount; ++f) {
                // The edit starts with "old" so that an area that was emptied can be told from one
                // that was not touched: the call with a null buffer must take even this text away.
                TbTextEdit* edit = TbTextEditNew("old", 3);
                ShowFieldValue(1, TableState(1).image, FieldObject(context, f)->Record(), edit);
                testsupport::ChildReport("fromBuffer", EditText(edit));
                ShowFieldValue(1, nullptr, FieldObject(context, f)->Record(), edit);
                testsupport::ChildReport("noBuffer", EditText(edit));
                TbTextEditDispose(edit);
            }
            TbTextEdit* edit = TbTextEditNew(nullptr, 0);
            // This call gets neither table nor buffer, only the object's record, so value and mask
            // must both be found through the object. The edit starts empty, so any text in it
            // comes from the call.
            ShowObjectValue(FieldObject(context, kPhoneField)->Record(), edit);
            testsupport::ChildReport("objectShown", EditText(edit));
            TbTextEditDispose(edit);
            uint8_t none[1] = { 0 };
            FieldObject(context, kPhoneField)->SetFilterText(none);

            TbEventRecord load = entrytest::KindEvent(kEntryLoad);
            DispatchEntryEvent(context, load);
            for (int16_t f = 1; f <= kFieldCount; ++f) {
                LanguageValueRecord v;
                ReadFieldOperand(FieldOperand { 1, f }, v);
                // The phone field is read from the stored value, not from its editor. The expected
                // "5551234567" shows that the brackets, space and dash of the mask belong to the
                // display and are not saved in the record.
                testsupport::ChildReport("read", f == kPhoneField ? EntryAreaText(v, nullptr)
                                                                  : FieldObject(context, f)->EditorText());
                ClearValue(v);
            }
            // Three Tabs lead from field 1 to field 4. Nothing is typed on the way, so this also
            // checks that fields left unchanged are accepted.
            for (int16_t f = 1; f < kUniqueField; ++f)
                PressTab(context);
            testsupport::ChildReport("focusUnique", Focus(context));
            // The index already holds 8, but for this very record. The duplicate check has to
            // leave the current record out, or the focus would stay on "fL" instead of reaching
            // "fD".
            TypeText(context, "8");
            PressTab(context);
            testsupport::ChildReport("focusAfter", Focus(context));
            testsupport::ChildReport("saved", int64_t(SaveRecord(1, nullptr, false)));
            testsupport::ChildReport("error", int64_t(CurrentEngineProcess().pendingError));
            // 2^40 is 1099511627776, too large for 32 bits but exact in a double, so a value cut
            // to four bytes on the way would show up as other digits. It is assigned after the
            // save, and RefreshObjects is needed to bring it from the record into the entry area.
            AssignFieldOperand(FieldOperand { 1, 7 }, MakeReal(std::ldexp(1.0, 40)));
            context.RefreshObjects();
            testsupport::ChildReport("eight", FieldObject(context, 7)->EditorText());
        },
        false, [] { ASSERT_TRUE(GotoRecord(sRecord, 1)); });
    ASSERT_TRUE(second.Bool("loaded"));
    std::vector<std::string> readExpected;
    for (const Typed& t : typed)
        readExpected.push_back(t.shown);
    readExpected[kTextField - 1] = "abcsome text";
    readExpected[kPhoneField - 1] = "5551234567";
    EXPECT_EQ(Values(second, "read"), readExpected) << "the stored values show as they were typed";
    std::vector<std::string> fromBuffer = readExpected;
    // Through the mask the same stored digits get their brackets and dash; the other fields show
    // the same text from the buffer as from their editors.
    fromBuffer[kPhoneField - 1] = "(555) 123-4567";
    EXPECT_EQ(Values(second, "fromBuffer"), fromBuffer) << "each field's value from the record buffer";
    EXPECT_EQ(Values(second, "noBuffer"), std::vector<std::string>(kFieldCount, ""));
    EXPECT_EQ(second.Text("objectShown"), "(555) 123-4567") << "the object's value through its own filter";
    EXPECT_EQ(second.Text("focusUnique"), "fL");
    EXPECT_EQ(second.Text("focusAfter"), "fD") << "the record's own value is no duplicate";
    EXPECT_FALSE(second.Has("asked"));
    EXPECT_EQ(second.Int("error"), 0);
    EXPECT_EQ(second.Text("eight"), "1099511627776");
}

// Pop-up lists and drop-downs whose entry properties name a choice list of the
// structure show its items: the program's start fills their variables with the list's
// top-level texts when a record is prepared. Objects with fixed items of the form take
// those (unless the process keeps its arrays), and a hierarchical pop-up gets a list of
// the whole choice list, bound to it.
TEST_F(EntryChecksRoadTest, ListObjectsTakeTheItemsOfTheirChoiceList)
{
    // Replaces the reader that SetUp installed, under the same form number; TearDown puts the
    // original one back. The objects here are bound to variables and not to fields.
    TheFormEditorServices().ReadFormFromIFF = [](Handle resource, Handle* form) -> OSErr {
        *form = nullptr;
        if (!IsChunkForm(*resource, TbHandleGetSize(resource)))
            return 9001;
        *form = MakeForm({ {},
                           { { .kind = 9, .name = "pop", .subtype = kCtlPopupList, .rect = { 10, 10, 30, 120 },
                                 .variable = "vPop" },
                             { .kind = 9, .name = "drop", .subtype = kCtlDropDown, .rect = { 40, 10, 60, 120 },
                                 .variable = "vDrop" },
                             { .kind = 9, .name = "tabs", .subtype = kCtlTabControl, .rect = { 70, 10, 90, 120 },
                                 .variable = "vTabs" },
                             { .kind = 9, .name = "kept", .subtype = kCtlPopupList, .rect = { 100, 10, 120, 120 },
                                 .variable = "vKept" },
                             { .kind = 9, .name = "tree", .subtype = kCtlHierPopup, .rect = { 130, 10, 190, 120 },
                                 .variable = "vTree" },
                             { .kind = 9, .name = "num", .subtype = kCtlEnterable, .rect = { 200, 10, 220, 120 },
                                 .variable = "vNum" } } },
                         Events({ 1 }));
        // The form's own items of "tabs" and "kept": their list of strings ('STR#', a
        // count, the Pascal strings), as the form resource gives it to the record.
        for (Handle h = formrec::PageFirst(*form, 1); h; h = formrec::Next(h)) {
            const std::string name = entrytest::ObjectName(h);
            if (name != "tabs" && name != "kept")
                continue;
            const OSType tag = MakeOSType('S', 'T', 'R', '#');
            const int16_t count = 2;
            const uint8_t items[] = { 3, 'O', 'n', 'e', 3, 'T', 'w', 'o' };
            // The block has 14 bytes: 4 for the tag, 2 for the count and 8 for two Pascal strings
            // of 1 + 3 bytes. Tag and count are copied in the machine's own byte order, and the
            // count must match the strings that follow.
            Handle strings = TbHandleNew(int32_t(6 + sizeof items));
            std::memcpy(*strings, &tag, 4);
            std::memcpy(*strings + 4, &count, 2);
            std::memcpy(*strings + 6, items, sizeof items);
            formrec::SetLong(h, formrec::kActiveDefaultStringsOffset, TbHandleTo32(strings));
        }
        return noErr;
    };
    static int16_t sList = 0;
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            ChoiceList colours;
            // Only "green" has a child. The flat objects must therefore show three items without
            // "olive", while the hierarchical pop-up must show it beneath "green".
            ChoiceItem green { "green" };
            green.hasChildren = true;
            green.children = { ChoiceItem { "olive" } };
            colours.items = { ChoiceItem { "red" }, green, ChoiceItem { "blue" } };
            int16_t number = 0;
            ASSERT_GT(AddChoiceListRecord(colours, reinterpret_cast<ConstStringPtr>("\007Colours"), &number), 0);
            sList = number;
            // The variable already has a value before the form is prepared. That makes it possible
            // to see whether the fill leaves a value alone or replaces it with the form's items.
            LanguageValueRecord seven = MakeLong(7);
            SetVariable(kScopeProcess, seven, reinterpret_cast<ConstStringPtr>("\005vKept"), 0);
            // An integer value gives the variable its type, and with it the 16-bit range that the
            // entry of 40000 is checked against further down.
            LanguageValueRecord zero = MakeInteger(0);
            SetVariable(kScopeProcess, zero, reinterpret_cast<ConstStringPtr>("\004vNum"), 0);
            Handle list = formtest::MakeFormList({ { "Input", kFormId, 0 } });
            FormRef ref;
            ref.Init(list);
            ref.SetByIndex(1, reinterpret_cast<ConstStringPtr>("\005Input"));
            {
                saisierec context(Handle(nullptr), true);
                testsupport::ChildReport("loaded", context.LoadForm(ref, true));
                // Takes a Pascal name, so the octal count in front of each literal must be the
                // name's length. Gives null when there is no such object or it is not a control.
                auto object = [&](const char* name) {
                    return dynamic_cast<VFormObject_Control*>(
                        RuntimeObjectOf(FindObjectByName(context.Form(), reinterpret_cast<ConstStringPtr>(name))));
                };
                // Makes the process keep its arrays during the first preparation, so "vKept"
                // should come out as the long 7 and not as a list. The flag must be set before
                // PrepareForRecord, which does the filling.
                CurrentEntryProcess().arrayKeeping[0] = 1;
                for (const char* name : { "\003pop", "\004drop", "\004tabs", "\004kept", "\004tree" }) {
                    VFormObject_Control* o = object(name);
                    if (!o)
                        continue;
                    // All five objects get the same choice list, including "tabs" and "kept",
                    // which have items of their own. That "tabs" still ends with One and Two shows
                    // that the form's items go before the choice list.
                    o->SetChoiceList(sList);
                    o->PrepareForRecord(true);
                }
                for (const char* variable : { "\004vPop", "\005vDrop", "\005vTabs", "\005vKept" }) {
                    LanguageValueRecord v;
                    GetVariable(kScopeProcess, reinterpret_cast<ConstStringPtr>(variable), v, 0);
                    std::string items = "type " + std::to_string(v.type) + ":";
                    if (v.type == kLvTextArray && v.DataHandle()) {
                        for (int32_t i = 1; i <= v.ArrayCount(); ++i) {
                            int16_t n = 0;
                            uint32_t h = 0;
                            // An element takes 6 bytes: a 2-byte length and a 32-bit handle to its
                            // characters. Element 0 fills the first 6 bytes, so the first item has
                            // its length at offset 6 and its handle at offset 8.
                            std::memcpy(&n, *v.DataHandle() + i * 6, 2);
                            std::memcpy(&h, *v.DataHandle() + i * 6 + 2, 4);
                            items += std::string(*TbHandleFrom32(h), size_t(n)) + ";";
                        }
                    }
                    testsupport::ChildReport("items", items);
                    // -1 stands for "not an array", which keeps it apart from 0, an array with no
                    // element selected.
                    testsupport::ChildReport("selected", int64_t(v.type == kLvTextArray ? v.ArrayCurrent() : -1));
                }
                // The process no longer keeps its arrays: the form's items replace 7.
                CurrentEntryProcess().arrayKeeping[0] = 0;
                // With the flag cleared the same call replaces the long 7 by a text array, which
                // is also what the next check needs to start from.
                testsupport::ChildReport("refilled", FillObjectArrayFromList(*object("\004kept")));
                // While the language's hook is installed only a text array takes them.
                TheValueCheckServices().LanguageHookInstalled = [] { return true; };
                testsupport::ChildReport("hookTextArray", FillObjectArrayFromList(*object("\004kept")));
                // Turns the variable back into a plain long while the hook is still in place, so
                // this time the fill has to refuse and report false.
                LanguageValueRecord eight = MakeLong(8);
                SetVariable(kScopeProcess, eight, reinterpret_cast<ConstStringPtr>("\005vKept"), 0);
                testsupport::ChildReport("hookLong", FillObjectArrayFromList(*object("\004kept")));
                // Removed before the remaining checks, which are meant to run without the
                // language's hook.
                TheValueCheckServices().LanguageHookInstalled = nullptr;

                // The hierarchical pop-up: the whole choice list, bound to the object, the
                // same list at the next record.
                ListContext* tree = ObjectListOf(object("\004tree")->Record());
                testsupport::ChildReport("tree", tree != nullptr);
                if (tree) {
                    std::string items;
                    // Walks the top level through `next` and looks one level down, at the first
                    // child only. That is enough here, since "green" has a single child, and gives
                    // "green(olive)".
                    for (ListItemHandle i = tree->firstItem; i; i = (*i)->next) {
                        uint8_t t[256];
                        GetListItemText(i, t);
                        items += std::string(reinterpret_cast<char*>(t + 1), t[0]);
                        if (ListItemHandle sub = SublistOf(i)) {
                            GetListItemText(sub, t);
                            items += "(" + std::string(reinterpret_cast<char*>(t + 1), t[0]) + ")";
                        }
                        items += ";";
                    }
                    testsupport::ChildReport("treeItems", items);
                    testsupport::ChildReport("treeLimit", int64_t(tree->textLimit));
                    testsupport::ChildReport("treeBound", tree->formObject == object("\004tree"));
                    // Prepares the object a second time, as for another record. The address is
                    // compared afterwards: a new list in its place would leave `tree` and other
                    // holders of the old one behind.
                    object("\004tree")->PrepareForRecord(false);
                    testsupport::ChildReport("treeSame", ObjectListOf(object("\004tree")->Record()) == tree);
                }

                // An entered value is checked with the entry context busy.
                static saisierec* sContext = nullptr;
                sContext = &context;
                // The hook captures nothing, hence the static pointer. It takes the place of the
                // alert and notes the busy state at the moment the user would be told, which
                // cannot be seen from outside the call.
                TheValueCheckServices().Alert = [](ConstStringPtr) {
                    testsupport::ChildReport("busyDuringAlert", int64_t(sContext->Busy()));
                };
                VFormObject_Control* num = object("\003num");
                // 40000 does not fit the integer in "vNum", so the text is refused. A missing
                // object would report false as well; the "busyDuringAlert" report is what shows
                // that the check really ran.
                testsupport::ChildReport("accepted", num && AcceptEnteredText(*num, false, -1, "40000"));
                testsupport::ChildReport("busyAfter", int64_t(context.Busy()));

                // The list engine's binding of a hierarchical pop-up to the list its value
                // names: a live list is bound to it; a number that names no list binds
                // nothing, and the list bound before lets the object go.
                ListContext* named = InitListContext(NewListRecord(), 0, 31);
                VFormObject_Control* treeObject = object("\004tree");
                const auto bind = TheEventEnablingServices().BindListToObject;
                const int32_t reference = ListReference(named);
                // The object still has its choice list from before, so this bind also has to
                // exchange one live list for another. The result must be the very list that was
                // named, and that list must point back to the object.
                testsupport::ChildReport("bound", treeObject && bind(treeObject->Record(), reference) == named);
                testsupport::ChildReport("boundOwner", treeObject && named->formObject == treeObject);
                // 12345 is a number that no list was given here. The result must be null, and the
                // bind must still release the list that the object had, which the next report
                // looks at through `named`.
                testsupport::ChildReport("staleBound", treeObject && bind(treeObject->Record(), 12345) != nullptr);
                testsupport::ChildReport("letGo", named->formObject == nullptr);
                // The list is taken down only after the object has let go of it, and its contents
                // go before its record, since DisposeList still needs the record.
                DisposeList(named);
                FreeListRecord(named);
            }
            TbHandleDispose(list);
        },
        { { StartEngineCore, StopEngineCore },
          { StartLanguageRuntime, ReleaseLanguageGlobals },
          { StartLists, StopLists },
          { StartFormRuntime, StopFormRuntime },
          { StartRecordEntry, StopRecordEntry } });
    ASSERT_TRUE(run.Bool("loaded"));
    // The values follow the order pop, drop, tabs, kept. Type 18 is the text array; type 9 is the
    // long that "vKept" held before the form was loaded, with no items listed.
    EXPECT_EQ(Values(run, "items"),
        (std::vector<std::string> { "type 18:red;green;blue;", "type 18:red;green;blue;", "type 18:One;Two;",
            "type 9:" }))
        << "the top-level items, or the form's own; a kept value stays";
    EXPECT_EQ(Values(run, "selected"), (std::vector<std::string> { "0", "1", "1", "-1" }))
        << "a drop-down selects its first item, the form's items the first";
    EXPECT_TRUE(run.Bool("refilled"));
    EXPECT_TRUE(run.Bool("hookTextArray"));
    EXPECT_FALSE(run.Bool("hookLong")) << "a method's own value stays";
    ASSERT_TRUE(run.Bool("tree"));
    EXPECT_EQ(run.Text("treeItems"), "red;green(olive);blue;");
    EXPECT_EQ(run.Int("treeLimit"), 31);
    EXPECT_TRUE(run.Bool("treeBound"));
    EXPECT_TRUE(run.Bool("treeSame")) << "made once, filled again";
    EXPECT_FALSE(run.Bool("accepted"));
    EXPECT_EQ(run.Int("busyDuringAlert"), 1);
    EXPECT_EQ(run.Int("busyAfter"), 0);
    EXPECT_TRUE(run.Bool("bound")) << "the list the variable names is bound to the object";
    EXPECT_TRUE(run.Bool("boundOwner"));
    EXPECT_FALSE(run.Bool("staleBound")) << "a number naming no list binds nothing";
    EXPECT_TRUE(run.Bool("letGo")) << "the list bound before lets the object go";
}

} // namespace
