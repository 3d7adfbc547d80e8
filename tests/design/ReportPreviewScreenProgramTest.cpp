// A two-page report sent to the preview output in the started program: the shipped
// "Print_Preview" form opens on the headless screen, the user zooms to full size and
// goes to the next page, and each page shows the cells' two-point left border at its
// pixels, with nothing left of it.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/fixtures/DialogTurns.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "app/ProgramMain.h"
#include "data/print/PrintJobs.h"
#include "data/report/QRBorders.h"
#include "data/report/QRDocument.h"
#include "data/report/QROutput.h"
#include "engine/database/CurrentSelections.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/runtime/VFormWindow.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageValue.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Print.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Drives a real preview in a child process: records are saved, a document runs its preview, and
// scripted clicks on the form's buttons move it along. A callback on the form's turns notes what
// was on screen and clicks the next button; nothing is judged until the preview has closed, when
// the noted screens are searched for the border. The lambdas capture nothing, so they share their
// state through the namespace variables below. The child sends back a count and a text, and the
// parent process does the comparing.
constexpr int16_t kLeft = 40, kTop = 30;

struct Owner : CQR_DocumentOwner {
    void DocumentChanged(CQR_Document&) override {}
    void DocumentKindChanged(CQR_Document&, int32_t) override {}
    void DocumentRedraw(CQR_Document&) override {}
};

// What was true when the user acted: the number of screens presented so far, the window's corner
// on the screen, and the job's page.
struct Round {
    size_t firstScreen = 0;
    TbPoint origin {};
    int16_t page = 0;
};

formtest::ScriptedMouse* gMouse = nullptr;
testsupport::PresentedScreens* gShown = nullptr;
std::vector<Round> gRounds;
std::vector<std::string> gClicks;
TbRect gArea {};

// Dark means that all three channels are below 0x60, so a slightly softened black still counts
// while a saturated colour does not: 0x5F5F5F passes, 0x600000 fails.
bool Dark(cairo_surface_t* s, int x, int y)
{
    const uint32_t c = testsupport::ColorAt(s, x, y);
    return (c & 0xFF) < 0x60 && (c >> 8 & 0xFF) < 0x60 && (c >> 16 & 0xFF) < 0x60;
}

using ReportPreviewScreenProgramTest = DatabaseRunFixture;

TEST_F(ReportPreviewScreenProgramTest, EachPreviewedPageShowsTheCellBordersAtTheirPixels)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 } });
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            for (int32_t i = 1; i <= 60; ++i) {
                const std::string text = "Row " + std::to_string(100 + i);
                // Length byte first, then the characters: "Row 101" is stored as 7 followed by
                // seven bytes.
                uint8_t p[32] = { uint8_t(text.size()) };
                std::memcpy(p + 1, text.data(), text.size());
                ASSERT_TRUE(GotoRecord(kRecordNew, 1));
                ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(p)));
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            SelectAllRecords(1);
            Owner owner;
            CQR_Document d(&owner, 1);
            d.AddFieldColumn(0, "[T]A");
            CQR_CellBorder border;
            for (CQR_BorderEntry& e : border.entries)
                e.style = CQR_BorderEntry::kTwoPoints;
            d.SetColumnBorder(0, 1, border);
            d.SetHeaderText(false, 2, "#p");
            d.SetHeaderHeight(true, 0);
            d.leftMargin = kLeft;
            d.topMargin = kTop;
            d.bottomMargin = kTop;

            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            testsupport::PresentedScreens shown;
            gShown = &shown;
            // Zoom to full size, then Next, then Stop.
            gClicks = { "b5", "b4", "b2" };
            // The number of rounds noted so far is also the index of the next click, so the round
            // is appended last. Once the clicks are used up, further turns do nothing.
            formtest::DialogTurns turns([](DialogHandle dialog, TbWindow* w, int) {
                if (gRounds.size() >= gClicks.size())
                    return;
                Round round;
                round.firstScreen = gShown->Count();
                // TbPoint takes the vertical coordinate first.
                round.origin = TbPoint { w->bounds.top, w->bounds.left };
                round.page = ThePrintJob().pageNumber;
                GetDialogObjectRect(dialog, "vPict", &gArea);
                TbRect r {};
                GetDialogObjectRect(dialog, gClicks[gRounds.size()].c_str(), &r);
                // The object's rectangle is relative to the window, so the window's corner is
                // added to reach the button's middle on the screen.
                gMouse->Click(int16_t(w->bounds.left + (r.left + r.right) / 2),
                    int16_t(w->bounds.top + (r.top + r.bottom) / 2), 0, 30);
                gRounds.push_back(round);
            });
            d.RunPreview();
            RunFormDialogsOnHeadlessScreen(false);

            // Where the page lies in the area at full size, not scrolled.
            PrintJobState& job = ThePrintJob();
            job.area = gArea;
            job.zoomed = true;
            job.scrollH = job.scrollV = 0;
            ComputePreviewRect();
            const TbRect page = job.pageRect;
            // Each zoomed turn: the screen shown when the user acted in it.
            std::string seen;
            const int y = kTop + 25 + 40;
            // Round 0 is skipped because its screen dates from before the zoom click; three rounds
            // therefore give two entries.
            for (size_t i = 1; i < gRounds.size(); ++i) {
                std::string round = "page " + std::to_string(gRounds[i].page) + ": none";
                // Looks at one screen, the last presented before the click. With a count of 0 the
                // index wraps to the largest size_t, the loop does not run and "none" stays.
                for (size_t k = gRounds[i].firstScreen - 1; k < gRounds[i].firstScreen; ++k) {
                    cairo_surface_t* s = gShown->Shown(k);
                    const int ox = gRounds[i].origin.h + page.left, oy = gRounds[i].origin.v + page.top;
                    // Two points centred on x = 40 cover pixels 39 and 40. Ink at 38 or 41 adds "
                    // wide", ink at 36 adds " ink", so an exact line reads just "line".
                    if (Dark(s, ox + kLeft - 1, oy + y) && Dark(s, ox + kLeft, oy + y)) {
                        round = "page " + std::to_string(gRounds[i].page) + ": line"
                            + (Dark(s, ox + kLeft - 2, oy + y) || Dark(s, ox + kLeft + 1, oy + y) ? " wide" : "")
                            + (Dark(s, ox + kLeft - 4, oy + y) ? " ink" : "");
                        break;
                    }
                }
                seen += round + "; ";
            }
            testsupport::ChildReport("rounds", int32_t(gRounds.size()));
            testsupport::ChildReport("seen", seen);
            // Both objects are locals of this lambda, so the globals must not outlive them.
            gShown = nullptr;
            gMouse = nullptr;
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("rounds"), 3);
    EXPECT_EQ(out.Text("seen"), "page 1: line; page 2: line; ")
        << "zoomed, each page shows the two-point line at the cells' left edge and nothing left of it";
}

} // namespace
