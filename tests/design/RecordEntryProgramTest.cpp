// Adding a record the way a user does, in the program as it starts: the add-record
// entry opens the table's input form in its own window, the program's event loop hands
// the window's events to the entry, clicks put the focus in the fields, typed keys fill
// them and a click on the accept button saves the record. The next run of the program
// finds the record with the typed values. An empty mandatory field is told and nothing
// is saved.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/entry/EntryFixture.h"
#include "tests/support/InjectedInput.h"

#include "app/ApplicationStart.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/VarObject.h"
#include "app/ProgramMain.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DataFile.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/RecordSave.h"
#include "forms/entry/NavigationPalette.h"
#include "forms/entry/RecordEntry.h"
#include "forms/entry/StandardActions.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/windows/WindowKinds.h"
#include "language/runtime/FieldConversion.h"
#include "language/services/DispatcherServices.h"
#include "support/resources/FormResources.h"
#include "support/resources/StructureFile.h"
#include "support/services/FormEditorServices.h"
#include "storage/PseudoResources.h"
#include "toolbox/Ports.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

using namespace dbrun;
using formtest::Events;

constexpr int16_t kFormId = 3;

// The objects of the input form (top, left, bottom, right).
const TbRect kNameRect { 10, 10, 30, 200 };
const TbRect kNumberRect { 40, 10, 60, 200 };
const TbRect kAcceptRect { 80, 10, 100, 100 };
const TbRect kNextRect { 110, 10, 130, 100 };
const TbRect kDeleteRect { 140, 10, 160, 100 };
const TbRect kQuitRect { 110, 110, 130, 200 };
const TbRect kClipboardRect { 140, 110, 150, 180 };

// The input form as the form editor stores it: two fields and the buttons, each
// button's standard action its sub-subtype; the accept button follows the window's
// right edge. The form sizes itself to its window.
Handle StoredInputForm(bool withButtons = true)
{
    LayoutEditor e;
    e.fProperties.fixedWidth = e.fProperties.fixedHeight = false;
    e.fProperties.formFlags[0] = uint32_t(Events({ 1, 4, 14, 15 }));
    e.fProperties.formFlags[1] = uint32_t(Events({ 1, 4, 14, 15 }) >> 32);
    e.fPages.lastPage = 1;
    e.fPages.pages.assign(2, { nullptr, nullptr });
    LayoutObject* last = nullptr;
    auto chain = [&](LayoutObject* o, const char* name, const TbRect& bounds) {
        uint8_t n[32] = { uint8_t(std::strlen(name)) };
        std::memcpy(n + 1, name, n[0]);
        o->SetName(n);
        o->fBounds = bounds;
        if (last) {
            last->SetNext(o);
            o->SetPrevious(last);
        } else {
            e.fPages.pages[1].first = o;
        }
        e.fPages.pages[1].second = last = o;
    };
    int16_t number = 1;
    for (const auto& [name, rect] : { std::pair { "fName", kNameRect }, std::pair { "fNumber", kNumberRect } }) {
        auto* field = new FieldObject(&e);
        field->fTableNumber = 1;
        field->fFieldNumber = number++;
        field->SetScriptFlags(Events({ 14, 15 }));
        chain(field, name, rect);
    }
    struct Button {
        const char* name;
        TbRect rect;
        int32_t action;
    } const buttons[] = { { "bAccept", kAcceptRect, kEntryAccepted },
                          { "bNext", kNextRect, kEntryNext },
                          { "bDelete", kDeleteRect, kEntryDeleted },
                          { "bQuit", kQuitRect, 27 },
                          { "bClipboard", kClipboardRect, 23 } };
    for (const Button& b : buttons) {
        if (!withButtons)
            break;
        auto* button = new VarObject(&e);
        button->SetDataType(kCtlButton, true);
        button->fSubSubtype = b.action;
        button->SetScriptFlags(Events({ 4 }));
        uint8_t variable[32] = { uint8_t(std::strlen(b.name)) };
        std::memcpy(variable + 1, b.name, variable[0]);
        button->SetVariableName(variable);
        if (b.action == kEntryAccepted)
            button->fResizeFlags = 1;
        chain(button, b.name, b.rect);
    }
    Handle h = TbHandleNew(0);
    if (!e.Save(h)) {
        TbHandleDispose(h);
        return nullptr;
    }
    return h;
}

// The table's form list as the structure holds it ('TF7Q' of table 1): "Input", or
// nothing.
void StoreFormList(bool withInput)
{
    Handle list = PseudoGet1IndResource("TF7Q"_os, 1);
    ASSERT_NE(list, nullptr) << "the table's creation makes its form list";
    TbHandleSetSize(list, kFormListHead + (withInput ? kFormListEntrySize : 0));
    std::memset(*list, 0, size_t(TbHandleGetSize(list)));
    const int16_t count = withInput ? 1 : 0, id = kFormId;
    std::memcpy(*list, &count, 2);
    if (withInput) {
        uint8_t* entry = reinterpret_cast<uint8_t*>(*list) + kFormListHead;
        entry[0] = 5;
        std::memcpy(entry + 1, "Input", 5);
        std::memcpy(entry + kFormEntryIdOffset, &id, 2);
    }
    ASSERT_EQ(noErr, PseudoChangedResource(list));
}

class RecordEntryRoadTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        // "Code" is not on the form: a new record holds 0 in it.
        MakeStructure({ { "Name", kFieldAlpha, 20, kFieldFlagMandatory },
                        { "Number", kFieldLongValue, 0, 0 },
                        { "Code", kFieldLongValue, 0, kFieldFlagUnique } });
        EditStructure([] {
            Handle form = StoredInputForm();
            ASSERT_NE(form, nullptr);
            ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
            // The form keeps its window positions.
            ASSERT_EQ(noErr, PseudoAddResource(TbHandleNew(0), "POSW"_os, kFormId));
            StoreFormList(true);
        });
    }

    // Runs `edit` with the structure's resource file open and current, then writes it.
    void EditStructure(const std::function<void()>& edit)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        edit();
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

};

// The global point at the middle of a rectangle of the entry window.
TbPoint GlobalCentre(const TbRect& r)
{
    VFormWindow* window = NewEntryWindow();
    TbPoint p { int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2) };
    {
        PortSetter port(&window->GetToolboxWindow()->port);
        TbPortLocalToGlobal(&p);
    }
    delete window;
    return p;
}

void ClickAt(const TbRect& r)
{
    const TbPoint p = GlobalCentre(r);
    testsupport::InjectClick(p.h, p.v);
}

void Type(const std::string& text)
{
    for (char c : text) {
        const char s[2] = { c, 0 };
        testsupport::InjectKey(SDL_KEYDOWN, SDL_Keycode(std::tolower(static_cast<unsigned char>(c))), s);
        testsupport::InjectKey(SDL_KEYUP, SDL_Keycode(std::tolower(static_cast<unsigned char>(c))));
    }
}

std::string StoredText(int32_t record, int16_t field)
{
    if (!GotoRecord(record, 1))
        return "(none)";
    LanguageValueRecord v;
    std::string out = "(unreadable)";
    if (ReadFieldOperand(FieldOperand { 1, field }, v) == 0) {
        if (v.type == kLvAlpha)
            out = std::string(reinterpret_cast<const char*>(v.Alpha() + 1), v.Alpha()[0]);
        else if (v.type == kLvText && v.TextHandle())
            out = std::string(*v.TextHandle(), size_t(v.TextCount()));
        else if (v.type == kLvText)
            out = "";
        else if (v.type == kLvLong)
            out = std::to_string(v.Long());
        else if (v.type == kLvReal)
            out = std::to_string(int64_t(v.Real()));
        else
            out = "(type " + std::to_string(v.type) + ")";
    }
    ClearValue(v);
    UnloadRecord(1);
    return out;
}

struct Script {
    std::string name, number;
    // After typing: the accept button, else the window's close box.
    bool accept = true;
    // Run in the program before the entry starts.
    void (*before)() = nullptr;
    // The current record modified (else a new one), "next record" clicked this often
    // in place of the accept button.
    bool modify = false;
    int nextClicks = 0;
    // The current record shown with entry enabled or not, "delete record" clicked (and
    // confirmed) in place of the accept button.
    int deleteWithEntry = -1;
    // The window's size box dragged this far right after typing; the accept button,
    // which follows the window's right edge, is then clicked where it went.
    int grow = 0;
    // The current record entered in the form of this name in place of a new record.
    std::string named {};
    // "Quit" clicked (and confirmed) after typing.
    bool quit = false;
    // The button that shows the clipboard clicked after typing.
    bool clipboard = false;
};
Script gScript;

// One run of the program: the script typed into the form and the accept button
// clicked; when the entry stays open after that, Escape cancels it.
class RecordEntryRun : public RecordEntryRoadTest {
protected:
    testsupport::ChildOutcome Add(const Script& script)
    {
        gScript = script;
        return RunInNewProcess(
            [] {
                static ReportingDialogs spy;
                DialogProviderInstall(&spy);
                if (gScript.before)
                    gScript.before();
                if (!gScript.name.empty() || gScript.modify) {
                    ClickAt(kNameRect);
                    Type(gScript.name);
                }
                if (!gScript.number.empty()) {
                    ClickAt(kNumberRect);
                    Type(gScript.number);
                }
                if (gScript.grow != 0) {
                    // The window opens at the form's size: its corner is the name
                    // field's right and the delete button's bottom.
                    const TbPoint corner = GlobalCentre({ int16_t(kDeleteRect.bottom - 8), int16_t(kNameRect.right - 8),
                                                          int16_t(kDeleteRect.bottom - 0), int16_t(kNameRect.right - 0) });
                    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, corner.h, corner.v);
                    testsupport::InjectMotion(corner.h + gScript.grow, corner.v, SDL_BUTTON_LMASK);
                    testsupport::InjectButton(SDL_MOUSEBUTTONUP, corner.h + gScript.grow, corner.v);
                    ClickAt({ kAcceptRect.top, int16_t(kAcceptRect.left + gScript.grow), kAcceptRect.bottom,
                              int16_t(kAcceptRect.right + gScript.grow) });
                } else
                for (int i = 0; i < gScript.nextClicks; ++i)
                    ClickAt(kNextRect);
                if (gScript.clipboard)
                    ClickAt(kClipboardRect);
                if (gScript.quit) {
                    DialogScriptStep yes;
                    yes.kind = DialogKind::Form;
                    DialogScript().Push(yes);
                    ClickAt(kQuitRect);
                } else if (gScript.deleteWithEntry >= 0) {
                    DialogScriptStep yes;
                    yes.kind = DialogKind::Form;
                    DialogScript().Push(yes);
                    ClickAt(kDeleteRect);
                } else if (gScript.nextClicks > 0 || gScript.grow != 0) {
                } else if (gScript.accept) {
                    ClickAt(kAcceptRect);
                } else {
                    VFormWindow* probe = NewEntryWindow();
                    const TbRect b = probe->GetToolboxWindow()->bounds;
                    delete probe;
                    testsupport::InjectClick(b.left + kTbTitleBarHeight / 2, b.top - kTbTitleBarHeight / 2);
                }
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
                ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
                uint8_t named[32] = { uint8_t(std::min<size_t>(gScript.named.size(), 31)) };
                std::memcpy(named + 1, gScript.named.data(), named[0]);
                const bool accepted =
                    !gScript.named.empty() ? EnterRecordInNamedForm(1, named)
                    : gScript.deleteWithEntry >= 0
                        ? RunRecordEntry(TableEntryOf(1)->fieldArray, TableState(1).currentRecord, 1,
                                         gScript.deleteWithEntry == 1, 0, false, false)
                        : gDispatcherServices.RunRecordEntry(1, !gScript.modify);
                testsupport::ChildReport("accepted", accepted);
                TbWindow* clipboard = ClipboardWindow();
                testsupport::ChildReport("clipboardShown", clipboard != nullptr && clipboard->visible);
                testsupport::ChildReport("record", int64_t(TableState(1).currentRecord));
                UnloadRecord(1);
            },
            ProgramLayers(), script.quit);
    }
    testsupport::ChildOutcome ReadBack(int32_t record)
    {
        static int32_t sRecord;
        sRecord = record;
        return RunInNewProcess(
            [] {
                testsupport::ChildReport("name", StoredText(sRecord, 1));
                testsupport::ChildReport("number", StoredText(sRecord, 2));
                testsupport::ChildReport("count", int64_t(CountTableRecords(1)));
                CallWithStructureResFile([] {
                    Handle positions = PseudoGet1Resource("POSW"_os, kFormId);
                    std::string bytes;
                    for (int32_t i = 0; positions && i < TbHandleGetSize(positions); ++i)
                        bytes += std::to_string(uint8_t((*positions)[i])) + " ";
                    testsupport::ChildReport("positions", bytes);
                    if (positions && TbHandleGetSize(positions) >= 10) {
                        auto edge = [&](int k) {
                            return int16_t(uint16_t(uint8_t((*positions)[2 + 2 * k]) << 8 | uint8_t((*positions)[3 + 2 * k])));
                        };
                        testsupport::ChildReport("keptWidth", int64_t(edge(3) - edge(1)));
                        testsupport::ChildReport("keptHeight", int64_t(edge(2) - edge(0)));
                    }
                });
                VFormWindow* probe = NewEntryWindow();
                const TbRect b = probe->GetToolboxWindow()->bounds;
                delete probe;
                // The window opened at the form's size: its content reaches the
                // right of the name field and the bottom of the delete button.
                std::string place = "1 0 ";
                for (int16_t edge : { b.top, b.left, int16_t(b.top + kDeleteRect.bottom), int16_t(b.left + kNameRect.right) })
                    place += std::to_string(uint8_t(uint16_t(edge) >> 8)) + " " + std::to_string(uint8_t(edge)) + " ";
                testsupport::ChildReport("place", place);
            },
            ProgramLayers());
    }
};

TEST_F(RecordEntryRun, AcceptedRecordIsSavedAndFoundByTheNextRun)
{
    testsupport::ChildOutcome first = Add({ "hello", "42" });
    EXPECT_TRUE(first.Bool("accepted"));
    EXPECT_FALSE(first.Has("alert")) << first.Text("alert");
    EXPECT_FALSE(first.Has("asked")) << first.Text("asked");
    const int64_t record = first.Int("record");
    ASSERT_GE(record, 0);

    testsupport::ChildOutcome next = ReadBack(int32_t(record));
    EXPECT_EQ(next.Text("name"), "hello");
    EXPECT_EQ(next.Text("number"), "42");
    EXPECT_EQ(next.Int("count"), 1);
    EXPECT_EQ(next.Text("positions"), next.Text("place")) << "the window's place is kept for user 1";
    EXPECT_NE(next.Text("place"), "");
}

TEST_F(RecordEntryRun, AnEmptyMandatoryFieldIsToldAndNothingIsSaved)
{
    testsupport::ChildOutcome first = Add({ "", "7" });
    EXPECT_FALSE(first.Bool("accepted")) << "the accept was refused, then Escape cancelled";
    EXPECT_EQ(first.Text("asked"), "attention:The field \"Name\" of the table [T] must be filled in.");
    testsupport::ChildOutcome next = ReadBack(0);
    EXPECT_EQ(next.Int("count"), 0);
}

// The unique code of the new record (0, not on the form) is another record's: the
// save fails, that is told, and the entry stays open until Escape cancels it.
TEST_F(RecordEntryRun, ARecordThatCannotBeSavedIsToldAndTheEntryGoesOn)
{
    testsupport::ChildOutcome first = Add({ "hello", "42", true, [] {
        QueueIndexBuild(TableEntryOf(1)->fieldArray, 3, 50, true);
        for (int i = 0; i < 40000 && !(Indexing().queue.empty() && Indexing().process == 0); ++i)
            YieldProcess();
        ASSERT_TRUE(GotoRecord(kRecordNew, 1));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(reinterpret_cast<ConstStringPtr>("\005first"))));
        SaveRecord(1, nullptr, false);
        ASSERT_EQ(0, CurrentEngineProcess().pendingError);
        UnloadRecord(1);
    } });
    EXPECT_FALSE(first.Bool("accepted")) << "Escape cancelled the entry after the failed save";
    EXPECT_EQ(first.Text("asked"), "attention:The record could not be saved. (" + std::to_string(kDuplicateKey) + ")");
    testsupport::ChildOutcome next = ReadBack(0);
    EXPECT_EQ(next.Int("count"), 1) << "only the record made before the entry";
    EXPECT_EQ(next.Text("name"), "first");
}

// Two records in the selection, the first current: "x" typed into its name, then
// "next record" saves it and shows the second; on the last record the button is
// disabled, so a second click does nothing and Escape ends the entry.
TEST_F(RecordEntryRun, AcceptAndNextMovesThroughTheSelectionAndEndsOnTheLast)
{
    Script script { "x", "", true, [] {
        for (const char* name : { "\003one", "\003two" }) {
            ASSERT_TRUE(GotoRecord(kRecordNew, 1));
            ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(reinterpret_cast<ConstStringPtr>(name))));
            SaveRecord(1, nullptr, false);
            ASSERT_EQ(0, CurrentEngineProcess().pendingError);
            UnloadRecord(1);
        }
        SelectAllRecords(1);
        ASSERT_EQ(SelectionOf(1)->count, 2);
        SelectionOf(1)->position = 0;
        ASSERT_TRUE(GotoRecord(SelectedRecordNumber(0, 1), 1));
        testsupport::ChildReport("first", int64_t(SelectedRecordNumber(0, 1)));
        testsupport::ChildReport("second", int64_t(SelectedRecordNumber(1, 1)));
    } };
    script.modify = true;
    script.nextClicks = 2;
    testsupport::ChildOutcome run = Add(script);
    EXPECT_FALSE(run.Bool("accepted")) << "the disabled button on the last record takes no click";
    EXPECT_EQ(run.Int("record"), run.Int("second"));
    EXPECT_FALSE(run.Has("asked")) << run.Text("asked");
    EXPECT_EQ(ReadBack(int32_t(run.Int("first"))).Text("name"), "onex");
    testsupport::ChildOutcome second = ReadBack(int32_t(run.Int("second")));
    EXPECT_EQ(second.Text("name"), "two");
    EXPECT_EQ(second.Int("count"), 2);
}

// "Delete record", confirmed: the record at the selection's position goes, unless the
// entry is not enabled (then nothing is deleted and Escape ends the entry).
TEST_F(RecordEntryRun, DeleteRecordDeletesOnlyWhenEntryIsEnabled)
{
    for (int enabled : { 1, 0 }) {
        Script script { "", "", true, [] {
            for (const char* name : { "\003one", "\003two" }) {
                ASSERT_TRUE(GotoRecord(kRecordNew, 1));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(reinterpret_cast<ConstStringPtr>(name))));
                SaveRecord(1, nullptr, false);
                UnloadRecord(1);
            }
            SelectAllRecords(1);
            SelectionOf(1)->position = 0;
            ASSERT_TRUE(GotoRecord(SelectedRecordNumber(0, 1), 1));
            testsupport::ChildReport("first", int64_t(SelectedRecordNumber(0, 1)));
        } };
        script.modify = true;
        script.deleteWithEntry = enabled;
        testsupport::ChildOutcome run = Add(script);
        EXPECT_FALSE(run.Bool("accepted")) << enabled;
        testsupport::ChildOutcome next = ReadBack(int32_t(run.Int("first")));
        EXPECT_EQ(next.Int("count"), enabled ? 1 : 2) << enabled;
        if (!enabled) {
            EXPECT_EQ(next.Text("name"), "one");
        }
        std::filesystem::remove(home.path() / "Base.7QD");
    }
}

// The user widens the window by its size box: the accept button moves with the
// window's right edge (a click where it was before would miss it), the record is
// saved, and the window's new size is what the next run finds kept.
TEST_F(RecordEntryRun, WideningTheWindowMovesTheButtonThatFollowsItsEdge)
{
    Script script { "wide", "3" };
    script.grow = 100;
    testsupport::ChildOutcome run = Add(script);
    EXPECT_TRUE(run.Bool("accepted")) << "the click where the button went accepted";
    EXPECT_FALSE(run.Has("asked")) << run.Text("asked");
    testsupport::ChildOutcome next = ReadBack(int32_t(run.Int("record")));
    EXPECT_EQ(next.Text("name"), "wide");
    EXPECT_EQ(next.Int("keptWidth"), kNameRect.right + 100);
    EXPECT_EQ(next.Int("keptHeight"), kDeleteRect.bottom);
}

// The form chosen by name: accepted with its button, cancelled with the close box;
// a name the table has no form of ends at once. Nothing is saved by the entry itself.
TEST_F(RecordEntryRun, TheCurrentRecordInAFormChosenByName)
{
    struct Case {
        const char* name;
        std::string form;
        bool accept;
        bool accepted;
    };
    const Case cases[] = {
        { "accepted", "Input", true, true },
        { "the close box", "Input", false, false },
        { "no form of that name", "Nobody", true, false },
    };
    for (const Case& c : cases) {
        Script script { "", "", c.accept };
        script.named = c.form;
        testsupport::ChildOutcome run = Add(script);
        EXPECT_EQ(run.Bool("accepted"), c.accepted) << c.name;
        EXPECT_FALSE(run.Has("asked")) << c.name << ": " << run.Text("asked");
    }
    EXPECT_EQ(ReadBack(0).Int("count"), 0);
}

// "Quit", confirmed: the entry ends as cancelled and the program ends with it, its
// session ending; nothing typed is saved.
TEST_F(RecordEntryRun, TheQuitButtonEndsTheProgram)
{
    Script script { "typed", "9" };
    script.quit = true;
    testsupport::ChildOutcome run = Add(script);
    EXPECT_TRUE(run.exited);
    EXPECT_FALSE(run.timedOut);
    EXPECT_FALSE(run.Has("ran")) << "the program ended inside the entry";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.Text("asked"), "areyousur:") << "only the confirmation was asked";
    EXPECT_EQ(ReadBack(0).Int("count"), 0);
}

TEST_F(RecordEntryRun, TheCloseBoxCancelsTheEntry)
{
    testsupport::ChildOutcome first = Add({ "typed", "5", false });
    EXPECT_FALSE(first.Bool("accepted"));
    EXPECT_FALSE(first.Has("asked")) << first.Text("asked");
    EXPECT_EQ(ReadBack(0).Int("count"), 0);
}

// A button whose standard action shows the clipboard brings up the program's clipboard
// window in front (the clicks after it go to that window; Escape then ends the entry).
TEST_F(RecordEntryRun, TheClipboardButtonShowsTheClipboardWindow)
{
    Script script { "Clip", "3" };
    script.clipboard = true;
    EXPECT_TRUE(Add(script).Bool("clipboardShown"));
    EXPECT_FALSE(Add({ "Plain", "4" }).Bool("clipboardShown")) << "not shown without the click";
}

// A table without a form gets its default forms, nothing told; a form that cannot be
// read is told; the entry ends as cancelled in both.
TEST_F(RecordEntryRun, AFormThatCannotBeHadIsTold)
{
    struct Case {
        const char* name;
        bool noList;
        std::string told;
    };
    const Case cases[] = {
        { "no form for the table: its default forms are made", true, "" },
        { "the stored form cannot be read", false, "attention:The form could not be loaded." },
    };
    for (const Case& c : cases) {
        EditStructure([&] {
            if (c.noList) {
                StoreFormList(false);
                return;
            }
            // The list back, and the stored form cut in its middle.
            StoreFormList(true);
            Handle form = PseudoGet1Resource("FO7Q"_os, kFormId);
            ASSERT_NE(form, nullptr);
            TbHandleSetSize(form, TbHandleGetSize(form) / 2);
            ASSERT_EQ(noErr, PseudoChangedResource(form));
        });
        testsupport::ChildOutcome run = Add({ "x", "1" });
        EXPECT_FALSE(run.Bool("accepted")) << c.name;
        EXPECT_EQ(run.Text("asked"), c.told) << c.name;
    }
    EXPECT_EQ(ReadBack(0).Int("count"), 0);
}

// Without stand-ins: the table's form list is the one the structure holds ('TF7Q'), as
// the open reads it, so record entry finds the forms a designer stored.
TEST_F(RecordEntryRun, TheTablesStoredFormListIsTheOneRecordEntryReads)
{
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        ASSERT_EQ(PseudoCount1Resources("TF7Q"_os, true), 1) << "one table, one form list";
        Handle list = PseudoGet1IndResource("TF7Q"_os, 1);
        ASSERT_NE(list, nullptr);
        TbHandleSetSize(list, kFormListHead + kFormListEntrySize);
        std::memset(*list, 0, size_t(TbHandleGetSize(list)));
        const int16_t count = 1, id = kFormId;
        std::memcpy(*list, &count, 2);
        uint8_t* entry = reinterpret_cast<uint8_t*>(*list) + kFormListHead;
        entry[0] = 5;
        std::memcpy(entry + 1, "Input", 5);
        std::memcpy(entry + kFormEntryIdOffset, &id, 2);
        ASSERT_EQ(noErr, PseudoChangedResource(list));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            Handle list = TheFormResourceServices().TableFormList(1);
            testsupport::ChildReport("count", int64_t(FormListCount(list)));
            const uint8_t* entry = FormListEntry(list, 1);
            testsupport::ChildReport("name", entry ? std::string(reinterpret_cast<const char*>(entry + 1), entry[0]) : "");
            int16_t id = 0;
            if (entry)
                std::memcpy(&id, entry + kFormEntryIdOffset, 2);
            testsupport::ChildReport("id", int64_t(id));
            testsupport::ChildReport("other", TheFormResourceServices().TableFormList(2) == nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("count"), 1);
    EXPECT_EQ(run.Text("name"), "Input");
    EXPECT_EQ(run.Int("id"), kFormId);
    EXPECT_TRUE(run.Bool("other")) << "a table the structure lacks has no list";
}


// A form without buttons of its own gets the navigation palette at the window's left,
// the form drawn to its right. Three records in the selection, the first current; the
// clicks go to the palette's arrows and buttons and to the name field. Arrows that
// cannot move (first and previous on the first record, next on the last) do nothing;
// the others save the record and show the one they name.
struct PaletteStep {
    int16_t left = -1, top = -1; // a palette control's corner, else the name field
    const char* typed = "";
};
std::vector<PaletteStep> gPaletteSteps;

TEST_F(RecordEntryRun, ThePaletteMovesThroughTheSelectionAndAcceptsOrCancels)
{
    const PaletteStep first { 13, 56 }, previous { 54, 82 }, next { 3, 3 }, last { 38, 21 }, accept { 24, 200 },
        cancel { 24, 235 };
    auto type = [](const char* text) { return PaletteStep { -1, -1, text }; };
    struct Case {
        const char* name;
        std::vector<PaletteStep> steps;
        bool accepted;
        int position; // the current record's at the end
        const char* names[3];
    };
    const Case cases[] = {
        { "first, type, last, next, previous, type, accept",
          { first, type("x"), last, next, previous, type("y"), accept }, true, 1, { "onex", "twoy", "three" } },
        { "type, cancel", { type("z"), cancel }, false, 0, { "one", "two", "three" } },
        { "next, next, next, accept", { next, next, next, accept }, true, 2, { "one", "two", "three" } },
    };
    EditStructure([] {
        Handle bare = StoredInputForm(false);
        ASSERT_NE(bare, nullptr);
        Handle stored = PseudoGet1Resource("FO7Q"_os, kFormId);
        ASSERT_NE(stored, nullptr);
        TbHandleSetSize(stored, TbHandleGetSize(bare));
        std::memcpy(*stored, *bare, size_t(TbHandleGetSize(bare)));
        TbHandleDispose(bare);
        ASSERT_EQ(noErr, PseudoChangedResource(stored));
    });
    for (const Case& c : cases) {
        gPaletteSteps = c.steps;
        testsupport::ChildOutcome run = RunInNewProcess(
            [] {
                static ReportingDialogs spy;
                DialogProviderInstall(&spy);
                for (const char* name : { "\003one", "\003two", "\005three" }) {
                    ASSERT_TRUE(GotoRecord(kRecordNew, 1));
                    ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(reinterpret_cast<ConstStringPtr>(name))));
                    SaveRecord(1, nullptr, false);
                    ASSERT_EQ(0, CurrentEngineProcess().pendingError);
                    UnloadRecord(1);
                }
                SelectAllRecords(1);
                ASSERT_EQ(SelectionOf(1)->count, 3);
                SelectionOf(1)->position = 0;
                ASSERT_TRUE(GotoRecord(SelectedRecordNumber(0, 1), 1));
                for (int i = 0; i < 3; ++i)
                    testsupport::ChildReport("record" + std::to_string(i), int64_t(SelectedRecordNumber(i, 1)));
                // The fields lie right of the palette.
                const int16_t shift = 78;
                for (const PaletteStep& step : gPaletteSteps) {
                    if (step.left < 0) {
                        ClickAt({ kNameRect.top, int16_t(kNameRect.left + shift), kNameRect.bottom,
                                  int16_t(kNameRect.right + shift) });
                        Type(step.typed);
                    } else {
                        ClickAt({ step.top, step.left, int16_t(step.top + kPaletteIconSize),
                                  int16_t(step.left + kPaletteIconSize) });
                    }
                }
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
                const bool accepted = gDispatcherServices.RunRecordEntry(1, false);
                testsupport::ChildReport("accepted", accepted);
                testsupport::ChildReport("position", int64_t(SelectionOf(1)->position));
                UnloadRecord(1);
            },
            ProgramLayers());
        EXPECT_EQ(run.Bool("accepted"), c.accepted) << c.name;
        EXPECT_EQ(run.Int("position"), c.position) << c.name;
        EXPECT_FALSE(run.Has("asked")) << c.name << ": " << run.Text("asked");
        for (int i = 0; i < 3; ++i) {
            testsupport::ChildOutcome back = ReadBack(int32_t(run.Int("record" + std::to_string(i))));
            EXPECT_EQ(back.Text("name"), c.names[i]) << c.name << ", record " << i;
            EXPECT_EQ(back.Int("count"), 3) << c.name;
        }
        std::filesystem::remove(home.path() / "Base.7QD");
    }
}

} // namespace

namespace {

constexpr int16_t kColoursList = 5000;

// Field 1 of table 1 ("Name") names the choice list in the structure's field table.
void AttachChoiceListToName(int16_t number)
{
    Handle header = PseudoGet1Resource("PR7Q"_os, 0);
    ASSERT_NE(header, nullptr);
    int16_t fieldsId = 0;
    std::memcpy(&fieldsId, *header + 64 + 14, 2);
    Handle fields = PseudoGet1Resource("FI7Q"_os, fieldsId);
    ASSERT_NE(fields, nullptr);
    ASSERT_GE(TbHandleGetSize(fields), kFieldArrayHeader + kFieldDescriptorSize);
    uint8_t* name = reinterpret_cast<uint8_t*>(*fields) + kFieldArrayHeader;
    uint16_t flags = 0;
    std::memcpy(&flags, name + kFdFlags, 2);
    flags |= kFieldFlagChoiceList;
    std::memcpy(name + kFdFlags, &flags, 2);
    std::memcpy(name + kFdChoiceList, &number, 2);
    ASSERT_EQ(noErr, PseudoChangedResource(fields));
}

} // namespace

// A field that names a choice list offers it as its entry begins: the line the user
// picks goes into the field, the record accepted holds it, and the next run reads it.
// On a list that may be changed, "Modify..." opens its editor: an item appended there
// is saved with the list and goes into the field.
TEST_F(RecordEntryRun, AFieldNamingAChoiceListOffersItAndTheChoiceIsSaved)
{
    EditStructure([] { AttachChoiceListToName(kColoursList); });
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            ChoiceList colours;
            colours.editable = 1;
            for (const char* text : { "Red", "Green", "Blue" }) {
                ChoiceItem item;
                item.text = text;
                colours.items.push_back(item);
            }
            int16_t number = kColoursList;
            OSErr error = noErr;
            const uint8_t name[] = { 7, 'C', 'o', 'l', 'o', 'u', 'r', 's' };
            testsupport::ChildReport("index", int64_t(AddChoiceListRecord(colours, name, &number, kChoiceListType, &error)));
            testsupport::ChildReport("number", int64_t(number));
        },
        ProgramLayers());
    ASSERT_GT(made.Int("index"), 0);
    ASSERT_EQ(made.Int("number"), kColoursList);

    struct Case {
        const char* what;
        void (*before)();
        const char* asked;
        const char* stored;
        const char* items;
    };
    const Case cases[] = {
        { "the second line chosen",
          [] {
              DialogScript().Push(DialogScriptStep::Form("GetEnumList", { { "MyEnumList", "2" } }, "MyEnumList"));
              ClickAt(kNameRect);
          },
          "GetEnumList:Colours", "Green", "Red Green Blue " },
        { "an item appended in the list's editor",
          [] {
              DialogScript().Push(DialogScriptStep::Form("GetEnumList", { { "MyEnumList", "3" } }, "bModify"));
              DialogScript().Push(DialogScriptStep::Form("ModifyEnumList", { { "EnumList", "3" } }, "bAppend"));
              DialogScript().Push(DialogScriptStep::Form("ModifyEnumList", { { "vSelection", "Violet" } }, "bOK"));
              ClickAt(kNameRect);
          },
          "ModifyEnumList:Colours", "Violet", "Red Green Blue Violet " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script script;
        script.number = "7";
        script.before = c.before;
        testsupport::ChildOutcome first = Add(script);
        EXPECT_TRUE(first.Bool("accepted"));
        EXPECT_EQ(first.Text("asked"), c.asked) << "the list was offered once";
        EXPECT_FALSE(first.Has("alert")) << first.Text("alert");
        const int64_t record = first.Int("record");
        ASSERT_GE(record, 0);
        testsupport::ChildOutcome next = ReadBack(int32_t(record));
        EXPECT_EQ(next.Text("name"), c.stored);
        EXPECT_EQ(next.Text("number"), "7");
        testsupport::ChildOutcome list = RunInNewProcess(
            [] {
                const ChoiceList* colours = OpenChoiceList(kColoursList);
                std::string items;
                for (const ChoiceItem& item : colours ? colours->items : std::vector<ChoiceItem> {})
                    items += item.text + " ";
                testsupport::ChildReport("items", items);
            },
            ProgramLayers());
        EXPECT_EQ(list.Text("items"), c.items);
    }
}
