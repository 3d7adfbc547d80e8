// The quick report's preview as the program shows it: with every layer started, the
// print dialog's Preview chosen, the shipped "Print_Preview" form opens on the headless
// screen for each shown page, and its page area holds the recorded page (ink where the
// report's rows are, on the white page); Next shows the next page (or, on the last one,
// ends the preview), Print prints the shown page alone into the PDF, Stop ends. Zoomed,
// the page scrolls under its bars, the wheel and the arrow keys.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/fixtures/DialogTurns.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/host/PrintingFixture.h"
#include "tests/support/InjectedInput.h"

#include "app/ProgramMain.h"
#include "app/services/MenuBarServices.h"
#include "data/print/PrintJobs.h"
#include "data/print/PrinterOwnership.h"
#include "engine/database/CurrentSelections.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/runtime/VFormWindow.h"
#include "host/DialogProvider.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageValue.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Print.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

std::string sPdf;
formtest::ScriptedMouse* gMouse = nullptr;
testsupport::PresentedScreens* gShown = nullptr;
std::vector<std::string> gClicks; // the button each round clicks
// What a round does before its click, given the window's place and the page area.
using RoundSteps = std::function<void(TbPoint origin, const TbRect& area)>;
std::vector<RoundSteps> gSteps;
struct Round {
    size_t firstScreen = 0;
    TbPoint origin {}; // the window's place on the screen
    int16_t page = 0;  // the page the job shows
    int16_t scrollH = 0, scrollV = 0; // the job's offsets as the round opens
};
std::vector<Round> gRounds;
TbRect gArea {}; // the page area in the window
std::string gScrolledInk; // the page drawn at the offsets a round's steps lead to
// A round's steps may leave its click until what they started is done.
bool gDeferClick = false;
TbPoint gDeferredAt {};
int32_t gDeferredPolls = 0;
TbEventSource gSource = nullptr;

void SaveRecords(int32_t count)
{
    for (int32_t i = 1; i <= count; ++i) {
        const std::string text = "Row " + std::to_string(100 + i);
        uint8_t p[32] = { uint8_t(text.size()) };
        std::memcpy(p + 1, text.data(), text.size());
        ASSERT_TRUE(GotoRecord(kRecordNew, 1));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(p)));
        ASSERT_EQ(0, SaveRecord(1, nullptr, false));
        UnloadRecord(1);
    }
    SelectAllRecords(1);
}

bool Dark(cairo_surface_t* s, int x, int y)
{
    const uint32_t c = testsupport::ColorAt(s, x, y);
    return (c & 0xFF) < 0x60 && (c >> 8 & 0xFF) < 0x60 && (c >> 16 & 0xFF) < 0x60;
}

// The dark pixels inside a rectangle of the window (its edge left out), as one text
// of 0 and 1.
std::string Ink(cairo_surface_t* s, const Round& round, const TbRect& r)
{
    std::string ink;
    for (int y = r.top + 2; y < r.bottom - 2; ++y)
        for (int x = r.left + 2; x < r.right - 2; ++x)
            ink += s != nullptr && Dark(s, x + round.origin.h, y + round.origin.v) ? '1' : '0';
    return ink;
}

int64_t Count(const std::string& ink) { return int64_t(std::count(ink.begin(), ink.end(), '1')); }

// Each turn: the page the job shows, whether the area shows it inked, at full size
// (no grey beside the page at the area's right edge), and the first earlier turn whose
// area looked the same. A turn's view is the screen shown when the user acts in it.
std::string Rounds(const TbRect& area, const TbRect& page)
{
    std::string seen;
    std::vector<std::string> views;
    for (size_t i = 0; i < gRounds.size(); ++i) {
        cairo_surface_t* view = gRounds[i].firstScreen > 0 ? gShown->Shown(gRounds[i].firstScreen - 1) : nullptr;
        // Left of where the zoomed page's vertical bar lies.
        const TbRect side { int16_t(area.top + 150), int16_t(area.right - 40), int16_t(area.top + 166), int16_t(area.right - 24) };
        const bool full = Count(Ink(view, gRounds[i], side)) == 0;
        seen += "p" + std::to_string(gRounds[i].page) + (Count(Ink(view, gRounds[i], full ? area : page)) > 50 ? " inked" : " blank");
        if (full)
            seen += " full";
        views.push_back(Ink(view, gRounds[i], area));
        for (size_t j = 0; j < i; ++j)
            if (views[j] == views[i]) {
                seen += " =" + std::to_string(j + 1);
                break;
            }
        seen += "; ";
    }
    return seen;
}

// Runs the menu's quick report (the editor accepted as it opened) with Preview chosen; each turn of the preview's window clicks
// the next button of the list.
void PreviewQuickReport(int32_t records, std::vector<std::string> clicks, std::vector<RoundSteps> steps = {})
{
    gSteps = std::move(steps);
    SaveRecords(records);
    TbPrintDestinationSet(2, sPdf);
    RunFormDialogsOnHeadlessScreen(true);
    formtest::ScriptedMouse mouse({});
    gMouse = &mouse;
    gClicks = std::move(clicks);
    gRounds.clear();
    testsupport::PresentedScreens shown;
    gShown = &shown;
    formtest::DialogTurns turns([](DialogHandle dialog, TbWindow* w, int) {
        if (gRounds.size() >= gClicks.size())
            return;
        Round round;
        round.firstScreen = gShown->Count();
        round.origin = TbPoint { w->bounds.top, w->bounds.left };
        round.page = ThePrintJob().pageNumber;
        round.scrollH = ThePrintJob().scrollH;
        round.scrollV = ThePrintJob().scrollV;
        GetDialogObjectRect(dialog, "vPict", &gArea);
        if (gRounds.size() < gSteps.size() && gSteps[gRounds.size()])
            gSteps[gRounds.size()](round.origin, gArea);
        TbRect r {};
        GetDialogObjectRect(dialog, gClicks[gRounds.size()].c_str(), &r);
        const TbPoint at { int16_t(w->bounds.top + (r.top + r.bottom) / 2), int16_t(w->bounds.left + (r.left + r.right) / 2) };
        if (gDeferClick) {
            // Clicked from the event source once the round's own input has been taken.
            gDeferClick = false;
            gDeferredAt = at;
            gDeferredPolls = 0;
            gSource = TbEventsGetSource();
            TbEventsSetSource([](uint32_t waitMs) {
                if (gSource)
                    gSource(waitMs);
                // Once the page went with the drag (many polls later without it: the
                // test fails on the offsets instead of waiting for ever).
                const bool moved = ThePrintJob().scrollH != 0 || ThePrintJob().scrollV != 0;
                if ((moved && !TbButtonIsDown()) || ++gDeferredPolls > 200) {
                    TbEventsSetSource(gSource);
                    gMouse->Click(gDeferredAt.h, gDeferredAt.v, 0, 30);
                }
            });
        } else {
            gMouse->Click(at.h, at.v, 0, 30);
        }
        gRounds.push_back(round);
    });
    testsupport::ChildReport("service", TheMenuBarServices().runQuickReport != nullptr);
    if (!TheMenuBarServices().runQuickReport)
        return;
    // The report editor opens first; its Print runs the report.
    DialogScript().Push(DialogScriptStep::Form("NQR_Dialog", {}, "bOK"));
    DialogScript().Push(DialogScriptStep::Form("Print", { { "preview", "1" } }));
    TheMenuBarServices().runQuickReport(1);
    // Where the page lies in the area when not shown at full size.
    PrintJobState& job = ThePrintJob();
    job.area = gArea;
    job.zoomed = false;
    ComputePreviewRect();
    const TbRect page = job.pageRect;
    testsupport::ChildReport("page width", int32_t(page.right - page.left));
    testsupport::ChildReport("rounds", Rounds(gArea, page));
    testsupport::ChildReport("offsets", std::to_string(job.scrollH) + "," + std::to_string(job.scrollV));
    if (!gScrolledInk.empty() && gRounds.size() >= 2) {
        // The view of the second round's screens against the page drawn at the offsets.
        const TbRect view { gArea.top, gArea.left, int16_t(gArea.bottom - 16), int16_t(gArea.right - 16) };
        bool seen = false;
        for (size_t k = gRounds[1].firstScreen; k < gShown->Count() && !seen; ++k)
            seen = Ink(gShown->Shown(k), gRounds[1], view) == gScrolledInk;
        testsupport::ChildReport("scrolled ink", int32_t(Count(gScrolledInk)));
        testsupport::ChildReport("scrolled view", int32_t(seen ? 1 : 0));
    }
    RunFormDialogsOnHeadlessScreen(false);
    gShown = nullptr;
    gMouse = nullptr;
}

using PrintPreviewProgramTest = DatabaseRunFixture;

TEST_F(PrintPreviewProgramTest, NextShowsTheSecondPageAndPrintPrintsTheShownOne)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 } });
    sPdf = (home.path() / "preview.pdf").string();
    testsupport::ChildOutcome out =
        RunInNewProcess([] { PreviewQuickReport(150, { "b4", "b1", "b2" }); }, ProgramLayers());
    ASSERT_TRUE(out.Bool("service"));
    EXPECT_GT(out.Int("page width"), 100) << "the page is shown scaled into the area";
    EXPECT_EQ(out.Text("rounds"), "p1 inked; p2 inked; p2 inked =2; ")
        << "Next drew the second page; Print kept it shown";
    ASSERT_TRUE(std::filesystem::exists(sPdf)) << "Print of the preview made no document";
    EXPECT_EQ(printtest::PdfInfo(sPdf)["Pages"], "1") << "the shown page alone";
    const std::string text = printtest::PdfPageText(sPdf, 1);
    EXPECT_EQ(text.find("Row 101\n"), std::string::npos) << "not the first page:\n" << text;
    EXPECT_NE(text.find("Row 1"), std::string::npos) << text;
}

TEST_F(PrintPreviewProgramTest, PrevAndZoomRedrawTheArea)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 } });
    sPdf = (home.path() / "zoom.pdf").string();
    testsupport::ChildOutcome out =
        RunInNewProcess([] { PreviewQuickReport(150, { "b4", "b3", "b5", "b5", "b2" }); }, ProgramLayers());
    ASSERT_TRUE(out.Bool("service"));
    EXPECT_EQ(out.Text("rounds"), "p1 inked; p2 inked; p1 inked =1; p1 inked full; p1 inked =1; ")
        << "Prev showed the first page again; Zoom showed it at full size and back";
    EXPECT_FALSE(std::filesystem::exists(sPdf));
}

TEST_F(PrintPreviewProgramTest, NextOnTheOnlyPageEndsThePreviewWithoutPrinting)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 } });
    sPdf = (home.path() / "single.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess([] { PreviewQuickReport(2, { "b4", "b2" }); }, ProgramLayers());
    ASSERT_TRUE(out.Bool("service"));
    EXPECT_EQ(out.Text("rounds"), "p1 inked; ") << "no page after the only one";
    EXPECT_FALSE(std::filesystem::exists(sPdf)) << "a preview that was not printed leaves no document";
}

// The zoomed page under the user's hands: the job keeps the offsets the steps asked for,
// and a screen of the zoomed round shows the page drawn at those offsets (its view, the
// area less the bars, pixel for pixel).

std::string InkOfWorld(cairo_surface_t* s, const TbRect& r)
{
    std::string ink;
    for (int y = 2; y < r.bottom - r.top - 2; ++y)
        for (int x = 2; x < r.right - r.left - 2; ++x)
            ink += Dark(s, x, y) ? '1' : '0';
    return ink;
}

TEST_F(PrintPreviewProgramTest, TheZoomedPageScrollsUnderItsBarsTheWheelAndTheKeys)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 } });
    sPdf = (home.path() / "scroll.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            RoundSteps scroll = [](TbPoint origin, const TbRect& a) {
                const int16_t x0 = int16_t(origin.h), y0 = int16_t(origin.v);
                const TbRect view { a.top, a.left, int16_t(a.bottom - 16), int16_t(a.right - 16) };
                // The page as it should look 32 across and 96 down.
                const PrintJobState& job = ThePrintJob();
                Handle page = job.pageNumber >= 1 ? job.pages[size_t(job.pageNumber) - 1] : nullptr;
                TbPort* world = nullptr;
                if (page != nullptr && TbOffscreenNew(&world, 32, view, 0) == noErr && world != nullptr) {
                    TbPort* saved = TbPortCurrent();
                    TbPortSetCurrent(world);
                    TbRect frame = TbPageFrame(page);
                    TbRectOffset(&frame, int16_t(view.left - frame.left - 32), int16_t(view.top - frame.top - 96));
                    TbPageDraw(page, frame);
                    gScrolledInk = InkOfWorld(world->surface, view);
                    TbPortSetCurrent(saved);
                    TbOffscreenDispose(world);
                }
                const int16_t h = int16_t(x0 + (a.left + a.right) / 2), v = int16_t(y0 + (a.top + a.bottom) / 2);
                gMouse->Key(0x1F); // down 16, twice
                gMouse->Key(0x1F);
                gMouse->Key(0x1D); // right 16
                gMouse->Wheel(h, v, -1); // a notch towards the user: down 48
                // The vertical bar's lower arrow (down 16) and the horizontal bar's right
                // arrow (right 16), pressed and let go.
                gMouse->Click(int16_t(x0 + a.right - 8), int16_t(y0 + a.bottom - 24));
                gMouse->Click(int16_t(x0 + a.right - 24), int16_t(y0 + a.bottom - 8));
            };
            PreviewQuickReport(150, { "b5", "b2" }, { nullptr, scroll });
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("service"));
    EXPECT_EQ(out.Text("offsets"), "-32,-96") << "the keys 16 each, the wheel 48 and the arrows 16";
    EXPECT_GT(out.Int("scrolled ink"), 50) << "the page has rows where the view lands";
    EXPECT_EQ(out.Int("scrolled view"), 1) << "a screen of the zoomed round shows the page moved by 32, 96";
    EXPECT_FALSE(std::filesystem::exists(sPdf));
}

TEST_F(PrintPreviewProgramTest, TheZoomedPageFollowsTheMouseWhileTheButtonIsHeld)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 } });
    sPdf = (home.path() / "drag.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            RoundSteps drag = [](TbPoint origin, const TbRect& a) {
                const int16_t x0 = int16_t(origin.h), y0 = int16_t(origin.v);
                const TbRect view { a.top, a.left, int16_t(a.bottom - 16), int16_t(a.right - 16) };
                // The page as it should look 50 across and 120 down.
                const PrintJobState& job = ThePrintJob();
                Handle page = job.pageNumber >= 1 ? job.pages[size_t(job.pageNumber) - 1] : nullptr;
                TbPort* world = nullptr;
                if (page != nullptr && TbOffscreenNew(&world, 32, view, 0) == noErr && world != nullptr) {
                    TbPort* saved = TbPortCurrent();
                    TbPortSetCurrent(world);
                    TbRect frame = TbPageFrame(page);
                    TbRectOffset(&frame, int16_t(view.left - frame.left - 50), int16_t(view.top - frame.top - 120));
                    TbPageDraw(page, frame);
                    gScrolledInk = InkOfWorld(world->surface, view);
                    TbPortSetCurrent(saved);
                    TbOffscreenDispose(world);
                }
                // The display's own events: pressed in the page, moved up and left by
                // 50, 120 with the button held, let go there. Stop is clicked once the
                // page has moved.
                const int h = x0 + (a.left + a.right) / 2, v = y0 + (a.top + a.bottom) / 2;
                testsupport::InjectMotion(h, v);
                testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, h, v);
                testsupport::InjectMotion(h - 20, v - 70, SDL_BUTTON_LMASK);
                testsupport::InjectMotion(h - 50, v - 120, SDL_BUTTON_LMASK);
                testsupport::InjectButton(SDL_MOUSEBUTTONUP, h - 50, v - 120);
                gDeferClick = true;
            };
            PreviewQuickReport(150, { "b5", "b2" }, { nullptr, drag });
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("service"));
    EXPECT_EQ(out.Text("offsets"), "-50,-120") << "the page went with the mouse";
    EXPECT_GT(out.Int("scrolled ink"), 50) << "the page has rows where the view lands";
    EXPECT_EQ(out.Int("scrolled view"), 1) << "a screen of the zoomed round shows the page moved by 50, 120";
    EXPECT_FALSE(std::filesystem::exists(sPdf));
}

// Printing to the printer: the "Print_Progress" window is on the screen while the pages
// print, its page area a small sheet whose band is painted down as each page is done and
// cleared as the next begins; its Stop button ends the job, which leaves no document.
void PrintQuickReport(int32_t records, bool stop)
{
    SaveRecords(records);
    TbPrintDestinationSet(2, sPdf);
    formtest::ScriptedMouse mouse({});
    testsupport::PresentedScreens shown;
    // Where the window comes: placed by the job for the record's page.
    TbRect page {};
    GetPrintablePageRect(CurrentPrintRecord(), &page);
    const TbRect window = ProgressWindowRect(PrintMainWindowRect(), int16_t(page.right - page.left), int16_t(page.bottom - page.top));
    const int16_t w = int16_t(window.right - window.left), h = int16_t(window.bottom - window.top);
    if (stop) // Stop, pressed as the first page prints
        mouse.Click(int16_t(window.left + w - 28), int16_t(window.top + h - 19));
    testsupport::ChildReport("service", TheMenuBarServices().runQuickReport != nullptr);
    if (!TheMenuBarServices().runQuickReport)
        return;
    DialogScript().Push(DialogScriptStep::Form("NQR_Dialog", {}, "bOK"));
    DialogScript().Push(DialogScriptStep::Form("Print", { { "preview", "0" } }));
    TheMenuBarServices().runQuickReport(1);
    // The band's look on each screen: "F" painted to the foot, "E" empty, "-" between;
    // repeats left out. The area is the window's left part, inside the sheet's frame.
    Round at;
    at.origin = TbPoint { window.top, window.left };
    const TbRect inner { 20, 20, int16_t(h - 20), int16_t(w - 70) };
    std::string bands;
    for (size_t k = 0; k < shown.Count(); ++k) {
        const std::string ink = Ink(shown.Shown(k), at, inner);
        const int64_t n = Count(ink);
        const char look = n * 10 >= int64_t(ink.size()) * 9 ? 'F' : n * 50 < int64_t(ink.size()) ? 'E' : '-';
        if (bands.empty() || bands.back() != look)
            bands += look;
    }
    testsupport::ChildReport("bands", bands);
    testsupport::ChildReport("window left", ThePrintJob().progress == nullptr);
    testsupport::ChildReport("owner", int32_t(PrinterOwner()));
}

TEST_F(PrintPreviewProgramTest, TheProgressWindowPaintsEachPageDoneAndItsStopEndsTheJob)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 } });
    sPdf = (home.path() / "progress.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess([] { PrintQuickReport(150, false); }, ProgramLayers());
    ASSERT_TRUE(out.Bool("service"));
    const std::string bands = out.Text("bands");
    EXPECT_NE(bands.find("EF"), std::string::npos) << "a page begun empty and painted when done: " << bands;
    EXPECT_NE(bands.find("FE"), std::string::npos) << "the next page begins empty: " << bands;
    EXPECT_TRUE(out.Bool("window left"));
    EXPECT_EQ(out.Int("owner"), 0);
    ASSERT_TRUE(std::filesystem::exists(sPdf));
    const int pages = std::stoi(printtest::PdfInfo(sPdf)["Pages"]);
    EXPECT_GE(pages, 2);

    sPdf = (home.path() / "stopped.pdf").string();
    out = RunInNewProcess([] { PrintQuickReport(150, true); }, ProgramLayers());
    EXPECT_NE(out.Text("bands").find('E'), std::string::npos) << "the window showed: " << out.Text("bands");
    EXPECT_TRUE(out.Bool("window left"));
    EXPECT_EQ(out.Int("owner"), 0) << "the stopped job let the printer go";
    EXPECT_FALSE(std::filesystem::exists(sPdf)) << "a stopped job leaves no document";
}

} // namespace
