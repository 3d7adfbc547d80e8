// The user environment the way a user meets it, in the program as it starts, over a
// structure whose forms were written as form text and stored with their table (no
// stand-in reader, no stand-in form list): User in the Mode menu shows the table's
// records in its output form under the runtime bar; Control-N adds a record through
// the input form (typed, Return presses its default button), a double click on a line
// opens that record, Query and Show All change the selection, Show Subset keeps the
// highlighted lines, and Control-Q quits. The
// next run of the program reads the records back.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/XWindowShots.h"
#include "tests/support/XvfbDisplay.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/host/PrintingFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "app/ApplicationWindowLoop.h"
#include "app/DesignWindowRegistry.h"
#include "app/ProcessEvents.h"
#include "app/ProgramMain.h"
#include "forms/windows/ToolBar.h"
#include "design/toolkit/ToolKitWindow.h"
#include "forms/windows/ProgressWindows.h"
#include "forms/windows/ExecuteMethodDialog.h"
#include "forms/windows/WindowKinds.h"
#include "tests/design/DialogRounds.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "forms/windows/TreeViews.h"
#include "forms/windows/FormChoosers.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListLines.h"
#include "forms/lists/ListReferences.h"
#include "design/debugger/BreakLists.h"
#include "design/debugger/BreakManager.h"
#include "design/debugger/CallChain.h"
#include "design/debugger/DebugWindow.h"
#include "design/debugger/ProcessList.h"
#include "design/debugger/RuntimeExplorer.h"
#include "design/debugger/WatchView.h"
#include "language/code/CodeDescriptors.h"
#include "app/ApplicationStart.h"
#include "app/ProcessLaunch.h"
#include "app/services/DatabaseServices.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/VSecurityManager.h"
#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ColumnChart.h"
#include "plugins/gateway/ExternalWindows.h"
#include "support/windows/WindowChores.h"
#include "support/resources/ResourceData.h"
#include "support/resources/StructureFile.h"
#include "framework/windows/EventServices.h"
#include "app/Scheduler.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "host/Display.h"
#include "host/SystemColors.h"
#include "design/formeditor/FormResource.h"
#include "design/formeditor/FormText.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DataFile.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexPages.h"
#include "engine/records/RecordSave.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/EntryResize.h"
#include "app/services/MenuBarServices.h"
#include "forms/entry/OrderByEditor.h"
#include "forms/lists/ChoiceLists.h"
#include "engine/records/RecordImage.h"
#include "engine/records/SelectionSort.h"
#include "forms/entry/RecordEntry.h"
#include "forms/entry/saisierec.h"
#include "forms/listbox/VFormGrid.h"
#include "forms/entry/NavigationPalette.h"
#include "forms/entry/UserEnvironment.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormWindow.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "language/runtime/TokenisedCode.h"
#include "host/DialogProvider.h"
#include "storage/PseudoResources.h"
#include "toolbox/Menus.h"
#include "toolbox/Ticks.h"
#include "framework/windows/VMenuBar.h"
#include "host/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Print.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using listroad::Dark;
using listroad::Global;
using listroad::StoredName;

constexpr int16_t kInputId = 3;
constexpr int16_t kOutputId = 4;
// The output form's bands: the header above 20, one detail line from 20 to 40.
constexpr int16_t kHeader = 20;
constexpr int16_t kDetail = 40;

const char kForms[] = R"(
form 3 "Input" {
    size 320 120
    page 1 {
        field "fName" 10 10 30 200 1 1
        variable "bOK" 80 10 100 100 default "bOK" title "OK" action accept
    }
}
form 4 "Output" {
    size 320 340
    page 1 {
        text "hName" 2 30 16 200 "Name"
        field "lName" 22 30 38 200 1 1
    }
}
)";

// The table's fields, the forms stored and the output form's markers (its number of
// break areas, then the end, header, detail and break lines); the band tests choose
// others.
struct TableField {
    const char* name;
    uint8_t type;
    int16_t alphaLength;
};
std::vector<TableField> sFields = { { "Name", kFieldAlpha, 20 } };
const char* sForms = kForms;
// The forms the table's list names (the forms are stored either way).
int16_t sFormsListed = 2;
int16_t sAreas = 0;
int16_t sLines[4] = { kDetail, kHeader, kDetail, kDetail };

// The middle of detail line `line`, left of the field (where no text is).
TbPoint LineMargin(int line) { return Global(int16_t(kHeader + 20 * line + 10), 15); }

// Lines whose field part holds ink ('i') or none ('-').
std::string InkedLines(cairo_surface_t* screen, int lines)
{
    std::string out;
    for (int line = 0; line < lines; ++line) {
        const TbPoint from = Global(int16_t(kHeader + 20 * line + 2), 30);
        int ink = 0;
        for (int y = from.v; y < from.v + 16; ++y)
            for (int x = from.h; x < from.h + 60; ++x)
                ink += Dark(testsupport::PixelAt(screen, x, y)) ? 1 : 0;
        out += ink > 0 ? 'i' : '-';
    }
    return out;
}

void Key(SDL_Keycode key, const char* text = nullptr)
{
    testsupport::InjectKey(SDL_KEYDOWN, key, text);
    testsupport::InjectKey(SDL_KEYUP, key);
}

void ControlKey(SDL_Keycode key)
{
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    Key(key);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

void Type(const std::string& text)
{
    for (char c : text) {
        const char s[2] = { c, 0 };
        Key(SDL_Keycode(c), s);
    }
}

using settled::sPhases;
using settled::sSettled;

// Whether Modify Highlighted and Show Subset can be chosen, and whether User is the
// marked mode ("+" or "-" each).
void ReportMenuState(const char* name)
{
    auto on = [](int16_t menu, int16_t item) {
        TbMenu* m = TbMenuFindById(menu);
        return m && TbMenuItemIsEnabled(m, item) ? "+" : "-";
    };
    TbMenu* mode = TbMenuFindById(1702);
    testsupport::ChildReport(name, std::string(on(1800, 3)) + on(1800, 6) +
                                       (mode && TbMenuItemGetMark(mode, 2) != 0 && TbMenuItemGetMark(mode, 1) == 0 ? "+" : "-"));
}

// The user environment entered from the design bar, the phases given as it settles;
// how many were given is reported as "steps".
void RunEnvironmentThroughPhases()
{
    testsupport::PresentedScreens screens;
    settled::Begin(screens);
    RunMenuCommand(kDesignUserModeCommand);
    settled::End();
    testsupport::ChildReport("steps", int64_t(settled::sNext));
}

// The names of table 1's selection in its order, each followed by a space.
std::string SelectedNames()
{
    std::string names;
    for (int32_t i = 0; i < SelectionOf(1)->count; ++i)
        names += StoredName(SelectedRecordNumber(i, 1)) + " ";
    return names;
}

class UserEnvironmentProgramTest : public DatabaseRunFixture {
protected:
    // The project method "m_proc" of two lines (vX := 1, vY := 1) in the structure.
    void StoreTwoLineMethod()
    {
        Run([] {}, { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder method;
        for (const char* name : { "vX", "vY" })
            method.AddLine(TokenLineBuilder().Named(kTokProcessVariable, name).Kind(kTokAssign).Long(1).Take());
        StoreProjectMethods({ { "m_proc", &method } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        std::vector<FieldDesc> fields;
        for (const TableField& f : sFields)
            fields.push_back({ f.name, f.type, f.alphaLength, 0 });
        MakeStructure(fields);
        std::vector<CompiledForm> forms;
        std::string error;
        ASSERT_TRUE(CompileFormText(sForms, "UserForms", &forms, &error)) << error;
        ASSERT_EQ(forms.size(), 2u);
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        for (const CompiledForm& form : forms) {
            Handle h = TbHandleNew(int32_t(form.bytes.size()));
            std::memcpy(*h, form.bytes.data(), form.bytes.size());
            ASSERT_EQ(noErr, PseudoAddResource(h, "FO7Q"_os, form.id));
        }
        // The table's form list: the input form, then the output form with its bands.
        Handle list = PseudoGet1IndResource("TF7Q"_os, 1);
        ASSERT_NE(list, nullptr);
        TbHandleSetSize(list, kFormListHead + 2 * kFormListEntrySize);
        std::memset(*list, 0, size_t(TbHandleGetSize(list)));
        const int16_t count = sFormsListed;
        std::memcpy(*list, &count, 2);
        const std::pair<const char*, int16_t> entries[] = { { "Input", kInputId }, { "Output", kOutputId } };
        for (int i = 0; i < 2; ++i) {
            uint8_t* e = reinterpret_cast<uint8_t*>(*list) + kFormListHead + kFormListEntrySize * i;
            e[0] = uint8_t(std::strlen(entries[i].first));
            std::memcpy(e + 1, entries[i].first, e[0]);
            std::memcpy(e + kFormEntryIdOffset, &entries[i].second, 2);
        }
        std::memcpy(*list + kFormListHead + kFormListEntrySize + kFormEntryListBlockOffset, sLines, sizeof sLines);
        std::memcpy(*list + kFormListHead + kFormListEntrySize + kFormEntryListSettingsOffset, &sAreas, 2);
        ASSERT_EQ(noErr, PseudoChangedResource(list));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// The title the environment's window shows now.
std::string WindowTitleShown()
{
    TbWindow* w = UserModeMainWindow();
    return w ? std::string(reinterpret_cast<const char*>(w->title + 1), w->title[0]) : std::string("none");
}

std::pair<int16_t, int16_t> sListSize { 320, 340 };
bool sListZoom = false;

TEST_F(UserEnvironmentProgramTest, RecordsAreListedAddedModifiedAndNarrowedThroughTheRuntimeMenus)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01", "r02" }));
            // The user's steps, each given once the program has done with the one
            // before and shown its outcome (the screen is kept as it settled).
            sPhases = {
                // A new record: its name typed into the input form's first field, Return
                // presses the default button.
                [] {
                    ReportMenuState("menusAtStart");
                    ControlKey(SDLK_n);
                    Type("new");
                    Key(SDLK_RETURN);
                },
                // Query, its editor answered as the user would: Name is equal to r02.
                [] {
                    DialogScript().Push(DialogScriptStep::Form(
                        "Search Form", { { "lfields", "[T]Name" }, { "lcomp", "1" }, { "rechval", "r02" } }, "bOK"));
                    ControlKey(SDLK_f);
                },
                [] { ControlKey(SDLK_g); },
                // The second line's record, opened by a double click, gains an "x".
                [] {
                    const TbPoint second = LineMargin(1);
                    testsupport::InjectClick(second.h, second.v);
                    testsupport::InjectClick(second.h, second.v);
                    Key(SDLK_END);
                    Type("x");
                    Key(SDLK_RETURN);
                },
                // Show Subset keeps the highlighted line (the one double-clicked).
                [] {
                    ReportMenuState("menusHighlighted");
                    ControlKey(SDLK_h);
                },
                [] {
                    testsupport::ChildReport("subsetTitle", WindowTitleShown());
                    if (TbWindow* w = UserModeMainWindow()) {
                        sListSize = { int16_t(w->port.portRect.right - w->port.portRect.left),
                                      int16_t(w->port.portRect.bottom - w->port.portRect.top) };
                        sListZoom = w->zoomBox;
                    }
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            std::string inks;
            for (cairo_surface_t* settled : sSettled)
                inks += (settled ? InkedLines(settled, 6) : std::string("none")) + " ";
            testsupport::ChildReport("inks", inks);
            cairo_surface_t* subsetScreen = sSettled.size() == sPhases.size() ? sSettled.back() : nullptr;
            // The title the window showed with the subset, against a window of the
            // same place and size (the output form's) drawn with that title and with
            // another.
            if (subsetScreen) {
                const TbPoint origin = Global(0, 0);
                auto titleBar = [&](cairo_surface_t* screen) {
                    std::string dots;
                    for (int y = origin.v - kTbTitleBarHeight + 3; y < origin.v - 3; ++y)
                        for (int x = origin.h + 30; x < origin.h + 290; ++x)
                            dots += Dark(testsupport::PixelAt(screen, x, y)) ? '#' : '.';
                    return dots;
                };
                const std::string shown = titleBar(subsetScreen);
                VFormWindow* reference = NewEntryWindow();
                // The list's window is resizable: the reference is made like it.
                reference->SetSize(sListSize.first, sListSize.second, 0);
                reference->GetToolboxWindow()->zoomBox = sListZoom;
                reference->SetShown(true);
                for (const char* title : { "T: 1 of 4", "T: 4 of 4" }) {
                    Str255 text = { uint8_t(std::strlen(title)) };
                    std::memcpy(text + 1, title, text[0]);
                    TbWindowSetTitle(reference->GetToolboxWindow(), text);
                    TbWindowsMarkScreenChanged();
                    TbWindowsComposite(HostDisplayScreenSurface());
                    testsupport::ChildReport(title, titleBar(HostDisplayScreenSurface()) == shown);
                }
                delete reference;
            }
            testsupport::ChildReport("subset", int64_t(SelectionOf(1)->count));
            testsupport::ChildReport("subsetName", StoredName(SelectedRecordNumber(0, 1)));
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("asked"), "Search Form:") << "the query's editor, and no alert";
    EXPECT_EQ(run.Text("menusAtStart"), "--+") << "nothing highlighted: Modify Highlighted and Show Subset grey";
    EXPECT_EQ(run.Text("menusHighlighted"), "+++");
    // The list with the new record at its end, one line per record; the query's one
    // record; all of them again; the subset.
    ASSERT_EQ(run.Int("steps"), 6) << "every step was given";
    EXPECT_EQ(run.Text("inks"), "iii--- iiii-- i----- iiii-- iiii-- i----- ");
    EXPECT_EQ(run.Text("subsetTitle"), "T: 1 of 4");
    EXPECT_TRUE(run.Bool("T: 1 of 4")) << "the title names the table, the records shown and the total";
    EXPECT_FALSE(run.Bool("T: 4 of 4"));
    EXPECT_EQ(run.Int("subset"), 1);
    EXPECT_EQ(run.Text("subsetName"), "r01x");

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string names;
        for (int32_t i = 0; i < SelectionOf(1)->count; ++i)
            names += StoredName(SelectedRecordNumber(i, 1)) + " ";
        testsupport::ChildReport("names", names);
    });
    EXPECT_EQ(next.Text("names"), "r00 r01x r02 new ");
}

// Ink in a rectangle of the entry window's content: how many dark pixels.
int InkIn(cairo_surface_t* screen, TbRect local)
{
    const TbPoint from = Global(local.top, local.left);
    int ink = 0;
    for (int y = from.v; y < from.v + (local.bottom - local.top); ++y)
        for (int x = from.h; x < from.h + (local.right - local.left); ++x)
            ink += Dark(testsupport::PixelAt(screen, x, y)) ? 1 : 0;
    return ink;
}

// The input form opened in the form editor's document of the structure, its field
// moved and saved; the next run of the program shows it moved: New Record's input
// form takes what is typed in the field at its new place, nothing at the old one.
TEST_F(UserEnvironmentProgramTest, AFormMovedAndSavedInTheFormEditorShowsMovedInTheNextRun)
{
    testsupport::ChildOutcome saved = RunInNewProcess(
        [] {
            LayoutEditor e(kInputId, kInputId, -1);
            e.SetTable(1);
            testsupport::ChildReport("loaded", e.LoadForm());
            testsupport::ChildReport("modifiable", e.modifiable);
            LayoutObject* field = e.GetPageFirstObject(1);
            uint8_t name[32] = {};
            if (field)
                field->GetName(name);
            testsupport::ChildReport("first", std::string(reinterpret_cast<char*>(name + 1), name[0]));
            if (field)
                field->Offset(30, 40);
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
            testsupport::ChildReport("modified", e.modified);
        },
        ProgramLayers());
    ASSERT_TRUE(saved.Bool("loaded"));
    ASSERT_TRUE(saved.Bool("modifiable"));
    ASSERT_EQ(saved.Text("first"), "fName");
    ASSERT_TRUE(saved.Bool("saved"));
    EXPECT_FALSE(saved.Bool("modified"));

    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            sPhases = {
                [] {
                    ControlKey(SDLK_n);
                    Type("wwwwww");
                    Key(SDLK_RETURN);
                },
                [] { ControlKey(SDLK_q); },
            };
            testsupport::PresentedScreens screens;
            settled::Begin(screens);
            RunMenuCommand(kDesignUserModeCommand);
            settled::End();
            testsupport::ChildReport("steps", int64_t(settled::sNext));
            // The field now spans (50, 40) to (70, 230); it was at (10, 10). The list
            // behind holds nothing in either place.
            const TbRect moved { 53, 44, 67, 120 };
            const TbRect old { 13, 12, 27, 28 };
            int64_t typedAt = -1;
            for (size_t i = 0; i < screens.Count() && typedAt < 0; ++i)
                if (screens.Shown(i) && InkIn(screens.Shown(i), moved) > 0)
                    typedAt = int64_t(i);
            testsupport::ChildReport("typedAt", typedAt);
            if (typedAt >= 0)
                testsupport::ChildReport("oldInk", int64_t(InkIn(screens.Shown(size_t(typedAt)), old)));
            testsupport::ChildReport("name", SelectionOf(1)->count > 0
                                                 ? StoredName(SelectedRecordNumber(SelectionOf(1)->count - 1, 1))
                                                 : std::string());
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_GE(run.Int("typedAt"), 0) << "the typing shows in the field at its new place";
    EXPECT_EQ(run.Int("oldInk"), 0) << "nothing is drawn where the field was";
    EXPECT_EQ(run.Text("name"), "wwwwww");
}

// A highlighted line's record deleted with Backspace: the question of one record is
// asked and answered OK, the list shows the records left and its title their count; a
// second Backspace with nothing highlighted asks nothing. The next run counts them.
TEST_F(UserEnvironmentProgramTest, BackspaceDeletesTheHighlightedRecordAfterTheQuestion)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01", "r02", "r03" }));
            sPhases = {
                [] {
                    const TbPoint second = LineMargin(1);
                    testsupport::InjectClick(second.h, second.v);
                },
                [] {
                    DialogScript().Push(DialogScriptStep::Form("daccord", {}, "OK"));
                    Key(SDLK_BACKSPACE);
                },
                [] {
                    uint8_t title[256] = {};
                    if (TbWindow* front = TbWindowGetFront())
                        TbWindowGetTitle(front, title);
                    testsupport::ChildReport("title", std::string(reinterpret_cast<const char*>(title + 1), title[0]));
                    Key(SDLK_BACKSPACE);
                },
                [] { ControlKey(SDLK_q); },
            };
            RunEnvironmentThroughPhases();
            std::string inks;
            for (cairo_surface_t* settled : sSettled)
                inks += (settled ? InkedLines(settled, 5) : std::string("none")) + " ";
            testsupport::ChildReport("inks", inks);
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 4) << "every step was given";
    EXPECT_EQ(run.Text("asked"), "daccord:Do you really want to delete this record?") << "asked once, for one record";
    EXPECT_EQ(run.Text("inks"), "iiii- iiii- iii-- iii-- ");
    EXPECT_EQ(run.Text("title"), "T: 3 of 3");
    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string names;
        for (int32_t i = 0; i < SelectionOf(1)->count; ++i)
            names += StoredName(SelectedRecordNumber(i, 1)) + " ";
        testsupport::ChildReport("names", names);
    });
    EXPECT_EQ(next.Text("names"), "r00 r02 r03 ");
}

// A double click in the empty lines below the last record adds a record: the input
// form opens there, the typed name is accepted with Return and the list shows the new
// line at its end, highlighted in place of the line highlighted before. The next run
// reads the record back.
TEST_F(UserEnvironmentProgramTest, ADoubleClickBelowTheLastRecordAddsOne)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01", "r02" }));
            sPhases = {
                [] {
                    const TbPoint second = LineMargin(1);
                    testsupport::InjectClick(second.h, second.v);
                },
                [] {
                    const TbPoint below = LineMargin(6);
                    testsupport::InjectClick(below.h, below.v);
                    testsupport::InjectClick(below.h, below.v);
                    // Taken by the input form the double click opens.
                    Type("new");
                    Key(SDLK_RETURN);
                },
                [] { ControlKey(SDLK_q); },
            };
            RunEnvironmentThroughPhases();
            std::string inks, margins;
            for (size_t i : { size_t(1), size_t(2) }) {
                cairo_surface_t* settled = i < sSettled.size() ? sSettled[i] : nullptr;
                inks += (settled ? InkedLines(settled, 6) : std::string("none")) + " ";
                for (int line = 0; settled && line < 5; ++line)
                    margins += Dark(testsupport::PixelAt(settled, LineMargin(line).h, LineMargin(line).v)) ? '#' : '.';
                margins += " ";
            }
            testsupport::ChildReport("inks", inks);
            testsupport::ChildReport("margins", margins);
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 3) << "every step was given";
    EXPECT_FALSE(run.Has("alert")) << run.Text("alert");
    EXPECT_EQ(run.Text("inks"), "iii--- iiii-- ") << "three lines with one highlighted, then the new line at the end";
    EXPECT_EQ(run.Text("margins"), ".#... ...#. ") << "the new line is highlighted, the one highlighted before not";
    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        testsupport::ChildReport("names", SelectedNames());
    });
    EXPECT_EQ(next.Text("names"), "r00 r01 r02 new ");
}

// Records > Order By... (Control-E): the editor opens on the table, the user adds Name
// and sorts; the list shows the records in that order. The pixels of the first line
// then are those the line of "r00" showed before.
std::string LineDots(cairo_surface_t* screen, int line)
{
    std::string dots;
    const TbPoint from = Global(int16_t(kHeader + 20 * line + 2), 30);
    for (int y = from.v; y < from.v + 16; ++y)
        for (int x = from.h; x < from.h + 60; ++x)
            dots += Dark(testsupport::PixelAt(screen, x, y)) ? '#' : '.';
    return dots;
}

TEST_F(UserEnvironmentProgramTest, OrderByAsksTheEditorAndTheListShowsTheSortedRecords)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r02", "r00", "r01" }));
            sPhases = {
                [] {
                    DialogScript().Push(DialogScriptStep::Form("Order By", { { "xFields", "1" } }, "bOne"));
                    DialogScript().Push(DialogScriptStep::Form("Order By", {}, "bOK"));
                    ControlKey(SDLK_e);
                },
                [] { ControlKey(SDLK_q); },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("sorted", SelectedNames());
            if (sSettled.size() == 2 && sSettled[0] && sSettled[1]) {
                testsupport::ChildReport("inks", InkedLines(sSettled[1], 4));
                testsupport::ChildReport("firstIsFormerSecond", LineDots(sSettled[1], 0) == LineDots(sSettled[0], 1));
                testsupport::ChildReport("firstChanged", LineDots(sSettled[1], 0) != LineDots(sSettled[0], 0));
            }
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("asked"), "Order By:") << "the editor, and no alert";
    EXPECT_EQ(run.Text("alert"), "");
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_EQ(run.Text("sorted"), "r00 r01 r02 ");
    EXPECT_EQ(run.Text("inks"), "iii-");
    EXPECT_TRUE(run.Bool("firstIsFormerSecond")) << "the list was drawn again in the new order";
    EXPECT_TRUE(run.Bool("firstChanged"));
}

// Records > Query > Query by Example... chosen with the mouse, the rows where the menus
// lay them out; false (and Control-Q) when the menu is not there.
bool ClickQueryByExample()
{
    int32_t records = -1;
    for (int16_t i = 1; TbMenuAtIndex(i); ++i)
        if (TbMenuAtIndex(i)->id == 1800)
            records = i - 1;
    TbRect title {};
    if (records < 0 || !MainMenuBarTitleRect(records, &title)) {
        ControlKey(SDLK_q);
        return false;
    }
    host::HMENU popup = TbMenuMakeNative(TbMenuFindById(1800));
    const std::vector<gdi::RECT> rows = host::LayoutPopupMenu(popup, title.left, kTbMenuBarHeight, nullptr);
    host::DestroyMenu(popup);
    const gdi::RECT query = rows.at(6);
    host::HMENU sub = TbMenuMakeNative(TbMenuFindSubmenu(181));
    const std::vector<gdi::RECT> subRows = host::LayoutPopupMenu(sub, query.right, query.top, nullptr);
    host::DestroyMenu(sub);
    const gdi::RECT example = subRows.at(1);
    testsupport::InjectClick((title.left + title.right) / 2, (title.top + title.bottom) / 2);
    testsupport::InjectMotion((query.left + query.right) / 2, (query.top + query.bottom) / 2);
    testsupport::InjectMotion((example.left + example.right) / 2, (example.top + example.bottom) / 2);
    testsupport::InjectClick((example.left + example.right) / 2, (example.top + example.bottom) / 2);
    return true;
}

// Query by Example from the Records menu's Query submenu: the input form over an empty
// record; the name typed with a prefix is searched for, the list shows what was found,
// and no record was added (the next run counts them).
TEST_F(UserEnvironmentProgramTest, QueryByExampleSearchesWhatWasTypedIntoTheInputForm)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01", "r02" }));
            sPhases = {
                [] { testsupport::ChildReport("menu", ClickQueryByExample()); },
                [] {
                    Type(">=r01");
                    Key(SDLK_RETURN);
                },
                [] { ControlKey(SDLK_q); },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("found", SelectedNames());
            if (sSettled.size() == 3 && sSettled[2])
                testsupport::ChildReport("inks", InkedLines(sSettled[2], 4));
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_TRUE(run.Bool("menu"));
    ASSERT_EQ(run.Int("steps"), 3);
    EXPECT_EQ(run.Text("found"), "r01 r02 ");
    EXPECT_EQ(run.Text("inks"), "ii--") << "the list shows the two found";

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        testsupport::ChildReport("count", int64_t(SelectionOf(1)->count));
    });
    EXPECT_EQ(next.Int("count"), 3) << "the form's record was never saved";
}

// The same table with a long integer field, the input form on it.
const char kCountForms[] = R"(
form 3 "Input" {
    size 320 120
    page 1 {
        field "fCount" 10 10 30 200 1 2
        field "fName" 40 10 60 200 1 1
        variable "bOK" 80 10 100 100 default "bOK" title "OK" action accept
    }
}
form 4 "Output" {
    size 320 340
    page 1 {
        text "hName" 2 30 16 200 "Name"
        field "lName" 22 30 38 200 1 1
    }
}
)";

class UserEnvironmentCountTest : public UserEnvironmentProgramTest {
protected:
    void SetUp() override
    {
        sFields = { { "Name", kFieldAlpha, 20 }, { "Count", kFieldLongValue, 0 } };
        sForms = kCountForms;
        UserEnvironmentProgramTest::SetUp();
    }
    void TearDown() override
    {
        UserEnvironmentProgramTest::TearDown();
        sFields = { { "Name", kFieldAlpha, 20 } };
        sForms = kForms;
    }
};

// Query by Example on a number: the comparison typed before the number is kept, so
// ">=2" in a long integer field finds the records from 2 on.
TEST_F(UserEnvironmentCountTest, QueryByExampleKeepsTheComparisonTypedIntoANumber)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            int32_t count = 1;
            for (const char* name : { "r00", "r01", "r02" }) {
                const uint8_t text[4] = { 3, uint8_t(name[0]), uint8_t(name[1]), uint8_t(name[2]) };
                if (!GotoRecord(kRecordNew, 1) || AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(text)) != 0
                    || AssignFieldOperand(FieldOperand { 1, 2 }, MakeLong(count++)) != 0)
                    return;
                SaveRecord(1, nullptr, false);
                UnloadRecord(1);
            }
            sPhases = {
                [] { testsupport::ChildReport("menu", ClickQueryByExample()); },
                [] {
                    Type(">=2");
                    Key(SDLK_RETURN);
                },
                [] { ControlKey(SDLK_q); },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("found", SelectedNames());
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "") << "no alert about the typed text";
    ASSERT_EQ(run.Int("steps"), 3);
    EXPECT_EQ(run.Text("found"), "r01 r02 ");
}

// A graph window over the list's selection, the chart's columns of the number field
// over the names, opened by Records > Chart or by a method that the program runs. The
// screen is saved as a file and the bars read back from its pixels stand as high as the
// records' values say.
class UserEnvironmentGraphTest : public UserEnvironmentCountTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UserEnvironmentGraphTest, AGraphWindowShowsTheSelection)
{
    static bool sByMethod;
    sByMethod = GetParam();
    static std::string sPng;
    sPng = (home.path() / "graph.png").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            const std::pair<const char*, int32_t> rows[] = { { "r00", 20 }, { "r01", 50 } };
            for (const auto& [name, count] : rows) {
                const uint8_t text[4] = { 3, uint8_t(name[0]), uint8_t(name[1]), uint8_t(name[2]) };
                if (!GotoRecord(kRecordNew, 1) || AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(text)) != 0
                    || AssignFieldOperand(FieldOperand { 1, 2 }, MakeLong(count)) != 0)
                    return;
                SaveRecord(1, nullptr, false);
                UnloadRecord(1);
            }
            sPhases = {
                [] {
                    if (!sByMethod) {
                        testsupport::ChildReport("menu", menuclicks::ChooseMenuItem(1801, 3));
                        return;
                    }
                    MethodCodeBuilder method;
                    for (const std::string text : { "ALL RECORDS([T])", "GRAPH TABLE([T];1;[T]Name;[T]Count)" }) {
                        Handle line = NewTokenLine();
                        TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()),
                            int32_t(text.size()), true);
                        method.AddLine(line);
                    }
                    MethodCode code = method.Take(true);
                    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
                    DisposeMethodCode(&code);
                    testsupport::ChildReport("menu", CurrentLanguageProcess().stopCode == 0);
                },
                // The window's update comes round in the program's own loop.
                [] {},
                [] {
                    ExternalWindowEntry* graph = nullptr;
                    for (ExternalWindowEntry& e : ExternalWindowTable())
                        if (e.areaName == "CT Area")
                            graph = &e;
                    testsupport::ChildReport("window", graph != nullptr && graph->window->visible);
                    ChartDocument* doc = graph ? ChartDocumentOf(int32_t(graph->privateData)) : nullptr;
                    Handle objects = doc ? ChartHandleOf(doc->objects) : nullptr;
                    Handle object = ChartHandleListCount(objects) == 1 ? ChartHandleListEntry(objects, 1) : nullptr;
                    Handle record = object ? ChartRecordOfObject(object) : nullptr;
                    testsupport::ChildReport("chart", record != nullptr);
                    if (record == nullptr) {
                        ControlKey(SDLK_q);
                        return;
                    }
                    TbWindowsMarkScreenChanged();
                    TbWindowsComposite(HostDisplayScreenSurface());
                    testsupport::ChildReport("png", testsupport::SaveScreenPng(sPng));
                    TbPortSetCurrent(&graph->window->port);
                    const ChartDocRect bounds = ChartObjectOf(object)->bounds;
                    TbPoint origin = ChartDocToWindowPoint(*doc, { bounds.top, bounds.left });
                    TbPortLocalToGlobal(&origin);
                    testsupport::ChildReport("originH", int64_t(origin.h));
                    testsupport::ChildReport("originV", int64_t(origin.v));
                    ChartFillStyle fill {};
                    ChartSeriesFill(record, 1, &fill);
                    testsupport::ChildReport("colour", int64_t(uint32_t(fill.colour) >> 8));
                    const ChartFrameLayout f = ChartFrameOf(record, false);
                    const ChartScale scale = ChartReadScale(record);
                    std::vector<int32_t> bars, expected;
                    for (const TbRect& bar : ChartColumnBars(record)) {
                        bars.insert(bars.end(), { bar.left, bar.top, bar.right, bar.bottom });
                    }
                    for (int32_t i = 1; i <= ChartCategoryCountOf(record); ++i)
                        expected.push_back(ChartValuePosition(f, scale, scale.minimum) -
                                           ChartValuePosition(f, scale, ChartAxisValue(nullptr, record, 1, i)));
                    testsupport::ChildReport("bars", bars);
                    testsupport::ChildReport("expected", expected);
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    ASSERT_EQ(run.Int("steps"), 3);
    EXPECT_TRUE(run.Bool("menu"));
    ASSERT_TRUE(run.Bool("window")) << "a graph window shows";
    ASSERT_TRUE(run.Bool("chart")) << "holding one chart";
    ASSERT_TRUE(run.Bool("png"));
    const std::vector<int32_t> bars = run.Ints("bars"), expected = run.Ints("expected");
    ASSERT_EQ(bars.size(), 8u) << "one bar per record";
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_GT(expected[1], expected[0]) << "the larger value stands higher on the chart's axis";
    EXPECT_GT(expected[1], 100);

    cairo_surface_t* screen = testsupport::LoadPngArgb(sPng);
    ASSERT_NE(screen, nullptr);
    const uint32_t colour = uint32_t(run.Int("colour"));
    const int x0 = int(run.Int("originH")), y0 = int(run.Int("originV"));
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const int h = x0 + (bars[4 * i] + bars[4 * i + 2]) / 2;
        int inked = 0;
        for (int v = y0 + bars[4 * i + 1] - 5; v < y0 + bars[4 * i + 3] + 5; ++v)
            inked += (testsupport::PixelAt(screen, h, v) & 0xFFFFFF) == colour ? 1 : 0;
        // The bar's fill inside its frame.
        EXPECT_NEAR(double(inked), double(std::max(expected[i] - 2, 0)), 3.0);
    }
    cairo_surface_destroy(screen);
}

INSTANTIATE_TEST_SUITE_P(OpenedBy, UserEnvironmentGraphTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "AMethod" : "TheMenu"; });

// An input form without a button of its own: query by form gives it the palette of
// two text buttons at the window's left.
const char kCountFormsWithoutButtons[] = R"(
form 3 "Input" {
    size 320 120
    page 1 {
        field "fCount" 10 10 30 200 1 2
    }
}
form 4 "Output" {
    size 320 340
    page 1 {
        text "hName" 2 30 16 200 "Name"
        field "lName" 22 30 38 200 1 1
    }
}
)";

class UserEnvironmentPaletteTest : public UserEnvironmentProgramTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        sFields = { { "Name", kFieldAlpha, 20 }, { "Count", kFieldLongValue, 0 } };
        sForms = kCountFormsWithoutButtons;
        UserEnvironmentProgramTest::SetUp();
    }
    void TearDown() override
    {
        UserEnvironmentProgramTest::TearDown();
        sFields = { { "Name", kFieldAlpha, 20 } };
        sForms = kForms;
    }
};

// The palette's Query button runs the query typed into the form; its Cancel button
// leaves the selection as it was. The buttons' titles are drawn in the palette.
TEST_P(UserEnvironmentPaletteTest, ThePalettesButtonsOfQueryByFormQueryOrCancel)
{
    static bool sQuery = false;
    sQuery = GetParam();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            int32_t count = 1;
            for (const char* name : { "r00", "r01", "r02" }) {
                const uint8_t text[4] = { 3, uint8_t(name[0]), uint8_t(name[1]), uint8_t(name[2]) };
                if (!GotoRecord(kRecordNew, 1) || AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(text)) != 0
                    || AssignFieldOperand(FieldOperand { 1, 2 }, MakeLong(count++)) != 0)
                    return;
                SaveRecord(1, nullptr, false);
                UnloadRecord(1);
            }
            static TbRect sWindow {};
            sPhases = {
                [] { testsupport::ChildReport("menu", ClickQueryByExample()); },
                [] {
                    if (TbWindow* w = TbWindowGetFront())
                        sWindow = w->bounds;
                    Type(">=2");
                    // The first button at the palette's top, the second 30 pixels below.
                    const int16_t y = int16_t(sWindow.top + (sQuery ? 20 : 50));
                    testsupport::InjectClick(sWindow.left + 30, y);
                },
                [] { ControlKey(SDLK_q); },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("found", SelectedNames());
            if (sSettled.size() == 3 && sSettled[1]) {
                int64_t ink = 0;
                for (int y = sWindow.top + 12; y < sWindow.top + 58; ++y)
                    for (int x = sWindow.left + 14; x < sWindow.left + 60; ++x)
                        ink += Dark(testsupport::PixelAt(sSettled[1], x, y)) ? 1 : 0;
                testsupport::ChildReport("titles", ink);
            }
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_TRUE(run.Bool("menu"));
    ASSERT_EQ(run.Int("steps"), 3);
    EXPECT_GT(run.Int("titles"), 0) << "the buttons' titles are drawn";
    EXPECT_EQ(run.Text("found"), GetParam() ? "r01 r02 " : "r00 r01 r02 ");
}

INSTANTIATE_TEST_SUITE_P(Buttons, UserEnvironmentPaletteTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Query" : "Cancel"; });

using menuclicks::ChooseMenuItem;

// File > Compact Data File: what was saved and not yet written goes to the data file
// at once, with the blocks freed meanwhile.
TEST_F(UserEnvironmentProgramTest, CompactingWritesTheDataFileAtOnce)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01", "r02" }));
            static int32_t flushes = 0;
            sPhases = {
                [] {
                    flushes = CacheFlush().flushCount;
                    testsupport::ChildReport("dirtyBefore", CacheFlush().cacheDirty != 0);
                    testsupport::ChildReport("menu", ChooseMenuItem(1700, 8));
                },
                [] {
                    testsupport::ChildReport("dirtyAfter", CacheFlush().cacheDirty != 0);
                    testsupport::ChildReport("flushed", CacheFlush().flushCount > flushes);
                    testsupport::ChildReport("freedLeft", int64_t(PendingFreedBlocks()));
                    // No form was shown: not the alert of a missing command either.
                    testsupport::ChildReport("form", DialogScript().LastFormName());
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_EQ(run.Text("form"), "");
    EXPECT_TRUE(run.Bool("menu"));
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_TRUE(run.Bool("dirtyBefore"));
    EXPECT_FALSE(run.Bool("dirtyAfter"));
    EXPECT_TRUE(run.Bool("flushed"));
    EXPECT_EQ(run.Int("freedLeft"), 0);

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        testsupport::ChildReport("stored", SelectedNames());
    });
    EXPECT_EQ(next.Text("stored"), "r00 r01 r02 ");
}

// Apply Formula... of the Records menu and Query by Formula... of its Query submenu:
// the formula typed into the editor changes every listed record (the next run reads
// them back) or becomes the list's selection; a cancelled editor changes nothing.
struct FormulaCase {
    const char* name;
    int item, subItem;
    const char* formula; // null: the editor is cancelled
    const char* listed;
    const char* inks;
    const char* stored;
};

class UserEnvironmentFormulaTest : public UserEnvironmentProgramTest,
                                   public ::testing::WithParamInterface<FormulaCase> {};

const FormulaCase* sFormulaCase = nullptr;

TEST_P(UserEnvironmentFormulaTest, TheFormulaCommandsChangeTheRecordsOrTheSelection)
{
    const FormulaCase& c = GetParam();
    sFormulaCase = &c;
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01", "r02" }));
            sPhases = {
                [] {
                    if (sFormulaCase->formula)
                        DialogScript().Push(
                            DialogScriptStep::Form("Calc Editor", { { "vFormula", sFormulaCase->formula } }, "bOK"));
                    else
                        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
                    testsupport::ChildReport("menu", ChooseMenuItem(1800, sFormulaCase->item, sFormulaCase->subItem ? 181 : 0, sFormulaCase->subItem));
                },
                [] { ControlKey(SDLK_q); },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("listed", SelectedNames());
            if (sSettled.size() == 2 && sSettled[1])
                testsupport::ChildReport("inks", InkedLines(sSettled[1], 4));
            testsupport::ChildReport("scriptLeft", int64_t(DialogScript().Pending()));
            testsupport::ChildReport("form", DialogScript().LastFormName());
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_TRUE(run.Bool("menu"));
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_EQ(run.Int("scriptLeft"), 0);
    EXPECT_EQ(run.Text("form"), "Calc Editor");
    EXPECT_EQ(run.Text("listed"), c.listed);
    EXPECT_EQ(run.Text("inks"), c.inks);

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        testsupport::ChildReport("stored", SelectedNames());
    });
    EXPECT_EQ(next.Text("stored"), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UserEnvironmentFormulaTest,
    ::testing::Values(FormulaCase { "Apply", 13, 0, "[T]Name:=[T]Name+\"x\"", "r00x r01x r02x ", "iii-", "r00x r01x r02x " },
                      FormulaCase { "Query", 7, 4, "[T]Name>=\"r01\"", "r01 r02 ", "ii--", "r00 r01 r02 " },
                      FormulaCase { "ApplyCancelled", 13, 0, nullptr, "r00 r01 r02 ", "iii-", "r00 r01 r02 " },
                      FormulaCase { "QueryCancelled", 7, 4, nullptr, "r00 r01 r02 ", "iii-", "r00 r01 r02 " }),
    [](const ::testing::TestParamInfo<FormulaCase>& info) { return std::string(info.param.name); });

// Tools > Execute Method... (Control-R): the list shows the structure's project
// methods by name; the one chosen runs and its record is in the data file the next
// run reads; a cancelled list runs nothing.
class UserEnvironmentMethodListTest : public UserEnvironmentProgramTest,
                                      public ::testing::WithParamInterface<int> {
protected:
    // Each method adds one record named after it.
    void AddMethods()
    {
        std::vector<std::vector<std::vector<uint8_t>>> methods;
        Run(
            [&] {
                for (const char* name : { "m_zed", "m_add" }) {
                    std::vector<std::vector<uint8_t>> lines;
                    for (const std::string& text :
                         { std::string("CREATE RECORD"), "[T]Name := \"" + std::string(name) + "\"", std::string("SAVE RECORD") }) {
                        Handle line = NewTokenLine();
                        TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
                        lines.emplace_back(reinterpret_cast<uint8_t*>(*line), reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                        TbHandleDispose(line);
                    }
                    methods.push_back(lines);
                }
            },
            { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder zed, add;
        MethodCodeBuilder* builders[] = { &zed, &add };
        for (size_t m = 0; m < 2; ++m)
            for (const std::vector<uint8_t>& bytes : methods[m]) {
                Handle line = TbHandleNew(int32_t(bytes.size()));
                std::memcpy(*line, bytes.data(), bytes.size());
                builders[m]->AddLine(line);
            }
        StoreProjectMethods({ { "m_zed", &zed }, { "m_add", &add } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

int sMethodRow = 0;

TEST_P(UserEnvironmentMethodListTest, ExecuteMethodRunsTheChosenMethod)
{
    AddMethods();
    sMethodRow = GetParam();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            sPhases = {
                [] {
                    TbMenu* tools = TbMenuFindById(1703);
                    testsupport::ChildReport("enabled", tools && TbMenuItemIsEnabled(tools, 3));
                    if (sMethodRow > 0)
                        DialogScript().Push(
                            DialogScriptStep::Form("ExecProc", { { "listeProc", std::to_string(sMethodRow) } }, "bex"));
                    else
                        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
                    ControlKey(SDLK_r);
                },
                [] { ControlKey(SDLK_q); },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("form", DialogScript().LastFormName());
            const DialogVariables& shown = DialogScript().LastFormVariables();
            testsupport::ChildReport("rows", shown.count("tProcNames") ? shown.at("tProcNames") : std::string("(none)"));
            testsupport::ChildReport("scriptLeft", int64_t(DialogScript().Pending()));
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_TRUE(run.Bool("enabled"));
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_EQ(run.Int("scriptLeft"), 0);
    EXPECT_EQ(run.Text("form"), "ExecProc");
    EXPECT_EQ(run.Text("rows"), "m_add\rm_zed") << "by name";

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        testsupport::ChildReport("stored", SelectedNames());
    });
    const char* stored[] = { "r00 ", "r00 m_add ", "r00 m_zed " };
    EXPECT_EQ(next.Text("stored"), stored[GetParam()]);
}

// Tools > Execute Method... with New Process checked, twice: the method runs in a
// process of its own named "P_1", then "P_2" (the counter is the program's); the
// records it saved with those names are in the data file the next run reads.
TEST_F(UserEnvironmentProgramTest, ExecuteMethodInANewProcessRunsItInProcessesNamedP1AndP2)
{
    std::vector<std::vector<uint8_t>> lines;
    Run(
        [&] {
            for (const std::string& text : { std::string("CREATE RECORD"),
                                             std::string("PROCESS PROPERTIES(Current process;vName;vState;vTime)"),
                                             std::string("[T]Name := vName"), std::string("SAVE RECORD") }) {
                Handle line = NewTokenLine();
                TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
                lines.emplace_back(reinterpret_cast<uint8_t*>(*line), reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                TbHandleDispose(line);
            }
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    MethodCodeBuilder method;
    for (const std::vector<uint8_t>& bytes : lines) {
        Handle line = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*line, bytes.data(), bytes.size());
        method.AddLine(line);
    }
    StoreProjectMethods({ { "m_proc", &method } });
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();

    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            // What each method process shows as it runs: its own window, titled with its
            // name, where its number places it.
            static std::function<void(const std::string&)> sRun;
            static std::string sWindows;
            sRun = gDatabaseServices.RunProjectMethod;
            gDatabaseServices.RunProjectMethod = [](const std::string& name) {
                const int16_t me = CurrentProcessNumber();
                TbWindow* own = ProcessMainWindow(me);
                const HostRect f = HostDisplayFrameRect();
                const TbRect wanted = MethodProcessWindowRect(
                    me, TbRect { int16_t(f.top), int16_t(f.left), int16_t(f.bottom), int16_t(f.right) });
                sWindows += own ? std::string(reinterpret_cast<const char*>(own->title + 1), own->title[0]) : "none";
                sWindows += own && std::memcmp(&own->bounds, &wanted, sizeof wanted) == 0 ? "@placed " : "@elsewhere ";
                sRun(name);
            };
            auto runInNewProcess = [] {
                DialogScript().Push(
                    DialogScriptStep::Form("ExecProc", { { "listeProc", "1" }, { "cbnewprocess", "1" } }, "bex"));
                testsupport::ChildReport("menu", ChooseMenuItem(1703, 3));
            };
            sPhases = { runInNewProcess, runInNewProcess, [] {
                           // The processes ended: their windows went with them.
                           int left = 0;
                           for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
                               if (w->title[0] >= 2 && w->title[1] == 'P' && w->title[2] == '_')
                                   ++left;
                           testsupport::ChildReport("windowsLeft", int64_t(left));
                           ControlKey(SDLK_q);
                       } };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("form", DialogScript().LastFormName());
            testsupport::ChildReport("next", NextMethodProcessName());
            testsupport::ChildReport("windows", sWindows);
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_TRUE(run.Bool("menu"));
    EXPECT_EQ(run.Text("form"), "ExecProc");
    EXPECT_EQ(run.Text("next"), "P_3") << "two method processes were started";
    EXPECT_EQ(run.Text("windows"), "P_1@placed P_2@placed ");
    EXPECT_EQ(run.Int("windowsLeft"), 0);

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        testsupport::ChildReport("stored", SelectedNames());
    });
    EXPECT_EQ(next.Text("stored"), "r00 P_1 P_2 ");
}

// After the debugger's step into new process, the next method process Tools > Execute
// Method... starts stops at its first line in the debugger window; the one after runs
// without a stop.
TEST_F(UserEnvironmentProgramTest, StepIntoNewProcessStopsTheNextMethodProcessAtItsFirstLine)
{
    ASSERT_NO_FATAL_FAILURE(StoreTwoLineMethod());

    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            RunDebuggerOnHeadlessScreen(true);
            SetDebugWindowShownHook([](ADebugWindow* desc) {
                static int shown = 0;
                const TaskUserBasic* me = TaskUserAt(CurrentProcessNumber());
                const std::string name = me ? std::string(reinterpret_cast<const char*>(me->name + 1), me->name[0]) : "";
                testsupport::ChildReport(("stop" + std::to_string(++shown)).c_str(),
                                         name + " line " + std::to_string(desc->CodeView()->ShownLine()));
                desc->DoCommand(kDebugRun, 0, 0);
            });
            static void (*runInNewProcess)() = [] {
                DialogScript().Push(
                    DialogScriptStep::Form("ExecProc", { { "listeProc", "1" }, { "cbnewprocess", "1" } }, "bex"));
                ChooseMenuItem(1703, 3);
            };
            sPhases = { [] {
                           SetTraceNextProcess(true);
                           runInNewProcess();
                       },
                        [] { runInNewProcess(); },
                        [] {
                            testsupport::ChildReport("flagAfter", TraceNextProcessRequested());
                            ControlKey(SDLK_q);
                        } };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_EQ(run.Text("stop1"), "P_1 line 1");
    EXPECT_EQ(run.Text("stop2"), "") << "only the next process is traced";
    EXPECT_FALSE(run.Bool("flagAfter"));
}

// Tools > Execute Method... with the debugger there: "bDebug" is offered, and its run
// stops at the method's first line in the debugger window, in the environment's own
// process or in the new "P_" process; "bex" runs without a stop.
TEST_F(UserEnvironmentProgramTest, TheExecuteMethodDebugButtonStopsAtTheMethodsFirstLine)
{
    ASSERT_NO_FATAL_FAILURE(StoreTwoLineMethod());

    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            RunDebuggerOnHeadlessScreen(true);
            static int shown = 0;
            SetDebugWindowShownHook([](ADebugWindow* desc) {
                const TaskUserBasic* me = TaskUserAt(CurrentProcessNumber());
                const std::string name = me ? std::string(reinterpret_cast<const char*>(me->name + 1), me->name[0]) : "";
                testsupport::ChildReport(("stop" + std::to_string(++shown)).c_str(),
                                         name + " line " + std::to_string(desc->CodeView()->ShownLine()));
                desc->DoCommand(kDebugRun, 0, 0);
            });
            static void (*choose)(const char*, const char*) = [](const char* newProcess, const char* button) {
                DialogScript().Push(
                    DialogScriptStep::Form("ExecProc", { { "listeProc", "1" }, { "cbnewprocess", newProcess } }, button));
                ChooseMenuItem(1703, 3);
            };
            sPhases = { [] {
                           choose("0", "bDebug");
                       },
                        [] {
                            const DialogVariables& shown = DialogScript().LastFormVariables();
                            const auto offered = shown.find("bDebug.enabled");
                            testsupport::ChildReport("offered", offered != shown.end() ? offered->second : "");
                            choose("1", "bDebug");
                        },
                        [] { choose("0", "bex"); },
                        [] {
                            testsupport::ChildReport("stops", int64_t(shown));
                            ControlKey(SDLK_q);
                        } };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_EQ(run.Text("offered"), "1");
    EXPECT_EQ(run.Text("stop1"), "Main Process line 1") << "the environment's own process";
    EXPECT_EQ(run.Text("stop2"), "P_1 line 1");
    EXPECT_EQ(run.Int("stops"), 2) << "the plain run stops nowhere";
}

// Records > Tables and Forms...: the chooser shows the table's forms; the input form's
// line made the second form reference there (its picture shown), the list shows the
// records through it once the chooser has closed.
TEST_F(UserEnvironmentProgramTest, TheTableAndFormChooserChangesTheFormTheListShows)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            sPhases = { [] {
                           VUserModeFormContext* list = CurrentUserModeContext();
                           testsupport::ChildReport("before", int64_t(list ? list->formNumber_ : -1));
                           DialogScript().Push(DialogScriptStep::Form("ChooseTableForm", { { "lfield", "2" } }, "coutput"));
                           DialogScript().Push(DialogScriptStep::Form("ChooseTableForm", { { "lfield", "2" } }, "bChoose"));
                           testsupport::ChildReport("menu", ChooseMenuItem(1800, 15));
                       },
                        [] {
                            VUserModeFormContext* list = CurrentUserModeContext();
                            testsupport::ChildReport("after", int64_t(list ? list->formNumber_ : -1));
                            testsupport::ChildReport("form", DialogScript().LastFormName());
                            testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                            const DialogVariables& shown = DialogScript().LastFormVariables();
                            const auto picture = shown.find(std::string("preview") + kFormPictureSuffix);
                            testsupport::ChildReport("preview", int64_t(picture == shown.end() ? 0 : picture->second.size()));
                            ControlKey(SDLK_q);
                        } };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_EQ(run.Int("before"), 2) << "the list's own form first";
    EXPECT_TRUE(run.Bool("menu"));
    EXPECT_EQ(run.Text("form"), "ChooseTableForm");
    EXPECT_EQ(run.Int("pending"), 0);
    EXPECT_EQ(run.Int("after"), 1) << "the list shows the form chosen in the chooser";
    EXPECT_GT(run.Int("preview"), 0) << "the selected form's picture";
}

// The table and form chooser played with the mouse on the headless screen: the tables
// come collapsed; a double click on the table's line opens it, a click on its input
// form's line below selects that form; its boxes make it the second reference, then
// the first too (the marks at the right follow), and Open chooses the table.
int sTableChooserRound = 0;
std::vector<std::string> sTableChooserSeen;

TEST_F(UserEnvironmentProgramTest, TheTableAndFormChooserOpensATablesFormsUnderItsLine)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            dialogrounds::gMouse = &mouse;
            sTableChooserRound = 0;
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
                if (!w)
                    return window;
                const int round = ++sTableChooserRound;
                // The chooser's list as the last round left it.
                const std::string reference = dialogrounds::DialogText(request.dialog, "lfield");
                ListContext* list = ListOfReference(int32_t(std::atol(reference.c_str())));
                std::string seen = "round " + std::to_string(round) + ":";
                if (list) {
                    UpdateListIfNeeded(list);
                    for (int16_t line = 1; line <= list->lineCount; ++line) {
                        ListItemHandle item = ItemAtLine(list, line);
                        Str255 text = {};
                        GetListItemText(item, text);
                        seen += " " + std::string(reinterpret_cast<const char*>(text + 1), text[0]);
                        if ((**item).annotation < -1)
                            seen += "(" + std::string(1, char(-(**item).annotation)) + ")";
                        if (line == list->selectedLine)
                            seen += "*";
                    }
                }
                sTableChooserSeen.push_back(seen);
                testsupport::ChildReport("round" + std::to_string(round), seen);
                formtest::ScriptedMouse& m = *dialogrounds::gMouse;
                const TbRect r = dialogrounds::ObjectOnScreen(request.dialog, w, "lfield");
                // Lines of at least 16 pixels from the top of the list.
                const int16_t h = int16_t(r.left + 70), line1 = int16_t(r.top + 10), line2 = int16_t(r.top + 28);
                const int32_t apart = int32_t(TbDoubleClickTime()) + 30;
                if (round == 1) {
                    m.AdvanceTicks(apart);
                    m.DoubleClick(h, line1);
                    m.Click(h, line2, 0, apart);
                } else if (round == 2) {
                    m.AdvanceTicks(apart);
                    dialogrounds::ClickObject(request.dialog, w, "coutput");
                } else if (round == 3) {
                    m.AdvanceTicks(apart);
                    dialogrounds::ClickObject(request.dialog, w, "cinput");
                } else if (round == 4) {
                    m.AdvanceTicks(apart);
                    dialogrounds::ClickObject(request.dialog, w, "bChoose");
                } else {
                    dialogrounds::ClickObject(request.dialog, w, "bCancel");
                }
                return window;
            });
            testsupport::ChildReport("chosen", ChooseTableAndForms(true));
            SetDialogWindowMaker(nullptr);
            RunFormDialogsOnHeadlessScreen(false);
            dialogrounds::gMouse = nullptr;
            std::string seen;
            for (const std::string& s : sTableChooserSeen)
                seen += s + "\n";
            testsupport::ChildReport("seen", seen);
            testsupport::ChildReport("input", int64_t(TableInputForm(1).GetIndex()));
            testsupport::ChildReport("output", int64_t(TableOutputForm(1).GetIndex()));
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("seen"), "round 1: T\n"
                                "round 2: T Input* Output\n"
                                "round 3: T Input(I)* Output\n"
                                "round 4: T Input(B)* Output\n");
    EXPECT_TRUE(run.Bool("chosen"));
    EXPECT_EQ(run.Int("input"), 1);
    EXPECT_EQ(run.Int("output"), 1) << "the boxes made the clicked form both references";
}

INSTANTIATE_TEST_SUITE_P(Rows, UserEnvironmentMethodListTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Cancelled") : "Row" + std::to_string(info.param);
                         });

// An application event that names a method: it runs when a process of the program
// posted it for a method there is, in a new process for 'EXEN' and 'EXDN' and in the
// environment's own for 'EXND' and 'EXEM'; an unknown name is told, a ticket the
// program did not give runs nothing, and 'EXEM' without a name still opens the list.
// The design environment's loop (a designer who never went to the user environment)
// runs them the same way.
struct NamedMethodCase {
    const char* name;
    uint32_t code;
    const char* method;  // null: no name (see forged)
    bool forged;         // a value the program never gave
    bool design;         // served by the design environment's loop
    const char* asked;
    const char* stored;
    const char* next;    // the name the next method process would take
};

const NamedMethodCase kNamedMethodCases[] = {
    { "ExenRunsInANewProcess", 0x4558454E /* EXEN */, "m_add", false, false, "", "r00 m_add ", "P_2" },
    { "ExdnRunsInANewProcess", 0x4558444E /* EXDN */, "m_zed", false, false, "", "r00 m_zed ", "P_2" },
    { "ExndRunsInTheEnvironment", 0x45584E44 /* EXND */, "m_add", false, false, "", "r00 m_add ", "P_1" },
    { "ExemWithANameRunsInTheEnvironment", 0x4558454D /* EXEM */, "m_zed", false, false, "", "r00 m_zed ", "P_1" },
    { "UnknownName", 0x4558454D /* EXEM */, "m_none", false, false,
      "attention:The method \"m_none\" does not exist.|", "r00 ", "P_1" },
    { "Forged", 0x4558454E /* EXEN */, nullptr, true, false, "", "r00 ", "P_1" },
    { "PlainExem", 0x4558454D /* EXEM */, nullptr, false, false, "ExecProc:|", "r00 ", "P_1" },
    { "DesignLoopRunsTheNamedMethod", 0x45584E44 /* EXND */, "m_add", false, true, "", "r00 m_add ", "P_1" },
    { "DesignLoopRefusesAForgedTicket", 0x45584E44 /* EXND */, nullptr, true, true, "", "r00 ", "P_1" },
};

class UserEnvironmentNamedMethodTest : public UserEnvironmentMethodListTest {};
const NamedMethodCase* sNamed = nullptr;

void PostNamedCase(int16_t process)
{
    if (sNamed->method)
        PostNamedMethodEvent(process, sNamed->code, sNamed->method);
    else if (sNamed->forged)
        PostApplicationEvent(process, sNamed->code, 0x00770077);
    else {
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        PostApplicationEvent(process, sNamed->code, 0);
    }
}

TEST_P(UserEnvironmentNamedMethodTest, AnEventNamingAMethodRunsItOnlyFromInside)
{
    AddMethods();
    {
        const NamedMethodCase& c = kNamedMethodCases[GetParam()];
        sNamed = &c;
        testsupport::ChildOutcome run = RunInNewProcess(
            [] {
                static ReportingDialogs spy;
                DialogProviderInstall(&spy);
                ASSERT_TRUE(listroad::SaveNames({ "r00" }));
                if (sNamed->design) {
                    // The design bar's loop takes the application events it is sent.
                    InstallMenuBar(2);
                    PostNamedCase(CurrentProcessNumber());
                    // The events before it (the tool bar's) are served as the loop would.
                    bool served = false;
                    for (int round = 0; round < 100 && !served; ++round) {
                        TbEventRecord event {};
                        if (NextProcessEvent(0xFFFF, &event, 1) != 257 || event.what != kEventApplication)
                            continue;
                        served = event.message == sNamed->code;
                        ServeApplicationEvent(event);
                    }
                    testsupport::ChildReport("steps", int64_t(served ? 2 : 0));
                } else {
                    sPhases = {
                        [] { PostNamedCase(Sched().shownMenuBarProcess); },
                        [] { ControlKey(SDLK_q); },
                    };
                    RunEnvironmentThroughPhases();
                }
                testsupport::ChildReport("next", NextMethodProcessName());
            },
            ProgramLayers());
        ASSERT_EQ(run.Int("steps"), 2) << c.name;
        std::string asked;
        for (const std::string& form : run.All("asked"))
            asked += form + "|";
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(run.Text("next"), c.next) << c.name;
        testsupport::ChildOutcome next = RunInNewProcess([] {
            SelectAllRecords(1);
            testsupport::ChildReport("stored", SelectedNames());
        });
        EXPECT_EQ(next.Text("stored"), c.stored) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Events, UserEnvironmentNamedMethodTest, ::testing::Range(0, int(std::size(kNamedMethodCases))),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kNamedMethodCases[info.param].name); });

// File > New > Data File... and File > Open > Data File... chosen in the menu bar: the
// file chosen becomes the structure's data file and the program opens the database
// again on it (a new one empty, an existing one with its records), and the next run
// opens it too. A new file over one that exists, or a file that is no data file, is
// refused with an alert and the session goes on with its data.
struct DataFileCase {
    const char* name;
    int16_t submenu;        // 171 New, 172 Open
    const char* chosen;     // in the database's folder
    const char* alert;      // "" none
    const char* reopened;   // the data file of the second pass, "" for none
    const char* stored;     // the names the next run finds
};

const DataFileCase kDataFileCases[] = {
    { "NewDataFile", 171, "Other", "", "Other.7QD", "" },
    { "OpenDataFile", 172, "Kept.7QD", "", "Kept.7QD", "k00 k01 " },
    { "NewOverAnExistingFile", 171, "Kept.7QD", "attention:\"Kept.7QD\" exists already. A new data file needs a name of its own.|", "", "r00 " },
    { "OpenAFileThatIsNoDataFile", 172, "Base.7QR", "attention:\"Base.7QR\" is not a data file.|", "", "r00 " },
};

class UserEnvironmentDataFileTest : public UserEnvironmentProgramTest,
                                    public ::testing::WithParamInterface<DataFileCase> {};

const DataFileCase* sDataFile = nullptr;
std::string sDataFolder;

std::string OpenDataFileName()
{
    const OpenDataFile7& file = TheDataFile();
    return file.open && !file.segments.empty() ? std::filesystem::path(file.segments[0].path).filename().string()
                                               : std::string();
}

TEST_P(UserEnvironmentDataFileTest, TheChosenDataFileIsOpenedNowAndInTheNextRun)
{
    sDataFile = &GetParam();
    sDataFolder = home.path().string();
    // A second data file of the same structure holding its own records.
    {
        testsupport::ChildOutcome made = RunInNewProcess([] { ASSERT_TRUE(listroad::SaveNames({ "k00", "k01" })); });
        ASSERT_TRUE(made.Bool("ran"));
        std::filesystem::rename(home.path() / "Base.7QD", home.path() / "Kept.7QD");
    }
    {
        // The structure names no data file now: the one beside it is made anew.
        testsupport::ChildOutcome first = RunInNewProcess([] { ASSERT_TRUE(listroad::SaveNames({ "r00" })); });
        ASSERT_TRUE(first.Bool("ran"));
    }
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            if (AppFlags().passes > 1) {
                testsupport::ChildReport("reopened", OpenDataFileName());
                SelectAllRecords(1);
                testsupport::ChildReport("records", SelectedNames());
                return;
            }
            sPhases = {
                [] {
                    const std::string path = sDataFolder + "/" + sDataFile->chosen;
                    DialogScript().Push(sDataFile->submenu == 171 ? DialogScriptStep::Save(path)
                                                                   : DialogScriptStep::Open({ path }));
                    testsupport::ChildReport("menu", ChooseMenuItem(1700, sDataFile->submenu == 171 ? 1 : 2,
                                                                    sDataFile->submenu, 2));
                },
                [] { ControlKey(SDLK_q); },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("kept", OpenDataFileName());
        },
        ProgramLayers());
    const DataFileCase& c = GetParam();
    EXPECT_TRUE(run.Bool("menu"));
    std::string asked;
    for (const std::string& form : run.All("asked"))
        asked += form + "|";
    EXPECT_EQ(asked, c.alert);
    EXPECT_EQ(run.Text("reopened"), c.reopened);
    if (c.reopened[0] == 0)
        EXPECT_EQ(run.Text("kept"), "Base.7QD") << "a refusal keeps the session on its data";
    else
        EXPECT_EQ(run.Text("records"), c.stored) << "the data the second pass opened";
    testsupport::ChildOutcome next = RunInNewProcess([] {
        testsupport::ChildReport("data", OpenDataFileName());
        SelectAllRecords(1);
        testsupport::ChildReport("stored", SelectedNames());
    });
    EXPECT_EQ(next.Text("data"), c.reopened[0] ? c.reopened : "Base.7QD") << "the next run";
    EXPECT_EQ(next.Text("stored"), c.stored);
    EXPECT_TRUE(std::filesystem::exists(home.path() / "Kept.7QD")) << "no data file is replaced";
}

INSTANTIATE_TEST_SUITE_P(Roads, UserEnvironmentDataFileTest, ::testing::ValuesIn(kDataFileCases),
                         [](const ::testing::TestParamInfo<DataFileCase>& info) { return std::string(info.param.name); });

// Design > Methods: a method clicked in the chooser's list is named in its name field,
// and Open opens that method's editor.
class MethodChooserProgramTest : public UserEnvironmentMethodListTest {};

int sChooserRound = 0;
std::string sChooserName;

TEST_F(MethodChooserProgramTest, AMethodClickedInTheListIsTheOneOpened)
{
    AddMethods();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            dialogrounds::gMouse = &mouse;
            sChooserRound = 0;
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
                if (!w)
                    return window;
                if (sChooserRound++ == 0) {
                    const TbRect list = dialogrounds::ObjectOnScreen(request.dialog, w, "lMethods");
                    dialogrounds::gMouse->Click(int16_t(list.left + 40), int16_t(list.top + 10 + 20), 0, 30); // row 2
                } else {
                    sChooserName = dialogrounds::DialogText(request.dialog, "vName");
                    dialogrounds::ClickObject(request.dialog, w, sChooserRound > 2 ? "bCancel" : "bOK");
                }
                return window;
            });
            ChooseMethodToEdit();
            testsupport::ChildReport("named", sChooserName);
            Str255 title = {};
            if (MethodEditor* e = FrontMethodEditor())
                TbWindowGetTitle(e->GetToolboxWindow(), title);
            testsupport::ChildReport("opened", std::string(reinterpret_cast<const char*>(title + 1), title[0]));
            CloseAllMethodEditors();
            SetDialogWindowMaker(nullptr);
            RunFormDialogsOnHeadlessScreen(false);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    const std::string named = run.Text("named");
    EXPECT_TRUE(named == "m_add" || named == "m_zed") << named;
    EXPECT_NE(run.Text("opened").find(named), std::string::npos) << run.Text("opened");
}

// The execute-method dialog opens where the user left it: the place of its window is
// kept for the user in the structure when it closes (Cancel too), and the next run
// opens it there; without a place kept the form places itself, and that place is kept.
class ExecuteMethodPlaceProgramTest : public UserEnvironmentMethodListTest {};

TEST_F(ExecuteMethodPlaceProgramTest, TheDialogOpensWhereTheUserLeftIt)
{
    AddMethods();
    struct Case {
        const char* name;
        bool stored;
    };
    for (const Case& c : { Case { "nothing kept", false }, Case { "a place kept", true } }) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            RunInNewProcess([] { WriteUserRect("rex1"_os, TbRect { 140, 150, 440, 470 }); }, ProgramLayers());
        testsupport::ChildOutcome run = RunInNewProcess(
            [] {
                RunFormDialogsOnHeadlessScreen(true);
                formtest::ScriptedMouse mouse({});
                dialogrounds::gMouse = &mouse;
                SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                    VFormWindow* window = MakeStandardDialogWindow(request);
                    if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr) {
                        testsupport::ChildReport("opened", std::to_string(w->bounds.top) + " " +
                                                               std::to_string(w->bounds.left));
                        dialogrounds::ClickObject(request.dialog, w, "bCancel");
                    }
                    return window;
                });
                testsupport::ChildReport("executed", ShowExecuteMethodDialog());
                SetDialogWindowMaker(nullptr);
                RunFormDialogsOnHeadlessScreen(false);
            },
            ProgramLayers());
        EXPECT_FALSE(run.Bool("executed")) << "Cancel runs nothing";
        ASSERT_TRUE(run.Has("opened")) << "the form opened on the screen";
        if (c.stored) {
            EXPECT_EQ(run.Text("opened"), "140 150");
        }
        testsupport::ChildOutcome next = RunInNewProcess(
            [] {
                TbRect kept {};
                testsupport::ChildReport("kept", ReadStoredUserRect("rex1"_os, &kept)
                                                     ? std::to_string(kept.top) + " " + std::to_string(kept.left)
                                                     : std::string("none"));
            },
            ProgramLayers());
        EXPECT_EQ(next.Text("kept"), run.Text("opened")) << "the place it was left at, read by the next run";
    }
}

// Records > Help Tips opens the Tool Box on its help tips page (the dialog shown is
// that page's form); once it is closed the environment's own bar is the one shown and
// the records are as they were.
TEST_F(UserEnvironmentProgramTest, HelpTipsOpensTheToolBoxOnItsHelpTipsPage)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            sPhases = {
                [] {
                    TbMenu* menu = TbMenuFindById(1800);
                    testsupport::ChildReport("enabled", menu && TbMenuItemIsEnabled(menu, 11));
                    testsupport::ChildReport("menu", ChooseMenuItem(1800, 11));
                },
                [] {
                    testsupport::ChildReport("page", int64_t(LastToolboxPage()));
                    testsupport::ChildReport("form", DialogScript().LastFormName());
                    testsupport::ChildReport("closed", CurrentToolboxWindow() == nullptr);
                    testsupport::ChildReport("runtimeBar", TbMenuFindById(1800) != nullptr && TbMenuFindById(1500) == nullptr);
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("listed", SelectedNames());
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("enabled"));
    EXPECT_TRUE(run.Bool("menu"));
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_EQ(run.Int("page"), 5);
    EXPECT_EQ(run.Text("form"), "BAT_Dialog_5");
    EXPECT_TRUE(run.Bool("closed"));
    EXPECT_TRUE(run.Bool("runtimeBar"));
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_EQ(run.Text("listed"), "r00 r01 ");
}

// Edit > Show Progress while a long operation's progress waits to be shown (a deferred
// window): the operation's next update shows its window; nothing is told (the wait's
// end itself is ProgressWindowsTest's, on a clock of its own).
TEST_F(UserEnvironmentProgramTest, ShowProgressShowsTheWaitingProgressWindow)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            static const uint8_t kTitle[] = { 4, 'L', 'o', 'n', 'g' };
            sPhases = {
                [] {
                    OpenProgress(kTitle, 0, kProgressDeferred, 1);
                    testsupport::ChildReport("waiting", CurrentProgressWindow() && !CurrentProgressWindow()->window);
                    testsupport::ChildReport("menu", ChooseMenuItem(1701, 10));
                },
                [] {
                    UpdateProgress(1, 10, false);
                    TbWindow* w = CurrentProgressWindow() ? CurrentProgressWindow()->window : nullptr;
                    testsupport::ChildReport("shown", w && w->visible);
                    CloseProgress();
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_TRUE(run.Bool("waiting"));
    EXPECT_TRUE(run.Bool("menu"));
    EXPECT_TRUE(run.Bool("shown"));
    EXPECT_EQ(run.Text("alert"), "");
}

// Tools > Runtime Explorer of the runtime bar, over a structure with a break point in
// one of its methods: the explorer opens on its watch page, a second choice brings the
// same window forward, a click on the "Break Points" title shows the break list with
// the break point's row (its red dot on the screen). Its page is kept for the next run.
class RuntimeExplorerProgramTest : public UserEnvironmentMethodListTest {
protected:
    static void ReportBreakPage();
    void CheckRun(testsupport::ChildOutcome& run);
};

struct NamedSource : ACodeSource {
    ACodeDesc* CopyCodeDesc() override
    {
        const uint8_t name[] = { 5, 'm', '_', 'a', 'd', 'd' };
        return new AProcDesc(name);
    }
};

int CountWindowsTitled(const char* title)
{
    int count = 0;
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next) {
        Str255 t = {};
        TbWindowGetTitle(w, t);
        count += std::string(reinterpret_cast<const char*>(t + 1), t[0]) == title ? 1 : 0;
    }
    return count;
}

TEST_F(RuntimeExplorerProgramTest, TheExplorerShowsTheBreakPointsOnItsBreakPage)
{
    AddMethods();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            sPhases = {
                [] {
                    NamedSource source;
                    testsupport::ChildReport("break", TheBreakManager() && TheBreakManager()->AddBreak(source, 2, true) > 0);
                    TbMenu* tools = TbMenuFindById(1703);
                    testsupport::ChildReport("enabled", tools && TbMenuItemIsEnabled(tools, 4));
                    testsupport::ChildReport("menu", ChooseMenuItem(1703, 4));
                },
                [] {
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    testsupport::ChildReport("opened", explorer != nullptr && explorer->Window() != nullptr);
                    if (!explorer || !explorer->Window())
                        return;
                    testsupport::ChildReport("firstPage", int64_t(explorer->Page()));
                    const TbRect r = explorer->Window()->bounds;
                    testsupport::ChildReport("rect", std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                                                         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
                    testsupport::ChildReport("form", explorer->FormName());
                    testsupport::ChildReport("toolBar", int64_t(ToolBar7Q::GetHeight()));
                    ChooseMenuItem(1703, 4);
                },
                [] {
                    testsupport::ChildReport("windows", int64_t(CountWindowsTitled("Runtime Explorer")));
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    if (!explorer || !explorer->Window())
                        return;
                    const TbRect tab = TbRect { 3, int16_t(4 + 2 * 104), int16_t(kExplorerTabHeight - 1), int16_t(4 + 2 * 104 + 100) };
                    const TbRect w = explorer->Window()->bounds;
                    testsupport::InjectClick(w.left + tab.left + 20, w.top + tab.top + 8);
                },
                [] {
                    ReportBreakPage();
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    CheckRun(run);
}

void RuntimeExplorerProgramTest::ReportBreakPage()
{
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    if (!explorer || !explorer->BreakList())
                        return;
                    testsupport::ChildReport("page", int64_t(explorer->Page()));
                    auto* tree = dynamic_cast<ATreeView_Mac*>(explorer->BreakList()->ListObject());
                    const int32_t row = tree ? tree->GetRelatedItem(-1, kTreeFirstRoot) : -1;
                    testsupport::ChildReport("rowFound", row != -1);
                    TbRect rowRect {}, label {};
                    if (row == -1 || !tree->RowRect(row, &rowRect) || !tree->LabelRect(row, &label))
                        return;
                    uint8_t text[256] = {};
                    TreeItemDesc d;
                    d.label = text;
                    tree->GetItem(row, &d);
                    testsupport::ChildReport("row", std::string(reinterpret_cast<char*>(text), size_t(d.labelLength)));
                    // The icon's red dot 12 pixels left of the label, on the screen as it settled.
                    const TbRect w = explorer->Window()->bounds;
                    const uint32_t c =
                        testsupport::PixelAt(sSettled.back(), w.left + label.left - 12, w.top + rowRect.top + 8) & 0xFFFFFF;
                    testsupport::ChildReport("dot", (c >> 16) > 150 && ((c >> 8) & 0xFF) < 120 && (c & 0xFF) < 120);
}

void RuntimeExplorerProgramTest::CheckRun(testsupport::ChildOutcome& run)
{
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_TRUE(run.Bool("break"));
    EXPECT_TRUE(run.Bool("enabled"));
    EXPECT_TRUE(run.Bool("menu"));
    ASSERT_EQ(run.Int("steps"), 4);
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_EQ(run.Text("form"), "RuntimeInfos");
    EXPECT_EQ(run.Int("firstPage"), 1);
    // The place without a saved one, its title bar below the menu bar and the tool bar.
    const int64_t top = std::max<int64_t>(80, kTbMenuBarHeight + run.Int("toolBar") + kTbTitleBarHeight);
    EXPECT_EQ(run.Text("rect"), "20," + std::to_string(top) + " 580x340");
    EXPECT_EQ(run.Int("windows"), 1) << "the second choice made no second window";
    EXPECT_EQ(run.Int("page"), 3);
    EXPECT_TRUE(run.Bool("rowFound"));
    EXPECT_EQ(run.Text("row"), "m_add, line 2");
    EXPECT_TRUE(run.Bool("dot"));

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            TRDialBreakList explorer;
            testsupport::ChildReport("page", int64_t(explorer.Page()));
            testsupport::ChildReport("left", int64_t(explorer.Rect().left));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("page"), 3) << "the page it showed when the program ended";
    EXPECT_EQ(next.Int("left"), 20);
}

// The design bar's Tools > Runtime Explorer opens the same window; closing it with its
// close box takes it away, and it opens again after.
TEST_F(RuntimeExplorerProgramTest, TheDesignBarOpensAndTheCloseBoxCloses)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            RunMenuCommand(kDesignRuntimeExplorerCommand);
            RunMenuCommand(kDesignRuntimeExplorerCommand);
            testsupport::ChildReport("opened", TheRuntimeExplorer() != nullptr);
            testsupport::ChildReport("windows", int64_t(CountWindowsTitled("Runtime Explorer")));
            TbWindow* w = TheRuntimeExplorer() ? TheRuntimeExplorer()->Window() : nullptr;
            if (!w)
                return;
            // A press in the close box, then any next event carries the close out.
            TbWindow* at = nullptr;
            TbPoint box {};
            for (int16_t h = w->bounds.left; h < w->bounds.right && !at; ++h)
                for (int16_t v = int16_t(w->bounds.top - kTbTitleBarHeight); v < w->bounds.top; ++v)
                    if (TbWindowFindAtPoint(TbPoint { v, h }, &at) == kTbInGoAway && at == w) {
                        box = TbPoint { v, h };
                        break;
                    } else {
                        at = nullptr;
                    }
            testsupport::ChildReport("box", at != nullptr);
            TbEventRecord press {};
            press.what = kEventMouseDown;
            press.where = box;
            ServeApplicationEvent(press);
            TbEventRecord idle {};
            idle.what = kEventUpdate;
            ServeApplicationEvent(idle);
            testsupport::ChildReport("closed", TheRuntimeExplorer() == nullptr);
            testsupport::ChildReport("windowsAfter", int64_t(CountWindowsTitled("Runtime Explorer")));
            RunMenuCommand(kDesignRuntimeExplorerCommand);
            testsupport::ChildReport("again", TheRuntimeExplorer() != nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_TRUE(run.Bool("opened"));
    EXPECT_EQ(run.Int("windows"), 1);
    ASSERT_TRUE(run.Bool("box"));
    EXPECT_TRUE(run.Bool("closed"));
    EXPECT_EQ(run.Int("windowsAfter"), 0);
    EXPECT_TRUE(run.Bool("again"));
}

// A process of the test's own: it waits on a flag until it is told to stop.
int16_t gCounterFlag = 1;
void CounterProcess()
{
    for (;;) {
        const taskuser* me = CurrentTaskUser();
        if ((me && me->abortRequested) || CurrentLanguageProcess().abortRequested)
            return;
        gCounterFlag = 1;
        WaitOnFlag(&gCounterFlag);
        YieldProcess();
    }
}

// Pixels of the window-local rectangle on the screen: how many differ from the
// window's background, and how many are dark (text and frames in black).
struct Ink {
    int marked = 0;
    int dark = 0;
};
Ink InkIn(cairo_surface_t* screen, const TbRect& window, const TbRect& r)
{
    Ink ink;
    const uint32_t background = testsupport::PixelAt(screen, window.left + 2, window.top + 296) & 0xFFFFFF;
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
        for (int x = r.left + 1; x < r.right - 1; ++x) {
            const uint32_t c = testsupport::PixelAt(screen, window.left + x, window.top + y) & 0xFFFFFF;
            ink.marked += c != background ? 1 : 0;
            ink.dark += ((c >> 16) + ((c >> 8) & 0xFF) + (c & 0xFF)) < 3 * 80 ? 1 : 0;
        }
    return ink;
}

void ClickInWindow(const TbRect& r)
{
    const TbRect w = TheRuntimeExplorer()->Window()->bounds;
    testsupport::InjectClick(w.left + (r.left + r.right) / 2, w.top + (r.top + r.bottom) / 2);
}

void ReportButtonInk(const char* key, const char* button)
{
    TRDialBreakList* explorer = TheRuntimeExplorer();
    const ExplorerFormObject* o = explorer ? explorer->FormObject(button) : nullptr;
    if (!o || !sSettled.back())
        return;
    const Ink ink = InkIn(sSettled.back(), explorer->Window()->bounds, o->rect);
    testsupport::ChildReport(std::string(key) + "Marked", int64_t(ink.marked));
    testsupport::ChildReport(std::string(key) + "Dark", int64_t(ink.dark));
}

int16_t gCounter = 0;
int16_t gSecond = 0;

// The explorer's processes page from the runtime bar: the form's buttons and pop-up are
// on the screen, the process list names the test's own process with its state, a
// click selects its row, Pause pauses it and Abort ends it (its row stays, as ended);
// the disclosure triangle opens a row's oscilloscope.
TEST_F(RuntimeExplorerProgramTest, TheProcessesPageListsTheProcessesAndItsButtonsAct)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            sPhases = {
                [] {
                    gCounter = LaunchProcess(CounterProcess, 1, 65536, reinterpret_cast<const uint8_t*>("\x07" "Counter"),
                                             false, kProcessTypeDefault);
                    testsupport::ChildReport("counter", int64_t(gCounter));
                    ChooseMenuItem(1703, 4);
                },
                [] {
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    testsupport::ChildReport("opened", explorer != nullptr && explorer->Window() != nullptr);
                    if (!explorer || !explorer->Window())
                        return;
                    const ExplorerFormObject* popup = explorer->FormObject("ar_ProcessName");
                    testsupport::ChildReport("popupItems", explorer->GetText("ar_ProcessName.items"));
                    if (popup && sSettled.back())
                        testsupport::ChildReport("popupDark",
                                                 int64_t(InkIn(sSettled.back(), explorer->Window()->bounds, popup->rect).dark));
                    const ExplorerFormObject* pause = explorer->FormObject("bPause");
                    testsupport::ChildReport("pauseOnWatchPage", pause && pause->view && pause->view->IsVisible());
                    // A new refresh rate typed into its field (Return gives it).
                    if (const ExplorerFormObject* rate = explorer->FormObject("vRefreshRate")) {
                        ClickInWindow(rate->rect);
                        Key(SDLK_END);
                        Key(SDLK_BACKSPACE);
                        Key(SDLK_BACKSPACE);
                        Key(SDLK_x, "x");
                        Key(SDLK_5, "5");
                        Key(SDLK_RETURN);
                    }
                    // The pop-up's second item shows the test's process in the watch pane.
                    TbMenuPopUpScriptItem(2);
                    if (popup)
                        ClickInWindow(popup->rect);
                    const TbRect tab { 3, int16_t(4 + 104), int16_t(kExplorerTabHeight - 1), int16_t(4 + 104 + 100) };
                    ClickInWindow(tab);
                },
                [] {
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    TRPlugIn* pane = explorer ? explorer->ProcessPane() : nullptr;
                    testsupport::ChildReport("page", int64_t(explorer ? explorer->Page() : 0));
                    testsupport::ChildReport("shown", int64_t(explorer ? explorer->ShownProcess() : 0));
                    testsupport::ChildReport("refresh", int64_t(explorer ? explorer->RefreshRate() : 0));
                    testsupport::ChildReport("pane", pane != nullptr);
                    if (!pane || gCounter <= 0)
                        return;
                    testsupport::ChildReport("rows", pane->ProcessRows() >= gCounter);
                    testsupport::ChildReport("label", pane->RowLabel(gCounter));
                    testsupport::ChildReport("state", pane->RowStateText(gCounter));
                    testsupport::ChildReport("firstLabel", pane->RowLabel(1));
                    ReportButtonInk("pauseDisabled", "bPause");
                    const TbRect row = pane->ProcessRowRect(gCounter);
                    const TbRect label { row.top, int16_t(row.left + kProcessFirstColumn), row.bottom, int16_t(row.left + 200) };
                    testsupport::ChildReport("rowDark", int64_t(InkIn(sSettled.back(), explorer->Window()->bounds, label).dark));
                    ClickInWindow(label);
                },
                [] {
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    TRPlugIn* pane = explorer ? explorer->ProcessPane() : nullptr;
                    if (!pane)
                        return;
                    testsupport::ChildReport("selected", int64_t(pane->GetSelectedProcess()));
                    testsupport::ChildReport("pauseEnabled", explorer->IsEnabled("bPause"));
                    ReportButtonInk("pauseEnabled", "bPause");
                    // The slowest speed on the thermometer, taken by Speed.
                    if (const ExplorerFormObject* o = explorer->FormObject("thSpeed"))
                        ClickInWindow(TbRect { o->rect.top, o->rect.left, o->rect.bottom, int16_t(o->rect.left + 8) });
                    if (const ExplorerFormObject* o = explorer->FormObject("bSpeed"))
                        ClickInWindow(o->rect);
                },
                [] {
                    // A button tracks the mouse where it is now: one button a step.
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    if (!explorer || !explorer->ProcessPane())
                        return;
                    testsupport::ChildReport("interval", int64_t(explorer->ProcessPane()->IntervalSeconds()));
                    if (const ExplorerFormObject* o = explorer->FormObject("bPause"))
                        ClickInWindow(o->rect);
                },
                [] {
                    testsupport::ChildReport("paused", int64_t(ProcessState(gCounter)));
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    if (!explorer || !explorer->ProcessPane())
                        return;
                    testsupport::ChildReport("pausedText", explorer->ProcessPane()->RowStateText(gCounter));
                    if (const ExplorerFormObject* o = explorer->FormObject("bAbort"))
                        ClickInWindow(o->rect);
                },
                [] {
                    testsupport::ChildReport("ended", int64_t(ProcessState(gCounter)));
                    TRPlugIn* pane = TheRuntimeExplorer() ? TheRuntimeExplorer()->ProcessPane() : nullptr;
                    if (!pane)
                        return;
                    testsupport::ChildReport("endedText", pane->RowStateText(gCounter));
                    // The first row's disclosure triangle opens its detail row.
                    const TbRect row = pane->ProcessRowRect(1);
                    ClickInWindow(TbRect { row.top, row.left, row.bottom, int16_t(row.left + 20) });
                },
                [] {
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    TRPlugIn* pane = explorer ? explorer->ProcessPane() : nullptr;
                    if (!pane)
                        return;
                    testsupport::ChildReport("expanded", pane->IsExpanded(1));
                    // The oscilloscope's dark ground below the row, then the next row lower down.
                    const TbRect row = pane->ProcessRowRect(1);
                    const TbRect trace { int16_t(row.bottom + 2), int16_t(row.left + kProcessFirstColumn + 2),
                                         int16_t(row.bottom + 40), int16_t(row.left + kProcessFirstColumn + 80) };
                    testsupport::ChildReport("traceDark", int64_t(InkIn(sSettled.back(), explorer->Window()->bounds, trace).dark));
                    testsupport::ChildReport("secondRowTop", int64_t(pane->ProcessRowRect(2).top - row.top));
                    // The mouse comes to rest on the meter.
                    const TbRect meter = pane->MeterRect(1);
                    const TbRect w = explorer->Window()->bounds;
                    testsupport::InjectMotion(w.left + (meter.left + meter.right) / 2, w.top + (meter.top + meter.bottom) / 2);
                },
                [] {
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    if (!explorer || !explorer->ProcessPane())
                        return;
                    explorer->Idle(TbTicksGet());
                    testsupport::ChildReport("tip", int64_t(explorer->ProcessPane()->Meter(1).tipState));
                    // The ended process chosen in the watch page's pop-up is refused.
                    ClickInWindow(TbRect { 3, 4, int16_t(kExplorerTabHeight - 1), 104 });
                    TbMenuPopUpScriptItem(2);
                    if (const ExplorerFormObject* popup = explorer->FormObject("ar_ProcessName"))
                        ClickInWindow(popup->rect);
                },
                [] {
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    testsupport::ChildReport("finalPage", int64_t(explorer ? explorer->Page() : 0));
                    testsupport::ChildReport("shownAfter", int64_t(explorer ? explorer->ShownProcess() : 0));
                    testsupport::ChildReport("itemAfter", int64_t(explorer ? explorer->GetLong("ar_ProcessName") : 0));
                    TRPlugIn* pane = explorer ? explorer->ProcessPane() : nullptr;
                    if (!pane)
                        return;
                    // A process started while the list is open has its row at the next
                    // sample, which takes one state for every second gone; taking the
                    // ended process's entry, it starts a history of its own.
                    const int16_t rowsBefore = pane->ProcessRows();
                    const size_t firstBefore = pane->Scope(1).states.size();
                    gSecond = LaunchProcess(CounterProcess, 1, 65536, reinterpret_cast<const uint8_t*>("\x06" "Second"), false,
                                            kProcessTypeDefault);
                    pane->SampleAt(pane->LastSampleTick() + 60);
                    testsupport::ChildReport("withinInterval", pane->Scope(1).states.size() == firstBefore);
                    pane->SampleAt(pane->LastSampleTick() + 601);
                    testsupport::ChildReport("secondRows", gSecond > 0 && pane->ProcessRows() >= gSecond &&
                                                              pane->ProcessRows() >= rowsBefore);
                    if (gSecond > 0 && pane->ProcessRows() >= gSecond) {
                        testsupport::ChildReport("secondSamples", int64_t(pane->Scope(gSecond).states.size()));
                        testsupport::ChildReport("secondLabel", pane->RowLabel(gSecond));
                    }
                    testsupport::ChildReport("firstSamples", int64_t(pane->Scope(1).states.size() - firstBefore));
                    // A press on the first row's oscilloscope at its newest sample reads the
                    // state there; with the button up the read-out goes.
                    const TbRect trace = pane->TraceRect(1);
                    const TbPoint newest { int16_t(trace.top + 20), int16_t(trace.right - 10) };
                    pane->Click(newest, 0, false);
                    testsupport::ChildReport("readOut", pane->ReadOutText());
                    testsupport::ChildReport("firstRowText", pane->RowStateText(1));
                    pane->Click(TbPoint { newest.v, int16_t(trace.left + 1) }, 0, false);
                    testsupport::ChildReport("readOutBefore", pane->ReadOutText());
                    pane->TrackMouse(newest, TbTicksGet());
                    testsupport::ChildReport("readOutAfter", int64_t(pane->ReadOutProcess()));
                    pane->SelectProcess(gSecond);
                    testsupport::ChildReport("secondAborted", pane->DoCommand(kProcessAbortCommand));
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_EQ(run.Text("asked"), "attention:This process has ended.") << "the ended process chosen is refused";
    ASSERT_EQ(run.Int("steps"), 10);
    ASSERT_GT(run.Int("counter"), 2) << "a process of its own, not one of the system's";
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_EQ(run.Text("popupItems"), "Main Process\rCounter") << "not the cache manager, nor the explorer's own";
    EXPECT_GT(run.Int("popupDark"), 5) << "the pop-up's frame and its process's name";
    EXPECT_FALSE(run.Bool("pauseOnWatchPage")) << "the processes' buttons belong to their page";
    EXPECT_EQ(run.Int("page"), 2);
    EXPECT_EQ(run.Int("shown"), run.Int("counter")) << "chosen in the pop-up";
    EXPECT_EQ(run.Int("refresh"), 5) << "typed into its field, the letter refused";
    ASSERT_TRUE(run.Bool("pane"));
    EXPECT_TRUE(run.Bool("rows"));
    const std::string n = std::to_string(run.Int("counter"));
    EXPECT_EQ(run.Text("label"), " (" + n + ") Counter");
    EXPECT_EQ(run.Text("state").rfind("Waiting for a flag  ", 0), 0u) << run.Text("state");
    EXPECT_GT(run.Int("rowDark"), 20) << "the row's label on the screen";
    EXPECT_GT(run.Int("pauseDisabledMarked"), 20) << "the button is drawn";
    EXPECT_EQ(run.Int("selected"), run.Int("counter"));
    EXPECT_TRUE(run.Bool("pauseEnabled"));
    EXPECT_GT(run.Int("pauseEnabledDark"), run.Int("pauseDisabledDark")) << "its title in black once enabled";
    EXPECT_EQ(run.Int("paused"), kProcessPaused);
    EXPECT_EQ(run.Int("interval"), 3) << "sampled every 3 seconds at the slowest speed";
    EXPECT_EQ(run.Text("pausedText").rfind("Paused  ", 0), 0u) << run.Text("pausedText");
    EXPECT_TRUE(run.Int("ended") == kProcessEnded || run.Int("ended") == kProcessNoSuch) << run.Int("ended");
    EXPECT_EQ(run.Text("endedText").rfind("Ended  ", 0), 0u) << run.Text("endedText");
    EXPECT_TRUE(run.Bool("expanded"));
    EXPECT_GT(run.Int("traceDark"), 1000) << "the oscilloscope under the first row";
    EXPECT_EQ(run.Int("secondRowTop"), kProcessRowHeight + kProcessDetailHeight);
    EXPECT_GE(run.Int("tip"), 1) << "the meter's tip is on its way once the mouse rests on it";
    EXPECT_TRUE(run.Bool("withinInterval")) << "no sample within the interval";
    EXPECT_TRUE(run.Bool("secondRows"));
    EXPECT_EQ(run.Int("secondSamples"), 10) << "its own history only";
    EXPECT_NE(run.Text("secondLabel").find(") Second"), std::string::npos) << run.Text("secondLabel");
    EXPECT_EQ(run.Int("firstSamples"), 10);
    EXPECT_FALSE(run.Text("readOut").empty());
    EXPECT_EQ(run.Text("firstRowText").rfind(run.Text("readOut") + "  ", 0), 0u)
        << "the newest sample's state is the state the row shows: " << run.Text("readOut");
    EXPECT_EQ(run.Text("readOutBefore"), "") << "left of the history there is nothing to read";
    EXPECT_EQ(run.Int("readOutAfter"), 0);
    EXPECT_EQ(run.Int("finalPage"), 1);
    EXPECT_EQ(run.Int("shownAfter"), 1);
    EXPECT_EQ(run.Int("itemAfter"), 1);
    EXPECT_TRUE(run.Bool("secondAborted"));
}

// Three processes of the test's own, each in another state (waiting for a flag,
// delayed, paused), are listed by Tools > Runtime Explorer on its processes page, each
// row with its name and its state, drawn on the screen.
int16_t gSleeperDelayed = 0;
void SleeperProcess()
{
    for (;;) {
        const taskuser* me = CurrentTaskUser();
        if ((me && me->abortRequested) || CurrentLanguageProcess().abortRequested)
            return;
        gSleeperDelayed = 1;
        DelayProcess(CurrentProcessNumber(), 1000000);
        YieldProcess();
    }
}

int16_t gThree[3] = {};

TEST_F(RuntimeExplorerProgramTest, ThreeRunningProcessesAreListedEachWithItsState)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            sPhases = {
                [] {
                    gThree[0] = LaunchProcess(CounterProcess, 1, 65536, reinterpret_cast<const uint8_t*>("\x06" "Waiter"),
                                              false, kProcessTypeDefault);
                    gThree[1] = LaunchProcess(SleeperProcess, 1, 65536, reinterpret_cast<const uint8_t*>("\x07" "Sleeper"),
                                              false, kProcessTypeDefault);
                    gThree[2] = LaunchProcess(CounterProcess, 1, 65536, reinterpret_cast<const uint8_t*>("\x07" "Resting"),
                                              false, kProcessTypeDefault);
                    if (gThree[2] > 0)
                        PauseProcess(gThree[2]);
                    ChooseMenuItem(1703, 4);
                },
                [] {
                    // The processes page.
                    const TbRect tab { 3, int16_t(4 + 104), int16_t(kExplorerTabHeight - 1), int16_t(4 + 104 + 100) };
                    ClickInWindow(tab);
                },
                [] {
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    TRPlugIn* pane = explorer ? explorer->ProcessPane() : nullptr;
                    testsupport::ChildReport("pane", pane != nullptr && explorer->Page() == 2);
                    if (!pane)
                        return;
                    const char* keys[] = { "waiter", "sleeper", "resting" };
                    for (int i = 0; i < 3; ++i) {
                        const int16_t n = gThree[i];
                        if (n <= 0 || pane->ProcessRows() < n)
                            continue;
                        testsupport::ChildReport((std::string(keys[i]) + "Label").c_str(), pane->RowLabel(n));
                        testsupport::ChildReport((std::string(keys[i]) + "State").c_str(), pane->RowStateText(n));
                        const TbRect row = pane->ProcessRowRect(n);
                        const TbRect label { row.top, int16_t(row.left + kProcessFirstColumn), row.bottom, int16_t(row.left + 200) };
                        const TbRect state { row.top, int16_t(row.right - 160), row.bottom, row.right };
                        testsupport::ChildReport((std::string(keys[i]) + "Ink").c_str(),
                                                 int64_t(std::min(InkIn(sSettled.back(), explorer->Window()->bounds, label).dark,
                                                                  InkIn(sSettled.back(), explorer->Window()->bounds, state).dark)));
                    }
                    for (int16_t n : gThree)
                        if (n > 0) {
                            ResumeProcess(n);
                            pane->SelectProcess(n);
                            pane->DoCommand(kProcessAbortCommand);
                        }
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    ASSERT_EQ(run.Int("steps"), 3);
    ASSERT_TRUE(run.Bool("pane"));
    struct Expected { const char* key; const char* name; const char* state; };
    for (const Expected& e : { Expected { "waiter", "Waiter", "Waiting for a flag  " },
                               Expected { "sleeper", "Sleeper", "Delayed  " },
                               Expected { "resting", "Resting", "Paused  " } }) {
        const std::string key = e.key;
        EXPECT_NE(run.Text(key + "Label").find(std::string(") ") + e.name), std::string::npos) << run.Text(key + "Label");
        EXPECT_EQ(run.Text(key + "State").rfind(e.state, 0), 0u) << key << ": " << run.Text(key + "State");
        EXPECT_GT(run.Int(key + "Ink"), 10) << key << ": its name and state drawn";
    }
}

// The explorer's watch page from the runtime bar: its Cache category, beside the
// information and the processes, opens with a click on its triangle and its rows read
// their labels and values, the hit ratio that of the engine's own counts.
TEST_F(RuntimeExplorerProgramTest, TheCacheCategoryOpensAndItsHitRatioIsTheEnginesCount)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            static int32_t sCacheRow = -1;
            sPhases = {
                [] { ChooseMenuItem(1703, 4); },
                [] {
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    AWatchView* pane = explorer ? explorer->WatchPane() : nullptr;
                    auto* tree = pane ? dynamic_cast<ATreeView_Mac*>(pane->ListObject()) : nullptr;
                    testsupport::ChildReport("page", int64_t(explorer ? explorer->Page() : 0));
                    if (!tree)
                        return;
                    std::string roots;
                    for (int32_t row = tree->GetRelatedItem(-1, kTreeFirstRoot); row != -1;
                         row = tree->GetRelatedItem(row, kTreeNextSibling)) {
                        uint8_t text[256] = {};
                        TreeItemDesc d;
                        d.label = text;
                        tree->GetItem(row, &d);
                        const std::string label(reinterpret_cast<char*>(text), size_t(d.labelLength));
                        roots += label + ";";
                        if (label == "Cache")
                            sCacheRow = row;
                    }
                    testsupport::ChildReport("roots", roots);
                    TbRect row {};
                    if (sCacheRow == -1 || !tree->RowRect(sCacheRow, &row))
                        return;
                    ClickInWindow(tree->ExpandBox(sCacheRow, row));
                },
                [] {
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    AWatchView* pane = explorer ? explorer->WatchPane() : nullptr;
                    auto* tree = pane ? dynamic_cast<ATreeView_Mac*>(pane->ListObject()) : nullptr;
                    if (!tree || sCacheRow == -1)
                        return;
                    std::string rows;
                    int64_t inkless = 0;
                    int shown = 0;
                    for (int32_t row = tree->GetRelatedItem(sCacheRow, kTreeFirstChild); row != -1;
                         row = tree->GetRelatedItem(row, kTreeNextSibling)) {
                        uint8_t label[256] = {}, value[256] = {};
                        TreeItemDesc d;
                        d.label = label;
                        d.second = value;
                        tree->GetItem(row, &d);
                        rows += std::string(reinterpret_cast<char*>(label), size_t(d.labelLength)) + "=" +
                                std::string(reinterpret_cast<char*>(value), size_t(d.secondLength)) + ";";
                        TbRect r {}, l {};
                        if (tree->RowRect(row, &r) && tree->LabelRect(row, &l) && sSettled.back()) {
                            const TbRect text { r.top, l.left, r.bottom, int16_t(l.left + 60) };
                            // The first two rows lie inside the pane without scrolling.
                            if (shown++ < 2)
                                inkless += InkIn(sSettled.back(), explorer->Window()->bounds, text).dark == 0 ? 1 : 0;
                        }
                    }
                    testsupport::ChildReport("rows", rows);
                    testsupport::ChildReport("inkless", inkless);
                    const uint64_t hits = uint64_t(RecordCacheState().hits) + IndexPageCacheState().hits;
                    const uint64_t accesses = uint64_t(RecordCacheState().lookups) + IndexPageCacheState().lookups;
                    testsupport::ChildReport("recordLookups", int64_t(RecordCacheState().lookups));
                    testsupport::ChildReport("ratio", std::to_string(accesses ? hits * 100 / accesses : 0) + "%");
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    ASSERT_EQ(run.Int("steps"), 3);
    EXPECT_EQ(run.Int("page"), 1);
    const std::string roots = run.Text("roots");
    EXPECT_NE(roots.find("Information;"), std::string::npos) << roots;
    EXPECT_NE(roots.find("Processes;"), std::string::npos) << roots;
    ASSERT_NE(roots.find("Cache;"), std::string::npos) << roots;
    EXPECT_GT(run.Int("recordLookups"), 0) << "the listed records were looked for in the cache";
    const std::string rows = run.Text("rows");
    EXPECT_EQ(rows.substr(0, rows.find(';') + 1), "Hit Ratio=" + run.Text("ratio") + ";") << rows;
    const std::string expected[] = { "Records=", "Index Pages=", "Transactions=" };
    size_t at = 0;
    for (const std::string& e : expected) {
        const size_t found = rows.find(e, at);
        EXPECT_NE(found, std::string::npos) << e << " in " << rows;
        if (found == std::string::npos)
            continue;
        const std::string value = rows.substr(found + e.size(), rows.find(';', found) - found - e.size());
        EXPECT_EQ(value.back(), '%') << e << value;
        at = found;
    }
    EXPECT_EQ(run.Int("inkless"), 0) << "the rows' labels are drawn on the screen";
}


// The watch page's Information category opened with the mouse: its rows name the shown
// process's facts in their order, and the rows are drawn.
TEST_F(RuntimeExplorerProgramTest, TheInformationCategoryOpensOnTheProcesssFacts)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            static int32_t sInformation = -1;
            sPhases = {
                [] { ChooseMenuItem(1703, 4); },
                [] {
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    AWatchView* pane = explorer ? explorer->WatchPane() : nullptr;
                    auto* tree = pane ? dynamic_cast<ATreeView_Mac*>(pane->ListObject()) : nullptr;
                    if (!tree)
                        return;
                    for (int32_t r : pane->RootRows()) {
                        AWatchRef ref;
                        uint8_t label[256] = {};
                        if (pane->WatchOfRow(r, ref))
                            ref.Get()->GetLabel(label, 256, nullptr, 0);
                        if (std::string(reinterpret_cast<char*>(label + 1), label[0]) == "Information")
                            sInformation = r;
                    }
                    testsupport::ChildReport("found", sInformation != -1);
                    TbRect row {}, label {};
                    if (sInformation == -1 || !tree->RowRect(sInformation, &row) || !tree->LabelRect(sInformation, &label))
                        return;
                    // The disclosure box, found where the tree says it is.
                    for (int16_t x = row.left; x < label.left; ++x) {
                        int16_t part = 0;
                        if (tree->HitTest(TbPoint { int16_t((row.top + row.bottom) / 2), x }, &part) == sInformation &&
                            part == kTreeHitExpandBox) {
                            const TbRect w = explorer->Window()->bounds;
                            testsupport::InjectClick(w.left + x + 2, w.top + (row.top + row.bottom) / 2);
                            break;
                        }
                    }
                },
                [] {
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    AWatchView* pane = explorer ? explorer->WatchPane() : nullptr;
                    auto* tree = pane ? dynamic_cast<ATreeView_Mac*>(pane->ListObject()) : nullptr;
                    if (!tree || sInformation == -1)
                        return;
                    std::string labels;
                    int32_t firstRow = -1;
                    for (int32_t c = tree->GetRelatedItem(sInformation, kTreeFirstChild); c != -1;
                         c = tree->GetRelatedItem(c, kTreeNextSibling)) {
                        AWatchRef ref;
                        uint8_t label[256] = {};
                        if (pane->WatchOfRow(c, ref))
                            ref.Get()->GetLabel(label, 256, nullptr, 0);
                        const std::string text(reinterpret_cast<char*>(label + 1), label[0]);
                        labels += text + ";";
                        if (firstRow == -1)
                            firstRow = c;
                    }
                    testsupport::ChildReport("labels", labels);
                    // The first row (the lower ones lie below the pane's bottom) as it settled.
                    TbRect row {}, label {};
                    if (firstRow != -1 && tree->RowRect(firstRow, &row) && tree->LabelRect(firstRow, &label)) {
                        testsupport::ChildReport("firstRow", std::to_string(row.top) + " " + std::to_string(label.left));
                        const TbRect text { row.top, label.left, row.bottom, row.right };
                        testsupport::ChildReport("firstDark",
                                                 int64_t(InkIn(sSettled.back(), explorer->Window()->bounds, text).dark));
                    }
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    ASSERT_EQ(run.Int("steps"), 3);
    ASSERT_TRUE(run.Bool("found"));
    EXPECT_EQ(run.Text("labels"), "Default Table;Execution Cycle;In Transaction;Stack Space;Minimum Stack Space;"
                                  "Physical Memory;Automatic Relations (Many to One);Automatic Relations (One to Many);"
                                  "Query Destination;Query Limit;Trigger Level;");
    EXPECT_GT(run.Int("firstDark"), 20) << "the first row's label and value on the screen at " << run.Text("firstRow");
}

// The watch pane's tree, its root row labelled `name` (-1 when none), the label of the
// row under a point of the pane's window, and a click on a root row's disclosure box.
ATreeView_Mac* WatchTree()
{
    TRDialBreakList* explorer = TheRuntimeExplorer();
    AWatchView* pane = explorer ? explorer->WatchPane() : nullptr;
    return pane ? dynamic_cast<ATreeView_Mac*>(pane->ListObject()) : nullptr;
}

std::string WatchLabel(int32_t row)
{
    AWatchView* pane = TheRuntimeExplorer()->WatchPane();
    AWatchRef ref;
    uint8_t label[256] = {};
    if (row >= 0 && pane->WatchOfRow(row, ref))
        ref.Get()->GetLabel(label, 256, nullptr, 0);
    return std::string(reinterpret_cast<char*>(label + 1), label[0]);
}

int32_t WatchRootRow(const std::string& name)
{
    for (int32_t r : TheRuntimeExplorer()->WatchPane()->RootRows())
        if (WatchLabel(r) == name)
            return r;
    return -1;
}

// The label of the visible row that lies at window-local height v ("" when none).
std::string LabelAt(int16_t v)
{
    ATreeView_Mac* tree = WatchTree();
    for (int32_t item = tree->GetRelatedItem(-1, kTreeFirstRoot); item != -1;
         item = tree->GetRelatedItem(item, kTreeNextVisible)) {
        TbRect row {};
        if (tree->RowRect(item, &row) && v >= row.top && v < row.bottom)
            return WatchLabel(item);
    }
    return {};
}

// Dark pixels of a window-local rectangle of the explorer's window on a screen.
int DarkIn(cairo_surface_t* screen, const TbRect& r)
{
    const TbRect w = TheRuntimeExplorer()->Window()->bounds;
    int dark = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            dark += listroad::Dark(testsupport::PixelAt(screen, w.left + x, w.top + y)) ? 1 : 0;
    return dark;
}

bool ClickExpandBox(int32_t row)
{
    ATreeView_Mac* tree = WatchTree();
    TbRect rowRect {}, label {};
    if (row == -1 || !tree->RowRect(row, &rowRect) || !tree->LabelRect(row, &label))
        return false;
    for (int16_t x = rowRect.left; x < label.left; ++x) {
        int16_t part = 0;
        if (tree->HitTest(TbPoint { int16_t((rowRect.top + rowRect.bottom) / 2), x }, &part) == row &&
            part == kTreeHitExpandBox) {
            const TbRect w = TheRuntimeExplorer()->Window()->bounds;
            testsupport::InjectClick(w.left + x + 2, w.top + (rowRect.top + rowRect.bottom) / 2);
            return true;
        }
    }
    return false;
}

// The pixels of the texts of row `row` (from 0) of the watch pane as a screen shows
// them (right of the tree's lines and boxes).
std::vector<uint32_t> WatchRowTexts(cairo_surface_t* screen, int row)
{
    ATreeView_Mac* tree = WatchTree();
    const TbRect content = tree->ContentRect();
    const TbRect w = TheRuntimeExplorer()->Window()->bounds;
    std::vector<uint32_t> pixels;
    for (int y = content.top + row * tree->RowHeight(); y < content.top + (row + 1) * tree->RowHeight(); ++y)
        for (int x = content.left + 90; x < content.left + 300; ++x)
            pixels.push_back(testsupport::PixelAt(screen, w.left + x, w.top + y) & 0xFFFFFF);
    return pixels;
}

// Variables and Information opened, the watch pane's rows outrun it: its scroll bar shows
// along its right edge, a press on the down arrow moves the rows up by one, and the
// thumb dragged to the bottom (press, moves and release read at once, as a fast drag
// gives them) shows the tree's last row as the pane's last, Cache's label drawn.
TEST_F(RuntimeExplorerProgramTest, TheWatchPanesScrollBarShowsAndMovesItsRows)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            static std::string sTop;
            static std::vector<std::vector<uint32_t>> sRows;
            sPhases = {
                [] { ChooseMenuItem(1703, 4); },
                // The lower category first, so that the upper one's box stays in place
                // (Information: rows that stay while the pane refreshes its values).
                [] { testsupport::ChildReport("information", WatchTree() && ClickExpandBox(WatchRootRow("Information"))); },
                [] { testsupport::ChildReport("variables", ClickExpandBox(WatchRootRow("Variables"))); },
                [] {
                    ATreeView_Mac* tree = WatchTree();
                    TbControl* bar = tree ? tree->GetScrollBar() : nullptr;
                    if (!bar || !sSettled.back())
                        return;
                    testsupport::ChildReport("maximum", int64_t(TbControlGetMaximum(bar)));
                    // The bar on the screen: its frame down its left edge, its arrows' boxes.
                    const TbRect b = bar->rect;
                    const int16_t arrow = int16_t(b.right - b.left);
                    testsupport::ChildReport("barEdge", int64_t(DarkIn(sSettled.back(), TbRect { b.top, b.left, b.bottom, int16_t(b.left + 1) })));
                    testsupport::ChildReport("barHeight", int64_t(b.bottom - b.top));
                    // The down arrow's box: its frame, across the bar.
                    testsupport::ChildReport("arrowEdge", int64_t(DarkIn(sSettled.back(),
                        TbRect { int16_t(b.bottom - arrow), b.left, int16_t(b.bottom - arrow + 1), b.right })));
                    const TbRect content = tree->ContentRect();
                    sTop = LabelAt(int16_t(content.top + 2));
                    testsupport::ChildReport("top", sTop);
                    testsupport::ChildReport("second", LabelAt(int16_t(content.top + 2 + tree->RowHeight())));
                    // Every whole row the pane shows, so that the rows a drag brings up
                    // can be told by where they were.
                    sRows.clear();
                    for (int r = 0; r < (content.bottom - content.top) / tree->RowHeight(); ++r)
                        sRows.push_back(WatchRowTexts(sSettled.back(), r));
                    const TbRect w = TheRuntimeExplorer()->Window()->bounds;
                    testsupport::InjectClick(w.left + (b.left + b.right) / 2, w.top + b.bottom - arrow / 2);
                },
                [] {
                    ATreeView_Mac* tree = WatchTree();
                    TbControl* bar = tree->GetScrollBar();
                    testsupport::ChildReport("afterArrow", int64_t(TbControlGetValue(bar)));
                    testsupport::ChildReport("topAfterArrow", LabelAt(int16_t(tree->ContentRect().top + 2)));
                    // On the screen: the second row's texts where the first's were.
                    testsupport::ChildReport("shownAfterArrow", WatchRowTexts(sSettled.back(), 0) == sRows[1] &&
                                                                   WatchRowTexts(sSettled.back(), 0) != sRows[0]);
                    // The thumb, where the value puts it between the arrows, down to the
                    // bar's bottom.
                    const TbRect b = bar->rect;
                    const TbRect w = TheRuntimeExplorer()->Window()->bounds;
                    const int16_t arrow = int16_t(b.right - b.left);
                    const int free = (b.bottom - b.top) - 3 * arrow;
                    const int x = w.left + (b.left + b.right) / 2;
                    const int thumb = w.top + b.top + arrow + free * TbControlGetValue(bar) / TbControlGetMaximum(bar) + arrow / 2;
                    testsupport::InjectMotion(x, thumb);
                    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, x, thumb);
                    for (int y = thumb; y < w.top + b.bottom; y += 10)
                        testsupport::InjectMotion(x, y, SDL_BUTTON_LMASK);
                    testsupport::InjectMotion(x, w.top + b.bottom, SDL_BUTTON_LMASK);
                    testsupport::InjectButton(SDL_MOUSEBUTTONUP, x, w.top + b.bottom);
                },
                [] {
                    ATreeView_Mac* tree = WatchTree();
                    TbControl* bar = tree->GetScrollBar();
                    testsupport::ChildReport("afterDrag", int64_t(TbControlGetValue(bar)));
                    const size_t moved = size_t(TbControlGetMaximum(bar));
                    testsupport::ChildReport("shownAfterDrag", moved < sRows.size() && WatchRowTexts(sSettled.back(), 0) == sRows[moved]);
                    const TbRect content = tree->ContentRect();
                    // The last whole row of the pane.
                    const int16_t rows = int16_t((content.bottom - content.top) / tree->RowHeight());
                    const int16_t v = int16_t(content.top + (rows - 1) * tree->RowHeight() + tree->RowHeight() / 2);
                    testsupport::ChildReport("last", LabelAt(v));
                    // The tree's last visible row, whatever the pane refreshed in meanwhile.
                    int32_t lastItem = -1;
                    for (int32_t item = tree->GetRelatedItem(-1, kTreeFirstRoot); item != -1;
                         item = tree->GetRelatedItem(item, kTreeNextVisible))
                        lastItem = item;
                    testsupport::ChildReport("lastOfTree", WatchLabel(lastItem));
                    testsupport::ChildReport("beyondLast", LabelAt(int16_t(v + tree->RowHeight())));
                    int32_t cache = WatchRootRow("Cache");
                    TbRect label {};
                    if (cache != -1 && tree->LabelRect(cache, &label) && sSettled.back())
                        testsupport::ChildReport("cacheDark", int64_t(DarkIn(sSettled.back(), label)));
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    ASSERT_EQ(run.Int("steps"), 6);
    ASSERT_TRUE(run.Bool("information"));
    ASSERT_TRUE(run.Bool("variables"));
    ASSERT_GT(run.Int("maximum"), 1) << "the rows outrun the pane";
    EXPECT_GT(run.Int("barEdge"), run.Int("barHeight") * 9 / 10) << "the bar's frame down the pane's right edge";
    EXPECT_GT(run.Int("arrowEdge"), 10) << "the down arrow's box";
    EXPECT_EQ(run.Text("top"), "Variables");
    EXPECT_EQ(run.Int("afterArrow"), 1);
    EXPECT_EQ(run.Text("topAfterArrow"), run.Text("second")) << "the rows moved up by one";
    EXPECT_TRUE(run.Bool("shownAfterArrow")) << "the screen shows the rows moved";
    ASSERT_EQ(run.Int("afterDrag"), run.Int("maximum"));
    EXPECT_TRUE(run.Bool("shownAfterDrag")) << "the screen shows the rows moved by the maximum";
    EXPECT_EQ(run.Text("last"), run.Text("lastOfTree")) << "the tree's last row is the pane's last";
    EXPECT_EQ(run.Text("beyondLast"), "");
    EXPECT_GT(run.Int("cacheDark"), 10) << "its label drawn";
}

// Tools > Runtime Explorer chosen with Shift, or Control-Shift-F9: the explorer runs in
// a process of its own ("Runtime Explorer"), not listed in its pop-up, showing the
// caller's bar while it is in front. Its loop serves the window while the caller is
// held; each way of ending (the close box, an abort, Control-Q typed over it, which the
// caller runs as its Quit) closes the window, keeps its page for the next run and ends
// its process.
enum class ExplorerEnd { CloseBox, Abort, Quit };
struct ExplorerRun {
    const char* name;
    bool byKey;
    ExplorerEnd end;
};
void PrintTo(const ExplorerRun& run, std::ostream* out) { *out << run.name; }
class RuntimeExplorerOwnProcessTest : public UserEnvironmentProgramTest,
                                      public ::testing::WithParamInterface<ExplorerRun> {};

ExplorerEnd sEnd = ExplorerEnd::CloseBox;
bool sByKey = false;
int16_t sOwn = 0;
int16_t sCaller = 0;

std::string ProcessNameOf(int16_t n)
{
    const TaskUserBasic* record = TaskUserAt(n);
    return record ? std::string(reinterpret_cast<const char*>(record->name + 1), record->name[0]) : std::string();
}

TbPoint CloseBoxOf(TbWindow* w)
{
    for (int16_t h = w->bounds.left; h < w->bounds.right; ++h)
        for (int16_t v = int16_t(w->bounds.top - kTbTitleBarHeight); v < w->bounds.top; ++v) {
            TbWindow* at = nullptr;
            if (TbWindowFindAtPoint(TbPoint { v, h }, &at) == kTbInGoAway && at == w)
                return TbPoint { v, h };
        }
    return TbPoint { -1, -1 };
}

bool ShownToolBar()
{
    TbWindow* bar = TheToolBarPlacement().window ? TheToolBarPlacement().window() : nullptr;
    return bar != nullptr && TbWindowIsListed(bar) && bar->visible;
}

TEST_P(RuntimeExplorerOwnProcessTest, ItRunsInAProcessOfItsOwnUntilItEnds)
{
    sEnd = GetParam().end;
    sByKey = GetParam().byKey;
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            sPhases = {
                [] {
                    testsupport::ChildReport("toolBarBefore", ShownToolBar());
                    if (sByKey)
                        testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LSHIFT);
                    testsupport::ChildReport("menu", sByKey || ChooseMenuItem(1703, 4));
                    if (sByKey) {
                        Key(SDLK_F9);
                        testsupport::InjectKey(SDL_KEYUP, SDLK_LSHIFT);
                        testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                    }
                },
                [] {
                    if (!sByKey)
                        testsupport::InjectKey(SDL_KEYUP, SDLK_LSHIFT);
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    testsupport::ChildReport("opened", explorer && explorer->Window() && explorer->Task());
                    if (!explorer || !explorer->Window() || !explorer->Task())
                        return;
                    sOwn = ProcessOfWindow(explorer->Window());
                    sCaller = explorer->Task()->BarProcess();
                    testsupport::ChildReport("name", ProcessNameOf(sOwn));
                    testsupport::ChildReport("taskProcess", explorer->Task()->GetProcess() == sOwn);
                    testsupport::ChildReport("callerName", ProcessNameOf(sCaller));
                    testsupport::ChildReport("popupItems", explorer->GetText("ar_ProcessName.items"));
                    testsupport::ChildReport("barShown", Sched().shownMenuBarProcess == sOwn);
                    testsupport::ChildReport("barShared", GetProcessMenuBar(sOwn) != nullptr &&
                                                              GetProcessMenuBar(sOwn) == GetProcessMenuBar(sCaller));
                    testsupport::ChildReport("runtimeBar", TbMenuFindById(1703) != nullptr);
                    testsupport::ChildReport("toolBarKept", ShownToolBar());
                    // The caller held still: the explorer's own loop takes the click on
                    // the Processes title.
                    PauseProcess(sCaller);
                    ClickInWindow(TbRect { 3, int16_t(4 + 104), int16_t(kExplorerTabHeight - 1), int16_t(4 + 104 + 100) });
                },
                [] {
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    testsupport::ChildReport("callerState", int64_t(ProcessState(sCaller)));
                    ResumeProcess(sCaller);
                    if (!explorer || !explorer->ProcessPane())
                        return;
                    testsupport::ChildReport("page", int64_t(explorer->Page()));
                    testsupport::ChildReport("ownRow", explorer->ProcessPane()->RowLabel(sOwn));
                    switch (sEnd) {
                    case ExplorerEnd::CloseBox: {
                        const TbPoint box = CloseBoxOf(explorer->Window());
                        testsupport::InjectClick(box.h, box.v);
                        break;
                    }
                    case ExplorerEnd::Abort:
                        // What every abort of a process does: its flag, and it is woken.
                        if (taskuser* record = LiveTaskUser(sOwn))
                            record->abortRequested = 1;
                        DelayProcess(sOwn, 0);
                        break;
                    case ExplorerEnd::Quit: ControlKey(SDLK_q); break;
                    }
                },
                [] {
                    testsupport::ChildReport("closed", TheRuntimeExplorer() == nullptr);
                    testsupport::ChildReport("windows", int64_t(CountWindowsTitled("Runtime Explorer")));
                    testsupport::ChildReport("ended", ProcessState(sOwn) == kProcessEnded || ProcessState(sOwn) == kProcessNoSuch);
                    testsupport::ChildReport("barBack", Sched().shownMenuBarProcess == sCaller);
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_TRUE(run.Bool("menu"));
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_EQ(run.Text("name"), "Runtime Explorer");
    EXPECT_TRUE(run.Bool("taskProcess"));
    EXPECT_EQ(run.Text("callerName"), "Main Process");
    EXPECT_EQ(run.Text("popupItems"), "Main Process") << "never the explorer's own process";
    EXPECT_TRUE(run.Bool("barShown")) << "the front window's process shows its bar";
    EXPECT_TRUE(run.Bool("barShared")) << "the caller's bar";
    EXPECT_TRUE(run.Bool("runtimeBar"));
    EXPECT_TRUE(run.Bool("toolBarBefore"));
    EXPECT_TRUE(run.Bool("toolBarKept")) << "the caller's bar keeps its tool bar";
    EXPECT_EQ(run.Int("callerState"), kProcessPaused);
    EXPECT_EQ(run.Int("page"), 2) << "served while the caller was held";
    EXPECT_NE(run.Text("ownRow").find(") Runtime Explorer"), std::string::npos) << run.Text("ownRow");
    if (GetParam().end == ExplorerEnd::Quit) {
        EXPECT_EQ(run.Int("steps"), 3) << "Control-Q over the explorer quit the program";
    } else {
        EXPECT_EQ(run.Int("steps"), 4);
        EXPECT_TRUE(run.Bool("closed"));
        EXPECT_EQ(run.Int("windows"), 0);
        EXPECT_TRUE(run.Bool("ended")) << "its process ends with the window";
        EXPECT_TRUE(run.Bool("barBack"));
    }
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            TRDialBreakList explorer;
            testsupport::ChildReport("page", int64_t(explorer.Page()));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("page"), 2) << "the page it showed when it closed";
}

INSTANTIATE_TEST_SUITE_P(Ends, RuntimeExplorerOwnProcessTest,
                         ::testing::Values(ExplorerRun { "CloseBox", false, ExplorerEnd::CloseBox },
                                           ExplorerRun { "Abort", false, ExplorerEnd::Abort },
                                           ExplorerRun { "Quit", false, ExplorerEnd::Quit },
                                           ExplorerRun { "KeyThenCloseBox", true, ExplorerEnd::CloseBox }),
                         [](const ::testing::TestParamInfo<ExplorerRun>& info) { return std::string(info.param.name); });

// The explorer's own process goes on while its caller runs a method: Control-R typed
// over the explorer is the caller's Execute Method, whose method waits in a loop for an
// interprocess variable; meanwhile the explorer takes a click on its Processes title
// and lists the caller as running. Once the variable is set the method ends and adds
// its record, read back by the next run.
class RuntimeExplorerBusyCallerTest : public UserEnvironmentProgramTest {
protected:
    void AddWaitingMethod()
    {
        std::vector<std::vector<uint8_t>> lines;
        Run(
            [&] {
                for (const char* text : { "While (\xD7vGo=0)", "End while", "CREATE RECORD", "[T]Name := \"waited\"",
                                          "SAVE RECORD" }) {
                    Handle line = NewTokenLine();
                    TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)), true);
                    lines.emplace_back(reinterpret_cast<uint8_t*>(*line), reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                    TbHandleDispose(line);
                }
            },
            { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder wait;
        for (const std::vector<uint8_t>& bytes : lines) {
            Handle line = TbHandleNew(int32_t(bytes.size()));
            std::memcpy(*line, bytes.data(), bytes.size());
            wait.AddLine(line);
        }
        StoreProjectMethods({ { "m_wait", &wait } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

void SetGo(int32_t value)
{
    const uint8_t name[] = { 3, 'v', 'G', 'o' };
    LanguageValueRecord v = MakeLong(value);
    testsupport::ChildReport(value ? "goSet" : "goCleared", InterprocessVariables()->SetValue(name, &v));
}

TEST_F(RuntimeExplorerBusyCallerTest, ItServesItsWindowWhileTheCallersMethodRuns)
{
    AddWaitingMethod();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            sPhases = {
                [] {
                    SetGo(0);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LSHIFT);
                    testsupport::ChildReport("menu", ChooseMenuItem(1703, 4));
                },
                [] {
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LSHIFT);
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    testsupport::ChildReport("opened", explorer && explorer->Task());
                    if (!explorer || !explorer->Task())
                        return;
                    sOwn = ProcessOfWindow(explorer->Window());
                    sCaller = explorer->Task()->BarProcess();
                    DialogScript().Push(DialogScriptStep::Form("ExecProc", { { "listeProc", "1" } }, "bex"));
                    ControlKey(SDLK_r);
                },
                [] {
                    testsupport::ChildReport("running", TheApplicationHooks().processRunsMethod(sCaller));
                    ClickInWindow(TbRect { 3, int16_t(4 + 104), int16_t(kExplorerTabHeight - 1), int16_t(4 + 104 + 100) });
                },
                [] {
                    TRDialBreakList* explorer = TheRuntimeExplorer();
                    testsupport::ChildReport("page", int64_t(explorer ? explorer->Page() : 0));
                    testsupport::ChildReport("stillRunning", TheApplicationHooks().processRunsMethod(sCaller));
                    if (explorer && explorer->ProcessPane())
                        testsupport::ChildReport("callerRow", explorer->ProcessPane()->RowStateText(sCaller));
                    SetGo(1);
                },
                [] {
                    testsupport::ChildReport("ranOut", !TheApplicationHooks().processRunsMethod(sCaller));
                    testsupport::ChildReport("explorerLeft", TheRuntimeExplorer() != nullptr);
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("scriptLeft", int64_t(DialogScript().Pending()));
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_TRUE(run.Bool("goCleared"));
    EXPECT_TRUE(run.Bool("menu"));
    ASSERT_TRUE(run.Bool("opened"));
    ASSERT_EQ(run.Int("steps"), 5);
    EXPECT_EQ(run.Int("scriptLeft"), 0) << "the caller ran Execute Method";
    EXPECT_TRUE(run.Bool("running"));
    EXPECT_EQ(run.Int("page"), 2) << "the click was served while the method ran";
    EXPECT_TRUE(run.Bool("stillRunning"));
    EXPECT_EQ(run.Text("callerRow").rfind("Running  ", 0), 0u) << run.Text("callerRow");
    EXPECT_TRUE(run.Bool("goSet"));
    EXPECT_TRUE(run.Bool("ranOut"));
    EXPECT_TRUE(run.Bool("explorerLeft")) << "the explorer stays open through the method";

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        testsupport::ChildReport("stored", SelectedNames());
    });
    EXPECT_EQ(next.Text("stored"), "r00 waited ") << "the method went on to its end";
}

// File > Print... with the print dialog accepted: the shown records go to the printer
// (a PDF file) in the output form, each page with its header and as many detail lines
// as fit; a long selection runs onto a second page.
struct PrintCase {
    const char* name;
    int records;
    int pages;
};

class UserEnvironmentPrintTest : public UserEnvironmentProgramTest, public ::testing::WithParamInterface<PrintCase> {};

const PrintCase* sPrint = nullptr;
std::string sPrintPdf;

std::string RecordName(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "r%02d", i);
    return name;
}

TEST_P(UserEnvironmentPrintTest, TheRecordsArePrintedInTheOutputFormPageByPage)
{
    sPrint = &GetParam();
    sPrintPdf = (home.path() / "records.pdf").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            std::vector<std::string> names;
            for (int i = 0; i < sPrint->records; ++i)
                names.push_back(RecordName(i));
            ASSERT_TRUE(listroad::SaveNames(names));
            sPhases = {
                [] {
                    TbPrintDestinationSet(2, sPrintPdf);
                    DialogScript().Push(DialogScriptStep::Form("Print", { { "preview", "0" } }));
                    TbMenu* menu = TbMenuFindById(1700);
                    testsupport::ChildReport("enabled", menu && TbMenuItemIsEnabled(menu, 14));
                    testsupport::ChildReport("menu", ChooseMenuItem(1700, 14));
                },
                [] {
                    testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("listed", SelectedNames());
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("enabled"));
    EXPECT_TRUE(run.Bool("menu"));
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_EQ(run.Int("pending"), 0) << "the print dialog was asked";
    ASSERT_TRUE(std::filesystem::exists(sPrintPdf));
    const int pages = GetParam().pages;
    EXPECT_EQ(printtest::PdfInfo(sPrintPdf)["Pages"], std::to_string(pages));
    // Every record once, in the selection's order, across the pages; each page opens
    // with the header.
    std::string printed, expected, listed;
    for (int i = 0; i < GetParam().records; ++i) {
        expected += RecordName(i) + " ";
        listed += RecordName(i) + " ";
    }
    for (int page = 1; page <= pages; ++page) {
        const std::string text = printtest::PdfPageText(sPrintPdf, page);
        EXPECT_EQ(text.find("Name"), text.find_first_not_of(" \n")) << "page " << page << ":\n" << text;
        std::string onPage;
        for (size_t at = text.find('r'); at != std::string::npos; at = text.find('r', at + 1))
            if (at + 2 < text.size() && std::isdigit(uint8_t(text[at + 1])) && std::isdigit(uint8_t(text[at + 2])))
                onPage += text.substr(at, 3) + " ";
        EXPECT_FALSE(onPage.empty()) << "page " << page << ":\n" << text;
        printed += onPage;
    }
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(run.Text("listed"), listed) << "the selection stays as it was";
}

INSTANTIATE_TEST_SUITE_P(Selections, UserEnvironmentPrintTest,
                         ::testing::Values(PrintCase { "ThreeRecordsOnOnePage", 3, 1 },
                                           PrintCase { "SixtyRecordsOnTwoPages", 60, 2 }),
                         [](const ::testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

// The output form's bands in print: every page opens with the page header and ends
// with the footer at its bottom; a page broken between records shows the break area
// below its last record, and the last page shows it once after the last record. The
// print dialog's From and To print only those pages, each as the whole run gives it.
const char kBandForms[] = R"(
form 3 "Input" {
    size 320 120
    page 1 {
        field "fName" 10 10 30 200 1 1
        variable "bOK" 80 10 100 100 default "bOK" title "OK" action accept
    }
}
form 4 "Output" {
    size 320 340
    page 1 {
        text "hName" 2 30 16 200 "Name"
        field "lName" 22 30 38 200 1 1
        text "tBreak" 42 30 56 200 "Closing"
        text "tFoot" 62 30 76 200 "Foot"
    }
}
)";

struct BandCase {
    const char* name;
    int records;
    int from, to; // 0: every page
};

class UserEnvironmentBandTest : public UserEnvironmentProgramTest, public ::testing::WithParamInterface<BandCase> {
protected:
    void SetUp() override
    {
        sForms = kBandForms;
        sAreas = 1;
        const int16_t lines[4] = { 80, kHeader, kDetail, 60 };
        std::memcpy(sLines, lines, sizeof lines);
        UserEnvironmentProgramTest::SetUp();
    }
    void TearDown() override
    {
        UserEnvironmentProgramTest::TearDown();
        sForms = kForms;
        sAreas = 0;
        const int16_t lines[4] = { kDetail, kHeader, kDetail, kDetail };
        std::memcpy(sLines, lines, sizeof lines);
    }
    // Prints the records with the case's range; the PDF's path comes back.
    std::string PrintBands(const BandCase& c, const char* file)
    {
        static std::string pdf;
        static BandCase band;
        pdf = (home.path() / file).string();
        band = c;
        testsupport::ChildOutcome run = RunInNewProcess(
            [] {
                static ReportingDialogs spy;
                DialogProviderInstall(&spy);
                std::vector<std::string> names;
                for (int i = 0; i < band.records; ++i)
                    names.push_back(RecordName(i));
                // A second print of the same database finds its records there.
                if (CountTableRecords(1) == 0) {
                    ASSERT_TRUE(listroad::SaveNames(names));
                }
                sPhases = {
                    [] {
                        TbPrintDestinationSet(2, pdf);
                        DialogVariables answer { { "preview", "0" } };
                        if (band.from > 0)
                            answer = { { "preview", "0" }, { "allPages", "0" }, { "fromPage", std::to_string(band.from) },
                                       { "toPage", std::to_string(band.to) } };
                        DialogScript().Push(DialogScriptStep::Form("Print", answer));
                        testsupport::ChildReport("menu", ChooseMenuItem(1700, 14));
                    },
                    [] {
                        testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                        ControlKey(SDLK_q);
                    },
                };
                RunEnvironmentThroughPhases();
            },
            ProgramLayers());
        EXPECT_TRUE(run.Bool("menu"));
        EXPECT_EQ(run.Int("steps"), 2);
        EXPECT_EQ(run.Int("pending"), 0) << "the print dialog was asked";
        return pdf;
    }
};

// The words of a page's text in their order: "Name", "Closing", "Foot" and the
// record names.
std::vector<std::string> PageWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (std::isalnum(uint8_t(c))) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// The pages of a PDF as their words.
std::vector<std::vector<std::string>> PdfPages(const std::string& pdf)
{
    std::vector<std::vector<std::string>> pages;
    const int count = std::atoi(printtest::PdfInfo(pdf)["Pages"].c_str());
    for (int page = 1; page <= count; ++page)
        pages.push_back(PageWords(printtest::PdfPageText(pdf, page)));
    return pages;
}

// The top of a word on a page of a PDF, in points from the page's top; -1 when the
// page lacks it.
double WordTop(const std::string& pdf, int page, const std::string& word)
{
    std::string out;
    EXPECT_EQ(testsupport::RunProgram({ "pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-" },
                                      &out),
              0);
    const size_t at = out.find(">" + word + "</word>");
    if (at == std::string::npos)
        return -1;
    const size_t start = out.rfind("<word", at);
    const size_t y = out.find("yMin=\"", start);
    return y == std::string::npos || y > at ? -1 : std::atof(out.c_str() + y + 6);
}

TEST_P(UserEnvironmentBandTest, PagesHaveTheirHeaderBreakAreaAndFooterAndTheRangeIsKept)
{
    const BandCase& c = GetParam();
    const std::string whole = PrintBands(BandCase { c.name, c.records, 0, 0 }, "whole.pdf");
    ASSERT_TRUE(std::filesystem::exists(whole));
    const auto pages = PdfPages(whole);
    ASSERT_FALSE(pages.empty());
    std::vector<std::string> printed, expected;
    for (int i = 0; i < c.records; ++i)
        expected.push_back(RecordName(i));
    for (size_t p = 0; p < pages.size(); ++p) {
        const std::vector<std::string>& words = pages[p];
        std::string shown;
        for (const std::string& w : words)
            shown += w + " ";
        ASSERT_GE(words.size(), 4u) << "page " << p + 1 << ": " << shown;
        // Header, records, the break area, the footer: nothing else, in that order.
        EXPECT_EQ(words.front(), "Name") << "page " << p + 1 << ": " << shown;
        EXPECT_EQ(words[words.size() - 2], "Closing") << "page " << p + 1 << ": " << shown;
        EXPECT_EQ(words.back(), "Foot") << "page " << p + 1 << ": " << shown;
        for (size_t w = 1; w + 2 < words.size(); ++w)
            printed.push_back(words[w]);
    }
    EXPECT_EQ(printed, expected) << "every record once, in the selection's order";
    EXPECT_GE(int(pages.size()), c.to) << "the case asks for pages the whole run has";
    // The footer sits at the bottom of every page, however much the page holds; the
    // last page's break area follows its last record.
    const double foot = WordTop(whole, 1, "Foot");
    const int last = int(pages.size());
    EXPECT_GT(foot, 400) << "the footer is at the page's bottom";
    EXPECT_EQ(WordTop(whole, last, "Foot"), foot);
    const double closing = WordTop(whole, last, "Closing");
    const double lastRecord = WordTop(whole, last, pages.back()[pages.back().size() - 3]);
    EXPECT_NEAR(closing - lastRecord, 20, 1) << "one line below the last record";
    if (c.from == 0)
        return;
    const std::string range = PrintBands(c, "range.pdf");
    ASSERT_TRUE(std::filesystem::exists(range));
    const auto chosen = PdfPages(range);
    ASSERT_EQ(int(chosen.size()), c.to - c.from + 1);
    for (int p = c.from; p <= c.to; ++p)
        EXPECT_EQ(chosen[size_t(p - c.from)], pages[size_t(p - 1)]) << "page " << p << " as the whole run printed it";
}

INSTANTIATE_TEST_SUITE_P(Ranges, UserEnvironmentBandTest,
                         ::testing::Values(BandCase { "OnePage", 3, 0, 0 }, BandCase { "FirstPageOnly", 60, 1, 1 },
                                           BandCase { "MiddlePages", 120, 2, 3 }, BandCase { "LastPage", 60, 2, 2 }),
                         [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

// Edit > Select All highlights every line of the list: Modify Highlighted and Show
// Subset can be chosen, and Show Subset keeps every record.
TEST_F(UserEnvironmentProgramTest, SelectAllHighlightsEveryLine)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01", "r02" }));
            sPhases = {
                [] {
                    ReportMenuState("before");
                    testsupport::ChildReport("menu", ChooseMenuItem(1701, 8));
                },
                [] {
                    ReportMenuState("after");
                    ControlKey(SDLK_h);
                },
                [] {
                    ReportMenuState("subset");
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("listed", SelectedNames());
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("menu"));
    ASSERT_EQ(run.Int("steps"), 3);
    EXPECT_EQ(run.Text("before"), "--+");
    EXPECT_EQ(run.Text("after"), "+++");
    EXPECT_EQ(run.Text("subset"), "--+") << "Show Subset kept the lines and cleared the highlight";
    EXPECT_EQ(run.Text("listed"), "r00 r01 r02 ");
}

// With no record shown there is nothing to print: the item is off.
TEST_F(UserEnvironmentProgramTest, PrintIsOffWhileNoRecordIsShown)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            sPhases = {
                [] {
                    TbMenu* menu = TbMenuFindById(1700);
                    testsupport::ChildReport("found", menu != nullptr);
                    testsupport::ChildReport("enabled", menu && TbMenuItemIsEnabled(menu, 14));
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 1);
    EXPECT_TRUE(run.Bool("found"));
    EXPECT_FALSE(run.Bool("enabled"));
}

// The print dialog's preview choice: the pages are shown one after the other (Next
// asks the list for its second page) until the preview is stopped; nothing is printed.
TEST_F(UserEnvironmentProgramTest, ThePreviewOfPrintShowsTheListsPagesUntilStopped)
{
    sPrintPdf = (home.path() / "records.pdf").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            std::vector<std::string> names;
            for (int i = 0; i < 60; ++i)
                names.push_back(RecordName(i));
            ASSERT_TRUE(listroad::SaveNames(names));
            sPhases = {
                [] {
                    TbPrintDestinationSet(2, sPrintPdf);
                    DialogScript().Push(DialogScriptStep::Form("Print", { { "preview", "1" } }));
                    DialogScript().Push(DialogScriptStep::Form("Print_Preview", {}, "b4"));
                    DialogScript().Push(DialogScriptStep::Form("Print_Preview", {}, "b2"));
                    testsupport::ChildReport("menu", ChooseMenuItem(1700, 14));
                },
                [] {
                    testsupport::ChildReport("last form", DialogScript().LastFormName());
                    testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("menu"));
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_EQ(run.Text("last form"), "Print_Preview");
    EXPECT_EQ(run.Int("pending"), 0) << "both pages were shown, the second stopped the job";
    EXPECT_FALSE(std::filesystem::exists(sPrintPdf));
}

// Records > Query... (Control-F) with the editor on the headless screen, answered with
// the mouse: the user clicks Name in the field list and "is greater than or equal to"
// in the comparisons, types r01 into the value and clicks Query. The lists show the
// rows chosen (in the selection colour) and the line takes them; the list of records
// then shows the two found.
struct ListRows {
    int32_t x = 0, y = 0, height = 0;
};
using EditorRows = std::map<std::string, ListRows>;
EditorRows sRows;
// The rows as each phase found them (the screen kept before it).
std::vector<EditorRows> sRowsSeen;

// The editor running now (the front dialog of the process).
DialogHandle OpenEditor(const char* form = "Search Form")
{
    saisierec* front = CurrentEntryProcess().frontDialogContext;
    auto* d = front ? static_cast<DialogRecord*>(front->GetDialog()) : nullptr;
    return d && std::string(reinterpret_cast<const char*>(d->formName + 1), d->formName[0]) == form ? d : nullptr;
}

// Where the rows of the open editor's list boxes are on the screen, by the list's name.
bool FindEditorRows(const char* form = "Search Form")
{
    DialogHandle dialog = OpenEditor(form);

    if (!dialog || !dialog->context)
        return false;
    sRows.clear();
    for (VFormObject* o : dialog->context->Objects())
        if (auto* grid = dynamic_cast<VFormGrid*>(o); grid && grid->GetView()) {
            uint8_t name[32] = {};
            uint8_t scope = 0;
            grid->VariableName(name, &scope);
            grid->Synchronize();
            VCellScrolledView* pane = grid->GetView()->GetActivePaneView();
            if (!pane)
                continue;
            ListRows rows;
            pane->GetScreenOrigin(&rows.x, &rows.y);
            rows.height = grid->GetView()->GetDefaultRowHeight();
            sRows[std::string(reinterpret_cast<const char*>(name + 1), name[0])] = rows;
        }
    sRowsSeen.push_back(sRows);
    return sRows.size() >= 2;
}

// A click in the middle of a button of the open editor.
void ClickButton(const char* form, const char* button)
{
    DialogHandle dialog = OpenEditor(form);
    if (!dialog)
        return;
    TbRect r {};
    GetDialogObjectRect(dialog, button, &r);
    TbWindow* w = dialog->context->GetToolboxWindow();
    testsupport::InjectClick(w->bounds.left + (r.left + r.right) / 2, w->bounds.top + (r.top + r.bottom) / 2);
}

void ClickRow(const char* list, int row, int dx = 20)
{
    const ListRows& r = sRows[list];
    testsupport::InjectClick(r.x + dx, r.y + r.height * (row - 1) + r.height / 2);
}

// The colour of a row of a list near its top edge, above its text.
uint32_t RowColour(cairo_surface_t* screen, EditorRows& rows, const char* list, int row, int dx)
{
    const ListRows& r = rows[list];
    return testsupport::PixelAt(screen, r.x + dx, r.y + r.height * (row - 1) + 2) & 0xFFFFFF;
}

std::string CellDots(cairo_surface_t* screen, EditorRows& rows, const char* list, int row, int from, int to)
{
    const ListRows& r = rows[list];
    std::string dots;
    for (int y = r.y + r.height * (row - 1) + 1; y < r.y + r.height * row - 1; ++y)
        for (int x = r.x + from; x < r.x + to; ++x)
            dots += Dark(testsupport::PixelAt(screen, x, y)) ? '#' : '.';
    return dots;
}

TEST_F(UserEnvironmentProgramTest, AQueryIsMadeByClickingAFieldAndAComparisonInTheEditorsLists)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            RunFormDialogsOnHeadlessScreen(true);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01", "r02" }));
            sPhases = {
                [] { ControlKey(SDLK_f); },
                [] {
                    testsupport::ChildReport("editor", FindEditorRows());
                    ClickRow("lfields", 1);
                },
                [] {
                    FindEditorRows();
                    ClickRow("lcomp", 4);
                },
                [] {
                    DialogHandle dialog = OpenEditor();
                    testsupport::ChildReport("editor again", FindEditorRows());
                    TbRect value {}, query {};
                    if (dialog) {
                        GetDialogObjectRect(dialog, "vValue", &value);
                        GetDialogObjectRect(dialog, "bOK", &query);
                        TbWindow* w = dialog->context->GetToolboxWindow();
                        testsupport::InjectClick(w->bounds.left + value.left + 10, w->bounds.top + (value.top + value.bottom) / 2);
                        Type("r01");
                        testsupport::InjectClick(w->bounds.left + (query.left + query.right) / 2,
                                                 w->bounds.top + (query.top + query.bottom) / 2);
                    }
                },
                [] {
                    // An editor still open (a step that missed) is cancelled, so the run ends.
                    if (DialogHandle dialog = OpenEditor()) {
                        testsupport::ChildReport("left open", true);
                        TbRect cancel {};
                        GetDialogObjectRect(dialog, "bCancel", &cancel);
                        TbWindow* w = dialog->context->GetToolboxWindow();
                        testsupport::InjectClick(w->bounds.left + (cancel.left + cancel.right) / 2,
                                                 w->bounds.top + (cancel.top + cancel.bottom) / 2);
                    }
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            RunFormDialogsOnHeadlessScreen(false);
            testsupport::ChildReport("found", SelectedNames());
            if (sSettled.size() == 5 && sSettled[1] && sSettled[3] && sSettled[4] && sRowsSeen.size() == 3) {
                cairo_surface_t* opened = sSettled[1];
                cairo_surface_t* chosen = sSettled[3];
                EditorRows& at = sRowsSeen[0];
                EditorRows& then = sRowsSeen[2];
                testsupport::ChildReport("stays", at["xLines"].x == then["xLines"].x && at["xLines"].y == then["xLines"].y);
                // The field's row turns to the selection colour, the one the comparison
                // chosen shows.
                testsupport::ChildReport("field chosen", RowColour(chosen, then, "lfields", 1, 150)
                                                              == RowColour(chosen, then, "lcomp", 4, 160));
                testsupport::ChildReport("field not chosen at first", RowColour(opened, at, "lfields", 1, 150)
                                                                           != RowColour(chosen, then, "lfields", 1, 150));
                testsupport::ChildReport("comparison chosen", RowColour(chosen, then, "lcomp", 4, 160)
                                                                   != RowColour(chosen, then, "lcomp", 3, 160));
                testsupport::ChildReport("others alike", RowColour(chosen, then, "lcomp", 3, 160)
                                                              == RowColour(chosen, then, "lcomp", 5, 160));
                // The line's field and comparison cells (their columns from 60 and 260).
                testsupport::ChildReport("field shown", CellDots(chosen, then, "xLines", 1, 62, 200)
                                                             != CellDots(opened, at, "xLines", 1, 62, 200));
                testsupport::ChildReport("comparison shown", CellDots(chosen, then, "xLines", 1, 262, 400)
                                                                  != CellDots(opened, at, "xLines", 1, 262, 400));
                testsupport::ChildReport("inks", InkedLines(sSettled[4], 4));
            }
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("editor")) << "the editor's lists are on the screen";
    EXPECT_TRUE(run.Bool("editor again"));
    ASSERT_EQ(run.Int("steps"), 5);
    EXPECT_FALSE(run.Bool("left open")) << "Query ended the editor";
    EXPECT_TRUE(run.Bool("stays")) << "each round opens the editor where it was";
    EXPECT_TRUE(run.Bool("field not chosen at first"));
    EXPECT_TRUE(run.Bool("field chosen")) << "the clicked field in the selection colour";
    EXPECT_TRUE(run.Bool("comparison chosen")) << "the clicked comparison in the selection colour";
    EXPECT_TRUE(run.Bool("others alike"));
    EXPECT_TRUE(run.Bool("field shown")) << "the line shows its new field";
    EXPECT_TRUE(run.Bool("comparison shown")) << "the line shows its new comparison";
    EXPECT_EQ(run.Text("found"), "r01 r02 ");
    EXPECT_EQ(run.Text("inks"), "ii--") << "the list shows the two found";
}

// A field with a choice list: once Name is chosen, the value is one of the list's items,
// shown in a list in the value's place; the user clicks one, then Query, and the record
// holding it is found.
TEST_F(UserEnvironmentProgramTest, TheValueOfAFieldWithAChoiceListIsClickedInItsItems)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            RunFormDialogsOnHeadlessScreen(true);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01", "r02" }));
            ChoiceList names;
            for (const char* t : { "r02", "r00", "r01" }) {
                ChoiceItem item;
                item.text = t;
                names.items.push_back(item);
            }
            int16_t number = 0;
            ASSERT_GT(AddChoiceListRecord(names, PString("Names"), &number), 0);
            uint8_t* d = FieldDescriptorAt(TableEntryOf(1)->fieldArray, 1);
            storedbytes::Put<int16_t>(d + kFdChoiceList, number);
            storedbytes::Put<uint16_t>(d + kFdFlags, uint16_t(storedbytes::Get<uint16_t>(d + kFdFlags) | kFieldFlagChoiceList));
            sRowsSeen.clear();
            sPhases = {
                [] { ControlKey(SDLK_f); },
                [] {
                    FindEditorRows();
                    ClickRow("lfields", 1);
                },
                [] {
                    FindEditorRows();
                    ClickRow("lcomp", 1);
                },
                [] {
                    FindEditorRows();
                    ClickRow("xChoice", 3);
                },
                [] {
                    if (DialogHandle dialog = OpenEditor()) {
                        Handle value = GetDialogTextHandle(dialog, "rechval");
                        testsupport::ChildReport("value", value ? std::string(*value, size_t(TbHandleGetSize(value))) : "");
                        if (value)
                            TbHandleDispose(value);
                    }
                    ClickButton("Search Form", "bOK");
                },
                [] {
                    if (OpenEditor()) {
                        testsupport::ChildReport("left open", true);
                        ClickButton("Search Form", "bCancel");
                    }
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            RunFormDialogsOnHeadlessScreen(false);
            testsupport::ChildReport("found", SelectedNames());
            // The list's third row lies below where the text entry is.
            if (sSettled.size() == 6 && sSettled[1] && sSettled[2] && sRowsSeen.size() == 3) {
                testsupport::ChildReport("items before", CellDots(sSettled[1], sRowsSeen[1], "xChoice", 3, 2, 100));
                testsupport::ChildReport("items after", CellDots(sSettled[2], sRowsSeen[1], "xChoice", 3, 2, 100));
            }
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 6);
    EXPECT_EQ(run.Text("value"), "r01") << "the item clicked is the line's value";
    EXPECT_FALSE(run.Bool("left open")) << "Query ended the editor";
    EXPECT_EQ(run.Text("found"), "r01 ");
    EXPECT_EQ(run.Text("items before").find('#'), std::string::npos) << "no list of items before a field has one";
    EXPECT_NE(run.Text("items after").find('#'), std::string::npos) << "the list's items are shown";
}

// Dark pixels of a dialog object's rectangle on a kept screen, `inset` in from each edge.
int64_t DarkIn(cairo_surface_t* screen, const TbRect& window, const TbRect& r, int inset)
{
    int64_t n = 0;
    for (int y = r.top + inset; y < r.bottom - inset; ++y)
        for (int x = r.left + inset; x < r.right - inset; ++x)
            n += Dark(testsupport::PixelAt(screen, window.left + x, window.top + y)) ? 1 : 0;
    return n;
}

// The editor opens with no line ready: Query is drawn dimmed and a click on it leaves
// the editor open; once a field and a comparison are chosen it is drawn as Cancel is.
// The value entry is the text alone: the boolean check box in its place is hidden.
TEST_F(UserEnvironmentProgramTest, TheEditorsQueryButtonIsDimmedAndRefusedUntilALineIsReady)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            RunFormDialogsOnHeadlessScreen(true);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            static TbRect sWindow {}, sQuery {}, sCancel {}, sValue {};
            sRowsSeen.clear();
            sPhases = {
                [] { ControlKey(SDLK_f); },
                [] {
                    DialogHandle dialog = OpenEditor();
                    testsupport::ChildReport("editor", FindEditorRows());
                    if (!dialog)
                        return;
                    sWindow = dialog->context->GetToolboxWindow()->bounds;
                    GetDialogObjectRect(dialog, "bOK", &sQuery);
                    GetDialogObjectRect(dialog, "bCancel", &sCancel);
                    GetDialogObjectRect(dialog, "vValue", &sValue);
                    ClickButton("Search Form", "bOK");
                },
                [] {
                    DialogHandle dialog = OpenEditor();
                    testsupport::ChildReport("refused", dialog != nullptr);
                    VFormObject* focus = dialog ? dialog->context->CurrentEntryObject() : nullptr;
                    uint8_t name[32] = {};
                    if (focus)
                        formrec::Name(focus->Record(), formrec::kNameOffset, name);
                    testsupport::ChildReport("focus", std::string(reinterpret_cast<const char*>(name + 1), name[0]));
                    ClickRow("lfields", 1);
                },
                [] {
                    FindEditorRows();
                    ClickRow("lcomp", 4);
                },
                [] {
                    ClickButton("Search Form", "bCancel");
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            RunFormDialogsOnHeadlessScreen(false);
            if (sSettled.size() == 5 && sSettled[1] && sSettled[2] && sSettled[4]) {
                testsupport::ChildReport("dimmed", DarkIn(sSettled[2], sWindow, sQuery, 5));
                testsupport::ChildReport("enabled", DarkIn(sSettled[4], sWindow, sQuery, 5));
                testsupport::ChildReport("cancel", DarkIn(sSettled[2], sWindow, sCancel, 5));
                testsupport::ChildReport("value", DarkIn(sSettled[1], sWindow, sValue, 3));
            }
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("editor"));
    ASSERT_EQ(run.Int("steps"), 5);
    EXPECT_TRUE(run.Bool("refused")) << "a click on the dimmed Query leaves the editor open";
    EXPECT_NE(run.Text("focus"), "bOK") << "nor does it take the focus";
    EXPECT_LT(run.Int("dimmed"), run.Int("enabled") / 2) << "Query is drawn dimmed while it cannot act";
    EXPECT_GT(run.Int("cancel"), 0) << "Cancel is drawn in black";
    EXPECT_EQ(run.Int("value"), 0) << "the empty text entry alone, no check box title over it";
}

// Records > Order By... with the editor on the headless screen: the user clicks Name in
// the list of fields, then ">>" and Sort. The criteria's list shows the new row; the
// list of records follows the order.
TEST_F(UserEnvironmentProgramTest, AnOrderIsMadeByClickingAFieldInTheOrderByEditor)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            RunFormDialogsOnHeadlessScreen(true);
            ASSERT_TRUE(listroad::SaveNames({ "r02", "r00", "r01" }));
            sRowsSeen.clear();
            sPhases = {
                [] { ControlKey(SDLK_e); },
                [] {
                    testsupport::ChildReport("editor", FindEditorRows("Order By"));
                    ClickRow("xFields", 1);
                },
                [] { ClickButton("Order By", "bOne"); },
                [] {
                    testsupport::ChildReport("editor again", FindEditorRows("Order By"));
                    ClickButton("Order By", "bOK");
                },
                [] {
                    if (OpenEditor("Order By")) {
                        testsupport::ChildReport("left open", true);
                        ClickButton("Order By", "bCancel");
                    }
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            RunFormDialogsOnHeadlessScreen(false);
            testsupport::ChildReport("sorted", SelectedNames());
            if (sSettled.size() == 5 && sSettled[1] && sSettled[3] && sRowsSeen.size() == 2) {
                testsupport::ChildReport("criterion shown", CellDots(sSettled[3], sRowsSeen[1], "xSorted", 1, 2, 120)
                                                                 != CellDots(sSettled[1], sRowsSeen[0], "xSorted", 1, 2, 120));
                testsupport::ChildReport("field listed", CellDots(sSettled[1], sRowsSeen[0], "xFields", 1, 2, 120).find('#')
                                                              != std::string::npos);
            }
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("editor"));
    EXPECT_TRUE(run.Bool("editor again"));
    ASSERT_EQ(run.Int("steps"), 5);
    EXPECT_FALSE(run.Bool("left open")) << "Sort ended the editor";
    EXPECT_TRUE(run.Bool("field listed")) << "the field list shows Name";
    EXPECT_TRUE(run.Bool("criterion shown")) << "the criteria's list shows the field added";
    EXPECT_EQ(run.Text("sorted"), "r00 r01 r02 ");
}

// The ink of a list cell read as an arrow: "up" for a solid triangle widening downwards
// (rows of ink without gaps, each at least as wide as the one above, the last ten
// pixels or more), "down" for one narrowing, "-" for anything else (a text has gaps).
std::string ArrowIn(cairo_surface_t* screen, EditorRows& rows, const char* list, int row, int from, int to)
{
    const std::string dots = CellDots(screen, rows, list, row, from, to);
    const size_t width = size_t(to - from);
    std::vector<size_t> widths;
    for (size_t y = 0; y * width < dots.size(); ++y) {
        const std::string line = dots.substr(y * width, width);
        const size_t l = line.find('#'), r = line.rfind('#');
        if (l == std::string::npos)
            continue;
        if (line.find('.', l) < r)
            return "-";
        widths.push_back(r - l + 1);
    }
    if (widths.size() < 6)
        return "-";
    if (std::is_sorted(widths.begin(), widths.end()) && widths.back() >= 10)
        return "up";
    if (std::is_sorted(widths.rbegin(), widths.rend()) && widths.front() >= 10)
        return "down";
    return "-";
}

// A click on a criterion's direction (the list's second column) turns it: the
// records are then sorted the other way, and the cell's icon turns from the arrow up
// (ascending) to the arrow down.
TEST_F(UserEnvironmentProgramTest, AClickOnACriterionsDirectionTurnsIt)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            RunFormDialogsOnHeadlessScreen(true);
            ASSERT_TRUE(listroad::SaveNames({ "r02", "r00", "r01" }));
            sRowsSeen.clear();
            sPhases = {
                [] { ControlKey(SDLK_e); },
                [] {
                    testsupport::ChildReport("editor", FindEditorRows("Order By"));
                    ClickRow("xFields", 1);
                },
                [] { ClickButton("Order By", "bOne"); },
                [] {
                    FindEditorRows("Order By");
                    ClickRow("xSorted", 1, 176);
                },
                [] {
                    FindEditorRows("Order By");
                    ClickButton("Order By", "bOK");
                },
                [] {
                    if (OpenEditor("Order By")) {
                        testsupport::ChildReport("left open", true);
                        ClickButton("Order By", "bCancel");
                    }
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            RunFormDialogsOnHeadlessScreen(false);
            testsupport::ChildReport("sorted", SelectedNames());
            if (sSettled.size() == 6 && sSettled[3] && sSettled[4] && sRowsSeen.size() == 3) {
                testsupport::ChildReport("before", ArrowIn(sSettled[3], sRowsSeen[1], "xSorted", 1, 166, 186));
                testsupport::ChildReport("after", ArrowIn(sSettled[4], sRowsSeen[2], "xSorted", 1, 166, 186));
            }
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("editor"));
    ASSERT_EQ(run.Int("steps"), 6);
    EXPECT_FALSE(run.Bool("left open")) << "Sort ended the editor";
    EXPECT_EQ(run.Text("before"), "up") << "an ascending criterion shows icon 652";
    EXPECT_EQ(run.Text("after"), "down") << "turned, it shows icon 653";
    EXPECT_EQ(run.Text("sorted"), "r02 r01 r00 ");
}

// A double click on a criterion opens it in the formula editor: the field's formula is
// shown, the user adds to it and clicks OK, and the criterion is that formula from then
// on (its row shows the formula's text); Sort orders by it.
TEST_F(UserEnvironmentProgramTest, ADoubleClickOnACriterionEditsItAsAFormula)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            RunFormDialogsOnHeadlessScreen(true);
            ASSERT_TRUE(listroad::SaveNames({ "r02", "r00", "r01" }));
            sRowsSeen.clear();
            sPhases = {
                [] { ControlKey(SDLK_e); },
                [] {
                    FindEditorRows("Order By");
                    ClickRow("xFields", 1);
                },
                [] { ClickButton("Order By", "bOne"); },
                [] {
                    FindEditorRows("Order By");
                    ClickRow("xSorted", 1);
                },
                [] {
                    // A double click on the row chosen.
                    FindEditorRows("Order By");
                    ClickRow("xSorted", 1);
                    ClickRow("xSorted", 1);
                },
                [] {
                    DialogHandle editor = OpenEditor("Calc Editor");
                    testsupport::ChildReport("formula editor", editor != nullptr);

                    if (!editor)
                        return;
                    Handle shown = GetDialogTextHandle(editor, "vFormula");
                    testsupport::ChildReport("formula", shown ? std::string(*shown, size_t(TbHandleGetSize(shown))) : "");
                    if (shown)
                        TbHandleDispose(shown);
                    TbRect r {};
                    GetDialogObjectRect(editor, "vFormula", &r);
                    TbWindow* w = editor->context->GetToolboxWindow();
                    testsupport::InjectClick(w->bounds.left + r.right - 8, w->bounds.top + r.bottom - 6);
                    Type("+\"z\"");
                    ClickButton("Calc Editor", "bOK");
                },
                [] {
                    testsupport::ChildReport("order by again", OpenEditor("Order By") != nullptr);
                    ClickButton("Order By", "bOK");
                },
                [] {
                    for (const char* form : { "Calc Editor", "Order By" })
                        if (OpenEditor(form)) {
                            testsupport::ChildReport("left open", form);
                            ClickButton(form, "bCancel");
                        }
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            RunFormDialogsOnHeadlessScreen(false);
            testsupport::ChildReport("sorted", SelectedNames());
            const std::vector<SortCriterion>& criteria = TableSortCriteria(1);
            testsupport::ChildReport("criteria", int64_t(criteria.size()));
            testsupport::ChildReport("a formula", !criteria.empty() && criteria[0].isField == 0);
            testsupport::ChildReport("formula row", DrawCriterionItem(1, 1).text);
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 8);
    EXPECT_TRUE(run.Bool("formula editor")) << "the double click opened the criterion";
    EXPECT_NE(run.Text("formula").find("]Name"), std::string::npos) << "the editor shows the criterion's field: "
                                                                     << run.Text("formula");
    EXPECT_TRUE(run.Bool("order by again"));
    EXPECT_EQ(run.Int("criteria"), 1) << "the criterion replaced, not added";
    EXPECT_TRUE(run.Bool("a formula"));
    EXPECT_NE(run.Text("formula row").find("\"z\""), std::string::npos) << run.Text("formula row");
    EXPECT_FALSE(run.Has("left open")) << run.Text("left open");
    EXPECT_EQ(run.Text("sorted"), "r00 r01 r02 ");
}

// A structure with users whose default user may not design: the program logs that
// user in as it starts and shows the records at once, without the Mode menu's help.
TEST_F(UserEnvironmentProgramTest, AUserWhoMayNotDesignStartsInTheUserEnvironment)
{
    RunInNewProcess(
        [] {
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            VSecurityProvider_7Q* users = TheSecurityManager()->OwnProvider();
            ASSERT_NE(users, nullptr);
            users->AddUser(0, "Designer", "d");
            users->AddUser(0, "Administrator", "a");
            ASSERT_EQ(users->AddUser(0, "Ann", ""), 3);
            ASSERT_EQ(users->Save(), noErr);
            CallWithStructureResFile([] { WriteResourceLong('d' << 24 | 'u' << 16 | 's' << 8 | 'r', -1, 3); });
        },
        ProgramLayers());
    quitAfterMain = false;
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            testsupport::ChildReport("user", int64_t(TheSecurityManager()->CurrentUserNumber()));
            // The idle rounds run outside the main process: what the environment showed
            // is read from the screen as it settled.
            sPhases = {
                [] {
                    testsupport::ChildReport("environment", CurrentUserModeContext() != nullptr);
                    testsupport::ChildReport("inks", sSettled.back() ? InkedLines(sSettled.back(), 3) : "none");
                    ControlKey(SDLK_q);
                },
            };
            static testsupport::PresentedScreens screens;
            settled::Begin(screens);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    EXPECT_EQ(run.Int("user"), 3) << "the default user, logged in without a dialog";
    EXPECT_TRUE(run.Bool("environment")) << "the user environment did not start by itself";
    EXPECT_EQ(run.Text("inks"), "ii-") << "the two records, listed";
}

// The same road on a real X server, through the built 7q: Mode > User by the menu and
// its arrow keys shows the records; Control-N, typed letters and Return add one, which
// the list then shows; Control-Q quits, and the next run reads the new record.
TEST_F(UserEnvironmentProgramTest, OnAnXServerTheListShowsAtOnceAndARecordIsAddedByTheKeys)
{
    testsupport::XvfbDisplay x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
    ASSERT_FALSE(xshots::Output("command -v xdotool").empty()) << "xdotool is missing (scripts/setup installs it)";
    ASSERT_FALSE(xshots::Output("command -v import").empty()) << "ImageMagick is missing (scripts/setup installs it)";
    RunInNewProcess([] { ASSERT_TRUE(listroad::SaveNames({ "r00", "r01", "r02" })); });
    testsupport::TempDir sandbox;
    programrun::MakeSandbox(sandbox.path());
    programrun::Options options;
    options.env = { { "DISPLAY", x.Display() }, { "SDL_VIDEODRIVER", "x11" }, { "SEVENQ_HEADLESS", "0" } };
    programrun::Program program(sandbox.path(), { structure }, options);
    env.Set("DISPLAY", x.Display());
    const std::filesystem::path png = sandbox.path() / "shot.png";
    std::string window;
    ASSERT_TRUE(programrun::WaitFor([&] { return !(window = xshots::WindowOfProcess(program.Pid())).empty(); }))
        << "no window came: " << program.Errors();
    auto titles = [&] { return xshots::MenuTitles(window, png); };
    std::vector<std::pair<int, int>> design;
    ASSERT_TRUE(programrun::WaitFor([&] { return (design = titles()).size() == 8; })) << program.Errors();
    // Bands of text rows in the left half of the screen below the strip: the list
    // window's title, the header and one per record.
    auto bands = [&] {
        xshots::Shot shot(window, png);
        // Below the menu bar and the tool bar's strip.
        return xshots::TextBands(shot, kTbMenuBarHeight + ToolBar7Q::GetHeight(0) + 4);
    };
    auto keys = [&](const std::string& k) {
        return std::system(("xdotool key --window " + window + " " + k).c_str()) == 0;
    };
    // Mode (the fifth title), then its second item.
    const int modeX = (design[4].first + design[4].second) / 2;
    // The menu opens over the tool bar's strip: the pixels below its title change.
    auto underMode = [&] {
        xshots::Shot shot(window, png);
        return xshots::ColumnPixels(shot, modeX, kTbMenuBarHeight + 2, kTbMenuBarHeight + 40);
    };
    const std::vector<uint32_t> closed = underMode();
    ASSERT_EQ(std::system(("xdotool mousemove --window " + window + " " + std::to_string(modeX) + " 10 click 1").c_str()), 0);
    ASSERT_TRUE(programrun::WaitFor([&] { return underMode() != closed; }, 60)) << "the Mode menu did not open";
    ASSERT_TRUE(keys("Down Down Return"));
    EXPECT_TRUE(programrun::WaitFor([&] { return titles().size() == 9 && bands() == 5; }, 60))
        << "the runtime bar and the list (title, header, three records) did not show: " << bands() << " bands, "
        << titles().size() << " titles; " << program.Errors();
    ASSERT_TRUE(keys("ctrl+n"));
    // The input form's first field has the focus.
    EXPECT_TRUE(programrun::WaitFor([&] { return bands() != 5; }, 60)) << "the input form did not open";
    ASSERT_EQ(std::system(("xdotool type --window " + window + " xyz").c_str()), 0);
    ASSERT_TRUE(keys("Return"));
    EXPECT_TRUE(programrun::WaitFor([&] { return bands() == 6; }, 60)) << "the new record is not listed: " << bands();
    // Control-Q quits at once, so xdotool can find the window gone on its way out:
    // what counts is that the program ends.
    [[maybe_unused]] const bool sent = keys("ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string names;
        for (int32_t i = 0; i < SelectionOf(1)->count; ++i)
            names += StoredName(SelectedRecordNumber(i, 1)) + " ";
        testsupport::ChildReport("names", names);
    });
    EXPECT_EQ(next.Text("names"), "r00 r01 r02 xyz ");
}

// The lines of one presented screen told by what they show: the first shown record
// (lines are recognised by their pixels against the lines seen before), "h" and the
// line that is inverted, "!" when a line shows another record than its place asks.
class LineReader {
public:
    explicit LineReader(TbPoint origin) : origin_(origin) {}

    std::string Read(cairo_surface_t* screen)
    {
        std::string strips[kLines];
        int inverted = -1;
        for (int line = 0; line < kLines; ++line) {
            int dark = 0;
            for (int y = 2; y < 18; ++y)
                for (int x = 20; x < 120; ++x) {
                    const bool ink = Dark(testsupport::PixelAt(screen, origin_.h + x, origin_.v + kHeader + 20 * line + y));
                    strips[line] += ink ? '#' : '.';
                    dark += ink ? 1 : 0;
                }
            if (dark > 16 * 100 / 2)
                inverted = line;
        }
        int first = -1000;
        for (int line = 0; line < kLines && first == -1000; ++line)
            if (line != inverted && known_.count(strips[line]))
                first = known_[strips[line]] - line;
        if (first == -1000)
            return "?";
        std::string out = std::to_string(first);
        if (inverted >= 0)
            out += "h" + std::to_string(inverted);
        for (int line = 0; line < kLines; ++line) {
            if (line == inverted)
                continue;
            auto it = known_.find(strips[line]);
            if (it == known_.end())
                known_[strips[line]] = first + line;
            else if (it->second != first + line)
                return out + "!";
        }
        return out;
    }

    // The lines of a screen that shows the first records, none inverted.
    void Learn(cairo_surface_t* screen)
    {
        known_.clear();
        known_[""] = -1; // never a strip
        for (int line = 0; line < kLines; ++line) {
            std::string strip;
            for (int y = 2; y < 18; ++y)
                for (int x = 20; x < 120; ++x)
                    strip += Dark(testsupport::PixelAt(screen, origin_.h + x, origin_.v + kHeader + 20 * line + y)) ? '#' : '.';
            known_[strip] = line;
        }
    }

    static constexpr int kLines = 16;

private:
    TbPoint origin_;
    std::map<std::string, int> known_;
};

// More records than the window holds: the bar's arrow and page parts, the wheel, End
// and Home bring the other records into view, an arrow key highlights a line, and what
// scrolled shows the same lines as a list drawn anew.
TEST_F(UserEnvironmentProgramTest, ALongListScrollsByItsBarTheWheelAndTheKeys)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            std::vector<std::string> names;
            for (int i = 0; i < 40; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "r%02d", i);
                names.push_back(name);
            }
            ASSERT_TRUE(listroad::SaveNames(names));
            // The window is the output form's size: 320 wide, 340 high; 16 lines of 20
            // below the header. The bar runs along its right edge. Each step is given
            // once the program has settled on the one before; the screens it settled on
            // are read.
            static TbPoint origin {};
            static int barX = 0;
            static const int bar = gdi::GetSystemMetrics(gdi::SM_CXVSCROLL);
            // The bar ends above the size box.
            static const int barBottom = 340 - kTbGrowBoxSize;
            sPhases = {
                [] {
                    TbWindow* window = CurrentUserModeContext()->EntryWindow();
                    PortSetter port(&window->port);
                    TbPortLocalToGlobal(&origin);
                    barX = origin.h + 320 - bar / 2;
                    testsupport::InjectClick(barX, origin.v + barBottom - bar / 2); // down arrow: one line
                },
                [] { testsupport::InjectClick(barX, origin.v + barBottom - bar - 4); }, // page part: a page
                [] {
                    testsupport::InjectMotion(origin.h + 15, origin.v + kHeader + 50);
                    SDL_Event wheel {};
                    wheel.wheel.type = SDL_MOUSEWHEEL;
                    wheel.wheel.y = -1; // toward the user: three lines further
                    InjectEvent(wheel);
                },
                [] { Key(SDLK_END); },
                [] { Key(SDLK_UP); }, // nothing highlighted: the last line
                [] { Key(SDLK_HOME); },
                [] { ControlKey(SDLK_q); },
            };
            RunEnvironmentThroughPhases();
            struct Screens {
                std::vector<cairo_surface_t*>& all;
                size_t Count() const { return all.size(); }
                cairo_surface_t* Shown(size_t i) const { return all[i]; }
            } screens { sSettled };

            // The first screen with every line inked shows records 0 to 15.
            LineReader reader(origin);
            size_t start = screens.Count();
            for (size_t i = 0; i < screens.Count() && start == screens.Count(); ++i)
                if (screens.Shown(i) && InkedLines(screens.Shown(i), LineReader::kLines) == std::string(LineReader::kLines, 'i'))
                    start = i;
            ASSERT_LT(start, screens.Count());
            reader.Learn(screens.Shown(start));
            std::string states;
            cairo_surface_t* back = nullptr;
            for (size_t i = start; i < screens.Count(); ++i) {
                const std::string state = screens.Shown(i) ? reader.Read(screens.Shown(i)) : "none";
                states += state + " ";
                if (state == "0")
                    back = screens.Shown(i);
            }
            testsupport::ChildReport("states", states);
            // The bar's thumb moved with the lines and came back.
            auto barColumn = [&](cairo_surface_t* screen) {
                std::string dots;
                for (int y = origin.v + bar; y < origin.v + barBottom - bar; ++y)
                    dots += Dark(testsupport::PixelAt(screen, barX, y)) ? '#' : '.';
                return dots;
            };
            cairo_surface_t* atEnd = nullptr;
            for (size_t i = start; i < screens.Count(); ++i)
                if (screens.Shown(i) && InkedLines(screens.Shown(i), 1) == "i" &&
                    barColumn(screens.Shown(i)) != barColumn(screens.Shown(start)))
                    atEnd = screens.Shown(i);
            testsupport::ChildReport("barMoved", atEnd != nullptr);
            testsupport::ChildReport("barBack", back && barColumn(back) == barColumn(screens.Shown(start)));
        },
        ProgramLayers());
    EXPECT_FALSE(run.Has("asked")) << run.Text("asked");
    // One line, a page of 15, three lines by the wheel, End to the last records, Up
    // highlights the last line, Home back to the first records (the highlight stays
    // on the last record, out of view).
    EXPECT_EQ(run.Text("states"), "0 1 16 19 24 24h15 0 ");
    EXPECT_TRUE(run.Bool("barMoved"));
    EXPECT_TRUE(run.Bool("barBack"));
}

// An input form without buttons of its own gets the palette; a record opened by Records >
// Modify Record and left by the palette's next arrow asks "SaveRecord" when it was
// changed, and the answer decides what the next run reads and where the entry stands.
const char kNameFormsWithoutButtons[] = R"(
form 3 "Input" {
    size 320 120
    page 1 {
        field "fName" 10 90 30 280 1 1
    }
}
form 4 "Output" {
    size 320 340
    page 1 {
        text "hName" 2 30 16 200 "Name"
        field "lName" 22 30 38 200 1 1
    }
}
)";

struct SaveQuestionCase {
    const char* name;
    const char* typed;   // added to the first record's name
    const char* answer;  // the button of "SaveRecord"; null: no question expected
    int lineAfterArrow;  // the line the entry shows after the arrow
    const char* stored;  // the names the next run reads
};

const SaveQuestionCase kSaveQuestionCases[] = {
    { "Save", "x", "bSave", 1, "r00x r01 r02 " },
    { "DontSave", "x", "bDontSave", 1, "r00 r01 r02 " },
    // Cancel keeps the changed record open; the palette's Cancel then asks again and
    // the changes are dropped.
    { "Cancel", "x", "bCancel", 0, "r00 r01 r02 " },
    { "Unchanged", "", nullptr, 1, "r00 r01 r02 " },
};

class UserEnvironmentSaveQuestionTest : public UserEnvironmentProgramTest,
                                        public ::testing::WithParamInterface<SaveQuestionCase> {
protected:
    void SetUp() override
    {
        sForms = kNameFormsWithoutButtons;
        UserEnvironmentProgramTest::SetUp();
    }
    void TearDown() override
    {
        UserEnvironmentProgramTest::TearDown();
        sForms = kForms;
    }
};

TEST_P(UserEnvironmentSaveQuestionTest, TheNextArrowAsksAboutTheChangesFirst)
{
    static SaveQuestionCase sCase;
    static std::filesystem::path sPng;
    sCase = GetParam();
    sPng = home.path() / "palette.png";
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01", "r02" }));
            static TbRect sWindow {};
            sPhases = {
                [] {
                    const TbPoint first = LineMargin(0);
                    testsupport::InjectClick(first.h, first.v);
                },
                [] { testsupport::ChildReport("menu", ChooseMenuItem(1800, 2)); },
                [] {
                    // The first record in the input form, the palette at the window's left.
                    testsupport::ChildReport("png", testsupport::SaveScreenPng(sPng));
                    if (TbWindow* w = TbWindowGetFront())
                        sWindow = w->bounds;
                    testsupport::ChildReport("left", int64_t(sWindow.left));
                    testsupport::ChildReport("top", int64_t(sWindow.top));
                    const TbPoint field = { int16_t(sWindow.top + 20), int16_t(sWindow.left + 78 + 150) };
                    testsupport::InjectClick(field.h, field.v);
                    Key(SDLK_END);
                    Type(sCase.typed);
                    if (sCase.answer)
                        DialogScript().Push(DialogScriptStep::Form("SaveRecord", {}, sCase.answer));
                    // The next arrow at (3, 3) of the palette.
                    testsupport::InjectClick(sWindow.left + 3 + 8, sWindow.top + 3 + 8);
                },
                [] {
                    VUserModeFormContext* list = CurrentUserModeContext();
                    testsupport::ChildReport("line", int64_t(list && list->nested_ ? list->nestedListEntry_ - 1 : -1));
                    if (std::strcmp(sCase.answer ? sCase.answer : "", "bCancel") == 0)
                        DialogScript().Push(DialogScriptStep::Form("SaveRecord", {}, "bDontSave"));
                    // The palette's Cancel at (24, 235).
                    testsupport::InjectClick(sWindow.left + 24 + 8, sWindow.top + 235 + 8);
                },
                [] {
                    VUserModeFormContext* list = CurrentUserModeContext();
                    testsupport::ChildReport("closed", list && !list->nested_);
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("scriptLeft", int64_t(DialogScript().Pending()));
        },
        ProgramLayers());
    const SaveQuestionCase& c = GetParam();
    EXPECT_TRUE(run.Bool("menu"));
    ASSERT_EQ(run.Int("steps"), 5);
    EXPECT_EQ(run.Text("alert"), "");
    std::string asked;
    for (const std::string& form : run.All("asked"))
        asked += form + " ";
    EXPECT_EQ(asked, !c.answer ? "" : std::strcmp(c.answer, "bCancel") == 0 ? "SaveRecord: SaveRecord: " : "SaveRecord: ");
    EXPECT_EQ(run.Int("scriptLeft"), 0);
    EXPECT_EQ(run.Int("line"), c.lineAfterArrow);
    EXPECT_TRUE(run.Bool("closed")) << "the palette's Cancel ended the entry";

    // On the first record the previous and first arrows are drawn disabled, the next
    // and last ones enabled: read back from the saved screen.
    ASSERT_TRUE(run.Bool("png"));
    cairo_surface_t* png = testsupport::LoadPngArgb(sPng);
    ASSERT_NE(png, nullptr);
    const int left = int(run.Int("left")), top = int(run.Int("top"));
    auto ink = [&](int x, int y) {
        int dark = 0;
        for (int v = top + y; v < top + y + kPaletteIconSize; ++v)
            for (int h = left + x; h < left + x + kPaletteIconSize; ++h)
                dark += Dark(testsupport::PixelAt(png, h, v)) ? 1 : 0;
        return dark;
    };
    EXPECT_GT(ink(3, 3), 0) << "next";
    EXPECT_GT(ink(38, 21), 0) << "last";
    EXPECT_EQ(ink(54, 82), 0) << "previous";
    EXPECT_EQ(ink(13, 56), 0) << "first";
    cairo_surface_destroy(png);

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        testsupport::ChildReport("names", SelectedNames());
    });
    EXPECT_EQ(next.Text("names"), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Answers, UserEnvironmentSaveQuestionTest, ::testing::ValuesIn(kSaveQuestionCases),
                         [](const ::testing::TestParamInfo<SaveQuestionCase>& info) { return info.param.name; });

// Control-Q while a record of the list is open in the input form: a changed record is
// asked about first; Save or Don't Save end the program, Cancel keeps the record open
// and the program running. The next run reads what was decided.
// A changed record left one way or another: what is typed, the answer to "SaveRecord"
// (null: no question expected), whether the first attempt left (false: Cancel kept the
// record, a second attempt drops it) and the names the next run reads.
struct LeaveCase {
    const char* name;
    const char* typed;
    const char* answer;
    bool leavesAtFirst;
    const char* stored;
};

// The forms the run asked for, one after another.
std::string AskedForms(const testsupport::ChildOutcome& run)
{
    std::string asked;
    for (const std::string& form : run.All("asked"))
        asked += form + " ";
    return asked;
}

// The question asked once, or twice when Cancel kept the record, or never; no scripted
// answer left over.
void ExpectLeaveQuestions(const testsupport::ChildOutcome& run, const LeaveCase& c)
{
    EXPECT_EQ(AskedForms(run), !c.answer ? "" : c.leavesAtFirst ? "SaveRecord: " : "SaveRecord: SaveRecord: ");
    EXPECT_EQ(run.Int("scriptLeft"), 0);
}

const LeaveCase kLeaveCases[] = {
    { "Save", "x", "bSave", true, "r00x r01 " },
    { "DontSave", "x", "bDontSave", true, "r00 r01 " },
    { "Cancel", "x", "bCancel", false, "r00 r01 " },
    { "Unchanged", "", nullptr, true, "r00 r01 " },
};

class UserEnvironmentQuitTest : public UserEnvironmentProgramTest, public ::testing::WithParamInterface<LeaveCase> {
protected:
    void SetUp() override
    {
        sForms = kNameFormsWithoutButtons;
        UserEnvironmentProgramTest::SetUp();
    }
    void TearDown() override
    {
        UserEnvironmentProgramTest::TearDown();
        sForms = kForms;
    }
};

TEST_P(UserEnvironmentQuitTest, ControlQWithARecordOpenEndsTheProgramAfterTheSaveQuestion)
{
    static LeaveCase sCase;
    sCase = GetParam();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            sPhases = {
                [] {
                    const TbPoint first = LineMargin(0);
                    testsupport::InjectClick(first.h, first.v);
                },
                [] { testsupport::ChildReport("menu", ChooseMenuItem(1800, 2)); },
                [] {
                    TbWindow* w = TbWindowGetFront();
                    ASSERT_NE(w, nullptr);
                    testsupport::InjectClick(w->bounds.left + 78 + 150, w->bounds.top + 20);
                    Key(SDLK_END);
                    Type(sCase.typed);
                    if (sCase.answer)
                        DialogScript().Push(DialogScriptStep::Form("SaveRecord", {}, sCase.answer));
                    ControlKey(SDLK_q);
                },
                // Reached only while the program still runs.
                [] {
                    VUserModeFormContext* list = CurrentUserModeContext();
                    testsupport::ChildReport("stillOpen", list && list->nested_);
                    DialogScript().Push(DialogScriptStep::Form("SaveRecord", {}, "bDontSave"));
                    ControlKey(SDLK_q);
                },
                [] {
                    testsupport::ChildReport("neverQuit", true);
                    PostQuitRequest();
                },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("scriptLeft", int64_t(DialogScript().Pending()));
        },
        ProgramLayers());
    const LeaveCase& c = GetParam();
    EXPECT_TRUE(run.Bool("menu"));
    EXPECT_FALSE(run.Has("neverQuit")) << "Control-Q did not end the program";
    EXPECT_EQ(run.Int("steps"), c.leavesAtFirst ? 3 : 4);
    EXPECT_EQ(run.Has("stillOpen"), !c.leavesAtFirst);
    if (!c.leavesAtFirst) {
        EXPECT_TRUE(run.Bool("stillOpen")) << "Cancel kept the record open";
    }
    ExpectLeaveQuestions(run, c);

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        testsupport::ChildReport("names", SelectedNames());
    });
    EXPECT_EQ(next.Text("names"), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Answers, UserEnvironmentQuitTest, ::testing::ValuesIn(kLeaveCases),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return info.param.name; });

// The close box of the window while a changed record of the list is open: the change is
// asked about as Quit asks. Save and Don't Save end the entry (the list shows again),
// Cancel keeps the record open with its change; the next run reads what was decided
// (the cases are Quit's).
class UserEnvironmentCloseBoxTest : public UserEnvironmentProgramTest,
                                    public ::testing::WithParamInterface<LeaveCase> {
protected:
    void SetUp() override
    {
        sForms = kNameFormsWithoutButtons;
        UserEnvironmentProgramTest::SetUp();
    }
    void TearDown() override
    {
        UserEnvironmentProgramTest::TearDown();
        sForms = kForms;
    }
};

TEST_P(UserEnvironmentCloseBoxTest, TheCloseBoxWithARecordOpenAsksAboutTheChangesFirst)
{
    static LeaveCase sCase;
    sCase = GetParam();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            sPhases = {
                [] {
                    const TbPoint first = LineMargin(0);
                    testsupport::InjectClick(first.h, first.v);
                },
                [] { testsupport::ChildReport("menu", ChooseMenuItem(1800, 2)); },
                [] {
                    TbWindow* w = TbWindowGetFront();
                    ASSERT_NE(w, nullptr);
                    testsupport::InjectClick(w->bounds.left + 78 + 150, w->bounds.top + 20);
                    Key(SDLK_END);
                    Type(sCase.typed);
                    if (sCase.answer)
                        DialogScript().Push(DialogScriptStep::Form("SaveRecord", {}, sCase.answer));
                    const TbPoint box = CloseBoxOf(w);
                    testsupport::ChildReport("box", box.h >= 0);
                    testsupport::InjectClick(box.h, box.v);
                },
                [] {
                    VUserModeFormContext* list = CurrentUserModeContext();
                    const bool open = list && list->nested_;
                    testsupport::ChildReport("stillOpen", open);
                    if (open) {
                        // Cancel kept it open: a second press, the changes dropped.
                        DialogScript().Push(DialogScriptStep::Form("SaveRecord", {}, "bDontSave"));
                        const TbPoint box = CloseBoxOf(TbWindowGetFront());
                        testsupport::InjectClick(box.h, box.v);
                    }
                },
                [] {
                    VUserModeFormContext* list = CurrentUserModeContext();
                    testsupport::ChildReport("closed", list && !list->nested_);
                    testsupport::ChildReport("running", list != nullptr);
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("scriptLeft", int64_t(DialogScript().Pending()));
        },
        ProgramLayers());
    const LeaveCase& c = GetParam();
    EXPECT_TRUE(run.Bool("menu"));
    EXPECT_TRUE(run.Bool("box"));
    ASSERT_EQ(run.Int("steps"), 5);
    EXPECT_EQ(run.Bool("stillOpen"), !c.leavesAtFirst);
    EXPECT_TRUE(run.Bool("closed"));
    EXPECT_TRUE(run.Bool("running")) << "the close box ends the entry, not the environment";
    ExpectLeaveQuestions(run, c);

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        testsupport::ChildReport("names", SelectedNames());
    });
    EXPECT_EQ(next.Text("names"), c.stored);
}

// Windows > Close All while a changed record of the list is open: the record is left
// as its close box leaves it (the save question first; Cancel stops the command with
// the record open), and the list's window stays with the environment running.
TEST_P(UserEnvironmentCloseBoxTest, CloseAllWithARecordOpenAsksAboutTheChangesAndKeepsTheList)
{
    static LeaveCase sCase;
    sCase = GetParam();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            sPhases = {
                [] {
                    const TbPoint first = LineMargin(0);
                    testsupport::InjectClick(first.h, first.v);
                },
                [] { testsupport::ChildReport("menu", ChooseMenuItem(1800, 2)); },
                [] {
                    TbWindow* w = TbWindowGetFront();
                    ASSERT_NE(w, nullptr);
                    testsupport::InjectClick(w->bounds.left + 78 + 150, w->bounds.top + 20);
                    Key(SDLK_END);
                    Type(sCase.typed);
                },
                [] {
                    if (sCase.answer)
                        DialogScript().Push(DialogScriptStep::Form("SaveRecord", {}, sCase.answer));
                    testsupport::ChildReport("closeAll", ChooseMenuItem(1601, 5));
                },
                [] {
                    VUserModeFormContext* list = CurrentUserModeContext();
                    const bool open = list && list->nested_;
                    testsupport::ChildReport("stillOpen", open);
                    if (open) {
                        DialogScript().Push(DialogScriptStep::Form("SaveRecord", {}, "bDontSave"));
                        ChooseMenuItem(1601, 5);
                    }
                },
                [] {
                    VUserModeFormContext* list = CurrentUserModeContext();
                    testsupport::ChildReport("closed", list && !list->nested_);
                    TbWindow* w = UserModeMainWindow();
                    testsupport::ChildReport("listShown", w && w->visible);
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("scriptLeft", int64_t(DialogScript().Pending()));
        },
        ProgramLayers());
    const LeaveCase& c = GetParam();
    EXPECT_TRUE(run.Bool("menu"));
    EXPECT_TRUE(run.Bool("closeAll"));
    ASSERT_EQ(run.Int("steps"), 6);
    EXPECT_EQ(run.Text("alert"), "") << "Close All is not told as unavailable";
    EXPECT_EQ(run.Bool("stillOpen"), !c.leavesAtFirst);
    EXPECT_TRUE(run.Bool("closed"));
    EXPECT_TRUE(run.Bool("listShown")) << "the list's window stays";
    ExpectLeaveQuestions(run, c);

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        testsupport::ChildReport("names", SelectedNames());
    });
    EXPECT_EQ(next.Text("names"), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Answers, UserEnvironmentCloseBoxTest, ::testing::ValuesIn(kLeaveCases),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return info.param.name; });

// Records > New Record, a name typed, then Cancel (Escape): the typed record is asked
// about before it goes. Save keeps it at the list's end, Don't Save drops it, Cancel
// goes back to the entry (a second Escape, Don't Save, ends it); nothing typed asks
// nothing. The next run reads what was decided.

const LeaveCase kNewCancelCases[] = {
    { "Save", "n", "bSave", true, "r00 r01 n " },
    { "DontSave", "n", "bDontSave", true, "r00 r01 " },
    { "Cancel", "n", "bCancel", false, "r00 r01 " },
    { "Unchanged", "", nullptr, true, "r00 r01 " },
};

class UserEnvironmentNewCancelTest : public UserEnvironmentProgramTest,
                                     public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(UserEnvironmentNewCancelTest, CancellingATypedNewRecordAsksFirst)
{
    static LeaveCase sCase;
    sCase = GetParam();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            sPhases = {
                [] {
                    ControlKey(SDLK_n);
                    Type(sCase.typed);
                    if (sCase.answer)
                        DialogScript().Push(DialogScriptStep::Form("SaveRecord", {}, sCase.answer));
                    Key(SDLK_ESCAPE);
                },
                [] {
                    VUserModeFormContext* list = CurrentUserModeContext();
                    const bool open = list && list->suspended_;
                    testsupport::ChildReport("stillOpen", open);
                    if (open) {
                        DialogScript().Push(DialogScriptStep::Form("SaveRecord", {}, "bDontSave"));
                        Key(SDLK_ESCAPE);
                    }
                },
                [] {
                    VUserModeFormContext* list = CurrentUserModeContext();
                    testsupport::ChildReport("ended", list && !list->suspended_);
                    testsupport::ChildReport("title", WindowTitleShown());
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("scriptLeft", int64_t(DialogScript().Pending()));
        },
        ProgramLayers());
    const LeaveCase& c = GetParam();
    ASSERT_EQ(run.Int("steps"), 3);
    EXPECT_EQ(run.Bool("stillOpen"), !c.leavesAtFirst);
    EXPECT_TRUE(run.Bool("ended"));
    ExpectLeaveQuestions(run, c);
    EXPECT_EQ(run.Text("title"), std::strcmp(c.stored, "r00 r01 n ") == 0 ? "T: 3 of 3" : "T: 2 of 2");

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        testsupport::ChildReport("names", SelectedNames());
    });
    EXPECT_EQ(next.Text("names"), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Answers, UserEnvironmentNewCancelTest, ::testing::ValuesIn(kNewCancelCases),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return info.param.name; });

// The environment's window when it has nothing to list: with no record selected it shows
// the picture of an empty list and the text that says so; with no form to show (the
// table's list names none) no context is made and the window shows the picture of a
// missing form (its only field is one no form shows, so no default form is made). The
// menus go on working: Control-Q quits.
// The picture is 48 by 48, centred in the window's content; `mark` is a pixel only it
// has (the blue lines of the empty list, the red cross of the missing form) and the
// sheet's dark border runs round it at x 8..39, y 4..43.
struct EmptyWindowCase {
    const char* name;
    int16_t formsListed;
    bool context;
    int markX, markY;
    uint32_t mark;
};

const EmptyWindowCase kEmptyWindowCases[] = {
    { "NoRecord", 2, true, 20, 12, 0x0000A0 },
    { "NoForm", 0, true, 24, 24, 0xC80000 },
};

class UserEnvironmentEmptyWindowTest : public UserEnvironmentProgramTest,
                                       public ::testing::WithParamInterface<EmptyWindowCase> {
protected:
    void SetUp() override
    {
        sFormsListed = GetParam().formsListed;
        // A table whose only field no form shows: none of its default forms can be made.
        if (sFormsListed == 0)
            sFields = { { "Data", kFieldBlob, 0 } };
        UserEnvironmentProgramTest::SetUp();
    }
    void TearDown() override
    {
        UserEnvironmentProgramTest::TearDown();
        sFormsListed = 2;
        sFields = { { "Name", kFieldAlpha, 20 } };
    }
};

TEST_P(UserEnvironmentEmptyWindowTest, TheWindowTellsWhatItLacks)
{
    static EmptyWindowCase sCase;
    sCase = GetParam();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            sPhases = {
                [] {
                    testsupport::ChildReport("context", CurrentUserModeContext() != nullptr);
                    testsupport::ChildReport("form", CurrentUserModeContext() && CurrentUserModeContext()->Form());
                    TbWindow* window = UserModeMainWindow();
                    testsupport::ChildReport("window", window != nullptr);
                    testsupport::ChildReport("title", WindowTitleShown());
                    TbWindowsMarkScreenChanged();
                    TbWindowsComposite(HostDisplayScreenSurface());
                    cairo_surface_t* screen = HostDisplayScreenSurface();
                    // The text that says what is lacking, centred 30 pixels above the bottom, the
                    // picture centred in the window, and nothing of the list's form elsewhere.
                    int marks = 0, border = 0, beyond = 0;
                    uint32_t mark = 0;
                    if (window && screen) {
                        const TbRect b = window->bounds;
                        const int cx = (b.left + b.right) / 2;
                        const int px = b.left + (b.right - b.left - 48) / 2, py = b.top + (b.bottom - b.top - 48) / 2;
                        mark = testsupport::PixelAt(screen, px + sCase.markX, py + sCase.markY) & 0xFFFFFF;
                        for (int y = b.top; y < b.bottom; ++y)
                            for (int x = b.left; x < b.right; ++x) {
                                if (!Dark(testsupport::PixelAt(screen, x, y)))
                                    continue;
                                const bool text = y >= b.bottom - 45 && y <= b.bottom - 25 && std::abs(x - cx) <= 140;
                                const int ix = x - px, iy = y - py;
                                const bool sheet = ix >= 8 && ix <= 39 && iy >= 4 && iy <= 43;
                                const bool edge = sheet && (ix == 8 || ix == 39 || iy == 4 || iy == 43);
                                if (text)
                                    ++marks;
                                else if (edge)
                                    ++border;
                                else if (!sheet)
                                    ++beyond;
                            }
                    }
                    testsupport::ChildReport("marks", int64_t(marks));
                    testsupport::ChildReport("border", int64_t(border));
                    testsupport::ChildReport("beyond", int64_t(beyond));
                    testsupport::ChildReport("mark", int64_t(mark));
                    ControlKey(SDLK_q);
                },
                [] { testsupport::ChildReport("neverQuit", true); PostQuitRequest(); },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    const EmptyWindowCase& c = GetParam();
    EXPECT_FALSE(run.Has("neverQuit"));
    EXPECT_EQ(run.Bool("context"), c.context);
    EXPECT_EQ(run.Bool("form"), c.formsListed > 0);
    EXPECT_TRUE(run.Bool("window"));
    EXPECT_GT(run.Int("marks"), 20) << "the text near the bottom of the window";
    EXPECT_EQ(run.Int("border"), 2 * 32 + 2 * 38) << "the picture's sheet, whole, in the middle of the window";
    EXPECT_EQ(run.Int("mark"), int64_t(c.mark)) << "the picture's own mark";
    EXPECT_EQ(run.Int("beyond"), 0) << "nothing of the form";
    if (c.formsListed > 0) {
        EXPECT_EQ(run.Text("title"), "T: 0 of 0");
        EXPECT_EQ(run.Text("alert"), "");
    } else {
        EXPECT_EQ(run.Text("title"), "T: 0 of 0");
    }
}

INSTANTIATE_TEST_SUITE_P(Lacks, UserEnvironmentEmptyWindowTest, ::testing::ValuesIn(kEmptyWindowCases),
                         [](const ::testing::TestParamInfo<EmptyWindowCase>& info) { return info.param.name; });

// The window's title counts the table's records once and again only when asked (or
// when more are shown than it counted); the list's window resizes freely within its
// limits; a command that leaves another (here Page Setup leaving Show All) runs it in
// the same go; a reload makes a new context over the same window; a table that does not
// exist is refused.
TEST_F(UserEnvironmentProgramTest, TheTitleCountsOnceAndACommandLeftPendingRunsNext)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            static TbWindow* sWindow = nullptr;
            sPhases = {
                [] {
                    testsupport::ChildReport("title0", WindowTitleShown());
                    // A record saved behind the list's back: the cached total stays.
                    listroad::SaveNames({ "r02" });
                    VUserModeFormContext* list = CurrentUserModeContext();
                    int16_t minW = 0, maxW = 0, minH = 0, maxH = 0;
                    const bool h = list && GetHorizontalResizing(*list, &minW, &maxW);
                    const bool v = list && GetVerticalResizing(*list, &minH, &maxH);
                    testsupport::ChildReport("limits", std::to_string(h) + std::to_string(v) + " " +
                                                           std::to_string(minW) + "x" + std::to_string(minH) + " " +
                                                           std::to_string(maxW) + "x" + std::to_string(maxH));
                },
                [] {
                    testsupport::ChildReport("title1", WindowTitleShown());
                    // Show Subset of the first line: counted again.
                    const TbPoint first = LineMargin(0);
                    testsupport::InjectClick(first.h, first.v);
                    ControlKey(SDLK_h);
                },
                [] {
                    testsupport::ChildReport("title2", WindowTitleShown());
                    TheMenuBarServices().runPageSetup = [] { PostUserModeCommand(kUserShowAllCommand); };
                    testsupport::ChildReport("menu", ChooseMenuItem(1700, 13));
                },
                [] {
                    testsupport::ChildReport("title3", WindowTitleShown());
                    // A highlighted line: a new context starts with none.
                    if (VUserModeFormContext* list = CurrentUserModeContext())
                        list->HighlightOnly(0);
                    sWindow = UserModeMainWindow();
                    testsupport::ChildReport("badTable", SwitchUserModeTable(7));
                    RequestUserModeTable(-1);
                },
                [] {
                    VUserModeFormContext* list = CurrentUserModeContext();
                    testsupport::ChildReport("newContext", list != nullptr && !list->IsHighlighted(0));
                    testsupport::ChildReport("sameWindow", UserModeMainWindow() == sWindow);
                    testsupport::ChildReport("title4", WindowTitleShown());
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 5);
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_EQ(run.Text("title0"), "T: 2 of 2");
    EXPECT_EQ(run.Text("title1"), "T: 2 of 2") << "the total is cached";
    EXPECT_EQ(run.Text("limits"), "11 70x70 32000x32000");
    EXPECT_EQ(run.Text("title2"), "T: 1 of 3") << "recounted after the command";
    EXPECT_TRUE(run.Bool("menu"));
    EXPECT_EQ(run.Text("title3"), "T: 3 of 3") << "Show All ran after Page Setup";
    EXPECT_FALSE(run.Bool("badTable"));
    EXPECT_TRUE(run.Bool("newContext"));
    EXPECT_TRUE(run.Bool("sameWindow"));
    EXPECT_EQ(run.Text("title4"), "T: 3 of 3");
}

// Windows > the first item folds the front window (the list's) to its title bar: its
// lines no longer show on the screen, nothing is told, and the menus go on (Control-Q
// quits).
TEST_F(UserEnvironmentProgramTest, TheWindowsMenusFirstItemFoldsTheFrontWindow)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            sPhases = {
                [] {
                    TbMenu* windows = TbMenuFindById(1601);
                    testsupport::ChildReport("enabled", windows && TbMenuItemIsEnabled(windows, 1));
                    Str255 text = {};
                    if (windows)
                        TbMenuItemGetText(windows, 1, text);
                    testsupport::ChildReport("item", std::string(reinterpret_cast<const char*>(text + 1), text[0]));
                    testsupport::ChildReport("front", TbWindowGetFront() == UserModeMainWindow());
                    testsupport::ChildReport("menu", ChooseMenuItem(1601, 1));
                },
                [] {
                    TbWindow* w = UserModeMainWindow();
                    testsupport::ChildReport("collapsed", w && w->collapsed);
                    testsupport::ChildReport("running", CurrentUserModeContext() != nullptr);
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            std::string inks;
            for (cairo_surface_t* settled : sSettled)
                inks += (settled ? InkedLines(settled, 2) : std::string("none")) + " ";
            testsupport::ChildReport("inks", inks);
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_TRUE(run.Bool("enabled"));
    EXPECT_EQ(run.Text("item"), "Minimize");
    EXPECT_TRUE(run.Bool("front"));
    EXPECT_TRUE(run.Bool("menu"));
    EXPECT_TRUE(run.Bool("collapsed"));
    EXPECT_TRUE(run.Bool("running"));
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_EQ(run.Text("inks"), "ii -- ") << "the lines shown, then folded away";
}

// Windows > Minimize All folds the list's window, Arrange Icons puts its title bar on
// the desktop's bottom edge, and Cascade unfolds it at the corner below the bars; none
// says "not available".
TEST_F(UserEnvironmentProgramTest, TheWindowsMenusArrangingItemsMoveTheListWindow)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            sPhases = {
                [] { testsupport::ChildReport("menu4", ChooseMenuItem(1601, 4)); },
                [] {
                    TbWindow* w = UserModeMainWindow();
                    testsupport::ChildReport("folded", w && w->collapsed);
                    testsupport::ChildReport("menu3", ChooseMenuItem(1601, 3));
                },
                [] {
                    TbWindow* w = UserModeMainWindow();
                    const TbRect area = GetMainWindowContentRect();
                    testsupport::ChildReport("onBottom",
                        w && w->bounds.top - kTbTitleBarHeight == area.bottom - kTbTitleBarHeight - 2 &&
                            w->bounds.left == area.left);
                    testsupport::ChildReport("menu2", ChooseMenuItem(1601, 2));
                },
                [] {
                    TbWindow* w = UserModeMainWindow();
                    const TbRect area = GetMainWindowContentRect();
                    testsupport::ChildReport("unfolded", w && !w->collapsed);
                    testsupport::ChildReport("atCorner", w && w->bounds.left == area.left + 4 &&
                                                             w->bounds.top == area.top + kTbTitleBarHeight + 4);
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 4);
    EXPECT_TRUE(run.Bool("menu4"));
    EXPECT_TRUE(run.Bool("folded"));
    EXPECT_TRUE(run.Bool("menu3"));
    EXPECT_TRUE(run.Bool("onBottom"));
    EXPECT_TRUE(run.Bool("menu2"));
    EXPECT_TRUE(run.Bool("unfolded"));
    EXPECT_TRUE(run.Bool("atCorner"));
    EXPECT_EQ(run.Text("alert"), "") << "nothing is told";
}

// Windows > Close All with two plug-in windows over the list: each is asked to close as
// its close box asks, the front one first; the one that refuses stays, the other
// goes, and the list's window stays with the environment running.
TEST_F(UserEnvironmentProgramTest, CloseAllAsksThePluginWindowsFrontToBackAndKeepsTheList)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            static std::string sAsked;
            static TbWindow* sGoes = nullptr;
            static TbWindow* sStays = nullptr;
            ExternalAreaCalls& calls = TheExternalAreaCalls();
            calls.FindRoutine = [](const std::string& name) { return int16_t(name.rfind("area", 0) == 0 ? 1 : 0); };
            calls.NewArea = [](TbWindow*, int16_t, const std::string&) { return TbHandleNewZeroed(8); };
            calls.DisposeArea = [](Handle area) { TbHandleDispose(area); };
            calls.Call = [](ExternalWindowEntry& entry, const ExternalAreaEvent& event, int32_t*) -> int32_t {
                if (event.what == kExtEventInit)
                    entry.privateData = 1;
                if (event.what == 17 && event.message == kExtAskClose) {
                    sAsked += entry.areaName + " ";
                    if (entry.areaName == "area-stays")
                        return kExtRefuseClose;
                }
                return 0;
            };
            sPhases = {
                [] {
                    const uint8_t title[] = "\x01p";
                    sGoes = OpenExternalWindow("area-goes", TbRect { 200, 300, 260, 420 }, title, 8, true);
                    sStays = OpenExternalWindow("area-stays", TbRect { 220, 330, 280, 450 }, title, 8, true);
                    testsupport::ChildReport("opened", sGoes && sStays);
                    if (sStays)
                        BringWindowToFront(sStays);
                },
                [] { testsupport::ChildReport("menu", ChooseMenuItem(1601, 5)); },
                [] {
                    testsupport::ChildReport("goes", int64_t(FindExternalWindowIndex(sGoes)));
                    testsupport::ChildReport("stays", int64_t(FindExternalWindowIndex(sStays)));
                    testsupport::ChildReport("asked", sAsked);
                    TbWindow* w = UserModeMainWindow();
                    testsupport::ChildReport("listShown", w && w->visible && CurrentUserModeContext() != nullptr);
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 3);
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_TRUE(run.Bool("menu"));
    EXPECT_EQ(run.Text("asked"), "area-stays area-goes ") << "asked front to back";
    EXPECT_EQ(run.Int("goes"), 0) << "closed";
    EXPECT_EQ(run.Int("stays"), 1) << "its refusal is obeyed";
    EXPECT_TRUE(run.Bool("listShown"));
    EXPECT_EQ(run.Text("alert"), "");
}

// A plug-in window over the list, in the started program: its area has idle passes
// from the environment's event loop, and a real click in the window's content reaches
// the area as its mouse-down event at the point inside the window; a real drag of its
// title bar moves it and the area hears 50, 25 and 24.
TEST_F(UserEnvironmentProgramTest, APluginWindowsAreaTakesTheClickAndTheIdlePassesOfTheLoop)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            static TbWindow* sWindow = nullptr;
            static int sIdles = 0;
            static std::string sClicks;
            static std::string sFrame;
            ExternalAreaCalls& calls = TheExternalAreaCalls();
            calls.FindRoutine = [](const std::string& name) { return int16_t(name == "area" ? 1 : 0); };
            calls.NewArea = [](TbWindow*, int16_t, const std::string&) { return TbHandleNewZeroed(8); };
            calls.DisposeArea = [](Handle area) { TbHandleDispose(area); };
            calls.Call = [](ExternalWindowEntry& entry, const ExternalAreaEvent& event, int32_t*) -> int32_t {
                if (event.what == kExtEventInit)
                    entry.privateData = 1;
                if (event.what == kExtEventIdle)
                    ++sIdles;
                if (event.what == kExtEventMouseDown)
                    sClicks += std::to_string(event.words[2]) + "," + std::to_string(event.words[1]) + " ";
                if (event.what == kExtEventDragged || event.what == kExtEventResized || event.what == kExtEventMoved)
                    sFrame += std::to_string(event.what) + " ";
                return 0;
            };
            sPhases = {
                [] {
                    const uint8_t title[] = "\x01p";
                    sWindow = OpenExternalWindow("area", TbRect { 200, 300, 260, 420 }, title, 8, true);
                    testsupport::ChildReport("opened", sWindow != nullptr);
                    if (!sWindow)
                        return;
                    // The phases run on the main fiber: the window becomes the environment
                    // process's, as when a method of that process opens it.
                    const int16_t owner = ProcessOfWindow(UserModeMainWindow());
                    ExternalWindowTable()[size_t(FindExternalWindowIndex(sWindow) - 1)].process = owner;
                    SetWindowOwner(sWindow, owner);
                    BringWindowToFront(sWindow);
                    sIdles = 0;
                },
                [] {
                    // The program may settle before the environment's loop had an idle
                    // pass of its own: this step is given again until the area had one.
                    if (sWindow && sIdles == 0) {
                        settled::sPhases.insert(settled::sPhases.begin() + std::ptrdiff_t(settled::sNext),
                                                settled::sPhases[settled::sNext - 1]);
                        return;
                    }
                    testsupport::ChildReport("idled", sIdles > 0);
                    if (sWindow)
                        testsupport::InjectClick(sWindow->bounds.left + 20, sWindow->bounds.top + 10);
                },
                [] {
                    testsupport::ChildReport("clicks", sClicks);
                    // The title bar pressed and released 40 right and 30 down.
                    if (sWindow) {
                        const int x = sWindow->bounds.left + 60, y = sWindow->bounds.top - 10;
                        testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, x, y);
                        testsupport::InjectMotion(x + 40, y + 30, SDL_BUTTON_LMASK);
                        testsupport::InjectButton(SDL_MOUSEBUTTONUP, x + 40, y + 30);
                    }
                },
                [] {
                    testsupport::ChildReport("frame", sFrame);
                    if (sWindow) {
                        testsupport::ChildReport("movedTo", std::to_string(sWindow->bounds.left) + ","
                                + std::to_string(sWindow->bounds.top));
                        CloseExternalWindow(sWindow, false);
                    }
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("stepsWanted", int64_t(sPhases.size()));
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), run.Int("stepsWanted"));
    ASSERT_GE(run.Int("steps"), 3);
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_TRUE(run.Bool("idled")) << "the loop's idle passes reach the area";
    EXPECT_EQ(run.Text("clicks"), "20,10 ") << "the click, inside the window";
    EXPECT_EQ(run.Text("movedTo"), "340,230") << "the window dragged by its title bar";
    EXPECT_EQ(run.Text("frame"), "50 25 24 ") << "the area is told";
    EXPECT_EQ(run.Text("alert"), "");
}

// The structure's change count ('XCXC' 0) raised while the list shows (as a design
// change does): the next idle round asks the window to draw again; with the same count
// the settled window asks nothing. The list draws its lines again after.
class UserEnvironmentStructureCountTest : public UserEnvironmentProgramTest,
                                          public ::testing::WithParamInterface<bool> {};

TEST_P(UserEnvironmentStructureCountTest, ANewStructureCountRedrawsTheWindow)
{
    static bool sBump;
    sBump = GetParam();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            sPhases = {
                [] {
                    TbWindow* w = UserModeMainWindow();
                    ASSERT_NE(w, nullptr);
                    testsupport::ChildReport("settled", FindUpdateNode(w) == nullptr);
                    if (sBump)
                        testsupport::ChildReport("count", int64_t(BumpStructureCounter()));
                    UserModeIdle(0);
                    testsupport::ChildReport("asked", FindUpdateNode(w) != nullptr);
                },
                [] { ControlKey(SDLK_q); },
            };
            RunEnvironmentThroughPhases();
            std::string inks;
            for (cairo_surface_t* settled : sSettled)
                inks += (settled ? InkedLines(settled, 2) : std::string("none")) + " ";
            testsupport::ChildReport("inks", inks);
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_TRUE(run.Bool("settled"));
    EXPECT_EQ(run.Bool("asked"), GetParam()) << "the window asked to draw again";
    EXPECT_EQ(run.Text("inks"), "ii ii ");
}

INSTANTIATE_TEST_SUITE_P(Count, UserEnvironmentStructureCountTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Raised" : "Same"; });

// A form saved again while the list shows it (as the form editor saves it): the next
// idle round reopens the list from the stored form, here one whose field moved right
// (its lines' left part goes blank). Another form saved changes nothing on the screen.
class UserEnvironmentFormInUseTest : public UserEnvironmentProgramTest,
                                     public ::testing::WithParamInterface<std::pair<int16_t, const char*>> {};

TEST_P(UserEnvironmentFormInUseTest, TheShownFormSavedAgainIsShownAsStored)
{
    static int16_t sSaved;
    sSaved = GetParam().first;
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            sPhases = {
                [] {
                    std::vector<CompiledForm> forms;
                    std::string error;
                    const char moved[] = R"(
form 4 "Output" {
    size 320 340
    page 1 {
        text "hName" 2 30 16 200 "Name"
        field "lName" 22 120 38 290 1 1
    }
}
)";
                    ASSERT_TRUE(CompileFormText(moved, "Moved", &forms, &error)) << error;
                    ASSERT_EQ(forms.size(), 1u);
                    testsupport::ChildReport("saved", WriteResourceData("FO7Q"_os, sSaved, forms[0].bytes.data(),
                                                                        int32_t(forms[0].bytes.size()), true) == noErr);
                },
                [] { ControlKey(SDLK_q); },
            };
            RunEnvironmentThroughPhases();
            std::string inks;
            for (cairo_surface_t* settled : sSettled)
                inks += (settled ? InkedLines(settled, 2) : std::string("none")) + " ";
            testsupport::ChildReport("inks", inks);
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_TRUE(run.Bool("saved"));
    EXPECT_EQ(run.Text("inks"), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Saved, UserEnvironmentFormInUseTest,
                         ::testing::Values(std::make_pair(kOutputId, "ii -- "), std::make_pair(kInputId, "ii ii ")),
                         [](const ::testing::TestParamInfo<std::pair<int16_t, const char*>>& info) {
                             return info.param.first == kOutputId ? "TheListsForm" : "AnotherForm";
                         });

// A quit event that ends the program at once (as a form's Quit button sends it) while
// the list shows: the program ends cleanly (the environment's context used to be
// destroyed after the screen had gone, and the program crashed on its way out).
TEST_F(UserEnvironmentProgramTest, AQuitEventEndingTheProgramAtOnceEndsItCleanly)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
#if defined(__SANITIZE_ADDRESS__)
            // The program ends this process from inside its run: what the test's own
            // fixtures hold then (the presented screens) is never given back.
            __lsan_disable();
#endif
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            sPhases = {
                [] {
                    testsupport::ChildReport("shown", UserModeMainWindow() != nullptr);
                    PostApplicationEvent(Sched().shownMenuBarProcess, "QUIT"_os, 1);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers(), true);
    EXPECT_TRUE(run.Bool("shown"));
    EXPECT_FALSE(run.Bool("ran")) << "the program ended at once";
    EXPECT_EQ(run.Text("alert"), "");
}

// Mode > User with the environment's window shrunk and pushed under the tool bar: the
// window comes back at least 110 x 70 and in place under it.
TEST_F(UserEnvironmentProgramTest, UserModeBringsTheWindowBackIntoPlace)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            sPhases = {
                [] {
                    TbWindow* w = UserModeMainWindow();
                    ASSERT_NE(w, nullptr);
                    TbWindowMove(w, 30, 2, false);
                    TbWindowResize(w, 60, 40, true);
                    testsupport::ChildReport("moved", std::to_string(w->bounds.left) + "," + std::to_string(w->bounds.top));
                    testsupport::ChildReport("menu", ChooseMenuItem(1702, 2));
                },
                [] {
                    TbWindow* w = UserModeMainWindow();
                    ASSERT_NE(w, nullptr);
                    const TbRect& p = w->port.portRect;
                    testsupport::ChildReport("placed", std::to_string(w->bounds.left) + "," + std::to_string(w->bounds.top) + " " +
                                                           std::to_string(p.right - p.left) + "x" +
                                                           std::to_string(p.bottom - p.top));
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_EQ(run.Text("moved"), "30,2");
    EXPECT_TRUE(run.Bool("menu"));
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_EQ(run.Text("placed"), "10,80 110x70");
}

// A user outside the design group: design mode and backup sent as pending commands,
// and design mode as the tool bar's application event, are refused with the access
// error; the environment goes on and no backup is asked.
struct RefusedCommand {
    const char* name;
    int32_t command;  // posted as a pending command; 0: the application event below
    uint32_t event;
};

const RefusedCommand kRefusedCommands[] = {
    { "DesignPending", 1702 * 65536 + 1, 0 },
    { "BackupPending", 1700 * 65536 + 10, 0 },
    { "HelpTipsPending", 1800 * 65536 + 11, 0 },
    { "DesignEvent", 0, 0x44534D44 /* DSMD */ },
};

class UserEnvironmentRightsTest : public UserEnvironmentProgramTest,
                                  public ::testing::WithParamInterface<RefusedCommand> {};

TEST_P(UserEnvironmentRightsTest, ACommandTheUserMayNotRunIsRefused)
{
    static RefusedCommand sRefused;
    sRefused = GetParam();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            VSecurityProvider_7Q* users = TheSecurityManager() ? TheSecurityManager()->OwnProvider() : nullptr;
            ASSERT_NE(users, nullptr);
            ASSERT_EQ(users->AddUser(0, "Designer", "d"), 1);
            ASSERT_EQ(users->AddUser(0, "Administrator", "a"), 2);
            const int16_t ann = users->AddUser(0, "Ann", "pw");
            VSecurityToken* token = TheSecurityManager()->GetToken(ann, nullptr);
            ASSERT_NE(token, nullptr);
            SetProcessToken(CurrentProcessNumber(), token);
            token->Release();
            sPhases = {
                [] {
                    // To the process that shows the bar (the idle round runs in none).
                    const int16_t environment = Sched().shownMenuBarProcess;
                    if (sRefused.command)
                        PostMenuCommand(environment, sRefused.command);
                    else
                        PostApplicationEvent(environment, sRefused.event, 0);
                },
                [] {
                    testsupport::ChildReport("running", CurrentUserModeContext() != nullptr);
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_TRUE(run.Bool("running")) << "design mode did not take over";
    std::string asked;
    for (const std::string& form : run.All("asked"))
        asked += form + "|";
    EXPECT_EQ(asked, "attention:No access right|") << "the access error, and no backup asked";
}

INSTANTIATE_TEST_SUITE_P(Commands, UserEnvironmentRightsTest, ::testing::ValuesIn(kRefusedCommands),
                         [](const ::testing::TestParamInfo<RefusedCommand>& info) { return info.param.name; });

// Mode > Application runs the structure's own menu bars; a structure with none greys it.
TEST_F(UserEnvironmentProgramTest, ApplicationModeIsGreyedWithoutMenuBarsOfTheStructure)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            sPhases = {
                [] {
                    TbMenu* mode = TbMenuFindById(1702);
                    testsupport::ChildReport("design", mode && TbMenuItemIsEnabled(mode, 1));
                    testsupport::ChildReport("application", mode && TbMenuItemIsEnabled(mode, 3));
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 1);
    EXPECT_TRUE(run.Bool("design"));
    EXPECT_FALSE(run.Bool("application"));
}

// Special > the rows past its separator name plug-in window kinds and open plug-in
// windows; with none of either, a row sent as a pending command does nothing: no alert,
// the list goes on as it was.
TEST_F(UserEnvironmentProgramTest, ASpecialRowWithNoPluginWindowDoesNothing)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00" }));
            sPhases = {
                [] { PostMenuCommand(Sched().shownMenuBarProcess, 1801 * 65536 + 5); },
                [] { PostMenuCommand(Sched().shownMenuBarProcess, 1801 * 65536 + 6); },
                [] {
                    testsupport::ChildReport("running", CurrentUserModeContext() != nullptr);
                    testsupport::ChildReport("title", WindowTitleShown());
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 3);
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_EQ(run.All("asked").size(), 0u);
    EXPECT_TRUE(run.Bool("running"));
    EXPECT_EQ(run.Text("title"), "T: 1 of 1");
}

// Records > Query > Search by Index... opens the index search window on the listed
// table; a table without an indexed field is told so and its selection stays.
TEST_F(UserEnvironmentProgramTest, SearchByIndexOpensTheIndexSearchWindow)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            ASSERT_TRUE(listroad::SaveNames({ "r00", "r01" }));
            sPhases = {
                [] { testsupport::ChildReport("menu", ChooseMenuItem(1800, 7, 181, 5)); },
                [] { ControlKey(SDLK_q); },
            };
            RunEnvironmentThroughPhases();
            testsupport::ChildReport("listed", SelectedNames());
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("menu"));
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_EQ(run.Text("alert"), "This table has no indexed field to search in.");
    EXPECT_EQ(run.Text("listed"), "r00 r01 ");
}

} // namespace
