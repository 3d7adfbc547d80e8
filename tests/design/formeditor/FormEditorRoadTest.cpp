// The form editor as a person reaches it in the built 7q on an X server: Design >
// Forms opens the chooser of the demo's tables and their forms, the first form chosen
// and Return open the editor window (the form editor's bar in front), whose saved
// screen shows every object of the form's first page drawn at its stored bounds;
// File > Close closes the window and the Windows menu no longer lists it.
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/MenuStatus.h"
#include "design/formeditor/PropsDialog.h"
#include "design/formeditor/ObjectCreation.h"

#include "app/DatabaseSettings.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "framework/core/VArrayValue.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VDropDown.h"

#include "tests/app/XProgram.h"
#include "tests/design/formeditor/FormEditorX.h"
#include "tests/design/methodeditor/MethodEditorX.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/ProgramForms.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using methodeditorx::FindBand;

// The design area's background, as the shots read it.
constexpr uint32_t kAreaWhite = 0xFFFFFF;

class FormEditorRoadTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
    }
};

TEST_F(FormEditorRoadTest, DesignFormsOpensTheFormWithItsObjectsAtTheirBoundsAndFileCloseTakesItAway)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    // The demo made; its first table's first form and the objects of its first page,
    // as the program reads them, and the shipped forms of the editor's windows.
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            ProgramForm editorForm, chooser, userForm;
            testsupport::ChildReport("forms", ReadProgramForm(kFormEditorForm, &editorForm)
                                                  && ReadProgramForm(kFormChooserForm, &chooser)
                                                  && ReadProgramForm(kUserFormEditorForm, &userForm));
            if (const ProgramFormObject* area = editorForm.Find(kEditorAreaName))
                testsupport::ChildReport("area", std::vector<int32_t> { area->rect.top, area->rect.left });
            const DatabaseContext& c = TheDatabaseContext();
            if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
                return;
            int16_t id;
            std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
            LayoutEditor e(id, 0, -1);
            e.SetTable(1);
            e.LoadForm();
            std::vector<int32_t> bounds;
            for (LayoutObject* o = e.GetPageFirstObject(1); o; o = o->GetNext())
                bounds.insert(bounds.end(), { o->fBounds.top, o->fBounds.left, o->fBounds.bottom, o->fBounds.right });
            testsupport::ChildReport("bounds", bounds);
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("forms")) << "the editor's shipped forms are missing";
    const std::vector<int32_t> area = made.Ints("area");
    ASSERT_EQ(area.size(), 2u);
    const std::vector<int32_t> bounds = made.Ints("bounds");
    ASSERT_GE(bounds.size(), 4u) << "the demo's form has no objects on its first page";
    newDatabase = false;

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto at = [&](int x0, int y0) {
        return "mousemove --window " + window + " " + std::to_string(x0) + " " + std::to_string(y0);
    };
    const std::vector<std::pair<int, int>> titles = x.Titles();
    ASSERT_GE(titles.size(), 8u);
    // A menu opens over the tool bar's strip: the pixels below its title change.
    auto under = [&](int titleX) { return xshots::ColumnPixels(x.Shot(), titleX, kTbMenuBarHeight + 2, kTbMenuBarHeight + 440); };
    // The Windows menu (the title before Help) opened and closed again: how far down
    // it reaches, the last line where the open menu's pixels differ from the screen's.
    auto windowsMenu = [&](const std::vector<std::pair<int, int>>& bar) {
        const int menuX = (bar[bar.size() - 2].first + bar[bar.size() - 2].second) / 2;
        const std::vector<uint32_t> closed = under(menuX);
        EXPECT_TRUE(run(at(menuX, 10) + " click 1"));
        std::vector<uint32_t> open;
        EXPECT_TRUE(programrun::WaitFor([&] { return (open = under(menuX)) != closed; }, 60)) << "the Windows menu did not open";
        EXPECT_TRUE(run("key --window " + window + " Escape"));
        EXPECT_TRUE(programrun::WaitFor([&] { return under(menuX) == closed; }, 60)) << "the Windows menu stayed";
        int reach = -1;
        for (size_t i = 0; i < open.size() && i < closed.size(); ++i)
            if (open[i] != closed[i])
                reach = int(i);
        return reach;
    };
    const int listedBefore = windowsMenu(titles);

    // The editor's title band; its content begins below it. The form's objects are
    // drawn right of the palette, inside the rulers, at their stored bounds.
    int editorTop = -1, editorLeft = -1;
    ASSERT_NO_FATAL_FAILURE(formeditorx::OpenFirstForm(x, editorTop, editorLeft));
    const int originX = editorLeft + area[1] + 20, originY = editorTop + 20 + area[0] + 20;
    int checked = 0;
    std::string missed;
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot(window, x.Png());
        checked = 0;
        missed.clear();
        for (size_t i = 0; i + 3 < bounds.size(); i += 4) {
            const int top = originY + bounds[i], left = originX + bounds[i + 1];
            const int bottom = originY + bounds[i + 2], right = originX + bounds[i + 3];
            // Objects beyond the window's 666 by 366 are scrolled out of sight.
            if (right >= editorLeft + 666 - 16 || bottom >= editorTop + 20 + 366 - 16 || right - left < 6)
                continue;
            ++checked;
            // Each object draws itself: something other than the white of the area
            // inside its bounds (its frame, its label or its text).
            bool found = false;
            for (int y = top; y < bottom && !found; ++y)
                for (int x0 = left; x0 < right && !found; ++x0)
                    found = (shot.At(x0, y) & 0xFFFFFF) != kAreaWhite;
            if (!found)
                missed += " (" + std::to_string(bounds[i]) + "," + std::to_string(bounds[i + 1]) + ")";
        }
        return checked > 0 && missed.empty();
    }, 60)) << "objects not drawn at their bounds:" << missed << " of " << checked;
    const int listedOpen = windowsMenu(xshots::MenuTitles(window, x.Png()));
    EXPECT_GE(listedOpen, listedBefore + 15) << "the Windows menu lists the editor in a row of its own";

    // File > Close: the third item of the second title; the design bar comes back.
    const std::vector<std::pair<int, int>> bar = xshots::MenuTitles(window, x.Png());
    ASSERT_EQ(bar.size(), 10u);
    const int fileX = (bar[1].first + bar[1].second) / 2;
    const std::vector<uint32_t> fileClosed = under(fileX);
    ASSERT_TRUE(run(at(fileX, 10) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return under(fileX) != fileClosed; }, 60)) << "the File menu did not open";
    ASSERT_TRUE(run(at(bar[1].first + 20, kTbMenuBarHeight + 8 + 19 * 2) + " click 1"));
    std::vector<std::pair<int, int>> after;
    ASSERT_TRUE(programrun::WaitFor([&] { return (after = xshots::MenuTitles(window, x.Png())).size() == 8; }, 60))
        << "File > Close did not close the editor: " << program.Errors();
    EXPECT_EQ(windowsMenu(after), listedBefore) << "the Windows menu still lists the editor";

    [[maybe_unused]] const bool sent = run("key --window " + window + " ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();
}

} // namespace

namespace {

// The stored option's size in bytes, -1 when there is none.
int64_t OptionSize(int16_t number)
{
    Handle h = nullptr;
    if (GetResourceCopy(MakeOSType('F', 'O', 'p', 't'), number, &h, false) != noErr || !h)
        return -1;
    const int64_t size = TbHandleGetSize(h);
    TbHandleDispose(h);
    return size;
}

TEST_F(FormEditorRoadTest, TheDatabasePropertiesPageWritesTheEditorsOptionsThatTheNextRunReads)
{
    testsupport::ChildOutcome wrote = RunInNewProcess(
        [] {
            DialogVariables page;
            LoadFormEditorPage(page);
            testsupport::ChildReport("shown", page["fe_autoMagnet"] + page["fe_pas_deplacement"]
                                                  + page["fe_autoscroll1"] + page["fe_affichage_3"]);
            page["fe_autoMagnet"] = "0";
            page["fe_pas_deplacement"] = "7";
            page["fe_autoscroll1"] = "0";
            page["fe_affichage_3"] = "0";
            SaveFormEditorPage(page);
            testsupport::ChildReport("sizes", std::vector<int32_t> { int32_t(OptionSize(1000)), int32_t(OptionSize(1003)),
                                                                     int32_t(OptionSize(1004)), int32_t(OptionSize(1007)) });
            // Option 8 is none of the seven: nothing is written.
            SetOption(8, 1);
            testsupport::ChildReport("eighth", OptionSize(1012));
        },
        ProgramLayers());
    EXPECT_EQ(wrote.Text("shown"), "12011") << "the defaults: magnetism, a step of 20, scrolling, display";
    EXPECT_EQ(wrote.Ints("sizes"), (std::vector<int32_t> { 1, 2, 1, 1 })) << "bytes and a 16-bit step";
    EXPECT_EQ(wrote.Int("eighth"), -1);
    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("stored", std::vector<int32_t> { FormEditorSetting(1000, 9), FormEditorSetting(1003, 9),
                                                                      FormEditorSetting(1004, 9), FormEditorSetting(1007, 9),
                                                                      FormEditorSetting(1008, 9) });
            DialogVariables page;
            LoadFormEditorPage(page);
            testsupport::ChildReport("shown", page["fe_autoMagnet"] + page["fe_pas_deplacement"]
                                                  + page["fe_autoscroll1"] + page["fe_affichage_3"]);
            testsupport::ChildReport("magnetism", Option1000WithKey(false));
        },
        ProgramLayers());
    // 1004 is stored inverted; an option left as it was is not written (9: none).
    EXPECT_EQ(next.Ints("stored"), (std::vector<int32_t> { 0, 7, 1, 0, 9 }));
    EXPECT_EQ(next.Text("shown"), "0700");
    EXPECT_FALSE(next.Bool("magnetism")) << "the drag's magnetism is the page's";
}

TEST_F(FormEditorRoadTest, TheEditorsSettingsAreKeptForTheNextRunAndSetTheShiftStep)
{
    testsupport::ChildOutcome wrote = RunInNewProcess(
        [] {
            testsupport::ChildReport("before", int64_t(FormEditorSetting(1003, 20)));
            testsupport::ChildReport("written", SetFormEditorSetting(1003, 7));
        },
        ProgramLayers());
    EXPECT_EQ(wrote.Int("before"), 20) << "never set: the default";
    ASSERT_TRUE(wrote.Bool("written"));
    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("step", int64_t(FormEditorSetting(1003, 20)));
            testsupport::ChildReport("display", int64_t(FormEditorSetting(1005, 1)));
            // Shift with the down arrow moves a selected object by the stored step.
            LayoutEditor* editor = new LayoutEditor();
            auto* rect = new RectObject(editor);
            rect->fBounds = TbRect { 10, 10, 30, 50 };
            rect->fSelected = 1;
            editor->fPages.lastPage = 0;
            editor->fPages.pages.assign(1, { rect, rect });
            editor->loaded = editor->editable = true;
            FormAreaEvent e;
            e.code = kAreaKeyDown;
            e.event.what = kEventKeyDown;
            e.event.message = 31;
            e.event.modifiers = kModifierShift;
            EditorAreaCallback(&editor, e);
            testsupport::ChildReport("top", int64_t(rect->fBounds.top));
            delete editor;
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("step"), 7);
    EXPECT_EQ(next.Int("display"), 1);
    EXPECT_EQ(next.Int("top"), 17);
}

// The palette's "tZoom" pop-up shows the editor's factor however it came (a zoom step,
// the pop-up, a refused factor) and a choice in it sets the factor its percentage
// names, in the editor window of the demo's first form opened as the program opens it.
TEST_F(FormEditorRoadTest, TheZoomPopUpShowsTheFactorAndAChoiceInItSetsIt)
{
    struct Case {
        const char* what;
        int32_t choose; // the pop-up's item; 0 an editor step, -1 the step out
        double factor;
        const char* item;
    };
    static const Case cases[] = {
        { "a zoom step in", 0, 2, "200%" },
        { "the pop-up's last item", 5, 8, "800%" },
        { "a step past the last", 0, 8, "800%" },
        { "the pop-up's first item", 1, 0.5, "50%" },
        { "a step out of the first", -1, 0.5, "50%" },
        { "the pop-up's second item", 2, 1, "100%" },
    };
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            const DatabaseContext& c = TheDatabaseContext();
            if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
                return;
            int16_t id;
            std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
            if (!OpenFormInEditor(1, id) || FormEditorWindows().empty())
                return;
            CFormEditorDlog* window = FormEditorWindows()[0];
            LayoutEditor* e = window->Editor();
            VTextDropDown* popUp = window->ZoomPopUp();
            testsupport::ChildReport("pop-up", e && popUp && popUp->GetCommand() && popUp->GetCommand()->GetChoices());
            if (!e || !popUp || !popUp->GetCommand() || !popUp->GetCommand()->GetChoices())
                return;
            VCommand* zoom = popUp->GetCommand();
            testsupport::ChildReport("items", int64_t(zoom->GetChoices()->GetCount()));
            auto shown = [&] {
                if (zoom->IsValueNull())
                    return std::string();
                VStr<255> text;
                zoom->GetValueText(text);
                std::string out;
                for (int32_t i = 1; i <= text.GetLength(); ++i)
                    out.push_back(char(text.GetUniCharAt(i)));
                return out;
            };
            testsupport::ChildReport("opened", shown());
            for (size_t i = 0; i < std::size(cases); ++i) {
                if (cases[i].choose > 0) {
                    // As the drop-down's list tells its window of a choice.
                    zoom->SelectChoice(nullptr, cases[i].choose, false);
                    popUp->Notify(popUp, kZoomPopUpCommand, 0);
                } else {
                    e->StepZoom(cases[i].choose < 0);
                }
                testsupport::ChildReport("zoom " + std::to_string(i), int64_t(e->zoom * 100));
                testsupport::ChildReport("shown " + std::to_string(i), shown());
            }
            // A factor the editor refuses, and an item the pop-up lacks, leave it shown.
            e->SetZoom(3);
            window->OnObjectEvent("tZoom", 9);
            testsupport::ChildReport("refused", int64_t(e->zoom * 100));
            testsupport::ChildReport("still", shown());
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("pop-up")) << "the palette's form has no zoom pop-up";
    EXPECT_EQ(run.Int("items"), 5);
    EXPECT_EQ(run.Text("opened"), "100%") << "a new editor at 1.0";
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(run.Int("zoom " + std::to_string(i)), int64_t(cases[i].factor * 100));
        EXPECT_EQ(run.Text("shown " + std::to_string(i)), cases[i].item);
    }
    EXPECT_EQ(run.Int("refused"), 100);
    EXPECT_EQ(run.Text("still"), "100%");
}

} // namespace

namespace {

// The objects of the first page of the demo's first form: names (joined by '|') and
// bounds, as a process of the program reads them from the structure.
void ReportFirstForm()
{
    const DatabaseContext& c = TheDatabaseContext();
    if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
        return;
    int16_t id;
    std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
    LayoutEditor e(id, 0, -1);
    e.SetTable(1);
    e.LoadForm();
    std::vector<int32_t> bounds;
    std::string names;
    for (LayoutObject* o = e.GetPageFirstObject(1); o; o = o->GetNext()) {
        bounds.insert(bounds.end(), { o->fBounds.top, o->fBounds.left, o->fBounds.bottom, o->fBounds.right });
        uint8_t name[32];
        o->GetName(name);
        names += std::string(reinterpret_cast<const char*>(name + 1), name[0]) + "|";
    }
    testsupport::ChildReport("bounds", bounds);
    testsupport::ChildReport("names", names);
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find('|', from)) != std::string::npos; from = at + 1)
        out.push_back(text.substr(from, at - from));
    return out;
}

TEST_F(FormEditorRoadTest, AClickShowsTheKnobsADragMovesUndoPutsBackAndTheSavedMoveIsThereNextRun)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            ProgramForm editorForm;
            if (ReadProgramForm(kFormEditorForm, &editorForm))
                if (const ProgramFormObject* area = editorForm.Find(kEditorAreaName))
                    testsupport::ChildReport("area", std::vector<int32_t> { area->rect.top, area->rect.left });
            ReportFirstForm();
        },
        ProgramLayers());
    const std::vector<int32_t> area = made.Ints("area");
    ASSERT_EQ(area.size(), 2u) << "the editor's shipped form has no area";
    const std::vector<int32_t> bounds = made.Ints("bounds");
    const std::vector<std::string> names = Split(made.Text("names"));
    ASSERT_EQ(names.size() * 4, bounds.size());
    newDatabase = false;

    // The object to move: well inside the window, named, and with no later object
    // over its middle (the later one would take the click).
    constexpr int kDh = 10, kDv = 60;
    int chosen = -1;
    for (size_t i = 0; i < names.size() && chosen < 0; ++i) {
        const int top = bounds[4 * i], left = bounds[4 * i + 1], bottom = bounds[4 * i + 2], right = bounds[4 * i + 3];
        if (names[i].empty() || bottom - top < 12 || right - left < 20 || top < 8 || left < 8
            || right + kDh > 666 - 200 || bottom + kDv > 366 - 80)
            continue;
        // Nothing else within 4 pixels of the object (its knobs reach 3 out) nor of
        // where it goes: the knobs and outlines looked for are its own.
        auto near = [&](size_t j, int dv, int dh) {
            return bounds[4 * j] <= bottom + dv + 4 && top + dv - 4 <= bounds[4 * j + 2]
                   && bounds[4 * j + 1] <= right + dh + 4 && left + dh - 4 <= bounds[4 * j + 3];
        };
        bool covered = false;
        for (size_t j = 0; j < names.size(); ++j)
            covered = covered || (j != i && (near(j, 0, 0) || near(j, kDv, kDh)));
        if (!covered)
            chosen = int(i);
    }
    ASSERT_GE(chosen, 0) << "no object of the demo's form stands clear to be dragged: " << made.Text("names") << " " << [&] { std::string t; for (int v : bounds) t += std::to_string(v) + " "; return t; }();
    const int top = bounds[4 * chosen], left = bounds[4 * chosen + 1], bottom = bounds[4 * chosen + 2],
              right = bounds[4 * chosen + 3];

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto at = [&](int x0, int y0) {
        return "mousemove --window " + window + " " + std::to_string(x0) + " " + std::to_string(y0);
    };
    const std::vector<std::pair<int, int>> titles = x.Titles();
    ASSERT_GE(titles.size(), 8u);
    auto under = [&](int titleX) { return xshots::ColumnPixels(x.Shot(), titleX, kTbMenuBarHeight + 2, kTbMenuBarHeight + 440); };
    int editorTop = -1, editorLeft = -1;
    ASSERT_NO_FATAL_FAILURE(formeditorx::OpenFirstForm(x, editorTop, editorLeft));
    const int originX = editorLeft + area[1] + 20, originY = editorTop + 20 + area[0] + 20;

    // The object's drawing at a place, from a pixel above its top edge down through it
    // (a frame draws along the edge, a check box's box and title lie inside): ink on
    // the white page.
    auto outlinedAt = [&](const xshots::Shot& shot, int t, int l, int r) {
        for (int dy = -1; dy < std::max(bottom - top, 2); ++dy)
            for (int dx = 3; dx < r - l - 3; ++dx)
                if ((shot.At(originX + l + dx, originY + t + dy) & 0xFFFFFF) != kAreaWhite)
                    return true;
        return false;
    };
    // A knob: the 7 by 7 box centred on the corner reaches outside the object's own
    // outline, where the page is white while nothing is selected.
    auto knobAt = [&](const xshots::Shot& shot, int v, int h) {
        return (shot.At(originX + h - 3, originY + v - 3) & 0xFFFFFF) != 0xFFFFFF
               && (shot.At(originX + h + 3, originY + v - 3) & 0xFFFFFF) != 0xFFFFFF;
    };
    ASSERT_TRUE(programrun::WaitFor([&] { return outlinedAt(x.Shot(), top, left, right); }, 60))
        << "the object is not drawn at its bounds";
    EXPECT_FALSE(knobAt(x.Shot(), top, left)) << "knobs before anything is selected";

    // A click in the middle selects it: its knobs show at its corners.
    const int midX = originX + (left + right) / 2, midY = originY + (top + bottom) / 2;
    ASSERT_TRUE(run(at(midX, midY) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] {
        const xshots::Shot shot(window, x.Png());
        return knobAt(shot, top, left) && knobAt(shot, bottom, right) && knobAt(shot, top, right);
    }, 60)) << "no knobs at the selected object's corners: " << program.Errors();

    // Pressed, moved and released: the object goes (snapping may pull it by up to 4).
    // The press is a few pixels from the click, so that it is no double click (which
    // opens the property list).
    const int pressX = midX + 4, pressY = midY + 4;
    auto drag = [&] {
        EXPECT_TRUE(run(at(pressX, pressY) + " mousedown 1"));
        EXPECT_TRUE(run(at(pressX + kDh / 2, pressY + kDv / 2)));
        EXPECT_TRUE(run(at(pressX + kDh, pressY + kDv)));
        EXPECT_TRUE(programrun::WaitFor([&] { return !outlinedAt(x.Shot(), top, left, right); }, 60))
            << "the object did not follow the mouse";
        EXPECT_TRUE(run(at(pressX + kDh, pressY + kDv) + " mouseup 1"));
    };
    drag();
    // Edit > Undo: its first item.
    const std::vector<std::pair<int, int>> bar = xshots::MenuTitles(window, x.Png());
    ASSERT_EQ(bar.size(), 10u);
    const int editX = (bar[2].first + bar[2].second) / 2;
    const std::vector<uint32_t> editClosed = under(editX);
    ASSERT_TRUE(run(at(editX, 10) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return under(editX) != editClosed; }, 60)) << "the Edit menu did not open";
    ASSERT_TRUE(run(at(bar[2].first + 20, kTbMenuBarHeight + 8) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] {
        const xshots::Shot shot(window, x.Png());
        return outlinedAt(shot, top, left, right) && knobAt(shot, top, left);
    }, 60)) << "Edit > Undo did not put the object back: " << program.Errors();

    // Dragged again and saved; the program quits.
    drag();
    ASSERT_TRUE(run("key --window " + window + " --delay 100 ctrl+s"));
    [[maybe_unused]] const bool sent = run("key --window " + window + " --delay 100 ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    // A new process reads the form: the object stands where the second drag left it.
    testsupport::ChildOutcome next = RunInNewProcess([] { ReportFirstForm(); }, ProgramLayers());
    const std::vector<int32_t> after = next.Ints("bounds");
    const std::vector<std::string> afterNames = Split(next.Text("names"));
    ASSERT_EQ(afterNames.size() * 4, after.size());
    bool found = false;
    for (size_t i = 0; i < afterNames.size(); ++i) {
        if (afterNames[i] != names[size_t(chosen)])
            continue;
        found = true;
        EXPECT_NEAR(after[4 * i], top + kDv, 4) << "the top, moved by the drag";
        EXPECT_NEAR(after[4 * i + 1], left + kDh, 4) << "the left, moved by the drag";
        EXPECT_EQ(after[4 * i + 2] - after[4 * i], bottom - top) << "the height kept";
        EXPECT_EQ(after[4 * i + 3] - after[4 * i + 1], right - left) << "the width kept";
    }
    EXPECT_TRUE(found) << names[size_t(chosen)] << " is gone from the saved form";
}


TEST_F(FormEditorRoadTest, AToolDraggedOntoTheEditorsAreaIsDroppedThereAndSavedWithTheForm)
{
    auto openFirst = []() -> LayoutEditor* {
        const DatabaseContext& c = TheDatabaseContext();
        if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
            return nullptr;
        int16_t id;
        std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
        if (!OpenFormInEditor(1, id) || FormEditorWindows().empty())
            return nullptr;
        return FormEditorWindows()[0]->Editor();
    };
    auto count = [](LayoutEditor* e) {
        int64_t n = 0;
        for (LayoutObject* o = e->PageFirst(); o; o = o->GetNext())
            ++n;
        return n;
    };
    testsupport::ChildOutcome dropped = RunInNewProcess(
        [&] {
            LayoutEditor* e = openFirst();
            if (!e)
                return;
            testsupport::ChildReport("before", count(e));
            FormDrag drag;
            drag.source.list = "T3";
            drag.toolValue = 1; // the button of the group
            const TbRect content = e->contentRect;
            drag.where = TbPoint { int16_t((content.top + content.bottom) / 2), int16_t((content.left + content.right) / 2) };
            const TbPoint at = e->FormPoint(drag.where);
            for (const int16_t phase : { int16_t(2), int16_t(0) }) {
                drag.phase = phase;
                FormAreaEvent over;
                over.code = kAreaTrackDrag;
                over.drag = &drag;
                EditorAreaCallback(&e, over);
            }
            FormAreaEvent drop;
            drop.code = kAreaDrop;
            drop.drag = &drag;
            EditorAreaCallback(&e, drop);
            testsupport::ChildReport("after", count(e));
            const LayoutObject* last = e->PageLast();
            testsupport::ChildReport("at", last && last->fBounds.top == at.v && last->fBounds.left == at.h);
            testsupport::ChildReport("saved", e->SaveForm());
        },
        ProgramLayers());
    ASSERT_TRUE(dropped.Has("after")) << "the demo's first form did not open";
    EXPECT_EQ(dropped.Int("after"), dropped.Int("before") + 1);
    EXPECT_TRUE(dropped.Bool("at")) << "the object stands where the drag dropped";
    ASSERT_TRUE(dropped.Bool("saved"));
    testsupport::ChildOutcome reopened = RunInNewProcess(
        [&] {
            if (LayoutEditor* e = openFirst())
                testsupport::ChildReport("count", count(e));
        },
        ProgramLayers());
    EXPECT_EQ(reopened.Int("count"), dropped.Int("after")) << "the next run finds the dropped object in the form";
}

// Form > Property List in the editor of the demo's first form: the list left open at
// the end of the run is written to the settings file as open and following the
// selection ('PRLA' 0, bytes 0 and 2), which the next run reads; that run closes it
// with the same item, and the run after reads it closed, still following.
TEST_F(FormEditorRoadTest, ThePropertyListsStateAtTheEndOfTheRunIsReadByTheNextRun)
{
    auto run = [this](int toggles) {
        return RunInNewProcess(
            [toggles] {
                const std::vector<uint8_t>& state = PropertyListState();
                testsupport::ChildReport("read", std::vector<int32_t> { state[0], state[2] });
                const DatabaseContext& c = TheDatabaseContext();
                if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
                    return;
                int16_t id;
                std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
                if (!OpenFormInEditor(1, id) || FormEditorWindows().empty())
                    return;
                for (int i = 0; i < toggles; ++i)
                    FormEditorWindows()[0]->DoMenuCommand(kFormMenu, kObjectPropertiesItem);
                testsupport::ChildReport("list open", ThePropsDialog() != nullptr);
            },
            ProgramLayers());
    };
    const struct {
        const char* what;
        int toggles;
        std::vector<int32_t> read; // bytes 0 and 2 as the run starts
        bool open;
    } runs[] = {
        { "the first run opens the list", 1, { 0, 0 }, true },
        { "the next finds it was open and closes it", 2, { 1, 1 }, false },
        { "the one after finds it closed, following", 0, { 0, 1 }, false },
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        const testsupport::ChildOutcome out = run(r.toggles);
        EXPECT_EQ(out.Ints("read"), r.read);
        EXPECT_EQ(out.Bool("list open"), r.open);
        newDatabase = false;
    }
}

} // namespace
