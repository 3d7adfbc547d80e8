// A selection shown the way a user meets it, in the program as it starts: a method's
// MODIFY SELECTION shows the 30 records of table "T" in its output form, one detail
// line per record under the header; a click highlights a line, a double click opens
// its record in the input form, where a typed letter and the accept button save it.
// The screen shows the lines in selection order and the highlighted one inverted; the
// next run of the program reads the changed record back.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/entry/EntryFixture.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/SettledSteps.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/ProgramMain.h"
#include "app/Scheduler.h"
#include "framework/windows/EventServices.h"
#include "host/Display.h"
#include "toolbox/Events.h"
#include "toolbox/Ticks.h"
#include "toolbox/System.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/RecordSave.h"
#include "forms/entry/EntryDispatcher.h"
#include "forms/entry/EntryHandlers.h"
#include "forms/entry/ListEntry.h"
#include "forms/entry/RecordEntry.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormWindow.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "support/resources/FormResources.h"
#include "support/services/FormEditorServices.h"
#include "storage/PseudoResources.h"
#include "toolbox/Ports.h"
#include "toolbox/Print.h"
#include "data/print/FormPrinting.h"

#include <cairo.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace dbrun;
using listroad::Dark;
using listroad::Global;
using listroad::StoredName;
using formtest::Events;
using formtest::MakeForm;

constexpr int16_t kInputId = 3;
constexpr int16_t kOutputId = 4;
constexpr int kRecords = 30;
// The output form's lines: header band above 20, one detail line from 20 to 40.
constexpr int16_t kHeader = 20;
constexpr int16_t kDetail = 40;
const TbRect kHeaderBox { 2, 10, 16, 200 };
const TbRect kLineField { 22, 30, 38, 200 };
const TbRect kLineNumber { 22, 210, 38, 260 };
// The bottom of the form: the list's window is this tall.
const TbRect kBottom { 330, 10, 331, 200 };
// The input form.
const TbRect kNameRect { 10, 10, 30, 200 };
const TbRect kAcceptRect { 80, 10, 100, 100 };
// A next-record button of the input form, when asked for.
const TbRect kNextRect { 80, 110, 100, 200 };
bool gNextButton = false;

Handle gFormList = nullptr;
// The output form's list lines: end, header, detail, break.
int16_t gLines[4] = { kDetail, kHeader, kDetail, kDetail };
// A bar in the break band and one in the end band, drawn only when the lines give
// those bands room.
const TbRect kBreakBar { 42, 10, 58, 100 };
const TbRect kEndBar { 62, 10, 78, 200 };
// The method of the lines' name field for the display event (0: none), chosen in the
// child before the list is shown: one that adds the line's name to vLog, one that does
// so and then adds a number to the text (an error).
int16_t gLineMethod = 0;
// The output form's own method (0: none).
int16_t gOutputMethod = 0;
int16_t gLogMethod = 0, gFailingMethod = 0;
// A button in the header with this standard action (0: none).
uint8_t gHeaderAction = 0;
// The method of that button (0: none).
int16_t gButtonMethod = 0;
const TbRect kHeaderButton { 2, 210, 18, 260 };
// The output form with a rule under each line and a button on each line, when asked for.
bool gRuledLines = false;
const TbRect kRule { 38, 10, 40, 300 };
const TbRect kLineButton { 22, 270, 36, 300 };

class ListFormProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        savedEditor = TheFormEditorServices();
        savedForms = TheFormResourceServices().TableFormList;
        MakeStructure({ { "Name", kFieldAlpha, 20, kFieldFlagIndexed }, { "N", kFieldLongValue, 0, kFieldFlagIndexed } });
        CreateMemoryMgr();
        InitPseudoResManager();
        int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        // Two stored forms, told apart by their layout chunk's name.
        for (auto [id, tag] : { std::pair<int16_t, char> { kInputId, 'I' }, { kOutputId, 'O' } }) {
            const uint8_t chunk[] = { 'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'A', 'Y', uint8_t(tag) };
            Handle form = TbHandleNew(sizeof chunk);
            std::memcpy(*form, chunk, sizeof chunk);
            ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, id));
        }
        for (bool failing : { false, true }) {
            MethodCodeBuilder method;
            TokenLineBuilder log;
            log.Named(kTokProcessVariable, "vLog").Kind(kTokAssign).Named(kTokProcessVariable, "vLog").Operator(0).Field(1, 1);
            method.AddLine(log);
            if (failing) {
                TokenLineBuilder error;
                error.Named(kTokProcessVariable, "vLog").Kind(kTokAssign).Named(kTokProcessVariable, "vLog").Operator(0).Long(1);
                method.AddLine(error);
            }
            MethodCode code = method.Take(true);
            int16_t id = 0;
            ASSERT_EQ(noErr, SaveMethodCode(&id, code));
            DisposeMethodCode(&code);
            (failing ? gFailingMethod : gLogMethod) = id;
        }
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    void TearDown() override
    {
        TheFormEditorServices() = savedEditor;
        TheFormResourceServices().TableFormList = savedForms;
        DatabaseRunFixture::TearDown();
    }

    static OSErr ReadForm(Handle resource, Handle* form)
    {
        *form = nullptr;
        if (!IsChunkForm(*resource, TbHandleGetSize(resource)))
            return 9001;
        const bool output = (*resource)[TbHandleGetSize(resource) - 1] == 'O';
        if (output && gRuledLines) {
            *form = MakeForm({ {},
                               { { .kind = formrec::kKindRect, .name = "header", .rect = kHeaderBox },
                                 { .kind = 1, .name = "lName", .rect = kLineField },
                                 { .kind = formrec::kKindRect, .name = "rule", .rect = kRule },
                                 { .kind = 9, .name = "bRow", .events = Events({ 4 }), .subtype = kCtlButton,
                                   .rect = kLineButton, .variable = "bRow" },
                                 { .kind = formrec::kKindLine, .name = "bottom", .rect = kBottom } } },
                             Events({ 1 }));
        } else if (output && (gHeaderAction != 0 || gButtonMethod != 0)) {
            *form = MakeForm({ {},
                               { { .kind = formrec::kKindRect, .name = "header", .rect = kHeaderBox },
                                 { .kind = 9, .name = "bList", .method = gButtonMethod, .events = Events({ 4 }), .subtype = kCtlButton,
                                   .rect = kHeaderButton, .variable = "bList" },
                                 { .kind = 1, .name = "lName", .rect = kLineField },
                                 { .kind = formrec::kKindLine, .name = "bottom", .rect = kBottom } } },
                             Events({ 1 }));
        } else if (output) {
            *form = MakeForm({ {},
                               { { .kind = formrec::kKindRect, .name = "header", .rect = kHeaderBox },
                                 { .kind = 1, .name = "lName", .method = gLineMethod, .events = Events({ 8, 23 }), .rect = kLineField },
                                 { .kind = 1, .name = "lNumber", .rect = kLineNumber },
                                 { .kind = formrec::kKindRect, .name = "breakBar", .rect = kBreakBar },
                                 { .kind = formrec::kKindRect, .name = "endBar", .rect = kEndBar },
                                 { .kind = formrec::kKindLine, .name = "bottom", .rect = kBottom } } },
                             Events({ 1, 4, 13, 25 }));
        } else if (gNextButton) {
            *form = MakeForm({ {},
                               { { .kind = 1, .name = "fName", .events = Events({ 14, 15 }), .rect = kNameRect },
                                 { .kind = 9, .name = "bAccept", .events = Events({ 4 }), .subtype = kCtlButton,
                                   .rect = kAcceptRect, .variable = "bAccept" },
                                 { .kind = 9, .name = "bNext", .events = Events({ 4 }), .subtype = kCtlButton,
                                   .rect = kNextRect, .variable = "bNext" } } },
                             Events({ 1, 4, 14, 15 }));
        } else {
            *form = MakeForm({ {},
                               { { .kind = 1, .name = "fName", .events = Events({ 14, 15 }), .rect = kNameRect },
                                 { .kind = 9, .name = "bAccept", .events = Events({ 4 }), .subtype = kCtlButton,
                                   .rect = kAcceptRect, .variable = "bAccept" } } },
                             Events({ 1, 4, 14, 15 }));
        }
        for (Handle h = formrec::PageFirst(*form, 1); h; h = formrec::Next(h)) {
            if (formrec::Byte(h, formrec::kKindOffset) == 1) {
                formrec::SetWord(h, formrec::kFieldNumberOffset, formtest::NameOf(h) == "lNumber" ? 2 : 1);
                // The lines' field takes entry where the list allows it.
                formrec::SetByte(h, formrec::kFieldControl.focusable, 1);
                formrec::SetByte(h, formrec::kFieldControl.tabStop, 1);
            } else if (formtest::NameOf(h) == "header" || formtest::NameOf(h) == "breakBar" ||
                       formtest::NameOf(h) == "endBar" || formtest::NameOf(h) == "rule") {
                // A black bar across the header.
                formrec::SetByte(h, formrec::kShapeFilledOffset, 1);
                for (int i = 0; i < 8; ++i)
                    (*h)[formrec::kShapeFillPatternOffset + i] = char(0xFF);
            } else if (formtest::NameOf(h) == "bList") {
                formrec::SetByte(h, formrec::kActiveActionOffset, gHeaderAction);
            } else if (formtest::NameOf(h) == "bNext") {
                formrec::SetByte(h, formrec::kActiveActionOffset, kEntryNext);
            } else if (formrec::Byte(h, formrec::kKindOffset) == 9) {
                formrec::SetByte(h, formrec::kActiveActionOffset, kEntryAccepted);
            }
        }
        return noErr;
    }

    // The reader and the table's forms, put in once the program has started.
    static void SetUpServices()
    {
        TheFormEditorServices().ReadFormFromIFF = ReadForm;
        TheFormResourceServices().TableFormList = [](int16_t table) -> Handle {
            if (table != 1)
                return nullptr;
            if (!gFormList) {
                gFormList = formtest::MakeFormList({ { "Input", kInputId, 0 }, { "Output", kOutputId, gOutputMethod } });
                uint8_t* output = reinterpret_cast<uint8_t*>(*gFormList) + kFormListHead + kFormListEntrySize;
                std::memcpy(output + kFormEntryListBlockOffset, gLines, sizeof gLines);
            }
            return gFormList;
        };
        Handle list = TheFormResourceServices().TableFormList(1);
        TableInputForm(1).Init(list);
        TableInputForm(1).SetByIndex(1, FormListEntry(list, 1));
        TableOutputForm(1).Init(list);
        TableOutputForm(1).SetByIndex(2, FormListEntry(list, 2));
    }

    FormEditorServices savedEditor;
    std::function<Handle(int16_t)> savedForms;
};

TbPoint Centre(const TbRect& r) { return Global(int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)); }

// The middle of detail line `line`, left of the field (where no text is).
TbPoint LineMargin(int line) { return Global(int16_t(kHeader + 20 * line + 10), 15); }

// Dark pixels in the field's part of detail line `line`: its value was drawn there.
int InkInLine(cairo_surface_t* screen, int line)
{
    const TbPoint from = Global(int16_t(kHeader + 20 * line + kLineField.top - kHeader), kLineField.left);
    int ink = 0;
    for (int y = from.v; y < from.v + 16; ++y)
        for (int x = from.h; x < from.h + 60; ++x)
            ink += Dark(testsupport::PixelAt(screen, x, y)) ? 1 : 0;
    return ink;
}

int16_t RunTyped(const std::string& text)
{
    Handle line = NewTokenLine();
    TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
    MethodCodeBuilder method;
    method.AddLine(line);
    MethodCode code = method.Take(true);
    CurrentLanguageProcess().stopCode = 0;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    DisposeMethodCode(&code);
    return CurrentLanguageProcess().stopCode;
}

void MakeRecords()
{
    for (int i = 0; i < kRecords; ++i) {
        char name[8];
        const int n = std::snprintf(name, sizeof name, "r%02d", i);
        uint8_t text[8] = { uint8_t(n) };
        std::memcpy(text + 1, name, size_t(n));
        ASSERT_TRUE(GotoRecord(kRecordNew, 1));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(text)));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 2 }, MakeLong(i * 10)));
        SaveRecord(1, nullptr, false);
        ASSERT_EQ(0, CurrentEngineProcess().pendingError);
        UnloadRecord(1);
    }
    SelectAllRecords(1);
}

// Field 2 of a stored record, -1 when it cannot be read.
int64_t StoredNumber(int32_t record)
{
    int64_t n = -1;
    if (GotoRecord(record, 1)) {
        LanguageValueRecord v;
        // A number field reads as a real in the language.
        if (ReadFieldOperand(FieldOperand { 1, 2 }, v) == 0)
            n = v.type == kLvLong ? v.Long() : v.type == kLvReal ? int64_t(v.Real()) : -2 - v.type;
        ClearValue(v);
    }
    UnloadRecord(1);
    return n;
}

// The output form loaded into a list of table 1 as the display routine loads it,
// without a window.
void LoadList(saisierec_list& list)
{
    list.entryTable_ = 1;
    list.recordNumber_ = kEntryNewRecord;
    list.formNumber_ = 0;
    TbEventRecord load {};
    load.what = kEntryLoad;
    DispatchEntryEvent(list, load);
}

// The questions asked, each "form:message;", answered by `answer`.
struct AnsweringDialogs : ScriptedDialogProvider {
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& v) override
    {
        asked += name + ":" + (v.count("mess0") ? v["mess0"] : "") + ";";
        FormDialogAnswer a;
        a.accepted = answer;
        a.button = answer ? "OK" : "";
        return a;
    }
    std::string asked;
    bool answer = true;
};

void Type(SDL_Keycode key, const char* text = nullptr)
{
    testsupport::InjectKey(SDL_KEYDOWN, key, text);
    testsupport::InjectKey(SDL_KEYUP, key);
}

using settled::sPhases;
using settled::sSettled;

// The method line run while the phases are given; sSettled[i] is the screen the
// step i found.
int16_t RunTypedInPhases(const std::string& text)
{
    testsupport::PresentedScreens screens;
    settled::Begin(screens);
    const int16_t stop = RunTyped(text);
    settled::End();
    testsupport::ChildReport("steps", int64_t(settled::sNext));
    return stop;
}

// Which of the 15 whole lines of a screen hold a name ("i") and are inverted ("#").
std::string InkedLines(cairo_surface_t* screen)
{
    std::string ink;
    for (int line = 0; line < 15; ++line)
        ink += InkInLine(screen, line) > 0 ? 'i' : '-';
    return ink;
}

// The window shows 17 whole lines.
std::string Margins(cairo_surface_t* screen)
{
    std::string marks;
    for (int line = 0; line < 17; ++line)
        marks += Dark(testsupport::PixelAt(screen, LineMargin(line).h, LineMargin(line).v)) ? '#' : '.';
    return marks;
}

TEST_F(ListFormProgramTest, TheSelectionIsListedAndADoubleClickedLineIsModifiedInTheInputForm)
{
    static std::string sPng;
    sPng = (home.path() / "list.png").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            SetUpServices();
            MakeRecords();
            testsupport::ChildReport("opened", int64_t(SelectedRecordNumber(4, 1)));
            // A click on the third line, then a double click on the fifth: its record
            // opens; a letter typed at the end of its name, and accepted.
            const TbPoint third = LineMargin(2), fifth = LineMargin(4);
            testsupport::InjectClick(third.h, third.v);
            testsupport::InjectClick(fifth.h, fifth.v);
            testsupport::InjectClick(fifth.h, fifth.v);
            const TbPoint name = Centre(kNameRect), accept = Centre(kAcceptRect);
            testsupport::InjectClick(name.h, name.v);
            // The caret to the end, however the click selected.
            testsupport::InjectKey(SDL_KEYDOWN, SDLK_END);
            testsupport::InjectKey(SDL_KEYUP, SDLK_END);
            testsupport::InjectKey(SDL_KEYDOWN, SDLK_x, "x");
            testsupport::InjectKey(SDL_KEYUP, SDLK_x);
            testsupport::InjectClick(accept.h, accept.v);
            // Back in the list, Escape ends it.
            testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
            testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            testsupport::PresentedScreens screens;
            testsupport::ChildReport("stop", int64_t(RunTyped("MODIFY SELECTION([T])")));
            // The last screen of the list after the entry: the fifth line highlighted.
            cairo_surface_t* shown = nullptr;
            for (size_t i = screens.Count(); i-- > 0 && !shown;) {
                cairo_surface_t* s = screens.Shown(i);
                const TbPoint m4 = LineMargin(4), m3 = LineMargin(3);
                if (Dark(testsupport::PixelAt(s, m4.h, m4.v)) && !Dark(testsupport::PixelAt(s, m3.h, m3.v)))
                    shown = s;
            }
            testsupport::ChildReport("found", shown != nullptr);
            if (shown) {
                testsupport::ChildReport("png", testsupport::SaveSurfacePng(shown, sPng));
                for (int line : { 4, 5 }) {
                    const TbPoint m = LineMargin(line);
                    testsupport::ChildReport("x" + std::to_string(line), int64_t(m.h));
                    testsupport::ChildReport("y" + std::to_string(line), int64_t(m.v));
                }
                std::string plain, ink;
                for (int line = 0; line < 15; ++line) {
                    const TbPoint m = LineMargin(line);
                    plain += Dark(testsupport::PixelAt(shown, m.h, m.v)) ? '#' : '.';
                    ink += InkInLine(shown, line) > 0 ? 'i' : '-';
                }
                testsupport::ChildReport("margins", plain);
                testsupport::ChildReport("ink", ink);
                const TbPoint header = Global(int16_t((kHeaderBox.top + kHeaderBox.bottom) / 2), int16_t((kHeaderBox.left + kHeaderBox.right) / 2));
                testsupport::ChildReport("header", Dark(testsupport::PixelAt(shown, header.h, header.v)));
            }
            testsupport::ChildReport("position", int64_t(SelectionOf(1)->position));
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_FALSE(run.Has("alert")) << run.Text("alert");
    ASSERT_TRUE(run.Bool("found")) << "no screen showed the fifth line highlighted";
    EXPECT_EQ(run.Text("margins"), "....#..........") << "only the double-clicked line is highlighted";
    EXPECT_EQ(run.Text("ink"), "iiiiiiiiiiiiiii") << "every visible line shows its record's name";
    EXPECT_TRUE(run.Bool("header")) << "the header's frame is drawn";
    EXPECT_EQ(run.Int("position"), 4);
    // The screen written as a PNG file reads back with the same highlight.
    ASSERT_TRUE(run.Bool("png"));
    cairo_surface_t* png = testsupport::LoadPngArgb(sPng);
    ASSERT_NE(png, nullptr);
    EXPECT_TRUE(Dark(testsupport::PixelAt(png, int(run.Int("x4")), int(run.Int("y4")))));
    EXPECT_FALSE(Dark(testsupport::PixelAt(png, int(run.Int("x5")), int(run.Int("y5")))));
    cairo_surface_destroy(png);

    static int32_t sOpened;
    sOpened = int32_t(run.Int("opened"));
    testsupport::ChildOutcome next = RunInNewProcess([] {
        testsupport::ChildReport("name", StoredName(sOpened));
        testsupport::ChildReport("other", StoredName(sOpened == 0 ? 1 : 0));
        testsupport::ChildReport("count", int64_t(CountTableRecords(1)));
    });
    EXPECT_EQ(next.Text("name"), "r04x");
    EXPECT_EQ(next.Text("other"), sOpened == 0 ? "r01" : "r00");
    EXPECT_EQ(next.Int("count"), kRecords);
}

// With entry in the lines (the star of MODIFY SELECTION, no highlighting), a click on a
// line's name edits the record in place: End and a letter, Tab to its number and a
// digit; Tab past the last field saves the line and the next line's name takes the
// typing, which replaces it; two Tabs save that one too, and the letter typed into the
// third line goes with Escape. The lines around the edited one keep what they show.
// The next run reads the two saved records.
TEST_F(ListFormProgramTest, LinesAreEditedInPlaceAndTabSavesEachLine)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            SetUpServices();
            MakeRecords();
            for (int line : { 6, 7, 8 })
                testsupport::ChildReport("record" + std::to_string(line), int64_t(SelectedRecordNumber(line, 1)));
            sPhases = {
                [] {
                    const TbPoint field = Global(int16_t(kHeader + 20 * 6 + 10), int16_t(kLineField.left + 40));
                    testsupport::InjectClick(field.h, field.v);
                    Type(SDLK_END);
                    Type(SDLK_y, "y");
                    Type(SDLK_TAB);
                    Type(SDLK_5, "5");
                    Type(SDLK_TAB);
                    Type(SDLK_z, "z");
                },
                [] {
                    Type(SDLK_TAB);
                    Type(SDLK_TAB);
                    Type(SDLK_q, "q");
                },
                [] { Type(SDLK_ESCAPE); },
            };
            testsupport::ChildReport("stop", int64_t(RunTypedInPhases("MODIFY SELECTION([T];0;False;*)")));
            testsupport::ChildReport("ok", int64_t(CurrentLanguageProcess().okCode));
            for (size_t i = 0; i < sSettled.size(); ++i)
                if (sSettled[i])
                    testsupport::ChildReport("ink" + std::to_string(i), InkedLines(sSettled[i]));
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_EQ(run.Int("steps"), 3);
    EXPECT_FALSE(run.Has("alert")) << run.Text("alert");
    EXPECT_EQ(run.Int("ok"), 0) << "Escape cancels the list";
    // While line 7 and then line 8 are edited, every line still shows a name.
    EXPECT_EQ(run.Text("ink0"), "iiiiiiiiiiiiiii");
    EXPECT_EQ(run.Text("ink1"), "iiiiiiiiiiiiiii");
    EXPECT_EQ(run.Text("ink2"), "iiiiiiiiiiiiiii");
    static int32_t sRecords[3];
    for (int i = 0; i < 3; ++i)
        sRecords[i] = int32_t(run.Int("record" + std::to_string(6 + i)));
    testsupport::ChildOutcome next = RunInNewProcess([] {
        for (int i = 0; i < 3; ++i) {
            testsupport::ChildReport("name" + std::to_string(i), StoredName(sRecords[i]));
            testsupport::ChildReport("number" + std::to_string(i), StoredNumber(sRecords[i]));
        }
        testsupport::ChildReport("count", int64_t(CountTableRecords(1)));
    });
    EXPECT_EQ(next.Text("name0"), "r06y");
    EXPECT_EQ(next.Int("number0"), 5);
    EXPECT_EQ(next.Int("number1"), 70);
    EXPECT_EQ(next.Int("number2"), 80);
    EXPECT_EQ(next.Text("name1"), "z") << "the typed letter replaced the name the Tab selected";
    EXPECT_EQ(next.Text("name2"), "r08") << "the line left with Escape is not saved";
    EXPECT_EQ(next.Int("count"), kRecords);
}

// In a list shown only, typed letters find the first record whose indexed name begins
// with them: the line is highlighted and scrolled to the bottom of the whole lines.
TEST_F(ListFormProgramTest, TypedLettersHighlightTheRecordTheyBegin)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            SetUpServices();
            MakeRecords();
            sPhases = {
                // In one go: the letters come in together, well inside the pause that
                // starts a new search.
                [] {
                    Type(SDLK_r, "r");
                    Type(SDLK_2, "2");
                    Type(SDLK_3, "3");
                },
                [] { Type(SDLK_ESCAPE); },
            };
            testsupport::ChildReport("stop", int64_t(RunTypedInPhases("DISPLAY SELECTION([T])")));
            testsupport::ChildReport("position", int64_t(SelectionOf(1)->position));
            if (sSettled.size() == 2 && sSettled[0] && sSettled[1]) {
                testsupport::ChildReport("before", Margins(sSettled[0]));
                testsupport::ChildReport("after", Margins(sSettled[1]));
                testsupport::ChildReport("ink", InkedLines(sSettled[1]));
            }
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_EQ(run.Int("steps"), 2);
    EXPECT_FALSE(run.Has("alert")) << run.Text("alert");
    EXPECT_EQ(run.Int("position"), 23);
    EXPECT_EQ(run.Text("before"), ".................");
    // Line 23 brought to the bottom of the 17 whole lines.
    EXPECT_EQ(run.Text("after"), "................#");
    EXPECT_EQ(run.Text("ink"), "iiiiiiiiiiiiiii");
}

// Typed text searched through the indexed fields of the lines, in their order: an alpha
// text of three characters or more is a beginning, a shorter one the whole value; a
// text that is no number searches no number field. A pause of more than 45 ticks
// starts a new text.
TEST_F(ListFormProgramTest, TypeAheadSearchesTheIndexedFieldsOfTheLines)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            SetUpServices();
            MakeRecords();
            saisierec_list list(TableEntryOf(1)->fieldArray);
            LoadList(list);
            struct Case {
                const char* text;
                int32_t found;
            };
            const Case cases[] = {
                { "r23", 23 }, { "r2", -1 }, { "r05", 5 }, { "x", -1 }, { "150", 15 },
                { "12a", -1 }, { "40", 4 }, { "", -1 }, { "r0", -1 },
            };
            std::string failures;
            // (The last case found line 4: nothing found leaves the highlight.)
            for (const Case& c : cases)
                if (const int32_t found = list.TypeAheadSearch(c.text); found != c.found)
                    failures += std::string(c.text) + ": " + std::to_string(found) + "; ";
            testsupport::ChildReport("failures", failures);
            // Keys 45 ticks apart go on with the text; a longer pause starts again.
            struct Key {
                char c;
                uint32_t when;
            };
            std::string texts;
            for (const Key& k : { Key { 'r', 1000 }, { '1', 1045 }, { '7', 1090 }, { 'r', 1136 }, { '0', 1140 },
                                  { '9', 1150 } }) {
                list.TypeAheadKey(uint8_t(k.c), k.when);
                texts += list.typeAheadText_ + "=" + std::to_string(list.currentLine_) + " ";
            }
            testsupport::ChildReport("texts", texts);
            testsupport::ChildReport("highlighted", int64_t(list.HighlightCount()));
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("failures"), "");
    EXPECT_EQ(run.Text("texts"), "r=4 r1=4 r17=17 r=17 r0=17 r09=9 ");
    EXPECT_EQ(run.Int("highlighted"), 1);
}

// Clicks on a line's field in a list that allows entry, by highlighting mode: with
// highlighting the first click only highlights and a second one, once the double-click
// time has passed without a third, enters the line; without highlighting the click
// enters at once. A double click opens the record instead (or, by action 29, enters
// the line at its first field); a click on another line saves and leaves the entered one.
TEST_F(ListFormProgramTest, AClickedFieldEntersItsLineByTheHighlightingMode)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            SetUpServices();
            MakeRecords();
            struct Click {
                int line;
                uint32_t when;
                uint32_t fireAt; // FirePendingClick after the click, 0 none
                int entered, pendingOpen;
            };
            struct Case {
                const char* what;
                int16_t mode;
                uint8_t action;
                std::vector<Click> clicks;
            };
            const Case cases[] = {
                { "mode 2: highlight, then enter after the double-click time", 2, 12,
                  { { 4, 100, 0, -1, -1 }, { 4, 200, 230, -1, -1 }, { 4, 300, 231, 4, -1 } } },
                { "mode 1 likewise", 1, 12, { { 3, 100, 0, -1, -1 }, { 3, 200, 231, 3, -1 } } },
                { "mode 0 enters at once", 0, 12, { { 5, 100, 0, 5, -1 } } },
                { "another line saves and leaves", 0, 12, { { 5, 100, 0, 5, -1 }, { 6, 200, 0, 6, -1 } } },
                { "a double click opens the record", 2, 12, { { 2, 100, 0, -1, -1 }, { 2, 110, 300, -1, 2 } } },
                { "action 29 enters at the first field", 2, 29, { { 2, 100, 0, -1, -1 }, { 2, 110, 0, 2, -1 } } },
            };
            std::string failures;
            for (const Case& c : cases) {
                saisierec_list list(TableEntryOf(1)->fieldArray);
                list.SetWindow(NewEntryWindow());
                LoadList(list);
                list.highlightMode_ = c.mode;
                list.lineDoubleClickAction_ = c.action;
                list.listEntryAllowed_ = 1;
                for (const Click& k : c.clicks) {
                    TbEventRecord down {};
                    down.what = kEventMouseDown;
                    down.when = k.when;
                    down.where = Global(int16_t(kHeader + 20 * k.line + 10), int16_t(kLineField.left + 40));
                    TheEntryHandlers().MouseDown(list, down);
                    if (k.fireAt)
                        list.FirePendingClick(k.fireAt);
                    const bool focused = list.CurrentEntryObject() != nullptr;
                    if (list.enteredLine_ != k.entered || list.pendingOpen_ != k.pendingOpen || focused != (k.entered >= 0))
                        failures += std::string(c.what) + " at " + std::to_string(k.when) + ": entered " +
                                    std::to_string(list.enteredLine_) + ", open " + std::to_string(list.pendingOpen_) +
                                    (focused ? ", focused" : "") + "; ";
                }
                list.EndListEntry(false);
                TbEventRecord close {};
                close.what = kEntryClose;
                DispatchEntryEvent(list, close);
            }
            testsupport::ChildReport("failures", failures);
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("failures"), "");
}

// The events a list gives its form as the user works in it: 31 when the highlight
// changed, 4 for every click (and every line a key or an entry highlights), 13 for a
// double click, 40 when a line enters in-place entry (then 15 as its field takes the
// focus); below the last record a click clears the highlight and a double click adds
// a record by the list's action for it.
class EventSpyList : public saisierec_list {
public:
    explicit EventSpyList(Handle structure) : VFormContext(structure, true), saisierec_list(structure) {}
    int32_t ExecuteEvent(int32_t code, int16_t projectMethod, VFormObject* object, VFormContext* enclosing,
                         bool afterWork) override
    {
        log += std::to_string(code) + " ";
        return saisierec_list::ExecuteEvent(code, projectMethod, object, enclosing, afterWork);
    }
    std::string log;
};

TEST_F(ListFormProgramTest, TheListTellsItsFormOfClicksHighlightChangesAndEnteredLines)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            SetUpServices();
            MakeRecords();
            const std::vector<int32_t> all = SelectionRecords(1);
            // 'c' a click in a line's margin (line -1: in the empty lines below the
            // last record), 'f' a click on its field, 'k' the down arrow.
            struct Step {
                char kind;
                int line;
                uint32_t when;
                uint16_t modifiers = 0;
            };
            struct Case {
                const char* what;
                int records;
                int16_t mode;
                uint8_t emptyAction;
                uint8_t inPlace;
                std::vector<Step> steps;
                const char* expected;
            };
            const Case cases[] = {
                { "a line, the same line again, then extended", kRecords, 2, 0, 0,
                  { { 'c', 3, 100 }, { 'c', 3, 300 }, { 'c', 5, 500, kModifierShift } },
                  "31 4 4 31 4 | add 0 entered -1 lines 30 highlighted 3 loaded 0" },
                { "a double click on a line", kRecords, 2, 0, 0, { { 'c', 2, 100 }, { 'c', 2, 110 } },
                  "31 4 13 | add 0 entered -1 lines 30 highlighted 1 loaded 0" },
                { "one line in mode 1, then another: its record is the table's", kRecords, 1, 0, 0,
                  { { 'c', 2, 100 }, { 'c', 4, 300 } },
                  "31 4 31 4 | add 0 entered -1 lines 30 highlighted 1 loaded 1" },
                { "mode 1: a command click on the highlighted line clears it and its record", kRecords, 1, 0, 0,
                  { { 'c', 2, 100 }, { 'c', 2, 300, kModifierCommand } },
                  "31 4 31 4 | add 0 entered -1 lines 30 highlighted 0 loaded 0" },
                { "below the records the highlight goes", 5, 2, 0, 0, { { 'c', 1, 100 }, { 'c', -1, 300 }, { 'c', -1, 500 } },
                  "31 4 31 4 4 | add 0 entered -1 lines 5 highlighted 0 loaded 0" },
                { "a double click below with no action", 5, 2, 0, 0, { { 'c', -1, 100 }, { 'c', -1, 110 } },
                  "4 13 | add 0 entered -1 lines 5 highlighted 0 loaded 0" },
                { "a double click below adds in the input form", 5, 2, 28, 0, { { 'c', -1, 100 }, { 'c', -1, 110 } },
                  "4 13 | add 1 entered -1 lines 5 highlighted 0 loaded 0" },
                { "action 14 likewise", 5, 1, 14, 0, { { 'c', -1, 100 }, { 'c', -1, 110 } },
                  "4 13 | add 1 entered -1 lines 5 highlighted 0 loaded 0" },
                { "action 33 adds a line entered in place", 5, 2, 33, 1, { { 'c', -1, 100 }, { 'c', -1, 110 } },
                  "4 13 4 40 15 | add 0 entered 5 lines 6 highlighted 0 loaded 1" },
                { "a field clicked without highlighting enters its line", kRecords, 0, 0, 1, { { 'f', 4, 100 } },
                  "4 40 15 | add 0 entered 4 lines 30 highlighted 1 loaded 1" },
                { "the down arrow highlights the first line, then the next", kRecords, 2, 0, 0,
                  { { 'k', 0, 100 }, { 'k', 0, 300 } }, "31 4 31 4 | add 0 entered -1 lines 30 highlighted 1 loaded 0" },
            };
            std::string failures;
            for (const Case& c : cases) {
                SetSelectionRecords(1, std::vector<int32_t>(all.begin(), all.begin() + c.records));
                EventSpyList list(TableEntryOf(1)->fieldArray);
                list.SetWindow(NewEntryWindow());
                LoadList(list);
                list.highlightMode_ = c.mode;
                list.lineDoubleClickAction_ = 12;
                list.emptyDoubleClickAction_ = c.emptyAction;
                list.listEntryAllowed_ = c.inPlace;
                list.log.clear();
                for (const Step& k : c.steps) {
                    TbEventRecord e {};
                    e.when = k.when;
                    e.modifiers = k.modifiers;
                    if (k.kind == 'k') {
                        e.what = kEventKeyDown;
                        e.message = 0x1F;
                        TheEntryHandlers().ListKey(list, e);
                        continue;
                    }
                    const int line = k.line < 0 ? c.records + 1 : k.line;
                    e.what = kEventMouseDown;
                    e.where = k.kind == 'f' ? Global(int16_t(kHeader + 20 * line + 10), int16_t(kLineField.left + 40))
                                            : LineMargin(line);
                    TheEntryHandlers().MouseDown(list, e);
                }
                const std::string got = list.log + "| add " + std::to_string(list.pendingAdd_) + " entered " +
                                        std::to_string(list.enteredLine_) + " lines " + std::to_string(list.LineCount()) +
                                        " highlighted " + std::to_string(list.HighlightCount()) + " loaded " +
                                        std::to_string(TableState(1).loaded ? 1 : 0);
                if (got != c.expected)
                    failures += std::string(c.what) + ": " + got + "; ";
                list.EndListEntry(false);
                TbEventRecord close {};
                close.what = kEntryClose;
                DispatchEntryEvent(list, close);
            }
            testsupport::ChildReport("failures", failures);
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("failures"), "");
}

// A record another process of the program holds: its line is shown like the others,
// a click on its field does not enter it (the lock's notice instead), and a double
// click opens it in the input form without entry after the same notice. What is typed
// there is not saved: the next run reads the record as it was.
int32_t sHeld = -1;
int16_t sHolder = 0;
bool sRelease = false;

void HoldRecord()
{
    if (GotoRecord(sHeld, 1) && RecordLocker(1, sHeld) == CurrentProcessNumber()) {
        sHolder = CurrentProcessNumber();
        while (!sRelease)
            YieldProcess();
    }
    UnloadRecord(1);
    sHolder = -1;
}

// The messages told, each "form:message;".
struct CollectedAlerts : ScriptedDialogProvider {
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& v) override
    {
        alerts += name + ":" + (v.count("mess0") ? v["mess0"] : "") + ";";
        return DialogScript().RunForm(name, v);
    }
    std::string alerts;
};

TEST_F(ListFormProgramTest, ARecordAnotherProcessHoldsIsShownButNotEntered)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static CollectedAlerts dialogs;
            DialogProviderInstall(&dialogs);
            SetUpServices();
            MakeRecords();
            sHeld = SelectedRecordNumber(5, 1);
            static const uint8_t name[] = { 6, 'h', 'o', 'l', 'd', 'e', 'r' };
            ASSERT_GT(LaunchProcess(HoldRecord, 1, 1024 * 1024, name, false, kProcessTypeDefault), 0);
            for (int i = 0; i < 20000 && sHolder == 0; ++i)
                YieldProcess();
            testsupport::ChildReport("held", sHolder > 0 && RecordLocker(1, sHeld) == sHolder);
            sPhases = {
                // The line's field clicked (the lines enter without highlighting), then typed.
                [] {
                    const TbPoint field = Global(int16_t(kHeader + 20 * 5 + 10), int16_t(kLineField.left + 40));
                    testsupport::InjectClick(field.h, field.v);
                    Type(SDLK_y, "y");
                    Type(SDLK_TAB);
                },
                // Opened by a double click: typed into and accepted.
                [] {
                    testsupport::InjectClick(LineMargin(5).h, LineMargin(5).v);
                    testsupport::InjectClick(LineMargin(5).h, LineMargin(5).v);
                    const TbPoint field = Centre(kNameRect), accept = Centre(kAcceptRect);
                    testsupport::InjectClick(field.h, field.v);
                    Type(SDLK_END);
                    Type(SDLK_x, "x");
                    testsupport::InjectClick(accept.h, accept.v);
                },
                [] { Type(SDLK_ESCAPE); },
            };
            testsupport::ChildReport("stop", int64_t(RunTypedInPhases("MODIFY SELECTION([T];0;False;*)")));
            testsupport::ChildReport("alerts", dialogs.alerts);
            // The lines as the click on the held line left them.
            testsupport::ChildReport("inked", sSettled.size() > 1 && sSettled[1] ? InkedLines(sSettled[1]) : "none");
            sRelease = true;
            for (int i = 0; i < 20000 && sHolder > 0; ++i)
                YieldProcess();
            testsupport::ChildReport("released", RecordLocker(1, sHeld) == 0);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("held")) << "the second process holds the record";
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_EQ(run.Int("steps"), 3);
    EXPECT_EQ(run.Text("inked"), std::string(15, 'i')) << "the held record's line is drawn with the others";
    const std::string alerts = run.Text("alerts");
    const size_t first = alerts.find(';');
    ASSERT_NE(first, std::string::npos) << "the lock was told";
    EXPECT_GT(first, 0u);
    EXPECT_EQ(alerts, alerts.substr(0, first + 1) + alerts.substr(0, first + 1)) << "told at the click and at the double click";
    EXPECT_TRUE(run.Bool("released"));
    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string names;
        for (int i = 4; i <= 6; ++i)
            names += StoredName(SelectedRecordNumber(i, 1)) + " ";
        testsupport::ChildReport("names", names);
    });
    EXPECT_EQ(next.Text("names"), "r04 r05 r06 ");
}

// A line edited in place is saved when the lines scroll and when the window is sized;
// a sized window moves the lines' bar to its new edge, and a taller one shows the last
// records from higher up.
TEST_F(ListFormProgramTest, ScrollingOrSizingTheWindowSavesTheEditedLine)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            SetUpServices();
            MakeRecords();
            struct Case {
                const char* what;
                int16_t wider, taller; // the window sized by these; 0 0: scrolled
            };
            const Case cases[] = { { "scrolled", 0, 0 }, { "sized", 40, 0 }, { "made taller", 0, 100 } };
            std::string failures;
            for (const Case& c : cases) {
                saisierec_list list(TableEntryOf(1)->fieldArray);
                list.SetWindow(NewEntryWindow());
                LoadList(list);
                list.DrawNow();
                list.ScrollLinesTo(100);
                const int32_t line = list.LastFirstShown() + 2;
                const int32_t record = SelectedRecordNumber(line, 1);
                if (!list.EnterLineAtFirstObject(line) || list.enteredLine_ != line)
                    failures += std::string(c.what) + ": not entered; ";
                TbEventRecord key {};
                key.what = kEventKeyDown;
                key.message = 'k';
                DispatchEntryEvent(list, key);
                TbWindow* window = list.EntryWindow();
                if (c.wider == 0 && c.taller == 0) {
                    list.ScrollLinesTo(0);
                } else {
                    const TbRect port = window->port.portRect;
                    TbWindowResize(window, int16_t(port.right - port.left + c.wider),
                                   int16_t(port.bottom - port.top + c.taller), false);
                    TbEventRecord resized {};
                    resized.what = kEntryWindowResized;
                    DispatchEntryEvent(list, resized);
                    list.DrawNow();
                    if (!list.LineBar() || list.LineBar()->rect.right != window->port.portRect.right)
                        failures += std::string(c.what) + ": the bar stayed; ";
                    if (c.taller && list.FirstShown() != list.LastFirstShown())
                        failures += std::string(c.what) + ": first shown " + std::to_string(list.FirstShown()) + "; ";
                }
                if (list.enteredLine_ != -1 || list.CurrentEntryObject())
                    failures += std::string(c.what) + ": still entered; ";
                if (const std::string name = StoredName(record); name != "k")
                    failures += std::string(c.what) + ": " + name + "; ";
                TbEventRecord close {};
                close.what = kEntryClose;
                DispatchEntryEvent(list, close);
            }
            testsupport::ChildReport("failures", failures);
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("failures"), "");
}

// Backspace deletes the highlighted records after a question: one record in the words
// of item 11, several in those of item 10 with their count. A refused question and a
// list that does not allow deletion delete nothing; the next run counts what is left.
TEST_F(ListFormProgramTest, BackspaceDeletesTheHighlightedRecordsAfterAQuestion)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static AnsweringDialogs dialogs;
            DialogProviderInstall(&dialogs);
            SetUpServices();
            MakeRecords();
            saisierec_list list(TableEntryOf(1)->fieldArray);
            LoadList(list);
            list.deleteAllowed_ = 1;
            TbEventRecord backspace {};
            backspace.what = kEventKeyDown;
            backspace.message = 0x08;
            auto step = [&](const char* name) {
                dialogs.asked.clear();
                TheEntryHandlers().ListKey(list, backspace);
                testsupport::ChildReport(std::string(name) + "Asked", dialogs.asked);
                testsupport::ChildReport(std::string(name) + "Count", int64_t(SelectionOf(1)->count));
            };
            step("nothing");
            list.HighlightOnly(3);
            step("one");
            list.HighlightOnly(0);
            list.ExtendHighlightTo(2);
            dialogs.answer = false;
            step("refused");
            dialogs.answer = true;
            step("three");
            list.HighlightOnly(0);
            list.deleteAllowed_ = 0;
            step("notAllowed");
            // Delete (forward) asks as Backspace does.
            list.deleteAllowed_ = 1;
            backspace.message = 0x7F;
            step("forward");
            testsupport::ChildReport("highlighted", int64_t(list.HighlightCount()));
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("nothingAsked"), "");
    EXPECT_EQ(run.Int("nothingCount"), kRecords);
    EXPECT_EQ(run.Text("oneAsked"), "daccord:Do you really want to delete this record?;");
    EXPECT_EQ(run.Int("oneCount"), kRecords - 1);
    EXPECT_EQ(run.Text("refusedAsked"), "daccord:Do you really want to delete the 3 highlighted records?;");
    EXPECT_EQ(run.Int("refusedCount"), kRecords - 1);
    EXPECT_EQ(run.Int("threeCount"), kRecords - 4);
    EXPECT_EQ(run.Text("notAllowedAsked"), "");
    EXPECT_EQ(run.Int("notAllowedCount"), kRecords - 4);
    EXPECT_EQ(run.Int("forwardCount"), kRecords - 5);
    EXPECT_EQ(run.Int("highlighted"), 0) << "the highlight goes with the records";
    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string names;
        for (int32_t i = 0; i < SelectionOf(1)->count && i < 3; ++i)
            names += StoredName(SelectedRecordNumber(i, 1)) + " ";
        testsupport::ChildReport("count", int64_t(CountTableRecords(1)));
        testsupport::ChildReport("names", names);
    });
    EXPECT_EQ(next.Int("count"), kRecords - 5);
    EXPECT_EQ(next.Text("names"), "r05 r06 r07 ") << "r03, then r00 to r02, then r04 were deleted";
}

// A form whose break and end lines lie below its detail line: the two bands take the
// bottom of the window, their heights from the form, and the lines end above them.
TEST_F(ListFormProgramTest, TheBreakAndEndBandsSitBelowTheLines)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            gLines[0] = 80; // end
            gLines[3] = 60; // break
            SetUpServices();
            MakeRecords();
            sPhases = { [] { Type(SDLK_ESCAPE); } };
            testsupport::ChildReport("stop", int64_t(RunTypedInPhases("DISPLAY SELECTION([T])")));
            VFormWindow* frame = NewEntryWindow();
            const int16_t bottom = frame->GetToolboxWindow()->port.portRect.bottom;
            delete frame;
            if (sSettled.size() == 1 && sSettled[0]) {
                cairo_surface_t* screen = sSettled[0];
                auto dark = [&](int v, int h) {
                    const TbPoint p = Global(int16_t(v), int16_t(h));
                    return Dark(testsupport::PixelAt(screen, p.h, p.v)) ? '#' : '.';
                };
                // Down the middle of each band: break bar left and right, end bar
                // left and right.
                std::string bands;
                bands += dark(bottom - 40 + 10, 50);
                bands += dark(bottom - 40 + 10, 150);
                bands += dark(bottom - 20 + 10, 50);
                bands += dark(bottom - 20 + 10, 150);
                testsupport::ChildReport("bands", bands);
                testsupport::ChildReport("ink", InkedLines(screen));
                // Nothing of a line below the detail area.
                int below = 0;
                for (int v = bottom - 40; v < bottom - 40 + 2; ++v)
                    for (int h = kLineField.left; h < kLineField.left + 60; ++h)
                        below += dark(v, h) == '#' ? 1 : 0;
                testsupport::ChildReport("below", int64_t(below));
                testsupport::ChildReport("whole", int64_t((bottom - 40 - kHeader) / 20));
            }
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_FALSE(run.Has("alert")) << run.Text("alert");
    EXPECT_EQ(run.Text("bands"), "#.##");
    EXPECT_EQ(run.Int("whole"), 15);
    EXPECT_EQ(run.Text("ink"), "iiiiiiiiiiiiiii");
    EXPECT_EQ(run.Int("below"), 0);
}

// A double-clicked line's record is entered in the list's own window: the input form
// takes the window's place and size, and once accepted the list comes back in it with
// the line highlighted and the changed name read back by the next run.
TbWindow* gListWindow = nullptr;
bool gSameWindow = false;
TbRect gListBounds {}, gEntryBounds {};

TEST_F(ListFormProgramTest, ARecordOpenedFromTheListIsEnteredInTheListsWindow)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            SetUpServices();
            MakeRecords();
            testsupport::ChildReport("record", int64_t(SelectedRecordNumber(5, 1)));
            sPhases = {
                [] {
                    gListWindow = TbWindowGetFront();
                    if (gListWindow)
                        gListBounds = gListWindow->bounds;
                    const TbPoint line = LineMargin(5);
                    testsupport::InjectClick(line.h, line.v);
                    testsupport::InjectClick(line.h, line.v);
                },
                [] {
                    TbWindow* front = TbWindowGetFront();
                    gSameWindow = front && front == gListWindow;
                    if (front)
                        gEntryBounds = front->bounds;
                    const TbPoint name = Centre(kNameRect), accept = Centre(kAcceptRect);
                    testsupport::InjectClick(name.h, name.v);
                    Type(SDLK_END);
                    Type(SDLK_x, "x");
                    testsupport::InjectClick(accept.h, accept.v);
                },
                [] { Type(SDLK_ESCAPE); },
            };
            testsupport::ChildReport("stop", int64_t(RunTypedInPhases("MODIFY SELECTION([T])")));
            testsupport::ChildReport("same", gSameWindow);
            testsupport::ChildReport("bounds", gListBounds.top == gEntryBounds.top && gListBounds.left == gEntryBounds.left &&
                                                   gListBounds.bottom == gEntryBounds.bottom &&
                                                   gListBounds.right == gEntryBounds.right);
            if (sSettled.size() == 3 && sSettled[1] && sSettled[2]) {
                // The list's lines are gone while the input form shows (its name field,
                // whose selection may or may not be drawn yet, lies over the header);
                // the header is back after the entry.
                const TbPoint header = Global(int16_t(kHeaderBox.top + 2), 100);
                testsupport::ChildReport("inkInEntry", InkedLines(sSettled[1]));
                testsupport::ChildReport("headerAfter", Dark(testsupport::PixelAt(sSettled[2], header.h, header.v)));
                testsupport::ChildReport("marginsAfter", Margins(sSettled[2]));
            }
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_EQ(run.Int("steps"), 3);
    EXPECT_FALSE(run.Has("alert")) << run.Text("alert");
    EXPECT_TRUE(run.Bool("same")) << "the record is entered in the list's window";
    EXPECT_TRUE(run.Bool("bounds")) << "which keeps its place and size";
    EXPECT_EQ(run.Text("inkInEntry").substr(3), std::string(12, '-')) << "no line of the list shows through";
    EXPECT_TRUE(run.Bool("headerAfter"));
    EXPECT_EQ(run.Text("marginsAfter"), ".....#...........");
    static int32_t sRecord;
    sRecord = int32_t(run.Int("record"));
    testsupport::ChildOutcome next = RunInNewProcess([] { testsupport::ChildReport("name", StoredName(sRecord)); });
    EXPECT_EQ(next.Text("name"), "r05x");
}

// While a line is edited in place the whole window is drawn again (a window that lay
// over it went away): the other lines show what they showed before, from the values
// their objects kept, and the edited line keeps what was typed; the typing is saved.
TEST_F(ListFormProgramTest, OtherLinesAreDrawnAgainWhileOneIsEdited)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            SetUpServices();
            MakeRecords();
            testsupport::ChildReport("record", int64_t(SelectedRecordNumber(6, 1)));
            sPhases = {
                [] {
                    const TbPoint field = Global(int16_t(kHeader + 20 * 6 + 10), int16_t(kLineField.left + 40));
                    testsupport::InjectClick(field.h, field.v);
                    Type(SDLK_END);
                    Type(SDLK_y, "y");
                },
                [] {
                    // What the window showed is lost, and it is to be drawn again.
                    if (TbWindow* front = TbWindowGetFront()) {
                        PortSetter port(&front->port);
                        TbClipSetRect(front->port.portRect);
                        TbRectErase(front->port.portRect);
                        TbWindowsMarkScreenChanged();
                        InvalidateWindowRect(front, front->port.portRect);
                    }
                },
                [] {
                    // Tab past the line's last field saves it; Escape leaves the next.
                    Type(SDLK_TAB);
                    Type(SDLK_TAB);
                    Type(SDLK_ESCAPE);
                },
            };
            testsupport::ChildReport("stop", int64_t(RunTypedInPhases("MODIFY SELECTION([T];0;False;*)")));
            if (sSettled.size() == 3 && sSettled[1] && sSettled[2]) {
                testsupport::ChildReport("ink", InkedLines(sSettled[2]));
                // Line by line: the same pixels in the name field before and after (the
                // edited line's caret may blink meanwhile).
                std::string same;
                for (int line = 0; line < 15; ++line) {
                    if (line == 6) {
                        same += '-';
                        continue;
                    }
                    const TbPoint from = Global(int16_t(kHeader + 20 * line + 2), kLineField.left);
                    bool equal = true;
                    for (int y = from.v; y < from.v + 16 && equal; ++y)
                        for (int x = from.h; x < from.h + 100 && equal; ++x)
                            equal = testsupport::PixelAt(sSettled[1], x, y) == testsupport::PixelAt(sSettled[2], x, y);
                    same += equal ? '=' : 'x';
                }
                testsupport::ChildReport("same", same);
            }
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_EQ(run.Int("steps"), 3);
    EXPECT_FALSE(run.Has("alert")) << run.Text("alert");
    EXPECT_EQ(run.Text("ink"), "iiiiiiiiiiiiiii");
    EXPECT_EQ(run.Text("same"), "======-========");
    static int32_t sRecord;
    sRecord = int32_t(run.Int("record"));
    testsupport::ChildOutcome next = RunInNewProcess([] { testsupport::ChildReport("name", StoredName(sRecord)); });
    EXPECT_EQ(next.Text("name"), "r06y");
}

// Next record on the selection's last record, entered from the list: the record is
// saved and stays open in the input form (the typing goes on in it); an earlier record
// moves on to the next one. A new process reads each record back.
TEST_F(ListFormProgramTest, NextOnTheLastRecordEnteredFromTheListKeepsItOpen)
{
    for (int line : { 2, 1 }) {
        static int sLine;
        sLine = line;
        testsupport::ChildOutcome run = RunInNewProcess(
            [] {
                static ReportingDialogs spy;
                DialogProviderInstall(&spy);
                gNextButton = true;
                SetUpServices();
                MakeRecords();
                std::vector<int32_t> three = SelectionRecords(1);
                three.resize(3);
                SetSelectionRecords(1, three);
                for (int i = 1; i <= 2; ++i)
                    testsupport::ChildReport("record" + std::to_string(i), int64_t(SelectedRecordNumber(i, 1)));
                sPhases = {
                    [] {
                        const TbPoint at = LineMargin(sLine);
                        testsupport::InjectClick(at.h, at.v);
                        testsupport::InjectClick(at.h, at.v);
                    },
                    [] {
                        const TbPoint name = Centre(kNameRect), next = Centre(kNextRect);
                        testsupport::InjectClick(name.h, name.v);
                        Type(SDLK_END);
                        Type(SDLK_x, "x");
                        testsupport::InjectClick(next.h, next.v);
                    },
                    [] {
                        const TbPoint name = Centre(kNameRect), accept = Centre(kAcceptRect);
                        testsupport::InjectClick(name.h, name.v);
                        Type(SDLK_END);
                        Type(SDLK_z, "z");
                        testsupport::InjectClick(accept.h, accept.v);
                    },
                    [] { Type(SDLK_ESCAPE); },
                };
                testsupport::ChildReport("stop", int64_t(RunTypedInPhases("MODIFY SELECTION([T])")));
            },
            ProgramLayers());
        EXPECT_EQ(run.Int("stop"), 0) << line;
        EXPECT_EQ(run.Int("steps"), 4) << line;
        EXPECT_FALSE(run.Has("alert")) << run.Text("alert");
        static int32_t sRecords[2];
        sRecords[0] = int32_t(run.Int("record1"));
        sRecords[1] = int32_t(run.Int("record2"));
        testsupport::ChildOutcome next = RunInNewProcess([] {
            testsupport::ChildReport("names", StoredName(sRecords[0]) + " " + StoredName(sRecords[1]));
        });
        // The second run works on what the first saved.
        EXPECT_EQ(next.Text("names"), line == 2 ? "r01 r02xz" : "r01x r02xzz") << line;
    }
}

// The process's vLog.
std::string LogText()
{
    LanguageValueRecord v;
    GetVariable(kScopeProcess, reinterpret_cast<ConstStringPtr>("\004vLog"), v, 0);
    std::string log;
    if (v.type == kLvText && v.TextHandle())
        log.assign(*v.TextHandle(), size_t(v.TextCount()));
    else if (v.type == kLvAlpha)
        log.assign(reinterpret_cast<const char*>(v.Alpha() + 1), v.Alpha()[0]);
    ClearValue(v);
    return log;
}

// The table's method is the one its structure names, not whatever method has the
// table's number: with the failing method's code stored under 1 (table T's number) and
// the log method named as T's method, a record opened from the list and accepted runs
// the log method for each of the input form's events, with the record loaded, and the
// other never.
TEST_F(ListFormProgramTest, TheTablesMethodIsTheOneItsStructureNames)
{
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    ASSERT_EQ(PseudoGet1Resource("CC7Q"_os, 1), nullptr);
    Handle failing = PseudoGet1Resource("CC7Q"_os, gFailingMethod);
    ASSERT_NE(failing, nullptr);
    Handle copy = TbHandleNew(TbHandleGetSize(failing));
    std::memcpy(*copy, *failing, size_t(TbHandleGetSize(failing)));
    ASSERT_EQ(noErr, PseudoAddResource(copy, "CC7Q"_os, 1));
    Handle fields = PseudoGet1IndResource("FI7Q"_os, 1);
    ASSERT_NE(fields, nullptr);
    std::memcpy(*fields + kFaTrigger, &gLogMethod, 2);
    ASSERT_EQ(noErr, PseudoChangedResource(fields));
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            SetUpServices();
            MakeRecords();
            RunTyped("vLog:=\"\"");
            sPhases = {
                [] {
                    const TbPoint at = LineMargin(2);
                    testsupport::InjectClick(at.h, at.v);
                    testsupport::InjectClick(at.h, at.v);
                },
                [] {
                    const TbPoint accept = Centre(kAcceptRect);
                    testsupport::InjectClick(accept.h, accept.v);
                },
                [] { Type(SDLK_ESCAPE); },
            };
            testsupport::ChildReport("stop", int64_t(RunTypedInPhases("MODIFY SELECTION([T])")));
            testsupport::ChildReport("log", LogText());
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_EQ(run.Int("steps"), 3);
    EXPECT_FALSE(run.Has("alert")) << run.Text("alert");
    EXPECT_EQ(run.Text("log"), "r02r02r02r02");
}

// The lines' display event runs with each shown line's record loaded, the lines a
// scroll uncovers included; once it stopped on an error it runs for no later line and
// no later drawing, and the list is still shown and left as usual.
TEST_F(ListFormProgramTest, TheDisplayEventRunsPerLineUntilItFails)
{
    for (bool failing : { false, true }) {
        static bool sFailing;
        sFailing = failing;
        testsupport::ChildOutcome run = RunInNewProcess(
            [] {
                static ReportingDialogs spy;
                DialogProviderInstall(&spy);
                gLineMethod = sFailing ? gFailingMethod : gLogMethod;
                SetUpServices();
                MakeRecords();
                RunTyped("vLog:=\"\"");
                sPhases = {
                    [] { Type(SDLK_PAGEDOWN); },
                    [] { Type(SDLK_ESCAPE); },
                };
                testsupport::ChildReport("stop", int64_t(RunTypedInPhases("DISPLAY SELECTION([T])")));
                // Read in the process that ran the list (the steps run outside it).
                testsupport::ChildReport("log", LogText());
                if (sSettled.size() == 2 && sSettled[1])
                    testsupport::ChildReport("ink", InkedLines(sSettled[1]));
            },
            ProgramLayers());
        const std::string what = failing ? "failing" : "logging";
        EXPECT_EQ(run.Int("stop"), 0) << what;
        EXPECT_EQ(run.Text("ink"), "iiiiiiiiiiiiiii") << what << ": the lines are drawn all the same";
        const std::string log = run.Text("log");
        if (failing) {
            EXPECT_EQ(log, "r00") << "the first line ran it, no later line or drawing";
            continue;
        }
        // Each shown line in order before the scroll (drawn once or more), then the
        // lines the scroll uncovered up to the last record.
        size_t at = 0;
        for (int i = 0; i < 30; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "r%02d", i);
            const size_t found = log.find(name, at);
            EXPECT_NE(found, std::string::npos) << name << " in " << log;
            if (found != std::string::npos)
                at = found;
        }
    }
}

// The output form's method hears a click on a line (event 4) and a double click
// (event 13) with the line's record loaded: with one highlighted line (mode 1) the
// clicked line's, and the double-clicked one's before it opens; then, the record
// loaded to be opened, event 25.
TEST_F(ListFormProgramTest, TheListsFormMethodHearsClicksWithTheLinesRecord)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            gOutputMethod = gLogMethod;
            SetUpServices();
            MakeRecords();
            RunTyped("vLog:=\"\"");
            sPhases = {
                [] { testsupport::InjectClick(LineMargin(2).h, LineMargin(2).v); },
                [] {
                    testsupport::InjectClick(LineMargin(5).h, LineMargin(5).v);
                    testsupport::InjectClick(LineMargin(5).h, LineMargin(5).v);
                },
                // The record shown in the input form, then the list.
                [] { Type(SDLK_ESCAPE); },
                [] { Type(SDLK_ESCAPE); },
            };
            testsupport::ChildReport("stop", int64_t(RunTypedInPhases("DISPLAY SELECTION([T];1)")));
            testsupport::ChildReport("log", LogText());
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_EQ(run.Int("steps"), 4);
    EXPECT_EQ(run.Text("log"), "r02r05r05r05")
        << "a click on line 2, the first click on line 5, its double click, the record loaded to open";
}

// A selection of one record is not listed: the record opens in the input form at once.
TEST_F(ListFormProgramTest, ASelectionOfOneRecordOpensInTheInputForm)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            SetUpServices();
            ASSERT_TRUE(GotoRecord(kRecordNew, 1));
            ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(reinterpret_cast<ConstStringPtr>("\004solo"))));
            SaveRecord(1, nullptr, false);
            UnloadRecord(1);
            SelectAllRecords(1);
            testsupport::ChildReport("record", int64_t(SelectedRecordNumber(0, 1)));
            const TbPoint name = Centre(kNameRect), accept = Centre(kAcceptRect);
            testsupport::InjectClick(name.h, name.v);
            testsupport::InjectKey(SDL_KEYDOWN, SDLK_END);
            testsupport::InjectKey(SDL_KEYUP, SDLK_END);
            testsupport::InjectKey(SDL_KEYDOWN, SDLK_x, "x");
            testsupport::InjectKey(SDL_KEYUP, SDLK_x);
            testsupport::InjectClick(accept.h, accept.v);
            testsupport::ChildReport("stop", int64_t(RunTyped("MODIFY SELECTION([T])")));
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_FALSE(run.Has("alert")) << run.Text("alert");
    static int32_t sRecord;
    sRecord = int32_t(run.Int("record"));
    testsupport::ChildOutcome next = RunInNewProcess([] { testsupport::ChildReport("name", StoredName(sRecord)); });
    EXPECT_EQ(next.Text("name"), "solox");
}

// An empty selection shows the list form with its header and no lines; Escape ends it.
TEST_F(ListFormProgramTest, AnEmptySelectionShowsTheHeaderAndNoLines)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            SetUpServices();
            SelectAllRecords(1);
            const TbPoint first = LineMargin(0);
            testsupport::InjectClick(first.h, first.v);
            testsupport::InjectClick(first.h, first.v);
            testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
            testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            testsupport::PresentedScreens screens;
            testsupport::ChildReport("stop", int64_t(RunTyped("MODIFY SELECTION([T])")));
            // Every screen that showed the list: whether the window's last present came
            // before or after the list closed depends on the machine's pace.
            const TbPoint header = Global(int16_t((kHeaderBox.top + kHeaderBox.bottom) / 2), 100);
            int listed = 0, ink = 0;
            for (size_t i = 0; i < screens.Count(); ++i) {
                cairo_surface_t* shown = screens.Shown(i);
                if (!Dark(testsupport::PixelAt(shown, header.h, header.v)))
                    continue;
                ++listed;
                for (int line = 0; line < 5; ++line)
                    ink += InkInLine(shown, line) + (Dark(testsupport::PixelAt(shown, LineMargin(line).h, LineMargin(line).v)) ? 1 : 0);
            }
            testsupport::ChildReport("shown", listed > 0);
            testsupport::ChildReport("ink", int64_t(ink));
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_FALSE(run.Has("alert")) << run.Text("alert");
    ASSERT_TRUE(run.Bool("shown")) << "no screen showed the list's header";
    EXPECT_EQ(run.Int("ink"), 0) << "no line is drawn or highlighted";
}

// Three records of a form whose lines have a rule under them and a button on them: the
// rule is drawn under every line slot of the window, the record lines' and the empty
// ones' below them; the button, an action object, on none (the list is not entered in
// place); the name shows on the record lines only.
TEST_F(ListFormProgramTest, EmptyLineSlotsShowTheBandsDrawingObjects)
{
    gRuledLines = true;
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            SetUpServices();
            ASSERT_TRUE(listroad::SaveNames({ "one", "two", "three" }));
            SelectAllRecords(1);
            // Escape once a screen shows the list: that screen is the one looked at.
            static testsupport::PresentedScreens* sScreens = nullptr;
            static cairo_surface_t* sListed = nullptr;
            static TbPoint sHeader {};
            sHeader = Global(int16_t((kHeaderBox.top + kHeaderBox.bottom) / 2), 100);
            testsupport::PresentedScreens screens;
            sScreens = &screens;
            sListed = nullptr;
            auto watch = [] {
                cairo_surface_t* last = sScreens ? sScreens->Last() : nullptr;
                if (sListed || !last || !Dark(testsupport::PixelAt(last, sHeader.h, sHeader.v)))
                    return;
                sListed = testsupport::CopyOfSurface(last);
                testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            };
            JoinIdleRound(watch);
            testsupport::ChildReport("stop", int64_t(RunTyped("MODIFY SELECTION([T])")));
            LeaveIdleRound(watch);
            sScreens = nullptr;
            cairo_surface_t* listed = sListed;
            testsupport::ChildReport("shown", listed != nullptr);
            if (!listed)
                return;
            // Per line slot: the rule ('r' or '-'), the button ('b' or '-'), the name.
            std::string rules, buttons, names;
            for (int line = 0; line < 8; ++line) {
                auto inkIn = [&](const TbRect& r) {
                    int ink = 0;
                    for (int v = r.top; v < r.bottom; ++v)
                        for (int h = r.left + 2; h < r.right - 2; ++h) {
                            const TbPoint p = Global(int16_t(v + 20 * line), int16_t(h));
                            ink += Dark(testsupport::PixelAt(listed, p.h, p.v)) ? 1 : 0;
                        }
                    return ink;
                };
                rules += inkIn(kRule) > 100 ? 'r' : '-';
                buttons += inkIn(kLineButton) > 0 ? 'b' : '-';
                names += InkInLine(listed, line) > 0 ? 'n' : '-';
            }
            testsupport::ChildReport("rules", rules);
            testsupport::ChildReport("buttons", buttons);
            testsupport::ChildReport("names", names);
            cairo_surface_destroy(listed);
        },
        ProgramLayers());
    gRuledLines = false;
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_FALSE(run.Has("alert")) << run.Text("alert");
    ASSERT_TRUE(run.Bool("shown")) << "no screen showed the list's header";
    EXPECT_EQ(run.Text("rules"), "rrrrrrrr") << "under the records and the empty slots";
    EXPECT_EQ(run.Text("buttons"), "--------") << "a button is not drawn on the lines";
    EXPECT_EQ(run.Text("names"), "nnn-----");
}

// Printing the list's selection in its output form: each record runs the print event
// of its objects with its record loaded, in order; once a method stops on an error the
// run ends there and OK is 0.
TEST_F(ListFormProgramTest, PrintedRecordsRunTheirPrintEventUntilOneFails)
{
    for (bool failing : { false, true }) {
        static bool sFailing;
        static std::string sPdf;
        sFailing = failing;
        sPdf = (home.path() / (failing ? "failing.pdf" : "records.pdf")).string();
        testsupport::ChildOutcome run = RunInNewProcess(
            [] {
                static ReportingDialogs spy;
                DialogProviderInstall(&spy);
                gLineMethod = sFailing ? gFailingMethod : gLogMethod;
                SetUpServices();
                MakeRecords();
                RunTyped("vLog:=\"\"");
                TbPrintDestinationSet(2, sPdf);
                PrintFormSelection(1, true, true, false);
                testsupport::ChildReport("ok", int64_t(CurrentLanguageProcess().okCode));
                testsupport::ChildReport("log", LogText());
            },
            ProgramLayers());
        std::string all;
        for (int i = 0; i < (failing ? 1 : kRecords); ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "r%02d", i);
            all += name;
        }
        EXPECT_EQ(run.Text("log"), all) << (failing ? "the first record ran it, no later one" : "each record once, in order");
        EXPECT_EQ(run.Int("ok"), failing ? 0 : 1);
    }
}

// The list's buttons by their standard action, clicked the way a user does: with a
// line highlighted first (or none), then the button in the header, then what the
// action opens answered. The next run of the program finds what was saved.
struct ListActionCase {
    const char* name;
    uint8_t action;
    bool inPlace;       // the lines take entry (MODIFY SELECTION with its last argument)
    int line;           // the line highlighted before the click, -1 none
    const char* typed;  // typed where the action leads: the input form's name field or the entered line
    bool inputForm;     // the action opens the input form (the typed name accepted there)
    int count;          // records stored at the end
    const char* names;  // the names of the selection's last two records and of record 5 ("gone"), the next run
    const char* asked;  // the questions asked
};

const ListActionCase* sListAction = nullptr;

class ListActionTest : public ListFormProgramTest, public ::testing::WithParamInterface<ListActionCase> {};

TEST_P(ListActionTest, TheHeadersButtonDoesItsActionOnTheList)
{
    sListAction = &GetParam();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static AnsweringDialogs dialogs;
            DialogProviderInstall(&dialogs);
            gHeaderAction = sListAction->action;
            SetUpServices();
            MakeRecords();
            sPhases = {
                [] {
                    if (sListAction->line >= 0)
                        testsupport::InjectClick(LineMargin(sListAction->line).h, LineMargin(sListAction->line).v);
                },
                [] {
                    const TbPoint button = Centre(kHeaderButton);
                    testsupport::InjectClick(button.h, button.v);
                },
                [] {
                    const ListActionCase& c = *sListAction;
                    if (c.inputForm) {
                        const TbPoint name = Centre(kNameRect);
                        testsupport::InjectClick(name.h, name.v);
                        Type(SDLK_END);
                    }
                    for (const char* t = c.typed; *t; ++t) {
                        const char text[2] = { *t, 0 };
                        Type(SDL_Keycode(*t), text);
                    }
                    if (c.inputForm) {
                        const TbPoint accept = Centre(kAcceptRect);
                        testsupport::InjectClick(accept.h, accept.v);
                    } else if (*c.typed) {
                        Type(SDLK_TAB);
                    }
                },
                [] { Type(SDLK_ESCAPE); },
            };
            testsupport::ChildReport("record5", int64_t(SelectedRecordNumber(5, 1)));
            testsupport::ChildReport("stop", int64_t(RunTypedInPhases(sListAction->inPlace ? "MODIFY SELECTION([T];2;False;*)"
                                                                                            : "MODIFY SELECTION([T])")));
            testsupport::ChildReport("asked", dialogs.asked);
        },
        ProgramLayers());
    const ListActionCase& c = GetParam();
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_EQ(run.Int("steps"), 4);
    EXPECT_FALSE(run.Has("alert")) << run.Text("alert");
    EXPECT_EQ(run.Text("asked"), c.asked);
    static int32_t sRecord5;
    sRecord5 = int32_t(run.Int("record5"));
    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        const int32_t count = SelectionOf(1)->count;
        testsupport::ChildReport("count", int64_t(count));
        std::string names;
        for (int32_t i = std::max(0, count - 2); i < count; ++i)
            names += StoredName(SelectedRecordNumber(i, 1)) + " ";
        const std::vector<int32_t> all = SelectionRecords(1);
        const bool kept = std::find(all.begin(), all.end(), sRecord5) != all.end();
        testsupport::ChildReport("names", names + (kept ? StoredName(sRecord5) : "gone"));
    });
    EXPECT_EQ(next.Int("count"), c.count);
    EXPECT_EQ(next.Text("names"), c.names);
}

const char kAskOne[] = "daccord:Do you really want to delete this record?;";

INSTANTIATE_TEST_SUITE_P(
    Actions, ListActionTest,
    ::testing::Values(
        ListActionCase { "AddInTheInputForm", 28, false, -1, "new", true, kRecords + 1, "r29 new r05", "" },
        ListActionCase { "AddAsTheListAllowsIt", 14, false, -1, "new", true, kRecords + 1, "r29 new r05", "" },
        ListActionCase { "AddInPlaceAsTheListAllowsIt", 14, true, -1, "zz", false, kRecords + 1, "r29 zz r05", "" },
        ListActionCase { "AddInPlace", 33, true, -1, "zz", false, kRecords + 1, "r29 zz r05", "" },
        ListActionCase { "AddInPlaceLeftEmpty", 33, true, -1, "", false, kRecords, "r28 r29 r05", "" },
        ListActionCase { "DeleteTheHighlightedLine", 13, false, 5, "", false, kRecords - 1, "r28 r29 gone", kAskOne },
        ListActionCase { "DeleteWithNothingHighlighted", 13, false, -1, "", false, kRecords, "r28 r29 r05", "" },
        ListActionCase { "OpenTheLineForEntry", 12, false, 5, "x", true, kRecords, "r28 r29 r05x", "" },
        ListActionCase { "OpenTheLineToShow", 30, false, 5, "x", true, kRecords, "r28 r29 r05", "" },
        ListActionCase { "EnterTheLineInPlace", 29, true, 5, "q", false, kRecords, "r28 r29 q", "" }),
    [](const ::testing::TestParamInfo<ListActionCase>& info) { return std::string(info.param.name); });


// A method run by a button of the list's header changes what the list shows: it
// reduces the selection (shown from its top, the highlight gone), highlights records
// through a set (several-line highlighting shows the table's highlighted set), or
// moves the table's position (the one highlighted line follows it). Each takes effect
// on the screen without another click in the lines.
struct OutsideChangeCase {
    const char* name;
    const char* command;
    std::vector<const char*> method;
    int clickFirst;      // a line clicked before the button, or -1
    const char* before;  // the margins once that click settled
    const char* after;   // the margins and the inked lines once the button's method ran
    const char* inked;
};

const OutsideChangeCase* sOutside = nullptr;

class OutsideChangeTest : public ListFormProgramTest, public ::testing::WithParamInterface<OutsideChangeCase> {};

TEST_P(OutsideChangeTest, AMethodOfTheHeaderChangesWhatTheListShows)
{
    sOutside = &GetParam();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            SetUpServices();
            MakeRecords();
            MethodCodeBuilder method;
            for (const char* text : sOutside->method) {
                Handle line = NewTokenLine();
                TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)), true);
                method.AddLine(line);
            }
            MethodCode code = method.Take(true);
            int16_t id = 0;
            testsupport::ChildReport("saved", int64_t(SaveMethodCode(&id, code)));
            DisposeMethodCode(&code);
            gButtonMethod = id;
            sPhases = {
                [] {
                    if (sOutside->clickFirst >= 0)
                        testsupport::InjectClick(LineMargin(sOutside->clickFirst).h, LineMargin(sOutside->clickFirst).v);
                },
                [] {
                    const TbPoint button = Centre(kHeaderButton);
                    testsupport::InjectClick(button.h, button.v);
                },
                [] { Type(SDLK_ESCAPE); },
            };
            testsupport::ChildReport("stop", int64_t(RunTypedInPhases(sOutside->command)));
            if (sSettled.size() == 3 && sSettled[1] && sSettled[2]) {
                testsupport::ChildReport("before", Margins(sSettled[1]));
                testsupport::ChildReport("after", Margins(sSettled[2]));
                testsupport::ChildReport("inked", InkedLines(sSettled[2]));
            }
        },
        ProgramLayers());
    const OutsideChangeCase& c = GetParam();
    EXPECT_EQ(run.Int("saved"), 0);
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_EQ(run.Int("steps"), 3);
    EXPECT_FALSE(run.Has("alert")) << run.Text("alert");
    EXPECT_EQ(run.Text("before"), c.before);
    EXPECT_EQ(run.Text("after"), c.after);
    EXPECT_EQ(run.Text("inked"), c.inked);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, OutsideChangeTest,
    ::testing::Values(
        OutsideChangeCase { "ReducedSelection", "MODIFY SELECTION([T];2)", { "REDUCE SELECTION([T];3)" }, 1,
                            ".#...............", ".................", "iii------------" },
        OutsideChangeCase { "HighlightedThroughASet", "MODIFY SELECTION([T];2)",
                            { "CREATE EMPTY SET([T];\"S\")", "GOTO SELECTED RECORD([T];3)", "ADD TO SET([T];\"S\")",
                              "HIGHLIGHT RECORDS([T];\"S\")" },
                            1, ".#...............", "..#..............", "iiiiiiiiiiiiiii" },
        OutsideChangeCase { "PositionFollowed", "MODIFY SELECTION([T];1)", { "GOTO SELECTED RECORD([T];5)" }, 1,
                            ".#...............", "....#............", "iiiiiiiiiiiiiii" }),
    [](const ::testing::TestParamInfo<OutsideChangeCase>& info) { return std::string(info.param.name); });

} // namespace
