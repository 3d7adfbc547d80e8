// Splitters: the panes a page is cut into, the limits of a move, the objects pushed by
// their resizing options, and a drag by the mouse drawn on the screen.
#include "tests/forms/runtime/ControlFixture.h"

#include "forms/runtime/Splitters.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/services/EntryServices.h"
#include "app/ProcessWindows.h"
#include "host/Display.h"
#include "toolbox/Windows.h"

#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/support/ScreenSupport.h"
#include "tests/framework/views/ViewWorld.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace formtest;
using namespace formrec;

namespace {

// An object in short form. Its options are not part of the ObjectDesc made from it but are written
// into the finished record, so a form built from Desc alone has none of them.
struct Placed {
    std::string name;
    TbRect rect;
    uint8_t options = 0;
    uint8_t kind = kKindRect;
    int16_t subtype = 0;
};

ObjectDesc Desc(const Placed& p)
{
    ObjectDesc s;
    s.kind = p.kind;
    s.name = p.name;
    s.rect = p.rect;
    s.subtype = p.subtype;
    // Only active objects have a variable, named "v" and the object's name. It is given the value
    // 0 before the form is loaded.
    if (p.kind == kKindActive)
        s.variable = "v" + p.name;
    return s;
}

Placed Splitter(const std::string& name, TbRect rect) { return Placed { name, rect, 0, kKindActive, kCtlSplitter }; }

// Compares the four edges as raw bytes, which works because they fill the rectangle without gaps.
bool SameRect(const TbRect& a, const TbRect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Show(const TbRect& r)
{
    return "(" + std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
        std::to_string(r.right) + ")";
}

// An entry area that a splitter may not squeeze below 30 pixels.
class NarrowLimited : public VFormObject_Control {
public:
    using VFormObject_Control::VFormObject_Control;
    int16_t MinimumWidth() const override { return 30; }
};

class Splitters : public ControlFixture {
protected:
    // Pages of placed objects (pages[0] the background page); resizing options set.
    void LoadPages(const std::vector<std::vector<Placed>>& pages, int32_t page = 1)
    {
        // The pages are captured by value, so the builder does not depend on when it is called or
        // on the caller's temporaries.
        AddForm(8, [pages] {
            std::vector<std::vector<ObjectDesc>> specs;
            for (const auto& p : pages) {
                specs.emplace_back();
                for (const Placed& o : p)
                    specs.back().push_back(Desc(o));
            }
            Handle form = MakeForm(specs, ~uint64_t(0));
            // The records are found again by name, so each name may occur only once in the whole
            // form, background page included.
            for (const auto& p : pages)
                for (const Placed& o : p)
                    SetByte(FindObjectByName(form, PString(o.name.c_str())), kBorderOffset + 1, o.options);
            return form;
        });
        for (const auto& p : pages)
            for (const Placed& o : p)
                if (o.kind == kKindActive)
                    SetVar(("v" + o.name).c_str(), 0);
        context_ = std::make_unique<VFormContext>(fTable, false);
        ASSERT_TRUE(context_->LoadForm(RefTo(8), false));
        context_->SetCurrentPage(page);
    }
    TbRect RectOf(const std::string& name) { return Rect(FindObjectByName(context_->Form(), PString(name.c_str()))); }
    Handle RecordOf(const std::string& name) { return FindObjectByName(context_->Form(), PString(name.c_str())); }
};

// A vertical splitter 4 pixels wide that spans v 0 to 300. An object starting at 310 lies outside
// the span.
const TbRect kSplit { 0, 200, 300, 204 };

TEST_F(Splitters, TheObjectsOnEachSideFollowTheirOptions)
{
    struct Case {
        Placed object;
        TbRect after;
    };
    // All results are for a move of 40. lmove shifts both edges, 120-180 to 160-220, while lgrow
    // shifts only the right one, 190 to 230. Having no option means the opposite on each side:
    // lstay keeps its place and rnone travels.
    const Case cases[] = {
        // Before the splitter: move travels with it, grow stretches, neither stays.
        { { "lmove", { 10, 120, 40, 180 }, kResizeMoveH }, { 10, 160, 40, 220 } },
        { { "lgrow", { 50, 10, 80, 190 }, kResizeGrowH }, { 50, 10, 80, 230 } },
        { { "lstay", { 90, 10, 120, 100 }, 0 }, { 90, 10, 120, 100 } },
        // After it: neither travels, move stays, grow changes only its left edge.
        { { "rnone", { 10, 210, 40, 300 }, 0 }, { 10, 250, 40, 340 } },
        { { "rmove", { 50, 360, 80, 400 }, kResizeMoveH }, { 50, 360, 80, 400 } },
        { { "rgrow", { 90, 210, 120, 340 }, kResizeGrowH }, { 90, 250, 120, 340 } },
        // Outside the splitter's span: untouched.
        { { "below", { 310, 250, 330, 300 }, 0 }, { 310, 250, 330, 300 } },
        // Vertical options do not count for a vertical splitter.
        { { "vonly", { 130, 210, 160, 300 }, kResizeMoveV | kResizeGrowV }, { 130, 250, 160, 340 } },
    };
    std::vector<Placed> page { Splitter("split", kSplit) };
    for (const Case& c : cases)
        page.push_back(c.object);
    LoadPages({ {}, page });
    EXPECT_EQ(SplitterMoveBy(*Control("split"), 40), 40);
    EXPECT_TRUE(SameRect(RectOf("split"), TbRect { 0, 240, 300, 244 }));
    for (const Case& c : cases)
        EXPECT_TRUE(SameRect(RectOf(c.object.name), c.after)) << c.object.name << " " << Show(RectOf(c.object.name));
    // And back.
    EXPECT_EQ(SplitterMoveBy(*Control("split"), -40), -40);
    // The same distance back must restore every starting rectangle exactly, so nothing may be lost
    // by rounding or by treating one direction differently.
    for (const Case& c : cases)
        EXPECT_TRUE(SameRect(RectOf(c.object.name), c.object.rect)) << c.object.name;
}

TEST_F(Splitters, AHorizontalSplitterPushesByTheVerticalOptions)
{
    LoadPages({ {},
        { Splitter("split", { 100, 0, 104, 300 }), { "top", { 10, 10, 90, 100 }, kResizeGrowV },
            { "stay", { 150, 10, 170, 100 }, kResizeMoveV }, { "goes", { 120, 150, 140, 250 }, kResizeMoveH } } });
    // Only the vertical options count here. "goes" has just a horizontal one, so it is pushed like
    // an object without options, from 120 to 140.
    EXPECT_EQ(SplitterMoveBy(*Control("split"), 20), 20);
    EXPECT_TRUE(SameRect(RectOf("split"), TbRect { 120, 0, 124, 300 }));
    EXPECT_TRUE(SameRect(RectOf("top"), TbRect { 10, 10, 110, 100 }));
    EXPECT_TRUE(SameRect(RectOf("stay"), TbRect { 150, 10, 170, 100 })) << Show(RectOf("stay"));
    EXPECT_TRUE(SameRect(RectOf("goes"), TbRect { 140, 150, 160, 250 }));
    // The move stops where the object that stays begins.
    EXPECT_EQ(SplitterMoveBy(*Control("split"), 50), 26) << Show(RectOf("split"));
    EXPECT_EQ(RectOf("split").bottom, 150);
}

TEST_F(Splitters, BetweenTwoSplittersTheLeftStopsAtTheMiddleObjectsMinimumWidth)
{
    // The class is registered before the form is loaded, so that "middle", an active object of
    // subtype 0, is created as NarrowLimited and reports its minimum of 30.
    RegisterFormObjectClass(kKindActive, 0, [](VFormContext* c, Handle r, int32_t p) -> VFormObject* {
        return new NarrowLimited(c, r, p);
    });
    LoadPages({ {},
        { Splitter("left", { 0, 100, 300, 104 }), Splitter("right", { 0, 300, 300, 304 }),
            { "middle", { 20, 110, 60, 290 }, kResizeGrowH, kKindActive, 0 },
            { "far", { 20, 320, 60, 400 }, 0 } } });
    // The middle area (180 wide, at least 30) gives up 150 pixels and no more.
    EXPECT_EQ(SplitterMoveBy(*Control("left"), 500), 150);
    EXPECT_TRUE(SameRect(RectOf("middle"), TbRect { 20, 260, 60, 290 })) << Show(RectOf("middle"));
    EXPECT_TRUE(SameRect(RectOf("left"), TbRect { 0, 250, 300, 254 }));
    // The middle area now runs from 260 to 290 and is exactly 30 wide, so even a single pixel more
    // is refused and 0 is returned.
    EXPECT_EQ(SplitterMoveBy(*Control("left"), 1), 0);
    EXPECT_TRUE(SameRect(RectOf("far"), TbRect { 20, 320, 60, 400 })) << "beyond the second splitter nothing moves";
    EXPECT_TRUE(SameRect(RectOf("right"), TbRect { 0, 300, 300, 304 }));
}

TEST_F(Splitters, TheLeftSplitterNeverPassesTheSecondEvenWithNothingBetween)
{
    LoadPages({ {}, { Splitter("left", { 0, 100, 300, 104 }), Splitter("right", { 0, 200, 300, 204 }) } });
    // The left splitter's right edge is at 104 and the right one begins at 200, which leaves 200 -
    // 104 = 96 pixels of the 300 asked for.
    EXPECT_EQ(SplitterMoveBy(*Control("left"), 300), 96);
    EXPECT_EQ(RectOf("left").right, 200);
    EXPECT_EQ(SplitterMoveBy(*Control("right"), -300), 0) << "the two touch: no room left";
    EXPECT_EQ(RectOf("right").left, 200);
    // Moving the left splitter back puts its right edge at 150. The right one at 200 can then
    // follow by 50 at most, whatever more is asked.
    EXPECT_EQ(SplitterMoveBy(*Control("left"), -50), -50);
    EXPECT_EQ(SplitterMoveBy(*Control("right"), -300), -50) << "to the left splitter's right edge";
}

TEST_F(Splitters, ABackgroundSplitterPushesEveryPageAndAPageSplitterOnlyItsOwn)
{
    struct Case {
        bool onBackground;
        TbRect otherPageAfter;
    };
    const Case cases[] = { { true, { 10, 250, 40, 300 } }, { false, { 10, 210, 40, 260 } } };
    for (const Case& c : cases) {
        const Placed split = Splitter("split", kSplit);
        const Placed mine { "mine", { 10, 210, 40, 260 }, 0 }, other { "other", { 10, 210, 40, 260 }, 0 };
        // It stays where it is and gives the form its width.
        const Placed edge { "edge", { 290, 390, 300, 400 }, kResizeMoveH };
        // pages[0] is the background. In the first case the splitter lies there and must push both
        // pages, in the second it lies on page 1 and must leave page 2 alone.
        if (c.onBackground)
            LoadPages({ { split, edge }, { mine }, { other } });
        else
            LoadPages({ { edge }, { split, mine }, { other } });
        EXPECT_EQ(SplitterMoveBy(*Control("split"), 40), 40);
        EXPECT_TRUE(SameRect(RectOf("mine"), TbRect { 10, 250, 40, 300 }));
        // "other" is on page 2 while page 1 is the current one, so a background splitter has to
        // move the records of pages that are not shown.
        EXPECT_TRUE(SameRect(RectOf("other"), c.otherPageAfter)) << c.onBackground << Show(RectOf("other"));
    }
}

TEST_F(Splitters, TheSplitterKindsAndTheirOrientation)
{
    struct Case {
        uint8_t kind, subtype, action;
        TbRect rect;
        bool splitter, vertical;
    };
    // A splitter is vertical only if it is higher than wide, so the square of 10 x 10 counts as
    // horizontal. Action 16 turns a button or a picture button into a splitter but not a check
    // box, and 16 with another bit added does not count.
    const Case cases[] = {
        { kKindActive, kCtlSplitter, 0, { 0, 0, 100, 4 }, true, true },
        { kKindActive, kCtlSplitter, 0, { 0, 0, 4, 100 }, true, false },
        { kKindActive, kCtlSplitter, 0, { 0, 0, 10, 10 }, true, false },
        { kKindActive, kCtlButton, 16, { 0, 0, 100, 4 }, true, true },
        { kKindActive, kCtlPictureButton, 16, { 0, 0, 100, 4 }, true, true },
        { kKindActive, kCtlButton, 0, { 0, 0, 100, 4 }, false, false },
        { kKindActive, kCtlCheckBox, 16, { 0, 0, 100, 4 }, false, false },
        { kKindActive, kCtlButton, 16 + 64, { 0, 0, 100, 4 }, false, false },
        { kKindField, kCtlSplitter, 0, { 0, 0, 100, 4 }, false, false },
    };
    for (const Case& c : cases) {
        ObjectDesc d;
        d.kind = c.kind;
        d.subtype = c.subtype;
        d.rect = c.rect;
        Handle h = MakeObject(d);
        // For the field the splitter's subtype is put at the offset an active object uses, so a
        // test of the subtype that forgot the kind would take it for a splitter.
        if (c.kind == kKindActive)
            SetByte(h, kActiveActionOffset, c.action);
        else
            SetByte(h, kActiveSubtypeOffset, c.subtype);
        // Starts with the wrong answer, so a call that leaves the orientation unset fails the
        // check.
        bool vertical = !c.vertical;
        EXPECT_EQ(IsSplitterObject(h, &vertical), c.splitter) << int(c.subtype) << " " << int(c.action);
        if (c.splitter) {
            EXPECT_EQ(vertical, c.vertical);
        }
        TbHandleDispose(h);
    }
    EXPECT_FALSE(IsSplitterObject(nullptr, nullptr));
}

TEST_F(Splitters, PanesAreCutAtEverySplitterWithTheirEdgesKeyed)
{
    LoadPages({ {},
        { Splitter("one", { 0, 100, 300, 104 }), Splitter("two", { 0, 200, 150, 204 }),
            Splitter("flat", { 150, 0, 154, 400 }), { "edge", { 290, 390, 300, 400 } } } });
    VPanesArray panes;
    // The answer is the place of the given splitter among those of its orientation, counted from
    // 1, and GetPaneLimits takes the same number. "one" can range from the form's left edge to
    // 200, where "two" begins, and "two" starts from 104, the right edge of "one".
    EXPECT_EQ(BuildSplitterPanes(*context_, 1, panes, RecordOf("two"), false, false), 2);
    int32_t lower = 0, upper = 0;
    GetPaneLimits(panes, 1, &lower, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 200) << "the nearest pane right of one ends at two";
    GetPaneLimits(panes, 2, &lower, &upper);
    EXPECT_EQ(lower, 104);
    EXPECT_GE(upper, 400) << "the form's edge (a context without a window shows everything)";
    // The horizontal splitter is not among the vertical ones.
    EXPECT_EQ(BuildSplitterPanes(*context_, 1, panes, RecordOf("flat"), false, true), 1);
    GetPaneLimits(panes, 1, &lower, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_GE(upper, 300) << "the vertical splitters cut nothing here";
    // A hidden splitter cuts nothing: one is bound by the form's edge now.
    SetWord(RecordOf("two"), kFlagsOffset, kHiddenFlag);
    // Number 0 means that the given splitter is not among the panes, here because it is hidden.
    EXPECT_EQ(BuildSplitterPanes(*context_, 1, panes, RecordOf("two"), false, false), 0);
    EXPECT_EQ(BuildSplitterPanes(*context_, 1, panes, RecordOf("one"), false, false), 1);
    GetPaneLimits(panes, 1, &lower, &upper);
    EXPECT_GE(upper, 400) << "no longer 200";
}

TEST_F(Splitters, ABlockingSplitterReachesBeyondTheBandsSpan)
{
    LoadPages({ {}, { Splitter("tall", { 0, 100, 300, 104 }), Splitter("short", { 120, 200, 140, 204 }) } });
    struct Case {
        TbRect band;
        bool strict, blocked;
    };
    // A band is blocked if a splitter's whole thickness lies inside it and its length reaches past
    // the band's span. "tall" runs from 0 to 300, past a band of 10 to 40 but not past one of 0 to
    // 300, unless strict is set. The band ending at 102 stops within the splitter's 100 to 104 and
    // is free.
    const Case cases[] = {
        { { 10, 50, 40, 150 }, false, true },      // tall sticks out above and below
        { { 0, 50, 300, 150 }, false, false },     // contained exactly
        { { 0, 50, 300, 150 }, true, true },       // strict: touching counts
        { { 10, 50, 40, 102 }, false, false },     // not wholly across
        { { 100, 150, 160, 250 }, false, false },  // short lies inside the span
        { { 125, 150, 135, 250 }, false, true },
        { { 310, 50, 330, 150 }, false, false },   // no overlap
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPathBlockedBySplitter(*context_, 1, c.band, true, c.strict, nullptr), c.blocked) << Show(c.band);
    // The last argument leaves one splitter out. Without "tall" nothing crosses this band. The
    // call after it asks for horizontal splitters, and the form has none.
    EXPECT_FALSE(IsPathBlockedBySplitter(*context_, 1, { 10, 50, 40, 150 }, true, false, RecordOf("tall")));
    EXPECT_FALSE(IsPathBlockedBySplitter(*context_, 1, { 10, 50, 40, 150 }, false, false, nullptr));
}

TEST_F(Splitters, EverythingBeyondALineMovesAsIfASplitterStoodThere)
{
    LoadPages({ {},
        { { "before", { 10, 10, 40, 90 }, 0 }, { "across", { 50, 50, 80, 150 }, 0 },
            { "after", { 90, 120, 120, 200 }, kResizeMoveH }, { "low", { 200, 10, 220, 90 }, 0 } } });
    // The line is at h 100 and the distance 30. "before" ends at 90 and stays, and "across"
    // straddles the line, so only its right edge goes from 150 to 180. "after" travels although it
    // has kResizeMoveH, the option that keeps an object in place to the right of a real splitter.
    PushObjectsRightOf(*context_, 100, 1, 30, 0);
    EXPECT_TRUE(SameRect(RectOf("before"), TbRect { 10, 10, 40, 90 }));
    EXPECT_TRUE(SameRect(RectOf("across"), TbRect { 50, 50, 80, 180 })) << "its right edge follows";
    EXPECT_TRUE(SameRect(RectOf("after"), TbRect { 90, 150, 120, 230 }));
    // Only "low" starts below v 150. "after" ends at 120, so it keeps the place the first push
    // gave it.
    PushObjectsBelow(*context_, 150, 1, 10);
    EXPECT_TRUE(SameRect(RectOf("low"), TbRect { 210, 10, 230, 90 }));
    EXPECT_TRUE(SameRect(RectOf("before"), TbRect { 10, 10, 40, 90 }));
    // The line at 0 has every object beyond it, so it is the zero distance alone that keeps them
    // in place.
    PushObjectsRightOf(*context_, 0, 1, 0, 0);
    EXPECT_TRUE(SameRect(RectOf("before"), TbRect { 10, 10, 40, 90 })) << "a zero delta does nothing";
}

TEST_F(Splitters, AMoveAskedDuringAnEventGoesThroughTheFormRuntime)
{
    LoadPages({ {},
        { Splitter("split", kSplit), { "rnone", { 10, 210, 40, 300 }, 0 },
            { "edge", { 290, 390, 300, 400 }, kResizeMoveH } } });
    // The services are one shared table whose entries this test changes by starting the form
    // runtime. The copy is put back after the runtime has stopped, so later tests find the table
    // as it was.
    const EventEnablingServices saved = TheEventEnablingServices();
    StartFormRuntime();
    // The splitter is named by its record handle here, not by its control object as in the direct
    // calls. "rnone" goes from 210 to 235, the same push a direct call gives.
    TheEventEnablingServices().SplitterMoveBy(RecordOf("split"), 25);
    EXPECT_TRUE(SameRect(RectOf("rnone"), TbRect { 10, 235, 40, 325 }));
    StopFormRuntime();
    TheEventEnablingServices() = saved;
}

// The rendered road: a form of two panes and a splitter in a window on the screen,
// dragged 40 pixels by the mouse, drawn headless and read back from a PNG file.
class SplitterScreen : public Splitters {
protected:
    void SetUp() override
    {
        Splitters::SetUp();
        world_.Make();
        EmptyUpdateList();
    }
    void TearDown() override
    {
        // The context goes first, while the window world and the display still exist. display_ is
        // true only once the display and its frame have both come up.
        context_.reset();
        if (display_) {
            HostDisplayDestroyFrame();
            HostDisplayStop();
        }
        EmptyUpdateList();
        world_.End();
        Splitters::TearDown();
    }
    void Open(const std::vector<Placed>& objects)
    {
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 600, 400 }, "7Q", false), 0);
        display_ = true;
        AddForm(9, [objects] {
            std::vector<ObjectDesc> specs;
            for (const Placed& o : objects)
                specs.push_back(Desc(o));
            Handle form = MakeForm({ {}, specs }, ~uint64_t(0));
            for (const Placed& o : objects) {
                Handle h = FindObjectByName(form, PString(o.name.c_str()));
                SetByte(h, kBorderOffset + 1, o.options);
                // Plain rectangles are made solid: filled, with a pen of 1 x 1 and both patterns
                // with all bits set. They come out black throughout, so a single pixel tells
                // whether one is there.
                if (o.kind == kKindRect) {
                    SetByte(h, kShapeFilledOffset, 1);
                    SetWord(h, kShapePenWidthOffset, 1);
                    SetWord(h, kShapePenHeightOffset, 1);
                    for (int i = 0; i < 8; ++i) {
                        (*h)[kShapeFillPatternOffset + i] = char(0xFF);
                        (*h)[kShapeFramePatternOffset + i] = char(0xFF);
                    }
                }
            }
            return form;
        });
        // The variable's name is fixed, so the splitter given to Open has to be called "split".
        SetVar("vsplit", 0);
        window_ = new VFormWindow(nullptr, 5, false, false, false);
        window_->SetPosition(kWinH, kWinV, 0);
        window_->SetSize(500, 300, 0);
        window_->SetShown(true);
        context_ = std::make_unique<VFormContext>(nullptr, false, window_);
        ASSERT_TRUE(context_->LoadForm(RefTo(9), false));
        context_->SetCurrentPage(1);
        // The content size given to the context repeats the 500 x 300 of SetSize above. The two
        // have to be changed together, along with the rectangle that Draw invalidates.
        context_->SetWindowContentOrigin(0, 0);
        context_->SetWindowContentWidth(500);
        context_->SetWindowContentHeight(300);
        context_->UpdateExtent(true);
    }
    void Draw()
    {
        // The order matters: the whole content is made invalid, the context draws it into the
        // window, and only then are the windows put together on the screen surface. That surface
        // is what the saved picture shows.
        InvalidateWindowRect(context_->GetToolboxWindow(), TbRect { 0, 0, 300, 500 });
        ASSERT_TRUE(context_->DrawNow());
        TbWindowsMarkScreenChanged();
        TbWindowsComposite(HostDisplayScreenSurface());
    }
    static constexpr int16_t kWinH = 40, kWinV = 30;
    ViewWorld world_;
    bool display_ = false;
    VFormWindow* window_ = nullptr;
};

TEST_F(SplitterScreen, DraggedFortyPixelsEachPushedObjectMovesOrGrowsOnTheScreen)
{
    const TbRect split { 0, 200, 280, 206 };
    struct Shape {
        Placed placed;
        TbRect after;
    };
    const Shape shapes[] = {
        { { "leftGrow", { 20, 20, 60, 180 }, kResizeGrowH }, { 20, 20, 60, 220 } },
        { { "leftMove", { 80, 120, 120, 180 }, kResizeMoveH }, { 80, 160, 120, 220 } },
        { { "leftStay", { 140, 20, 180, 100 }, 0 }, { 140, 20, 180, 100 } },
        { { "rightMoves", { 20, 220, 60, 300 }, 0 }, { 20, 260, 60, 340 } },
        { { "rightGrows", { 80, 220, 120, 420 }, kResizeGrowH }, { 80, 260, 120, 420 } },
        { { "rightStays", { 140, 440, 180, 480 }, kResizeMoveH }, { 140, 440, 180, 480 } },
    };
    std::vector<Placed> objects { Splitter("split", split) };
    for (const Shape& s : shapes)
        objects.push_back(s.placed);
    Open(objects);
    Draw();
    // Records each event as its number and the splitter's value at that moment. The value has to
    // be read while the event runs, because after the drag it is 0 again.
    TheControlServices().RunEvent = [this](VFormObject_Control& o, int16_t event) {
        order_.push_back(std::to_string(event) + ":" + std::to_string(o.GetValueAsLong()));
    };

    // Down on the splitter, two steps to the right, up.
    const int16_t h = int16_t(kWinH + 203), v = int16_t(kWinV + 100);
    {
        // The positions are on the screen, h before v, and a last false means the button is up.
        // From the press the steps lie at +15 and +40, so the events report 15 and then the
        // remaining 25, not the total. The release at the same place adds no event.
        ScriptedMouse mouse({ { int16_t(h + 15), v }, { int16_t(h + 40), v }, { int16_t(h + 40), v, false } });
        ScriptedMouse::MoveTo(h, v);
        // Click takes the point within the window, v before h. With the window at (40, 30), h 203
        // and v 100 are the same spot as 243 and 130 on the screen, the middle of the splitter's
        // 200 to 206.
        Control("split")->Click(TbPoint { int16_t(100), int16_t(203) }, false);
    }
    EXPECT_TRUE(SameRect(RectOf("split"), TbRect { 0, 240, 280, 246 })) << Show(RectOf("split"));
    EXPECT_EQ(order_, (std::vector<std::string> { "4:15", "4:25" })) << "one event per step, told its offset";
    EXPECT_EQ(Control("split")->GetValueAsLong(), 0);

    Draw();
    const std::filesystem::path png = std::filesystem::temp_directory_path() / "7q-splitter-drag.png";
    ASSERT_TRUE(testsupport::SaveScreenPng(png));
    cairo_surface_t* saved = testsupport::LoadPngArgb(png);
    ASSERT_NE(saved, nullptr);
    // Turns a place in the window into one on the screen and masks out the alpha byte before
    // comparing with black.
    auto black = [&](int x, int y) { return (testsupport::PixelAt(saved, kWinH + x, kWinV + y) & 0xFFFFFF) == 0; };
    for (const Shape& s : shapes) {
        const TbRect& r = s.after;
        const int midV = (r.top + r.bottom) / 2;
        // The right edge is exclusive, so right - 2 is the last pixel but one inside. All four
        // probes keep a pixel away from the edge itself. A "leftMove" still at its old 120 to 180
        // would be black at 158, left of its new place at 160, and fail.
        EXPECT_TRUE(black(r.left + 1, midV) && black(r.right - 2, midV)) << s.placed.name << " inside its new place";
        EXPECT_FALSE(black(r.left - 2, midV)) << s.placed.name << " left of it is clear";
        EXPECT_FALSE(black(r.right + 1, midV)) << s.placed.name << " right of it is clear";
    }
    cairo_surface_destroy(saved);
    if (!HasFailure())
        std::filesystem::remove(png);
    else
        ADD_FAILURE() << "the screen is kept in " << png;
}

TEST_F(SplitterScreen, AZeroMovementMovesAndRedrawsNothing)
{
    Open({ Splitter("split", { 0, 200, 280, 206 }), { "right", { 20, 220, 60, 300 }, 0 } });
    Draw();
    // The list is emptied after the first drawing, so whatever is pending at the end was caused by
    // the click.
    EmptyUpdateList();
    const int16_t h = int16_t(kWinH + 203), v = int16_t(kWinV + 100);
    {
        // The mouse reports the place of the press twice and is then let go there, so every step
        // has distance 0 and neither an event nor a move may follow.
        ScriptedMouse mouse({ { h, v }, { h, v }, { h, v, false } });
        ScriptedMouse::MoveTo(h, v);
        Control("split")->Click(TbPoint { int16_t(100), int16_t(203) }, false);
    }
    EXPECT_TRUE(SameRect(RectOf("right"), TbRect { 20, 220, 60, 300 }));
    EXPECT_TRUE(order_.empty());
    const WindowUpdateNode* node = FindUpdateNode(context_->GetToolboxWindow());
    EXPECT_TRUE(!node || node->pending.IsEmpty()) << "nothing was invalidated";
}

} // namespace
