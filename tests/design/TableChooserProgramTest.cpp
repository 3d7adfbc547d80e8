// The table chooser window the way a user meets it, in the program as it starts, over
// a structure of three tables ("T" with its forms, "U" with its own, "V"): Records > Table
// Chooser opens it at the top right of the main window; a quick click on a name makes
// that table current without a menu; a click held on a name pops up the table's list
// forms, a click on the first icon its entry forms; the wheel and the scroll bar's
// arrows scroll it, scrolled to the end and
// enlarging the window then shows no empty line; Control-space brings it back folded;
// its close box closes it, and the place it was closed at is where the next run of the
// program opens it.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/app/ProgramRun.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProgramMain.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/StructureCreation.h"
#include "forms/entry/UserEnvironment.h"
#include "forms/runtime/FormRef.h"
#include "forms/windows/TableChooser.h"
#include "forms/windows/WindowKinds.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Controls.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using settled::sPhases;

// A form record's flag byte: bit 0 while the form lies in the trash.
constexpr int32_t kFormTrashFlagsOffset = 207;

// Forms of a table's list in memory: name and kind word (1 to 4, 0 unknown).
void GiveForms(int16_t table, const std::vector<std::pair<std::string, int16_t>>& forms,
               const std::vector<bool>& trashed = {})
{
    Handle list = TheFormResourceServices().TableFormList(table);
    ASSERT_NE(list, nullptr);
    TbHandleSetSize(list, kFormListHead + int32_t(forms.size()) * kFormListEntrySize);
    std::memset(*list, 0, size_t(TbHandleGetSize(list)));
    const int16_t count = int16_t(forms.size());
    std::memcpy(*list, &count, 2);
    for (size_t i = 0; i < forms.size(); ++i) {
        uint8_t* e = reinterpret_cast<uint8_t*>(*list) + kFormListHead + kFormListEntrySize * i;
        e[0] = uint8_t(forms[i].first.size());
        std::memcpy(e + 1, forms[i].first.data(), e[0]);
        const int16_t id = int16_t(20000 + table * 10 + int16_t(i));
        std::memcpy(e + kFormEntryIdOffset, &id, 2);
        std::memcpy(e + kFormEntryKindOffset, &forms[i].second, 2);
        if (i < trashed.size() && trashed[i])
            e[kFormTrashFlagsOffset] = 1;
    }
}

std::string Lines()
{
    std::string out;
    VTableChooser* chooser = TheTableChooser();
    for (int16_t line = 1; chooser && line <= chooser->LineCount(); ++line) {
        Str255 name = {};
        chooser->TableNameAtLine(line, name);
        out += std::string(reinterpret_cast<const char*>(name + 1), name[0]) + ":" +
               std::to_string(chooser->TableNumberAtLine(line)) + " ";
    }
    return out;
}

// The global point on a line (1-based, as shown) at a local left.
TbPoint OnLine(int16_t line, int16_t h)
{
    TbWindow* w = TableChooserWindow();
    const TbRect list = TableChooserListRect();
    const int16_t v = int16_t(list.top + (line - 1 - TableChooserFirstLine()) * TableChooserLineHeight() +
                              TableChooserLineHeight() / 2);
    return TbPoint { int16_t(w->bounds.top + v), int16_t(w->bounds.left + h) };
}

int16_t NameH() { return int16_t(TableChooserNameLeft() + 10); }
int16_t FirstIconH() { return int16_t(TableChooserFirstColumnRight() - 4); }

std::string Rect(const TbRect& r)
{
    return std::to_string(r.top) + " " + std::to_string(r.left) + " " + std::to_string(r.bottom) + " " +
           std::to_string(r.right);
}

// The ticks run on by 9 at every look while the button is held: a hold lasts as many
// looks as it takes, whatever the machine's speed.
uint32_t sTicks = 0;
std::vector<TbPoint> sLineEnds;
TbWindow* sFirstWindow = nullptr;
uint32_t SteppingTicks() { return sTicks += 9; }

void ControlKey(SDL_Keycode key)
{
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    testsupport::InjectKey(SDL_KEYDOWN, key);
    testsupport::InjectKey(SDL_KEYUP, key);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

void RunEnvironmentThroughPhases()
{
    testsupport::PresentedScreens screens;
    settled::Begin(screens);
    RunMenuCommand(kDesignUserModeCommand);
    settled::End();
    testsupport::ChildReport("steps", int64_t(settled::sNext));
}

class TableChooserProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure();
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        int16_t table = 0;
        const uint8_t u[] = { 1, 'U' };
        ASSERT_EQ(0, CreateTable(ref, u, false, true, 200, 10, &table));
        ASSERT_EQ(2, table);
        const uint8_t g[] = { 1, 'G' };
        int16_t field = 0;
        ASSERT_EQ(0, CreateField(ref, 2, 0, g, kFieldLongValue, 0, 0, &field));
        const uint8_t v[] = { 1, 'V' };
        ASSERT_EQ(0, CreateTable(ref, v, false, true, 400, 10, &table));
        ASSERT_EQ(3, table);
        ASSERT_EQ(0, CreateField(ref, 3, 0, g, kFieldLongValue, 0, 0, &field));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

TEST_F(TableChooserProgramTest, ItsClicksAndHoldsChooseTheTableAndItsFormsAndItOpensWhereItWasClosed)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            GiveForms(1, { { "Entry", 1 }, { "List", 2 }, { "Both", 0 }, { "Page", 3 } });
            GiveForms(2, { { "UEntry", 1 }, { "UList", 2 } });
            sPhases = {
                [] { testsupport::ChildReport("menu", menuclicks::ChooseMenuItem(1800, 17)); },
                [] {
                    TbWindow* w = TableChooserWindow();
                    testsupport::ChildReport("open", w != nullptr);
                    if (!w)
                        return ControlKey(SDLK_q);
                    testsupport::ChildReport("kind", int64_t(WindowKindOf(w)));
                    testsupport::ChildReport("title", std::string(reinterpret_cast<const char*>(w->title + 1), w->title[0]));
                    const TbRect area = GetMainWindowContentRect();
                    const int16_t top = int16_t(area.top + TheToolBarPlacement().height());
                    testsupport::ChildReport("place", Rect(w->bounds));
                    testsupport::ChildReport("default", Rect(TbRect { int16_t(top + 50), int16_t(area.right - 150),
                                                                      int16_t(top + 230), int16_t(area.right - 10) }));
                    testsupport::ChildReport("lines", Lines());
                    testsupport::ChildReport("current0", int64_t(TableChooserCurrentTable()));
                    // Near the right end of each line's name area.
                    const int16_t end = int16_t(TableChooserListRect().right - 4);
                    sLineEnds = { OnLine(1, end), OnLine(2, end) };
                    // A pop-up answer waits: a quick click on U's name must not take it.
                    TbMenuPopUpScriptItem(2);
                    const TbPoint p = OnLine(2, NameH());
                    testsupport::InjectClick(p.h, p.v);
                },
                [] {
                    testsupport::ChildReport("current1", int64_t(TableChooserCurrentTable()));
                    testsupport::ChildReport("uOutput1", int64_t(TableOutputForm(2).GetIndex()));
                    // The first icon of T's line: the waiting answer chooses the second
                    // of T's entry forms "Entry", "Both" and "Page" ("List" is a list
                    // form): "Both", the third form.
                    const TbPoint p = OnLine(1, FirstIconH());
                    testsupport::InjectClick(p.h, p.v);
                },
                [] {
                    testsupport::ChildReport("current2", int64_t(TableChooserCurrentTable()));
                    testsupport::ChildReport("tInput2", int64_t(TableInputForm(1).GetIndex()));
                    // Held on U's name: U's list forms come up, "UEntry" among them only
                    // as the one assigned now; the second is "UList".
                    TbMenuPopUpScriptItem(2);
                    sTicks = TbTicksGet();
                    TbTicksSetSource(SteppingTicks);
                    const TbPoint p = OnLine(2, NameH());
                    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, p.h, p.v);
                },
                [] {
                    TbTicksSetSource(nullptr);
                    const TbPoint p = OnLine(2, NameH());
                    testsupport::InjectButton(SDL_MOUSEBUTTONUP, p.h, p.v);
                    testsupport::ChildReport("current3", int64_t(TableChooserCurrentTable()));
                    testsupport::ChildReport("uOutput3", int64_t(TableOutputForm(2).GetIndex()));
                    // One line shown, the wheel turned towards the user over it.
                    TbWindow* w = TableChooserWindow();
                    TbWindowResize(w, 150, int16_t(2 * TableChooserLineHeight() - 1 + kTbGrowBoxSize), true);
                    LayoutTableChooser();
                    testsupport::ChildReport("scrollMax", int64_t(TbControlGetMaximum(TableChooserScrollBar())));
                    const TbPoint over = OnLine(1, NameH());
                    testsupport::InjectMotion(over.h, over.v);
                    SDL_Event wheel {};
                    wheel.type = SDL_MOUSEWHEEL;
                    wheel.wheel.y = -1;
                    InjectEvent(wheel);
                },
                [] {
                    testsupport::ChildReport("wheelFirst", int64_t(TableChooserFirstLine()));
                    testsupport::ChildReport("wholeLines", int64_t(TableChooserWholeLines()));
                    // The scroll bar's up arrow.
                    TbWindow* w = TableChooserWindow();
                    const TbRect bar = TableChooserScrollBar()->rect;
                    testsupport::InjectClick(w->bounds.left + (bar.left + bar.right) / 2, w->bounds.top + bar.top + 6);
                },
                [] {
                    testsupport::ChildReport("upFirst", int64_t(TableChooserFirstLine()));
                    // And its down arrow.
                    TbWindow* w = TableChooserWindow();
                    const TbRect bar = TableChooserScrollBar()->rect;
                    testsupport::InjectClick(w->bounds.left + (bar.left + bar.right) / 2, w->bounds.top + bar.bottom - 6);
                },
                [] {
                    // Scrolled to the end, then the window enlarged; then folded.
                    TbWindow* w = TableChooserWindow();
                    testsupport::ChildReport("downFirst", int64_t(TableChooserFirstLine()));
                    TableChooserPageForward();
                    testsupport::ChildReport("scrolledFirst", int64_t(TableChooserFirstLine()));
                    TbWindowResize(w, 150, 200, true);
                    LayoutTableChooser();
                    testsupport::ChildReport("enlargedFirst", int64_t(TableChooserFirstLine()));
                    TbWindowCollapse(w, true);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_SPACE, " ");
                    testsupport::InjectKey(SDL_KEYUP, SDLK_SPACE);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                },
                [] {
                    TbWindow* w = TableChooserWindow();
                    testsupport::ChildReport("unfolded", w && !w->collapsed);
                    // Moved, then closed with its close box.
                    TbWindowMove(w, int16_t(w->bounds.left - 40), int16_t(w->bounds.top + 30), false);
                    testsupport::ChildReport("closedAt", Rect(w->bounds));
                    testsupport::InjectClick(w->bounds.left + kTbTitleBarHeight / 2, w->bounds.top - kTbTitleBarHeight / 2);
                },
                [] {
                    testsupport::ChildReport("closed", TableChooserWindow() == nullptr);
                    ControlKey(SDLK_q);
                },
            };
            RunEnvironmentThroughPhases();
            TbMenuPopUpScriptClear();
            // The screens found before the quick click and after it: the mark on the
            // current table's name moved from T's line to U's.
            auto marks = [](size_t step) {
                std::string out;
                cairo_surface_t* screen = step < settled::sSettled.size() ? settled::sSettled[step] : nullptr;
                for (const TbPoint& p : sLineEnds)
                    out += screen && (testsupport::PixelAt(screen, p.h, p.v) & 0xFFFFFF) != 0xFFFFFF ? "#" : ".";
                return out;
            };
            testsupport::ChildReport("marksBefore", marks(1));
            testsupport::ChildReport("marksAfter", marks(2));
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("menu"));
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_EQ(run.Int("kind"), int64_t(kTableChooserWindowKind));
    EXPECT_EQ(run.Text("title"), "Tables");
    EXPECT_EQ(run.Text("place"), run.Text("default")) << "no place kept yet: the top right of the main window";
    EXPECT_EQ(run.Text("lines"), "T:1 U:2 V:3 ");
    EXPECT_EQ(run.Int("current0"), 1);
    EXPECT_EQ(run.Text("marksBefore"), "#.") << "the current table's line is marked";
    EXPECT_EQ(run.Text("marksAfter"), ".#");
    EXPECT_EQ(run.Int("current1"), 2) << "a quick click on a name makes its table current";
    EXPECT_EQ(run.Int("current2"), 1);
    EXPECT_EQ(run.Int("uOutput1"), 1);
    EXPECT_EQ(run.Int("tInput2"), 3) << "the pop-up answer was still waiting: the quick click showed no menu";
    EXPECT_EQ(run.Int("current3"), 2);
    EXPECT_EQ(run.Int("uOutput3"), 2) << "the hold popped up U's list forms";
    EXPECT_EQ(run.Int("scrollMax"), 2);
    EXPECT_EQ(run.Int("wholeLines"), 1);
    EXPECT_EQ(run.Int("wheelFirst"), 1) << "the wheel turned towards the user scrolls forward";
    EXPECT_EQ(run.Int("upFirst"), 0) << "the scroll bar's up arrow";
    EXPECT_EQ(run.Int("downFirst"), 1) << "its down arrow, one line";
    EXPECT_EQ(run.Int("scrolledFirst"), 2) << "a page forward reaches the end";
    EXPECT_EQ(run.Int("enlargedFirst"), 0) << "no empty line below the last table";
    EXPECT_TRUE(run.Bool("unfolded")) << "Control-space brings the folded chooser back";
    EXPECT_TRUE(run.Bool("closed"));

    // The next run opens it where it was closed.
    const std::string closedAt = run.Text("closedAt");
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            sPhases = {
                [] { testsupport::ChildReport("menu", menuclicks::ChooseMenuItem(1800, 17)); },
                [] {
                    TbWindow* w = TableChooserWindow();
                    testsupport::ChildReport("place", w ? Rect(w->bounds) : std::string("none"));
                    sFirstWindow = w;
                    // Folded, then asked for again from the menu.
                    if (w)
                        TbWindowCollapse(w, true);
                    testsupport::ChildReport("menuAgain", menuclicks::ChooseMenuItem(1800, 17));
                },
                [] {
                    TbWindow* w = TableChooserWindow();
                    testsupport::ChildReport("same", w != nullptr && w == sFirstWindow);
                    testsupport::ChildReport("unfolded", w && !w->collapsed);
                    ControlKey(SDLK_q);
                },
            };
            settled::sNext = 0;
            RunEnvironmentThroughPhases();
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("menu"));
    EXPECT_EQ(next.Text("place"), closedAt);
    EXPECT_TRUE(next.Bool("menuAgain"));
    EXPECT_TRUE(next.Bool("same")) << "one chooser at a time";
    EXPECT_TRUE(next.Bool("unfolded")) << "the menu brings the folded chooser back";
}

// The forms a table's pop-up offers for each kind: a form made for the other kind stays
// out unless it is the one assigned; a form in the trash never shows.
struct FormsMenuCase {
    const char* name;
    int16_t kind;
    int16_t assignedInput, assignedOutput; // 0: none
    const char* expected;                  // the names offered, "*" after the assigned one
};

const FormsMenuCase kFormsMenuCases[] = {
    { "entry forms", 1, 0, 0, "Entry Both Page" },
    { "list forms", 2, 0, 0, "List Both Detail" },
    { "an entry form assigned as the list form", 2, 0, 1, "Entry* List Both Detail" },
    { "a list form assigned as the entry form", 1, 2, 0, "Entry List* Both Page" },
    { "the assigned form among its own kind", 1, 4, 0, "Entry Both Page*" },
};

TEST_F(TableChooserProgramTest, ATablesFormsMenuOffersTheFormsOfItsKindAndTheOneAssigned)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            for (const FormsMenuCase& c : kFormsMenuCases) {
                // Entry 1, List 2, Both (no kind), Page 3, Detail 4, and a trashed form.
                GiveForms(1, { { "Entry", 1 }, { "List", 2 }, { "Both", 0 }, { "Page", 3 }, { "Detail", 4 }, { "Gone", 0 } },
                          { false, false, false, false, false, true });
                Handle list = TheFormResourceServices().TableFormList(1);
                for (auto [ref, at] : { std::pair<FormRef*, int16_t> { &TableInputForm(1), c.assignedInput },
                                        std::pair<FormRef*, int16_t> { &TableOutputForm(1), c.assignedOutput } }) {
                    ref->Init(list);
                    ref->SetByIndex(at, at > 0 ? FormListEntry(list, at) : nullptr);
                }
                const TableChooserFormItems items = TableChooserFormsOf(1, c.kind);
                std::string shown;
                for (size_t k = 0; k < items.forms.size(); ++k)
                    shown += (k ? " " : "") + items.names[k] + (items.forms[k] == items.assigned ? "*" : "");
                testsupport::ChildReport(c.name, shown);
            }
        },
        ProgramLayers());
    for (const FormsMenuCase& c : kFormsMenuCases)
        EXPECT_EQ(run.Text(c.name), c.expected) << c.name;
}

// Where it opens: the place kept for the user when its title strip is on the screen
// (lowered below the tool bar's band), the default near the top right otherwise.
struct PlaceCase {
    const char* name;
    TbRect kept;       // all zero: nothing kept
    int16_t expectTop; // from the main window's content top below the tool bar; -1: default
    int16_t expectLeft;
};

const PlaceCase kPlaceCases[] = {
    { "nothing kept", { 0, 0, 0, 0 }, -1, 0 },
    { "kept on the screen", { 300, 200, 500, 360 }, 0, 200 },
    { "kept above the band", { 80, 200, 280, 360 }, 50, 200 },
    { "title strip off the screen", { 2000, 200, 2200, 360 }, -1, 0 },
    { "empty", { 300, 200, 300, 200 }, -1, 0 },
};

TEST_F(TableChooserProgramTest, ItOpensAtTheKeptPlaceOnlyWhenItsTitleStripIsOnTheScreen)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            const TbRect area = GetMainWindowContentRect();
            const int16_t top = int16_t(area.top + TheToolBarPlacement().height());
            testsupport::ChildReport("default", Rect(TbRect { int16_t(top + 50), int16_t(area.right - 150),
                                                              int16_t(top + 230), int16_t(area.right - 10) }));
            testsupport::ChildReport("bandTop", int64_t(top));
            for (const PlaceCase& c : kPlaceCases) {
                if (c.kept.bottom != 0)
                    WriteUserRect(kTableChooserPlaceType, c.kept);
                OpenTableChooser(nullptr);
                TbWindow* w = TableChooserWindow();
                testsupport::ChildReport(c.name, w ? Rect(w->bounds) : std::string("none"));
                CloseTableChooser();
            }
        },
        ProgramLayers());
    const int64_t band = run.Int("bandTop");
    for (const PlaceCase& c : kPlaceCases) {
        if (c.expectTop < 0) {
            EXPECT_EQ(run.Text(c.name), run.Text("default")) << c.name;
            continue;
        }
        const int16_t top = int16_t(c.expectTop == 0 ? c.kept.top : band + c.expectTop);
        EXPECT_EQ(run.Text(c.name), Rect(TbRect { top, c.expectLeft, int16_t(top + c.kept.bottom - c.kept.top),
                                                  int16_t(c.expectLeft + c.kept.right - c.kept.left) }))
            << c.name;
    }
}

} // namespace
