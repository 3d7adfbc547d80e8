// Moving a form marker the way a person does in the running program: Design > Forms
// opens the demo's first form, Form > Display > Marker Labels shows the markers with
// their labels, the detail marker is pressed on its line and dragged down, the screen
// shows its label at the new place, File > Save stores the form and Control-Q quits.
// The next process reads the marker where the drag left it.
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/FormMarkers.h"
#include "design/formobjects/TextObject.h"

#include "tests/app/XProgram.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/formeditor/FormEditorX.h"
#include "tests/design/SettledSteps.h"
#include "tests/design/formeditor/DemoFormFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogProvider.h"
#include "toolbox/Events.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace dbrun;
using demoform::FirstFormId;

LayoutEditor* FrontEditor() { return FormEditorWindows().empty() ? nullptr : FormEditorWindows()[0]->Editor(); }

// A drag made of the display's own mouse events in the running program: the press,
// then one move each time the program's drag loop takes new input (the event source is
// asked with the queue empty), then the release.
struct InjectedDrag {
    std::vector<std::pair<int, int>> points;
    size_t next = 0;
    TbEventSource source = nullptr;
};
InjectedDrag* sDrag = nullptr;

void DragSource(uint32_t waitMs)
{
    InjectedDrag* d = sDrag;
    if (d != nullptr && TbEventCount() == 0 && d->next <= d->points.size()) {
        if (d->next < d->points.size())
            testsupport::InjectMotion(d->points[d->next].first, d->points[d->next].second, SDL_BUTTON_LMASK);
        else
            testsupport::InjectButton(SDL_MOUSEBUTTONUP, d->points.back().first, d->points.back().second);
        ++d->next;
    }
    TbEventSource source = d != nullptr ? d->source : nullptr;
    if (source != nullptr)
        source(waitMs);
}

void StartDrag(int x, int y0, int y1, int steps)
{
    delete sDrag;
    sDrag = new InjectedDrag();
    for (int i = 1; i <= steps; ++i)
        sDrag->points.push_back({ x, y0 + (y1 - y0) * i / steps });
    // Held still once more at the end before the release.
    sDrag->points.push_back({ x, y1 });
    sDrag->source = TbEventsGetSource();
    TbEventsSetSource(DragSource);
    testsupport::InjectMotion(x, y0);
    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, x, y0);
}

bool EndDrag()
{
    if (sDrag == nullptr)
        return false;
    const bool done = sDrag->next > sDrag->points.size();
    TbEventsSetSource(sDrag->source);
    delete sDrag;
    sDrag = nullptr;
    return done;
}

// The press and the drag on the detail marker's line, right of the form's text.
constexpr int16_t kDetailBefore = 120, kDetailAfter = 160, kPressH = 320;

class MarkerDragRoadTest : public demoform::DemoDatabaseFixture {};

TEST_F(MarkerDragRoadTest, TheDetailMarkerDraggedWithItsLabelIsSavedWhereItWasLeft)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            const int16_t id = FirstFormId();
            testsupport::ChildReport("id", int64_t(id));
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            demoform::EmptyToOnePage(e);
            auto* text = new TextObject(&e);
            text->InitDefaults();
            text->SetText("Alpha", 5);
            text->fBounds = TbRect { 20, 20, 44, 140 };
            e.InsertObjectAfter(text, kAfterLastObject);
            MarkerSet m;
            m.breakCount = 1;
            m.headerCount = 0;
            m.markers[1] = 50;
            m.markers[2] = kDetailBefore;
            m.markers[3] = 200;
            m.markers[0] = 300;
            m.StoreInto(e);
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("saved"));
    const int16_t id = int16_t(made.Int("id"));
    ASSERT_NE(id, 0);
    newDatabase = false;
    quitAfterMain = false;

    const std::string shot = (home.path() / "marker-drag.png").string();
    testsupport::ChildOutcome road = RunInNewProcess(
        [shot] {
            static std::string sShot;
            sShot = shot;
            settled::sPhases = {
                demoform::OpenTheFirstForm,
                [] {
                    LayoutEditor* e = FrontEditor();
                    testsupport::ChildReport("before", int64_t(e ? MarkerSet::Of(*e).markers[2] : -1));
                    // Marker labels (Display item 7) turn the markers on with them.
                    testsupport::ChildReport("labels", menuclicks::ChooseMenuItem(289, 9, 105, 7));
                },
                [] {
                    LayoutEditor* e = FrontEditor();
                    if (!e || !e->layoutWindow)
                        return;
                    testsupport::ChildReport("shown", int64_t(e->displayOptions & (kDisplayItem6 | kDisplayMarkers)));
                    int32_t ox = 0, oy = 0;
                    e->layoutWindow->GetScreenOrigin(&ox, &oy);
                    const TbPoint from = e->FormToWindow(TbPoint { kDetailBefore, kPressH });
                    const TbPoint to = e->FormToWindow(TbPoint { kDetailAfter, kPressH });
                    StartDrag(ox + from.h, oy + from.v, oy + to.v, 4);
                },
                [] {
                    testsupport::ChildReport("dragEnded", EndDrag());
                    LayoutEditor* e = FrontEditor();
                    if (!e || !e->layoutWindow)
                        return;
                    testsupport::ChildReport("after", int64_t(MarkerSet::Of(*e).markers[2]));
                    testsupport::ChildReport("modified", e->modified);
                    // The label box drawn at the marker's new line, read from the screen.
                    const TbRect r = e->markerLabelRects[2];
                    testsupport::ChildReport("labelTop", int64_t(r.top));
                    testsupport::ChildReport("lineAt", int64_t(e->FormToWindowCoord(kDetailAfter, false)));
                    int32_t ox = 0, oy = 0;
                    e->layoutWindow->GetScreenOrigin(&ox, &oy);
                    cairo_surface_t* screen = settled::sSettled.empty() ? nullptr : settled::sSettled.back();
                    const uint32_t c = testsupport::PixelAt(screen, ox + r.left + 1, oy + r.top + 2);
                    testsupport::ChildReport("labelPixel", int64_t(c & 0xFFFFFF));
                    testsupport::ChildReport("png", testsupport::SaveSurfacePng(screen, sShot));
                    testsupport::ChildReport("save", menuclicks::ChooseMenuItem(1400, 5));
                },
                [] {
                    testsupport::InjectControlKey(SDLK_q);
                },
            };
            demoform::BeginSettledSteps();
        },
        ProgramLayers());
    EXPECT_TRUE(road.Bool("forms"));
    EXPECT_EQ(road.Int("before"), kDetailBefore);
    EXPECT_TRUE(road.Bool("labels"));
    EXPECT_EQ(road.Int("shown"), int64_t(kDisplayItem6 | kDisplayMarkers)) << "markers and labels shown";
    EXPECT_TRUE(road.Bool("dragEnded")) << "the drag loop did not take every move";
    EXPECT_EQ(road.Int("after"), kDetailAfter) << "the press on the line dragged the marker";
    EXPECT_TRUE(road.Bool("modified"));
    EXPECT_EQ(road.Int("labelTop"), road.Int("lineAt")) << "the label follows its marker";
    EXPECT_EQ(road.Int("labelPixel"), int64_t(kMarkerLabelBackground)) << std::hex << road.Int("labelPixel")
                                                                        << ": the label's box on the screen";
    EXPECT_TRUE(road.Bool("png"));
    EXPECT_TRUE(road.Bool("save"));

    quitAfterMain = true;
    testsupport::ChildOutcome next = RunInNewProcess(
        [id] {
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            const MarkerSet m = MarkerSet::Of(e);
            testsupport::ChildReport("markers", std::to_string(m.markers[1]) + " " + std::to_string(m.markers[2]) + " "
                                                    + std::to_string(m.markers[3]) + " " + std::to_string(m.markers[0]));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("markers"), "50 160 200 300") << "the next process finds the detail marker moved, the others kept";
}

// The same on an X server with the built 7q: the form opens with markers and labels
// shown (the settings its window record keeps), the detail marker's line is pressed
// right of its label and dragged down with the real mouse, Control-S saves and
// Control-Q quits; the next process finds the marker moved by the drag.
bool IsLabelFill(uint32_t argb) { return (argb & 0xFFFFFF) == kMarkerLabelBackground; }

// The tops of the label boxes' fills in the editor's area, top to bottom.
std::vector<std::pair<int, int>> LabelFills(xshots::Shot& shot, int top, int left)
{
    std::vector<std::pair<int, int>> out;
    for (int h = left; h < left + 400; ++h) {
        for (int v = top; v < top + 420; ++v)
            if (IsLabelFill(testsupport::PixelAt(shot.surface, h, v)) && !IsLabelFill(testsupport::PixelAt(shot.surface, h, v - 1)))
                out.push_back({ h, v });
        if (!out.empty())
            return out;
    }
    return out;
}

TEST_F(MarkerDragRoadTest, OnAnXServerTheRealMouseDragsTheDetailMarkerAndTheSaveKeepsIt)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            const int16_t id = FirstFormId();
            testsupport::ChildReport("id", int64_t(id));
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            // An empty form: nothing drawn over the labels.
            demoform::EmptyToOnePage(e);
            MarkerSet m;
            m.breakCount = 1;
            m.headerCount = 0;
            m.markers[1] = 50;
            m.markers[2] = kDetailBefore;
            m.markers[3] = 200;
            m.markers[0] = 300;
            m.StoreInto(e);
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
            // The window shows markers and labels when it opens.
            e.windowRecord[47] = uint8_t(kDefaultDisplayOptions | kDisplayItem6 | kDisplayMarkers);
            testsupport::ChildReport("window", e.SaveWindowRecord(TbRect { 120, 120, 560, 820 }));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("saved"));
    ASSERT_TRUE(made.Bool("window"));
    const int16_t id = int16_t(made.Int("id"));
    newDatabase = false;

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    int editorTop = -1, editorLeft = -1;
    ASSERT_NO_FATAL_FAILURE(formeditorx::OpenFirstForm(x, editorTop, editorLeft));
    std::vector<std::pair<int, int>> fills;
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot = x.Shot();
        fills = LabelFills(shot, editorTop, editorLeft);
        return fills.size() == 4;
    }, 60)) << "the four labels are not drawn (" << fills.size() << "): " << program.Errors();
    // Header, detail, break, footer: the detail label's box begins on its marker's line.
    const int lineX = fills[1].first + 150, lineY = fills[1].second - 1;
    const int down = kDetailAfter - kDetailBefore;
    auto at = [&](int h, int v) { return "mousemove --window " + window + " " + std::to_string(h) + " " + std::to_string(v); };
    ASSERT_TRUE(run(at(lineX, lineY) + " mousedown 1"));
    ASSERT_TRUE(run(at(lineX, lineY + down / 2)));
    ASSERT_TRUE(run(at(lineX, lineY + down)));
    ASSERT_TRUE(run(at(lineX, lineY + down) + " mouseup 1"));
    // The detail label drawn at the marker's new line before the save.
    const bool followed = programrun::WaitFor([&] {
        xshots::Shot shot = x.Shot();
        const std::vector<std::pair<int, int>> now = LabelFills(shot, editorTop, editorLeft);
        return now.size() == 4 && now[1].second == fills[1].second + down;
    }, 60);
    EXPECT_TRUE(followed) << "the detail label did not follow the marker";
    ASSERT_TRUE(run("key --window " + window + " --delay 200 ctrl+s"));
    [[maybe_unused]] const bool sent = run("key --window " + window + " --delay 200 ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    testsupport::ChildOutcome next = RunInNewProcess(
        [id] {
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            const MarkerSet m = MarkerSet::Of(e);
            testsupport::ChildReport("markers", std::to_string(m.markers[1]) + " " + std::to_string(m.markers[2]) + " "
                                                    + std::to_string(m.markers[3]) + " " + std::to_string(m.markers[0]));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("markers"), "50 160 200 300") << program.Errors();
}

} // namespace
