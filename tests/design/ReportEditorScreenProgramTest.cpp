// Records > Quick Report as the user meets it on the headless screen with every layer
// started: the editor's area shows the builder's grid (its lines read back at the
// columns' edges); the first column's right edge dragged wider while the button stays
// down widens the column in the document and on the screen; a click in the second
// column's title selects it; Print then prints the report, whose second column
// stands further right in the PDF (pdftotext) by the width the drag added.
#include "tests/design/DialogRounds.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/fixtures/DialogTurns.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/host/PrintingFixture.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "app/services/MenuBarServices.h"
#include "data/report/QRArea.h"
#include "data/report/QRBuilderCells.h"
#include "data/report/QRDialog.h"
#include "data/report/QREditorBars.h"
#include "data/report/QRPackage.h"
#include "engine/database/CurrentSelections.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/runtime/VFormWindow.h"
#include "language/runtime/FieldConversion.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Print.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace dialogrounds;

constexpr int32_t kRecords = 4;
constexpr int32_t kDragBy = 40;
std::string sPlainPdf, sDraggedPdf;

void SaveRecords()
{
    for (int32_t i = 1; i <= kRecords; ++i) {
        const std::string text = "Item " + std::to_string(100 + i);
        uint8_t p[32] = { uint8_t(text.size()) };
        std::memcpy(p + 1, text.data(), text.size());
        ASSERT_TRUE(GotoRecord(kRecordNew, 1));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(p)));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 2 }, MakeReal(5000 + i)));
        ASSERT_EQ(0, SaveRecord(1, nullptr, false));
        UnloadRecord(1);
    }
    SelectAllRecords(1);
}

CQR_BuilderPlugin* EditorArea()
{
    CQuickReportPackage* package = CQuickReportPackage::Current();
    if (!package)
        return nullptr;
    for (uint32_t id : package->LiveAreas())
        if (CQR_BuilderPlugin* area = CQuickReportPackage::FindArea(id))
            if (!area->IsOffscreen())
                return area;
    return nullptr;
}

// Where the builder shows in the editor's window: the area "nqr_area" less the bands
// of the editor's own bars.
TbRect BuilderRectOf(DialogHandle dialog)
{
    TbRect r {};
    GetDialogObjectRect(dialog, "nqr_area", &r);
    CQR_BuilderPlugin* area = EditorArea();
    if (area && area->Dialog() && area->Dialog()->Bars())
        return area->Dialog()->Bars()->BuilderRect();
    return r;
}

// One turn of the editor's window: where it is, where the builder's column edges and
// the title row lie (window coordinates), and what the area held then.
struct Round {
    size_t firstScreen = 0;
    TbPoint origin {};
    TbRect area {};
    std::vector<int32_t> edges; // right edge of each grid column, from the area's left
    int32_t titleTop = 0, titleHeight = 0;
    int32_t firstWidth = 0;     // the document's first column
    int32_t firstShown = 0;     // the builder's column of it
    int32_t selection[4] = { -9, -9, -9, -9 };
};
std::vector<Round> gRounds;
testsupport::PresentedScreens* gScreens = nullptr;

std::string Title(const DialogWindowRequest& request)
{
    return std::string(reinterpret_cast<const char*>(request.title + 1), request.title[0]);
}

// The print dialog the editor's Print asks runs a round at a time: OK in its window.
VFormWindow* AcceptThePrintDialog(const DialogWindowRequest& request)
{
    VFormWindow* window = MakeStandardDialogWindow(request);
    TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
    if (w && Title(request) == "Print")
        ClickObject(request.dialog, w, "bOK");
    return window;
}

// Each turn in the editor's one window.
void PlayTheUser(DialogHandle dialog, TbWindow* w, int)
{
    CQR_BuilderPlugin* area = EditorArea();
    if (!area || !area->ListView() || gRounds.size() >= 3)
        return;
    Round round;
    round.firstScreen = gScreens->Count();
    round.origin = TbPoint { w->bounds.top, w->bounds.left };
    round.area = BuilderRectOf(dialog);
    CQR_BuilderListView& view = *area->ListView();
    view.Refresh();
    int32_t x = 0;
    for (int32_t c = 0; c < view.Grid().ColumnCount(); ++c)
        round.edges.push_back(x += view.Grid().Column(c)->width);
    int32_t cx, cy, cw, ch;
    view.Grid().CellRect(1, 1, &cx, &cy, &cw, &ch);
    round.titleTop = cy + view.RulerHeight();
    round.titleHeight = ch;
    round.firstShown = view.GetColumnWidth(1);
    round.firstWidth = area->Document().Column(0) ? area->Document().Column(0)->effectiveWidth : -1;
    area->GetSelection(round.selection);
    gRounds.push_back(round);
    const int16_t left = int16_t(w->bounds.left + round.area.left), top = int16_t(w->bounds.top + round.area.top);
    const int16_t v = int16_t(top + round.titleTop + round.titleHeight / 2);
    if (gRounds.size() == 1 && round.edges.size() >= 3) {
        // Down on the first column's right edge, moved right while held, released.
        const int16_t h = int16_t(left + round.edges[1] - 2);
        // The display's own mouse events.
        testsupport::InjectMotion(h, v);
        testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, h, v);
        testsupport::InjectMotion(h + kDragBy / 2, v, SDL_BUTTON_LMASK);
        testsupport::InjectMotion(h + kDragBy, v, SDL_BUTTON_LMASK);
        testsupport::InjectButton(SDL_MOUSEBUTTONUP, h + kDragBy, v);
    } else if (gRounds.size() == 2 && round.edges.size() >= 3) {
        // In the middle of the second column's title.
        gMouse->Click(int16_t(left + (round.edges[1] + round.edges[2]) / 2), v, 0, 30);
    } else {
        ClickObject(dialog, w, "bOK");
    }
}

// The screen shown when the user acted in a turn.
cairo_surface_t* RoundScreen(size_t k)
{
    return gRounds[k].firstScreen > 0 ? gScreens->Shown(gRounds[k].firstScreen - 1) : nullptr;
}

// Whether the grid's line stands at each of the report columns' edges (the pixel left
// of the edge differs from the cell a few pixels further in; all edges share one colour).
bool LinesAtEdges(const Round& round, cairo_surface_t* s, const std::vector<int32_t>& edges)
{
    if (!s || edges.empty())
        return false;
    const int y = round.origin.v + round.area.top + round.titleTop + round.titleHeight / 2;
    const int left = round.origin.h + round.area.left;
    const uint32_t line = testsupport::ColorAt(s, left + edges[0] - 1, y);
    for (int32_t e : edges) {
        if (e + 1 >= round.area.right - round.area.left)
            break;
        if (testsupport::ColorAt(s, left + e - 1, y) != line || testsupport::ColorAt(s, left + e - 6, y) == line)
            return false;
    }
    return true;
}

// The edges of the report's columns (the line headers' column left out).
std::vector<int32_t> ReportEdges(const Round& round)
{
    return std::vector<int32_t>(round.edges.begin() + 1, round.edges.end());
}

// The left of the first word of the page that is `word` (pdftotext -bbox), -1 none.
double WordLeft(const std::string& pdf, const std::string& word)
{
    std::string out;
    EXPECT_EQ(testsupport::RunProgram({ "pdftotext", "-bbox", pdf, "-" }, &out), 0);
    const std::regex re("<word xMin=\"([0-9.]+)\"[^>]*>" + word + "</word>");
    std::smatch m;
    return std::regex_search(out, m, re) ? std::stod(m[1].str()) : -1;
}

using ReportEditorScreenProgramTest = DatabaseRunFixture;

TEST_F(ReportEditorScreenProgramTest, TheAreaShowsTheGridTakesClicksAndADraggedEdgeReachesThePrint)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 }, { "B", kFieldLongValue, 0, 0 } });
    sPlainPdf = (home.path() / "plain.pdf").string();
    sDraggedPdf = (home.path() / "dragged.pdf").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            SaveRecords();
            testsupport::ChildReport("filled", TheMenuBarServices().runQuickReport != nullptr);
            if (!TheMenuBarServices().runQuickReport)
                return;
            // The report as the editor first shows it, printed without a change.
            TbPrintDestinationSet(2, sPlainPdf);
            DialogScript().Push(DialogScriptStep::Form("NQR_Dialog", {}, "bOK"));
            DialogScript().Push(DialogScriptStep::Form("Print", { { "preview", "0" } }));
            TheMenuBarServices().runQuickReport(1);

            // The same item with the user on the screen.
            TbPrintDestinationSet(2, sDraggedPdf);
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            testsupport::PresentedScreens screens;
            gScreens = &screens;
            SetDialogWindowMaker(AcceptThePrintDialog);
            formtest::DialogTurns turns(PlayTheUser);
            TheMenuBarServices().runQuickReport(1);
            SetDialogWindowMaker(nullptr);
            RunFormDialogsOnHeadlessScreen(false);
            testsupport::ChildReport("rounds", int64_t(gRounds.size()));
            if (gRounds.size() == 3 && gRounds[0].edges.size() >= 3 && gRounds[1].edges.size() >= 3) {
                testsupport::ChildReport("lines before", LinesAtEdges(gRounds[0], RoundScreen(0), ReportEdges(gRounds[0])));
                testsupport::ChildReport("lines after", LinesAtEdges(gRounds[1], RoundScreen(1), ReportEdges(gRounds[1])));
                // The old edge of the first column is inside the wider column now.
                testsupport::ChildReport("old edge gone",
                    !LinesAtEdges(gRounds[1], RoundScreen(1), { gRounds[0].edges[1] }));
                testsupport::ChildReport("edge moved", int64_t(gRounds[1].edges[1] - gRounds[0].edges[1]));
                testsupport::ChildReport("shown before", int64_t(gRounds[0].firstShown));
                testsupport::ChildReport("width after", int64_t(gRounds[1].firstWidth));
                const int32_t* s = gRounds[2].selection;
                testsupport::ChildReport("selection", std::to_string(s[0]) + " " + std::to_string(s[1]) + " "
                    + std::to_string(s[2]) + " " + std::to_string(s[3]));
            }
            gScreens = nullptr;
            gMouse = nullptr;
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    ASSERT_TRUE(run.Bool("filled")) << "the report layer fills the menu's entry";
    ASSERT_EQ(run.Int("rounds"), 3) << "the drag's round, the click's round, then Print";
    EXPECT_TRUE(run.Bool("lines before")) << "the builder's grid is drawn in the editor's window";
    EXPECT_TRUE(run.Bool("lines after"));
    EXPECT_TRUE(run.Bool("old edge gone"));
    // The builder shows the document's width with the reference cell's margin, so the
    // document's column grows by the drag and the edge stays where the button went up.
    EXPECT_EQ(run.Int("width after"), run.Int("shown before") - kReferenceMargin + kDragBy)
        << "the document's column is wider by the drag";
    EXPECT_NEAR(run.Int("edge moved"), kDragBy, 1) << "the edge stays where the button went up";
    EXPECT_EQ(run.Text("selection"), "2 1 2 1") << "the second column's title cell is selected";
    for (int32_t i = 1; i <= kRecords; ++i)
        EXPECT_NE(printtest::PdfPageText(sDraggedPdf, 1).find("Item " + std::to_string(100 + i)), std::string::npos);
    // In the print, the second column starts the first column's width (the document's,
    // as the drag left it) after the first.
    const double first = WordLeft(sDraggedPdf, "Item"), second = WordLeft(sDraggedPdf, "5001");
    const double plainFirst = WordLeft(sPlainPdf, "Item"), plainSecond = WordLeft(sPlainPdf, "5001");
    ASSERT_GT(first, 0) << "the first record's row";
    ASSERT_GT(second, first);
    EXPECT_NEAR(second - first, run.Int("width after"), 1.5) << "the first column as wide in the print as in the document";
    EXPECT_GT(second - first, plainSecond - plainFirst) << "further right than before the drag";
}

// The context menu in the editor: a right press (a control-click) on the second
// column's header opens the builder's menu under the mouse; its third item, Delete
// Column, chosen where the menu shows it, takes the column out of the document.
struct MenuRound {
    int32_t columns = -1;
    std::string pickedAt;
};
std::vector<MenuRound> gMenuRounds;

void OpenTheContextMenu(DialogHandle dialog, TbWindow* w, int)
{
    CQR_BuilderPlugin* area = EditorArea();
    if (!area || !area->ListView() || gMenuRounds.size() >= 2)
        return;
    MenuRound round;
    round.columns = area->GetColumnCount();
    TbRect a {};
    a = BuilderRectOf(dialog);
    CQR_BuilderListView& view = *area->ListView();
    view.Refresh();
    if (gMenuRounds.empty()) {
        int32_t cx, cy, cw, ch;
        view.Grid().CellRect(2, 0, &cx, &cy, &cw, &ch);
        const int16_t h = int16_t(w->bounds.left + a.left + cx + cw / 2);
        const int16_t v = int16_t(w->bounds.top + a.top + cy + view.RulerHeight() + ch / 2);
        // A pop-up of as many texts opened at the press (the cell's menu, its
        // submenus' items inline): the third item lies two and a half items below the
        // top of where that pop-up shows.
        size_t texts = 0;
        for (const CQR_MenuItem& item : view.ContextMenuItems(2, 0))
            texts += 1 + item.submenu.size();
        TbMenu* probe = TbMenuNew(9002, nullptr);
        static const uint8_t kItem[2] = { 1, 'x' };
        for (size_t i = 0; i < texts; ++i)
            TbMenuAppend(probe, kItem);
        const TbRect r = TbMenuPopUpRect(probe, TbPoint { v, h }, 0);
        TbMenuDispose(probe);
        const int16_t item = int16_t((r.bottom - r.top) / int32_t(std::max<size_t>(texts, 1)));
        const TbPoint third { int16_t(r.top + 2 * item + item / 2), int16_t(r.left + 10) };
        TbMenuPopUpScriptPoint(third);
        round.pickedAt = std::to_string(third.h) + "," + std::to_string(third.v);
        gMouse->Click(h, v, kModifierControl, 30);
    } else {
        ClickObject(dialog, w, "bCancel");
    }
    gMenuRounds.push_back(round);
}

// The editor's "Report" button: a click selects the second column's header, then
// "Report" opens the builder's menu of that cell, whose third item deletes the column.
std::vector<MenuRound> gButtonRounds;
std::string gSelectionSeen;

void UseTheReportButton(DialogHandle dialog, TbWindow* w, int)
{
    CQR_BuilderPlugin* area = EditorArea();
    if (!area || !area->ListView() || gButtonRounds.size() >= 3)
        return;
    MenuRound round;
    round.columns = area->GetColumnCount();
    TbRect a {};
    a = BuilderRectOf(dialog);
    CQR_BuilderListView& view = *area->ListView();
    view.Refresh();
    if (gButtonRounds.empty()) {
        int32_t cx, cy, cw, ch;
        view.Grid().CellRect(2, 0, &cx, &cy, &cw, &ch);
        gMouse->Click(int16_t(w->bounds.left + a.left + cx + cw / 2),
            int16_t(w->bounds.top + a.top + cy + view.RulerHeight() + ch / 2), 0, 30);
    } else if (gButtonRounds.size() == 1) {
        int32_t s[4];
        area->GetSelection(s);
        gSelectionSeen = std::to_string(s[0]) + " " + std::to_string(s[1]);
        TbMenuPopUpScriptItem(3);
        ClickObject(dialog, w, "bMenu");
    } else {
        ClickObject(dialog, w, "bCancel");
    }
    gButtonRounds.push_back(round);
}

TEST_F(ReportEditorScreenProgramTest, TheReportButtonOpensTheBuildersMenuOfTheSelection)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 }, { "B", kFieldLongValue, 0, 0 }, { "C", kFieldAlpha, 20, 0 } });
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            SaveRecords();
            if (!TheMenuBarServices().runQuickReport)
                return;
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            testsupport::PresentedScreens screens;
            gScreens = &screens;
            const uint32_t popUps = TbMenuPopUpCount();
            {
                formtest::DialogTurns turns(UseTheReportButton);
                TheMenuBarServices().runQuickReport(1);
            }
            RunFormDialogsOnHeadlessScreen(false);
            testsupport::ChildReport("rounds", int64_t(gButtonRounds.size()));
            testsupport::ChildReport("pop-ups", int64_t(TbMenuPopUpCount() - popUps));
            testsupport::ChildReport("selection", gSelectionSeen);
            if (gButtonRounds.size() == 3) {
                testsupport::ChildReport("before", int64_t(gButtonRounds[1].columns));
                testsupport::ChildReport("after", int64_t(gButtonRounds[2].columns));
            }
            gScreens = nullptr;
            gMouse = nullptr;
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    ASSERT_EQ(run.Int("rounds"), 3);
    EXPECT_EQ(run.Text("selection"), "2 0") << "the click selected the second column's header";
    EXPECT_EQ(run.Int("pop-ups"), 1);
    EXPECT_EQ(run.Int("before"), 3);
    EXPECT_EQ(run.Int("after"), 2) << "Delete Column from the Report button's menu";
}

TEST_F(ReportEditorScreenProgramTest, ARightPressOpensTheBuildersMenuWhereTheMouseIs)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 }, { "B", kFieldLongValue, 0, 0 }, { "C", kFieldAlpha, 20, 0 } });
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            SaveRecords();
            if (!TheMenuBarServices().runQuickReport)
                return;
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            testsupport::PresentedScreens screens;
            gScreens = &screens;
            const uint32_t popUps = TbMenuPopUpCount();
            {
                formtest::DialogTurns turns(OpenTheContextMenu);
                TheMenuBarServices().runQuickReport(1);
            }
            RunFormDialogsOnHeadlessScreen(false);
            testsupport::ChildReport("rounds", int64_t(gMenuRounds.size()));
            testsupport::ChildReport("pop-ups", int64_t(TbMenuPopUpCount() - popUps));
            if (gMenuRounds.size() == 2) {
                testsupport::ChildReport("before", int64_t(gMenuRounds[0].columns));
                testsupport::ChildReport("after", int64_t(gMenuRounds[1].columns));
            }
            gScreens = nullptr;
            gMouse = nullptr;
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    ASSERT_EQ(run.Int("rounds"), 2);
    EXPECT_EQ(run.Int("pop-ups"), 1) << "the right press opened one menu";
    EXPECT_EQ(run.Int("before"), 3);
    EXPECT_EQ(run.Int("after"), 2) << "Delete Column, chosen where the menu showed it";
}

// The editor's own tool bars: with nothing selected the Delete button's command is
// disabled, so it is drawn dimmed and a click on it deletes nothing; the Add Column
// button, clicked with the display's mouse, adds the column its formula editor names
// (the editor answered by the script) and selects it, after which Delete is drawn as
// enabled.
struct BarsRound {
    int32_t columns = -1;
    size_t firstScreen = 0;
    TbPoint origin {};
    TbRect add {}, remove {};
};
std::vector<BarsRound> gBarsRounds;

// The darkest of a button's pixels (its title), as the sum of its three parts.
int Darkest(cairo_surface_t* s, const BarsRound& round, const TbRect& r)
{
    int darkest = 3 * 255;
    for (int y = r.top + 2; y < r.bottom - 2; ++y)
        for (int x = r.left + 2; x < r.right - 2; ++x) {
            const uint32_t p = testsupport::ColorAt(s, round.origin.h + x, round.origin.v + y);
            darkest = std::min(darkest, int(p & 0xFF) + int(p >> 8 & 0xFF) + int(p >> 16 & 0xFF));
        }
    return darkest;
}

void UseTheToolBars(DialogHandle dialog, TbWindow* w, int)
{
    CQR_BuilderPlugin* area = EditorArea();
    if (!area || !area->Dialog() || !area->Dialog()->Bars() || gBarsRounds.size() >= 3)
        return;
    CQR_EditorBars& bars = *area->Dialog()->Bars();
    BarsRound round;
    round.columns = area->GetColumnCount();
    round.firstScreen = gScreens->Count();
    round.origin = TbPoint { w->bounds.top, w->bounds.left };
    round.add = bars.ControlRect(2608);
    round.remove = bars.ControlRect(2601);
    gBarsRounds.push_back(round);
    auto click = [&](const TbRect& r) {
        gMouse->Click(int16_t(w->bounds.left + (r.left + r.right) / 2), int16_t(w->bounds.top + (r.top + r.bottom) / 2),
            0, 30);
    };
    if (gBarsRounds.size() == 1) {
        click(round.remove);
    } else if (gBarsRounds.size() == 2) {
        DialogScript().Push(DialogScriptStep::Form("Calc Editor", { { "vFormula", "[T]A" } }, "bOK"));
        click(round.add);
    } else {
        ClickObject(dialog, w, "bCancel");
    }
}

TEST_F(ReportEditorScreenProgramTest, TheEditorsToolBarRunsABuilderCommandAndDimsWhatTheSelectionDisables)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 }, { "B", kFieldLongValue, 0, 0 } });
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            SaveRecords();
            if (!TheMenuBarServices().runQuickReport)
                return;
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            testsupport::PresentedScreens screens;
            gScreens = &screens;
            {
                formtest::DialogTurns turns(UseTheToolBars);
                TheMenuBarServices().runQuickReport(1);
            }
            RunFormDialogsOnHeadlessScreen(false);
            testsupport::ChildReport("rounds", int64_t(gBarsRounds.size()));
            if (gBarsRounds.size() == 3) {
                for (size_t k = 0; k < 3; ++k)
                    testsupport::ChildReport("columns " + std::to_string(k), int64_t(gBarsRounds[k].columns));
                for (size_t k : { 0, 2 }) {
                    const BarsRound& r = gBarsRounds[k];
                    cairo_surface_t* shown = r.firstScreen > 0 ? screens.Shown(r.firstScreen - 1) : nullptr;
                    testsupport::ChildReport("drawn " + std::to_string(k), shown != nullptr);
                    if (!shown)
                        continue;
                    testsupport::ChildReport("add ink " + std::to_string(k), int64_t(Darkest(shown, r, r.add)));
                    testsupport::ChildReport("delete ink " + std::to_string(k), int64_t(Darkest(shown, r, r.remove)));
                }
                testsupport::ChildReport("buttons found",
                    gBarsRounds[0].add.right > gBarsRounds[0].add.left
                        && gBarsRounds[0].remove.right > gBarsRounds[0].remove.left);
            }
            gScreens = nullptr;
            gMouse = nullptr;
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    ASSERT_EQ(run.Int("rounds"), 3);
    ASSERT_TRUE(run.Bool("buttons found")) << "the editor's bars hold Add Column and Delete";
    EXPECT_EQ(run.Int("columns 0"), 2);
    EXPECT_EQ(run.Int("columns 1"), 2) << "the disabled Delete deleted nothing";
    EXPECT_EQ(run.Int("columns 2"), 3) << "Add Column added the formula's column";
    ASSERT_TRUE(run.Bool("drawn 0"));
    ASSERT_TRUE(run.Bool("drawn 2"));
    // Dimmed: the title of a disabled button is lighter than an enabled one's.
    EXPECT_GT(run.Int("delete ink 0"), run.Int("add ink 0") + 100) << "Delete is dimmed with nothing selected";
    EXPECT_LT(run.Int("delete ink 2"), run.Int("add ink 2") + 60) << "the new column selected, Delete is enabled";
}

} // namespace
